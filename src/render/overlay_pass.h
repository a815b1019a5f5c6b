#pragma once
// Draws the frame's 2D list over the finished 3D image, in the order appended, mapping the
// 640 x 480 virtual screen onto the framebuffer (kept at 4:3 and centred unless the world
// says otherwise; anchored quads move into the side margins). The pane mask cuts the
// silhouettes of marked scene instances out of pane quads (kind 5).
#include <vector>

#include <GL/glew.h>

#include "gl/buffer.h"
#include "gl/program.h"
#include "gl/texture.h"
#include "render/world/quad2d.h"

namespace vorn::render {

class RenderWorld;

// The mapping of the virtual screen for one framebuffer size.
struct OverlayMapping {
    float scaleX = 1, scaleY = 1;   // "uScale"
    float offsetX = 0, offsetY = 0; // "uOffset", framebuffer pixels
    float margin = 0;               // side margin in virtual pixels (0 when stretched)
};
OverlayMapping overlayMapping(int width, int height, bool keepAspect);

class PaneMask {
public:
    PaneMask() = default;
    ~PaneMask() { release(); }
    PaneMask(const PaneMask&) = delete;
    PaneMask& operator=(const PaneMask&) = delete;

    // The mask of the world's instances of kind 6 when its 2D list holds a pane; 0 when
    // there is nothing to cut (its targets are then released) or the mask failed. Leaves
    // the framebuffer bindings, viewport and depth test as it found them.
    GLuint build(const RenderWorld& world, int width, int height);
    // Makes the 4x multisample R8 target and its resolve texture at that size.
    bool ensure(int width, int height);
    void release();

    bool disabled = false; // the program or the targets failed once: not tried again
    int width = 0;
    int height = 0;
    GLuint texture() const { return resolveTexture_; }

private:
    gl::Program program_;
    bool built_ = false;
    bool warned_ = false;
    GLuint msFbo_ = 0, msRenderbuffer_ = 0;
    GLuint resolveFbo_ = 0, resolveTexture_ = 0;
};

class OverlayPass {
public:
    static constexpr GLsizeiptr kInitialBufferBytes = 196608; // 1024 quads

    struct Vertex {
        float x, y; // virtual pixels
        float u, v;
        float r, g, b, a; // 0..1
    };
    static_assert(sizeof(Vertex) == 32);

    // Builds the program, then the vertex array; false when the program did not build.
    bool init();
    // The program, the stream buffer at its first size, the white texture and the samplers.
    bool buildProgram();
    // Vertex arrays are not shared between contexts: a pipeline that draws the overlay on a
    // second context drops and remakes it around that.
    void createVertexArray();
    void releaseVertexArray();

    // Draws the world's 2D list into the bound framebuffer of that size.
    void draw(const RenderWorld& world, int framebufferWidth, int framebufferHeight);

    GLsizeiptr bufferBytes() const { return buffer_.size; }
    PaneMask paneMask;

    // Whether the quad can be left out: blended by its alpha (or alpha-tested), with every
    // corner's alpha zero, it leaves the framebuffer as it was.
    static bool leavesNothing(const Quad2D& quad);

private:
    // The overlay program built six times: sampling with texture() or the alpha-weighted
    // filter or not at all for a white texel, with or without the pane cut (index:
    // alpha-weighted + 2 x pane + 4 x white). Each has its uniforms looked up once after it
    // is built; the frame's are sent to a variant when the frame first draws with it, the
    // alpha test only when it changes from its quad before.
    struct Uniforms {
        GLint scale = -1, offset = -1, framebuffer = -1, tex = -1, mask = -1, alphaTest = -1;
    };
    struct Variant {
        gl::Program program;
        Uniforms u;
        int alphaTest = -1; // the value last sent; -1 before the frame first draws with it
    };
    static constexpr int kVariants = 8;
    Variant variants_[kVariants];
    gl::VertexArray vertexArray_;
    gl::Buffer buffer_;
    std::vector<Vertex> staging_;
    gl::Texture white_;
    // Letters cut from a mipmapped atlas take the glyph sampler: one level sharper than the
    // trilinear one, since a letter's strokes are a texel or two of the layout the atlas is cut
    // by, which the next coarser level already blurs into its outline and the background.
    static constexpr float kGlyphLodBias = -1.0f;
    gl::Sampler linear_, nearest_, trilinear_, glyphs_;
};

} // namespace vorn::render
