#pragma once
// Pipes to other programs: made close-on-exec (a child started by spawnProcess gets only the
// end it is given), written whole, and a broken pipe reported as an error instead of the
// signal that would end the game. The write end never blocks: a reader that stops reading
// holds a writer only as long as the writer allows.
#include <cstddef>

namespace vorn::platform {

struct Pipe {
    int readFd = -1;  // blocking, for the child
    int writeFd = -1; // non-blocking
};

// A new pipe whose buffer is asked to hold `bufferBytes` (best effort); false with errno-style
// error when it cannot be made.
bool makePipe(Pipe& pipe, size_t bufferBytes, int& error);

// Writes all of the bytes to a pipe's write end, in pieces of at most `piece` bytes, waiting
// while the pipe is full. False with the error when a write fails or writes nothing (a reader
// that has gone away gives EPIPE, never SIGPIPE), or with ETIMEDOUT when the whole of it is
// not written within timeoutMs milliseconds: the bound is on the whole write, so a reader that
// takes a little now and then holds the writer no longer than one that takes nothing.
bool writeAll(int fd, const void* data, size_t bytes, size_t piece, int timeoutMs, int& error);

// Closes the descriptor when it is open and marks it closed.
void closeFd(int& fd);

} // namespace vorn::platform
