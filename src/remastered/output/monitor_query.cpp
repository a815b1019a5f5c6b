/*
 * Builds the record of the display under the window by laying RandR's figures over the window
 * library's. queryMonitor fetches the monitor list for the current GL context's window and hands
 * it to mergeMonitor, which does the matching; describe turns a record into a log line. Nothing
 * here sets hdr, so a merged record keeps the SDR defaults and carries the reason text.
 */
#include "remastered/output/monitor_query.h"

#include <fmt/format.h>

namespace vorn::remastered {

namespace {
constexpr const char* kNoHdr = "X11 has no HDR output: every monitor is shown in SDR";

// The right and bottom edges are exclusive: a monitor 1920 wide at x = 0 holds x = 1919, while
// 1920 belongs to its neighbour.
bool holds(const platform::X11Monitor& m, int x, int y) {
    return x >= m.x && y >= m.y && x < m.x + m.width && y < m.y + m.height;
}
} // namespace

std::string MonitorInfo::describe() const {
    if (!found) return "the window on no monitor";
    std::string size = fmt::format("{}x{}", width, height);
    if (widthMm > 0 && heightMm > 0) size += fmt::format(" ({}x{} mm)", widthMm, heightMm);
    const std::string rate = refresh > 0 ? fmt::format("{:.2f} Hz", refresh) : std::string("refresh unknown");
    return fmt::format("{} on {}: {}, {}, {}, peak {:.0f} nits (whole screen {:.0f}, black {:.4f}), SDR white {:.0f} nits, "
                       "{} bits{}",
                       name, adapter.empty() ? "?" : adapter, size, rate, hdr ? "HDR" : "SDR", peak, fullFrame, black,
                       sdrWhite, bits, hdr ? std::string() : " (no HDR: " + noHdrReason + ")");
}

MonitorInfo mergeMonitor(const WindowDisplay& display, const std::vector<platform::X11Monitor>& monitors,
                         const std::string& adapter) {
    MonitorInfo m;
    m.noHdrReason = kNoHdr;
    m.adapter = adapter;
    if (!display.found) return m;
    m.found = true;
    m.name = display.name.empty() ? fmt::format("display {}", display.index) : display.name;
    m.width = display.width;
    m.height = display.height;
    m.refresh = display.refresh;
    const int cx = display.windowX + display.windowWidth / 2, cy = display.windowY + display.windowHeight / 2;
    const platform::X11Monitor* found = nullptr;
    for (const platform::X11Monitor& x : monitors)
        if (holds(x, cx, cy)) found = &x;
    // Reached when the centre lies on no listed monitor, as with a window pushed partly off the
    // desktop. Without a match here either, the window library's size and refresh stand.
    if (!found)
        for (const platform::X11Monitor& x : monitors)
            if (x.x == display.x && x.y == display.y) found = &x;
    if (found) {
        if (!found->name.empty()) m.name += " (" + found->name + ")";
        m.width = found->width;
        m.height = found->height;
        m.widthMm = found->widthMm;
        m.heightMm = found->heightMm;
        if (found->refresh > 0) m.refresh = found->refresh;
    }
    return m;
}

MonitorInfo queryMonitor(const WindowDisplay& display, const std::string& adapter) {
    return mergeMonitor(display, platform::x11Monitors(platform::x11CurrentGlWindow()), adapter);
}

// The window's own place and size are not compared, so moving it within one display counts as no
// change.
bool monitorChanged(const WindowDisplay& last, const WindowDisplay& now) {
    return last.found != now.found || last.index != now.index || last.name != now.name || last.x != now.x ||
           last.y != now.y || last.width != now.width || last.height != now.height || last.refresh != now.refresh;
}

} // namespace vorn::remastered
