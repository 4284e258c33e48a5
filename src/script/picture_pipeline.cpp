#include "script/picture_pipeline.hpp"

namespace cgreel::script {
namespace {

void run_worker(PicturePipeline& pipeline) {
    std::unique_lock<std::mutex> lock(pipeline.mutex);
    for (;;) {
        pipeline.work_waiting.wait(lock, [&] { return pipeline.stopping || pipeline.queue_count > 0; });
        if (pipeline.queue_count == 0) return;
        PictureJob& job = pipeline.job[pipeline.queue[pipeline.queue_first]];
        pipeline.queue_first = (pipeline.queue_first + 1) % max_jobs;
        --pipeline.queue_count;
        lock.unlock();
        convert_job(*pipeline.files, job);
        lock.lock();
        job.done = true;
        pipeline.work_finished.notify_all();
    }
}

}  // namespace

void convert_job(platform::FileLayer& files, PictureJob& job) {
    job.refusal = picture::convert_picture(*job.work, files, job.settings, job.path, job.frame);
    if (job.refusal == picture::PictureRefusal::none) container::store_frame(job.encoder, job.frame, job.stored);
}

void set_picture_jobs(PicturePipeline& pipeline, picture::PictureWork& first, picture::PictureWork* extra, int jobs) {
    pipeline.jobs = jobs;
    for (int j = 0; j < jobs; ++j) {
        pipeline.job[j].work = j == 0 ? &first : &extra[j - 1];
        pipeline.job[j].busy = false;
    }
}

void start_workers(PicturePipeline& pipeline, platform::FileLayer& files) {
    pipeline.files = &files;
    pipeline.stopping = false;
    pipeline.queue_first = 0;
    pipeline.queue_count = 0;
    pipeline.worker_count = 0;
    if (pipeline.jobs < 2) return;
    // A thread the system refuses leaves fewer workers, or none: the jobs
    // are then converted on the calling thread.
    try {
        for (; pipeline.worker_count < pipeline.jobs; ++pipeline.worker_count) {
            pipeline.workers[pipeline.worker_count] = std::thread(run_worker, std::ref(pipeline));
        }
    } catch (const std::system_error&) {
    }
}

void stop_workers(PicturePipeline& pipeline) {
    {
        const std::lock_guard<std::mutex> lock(pipeline.mutex);
        pipeline.stopping = true;
    }
    pipeline.work_waiting.notify_all();
    for (int w = 0; w < pipeline.worker_count; ++w) pipeline.workers[w].join();
    pipeline.worker_count = 0;
}

int free_job(const PicturePipeline& pipeline) {
    for (int j = 0; j < pipeline.jobs; ++j) {
        if (!pipeline.job[j].busy) return j;
    }
    return -1;
}

void submit_job(PicturePipeline& pipeline, int job) {
    PictureJob& picture_job = pipeline.job[job];
    picture_job.busy = true;
    if (pipeline.worker_count == 0) {
        convert_job(*pipeline.files, picture_job);
        picture_job.done = true;
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(pipeline.mutex);
        picture_job.done = false;
        pipeline.queue[(pipeline.queue_first + pipeline.queue_count) % max_jobs] = job;
        ++pipeline.queue_count;
    }
    pipeline.work_waiting.notify_one();
}

void wait_for_job(PicturePipeline& pipeline, int job) {
    if (pipeline.worker_count == 0) return;
    std::unique_lock<std::mutex> lock(pipeline.mutex);
    pipeline.work_finished.wait(lock, [&] { return pipeline.job[job].done; });
}

PendingLine& push_line(PicturePipeline& pipeline) {
    ++pipeline.pending_count;
    return pending_line(pipeline, pipeline.pending_count - 1);
}

void pop_line(PicturePipeline& pipeline) {
    PendingLine& line = oldest_line(pipeline);
    if (line.job >= 0) {
        wait_for_job(pipeline, line.job);
        pipeline.job[line.job].busy = false;
    }
    pipeline.first_pending = (pipeline.first_pending + 1) % pending_capacity;
    --pipeline.pending_count;
}

}  // namespace cgreel::script
