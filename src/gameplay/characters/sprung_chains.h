#pragma once
// Runs of bones that a character's model marks as springs (a ponytail, a coat tail): they
// follow the clip pose and, on top of it, swing on a damped spring when the character turns
// about the vertical or turns its head, within an angle limit. The hero's orientation step
// feeds and steps them; the drawn pose takes their rotations from springRotations.
#include <cstdint>
#include <vector>

#include "app/core/math.h"
#include "gameplay/characters/pose_maths.h"

namespace vorn::gameplay {

class Character;

struct SprungChain {
    std::vector<int32_t> nodes;       // the marked node first
    std::vector<Vec3> restDirections; // per node: toward the next node, in its own frame
    float freq = 2.5f;                // Hz
    float damping = 0.6f;             // ratio
    float maxDeg = 35;                // angle limit
    float counter = 1;                // share of a pushed rotation the first node takes
    Vec3 offset;                      // the end's displacement, local frame, metres
    Vec3 velocity;                    // metres per second
    Vec3 localRoot;                   // first node, local frame, as pushTurn stored it
    Vec3 prevRoot, prevPrevRoot;      // first node, facing frame, at the last two steps
    Vec3 prevLocalRoot, prevPrevLocalRoot;
    int32_t history = 0; // 0 to 2: how many previous positions are valid
};

// The part of a Character that holds its chains. The local frame is the facing frame turned
// back by the facing angle about Y, so that turning the character moves the chain's root in
// it while the clip's own motion does not.
class SprungChains {
public:
    explicit SprungChains(Character& owner) : owner_(owner) {}

    // Builds the chains from the model's node extras ("spring" objects), one log line each.
    // A spring value that is not a number throws the JSON library's type error.
    void setup();
    // Stores each chain's root in the local frame, from the pose's current world matrices
    // (computed under the rotation by the facing angle).
    void pushTurn(float facing);
    // Turns the first node of every chain with a counter above 0 by that share of q.
    void pushRotation(const Quat& q);
    // One spring step of the stage's step length; writes the chain nodes' new local
    // rotations into the pose and into the character's springRotations.
    void simulate(float facing);
    // The pose's rotation of every chain node, chains in order, nodes in chain order.
    void nodeRotations(std::vector<NodeRotation>& out) const;
    bool empty() const { return chains.empty(); }

    std::vector<SprungChain> chains;

private:
    Character& owner_;
};

} // namespace vorn::gameplay
