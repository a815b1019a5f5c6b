// Models on the GPU: the main thread's load, models read ahead on the background loader and
// taken over, and the vertex arrays' attribute layout.
#include <GL/glew.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "app/core/asset_locator.h"
#include "gl/loader.h"
#include "gl/texture_cache.h"
#include "glb/glb_writer.h"
#include "scene/model.h"
#include "support/gl_test_support.h"
#include "support/test_support.h"

using namespace vorn;
using scene::Model;
using vorn::test::eventually;
using vorn::test::Gate;
using vorn::test::LogCapture;
using vorn::test::ScopedEnv;
using vorn::test::TempDir;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The tests read the sample data from the build tree. `kRoot` is the folder the locator is
// initialised on, and `kHero` lies below it, so the textures that model names are found through
// the same locator.
const fs::path kData = fs::path(VORN_BINARY_DIR) / "bin" / "data";
const fs::path kRoot = kData / "TheVorn" / "assets";
const fs::path kHero = kRoot / "models" / "characters" / "max.glb";

// The fixture has a locator and a texture cache but no loader: a test that wants one makes it as a
// local, so it is destroyed before `TearDown` runs. What a load does depends on whether a loader
// exists and whether `prefetch` ran before it.
class ModelGpu : public vorn::test::GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(locator.init(kRoot)) << "the sample assets are missing: " << kRoot;
        textures = std::make_unique<gl::TextureCache>(locator);
    }
    // The read-ahead entries are reached through static functions and so outlive a single test;
    // clearing them keeps a model that one test left untaken from being found by the next. The
    // texture cache goes before the base class ends its own set-up.
    void TearDown() override {
        Model::clearAhead();
        textures.reset();
        GlTest::TearDown();
    }
    // The shared context is kept in the fixture and the loader is returned to the test, so the
    // context outlives the loader whose callbacks use it. The check is an `EXPECT` because a fatal
    // `ASSERT` cannot be used in a function that returns a value.
    std::unique_ptr<gl::Loader> sharedLoader(int workers) {
        shared = std::make_unique<vorn::test::SharedGlContext>(window());
        EXPECT_TRUE(shared->ok()) << SDL_GetError();
        return std::make_unique<gl::Loader>(shared->makeCurrent(), shared->release(), workers);
    }
    // The first call queues the read and answers false while it is pending; the polling repeats
    // the same call until it answers true. Asking again does not queue a second read. A read that
    // failed counts as ready too.
    bool readyAhead(const fs::path& path) {
        return eventually([&] { return Model::prefetch(path, *textures); });
    }
    // A load that finds nothing read ahead: it reads the hero here, once.
    void expectReadHere() {
        // The capture starts here, so the node line of a read-ahead made before this call is not
        // counted. The count of 1 then belongs to this load alone.
        LogCapture log;
        Model model;
        ASSERT_TRUE(model.load(kHero, *textures));
        EXPECT_FALSE(log.contains("made ahead"));
        EXPECT_EQ(log.count("model max: 25 nodes"), 1);
        EXPECT_FALSE(model.vertexArrays.empty());
    }

    AssetLocator locator;
    std::unique_ptr<gl::TextureCache> textures;
    std::unique_ptr<vorn::test::SharedGlContext> shared;
    TempDir dir;
};

// One expected row of vertex attribute state. `normalised` means integers are scaled for the
// shader, so a byte of 255 arrives as 1.0; `integer` means the value arrives as an integer,
// unconverted. `stride` and `offset` are in bytes.
struct Attrib {
    GLuint location;
    GLint size;
    GLenum type;
    bool normalised;
    bool integer;
    GLint stride;
    uintptr_t offset;
};

// The part's layout: every vertex-buffer attribute, and the optional streams.
const Attrib kVertexAttribs[] = {
    {0, 3, GL_FLOAT, false, false, 48, 0},          {1, 3, GL_FLOAT, false, false, 48, 12},
    {2, 2, GL_FLOAT, false, false, 48, 24},         {3, 4, GL_UNSIGNED_BYTE, true, false, 48, 32},
    {4, 1, GL_UNSIGNED_INT, false, true, 48, 36},   {11, 4, GL_UNSIGNED_BYTE, false, true, 48, 40},
    {12, 4, GL_UNSIGNED_BYTE, true, false, 48, 44},
};
// Four floats make 16 bytes, and the stride is also 16: this stream is tightly packed.
const Attrib kCorAttrib = {13, 4, GL_FLOAT, false, false, 16, 0};
// Two groups of four floats alternate in one 32-byte record, the second starting at byte 16.
const Attrib kMorphAttribs[] = {{14, 4, GL_FLOAT, false, false, 32, 0}, {15, 4, GL_FLOAT, false, false, 32, 16}};

// The start value of -1 stays if the query fails, and so matches neither the 0 nor the 1 expected
// of a flag.
GLint attribInt(GLuint location, GLenum what) {
    GLint v = -1;
    glGetVertexAttribiv(location, what, &v);
    return v;
}

// Checks one attribute of the bound vertex array; answers the buffer it reads.
GLint expectAttrib(const Attrib& a, const std::string& where) {
    EXPECT_EQ(attribInt(a.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 1) << where << " location " << a.location;
    EXPECT_EQ(attribInt(a.location, GL_VERTEX_ATTRIB_ARRAY_SIZE), a.size) << where << " location " << a.location;
    EXPECT_EQ(GLenum(attribInt(a.location, GL_VERTEX_ATTRIB_ARRAY_TYPE)), a.type)
        << where << " location " << a.location;
    EXPECT_EQ(attribInt(a.location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), a.normalised ? 1 : 0)
        << where << " location " << a.location;
    EXPECT_EQ(attribInt(a.location, GL_VERTEX_ATTRIB_ARRAY_INTEGER), a.integer ? 1 : 0)
        << where << " location " << a.location;
    EXPECT_EQ(attribInt(a.location, GL_VERTEX_ATTRIB_ARRAY_STRIDE), a.stride) << where << " location " << a.location;
    // With a buffer bound to the attribute, the pointer GL reports is really a byte offset into
    // that buffer, hence the comparison as an integer.
    void* pointer = nullptr;
    glGetVertexAttribPointerv(a.location, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), a.offset) << where << " location " << a.location;
    return attribInt(a.location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING);
}

// `count` is in elements, not bytes. `T` must be plain data, since GL writes raw bytes over it.
// The copy-read target is used because binding there changes neither the vertex array's element
// buffer nor its attributes.
template <class T>
std::vector<T> bufferContents(GLint buffer, size_t count) {
    std::vector<T> v(count);
    glBindBuffer(GL_COPY_READ_BUFFER, GLuint(buffer));
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, GLsizeiptr(count * sizeof(T)), v.data());
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return v;
}

GLint bufferSize(GLint buffer) {
    GLint size = -1;
    glBindBuffer(GL_COPY_READ_BUFFER, GLuint(buffer));
    glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return size;
}

// Every part of the loaded model against the streams the reader makes of the same file:
// the layout, the stream contents, and the recorded index buffer.
void expectUploaded(const Model& model, const fs::path& file) {
    // The file is read again without uploading, which gives the reference streams. The `ASSERT`s
    // leave only this function, so a caller goes on after a failure here.
    Model cpu;
    scene::ModelBuffers streams;
    ASSERT_TRUE(cpu.readGltf(file, streams));
    ASSERT_EQ(model.vertexArrays.size(), streams.parts.size());
    for (const scene::MeshBuffers& p : streams.parts) {
        // A stream names its part by mesh and part index, so the comparison does not rest on the
        // order of the vertex arrays.
        const scene::GpuMesh& part = model.meshes[size_t(p.mesh)].parts[size_t(p.part)];
        ASSERT_NE(part.vertexArray, nullptr) << part.name;
        ASSERT_NE(part.vertexArray->id, 0u) << part.name;
        glBindVertexArray(part.vertexArray->id);
        GLint vertexBuffer = 0;
        for (const Attrib& a : kVertexAttribs) {
            const GLint b = expectAttrib(a, part.name);
            // Location 0 is the first row of the table, so its buffer is known before the other
            // rows are compared with it. They must all read the same interleaved buffer.
            if (a.location == 0) vertexBuffer = b;
            EXPECT_EQ(b, vertexBuffer) << part.name << " location " << a.location;
        }
        if (p.cor.empty()) {
            EXPECT_EQ(attribInt(13, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 0) << part.name;
        } else {
            const GLint b = expectAttrib(kCorAttrib, part.name);
            // The elements of `cor` are four floats each and lie end to end, so the whole stream
            // can be compared as one run of floats: 10 elements give 40.
            EXPECT_EQ(bufferContents<float>(b, p.cor.size() * 4),
                      std::vector<float>(&p.cor[0][0], &p.cor[0][0] + p.cor.size() * 4))
                << part.name;
        }
        for (const Attrib& a : kMorphAttribs) {
            if (p.morph.empty()) {
                EXPECT_EQ(attribInt(a.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 0) << part.name;
            } else {
                const GLint b = expectAttrib(a, part.name);
                // Only the size is compared here, at 32 bytes per entry: 100 entries must give
                // 3200 bytes.
                EXPECT_EQ(bufferSize(b), GLint(p.morph.size() * 32)) << part.name;
            }
        }
        // The element buffer binding is part of the vertex array's state, so it has to be asked
        // for before the array is unbound.
        GLint elements = 0;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
        glBindVertexArray(0);
        ASSERT_NE(elements, 0) << part.name;
        EXPECT_EQ(bufferContents<uint32_t>(elements, p.indices.size()), p.indices) << part.name;
        EXPECT_EQ(part.indexCount, p.indices.size()) << part.name;
        // The size is asserted first, so that the read below asks for exactly what the buffer
        // holds.
        ASSERT_EQ(bufferSize(vertexBuffer), GLint(p.vertices.size() * sizeof(scene::ModelVertex))) << part.name;
        const auto uploaded = bufferContents<scene::ModelVertex>(vertexBuffer, p.vertices.size());
        EXPECT_EQ(0, std::memcmp(uploaded.data(), p.vertices.data(), p.vertices.size() * sizeof(scene::ModelVertex)))
            << part.name;
    }
    // GL keeps an error until it is asked for, so this one check also covers the queries made in
    // the loop.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The "made ahead" line's two times: here and waiting.
bool madeAheadTimes(const LogCapture& log, double& buffersMs, double& here, double& waiting) {
    // The parse time must be present but is not captured. "made ahead (parse 12 ms, buffers 3 ms
    // on the loader's threads; 1.5 ms here, 0.2 of it waiting)" gives 3, 1.5 and 0.2. The first
    // matching line wins; without one the outputs keep the caller's values.
    static const std::regex line(R"(made ahead \(parse \d+ ms, buffers (\d+) ms on the loader's threads; )"
                                 R"(([0-9.]+) ms here, ([0-9.]+) of it waiting\))");
    for (const std::string& l : log.lines()) {
        std::smatch m;
        if (std::regex_search(l, m, line)) {
            buffersMs = std::stod(m[1]);
            here = std::stod(m[2]);
            waiting = std::stod(m[3]);
            return true;
        }
    }
    return false;
}

// The smaller of the two sizes is taken because growing the string would pad it with zero bytes:
// with `keep` 300, a file of 200 bytes stays at 200. The stream is a temporary, so the file is
// closed by the time the function returns.
void copyTruncated(const fs::path& from, const fs::path& to, size_t keep) {
    std::string bytes = vorn::test::readFile(from);
    bytes.resize(std::min(bytes.size(), keep));
    std::ofstream(to, std::ios::binary) << bytes;
}

} // namespace

TEST_F(ModelGpu, AMainThreadLoadUploadsEveryPartWithTheVertexLayout) {
    LogCapture log;
    Model model;
    ASSERT_TRUE(model.load(kHero, *textures));
    expectUploaded(model, kHero);
    // Four parts, each with its vertex and index buffers, two of them with one extra stream.
    EXPECT_EQ(model.vertexArrays.size(), 4u);
    EXPECT_EQ(model.buffers.size(), 10u);
    EXPECT_FALSE(log.contains("made ahead"));
    // Textures by the names the materials give; the visor names none.
    ASSERT_EQ(model.materials.size(), 3u);
    // Checked before the comparison, which would also pass if both sides were null.
    EXPECT_NE(model.materials[0]->texture, nullptr);
    EXPECT_EQ(model.materials[0]->texture, textures->get("max.bmp"));
    EXPECT_EQ(model.materials[1]->texture, textures->get("max_eyes.tga"));
    EXPECT_EQ(model.materials[2]->texture, nullptr);
}

TEST_F(ModelGpu, WithoutALoaderPrefetchIsReadyAtOnceAndLoadReadsHere) {
    // The case depends on no loader being alive. `prefetch` then answers true although nothing was
    // read, so true means only that a load need not be put off.
    ASSERT_EQ(gl::Loader::instance(), nullptr);
    EXPECT_TRUE(Model::prefetch(kHero, *textures));
    expectReadHere();
}

TEST_F(ModelGpu, AModelReadAheadIsTakenOverWithItsLogLine) {
    auto loader = sharedLoader(2);
    // The capture opens before the prefetch, so that the node line logged during the read-ahead is
    // counted.
    LogCapture log;
    EXPECT_FALSE(Model::prefetch(kHero, *textures));
    ASSERT_TRUE(readyAhead(kHero));
    // Ready means the textures it names were asked ahead too.
    EXPECT_TRUE(loader->isAsked(*locator.texturePath("max.bmp")));
    EXPECT_TRUE(loader->isAsked(*locator.texturePath("max_eyes.tga")));
    Model model;
    ASSERT_TRUE(model.load(kHero, *textures));
    double buffersMs = -1, here = -1, waiting = -1;
    ASSERT_TRUE(madeAheadTimes(log, buffersMs, here, waiting)) << log.all();
    EXPECT_TRUE(log.contains("model max: made ahead (parse ")) << log.all();
    EXPECT_GE(here, waiting);
    EXPECT_EQ(log.count("model max: 25 nodes"), 1) << "read once, on the loader";
    // The entry is gone: the next load reads the file again.
    Model again;
    ASSERT_TRUE(again.load(kHero, *textures));
    EXPECT_EQ(log.count("made ahead"), 1);
    EXPECT_EQ(log.count("model max: 25 nodes"), 2);
    // This reads the file once more itself, so it comes after the log counts.
    expectUploaded(model, kHero);
    EXPECT_EQ(model.materials[0]->texture, textures->get("max.bmp"));
}

// A model read here still has its textures made by the loader: they are asked of it before
// the vertex arrays are made, so that its workers decode them side by side.
TEST_F(ModelGpu, AModelReadHereHasItsTexturesMadeByTheLoader) {
    ScopedEnv trace("VORN_LOAD_TRACE", "1");
    auto loader = sharedLoader(2);
    LogCapture log;
    Model model;
    ASSERT_TRUE(model.load(kHero, *textures));
    EXPECT_FALSE(log.contains("made ahead"));
    EXPECT_FALSE(log.contains("loaded here")) << log.all();
    EXPECT_FALSE(loader->isAsked(*locator.texturePath("max.bmp"))) << "asked and taken";
    ASSERT_NE(model.materials[0]->texture, nullptr);
    EXPECT_EQ(model.materials[0]->texture, textures->get("max.bmp"));
    EXPECT_GT(model.materials[0]->texture->width, 0);
}

TEST_F(ModelGpu, PrefetchTwiceQueuesOneRead) {
    // This loader has one worker and no GL context of its own, as its first callback answers
    // false. The gate holds that worker, so both prefetches are made while the read cannot have
    // started.
    gl::Loader loader([] { return false; }, nullptr, 1);
    Gate gate;
    loader.post(gate.job());
    ASSERT_TRUE(eventually([&] { return gate.entered.load(); }));
    LogCapture log;
    EXPECT_FALSE(Model::prefetch(kHero, *textures));
    EXPECT_FALSE(Model::prefetch(kHero, *textures));
    gate.open.set_value();
    ASSERT_TRUE(readyAhead(kHero));
    EXPECT_EQ(log.count("model max: 25 nodes"), 1);
}

TEST_F(ModelGpu, ALoadWaitsForAReadStillQueued) {
    auto loader = sharedLoader(1);
    Gate gate;
    loader->post(gate.job());
    ASSERT_TRUE(eventually([&] { return gate.entered.load(); }));
    LogCapture log;
    EXPECT_FALSE(Model::prefetch(kHero, *textures));
    std::thread opener([&] {
        // `load` blocks the main thread, so the gate must be opened from another one. The delay
        // gives the load time to reach its wait.
        std::this_thread::sleep_for(80ms);
        gate.open.set_value();
    });
    Model model;
    const bool ok = model.load(kHero, *textures);
    // Joined before the assertion: a fatal failure returns from the test, and destroying a thread
    // that is still joinable ends the process.
    opener.join();
    ASSERT_TRUE(ok);
    double buffersMs = -1, here = -1, waiting = -1;
    ASSERT_TRUE(madeAheadTimes(log, buffersMs, here, waiting)) << log.all();
    // The bound is below the 80 ms sleep because the opener's clock starts before the load begins
    // to wait; 30 ms are left for that.
    EXPECT_GE(waiting, 50.0);
    EXPECT_GE(here, waiting);
    EXPECT_FALSE(model.vertexArrays.empty());
}

TEST_F(ModelGpu, WithoutTheLoadersOwnContextTheMainThreadUploads) {
    gl::Loader loader([] { return false; }, nullptr, 1);
    LogCapture log;
    ASSERT_TRUE(readyAhead(kHero));
    Model model;
    ASSERT_TRUE(model.load(kHero, *textures));
    double buffersMs = -1, here = -1, waiting = -1;
    ASSERT_TRUE(madeAheadTimes(log, buffersMs, here, waiting)) << log.all();
    // The worker could make no buffers without a context, so the log reports 0 ms for them, and
    // the upload is checked on what the main thread made.
    EXPECT_EQ(buffersMs, 0.0);
    expectUploaded(model, kHero);
}

TEST_F(ModelGpu, SpellingsOfOnePathShareOneEntry) {
    gl::Loader loader([] { return false; }, nullptr, 1);
    // Resolving the "." and "stages/.." steps gives models/characters/max.glb, the path that
    // `kHero` spells directly.
    const fs::path odd = kRoot / "models" / "." / "stages" / ".." / "characters" / "max.glb";
    ASSERT_TRUE(readyAhead(odd));
    LogCapture log;
    Model model;
    ASSERT_TRUE(model.load(kHero, *textures));
    EXPECT_TRUE(log.contains("model max: made ahead")) << log.all();
}

TEST_F(ModelGpu, ClearAheadDropsWhatNoLoadTook) {
    gl::Loader loader([] { return false; }, nullptr, 1);
    ASSERT_TRUE(readyAhead(kHero));
    Model::clearAhead();
    expectReadHere();
}

TEST_F(ModelGpu, AFailedReadAheadIsReadyAndLoadsNothing) {
    auto loader = sharedLoader(1);
    const fs::path broken = dir / "broken.glb";
    copyTruncated(kHero, broken, 300);
    // Both the read-ahead and the load fall within this capture, so the single message expected
    // below covers the two together.
    LogCapture log;
    ASSERT_TRUE(readyAhead(broken));
    Model model;
    EXPECT_FALSE(model.load(broken, *textures));
    EXPECT_EQ(log.count("cannot load model"), 1) << "no second message from the load";
    EXPECT_TRUE(model.nodes.empty());
    EXPECT_TRUE(model.vertexArrays.empty());
}

// A typed read of an extras value throws inside the reader; read ahead, that is a failed
// load like any other rather than the end of the process or a load that waits for ever.
TEST_F(ModelGpu, AnErrorInsideTheReaderEndsTheReadAheadAsAFailure) {
    glb::Document doc;
    doc.add("materials", {{"extras", {{"lighting", "yes"}}}});
    std::string error;
    const fs::path file = dir / "typed.glb";
    ASSERT_TRUE(doc.write(file, error)) << error;
    gl::Loader loader([] { return false; }, nullptr, 1);
    LogCapture log;
    // There is no polling for readiness here: the load itself must come back from its wait,
    // whether or not the read has already failed.
    EXPECT_FALSE(Model::prefetch(file, *textures));
    Model model;
    EXPECT_FALSE(model.load(file, *textures));
    EXPECT_EQ(log.count("cannot load model " + file.string()), 1) << log.all();
    EXPECT_TRUE(model.materials.empty());
}

TEST_F(ModelGpu, ALoaderGoneBeforeTheReadRanLeavesNoLoadWaiting) {
    auto loader = std::make_unique<gl::Loader>([] { return false; }, nullptr, 1);
    Gate gate;
    loader->post(gate.job());
    ASSERT_TRUE(eventually([&] { return gate.entered.load(); }));
    EXPECT_FALSE(Model::prefetch(kHero, *textures));
    // The worker leaves its gate only once the loader is stopping, so the read never runs.
    std::thread opener([&] {
        std::this_thread::sleep_for(50ms);
        gate.open.set_value();
    });
    // Destroying the loader waits for the worker held at the gate, which is why the gate is opened
    // from the other thread.
    loader.reset();
    opener.join();
    Model model;
    // The file itself is good, yet the load fails: the entry left by the abandoned read is taken
    // as a failure, and the load does not read the file here instead.
    EXPECT_FALSE(model.load(kHero, *textures));
}
