// The tools' working set.
#pragma once

#include <cstdint>

#include "common/level_frame.hpp"
#include "common/limits.hpp"
#include "container/container_layout.hpp"
#include "container/container_reader.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "tools/container_tools.hpp"
#include "unpack/gif_writer.hpp"
#include "unpack/png_frames.hpp"

namespace cgreel::tools {

// Everything the tools work on, made once by make_tool_run; the tools start
// every part they read afresh.
struct ToolRun {
    platform::Console console;
    platform::FileLayer files;
    // One byte more than any container, to tell a longer file.
    std::uint8_t file[container::max_container_bytes + 1];
    container::ContainerCheck check;
    LevelFrame frames[max_frames];  // each new frame's levels, as the check decodes them
    const LevelFrame* order[max_frames];
    unpack::PngWork png;
    unpack::GifWriter gif;
    std::uint16_t delays[max_frames];
    platform::InputFiles inputs;  // FILE, which no output replaces
};

}  // namespace cgreel::tools
