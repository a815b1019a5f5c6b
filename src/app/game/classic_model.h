#pragma once
// The 2001 model that an object keeps beside its upgraded one, drawn in its place while the
// classic pipeline runs: the 2001 model of the same name from the classic tree's "x"
// folder, and per upgraded node the 2001 node of the same name with the matrix that carries
// the upgraded node's rest placement onto the 2001 node's.
#include <memory>
#include <string>
#include <vector>

#include "app/core/math.h"

namespace vorn {

struct GameContext;
struct Settings;

namespace scene {
class Model;
}

// The node's world matrix in the model's rest pose (identity root); the identity for a
// negative index.
Mat4 nodeRestMatrix(const scene::Model& model, int node);

class ClassicModel {
public:
    ClassicModel();
    ~ClassicModel();
    ClassicModel(ClassicModel&&) noexcept;
    ClassicModel& operator=(ClassicModel&&) noexcept;

    // (Re)loads the 2001 model of the object's model name; stays empty when the build
    // offers no classic pipeline, the upgraded model already is the 2001 one, or the classic
    // tree has no copy.
    void load(GameContext& context, const scene::Model& upgraded, const std::string& name);
    // Loaded, and the settings' "renderPipeline" is "classic" right now.
    bool active() const;

    std::unique_ptr<scene::Model> model;
    std::vector<int> nodeMap;      // per upgraded node: the 2001 node of the same name, -1 for none
    std::vector<Mat4> corrections; // per upgraded node: inverse(upgraded rest) · 2001 rest
    const Settings* settings = nullptr;
};

} // namespace vorn
