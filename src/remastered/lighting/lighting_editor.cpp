/*
 * Runs the editor as a loop between the side window and the stage. Entering builds the base look,
 * loads the stage and opens the link; each update handles the waiting messages, moves the camera
 * and advances the stage, and render reports back. Two flags join the steps: moved_ lets many
 * route messages cost one move, and dirty_ asks for one report after the stage is drawn. Tracks
 * are read against the base look, so that must be complete, with the stage's fog in it, before the
 * final reading.
 */
#include "remastered/lighting/lighting_editor.h"

#include <cctype>
#include <exception>
#include <stdexcept>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/core/atomic_file.h"
#include "app/core/json_util.h"
#include "app/core/log.h"
#include "app/core/settings.h"
#include "app/core/switches.h"
#include "app/device/input.h"
#include "app/device/mouse_watch.h"
#include "app/device/window.h"
#include "app/game/game_context.h"
#include "gameplay/stage/stage.h"
#include "platform/paths.h"
#include "remastered/lighting/editor_requests.h"
#include "remastered/settings/modern_settings.h"
#include "render/world/render_world.h"

namespace vorn::remastered {
namespace {

using nlohmann::json;

constexpr int kDefaultPort = 47821;

json vec3Json(const Vec3& v) { return json::array({double(v.x), double(v.y), double(v.z)}); }

json defaultDocument(const std::string& stageId) { return {{"stage", stageId}, {"keys", json::array()}}; }

} // namespace

// Kept here because the header only forward-declares json; the destructor has to stay in this file
// for the same reason.
struct LightingEditorState::Documents {
    json track; // as read on entering, else the default document
};

int lightingEditorPort() {
    const char* text = switches::text(Switch::LightingPort);
    if (!text) return kDefaultPort;
    long port = 0;
    // Reading stops at the first character that is no digit, so "80x" gives 80. The limit below
    // also keeps the number from overflowing: "999999999" stops at 99999.
    for (const char* c = text; std::isdigit(static_cast<unsigned char>(*c)); ++c) {
        port = port * 10 + (*c - '0');
        if (port > 65536) break; // no port; listening says so
    }
    return int(port);
}

std::unique_ptr<GameState> LightingEditorState::create(GameContext&, const std::string& stageId,
                                                       const std::filesystem::path& remasterRoot) {
    return std::make_unique<LightingEditorState>(stageId, remasterRoot);
}

LightingEditorState::LightingEditorState(std::string stageId, std::filesystem::path remasterRoot)
    : stageId_(std::move(stageId)), remasterRoot_(std::move(remasterRoot)), docs_(std::make_unique<Documents>()) {}

// Does the work of exit again for a state destroyed without it. The mouse watch must go first: its
// callback writes to mouseInput_, which is declared later and would otherwise be destroyed before
// it. The live track is cleared only when it belongs to this stage, so that another stage's
// override survives.
LightingEditorState::~LightingEditorState() {
    mouse_.reset();
    link_.close();
    if (liveTrackOverride().set && liveTrackOverride().stageId == stageId_) clearLiveTrack();
    stage_.reset();
}

// Shows a document from the disk, where single refused values fall back to the base look with a
// warning. This is milder than a track sent by the side window, which is refused whole. In both
// outcomes the live override is set at the end.
void LightingEditorState::showTrack(const json& document) {
    try {
        std::vector<std::string> refused;
        shown_ = LightingTracks::readTrack(document, baseLook_, baseExtras_, &refused);
        for (const std::string& r : refused)
            logWarn("lighting editor: {}: {}: the base value kept", trackFile_.string(), r);
    } catch (const std::exception& e) {
        logWarn("lighting editor: {}: {}", trackFile_.string(), e.what());
        // The callers pass docs_->track itself, so this replaces the document being read as well;
        // it must not be used after this point. The side window will then be given the default
        // document.
        docs_->track = defaultDocument(stageId_);
        shown_ = LightingTrack();
        shown_.extras = baseExtras_;
    }
    setLiveTrack(stageId_, shown_);
}

// Needs a loaded stage. A missing or mistyped entry leaves the switch or the colour at its default
// and start or end at 0; in a colour of three, an entry that is no number becomes 0.
void LightingEditorState::readStageFog() {
    const Json& f = jsonChild(*stage_->definition->json, "fog");
    WorldFog fog;
    if (const auto e = f.find("enabled"); e != f.end() && e->is_boolean()) fog.on = e->get<bool>();
    fog.start = jsonNumberOr(f, "start", 0);
    fog.end = jsonNumberOr(f, "end", 0);
    if (const auto c = f.find("color"); c != f.end() && c->is_array() && c->size() == 3)
        for (size_t i = 0; i < 3; ++i) fog.color[i] = (*c)[i].is_number() ? (*c)[i].get<float>() : 0.0f;
    baseLook_.applyWorldFog(fog);
}

void LightingEditorState::enter(GameContext& ctx) {
    if (ctx.window) ctx.window->showMousePointer(true);
    trackFile_ = lightingDir(remasterRoot_) / (stageId_ + ".json");
    const ModernSettings settings = ctx.settings ? readModernSettings(*ctx.settings) : ModernSettings();
    baseLook_ = Look::fromSettings(settings);
    baseExtras_ = LookExtras::fromSettings(settings);
    docs_->track = defaultDocument(stageId_);
    std::error_code ec;
    // An id that is not plain never reaches the disk; the default document is used for it.
    if (plainStageId(stageId_) && std::filesystem::exists(trackFile_, ec)) {
        json document;
        std::string why;
        if (readTrackFile(trackFile_, document, why)) docs_->track = std::move(document);
        else logWarn("lighting editor: {}: {}", trackFile_.string(), why);
    }
    // Puts the override in place before the stage loads, with a base look that still lacks the
    // stage's fog.
    showTrack(docs_->track);

    stage_ = std::make_unique<gameplay::Stage>(ctx, stageId_);
    stage_->sceneryOnly = true;
    if (!stage_->load()) {
        logError("lighting editor: stage {} did not load", stageId_);
        // Without a stage, update and render return at once, and the link is never opened.
        stage_.reset();
        ctx.quit = true;
        return;
    }
    readStageFog();
    // Read a second time because the fog has changed the base look, which fills in whatever the
    // track leaves to it.
    showTrack(docs_->track);

    const gameplay::StageDef& def = *stage_->definition;
    routes_ = gameplay::stageRoutes(def);
    // There is always at least one route, as goToRoutePosition indexes the list without asking.
    if (routes_.empty()) routes_ = {{0}};
    lengths_.clear();
    // Indexed by checkpoint number, not by position on a route.
    for (size_t i = 0; i < def.checkpoints.size(); ++i) lengths_.push_back(def.checkpointStart(int32_t(i)).length);
    goToRoutePosition();

    const int port = lightingEditorPort();
    std::string why;
    // A failure here is only logged; the stage is still shown and the keys and mouse work. With
    // port 0 the log line names the port really taken, by asking the link.
    if (link_.listen(port, why)) logInfo("lighting editor: stage {}, listening on 127.0.0.1:{}", stageId_, link_.port());
    else logError("lighting editor: cannot listen on 127.0.0.1:{}", port);
    // Events are only gathered here; update applies them to the camera once a frame.
    mouse_ = std::make_unique<MouseWatch>([this](const MouseEvent& e) { mouseInput_.take(e); });
}

// The mouse watch ends before anything else, as in the destructor, and the override is cleared
// whatever stage it names.
void LightingEditorState::exit(GameContext&) {
    mouse_.reset();
    link_.close();
    clearLiveTrack();
    stage_.reset();
}

// Turns the wished route and distance into a place on the stage. placeOnRoute's answer is written
// back, so the members hold the place really shown. Needs routes_, lengths_ and a loaded stage.
void LightingEditorState::goToRoutePosition() {
    const RoutePlace place = placeOnRoute(routes_, routeIndex_, distance_, lengths_);
    routeIndex_ = place.route;
    distance_ = place.distance;
    checkpoint_ = place.checkpoint;
    fraction_ = place.fraction;
    const std::vector<int32_t>& route = routes_[size_t(routeIndex_)];
    // The stage gets the checkpoints up to and including the current one: on route 0, 2, 5 with
    // index 1 it is given 0, 2, and the fraction applies to the 2.
    stage_->setRoute(std::vector<int>(route.begin(), route.begin() + std::ptrdiff_t(place.index) + 1), fraction_);
    const gameplay::StageDef& def = *stage_->definition;
    const gameplay::CheckpointPath path = def.checkpointStart(checkpoint_);
    // A straight line between the checkpoint's ends; its height is then replaced by the floor's,
    // since the path's own may differ.
    Vec3 point = path.start + (path.end - path.start) * fraction_;
    point.y = def.floorAt(checkpoint_, point.x, point.z);
    const gameplay::CameraPlacement framed = gameplay::stageCameraFor(def, checkpoint_, point);
    camera_.pathEye = framed.eye;
    camera_.pathTarget = framed.target;
    placeCamera();
}

// Every change to the offsets or the path camera has to pass through here to reach the stage.
void LightingEditorState::placeCamera() {
    camera_.place();
    stage_->setCamera(camera_.eye, camera_.target);
}

void LightingEditorState::update(GameContext& ctx, float dt, float ticks) {
    if (!stage_) return;
    std::vector<json> messages;
    const EditorLink::Poll poll = link_.poll(messages);
    // The greeting goes out before any message is answered, and the flag makes render follow it
    // with the first report.
    if (poll.connectedNow) {
        link_.send(helloMessage());
        dirty_ = true;
    }
    for (const json& m : messages) handleMessage(ctx, m);
    // After the loop, so that only the last of several route positions moves the stage.
    if (moved_) {
        moved_ = false;
        goToRoutePosition();
    }
    // Checked after the messages, so those that came with the parting are still handled.
    if (poll.wentAway) {
        logInfo("lighting editor: the side window went away");
        ctx.quit = true;
    }
    if (ctx.input && ctx.input->keyPressed(Key::Escape)) ctx.quit = true;
    if (ctx.input && ctx.input->keyPressed(Key::Home)) {
        camera_.resetOffsets();
        dirty_ = true;
    }
    if (mouseInput_.applyTo(camera_)) dirty_ = true;
    // Placed before the stage's update, which thus runs with this frame's camera.
    placeCamera();
    cameraFile(dt);
    stage_->update(dt, ticks);
}

void LightingEditorState::render(GameContext& ctx) {
    if (!stage_ || !ctx.world) return;
    stage_->render(*ctx.world);
    // Sent after the stage has drawn, because the report evaluates the look from the world's stage
    // data. While nobody is connected the flag stays set and the report waits.
    if (dirty_ && link_.connected()) {
        dirty_ = false;
        link_.send(atMessage(*ctx.world));
    }
}

void LightingEditorState::handleMessage(GameContext& ctx, const json& message) {
    // Set even for a message that turns out bad, so each frame with messages is answered by a
    // report of the state as it now is.
    dirty_ = true;
    try {
        const EditorRequest r = readEditorRequest(message);
        switch (r.op) {
        case EditorRequest::Op::Track: {
            // A track with a value that no look can use is refused whole, as any other bad
            // message: the side window is told which key, and the track shown stays.
            std::vector<std::string> refused;
            // Read into a local first: when a value is refused, the throw leaves shown_ and the
            // live override untouched.
            LightingTrack track = LightingTracks::readTrack(*r.track, baseLook_, baseExtras_, &refused);
            if (!refused.empty()) throw std::domain_error(refused.front());
            shown_ = std::move(track);
            setLiveTrack(stageId_, shown_);
            break;
        }
        case EditorRequest::Op::Goto: {
            // Clamped at once; the stage and the camera follow once all of the frame's
            // messages are handled (a side window dragging along the route sends many).
            const RoutePlace place =
                placeOnRoute(routes_, r.route.value_or(routeIndex_), r.distance.value_or(distance_), lengths_);
            // checkpoint_ and fraction_ still name the old place until goToRoutePosition runs.
            routeIndex_ = place.route;
            distance_ = place.distance;
            moved_ = true;
            break;
        }
        case EditorRequest::Op::Camera:
            // The reset comes first, so a message with both a reset and a yaw ends with that yaw
            // and the other offsets cleared. Values left out keep what they were.
            if (r.reset) camera_.resetOffsets();
            camera_.yaw = r.yaw.value_or(camera_.yaw);
            camera_.pitch = r.pitch.value_or(camera_.pitch);
            camera_.zoom = r.zoom.value_or(camera_.zoom);
            camera_.pan = r.pan.value_or(camera_.pan);
            placeCamera();
            break;
        case EditorRequest::Op::Explode: {
            const int blown = stage_->explosions.blowUpCars(*stage_);
            const Json& block = jsonChild(*stage_->definition->json, "carExplosions");
            const auto props = block.find("props");
            // The total is what the stage's definition lists, 0 without such a list; the number
            // blown up comes from the stage itself.
            const int count = props != block.end() && props->is_array() ? int(props->size()) : 0;
            link_.send({{"op", "exploded"}, {"blown", blown}, {"cars", count}});
            break;
        }
        case EditorRequest::Op::Shot:
            ctx.shotRequest = r.file;
            break;
        case EditorRequest::Op::Quit:
            ctx.quit = true;
            break;
        case EditorRequest::Op::Unknown:
            link_.warnAboutMessage("unknown message '" + r.opText + "'");
            break;
        }
    } catch (const std::exception& e) {
        // One bad message costs a warning to the side window, not the editor; the next is handled
        // as usual.
        link_.warnAboutMessage(std::string("bad message: ") + e.what());
    }
}

json LightingEditorState::helloMessage() const {
    json routes = json::array();
    const gameplay::StageDef& def = *stage_->definition;
    for (const std::vector<int32_t>& r : routes_) {
        json lengths = json::array(), forks = json::array();
        for (const int32_t c : r) {
            // A checkpoint number outside the table is given length 0, so the lengths always match
            // the checkpoints one for one.
            lengths.push_back(double(c >= 0 && size_t(c) < lengths_.size() ? lengths_[size_t(c)] : 0.0f));
            // A checkpoint counts as a fork when nextCheckpoint also names a second successor.
            if (def.nextCheckpoint(c).second >= 0) forks.push_back(c);
        }
        routes.push_back({{"checkpoints", r}, {"lengths", lengths}, {"forks", forks}});
    }
    return {{"op", "hello"},
            {"stage", stageId_},
            {"file", trackFile_.string()},
            {"routes", routes},
            {"defaults", writeLook(baseLook_)},
            {"lookDefaults", writeLookExtras(baseExtras_)},
            {"track", docs_->track}};
}

// "values" is the track evaluated for the current stage data, so it changes along the route even
// when the track does not.
json LightingEditorState::atMessage(const render::RenderWorld& world) const {
    return {{"op", "at"},
            {"route", routeIndex_},
            {"s", double(distance_)},
            {"checkpoint", checkpoint_},
            {"along", double(fraction_)},
            {"values", writeLook(shown_.evaluate(world.stageData, baseLook_))},
            {"eye", vec3Json(camera_.eye)},
            {"target", vec3Json(camera_.target)},
            {"pathEye", vec3Json(camera_.pathEye)},
            {"pathTarget", vec3Json(camera_.pathTarget)},
            {"free", camera_.free()},
            {"offsets",
             {{"yaw", double(camera_.yaw)},
              {"pitch", double(camera_.pitch)},
              {"zoom", double(camera_.zoom)},
              {"pan", vec3Json(camera_.pan)}}},
            {"look", writeLookExtras(shown_.extras)}};
}

void LightingEditorState::cameraFile(float dt) {
    const json doc = {{"stage", stageId_},
                      {"route", routeIndex_},
                      {"s", double(distance_)},
                      {"yaw", double(camera_.yaw)},
                      {"pitch", double(camera_.pitch)},
                      {"zoom", double(camera_.zoom)},
                      {"pan", vec3Json(camera_.pan)},
                      {"eye", vec3Json(camera_.eye)},
                      {"target", vec3Json(camera_.target)}};
    // One text serves for noticing changes and for the log; the file gets an indented form of the
    // same document.
    const std::string compact = doc.dump();
    // Called every frame, but the log line and the file follow only when cameraText_ lets this
    // text through.
    if (!cameraText_.settle(compact, dt)) return;
    logInfo("lighting editor: camera {}", compact);
    const std::filesystem::path exe = platform::executableFile();
    if (exe.empty()) return;
    // Beside the executable, never through a link: whatever a link there leads to is not
    // the editor's to replace.
    const std::filesystem::path file = exe.parent_path() / "lighting_camera.json";
    std::string error;
    if (!writeFileAtomically(file, doc.dump(1) + "\n", error, platform::Links::Refuse))
        logWarn("lighting editor: {} not written ({})", file.string(), error);
}

} // namespace vorn::remastered
