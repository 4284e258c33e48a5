// The settings a picture is converted under, as the script's commands leave
// them when its line is read.
#pragma once

#include <cstdint>

#include "common/limits.hpp"

namespace cgreel::picture {

struct ConversionSettings {
    // The prefixes of picture and preview paths, which the script joins.
    char input_dir[word_capacity];
    char output_dir[word_capacity];
    std::int32_t mesh;
    std::int32_t adjust;
    std::int32_t area_loop;
    float area;
    float xpos;
    float ypos;
};

}  // namespace cgreel::picture
