/*
 * Turns a folder's picture files into the text of a script. make_script first checks the folder
 * and the container's name, then lists the folder; each entry with a picture's extension is
 * inserted in natural order into a PictureListing of at most max_frames names. Only after the
 * listing succeeds is text written, so a refusal leaves both streams untouched. Each kept name
 * then becomes either a picture line or, when the script's reader could not take it back as one
 * word, a comment in the script and a notice. The checks and the size sums mirror the reader's
 * limits and must change with them.
 */
#include "script/script_maker.hpp"

#include <algorithm>
#include <cstring>

#include "common/working_sets.hpp"
#include "container/container_layout.hpp"
#include "platform/folders.hpp"
#include "script/save_words.hpp"
#include "script/script_text.hpp"

namespace cgreel::script {
namespace {

// Every keyword begins with it.
constexpr char keyword_mark = '#';

constexpr std::uint8_t byte_delete = 0x7F;

// Lower case is required here: ends_with_ignoring_case folds only the name it tests, not the
// ending.
constexpr std::string_view picture_extensions[] = {".bmp", ".dib", ".png", ".jpg", ".jpeg"};

constexpr std::string_view made_by = "; made by cgreel --make-script ";
constexpr std::string_view folder_keyword = "#dir ";
constexpr std::string_view save_keyword = "#save ";
constexpr std::string_view save_extension = ".pics";
constexpr std::string_view speed_option = " --fps ";
constexpr std::string_view refused_start = "; not listed: ";
constexpr std::string_view refused_notice_start = "cgreel: not listed: ";
constexpr std::string_view reason_start = " (";
constexpr std::string_view reason_end = ")";
constexpr std::string_view cut_mark = "...";
constexpr std::string_view line_end = "\r\n";

// In the order of NameFault.
constexpr std::string_view fault_texts[] = {
    "",
    "an empty name",
    "a blank or control byte in the name",
    "a byte of 128 or more in the name",
    "an = inside the name ends the word",
    "a \\ in the name is a folder separator",
    "the name begins with #, ;, // or /*",
    "too long: a script's paths hold 99 characters",
};
// The texts are indexed by the fault's value, so a fault added before too_long without its text
// stops the build. A swapped order would not be noticed.
static_assert(sizeof fault_texts / sizeof fault_texts[0] == static_cast<std::size_t>(NameFault::too_long) + 1,
              "one text per fault");

constexpr std::size_t longest_fault_text() {
    std::size_t longest = 0;
    for (std::string_view text : fault_texts) longest = std::max(longest, text.size());
    return longest;
}

// Names are shown cut in comment lines: a made script must load, so 500 of
// its longest line and the lines around them stay within a script, and no
// line is long enough to be cut in two.
constexpr std::size_t shown_name_bytes = 60;
// 14 + 60 + 3 + 2 + 45 + 1 + 2 = 127 bytes with the present texts. An accepted name is shorter, at
// most 99 characters and a line end, so this bounds every picture's line.
constexpr std::size_t longest_listed_line =
    refused_start.size() + shown_name_bytes + cut_mark.size() + reason_start.size() + longest_fault_text() +
    reason_end.size() + line_end.size();
// The speed is printed as it comes in the request, so the caller has to keep it in range, for
// which script_speed_allowed is the test.
constexpr std::size_t speed_digits = 3;
constexpr std::size_t made_by_line_bytes =
    made_by.size() + 2 * max_word_length + 1 + speed_option.size() + speed_digits + line_end.size();
// The line write_left_out prints takes 78 bytes with 20 digits, the plural and a three-digit
// max_frames. Rewording it there means counting again here.
constexpr std::size_t left_out_line_bytes = 80;  // with a count of 20 digits
constexpr std::size_t longest_other_lines = made_by_line_bytes + folder_keyword.size() + max_word_length +
                                            line_end.size() + left_out_line_bytes + save_keyword.size() +
                                            max_word_length + 1 + speed_digits + 1 +
                                            std::string_view(pics_format_word).size() + line_end.size();
// The worst case is a folder where every kept name is refused, since a refusal's line is longer
// than a picture's.
static_assert(max_frames * longest_listed_line + longest_other_lines <= max_script_bytes,
              "a made script always loads");
static_assert(longest_listed_line < max_line_bytes && made_by_line_bytes < max_line_bytes,
              "a made script's lines are read whole");

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

// A plain char may be signed; without the cast a byte of 128 or more would compare as negative,
// below every letter and blank.
std::uint8_t byte_of(char c) { return static_cast<std::uint8_t>(c); }

// Only A to Z change, whatever the locale; bytes of 128 or more stay as they are.
char lower_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::uint8_t folded_byte(char c) { return byte_of(lower_case(c)); }

bool ends_with_ignoring_case(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    const std::string_view tail = text.substr(text.size() - end.size());
    return std::equal(tail.begin(), tail.end(), end.begin(), [](char a, char b) { return lower_case(a) == b; });
}

// What #dir puts in front of every picture: the folder and a separator.
std::size_t prefix_length(std::string_view folder) {
    // "pics" and "pics\" both give 5. The count has to agree with what the reader puts before each
    // name.
    return folder.size() + (folder.empty() || folder.back() == path_separator ? 0 : 1);
}

bool begins_a_comment(std::string_view name) {
    return std::any_of(std::begin(comment_marks), std::end(comment_marks),
                       [name](const char* mark) { return name.starts_with(mark); });
}

std::size_t digits_end(std::string_view text, std::size_t from) {
    while (from < text.size() && is_digit(text[from])) ++from;
    return from;
}

// The run of digits from position, without its leading zeros.
std::string_view significant_digits(std::string_view text, std::size_t from, std::size_t end) {
    while (from < end && text[from] == '0') ++from;
    return text.substr(from, end - from);
}

// string_view's compare promises only the sign of its result, not its size.
int sign_of(int value) { return (value > 0) - (value < 0); }

// Compares the runs of digits at i and j as numbers of any length, and moves
// both past them.
int compare_numbers(std::string_view a, std::size_t& i, std::string_view b, std::size_t& j) {
    const std::size_t a_end = digits_end(a, i);
    const std::size_t b_end = digits_end(b, j);
    const std::string_view a_digits = significant_digits(a, i, a_end);
    const std::string_view b_digits = significant_digits(b, j, b_end);
    i = a_end;
    j = b_end;
    // Without leading zeros the longer run is the larger number, so nothing is converted and
    // nothing can overflow: 10 follows 9 by its length alone. Runs of equal length compare digit
    // by digit, and "000" becomes empty, equal to "0".
    if (a_digits.size() != b_digits.size()) return a_digits.size() < b_digits.size() ? -1 : 1;
    return sign_of(a_digits.compare(b_digits));
}

// -1, 0 or 1 as a comes before, with or after b in natural order alone,
// letters of either case alike, as file managers show names.
int compare_naturally(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            const int numbers = compare_numbers(a, i, b, j);
            if (numbers != 0) return numbers;
            // Both cursors already stand past their digits, so f007a and f7b go on to compare a
            // with b.
            continue;
        }
        if (folded_byte(a[i]) != folded_byte(b[j])) return folded_byte(a[i]) < folded_byte(b[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // One name is used up here, and the one with bytes left comes later: "shot" before "shot2".
    if (i < a.size()) return 1;
    return j < b.size() ? -1 : 0;
}

// The length stored is that of the whole name and may exceed the buffer, so it must not be used
// alone to read the bytes.
std::string_view kept_name(const ListedName& name) {
    return {name.bytes, std::min(name.length, listed_name_capacity - 1)};
}

void store_name(ListedName& slot, std::string_view name) {
    const std::size_t kept = std::min(name.size(), listed_name_capacity - 1);
    std::memcpy(slot.bytes, name.data(), kept);
    slot.bytes[kept] = '\0';
    // Keeping the uncut length is how write_picture_line later tells that bytes were lost.
    slot.length = name.size();
}

// Called by list_folder for the entries it finds; context is the listing make_script handed over.
void take_folder_entry(void* context, const char* name, std::size_t length) {
    const std::string_view entry(name, length);
    if (is_picture_name(entry)) add_picture(*static_cast<PictureListing*>(context), entry);
}

// The constants above are whole literals, so each ends in a terminator.
void write_constant(platform::Console& console, std::string_view text) {
    platform::write_text(console, text.data());
}

// The bytes of the blank range below the blank itself, and 127.
bool is_control_byte(std::uint8_t byte) { return byte < byte_last_blank || byte == byte_delete; }

// The name as a comment or a notice may hold it: no control byte, which
// could end the line or the text, and cut after limit bytes.
void write_shown_name(platform::Console& console, std::string_view name, std::size_t limit) {
    char shown[listed_name_capacity];
    // The last bound keeps a place in the buffer for the terminator, as the notices pass a limit
    // equal to its capacity.
    const std::size_t count = std::min({name.size(), limit, listed_name_capacity - 1});
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t byte = byte_of(name[i]);
        shown[i] = is_control_byte(byte) ? '?' : name[i];
    }
    shown[count] = '\0';
    platform::write_text(console, shown);
    if (name.size() > count) write_constant(console, cut_mark);
}

void write_refusal(platform::Console& console, std::string_view start, std::string_view name, std::size_t limit,
                   NameFault fault) {
    write_constant(console, start);
    write_shown_name(console, name, limit);
    write_constant(console, reason_start);
    write_constant(console, fault_texts[static_cast<int>(fault)]);
    write_constant(console, reason_end);
    write_constant(console, line_end);
}

void write_picture_line(MakeStreams& streams, const ListedName& picture, std::string_view folder) {
    const std::string_view name = kept_name(picture);
    // A name of 300 bytes is kept as 255, so the lengths differ and it is refused before its cut
    // form could pass for another file's name.
    const NameFault fault = picture.length == name.size() ? check_picture_name(name, folder) : NameFault::too_long;
    if (fault == NameFault::none) {
        // Printing the buffer as a C string is right only here: the name is whole and the check
        // found no zero byte in it.
        platform::print_line(streams.script, picture.bytes);
        return;
    }
    write_refusal(streams.script, refused_start, name, shown_name_bytes, fault);
    write_refusal(streams.notices, refused_notice_start, name, listed_name_capacity, fault);
}

void write_left_out(MakeStreams& streams, unsigned long left_out) {
    if (left_out == 0) return;
    const char* plural = left_out == 1 ? "" : "s";
    platform::print_format(streams.script, "; %lu more picture%s left out: a script converts at most %d\r\n", left_out,
                           plural, max_frames);
    platform::print_format(streams.notices, "cgreel: %lu picture%s past the %dth left out\r\n", left_out, plural,
                           max_frames);
}

// save_name is the name already checked, given or derived, while request.save_name may be null.
// The first line repeats only what was asked for; the #save line needs the settled name.
void write_script(MakeStreams& streams, const PictureListing& listing, const MakeRequest& request,
                  const char* save_name) {
    platform::Console& script = streams.script;
    write_constant(script, made_by);
    platform::write_text(script, request.folder);
    if (request.save_name != nullptr) {
        write_constant(script, " ");
        platform::write_text(script, request.save_name);
    }
    if (request.speed_given) platform::print_format(script, "%s%d", speed_option.data(), request.speed);
    write_constant(script, line_end);
    write_constant(script, folder_keyword);
    platform::print_line(script, request.folder);
    // order holds slots, not names, so the pictures come out sorted although names itself is in
    // order of arrival.
    for (std::int32_t k = 0; k < listing.count; ++k) {
        write_picture_line(streams, listing.names[listing.order[k]], request.folder);
    }
    write_left_out(streams, listing.left_out);
    write_constant(script, save_keyword);
    platform::write_text(script, save_name);
    write_constant(script, save_extension);
    // Written even when no speed was given, since a #save line takes a speed between the file and
    // the format.
    platform::print_format(script, " %d %s", request.speed, pics_format_word);
    write_constant(script, line_end);
}

}  // namespace

bool script_speed_allowed(int speed) { return speed >= container::min_speed && speed <= container::max_speed; }

const char* fault_text(NameFault fault) { return fault_texts[static_cast<int>(fault)].data(); }

// The first faulty byte decides, and length is judged last, so a long name with a blank in it is
// reported for the blank.
NameFault check_word(std::string_view word, std::size_t limit) {
    if (word.empty()) return NameFault::empty;
    for (std::size_t i = 0; i < word.size(); ++i) {
        const std::uint8_t byte = byte_of(word[i]);
        if (byte >= byte_first_lead) return NameFault::high_byte;
        if (byte < byte_first_word || byte > byte_last_word) return NameFault::blank;
        // The reader ends a word after '=', so "a=" comes back whole but "a=b" would come back as
        // "a=".
        if (byte == byte_word_end && i + 1 < word.size()) return NameFault::equals_sign;
    }
    return word.size() > limit ? NameFault::too_long : NameFault::none;
}

NameFault check_folder(std::string_view folder) {
    const NameFault fault = check_word(folder, max_word_length);
    if (fault != NameFault::none) return fault;
    // A folder of 99 characters passes as a word, yet without a separator at its end it needs 100
    // and is refused.
    return prefix_length(folder) > max_word_length ? NameFault::too_long : NameFault::none;
}

NameFault check_picture_name(std::string_view name, std::string_view folder) {
    // The reader joins folder and name into one path: "pics" takes 5 of the 99 characters and
    // leaves 94. The inner minimum stops the unsigned subtraction from wrapping when the folder
    // alone is too long.
    const std::size_t room = max_word_length - std::min(prefix_length(folder), std::size_t{max_word_length});
    const NameFault fault = check_word(name, room);
    // A name that is merely too long goes on to the next tests, so a more telling fault is
    // reported first. An empty one returns here, which front() below relies on.
    if (fault != NameFault::none && fault != NameFault::too_long) return fault;
    if (name.find(path_separator) != std::string_view::npos) return NameFault::backslash;
    if (name.front() == keyword_mark || begins_a_comment(name)) return NameFault::line_mark;
    return fault;
}

NameFault check_save_name(std::string_view name) {
    // With ".pics" to follow, 94 of the 99 characters are left for the name.
    const NameFault fault = check_word(name, max_word_length - save_extension.size());
    // The extension follows, so a last '=' would end the word too.
    if (fault == NameFault::none && name.back() == byte_word_end) return NameFault::equals_sign;
    return fault;
}

bool is_picture_name(std::string_view name) {
    return std::any_of(std::begin(picture_extensions), std::end(picture_extensions), [name](std::string_view end) {
        // The strict comparison leaves out a file called just ".png", which has no name before its
        // extension.
        return name.size() > end.size() && ends_with_ignoring_case(name, end);
    });
}

bool natural_less(std::string_view a, std::string_view b) {
    const int order = compare_naturally(a, b);
    // Falling back to the bytes makes only identical names equal, so the order does not depend on
    // how the folder lists f01 and f1.
    return order != 0 ? order < 0 : a < b;
}

std::string_view default_save_name(std::string_view folder) {
    while (!folder.empty() && is_path_separator(folder.back())) folder.remove_suffix(1);
    const auto last = std::find_if(folder.rbegin(), folder.rend(), is_path_separator);
    // The distance from the reverse end is the index just after the separator: in "shots\reel" it
    // is 6, which leaves "reel". With no separator it is 0, and the whole folder is the name.
    const std::string_view name = folder.substr(static_cast<std::size_t>(folder.rend() - last));
    // The empty result fails check_save_name, which make_script reports as no_save_name.
    if (name == "." || name == ".." || name.find(':') != std::string_view::npos) return {};
    return name;
}

std::unique_ptr<PictureListing> make_picture_listing() { return make_working_set<PictureListing>(); }

// Old names and slots may stay, since only the first count entries of order are read.
void clear_listing(PictureListing& listing) {
    listing.count = 0;
    listing.left_out = 0;
}

void add_picture(PictureListing& listing, std::string_view name) {
    const std::string_view kept = name.substr(0, listed_name_capacity - 1);
    const auto before = [&listing](std::string_view a, std::int32_t slot) {
        return natural_less(a, kept_name(listing.names[slot]));
    };
    // Until the listing is full, the next unused slot is the one at count.
    std::int32_t slot = listing.count;
    if (listing.count == max_frames) {
        // Exactly one picture drops out for each that arrives at a full listing, either the new
        // one or the last one kept.
        ++listing.left_out;
        const std::int32_t last = listing.order[max_frames - 1];
        if (!before(kept, last)) return;
        slot = last;
        // The last entry gives up its slot and its place in the order, which also leaves room for
        // the shift below.
        --listing.count;
    }
    store_name(listing.names[slot], name);
    std::int32_t* const end = listing.order + listing.count;
    std::int32_t* const place = std::upper_bound(listing.order, end, kept, before);
    // Only slot numbers move, never the names: with f2 and f10 in slots 0 and 1, f3 goes into slot
    // 2 and the order 0, 1 becomes 0, 2, 1.
    std::copy_backward(place, end, end + 1);
    *place = slot;
    ++listing.count;
}

MakeResult make_script(MakeStreams& streams, PictureListing& listing, const MakeRequest& request) {
    const char* folder = request.folder;
    const char* save_name = request.save_name;
    const NameFault folder_fault = check_folder(folder);
    if (folder_fault != NameFault::none) return {MakeStatus::folder_not_a_word, folder_fault};
    const std::string_view name = save_name != nullptr ? std::string_view(save_name) : default_save_name(folder);
    const NameFault name_fault = check_save_name(name);
    // A derived name that does not fit is not the user's wording, so the answer is that no name
    // could be found, without a fault.
    if (save_name == nullptr && name_fault != NameFault::none) return {MakeStatus::no_save_name, NameFault::none};
    if (name_fault != NameFault::none) return {MakeStatus::save_name_not_a_word, name_fault};
    // The copy adds the terminator write_text needs: a derived name is a view into the folder,
    // where a separator may follow it. check_save_name has already bounded its length.
    char checked_name[word_capacity];
    *std::copy(name.begin(), name.end(), checked_name) = '\0';
    // The caller owns the listing and may have used it before; list_folder's callback only adds to
    // it.
    clear_listing(listing);
    if (!platform::list_folder(folder, take_folder_entry, &listing)) {
        return {MakeStatus::folder_unreadable, NameFault::none};
    }
    write_script(streams, listing, request, checked_name);
    return {MakeStatus::made, NameFault::none};
}

}  // namespace cgreel::script
