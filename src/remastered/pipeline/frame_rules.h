#pragma once
// The modern frame's own arithmetic, kept apart from its GL work so that it can be checked
// by itself: the stage a world shows and its cache key, the render size an upscaler asks for,
// the time step, the weather fades, the track's near plane, the HDR output decision and
// when a "shadows" change resizes the shadow atlas.
#include <array>
#include <string>

#include "app/core/math.h"
#include "remastered/upscale/upscaler_kind.h"
#include "render/world/render_world.h"

namespace vorn::remastered {

// The stage of the first instance whose part is named "stages/NAME:..." or "x/NAME:...";
// empty when there is none.
std::string stageNameOf(const render::RenderWorld& world);
// The name with "@menu" for a menu world (a stage behind the menu is not the stage played).
std::string stageKeyOf(const std::string& name, const render::RenderWorld& world);
// Each component max(c, 0) raised to 2.2.
Vec3 linearFromGamma(const Vec3& c);

// The size the scene is drawn at for an output of width x height (each taken as at least 1).
struct RenderSize {
    int width = 1, height = 1;
    bool scaled = false;       // drawn at a size other than the output
    bool supersampled = false; // SSAA above 1.001
};
RenderSize renderSizeFor(int width, int height, upscale::UpscalerKind kind, float scale);
// log2(render width / output width) when the textures are to be sharpened for it, else 0.
float mipBiasFor(const RenderSize& size, int outputWidth, bool temporal, bool sameOff);

// The frame's time step: a fixed step above 0 when given; else 0 on the first frame (last
// below 0), otherwise the time since the last frame, at most 0.1 s.
float frameStep(double lastSeconds, double nowSeconds, double fixedStep);
// The pipeline's fixed step from the text of its switch: 0 (the wall clock) when there is no
// text, it is empty or it reads 0; the number when it is a step by the game clock's rule
// (isFrameStep); else 0 and refused (no number, a negative, a step over 0.4 s, inf, NaN).
struct FixedStep {
    float seconds = 0;
    bool refused = false;
};
FixedStep fixedStepOf(const char* text);
// The world's own frame time when it gives one above 0 (a stage gives the seconds it simulated,
// 0 while paused), else the pipeline's step: what the motion blur smears by.
float worldFrameStep(float worldSeconds, float pipelineStep);
// The wetness eases towards its target (half of the gap a second); a step of 0 jumps to it.
float stepWetness(float wetness, float target, float step);
// The rain fade moves 1/1.5 a second towards its target; it jumps when the step is 0 or the
// world changed between a menu and a stage.
float stepRainFade(float fade, float target, float step, bool sameMenuFlag);
// The rotor sway's strength moves towards its target by at most half the step.
float stepRotorSway(float strength, float target, float step);

// A perspective projection whose near plane lies beyond nearPlane is given that near plane
// (the far plane kept); false when it is left as it is.
bool pullNearPlane(Mat4& projection, float nearPlane);

// The NIS sharpness from the settings' "upscaleSharpness" (stops).
float nisSharpness(float stops);
// FSR 1's RCAS sharpness from the same stops.
float rcasSharpness(float stops);

// What the HDR output decision reads.
struct HdrInputs {
    std::string mode; // VORN_HDR when set and not empty, else the setting "hdr"
    bool modeFromSwitch = false;
    bool failedBefore = false;
    bool windowHandle = false;
    int width = 0, height = 0;
    bool monitorValid = false;
    bool monitorHdr = false;
    std::string monitorSdrReason; // why the monitor is shown in SDR
    float monitorSdrWhite = 0, monitorPeak = 0;
    float paperSwitch = 0, paperSetting = 0; // VORN_HDR_PAPER, "hdrPaperWhite" (0: automatic)
    float peakSwitch = 0, peakSetting = 0;   // VORN_HDR_PEAK, "hdrPeak" (0: automatic)
};
struct HdrVerdict {
    bool on = false;
    bool forced = false;
    bool off = false; // the mode says off: the monitor is not even looked at
    std::string reason;
    float paperWhite = 200;
    float peakRatio = 5;
};
HdrVerdict decideHdr(const HdrInputs& in);

// Whether a change of "shadows" moves the shadow atlas to its other size (across 1 and 2).
bool shadowAtlasChanges(int before, int after);

// VORN_WEATHER, read once: -1 unset or empty, 0 "0", 1 "1", 2 three numbers "%f,%f,%f" (those
// read go into values, the others stay).
int readWeatherOverride(float values[3]);
int parseWeatherOverride(const char* text, float values[3]);

// "uNearFade": (near plane, end), or (0, 0) when the view bakes, the hero's nested view is
// drawn, end is not above 0 or the projection is not a perspective one.
std::array<float, 2> nearFadeUniform(const Mat4& projection, float end, bool off);

} // namespace vorn::remastered
