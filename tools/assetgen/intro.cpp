// The intro's pictures and texts (the nine story pictures, each hero's picture, the captions),
// the story chapters' pictures and texts, the maker's logo under the credits, the water
// frames of the story's map and the demo end screen's texts.
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "assetgen/menu.h"

namespace vorn::assetgen {
namespace {

// A dark picture with a lighter band and its label, so that a screenshot tells which it is.
Image introPicture(const std::string& label, Rgba tint, uint32_t seed) {
    // The ground is the tint at a quarter of its strength: {200, 60, 40} gives {50, 15, 10}.
    Image img(64, 64, {uint8_t(tint.r / 4), uint8_t(tint.g / 4), uint8_t(tint.b / 4), 255});
    // A fixed seed gives the same grain on every run, while another seed gives another grain.
    Random rnd(seed);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) img.set(x, y, shade(img.at(x, y), rnd.range(-6, 6)));
    // Drawn after the grain so that the band stays flat. It covers rows 22 to 41, and the label
    // starts at row 27 inside it.
    img.fillRect(0, 22, 64, 20, tint);
    img.frameRect(0, 0, 64, 64, {200, 200, 200, 255});
    drawText(img, 4, 27, label, 1, {255, 255, 255, 255});
    return img;
}

// Lower case as the file names need it; introTextures() makes the labels from it in capitals and
// pairs each name with the tint at the same index.
const char* const kHeroes[4] = {"max", "alfred", "bruce", "lisa"};

// A frame of the map's water: blue with ripples that move on from frame to frame.
Image waterFrame(int frame) {
    Image img(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The product of sine and cosine lies in -1 to 1, so r lies in 0 to 1. Each frame adds
            // 0.48 to the phase; 13 frames add 6.24, close to a full turn of 6.28, so the last
            // frame leads back to the first almost without a jump.
            const float r = 0.5f + 0.5f * std::sin(float(x + y) * 0.39f + float(frame) * 0.48f) *
                                       std::cos(float(x - y) * 0.2f - float(frame) * 0.48f);
            // With r in 0 to 1, red runs from 30 to 80, green from 70 to 130 and blue from 150 to
            // 230, so the casts to bytes cannot overflow.
            img.set(x, y, {uint8_t(30 + 50 * r), uint8_t(70 + 60 * r), uint8_t(150 + 80 * r), 255});
        }
    return img;
}

// The maker's logo: a framed name on black.
Image makerLogo() {
    Image img(128, 128, {0, 0, 0, 255});
    // The frame spans x 8 to 119 and y 40 to 87, and both lines of text start within it.
    img.frameRect(8, 40, 112, 48, {200, 40, 40, 255});
    drawText(img, 30, 50, "HARNOX", 2, {240, 200, 80, 255});
    drawText(img, 40, 72, "GAMES", 1, {255, 255, 255, 255});
    return img;
}

} // namespace

// Gives 24 textures in a fixed order: ten chapter pictures, the logo and thirteen water frames.
std::vector<ClassicTexture> storyTextures() {
    std::vector<ClassicTexture> out;
    // Chapter 1 has inter01-03, chapter 2 inter04-06, chapter 5 inter07-10.
    for (int i = 1; i <= 10; ++i) {
        char name[16];
        // The number is padded to two digits, as in inter01.bmp: 11 characters and the terminator,
        // which fit the 16 bytes.
        std::snprintf(name, sizeof name, "inter%02d.bmp", i);
        // Pictures 1 to 3 give chapter 1, 4 to 6 chapter 2, and 7 to 10 chapter 5.
        const int chapter = i <= 3 ? 1 : i <= 6 ? 2 : 5;
        // Pictures of one chapter share a label, so the green tells them apart: it rises from 58
        // to 220, still within a byte. Seeds 341 to 350 stay clear of those in introTextures().
        out.push_back({name,
                       introPicture("CHAPTER " + std::to_string(chapter), {140, uint8_t(40 + 18 * i), 60, 255},
                                    uint32_t(340 + i)),
                       false});
    }
    out.push_back({"harnoxlogo.bmp", makerLogo(), false});
    for (int k = 1; k <= 13; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "water%02d.tga", k);
        // File numbers start at 1 and frames at 0, so water01.tga holds frame 0 and water13.tga
        // frame 12.
        out.push_back({name, waterFrame(k - 1), false});
    }
    return out;
}

// Builds one flat object from text keys to texts. The caption keys end in chapter and picture
// number, and their counts of three, three and four match the pictures of storyTextures().
nlohmann::json storyStrings() {
    nlohmann::json s = nlohmann::json::object();
    // The captions of the chapters with pictures, each long enough for its review shot.
    const std::pair<const char*, const char*> captions[] = {
        {"story.chapter1_1", "THE MARKET STALLS ARE OPEN AGAIN."},
        {"story.chapter1_2", "BUT THE VORN STILL HOLD THE TOWERS ON THE HILL."},
        {"story.chapter1_3", "THE FOUR WALK ON TOWARDS THE TOWERS."},
        {"story.chapter2_1", "THE TOWERS BURN BEHIND THEM IN THE NIGHT."},
        {"story.chapter2_2", "A NAME IS WHISPERED IN EVERY BAR: MRDRUG."},
        {"story.chapter2_3", "HIS BOATS WAIT IN THE HARBOUR BY THE RIVER."},
        {"story.chapter5_1", "THE LAST OF THEM FALLS IN THE OLD TOWN AT DAWN."},
        {"story.chapter5_2", "THE VORN SCATTER INTO THE HILLS AND ARE GONE."},
        {"story.chapter5_3", "THE CITY WAKES UNDER A CLEAR SKY AT LAST."},
        {"story.chapter5_4", "AND THE FOUR GO HOME, EACH THEIR OWN WAY."},
    };
    for (const auto& [key, text] : captions) s[key] = text;
    // The districts as the story map names them, one cleared in each chapter.
    const char* const districts[6] = {"THE DOCKS",   "THE MARKET", "THE TOWERS",
                                      "THE HARBOUR", "THE MILLS",  "THE OLD TOWN"};
    // Five stages need six districts, as each stage also names the next: stage 1 is THE DOCKS with
    // THE MARKET to follow, and n = 5 reads the last entry. Going on to 6 would read past the
    // array.
    for (int n = 1; n <= 5; ++n) {
        s["story.stage_" + std::to_string(n)] = std::string(districts[n - 1]);
        s["story.next_stage_" + std::to_string(n)] = districts[n];
    }
    // The leading space belongs to the text, so whatever is put before it needs none of its own.
    s["story.completed"] = " CLEARED";
    s["story.next_stage"] = "NEXT STAGE";
    s["story.adding_stage_points"] = "STAGE BONUS";
    s["story.adding_lives_points"] = "LIFE BONUS";
    // The braces are stored as they stand; nothing here fills them in.
    s["story.points"] = "{} POINTS";
    s["story.points_plus"] = "{} + {}";
    for (const char* hero : {"max", "alfred", "bruce", "lisa"}) {
        std::string name = hero;
        // Holds only for the letters a to z; a digit or a capital would turn into another
        // character. The key keeps the lower-case name, so story.max_has reads MAX HAS.
        for (char& c : name) c = char(c - 'a' + 'A');
        s[std::string("story.") + hero + "_has"] = name + " HAS";
    }
    // The credits lines of a configuration without its own list.
    const std::pair<const char*, const char*> credits[] = {
        {"credits.staff", "STAFF"},
        {"credits.game_designer", "GAME DESIGNER"},
        {"credits.main_game_coder", "MAIN GAME CODER"},
        {"credits.game_coder", "GAME CODER"},
        {"credits.engine_coder", "ENGINE CODER"},
        {"credits.main_graphics", "MAIN GRAPHICS"},
        {"credits.graphics", "GRAPHICS"},
        {"credits.musics", "MUSICS"},
        {"credits.sfxs", "SOUND EFFECTS"},
        {"credits.business_manager", "BUSINESS MANAGER"},
        {"credits.roskel", "ROSKEL"},
        {"credits.thanks_to", "THANKS TO"},
        {"credits.thanks_plimtorra", "PLIMTORRA"},
        {"credits.thanks_fans", "ALL THE FANS"},
        {"credits.thanks_velmit", "VELMIT"},
        {"credits.thanks_voices", "THE VOICES"},
        {"credits.thanks_storyboard", "THE STORYBOARD"},
    };
    for (const auto& [key, text] : credits) s[key] = text;
    return s;
}

// Gives nine numbered story pictures, then one for each hero, named like intromax.bmp.
std::vector<ClassicTexture> introTextures() {
    std::vector<ClassicTexture> out;
    for (int i = 1; i <= 9; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "intro%02d.bmp", i);
        // Red rises from 80 to 240 over the nine pictures, which keeps the cast to a byte in
        // range.
        out.push_back(
            {name, introPicture("STORY " + std::to_string(i), {uint8_t(60 + 20 * i), 90, 140, 255}, uint32_t(300 + i)),
             false});
    }
    // In the order of kHeroes; a new hero needs an entry in both arrays and a higher loop limit.
    const Rgba tints[4] = {{200, 60, 40, 255}, {60, 160, 70, 255}, {60, 90, 200, 255}, {190, 60, 170, 255}};
    for (int h = 0; h < 4; ++h) {
        std::string label = kHeroes[h];
        // The label is a copy, so the file name below still gets the lower-case name.
        for (char& c : label) c = char(c - 'a' + 'A');
        out.push_back(
            {std::string("intro") + kHeroes[h] + ".bmp", introPicture(label, tints[h], uint32_t(320 + h)), false});
    }
    return out;
}

// Both languages fill the same keys, so the choice changes the texts and never the set of keys.
nlohmann::json introStrings(bool italian) {
    nlohmann::json s = nlohmann::json::object();
    static const char* const en[9] = {
        "THE CITY SLEPT UNDER A RED SKY.",   "THE VORN CAME BY NIGHT.",    "THE STREETS FELL ONE BY ONE.",
        "NOBODY CALLED FOR HELP.",           "FOUR OF THEM DID NOT RUN.",  "THEY MET WHERE THE ROADS END.",
        "THEY HAD NOTHING BUT THEIR HANDS.", "AND THAT WOULD HAVE TO DO.", "THE FIGHT BEGINS TONIGHT.",
    };
    // Line by line the counterpart of the English list; the loop below picks from either by the
    // same index.
    static const char* const it[9] = {
        "LA CITTA' DORMIVA SOTTO UN CIELO ROSSO.",
        "I VORN ARRIVARONO DI NOTTE.",
        "LE STRADE CADDERO UNA A UNA.",
        "NESSUNO CHIESE AIUTO.",
        "QUATTRO DI LORO NON FUGGIRONO.",
        "SI TROVARONO DOVE FINISCONO LE STRADE.",
        "AVEVANO SOLO LE LORO MANI.",
        "E SAREBBE DOVUTO BASTARE.",
        "LA LOTTA COMINCIA STANOTTE.",
    };
    // The keys count from 1 like the pictures, so intro.story_1 goes with intro01.bmp.
    for (int i = 0; i < 9; ++i) s["intro.story_" + std::to_string(i + 1)] = italian ? it[i] : en[i];
    s["demo.game_over"] = italian ? "FINE DEL DEMO" : "THE DEMO IS OVER";
    s["demo.ends_here"] = italian ? "IL GIOCO COMPLETO CONTINUA IN CITTA'" : "THE FULL GAME GOES ON ACROSS THE CITY";
    return s;
}

// In nested braces nlohmann makes an object of a list made up of pairs that start with a string,
// and an array otherwise: clips becomes an array of two objects, background an array of three
// numbers. The second clip names neither sound nor voice.
void writeIntro(Output& out) {
    // The remaster's intro: two clips after the logo, one music track under them.
    writeJson(
        out, out.remaster / "video" / "intro.json",
        {{"clips", {{{"video", "clip1"}, {"sound", "clip1.wav"}, {"voice", "clip1_v.wav"}}, {{"video", "clip2"}}}},
         {"music", "intro_music.mp3"},
         {"voices", true},
         {"background", {0, 0, 0}}});
}

} // namespace vorn::assetgen
