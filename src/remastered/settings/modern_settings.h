#pragma once
// The "modern" block of the player's settings (the object "modern" inside the settings'
// free object "extra") as a plain record with a default for every value, and its reader.
// The pipeline keeps a copy from its construction on; the graphics-menu rows, the first-run
// hooks and the lighting editor read the block through the same function.
#include <string>

namespace vorn {
struct Settings;
}

namespace vorn::remastered {

struct ModernSettings {
    std::string detail = "max"; // "max", "medium" or "min"
    bool detailAuto = false;    // the first-run detail choice is still open
    int shadows = 2;
    bool shadowCache = true;
    float shadowMoverShare = 0.01f;
    bool shadowProxy = true;
    float shadowProxyRatio = 0.05f;
    float shadowProxyError = 20.0f;
    bool depthPrepass = true;
    bool ssaoFromPrepass = true;
    bool vrs = true;
    float vrsThreshold = 0.025f;
    int ssao = 2;
    bool ssaoHalf = true;
    float renderScale = 0.77f; // clamped by the upscaler choice, not here
    float upscaleSharpness = 0.25f;
    std::string upscaler = "fsr1";
    std::string upscaleQuality = "custom";
    std::string upscaleLevel; // "off", "performance", "balanced", "quality" or empty
    bool bloom = true;
    bool fxaa = true;
    float exposure = 1.0f;
    bool materials = true;
    int materialMaxSize = 0; // 0: chosen from the video memory
    bool ssr = true;
    bool aoVolume = true;
    float dirt = 1.0f;
    float aoStrength = 1.6f;
    float aoDirect = 0.55f;
    float wetness = -1.0f; // negative: decided per stage
    bool geometry = true;
    float lodScale = 1.0f;
    int lodSaveTris = 0;
    int lodMaxTris = 0;
    int characterLod = 1;
    float characterLodError = 2.0f; // millimetres
    float grassDensity = 1.0f;
    int grassSegments = 4;
    int grassFarSegments = 4;
    bool culling = true;
    bool smoke = true;
    bool explosions = true;
    bool trails = true;
    bool hits = true;
    // The motion blur's look, filled from "motionblur.json" at initialisation (no key here).
    bool motionBlur = true;
    float motionBlurShutter = 0.05f; // exposure time in seconds
    float motionBlurMaxSmear = 0.12f;
    float motionBlurCore = 0.0f;
    int motionBlurMaxSamples = 48;
    bool blood = true;
    float bloodAmount = 1.0f;
    float bloodFollow = 0.7f;
    bool rain = true;
    bool roadLayer = true;
    bool fogClouds = true;
    float fogCloudsScale = 0.25f;
    bool nightSky = true;
    float nightFog = 0.45f;
    bool fogSky = true;
    float nearFade = 1.5f;
    float nearPlane = 0.5f;
    float nightAmbient = 0.6f;
    float lightCones = 1.0f;
    bool lensFlare = true;
    bool dof = true;
    float dofStart = 8.0f;
    float dofMinStart = 10.0f;
    float dofBlur = 6.0f;
    std::string tonemapper = "agx";
    std::string hdr = "auto"; // "auto", "off" or "on"
    float hdrPaperWhite = 0.0f;
    float hdrPeak = 0.0f;
    float hdrKnee = 0.5f;
    bool autoExposure = true;
    float exposureKey = 0.045f;
    float exposureStrength = 0.4f;
    float exposureMin = 0.7f;
    float exposureMax = 1.7f;
    bool grade = true;
    float vignette = 0.22f;
    float grain = 0.0f;
    std::string look = "fluorescent";
    bool lampTypes = true;
    bool weathering = true;
    float bump = 0.35f;
    bool parallax = true;
    float lightScale = 2.5f;
    int frameRateCap = 0; // the settings' top-level "frameRateCap"
};

// The block as the settings hold it now: the defaults, the detail preset ("medium" or
// "min"), then every key the block holds, a few of them clamped. A key whose value has
// the wrong JSON type keeps the value the defaults and the preset gave, with a warning
// naming it (once per key and value for the process): a settings read never throws.
ModernSettings readModernSettings(const Settings& settings);

// The one-line summary of the detail values ("shadows 2, ssao 2, reflections on, ...").
std::string describeDetail(const ModernSettings& settings);

// Writes one key of the "modern" object of the settings' "extra", making the object (and
// replacing a "modern" member that is no object) where needed; every other key stays.
void setModernKey(Settings& settings, const char* key, const std::string& text);
void setModernKey(Settings& settings, const char* key, bool value);
// Removes one key of the "modern" object (made when missing).
void removeModernKey(Settings& settings, const char* key);

} // namespace vorn::remastered
