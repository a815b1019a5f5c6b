/*
 * Turns the driver's debug messages into log lines: glDebugCallback lets glDebugMessageText build
 * the text and choose the level, then logs it unless it is empty, the sign of an ignored
 * notification.
 */
#include "app/device/gl_debug.h"

#include <fmt/core.h>

#include "app/core/log.h"

namespace vorn {

std::string glDebugMessageText(GLenum source, GLenum type, GLuint id, GLenum severity, const char* message,
                               bool& isError) {
    isError = false;
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION) return {};
    const char* text = message ? message : "";
    if (type == GL_DEBUG_TYPE_ERROR) {
        isError = true;
        // The label is null when no pass is named; the suffix is then left out.
        std::string after = glDebugLabel ? fmt::format(" - after the pass \"{}\"", glDebugLabel) : std::string();
        return fmt::format("GL error {:#x} (src {:#x}): {}{}", id, source, text, after);
    }
    return fmt::format("GL {:#x}/{:#x}: {}", type, id, text);
}

void GLAPIENTRY glDebugCallback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei /*length*/,
                                const GLchar* message, const void* /*user*/) {
    bool isError = false;
    std::string line = glDebugMessageText(source, type, id, severity, message, isError);
    if (line.empty()) return;
    logMessage(isError ? LogLevel::Error : LogLevel::Debug, line);
}

} // namespace vorn
