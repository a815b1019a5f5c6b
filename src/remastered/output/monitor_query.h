#pragma once
// What the display under the game's window can show: its name, size and refresh, whether it
// runs in HDR and its luminance range, for the HDR decision and the log. The window library
// tells which display holds the window (its name, place, mode and refresh); RandR, where the
// X server has it, adds the output's name, its size in millimetres and its mode's exact
// refresh. An X11 display runs every monitor in SDR, which the record says as its reason.
#include <string>
#include <vector>

#include "platform/x11_window.h"

namespace vorn::remastered {

// The window library's facts about the window's display.
struct WindowDisplay {
    bool found = false;
    int index = -1;
    std::string name;
    int x = 0, y = 0, width = 0, height = 0; // the display's place on the desktop
    int refresh = 0;                         // hertz, 0: unknown
    int windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
};

struct MonitorInfo {
    bool found = false;
    bool hdr = false;
    std::string noHdrReason; // why the monitor is not run in HDR
    float peak = 0, fullFrame = 0, black = 0; // nits; 0: unknown
    float sdrWhite = 80;                      // nits
    int bits = 8;
    std::string name;
    std::string adapter;
    int width = 0, height = 0;     // pixels
    int widthMm = 0, heightMm = 0; // 0: unknown
    double refresh = 0;            // hertz
    std::string describe() const;
};

// The record from the window library's facts and RandR's monitors (the one that holds the
// window's centre, else the one of the display's place); adapter is the GL renderer.
MonitorInfo mergeMonitor(const WindowDisplay& display, const std::vector<platform::X11Monitor>& monitors,
                         const std::string& adapter);
// The same, asking RandR about the current GL context's window.
MonitorInfo queryMonitor(const WindowDisplay& display, const std::string& adapter);
// Whether the window's display differs from the one the last query looked at.
bool monitorChanged(const WindowDisplay& last, const WindowDisplay& now);

} // namespace vorn::remastered
