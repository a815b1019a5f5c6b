/*
 * Turns game events into JSON payloads and takes them to the endpoint through one queue, shared by
 * two threads under mutex_. The constructor loads the events an earlier run kept, then starts the
 * thread; enqueue appends behind them and wakes sendLoop, which posts the front event and removes
 * it once the server has answered. The first failed post ends sending for the run, and later
 * events only gather in the queue. shutdown joins the thread before keepPending writes what is
 * left. quit has to come before shutdown: an event queued afterwards is neither posted nor kept.
 */
#include "update/stats_sender.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/core/atomic_file.h"
#include "app/core/file_read.h"
#include "app/core/file_write.h"
#include "app/core/log.h"
#include "app/core/switches.h"
#include "platform/system.h"
#include "platform/threads.h"
#include "update/update_files.h"

namespace vorn::update {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A time stored as a decimal, cut toward zero and held to the 64-bit range (a plain
// conversion of a number beyond it would be undefined).
int64_t wholeTime(double t) {
    // The literal is 2 to the power 63, which a double holds exactly. The largest int64_t is one
    // less and has no double of its own, so the bound itself must already be caught.
    if (t >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (t <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return int64_t(t);
}

constexpr size_t kQueueMax = 500;
constexpr const char* kPendingFile = "stats_pending.jsonl";
constexpr const char* kRunningFile = "stats_running";

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double tenths(double v) { return std::round(v * 10.0) / 10.0; }

// With indent -1 the text has no line breaks, which the pending file's one event per line relies
// on. The replace handler substitutes invalid UTF-8, where dump would otherwise throw.
std::string compact(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// A server's words in the log: no control characters, so that they cannot forge lines.
std::string printable(const std::string& s, size_t max) {
    std::string out = s.substr(0, max);
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would count as negative and
    // be blanked.
    for (char& c : out)
        if ((unsigned char)c < 0x20 || c == 0x7f) c = ' ';
    return out;
}

std::string pendingLine(const json& payload, int64_t time) {
    return compact(json{{"payload", payload}, {"time", time}}) + "\n";
}

// Every event carries an id of its own among its fields, kept with it in the pending file: an
// event whose answer never came (the server took it, then the post was cancelled) is posted
// again at the next start, and the server can tell the copy by the id.
constexpr const char* kEventId = "eventId";

void giveEventId(json& data) {
    if (data.is_object() && !data.contains(kEventId)) data[kEventId] = makeClientId();
}

} // namespace

std::string makeClientId() {
    unsigned char b[16];
    if (!platform::randomBytes(b, sizeof b)) {
        std::random_device rd;
        // Without the system's random bytes, four 32-bit draws fill the sixteen, low byte first.
        for (int i = 0; i < 16; i += 4) {
            uint32_t v = rd();
            for (int k = 0; k < 4; ++k) b[i + k] = (unsigned char)(v >> (8 * k));
        }
    }
    // The version goes in the high half of byte 6 and the variant in the top two bits of byte 8:
    // random 0xA7 and 0xE1 become 0x47 and 0xA1.
    b[6] = (unsigned char)((b[6] & 0x0F) | 0x40);
    b[8] = (unsigned char)((b[8] & 0x3F) | 0x80);
    std::string out;
    static const char* digits = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        // Hyphens before these bytes group the digits 8-4-4-4-12, so 32 digits and 4 hyphens make
        // 36 characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[b[i] >> 4];
        out += digits[b[i] & 15];
    }
    return out;
}

StatsSender::StatsSender(StatsSource source, const fs::path& folder, const std::string& title,
                         const std::string& version, const std::string& statsId, bool consent)
    : endpoint_(std::move(source.endpoint)),
      siteId_(std::move(source.siteId)),
      hostname_(std::move(source.host)),
      caFile_(std::move(source.caFile)),
      folder_(folder),
      title_(title),
      version_(version) {
    if (statsId.empty()) {
        clientId_ = makeClientId();
        clientIdIsNew_ = true;
    } else {
        clientId_ = statsId;
    }
    agentLine_ = title_ + "/" + version_ + " (" + platform::systemVersion() + ")";
    startTime_ = nowSeconds();
    std::error_code ec;
    fs::create_directories(folder_, ec);
    // Looked up before this run writes its own marker just below; the other way round, each start
    // would seem to follow a crash.
    crashedBefore_ = pathExists(folder_ / kRunningFile);
    {
        // The marker is only a hint for the next run: one that cannot be written goes unsaid.
        std::string why;
        (void)writeRegularFile(folder_ / kRunningFile, fmt::format("{}", startTime_), platform::Links::Follow, why);
    }
    consent_ = consent;
    if (consent) loadPending();
    else fs::remove(folder_ / kPendingFile, ec);
    // Started last, because sendLoop uses the members set above and should find the kept events
    // already at the front of the queue.
    thread_ = platform::startThread([this] { sendLoop(); });
    logInfo("stats: {} {}{}{}", endpoint_, consent ? "on" : "off (SEND STATISTICS)",
            clientIdIsNew_ ? ", a new random number" : "",
            crashedBefore_ ? ", the last run did not reach its quit" : "");
}

StatsSender::~StatsSender() { shutdown(); }

void StatsSender::push(Event e) {
    // At 500 events the oldest makes room for the newest. That may be the one being posted at this
    // moment, which is why sendLoop compares sequence numbers before it pops.
    if (queue_.size() >= kQueueMax) queue_.pop_front();
    queue_.push_back(std::move(e));
}

void StatsSender::loadPending() {
    std::lock_guard lock(mutex_);
    std::string text, why;
    if (readRegularFile(folder_ / kPendingFile, text, why) != FileRead::Read) return;
    std::istringstream in(text);
    int count = 0;
    std::string line;
    while (std::getline(in, line)) {
        try {
            json j = json::parse(line);
            if (!j.is_object() || !j.contains("payload") || !j.contains("time") || !j["time"].is_number()) continue;
            const int64_t time =
                j["time"].is_number_float() ? wholeTime(j["time"].get<double>()) : j["time"].get<int64_t>();
            json& payload = j["payload"];
            // Kept by a build whose events had no id: they get theirs now, and keep it.
            if (payload.is_object() && payload.contains("data")) giveEventId(payload["data"]);
            push(Event{std::make_shared<const json>(std::move(payload)), time, ++lastSequence_});
            ++count;
        } catch (const std::exception&) {
            // A damaged line is skipped.
        }
    }
    // The file stays until these events have been posted (or written again at shutdown), so a
    // run that ends early loses none of them.
    lastKeptSequence_ = lastSequence_;
    // Sequence numbers tell kept events from new ones: three events read back get 1 to 3,
    // lastKeptSequence_ is 3, and this run's first event gets 4.
    pendingFileHolds_ = count > 0;
    if (count > 0) logInfo("stats: {} events kept from before", count);
}

void StatsSender::setScreenAndLanguage(const std::string& screen, const std::string& language) {
    screen_ = screen;
    language_ = language;
}

void StatsSender::enqueue(const std::string& name, const std::string& url, json data) {
    // Read without the mutex, which is why consent_ is atomic.
    if (!consent_) return;
    if (!data.is_object()) data = json::object();
    data["version"] = version_;
    giveEventId(data);
    json payload = {{"website", siteId_}, {"hostname", hostname_}, {"url", url},  {"title", title_},
                    {"name", name},       {"id", clientId_},       {"data", data}};
    if (!screen_.empty()) payload["screen"] = screen_;
    if (!language_.empty()) payload["language"] = language_;
    {
        std::lock_guard lock(mutex_);
        push(Event{std::make_shared<const json>(std::move(payload)), nowSeconds(), ++lastSequence_});
    }
    wake_.notify_one();
}

void StatsSender::start(const json& fields) {
    json data = fields.is_object() ? fields : json::object();
    data["windows"] = platform::systemVersion();
    data["crashed"] = crashedBefore_;
    data["firstRun"] = clientIdIsNew_;
    enqueue("start", "/start", std::move(data));
}

void StatsSender::stageBegin(const std::string& stage, int stageIndex, const std::string& hero, int players) {
    // furthestIndex_ starts at -1, so a stage with index 0 counts. Replaying an earlier or the
    // same stage leaves the name as it is.
    if (stageIndex > furthestIndex_) {
        furthestIndex_ = stageIndex;
        furthestStage_ = stage;
    }
    enqueue("stage", "/stage/" + stage, {{"stage", stage}, {"hero", hero}, {"players", players}});
}

void StatsSender::stageEnd(const std::string& stage, const std::string& hero, const std::string& result, int checkpoint,
                           float minutes) {
    enqueue("stage_end", "/stage/" + stage + "/" + result,
            {{"stage", stage},
             {"hero", hero},
             {"result", result},
             {"checkpoint", checkpoint},
             {"minutes", tenths(minutes)}});
}

void StatsSender::demoEnd(const std::string& hero, int points) {
    demoEnded_ = true;
    enqueue("demo_end", "/demo-end", {{"hero", hero}, {"points", points}});
}

void StatsSender::quit() {
    // Seconds become minutes with one decimal: 754 s is 12.57 and is sent as 12.6.
    json data = {{"minutes", tenths(double(nowSeconds() - startTime_) / 60.0)},
                 {"furthest", furthestStage_.empty() ? std::string("none") : furthestStage_},
                 {"demoEnd", demoEnded_}};
    // The mean rate over stage time, left out when 5 seconds or less were measured: 600 frames in
    // 10 s give 60.
    if (stageSeconds_ > 5.0) data["fps"] = tenths(double(stageFrames_) / stageSeconds_);
    enqueue("quit", "/quit", std::move(data));
    std::error_code ec;
    fs::remove(folder_ / kRunningFile, ec);
}

void StatsSender::addFrameTime(float dt, bool inStage) {
    // Written as a negation so that a NaN is turned away too. A frame longer than a second, such
    // as a long stall, does not count toward the average.
    if (!inStage || !(dt > 0.0f) || dt > 1.0f) return;
    ++stageFrames_;
    stageSeconds_ += dt;
}

void StatsSender::setEnabled(bool on) {
    {
        std::lock_guard lock(mutex_);
        consent_ = on;
        if (!on) {
            // A post may be under way without the lock; when it returns, sendLoop finds its event
            // gone from the queue and pops nothing.
            queue_.clear();
            pendingFileHolds_ = false;
            std::error_code ec;
            fs::remove(folder_ / kPendingFile, ec);
        }
    }
    logInfo("stats: {}", on ? "on" : "off (SEND STATISTICS): nothing sent, nothing kept");
    wake_.notify_all();
}

bool StatsSender::post(const Event& e) {
    json payload = *e.payload;
    const int64_t now = nowSeconds();
    // An event older than 30 seconds carries the time it happened, since it may come from an
    // earlier run; a fresher one goes without a timestamp.
    if (e.time < now - 30) payload["timestamp"] = e.time; // no overflow for any stored time
    const std::string body = compact(json{{"type", "event"}, {"payload", payload}});
    HttpOptions options;
    options.agent = agentLine_;
    options.connectTimeoutMs = 4000;
    options.transferTimeoutMs = 8000;
    options.abort = &abort_;
    options.caFile = caFile_;
    std::string response;
    const HttpResult r = httpPost(endpoint_, options, "application/json", body, &response);
    const std::string name = payload.value("name", std::string());
    // An answer from 1 to 499 settles the event, even a refusal: a 400 is logged and dropped, as
    // the same body would be posted again. A 503 or no status returns false, and the event stays
    // queued.
    if (r.status >= 1 && r.status <= 499) {
        if (r.ok()) logDebug("stats: '{}' sent", name);
        else logWarn("stats: '{}' refused: {} {}", name, printable(r.error, 200), printable(response, 200));
        return true;
    }
    const std::string reason = !r.error.empty() ? r.error : fmt::format("HTTP {}", r.status);
    logInfo("stats: '{}' not sent ({}): kept for the next start", name, reason);
    return false;
}

void StatsSender::sendLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Stopping wakes the thread but does not end it at once: while events remain and posts
        // succeed it goes on, until the queue is empty or a post fails.
        wake_.wait(lock, [this] { return stopping_ || (!queue_.empty() && !offline_ && consent_); });
        if (!queue_.empty() && !offline_ && consent_) {
            // A copy, because the queue can change while the lock is released for the post; its
            // shared pointer keeps the payload alive even if the queue is cleared.
            const Event e = queue_.front();
            lock.unlock();
            const bool posted = post(e);
            lock.lock();
            if (posted) {
                if (!queue_.empty() && queue_.front().sequence == e.sequence) queue_.pop_front();
                // Events read back from the pending file leave it once they are all posted; until
                // then it holds those still to go.
                if (pendingFileHolds_ && e.sequence <= lastKeptSequence_) {
                    // With events 1 to 3 read back, the file holds 2 and 3 after the first post
                    // and is removed after the third. Newer events are left to keepPending. The
                    // lock is held throughout, so setEnabled cannot remove the file halfway and
                    // have it written again.
                    std::string text;
                    for (const Event& q : queue_)
                        if (q.sequence <= lastKeptSequence_) text += pendingLine(*q.payload, q.time);
                    std::error_code ec;
                    std::string why;
                    if (text.empty()) {
                        fs::remove(folder_ / kPendingFile, ec);
                        pendingFileHolds_ = false;
                    } else {
                        writeFileAtomically(folder_ / kPendingFile, text, why);
                    }
                }
                continue;
            }
            // Nothing sets this back, so one failure stops posting until the next start; the
            // failed event keeps its place at the front.
            offline_ = true;
            if (stopping_) return;
            continue;
        }
        if (stopping_) return;
    }
}

void StatsSender::keepPending() {
    std::lock_guard lock(mutex_);
    std::error_code ec;
    // An empty queue must also clear the file, or events already posted would be read back at the
    // next start.
    if (queue_.empty()) {
        fs::remove(folder_ / kPendingFile, ec);
        return;
    }
    std::string text;
    for (const Event& e : queue_) text += pendingLine(*e.payload, e.time);
    std::string why;
    writeFileAtomically(folder_ / kPendingFile, text, why);
    logInfo("stats: {} events kept for the next start", queue_.size());
}

void StatsSender::shutdown() {
    // The destructor calls this as well, so a second call has to do nothing.
    if (shutDown_) return;
    shutDown_ = true;
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so that the sender cannot miss the wake-up between testing its
        // condition and falling asleep.
        stopping_ = true;
    }
    wake_.notify_all();
    const auto began = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            // Waiting ends early when nothing more can go out. The lock is dropped before each 20
            // ms sleep, since the sender needs it to take and remove events.
            if (queue_.empty() || offline_ || !consent_ ||
                std::chrono::steady_clock::now() - began >= std::chrono::milliseconds(1500))
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Cancelled before the join, which could otherwise wait for the post's own time limits of 4
    // and 8 seconds.
    abort_.abort();
    if (thread_.joinable()) thread_.join();
    // Runs after the join, so no post can still remove an event while the file is written.
    if (consent_) keepPending();
}

std::unique_ptr<StatsSender> makeStatsSender(StatsSource source, bool installed, const fs::path& folder,
                                             const std::string& title, const std::string& version,
                                             const std::string& statsId, bool consent) {
    const bool urlSwitch = switches::nonEmpty(Switch::StatsUrl);
    // The switch's address replaces the source's first, so the checks below judge the address that
    // will be used. It also lets a copy that is not installed send.
    if (urlSwitch) source.endpoint = switches::text(Switch::StatsUrl);
    if (source.endpoint.empty() || source.siteId.empty()) return nullptr;
    if (!installed && !urlSwitch) return nullptr;
    if (switches::set(Switch::StatsOff)) return nullptr;
    // The events carry the client id and the machine's details: they go only over https, or
    // to a server on this PC.
    if (!isSecureOrLoopback(source.endpoint)) {
        logWarn("stats: off: {} is neither https nor this PC", source.endpoint);
        return nullptr;
    }
    return std::make_unique<StatsSender>(std::move(source), folder, title, version, statsId, consent);
}

} // namespace vorn::update
