#pragma once
// The stage's two full-screen overlays drawn as a 3D title scene over the stage: the
// animated stage title of the start, with a camera that flies back from it while the scene
// fades in from black, and the animated GAME OVER model with a fade to black and a blinking
// prompt to press a key. A pipeline that offers easing curves gets the title's animation
// re-timed so that its flight in and out take a fixed share of the overlay's time.
#include <memory>
#include <vector>

#include "app/core/math.h"
#include "render/bitmap_font.h"
#include "render/world/classic_material.h"
#include "scene/animation.h"
#include "scene/pose.h"

namespace vorn::render {
class RenderWorld;
}
namespace vorn::scene {
class Model;
}

namespace vorn::gameplay {

class Stage;

// The intro camera: eye + t x eyeDelta looks at target.
struct TitleCamera {
    Vec3 eye{0, 0, -3};
    Vec3 eyeDelta{0, 0, -6};
    Vec3 target{0, 0, 0};
};

// The title animation's time in seconds for the overlay's progress t (0..1) over a duration
// in seconds: its flight in (up to the end of every channel's first movement) takes the
// world's landing share of t, its flight out (from the start of the last movement) the
// leaving share. Writes the two shares into the world and sets easing to run the landing
// segments through the landing curve and the leaving ones through the leaving curve. Needs
// the world's easing curves.
float styledTitleTime(render::RenderWorld& world, const scene::Model& model, float t, float duration,
                      scene::Easing& easing);

// Poses the model at time (its first animation, eased when easing is given), sets the title
// camera and appends one title-layer instance per mesh part with an opaque, lit copy of its
// node's material appended to store, which keeps them for the frame (room is made for them
// first, so the instances' pointers into it stay valid while it keeps its capacity).
void submitTitleScene(render::RenderWorld& world, const scene::Model& model, scene::Pose& pose, float time,
                      const Mat4& view, const Mat4& projection, std::vector<MeshMaterial>& store,
                      const scene::Easing* easing);

class StageTitle {
public:
    // The intro camera of the stage file ("intro"."camera": "eye", "eyeDelta" and "target",
    // all three required when the object is there).
    void load(Stage& stage);
    // Phase 0: the fade in and the stage's title.
    void drawIntro(Stage& stage, render::RenderWorld& out);
    // Phase 3: the fade to black, the prompt and the GAME OVER model.
    void drawGameOver(Stage& stage, render::RenderWorld& out);
    // Game over begins: the GAME OVER model ("gameover.x") is read the first time.
    void loadGameOverModel(Stage& stage);

    TitleCamera camera;
    std::shared_ptr<scene::Model> gameOverModel;
    bool gameOverModelTried = false;
    BitmapFont promptFont; // the HUD's letters, built the first time the prompt shows
    bool promptFontBuilt = false;
    // This frame's title materials; emptied as each overlay is drawn, its room kept.
    std::vector<MeshMaterial> materials;
};

} // namespace vorn::gameplay
