/*
 * Blurs the distant part of the scene colour in four draws: a reduction to half size, a gather, a
 * blend with the history and a composite over the scene. The two history targets alternate through
 * newest_, and previous_ holds the camera that the newest one was drawn with. A frame that skips
 * the pass drops the history, because that camera would no longer be the one of the frame before.
 * All GL state saved at the start comes back through a destructor, whichever way the run ends.
 */
#include "remastered/output/depth_of_field.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "gl/program.h"
#include "remastered/output/screen_pass.h"

namespace vorn::remastered {
namespace {

constexpr float kCutDistance = 2;        // metres the eye may move between two frames
constexpr float kCutAngle = 0.43633232f; // 25 degrees the view may turn
constexpr float kHistoryKeep = 0.9f;

// The GL state the pass touches, put back as it was when it ends (it runs in the middle of
// the scene pass, which goes on drawing with its own state).
class SavedState {
public:
    SavedState() {
        glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray_);
        // Has to be read before the loop, which leaves unit 3 active.
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture_);
        for (int i = 0; i < 4; ++i) {
            glActiveTexture(GLenum(GL_TEXTURE0 + i));
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures_[size_t(i)]);
        }
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler3_); // unit 3 is active now
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer_);
        glGetIntegerv(GL_VIEWPORT, viewport_.data());
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc_);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask_);
        glGetIntegerv(GL_BLEND_SRC_RGB, &blend_[0]);
        glGetIntegerv(GL_BLEND_DST_RGB, &blend_[1]);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_[2]);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_[3]);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation_[0]);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &equation_[1]);
        depthTest_ = glIsEnabled(GL_DEPTH_TEST);
        blending_ = glIsEnabled(GL_BLEND);
        culling_ = glIsEnabled(GL_CULL_FACE);
    }
    ~SavedState() {
        glUseProgram(GLuint(program_));
        glBindVertexArray(GLuint(vertexArray_));
        for (int i = 0; i < 4; ++i) bindTexture2D(i, GLuint(textures_[size_t(i)]));
        glBindSampler(3, GLuint(sampler3_));
        glActiveTexture(GLenum(activeTexture_));
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer_));
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        glDepthFunc(GLenum(depthFunc_));
        glDepthMask(depthMask_);
        glBlendFuncSeparate(GLenum(blend_[0]), GLenum(blend_[1]), GLenum(blend_[2]), GLenum(blend_[3]));
        glBlendEquationSeparate(GLenum(equation_[0]), GLenum(equation_[1]));
        enable(GL_DEPTH_TEST, depthTest_);
        enable(GL_BLEND, blending_);
        enable(GL_CULL_FACE, culling_);
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

private:
    static void enable(GLenum cap, GLboolean on) {
        if (on) glEnable(cap);
        else glDisable(cap);
    }
    GLint program_ = 0, vertexArray_ = 0, activeTexture_ = GL_TEXTURE0, sampler3_ = 0, framebuffer_ = 0;
    std::array<GLint, 4> textures_{}, viewport_{}, blend_{};
    std::array<GLint, 2> equation_{};
    GLint depthFunc_ = GL_LESS;
    GLboolean depthMask_ = GL_TRUE, depthTest_ = GL_FALSE, blending_ = GL_FALSE, culling_ = GL_FALSE;
};

// The prefix every program but the gather shares (its depth on unit 1): the projection's depth
// terms and the blur's start and largest radius.
void setDepthTerms(gl::Program& p, const Mat4& projection, float start, float largest) {
    // In column-major storage these are the third row's offset and its eye-z factor, the two terms
    // that turn a depth sample of a perspective projection back into eye depth.
    p.setVec2("uZ", projection.m[14], projection.m[10]);
    p.setVec2("uDof", start, largest);
}

} // namespace

// The count follows the disc's area: a radius of 6 gives 28.8, so 29 taps; 4 gives 13, raised to
// 16; 13 gives 135, cut to 128.
int dofTapCount(float radius) { return std::clamp(int(std::lround(0.8f * radius * radius)), 16, 128); }

DofShape dofShape(int w, int h, float playZone, float dofStart, float dofMinStart, float dofBlur) {
    DofShape s;
    // Scaled by height so that the blur covers the same share of the picture at each resolution: a
    // dofBlur of 6 is 8 pixels at 1440 and 4 at 720.
    s.radius = float(h) * dofBlur / 1080.0f;
    // With a dofStart of 8 and a dofMinStart of 10, a play zone at 5 m starts the blur at 13 m,
    // and one at 1 m at 10 m instead of 9.
    s.start = std::max(dofMinStart, dofStart + playZone);
    // Rounded up, so that an odd last column or row still has a half-size texel.
    s.half = {(w + 1) / 2, (h + 1) / 2};
    s.taps = dofTapCount(s.radius);
    return s;
}

bool dofRuns(float amount, float playZone, const DofShape& shape, int w, int h) {
    // dofShape() accepts an unknown play zone of -1 and still gives a start, so this test is what
    // keeps such a frame from being blurred.
    return amount > 0 && playZone >= 0 && shape.radius >= 0.5f && w >= 4 && h >= 4;
}

DofCameraState dofCameraState(const Mat4& view, const Mat4& projection, const Vec3& eye) {
    return {multiply(view, projection), eye, normalize(Vec3{view.m[2], view.m[6], view.m[10]})};
}

bool dofCameraCut(const DofCameraState& previous, const DofCameraState& current) {
    // The cosine falls as the angle grows, so a smaller dot product is a larger turn: the limit is
    // about 0.906, and a turn of 30 degrees gives 0.866, a cut. Both forward vectors must be
    // normalised for this.
    return length(current.eye - previous.eye) > kCutDistance ||
           dot(current.forward, previous.forward) < std::cos(kCutAngle);
}

bool DepthOfField::ensureTargets(TargetSize half) {
    for (gl::Framebuffer* f : {&reduced_, &blurred_, &history_[0], &history_[1]})
        if (!f->ensure(half.width, half.height, GL_RGBA16F, false)) return false;
    return true;
}

bool DepthOfField::run(const DofRun& run) {
    historyUsed_ = false;
    const int w = run.renderWidth, h = run.renderHeight;
    const DofShape shape = dofShape(w, h, run.playZone, run.dofStart, run.dofMinStart, run.dofBlur);
    const bool programs = run.down && run.blur && run.history && run.composite && run.down->id && run.blur->id &&
                          run.history->id && run.composite->id && run.drawTriangle && run.bindSceneColour;
    // 2-3. The skip, and the targets (whether the history kept its size).
    const bool sameSize = history_[0].fbo && history_[0].width == shape.half.width &&
                          history_[0].height == shape.half.height && history_[1].fbo;
    if (!programs || !dofRuns(run.amount, run.playZone, shape, w, h)) {
        historyValid_ = false;
        return false;
    }
    // Taken before the targets are made, so the early return below restores the state too.
    SavedState saved;
    // sameSize was worked out before this call, which can remake the targets; compared afterwards,
    // the sizes would match even when the old picture is gone.
    if (!ensureTargets(shape.half)) {
        historyValid_ = false;
        return false;
    }
    // 4. The state of the pass.
    if (run.stopShadingRate) run.stopShadingRate();
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    // In render pixels. The reduction and the gather work in half-size pixels and get c / 2, the
    // history and the composite the full c.
    const float c = shape.radius;

    // 5. The reduction into far, sky and sharp.
    drawInto(reduced_);
    gl::Program& down = *run.down;
    bindInputs(down, {{"uColor", run.colour}, {"uDepth", run.depth}, {"uNormal", run.normals}});
    setDepthTerms(down, run.projection, shape.start, c / 2);
    run.drawTriangle();

    // 6. The gather.
    drawInto(blurred_);
    gl::Program& blur = *run.blur;
    bindInputs(blur, {{"uHalf", reduced_.colour}});
    blur.setFloat("uMaxR", c / 2);
    blur.setInt("uTaps", shape.taps);
    run.drawTriangle();

    // 7. The history: kept unless switched off, invalid, resized or cut.
    const DofCameraState current = dofCameraState(run.view, run.projection, run.eye);
    historyUsed_ = !run.historyOff && historyValid_ && sameSize && !dofCameraCut(previous_, current);
    // The older target is overwritten while the newest is read, as a texture may not be sampled
    // while it is drawn into.
    const int target = 1 - newest_;
    drawInto(history_[size_t(target)]);
    gl::Program& history = *run.history;
    bindInputs(history, {{"uBlur", blurred_.colour}, {"uDepth", run.depth}});
    // The history on unit 3, read with its own filter.
    bindTexture2D(3, newest().colour);
    glBindSampler(3, 0);
    history.setInt("uHistory", 3);
    setDepthTerms(history, run.projection, shape.start, c);
    // This inverse takes a pixel and its depth back to the world, and the previous matrix takes
    // that point to where it was on the last frame's screen.
    history.setMat4("uInvViewProj", inverse(current.viewProjection));
    history.setMat4("uViewProjPrev", previous_.viewProjection);
    // On a first frame previous_ holds no real camera and the bound history no usable picture; the
    // weight of 0 covers that case as well as a cut.
    history.setFloat("uKeep", historyUsed_ ? kHistoryKeep : 0.0f);
    run.drawTriangle();
    previous_ = current;
    // From here newest() is the target just drawn, which the composite reads.
    newest_ = target;
    historyValid_ = true;

    // 8. The composite over the scene colour; its alpha stays.
    run.bindSceneColour();
    glEnable(GL_BLEND);
    // Set explicitly, since the surrounding scene pass may have left another equation.
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    gl::Program& composite = *run.composite;
    bindInputs(composite, {{"uBlur", newest().colour}, {"uDepth", run.depth}, {"uNormal", run.normals}});
    setDepthTerms(composite, run.projection, shape.start, c);
    composite.setFloat("uAmount", run.amount);
    composite.setInt("uShow", run.show ? 1 : 0);
    run.drawTriangle();
    return true;
}

void DepthOfField::release() {
    for (gl::Framebuffer* f : {&reduced_, &blurred_, &history_[0], &history_[1]}) f->release();
    historyValid_ = historyUsed_ = false;
}

} // namespace vorn::remastered
