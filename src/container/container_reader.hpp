// Reading a container back: every field checked against the layout the
// writer follows, so that a damaged or foreign file is told exactly where it
// goes wrong, and the frames of a sound one can be taken out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/level_frame.hpp"
#include "container/beta_codec.hpp"
#include "container/container_layout.hpp"

namespace cgreel::container {

// The first thing wrong with a container; none for a sound one.
enum class ContainerFault {
    none,
    longer_than_any,        // more bytes than the largest container has
    short_header,           // the file ends inside the 16-byte header
    bad_magic,              // neither "BETA" nor "PICS"
    reserved_not_zero,      // one of the six bytes after the frame count
    too_many_frames,        // more than 500
    short_size_table,       // the file ends inside the size table
    bad_frame_size,         // a BETA frame not of 5,632 bytes, a PICS one not of 4 to 11,264
    bad_reference,          // a repeat of itself, of a later frame or of another repeat
    missing_bytes,          // the file ends before the last frame's data
    extra_bytes,            // bytes after the last frame's data
    stream_damaged,         // a PICS stream the decoder refuses
    stream_shorter,         // a PICS stream that ends before its size does
    level_out_of_range,     // a pixel above level 12
};

struct FrameEntry {
    bool is_new;
    std::int32_t size;         // the data bytes of a new frame
    std::int32_t reference;    // the frame a repeat shows, counted from 0
    std::uint64_t data_offset; // where a new frame's data starts
    bool present;              // the file holds all of its data
    bool decodes;              // its data gives a frame of levels 0 to 12; never at a size not allowed
};

struct ContainerCheck {
    bool format_known;
    ContainerFormat format;
    std::uint8_t magic[4];
    std::uint32_t speed;
    std::uint32_t frame_count;  // as the header says, up to 65,535
    std::int32_t entries;       // size table entries read, at most 500
    std::uint64_t file_size;
    std::uint64_t needed_size;  // header, size table and every new frame's data
    ContainerFault fault;
    std::int32_t fault_frame;   // counted from 0; -1 when the fault is no frame's
    std::uint64_t fault_offset; // the byte where the fault shows
    std::int64_t fault_value;   // the size, count, reference, level or byte count at fault
    FrameEntry frames[max_frames];
};

// Checks a whole file of size bytes; a file longer than max_container_bytes
// is refused at once, so that the first max_container_bytes + 1 bytes of a
// longer one are all a caller needs to read. decoded has room for 500
// frames: new frame k's levels land in decoded[k] as the frame is checked.
ContainerFault check_container(const std::uint8_t* data, std::size_t size, LevelFrame* decoded,
                               ContainerCheck& check);


}  // namespace cgreel::container
