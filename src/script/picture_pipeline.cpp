/*
 * Converts pictures on worker threads fed from a ring of job numbers, and keeps the ring of
 * pending lines for the calling thread. set_picture_jobs comes before start_workers, as it sets
 * how many workers to start and what each works with. A job is marked busy and queued, converted
 * by a worker, marked done, and freed when its line is popped. From queueing until done its
 * contents belong to the worker, otherwise to the calling thread; the mutex guards the queue and
 * the done marks. Without workers, submit_job converts the picture itself.
 */
#include "script/picture_pipeline.hpp"

#include "container/container_writer.hpp"

namespace cgreel::script {
namespace {

// Everything the job's line needs of the picture is taken out of the working
// set, which the worker's next picture overwrites.
void convert_job(PictureWorker& worker, platform::FileLayer& files, bool codes_pics, PictureJob& job) {
    picture::PictureWork& work = *worker.work;
    work.reader.palette.colours = job.palette;
    job.refusal = picture::convert_picture(work, files, job.settings, job.path, worker.frame);
    job.kind = work.reader.decoder.kind;
    // After a refusal only the refusal and the kind are new; the other results may be left from an
    // earlier picture in this job.
    if (job.refusal != picture::PictureRefusal::none) return;
    container::store_frame(worker.encoder, worker.frame, codes_pics, job.stored);
    job.palette = work.reader.palette.colours;
    job.palette_entries = work.reader.palette.file_entries;
    job.palette_borrowed = picture::palette_borrowed(work.reader);
    job.file_identity = work.reader.input_identity;
    if (job.keeps_preview) picture::keep_grey_preview(work.planes, job.preview);
}

void run_worker(PicturePipeline& pipeline, PictureWorker& worker) {
    std::unique_lock<std::mutex> lock(pipeline.mutex);
    for (;;) {
        pipeline.work_waiting.wait(lock, [&] { return pipeline.stopping || pipeline.queue_count > 0; });
        // A worker told to stop leaves only when the queue is empty, so jobs already queued are
        // still converted.
        if (pipeline.queue_count == 0) return;
        const int index = pipeline.queue[pipeline.queue_first];
        pipeline.queue_first = (pipeline.queue_first + 1) % max_pictures;
        --pipeline.queue_count;
        // The lock is released during the conversion, or the workers would convert one at a time
        // and the calling thread could not queue more.
        lock.unlock();
        convert_job(worker, *pipeline.files, pipeline.codes_pics, pipeline.job[index]);
        lock.lock();
        pipeline.job[index].done = true;
        if (pipeline.awaited_job == index) pipeline.work_finished.notify_one();
    }
}

// Queues the job, at the front or the back, and wakes a worker for it.
void queue_job(PicturePipeline& pipeline, int job, bool first) {
    {
        const std::lock_guard<std::mutex> lock(pipeline.mutex);
        pipeline.job[job].done = false;
        if (first) {
            // Adding max_pictures - 1 steps back by one without going negative: from place 0 it
            // reaches the last place.
            pipeline.queue_first = (pipeline.queue_first + max_pictures - 1) % max_pictures;
            pipeline.queue[pipeline.queue_first] = job;
        } else {
            pipeline.queue[(pipeline.queue_first + pipeline.queue_count) % max_pictures] = job;
        }
        ++pipeline.queue_count;
    }
    pipeline.work_waiting.notify_one();
}

// Without workers the calling thread converts, with the first working set.
bool converted_here(PicturePipeline& pipeline, int job) {
    if (pipeline.worker_count > 0) return false;
    convert_job(pipeline.worker[0], *pipeline.files, pipeline.codes_pics, pipeline.job[job]);
    pipeline.job[job].done = true;
    return true;
}

}  // namespace

void set_picture_jobs(PicturePipeline& pipeline, picture::PictureWork& first, picture::PictureWork* extra, int jobs) {
    pipeline.jobs = jobs;
    pipeline.picture_count = pictures_per_worker * jobs;
    for (int j = 0; j < jobs; ++j) {
        pipeline.worker[j].work = j == 0 ? &first : &extra[j - 1];
        pipeline.worker[j].work->reader.decoder.whole_pictures = jobs > 1 ? &pipeline.whole_pictures : nullptr;
    }
    for (int j = 0; j < pipeline.picture_count; ++j) pipeline.job[j].busy = false;
}

void start_workers(PicturePipeline& pipeline, platform::FileLayer& files) {
    pipeline.files = &files;
    pipeline.stopping = false;
    pipeline.queue_first = 0;
    pipeline.queue_count = 0;
    pipeline.awaited_job = -1;
    pipeline.worker_count = 0;
    if (pipeline.jobs < 2) return;
    // A thread the system refuses leaves fewer workers, or none: the jobs
    // are then converted on the calling thread.
    try {
        // The count rises only after a thread has started, so it matches the threads there are to
        // join. If the second of 2 is refused, it stays 1, while 4 pictures may still be in
        // flight.
        for (; pipeline.worker_count < pipeline.jobs; ++pipeline.worker_count) {
            PictureWorker& worker = pipeline.worker[pipeline.worker_count];
            worker.thread = std::thread(run_worker, std::ref(pipeline), std::ref(worker));
        }
    } catch (const std::system_error&) {
    }
}

void stop_workers(PicturePipeline& pipeline) {
    {
        // Setting the flag under the mutex keeps a worker from missing it between testing its
        // condition and going to sleep.
        const std::lock_guard<std::mutex> lock(pipeline.mutex);
        pipeline.stopping = true;
    }
    pipeline.work_waiting.notify_all();
    for (int w = 0; w < pipeline.worker_count; ++w) pipeline.worker[w].thread.join();
    pipeline.worker_count = 0;
}

// No lock is needed: busy is read and written by the calling thread alone, never by a worker.
int free_job(const PicturePipeline& pipeline) {
    for (int j = 0; j < pipeline.picture_count; ++j) {
        if (!pipeline.job[j].busy) return j;
    }
    return -1;
}

void submit_job(PicturePipeline& pipeline, int job) {
    pipeline.job[job].busy = true;
    if (!converted_here(pipeline, job)) queue_job(pipeline, job, false);
}

// The job must be done before this is called, or two workers could write to it at once. It goes to
// the front because the calling thread waits for it.
void convert_again(PicturePipeline& pipeline, int job) {
    if (converted_here(pipeline, job)) return;
    queue_job(pipeline, job, true);
    wait_for_job(pipeline, job);
}

void wait_for_job(PicturePipeline& pipeline, int job) {
    if (pipeline.worker_count == 0) return;
    std::unique_lock<std::mutex> lock(pipeline.mutex);
    pipeline.awaited_job = job;
    // The condition is tested before sleeping, so a job that finished earlier returns at once.
    pipeline.work_finished.wait(lock, [&] { return pipeline.job[job].done; });
    pipeline.awaited_job = -1;
}

// The ring must not be full, or this would hand out the oldest line's place. The place keeps its
// old contents, so the caller fills in every field.
PendingLine& push_line(PicturePipeline& pipeline) {
    ++pipeline.pending_count;
    return pending_line(pipeline, pipeline.pending_count - 1);
}

void pop_line(PicturePipeline& pipeline) {
    PendingLine& line = oldest_line(pipeline);
    if (line.job >= 0) {
        // Waiting comes before the job is freed; otherwise free_job could give it to a new line
        // while a worker still writes to it.
        wait_for_job(pipeline, line.job);
        pipeline.job[line.job].busy = false;
    }
    pipeline.first_pending = (pipeline.first_pending + 1) % pending_capacity;
    --pipeline.pending_count;
}

}  // namespace cgreel::script
