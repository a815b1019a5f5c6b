// The story state's frame: the chapter's pictures with their typed captions, the hand-over to
// the map screen or the credits roll, the review shots and where the state goes when done.
#include "frontend/story_state.h"

#include <algorithm>

#include <fmt/core.h>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/device/audio.h"
#include "app/device/input.h"
#include "app/game/game_context.h"
#include "app/game/game_flow.h"
#include "frontend/menu_text.h"
#include "frontend/music.h"
#include "frontend/state_makers.h"
#include "gl/texture_cache.h"
#include "render/draw2d.h"
#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::frontend {
namespace {

// Drives StoryState from enter to exit. enter credits the stage bonus and picks the first phase:
// pictures, credits or the map. update then reads the keys, lets them end a phase, takes the
// review shots and moves the phase's time on; render draws the phase in force and leaves the
// timers alone. Pictures lead to the map, or to the credits in mode 5, and finish hands control
// back to the game. phase_ ties these methods together, and the map's own work is left to
// updateMap, glideCamera and drawPoints.
constexpr std::string_view kPromptLetters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ*?_@.-";
constexpr float kLetterSeconds = 0.07f;
constexpr int kShotLetters = 30; // a picture's review shot waits for this much of its caption

// Mode 2 starts at 4 with 3 pictures: inter04.bmp to inter06.bmp. Modes without pictures get an
// empty list, which makes enter go straight to the map or the credits.
std::vector<std::string> chapterPictures(int mode) {
    int first = 0, count = 0;
    switch (mode) {
    case 1: first = 1, count = 3; break;
    case 2: first = 4, count = 3; break;
    case 5: first = 7, count = 4; break;
    default: break;
    }
    std::vector<std::string> names;
    for (int k = 0; k < count; ++k) names.push_back(fmt::format("inter{:02d}.bmp", first + k));
    return names;
}

} // namespace

gl::Texture* storyTexture(GameContext& ctx, const std::string& name) {
    if (!ctx.textures || !acceptAssetName(name, "story picture")) return nullptr;
    return ctx.textures->get(name);
}

StoryState::StoryState(int mode) : mode_(mode) { pictureFade_.start(1.0f, 1.0f, 1.0f); }

StoryState::~StoryState() {
    // The drawer points into the model: forget it first.
    drawer_.attach(nullptr);
}

// The index stands one past the end after the last picture, hence the range test. The empty string
// is static because a reference is returned.
const std::string& StoryState::pictureName() const {
    static const std::string none;
    return pictureIndex_ >= 0 && pictureIndex_ < int(pictures_.size()) ? pictures_[size_t(pictureIndex_)] : none;
}

void StoryState::enter(GameContext& ctx) {
    const gl::Texture* text1 = storyTexture(ctx, "text1.tga");
    captionFont_.init(text1, kInfoLetters, 1, 1, 0, 0, 14, 17, 128, 128);
    titleFont_.init(text1, kInfoLetters, 1.5f, 1.5f, 0, 0, 14, 17, 128, 128);
    logo_ = storyTexture(ctx, "harnoxlogo.bmp");
    continuePrompt_ = ctx.gameplay.continuePrompt;
    promptTime_ = 0;
    if (continuePrompt_)
        promptFont_.init(storyTexture(ctx, "panels1.tga"), kPromptLetters, 1, 1, 1, 25, 8, 12, 256, 256);

    if (mode_ >= 0 && mode_ <= 4) {
        title_ = tr(ctx, fmt::format("story.stage_{}", mode_ + 1)) + tr(ctx, "story.completed");
        nextStageName_ = tr(ctx, fmt::format("story.next_stage_{}", mode_ + 1));
    }
    const ChapterView view = chapterView(mode_);
    eyeStart_ = eye_ = view.eyeStart;
    eyeEnd_ = view.eyeEnd;
    targetStart_ = target_ = view.targetStart;
    targetEnd_ = view.targetEnd;
    // The stage bonus enters the slots here, before any picture is shown; the map screen later
    // just plays the count.
    if (mode_ >= 0 && mode_ <= 5) tally_.begin(ctx.slots, std::clamp(ctx.players, 0, 4), view.bonus);
    slide_ = holdTime_ = 0;

    pictures_ = chapterPictures(mode_);
    // Modes 1, 2 and 5 have pictures, kCreditsMode rolls the credits at once, and the rest open
    // the map.
    if (!pictures_.empty()) {
        phase_ = Pictures;
        pictureIndex_ = 0;
        showPicture(ctx, 0);
    } else if (mode_ == kCreditsMode) {
        startCredits();
    } else {
        openMapScreen(ctx);
    }

    if (ctx.settings && ctx.settings->musicVolume != 0) {
        if (mode_ == 5) switchMusic(ctx, "tavu.mp3", false);
        else switchMusic(ctx, "Redorarava.mp3", true);
    }
    autoplay_ = switches::set(Switch::Autoplay);
    logInfo("story: chapter {} ({} images){}", mode_, pictures_.size(), autoplay_ ? " (auto-advance)" : "");
    // A key still held from the screen before counts only once it has been let go.
    if (ctx.input) readMenuKeys(menuKeys_, *ctx.input, true);
}

void StoryState::exit(GameContext& ctx) {
    if (ctx.audio) {
        ctx.audio->stopMusic();
        if (tallyVoice_ >= 0 && ctx.audio->voiceInUse(tallyVoice_)) ctx.audio->stopVoice(tallyVoice_);
    }
    tallyVoice_ = -1;
    // Life is refilled only if the map was built. The tally has read the old life by then, as
    // begin works out the life bonus in enter.
    if (mapMade_)
        for (int i = 0; i < std::clamp(ctx.players, 0, 4); ++i) ctx.slots[i].life = 100;
}

void StoryState::finish(GameContext& ctx) {
    phase_ = Finished;
    // update can call this again on later frames while the state is still in place; the flag lets
    // the hand-over happen once.
    if (finished_) return;
    finished_ = true;
    if (mode_ != kCreditsMode) {
        ctx.storyEnded(mode_);
    } else if (quitAfterCredits()) {
        logInfo("story: the credits are over - the game closes");
        ctx.quit = true;
    } else {
        ctx.requestState(makeMenuState());
    }
}

// The index must lie within pictures_. Typing restarts with each picture so that its caption
// begins empty.
void StoryState::showPicture(GameContext& ctx, int index) {
    picture_ = storyTexture(ctx, pictures_[size_t(index)]);
    pictureFade_.start(1.0f, 10.0f, 1.0f);
    typeTimer_ = 0;
    typedChars_ = 0;
}

void StoryState::startCredits() {
    phase_ = Credits;
    creditsY_ = 500;
}

const std::string& StoryState::caption(GameContext& ctx) const {
    return tr(ctx, fmt::format("story.chapter{}_{}", mode_, pictureIndex_ + 1));
}

void StoryState::update(GameContext& ctx, float dt, float ticks) {
    if (autoplay_) {
        // Autoplay can run faster than real time. With 4 steps a frame of 1/60 s counts as 0.067
        // s, or 5.33 ticks; the cap of 0.1 s allows 8 ticks at most. ticks is worked out again so
        // that both clocks agree.
        const double steps = std::max(1.0, switches::number(Switch::SimSteps, 1));
        dt = std::min(0.1f, float(dt * steps));
        ticks = dt / 0.0125f;
    }
    // Mode 5 and the credits pass through because their roll ends by setting phase_ alone; the
    // default case below then calls finish on the next frame.
    if (phase_ == Finished && mode_ != 5 && mode_ != kCreditsMode) return;
    if (ctx.input) readMenuKeys(menuKeys_, *ctx.input, true);

    switch (phase_) {
    case Pictures:
        // Either key skips all the remaining pictures, not just the one on screen.
        if (menuKeys_.confirm || menuKeys_.back) {
            // Mode 5 skips its credits roll too.
            if (mode_ == 5) finish(ctx);
            else openMapScreen(ctx);
            return;
        }
        break;
    case MapScreen:
        // The map has already finished the state when this is false, so nothing more may run for
        // it.
        if (!updateMap(ctx, dt, ticks)) return;
        break;
    case Credits:
        if (menuKeys_.confirm) {
            finish(ctx);
            return;
        }
        break;
    default: finish(ctx); return;
    }

    takeReviewShots(ctx);

    switch (phase_) {
    case Pictures:
        // The caption types while the fade runs; once advance returns false the next picture, the
        // credits or the map takes over.
        if (pictureFade_.advance(dt)) {
            typeTimer_ += dt;
            if (typeTimer_ > kLetterSeconds) {
                // The reset to zero gives one letter at most per frame, even after a long one.
                typeTimer_ = 0;
                typedChars_ = std::min(typedChars_ + 1, int(caption(ctx).size()));
            }
        } else if (++pictureIndex_ < int(pictures_.size())) {
            showPicture(ctx, pictureIndex_);
        } else if (mode_ == 5) {
            startCredits();
        } else {
            openMapScreen(ctx);
        }
        break;
    case MapScreen:
        // The camera waits at its start until the points are counted.
        if (tally_.step == 2) glideCamera(ticks);
        break;
    case Credits:
        creditsY_ -= 0.6f * ticks;
        // With a height of 1000 the roll goes from 500 to -1300, which is 3000 ticks at 0.6.
        if (creditsY_ <= -(creditsHeight(ctx) + 300)) phase_ = Finished;
        break;
    default: break;
    }
}

void StoryState::render(GameContext& ctx) {
    if (!ctx.world) return;
    render::RenderWorld& world = *ctx.world;
    world.clearColor = {0, 0, 0, 1};
    world.fogEnabled = false;
    switch (phase_) {
    case Pictures:
        // A missing picture leaves the background black, and its caption is still typed.
        if (picture_) world.quads.push_back(squareQuad(picture_, pictureFade_.colour));
        drawText(world, captionFont_, caption(ctx), 100, 390, -1, 0xFFFFFFA0u, 0, typedChars_, false);
        break;
    case MapScreen: drawPoints(ctx); break;
    case Credits: drawCredits(ctx); break;
    default: break;
    }
}

void StoryState::takeReviewShots(GameContext& ctx) {
    if (!screenshotsEnabled()) return;
    const std::string base = mode_ == kCreditsMode ? std::string("credits") : fmt::format("story{}", mode_);
    switch (phase_) {
    case Pictures:
        // A caption shorter than kShotLetters gives no shot, since typedChars_ stops at its
        // length.
        if (pictureIndex_ != lastShotPicture_ && typedChars_ >= kShotLetters) {
            screenshotPath(ctx, fmt::format("{}_image{}", base, pictureIndex_ + 1));
            lastShotPicture_ = pictureIndex_;
        }
        break;
    case MapScreen:
        // slide_ leaves zero two seconds after the count, when the glide is well under way.
        if (!mapShot_ && tally_.step == 2 && slide_ > 0) {
            screenshotPath(ctx, base + "_map");
            mapShot_ = true;
        }
        break;
    case Credits:
        if (!creditsShot_ && creditsY_ < -200) {
            screenshotPath(ctx, base + "_credits");
            creditsShot_ = true;
        } else if (creditsShot_ && !logoShot_ && creditsY_ < -(creditsHeight(ctx) + 140)) {
            // For a height of 1000 this comes below -1140, before the roll ends at -1300.
            screenshotPath(ctx, base + "_logo");
            logoShot_ = true;
        }
        break;
    default: break;
    }
}

} // namespace vorn::frontend
