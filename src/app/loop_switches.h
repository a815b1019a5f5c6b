#pragma once
// The main loop's scripted switches and small bookkeeping: scripted screenshots, the quit
// list, the pipeline cycle, the minimise test, the waits after loading, the frame-rate cap
// and the F12 screenshot names. Each reads its environment variable once, before the loop.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorn {

struct LaunchOptions;
struct Settings;
class Window;

// "--screenshot file f1,f2,...,last" with VORN_DRAW_BEFORE_SHOT.
class ScreenshotSchedule {
public:
    ScreenshotSchedule() = default;
    // drawBefore: VORN_DRAW_BEFORE_SHOT's text (null when unset); it counts only with a file.
    ScreenshotSchedule(const LaunchOptions& options, const char* drawBefore);
    static ScreenshotSchedule fromEnvironment(const LaunchOptions& options);

    bool named() const { return !file_.empty(); }
    int drawBefore() const { return drawBefore_; }
    // The listed frames plus the last one when it is above 0.
    int shotCount() const;
    // The info line about VORN_DRAW_BEFORE_SHOT, when it is in force.
    void logDrawBefore() const;
    // Whether frame number (n + 1) is drawn: always without VORN_DRAW_BEFORE_SHOT, else only
    // the drawBefore frames up to each screenshot frame.
    bool drawn(int frameNumber) const;
    // The files of the listed frames equal to n ("{stem}_{n}{extension}" beside the file).
    std::vector<std::filesystem::path> listedShotsAt(int n) const;
    // The file itself is written after frame `last`, and the run then ends.
    bool isLast(int n) const { return named() && n == last_; }
    std::filesystem::path file() const;

private:
    std::string file_;
    std::vector<int> frames_;
    int last_ = 0;
    int drawBefore_ = 0;
};

// "{stem}_{n}{extension}" in the folder of file; the extension runs from the name's last
// dot, and a name whose only dot is its first character has none.
std::filesystem::path numberedShotPath(const std::string& file, int n);

// VORN_QUIT_ON: "name" or "name@k" items separated by commas. Counts, per state name, the
// states entered through a switch (the start state's first enter is not one).
class QuitOnList {
public:
    explicit QuitOnList(std::optional<std::string> text);
    static QuitOnList fromEnvironment();

    bool active() const { return text_.has_value(); }
    // A state of that name was entered through a switch: true when an item matches, after
    // logging the quit line.
    bool entered(const std::string& stateName);

private:
    struct Item {
        std::string name;
        int count = 1;
    };
    std::optional<std::string> text_;
    std::vector<Item> items_;
    std::map<std::string, int> entered_;
};

// VORN_PIPELINE_CYCLE: the next pipeline at the start of every cycle-th counted frame.
int pipelineCycleFromEnvironment();
bool pipelineCycleDue(int cycle, int framesDone);

// VORN_MINIMIZE_AT = M: minimise at frame M, restore at M + 60 (raised when fullscreen), the
// drawable size logged at M + 90.
class MinimizeTest {
public:
    explicit MinimizeTest(int at) : at_(at) {}
    static MinimizeTest fromEnvironment(); // read once per process

    enum class Step { None, Minimize, Restore, Report };
    Step stepAt(int framesDone) const;
    // Does the step for the frame on the window.
    void run(Window& window, int framesDone) const;

private:
    int at_ = 0;
};

// The key wait and moves pages after a load (VORN_LOAD_WAIT).
struct LoadWaits {
    bool waitForKey = true;
    bool forceWait = false;
    // loadWait: VORN_LOAD_WAIT's text or null.
    static LoadWaits from(const char* loadWait, bool screenshotNamed, bool quitListSet);
    static LoadWaits fromEnvironment(bool screenshotNamed, bool quitListSet);
};

// The frame-rate cap of one frame and its log line when it changes.
class FrameRateCap {
public:
    // recordingCap: 60 fps while an input recording is made without autoplay.
    explicit FrameRateCap(bool recordingCap) : recording_(recordingCap) {}
    // VORN_RECORD set and not empty and VORN_AUTOPLAY unset, decided once per process.
    static bool recordingFromEnvironment();
    // The cap for this frame ("frameRateCap", or 60 while recording), logged when it changed.
    int capFor(const Settings& settings);

private:
    bool recording_;
    int previous_ = 0;
};

// F12's file in the working folder: "shot000.png", "shot001.png", ... for the process.
std::string nextShotName();

} // namespace vorn
