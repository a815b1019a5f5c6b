/*
 * Swings marked runs of bones on a damped spring driven by the acceleration of each run's first
 * node. setup builds the chains from the model; in a step, pushTurn records the root in the local
 * frame and simulate then compares its motion there with its motion in the facing frame. One
 * offset vector per chain holds the swing, and simulate spreads it over the bones as rotations. It
 * reads pose.world but writes only pose.rotations and springRotations, so the world matrices must
 * be current before it and stay unswung after it.
 */
#include "gameplay/characters/sprung_chains.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <nlohmann/json.hpp>

#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "gameplay/characters/character.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

constexpr float kPi = 3.14159265f;

// The facing frame turned back by the facing angle about Y, and the way back.
Vec3 toLocal(const Vec3& p, float c, float s) { return {p.x * c - p.z * s, p.y, p.x * s + p.z * c}; }
// Undoes toLocal for the same c and s: at 90 degrees (c 0, s 1) toLocal takes {1, 0, 0} to {0, 0,
// 1}, and this takes it back.
Vec3 toFacing(const Vec3& p, float c, float s) { return {p.x * c + p.z * s, p.y, -p.x * s + p.z * c}; }

float lengthOf(const Vec3& v) { return std::sqrt(dot(v, v)); }

} // namespace

void SprungChains::setup() {
    chains.clear();
    const scene::Model* model = owner_.model();
    if (!model) return;
    for (size_t k = 0; k < model->nodes.size(); ++k) {
        const scene::Model::Node& marked = model->nodes[k];
        const std::string& text = marked.extras;
        // A cheap text test that spares most nodes the parse. Parsing runs without exceptions, so
        // malformed text yields a value that is no object and the node is skipped.
        if (text.size() < 8 || text.find("\"spring\"") == std::string::npos) continue;
        const Json extras = Json::parse(text, nullptr, false);
        if (!extras.is_object()) continue;
        const Json* spring = jsonMember(extras, "spring");
        if (!spring || !spring->is_object()) continue;

        SprungChain chain;
        // An exception from these reads costs only this node its chain; the loop goes on with the
        // next node.
        try {
            resetJsonKeyTrail();
            JsonKeyScope scope("spring");
            chain.freq = jsonNumber(*spring, "freq", 2.5f);
            chain.damping = jsonNumber(*spring, "damping", 0.6f);
            chain.maxDeg = jsonNumber(*spring, "maxDeg", 35);
            chain.counter = jsonNumber(*spring, "counter", 1);
        } catch (const std::exception& e) {
            std::string where = takeFailedJsonKey();
            logWarn("character {}: node {} \"{}\" is not usable ({}); no sprung chain", owner_.name(), marked.name,
                    where.empty() ? "spring" : where, e.what());
            continue;
        }
        if (!(chain.freq > 0))
            logWarn("character {}: node {} \"spring.freq\" {} is not above 0; 0.1 Hz", owner_.name(), marked.name,
                    chain.freq);
        if (!(chain.damping > 0))
            logWarn("character {}: node {} \"spring.damping\" {} is not above 0; undamped", owner_.name(), marked.name,
                    chain.damping);
        // Infinity and NaN give 0.1 for freq and the default for the other three. The 89 degree
        // ceiling keeps the sine in simulate rising with the angle, so a larger limit always means
        // a longer reach.
        chain.freq = std::isfinite(chain.freq) && chain.freq > 0.1f ? chain.freq : 0.1f;
        chain.damping = std::isfinite(chain.damping) ? std::clamp(chain.damping, 0.0f, 4.0f) : 0.6f;
        chain.maxDeg = std::isfinite(chain.maxDeg) ? std::clamp(chain.maxDeg, 0.0f, 89.0f) : 35.0f;
        chain.counter = std::isfinite(chain.counter) ? std::clamp(chain.counter, 0.0f, 1.0f) : 1.0f;

        // The chain runs from the marked node down while each node has exactly one child.
        for (int node = int(k); node >= 0 && chain.nodes.size() <= model->nodes.size();) {
            chain.nodes.push_back(node);
            const auto& children = model->nodes[size_t(node)].children;
            // A leaf or a fork ends the chain and is its last node. The size bound in the loop
            // head stops child links that lead back on themselves.
            node = children.size() == 1 ? children[0] : -1;
        }
        for (size_t j = 0; j < chain.nodes.size(); ++j) {
            Vec3 dir;
            bool found = false;
            if (j + 1 < chain.nodes.size()) {
                const Vec3 t = model->nodes[size_t(chain.nodes[j + 1])].translation;
                if (dot(t, t) > 1e-12f) {
                    dir = t / lengthOf(t);
                    found = true;
                }
            }
            // The last node, or one whose successor sits at the same place, continues in the
            // direction before it; a first node without a direction takes +Y. Each node thus gets
            // an entry, which simulate relies on when it indexes both lists alike.
            if (!found) dir = j > 0 ? chain.restDirections[j - 1] : Vec3{0, 1, 0};
            chain.restDirections.push_back(dir);
        }
        logInfo("character {}: sprung chain {} ({} nodes; {} Hz, damping {}, {} deg, counter {})", owner_.name(),
                marked.name, chain.nodes.size(), chain.freq, chain.damping, chain.maxDeg, chain.counter);
        chains.push_back(std::move(chain));
    }
}

// Call it before simulate in each step: simulate moves localRoot into its history, and a stale
// value would read as a root at rest in the local frame.
void SprungChains::pushTurn(float facing) {
    const float c = std::cos(facing), s = std::sin(facing);
    for (SprungChain& chain : chains)
        if (!chain.nodes.empty()) chain.localRoot = toLocal(matrixPosition(owner_.pose.world, chain.nodes[0]), c, s);
}

void SprungChains::pushRotation(const Quat& pushed) {
    for (SprungChain& chain : chains) {
        if (chain.nodes.empty() || !(chain.counter > 0)) continue;
        Quat q = pushed;
        // q and -q are the same rotation; a non-negative w picks the shorter arc.
        if (q.w < 0) q = {-q.w, -q.x, -q.y, -q.z};
        const float c = q.w;
        float w0, w1;
        // Spherical interpolation from no rotation to q. With counter 0.5 and a 60 degree turn,
        // theta is 30 degrees, both weights are about 0.518 and the share turns by 30 degrees.
        // Near zero the sine would be a divisor close to 0, so linear weights stand in and the
        // normalising below corrects the length.
        if (1 - c > 1e-5f) {
            const float theta = std::acos(std::min(1.0f, c));
            const float st = std::sin(theta);
            w0 = std::sin((1 - chain.counter) * theta) / st;
            w1 = std::sin(chain.counter * theta) / st;
        } else {
            w0 = 1 - chain.counter;
            w1 = chain.counter;
        }
        const Quat share{w0 + w1 * q.w, w1 * q.x, w1 * q.y, w1 * q.z};
        const size_t node = size_t(chain.nodes[0]);
        if (node < owner_.pose.rotations.size())
            owner_.pose.rotations[node] = normaliseQuat(quatMultiply(share, owner_.pose.rotations[node]));
    }
}

// Nodes beyond the pose's rotation array are left out, so the list can be shorter than the chains.
void SprungChains::nodeRotations(std::vector<NodeRotation>& out) const {
    out.clear();
    for (const SprungChain& chain : chains)
        for (int32_t node : chain.nodes)
            if (size_t(node) < owner_.pose.rotations.size()) out.push_back({node, owner_.pose.rotations[size_t(node)]});
}

void SprungChains::simulate(float facing) {
    // Cleared before any exit, so no rotation of an earlier step lingers.
    owner_.springRotations.clear();
    if (chains.empty()) return;
    scene::Pose& pose = owner_.pose;
    // setup adds chains only when there is a model, which this dereference relies on.
    const scene::Model& model = *owner_.model();
    const float dt = std::clamp(owner_.stageStep(), 0.0f, 0.1f);
    // Substeps last at most about 1/240 s: a step of 0.02 s gives ceil(4.8) = 5 of 0.004 s. The
    // minimum of 1 keeps the division valid when dt is 0.
    const int substeps = std::max(1, int(std::ceil(dt * 240)));
    const float h = dt / float(substeps);
    const float c = std::cos(facing), s = std::sin(facing);
    const bool trace = switches::set(Switch::TraceSpring);

    // Per-node scratch, kept between steps so that stepping allocates nothing.
    static thread_local std::vector<Vec3> P, W, D;
    static thread_local std::vector<float> len;
    for (SprungChain& chain : chains) {
        const size_t n = chain.nodes.size();
        if (n == 0) continue;
        bool valid = true;
        // One node outside the pose drops the whole chain for this step, leaving its spring state
        // untouched.
        for (int32_t node : chain.nodes) valid = valid && size_t(node) < pose.world.size();
        if (!valid) continue;
        P.resize(n);
        W.resize(n);
        D.resize(n);
        len.resize(n);
        for (size_t i = 0; i < n; ++i) {
            const Mat4& m = pose.world[size_t(chain.nodes[i])];
            P[i] = toLocal(translationOf(m), c, s);
            // W is the bone's clip direction in the facing frame, D the same in the local frame.
            // The spring bends away from D; W is kept as the start of the final turn.
            W[i] = normalize(rotateVector(m, chain.restDirections[i]));
            D[i] = normalize(toLocal(W[i], c, s));
        }
        float total = 0;
        for (size_t i = 0; i < n; ++i) {
            // The last node has no successor and borrows the length before it; a lone node counts
            // as 0.1. Gaps of 0.2 and 0.3 give lengths 0.2, 0.3, 0.3 and a total of 0.8.
            len[i] = i + 1 < n ? lengthOf(P[i + 1] - P[i]) : (n > 1 ? len[n - 2] : 0.1f);
            total += len[i];
        }
        // Horizontal direction from the chain's root to the head, used below to keep the swing
        // from going that way. It keeps its default when there is no head bone or the head is
        // straight above or below the root.
        Vec3 side;
        if (owner_.headBone >= 0 && size_t(owner_.headBone) < pose.world.size()) {
            Vec3 v = toLocal(translationOf(pose.world[size_t(owner_.headBone)]), c, s) - P[0];
            v.y = 0;
            if (dot(v, v) > 1e-8f) side = v / lengthOf(v);
        }
        const Vec3 root = translationOf(pose.world[size_t(chain.nodes[0])]);

        Vec3 drive;
        // A root that moves over 0.15 m in one step counts as placed elsewhere, not as swung. The
        // spring then rests, and there is no drive in this step or the next, until two earlier
        // positions are known again.
        const bool jumped = chain.history >= 1 && (lengthOf(root - chain.prevRoot) > 0.15f ||
                                                   lengthOf(chain.localRoot - chain.prevLocalRoot) > 0.15f);
        if (jumped || !(dt > 0)) {
            chain.offset = chain.velocity = {};
            chain.history = 0;
        } else if (chain.history >= 2) {
            const float inv = 1.0f / (dt * dt);
            // Second differences give the root's acceleration in each frame. At a constant facing,
            // motion already present at pushTurn appears in both and cancels; turning shows only
            // in a. The rest drives the spring, capped at 60 so that a jerk cannot fling the
            // chain.
            const Vec3 a = (root - chain.prevRoot * 2 + chain.prevPrevRoot) * inv;
            const Vec3 b = (chain.localRoot - chain.prevLocalRoot * 2 + chain.prevPrevLocalRoot) * inv;
            drive = toLocal(a - toFacing(b, c, s), c, s);
            const float l = lengthOf(drive);
            if (l > 60) drive = drive * (60 / l);
        }
        // The older position must be saved before the newer one overwrites it. This runs after a
        // reset too, making history 1.
        chain.prevPrevRoot = chain.prevRoot;
        chain.prevRoot = root;
        chain.prevPrevLocalRoot = chain.prevLocalRoot;
        chain.prevLocalRoot = chain.localRoot;
        chain.history = std::min(chain.history + 1, 2);

        const float omega = 2 * kPi * chain.freq;
        if (dt > 0)
            for (int k = 0; k < substeps; ++k) {
                // The drive is subtracted because the end lags behind its root. Velocity is
                // updated first and the offset uses the new value; the reverse order would feed
                // energy into a lightly damped swing.
                chain.velocity +=
                    (chain.offset * (-omega * omega) - chain.velocity * (2 * chain.damping * omega) - drive) * h;
                chain.offset += chain.velocity * h;
            }
        // Removes the part of the offset toward the head and any speed that way: with side {0, 0,
        // 1}, an offset {0.1, 0, 0.04} becomes {0.1, 0, 0}. Swings sideways or away are untouched.
        if (const float out = dot(side, chain.offset); out > 0) {
            chain.offset -= side * out;
            if (const float vo = dot(side, chain.velocity); vo > 0) chain.velocity -= side * vo;
        }
        // Farthest the end may move: 30 degrees and a total of 0.8 give 0.4. At the limit the
        // speed is halved once per step, so the chain does not keep pressing outward.
        const float reach = std::sin(chain.maxDeg * kPi / 180) * total;
        if (const float l = lengthOf(chain.offset); l > reach && l > 1e-6f) {
            chain.offset = chain.offset * (reach / l);
            chain.velocity = chain.velocity * 0.5f;
        }
        // Something non-finite (a broken pose) never reaches the bones: the spring starts over.
        if (!std::isfinite(chain.offset.x + chain.offset.y + chain.offset.z + chain.velocity.x + chain.velocity.y +
                           chain.velocity.z)) {
            chain.offset = chain.velocity = {};
            chain.history = 0;
        }

        const int parent = model.nodes[size_t(chain.nodes[0])].parent;
        // World rotation of the parent of the node being handled; the identity when the first node
        // has no parent in the pose.
        Quat g =
            parent >= 0 && size_t(parent) < pose.world.size() ? matrixRotation(pose.world[size_t(parent)]) : Quat{};
        const float cosMax = std::cos(chain.maxDeg * kPi / 180);
        const float sinMax = std::sqrt(std::max(0.0f, 1 - cosMax * cosMax));
        Vec3 current = P[0], rest = P[0];
        float covered = 0, largest = 0;
        for (size_t i = 0; i < n; ++i) {
            rest += D[i] * len[i];
            covered += len[i];
            // The offset grows along the chain: lengths 0.2, 0.3, 0.3 give shares 0.25, 0.625 and
            // 1. Each bone aims from the already swung joint at its shifted rest end.
            const float f = total > 0 ? covered / total : 0.0f;
            const Vec3 target = rest + chain.offset * f;
            const Vec3 d = target - current;
            Vec3 u = dot(d, d) > 1e-12f ? d / lengthOf(d) : D[i];
            // Beyond the limit the direction is rebuilt on the cone of maxDeg around D, keeping
            // the side to which it leaned.
            if (dot(u, D[i]) < cosMax) {
                Vec3 v = u - D[i] * dot(u, D[i]);
                v = dot(v, v) > 1e-12f ? v / lengthOf(v) : Vec3{};
                u = D[i] * cosMax + v * sinMax;
            }
            // Advances by the bone's own length along u, not to the target, so that bending does
            // not stretch the chain.
            current += u * len[i];
            largest = std::max(largest, std::acos(std::clamp(dot(u, D[i]), -1.0f, 1.0f)) * 57.2958f);
            const Vec3 U = normalize(toFacing(u, c, s));
            const Quat turn = arcBetween(W[i], U);
            const size_t node = size_t(chain.nodes[i]);
            const Quat world = normaliseQuat(quatMultiply(turn, matrixRotation(pose.world[node])));
            // Relative to the parent's swung rotation in g, since pose.world still holds the
            // unswung one. This needs each node to be the child of the one before, as setup builds
            // them.
            const Quat local = normaliseQuat(quatMultiply(quatConjugate(g), world));
            pose.rotations[node] = local;
            owner_.springRotations.push_back({int32_t(node), local});
            g = world;
        }
        if (trace)
            logInfo("spring {} {} t {:.3f} off {:.1f} deg end {:.3f} m a {:.1f}", owner_.name(),
                    model.nodes[size_t(chain.nodes[0])].name, owner_.stageTime(), largest, lengthOf(chain.offset),
                    lengthOf(drive));
    }
}

} // namespace vorn::gameplay
