/*
 * Wraps a low-resolution march in its opening and closing passes. beginVolumeMarch sizes both
 * targets, sets the state and fills depthCopy; the caller then draws its march into volume, and
 * compositeVolume reads both back along with the full-size depth.
 */
#include "remastered/effects/volume_composite.h"

namespace vorn::remastered {
void fullScreenTriangle(GLuint vao) {
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

void copyDepthDown(gl::Program& copy, const gl::Framebuffer& depthCopy, GLuint sceneDepth, GLuint vao) {
    glBindFramebuffer(GL_FRAMEBUFFER, depthCopy.fbo);
    copy.use();
    copy.setInt("uSrc", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, sceneDepth);
    fullScreenTriangle(vao);
}

bool beginVolumeMarch(gl::Framebuffer& volume, gl::Framebuffer& depthCopy, int w, int h, gl::Program& copy,
                      GLuint sceneDepth, GLuint emptyVertexArray) {
    // Both targets must exist before any state below is touched, so a false return leaves culling,
    // depth and blending as they were.
    if (!volume.ensure(w, h, GL_RGBA16F, false) || !depthCopy.ensure(w, h, GL_R32F, false)) return false;
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glViewport(0, 0, w, h);
    // This leaves depthCopy's framebuffer bound, so the caller has to bind the volume's before
    // marching.
    copyDepthDown(copy, depthCopy, sceneDepth, emptyVertexArray);
    return true;
}

void compositeVolume(gl::Program& c, const gl::Framebuffer& volume, const gl::Framebuffer& depthCopy,
                     GLuint sceneDepth, int width, int height, GLuint vao) {
    glViewport(0, 0, width, height);
    glEnable(GL_BLEND);
    // With light 0.1 and alpha 0.25 over a scene value of 2.0, the result is 0.1 + 2.0 * 0.25 =
    // 0.6.
    glBlendFunc(GL_ONE, GL_SRC_ALPHA);
    c.use();
    c.setInt("uFogTex", 0);
    c.setInt("uDepth", 1);
    c.setInt("uFogDepth", 2);
    c.setVec2("uLowTexel", 1.0f / float(volume.width), 1.0f / float(volume.height));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, volume.colour);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, sceneDepth);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, depthCopy.colour);
    fullScreenTriangle(vao);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_BLEND);
}

} // namespace vorn::remastered
