/*
 * Checks how the renderer turns what the driver reports (extensions, version, renderer name, video
 * memory) and the user's switches into decisions, and the log lines that explain them. Most of it
 * works on filled-in structures and needs no GL context; the last test makes real textures to see
 * the decision carried out. decideMaterialOptions returns the options and appends its lines to the
 * caller's list, so a reused list has to be cleared between calls. It also sets the portable and
 * packaged marks of DdsCache, which are shared by the whole process and stay until something sets
 * them anew.
 */
#include "remastered/pipeline/gl_capabilities.h"

#include <gtest/gtest.h>

#include "support/gl_test_support.h"
#include "support/picture.h"
#include "support/test_support.h"

using namespace vorn;
using namespace vorn::remastered;
using vorn::test::TempDir;

TEST(ExtensionList, TheNineNamesInTheirOrder) {
    GlInfo info;
    EXPECT_EQ(newerExtensionList(info), "");
    // The result follows the function's own order and not the driver's: the shading rate image
    // comes first although it is reported fourth. GL_X is not among the names looked for, and
    // GL_arb_clip_control is passed over because the comparison heeds upper and lower case.
    info.extensions = {"GL_ARB_shader_viewport_layer_array", "GL_X", "GL_ARB_buffer_storage",
                       "GL_NV_shading_rate_image", "GL_arb_clip_control"};
    EXPECT_EQ(newerExtensionList(info),
              "GL_NV_shading_rate_image, GL_ARB_buffer_storage, GL_ARB_shader_viewport_layer_array");
}

TEST(LayeredShadows, TheFourCases) {
    EXPECT_TRUE(layeredShadowsAsked("1"));
    // The text need not be exactly "1": "12" asks for the layered shadows too, while "0", an empty
    // text and an unset variable do not.
    EXPECT_TRUE(layeredShadowsAsked("12"));
    EXPECT_FALSE(layeredShadowsAsked("0"));
    EXPECT_FALSE(layeredShadowsAsked(""));
    EXPECT_FALSE(layeredShadowsAsked(nullptr));
    GlInfo info;
    // The extension names alone are not enough, since the entry point must have been loaded too.
    // Both names stay in the text of the third check, so the missing function is what turns it
    // down.
    info.viewportIndexedf = true;
    EXPECT_TRUE(layeredShadowsPossible("GL_ARB_viewport_array, GL_ARB_shader_viewport_layer_array", info));
    EXPECT_FALSE(layeredShadowsPossible("GL_ARB_viewport_array", info));
    info.viewportIndexedf = false;
    EXPECT_FALSE(layeredShadowsPossible("GL_ARB_viewport_array, GL_ARB_shader_viewport_layer_array", info));
    // The flags mean asked for, possible here, and program made, in that order. The text names the
    // first one that fails; when nobody asked, no reason is given, as in the last case.
    EXPECT_EQ(layeredShadowsText(true, true, true),
              "of a lamp's faces in one draw (viewport arrays, VORN_LAYERED_SHADOWS=1)");
    EXPECT_EQ(layeredShadowsText(true, true, false), "face by face (the layered program not made)");
    EXPECT_EQ(layeredShadowsText(true, false, false), "face by face (no viewport arrays from the vertex shader here)");
    EXPECT_EQ(layeredShadowsText(false, true, false), "face by face");
}

TEST(VariableRateShading, NeedsTheExtensionFourFiveAndNoSwitch) {
    GlInfo gl46;
    gl46.major = 4;
    gl46.minor = 6;
    // A recent version does not make up for the missing extension. The checks after it change one
    // condition at a time: the switch, then the version.
    EXPECT_FALSE(variableRateShadingPossible("GL_ARB_buffer_storage", gl46, false));
    EXPECT_TRUE(variableRateShadingPossible("GL_NV_shading_rate_image", gl46, false));
    EXPECT_FALSE(variableRateShadingPossible("GL_NV_shading_rate_image", gl46, true));
    GlInfo gl43;
    gl43.major = 4;
    gl43.minor = 3;
    EXPECT_FALSE(variableRateShadingPossible("GL_NV_shading_rate_image", gl43, false));
}

TEST(MaterialOptions, TheDecisionAndItsLine) {
    TempDir dir;
    MaterialOptionInputs in;
    // The cache folder is derived from this path: it lies in build/cache beside the assets folder,
    // inside the same remaster root.
    in.assetRoot = dir / "TheVornRemastered/assets";
    in.bptc = true;
    in.vramMb = 16384;
    in.vramSource = "VORN_VRAM_MB";
    std::vector<std::string> lines;
    MaterialOptions o = decideMaterialOptions(in, lines);
    EXPECT_TRUE(o.useBc7);
    EXPECT_EQ(o.maxMapSize, 4096);
    EXPECT_TRUE(o.quarterOriginals);
    EXPECT_TRUE(o.releaseUnused);
    EXPECT_EQ(o.cacheDir, dir / "TheVornRemastered/build/cache/materials_bc7");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "modern: video memory 16384 MB (VORN_VRAM_MB): material maps up to 4096, BC7 "
                        "(build/cache/materials_bc7); originals a quarter a side once replaced; unused ones let go at "
                        "a stage's start");

    // Each row gives the switch texts, the BPTC support, the size setting and the video memory,
    // with a part of the line to expect. BC7 is turned off by exactly "0"; "00" and "no" leave it
    // on. Missing BPTC is named as the reason even where the switch says "0" as well. A size from
    // the settings beats the one chosen by memory, so 1024 stands despite 16384 MB. Of the two
    // keep texts, "1" keeps the originals and "2" does not.
    struct Case {
        const char* bc7;
        bool bptc;
        int setting, vram;
        const char* keep;
        const char* expected;
    } cases[] = {
        {"0", true, 0, 0, nullptr, "material maps up to 2048, RGBA8 (VORN_MATERIAL_BC7=0); originals a quarter"},
        {"00", true, 0, 0, nullptr, "material maps up to 2048, BC7 (build/cache/materials_bc7)"},
        {"no", true, 0, 5000, nullptr, "material maps up to 1024, BC7"},
        {"0", false, 0, 0, nullptr, "RGBA8 (no BPTC)"},
        {nullptr, false, 0, 0, nullptr, "RGBA8 (no BPTC)"},
        {nullptr, true, 1024, 16384, nullptr, "material maps up to 1024 (materialMaxSize), BC7"},
        {nullptr, true, 0, 0, "1", "originals kept; unused ones kept"},
        {nullptr, true, 0, 0, "2", "originals a quarter a side once replaced; unused ones let go"},
    };
    for (const Case& c : cases) {
        in.bc7 = c.bc7;
        in.bptc = c.bptc;
        in.materialMaxSize = c.setting;
        in.vramMb = c.vram;
        in.vramSource = c.vram > 0 ? "VORN_VRAM_MB" : "";
        // One text drives both switches, so the expected line speaks of the originals and of the
        // unused materials alike.
        in.keepOriginals = in.keepMaterials = c.keep;
        lines.clear();
        decideMaterialOptions(in, lines);
        EXPECT_NE(lines.back().find(c.expected), std::string::npos) << lines.back();
        // A memory of 0 means that the amount is unknown and not that there is none: such rows
        // still get maps up to 2048, more than the 1024 chosen for 5000 MB.
        if (c.vram == 0) {
            EXPECT_NE(lines.back().find("video memory 0 MB (unknown)"), std::string::npos);
        }
    }
}

// Where the renderer draws on the CPU, the cache's BC7 maps go up decoded, and a line says why;
// nowhere else, and never without BC7 maps.
TEST(MaterialOptions, TheBc7MapsAreDecodedAtTheirUploadOnlyWhereTheRendererDrawsOnTheCpu) {
    TempDir dir;
    MaterialOptionInputs in;
    in.assetRoot = dir / "TheVornRemastered/assets";
    // The CPU renderers are recognised by their name. An empty name is not taken for one, and
    // neither "0" as the switch nor missing BPTC leaves anything to decode.
    struct Case {
        const char* renderer;
        bool bptc;
        const char* bc7;
        bool decoded;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true, nullptr, true},
        {"softpipe", true, "1", true},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true, "0", false},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", false, nullptr, false},
        {"NVIDIA GeForce RTX 3070/PCIe/SSE2", true, nullptr, false},
        {"", true, nullptr, false},
    };
    for (const Case& c : cases) {
        in.renderer = c.renderer;
        in.bptc = c.bptc;
        in.bc7 = c.bc7;
        std::vector<std::string> lines;
        const MaterialOptions o = decideMaterialOptions(in, lines);
        EXPECT_EQ(o.decodeBc7, c.decoded) << c.renderer;
        // Decoding changes the upload alone, so useBc7 stays true on a CPU renderer. The null test
        // comes before the comparison because a std::string must not be made from a null pointer.
        EXPECT_EQ(o.useBc7, c.bptc && !(c.bc7 && std::string(c.bc7) == "0")) << "the cache keeps its BC7 files";
        // An ASSERT, since the next check reads the second line, which exists only where the maps
        // are decoded.
        ASSERT_EQ(lines.size(), c.decoded ? 2u : 1u) << c.renderer;
        if (c.decoded) {
            EXPECT_EQ(lines[1], "modern: the BC7 maps decoded as they are uploaded (RGBA8), since " +
                                    std::string(c.renderer) +
                                    " draws on the CPU: it would decode every texel at every read");
        }
    }
}

TEST(MaterialOptions, TheMarkersOfACopyAndAPackage) {
    TempDir dir;
    const std::filesystem::path root = dir / "data/TheVornRemastered/assets";
    const std::filesystem::path cache = dir / "data/TheVornRemastered/build/cache/materials_bc7";
    // The markers are empty files; that they exist is what counts.
    dir.write("data/TheVornRemastered/build/cache/materials_bc7/PORTABLE", "");
    dir.write("data/TheVornRemastered/build/cache/materials_bc7/PACKAGED", "");
    // The list mixes both kinds of line ends and has a blank line, yet must give exactly two
    // entries. Its paths start at the folder above the remaster root. The first one is spelled
    // with capitals and still has to give the key of textures/wall.png, so keys do not depend on
    // upper and lower case.
    dir.write("data/TheVornRemastered/build/cache/quartered.txt",
              "TheVornRemastered/assets/Textures/Wall.png\r\n\r\nTheVornRemastered/assets/textures/floor.png\n");
    MaterialOptionInputs in;
    in.assetRoot = root;
    std::vector<std::string> lines;
    const MaterialOptions o = decideMaterialOptions(in, lines);
    EXPECT_TRUE(DdsCache::portable());
    EXPECT_TRUE(DdsCache::packaged());
    // The keys are those of the originals' own paths, under the remaster root or not.
    EXPECT_EQ(o.quarteredKeys, (std::set<std::string>{materialKey(root / "textures/wall.png"),
                                                      materialKey(root / "textures/floor.png")}));
    // Three lines for what was found in the cache, then the usual line about the options.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "modern: material cache of a copy (PORTABLE): a map's file holds its PNG by size");
    EXPECT_EQ(lines[1], "modern: material cache of an installed package (PACKAGED): the maps are its files");
    EXPECT_EQ(lines[2], "modern: 2 originals carried a quarter a side already");

    // Without the markers, and with a "quartered.txt" but no package, nothing is read.
    TempDir plain;
    plain.write("data/TheVornRemastered/build/cache/quartered.txt", "TheVornRemastered/assets/a.png\n");
    in.assetRoot = plain / "data/TheVornRemastered/assets";
    lines.clear();
    EXPECT_TRUE(decideMaterialOptions(in, lines).quarteredKeys.empty());
    // The call above had to clear both marks, since they were still set from the first folder.
    EXPECT_FALSE(DdsCache::portable());
    EXPECT_FALSE(DdsCache::packaged());
    EXPECT_EQ(lines.size(), 1u);
}

// An installed package lists in "quartered.txt" the originals it carries at a quarter a side
// already, relative to the data folder; an original under the remaster root that the list
// names keeps its size when its material set replaces it, one that it does not name shrinks.
class QuarteredOriginals : public vorn::test::GlTest {};

TEST_F(QuarteredOriginals, AListedOriginalUnderTheRemasterRootIsNotQuarteredAgain) {
    TempDir dir;
    const std::filesystem::path root = dir / "data/TheVornRemastered/assets";
    dir.write("data/TheVornRemastered/build/cache/materials_bc7/PACKAGED", "");
    dir.write("data/TheVornRemastered/build/cache/quartered.txt", "TheVornRemastered/assets/textures/carried.png\r\n");
    // Both textures lead to the same set, so they differ only in whether the package's list names
    // them.
    dir.write("data/TheVornRemastered/assets/materials/index.json",
              R"({"materials": {"carried.bmp": "stone", "other.bmp": "stone"}})");
    std::vector<uint8_t> opaque(512 * 512 * 4, 255);
    vorn::test::Picture tiny;
    // A picture of 4 by 4 texels with four bytes each, hence the 64 bytes below.
    tiny.width = tiny.height = 4;
    tiny.rgba.assign(64, 200);
    for (const char* map : {"albedo.png", "packed_nh.png", "packed_orms.png"})
        ASSERT_TRUE(vorn::test::writePicture(root / "materials/stone" / map, tiny));
    dir.write("data/TheVornRemastered/assets/materials/stone/material.json", R"({"generated": {}})");
    MaterialOptionInputs in;
    in.assetRoot = root;
    std::vector<std::string> lines;
    MaterialOptions options = decideMaterialOptions(in, lines);
    // The options already hold the keys from the list, so the shared mark can be taken back. Left
    // on, it would also reach the tests that run later in this process.
    DdsCache::setPackaged(false);
    options.useBc7 = false; // the package's own map files are not part of this test
    MaterialLibrary lib(root / "materials");
    // The options go in before the first material is asked for, so they hold for the sets loaded
    // below.
    lib.setOptions(options);
    gl::Texture carried, other;
    carried.name = "carried.bmp";
    other.name = "other.bmp";
    for (gl::Texture* t : {&carried, &other}) {
        t->create(512, 512, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, opaque.data(), gl::TextureDesc{});
        (void)lib.materialFor(t);
    }
    // The texture cache records the path it read, spelled as the folder is.
    carried.path = root / "Textures" / "Carried.png";
    other.path = root / "textures" / "other.png";
    // Shrinking applies to originals whose set has replaced them, so the loads still under way are
    // completed first.
    lib.finishPending();
    EXPECT_EQ(lib.shrinkOriginals().count, 1);
    GLint w = 0;
    glBindTexture(GL_TEXTURE_2D, carried.id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    EXPECT_EQ(w, 512) << "carried at a quarter already";
    glBindTexture(GL_TEXTURE_2D, other.id);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    // A quarter of 512. The carried texture above kept its full width although its path is spelled
    // with capitals, so it was matched by key and not by the exact text.
    EXPECT_EQ(w, 128);
    glBindTexture(GL_TEXTURE_2D, 0);
}
