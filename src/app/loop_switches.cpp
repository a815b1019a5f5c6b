/*
 * Turns environment switches and launch options into small decision objects for the main loop:
 * which frames to draw and save, when to quit, change pipeline or minimize, whether a load waits
 * for a key, and the frame rate cap. The fromEnvironment functions read the switch text and pass
 * it to plain constructors or functions, so the rules can be used without the environment. Most
 * answers depend on the frame number passed in; QuitOnList and FrameRateCap also remember earlier
 * calls.
 */
#include "app/loop_switches.h"

#include <algorithm>
#include <cstdlib>

#include <SDL2/SDL.h>
#include <fmt/core.h>

#include <atomic>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/shared_files.h"
#include "app/core/switches.h"
#include "app/core/text_list.h"
#include "app/device/window.h"
#include "app/launch_options.h"
#include "gameplay/replay/replay_flag.h"
#include "platform/paths.h"

namespace vorn {

ScreenshotSchedule::ScreenshotSchedule(const LaunchOptions& o, const char* drawBefore)
    : file_(o.screenshotFile), frames_(o.screenshotFrames), last_(o.lastScreenshotFrame) {
    // Text without a number and negative values become 0, which means that all frames are drawn.
    // Without a named screenshot the switch has no effect.
    if (drawBefore && named()) drawBefore_ = std::max(0, std::atoi(drawBefore));
}

ScreenshotSchedule ScreenshotSchedule::fromEnvironment(const LaunchOptions& o) {
    return ScreenshotSchedule(o, switches::text(Switch::DrawBeforeShot));
}

int ScreenshotSchedule::shotCount() const { return int(frames_.size()) + (last_ > 0 ? 1 : 0); }

void ScreenshotSchedule::logDrawBefore() const {
    if (drawBefore_ > 0)
        logInfo("VORN_DRAW_BEFORE_SHOT: only the {} frames up to each of the {} screenshots drawn", drawBefore_,
                shotCount());
}

bool ScreenshotSchedule::drawn(int frameNumber) const {
    if (drawBefore_ == 0) return true;
    // The window ends on the shot itself: with 3 frames before a shot at 100, frames 98, 99 and
    // 100 are drawn and 97 is not.
    auto near = [&](int f) { return f - drawBefore_ < frameNumber && frameNumber <= f; };
    if (near(last_)) return true;
    for (int f : frames_)
        if (near(f)) return true;
    return false;
}

std::vector<std::filesystem::path> ScreenshotSchedule::listedShotsAt(int n) const {
    std::vector<std::filesystem::path> out;
    if (!named()) return out;
    // A frame listed twice yields the same path twice.
    for (int f : frames_)
        if (f == n) out.push_back(numberedShotPath(file_, n));
    return out;
}

std::filesystem::path ScreenshotSchedule::file() const { return pathFromUtf8(file_); }

std::filesystem::path numberedShotPath(const std::string& file, int n) {
    std::filesystem::path p = pathFromUtf8(file);
    std::string name = p.filename().string();
    size_t dot = name.rfind('.');
    std::string stem = name, ext;
    // The number goes before the last extension: "a.b.png" with 12 gives "a.b_12.png". A name
    // whose only dot comes first has no extension, so ".png" gives ".png_12".
    if (dot != std::string::npos && dot != 0) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    return p.parent_path() / pathFromUtf8(fmt::format("{}_{}{}", stem, n, ext));
}

QuitOnList::QuitOnList(std::optional<std::string> text) : text_(std::move(text)) {
    if (!text_) return;
    forEachListItem(*text_, [this](std::string_view item) {
        Item it;
        size_t at = item.find('@');
        it.name = std::string(item.substr(0, at));
        // Without "@" the item keeps its default count.
        if (at != std::string_view::npos) it.count = std::atoi(std::string(item.substr(at + 1)).c_str());
        items_.push_back(it);
    });
}

QuitOnList QuitOnList::fromEnvironment() {
    const char* v = switches::text(Switch::QuitOn);
    return QuitOnList(v ? std::optional<std::string>(v) : std::nullopt);
}

bool QuitOnList::entered(const std::string& stateName) {
    if (!text_) return false;
    // Entries are counted per state name, listed or not. With "menu@2" the first entry of menu
    // returns false, the second and later ones true.
    int count = ++entered_[stateName];
    for (const Item& it : items_) {
        if (it.name == stateName && count >= it.count) {
            logInfo("VORN_QUIT_ON: quitting on state {} (#{})", stateName, count);
            return true;
        }
    }
    return false;
}

int pipelineCycleFromEnvironment() {
    const char* v = switches::text(Switch::PipelineCycle);
    return v ? std::atoi(v) : 0;
}

// Testing the cycle first avoids a division by zero, and frame 0 is excluded because it divides
// evenly by anything. A cycle of 100 is due at 100, 200 and so on.
bool pipelineCycleDue(int cycle, int framesDone) { return cycle > 0 && framesDone > 0 && framesDone % cycle == 0; }

MinimizeTest MinimizeTest::fromEnvironment() {
    const char* v = switches::text(Switch::MinimizeAt);
    return MinimizeTest(v ? std::atoi(v) : 0);
}

// With a start at 100 the window is minimized at 100, restored at 160 and reported at 190. The
// matches are exact, so a skipped frame number skips its step.
MinimizeTest::Step MinimizeTest::stepAt(int n) const {
    if (at_ <= 0) return Step::None;
    if (n == at_) return Step::Minimize;
    if (n == at_ + 60) return Step::Restore;
    if (n == at_ + 90) return Step::Report;
    return Step::None;
}

void MinimizeTest::run(Window& window, int n) const {
    switch (stepAt(n)) {
    case Step::None: break;
    case Step::Minimize:
        if (window.sdlWindow) SDL_MinimizeWindow(window.sdlWindow);
        break;
    case Step::Restore:
        if (window.sdlWindow) {
            SDL_RestoreWindow(window.sdlWindow);
            if (window.fullscreen) SDL_RaiseWindow(window.sdlWindow);
        }
        break;
    case Step::Report: logInfo("window: restored, drawn at {}x{}", window.drawableWidth, window.drawableHeight); break;
    }
}

LoadWaits LoadWaits::from(const char* loadWait, bool screenshotNamed, bool quitListSet) {
    LoadWaits w;
    if (loadWait) {
        // A set switch decides both flags, even with a screenshot or quit list: "1" turns both on,
        // "0" both off.
        bool on = std::atoi(loadWait) != 0;
        w.waitForKey = on;
        w.forceWait = on;
    } else {
        w.forceWait = false;
        // Unattended runs have nobody to press a key, so a named screenshot or a quit list turns
        // the wait off.
        w.waitForKey = !screenshotNamed && !quitListSet;
    }
    return w;
}

LoadWaits LoadWaits::fromEnvironment(bool screenshotNamed, bool quitListSet) {
    return from(switches::text(Switch::LoadWait), screenshotNamed, quitListSet);
}

bool FrameRateCap::recordingFromEnvironment() { return replayRecordingOn() && !switches::set(Switch::Autoplay); }

int FrameRateCap::capFor(const Settings& settings) {
    // While recording, the player's setting is ignored and the cap is fixed at 60.
    int cap = recording_ ? 60 : settings.frameRateCap;
    // Logs on a change alone, as the cap is asked for repeatedly.
    if (cap != previous_) {
        if (cap > 0) logInfo("frame rate: capped at {} fps", cap);
        else logInfo("frame rate: no cap");
        previous_ = cap;
    }
    return cap;
}

std::string nextShotName() {
    static std::atomic<int> counter{0};
    // The atomic increment gives concurrent callers different names. Three digits are a minimum:
    // shot000.png comes first, and shot999.png is followed by shot1000.png.
    return fmt::format("shot{:03d}.png", counter++);
}

} // namespace vorn
