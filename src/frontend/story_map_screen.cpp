// The story's map screen: the points tally with its extra lives, the city model with the
// chapter's district marked and pulsing, the animated water, the camera's glide on to the next
// district and the screen's texts.
#include <algorithm>
#include <cmath>
#include <system_error>

#include <fmt/core.h>

#include "app/core/asset_locator.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/device/audio.h"
#include "app/device/input.h"
#include "app/device/window.h"
#include "app/game/game_context.h"
#include "frontend/heroes.h"
#include "frontend/menu_text.h"
#include "frontend/story_state.h"
#include "gl/texture_cache.h"
#include "render/draw2d.h"
#include "render/world/render_world.h"
#include "scene/model.h"

namespace vorn::frontend {
namespace {

// Runs and draws the map phase of StoryState: the stage bonus and then the life bonus are counted
// up, the pulsing tint moves to the next district, and the camera glides while the title slides
// away. PointsTally credits the slots at the start of each step and afterwards moves just the
// numbers shown, so a skipped count loses no points. updateMap changes the timers, the pulse and
// tally_; drawPoints reads them and has tintNode recolour the model's nodes. tally_.begin must
// have run before updateMap, and buildMapScene before drawPoints.
constexpr float kHalfPi = 1.57079632679f;

// Each of "{}" in turn replaced by the next value; the rest of the text as it stands.
std::string withCounts(std::string_view text, int first, int second) {
    std::string out;
    const int values[2] = {first, second};
    int used = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // The bound on i + 1 lets a text end in a lone brace, which is copied like any letter.
        // With 12083 and 39917, "{} + {}" becomes "12083 + 39917"; a text with one placeholder
        // leaves the second number unused.
        if (used < 2 && text[i] == '{' && i + 1 < text.size() && text[i + 1] == '}') {
            out += std::to_string(values[used++]);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

MeshMaterial colourBlock(std::array<float, 4> diffuse, std::array<float, 4> specular, std::array<float, 4> emissive) {
    MeshMaterial m;
    m.diffuse = diffuse;
    m.ambient = {0, 0, 0, 0};
    m.specular = specular;
    m.emissive = emissive;
    m.power = 15;
    return m;
}

// Colours and power alone are copied, so the target keeps its own texture, blending and depth
// settings.
void copyColours(MeshMaterial& to, const MeshMaterial& from) {
    to.diffuse = from.diffuse;
    to.ambient = from.ambient;
    to.specular = from.specular;
    to.emissive = from.emissive;
    to.power = from.power;
}

// Half a text's width in the font at that spacing, or the caller's estimate without an atlas.
float halfWidth(const BitmapFont& font, std::string_view text, float spacing, float perLetter) {
    return font.atlas ? font.measure(text, spacing) / 2 : float(text.size()) * perLetter;
}

} // namespace

// Integer division counts the multiples passed: 299000 to 301000 goes from 0 to 1 and is true,
// 300000 to 310000 stays at 1 and is false.
bool reachesNewLife(int from, int to) { return to / kPointsPerLife > from / kPointsPerLife && to > from; }

void addPoints(PlayerSlot& slot, int amount) {
    const int before = slot.points;
    slot.points += amount;
    // A jump over two multiples still gives one life: 250000 plus 400000 makes 650000, from 0 to
    // 2.
    if (reachesNewLife(before, slot.points)) ++slot.lives;
}

void PointsTally::begin(PlayerSlot* slots, int count, int bonus) {
    step = 0;
    stageBonus = bonus;
    bonusLeft = bonus;
    slotCount = std::clamp(count, 0, 4);
    carry = 0;
    shown.fill(0);
    lifeBonus.fill(0);
    for (int i = 0; i < slotCount; ++i) {
        // Taken before addPoints, so the number on screen starts at the old total and has the
        // whole bonus left to climb.
        shown[size_t(i)] = slots[i].points;
        addPoints(slots[i], bonus);
        lifeBonus[size_t(i)] = slots[i].life * 150;
    }
}

// shown is set to the exact total before the life bonus goes into the slot, which leaves step 1
// that gap to climb. With the two lines swapped the bonus would appear at once.
void PointsTally::endStageStep(PlayerSlot* slots) {
    for (int i = 0; i < slotCount; ++i) {
        shown[size_t(i)] = slots[i].points;
        addPoints(slots[i], lifeBonus[size_t(i)]);
    }
    bonusLeft = 0;
    step = 1;
}

bool PointsTally::advance(PlayerSlot* slots, float dt, bool confirm) {
    const float p = dt * kPointsPerSecond + carry;
    const int n = int(std::floor(p));
    // Whole points move now and the fraction waits: at 1/60 s a frame is worth 83.33 points, so
    // two frames add 83 and the third 84. Dropping the fraction would make the speed depend on the
    // frame rate.
    carry = p - float(n);
    if (step == 0) {
        // The slots all climb the same distance, the stage bonus, so the first to arrive ends the
        // step for the rest. A bonus of 40000 takes 8 seconds.
        for (int i = 0; i < slotCount; ++i) {
            int& t = shown[size_t(i)];
            if (t >= slots[i].points) continue;
            t += n;
            if (t >= slots[i].points) {
                endStageStep(slots);
                break;
            }
        }
        if (bonusLeft > 0) bonusLeft = std::max(0, bonusLeft - n);
        // The step is tested again because the loop may just have ended it; a confirm in that same
        // frame would otherwise credit the life bonus twice.
        if (step == 0 && confirm) endStageStep(slots);
        return false;
    }
    if (step == 1) {
        // Life bonuses differ between slots, so this step waits for the slowest: a life of 100
        // climbs 15000 in 3 seconds, a life of 40 climbs 6000 in 1.2.
        bool all = true;
        for (int i = 0; i < slotCount; ++i) {
            int& t = shown[size_t(i)];
            if (t < slots[i].points) t += n;
            if (lifeBonus[size_t(i)] > 0) lifeBonus[size_t(i)] = std::max(0, lifeBonus[size_t(i)] - n);
            all = all && t >= slots[i].points;
        }
        if (all || confirm) {
            // The last n can carry a number past its total, so the exact points are put back.
            for (int i = 0; i < slotCount; ++i) {
                shown[size_t(i)] = slots[i].points;
                lifeBonus[size_t(i)] = 0;
            }
            step = 2;
            return true;
        }
    }
    return false;
}

ChapterView chapterView(int chapter) {
    // Columns: bonus, eye start, eye end, target start, target end. Each row's start points repeat
    // the end points of the row before, so the camera resumes where the last chapter left it;
    // change both together.
    static const ChapterView rows[5] = {
        {40000, {400, 350, 800}, {850, 350, 600}, {333, 0, 715}, {677, 0, 591}},
        {50000, {850, 350, 600}, {710, 360, -170}, {677, 0, 591}, {530, 0, -100}},
        {60000, {710, 360, -170}, {91, 350, -200}, {530, 0, -100}, {91, 0, -54}},
        {70000, {91, 350, -200}, {-200, 400, -400}, {91, 0, -54}, {-164, 0, -234}},
        {80000, {-200, 400, -400}, {-700, 400, -800}, {-164, 0, -234}, {-526, 0, -658}},
    };
    return chapter >= 0 && chapter < 5 ? rows[chapter] : ChapterView{};
}

void StoryState::openMapScreen(GameContext& ctx) {
    buildMapScene(ctx);
    phase_ = MapScreen;
}

void StoryState::buildMapScene(GameContext& ctx) {
    mapMade_ = true;
    // The drawer points into the old model, so it lets go before the model is replaced.
    drawer_.attach(nullptr);
    variants_.clear();
    mapModel_ = std::make_unique<scene::Model>();
    bool loaded = false;
    if (ctx.assets && ctx.textures) {
        const auto path = ctx.assets->modelPath("x", "map.x");
        std::error_code ec;
        loaded = std::filesystem::exists(path, ec) && mapModel_->load(path, *ctx.textures);
    }
    if (!loaded) {
        logWarn("story: map.glb missing");
        // A load that failed may have left something behind; a fresh empty model takes its place,
        // and drawPoints skips a model without nodes.
        mapModel_ = std::make_unique<scene::Model>();
    }
    drawer_.attach(mapModel_.get());

    for (int k = 0; k < 13; ++k) waterFrames_[size_t(k)] = storyTexture(ctx, fmt::format("water{:02d}.tga", k + 1));
    const auto find = [&](const std::string& name) { return mapModel_->findNode(name); };
    waterNodes_.clear();
    for (int k = 1; k <= 9; ++k)
        if (int n = find(fmt::format("Tacqua0{}", k)); n >= 0) waterNodes_.push_back(n);
    for (int d = 1; d <= 6; ++d) {
        District& district = districts_[size_t(d - 1)];
        district.houses = find(fmt::format("case0{}", d));
        // Parts that a district is not searched for stay at -1, which districtOf and
        // isDistrictPart turn away. Node names count from 1, the array from 0.
        district.plants = d == 3 || d == 4 ? -1 : find(fmt::format("veget0{}", d));
        district.streets = find(fmt::format("strade0{}", d));
        district.pavements = find(fmt::format("marciap0{}", d));
        district.concrete = d == 4 ? find(fmt::format("cemento0{}", d)) : -1;
        district.extras = d == 1 || d == 4 ? find(fmt::format("varie0{}", d)) : -1;
        district.arrows = find(fmt::format("frecce0{}", d));
        districtShown_[size_t(d - 1)] = false;
        districtState_[size_t(d - 1)] = 0;
    }
    floorNodes_.clear();
    for (int k = 1; k <= 4; ++k)
        if (int n = find(fmt::format("piano0{}", k)); n >= 0) floorNodes_.push_back(n);
    if (mode_ >= 0 && mode_ < 6) {
        // State 0 leaves a district's own colours, 1 is the current one that pulses, 2 is done.
        // The shown flag governs the arrows alone.
        districtShown_[size_t(mode_)] = true;
        districtState_[size_t(mode_)] = 1;
    }

    currentDistrict_ = colourBlock({1, 1, 1, 1}, {0.9f, 0.9f, 0.9f, 0}, {0, 0, 0, 0});
    doneDistrict_ = colourBlock({1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0});
    currentArrows_ = colourBlock({0.3f, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0});
    doneArrows_ = colourBlock({0.3f, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0});
    // The 0.7 is the floor's opacity: tintNode blends the floor with its alpha taken from the
    // diffuse colour.
    floor_ = colourBlock({1, 1, 1, 0.7f}, {0, 0, 0, 0}, {0, 0, 0, 0});
    pulseDown_ = true;

    if (ctx.audio && ctx.assets) {
        tallySound_ = ctx.audio->loadSound(ctx.assets->soundPath("hpoints1.wav"));
        // The voice is kept so that countEnded can stop it, or exit when the screen is left before
        // the count is over.
        if (tallySound_ >= 0) tallyVoice_ = ctx.audio->playSound(tallySound_, 0, 0, 0, true);
    }
    blink_ = 1;
}

bool StoryState::updateMap(GameContext& ctx, float dt, float ticks) {
    mapTime_ += dt;
    // Read before advance runs: the frame that ends the count still takes the counting branch
    // below, so the confirm that cuts the count short cannot also close the screen.
    const int step = tally_.step;
    if (step == 2) doneTime_ += dt;

    waterTimer_ += dt;
    if (waterTimer_ >= 0.08f) {
        // Starting again from zero moves the water one picture at most per update, however long
        // the frame was.
        waterTimer_ = 0;
        waterFrame_ = (waterFrame_ + 1) % 13;
    }

    blink_ += (blinkUp_ ? 0.05f : -0.05f) * ticks;
    if (blink_ >= 1) blink_ = 1, blinkUp_ = false;
    else if (blink_ <= 0) blink_ = 0, blinkUp_ = true;

    // Green and blue sink together while red stays at 1, so the district swings between white and
    // red, 50 ticks each way.
    const float f = 0.02f * ticks;
    float& green = currentDistrict_.diffuse[1];
    if (pulseDown_) {
        green -= f;
        if (green < 0) green = 0, pulseDown_ = false;
    } else {
        green += f;
        if (green >= 1) green = 1, pulseDown_ = true;
    }
    currentDistrict_.diffuse[2] = green;
    float& red = currentArrows_.emissive[0];
    // Runs against the district's pulse: the arrows glow brighter while green falls and dim while
    // it rises.
    red = pulseDown_ ? std::min(1.0f, red + f) : std::max(0.0f, red - f);

    if (step < 2) {
        if (tally_.advance(ctx.slots, dt, menuKeys_.confirm != 0)) countEnded(ctx);
        return true;
    }

    // The title stands for two seconds after the count, then slides 3 units a tick; the full 640
    // take about 213 ticks. Autoplay leaves once the slide is complete.
    if (holdTime_ <= 2) holdTime_ += dt;
    else slide_ = std::min(640.0f, slide_ + 3 * ticks);
    promptTime_ += dt;
    const bool anyKey = continuePrompt_ && ctx.input && ctx.input->anyKeyPressed();
    if (menuKeys_.confirm || anyKey || (autoplay_ && slide_ >= 640)) {
        finish(ctx);
        return false;
    }
    return true;
}

// Passes the mark on: this chapter's district becomes done, and the next one starts to pulse and
// shows its arrows. District 5 is the last and has no successor.
void StoryState::countEnded(GameContext& ctx) {
    if (tallyVoice_ >= 0 && ctx.audio) ctx.audio->stopVoice(tallyVoice_);
    tallyVoice_ = -1;
    if (mode_ < 0 || mode_ > 5) return;
    districtState_[size_t(mode_)] = 2;
    if (mode_ < 5) {
        districtState_[size_t(mode_ + 1)] = 1;
        districtShown_[size_t(mode_ + 1)] = true;
    }
}

void StoryState::glideCamera(float ticks) {
    // Each call covers a share of the distance still left, 1/50 for one tick, so the glide starts
    // fast and eases out. The cap at 1 keeps a frame of more than 50 ticks from overshooting.
    const float k = std::min(1.0f, ticks / 50);
    eye_ = eye_ + (eyeEnd_ - eye_) * k;
    target_ = target_ + (targetEnd_ - target_) * k;
}

int StoryState::districtOf(int node, int District::*kind) const {
    // Parts that were not found are stored as -1, so a negative node would match them.
    if (node < 0) return -1;
    for (int d = 0; d < 6; ++d)
        if (districts_[size_t(d)].*kind == node) return d;
    return -1;
}

// Arrows are left out on purpose: tintNode gives them colours of their own.
bool StoryState::isDistrictPart(int node, int d) const {
    const District& k = districts_[size_t(d)];
    return node >= 0 && (node == k.houses || node == k.plants || node == k.streets || node == k.pavements ||
                         node == k.concrete || node == k.extras);
}

// Colours go into a variant asked for by material and number: 1 and 2 for districts, 11 and 12 for
// arrows, 20 houses, 30 floor, 40 water. They are copied again on each call because updateMap
// keeps changing the current ones. A node that matches nothing keeps its material.
void StoryState::tintNode(int node, render::MeshInstance& instance) {
    MeshMaterial* v = nullptr;
    for (int d = 0; d < 6; ++d) {
        const int state = districtState_[size_t(d)];
        if (state != 1 && state != 2) continue;
        if (isDistrictPart(node, d)) {
            v = variants_.get(instance.material, state);
            copyColours(*v, state == 1 ? currentDistrict_ : doneDistrict_);
        } else if (node >= 0 && node == districts_[size_t(d)].arrows) {
            v = variants_.get(instance.material, 10 + state);
            copyColours(*v, state == 1 ? currentArrows_ : doneArrows_);
        }
    }
    if (districtOf(node, &District::houses) >= 0) {
        // Houses of a marked district keep the tinted variant chosen above and just gain the
        // highlight; a new variant here would lose the tint.
        if (!v) v = variants_.get(instance.material, 20);
        v->specularEnable = true;
    }
    if (node >= 0 && std::find(floorNodes_.begin(), floorNodes_.end(), node) != floorNodes_.end()) {
        v = variants_.get(instance.material, 30);
        copyColours(*v, floor_);
        v->depthWrite = false;
        v->blend = gl::BlendMode::Alpha;
        v->alphaSource = AlphaSource::Diffuse;
        instance.pass = render::DrawPass::Transparent;
    }
    if (node >= 0 && std::find(waterNodes_.begin(), waterNodes_.end(), node) != waterNodes_.end()) {
        if (!v) v = variants_.get(instance.material, 40);
        v->texture = waterFrames_[size_t(waterFrame_)];
    }
    if (v) instance.material = v;
}

// The size of the quad list beforehand tells which quads belong to this line, so just those are
// tagged and backed. Full alpha is forced in because callers also pass colours without any, such
// as 0xFF0000.
void StoryState::drawLine(render::RenderWorld& world, int font, std::string_view text, float x, float y, float spacing,
                          uint32_t colour) const {
    const size_t first = world.quads.size();
    drawText(world, font == 0 ? captionFont_ : titleFont_, text, x, y, spacing, colour | 0xFF000000u, 0, -1, false);
    for (size_t i = first; i < world.quads.size(); ++i) world.quads[i].kind = QuadKind::StoryText;
    backLine(world, first);
}

void StoryState::backLine(render::RenderWorld& world, size_t first) const {
    // Over the map's blocks and its grey ground a bare line does not read: in the classic
    // pipeline each line stands on a dark box. The modern pipeline's story map gathers the
    // lines into its own panel, each on a box of its own.
    if (!world.modern) backQuadsFrom(world, first, nullptr, 8, 4, 1);
}

void StoryState::drawPoints(GameContext& ctx) {
    render::RenderWorld& world = *ctx.world;
    world.camera.view = lookAt(eye_, {target_.x, 0, target_.z}, {0, 1, 0});
    float ratio = 0.75f;
    // Height over width: 0.75 suits 4:3, and a 1920 by 1080 window gives 0.5625. The lower bound
    // of 1 avoids a division by zero when the window has no size.
    if (ctx.settings && ctx.settings->widescreen && ctx.window)
        ratio = float(std::max(1, ctx.window->drawableHeight)) / float(std::max(1, ctx.window->drawableWidth));
    world.camera.projection = perspective(kHalfPi, ratio, 100, 2500);
    world.camera.eye = eye_;
    world.ambient = {0, 0, 0};

    render::SceneLight sun;
    sun.type = render::LightType::Directional;
    sun.diffuse = {2, 2, 2, 1};
    // 1.58 is 0.09 + 1 + 0.49, the squared length, so the direction comes out with length 1.
    sun.direction = Vec3{-0.3f, -1, 0.7f} / std::sqrt(1.58f);
    sun.range = 1e30f;
    world.lights.push_back(sun);

    if (drawer_.model() && !mapModel_->nodes.empty()) {
        drawer_.submitAll(
            world,
            [this](int node) {
                // Only arrows can be hidden; nodes that are not arrows give -1 and are drawn.
                const int d = districtOf(node, &District::arrows);
                return d < 0 || districtShown_[size_t(d)];
            },
            [this](int node, render::MeshInstance& instance) { tintNode(node, instance); });
    }

    const int step = tally_.step;
    world.overlayState.chapter = mode_;
    world.overlayState.time = mapTime_;
    world.overlayState.progress = step == 2 ? std::min(1.0f, doneTime_ / 1.5f) : 0.0f;

    const uint32_t blinkColour = packColour(blink_, 0, 0, 0);
    drawLine(world, 1, title_, 320 - halfWidth(titleFont_, title_, 1, 11.5f) - slide_, 50, 1,
             step == 2 ? 0xFF0000u : blinkColour);
    if (step < 2)
        drawLine(world, 0, tr(ctx, step == 0 ? "story.adding_stage_points" : "story.adding_lives_points"), 50 - slide_,
                 90, 2, 0xFFFFFFFFu);

    for (int i = 0; i < tally_.slotCount; ++i) {
        const float y = 150 + 50 * float(i);
        // A hero name that is not in the table falls back to the row of the slot's number.
        const int row = heroIndexByName(ctx.slots[i].hero);
        const char* hero = heroTable()[size_t(row >= 0 ? row : i % 4)].name;
        drawLine(world, 0, tr(ctx, fmt::format("story.{}_has", hero)), 50, y, -1, 0xFF0000FFu);
        std::string points;
        // The two numbers keep their sum while they count: 12000 + 40000 becomes 12083 + 39917
        // after a step of 83. At zero the form without a plus takes over.
        if (step == 0 && tally_.bonusLeft != 0)
            points = withCounts(tr(ctx, "story.points_plus"), tally_.shown[size_t(i)], tally_.bonusLeft);
        else if (step == 1 && tally_.lifeBonus[size_t(i)] != 0)
            points = withCounts(tr(ctx, "story.points_plus"), tally_.shown[size_t(i)], tally_.lifeBonus[size_t(i)]);
        else points = withCounts(tr(ctx, "story.points"), tally_.shown[size_t(i)], 0);
        drawLine(world, 0, points, 240, y, -1, 0xFF007FFFu);

        // What follows belongs to the screen and not to a player, so it is drawn once, with the
        // first slot, when the count is done.
        if (i != 0 || step != 2) continue;
        if (continuePrompt_ && blinkOn(promptTime_)) {
            const size_t first = world.quads.size();
            drawTextCentred(world, promptFont_, tr(ctx, "menu.press_any_key_to_continue"), 436);
            for (size_t q = first; q < world.quads.size(); ++q) world.quads[q].kind = QuadKind::StoryText;
            backLine(world, first);
        }
        const std::string& next = tr(ctx, "story.next_stage");
        const float x = captionFont_.atlas ? 320 - captionFont_.measure(next, 2) / 2 : 240;
        drawLine(world, 0, next, x, 350, 2, 0xFF0000FFu);
        drawLine(world, 1, nextStageName_, 320 - halfWidth(titleFont_, nextStageName_, 1, 11.5f), 400, 1, blinkColour);
    }
}

} // namespace vorn::frontend
