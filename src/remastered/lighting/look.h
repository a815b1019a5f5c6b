#pragma once
// The two records of a stage's lighting: the Look that a lighting track animates along the
// route, and the LookExtras that a track gives once for the whole stage.
namespace vorn::remastered {

struct ModernSettings;

struct Look {
    float ambient = 1;
    float ambientColor[3] = {1, 1, 1};
    float lights = 1;
    float cameraLight = 1;
    float exposure = 1;
    float exposureKey = 0.045f;
    float exposureStrength = 0.4f;
    float exposureMin = 0.7f;
    float exposureMax = 1.7f;
    float bloom = 0.35f;
    float vignette = 0.22f;
    float grain = 0;
    float look = 1;
    float flare = 0;
    float flareSize = 1;
    float flareStreak = 1;
    float flareGhosts = 1;
    float clouds = 1;
    float cloudsCoverage = 1;
    float cloudsHeight = 1;
    float cloudsLight = 1;
    float cloudsSpeed = 1;
    float skyBrightness = 1;
    float skyContrast = 1;
    float fogStart = 0;
    float fogEnd = 0;
    float fogColor[3] = {0.3f, 0.3f, 0.3f};
    float dofStart = 8;
    float dofMinStart = 10;
    float dofBlur = 6;

    // The defaults with exposure, automatic exposure, vignette, grain and depth of field
    // taken from the settings' keys of the same names.
    static Look fromSettings(const ModernSettings& settings);
};

struct LookExtras {
    float ssao = 1.6f;
    float ssaoDirect = 0.55f;
    float ssaoRadius = 1.4f;
    float dirt = 1;
    float dirtCorner = 8;
    float dirtContact = 1;
    float dirtContactRadius = 0.25f;
    float leaks = 1;
    float splash = 1;
    float rust = 1;
    float nearPlane = 0.5f;
    float nearFade = 1.5f;

    static LookExtras fromSettings(const ModernSettings& settings);
};

} // namespace vorn::remastered
