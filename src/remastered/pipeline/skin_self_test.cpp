/*
 * Skins the same points on the GPU and on the CPU and measures how far apart they land.
 * skinSelfTest builds a small transform-feedback program, uploads a decoy palette and then the
 * real bones, captures the skinned positions and compares each with skinReference. It needs a
 * current context and palettes that have been set up. It starts a new palette frame before and
 * after the draw, which drops whatever slots were in use, so it belongs outside a frame's drawing.
 */
#include "remastered/pipeline/skin_self_test.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/core/log.h"
#include "gl/program.h"
#include "remastered/pipeline/skin_palettes.h"
#include "scene/model.h"
#include "shaders/modern.h"

namespace vorn::remastered {
namespace {

Mat4 quatBone(float half, Vec3 axis, Vec3 t) {
    const Vec3 a = normalize(axis);
    const float s = std::sin(half);
    return Mat4::fromQuatTranslation(Quat{std::cos(half), s * a.x, s * a.y, s * a.z}, t);
}

struct InfluenceSet {
    std::array<int, 4> joints;
    std::array<float, 4> weights;
};

// The first four sets tie a point to one bone each, and the others blend two to four. The last one
// has weights adding up to 3, so the sum check holds only if the quantiser normalises them.
constexpr InfluenceSet kSets[10] = {
    {{0, 0, 0, 0}, {1, 0, 0, 0}},
    {{1, 0, 0, 0}, {1, 0, 0, 0}},
    {{2, 0, 0, 0}, {1, 0, 0, 0}},
    {{3, 0, 0, 0}, {1, 0, 0, 0}},
    {{0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}},
    {{2, 3, 0, 0}, {0.7f, 0.3f, 0, 0}},
    {{1, 2, 3, 0}, {0.6f, 0.3f, 0.1f, 0}},
    {{0, 1, 2, 3}, {0.25f, 0.25f, 0.25f, 0.25f}},
    {{3, 2, 1, 0}, {0.4f, 0.3f, 0.2f, 0.1f}},
    {{1, 0, 0, 0}, {2.0f, 1.0f, 0, 0}},
};

} // namespace

std::array<Mat4, 4> skinTestBones() {
    return {quatBone(0.45f, {0.3f, 1.0f, 0.2f}, {0.5f, 1.2f, -0.3f}),
            quatBone(-0.65f, {1.0f, 0.1f, -0.4f}, {-0.8f, 0.4f, 1.1f}),
            multiply(multiply(scaling({1.1f, 0.9f, 1.0f}), Mat4::rotationY(2.1f)), translation({0.2f, -0.6f, 0.9f})),
            translation({3.0f, 0.0f, -2.0f})};
}

// If the shader read the first slot instead of the bound one, points would come out ten times too
// far from the origin, well beyond the error limits.
std::array<Mat4, 4> skinTestDecoy() {
    const Mat4 ten = scaling({10, 10, 10});
    return {ten, ten, ten, ten};
}

std::vector<SkinTestVertex> skinTestVertices() {
    std::vector<SkinTestVertex> out;
    for (int g = 0; g < 10; ++g)
        for (int i = 0; i < 3; ++i) {
            SkinTestVertex v;
            // Spreads the points so that no coordinate is shared by all: group 9, point 2 sits at
            // (0.5, 1.05, 0).
            v.position = {0.1f * float(g) - 0.4f, 0.3f * float(i) + 0.05f * float(g), 0.2f - 0.1f * float(i)};
            const scene::QuantizedWeights q = scene::quantizeSkinWeights(kSets[g].joints, kSets[g].weights);
            v.joints = q.joints;
            v.weights = q.weights;
            out.push_back(v);
        }
    return out;
}

// Blends the matrices first and transforms once. Dividing a weight by 255 matches what GL does
// with a normalised unsigned byte, so both sides start from the same weights.
Vec3 skinReference(const SkinTestVertex& v, const std::array<Mat4, 4>& bones) {
    Mat4 m;
    for (float& f : m.m) f = 0;
    for (int k = 0; k < 4; ++k) {
        const float w = float(v.weights[size_t(k)]) / 255.0f;
        // The clamp to 3 keeps a stray joint index inside the four bones.
        const Mat4& b = bones[std::min<size_t>(v.joints[size_t(k)], 3)];
        for (int e = 0; e < 16; ++e) m.m[e] += w * b.m[e];
    }
    const float x = v.position.x, y = v.position.y, z = v.position.z;
    Vec3 p{m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12], m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13],
           m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14]};
    const float w = m.m[3] * x + m.m[7] * y + m.m[11] * z + m.m[15];
    if (w != 1.0f && w != 0.0f) p = p / w;
    return p;
}

std::string skinTestVertexText() {
    // The #version line has to precede the shared text. The position is a constant because nothing
    // is rasterised; only vOut is captured.
    return std::string("#version 330 core\n") + shaders::kSkinCommon +
           "\nlayout(location = 0) in vec3 aPos;\nout vec3 vOut;\nvoid main() { vOut = (skinMatrix() * vec4(aPos, "
           "1.0)).xyz; "
           "gl_Position = vec4(0.0); }\n";
}

SkinTestResult skinSelfTest(SkinPalettes& palettes) {
    SkinTestResult r;
    // Clears errors left by earlier code, so that the check at the end sees only the test's own.
    while (glGetError() != GL_NO_ERROR) {}
    const std::vector<SkinTestVertex> vertices = skinTestVertices();
    const std::array<Mat4, 4> bones = skinTestBones();
    const std::array<Mat4, 4> decoy = skinTestDecoy();
    r.sumsTo255 = true;
    // The bytes are promoted to int before adding, so a sum of 256 is seen as 256 and does not
    // wrap to 0.
    for (const SkinTestVertex& v : vertices)
        if (v.weights[0] + v.weights[1] + v.weights[2] + v.weights[3] != 255) r.sumsTo255 = false;

    const std::string text = skinTestVertexText();
    const char* src = text.c_str();
    GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    GLuint program = glCreateProgram();
    char infoLog[2048] = {};
    if (ok == GL_TRUE) {
        glAttachShader(program, shader);
        const char* varyings[] = {"vOut"};
        // The captured outputs take effect at link time, so they are named before glLinkProgram.
        glTransformFeedbackVaryings(program, 1, varyings, GL_INTERLEAVED_ATTRIBS);
        glLinkProgram(program);
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (ok != GL_TRUE) glGetProgramInfoLog(program, sizeof infoLog, nullptr, infoLog);
    } else {
        glGetShaderInfoLog(shader, sizeof infoLog, nullptr, infoLog);
    }
    // A shader still attached to a program is only marked for deletion, so this does not disturb
    // the linked program.
    glDeleteShader(shader);
    if (ok != GL_TRUE) {
        logError("skin selftest: the shader does not build: {} FAIL", infoLog);
        glDeleteProgram(program);
        return r;
    }
    r.built = true;
    gl::bindUniformBlock(program, "BonePalette", 2);

    GLuint vao = 0, vbo = 0, feedback = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    static_assert(sizeof(SkinTestVertex) == 20, "the test's vertices are 20 tightly packed bytes");
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(SkinTestVertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(11);
    // The integer form hands the joints over as whole numbers, whereas the weights below are
    // normalised, 255 becoming 1.0.
    glVertexAttribIPointer(11, 4, GL_UNSIGNED_BYTE, 20, reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(12);
    glVertexAttribPointer(12, 4, GL_UNSIGNED_BYTE, GL_TRUE, 20, reinterpret_cast<const void*>(16));
    glGenBuffers(1, &feedback);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, feedback);
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(vertices.size() * 12), nullptr, GL_STATIC_READ);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, feedback);

    // The decoy takes slot 0 and the bones slot 1, a non-zero offset. The order matters twice,
    // because the last upload is also the one left bound for the draw.
    palettes.beginFrame();
    palettes.upload(decoy.data(), 4);
    palettes.upload(bones.data(), 4);

    glUseProgram(program);
    glEnable(GL_RASTERIZER_DISCARD);
    // Capturing points writes one position per vertex in draw order, so result i belongs to vertex
    // i.
    glBeginTransformFeedback(GL_POINTS);
    glDrawArrays(GL_POINTS, 0, GLsizei(vertices.size()));
    glEndTransformFeedback();
    glDisable(GL_RASTERIZER_DISCARD);
    std::vector<float> out(vertices.size() * 3, 0.0f);
    glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(out.size() * sizeof(float)), out.data());

    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vec3 ref = skinReference(vertices[i], bones);
        const float d = length(Vec3{out[i * 3], out[i * 3 + 1], out[i * 3 + 2]} - ref);
        // A first weight of 255 means one bone moves the point alone. Such points have the tighter
        // limit of 1e-5, since blending adds rounding and is allowed 5e-5.
        float& worst = vertices[i].weights[0] == 255 ? r.rigidError : r.blendedError;
        worst = std::max(worst, d);
    }

    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    glUseProgram(0);
    glDeleteBuffers(1, &feedback);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    // The test's matrices are local, so their addresses must leave the index before they go out of
    // scope.
    palettes.beginFrame();

    r.glErrors = glGetError() != GL_NO_ERROR;
    r.pass = r.sumsTo255 && r.rigidError < 1e-5f && r.blendedError < 5e-5f && !r.glErrors;
    logInfo("skin selftest: {} vertices, weights sum to 255: {}, rigid error {:.2e}, blended error {:.2e} {}",
            vertices.size(), r.sumsTo255 ? "yes" : "no", r.rigidError, r.blendedError, r.pass ? "PASS" : "FAIL");
    return r;
}

} // namespace vorn::remastered
