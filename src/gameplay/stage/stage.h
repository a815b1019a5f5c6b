#pragma once
// One running stage: everything a stage uses while it is played, and the state of play.
// Its holders (the stage state, the menu backdrop, the lighting editor) make it for a stage
// id, load it once, then update and render it every frame, and destroy it.
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/core/json_box.h"
#include "app/core/math.h"
#include "app/device/input.h"
#include "gameplay/characters/character_library.h"
#include "gameplay/stage/stage_def.h"
#include "gameplay/stage/stage_fighters.h"
#include "gameplay/stage/stage_players.h"
#include "gameplay/stage/stage_rules.h"
#include "gameplay/stage/stage_scenery.h"
#include "gameplay/world/stage_world.h"
#include "render/effects/gfx_track.h"
#include "render/effects/particle_emitter.h"
#include "render/effects/rain.h"
#include "render/effects/sky_dome.h"
#include "render/world/render_world.h"
#include "scene/pose.h"

namespace vorn {
struct GameContext;
}
namespace vorn::gl {
class Texture;
}
namespace vorn::scene {
class Model;
}

namespace vorn::gameplay {

class StageScript;
class Replay;

// The camera block: an eye looking at a target, both moving smoothly every game step.
struct StageCamera {
    Vec3 eye;
    Vec3 target;
    Vec3 desiredTarget;
    Vec3 desiredEye;
    float distance = 5;
    float targetVelocityX = 0, targetVelocityZ = 0;
    bool hold = false; // a hero is out of the view cone: no sideways motion this step
    float enemyFramingTime = 0;
    float sideDistances[20] = {};
    int32_t shakeSign = 1;
};

// The "cameraHeight" rules of the stage file, read at load.
struct CameraHeightRule {
    std::string mode = "quadratic";
    float nearQ = 6, farQ = 7.5f, nearDivQ = 1.8f, farK = 0.7f, capY = 8;
    float nearL = 8, farL = 9, div = 1.5f, nearRef = 8;
    bool farSqrt = false;
    float nearDivR = 5, farDivR = 24;
    bool beforeNormalize = false;
    float closeLiftDiv = 12;
    bool hasMaxY = false;
    float maxY = 0;
};

// An ambient sound of the stage file and the voice that plays it.
struct AmbientEntry {
    std::string file;
    int32_t checkpoint = 0;
    bool hasDistanceZ = false;
    float distanceZ = 0;
    int32_t stopWhenPropDestroyed = -1;
    int voice = -1;
};

struct DelayedAction {
    float timeLeft = 0;
    int32_t checkpoint = 0;
    JsonBox then;
};

struct FadingBody {
    std::unique_ptr<StageEnemy> body;
    float fade = -1; // -1 waiting, then counting up from 0
};

// A prop of the stage in play. Props are kept by the prop code; this build holds none.
struct StageProp {
    std::string name;
    int32_t life = 0;
};

class Stage : public StageServices {
public:
    Stage(GameContext& context, const std::string& stageId);
    ~Stage() override;
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // Reads the stage file and builds everything the stage uses; false (the reason logged)
    // when the stage cannot be played.
    bool load();
    // The same from a definition already read (the stage file's path for messages).
    bool load(std::shared_ptr<StageDef> definition, const std::filesystem::path& file);
    // One simulation step.
    void update(float dt, float ticks);
    // The frame description: camera, clear colour, ambient, fog and lights, then the
    // scenery, the effects, the fighters and the phase overlays.
    void render(render::RenderWorld& world);

    // Stage services.
    int propHit(const Blow& blow) override;
    int powerUpNear(const Vec3& point) override;
    int takePowerUp(int id, StageHero& taker) override;
    int weaponNear(const Vec3& point, WeaponInfo& out, int kind) override;
    int pickUpWeapon(int id, Character* taker, const std::string& bone, WeaponInfo& out) override;
    void releaseWeapon(int id, int how, float angle, int ammo, Character* holder) override;
    int nearestFreeWeapon(const Vec3& point, Vec3& out) override;
    void fireShot(int type, const Vec3& from, const Vec3& direction, float angle, int shooter) override;
    void explode(int kind, const Vec3& point) override;

    // Named events of play for the screenshot and freeze switches.
    void debugEvent(StageWorld& world, const char* event);
    bool pausePressed() const;
    float pathProgress() const;
    int characterIndex(const std::string& name);

    // Checkpoints, branches and routes.
    void enterCheckpoint(int index);
    void updateCheckpoint();
    void exitCheckpoint(int next);
    int chooseWay(const ExitRule& exit);
    void addActorBoxes();
    void setRoute(const std::vector<int>& route, float progress);

    // Camera.
    void updateCamera();
    void moveCameraTarget();
    void placeInitialCamera();
    void setCamera(const Vec3& eye, const Vec3& target);

    // Update, tick and the fighters.
    void tick(bool inEnd);
    void updateActors(bool startPhase);
    void keepCorpses();
    void updateFades(float step);
    void updatePlayerIndication();
    void traceBounds();

    // Actions.
    void runAction(const Json& list);
    bool actionCondition(const ActionCondition& condition) const;
    void runActions(const Json& list);
    void runDelayedActions();
    void lightsOn(const std::vector<int32_t>& lights);
    void lightsOff(const std::vector<int32_t>& lights);
    bool checkpointHasProp(int prop) const;

    // Spawning, the boss section and game over.
    void spawnPlayers();
    Vec3 fixSpawnBehindWall(const Vec3& start, const Vec3& spawn) const;
    void checkpointEnemies(bool byPlayers);
    void spawnWaiting();
    StageEnemy* spawnEnemy(int type, const CheckpointEnemy& entry);
    // Makes player's hero at a position and puts it in play; null when it cannot be had.
    StageHero* enterHero(int player, const Vec3& position, float heading, const std::string& skinFallback);
    void secondWaves();
    void bossSection();
    void bossMusic();
    void gameOver();

    // Sounds.
    int playSoundAt(int sound, const Vec3& at);
    int playHitSound(int kind, const Vec3& at);
    void updateAmbientSounds();

    // Drawing shared by the stage's parts.
    Mat4 projection() const;
    Mat4 viewMatrix() const;
    void viewProjection();
    // The end-of-stage fade to black, t from 0 to 1.
    void drawEndFade(render::RenderWorld& out, float t);

    // The scenery: its submission, the extern meshes' loops (once a tick), the mesh
    // animations and their cues (once a tick), the smoke columns (once a tick).
    void drawProps(render::RenderWorld& out);
    void advanceMeshLoops();
    void updateMeshAnims();
    void updateSmokeTracks();

    void loadProgress(float x);
    void logLoadStep(const char* caption);

    GameContext& context() const { return ctx_; }
    const std::string& id() const { return id_; }

    // Holders set these before the load.
    bool sceneryOnly = false;
    bool menuBackdrop = false;

    StageWorld world;
    std::shared_ptr<StageDef> definition;
    std::filesystem::path definitionFile;
    StageRules rules;
    std::unique_ptr<StageScript> script;
    CharacterLibrary library;
    std::vector<StageProp> props;
    std::vector<CheckpointDef> checkpoints;
    std::vector<std::unique_ptr<StageHero>> ownedHeroes;
    std::vector<std::unique_ptr<StageEnemy>> ownedEnemies;
    std::vector<FadingBody> fadingBodies;
    std::vector<std::shared_ptr<CharacterAssets>> characters; // null: a name that did not load

    // State of play.
    int32_t result = 0;
    bool ended = false;
    int32_t phase = 0; // 0 start, 1 game, 2 end, 3 game over, 4 exit menu
    int32_t currentCheckpoint = 0;
    int32_t waitingSpawn = -1;
    std::vector<int32_t> routeTaken;
    float checkpointProgress = 0;
    bool endPassed = false;
    float checkpointChangeTime = 0;
    float branchDelayTime = 0;
    int32_t heroSegmentCount = 0, enemySegmentCount = 0;
    float fixedPathProgress = 0;
    float waveTimer = 0;
    int32_t waveFlag = 0;
    StageEnemy* boss = nullptr;
    float directorTimer = 0;

    std::string musicTrack;
    float bossMusicValue = -1;
    std::vector<DelayedAction> delayedActions;

    float startTimer = 0, endTimer = 0, gameOverRamp = 0, gameOverTime = 0;
    float exitMenuDebugTime = 0;
    float cameraLogTimer = 0;
    bool pausePressHeld = false;
    int32_t stepCounter = 0;
    bool startPhaseEnemies = false;

    StageCamera camera;
    CameraHeightRule cameraHeight;
    Vec3 clearColour; // "render"."clearColor"
    // "bake": stage lights handed to the modern pipeline's baked lighting.
    struct BakeList {
        bool set = false; // "bake" is an object
        float rangeScale = 1;
        std::vector<int32_t> lights; // stage-light indices, in list order
    } bake;

    std::vector<render::SceneLight> lights;
    std::vector<uint8_t> lightSwitches; // one per light
    int32_t cameraLight = -1;

    std::vector<AmbientEntry> ambientEntries;
    std::vector<int> ambientVoices; // the voice started last first

    ContinueState continueState;
    ExitMenuState exitMenu;

    int32_t indicationSign[4] = {-1, -1, -1, -1};
    float indicationTime[4] = {0, 0, 0, 0};

    bool autoplay = false;
    std::unique_ptr<Replay> replay;
    PlayerInput replayInput[4];
    bool replayPause = false;
    bool itemsLaid = false;

    // Route tables, one entry per checkpoint.
    std::vector<float> pathLengths;
    std::vector<std::pair<int32_t, int32_t>> nextCheckpoints;
    std::vector<render::CheckpointView> checkpointViews;

    // The light switches a scenery-only stage restores when its route changes.
    std::vector<uint8_t> savedLightSwitches;

    // The scene: the stage model (required) and the ".x" scene (may be null), posed at rest.
    std::shared_ptr<scene::Model> stageModel;
    scene::Pose stagePose;
    std::shared_ptr<scene::Model> xScene;
    scene::Pose xScenePose;
    std::shared_ptr<scene::Model> titleModel;
    scene::Pose titlePose;
    render::Preload preload;
    // The model whose first animation moves props and animated meshes (the ".x" scene, else
    // the stage model; null when neither is animated), and its pose.
    const scene::Model* motionModel = nullptr;
    const scene::Pose* motionPose = nullptr;
    // Per node of the stage model: its role (kSceneryNode ...) or the prop drawn from it.
    std::vector<int32_t> nodeToProp;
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
    // What a scenery-only stage restores when its route changes, beside its light switches.
    std::vector<int32_t> savedNodeToProp;
    std::vector<uint8_t> savedSeeThrough;

    // Effects: the sprite frames, explosion fire and sparks, the stage's own emitters, sky, rain.
    render::GfxSet gfxFrames;
    std::array<std::unique_ptr<render::GfxTrack>, 10> explosionTracks;
    std::array<uint8_t, 10> explosionTrackActive{}; // a fire burst is playing on the track
    std::array<std::unique_ptr<render::ParticleEmitter>, 6> sparkEmitters;
    std::vector<std::unique_ptr<render::ParticleEmitter>> emitters;
    std::unique_ptr<render::SkyDome> skyDome;
    bool skyIn2001 = true;
    std::unique_ptr<render::Rain> rain;
    float rainClock = 0;
    // Explosion sparks landing past drop edges and on floors.
    std::vector<render::DropEdge> dropEdges;
    std::vector<render::SparkFloor> sparkFloors;

private:
    bool loadSteps(const std::filesystem::path& file);
    bool readPositionalSound();
    void readDrawingSettings();
    bool setupScene();
    void setupSceneRoles(const Json& doc);
    bool animatedNode(const std::string& name, int32_t& node, PropMotion& motion, Mat4& rest);
    void setupSceneMeshes(const Json& doc);
    void setupSceneSprites(const Json& doc);
    void readStillOverlay();
    void setupEffects();
    void setupSkyAndRain();
    void loadTitleModel();
    void fillPreload();
    void updateRain();
    void updateParticles();
    gl::Texture* texture(const std::string& name) const;
    void setupCameraLight();
    void buildRouteTables();
    void buildSparkLists();
    void readAmbientSounds();
    void startMusic();
    void runOneAction(const Action& action);
    void switchLights(const std::vector<int32_t>& numbers, uint8_t on);
    void endStageAtLastCheckpoint();
    void startPhaseStep();
    void gamePhaseStep();
    void endPhaseStep();
    void gameOverPhaseStep();
    void exitMenuPhaseStep();
    void traceCharacter(const Character& fighter, const std::string& label);
    gl::Texture* skinTexture(const std::string& name) const;
    void refuseZeroDivisors();
    void refuseZeroCameraDivisors();
    bool validCheckpoint(int index) const { return index >= 0 && index < int(checkpoints.size()); }
    int liveEnemies() const { return int(world.enemies.size()); }

    GameContext& ctx_;
    std::string id_;
    std::unordered_map<const Character*, Vec3> lastSeen_;
    std::unordered_map<const Character*, float> lastReport_;
    int64_t loadClock_ = 0;
};

// Where an explosion spark lands when it moves from `from` to `to` above a floor of height
// y: minus infinity when the move crosses a drop edge, else the highest spark floor under
// its end that it is not below (at least y).
float sparkLanding(const std::vector<render::DropEdge>& edges, const std::vector<render::SparkFloor>& floors,
                   const Vec3& from, const Vec3& at, const Vec3& to, float y);

// Adds a model's materials (once per skin texture unless a material keeps its own) and its
// mesh parts to what the pipeline warms ahead of use.
void collectPreloadParts(render::Preload& preload, const scene::Model& model, const std::vector<gl::Texture*>& skins);

// Where the stage camera settles when the heroes' centre stands at point in a checkpoint.
struct CameraPlacement {
    Vec3 eye;
    Vec3 target;
};
CameraPlacement stageCameraFor(const StageDef& def, int checkpoint, const Vec3& point);
float cameraSetting(const StageDef& def, const char* name, float fallback);
float cameraSetting(const Stage& stage, const char* name, float fallback);

// Reads the "cameraHeight" object of a stage document.
CameraHeightRule readCameraHeight(const Json& document);

} // namespace vorn::gameplay
