#pragma once
// Identities that the frame's records carry so that a pipeline can keep state per fighter,
// emitter or stage across frames. An identity compares and hashes; it is never followed.
#include <cstdint>
#include <functional>

namespace vorn::render {

template <class Tag>
class Identity {
public:
    constexpr Identity() = default;
    // The address of the object the identity stands for.
    explicit Identity(const void* object) : value_(reinterpret_cast<uintptr_t>(object)) {}

    constexpr uintptr_t value() const { return value_; }
    constexpr explicit operator bool() const { return value_ != 0; }
    constexpr bool operator==(const Identity&) const = default;

private:
    uintptr_t value_ = 0;
};

using FighterIdentity = Identity<struct FighterTag>;    // a fighter of the stage
using EmitterIdentity = Identity<struct EmitterTag>;    // a blood emitter
using EffectOwnerIdentity = Identity<struct EffectTag>; // whatever made an effect record
using TrailsIdentity = Identity<struct TrailsTag>;      // a fighter's blow trails
using StageIdentity = Identity<struct StageTag>;        // the stage a world shows

} // namespace vorn::render

template <class Tag>
struct std::hash<vorn::render::Identity<Tag>> {
    size_t operator()(const vorn::render::Identity<Tag>& id) const noexcept {
        return std::hash<uintptr_t>()(id.value());
    }
};
