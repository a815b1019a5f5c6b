/*
 * Merges a stage's overlay JSON into the parsed stage document, working on a copy that is moved
 * over the original at the end. Checkpoint entries go in first, because they may replace a
 * checkpoint's prop list to which the new props are then appended. Changes to props come after the
 * additions, so one overlay entry can both add a prop and set its tops when its number equals the
 * id the prop receives. One set of counters runs through all the steps and becomes the summary
 * line.
 */
#include "gameplay/stage/planes_overlay.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

namespace vorn::gameplay {

namespace {

// A member name that stands for a number: its leading digits, as the standard conversion
// reads them; a name without any is an error.
int memberNumber(const std::string& name, const char* what) {
    try {
        // A sign is accepted too, so "-1" comes back as -1 and every caller has to deal with
        // negative numbers itself.
        return std::stoi(name);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument(fmt::format("{} \"{}\" is not a number", what, name));
    } catch (const std::out_of_range&) {
        throw std::out_of_range(fmt::format("{} \"{}\" is out of range", what, name));
    }
}

// Null covers both a missing key and a value that is no object, so lookups can be chained without
// type checks. The pointer leads into the object itself: writing through it changes the document.
Json* findMember(Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json* findMember(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

struct Counts {
    // The enemies figure adds up replaced list entries, a changed maxEvilsPerGood and moved
    // positions: a list of 5 together with a new maxEvilsPerGood gives 6.
    size_t floors = 0, walls = 0, checkpointProps = 0, exits = 0, cameraBoxes = 0, enemies = 0;
    size_t newProps = 0, tops = 0, hitBoxes = 0;
    bool spawn = false;
};

void applyCheckpoint(Json& checkpoint, const Json& entry, Counts& n) {
    if (const Json* v = findMember(entry, "hplanes")) {
        // The planes are replaced as a whole, not merged by index. A null is stored as well and
        // adds 0 to the count, since a JSON null has size 0.
        checkpoint["hplanes"] = *v;
        n.floors += v->size();
    }
    if (const Json* v = findMember(entry, "vplanes")) {
        checkpoint["vplanes"] = *v;
        n.walls += v->size();
    }
    if (const Json* v = findMember(entry, "props"); v && v->is_array()) {
        checkpoint["props"] = *v;
        ++n.checkpointProps;
    }
    if (const Json* v = findMember(entry, "exit"); v && v->is_object()) {
        checkpoint["exit"] = *v;
        ++n.exits;
    }
    if (const Json* v = findMember(entry, "view"); v && v->is_object()) {
        Json& view = checkpoint["view"];
        // Merged key by key, so the view keeps whatever the overlay does not mention. A checkpoint
        // without a view gets one, because indexing a null JSON value by key turns it into an
        // object.
        for (const auto& [key, value] : v->items()) view[key] = value;
        ++n.cameraBoxes;
    }
    const Json* list = findMember(entry, "enemyList");
    if (list && list->is_array()) {
        checkpoint["enemies"] = *list;
        checkpoint["explicitPlayers"] = true;
        n.enemies += list->size();
    }
    if (const Json* v = findMember(entry, "maxEvilsPerGood"); v && v->is_number_integer()) {
        checkpoint["maxEvilsPerGood"] = *v;
        ++n.enemies;
    }
    const Json* moves = findMember(entry, "enemies");
    // The mere presence of enemyList, even with a value that is no array, switches the single
    // moves off; their numbers index the existing enemies, not a new list.
    if (!list && moves && !moves->is_null()) {
        // Iterating with items() also works on arrays and hands out "0", "1" and so on as keys, so
        // without this check an array would pass for moves of the first enemies. The throw
        // abandons the whole merge.
        if (!moves->is_object())
            throw Json::invalid_iterator::create(207, "cannot use key() for non-object iterators", moves);
        for (const auto& [name, pos] : moves->items()) {
            int e = memberNumber(name, "enemy");
            Json* enemies = findMember(checkpoint, "enemies");
            // Unlike a negative checkpoint number, an enemy number outside the list is skipped:
            // with 4 enemies "3" moves the last one, while "4" and "-1" do nothing.
            if (!enemies || !enemies->is_array() || e < 0 || size_t(e) >= enemies->size()) continue;
            (*enemies)[size_t(e)]["pos"] = pos;
            ++n.enemies;
        }
    }
}

Json newProp(size_t number, const Json& given) {
    Json prop = {{"id", number},      {"mesh", ""},         {"anim", ""},        {"anims", Json::array()},
                 {"nAnims", 0},       {"breakable", false}, {"deleted", false},  {"life", 0},
                 {"result", -1},      {"soundType", 0},     {"specular", false}, {"tol", 0.05},
                 {"upperPlane", true}};
    // Just these three keys are taken over from the overlay; they have no default above, which
    // lets the caller detect a missing pos or half.
    for (const char* key : {"pos", "half", "height"})
        if (const Json* v = findMember(given, key)) prop[key] = *v;
    return prop;
}

void addNewProps(Json& document, const Json& overlayProps, Counts& n) {
    Json* props = findMember(document, "props");
    if (!props || !props->is_array()) return;
    std::vector<std::pair<int, const Json*>> adds;
    for (const auto& [name, value] : overlayProps.items()) {
        const Json* given = findMember(value, "new");
        if (given && given->is_object()) adds.emplace_back(memberNumber(name, "prop"), given);
    }
    // The members do not arrive in numeric order (as text, "10" sorts before "9"), but the ids are
    // handed out in sequence, so the additions are sorted by number. Equal numbers, such as "7"
    // and "07", keep the order in which they were met.
    std::stable_sort(adds.begin(), adds.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json* checkpoints = findMember(document, "checkpoints");
    for (const auto& [number, given] : adds) {
        const size_t id = props->size();
        // A prop's id is its index in the list, so a number below the current size means a prop
        // that exists already. The new prop takes the next index, not its own number: with 40
        // props, the numbers 40, 41 and 45 become 40, 41 and 42.
        if (number < 0 || size_t(number) < id) continue;
        Json prop = newProp(id, *given);
        // A rejected prop uses up no id, so the next accepted one gets the index this one would
        // have had.
        if (!prop.contains("pos") || !prop.contains("half")) continue;
        props->push_back(std::move(prop));
        const Json* listed = findMember(*given, "checkpoints");
        if (listed && listed->is_array() && checkpoints && checkpoints->is_array()) {
            for (const Json& c : *listed) {
                int32_t ck = jsonInt(c);
                // Checkpoints outside the list are skipped one by one. A checkpoint without a
                // props list gets one, since push_back turns a null JSON value into an array.
                if (ck < 0 || size_t(ck) >= checkpoints->size()) continue;
                (*checkpoints)[size_t(ck)]["props"].push_back(id);
            }
        }
        ++n.newProps;
    }
}

void changeProps(Json& document, const Json& overlayProps, Counts& n) {
    Json* props = findMember(document, "props");
    if (!props || !props->is_array()) return;
    for (Json& prop : *props) {
        const int32_t id = jsonIntOr(prop, "id", -1);
        // The match goes by the prop's own id written as plain decimal text, so an overlay name
        // "07" does not reach prop 7 here, although the additions would read it as 7.
        auto it = overlayProps.find(std::to_string(id));
        if (it == overlayProps.end() || !it->is_object()) continue;
        if (const Json* tops = findMember(*it, "tops")) {
            prop["tops"] = *tops;
            ++n.tops;
        }
        if (const Json* box = findMember(*it, "box")) {
            for (const char* key : {"pos", "half", "height"})
                if (const Json* v = findMember(*box, key)) prop[key] = *v;
            ++n.hitBoxes;
        }
    }
}

std::string summary(const Counts& n) {
    std::string text = fmt::format("{} floors, {} walls in their checkpoints, {} props' tops, {} hit boxes, {} enemies",
                                   n.floors, n.walls, n.tops, n.hitBoxes, n.enemies);
    // The first five figures are printed even when they are 0, the rest when there is something to
    // tell. Exits and camera boxes share one phrase, so one exit alone reads "1 exits, 0 camera
    // boxes".
    if (n.newProps) text += fmt::format(", {} new props", n.newProps);
    if (n.checkpointProps) text += fmt::format(", {} checkpoints' props", n.checkpointProps);
    if (n.spawn) text += ", the heroes' start";
    if (n.exits || n.cameraBoxes) text += fmt::format(", {} exits, {} camera boxes", n.exits, n.cameraBoxes);
    return text;
}

} // namespace

std::string applyPlanesOverlay(Json& document, const Json& overlay) {
    // Everything is applied to a copy, which replaces the document only when all of it
    // went in: a half-corrected stage would be worse than an uncorrected one.
    Json work = document;
    Counts n;

    const Json* checkpointsOverlay = findMember(overlay, "checkpoints");
    Json* checkpoints = findMember(work, "checkpoints");
    if (checkpointsOverlay && checkpointsOverlay->is_object() && checkpoints && checkpoints->is_array()) {
        for (const auto& [name, entry] : checkpointsOverlay->items()) {
            int c = memberNumber(name, "checkpoint");
            // A number past the end is tolerated and a negative one is an error: with 5
            // checkpoints "5" is skipped and "-1" throws.
            if (c >= 0 && size_t(c) >= checkpoints->size()) continue;
            if (c < 0) throw std::out_of_range(fmt::format("checkpoint {} does not exist", c));
            if (!entry.is_object()) continue;
            applyCheckpoint((*checkpoints)[size_t(c)], entry, n);
        }
    }

    const Json* propsOverlay = findMember(overlay, "props");
    if (propsOverlay && propsOverlay->is_object()) {
        addNewProps(work, *propsOverlay, n);
        changeProps(work, *propsOverlay, n);
    }

    const Json* players = findMember(overlay, "players");
    const Json* spawn = players ? findMember(*players, "spawn") : nullptr;
    // The start is changed key by key, and just in a document that already has a players member;
    // none is created for it.
    if (spawn && spawn->is_object() && findMember(work, "players")) {
        Json& target = work["players"]["spawn"];
        for (const auto& [key, value] : spawn->items()) target[key] = value;
        n.spawn = true;
    }

    // The single write to the caller's document; whatever throws above this line leaves it
    // untouched.
    document = std::move(work);
    return summary(n);
}

} // namespace vorn::gameplay
