/*
 * Turns frame passes into the words of the log and works out which of them a frame lacks.
 * MissingPasses keeps two masks with a bit for each pass: note marks a pass as seen, and
 * takeUntold lists those seen but not yet told.
 */
#include "remastered/pipeline/frame_passes.h"

namespace vorn::remastered {

const char* framePassName(FramePass pass) {
    static const char* const names[] = {"light cones",
                                        "shadow lamps",
                                        "shadows",
                                        "reflection probes",
                                        "occlusion volume",
                                        "probe grid",
                                        "SSAO",
                                        "motion vectors",
                                        "motion blur",
                                        "SSR",
                                        "blood",
                                        "markers",
                                        "wreck smoke",
                                        "smoke",
                                        "rain",
                                        "beams",
                                        "fog clouds",
                                        "beam lamps",
                                        "lens flares",
                                        "bloom",
                                        "auto exposure",
                                        "halation",
                                        "temporal step"};
    // This catches a missing or extra name but not two swapped ones: the list must follow the
    // order of the enum.
    static_assert(sizeof names / sizeof names[0] == size_t(FramePass::Count));
    return names[size_t(pass)];
}

std::string passesNotOffered(const FramePasses& passes) {
    std::string out;
    for (unsigned p = 0; p < unsigned(FramePass::Count); ++p) {
        if (passes.offers(FramePass(p))) continue;
        if (!out.empty()) out += ", ";
        out += framePassName(FramePass(p));
    }
    return out;
}

// Noting a pass again changes nothing. The masks have room for 64 passes.
void MissingPasses::note(FramePass pass) { seen_ |= uint64_t(1) << unsigned(pass); }

std::string MissingPasses::takeUntold() {
    std::string out;
    for (unsigned p = 0; p < unsigned(FramePass::Count); ++p) {
        const uint64_t bit = uint64_t(1) << p;
        if (!(seen_ & bit) || (told_ & bit)) continue;
        // Marked while listing, so a second call straight after returns an empty string, and a
        // later note of the same pass does not bring it back.
        told_ |= bit;
        if (!out.empty()) out += ", ";
        out += framePassName(FramePass(p));
    }
    return out;
}

} // namespace vorn::remastered
