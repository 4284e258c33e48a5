// cgreel --make-script DIR [NAME] [--fps N]: a script that converts every
// picture in a folder, in the order people number them, into one PICS
// container.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/limits.hpp"
#include "platform/console.hpp"

namespace cgreel::script {

// Why a script cannot hold a name as the one word it must be.
enum class NameFault {
    none,
    empty,
    blank,        // a byte of 32 or less, or 127: the word ends before it
    high_byte,    // 128 or more: read as a blank
    equals_sign,  // the word ends after it
    backslash,    // in a file's name: read as a folder separator
    line_mark,    // #, ;, // or /* first: a command or a comment
    too_long,     // past the 99 characters of a script's paths
};

// What a comment line or a message says of the fault.
const char* fault_text(NameFault fault);

// Whether word comes out of a script line whole, in at most limit
// characters.
NameFault check_word(std::string_view word, std::size_t limit);

// Whether folder can follow #dir, with the separator the script adds.
NameFault check_folder(std::string_view folder);

// Whether the name of a file in folder can be a picture line after #dir.
NameFault check_picture_name(std::string_view name, std::string_view folder);

// Whether NAME.pics can follow #save.
NameFault check_save_name(std::string_view name);

// A name ending in .bmp, .dib, .png, .jpg or .jpeg, in any case.
bool is_picture_name(std::string_view name);

// Natural order: runs of digits compare as numbers (f2 before f10) and
// letters of either case alike; names equal that way (f01, f1; F1, f1)
// compare by their bytes.
bool natural_less(std::string_view a, std::string_view b);

// The folder's last component, which the container is named after unless
// NAME is given; empty when the folder has none of its own (".", "..", a
// root or a drive).
std::string_view default_save_name(std::string_view folder);

// Longer names are kept cut: they are too long for a script anyway.
inline constexpr std::size_t listed_name_capacity = 256;

struct ListedName {
    char bytes[listed_name_capacity];
    std::size_t length;  // of the whole name
};

// The first max_frames picture files of a folder in natural order, and how
// many come after them.
struct PictureListing {
    ListedName names[max_frames];
    std::int32_t order[max_frames];  // slots of names, in natural order
    std::int32_t count;
    unsigned long left_out;
};

// Null without the memory for it.
std::unique_ptr<PictureListing> make_picture_listing();

void clear_listing(PictureListing& listing);

void add_picture(PictureListing& listing, std::string_view name);

enum class MakeStatus { made, folder_not_a_word, save_name_not_a_word, no_save_name, folder_unreadable };

// The speed a made script saves at unless it is asked for another.
inline constexpr int default_script_speed = 30;

// Whether a container can be saved at speed frames a second.
bool script_speed_allowed(int speed);

struct MakeRequest {
    const char* folder;
    const char* save_name;  // null: the folder's last component names the container
    int speed;
    bool speed_given;  // on the command line, which the script's first line repeats
};

// The script goes to standard output, alone; what is left out of it is told
// on standard error too.
struct MakeStreams {
    platform::Console& script;
    platform::Console& notices;
};

struct MakeResult {
    MakeStatus status;
    NameFault fault;  // of the folder or of the save name that was refused
};

// Lists the folder and prints its script. Nothing is printed unless the
// script is made.
MakeResult make_script(MakeStreams& streams, PictureListing& listing, const MakeRequest& request);

}  // namespace cgreel::script
