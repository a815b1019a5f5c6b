/*
 * Does two separate jobs for explosions: it turns the world's reports into entries of the blast
 * list, and it draws the shell meshes as blended fire. Reports repeat from frame to frame, so
 * registerExplosions recognises a known blast by place and time of birth before it adds one. The
 * draw shares nothing with that list; it takes the shells straight from the mesh instances and
 * their age from the material through shellLife.
 */
#include "remastered/effects/explosion_shells.h"

#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "gl/texture.h"
#include "render/mesh_part.h"
#include "scene/model.h"

namespace vorn::remastered {

// The height plays no part, and the same place gives the same seed. For x = 2, z = 1 the sum is
// 104.21, which wraps to 7.21; the result stays in [0, 97).
float explosionSeed(const Vec3& p) { return std::fmod(std::fabs(p.z * 78.233f + p.x * 12.9898f), 97.0f); }

int registerExplosions(std::span<const render::WorldExplosion> explosions, std::vector<HitBlast>& blasts, float time,
                       const render::Camera& camera) {
    int made = 0;
    for (const render::WorldExplosion& e : explosions) {
        // The birth stays put while the age grows, which is what makes repeated reports
        // comparable: age 0.2 at time 10 and age 0.3 at time 10.1 both give 9.8.
        const float birth = time - e.age;
        HitBlast* known = nullptr;
        for (HitBlast& b : blasts) {
            const Vec3 d = b.position - e.position;
            // 0.25 is the squared distance, so half a metre. The list is searched anew for each
            // report, and fromHit is not looked at: a nearby blast of any origin counts as known.
            if (dot(d, d) < 0.25f && std::fabs(b.birth - birth) < 0.5f) known = &b;
        }
        if (known) {
            known->strength = std::max(known->strength, e.strength);
            continue;
        }
        HitBlast b;
        b.position = e.position;
        b.birth = birth;
        b.strength = std::max(0.0f, e.strength);
        b.phase = explosionSeed(e.position);
        const bool ground = e.ground > -1e30f;
        b.groundHeight = ground ? e.ground : e.position.y - 1;
        b.fromHit = 0;
        pushBlast(blasts, b);
        ++made;
        const Mat4& v = camera.view;
        // The third row of the column-major view matrix is its depth axis in world space; it
        // serves only the logged distance.
        const Vec3 forward{v[2], v[6], v[10]};
        logInfo("modern: explosion at ({:.2f},{:.2f},{:.2f}), camera ({:.2f},{:.2f},{:.2f}), {:.2f} m ahead of it, "
                "smoke from {:.2f} ({})",
                e.position.x, e.position.y, e.position.z, camera.eye.x, camera.eye.y, camera.eye.z,
                dot(e.position - camera.eye, forward), b.groundHeight,
                ground ? "the game's ground" : "no ground: 1 m under it");
    }
    return made;
}

// The alpha byte runs backwards: 255 gives 0, 64 gives about 0.75 and 0 gives 1.
float shellLife(const MeshMaterial& m) { return std::clamp(1 - float(m.textureFactor >> 24) / 255.0f, 0.0f, 1.0f); }

int ExplosionShells::draw(std::span<const render::MeshInstance> instances, const render::Camera& camera, float time) {
    if (!program_ || !program_->id) return 0;
    auto isShell = [](const render::MeshInstance& i) {
        return i.kind == render::InstanceKind::Shell && i.material && render::hasGeometry(i);
    };
    // Leaves before any GL state is touched, so a frame without shells costs no state changes and
    // keeps the current program.
    if (std::none_of(instances.begin(), instances.end(), isShell)) return 0;
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl::Program& p = *program_;
    p.use();
    p.setMat4("uView", camera.view);
    p.setMat4("uProj", camera.projection);
    p.setVec3("uCamPos", camera.eye);
    p.setFloat("uTime", time);
    p.setInt("uTex", 0);
    int drawn = 0;
    for (const render::MeshInstance& i : instances) {
        if (!isShell(i)) continue;
        const scene::GpuMesh& part = *i.part;
        p.setMat4("uWorld", i.world);
        p.setFloat("uT", shellLife(*i.material));
        const Vec3 extent = part.boundsMax - part.boundsMin; // inverted when the part has no box
        const float diagonal = extent.x < 0 || extent.y < 0 || extent.z < 0 ? 0.0f : length(extent);
        // Brings meshes of different sizes to a common scale: a diagonal of 4 gives 0.5. A part
        // without a box has diagonal 0, and the floor of 0.001 keeps the division finite.
        p.setFloat("uScale", 2 / std::max(0.001f, diagonal));
        // Taken from the translation in x and z, so shells at different places churn differently;
        // x = 10, z = 0 gives 31.7, which wraps to 0.7.
        p.setFloat("uSeed", std::fmod(std::fabs(i.world[12] * 3.17f + i.world[14] * 7.31f), 31.0f));
        const gl::Texture* t = i.material->texture;
        glActiveTexture(GL_TEXTURE0);
        // Without a usable texture the white one is bound and uTexAlpha is 0, so nothing is left
        // over from the shell before.
        glBindTexture(GL_TEXTURE_2D, t && t->id ? t->id : white_);
        p.setInt("uTexAlpha", t && t->id && t->hasAlpha ? 1 : 0);
        render::drawPart(part);
        ++drawn;
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    return drawn;
}

} // namespace vorn::remastered
