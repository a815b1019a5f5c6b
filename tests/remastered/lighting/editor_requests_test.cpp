#include "remastered/lighting/editor_requests.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vorn::remastered {
namespace {

using nlohmann::json;
using Op = EditorRequest::Op;

EditorRequest read(const char* text) { return readEditorRequest(json::parse(text)); }

TEST(EditorRequests, MembersAreReadWithTheirDefaults) {
    EditorRequest r = read(R"({"op": "goto", "s": 12.5})");
    EXPECT_EQ(r.op, Op::Goto);
    EXPECT_FALSE(r.route) << "a missing route keeps the current one";
    EXPECT_EQ(r.distance, 12.5f);
    r = read(R"({"op": "goto", "route": 2.9})");
    EXPECT_EQ(r.route, 2);
    EXPECT_FALSE(r.distance);

    r = read(R"({"op": "camera", "zoom": 0.5})");
    EXPECT_EQ(r.op, Op::Camera);
    EXPECT_FALSE(r.reset);
    EXPECT_FALSE(r.yaw || r.pitch || r.pan) << "only the zoom is given";
    EXPECT_EQ(r.zoom, 0.5f);
    r = read(R"({"op": "camera", "reset": true, "yaw": 0.5, "pan": [1, -2, 3]})");
    EXPECT_TRUE(r.reset);
    EXPECT_EQ(r.yaw, 0.5f);
    EXPECT_EQ(r.pan, (Vec3{1, -2, 3}));

    r = read(R"({"op": "track"})");
    ASSERT_EQ(r.op, Op::Track);
    EXPECT_EQ(*r.track, json::object()) << "no track: an empty one";
    const json message = json::parse(R"({"op": "track", "track": {"keys": [{"at": 0.5}]}})");
    r = readEditorRequest(message);
    EXPECT_EQ(r.track, &message["track"]) << "the document is not copied";

    EXPECT_EQ(read(R"({"op": "shot"})").file, "lighting.png");
    EXPECT_EQ(read(R"({"op": "shot", "file": "a b.png"})").file, "a b.png");
    EXPECT_EQ(read(R"({"op": "shot", "file": "night"})").file, "night.png") << "always a PNG";
    EXPECT_EQ(read(R"({"op": "quit"})").op, Op::Quit);
    EXPECT_EQ(read(R"({"op": "explode", "extra": [1]})").op, Op::Explode);
}

TEST(EditorRequests, AnUnknownOrMissingOpIsToldApart) {
    const struct {
        const char* text;
        const char* opText;
    } cases[] = {{R"({"op": "jump"})", "jump"}, {R"({"s": 3})", ""}, {R"({})", ""}, {R"({"op": "Goto"})", "Goto"}};
    for (const auto& c : cases) {
        const EditorRequest r = read(c.text);
        EXPECT_EQ(r.op, Op::Unknown) << c.text;
        EXPECT_EQ(r.opText, c.opText) << c.text;
    }
}

TEST(EditorRequests, MalformedMessagesAreRefusedWhole) {
    const char* cases[] = {
        R"([1, 2])",
        R"("goto")",
        R"(null)",
        R"(7)",
        R"({"op": 5})",
        R"({"op": ["goto"]})",
        R"({"op": "goto", "s": "far"})",
        R"({"op": "goto", "s": true})",
        R"({"op": "goto", "s": 1e300})",
        R"({"op": "goto", "route": "one"})",
        R"({"op": "goto", "route": null})",
        R"({"op": "camera", "yaw": {}})",
        R"({"op": "camera", "zoom": -1e39})",
        R"({"op": "camera", "reset": 1})",
        R"({"op": "camera", "pan": [1, 2]})",
        R"({"op": "camera", "pan": [1, 2, 3, 4]})",
        R"({"op": "camera", "pan": [1, "2", 3]})",
        R"({"op": "camera", "pan": {"x": 1}})",
        R"({"op": "track", "track": [1]})",
        R"({"op": "track", "track": "stage1.json"})",
        R"({"op": "shot", "file": 3})",
        R"({"op": "shot", "file": ""})",
        R"({"op": "shot", "file": "../escape.png"})",
        R"({"op": "shot", "file": "/tmp/x.png"})",
        R"({"op": "shot", "file": "a/b.png"})",
        R"({"op": "shot", "file": "a\\b.png"})",
        R"({"op": "shot", "file": ".."})",
        R"({"op": "shot", "file": "a\u0000b.png"})",
    };
    for (const char* text : cases) {
        const json message = json::parse(text);
        EXPECT_ANY_THROW(readEditorRequest(message)) << text;
    }
}

} // namespace
} // namespace vorn::remastered
