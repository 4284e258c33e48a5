/*
 * Checks a container in stages that each lean on the one before: header, size table, total length,
 * then the data of the frames. The stages share one ContainerCheck, where the table stage leaves
 * the offsets and sizes that the later ones read. A fault in the header ends the check, while one
 * in the table or the length still lets the frames lying whole in the file be decoded. Whatever is
 * found later, the first fault recorded is the one returned.
 */
#include "container/container_reader.hpp"

#include <cstring>

#include "common/little_endian.hpp"
#include "container/pics_codec.hpp"

namespace cgreel::container {
namespace {

// Overwrites whatever was recorded before, so keeping the first fault is up to the callers.
// Returning the fault lets a check record it and leave in one statement.
ContainerFault fail(ContainerCheck& check, ContainerFault fault, std::int32_t frame, std::uint64_t offset,
                    std::int64_t value) {
    check.fault = fault;
    check.fault_frame = frame;
    check.fault_offset = offset;
    check.fault_value = value;
    return fault;
}

ContainerFault check_header(const std::uint8_t* data, std::size_t size, ContainerCheck& check) {
    if (size < container_header_bytes) return fail(check, ContainerFault::short_header, -1, size, 0);
    std::memcpy(check.magic, data, magic_bytes);
    check.format_known = true;
    if (std::memcmp(data, beta_magic, magic_bytes) == 0) {
        check.format = ContainerFormat::beta;
    } else if (std::memcmp(data, pics_magic, magic_bytes) == 0) {
        check.format = ContainerFormat::pics;
    } else {
        check.format_known = false;
    }
    // Speed and count are taken before an unknown magic is refused, so the check holds them for
    // such a file too.
    check.speed = u32_at(data + speed_offset);
    check.frame_count = u16_at(data + frame_count_offset);
    if (!check.format_known) return fail(check, ContainerFault::bad_magic, -1, 0, 0);
    for (std::size_t i = reserved_offset; i < container_header_bytes; ++i) {
        if (data[i] != 0) return fail(check, ContainerFault::reserved_not_zero, -1, i, data[i]);
    }
    if (check.frame_count > static_cast<std::uint32_t>(max_frames)) {
        return fail(check, ContainerFault::too_many_frames, -1, frame_count_offset, check.frame_count);
    }
    return ContainerFault::none;
}

// A repeat must show a new frame that comes before it.
bool reference_allowed(const FrameEntry* frames, std::int32_t k) {
    // The order test comes first and guards the lookup: a reference can be as high as 32,767,
    // while frames has 500 entries. As reference < k, the entry looked up is one already read from
    // the table.
    const std::int32_t reference = frames[k].reference;
    return reference < k && frames[reference].is_new;
}

ContainerFault check_size_table(const std::uint8_t* data, std::size_t size, ContainerCheck& check) {
    FrameEntry* frames = check.frames;
    const auto count = static_cast<std::int32_t>(check.frame_count);
    if (size < size_entry_offset(count)) {
        return fail(check, ContainerFault::short_size_table, -1, size, count);
    }
    // Set only once the table is known to be whole. Until then it stays 0, and check_every_frame
    // has nothing to walk.
    check.entries = count;
    // Data starts where the table ends, and only new frames move the position on. With three BETA
    // entries 0x1600, 0x8000, 0x1600 the table ends at 16 + 6 = 22, the offsets are 22, 5,654 and
    // 5,654, and needed_size is 11,286.
    std::uint64_t position = size_entry_offset(count);
    for (std::int32_t k = 0; k < count; ++k) {
        const std::uint16_t entry = u16_at(data + size_entry_offset(k));
        FrameEntry& frame = frames[k];
        frame.is_new = (entry & duplicate_frame_flag) == 0;
        frame.size = frame.is_new ? entry : 0;
        frame.reference = frame.is_new ? k : entry & reference_mask;
        frame.data_offset = position;
        frame.present = false;
        frame.decodes = false;
        position += static_cast<std::uint64_t>(frame.size);
    }
    check.needed_size = position;
    // A second pass, so that a bad entry is reported only after every entry has its offset and
    // size; check_every_frame still needs those of the frames behind it.
    for (std::int32_t k = 0; k < count; ++k) {
        const FrameEntry& frame = frames[k];
        if (frame.is_new && !frame_size_allowed(check.format, frame.size)) {
            return fail(check, ContainerFault::bad_frame_size, k, size_entry_offset(k), frame.size);
        }
        if (!frame.is_new && !reference_allowed(frames, k)) {
            return fail(check, ContainerFault::bad_reference, k, size_entry_offset(k), frame.reference);
        }
    }
    return ContainerFault::none;
}

ContainerFault check_length(std::size_t size, ContainerCheck& check) {
    const FrameEntry* frames = check.frames;
    if (size > check.needed_size) {
        return fail(check, ContainerFault::extra_bytes, -1, check.needed_size,
                    static_cast<std::int64_t>(size - check.needed_size));
    }
    if (size == check.needed_size) return ContainerFault::none;
    // The loop finds a frame whenever it is reached: the last new frame ends at needed_size, which
    // lies beyond size. The first one cut short is reported, even if others after it are missing
    // altogether.
    std::int32_t cut = 0;
    for (std::int32_t k = 0; k < check.entries; ++k) {
        if (frames[k].is_new && frames[k].data_offset + static_cast<std::uint64_t>(frames[k].size) > size) {
            cut = k;
            break;
        }
    }
    return fail(check, ContainerFault::missing_bytes, cut, size, static_cast<std::int64_t>(check.needed_size - size));
}

// The first pixel above the darkest level, or -1.
int first_level_out_of_range(const LevelFrame& frame) {
    for (int i = 0; i < frame_pixels; ++i) {
        if (frame.levels[i] > darkest_level) return i;
    }
    return -1;
}

// Where the fault of a frame's levels shows: the byte of the pixel in BETA
// data, the stream's start in PICS data.
std::uint64_t level_offset(const ContainerCheck& check, const FrameEntry& frame, int pixel) {
    if (check.format == ContainerFormat::pics) return frame.data_offset;
    // Pixel 13, for example, is pixel 5 of group 1 and sits in byte 1 * 4 + 5 % 4 = 5 of the
    // frame's data.
    return frame.data_offset + beta_byte_of_pixel(pixel);
}

// Decodes new frame k into levels; the fault, if any, is recorded unless an
// earlier one was.
void check_frame_data(const std::uint8_t* data, ContainerCheck& check, std::int32_t k, LevelFrame& levels) {
    FrameEntry& frame = check.frames[k];
    const std::uint8_t* bytes = data + frame.data_offset;
    // A fault from the table, the length or an earlier frame keeps its place; this frame then only
    // goes without its decodes mark.
    const bool first = check.fault == ContainerFault::none;
    if (check.format == ContainerFormat::pics) {
        std::int32_t used = 0;
        const bool sound = decode_pics_frame(bytes, frame.size, levels, used);
        const std::uint64_t stop = frame.data_offset + static_cast<std::uint64_t>(used);
        if (!sound) {
            if (first) fail(check, ContainerFault::stream_damaged, k, stop, 0);
            return;
        }
        // The decoder never reads past the size it is given, so a difference here means bytes left
        // over and the value recorded is positive.
        if (used != frame.size) {
            if (first) fail(check, ContainerFault::stream_shorter, k, stop, frame.size - used);
            return;
        }
    } else {
        // Unpacking has no way to fail: any nibble gives a pixel, and values 13 to 15 are caught
        // by the level check below.
        unpack_beta_frame(bytes, levels);
    }
    const int pixel = first_level_out_of_range(levels);
    if (pixel >= 0) {
        if (first) fail(check, ContainerFault::level_out_of_range, k, level_offset(check, frame, pixel), levels.levels[pixel]);
        return;
    }
    frame.decodes = true;
}

// Only frames of a size their format allows are decoded.
ContainerFault check_every_frame(const std::uint8_t* data, std::size_t size, ContainerCheck& check, LevelFrame* decoded) {
    for (std::int32_t k = 0; k < check.entries; ++k) {
        FrameEntry& frame = check.frames[k];
        // Repeats are skipped, so decoded[k] is not written for them; their picture is in
        // decoded[reference].
        if (!frame.is_new || frame.data_offset + static_cast<std::uint64_t>(frame.size) > size) continue;
        frame.present = true;
        // The size is tested again because a bad one in the table does not stop this loop.
        // unpack_beta_frame takes 5,632 bytes whatever the entry says, so a BETA entry of 100
        // would have it read beyond the frame's data.
        if (frame_size_allowed(check.format, frame.size)) check_frame_data(data, check, k, decoded[k]);
    }
    return check.fault;
}

}  // namespace

ContainerFault check_container(const std::uint8_t* data, std::size_t size, LevelFrame* decoded,
                               ContainerCheck& check) {
    // Clears what an earlier check left, which also sets the fault to none and entries to 0.
    // fault_frame needs its own value, since 0 would name the first frame.
    check = ContainerCheck{};
    check.file_size = size;
    check.fault_frame = -1;
    if (size > max_container_bytes) {
        return fail(check, ContainerFault::longer_than_any, -1, max_container_bytes, 0);
    }
    if (check_header(data, size, check) != ContainerFault::none) return check.fault;
    // The length is compared only after a good table, because needed_size is the sum of its
    // entries.
    if (check_size_table(data, size, check) == ContainerFault::none) check_length(size, check);
    // The frames the file holds whole are looked at even after a fault in
    // the size table or the length, so that the report can say which of
    // them are sound.
    return check_every_frame(data, size, check, decoded);
}

}  // namespace cgreel::container
