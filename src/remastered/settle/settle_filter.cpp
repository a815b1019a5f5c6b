/*
 * Bends the arms and legs of a lying figure down toward the floor after animation, and fades those
 * bends out while it gets up. Each frame apply() finds a goal turn per joint with findLayAngle,
 * lets a stored turn follow that goal, and applies the stored turn to the pose with rotateSubtree.
 * The stored turns live in the caller's scratch floats, which must persist from frame to frame for
 * one figure and read as zero at its start. Joints are handled from the root outward, because each
 * turn moves the points the next joint is solved from.
 */
#include "remastered/settle/settle_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/switches.h"

namespace vorn::remastered {

namespace {

constexpr float kDeg = 0.017453292f;
constexpr Vec3 kUp{0, 1, 0};

Vec3 positionOf(const render::PoseFilterInput& in, int node) {
    const float* e = in.world[node].m;
    return {e[12], e[13], e[14]};
}

bool exists(const render::PoseFilterInput& in, int node) { return node >= 0 && node < in.nodeCount; }

// Gives -1 for a missing parent table, a root or an index out of range, so that every upward walk
// has one end condition.
int parentOf(const render::PoseFilterInput& in, int node) {
    if (!exists(in, node) || !in.parents) return -1;
    const int p = in.parents[node];
    return exists(in, p) ? p : -1;
}

// Whether walking up from i (itself included) reaches node.
bool below(const render::PoseFilterInput& in, int i, int node) {
    // The step limit ends the walk even if the parent table contains a ring.
    for (int steps = 0; i >= 0 && steps <= in.nodeCount; ++steps) {
        if (i == node) return true;
        i = parentOf(in, i);
    }
    return false;
}

// A joint's correction, from its own frame into the world.
Vec3 worldAxis(const render::PoseFilterInput& in, int joint, const Vec3& local) {
    return normalize(rotateVector(in.world[joint], local));
}

// World direction into the joint's own frame.
Vec3 jointAxis(const render::PoseFilterInput& in, int joint, const Vec3& world) {
    // The inverse may carry scale, so the result is normalized again before it serves as an axis.
    return normalize(rotateVector(inverse(in.world[joint]), world));
}

float heightAfterTurn(const Vec3& pivot, const Vec3& axis, const Vec3& p, float angle) {
    return (pivot + rotateAboutAxis(p - pivot, axis, angle)).y;
}

struct Record {
    float* r; // x, y, z, angle
    Vec3 xyz() const { return {r[0], r[1], r[2]}; }
};

// The order left arm, right arm, left leg, right leg also fixes the scratch slots and the test c <
// 2 for an arm. Entries can name nodes that do not exist, so callers check them.
const std::array<int, 3>& chainOf(const render::PoseFilterInput& in, int c, std::array<int, 3>& out) {
    const int32_t* src = c == 0 ? in.leftArm : c == 1 ? in.rightArm : c == 2 ? in.leftLeg : in.rightLeg;
    out = {src[0], src[1], src[2]};
    return out;
}

} // namespace

// Rodrigues' formula; the axis must have unit length. Turning (1, 0, 0) by 90 degrees about (0, 1,
// 0) gives (0, 0, -1).
Vec3 rotateAboutAxis(const Vec3& v, const Vec3& axis, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return v * c + cross(axis, v) * s + axis * (dot(axis, v) * (1 - c));
}

Mat4 turnAboutLine(const Vec3& point, const Vec3& axis, float angle) {
    Mat4 m;
    const Vec3 cols[3] = {rotateAboutAxis({1, 0, 0}, axis, angle), rotateAboutAxis({0, 1, 0}, axis, angle),
                          rotateAboutAxis({0, 0, 1}, axis, angle)};
    for (int k = 0; k < 3; ++k) {
        m.m[4 * k] = cols[k].x;
        m.m[4 * k + 1] = cols[k].y;
        m.m[4 * k + 2] = cols[k].z;
    }
    // Chosen so that the point itself stays put. With the point (1, 0, 0) and 90 degrees about y,
    // the rotation alone sends it to (0, 0, -1), so the translation is (1, 0, 1) and brings it
    // back.
    const Vec3 t = point - rotateVector(m, point);
    m.m[12] = t.x;
    m.m[13] = t.y;
    m.m[14] = t.z;
    return m;
}

// The far end of the bone that starts at node: its most distant child. A node without children is
// extended by reach along the line from "from", so a wrist 0.3 straight below its elbow gets an
// end another 0.08 lower. If "from" does not exist either, the node's own position comes back.
Vec3 jointEnd(const render::PoseFilterInput& in, int node, int from, float reach) {
    const Vec3 p = positionOf(in, node);
    bool found = false;
    Vec3 best;
    float far = -1;
    for (int i = 0; i < in.nodeCount; ++i) {
        if (parentOf(in, i) != node) continue;
        const Vec3 q = positionOf(in, i);
        const float d = length(q - p);
        if (d > far) {
            far = d;
            best = q;
            found = true;
        }
    }
    if (found) return best;
    const Vec3 dir = exists(in, from) ? normalize(p - positionOf(in, from)) : Vec3{};
    return p + dir * reach;
}

void rotateSubtree(render::PoseFilterInput& in, int node, const Vec3& axis, float angle, int sharedParent,
                   float share) {
    // The negated comparison also turns away a NaN angle, which would otherwise spoil every matrix
    // below the node.
    if (!(std::fabs(angle) >= 1e-6f) || !exists(in, node)) return;
    const Vec3 pivot = positionOf(in, node);
    const Mat4 full = turnAboutLine(pivot, axis, angle);
    const Mat4 part = turnAboutLine(pivot, axis, angle * share);
    // Which nodes turn, decided on the pose as it was: 2 the whole turn, 1 the share.
    static thread_local std::vector<uint8_t> turn;
    turn.assign(size_t(in.nodeCount), 0);
    for (int i = 0; i < in.nodeCount; ++i) {
        if (below(in, i, node)) {
            turn[size_t(i)] = 2;
            continue;
        }
        if (sharedParent < 0) continue;
        // Climbs from i so that whatever hangs from a matching sibling turns with it. A sibling
        // matches if it sits under sharedParent within 0.02 of the pivot; it takes only the share,
        // which spreads the bend over bones that meet at the same joint. A negative sharedParent
        // switches this off.
        for (int k = i, steps = 0; k >= 0 && steps <= in.nodeCount; k = parentOf(in, k), ++steps)
            if (k != node && parentOf(in, k) == sharedParent && length(positionOf(in, k) - pivot) <= 0.02f) {
                turn[size_t(i)] = 1;
                break;
            }
    }
    for (int i = 0; i < in.nodeCount; ++i) {
        if (!turn[size_t(i)]) continue;
        const Mat4& m = turn[size_t(i)] == 2 ? full : part;
        in.world[i] = multiply(in.world[i], m);
        // The skinning matrix takes the same turn as its node, or the drawn mesh would part from
        // the skeleton.
        const int x = in.jointOf ? in.jointOf[i] : -1;
        if (x >= 0 && x < in.skinCount) in.skin[x] = multiply(in.skin[x], m);
    }
}

// Looks between least and most for the turn that lowers points[0] to the target while no point
// sinks past its own limit. The first point leads and the others only restrict. Returns 0 if there
// is nothing to lower or the range is empty.
float findLayAngle(const Vec3& pivot, const Vec3& axis, const LayPoint* points, int count, float target, float least,
                   float most) {
    if (count <= 0) return 0;
    const float start = points[0].position.y;
    if (start <= target + 0.0001f || least >= most) return 0;
    auto fails = [&](float a) {
        for (int i = 0; i < count; ++i) {
            // A point already below its limit may stay there but not sink further, so it does not
            // rule out every angle. With a limit of 0.05, a point at 0.30 may come down to 0.05
            // and a point at 0.02 must stay at 0.02, each with 0.0001 of tolerance.
            const float floorOf = std::min(points[i].position.y, points[i].limit);
            if (floorOf - 0.0001f > heightAfterTurn(pivot, axis, points[i].position, a)) return true;
        }
        return false;
    };
    auto firstAt = [&](float a) { return heightAfterTurn(pivot, axis, points[0].position, a); };

    float lowestHeight = start, lowestTurn = 0;
    bool reached = false;
    float inside = 0, reaching = 0;
    for (int i = 1; i <= 40 && !reached; ++i) {
        // Both directions widen together in fortieths of their range, so the earliest step that
        // reaches the target wins, and the positive side wins a tie. With most at 80 degrees the
        // steps are 2 degrees.
        const float limits[2] = {most > 0 ? most : 0.0f, least < 0 ? least : 0.0f};
        for (float limit : limits) {
            if (limit == 0) continue;
            const float a = float(i) * limit / 40;
            // A forbidden angle is skipped and does not end the scan; wider angles are still
            // tried.
            if (fails(a)) continue;
            const float h = firstAt(a);
            if (h <= target) {
                inside = float(i - 1) * limit / 40;
                reaching = a;
                reached = true;
                break;
            }
            if (h < lowestHeight) {
                lowestHeight = h;
                lowestTurn = a;
            }
        }
    }
    // The target was not reached, so the allowed sample that brought the first point lowest is
    // used, or 0 if none lowered it.
    if (!reached) return lowestTurn;
    // Fourteen halvings narrow a 2 degree step to about 0.0001 degrees. "reaching" only ever takes
    // angles that passed both tests, so the result is one that was checked.
    for (int k = 0; k < 14; ++k) {
        const float m = (inside + reaching) * 0.5f;
        if (!fails(m) && firstAt(m) <= target) reaching = m;
        else inside = m;
    }
    return reaching;
}

// Trace text: for each limb the parent of its first joint and then its three joints, with "|"
// after the limb. A limb without a first joint adds nothing, not even the bar.
std::string SettleFilter::formatJoints(const render::PoseFilterInput& in) {
    std::string out;
    for (int c = 0; c < 4; ++c) {
        std::array<int, 3> chain;
        chainOf(in, c, chain);
        if (!exists(in, chain[0])) continue;
        const int nodes[4] = {parentOf(in, chain[0]), chain[0], chain[1], chain[2]};
        for (int node : nodes) {
            if (!exists(in, node)) continue;
            const Vec3 p = positionOf(in, node);
            out += fmt::format("{:.3f},{:.3f},{:.3f};", p.x, p.y, p.z);
        }
        out += "|";
    }
    return out;
}

void SettleFilter::load(const std::filesystem::path& path) {
    nlohmann::json doc;
    std::string error;
    const bool read = readJsonFile(path, doc, error);
    // A missing file keeps the defaults quietly; one that cannot be read or parsed says why.
    if (!read && error != "cannot open") logWarn("modern: settle.json: {}", error);
    if (read) {
        // One try block covers all keys: the first value of a wrong type ends the reading, values
        // taken before it stay, and the rest keep their defaults.
        try {
            auto number = [&](const char* key, float& value) {
                if (doc.contains(key)) value = doc.at(key).get<float>();
            };
            if (doc.contains("on")) params.on = doc.at("on").get<bool>();
            number("settleTime", params.settleTime);
            number("settleLead", params.settleLead);
            number("trunkClear", params.trunkClear);
            number("riseBlend", params.riseBlend);
            number("smoothTime", params.smoothTime);
            number("maxTurnSpeedDeg", params.maxTurnSpeedDeg);
            number("upperMaxDeg", params.upperMaxDeg);
            number("hingeMinDeg", params.hingeMinDeg);
            number("elbowMaxDeg", params.elbowMaxDeg);
            number("kneeMaxDeg", params.kneeMaxDeg);
            number("hingeKnownDeg", params.hingeKnownDeg);
            number("endMaxDeg", params.endMaxDeg);
            number("footFlatMaxDeg", params.footFlatMaxDeg);
            auto radii = [&](const char* key, std::array<float, 3>& value) {
                if (!doc.contains(key)) return;
                const nlohmann::json& list = doc.at(key);
                if (!list.is_array()) throw std::invalid_argument(fmt::format("\"{}\" must be an array", key));
                // A shorter list replaces only the radii it gives.
                for (size_t i = 0; i < 3 && i < list.size(); ++i) value[i] = list[i].get<float>();
            };
            radii("armRadius", params.armRadius);
            radii("legRadius", params.legRadius);
        } catch (const std::exception& e) {
            logWarn("modern: settle.json: {}", e.what());
        }
    }
    // The switch holds whether or not the file is there.
    if (switches::set(Switch::NoSettle)) params.on = false;
}

// Scratch layout: twelve records of four floats (axis times angle in the joint's frame, then the
// angle) from 0, trace figures at 48 to 53, the last clock at 54 and its valid flag at 55, the
// phase at 61, and two foot records from 64. Phase 0 means nothing to fade, 1 lying, 2 getting up.
void SettleFilter::apply(render::PoseFilterInput& in) {
    if (!params.on || in.scratchCount < 64 || !in.scratch || !in.world) return;
    float* scratch = in.scratch;
    const char* traceText = switches::text(Switch::TraceSettle);
    const bool settleTrace = traceText != nullptr;
    const bool poseTrace = traceText && std::string_view(traceText) == "pose";
    // The foot records end at index 71, so a shorter scratch goes without them.
    const bool feet = in.scratchCount >= 72 && params.footFlatMaxDeg > 0;

    // This value of lie marks a figure that is not lying; what remains is to fade the stored turns
    // out while it rises.
    if (in.lie <= -1e9f) {
        if (!(in.rise >= 0) || scratch[61] == 0) return;
        if (settleTrace && scratch[61] == 1)
            logInfo("settle: lay {:.2f} s (weight {:.2f}): shoulder/hip {:.1f} deg, elbow/knee {:.1f} deg, "
                    "wrist/ankle {:.1f} deg, lowest joint {:.1f} mm over the floor",
                    scratch[53], scratch[52], scratch[48], scratch[49], scratch[50], scratch[51] * 1000);
        // Moving on to phase 2 keeps the trace line above to one per fall.
        if (scratch[61] == 1) scratch[61] = 2;
        const float r = std::clamp(in.rise / std::max(0.001f, params.riseBlend), 0.0f, 1.0f);
        // Falls smoothly from 1 to 0 over riseBlend: halfway, r = 0.5 gives 1 - 2 * 0.25 = 0.5.
        const float k = 1 - (3 - 2 * r) * r * r;
        if (!(k > 0)) {
            scratch[61] = 0;
            return;
        }
        auto again = [&](const float* rec, int joint, int sharedParent) {
            if (!exists(in, joint) || rec[3] == 0) return;
            rotateSubtree(in, joint, worldAxis(in, joint, {rec[0], rec[1], rec[2]}), rec[3] * k, sharedParent, 0.5f);
        };
        // Feet first and then each limb from its root, the same order as when lying: a stored axis
        // is relative to the joint's frame as the earlier turns left it. Unused foot records have
        // angle 0 and are skipped.
        if (in.scratchCount >= 72) {
            again(scratch + 64, in.leftLeg[2], -1);
            again(scratch + 68, in.rightLeg[2], -1);
        }
        for (int c = 0; c < 4; ++c) {
            std::array<int, 3> chain;
            chainOf(in, c, chain);
            for (int j = 0; j < 3; ++j) again(scratch + 4 * (3 * c + j), chain[size_t(j)], j == 1 ? chain[0] : -1);
        }
        return;
    }

    const float lead = std::max(0.0f, params.settleLead);
    if (in.lie < -lead) return;
    // The weight starts settleLead before lie reaches 0 and is full at settleTime. With a lead of
    // 0.2, a settle time of 0.6 and lie at 0.2, t is 0.4 / 0.8 = 0.5 and the weight 0.5.
    const float t = std::clamp((lead + in.lie) / std::max(0.001f, lead + params.settleTime), 0.0f, 1.0f);
    const float w = (3 - 2 * t) * t * t;

    float trunk = 1e30f;
    for (int c = 0; c < 4; ++c) {
        std::array<int, 3> chain;
        chainOf(in, c, chain);
        const int p = parentOf(in, chain[0]);
        if (exists(in, chain[0]) && p >= 0) trunk = std::min(trunk, positionOf(in, p).y);
    }
    // Limbs aim at most trunkClear below the lowest limb parent and never below the floor: with
    // the floor at 0, the trunk at 0.12 and a clearance of 0.1, the aim is 0.02. Without such a
    // parent the floor itself is used.
    const float aim = trunk < 1e29f ? std::max(in.floor, trunk - params.trunkClear) : in.floor;
    const std::string before = poseTrace ? formatJoints(in) : std::string();

    // The first frame has no earlier clock and takes a fixed step. Later steps are held to 0 to
    // 0.1, so a pause or a clock that jumps back causes no leap.
    const float dt = scratch[55] == 0 ? 0.0125f : std::clamp(in.clock - scratch[54], 0.0f, 0.1f);
    scratch[54] = in.clock;
    scratch[55] = 1;
    // The exponential form makes the smoothing independent of the frame rate: a step of 0.0125
    // with a smoothTime of 0.125 covers about 9.5% of the way.
    const float f = 1 - std::exp(-dt / std::max(0.001f, params.smoothTime));
    const float most = params.maxTurnSpeedDeg * kDeg * dt;

    auto follow = [&](float* rec, const Vec3& goal, int joint, int sharedParent) {
        const Vec3 r{rec[0], rec[1], rec[2]};
        // A shrinking turn is followed as fast as four ordinary steps, so a limb gives way sooner
        // than it bends: 9.5% becomes about 33%.
        const float factor = length(goal) < length(r) ? 1 - std::pow(1 - f, 4.0f) : f;
        Vec3 d = (goal - r) * factor;
        if (const float l = length(d); l > most) d = l > 0 ? d * (most / l) : Vec3{};
        Vec3 next = r + d;
        // A value that is not finite is dropped here, since once stored it would return in each
        // later frame.
        if (!std::isfinite(next.x + next.y + next.z)) next = {};
        rec[0] = next.x;
        rec[1] = next.y;
        rec[2] = next.z;
        rec[3] = length(next);
        if (rec[3] > 1e-6f) rotateSubtree(in, joint, worldAxis(in, joint, next), rec[3], sharedParent, 0.5f);
    };

    // Feet come before the legs because the leg solve reads the toe's position. Only a foot
    // pointing down by more than 0.03 gets a goal; a positive turn about cross(up, d) lowers the
    // toe, so the minus sign raises it. A drop of half the foot's length asks for 30 degrees,
    // capped by footFlatMaxDeg.
    if (feet) {
        const int legs[2][2] = {{in.leftLeg[1], in.leftLeg[2]}, {in.rightLeg[1], in.rightLeg[2]}};
        for (int side = 0; side < 2; ++side) {
            const int calf = legs[side][0], foot = legs[side][1];
            if (!exists(in, calf) || !exists(in, foot)) continue;
            const Vec3 fp = positionOf(in, foot);
            const Vec3 d = jointEnd(in, foot, calf, 0.12f) - fp;
            const Vec3 a = cross(kUp, d);
            Vec3 goal;
            if (length(d) > 0.0001f && d.y < -0.03f && length(a) > 0.0001f) {
                const float e =
                    std::min(std::asin(std::clamp(-d.y / length(d), 0.0f, 1.0f)), params.footFlatMaxDeg * kDeg);
                goal = jointAxis(in, foot, normalize(a)) * (-e * w);
            }
            follow(scratch + 64 + 4 * side, goal, foot, -1);
        }
    }

    float largest[3] = {0, 0, 0};
    float lowest = 1e30f;
    for (int c = 0; c < 4; ++c) {
        std::array<int, 3> chain;
        chainOf(in, c, chain);
        if (!exists(in, chain[0]) || !exists(in, chain[1]) || !exists(in, chain[2])) continue;
        const bool arm = c < 2;
        const std::array<float, 3>& radius = arm ? params.armRadius : params.legRadius;
        const float reach = arm ? 0.08f : 0.12f;
        for (int j = 0; j < 3; ++j) {
            // Read again for every joint, because the previous joint's turn has already moved the
            // ones after it.
            const Vec3 R = positionOf(in, chain[0]), M = positionOf(in, chain[1]), E = positionOf(in, chain[2]);
            const Vec3 T = jointEnd(in, chain[2], chain[1], reach);
            float angle = 0;
            Vec3 axis;
            if (j == 0) {
                axis = cross(kUp, M - R);
                if (length(axis) > 0.0001f) {
                    axis = normalize(axis);
                    const LayPoint pts[3] = {{M, aim + radius[0]}, {E, aim + radius[1]}, {T, aim + radius[2]}};
                    angle = findLayAngle(R, axis, pts, 3, aim + radius[0], 0, params.upperMaxDeg * kDeg);
                }
            } else if (j == 1) {
                const Vec3 u = normalize(M - R), v = normalize(E - M);
                const float bend = std::acos(std::clamp(dot(u, v), -1.0f, 1.0f));
                // Nearly parallel bones give no dependable hinge axis, so a limb straighter than
                // this gets no hinge goal.
                if (bend >= params.hingeKnownDeg * kDeg) {
                    axis = normalize(cross(u, E - M));
                    const float limit = (arm ? params.elbowMaxDeg : params.kneeMaxDeg) * kDeg;
                    const LayPoint pts[2] = {{E, aim + radius[1]}, {T, aim + radius[2]}};
                    if (length(axis) > 0)
                        angle = findLayAngle(M, axis, pts, 2, aim + radius[1],
                                             std::min(0.0f, params.hingeMinDeg * kDeg - bend),
                                             std::max(0.0f, limit - bend));
                }
            } else {
                axis = cross(kUp, T - E);
                if (length(axis) > 0.0001f) {
                    axis = normalize(axis);
                    const LayPoint pts[1] = {{T, aim + radius[2]}};
                    angle = findLayAngle(E, axis, pts, 1, aim + radius[2], 0, params.endMaxDeg * kDeg);
                }
            }
            const int joint = chain[size_t(j)];
            const Vec3 goal = angle != 0 ? jointAxis(in, joint, axis) * (angle * w) : Vec3{};
            float* rec = scratch + 4 * (3 * c + j);
            // Only the middle joint shares its turn with bones under the limb's first joint.
            follow(rec, goal, joint, j == 1 ? chain[0] : -1);
            largest[j] = std::max(largest[j], rec[3] / kDeg);
        }
        for (int node : chain) lowest = std::min(lowest, positionOf(in, node).y - aim);
    }

    // Marks that there are turns to fade out once the figure gets up.
    scratch[61] = 1;
    scratch[48] = largest[0];
    scratch[49] = largest[1];
    scratch[50] = largest[2];
    scratch[51] = lowest < 1e29f ? lowest : 0.0f;
    scratch[52] = w;
    scratch[53] = in.lie;
    if (poseTrace)
        logInfo("settle pose id {} lie {:.3f} weight {:.2f} floor {:.3f} aim {:.3f} before {} after {}",
                (reinterpret_cast<uintptr_t>(scratch) / sizeof(float)) % 100000, in.lie, w, in.floor, aim, before,
                formatJoints(in));
}

} // namespace vorn::remastered
