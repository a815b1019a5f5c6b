#pragma once
// The skin sample made straight from the skinned parts' vertices, as the reader makes them.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorn::scene {

class Model;
struct JointBox;
struct MeshBuffers;
struct ModelVertex;
class Sampler;

// What Model::buildSkinSample makes of the points of the parts' vertices, without a list of
// all the points (the position, the weight bytes as fractions of 255 and the joint bytes of
// each vertex). The reader hands it the skinned vertices in runs, in input order, while a
// run is still in the cache.
class SkinSampler {
public:
    static constexpr size_t kRun = 256; // points per run at most (longer runs are split)

    SkinSampler(Model& model, bool trace);
    ~SkinSampler();
    SkinSampler(const SkinSampler&) = delete;
    SkinSampler& operator=(const SkinSampler&) = delete;

    // The next count points. ends, when not null, cuts them into stretches of equal joint
    // and weight bytes: stretch k ends before point ends[k] (the last at count, at most kRun).
    // With ends, boxes (the joint boxes by joint of the first skin, each open with its node,
    // its joint -1 until grown) and boxed (one flag per stretch): each stretch whose points'
    // main joint is their group's joint, and that the sample takes whole, grows that joint's
    // box and has its flag set; the other stretches' flags are cleared, their boxes left to
    // the caller.
    void add(const ModelVertex* vertices, size_t count, const uint16_t* ends = nullptr,
             std::vector<JointBox>* boxes = nullptr, bool* boxed = nullptr);
    // The points taken so far.
    size_t count() const;
    // The sample's groups and kept points (read back from the skinned parts, listed by
    // their index in order: the vertices that add took); logs the sample's line.
    void finish(const std::vector<MeshBuffers>& parts, const std::vector<size_t>& skinned);

private:
    std::unique_ptr<Sampler> sampler_;
};

} // namespace vorn::scene
