// Drawing shadow casters into a tile with the current shadow program: a character's merged
// caster once however many of its pieces are listed, the rest in instanced batches.
#include <algorithm>
#include <unordered_map>

#include "app/core/switches.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "remastered/pipeline/pose_correctives.h"
#include "scene/model.h"

namespace vorn::remastered {

// Bundles the placed instances, culling spheres and stage id that the housing test reads, so the
// member below stays a plain forward.
HousingContext ModernPipeline::housingContext() const {
    return {placed_.instances, culling_.spheres, shading_.stageId};
}

bool ModernPipeline::lampHousingCasts(int instance, const ShadowView& view, bool useCasterReach) const {
    // The qualifier is needed: inside the class the plain name finds this member, which takes no
    // context.
    return remastered::lampHousingCasts(housingContext(), instance, view, useCasterReach);
}

namespace {

bool corpseShadow(const render::MeshInstance& i) { return i.corpse && !switches::set(Switch::CorpseAoOff); }

// A caster cut out by its texture's alpha; a merged caster has no texture, so such a piece is
// drawn apart.
bool drawnAlphaTested(const render::MeshInstance& i) {
    // Asks for a request (blend mode or flag), a texture and a part marked as textured; lacking
    // one, the piece is drawn solid. True therefore guarantees a non-null material and texture,
    // which drawShadowCaster relies on.
    const MeshMaterial* m = i.material;
    return m && (m->blend == gl::BlendMode::AlphaTest || m->alphaTest) && m->texture && i.part && i.part->textured;
}

} // namespace

// Pieces are first collected by palette, then groups of two or more get a merged mesh.
// casterGroupOf_ is keyed by instance address and holds only pieces whose merge succeeded, so
// drawShadowCaster must be handed the same pointers; what it does not find there goes to the
// batcher.
void ModernPipeline::groupCasters(std::span<const render::MeshInstance* const> casters, bool merging) {
    // Cleared before the early return, so that with merging off no pointers of an earlier call
    // remain and drawShadowCaster skips the lookup.
    casterGroups_.clear();
    casterGroupOf_.clear();
    if (!merging) return;
    static const bool morphOff = switches::set(Switch::MorphOff);
    // One group per bone palette, in the order the palettes come; a piece whose bone count or
    // dither differs from its group's, or one past 32, is drawn apart.
    std::unordered_map<const Mat4*, size_t> byPalette;
    for (const render::MeshInstance* c : casters) {
        if (!c || !isSkinned(*c) || drawnAlphaTested(*c)) continue;
        // The size is read before the push below, so a new palette maps to the index its group is
        // about to get.
        auto [it, added] = byPalette.try_emplace(c->bones, casterGroups_.size());
        if (added) {
            CasterGroup g;
            g.bones = c->bones;
            g.boneCount = c->boneCount;
            g.dither = c->dither;
            casterGroups_.push_back(std::move(g));
        }
        CasterGroup& g = casterGroups_[it->second];
        // Of 33 matching pieces the first 32 join and the last stays unmapped. The limit equals
        // the most morph pairs drawMergedCaster sends.
        if (c->boneCount != g.boneCount || c->dither != g.dither || g.pieces.size() >= 32) continue;
        g.pieces.push_back(c);
    }
    std::vector<const scene::GpuMesh*> parts;
    for (size_t gi = 0; gi < casterGroups_.size(); ++gi) {
        CasterGroup& g = casterGroups_[gi];
        if (g.pieces.size() < 2) continue;
        parts.clear();
        for (const render::MeshInstance* piece : g.pieces) parts.push_back(piece->part);
        g.mesh = mergedCasterFor(parts);
        // Without a merged mesh the pieces stay unmapped, as a lone piece does, and are drawn in
        // batches.
        if (!g.mesh) continue;
        g.morphs.clear();
        // The morph pairs follow the order of the parts given to mergedCasterFor; the two loops
        // must keep the same order.
        for (const render::MeshInstance* piece : g.pieces) {
            g.morphs.push_back(morphOff ? std::array<float, 2>{0, 0}
                                        : bonePairMorphWeights(*piece->part, g.bones, g.boneCount));
            casterGroupOf_[piece] = int(gi);
        }
    }
}

void ModernPipeline::drawShadowCaster(gl::Program& program, std::span<const render::MeshInstance* const> casters,
                                      bool liftCorpses, int instances) {
    std::span<const render::MeshInstance* const> list = casters;
    if (!casterGroups_.empty()) {
        // A fresh number per call marks the groups already drawn, so no flags need clearing. The
        // first listed piece draws its whole group, even when the others are not listed, and later
        // pieces are skipped.
        ++casterDrawNumber_;
        casterScratch_.clear();
        for (const render::MeshInstance* c : casters) {
            auto it = casterGroupOf_.find(c);
            if (it == casterGroupOf_.end()) {
                casterScratch_.push_back(c);
                continue;
            }
            CasterGroup& group = casterGroups_[size_t(it->second)];
            if (group.drawNumber == casterDrawNumber_) continue;
            group.drawNumber = casterDrawNumber_;
            drawMergedCaster(program, group, liftCorpses, instances);
        }
        // Taken after the loop, because push_back can move the storage and leave an earlier span
        // dangling.
        list = casterScratch_;
    }
    BatchRules rules;
    rules.instancing = !switches::set(Switch::NoInstancing);
    batcher_.tally = meshTallyOfRow();
    batcher_.build(list, false, nullptr, rules, batches_);
    for (const InstanceBatch& batch : batches_) {
        const render::MeshInstance& inst = *batch.first;
        const MeshMaterial* m = inst.material;
        const bool skinned = isSkinned(inst);
        program.setInt("uSkinned", skinned ? 1 : 0);
        program.setFloat("uLift", liftCorpses && corpseShadow(inst) ? 0.3f : 0.0f);
        if (skinned) palettes_.upload(inst.bones, inst.boneCount, inst.part->name.c_str());
        if (services_) services_->setMorph(program, inst);
        const bool tested = drawnAlphaTested(inst);
        program.setInt("uAlphaTest", tested ? 1 : 0);
        // The reference has a floor of 0.0627451, which also applies without a material.
        program.setFloat("uAlphaRef", std::max(m ? m->alphaRef : 0.0f, 0.0627451f));
        program.setFloat("uDither", inst.dither > 0 ? inst.dither : 0.0f);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tested ? m->texture->id : shared_.whiteTexture);
        const SimplifiedRef* proxy = skinned && services_ ? services_->shadowProxyFor(*inst.part) : nullptr;
        batcher_.draw(batch, proxy, drawStats_[size_t(statsRow_)], instances);
    }
}

// Draws one group with a single call. Lift and palette name come from the first piece, while
// dither is the value shared by the group.
void ModernPipeline::drawMergedCaster(gl::Program& program, CasterGroup& caster, bool liftCorpses, int instances) {
    if (!caster.mesh || caster.mesh->indexCount <= 0 || !caster.mesh->vertexArray) return;
    const render::MeshInstance* first = caster.pieces.empty() ? nullptr : caster.pieces.front();
    program.setInt("uSkinned", 1);
    program.setFloat("uLift", liftCorpses && first && corpseShadow(*first) ? 0.3f : 0.0f);
    palettes_.upload(caster.bones, caster.boneCount, first && first->part ? first->part->name.c_str() : nullptr);
    program.setInt("uMerged", 1);
    std::vector<float> morphs;
    // Flattened to two floats per piece, but the uniform count is in pairs: 3 pieces give 6 floats
    // and a count of 3.
    for (const auto& pair : caster.morphs) morphs.insert(morphs.end(), pair.begin(), pair.end());
    if (!morphs.empty())
        glUniform2fv(program.uniform("uMorphs"), GLsizei(std::min<size_t>(caster.morphs.size(), 32)), morphs.data());
    program.setInt("uAlphaTest", 0);
    program.setFloat("uDither", caster.dither > 0 ? caster.dither : 0.0f);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shared_.whiteTexture);
    glBindVertexArray(caster.mesh->vertexArray);
    glDrawElementsInstanced(GL_TRIANGLES, caster.mesh->indexCount, GL_UNSIGNED_INT, nullptr, std::max(instances, 1));
    glBindVertexArray(0);
    // Reset because the batches that follow use the same program with unmerged meshes.
    program.setInt("uMerged", 0);
    DrawCounters& stats = drawStats_[size_t(statsRow_)];
    ++stats.draws;
    // 300 indices over 4 instances count as 100 * 4 = 400 triangles; an instance count of 0 is
    // drawn and counted as 1.
    stats.triangles += int64_t(caster.mesh->indexCount / 3) * std::max(instances, 1);
    ++mergedCasterDraws_;
    if (MeshTallyTable* table = meshTallyOfRow(); table && first && first->part) {
        auto& t = (*table)["one caster: " + first->part->name];
        t.triangles += int64_t(caster.mesh->indexCount / 3) * std::max(instances, 1);
        ++t.draws;
    }
}

} // namespace vorn::remastered
