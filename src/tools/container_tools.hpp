// cgreel --info FILE and cgreel --unpack FILE DIR [--fps N] [--scale N]: a
// container checked field by field, and turned into pictures anyone can
// open. Each tool prints its own report; what it returns says only whether
// it did everything it was asked.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/console.hpp"

namespace cgreel::tools {

struct ToolRun;

struct ToolRunDeleter {
    void operator()(ToolRun* run) const;
};

using ToolRunHandle = std::unique_ptr<ToolRun, ToolRunDeleter>;

// The tools' working set on the console and the system's files; null
// without the memory for it.
ToolRunHandle make_tool_run(platform::Console console);

enum class ToolStatus { done, failed };

// Checks the container at path and lists its frames: done when it is sound.
// Each tool's text has reached the console when it returns.
ToolStatus show_container(ToolRun& run, const char* path);

// Asks for the container's own speed, as far as a GIF can play it.
inline constexpr int container_fps = 0;

// Draws the sheet and the animation at the frames' own size.
inline constexpr int unscaled = 1;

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
