/*
 * Holds the run after a stage load until the player presses a key, first under the prompt and
 * then, where there is one, over a full-window picture. The main thread sits in awaitKey while the
 * loading screen's thread draws; the two meet in the screen's phase flags and in movesDrawer,
 * which calls drawMovesPageFrame. The picture is therefore loaded and finished on the main thread
 * before the drawer is installed. A false from awaitKey travels up through both waits and means
 * that the window is to close.
 */
#include "app/moves_pages.h"

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/shared_files.h"
#include "app/device/input.h"
#include "app/device/window.h"
#include "app/loading_screen.h"
#include "gl/texture.h"
#include "render/bitmap_font.h"
#include "render/draw2d.h"
#include "render/localization.h"
#include "render/world/render_world.h"

namespace vorn {
namespace {

using Clock = std::chrono::steady_clock;

// steady_clock never goes back, so a change of the system time cannot shorten or stretch a wait.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Polls the window and the input every 5 ms until a key is pressed (a press counts only
// from readyAfterMs on) and every key is up again. False when the window is to close.
bool awaitKey(Window& window, Input& input, double readyAfterMs, Clock::time_point start) {
    bool pressed = false;
    for (;;) {
        if (!window.pumpEvents([&input](const SDL_Event& e) { input.onDeviceEvent(e); })) return false;
        input.update();
        // The release is tested from the poll after the accepted press on. Waiting for it keeps
        // that key from still being down when the stage starts.
        if (!pressed) pressed = input.anyKeyPressed() && msSince(start) >= readyAfterMs;
        else if (!input.anyKeyDown()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

MovesPages::MovesPages() = default;
MovesPages::~MovesPages() = default;

// Fills pages in two stages: the timings are taken over once the JSON has been read and the name
// accepted, the picture only after it has loaded. page is cleared first, so it is null after every
// false. Needs a current GL context.
bool loadMovesPages(MovesPages& pages, const std::filesystem::path& overrideRoot, const std::string& language) {
    pages.page.reset();
    if (overrideRoot.empty()) return false;
    const std::filesystem::path folder = overrideRoot / "ui" / "moves";
    const std::filesystem::path file = folder / "moves.json";
    if (!fileExists(file)) return false;
    std::string pageName;
    float fadeIn = pages.fadeIn, promptAfter = pages.promptAfter, promptY = pages.promptY;
    try {
        Json doc;
        std::string error;
        if (!readJsonFile(redirectToShared(file), doc, error)) throw std::runtime_error(error);
        // A missing "pages" acts as an empty table and ends in a false without a warning. One that
        // is not an object makes value throw, which the catch below turns into a warning.
        const Json pagesByLanguage = doc.contains("pages") ? doc.at("pages") : Json::object();
        pageName = pagesByLanguage.value(language, std::string());
        if (pageName.empty()) pageName = pagesByLanguage.value("en", std::string());
        fadeIn = doc.value("fadeIn", fadeIn);
        promptAfter = doc.value("promptAfter", promptAfter);
        promptY = doc.value("promptY", promptY);
    } catch (const std::exception& e) {
        logWarn("moves: moves.json: {}", e.what());
        return false;
    }
    if (pageName.empty()) return false;
    // The picture's name comes from a data file: it must stay in the folder.
    if (!acceptAssetName(pageName, "moves " + file.string() + " \"pages\"")) return false;
    pages.fadeIn = fadeIn;
    pages.promptAfter = promptAfter;
    pages.promptY = promptY;

    const std::filesystem::path picture = folder / pathFromUtf8(pageName);
    auto texture = std::make_unique<gl::Texture>();
    if (!texture->loadFile(redirectToShared(picture), gl::TextureDesc{true, true, true})) {
        logWarn("moves: {} not readable", picture.string());
        return false;
    }
    texture->name = "ui/moves/" + pageName;
    pages.page = std::move(texture);
    // The loading thread draws it on its own context: it must be complete before that.
    glFinish();
    logInfo("moves: page {} ({}x{})", pageName, pages.page->width, pages.page->height);
    return true;
}

void drawMovesPageFrame(const MovesPages& pages, render::RenderWorld& world, int width, int height, float seconds,
                        const BitmapFont& font, const std::string& prompt) {
    if (!pages.page) return;
    // A fade time of 0 or less skips the division and shows the picture opaque at once. With 0.35,
    // alpha is 0.5 after 0.175 s.
    const float alpha = pages.fadeIn <= 0 ? 1.0f : std::clamp(seconds / pages.fadeIn, 0.0f, 1.0f);
    const uint32_t colour = packColour(1, 1, 1, alpha);

    // The quad covers the whole window, in virtual pixels around the 640 x 480 centre.
    const float a = float(std::max(width, 1)) / float(std::max(height, 1));
    // One side keeps its virtual size and the other grows. At 1920 x 1080 a is 1.78 and halfW
    // 426.7, so x runs from -106.7 to 746.7; at 1280 x 1024 a is 1.25 and halfH 256, so y runs
    // from -16 to 496.
    float halfW = 320, halfH = 240;
    if (a >= 4.0f / 3.0f) halfW = 240 * a;
    else halfH = 320 / a;

    // The picture fills it, cropped evenly on the sides that overflow.
    const float p = float(pages.page->width) / float(std::max(pages.page->height, 1));
    float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
    // Only one axis is cropped. A 16:9 picture in a 4:3 window has a / p = 0.75, so u runs from
    // 0.125 to 0.875 and the full height shows.
    if (p > a) {
        u0 = 0.5f - 0.5f * a / p;
        u1 = 0.5f + 0.5f * a / p;
    } else {
        v0 = 0.5f - 0.5f * p / a;
        v1 = 0.5f + 0.5f * p / a;
    }
    world.quads.push_back(makeQuad(pages.page.get(), 320 - halfW, 240 - halfH, 320 + halfW, 240 + halfH, u0, v0, u1, v1,
                                   colour, gl::BlendMode::Alpha));
    // The blink is timed from the moment the prompt is due, not from the page's first frame.
    if (seconds >= pages.promptAfter && blinkOn(seconds - pages.promptAfter))
        drawTextCentred(world, font, prompt, pages.promptY);
}

bool waitKeyAfterLoading(LoadingScreen& screen, Window& window, Input& input) {
    screen.promptPhase = true;
    logInfo("loading: done, waiting for a key (chapter {})", screen.chapter.load());
    const Clock::time_point start = Clock::now();
    // With a ready time of 0 a press counts from the first poll on.
    if (!awaitKey(window, input, 0.0, start)) return false;
    logInfo("loading: a key after {:.0f} ms, the stage starts", msSince(start));
    return true;
}

bool showMovesPages(MovesPages& pages, const AssetLocator& assets, const Settings& settings, Localization& localization,
                    LoadingScreen& screen, const BitmapFont& font, Window& window, Input& input) {
    // A page loaded earlier is used again, while a failed load leaves page null and is tried anew
    // at the next call. The result is true because a page that cannot be shown must not end the
    // run.
    if (!pages.page && !loadMovesPages(pages, assets.overrideRoot, settings.language)) return true;
    const std::string prompt = localization.text("menu.press_any_key_to_continue");
    // pages and font are captured by reference and must outlive the drawer; prompt is copied
    // because it is local to this call.
    screen.movesDrawer = [&pages, &font, prompt](render::RenderWorld& world, int& width, int& height, float& seconds) {
        drawMovesPageFrame(pages, world, width, height, seconds, font, prompt);
    };
    // Raised after the drawer is stored, so the page phase does not begin without something to
    // draw.
    screen.movesPhase = true;
    logInfo("moves: shown, waiting for a key");
    const Clock::time_point start = Clock::now();
    // promptAfter is in seconds, so 0.6 becomes 600 ms, counted from the start taken here.
    if (!awaitKey(window, input, double(pages.promptAfter) * 1000.0, start)) return false;
    logInfo("moves: a key after {:.0f} ms, the stage starts", msSince(start));
    return true;
}

} // namespace vorn
