#include "gameplay/stage/stage_scenery.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/shared_files.h"
#include "app/game/game_context.h"
#include "gameplay/characters/model_file.h"
#include "gameplay/stage/stage.h"
#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

bool endsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

constexpr const char* kLightSpriteTexture = "light1.bmp";

// The scene models' files: the stage model by "meshes"."stage", the ".x" scene by
// "meshes"."x", the title by "intro"."titleFile".
std::string stageModelDefault(const std::string& id) { return id + ".mme"; }
std::string xSceneDefault(const std::string& id) { return id + ".x"; }
std::string titleDefault(const std::string& id) { return id + "text.x"; }
std::filesystem::path stageModelPath(const AssetLocator& assets, const std::string& name) {
    return assets.modelPath(endsWith(name, ".x") ? "x" : "stages", name);
}

// A text member, its default when absent; nothing when it is not text or not a safe asset
// name (the load's own step reports that).
std::optional<std::string> quietName(const Json& object, const char* key, const std::string& def) {
    const Json* value = jsonMember(object, key);
    if (value && !value->is_string()) return std::nullopt;
    std::string name = value ? value->get<std::string>() : def;
    if (name.empty() || !isSafeAssetName(name)) return std::nullopt;
    return name;
}

// Points the instances appended last at the matrix their object started from.
void markLast(render::RenderWorld& out, size_t count, const Mat4* reference,
              render::InstanceKind kind = render::InstanceKind::Plain) {
    for (size_t i = out.instances.size() - count; i < out.instances.size(); ++i) {
        out.instances[i].objectMatrix = reference;
        if (kind != render::InstanceKind::Plain) out.instances[i].kind = kind;
    }
}

} // namespace

// The two scene models, the roles of the stage model's nodes and the scenery lists.
bool StageScenery::setup(Stage& stage) {
    GameContext& ctx = stage.context();
    const std::string& id = stage.id();
    const Json& doc = *stage.definition->json;
    {
        JsonKeyScope scope("meshes");
        const Json& meshes = jsonRequired(doc, "meshes");
        const std::string stageName = jsonText(meshes, "stage", stageModelDefault(id));
        if (!acceptAssetName(stageName, "stage " + id + " \"meshes\".\"stage\"") || !ctx.assets) return false;
        stageModel = loadModelFile(stageModelPath(*ctx.assets, stageName), ctx.textures);
        if (!stageModel) return false;
        stagePose = stageModel->restPose();
        stageModel->computeMatrices(stagePose, Mat4{});

        xScene.reset();
        const Json* x = jsonMember(meshes, "x");
        const Json xName = x ? *x : Json(xSceneDefault(id));
        if (xName.is_string()) {
            const std::string name = xName.get<std::string>();
            const std::filesystem::path path = acceptAssetName(name, "stage " + id + " \"meshes\".\"x\"")
                                                   ? ctx.assets->modelPath("x", name)
                                                   : std::filesystem::path();
            xScene = !path.empty() && fileExists(path) ? loadModelFile(path, ctx.textures) : nullptr;
            if (xScene) {
                xScenePose = xScene->restPose();
                xScene->computeMatrices(xScenePose, Mat4{});
            } else {
                logWarn("stage {}: no .x scene ({})", id, name);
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
        logInfo("stage {}: prop motions from the .mme MotionSet ({} channels)", id,
                stageModel->animations.front().channels.size());
    }

    setupRoles(stage, doc);
    setupMeshes(stage, doc);
    setupSprites(stage, doc);
    return true;
}

// A stage-model node that moves by the prop motions: its node (then marked animated), its
// motion and the motion's first matrix; false when the node or the motions are missing.
bool StageScenery::animatedNode(const std::string& name, int32_t& node, PropMotion& motion, Mat4& rest) {
    node = stageModel->findNode(name);
    if (node < 0 || !motionModel) return false;
    nodeToProp[size_t(node)] = NodeRole::Animated;
    motion = findPropMotion(*motionModel, name);
    rest = propMotionMatrix(motion, *motionModel, *motionPose, 0);
    return true;
}

// Hidden meshes, looping extern meshes (with the still overlay) and one-shot mesh animations.
void StageScenery::setupRoles(Stage& stage, const Json& doc) {
    const GameContext& ctx = stage.context();
    const std::string& id = stage.id();
    nodeToProp.assign(stageModel->nodes.size(), NodeRole::Scenery);
    for (const std::string& name : jsonTextList(doc, "hideMeshes")) {
        const int node = stageModel->findNode(name);
        if (node >= 0) nodeToProp[size_t(node)] = NodeRole::Hidden;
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
            m.still = jsonFlag(e, "stillWithOverlay", false) && ctx.assets && !ctx.assets->overrideRoot.empty();
            const Mat4 mid = propMotionMatrix(m.motion, *motionModel, *motionPose, last / 2);
            const float moved =
                length(Vec3{mid[12], mid[13], mid[14]} - Vec3{m.restMatrix[12], m.restMatrix[13], m.restMatrix[14]});
            logInfo("stage {}: extern mesh {} loops {:.0f} frames, moves {:.2f} by mid-loop", id, m.mesh, m.frames,
                    moved);
            externMeshes.push_back(std::move(m));
        }
    }
    readStillOverlay(stage);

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
        // The cues are read once: a list that could not be played fails the load here
        // instead of the middle of play. (Each is looked at once: the list is never copied.)
        const Json& list = jsonList(e, "cues");
        JsonKeyScope key("cues");
        a.cues.reserve(list.size());
        for (size_t k = 0; k < list.size(); ++k) {
            JsonKeyScope cue(k);
            MeshCue c;
            c.frame = jsonNumber(list[k], "frame", 0);
            c.metal = jsonText(list[k], "sfx", "") == "Metal";
            a.cues.push_back(c);
        }
        a.cueFired.assign(a.cues.size(), false);
        a.frame = -1;
        meshAnims.push_back(std::move(a));
    }
}

// The extern meshes that the remaster's still overlay names stay at their first frame.
void StageScenery::readStillOverlay(Stage& stage) {
    const GameContext& ctx = stage.context();
    const std::string& id = stage.id();
    if (!ctx.assets || ctx.assets->overrideRoot.empty()) return;
    const std::filesystem::path file = ctx.assets->overrideRoot / "gamedata" / "stages" / (id + ".still.json");
    Json overlay;
    std::string why;
    if (!readJsonFile(file, overlay, why)) {
        if (why != "cannot open") logError("stage {}: still overlay {}: {}", id, file.string(), why);
        return;
    }
    try {
        for (const std::string& name : jsonTextList(overlay, "meshes"))
            for (ExternMesh& m : externMeshes) {
                if (m.mesh != name) continue;
                m.still = true;
                logInfo("stage {}: extern mesh {} still (its animation off: {})", id, m.mesh, file.string());
            }
    } catch (const std::exception& e) {
        logError("stage {}: still overlay {}: {}", id, file.string(), e.what());
    }
}

// See-through meshes, light rays and puddles.
void StageScenery::setupMeshes(Stage& stage, const Json& doc) {
    const GameContext& ctx = stage.context();
    const std::string& id = stage.id();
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
                logWarn("stage {}: see-through mesh {} not found", id, name);
                continue;
            }
            const MeshMaterial* source = nodePartMaterial(*stageModel, node);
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
            nodeToProp[size_t(node)] = NodeRole::SeeThrough;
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
            nodeToProp[size_t(node)] = NodeRole::LightRay;
            lightRayNodes.push_back(node);
            if (!hasParts(*stageModel, node)) continue;
            const MeshMaterial* source = nodePartMaterial(*stageModel, node);
            lightRayMaterial = materialForName(source ? *source : MeshMaterial(), "NERS_LightRay");
        }
    }

    puddleNodes.clear();
    puddleMaterial = MeshMaterial();
    puddleMaterial.kind.clear();
    const Json* puddles = jsonMember(doc, "puddles");
    if (!puddles || !xScene) return;
    JsonKeyScope scope("puddles");
    const int detail = ctx.settings ? ctx.settings->atmosphereDetail : 2;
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
            logWarn("stage {}: puddle {} has no UVs in the glb, not drawn", id, name);
            continue;
        }
        puddleNodes.push_back(node);
        if (!puddleMaterial.kind.empty()) continue;
        const MeshMaterial* source = nodePartMaterial(*xScene, node);
        puddleMaterial =
            materialForName(source ? *source : MeshMaterial(), jsonText(*puddles, "renderState", "NERS_1LTAlp"));
        puddleMaterial.texture = stage.texture(jsonText(*puddles, "texture", "splash1.tga"));
        puddleMaterial.diffuse = {1, 1, 1, 1};
        puddleMaterial.ambient = puddleMaterial.specular = puddleMaterial.emissive = {0, 0, 0, 0};
        puddleMaterial.power = 15;
        puddleMaterial.lighting = true;
    }
}

// The smoke columns and the light sprites.
void StageScenery::setupSprites(Stage& stage, const Json& doc) {
    const render::GfxSet& gfxFrames = stage.effects.gfxFrames;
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
        quad.texture = stage.texture(jsonText(e, "texture", kLightSpriteTexture));
        const Json& vertices = jsonRequired(e, "vertices");
        for (size_t c = 0; c < 4; ++c) {
            JsonKeyScope verticesKey("vertices");
            JsonKeyScope corner(c);
            const Json& v = vertices.at(c);
            render::DynamicVertex& out = quad.corners[c];
            const Json& pos = jsonRequired(v, "pos");
            {
                JsonKeyScope key("pos");
                out.position = jsonVec3Unchecked(pos);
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
            position = jsonVec3Unchecked(at);
        }
        auto track = render::GfxTrack::create();
        track->setKind(render::EffectKind::LightSprite);
        track->addFrame(0, quad);
        track->place(0, position);
        lightSprites.push_back(std::move(track));
    }
}

void StageScenery::askAhead(const Stage& stage) {
    const GameContext& ctx = stage.context();
    if (!ctx.assets || !ctx.textures) return;
    const std::string& id = stage.id();
    const Json& doc = *stage.definition->json;
    std::vector<std::filesystem::path> files;
    if (const Json* meshes = jsonMember(doc, "meshes"); meshes && meshes->is_object()) {
        if (auto name = quietName(*meshes, "stage", stageModelDefault(id)))
            files.push_back(stageModelPath(*ctx.assets, *name));
        if (auto name = quietName(*meshes, "x", xSceneDefault(id))) files.push_back(ctx.assets->modelPath("x", *name));
    }
    if (const Json* intro = jsonMember(doc, "intro"); intro && intro->is_object())
        if (auto name = quietName(*intro, "titleFile", titleDefault(id)))
            files.push_back(ctx.assets->modelPath("x", *name));
    // Only files that are there: a missing one is the load's own step to report.
    for (const std::filesystem::path& file : files)
        if (fileExists(file)) scene::Model::prefetch(file, *ctx.textures);
    if (const Json* sprites = jsonMember(doc, "lightSprites"); sprites && sprites->is_array())
        for (const Json& e : *sprites)
            if (e.is_object())
                if (auto name = quietName(e, "texture", kLightSpriteTexture)) stage.askTextureAhead(*name);
}

void StageScenery::loadTitleModel(Stage& stage) {
    const GameContext& ctx = stage.context();
    const std::string& id = stage.id();
    const Json* intro = jsonMember(*stage.definition->json, "intro");
    if (!intro || !ctx.assets) return;
    JsonKeyScope scope("intro");
    const std::string name = jsonText(*intro, "titleFile", titleDefault(id));
    if (!acceptAssetName(name, "stage " + id + " \"intro\".\"titleFile\"")) return;
    const std::filesystem::path path = ctx.assets->modelPath("x", name);
    titleModel = fileExists(path) ? loadModelFile(path, ctx.textures) : nullptr;
    if (!titleModel) return;
    titlePose = titleModel->restPose();
}

void StageScenery::draw(render::RenderWorld& out) {
    frameMaterials.clear();
    if (!stageModel) return;
    const scene::Model& model = *stageModel;

    // The static scenery at rest; props and hidden nodes are drawn by their own code or not
    // at all.
    const size_t nodes = std::min({model.nodes.size(), nodeToProp.size(), stagePose.world.size()});
    for (size_t n = 0; n < nodes; ++n)
        if (model.nodes[n].mesh >= 0 && nodeToProp[n] == NodeRole::Scenery)
            submitNode(out, model, int(n), stagePose.world[n], nullptr, false);

    if (motionModel && motionPose) {
        for (const ExternMesh& m : externMeshes) {
            const Mat4 at = propMotionMatrix(m.motion, *motionModel, *motionPose, m.still ? 0 : m.loopFrame / 30);
            markLast(out, submitNode(out, model, m.node, at, nullptr, false), &m.restMatrix);
        }
        for (const MeshAnim& a : meshAnims) {
            if (a.finished) continue;
            const float frame = std::clamp(a.frame, 0.0f, std::max(a.frames, 0.0f));
            const Mat4 at = propMotionMatrix(a.motion, *motionModel, *motionPose, frame / 30);
            const MeshMaterial* source = nodePartMaterial(model, a.node);
            if (a.fadeFrom >= 0 && frame > a.fadeFrom && a.fadeFrom < a.frames && source) {
                const float opacity = std::clamp(1 - (frame - a.fadeFrom) / (a.frames - a.fadeFrom), 0.0f, 1.0f);
                MeshMaterial& faded = frameMaterials.emplace_back(*source);
                faded.textureFactor = (uint32_t(opacity * 255.0f) << 24) | 0x00FFFFFFu;
                faded.depthWrite = false;
                faded.blend = gl::BlendMode::Alpha;
                faded.alphaSource = AlphaSource::TextureTimesFactor;
                faded.copiedFrom = source;
                markLast(out, submitNode(out, model, a.node, at, &faded, true), &a.restMatrix);
            } else {
                markLast(out, submitNode(out, model, a.node, at, nullptr, false), &a.restMatrix);
            }
        }
    }

    for (const SeeThroughMesh& t : seeThroughMeshes)
        submitNode(out, model, t.node, stagePose.world[size_t(t.node)], t.on ? &t.seeThroughMaterial : &t.material,
                   t.on);
    for (int node : lightRayNodes) submitNode(out, model, node, stagePose.world[size_t(node)], &lightRayMaterial, true);
    if (xScene)
        for (int node : puddleNodes)
            markLast(out, submitNode(out, *xScene, node, xScenePose.world[size_t(node)], &puddleMaterial, true),
                     nullptr, render::InstanceKind::Puddle);
}

void StageScenery::advanceMeshLoops(float step) {
    for (ExternMesh& m : externMeshes) {
        m.loopFrame += step * 30;
        if (m.loopFrame >= m.frames) m.loopFrame = 0;
    }
}

void StageScenery::updateMeshAnims(Stage& stage) {
    const float step = stage.world.step;
    for (MeshAnim& a : meshAnims) {
        if (a.frame < 0 || a.finished || a.frame >= a.frames) continue;
        a.frame += step * 30;
        if (a.frame >= a.frames && a.removeAtEnd) a.finished = true;
        for (size_t i = 0; i < a.cues.size() && i < a.cueFired.size(); ++i) {
            if (a.cueFired[i] || !(a.cues[i].frame < a.frame)) continue;
            a.cueFired[i] = true;
            if (a.cues[i].metal)
                stage.playHitSound(kMetalHitSound, {a.restMatrix[12], a.restMatrix[13], a.restMatrix[14]});
        }
    }
}

void StageScenery::updateSmokeTracks(float step) {
    for (size_t i = 0; i < smokeTracks.size() && i < smokeTimes.size() && i < smokePositions.size(); ++i) {
        smokeTracks[i]->place(smokeTimes[i], smokePositions[i]);
        smokeTimes[i] += step;
        if (smokeTimes[i] > 0.8f) smokeTimes[i] = 0;
    }
}

void StageScenery::saveForRoute() {
    savedNodeToProp = nodeToProp;
    savedSeeThrough.clear();
    for (const SeeThroughMesh& t : seeThroughMeshes) savedSeeThrough.push_back(t.on ? 1 : 0);
}

void StageScenery::restoreForRoute() {
    if (savedNodeToProp.size() == nodeToProp.size()) nodeToProp = savedNodeToProp;
    for (size_t i = 0; i < seeThroughMeshes.size() && i < savedSeeThrough.size(); ++i)
        seeThroughMeshes[i].on = savedSeeThrough[i] != 0;
}

void StageScenery::drawSprites(render::RenderWorld& out) const {
    for (auto& track : lightSprites) track->draw(out);
    for (auto& track : smokeTracks) track->draw(out);
}

std::array<float, 4> jsonColorOr(const Json& object, std::string_view key, const std::array<float, 4>& def) {
    if (!object.is_object()) return def;
    const auto it = object.find(key);
    if (it == object.end()) return def;
    JsonKeyScope scope(key);
    const Json& c = *it;
    return {c.at(0).get<float>(), c.at(1).get<float>(), c.at(2).get<float>(),
            c.size() >= 4 ? c.at(3).get<float>() : 1.0f};
}

bool Stage::setupScene() { return scenery.setup(*this); }

void Stage::drawProps(render::RenderWorld& out) {
    scenery.draw(out);
    props.draw(*this, out, scenery.frameMaterials);
}

void Stage::advanceMeshLoops() { scenery.advanceMeshLoops(world.step); }

void Stage::updateMeshAnims() { scenery.updateMeshAnims(*this); }

void Stage::updateSmokeTracks() { scenery.updateSmokeTracks(world.step); }

} // namespace vorn::gameplay
