// The #save line: the whole container built in one buffer, written at once.
#pragma once

#include <cstdint>

#include "cgreel/records.hpp"

namespace cgreel::container {

extern std::uint8_t container_buffer[container_capacity];

void save_container();

void pack_beta_frame(const LevelFrame& frame, std::uint8_t* destination);

// Creates or truncates path and writes length bytes; -1 after printing and
// recording a failure to open or to write.
int write_file_block(const char* path, const std::uint8_t* data, std::int32_t length);

}  // namespace cgreel::container
