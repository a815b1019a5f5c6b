/*
 * Resets the frame description member by member, so a new per-frame member carries its old value
 * into the next frame until it gets a line here.
 */
#include "render/world/render_world.h"

namespace vorn::render {

void RenderWorld::clear() {
    // clear() keeps each list's capacity, so a frame allocates nothing once the lists have grown.
    lights.clear();
    runtimeLights.clear();
    bakeLights.clear();
    instances.clear();
    dynamicMeshes.clear();
    quads.clear();
    glassBreaks.clear();
    effectRecords.clear();
    trailRibbons.clear();
    explosions.clear();
    rotorWash.clear();
    missiles.clear();
    bloodParticles.clear();
    bloodBursts.clear();
    blows.clear();
    pickups.clear();
    topInstances.clear();
    topLights.clear();
    // The stage's lengths, links, route and progress survive; just these two lists are refilled
    // per frame.
    stageData.entered.clear();
    stageData.views.clear();
    menuDoors.doors.clear();
    menuDoors.on = false;
    sparkFloors.clear();
    dropEdges.clear();
    titleProgress = -1;
    titleMoveStart = -1;
    titleMoveEnd = -1;
    titleSpeed = -1;
    titleStart = false;
    gameOver = false;
    gameOverSecond = false;
    gameOverTime = 0;
    menuWorld = false;
    rainOff = false;
    frameFlag = false;
    overlayState.chapter = -1;
    overlayState.loading = false;
    stageKey = {};
    // A borrowed pointer: dropping it keeps a frame that sets none from reading the previous
    // frame's list.
    hiddenNames = nullptr;
}

} // namespace vorn::render
