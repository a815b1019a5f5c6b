#include "app/launch_options.h"

#include <cstring>

#include "app/core/log.h"
#include "app/core/shared_files.h"

namespace vorn {
namespace {

// Leading decimal digits, 0 when there are none (the C library's atoi on a piece, held to
// the 32-bit range); whole tells whether the piece was nothing but that number.
int leadingInt(const std::string& s, bool& whole, bool& held) {
    long long v = 0;
    size_t i = 0;
    held = false;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    const size_t digits = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > 2147483647LL) {
            v = 2147483647LL;
            held = true;
        }
    }
    whole = i > digits && i == s.size();
    return int(neg ? -v : v);
}

// The frames of "--screenshot file f1,f2,...,last". A piece that is no frame number above 0
// would never be reached (and a list without a last frame never ends the run), so each is
// named in a warning with the option's text; the pieces are still read as the game always has.
void readScreenshotFrames(LaunchOptions& o, const std::string& list) {
    auto warn = [&](const std::string& what) {
        logWarn("screenshot: --screenshot {} {}: {}", o.screenshotFile, list, what);
    };
    o.screenshotFrames.clear();
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string piece = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!piece.empty()) {
            bool whole = false, held = false;
            const int frame = leadingInt(piece, whole, held);
            if (held) warn(fmt::format("\"{}\" is beyond the frames a run counts (read as {})", piece, frame));
            else if (!whole || frame <= 0)
                warn(fmt::format("\"{}\" is no frame number above 0 (read as {})", piece, frame));
            o.screenshotFrames.push_back(frame);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (!o.screenshotFrames.empty()) {
        o.lastScreenshotFrame = o.screenshotFrames.back();
        o.screenshotFrames.pop_back();
    } else {
        o.lastScreenshotFrame = 0;
    }
    if (o.lastScreenshotFrame <= 0) warn("no last frame above 0, so the run does not end after its screenshots");
}

} // namespace

LaunchOptions parseCommandLine(int argc, const char* const* argv) {
    LaunchOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        int left = argc - 1 - i; // arguments after this one
        auto take = [&](int n) { return left >= n; };
        if (a == "--update-wait") {
            if (take(1)) ++i;
        } else if (a == "--assets") {
            if (take(1)) o.assets = pathFromUtf8(argv[++i]);
        } else if (a == "--settings") {
            if (take(1)) o.settings = pathFromUtf8(argv[++i]);
        } else if (a == "--state") {
            if (take(1)) o.state = argv[++i];
        } else if (a == "--pipeline") {
            if (take(1)) o.pipeline = argv[++i];
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--windowed") {
            o.windowed = true;
        } else if (a == "--screenshot") {
            if (!take(2)) continue;
            o.screenshotFile = argv[++i];
            readScreenshotFrames(o, argv[++i]);
        }
    }
    return o;
}

} // namespace vorn
