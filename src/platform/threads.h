#pragma once
// The threads the game starts. Each one runs on its own alternate signal stack, so that a
// thread whose stack runs out (a deep recursion on the loader, a decoder) still gets its crash
// report: a signal handler cannot run on a stack that has no room left, and an alternate
// stack belongs to one thread only.
#include <future>
#include <thread>
#include <type_traits>
#include <utility>

namespace vorn::platform {

// Gives the calling thread an alternate signal stack for as long as the object lives, unless
// it has one already (the thread that installed the crash handlers, or a sanitizer's). Taken
// back, and its memory released, when the object goes.
class ThreadCrashStack {
public:
    ThreadCrashStack();
    ~ThreadCrashStack();
    ThreadCrashStack(const ThreadCrashStack&) = delete;
    ThreadCrashStack& operator=(const ThreadCrashStack&) = delete;

private:
    void* block_ = nullptr; // the mapping, guard page included; null when none was made
};

// std::thread(body), the thread on an alternate signal stack of its own.
template <class F>
std::thread startThread(F&& body) {
    return std::thread([body = std::forward<F>(body)]() mutable {
        ThreadCrashStack stack;
        body();
    });
}

// std::async(std::launch::async, body), the thread on an alternate signal stack of its own.
template <class F>
std::future<std::invoke_result_t<std::decay_t<F>&>> runAsync(F&& body) {
    return std::async(std::launch::async, [body = std::forward<F>(body)]() mutable {
        ThreadCrashStack stack;
        return body();
    });
}

} // namespace vorn::platform
