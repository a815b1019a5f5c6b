/*
 * Draws shadow views into an atlas and reuses a tile's still depth while its view and still
 * casters stay the same. draw first sorts the casters into still and moving by comparing their
 * keys with last frame's, then takes the views in order, keeping or redrawing each tile and noting
 * the moving casters it needs. Those are drawn last, over the still depth. The cache entries must
 * match what the atlas and the copy hold, so writing one tile marks the entries it overlaps.
 * Without caching every caster counts as still and the whole atlas is cleared first.
 */
#include "remastered/lighting/shadow_tiles.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "remastered/lighting/key_hashes.h"
#include "remastered/lighting/view_planes.h"

namespace vorn::remastered {
namespace {

constexpr uint64_t kSeed = 0x9e3779b97f4a7c15ull;

uint64_t pointerWord(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

// A tile's id: its size in cells, its column and its row.
int tileId(const ShadowView& v, int cell) { return v.tileSize / cell + (v.tileX / cell) * 32 + (v.tileY / cell) * 512; }

struct CellRect {
    int column, row, size;
};
// Undoes tileId. With 128-pixel cells, a 256-pixel tile at (384, 128) has the id 2 + 3 * 32 + 1 *
// 512 = 610, which gives back column 3, row 1, size 2.
CellRect rectOf(int id) { return {(id / 32) % 16, id / 512, id % 32}; }

// Tiles that only share an edge do not overlap, as the comparisons are strict.
bool overlap(const CellRect& a, const CellRect& b) {
    return a.column < b.column + b.size && b.column < a.column + a.size && a.row < b.row + b.size &&
           b.row < a.row + a.size;
}

bool sameLamp(const ShadowView& a, const ShadowView& b) {
    return a.lampPos == b.lampPos && a.range == b.range && a.charactersOnly == b.charactersOnly;
}

} // namespace

uint64_t casterKey(const render::MeshInstance& i) {
    uint64_t k = kSeed;
    hashCombine(k, pointerWord(i.part));
    hashCombine(k, pointerWord(i.material));
    hashCombine(k, pointerWord(i.material ? i.material->texture : nullptr));
    // The matrix goes in bit for bit, so the smallest movement gives a new key and makes the
    // caster a moving one for that frame.
    hashCombineWords(k, i.world.m, sizeof i.world.m);
    hashCombine(k, std::bit_cast<uint32_t>(i.dither));
    return hashMix64(k);
}

uint64_t shadowViewKey(const ShadowView& v) {
    uint64_t k = kSeed;
    hashCombineWords(k, v.viewProj.m, sizeof v.viewProj.m);
    hashCombine(k, uint64_t(uint32_t(v.tileSize)));
    return hashMix64(k);
}

bool inView(const TileCaster& c, TileCulling& culling) {
    if (!culling.on || c.radius < 0) return true;
    ++culling.tested;
    if (sphereInFrustum(culling.planes, c.centre, cullRadius(c.radius))) return true;
    ++culling.culled;
    return false;
}

uint64_t collectTileCasters(bool& filtered, std::vector<size_t>& lampList, std::span<const uint8_t> still,
                            std::span<const TileCaster> casters, const std::function<bool(size_t)>& casts,
                            std::vector<size_t>& out, TileCulling& culling, std::span<const uint64_t> keys) {
    // The lamp's filter does not depend on the tile, so its result in lampList serves the lamp's
    // later tiles; the caller resets filtered when the lamp changes.
    if (!filtered) {
        lampList.clear();
        for (size_t i = 0; i < casters.size(); ++i)
            if ((i >= still.size() || still[i]) && casts(i)) lampList.push_back(i);
        filtered = true;
    }
    out.clear();
    uint64_t h = kSeed;
    for (size_t i : lampList) {
        if (!inView(casters[i], culling)) continue;
        out.push_back(i);
        // Only casters inside the view enter the signature, so a change elsewhere in the lamp's
        // reach does not redraw this tile. The order of the list counts too.
        hashCombine(h, i < keys.size() ? keys[i] : 0);
    }
    return hashMix64(h);
}

void ShadowTiles::release() {
    atlas_.release();
    copy_.release();
    cache_.clear();
    lastKeys_.clear();
    rememberedTexture_ = 0;
    rememberedSize_ = 0;
}

void ShadowTiles::clearTile(const ShadowView& v) {
    // glClear ignores the viewport; without the scissor it would wipe the neighbouring tiles.
    glEnable(GL_SCISSOR_TEST);
    glScissor(v.tileX, v.tileY, v.tileSize, v.tileSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
}

void ShadowTiles::copyTile(const ShadowView& v, bool toCopy) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, toCopy ? atlas_.fbo : copy_.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, toCopy ? copy_.fbo : atlas_.fbo);
    const int x0 = v.tileX, y0 = v.tileY, x1 = v.tileX + v.tileSize, y1 = v.tileY + v.tileSize;
    // Both textures use the same layout, so the rectangle is the same on each side. A depth blit
    // must use GL_NEAREST.
    glBlitFramebuffer(x0, y0, x1, y1, x0, y0, x1, y1, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, atlas_.fbo);
}

// Tiles of different sizes can cover the same cells under different ids. Writing to the atlas
// makes the others invalid; writing to the copy only costs them their saved depth.
void ShadowTiles::overlapping(int id, bool invalid) {
    const CellRect r = rectOf(id);
    for (auto& [other, e] : cache_) {
        if (other == id || !overlap(r, rectOf(other))) continue;
        if (invalid) e.valid = false;
        else e.saved = false;
    }
}

bool ShadowTiles::draw(const ShadowTileFrame& f) {
    counts_ = {};
    ShadowCasterDraw& out = *f.draw;

    // The atlas, and the copy that keeps the still depth of tiles with moving casters.
    if (!atlas_.ensure(f.atlasSize, f.atlasSize, 0, true)) {
        atlas_.release();
        return false;
    }
    const GLuint depth = atlas_.depthTexture();
    glBindTexture(GL_TEXTURE_2D, depth);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Takes the atlas off these units, since a texture must not be sampled while it is drawn into.
    // Counting down leaves unit 0 active.
    for (int unit = 4; unit >= 0; --unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, unit == 3 ? f.neutral : 0);
    }
    bool caching = f.cache;
    // Without a copy there is no still depth to restore under moving casters, so the frame falls
    // back to drawing everything.
    if (caching && !copy_.ensure(f.atlasSize, f.atlasSize, 0, true)) {
        copy_.release();
        caching = false;
    }
    if (!caching) copy_.release();
    // A new atlas texture holds none of the tiles (a name may come back for a new texture, so
    // its size is compared too).
    if (!caching || depth != rememberedTexture_ || f.atlasSize != rememberedSize_) cache_.clear();
    rememberedTexture_ = depth;
    rememberedSize_ = f.atlasSize;
    cached_ = caching;

    glBindFramebuffer(GL_FRAMEBUFFER, atlas_.fbo);
    glViewport(0, 0, f.atlasSize, f.atlasSize);
    glDepthMask(GL_TRUE);
    glDisable(GL_SCISSOR_TEST);
    if (!caching) glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2, 4);

    // Which casters are still: with caching, those whose key was there last frame.
    still_.assign(f.casters.size(), 0);
    casterKeys_.assign(f.casters.size(), 0);
    stillSum_ = 0;
    keys_.clear();
    for (size_t i = 0; i < f.casters.size(); ++i) {
        const TileCaster& c = f.casters[i];
        if (!caching) {
            still_[i] = 1;
            continue;
        }
        // These keep still_ at 0 and are drawn as moving casters every frame.
        if (c.skinned || !c.instance) continue;
        const uint64_t key = casterKey(*c.instance);
        casterKeys_[i] = key;
        // The key is stored even for a caster that counts as moving now, so one that stays
        // unchanged becomes still in the next frame.
        keys_.insert(key);
        if (!lastKeys_.count(key)) continue;
        still_[i] = 1;
        // A sum does not depend on the order of the casters, so a reordered list with the same
        // still casters leaves it unchanged. Overflow just wraps.
        stillSum_ += (key >> 29) + key * kSeed;
    }
    std::swap(keys_, lastKeys_);

    const int cell = std::max(f.cellSize, 1);
    recorded_.clear();
    const ShadowView* lamp = nullptr;
    std::vector<size_t> lampMoving, lampStill, tileStill, viewMoving;
    bool stillFiltered = false;
    TileCulling culling;
    culling.on = f.culling;
    auto gatherStill = [&](const ShadowView& v) {
        return collectTileCasters(
            stillFiltered, lampStill, still_, f.casters, [&](size_t i) { return out.casts(i, v, false); }, tileStill,
            culling, casterKeys_);
    };
    for (const ShadowView& v : f.views) {
        // The views of one lamp need to follow each other to share these lists; a lamp that comes
        // back later is filtered again.
        if (!lamp || !sameLamp(*lamp, v)) {
            lamp = &v;
            lampMoving.clear();
            for (size_t i = 0; i < f.casters.size(); ++i)
                if (!still_[i] && out.casts(i, v, true)) lampMoving.push_back(i);
            stillFiltered = false;
        }
        // Both the moving and the still casters of this view are tested against these planes, so
        // they are set before either test.
        culling.planes = frustumPlanes(v.viewProj);
        viewMoving.clear();
        for (size_t i : lampMoving)
            if (inView(f.casters[i], culling)) viewMoving.push_back(i);
        glViewport(v.tileX, v.tileY, v.tileSize, v.tileSize);
        out.setViewProjection(v.viewProj);
        const bool occlusion = v.charactersOnly != 0;

        if (!caching) {
            gatherStill(v);
            if (!tileStill.empty()) {
                out.drawCasters(tileStill, occlusion);
                ++counts_.stillDraws;
            }
            ++counts_.tilesDrawn;
            continue;
        }
        const int id = tileId(v, cell);
        // The occlusion tile is never kept: its entry is erased, the tile is cleared each frame,
        // and only moving casters are drawn into it.
        if (occlusion) {
            overlapping(id, true);
            cache_.erase(id);
            clearTile(v);
            recorded_.push_back({&v, viewMoving});
            continue;
        }
        const uint64_t key = shadowViewKey(v);
        Entry& e = cache_[id];
        bool gathered = false, redraw = true;
        uint64_t signature = 0;
        // A tile that had moving casters drawn into it can be kept only if its still depth was
        // saved, as the atlas alone no longer holds it.
        if (e.valid && e.viewKey == key && (!e.movingDrawn || e.saved)) {
            redraw = false;
            // An equal sum means the frame's still casters are unchanged, so the gathering is
            // skipped. Otherwise the signature tells whether the change touches this view.
            if (stillSum_ != e.stillSum) {
                signature = gatherStill(v);
                gathered = true;
                redraw = signature != e.signature;
            }
            if (!redraw) {
                // Takes the new sum so that the next frame can use the short path again.
                e.stillSum = stillSum_;
                ++counts_.tilesReused;
            }
        }
        if (redraw) {
            if (!gathered) signature = gatherStill(v);
            if (!e.valid) ++counts_.newAtTheirPlace;
            else if (e.viewKey != key) ++counts_.anotherViewThere;
            else ++counts_.castersChanged;
            overlapping(id, true);
            clearTile(v);
            if (!tileStill.empty()) {
                out.drawCasters(tileStill, false);
                ++counts_.stillDraws;
            }
            // The tile now holds still depth only, and any earlier copy of it is out of date, so
            // movingDrawn and saved both start as false.
            e = {key, signature, stillSum_, true, false, false};
            ++counts_.tilesDrawn;
        }
        // When a character enters, the clean tile is saved once. While it stays, each frame first
        // restores that depth, which removes its old shadow. When it leaves, one last restore
        // cleans the tile, and the copy stays usable for its return.
        if (!viewMoving.empty()) {
            if (e.movingDrawn) {
                copyTile(v, false);
            } else if (!e.saved) {
                copyTile(v, true);
                overlapping(id, false);
                e.saved = true;
            }
            // Drawing waits until all tiles are settled, so that the faces of one lamp can be
            // drawn together.
            recorded_.push_back({&v, viewMoving});
            e.movingDrawn = true;
        } else if (e.movingDrawn) {
            copyTile(v, false);
            e.movingDrawn = false;
        }
    }

    // The moving casters, over the still depth: the faces of one lamp at once where they can.
    std::vector<const ShadowView*> group;
    std::vector<size_t> groupCasters;
    for (size_t r = 0; r < recorded_.size(); ++r) {
        const Recorded& first = recorded_[r];
        group.assign(1, first.view);
        groupCasters = first.moving;
        // Only neighbouring records of the same lamp join, up to six, and r moves past them so
        // that none is drawn twice.
        if (out.layered() && !first.view->charactersOnly)
            while (group.size() < 6 && r + 1 < recorded_.size() && !recorded_[r + 1].view->charactersOnly &&
                   first.view->lampPos == recorded_[r + 1].view->lampPos &&
                   first.view->range == recorded_[r + 1].view->range) {
                ++r;
                group.push_back(recorded_[r].view);
                // A caster seen by several faces is listed once: {3, 7} and {7, 9} give {3, 7, 9}.
                for (size_t i : recorded_[r].moving)
                    if (std::find(groupCasters.begin(), groupCasters.end(), i) == groupCasters.end())
                        groupCasters.push_back(i);
            }
        if (group.size() == 1) {
            const ShadowView& v = *first.view;
            glViewport(v.tileX, v.tileY, v.tileSize, v.tileSize);
            out.setViewProjection(v.viewProj);
            out.drawCasters(groupCasters, v.charactersOnly != 0);
        } else {
            out.drawLayered(group, groupCasters);
        }
        glViewport(0, 0, f.atlasSize, f.atlasSize);
        ++counts_.movingDraws;
        for (size_t i : groupCasters) {
            const TileCaster& c = f.casters[i];
            if (!c.skinned && std::find(counts_.movingRigid.begin(), counts_.movingRigid.end(), c.instance) ==
                                  counts_.movingRigid.end())
                counts_.movingRigid.push_back(c.instance);
        }
    }

    counts_.cullTests = culling.tested;
    counts_.culled = culling.culled;
    // The framebuffer and the viewport are not put back here; the caller sets its own.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_CULL_FACE);
    glBindVertexArray(0);
    return true;
}

} // namespace vorn::remastered
