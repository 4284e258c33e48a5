// The memory a picture decoder works in: one reservation per working set,
// handed out front to back and taken back whole before the next picture, so
// that decoding allocates nothing from the system once the arena has grown
// to the largest picture of the run.
#pragma once

#include <cstddef>

#include "platform/reserved_memory.hpp"

namespace cgreel::picture {

// The most that decoding one picture may take: a picture kept whole to be
// reduced takes up to 256 MB, and its decoder a little more. A picture
// within the planes needs far less: a 2048 x 1024 PNG of 16-bit RGBA decodes
// in under 16 MB.
inline constexpr std::size_t decode_arena_bytes = std::size_t{288} << 20;

struct DecodeArena {
    platform::ReservedMemory memory;
    std::size_t used;
    std::size_t newest_block;  // where the last block handed out starts
    DecodeArena() : memory{nullptr, 0, 0}, used(0), newest_block(0) {}
    DecodeArena(const DecodeArena&) = delete;
    DecodeArena& operator=(const DecodeArena&) = delete;
    ~DecodeArena() { platform::release_memory(memory); }
};

// Every block is null when the arena is full.
void* arena_allocate(DecodeArena& arena, std::size_t bytes);

// count blocks of size bytes each, zeroed.
void* arena_allocate_zeroed(DecodeArena& arena, std::size_t count, std::size_t size);

// The newest block grows or shrinks in place; any other is copied. The
// arena knows each block's size, as a decoder's realloc does not tell it.
void* arena_reallocate(DecodeArena& arena, void* block, std::size_t new_bytes);

// Only the newest block is given back at once; the others with the reset.
void arena_free(DecodeArena& arena, void* block);

void reset_arena(DecodeArena& arena);

}  // namespace cgreel::picture
