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

// Camera numbers a float holds but no camera can use: a zoom outside the wheel's range (0 puts
// the eye on the target, a huge one past a float), a pitch past a half turn, a yaw or a pan
// beyond any stage. Each is refused whole, with the member and its range in the reason; the
// limits themselves are taken.
TEST(EditorRequests, CameraNumbersOutsideWhatACameraCanUseAreRefused) {
    const struct {
        const char* text;
        const char* reason;
    } refused[] = {
        {R"({"op": "camera", "zoom": 3.4e38})", "\"zoom\" 3.4e+38 is outside 0.05..20"},
        {R"({"op": "camera", "zoom": 0})", "\"zoom\" 0 is outside 0.05..20"},
        {R"({"op": "camera", "zoom": -5})", "\"zoom\" -5 is outside 0.05..20"},
        {R"({"op": "camera", "zoom": 20.5})", "\"zoom\" 20.5 is outside 0.05..20"},
        {R"({"op": "camera", "pitch": 4})", "\"pitch\" 4 is outside"},
        {R"({"op": "camera", "yaw": -1e30})", "\"yaw\" -1e+30 is outside -10000..10000"},
        {R"({"op": "camera", "pan": [0, 3.4e38, 0]})", "\"pan\" 3.4e+38 is outside -10000..10000"},
        {R"({"op": "camera", "reset": true, "pan": [-20000, 0, 0]})", "\"pan\" -20000 is outside"},
    };
    for (const auto& c : refused) {
        try {
            (void)read(c.text);
            ADD_FAILURE() << c.text << " was taken";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.text << ": " << e.what();
        }
    }
    const EditorRequest low = read(R"({"op": "camera", "zoom": 0.05, "pitch": -3.14, "yaw": 10000})");
    EXPECT_EQ(low.zoom, 0.05f);
    EXPECT_EQ(low.pitch, -3.14f);
    EXPECT_EQ(low.yaw, 10000.0f);
    const EditorRequest high = read(R"({"op": "camera", "zoom": 20, "pan": [10000, -10000, 0.5]})");
    EXPECT_EQ(high.zoom, 20.0f);
    EXPECT_EQ(high.pan, (Vec3{10000, -10000, 0.5f}));
}

// A screenshot name with a line feed, a carriage return, an escape or any other control byte
// is refused as a NUL is; the reason shows the bytes escaped, so the warning stays one line.
TEST(EditorRequests, AScreenshotNameWithAControlCharacterIsRefused) {
    for (const char* name : {"a\nb.png", "shot\r.png", "\x1b[2J.png", "tab\there.png", "del\x7f.png", "\n"}) {
        const json message = {{"op", "shot"}, {"file", name}};
        try {
            (void)readEditorRequest(message);
            ADD_FAILURE() << "a name with a control byte was taken";
        } catch (const std::exception& e) {
            const std::string why = e.what();
            EXPECT_NE(why.find("a screenshot is written only under a plain file name"), std::string::npos) << why;
            EXPECT_EQ(why.find_first_of("\n\r\x1b\t\x7f"), std::string::npos) << "a control byte in: " << why;
        }
    }
    const json feed = {{"op", "shot"}, {"file", "a\nb.png"}};
    try {
        (void)readEditorRequest(feed);
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("(not 'a\\x0ab.png')"), std::string::npos) << e.what();
    }
    EXPECT_EQ(read(R"({"op": "shot", "file": "caf\u00e9 \u2014 1.png"})").file, "caf\u00e9 \u2014 1.png")
        << "letters beyond ASCII are no control bytes";
}

// Characters beyond ASCII that a listing or a log line would not show as they are: the C1
// controls (a next line U+0085, a control sequence introducer U+009B) and the direction
// overrides and isolates that turn the text around them ("a\u202egnp.exe" shows as
// "aexe.png"), and bytes that are no UTF-8 at all. Each is refused as the control bytes are,
// and the reason writes it escaped; the characters just beside the ranges are taken.
TEST(EditorRequests, AScreenshotNameWithAC1ControlASeparatorOrADirectionMarkIsRefused) {
    const struct {
        const char* name;
        const char* shown; // the name as the reason shows it
    } refused[] = {
        {"a\u0080b.png", "a\\u0080b.png"},           {"next\u0085line.png", "next\\u0085line.png"},
        {"\u009b2J.png", "\\u009b2J.png"},           {"a\u009fb.png", "a\\u009fb.png"},
        {"a\u202agnp.exe", "a\\u202agnp.exe"},       {"a\u202egnp.exe", "a\\u202egnp.exe"},
        {"x\u2066y.png", "x\\u2066y.png"},           {"x\u2069y.png", "x\\u2069y.png"},
        {"bad \xff byte.png", "bad \\xff byte.png"}, {"half \xe2\x80.png", "half \\xe2\\x80.png"},
        {"two\u2028lines.png", "two\\u2028lines.png"}, {"a\u2029b.png", "a\\u2029b.png"},
        {"a\u200eb.png", "a\\u200eb.png"},           {"a\u200fb.png", "a\\u200fb.png"},
        {"a\u061cb.png", "a\\u061cb.png"},           {"sh\u200bot.png", "sh\\u200bot.png"},
        {"sh\u200dot.png", "sh\\u200dot.png"},       {"a\u2060b.png", "a\\u2060b.png"},
        {"\ufeffshot.png", "\\ufeffshot.png"},
    };
    for (const auto& c : refused) {
        const json message = {{"op", "shot"}, {"file", c.name}};
        try {
            (void)readEditorRequest(message);
            ADD_FAILURE() << c.shown << " was taken";
        } catch (const std::exception& e) {
            const std::string why = e.what();
            EXPECT_NE(
                why.find(std::string("a screenshot is written only under a plain file name (not '") + c.shown + "')"),
                std::string::npos)
                << why;
        }
    }
    for (const char* taken :
         {"a\u00a0b.png", "a\u007e.png", "x\u202fy.png", "x\u2065y.png", "x\u206ay.png", "\U0001f600.png",
          "a\u061bb.png", "a\u200ab.png", "a\u2027b.png", "a\u2061b.png", "a\ufefeb.png"}) {
        const json message = {{"op", "shot"}, {"file", taken}};
        EXPECT_EQ(readEditorRequest(message).file, taken) << "refused: the character beside a range";
    }
}

} // namespace
} // namespace vorn::remastered
