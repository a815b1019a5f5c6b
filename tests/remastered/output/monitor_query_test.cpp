// The window's monitor from the window library's facts and RandR's monitors.
#include "remastered/output/monitor_query.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::remastered;

namespace {

// Checks how the window library's display and RandR's monitors are merged into one MonitorInfo,
// how that is told as a line of text, and which differences between two displays count as a
// change. display() and monitor() build the two inputs with the same 2560 x 1440 mode, so a test
// varies little more than place, name and refresh. The merge goes by the window's centre first and
// by the display's own place when the centre is on no monitor.
WindowDisplay display(int x, int windowX) {
    WindowDisplay d;
    d.found = true;
    d.index = 1;
    d.name = "Dell 27";
    d.x = x;
    d.width = 2560;
    d.height = 1440;
    d.refresh = 60;
    d.windowX = windowX;
    d.windowY = 100;
    d.windowWidth = 640;
    d.windowHeight = 480;
    return d;
}

platform::X11Monitor monitor(const char* name, int x, double refresh) {
    platform::X11Monitor m;
    m.name = name;
    m.x = x;
    m.width = 2560;
    m.height = 1440;
    m.widthMm = 597;
    m.heightMm = 336;
    m.refresh = refresh;
    return m;
}

} // namespace

TEST(MonitorQuery, RandrsMonitorUnderTheWindowAddsItsNameSizeAndRefresh) {
    // Side by side: DP-1 covers columns 0 to 2559, HDMI-1 those from 2560 on. A window at 2700,
    // 640 wide, has its centre at 3020, on HDMI-1.
    const std::vector<platform::X11Monitor> two = {monitor("DP-1", 0, 59.951), monitor("HDMI-1", 2560, 143.856)};
    // The window's centre on the second monitor.
    const MonitorInfo m = mergeMonitor(display(2560, 2700), two, "llvmpipe");
    EXPECT_TRUE(m.found);
    EXPECT_FALSE(m.hdr);
    EXPECT_EQ(m.name, "Dell 27 (HDMI-1)");
    EXPECT_EQ(m.widthMm, 597);
    // RandR's exact rate wins over the display's whole 60; only the text rounds it, to 143.86.
    EXPECT_NEAR(m.refresh, 143.856, 1e-9);
    EXPECT_EQ(m.describe(), "Dell 27 (HDMI-1) on llvmpipe: 2560x1440 (597x336 mm), 143.86 Hz, SDR, peak 0 nits (whole "
                            "screen 0, black 0.0000), SDR white 80 nits, 8 bits (no HDR: X11 has no HDR output: every "
                            "monitor is shown in SDR)");
    // A window off every monitor: the one at the display's place.
    EXPECT_EQ(mergeMonitor(display(0, -5000), two, "x").name, "Dell 27 (DP-1)");
    // Without RandR the window library's facts alone.
    const MonitorInfo sdl = mergeMonitor(display(0, 10), {}, "x");
    // No monitor to match: no output name in brackets, no size in millimetres, and the display's
    // own 60 Hz stays.
    EXPECT_EQ(sdl.name, "Dell 27");
    EXPECT_EQ(sdl.refresh, 60);
    EXPECT_EQ(sdl.describe(), "Dell 27 on x: 2560x1440, 60.00 Hz, SDR, peak 0 nits (whole screen 0, black 0.0000), SDR "
                              "white 80 nits, 8 bits (no HDR: X11 has no HDR output: every monitor is shown in SDR)");
    // A monitor that tells its luminance range (an HDR one) gives it in the line.
    MonitorInfo bright = m;
    // With hdr set the line also loses its closing reason for having no HDR.
    bright.hdr = true;
    bright.peak = 1015.4f;
    bright.fullFrame = 603.0f;
    bright.black = 0.0052f;
    bright.sdrWhite = 160;
    bright.bits = 10;
    EXPECT_EQ(bright.describe(), "Dell 27 (HDMI-1) on llvmpipe: 2560x1440 (597x336 mm), 143.86 Hz, HDR, peak 1015 nits "
                                 "(whole screen 603, black 0.0052), SDR white 160 nits, 10 bits");
}

TEST(MonitorQuery, AWindowOnNoDisplayGivesTheDefaults) {
    // A default WindowDisplay has not been found, and the monitor at 0 must not be taken in its
    // place.
    const MonitorInfo m = mergeMonitor(WindowDisplay{}, {monitor("DP-1", 0, 60)}, "x");
    EXPECT_FALSE(m.found);
    EXPECT_FLOAT_EQ(m.sdrWhite, 80);
    EXPECT_EQ(m.bits, 8);
    EXPECT_EQ(m.describe(), "the window on no monitor");
}

TEST(MonitorQuery, AnotherDisplayOrModeIsAChange) {
    const WindowDisplay a = display(0, 10);
    WindowDisplay moved = a;
    moved.windowX = 400; // the same display
    EXPECT_FALSE(monitorChanged(a, moved));
    WindowDisplay other = a;
    other.index = 2;
    EXPECT_TRUE(monitorChanged(a, other));
    WindowDisplay rate = a;
    rate.refresh = 144;
    EXPECT_TRUE(monitorChanged(a, rate));
    // Going from no display to a found one counts as a change too.
    EXPECT_TRUE(monitorChanged(WindowDisplay{}, a));
}
