/*
 * Stands in for a render pipeline without drawing: the calls that make up a pipeline's life each
 * add a line of text to a journal the test owns. Several pipelines can share one journal, so the
 * order of its events shows how a switch between them went.
 */
#pragma once
// Test pipelines that record what is done to them.
#include <memory>
#include <string>
#include <vector>

#include "render/world/pipeline.h"
#include "render/world/title_easing.h"

namespace vorn::test {

struct PipelineJournal {
    std::vector<std::string> events; // "make x", "init x", "release x", "destroy x", "apply x", "preload x <budget>"
};

class FakePipeline : public render::IRenderPipeline {
public:
    // initOk is what init will answer, so a test can play a pipeline that is made but fails to
    // start.
    FakePipeline(std::string name, PipelineJournal& journal, bool initOk = true, bool modern = false)
        : name_(std::move(name)), journal_(journal), initOk_(initOk), modern_(modern) {
        journal_.events.push_back("make " + name_);
    }
    ~FakePipeline() override { journal_.events.push_back("destroy " + name_); }
    bool init() override {
        journal_.events.push_back("init " + name_);
        return initOk_;
    }
    void render(const render::RenderWorld&, int, int) override {}
    const char* name() const override { return name_.c_str(); }
    const render::TitleEasing* easingCurves() const override { return modern_ ? &easing_ : nullptr; }
    render::IPoseFilter* poseFilter() const override {
        return modern_ ? reinterpret_cast<render::IPoseFilter*>(const_cast<FakePipeline*>(this)) : nullptr;
    }
    bool isModern() const override { return modern_; }
    void applySettings(Settings&) override { journal_.events.push_back("apply " + name_); }
    void releaseForSwitch() override { journal_.events.push_back("release " + name_); }
    bool preload(const render::RenderWorld::Preload&, float budgetMs, float& progress) override {
        journal_.events.push_back("preload " + name_ + " " + std::to_string(int(budgetMs)));
        // Progress stays at half and the answer at false, however often this is called.
        progress = 0.5f;
        return false;
    }

private:
    std::string name_;
    // Held by reference and written to by the destructor too, so the journal must outlive the
    // pipeline.
    PipelineJournal& journal_;
    bool initOk_;
    bool modern_;
    render::TitleEasing easing_{0.2f, 0.17f, nullptr, nullptr};
};

} // namespace vorn::test
