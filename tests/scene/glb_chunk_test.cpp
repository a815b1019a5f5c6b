/*
 * Tests the search for buffer 0's length in the JSON text of a .glb, and the loading of files
 * whose buffer and chunk do not match in the plain way. binChunkLength either locates the digits
 * of that length or gives no answer, and a table lists texts of both sorts. The later tests take a
 * triangle document, alter its JSON, pack it with glbOf and load the bytes with readBytes. The sum
 * of the vertex heights then shows whether the positions were read from the right bytes.
 */
#include "scene/glb_chunk.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "scene/gltf_fixtures.h"
#include "scene/model.h"
#include "support/test_support.h"

using namespace vorn;
using nlohmann::json;
using vorn::test::LogCapture;

namespace {

TEST(GlbChunk, FindsBufferZerosLengthOnlyWhereAParserWouldGiveItTheChunk) {
    struct Case {
        const char* what;
        std::string text;
        std::optional<uint64_t> length;
    };
    // An answer is due only if the chunk clearly belongs to buffer 0. Among the texts that get
    // none are incomplete JSON, lengths not written as a plain positive integer, repeated or
    // escaped keys, and a second buffer without a usable uri. An image in a buffer view also rules
    // it out, while an image or a later buffer that names a file does not.
    const Case cases[] = {
        {"one buffer", R"({"buffers":[{"byteLength":123}]})", 123},
        {"spaces everywhere", "{ \"buffers\" :\n [ { \"byteLength\" :\t123 } ] }\n  ", 123},
        {"other members around it", R"({"asset":{"version":"2.0"},"buffers":[{"name":"b","byteLength":8}],"x":[1,2]})",
         8},
        {"quotes and brackets inside strings before it",
         R"({"asset":{"generator":"a \"}] {[ \\"},"buffers":[{"byteLength":8}]})", 8},
        {"a lookalike deeper in", R"({"extras":{"buffers":[{"byteLength":5}]},"buffers":[{"byteLength":8}]})", 8},
        {"a second buffer naming a file", R"({"buffers":[{"byteLength":8},{"uri":"a.bin","byteLength":4}]})", 8},
        {"an image naming a file", R"({"images":[{"uri":"a.png"}],"buffers":[{"byteLength":8}]})", 8},
        {"buffer 0 naming a file", R"({"buffers":[{"uri":"a.bin","byteLength":8}]})", std::nullopt},
        {"a second buffer naming no file", R"({"buffers":[{"byteLength":8},{"byteLength":4}]})", std::nullopt},
        {"a second buffer with an empty uri", R"({"buffers":[{"byteLength":8},{"uri":"","byteLength":4}]})",
         std::nullopt},
        {"a uri that is not a string", R"({"buffers":[{"byteLength":8},{"uri":7,"byteLength":4}]})", std::nullopt},
        {"an image in a buffer view", R"({"buffers":[{"byteLength":8}],"images":[{"bufferView":0}]})", std::nullopt},
        {"no buffers", R"({"asset":{"version":"2.0"}})", std::nullopt},
        {"no buffer", R"({"buffers":[]})", std::nullopt},
        {"no length", R"({"buffers":[{"name":"b"}]})", std::nullopt},
        {"the length twice", R"({"buffers":[{"byteLength":8,"byteLength":16}]})", std::nullopt},
        {"the buffers twice", R"({"buffers":[{"byteLength":8}],"buffers":[{"byteLength":16}]})", std::nullopt},
        {"an escaped key", R"({"buffers":[{"byteLength":8,"byte\u004cength":16}]})", std::nullopt},
        {"an escaped top-level key", R"({"buff\u0065rs":[{"byteLength":8}]})", std::nullopt},
        {"a zero length", R"({"buffers":[{"byteLength":0}]})", std::nullopt},
        {"a leading zero", R"({"buffers":[{"byteLength":08}]})", std::nullopt},
        {"a negative length", R"({"buffers":[{"byteLength":-8}]})", std::nullopt},
        {"a fraction", R"({"buffers":[{"byteLength":8.0}]})", std::nullopt},
        {"an exponent", R"({"buffers":[{"byteLength":8e2}]})", std::nullopt},
        {"a string length", R"({"buffers":[{"byteLength":"8"}]})", std::nullopt},
        {"not an object", R"([{"buffers":[{"byteLength":8}]}])", std::nullopt},
        {"text after the object", R"({"buffers":[{"byteLength":8}]} x)", std::nullopt},
        {"cut short", R"({"buffers":[{"byteLength":8})", std::nullopt},
        {"a string never closed", R"({"buffers":[{"byteLength":8}],"a":"b)", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<scene::ChunkLength> got = scene::binChunkLength(c.text);
        // Stops the test if only one side has a value, since the lines below read both.
        ASSERT_EQ(got.has_value(), c.length.has_value()) << c.what;
        if (!got) continue;
        EXPECT_EQ(got->value, *c.length) << c.what;
        // The result also says where the number stands. In the first case the digits begin at
        // offset 26 and there are 3 of them, so the cut-out text must read 123.
        EXPECT_EQ(c.text.substr(got->at, got->digits), std::to_string(*c.length)) << c.what;
    }
}

// A .glb of the given JSON text and BIN chunk (each padded as the format asks).
std::string glbOf(std::string text, std::string bin) {
    while (text.size() % 4) text += ' ';
    while (bin.size() % 4) bin += '\0';
    // Writes the lowest byte first whatever the machine's own order, as the format requires:
    // 0x0102 becomes 02 01 00 00.
    auto le32 = [](uint32_t v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) s[size_t(i)] = char((v >> (8 * i)) & 0xFF);
        return s;
    };
    // A 12-byte file header, then an 8-byte header before each of the two chunks. The sizes are
    // taken after padding, so a JSON text of 98 bytes counts as 100.
    const uint32_t total = uint32_t(12 + 8 + text.size() + 8 + bin.size());
    // The explicit length 4 keeps the zero byte in the chunk's type; built from the literal alone,
    // the string would end after "BIN".
    return "glTF" + le32(2) + le32(total) + le32(uint32_t(text.size())) + "JSON" + text + le32(uint32_t(bin.size())) +
           std::string("BIN\0", 4) + bin;
}

// A triangle: positions in view 0, indices in view 1, both in buffer 0.
glb::Document triangle() {
    glb::Document doc;
    test::addMeshNode(doc, "m", {test::trianglePrimitive(doc, {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}, {0, 1, 2})});
    return doc;
}

// The document's JSON with its one buffer, as the writer gives it in a .glb.
json jsonOf(const glb::Document& doc) {
    json d = doc.json();
    // The length is that of the binary data before glbOf pads it, so the chunk can be up to 3
    // bytes longer than the buffer.
    d["buffers"] = json::array({{{"byteLength", doc.binary().size()}}});
    return d;
}

std::string binOf(const glb::Document& doc) {
    return std::string(reinterpret_cast<const char*>(doc.binary().data()), doc.binary().size());
}

// The triangle's heights added up (2 when its positions were read from its bytes); -1
// without the triangle.
float heights(const test::Loaded& l) {
    // Only the third vertex is off the ground, at height 2, so a correct read adds up to 2. The -1
    // for an absent part or a wrong vertex count cannot be mistaken for that.
    const scene::MeshBuffers* part = test::partBuffers(l, 0, 0);
    if (!part || part->vertices.size() != 3) return -1.0f;
    float sum = 0;
    for (const scene::ModelVertex& v : part->vertices) sum += v.position.y;
    return sum;
}

TEST(GlbChunk, AChunkLongerThanItsBufferIsReadOnlyAsFarAsTheBuffer) {
    const glb::Document doc = triangle();
    json d = jsonOf(doc);
    // The JSON was made before the tail is added, so byteLength still gives the triangle's own
    // size and the 64 extra bytes belong to no buffer.
    const std::string bin = binOf(doc) + std::string(64, '\x7f');
    {
        test::Loaded l = test::readBytes(glbOf(d.dump(), bin));
        ASSERT_TRUE(l.ok);
        EXPECT_EQ(heights(l), 2.0f);
    }
    // A view reaching into the chunk's tail lies outside its buffer all the same.
    d["bufferViews"][1]["byteLength"] = d["bufferViews"][1]["byteLength"].get<int>() + 32;
    // The capture has to exist before the load, or the message would go by unrecorded.
    LogCapture log;
    test::Loaded l = test::readBytes(glbOf(d.dump(), bin));
    // The 32 added bytes would fit in the chunk's tail of 64, so the load fails only if views are
    // measured against byteLength and not against the chunk.
    EXPECT_FALSE(l.ok);
    EXPECT_TRUE(log.contains("buffer view 1 lies outside its buffer")) << log.all();
}

TEST(GlbChunk, ABufferLongerThanItsChunkIsRefusedAsTheParserRefusesIt) {
    const glb::Document doc = triangle();
    json d = jsonOf(doc);
    const std::string bin = binOf(doc);
    // Four bytes more than the data is more than padding can make up for, as glbOf adds at most 3.
    d["buffers"][0]["byteLength"] = bin.size() + 4;
    LogCapture log;
    test::Loaded l = test::readBytes(glbOf(d.dump(), bin));
    EXPECT_FALSE(l.ok);
    EXPECT_TRUE(log.contains("Invalid `byteLength'")) << log.all();
}

TEST(GlbChunk, ASecondBufferWithoutAUriIsGivenTheChunkAsTheParserGivesIt) {
    const glb::Document doc = triangle();
    const std::string bin = binOf(doc);
    json d = jsonOf(doc);
    // The copy has the same length and no uri, a layout for which binChunkLength gives no answer.
    // The positions are then moved to buffer 1, so a height of 2 proves that this buffer received
    // the chunk as well.
    d["buffers"].push_back(d["buffers"][0]);
    d["bufferViews"][0]["buffer"] = 1;
    test::Loaded l = test::readBytes(glbOf(d.dump(), bin));
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(heights(l), 2.0f);
}

TEST(GlbChunk, ExtrasShapedLikeTheBuffersAreKeptAsWritten) {
    const glb::Document doc = triangle();
    json d = jsonOf(doc);
    json nodes = d["nodes"];
    // The lookalike gives 1234, a length unlike the triangle's, so taking it for the real one
    // would upset the load.
    nodes[0]["extras"] = json::parse(R"({"buffers":[{"byteLength":1234}]})");
    d.erase("nodes");
    // The nodes first, so that the lookalike comes before the document's own buffers.
    const std::string text = "{\"nodes\":" + nodes.dump() + "," + d.dump().substr(1);
    test::Loaded l = test::readBytes(glbOf(text, binOf(doc)));
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.model.nodes.size(), 1u);
    // The extras must come back character for character, so a loader that edits the length in the
    // text must not touch this one.
    EXPECT_EQ(l.model.nodes[0].extras, R"({"buffers":[{"byteLength":1234}]})");
    EXPECT_EQ(heights(l), 2.0f);
}

} // namespace
