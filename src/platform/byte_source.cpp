/*
 * Every source is a window of bytes with a position in it: a memory source's window is the
 * caller's data, a file's is the block, refilled once it is used up. Reading and skipping both
 * empty the window first, because the file's own position already lies behind the bytes buffered
 * there. Only then may they go to the file directly, with a large read or a seek. A failed read
 * sticks until the source is opened or closed again, and no more is read from the file meanwhile.
 */
#include "platform/byte_source.hpp"

#include <cstring>

#include "platform/files.hpp"

namespace cgreel::platform {

// Also the reset that the other open functions and close_source build on; the block's old bytes
// stay, out of reach behind the new window.
void open_memory_source(ByteSource& source, const std::uint8_t* data, std::size_t size) {
    source.files = nullptr;
    source.file = nullptr;
    source.window = data;
    source.window_size = data == nullptr ? 0 : size;
    source.length = source.window_size;
    source.window_position = 0;
    source.read_failed = false;
    source.read_bytes = source_block_bytes;
}

bool open_file_source(ByteSource& source, FileLayer& files, const char* path, FileStatus& status,
                      std::size_t read_bytes) {
    std::FILE* file = open_for_reading(files, path, status);
    // Done even when the open failed: with a null file and an empty window the source reads as
    // ended and can still be closed.
    open_stream_source(source, files, file, status.kind == FileKind::regular ? status.size : unknown_length);
    // Must follow open_stream_source, which resets read_bytes to a full block. The cap keeps fread
    // inside the block.
    source.read_bytes = read_bytes < source_block_bytes ? read_bytes : source_block_bytes;
    return file != nullptr;
}

void open_stream_source(ByteSource& source, FileLayer& files, std::FILE* file, std::uint64_t length) {
    open_memory_source(source, nullptr, 0);
    source.files = &files;
    source.file = file;
    source.length = length;
}

void close_source(ByteSource& source) {
    if (source.file != nullptr) source.files->close(source.files->context, source.file);
    open_memory_source(source, nullptr, 0);
}

std::size_t fill_source(ByteSource& source) {
    std::size_t available = source.window_size - source.window_position;
    if (available > 0 || source.file == nullptr || source.read_failed) return available;
    std::size_t got = std::fread(source.block, 1, source.read_bytes, source.file);
    // Bytes that arrive before an error are still handed out; only a read that yields nothing
    // marks the failure.
    if (got == 0 && std::ferror(source.file) != 0) source.read_failed = true;
    source.window = source.block;
    source.window_size = got;
    source.window_position = 0;
    return got;
}

namespace {

// Takes up to count bytes from the block, copying them when destination is
// not null.
std::size_t take_from_source(ByteSource& source, std::uint8_t* destination, std::size_t count) {
    std::size_t taken = 0;
    while (taken < count) {
        std::size_t available = fill_source(source);
        if (available == 0) break;
        std::size_t take = count - taken < available ? count - taken : available;
        if (destination != nullptr) std::memcpy(destination + taken, source_bytes(source), take);
        consume_source(source, take);
        taken += take;
    }
    return taken;
}

std::size_t left_in_window(const ByteSource& source) { return source.window_size - source.window_position; }

// A request of a block or more goes from the file to its destination at
// once, not through the block.
std::size_t read_past_window(ByteSource& source, std::uint8_t* destination, std::size_t count) {
    if (source.read_failed) return 0;
    const std::size_t got = std::fread(destination, 1, count, source.file);
    if (got < count && std::ferror(source.file) != 0) source.read_failed = true;
    return got;
}

// Moves a file of known length on by up to count bytes without reading
// them (a position past the end reads as the end); returns how far it got,
// 0 when the stream cannot seek.
constexpr std::size_t longest_seek = std::size_t{1} << 30;

// In steps because long may have 32 bits: 2.5 GiB goes as 1, 1 and 0.5 GiB.
std::size_t seek_past_window(ByteSource& source, std::size_t count) {
    if (source.length == unknown_length || source.read_failed) return 0;
    std::size_t passed = 0;
    while (passed < count) {
        const std::size_t step = count - passed < longest_seek ? count - passed : longest_seek;
        if (std::fseek(source.file, static_cast<long>(step), SEEK_CUR) != 0) break;
        passed += step;
    }
    return passed;
}

}  // namespace

// With 1,000 bytes in the window, a request for 200,000 copies those, then reads 199,000 straight
// into destination. A request for 1,100 leaves 100, less than a block, so the last call refills
// the block and copies them from there.
std::size_t read_source(ByteSource& source, std::uint8_t* destination, std::size_t count) {
    const std::size_t from_window = count < left_in_window(source) ? count : left_in_window(source);
    std::size_t taken = take_from_source(source, destination, from_window);
    if (source.file != nullptr && count - taken >= source_block_bytes) {
        taken += read_past_window(source, destination + taken, count - taken);
    }
    return taken + take_from_source(source, destination + taken, count - taken);
}

void skip_source(ByteSource& source, std::size_t count) {
    const std::size_t from_window = count < left_in_window(source) ? count : left_in_window(source);
    consume_source(source, from_window);
    std::size_t passed = from_window;
    if (source.file != nullptr) passed += seek_past_window(source, count - passed);
    // Reads and drops whatever the seek did not cover, which is how a pipe is skipped.
    take_from_source(source, nullptr, count - passed);
}

bool source_rewinds(const ByteSource& source) { return source.file == nullptr || source.length != unknown_length; }

bool rewind_source(ByteSource& source, std::uint64_t position) {
    if (!source_rewinds(source) || source.read_failed) return false;
    if (source.file == nullptr) {
        const std::size_t size = source.window_size;
        source.window_position = position < size ? static_cast<std::size_t>(position) : size;
        return true;
    }
    // Empties the window so that the next fill reads from the new position instead of handing out
    // old bytes.
    source.window_size = 0;
    source.window_position = 0;
    // Seeking from the start in steps keeps every offset within a long.
    const auto count = static_cast<std::size_t>(position);
    if (std::fseek(source.file, 0, SEEK_SET) != 0 || seek_past_window(source, count) != count) {
        source.read_failed = true;
        return false;
    }
    return true;
}

}  // namespace cgreel::platform
