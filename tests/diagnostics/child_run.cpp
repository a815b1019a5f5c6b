/*
 * Starts the child with its standard output and error sent to two files in the test's folder,
 * waits for it to end, then reads both files back, and cuts such texts into lines for the checks.
 */
#include "diagnostics/child_run.h"

#include <fcntl.h>
#include <sstream>
#include <unistd.h>

#include "platform/process.h"

namespace vorn::test {

ChildRun runChild(const TempDir& dir, const std::vector<std::string>& args) {
    const auto outPath = dir / "child_out.txt", errPath = dir / "child_err.txt";
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    platform::SpawnPipes pipes;
    pipes.stdoutFd = out;
    pipes.stderrFd = err;
    const auto child = platform::spawnProcess(kChild.string(), args, pipes);
    close(out);
    close(err);
    ChildRun run;
    // When the start failed, the status keeps its -1, which is neither an exit code nor 128 + a
    // signal.
    if (child.pid > 0) run.status = platform::waitProcess(child.pid, 60000);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final line break adds no empty line: "a\nb\n" gives two, so back() is the last line
    // written.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

} // namespace vorn::test
