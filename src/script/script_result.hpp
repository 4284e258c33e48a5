// How a run of a script ended.
#pragma once

#include <cstdint>

namespace cgreel::script {

// Why a run ended before the end of its script; ok when it did not.
enum class ScriptStatus {
    ok,
    no_script,
    script_unreadable,
    script_too_large,
    area_range,
    offset_range,
    path_too_long,
    too_many_frames,
    picture_unreadable,
    speed_range,
    format_word,
    container_unopenable,
    container_unwritable,
    container_replaces_input,
    container_replaces_other_file,
};

struct ScriptResult {
    ScriptStatus status;
    // The script line of a picture line that failed, as the report shows it;
    // 0 for every other end.
    std::int32_t line_number;
    // The line the run stopped at, whatever its kind; 0 when it stopped
    // before the first.
    std::int32_t stopped_line = 0;
};

inline constexpr ScriptResult script_ran{ScriptStatus::ok, 0};

inline ScriptResult failure(ScriptStatus status) { return {status, 0}; }

}  // namespace cgreel::script
