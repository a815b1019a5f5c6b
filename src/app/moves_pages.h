#pragma once
// The waits after a stage has loaded, while the loading screen keeps drawing: a key
// awaited under the blinking prompt, and in the demo the moves page (a full-screen
// picture of the heroes' moves, "ui/moves/moves.json" in the remaster's tree) that fades
// in and again waits for a key. Both run on the main thread, which only pumps events,
// reads input and sleeps.
#include <filesystem>
#include <memory>
#include <string>

namespace vorn {

class AssetLocator;
class BitmapFont;
class Input;
class LoadingScreen;
class Localization;
class Window;
struct Settings;
namespace gl {
class Texture;
}
namespace render {
class RenderWorld;
}

struct MovesPages {
    MovesPages();
    ~MovesPages();
    MovesPages(const MovesPages&) = delete;
    MovesPages& operator=(const MovesPages&) = delete;

    std::unique_ptr<gl::Texture> page; // loaded at the first moves page, kept for the run
    float fadeIn = 0.35f;              // seconds from transparent to opaque
    float promptAfter = 0.6f;          // seconds before the prompt shows and a key counts
    float promptY = 448;               // the prompt line in the 640 x 480 screen
};

// Reads moves.json in overrideRoot/ui/moves and the language's picture ("en" when the
// language has none). False when there is no page to show (a broken file is warned about).
bool loadMovesPages(MovesPages& pages, const std::filesystem::path& overrideRoot, const std::string& language);

// One moves-page frame into the world: the picture over the whole window, cropped evenly
// where its aspect differs, fading in; then the blinking prompt. seconds: since the page
// first showed. Called on the loading thread.
void drawMovesPageFrame(const MovesPages& pages, render::RenderWorld& world, int width, int height, float seconds,
                        const BitmapFont& font, const std::string& prompt);

// The full bar with the blinking prompt until a key is pressed and every key released.
// False when the window was asked to close.
bool waitKeyAfterLoading(LoadingScreen& screen, Window& window, Input& input);

// The moves page until a key is accepted (not before promptAfter). True at once when no
// page can be shown; false when the window was asked to close.
bool showMovesPages(MovesPages& pages, const AssetLocator& assets, const Settings& settings, Localization& localization,
                    LoadingScreen& screen, const BitmapFont& font, Window& window, Input& input);

} // namespace vorn
