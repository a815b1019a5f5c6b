// Models read ahead on the background loader, and the GPU half of every model: buffers,
// vertex arrays and textures.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <unordered_map>

#include "app/core/log.h"
#include "gl/loader.h"
#include "gl/texture_cache.h"
#include "scene/model.h"

namespace vorn::scene {
namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The models read ahead, by path key. Its mutex guards the map and every Ahead's done and
// ok flags, and is taken before the texture cache's own lock. Never destroyed, so that no
// GL object is deleted after the contexts are gone at process exit.
struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::unordered_map<std::string, std::shared_ptr<Model::Ahead>> entries;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

void finishAhead(const std::shared_ptr<Model::Ahead>& ahead, bool ok) {
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        ahead->ok = ok;
        ahead->done = true;
    }
    r.changed.notify_all();
}

void upload(gl::Buffer& buffer, GLenum target, const void* data, size_t bytes) {
    buffer.upload(target, data, GLsizeiptr(bytes), GL_STATIC_DRAW);
}

template <class T>
void freeVector(std::vector<T>& v) {
    std::vector<T>().swap(v);
}

// The decode job: reads the file on a decode worker and hands the upload to the GL thread.
void readAhead(const std::shared_ptr<Model::Ahead>& ahead, const std::filesystem::path& path) {
    const auto t0 = Clock::now();
    ahead->model = std::make_unique<Model>();
    bool ok = false;
    try {
        ok = ahead->model->readGltf(path, ahead->buffers);
    } catch (const std::exception& e) {
        // A malformed extras value: a failed read like any other, so that a waiting load returns.
        logModelRefused(path, e.what());
        ahead->model = std::make_unique<Model>();
        ahead->buffers = ModelBuffers();
    }
    ahead->parseMs = msSince(t0);
    gl::Loader* loader = gl::Loader::instance();
    if (ok && loader && loader->hasGlContext()) {
        const bool queued = loader->postGl(
            [ahead] {
                const auto t1 = Clock::now();
                makeMeshBuffers(ahead->buffers);
                glFinish(); // complete before the main thread's context uses them
                ahead->buffersMs = msSince(t1);
                finishAhead(ahead, true);
            },
            [ahead] { finishAhead(ahead, false); });
        if (queued) return;
    }
    finishAhead(ahead, ok);
}

} // namespace

void makeMeshBuffers(ModelBuffers& buffers) {
    for (MeshBuffers& p : buffers.parts) {
        upload(p.vertexBuffer, GL_ARRAY_BUFFER, p.vertices.data(), p.vertices.size() * sizeof(ModelVertex));
        upload(p.indexBuffer, GL_ELEMENT_ARRAY_BUFFER, p.indices.data(), p.indices.size() * sizeof(uint32_t));
        if (!p.cor.empty()) upload(p.corBuffer, GL_ARRAY_BUFFER, p.cor.data(), p.cor.size() * sizeof(p.cor[0]));
        if (!p.morph.empty())
            upload(p.morphBuffer, GL_ARRAY_BUFFER, p.morph.data(), p.morph.size() * sizeof(p.morph[0]));
        freeVector(p.vertices);
        freeVector(p.indices);
        freeVector(p.cor);
        freeVector(p.morph);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    buffers.made = true;
}

bool Model::prefetch(const std::filesystem::path& path, gl::TextureCache& textures) {
    gl::Loader* loader = gl::Loader::instance();
    if (!loader) return true;
    Registry& r = registry();
    std::shared_ptr<Ahead> fresh;
    {
        std::lock_guard lock(r.mutex);
        auto [it, added] = r.entries.try_emplace(gl::Loader::pathKey(path));
        if (!added) {
            const Ahead& a = *it->second;
            if (!a.done) return false;
            // Lock order: the registry's mutex, then the texture cache's.
            bool ready = true;
            for (const std::string& name : a.buffers.textureNames)
                if (!name.empty() && !textures.askAhead(name)) ready = false;
            return ready;
        }
        it->second = fresh = std::make_shared<Ahead>();
    }
    loader->post([fresh, path] { readAhead(fresh, path); }, [fresh] { finishAhead(fresh, false); });
    return false;
}

bool Model::load(const std::filesystem::path& path, gl::TextureCache& textures) {
    const auto t0 = Clock::now();
    std::shared_ptr<Ahead> ahead;
    {
        Registry& r = registry();
        std::unique_lock lock(r.mutex);
        auto it = r.entries.find(gl::Loader::pathKey(path));
        if (it != r.entries.end()) {
            ahead = std::move(it->second);
            r.entries.erase(it);
            r.changed.wait(lock, [&] { return ahead->done; });
        }
    }
    if (ahead) {
        if (!ahead->ok || !ahead->model) return false; // the decode worker has said why
        adopt(*ahead->model);
        const double waiting = msSince(t0);
        finishGl(ahead->buffers, textures);
        const double here = msSince(t0);
        logInfo("model {}: made ahead (parse {:.0f} ms, buffers {:.0f} ms on the loader's threads; {:.1f} ms here, "
                "{:.1f} of it waiting)",
                name, ahead->parseMs, ahead->buffersMs, here, waiting);
        return true;
    }
    ModelBuffers buffers;
    if (!readGltf(path, buffers)) return false;
    makeMeshBuffers(buffers);
    finishGl(buffers, textures);
    return true;
}

void Model::clearAhead() {
    decltype(Registry::entries) old;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        old.swap(r.entries);
    }
    // The old entries go here, outside the mutex; a job still running keeps its own share.
}

void Model::finishGl(ModelBuffers& mb, gl::TextureCache& textures) {
    // The textures first asked of the loader, so that its workers decode them (and make their
    // levels) side by side while the vertex arrays are made here; each is then taken below.
    const size_t n = std::min(mb.textureNames.size(), materials.size());
    for (size_t i = 0; i < n; ++i)
        if (!mb.textureNames[i].empty() && materials[i]) textures.askAhead(mb.textureNames[i]);
    if (!mb.made) makeMeshBuffers(mb);
    for (MeshBuffers& p : mb.parts) {
        auto va = std::make_unique<gl::VertexArray>();
        va->bind();
        glBindBuffer(GL_ARRAY_BUFFER, p.vertexBuffer.id);
        constexpr GLsizei kStride = sizeof(ModelVertex);
        gl::vertexAttrib(0, 3, GL_FLOAT, false, kStride, offsetof(ModelVertex, position));
        gl::vertexAttrib(1, 3, GL_FLOAT, false, kStride, offsetof(ModelVertex, normal));
        gl::vertexAttrib(2, 2, GL_FLOAT, false, kStride, offsetof(ModelVertex, uv));
        gl::vertexAttrib(3, 4, GL_UNSIGNED_BYTE, true, kStride, offsetof(ModelVertex, colour));
        gl::vertexAttribInt(4, 1, GL_UNSIGNED_INT, kStride, offsetof(ModelVertex, mainJoint));
        gl::vertexAttribInt(11, 4, GL_UNSIGNED_BYTE, kStride, offsetof(ModelVertex, joints));
        gl::vertexAttrib(12, 4, GL_UNSIGNED_BYTE, true, kStride, offsetof(ModelVertex, weights));
        // Without these streams the shaders read the default (0, 0, 0, 1): no centre of
        // rotation and no corrective.
        if (p.corBuffer.id) {
            glBindBuffer(GL_ARRAY_BUFFER, p.corBuffer.id);
            gl::vertexAttrib(13, 4, GL_FLOAT, false, 16, 0);
            buffers.push_back(std::move(p.corBuffer));
        }
        if (p.morphBuffer.id) {
            glBindBuffer(GL_ARRAY_BUFFER, p.morphBuffer.id);
            gl::vertexAttrib(14, 4, GL_FLOAT, false, 32, 0);
            gl::vertexAttrib(15, 4, GL_FLOAT, false, 32, 16);
            buffers.push_back(std::move(p.morphBuffer));
        }
        // Bound while the vertex array is, so that the vertex array records it.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p.indexBuffer.id);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        if (p.mesh >= 0 && size_t(p.mesh) < meshes.size() && p.part >= 0 &&
            size_t(p.part) < meshes[size_t(p.mesh)].parts.size())
            meshes[size_t(p.mesh)].parts[size_t(p.part)].vertexArray = va.get();
        vertexArrays.push_back(std::move(va));
        buffers.push_back(std::move(p.vertexBuffer));
        buffers.push_back(std::move(p.indexBuffer));
    }
    for (size_t i = 0; i < n; ++i)
        if (!mb.textureNames[i].empty() && materials[i]) materials[i]->texture = textures.get(mb.textureNames[i]);
    mb.parts.clear();
}

} // namespace vorn::scene
