#include "app/launch_options.h"

#include <cstring>

#include "app/core/shared_files.h"

namespace vorn {
namespace {

// Leading decimal digits, 0 when there are none (the C library's atoi on a piece).
int leadingInt(const std::string& s) {
    long long v = 0;
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > 2147483647LL) v = 2147483647LL;
    }
    return int(neg ? -v : v);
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
            std::string list = argv[++i];
            o.screenshotFrames.clear();
            size_t start = 0;
            while (start <= list.size()) {
                size_t comma = list.find(',', start);
                std::string piece = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!piece.empty()) o.screenshotFrames.push_back(leadingInt(piece));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            if (!o.screenshotFrames.empty()) {
                o.lastScreenshotFrame = o.screenshotFrames.back();
                o.screenshotFrames.pop_back();
            } else {
                o.lastScreenshotFrame = 0;
            }
        }
    }
    return o;
}

} // namespace vorn
