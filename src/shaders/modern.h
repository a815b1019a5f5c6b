#pragma once
// GLSL texts of the modern pipeline. A text holds no "#version" line (the program builder
// adds it with the defines) and begins with a line end; a piece (helpers or uniforms only)
// goes in front of a complete text by concatenation. Attributes begin with "a" (instance
// attributes of the effect passes with "i"), stage outputs and inputs with "v", uniforms
// with "u", fragment outputs with "o". Mesh-drawing texts share the attribute locations:
// 0 aPos, 1 aNormal, 2 aUV, 3 aColor, 4 aJoint, 5-8 aInstWorld, 9 aBlade0, 10 aBlade1,
// 11 aJoints, 12 aWeights, 13 aCor, 14 aMorph, 15 aMorphN; and the uniform blocks
// "LightBlock" (binding 0), "ShadowBlock" (1), "BonePalette" (2), "PrevBonePalette" (3).
#include <string>

namespace vorn::shaders {

// Shared pieces and vertex texts.
extern const char* const kFullscreenVS;   // the full-screen triangle with vUV 0..1
extern const char* const kBareTriangleVS; // the same without vUV
extern const char* const kSkyVS;          // the same at the far plane, with vNdc
extern const char* const kPbrNeutral;     // pbrNeutral, agxCurve, agx
extern const char* const kDofCommon;      // uDepth, uZ, uDof, dofRadius
extern const char* const kSkyHash;        // the night-sky functions
extern const char* const kSkinCommon;     // aJoints ... aMorphN, uMorph, "BonePalette", skinMatrix
extern const char* const kLayeredHeader;  // the viewport-layer extension under LAYERED

// The four vertex texts assembled once before main runs (they never change afterwards).
extern const std::string kShadowVS;         // kLayeredHeader + kSkinCommon + the casters' body
extern const std::string kMeshVS;           // kSurfaceNormal + kSkinCommon + the scene's vertex body
extern const std::string kVelocityVS;       // kSkinCommon + previous pose + skinned velocity
extern const std::string kObjectVelocityVS; // kSkinCommon + previous pose + object velocity
// The scene's fragment text: the alpha-weighted filter, the sky functions, the mesh body.
extern const std::string kMeshFS;

// The previous-pose text: kSkinCommon's skinMatrix() onwards, reading "PrevBonePalette"
// (uPrevRows) as skinMatrixPrev(). It must follow kSkinCommon.
std::string withPrevBonePalette();

// Bodies the assembled texts are made of.
extern const char* const kShadowVertexBody;
extern const char* const kMeshVertexBody;
extern const char* const kMeshFragmentBody;
extern const char* const kVelocityVertexBody;
extern const char* const kObjectVelocityVertexBody;

// Depth, shadow and motion.
extern const char* const kShadowFS;
extern const char* const kNormalFS;
extern const char* const kNearLayerFS;
extern const char* const kVelocityFS;
extern const char* const kTileMaxFS;
extern const char* const kNeighborMaxFS;
extern const char* const kMotionBlurFS;

// Temporal step.
extern const char* const kExposureGlsl; // uAdapt, uExposure, uAutoExposure, uAutoKey, frameExposure
extern const char* const kCameraVelocityFS;
extern const char* const kObjectVelocityFS;
extern const char* const kWindVelocityFS;
extern const char* const kReactiveFS;
extern const char* const kDitherApplyFS;
extern const char* const kTaaFS;
extern const char* const kPackFS;

// Screen-space occlusion, shading rate, dither.
extern const char* const kSsaoFlagFS;
extern const char* const kSsaoZFS;
extern const char* const kSsaoFS;
extern const char* const kSsaoBlurFS;
extern const char* const kVrsRateFS;
extern const char* const kVrsShowFS;
extern const char* const kDitherMaskFS;

// Post-processing and output.
extern const char* const kBloomPrefilterFS;
extern const char* const kBloomDownFS;
extern const char* const kBloomUpFS;
extern const char* const kTonemapFS; // after kPbrNeutral
extern const char* const kHaloPreFS; // after kPbrNeutral
extern const char* const kHaloBlurFS;
extern const char* const kLumFS;
extern const char* const kAdaptFS;
extern const char* const kDofDownFS; // after kDofCommon
extern const char* const kDofBlurFS;
extern const char* const kDofHistoryFS;   // after kDofCommon
extern const char* const kDofCompositeFS; // after kDofCommon
extern const char* const kTitleFS;        // after kPbrNeutral
extern const char* const kTitleDofFS;
extern const char* const kFxaaFS;
extern const char* const kEasuFS;
extern const char* const kRcasFS;
extern const char* const kSsaaDownFS;
extern const char* const kNisFS;
extern const char* const kCopyFS;

// Reflections and probes.
extern const char* const kSsrFS;
extern const char* const kSsrCompositeFS;
extern const char* const kProbeOctFS;

// Gameplay effects.
extern const char* const kShellVS; // a mesh drawn as an effect (also "modern.pickupText"); after kSurfaceNormal
extern const char* const kShellFS;
extern const char* const kHitLooksVS;
extern const char* const kHitLooksFS;
extern const char* const kWorldQuadVS; // the hit sparks' and the flames'
extern const char* const kHitFS;
extern const char* const kArrowGlowVS; // after kSurfaceNormal
extern const char* const kArrowGlowFS;
extern const char* const kGroundDepthVS;
extern const char* const kGroundDepthFS;
extern const char* const kMarkerVS;
extern const char* const kMarkerFS;
extern const char* const kPickupTextFS;
extern const char* const kFlameFS;
extern const char* const kTrailVS;
extern const char* const kTrailFS;
extern const char* const kShardVS; // after kSurfaceNormal
extern const char* const kShardFS;
extern const char* const kBloodVS;
extern const char* const kBloodFS;
extern const char* const kSplatVS;
extern const char* const kSplatFS;

// Atmosphere.
extern const char* const kSmokeVS;
extern const char* const kSmokeFS;
extern const char* const kSteamVS;
extern const char* const kSteamFS;
extern const char* const kRainVS;
extern const char* const kRainFS;
extern const char* const kNightSkyFS; // after kSkyHash, with kSkyVS
extern const char* const kLightConeVS;
extern const char* const kLightConeFS;
extern const char* const kBeamLampVS;
extern const char* const kBeamLampFS;
extern const char* const kLensFlareVS;
extern const char* const kLensFlareFS;
extern const char* const kFogVolumeFS;
extern const char* const kFogCompositeFS;
extern const char* const kWaveSmokeFS;
extern const char* const kShockVS;
extern const char* const kShockFS;

// The ambient-occlusion volume and the dirt field.
extern const char* const kAoFillFS;
extern const char* const kFieldCaptureVS;
extern const char* const kFieldCaptureFS;
extern const char* const kFieldSplatVS;
extern const char* const kFieldSplatFS;
extern const char* const kFieldResolveFS;

} // namespace vorn::shaders
