// The 2001 render-state kinds. Defined beside the model reader, which is the first user of
// the table, so that the scene library does not reach up into the renderer's.

#include "render/classic_material.h"

namespace vorn {
namespace {

struct KindRow {
    const char* name;
    bool depthWrite;
    gl::BlendMode blend;
    uint8_t colorOp;
    uint8_t alphaSource;
    bool alphaTest;
    bool sphereMap;
    bool fogOff;
};

using gl::BlendMode;
constexpr KindRow kKinds[] = {
    {"NERS_1L", true, BlendMode::Opaque, 2, 1, false, false, false},
    {"NERS_1LAlf", false, BlendMode::Alpha, 2, 2, false, false, false},
    {"NERS_1LTSpt", false, BlendMode::Add, 0, 1, false, false, false},
    {"NERS_1LTAld", false, BlendMode::Alpha, 0, 1, false, false, false},
    {"NERS_1LTAtx", false, BlendMode::Alpha, 0, 0, false, false, false},
    {"NERS_1LTAlp", true, BlendMode::Alpha, 0, 0, true, false, false},
    {"NERS_1LTAlf", false, BlendMode::Alpha, 0, 2, false, false, false},
    {"NERS_1LTGen1", true, BlendMode::Opaque, 0, 1, false, true, false},
    {"NERS_1LTGen1Alf", false, BlendMode::Alpha, 0, 2, false, true, false},
    {"NERS_1LTAtxAlp", false, BlendMode::Alpha, 0, 3, false, false, false},
    {"NERS_LightRay", false, BlendMode::Add, 1, 1, false, false, true},
    {"NERS_1LTAlp2", true, BlendMode::AlphaTest, 0, 0, false, false, false},
};

} // namespace

void ClassicMaterial::setKind(const std::string& kindName, bool transparentByName) {
    kind = kindName;
    depthWrite = true;
    blend = gl::BlendMode::Opaque;
    colorOp = 0;
    alphaSource = 1;
    for (const KindRow& row : kKinds) {
        if (kindName != row.name) continue;
        depthWrite = row.depthWrite;
        blend = row.blend;
        colorOp = row.colorOp;
        alphaSource = row.alphaSource;
        if (row.alphaTest) alphaTest = true;
        if (row.sphereMap) sphereMap = true;
        if (row.fogOff) fog = false;
        break;
    }
    // Textures whose names mark them transparent are cut out by their alpha.
    if (transparentByName && blend == gl::BlendMode::Opaque) {
        blend = gl::BlendMode::AlphaTest;
        alphaSource = 0;
    }
}

} // namespace vorn
