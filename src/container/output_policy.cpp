/*
 * Hands platform::may_replace what marks a file as a container: either magic and a length of at
 * least 16 bytes, with no upper limit.
 */
#include "container/output_policy.hpp"

#include <cstdint>
#include <limits>
#include <string_view>

#include "container/container_layout.hpp"

namespace cgreel::container {

bool container_may_replace(platform::FileLayer& files, const char* path) {
    constexpr std::string_view magics[] = {{beta_magic, magic_bytes}, {pics_magic, magic_bytes}};
    constexpr std::uint64_t any_length = std::numeric_limits<std::uint64_t>::max();
    return platform::may_replace(files, path, {magics, container_header_bytes, any_length});
}

}  // namespace cgreel::container
