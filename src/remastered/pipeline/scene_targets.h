#pragma once
// The framebuffer the scene pass draws into: colour (RGBA16F), the reflection it holds
// (RGBA16F), the reflection tint and smoothness (RGBA8), the view normal (RGBA8) and a
// depth-stencil texture; remade whenever the render size changes.
#include <GL/glew.h>

namespace vorn::remastered {

struct SceneTargets {
    GLuint framebuffer = 0;
    GLuint depth = 0;
    GLuint colour[4] = {0, 0, 0, 0};
    int width = 0;
    int height = 0;

    SceneTargets() = default;
    ~SceneTargets() { release(); }
    SceneTargets(const SceneTargets&) = delete;
    SceneTargets& operator=(const SceneTargets&) = delete;

    // True when complete; the same size with a framebuffer returns at once.
    bool resize(int width, int height);
    // Deletes everything; the size stays.
    void release();
};

// Draw buffer selections of the bound draw framebuffer.
void drawToAllTargets();
void drawToFirstTarget();
// Clears colour attachments 1 to 3 to zero.
void clearAuxTargets();

} // namespace vorn::remastered
