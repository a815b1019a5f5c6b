#pragma once
// The stage's phases: the start in which the heroes walk in, the game, the end that fades
// the music out and hands a result to the game flow, game over and the exit menu; their
// timers, the timings of the stage file that drive them and the end-of-stage fade.
#include <cstdint>
#include <string>

namespace vorn::render {
class RenderWorld;
}

namespace vorn::gameplay {

class Stage;
struct StageDef;

enum class StagePhase : int32_t { Start = 0, Game = 1, End = 2, GameOver = 3, ExitMenu = 4 };

// What the stage hands to the game flow when it ends.
enum class StageResult : int32_t { None = 0, NextStage = 1, Menu = 2, Credits = 3, ChapterEnd = 4 };

// The stage file's settings of the phases, read at load.
struct PhaseSettings {
    float startStage = 160; // "timing.startStage": phase 0 ends past it (25 a second)
    float endStage = 90;    // "timing.endStage": phase 2 ends the stage past it (30 a second)
    float gameOver = 150;   // "timing.gameOver": the ceiling of the game-over ramp
    std::string endStatus = "next";
    bool chapterEnd = false;        // "endStatus" is "chapterEnd": the stage ends with result 4
    bool startPhaseEnemies = false; // enemies and the extern-mesh loops already move in phase 0
};

PhaseSettings readPhaseSettings(const StageDef& def);

// VORN_EXITMENU "open,close" (both -1 when missing).
struct ExitMenuSwitch {
    bool set = false;
    float open = -1;
    float close = -1;
};

ExitMenuSwitch readExitMenuSwitch(const char* text);

class StagePhases {
public:
    // The settings of the stage file ("startPhaseEnemies" must be a flag) and the switch.
    void load(const StageDef& def);
    // The step of the phase the stage is in.
    void update(Stage& stage);
    // Phase 3 begins: its timers start from 0.
    void beginGameOver(Stage& stage);
    // The end fade while the stage ends.
    void draw(Stage& stage, render::RenderWorld& out) const;

    PhaseSettings settings;
    ExitMenuSwitch exitMenuSwitch;

    float startTimer = 0, endTimer = 0, gameOverRamp = 0, gameOverTime = 0;
    float exitMenuDebugTime = 0; // seconds the exit menu has been open under VORN_EXITMENU
    float cameraLogTimer = 0;    // while 0 or more, the camera log line runs

private:
    void startStep(Stage& stage);
    void gameStep(Stage& stage);
    void endStep(Stage& stage);
    void gameOverStep(Stage& stage);
    void exitMenuStep(Stage& stage);
};

} // namespace vorn::gameplay
