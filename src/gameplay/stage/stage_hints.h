#pragma once
// The stage's hints: 3D guide arrows that blink for a while and go, and camera-facing signs
// from "Powups.bmp" (the GO sign, the players' indications) that blink at a point. Ten
// slots of each, each a ring that reuses its oldest slot. A GO can instead show in 2D at
// the top of the screen.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/core/math.h"
#include "app/game/classic_model.h"
#include "render/effects/gfx_track.h"
#include "render/world/classic_material.h"

namespace vorn {
struct GameContext;
}
namespace vorn::gl {
class Texture;
}
namespace vorn::render {
class RenderWorld;
}
namespace vorn::scene {
class Model;
}

namespace vorn::gameplay {

struct SignSlot {
    int32_t kind = 0;
    float time = 0;
    float elapsed = 0;
    float blinkTimer = 0;
    bool active = false;
    bool visible = false;
    Vec3 position;
    bool untilCheckpoint = false;
    bool released = false; // it waited for a checkpoint that has now been reached
};

struct ArrowSlot {
    int32_t kind = 0; // 0 to 2
    float time = 0;
    float elapsed = 0;
    float blinkTimer = 0;
    bool active = false;
    bool visible = false;
    Mat4 transform;
    bool untilCheckpoint = false;
    float opacity = 1;
    bool fadingOut = false;
    bool released = false; // it waited for a checkpoint that has now been reached
};

inline constexpr int kHintSlots = 10;
inline constexpr int kSignKinds = 7;

// The sprite of a sign kind (clamped to 0..6) on a texture of 256 x 256 texels.
render::Quad3D signShape(int kind, gl::Texture* texture);

class StageHints {
public:
    StageHints();
    ~StageHints();
    StageHints(const StageHints&) = delete;
    StageHints& operator=(const StageHints&) = delete;

    // Asks the loader for the signs' picture at the start of a load.
    static void askAhead(GameContext& context);
    // The switches, the textures, the sign shapes and "arrows.x"; false when the arrows
    // cannot be had (signs still work).
    bool load(GameContext& context);
    // Takes the next arrow slot: kind clamped to 0..2, time cut to whole seconds.
    void placeArrow(int kind, const Vec3& position, float yaw, float time, float up, float up2);
    // Takes the next sign slot and answers it.
    int showSign(int kind, const Vec3& position, float time);
    void moveSign(int slot, const Vec3& position);
    void clearSigns();
    // Every active arrow is two seconds old.
    void ageArrows();
    // A checkpoint is reached; -1 the route has ended.
    void checkpointReached(int checkpoint);
    // Blinking, ending and fading; answers the seconds since a checkpoint let the arrows go
    // (-1 when not counting).
    float update(float dt);
    // The signs, the arrows and, with screenSigns, the GO on the screen (left out under the
    // exit menu and the GAME OVER screen).
    void draw(render::RenderWorld& out, bool screenSigns = true);
    // A hint that waits for the next checkpoint rests, unseen, once its own time is out while
    // the checkpoint's enemies still stand: it says "go on", which is no message for a fight.
    // It shows again when the fight is over. Once that checkpoint is reached, the hint runs
    // out the rest of its time unseen while the new checkpoint's fight lasts.
    bool resting(const SignSlot& s) const {
        return fightOn && (s.released || (s.untilCheckpoint && s.elapsed >= s.time));
    }
    bool resting(const ArrowSlot& a) const {
        return fightOn && (a.released || (a.untilCheckpoint && a.elapsed >= a.time));
    }

    bool untilCheckpoint = false;
    bool steadyArrows = false;
    float letGoTime = -1;
    bool goOnScreen = false;
    // Set by the stage every step: the current checkpoint has enemies in play or still to come.
    bool fightOn = false;
    gl::Texture* menuTexture = nullptr;
    gl::Texture* goTexture = nullptr;
    gl::Texture* goGlowTexture = nullptr;
    gl::Texture* signTexture = nullptr; // "Powups.bmp"
    float goTime = 0;
    std::array<SignSlot, kHintSlots> signs{};
    std::array<std::unique_ptr<render::GfxTrack>, kHintSlots> signTracks;
    std::array<ArrowSlot, kHintSlots> arrows{};
    int32_t nextSign = 0;
    int32_t nextArrow = 0;
    std::shared_ptr<scene::Model> arrowModel;
    std::array<int32_t, 3> arrowNodes{-1, -1, -1};
    std::array<Mat4, 3> arrowBase{};
    std::array<MeshMaterial, 3> arrowMaterials{};
    ClassicModel classicArrows;
    std::array<MeshMaterial, 3> classicMaterials{};

private:
    // At centre x with the picture, else as a panel from x = panel.
    void drawGo(render::RenderWorld& out, float x, float panel, float anchor, bool visible) const;
};

// With "goOnScreen" off: true at once; else asks the three GO pictures ahead and is true
// when all are made.
bool preloadHintTextures(GameContext& context);

} // namespace vorn::gameplay
