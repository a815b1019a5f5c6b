/*
 * Times each frame on the CPU and the GPU, adds it to a running second and logs the seconds that
 * went badly. beginFrame judges the frame before it by the time between the two starts;
 * countPreviousFrame adds that frame to the open second and marks its ring entry, and once the
 * intervals reach 1000 ms, sample reads the sensors and reports. endFrame takes the CPU time,
 * stamps the GPU and picks up the oldest entry's result without waiting for it. start has to run
 * before the frames to be measured, and logSummary, which deletes the queries, while the device
 * can still be used.
 */
#include "diagnostics/gpu/frame_pacing.h"

#include <algorithm>
#include <cstdio>

#include "app/core/log.h"
#include "app/core/switches.h"

namespace vorn {
namespace {

constexpr double kGapMs = 400.0;        // a longer interval ends the second uncounted
constexpr double kSlowReadMs = 3.0;     // a sensor read this long makes a hitch every second
constexpr uint64_t kOtherLimits = 0xC8; // hardware heat, hardware slowdown, power brake

} // namespace

// The device is held by reference and must outlive this object. The sensors are owned and may be
// null, so their uses here test for that first.
FramePacing::FramePacing(PacingDevice& device, std::unique_ptr<GpuSensorLibrary> sensors, PerfCounter counter)
    : device_(device), sensors_(std::move(sensors)), counter_(std::move(counter)) {}

std::string FramePacing::describe(const SensorReading& r) {
    return fmt::format("{} C, {:.0f} W, {} MHz, {} % busy", r.temperature, r.power, r.clock, r.utilisation);
}

double FramePacing::msSince(uint64_t from, uint64_t to) const { return msBetween(counter_, from, to); }

// On a 60 Hz screen a cap of 30 gives 30, while a cap of 144 or none gives 60. The limits for slow
// frames and slow seconds follow from this rate, so a capped game is not called slow for keeping
// to its cap.
int FramePacing::pacedRate() const { return cap_ > 0 && cap_ < refresh_ ? cap_ : refresh_; }

// The counter stops one past the limit: 400 calls return true, the 401st logs the closing note,
// and later ones leave at the first test. Slow seconds and changes of the held-back state draw on
// the same allowance.
bool FramePacing::claimLine() {
    if (linesLogged_ > kLineLimit) return false;
    ++linesLogged_;
    if (linesLogged_ <= kLineLimit) return true;
    logInfo("frame pacing: more slow seconds, not logged");
    return false;
}

void FramePacing::start(bool memoryInfo) {
    memoryInfo_ = memoryInfo;
    uint32_t ids[kRing * 2] = {};
    device_.makeQueries(ids, kRing * 2);
    // Entry i takes ids 2i and 2i + 1 as its start and end, the same layout in which logSummary
    // hands them back for deletion.
    for (int i = 0; i < kRing; ++i) ring_[size_t(i)] = Entry{ids[2 * i], ids[2 * i + 1]};
    on_ = true;
    origin_ = counter_.now();

    if (switches::set(Switch::NvmlOff)) {
        logInfo("frame pacing: the GPU's temperature not read (VORN_NVML_OFF)");
    } else if (sensors_ && sensors_->load(device_.renderer().c_str())) {
        SensorReading now;
        sensors_->read(now);
        const std::string held = throttleReasonsText(now.heldBack & kHeldBackReasons);
        logInfo("frame pacing: the GPU's temperature, power, clock and what holds it back read once a second "
                "(NVML{}, {}; now {}, held back by {})",
                sensors_->locationSuffix(), sensors_->deviceName(), describe(now), held.empty() ? "nothing" : held);
    } else {
        logInfo("frame pacing: the GPU's temperature not read ({})", sensors_ ? sensors_->reason() : "no sensors");
    }
    // The text is a hexadecimal mask, then the first and last second: "20:5:9" adds 0x20 to the
    // readings of seconds 5 to 9. Unless all three parts parse, the range stays 0 to -1, which no
    // second falls into.
    if (const char* fake = switches::text(Switch::NvmlFakeHold)) {
        unsigned long long mask = 0;
        int first = 0, last = 0;
        if (std::sscanf(fake, "%llx:%d:%d", &mask, &first, &last) == 3) {
            fakeMask_ = mask;
            fakeFirst_ = first;
            fakeLast_ = last;
        }
    }
    // Milliseconds, period and first frame: "50:60:300" makes frames 300, 360, 420 and so on sleep
    // 50 ms. A period of 0 turns it off, which also keeps beginFrame's remainder from dividing by
    // zero.
    if (const char* pace = switches::text(Switch::PacingSleep)) {
        int ms = 0, period = 0, first = 0;
        if (std::sscanf(pace, "%d:%d:%d", &ms, &period, &first) == 3) {
            sleepMs_ = ms;
            sleepPeriod_ = period;
            sleepFirst_ = first;
        }
    }
}

void FramePacing::beginFrame() {
    // The depth is counted even while the pacing is off, so that begin and end calls stay paired.
    // Only the step from 0 to 1 starts a frame.
    if (++nesting_ != 1 || !on_) return;
    const uint64_t now = counter_.now();
    if (framesBegun_ > 0) {
        // The interval is the frame before's: from its start to this one's, its CPU and GPU
        // work inside it. That frame counts, or is left out, whole.
        const double interval = msSince(lastFrameStart_, now);
        // The frame's ring entry keeps counted false, so its GPU time will be left out too.
        // Setting secondStart_ negative makes the next counted frame open a fresh second, which
        // discards what the broken-off one had gathered.
        if (interval > kGapMs) {
            secondStart_ = -1.0;
            ++framesLeftOut_;
        } else {
            if (secondStart_ < 0) {
                second_ = Second{};
                // The second opens where its first frame began, not at this call: with now at 5000
                // ms and an interval of 16 ms, at 4984. The display is asked for its rate only
                // here, at the first second and after a gap; an answer of 0 keeps the rate known
                // before.
                secondStart_ = msSince(origin_, now) - interval;
                if (const int rate = device_.refreshRate(); rate > 0) refresh_ = rate;
            }
            countPreviousFrame(interval);
            // A second closes on a whole frame, so it runs slightly over: at 16.7 ms a frame, 59
            // frames make 985.3 ms and the 60th closes it at 1002.
            if (second_.total >= 1000.0) sample(msSince(origin_, now));
        }
    }
    previousEnded_ = false;
    ++framesBegun_;
    lastFrameStart_ = thisFrameStart_ = now;
    // Slow frames on purpose, for testing the pacing itself.
    if (sleepMs_ > 0 && sleepPeriod_ > 0 && framesBegun_ >= uint64_t(sleepFirst_) &&
        framesBegun_ % uint64_t(sleepPeriod_) == 0) {
        // The deadline is in counter ticks, multiplied before dividing so that no fraction is lost
        // early: 50 ms at 10,000,000 ticks a second is 500,000. The frame's start was taken above,
        // so the sleep lands in its interval and CPU time, but not in its GPU time, whose first
        // stamp comes after it.
        const uint64_t until = counter_.now() + uint64_t(sleepMs_) * counter_.frequency / 1000;
        if (counter_.sleepUntil) counter_.sleepUntil(until);
    }
    device_.timestamp(ring_[size_t(ringIndex_)].start);
}

void FramePacing::countPreviousFrame(double interval) {
    ++second_.frames;
    second_.total += interval;
    second_.longest = std::max(second_.longest, interval);
    // Slow means over one and a half frame times: 25 ms at 60 Hz, 50 ms under a cap of 30.
    if (interval > 1500.0 / pacedRate()) ++second_.slowFrames;
    ++countedFrames_;
    countedTime_ += interval;
    if (previousEnded_) {
        second_.cpuSum += previousCpuMs_;
        second_.cpuLongest = std::max(second_.cpuLongest, previousCpuMs_);
        cpuTimes_.add(previousCpuMs_);
    }
    // Its GPU time, read three frames on, counts with it.
    Entry& previous = ring_[size_t((ringIndex_ + kRing - 1) % kRing)];
    if (previous.issued) {
        previous.counted = true;
        previous.intervalMs = interval;
    }
}

void FramePacing::endFrame() {
    if (nesting_ == 0) return; // without a beginFrame
    if (--nesting_ != 0 || !on_) return;
    // Taken before the GPU stamp and the reading of old results, so that the pacing's own work
    // there is not charged to the renderer.
    previousCpuMs_ = msSince(thisFrameStart_, counter_.now());
    previousEnded_ = true;

    Entry& mine = ring_[size_t(ringIndex_)];
    device_.timestamp(mine.end);
    mine.issued = true;
    // Whether this frame counts is known only when the next one begins, so a verdict left from the
    // slot's earlier use must not stand.
    mine.counted = false;
    // Moving on first makes the oldest entry the current one: frame 0's slot 0 is looked at when
    // frame 3 ends, just before frame 4 stamps into it.
    ringIndex_ = (ringIndex_ + 1) % kRing;

    // The entry issued four frames ago: read when its result is there, dropped either way.
    Entry& old = ring_[size_t(ringIndex_)];
    if (!old.issued) return;
    // Asking for the end stamp is enough, since the start stamp was issued before it. A result
    // that is not ready is given up, because waiting would stall the frame being measured.
    if (device_.resultReady(old.end)) {
        const double gpu = double(device_.resultNs(old.end) - device_.resultNs(old.start)) / 1e6;
        if (old.counted) {
            // The time goes to the second open now, which may be a later one than the frame's own,
            // and some results never arrive. The GPU mean is therefore divided by gpuReads and not
            // by frames.
            second_.gpuSum += gpu;
            second_.gpuLongest = std::max(second_.gpuLongest, gpu);
            ++second_.gpuReads;
            gpuTimes_.add(gpu);
            gpuFramesTime_ += old.intervalMs;
        }
        // Set for frames left out as well; lastGpuCounted_ tells a caller which kind it was, and
        // gpuReads_ that a new reading came.
        lastGpuMs_ = gpu;
        ++gpuReads_;
        lastGpuCounted_ = old.counted;
    }
    // Keeps the two query ids for the next use of the slot and clears the flags and the interval.
    old = Entry{old.start, old.end};
}

void FramePacing::sampleSensors(double msSinceOrigin) {
    readOk_ = sensors_ && sensors_->deviceChosen() && sensors_->read(reading_);
    if (!readOk_) return;
    // A slow read is forgiven in the first two seconds, and at any time while the Perf switch is
    // set. The reading already in hand is still used below.
    if (reading_.readMs > kSlowReadMs && !switches::set(Switch::Perf) && secondsMeasured_ > 2) {
        logInfo("frame pacing: the GPU's sensors no longer read (a read {:.1f} ms here: a hitch every second)",
                reading_.readMs);
        sensors_->unload();
    }
    // Added before the tallies and the comparison, so that a pretended hold takes the same path as
    // a real one.
    if (secondsMeasured_ >= fakeFirst_ && secondsMeasured_ <= fakeLast_) reading_.heldBack |= fakeMask_;
    SensorSums& s = sums_;
    ++s.count;
    s.temperatureSum += reading_.temperature;
    s.temperatureMax = std::max(s.temperatureMax, reading_.temperature);
    s.powerSum += reading_.power;
    s.powerMax = std::max(s.powerMax, reading_.power);
    s.clockSum += reading_.clock;
    s.slowestRead = std::max(s.slowestRead, reading_.readMs);
    // The three tests are independent, so a second held back for two reasons is counted in both,
    // and the tallies can add up to more than the seconds read.
    if (reading_.heldBack & 0x20) ++s.heat;
    if (reading_.heldBack & 0x4) ++s.powerCap;
    if (reading_.heldBack & kOtherLimits) ++s.otherLimit;

    const uint64_t reasons = reading_.heldBack & kHeldBackReasons;
    // Lines are written on a change only. A failed read returned earlier and leaves the last known
    // state standing.
    if (reasons == heldBack_) return;
    if (claimLine()) {
        if (reasons)
            logInfo("frame pacing: the GPU held back by {} from {:.1f} s in ({})", throttleReasonsText(reasons),
                    msSinceOrigin / 1000.0, describe(reading_));
        else
            logInfo("frame pacing: the GPU no longer held back ({} for {} s) at {:.1f} s in ({})",
                    throttleReasonsText(heldBack_), secondsMeasured_ - heldSince_, msSinceOrigin / 1000.0,
                    describe(reading_));
    }
    // A change from one reason to another keeps the first start: held by one from second 10, by
    // another from 14 and free at 20 is reported as 10 s. The state moves on even when the line
    // limit kept the message back.
    if (heldBack_ == 0) heldSince_ = secondsMeasured_;
    heldBack_ = reasons;
}

void FramePacing::sample(double msSinceOrigin) {
    // Counted first, since sampleSensors compares this number with its ranges; the sensors are
    // read next, because the slow line prints their reading.
    ++secondsMeasured_;
    sampleSensors(msSinceOrigin);

    const int rate = pacedRate();
    const double fps = second_.total > 0 ? second_.frames * 1000.0 / second_.total : 0.0;
    // One late frame alone is forgiven unless it drags the rate below nine tenths. At 60 Hz a 300
    // ms frame with 42 of 16.7 ms gives 43 frames in 1001 ms, about 43 fps against a limit of 54,
    // so that second is slow.
    const bool slow = second_.slowFrames > 1 || fps < 0.9 * rate;
    int64_t freeMb = -1, evictions = -1;
    if (memoryInfo_) {
        if (const int64_t kb = device_.freeVideoMemoryKb(); kb >= 0) freeMb = kb / 1024;
        evictions = device_.evictionCount();
    }
    if (slow) {
        ++slowSeconds_;
        if (claimLine()) {
            const std::string screen = cap_ > 0 && cap_ < refresh_ ? fmt::format("{} Hz, capped at {}", refresh_, cap_)
                                                                   : fmt::format("{} Hz", refresh_);
            const std::string held = throttleReasonsText(reading_.heldBack & kHeldBackReasons);
            const std::string gpuState = readOk_ ? fmt::format("; the GPU {}, held back by {}", describe(reading_),
                                                               held.empty() ? "nothing" : held)
                                                 : std::string();
            // What was not read is said so, not given as a number.
            const std::string gpu =
                second_.gpuReads > 0
                    ? fmt::format("{:.1f} / {:.1f} ms", second_.gpuSum / second_.gpuReads, second_.gpuLongest)
                    : std::string("unknown");
            const std::string memory =
                freeMb >= 0 ? fmt::format("{} MB free, {} eviction(s) since the last second", freeMb,
                                          evictions >= 0 && lastEvictions_ >= 0 ? evictions - lastEvictions_ : 0)
                            : std::string("unknown");
            logInfo("frame pacing: slow second at frame {} ({:.1f} s in): {:.0f} fps (the screen {}), {} frame(s) over "
                    "{:.0f} ms, the longest {:.0f} ms; renderer CPU {:.1f} / {:.1f} ms, GPU {} (mean / longest); "
                    "video memory {}{}",
                    framesBegun_, msSinceOrigin / 1000.0, fps, screen, second_.slowFrames, 1500.0 / rate,
                    second_.longest, second_.cpuSum / std::max(1, second_.frames), second_.cpuLongest, gpu, memory,
                    gpuState);
        }
    }
    // Kept for every second, slow or not, so that a slow line gives the evictions since the sample
    // before it and not since the last slow line. Without memory information it is -1, which the
    // line above does not subtract.
    lastEvictions_ = evictions;
    secondStart_ = msSinceOrigin;
    second_ = Second{};
}

void FramePacing::logSummary() {
    // A second call, or one without start, does nothing, so the queries are not deleted twice.
    if (!on_) return;
    uint32_t ids[kRing * 2];
    for (int i = 0; i < kRing; ++i) {
        ids[2 * i] = ring_[size_t(i)].start;
        ids[2 * i + 1] = ring_[size_t(i)].end;
    }
    device_.deleteQueries(ids, kRing * 2);
    ring_ = {};
    on_ = false;
    // Where most frames take longer than the gap, the means describe the few fast ones.
    const std::string leftOut = fmt::format("{} of {} frames over 0.4 s left out", framesLeftOut_,
                                            framesBegun_ > 0 ? framesBegun_ - 1 : 0);
    if (secondsMeasured_ > 0) {
        // Every figure over the counted frames; the GPU's share over those of them whose GPU
        // time came back (the last three frames' never does).
        const double frameMean = countedFrames_ > 0 ? countedTime_ / double(countedFrames_) : 0.0;
        const double gpuMean = gpuTimes_.mean();
        // Both sides cover the same frames: 8 ms of GPU time in frames of 16 ms gives 50 %.
        // Dividing by countedTime_ would make the share too small whenever results were dropped.
        const double gpuShare = gpuFramesTime_ > 0 ? gpuTimes_.total() * 100.0 / gpuFramesTime_ : 0.0;
        logInfo("frame pacing: {} slow second(s) of {} measured (the lines \"frame pacing: slow second\"), {:.1f} fps "
                "mean{}; a frame {:.1f} ms, the GPU {:.1f} ms of it ({:.0f} %; 95 % of frames under {:.1f} ms, 99 % "
                "under {:.1f}, the longest {:.0f}), the renderer's CPU {:.1f} ms (95 % under {:.1f}); {}",
                slowSeconds_, secondsMeasured_, countedTime_ > 0 ? double(countedFrames_) * 1000.0 / countedTime_ : 0.0,
                cap_ > 0 ? fmt::format(", capped at {} fps", cap_) : std::string(), frameMean, gpuMean, gpuShare,
                gpuTimes_.percentile(0.95), gpuTimes_.percentile(0.99), gpuTimes_.longest(), cpuTimes_.mean(),
                cpuTimes_.percentile(0.95), leftOut);
    } else if (framesLeftOut_ > 0) {
        // No second closed: without this line such a run would say nothing of its frames.
        logInfo("frame pacing: no second measured: {}", leftOut);
    }
    // Counts successful sensor reads, which can be fewer than the seconds measured, so these means
    // have their own divisor.
    if (sums_.count > 0) {
        const double n = sums_.count;
        logInfo("frame pacing: the GPU over {} seconds read: {:.0f} C mean, {} at most; {:.0f} W mean, {:.0f} at most; "
                "{:.0f} MHz mean; held back by heat {} s, by its power cap {} s, by another limit {} s (NVML, a read "
                "{:.2f} ms at most)",
                sums_.count, sums_.temperatureSum / n, sums_.temperatureMax, sums_.powerSum / n, sums_.powerMax,
                sums_.clockSum / n, sums_.heat, sums_.powerCap, sums_.otherLimit, sums_.slowestRead);
    }
    if (sensors_) sensors_->unload();
}

} // namespace vorn
