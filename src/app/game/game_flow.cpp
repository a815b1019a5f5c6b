/*
 * Walks the game through a fixed table of stages and decides what follows when a stage or a story
 * chapter ends. The stage index in the context is the only progress kept here; each step turns it,
 * or a chapter number, into a state name and requests that. A stage that closes a chapter goes to
 * the story first, and the index moves on only when the story has ended. Screenshot requests are
 * independent of this walk.
 */
#include "app/game/game_flow.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include <fmt/core.h>

#include "app/core/log.h"
#include "app/core/switches.h"
#include "app/game/game_context.h"

namespace vorn {
namespace {

struct StageRow {
    const char* id;
    // The chapter told right after this stage, or -1 when the next stage follows directly.
    int chapter;
};

// The row order is the play order, and the row number is the stage index used throughout.
const StageRow kStages[] = {
    {"stage1", -1}, {"stage1b", 0},  {"stage2", -1}, {"stage2b", 1}, {"stage3", -1}, {"stage3b", -1}, {"stage3c", 2},
    {"stage4", -1}, {"stage4b", -1}, {"stage4c", 3}, {"stage5", -1}, {"stage5b", 4}, {"stage6", -1},  {"stage6b", 5},
};
constexpr int kStageCount = int(sizeof(kStages) / sizeof(kStages[0]));

// Does not check the index; callers make sure it lies within the table.
void requestStage(GameContext& ctx, int index) { ctx.requestNamed("stage:" + stageOrder()[size_t(index)]); }

} // namespace

const std::string& currentStageId(const GameContext& ctx) {
    // The function returns a reference, so the empty result needs a string that outlives the call.
    static const std::string none;
    if (ctx.stageIndex < 0 || ctx.stageIndex >= kStageCount) return none;
    return stageOrder()[size_t(ctx.stageIndex)];
}


const std::vector<std::string>& stageOrder() {
    static const std::vector<std::string> order = [] {
        std::vector<std::string> v;
        for (const auto& s : kStages) v.emplace_back(s.id);
        return v;
    }();
    return order;
}

int stageIndex(const std::string& id) {
    for (int i = 0; i < kStageCount; ++i)
        if (id == kStages[i].id) return i;
    return -1;
}

int chapterAfterStage(const std::string& id) {
    int i = stageIndex(id);
    return i < 0 ? -1 : kStages[i].chapter;
}

int chapterOfStage(const std::string& id) {
    int i = stageIndex(id);
    if (i < 0) return -1;
    // Looks forward to the first row with a chapter: "stage3" is row 4, rows 4 and 5 hold -1, and
    // row 6 gives 2.
    for (; i < kStageCount; ++i)
        if (kStages[i].chapter >= 0) return kStages[i].chapter;
    return -1;
}

bool isHeroName(const std::string& name) {
    return name == "max" || name == "alfred" || name == "bruce" || name == "lisa";
}

void startNewGame(GameContext& ctx, int index) {
    if (index < 0 || index >= kStageCount) {
        logWarn("flow: no stage at index {}", index);
        return;
    }
    ctx.stageIndex = index;
    logInfo("flow: new game ({} players) at {}", ctx.players, stageOrder()[size_t(index)]);
    requestStage(ctx, index);
}

void GameContext::stateEnded(int code) {
    const std::string id = currentStageId(*this);
    logInfo("flow: {} ended with result {}", id, code);
    if (code == 3) {
        requestNamed("credits:quit");
        return;
    }
    if (code == 4) {
        int chapter = chapterAfterStage(id);
        if (chapter >= 0) {
            // The stage index stays put here. After stage1b the story is "story:0", and
            // storyEnded(0) then moves from index 1 to 2, stage2.
            requestNamed("story:" + std::to_string(chapter));
            return;
        }
        logWarn("flow: {} ended with 'next after story' but has no chapter", id);
        // Without a chapter the result is treated as a plain "next stage" by the block below.
        code = 1;
    }
    if (code == 1) {
        int next = stageIndex + 1;
        if (next >= 0 && next < kStageCount) {
            stageIndex = next;
            requestStage(*this, next);
            return;
        }
        // Past the last stage, as from index 13 to 14, the flow falls back to the menu.
        code = 2;
    }
    if (code == 2) requestNamed("menu");
}

void GameContext::storyEnded(int chapter) {
    const EditionLimits& limits = edition();
    // The demo's end is compared by chapter, not by stage: an endsAfter of "stage2" resolves to
    // chapter 1, so the demo ends once that chapter is told.
    if (limits.demo && !limits.endsAfter.empty() && chapterOfStage(limits.endsAfter) == chapter) {
        logInfo("flow: the demo ends after chapter {}", chapter);
        requestNamed("demo_end");
        return;
    }
    // Chapter 5 belongs to the last stage, so after it the menu follows.
    if (chapter < 5 && stageIndex + 1 < kStageCount && stageIndex + 1 >= 0) {
        stageIndex = stageIndex + 1;
        requestStage(*this, stageIndex);
        return;
    }
    requestNamed("menu");
}

bool screenshotsEnabled() { return switches::set(Switch::Shots); }

void screenshotPath(GameContext& ctx, const std::string& label) {
    if (!screenshotsEnabled()) return;
    // Runs once, at the first request; the error code keeps a failed folder creation from
    // throwing.
    static const std::filesystem::path folder = [] {
        std::filesystem::path f(switches::text(Switch::Shots));
        std::error_code ec;
        std::filesystem::create_directories(f, ec);
        return f;
    }();
    // Shared by all labels, so the files sort in the order of the requests: 000_, 001_ and so on.
    static std::atomic<int> counter{0};
    int n = counter++;
    ctx.shotRequest = (folder / fmt::format("{:03d}_{}.png", n, label)).string();
}

} // namespace vorn
