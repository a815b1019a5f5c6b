// The grass pass: each grass field's blades as instances of one triangle strip that the scene
// shader bends, thins and shades; its cells culled, thinned and sorted on the processor.
#include <algorithm>
#include <cmath>

#include "app/core/switches.h"
#include "remastered/assets/geometry_library.h"
#include "remastered/pipeline/grass.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "scene/model.h"

namespace vorn::remastered {

// Each blade takes 32 bytes, two vec4s read at attribute locations 9 and 10 and advanced once per
// instance. Starting at blade first is done by shifting the pointers: with first 100, location 10
// begins at byte 100 * 32 + 16 = 3216. The pointers are stored in the bound vertex array, so the
// field's own array must be bound before the call.
void ModernPipeline::bindGrassInstances(const GrassField& field, int first) {
    glBindBuffer(GL_ARRAY_BUFFER, field.vertexBuffer);
    for (int k = 0; k < 2; ++k) {
        const GLuint loc = GLuint(9 + k);
        glEnableVertexAttribArray(loc);
        const size_t offset = size_t(first) * 32 + size_t(k) * 16;
        glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(offset));
        glVertexAttribDivisor(loc, 1);
    }
}

void ModernPipeline::drawGrass(const render::RenderWorld& world) {
    if (!services_ || !settings_.geometry || switches::set(Switch::NoGrass)) return;
    struct Patch {
        const render::MeshInstance* instance;
        const GrassField* field;
    };
    std::vector<Patch> patches;
    std::vector<Vec3> characters;
    for (const render::MeshInstance& i : world.instances) {
        // Gathered before the part and material test, so a skinned instance pushes the grass even
        // when it has neither.
        if (isSkinned(i)) characters.push_back(centres_.centreOf(i));
        if (!i.part || !i.material) continue;
        if (const GrassField* f = services_->grassFor(i.part)) patches.push_back({&i, f});
    }
    if (patches.empty()) return;

    const Mat4& v = world.camera.view;
    const Vec3 forward = normalize(Vec3{v.m[2], v.m[6], v.m[10]});
    const auto pushers = grassPushers(characters, world.camera.eye, forward);
    const bool solid = permissions_.solid;
    // The variant is chosen before current() is taken, because every uniform below goes to that
    // one program.
    if (solid) scene_.use(true, false, false, false);
    setShadingRateImage(solid && shadingRateInUse_);
    gl::Program& prog = scene_.current();
    const GrassLook look = GrassLook::of(settings_);
    // Room for eight vec4s, the count uploaded below. Unused entries stay zero and uPusherCount
    // tells how many are filled.
    float packed[32] = {};
    for (size_t k = 0; k < pushers.size(); ++k)
        for (size_t c = 0; c < 4; ++c) packed[k * 4 + c] = pushers[k][c];
    glUniform4fv(prog.uniform("uPushers"), 8, packed);
    prog.setInt("uPusherCount", int(pushers.size()));
    prog.setVec2("uGrassFade", look.fadeStart, look.fadeEnd);
    prog.setFloat("uGrassDensity", look.density);
    // Blades are instanced through their own attributes, so the mesh paths for instancing and
    // skinning are turned off here.
    prog.setInt("uInstanced", 0);
    prog.setInt("uSkinned", 0);
    prog.setInt("uSkinnedReceiver", 0);
    prog.setFloat("uDither", 0);

    DrawCounters& stats = drawStats_[size_t(statsRow_)];
    GrassPlan plan;
    for (const Patch& patch : patches) {
        const render::MeshInstance& inst = *patch.instance;
        const GrassField& field = *patch.field;
        if (!field.vertexArray || field.bladeCount <= 0) continue;
        services_->setMaterialUniforms(prog, world, *inst.material, inst.part);
        // Set after the material so that these states win over it: blades are drawn without
        // blending, write depth and show both sides.
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glDisable(GL_CULL_FACE);
        prog.setInt("uGrass", 1);
        prog.setFloat("uGrassWidth", look.widthFor(field.width));
        prog.setVec2("uGrassTone", field.tone, field.lush);
        // The same matrix goes to the shader and to the cell planning, so cells are culled where
        // their blades are drawn.
        const Mat4 world2 = field.hasTransform ? multiply(field.transform, inst.world) : inst.world;
        prog.setMat4("uWorld", world2);
        int indices[kMaxFrameLights];
        float scores[kMaxFrameLights];
        const int lights = services_->lightsForDraw(inst, indices, scores);
        prog.setInt("uLightNum", lights);
        if (lights > 0) glUniform1iv(prog.uniform("uLightIdx"), lights, indices);
        glBindVertexArray(field.vertexArray);
        // No run has -1 segments, so the first run of each field sends its count.
        int segments = -1;
        // A strip of 2 * seg + 2 vertices gives 2 * seg triangles: 3 segments and 100 blades make
        // 8 vertices and 600 triangles. A run that starts past blade 0 shifts the pointers and
        // puts them back, so the field's vertex array is left at its start.
        auto drawRun = [&](int first, int blades, int seg) {
            if (first != 0) bindGrassInstances(field, first);
            if (seg != segments) {
                prog.setInt("uGrassSegments", seg);
                segments = seg;
            }
            glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 2 * seg + 2, blades);
            if (first != 0) bindGrassInstances(field, 0);
            ++stats.draws;
            stats.instances += blades;
            stats.triangles += int64_t(2 * seg) * blades;
            grassBlades_ += blades;
        };
        bindGrassInstances(field, 0);
        if (culling_.switches.grass && !field.cells.empty()) {
            planGrassCells(field.cells, world2, world.camera.eye, culling_.mainPlanes, look,
                           switches::set(Switch::GrassUnsorted), plan);
            for (const GrassDraw& d : plan.draws) drawRun(d.first, d.blades, d.segments);
            culling_.counters.add(CullSlot::Grass, double(plan.tested), double(plan.culled));
            // The plan is reused for the next field, so its counts are cleared once reported and
            // are not added twice.
            plan.tested = plan.culled = 0;
        } else {
            drawRun(0, field.bladeCount, look.nearSegments);
        }
    }
    // Cleared while the grass variant is still current, since mesh draws use the same program.
    prog.setInt("uGrass", 0);
    if (solid) scene_.use(false, false, false, false);
    glEnable(GL_CULL_FACE);
    glBindVertexArray(0);
}

} // namespace vorn::remastered
