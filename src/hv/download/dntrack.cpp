/*
 * Turns the file client's running counters into a progress value that never falls between starts,
 * along with a rate, a phase and the number of files left, and provides the replaceable clock
 * behind DnNow and DnSleep. Starting a track stores the current counters as a baseline, and later
 * figures are measured from it. ITrackPoll calls ITrackCompute to advance the value and then
 * builds the rest around it. The state is one shared tracker without a lock. Archive auto-commit
 * is off from start until ITrackStop.
 */
#include "hv/download/dntrack.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeio.h"
#include "base/rtl/exetime.h"
#include "hv/download/dnarchive.h"
#include "hv/download/dnint.h"

#include <atomic>

namespace {

constexpr uint32_t FLAG_HOLD = 1;
constexpr uint32_t FLAG_LOADING_SCREEN = 2;

constexpr uint32_t DEFAULT_FILE_BYTES = 15360; // the guess before files tell their size
constexpr uint32_t BLEND_FILES = 32;           // files before the measured size counts alone
constexpr uint32_t NEXT_FILE_BYTES = 131072;   // headroom while files are left

// A byte count of zero marks a slot that hasn't been filled yet.
struct Sample {
    uint32_t bytes;
    uint32_t time;
};

struct Tracker {
    FileCliProgress baseline{};
    uint32_t lastBloatIndex = 0;
    uint32_t lastBloatTime = 0;
    uint32_t skipCount = 0; // files that finished too fast to count
    uint32_t consumed = 0;  // bytes used up by past steps
    uint32_t value = 0;
    uint32_t commitTime = 0;
    Sample samples[ITRACK_SAMPLES] = {};
    unsigned lastSample = ITRACK_SAMPLES - 1;
    unsigned nextSample = 0;
    uint32_t flags = 0;
};

Tracker& T() {
    static Tracker tracker;
    return tracker;
}

uint32_t RealNow() {
    return ExeTimeGetMs();
}

void RealSleep(uint32_t ms) {
    ExeSleep(ms);
}

constexpr DnClock REAL_CLOCK = {RealNow, RealSleep};
// Only the pointer is stored, so a clock passed to DnSetClock must live until it is replaced.
std::atomic<const DnClock*> s_clock{&REAL_CLOCK};

void CommitArchive() {
    // Tests run the tracker without an archive.
    if (DnArchiveIsOpen())
        DnArchiveSetAutoCommit(false);
}

// Bytes per second over the ring of samples; a stall since the last sample counts once it
// exceeds twice the average gap, so the rate falls while nothing moves.
uint32_t Rate(Tracker& t, uint32_t received, uint32_t now) {
    if (received > t.samples[t.lastSample].bytes) {
        t.samples[t.nextSample] = {received, now};
        t.lastSample = t.nextSample;
        t.nextSample = (t.nextSample + 1) % ITRACK_SAMPLES;
    }
    uint64_t byteSum = 0;
    uint32_t timeSum = 0;
    uint32_t pairs = 0;
    // Walks from the oldest slot to the newest, pairing neighbours. Empty slots are skipped, so
    // there is no rate until two samples exist.
    for (unsigned i = t.nextSample; i != t.lastSample; i = (i + 1) % ITRACK_SAMPLES) {
        const Sample& first = t.samples[i];
        const Sample& second = t.samples[(i + 1) % ITRACK_SAMPLES];
        if (!first.bytes)
            continue;
        byteSum += second.bytes - first.bytes;
        timeSum += second.time - first.time;
        ++pairs;
    }
    if (pairs) {
        const uint32_t since = now - t.samples[t.lastSample].time;
        // With three gaps totalling 300 ms, the average is 100. After 500 ms of silence, 400 is
        // added, and 3000 bytes over 700 ms give 4286 a second instead of 10000.
        if (since > 2 * timeSum / pairs)
            timeSum += since - timeSum / pairs;
    }
    if (!timeSum)
        return 0;
    return uint32_t((byteSum * 1000 + timeSum / 2) / timeSum);
}

} // namespace

void DnSetClock(const DnClock* clock) {
    s_clock.store(clock ? clock : &REAL_CLOCK, std::memory_order_release);
}

uint32_t DnNow() {
    return s_clock.load(std::memory_order_acquire)->now();
}

void DnSleep(uint32_t ms) {
    s_clock.load(std::memory_order_acquire)->sleep(ms);
}

void ITrackStart(bool hold, bool loadingScreen) {
    FileCliProgress baseline{};
    if (DnFileCliStarted()) {
        // Brings the counters up to date first, so traffic from before the start isn't counted as
        // part of this track.
        FileCliUpdate();
        FileCliGetProgress(&baseline);
    }
    ITrackStartFrom(baseline, hold, loadingScreen);
}

void ITrackStartFrom(const FileCliProgress& baseline, bool hold, bool loadingScreen) {
    CommitArchive();
    Tracker& t = T();
    t = Tracker{};
    t.flags = (hold ? FLAG_HOLD : 0) | (loadingScreen ? FLAG_LOADING_SCREEN : 0);
    t.baseline = baseline;
    t.lastBloatIndex = baseline.bloatIndex;
    const uint32_t now = DnNow();
    t.lastBloatTime = now;
    t.commitTime = now;
}

void ITrackStop() {
    if (DnArchiveIsOpen())
        DnArchiveSetAutoCommit(true);
    // The value stays as it was; only the next start resets it.
    T().flags = 0;
}

void ITrackClearHold() {
    T().flags &= ~FLAG_HOLD;
}

bool ITrackIsLoadingScreenActive() {
    return (T().flags & FLAG_LOADING_SCREEN) != 0;
}

uint32_t ITrackGetBytes(unsigned state, const FileCliProgress& progress) {
    if (state != FILECLI_STATE_CONNECTED && state != FILECLI_STATE_COMPLETE)
        return 0;
    return progress.totalReceived - T().baseline.totalReceived;
}

uint32_t ITrackCompute(const FileCliProgress& p) {
    Tracker& t = T();
    const FileCliProgress& b = t.baseline;
    // While held or waiting, the time of the last count isn't moved either, so files finishing
    // meanwhile are later measured against the whole pause.
    if ((t.flags & FLAG_HOLD) || p.waiting)
        return t.value;
    if (p.bloatIndex == p.totalFileCount)
        t.value = ITRACK_MAX;
    // Once full, the value stays full even if more files are added later.
    if (t.value == ITRACK_MAX)
        return t.value;

    // Unsigned 32-bit throughout, as the counters are.
    const uint32_t files = (p.downloadIndex - p.skipped) - (b.downloadIndex - b.skipped);
    const uint32_t bytes = p.totalReceived - b.totalReceived;
    uint32_t average = DEFAULT_FILE_BYTES;
    if (files) {
        // Leaves out the part of the file still arriving. Below 32 files the result is mixed with
        // the guess: 8 files averaging 5360 give (-10000 * 8 + 491520) / 32 = 12860, and the
        // unsigned wrap of the negative part cancels out.
        average = (bytes - p.fileReceived) / files;
        if (files < BLEND_FILES)
            average = ((average - DEFAULT_FILE_BYTES) * files + DEFAULT_FILE_BYTES * BLEND_FILES) /
                      BLEND_FILES;
    }
    const uint32_t current = p.downloadIndex != p.totalFileCount && p.fileCompressed ? 1 : 0;
    ASSERTMSG(p.downloadIndex + current <= p.totalFileCount,
              "progress.downloadIndex + downloadingFile <= progress.totalFileCount");
    const uint32_t left = p.totalFileCount - p.downloadIndex - current;
    const uint32_t estimate =
        left * average + (left ? NEXT_FILE_BYTES : 0) + p.fileCompressed - p.fileReceived;

    const uint32_t now = DnNow();
    // Allows one finished file per 10 ms. If 50 finish within 200 ms, 30 go into skipCount, so a
    // burst of tiny files doesn't push the bound up.
    const uint32_t ticks = (now - t.lastBloatTime) / 10;
    const uint32_t finished = p.bloatIndex - t.lastBloatIndex;
    if (finished > ticks)
        t.skipCount += finished - ticks;
    t.lastBloatIndex = p.bloatIndex;
    t.lastBloatTime = now;

    // Keeps the value at most about one file ahead of those finished: with 100 files, 20 skipped
    // and 60 finished, the bound is 41/80 of the maximum.
    const uint32_t m = p.totalFileCount - t.skipCount - b.bloatIndex;
    const uint64_t bound =
        m ? ((uint64_t(p.bloatIndex - t.skipCount - b.bloatIndex) + 1) * ITRACK_MAX + m / 2) / m
          : ITRACK_MAX;

    uint32_t v = t.value;
    // The last step is left to the check for all files finished above; going on here would also
    // divide by zero.
    if (v == ITRACK_MAX - 1)
        return v;
    uint32_t c = t.consumed;
    for (;;) {
        // Spreads the unspent and expected bytes over the steps left, rounding up. With 1000
        // unspent, 9000 expected and 100 steps left, each costs 100, so ten are taken if the bound
        // allows.
        const uint32_t step =
            ((bytes - c) + estimate + (ITRACK_MAX - 2) - v) / (ITRACK_MAX - 1 - v);
        if (bytes - c < step || v >= bound)
            break;
        ++v;
        c += step;
        if (v == ITRACK_MAX - 1)
            break;
    }
    t.value = v;
    t.consumed = c;
    return v;
}

void ITrackPoll(unsigned state, const FileCliProgress& p, DownloadTrackInfo* out) {
    Tracker& t = T();
    *out = DownloadTrackInfo{};
    out->filesLeft = -1;
    const bool hold = (t.flags & FLAG_HOLD) != 0;
    if (!DownloadIsEnabled()) {
        out->percent = hold ? 0 : 100;
        out->signature = out->percent;
        out->value = hold ? 0 : ITRACK_MAX;
        out->phase = ITRACK_PHASE_DONE;
        return;
    }
    const uint32_t now = DnNow();
    if (now - t.commitTime >= ITRACK_COMMIT_MS) {
        CommitArchive();
        t.commitTime = now;
    }
    const uint32_t v = ITrackCompute(p);
    out->value = v;
    out->percent = v * 100 / ITRACK_MAX;
    const uint32_t received = p.totalReceived - t.baseline.totalReceived;
    // Called in every state so that the samples stay current, even where the rate isn't reported.
    const uint32_t rate = Rate(t, received, now);
    switch (state) {
    case FILECLI_STATE_RESOLVING:
    case FILECLI_STATE_CONNECTING:
        out->phase = ITRACK_PHASE_CONNECTING;
        break;
    case FILECLI_STATE_CONNECTED:
    case FILECLI_STATE_COMPLETE:
        out->bytes = received;
        out->rate = rate;
        if (p.downloadIndex != p.totalFileCount)
            out->phase = ITRACK_PHASE_DOWNLOADING;
        else if (p.bloatIndex != p.totalFileCount)
            out->phase = ITRACK_PHASE_EXPANDING;
        else
            out->phase = v == ITRACK_MAX ? ITRACK_PHASE_DONE : ITRACK_PHASE_CONNECTING;
        out->filesLeft = hold || p.waiting ? -1 : int(p.totalFileCount - p.bloatIndex);
        break;
    case FILECLI_STATE_CONNECT_FAILURE:
        out->phase = ITRACK_PHASE_NO_SERVER;
        break;
    default:
        FATAL("No valid case for switch variable 'state'");
    }
    // Changes when what is shown changes. The mask keeps only coarse steps of the value: it first
    // differs at 41, not at 40.
    out->signature = ((v * 819200) & 0xFE000000) + out->phase * 4194304 + out->bytes + out->rate +
                     uint32_t(out->filesLeft);
}
