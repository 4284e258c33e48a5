/*
 * Tells from a file's first bytes which decoder takes it, then runs that decoder to load the
 * picture or only to judge its headers. PNG and JPEG are known by signature and everything else
 * goes to the BMP side, whose refusal inspect_source may label with a foreign format. The
 * signature tests look at the block fill_source readied and take nothing from it, so the decoder
 * still starts at the first byte. load_picture and inspect_picture put an open and a close around
 * the calls that take an open source.
 */
#include "picture/picture_reader.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace cgreel::picture {
namespace {

constexpr std::uint8_t png_signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint8_t jpeg_signature[] = {0xFF, 0xD8, 0xFF};

// The length is tested first, so a file shorter than the signature is a plain no and memcmp never
// reads past available.
template <std::size_t N>
bool starts_with(const std::uint8_t* bytes, std::size_t available, const std::uint8_t (&signature)[N]) {
    return available >= N && std::memcmp(bytes, signature, N) == 0;
}

constexpr std::uint8_t bmp_signature[] = {'B', 'M'};

// Looks at the first bytes without taking them. A first block holds far
// more than a signature unless the file is shorter.
PictureKind kind_of_picture(platform::ByteSource& source) {
    const std::size_t available = platform::fill_source(source);
    return picture_kind_of(platform::source_bytes(source), available);
}

// Every header a look reads lies in a file's first bytes: reading them
// alone, not a whole block, is most of what a look at a BMP costs.
constexpr std::size_t header_read_bytes = 512;

struct ForeignSignature {
    std::string_view bytes;
    ForeignKind kind;
};

using namespace std::string_view_literals;

// The sv suffix counts the zero bytes: measured as C strings, "MM\0*" would shrink to two bytes
// and the entry that begins with a zero to none, which would match every file.
constexpr ForeignSignature foreign_signatures[] = {
    {"GIF87a"sv, ForeignKind::gif},        {"GIF89a"sv, ForeignKind::gif},  {"II*\0"sv, ForeignKind::tiff},
    {"MM\0*"sv, ForeignKind::tiff},        {"8BPS"sv, ForeignKind::psd},    {"\0\0\1\0"sv, ForeignKind::ico},
    {"%PDF-"sv, ForeignKind::pdf},
};

bool starts_with(const std::uint8_t* bytes, std::size_t available, std::string_view signature) {
    return available >= signature.size() && std::memcmp(bytes, signature.data(), signature.size()) == 0;
}

// RIFF, its length, then the form.
constexpr std::string_view riff_mark = "RIFF";
constexpr std::string_view webp_form = "WEBP";
constexpr std::size_t riff_form_offset = 8;

// HEIC and AVIF are ISO media files: a first box "ftyp" whose major brand
// and compatible brands, four bytes each, say what the file holds. The
// generic HEIF brands are HEIC's unless AVIF is named too.
constexpr std::string_view file_type_box = "ftyp";
constexpr std::size_t box_type_offset = 4;
constexpr std::size_t major_brand_offset = 8;
// Past the box's length, its type, the major brand and a four-byte minor version: 4 + 4 + 4 + 4.
constexpr std::size_t compatible_brands_offset = 16;
constexpr std::size_t brand_bytes = 4;
constexpr std::string_view avif_brands[] = {"avif", "avis"};
constexpr std::string_view heic_brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"};

// Each byte is widened before its shift, as a byte of 0x80 or more shifted by 24 in an int would
// reach the sign bit. Bytes 00 00 00 18 give 24.
std::size_t big_endian_u32(const std::uint8_t* bytes) {
    return std::size_t{bytes[0]} << 24 | std::size_t{bytes[1]} << 16 | std::size_t{bytes[2]} << 8 | bytes[3];
}

// Compares exactly brand_bytes, so every entry of a brand list must be four characters long.
template <std::size_t N>
bool is_one_of(const std::uint8_t* brand, const std::string_view (&brands)[N]) {
    for (const std::string_view known : brands) {
        if (std::memcmp(brand, known.data(), brand_bytes) == 0) return true;
    }
    return false;
}

// The major brand is read without a look at box_end: the caller must have made sure of the first
// 16 bytes.
template <std::size_t N>
bool names_a_brand(const std::uint8_t* bytes, std::size_t box_end, const std::string_view (&brands)[N]) {
    if (is_one_of(bytes + major_brand_offset, brands)) return true;
    // A box_end of 24 gives brands at 16 and 20; a last piece shorter than four bytes is passed
    // over, and a box_end below 20 gives none.
    for (std::size_t at = compatible_brands_offset; at + brand_bytes <= box_end; at += brand_bytes) {
        if (is_one_of(bytes + at, brands)) return true;
    }
    return false;
}

ForeignKind media_file_kind(const std::uint8_t* bytes, std::size_t count) {
    // The count test has to come first: it is what lets the type at 4 and the major brand at 8 be
    // read.
    if (count < compatible_brands_offset || !starts_with(bytes + box_type_offset, brand_bytes, file_type_box)) {
        return ForeignKind::none;
    }
    // The box's length comes from the file and may be larger than what is in memory, so the search
    // stops at whichever ends first.
    const std::size_t box_end = std::min(big_endian_u32(bytes), count);
    // AVIF is asked first because its files may also carry a generic brand: major "mif1" with a
    // compatible "avif" is avif, and the other order would call it heic.
    if (names_a_brand(bytes, box_end, avif_brands)) return ForeignKind::avif;
    if (names_a_brand(bytes, box_end, heic_brands)) return ForeignKind::heic;
    return ForeignKind::none;
}

}  // namespace

PictureKind picture_kind_of(const std::uint8_t* bytes, std::size_t count) {
    if (starts_with(bytes, count, png_signature)) return PictureKind::png;
    if (starts_with(bytes, count, jpeg_signature)) return PictureKind::jpeg;
    return PictureKind::bmp;
}

bool begins_as_bmp(const std::uint8_t* bytes, std::size_t count) { return starts_with(bytes, count, bmp_signature); }

ForeignKind foreign_kind_of(const std::uint8_t* bytes, std::size_t count) {
    for (const ForeignSignature& signature : foreign_signatures) {
        if (starts_with(bytes, count, signature.bytes)) return signature.kind;
    }
    // Without the count test the subtraction would wrap for a file of 4 to 7 bytes, and the form
    // would be looked for past its end.
    if (starts_with(bytes, count, riff_mark) && count >= riff_form_offset &&
        starts_with(bytes + riff_form_offset, count - riff_form_offset, webp_form)) {
        return ForeignKind::webp;
    }
    return media_file_kind(bytes, count);
}

PictureRefusal read_picture(PictureReader& reader, platform::ByteSource& source, ColorPlanes& planes,
                            PictureTarget target) {
    // Form and band are reset before any decoder runs, so that stored rows of an earlier picture
    // are not taken for this one's, even after a refusal.
    reader.decoder.form = PictureForm::planes;
    reader.decoder.band = RowBand{};
    const PictureKind kind = kind_of_picture(source);
    reader.decoder.kind = kind;
    if (kind != PictureKind::bmp) return read_encoded_picture(reader, source, kind, planes, target);
    return read_bmp(reader, source, planes, target);
}

bool open_picture_file(PictureReader& reader, platform::FileLayer& files, const char* path, std::size_t read_bytes) {
    platform::FileStatus status;
    if (!platform::open_file_source(reader.file_source, files, path, status, read_bytes)) return false;
    // Unbuffered, a short read is one system call, without the stream's
    // own look at the file to size a buffer.
    if (read_bytes < platform::source_block_bytes) std::setvbuf(reader.file_source.file, nullptr, _IONBF, 0);
    // Kept only once the file is open: a failed open leaves the identity of the file before it.
    reader.input_identity = status.identity;
    return true;
}

void close_picture_file(PictureReader& reader) { platform::close_source(reader.file_source); }

PictureRefusal inspect_source(PictureReader& reader, platform::ByteSource& source, PictureFacts& facts) {
    facts = PictureFacts{.kind = kind_of_picture(source), .file_bytes = source.length};
    if (facts.kind != PictureKind::bmp) return inspect_encoded_picture(reader, source, facts);
    const std::size_t available = platform::fill_source(source);
    // Judged before inspect_bmp reads on, while the source's block still holds the file's first
    // bytes.
    const ForeignKind foreign = foreign_kind_of(platform::source_bytes(source), available);
    const PictureRefusal refusal = inspect_bmp(reader, source, facts);
    // Only these two refusals can mean that the file is no BMP at all; a refusal for depth or size
    // comes from headers already accepted as a BMP's.
    if (refusal == PictureRefusal::not_bmp || refusal == PictureRefusal::short_header) facts.foreign = foreign;
    return refusal;
}

PictureRefusal inspect_picture(PictureReader& reader, platform::FileLayer& files, const char* path,
                               PictureFacts& facts) {
    // Cleared here as well as in inspect_source, so that a file that cannot be opened does not
    // leave an earlier picture's facts.
    facts = PictureFacts{};
    if (!open_picture_file(reader, files, path, header_read_bytes)) return PictureRefusal::cannot_open;
    const PictureRefusal refusal = inspect_source(reader, reader.file_source, facts);
    close_picture_file(reader);
    return refusal;
}

PictureRefusal load_picture(PictureReader& reader, platform::FileLayer& files, ColorPlanes& planes, const char* path) {
    if (!open_picture_file(reader, files, path)) return PictureRefusal::cannot_open;
    // With the default target the picture is complete in planes on return, so the file can be
    // closed at once; stored rows might still need it.
    const PictureRefusal refusal = read_picture(reader, reader.file_source, planes);
    close_picture_file(reader);
    return refusal;
}

}  // namespace cgreel::picture
