// A library the file-trace test loads at run time: it opens a file through the library it
// brings along, so both must have been swapped for the open to be traced.
extern "C" int traceProbeInnerOpen(const char* path);

extern "C" __attribute__((visibility("default"))) int traceProbeOpen(const char* path) {
    return traceProbeInnerOpen(path);
}
