#pragma once
// The scene shader compiled into up to eight program variants, each leaving out through
// defines code that its draws never reach: the relief march (lean), the discards (solid),
// everything but the alpha test (depth), or the switches stage surfaces never set (stage).
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "gl/program.h"
#include "shaders/program_text.h"

namespace vorn::remastered {

struct ModernSettings;

// What decides which variants are built.
struct SceneVariantFlags {
    bool parallax = true;          // the setting "parallax"
    bool sceneFull = false;        // VORN_SCENE_FULL set
    bool depthWanted = true;       // VORN_DEPTH_PROGRAM not starting with "0"
    int stageProgram = -1;         // VORN_STAGE_PROGRAM: -1 unset, 0, 1, other non-zero
    std::vector<std::string> keep; // "STAGE_KEEP_" defines
    static SceneVariantFlags fromEnvironment(const ModernSettings& settings);
};

struct SceneVariantPlan {
    bool parallaxOffForAll = false;
    bool leanBuilt = false;
    bool depthWanted = true;
    bool stageWanted = false;
    // Slot and text of every variant to build, in build order (0, 2, 1, 3, 4, 5, 6, 7).
    std::vector<std::pair<int, shaders::ProgramText>> variants;
};

// The programs of the variants with the pipeline's defines list first.
SceneVariantPlan planSceneVariants(const SceneVariantFlags& flags, const std::vector<std::string>& defines);
// The names of the slots: "modern.mesh", "modern.mesh.lean", ...
const char* sceneVariantName(int slot);

class SceneVariants {
public:
    // Builds every variant; keeps the previous programs when a main variant fails. The info
    // line "modern: scene shader ... in {} ms" is logged; warnings for the optional groups.
    bool build(const SceneVariantFlags& flags, const std::vector<std::string>& defines);

    // Makes the variant of that choice current (glUseProgram), switching only when it differs.
    void use(bool solid, bool lean, bool depth, bool stage);
    // The slot the choice maps to with the variants that exist.
    int slotFor(bool solid, bool lean, bool depth, bool stage) const;
    gl::Program& current() { return slots_[size_t(currentSlot_)]; }
    const gl::Program& slot(int i) const { return slots_[size_t(i)]; }
    gl::Program& slot(int i) { return slots_[size_t(i)]; }
    int currentSlot() const { return currentSlot_; }
    bool hasChoice() const { return chosen_; }

    // Runs the callable with each built variant current whose kind the view may use
    // (solid, lean, depth, stage), then makes the previous choice current again.
    void forEach(bool solidAllowed, bool leanAllowed, bool depthAllowed, const std::function<void()>& setUp);

    bool parallaxOffForAll = false;
    bool leanBuilt = false;
    bool depthBuilt = false;
    bool stageBuilt = false;
    // Called when a variant that may discard becomes current (the shading-rate image goes off).
    std::function<void()> onNonSolid;

private:
    std::array<gl::Program, 8> slots_;
    int currentSlot_ = 0;
    bool chosen_ = false;
};

} // namespace vorn::remastered
