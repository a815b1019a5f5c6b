/*
 * Asks the system for facts about the machine and for random bytes, and lowers one thread's
 * priority for the length of a scope. Apart from that priority object nothing is remembered
 * between calls.
 */
#include "platform/system.h"

#include <cerrno>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace vorn::platform {

std::string systemVersion() {
    utsname u{};
    if (uname(&u) != 0) return "unknown";
    return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

int hardwareThreads() {
    unsigned n = std::thread::hardware_concurrency();
    return n ? int(n) : 1;
}

int64_t systemMemoryMB() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return 0;
    // Widened before multiplying: 4194304 pages of 4096 bytes give 16384.
    return int64_t(pages) * int64_t(size) / (1024 * 1024);
}

void debuggerOutput(const char*) {}

bool randomBytes(void* out, size_t count) {
    auto* p = static_cast<unsigned char*>(out);
    while (count > 0) {
        // getrandom may give fewer bytes than asked, so the loop goes on from where it stopped.
        ssize_t n = getrandom(p, count, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        count -= size_t(n);
    }
    return true;
}

namespace {
pid_t threadId() { return pid_t(syscall(SYS_gettid)); }
constexpr int kBelowNormal = 10;
} // namespace

// On Linux a thread is a task with its own nice value.
BelowNormalPriority::BelowNormalPriority() {
    // A nice value of -1 is valid, so only errno, cleared beforehand, tells it from a failure.
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, id_t(threadId()));
    if (now == -1 && errno != 0) return;
    previous_ = now;
    if (now >= kBelowNormal) return; // already as low: nothing to set back
    lowered_ = setpriority(PRIO_PROCESS, id_t(threadId()), kBelowNormal) == 0;
}

BelowNormalPriority::~BelowNormalPriority() {
    // threadId() names the thread running the destructor, so the object must end on the thread
    // that made it.
    if (lowered_) setpriority(PRIO_PROCESS, id_t(threadId()), previous_);
}

} // namespace vorn::platform
