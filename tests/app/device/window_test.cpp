#include "app/device/window.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include "app/core/settings.h"
#include "app/device/gl_debug.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using vorn::test::LogCapture;
using vorn::test::ScopedEnv;

namespace {

WindowOptions behindOptions(int w = 320, int h = 240) { return vorn::test::testWindowOptions(w, h); }

SDL_Event keyDown(SDL_Keycode key, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    e.key.state = SDL_PRESSED;
    return e;
}

} // namespace

TEST(Window, TakesTheNewestCoreContextTheDriverGives) {
    LogCapture log;
    Window w;
    ASSERT_TRUE(createWindow(w, behindOptions()));
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Every newer version was tried first and refused; the one we hold was the first to work.
    const int versions[][2] = {{4, 6}, {4, 5}, {4, 3}, {3, 3}};
    for (auto& v : versions) {
        std::string refused = fmt::format("window: no OpenGL {}.{} core context", v[0], v[1]);
        if (v[0] * 10 + v[1] > major * 10 + minor) EXPECT_TRUE(log.contains(refused)) << refused;
        else EXPECT_FALSE(log.contains(refused)) << refused;
    }
    EXPECT_TRUE(log.contains(fmt::format("[info ] OpenGL {}.{}", major, minor))) << log.all();
    EXPECT_TRUE(log.contains(" | GLSL "));
    GLint mask = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
    EXPECT_TRUE(mask & GL_CONTEXT_CORE_PROFILE_BIT);
    // GLEW's start-up error on a core context is not left for the first caller to find.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_GT(w.drawableWidth, 0);
    EXPECT_GT(w.drawableHeight, 0);
    EXPECT_FALSE(w.egl); // a GLX context under X
    // Started windowed: nothing said about the pointer.
    EXPECT_FALSE(log.contains("mouse pointer"));
    EXPECT_EQ(w.pointerState, 1);
}

TEST(Window, Gl33SwitchAsksForThreePointThreeOnly) {
    ScopedEnv only33("VORN_GL_33", "1");
    LogCapture log;
    Window w;
    ASSERT_TRUE(createWindow(w, behindOptions()));
    // A driver may answer a 3.3 core request with any later compatible version.
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    EXPECT_GE(major * 10 + minor, 33);
    int asked = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, &asked);
    EXPECT_EQ(asked, 3);
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, &asked);
    EXPECT_EQ(asked, 3);
    EXPECT_FALSE(log.contains("window: no OpenGL"));
}

TEST(Window, NoCoreContextAtAllEndsTheStart) {
    // In a process of its own, since the driver reads its version cap once. The driver then
    // offers nothing beyond 3.0, so even the 3.3 core context cannot be made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("MESA_GL_VERSION_OVERRIDE", "3.0", 1);
            Window w;
            bool made = createWindow(w, behindOptions());
            std::exit(made || w.glContext ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "\\[ERROR\\] OpenGL 3.3 core context not available: ");
}

TEST(Window, AnEglContextWithoutGlxStillLoadsGl) {
    // SDL's offscreen driver gives its context through EGL, as a Wayland window does: there
    // is no GLX display there, and GLEW says so after it has loaded the GL functions. In a
    // process of its own, since SDL picks its video driver once.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            LogCapture log;
            Window w;
            if (!createWindow(w, behindOptions())) std::exit(1);
            if (log.contains("an EGL context (no GLX display)") && w.egl) std::fprintf(stderr, "EGL said\n");
            // A function GLEW looks up (beyond OpenGL 1.1, which the library itself exports).
            const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
            const char* text = "#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n";
            glShaderSource(shader, 1, &text, nullptr);
            glCompileShader(shader);
            GLint compiled = 0;
            glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
            std::fprintf(stderr, "compiled %d\n", compiled);
            std::exit(compiled == GL_TRUE ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "EGL said\ncompiled 1");
}

TEST(Window, BehindIsOffTheDesktopAndUnfocused) {
    Window w;
    ASSERT_TRUE(createWindow(w, behindOptions()));
    SDL_PumpEvents();
    int x = 0, y = 0;
    SDL_GetWindowPosition(w.sdlWindow, &x, &y);
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
    EXPECT_GE(x, display.x + display.w + 200);
    Uint32 flags = SDL_GetWindowFlags(w.sdlWindow);
    EXPECT_FALSE(flags & SDL_WINDOW_HIDDEN);
    EXPECT_FALSE(flags & SDL_WINDOW_INPUT_FOCUS);
}

TEST(Window, OnScreenSwitchKeepsItCentred) {
    ScopedEnv onscreen("VORN_WINDOW_ONSCREEN", "1");
    Window w;
    ASSERT_TRUE(createWindow(w, behindOptions()));
    int x = 0, y = 0;
    SDL_GetWindowPosition(w.sdlWindow, &x, &y);
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0);
    EXPECT_LT(x, display.x + display.w);
}

TEST(Window, SizeFromTheSettingsIsClampedWhereItIsUsed) {
    LogCapture log;
    Window w;
    ASSERT_TRUE(createWindow(w, behindOptions(-5, 100000)));
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w.sdlWindow, &ww, &wh);
    EXPECT_EQ(ww, 320);
    EXPECT_EQ(wh, 8192);
    EXPECT_TRUE(log.contains("window: the settings' size -5x100000 is out of range: 320x8192 used"));
}

TEST(Window, SaneSizes) {
    struct Case {
        int w, h;
        DisplayMode out;
    } cases[] = {
        {1280, 960, {1280, 960}},     {0, 0, {320, 240}},         {-1, 480, {320, 480}},
        {20000, 20000, {8192, 8192}}, {7680, 4320, {7680, 4320}},
    };
    for (auto& c : cases) EXPECT_EQ(saneWindowSize(c.w, c.h), c.out) << c.w << "x" << c.h;
}

TEST(Window, DisplayModesFoldRatesAndSortWidestFirst) {
    std::vector<DisplayMode> in{{1280, 720}, {1920, 1080}, {1280, 720}, {1920, 1200}, {800, 600}, {1920, 1080}};
    std::vector<DisplayMode> want{{1920, 1200}, {1920, 1080}, {1280, 720}, {800, 600}};
    EXPECT_EQ(foldDisplayModes(in), want);
}

TEST(Window, OffscreenPositionIsPastTheRightmostDisplay) {
    EXPECT_EQ(offscreenPosition({}).x, 200);
    ScreenPoint p = offscreenPosition({{0, 0, 1920, 1080}, {-1280, -200, 1280, 1024}, {1920, 100, 2560, 1440}});
    EXPECT_EQ(p.x, 1920 + 2560 + 200);
    EXPECT_EQ(p.y, -200);
    // Displays that all lie right of and below the origin still start from 0.
    p = offscreenPosition({{100, 50, 800, 600}});
    EXPECT_EQ(p.x, 1100);
    EXPECT_EQ(p.y, 0);
}

TEST(Window, AltReturnTogglesFullscreenAndIsNotHandedOn) {
    ScopedEnv dry("VORN_FULLSCREEN_DRYRUN", "1");
    Window w;
    ASSERT_TRUE(createWindow(w, behindOptions()));
    while (w.pumpEvents({})) {
        SDL_Event none{};
        if (!SDL_PeepEvents(&none, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) break;
    }
    LogCapture log;
    std::vector<SDL_Keycode> seen;
    auto handler = [&](const SDL_Event& e) {
        if (e.type == SDL_KEYDOWN) seen.push_back(e.key.keysym.sym);
    };
    SDL_Event altReturn = keyDown(SDLK_RETURN, KMOD_LALT);
    SDL_PushEvent(&altReturn);
    EXPECT_TRUE(w.pumpEvents(handler));
    EXPECT_TRUE(w.fullscreen);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(log.contains("(borderless; dry run: not switched)")) << log.all();
    EXPECT_TRUE(log.contains("window: mouse pointer hidden (fullscreen)"));

    SDL_Event plain = keyDown(SDLK_RETURN, KMOD_NONE);
    SDL_PushEvent(&plain);
    EXPECT_TRUE(w.pumpEvents(handler));
    EXPECT_TRUE(w.fullscreen);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], SDLK_RETURN);

    SDL_Event rightAlt = keyDown(SDLK_RETURN, KMOD_RALT);
    SDL_PushEvent(&rightAlt);
    w.pumpEvents(handler);
    EXPECT_FALSE(w.fullscreen);
    EXPECT_TRUE(log.contains("window: windowed (dry run)"));
    EXPECT_EQ(seen.size(), 1u);
}

// The drawable's size comes from the window's size-change events: a frame without one
// keeps the size it has, and a resize reaches it through the event.
TEST(Window, TheDrawableSizeFollowsSizeChangeEventsOnly) {
    Window w;
    ASSERT_TRUE(createWindow(w, behindOptions()));
    for (int i = 0; i < 20 && w.pumpEvents({}); ++i) SDL_Delay(5);
    ASSERT_EQ(w.drawableWidth, 320);
    w.drawableWidth = 123; // as if the last reading had been that
    EXPECT_TRUE(w.pumpEvents({}));
    EXPECT_EQ(w.drawableWidth, 123);

    SDL_SetWindowSize(w.sdlWindow, 400, 300);
    for (int i = 0; i < 200 && w.drawableWidth != 400; ++i) {
        EXPECT_TRUE(w.pumpEvents({}));
        if (w.drawableWidth != 400) SDL_Delay(5);
    }
    EXPECT_EQ(w.drawableWidth, 400);
    EXPECT_EQ(w.drawableHeight, 300);
}

TEST(Window, QuitEventEndsThePumpAndStillReachesTheHandler) {
    Window w;
    ASSERT_TRUE(createWindow(w, behindOptions()));
    int quits = 0;
    SDL_Event q{};
    q.type = SDL_QUIT;
    SDL_PushEvent(&q);
    EXPECT_FALSE(w.pumpEvents([&](const SDL_Event& e) { quits += e.type == SDL_QUIT; }));
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(w.pumpEvents({}));
}

TEST(Window, MissingExclusiveModeFallsBackToBorderless) {
    Window w;
    ASSERT_TRUE(createWindow(w, behindOptions()));
    LogCapture log;
    w.setFullscreen(true, 123456, 7);
    EXPECT_TRUE(log.contains("window: no fullscreen mode 123456x7 (")) << log.all();
    EXPECT_TRUE(log.contains("the desktop's instead"));
    EXPECT_TRUE(log.contains("window: fullscreen at the desktop's "));
    EXPECT_EQ(w.modeWidth, 0);
    EXPECT_TRUE(SDL_GetWindowFlags(w.sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    // Back to a window: the exclusive size asked for last stays for the next Alt+Return.
    w.setFullscreen(false, 1, 1);
    EXPECT_FALSE(w.fullscreen);
    EXPECT_EQ(w.fullscreenWidth, 123456);
    EXPECT_EQ(w.fullscreenHeight, 7);
    EXPECT_TRUE(log.contains("window: windowed, "));
    EXPECT_FALSE(SDL_GetWindowFlags(w.sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP);
}

TEST(Window, DesktopSizeAskedForIsBorderlessNotAModeSwitch) {
    ASSERT_TRUE(initVideo());
    Window probe;
    DisplayMode desktop = probe.desktopSize();
    ASSERT_GT(desktop.width, 0);
    LogCapture log;
    Window w;
    WindowOptions o = behindOptions();
    o.fullscreen = true;
    o.fullscreenWidth = desktop.width;
    o.fullscreenHeight = desktop.height;
    ASSERT_TRUE(createWindow(w, o));
    EXPECT_TRUE(log.contains(
        fmt::format("window: fullscreen at the desktop's {}x{} (borderless)", desktop.width, desktop.height)))
        << log.all();
    EXPECT_FALSE(log.contains("(exclusive)"));
    EXPECT_EQ(w.modeWidth, 0);
}

TEST(Window, PointerIsHiddenInFullscreenUnlessForced) {
    ScopedEnv dry("VORN_FULLSCREEN_DRYRUN", "1");
    Window w;
    ASSERT_TRUE(createWindow(w, behindOptions()));
    LogCapture log;
    w.setFullscreen(true, 0, 0);
    EXPECT_EQ(w.pointerState, 0);
    w.showMousePointer(true);
    EXPECT_EQ(w.pointerState, 1);
    EXPECT_TRUE(log.contains("window: mouse pointer shown"));
    w.showMousePointer(false);
    EXPECT_EQ(log.count("window: mouse pointer hidden (fullscreen)"), 2);
}

TEST(Window, DriverErrorsReachTheLogWithThePassDrawn) {
    Window w;
    ASSERT_TRUE(createWindow(w, behindOptions()));
    LogCapture log;
    glDebugLabel = "the water";
    glBindTexture(GL_TEXTURE_2D, 987654); // never made: an error in a core context
    glDebugLabel = nullptr;
    glGetError();
    EXPECT_TRUE(log.contains("[ERROR] GL error 0x")) << log.all();
    EXPECT_TRUE(log.contains(" - after the pass \"the water\""));
}

TEST(GlDebugMessage, LinesByTypeAndSeverity) {
    bool error = true;
    EXPECT_EQ(
        glDebugMessageText(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_OTHER, 5, GL_DEBUG_SEVERITY_NOTIFICATION, "x", error),
        "");
    EXPECT_EQ(
        glDebugMessageText(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_PERFORMANCE, 0x20, GL_DEBUG_SEVERITY_LOW, "slow", error),
        "GL 0x8250/0x20: slow");
    EXPECT_FALSE(error);
    glDebugLabel = nullptr;
    EXPECT_EQ(glDebugMessageText(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, 1282, GL_DEBUG_SEVERITY_HIGH, "bad", error),
              "GL error 0x502 (src 0x8246): bad");
    EXPECT_TRUE(error);
    glDebugLabel = "the fine nets";
    EXPECT_EQ(glDebugMessageText(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_ERROR, 1282, GL_DEBUG_SEVERITY_HIGH, "bad", error),
              "GL error 0x502 (src 0x8246): bad - after the pass \"the fine nets\"");
    glDebugLabel = nullptr;
}

TEST(WindowOptions, FromTheSettings) {
    Settings s;
    s.windowWidth = 100000; // kept as the player wrote it; clamped only when the window is made
    s.windowHeight = 700;
    s.fullscreen = true;
    s.fullscreenWidth = 1280;
    s.fullscreenHeight = 720;
    s.vsync = false;
    {
        ScopedEnv unset("VORN_WINDOW_BEHIND", std::nullopt);
        WindowOptions o = windowOptionsFrom(s, "The Vorn", false);
        EXPECT_EQ(o.title, "The Vorn");
        EXPECT_EQ(o.width, 100000);
        EXPECT_EQ(o.height, 700);
        EXPECT_TRUE(o.fullscreen);
        EXPECT_EQ(o.fullscreenWidth, 1280);
        EXPECT_EQ(o.fullscreenHeight, 720);
        EXPECT_FALSE(o.vsync);
        EXPECT_FALSE(o.behind);
        EXPECT_TRUE(windowOptionsFrom(s, "", true).behind);
    }
    ScopedEnv behind("VORN_WINDOW_BEHIND", "");
    EXPECT_TRUE(windowOptionsFrom(s, "", false).behind);
}

// Without a window manager nobody acts on the fullscreen request, so the window itself must
// take the display's size, and go back to its own when it is windowed again.
TEST(Window, BorderlessFullscreenReallyFillsTheDisplayAndGoesBack) {
    ASSERT_TRUE(initVideo());
    Window probe;
    DisplayMode desktop = probe.desktopSize();
    ASSERT_GT(desktop.width, 320);
    Window w;
    WindowOptions o = behindOptions();
    o.fullscreen = true;
    ASSERT_TRUE(createWindow(w, o));
    EXPECT_EQ(w.drawableWidth, desktop.width);
    EXPECT_EQ(w.drawableHeight, desktop.height);
    // The far corner of the display is part of what is drawn (the driver takes the new size
    // at the next swap).
    w.swap();
    glViewport(0, 0, w.drawableWidth, w.drawableHeight);
    glClearColor(0.2f, 0.4f, 0.6f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char px[4] = {};
    glReadPixels(desktop.width - 1, desktop.height - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(int(px[0]), 51);
    EXPECT_EQ(int(px[2]), 153);
    w.setFullscreen(false, 0, 0);
    EXPECT_EQ(w.drawableWidth, 320);
    EXPECT_EQ(w.drawableHeight, 240);
}
