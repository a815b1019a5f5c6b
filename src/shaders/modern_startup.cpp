// The four vertex texts (and the scene's fragment text) assembled during static
// initialisation, before any window exists; they stay unchanged for the process.
#include "shaders/modern.h"
#include "shaders/surface_normal.h"
#include "shaders/texture_alpha_weighted.h"

namespace vorn::shaders {

std::string withPrevBonePalette() {
    const std::string skin = kSkinCommon;
    std::string tail = skin.substr(skin.find("mat4 skinMatrix()"));
    auto replaceAll = [&tail](const std::string& from, const std::string& to) {
        for (size_t at = tail.find(from); at != std::string::npos; at = tail.find(from, at + to.size()))
            tail.replace(at, from.size(), to);
    };
    replaceAll("uBoneRows", "uPrevRows");
    replaceAll("skinMatrix()", "skinMatrixPrev()");
    return "layout(std140) uniform PrevBonePalette { vec4 uPrevRows[640]; };\n" + tail;
}

// Each text is made once from pieces that are constants, so the order of initialisation of
// other translation units does not matter.
const std::string kShadowVS = std::string(kLayeredHeader) + kSkinCommon + kShadowVertexBody;
const std::string kMeshVS = std::string(kSurfaceNormal) + kSkinCommon + kMeshVertexBody;
const std::string kVelocityVS = std::string(kSkinCommon) + withPrevBonePalette() + kVelocityVertexBody;
const std::string kObjectVelocityVS = std::string(kSkinCommon) + withPrevBonePalette() + kObjectVelocityVertexBody;
const std::string kMeshFS = std::string(kTextureAlphaWeighted) + kSkyHash + kMeshFragmentBody;

} // namespace vorn::shaders
