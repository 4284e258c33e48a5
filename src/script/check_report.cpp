/*
 * Turns the findings of a script check into console lines, each with the script's name, a line
 * number where there is one and a severity, and ends with a tally. check_script keeps a
 * CheckReport on its stack and gives the check its address as the sink's context. The check hands
 * its findings to take_finding, which sorts them into errors, notes and warnings and lets
 * say_error, say_note or say_warning word them by kind. The text goes out in pieces, so a sentence
 * is often begun by one function and ended by another. The counts gathered on the way feed the
 * summary and the result.
 */
#include "script/check_report.hpp"

#include <charconv>
#include <cstring>
#include <initializer_list>

#include "platform/folders.hpp"
#include "script/check.hpp"
#include "script/script_parser.hpp"
#include "script/run.hpp"

namespace cgreel::script {
namespace {

// Room for the longest folder a system names.
constexpr std::size_t folder_text_capacity = 4096;

// Everything said so far, and where a run of the script stops.
struct CheckReport {
    // The console and the script name are borrowed from check_script's arguments, which outlast
    // the report.
    platform::Console* console;
    const char* script;
    int errors;
    int warnings;
    // An error about the script as a whole puts 0 here, for which say_summary names no stopping
    // line.
    std::int32_t first_error_line;  // -1 before the first error
};

// The pieces may point into temporaries such as decimal(5).text, which live until the whole call
// statement ends. A pointer of that kind must not be kept in a variable for a later call.
void say(platform::Console& console, std::initializer_list<const char*> pieces) {
    for (const char* piece : pieces) platform::write_text(console, piece);
}

// A number as text, its thousands set apart by commas when grouped.
struct Number {
    // The longest 64-bit value has 19 digits and a sign; with 6 commas that makes 26 characters,
    // so the terminating null fits as well.
    char text[32];
};

// Copies the digits from left to right and puts a comma wherever a multiple of three digits is
// left. For 1234567 that is before the 2, with 6 left, and before the 5, with 3 left: 1,234,567.
Number decimal(std::int64_t value, bool grouped = false) {
    char digits[24];
    // to_chars writes no terminating null, so the length comes from the end it returns. 24 bytes
    // hold any 64-bit value with its sign, so the conversion cannot run out of room.
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto length = static_cast<int>(end - digits);
    // The index of the first digit, before which no comma goes: -123456 has 6 digits left after
    // its sign and must give -123,456, not -,123,456.
    const int first = digits[0] == '-' ? 1 : 0;
    // The zeroed array supplies the terminating null, which the loop never writes.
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

// "1 frame", "2 frames"; the thousands set apart when grouped.
void say_count(platform::Console& console, std::int64_t count, const char* noun, bool grouped = false) {
    // The parameter hides the function grouped here. The plural only adds an s, so the noun must
    // form its plural that way; a count of 0 takes it too, as in "0 errors".
    say(console, {decimal(count, grouped).text, " ", noun, count == 1 ? "" : "s"});
}

// The verb that agrees with a count: "1 frame goes", "2 frames go".
const char* agreeing(std::int64_t count, const char* with_one, const char* with_more) {
    // The same test as in say_count, so that noun and verb agree when both are given one count.
    return count == 1 ? with_one : with_more;
}

const char* kind_name(picture::PictureKind kind) {
    // With no default, a compiler that warns of unhandled enumerators points here when a kind is
    // added.
    switch (kind) {
    case picture::PictureKind::png: return "PNG";
    case picture::PictureKind::jpeg: return "JPEG";
    case picture::PictureKind::bmp: break;
    }
    return "BMP";
}

// A BMP compression code with the two texts a refusal needs: the name goes in brackets after the
// number, and where_read follows a semicolon as a clause of its own.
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

// Kept apart from the table because its value is a filler: compression_text returns it when no
// entry matches, and the message prints the number from the picture's header instead.
constexpr CompressionText unknown_compression = {
    0, "unknown",
    "the tool reads compressions 0 (none), 1 (RLE8), 2 (RLE4), 3 (bit fields) and 6 (alpha bit fields)"};

// The search goes by value, so the order of the table does not matter. The reference stays valid
// for the whole program, since both the table and the fallback are constants of this file.
const CompressionText& compression_text(std::uint32_t value) {
    for (const CompressionText& text : compression_texts) {
        if (text.value == value) return text;
    }
    return unknown_compression;
}

// Prints the sign of a negative height as well, so the callers that tell a plain size take the
// sign of a top-down BMP away first.
void say_size(platform::Console& console, std::int64_t width, std::int64_t height) {
    say(console, {decimal(width).text, " x ", decimal(height).text});
}

// A picture that is kept whole to be reduced.
void say_kept_whole(platform::Console& console, const char* kind, std::int64_t width, std::int64_t height) {
    // The kind comes with its article, as in "an RLE BMP". The product is taken in 64 bits: 70000
    // x 70000 is told as 4,900,000,000 and does not wrap.
    say(console, {kind, " of "});
    say_size(console, width, height);
    say(console, {" is ", grouped(width * height).text, " pixels; such pictures are kept whole to be reduced, up to ",
                  grouped(picture::max_whole_reduced_pixels).text, " pixels"});
}

void say_too_large(platform::Console& console, const Finding& f) {
    using picture::LargeReason;
    const std::int64_t width = f.facts.width;
    // A top-down BMP has a negative height. Its size is told without the sign, so 640 and -480
    // give 640 x 480 and 307,200 pixels.
    const std::int64_t height = f.facts.height < 0 ? -f.facts.height : f.facts.height;
    say(console, {"`", f.subject, "`: "});
    // A refusal that carries no particular reason is worded like one for too many pixels, so the
    // line still ends as a whole sentence.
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

// Leaves the sentence open for the caller to go on, as in "a top-down 8-bit BMP" followed by its
// compression or its masks. The word top-down matters because some compressions are read only in
// bottom-up pictures.
void say_bmp_of(platform::Console& console, const Finding& f) {
    say(console, {"`", f.subject, "`: a ", f.facts.height < 0 ? "top-down " : "", decimal(f.facts.bits).text,
                  "-bit BMP"});
}

void say_picture_refusal(platform::Console& console, const Finding& f) {
    using picture::PictureRefusal;
    const picture::PictureFacts& facts = f.facts;
    // The cases that have a text of their own return; those that break share the general sentence
    // after the switch.
    switch (f.refusal) {
    case PictureRefusal::short_header:
        say(console, {"`", f.subject, "` is too short for a BMP header: it has "});
        say_count(console, static_cast<std::int64_t>(facts.file_bytes), "byte", true);
        return;
    case PictureRefusal::not_bmp:
        say(console, {"`", f.subject,
                      "` is no picture the tool reads: it begins neither with `BM`, as a BMP does, nor as a PNG "
                      "or a JPEG does"});
        return;
    case PictureRefusal::short_info_header:
        say(console, {"`", f.subject, "`: a BMP whose information header has "});
        say_count(console, facts.header_bytes, "byte", true);
        say(console, {"; the tool reads headers of 12 bytes (OS/2) and of 40 or more"});
        return;
    case PictureRefusal::bad_dimensions:
        say(console, {"`", f.subject, "`: a BMP of ", decimal(facts.width).text, " x ", decimal(facts.height).text,
                      " pixels; its width must be 1 or more and its height other than 0"});
        return;
    case PictureRefusal::too_large: say_too_large(console, f); return;
    case PictureRefusal::unsupported_depth:
        // The 12-byte header allows fewer depths, so the list of those the tool reads depends on
        // the header and not on the depth alone.
        if (facts.header_bytes == picture::os2_core_header_bytes) {
            say(console, {"`", f.subject, "`: an OS/2 BMP (12-byte header) of "});
            say_count(console, facts.bits, "bit");
            say(console, {" per pixel; with that header the tool reads 1, 4, 8 and 24"});
        } else {
            say(console, {"`", f.subject, "`: a BMP of "});
            say_count(console, facts.bits, "bit");
            say(console, {" per pixel; the tool reads 1, 2, 4, 8, 16, 24 and 32"});
        }
        return;
    // The braces give text a scope of its own; without them the case labels below would jump past
    // its initialisation, which does not compile. A top-down 8-bit BMP with compression 1 reads:
    // "a top-down 8-bit BMP with compression 1 (RLE8); RLE8 is read in 8-bit BMPs stored
    // bottom-up".
    case PictureRefusal::unsupported_compression: {
        const CompressionText& text = compression_text(facts.compression);
        say_bmp_of(console, f);
        say(console, {" with compression ", decimal(facts.compression).text, " (", text.name, ")"});
        // Named because the same number means something else under this header, as the text for
        // compression 3 explains.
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

// The word in output names both the file to be written and the kind of file it may replace. The
// sentence stays open at its end, since a refused preview gets a further clause from say_warning.
void say_output_refusal(platform::Console& console, const char* output, const Finding& f) {
    if (f.output_refusal == script::OutputRefusal::replaces_other_kind) {
        say(console, {"the ", output, " `", f.subject, "` would replace a file that is not a ", output,
                      " (only an empty file or an earlier ", output, " is replaced)"});
        return;
    }
    // Reached by every value other than replaces_other_kind, so a new OutputRefusal needs a branch
    // above or it will be told as a replaced input.
    say(console, {"the ", output, " `", f.subject, "` would replace a file this run reads (the script or a picture)"});
}

void say_output_place(platform::Console& console, const char* output, const Finding& f) {
    // Handled first because here the path itself is at fault and not the folder it lies in, so the
    // sentence has no "cannot be written" part.
    if (f.place == script::OutputPlace::path_is_a_folder) {
        say(console, {"the ", output, " `", f.subject, "` is a folder"});
        return;
    }
    say(console, {"the ", output, " `", f.subject, "` cannot be written: "});
    // Only a missing folder and a file in a folder's place return from here; the other places go
    // on to the text about a folder that is not writable.
    switch (f.place) {
    case script::OutputPlace::folder_missing: say(console, {"the folder `", f.detail, "` does not exist"}); return;
    case script::OutputPlace::folder_is_a_file: say(console, {"`", f.detail, "` is a file, not a folder"}); return;
    case script::OutputPlace::folder_unwritable:
    case script::OutputPlace::fits:
    case script::OutputPlace::path_is_a_folder: break;
    }
    // An empty detail names no folder, so the current one is spoken of and no empty quotes are
    // shown.
    if (f.detail[0] == '\0') {
        say(console, {"the current folder is not writable"});
    } else {
        say(console, {"the folder `", f.detail, "` is not writable"});
    }
}

// A setting's number as the line gives it, and the values it takes.
void say_setting_number(platform::Console& console, const char* keyword, const Finding& f, const char* allowed) {
    // An empty subject means that the line gave no number. Otherwise the number is shown as
    // written: `#area 150` is followed by the allowed range.
    if (f.subject[0] == '\0') {
        say(console, {"`", keyword, "` has no number: ", allowed});
    } else {
        say(console, {"`", keyword, " ", f.subject, "`: ", allowed});
    }
}

// Only a missing file and a folder explain themselves. A regular file exists and still did not
// open, so its kind gives no reason and it shares the general text.
const char* script_fault(platform::FileKind kind) {
    switch (kind) {
    case platform::FileKind::missing: return "no such file";
    case platform::FileKind::directory: return "it is a folder";
    case platform::FileKind::regular:
    case platform::FileKind::link:
    case platform::FileKind::fifo:
    case platform::FileKind::device:
    case platform::FileKind::other: break;
    }
    return "it cannot be read";
}

// What a picture of a kind the tool does not read is, and how to make one
// it reads: a GIF holds frames, the others one picture.
enum class Conversion { frames, picture, by_hand };

// The name carries its article because it follows "is" directly. The conversion chooses which
// advice say_foreign_picture gives.
struct ForeignText {
    picture::ForeignKind kind;
    const char* name;
    Conversion conversion;
};

constexpr ForeignText foreign_texts[] = {
    {picture::ForeignKind::gif, "a GIF", Conversion::frames},
    {picture::ForeignKind::tiff, "a TIFF picture", Conversion::picture},
    {picture::ForeignKind::webp, "a WebP picture", Conversion::picture},
    {picture::ForeignKind::heic, "a HEIC picture", Conversion::by_hand},
    {picture::ForeignKind::avif, "an AVIF picture", Conversion::by_hand},
    {picture::ForeignKind::psd, "a Photoshop document (PSD)", Conversion::by_hand},
    {picture::ForeignKind::ico, "an icon (ICO)", Conversion::by_hand},
    {picture::ForeignKind::pdf, "a PDF document", Conversion::by_hand},
};

// Both commands in the advice for a GIF use this name, so the second finds the pictures the first
// has made.
constexpr const char* frames_folder = "frames";

// Each ForeignKind that can reach this function needs an entry of its own, since a kind that is
// not found gets the first entry, the GIF. check_picture sends no finding of this sort with
// ForeignKind::none.
const ForeignText& foreign_text(picture::ForeignKind kind) {
    for (const ForeignText& text : foreign_texts) {
        if (text.kind == kind) return text;
    }
    return foreign_texts[0];
}

// The command is typed into a shell: the path as the system spells it.
void say_foreign_picture(platform::Console& console, const Finding& f) {
    const ForeignText& text = foreign_text(f.facts.foreign);
    char native[platform::native_path_capacity];
    // When the path has no native form the buffer is made an empty string, so the pieces below
    // print terminated text whatever the call left in it.
    if (!platform::to_native_path(f.subject, native)) native[0] = '\0';
    say(console, {"`", f.subject, "` is ", text.name, ", which the tool does not read: "});
    switch (text.conversion) {
    // ffmpeg replaces %03d by the frame's number with leading zeros, 001, 002 and so on, so the
    // names sort in the order of the frames.
    case Conversion::frames:
        say(console, {"`ffmpeg -i ", native, " ", frames_folder, "/%03d.png` makes its frames PNG pictures in the "
                      "folder `", frames_folder, "`, and `cgreel --make-script ", frames_folder, "` a script of them"});
        return;
    // The ending is added to the whole name: photo.webp becomes photo.webp.png, which keeps it
    // apart from a photo.png that may lie beside it.
    case Conversion::picture: say(console, {"`ffmpeg -i ", native, " ", native, ".png` makes a PNG of it"}); return;
    case Conversion::by_hand: break;
    }
    say(console, {"save it as PNG or JPEG"});
}

// Of a FIFO or a device, which a check never opens: opening one waits for
// the program at its other end, and reading one takes what the run needs.
void say_fifo_or_device(platform::Console& console, const char* what, const Finding& f, bool read) {
    // The flag read is the run's side of the transfer, and a FIFO needs the opposite one at its
    // other end: a picture waits for a program that writes it, a preview or container for one that
    // reads it. A device has no such partner, so there the run's own action is told.
    const bool fifo = f.file_kind == platform::FileKind::fifo;
    say(console, {"the ", what, " `", f.subject, "` is ", fifo ? "a FIFO" : "a device",
                  ", which the check does not open: the run "});
    if (fifo) {
        say(console, {"waits there until a program ", read ? "writes the " : "reads the ", what,
                      read ? " into it" : " from it"});
    } else {
        say(console, {read ? "reads the " : "writes the ", what, read ? " from the device" : " into the device"});
    }
}

// Every kind that is_error accepts needs a case here. take_finding has already written the
// severity, and the default adds nothing, so a kind without a case would leave a line with no
// message.
void say_error(platform::Console& console, const Finding& f) {
    switch (f.kind) {
    case FindingKind::script_unopenable: say(console, {"cannot open the script: ", script_fault(f.file_kind)}); return;
    case FindingKind::script_too_large:
        say(console, {"the script has ", grouped(f.count).text, " bytes, more than the ",
                      grouped(max_script_bytes).text, " a script holds (a UTF-8 byte order mark aside)"});
        return;
    case FindingKind::script_utf16: say(console, {"the script is UTF-16: save it as UTF-8 or Shift_JIS"}); return;
    case FindingKind::script_utf16_unmarked:
        say(console, {"the script looks like UTF-16 without a byte order mark, a zero byte beside each letter: save it "
                      "as UTF-8 or Shift_JIS (ANSI)"});
        return;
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
        // The subject is the speed as the line writes it; when it is empty the value cannot be
        // quoted, and the message says that it is absent.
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
    case FindingKind::save_words_out_of_order:
        say(console, {"the words of `", f.subject, "` are out of order: a `#save` line is `#save FILE SPEED FORMAT`, "
                      "here `", f.detail, "`"});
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
    // The check sends this finding once, with a count of max_frames + 1, which is why the text
    // speaks for the later picture lines as well.
    case FindingKind::too_many_frames:
        say(console, {"frame ", decimal(f.count).text, ": a script holds at most ", decimal(max_frames).text,
                      " frames (this and every later picture line)"});
        return;
    case FindingKind::picture_missing: say(console, {"the picture `", f.subject, "` does not exist"}); return;
    // Missing files have a finding of their own, and check_picture turns FIFOs and devices into
    // notes before it opens anything, so neither is told here.
    case FindingKind::picture_not_a_file:
        say(console, {"the picture `", f.subject,
                      f.file_kind == platform::FileKind::directory ? "` is a folder" : "` is not a file"});
        return;
    case FindingKind::picture_refused: say_picture_refusal(console, f); return;
    case FindingKind::picture_of_other_kind: say_foreign_picture(console, f); return;
    case FindingKind::container_refused: say_output_refusal(console, "container", f); return;
    case FindingKind::container_not_placed: say_output_place(console, "container", f); return;
    default: break;
    }
}

// Without #area_loop a window taller than the picture lies on its top row.
void say_window_past_picture(platform::Console& console, const Finding& f) {
    say(console, {"the window is taller than `", f.subject, "` ("});
    say_size(console, f.facts.loaded_width, f.facts.loaded_height);
    // The count is the share below the picture in rounded percent: 0.25 gives 25, while 0.004
    // gives 0. Such a sliver still darkens part of the last row, so it gets words in place of "0
    // %".
    if (f.count > 0) {
        say(console, {"): the bottom ", decimal(f.count).text, " % of the frame lies below the picture"});
    } else {
        say(console, {"): the frame's bottom row lies partly below the picture"});
    }
    // An area of 0 is what largest_area_inside returns when no whole percentage fits under the
    // other settings.
    if (f.area > 0) {
        say(console, {"; #area ", decimal(f.area).text, " keeps the window inside"});
    } else {
        say(console, {"; no #area keeps the window inside"});
    }
}

void say_warning(platform::Console& console, const Finding& f) {
    // As in say_error, a kind without a case prints only its severity, so a new warning needs its
    // text here.
    switch (f.kind) {
    case FindingKind::unknown_keyword:
        say(console, {"`", f.subject, "` is no keyword, so the line is read as a picture line"});
        // The detail is empty when there is no keyword to suggest; the sentence before it stands
        // alone.
        if (f.detail[0] != '\0') say(console, {"; did you mean `", f.detail, "`?"});
        return;
    case FindingKind::word_cut:
        say(console, {"bytes of 128 or more count as blanks, so a word is read as "});
        // When the cut leaves no character of the word the subject is empty, and "nothing" says so
        // more clearly than a pair of empty quotes.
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
    // The clause added here is true only of a preview, which the run can leave out and go on. A
    // refused container is an error and ends with the shared sentence.
    case FindingKind::preview_refused:
        say_output_refusal(console, "preview", f);
        say(console, {", so it is not written"});
        return;
    case FindingKind::preview_not_placed: say_output_place(console, "preview", f); return;
    case FindingKind::no_save:
        say(console, {"no `#save` line: "});
        // The count is that of all frames in the script. With none there is nothing to lose, so
        // the text speaks of the script and not of "0 frames".
        if (f.count == 0) {
            say(console, {"the script writes nothing"});
        } else {
            say(console, {"its "});
            say_count(console, f.count, "frame");
            say(console, {agreeing(f.count, " goes", " go"), " into no container"});
        }
        return;
    // finish_check sends this with the first picture line after the last `#save`, so "from this
    // line on" fits the line number printed in front.
    case FindingKind::frames_unsaved:
        say_count(console, f.count, "frame");
        say(console, {" from this line on ", agreeing(f.count, "comes", "come"), " after the last `#save` and ",
                      agreeing(f.count, "goes", "go"), " into no container"});
        return;
    case FindingKind::lone_cr_line_ends:
        say_count(console, f.count, "line");
        say(console, {agreeing(f.count, " ends", " end"),
                      " in CR alone, as in old Mac files: only LF ends a line, and what follows a CR up to the next LF "
                      "is ignored; save the script with LF or CR LF line ends"});
        return;
    case FindingKind::window_past_picture: say_window_past_picture(console, f); return;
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
    // The size is carried through both steps, because the reduction applies to the picture as
    // already scaled: a width of 8000 read at 4/8 becomes 4000, and a reduction by 2 then gives
    // 2000.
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
    // A reduction of 1 changes nothing and is not told. check_picture sends this finding only when
    // at least one of the two steps applies, so the line never ends after the stored size.
    if (facts.reduction > 1) {
        // Joins on to the scaled size if one was told, and otherwise opens the explanation with a
        // colon.
        say(console, {facts.scale_eighths != picture::full_scale ? " and reduced by " : ": reduced by ",
                      decimal(facts.reduction).text, " to "});
        say_size(console, picture::ceil_div(width, facts.reduction), picture::ceil_div(height, facts.reduction));
    }
}

// Paths are taken from the folder the tool runs in, which the user may not
// have thought of: a script run from elsewhere finds none of its pictures.
void say_picture_beside_script(platform::Console& console, const Finding& f) {
    char folder[folder_text_capacity];
    say(console, {"`", f.subject, "` is in the script's folder `", f.detail,
                  "`, but paths are taken from the folder the tool runs in"});
    // If the system cannot name the current folder only this clause is left out, and the sentence
    // still reads whole.
    if (platform::current_folder(folder, sizeof folder)) say(console, {", `", folder, "`"});
    say(console, {": run the tool in the script's folder, or name it in a `#dir` line"});
}

// Kinds without a case print no text after the severity, so a kind added to is_note needs one
// here.
void say_note(platform::Console& console, const Finding& f) {
    switch (f.kind) {
    case FindingKind::picture_brought_within: say_brought_within(console, f); return;
    case FindingKind::picture_turned:
        // The count must be from 2 to 8, since it indexes turns without a test: orientation 6
        // takes turns[4], "turned 90 degrees clockwise". check_picture sends no finding for an
        // upright picture, whose number 1 would lie before the table.
        say(console, {f.subject, " has EXIF orientation ", decimal(f.count).text, ": shown ", turns[f.count - 2]});
        return;
    case FindingKind::picture_beside_script: say_picture_beside_script(console, f); return;
    // The last argument tells whether the run reads the file, as it does a picture, or writes it,
    // as it does a preview or container.
    case FindingKind::picture_fifo_or_device: say_fifo_or_device(console, "picture", f, true); return;
    case FindingKind::preview_fifo_or_device: say_fifo_or_device(console, "preview", f, false); return;
    case FindingKind::container_fifo_or_device: say_fifo_or_device(console, "container", f, false); return;
    default: break;
    }
}

void say_where(CheckReport& report, std::int32_t line) {
    platform::write_text(*report.console, report.script);
    if (line > 0) platform::print_format(*report.console, ":%d", line);
}

// The function the check calls through its sink. The context must be the CheckReport that
// check_script stored with it, since the cast is not tested.
void take_finding(void* context, const Finding& finding) {
    CheckReport& report = *static_cast<CheckReport*>(context);
    platform::Console& console = *report.console;
    const bool error = is_error(finding.kind);
    say_where(report, finding.line);
    if (error) {
        platform::write_text(console, ": error: ");
        say_error(console, finding);
        ++report.errors;
        // Only a negative value is replaced, so later errors leave the first one's line in place.
        // Commands are judged in the order of the script, so the first error told is also the
        // first a run would meet.
        if (report.first_error_line < 0) report.first_error_line = finding.line;
    } else if (is_note(finding.kind)) {
        platform::write_text(console, ": note: ");
        say_note(console, finding);
    } else {
        // Whatever is neither an error nor a note counts as a warning. Notes change neither count.
        platform::write_text(console, ": warning: ");
        say_warning(console, finding);
        ++report.warnings;
    }
    // The line is ended here for all three severities, so the functions that word a finding must
    // not end it themselves.
    platform::write_text(console, "\r\n");
}

void say_summary(CheckReport& report) {
    platform::Console& console = *report.console;
    // Both -1, for no error, and 0, for an error about the whole script, are left out, as neither
    // has a line to point to.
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

// The result is true when errors were found, not when the script is good; warnings and notes leave
// it false.
bool check_script(Run& run, const char* path) {
    CheckReport report{&run.console, path, 0, 0, -1};
    // The sink points at a local object, so it is valid only until this function returns, and it
    // must be in place before the check sends its first finding.
    run.check.sink = {&report, take_finding};
    // The check takes the script's folder from this path when it looks there for a missing
    // picture.
    run.check.script_path = path;
    set_picture_jobs(run.pipeline, run.picture, nullptr, 1);
    check_script_file(run, path);
    // Comes after the check because the counts and the first error's line are final only then; the
    // flush after it sends the summary out with the rest.
    say_summary(report);
    platform::flush_console(run.console);
    return report.errors > 0;
}

}  // namespace cgreel::script
