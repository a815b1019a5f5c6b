/*
 * Runs queued jobs on worker threads and on one GL thread, and hands finished textures to whoever
 * asks for them. A texture request enters the job table, is decoded by a worker, goes on to the GL
 * thread if that has a context, and ends in finish, which wakes take. One mutex guards both
 * queues, the table and the state flags; jobs and failure handlers run with it released, since
 * they lock it themselves. On shutdown the workers leave their queue unfinished, whereas the GL
 * thread empties its own first.
 */
#include "gl/loader.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include <GL/glew.h>

#include "app/core/log.h"
#include "platform/threads.h"

namespace vorn::gl {
namespace {

std::atomic<Loader*> g_instance{nullptr};

constexpr int kRowsPerBand = 64;

} // namespace

Loader* Loader::instance() { return g_instance.load(); }

// Examples: 8 hardware threads give 3 workers, 16 give 7 clamped to 4, and 0 (the count is
// unknown) gives -1 clamped to 1.
int Loader::workerCountFor(unsigned hardwareThreads) { return std::clamp(int(hardwareThreads / 2) - 1, 1, 4); }

int Loader::defaultWorkerCount() { return workerCountFor(std::thread::hardware_concurrency()); }

// Purely textual: "a/./b/../c.png" becomes "a/c.png", but the disk is not consulted, so a relative
// and an absolute path to one file are two keys.
std::string Loader::pathKey(const std::filesystem::path& path) { return path.lexically_normal().generic_string(); }

Loader::Loader(std::function<bool()> makeCurrent, std::function<void()> release, int workerCount)
    : makeCurrent_(std::move(makeCurrent)), release_(std::move(release)) {
    g_instance.store(this);
    const int n = std::max(1, workerCount);
    workers_.reserve(size_t(n));
    for (int i = 0; i < n; ++i) workers_.push_back(platform::startThread([this] { workerLoop(); }));
    glThread_ = platform::startThread([this] { glLoop(); });
}

Loader::~Loader() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workReady_.notify_all();
    glReady_.notify_all();
    for (auto& t : workers_) t.join();
    glThread_.join();
    Loader* self = this;
    // Clears the pointer only if it still names this loader; one constructed later keeps its
    // place.
    g_instance.compare_exchange_strong(self, nullptr);
    // Jobs that never ran end as failures, so that nobody waits for their results for ever.
    std::deque<Task> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(workQueue_);
        for (Task& t : glQueue_) dropped.push_back(std::move(t));
        glQueue_.clear();
    }
    // Runs after the lock is released, because a texture job's handler calls finish, which takes
    // mutex_ again.
    for (Task& t : dropped)
        if (t.onFailure) runFailure(t, "dropped");
    std::lock_guard lock(mutex_);
    jobs_.clear();
}

// No exception may leave a thread function, as that would end the process. The failure handler can
// therefore follow a job that had already done part of its work.
void Loader::runTask(Task& task, const char* where) {
    try {
        task.job();
        return;
    } catch (const std::exception& e) {
        logWarn("loader: a {} job failed: {}", where, e.what());
    } catch (...) {
        logWarn("loader: a {} job failed", where);
    }
    if (task.onFailure) runFailure(task, where);
}

void Loader::runFailure(Task& task, const char* where) {
    try {
        task.onFailure();
    } catch (...) {
        logError("loader: the failure handler of a {} job failed too", where);
    }
}

void Loader::workerLoop() {
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            workReady_.wait(lock, [this] { return stopping_ || !workQueue_.empty(); });
            // Leaves even with jobs still queued; the destructor gives those to their failure
            // handlers.
            if (stopping_) return;
            task = std::move(workQueue_.front());
            workQueue_.pop_front();
        }
        runTask(task, "decode");
    }
}

void Loader::glLoop() {
    // A context is current per thread, so this has to be called here and not in the constructor.
    // An empty makeCurrent counts as having no context.
    const bool current = makeCurrent_ ? makeCurrent_() : false;
    {
        std::lock_guard lock(mutex_);
        glState_ = current ? 1 : -1;
    }
    // hasGlContext waits on the same condition as take, hence notify_all: a single wake-up could
    // reach the wrong waiter.
    jobFinished_.notify_all();
    if (!current) return;
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            glReady_.wait(lock, [this] { return stopping_ || !glQueue_.empty(); });
            // Stopping alone does not end the loop: jobs accepted before it still run, and the
            // context is released once the queue is empty.
            if (glQueue_.empty()) {
                lock.unlock();
                if (release_) release_();
                return;
            }
            task = std::move(glQueue_.front());
            glQueue_.pop_front();
        }
        runTask(task, "GL");
    }
}

void Loader::post(Job job, Job onFailure) {
    {
        std::lock_guard lock(mutex_);
        workQueue_.push_back(Task{std::move(job), std::move(onFailure)});
    }
    workReady_.notify_one();
}

bool Loader::postGl(Job job, Job onFailure) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || glState_ < 0) return false;
        glQueue_.push_back(Task{std::move(job), std::move(onFailure)});
    }
    glReady_.notify_one();
    return true;
}

bool Loader::hasGlContext() {
    std::unique_lock lock(mutex_);
    jobFinished_.wait(lock, [this] { return glState_ != 0; });
    return glState_ > 0;
}

// The last step for a job: its texture or pixels must be settled before this call, since ok is
// worked out from them and a waiter reads them as soon as done is set.
void Loader::finish(const std::shared_ptr<TextureJob>& job) {
    {
        std::lock_guard lock(mutex_);
        job->ok = job->texture != nullptr || job->image.pixels != nullptr;
        job->done = true;
    }
    jobFinished_.notify_all();
}

void Loader::decode(const std::shared_ptr<TextureJob>& job, const std::filesystem::path& path) {
    // The result can be ignored: the job's image starts empty and load leaves it so on failure, so
    // null pixels tell the same.
    job->image.load(path);
    const bool hasPixels = job->image.pixels != nullptr;
    // The levels are made here either way: without the loader's own context the collecting
    // thread then only uploads them.
    if (hasPixels && job->desc.mipmaps) job->image.buildMips();
    if (hasPixels && hasGlContext()) {
        const bool queued = postGl(
            [this, job] {
                auto texture = std::make_unique<Texture>();
                texture->uploadInSlices(job->image, job->desc, kRowsPerBand);
                glFinish(); // complete before anyone draws it on another context
                job->image.releasePixels();
                job->texture = std::move(texture);
                finish(job);
            },
            [this, job] {
                // With the pixels gone and no texture set, finish records ok as false and take
                // returns null.
                job->image.releasePixels();
                finish(job);
            });
        // The queued job or its failure handler now calls finish; doing it here too would wake
        // take before the texture exists.
        if (queued) return;
    }
    finish(job);
}

void Loader::texture(const std::filesystem::path& path, const TextureDesc& desc) {
    auto job = std::make_shared<TextureJob>();
    job->desc = desc;
    {
        std::lock_guard lock(mutex_);
        // The first request wins, its desc included, until take removes the key.
        if (!jobs_.emplace(pathKey(path), job).second) return;
    }
    post([this, job, path] { decode(job, path); },
         [this, job] {
             job->image.releasePixels();
             finish(job);
         });
}

bool Loader::isAsked(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    return jobs_.count(pathKey(path)) != 0;
}

// True for a failed job as well; false for a path never asked for or already taken.
bool Loader::isDone(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    auto it = jobs_.find(pathKey(path));
    return it != jobs_.end() && it->second->done;
}

std::unique_ptr<Texture> Loader::take(const std::filesystem::path& path) {
    std::shared_ptr<TextureJob> job;
    {
        std::unique_lock lock(mutex_);
        auto it = jobs_.find(pathKey(path));
        if (it == jobs_.end()) return nullptr;
        job = it->second;
        // Erased before the wait, so a new request for the path starts a fresh job; the local
        // shared_ptr keeps this one alive.
        jobs_.erase(it);
        jobFinished_.wait(lock, [&] { return job->done; });
    }
    if (job->texture) return std::move(job->texture);
    if (!job->image.pixels) return nullptr;
    auto texture = std::make_unique<Texture>();
    // Uploads on the calling thread, which needs a current GL context for it.
    texture->upload(job->image, job->desc);
    job->image.releasePixels();
    return texture;
}

} // namespace vorn::gl
