/*
 * Defines, fills, replaces and releases one GL texture together with the size and flags that
 * describe it. upload either passes the pixels straight to create or, for an image with prepared
 * levels, goes to uploadInSlices, which has create make empty storage and then fills it band by
 * band. uploadRowsInSlices takes no texture and writes to the one its caller left bound to
 * GL_TEXTURE_2D, so nothing may rebind that target in between. The GL calls need a current
 * context, and that includes the destructor once an id is held.
 */
#include "gl/texture.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "gl/image.h"

namespace vorn::gl {
namespace {

// RGBA and BGRA can share one test because all four bytes must be 255. Null pixels or another type
// give false, which costs a draw its shortcut but not its result.
bool oneWhiteTexel(int w, int h, GLenum format, GLenum type, const void* pixels) {
    if (w != 1 || h != 1 || !pixels || type != GL_UNSIGNED_BYTE || (format != GL_RGBA && format != GL_BGRA))
        return false;
    const auto* p = static_cast<const unsigned char*>(pixels);
    return p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
}

} // namespace

Texture::~Texture() {
    if (id) glDeleteTextures(1, &id);
}

// Deletes nothing. A member added to the class must be added here too, or a move would leave it
// with the wrong holder.
void Texture::exchange(Texture& o) noexcept {
    std::swap(id, o.id);
    std::swap(width, o.width);
    std::swap(height, o.height);
    std::swap(hasAlpha, o.hasAlpha);
    std::swap(hasMips, o.hasMips);
    std::swap(white, o.white);
    std::swap(fourChannels_, o.fourChannels_);
    std::swap(name, o.name);
    std::swap(path, o.path);
}

// This object starts with id 0, so the source ends up empty and its destructor deletes nothing.
Texture::Texture(Texture&& other) noexcept { exchange(other); }

Texture& Texture::operator=(Texture&& other) noexcept {
    if (this != &other) exchange(other);
    return *this;
}

void Texture::create(int w, int h, GLenum internalFormat, GLenum format, GLenum type, const void* pixels,
                     const TextureDesc& desc) {
    // A second create keeps the id and redefines its storage.
    if (!id) glGenTextures(1, &id);
    width = w;
    height = h;
    fourChannels_ = internalFormat == GL_RGBA8 || internalFormat == GL_RGBA;
    // Other internal formats may drop channels: the same texel in GL_RED samples as (1, 0, 0, 1),
    // not white.
    white = fourChannels_ && oneWhiteTexel(w, h, format, type, pixels);
    glBindTexture(GL_TEXTURE_2D, id);
    // Rows come without padding; under GL's default alignment of 4, a 9-byte row of three RGB
    // pixels would be read as 12.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), w, h, 0, format, type, pixels);
    const GLint wrap = desc.clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    const GLint mag = desc.linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    GLint min = mag;
    if (desc.mipmaps) min = desc.linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    // With null pixels there is nothing to generate levels from, though the filter already asks
    // for them; uploadInSlices defines them and sets the flag itself.
    hasMips = desc.mipmaps && pixels;
    if (hasMips) glGenerateMipmap(GL_TEXTURE_2D);
}

void Texture::adopt(GLuint newId, int w, int h, bool alpha, bool mips) {
    // Adopting the id already held must not delete it.
    if (id && id != newId) glDeleteTextures(1, &id);
    id = newId;
    width = w;
    height = h;
    hasAlpha = alpha;
    hasMips = mips;
    // The contents are unknown here; clearing fourChannels_ also keeps a later update from setting
    // white.
    white = false;
    fourChannels_ = false;
}

// Leaves this unit active, so later GL_TEXTURE_2D calls act on it.
void Texture::bind(int unit) const {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, id);
}

void Texture::update(const void* pixels, GLenum format, GLenum type) {
    white = fourChannels_ && oneWhiteTexel(width, height, format, type, pixels);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Writes into existing storage without allocating, so create or adopt must have come first.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, type, pixels);
}

bool Texture::loadFile(const std::filesystem::path& file, const TextureDesc& desc) {
    Image image;
    if (!image.load(file)) return false;
    upload(image, desc);
    return true;
}

void Texture::upload(const Image& image, const TextureDesc& desc) {
    // Levels made ahead go up as they are, in one band each.
    if (desc.mipmaps && !image.mips.empty()) {
        uploadInSlices(image, desc, image.height);
        return;
    }
    create(image.width, image.height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.get(), desc);
    hasAlpha = image.hasAlpha;
    path = image.path;
}

void Texture::uploadInSlices(const Image& image, const TextureDesc& desc, int rowsPerBand) {
    create(image.width, image.height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, desc);
    int levels = 1;
    if (desc.mipmaps) {
        int w = image.width, h = image.height;
        // Halves with a floor of 1 until both sides are 1: 5 x 3 gives 2 x 1, then 1 x 1, so
        // levels ends at 3.
        while (w > 1 || h > 1) {
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
            glTexImage2D(GL_TEXTURE_2D, levels, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            ++levels;
        }
    }
    uploadRowsInSlices(rowsPerBand, 0, image.width, image.height, image.pixels.get());
    if (desc.mipmaps) {
        if (!image.mips.empty()) {
            int w = image.width, h = image.height;
            // mips[i] belongs to level i + 1 and must hold w * h * 4 bytes at the size halved
            // here; entries past the chain are ignored.
            for (size_t i = 0; i < image.mips.size() && int(i) + 1 < levels; ++i) {
                w = std::max(1, w / 2);
                h = std::max(1, h / 2);
                uploadRowsInSlices(rowsPerBand, int(i) + 1, w, h, image.mips[i].data());
            }
        } else {
            // Has to follow the level 0 rows, from which the levels are computed.
            glGenerateMipmap(GL_TEXTURE_2D);
        }
    }
    // create left this false because it got null pixels.
    hasMips = desc.mipmaps;
    hasAlpha = image.hasAlpha;
    path = image.path;
}

int uploadRowsInSlices(int rowsPerBand, int level, int width, int height, const unsigned char* pixels) {
    if (height <= 0) return 0;
    // A band of no rows would never get past the first row.
    const int band = rowsPerBand > 0 ? rowsPerBand : height;
    int bands = 0;
    for (int y = 0; y < height; y += band) {
        // The last band may be shorter: 10 rows in bands of 4 go up as 4, 4 and 2, and the result
        // is 3.
        const int rows = std::min(band, height - y);
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, y, width, rows, GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels + size_t(y) * size_t(width) * 4);
        glFlush();
        std::this_thread::yield();
        ++bands;
    }
    return bands;
}

} // namespace vorn::gl
