#include "update/outcome.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fmt/core.h>

#include "app/core/atomic_file.h"
#include "app/core/log.h"
#include "platform/files.h"
#include "platform/process.h"
#include "update/relaunch.h"
#include "update/test_cut.h"
#include "update/update_files.h"

namespace vorn::update {
namespace fs = std::filesystem;

namespace {

std::string u8(const fs::path& p) { return p.string(); }

// Removes a folder with everything in it; the reason when something stays.
bool removeTree(const fs::path& p, std::string& why) {
    std::error_code ec;
    fs::remove_all(p, ec);
    if (ec) {
        why = ec.message();
        return false;
    }
    return true;
}

void removeTree(const fs::path& p) {
    std::string ignored;
    removeTree(p, ignored);
}

// Update state that must reach the disk: a few tries before giving up.
bool writeDurably(const fs::path& path, const std::string& text, std::string& why) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (writeFileAtomically(path, text, why)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50 * (attempt + 1)));
    }
    return false;
}

bool fileMatches(const fs::path& path, const UpdateFileEntry& entry) {
    uint64_t size = 0;
    std::string digest;
    return fileDigest(path, size, digest) && size == entry.size && digest == entry.digest;
}

// The expected content of a staged file: the manifest's entry, or for the two list files the
// texts the manifest gives.
bool stagedFileMatches(const fs::path& path, const std::string& entry, const UpdateManifest& manifest) {
    if (entry == "installed.json") return readFileText(path) == writeInstalledList(manifest);
    if (entry == "installed.txt") return readFileText(path) == writeInstalledText(manifest);
    auto it = manifest.files.find(entry);
    return it != manifest.files.end() && fileMatches(path, it->second);
}

// The staged release checked as the updater checked it when it downloaded it: the signature
// of the channel file, the manifest it names, the product and the version.
bool verifyStagedRelease(const fs::path& versionFolder, const UpdateSource& source, const std::string& version,
                         UpdateManifest& manifest, std::string& why) {
    const std::string channelText = readFileText(versionFolder / kStagedChannel);
    const std::string signature = readFileText(versionFolder / kStagedSignature);
    const std::string manifestText = readFileText(versionFolder / kStagedManifest);
    if (!signedByOneOf(channelText, signature, trustedKeys(source, effectiveServerUrl(source)))) {
        why = "its channel file is not signed by a trusted key";
        return false;
    }
    UpdateChannel channel;
    if (!readChannelFile(channelText, channel, why)) return false;
    if (channel.product != source.product || channel.version != version) {
        why = "its channel file names another release";
        return false;
    }
    if (textDigest(manifestText) != channel.manifestHash) {
        why = "its manifest is not the one its channel names";
        return false;
    }
    if (!readManifest(manifestText, manifest, why)) return false;
    if (manifest.version != version || (!manifest.product.empty() && manifest.product != source.product)) {
        why = "the manifest is not the channel's release";
        return false;
    }
    manifest.product = source.product;
    return true;
}

// A list entry that may be joined to the install folder and to the staging folder without
// leaving them.
bool safeEntry(const std::string& entry, const fs::path& install, const fs::path& staging) {
    return isSafePath(entry) && staysInside(install, entry) && staysInside(staging, entry);
}

// True when an install cut off before its journal said "done" had made every move: the live
// list is the new release's and every written file and every removal is in place.
bool installIsComplete(const fs::path& install, const ApplyJournal& journal) {
    UpdateManifest live;
    std::string why;
    if (!readInstalledList(install, live, why) || live.version != journal.version) return false;
    for (const std::string& entry : journal.write) {
        const fs::path path = joinRelative(install, entry);
        if (!stagedFileMatches(path, entry, live)) return false;
    }
    for (const std::string& entry : journal.remove)
        if (pathExists(joinRelative(install, entry))) return false;
    return true;
}

UpdateOutcome outcome(int state, const std::string& version, const std::string& from, const std::string& message) {
    return UpdateOutcome{state, version, from, message};
}

// A download that no later start could install either (its ready file unreadable, a path of
// its own lists unsafe, a staged file gone) goes as one that failed three times does: the
// updater then finds no ready file and offers the release again.
UpdateOutcome dropDownload(const fs::path& update, const std::string& version, const std::string& from,
                           const std::string& why) {
    logError("update: {}: its download removed (the game will offer it again)", why);
    removeTree(update);
    return outcome(3, version, from, why);
}

// A file that replaces another takes over its permission bits: the manifest carries none, and
// an executable staged without its execute bit would never start again. Throws, as a failed
// move does, when the bits cannot be given.
void keepPermissions(const fs::path& live, const fs::path& staged) {
    std::error_code ec;
    const fs::file_status was = fs::symlink_status(live, ec);
    if (ec || !fs::is_regular_file(was)) return;
    fs::permissions(staged, was.permissions() & fs::perms::all, fs::perm_options::replace | fs::perm_options::nofollow,
                    ec);
    if (ec)
        throw std::runtime_error(
            fmt::format("cannot give {} the permissions of {} (error {})", u8(staged), u8(live), ec.value()));
}

// Moves only when the source is there and the target is free. False when the move was needed
// and did not happen.
bool restore(const fs::path& from, const fs::path& to) {
    if (!pathExists(from)) return true;
    if (pathExists(to)) {
        logError("update: rollback: {} and {} both exist", u8(from), u8(to));
        return false;
    }
    try {
        moveFile(from, to);
        testCut("rollback");
        return true;
    } catch (const std::exception& e) {
        logError("update: rollback: {}", e.what());
        return false;
    }
}

} // namespace

void moveFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (int e = platform::renameNoReplace(from, to); e != 0)
        throw std::runtime_error(fmt::format("cannot move {} to {} (error {})", u8(from), u8(to), e));
}

bool rollBackInstall(const fs::path& install, const fs::path& staging, const std::vector<std::string>& write,
                     const std::vector<std::string>& remove) {
    const fs::path old = install / ".update" / "old";
    bool complete = true;
    for (auto it = remove.rbegin(); it != remove.rend(); ++it)
        complete = restore(joinRelative(old, *it), joinRelative(install, *it)) && complete;
    for (auto it = write.rbegin(); it != write.rend(); ++it) {
        const fs::path live = joinRelative(install, *it), staged = joinRelative(staging, *it);
        const fs::path previous = joinRelative(old, *it);
        // An entry whose new file never arrived keeps its live file and its staged copy.
        if (pathExists(live) && pathExists(staged)) {
            if (pathExists(previous)) {
                logError("update: rollback: {}, {} and {} all exist", u8(live), u8(staged), u8(previous));
                complete = false;
            }
            continue;
        }
        if (!restore(live, staged)) {
            complete = false;
            continue;
        }
        complete = restore(previous, live) && complete;
    }
    return complete;
}

void removeEmptyFolders(const fs::path& install, const std::vector<std::string>& remove) {
    std::vector<fs::path> folders;
    const size_t rootLength = install.native().size();
    for (const std::string& entry : remove)
        for (fs::path p = joinRelative(install, entry).parent_path(); p.native().size() > rootLength;
             p = p.parent_path())
            folders.push_back(p);
    std::sort(folders.begin(), folders.end(),
              [](const fs::path& a, const fs::path& b) { return a.native().size() > b.native().size(); });
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const fs::path& f : folders) {
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(f, ec)) && fs::is_empty(f, ec)) fs::remove(f, ec);
    }
}

UpdateOutcome applyReadyUpdate(const fs::path& install, const UpdateSource& source, unsigned long waitPid,
                               const fs::path& executable) {
    const fs::path update = install / ".update", readyPath = update / "ready.json", journalPath = update / "apply.json",
                   old = update / "old";
    // 1. Nothing to do.
    if (!pathExists(readyPath) && !pathExists(journalPath)) {
        if (pathExists(old)) removeTree(old);
        return {};
    }
    // 2. The process that started this one must have ended before anything moves.
    if (waitPid != 0) {
        if (platform::waitForExit(pid_t(waitPid), 30000) == platform::ExitWait::TimedOut)
            logWarn("update: process {} still running after 30 s", waitPid);
    }

    std::string version, from;
    try {
        // 3. The journal of an earlier install.
        if (pathExists(journalPath)) {
            ApplyJournal journal;
            std::string why;
            if (!readJournal(readFileText(journalPath), journal, why)) throw std::runtime_error(why);
            version = journal.version;
            from = journal.from;
            if (!isVersionText(journal.version)) throw std::runtime_error("bad version in the journal " + version);
            const fs::path staging = update / journal.version / "files";
            for (const auto* list : {&journal.write, &journal.remove})
                for (const std::string& entry : *list)
                    if (!safeEntry(entry, install, staging)) throw std::runtime_error("bad path " + entry);
            const bool finished = journal.state == "done" || installIsComplete(install, journal);
            if (finished) {
                if (journal.state != "done") {
                    logInfo("update: the install of {} had made every move: finished", journal.version);
                    removeEmptyFolders(install, journal.remove);
                }
                std::string removeWhy;
                if (!removeTree(update, removeWhy))
                    logWarn("update: {} not removed ({}): next start", u8(update), removeWhy);
                logInfo("update: {} installed (over {})", version, from);
                return outcome(2, version, from, "");
            }
            logWarn("update: the install of {} was cut off: rolled back", version);
            if (!rollBackInstall(install, staging, journal.write, journal.remove)) {
                // The previous copies that did not come back stay in "old", and the journal
                // stays with them, so that the next start tries the rollback again.
                const std::string message = "the rollback of " + version + " is not complete: the journal stays";
                logError("update: {}", message);
                return outcome(3, version, from, message);
            }
            std::error_code ec;
            if (!fs::remove(journalPath, ec) || ec)
                throw std::runtime_error("cannot delete the journal (" + (ec ? ec.message() : "gone") + ")");
        }
        // 4. No download waits.
        if (!pathExists(readyPath)) return outcome(0, version, from, "");
        // 5. Another copy of the game runs from this executable.
        if (platform::countProcessesOf(executable.empty() ? executablePath() : executable) >= 1) {
            logInfo("update: another copy of the game runs from {}: installed at a later start", u8(install));
            return outcome(4, version, from, "");
        }
        // 6. The download and this install.
        UpdateReady ready;
        std::string why;
        if (!readReadyFile(readFileText(readyPath), ready, why))
            return dropDownload(update, ready.version, ready.from, "ready.json not read: " + why);
        version = ready.version;
        from = ready.from;
        UpdateManifest installed;
        std::string listError;
        const bool belongs = isVersionText(ready.version) && ready.product == source.product &&
                             readInstalledList(install, installed, listError) && installed.version == ready.from &&
                             parseVersion(ready.version, installed.version) == 1;
        if (!belongs) {
            logWarn("update: the download of {} is not for this install ({} {}): removed", ready.version,
                    installed.version, listError);
            removeTree(update);
            return {};
        }
        const fs::path staging = update / ready.version / "files";
        // 7. Before anything moves: every entry safe, every staged file there, and the whole
        // staged release what its signed channel file and manifest say.
        // What the download itself holds wrong stays wrong at every start: it goes. A link in
        // the install's own folders is refused and kept, for the player may take it away.
        for (const auto* list : {&ready.write, &ready.remove})
            for (const std::string& entry : *list)
                if (!isSafePath(entry) || !staysInside(staging, entry))
                    return dropDownload(update, version, from, "bad path " + entry);
        for (const std::string& entry : ready.write)
            if (!pathExists(joinRelative(staging, entry)))
                return dropDownload(update, version, from, "the download lacks " + entry);
        for (const auto* list : {&ready.write, &ready.remove})
            for (const std::string& entry : *list)
                if (!safeEntry(entry, install, staging)) throw std::runtime_error("bad path " + entry);
        UpdateManifest target;
        std::string bad;
        if (verifyStagedRelease(update / ready.version, source, ready.version, target, bad)) {
            std::vector<std::string> write, remove;
            releaseChanges(target, installed, write, remove);
            write.push_back("installed.json");
            write.push_back("installed.txt");
            if (write != ready.write || remove != ready.remove) bad = "its lists are not its manifest's";
            for (const std::string& entry : ready.write)
                if (bad.empty() && !stagedFileMatches(joinRelative(staging, entry), entry, target))
                    bad = entry + " is not the file its manifest names";
        }
        if (!bad.empty()) {
            logWarn("update: the download of {} does not check out ({}): removed", ready.version, bad);
            removeTree(update);
            return outcome(3, version, from, bad);
        }
        // 8. Three attempts in all.
        if (ready.attempts >= 3) {
            logError("update: {} failed to install 3 times: its download removed (the game will offer it again)",
                     ready.version);
            removeTree(update);
            return outcome(3, version, from, "gave up");
        }
        // 9. The attempt counts from here.
        ready.attempts += 1;
        std::string ignored;
        writeFileAtomically(readyPath, writeReadyFile(ready), ignored);
        testCut("attempt");
        // 10. No journal exists now, so "old" holds nothing that is still needed.
        removeTree(old);
        // 11. The journal, before the first move.
        ApplyJournal journal{ready.from, ready.version, "moving", ready.write, ready.remove};
        if (!writeDurably(journalPath, writeJournal(journal), why))
            throw std::runtime_error("cannot write the journal");
        testCut("journal");
        logInfo("update: installing {} over {}: {} files written, {} removed", ready.version, ready.from,
                ready.write.size(), ready.remove.size());
        // 13. The moves.
        try {
            for (const std::string& entry : ready.write) {
                const fs::path live = joinRelative(install, entry), staged = joinRelative(staging, entry);
                if (pathExists(live)) {
                    keepPermissions(live, staged);
                    moveFile(live, joinRelative(old, entry));
                    testCut("aside");
                }
                moveFile(staged, live);
                testCut("move");
            }
            for (const std::string& entry : ready.remove) {
                const fs::path live = joinRelative(install, entry);
                if (pathExists(live)) {
                    moveFile(live, joinRelative(old, entry));
                    testCut("remove");
                }
            }
        } catch (const std::exception& e) {
            logError("update: {}: rolled back", e.what());
            if (!rollBackInstall(install, staging, ready.write, ready.remove)) {
                const std::string message = std::string(e.what()) + "; the rollback is not complete: the journal stays";
                logError("update: {}", message);
                return outcome(3, version, from, message);
            }
            std::error_code ec;
            fs::remove(journalPath, ec);
            return outcome(3, version, from, e.what());
        }
        testCut("moved");
        // 14. Finished: the journal says so (a start that finds "moving" checks the files).
        journal.state = "done";
        if (!writeDurably(journalPath, writeJournal(journal), why))
            logError("update: the journal of {} not marked done ({}): the next start checks the files", version, why);
        testCut("done");
        removeEmptyFolders(install, ready.remove);
        // This system keeps no list of installed programs to bring up to date.
        logDebug("update: no installed-programs list to tell of {}", version);
        return outcome(1, version, from, "");
    } catch (const std::exception& e) {
        logError("update: {}", e.what());
        return outcome(3, version, from, e.what());
    }
}

} // namespace vorn::update
