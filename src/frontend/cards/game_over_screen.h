#pragma once
// The modern GAME OVER screen: each frame it grades the frame just drawn by how long the
// GAME OVER has lasted (blurred, slowly zoomed, sunk into a blood-red ramp of its own
// luminance, darkened towards the corners and behind the title); the GAME OVER card, a swipe
// card held on screen, is then painted over it by the screen's own StageTitles.
#include <array>
#include <cstdint>
#include <filesystem>

#include "frontend/cards/stage_titles.h"
#include "gl/framebuffer.h"
#include "gl/program.h"

namespace vorn::cards {

struct GameOverLook {
    struct Stop {
        Colour colour{0, 0, 0}; // 0..255
        float at = 0;           // the position on the luminance 0..1
    };
    float ramp = 30, blur = 22, exposure = 1.35f, gamma = 1.05f, redMix = 1, vignette = 0.7f;
    float vignetteFrom = 0.3f, vignetteTo = 1, scrim = 0.34f, zoom = 0.035f, zoomFrames = 210, centerY = 0.42f;
    std::array<Stop, 5> red{
        {{{0, 0, 0}, 0}, {{34, 3, 5}, 0.22f}, {{78, 7, 12}, 0.45f}, {{122, 14, 22}, 0.7f}, {{166, 30, 40}, 1}}};
};

// What one frame of the grade is drawn with.
struct GameOverGrade {
    float t = 0;          // frames since the GAME OVER began
    float u = 0;          // the grade's smoothstep progress
    float zoomFactor = 1; // the enlargement about the centre
    float blur = 0;       // full-size blur radius in pixels
    float blur4 = 0;      // the same at quarter size
    int quarterWidth = 1, quarterHeight = 1;
};
GameOverGrade gameOverGrade(const GameOverLook& look, float gameOverSeconds, int width, int height);

class GameOverScreen {
public:
    explicit GameOverScreen(std::filesystem::path folder);
    ~GameOverScreen();
    GameOverScreen(const GameOverScreen&) = delete;
    GameOverScreen& operator=(const GameOverScreen&) = delete;

    bool buildShaders();
    // True when the GAME OVER card is ready to show.
    bool load();
    // Grades the bound framebuffer (width x height) in place.
    void draw(const TitleFields& fields, int width, int height);
    void readGameOverLook();

    StageTitles& titles() { return titles_; }
    const GameOverLook& look() const { return look_; }
    bool enabled() const { return enabled_; }
    // For tests: the clock (seconds) the file checks are timed with.
    void setClock(double (*clock)()) { clock_ = titles_.clock = clock; }

private:
    std::filesystem::path folder_;
    StageTitles titles_;
    GameOverLook look_;
    int64_t lookStamp_ = 0;
    double lastCheck_ = -1;
    bool enabled_ = false, loggedDraw_ = false;
    gl::Program downProgram_, blurProgram_, gradeProgram_;
    gl::Framebuffer frameCopy_;
    std::array<gl::Framebuffer, 2> quarter_;
    GLuint vertexArray_ = 0;
    double (*clock_)() = nullptr;
};

} // namespace vorn::cards
