// The intro's pictures and texts (the nine story pictures, each hero's picture, the captions)
// and the demo end screen's texts.
#include <string>

#include <nlohmann/json.hpp>

#include "assetgen/menu.h"

namespace vorn::assetgen {
namespace {

// A dark picture with a lighter band and its label, so that a screenshot tells which it is.
Image introPicture(const std::string& label, Rgba tint, uint32_t seed) {
    Image img(64, 64, {uint8_t(tint.r / 4), uint8_t(tint.g / 4), uint8_t(tint.b / 4), 255});
    Random rnd(seed);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) img.set(x, y, shade(img.at(x, y), rnd.range(-6, 6)));
    img.fillRect(0, 22, 64, 20, tint);
    img.frameRect(0, 0, 64, 64, {200, 200, 200, 255});
    drawText(img, 4, 27, label, 1, {255, 255, 255, 255});
    return img;
}

const char* const kHeroes[4] = {"max", "alfred", "bruce", "lisa"};

} // namespace

std::vector<ClassicTexture> introTextures() {
    std::vector<ClassicTexture> out;
    for (int i = 1; i <= 9; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "intro%02d.bmp", i);
        out.push_back(
            {name, introPicture("STORY " + std::to_string(i), {uint8_t(60 + 20 * i), 90, 140, 255}, uint32_t(300 + i)),
             false});
    }
    const Rgba tints[4] = {{200, 60, 40, 255}, {60, 160, 70, 255}, {60, 90, 200, 255}, {190, 60, 170, 255}};
    for (int h = 0; h < 4; ++h) {
        std::string label = kHeroes[h];
        for (char& c : label) c = char(c - 'a' + 'A');
        out.push_back(
            {std::string("intro") + kHeroes[h] + ".bmp", introPicture(label, tints[h], uint32_t(320 + h)), false});
    }
    return out;
}

nlohmann::json introStrings(bool italian) {
    nlohmann::json s = nlohmann::json::object();
    static const char* const en[9] = {
        "THE CITY SLEPT UNDER A RED SKY.",   "THE VORN CAME BY NIGHT.",    "THE STREETS FELL ONE BY ONE.",
        "NOBODY CALLED FOR HELP.",           "FOUR OF THEM DID NOT RUN.",  "THEY MET WHERE THE ROADS END.",
        "THEY HAD NOTHING BUT THEIR HANDS.", "AND THAT WOULD HAVE TO DO.", "THE FIGHT BEGINS TONIGHT.",
    };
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
    for (int i = 0; i < 9; ++i) s["intro.story_" + std::to_string(i + 1)] = italian ? it[i] : en[i];
    s["demo.game_over"] = italian ? "FINE DEL DEMO" : "THE DEMO IS OVER";
    s["demo.ends_here"] = italian ? "IL GIOCO COMPLETO CONTINUA IN CITTA'" : "THE FULL GAME GOES ON ACROSS THE CITY";
    return s;
}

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
