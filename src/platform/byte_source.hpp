// A forward-only byte stream over a file or over memory, read in blocks.
// The BMP reader takes its bytes from here, so that tests and fuzzers can
// feed it without touching the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/file_layer.hpp"

namespace cgreel::platform {

inline constexpr std::size_t source_block_bytes = 64 * 1024;

// The length of a stream that does not say it: a pipe, a device.
inline constexpr std::uint64_t unknown_length = ~std::uint64_t{0};

struct ByteSource {
    FileLayer* files;               // the layer the file came from
    std::FILE* file;                // null for a memory source
    std::uint64_t length;           // of the whole stream, or unknown_length
    std::size_t read_bytes;         // asked of the file at a time, at most the block
    const std::uint8_t* window;     // the bytes available now
    std::size_t window_size;
    std::size_t window_position;
    bool read_failed;
    std::uint8_t block[source_block_bytes];
};

void open_memory_source(ByteSource& source, const std::uint8_t* data, std::size_t size);

// False when the file cannot be opened (see open_for_reading); status is
// what the path names. A reader that wants only a file's first bytes asks
// for fewer at a time than the block holds.
bool open_file_source(ByteSource& source, FileLayer& files, const char* path, FileStatus& status,
                      std::size_t read_bytes = source_block_bytes);

// Reads from a stream of the layer that is already open; close_source
// closes it.
void open_stream_source(ByteSource& source, FileLayer& files, std::FILE* file, std::uint64_t length);

// True once a read failed for another reason than the end of the stream; the
// stream then reads as ended.
inline bool source_failed(const ByteSource& source) { return source.read_failed; }

void close_source(ByteSource& source);

// Makes at least one byte available unless the stream has ended; returns the
// number of contiguous bytes that can be taken from source_bytes() now.
std::size_t fill_source(ByteSource& source);

inline const std::uint8_t* source_bytes(const ByteSource& source) {
    return source.window + source.window_position;
}

inline void consume_source(ByteSource& source, std::size_t count) {
    source.window_position += count;
}

// Copies up to count bytes; returns how many there were before the end.
std::size_t read_source(ByteSource& source, std::uint8_t* destination, std::size_t count);

// Passes over count bytes, or as many as there are.
void skip_source(ByteSource& source, std::size_t count);

// Whether the stream can be read again from an earlier position: memory
// can, and so can a stream of known length, which is taken to be a file read
// from its first byte; a pipe or a device cannot.
bool source_rewinds(const ByteSource& source);

// Reads on from position, counted from the stream's first byte (a position
// past the end reads as the end). False when the stream cannot go back, or
// when going back failed, which counts as a failed read.
bool rewind_source(ByteSource& source, std::uint64_t position);

}  // namespace cgreel::platform
