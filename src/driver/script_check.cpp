#include "driver/script_check.hpp"

#include <charconv>
#include <cstring>
#include <initializer_list>

#include "driver/program.hpp"
#include "script/command_loop.hpp"

namespace cgreel::driver {
namespace {

using script::Finding;
using script::FindingKind;

constexpr const char* check_option = "--check";
constexpr const char* check_usage = "usage: cgreel --check SCRIPT\r\n";
constexpr int script_argument = 2;

// Everything said so far, and where a run of the script stops.
struct CheckReport {
    platform::Console* console;
    const char* script;
    int errors;
    int warnings;
    std::int32_t first_error_line;  // -1 before the first error
};

void say(platform::Console& console, std::initializer_list<const char*> pieces) {
    for (const char* piece : pieces) platform::write_text(console, piece);
}

// A number as text, its thousands set apart by commas when grouped.
struct Number {
    char text[32];
};

Number decimal(std::int64_t value, bool grouped = false) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto length = static_cast<int>(end - digits);
    const int first = digits[0] == '-' ? 1 : 0;
    Number n{};
    int at = 0;
    for (int i = 0; i < length; ++i) {
        const int left = length - i;
        if (grouped && i > first && left % 3 == 0) n.text[at++] = ',';
        n.text[at++] = digits[i];
    }
    return n;
}

Number grouped(std::int64_t value) { return decimal(value, true); }

// "1 frame", "2 frames".
void say_count(platform::Console& console, std::int64_t count, const char* noun) {
    say(console, {decimal(count).text, " ", noun, count == 1 ? "" : "s"});
}

const char* kind_name(picture::PictureKind kind) {
    switch (kind) {
    case picture::PictureKind::png: return "PNG";
    case picture::PictureKind::jpeg: return "JPEG";
    case picture::PictureKind::bmp: break;
    }
    return "BMP";
}

struct CompressionText {
    std::uint32_t value;
    const char* name;
    const char* where_read;
};

constexpr CompressionText compression_texts[] = {
    {1, "RLE8", "RLE8 is read in 8-bit BMPs stored bottom-up"},
    {2, "RLE4", "RLE4 is read in 4-bit BMPs stored bottom-up"},
    {3, "bit fields",
     "bit fields are read in 16- and 32-bit BMPs, but not with a 64-byte OS/2 header, where compression 3 is Huffman "
     "coding"},
    {4, "a JPEG inside", "a JPEG inside a BMP is not read: save the picture as a JPEG file"},
    {5, "a PNG inside", "a PNG inside a BMP is not read: save the picture as a PNG file"},
    {6, "alpha bit fields", "alpha bit fields are read in 16- and 32-bit BMPs"},
};

constexpr CompressionText unknown_compression = {
    0, "unknown",
    "the tool reads compressions 0 (none), 1 (RLE8), 2 (RLE4), 3 (bit fields) and 6 (alpha bit fields)"};

const CompressionText& compression_text(std::uint32_t value) {
    for (const CompressionText& text : compression_texts) {
        if (text.value == value) return text;
    }
    return unknown_compression;
}

void say_size(platform::Console& console, std::int64_t width, std::int64_t height) {
    say(console, {decimal(width).text, " x ", decimal(height).text});
}

// A picture that is kept whole to be reduced.
void say_kept_whole(platform::Console& console, const char* kind, std::int64_t width, std::int64_t height) {
    say(console, {kind, " of "});
    say_size(console, width, height);
    say(console, {" is ", grouped(width * height).text, " pixels; such pictures are kept whole to be reduced, up to ",
                  grouped(picture::max_whole_reduced_pixels).text, " pixels"});
}

void say_too_large(platform::Console& console, const Finding& f) {
    using picture::LargeReason;
    const std::int64_t width = f.facts.width;
    const std::int64_t height = f.facts.height < 0 ? -f.facts.height : f.facts.height;
    say(console, {"`", f.subject, "`: "});
    switch (f.facts.large) {
    case LargeReason::none:
    case LargeReason::pixels:
        say_size(console, width, height);
        say(console, {" is ", grouped(width * height).text, " pixels, more than ",
                      grouped(picture::max_readable_pixels).text});
        return;
    case LargeReason::side:
        say_size(console, width, height);
        say(console, {" is more than ", grouped(max_picture_pixels).text, " pixels with a side longer than ",
                      grouped(picture::max_reduced_side).text});
        return;
    case LargeReason::coefficients:
        say(console, {"a JPEG of "});
        say_size(console, width, height);
        say(console, {" in several scans, whose coefficients would take more than ",
                      grouped(picture::max_coefficient_bytes).text, " bytes"});
        return;
    case LargeReason::interlaced: say_kept_whole(console, "an interlaced PNG", width, height); return;
    case LargeReason::rle: say_kept_whole(console, "an RLE BMP", width, height); return;
    case LargeReason::alpha_stream:
        say(console, {"a BMP with alpha of "});
        say_size(console, width, height);
        say(console, {", more than ", grouped(max_picture_pixels).text,
                      " pixels, is read twice, which a stream that is not a file cannot be"});
        return;
    }
}

Number file_bytes(const picture::PictureFacts& facts) { return grouped(static_cast<std::int64_t>(facts.file_bytes)); }

void say_bmp_of(platform::Console& console, const Finding& f) {
    say(console, {"`", f.subject, "`: a ", f.facts.height < 0 ? "top-down " : "", decimal(f.facts.bits).text,
                  "-bit BMP"});
}

void say_picture_refusal(platform::Console& console, const Finding& f) {
    using picture::PictureRefusal;
    const picture::PictureFacts& facts = f.facts;
    switch (f.refusal) {
    case PictureRefusal::short_header:
        say(console, {"`", f.subject, "` is too short for a BMP header: it has ", file_bytes(facts).text, " bytes"});
        return;
    case PictureRefusal::not_bmp:
        say(console, {"`", f.subject,
                      "` is no picture the tool reads: it begins neither with `BM`, as a BMP does, nor as a PNG "
                      "or a JPEG does"});
        return;
    case PictureRefusal::short_info_header:
        say(console, {"`", f.subject, "`: a BMP whose information header has ", grouped(facts.header_bytes).text,
                      " bytes; the tool reads headers of 12 bytes (OS/2) and of 40 or more"});
        return;
    case PictureRefusal::bad_dimensions:
        say(console, {"`", f.subject, "`: a BMP of ", decimal(facts.width).text, " x ", decimal(facts.height).text,
                      " pixels; its width must be 1 or more and its height other than 0"});
        return;
    case PictureRefusal::too_large: say_too_large(console, f); return;
    case PictureRefusal::unsupported_depth:
        if (facts.header_bytes == picture::os2_core_header_bytes) {
            say(console, {"`", f.subject, "`: an OS/2 BMP (12-byte header) of ", decimal(facts.bits).text,
                          " bits per pixel; with that header the tool reads 1, 4, 8 and 24"});
        } else {
            say(console, {"`", f.subject, "`: a BMP of ", decimal(facts.bits).text,
                          " bits per pixel; the tool reads 1, 2, 4, 8, 16, 24 and 32"});
        }
        return;
    case PictureRefusal::unsupported_compression: {
        const CompressionText& text = compression_text(facts.compression);
        say_bmp_of(console, f);
        say(console, {" with compression ", decimal(facts.compression).text, " (", text.name, ")"});
        if (facts.header_bytes == picture::os2_header_bytes) say(console, {" in a 64-byte OS/2 header"});
        say(console, {"; ", text.where_read});
        return;
    }
    case PictureRefusal::unusable_masks:
        say_bmp_of(console, f);
        say(console, {" whose bit field masks are zero, have a gap or are cut off"});
        return;
    case PictureRefusal::undecodable:
        say(console, {"`", f.subject, "`: a ", kind_name(facts.kind), " whose header does not decode"});
        return;
    case PictureRefusal::cannot_open:
    case PictureRefusal::read_failed:
    case PictureRefusal::none: break;
    }
    say(console, {"the picture `", f.subject, "` cannot be read"});
}

void say_output_refusal(platform::Console& console, const char* output, const Finding& f) {
    if (f.output_refusal == script::OutputRefusal::replaces_other_kind) {
        say(console, {"the ", output, " `", f.subject, "` would replace a file that is not a ", output,
                      " (only an empty file or an earlier ", output, " is replaced)"});
        return;
    }
    say(console, {"the ", output, " `", f.subject, "` would replace a file this run reads (the script or a picture)"});
}

void say_output_place(platform::Console& console, const char* output, const Finding& f) {
    if (f.place == script::OutputPlace::path_is_a_folder) {
        say(console, {"the ", output, " `", f.subject, "` is a folder"});
        return;
    }
    say(console, {"the ", output, " `", f.subject, "` cannot be written: "});
    switch (f.place) {
    case script::OutputPlace::folder_missing: say(console, {"the folder `", f.detail, "` does not exist"}); return;
    case script::OutputPlace::folder_is_a_file: say(console, {"`", f.detail, "` is a file, not a folder"}); return;
    case script::OutputPlace::folder_unwritable:
    case script::OutputPlace::fits:
    case script::OutputPlace::path_is_a_folder: break;
    }
    if (f.detail[0] == '\0') {
        say(console, {"the current folder is not writable"});
    } else {
        say(console, {"the folder `", f.detail, "` is not writable"});
    }
}

// A setting's number as the line gives it, and the values it takes.
void say_setting_number(platform::Console& console, const char* keyword, const Finding& f, const char* allowed) {
    if (f.subject[0] == '\0') {
        say(console, {"`", keyword, "` has no number: ", allowed});
    } else {
        say(console, {"`", keyword, " ", f.subject, "`: ", allowed});
    }
}

const char* script_fault(platform::FileKind kind) {
    switch (kind) {
    case platform::FileKind::missing: return "no such file";
    case platform::FileKind::directory: return "it is a folder";
    case platform::FileKind::regular:
    case platform::FileKind::link:
    case platform::FileKind::other: break;
    }
    return "it cannot be read";
}

void say_error(platform::Console& console, const Finding& f) {
    switch (f.kind) {
    case FindingKind::script_unopenable: say(console, {"cannot open the script: ", script_fault(f.file_kind)}); return;
    case FindingKind::script_too_large:
        say(console, {"the script has ", grouped(f.count).text, " bytes, more than the ",
                      grouped(max_script_bytes).text, " a script holds (a UTF-8 byte order mark aside)"});
        return;
    case FindingKind::script_utf16: say(console, {"the script is UTF-16: save it as UTF-8 or Shift_JIS"}); return;
    case FindingKind::area_range:
        say_setting_number(console, "#area", f, "the window width is a percentage from 1 to 100");
        return;
    case FindingKind::xpos_range:
        say_setting_number(console, "#xpos", f, "the window moves by -50 to +50 percent of half the width");
        return;
    case FindingKind::ypos_range:
        say_setting_number(console, "#ypos", f, "the window moves by -50 to +50 percent of half the height");
        return;
    case FindingKind::speed_range:
        if (f.subject[0] == '\0') {
            say(console, {"`#save` has no speed: the speed is a number from ", decimal(container::min_speed).text, " to ",
                          decimal(container::max_speed).text});
        } else {
            say(console, {"`#save` speed `", f.subject, "`: the speed is a number from ", decimal(container::min_speed).text,
                          " to ", decimal(container::max_speed).text});
        }
        return;
    case FindingKind::format_word:
        if (f.subject[0] == '\0') {
            say(console, {"`#save` has no format: the format is `beta` or `pics`"});
        } else {
            say(console, {"`#save` format `", f.subject, "`: the format is `beta` or `pics`, in lower case"});
        }
        return;
    case FindingKind::word_too_long:
        say(console, {"`", f.subject, "...` is longer than ", decimal(max_word_length).text,
                      " characters, the most a word or path holds"});
        return;
    case FindingKind::folder_too_long:
        say(console, {"`", f.subject, "` with the `\\` added to it is longer than ", decimal(max_word_length).text,
                      " characters, the most a path holds"});
        return;
    case FindingKind::joined_path_too_long:
        say(console, {"`", f.subject, "` and `", f.detail, "` join to a path of ", decimal(f.count).text,
                      " characters, more than the ", decimal(max_word_length).text, " a path holds"});
        return;
    case FindingKind::too_many_frames:
        say(console, {"frame ", decimal(f.count).text, ": a script holds at most ", decimal(max_frames).text,
                      " frames (this and every later picture line)"});
        return;
    case FindingKind::picture_missing: say(console, {"the picture `", f.subject, "` does not exist"}); return;
    case FindingKind::picture_not_a_file:
        say(console, {"the picture `", f.subject,
                      f.file_kind == platform::FileKind::directory ? "` is a folder" : "` is not a file"});
        return;
    case FindingKind::picture_refused: say_picture_refusal(console, f); return;
    case FindingKind::container_refused: say_output_refusal(console, "container", f); return;
    case FindingKind::container_not_placed: say_output_place(console, "container", f); return;
    default: break;
    }
}

void say_warning(platform::Console& console, const Finding& f) {
    switch (f.kind) {
    case FindingKind::unknown_keyword:
        say(console, {"`", f.subject, "` is no keyword, so the line is read as a picture line"});
        if (f.detail[0] != '\0') say(console, {"; did you mean `", f.detail, "`?"});
        return;
    case FindingKind::word_cut:
        say(console, {"bytes of 128 or more count as blanks, so a word is read as "});
        if (f.subject[0] == '\0') {
            say(console, {"nothing"});
        } else {
            say(console, {"`", f.subject, "`"});
        }
        say(console, {"; the line as written: `", f.detail, "`"});
        return;
    case FindingKind::preview_like_comment:
        say(console, {"`", f.subject,
                      "` is read as the name of the preview: only a line that begins with `;`, `//` or `/*` is a "
                      "comment, and the words after the preview are ignored"});
        return;
    case FindingKind::words_after_preview:
        if (f.subject[0] == '\0') {
            say(console, {"the rest of the line is ignored: `", f.detail, "`"});
        } else {
            say(console, {"the words after the preview `", f.subject, "` are ignored: `", f.detail, "`"});
        }
        return;
    case FindingKind::preview_of_repeat:
        say(console, {"the picture repeats an earlier frame, and a repeat writes no preview: `", f.subject,
                      "` is not written"});
        return;
    case FindingKind::preview_is_output_folder:
        say(console, {"the line names no preview, so its preview is the `#dirout` folder `", f.subject,
                      "` itself, which cannot be written"});
        return;
    case FindingKind::preview_refused:
        say_output_refusal(console, "preview", f);
        say(console, {", so it is not written"});
        return;
    case FindingKind::preview_not_placed: say_output_place(console, "preview", f); return;
    case FindingKind::no_save:
        say(console, {"no `#save` line: "});
        if (f.count == 0) {
            say(console, {"the script writes nothing"});
        } else {
            say(console, {"its "});
            say_count(console, f.count, "frame");
            say(console, {" go into no container"});
        }
        return;
    case FindingKind::frames_unsaved:
        say_count(console, f.count, "frame");
        say(console, {f.count == 1 ? " from this line on comes after the last `#save` and goes into no container"
                                   : " from this line on come after the last `#save` and go into no container"});
        return;
    default: break;
    }
}

// What each EXIF orientation does to the stored picture, from 2 on.
constexpr const char* turns[] = {"mirrored left to right",         "turned 180 degrees",
                                 "mirrored top to bottom",         "mirrored along its main diagonal",
                                 "turned 90 degrees clockwise",    "mirrored along its other diagonal",
                                 "turned 90 degrees counter-clockwise"};

// A picture larger than the planes, as it will be read: sizes as stored.
void say_brought_within(platform::Console& console, const Finding& f) {
    const picture::PictureFacts& facts = f.facts;
    std::int64_t width = facts.width;
    std::int64_t height = facts.height < 0 ? -facts.height : facts.height;
    say(console, {f.subject, " is "});
    say_size(console, width, height);
    if (facts.scale_eighths != picture::full_scale) {
        width = picture::ceil_div(width * facts.scale_eighths, picture::full_scale);
        height = picture::ceil_div(height * facts.scale_eighths, picture::full_scale);
        say(console, {": read at ", decimal(facts.scale_eighths).text, "/8 as "});
        say_size(console, width, height);
    }
    if (facts.reduction > 1) {
        say(console, {facts.scale_eighths != picture::full_scale ? " and reduced by " : ": reduced by ",
                      decimal(facts.reduction).text, " to "});
        say_size(console, picture::ceil_div(width, facts.reduction), picture::ceil_div(height, facts.reduction));
    }
}

void say_note(platform::Console& console, const Finding& f) {
    switch (f.kind) {
    case FindingKind::picture_brought_within: say_brought_within(console, f); return;
    case FindingKind::picture_turned:
        say(console, {f.subject, " has EXIF orientation ", decimal(f.count).text, ": shown ", turns[f.count - 2]});
        return;
    default: break;
    }
}

void say_where(CheckReport& report, std::int32_t line) {
    platform::write_text(*report.console, report.script);
    if (line > 0) platform::print_format(*report.console, ":%d", line);
}

void take_finding(void* context, const Finding& finding) {
    CheckReport& report = *static_cast<CheckReport*>(context);
    platform::Console& console = *report.console;
    const bool error = script::is_error(finding.kind);
    say_where(report, finding.line);
    if (error) {
        platform::write_text(console, ": error: ");
        say_error(console, finding);
        ++report.errors;
        if (report.first_error_line < 0) report.first_error_line = finding.line;
    } else if (script::is_note(finding.kind)) {
        platform::write_text(console, ": note: ");
        say_note(console, finding);
    } else {
        platform::write_text(console, ": warning: ");
        say_warning(console, finding);
        ++report.warnings;
    }
    platform::write_text(console, "\r\n");
}

void say_summary(CheckReport& report) {
    platform::Console& console = *report.console;
    if (report.first_error_line > 0) {
        say_where(report, report.first_error_line);
        platform::write_text(console, ": note: a run stops at this line, its first error\r\n");
    }
    say_count(console, report.errors, "error");
    say(console, {", "});
    say_count(console, report.warnings, "warning");
    say(console, {"\r\n"});
}

}  // namespace

bool names_check(int argument_count, char** arguments) {
    return argument_count >= 2 && std::strcmp(arguments[1], check_option) == 0;
}

int run_check(script::Run& run, int argument_count, char** arguments) {
    if (argument_count != script_argument + 1 || arguments[script_argument][0] == '\0') {
        platform::write_text(run.console, check_usage);
        platform::flush_console(run.console);
        return exit_failure;
    }
    const char* path = arguments[script_argument];
    CheckReport report{&run.console, path, 0, 0, -1};
    run.mode = script::RunMode::check;
    run.check.sink = {&report, take_finding};
    script::set_picture_jobs(run.pipeline, run.picture, nullptr, 1);
    script::run_script(run, path);
    say_summary(report);
    platform::flush_console(run.console);
    return report.errors > 0 ? exit_failure : exit_success;
}

}  // namespace cgreel::driver
