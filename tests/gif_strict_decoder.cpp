/*
 * Reads a whole GIF from memory into its screen size, loop flag and decoded images, and stops at
 * the first thing it does not accept. One cursor moves from the screen through the blocks to the
 * trailer, and each image's sub-blocks are joined before the LZW decoder turns them into colour
 * indices. Steps report failure by returning false, while the message goes into the result's
 * error. The caller therefore also gets the images completed before the failure.
 */
#include "gif_strict_decoder.hpp"

#include <cstddef>
#include <cstring>

namespace cgreel::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int max_code_width = 12;
constexpr int max_codes = 1 << max_code_width;
constexpr int smallest_minimum_code_size = 2;
constexpr int largest_minimum_code_size = 8;
constexpr std::uint8_t extension_introducer = 0x21;
constexpr std::uint8_t image_separator = 0x2C;
constexpr std::uint8_t trailer = 0x3B;
constexpr std::uint8_t graphic_control_label = 0xF9;
constexpr std::uint8_t application_label = 0xFF;
constexpr std::uint8_t colour_table_flag = 0x80;
constexpr std::uint8_t interlace_flag = 0x40;

// Records the first problem only; every step returns false once there is one.
struct Failure {
    // A reference, so every copy of a Failure shares one string, which must outlive them all.
    std::string& error;
    bool operator()(const std::string& what) const {
        if (error.empty()) error = what;
        return false;
    }
};

struct FileCursor {
    const Bytes& file;
    std::size_t at;
    Failure fail;

    // Must come before u8 and u16, which do not check the end themselves. Since at moves only over
    // bytes already checked here, it never passes the file's size and the subtraction cannot wrap.
    bool need(std::size_t count, const char* what) {
        if (file.size() - at >= count) return true;
        return fail("the file ends at byte " + std::to_string(file.size()) + ", inside " + what);
    }
    std::uint8_t u8() { return file[at++]; }
    int u16() {
        // Low byte first: 0x2C then 0x01 gives 300.
        const int value = file[at] | file[at + 1] << 8;
        at += 2;
        return value;
    }
};

// The sub-blocks up to the block terminator, each on its own.
bool read_sub_blocks(FileCursor& in, std::vector<Bytes>& blocks) {
    for (;;) {
        if (!in.need(1, "a sub-block's length")) return false;
        const std::size_t length = in.u8();
        // The terminator is consumed too, so the cursor is left on the first byte after the whole
        // chain.
        if (length == 0) return true;
        if (!in.need(length, "a sub-block")) return false;
        blocks.emplace_back(in.file.begin() + static_cast<std::ptrdiff_t>(in.at),
                            in.file.begin() + static_cast<std::ptrdiff_t>(in.at + length));
        in.at += length;
    }
}

// An LZW code may straddle two sub-blocks, so the decoder needs their bytes without the length
// bytes between.
Bytes joined(const std::vector<Bytes>& blocks) {
    Bytes data;
    for (const Bytes& block : blocks) data.insert(data.end(), block.begin(), block.end());
    return data;
}

// The code table: every string is an earlier string and one more index.
struct CodeTable {
    // The code of the string without its last index, or -1 for a root. Following it yields a
    // string from back to front, which is why first is stored instead of being searched for.
    int prefix[max_codes];
    std::uint8_t last[max_codes];
    std::uint8_t first[max_codes];
    int length[max_codes];
};

class LzwDecoder {
public:
    // Keeps references to data and image, so both must outlive the decoder. A minimum code size of
    // 2 gives roots 0 to 3, clear code 4, end code 5, first free code 6 and 3-bit codes at the
    // start.
    LzwDecoder(const Bytes& data, int minimum_code_size, StrictImage& image, Failure fail)
        : data_(data), image_(image), fail_(fail), clear_(1 << minimum_code_size), end_(clear_ + 1),
          first_width_(minimum_code_size + 1) {
        for (int root = 0; root < clear_; ++root) {
            table_.prefix[root] = -1;
            table_.last[root] = static_cast<std::uint8_t>(root);
            table_.first[root] = static_cast<std::uint8_t>(root);
            table_.length[root] = 1;
        }
        start_over();
    }

    bool decode() {
        const std::size_t pixels = static_cast<std::size_t>(image_.width) * static_cast<std::size_t>(image_.height);
        bool any_code = false;
        for (;;) {
            int code = 0;
            if (!read_code(code)) return false;
            if (code == clear_) {
                // Clear codes that open the data are not counted, only those after some other
                // code.
                if (any_code) ++image_.clears_inside;
                start_over();
                continue;
            }
            any_code = true;
            if (code == end_) break;
            if (!take_code(code, pixels)) return false;
        }
        // The end code adds no table entry, so these are the values that were in force when it was
        // read.
        image_.next_code_at_end = next_;
        image_.end_code_width = width_;
        if (image_.indices.size() != pixels) {
            return fail_("the end code comes after " + std::to_string(image_.indices.size()) + " of " +
                         std::to_string(pixels) + " pixels");
        }
        // Fewer than 8 bits may remain as padding of the last byte. Ending at bit 21 of 3 bytes
        // leaves 3 and passes; of 4 bytes it leaves 11, which is one whole byte too many.
        const std::size_t left = 8 * data_.size() - bit_;
        if (left >= 8) return fail_(std::to_string(left / 8) + " bytes of data after the end code");
        return true;
    }

private:
    // The roots stay valid and older strings need no erasing, because codes from next_ upwards are
    // refused. With previous_ at -1, the next string code must be a root and adds no entry.
    void start_over() {
        width_ = first_width_;
        next_ = end_ + 1;
        previous_ = -1;
    }

    bool read_code(int& code) {
        if (8 * data_.size() - bit_ < static_cast<std::size_t>(width_)) {
            return fail_("the data ends inside a " + std::to_string(width_) + "-bit code, after " +
                         std::to_string(image_.indices.size()) + " pixels");
        }
        code = 0;
        // Codes are packed from the lowest bit up. With 3-bit codes, byte 0x8C gives 4, then 1,
        // and its top two bits begin the third code.
        for (int i = 0; i < width_; ++i, ++bit_) code |= ((data_[bit_ / 8] >> (bit_ % 8)) & 1) << i;
        return true;
    }

    bool take_code(int code, std::size_t pixels) {
        const bool known = code < clear_ || (code > end_ && code < next_);
        // A code may name the entry it is about to create: the previous string plus that string's
        // own first index. With minimum code size 2, codes 4, 1, 6, 5 decode to three pixels of 1,
        // as 6 is defined while being read.
        const bool next_string = code == next_ && previous_ >= 0 && next_ < max_codes;
        if (!known && !next_string) {
            return fail_("code " + std::to_string(code) + " where the table's next code is " + std::to_string(next_));
        }
        // Added before the output below, which may already need the new entry. Once all 4096 codes
        // are taken nothing more is added, and decoding goes on with the full table until a clear
        // code.
        if (previous_ >= 0 && next_ < max_codes) {
            table_.prefix[next_] = previous_;
            table_.first[next_] = table_.first[previous_];
            table_.last[next_] = next_string ? table_.first[previous_] : table_.first[code];
            table_.length[next_] = table_.length[previous_] + 1;
            ++next_;
        }
        const std::size_t start = image_.indices.size();
        const auto count = static_cast<std::size_t>(table_.length[code]);
        // Checked before growing, so indices never exceeds the pixel count and the subtraction
        // cannot wrap.
        if (pixels - start < count) return fail_("more pixels than the image's " + std::to_string(pixels));
        image_.indices.resize(start + count);
        // The prefix chain runs from last index to first, so the string is filled in from its end.
        for (int at = code, i = static_cast<int>(count) - 1; i >= 0; at = table_.prefix[at], --i) {
            image_.indices[start + static_cast<std::size_t>(i)] = table_.last[at];
        }
        previous_ = code;
        // The width grows as soon as the next free code no longer fits: adding entry 7 makes next_
        // 8, so 4-bit codes follow. It stays at 12 when the table is full.
        if (next_ == 1 << width_ && width_ < max_code_width) ++width_;
        return true;
    }

    const Bytes& data_;
    StrictImage& image_;
    Failure fail_;
    // Must stay declared before end_, whose initialiser uses it.
    const int clear_;
    const int end_;
    const int first_width_;
    CodeTable table_{};
    int width_ = 0;
    int next_ = 0;
    int previous_ = -1;
    std::size_t bit_ = 0;
};

bool read_extension(FileCursor& in, StrictGif& gif, int& delay) {
    if (!in.need(1, "an extension's label")) return false;
    const std::uint8_t label = in.u8();
    std::vector<Bytes> blocks;
    // Read for every label, so extensions of other kinds are skipped whole.
    if (!read_sub_blocks(in, blocks)) return false;
    if (label == graphic_control_label) {
        if (blocks.size() != 1 || blocks[0].size() != 4) return in.fail("a graphic control extension not of 4 bytes");
        // Hundredths of a second, low byte first, after the flags byte: 0, 14, 0, 0 gives 14.
        delay = blocks[0][1] | blocks[0][2] << 8;
    }
    if (label == application_label && blocks.size() == 2 &&
        std::string(blocks[0].begin(), blocks[0].end()) == "NETSCAPE2.0") {
        // Sub-block id 1 with a loop count of 0, which means endless repetition.
        gif.loops_for_ever = blocks[1] == Bytes{1, 0, 0};
    }
    return true;
}

bool read_image(FileCursor& in, StrictGif& gif, int delay) {
    if (!in.need(9, "an image descriptor")) return false;
    StrictImage image;
    image.left = in.u16();
    image.top = in.u16();
    image.width = in.u16();
    image.height = in.u16();
    image.delay = delay;
    const std::uint8_t flags = in.u8();
    if ((flags & interlace_flag) != 0) return in.fail("an interlaced image, which the tool never writes");
    if (image.left + image.width > gif.width || image.top + image.height > gif.height) {
        return in.fail("an image that does not fit the screen");
    }
    int colours = gif.colour_count;
    if ((flags & colour_table_flag) != 0) {
        // The three low bits give 2 colours for 0 and 256 for 7. A local table replaces the global
        // one for this image, and only its size matters here.
        colours = 2 << (flags & 7);
        if (!in.need(3 * static_cast<std::size_t>(colours), "a local colour table")) return false;
        in.at += 3 * static_cast<std::size_t>(colours);
    }
    if (!in.need(1, "the LZW minimum code size")) return false;
    const int minimum_code_size = in.u8();
    if (minimum_code_size < smallest_minimum_code_size || minimum_code_size > largest_minimum_code_size) {
        return in.fail("an LZW minimum code size of " + std::to_string(minimum_code_size));
    }
    std::vector<Bytes> blocks;
    if (!read_sub_blocks(in, blocks)) return false;
    const Bytes data = joined(blocks);
    const std::string where = "image " + std::to_string(gif.images.size()) + ": ";
    // Kept apart from the file's error so that the image's number can be put in front of the
    // message.
    std::string lzw_error;
    if (!LzwDecoder(data, minimum_code_size, image, Failure{lzw_error}).decode()) return in.fail(where + lzw_error);
    for (std::uint8_t index : image.indices) {
        if (index >= colours) return in.fail(where + "colour index " + std::to_string(index) + " outside the table");
    }
    // Reached only after every check, so gif.images holds complete images only.
    gif.images.push_back(std::move(image));
    return true;
}

bool read_screen(FileCursor& in, StrictGif& gif) {
    // Six signature bytes and seven of screen description, which covers all reads up to the colour
    // table.
    if (!in.need(13, "the header and the logical screen")) return false;
    if (std::memcmp(in.file.data(), "GIF89a", 6) != 0 && std::memcmp(in.file.data(), "GIF87a", 6) != 0) {
        return in.fail("no GIF signature");
    }
    in.at = 6;
    gif.width = in.u16();
    gif.height = in.u16();
    const std::uint8_t flags = in.u8();
    in.at += 2;  // background colour, aspect ratio
    if ((flags & colour_table_flag) != 0) {
        gif.colour_count = 2 << (flags & 7);
        if (!in.need(3 * static_cast<std::size_t>(gif.colour_count), "the global colour table")) return false;
        in.at += 3 * static_cast<std::size_t>(gif.colour_count);
    }
    return true;
}

bool read_blocks(FileCursor& in, StrictGif& gif) {
    // -1 means that no graphic control extension came before the image. A delay applies to the
    // next image only, hence the reset after each one.
    int delay = -1;
    for (;;) {
        if (!in.need(1, "the blocks before the trailer")) return false;
        const std::size_t at = in.at;
        const std::uint8_t introducer = in.u8();
        if (introducer == trailer) break;
        if (introducer == extension_introducer) {
            if (!read_extension(in, gif, delay)) return false;
        } else if (introducer == image_separator) {
            if (!read_image(in, gif, delay)) return false;
            delay = -1;
        } else {
            return in.fail("byte " + std::to_string(at) + ": " + std::to_string(introducer) + " starts no block");
        }
    }
    if (in.at != in.file.size()) return in.fail(std::to_string(in.file.size() - in.at) + " bytes after the trailer");
    return true;
}

}  // namespace

StrictGif read_gif_strictly(const std::vector<std::uint8_t>& file) {
    StrictGif gif;
    FileCursor in{file, 0, Failure{gif.error}};
    // The results can be dropped, since a failed step has left its message in gif.error.
    if (read_screen(in, gif)) read_blocks(in, gif);
    return gif;
}

}  // namespace cgreel::testing
