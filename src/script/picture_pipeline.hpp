// Picture lines in flight. The script is read line by line in order; each
// new picture is loaded, resampled and quantised by one of up to `jobs`
// workers while the lines after it are read, and every line is finished
// (its console text, its preview, its place among the run's inputs) in
// script order. Nothing a line shows or writes can tell how many pictures
// were in flight.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "common/level_frame.hpp"
#include "container/pics_codec.hpp"
#include "frames/frame_register.hpp"
#include "picture/conversion.hpp"
#include "picture/conversion_settings.hpp"
#include "picture/preview_writer.hpp"
#include "platform/file_layer.hpp"
#include "script/script_run.hpp"

namespace cgreel::script {

// Pictures in flight for each worker: one to convert, one waiting, so that a
// worker goes on while its last picture's line waits for the lines before it.
inline constexpr int pictures_per_worker = 2;
inline constexpr int max_pictures = pictures_per_worker * max_jobs;

// One picture in flight, from its line's reading to its line's end: what it
// is converted from, and what its line's end needs of it, kept here so that
// its worker's working set can go on to the next picture.
struct PictureJob {
    picture::ConversionSettings settings;  // as they were when its line was read
    char path[word_capacity];
    std::int32_t frame_index;  // its place in the frame register
    bool keeps_preview;
    // The palette the picture starts from; once converted, as its file left
    // it.
    picture::Palette palette;
    picture::PictureRefusal refusal;
    picture::PictureKind kind;  // of a picture its file was read as
    std::int32_t palette_entries;  // how many its file gave
    bool palette_borrowed;
    platform::FileIdentity file_identity;
    frames::StoredFrame stored;
    picture::GreyPreview preview;
    bool busy;  // from its line's reading to its line's end
    bool done;  // converted; written by the worker
};

// What one worker converts with; the first one's serves the calling thread
// when there are no workers.
struct PictureWorker {
    picture::PictureWork* work;
    LevelFrame frame;
    container::PicsEncoder encoder;
    std::thread thread;
};

// A picture line read but not finished.
struct PendingLine {
    std::int32_t line_number;
    int job;             // -1 for a repeat of an earlier frame
    bool palette_exact;  // its job started from the palette every line before it left
    char input_path[word_capacity];
    char preview_path[word_capacity];  // empty: no preview
};

inline constexpr int pending_capacity = 2 * max_jobs;

struct PicturePipeline {
    int jobs;  // workers, each with a working set of its own
    bool codes_pics;  // whether each frame is coded as PICS as it is made
    int picture_count;  // pictures in flight at most
    platform::FileLayer* files;
    PictureWorker worker[max_jobs];
    PictureJob job[max_pictures];
    PendingLine pending[pending_capacity];  // a ring, oldest first
    int first_pending;
    int pending_count;
    // The palette as the finished lines leave it: entries beyond a file's own
    // palette show what an earlier picture put there.
    picture::Palette palette;
    // The finished lines' previews are written through it.
    picture::PreviewWriter preview;
    std::mutex mutex;
    // Held by the one picture kept whole that is decoded at a time.
    std::mutex whole_pictures;
    std::condition_variable work_waiting;
    std::condition_variable work_finished;
    int queue[max_pictures];  // jobs waiting for a worker, a ring
    int queue_first;
    int queue_count;
    int awaited_job;  // the job the calling thread waits for, or -1
    bool stopping;
    int worker_count;
};

// Gives the pipeline its working sets: first, and jobs - 1 more in extra.
void set_picture_jobs(PicturePipeline& pipeline, picture::PictureWork& first, picture::PictureWork* extra, int jobs);

// With more than one job, starts a worker a job; without any, jobs run on
// the calling thread when they are submitted.
void start_workers(PicturePipeline& pipeline, platform::FileLayer& files);

// Waits for the jobs in flight and ends the workers.
void stop_workers(PicturePipeline& pipeline);

// A job that no line holds, or -1.
int free_job(const PicturePipeline& pipeline);

// Converts the job's picture, on a worker or at once.
void submit_job(PicturePipeline& pipeline, int job);

// Converts the job's picture again, from the palette it holds now, before
// any other waiting; returns once it is done.
void convert_again(PicturePipeline& pipeline, int job);

void wait_for_job(PicturePipeline& pipeline, int job);

// Line i of those not finished, 0 the oldest.
inline PendingLine& pending_line(PicturePipeline& pipeline, int i) {
    return pipeline.pending[(pipeline.first_pending + i) % pending_capacity];
}

// The oldest line not finished; the pipeline holds at least one.
inline PendingLine& oldest_line(PicturePipeline& pipeline) { return pending_line(pipeline, 0); }

inline bool pending_full(const PicturePipeline& pipeline) { return pipeline.pending_count == pending_capacity; }

PendingLine& push_line(PicturePipeline& pipeline);

// Ends the oldest line, and its job with it.
void pop_line(PicturePipeline& pipeline);

}  // namespace cgreel::script
