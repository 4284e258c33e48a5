#include "picture/picture_reader.hpp"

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
bool holds_encoded_picture(platform::ByteSource& source) {
    const std::size_t available = platform::fill_source(source);
    const std::uint8_t* bytes = platform::source_bytes(source);
    return starts_with(bytes, available, png_signature) || starts_with(bytes, available, jpeg_signature);
}

}  // namespace

PictureRefusal read_picture(PictureReader& reader, platform::ByteSource& source, ColorPlanes& planes,
                            PictureTarget target) {
    reader.form = PictureForm::planes;
    reader.unread_rows = nullptr;
    if (holds_encoded_picture(source)) return read_encoded_picture(reader, source, planes, target);
    return read_bmp(reader, source, planes, target);
}

bool open_picture_file(PictureReader& reader, platform::FileLayer& files, const char* path) {
    platform::FileStatus status;
    if (!platform::open_file_source(reader.file_source, files, path, status)) return false;
    reader.file_identity = status.identity;
    return true;
}

void close_picture_file(PictureReader& reader) { platform::close_source(reader.file_source); }

PictureRefusal load_picture(PictureReader& reader, platform::FileLayer& files, ColorPlanes& planes, const char* path) {
    if (!open_picture_file(reader, files, path)) return PictureRefusal::cannot_open;
    const PictureRefusal refusal = read_picture(reader, reader.file_source, planes);
    close_picture_file(reader);
    return refusal;
}

}  // namespace cgreel::picture
