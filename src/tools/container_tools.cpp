/*
 * Checks a container file and reports on it, either as a listing of its frames or as a quiet test
 * before they are unpacked into pictures. One ToolRun carries the state: load_container fills its
 * file bytes, check_container turns them into frames and a check result, and the later steps index
 * those. An unpack goes on only when the check found no fault. It then compares the output names
 * with the container itself, makes the directory, puts the frames in order and writes the files
 * one by one. show_container and unpack_container flush the console when the work is over,
 * whatever its outcome.
 */
#include "tools/container_tools.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "container/container_reader.hpp"
#include "picture/picture_reader.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "tools/tool_run.hpp"
#include "unpack/gif_writer.hpp"
#include "unpack/output_kinds.hpp"

namespace cgreel::tools {
namespace {

static_assert(unscaled == unpack::min_scale, "the frames' own size is the smallest scale");

using container::ContainerFault;

using container::max_container_bytes;

// A number as text, for sizes that may pass 32 bits.
struct Decimal {
    // The longest 64-bit numbers, 18446744073709551615 and -9223372036854775808, have 20
    // characters each, so the terminator fits as well.
    char text[24];
};

template <typename Integer>
Decimal decimal(Integer value) {
    Decimal d{};
    *std::to_chars(d.text, d.text + sizeof d.text - 1, value).ptr = '\0';
    return d;
}

// The file whole, up to one byte more than any container: nothing longer
// is read, so that a device or a pipe without end ends here too. Unbuffered,
// the stream takes no byte from the file beyond those.
bool load_container(ToolRun& run, const char* path, std::size_t& loaded) {
    std::FILE* file = platform::open_for_reading(run.files, path);
    if (file == nullptr) return false;
    // Has to come before the first read; the buffering of a stream cannot be reliably changed
    // after that.
    std::setvbuf(file, nullptr, _IONBF, 0);
    loaded = std::fread(run.file, 1, sizeof run.file, file);
    // Asked before the close, after which the stream can no longer be used. A short read alone is
    // no error: an empty file gives loaded 0 and true.
    const bool sound = std::ferror(file) == 0;
    run.files.close(run.files.context, file);
    return sound;
}

void print_header_line(platform::Console& console, const char* path, const container::ContainerCheck& check) {
    // Reading stopped one byte past the limit, so the file's true size is not known and only the
    // limit is printed.
    if (check.fault == ContainerFault::longer_than_any) {
        platform::print_format(console, "%s: more than %s bytes\r\n", path, decimal(max_container_bytes).text);
        return;
    }
    if (check.fault == ContainerFault::short_header) {
        platform::print_format(console, "%s: %s bytes\r\n", path, decimal(check.file_size).text);
        return;
    }
    const char* format = check.format_known ? container::magic_of(check.format) : "unknown format";
    platform::print_format(console, "%s: %s, speed %s, %s frames, %s bytes\r\n", path, format,
                           decimal(check.speed).text, decimal(check.frame_count).text,
                           decimal(check.file_size).text);
}

// What the report says of a new frame's data after its size.
const char* frame_state(const container::ContainerCheck& check, const container::FrameEntry& frame) {
    const bool pics = check.format == container::ContainerFormat::pics;
    // Missing data comes first, as there is then nothing to decode. A PICS frame has its result
    // spelled out either way; a beta frame that decodes gets no remark, and one that does not is
    // told apart by its size: a wrong size does not decode, a right one has levels out of range.
    if (!frame.present) return ", data missing";
    if (frame.decodes) return pics ? ", decodes" : "";
    if (pics || !container::frame_size_allowed(check.format, frame.size)) return ", does not decode";
    return ", levels above 12";
}

void print_frame_line(platform::Console& console, const container::ContainerCheck& check, std::int32_t k) {
    const container::FrameEntry& frame = check.frames[k];
    // Frames count from 0 in the data and from 1 in print: entry 4 with reference 1 reads "005:
    // same as frame 002".
    if (!frame.is_new) {
        platform::print_format(console, "%03d: same as frame %03d\r\n", k + 1, frame.reference + 1);
        return;
    }
    platform::print_format(console, "%03d: new, %d bytes%s\r\n", k + 1, frame.size, frame_state(check, frame));
}

// What a repeat that may not be there points at.
const char* reference_problem(const container::ContainerCheck& check) {
    // Both numbers count from 0. At frame 4, a reference of 4 is the frame itself and 6 a later
    // one; what remains is an earlier frame, such as 2, that is itself a repeat.
    const std::int64_t reference = check.fault_value;
    if (reference == check.fault_frame) return "itself";
    if (reference > check.fault_frame) return "a later frame";
    return "a frame that repeats another";
}

// What fault_value holds depends on the fault: a frame count, a size, a number of bytes, a level,
// or a frame number from 0. The frame number goes only into the lines of faults that belong to one
// frame. A new fault needs a case here, or it prints nothing.
void print_fault(platform::Console& console, const container::ContainerCheck& check) {
    const Decimal at = decimal(check.fault_offset);
    const Decimal value = decimal(check.fault_value);
    const int frame = check.fault_frame + 1;
    switch (check.fault) {
    case ContainerFault::none: platform::print_line(console, "sound"); return;
    case ContainerFault::longer_than_any:
        platform::print_format(console, "unsound: the file goes on past byte %s, longer than any container\r\n",
                               at.text);
        return;
    case ContainerFault::short_header:
        platform::print_format(console, "unsound: the file ends at byte %s, inside the %s-byte header\r\n", at.text,
                               decimal(container::container_header_bytes).text);
        return;
    case ContainerFault::bad_magic:
        platform::print_format(console, "unsound: byte 0: magic %02X %02X %02X %02X is neither %s nor %s\r\n",
                               check.magic[0], check.magic[1], check.magic[2], check.magic[3], container::beta_magic,
                               container::pics_magic);
        return;
    case ContainerFault::reserved_not_zero:
        platform::print_format(console, "unsound: byte %s: reserved byte is %s, not 0\r\n", at.text, value.text);
        return;
    case ContainerFault::too_many_frames:
        platform::print_format(console, "unsound: byte %s: %s frames, more than %d\r\n", at.text, value.text, max_frames);
        return;
    case ContainerFault::short_size_table:
        platform::print_format(console, "unsound: the file ends at byte %s, inside the size table of %s frames\r\n",
                               at.text, value.text);
        return;
    case ContainerFault::bad_frame_size:
        if (check.format == container::ContainerFormat::beta) {
            platform::print_format(console, "unsound: frame %03d, byte %s: size %s, not %d\r\n", frame, at.text,
                                   value.text, container::beta_frame_bytes);
        } else {
            platform::print_format(console, "unsound: frame %03d, byte %s: size %s, not %d to %d\r\n", frame, at.text,
                                   value.text, container::min_pics_frame_bytes, container::max_pics_frame_bytes);
        }
        return;
    case ContainerFault::bad_reference:
        platform::print_format(console, "unsound: frame %03d, byte %s: repeats frame %03d, %s\r\n", frame, at.text,
                               static_cast<int>(check.fault_value) + 1, reference_problem(check));
        return;
    case ContainerFault::missing_bytes:
        platform::print_format(console, "unsound: frame %03d: the file ends at byte %s, %s bytes short of the %s the frames need\r\n",
                               frame, at.text, value.text, decimal(check.needed_size).text);
        return;
    case ContainerFault::extra_bytes:
        platform::print_format(console, "unsound: byte %s: %s bytes after the last frame's data\r\n", at.text, value.text);
        return;
    case ContainerFault::stream_damaged:
        platform::print_format(console, "unsound: frame %03d, byte %s: the PICS stream does not decode\r\n", frame, at.text);
        return;
    case ContainerFault::stream_shorter:
        platform::print_format(console, "unsound: frame %03d, byte %s: the PICS stream ends %s bytes before its size\r\n",
                               frame, at.text, value.text);
        return;
    case ContainerFault::level_out_of_range:
        platform::print_format(console, "unsound: frame %03d, byte %s: level %s, above 12\r\n", frame, at.text, value.text);
        return;
    }
}

// What a file that is no container may be instead, told by its first
// bytes as the picture reader tells them.
const char* foreign_kind_name(picture::ForeignKind kind) {
    switch (kind) {
    case picture::ForeignKind::gif: return "a GIF picture";
    case picture::ForeignKind::tiff: return "a TIFF picture";
    case picture::ForeignKind::webp: return "a WebP picture";
    case picture::ForeignKind::heic: return "a HEIC picture";
    case picture::ForeignKind::avif: return "an AVIF picture";
    case picture::ForeignKind::psd: return "a Photoshop document";
    case picture::ForeignKind::ico: return "an icon";
    case picture::ForeignKind::pdf: return "a PDF document";
    case picture::ForeignKind::none: break;
    }
    return nullptr;
}

const char* picture_kind_name(const std::uint8_t* data, std::size_t size) {
    switch (picture::picture_kind_of(data, size)) {
    case picture::PictureKind::png: return "a PNG picture";
    case picture::PictureKind::jpeg: return "a JPEG picture";
    // This answer alone is not enough: the first bytes still have to pass begins_as_bmp, and
    // otherwise the file has no picture kind.
    case picture::PictureKind::bmp: break;
    }
    return picture::begins_as_bmp(data, size) ? "a BMP picture" : nullptr;
}

constexpr const char* text_kind = "a text file such as a script";
constexpr std::size_t text_probe_bytes = 64;

// Bytes of 128 and more may be Shift_JIS or UTF-8.
bool is_text_byte(std::uint8_t byte) {
    // Of the control characters only tab, LF and CR count as text; 0x7F, the delete character,
    // does not.
    return (byte >= ' ' && byte != 0x7F) || byte == '\t' || byte == '\n' || byte == '\r';
}

bool begins_as_text(const std::uint8_t* data, std::size_t size) {
    const std::size_t probed = std::min(size, text_probe_bytes);
    // all_of is true for an empty range, so without the first test an empty file would count as
    // text.
    return probed > 0 && std::all_of(data, data + probed, is_text_byte);
}

// Null when the first bytes name no kind of file.
const char* other_kind_of(const std::uint8_t* data, std::size_t size) {
    // The first match wins, and text comes last because it asks the least: a PDF opens with
    // readable characters and could pass for text.
    if (const char* picture = picture_kind_name(data, size)) return picture;
    if (const char* foreign = foreign_kind_name(picture::foreign_kind_of(data, size))) return foreign;
    return begins_as_text(data, size) ? text_kind : nullptr;
}

// As much of a magic as a short file holds counts.
bool begins_with_magic(const std::uint8_t* data, std::size_t size) {
    // Only the bytes the file has are compared. A file of 2 bytes matches when they are the first
    // 2 of a magic; an empty one matches too, as nothing differs, so is_no_container does not turn
    // it away.
    const std::size_t compared = std::min(size, container::magic_bytes);
    return std::memcmp(data, container::beta_magic, compared) == 0 ||
           std::memcmp(data, container::pics_magic, compared) == 0;
}

bool reserved_bytes_zero(const std::uint8_t* data, std::size_t size) {
    // Both ends of the range are cut to the file, so a file that stops before the reserved bytes
    // gives an empty range and true.
    const std::size_t end = std::min(size, container::container_header_bytes);
    return std::all_of(data + std::min(end, container::reserved_offset), data + end,
                       [](std::uint8_t byte) { return byte == 0; });
}

// A file without a magic is still a container, its magic damaged, while
// the rest of its header holds together and it begins as no other kind of
// file does: then the fields of its report mean something.
bool is_no_container(const ToolRun& run, std::size_t loaded) {
    const ContainerFault fault = run.check.fault;
    // Any other fault goes to the ordinary report. The magic is tried before the other kinds,
    // since a short file with part of a magic may also look like text.
    if (fault != ContainerFault::bad_magic && fault != ContainerFault::short_header) return false;
    if (begins_with_magic(run.file, loaded)) return false;
    return other_kind_of(run.file, loaded) != nullptr || !reserved_bytes_zero(run.file, loaded);
}

void print_no_container(platform::Console& console, const char* path, const char* kind) {
    // No kind is known when the file was turned away for its reserved bytes alone.
    if (kind == nullptr) {
        platform::print_format(console, "%s is not a cgreel container: it begins with neither %s nor %s\r\n", path,
                               container::beta_magic, container::pics_magic);
        return;
    }
    platform::print_format(console, "%s is not a cgreel container: it begins as %s does\r\n", path, kind);
}

// The report is printed either way; the listing also tells a file that is
// no container.
ToolStatus check_and_report(ToolRun& run, const char* path, bool frame_lines) {
    std::size_t loaded = 0;
    if (!load_container(run, path, loaded)) {
        platform::print_format(run.console, "%s: cannot be read\r\n", path);
        return ToolStatus::failed;
    }
    // The results stay in run.frames and run.check until the next check; the unpack works from
    // them without reading the file again.
    container::check_container(run.file, loaded, run.frames, run.check);
    if (frame_lines && is_no_container(run, loaded)) {
        print_no_container(run.console, path, other_kind_of(run.file, loaded));
        return ToolStatus::failed;
    }
    // Without frame_lines a container without fault prints nothing here, so an unpack shows only
    // what stops it.
    if (frame_lines || run.check.fault != ContainerFault::none) print_header_line(run.console, path, run.check);
    if (frame_lines) {
        for (std::int32_t k = 0; k < run.check.entries; ++k) print_frame_line(run.console, run.check, k);
    }
    if (frame_lines || run.check.fault != ContainerFault::none) print_fault(run.console, run.check);
    return run.check.fault == ContainerFault::none ? ToolStatus::done : ToolStatus::failed;
}

// Frames in container order, repeats pointing at what they repeat.
void put_frames_in_order(ToolRun& run) {
    // A new frame takes the same path as a repeat, so its reference has to be its own index.
    // References 0, 1, 0 make order point at frames 0, 1 and 0 again. The index is not tested
    // here, so this may run only after a check that found no fault.
    for (std::int32_t k = 0; k < run.check.entries; ++k) run.order[k] = &run.frames[run.check.frames[k].reference];
}

// DIR/name, when it fits a path the tool opens.
bool join_output_path(const char* directory, const char* name, char (&path)[platform::native_path_capacity]) {
    const int length = std::snprintf(path, sizeof path, "%s/%s", directory, name);
    // snprintf returns the length the whole path would have had, so a result equal to the capacity
    // already means a cut path.
    return length > 0 && static_cast<std::size_t>(length) < sizeof path;
}

bool report_written(platform::Console& console, const char* path, platform::WriteResult result) {
    if (result == platform::WriteResult::written) return true;
    platform::print_format(console, "%s: %s\r\n", path,
                           result == platform::WriteResult::cannot_open ? "cannot be created" : "could not be written");
    return false;
}

// The container's speed taken as frames a second, within what a GIF plays.
int fps_of_speed(std::uint32_t speed) {
    // The bounds take the unsigned type of speed, and the clamp comes before the cast: a speed
    // above 2,147,483,647 becomes the fastest rate instead of a negative int. A speed of 0 becomes
    // the slowest.
    const std::uint32_t slowest = unpack::gif_min_frames_per_second;
    const std::uint32_t fastest = unpack::gif_max_frames_per_second;
    return static_cast<int>(std::clamp(speed, slowest, fastest));
}

// An unpack writes frame001.png ... for its frames, then the sheet, then
// the animation.
constexpr const char* sheet_name = "sheet.png";
constexpr const char* animation_name = "animation.gif";

// Outputs are numbered from 0: the frames, then the sheet at entries, then the animation at
// entries + 1. With 3 frames, 0 to 2 are frame001.png to frame003.png, 3 is sheet.png and 4 is
// animation.gif. is_animation, unpacked_file_name and write_unpacked_file all count this way and
// have to change together.
int unpacked_file_count(const ToolRun& run) { return run.check.entries + 2; }

bool is_animation(const ToolRun& run, int file) { return file == run.check.entries + 1; }

struct FileName {
    // Sized for the longest int, so that no frame number can make snprintf cut a name.
    char text[sizeof "frame-2147483648.png"];
};

FileName frame_file_name(int frame_number) {
    FileName name{};
    std::snprintf(name.text, sizeof name.text, "frame%03d.png", frame_number);
    return name;
}

FileName unpacked_file_name(const ToolRun& run, int file) {
    const int count = run.check.entries;
    if (file < count) return frame_file_name(file + 1);
    FileName name{};
    std::snprintf(name.text, sizeof name.text, "%s", file == count ? sheet_name : animation_name);
    return name;
}

platform::WriteResult write_unpacked_file(ToolRun& run, int file, const char* path, int scale) {
    // run.order has to be filled before this, and run.delays too for the animation. The scale
    // applies to the sheet and the animation; single frames are written without it.
    const int count = run.check.entries;
    if (file < count) return unpack::write_frame_png(run.png, run.files, path, *run.order[file]);
    if (file == count) return unpack::write_contact_sheet(run.png, run.files, path, run.order, count, scale);
    return unpack::write_animation_gif(run.gif, run.files, path, run.order, run.delays, count, scale);
}

// A file of another kind under an output's name is left as it is; the
// others are still written.
bool may_replace_unpacked_file(ToolRun& run, int file, const char* path) {
    const bool animation = is_animation(run, file);
    if (animation ? unpack::gif_may_replace(run.files, path) : unpack::png_may_replace(run.files, path)) return true;
    platform::print_format(run.console, "%s: output would replace a file that is not a %s.\r\n", path,
                           animation ? "GIF" : "PNG");
    return false;
}

// No output may be FILE itself, under whatever name: checked by identity
// before anything is written.
bool outputs_spare_the_container(ToolRun& run, const UnpackRequest& request) {
    const platform::FileStatus container = platform::status_of(run.files, request.file);
    // Emptied first, so that the list holds this container alone and nothing from an earlier use
    // of the run.
    platform::forget_inputs(run.inputs);
    if (container.kind != platform::FileKind::missing) platform::remember_input(run.inputs, container.identity);
    char path[platform::native_path_capacity];
    for (int file = 0; file < unpacked_file_count(run); ++file) {
        if (!join_output_path(request.directory, unpacked_file_name(run, file).text, path)) continue;
        // One clash refuses the whole unpack, unlike a file of another kind, which only keeps its
        // own output from being written.
        if (platform::would_replace_input(run.files, run.inputs, path)) {
            platform::write_text(run.console, path);
            platform::write_text(run.console, ": ");
            platform::print_message(run.console, platform::Message::replaces_input);
            return false;
        }
    }
    return true;
}

// frameNNN.png files past this container's frames are from an earlier
// unpack; they stay, but the user is told which they are.
void report_earlier_frames(ToolRun& run, const UnpackRequest& request) {
    char path[platform::native_path_capacity];
    // Only the lowest and the highest number found are kept, and 0 means none, as frame numbers
    // begin at 1. After an unpack of 3 frames, older files 004 to 006 give "frame004.png to
    // frame006.png are".
    int first = 0;
    int last = 0;
    for (int number = run.check.entries + 1; number <= max_frames; ++number) {
        if (!join_output_path(request.directory, frame_file_name(number).text, path) ||
            platform::status_of(run.files, path).kind != platform::FileKind::regular) {
            continue;
        }
        if (first == 0) first = number;
        last = number;
    }
    if (first == 0) return;
    // Two names of at most 20 characters and the 8 of the words and blanks around them make 48,
    // within the 51 bytes here.
    char range[2 * sizeof(FileName) + sizeof " to  are"];
    if (first == last) {
        std::snprintf(range, sizeof range, "%s is", frame_file_name(first).text);
    } else {
        std::snprintf(range, sizeof range, "%s to %s are", frame_file_name(first).text, frame_file_name(last).text);
    }
    platform::print_format(run.console, "%s: %s left from before; this container has %d frames\r\n",
                           request.directory, range, run.check.entries);
}

void report_directory_fault(ToolRun& run, const char* directory) {
    using platform::DirectoryFault;
    char parent[platform::native_path_capacity];
    const DirectoryFault fault = platform::directory_fault(run.files, directory, parent);
    platform::print_format(run.console, "%s: cannot be made a directory", directory);
    // The line is built in pieces, and its end is written after the switch. A missing parent
    // gives, for example, "out/a: cannot be made a directory: its parent folder out does not
    // exist".
    switch (fault) {
    case DirectoryFault::unknown: break;
    case DirectoryFault::name_taken: platform::write_text(run.console, ": a file of that name is in the way"); break;
    case DirectoryFault::parent_not_a_folder:
        platform::print_format(run.console, ": its parent %s is not a folder", parent);
        break;
    case DirectoryFault::parent_missing:
    case DirectoryFault::parent_not_writable:
        // An empty parent stands for the current folder, which has no name here to print.
        if (parent[0] == '\0') {
            platform::write_text(run.console, ": the current folder");
        } else {
            platform::print_format(run.console, ": its parent folder %s", parent);
        }
        platform::write_text(run.console,
                             fault == DirectoryFault::parent_missing ? " does not exist" : " is not writable");
        break;
    }
    platform::write_text(run.console, "\r\n");
}

ToolStatus write_unpacked(ToolRun& run, const UnpackRequest& request) {
    char path[platform::native_path_capacity];
    // container_fps asks for the container's own speed, which is clamped; any other rate is used
    // as given. The delays are worked out before the loop because the animation, the last file,
    // reads them.
    const int fps = request.fps == container_fps ? fps_of_speed(run.check.speed) : request.fps;
    unpack::gif_delays_for(fps, run.check.entries, run.delays);
    bool all_written = true;
    for (int file = 0; file < unpacked_file_count(run); ++file) {
        if (!join_output_path(request.directory, unpacked_file_name(run, file).text, path)) return ToolStatus::failed;
        // An output that may not be replaced lets the others go on but still makes the result
        // failed. A write that fails ends the unpack at once, without the closing reports; files
        // already written stay.
        if (!may_replace_unpacked_file(run, file, path)) {
            all_written = false;
            continue;
        }
        if (!report_written(run.console, path, write_unpacked_file(run, file, path, request.scale))) {
            return ToolStatus::failed;
        }
    }
    if (all_written) {
        platform::print_format(run.console, "%s: %d frames, %s and %s at %d frames a second\r\n", request.directory,
                               run.check.entries, sheet_name, animation_name, fps);
    }
    report_earlier_frames(run, request);
    return all_written ? ToolStatus::done : ToolStatus::failed;
}

// The steps that can refuse the container or its output names come before the first one that
// changes the disk, so a damaged or empty container does not leave a new directory behind.
ToolStatus unpack_into_directory(ToolRun& run, const UnpackRequest& request) {
    const ToolStatus status = check_and_report(run, request.file, false);
    if (status != ToolStatus::done) return status;
    // A container can pass the check with no frames at all, and would then leave the sheet and the
    // animation nothing to show.
    if (run.check.entries == 0) {
        platform::print_format(run.console, "%s: no frames to unpack\r\n", request.file);
        return ToolStatus::failed;
    }
    char probe[platform::native_path_capacity];
    if (!join_output_path(request.directory, "frame000.png", probe)) {
        platform::print_format(run.console, "%s: the directory's name is too long\r\n", request.directory);
        return ToolStatus::failed;
    }
    if (!outputs_spare_the_container(run, request)) return ToolStatus::failed;
    if (!platform::make_directory(run.files, request.directory)) {
        report_directory_fault(run, request.directory);
        return ToolStatus::failed;
    }
    put_frames_in_order(run);
    return write_unpacked(run, request);
}

}  // namespace

void ToolRunDeleter::operator()(ToolRun* run) const { delete run; }

ToolRunHandle make_tool_run(platform::Console console) {
    // A failed allocation gives an empty handle instead of an exception, so the caller has to test
    // it before use.
    ToolRunHandle run(new (std::nothrow) ToolRun);
    if (!run) return run;
    run->console = console;
    run->files = platform::system_files();
    return run;
}

ToolStatus show_container(ToolRun& run, const char* path) {
    const ToolStatus status = check_and_report(run, path, true);
    platform::flush_console(run.console);
    return status;
}

bool frames_per_second_allowed(int fps) {
    return fps >= unpack::gif_min_frames_per_second && fps <= unpack::gif_max_frames_per_second;
}

bool scale_allowed(int scale) { return scale >= unpack::min_scale && scale <= unpack::max_scale; }

ToolStatus unpack_container(ToolRun& run, const UnpackRequest& request) {
    const ToolStatus status = unpack_into_directory(run, request);
    // unpack_into_directory returns from many places; flushing here covers each of them.
    platform::flush_console(run.console);
    return status;
}

}  // namespace cgreel::tools
