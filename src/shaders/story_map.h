#pragma once
// GLSL texts of the story map's seven programs ("storymap.*"). As everywhere, a text holds no
// "#version" line: the program builder adds it.
namespace vorn::shaders {

// The 2D vertex stage: a pixel position with a top-left origin (attribute 0) to clip space,
// two attribute floats (attribute 1) passed on as vAttr.
extern const char* const kStoryMapQuadVS;
// The fragment stages: the shaded map (over the full-screen triangle of kFullscreenVS), the
// route ribbons, the label sprites, the chapter markers, the text boxes, the number badge
// and the panel's soft backdrop.
extern const char* const kStoryMapFS;
extern const char* const kStoryMapLineFS;
extern const char* const kStoryMapSpriteFS;
extern const char* const kStoryMapRingFS;
extern const char* const kStoryMapPillFS;
extern const char* const kStoryMapBadgeFS;
extern const char* const kStoryMapBackdropFS;

} // namespace vorn::shaders
