/*
 * Carries out the timing and memory requests of the frame pacing and the GPU timer as OpenGL
 * calls, which need a current context. An id of 0 means no query: stamping it does nothing, it is
 * never ready and its result is 0.
 */
#include "diagnostics/gpu/gl_pacing_device.h"

#include <GL/glew.h>

#include <algorithm>

#ifndef GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX
#define GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX 0x9049
#endif
#ifndef GL_GPU_MEMORY_INFO_EVICTION_COUNT_NVX
#define GL_GPU_MEMORY_INFO_EVICTION_COUNT_NVX 0x904A
#endif

namespace vorn {

void GlPacingDevice::makeQueries(uint32_t* ids, int count) {
    static_assert(sizeof(GLuint) == sizeof(uint32_t));
    // Without timestamp queries (a driver that gives no glQueryCounter) the ids stay 0: the
    // frames are timed on the CPU only and the sensors are read all the same.
    if (!glQueryCounter) {
        std::fill(ids, ids + count, 0u);
        return;
    }
    glGenQueries(count, reinterpret_cast<GLuint*>(ids));
}

void GlPacingDevice::deleteQueries(const uint32_t* ids, int count) {
    // OpenGL ignores ids of 0 here, so the ids of a driver without timestamps can be passed too.
    glDeleteQueries(count, reinterpret_cast<const GLuint*>(ids));
}

void GlPacingDevice::timestamp(uint32_t id) {
    if (id && glQueryCounter) glQueryCounter(id, GL_TIMESTAMP);
}

void GlPacingDevice::finishWork() { glFinish(); }

void GlPacingDevice::flushWork() { glFlush(); }

bool GlPacingDevice::resultReady(uint32_t id) {
    GLint ready = 0;
    if (id) glGetQueryObjectiv(id, GL_QUERY_RESULT_AVAILABLE, &ready);
    return ready != 0;
}

// Waits until the result is there; a caller that must not stall asks resultReady first.
uint64_t GlPacingDevice::resultNs(uint32_t id) {
    GLuint64 t = 0;
    if (id) glGetQueryObjectui64v(id, GL_QUERY_RESULT, &t);
    return t;
}

int64_t GlPacingDevice::freeVideoMemoryKb() {
    // An unknown name leaves this at 0, which reads as no free memory and not as unknown, so the
    // pacing asks only when start was given memoryInfo.
    GLint kb = 0;
    glGetIntegerv(GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX, &kb);
    return kb;
}

int64_t GlPacingDevice::evictionCount() {
    GLint n = 0;
    glGetIntegerv(GL_GPU_MEMORY_INFO_EVICTION_COUNT_NVX, &n);
    return n;
}

std::string GlPacingDevice::renderer() {
    const GLubyte* r = glGetString(GL_RENDERER);
    // glGetString gives null on an error, and a std::string must not be built from null.
    return r ? reinterpret_cast<const char*>(r) : "";
}

} // namespace vorn
