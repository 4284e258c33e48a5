#include "picture/stb_decoders.hpp"

#include <cstring>

namespace cgreel::picture {
namespace {

// stb_image's allocation hooks take no context: the arena of the decode
// running on this thread is bound for exactly the length of one call.
thread_local DecodeArena* bound_arena = nullptr;

struct ArenaBinding {
    explicit ArenaBinding(DecodeArena& arena) { bound_arena = &arena; }
    ~ArenaBinding() { bound_arena = nullptr; }
    ArenaBinding(const ArenaBinding&) = delete;
    ArenaBinding& operator=(const ArenaBinding&) = delete;
};

// Memory is handed out zeroed. The decoder reads some of it before it
// writes it: the Huffman tables a damaged JPEG never defines, the
// coefficients of a progressive JPEG's missing scans. In an arena they would
// hold what the picture before left there, and a picture would come out
// differently depending on the pictures converted before it.
void* bound_allocate(std::size_t bytes) {
    void* block = arena_allocate(*bound_arena, bytes);
    if (block != nullptr) std::memset(block, 0, bytes);
    return block;
}

void* bound_reallocate(void* block, std::size_t old_bytes, std::size_t new_bytes) {
    auto* moved = static_cast<std::uint8_t*>(arena_reallocate(*bound_arena, block, old_bytes, new_bytes));
    if (moved != nullptr && new_bytes > old_bytes) std::memset(moved + old_bytes, 0, new_bytes - old_bytes);
    return moved;
}
void bound_free(void* block) { arena_free(*bound_arena, block); }

}  // namespace
}  // namespace cgreel::picture

// stb_image 2.27 doubles 4:2:2 chroma wrongly at a row's right end: the
// second to last sample weighs the far input sample 3/4 instead of the near
// one. Its function is renamed where it is defined, and the name its
// upsampler table takes is this corrected one, defined below.
static unsigned char* stbi__resample_row_h_2(unsigned char* out, unsigned char* in_near, unsigned char* in_far, int w,
                                             int hs);
#define stbi__resample_row_h_2(out, in_near, in_far, w, hs) \
    stbi__resample_row_h_2_as_shipped(out, in_near, in_far, w, hs)

// Only the PNG and JPEG decoders are compiled, reading from memory: the GIF
// decoder, 16-bit output and flipping, where stb_image's known faults lie,
// are never called.
#include "cgreel/foreign_code_begin.hpp"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// Its failure texts are never read, and one of them, naming a PNG's unknown
// critical chunk, is written into a buffer that every thread shares.
#define STBI_NO_FAILURE_STRINGS
#define STBI_MALLOC(bytes) cgreel::picture::bound_allocate(bytes)
#define STBI_REALLOC_SIZED(block, old_bytes, new_bytes) cgreel::picture::bound_reallocate(block, old_bytes, new_bytes)
#define STBI_FREE(block) cgreel::picture::bound_free(block)
#include "stb_image.h"
#include "cgreel/foreign_code_end.hpp"
#undef stbi__resample_row_h_2

// Each chroma sample becomes two, each weighing it 3/4 and its nearer
// neighbour 1/4; the two end samples are copied.
static unsigned char* stbi__resample_row_h_2(unsigned char* out, unsigned char* in_near, unsigned char* in_far, int w,
                                             int hs) {
    (void)in_far;
    (void)hs;
    const unsigned char* in = in_near;
    if (w == 1) {
        out[0] = out[1] = in[0];
        return out;
    }
    const auto quarter_weighted = [](int near_sample, int far_sample) {
        return static_cast<unsigned char>((3 * near_sample + far_sample + 2) >> 2);
    };
    out[0] = in[0];
    for (int i = 0; i < w; ++i) {
        if (i > 0) out[2 * i] = quarter_weighted(in[i], in[i - 1]);
        if (i < w - 1) out[2 * i + 1] = quarter_weighted(in[i], in[i + 1]);
    }
    out[2 * w - 1] = in[w - 1];
    return out;
}

namespace cgreel::picture {

bool read_encoded_size(DecodeArena& arena, const std::uint8_t* bytes, std::size_t size, DecodedSize& picture_size) {
    const ArenaBinding binding(arena);
    int channels = 0;
    return stbi_info_from_memory(bytes, static_cast<int>(size), &picture_size.width, &picture_size.height,
                                 &channels) != 0;
}

const std::uint8_t* decode_encoded_picture(DecodeArena& arena, const std::uint8_t* bytes, std::size_t size,
                                           DecodedSize& picture_size, int& channels) {
    const ArenaBinding binding(arena);
    return stbi_load_from_memory(bytes, static_cast<int>(size), &picture_size.width, &picture_size.height, &channels,
                                 0);
}

}  // namespace cgreel::picture
