#pragma once
// How blows look in the modern pipeline: the 2001 sprite, or the remaster's procedural
// flash, glint, sparks and rings drawn by HitLooks in one additive draw.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "app/core/math.h"
#include "gl/buffer.h"
#include "gl/program.h"
#include "render/world/identity.h"
#include "shaders/program_text.h"

namespace vorn::remastered {

enum class HitLook : int { Sprite = 0, Remaster = 1 };

// Sprite when VORN_HIT_LOOK is exactly "sprite", else Remaster.
HitLook defaultHitLook();
// "sprite" or "remaster".
const char* hitLookName(HitLook look);

// One playing hit look, made from a blow of the render world and followed while it is listed.
struct HitState {
    render::FighterIdentity source;
    int32_t slot = 0; // which of the fighter's blows
    Vec3 position;    // refreshed every frame
    float birth = 0;  // pipeline time minus the blow's age, refreshed every frame
    float phase = 0;  // in [0, 97), fixed at creation
    uint8_t blocked = 0;
    float age = 0;          // the blow's age as last seen
    int32_t strong = 0;     // the strong burst's direction 1 to 4, 0 not strong
    float lifetime = 0.28f; // of the sprite sheet's animation
    int32_t warp = 0;       // 0 none, 1 blow, 2 strong, 3 an explosion's
    float groundHeight = 0;
    uint8_t flag = 0;
    Vec3 direction{1, 0, 0}; // horizontal, from the fighter towards the hit
};

// A blast wave: from an explosion's warp of a blow (strength 0) or an explosion shell.
struct HitBlast {
    Vec3 position;
    float birth = 0;
    float strength = 0;
    float phase = 0; // in [0, 97)
    float groundHeight = 0;
    uint8_t fromHit = 0;
};

inline constexpr size_t kMaxBlasts = 8;

// Appends a blast wave, the oldest giving way when eight are kept.
void pushBlast(std::vector<HitBlast>& blasts, const HitBlast& blast);

// The frame and step counts of a sprite sheet, which decide how long its animation shows.
struct SheetCounts {
    int frames = 29;
    int steps = 4;
};

// How long a hit look plays: in the remaster look 0.5 s (x 1.3 strong, x 0.8 blocked); in the
// sprite look its sheet's animation (the hit sparks' for an ordinary blow, the finisher's
// for a strong one) with half a frame's grace.
float hitLifetime(const HitState& hit, HitLook look, const SheetCounts& sparks, const SheetCounts& finisher);
// Removes, keeping the order, every hit older (now minus birth) than its lifetime.
void dropExpiredHits(std::vector<HitState>& hits, float now, HitLook look, const SheetCounts& sparks,
                     const SheetCounts& finisher);

// The short light of a hit's flash: its colour (black once the flash has faded under 1 %) and,
// in position, the hit point moved 0.35 m towards the eye. Strong is its strong burst or a
// warp above a blow's.
Vec3 hitFlashLight(const HitState& hit, float age, const Vec3& eye, Vec3& position);

// One vertex of the remaster look's elements: position and kind, the quad corner with the
// element's life and seed, the linear HDR colour, four parameters of the kind.
struct HitLookVertex {
    float pos[4];
    float info[4];
    float colour[4];
    float par[4];
};
static_assert(sizeof(HitLookVertex) == 64);

enum class HitLookKind : int { Flash = 0, Glint = 1, Spark = 2, Ring = 3 };

// The remaster look: a flash, a star glint, a burst of sparks and rings per hit, built on the
// processor every frame into one vertex list and drawn additively in one call.
class HitLooks {
public:
    // One playing hit as the look sees it.
    struct Hit {
        Vec3 position;
        Vec3 direction{1, 0, 0}; // horizontal, from the attacker towards the point of impact
        float age = 0;           // seconds since its birth
        float seed = 0;          // 0..97
        bool blocked = false;
        bool strong = false; // a strong burst, or a strong warp
    };
    // The camera the quads face: its eye, right and up axes and one pixel's size at 1 m.
    struct View {
        Vec3 eye, right{1, 0, 0}, up{0, 1, 0};
        float pixelSize = 0.001f;
        static View of(const Mat4& view, const Mat4& projection, const Vec3& eye, int viewportHeight);
    };

    HitLooks();
    // Builds "modern.hit_looks" once; true when built (also on later calls).
    bool buildProgram();
    bool built() const { return built_; }
    static shaders::ProgramText programText();

    // Builds the elements of every hit and draws them (depth tested, no depth writes, no
    // culling, additive colour that leaves the target's alpha). The caller restores depth
    // writes, culling and its program; a frame with no element makes no draw.
    void draw(std::span<const Hit> hits, const Mat4& view, const Mat4& projection, const Vec3& eye,
              int viewportHeight);
    // The elements of one hit, appended to the list (in the order flash, glint, sparks, rings).
    void buildElements(const Hit& hit, const View& view);
    const std::vector<HitLookVertex>& vertices() const { return vertices_; }
    void clearVertices() { vertices_.clear(); }
    // The colour factor every element takes (VORN_HIT_BRIGHT, 0.7 by default, read once).
    float brightness() const { return brightness_; }
    void setBrightness(float b) { brightness_ = std::max(0.0f, b); }

    gl::Program program;

private:
    void emitQuad(const View& view, const Vec3& centre, float halfSize, float angle, HitLookKind kind, float t,
                  float seed, const Vec3& colour, const float (&par)[4]);
    void addSpark(const View& view, const Vec3& head, const Vec3& tail, float width, float t, float seed,
                  Vec3 colour, float tailRadius, float headWhite);
    void addElement(const Vec3& centre, const Vec3& axisU, const Vec3& axisV, HitLookKind kind, float t, float seed,
                    const Vec3& colour, const float (&par)[4]);

    gl::VertexArray vertexArray_;
    gl::Buffer buffer_;
    bool built_ = false;
    std::vector<HitLookVertex> vertices_;
    float brightness_ = 0.7f;
};

} // namespace vorn::remastered
