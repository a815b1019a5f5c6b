#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/shared_files.h"
#include "app/device/audio.h"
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
Vec3 vec3Unchecked(const Json& value) {
    return {value.at(0).get<float>(), value.at(1).get<float>(), value.at(2).get<float>()};
}

} // namespace

gl::Texture* Stage::texture(const std::string& name) const {
    if (!ctx_.textures || name.empty() || !acceptAssetName(name, "stage " + id_ + " texture")) return nullptr;
    return ctx_.textures->get(name);
}

gl::Texture* Stage::skinTexture(const std::string& name) const { return texture(name); }

// The two scene models, the roles of the stage model's nodes and the scenery lists.
bool Stage::setupScene() {
    const Json& doc = *definition->json;
    {
        JsonKeyScope scope("meshes");
        const Json& meshes = jsonRequired(doc, "meshes");
        const std::string stageName = jsonText(meshes, "stage", id_ + ".mme");
        if (!acceptAssetName(stageName, "stage " + id_ + " model") || !ctx_.assets) return false;
        const std::filesystem::path stagePath =
            ctx_.assets->modelPath(endsWith(stageName, ".x") ? "x" : "stages", stageName);
        stageModel = loadModelFile(stagePath, ctx_.textures);
        if (!stageModel) return false;
        stagePose = stageModel->restPose();
        stageModel->computeMatrices(stagePose, Mat4{});

        xScene.reset();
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
    }

    // Props, extern meshes and mesh animations move by the first animation of the ".x"
    // scene, else of the stage model.
    motionModel = nullptr;
    motionPose = nullptr;
    if (xScene && !xScene->animations.empty()) {
        motionModel = xScene.get();
        motionPose = &xScenePose;
    } else if (!stageModel->animations.empty()) {
        motionModel = stageModel.get();
        motionPose = &stagePose;
        logInfo("stage {}: prop motions from the .mme MotionSet ({} channels)", id_,
                stageModel->animations.front().channels.size());
    }

    setupSceneRoles(doc);
    setupSceneMeshes(doc);
    setupSceneSprites(doc);
    return true;
}

// A stage-model node that moves by the prop motions: its node (then marked animated), its
// motion and the motion's first matrix; false when the node or the motions are missing.
bool Stage::animatedNode(const std::string& name, int32_t& node, PropMotion& motion, Mat4& rest) {
    node = stageModel->findNode(name);
    if (node < 0 || !motionModel) return false;
    nodeToProp[size_t(node)] = kAnimatedNode;
    motion = findPropMotion(*motionModel, name);
    rest = propMotionMatrix(motion, *motionModel, *motionPose, 0);
    return true;
}

// Hidden meshes, looping extern meshes (with the still overlay) and one-shot mesh animations.
void Stage::setupSceneRoles(const Json& doc) {
    nodeToProp.assign(stageModel->nodes.size(), kSceneryNode);
    for (const std::string& name : jsonTextList(doc, "hideMeshes")) {
        const int node = stageModel->findNode(name);
        if (node >= 0) nodeToProp[size_t(node)] = kHiddenNode;
    }

    externMeshes.clear();
    const Json& externs = jsonList(doc, "externMeshes");
    {
        JsonKeyScope scope("externMeshes");
        for (size_t i = 0; i < externs.size(); ++i) {
            JsonKeyScope entry(i);
            const Json& e = externs[i];
            ExternMesh m;
            m.mesh = jsonText(e, "mesh", "");
            if (!animatedNode(m.mesh, m.node, m.motion, m.restMatrix)) continue;
            float last = 0;
            for (const scene::Model::Channel* c : m.motion.channels)
                if (!c->times.empty()) last = std::max(last, c->times.back());
            m.frames = jsonNumber(e, "frames", 30 * last);
            m.still = jsonFlag(e, "stillWithOverlay", false) && ctx_.assets && !ctx_.assets->overrideRoot.empty();
            const Mat4 mid = propMotionMatrix(m.motion, *motionModel, *motionPose, last / 2);
            const float moved =
                length(Vec3{mid[12], mid[13], mid[14]} - Vec3{m.restMatrix[12], m.restMatrix[13], m.restMatrix[14]});
            logInfo("stage {}: extern mesh {} loops {:.0f} frames, moves {:.2f} by mid-loop", id_, m.mesh, m.frames,
                    moved);
            externMeshes.push_back(std::move(m));
        }
    }
    readStillOverlay();

    meshAnims.clear();
    const Json& anims = jsonList(doc, "meshAnims");
    JsonKeyScope scope("meshAnims");
    for (size_t i = 0; i < anims.size(); ++i) {
        JsonKeyScope entry(i);
        const Json& e = anims[i];
        MeshAnim a;
        a.id = jsonText(e, "id", "");
        std::string name;
        {
            JsonKeyScope key("mesh");
            const Json* mesh = jsonMember(e, "mesh");
            name = (mesh ? *mesh : Json()).get<std::string>();
        }
        if (!animatedNode(name, a.node, a.motion, a.restMatrix)) continue;
        a.frames = jsonNumber(e, "frames", 0);
        a.removeAtEnd = jsonFlag(e, "removeAtEnd", false);
        a.fadeFrom = jsonNumber(e, "fadeFrom", -1);
        const Json* cues = jsonMember(e, "cues");
        a.cues = JsonBox(cues ? *cues : Json::array());
        const Json& list = *a.cues;
        // The cues are played every tick: a list that could not be played fails the load
        // here instead of the middle of play.
        JsonKeyScope key("cues");
        if (!list.is_null()) {
            for (size_t k = 0; k < list.get<Json::array_t>().size(); ++k) {
                JsonKeyScope cue(k);
                jsonNumber(list[k], "frame", 0);
                jsonText(list[k], "sfx", "");
            }
        }
        a.cueFired.assign(list.is_array() ? list.size() : 0, false);
        a.frame = -1;
        meshAnims.push_back(std::move(a));
    }
}

// The extern meshes that the remaster's still overlay names stay at their first frame.
void Stage::readStillOverlay() {
    if (!ctx_.assets || ctx_.assets->overrideRoot.empty()) return;
    const std::filesystem::path file = ctx_.assets->overrideRoot / "gamedata" / "stages" / (id_ + ".still.json");
    Json overlay;
    std::string why;
    if (!readJsonFile(file, overlay, why)) {
        if (why != "cannot open") logError("stage {}: still overlay {}: {}", id_, file.string(), why);
        return;
    }
    try {
        for (const std::string& name : jsonTextList(overlay, "meshes"))
            for (ExternMesh& m : externMeshes) {
                if (m.mesh != name) continue;
                m.still = true;
                logInfo("stage {}: extern mesh {} still (its animation off: {})", id_, m.mesh, file.string());
            }
    } catch (const std::exception& e) {
        logError("stage {}: still overlay {}: {}", id_, file.string(), e.what());
    }
}

// See-through meshes, light rays and puddles.
void Stage::setupSceneMeshes(const Json& doc) {
    auto firstMaterial = [](const scene::Model& model, int node) -> const MeshMaterial* {
        const int mesh = model.nodes[size_t(node)].mesh;
        if (mesh < 0 || size_t(mesh) >= model.meshes.size() || model.meshes[size_t(mesh)].parts.empty()) return nullptr;
        const int index = model.meshes[size_t(mesh)].parts.front().material;
        return index >= 0 && size_t(index) < model.materials.size() ? model.materials[size_t(index)].get() : nullptr;
    };
    auto hasParts = [](const scene::Model& model, int node) {
        const int mesh = model.nodes[size_t(node)].mesh;
        return mesh >= 0 && size_t(mesh) < model.meshes.size() && !model.meshes[size_t(mesh)].parts.empty();
    };

    seeThroughMeshes.clear();
    if (const Json* list = jsonMember(doc, "seeThrough"); list && !list->is_null()) {
        JsonKeyScope scope("seeThrough");
        for (const auto& [name, settings] : list->get<Json::object_t>()) {
            if (name.rfind("//", 0) == 0) continue;
            JsonKeyScope entry(name);
            const int node = stageModel->findNode(name);
            if (node < 0 || stageModel->nodes[size_t(node)].mesh < 0) {
                logWarn("stage {}: see-through mesh {} not found", id_, name);
                continue;
            }
            const MeshMaterial* source = firstMaterial(*stageModel, node);
            if (!source) continue;
            MeshMaterial copy = *source;
            if (const Json* m = jsonMember(settings, "material")) {
                JsonKeyScope key("material");
                copy.diffuse = jsonColorOr(*m, "diffuse", copy.diffuse);
                copy.ambient = jsonColorOr(*m, "ambient", copy.ambient);
                copy.specular = jsonColorOr(*m, "specular", copy.specular);
                copy.emissive = jsonColorOr(*m, "emissive", copy.emissive);
                copy.power = jsonNumber(*m, "power", copy.power);
            }
            SeeThroughMesh t;
            t.name = name;
            t.node = node;
            t.material = materialForName(copy, "NERS_1LT");
            t.seeThroughMaterial = materialForName(copy, "NERS_1LTAld");
            t.on = jsonFlag(settings, "on", false);
            nodeToProp[size_t(node)] = kSeeThroughNode;
            seeThroughMeshes.push_back(std::move(t));
        }
    }

    lightRayNodes.clear();
    lightRayMaterial = MeshMaterial();
    const Json& rays = jsonList(doc, "lightRays");
    {
        JsonKeyScope scope("lightRays");
        for (size_t i = 0; i < rays.size(); ++i) {
            JsonKeyScope entry(i);
            JsonKeyScope key("mesh");
            const Json* mesh = jsonMember(rays[i], "mesh");
            const int node = stageModel->findNode((mesh ? *mesh : Json()).get<std::string>());
            if (node < 0) continue;
            nodeToProp[size_t(node)] = kLightRayNode;
            lightRayNodes.push_back(node);
            if (!hasParts(*stageModel, node)) continue;
            const MeshMaterial* source = firstMaterial(*stageModel, node);
            lightRayMaterial = materialForName(source ? *source : MeshMaterial(), "NERS_LightRay");
        }
    }

    puddleNodes.clear();
    puddleMaterial = MeshMaterial();
    puddleMaterial.kind.clear();
    const Json* puddles = jsonMember(doc, "puddles");
    if (!puddles || !xScene) return;
    JsonKeyScope scope("puddles");
    const int detail = ctx_.settings ? ctx_.settings->atmosphereDetail : 2;
    if (detail < jsonInteger(*puddles, "minAtmosphereDetail", 1)) return;
    const Json& names = jsonList(*puddles, "meshes");
    JsonKeyScope key("meshes");
    for (size_t i = 0; i < names.size(); ++i) {
        JsonKeyScope entry(i);
        const std::string name = names[i].get<std::string>();
        const int node = xScene->findNode(name);
        if (node < 0) continue;
        if (!hasParts(*xScene, node) ||
            !xScene->meshes[size_t(xScene->nodes[size_t(node)].mesh)].parts.front().textured) {
            logWarn("stage {}: puddle {} has no UVs in the glb, not drawn", id_, name);
            continue;
        }
        puddleNodes.push_back(node);
        if (!puddleMaterial.kind.empty()) continue;
        const MeshMaterial* source = firstMaterial(*xScene, node);
        puddleMaterial =
            materialForName(source ? *source : MeshMaterial(), jsonText(*puddles, "renderState", "NERS_1LTAlp"));
        puddleMaterial.texture = texture(jsonText(*puddles, "texture", "splash1.tga"));
        puddleMaterial.diffuse = {1, 1, 1, 1};
        puddleMaterial.ambient = puddleMaterial.specular = puddleMaterial.emissive = {0, 0, 0, 0};
        puddleMaterial.power = 15;
        puddleMaterial.lighting = true;
    }
}

// The smoke columns and the light sprites.
void Stage::setupSceneSprites(const Json& doc) {
    smokeTracks.clear();
    smokeTimes.clear();
    smokePositions.clear();
    if (const Json* smokes = jsonMember(doc, "smokes")) {
        JsonKeyScope scope("smokes");
        const int count = jsonInteger(*smokes, "count", 0);
        // The columns stand at the places that the stage's "gfx" lists.
        const std::vector<Vec3>& places = gfxFrames.positions;
        for (int k = 0; k < count && size_t(k) < places.size(); ++k) {
            auto track = render::GfxTrack::create();
            render::setupGfxTrack(gfxFrames, *track, 8);
            track->setKind(render::EffectKind::SmokeColumn);
            smokeTracks.push_back(std::move(track));
            smokeTimes.push_back(float(k) * 0.1f);
            smokePositions.push_back(places[size_t(k)]);
        }
    }

    lightSprites.clear();
    const Json& sprites = jsonList(doc, "lightSprites");
    JsonKeyScope scope("lightSprites");
    for (size_t i = 0; i < sprites.size(); ++i) {
        JsonKeyScope entry(i);
        const Json& e = sprites[i];
        render::Quad3D quad;
        quad.texture = texture(jsonText(e, "texture", "light1.bmp"));
        const Json& vertices = jsonRequired(e, "vertices");
        for (size_t c = 0; c < 4; ++c) {
            JsonKeyScope verticesKey("vertices");
            JsonKeyScope corner(c);
            const Json& v = vertices.at(c);
            render::DynamicVertex& out = quad.corners[c];
            const Json& pos = jsonRequired(v, "pos");
            {
                JsonKeyScope key("pos");
                out.position = vec3Unchecked(pos);
            }
            const Json& uv = jsonRequired(v, "uv");
            {
                JsonKeyScope key("uv");
                out.u = uv.at(0).get<float>();
                out.v = uv.at(1).get<float>();
            }
            const Json* colour = jsonMember(v, "color");
            JsonKeyScope key(colour ? "color" : "diffuse");
            out.colour = parseHexColour(colour ? colour->get<std::string>() : jsonText(v, "diffuse", "0xffffffff"));
        }
        const Json& at = jsonRequired(e, "position");
        Vec3 position;
        {
            JsonKeyScope key("position");
            position = vec3Unchecked(at);
        }
        auto track = render::GfxTrack::create();
        track->setKind(render::EffectKind::LightSprite);
        track->addFrame(0, quad);
        track->place(0, position);
        lightSprites.push_back(std::move(track));
    }
}

void Stage::setupEffects() {
    for (auto& track : explosionTracks) {
        track = render::GfxTrack::create();
        render::setupGfxTrack(gfxFrames, *track, 9);
        track->setKind(render::EffectKind::ExplosionFire);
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
            const uint32_t colour = parseHexColour(c->get<std::string>());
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
