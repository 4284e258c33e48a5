// cgreel --info FILE and cgreel --unpack FILE DIR [--fps N] [--scale N]: a
// container checked field by field, and turned into pictures anyone can
// open. Each tool prints its own report; what it returns says only whether
// it did everything it was asked.
#pragma once

#include <cstdint>
#include <memory>

#include "cgreel/limits.hpp"
#include "cgreel/records.hpp"
#include "container/container_layout.hpp"
#include "container/container_reader.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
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

// The tools' working set on the console and the system's files; null
// without the memory for it.
std::unique_ptr<ToolRun> make_tool_run(platform::Console console);

enum class ToolStatus { done, failed };

// Checks the container at path and lists its frames: done when it is sound.
ToolStatus show_container(ToolRun& run, const char* path);

// Asks for the container's own speed, as far as a GIF can play it.
inline constexpr int container_fps = 0;

// Draws the sheet and the animation at the frames' own size.
inline constexpr int unscaled = unpack::min_scale;

struct UnpackRequest {
    const char* file;
    const char* directory;
    int fps;    // or container_fps
    int scale;  // of the sheet and the animation, or unscaled
};

// The frames a second an unpack may be asked for.
bool frames_per_second_allowed(int fps);

// How many times as large it may be asked to draw the sheet and the
// animation.
bool scale_allowed(int scale);

// Writes the frames of a sound container into the directory, made when
// missing, as PNG files, a contact sheet and an animated GIF; says why
// when the directory cannot be made.
ToolStatus unpack_container(ToolRun& run, const UnpackRequest& request);

}  // namespace cgreel::tools
