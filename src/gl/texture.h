#pragma once
// An owned 2D texture and the recipe it is made with.
#include <filesystem>
#include <string>

#include <GL/glew.h>

namespace vorn::gl {

class Image;

struct TextureDesc {
    bool mipmaps = false; // a full mip chain; the minifying filter uses the levels
    bool clamp = false;   // CLAMP_TO_EDGE on S and T, else REPEAT
    bool linear = true;   // LINEAR filtering, else NEAREST
};

// Move-only; a move exchanges the contents (all but `original`), so the moved-from holder
// releases what the target held before.
class Texture {
public:
    GLuint id = 0;
    Texture* original = nullptr; // the 2001 texture of the same name, linked by the texture cache
    std::string name;            // the texture cache's key; empty for others
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    bool hasMips = false;
    // Level 0 is one opaque white texel (as create or update last wrote it): sampling it
    // gives white, so a draw may leave the sampling out.
    bool white = false;
    std::filesystem::path path; // the file it was read from

    Texture() = default;
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;

    // Defines level 0 (pixels may be null: storage only) and the sampling state; the
    // mip chain is made only when pixels were given. Leaves the texture bound.
    void create(int width, int height, GLenum internalFormat, GLenum format, GLenum type, const void* pixels,
                const TextureDesc& desc);
    // Takes over a texture made elsewhere; the one held before is deleted when it differs.
    void adopt(GLuint id, int width, int height, bool hasAlpha, bool hasMips);
    void bind(int unit) const;
    // Replaces the whole of level 0.
    void update(const void* pixels, GLenum format, GLenum type);

    // Decodes a PNG, BMP or TGA file and makes the texture from it (OpenGL makes the mip
    // levels when the desc asks for them). False, with the texture unchanged, when the
    // file cannot be decoded (logged).
    bool loadFile(const std::filesystem::path& file, const TextureDesc& desc);
    // The same from an image decoded elsewhere, in one call; its prepared levels, when it
    // has them and the desc asks for levels, are used as they are.
    void upload(const Image& image, const TextureDesc& desc);
    // The loader thread's upload: storage first, then level 0 and the prepared levels in
    // bands of rowsPerBand rows (OpenGL makes the levels when none were prepared).
    void uploadInSlices(const Image& image, const TextureDesc& desc, int rowsPerBand);

private:
    void exchange(Texture& other) noexcept;
    bool fourChannels_ = false; // made with an RGBA internal format
};

// Replaces one level of the bound texture from tightly packed RGBA8 pixels in bands of
// rowsPerBand rows, with a flush and a thread yield after each band (so that a loader
// thread never holds the driver for a whole large image). Returns the number of bands.
int uploadRowsInSlices(int rowsPerBand, int level, int width, int height, const unsigned char* pixels);

} // namespace vorn::gl
