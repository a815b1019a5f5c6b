#pragma once
// The first screen: the maker's logo video with its jingle, the splash pictures, then either
// the remaster's intro clips (video/intro.json) or the 2001 intro (nine story pictures with
// typed captions over one track, then each hero's video and picture). Return, Escape or a
// pad's pause skips to the menu. Every frame it also does one step of the menu's work ahead,
// so that the menu opens without a long load.
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/device/video_player.h"
#include "app/game/game_state.h"
#include "frontend/fade_timer.h"
#include "render/bitmap_font.h"

namespace vorn::gl {
class Texture;
}

namespace vorn::frontend {

struct IntroClip {
    std::string video, sound, voice;
};

enum class IntroPhase : uint8_t {
    Waiting = 0,
    Logo = 1,
    Splash = 2,
    Choosing = 3, // what follows the splash pictures
    Story = 4,
    HeroVideo = 5,
    HeroPicture = 6,
    Clips = 7,
    Finished = 8,
};

class IntroState : public GameState {
public:
    IntroState();
    ~IntroState() override;

    const char* name() const override { return "intro"; }
    void enter(GameContext& ctx) override;
    void exit(GameContext& ctx) override;
    void update(GameContext& ctx, float dt, float ticks) override;
    void render(GameContext& ctx) override;

    IntroPhase phase() const { return phase_; }
    int storyPicture() const { return story_; }
    int hero() const { return hero_; }
    int typedCharacters() const { return typed_; }
    uint32_t videoColour() const { return videoColour_; }
    int uploads() const { return uploads_; }
    double outputDelay() const { return outputDelay_; }
    const std::vector<IntroClip>& clips() const { return clips_; }
    int currentClip() const { return currentClip_; }
    double clipTime() const { return clipTime_; }
    const std::array<float, 3>& background() const { return background_; }
    bool voices() const { return voices_; }
    const std::string& music() const { return music_; }

    // The clips of the remaster's video/intro.json, or none (the 2001 intro then plays).
    void readIntroJson(GameContext& ctx);
    // Makes clip index current, overshoot seconds into it; false when it cannot be played.
    bool startClip(GameContext& ctx, int index, double overshoot);
    // One frame of the clips; false when they are over or nothing plays.
    bool updateClips(GameContext& ctx, float dt);
    // The clip's sound and voice, once per clip.
    void startClipSounds(GameContext& ctx, int index);
    // The player's picture into the frame texture.
    void uploadFrame(GameContext& ctx, VideoPlayer& player);

private:
    void finish(GameContext& ctx);
    bool openVideo(GameContext& ctx, const std::string& name);
    // One frame of the logo or a hero video; true when it has ended.
    bool playVideo(GameContext& ctx, float dt);
    void splashFrom(GameContext& ctx, int index);
    void showStoryPicture(GameContext& ctx, int index);
    void stopSounds(GameContext& ctx);
    std::string heroName() const;
    // The current hero's intro video, big or small.
    std::string heroVideoName() const;
    // The maker's logo video, big or small.
    std::string logoVideoName() const;
    // Decodes the open video's first picture into the frame texture (16 tries, as a clip is
    // primed), so that it stands on the screen until the video plays.
    void showFirstPicture(GameContext& ctx);

    IntroPhase phase_ = IntroPhase::Waiting;
    float startWait_ = 3;
    std::chrono::steady_clock::time_point enteredAt_;
    int phase3Frames_ = 0;
    int story_ = 0;
    int hero_ = 0;
    int splash_ = 0;
    bool bigVideos_ = false;
    bool logoOpen_ = false; // the logo video opened at enter
    VideoPlayer player_;
    std::unique_ptr<gl::Texture> frameTexture_;
    int frameWidth_ = 0, frameHeight_ = 0;
    bool started_ = false;
    bool frameUploaded_ = false;
    float videoTime_ = 0;
    double lastDecoded_ = 0;
    int frameCount_ = 0;
    double frameRate_ = 25;
    uint32_t videoColour_ = 0xFFFFFFFFu;
    int sound_ = -1;
    int voice_ = -1;
    int uploads_ = 0;

    // The remaster's clips.
    std::vector<IntroClip> clips_;
    std::string music_;
    bool voices_ = true;
    std::array<float, 3> background_{0, 0, 0};
    int currentClip_ = -1;
    std::unique_ptr<VideoPlayer> current_, ahead_;
    int aheadIndex_ = -1;
    double clipTime_ = 0;
    double clipDuration_ = 0;
    int soundsStarted_ = -1;
    std::vector<int> clipVoices_;

    double outputDelay_ = 0;
    FadeTimer fade_;
    const gl::Texture* picture_ = nullptr;
    float typingTimer_ = 0;
    int typed_ = 0;
    BitmapFont font_;
};

// Decodes until a first picture is ready (16 tries: one at 0 s, then up to 15 of 1/60 s).
bool primePlayer(VideoPlayer& player);

// The intro's once-a-second timing report (VORN_PERF): frames, the longest frame interval, and
// per frame the video's decoding, its upload and the menu's work ahead.
struct IntroTiming {
    bool on = false;
    std::chrono::steady_clock::time_point secondStart, lastFrame;
    bool begun = false;
    int frames = 0;
    int seconds = 0;
    double longestFrameMs = 0;
    double decodeMs = 0, decodeLongestMs = 0;
    double uploadMs = 0, uploadLongestMs = 0;
    double aheadMs = 0, aheadLongestMs = 0;

    void addDecode(double ms);
    void addUpload(double ms);
    void addAhead(double ms);
    // Once a frame; logs the second that has passed, with the menu's work-ahead step.
    void report(int menuStep, std::chrono::steady_clock::time_point now);
};
IntroTiming& introTiming();

// The milliseconds between two clock readings.
double elapsedMs(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b);

} // namespace vorn::frontend
