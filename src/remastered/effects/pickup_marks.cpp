/*
 * Draws the ground rings and the glowing texts of the pick-ups in two independent passes, each
 * with its own program and blending. The rings ignore the depth test and get the scene's depth as
 * a texture, while the texts are real meshes tested against the depth buffer. Both passes leave
 * blending off and depth writes and culling on, and the object keeps only its setup and what it
 * needs to limit the log.
 */
#include "remastered/effects/pickup_marks.h"

#include <algorithm>
#include <cmath>

#include "app/core/log.h"
#include "render/mesh_part.h"
#include "scene/model.h"

namespace vorn::remastered {

float markerPhase(const render::EffectRecord& m, float time) {
    if (m.age >= 0) return m.age;
    // The place shifts the phase so that neighbouring markers do not pulse together. At x = 1, z =
    // 1 and time 0.3 the sum is 0.98 + 0.5 = 1.48, and the phase is 0.48.
    const float v = std::fabs(m.position.x * 0.37f + m.position.z * 0.61f) + time / 0.6f;
    return v - std::floor(v);
}

void PickupMarks::drawMarkers(const MarkerFrame& f) {
    if (!f.camera || !setup_.marker || !setup_.marker->id) return;
    const render::Camera& c = *f.camera;
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_CULL_FACE);
    // With the front faces culled each pixel of the box is shaded once, and the marker stays
    // visible when the camera stands inside the box. The depth test must be off, as the far side
    // may lie behind the ground.
    glCullFace(GL_FRONT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    gl::Program& p = *setup_.marker;
    p.use();
    p.setMat4("uView", c.view);
    p.setMat4("uProj", c.projection);
    p.setMat4("uInvProj", inverse(c.projection));
    p.setMat4("uInvView", inverse(c.view));
    p.setVec3("uCamPos", c.eye);
    p.setVec2("uViewport", float(f.width), float(f.height));
    p.setInt("uFogEnable", f.fog ? 1 : 0);
    p.setVec2("uFogRange", f.fogStart, f.fogEnd);
    p.setInt("uDepth", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, f.depth);
    glBindVertexArray(setup_.emptyVertexArray);
    for (const render::EffectRecord& m : f.markers) {
        p.setVec4("uMarker", m.position.x, m.position.y, m.position.z, kMarkerRadius);
        p.setFloat("uPhase", markerPhase(m, f.time));
        p.setFloat("uTime", f.time);
        p.setFloat("uStrength", setup_.strength);
        glDrawArrays(GL_TRIANGLES, 0, 36);
    }
    glBindVertexArray(0);
    // Culling must go back to the back faces, because later passes that only enable it would
    // otherwise lose their front faces.
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    // Logged only when the number of markers changes, not every frame.
    if (f.markers.size() != lastMarkers_) {
        lastMarkers_ = f.markers.size();
        logInfo("modern: pick-up markers: {} (frame {})", f.markers.size(), f.frameNumber);
    }
}

bool PickupMarks::drawTexts(const TextFrame& f) {
    if (!f.camera || !setup_.text || !setup_.text->id) return false;
    // Counting first lets a frame without texts return before any GL state is changed. The filter
    // has to match the one in the drawing loop below.
    size_t count = 0;
    for (const render::MeshInstance& i : f.instances)
        if (i.kind == render::InstanceKind::PickupText && render::hasGeometry(i) && i.opacity > 0) ++count;
    if (count == 0) return false;
    // At most one line a second; the very low starting value of lastTextLog_ lets the first one
    // through.
    if (f.time - lastTextLog_ >= 1) {
        lastTextLog_ = f.time;
        logInfo("modern: power-up texts glowing: {} (frame {})", count, f.frameNumber);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl::Program& p = *setup_.text;
    p.use();
    p.setMat4("uView", f.camera->view);
    p.setMat4("uProj", f.camera->projection);
    p.setFloat("uTime", f.time);
    p.setVec3("uEye", f.camera->eye);
    p.setVec4("uLook", setup_.look);
    for (const render::MeshInstance& i : f.instances) {
        if (i.kind != render::InstanceKind::PickupText || !render::hasGeometry(i) || !(i.opacity > 0)) continue;
        // The part's name decides the colour: green when it contains "life", orange otherwise.
        const bool life = i.part->name.find("life") != std::string::npos;
        p.setVec3("uColor", life ? Vec3{0.12f, 0.85f, 0.25f} : Vec3{1.0f, 0.62f, 0.12f});
        p.setFloat("uFade", std::clamp(i.opacity, 0.0f, 1.0f));
        p.setMat4("uWorld", i.world);
        render::drawPart(*i.part);
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    return true;
}

} // namespace vorn::remastered
