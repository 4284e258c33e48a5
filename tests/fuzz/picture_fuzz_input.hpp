// What the picture reader fuzz target does with one input, shared with the
// test that replays the corpus. The headers are looked at first, as a check
// of a script does, and what that foresees must be what the load does. The
// last input byte chooses options; the rest is the file, a BMP's header
// adjusted by those options (a PNG or JPEG is read as it is):
//   bits 0-1  depth: as stored, 4, 8 or 24
//   bits 2-3  compression: as stored, none, the RLE of the depth, as stored
//   bit 4     store the rows top row first
//   bit 5     resample and quantise a loaded picture narrower than 320
//             pixels (bits 6-7: the window), once from the planes and once
//             as the tool converts, from stored rows where it can; wider
//             ones only sample finer
// Pictures above 256 x 256 pixels that would be read are shrunk to that, so
// that the fuzzer spends its time on structure rather than on filling the
// planes; only those just larger than the planes are kept, so that their
// reduction is fuzzed too.
// The conversion reads stored rows in bands of 1 to 8,192 bytes, by the
// file's size, so that pictures that small still take many bands.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <memory>

#include "common/little_endian.hpp"

#include "picture/conversion.hpp"
#include "picture/picture_size.hpp"

namespace picture_fuzz {

inline constexpr std::size_t max_input_bytes = 1 << 16;
inline constexpr std::int64_t max_fuzzed_pixels = 256 * 256;
inline constexpr std::int32_t max_resampled_width = 319;
inline constexpr std::int64_t max_fuzzed_reduced_pixels = cgreel::max_picture_pixels + max_fuzzed_pixels;

inline bool shrunk_when_fuzzed(std::int32_t width, std::int64_t rows) {
    const std::int64_t pixels = static_cast<std::int64_t>(width) * rows;
    if (width <= 0 || pixels <= max_fuzzed_pixels) return false;
    if (pixels > cgreel::max_picture_pixels && pixels <= max_fuzzed_reduced_pixels) return false;
    return cgreel::picture::too_large_to_read(width, rows) == cgreel::picture::LargeReason::none;
}

// Where the sides of every header kind end, and the fields the options
// change.
inline constexpr std::size_t sides_end = 26;
inline constexpr std::size_t options_end = 54;

// An OS/2 1.x header keeps its sides in 16 bits at 18 and 20, the others in
// 32 at 18 and 22, the height negative for rows stored top row first.
inline void cap_size(std::uint8_t* file) {
    if (cgreel::u32_at(file + 14) == cgreel::picture::os2_core_header_bytes) {
        const std::int32_t width = cgreel::u16_at(file + 18);
        const std::int64_t rows = cgreel::u16_at(file + 20);
        if (!shrunk_when_fuzzed(width, rows)) return;
        cgreel::put_u16(file + 18, static_cast<std::uint32_t>(1 + width % 256));
        cgreel::put_u16(file + 20, static_cast<std::uint32_t>(1 + rows % 256));
        return;
    }
    const auto width = static_cast<std::int32_t>(cgreel::u32_at(file + 18));
    const auto height = static_cast<std::int32_t>(cgreel::u32_at(file + 22));
    const std::int64_t rows = height < 0 ? -static_cast<std::int64_t>(height) : height;
    if (!shrunk_when_fuzzed(width, rows)) return;
    cgreel::put_u32(file + 18, static_cast<std::uint32_t>(1 + width % 256));
    const std::int64_t capped = 1 + rows % 256;
    cgreel::put_u32(file + 22, static_cast<std::uint32_t>(height < 0 ? -capped : capped));
}

inline void apply_options(std::uint8_t* file, std::size_t size, std::uint8_t options) {
    if (size < sides_end || file[0] != 'B' || file[1] != 'M') return;
    if (size >= options_end) {
        static constexpr std::uint8_t depths[] = {0, 4, 8, 24};
        if ((options & 3) != 0) {
            file[28] = depths[options & 3];
            file[29] = 0;
        }
        int compression = (options >> 2) & 3;
        if (compression == 1) cgreel::put_u32(file + 30, 0);
        if (compression == 2) cgreel::put_u32(file + 30, file[28] == 4 ? 2 : 1);
        auto height = static_cast<std::int32_t>(cgreel::u32_at(file + 22));
        if ((options & 0x10) != 0 && height > 0) cgreel::put_u32(file + 22, static_cast<std::uint32_t>(-height));
    }
    cap_size(file);
}

inline cgreel::picture::ConversionSettings window_settings(std::uint8_t options) {
    static constexpr float areas[] = {1.0f, 0.5f, 0.01f, 0.73f};
    cgreel::picture::ConversionSettings settings{};
    settings.area = areas[options >> 6];
    settings.xpos = (options & 0x40) != 0 ? 0.5f : -0.5f;
    settings.ypos = (options & 0x80) != 0 ? 0.5f : -0.31f;
    settings.area_loop = (options >> 7) & 1;
    settings.mesh = (options >> 6) & 1;
    settings.adjust = options & 1;
    return settings;
}

// What a look at a file's headers says of it, before it is loaded.
inline cgreel::picture::PictureRefusal foresee(cgreel::picture::PictureReader& reader, const std::uint8_t* file,
                                               std::size_t size, cgreel::picture::PictureFacts& facts) {
    static cgreel::platform::ByteSource source;
    cgreel::platform::open_memory_source(source, file, size);
    return cgreel::picture::inspect_source(reader, source, facts);
}

// The look and the load agree: the same refusal, and for a picture that
// loads its size. Only a PNG or JPEG whose header passes may still fail to
// decode.
inline bool foresight_holds(cgreel::picture::PictureRefusal foreseen, const cgreel::picture::PictureFacts& facts,
                            cgreel::picture::PictureRefusal refusal, const cgreel::picture::ColorPlanes& planes) {
    using cgreel::picture::PictureRefusal;
    if (refusal == PictureRefusal::none) {
        return foreseen == PictureRefusal::none && facts.loaded_width == planes.width &&
               facts.loaded_height == planes.height;
    }
    const bool decoded_too_little = facts.kind != cgreel::picture::PictureKind::bmp &&
                                    foreseen == PictureRefusal::none && refusal == PictureRefusal::undecodable;
    return refusal == foreseen || decoded_too_little;
}

// Inconsistencies abort on purpose, so the fuzzer checks behaviour as well
// as memory safety.
inline int run_input(const std::uint8_t* data, std::size_t size) {
    static std::uint8_t file[max_input_bytes];
    static const auto work = std::make_unique<cgreel::picture::PictureWork>();
    static cgreel::platform::ByteSource source;
    static cgreel::LevelFrame frame;
    if (size == 0 || size - 1 > max_input_bytes) return 0;
    std::size_t file_size = size - 1;
    std::uint8_t options = data[file_size];
    std::memcpy(file, data, file_size);
    apply_options(file, file_size, options);

    auto& planes = work->planes;
    const std::int32_t width_before = planes.width;
    const std::int32_t height_before = planes.height;
    cgreel::picture::PictureFacts facts{};
    const cgreel::picture::PictureRefusal foreseen = foresee(work->reader, file, file_size, facts);
    // A PNG's or JPEG's size cannot be shrunk in its header as a BMP's is:
    // one that claims far more than the planes is looked at, not decoded.
    if (facts.kind != cgreel::picture::PictureKind::bmp && foreseen == cgreel::picture::PictureRefusal::none &&
        facts.height > max_fuzzed_reduced_pixels / facts.width) {
        return 0;
    }
    cgreel::platform::open_memory_source(source, file, file_size);
    const cgreel::picture::PictureRefusal refusal = cgreel::picture::read_picture(work->reader, source, planes);
    if (!foresight_holds(foreseen, facts, refusal, planes)) std::abort();
    if (refusal != cgreel::picture::PictureRefusal::none) {
        if (planes.width != width_before || planes.height != height_before) std::abort();
        return 0;
    }
    if (planes.width < 1 || planes.height < 1 ||
        static_cast<std::int64_t>(planes.width) * planes.height > cgreel::max_picture_pixels) {
        std::abort();
    }
    if ((options & 0x20) == 0 || planes.width > max_resampled_width) return 0;
    cgreel::picture::resample_window(work->resampler, planes, window_settings(options));
    cgreel::picture::quantize_levels(work->quantizer, planes, window_settings(options), frame);
    for (std::uint8_t level : frame.levels) {
        if (level > cgreel::darkest_level) std::abort();
    }
    static cgreel::LevelFrame converted;
    work->band_bytes = 1 + file_size % 8192;
    cgreel::platform::open_memory_source(source, file, file_size);
    if (cgreel::picture::convert_source(*work, source, window_settings(options), converted) !=
            cgreel::picture::PictureRefusal::none ||
        std::memcmp(converted.levels, frame.levels, sizeof frame.levels) != 0) {
        std::abort();
    }
    return 0;
}

}  // namespace picture_fuzz
