#pragma once
// What the driver's debug output reports goes into the log. The drawing code names what it
// is drawing in glDebugLabel, so that an error line says after which pass it came.
#include <string>

#include <GL/glew.h>

#include "app/core/pass_label.h"

namespace vorn {

// The text of the log line for one debug message, or empty for a notification (ignored).
// isError tells the level: error for GL_DEBUG_TYPE_ERROR, debug for the rest.
std::string glDebugMessageText(GLenum source, GLenum type, GLuint id, GLenum severity, const char* message,
                               bool& isError);

// The callback handed to glDebugMessageCallback.
void GLAPIENTRY glDebugCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                const GLchar* message, const void* user);

} // namespace vorn
