#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "app/base/asset_locator.h"
#include "app/base/audio.h"
#include "app/base/log.h"
#include "app/base/settings.h"
#include "app/base/shared_files.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/model_file.h"
#include "gameplay/characters/sound_cache.h"
#include "gameplay/stage/stage.h"
#include "gl/texture_cache.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

bool endsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// The first three elements of an array as numbers, without a length check.
Vec3 vec3Unchecked(const Json& value) { return {value.at(0).get<float>(), value.at(1).get<float>(), value.at(2).get<float>()}; }

} // namespace

gl::Texture* Stage::texture(const std::string& name) const {
    if (!ctx_.textures || name.empty() || !acceptAssetName(name, "stage " + id_ + " texture")) return nullptr;
    return ctx_.textures->get(name);
}

gl::Texture* Stage::skinTexture(const std::string& name) const { return texture(name); }

// The two scene models. Which nodes animate, hide, show through or shine as rays is the
// scene's own set-up, made by the drawing side of the stage.
bool Stage::setupScene() {
    const Json& doc = *definition->json;
    JsonKeyScope scope("meshes");
    const Json& meshes = jsonRequired(doc, "meshes");
    const std::string stageName = jsonText(meshes, "stage", id_ + ".mme");
    if (!acceptAssetName(stageName, "stage " + id_ + " model") || !ctx_.assets) return false;
    const std::filesystem::path stagePath = ctx_.assets->modelPath(endsWith(stageName, ".x") ? "x" : "stages", stageName);
    stageModel = loadModelFile(stagePath, ctx_.textures);
    if (!stageModel) return false;
    stagePose = stageModel->restPose();
    stageModel->computeMatrices(stagePose, Mat4{});

    const Json* x = jsonMember(meshes, "x");
    const Json xName = x ? *x : Json(id_ + ".x");
    if (xName.is_string()) {
        const std::string name = xName.get<std::string>();
        const std::filesystem::path path = acceptAssetName(name, "stage " + id_ + " .x scene")
                                               ? ctx_.assets->modelPath("x", name)
                                               : std::filesystem::path();
        xScene = !path.empty() && fileExists(path) ? loadModelFile(path, ctx_.textures) : nullptr;
        if (xScene) {
            xScenePose = xScene->restPose();
            xScene->computeMatrices(xScenePose, Mat4{});
        } else {
            logWarn("stage {}: no .x scene ({})", id_, name);
        }
    }
    return true;
}

void Stage::setupEffects() {
    for (auto& track : explosionTracks) {
        track = render::GfxTrack::create();
        render::setupGfxTrack(gfxFrames, *track, 9);
        track->setKind(8);
        track->setVisible(false);
    }
    gl::Texture* particle = texture("particle.bmp");
    gl::Texture* const textures[2] = {particle, particle};
    for (auto& sparks : sparkEmitters) {
        sparks = render::ParticleEmitter::create();
        sparks->configure(render::ParticleEmitter::kSpark, 0.02f, {0, 0, 0}, {0, 4, 0}, 0.628f, 0);
        sparks->setLifetime(1.5f);
        sparks->setFadeTime(0.9f);
        sparks->setStartColour(0xFFF0F000u);
        sparks->setEndColour(0xFFF05000u);
        sparks->setMode(render::ParticleEmitter::kInelastic);
        sparks->setTextures(textures, 2);
    }
    if (ctx_.gameplay.sparksFallOffEdges) {
        buildSparkLists();
        if (!dropEdges.empty() || !sparkFloors.empty()) {
            for (auto& sparks : sparkEmitters)
                sparks->setCallback([edges = dropEdges, floors = sparkFloors](const Vec3& from, const Vec3& at,
                                                                              const Vec3& to, float y) {
                    return sparkLanding(edges, floors, from, at, to, y);
                });
            logInfo("stage {}: explosion sparks land on its {} floors, fall past its {} drop edges", id_,
                    sparkFloors.size(), dropEdges.size());
        }
    }

    const Json& list = jsonList(*definition->json, "emitters");
    JsonKeyScope scope("emitters");
    for (size_t i = 0; i < list.size(); ++i) {
        JsonKeyScope entry(i);
        const Json& e = list[i];
        auto emitter = render::ParticleEmitter::create();
        const bool blood = jsonText(e, "type", "spark") == "blood";
        Vec3 velocity, pos;
        if (const Json* v = jsonMember(e, "velocity")) {
            JsonKeyScope key("velocity");
            velocity = vec3Unchecked(*v);
        }
        if (const Json* p = jsonMember(e, "pos")) {
            JsonKeyScope key("pos");
            pos = vec3Unchecked(*p);
        }
        emitter->configure(blood ? render::ParticleEmitter::kBlood : render::ParticleEmitter::kSpark,
                           jsonNumber(e, "radius", 0.02f), pos, velocity, jsonNumber(e, "theta", 0),
                           jsonNumber(e, "rate", 0));
        emitter->setLifetime(jsonNumber(e, "particleLife", 1.0f));
        emitter->setFadeTime(jsonNumber(e, "sparkLife", 0.5f));
        for (const char* key : {"baseColor", "fadeColor"}) {
            const Json* c = jsonMember(e, key);
            if (!c) continue;
            JsonKeyScope colourScope(key);
            const uint32_t colour = render::parseHexColour(c->get<std::string>());
            if (key[0] == 'b')
                emitter->setStartColour(colour);
            else
                emitter->setEndColour(colour);
        }
        const std::string collision = jsonText(e, "collision", "none");
        emitter->setMode(collision == "inelastic" ? render::ParticleEmitter::kInelastic
                         : collision == "elastic" ? render::ParticleEmitter::kElastic
                                                  : render::ParticleEmitter::kNoCollision);
        if (jsonMember(e, "plane")) emitter->setFloor(jsonNumber(e, "plane", 0));
        emitter->setTextures(textures, 2);
        emitter->start();
        emitters.push_back(std::move(emitter));
    }
}

void Stage::setupSkyAndRain() {
    const Json& doc = *definition->json;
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
        skyDome->build(texture(jsonText(*sky, "texture", "skydome.bmp")), turn, params);
    }
    const Json* rainObject = jsonMember(doc, "rain");
    const int detail = ctx_.settings ? ctx_.settings->atmosphereDetail : 2;
    if (rainObject && detail > 1) {
        JsonKeyScope scope("rain");
        const Json& r = *rainObject;
        const int layers = detail == 2 ? 1 : detail == 3 ? 2 : 3;
        rain = render::Rain::create();
        rain->build(jsonNumber(r, "base", 0.15f), jsonNumber(r, "height", 10), jsonNumber(r, "radius", 3),
                    jsonNumber(r, "deltaRadius", 4), layers, jsonInteger(r, "subdiv", 12), texture("rain.tga"),
                    texture("rainspurt1.tga"));
        rain->setSplashTextures(texture("rainspurt1.tga"), texture("rainspurt2.tga"), texture("rainspurt3.tga"));
        rain->setSpeed(jsonNumber(r, "speed", 2));
        if (jsonMember(r, "sound") && !menuBackdrop) {
            const std::string sound = jsonText(r, "sound", "");
            if (ctx_.audio) ambientVoices.push_back(ctx_.audio->playSound(soundIdForFile(ctx_, sound), 0, 0, 0, true));
        }
    }
}

void Stage::loadTitleModel() {
    const Json* intro = jsonMember(*definition->json, "intro");
    if (!intro || !ctx_.assets) return;
    JsonKeyScope scope("intro");
    const std::string name = jsonText(*intro, "titleFile", id_ + "text.x");
    if (!acceptAssetName(name, "stage " + id_ + " title")) return;
    const std::filesystem::path path = ctx_.assets->modelPath("x", name);
    titleModel = fileExists(path) ? loadModelFile(path, ctx_.textures) : nullptr;
    if (!titleModel) return;
    titlePose = titleModel->restPose();
}

void Stage::fillPreload() {
    preload.materials.clear();
    preload.meshes.clear();
    for (const auto& character : characters) {
        if (!character) continue;
        if (character->model) collectPreloadParts(preload, *character->model, character->skins);
        if (character->model2001) collectPreloadParts(preload, *character->model2001, character->skins);
    }
    for (const auto& hero : ownedHeroes) {
        const std::string& name = world.slots[std::clamp(hero->playerIndex, 0, 3)].hero;
        for (const auto& entry : library.entries)
            if (entry->def->id == name && entry->model) collectPreloadParts(preload, *entry->model, entry->skins);
    }
    if (titleModel) collectPreloadParts(preload, *titleModel, {});
    logInfo("stage {}: preload {} materials, {} meshes", id_, preload.materials.size(), preload.meshes.size());
}

void Stage::updateRain() {
    if (!rain) return;
    rainClock += world.step;
    rain->update(rainClock, camera.eye);
}

void Stage::updateParticles() {
    for (auto& sparks : sparkEmitters)
        if (sparks) sparks->update(world.step);
    for (auto& emitter : emitters) emitter->update(world.step);
}

void collectPreloadParts(render::Preload& preload, const scene::Model& model, const std::vector<gl::Texture*>& skins) {
    for (const auto& material : model.materials) {
        if (!material) continue;
        if (material->ownTexture || skins.empty()) {
            preload.materials.push_back(*material);
            continue;
        }
        for (gl::Texture* skin : skins) {
            MeshMaterial copy = *material;
            copy.texture = skin;
            preload.materials.push_back(copy);
        }
    }
    for (const auto& mesh : model.meshes)
        for (const auto& part : mesh.parts) preload.meshes.push_back(&part);
}

} // namespace vorn::gameplay
