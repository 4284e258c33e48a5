/*
 * Asks the file layer whether a picture may replace an existing file, giving it the opening bytes
 * to accept.
 */
#include "unpack/output_kinds.hpp"

#include <cstdint>
#include <limits>
#include <string_view>

namespace cgreel::unpack {
namespace {

constexpr std::uint64_t any_length = std::numeric_limits<std::uint64_t>::max();

constexpr std::string_view png_signatures[] = {{"\x89PNG\r\n\x1a\n", 8}};
// Both entries must have the same length, here 6, because only the first one's size is passed on.
constexpr std::string_view gif_signatures[] = {"GIF87a", "GIF89a"};

}  // namespace

bool png_may_replace(platform::FileLayer& files, const char* path) {
    return platform::may_replace(files, path, {png_signatures, png_signatures[0].size(), any_length});
}

bool gif_may_replace(platform::FileLayer& files, const char* path) {
    return platform::may_replace(files, path, {gif_signatures, gif_signatures[0].size(), any_length});
}

}  // namespace cgreel::unpack
