#pragma once
// The stage file, read once per load into plain records that the stage walks every frame;
// the whole document stays beside them for the settings that other code looks up by key.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/core/json_box.h"
#include "app/core/json_util.h"
#include "app/core/math.h"
#include "render/world/render_world.h"

namespace vorn::gameplay {

// A wall of a checkpoint, from "vplanes".
struct WallDef {
    float ax = 0, az = 0;
    float bx = 0, bz = 0;
    float yMin = 0, yMax = 0;
    float tol = -1; // negative: the stage's "wallTolerance"
};

// A floor from "hplanes" or a prop's "tops": the four corners of "quad" and its height.
struct FloorQuad {
    float x0 = 0, x1 = 0, x2 = 0, x3 = 0;
    float z0 = 0, z1 = 0, z2 = 0, z3 = 0;
    float y = 0;
    int32_t id = -1; // "hplanes": negative marks a floor of the stage itself; "tops": the prop's id
};

struct CheckpointEnemy {
    int32_t type = 0;
    Vec3 pos;
    float dir = 0;
    int32_t life = 50;
    int32_t behaviour = 0;
    int32_t stupidity = 8;
    int32_t players = 1; // with explicitPlayers: takes part only when at least this many heroes play
};

struct CheckpointDef {
    Vec3 start;
    Vec3 end;
    float lengthSq = 1;
    float viewMinX = 0, viewMaxX = 0, viewMinZ = 0, viewMaxZ = 0, viewMinY = 0;
    float camDistMin = 5, camDistMax = 8;
    bool hasCameraBounds = false;
    float cameraBoundsMinX = 0, cameraBoundsMaxX = 0, cameraBoundsMinZ = 0, cameraBoundsMaxZ = 0;
    std::vector<WallDef> walls;
    std::vector<FloorQuad> floors;
    std::vector<int32_t> props;
    std::vector<CheckpointEnemy> enemies;
    bool explicitPlayers = false;
    int32_t maxEvilsPerGood = 3;
    JsonBox onEnter;   // an array of actions
    JsonBox onCleared; // an array of actions
    JsonBox exit;      // an object
    JsonBox wave;      // null when the checkpoint has no second wave
    CheckpointDef();
};

struct PropDef {
    int32_t id = 0;
    std::string mesh;
    std::string anim;
    Vec3 pos;
    float halfX = 0, halfZ = 0;
    float height = 0;
    float tol = 0.05f;
    int32_t life = 0;
    int32_t result = -1;
    std::vector<std::pair<float, float>> anims;
    int32_t soundType = 0;
    bool breakable = false;
    bool specular = false;
    bool upperPlane = true;
    bool hasTops = false;
    std::vector<FloorQuad> tops;
    JsonBox json; // the prop's whole object
};

struct StageLightDef {
    render::LightType type = render::LightType::Directional;
    std::array<float, 4> diffuse{0, 0, 0, 0};
    std::array<float, 4> specular{0, 0, 0, 0};
    std::array<float, 4> ambient{0, 0, 0, 0};
    Vec3 position;
    Vec3 direction;
    float range = 1e30f;
    float falloff = 0;
    float attenuation0 = 1, attenuation1 = 0, attenuation2 = 0;
    float theta = 0, phi = 0;
    bool onAfterInit = false;
};

inline constexpr int kStageCameraKeys = 16;

// A checkpoint's path: from its start to its end, on the players' spawn height.
struct CheckpointPath {
    Vec3 start;
    Vec3 end;
    float length = 0; // horizontal, at least 0.01
};

struct StageDef {
    std::string id;
    JsonBox json; // the whole document as parsed (and corrected by its overlay)
    std::vector<CheckpointDef> checkpoints;
    std::vector<PropDef> props;
    std::vector<StageLightDef> lights;
    std::vector<int32_t> stageLights;
    std::vector<std::string> enemyNames;
    std::array<Vec3, kStageCameraKeys> cameraKeyStart{};
    std::array<Vec3, kStageCameraKeys> cameraKeyEnd{};
    Vec3 spawn{0, 0.1f, 0}; // "players"."spawn", read with the document

    // The checkpoints that may follow index: both ways of a fork, else the plain successor
    // (when it is a checkpoint); -1 marks none. Any index is accepted.
    std::pair<int32_t, int32_t> nextCheckpoint(int32_t index) const;
    // "players"."spawn" (then "spawn"): x 0, y 0.1, z 0 by default.
    Vec3 playersSpawn() const { return spawn; }
    // All zero for an index outside the list.
    CheckpointPath checkpointStart(int32_t index) const;
    // How far along the checkpoint's path the point lies, 0 to 1; 0 outside the list.
    float pathFraction(int32_t index, const Vec3& point) const;
    // The lowest floor of the checkpoint holding (x, z), else the one whose corner mean is
    // nearest; the spawn height without floors or outside the list.
    float floorAt(int32_t index, float x, float z) const;
};

// Every route through the stage from checkpoint 0, depth first, the first successor first.
// A route that loops back ends where it meets itself; after 16 routes every further step
// still records the path it has walked.
std::vector<std::vector<int32_t>> stageRoutes(const StageDef& def);

// Reads the parsed stage document into a new definition. Reads nothing from disk. A value
// of the wrong JSON type, or a missing key that a record cannot do without ("camDist", a
// wall's "a"/"b"/"y", a floor's "quad", a prop's "half", an enemy's "pos", a light's colours
// and "attenuation"), throws; the trail of JsonKeyScope then names the key. A zone in a
// checkpoint's "exit" that zoneContains could not read throws here, at load, rather than
// in the middle of play.
std::shared_ptr<StageDef> readStageDef(const Json& document);

// One enemy of a checkpoint's list (also of a "spawnEvils" action): "pos" is required.
CheckpointEnemy readCheckpointEnemy(const Json& object);

// The first three elements of an array as numbers, without a length check (the JSON
// library's error for a shorter array or another value).
Vec3 jsonVec3Unchecked(const Json& value);

// The number at a dotted path ("timing.startStage") of the definition's document, or fallback
// when the path leads nowhere or to anything but a number. Never throws.
float stageSetting(const StageDef& stage, std::string_view path, float fallback);

// A zone of the stage file, read once: bounds on one axis ("axis" with "gt"/"lt"/"ge"/"le")
// and an optional polygon "zone" of [x, z] points in either winding.
struct StageZone {
    enum class Axis : uint8_t { X, Y, Z };
    struct Bound {
        bool set = false;
        float value = 0;
    };
    bool everywhere = true; // the zone's value is not an object: it holds every point
    Axis axis = Axis::X;    // "x", "z", any other text y
    Bound gt, lt, ge, le;
    std::vector<std::pair<float, float>> polygon; // kept only with three points or more
};

// Reads a zone. Throws the JSON type error when a bound or a polygon point is not a number.
StageZone readStageZone(const Json& zone);

// Whether a point lies in a zone, at least margin inside it (on an edge counts as inside
// with margin 0).
bool zoneContains(const StageZone& zone, const Vec3& point, float margin);
// The same for a zone as the stage file gives it; throws as readStageZone does.
bool zoneContains(const Json& zone, const Vec3& point, float margin);

// A branch way's "camera" rule: "any", "end" (the camera has passed the checkpoint's end),
// any other text before the end.
enum class WayCamera : uint8_t { Any, End, Before };

// The way's rule: its "camera" text, else "end" when defaultEnd, else "before".
WayCamera readWayCamera(const Json& way, bool defaultEnd);
bool checkpointCamera(WayCamera rule, bool endPassed);
// Whether a branch way's "camera" rule matches.
bool checkpointCamera(const Json& way, bool defaultEnd, bool endPassed);

// Reads, corrects and turns a stage file into its definition, reporting every failure in
// the log ("stage {id}: ...") and answering null for a file that is missing, not JSON or
// holds a value of the wrong type (the line then names the file and the key). The overlay
// (empty path: none; a file that does not open is skipped) is merged whole or not at all;
// a broken one, or one that leaves the stage unreadable, is logged and the stage loads
// without it.
std::shared_ptr<StageDef> loadStageDef(const std::string& id, const std::filesystem::path& stageFile,
                                       const std::filesystem::path& overlayFile);

} // namespace vorn::gameplay
