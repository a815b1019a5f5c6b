#pragma once
// The review tour: a scripted camera walk for looking at a stage in the modern pipeline. A
// JSON file (VORN_TOUR) lists camera stops and debug views; once a stage is on screen the
// tour draws every view at every stop, lets each settle for a few frames, saves the last frame
// of each, writes "done.json" and ends the run. This is its file and its order of frames; the
// pipeline draws and saves them.
#include <string>
#include <vector>

#include "app/core/math.h"

namespace vorn::diagnostics {

struct ReviewStop {
    Vec3 eye, target;
};

// The frame the tour asks for.
struct TourFrame {
    int stop = 0, view = 0;
    bool newStop = false;    // the first frame at a stop: the exposure starts afresh
    bool last = false;       // the pair's last frame: the one that is saved
    bool captureIds = false; // the last frame of the object-id view (29)
    std::string idPath;      // outDir / "stopNNN.json"
    std::string picturePath; // outDir / "stopNNN_vVV.png"
};

class ReviewTour {
public:
    static constexpr int kObjectIdView = 29;

    // Reads the file VORN_TOUR names (nothing when it is unset); a bad file is a warning and
    // no tour.
    void load();
    // Reads the tour file at path; the warning names what (the variable's value) was read.
    void loadFile(const std::string& path);

    enum class Step { Skip, Draw, Done };
    // One frame: Skip draws it as usual (no mesh instances yet, or still warming up), Draw
    // draws the returned frame of the tour, Done: every pair was drawn.
    Step next(bool hasInstances, TourFrame& frame);
    // After a Draw: the frame was drawn (and, when it was the pair's last, saved).
    void drawn();
    // Notes a file of the tour that could not be written.
    void noteWriteFailure() { ++failures_; }
    // Writes "done.json" in the output folder; false when it could not be written.
    bool writeDone();
    // The run's exit code at the end: 0, or 1 when a file of the tour was not written.
    int exitCode() const { return failures_ == 0 ? 0 : 1; }
    int failures() const { return failures_; }

    bool active = false;
    std::vector<ReviewStop> stops;
    std::vector<int> views;
    std::string outDir;
    int warmup = 240, settle = 10, viewSettle = 3;
    int framesSeen = 0, position = -1, settleCount = 0;
    bool fog = true;

private:
    int failures_ = 0;
};

} // namespace vorn::diagnostics
