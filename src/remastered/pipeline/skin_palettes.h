#pragma once
// The uniform buffer through which every skinned draw reaches its bones: each skin's
// matrices are converted and uploaded once a frame into a palette (a slot of one shared
// buffer), and that slot is bound to the block "BonePalette" (binding 2) or, for the
// previous frame's bones, "PrevBonePalette" (binding 3).
#include <array>
#include <unordered_map>
#include <vector>

#include <GL/glew.h>

#include "app/core/math.h"

namespace vorn::remastered {

inline constexpr int kPaletteBones = 160;
inline constexpr int kPaletteBytes = kPaletteBones * 64; // 10240

// Binds the program's "BonePalette" block to binding point 2 when it has one.
void bindBonePaletteBlock(GLuint program);

// Bytes per palette for a uniform-buffer offset alignment: 10240 rounded up to a multiple.
int paletteStride(int alignment);

// The 64-byte record of one bone: rows 0 to 2 of the matrix, then the rotation of its
// normalised basis as a unit quaternion (x, y, z, w).
std::array<float, 16> boneRecord(const Mat4& m);

class SkinPalettes {
public:
    explicit SkinPalettes(int binding) : binding_(binding) {}
    ~SkinPalettes();
    SkinPalettes(const SkinPalettes&) = delete;
    SkinPalettes& operator=(const SkinPalettes&) = delete;

    // Makes the buffer with 16 palettes and logs the sizes; with the context current.
    void setup();
    // Starts a frame: no palette in use, the buffer specified again (orphaned).
    void beginFrame();
    // Makes the palette of those bones current (binds its range): converted and uploaded
    // the first time the address is seen this frame. A count above 160 copies and uploads 160
    // bones (one warning per mesh named, else per process). Nothing happens without a buffer,
    // bones or a count.
    void upload(const Mat4* bones, int count, const char* meshName = nullptr);
    // Resizes the buffer to n palettes, keeping what this frame wrote.
    void grow(int palettes);
    // Deletes the buffer (also done by the destructor).
    void release();

    int binding() const { return binding_; }
    GLuint buffer() const { return buffer_; }
    int stride() const { return stride_; }
    int capacity() const { return capacity_; }
    int used() const { return used_; }
    // The palette index of that address this frame, or -1.
    int paletteOf(const Mat4* bones) const;

private:
    int binding_;
    GLuint buffer_ = 0;
    int stride_ = kPaletteBytes;
    int capacity_ = 0;
    int used_ = 0;
    std::unordered_map<const Mat4*, int> index_;
    std::vector<float> mirror_;
};

} // namespace vorn::remastered
