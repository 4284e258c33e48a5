// The decoders' arena: blocks front to back, the newest one grown and given
// back in place, an older one moved with its bytes, zeroed blocks, everything
// taken back at a reset, and nothing beyond its size.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "picture/decode_arena.hpp"

namespace {

using namespace cgreel::picture;

TEST(DecodeArena, BlocksComeFrontToBackAndTheNewestGrowsInPlace) {
    const auto arena = std::make_unique<DecodeArena>();
    auto* first = static_cast<std::uint8_t*>(arena_allocate(*arena, 100));
    auto* second = static_cast<std::uint8_t*>(arena_allocate(*arena, 10));
    ASSERT_NE(first, nullptr);
    ASSERT_GT(second, first + 100 - 1);
    std::memset(second, 7, 10);
    // The newest block grows where it is; an older one moves, keeping its bytes.
    EXPECT_EQ(arena_reallocate(*arena, second, 5000), second);
    std::memset(first, 3, 100);
    auto* moved = static_cast<std::uint8_t*>(arena_reallocate(*arena, first, 200));
    ASSERT_GT(moved, second);
    EXPECT_EQ(moved[99], 3);
    // Giving back the newest block makes its room the next block's.
    arena_free(*arena, moved);
    EXPECT_EQ(arena_allocate(*arena, 8), moved);
    // An older block that shrinks moves too, with the bytes it keeps.
    auto* shrunk = static_cast<std::uint8_t*>(arena_reallocate(*arena, second, 4));
    ASSERT_GT(shrunk, moved);
    EXPECT_EQ(shrunk[3], 7);
    // After a reset the arena starts again at its front.
    reset_arena(*arena);
    EXPECT_EQ(arena_allocate(*arena, 1), first);
}

TEST(DecodeArena, MoreThanItHoldsIsRefused) {
    const auto arena = std::make_unique<DecodeArena>();
    EXPECT_EQ(arena_allocate(*arena, decode_arena_bytes + 1), nullptr);
    void* block = arena_allocate(*arena, decode_arena_bytes / 2);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(arena_allocate(*arena, decode_arena_bytes / 2 + 1), nullptr);
    EXPECT_EQ(arena_reallocate(*arena, block, decode_arena_bytes + 1), nullptr);
    // A count of zeroed blocks whose product would wrap is refused whole.
    EXPECT_EQ(arena_allocate_zeroed(*arena, std::size_t{1} << 33, std::size_t{1} << 32), nullptr);
    // A refusal leaves the blocks as they were.
    EXPECT_NE(arena_allocate(*arena, 16), nullptr);
}

// Zeroed blocks are zero even where an earlier picture left bytes.
TEST(DecodeArena, ZeroedBlocksHoldZerosAfterAReset) {
    const auto arena = std::make_unique<DecodeArena>();
    std::memset(arena_allocate(*arena, 64), 0xAB, 64);
    reset_arena(*arena);
    const auto* block = static_cast<const std::uint8_t*>(arena_allocate_zeroed(*arena, 8, 8));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0) << i;
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARENA_HAS_GUARDS 1
#endif
#endif

#if defined(ARENA_HAS_GUARDS)
// Under AddressSanitizer a decoder writing past its block stops the run.
TEST(DecodeArenaDeathTest, WritingPastABlockIsCaught) {
    const auto arena = std::make_unique<DecodeArena>();
    auto* block = static_cast<volatile std::uint8_t*>(arena_allocate(*arena, 20));
    EXPECT_DEATH(block[20] = 1, "use-after-poison");
    reset_arena(*arena);
    EXPECT_DEATH(block[0] = 1, "use-after-poison");
}
#endif

}  // namespace
