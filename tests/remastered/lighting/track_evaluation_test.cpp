#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "remastered/lighting/lighting_tracks.h"
#include "render/world/render_world.h"
#include "support/allocation_count.h"

namespace vorn::remastered {
namespace {

using nlohmann::json;
using Ease = LightingTrack::Ease;

render::StageData routeRecord(std::vector<float> lengths, std::vector<std::pair<int32_t, int32_t>> links,
                              std::vector<int32_t> route, float progress) {
    render::StageData d;
    d.lengths = std::move(lengths);
    d.links = std::move(links);
    d.route = std::move(route);
    d.progress = progress;
    return d;
}

LightingTrack::Key ambientKey(int32_t checkpoint, float at, float ambient, Ease ease = Ease::Smooth,
                              uint32_t groups = uint32_t(LightingGroup::Ambient)) {
    LightingTrack::Key k;
    k.checkpoint = checkpoint;
    k.at = at;
    k.ease = ease;
    k.groups = groups;
    k.look.ambient = ambient;
    return k;
}

// Two checkpoints of 10 and 20, 0 leading to 1: the first key on 0 at its start, the second
// half-way along 1.
render::StageData twoCheckpoints(int32_t current, float progress) {
    std::vector<int32_t> route{0};
    if (current == 1) route.push_back(1);
    return routeRecord({10, 20}, {{1, -1}, {-1, -1}}, route, progress);
}

struct Example {
    Ease firstEase;
    int32_t checkpoint;
    float progress;
    float ambient;
};

TEST(TrackEvaluation, TheWorkedExampleForEachEasing) {
    const Example cases[] = {
        {Ease::Smooth, 0, 0.5f, 0.921875f}, // P = 5: t = 0.25, eased 0.15625
        {Ease::Linear, 0, 0.5f, 0.875f},
        {Ease::Hold, 0, 0.5f, 1},
        {Ease::Smooth, 0, 0, 1},            // at the first key
        {Ease::Smooth, 1, 0.5f, 0.5f},      // P = 20, at the second key
        {Ease::Hold, 1, 0.49f, 1},          // held until the second key
        {Ease::Hold, 1, 0.5f, 0.5f},        // then the second key's
        {Ease::Linear, 1, 0.25f, 0.625f},   // P = 15: t = 0.75
        {Ease::Smooth, 1, 1, 0.5f},         // past the last key: its value
    };
    for (const Example& c : cases) {
        LightingTrack track;
        track.keys = {ambientKey(0, 0, 1, c.firstEase), ambientKey(1, 0.5f, 0.5f)};
        const Look base;
        const Look out = track.evaluate(twoCheckpoints(c.checkpoint, c.progress), base);
        EXPECT_FLOAT_EQ(out.ambient, c.ambient) << int(c.firstEase) << " at " << c.checkpoint << "/" << c.progress;
        Look rest = out;
        rest.ambient = base.ambient;
        EXPECT_EQ(rest, base) << "every other field is the base's";
    }
}

TEST(TrackEvaluation, TheBaseComesBackWhenTheRecordOrTrackCannotBeFollowed) {
    LightingTrack track;
    track.keys = {ambientKey(0, 0, 3)};
    Look base;
    base.ambient = 0.7f;
    const render::StageData bad[] = {
        routeRecord({10, 20}, {{1, -1}, {-1, -1}}, {}, 0),          // no route
        routeRecord({}, {}, {0}, 0),                                // no lengths
        routeRecord({10, 20}, {{1, -1}}, {0}, 0),                   // fewer links than lengths
        routeRecord({10, 20}, {{1, -1}, {-1, -1}}, {0, -1}, 0),     // a route entry of -1
        routeRecord({10, 20}, {{1, -1}, {-1, -1}}, {0, 2}, 0),      // beyond the checkpoints
    };
    for (const render::StageData& d : bad) EXPECT_EQ(track.evaluate(d, base), base);
    EXPECT_EQ(LightingTrack().evaluate(twoCheckpoints(0, 0.5f), base), base);
    // Keys only off the path.
    LightingTrack off;
    off.keys = {ambientKey(5, 0, 3)};
    EXPECT_EQ(off.evaluate(twoCheckpoints(1, 0.5f), base), base);
}

TEST(TrackEvaluation, TwoKeysAtOneDistanceAndAPositionOnAKey) {
    LightingTrack track;
    track.keys = {ambientKey(0, 0, 0), ambientKey(0, 0.5f, 1), ambientKey(0, 0.5f, 2)};
    // Below the shared distance (5): easing towards the first of the two in file order.
    EXPECT_FLOAT_EQ(track.evaluate(twoCheckpoints(0, 0.25f), Look()).ambient, 0.5f);
    // At it (within 0.0001) and past it: the later point, the second key, governs.
    EXPECT_FLOAT_EQ(track.evaluate(twoCheckpoints(0, 0.5f), Look()).ambient, 2);
    EXPECT_FLOAT_EQ(track.evaluate(twoCheckpoints(0, 0.500005f), Look()).ambient, 2);
    EXPECT_FLOAT_EQ(track.evaluate(twoCheckpoints(0, 0.9f), Look()).ambient, 2);
}

TEST(TrackEvaluation, KeysOutOfFileOrderGiveTheSameLook) {
    LightingTrack ordered, shuffled;
    ordered.keys = {ambientKey(0, 0.1f, 0.2f, Ease::Linear), ambientKey(0, 0.6f, 0.8f, Ease::Linear),
                    ambientKey(1, 0.3f, 0.4f, Ease::Linear), ambientKey(1, 0.9f, 1.6f)};
    shuffled.keys = {ordered.keys[3], ordered.keys[1], ordered.keys[2], ordered.keys[0]};
    for (float p = 0; p <= 1.0f; p += 0.05f)
        for (int32_t c : {0, 1})
            EXPECT_FLOAT_EQ(shuffled.evaluate(twoCheckpoints(c, p), Look()).ambient,
                            ordered.evaluate(twoCheckpoints(c, p), Look()).ambient)
                << c << "/" << p;
}

TEST(TrackEvaluation, AForkStopsTheLookAheadAndHoldsTheLookAtItsEnd) {
    // 0 -> 1, 1 forks to 2 or 3; 2 and 3 end. Lengths 10 each.
    const std::vector<float> lengths{10, 10, 10, 10};
    const std::vector<std::pair<int32_t, int32_t>> links{{1, -1}, {2, 3}, {-1, -1}, {-1, -1}};
    LightingTrack track;
    track.keys = {ambientKey(1, 0.5f, 1, Ease::Linear), ambientKey(2, 0.5f, 3), ambientKey(3, 0.5f, 5)};
    Look base;
    base.ambient = 0.25f;
    auto at = [&](std::vector<int32_t> route, float progress) {
        return track.evaluate(routeRecord(lengths, links, std::move(route), progress), base).ambient;
    };
    // Before the path's first key it has that key's value; the keys past the fork do not count.
    EXPECT_FLOAT_EQ(at({0}, 0.5f), 1);
    EXPECT_FLOAT_EQ(at({0, 1}, 0.9f), 1);
    // Taken one way: held to the fork's end (20), then linear towards that way's key (25).
    EXPECT_FLOAT_EQ(at({0, 1, 2}, 0), 1);
    EXPECT_FLOAT_EQ(at({0, 1, 2}, 0.25f), 1 + (3 - 1) * 0.5f);
    EXPECT_FLOAT_EQ(at({0, 1, 2}, 0.8f), 3);
    // The other way: its own key.
    EXPECT_FLOAT_EQ(at({0, 1, 3}, 0.25f), 1 + (5 - 1) * 0.5f);
    EXPECT_FLOAT_EQ(at({0, 1, 3}, 1), 5);
}

TEST(TrackEvaluation, AForkEndBeforeAGroupsFirstKeyShowsTheBase) {
    const std::vector<float> lengths{10, 10, 10};
    const std::vector<std::pair<int32_t, int32_t>> links{{1, 1}, {2, -1}, {-1, -1}};
    LightingTrack track;
    track.keys = {ambientKey(1, 0.5f, 2)};
    Look base;
    base.ambient = 1;
    auto at = [&](std::vector<int32_t> route, float progress) {
        return track.evaluate(routeRecord(lengths, links, std::move(route), progress), base).ambient;
    };
    EXPECT_FLOAT_EQ(at({0}, 0.5f), 1);            // the key lies past the fork: base
    EXPECT_FLOAT_EQ(at({0, 1}, 0), 1);            // at the fork end (10): base
    EXPECT_FLOAT_EQ(at({0, 1}, 0.25f), 1.5f);     // then linear towards the key (15)
    EXPECT_FLOAT_EQ(at({0, 1}, 0.75f), 2);
}

TEST(TrackEvaluation, EachGroupFollowsOnlyItsOwnKeys) {
    LightingTrack track;
    LightingTrack::Key all = ambientKey(0, 0, 0.5f, Ease::Linear, kAllLightingGroups);
    all.look.fogEnd = 40;
    all.look.exposure = 2;
    LightingTrack::Key fog = ambientKey(1, 1, 0, Ease::Linear, uint32_t(LightingGroup::Fog));
    fog.look.fogEnd = 80;
    fog.look.exposure = 9; // not of its group
    track.keys = {all, fog};
    const Look out = track.evaluate(twoCheckpoints(1, 0.5f), Look()); // P = 20 of 30
    EXPECT_FLOAT_EQ(out.fogEnd, 40 + (80 - 40) * (20.0f / 30.0f));
    EXPECT_FLOAT_EQ(out.exposure, 2);
    EXPECT_FLOAT_EQ(out.ambient, 0.5f);
}

TEST(TrackEvaluation, ACheckpointTwiceOnTheRouteGivesItsKeysTwice) {
    // A loop: 0 -> 1 -> 0 again; the route has come round to 0 a second time.
    const std::vector<float> lengths{10, 10};
    const std::vector<std::pair<int32_t, int32_t>> links{{1, -1}, {0, -1}};
    LightingTrack track;
    track.keys = {ambientKey(0, 0.5f, 1, Ease::Linear), ambientKey(1, 0.5f, 3, Ease::Linear)};
    const render::StageData d = routeRecord(lengths, links, {0, 1, 0}, 0.25f); // P = 22.5
    // Points at 5, 15, 25: between the second (3) and the repeated first (1).
    EXPECT_FLOAT_EQ(track.evaluate(d, Look()).ambient, 3 + (1 - 3) * 0.75f);
}

TEST(TrackEvaluation, ASteadyEvaluationAllocatesNothing) {
    LightingTrack track;
    for (int i = 0; i < 200; ++i) track.keys.push_back(ambientKey(i % 20, float(i % 7) / 7, float(i), Ease::Smooth, 1u << (i % 8)));
    std::vector<float> lengths(20, 5);
    std::vector<std::pair<int32_t, int32_t>> links;
    for (int i = 0; i < 20; ++i) links.push_back({i + 1 < 20 ? i + 1 : -1, -1});
    const render::StageData d = routeRecord(lengths, links, {0, 1, 2}, 0.3f);
    LightingTrack::Scratch scratch;
    const Look first = track.evaluate(d, Look(), scratch);
    test::AllocationCount count;
    const Look again = track.evaluate(d, Look(), scratch);
    EXPECT_EQ(count.count(), 0u) << count.where();
    EXPECT_EQ(again, first);
    EXPECT_EQ(track.evaluate(d, Look()), first);
}

} // namespace
} // namespace vorn::remastered
