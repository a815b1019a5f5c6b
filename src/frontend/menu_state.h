#pragma once
// The main menu: a small 3D set seen through a fixed camera (sliding doors, the swinging
// title, a turning bar per page whose sides carry the page's entries, knobs or gauges beside
// the option rows) with a page machine of seventeen pages and the update prompt over the
// main page. Its pieces are grouped by feature; the pages' handlers live in their own
// sources (main pages, option pages, controls, update prompt, scene, texts).
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/math.h"
#include "app/device/audio.h"
#include "app/game/game_state.h"
#include "frontend/frontend_script.h"
#include "frontend/hero_figures.h"
#include "frontend/material_variants.h"
#include "frontend/menu_item_animator.h"
#include "frontend/menu_keys.h"
#include "frontend/node_drawer.h"
#include "frontend/update_link.h"
#include "render/bitmap_font.h"
#include "render/world/render_world.h"

namespace vorn {
struct GraphicsOption;
class StageBackdrop;
struct PlayerInput;
namespace gl {
class Texture;
}
namespace scene {
class Model;
}
namespace render {
class GfxTrack;
}
} // namespace vorn

namespace vorn::frontend {

enum MenuPage : int {
    PageTitle = 0,
    PageMain = 1,
    PageGameType = 2,
    PageHeroSelection = 3,
    PagePlayers = 4,
    PageStart = 5,
    PageOptions = 6,
    PageControlsPlayer = 7,
    PageControlsList = 8,
    PageSelectionDone = 9,
    PageGameOptions = 10,
    PageKeyCapture = 11,
    PageVideoOptions = 12,
    PageMusicVolume = 13,
    PageVideoMode = 14,
    PageNetwork = 15,
    PageGraphicsValues = 16,
};

// The scene's items, in the order they are added.
enum MenuItemIndex : int {
    ItemUpperDoor = 0,
    ItemLowerDoor = 1,
    ItemRightDoor = 2,
    ItemLeftDoor = 3,
    ItemTitle = 4,
    ItemMainBar = 5,
    ItemGameTypeBar = 6,
    ItemPlayersBar = 7,
    ItemOptionsBar = 8,
    ItemControlsBar = 9,
};

// The menu's spot light: intensity and cone follow their targets (plus a slow sway) and
// two pulses tint it.
struct MenuLight {
    float intensity = 1, intensityTarget = 1;
    float cone = 0.17453294f, coneTarget = 0.17453294f; // radians
    float pulseA = 1, pulseB = 1;
    float rateA = 0.001f, rateB = 0.0015f; // per tick, signed
    float sway = 0, swayDirection = 1;

    void setTargets(float intensityGoal, float coneGoal) {
        intensityTarget = intensityGoal;
        coneTarget = coneGoal;
    }
    void step(float ticks);
};

// A gauge beside an option row (the remaster look).
struct MenuGauge {
    int row = 0;
    float y = 0;        // the row's height on the 640 x 480 screen
    float needle = 0;   // 0..1, overshooting to 1.12 and dipping to -0.015
    float velocity = 0; // of the needle
    float glow = 0;     // 0..1: 1 while its row is the current row
};

// One spring step of the needles: n sub-steps towards each gauge's target (targets[i]).
void springGauges(std::vector<MenuGauge>& gauges, const std::vector<float>& targets, float dt);

// The three stored button sequences of the game options page.
struct ButtonSequences {
    static constexpr int kSteps = 5;
    std::array<std::array<int, kSteps>, 3> steps{{{0, 0, 1, 1, 5}, {3, 2, 3, 2, 5}, {4, 1, 4, 0, 5}}};
    std::array<int, 3> progress{};
    std::array<bool, 3> completed{};
    bool held = false;

    void reset();
    // The sequence that this frame's input code completes, or -1.
    int match(int code);
    // The code of a player's action levels: 5 punch, 4 super blow, 3 left, 2 right, 1 down,
    // 0 up, -1 none, in that priority.
    static int inputCode(const PlayerInput& in);
};

// An entry of the display-mode list; width 0 is the desktop ("menu.fullscreen") or the
// window ("menu.windowed").
struct DisplayModeEntry {
    int width = 0;
    int height = 0;
    bool fullscreen = false;
};

// The look of the 3D player markers on the selection page.
struct MarkerLook {
    float shade = 0;
    float tint = 143.0f / 255.0f;
    float drop = 0;
    float grow = 1;
    const gl::Texture* mask = nullptr;
    float pad = 0;
    std::string maskName;
};

// The screen point of the 640 x 480 screen on the menu camera's ray whose z is depth.
Vec3 unprojectMenuPoint(float x, float y, float depth);

class MenuState final : public GameState {
public:
    explicit MenuState(bool graphicsStart);
    ~MenuState() override;

    const char* name() const override { return "menu"; }
    void enter(GameContext& ctx) override;
    void exit(GameContext& ctx) override;
    void update(GameContext& ctx, float dt, float ticks) override;
    void render(GameContext& ctx) override;

    // Writes the settings file and lets the pipeline apply the changed settings; a file that
    // cannot be written is logged and the menu goes on.
    void saveSettings(GameContext& ctx);
    // Walks the menu through the actions at once (the start state "menu:graphics").
    void runGraphicsStart(GameContext& ctx, const std::vector<std::string>& actions);
    void handlePage(GameContext& ctx, float dt);
    void warm(GameContext& ctx);

    // The update prompt talks to this link (made at enter from the context's updater).
    void useUpdateLink(GameContext& ctx, std::unique_ptr<UpdateLink> link);

    // The menu's state as the tests read it.
    int page() const { return page_; }
    int shownPage() const { return shownPage_; }
    int row() const { return row_; }
    int players() const { return players_; }
    int heroIndex(int player) const { return heroIndex_[size_t(player)]; }
    bool heroChosen(int player) const { return heroChosen_[size_t(player)]; }
    const std::string& skinName(int player, int hero) const { return skinNames_[size_t(player)][size_t(hero)]; }
    const std::vector<std::unique_ptr<HeroFigures>>& figures() const { return figures_; }
    const std::vector<std::unique_ptr<HeroFigures>>& loadedFigures() const { return loadedFigures_; }
    const SelectionPictures& skins(int hero) const { return pictures_[size_t(hero)]; }
    const std::shared_ptr<StageBackdrop>& backdrop() const { return backdrop_; }
    const Mat4& staging() const { return staging_; }
    float spotLevel() const { return spotLevel_; }
    float beamLevel() const { return beamLevel_; }
    const MarkerLook& markerLook() const { return marker_; }
    const std::vector<std::string>& hiddenObjects() const { return hidden_; }
    const render::Preload& preload() const { return preload_; }
    bool warming() const { return warmingOn_; }
    float textFade() const { return textFade_; }
    int textMode() const { return textMode_; }
    bool transition() const { return transition_; }
    const MenuItemAnimator& animator() const { return animator_; }
    const MenuDialPanel& knobs() const { return knobs_; }
    const MenuLight& light() const { return light_; }
    const std::vector<MenuGauge>& gauges() const { return gauges_; }
    const MenuKeys& keys() const { return keys_; }
    float dim() const { return dim_; }
    int playersBarSides() const { return playersBar_.sides; }
    int controlsBarSides() const { return controlsBar_.sides; }
    float updatePromptFade() const { return updateFade_; }
    int updateChoice() const { return updateChoice_; }
    bool titleShot() const { return titleShot_; }
    bool networkUnavailable() const { return networkUnavailable_; }
    float demoBlink() const { return demoBlink_; }
    const BitmapFont& font(int i) const { return fonts_[size_t(i)]; }

    // Parts of the frame, public for their tests.
    void drawScene(GameContext& ctx, render::RenderWorld& world, bool backdropDrawn);
    float gaugeValue(GameContext& ctx, int row) const;
    void buildGauges(GameContext& ctx, int page);
    void updateGauges(GameContext& ctx, float dt);
    std::vector<DisplayModeEntry> displayModes(GameContext& ctx) const;
    int currentDisplayMode(GameContext& ctx, const std::vector<DisplayModeEntry>& list) const;
    std::string displayModeText(GameContext& ctx, const std::vector<DisplayModeEntry>& list, int index) const;
    void drawPlayerMarker(GameContext& ctx, int player, float bob, float fade);
    // The hero selection (menu_selection.cpp): its staging in a stage, the move of what the
    // menu drew in the selection's space into the stage, and the figures warmed ahead.
    void setupSelectionStaging(GameContext& ctx);
    void placeSelectionInStage(render::RenderWorld& world, size_t firstInstance, size_t firstLight, const Vec3& eye,
                               const Vec3& target);
    void loadFigures(GameContext& ctx, int hero);
    // The update prompt's notes lines in the info font: fitted, wrapped, cut to four.
    std::vector<std::string> updateNoteLines(const std::string& notes) const;
    // The status line under the first pages, or empty; its colour in colour.
    std::string updateStatusText(GameContext& ctx, const UpdateView& v, std::array<float, 3>& colour) const;

    // The text helpers (their free companions are in menu_text.h).
    void drawCentredText(GameContext& ctx, int font, std::string_view text, float x, float y, float spacing,
                         uint32_t colour);
    void drawOptionValue(GameContext& ctx, float x, float y, std::string_view text, float level, bool selected);
    void drawPanel(GameContext& ctx, float x0, float y0, float x1, float y1, float alpha);
    std::string levelText(GameContext& ctx, int value, int levels);
    void drawFittedLine(GameContext& ctx, int font, std::string_view text, float y, uint32_t colour, float spacing);
    void drawButtonLabel(GameContext& ctx, std::string_view text, float centreX, float y, bool selected, float fade,
                         bool premultiplied);

private:
    // A bar of its own model (the three-sided bars of a two-player build).
    struct BarModel {
        std::unique_ptr<scene::Model> model;
        NodeDrawer drawer;
        int node = -1;
        int sides = 5;
    };

    // Lifecycle pieces.
    void resetForEnter(GameContext& ctx);
    void loadHeroTraits(GameContext& ctx);
    void drawLightBeam(GameContext& ctx, bool backdropDrawn);
    void drawMenuLight(GameContext& ctx, bool backdropDrawn);
    void drawPageTexts(GameContext& ctx);
    bool askAheadHero(GameContext& ctx, int hero);
    bool acceptsInput() const;
    void stepAnimation(float ticks);
    void settleAnimation();

    // The scene (menu_scene.cpp).
    void setupScene(GameContext& ctx);
    void loadGauge(GameContext& ctx);
    int findSceneNode(const char* name) const;
    int addSceneItem(const scene::Model* model, const NodeDrawer& drawer, int node);
    std::unique_ptr<scene::Model> loadOptionalModel(GameContext& ctx, const char* name) const;
    void loadBarModel(GameContext& ctx, BarModel& bar, const char* file, const char* node, const char* what);
    // Up and down over a page's rows, wrapping, with the bar stepping to the row's side.
    void stepRows(int bar, int rows);
    void submitGauges(GameContext& ctx, render::RenderWorld& world);
    bool gaugeRowShown(GameContext& ctx, int row) const;
    void openDoors();
    void allDoorsOpen();
    void closeDoors(int bar);
    void barIn(int bar);
    void barOut(int bar, bool toPi);
    void entryStep(int bar, int sides, bool down);

    // The main pages (menu_main_pages.cpp).
    void titlePage(GameContext& ctx);
    void mainPage(GameContext& ctx);
    void gameTypePage(GameContext& ctx);
    void playersPage(GameContext& ctx);
    void heroSelectionPage(GameContext& ctx, float dt);
    void openHeroSelection(GameContext& ctx);
    void dropFigures();
    void animateFigures(float dt);
    void submitFigures(GameContext& ctx, render::RenderWorld& world);
    void drawSelectionTexts(GameContext& ctx);
    bool heroOffered(GameContext& ctx, int hero) const;
    void startPage(GameContext& ctx);
    void networkPage(GameContext& ctx);
    void quit(GameContext& ctx);
    void notAvailable(std::string_view text);
    void updateDemoMarks(GameContext& ctx, float dt);
    int demoPlayerLimit(GameContext& ctx) const;
    void titlePageText(GameContext& ctx);
    void drawNetworkTexts(GameContext& ctx);
    void drawDemoText(GameContext& ctx);

    // The option pages (menu_option_pages.cpp).
    void optionsPage(GameContext& ctx);
    void leaveOptionPage(int fromPage);
    void backToOptionsFromControls();
    void gameOptionsPage(GameContext& ctx);
    int gameOptionsLast(GameContext& ctx) const;
    int gameOptionsRowKind(GameContext& ctx, int row) const;
    void videoOptionsPage(GameContext& ctx);
    bool videoRowSkipped(GameContext& ctx, int row) const;
    int optionRowCount(GameContext& ctx) const;
    void videoModePage(GameContext& ctx);
    void musicVolumePage(GameContext& ctx);
    void graphicsOptionsPage(GameContext& ctx);
    void drawGameOptionsTexts(GameContext& ctx);
    void drawVideoOptionsTexts(GameContext& ctx);
    void drawMusicTexts(GameContext& ctx);
    float detailKnobValue(GameContext& ctx) const;
    // The rows of the build, guarded: a row that fails is logged once and shows nothing.
    std::vector<std::string> rowValues(GameContext& ctx, const GraphicsOption& row) const;
    int rowCurrent(GameContext& ctx, const GraphicsOption& row) const;
    void rowApply(GameContext& ctx, const GraphicsOption& row, int index);
    void rowFailed(const GraphicsOption& row, const char* what) const;

    // The controls pages (menu_controls.cpp).
    void controlsPlayerPage(GameContext& ctx);
    void controlsListPage(GameContext& ctx);
    void keyCapturePage(GameContext& ctx);
    void finishCapture(GameContext& ctx, const std::string& text);
    void drawControlsTexts(GameContext& ctx);
    void saveBindingsOrWarn(GameContext& ctx);

    // The update prompt (menu_update_prompt.cpp).
    void updatePrompt(GameContext& ctx);
    void drawUpdateTexts(GameContext& ctx);
    bool updatePromptUp() const;

    // The text colour helpers.
    uint32_t rowColour(float r, float g, float b, bool highlighted) const;

    // --- The update prompt.
    int updateChoice_ = 0;
    float updateFade_ = 0;
    std::unique_ptr<UpdateLink> updates_;
    // --- Time, pages, text.
    float time_ = 0;
    BitmapFont updateFont_;
    bool hasUpdateFont_ = false;
    int graphicsStart_ = 0;
    int page_ = PageTitle, previousPage_ = PageTitle, shownPage_ = PageTitle;
    int settledPage_ = -1; // the page that last took input
    int shotPage_ = -1;    // a page whose review picture waits for its texts to fade in
    int textMode_ = 0;     // 3 while a page transition or an item animation runs
    int row_ = 0;
    int controlsPlayer_ = 0, control_ = 0;
    bool transition_ = false;
    bool figuresLeaving_ = false, figuresShown_ = false;
    bool titleShot_ = false;
    std::array<float, 3> titleShotColour_{};
    bool networkUnavailable_ = false;
    bool scriptRunning_ = false;
    uint8_t heldAtTitle_ = 1;
    float textFade_ = 1, cameraLift_ = 0, titleBlink_ = 0;
    std::array<float, 4> playerBlink_{};
    bool gaugeLook_ = false;
    float dim_ = 1;
    MenuLight light_;
    // --- The game chosen.
    int players_ = 0;
    std::array<int, 4> heroIndex_{};
    std::array<bool, 4> heroChosen_{};
    std::array<std::array<std::string, 4>, 4> skinNames_; // [player][hero]
    // --- The controls capture.
    std::array<uint8_t, 512> captureKeys_{};
    std::array<uint8_t, 32> capturePads_{};
    // --- The video pages.
    int displayModeIndex_ = 0;
    int graphicsRow_ = 0, graphicsValue_ = 0;
    mutable std::set<std::string> failedRows_;
    // --- The heroes' traits.
    struct HeroTraits {
        std::string name;
        int power = 0, speed = 0, technique = 0;
    };
    std::array<HeroTraits, 4> traits_;
    // --- The scene.
    std::unique_ptr<scene::Model> scene_;
    NodeDrawer sceneDrawer_;
    BarModel playersBar_, controlsBar_;
    int playerLimit_ = 4;
    // --- The demo marks.
    float markFade_ = 0;
    int markedItem_ = -1;
    float demoBlink_ = 0;
    float demoTextFade_ = 0;
    // --- The moving pieces.
    MaterialVariants variants_;
    MenuItemAnimator animator_;
    MenuDialPanel knobs_;
    int streetNodes_[3] = {-1, -1, -1}; // casa01, strada01, marciapied
    int knobBaseNode_ = -1, knobNode_ = -1;
    std::unique_ptr<scene::Model> gauge_;
    NodeDrawer gaugeDrawer_;
    int gaugeBody_ = -1, gaugeDial_ = -1, gaugeNeedle_ = -1;
    std::vector<MenuGauge> gauges_;
    std::vector<float> gaugeTargets_;
    int gaugeKind_ = 0;
    float gaugeActiveTime_ = 0;
    // --- The backdrop and the selection's staging (the hero selection's).
    std::shared_ptr<StageBackdrop> backdrop_;
    Mat4 staging_;
    float spotLevel_ = 1, beamLevel_ = 1;
    MarkerLook marker_;
    std::vector<std::string> hidden_;
    std::map<const Mat4*, std::vector<Mat4>> paletteCache_;   // a figure's palette moved into the stage
    std::vector<std::unique_ptr<HeroFigures>> figures_;       // the selection's
    std::vector<std::unique_ptr<HeroFigures>> loadedFigures_; // kept only to be warmed
    std::array<SelectionPictures, 4> pictures_;
    gl::Texture* powups_ = nullptr;
    bool powupsLooked_ = false;
    std::array<std::unique_ptr<render::GfxTrack>, 4> markerTracks_;
    MeshMaterial markerShade_;
    std::array<std::array<render::DynamicVertex, 4>, 4> markerShadeQuads_{};
    // --- Warming.
    render::Preload preload_;
    int warmStep_ = 0, warmFrames_ = 0;
    bool warmingOn_ = false;
    float warmProgress_ = 0;
    std::chrono::steady_clock::time_point warmStart_;
    double warmLongest_ = 0;
    // --- Textures, fonts, sounds, keys.
    const gl::Texture* panels_ = nullptr;
    BitmapFont digits_;
    ButtonSequences sequences_;
    MenuKeys keys_;
    FrontendScript script_;
    std::array<BitmapFont, 4> fonts_;
    const gl::Texture* omisc_ = nullptr;
    const gl::Texture* menuUi_ = nullptr;
    const gl::Texture* title_ = nullptr;
    SoundId confirmSound_ = -1, moveSound_ = -1;
};

} // namespace vorn::frontend
