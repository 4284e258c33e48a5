// A look at a picture's headers against the plain oracle, a load of the
// whole file: for pictures other programs wrote, and for every damage a few
// small BMPs and a PNG can take in their headers, both give the same
// refusal, and for a picture that loads the same size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/picture_fuzz_input.hpp"
#include "picture_bmp_builder.hpp"
#include "png_builder.hpp"

namespace {

using namespace picture_test;

// Bytes past the headers are pixels, which a look never reads.
constexpr std::size_t header_bytes_damaged = 80;

Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The enumerator's number stands in for a name in failure messages, so it has to be looked up in
// the declaration of PictureRefusal.
std::string describe_refusal(cgreel::picture::PictureRefusal refusal) {
    return std::to_string(static_cast<int>(refusal));
}

// Foresees first, then loads the same bytes, and hands both outcomes to foresight_holds. The load
// comes last because planes() must hold its result when the two are compared. EXPECT rather than
// ASSERT lets a caller's loop go on to the next input after a mismatch.
void expect_foresight_holds(const Bytes& file, const std::string& what) {
    cgreel::picture::PictureFacts facts{};
    const auto foreseen = picture_fuzz::foresee(work().reader, file.data(), file.size(), facts);
    cgreel::platform::open_memory_source(memory_source(), file.data(), file.size());
    const auto refusal = read_memory_source();
    EXPECT_TRUE(picture_fuzz::foresight_holds(foreseen, facts, refusal, planes()))
        << what << ": foreseen " << describe_refusal(foreseen) << ", loaded " << describe_refusal(refusal);
}

// Every byte of the headers set to 0, 255, its complement and each single
// bit flipped, and the file cut after every byte of them.
void expect_foresight_holds_for_damage(const Bytes& file, const std::string& name) {
    const std::size_t damaged = std::min(file.size(), header_bytes_damaged);
    for (std::size_t at = 0; at < damaged; ++at) {
        // Eleven values for each byte, some of which may repeat or equal the original: a byte of
        // 40 becomes 0, 255, 215, then 41, 42, 44, 32, 56, 8, 104 and 168. With the cut below, 80
        // bytes make 960 looks and loads of one file.
        std::vector<std::uint8_t> values = {0, 255, static_cast<std::uint8_t>(~file[at])};
        for (int bit = 0; bit < 8; ++bit) values.push_back(static_cast<std::uint8_t>(file[at] ^ (1u << bit)));
        for (std::uint8_t value : values) {
            Bytes changed = file;
            changed[at] = value;
            expect_foresight_holds(changed, name + ", byte " + std::to_string(at) + " = " + std::to_string(value));
        }
        // The cut keeps the bytes before this one, so the first pass hands over an empty file.
        expect_foresight_holds(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at)),
                               name + ", cut after " + std::to_string(at) + " bytes");
    }
}

std::vector<Rgb> grey_palette(int entries) {
    std::vector<Rgb> palette;
    for (int i = 0; i < entries; ++i) {
        // Wraps past entry 85, as entry 86 gives 258 - 256 = 2. Since 3 is odd, 256 entries still
        // get 256 different greys.
        const auto grey = static_cast<std::uint8_t>(i * 3);
        palette.push_back({grey, grey, grey});
    }
    return palette;
}

TEST(PictureInspection, ForeseesTheLoadOfPicturesOtherProgramsWrote) {
    const std::filesystem::path data(CGREEL_TEST_DATA);
    int pictures = 0;
    const std::filesystem::path examples = data.parent_path().parent_path() / "examples" / "pictures";
    for (const std::filesystem::path& folder : {data / "pictures", examples}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string extension = entry.path().extension().string();
            // The comparison is case-sensitive and exact: a picture named .PNG or .jpeg would be
            // passed over without a failure.
            if (extension != ".bmp" && extension != ".png" && extension != ".jpg") continue;
            expect_foresight_holds(read_bytes(entry.path()), entry.path().filename().string());
            ++pictures;
        }
    }
    // Keeps the test from passing on folders that are empty or hold only a few pictures.
    EXPECT_GT(pictures, 40);
}

TEST(PictureInspection, ForeseesTheLoadOfEveryDamagedHeader) {
    // No channel carries into the next at 5 x 3 pixels: the far corner (4, 2) gives 0x4488CC +
    // 0x664422 = 0xAACCEE.
    const auto diagonal = [](int x, int y) { return static_cast<std::uint32_t>(x * 0x112233 + y * 0x332211); };
    // The product is taken unsigned because it passes 32 bits from x = 4 on, where it wraps to
    // 0x00C08040.
    const auto pixel_bits = [](int x, int r) {
        return static_cast<std::uint32_t>(x) * 0x40302010u + static_cast<std::uint32_t>(r);
    };
    const Bytes bit_fields = bmp_bytes({.width = 5, .height = 3, .bits = 16, .compression = 3,
                                        .pixel_data = stored_rows(5, 3, 16, pixel_bits),
                                        .masks = {0xF800, 0x07E0, 0x001F}});
    // A negative height stores the rows from the top down; stored_rows still takes the count of
    // rows, 2.
    const Bytes alpha_v5 = bmp_bytes({.width = 3, .height = -2, .bits = 32, .compression = 3, .info_size = 124,
                                      .pixel_data = stored_rows(3, 2, 32, pixel_bits),
                                      .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}});
    // The codes are a run of four 7s, end of line, a run of two 9s, a move by one column and one
    // row, and end of bitmap, so some pixels are never written.
    const Bytes rle8 = bmp_bytes({.width = 4, .height = 3, .bits = 8, .compression = 1, .palette = grey_palette(256),
                                  .pixel_data = {4, 7, 0, 0, 2, 9, 0, 2, 1, 1, 0, 1}});
    const Bytes os2_4 = bmp_bytes({.width = 5, .height = 2, .bits = 4, .info_size = os2_core_size,
                                   .palette = grey_palette(16),
                                   .pixel_data = stored_rows(5, 2, 4, pixel_bits)});
    // A chunk's CRC covers its type and data, so a changed byte there also stops the CRC from
    // matching.
    const Bytes png = png_file(2, 8, png_rgb, {Bytes(6, 40), Bytes(6, 200)});
    const std::pair<const char*, Bytes> files[] = {
        {"24-bit", bmp24(5, 3, diagonal)}, {"16-bit bit fields", bit_fields}, {"32-bit V5 with alpha", alpha_v5},
        {"RLE8", rle8},                    {"OS/2 4-bit", os2_4},             {"PNG", png},
    };
    for (const auto& [name, file] : files) expect_foresight_holds_for_damage(file, name);
}

}  // namespace
