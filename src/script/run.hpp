// The run context: everything one run of a script works on, made once. The
// driver owns the one instance; the script layer hands each stage below only
// its own part of it.
#pragma once

#include <cstdint>

#include "container/container_writer.hpp"
#include "frames/frame_register.hpp"
#include "picture/conversion.hpp"
#include "picture/conversion_settings.hpp"
#include "platform/console.hpp"
#include "platform/files.hpp"
#include "script/check_state.hpp"
#include "script/picture_pipeline.hpp"
#include "script/script_parser.hpp"
#include "script/script_result.hpp"
#include "script/script_text.hpp"

namespace cgreel::script {

struct Run {
    platform::Console console;
    platform::FileLayer files;
    // The script and every picture loaded so far, which no output replaces,
    // and the pause file the driver wrote.
    platform::InputFiles inputs;
    ScriptText text;
    LineBuffer line;
    Command command;  // the line's, as read
    picture::ConversionSettings settings;
    frames::FrameRegister frames;
    // The first picture's working set; the others of a run with more
    // pictures in flight are made by the driver at the start.
    picture::PictureWork picture;
    container::ContainerWork container;
    PicturePipeline pipeline;
    CheckState check;  // of a check only
    // The picture a run stopped at when it was a PNG or a JPEG that did not
    // decode, which the console's text calls a BMP; empty otherwise.
    char undecoded_path[word_capacity] = "";
    picture::PictureKind undecoded_kind = picture::PictureKind::bmp;
};



}  // namespace cgreel::script
