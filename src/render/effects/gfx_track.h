#pragma once
// The 2001 game's sprite effects (hit flashes, sparks, dust, glows): flip-books of
// textured quads that face the camera. A GfxSet holds the frames a stage definition lists
// per gfx type; a GfxTrack plays a timed sequence of frames at the places it is given.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/core/json_util.h"
#include "app/core/math.h"
#include "render/world/blend_mode.h"
#include "render/world/classic_material.h"
#include "render/world/render_world.h"

namespace vorn::gl {
class Texture;
class TextureCache;
} // namespace vorn::gl

namespace vorn::render {

// One sprite frame; corners in the sprite's own space.
struct Quad3D {
    std::array<DynamicVertex, 4> corners{};
    gl::Texture* texture = nullptr; // from the texture cache; null draws white
};

inline constexpr int kGfxTypes = 10;

struct GfxSet {
    std::array<std::vector<Quad3D>, kGfxTypes> frames;
    std::vector<Vec3> positions;
};

// The stage definition key of a gfx type's frames ("general.Gfx1Frame" ...).
const char* gfxFrameKey(int type);
// The seconds over which setupGfxTrack lays out a type's frames.
float gfxTypeDuration(int type);

// Fills the set from a stage definition's "gfx" object, textures through the cache. A
// frame value of the wrong type throws the JSON library's or the colour reader's error,
// which reaches the stage load.
void loadGfxFrames(GfxSet& set, const nlohmann::json& gfx, gl::TextureCache& textures);

// Texture by asset name, null when there is none.
using GfxTextureLookup = std::function<gl::Texture*(const std::string& name)>;

// The same with any texture lookup.
void loadGfxFramesWith(GfxSet& set, const nlohmann::json& gfx, const GfxTextureLookup& lookup);

using vorn::parseHexColour;

class GfxTrack {
public:
    struct Instance {
        int32_t frame = 0; // index into frames
        Vec3 position;     // in track space
    };
    static constexpr int kMaxInstances = 20;

    static std::unique_ptr<GfxTrack> create();

    // Keeps times ascending; a frame at an existing time, or less than 1e-5 s after one, is
    // ignored.
    void addFrame(float time, const Quad3D& frame);
    void clear();
    void setKind(EffectKind k) { kind = k; }
    void setVisible(bool v) { visible = v; }
    void setInstances(const Instance* list, int count);
    // Shows the frame of that time at one position; false (nothing changed) before the
    // first frame. After the last frame the last one stays.
    bool place(float time, const Vec3& position);
    ClassicMaterial* materialFor(gl::Texture* texture);
    void draw(RenderWorld& world);

    std::vector<float> times; // start time of each frame
    std::vector<Quad3D> frames;
    std::vector<Instance> instances;
    bool visible = true;
    Mat4 transform;
    gl::BlendMode blend = gl::BlendMode::Add;
    EffectKind kind = EffectKind::GfxSprite;
    std::vector<std::unique_ptr<ClassicMaterial>> materials; // one per texture drawn
    std::vector<DynamicVertex> scratch;                      // the last draw's vertices
    float cursor = -1;                                       // frame index plus fraction at the last place

private:
    int frameAt(float time) const;
};

// Clears the track and spreads the type's frames evenly over the type's duration.
void setupGfxTrack(const GfxSet& set, GfxTrack& track, int type);

} // namespace vorn::render
