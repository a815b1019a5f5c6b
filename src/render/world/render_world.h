#pragma once
// One frame's scene description: filled by the current game state after the main loop has
// cleared it, drawn by the current render pipeline. It owns no GPU objects; every pointer in
// it stays valid until the pipeline has drawn the frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/core/math.h"
#include "render/world/classic_material.h"
#include "render/world/identity.h"
#include "render/world/quad2d.h"

namespace vorn::scene {
struct GpuMesh;
}

namespace vorn::render {

class IPoseFilter;
struct TitleEasing;

struct Camera {
    Mat4 view;       // world to eye
    Mat4 projection; // eye to clip
    Vec3 eye;        // eye position in world space
};

enum class LightType : uint8_t { Point = 1, Spot = 2, Directional = 3 };

// The Direct3D 7 light set with an enable flag.
struct SceneLight {
    LightType type = LightType::Directional;
    std::array<float, 4> diffuse{1, 1, 1, 1};
    std::array<float, 4> specular{1, 1, 1, 1};
    std::array<float, 4> ambient{0, 0, 0, 0};
    Vec3 position{0, 0, 0};
    Vec3 direction{0, 0, 1}; // need not be normalised
    float range = 1e30f;     // beyond it a point or spot light has no effect
    float falloff = 1;       // the spot cone's fall-off exponent
    float attenuation0 = 1, attenuation1 = 0, attenuation2 = 0;
    float theta = 0; // inner cone, full angle in radians
    float phi = 0;   // outer cone, full angle in radians
    bool enabled = true;
    // Read only by the modern pipeline.
    bool cameraLight = false;
    bool shadowRequest = false;
};

// When a mesh or effect is drawn: with the opaque scene, with the transparent scene, or (dynamic
// meshes only) after the rest of the 3D scene.
enum class DrawPass : uint8_t { Opaque = 0, Transparent = 1, Effects = 2 };

// A class of mesh instance that game code sets after submitting; the values are those the
// pipelines read (other subsystems may use further values among themselves).
enum class InstanceKind : uint8_t {
    Plain = 0,
    Puddle = 1,       // the stage's puddles
    Shell = 2,        // the stage's effect shells
    PickupRing = 3,   // the marker ring under a pick-up
    GuideArrow = 4,   // the stage's guide arrows
    PickupText = 5,   // the texts over things to pick up
    FrontOfPanes = 6, // drawn in front of 2D panes: cut out of them
    PickupItem = 7,   // a pick-up lying on the ground
};

// The kind of effect a dynamic mesh is, for the modern pipeline.
enum class EffectKind : uint8_t {
    None = 0,
    BlobShadow = 1,
    SkyDome = 2,
    Rain = 3,
    GfxSprite = 4, // unless the track gives another kind
    Sparks = 5,
    SmokeColumn = 6,   // the stage's smoke columns
    BlowTrail = 7,     // a blow trail's colour ribbon
    ExplosionFire = 8, // the stage's explosion fire tracks
    Blood = 9,
    HitSpark = 10,    // a hero's hit sparks
    LightSprite = 11, // the stage's light sprites
};

// What a blow's screen warp is, for the modern pipeline.
enum class WarpKind : int32_t { None = 0, Blow = 1, Strong = 2, Explosion = 3 };

// One mesh part to draw.
struct MeshInstance {
    const scene::GpuMesh* part = nullptr;   // skipped when null
    const MeshMaterial* material = nullptr; // the classic pipeline skips an instance without one
    Mat4 world;
    const Mat4* bones = nullptr; // world-space palette, null for a rigid part
    int32_t boneCount = 0;
    float opacity = 1;                // multiplies the final alpha
    DrawPass pass = DrawPass::Opaque; // opaque or transparent
    InstanceKind kind = InstanceKind::Plain;
    // Read only by the modern pipeline.
    float fade = 1; // the menu's fade
    uint8_t corpse = 0;
    float dither = 0;                   // > 0 keeps that share of the pixels, < 0 the complement
    const Mat4* objectMatrix = nullptr; // the object the part belongs to
    // A fighter's: how far its colours keep their saturation and brightness as it lies dead
    // (1: as drawn), and the share of motion blur it asks for.
    float saturation = 1;
    float shade = 1;
    float motionBlur = 0;
    bool doorCut = false;    // cut away behind the menu's doors
    float titleSoftness = 0; // a stage title letter's softness (the title scene)
    uint8_t backdrop = 0;    // scenery kept by the menu's stage backdrop
};

// Vertex of dynamic meshes and of the classic stream buffer.
struct DynamicVertex {
    Vec3 position;
    uint32_t colour = 0xFFFFFFFFu; // packed ARGB: bytes blue, green, red, alpha in memory
    float u = 0, v = 0;
};
static_assert(sizeof(DynamicVertex) == 24, "dynamic vertices are 24 tightly packed bytes");
static_assert(offsetof(DynamicVertex, colour) == 12 && offsetof(DynamicVertex, u) == 16);

// Geometry made on the CPU for one frame; the vertices and indices belong to the effect
// that made them and must outlive the frame's drawing.
struct DynamicMesh {
    const ClassicMaterial* material = nullptr;
    const DynamicVertex* vertices = nullptr;
    int32_t vertexCount = 0;
    const uint16_t* indices = nullptr;
    int32_t indexCount = 0; // triangles: a multiple of 3
    Mat4 world;
    DrawPass pass = DrawPass::Opaque;
    float opacity = 1;
    EffectKind kind = EffectKind::None;
    Vec3 position;    // where the effect is, for the modern pipeline
    float extra = -1; // one further value for the modern pipeline (-1 when none)
};

// An object whose glass is breaking (modern pipeline).
struct GlassBreak {
    std::string name;
    std::array<float, 6> box{}; // the glass box as the stage fills it
    float time = 0;             // since the break, in the stage's count / 30
    bool flag = false;
    Mat4 world;
};

// The records below are filled by the stage and its fighters and read only by the modern
// pipeline; their users give them meaning.
struct WorldHit {
    FighterIdentity fighter;
    int32_t slot = 0;
    Vec3 position;
    float age = 0;
    float lifetime = 0; // 0 or less: the default
    uint8_t blocked = 0;
    int32_t strongBurst = 0; // 0 not strong, 1 to 4
    WarpKind warpKind = WarpKind::None;
    float groundHeight = 0;
    uint8_t flag = 0;
    Vec3 fighterPosition;
};

struct WorldMissile {
    Vec3 position;
    Vec3 launch;
    Vec3 direction; // unit
    float age = 0;
    int32_t id = 0;
};

struct WorldRotor {
    Vec3 position;
    float groundHeight = 0;
    float strength = 0;
};

struct WorldExplosion {
    Vec3 position;
    float age = 0;
    float strength = 0; // radius x scale
    float ground = 0;
};

struct BloodParticle {
    EmitterIdentity emitter;
    uint32_t serial = 0;
    Vec3 position;
    Vec3 velocity;
    float floor = 0;
    bool resting = false;
    bool fadeRequested = false;
    bool continuous = false;
};

struct BloodAnchor {
    EmitterIdentity emitter;
    Vec3 point;
};

// A record of the lists whose fields their writers have not fixed yet.
struct EffectRecord {
    EffectOwnerIdentity owner;
    int32_t kind = 0; // the writer's own codes
    Vec3 position;
    float age = 0;
};

// The light a blow trail casts: the trail set, its slot, the point it last sampled and
// its glow colour (r, g, b, 0 to 1).
struct TrailLight {
    TrailsIdentity trails;
    int32_t slot = 0;
    Vec3 point;
    Vec3 colour;
};

struct CheckpointView {
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    float floorHeight = 0;
};

struct StageData {
    std::vector<float> lengths;                     // per checkpoint
    std::vector<std::pair<int32_t, int32_t>> links; // next and fork checkpoint, -1 when none
    std::vector<int32_t> route;                     // checkpoints followed; the last is current
    std::vector<int32_t> entered;                   // per frame
    std::vector<CheckpointView> views;              // per frame
    float progress = 0;                             // within the current checkpoint
};

struct OverlayState {
    int32_t chapter = -1;
    bool loading = false;
    float time = 0;
    float progress = 0;
};

struct MenuDoor {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float depth = 0;
};

struct MenuDoors {
    std::vector<MenuDoor> doors; // per frame
    Mat4 space;                  // the menu's own space
    // Per frame: the doors stand before the stage, so the pipeline cuts the stage away behind
    // them. The menu sets it while its backdrop shows; it is the pipeline's one word on doors.
    bool on = false;
};

struct ViewHints {
    uint64_t first = 0;
    uint32_t second = 0;
};

struct SparkFloor {
    float minX = 0, minZ = 0, maxX = 0, maxZ = 0, top = 0;
};

struct DropEdge {
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
};

// What a state asks the pipeline to warm ahead of use.
struct Preload {
    std::vector<MeshMaterial> materials;
    std::vector<const scene::GpuMesh*> meshes; // null allowed
};

class RenderWorld {
public:
    using Preload = render::Preload;

    Camera camera;
    std::array<float, 4> clearColor{0, 0, 0, 1};
    bool clearColorBuffer = true; // false: only depth and stencil are cleared
    Vec3 ambient;
    bool fogEnabled = false;
    Vec3 fogColor;
    float fogStart = 0;
    float fogEnd = 1;
    std::vector<SceneLight> lights;        // the stage's own (environment) lights
    std::vector<SceneLight> runtimeLights; // the fighters' own lights (muzzle flashes, finishers)
    std::vector<SceneLight> bakeLights;    // modern pipeline
    Vec3 bakeAmbient;                      // modern pipeline
    std::vector<MeshInstance> instances;
    std::vector<DynamicMesh> dynamicMeshes;
    std::vector<Quad2D> quads; // drawn in list order
    std::vector<GlassBreak> glassBreaks;
    std::vector<EffectRecord> effectRecords;
    std::vector<TrailLight> trailRibbons;
    std::vector<WorldExplosion> explosions;
    std::vector<WorldRotor> rotorWash;
    std::vector<WorldMissile> missiles;
    std::vector<BloodParticle> bloodParticles;
    std::vector<BloodAnchor> bloodBursts;
    std::vector<WorldHit> blows;
    std::vector<EffectRecord> pickups;
    Camera topCamera;
    std::vector<MeshInstance> topInstances; // drawn over the 2D overlay on a cleared depth buffer
    std::vector<SceneLight> topLights;      // added to lights for the top layer
    float titleProgress = -1;
    float titleMoveStart = -1;
    float titleMoveEnd = -1;
    bool titleStart = false;
    float titleSpeed = -1;
    std::string language;
    bool gameOver = false;
    bool gameOverSecond = false;
    float gameOverTime = 0;
    const TitleEasing* easingCurves = nullptr; // the current pipeline's, or null
    float frameSeconds = 0;
    IPoseFilter* poseFilter = nullptr; // the current pipeline's, or null
    bool modern = false;
    std::vector<MeshMaterial> materials;
    StageData stageData;
    OverlayState overlayState;
    bool menuWorld = false;
    // The stage's rain stands still this frame (the game over, the exit menu): the modern
    // rain, which falls by the pipeline's clock, fades out.
    bool rainOff = false;
    StageIdentity stageKey; // the stage shown, for the modern pipeline's caches
    MenuDoors menuDoors;
    // What the state has had warmed and hands on to the pipeline that draws it (the menu's
    // backdrop, figures and gauge once their warming is done); kept from frame to frame.
    Preload preload;
    ViewHints viewHints;
    bool frameFlag = false;
    bool keepAspect = true; // the overlay keeps 4:3 and is centred
    float brightness = 0;
    float contrast = 1;
    // Modern pipeline: names the menu hides, spark floors and drop edges of the stage.
    const std::vector<std::string>* hiddenNames = nullptr;
    std::vector<SparkFloor> sparkFloors;
    std::vector<DropEdge> dropEdges;

    // Empties the per-frame lists (keeping their capacity) and resets the per-frame values;
    // camera, clear colour, ambient, fog, the pipeline's values, materials, the preload and the
    // picture settings stay.
    void clear();
};

} // namespace vorn::render
