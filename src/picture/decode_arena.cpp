#include "picture/decode_arena.hpp"

#include <cstdint>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CGREEL_ARENA_GUARDS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CGREEL_ARENA_GUARDS 1
#endif
#if defined(CGREEL_ARENA_GUARDS)
#include <sanitizer/asan_interface.h>
#endif

namespace cgreel::picture {
namespace {

// As malloc aligns, so that the decoder may keep any scalar in a block.
constexpr std::size_t block_alignment = 16;

// Under AddressSanitizer every block is followed by bytes no one may touch,
// and all but the blocks in use is off limits: the sanitizer cannot see
// inside an arena otherwise, and a decoder writing past a block would go
// unnoticed.
#if defined(CGREEL_ARENA_GUARDS)
constexpr std::size_t guard_bytes = 64;
void forbid(DecodeArena& arena, std::size_t from, std::size_t to) {
    if (to > from) ASAN_POISON_MEMORY_REGION(arena.memory.base + from, to - from);
}
void allow(DecodeArena& arena, std::size_t from, std::size_t to) {
    if (to > from) ASAN_UNPOISON_MEMORY_REGION(arena.memory.base + from, to - from);
}
#else
constexpr std::size_t guard_bytes = 0;
void forbid(DecodeArena&, std::size_t, std::size_t) {}
void allow(DecodeArena&, std::size_t, std::size_t) {}
#endif

std::size_t aligned(std::size_t bytes) {
    return (bytes + block_alignment - 1) / block_alignment * block_alignment + guard_bytes;
}

// Only the block's own bytes may be used.
void open_block(DecodeArena& arena, std::size_t start, std::size_t bytes, std::size_t end) {
    forbid(arena, start, end);
    allow(arena, start, start + bytes);
}

bool make_room(DecodeArena& arena, std::size_t end) {
    if (arena.memory.base == nullptr) {
        if (!platform::reserve_memory(arena.memory, decode_arena_bytes)) return false;
        forbid(arena, 0, decode_arena_bytes);
    }
    return platform::commit_memory(arena.memory, end);
}

std::uint8_t* block_at(DecodeArena& arena, std::size_t offset) { return arena.memory.base + offset; }

}  // namespace

void* arena_allocate(DecodeArena& arena, std::size_t bytes) {
    if (bytes > decode_arena_bytes) return nullptr;
    const std::size_t start = arena.used;
    const std::size_t end = start + aligned(bytes == 0 ? 1 : bytes);
    if (end > decode_arena_bytes || !make_room(arena, end)) return nullptr;
    arena.newest_block = start;
    arena.used = end;
    open_block(arena, start, bytes, end);
    return block_at(arena, start);
}

void* arena_reallocate(DecodeArena& arena, void* block, std::size_t old_bytes, std::size_t new_bytes) {
    if (block == nullptr) return arena_allocate(arena, new_bytes);
    if (new_bytes > decode_arena_bytes) return nullptr;
    if (block == block_at(arena, arena.newest_block)) {
        const std::size_t end = arena.newest_block + aligned(new_bytes == 0 ? 1 : new_bytes);
        if (end > decode_arena_bytes || !make_room(arena, end)) return nullptr;
        forbid(arena, end, arena.used);
        arena.used = end;
        open_block(arena, arena.newest_block, new_bytes, end);
        return block;
    }
    void* moved = arena_allocate(arena, new_bytes);
    if (moved != nullptr) std::memcpy(moved, block, old_bytes < new_bytes ? old_bytes : new_bytes);
    return moved;
}

void arena_free(DecodeArena& arena, void* block) {
    if (block != nullptr && arena.used > 0 && block == block_at(arena, arena.newest_block)) {
        forbid(arena, arena.newest_block, arena.used);
        arena.used = arena.newest_block;
    }
}

void reset_arena(DecodeArena& arena) {
    forbid(arena, 0, arena.used);
    arena.used = 0;
    arena.newest_block = 0;
}

}  // namespace cgreel::picture
