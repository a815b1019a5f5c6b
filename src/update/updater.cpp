/*
 * Finds a newer release, offers it, and on request downloads it into ".update" below the install
 * folder, where it waits for the next start. One worker thread runs check(), sleeps until the
 * player chooses or stop() is called, then runs doDownload(). Trust passes down a chain: a key
 * vouches for the channel file, the channel file for the manifest by its digest, and the manifest
 * for each file. mutex_ guards the texts, the target and the choice shared with the caller's
 * thread, while progress is read without it. A file gets its final name only after its content was
 * verified, and ready.json is written last.
 */
#include "update/updater.h"

#include <cerrno>
#include <fcntl.h>
#include <set>
#include <system_error>
#include <unistd.h>

#include <lzma.h>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "platform/files.h"
#include "platform/threads.h"
#include "update/http.h"
#include "update/test_cut.h"

namespace vorn::update {
namespace fs = std::filesystem;

namespace {

// Upper bounds handed to httpGetText for the three texts, 1 MiB, 4 KiB and 64 MiB, as they are
// held in memory whole.
constexpr uint64_t kChannelMax = 1048576, kSignatureMax = 4096, kManifestMax = 67108864;
constexpr uint64_t kDictionaryLimit = 67108864;
// The decoder's memory limit: the dictionary limit and room for the decoder's own state.
constexpr uint64_t kDecoderMemory = kDictionaryLimit + (1u << 20);
constexpr size_t kOutputBuffer = 1u << 20;
// Space that must stay free beyond the files themselves, 64 MiB.
constexpr uint64_t kSpareSpace = 67108864;

uint64_t countedSize(const UpdateFileEntry& e) { return e.packedSize ? e.packedSize : e.size; }

// A file written from start to end; a write error is remembered, not thrown.
class OutFile {
public:
    explicit OutFile(const fs::path& path) {
        // The error is ignored here: without the folder the open below fails, and failed_ records
        // that.
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        // Never through a link, never waiting on a pipe that stands at the name.
        fd_ = platform::openRegularFileForWriting(path, {platform::WriteMode::Replace, platform::Links::Refuse}).fd;
        failed_ = fd_ < 0;
    }
    // Closes on early returns as well. After an explicit close() the descriptor is -1 and this
    // does nothing.
    ~OutFile() { close(); }
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;
    bool isOpen() const { return fd_ >= 0; }
    // Opened, and every write and the flush went through.
    bool ok() const { return !failed_; }
    void write(const void* data, size_t n) {
        // After the first failure nothing more is written, so callers may go on calling and ask
        // ok() once at the end.
        if (!failed_ && platform::writeAll(fd_, std::string_view(static_cast<const char*>(data), n)) != 0)
            failed_ = true;
    }
    // Flushed to the disk before it is closed: a staged file is whole or it is not there.
    void close() {
        if (fd_ < 0) return;
        // A failed flush marks the file as failed, but the descriptor is still closed below.
        if (::fsync(fd_) != 0) failed_ = true;
        if (::close(fd_) != 0) failed_ = true;
        fd_ = -1;
    }

private:
    int fd_ = -1;
    bool failed_ = false;
};

// Copies source to target, true when the copy has the entry's size and digest.
bool copyVerified(const fs::path& source, const fs::path& target, const UpdateFileEntry& entry) {
    int in = platform::openRegularFile(source).fd; // a pipe or a device is never waited on
    if (in < 0) return false;
    OutFile out(target);
    Digest digest;
    uint64_t count = 0;
    std::vector<char> buffer(1u << 20);
    bool readOk = true;
    for (;;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readOk = false;
        if (n <= 0) break;
        digest.update(buffer.data(), size_t(n));
        out.write(buffer.data(), size_t(n));
        count += uint64_t(n);
    }
    ::close(in);
    // Closed before ok() is asked, because the flush can still fail. On false a partial target may
    // remain, which the caller removes.
    out.close();
    return readOk && out.ok() && count == entry.size && digest.hex() == entry.digest;
}

// The sink of one object's download: decodes each block as it arrives, hashes and writes
// what comes out, and stops at the first sign that the object is not the manifest's file.
struct XzObjectSink {
    // The sink owns none of these. One sink serves one attempt: the stream must be freshly
    // initialized, and digest and the counters start anew with it.
    lzma_stream& stream;
    std::vector<uint8_t>& output;
    const UpdateFileEntry& entry;
    std::atomic<int64_t>& bytesDone;
    OutFile& part;
    Digest digest;
    uint64_t decoded = 0, received = 0;
    bool ended = false;
    std::string reason;

    bool write(const char* bytes, size_t count) {
        // Catches extra data that arrives in a later block; the test inside the loop catches it
        // within the same block.
        if (ended) {
            reason = "data after the end";
            return false;
        }
        stream.next_in = reinterpret_cast<const uint8_t*>(bytes);
        stream.avail_in = count;
        for (;;) {
            stream.next_out = output.data();
            stream.avail_out = output.size();
            // LZMA_RUN, as a block does not know whether it is the last one. A download that stops
            // too early therefore gives no error here; the caller sees it by ended being false.
            const lzma_ret rc = lzma_code(&stream, LZMA_RUN);
            const size_t produced = output.size() - stream.avail_out;
            if (produced) {
                digest.update(output.data(), produced);
                part.write(output.data(), produced);
                decoded += produced;
            }
            if (rc == LZMA_STREAM_END) ended = true;
            else if (rc != LZMA_OK) {
                reason = "not an xz file (decoder " + std::to_string(int(rc)) + ")";
                return false;
            }
            // Checked after each piece of output, so a small object that unpacks to a huge one is
            // stopped with at most one output buffer, 1 MiB, written beyond the stated size.
            if (decoded > entry.size) {
                reason = "larger than the manifest says";
                return false;
            }
            if (ended && stream.avail_in > 0) {
                reason = "data after the end";
                return false;
            }
            if (stream.avail_in > 0) continue;
            // The block is finished when the input is used up and the output buffer was not
            // filled. A full buffer means the decoder may hold more output, so the loop runs again
            // with no input and an emptied buffer.
            if (ended || stream.avail_out > 0) {
                // Progress counts bytes as they were transferred, not as decoded. received
                // remembers this attempt's share so that the caller can take it back.
                bytesDone += int64_t(count);
                received += count;
                testCut("part");
                // A failed disk write ends the transfer, with reason left empty.
                return part.ok();
            }
        }
    }
};

} // namespace

Updater::Updater(UpdateSource source, const fs::path& installDir, const std::string& channel,
                 const std::string& language)
    : product_(std::move(source.product)),
      trustedKeys_(source.keys),
      caFile_(source.caFile),
      installDir_(installDir),
      channel_(channel),
      language_(language),
      abort_(std::make_shared<HttpAbort>()) {
    // Tests product_, since source.product was moved from above. Each early return here leaves the
    // updater off, and start() then does nothing.
    if (product_.empty() || source.baseUrl.empty() || source.keys.empty()) {
        logInfo("update: off ({})", "no update server");
        return;
    }
    if (installDir_.empty()) {
        logInfo("update: off ({})", "not an install: no installed.json beside the executable");
        return;
    }
    std::string why;
    if (!readInstalledList(installDir_, installed_, why)) {
        logWarn("update: off: installed.json not read ({})", why);
        return;
    }
    // Puts back the name that was moved out, before source is handed on as a whole.
    source.product = product_;
    const std::string server = effectiveServerUrl(source);
    if (!isSecureOrLoopback(server)) {
        logWarn("update: off: {} is neither https nor this PC", server);
        return;
    }
    // Replaces the keys copied above, as the set of trusted keys can depend on the server in use.
    trustedKeys_ = trustedKeys(source, server);
    if (trustedKeys_.size() > source.keys.size()) logInfo("update: the tests' key trusted too (a server on this PC)");
    // The name becomes part of a URL, so any other text falls back to the stable channel.
    if (channel_ != "stable" && channel_ != "test") channel_ = "stable";
    // The pieces are joined as they stand, so server has to end in "/". The URLs built later
    // append to releaseUrl_ in the same way.
    releaseUrl_ = server + product_ + "/";
    setState(UpdaterState::Idle);
    logInfo("update: {} {} installed in {}, channel {} at {}", product_, installed_.version, installDir_.string(),
            channel_, releaseUrl_);
}

// The worker uses this object, so it has to be joined before the members go.
Updater::~Updater() { stop(); }

HttpOptions Updater::requestOptions(bool download) const {
    HttpOptions o;
    o.agent = product_ + "/" + installed_.version;
    // A plain pointer: abort_ has to outlive each request made with these options, which joining
    // the worker in stop() ensures.
    o.abort = abort_.get();
    o.caFile = caFile_;
    o.connectTimeoutMs = download ? 10000 : 5000;
    o.transferTimeoutMs = download ? 30000 : 10000;
    return o;
}

void Updater::start() {
    if (state() == UpdaterState::Off) return;
    {
        // Only the first call goes on, so thread_ is never assigned while a worker is running.
        std::lock_guard lock(mutex_);
        if (started_) return;
        started_ = true;
    }
    const fs::path ready = installDir_ / ".update" / "ready.json";
    // A complete download waits for the next start, unless its ready file is one the install
    // could never read: the check then runs as usual, and a download writes a new one.
    UpdateReady waiting;
    std::string why;
    // from must be the version installed now and the waiting one newer. A ready file left from
    // before another install fails this, and the normal check runs.
    if (pathExists(ready) && readReadyFile(readFileText(ready), waiting, why) && waiting.from == installed_.version &&
        parseVersion(waiting.version, installed_.version) == 1) {
        std::lock_guard lock(mutex_);
        availableVersion_ = waiting.version;
        setState(UpdaterState::Downloaded);
        logInfo("update: {} downloaded already: installed at the next start", waiting.version);
        return;
    }
    // Set before the thread starts, so that it cannot overwrite a state the worker has already
    // set.
    setState(UpdaterState::Checking);
    thread_ = platform::startThread([this] { run(); });
}

void Updater::run() {
    if (!check()) return;
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping too, so a choice made before the worker gets here is
    // not missed.
    wake_.wait(lock, [this] { return downloadChosen_ || stopRequested_; });
    if (downloadChosen_ && !stopRequested_) {
        // doDownload takes mutex_ itself and runs long; holding the lock would block status() and
        // stop() meanwhile.
        lock.unlock();
        doDownload();
    }
}

bool Updater::checkFailed(const std::string& reason) {
    logInfo("update: {}", reason);
    // A check that fails goes back to Idle, not Failed: the player asked for nothing yet and is
    // not bothered.
    setState(UpdaterState::Idle);
    return false;
}

bool Updater::check() {
    const HttpOptions options = requestOptions(false);
    std::string channelText, signature, manifestText;
    HttpResult r = httpGetText(releaseUrl_ + channel_ + ".json", options, channelText, kChannelMax);
    if (!r.ok()) return checkFailed("no answer from the update server (" + r.error + ")");
    r = httpGetText(releaseUrl_ + channel_ + ".json.sig", options, signature, kSignatureMax);
    if (!r.ok()) return checkFailed("the channel's signature not fetched (" + r.error + ")");
    // The signature is checked over the text exactly as received, and before any of it is parsed.
    if (!signedByOneOf(channelText, signature, trustedKeys_)) {
        logWarn("update: {}.json's signature is not ours: ignored", channel_);
        setState(UpdaterState::Idle);
        return false;
    }
    UpdateChannel channel;
    std::string why;
    if (!readChannelFile(channelText, channel, why)) return checkFailed(channel_ + ".json not read: " + why);
    if (channel.product != product_) return checkFailed(channel_ + ".json is for " + channel.product);
    // Only a strictly newer version goes on, so a validly signed but older channel file cannot
    // lead to a downgrade.
    if (parseVersion(channel.version, installed_.version) != 1)
        return checkFailed(fmt::format("up to date ({}, the server's {})", installed_.version, channel.version));
    r = httpGetText(releaseUrl_ + channel.manifest, options, manifestText, kManifestMax);
    if (!r.ok()) return checkFailed("the manifest not fetched (" + r.error + ")");
    // The manifest has no signature of its own; its digest in the signed channel file is what
    // vouches for it.
    if (textDigest(manifestText) != channel.manifestHash) {
        logWarn("update: the manifest of {} is not the one its channel names: ignored", channel.version);
        setState(UpdaterState::Idle);
        return false;
    }
    UpdateManifest manifest;
    if (!readManifest(manifestText, manifest, why)) return checkFailed("the manifest not read: " + why);
    if (manifest.version != channel.version || (!manifest.product.empty() && manifest.product != product_))
        return checkFailed("the manifest is not the channel's release");
    // The manifest may omit the product. It is filled in here because the installed list is
    // written from this struct.
    manifest.product = product_;

    std::set<std::string> installedDigests, wanted;
    for (auto& [path, e] : installed_.files) installedDigests.insert(e.digest);
    int32_t files = 0;
    int64_t bytes = 0;
    const fs::path staging = installDir_ / ".update" / manifest.version / "files";
    for (auto& [path, e] : manifest.files) {
        auto it = installed_.files.find(path);
        if (it != installed_.files.end() && it->second == e) continue;
        ++files;
        // The file still counts as changed, but its content can be copied from the install or from
        // another file of this download. Two changed files with the same new digest and a packed
        // size of 3 MB give 2 files and 3 MB.
        if (installedDigests.count(e.digest) || wanted.count(e.digest)) continue;
        std::error_code ec;
        const fs::path staged = joinRelative(staging, path);
        // Size alone is enough for this estimate; doDownload hashes a staged file before it uses
        // it.
        if (fs::is_regular_file(fs::symlink_status(staged, ec)) && fs::file_size(staged, ec) == e.size && !ec) continue;
        wanted.insert(e.digest);
        bytes += int64_t(countedSize(e));
    }
    {
        // Everything is stored under one lock, so status() never mixes an old value with a new
        // one.
        std::lock_guard lock(mutex_);
        target_ = manifest;
        releaseNotes_ = channel.notes;
        availableVersion_ = channel.version;
        notes_.clear();
        bytesToDownload_ = bytes;
        changedFiles_ = files;
        channelText_ = channelText;
        signatureText_ = signature;
        manifestText_ = manifestText;
    }
    // Called after the block above, since setLanguage locks mutex_ itself. It picks the note from
    // the release notes just stored.
    setLanguage(language_);
    logInfo("update: {} available over {}: {} files, {:.1f} MB to download - the player asked", channel.version,
            installed_.version, files, double(bytes) / 1048576.0);
    // Set last: chooseDownload accepts a choice in this state only, and by then the target is
    // complete.
    setState(UpdaterState::Offered);
    return true;
}

void Updater::chooseDownload() {
    {
        // The flag changes under the lock the worker waits with, so the notification cannot fall
        // between its test and its sleep.
        std::lock_guard lock(mutex_);
        if (state() != UpdaterState::Offered) return;
        downloadChosen_ = true;
    }
    logInfo("update: the player chose DOWNLOAD AND INSTALL");
    wake_.notify_all();
}

void Updater::chooseLater() {
    // exchange returns the earlier value, so repeated calls log once. The state stays Offered, and
    // the download can still be chosen.
    if (!laterChosen.exchange(true)) logInfo("update: the player chose LATER");
}

bool Updater::fail(const std::string& reason) {
    logError("update: {}", reason);
    setState(UpdaterState::Failed);
    return false;
}

bool Updater::doDownload() {
    UpdateManifest target;
    std::string channelText, signature, manifestText;
    {
        // Works on copies, so the lock is not held during the transfers.
        std::lock_guard lock(mutex_);
        target = target_;
        channelText = channelText_;
        signature = signatureText_;
        manifestText = manifestText_;
    }
    const fs::path update = installDir_ / ".update", versionFolder = update / target.version,
                   files = versionFolder / "files";
    setState(UpdaterState::Downloading);
    std::error_code ec;
    fs::create_directories(files, ec);
    // Staged files of other releases go; the previous copies of an install whose journal is
    // still there stay, for the next start's rollback.
    const bool journalKept = pathExists(update / "apply.json");
    for (fs::directory_iterator it(update, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Separate error codes for the type and the removal: the loop ends when ec is set, and one
        // stubborn entry must not stop the cleaning.
        std::error_code typeError;
        // The target's own folder stays, so that files staged by an interrupted run are used
        // again. Plain files such as the journal are not touched.
        if (name == target.version || !it->is_directory(typeError) || (journalKept && name == "old")) continue;
        std::error_code removeError;
        fs::remove_all(it->path(), removeError);
    }

    std::vector<std::string> write, remove;
    releaseChanges(target, installed_, write, remove);
    // Adds up unpacked sizes, as that is what the staged files take. When the free space cannot be
    // found out, the check is skipped. For 10 MB of files the message says 74 MB.
    uint64_t needed = 0;
    for (const std::string& path : write) needed += target.files.at(path).size;
    if (auto space = platform::freeDiskSpace(installDir_); space && *space < needed + kSpareSpace)
        return fail(fmt::format("not enough disk space ({} MB needed)", needed / 1048576 + 64));

    int64_t total;
    {
        std::lock_guard lock(mutex_);
        total = bytesToDownload_;
    }
    // With nothing to fetch the total is 0, which progress() would report as finished at once; 1
    // keeps it at zero until the end.
    bytesTotal_ = total > 0 ? total : 1;
    bytesDone_ = 0;

    std::map<std::string, fs::path> localCopies;
    // Maps content to a path that has it; when several installed files are the same, emplace keeps
    // the first.
    for (auto& [path, e] : installed_.files) localCopies.emplace(e.digest, joinRelative(installDir_, path));

    lzma_stream stream = LZMA_STREAM_INIT;
    // Frees the decoder on each way out of the function.
    struct StreamEnd {
        lzma_stream& s;
        ~StreamEnd() { lzma_end(&s); }
    } streamEnd{stream};
    if (lzma_stream_decoder(&stream, kDecoderMemory, 0) != LZMA_OK) return fail("no memory for the decoder");
    std::vector<uint8_t> output(kOutputBuffer);
    const HttpOptions options = requestOptions(true);

    for (const std::string& path : write) {
        // Cancelling is not a failure: the state is not set to Failed, and what is staged stays on
        // disk for a later run.
        if (abort_->cancelled()) return false;
        const UpdateFileEntry& entry = target.files.at(path);
        if (!staysInside(files, path)) return fail("download failed: " + path + ": a link in the staging folder");
        const fs::path staged = joinRelative(files, path);
        fs::path part = staged;
        part += ".part";
        // Staged by an earlier run.
        {
            uint64_t size = 0;
            std::string digest;
            // Hashed in full, since a file of the right size can still have other content.
            if (pathExists(staged) && fileDigest(staged, size, digest) && size == entry.size &&
                digest == entry.digest) {
                if (!localCopies.count(entry.digest)) bytesDone_ += int64_t(countedSize(entry));
                localCopies.emplace(entry.digest, staged);
                continue;
            }
        }
        fs::remove(staged, ec);
        // The same content is here already.
        if (auto local = localCopies.find(entry.digest); local != localCopies.end()) {
            // The installed file may have been changed since it was listed, so the copy is
            // verified. If it differs, the part is removed and the content is downloaded instead.
            if (copyVerified(local->second, part, entry) && ::rename(part.c_str(), staged.c_str()) == 0) {
                testCut("object");
                continue;
            }
            fs::remove(part, ec);
        }
        const std::string digest = entry.digest;
        // Objects are named by content and grouped by the first two digits: a digest starting
        // "ab12" is found under objects/ab/.
        const std::string url = releaseUrl_ + "objects/" + digest.substr(0, 2) + "/" + digest + ".xz";
        std::string lastText;
        bool done = false;
        // At most two attempts. A whole download sets done, and a file that cannot be opened or
        // renamed ends the loop early, as fetching again would not help.
        for (int attempt = 1; attempt <= 2 && !done && !abort_->cancelled(); ++attempt) {
            OutFile out(part);
            if (!out.isOpen()) {
                lastText = "cannot write " + part.string();
                break;
            }
            // Initializing again discards whatever the last object or a failed attempt left in the
            // decoder.
            if (lzma_stream_decoder(&stream, kDecoderMemory, 0) != LZMA_OK) return fail("no memory for the decoder");
            XzObjectSink sink{stream, output, entry, bytesDone_, out};
            HttpResult r = httpGet(url, options, [&sink](const char* b, size_t n) { return sink.write(b, n); });
            // Flushed and closed before the result is judged, because out.ok() has to include the
            // flush.
            out.close();
            // Takes back what this attempt added; only a whole file adds it again below. An
            // attempt cut off after 3 MB thus leaves the progress where it was before.
            bytesDone_ -= int64_t(sink.received);
            // Needs the end of the xz stream as well as the right size and digest. hex() finishes
            // the digest, so it is asked once per sink.
            const bool whole =
                r.ok() && sink.ended && sink.decoded == entry.size && sink.digest.hex() == entry.digest && out.ok();
            if (whole) {
                if (::rename(part.c_str(), staged.c_str()) == 0) done = true;
                else lastText = "cannot rename " + part.string();
                bytesDone_ += int64_t(sink.received);
                if (!done) break;
                continue;
            }
            // The sink's own reason comes first, as it says more than the error of a transfer that
            // the sink itself stopped.
            std::string reason = !sink.reason.empty()         ? sink.reason
                                 : !r.ok()                    ? r.error
                                 : sink.decoded == entry.size ? "a different file"
                                                              : "cut short";
            // The transfer was complete and the disk failed, for example at the flush, so the
            // content is not to blame.
            if (r.ok() && !out.ok() && sink.reason.empty()) reason = "cannot write " + part.string();
            lastText = path + ": " + reason;
            logWarn("update: {} (attempt {})", lastText, attempt);
            fs::remove(part, ec);
        }
        if (abort_->cancelled()) return false;
        if (!done) return fail("download failed: " + lastText);
        testCut("object");
        // A later file with the same content is copied from here and not downloaded again, as the
        // estimate in check() assumed.
        localCopies.emplace(entry.digest, staged);
    }

    std::string why;
    // The new lists are staged beside the files and describe the target release, not the present
    // install.
    if (!writeFileAtomically(files / "installed.json", writeInstalledList(target), why) ||
        !writeFileAtomically(files / "installed.txt", writeInstalledText(target), why))
        return fail("cannot write the install's list");
    // The signed texts stay with the release, so that the install checks it all again.
    if (!writeFileAtomically(versionFolder / kStagedChannel, channelText, why) ||
        !writeFileAtomically(versionFolder / kStagedSignature, signature, why) ||
        !writeFileAtomically(versionFolder / kStagedManifest, manifestText, why))
        return fail("cannot write the release's signed files");
    testCut("lists");
    // readManifest drops these two names, so releaseChanges cannot have listed them; they are
    // added by hand to be installed with the rest.
    write.push_back("installed.json");
    write.push_back("installed.txt");
    // Filled by position with several strings in a row: attempts, from, product, version, write,
    // remove. Reordering the struct would silently swap them.
    UpdateReady ready{0, installed_.version, product_, target.version, write, remove};
    // Written once everything it lists is staged, since start() takes a readable ready file as a
    // complete download.
    if (!writeFileAtomically(update / "ready.json", writeReadyFile(ready), why)) return fail("cannot write ready.json");
    // Brings the progress to exactly full, whatever the sum of the single files came to.
    bytesDone_ = bytesTotal_.load();
    logInfo("update: {} downloaded ({} files written, {} removed at the install)", target.version, write.size(),
            remove.size());
    setState(UpdaterState::Downloaded);
    return true;
}

void Updater::setLanguage(const std::string& language) {
    std::lock_guard lock(mutex_);
    language_ = language;
    // The language asked for comes first, then English, then no note. Before a check has succeeded
    // there are no notes, but language_ is kept for it.
    if (auto it = releaseNotes_.find(language); it != releaseNotes_.end()) notes_ = it->second;
    else if (auto en = releaseNotes_.find("en"); en != releaseNotes_.end()) notes_ = en->second;
    else notes_.clear();
}

UpdateStatus Updater::status() const {
    // Copies all four values under one lock, so that they belong to the same release.
    std::lock_guard lock(mutex_);
    return UpdateStatus{availableVersion_, notes_, bytesToDownload_, changedFiles_};
}

float Updater::progress() const {
    const int64_t total = bytesTotal_.load();
    if (total == 0) return 1.0f;
    // Divided as double, as a float cannot hold large byte counts exactly, and capped at 1.
    return std::min(1.0f, float(double(bytesDone_.load()) / double(total)));
}

void Updater::stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so that a worker about to sleep cannot miss it.
        stopRequested_ = true;
    }
    wake_.notify_all();
    // Comes before the join, which would otherwise wait for a running transfer to finish. A second
    // stop() finds no thread to join.
    abort_->abort();
    if (thread_.joinable()) thread_.join();
}

std::unique_ptr<Updater> makeUpdater(const UpdateSource& source, const fs::path& installDir, const std::string& channel,
                                     const std::string& language) {
    // An incomplete source gives a null pointer, so the caller has to test the result.
    if (!source.complete()) return nullptr;
    return std::make_unique<Updater>(source, installDir, channel, language);
}

} // namespace vorn::update
