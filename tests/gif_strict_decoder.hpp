// GIF files read strictly by the format's own rules, independently of the
// tool and of giflib: every block in its place, and every image's LZW data
// decoded code by code, failing on a code the data ends inside, a code
// beyond the table, pixels past the image, or anything after the end code
// but the last byte's padding. giflib stops at the last pixel and forgives
// what follows; viewers that read on do not.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cgreel::testing {

struct StrictImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int delay = -1;                     // of the graphic control before it, in hundredths
    std::vector<std::uint8_t> indices;  // one colour index per pixel, top row first
    // Where the end code came: the table's next code, the width the end
    // code was read at, and the clear codes seen after the first code.
    int next_code_at_end = 0;
    int end_code_width = 0;
    int clears_inside = 0;
};

struct StrictGif {
    std::string error;  // what is wrong first; empty when nothing is
    int width = 0;
    int height = 0;
    int colour_count = 0;  // of the global colour table
    bool loops_for_ever = false;
    std::vector<StrictImage> images;
};

StrictGif read_gif_strictly(const std::vector<std::uint8_t>& file);

}  // namespace cgreel::testing
