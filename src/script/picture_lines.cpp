/*
 * Takes picture lines into a ring of pending lines and finishes them in script order, while their
 * pictures may be converted on workers. A new line is counted at once, waits in make_room until it
 * has a place, and is then queued with its job. What can be seen of a line happens in
 * finish_oldest_line, on the calling thread: its console text, its stored frame, its palette
 * entries and its preview. The first line that fails ends the work, and those behind it are
 * dropped. Lines still pending at the end need finish_pending_lines to have any effect.
 */
#include "script/picture_lines.hpp"

#include <cstring>

#include "frames/frame_register.hpp"
#include "picture/conversion.hpp"
#include "script/command_rules.hpp"
#include "script/output_rules.hpp"
#include "script/script_text.hpp"

namespace cgreel::script {
namespace {

using platform::Message;

// A picture that opens but cannot be read gets the same message as one that does not open. A
// refusal without a case of its own is told as an unsupported BMP.
Message refusal_message(picture::PictureRefusal refusal) {
    switch (refusal) {
    case picture::PictureRefusal::cannot_open:
    case picture::PictureRefusal::read_failed: return Message::path_open_error;
    case picture::PictureRefusal::too_large: return Message::picture_too_large;
    case picture::PictureRefusal::unsupported_depth: return Message::unsupported_depth;
    default: return Message::unsupported_bmp;
    }
}

void report_refusal(platform::Console& console, const char* path, picture::PictureRefusal refusal) {
    platform::print_line(console, path);
    platform::print_message(console, refusal_message(refusal));
}

// A preview that fails is only told: the frame itself is sound.
void report_preview_failure(platform::Console& console, const char* path, Message reason) {
    // The console still stands behind the line's "convert" text, so a break comes first; the
    // line's ": ready" follows after the report.
    platform::print_line(console, "\r\n");
    platform::print_line(console, path);
    platform::print_message(console, reason);
    platform::print_line(console, "");
}

void write_preview(Run& run, const picture::GreyPreview& preview, const char* path) {
    switch (preview_refusal(run.files, run.inputs, path)) {
    case OutputRefusal::replaces_input: report_preview_failure(run.console, path, Message::path_replaces_input); return;
    case OutputRefusal::replaces_other_kind:
        report_preview_failure(run.console, path, Message::path_replaces_non_preview);
        return;
    case OutputRefusal::none: break;
    }
    switch (picture::write_preview_bmp(run.pipeline.preview, run.files, preview, path)) {
    case platform::WriteResult::written: return;
    case platform::WriteResult::cannot_open: report_preview_failure(run.console, path, Message::path_open_error); return;
    case platform::WriteResult::write_failed: report_preview_failure(run.console, path, Message::path_write_error); return;
    }
}

// The palette entries a picture's file gave are what the lines after it
// find there.
void keep_palette_entries(picture::Palette& run_palette, const PictureJob& job) {
    // A file that gave 16 entries replaces entries 0 to 15 and leaves the others as earlier
    // pictures set them; one that gave none changes nothing.
    const auto entries = static_cast<std::size_t>(job.palette_entries);
    std::memcpy(run_palette.blue, job.palette.blue, entries);
    std::memcpy(run_palette.green, job.palette.green, entries);
    std::memcpy(run_palette.red, job.palette.red, entries);
}

// A picture that took palette entries its file did not give, converted
// ahead of earlier pictures that may have changed them, is converted again
// from the palette they left.
picture::PictureRefusal settle_palette(PicturePipeline& pipeline, const PendingLine& line) {
    PictureJob& job = pipeline.job[line.job];
    if (job.refusal != picture::PictureRefusal::none || line.palette_exact || !job.palette_borrowed) return job.refusal;
    // The first conversion left its own result in job.palette, so the starting palette has to be
    // put back before the second.
    job.palette = pipeline.palette;
    convert_again(pipeline, line.job);
    return job.refusal;
}

void keep_undecoded_picture(Run& run, const char* path, const PictureJob& job) {
    // Only a picture recognised as another kind than BMP and then not decodable is kept; other
    // refusals leave the run's record as it was.
    if (job.refusal != picture::PictureRefusal::undecodable || job.kind == picture::PictureKind::bmp) return;
    std::strcpy(run.undecoded_path, path);
    run.undecoded_kind = job.kind;
}

// Prints the oldest line's console text and writes its preview; the failure
// of a picture that could not be loaded.
ScriptResult finish_oldest_line(Run& run) {
    PicturePipeline& pipeline = run.pipeline;
    // This refers to a place in the ring that push_line uses again, so the line must not be read
    // once it is popped.
    const PendingLine& line = oldest_line(pipeline);
    platform::print_format(run.console, "convert %s", line.input_path);
    // A repeat of an earlier frame has no job: it prints its path and ": ready", and a preview
    // named on it is neither mentioned nor written.
    if (line.job >= 0) {
        const bool has_preview = line.preview_path[0] != '\0';
        if (has_preview) platform::print_format(run.console, ": output %s", line.preview_path);
        // Until the job is done a worker may still be writing its fields, so nothing of it is read
        // before this.
        wait_for_job(pipeline, line.job);
        const picture::PictureRefusal refusal = settle_palette(pipeline, line);
        if (refusal != picture::PictureRefusal::none) {
            report_refusal(run.console, line.input_path, refusal);
            keep_undecoded_picture(run, line.input_path, pipeline.job[line.job]);
            // The failed line stays in the ring with its job busy; the callers release both
            // through drop_pending_lines.
            return {ScriptStatus::picture_unreadable, line.line_number};
        }
        const PictureJob& job = pipeline.job[line.job];
        frames::add_stored_frame(run.frames, job.frame_index, job.stored);
        keep_palette_entries(pipeline.palette, job);
        // The picture joins the inputs before the preview is written, so that a preview naming its
        // own source picture is refused.
        platform::remember_input(run.inputs, job.file_identity);
        if (has_preview) write_preview(run, job.preview, line.preview_path);
    }
    platform::write_text(run.console, ": ready\r\n");
    pop_line(pipeline);
    return script_ran;
}

// A pending preview may be the picture a later line reads: that line must
// see it written. A picture that is not there yet may be such a preview too.
bool may_read_a_pending_preview(Run& run, const char* input_path) {
    platform::FileStatus input{};
    bool input_known = false;
    for (int i = 0; i < run.pipeline.pending_count; ++i) {
        const PendingLine& line = pending_line(run.pipeline, i);
        if (line.preview_path[0] == '\0') continue;
        // The input's status is asked for once, and only when some pending line has a preview at
        // all.
        if (!input_known) {
            input = platform::status_of(run.files, input_path);
            if (input.kind == platform::FileKind::missing) return true;
            input_known = true;
        }
        const platform::FileStatus preview = platform::status_of(run.files, line.preview_path);
        // Identities are compared instead of paths, so two spellings of one file still match. A
        // preview that does not exist yet cannot be the input, which does.
        if (preview.kind != platform::FileKind::missing && preview.identity == input.identity) return true;
    }
    return false;
}

// Repeats are passed over because they bring no palette entries; only a line with a job can still
// change the palette.
bool conversion_pending(PicturePipeline& pipeline) {
    for (int i = 0; i < pipeline.pending_count; ++i) {
        if (pending_line(pipeline, i).job >= 0) return true;
    }
    return false;
}

// Makes room for one more line, with a free job when it converts.
ScriptResult make_room(Run& run, bool converts, const char* input_path) {
    PicturePipeline& pipeline = run.pipeline;
    if (converts && may_read_a_pending_preview(run, input_path)) {
        // All pending lines are finished, not only the one whose preview matters, since lines may
        // only end in order.
        const ScriptResult earlier = finish_pending_lines(run);
        if (earlier.status != ScriptStatus::ok) return earlier;
    }
    // A repeat needs just a place in the ring, a converting line a free job too. With 2 jobs, 4
    // pictures can be in flight, so a fifth finishes the oldest line first. Each busy job belongs
    // to a pending line, so finishing lines does free one.
    while (pending_full(pipeline) || (converts && free_job(pipeline) < 0)) {
        const ScriptResult earlier = finish_oldest_line(run);
        if (earlier.status != ScriptStatus::ok) {
            drop_pending_lines(run);
            return earlier;
        }
    }
    return script_ran;
}

ScriptResult queue_picture_line(Run& run, std::int32_t index, bool converts, const char* input_path,
                                const char* preview_path, std::int32_t line_number) {
    const ScriptResult room = make_room(run, converts, input_path);
    if (room.status != ScriptStatus::ok) return room;
    PicturePipeline& pipeline = run.pipeline;
    // Asked before push_line, which would count the new line too, with whatever job number its
    // place last held. With no conversion pending, pipeline.palette is already what this line must
    // start from.
    const bool palette_exact = !conversion_pending(pipeline);
    PendingLine& line = push_line(pipeline);
    line.line_number = line_number;
    line.palette_exact = palette_exact;
    std::strcpy(line.input_path, input_path);
    std::strcpy(line.preview_path, preview_path);
    line.job = converts ? free_job(pipeline) : -1;
    if (converts) {
        PictureJob& job = pipeline.job[line.job];
        // The job gets its own copy, since later setting commands change run.settings while a
        // worker may still be converting.
        job.settings = run.settings;
        std::strcpy(job.path, input_path);
        job.frame_index = index;
        job.keeps_preview = preview_path[0] != '\0';
        job.palette = pipeline.palette;
        submit_job(pipeline, line.job);
    }
    // One picture at a time: the line ends before the next is read, as if
    // there were no pipeline.
    if (pipeline.jobs == 1) return finish_pending_lines(run);
    return script_ran;
}

}  // namespace

ScriptResult convert_image_line(Run& run, const Command& command) {
    if (frames::register_full(run.frames)) return failure(ScriptStatus::too_many_frames);
    PicturePaths paths;
    Finding refusal;
    // The paths are joined before anything is registered, so a refused line leaves the frame
    // register unchanged. Earlier lines stay pending then, for the caller to finish or drop.
    if (!join_picture_paths(run.settings, command, paths, refusal)) {
        return {ScriptStatus::path_too_long, command.line};
    }
    // Taken before count_frame raises the count, so this is the new frame's own index.
    const std::int32_t index = run.frames.frame_count;
    const bool converts = frames::register_image_path(run.frames, paths.input) >= 0;
    // Counted now: the line either comes to its end or ends the run.
    frames::count_frame(run.frames);
    return queue_picture_line(run, index, converts, paths.input, paths.preview, command.line);
}

ScriptResult finish_pending_lines(Run& run) {
    while (run.pipeline.pending_count > 0) {
        const ScriptResult result = finish_oldest_line(run);
        if (result.status != ScriptStatus::ok) {
            drop_pending_lines(run);
            return result;
        }
    }
    return script_ran;
}

// pop_line waits for each line's job, so no worker is still busy with a dropped picture when this
// returns.
void drop_pending_lines(Run& run) {
    while (run.pipeline.pending_count > 0) pop_line(run.pipeline);
}

}  // namespace cgreel::script
