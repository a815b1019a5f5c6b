#pragma once
// The pipeline that draws the 2001 game's look from the 2001 assets.
#include "render/pipeline.h"

namespace vorn::render {

class ClassicPipeline : public IRenderPipeline {
public:
    ~ClassicPipeline() override;
    bool init() override;
    void render(const RenderWorld& world, int width, int height) override;
    const char* name() const override { return "classic"; }

    // Alpha tests at least at 16/255, as the 2001 game's 16-bit textures cut their edges.
    bool emulate16BitTextureAlpha = true;
};

} // namespace vorn::render
