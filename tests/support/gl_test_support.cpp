/*
 * Gives the GL tests their window, a second context, a program builder and a texture to draw into.
 * A GlWindow comes first, since the other helpers work on its context: buildTestProgram() and
 * DrawTarget use whichever context is current on the calling thread, and SharedGlContext is made
 * from the window. Failures of a shader or a link are reported to the running test and also
 * returned as 0.
 */
#include "support/gl_test_support.h"

#include <GL/glew.h>

#include <string>

namespace vorn::test {

// Vertices 0, 1 and 2 give p = (0, 0), (2, 0) and (0, 2), so corners at (-1, -1), (3, -1) and (-1,
// 3). Clipping leaves just the viewport, where vUv runs from 0 to 1.
const char* const kFullViewportTriangleVS = "#version 330 core\n"
                                            "out vec2 vUv;\n"
                                            "void main() {\n"
                                            "    vec2 p = vec2(float((gl_VertexID * 2) & 2), float(gl_VertexID & 2));\n"
                                            "    vUv = p;\n"
                                            "    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
                                            "}\n";

unsigned buildTestProgram(const char* vertex, const char* fragment) {
    const GLuint program = glCreateProgram();
    bool ok = true;
    for (const auto& [kind, text] : {std::pair{GLenum(GL_VERTEX_SHADER), vertex}, {GL_FRAGMENT_SHADER, fragment}}) {
        const GLuint s = glCreateShader(kind);
        glShaderSource(s, 1, &text, nullptr);
        glCompileShader(s);
        GLint compiled = GL_FALSE;
        glGetShaderiv(s, GL_COMPILE_STATUS, &compiled);
        if (compiled != GL_TRUE) {
            char log[2048] = {};
            glGetShaderInfoLog(s, sizeof log, nullptr, log);
            ADD_FAILURE() << "a test shader does not compile: " << log;
            ok = false;
        }
        glAttachShader(program, s);
        // A shader still attached is only marked for deletion; it goes when the program does.
        glDeleteShader(s);
    }
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!ok || linked != GL_TRUE) {
        // After a failed compile the link fails as well, and that has already been reported.
        if (ok) ADD_FAILURE() << "a test program does not link";
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

DrawTarget::DrawTarget(int width, int height, unsigned internalFormat, unsigned format, unsigned type) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, format, type, nullptr);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
}

DrawTarget::~DrawTarget() {
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
}

WindowOptions testWindowOptions(int width, int height) {
    WindowOptions o;
    o.title = "vorn test";
    o.width = width;
    o.height = height;
    o.vsync = false;
    o.behind = true;
    return o;
}

GlWindow::GlWindow(int width, int height) { ok_ = createWindow(window, testWindowOptions(width, height)); }

SharedGlContext::SharedGlContext(Window& window) : window_(window.sdlWindow), context_(createSharedContext(window)) {}

SharedGlContext::~SharedGlContext() {
    if (context_) SDL_GL_DeleteContext(context_);
}

std::function<bool()> SharedGlContext::makeCurrent() const {
    // The handles are copied into the function, so it does not refer to this object; the context
    // must still exist when it runs.
    SDL_Window* w = window_;
    SDL_GLContext c = context_;
    return [w, c] { return c && SDL_GL_MakeCurrent(w, c) == 0; };
}

std::function<void()> SharedGlContext::release() const {
    SDL_Window* w = window_;
    return [w] { SDL_GL_MakeCurrent(w, nullptr); };
}

} // namespace vorn::test
