#pragma once
// The temporal step's own anti-aliasing: the sub-pixel jitter through a Halton (2, 3)
// sequence with the rules that restart the history, the rigid objects' motion between two
// frames, and the screen passes at the render size (the opaque snapshot, the camera's
// motion, the reactive mask, the dither average) and at the output size (the resolve into a
// ping-pong history, the sharpen-and-grain pass).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <GL/glew.h>

#include "app/core/math.h"
#include "gl/framebuffer.h"

namespace vorn::gl {
class Program;
}

namespace vorn::remastered {

// ----- The jitter -----

// The digits of index in base mirrored behind the point: 1 in base 2 gives 0.5, 2 gives 0.25.
float radicalInverse(uint32_t index, uint32_t base);
// The sequence's length for the size ratio: ceil(8 r^2) for r = output over render width,
// between 8 and 128.
int jitterPhases(int outputWidth, int renderWidth);
// The index (counted from 1) of the frame in a sequence of that length begun at start.
uint32_t jitterIndex(uint32_t frame, uint32_t start, int phases);
// (H2(i) - 0.5, H3(i) - 0.5) in render pixels.
std::array<float, 2> haltonJitter(uint32_t index);
// The projection shifting the picture by the jitter in render pixels.
Mat4 jitteredProjection(const Mat4& projection, float jitterX, float jitterY, int renderWidth, int renderHeight);

// What the history remembers of the previous temporal frame's camera.
struct TemporalCamera {
    std::string stage;
    Vec3 eye;
    Vec3 forward; // unit, or zero when the view had none
};
// The third row of the view matrix, normalised (zero for a zero row).
Vec3 viewForward(const Mat4& view);
// The first reason to restart the history ("asked", "a new stage", "the camera moved more
// than 2 m", "the camera turned more than 25 degrees"), or null.
const char* historyResetReason(bool asked, const TemporalCamera& last, const TemporalCamera& now);

// ----- Objects that moved between two frames -----

// Every rigid instance's world matrix per mesh part in submission order, this frame's and
// the previous frame's.
class ObjectMotionHistory {
public:
    // Starts this frame's map.
    void begin() { current_.clear(); }
    // Adds a rigid instance; its ordinal among the part's instances this frame.
    int add(const void* part, const Mat4& world);
    // The previous frame's matrix of that instance when it moved by 1.5 m or less (a farther
    // jump is a cut: null), null when it did not move at all or when the part's instance
    // count changed. Asked after every instance of the frame was added.
    const Mat4* moved(const void* part, int ordinal, const Mat4& world) const;
    // This frame's map becomes the previous one.
    void end() { previous_.swap(current_); }
    void clear() {
        previous_.clear();
        current_.clear();
    }

private:
    std::unordered_map<const void*, std::vector<Mat4>> previous_, current_;
};

// ----- The GPU work -----

// The exposure the tone map uses: the look's exposure, and its key when auto exposure feeds
// an adaptation texture.
struct TemporalExposure {
    float exposure = 1;
    std::array<float, 4> key{1, 0, 1, 1};
    uint32_t adaptation = 0; // 0: no auto exposure
};

// The resolve's tuning (the environment's values by default).
struct ResolveTuning {
    float box = 1.25f;       // the colour box's half width in deviations; above 50 no clipping
    float speedShare = 0.04f; // share of the current frame per output pixel of motion
    float velocityScale = 1;
    bool bilinearHistory = false;
    bool linearBlend = false;
    float fixedShare = 0;
    bool zeroVelocity = false;
    static ResolveTuning fromEnvironment();
};

// The debug view of VORN_TAA_VIEW: "velocity" 1, "reactive" 2, "weight" 3, "error" 4,
// otherwise the integer value (0 the picture).
int taaViewOf(const char* text);

struct SnapshotRun {
    uint32_t sceneColour = 0;
    GLuint sceneFramebuffer = 0;
    int renderWidth = 1, renderHeight = 1;
    bool copyImage = true; // glCopyImageSubData is offered
};

struct CameraMotionRun {
    uint32_t sceneDepth = 0;
    Mat4 inverseJitteredViewProjection, viewProjection, previousViewProjection;
    int renderWidth = 1, renderHeight = 1;
    bool zero = false; // cleared instead
    gl::Program* program = nullptr;
    std::function<void()> drawTriangle;
};

struct ResolveRun {
    uint32_t sceneColour = 0, sceneDepth = 0;
    int renderWidth = 1, renderHeight = 1, outputWidth = 1, outputHeight = 1;
    std::array<float, 2> jitter{};
    bool reset = false;
    TemporalExposure exposure;
    ResolveTuning tuning;
    float reactiveForce = -1;  // >= 0: the mask is this value everywhere in a frame with a snapshot
    uint32_t ditherMask = 0;   // the dissolve mask when this frame resolved dither, else 0
    gl::Program *reactive = nullptr, *ditherApply = nullptr, *taa = nullptr;
    std::function<void()> drawTriangle;
    // Called after the inputs are made, before the resolve (the GPU timer's mark).
    std::function<void()> markInputs;
    // A vendor upscaler given the input colour and the framebuffer of the history written this
    // frame; true when it filled that history (the own resolve is then not drawn).
    std::function<bool(GLuint inputColour, GLuint writtenHistory)> vendor;
};

struct SharpenRun {
    uint32_t source = 0;
    float sharpness = 0, range = 1, grain = 0, time = 0;
    gl::Program* program = nullptr;
    std::function<void()> drawTriangle;
};

// The exposure uniforms uExposure, uAutoExposure, uAutoKey and uAdapt (on that unit).
void setTemporalExposure(gl::Program& program, const TemporalExposure& exposure, int unit);

class TemporalTargets {
public:
    ~TemporalTargets() { release(); }

    // The motion (RG16F), opaque (RGBA16F) and glow (RGBA16F) targets at the render size;
    // true when they were made now (the history then restarts). False when one is incomplete.
    bool ensureMotion(int width, int height, bool& remade);
    bool motionReady(int width, int height) const {
        return motion_ && width == width_ && height == height_;
    }
    uint32_t motion() const { return motion_; }
    uint32_t opaque() const { return opaque_; }
    uint32_t glow() const { return glow_; }
    GLuint motionFramebuffer() const { return motionFbo_; }
    GLuint glowFramebuffer() const { return glowFbo_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Clears the glow and copies the scene colour into the opaque snapshot; false (nothing
    // taken) when the targets are of another size or not made yet.
    bool snapshot(const SnapshotRun& run);
    bool snapshotTaken() const { return snapshotTaken_; }
    bool glowReady() const { return glowReady_; }

    // Fills the motion target with the camera's motion (or zero); leaves it bound.
    void cameraMotion(const CameraMotionRun& run);

    // The reactive mask and the input colour at the render size, then the resolve (view 0)
    // into the history written this frame. False, nothing drawn, when a target fails.
    bool resolve(const ResolveRun& run);
    // One more resolve of the same inputs with a debug view into the bound framebuffer.
    void resolveView(const ResolveRun& run, int view);
    // The history written by the last resolve, its size, and whether the output size changed
    // the history (a reset is then due).
    const gl::Framebuffer& written() const { return history_[size_t(pingPong_)]; }
    bool outputSizeChanged(int width, int height) const {
        return history_[0].width != width || history_[0].height != height;
    }
    uint32_t reactiveMask() const { return reactive_.colour; }
    // The final target (the tone map before sharpening): RGBA16F for HDR output, else RGBA8.
    gl::Framebuffer& finalTarget() { return final_; }
    gl::Framebuffer& blurTarget() { return blur_; }

    // Sharpens and grains the source into the bound framebuffer.
    static void sharpen(const SharpenRun& run);

    void release();

private:
    void drawResolve(const ResolveRun& run, uint32_t input, int view);

    GLuint motion_ = 0, opaque_ = 0, glow_ = 0;
    GLuint motionFbo_ = 0, opaqueFbo_ = 0, glowFbo_ = 0;
    int width_ = 0, height_ = 0;
    bool snapshotTaken_ = false, glowReady_ = false;
    gl::Framebuffer history_[2], reactive_, dither_, final_, blur_;
    int pingPong_ = 0;
    uint32_t input_ = 0;
};

} // namespace vorn::remastered
