#include "container/pics_codec.hpp"

namespace cgreel::container {

std::int32_t encode_pics_frame(const LevelFrame& frame, std::uint8_t* destination) { (void)frame; (void)destination; return 0; }

}  // namespace cgreel::container
