/*
 * Exercises the background texture loader from its thread counts up to finished GL textures. A
 * request is queued under a key made from its path and decoded on a worker; the pixels are then
 * uploaded on the loader's GL thread if it has a context, or by the thread that collects them.
 * Collecting ends the request, so a second take returns null. Gates hold the threads still where a
 * test depends on order, and polling with eventually stands in for fixed waits. The last tests
 * reach the loader through a texture cache, which is handed only a locator.
 */
#include "gl/loader.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <SDL2/SDL.h>

#include "app/core/asset_locator.h"
#include "gl/image.h"
#include "gl/texture_cache.h"
#include "image_files.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::eventually;
using vorn::test::Gate;
using vorn::test::LogCapture;
using vorn::test::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Needs a current context. The given size must be that of the level itself, because GL writes the
// whole level whatever the buffer holds: level 1 of a 16 x 8 texture is 8 x 4, so 128 bytes. The
// texture stays bound afterwards.
std::vector<unsigned char> readLevel(const gl::Texture& t, int level, int w, int h) {
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 4);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

} // namespace

TEST(LoaderWorkers, CountFromTheHardwareThreads) {
    struct Case {
        unsigned threads;
        int workers;
    };
    // The expected counts fit half the threads less one, held between 1 and 4: 8 gives 3, 10 gives
    // 4, and 64 would give 31 but stops at 4. Zero is what the standard library reports when the
    // thread count is unknown.
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{4, 1}, Case{6, 2}, Case{8, 3}, Case{10, 4},
                          Case{16, 4}, Case{64, 4}})
        EXPECT_EQ(gl::Loader::workerCountFor(c.threads), c.workers) << c.threads;
}

TEST(LoaderWorkers, AtLeastOneWorkerAndTheProcessInstance) {
    EXPECT_EQ(gl::Loader::instance(), nullptr);
    // Each loader dies at the end of its round, so the next one can register as the instance. Zero
    // and -3 are raised to 1, while 3 stands.
    for (int asked : {0, -3, 3}) {
        gl::Loader loader(nullptr, nullptr, asked);
        EXPECT_EQ(loader.workerCount(), std::max(1, asked));
        EXPECT_EQ(gl::Loader::instance(), &loader);
    }
    EXPECT_EQ(gl::Loader::instance(), nullptr);
}

TEST(LoaderWorkers, PathsThatNormaliseAlikeShareAKey) {
    // Dropping "." and folding "b/.." turns the first path into a/c.png. Letter case still
    // separates keys.
    EXPECT_EQ(gl::Loader::pathKey("a/./b/../c.png"), gl::Loader::pathKey("a/c.png"));
    EXPECT_NE(gl::Loader::pathKey("a/c.png"), gl::Loader::pathKey("a/C.png"));
}

// The first callback reports whether a context could be made current. When it says no, postGl
// returns false and drops the job instead of running it on the caller's thread.
TEST(LoaderJobs, WithoutAGlContextGlJobsAreRefusedUnrun) {
    gl::Loader loader([] { return false; }, nullptr, 1);
    EXPECT_FALSE(loader.hasGlContext());
    bool ran = false;
    EXPECT_FALSE(loader.postGl([&] { ran = true; }));
    EXPECT_FALSE(ran);
}

TEST(LoaderJobs, AThrowingJobEndsAsAFailedOneAndTheThreadsGoOn) {
    LogCapture log;
    // The GL thread needs no real context for jobs that make no GL call.
    gl::Loader loader([] { return true; }, nullptr, 1);
    ASSERT_TRUE(loader.hasGlContext());
    std::atomic<int> failed{0}, after{0};
    // With a single worker, the last decode job can run only if that thread outlived both throws
    // before it. The same holds for the GL thread and its second job.
    loader.post([] { throw std::runtime_error("bad model"); }, [&] { ++failed; });
    loader.post([] { throw 42; }); // no failure handler: logged only
    loader.post([&] { ++after; });
    ASSERT_TRUE(loader.postGl([] { throw std::runtime_error("bad buffer"); }, [&] { ++failed; }));
    ASSERT_TRUE(loader.postGl([&] { ++after; }));
    ASSERT_TRUE(eventually([&] { return failed == 2 && after == 2; }));
    EXPECT_TRUE(log.contains("loader: a decode job failed: bad model"));
    EXPECT_TRUE(log.contains("loader: a GL job failed: bad buffer"));
    EXPECT_TRUE(log.contains("loader: a decode job failed"));
}

TEST(LoaderJobs, StoppingDropsQueuedDecodesButRunsQueuedGlJobs) {
    auto loader = std::make_unique<gl::Loader>([] { return true; }, nullptr, 1);
    ASSERT_TRUE(loader->hasGlContext());
    Gate worker, glThread;
    std::atomic<int> decodes{0}, glJobs{0};
    loader->post(worker.job());
    loader->post([&] { ++decodes; });
    ASSERT_TRUE(loader->postGl(glThread.job()));
    ASSERT_TRUE(loader->postGl([&] { ++glJobs; }));
    // Both gate jobs must be running before the stop begins. One still queued on the worker could
    // be dropped like the decode behind it.
    ASSERT_TRUE(eventually([&] { return worker.entered && glThread.entered; }));

    // The destroyer thread changes the unique_ptr itself, so this thread probes through a plain
    // pointer. The object stays alive meanwhile because its threads are still held at the gates.
    // Empty probe jobs accepted before the stop do not touch the count.
    gl::Loader* raw = loader.get();
    std::thread destroyer([&] { loader.reset(); });
    // Once stopping, the loader refuses GL jobs; only then let the blocked jobs go on.
    ASSERT_TRUE(eventually([&] { return !raw->postGl([] {}); }));
    worker.open.set_value();
    glThread.open.set_value();
    destroyer.join();
    EXPECT_EQ(decodes, 0);
    EXPECT_EQ(glJobs, 1);
    EXPECT_EQ(gl::Loader::instance(), nullptr);
}

// Half of the eight askers spell the path with an extra ".", yet one failure is logged, so all the
// requests met under one key. A failed decode still counts as done, and take clears its entry.
TEST(LoaderJobs, ACorruptFileAskedFromManyThreadsIsDecodedOnce) {
    TempDir dir;
    const fs::path bad = dir.write("bad.png", "not an image");
    LogCapture log;
    gl::Loader loader(nullptr, nullptr, 4);
    std::vector<std::thread> askers;
    for (int i = 0; i < 8; ++i)
        askers.emplace_back([&, i] { loader.texture(i % 2 ? dir.path() / "." / "bad.png" : bad, {}); });
    for (auto& t : askers) t.join();
    EXPECT_TRUE(loader.isAsked(bad));
    ASSERT_TRUE(eventually([&] { return loader.isDone(bad); }));
    EXPECT_EQ(loader.take(bad), nullptr); // nothing decoded: no texture
    EXPECT_EQ(log.count("texture load failed: "), 1);
    EXPECT_FALSE(loader.isAsked(bad));
}

TEST(LoaderJobs, TakeOfAPathNeverAskedReturnsAtOnce) {
    gl::Loader loader(nullptr, nullptr, 1);
    EXPECT_EQ(loader.take("never/asked.png"), nullptr);
    EXPECT_FALSE(loader.isDone("never/asked.png"));
}

namespace {

// The loader's own context the way the game makes it: on the main thread, sharing the
// main context's objects, then made current on the loader's GL thread.
class LoaderGl : public vorn::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        png = vorn::test::writePatternPng(dir / "tex" / "pattern.png", 16, 8);
    }
    // The shared context goes before the base class tears down the window it was made from.
    void TearDown() override {
        shared.reset();
        GlTest::TearDown();
    }
    void makeSharedContext() {
        shared = std::make_unique<vorn::test::SharedGlContext>(window());
        ASSERT_TRUE(shared->ok()) << SDL_GetError();
    }
    // Call makeSharedContext first, as shared is null until then. The loader must also be gone
    // before TearDown, since its GL thread uses that context.
    std::unique_ptr<gl::Loader> sharedLoader(int workers = 2) {
        return std::make_unique<gl::Loader>(shared->makeCurrent(), shared->release(), workers);
    }

    TempDir dir;
    fs::path png;
    std::unique_ptr<vorn::test::SharedGlContext> shared;
};

} // namespace

TEST_F(LoaderGl, WithoutItsOwnContextTheCollectorUploads) {
    gl::Loader loader([] { return false; }, nullptr, 2);
    loader.texture(png, gl::TextureDesc{true, false, true});
    ASSERT_TRUE(eventually([&] { return loader.isDone(png); }));
    auto t = loader.take(dir.path() / "tex" / ".." / "tex" / "pattern.png");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 16);
    EXPECT_EQ(t->height, 8);
    EXPECT_TRUE(t->hasAlpha);
    EXPECT_TRUE(t->hasMips);
    // The path is the plain one, although the texture was collected through a spelling with "..".
    EXPECT_EQ(t->path, png);
    const auto base = vorn::test::patternPixels(16, 8);
    EXPECT_EQ(readLevel(*t, 0, 16, 8), base);
    // The levels were made by a worker and only uploaded here.
    EXPECT_EQ(readLevel(*t, 1, 8, 4), gl::halveLevel(base.data(), 16, 8));
    EXPECT_EQ(loader.take(png), nullptr); // taken once
}

TEST_F(LoaderGl, OnItsOwnSharedContextTheLoaderUploadsPreparedLevels) {
    makeSharedContext();
    auto loader = sharedLoader();
    ASSERT_TRUE(loader->hasGlContext());
    loader->texture(png, gl::TextureDesc{true, false, true});
    loader->texture(png, gl::TextureDesc{}); // a second request is the same job
    // No wait for isDone is needed, because take blocks until the texture is ready.
    auto t = loader->take(png);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(loader->take(png), nullptr);
    // Made on the loader's context, readable on the main one.
    EXPECT_TRUE(glIsTexture(t->id));
    EXPECT_TRUE(t->hasMips);
    const auto base = vorn::test::patternPixels(16, 8);
    EXPECT_EQ(readLevel(*t, 0, 16, 8), base);
    // Level 1 holds the loader's own 2 x 2 means, not a driver's filter.
    EXPECT_EQ(readLevel(*t, 1, 8, 4), gl::halveLevel(base.data(), 16, 8));
    GLint w = 0;
    glBindTexture(GL_TEXTURE_2D, t->id);
    // Widths halve from 16 through 8, 4 and 2, so level 4 is the first one that is 1 wide.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 4, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 1); // the chain runs down to 1 x 1
    loader.reset();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(LoaderGl, TakeBlocksUntilTheDecodeHasFinished) {
    makeSharedContext();
    auto loader = sharedLoader(1);
    Gate gate;
    loader->post(gate.job()); // the only worker is busy: the decode waits behind it
    loader->texture(png, {});
    std::atomic<bool> released{false};
    std::thread opener([&] {
        std::this_thread::sleep_for(100ms);
        // Set before the gate opens, so a take that waited for the decode must see it true. One
        // that returned early would find it false.
        released = true;
        gate.open.set_value();
    });
    auto t = loader->take(png);
    EXPECT_TRUE(released);
    // Joined before the ASSERT below, which returns on failure; destroying a thread that is still
    // joinable ends the process.
    opener.join();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 16);
}

TEST_F(LoaderGl, TheCacheCollectsWhatItAskedAhead) {
    AssetLocator locator;
    locator.root = dir / "main";
    locator.overrideRoot = dir / "override";
    locator.textures["wall.png"] = TextureEntry{"wall.png", ""};
    vorn::test::writeImage(locator.root / "textures" / "original" / "wall.png", vorn::test::ImageKind::Png, 4, 4,
                           {1, 2, 3, 255});
    locator.textures["bad.png"] = TextureEntry{"bad.png", ""};
    dir.write("main/textures/original/bad.png", "broken");

    gl::Loader loader([] { return false; }, nullptr, 2);
    gl::TextureCache cache(locator);
    // True means there is nothing left to wait for: no file, a finished decode, or a texture
    // already loaded. False means the work is still under way.
    EXPECT_TRUE(cache.askAhead("nothing_here.png")); // no file: nothing to wait for
    // The cache matches names without regard to case, so this starts the job that the lower-case
    // name then polls.
    EXPECT_FALSE(cache.askAhead("Wall.png"));
    ASSERT_TRUE(eventually([&] { return cache.askAhead("wall.png"); }));
    gl::Texture* t = cache.get("wall.png");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "wall.png");
    EXPECT_FALSE(loader.isAsked(locator.root / "textures" / "original" / "wall.png")); // collected
    EXPECT_TRUE(cache.askAhead("wall.png")); // loaded: true without the loader

    // A texture asked ahead whose decoding failed is read again here, and reported missing.
    LogCapture log;
    EXPECT_FALSE(cache.askAhead("bad.png"));
    ASSERT_TRUE(eventually([&] { return cache.askAhead("bad.png"); }));
    EXPECT_EQ(cache.get("bad.png"), nullptr);
    EXPECT_EQ(log.count("texture load failed: "), 2); // on the worker, then here
    EXPECT_EQ(log.count("texture not found: bad.png"), 1);
}

TEST(LoaderAsk, AskedTwiceBeforeDoneQueuesOneJob) {
    TempDir dir;
    AssetLocator locator;
    locator.root = dir / "main";
    locator.textures["slow.png"] = TextureEntry{"slow.png", ""};
    const fs::path file = vorn::test::writePatternPng(locator.root / "textures" / "original" / "slow.png", 4, 4);
    gl::Loader loader(nullptr, nullptr, 1);
    Gate gate;
    // The gate keeps the only worker busy, so neither request below can finish early and both must
    // answer false.
    loader.post(gate.job());
    {
        gl::TextureCache cache(locator);
        EXPECT_FALSE(cache.askAhead("slow.png"));
        EXPECT_FALSE(cache.askAhead("SLOW.png"));
        EXPECT_TRUE(loader.isAsked(file));
        EXPECT_FALSE(loader.isDone(file));
        gate.open.set_value();
        // Asking ahead reports readiness without collecting, which is why the loader still holds
        // the entry after the cache is gone.
        ASSERT_TRUE(eventually([&] { return cache.askAhead("slow.png"); }));
    }
    // The decoded image was never collected; the loader lets it go with itself.
    EXPECT_TRUE(loader.isDone(file));
}
