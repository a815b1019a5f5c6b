// A stage made ready behind the loading screen, in slices of about 30 ms: its meshes' shadow
// proxies, caster geometry, character levels and detail sets (a menu's backdrop first waits
// for its detail's files), their materials asked for, then one hidden first
// frame drawn so that every program and target of the stage exists before it shows, then the
// stage's reflection probes baked. The warming of what a game state names ahead of use shares
// the mesh work.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <fmt/core.h>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "gl/loader.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/probe_unit.h"
#include "scene/model.h"

namespace vorn::remastered {
namespace {

using Clock = std::chrono::steady_clock;

// The time a frame gives to what the world it draws carries warmed.
constexpr float kHandedSliceMs = 30.0f;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void addOnce(std::vector<const scene::GpuMesh*>& list, const scene::GpuMesh* mesh) {
    if (mesh && std::find(list.begin(), list.end(), mesh) == list.end()) list.push_back(mesh);
}

} // namespace

void ModernPipeline::requestDetailMaterials(const DetailSet& set) {
    auto ask = [&](const DetailPart& p) {
        if (p.texture) (void)materials_.materialFor(p.texture);
    };
    for (const DetailLevel& l : set.levels)
        for (const DetailPart& p : l.parts) ask(p);
    for (const DetailObject& o : set.objects) {
        for (const DetailLevel& l : o.levels)
            for (const DetailPart& p : l.parts) ask(p);
        for (const DetailPart& p : o.base) ask(p);
    }
}

void ModernPipeline::meshWork(const scene::GpuMesh* mesh) {
    if (!mesh) return;
    if (mesh->skinned) {
        if (settings_.shadows > 0) (void)shadowProxyFor(*mesh);
        // The caster geometry is read back here, not in a frame, while merged casters are used.
        if (settings_.shadows > 0 && !mergeCastersOff()) (void)shadowCasterFor(*mesh);
        if (settings_.characterLod > 0) (void)characterLodFor(*mesh);
    }
    if (!settings_.geometry) return;
    if (const DetailSet* set = geometry_.detailFor(mesh); set && settings_.materials) requestDetailMaterials(*set);
}

bool ModernPipeline::prepareStage(const render::RenderWorld& world, float& progress) {
    gl::ProgramKeep::Use keep(glContext_);
    progress = 1;
    keepHandedPreload(world);
    // A story map frame draws no stage: nothing to prepare.
    if (world.overlayState.chapter >= 0 && storyMap_->show()) return true;
    const std::string name = stageNameOf(world);
    const std::string key = stageKeyOf(name, world);
    if (name.empty() || key == frame_.stageKey) {
        prepare_.key.clear();
        return true;
    }
    if (key == prepare_.key && prepare_.prepared) return true;

    const Clock::time_point start = Clock::now();
    if (key != prepare_.key) {
        // The title card's files are read before the stage starts.
        stageTitles_.load(name);
        prepare_.key = key;
        prepare_.prepared = prepare_.meshesDone = false;
        prepare_.meshes.clear();
        prepare_.next = 0;
        prepare_.made = 0;
        prepare_.ms = 0;
        prepare_.prerollKey.clear();
        materials_.beginStage();
        frame_.generationKey = key;
        for (const render::MeshInstance& i : world.instances) {
            requestMaterial(i.material);
            if (settings_.geometry) addOnce(prepare_.meshes, i.part);
        }
        for (const MeshMaterial& m : world.materials) requestMaterial(&m);
        // What the world carries warmed stays warm across the change.
        for (const MeshMaterial& m : world.preload.materials) requestMaterial(&m);
        // A menu's backdrop shows complete: its detail's files are asked of the loader now.
        if (world.menuWorld)
            for (const scene::GpuMesh* m : prepare_.meshes) (void)geometry_.prepareTextures(m);
    }

    const bool menu = world.menuWorld;
    const bool noPreroll = menu || switches::set(Switch::PrerollOff) || drawableWidth_ < 1 || drawableHeight_ < 1;
    if (prepare_.meshesDone) {
        if (prepare_.prerollKey != key) {
            drawPrerollFrame(world);
            progress = 0.8f;
            return false;
        }
        // The probe grid planned by the preroll is baked now, within the slice's time.
        ProbeUnit* probes = units_.find<ProbeUnit>();
        if (probes && probes->bakeDue(key)) {
            uploadFrameLights(frameLightScales());
            if (!probes->bakeAhead(*this, world, key, [start] { return msBetween(start, Clock::now()); }, 30.0,
                                   progress))
                return false;
        }
        prepare_.prepared = true;
        std::string withProbes;
        if (probes && probes->grid().baked() && probes->grid().stageKey() == key)
            withProbes = fmt::format(", its {} reflection probes with it ({:.0f} ms)", probes->grid().count(),
                                     probes->grid().bakeMilliseconds());
        logInfo("modern: stage {}: its first frame drawn behind the loading screen in {:.0f} ms{}", name,
                prepare_.prerollMs, withProbes);
        return true;
    }

    // One slice: the meshes' work first, then the material decodes made sets one at a time
    // until none is left waiting.
    const double budget = menu ? 5000.0 : 30.0;
    while (msBetween(start, Clock::now()) < budget) {
        if (prepare_.next < prepare_.meshes.size()) {
            if (menu)
                while (!geometry_.prepareTextures(prepare_.meshes[prepare_.next])) {
                    prepare_.made += materials_.makeReady(1);
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            meshWork(prepare_.meshes[prepare_.next++]);
            continue;
        }
        const int made = materials_.makeReady(1);
        prepare_.made += made;
        if (materials_.pendingCount() == 0) break;
        if (made == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    prepare_.ms += msBetween(start, Clock::now());
    const size_t pending = materials_.pendingCount();
    const float g = prepare_.meshes.empty() ? 1.0f : float(prepare_.next) / float(prepare_.meshes.size());
    const float q = float(prepare_.made) / float(std::max<size_t>(1, pending + size_t(prepare_.made)));
    const float factor = noPreroll ? 1.0f : 0.8f;
    progress = (0.6f * q + 0.4f * g) * factor;
    prepare_.meshesDone = prepare_.next >= prepare_.meshes.size() && pending == 0;
    if (!prepare_.meshesDone) return false;
    logInfo("modern: stage {} prepared in {:.0f} ms: {} detail meshes, {} materials", name, prepare_.ms,
            prepare_.meshes.size(), prepare_.made);
    if (noPreroll) {
        prepare_.prepared = true;
        return true;
    }
    prepare_.prerollKey.clear();
    return false;
}

double ModernPipeline::drawPrerollFrame(const render::RenderWorld& world) {
    const Clock::time_point start = Clock::now();
    const std::string key = stageKeyOf(stageNameOf(world), world);
    const std::string savedKey = frame_.stageKey;
    if (!prepare_.preroll.ensure(std::max(1, drawableWidth_), std::max(1, drawableHeight_), GL_RGBA8, false)) {
        prepare_.prerollKey = key;
        return 0;
    }
    frame_.preroll = true;
    prepare_.sections.clear();
    prepare_.variantMs = {};
    prepare_.variantDraws = {};
    gpuTimer_.setListener([this](const char* name, double ms) { prepare_.sections.emplace_back(name, ms); });
    const GLuint output = mainPair_.gamma.output;
    mainPair_.gamma.output = prepare_.preroll.fbo;
    render(world, std::max(1, drawableWidth_), std::max(1, drawableHeight_));
    mainPair_.gamma.output = output;
    gpuTimer_.setListener(nullptr);
    frame_.preroll = false;
    gpuTimer_.dropPending();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    prepare_.preroll.release();
    frame_.stageKey = savedKey;
    prepare_.prerollKey = key;
    prepare_.prerollMs = msBetween(start, Clock::now());
    logPrerollCost();
    return prepare_.prerollMs;
}

void ModernPipeline::logPrerollCost() {
    // A driver that compiles a program at its first draw does it in this frame: the sections
    // and the scene variants that took the time say which programs cost it.
    std::vector<std::pair<const char*, double>> sections = prepare_.sections;
    std::stable_sort(sections.begin(), sections.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string bySection;
    for (size_t i = 0; i < sections.size() && i < 10 && sections[i].second >= 1.0; ++i)
        bySection += fmt::format("{}{} {:.0f}", bySection.empty() ? "" : ", ", sections[i].first, sections[i].second);
    std::string byVariant;
    for (size_t k = 0; k < prepare_.variantMs.size(); ++k)
        if (prepare_.variantDraws[k] > 0)
            byVariant += fmt::format("{}{} {:.0f} ({} draws)", byVariant.empty() ? "" : ", ",
                                     k < 8 ? sceneVariantName(int(k)) : "other programs", prepare_.variantMs[k],
                                     prepare_.variantDraws[k]);
    logInfo("modern: the first frame's {:.0f} ms on the CPU (its programs compiled at their first draw where the "
            "driver does so): by section {}; the instanced draws by program {}",
            prepare_.prerollMs, bySection.empty() ? "none over 1 ms" : bySection,
            byVariant.empty() ? "none" : byVariant);
    logDrawKeys("the hidden first frame", true);
}

void ModernPipeline::logDrawKeys(const std::string& frame, bool hidden) {
    // Each key a frame adds is a shader variant a driver that keys them on the draw state
    // compiles at that draw: the frames after the hidden one should add none.
    if (!switches::set(Switch::DrawKeys) || prepare_.keyFramesLeft <= 0) return;
    gl::DrawStateKeys& keys = prepare_.keys;
    if (!hidden && keys.draws() == prepare_.keyDrawsBefore) return; // a frame without scene draws
    if (!hidden) --prepare_.keyFramesLeft;
    logInfo("modern: draw-state keys after {}: {} new, {} in all, {} draws (by program: {})", frame,
            keys.distinct() - prepare_.keysBefore, keys.distinct(), keys.draws() - prepare_.keyDrawsBefore,
            keys.summary());
    for (const std::string& program : keys.programs()) {
        size_t& from = prepare_.keysLogged[program];
        for (const std::string& k : keys.keyValues(program, from))
            logInfo("modern: draw-state key new in {}: {}: {}", frame, program, k);
        from = keys.distinct(program);
    }
    prepare_.keysBefore = keys.distinct();
    prepare_.keyDrawsBefore = keys.draws();
}

bool ModernPipeline::preload(const render::RenderWorld::Preload& request, float budgetMs, float& progress) {
    gl::ProgramKeep::Use keep(glContext_);
    return warm(prepare_.asked, request, budgetMs, progress);
}

bool ModernPipeline::warm(Warming& w, const render::RenderWorld::Preload& request, float budgetMs, float& progress) {
    if (w.request != &request || w.meshes != request.meshes.size() || w.materials != request.materials.size()) {
        w = Warming{&request, request.meshes.size(), request.materials.size()};
        for (const MeshMaterial& m : request.materials) requestMaterial(&m);
        if (settings_.geometry)
            for (const scene::GpuMesh* m : request.meshes) (void)geometry_.prepareTextures(m);
    }
    if (w.done) {
        progress = 1;
        return true;
    }
    const Clock::time_point start = Clock::now();
    const size_t n = request.meshes.size();
    while (double(budgetMs) > msBetween(start, Clock::now())) {
        const bool taken = w.next >= n;
        const scene::GpuMesh* next = taken ? nullptr : request.meshes[w.next];
        // A mesh whose detail files are still on their way waits; the materials go on meanwhile.
        if (!taken && !(next && settings_.geometry && !geometry_.prepareTextures(next))) {
            ++w.next;
            meshWork(next);
            continue;
        }
        const int made = materials_.makeReady(1);
        w.made += made;
        if (materials_.pendingCount() == 0 && taken) break;
        if (made > 0) continue;
        // The loader goes on in the background: come back in the next step.
        if (gl::Loader::instance() && budgetMs < 1000000.0f) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    w.ms += msBetween(start, Clock::now());
    const size_t pending = materials_.pendingCount();
    progress = 0.6f * float(w.made) / float(std::max<size_t>(1, pending + size_t(w.made))) +
               0.4f * (n == 0 ? 1.0f : float(w.next) / float(n));
    if (w.next >= n && pending == 0) {
        w.done = true;
        logInfo("modern: warmed {} meshes, {} materials in {:.0f} ms of work", n, w.made, w.ms);
    }
    return w.done;
}

void ModernPipeline::keepHandedPreload(const render::RenderWorld& world) {
    const render::RenderWorld::Preload& handed = world.preload;
    if (handed.meshes.empty() && handed.materials.empty()) {
        // Emptied by its state: the next one handed over is new, wherever it lies.
        prepare_.handed = Warming{};
        return;
    }
    // Its state has warmed it: what is still warm answers at once, what a stage change let go
    // is made again here, a slice a frame, before the frame draws it.
    float progress = 0;
    (void)warm(prepare_.handed, handed, kHandedSliceMs, progress);
}

} // namespace vorn::remastered
