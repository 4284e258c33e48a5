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

// Each block is preceded by its size, in room that keeps the block aligned.
constexpr std::size_t size_record_bytes = block_alignment;

// Under AddressSanitizer every block is followed by bytes no one may touch,
// and all but the blocks in use is off limits: the sanitizer cannot see
// inside an arena otherwise, and a decoder writing past a block would go
// unnoticed. The size records are off limits too, but to the arena itself.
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

// The room a block of bytes takes, from its size record to the end of its
// guard; 0 when it cannot be had at all.
std::size_t room_for(std::size_t bytes) {
    if (bytes > decode_arena_bytes) return 0;
    const std::size_t rounded = (bytes == 0 ? 1 : bytes) + block_alignment - 1;
    return size_record_bytes + rounded / block_alignment * block_alignment + guard_bytes;
}

std::uint8_t* block_at(DecodeArena& arena, std::size_t start) {
    return arena.memory.base + start + size_record_bytes;
}

std::size_t start_of(DecodeArena& arena, const void* block) {
    return static_cast<std::size_t>(static_cast<const std::uint8_t*>(block) - arena.memory.base) - size_record_bytes;
}

void record_size(DecodeArena& arena, std::size_t start, std::size_t bytes) {
    allow(arena, start, start + size_record_bytes);
    std::memcpy(arena.memory.base + start, &bytes, sizeof bytes);
    forbid(arena, start, start + size_record_bytes);
}

std::size_t recorded_size(DecodeArena& arena, std::size_t start) {
    std::size_t bytes = 0;
    allow(arena, start, start + size_record_bytes);
    std::memcpy(&bytes, arena.memory.base + start, sizeof bytes);
    forbid(arena, start, start + size_record_bytes);
    return bytes;
}

// Only the block's own bytes may be used.
void open_block(DecodeArena& arena, std::size_t start, std::size_t bytes, std::size_t end) {
    forbid(arena, start, end);
    allow(arena, start + size_record_bytes, start + size_record_bytes + bytes);
    record_size(arena, start, bytes);
}

bool make_room(DecodeArena& arena, std::size_t end) {
    if (end > decode_arena_bytes) return false;
    if (arena.memory.base == nullptr) {
        if (!platform::reserve_memory(arena.memory, decode_arena_bytes)) return false;
        forbid(arena, 0, decode_arena_bytes);
    }
    return platform::commit_memory(arena.memory, end);
}

}  // namespace

void* arena_allocate(DecodeArena& arena, std::size_t bytes) {
    const std::size_t room = room_for(bytes);
    const std::size_t start = arena.used;
    if (room == 0 || room > decode_arena_bytes - start || !make_room(arena, start + room)) return nullptr;
    arena.newest_block = start;
    arena.used = start + room;
    open_block(arena, start, bytes, arena.used);
    return block_at(arena, start);
}

void* arena_allocate_zeroed(DecodeArena& arena, std::size_t count, std::size_t size) {
    if (size != 0 && count > decode_arena_bytes / size) return nullptr;
    void* block = arena_allocate(arena, count * size);
    if (block != nullptr) std::memset(block, 0, count * size);
    return block;
}

void* arena_reallocate(DecodeArena& arena, void* block, std::size_t new_bytes) {
    if (block == nullptr) return arena_allocate(arena, new_bytes);
    const std::size_t start = start_of(arena, block);
    const std::size_t room = room_for(new_bytes);
    if (room == 0) return nullptr;
    if (start == arena.newest_block && arena.used > 0) {
        if (room > decode_arena_bytes - start || !make_room(arena, start + room)) return nullptr;
        forbid(arena, start + room, arena.used);
        arena.used = start + room;
        open_block(arena, start, new_bytes, arena.used);
        return block;
    }
    const std::size_t old_bytes = recorded_size(arena, start);
    void* moved = arena_allocate(arena, new_bytes);
    if (moved != nullptr) std::memcpy(moved, block, old_bytes < new_bytes ? old_bytes : new_bytes);
    return moved;
}

void arena_free(DecodeArena& arena, void* block) {
    if (block == nullptr || arena.used == 0 || start_of(arena, block) != arena.newest_block) return;
    forbid(arena, arena.newest_block, arena.used);
    arena.used = arena.newest_block;
}

void reset_arena(DecodeArena& arena) {
    forbid(arena, 0, arena.used);
    arena.used = 0;
    arena.newest_block = 0;
}

}  // namespace cgreel::picture
