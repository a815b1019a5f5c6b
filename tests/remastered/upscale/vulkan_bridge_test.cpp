// The Vulkan bridge on this machine's drivers (lavapipe beside llvmpipe under Xvfb): the
// device matched to the GL context, images written by one API and read by the other, a
// failed submit that leaves nothing waiting, the hand-off driven through it, and a frame
// shown in the window through its swapchain.
#include "remastered/upscale/vulkan_bridge.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "gl/framebuffer.h"
#include "gl/program.h"
#include "platform/x11_window.h"
#include "remastered/upscale/bridge_blit_backend.h"
#include "remastered/upscale/temporal_programs.h"
#include "remastered/upscale/upscaler_handoff.h"
#include "support/gl_test_support.h"
#include "support/picture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered::upscale;
using namespace vorn::test;

namespace {

// Builds the answer of a driver without asking one, so the rules can be tested with no GL context.
// One flag covers both semaphore extensions and their functions, and a loader version of 0 stands
// for no loader at all.
BridgeSupport offering(bool memoryFd, bool semaphoreFd, uint32_t loader) {
    BridgeSupport s;
    s.glExtensions = {{"GL_EXT_memory_object", true},
                      {"GL_EXT_memory_object_fd", memoryFd},
                      {"GL_EXT_semaphore", semaphoreFd},
                      {"GL_EXT_semaphore_fd", semaphoreFd}};
    s.memoryFunctions = true;
    s.semaphoreFunctions = semaphoreFd;
    s.loader = loader != 0;
    s.loaderVersion = loader;
    return s;
}

// Ends the process when the test does not finish in time: a wait nothing ends would
// otherwise hold it until ctest's own limit, without saying where.
class Watchdog {
public:
    explicit Watchdog(int seconds)
        : thread_([this, seconds] {
              // Looks ten times a second, so 240 seconds are 2400 looks and a test that finished
              // waits at most about a tenth of a second for the thread to notice.
              for (int i = 0; i < seconds * 10 && !done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
              if (!done_) {
                  std::fprintf(stderr, "the bridge hung: no answer in %d s\n", seconds);
                  // Leaves without running destructors or exit handlers, since those could wait
                  // for the same work that never ends.
                  _exit(3);
              }
          }) {}
    ~Watchdog() {
        // The flag has to be set before the join, or the destructor would wait out the whole time
        // and the thread would then end the process.
        done_ = true;
        thread_.join();
    }

private:
    // Declared before the thread, so it is initialised before the thread starts to read it; in the
    // other order the first look could come too early. It is atomic because two threads use it.
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Global because the GL entry point it is counted in is a plain function pointer and cannot carry
// state.
int g_waits = 0;
// Takes the place of GL's semaphore wait. The layouts are those the images were left in by Vulkan:
// the first of the inputs is expected as read by a shader, and the fifth texture, the output, as
// general.
void GLAPIENTRY countWait(GLuint, GLuint, const GLuint*, GLuint textures, const GLuint*, const GLenum* layouts) {
    ++g_waits;
    EXPECT_EQ(textures, 5u);
    EXPECT_EQ(layouts[0], GLenum(GL_LAYOUT_SHADER_READ_ONLY_EXT));
    EXPECT_EQ(layouts[4], GLenum(GL_LAYOUT_GENERAL_EXT));
}

} // namespace

TEST(VulkanBridgeRules, TheFirstMissingPieceIsTheReason) {
    struct Case {
        BridgeSupport support;
        bool disabled;
        BridgeSync sync;
        const char* reason;
    };
    const uint32_t v13 = VK_MAKE_API_VERSION(0, 1, 3, 239);
    // Each case takes away one piece and expects that piece as the reason; an empty text means the
    // bridge is possible. The third and fourth rows have the same drivers: without semaphores the
    // bridge is refused when it is to use them and allowed when the CPU does the waiting.
    const Case cases[] = {
        {offering(true, true, v13), false, BridgeSync::Semaphores, ""},
        {offering(true, true, v13), true, BridgeSync::Semaphores, "VORN_VK_DISABLE"},
        {offering(true, false, v13), false, BridgeSync::Semaphores, "no GL_EXT_semaphore"},
        {offering(true, false, v13), false, BridgeSync::CpuWaits, ""},
        {offering(false, false, v13), false, BridgeSync::CpuWaits, "no GL_EXT_memory_object_fd"},
        {offering(true, true, 0), false, BridgeSync::Semaphores, "no Vulkan loader"},
        {offering(true, true, VK_MAKE_API_VERSION(0, 1, 2, 198)), false, BridgeSync::Semaphores,
         "the Vulkan loader is 1.2.198 (the upscalers' bridge asks for 1.3)"},
    };
    for (const Case& c : cases) {
        BridgeSupport s = c.support;
        s.disabled = c.disabled;
        EXPECT_EQ(bridgeVerdict(s, c.sync), c.reason);
    }
    BridgeSupport functionsMissing = offering(true, true, v13);
    // The extensions are still announced and only the functions are gone, which is a reason of its
    // own. With CPU waits the semaphore functions are not needed, so their absence does not
    // matter.
    functionsMissing.semaphoreFunctions = false;
    EXPECT_EQ(bridgeVerdict(functionsMissing, BridgeSync::Semaphores), "the GL interop functions are missing");
    EXPECT_EQ(bridgeVerdict(functionsMissing, BridgeSync::CpuWaits), "");
}

TEST(VulkanBridgeRules, TheLogTellsWhatTheDriversOffer) {
    // Memory objects without semaphores is the mixed case: the verdict is negative, yet one more
    // line tells that images can be shared with CPU waits.
    const std::vector<std::string> lines = describeBridgeSupport(offering(true, false, VK_MAKE_API_VERSION(0, 1, 3, 239)));
    const std::vector<std::string> expected = {
        "GL interop: GL_EXT_memory_object yes GL_EXT_memory_object_fd yes GL_EXT_semaphore no GL_EXT_semaphore_fd no",
        "GL interop functions: memory yes, semaphores no",
        "Vulkan loader 1.3.239",
        "the upscalers' bridge is not possible (no GL_EXT_semaphore)",
        "images can still be shared, ordered by CPU waits (tools and tests only)",
    };
    EXPECT_EQ(lines, expected);
    const std::vector<std::string> whole = describeBridgeSupport(offering(true, true, VK_MAKE_API_VERSION(0, 1, 3, 0)));
    EXPECT_EQ(whole.back(), "the upscalers' bridge is possible (shared images and semaphores)");
}

TEST(VulkanBridgeRules, RingAndSwapchainImageCounts) {
    // Two slots unless told otherwise, and the number given is held between 1 and 3: "-4" gives 1
    // and "7" gives 3.
    EXPECT_EQ(ringSizeOf(nullptr), 2);
    EXPECT_EQ(ringSizeOf("0"), 1);
    EXPECT_EQ(ringSizeOf("-4"), 1);
    EXPECT_EQ(ringSizeOf("3"), 3);
    EXPECT_EQ(ringSizeOf("7"), 3);
    struct Case {
        uint32_t minimum, maximum;
        int swapImages;
        uint32_t count;
    };
    // With no wish (-1) the count is one above the minimum but at least 3: a minimum of 1 gives 3,
    // a minimum of 3 gives 4. A wish is raised to the minimum, so 1 becomes 2, while 5 stays. A
    // maximum of 0 means no limit, as in Vulkan; a maximum of 2 cuts the 3 down to 2.
    const Case cases[] = {{1, 0, -1, 3}, {2, 0, -1, 3}, {3, 0, -1, 4}, {2, 0, 1, 2}, {2, 0, 5, 5}, {2, 2, -1, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(swapchainImageCount(c.minimum, c.maximum, c.swapImages), c.count)
            << c.minimum << " " << c.maximum << " " << c.swapImages;
}

TEST(VulkanBridgeRules, GlWaitsOnlyForASubmitThatWentIn) {
    GlInterop gl;
    gl.waitSemaphore = countWait;
    g_waits = 0;
    // The third argument tells whether the submit went in. If it did not, nothing will ever signal
    // the semaphore, and a GL wait on it could hold up the context for good. So the wait must be
    // skipped and the result must be false.
    EXPECT_FALSE(handBackToGl(gl, 7, false, {1, 2, 3, 4}, 5));
    EXPECT_EQ(g_waits, 0);
    EXPECT_TRUE(handBackToGl(gl, 7, true, {1, 2, 3, 4}, 5));
    EXPECT_EQ(g_waits, 1);
}

// What the tests on real drivers share: a small picture with a different colour in each row, so
// that a lost, stale or upside-down image shows in two corner pixels.
class VulkanBridgeTest : public GlTest {
protected:
    // A 4 x 2 colour input: the bottom row red, the top row green.
    static void fillColour(GLuint texture) {
        // GL takes the first row of the data as the bottom one, hence red before green.
        const float pixels[] = {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1,
                                0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
        glBindTexture(GL_TEXTURE_2D, texture);
        // Writes into the storage the texture already has. For a backend's texture that is the
        // memory shared with Vulkan, so it must be kept and not allocated anew.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 2, GL_RGBA, GL_FLOAT, pixels);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Reads the texture back through a temporary framebuffer. Rows come from the bottom up, four
    // floats to a pixel, and glReadPixels into memory returns only when the pixels are there.
    static std::vector<float> readTexture(GLuint texture, int w, int h) {
        GLuint fbo = 0;
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        std::vector<float> out(size_t(w * h * 4));
        glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, out.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &fbo);
        return out;
    }
    // The output of an evaluation: the bottom row pure red and the top row pure green (the
    // linear blit mixes only the rows between).
    static void expectUpscaled(const std::vector<float>& out, const char* what) {
        EXPECT_NEAR(out[0], 1, 1e-3) << what;
        EXPECT_NEAR(out[1], 0, 1e-3) << what;
        // The last pixel of the 8 x 4 output, at the top right: row 3, column 7 is pixel 31, so
        // its red is at index 124 and its green at 125. Index 0 is the bottom left.
        EXPECT_NEAR(out[(3 * 8 + 7) * 4 + 0], 0, 1e-3) << what;
        EXPECT_NEAR(out[(3 * 8 + 7) * 4 + 1], 1, 1e-3) << what;
    }
    // May return null after a recorded failure: gtest's ASSERT macros cannot be used in a function
    // that returns a value, so each caller has to assert on the result before using it.
    std::unique_ptr<BridgeBlitBackend> make() {
        std::string why;
        auto b = BridgeBlitBackend::make(&why);
        EXPECT_TRUE(b) << why;
        return b;
    }
};

TEST_F(VulkanBridgeTest, TheDeviceIsTheGlContextsAndImagesCrossBothWays) {
    Watchdog watchdog(240);
    auto backend = make();
    ASSERT_TRUE(backend);
    // Lavapipe names its device after llvmpipe, so the name shows that the software device beside
    // the GL context was picked.
    EXPECT_NE(backend->bridge().deviceName().find("llvmpipe"), std::string::npos) << backend->bridge().deviceName();
    EXPECT_TRUE(backend->bridge().swapchainPossible());
    // The log's device line finds the same device by the same UUIDs.
    const std::vector<std::string> devices = describeBridgeDevices();
    EXPECT_TRUE(std::any_of(devices.begin(), devices.end(), [&](const std::string& line) {
        return line.find("device " + backend->bridge().deviceName()) == 0 &&
               line.find("the GL context's (device and driver UUIDs match); memory fd yes") != std::string::npos;
    })) << devices.size();
    std::string error;
    ASSERT_TRUE(backend->prepare(4, 2, 8, 4, 0.5f, error)) << error;
    EXPECT_NE(backend->colorTexture(), 0u);
    EXPECT_NE(backend->reactiveTexture(), 0u);
    fillColour(backend->colorTexture()); // GL writes, Vulkan reads
    ASSERT_TRUE(backend->evaluate({}, error)) << error;
    expectUpscaled(readTexture(backend->outputTexture(), 8, 4), "first"); // Vulkan writes, GL reads
    // The same sizes again keep the images.
    const GLuint colour = backend->colorTexture();
    // The colour texture's name staying the same shows that nothing was remade; GL could otherwise
    // still hold a texture whose contents were lost.
    ASSERT_TRUE(backend->prepare(4, 2, 8, 4, 0.5f, error));
    EXPECT_EQ(backend->colorTexture(), colour);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(VulkanBridgeTest, AFailedSubmitLeavesNothingWaiting) {
    Watchdog watchdog(240);
    auto backend = make();
    ASSERT_TRUE(backend);
    std::string error;
    ASSERT_TRUE(backend->prepare(4, 2, 8, 4, 0.5f, error)) << error;
    fillColour(backend->colorTexture());
    int submits = 0;
    // The first submit is answered with an error and never reaches the queue, so neither its fence
    // nor its semaphore will be signalled. The device itself is unharmed, and every later submit
    // goes through. Waiting for the failed one would hang, which is what the watchdog is there to
    // catch.
    backend->bridge().setSubmit([&](VkQueue q, uint32_t n, const VkSubmitInfo* s, VkFence f) {
        return ++submits == 1 ? VK_ERROR_DEVICE_LOST : vkQueueSubmit(q, n, s, f);
    });
    EXPECT_FALSE(backend->evaluate({}, error));
    EXPECT_EQ(error, "vkQueueSubmit failed (-4)");
    // Every slot of the ring is used again, the failed one included, and each run answers.
    for (int frame = 0; frame < 4; ++frame) {
        error.clear();
        ASSERT_TRUE(backend->evaluate({}, error)) << frame << ": " << error;
        expectUpscaled(readTexture(backend->outputTexture(), 8, 4), "after the failure");
    }
    // One refused submit and four that went in: a failed run is not tried again behind the
    // caller's back.
    EXPECT_EQ(submits, 5);
}

// The shared skeleton's prepare: nothing for the same five numbers, everything again when the
// library's quality step or a size changes.
TEST_F(VulkanBridgeTest, OnlyANewStepOrSizeRemakesTheImagesAndTheLibrarysObject) {
    Watchdog watchdog(240);
    std::string why;
    // The blit backend is given DLSS's table of steps, so that the shared prepare has steps to
    // tell apart without any vendor's library.
    auto backend = BridgeBlitBackend::make(&why, qualitySteps(UpscalerKind::Dlss));
    ASSERT_TRUE(backend) << why;
    EXPECT_STREQ(backend->description(), "BLIT");
    struct Step {
        int rw, rh, ow, oh;
        float ratio;
        int made;
        const char* step;
    };
    // The made column counts how often the library's object was built. 0.70 and 0.66 are different
    // ratios but both Quality, so the count stays at 1; 0.50 is Performance and makes it 2. A new
    // output size makes it 3 and a new render size alone makes it 4.
    const Step steps[] = {
        {4, 2, 8, 4, 0.70f, 1, "Quality"},     {4, 2, 8, 4, 0.66f, 1, "Quality"}, // the same step
        {4, 2, 8, 4, 0.50f, 2, "Performance"}, {4, 2, 8, 4, 0.50f, 2, "Performance"},
        {4, 2, 16, 8, 0.50f, 3, "Performance"}, {2, 2, 16, 8, 0.50f, 4, "Performance"},
    };
    for (const Step& s : steps) {
        std::string error;
        ASSERT_TRUE(backend->prepare(s.rw, s.rh, s.ow, s.oh, s.ratio, error)) << error;
        EXPECT_EQ(backend->made, s.made) << s.ratio << " " << s.ow;
        EXPECT_EQ(std::string(backend->description()),
                  fmt::format("BLIT ({}x{} to {}x{}) on {}, step {}", s.rw, s.rh, s.ow, s.oh,
                              backend->bridge().deviceName(), s.step));
    }
    std::string error;
    // Back to the first sizes, which is one more remake. The images and the object built last have
    // to work together, not only be counted.
    ASSERT_TRUE(backend->prepare(4, 2, 8, 4, 0.5f, error)) << error;
    fillColour(backend->colorTexture());
    ASSERT_TRUE(backend->evaluate({}, error)) << error;
    expectUpscaled(readTexture(backend->outputTexture(), 8, 4), "after the remakes");
}

// A run whose library work failed reports the library's text; one whose submit failed, the
// bridge's.
TEST_F(VulkanBridgeTest, TheLibrarysFailureTextComesBeforeTheBridges) {
    Watchdog watchdog(240);
    auto backend = make();
    ASSERT_TRUE(backend);
    std::string error;
    EXPECT_FALSE(backend->evaluate({}, error));
    EXPECT_EQ(error, "the upscaler is not prepared");
    ASSERT_TRUE(backend->prepare(4, 2, 8, 4, 0.5f, error)) << error;
    // Any value but 0 makes the recording of the blit fail with that code, which comes back in the
    // text.
    backend->failRecording = 7;
    EXPECT_FALSE(backend->evaluate({}, error));
    EXPECT_EQ(error, "the blit failed (7)");
    backend->failRecording = 0;
    // From here on every submit fails. With the recording in order the bridge's text is the one
    // reported.
    backend->bridge().setSubmit([](VkQueue, uint32_t, const VkSubmitInfo*, VkFence) { return VK_ERROR_DEVICE_LOST; });
    EXPECT_FALSE(backend->evaluate({}, error));
    EXPECT_EQ(error, "vkQueueSubmit failed (-4)");
    // The submit still fails as well. The code 3, not the earlier 7, shows that the library's
    // failure belongs to this run and was not left over.
    backend->failRecording = 3; // both: the library's code was kept
    EXPECT_FALSE(backend->evaluate({}, error));
    EXPECT_EQ(error, "the blit failed (3)");
}

TEST_F(VulkanBridgeTest, EveryThreeHundredFramesTheTimesAreReported) {
    Watchdog watchdog(240);
    auto backend = make();
    ASSERT_TRUE(backend);
    std::string error;
    ASSERT_TRUE(backend->prepare(4, 2, 8, 4, 0.5f, error)) << error;
    LogCapture log;
    // A slot's times are read when it is used again: 300 samples take 300 runs past the ring.
    for (int frame = 0; frame < 300 + backend->bridge().ringSize(); ++frame)
        ASSERT_TRUE(backend->evaluate({}, error)) << frame << ": " << error;
    EXPECT_EQ(log.count("modern: the upscaler's Vulkan work "), 1) << log.all();
    EXPECT_EQ(log.count(" ms (2 slots)"), 1) << log.all();
    EXPECT_EQ(log.count("modern: the handover on the GPU's clock"), 0); // no GL timestamps asked for
}

TEST_F(VulkanBridgeTest, TheHandoffRunsTheBackendOnTheBridge) {
    Watchdog watchdog(240);
    TemporalPrograms programs;
    ASSERT_TRUE(programs.build());
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    GLuint input = 0;
    gl::allocateTargetTexture(input, GL_RGBA16F, 4, 2, GL_RGBA, GL_FLOAT, GL_LINEAR);
    fillColour(input);
    gl::Framebuffer history;
    // The history has the output's size, as the hand-off copies the upscaled frame into it.
    ASSERT_TRUE(history.ensure(8, 4, GL_RGBA16F, false));
    UpscalerHandoff handoff;
    // The kind asked for is ignored: the blit backend answers to any of them, so the hand-off's
    // own path can be run without a vendor's library.
    handoff.setFactory([this](UpscalerKind, std::string* why) -> std::unique_ptr<TemporalBackend> {
        return BridgeBlitBackend::make(why);
    });
    LogCapture log;
    // Two frames, so that the second one meets a backend already prepared; the line naming the
    // upscaler must still be logged only once.
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(handoff.ensure(UpscalerKind::Fsr3, 4, 2, 8, 4, 0.5f));
        HandoffRun r;
        r.kind = UpscalerKind::Fsr3;
        r.inputColour = input;
        r.renderWidth = 4;
        r.renderHeight = 2;
        r.outputWidth = 8;
        r.outputHeight = 4;
        r.projection = perspective(1.0f, 0.5f, 0.5f, 100.0f);
        r.writtenHistory = history.fbo;
        r.pack = &programs.pack;
        // The pass needs no vertex data, but a core profile draws nothing without a vertex array
        // bound, so the test supplies an empty one.
        r.drawTriangle = [vao] {
            glBindVertexArray(vao);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        };
        ASSERT_TRUE(handoff.evaluate(r));
    }
    EXPECT_EQ(log.count("modern: upscaler BLIT (4x2 to 8x4) on llvmpipe"), 1) << log.all();
    // The pack turns the frame upside down for the backend, the copy-back turns it upright.
    std::vector<float> out(8 * 4 * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, history.fbo);
    glReadPixels(0, 0, 8, 4, GL_RGBA, GL_FLOAT, out.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // Bottom red and top green again means that both flips took place; with only one of them the
    // two corners would have changed colours.
    expectUpscaled(out, "through the hand-off");
    // The backend goes while its GL context is still current and before the textures the run used
    // are deleted.
    handoff.release();
    glDeleteTextures(1, &input);
    glDeleteVertexArrays(1, &vao);
}

TEST_F(VulkanBridgeTest, TheSwapchainShowsTheFrameGlDrew) {
    Watchdog watchdog(240);
    auto backend = make();
    ASSERT_TRUE(backend);
    // On the screen, where the server keeps what is drawn into the window.
    const platform::X11Window window = platform::x11CurrentGlWindow();
    ASSERT_TRUE(window.valid());
    platform::x11ShowAt(window, 0, 0);
    // GL draws the back buffer: the lower half red, the upper half blue, without a swap.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glViewport(0, 0, 320, 240);
    // glClear ignores the viewport but keeps to the scissor rectangle, so the scissor is what
    // splits the window into halves. Its origin is at the lower left: rows 0 to 119 become red and
    // 120 to 239 blue.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 320, 120);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 120, 320, 120);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    LogCapture log;
    std::string error;
    ASSERT_TRUE(backend->present(320, 240, false, error)) << error;
    // A second frame through the same swapchain: green on the left.
    glEnable(GL_SCISSOR_TEST);
    // Only the left 80 columns are drawn again. No GL swap has happened, so the rest of the back
    // buffer still holds the first frame, and the second picture has all three colours.
    glScissor(0, 0, 80, 240);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ASSERT_TRUE(backend->present(320, 240, false, error)) << error;
    // The presented frame must be finished before the window is read, and the log is checked for
    // one swapchain serving both frames.
    backend->bridge().waitIdle();
    EXPECT_EQ(log.count("modern: the frame handed to the screen through Vulkan: 320x240 swapchain of "), 1) << log.all();
    // Another window drawn over it, as the other tests' windows may be on a shared display:
    // what was presented still reads back.
    std::unique_ptr<SDL_Window, void (*)(SDL_Window*)> cover(
        SDL_CreateWindow("cover", 0, 0, 320, 240, SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS), SDL_DestroyWindow);
    ASSERT_TRUE(cover) << SDL_GetError();
    SDL_Surface* coverSurface = SDL_GetWindowSurface(cover.get());
    ASSERT_TRUE(coverSurface) << SDL_GetError();
    // Yellow is none of the colours looked for, so pixels taken from the covering window by
    // mistake would fail the probes.
    SDL_FillRect(coverSurface, nullptr, SDL_MapRGB(coverSurface->format, 255, 255, 0));
    SDL_UpdateWindowSurface(cover.get());
    SDL_PumpEvents();
    // Gives the X server time to put the covering window up; reading sooner could find it not yet
    // drawn and prove nothing.
    usleep(100000);
    Picture shot;
    ASSERT_TRUE(platform::x11WindowPixels(window, shot.width, shot.height, shot.rgba));
    // The cover goes only after the picture was taken, as it has to lie over the window during the
    // read.
    cover.reset();
    writePicture(std::string(VORN_BINARY_DIR) + "/vulkan_present.png", shot);
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 240);
    struct Probe {
        int x, y;
        uint8_t r, g, b;
    };
    // The window's rows run from the top: blue above, red below, the green strip on the left.
    const Probe probes[] = {{200, 20, 0, 0, 255}, {200, 220, 255, 0, 0}, {20, 20, 0, 255, 0}, {20, 220, 0, 255, 0}};
    for (const Probe& p : probes) {
        const uint8_t* px = shot.at(p.x, p.y);
        EXPECT_EQ(px[0], p.r) << p.x << "," << p.y;
        EXPECT_EQ(px[1], p.g) << p.x << "," << p.y;
        EXPECT_EQ(px[2], p.b) << p.x << "," << p.y;
    }
    backend->stopPresenting(false);
}

TEST(VulkanPresentRules, OnlyWithVsyncABackendASizeAndAKindTheModeAllows) {
    // Unset and "1" are the default mode 1, "0" turns presenting through Vulkan off and "all" is
    // mode 2.
    EXPECT_EQ(vulkanPresentModeOf(nullptr), 1);
    EXPECT_EQ(vulkanPresentModeOf("0"), 0);
    EXPECT_EQ(vulkanPresentModeOf("all"), 2);
    EXPECT_EQ(vulkanPresentModeOf("1"), 1);
    struct Case {
        int mode;
        UpscalerKind kind;
        bool vsync, backend;
        int width;
        bool through;
    };
    // Mode 1 takes DLSS and XeSS but not FSR 3, mode 2 takes FSR 3 too and mode 0 takes none. The
    // last three rows start from a case that goes through and drop one condition each: vsync, the
    // backend, the width.
    const Case cases[] = {
        {1, UpscalerKind::Dlss, true, true, 320, true},  {1, UpscalerKind::Xess, true, true, 320, true},
        {1, UpscalerKind::Fsr3, true, true, 320, false}, {2, UpscalerKind::Fsr3, true, true, 320, true},
        {0, UpscalerKind::Dlss, true, true, 320, false}, {1, UpscalerKind::Dlss, false, true, 320, false},
        {1, UpscalerKind::Dlss, true, false, 320, false}, {1, UpscalerKind::Dlss, true, true, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(presentsThroughVulkan(c.mode, c.kind, c.vsync, c.backend, c.width, 240), c.through)
            << c.mode << " " << upscalerKey(c.kind) << " " << c.vsync << c.backend << c.width;
}

TEST_F(VulkanBridgeTest, TheHandoffPresentsInAWindowAndLeavesFullscreenToGl) {
    Watchdog watchdog(240);
    UpscalerHandoff handoff;
    handoff.setFactory([](UpscalerKind, std::string* why) -> std::unique_ptr<TemporalBackend> {
        return BridgeBlitBackend::make(why);
    });
    EXPECT_FALSE(handoff.present(UpscalerKind::Xess, true, 320, 240, false)); // no backend yet
    ASSERT_TRUE(handoff.ensure(UpscalerKind::Xess, 160, 120, 320, 240, 0.5f));
    LogCapture log;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(handoff.present(UpscalerKind::Xess, true, 320, 240, false));
    // The hand-off has a working backend with a swapchain here, so the refusal comes from the kind
    // alone.
    EXPECT_FALSE(handoff.present(UpscalerKind::Fsr3, true, 320, 240, false)); // the default mode leaves FSR 3 to GL
    // The last argument is fullscreen. Two such frames in a row give one log line, so the message
    // marks the change and not every frame.
    EXPECT_FALSE(handoff.present(UpscalerKind::Xess, true, 320, 240, true));
    EXPECT_FALSE(handoff.present(UpscalerKind::Xess, true, 320, 240, true));
    EXPECT_EQ(log.count("modern: fullscreen: GL swaps the frames (through Vulkan in a window only)"), 1) << log.all();
    EXPECT_EQ(log.count("modern: the frame handed to the screen through Vulkan: 320x240 swapchain of "), 1)
        << log.all();
    // Back in a window: the swapchain ended by the GL frames is made again.
    EXPECT_TRUE(handoff.present(UpscalerKind::Xess, true, 320, 240, false));
    EXPECT_EQ(log.count("modern: the frame handed to the screen through Vulkan: 320x240 swapchain of "), 2)
        << log.all();
    handoff.release();
}

// The loading screen's frames, drawn on its own context and thread into the window's back
// buffer, follow the game's frames into the swapchain; a frame of another size would need a
// new swapchain, which only the game's context makes: GL swaps it, and the game's next frame
// goes out through the swapchain again.
TEST_F(VulkanBridgeTest, LoadingFramesFollowTheGameIntoTheSwapchain) {
    Watchdog watchdog(240);
    // Only looks at the backend, which the hand-off owns; the pointer is good until the hand-off
    // releases it.
    BridgeBlitBackend* made = nullptr;
    UpscalerHandoff handoff;
    handoff.setFactory([&made](UpscalerKind, std::string* why) -> std::unique_ptr<TemporalBackend> {
        auto b = BridgeBlitBackend::make(why);
        made = b.get();
        return b;
    });
    const platform::X11Window x11 = platform::x11CurrentGlWindow();
    ASSERT_TRUE(x11.valid());
    platform::x11ShowAt(x11, 0, 0);
    ASSERT_TRUE(handoff.ensure(UpscalerKind::Xess, 160, 120, 320, 240, 0.5f));
    ASSERT_TRUE(made);
    auto fill = [](float r, float g, float b) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDrawBuffer(GL_BACK);
        glViewport(0, 0, 320, 240);
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    };
    // Waits for the presented work and then reads the middle of the window from the X server, so
    // the colour is what is on the screen and not what GL holds.
    auto centre = [&] {
        made->bridge().waitIdle();
        Picture shot;
        EXPECT_TRUE(platform::x11WindowPixels(x11, shot.width, shot.height, shot.rgba));
        const uint8_t* px = shot.at(160, 120);
        return std::array<int, 3>{px[0], px[1], px[2]};
    };
    LogCapture log;
    // The loading frames only follow: the swapchain they use comes from a game frame, and none has
    // been presented so far.
    EXPECT_FALSE(handoff.presentLoadingFrame(true, 320, 240)) << "no game frame went through Vulkan yet";
    fill(0, 1, 0);
    ASSERT_TRUE(handoff.present(UpscalerKind::Xess, true, 320, 240, false));
    EXPECT_EQ(centre(), (std::array<int, 3>{0, 255, 0}));
    // Both contexts draw into the same back buffer, so this one's commands must be done before the
    // loading context begins.
    glFinish();

    SharedGlContext loading(window());
    ASSERT_TRUE(loading.ok());
    // Each value starts as the opposite of what is expected, so a call that was never reached
    // cannot pass for a good answer.
    bool current = false, shown = false, shownAgain = false, resized = true;
    std::thread thread([&] {
        current = loading.makeCurrent()();
        if (!current) return;
        fill(1, 0, 1);
        shown = handoff.presentLoadingFrame(true, 320, 240);
        shownAgain = handoff.presentLoadingFrame(true, 320, 240);
        // 200x100 does not fit the 320x240 swapchain, so the answer is false and the caller has to
        // swap with GL. The swapchain is left as it is.
        resized = handoff.presentLoadingFrame(true, 200, 100);
        // Framebuffer objects are not shared between contexts, so this one has to be deleted here,
        // on the loading thread with its context still current.
        handoff.releaseLoadingFramebuffer();
        glFinish();
        loading.release()();
    });
    // The game's thread does not touch the hand-off until the loading thread has ended, so the two
    // never use it at the same time; the join also makes the four results safe to read.
    thread.join();
    ASSERT_TRUE(current);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(shownAgain);
    EXPECT_FALSE(resized);
    EXPECT_EQ(centre(), (std::array<int, 3>{255, 0, 255})) << "the loading frame on the screen";
    EXPECT_EQ(log.count("modern: the loading frames handed to the screen through Vulkan"), 1) << log.all();
    EXPECT_EQ(log.count("modern: a loading frame not handed to the screen through Vulkan (the swapchain cannot be "
                        "made again on the loading thread): GL swaps it"),
              1)
        << log.all();
    // The game's frames take the swapchain back, made by their own context.
    fill(0, 0, 1);
    EXPECT_TRUE(handoff.present(UpscalerKind::Xess, true, 320, 240, false));
    EXPECT_EQ(centre(), (std::array<int, 3>{0, 0, 255}));
    // Two game frames were presented with loading frames in between, one of them refused, and
    // still only one line tells of a swapchain being made.
    EXPECT_EQ(log.count("modern: the frame handed to the screen through Vulkan: "), 1) << "one swapchain all along";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    handoff.release();
}
