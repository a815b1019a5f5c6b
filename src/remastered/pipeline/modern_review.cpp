// The review tour's frames and the object-id capture: the tour draws its stops through the
// frame driver with its own camera and debug view and saves each pair's last frame; the
// object-id view's frame is read back from the scene targets right after the scene pass.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/log.h"
#include "app/core/process_end.h"
#include "app/core/switches.h"
#include "remastered/pipeline/frame_support.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/post_units.h"

namespace vorn::remastered {
namespace {

// The world a tour frame draws (the frame's copy with the stop's camera, kept for the process)
// and the flag that keeps the tour from starting inside its own frame.
render::RenderWorld g_tourWorld;
bool g_tourDrawing = false;

// The back buffer of the default framebuffer, rows from the top, 8-bit RGB.
std::vector<uint8_t> readBackBuffer(int width, int height) {
    const size_t row = size_t(width) * 3;
    std::vector<uint8_t> bottomUp(row * size_t(height)), rows(bottomUp.size());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (int y = 0; y < height; ++y)
        std::memcpy(rows.data() + size_t(y) * row, bottomUp.data() + size_t(height - 1 - y) * row, row);
    return rows;
}

} // namespace

bool ModernPipeline::tourFrame(const render::RenderWorld& world, int width, int height) {
    if (!tour_.active || g_tourDrawing) return false;
    diagnostics::TourFrame f;
    const diagnostics::ReviewTour::Step step = tour_.next(!world.instances.empty(), f);
    if (step == diagnostics::ReviewTour::Step::Skip) return false;
    if (step == diagnostics::ReviewTour::Step::Done) endTour();

    const diagnostics::ReviewStop& stop = tour_.stops[size_t(f.stop)];
    g_tourWorld = world;
    g_tourWorld.camera.eye = stop.eye;
    g_tourWorld.camera.view = lookAt(stop.eye, stop.target, {0, 1, 0});
    g_tourWorld.quads.clear();
    g_tourWorld.topInstances.clear();
    if (!tour_.fog) g_tourWorld.fogEnabled = false;
    debugLevel_ = f.view;
    // Each stop's exposure starts afresh, not adapted from the stop before.
    if (f.newStop) resetExposure(*this);
    idCaptureNow_ = f.captureIds;
    idCapturePath_ = f.idPath;
    {
        const Inside inside(g_tourDrawing);
        render(g_tourWorld, width, height);
    }
    idCaptureNow_ = false;
    if (f.last && f.view != diagnostics::ReviewTour::kObjectIdView &&
        !diagnostics::writeRgbPng(f.picturePath, width, height, readBackBuffer(width, height)))
        tour_.noteWriteFailure();
    tour_.drawn();
    return true;
}

void ModernPipeline::endTour() {
    tour_.writeDone();
    logInfo("modern: review tour done");
    // A tour whose pictures did not all reach the folder does not end as a success.
    if (tour_.failures() > 0)
        logWarn("modern: review tour: {} of its files could not be written into {}", tour_.failures(), tour_.outDir);
    endProcessNow(tour_.exitCode());
}

void ModernPipeline::objectIdsAfterScene(const render::RenderWorld& world, int width, int height) {
    if (idCaptureNow_) {
        if (!captureObjectIds(world, width, height)) tour_.noteWriteFailure();
        return;
    }
    // VORN_IDS "frame:path": that frame of the object-id view, written at the path.
    const char* ids = switches::text(Switch::Ids);
    const char* colon = ids ? std::strchr(ids, ':') : nullptr;
    if (!colon || debugLevel_ != diagnostics::ReviewTour::kObjectIdView) return;
    if (std::atoi(ids) != int(frame_.drawn) + 1) return;
    idCapturePath_ = colon + 1;
    captureObjectIds(world, width, height);
}

bool ModernPipeline::captureObjectIds(const render::RenderWorld& world, int width, int height) {
    if (width <= 0 || height <= 0 || idCapturePath_.empty()) return false;
    std::vector<float> rgba(size_t(width) * size_t(height) * 4);
    GLint read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneTargets_.framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));

    std::vector<diagnostics::ObjectIdEntry> table;
    table.reserve(objectIds_.size());
    for (const ObjectId& id : objectIds_) table.push_back({id.source, id.mesh, id.level, {}});
    const diagnostics::ObjectIdCapture capture = diagnostics::countObjectIds(rgba.data(), width, height, table);
    return diagnostics::writeObjectIdFiles(capture, idCapturePath_, shading_.stageId, world.camera.eye);
}

} // namespace vorn::remastered
