/*
 * Turns JSON track files into LightingTrack values and keeps them by stage id. A request to
 * forStage tries the process-wide live override first, then the store's map, and only then the
 * disk, where the size check, the parse and readTrack follow one another. Whatever that yields, an
 * empty track included, goes into the map, while the override is never copied there. The menu's
 * lighting takes a separate way: it is test-read and handed back as raw JSON.
 */
#include "remastered/lighting/lighting_tracks.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <system_error>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/core/file_read.h"
#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/switches.h"

namespace vorn::remastered {
namespace {

using nlohmann::json;

// The ranges count floats of Look, not fields: fog is [26, 31), which is fogStart, fogEnd and the
// three floats of fogColor.
constexpr LightingGroupInfo kGroups[] = {
    {"ambient", 1, 0, 4},   {"lights", 2, 4, 6},  {"tonemapping", 4, 6, 15}, {"flare", 8, 15, 19},
    {"clouds", 16, 19, 24}, {"sky", 32, 24, 26}, {"fog", 64, 26, 31},       {"dof", 128, 31, 34},
};

// Fails the build on a gap, an overlap, an empty range or a bit out of order. After the eight
// groups, bit has been shifted from 1 to 256, which must equal kAllLightingGroups + 1.
constexpr bool groupsCoverTheLook() {
    size_t next = 0;
    uint32_t bit = 1;
    for (const LightingGroupInfo& g : kGroups) {
        if (g.first != next || g.end <= g.first || g.bit != bit) return false;
        next = g.end;
        bit <<= 1;
    }
    return next == Look::kFloats && bit == kAllLightingGroups + 1;
}
static_assert(groupsCoverTheLook());

// The member of an object, null when it is missing; a value that is not an object throws the
// JSON library's type error, as a typed lookup of its member would.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) (void)object.at(key);
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Unknown text falls back to Smooth, the same ease as a key that names none.
LightingTrack::Ease easeOf(const std::string& text) {
    if (text == "linear") return LightingTrack::Ease::Linear;
    if (text == "hold") return LightingTrack::Ease::Hold;
    return LightingTrack::Ease::Smooth;
}

} // namespace

std::span<const LightingGroupInfo> lightingGroups() { return kGroups; }

uint32_t lightingGroupBit(std::string_view name) {
    for (const LightingGroupInfo& g : kGroups)
        if (name == g.name) return g.bit;
    return 0;
}

std::filesystem::path lightingDir(const std::filesystem::path& assetRoot) {
    if (const char* dir = switches::text(Switch::LightingDir)) return dir;
    return assetRoot / "lighting";
}

// Only the whole texts "." and ".." are refused, so dots inside an id are fine. Both slashes are
// refused on every platform.
bool plainStageId(std::string_view id) {
    if (id.empty() || id == "." || id == "..") return false;
    for (const char c : id)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

bool readTrackFile(const std::filesystem::path& path, json& out, std::string& why) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // A file of exactly 16777216 bytes is still read. When the size cannot be had, the check is
    // skipped and readJsonFile decides.
    if (!ec && size > kMaxTrackFileBytes) {
        why = fmt::format("{} bytes, larger than a track file may be ({} bytes)", size, kMaxTrackFileBytes);
        return false;
    }
    return readJsonFile(path, out, why);
}

LightingTracks::LightingTracks(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::filesystem::path LightingTracks::fileFor(const std::string& stageId) const {
    return folder_ / (stageId + ".json");
}

LightingTrack LightingTracks::readTrack(const json& document, const Look& baseLook, const LookExtras& baseExtras,
                                        std::vector<std::string>* refused) {
    LightingTrack track;
    const json* look = member(document, "look");
    track.extras = readLookExtras(look ? *look : json::object(), baseExtras, refused);
    const json& keys = jsonList(document, "keys");
    // Checked before the reserve and the loop, so an oversized list costs no key parsing.
    if (keys.size() > kMaxTrackKeys)
        throw std::length_error(fmt::format("{} keys, more than a track may hold ({})", keys.size(), kMaxTrackKeys));
    track.keys.reserve(keys.size());
    for (const json& element : keys) {
        LightingTrack::Key key;
        const json* checkpoint = member(element, "checkpoint");
        key.checkpoint = checkpoint ? jsonInt(*checkpoint) : 0;
        const json* at = member(element, "at");
        key.at = at ? std::clamp(at->get<float>(), 0.0f, 1.0f) : 0.0f;
        const json* ease = member(element, "ease");
        key.ease = ease ? easeOf(ease->get<std::string>()) : LightingTrack::Ease::Smooth;
        // Without a group the key keeps its default mask of all eight. A group that is not a
        // string becomes an empty name, matches nothing and drops the key like an unknown one,
        // while a wrong type in the members read above still throws and ends the whole track.
        if (const json* group = member(element, "group")) {
            const std::string name = group->is_string() ? group->get<std::string>() : std::string();
            key.groups = lightingGroupBit(name);
            if (key.groups == 0) {
                logWarn("modern: lighting track: a key of an unknown group \"{}\", left out", name);
                continue;
            }
        }
        // The whole element serves as the look block, whatever its group. Fields it does not give
        // hold the base's values, so each key carries a complete Look.
        key.look = readLook(element, baseLook, refused);
        // Presence decides, not the value: a fogStart that readLook refused still sets the flag.
        // The same member in a key of group "sky" does not, since bit 64 is missing from its mask.
        if ((key.groups & uint32_t(LightingGroup::Fog)) &&
            (element.contains("fogStart") || element.contains("fogEnd") || element.contains("fogColor")))
            track.setsFog = true;
        track.keys.push_back(key);
    }
    return track;
}

// The bases matter only on the first request for an id; later calls return the stored track even
// if they pass other bases. A reference into the map stays valid as more stages are added, but one
// to the live track sees its contents change with the next setLiveTrack or clearLiveTrack.
const LightingTrack& LightingTracks::forStage(const std::string& stageId, const Look& baseLook,
                                              const LookExtras& baseExtras) {
    if (const LiveTrackOverride& live = liveTrackOverride(); live.set && live.stageId == stageId) return live.track;
    if (const auto found = tracks_.find(stageId); found != tracks_.end()) return found->second;
    LightingTrack track;
    track.extras = baseExtras;
    // An empty id gets the base track without a warning. An id refused here is stored as well, so
    // its warning comes once per store.
    if (!stageId.empty() && !plainStageId(stageId)) {
        logWarn("modern: lighting track: the stage id \"{}\" names no file of the lighting folder", stageId);
    } else if (!stageId.empty()) {
        const std::filesystem::path file = fileFor(stageId);
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) {
            try {
                json document;
                std::string why;
                if (!readTrackFile(file, document, why)) throw std::runtime_error(why);
                std::vector<std::string> refused;
                track = readTrack(document, baseLook, baseExtras, &refused);
                for (const std::string& r : refused)
                    logWarn("modern: lighting track {}: {}: the base value kept", file.string(), r);
                logInfo("modern: stage {}: lighting track, {} keys ({})", stageId, track.keys.size(), file.string());
            } catch (const std::exception& e) {
                logWarn("modern: lighting track {}: {}", file.string(), e.what());
                // A failure leaves no keys but keeps the base extras. This result is stored too,
                // so a file mended later is not read again by this store.
                track = LightingTrack();
                track.extras = baseExtras;
            }
        }
    }
    return tracks_.emplace(stageId, std::move(track)).first->second;
}

LiveTrackOverride& liveTrackOverride() {
    static LiveTrackOverride live;
    return live;
}

void setLiveTrack(const std::string& stageId, LightingTrack track) {
    LiveTrackOverride& live = liveTrackOverride();
    live.set = true;
    live.stageId = stageId;
    live.track = std::move(track);
}

void clearLiveTrack() {
    LiveTrackOverride& live = liveTrackOverride();
    // This flag alone ends the override; clearing the rest lets go of the old keys. Stores then
    // return their own track for the stage again.
    live.set = false;
    live.stageId.clear();
    live.track = LightingTrack();
}

json loadMenuLighting(const std::filesystem::path& assetRoot) {
    std::filesystem::path path = assetRoot / "ui" / "selection.json";
    if (const char* named = switches::text(Switch::SelectionJson); named && *named) path = named;
    std::string text, why;
    if (readRegularFile(path, text, why) != FileRead::Read) return json::object();
    try {
        json document;
        if (!parseJsonText(text, document, why)) throw std::runtime_error(why);
        const json* block = member(document, "lighting");
        if (!block || !block->is_object()) return json::object();
        // Both test reads discard their result: they serve to collect refused values for the log
        // and to let a type error reach the catch, which gives up the whole block. The block
        // returned is as written, refused values included.
        std::vector<std::string> refused;
        (void)readLook(*block, Look(), &refused);
        (void)readLookExtras(*block, LookExtras(), &refused);
        for (const std::string& r : refused)
            logWarn("modern: the menu's lighting ({}): {}: the track's value kept", path.string(), r);
        if (!block->empty()) logInfo("modern: the menu's own lighting: {}", block->dump());
        return *block;
    } catch (const std::exception& e) {
        logWarn("modern: the menu's lighting ({}): {}", path.string(), e.what());
        return json::object();
    }
}

} // namespace vorn::remastered
