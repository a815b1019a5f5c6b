/*
 * Reads a stage's light settings at load and turns them into the render world's lights for a
 * frame. readSettings fills frame, bake and debugLight, while setupCameraLight fills lights and
 * lightSwitches, two lists that share one index. switchLights and aimCameraLight change that state
 * between frames; draw only reads it, setting the clear colour, ambient and fog and appending to
 * the light lists. Switch numbers are translated through the definition's stageLights, whereas
 * bake entries index lights directly.
 */
#include "gameplay/stage/stage_lighting.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"
#include "gameplay/stage/stage_debug.h"

namespace vorn::gameplay {

namespace {

// A colour of the stage document's root; black when it is not three numbers (the load has
// said so).
Vec3 rootColour(const Json& doc, const char* key) {
    if (!doc.is_object()) return {};
    const auto it = doc.find(key);
    return it == doc.end() ? Vec3{} : jsonVec3Or(*it, {});
}

} // namespace

bool parseDebugLight(const char* text, render::SceneLight& l, float& from, float& to) {
    float x, y, z, intensity, range;
    if (!text || std::sscanf(text, "%f,%f,%f,%f,%f,%f,%f", &x, &y, &z, &intensity, &range, &from, &to) != 7)
        return false;
    // The light is written only once all seven numbers have been read. "1,2,3,0.8,10,5,20" gives a
    // point light at (1, 2, 3) with intensity 0.8 and range 10, lit from time 5 until just before
    // 20.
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

// What the frame reads of the stage document, checked once at load.
void StageLighting::readSettings(const Stage& stage) {
    const Json& doc = *stage.definition->json;
    auto colour = [&](const Json& object, const char* key, const char* path, const char* instead) {
        // (-1, -1, -1) marks a colour that is missing or unreadable; it leads to the warning and
        // to black.
        const Vec3 none{-1, -1, -1};
        const auto it = object.find(key);
        const Vec3 c = it == object.end() ? none : jsonVec3Or(*it, none);
        if (!(c == none)) return c;
        logWarn("stage {}: {}: \"{}\" is not three numbers: {}", stage.id(), stage.definitionFile.string(), path,
                instead);
        return Vec3{};
    };
    frame.clearColour =
        colour(jsonChild(doc, "render"), "clearColor", "render.clearColor", "the stage clears to black");
    // Called for its warning alone; the value is read again below.
    colour(doc, "ambientColor", "ambientColor", "its ambient light is black");
    // The flags and numbers read from here to the fog colour are dropped. A value of the wrong
    // type has to fail here, under its key scope, because the readers further down put a default
    // in its place.
    if (const Json* ambient = jsonMember(doc, "ambient")) {
        JsonKeyScope scope("ambient");
        jsonFlag(*ambient, "lowDetailOnly", true);
    }
    const Json* fog = jsonMember(doc, "fog");
    {
        JsonKeyScope scope("fog");
        // A stage without "fog" is checked as an empty object, so the defaults apply and the
        // missing colour is still reported.
        const Json& f = fog ? *fog : Json::object();
        jsonFlag(f, "enabled", false);
        jsonNumber(f, "start", 0);
        jsonNumber(f, "end", 50);
        colour(f, "color", "fog.color", "its fog is black");
    }
    // What the frame uses, as it reads the values checked above.
    frame.ambientColour = rootColour(doc, "ambientColor");
    frame.ambientLowDetailOnly = jsonFlagOr(jsonChild(doc, "ambient"), "lowDetailOnly", true);
    const Json& fogObject = jsonChild(doc, "fog");
    frame.fogEnabled = jsonFlagOr(fogObject, "enabled", false);
    frame.fogStart = jsonNumberOr(fogObject, "start", 0);
    frame.fogEnd = jsonNumberOr(fogObject, "end", 50);
    frame.fogColour = rootColour(fogObject, "color");
    // Reset before parsing, as the bake list is below, so that a repeated load keeps nothing of
    // the one before.
    debugLight = DebugLight();
    debugLight.set = parseDebugLight(switches::text(Switch::LightAt), debugLight.light, debugLight.from, debugLight.to);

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
        // The entry's position joins the key trail, so a wrong type is reported at that entry.
        JsonKeyScope at(i++);
        bake.lights.push_back(jsonInt(entry));
    }
}

void StageLighting::setupCameraLight(const StageDef& def) {
    lights.clear();
    lightSwitches.clear();
    for (const StageLightDef& d : def.lights) {
        render::SceneLight l;
        l.type = d.type;
        l.diffuse = d.diffuse;
        l.specular = d.specular;
        l.ambient = d.ambient;
        l.position = d.position;
        l.direction = d.direction;
        l.range = d.range;
        l.falloff = d.falloff;
        l.attenuation0 = d.attenuation0;
        l.attenuation1 = d.attenuation1;
        l.attenuation2 = d.attenuation2;
        l.theta = d.theta;
        l.phi = d.phi;
        l.enabled = true;
        l.cameraLight = false;
        lights.push_back(l);
        // enabled is true for each light here; whether draw passes it on hangs on this switch,
        // which starts from onAfterInit.
        lightSwitches.push_back(d.onAfterInit ? 1 : 0);
    }
    // Two steps lead to the light: with stageLights {4, 2}, a "cameraLight" of 1 marks lights[2].
    // Without the key, or with a pick outside the list, cameraLight stays -1.
    const int pick = jsonInteger(*def.json, "cameraLight", -1);
    cameraLight = -1;
    if (pick >= 0 && pick < int(def.stageLights.size())) {
        cameraLight = def.stageLights[size_t(pick)];
        if (cameraLight >= 0 && cameraLight < int(lights.size())) lights[size_t(cameraLight)].cameraLight = true;
    }
}

void StageLighting::switchLights(const StageDef& def, const std::vector<int32_t>& numbers, uint8_t on) {
    for (int32_t n : numbers) {
        if (n < 0 || n >= int(def.stageLights.size())) continue;
        // The number picks an entry of stageLights, and that entry is the index shared by lights
        // and lightSwitches.
        const int32_t k = def.stageLights[size_t(n)];
        if (k >= 0 && k < int(lightSwitches.size())) lightSwitches[size_t(k)] = on;
    }
}

void StageLighting::aimCameraLight(const Vec3& eye, const Vec3& target) {
    // cameraLight may hold a stageLights entry that names no light, hence the check of both
    // bounds.
    if (cameraLight < 0 || cameraLight >= int(lights.size())) return;
    // Only x and z follow the camera; y keeps its defined value and the result is not normalised.
    // An eye at x 0, z -10 and a target at x 3, z 0 give x 3, z 10.
    lights[size_t(cameraLight)].direction.x = target.x - eye.x;
    lights[size_t(cameraLight)].direction.z = target.z - eye.z;
}

void StageLighting::draw(const Stage& stage, render::RenderWorld& out) const {
    const GameContext& ctx = stage.context();
    const StageWorld& world = stage.world;
    out.clearColor = {frame.clearColour.x, frame.clearColour.y, frame.clearColour.z, 1};
    out.clearColorBuffer = true;

    // Without settings the detail counts as 2, which blacks out an ambient kept for low detail.
    const int lightsDetail = ctx.settings ? ctx.settings->lightsDetail : 2;
    if (!frame.ambientLowDetailOnly) out.ambient = frame.ambientColour;
    else out.ambient = lightsDetail >= 1 ? Vec3{} : frame.ambientColour;

    out.fogEnabled = frame.fogEnabled;
    out.fogStart = frame.fogStart;
    out.fogEnd = frame.fogEnd;
    out.fogColor = frame.fogColour;

    for (const StageHero* h : world.heroes)
        if (h->ownLightOn) out.runtimeLights.push_back(h->ownLight);
    for (const StageEnemy* e : world.enemies)
        if (e->ownLightOn) out.runtimeLights.push_back(e->ownLight);
    const DebugLight& d = debugLight;
    // The start time is included and the end time is not; lightTold keeps the message from
    // repeating each frame.
    if (d.set && d.from <= world.time && world.time < d.to) {
        out.runtimeLights.push_back(d.light);
        if (DebugRunState& run = debugRunState(); !run.lightTold) {
            run.lightTold = true;
            logInfo("debug: a light at ({:.2f},{:.2f},{:.2f}) on t={:.2f}", d.light.position.x, d.light.position.y,
                    d.light.position.z, world.time);
        }
    }
    // Lights that are switched off are left out of the list instead of being passed on disabled.
    for (size_t i = 0; i < lights.size() && i < lightSwitches.size(); ++i)
        if (lightSwitches[i]) out.lights.push_back(lights[i]);

    if (bake.set) {
        // The switches play no part here, so a listed light is handed over even while it is off.
        // The copy is what gets scaled: a range of 10 with rangeScale 1.5 goes out as 15, and
        // lights keeps 10.
        for (int32_t index : bake.lights) {
            if (index < 0 || size_t(index) >= lights.size()) continue;
            render::SceneLight& l = out.bakeLights.emplace_back(lights[size_t(index)]);
            l.range *= bake.rangeScale;
            l.enabled = true;
        }
        // The full ambient colour, also when out.ambient was set to black above.
        out.bakeAmbient = frame.ambientColour;
    }
}

void Stage::setupCameraLight() { lighting.setupCameraLight(*definition); }

// The numbers are looked up in the current definition, so one must be set before this is called.
void Stage::lightsOn(const std::vector<int32_t>& numbers) { lighting.switchLights(*definition, numbers, 1); }

void Stage::lightsOff(const std::vector<int32_t>& numbers) { lighting.switchLights(*definition, numbers, 0); }

} // namespace vorn::gameplay
