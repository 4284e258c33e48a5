// The baseline of the PNG whole-run benchmark: the files named on the command
// line read into memory and decoded by stb_image alone, one after another,
// as a tool that did nothing but decode them would. Like the tool, it keeps
// the memory of one picture for the next: with fresh memory from the system
// for every picture, most of the time would go to the kernel handing out
// and clearing pages, which the tool does not pay.
//   cgreel_decode_only FILE...
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Every block of one decode, front to back; the newest grows in place.
constexpr std::size_t arena_bytes = std::size_t{256} << 20;
constexpr std::size_t block_alignment = 16;

struct Arena {
    std::unique_ptr<unsigned char[]> memory{new unsigned char[arena_bytes]};
    std::size_t used = 0;
    std::size_t newest = 0;
};

Arena arena;

std::size_t aligned(std::size_t bytes) { return (bytes + block_alignment - 1) / block_alignment * block_alignment; }

void* allocate(std::size_t bytes) {
    if (arena.used + aligned(bytes) > arena_bytes) return nullptr;
    arena.newest = arena.used;
    arena.used += aligned(bytes);
    return arena.memory.get() + arena.newest;
}

void* reallocate(void* block, std::size_t old_bytes, std::size_t new_bytes) {
    if (block == nullptr) return allocate(new_bytes);
    if (block == arena.memory.get() + arena.newest) {
        if (arena.newest + aligned(new_bytes) > arena_bytes) return nullptr;
        arena.used = arena.newest + aligned(new_bytes);
        return block;
    }
    void* moved = allocate(new_bytes);
    if (moved != nullptr) std::memcpy(moved, block, old_bytes < new_bytes ? old_bytes : new_bytes);
    return moved;
}

void release(void* block) {
    if (block == arena.memory.get() + arena.newest) arena.used = arena.newest;
}

}  // namespace

#include "cgreel/foreign_code_begin.hpp"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MALLOC(bytes) allocate(bytes)
#define STBI_REALLOC_SIZED(block, old_bytes, new_bytes) reallocate(block, old_bytes, new_bytes)
#define STBI_FREE(block) release(block)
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
        arena.used = 0;
        int width = 0, height = 0, channels = 0;
        unsigned char* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(got), &width, &height, &channels, 0);
        if (pixels == nullptr) return 1;
        checksum += pixels[static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * channels / 2];
    }
    std::printf("%lu\n", checksum);
    return 0;
}
