#pragma once
// File and time calls that a crash handler may make: each is a plain system call (or a few),
// async-signal-safe, without allocation, locks or stdio, and untouched by the file-access
// trace.
#include <cstddef>
#include <cstdint>

namespace vorn::platform::safe {

// Opens a folder for creating files in it later (-1 when it cannot be opened).
int openFolder(const char* path);
// Creates a new file in a folder opened with openFolder (or in the working directory for -1
// when the name is relative); never opens or truncates a file that already exists. -1 on
// failure, with the error in `exists` set when the name was taken.
int createNewFile(int folder, const char* name, bool* exists = nullptr);
// Writes everything, going on after short writes and interruptions; false on an error.
bool writeAll(int fd, const char* data, size_t size);
bool writeText(int fd, const char* text);
void closeFile(int fd);
// Copies what a file holds (for example /proc/self/maps) to a descriptor, through a buffer
// on the stack; false when it could not be read or written.
bool copyFile(const char* path, int to);
// Sleeps for the given milliseconds (nanosleep, restarted after interruptions).
void sleepMs(int ms);
// The kernel's id of the calling thread.
int64_t threadId();
// The running process's id.
int64_t processId();

} // namespace vorn::platform::safe
