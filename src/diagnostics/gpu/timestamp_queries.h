#pragma once
// GPU timestamp queries, as the frame pacing and the GPU profiler use them: the game's are
// OpenGL's (GlPacingDevice), the tests give tables of their own.
#include <cstdint>

namespace vorn {

class TimestampQueries {
public:
    virtual ~TimestampQueries() = default;
    virtual void makeQueries(uint32_t* ids, int count) = 0;
    virtual void deleteQueries(const uint32_t* ids, int count) = 0;
    // Records the GPU's time when the work before it is done.
    virtual void timestamp(uint32_t id) = 0;
    // Waits until the work issued so far is done; sends what was issued on.
    virtual void finishWork() {}
    virtual void flushWork() {}
    // The query's time in nanoseconds (waits for it when it is not there yet).
    virtual uint64_t resultNs(uint32_t id) = 0;
};

} // namespace vorn
