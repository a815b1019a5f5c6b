#pragma once
// The character file: one per fighter name (heroes, enemies, bosses), read once into a
// plain record that every fighter of that name shares, read-only.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/json_box.h"
#include "app/core/json_util.h"
#include "app/core/math.h"

namespace vorn::gameplay {

// One clip: a stretch of an animation of the model.
struct AnimDef {
    std::string motion; // the model's animation; default the entry's key
    float start = 0;
    float end = 0;
    float hitTime = 0; // from this clip time the blow is live
    float endHit = 0;  // the blow's window closes (and the next move may chain)
};

struct BlowSource {
    std::string bone; // alias, resolved through the definition's bones
    Vec3 offset;      // in the bone's frame
};

struct BlowDef {
    std::string anim; // default the entry's key
    std::vector<BlowSource> sources;
    float toleranceSq = 0;
    int32_t power = 0;
    bool blood = false;
    bool hitsEnemies = false;
    int32_t blowId = -1;
    bool airborne = false;
    float airborneVy0 = 0;
    float airborneGroundEps = 0.15f;
    bool pelvisCollision = false;
    JsonBox raw;
};

struct ComboBlowDef {
    int32_t power = 0;
    int32_t limb = 0;
    float start = 0;
    float end = 0;
    float hit = 0;
};

struct ComboDef {
    int32_t index = 0;
    int32_t button = 0;
    float endHitTime = 0;
    std::vector<ComboBlowDef> blows;
};

struct AiAttackDef {
    std::string blow;
    float weight = 1.0f;
    float minDistSq = -1.0f; // negative: no bound
    float maxDistSq = -1.0f;
    int32_t behaviour = -1;
    bool requiresWeapon = false;
    std::string leadIn;
    float leadInMaxDistSq = -1.0f;
    int32_t voice = 0;
    JsonBox raw;
};

struct CharacterDef {
    std::string id;
    std::string family;
    std::string displayName;
    std::string model;
    std::string skinMode = "random";
    std::vector<std::string> skinFiles;
    std::vector<std::string> textureFlags;
    std::map<std::string, std::string> bones; // alias -> node name
    std::vector<std::string> voiceFiles;
    std::string bloodLook = "blood";
    float bloodRadius = 0.0095f;
    float bloodTheta = 0.1256f;
    float bloodRate = 15.0f;
    float bloodParticleLife = 1.0f;
    float bloodSparkLife = 2.5f;
    uint32_t bloodBaseColor = 0xFFFFFFFFu;
    uint32_t bloodFadeColor = 0xFF777777u;
    float bloodPlaneOffset = 0.02f;
    float translationY = 0.12f;
    float footDrop = 0.0f; // from the model, not the file
    float gravity = -15.44f;
    float walkSpeed = 0, runSpeed = 0, rotationSpeed = 0, moveHitSpeed = 0, backShiftSpeed = 0;
    std::array<float, 2> fallIsHit{0, 0};
    std::array<float, 2> fallIsHitH{0, 0};
    std::array<float, 2> fallTaked{0, 0};
    std::array<float, 3> fallTakedH{0, 0, 0};
    std::map<std::string, AnimDef> anims; // key order numbers the clips
    float hurtRadiusSq = 0.35f;
    float unhitTime = 0.0f;
    int32_t thrownPower = 8;
    float thrownToleranceSq = 0.4f;
    int32_t points = 0;
    std::map<std::string, BlowDef> blows;
    std::map<std::string, float> constants;
    JsonBox features;
    std::vector<std::string> hooks;
    float thinkFactor = 0.08f;
    float fightDistSq = 1.5f;
    float facingTolerance = 0.594f;
    float changeDirTime = 9.0f;
    float changeDirDistSq = 9.0f;
    std::string strategy = "melee";
    std::vector<AiAttackDef> attacks;
    float escapeTime = 4.0f;
    bool holdable = true;
    int32_t lifeBarSegments = 1;
    float lifeBarStarsY = 55.0f;
    int32_t lifeBarAlpha = 255;
    std::optional<ComboDef> combo;
    int32_t traitPower = 0, traitSpeed = 0, traitTechnique = 0;
    std::array<float, 4> faceUv{0.7617f, 0.0078f, 0.9531f, 0.2187f};
    float holdToleranceSq = 0.5f;
    float shortComboDistance = 1.5f;
    int32_t superBlowLifeCost = 6;
    int32_t idleJokeLoops = 6;
    std::vector<ComboDef> combos;
    JsonBox hero;

    // The node name that bones maps the alias to, or a shared empty text.
    const std::string& find(const std::string& alias) const;
};

// Reads a parsed character document. Numbers, integers, texts and sections are lenient
// (the default stands in for a missing key or another type); flags, text lists, "bones"
// values, float arrays, the objects of "blows", "attacks" and "combos", colour texts and
// "face"."uv" are strict and throw (the trail of JsonKeyScope names the key). Asset names
// ("model", skin and voice files) that are absolute or climb out with ".." are refused with
// a warning and left empty, so that no path is ever built from them; lists keep their slots.
std::shared_ptr<CharacterDef> readCharacterDef(const Json& document);

ComboDef readComboDef(const Json& object);

// Reads and parses a character file into its definition, reporting every failure in the
// log ("character '{name}': ...") and answering null for a file that is missing, not JSON
// or holds a value of the wrong type (the line then names the file and the key).
std::shared_ptr<CharacterDef> loadCharacterDef(const std::string& name, const std::filesystem::path& file);

} // namespace vorn::gameplay
