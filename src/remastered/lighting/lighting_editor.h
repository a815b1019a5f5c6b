#pragma once
// The lighting editor game state: one stage drawn as scenery, the camera at a chosen distance
// along one of its checkpoint routes with the user's orbit, pan and zoom around it, and a side
// window (a separate tool) on a local TCP link that sends edited tracks, route positions,
// camera offsets and commands and is told the evaluated look and the camera whenever they
// change. The edited track is shown at once through the live override; the state never writes
// the track file, only the camera file "lighting_camera.json" beside the executable.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/game/game_state.h"
#include "remastered/lighting/editor_camera.h"
#include "remastered/lighting/editor_link.h"
#include "remastered/lighting/lighting_tracks.h"
#include "remastered/lighting/look.h"

namespace vorn {
struct GameContext;
class MouseWatch;
namespace gameplay {
class Stage;
}
namespace render {
class RenderWorld;
}
} // namespace vorn

namespace vorn::remastered {

// The port to listen on: VORN_LIGHTING_PORT read as a decimal number (its leading digits;
// none give 0, any free port), 47821 when the switch is not set.
int lightingEditorPort();

class LightingEditorState : public GameState {
public:
    // A new lighting editor for the stage; nothing happens until it is entered.
    static std::unique_ptr<GameState> create(GameContext& ctx, const std::string& stageId,
                                             const std::filesystem::path& remasterRoot);

    LightingEditorState(std::string stageId, std::filesystem::path remasterRoot);
    ~LightingEditorState() override;

    const char* name() const override { return "lighting"; }
    void enter(GameContext& ctx) override;
    void exit(GameContext& ctx) override;
    void update(GameContext& ctx, float dt, float ticks) override;
    void render(GameContext& ctx) override;

private:
    struct Documents;
    void goToRoutePosition();
    void placeCamera();
    void cameraFile(float dt);
    void handleMessage(GameContext& ctx, const nlohmann::json& message);
    nlohmann::json helloMessage() const;
    nlohmann::json atMessage(const render::RenderWorld& world) const;
    void showTrack(const nlohmann::json& document);
    void readStageFog();

    std::string stageId_;
    std::filesystem::path remasterRoot_;
    std::filesystem::path trackFile_;
    std::unique_ptr<gameplay::Stage> stage_;
    std::vector<std::vector<int32_t>> routes_;
    std::vector<float> lengths_; // each checkpoint's path length
    Look baseLook_;
    LookExtras baseExtras_;
    std::unique_ptr<Documents> docs_; // the track document
    LightingTrack shown_;
    EditorLink link_;
    std::unique_ptr<MouseWatch> mouse_;
    bool dirty_ = true;
    bool moved_ = false; // a route position arrived this frame
    int32_t routeIndex_ = 0;
    int32_t checkpoint_ = 0;
    float distance_ = 0;
    float fraction_ = 0;
    EditorCamera camera_;
    MouseGather mouseInput_;
    SettledText cameraText_{0.5f};
};

} // namespace vorn::remastered
