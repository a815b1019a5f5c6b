// Drawing shadow casters into a tile with the current shadow program: a character's merged
// caster once however many of its pieces are listed, the rest in instanced batches.
#include <algorithm>

#include "app/core/switches.h"
#include "remastered/pipeline/modern_pipeline.h"
#include "scene/model.h"

namespace vorn::remastered {

HousingContext ModernPipeline::housingContext() const {
    return {placed_.instances, culling_.spheres, shading_.stageId};
}

bool ModernPipeline::lampHousingCasts(int instance, const ShadowView& view, bool useCasterReach) const {
    return remastered::lampHousingCasts(housingContext(), instance, view, useCasterReach);
}

namespace {

bool corpseShadow(const render::MeshInstance& i) { return i.corpse && !switches::set(Switch::CorpseAoOff); }

} // namespace

void ModernPipeline::drawShadowCaster(gl::Program& program, std::span<const render::MeshInstance* const> casters,
                                      bool liftCorpses, int instances) {
    std::span<const render::MeshInstance* const> list = casters;
    if (!casterGroups_.empty()) {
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
        const bool tested = m && (m->blend == gl::BlendMode::AlphaTest || m->alphaTest) && m->texture && inst.part &&
                            inst.part->textured;
        program.setInt("uAlphaTest", tested ? 1 : 0);
        program.setFloat("uAlphaRef", std::max(m ? m->alphaRef : 0.0f, 0.0627451f));
        program.setFloat("uDither", inst.dither > 0 ? inst.dither : 0.0f);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, tested ? m->texture->id : shared_.whiteTexture);
        const SimplifiedRef* proxy = skinned && services_ ? services_->shadowProxyFor(*inst.part) : nullptr;
        batcher_.draw(batch, proxy, drawStats_[size_t(statsRow_)], instances);
    }
}

void ModernPipeline::drawMergedCaster(gl::Program& program, CasterGroup& caster, bool liftCorpses, int instances) {
    if (!caster.mesh || caster.mesh->indexCount <= 0 || !caster.mesh->vertexArray) return;
    const render::MeshInstance* first = caster.pieces.empty() ? nullptr : caster.pieces.front();
    program.setInt("uSkinned", 1);
    program.setFloat("uLift", liftCorpses && first && corpseShadow(*first) ? 0.3f : 0.0f);
    palettes_.upload(caster.bones, caster.boneCount, first && first->part ? first->part->name.c_str() : nullptr);
    program.setInt("uMerged", 1);
    std::vector<float> morphs;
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
    program.setInt("uMerged", 0);
    DrawCounters& stats = drawStats_[size_t(statsRow_)];
    ++stats.draws;
    stats.triangles += int64_t(caster.mesh->indexCount / 3) * std::max(instances, 1);
    ++mergedCasterDraws_;
    if (MeshTallyTable* table = meshTallyOfRow(); table && first && first->part) {
        auto& t = (*table)["one caster: " + first->part->name];
        t.triangles += int64_t(caster.mesh->indexCount / 3) * std::max(instances, 1);
        ++t.draws;
    }
}

} // namespace vorn::remastered
