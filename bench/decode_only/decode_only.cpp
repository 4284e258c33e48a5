// The baseline of the PNG whole-run benchmark: the files named on the command
// line read into memory and decoded by stb_image alone, one after another,
// as a tool that did nothing but decode them would.
//   cgreel_decode_only FILE...
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cgreel/foreign_code_begin.hpp"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include "stb_image.h"
#include "cgreel/foreign_code_end.hpp"

int main(int argument_count, char** arguments) {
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
        int width = 0, height = 0, channels = 0;
        unsigned char* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(got), &width, &height, &channels, 0);
        if (pixels == nullptr) return 1;
        checksum += pixels[static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * channels / 2];
        stbi_image_free(pixels);
    }
    std::printf("%lu\n", checksum);
    return 0;
}
