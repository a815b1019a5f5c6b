// Clip preparation: the ends of a character's clips that come close to its guard pose are
// bent the rest of the way into it (rotation keys, and the root's height keys), so that a
// move that ends in guard, or starts from it, joins the guard clip without a visible jump.
// It rewrites the shared model's animations once per loaded character.
#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <optional>
#include <regex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"
#include "gameplay/characters/character.h"
#include "gameplay/characters/character_def.h"
#include "gameplay/characters/character_library.h"
#include "scene/animation.h"
#include "scene/model.h"

namespace vorn::gameplay {

namespace {

// One clip end accepted for bending. The selection pass fills in the time, fade, kind and name;
// the height pass later adds the rise that is still needed, and hasHeight tells which markers take
// part in that pass.
struct Marker {
    float time = 0;
    float fade = 0;   // on the clip's inner side
    uint8_t kind = 0; // 0 a start, 1 an end
    std::string name;
    float height = 0;
    bool hasHeight = false;
};

// Limits for bending an end: the mean and largest joint angle from the guard in degrees, the fade
// length in seconds (the outer window, and a cap on the inner one), and the largest height
// correction in metres.
struct Snap {
    float meanDeg = 6, maxDeg = 35, fadeS = 0.25f, maxLiftM = 0.1f;
};

const std::regex& matchedBonePattern() {
    // Static, so the expression is compiled once. It must match the whole name in either case:
    // "Bip01 L Thigh" and "bip01 spine2" match, "Bip01 Footsteps" does not.
    static const std::regex pattern(
        R"(^BIP0\d (PELVIS|SPINE\d?|NECK|HEAD|[LR] (CLAVICLE|UPPERARM|FOREARM|HAND|THIGH|CALF|FOOT|TOE0))$)",
        std::regex::ECMAScript | std::regex::icase);
    return pattern;
}

Vec3 translationAt(const scene::Model::Channel& c, float t) {
    const size_t keys = std::min(c.times.size(), c.values.size());
    if (keys == 0) return {};
    const scene::KeySegment s = scene::keySegment(c.times.data(), keys, t);
    // Equal indexes mean that one key alone applies, so there is nothing to interpolate.
    if (s.i == s.k) return c.values[s.i];
    return c.values[s.i] + (c.values[s.k] - c.values[s.i]) * s.f;
}

Quat rotationAt(const scene::Model::Channel& c, float t) { return scene::sampleRotationKeys(c.times, c.rotations, t); }

bool hasKeys(const scene::Model::Channel& c) {
    // Kind 1 stores its keys as rotations, the other kinds as vectors. A channel with fewer values
    // than times is refused, so the later passes can index the values by key time.
    return !c.times.empty() && (c.kind == 1 ? c.rotations.size() : c.values.size()) >= c.times.size();
}

// The marker's weight at time t: a smooth fall over its fade length on t's side.
float markerWeight(const Marker& m, float t, float fadeS) {
    // The inner side lies after a start and before an end. It uses the marker's own fade, which is
    // fitted to the clip's length; the side outside the clip uses the general fade length.
    const bool inner = m.kind == 0 ? t >= m.time : t <= m.time;
    const float length = inner ? m.fade : fadeS;
    // Without a length there is no slope, and the division below would fail, so the weight is 1 at
    // the marker's exact time and 0 elsewhere.
    if (!(length > 0)) return t == m.time ? 1.0f : 0.0f;
    // The weight is 1 at the marker and flattens out at both ends of the slope. With a fade of
    // 0.25 s, a time 0.125 s away gives x = 0.5 and a weight of 0.5; 0.0625 s away gives x = 0.75
    // and about 0.84.
    const float x = std::max(0.0f, 1 - std::fabs(t - m.time) / length);
    return x * x * (3 - 2 * x);
}

// The channel's key times with the times of the markers' windows in 1/30 s steps.
std::vector<float> keyTimes(const std::vector<float>& times, const std::vector<const Marker*>& markers, float fadeS) {
    std::vector<float> all = times;
    for (const Marker* m : markers) {
        // The window is asymmetric like the weight: a start at 1.0 s with a fade of 0.1 and a
        // fadeS of 0.25 covers 0.75 to 1.1 s. The dense keys are needed because the curve would
        // otherwise be cut straight between the clip's own, possibly distant, keys.
        const float start = m->time - (m->kind == 1 ? m->fade : fadeS);
        const float end = m->time + (m->kind == 0 ? m->fade : fadeS);
        for (float t = start; t < end - 1e-4f; t += 1.0f / 30) all.push_back(t);
        all.push_back(end);
        all.push_back(m->time);
    }
    std::sort(all.begin(), all.end());
    std::vector<float> kept;
    // Overlapping windows and existing keys produce nearly equal times. Dropping those within 0.1
    // ms keeps the times strictly rising, so no key segment has zero length.
    for (float t : all)
        if (kept.empty() || t - kept.back() > 1e-4f) kept.push_back(t);
    return kept;
}

void appendListed(std::string& list, const std::string& item) {
    if (!list.empty()) list += ", ";
    list += item;
}

} // namespace

// Works in passes: collect the windows, sample the guard, select the ends close enough to it, bend
// their rotations, then correct the height that remains. The height pass must come last, since it
// measures poses that already contain the bent rotations.
void Character::prepareClips(const std::vector<ClipWindow>& callerWindows) {
    GameContext* ctx = context();
    if (!model_ || !assets || !ctx || !ctx->gameplay.guardSnap || assets->clipsPrepared) return;
    // The animations belong to the shared model, so a second run would bend clips that are already
    // bent. The flag is set before the guard is looked up, so a character without a guard clip is
    // not tried again either.
    assets->clipsPrepared = true;
    const int32_t guard = clipIndex("guard");
    if (guard < 0 || clips[size_t(guard)].modelClip < 0) return;
    scene::Model& m = *model_;
    const int guardAnim = clips[size_t(guard)].modelClip;
    const float guardStart = clips[size_t(guard)].start;

    Snap snap;
    if (const Json& settings = jsonChild(*def_->features, "guardSnap"); settings.is_object()) {
        resetJsonKeyTrail();
        try {
            JsonKeyScope scope("features");
            JsonKeyScope key("guardSnap");
            snap.meanDeg = jsonNumber(settings, "meanDeg", 6);
            snap.maxDeg = jsonNumber(settings, "maxDeg", 35);
            snap.fadeS = jsonNumber(settings, "fadeS", 0.25f);
            snap.maxLiftM = jsonNumber(settings, "maxLiftM", 0.1f);
        } catch (const std::exception& e) {
            logWarn("character {}: \"{}\" is not usable ({}); clip ends snap with the defaults", name(),
                    takeFailedJsonKey(), e.what());
            // A failure halfway leaves some fields already read, so the whole set goes back to the
            // defaults instead of mixing the two.
            snap = Snap{};
        }
    }

    std::vector<ClipWindow> windows = callerWindows;
    for (size_t i = 0; i < clips.size(); ++i)
        if (int32_t(i) != guard && clips[i].modelClip >= 0)
            windows.push_back({clips[i].modelClip, clips[i].start, clips[i].end, clips[i].name});

    // Nodes without rotation keys in the guard animation stay empty here and are skipped by both
    // the measuring and the bending.
    std::vector<std::optional<Quat>> guardRotation(m.nodes.size());
    for (const scene::Model::Channel& c : m.animations[size_t(guardAnim)].channels)
        if (c.kind == 1 && hasKeys(c) && c.node >= 0 && size_t(c.node) < m.nodes.size())
            guardRotation[size_t(c.node)] = rotationAt(c, guardStart);

    // The two flags serve different passes. Matched bones decide whether an end is close to the
    // guard; bending then applies to any node with a guard rotation except the kept ones, the root
    // and the footsteps nodes, whose rotation stays as authored.
    std::vector<uint8_t> matched(m.nodes.size()), kept(m.nodes.size());
    const int root = scene::rootBoneIndex(m);
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        matched[i] = std::regex_match(m.nodes[i].name, matchedBonePattern());
        std::string upper = m.nodes[i].name;
        for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        kept[i] = int(i) == root || upper.find("FOOTSTEPS") != std::string::npos;
    }

    std::map<int, std::vector<Marker>> markers;
    std::string snapped, near, heights;
    int count = 0;
    for (const ClipWindow& w : windows) {
        if (w.modelClip < 0 || size_t(w.modelClip) >= m.animations.size() || w.modelClip == guardAnim) continue;
        // Another window over the same animation with other bounds would have its motion changed
        // by bending this end, so such an end is only reported. An identical window does no harm
        // and does not count.
        bool shared = false;
        for (const ClipWindow& o : windows)
            if (&o != &w && o.modelClip == w.modelClip &&
                (std::fabs(o.start - w.start) > 0.001f || std::fabs(o.end - w.end) > 0.001f))
                shared = true;
        // At most 40 percent of the clip, so the inner fades of its start and end cannot overlap.
        // A clip of 0.5 s gets 0.2 s; one of 1 s would get 0.4 s and is cut to the default 0.25 s.
        const float f = std::min(std::max(0.0f, w.end - w.start) * 0.4f, snap.fadeS);
        std::vector<Marker>& list = markers[w.modelClip];
        for (uint8_t kind = 0; kind < 2; ++kind) {
            const float T = kind == 0 ? w.start : w.end;
            const std::string endName = w.name + (kind == 0 ? ".start" : ".end");
            // Identical windows would add the same end twice, and the turn would then be applied
            // twice at that time.
            if (std::any_of(list.begin(), list.end(),
                            [&](const Marker& mk) { return mk.kind == kind && std::fabs(mk.time - T) <= 0.001f; }))
                continue;
            float sum = 0, largest = 0;
            int channels = 0;
            for (const scene::Model::Channel& c : m.animations[size_t(w.modelClip)].channels) {
                if (c.kind != 1 || !hasKeys(c) || c.node < 0 || size_t(c.node) >= m.nodes.size()) continue;
                if (!matched[size_t(c.node)] || !guardRotation[size_t(c.node)]) continue;
                const float a = quatAngleDeg(rotationAt(c, T), *guardRotation[size_t(c.node)]);
                sum += a;
                largest = std::max(largest, a);
                ++channels;
            }
            if (channels == 0 || !(f > 0)) continue;
            const float mean = sum / float(channels);
            // Both limits must hold. With the defaults of 6 and 35 degrees, a mean of 8 with a
            // largest of 40 is within twice the limits and is listed as near, while a mean of 13
            // is left without a word.
            if (mean > snap.meanDeg || largest > snap.maxDeg) {
                if (mean <= 2 * snap.meanDeg && largest <= 2 * snap.maxDeg)
                    appendListed(near, fmt::format("{} {:.1f}/{:.1f}", endName, mean, largest));
            } else if (shared) {
                appendListed(near, endName + " (motion shared)");
            } else {
                // Ends already within 0.05 degrees still become markers, because their height may
                // need correcting; they are just not counted or listed as snapped.
                list.push_back({T, f, kind, endName});
                if (largest >= 0.05f) {
                    appendListed(snapped, fmt::format("{} {:.1f}", endName, largest));
                    ++count;
                }
            }
        }
    }

    for (auto& [anim, list] : markers) {
        if (list.empty()) continue;
        for (scene::Model::Channel& c : m.animations[size_t(anim)].channels) {
            if (c.kind != 1 || !hasKeys(c) || c.node < 0 || size_t(c.node) >= m.nodes.size()) continue;
            if (kept[size_t(c.node)] || !guardRotation[size_t(c.node)]) continue;
            std::vector<const Marker*> applying;
            std::vector<Quat> turns;
            for (const Marker& mk : list) {
                // The turn that, multiplied from the left onto the clip's rotation at the marker,
                // gives exactly the guard's rotation.
                const Quat d =
                    normaliseQuat(quatMultiply(*guardRotation[size_t(c.node)], quatConjugate(rotationAt(c, mk.time))));
                // The selection measured the matched bones only, so another node can still be far
                // from the guard. Such a node is left out for this marker alone. The absolute
                // value of w measures the shorter way round.
                if (2 * std::acos(std::min(1.0f, std::fabs(d.w))) * 57.29578f <= snap.maxDeg) {
                    applying.push_back(&mk);
                    turns.push_back(d);
                }
            }
            if (applying.empty()) continue;
            const std::vector<float> times = keyTimes(c.times, applying, snap.fadeS);
            std::vector<Quat> values;
            values.reserve(times.size());
            for (float t : times) {
                Quat v = rotationAt(c, t);
                // The turn is scaled by the weight: at the marker itself the full turn lands on
                // the guard's rotation, at a weight of 0.5 half of it is added, and outside the
                // window the sampled value stays unchanged.
                for (size_t i = 0; i < applying.size(); ++i)
                    if (const float weight = markerWeight(*applying[i], t, snap.fadeS); weight > 0)
                        v = normaliseQuat(quatMultiply(slerp(Quat{}, turns[i], weight), v));
                values.push_back(v);
            }
            // Replaced only after the loop, since the sampling above reads the channel's original
            // times and rotations.
            c.times = times;
            c.rotations = std::move(values);
        }
    }

    if (!switches::set(Switch::GuardSnapNoHeight)) {
        auto hasHeightChannel = [&](int node) {
            for (const scene::Model::Channel& c : m.animations[size_t(guardAnim)].channels)
                if (c.kind == 0 && c.node == node && hasKeys(c)) return true;
            return false;
        };
        // The height is corrected on the root if the guard animation gives it translation keys,
        // otherwise on the first matched bone directly below the root that has them. With neither,
        // heights are left alone.
        int heightBone = -1;
        if (root >= 0 && hasHeightChannel(root)) {
            heightBone = root;
        } else if (root >= 0) {
            for (size_t i = 0; i < m.nodes.size() && heightBone < 0; ++i)
                if (m.nodes[i].parent == root && matched[i] && hasHeightChannel(int(i))) heightBone = int(i);
        }
        if (heightBone >= 0) {
            scene::Pose posed = m.restPose();
            auto poseAtTime = [&](int anim, float t) {
                // Starting from the rest pose each time keeps values of the previous sample out of
                // nodes that this animation does not drive.
                posed = m.restPose();
                scene::sampleAnimation(m, m.animations[size_t(anim)], t, posed);
                m.computeMatrices(posed, Mat4{});
            };
            poseAtTime(guardAnim, guardStart);
            const float guardY = posed.world[size_t(heightBone)].m[13];
            const int parent = m.nodes[size_t(heightBone)].parent;
            for (auto& [anim, list] : markers) {
                bool any = false;
                for (Marker& mk : list) {
                    poseAtTime(anim, mk.time);
                    // The rise that brings the bone to its guard height. From 0.91 to a guard
                    // height of 0.95 it is +0.04, within the default limit of 0.1; from 0.80 it
                    // would be +0.15, which is only reported as near.
                    const float y = guardY - posed.world[size_t(heightBone)].m[13];
                    if (std::fabs(y) < 0.001f) continue;
                    if (std::fabs(y) > snap.maxLiftM) {
                        appendListed(near, fmt::format("{} height {:+.1f} cm", mk.name, y * 100));
                    } else {
                        mk.height = y;
                        mk.hasHeight = true;
                        any = true;
                        appendListed(heights, fmt::format("{} {:+.1f} cm", mk.name, y * 100));
                    }
                }
                if (!any) continue;
                // Pointers into the marker list are usable because nothing is added to it after
                // the selection pass.
                std::vector<const Marker*> lifted;
                for (const Marker& mk : list)
                    if (mk.hasHeight) lifted.push_back(&mk);
                for (scene::Model::Channel& c : m.animations[size_t(anim)].channels) {
                    if (c.kind != 0 || c.node != heightBone || !hasKeys(c)) continue;
                    const std::vector<float> times = keyTimes(c.times, lifted, snap.fadeS);
                    std::vector<Vec3> values;
                    values.reserve(times.size());
                    for (float t : times) {
                        Vec3 v = translationAt(c, t);
                        float h = 0;
                        for (const Marker* mk : lifted) h += mk->height * markerWeight(*mk, t, snap.fadeS);
                        if (h != 0) {
                            Vec3 up{0, h, 0};
                            if (parent >= 0) {
                                poseAtTime(anim, t);
                                // The keys are in the parent's space while the rise is vertical in
                                // the model's, so the offset is turned by the inverse of the
                                // parent's matrix at this very time. A tilted parent would
                                // otherwise push the bone sideways.
                                up = rotateVector(inverse(posed.world[size_t(parent)]), up);
                            }
                            v += up;
                        }
                        values.push_back(v);
                    }
                    c.times = times;
                    c.values = std::move(values);
                }
            }
        }
    }

    logInfo("character {}: {} clip ends snapped to the guard{}{}{}{}{}{}", name(), count, snapped.empty() ? "" : ": ",
            snapped, heights.empty() ? "" : "; heights: ", heights, near.empty() ? "" : "; near, left: ", near);
}

} // namespace vorn::gameplay
