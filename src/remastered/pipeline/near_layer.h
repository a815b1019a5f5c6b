#pragma once
// The near layer: the eye depth and object number of the front surfaces of the props that
// fade by their own front surface, drawn before the scene so that the scene shader can fade
// a prop's inner and far faces together with its near face.
#include <GL/glew.h>

namespace vorn::remastered {

struct NearLayerTarget {
    GLuint framebuffer = 0;
    GLuint colour = 0; // RG32F: R eye depth, G object number
    GLuint depth = 0;
    int width = 0, height = 0;
    bool ready = false; // drawn this frame

    NearLayerTarget() = default;
    ~NearLayerTarget() { release(); }
    NearLayerTarget(const NearLayerTarget&) = delete;
    NearLayerTarget& operator=(const NearLayerTarget&) = delete;

    // Made (again) at that size; false when it cannot be completed.
    bool ensure(int width, int height);
    void release();
};

} // namespace vorn::remastered
