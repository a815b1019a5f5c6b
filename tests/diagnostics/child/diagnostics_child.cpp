// The process the diagnostics tests start: it installs the crash handlers or the file-access
// trace as the game does and then crashes, or makes a known sequence of file calls.
//   diagnostics_child crash <case> <dump path> <log path>
//   diagnostics_child trace <case> <folder> [probe library]
// Its allocator is the C library's, behind a switch: once a crash case has "poisoned" it,
// any allocation or release ends the process with exit code 97, so a crash report that
// allocates fails its test.
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "app/core/log.h"
#include "diagnostics/crash.h"
#include "diagnostics/file_trace.h"
#include "gl/loader.h"
#include "platform/threads.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {
std::atomic<bool> g_poisoned{false};

void poisonHit(const char* what) {
    const char text[] = "diagnostics_child: allocation inside the crash report: ";
    (void)!write(2, text, sizeof text - 1);
    (void)!write(2, what, std::strlen(what));
    (void)!write(2, "\n", 1);
    _exit(97);
}
} // namespace

#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* malloc(size_t n) {
    if (g_poisoned.load(std::memory_order_relaxed)) poisonHit("malloc");
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) {
    if (g_poisoned.load(std::memory_order_relaxed)) poisonHit("calloc");
    return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) {
    if (g_poisoned.load(std::memory_order_relaxed)) poisonHit("realloc");
    return __libc_realloc(p, n);
}
void free(void* p) {
    if (p && g_poisoned.load(std::memory_order_relaxed)) poisonHit("free");
    __libc_free(p);
}
void* memalign(size_t alignment, size_t n) {
    if (g_poisoned.load(std::memory_order_relaxed)) poisonHit("memalign");
    return __libc_memalign(alignment, n);
}
void* aligned_alloc(size_t alignment, size_t n) { return memalign(alignment, n); }
int posix_memalign(void** out, size_t alignment, size_t n) {
    void* p = memalign(alignment, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}
#endif

namespace crashchild {

void poison() { g_poisoned.store(true); }

[[gnu::noipa]] void writeThroughAddress10() {
    volatile uintptr_t address = 0x10; // hidden from the compiler, which would warn
    *reinterpret_cast<volatile int*>(address) = 1;
}

[[gnu::noipa]] int recurseThenFault(int depth) {
    volatile int keep = depth;
    if (depth == 0) writeThroughAddress10();
    else recurseThenFault(depth - 1);
    return keep;
}

volatile bool g_stop = false; // never set: the recursion only ends with the stack

[[gnu::noipa]] int recurseForever(int n) {
    volatile char pad[512];
    pad[0] = char(n);
    if (g_stop) return 0;
    return recurseForever(n + 1) + pad[0];
}

[[gnu::noipa]] int divide(int a, int b) { return a / b; }

[[gnu::noipa]] void illegalInstruction() { __builtin_trap(); }

struct Base;
[[gnu::noipa]] void callPure(Base* b);
struct Base {
    Base() { callPure(this); }
    virtual ~Base() = default;
    virtual void pure() = 0;
};
struct Derived : Base {
    void pure() override {}
};
void callPure(Base* b) { b->pure(); }

[[gnu::noipa]] void throwUncaught() { throw std::runtime_error("nobody catches this"); }

// Two threads fault one after the other while the first report is slow (the log's lock is
// held, so each of its lines waits out its tries).
void twoThreads() {
    std::atomic<int> go{0};
    std::thread first([&] {
        while (go.load() == 0) {}
        writeThroughAddress10();
    });
    std::thread second([&] {
        while (go.load() == 0) {}
        usleep(150 * 1000);
        divide(1, go.load() - 1);
    });
    vorn::logtest::holdLock();
    poison();
    go.store(1);
    first.join();
    second.join();
}

// A job whose recursion only ends with the stack, on a thread the game starts: the report
// needs the thread's own alternate signal stack.
[[noreturn]] void overflowOn(const std::function<void(std::function<void()>)>& start) {
    start([] { recurseForever(0); });
    for (;;) pause();
}

int crash(const std::string& what) {
    if (what == "write") {
        poison();
        writeThroughAddress10();
    } else if (what == "deep") {
        poison();
        recurseThenFault(60);
    } else if (what == "overflow") {
        poison();
        recurseForever(0);
    } else if (what == "loader_overflow") {
        // A decode worker of the loader (no GL context of its own).
        static vorn::gl::Loader loader({}, {}, 1);
        overflowOn([](std::function<void()> job) { loader.post(std::move(job)); });
    } else if (what == "thread_overflow") {
        overflowOn([](std::function<void()> job) { vorn::platform::startThread(std::move(job)).detach(); });
    } else if (what == "divide") {
        poison();
        std::printf("%d\n", divide(1, 0));
    } else if (what == "illegal") {
        poison();
        illegalInstruction();
    } else if (what == "abort") {
        poison();
        std::abort();
    } else if (what == "terminate") {
        poison();
        std::terminate();
    } else if (what == "throw") {
        throwUncaught();
    } else if (what == "pure") {
        poison();
        Derived d;
    } else if (what == "threads") {
        twoThreads();
    } else {
        std::fprintf(stderr, "unknown crash case %s\n", what.c_str());
        return 2;
    }
    return 0;
}

} // namespace crashchild

namespace tracechild {

namespace fs = std::filesystem;

void touch(const fs::path& p, const char* text = "x") {
    std::FILE* f = std::fopen(p.c_str(), "w");
    std::fputs(text, f);
    std::fclose(f);
}

// The sequence the trace test compares its records with; every step names what it adds.
int sequence(const fs::path& dir, const char* probe) {
    // (set-up before the trace: it adds nothing)
    fs::create_directories(dir / "sub");
    fs::create_directories(dir / "pictures");
    touch(dir / "a.bin", "0123456789");
    touch(dir / "b.txt");
    touch(dir / "c.txt");
    touch(dir / "sub/rel.txt");
    touch(dir / "at.txt");
    touch(dir / "probe.txt");
    touch(dir / "thread.txt");

    vorn::installFileTrace();
    // R a.bin: opened, sought and read; opening it again adds nothing.
    for (int i = 0; i < 2; ++i) {
        std::FILE* f = std::fopen((dir / "a.bin").c_str(), "rb");
        char buffer[4];
        std::fseek(f, 3, SEEK_SET);
        if (std::fread(buffer, 1, 4, f) != 4) return 3;
        std::fclose(f);
    }
    // W a.bin: the same file opened for writing.
    int fd = open((dir / "a.bin").c_str(), O_WRONLY);
    lseek(fd, 0, SEEK_END);
    close(fd);
    // M missing.bin
    if (open((dir / "missing.bin").c_str(), O_RDONLY) >= 0) return 3;
    // S b.txt; M nothere.txt
    struct stat st {};
    stat((dir / "b.txt").c_str(), &st);
    stat((dir / "nothere.txt").c_str(), &st);
    // M b.txt/inside: a file taken for a folder
    access((dir / "b.txt/inside").c_str(), R_OK);
    // nothing: a failure other than "not there" (a folder opened for writing)
    if (open(dir.c_str(), O_WRONLY) >= 0) return 3;
    // L pictures
    if (DIR* d = opendir((dir / "pictures").c_str())) closedir(d);
    // W sub/new.txt, R sub/rel.txt: relative paths from the working directory, folded
    if (chdir((dir / "sub").c_str()) != 0) return 3;
    touch("new.txt");
    std::fclose(std::fopen("./../sub//rel.txt", "r"));
    // nothing: the kernel's device and process files
    close(open("/dev/null", O_RDONLY));
    std::fclose(std::fopen("/proc/self/status", "r"));
    // R c.txt: through the standard library's streams
    { std::ifstream in(dir / "c.txt"); }
    // S sub/rel.txt: std::filesystem asks for the attributes
    if (!fs::exists(dir / "sub/rel.txt")) return 3;
    // L sub: std::filesystem lists a folder
    for (const auto& entry : fs::directory_iterator(dir / "sub")) (void)entry;
    // R at.txt: relative to a folder's descriptor
    int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_PATH);
    close(openat(folder, "at.txt", O_RDONLY));
    close(folder);
    // Q textures/wall.png, L pictures (a pattern: cut at its folder, so nothing new)
    vorn::traceFileKind('Q', dir / "textures/wall.png");
    vorn::traceListing((dir / "pictures/*.png").c_str());
    // R thread.txt: from another thread
    std::thread([&] { std::fclose(std::fopen((dir / "thread.txt").c_str(), "r")); }).join();
    // R probe.txt: opened by a library loaded now, through the library it brings along
    if (probe) {
        void* lib = dlopen(probe, RTLD_NOW);
        if (!lib) return 4;
        auto open = reinterpret_cast<int (*)(const char*)>(dlsym(lib, "traceProbeOpen"));
        if (!open || !open((dir / "probe.txt").c_str())) return 4;
    }
    return 0;
}

} // namespace tracechild

int main(int argc, char** argv) {
    if (argc >= 5 && std::string(argv[1]) == "crash") {
        // As the game starts: the log, the file-access trace (when VORN_FILE_TRACE is set), the
        // crash handlers.
        vorn::openLog(argv[4], false);
        vorn::installFileTrace();
        vorn::installCrashHandlers(argv[3]);
        return crashchild::crash(argv[2]);
    }
    if (argc >= 4 && std::string(argv[1]) == "trace") {
        const std::string what = argv[2];
        if (what == "sequence") return tracechild::sequence(argv[3], argc >= 5 ? argv[4] : nullptr);
        if (what == "install") {
            vorn::installFileTrace();
            std::printf("on %d\n", vorn::fileTraceOn() ? 1 : 0);
            // One record for the trace it started: M after.txt.
            std::FILE* f = std::fopen((std::filesystem::path(argv[3]) / "after.txt").c_str(), "r");
            if (f) std::fclose(f);
            return 0;
        }
    }
    std::fprintf(stderr, "usage: diagnostics_child crash <case> <dump> <log> | trace <case> <folder> [probe]\n");
    return 2;
}
