/*
 * Runs the intro as a chain of phases: a wait, the logo video, the splash pictures, then either
 * the listed clips or the captioned story pictures followed by a video and a picture for each
 * hero. update moves phase_ and its clocks, render draws what that phase last prepared, and the
 * phases share one picture, one fade and one video texture. The logo and hero videos go through
 * openVideo and playVideo with player_, the clips through players of their own. The ways out lead
 * through finish, which asks for the menu; exit stops the sounds and closes the players.
 */
#include "frontend/intro_state.h"

#include <algorithm>
#include <cmath>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/device/audio.h"
#include "app/device/input.h"
#include "app/device/window.h"
#include "app/game/game_context.h"
#include "frontend/heroes.h"
#include "frontend/menu_text.h"
#include "frontend/stage_backdrop.h"
#include "frontend/state_makers.h"
#include "gl/texture.h"
#include "gl/texture_cache.h"
#include "render/draw2d.h"
#include "render/world/render_world.h"

namespace vorn::frontend {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStoryPictures = 9;
// Seconds between caption letters. At 60 frames a second it takes five frames to pass this, so 12
// letters appear in a second.
constexpr float kTypingStep = 0.07f;

// Counted from 1: picture 0 has the key "intro.story_1".
std::string captionKey(int picture) { return fmt::format("intro.story_{}", picture + 1); }

} // namespace

double elapsedMs(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

IntroState::IntroState() = default;
IntroState::~IntroState() = default;

std::string IntroState::heroName() const { return heroTable()[size_t(std::clamp(hero_, 0, 3))].name; }

// For hero 0 this gives "maxintrob.mpg" or "maxintros.mpg".
std::string IntroState::heroVideoName() const { return heroName() + "intro" + (bigVideos_ ? "b" : "s") + ".mpg"; }

std::string IntroState::logoVideoName() const { return bigVideos_ ? "harnoxlogob.mpg" : "harnoxlogos.mpg"; }

void IntroState::enter(GameContext& ctx) {
    startWait_ = 3;
    // Must be set before openVideo below, which loads a hero's sound in any phase but Waiting and
    // Logo.
    phase_ = IntroPhase::Waiting;
    enteredAt_ = Clock::now();
    phase3Frames_ = 0;
    story_ = 0;
    hero_ = 0;
    bigVideos_ = ctx.settings && ctx.settings->textureDetail > 0;
    font_.init(ctx.textures ? ctx.textures->get("text1.tga") : nullptr, kInfoLetters, 1, 1, 0, 0, 14, 17, 128, 128);
    readIntroJson(ctx);
    if (ctx.textures)
        for (const std::string& name : ctx.build().introTextures) ctx.textures->askAhead(name);
    // The start waits three seconds before the logo plays (its sound with it): meanwhile the
    // logo's first picture stands on the screen, not a black window that looks hung.
    logoOpen_ = openVideo(ctx, logoVideoName());
    if (logoOpen_) showFirstPicture(ctx);
}

void IntroState::showFirstPicture(GameContext& ctx) {
    const auto began = Clock::now();
    double decoded = 0;
    bool fresh = player_.update(0);
    for (int i = 0; !fresh && i < 15; ++i) {
        fresh = player_.update(1.0 / 60);
        decoded += 1.0 / 60;
    }
    introTiming().addDecode(elapsedMs(began, Clock::now()));
    if (!fresh) return;
    uploadFrame(ctx, player_);
    // The player already stands this far in: with a picture after three steps, playVideo asks for
    // nothing more until its clock passes 0.05 s.
    lastDecoded_ = decoded;
}

void IntroState::stopSounds(GameContext& ctx) {
    if (!ctx.audio) return;
    ctx.audio->stopMusic();
    if (voice_ >= 0) ctx.audio->stopVoice(voice_);
    voice_ = -1;
    for (int v : clipVoices_) ctx.audio->stopVoice(v);
    clipVoices_.clear();
}

void IntroState::exit(GameContext& ctx) {
    stopSounds(ctx);
    player_.close();
    current_.reset();
    ahead_.reset();
    aheadIndex_ = -1;
}

void IntroState::finish(GameContext& ctx) {
    // Makes update return at once, so the menu is asked for only once.
    phase_ = IntroPhase::Finished;
    ctx.requestState(makeMenuState());
}

bool IntroState::openVideo(GameContext& ctx, const std::string& name) {
    if (!ctx.assets || !player_.open(ctx.assets->videoPath(name))) return false;
    videoColour_ = 0xFFFFFFFFu;
    // Without a usable rate 25 stands in, so that times can still be turned into frames: a 3 s
    // video then has 75.
    frameRate_ = player_.frameRate() > 0 ? player_.frameRate() : 25.0;
    frameCount_ = int(std::lround(player_.duration() * frameRate_));
    videoTime_ = 0;
    lastDecoded_ = 0;
    // Makes the next call of playVideo start the sound.
    started_ = false;
    sound_ = -1;
    if (phase_ != IntroPhase::Waiting && phase_ != IntroPhase::Logo && ctx.audio && ctx.assets)
        sound_ = ctx.audio->loadSound(ctx.assets->soundPath(heroName() + "intro.wav"));
    return true;
}

// Advances the open video and returns true when it has ended. The sound starts with the first
// call, while the picture's clock runs outputDelay_ behind it. The end comes when the frame index
// reaches frameCount_ or, when that count is 0, from the player.
bool IntroState::playVideo(GameContext& ctx, float dt) {
    if (!started_) {
        if (ctx.audio && ctx.assets) {
            if (phase_ == IntroPhase::Logo) ctx.audio->playMusic(ctx.assets->musicPath("Harnoxgames.mp3"), false);
            else if (sound_ >= 0) voice_ = ctx.audio->playSound(sound_, 0, 0, 0, false);
        }
        started_ = true;
    }
    videoTime_ += dt;
    const double t = double(videoTime_) - outputDelay_; // the picture waits for the sound
    const double frameIndex = t > 0 ? t * frameRate_ : 0;
    if ((frameCount_ >= 1 && frameIndex >= frameCount_) || (frameCount_ < 1 && player_.finished())) {
        started_ = false;
        return true;
    }
    const double left = frameCount_ - frameIndex;
    // Fades by the frames left: 8 left gives 0.6, 4 left gives 0.2, and 3 or fewer are black.
    if (left <= 3) videoColour_ = 0xFF000000u;
    else if (left < 10) {
        const float level = float((left - 2) / 10);
        videoColour_ = packColour(level, level, level, 1);
    }
    const double now = std::max(t, 0.0);
    // The player takes steps, not positions, so only the time since the last decode is passed; the
    // clock stays at 0 during the delay.
    if (now > lastDecoded_) {
        const auto began = Clock::now();
        const bool fresh = player_.update(now - lastDecoded_);
        introTiming().addDecode(elapsedMs(began, Clock::now()));
        if (fresh) uploadFrame(ctx, player_);
        lastDecoded_ = now;
    }
    return false;
}

// Shows the first picture from index on that loads: if the second of three does not, the call with
// 1 shows the third. When none is left, the choice between clips and story comes next. Each splash
// lasts 3.5 s.
void IntroState::splashFrom(GameContext& ctx, int index) {
    const std::vector<std::string>& names = ctx.build().introTextures;
    for (int i = std::max(index, 0); i < int(names.size()); ++i) {
        const gl::Texture* t = ctx.textures ? ctx.textures->get(names[size_t(i)]) : nullptr;
        if (!t) continue;
        splash_ = i;
        picture_ = t;
        fade_.start(0.5f, 2.5f, 0.5f);
        phase_ = IntroPhase::Splash;
        logInfo("intro: splash {}", names[size_t(i)]);
        return;
    }
    picture_ = nullptr;
    phase_ = IntroPhase::Choosing;
    phase3Frames_ = 0;
}

void IntroState::showStoryPicture(GameContext& ctx, int index) {
    story_ = index;
    const std::string name = fmt::format("intro{:02d}.bmp", index + 1);
    // Without the texture the picture is null, and render draws the caption alone.
    picture_ = ctx.textures ? ctx.textures->get(name) : nullptr;
    fade_.start(1.0f, 5.1f, 1.0f);
    typingTimer_ = 0;
    typed_ = 0;
}

void IntroState::update(GameContext& ctx, float dt, float) {
    if (phase_ == IntroPhase::Finished) return;
    {
        // Timed by itself and reported before this frame's decoding, which counts towards the next
        // call of report.
        const auto began = Clock::now();
        prepareMenuAhead(ctx);
        introTiming().addAhead(elapsedMs(began, Clock::now()));
        introTiming().report(ctx.menuAhead.step, Clock::now());
    }
    // In Choosing the keys are not read: it lasts a few frames at most and leads on by itself.
    if (phase_ != IntroPhase::Choosing && ctx.input) {
        const bool enter = ctx.input->keyPressed(Key::Return);
        if (enter || ctx.input->keyPressed(Key::Escape) || ctx.input->pausePressed()) {
            logInfo("intro: skipped ({})", enter ? "Enter" : "Esc or a pad's PAUSE");
            finish(ctx);
            return;
        }
    }
    switch (phase_) {
    case IntroPhase::Waiting:
        startWait_ -= dt;
        // The wait ends at whichever comes first, the summed frame times or three seconds by the
        // real clock, so small values of dt cannot draw it out.
        if (startWait_ <= 0 || elapsedMs(enteredAt_, Clock::now()) >= 3000) {
            // Needed before playVideo first runs, which holds the picture back by it.
            outputDelay_ = ctx.audio ? ctx.audio->measureOutputDelay() : 0;
            logInfo("intro: sound output delay {:.0f} ms", outputDelay_ * 1000);
            phase_ = IntroPhase::Logo;
            if (!logoOpen_) splashFrom(ctx, 0);
        }
        break;
    case IntroPhase::Logo:
        if (playVideo(ctx, dt)) {
            player_.close();
            sound_ = -1;
            if (ctx.audio) ctx.audio->stopMusic();
            splashFrom(ctx, 0);
        }
        break;
    case IntroPhase::Splash:
        if (!fade_.advance(dt)) splashFrom(ctx, splash_ + 1);
        break;
    case IntroPhase::Choosing:
        if (!clips_.empty()) {
            if (startClip(ctx, 0, 0)) {
                phase_ = IntroPhase::Clips;
                return;
            }
            // The first clip did not start: with the list empty, the lines below lead to the story
            // instead.
            clips_.clear();
        }
        // True at the third frame that gets here, when the count was 0, 1 and now 2.
        if (phase3Frames_++ > 1) {
            showStoryPicture(ctx, 0);
            phase_ = IntroPhase::Story;
            if (ctx.audio && ctx.assets) ctx.audio->playMusic(ctx.assets->musicPath("no gates.mp3"), false);
        }
        break;
    case IntroPhase::Story:
        if (fade_.advance(dt)) {
            typingTimer_ += dt;
            if (typingTimer_ > kTypingStep) {
                typingTimer_ = 0;
                if (size_t(typed_) < tr(ctx, captionKey(story_)).size()) ++typed_;
            }
        } else if (story_ + 1 >= kStoryPictures) {
            story_ += 1;
            hero_ = 0;
            // Set before openVideo, which loads the hero's sound only in this phase.
            phase_ = IntroPhase::HeroVideo;
            if (!openVideo(ctx, heroVideoName())) finish(ctx);
        } else {
            showStoryPicture(ctx, story_ + 1);
        }
        break;
    case IntroPhase::HeroVideo:
        if (playVideo(ctx, dt)) {
            player_.close();
            sound_ = -1;
            picture_ = ctx.textures ? ctx.textures->get("intro" + heroName() + ".bmp") : nullptr;
            fade_.start(0.6f, 3.0f, 0.6f);
            fade_.elapsed = 0;
            // Black at first, so a render before the first advance does not flash the picture.
            fade_.colour = 0xFF000000u;
            phase_ = IntroPhase::HeroPicture;
        }
        break;
    case IntroPhase::HeroPicture:
        if (!fade_.advance(dt)) {
            if (hero_ >= 3) {
                finish(ctx);
                break;
            }
            ++hero_;
            phase_ = IntroPhase::HeroVideo;
            if (!openVideo(ctx, heroVideoName())) finish(ctx);
        }
        break;
    case IntroPhase::Clips:
        if (!updateClips(ctx, dt)) finish(ctx);
        break;
    case IntroPhase::Finished: break;
    }
}

void IntroState::uploadFrame(GameContext& ctx, VideoPlayer& player) {
    // Both are set before the window check, so headless runs count decoded pictures as well.
    frameUploaded_ = true;
    ++uploads_;
    // Without a window there is no GL context to upload into (the headless runs).
    if (!ctx.window || player.width <= 0 || player.height <= 0) return;
    const auto began = Clock::now();
    // The texture is made anew only when there is none or the size changes; otherwise its pixels
    // are replaced in place.
    if (!frameTexture_ || frameWidth_ != player.width || frameHeight_ != player.height) {
        frameTexture_ = std::make_unique<gl::Texture>();
        gl::TextureDesc desc;
        desc.clamp = true;
        frameTexture_->create(player.width, player.height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, player.frame.data(),
                              desc);
        frameWidth_ = player.width;
        frameHeight_ = player.height;
    } else {
        frameTexture_->update(player.frame.data(), GL_RGBA, GL_UNSIGNED_BYTE);
    }
    introTiming().addUpload(elapsedMs(began, Clock::now()));
}

void IntroState::render(GameContext& ctx) {
    if (!ctx.world) return;
    render::RenderWorld& world = *ctx.world;
    world.clearColor = {0, 0, 0, 1};
    const int drawW = ctx.window ? ctx.window->drawableWidth : 640;
    const int drawH = ctx.window ? ctx.window->drawableHeight : 480;
    switch (phase_) {
    case IntroPhase::Waiting:
    case IntroPhase::Logo:
    case IntroPhase::HeroVideo:
        // started_ keeps a hero video from showing the previous video's last picture before its
        // first playVideo call; Waiting is let through because the logo's first picture is shown
        // before that video starts.
        if ((started_ || phase_ == IntroPhase::Waiting) && frameUploaded_) {
            Quad2D q = screenQuad(frameTexture_.get(), videoColour_);
            q.nearest = frameWidth_ <= 512 && frameHeight_ <= 512;
            world.quads.push_back(q);
        }
        break;
    case IntroPhase::Splash:
        if (picture_)
            fitPicture(world, picture_, picture_->width, picture_->height, drawW, drawH, 0xFF000000u, fade_.colour);
        break;
    case IntroPhase::Story:
    case IntroPhase::HeroPicture:
        if (picture_) {
            Quad2D q = squareQuad(picture_, fade_.colour);
            q.nearest = true;
            world.quads.push_back(q);
        }
        if (phase_ == IntroPhase::Story)
            drawText(world, font_, tr(ctx, captionKey(story_)), 100, 420, -1, 0xFFFFFFA0u, 0, typed_, true);
        break;
    case IntroPhase::Clips:
        if (frameUploaded_)
            fitPicture(world, frameTexture_.get(), frameWidth_, frameHeight_, drawW, drawH,
                       packColour(background_[0], background_[1], background_[2], 1), 0xFFFFFFFFu);
        break;
    default: break;
    }
}

} // namespace vorn::frontend
