/*
 * Keeps two rings of timed hints, signs and arrows, and turns them into sprites, model instances
 * or screen quads. load fills the textures, models and switches; placeArrow and showSign then
 * start slots, update ages, blinks and fades them, and draw submits what is active and showing.
 * checkpointReached releases the hints that wait for a checkpoint, which afterwards run out
 * through update. fightOn, read through resting, hides waiting and released hints during a fight.
 * Steady arrows fade by opacity, while the others blink through their visible flag.
 */
#include "gameplay/stage/stage_hints.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/game/game_context.h"
#include "gameplay/characters/model_file.h"
#include "gameplay/stage/stage_nodes.h"
#include "gl/texture_cache.h"
#include "render/draw2d.h"
#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

// Width and height are the size of the quad in the world; the other four are its cut-out in the
// sign texture.
struct SignShapeDef {
    float width, height;
    float left, top, right, bottom; // texels of 256
};

// The index is the sign kind, so the order must stay. Kind 0 spans texels 131 to 206 across, which
// signShape turns into u from about 0.51 to 0.80.
constexpr SignShapeDef kShapes[kSignKinds] = {
    {1.0f, 0.7f, 131, 66, 206, 96},   {1.0f, 1.0f, 0, 87, 78, 165},   {2.0f, 2.0f, 81, 97, 144, 171},
    {1.0f, 1.0f, 0, 172, 43, 211},    {1.0f, 1.0f, 44, 172, 87, 211}, {1.0f, 1.0f, 88, 172, 131, 211},
    {1.0f, 1.0f, 132, 172, 175, 211},
};

constexpr uint32_t kSignColour = 0xff8f8f8fu;
constexpr float kPi = 3.14159265358979f;
constexpr const char* kArrowNames[3] = {"arrow1", "arrow2", "arrow3"};
// The arrows' render states: alpha blended by their texture's alpha, no depth writes.
constexpr const char* kArrowKind = "NERS_1LTAtx";
// load picks these by position: the panel picture first, then the GO sign, then its glow.
constexpr const char* kGoPictures[3] = {"menu_ui.png", "go_sign.png", "go_sign_glow.png"};
constexpr const char* kSignTexture = "Powups.bmp";

} // namespace

// The quad is centred on the origin, so the place given to the track is the sign's middle. Corners
// run top left, bottom left, bottom right, top right, with v growing downwards.
render::Quad3D signShape(int kind, gl::Texture* texture) {
    const SignShapeDef& s = kShapes[std::clamp(kind, 0, kSignKinds - 1)];
    const float hx = s.width / 2, hy = s.height / 2;
    const float l = s.left / 256, t = s.top / 256, r = s.right / 256, b = s.bottom / 256;
    render::Quad3D q;
    q.texture = texture;
    q.corners[0] = {{-hx, hy, 0}, kSignColour, l, t};
    q.corners[1] = {{-hx, -hy, 0}, kSignColour, l, b};
    q.corners[2] = {{hx, -hy, 0}, kSignColour, r, b};
    q.corners[3] = {{hx, hy, 0}, kSignColour, r, t};
    return q;
}

// The tracks are made once and outlive every load; showSign and update use them without a null
// check.
StageHints::StageHints() {
    for (auto& track : signTracks) track = render::GfxTrack::create();
}

StageHints::~StageHints() = default;

void StageHints::askAhead(GameContext& context) {
    if (context.textures) context.textures->askAhead(kSignTexture);
}

// Everything from an earlier load is reset before the first early return, so a failed load leaves
// no old arrow model behind and draw then skips the arrows.
bool StageHints::load(GameContext& context) {
    signTexture = context.textures ? context.textures->get(kSignTexture) : nullptr;
    signs.fill(SignSlot{});
    arrows.fill(ArrowSlot{});
    nextSign = nextArrow = 0;
    letGoTime = -1;
    untilCheckpoint = context.gameplay.hintsUntilCheckpoint;
    steadyArrows = context.gameplay.steadyGuideArrows;
    goOnScreen = context.gameplay.goOnScreen;
    menuTexture = goTexture = goGlowTexture = nullptr;
    if (goOnScreen && context.textures) {
        menuTexture = context.textures->get(kGoPictures[0]);
        goTexture = context.textures->get(kGoPictures[1]);
        goGlowTexture = context.textures->get(kGoPictures[2]);
    }
    goTime = 0;
    arrowModel.reset();
    arrowNodes.fill(-1);
    arrowBase.fill(Mat4{});
    if (!context.assets) return false;
    arrowModel = loadModelFile(context.assets->modelPath("x", "arrows.x"), context.textures);
    if (!arrowModel) return false;
    classicArrows.load(context, *arrowModel, "arrows.x");
    // The arrows are drawn as single nodes, without their parents, so each node's world matrix in
    // the rest pose is kept as the base that placeArrow turns and moves.
    scene::Pose rest = arrowModel->restPose();
    arrowModel->computeMatrices(rest, Mat4{});
    for (size_t k = 0; k < 3; ++k) {
        const int node = arrowModel->findNode(kArrowNames[k]);
        arrowNodes[k] = node;
        arrowBase[k] = node >= 0 && size_t(node) < rest.world.size() ? rest.world[size_t(node)] : Mat4{};
        arrowMaterials[k] = materialForName(nodeMaterial(*arrowModel, node, 1.0f), kArrowKind);
        // The classic model numbers its nodes differently: nodeMap leads from a node of arrows.x
        // to its counterpart, and -1 means there is none, in which case draw leaves that arrow out
        // in the classic look.
        const int old =
            node >= 0 && size_t(node) < classicArrows.nodeMap.size() ? classicArrows.nodeMap[size_t(node)] : -1;
        if (old >= 0 && classicArrows.model) {
            classicMaterials[k] = materialForName(nodeMaterial(*classicArrows.model, old, 1.0f), kArrowKind);
        }
    }
    return true;
}

// The next slot is overwritten even if its arrow still shows. A time of 2.9 becomes 2.
void StageHints::placeArrow(int kind, const Vec3& position, float yaw, float time, float up, float up2) {
    ArrowSlot& a = arrows[size_t(nextArrow)];
    a.elapsed = a.blinkTimer = 0;
    a.active = a.visible = true;
    a.kind = std::clamp(kind, 0, 2);
    a.time = std::trunc(time);
    a.untilCheckpoint = untilCheckpoint;
    a.released = false;
    // A steady arrow starts unseen and update fades it in; a blinking one is at full opacity from
    // the start.
    a.opacity = steadyArrows ? 0.0f : 1.0f;
    a.fadingOut = false;
    // Row vectors: the base first, then the turns about Y, X and Z, then the place.
    const Mat4 turn = multiply(multiply(axisAngleMatrix({0, 1, 0}, yaw), axisAngleMatrix({1, 0, 0}, up)),
                               axisAngleMatrix({0, 0, 1}, up2));
    a.transform = multiply(multiply(arrowBase[size_t(a.kind)], turn), translation(position));
    nextArrow = nextArrow >= kHintSlots - 1 ? 0 : nextArrow + 1;
}

// The answered slot belongs to this sign only until the ring comes round: the tenth sign after it
// takes the same slot, and moveSign would then move that one.
int StageHints::showSign(int kind, const Vec3& position, float time) {
    const int s = nextSign;
    // With the GO on the screen, kind 2 is turned into kind 0, the kind that update and draw treat
    // as the GO.
    if (goOnScreen && kind == 2) kind = 0;
    SignSlot& slot = signs[size_t(s)];
    slot.kind = kind;
    slot.time = time;
    slot.elapsed = slot.blinkTimer = 0;
    slot.active = slot.visible = true;
    slot.position = position;
    // Only kinds 0 to 2 wait for a checkpoint; the others end by their own time even with the
    // switch on.
    slot.untilCheckpoint = untilCheckpoint && kind >= 0 && kind <= 2;
    slot.released = false;
    render::GfxTrack& track = *signTracks[size_t(s)];
    track.clear();
    track.addFrame(0, signShape(kind, signTexture));
    track.setVisible(true);
    track.place(0, position);
    nextSign = s >= kHintSlots - 1 ? 0 : s + 1;
    return s;
}

void StageHints::moveSign(int slot, const Vec3& position) {
    if (slot < 0 || slot >= kHintSlots || !signs[size_t(slot)].active) return;
    signs[size_t(slot)].position = position;
    signTracks[size_t(slot)]->place(0, position);
}

void StageHints::clearSigns() {
    for (SignSlot& s : signs) s.active = false;
    nextSign = 0;
}

// Sets the age instead of adding to it: an arrow with a time of 5 has 3 seconds left, whatever its
// age was, and one with a time of 2 or less ends at its next blink unless it waits for a
// checkpoint.
void StageHints::ageArrows() {
    for (ArrowSlot& a : arrows)
        if (a.active) a.elapsed = 2.0f;
}

// The counts and the longest age serve the log line only. The waiting hints are then released, or
// stopped when the checkpoint is negative.
void StageHints::checkpointReached(int checkpoint) {
    int a = 0, b = 0;
    float m = 0;
    for (const ArrowSlot& s : arrows)
        if (s.active) {
            ++a;
            m = std::max(m, s.elapsed);
        }
    for (const SignSlot& s : signs)
        if (s.active && s.kind <= 2) {
            ++b;
            m = std::max(m, s.elapsed);
        }
    if (untilCheckpoint) {
        for (ArrowSlot& s : arrows) {
            if (!s.untilCheckpoint) continue;
            s.untilCheckpoint = false;
            // A released arrow keeps its age, so one that has outlived its time goes at its next
            // blink, or at once when a fight is on.
            s.released = checkpoint >= 0;
            if (checkpoint >= 0) letGoTime = 0;
            else if (steadyArrows) s.fadingOut = true;
            else s.active = false;
        }
        for (SignSlot& s : signs) {
            if (!s.untilCheckpoint) continue;
            s.untilCheckpoint = false;
            s.released = checkpoint >= 0;
            if (checkpoint < 0) s.active = false;
            else s.elapsed = 0;
        }
    }
    if (a + b > 0)
        logInfo("stage hints: checkpoint {} reached, {} arrow(s) and {} sign(s) blinking for {:.1f} s{}", checkpoint, a,
                b, m,
                !untilCheckpoint ? ""
                : checkpoint < 0 ? " stopped"
                                 : " released");
}

// An end by time is checked only when a blink is due, so a hint can outlast its time by up to one
// blink: 0.2 s for signs, 0.3 s for arrows, plus the step.
float StageHints::update(float dt) {
    bool goShowing = false;
    for (const SignSlot& s : signs) goShowing = goShowing || (s.active && s.kind == 0 && !resting(s));
    // A GO that comes back after a rest pops in again.
    goTime = goOnScreen && goShowing ? goTime + dt : 0;
    for (size_t i = 0; i < signs.size(); ++i) {
        SignSlot& s = signs[i];
        if (!s.active) continue;
        s.elapsed += dt;
        s.blinkTimer += dt;
        // The blink timer is held at zero during a rest, so a sign shows again 0.2 s after the
        // rest ends. Its age still grows, which lets a released sign end unseen.
        if (resting(s)) {
            s.blinkTimer = 0;
            s.visible = false;
            signTracks[i]->setVisible(false);
            if (s.released && s.elapsed >= s.time) s.active = false;
            continue;
        }
        if (s.blinkTimer < 0.2f) continue;
        s.blinkTimer = 0;
        if (s.elapsed >= s.time && !s.untilCheckpoint) {
            s.active = false;
        } else {
            s.visible = !s.visible;
            signTracks[i]->setVisible(s.visible);
        }
    }
    bool anyArrow = false;
    for (ArrowSlot& a : arrows) {
        if (!a.active) continue;
        // Taken before the arrow ages, so the fade and the blink below follow the same answer in
        // this step.
        const bool rest = resting(a);
        if (steadyArrows) {
            if (a.fadingOut) {
                // Two per second: a full fade takes half a second, in either direction.
                a.opacity -= 2 * dt;
                if (a.opacity <= 0) {
                    a.active = a.fadingOut = false;
                    continue;
                }
            } else if (rest) {
                a.opacity = std::max(0.0f, a.opacity - 2 * dt);
            } else {
                a.opacity = std::min(1.0f, a.opacity + 2 * dt);
            }
        }
        a.elapsed += dt;
        a.blinkTimer += dt;
        if (rest) {
            a.blinkTimer = 0;
            // A steady arrow stays marked visible while it rests, because its opacity does the
            // hiding and draw must still show the fade.
            a.visible = steadyArrows;
            if (a.released && a.elapsed >= a.time) {
                if (steadyArrows) a.fadingOut = true;
                else a.active = false;
            }
        } else if (a.blinkTimer >= 0.3f) {
            a.blinkTimer = 0;
            if (a.elapsed < a.time || a.untilCheckpoint) a.visible = steadyArrows || !a.visible;
            else if (steadyArrows) a.fadingOut = true;
            else a.active = false;
        }
        anyArrow = anyArrow || a.active;
    }
    // Counts from the checkpoint until no arrow is active, including arrows placed since. The step
    // in which the last one goes answers 0, and later steps answer -1.
    if (letGoTime >= 0) {
        letGoTime += dt;
        if (!anyArrow) {
            logInfo("stage hints: the arrows let go at the checkpoint gone {:.2f} s after it", letGoTime);
            letGoTime = -1;
            return 0;
        }
    }
    return letGoTime;
}

// With both pictures the GO pulses and the blink flag is ignored; the plain panel follows the
// flag.
void StageHints::drawGo(render::RenderWorld& out, float x, float panel, float anchor, bool visible) const {
    if (goTexture && goGlowTexture) {
        // p runs from 0 to 1 in the first 0.25 s; c then swings between 1 and 0 every 0.6 s. The
        // scale falls from 1.5 to 1, quickly at first (p = 0.5 gives 1.125), with up to 4 % of
        // pulse on top. At 0.55 s c is 0, so the scale is 1 and the glow's opacity 0.55.
        const float p = std::clamp(4 * goTime, 0.0f, 1.0f);
        const float c = 0.5f + 0.5f * std::cos(std::max(0.0f, goTime - 0.25f) * 2 * kPi / 0.6f);
        const float s = (1.5f - (1 - (1 - p) * (1 - p)) * 0.5f) * (1 + 0.04f * c * p);
        Quad2D glow = makeQuad(goGlowTexture, x - 70.4f * s, 94 - 44 * s, x + 70.4f * s, 94 + 44 * s, 0, 0, 1, 1,
                               packColour(1, 1, 1, (0.45f * c + 0.55f) * p), gl::BlendMode::AddAlpha);
        glow.anchor = anchor;
        out.quads.push_back(glow);
        Quad2D sign = makeQuad(goTexture, x - 64 * s, 94 - 40 * s, x + 64 * s, 94 + 40 * s, 0, 0, 1, 1,
                               packColour(1, 1, 1, p), gl::BlendMode::Alpha);
        sign.anchor = anchor;
        out.quads.push_back(sign);
        return;
    }
    if (!visible) return;
    const size_t first = out.quads.size();
    drawPanel(out, menuTexture, panel, 72, panel + 112, 118, 1);
    const SignShapeDef& k = kShapes[0];
    out.quads.push_back(makeQuad(signTexture, panel + 8, 76, panel + 104, 114, k.left / 256, k.top / 256, k.right / 256,
                                 k.bottom / 256, 0xFFFFFFFFu, gl::BlendMode::Add));
    // drawPanel may add several quads, so the anchor goes to everything appended since first.
    for (size_t i = first; i < out.quads.size(); ++i) out.quads[i].anchor = anchor;
}

void StageHints::draw(render::RenderWorld& out, bool screenSigns) {
    int go = 0;
    bool goVisible = false;
    for (size_t i = 0; i < signs.size(); ++i) {
        const SignSlot& s = signs[i];
        if (!s.active || resting(s)) continue;
        if (goOnScreen && s.kind == 0) {
            // Counted even in the dark half of its blink, because the pictures need the number of
            // GOs and not their blink state.
            ++go;
            goVisible = goVisible || s.visible;
            continue;
        }
        if (s.visible) signTracks[i]->draw(out);
    }
    if (screenSigns && go > 0 && (goVisible || (goTexture && goGlowTexture))) {
        // A single GO sits in the middle; two or more give one at each side, never more than two
        // on the screen.
        if (go == 1) {
            drawGo(out, 320, 264, 0.5f, goVisible);
        } else {
            drawGo(out, 588, 518, 1, goVisible);
            drawGo(out, 52, 10, 0, goVisible);
        }
    }

    const bool classic = classicArrows.active();
    for (const ArrowSlot& a : arrows) {
        // A resting steady arrow is drawn until its fade reaches zero.
        if (!a.active || !a.visible || (resting(a) && a.opacity <= 0)) continue;
        const int node = arrowNodes[size_t(a.kind)];
        if (node < 0 || !arrowModel) continue;
        const scene::Model* model = arrowModel.get();
        int drawn = node;
        Mat4 at = a.transform;
        const MeshMaterial* material = &arrowMaterials[size_t(a.kind)];
        if (classic) {
            drawn = size_t(node) < classicArrows.nodeMap.size() ? classicArrows.nodeMap[size_t(node)] : -1;
            if (drawn < 0) continue;
            // Row vectors again: the correction applies to the classic node first, and the arrow's
            // own transform after it.
            if (size_t(node) < classicArrows.corrections.size())
                at = multiply(classicArrows.corrections[size_t(node)], at);
            model = classicArrows.model.get();
            material = &classicMaterials[size_t(a.kind)];
        }
        const size_t added = submitNodeFaded(out, *model, drawn, at, material, false, 1.0f);
        // The new instances are the last ones in the list. Their opacity is multiplied, not set,
        // so what the material gave them is kept.
        for (size_t i = out.instances.size() - added; i < out.instances.size(); ++i) {
            out.instances[i].kind = render::InstanceKind::GuideArrow;
            out.instances[i].opacity *= a.opacity;
        }
    }
}

bool preloadHintTextures(GameContext& context) {
    if (!context.gameplay.goOnScreen) return true;
    if (!context.textures) return true;
    bool ready = true;
    // askAhead stands before the && so that the remaining pictures are still asked for when an
    // earlier one is not ready.
    for (const char* name : kGoPictures) ready = context.textures->askAhead(name) && ready;
    return ready;
}

} // namespace vorn::gameplay
