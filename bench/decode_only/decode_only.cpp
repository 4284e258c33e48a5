// The baseline of the PNG whole-run benchmark: the files named on the command
// line read into memory and decoded by stb_image alone, one after another,
// as a tool that did nothing but decode them would. It decodes through the
// tool's own binding, in one arena kept from picture to picture as the
// tool's working sets keep theirs: with fresh memory from the system for
// every picture, most of the time would go to the kernel handing out and
// clearing pages, which the tool does not pay.
//   cgreel_decode_only FILE...
#include <cstdio>
#include <memory>
#include <vector>

#include "picture/stb_decoders.hpp"

int main(int argument_count, char** arguments) {
    const auto arena = std::make_unique<cgreel::picture::DecodeArena>();
    std::vector<unsigned char> bytes;
    unsigned long checksum = 0;
    for (int i = 1; i < argument_count; ++i) {
        std::FILE* file = std::fopen(arguments[i], "rb");
        if (file == nullptr) return 1;
        std::fseek(file, 0, SEEK_END);
        bytes.resize(static_cast<std::size_t>(std::ftell(file)));
        std::rewind(file);
        const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        cgreel::picture::reset_arena(*arena);
        cgreel::picture::DecodedSize size{};
        int channels = 0;
        const unsigned char* pixels = cgreel::picture::decode_encoded_picture(*arena, bytes.data(), got, size, channels);
        if (pixels == nullptr) return 1;
        checksum += pixels[static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) *
                           static_cast<std::size_t>(channels) / 2];
    }
    std::printf("%lu\n", checksum);
    return 0;
}
