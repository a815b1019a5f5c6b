// The library that the file-trace test's probe library brings along; it makes the open.
#include <fcntl.h>
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) int traceProbeInnerOpen(const char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return 0;
    close(fd);
    return 1;
}
