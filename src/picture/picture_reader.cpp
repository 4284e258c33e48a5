#include "picture/picture_reader.hpp"

#include <cstdio>
#include <cstring>

namespace cgreel::picture {
namespace {

constexpr std::uint8_t png_signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint8_t jpeg_signature[] = {0xFF, 0xD8, 0xFF};

template <std::size_t N>
bool starts_with(const std::uint8_t* bytes, std::size_t available, const std::uint8_t (&signature)[N]) {
    return available >= N && std::memcmp(bytes, signature, N) == 0;
}

// Looks at the first bytes without taking them. A first block holds far
// more than a signature unless the file is shorter.
PictureKind kind_of_picture(platform::ByteSource& source) {
    const std::size_t available = platform::fill_source(source);
    const std::uint8_t* bytes = platform::source_bytes(source);
    if (starts_with(bytes, available, png_signature)) return PictureKind::png;
    if (starts_with(bytes, available, jpeg_signature)) return PictureKind::jpeg;
    return PictureKind::bmp;
}

// Every header a look reads lies in a file's first bytes: reading them
// alone, not a whole block, is most of what a look at a BMP costs.
constexpr std::size_t header_read_bytes = 512;

}  // namespace

PictureRefusal read_picture(PictureReader& reader, platform::ByteSource& source, ColorPlanes& planes,
                            PictureTarget target) {
    reader.form = PictureForm::planes;
    reader.band = RowBand{};
    const PictureKind kind = kind_of_picture(source);
    reader.kind = kind;
    if (kind != PictureKind::bmp) return read_encoded_picture(reader, source, kind, planes, target);
    return read_bmp(reader, source, planes, target);
}

bool open_picture_file(PictureReader& reader, platform::FileLayer& files, const char* path, std::size_t read_bytes) {
    platform::FileStatus status;
    if (!platform::open_file_source(reader.file_source, files, path, status, read_bytes)) return false;
    // Unbuffered, a short read is one system call, without the stream's
    // own look at the file to size a buffer.
    if (read_bytes < platform::source_block_bytes) std::setvbuf(reader.file_source.file, nullptr, _IONBF, 0);
    reader.file_identity = status.identity;
    return true;
}

void close_picture_file(PictureReader& reader) { platform::close_source(reader.file_source); }

PictureRefusal inspect_source(PictureReader& reader, platform::ByteSource& source, PictureFacts& facts) {
    facts = PictureFacts{.kind = kind_of_picture(source), .file_bytes = source.length};
    if (facts.kind != PictureKind::bmp) return inspect_encoded_picture(reader, source, facts);
    return inspect_bmp(reader, source, facts);
}

PictureRefusal inspect_picture(PictureReader& reader, platform::FileLayer& files, const char* path,
                               PictureFacts& facts) {
    facts = PictureFacts{};
    if (!open_picture_file(reader, files, path, header_read_bytes)) return PictureRefusal::cannot_open;
    const PictureRefusal refusal = inspect_source(reader, reader.file_source, facts);
    close_picture_file(reader);
    return refusal;
}

PictureRefusal load_picture(PictureReader& reader, platform::FileLayer& files, ColorPlanes& planes, const char* path) {
    if (!open_picture_file(reader, files, path)) return PictureRefusal::cannot_open;
    const PictureRefusal refusal = read_picture(reader, reader.file_source, planes);
    close_picture_file(reader);
    return refusal;
}

}  // namespace cgreel::picture
