#pragma once
// The hits of the pipeline's hit list drawn in their look: the remaster look hands them to
// HitLooks; the sprite look draws each from an animated sheet, "hit_sparks" for an ordinary
// blow and "finisher" for a strong one, as camera-facing quads added to the scene.
#include <span>
#include <vector>

#include "app/core/math.h"
#include "gl/buffer.h"
#include "gl/program.h"
#include "gl/texture.h"
#include "remastered/effects/fx_files.h"
#include "remastered/effects/hit_looks.h"

namespace vorn::remastered {

// The frame of a sheet a hit shows at its age: n key frames spread over the duration, the
// nearest frame (in-betweens included), and the fade of the last key frame over 1.5 key-frame
// lengths. False once the fade has reached 0.
struct SheetFrame {
    int frame = 0;
    float fade = 1;
};
bool sheetFrameAt(const FxSheet& sheet, float age, float duration, SheetFrame& out);

class HitSparks {
public:
    // What the pass draws with: the sprite look's program and its two sheets (both or the
    // look draws nothing), and the remaster look's renderer.
    struct Setup {
        gl::Program* spriteProgram = nullptr;
        const gl::Texture* sparksTexture = nullptr;
        const gl::Texture* finisherTexture = nullptr;
        FxSheet sparks, finisher;
        bool sheets = false;
        HitLooks* looks = nullptr;
    };
    // One frame's draw: the hit list, the pipeline time, the camera and the viewport height.
    struct Frame {
        std::span<const HitState> hits;
        HitLook look = HitLook::Remaster;
        float time = 0;
        Mat4 view, projection;
        Vec3 eye;
        int viewportHeight = 1;
    };

    void setUp(const Setup& setup) { setup_ = setup; }
    bool sheetsUsable() const { return setup_.sheets && setup_.spriteProgram && setup_.spriteProgram->id; }
    // Draws the active hits; afterwards depth writes and culling are on again (the caller makes
    // its program current). Nothing is drawn for an empty list.
    void draw(const Frame& frame);
    // The sprite look's quads of both passes (ordinary blows, then strong ones), as draw makes
    // them; the vertex lists stay until the next build.
    void buildSprites(const Frame& frame);
    const std::vector<float>& spriteVertices(int pass) const { return sprites_[size_t(pass)]; }
    const std::vector<HitLooks::Hit>& remasterHits() const { return looksHits_; }

private:
    void drawSprites(const Frame& frame);

    Setup setup_;
    std::vector<float> sprites_[2];
    std::vector<HitLooks::Hit> looksHits_;
    gl::VertexArray vertexArray_;
    gl::Buffer buffer_;
};

} // namespace vorn::remastered
