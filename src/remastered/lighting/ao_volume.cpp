/*
 * Bakes an occlusion volume and then a distance field on the GPU, spread over calls to update. A
 * new key makes begin collect the occluders, plan the grid and create the textures; each drawBatch
 * then renders eight depth views and adds their result to the volume, and bakeDirtField and finish
 * close the bake. step_ holds the place in that sequence, and plan_ and occluders_ carry the data
 * between steps. createPrograms has to succeed before the first bake, and the GL calls need a
 * current context. GPU times arrive later and are picked up by a following update.
 */
#include "remastered/lighting/ao_volume.h"

#include <algorithm>
#include <chrono>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "render/mesh_part.h"
#include "render/world/render_world.h"
#include "scene/model.h"
#include "shaders/modern.h"

namespace vorn::remastered {

bool countsAsOccluder(const render::MeshInstance& i) {
    if (!i.part || !i.material) return false;
    // A skinned mesh that comes without bones stands still and is not turned away here.
    if (i.part->skinned && i.bones) return false;
    const int kind = int(i.kind);
    if (kind >= 1 && kind <= 5) return false;
    // The names match anywhere in the mesh's name, not just at its start.
    for (const char* name : {"weapons:", "powerups:", "arrows:", "poligonalgfx"})
        if (i.part->name.find(name) != std::string::npos) return false;
    switch (i.material->blend) {
    case gl::BlendMode::Add:
    case gl::BlendMode::AddAlpha: return false;
    case gl::BlendMode::Alpha: return i.material->alphaTest;
    default: return true;
    }
}

AoVolume::~AoVolume() {
    releaseTextures();
    // releaseTextures drops the timers only while a bake is under way. Those of a finished bake
    // whose result was never collected are still here.
    if (!timeQueries_.empty()) glDeleteQueries(GLsizei(timeQueries_.size()), timeQueries_.data());
}

std::vector<shaders::ProgramText> AoVolume::programTexts() {
    using namespace shaders;
    return {
        {"modern.aoDepth", kShadowVS, kShadowFS, {}},
        {"modern.aoFill", kFullscreenVS, kAoFillFS, {}},
        {"modern.fieldCapture", kFieldCaptureVS, kFieldCaptureFS, {}},
        {"modern.fieldSplat", kFieldSplatVS, kFieldSplatFS, {}},
        {"modern.fieldResolve", kFullscreenVS, kFieldResolveFS, {}},
    };
}

bool AoVolume::createPrograms() {
    const std::vector<shaders::ProgramText> texts = programTexts();
    // Paired by index with programTexts, so both lists must keep the same order and length.
    gl::Program* programs[] = {&depth, &fill, &fieldCapture, &fieldSplat, &fieldResolve};
    for (size_t i = 0; i < texts.size(); ++i) {
        const shaders::ProgramText& t = texts[i];
        if (!programs[i]->build(t.name, t.vertex, t.fragment, t.defines)) return false;
        if (programs[i] == &depth) gl::bindUniformBlock(depth.id, "BonePalette", 2);
        GLint captured = 0; // a program handed back by a keep was linked for its capture already
        if (programs[i] == &fieldCapture) glGetProgramiv(fieldCapture.id, GL_TRANSFORM_FEEDBACK_VARYINGS, &captured);
        if (programs[i] == &fieldCapture && captured == 0) {
            // The triangles are read back through transform feedback of vWorld.
            const char* varyings[] = {"vWorld"};
            // Varyings take effect at the next link, hence the second glLinkProgram. That link may
            // move the uniforms, so the stored ones are cleared after it.
            glTransformFeedbackVaryings(fieldCapture.id, 1, varyings, GL_INTERLEAVED_ATTRIBS);
            glLinkProgram(fieldCapture.id);
            GLint linked = GL_FALSE;
            glGetProgramiv(fieldCapture.id, GL_LINK_STATUS, &linked);
            fieldCapture.uniforms.clear();
            if (linked != GL_TRUE) {
                logError("modern.fieldCapture: the transform feedback program did not link");
                return false;
            }
        }
    }
    emptyVertexArray_.bind();
    glBindVertexArray(0);
    // Bound by drawBatch in place of a texture for occluders that are not cut out.
    const unsigned char white[4] = {255, 255, 255, 255};
    whiteTexture_.create(1, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, white, gl::TextureDesc{false, false, true});
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

namespace {

double steadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Reads the material and the part without a check, so it may only be asked about instances that
// passed countsAsOccluder. An alpha-tested material without a usable texture counts as solid.
bool cutOut(const render::MeshInstance& i) {
    const MeshMaterial& m = *i.material;
    return (m.blend == gl::BlendMode::AlphaTest || m.alphaTest) && m.texture && m.texture->id && i.part->textured;
}

bool drawable(const render::MeshInstance& i) { return render::hasGeometry(i) && i.part->indexCount >= 3; }

GLuint makeVolumeTexture(GLenum internal, GLenum format, int nx, int ny, int nz) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_3D, t);
    // Depth and height are swapped: the third texture axis is the world's y. Each layer is thus a
    // horizontal slice that can be attached to a framebuffer and drawn in one pass.
    glTexImage3D(GL_TEXTURE_3D, 0, GLint(internal), nx, nz, ny, 0, format, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTexParameteri(GL_TEXTURE_3D, wrap, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_3D, 0);
    return t;
}

// Sets fixed values rather than those found on entry, so a caller that needs other state has to
// set it again.
void restoreState() {
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
}

// The triangles a field bake takes at most: 48 bytes each in one buffer, three texels each in
// its buffer texture.
size_t fieldTriangleBound() {
    GLint texels = 0;
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &texels);
    // One texel per vertex: a limit of 65536 texels allows 21845 triangles. A limit reported as 0
    // gives a bound of 0, and then no occluder enters the field.
    const size_t byTexels = texels > 0 ? size_t(texels) / 3 : 0;
    return std::min<size_t>(byTexels, size_t(4) << 20); // 4 Mi triangles: 192 MB of capture
}

} // namespace

bool AoVolume::update(std::span<const render::MeshInstance> instances, uint64_t key, bool whole) {
    report_.steps = 0;
    report_.finished = false;
    report_.gpuMsFresh = false;
    // Has to come before the key is looked at, since starting a new bake throws away the timers of
    // the last one.
    collectGpuTime();
    if (key == 0) {
        abandon();
        valid_ = false;
        // Forgetting the key means that a return to the former one starts a fresh bake.
        key_ = 0;
        return false;
    }
    if (key != key_) {
        abandon();
        // Stored before begin, so a set that yields nothing to bake is not tried again on each
        // call; step_ stays at -1 until the key changes.
        key_ = key;
        begin(instances);
    }
    if (step_ < 0) return valid_;

    // Started after begin, so the reported milliseconds cover the steps but not the collecting of
    // occluders or the making of textures.
    const double start = steadyMs();
    callStartMs_ = start;
    do {
        // With 64 directions in batches of 8, steps 0 to 7 draw and step 8 bakes the field. finish
        // sets step_ back to -1, which also ends the loop of a whole bake.
        if (step_ < kAoDirections / kAoBatch) {
            drawBatch(step_++);
        } else {
            bakeDirtField();
            finish();
        }
        ++report_.steps;
    } while (whole && step_ >= 0);
    const double ms = steadyMs() - start;
    stepsMs_ += ms;
    longestMs_ = std::max(longestMs_, ms);
    ++frames_;
    if (report_.finished) {
        report_.bakeMs = stepsMs_;
        report_.bakeFrames = frames_;
        report_.longestStepMs = longestMs_;
    }
    return valid_;
}

// Frees what only a running bake needs: its occluder list, depth array, framebuffer and timers.
// The partly filled volume textures stay until releaseTextures, and valid_ is left to the caller.
void AoVolume::abandon() {
    if (step_ < 0) return;
    step_ = -1;
    occluders_.clear();
    if (depthArray_) glDeleteTextures(1, &depthArray_);
    if (depthFramebuffer_) glDeleteFramebuffers(1, &depthFramebuffer_);
    depthArray_ = depthFramebuffer_ = 0;
    if (timing_) glEndQuery(GL_TIME_ELAPSED);
    timing_ = false;
    if (!timeQueries_.empty()) glDeleteQueries(GLsizei(timeQueries_.size()), timeQueries_.data());
    timeQueries_.clear();
}

void AoVolume::collectGpuTime() {
    if (timeQueries_.empty() || step_ >= 0) return;
    GLuint ready = 0;
    // Queries of one kind complete in order, so once the last is ready the others are too, and
    // reading them does not stall. While a bake runs more timers are still to come, so nothing is
    // read.
    glGetQueryObjectuiv(timeQueries_.back(), GL_QUERY_RESULT_AVAILABLE, &ready);
    if (!ready) return;
    double ns = 0;
    for (GLuint q : timeQueries_) {
        GLuint64 t = 0;
        glGetQueryObjectui64v(q, GL_QUERY_RESULT, &t);
        ns += double(t);
    }
    glDeleteQueries(GLsizei(timeQueries_.size()), timeQueries_.data());
    timeQueries_.clear();
    report_.gpuMs = ns / 1e6;
    report_.gpuMsFresh = true;
}

void AoVolume::begin(std::span<const render::MeshInstance> instances) {
    // Also clears valid_, so a bake spread over several calls answers false until its last step.
    releaseTextures();
    // A finished bake whose GPU time is still out is not told.
    if (!timeQueries_.empty()) glDeleteQueries(GLsizei(timeQueries_.size()), timeQueries_.data());
    timeQueries_.clear();
    stepsMs_ = longestMs_ = 0;
    frames_ = 0;
    report_.gpuMs = -1;
    report_.volumeBytes = report_.fieldBytes = 0;
    report_.fieldTriangles = 0;

    // 1. The occluders and their boxes.
    static const bool log = switches::set(Switch::AoLog);
    occluders_.clear();
    std::vector<OccluderBox> boxes;
    int unboxed = 0;
    for (const render::MeshInstance& i : instances) {
        if (!countsAsOccluder(i) || !drawable(i)) continue;
        OccluderBox box;
        if (!occluderBoxOf(*i.part, i.world, box)) {
            ++unboxed;
            continue;
        }
        if (log)
            logInfo("ao volume: occluder {} at ({:.2f},{:.2f},{:.2f})", i.part->name, double(box.centre.x),
                    double(box.centre.y), double(box.centre.z));
        occluders_.push_back(i);
        boxes.push_back(box);
    }
    if (unboxed > 0) logWarn("ao volume: {} occluder(s) without a finite box left out", unboxed);
    if (occluders_.empty()) return;

    // 2. The grid.
    plan_ = planAoGrid(boxes);
    if (plan_.far > 0) logWarn("ao volume: {} occluder(s) far from the stage left out of its bounds", plan_.far);
    if (!plan_.ok) {
        if (!plan_.refusal.empty()) logWarn("ao volume: {}", plan_.refusal);
        occluders_.clear();
        return;
    }

    // 3. The volume's textures, cleared layer by layer through the fill framebuffer, and the
    // depth array that one batch of directions shares.
    posTexture_ = makeVolumeTexture(GL_RGBA16F, GL_RGBA, plan_.nx, plan_.ny, plan_.nz);
    negTexture_ = makeVolumeTexture(GL_RG16F, GL_RG, plan_.nx, plan_.ny, plan_.nz);
    glGenFramebuffers(1, &fillFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, fillFramebuffer_);
    const GLenum both[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, both);
    glViewport(0, 0, plan_.nx, plan_.nz);
    // glClear obeys the scissor test and the colour mask, so either one left over from earlier
    // drawing would leave parts of the layers uncleared. The batches add onto these zeros.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 0);
    for (int l = 0; l < plan_.ny; ++l) {
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, posTexture_, 0, l);
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, negTexture_, 0, l);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Made once per bake and overwritten by each batch, so eight layers of 2048 x 2048 serve all
    // 64 directions.
    glGenTextures(1, &depthArray_);
    glBindTexture(GL_TEXTURE_2D_ARRAY, depthArray_);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT24, kAoDepthSize, kAoDepthSize, kAoBatch, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    glGenFramebuffers(1, &depthFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    report_.volumeBytes = plan_.textureBytes();
    boxMin = plan_.boxMin;
    boxSize = plan_.boxSize;
    voxel = plan_.voxelSize;
    // Set last, so that the early returns above leave no bake under way.
    step_ = 0;
}

void AoVolume::drawBatch(int batch) {
    GLuint query = 0;
    glGenQueries(1, &query);
    timeQueries_.push_back(query);
    // Only one GL_TIME_ELAPSED query can be active at a time, so each step has to end its own
    // before the next begins.
    glBeginQuery(GL_TIME_ELAPSED, query);
    timing_ = true;

    // The batch's eight depth views.
    glBindFramebuffer(GL_FRAMEBUFFER, depthFramebuffer_);
    // The framebuffer has no colour attachment, so it must neither draw to nor read from one.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glViewport(0, 0, kAoDepthSize, kAoDepthSize);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    // Both sides of a surface are drawn, so a one-sided wall also blocks the views that see it
    // from behind.
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glClearDepth(1);
    depth.use();
    // The program uses the shadow shaders' texts, so the options not wanted here are set to zero
    // explicitly.
    depth.setInt("uTex0", 0);
    depth.setInt("uSkinned", 0);
    depth.setInt("uInstanced", 0);
    depth.setInt("uMerged", 0);
    depth.setFloat("uLift", 0);
    depth.setFloat("uDither", 0);
    depth.setFloat("uAlphaRef", 0.5f);
    glActiveTexture(GL_TEXTURE0);
    // Batch 2 takes directions 16 to 23; layer i of the array holds direction first + i. The fill
    // below passes its matrices and directions from the same start.
    const int first = batch * kAoBatch;
    for (int i = 0; i < kAoBatch; ++i) {
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, depthArray_, 0, i);
        glClear(GL_DEPTH_BUFFER_BIT);
        depth.setMat4("uViewProj", plan_.viewProj[size_t(first + i)]);
        for (const render::MeshInstance& o : occluders_) {
            const bool cut = cutOut(o);
            depth.setMat4("uWorld", o.world);
            depth.setInt("uAlphaTest", cut ? 1 : 0);
            glBindTexture(GL_TEXTURE_2D, cut ? o.material->texture->id : whiteTexture_.id);
            render::drawPart(*o.part);
        }
    }
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);

    // The voxels' openness from those views, added to what the batches before found.
    glBindFramebuffer(GL_FRAMEBUFFER, fillFramebuffer_);
    const GLenum both[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, both);
    glViewport(0, 0, plan_.nx, plan_.nz);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Source and target are simply summed. The volume must not be cleared between batches, or the
    // earlier directions would be lost.
    glBlendFunc(GL_ONE, GL_ONE);
    fill.use();
    fill.setInt("uDepth", 0);
    fill.setMat4Array("uDirVP", &plan_.viewProj[size_t(first)], kAoBatch);
    // Reads 24 floats in a row starting at the first direction, which relies on Vec3 being three
    // packed floats.
    glUniform3fv(fill.uniform("uDirs"), kAoBatch, &plan_.directions[size_t(first)].x);
    fill.setInt("uCount", kAoBatch);
    glUniform1fv(fill.uniform("uInvWeight"), 6, plan_.invWeight.data());
    fill.setVec3("uMin", plan_.boxMin);
    fill.setVec3("uSize", plan_.boxSize);
    fill.setFloat("uBias", plan_.bias);
    fill.setFloat("uMaxOcc", plan_.maxOcclusion);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, depthArray_);
    // The fullscreen triangle has no vertex attributes, but a core profile still requires a bound
    // vertex array.
    emptyVertexArray_.bind();
    for (int l = 0; l < plan_.ny; ++l) {
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, posTexture_, 0, l);
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, negTexture_, 0, l);
        // The middle of the layer as a share of the box's height: layer 0 of 96 gives about 0.005.
        fill.setFloat("uY", (float(l) + 0.5f) / float(plan_.ny));
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    restoreState();
    glEndQuery(GL_TIME_ELAPSED);
    timing_ = false;
}

void AoVolume::finish() {
    glDeleteTextures(1, &depthArray_);
    glDeleteFramebuffers(1, &depthFramebuffer_);
    depthArray_ = depthFramebuffer_ = 0;
    occluders_.clear();
    step_ = -1;
    // Set even when bakeDirtField found no triangles; fieldTexture() is then 0 while the volume
    // itself is usable.
    valid_ = true;
    report_.finished = true;
}

void AoVolume::bakeDirtField() {
    GLuint query = 0;
    glGenQueries(1, &query);
    timeQueries_.push_back(query);
    glBeginQuery(GL_TIME_ELAPSED, query);
    timing_ = true;
    const double start = steadyMs();
    // stepsMs_ does not yet hold the current call, so the time since that call's start is added.
    logInfo("ao volume: {}x{}x{} voxels of {:.2f} over {:.0f}x{:.0f}x{:.0f}, {} occluders, {:.0f} ms", plan_.nx,
            plan_.ny, plan_.nz, double(plan_.voxelSize), double(plan_.boxSize.x), double(plan_.boxSize.y),
            double(plan_.boxSize.z), plan_.kept, stepsMs_ + (start - callStartMs_));

    // 1. The triangles of the solid, not cut-out occluders that meet the box.
    struct FieldTriangles {
        // Points into occluders_, which must not change until the records have been drawn; finish
        // clears it afterwards.
        const render::MeshInstance* instance;
        int first, count;
        float lowY, highY;
    };
    std::vector<FieldTriangles> records;
    const Vec3 boxMax = plan_.boxMin + plan_.boxSize;
    const size_t bound = fieldTriangleBound();
    size_t total = 0;
    int over = 0;
    for (const render::MeshInstance& o : occluders_) {
        if (cutOut(o)) continue;
        OccluderBox box;
        if (!occluderBoxOf(*o.part, o.world, box) || !boxesMeet(box.min, box.max, plan_.boxMin, boxMax)) continue;
        const size_t count = o.part->indexCount / 3;
        // An occluder goes in whole or not at all, and a later, smaller one may still fit: with 90
        // of 100 taken, 20 triangles are refused and the next 10 accepted.
        if (total + count > bound) {
            ++over;
            continue;
        }
        records.push_back({&o, int(total), int(count), box.min.y, box.max.y});
        total += count;
    }
    if (over > 0)
        logWarn("dirt field: {} occluder(s) left out: the field takes at most {} triangles", over, bound);
    if (total == 0) {
        // This way out must end the timer too, or the next step could not start one.
        glEndQuery(GL_TIME_ELAPSED);
        timing_ = false;
        return;
    }

    // 2. The cells.
    field_ = planDirtField(plan_.boxMin, plan_.boxSize);
    const FieldPlan& f = field_;

    // 3. The capture.
    GLuint buffer = 0, bufferTexture = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
    // Three vertices of four floats make 48 bytes a triangle.
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(total * 48), nullptr, GL_STATIC_COPY);
    fieldCapture.use();
    // Only the transformed vertices are wanted, so nothing is rasterised while they are captured.
    glEnable(GL_RASTERIZER_DISCARD);
    for (const FieldTriangles& r : records) {
        // Each capture writes from the start of its bound range, so each occluder gets its own:
        // first = 100 begins at byte 4800. The order in the buffer thereby matches the records,
        // which the splat relies on.
        glBindBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer, GLintptr(size_t(r.first) * 48),
                          GLsizeiptr(size_t(r.count) * 48));
        fieldCapture.setMat4("uWorld", r.instance->world);
        glBindVertexArray(r.instance->part->vertexArray->id);
        glBeginTransformFeedback(GL_TRIANGLES);
        glDrawElements(GL_TRIANGLES, GLsizei(r.count * 3), r.instance->part->indices32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                       nullptr);
        glEndTransformFeedback();
    }
    glDisable(GL_RASTERIZER_DISCARD);
    glBindVertexArray(0);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    glGenTextures(1, &bufferTexture);
    glBindTexture(GL_TEXTURE_BUFFER, bufferTexture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, buffer);
    glBindTexture(GL_TEXTURE_BUFFER, 0);

    // 4. The targets: the field, one slice of nearest distances, their framebuffers.
    glGenTextures(1, &fieldTexture_);
    glBindTexture(GL_TEXTURE_3D, fieldTexture_);
    // Laid out like the volume, with height as the third axis, so that slice j is layer j.
    glTexImage3D(GL_TEXTURE_3D, 0, GL_R8, f.nx, f.nz, f.ny, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glTexParameteri(GL_TEXTURE_3D, wrap, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_3D, 0);
    GLuint slice = 0;
    glGenTextures(1, &slice);
    glBindTexture(GL_TEXTURE_2D, slice);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, f.nx, f.nz, 0, GL_RED, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    // One framebuffer keeps the slice of nearest distances, the other receives the finished layer
    // of the field.
    GLuint framebuffers[2] = {0, 0};
    glGenFramebuffers(2, framebuffers);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, slice, 0);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, f.nx, f.nz);
    emptyVertexArray_.bind();

    // 5. A slice at a time: the nearest surface by minimum blending, then its stored value.
    for (int j = 0; j < f.ny; ++j) {
        const float sliceY = f.min.y + (float(j) + 0.5f) * f.cell;
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[0]);
        // Under minimum blending the cleared value is a ceiling: a cell that no triangle reaches
        // keeps 0.5.
        glClearColor(0.5f, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_BLEND);
        glBlendEquation(GL_MIN);
        glBlendFunc(GL_ONE, GL_ONE);
        fieldSplat.use();
        fieldSplat.setInt("uTris", 0);
        fieldSplat.setFloat("uSliceY", sliceY);
        fieldSplat.setFloat("uBand", kFieldBand);
        fieldSplat.setVec3("uMin", f.min);
        fieldSplat.setVec3("uSize", f.size);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_BUFFER, bufferTexture);
        for (const FieldTriangles& r : records) {
            // Skips occluders too far above or below to matter: one from 0 to 3 m is drawn only
            // for slices between -0.5 and 3.5 m.
            if (sliceY < r.lowY - kFieldBand || sliceY > r.highY + kFieldBand) continue;
            fieldSplat.setInt("uFirst", r.first);
            // One four-vertex strip per triangle. Instance numbers start at 0 in each draw, so
            // uFirst tells the shader where this occluder's triangles begin.
            glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, r.count);
        }
        // The resolve pass has to overwrite its layer, so blending goes off before it and is
        // switched on again for the next slice.
        glBlendEquation(GL_FUNC_ADD);
        glDisable(GL_BLEND);
        glBindTexture(GL_TEXTURE_BUFFER, 0);

        glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[1]);
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, fieldTexture_, 0, j);
        fieldResolve.use();
        fieldResolve.setInt("uEnc", 0);
        fieldResolve.setFloat("uBand", kFieldBand);
        glBindTexture(GL_TEXTURE_2D, slice);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // 6. What the field leaves behind.
    glDeleteFramebuffers(2, framebuffers);
    glDeleteTextures(1, &slice);
    glDeleteTextures(1, &bufferTexture);
    glDeleteBuffers(1, &buffer);
    restoreState();
    glEndQuery(GL_TIME_ELAPSED);
    timing_ = false;
    // Published from the field's plan, not the volume's: whole cells can make the field slightly
    // larger than the box.
    fieldMin = f.min;
    fieldSize = f.size;
    report_.fieldBytes = f.textureBytes();
    report_.fieldTriangles = int(total);
    logInfo("dirt field: {}x{}x{} cells of {:.2f}, {} triangles, {:.0f} ms", f.nx, f.ny, f.nz, double(f.cell), total,
            steadyMs() - start);
}

void AoVolume::releaseTextures() {
    // Stops a running bake first, since its remaining steps would draw into the textures deleted
    // below.
    abandon();
    GLuint textures[] = {posTexture_, negTexture_, fieldTexture_};
    for (GLuint t : textures)
        if (t) glDeleteTextures(1, &t);
    if (fillFramebuffer_) glDeleteFramebuffers(1, &fillFramebuffer_);
    // With the names zeroed a second call deletes nothing, so begin and the destructor can both
    // call this freely.
    posTexture_ = negTexture_ = fieldTexture_ = fillFramebuffer_ = 0;
    valid_ = false;
}

} // namespace vorn::remastered
