#include "picture/decode_arena.hpp"

#include <cstdint>
#include <cstring>

namespace cgreel::picture {
namespace {

// As malloc aligns, so that the decoder may keep any scalar in a block.
constexpr std::size_t block_alignment = 16;

std::size_t aligned(std::size_t bytes) { return (bytes + block_alignment - 1) / block_alignment * block_alignment; }

bool make_room(DecodeArena& arena, std::size_t end) {
    if (arena.memory.base == nullptr && !platform::reserve_memory(arena.memory, decode_arena_bytes)) return false;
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
    return block_at(arena, start);
}

void* arena_reallocate(DecodeArena& arena, void* block, std::size_t old_bytes, std::size_t new_bytes) {
    if (block == nullptr) return arena_allocate(arena, new_bytes);
    if (new_bytes > decode_arena_bytes) return nullptr;
    if (block == block_at(arena, arena.newest_block)) {
        const std::size_t end = arena.newest_block + aligned(new_bytes == 0 ? 1 : new_bytes);
        if (end > decode_arena_bytes || !make_room(arena, end)) return nullptr;
        arena.used = end;
        return block;
    }
    void* moved = arena_allocate(arena, new_bytes);
    if (moved != nullptr) std::memcpy(moved, block, old_bytes < new_bytes ? old_bytes : new_bytes);
    return moved;
}

void arena_free(DecodeArena& arena, void* block) {
    if (block != nullptr && arena.used > 0 && block == block_at(arena, arena.newest_block)) {
        arena.used = arena.newest_block;
    }
}

void reset_arena(DecodeArena& arena) {
    arena.used = 0;
    arena.newest_block = 0;
}

}  // namespace cgreel::picture
