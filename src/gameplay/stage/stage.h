#pragma once
// One running stage: everything a stage uses while it is played, and the state of play.
// Its holders (the stage state, the menu backdrop, the lighting editor) make it for a stage
// id, load it once, then update and render it every frame, and destroy it.
//
// The stage owns one component per feature (camera, route and checkpoints, spawning,
// players, phases, fighters, actions, lighting, sounds, scenery, effects), each with its own
// state and its own load, update and draw; the stage's load, update, tick and render call
// them in their fixed order, and its named operations hand over to them.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/json_box.h"
#include "app/core/math.h"
#include "app/device/input.h"
#include "gameplay/characters/character_library.h"
#include "gameplay/stage/stage_actions.h"
#include "gameplay/stage/stage_camera.h"
#include "gameplay/stage/stage_debug.h"
#include "gameplay/stage/stage_def.h"
#include "gameplay/stage/stage_effects.h"
#include "gameplay/stage/stage_explosions.h"
#include "gameplay/stage/stage_fighters.h"
#include "gameplay/stage/stage_hints.h"
#include "gameplay/stage/stage_hud.h"
#include "gameplay/stage/stage_lighting.h"
#include "gameplay/stage/stage_phases.h"
#include "gameplay/stage/stage_players.h"
#include "gameplay/stage/stage_powerups.h"
#include "gameplay/stage/stage_props.h"
#include "gameplay/stage/stage_roster.h"
#include "gameplay/stage/stage_route.h"
#include "gameplay/stage/stage_rules.h"
#include "gameplay/stage/stage_scenery.h"
#include "gameplay/stage/stage_sounds.h"
#include "gameplay/stage/stage_spawning.h"
#include "gameplay/stage/stage_title.h"
#include "gameplay/stage/stage_weapons.h"
#include "gameplay/world/stage_world.h"
#include "render/world/render_world.h"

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
class StageAutoplay;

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

    // The tick and the fighters.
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
    // The phase overlays: the intro title (phase 0), GAME OVER (phase 3), and in play the
    // HUD with the continue and drop-in panels.
    void introTitleCamera(render::RenderWorld& out);
    void drawGameOver(render::RenderWorld& out);
    void drawHud(render::RenderWorld& out);

    // The scenery: its submission, the extern meshes' loops (once a tick), the mesh
    // animations and their cues (once a tick), the smoke columns (once a tick).
    void drawProps(render::RenderWorld& out);
    void advanceMeshLoops();
    void updateMeshAnims();
    void updateSmokeTracks();

    // A load-time warning about one key of the stage file: the stage, the file, the key's
    // trail ("props[3].result") and why.
    void warnAt(const std::string& key, const std::string& reason) const;

    void loadProgress(float x);
    void logLoadStep(const char* caption);

    GameContext& context() const { return ctx_; }
    const std::string& id() const { return id_; }
    // A texture of the stage by asset name; null when there is none.
    gl::Texture* texture(const std::string& name) const;
    // Asks the loader to make the texture ahead of its use (nothing without a loader).
    void askTextureAhead(const std::string& name) const;
    int liveEnemies() const { return int(world.enemies.size()); }
    // The current checkpoint still has a fight (StageSpawning::fightOn).
    bool fightOn() const { return spawning.fightOn(*this); }

    // Holders set these before the load.
    bool sceneryOnly = false;
    bool menuBackdrop = false;

    StageWorld world;
    std::shared_ptr<StageDef> definition;
    std::filesystem::path definitionFile;
    StageRules rules;
    std::unique_ptr<StageScript> script;
    CharacterLibrary library;
    StageProps props;

    // State of play.
    StageResult result = StageResult::None;
    bool ended = false;
    StagePhase phase = StagePhase::Start;
    int32_t stepCounter = 0;

    bool autoplay = false;
    std::unique_ptr<StageAutoplay> bots; // while autoplay is on
    std::unique_ptr<Replay> replay;
    PlayerInput replayInput[4];
    bool replayPause = false;
    bool itemsLaid = false;

    // What the pipeline warms ahead of use.
    render::Preload preload;

    // The features.
    StageCamera camera;
    StageRoute route;
    StageSpawning spawning;
    StagePlayers players;
    StagePhases phases;
    StageRoster roster;
    StageActions actions;
    StageLighting lighting;
    StageSounds sounds;
    StageScenery scenery;
    StageEffects effects;
    StageExplosions explosions;
    StageHints hints;
    StageHud hud;
    StageTitle title;
    PowerUps powerUps;
    Weapons weapons;
    DebugTriggers debugTriggers;

private:
    bool loadSteps();
    void layStageWeapons();
    bool setupScene();
    void setupCameraLight();
    void refuseZeroDivisors();
    void fillPreload();

    GameContext& ctx_;
    std::string id_;
    int64_t loadClock_ = 0;
};

// Adds a model's materials (once per skin texture unless a material keeps its own) and its
// mesh parts to what the pipeline warms ahead of use.
void collectPreloadParts(render::Preload& preload, const scene::Model& model, const std::vector<gl::Texture*>& skins);

} // namespace vorn::gameplay
