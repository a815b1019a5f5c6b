/*
 * Turns a character's JSON document into a CharacterDef: loadCharacterDef reads the file,
 * readCharacterDef walks its sections, and small readers build the clips, blows, attacks and
 * combos. Absent keys take the defaults written at each read, so those literals are part of the
 * data format. Wrong shapes are treated in two ways: a section fetched through recordList or
 * nameMap counts as empty, while a value passed to requireObject or strictNumbers throws and ends
 * the read. Blows, attacks, features and the hero section are also kept as boxed JSON beside the
 * typed fields.
 */
#include "gameplay/characters/character_def.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "app/core/asset_locator.h"
#include "app/core/log.h"

namespace vorn::gameplay {

namespace {

// The objects of "blows", "attacks" and "combos" must be objects.
const Json& requireObject(const Json& value) {
    // Throws the JSON library's own type error, with the id its value() uses on a non-object, so
    // callers have one family of exceptions to handle. An array, for example, gives "cannot use
    // value() with array".
    if (!value.is_object())
        throw Json::type_error::create(306, std::string("cannot use value() with ") + value.type_name(), &value);
    return value;
}

// Null means that the key is absent or that object is no object at all; a key present with a JSON
// null still gives a pointer. The pointer leads into the caller's document and must not outlive
// it.
const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A record list: an array, else empty.
const Json& recordList(const Json& object, std::string_view key) {
    // The fallback is static because a reference to it is returned: callers keep that reference in
    // locals and loop over it after this call has ended.
    static const Json empty = Json::array();
    const Json* v = member(object, key);
    return v && v->is_array() ? *v : empty;
}

// A name map: an object, else empty.
const Json& nameMap(const Json& object, std::string_view key) {
    static const Json empty = Json::object();
    const Json* v = member(object, key);
    return v && v->is_object() ? *v : empty;
}

uint32_t colourAt(const Json& object, std::string_view key, uint32_t def) {
    const Json* v = member(object, key);
    // An absent key gives def at once; a present one goes to readColour, which gets the same def.
    if (!v) return def;
    JsonKeyScope scope(key);
    return readColour(*v, def);
}

// n strict numbers (booleans count as 0 or 1) from the start of an array.
template <size_t N>
std::array<float, N> strictNumbers(const Json& value) {
    // The array must hold at least N numbers, and extras are ignored. With N = 3, [1, 2, 5, 9]
    // gives 1, 2, 5, while [1, 2] throws at index 2; a value that is no array throws at index 0.
    std::array<float, N> out{};
    for (size_t i = 0; i < N; ++i) {
        JsonKeyScope scope(i);
        out[i] = value.at(i).get<float>();
    }
    return out;
}

std::vector<std::string> textList(const Json& section, std::string_view sectionKey, std::string_view key) {
    JsonKeyScope scope(sectionKey);
    return jsonTextList(section, key);
}

AnimDef readAnim(const std::string& key, const Json& v) {
    AnimDef a;
    // The clip's own key stands in for a missing motion: "walk": {} plays the model animation
    // named "walk".
    a.motion = jsonStringOr(v, "motion", key);
    a.start = jsonNumberOr(v, "start", 0);
    a.end = jsonNumberOr(v, "end", 0);
    a.hitTime = jsonNumberOr(v, "hitTime", 0);
    a.endHit = jsonNumberOr(v, "endHit", 0);
    return a;
}

BlowDef readBlow(const std::string& key, const Json& value) {
    const Json& v = requireObject(value);
    BlowDef b;
    // As with motion in readAnim, a blow without "anim" uses its own key as the clip's name.
    b.anim = jsonStringOr(v, "anim", key);
    const Json& sources = recordList(v, "sources");
    for (size_t i = 0; i < sources.size(); ++i) {
        JsonKeyScope scope("sources");
        JsonKeyScope entry(i);
        BlowSource s;
        s.bone = jsonStringOr(sources[i], "bone", "");
        // Without an offset the source keeps BlowSource's initial one; when the key is there it
        // must hold three numbers, or the whole definition fails.
        if (const Json* offset = member(sources[i], "offset")) {
            JsonKeyScope o("offset");
            auto xyz = strictNumbers<3>(*offset);
            s.offset = {xyz[0], xyz[1], xyz[2]};
        }
        b.sources.push_back(std::move(s));
    }
    b.toleranceSq = jsonNumberOr(v, "toleranceSq", 0);
    b.power = jsonIntOr(v, "power", 0);
    b.blood = jsonFlagOr(v, "blood", false);
    b.hitsEnemies = jsonFlagOr(v, "hitsEnemies", false);
    b.blowId = jsonIntOr(v, "blowId", -1);
    // The key's presence alone makes the blow airborne, whatever its value. "airborne": {} thus
    // gives an airborne blow with vy0 0 and groundEps 0.15.
    b.airborne = v.contains("airborne");
    b.airborneVy0 = jsonNumberOr(jsonChild(v, "airborne"), "vy0", 0);
    b.airborneGroundEps = jsonNumberOr(jsonChild(v, "airborne"), "groundEps", 0.15f);
    b.pelvisCollision = jsonFlagOr(v, "pelvisCollision", false);
    b.raw = JsonBox(v);
    return b;
}

AiAttackDef readAttack(const Json& value) {
    const Json& v = requireObject(value);
    AiAttackDef a;
    a.blow = jsonStringOr(v, "blow", "");
    a.weight = jsonNumberOr(v, "weight", 1.0f);
    a.minDistSq = jsonNumberOr(v, "minDistSq", -1.0f);
    a.maxDistSq = jsonNumberOr(v, "maxDistSq", -1.0f);
    a.behaviour = jsonIntOr(v, "behaviour", -1);
    a.requiresWeapon = jsonFlagOr(v, "requiresWeapon", false);
    a.leadIn = jsonStringOr(v, "leadIn", "");
    a.leadInMaxDistSq = jsonNumberOr(v, "leadInMaxDistSq", -1.0f);
    a.voice = jsonIntOr(v, "voice", 0);
    a.raw = JsonBox(v);
    return a;
}

// A name from the file that becomes part of a path later: refused (emptied) when it is
// absolute or climbs out of its folder.
void checkAssetName(std::string& name, const std::string& id, std::string_view key) {
    if (!acceptAssetName(name, fmt::format("character '{}' \"{}\"", id, key))) name.clear();
}

} // namespace

const std::string& CharacterDef::find(const std::string& alias) const {
    // An unknown alias returns this shared empty string, since the result is a reference and needs
    // something lasting to refer to. Callers must be ready for an empty node name.
    static const std::string none;
    auto it = bones.find(alias);
    return it == bones.end() ? none : it->second;
}

// Serves both the single "combo" object and each entry of the "combos" list. Blows keep the order
// of the file.
ComboDef readComboDef(const Json& object) {
    ComboDef c;
    c.index = jsonIntOr(object, "index", 0);
    c.button = jsonIntOr(object, "button", 0);
    // endHitTime wins by being present, not by being non-zero: {"endHitTime": 0, "hitEnd": 0.4}
    // gives 0, and {"hitEnd": 0.4} alone gives 0.4.
    c.endHitTime =
        member(object, "endHitTime") ? jsonNumberOr(object, "endHitTime", 0) : jsonNumberOr(object, "hitEnd", 0);
    for (const Json& b : recordList(object, "blows")) {
        ComboBlowDef blow;
        blow.power = jsonIntOr(b, "power", 0);
        blow.limb = jsonIntOr(b, "limb", 0);
        blow.start = jsonNumberOr(b, "start", 0);
        blow.end = jsonNumberOr(b, "end", 0);
        blow.hit = jsonNumberOr(b, "hit", 0);
        c.blows.push_back(blow);
    }
    return c;
}

// Builds the whole definition or throws; a failure part-way leaves nothing behind, because the
// half-filled object is owned by the local pointer.
std::shared_ptr<CharacterDef> readCharacterDef(const Json& doc) {
    requireObject(doc);
    auto d = std::make_shared<CharacterDef>();
    // Read first, since displayName falls back to it and the asset name checks at the end put it
    // in their messages.
    d->id = jsonStringOr(doc, "id", "");
    d->family = jsonStringOr(doc, "family", "");
    d->displayName = jsonStringOr(doc, "displayName", d->id);
    d->model = jsonStringOr(doc, "model", "");

    const Json& skins = jsonChild(doc, "skins");
    d->skinMode = jsonStringOr(skins, "mode", "random");
    d->skinFiles = textList(skins, "skins", "files");
    d->textureFlags = textList(skins, "skins", "textureFlags");

    for (const auto& [alias, node] : nameMap(doc, "bones").items()) {
        JsonKeyScope scope("bones");
        JsonKeyScope entry(alias);
        // Strict: a node name that is not a string throws, unlike the constants further down,
        // where a wrong type is passed over.
        d->bones[alias] = node.get<std::string>();
    }

    d->voiceFiles = textList(jsonChild(doc, "voices"), "voices", "files");

    {
        const Json& blood = jsonChild(doc, "blood");
        JsonKeyScope scope("blood");
        d->bloodLook = jsonStringOr(blood, "emitter", "blood");
        d->bloodRadius = jsonNumberOr(blood, "radius", 0.0095f);
        d->bloodTheta = jsonNumberOr(blood, "theta", 0.1256f);
        d->bloodRate = jsonNumberOr(blood, "rate", 15.0f);
        d->bloodParticleLife = jsonNumberOr(blood, "particleLife", 1.0f);
        d->bloodSparkLife = jsonNumberOr(blood, "sparkLife", 2.5f);
        d->bloodBaseColor = colourAt(blood, "baseColor", 0xFFFFFFFFu);
        d->bloodFadeColor = colourAt(blood, "fadeColor", 0xFF777777u);
        d->bloodPlaneOffset = jsonNumberOr(blood, "planeOffset", 0.02f);
    }

    d->translationY = jsonNumberOr(doc, "translationY", 0.12f);
    d->gravity = jsonNumberOr(doc, "gravity", -15.44f);

    const Json& speeds = jsonChild(doc, "speeds");
    d->walkSpeed = jsonNumberOr(speeds, "walk", 0);
    d->runSpeed = jsonNumberOr(speeds, "run", 0);
    d->rotationSpeed = jsonNumberOr(speeds, "rotation", 0);
    d->moveHitSpeed = jsonNumberOr(speeds, "moveHit", 0);
    d->backShiftSpeed = jsonNumberOr(speeds, "backShift", 0);

    {
        const Json& fall = jsonChild(doc, "fall");
        JsonKeyScope scope("fall");
        // Each destination is a fixed-size array, so its size goes along with the pointer to bound
        // what readFloatArray may fill.
        auto floats = [&](const char* key, float* out, size_t n) {
            JsonKeyScope k(key);
            readFloatArray(fall, key, out, n);
        };
        floats("isHit", d->fallIsHit.data(), d->fallIsHit.size());
        floats("isHitH", d->fallIsHitH.data(), d->fallIsHitH.size());
        floats("taked", d->fallTaked.data(), d->fallTaked.size());
        floats("takedH", d->fallTakedH.data(), d->fallTakedH.size());
    }

    for (const auto& [name, v] : nameMap(doc, "anims").items()) d->anims.emplace(name, readAnim(name, v));

    const Json& hurt = jsonChild(doc, "hurt");
    d->hurtRadiusSq = jsonNumberOr(hurt, "radiusSq", 0.35f);
    // The value inside "hurt" takes precedence over one at the top level: with 0.3 in "hurt" and
    // 0.8 outside, the result is 0.3. With neither it is 0.
    d->unhitTime = member(hurt, "unhitTime") ? jsonNumberOr(hurt, "unhitTime", 0) : jsonNumberOr(doc, "unhitTime", 0);

    const Json& thrown = jsonChild(doc, "thrown");
    d->thrownPower = jsonIntOr(thrown, "power", 8);
    d->thrownToleranceSq = jsonNumberOr(thrown, "toleranceSq", 0.4f);
    d->points = jsonIntOr(doc, "points", 0);

    for (const auto& [name, v] : nameMap(doc, "blows").items()) {
        JsonKeyScope scope("blows");
        JsonKeyScope entry(name);
        d->blows.emplace(name, readBlow(name, v));
    }

    // Entries that are not numbers are skipped without an error. The library does not count
    // booleans as numbers, so true is skipped here, although strictNumbers would read it as 1.
    for (const auto& [name, v] : nameMap(doc, "constants").items())
        if (v.is_number()) d->constants.emplace(name, v.get<float>());

    d->features = JsonBox(jsonChild(doc, "features"));
    d->hooks = jsonTextList(doc, "hooks");

    {
        const Json& ai = jsonChild(doc, "ai");
        d->thinkFactor = jsonNumberOr(ai, "thinkFactor", 0.08f);
        d->fightDistSq = jsonNumberOr(ai, "fightDistSq", 1.5f);
        d->facingTolerance = jsonNumberOr(ai, "facingTolerance", 0.594f);
        const Json& changeDir = jsonChild(ai, "changeDir");
        d->changeDirTime = jsonNumberOr(changeDir, "time", 9.0f);
        d->changeDirDistSq = jsonNumberOr(changeDir, "distSq", 9.0f);
        d->strategy = jsonStringOr(ai, "strategy", "melee");
        const Json& attacks = recordList(ai, "attacks");
        JsonKeyScope scope("ai");
        JsonKeyScope list("attacks");
        for (size_t i = 0; i < attacks.size(); ++i) {
            JsonKeyScope entry(i);
            d->attacks.push_back(readAttack(attacks[i]));
        }
    }

    const Json& held = jsonChild(doc, "held");
    d->escapeTime = jsonNumberOr(held, "escapeTime", 4.0f);
    {
        JsonKeyScope scope("held");
        d->holdable = jsonFlagOr(held, "holdable", true);
    }

    const Json& lifeBar = jsonChild(doc, "lifeBar");
    d->lifeBarSegments = jsonIntOr(lifeBar, "segments", 1);
    d->lifeBarStarsY = jsonNumberOr(lifeBar, "starsY", 55.0f);
    d->lifeBarAlpha = jsonIntOr(lifeBar, "alpha", 255);

    // A "combo" of the wrong type is ignored and d->combo keeps its initial value, whereas a wrong
    // entry in "combos" throws through requireObject.
    if (const Json* combo = member(doc, "combo"); combo && combo->is_object()) d->combo = readComboDef(*combo);

    const Json& traits = jsonChild(doc, "traits");
    d->traitPower = jsonIntOr(traits, "power", 0);
    d->traitSpeed = jsonIntOr(traits, "speed", 0);
    d->traitTechnique = jsonIntOr(traits, "technique", 0);

    // Without "uv" the field keeps its initial value; when present, it needs four numbers.
    if (const Json* uv = member(jsonChild(doc, "face"), "uv")) {
        JsonKeyScope scope("face");
        JsonKeyScope key("uv");
        d->faceUv = strictNumbers<4>(*uv);
    }

    d->holdToleranceSq = jsonNumberOr(doc, "holdToleranceSq", 0.5f);
    d->shortComboDistance = jsonNumberOr(doc, "shortComboDistance", 1.5f);
    d->superBlowLifeCost = jsonIntOr(doc, "superBlowLifeCost", 6);
    d->idleJokeLoops = jsonIntOr(doc, "idleJokeLoops", 6);

    {
        const Json& combos = recordList(doc, "combos");
        JsonKeyScope scope("combos");
        for (size_t i = 0; i < combos.size(); ++i) {
            JsonKeyScope entry(i);
            d->combos.push_back(readComboDef(requireObject(combos[i])));
        }
    }

    d->hero = JsonBox(jsonChild(doc, "hero"));

    // Refused names are emptied but not erased, so the skin and voice lists keep their length and
    // the other entries their index. If the second of three voices is refused, the third is still
    // at index 2.
    checkAssetName(d->model, d->id, "model");
    for (std::string& skin : d->skinFiles) checkAssetName(skin, d->id, "skins");
    for (std::string& voice : d->voiceFiles) checkAssetName(voice, d->id, "voices");
    return d;
}

// Null when the file gives no document. Messages carry the requested name because the document's
// own id is not known until it has been read.
std::shared_ptr<CharacterDef> loadCharacterDef(const std::string& name, const std::filesystem::path& file) {
    const std::string area = fmt::format("character '{}'", name);
    Json document;
    if (!readDataFile(file, document, area, area + ": no definition")) return nullptr;
    // The lambda hands the parsing to readLogged, so what readCharacterDef throws on malformed
    // data is raised inside that call.
    return readLogged(area, file, [&] { return readCharacterDef(document); });
}

} // namespace vorn::gameplay
