/*
 * Turns the state of a stage into the render world of one frame, and checks the drawing part of
 * the stage document beforehand. readDrawingSettings keeps the clear colour and the bake list and
 * rejects values of the wrong type, so that render can read fog and ambient each frame with
 * forgiving lookups. render sets camera, path data, ambient, fog and lights, lets the script
 * adjust the lights, and only then draws props, effects, fighters, weather and the end fade.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/device/window.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_script.h"
#include "gl/texture_cache.h"
#include "render/draw2d.h"

namespace vorn::gameplay {

namespace {

// VORN_LIGHT_AT, read once.
struct DebugLight {
    bool set = false;
    render::SceneLight light;
    float from = 0, to = 0;
};

// The variable is parsed on the first call and kept for the life of the process, so a later change
// to the environment has no effect.
const DebugLight& debugLight() {
    static const DebugLight light = [] {
        DebugLight d;
        d.set = parseDebugLight(std::getenv("VORN_LIGHT_AT"), d.light, d.from, d.to);
        return d;
    }();
    return light;
}

bool debugLightTold = false;

// A context without settings counts as classic: the fading bodies are left out and the sky dome
// needs skyIn2001.
bool classicLook(const GameContext& ctx) { return !ctx.settings || ctx.settings->renderPipeline == "classic"; }

// A colour of the stage document's root; black when it is not three numbers (the load has
// said so).
Vec3 rootColour(const Json& doc, const char* key) {
    if (!doc.is_object()) return {};
    const auto it = doc.find(key);
    return it == doc.end() ? Vec3{} : jsonVec3Or(*it, {});
}

} // namespace

// Reads seven comma-separated numbers: position, intensity, range, then the start and end of the
// time window. "0,2,5,1.5,10,3,8" gives a point light at (0, 2, 5) with 1.5 in each colour channel
// and range 10, shown from t=3 until just before t=8. On failure l keeps its old value, though
// from may already have been written.
bool parseDebugLight(const char* text, render::SceneLight& l, float& from, float& to) {
    float x, y, z, intensity, range;
    if (!text || std::sscanf(text, "%f,%f,%f,%f,%f,%f,%f", &x, &y, &z, &intensity, &range, &from, &to) != 7)
        return false;
    l = render::SceneLight();
    l.type = render::LightType::Point;
    l.diffuse = l.specular = {intensity, intensity, intensity, 1};
    l.ambient = {0, 0, 0, 0};
    l.position = {x, y, z};
    l.direction = {0, 0, 1};
    l.range = range;
    l.falloff = 1;
    l.attenuation0 = 1;
    l.attenuation1 = l.attenuation2 = 0;
    l.theta = l.phi = 0;
    l.enabled = true;
    return true;
}

// What the frame reads of the stage document, checked once at load: a colour that is not
// three numbers draws black and says so; a flag, number or bake entry of the wrong type
// fails the load (with its key) rather than every frame.
void Stage::readDrawingSettings() {
    const Json& doc = *definition->json;
    auto colour = [&](const Json& object, const char* key, const char* path, const char* instead) {
        // Stands for a missing or malformed colour, so that a real black is accepted without a
        // warning.
        const Vec3 none{-1, -1, -1};
        const auto it = object.find(key);
        const Vec3 c = it == object.end() ? none : jsonVec3Or(*it, none);
        if (!(c == none)) return c;
        logWarn("stage {}: {}: \"{}\" is not three numbers: {}", id_, definitionFile.string(), path, instead);
        return Vec3{};
    };
    clearColour = colour(jsonChild(doc, "render"), "clearColor", "render.clearColor", "the stage clears to black");
    // The result is dropped: the call is made for its warning, and render looks the colour up
    // again each frame. The flag and number calls below are likewise made for their type checks.
    colour(doc, "ambientColor", "ambientColor", "its ambient light is black");
    if (const Json* ambient = jsonMember(doc, "ambient")) {
        JsonKeyScope scope("ambient");
        jsonFlag(*ambient, "lowDetailOnly", true);
    }
    const Json* fog = jsonMember(doc, "fog");
    {
        JsonKeyScope scope("fog");
        // Without a fog object an empty one is checked, so the defaults pass and the missing
        // colour is still reported.
        const Json& f = fog ? *fog : Json::object();
        jsonFlag(f, "enabled", false);
        jsonNumber(f, "start", 0);
        jsonNumber(f, "end", 50);
        colour(f, "color", "fog.color", "its fog is black");
    }

    // A fresh list keeps the entries of an earlier load from surviving the early returns below.
    bake = BakeList();
    const Json* b = jsonMember(doc, "bake");
    if (!b || !b->is_object()) return;
    JsonKeyScope scope("bake");
    bake.set = true;
    bake.rangeScale = jsonNumber(*b, "rangeScale", 1);
    const Json* list = jsonMember(*b, "lights");
    if (!list || !(list->is_array() || list->is_object())) return;
    JsonKeyScope key("lights");
    size_t i = 0;
    for (const Json& entry : *list) {
        JsonKeyScope at(i++);
        bake.lights.push_back(jsonInt(entry));
    }
}

Mat4 Stage::projection() const {
    const float fov = stageSetting(*definition, "render.fov", 0.785375f);
    const float nearZ = stageSetting(*definition, "render.near", 1.5f);
    const float farZ = stageSetting(*definition, "render.far", 140);
    float ratio = 0.75f;
    if (ctx_.settings && ctx_.settings->widescreen && ctx_.window) {
        // At least 1 each way, so a drawable of no size cannot cause a division by zero. The ratio
        // is height over width: 1920 by 1080 gives 0.5625, against 0.75 for the fixed 4:3 picture.
        const int w = std::max(1, ctx_.window->drawableWidth);
        const int h = std::max(1, ctx_.window->drawableHeight);
        ratio = float(h) / float(w);
    }
    return perspective(fov, ratio, nearZ, farZ);
}

Mat4 Stage::viewMatrix() const { return lookAt(camera.eye, camera.target, {0, 1, 0}); }

void Stage::viewProjection() {
    const Vec3 d = camera.eye - camera.target;
    // An eye closer than 0.0001 to its target gives no view direction, so the matrix of an earlier
    // call is left in place.
    if (dot(d, d) < 1e-8f) return;
    world.soundViewProjection = multiply(viewMatrix(), projection());
    world.viewProjectionValid = true;
}

void Stage::render(render::RenderWorld& out) {
    const Json& doc = *definition->json;
    const bool classic = classicLook(ctx_);

    out.camera.view = viewMatrix();
    out.camera.projection = projection();
    out.camera.eye = camera.eye;

    out.stageData.lengths = pathLengths;
    out.stageData.links = nextCheckpoints;
    out.stageData.route = routeTaken;
    out.stageData.views = checkpointViews;
    out.stageData.progress = pathProgress();

    out.clearColor = {clearColour.x, clearColour.y, clearColour.z, 1};
    out.clearColorBuffer = true;

    const Vec3 ambientColour = rootColour(doc, "ambientColor");
    const Json& ambient = jsonChild(doc, "ambient");
    const int lightsDetail = ctx_.settings ? ctx_.settings->lightsDetail : 2;
    // Ambient marked for low detail, which is the default, turns black once lightsDetail is 1 or
    // more; a context without settings counts as 2.
    if (!jsonFlagOr(ambient, "lowDetailOnly", true)) out.ambient = ambientColour;
    else out.ambient = lightsDetail >= 1 ? Vec3{} : ambientColour;

    const Json& fog = jsonChild(doc, "fog");
    out.fogEnabled = jsonFlagOr(fog, "enabled", false);
    out.fogStart = jsonNumberOr(fog, "start", 0);
    out.fogEnd = jsonNumberOr(fog, "end", 50);
    out.fogColor = rootColour(fog, "color");

    for (const StageHero* h : world.heroes)
        if (h->ownLightOn) out.lights.push_back(h->ownLight);
    for (const StageEnemy* e : world.enemies)
        if (e->ownLightOn) out.lights.push_back(e->ownLight);
    const DebugLight& d = debugLight();
    if (d.set && d.from <= world.time && world.time < d.to) {
        out.lights.push_back(d.light);
        if (!debugLightTold) {
            debugLightTold = true;
            logInfo("debug: a light at ({:.2f},{:.2f},{:.2f}) on t={:.2f}", d.light.position.x, d.light.position.y,
                    d.light.position.z, world.time);
        }
    }
    for (size_t i = 0; i < lights.size() && i < lightSwitches.size(); ++i)
        if (lightSwitches[i]) out.lights.push_back(lights[i]);

    if (bake.set) {
        for (int32_t index : bake.lights) {
            if (index < 0 || size_t(index) >= lights.size()) continue;
            // A copy, so the range can be scaled and the light forced on, whatever its switch
            // says, without touching the stage's own light. With a rangeScale of 1.5 a range of 10
            // bakes as 15.
            render::SceneLight& l = out.bakeLights.emplace_back(lights[size_t(index)]);
            l.range *= bake.rangeScale;
            l.enabled = true;
        }
        out.bakeAmbient = ambientColour;
    }

    // The light lists are complete by now, so the script sees the debug and bake lights too, and
    // its changes are in before the props draw.
    if (script) script->adjustLights(*this, out);
    drawProps(out);
    if (script) script->draw(*this, out);

    for (auto& track : lightSprites) track->draw(out);
    for (auto& track : smokeTracks) track->draw(out);
    for (size_t i = 0; i < explosionTracks.size(); ++i)
        if (explosionTrackActive[i] && explosionTracks[i]) explosionTracks[i]->draw(out);
    for (auto& sparks : sparkEmitters)
        if (sparks) sparks->draw(out);
    for (auto& emitter : emitters) emitter->draw(out);

    for (auto& enemy : ownedEnemies) {
        enemy->draw(out);
        enemy->drawEffects(out);
    }
    if (!classic)
        for (FadingBody& corpse : fadingBodies) corpse.body->draw(out);
    for (auto& hero : ownedHeroes) hero->draw(out);

    if (rain) rain->draw(out);
    if (skyDome && (skyIn2001 || !classic)) skyDome->draw(out);

    if (phase == 2) drawEndFade(out, endTimer / stageSetting(*definition, "timing.endStage", 90));

    static bool overlaysTold = false;
    if (!overlaysTold) {
        overlaysTold = true;
        logInfo(
            "stage {}: no effect shells, weapons, power-ups, hints, intro title, GAME OVER screen, exit menu or HUD "
            "are drawn: this build has none",
            id_);
    }
}

void Stage::drawEndFade(render::RenderWorld& out, float t) {
    // The clamp keeps alpha within its byte. An endTimer of 45 against the default 90 gives t =
    // 0.5, alpha 127 and the colour 0x7F000000, black at half strength.
    t = std::clamp(t, 0.0f, 1.0f);
    const gl::Texture* white = ctx_.textures ? ctx_.textures->white() : nullptr;
    Quad2D& q = out.quads.emplace_back(
        makeQuad(white, -1000, -1000, 1640, 1480, 0, 0, 1, 1, uint32_t(t * 255.0f) << 24, gl::BlendMode::Alpha));
    q.kind = QuadKind::EndFade;
}

} // namespace vorn::gameplay
