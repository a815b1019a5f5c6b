#include "diagnostics/crash.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "platform/crash_signals.h"
#include "platform/paths.h"

namespace vorn {
namespace {

char g_dumpPath[260] = "crash.dmp";

void writeAll(int fd, const char* text) {
    size_t n = std::strlen(text);
    while (n > 0) {
        ssize_t w = ::write(fd, text, n);
        if (w <= 0) return;
        text += w;
        n -= size_t(w);
    }
}

void onCrash(int sig, const void* address, const char* what) {
    char line[200];
    std::snprintf(line, sizeof line, "crash: %s (signal %d) at %p; report in %s", what, sig, address, g_dumpPath);
    logCrashLine(line);
    int fd = ::open(g_dumpPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::snprintf(line, sizeof line, "%s\nsignal %d\naddress %p\nbacktrace:\n", what, sig, address);
    writeAll(fd, line);
    platform::writeBacktrace(fd);
    ::close(fd);
}

} // namespace

void installCrashHandlers(const std::string& dumpPath) {
    std::string p = dumpPath.empty() ? std::string("crash.dmp") : dumpPath;
    std::snprintf(g_dumpPath, sizeof g_dumpPath, "%s", p.substr(0, 259).c_str());
    platform::installCrashSignals(&onCrash);
}

void installFileTrace() {
    if (!switches::nonEmpty(Switch::FileTrace)) return;
    logWarn("file trace: not available in this build ({} not written)", switches::text(Switch::FileTrace));
}

void traceFileRead(const std::filesystem::path&) {}

} // namespace vorn
