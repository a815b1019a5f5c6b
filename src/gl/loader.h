#pragma once
// Reads assets ahead of use: decode workers run plain jobs (image decoding, model parsing)
// from a first-in first-out queue; one GL thread runs the jobs that need OpenGL on a
// context of its own that shares objects with the main one. Texture requests are keyed by
// file path, so a file is decoded once however often it is asked for; the thread that needs
// the texture collects it with take(). Without a GL context of its own the workers still
// decode and the collecting thread uploads.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "gl/image.h"
#include "gl/texture.h"

namespace vorn::gl {

class Loader {
public:
    using Image = gl::Image;
    using Job = std::function<void()>;

    // Shared between the table, the decode job, the GL job and take().
    struct TextureJob {
        bool done = false;
        bool ok = false; // a texture or decoded pixels came out of it
        TextureDesc desc;
        Image image;
        std::unique_ptr<Texture> texture; // made on the GL thread
    };

    // makeCurrent makes the loader's own context (made sharing objects with the main one)
    // current on the calling thread and answers whether that worked; release makes no
    // context current. Either may be empty. At least one worker is started.
    Loader(std::function<bool()> makeCurrent, std::function<void()> release, int workerCount);
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    // The process's loader, null when none exists.
    static Loader* instance();
    // clamp(hardware threads / 2 - 1, 1, 4).
    static int defaultWorkerCount();
    static int workerCountFor(unsigned hardwareThreads);
    // The table key of a path: its lexically normal form as narrow text.
    static std::string pathKey(const std::filesystem::path& path);

    // Queues a decode job and wakes one worker. A job that throws is logged and then
    // onFailure runs (when given), so that whoever waits for the job's result learns that
    // it failed rather than waiting for ever; so does a job still queued when the loader goes.
    void post(Job job, Job onFailure = {});
    // Queues a job for the GL thread; false, with the job dropped unrun, when the loader is
    // stopping or has no GL context. Failures are handled as for post.
    bool postGl(Job job, Job onFailure = {});
    // Waits until the GL thread has reported on its context; true when it has one.
    bool hasGlContext();

    // Registers a texture job for the file once; a second request before take() is ignored.
    void texture(const std::filesystem::path& path, const TextureDesc& desc);
    bool isAsked(const std::filesystem::path& path);
    bool isDone(const std::filesystem::path& path);
    // Collects the job (waiting until it is done): the texture made on the loader's context,
    // or one made now on the calling thread from the decoded image, or null when there was
    // no job or nothing could be decoded. A taken key is gone.
    std::unique_ptr<Texture> take(const std::filesystem::path& path);

    int workerCount() const { return int(workers_.size()); }

private:
    struct Task {
        Job job;
        Job onFailure;
    };

    void workerLoop();
    void glLoop();
    void runTask(Task& task, const char* where);
    void runFailure(Task& task, const char* where);
    void finish(const std::shared_ptr<TextureJob>& job);
    void decode(const std::shared_ptr<TextureJob>& job, const std::filesystem::path& path);

    std::function<bool()> makeCurrent_;
    std::function<void()> release_;

    std::mutex mutex_;
    std::condition_variable workReady_;
    std::condition_variable glReady_;
    std::condition_variable jobFinished_;
    std::deque<Task> workQueue_;
    std::deque<Task> glQueue_;
    int glState_ = 0; // 0 not yet known, 1 the GL thread has its own context, -1 none
    bool stopping_ = false;
    std::unordered_map<std::string, std::shared_ptr<TextureJob>> jobs_;

    std::vector<std::thread> workers_;
    std::thread glThread_;
};

} // namespace vorn::gl
