#pragma once
// The pose filter that lays a fallen body's limbs onto the floor: over a short time after
// the body comes to lie it turns the shoulders and hips, the elbows and knees and the wrists
// and ankles so that each limb's joints come down to the floor (never through it), and turns
// the feet flat; while the body rises it releases those corrections again. Its memory per
// character is the float buffer the character hands in. The modern pipeline owns one and
// hands it out; its constants come from "settle.json".
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/core/math.h"
#include "render/world/pose_filter.h"

namespace vorn::remastered {

struct SettleParams {
    bool on = true;
    float settleTime = 0.6f;     // seconds over which the weight rises, from settleLead before lying
    float settleLead = 0.2f;     // seconds before the body lies at which settling begins
    float trunkClear = 0.12f;    // the aim floor lies at most this far below the lowest trunk joint
    float riseBlend = 0.25f;     // seconds over which the corrections fade out as the body rises
    float smoothTime = 0.08f;    // time constant with which a correction follows its target
    float maxTurnSpeedDeg = 240; // the largest change of a correction per second
    float upperMaxDeg = 35;      // shoulder or hip
    float hingeMinDeg = 3;       // the least bend an elbow or knee keeps
    float elbowMaxDeg = 145;
    float kneeMaxDeg = 150;
    float hingeKnownDeg = 8;                               // an elbow or knee bent less than this is not turned
    float endMaxDeg = 40;                                  // wrist or ankle
    float footFlatMaxDeg = 70;                             // 0 or less: no foot flattening
    std::array<float, 3> armRadius{0.035f, 0.03f, 0.015f}; // elbow, wrist, hand's end above the aim floor
    std::array<float, 3> legRadius{0.05f, 0.045f, 0.02f};  // knee, ankle, foot's end
};

// Scratch layout: 0..47 twelve joint records {x, y, z, angle} (record 3c + j: joint j of
// chain c, chains left arm, right arm, left leg, right leg); 48..50 the largest corrections
// in degrees per joint kind at the last settle; 51 the lowest limb joint over the aim floor;
// 52 the weight and 53 the lie time of the last settle; 54 its clock and 55 whether 54 is
// valid; 61 the phase (0 idle, 1 settled, 2 rising and reported); 64..67 and 68..71 the feet.
class SettleFilter : public render::IPoseFilter {
public:
    SettleFilter() = default;
    explicit SettleFilter(const SettleParams& p) : params(p) {}

    void apply(render::PoseFilterInput& input) override;

    // Reads "settle.json" over the current values: a missing file keeps them; a parse error
    // or a value of the wrong type stops the reading (what was read before stays) with the
    // warning "modern: settle.json: {reason}". VORN_NO_SETTLE turns the filter off.
    void load(const std::filesystem::path& path);

    // The world positions of each chain's joints, for the pose trace.
    static std::string formatJoints(const render::PoseFilterInput& input);

    SettleParams params;
};

// Rodrigues' rotation of v about a unit axis.
Vec3 rotateAboutAxis(const Vec3& v, const Vec3& axis, float angle);
// The turn by angle about the line through point along the unit axis.
Mat4 turnAboutLine(const Vec3& point, const Vec3& axis, float angle);
// The node's child that lies farthest from it; without a child the node's position moved by
// reach along the direction from `from` to the node.
Vec3 jointEnd(const render::PoseFilterInput& input, int node, int from, float reach);
// Turns the node and everything below it about the line through the node; nodes hanging from
// sharedParent at the node's place (within 0.02) turn by the share of the angle.
void rotateSubtree(render::PoseFilterInput& input, int node, const Vec3& axis, float angle, int sharedParent,
                   float share);

// A test point of the lay-angle search and the height under which it may not sink (below
// the lower of its present height and this limit).
struct LayPoint {
    Vec3 position;
    float limit = 0;
};
// The smallest turn about axis through pivot (within least..most radians) that brings the
// first point down to target while no point sinks below its limit; when no turn reaches the
// target, the allowed turn that brought the first point lowest.
float findLayAngle(const Vec3& pivot, const Vec3& axis, const LayPoint* points, int count, float target, float least,
                   float most);

} // namespace vorn::remastered
