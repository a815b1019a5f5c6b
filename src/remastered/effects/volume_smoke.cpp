/*
 * Turns one frame's blasts, plumes and missile trails into uniforms for a single ray-marched pass,
 * then lays the result over the scene. smokeSources cuts the trails into pieces beforehand, and
 * smokeVolumes estimates the sampling cost from the same counts. VolumeSmoke::march fills the
 * smoke and depth targets that composite reads, so composite belongs after a march that returned
 * true in the same frame.
 */
#include "remastered/effects/volume_smoke.h"

#include "remastered/effects/volume_composite.h"

#include <algorithm>
#include <cmath>

namespace vorn::remastered {
namespace {

// The smoke's cut ages: the puffs change most in the first second, so the pieces are short
// there and long later.
constexpr float kTrailCuts[] = {0.12f, 0.45f, 1.3f};

// Repacks the vectors into tight rows of three floats, as glUniform3fv reads them. The local array
// has kMaxTrailPieces rows and the upload uses count as given, so count must not exceed that; the
// callers here pass at most 8.
void setArray3(gl::Program& p, const char* name, const Vec3* values, int count) {
    float packed[kMaxTrailPieces][3] = {};
    for (int i = 0; i < count && i < kMaxTrailPieces; ++i) {
        packed[i][0] = values[i].x;
        packed[i][1] = values[i].y;
        packed[i][2] = values[i].z;
    }
    glUniform3fv(p.uniform(name), count, packed[0]);
}

} // namespace

int smokeSteps(SmokeKind kind) {
    switch (kind) {
    case SmokeKind::Ring:
    case SmokeKind::Column: return 28;
    case SmokeKind::Plume: return 20;
    case SmokeKind::Trail: return 16;
    }
    // Reached only by a value outside the four kinds, which then costs no steps.
    return 0;
}

bool SmokeBlasts::add(const Vec3& centre, float age, float size, float seed, float ground, float density,
                      const Vec3& at) {
    if (count >= kMaxSmokeBlasts) return false;
    // The three arrays run in parallel: one index describes one blast in all of them.
    const size_t i = size_t(count++);
    blasts[i] = {centre.x, centre.y, centre.z, age};
    info[i] = {size, seed, ground, density};
    light[i] = at;
    return true;
}

// Treats smoke age as running linearly along the straight line from the nozzle (age young) to the
// launcher (age t.age). Each piece is the stretch between two neighbouring cut ages. Trails are
// served in order, so once 16 pieces exist the later ones get none, and the last one served may
// lose its oldest pieces.
int smokeSources(std::span<const SmokeTrail> trails, float life, TrailPieces& out) {
    out = TrailPieces{};
    for (const SmokeTrail& t : trails) {
        if (out.count >= kMaxTrailPieces) break;
        if (!finite(t.launcher) || !finite(t.nozzle) || !std::isfinite(t.age) || !std::isfinite(t.young)) continue;
        const float young = t.young;
        if (young >= life) continue; // all of its smoke is gone
        // Smoke older than life is dropped, so a long-flying missile's trail stops short of the
        // launcher.
        const float old = std::min(life, t.age);
        // Skipped only when the trail has neither duration nor length; a trail with either one
        // still gives a piece.
        if (old - young < 1e-4f && length(t.launcher - t.nozzle) < 0.001f) continue;
        // Five entries suffice: young, up to three fixed cuts, and old. With young 0, age 5 and
        // life 3.2 the cuts are 0, 0.12, 0.45, 1.3 and 3.2, giving four pieces.
        float cuts[5];
        int n = 0;
        cuts[n++] = young;
        for (float c : kTrailCuts)
            if (c > young && c < old) cuts[n++] = c;
        cuts[n++] = old;
        // A span of 0 marks a trail too short-lived to divide by; along then returns 0 and both
        // ends fall on the nozzle.
        const float span = t.age - young > 1e-5f ? t.age - young : 0.0f;
        auto along = [&](float age) { return span > 0 ? (age - young) / span : 0.0f; };
        const Vec3 back = t.launcher - t.nozzle;
        for (int k = 0; k + 1 < n && out.count < kMaxTrailPieces; ++k) {
            const float g = cuts[k], h = cuts[k + 1];
            // For that same trail the oldest end has along(3.2) = 3.2 / 5 = 0.64, so it lies 64%
            // of the way back from the nozzle to the launcher.
            const Vec3 oldEnd = t.nozzle + back * along(h), youngEnd = t.nozzle + back * along(g);
            const size_t i = size_t(out.count++);
            out.a[i] = {oldEnd.x, oldEnd.y, oldEnd.z, h};
            out.b[i] = {youngEnd.x, youngEnd.y, youngEnd.z, g};
            const bool last = k + 2 == n, first = k == 0;
            // The first flag needs the oldest piece to reach the launch age as well: in the
            // example 3.2 is below 5, so it stays 0. The flame glow goes out once the missile has
            // ended, though the nozzle piece keeps its second flag.
            out.c[i] = {last && h >= t.age - 1e-4f ? 1.0f : 0.0f, first ? 1.0f : 0.0f, first && !t.ended ? 1.0f : 0.0f,
                        length(oldEnd - t.launcher)};
        }
    }
    return out.count;
}

int SmokeVolumes::steps() const {
    return (rings + columns) * smokeSteps(SmokeKind::Ring) + plumes * smokeSteps(SmokeKind::Plume) +
           trails * smokeSteps(SmokeKind::Trail);
}

// Applies the same caps as the march. Two blasts with densities 0.33 and -0.11, one live plume and
// four trail pieces give 2 rings, 1 column, 1 plume and 4 trails: 3 * 28 + 20 + 4 * 16 = 168
// steps.
SmokeVolumes smokeVolumes(const SmokeBlasts& blasts, std::span<const float> plumeStrengths, float plumeDensity,
                          float columnDensity, int trailPieces) {
    SmokeVolumes v;
    v.rings = std::clamp(blasts.count, 0, kMaxSmokeBlasts);
    // A blow's negative density fails this test, so it counts as a ring without a column.
    for (int i = 0; i < v.rings; ++i)
        if (blasts.info[size_t(i)][3] > 0 && columnDensity > 0) ++v.columns;
    if (plumeDensity > 0)
        for (size_t i = 0; i < plumeStrengths.size() && i < size_t(kMaxSmokePlumes); ++i)
            if (plumeStrengths[i] > 0) ++v.plumes;
    v.trails = std::clamp(trailPieces, 0, kMaxTrailPieces);
    return v;
}

bool VolumeSmoke::ready() const {
    return setup_.copy && setup_.copy->id && setup_.march && setup_.march->id && setup_.composite &&
           setup_.composite->id && setup_.noise;
}

bool VolumeSmoke::march(const VolumeSmokeFrame& f) {
    if (!ready() || !f.look || !f.blasts || !f.trails) return false;
    // Plumes need both their positions and their light; with either array absent they count as
    // zero.
    const int plumes = f.plumes && f.plumeLight ? std::clamp(f.plumeCount, 0, kMaxSmokePlumes) : 0;
    // Leaving here, before beginVolumeMarch, keeps the GL state and targets untouched on frames
    // without smoke.
    if (f.blasts->count < 1 && plumes == 0 && f.trails->count < 1) return false;
    const int w = smokeSide(f.width), h = smokeSide(f.height);
    if (!beginVolumeMarch(smoke_, depthCopy_, w, h, *setup_.copy, f.sceneDepth, setup_.emptyVertexArray))
        return false;

    // The depth copy has left its own framebuffer bound, so the smoke target must be bound before
    // the march draws.
    glBindFramebuffer(GL_FRAMEBUFFER, smoke_.fbo);
    gl::Program& p = *setup_.march;
    const SmokeLook& look = *f.look;
    const float wave = std::max(0.01f, f.waveSmoke);
    p.use();
    p.setInt("uDepth", 0);
    p.setInt("uNoise", 1);
    p.setMat4("uInvProj", inverse(f.projection));
    p.setMat4("uInvView", inverse(f.view));
    p.setVec3("uCamPos", f.eye);
    p.setVec3("uAmbient", f.ambient);
    p.setInt("uFrame", int(f.frame % 64));
    p.setFloat("uTime", f.time);
    p.setVec4("uLook", look.look);
    p.setVec4("uColumn", look.column);
    p.setVec2("uRing", look.ring[0], look.ring[1]);
    p.setVec2("uWind", 0.3f, 0.1f);

    const SmokeBlasts& b = *f.blasts;
    p.setInt("uBlastNum", std::clamp(b.count, 0, kMaxSmokeBlasts));
    // The whole fixed-size array is uploaded each time; uBlastNum says how many entries count.
    glUniform4fv(p.uniform("uBlasts"), kMaxSmokeBlasts, b.blasts[0].data());
    glUniform4fv(p.uniform("uBlastInfo"), kMaxSmokeBlasts, b.info[0].data());
    setArray3(p, "uBlastLight", b.light.data(), kMaxSmokeBlasts);

    // A plume density of 0 switches the plumes off here even when the frame supplies some.
    p.setInt("uPlumeNum", look.plume[0] > 0 ? plumes : 0);
    if (plumes > 0) {
        glUniform4fv(p.uniform("uPlumes"), plumes, f.plumes[0].data());
        setArray3(p, "uPlumeLight", f.plumeLight, plumes);
    }
    // The first component combines three factors: with the defaults 5 * 0.5 * 0.6 = 1.5.
    p.setVec4("uPlume", wave * look.plume[0] * look.look[0], look.plume[1], look.plume[2], look.plume[3]);
    p.setVec2("uPlumeWidth", look.plumeWidth[0], look.plumeWidth[1]);

    const TrailPieces& t = *f.trails;
    p.setInt("uTrailNum", t.count);
    glUniform4fv(p.uniform("uTrailA"), kMaxTrailPieces, t.a[0].data());
    glUniform4fv(p.uniform("uTrailB"), kMaxTrailPieces, t.b[0].data());
    glUniform4fv(p.uniform("uTrailC"), kMaxTrailPieces, t.c[0].data());
    p.setVec4("uTrail", look.trail);
    const SmokeTrailLamps& lamps = f.trailLamps;
    // Trail lamps are used only when there are trail pieces to light and all four arrays are
    // present, since each is dereferenced below.
    const int trailLamps = t.count > 0 && lamps.position && lamps.attenuation && lamps.direction && lamps.colour
                               ? std::clamp(lamps.count, 0, kMaxSmokeLamps)
                               : 0;
    p.setInt("uTrailLampNum", trailLamps);
    if (trailLamps > 0) {
        glUniform4fv(p.uniform("uTrailLampPos"), trailLamps, lamps.position[0].data());
        glUniform4fv(p.uniform("uTrailLampAtt"), trailLamps, lamps.attenuation[0].data());
        glUniform4fv(p.uniform("uTrailLampDir"), trailLamps, lamps.direction[0].data());
        setArray3(p, "uTrailLampColor", lamps.colour, trailLamps);
    }
    p.setVec3("uTrailSky", t.count > 0 ? lamps.sky : Vec3{});

    const int volumeLamps =
        f.lampPositions && f.lampColours ? std::clamp(f.lampCount, 0, kMaxSmokeLamps) : 0;
    p.setInt("uLightNum", volumeLamps);
    if (volumeLamps > 0) {
        // The frame's lamp arrays always hold eight entries, so all are sent whatever uLightNum
        // says. The colours lose their fourth component on the way to a three-float uniform.
        glUniform4fv(p.uniform("uLightPos"), kMaxSmokeLamps, (*f.lampPositions)[0].data());
        Vec3 colours[kMaxSmokeLamps];
        for (int i = 0; i < kMaxSmokeLamps; ++i) {
            const auto& c = (*f.lampColours)[size_t(i)];
            colours[i] = {c[0], c[1], c[2]};
        }
        setArray3(p, "uLightColor", colours, kMaxSmokeLamps);
    }
    p.setInt("uFogEnable", f.fog ? 1 : 0);
    p.setVec3("uFogColor", f.fogColour);
    p.setVec2("uFogRange", f.fogStart, f.fogEnd);

    // The units match the sampler numbers set above: 0 for the reduced depth, 1 for the noise.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, depthCopy_.colour);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_3D, setup_.noise);
    fullScreenTriangle(setup_.emptyVertexArray);
    glBindTexture(GL_TEXTURE_3D, 0);
    glActiveTexture(GL_TEXTURE0);
    return true;
}

void VolumeSmoke::composite(const VolumeSmokeFrame& f) {
    // Sets its state afresh instead of relying on what march left, so other drawing may come
    // between the two.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    compositeVolume(*setup_.composite, smoke_, depthCopy_, f.sceneDepth, f.width, f.height, setup_.emptyVertexArray);
}

} // namespace vorn::remastered
