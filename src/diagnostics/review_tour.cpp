/*
 * Reads the tour file into stops and views, then walks every stop and view pair one frame at a
 * time. A single counter, position, covers all pairs, with the views changing fastest and
 * settleCount counting the frames spent on the current pair. The caller asks next() what to draw,
 * draws it and then calls drawn(), which alone moves the tour on.
 */
#include "diagnostics/review_tour.h"

#include <filesystem>
#include <stdexcept>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/core/file_write.h"
#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/switches.h"

namespace vorn::diagnostics {
namespace {

using nlohmann::json;

Vec3 point(const json& stop, const char* key) {
    const json& a = stop.at(key);
    if (!a.is_array() || a.size() < 3) throw std::runtime_error(fmt::format("\"{}\" is not three numbers", key));
    return {a[0].get<float>(), a[1].get<float>(), a[2].get<float>()};
}

std::string joined(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

} // namespace

void ReviewTour::load() {
    if (const char* path = switches::text(Switch::Tour)) loadFile(path);
}

// Everything is parsed into locals first and copied to the members at the end, so a file that
// fails halfway leaves the earlier stops, views and settings as they were and just switches the
// tour off.
void ReviewTour::loadFile(const std::string& path) {
    try {
        json root;
        std::string error;
        if (!readJsonFile(path, root, error))
            throw std::runtime_error(error == "cannot open" ? "cannot be opened" : error);
        if (!root.is_object()) throw std::runtime_error("not a JSON object");
        std::vector<ReviewStop> readStops;
        for (const json& s : root.at("stops")) readStops.push_back({point(s, "eye"), point(s, "target")});
        std::vector<int> readViews;
        // A missing "views" means view 0 alone, and a bare number is wrapped into a list: "views":
        // 29 gives one view, 29.
        const json list = root.value("views", json::array({0}));
        for (const json& v : list.is_array() ? list : json::array({list})) {
            if (!v.is_number()) throw std::runtime_error("a view that is not a number");
            readViews.push_back(jsonInt(v));
        }
        const std::string readOut = root.at("out").get<std::string>();
        const int readWarmup = jsonInteger(root, "warmup", warmup);
        const int readSettle = jsonInteger(root, "settle", settle);
        const bool readFog = root.value("fog", fog);
        stops = std::move(readStops);
        views = std::move(readViews);
        outDir = readOut;
        warmup = readWarmup;
        settle = readSettle;
        fog = readFog;
        // An empty list must not become active, since next() takes a remainder by the number of
        // views.
        active = !stops.empty() && !views.empty();
        logInfo("modern: review tour: {} stops x {} views into {}", stops.size(), views.size(), outDir);
    } catch (const std::exception& e) {
        active = false;
        logWarn("modern: VORN_TOUR {}: {}", path, e.what());
    }
}

ReviewTour::Step ReviewTour::next(bool hasInstances, TourFrame& frame) {
    if (!active || !hasInstances) return Step::Skip;
    // Frames without instances returned above, so they don't use up the warm-up: with warmup 240,
    // the 241st frame that has instances is the first one drawn.
    if (framesSeen++ < warmup) return Step::Skip;
    if (position < 0) position = settleCount = 0;
    const int pairs = int(views.size() * stops.size());
    if (position >= pairs) return Step::Done;
    // With 2 views, position 5 is view index 1 at stop 2.
    const int viewIndex = position % int(views.size());
    frame.stop = position / int(views.size());
    frame.view = views[size_t(viewIndex)];
    frame.newStop = settleCount == 0 && viewIndex == 0;
    // The first view at a stop gets the longer settle. With the defaults and 3 views, a stop takes
    // 10 + 3 + 3 = 16 frames.
    const int frames = viewIndex == 0 ? settle : viewSettle;
    frame.last = settleCount + 1 >= frames;
    frame.captureIds = frame.last && frame.view == kObjectIdView;
    const std::string stem = fmt::format("stop{:03d}", frame.stop);
    frame.idPath = joined(outDir, stem + ".json");
    frame.picturePath = joined(outDir, fmt::format("{}_v{:02d}.png", stem, frame.view));
    return Step::Draw;
}

// Call once after each Draw; until then next() returns the same frame again. The frame count here
// must match the one in next(), or the pair would advance before or after its last frame.
void ReviewTour::drawn() {
    const int viewIndex = position % int(views.size());
    const int frames = viewIndex == 0 ? settle : viewSettle;
    if (settleCount + 1 < frames) {
        ++settleCount;
        return;
    }
    ++position;
    settleCount = 0;
}

bool ReviewTour::writeDone() {
    std::string why;
    const bool written =
        writeRegularFile(joined(outDir, "done.json"), "{\"stops\": " + std::to_string(stops.size()) + "}\n",
                         platform::Links::Follow, why) == FileWrite::Written;
    // The noted failure makes exitCode() return 1.
    if (!written) noteWriteFailure();
    return written;
}

} // namespace vorn::diagnostics
