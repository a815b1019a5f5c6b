/*
 * Turns the effect settings of the stage document into sprite frames, explosion bursts, particle
 * emitters, a sky dome and rain, then advances them by time steps and draws them into a render
 * world. The frames have to be loaded before the general setup, which hands them to the explosion
 * tracks. Drop edges and spark floors are gathered during that setup and used twice: in the
 * sparks' landing callback and in the lists passed to the renderer. Key scopes around the reads
 * let an error name the entry at fault.
 */
#include "gameplay/stage/stage_effects.h"

#include <algorithm>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/device/audio.h"
#include "app/game/game_context.h"
#include "gameplay/characters/sound_cache.h"
#include "gameplay/stage/stage.h"

namespace vorn::gameplay {
namespace {

constexpr const char* kParticleTexture = "particle.bmp";
constexpr const char* kRainTexture = "rain.tga";
constexpr const char* kSplashTextures[3] = {"rainspurt1.tga", "rainspurt2.tga", "rainspurt3.tga"};

// Shared by the early request and the dome's setup, so both fall back to the same default name.
std::string skyTexture(const Json& sky) { return jsonText(sky, "texture", "skydome.bmp"); }

// The stage's "rain", when the settings' atmosphere detail draws rain; null otherwise.
const Json* rainOf(const Stage& stage) {
    const Json* rain = jsonMember(*stage.definition->json, "rain");
    const Settings* settings = stage.context().settings;
    // Without settings the detail counts as 2, enough for rain; 0 and 1 give null. The fallback
    // has to match the one in setupSkyAndRain, which derives the layer count from the same value.
    return rain && (settings ? settings->atmosphereDetail : 2) > 1 ? rain : nullptr;
}

} // namespace

void StageEffects::askAhead(const Stage& stage) {
    stage.askTextureAhead(kParticleTexture);
    // The sprite frames' textures; entries of the wrong shape are left for the frames' load.
    if (const Json* gfx = jsonMember(*stage.definition->json, "gfx"); gfx && gfx->is_object())
        for (const Json& frames : *gfx) {
            if (!frames.is_array() && !frames.is_object()) continue;
            // For an object the loop visits its values, so frames keyed by name and frames in a
            // list are handled alike.
            for (const Json& frame : frames)
                if (const Json* texture = frame.is_object() ? jsonMember(frame, "texture") : nullptr;
                    texture && texture->is_string())
                    stage.askTextureAhead(texture->get<std::string>());
        }
    // A value of the wrong type is left for the sky's own step to report.
    if (const Json* sky = jsonMember(*stage.definition->json, "skydome"); sky && sky->is_object()) {
        const Json* texture = jsonMember(*sky, "texture");
        if (!texture) stage.askTextureAhead(skyTexture(*sky));
        else if (texture->is_string()) stage.askTextureAhead(texture->get<std::string>());
    }
    // The same gate as the rain's setup, so a stage whose rain is turned down asks for none of
    // these textures.
    if (rainOf(stage)) {
        stage.askTextureAhead(kRainTexture);
        for (const char* splash : kSplashTextures) stage.askTextureAhead(splash);
    }
}

void StageEffects::loadFrames(Stage& stage) {
    if (const Json* gfx = jsonMember(*stage.definition->json, "gfx")) {
        JsonKeyScope scope("gfx");
        render::loadGfxFramesWith(gfxFrames, *gfx, [&stage](const std::string& name) { return stage.texture(name); });
    }
}

// Clears both lists first, so a repeated call replaces the entries instead of adding to them.
void StageEffects::buildSparkLists(const Stage& stage) {
    dropEdges.clear();
    sparkFloors.clear();
    const StageDef& definition = *stage.definition;
    const Json& doc = *definition.json;
    const Json& edges = jsonList(doc, "dropEdges");
    {
        JsonKeyScope scope("dropEdges");
        for (size_t i = 0; i < edges.size(); ++i) {
            JsonKeyScope entry(i);
            const Json& e = edges[i];
            // at() throws on an entry with fewer than four elements, and the scopes above then
            // name its index; further elements are ignored.
            dropEdges.push_back(
                {e.at(0).get<float>(), e.at(1).get<float>(), e.at(2).get<float>(), e.at(3).get<float>()});
        }
    }
    for (const CheckpointDef& c : definition.checkpoints) {
        for (const FloorQuad& q : c.floors) {
            // Floors with an id of zero or more belong to props, and only the stage's own floors
            // catch sparks here.
            if (q.id >= 0) continue;
            render::SparkFloor f;
            // The quad is reduced to its axis-aligned bounds, so the order of its corners doesn't
            // matter. A turned quad covers more than its own area: corners (1,0), (2,1), (1,2),
            // (0,1) become the square from 0 to 2 on both axes.
            f.minX = std::min({q.x0, q.x1, q.x2, q.x3});
            f.maxX = std::max({q.x0, q.x1, q.x2, q.x3});
            f.minZ = std::min({q.z0, q.z1, q.z2, q.z3});
            f.maxZ = std::max({q.z0, q.z1, q.z2, q.z3});
            f.top = q.y;
            // A floor listed by several checkpoints is kept once. The comparison is exact, so
            // floors that differ even slightly in bounds or height both stay.
            const bool known = std::any_of(sparkFloors.begin(), sparkFloors.end(), [&](const render::SparkFloor& g) {
                return g.minX == f.minX && g.minZ == f.minZ && g.maxX == f.maxX && g.maxZ == f.maxZ && g.top == f.top;
            });
            if (!known) sparkFloors.push_back(f);
        }
    }
}

// Tracks and explosion sparks are replaced by each call, but the stage's emitters are appended, so
// a second call would double them.
void StageEffects::setup(Stage& stage) {
    const GameContext& ctx = stage.context();
    for (auto& track : explosionTracks) {
        track = render::GfxTrack::create();
        render::setupGfxTrack(gfxFrames, *track, 9);
        track->setKind(render::EffectKind::ExplosionFire);
        track->setVisible(false);
    }
    gl::Texture* particle = stage.texture(kParticleTexture);
    gl::Texture* const textures[2] = {particle, particle};
    for (auto& sparks : sparkEmitters) {
        sparks = render::ParticleEmitter::create();
        // Arguments run as in the configure call further down: kind, radius, position, velocity,
        // theta, rate. The rate is zero and start() is not called here, unlike for the stage's own
        // emitters.
        sparks->configure(render::ParticleEmitter::kSpark, 0.02f, {0, 0, 0}, {0, 4, 0}, 0.628f, 0);
        sparks->setLifetime(1.5f);
        sparks->setFadeTime(0.9f);
        sparks->setStartColour(0xFFF0F000u);
        sparks->setEndColour(0xFFF05000u);
        sparks->setMode(render::ParticleEmitter::kInelastic);
        sparks->setTextures(textures, 2);
    }
    if (ctx.gameplay.sparksFallOffEdges) {
        buildSparkLists(stage);
        if (!dropEdges.empty() || !sparkFloors.empty()) {
            // Each callback holds its own copies of the lists, so rebuilding them later has no
            // effect on the sparks until the callback is set again. With both lists empty
            // sparkLanding would return y unchanged, hence no callback then.
            for (auto& sparks : sparkEmitters)
                sparks->setCallback([edges = dropEdges, floors = sparkFloors](const Vec3& from, const Vec3& at,
                                                                              const Vec3& to, float y) {
                    return sparkLanding(edges, floors, from, at, to, y);
                });
            logInfo("stage {}: explosion sparks land on its {} floors, fall past its {} drop edges", stage.id(),
                    sparkFloors.size(), dropEdges.size());
        }
    }

    const Json& list = jsonList(*stage.definition->json, "emitters");
    JsonKeyScope scope("emitters");
    for (size_t i = 0; i < list.size(); ++i) {
        JsonKeyScope entry(i);
        const Json& e = list[i];
        auto emitter = render::ParticleEmitter::create();
        const bool blood = jsonText(e, "type", "spark") == "blood";
        Vec3 velocity, pos;
        if (const Json* v = jsonMember(e, "velocity")) {
            JsonKeyScope key("velocity");
            velocity = jsonVec3Unchecked(*v);
        }
        if (const Json* p = jsonMember(e, "pos")) {
            JsonKeyScope key("pos");
            pos = jsonVec3Unchecked(*p);
        }
        emitter->configure(blood ? render::ParticleEmitter::kBlood : render::ParticleEmitter::kSpark,
                           jsonNumber(e, "radius", 0.02f), pos, velocity, jsonNumber(e, "theta", 0),
                           jsonNumber(e, "rate", 0));
        emitter->setLifetime(jsonNumber(e, "particleLife", 1.0f));
        // The names differ from the setters: "particleLife" is the lifetime, while "sparkLife" is
        // the fade time.
        emitter->setFadeTime(jsonNumber(e, "sparkLife", 0.5f));
        for (const char* key : {"baseColor", "fadeColor"}) {
            const Json* c = jsonMember(e, key);
            if (!c) continue;
            JsonKeyScope colourScope(key);
            const uint32_t colour = parseHexColour(c->get<std::string>());
            // The first letter tells the two keys apart; a further key in the list would land in
            // the end colour unless it began with b.
            if (key[0] == 'b') emitter->setStartColour(colour);
            else emitter->setEndColour(colour);
        }
        const std::string collision = jsonText(e, "collision", "none");
        emitter->setMode(collision == "inelastic" ? render::ParticleEmitter::kInelastic
                         : collision == "elastic" ? render::ParticleEmitter::kElastic
                                                  : render::ParticleEmitter::kNoCollision);
        if (jsonMember(e, "plane")) emitter->setFloor(jsonNumber(e, "plane", 0));
        emitter->setTextures(textures, 2);
        emitter->start();
        // Added only once fully configured, so an entry that throws never reaches the list, and
        // updates and draws can use its members without a null check.
        emitters.push_back(std::move(emitter));
    }
}

void StageEffects::setupSkyAndRain(Stage& stage) {
    GameContext& ctx = stage.context();
    const Json& doc = *stage.definition->json;
    if (const Json* sky = jsonMember(doc, "skydome")) {
        JsonKeyScope scope("skydome");
        skyIn2001 = jsonFlag(*sky, "in2001", true);
        render::DomeParams params;
        params.numSubdiv = jsonInteger(*sky, "numSubdiv", 3);
        params.vertSweep = jsonNumber(*sky, "vertSweep", 70);
        params.radius = jsonNumber(*sky, "radius", 1);
        params.heightScale = jsonNumber(*sky, "heightScale", 1);
        params.textureScaleU = jsonNumber(*sky, "textureScaleU", 4);
        params.textureScaleV = jsonNumber(*sky, "textureScaleV", 1);
        if (const Json* origin = jsonMember(*sky, "origin")) params.origin = jsonVec3Or(*origin, Vec3{});
        const Mat4 turn = rotation(quatFromAxisAngle({0, 1, 0}, jsonNumber(*sky, "rotationY", 0)));
        skyDome = render::SkyDome::create();
        skyDome->build(stage.texture(skyTexture(*sky)), turn, params);
    }
    const int detail = ctx.settings ? ctx.settings->atmosphereDetail : 2;
    if (const Json* rainObject = rainOf(stage)) {
        JsonKeyScope scope("rain");
        const Json& r = *rainObject;
        // Detail 2 gives one layer, 3 gives two and anything higher three; lower values never get
        // here because rainOf has returned null.
        const int layers = detail == 2 ? 1 : detail == 3 ? 2 : 3;
        rain = render::Rain::create();
        rain->build(jsonNumber(r, "base", 0.15f), jsonNumber(r, "height", 10), jsonNumber(r, "radius", 3),
                    jsonNumber(r, "deltaRadius", 4), layers, jsonInteger(r, "subdiv", 12), stage.texture(kRainTexture),
                    stage.texture(kSplashTextures[0]));
        rain->setSplashTextures(stage.texture(kSplashTextures[0]), stage.texture(kSplashTextures[1]),
                                stage.texture(kSplashTextures[2]));
        rain->setSpeed(jsonNumber(r, "speed", 2));
        // The menu backdrop stays silent. Otherwise the looping voice is handed to the stage's
        // sounds, and no handle is kept here.
        if (jsonMember(r, "sound") && !stage.menuBackdrop) {
            const std::string sound = jsonText(r, "sound", "");
            if (ctx.audio)
                stage.sounds.keepLoopingVoice(ctx.audio->playSound(soundIdForFile(ctx, sound), 0, 0, 0, true));
        }
    }
}

void StageEffects::updateRain(float step, const Vec3& eye) {
    if (!rain) return;
    rainStill = false;
    // Rain is driven by the accumulated clock, not by the step: two steps of 0.5 move the time it
    // receives on by 1.0. Each call also clears rainStill, which drawWeather passes on as rainOff.
    rainClock += step;
    rain->update(rainClock, eye);
}

void StageEffects::updateParticles(float step) {
    // These slots are empty until setup has filled them, hence the check.
    for (auto& sparks : sparkEmitters)
        if (sparks) sparks->update(step);
    for (auto& emitter : emitters) emitter->update(step);
}

void StageEffects::drawBursts(render::RenderWorld& out) const {
    for (size_t i = 0; i < explosionTracks.size(); ++i)
        if (explosionTrackActive[i] && explosionTracks[i]) explosionTracks[i]->draw(out);
    for (auto& sparks : sparkEmitters)
        if (sparks) sparks->draw(out);
    for (auto& emitter : emitters) emitter->draw(out);
    // Appended to whatever the world already lists, so drawing twice into the same world would
    // enter each floor and edge twice.
    out.sparkFloors.insert(out.sparkFloors.end(), sparkFloors.begin(), sparkFloors.end());
    out.dropEdges.insert(out.dropEdges.end(), dropEdges.begin(), dropEdges.end());
}

void StageEffects::drawWeather(render::RenderWorld& out, bool classic) const {
    if (rain) {
        rain->draw(out);
        // Written only when the stage has rain; otherwise the world keeps its own value.
        out.rainOff = rainStill;
    }
    // The dome is left out only when classic is set and the stage's "in2001" is false.
    if (skyDome && (skyIn2001 || !classic)) skyDome->draw(out);
}

// Gives the height at which a spark moving from one point to another lands. Edges are tested
// first, so crossing one overrides every floor, and minus infinity means there is nothing to land
// on.
float sparkLanding(const std::vector<render::DropEdge>& edges, const std::vector<render::SparkFloor>& floors,
                   const Vec3& from, const Vec3& at, const Vec3& to, float y) {
    for (const render::DropEdge& e : edges) {
        const float d = (e.z1 - e.z0) * (to.x - from.x) - (e.x1 - e.x0) * (to.z - from.z);
        // Zero when path and edge are parallel in plan, or when either has no horizontal length. A
        // spark falling straight down therefore crosses no edge, and the divisions below are never
        // by zero.
        if (d == 0) continue;
        const float t = ((e.x0 - from.x) * (e.z1 - e.z0) - (e.z0 - from.z) * (e.x1 - e.x0)) / d;
        if (t < 0 || t > 1) continue;
        // t is the place of the crossing along the spark's path and u along the edge, ends
        // included. For an edge from (1,0) to (1,4) and a path from (0,2) to (2,2), d is 8 and
        // both are 0.5, so the spark falls.
        const float u = ((e.x0 - from.x) * (to.z - from.z) - (e.z0 - from.z) * (to.x - from.x)) / d;
        if (u >= 0 && u <= 1) return -std::numeric_limits<float>::infinity();
    }
    float result = y;
    // Floors can only raise the result, and the highest one not above the spark wins whatever
    // their order. With y 0, at.y 2 and floors at 1 and 3 under the target point, the result is 1.
    // Height is judged at one point, the bounds at the other.
    for (const render::SparkFloor& f : floors)
        if (result < f.top && at.y >= f.top && f.minX <= to.x && to.x <= f.maxX && f.minZ <= to.z && to.z <= f.maxZ)
            result = f.top;
    return result;
}

} // namespace vorn::gameplay
