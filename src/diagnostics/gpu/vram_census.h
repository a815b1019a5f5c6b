#pragma once
// The video-memory census: at the frames VORN_VRAM_CENSUS lists, every OpenGL texture,
// buffer and renderbuffer that exists is walked, sized and logged in tables by kind, by
// debug label and by size, to show where the video memory goes.
#include <map>
#include <string>
#include <vector>

#include <GL/glew.h>

namespace vorn::diagnostics {

// The list's positive numbers in the order written ("300,100": 300 then 100).
std::vector<int> parseVramCensusFrames(const char* text);
// The list of VORN_VRAM_CENSUS, read once per process.
const std::vector<int>& vramCensusFrames();
bool vramCensusFrame(int frame);
// The list's first number as written, 0 for none.
int vramCensusFirstFrame();

// A format's short name and the bytes a texel takes when stored (4 and no name for a format
// the table does not know).
struct GlFormatInfo {
    const char* name = nullptr;
    int bytes = 4;
};
GlFormatInfo glFormatInfo(GLenum internalFormat);

// What one census counted: per key, how many objects and how many bytes.
struct CensusEntry {
    int count = 0;
    double bytes = 0;
};
using CensusMap = std::map<std::string, CensusEntry>;
struct VramCensus {
    bool ran = false; // false: the context has no direct-access queries
    CensusEntry textures, buffers, renderbuffers;
    CensusMap byKind, byLabelGroup, byOwner, buffersBySize, renderbuffersByKind;
    std::vector<std::pair<double, std::string>> unlabelled; // bytes, "#name kind"
    int cardFreeMb = 0, cardTotalMb = 0;
};

// Walks the current context's objects (the thread that owns it).
VramCensus takeVramCensus();
// Takes the census and logs it for the frame drawn at width x height.
void vramCensus(int frame, int width, int height);
// Logs a table: its title, the largest rows, then what the rest sums to.
void logCensusGroups(const char* title, const CensusMap& map, int rows);
// Names a texture for the census (its first 200 characters), only while a census is asked.
void labelGlTexture(GLuint texture, const std::string& label);

} // namespace vorn::diagnostics
