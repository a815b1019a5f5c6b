/*
 * Turns bone matrices into 64-byte records and keeps them in one uniform buffer, split into slots
 * of stride_ bytes. setup has to come first, since beginFrame and upload do nothing without a
 * buffer. Each frame beginFrame empties the slots, then upload fills one for every new bone
 * address and binds it, or binds the slot that address already has. The address index, the used
 * count and the CPU mirror describe the same slots and must stay in step.
 */
#include "remastered/pipeline/skin_palettes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "app/core/log.h"
#include "gl/program.h"

namespace vorn::remastered {

void bindBonePaletteBlock(GLuint program) { gl::bindUniformBlock(program, "BonePalette", 2); }

// Adding a - 1 and dropping the remainder rounds up. An alignment of 256 gives 10495 - 255 =
// 10240; one of 4096 gives 14335 - 2047 = 12288. The floor of 16 also keeps the stride divisible
// by 4, which the float mirror relies on.
int paletteStride(int alignment) {
    const int a = std::max(alignment, 16);
    return (a + kPaletteBytes - 1) - (a + kPaletteBytes - 1) % a;
}

std::array<float, 16> boneRecord(const Mat4& m) {
    std::array<float, 16> r{};
    // The matrix is stored by columns and the record by rows, so the translation in m.m[12] to
    // m.m[14] lands in r[3], r[7] and r[11]. The fourth row is dropped, so only affine bones
    // survive the conversion.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) r[size_t(row * 4 + col)] = m.m[col * 4 + row];
    // The rotation of the normalised basis columns.
    float R[3][3];
    // Dividing by the length takes the scale out of each column. A column of almost no length is
    // kept as it is, to avoid dividing by zero.
    for (int col = 0; col < 3; ++col) {
        float c[3] = {m.m[col * 4], m.m[col * 4 + 1], m.m[col * 4 + 2]};
        const float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        for (int row = 0; row < 3; ++row) R[row][col] = len > 1e-8f ? c[row] / len : c[row];
    }
    float x, y, z, w;
    const float trace = R[0][0] + R[1][1] + R[2][2];
    // Each branch divides by four times a component that is large enough there. The identity has
    // trace 3, so s = 4 and w = 1; a half turn about x has trace -1 and takes the next branch,
    // with s = 4 and x = 1.
    if (trace > 0) {
        const float s = 2.0f * std::sqrt(trace + 1.0f);
        w = s / 4;
        x = (R[2][1] - R[1][2]) / s;
        y = (R[0][2] - R[2][0]) / s;
        z = (R[1][0] - R[0][1]) / s;
    } else if (R[0][0] > R[1][1] && R[0][0] > R[2][2]) {
        const float s = 2.0f * std::sqrt(1.0f + R[0][0] - R[1][1] - R[2][2]);
        x = s / 4;
        y = (R[0][1] + R[1][0]) / s;
        z = (R[0][2] + R[2][0]) / s;
        w = (R[2][1] - R[1][2]) / s;
    } else if (R[1][1] > R[2][2]) {
        const float s = 2.0f * std::sqrt(1.0f + R[1][1] - R[0][0] - R[2][2]);
        y = s / 4;
        x = (R[0][1] + R[1][0]) / s;
        z = (R[1][2] + R[2][1]) / s;
        w = (R[0][2] - R[2][0]) / s;
    } else {
        const float s = 2.0f * std::sqrt(1.0f + R[2][2] - R[0][0] - R[1][1]);
        z = s / 4;
        x = (R[0][2] + R[2][0]) / s;
        y = (R[1][2] + R[2][1]) / s;
        w = (R[1][0] - R[0][1]) / s;
    }
    const float len = std::sqrt(x * x + y * y + z * z + w * w);
    if (len > 0) {
        x /= len;
        y /= len;
        z /= len;
        w /= len;
    }
    r[12] = x;
    r[13] = y;
    r[14] = z;
    r[15] = w;
    return r;
}

SkinPalettes::~SkinPalettes() { release(); }

// Zeroing the name lets this run twice, as when the destructor follows an explicit call.
void SkinPalettes::release() {
    if (buffer_) glDeleteBuffers(1, &buffer_);
    buffer_ = 0;
    capacity_ = used_ = 0;
    index_.clear();
    mirror_.clear();
}

void SkinPalettes::setup() {
    GLint alignment = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    stride_ = paletteStride(alignment);
    GLint maxBlock = 0;
    glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &maxBlock);
    logInfo("modern: bone palettes: {} bones max, {} B per palette (offset alignment {}, max block {})", kPaletteBones,
            stride_, std::max<GLint>(alignment, 16), maxBlock);
    index_.max_load_factor(1.0f);
    index_.rehash(8);
    glGenBuffers(1, &buffer_);
    grow(16);
}

void SkinPalettes::grow(int palettes) {
    capacity_ = palettes;
    mirror_.resize(size_t(capacity_) * size_t(stride_) / 4, 0.0f);
    glBindBuffer(GL_UNIFORM_BUFFER, buffer_);
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(capacity_) * stride_, nullptr, GL_STREAM_DRAW);
    // glBufferData has just discarded the contents, so the slots written this frame are sent again
    // from the mirror; their index entries stay valid.
    if (used_ > 0) glBufferSubData(GL_UNIFORM_BUFFER, 0, GLsizeiptr(used_) * stride_, mirror_.data());
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

void SkinPalettes::beginFrame() {
    if (!buffer_) return;
    used_ = 0;
    // The same address may hold a new pose next frame, so no entry may outlive its frame.
    index_.clear();
    glBindBuffer(GL_UNIFORM_BUFFER, buffer_);
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(capacity_) * stride_, nullptr, GL_STREAM_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

int SkinPalettes::paletteOf(const Mat4* bones) const {
    auto it = index_.find(bones);
    return it == index_.end() ? -1 : it->second;
}

namespace {

// One warning per mesh (the skins of one mesh share their bone count), or one per process for
// skins drawn without a name.
void warnTooManyBones(int count, const char* meshName) {
    static std::mutex lock;
    static std::set<std::string> warned;
    static bool warnedUnnamed = false;
    std::lock_guard<std::mutex> guard(lock);
    if (!meshName || !*meshName) {
        if (std::exchange(warnedUnnamed, true)) return;
        logWarn("modern: a skin has {} bones, the palette holds {}", count, kPaletteBones);
        return;
    }
    if (!warned.insert(meshName).second) return;
    logWarn("modern: a skin has {} bones, the palette holds {} (mesh {})", count, kPaletteBones, meshName);
}

} // namespace

void SkinPalettes::upload(const Mat4* bones, int count, const char* meshName) {
    if (!buffer_ || !bones || count < 1) return;
    int palette = paletteOf(bones);
    if (palette < 0) {
        if (count > kPaletteBones) {
            warnTooManyBones(count, meshName);
            count = kPaletteBones;
        }
        // Growing comes before the slot is counted and before the mirror pointer is taken, because
        // the resize can move the mirror.
        if (used_ == capacity_) grow(2 * capacity_);
        palette = used_++;
        index_.emplace(bones, palette);
        float* at = mirror_.data() + size_t(palette) * size_t(stride_) / 4;
        for (int b = 0; b < count; ++b) {
            const std::array<float, 16> rec = boneRecord(bones[b]);
            std::memcpy(at + size_t(b) * 16, rec.data(), sizeof rec);
        }
        glBindBuffer(GL_UNIFORM_BUFFER, buffer_);
        glBufferSubData(GL_UNIFORM_BUFFER, GLintptr(palette) * stride_, GLsizeiptr(count) * 64, at);
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
    }
    // Runs for known addresses too, since another skin may have been bound in between. The offset
    // is a multiple of the stride and so of the required alignment.
    glBindBufferRange(GL_UNIFORM_BUFFER, GLuint(binding_), buffer_, GLintptr(palette) * stride_, stride_);
}

} // namespace vorn::remastered
