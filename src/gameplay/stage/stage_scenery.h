#pragma once
// The stage's scenery: its two scene models (the stage model and the ".x" scene) posed at
// rest, the role of every node of the stage model, the looping extern meshes and the
// one-shot mesh animations with their cues, see-through meshes, light rays, puddles, the
// smoke columns and light sprites, and the intro title's model; set up once at load,
// moved once a tick and submitted into every frame.
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/json_util.h"
#include "app/core/math.h"
#include "gameplay/stage/stage_nodes.h"
#include "render/effects/gfx_track.h"
#include "render/world/classic_material.h"
#include "scene/model.h"
#include "scene/pose.h"

namespace vorn::render {
class RenderWorld;
}

namespace vorn::gameplay {

class Stage;

// The role of a node of the stage model (Stage::scenery.nodeToProp); 0 and above is the
// number of the prop drawn from the node.
// Owned: a stage script draws the node itself.
enum class NodeRole : int32_t { Scenery = -1, Hidden = -2, Animated = -3, LightRay = -4, SeeThrough = -5, Owned = -6 };

// A mesh that loops its motion for the whole stage.
struct ExternMesh {
    int32_t node = -1; // in the stage model
    PropMotion motion;
    float loopFrame = 0; // at 30 frames a second
    float frames = 0;    // loop length
    std::string mesh;
    bool still = false; // drawn at frame 0
    Mat4 restMatrix;    // the motion at time 0
};

// A cue of a mesh animation: past its frame it plays its sound once.
struct MeshCue {
    float frame = 0;
    bool metal = false; // "sfx" "Metal": the metal hit sound
};

// A mesh that plays its motion once when an action starts it.
struct MeshAnim {
    std::string id;
    int32_t node = -1;
    PropMotion motion;
    float frame = -1; // -1: not started
    float frames = 0;
    float fadeFrom = -1; // -1: no fade
    bool removeAtEnd = false;
    bool finished = false;     // reached its end with removeAtEnd: no longer drawn
    std::vector<MeshCue> cues; // the "cues" list
    std::vector<bool> cueFired;
    Mat4 restMatrix;
};

// A mesh drawn either with its normal look or see-through.
struct SeeThroughMesh {
    std::string name;
    int32_t node = -1;
    bool on = false;
    MeshMaterial material;           // kind "NERS_1LT"
    MeshMaterial seeThroughMaterial; // kind "NERS_1LTAld"
};

// An RGBA colour from an array under key of an object: elements 0 to 2 and element 3 when
// there is one (else alpha 1); def when the object has no such key.
std::array<float, 4> jsonColorOr(const Json& object, std::string_view key, const std::array<float, 4>& def);

class StageScenery {
public:
    // The two scene models, the roles of the stage model's nodes and the scenery lists;
    // false when the stage model cannot be had.
    bool setup(Stage& stage);
    // "intro"."titleFile", when the stage has an intro.
    void loadTitleModel(Stage& stage);
    // Asks the loader to read the scene models (and then their textures) ahead, at the start
    // of the load, so that its workers read them while the load's first steps run here.
    static void askAhead(const Stage& stage);
    // What a scenery-only stage restores when its route changes.
    void saveForRoute();
    void restoreForRoute();

    // Once a tick: the extern meshes' loops, the mesh animations and their cues, the smoke
    // columns.
    void advanceMeshLoops(float step);
    void updateMeshAnims(Stage& stage);
    void updateSmokeTracks(float step);

    // The scenery pass: static scenery, extern meshes, mesh animations, see-through meshes,
    // light rays and puddles.
    void draw(render::RenderWorld& out);
    // The light sprites and the smoke columns.
    void drawSprites(render::RenderWorld& out) const;

    // The scene: the stage model (required) and the ".x" scene (may be null), posed at rest.
    std::shared_ptr<scene::Model> stageModel;
    scene::Pose stagePose;
    std::shared_ptr<scene::Model> xScene;
    scene::Pose xScenePose;
    std::shared_ptr<scene::Model> titleModel;
    scene::Pose titlePose;
    // The model whose first animation moves props and animated meshes (the ".x" scene, else
    // the stage model; null when neither is animated), and its pose.
    const scene::Model* motionModel = nullptr;
    const scene::Pose* motionPose = nullptr;
    // Per node of the stage model: its role, or the prop drawn from it.
    std::vector<NodeRole> nodeToProp;
    std::vector<ExternMesh> externMeshes;
    std::vector<MeshAnim> meshAnims;
    std::vector<SeeThroughMesh> seeThroughMeshes;
    std::vector<int32_t> lightRayNodes; // stage model
    MeshMaterial lightRayMaterial;
    std::vector<int32_t> puddleNodes; // ".x" scene model
    MeshMaterial puddleMaterial;      // kind empty until the first puddle
    // Sprite tracks: one per light sprite; one per smoke column with its clock and place.
    std::deque<std::unique_ptr<render::GfxTrack>> lightSprites;
    std::deque<std::unique_ptr<render::GfxTrack>> smokeTracks;
    std::vector<float> smokeTimes;
    std::vector<Vec3> smokePositions;
    // Materials made while the scenery is submitted; they live until the next frame's pass.
    std::deque<MeshMaterial> frameMaterials;
    // What a scenery-only stage restores when its route changes.
    std::vector<NodeRole> savedNodeToProp;
    std::vector<uint8_t> savedSeeThrough;

private:
    void setupRoles(Stage& stage, const Json& doc);
    bool animatedNode(const std::string& name, int32_t& node, PropMotion& motion, Mat4& rest);
    void readStillOverlay(Stage& stage);
    void setupMeshes(Stage& stage, const Json& doc);
    void setupSprites(Stage& stage, const Json& doc);
};

} // namespace vorn::gameplay
