/*
 * Sorts the world's smoke meshes into distinct sources and prepares them for drawing.
 * gatherSmokeSources feeds both WreckPlumes::update, which carries the high sources across frames
 * as fading plumes, and smokeBatch, which packs sources into uniform arrays. SmokeDraw::draw then
 * issues one instanced call from a batch, as steam or as puffs.
 */
#include "remastered/effects/wreck_smoke.h"

#include <algorithm>
#include <cmath>

namespace vorn::remastered {
namespace {

// Squared lengths spare the root, so the limits are squared too: 0.04 is 0.2 m and 0.09 is 0.3 m.
float distanceSquared(const Vec3& a, const Vec3& b) {
    const Vec3 d = a - b;
    return dot(d, d);
}

void setArray4(gl::Program& p, const char* name, const std::array<std::array<float, 4>, kMaxSmokeSources>& v) {
    glUniform4fv(p.uniform(name), kMaxSmokeSources, v[0].data());
}

} // namespace

std::vector<Vec3> gatherSmokeSources(std::span<const render::DynamicMesh> meshes) {
    std::vector<Vec3> out;
    for (const render::DynamicMesh& m : meshes) {
        if (m.kind != render::EffectKind::SmokeColumn) continue;
        const Vec3& p = m.position;
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) continue;
        // Compares only with positions already kept. Of sources at x = 0, 0.15 and 0.3 the second
        // is dropped, but the third stays because it is 0.3 m from the first.
        const bool near = std::any_of(out.begin(), out.end(), [&](const Vec3& q) { return distanceSquared(p, q) < 0.04f; });
        if (!near) out.push_back(p);
    }
    return out;
}

bool WreckPlumes::update(std::span<const Vec3> sources, float clock, bool billboards) {
    // The first call gives a step of 0, a clock running backwards does too, and a long pause
    // counts as at most 0.25 s, so plumes do not jump in strength.
    const float step = lastClock_ < 0 ? 0.0f : std::clamp(clock - lastClock_, 0.0f, 0.25f);
    lastClock_ = clock;
    for (WreckPlume& p : list_) p.seen = false;
    if (!billboards)
        for (const Vec3& s : sources) {
            if (s.y < kSteamHeight) continue;
            WreckPlume* taken = nullptr;
            for (auto it = list_.rbegin(); it != list_.rend(); ++it)
                if (distanceSquared(it->position, s) < 0.09f) {
                    taken = &*it;
                    break;
                }
            if (!taken) {
                // A full list refuses new plumes only; the loop goes on because later sources may
                // still match existing ones.
                if (int(list_.size()) >= kMaxWreckPlumes) continue;
                list_.push_back({s, 0, false});
                taken = &list_.back();
            }
            // Following the source each frame lets a moving wreck keep its plume as long as it
            // shifts less than 0.3 m between updates.
            taken->position = s;
            taken->seen = true;
        }
    for (WreckPlume& p : list_)
        p.strength = std::clamp(p.strength + (p.seen ? step / 0.8f : -step / 1.5f), 0.0f, 1.0f);
    // The seen test protects a plume just added with strength 0 when the step is also 0.
    std::erase_if(list_, [](const WreckPlume& p) { return !p.seen && p.strength <= 0; });
    if (int(list_.size()) == told_) return false;
    told_ = int(list_.size());
    return true;
}

// Height plays no part, so a source that only rises keeps its shapes. For x = 2, z = 1 the sum is
// 104.2126 and the seed 7.2126.
float smokeSeed(const Vec3& p) { return std::fmod(std::fabs(12.9898f * p.x + 78.233f * p.z), 97.0f); }

SmokeBatch smokeBatch(std::span<const Vec3> sources, std::span<const SteamSource> grates, bool steam,
                      const std::function<Vec3(const Vec3&)>& lightAt) {
    SmokeBatch b;
    b.count = int(std::min<size_t>(sources.size(), kMaxSmokeSources));
    for (int j = 0; j < b.count; ++j) {
        Vec3 at = sources[size_t(j)];
        // Zero half sizes mean no grate was found; overGrates relies on that below.
        std::array<float, 4> grate{1, 0, 0, 0};
        if (steam)
            for (const SteamSource& g : grates)
                if (distanceSquared(g.from, at) < 0.09f) {
                    at = g.centre;
                    grate = {g.axis[0], g.axis[1], g.half[0], g.half[1]};
                    break;
                }
        // The seed and the light samples use the position after any move to the grate's centre.
        b.sources[size_t(j)] = {at.x, at.y, at.z, smokeSeed(at)};
        if (steam) b.grates[size_t(j)] = grate;
        if (lightAt) {
            b.light[size_t(j) * 3] = lightAt(at);
            b.light[size_t(j) * 3 + 1] = lightAt(at + Vec3{0, 1.5f, 0});
            b.light[size_t(j) * 3 + 2] = lightAt(at + Vec3{0, 3.5f, 0});
        }
        if (grate[2] > 0) ++b.overGrates;
    }
    return b;
}

bool SmokeDraw::draw(const SmokeFrame& f) {
    // ready asks for both programs, whichever of them this draw uses.
    if (!ready() || !f.batch || f.batch->count == 0) return false;
    const SmokeBatch& b = *f.batch;
    gl::Program& p = f.steam ? *steam_ : *puffs_;
    p.use();
    p.setMat4("uView", f.view);
    p.setMat4("uProj", f.projection);
    p.setMat4("uInvProj", inverse(f.projection));
    p.setFloat("uTime", f.time);
    p.setVec3("uAmbient", f.ambient);
    p.setVec2("uViewport", float(f.width), float(f.height));
    setArray4(p, "uSources", b.sources);
    // Sends all 48 light vectors straight from memory, which relies on Vec3 being three packed
    // floats.
    glUniform3fv(p.uniform("uLight"), GLsizei(b.light.size()), &b.light[0].x);
    p.setInt("uFogEnable", f.fog ? 1 : 0);
    p.setVec3("uFogColor", f.fogColour);
    p.setVec2("uFogRange", f.fogStart, f.fogEnd);
    p.setInt("uDepth", 0);
    if (f.steam) {
        p.setVec3("uCameraPos", f.eye);
        p.setFloat("uWindX", 0.12f);
        setArray4(p, "uGrate", b.grates);
        // Three quads of six vertices per source: 5 sources make 15 instances.
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 3 * b.count);
    } else {
        p.setFloat("uDensity", 0.6f);
        p.setVec2("uWind", 0.3f, 0.1f);
        // The same 26 sets the instance count below, so the two must change together; 5 sources
        // make 130 puffs.
        p.setInt("uPerSource", 26);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, 26 * b.count);
    }
    return true;
}

} // namespace vorn::remastered
