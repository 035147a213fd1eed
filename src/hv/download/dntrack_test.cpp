// The progress tracker on a simulated clock, fed progress records of the test's own.
#include "hv/download/dntrack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace dntrack_test {

namespace {

// Simulated milliseconds. Time moves only when a test adds to it or something sleeps through the
// clock below, so every elapsed time in these tests is exact.
uint32_t s_now = 0;

constexpr DnClock SIM_CLOCK = {[] { return s_now; }, [](uint32_t ms) { s_now += ms; }};

// The empty initializer zeroes the remaining fields, so a record is not waiting unless a test sets
// that afterwards.
FileCliProgress Progress(uint32_t total, uint32_t downloaded, uint32_t expanded, uint32_t bytes) {
    FileCliProgress p{};
    p.totalFileCount = total;
    p.downloadIndex = downloaded;
    p.bloatIndex = expanded;
    p.totalReceived = bytes;
    return p;
}

class Track : public testing::Test {
protected:
    // The clock goes in before a test starts the tracker, so start and readings share one time
    // base. Downloads must be enabled as well: while they are disabled ITrackPoll reports the done
    // phase whatever the counters say.
    void SetUp() override {
        s_now = 1000;
        DnSetClock(&SIM_CLOCK);
        DownloadSetEnabled(true);
    }
    // The tracker is module state that outlives the fixture, so it is stopped here while the
    // simulated clock is still installed.
    void TearDown() override {
        ITrackStop();
        DownloadSetEnabled(false);
        DnSetClock(nullptr);
    }
};

} // namespace

TEST_F(Track, ComputeHoldsBoundsAndFinishes) {
    struct Case {
        const char* name;
        bool hold;
        uint32_t elapsedMs; // between the start and the reading
        FileCliProgress progress;
        uint32_t expected;
    };
    FileCliProgress waiting = Progress(10, 5, 5, 1000000);
    waiting.waiting = 1;
    // The huge byte counts push the value up against the file bound, so these rows test the bound
    // and not the steps. Slow finishes divide by all 100 files: ((50 + 1) x 4096 + 50) / 100 =
    // 2089. With 99 files expanded the same sum gives 4096, yet 4095 is expected, because 4096 is
    // kept for the last file.
    const Case cases[] = {
        {"held", true, 5000, Progress(10, 5, 5, 1000000), 0},
        {"waiting for the table", false, 5000, waiting, 0},
        {"nothing received", false, 5000, Progress(10, 0, 0, 0), 0},
        // 400 of 1000 expanded: ((400 + 1) x 4096 + 500) / 1000, however many bytes came.
        {"bounded by the files expanded", false, 5000, Progress(1000, 1000, 400, 500000000), 1642},
        // 50 files in no time count as skipped: ((50 - 50 + 1) x 4096 + 25) / 50.
        {"fast finishes", false, 0, Progress(100, 100, 50, 500000000), 82},
        {"slow finishes", false, 5000, Progress(100, 100, 50, 500000000), 2089},
        {"one file short", false, 5000, Progress(100, 100, 99, 500000000), 4095},
        {"every file expanded", false, 5000, Progress(100, 100, 100, 0), 4096},
        {"nothing to fetch", false, 0, Progress(0, 0, 0, 0), 4096},
    };
    for (const Case& c : cases) {
        s_now = 1000;
        // The value never falls within one run, so each case needs a fresh start. The clock is set
        // before it and advanced after it, which makes elapsedMs the exact age of the run.
        ITrackStartFrom(FileCliProgress{}, c.hold, false);
        s_now += c.elapsedMs;
        EXPECT_EQ(ITrackCompute(c.progress), c.expected) << c.name;
    }
}

TEST_F(Track, ValueSpreadsTheBytesOverTheExpectedRest) {
    ITrackStartFrom(FileCliProgress{}, false, false);
    // Lets the five files count as slow finishes; read at once, they would be taken as skipped and
    // lower the bound.
    s_now += 5000;
    // Five of ten files in at 15360 bytes each; five more expected at that size plus the
    // headroom for the next file: about 27% done (each step rounds its byte share up).
    const uint32_t bytes = 5 * 15360;
    // 76800 / (76800 + 76800 + 131072) is about 0.27, so the value should lie near 1105 of 4095.
    // The tolerance of 16 leaves room for the rounding of the steps.
    const double share = double(bytes) / double(bytes + 5 * 15360 + 131072);
    const uint32_t value = ITrackCompute(Progress(10, 5, 5, bytes));
    EXPECT_NEAR(double(value), 4095 * share, 16.0);
    EXPECT_EQ(ITrackCompute(Progress(10, 5, 5, bytes)), value) << "no new bytes, no step";
    EXPECT_GT(ITrackCompute(Progress(10, 6, 6, bytes + 15360)), value);

    // The value never goes back, and 4096 stays once reached.
    EXPECT_EQ(ITrackCompute(Progress(10, 10, 10, bytes)), 4096u);
    // One expanded file fewer would bound an unfinished run below 4096.
    EXPECT_EQ(ITrackCompute(Progress(10, 10, 9, bytes)), 4096u);

    // A hold keeps 0 until cleared (a request counting for the display clears it).
    ITrackStartFrom(FileCliProgress{}, true, false);
    s_now += 5000;
    EXPECT_EQ(ITrackCompute(Progress(10, 5, 5, bytes)), 0u);
    ITrackClearHold();
    // Equal to the first run's value, so the held reading consumed no bytes or steps that the
    // later one needs.
    EXPECT_EQ(ITrackCompute(Progress(10, 5, 5, bytes)), value);
}

TEST_F(Track, RateFallsWhileNothingMoves) {
    ITrackStartFrom(FileCliProgress{}, false, false);
    DownloadTrackInfo info;
    uint32_t bytes = 0;
    for (int i = 0; i < 5; ++i) {
        bytes += 10000;
        s_now += 100;
        ITrackPoll(FILECLI_STATE_CONNECTED, Progress(100, 1, 0, bytes), &info);
    }
    // The last poll is the fifth of an even series, so the average gap is 100 ms and the waits
    // below can be measured against it.
    EXPECT_EQ(info.rate, 100000u) << "10000 bytes every 100 ms";
    s_now += 200; // twice the average gap: not yet a stall
    ITrackPoll(FILECLI_STATE_CONNECTED, Progress(100, 1, 0, bytes), &info);
    EXPECT_EQ(info.rate, 100000u);
    uint32_t last = info.rate;
    // The waits add up, since no bytes arrive between them: the polls come 500, 1500 and 6500 ms
    // after the last bytes.
    for (uint32_t wait : {300u, 1000u, 5000u}) {
        s_now += wait;
        ITrackPoll(FILECLI_STATE_CONNECTED, Progress(100, 1, 0, bytes), &info);
        EXPECT_LT(info.rate, last) << "after " << wait << " more ms without bytes";
        last = info.rate;
    }
    // Eight samples are kept: after a fresh burst the old stall no longer counts.
    for (int i = 0; i < 8; ++i) {
        bytes += 5000;
        s_now += 100;
        ITrackPoll(FILECLI_STATE_CONNECTED, Progress(100, 1, 0, bytes), &info);
    }
    // The first burst poll ends a gap of 6600 ms. Were that gap still counted, 40000 bytes over
    // 7300 ms would give only about 5500 a second.
    EXPECT_EQ(info.rate, 50000u);
}

TEST_F(Track, PhasesByStateAndCounters) {
    struct Case {
        const char* name;
        unsigned state;
        FileCliProgress progress;
        unsigned phase;
        int filesLeft;
    };
    // Files left are the total minus the files expanded, not those downloaded: 10 - 2 = 8 and 10 -
    // 7 = 3. Without a connection the count is unknown and reads -1. Expanding begins once all ten
    // are downloaded but not yet expanded.
    const Case cases[] = {
        {"resolving", FILECLI_STATE_RESOLVING, Progress(10, 0, 0, 0), ITRACK_PHASE_CONNECTING, -1},
        {"connecting", FILECLI_STATE_CONNECTING, Progress(10, 0, 0, 0), ITRACK_PHASE_CONNECTING,
         -1},
        {"downloading", FILECLI_STATE_CONNECTED, Progress(10, 4, 2, 100), ITRACK_PHASE_DOWNLOADING,
         8},
        {"expanding", FILECLI_STATE_CONNECTED, Progress(10, 10, 7, 100), ITRACK_PHASE_EXPANDING, 3},
        {"done", FILECLI_STATE_COMPLETE, Progress(10, 10, 10, 100), ITRACK_PHASE_DONE, 0},
        {"no server", FILECLI_STATE_CONNECT_FAILURE, Progress(0, 0, 0, 0), ITRACK_PHASE_NO_SERVER,
         -1},
    };
    for (const Case& c : cases) {
        ITrackStartFrom(FileCliProgress{}, false, false);
        DownloadTrackInfo info;
        ITrackPoll(c.state, c.progress, &info);
        EXPECT_EQ(info.phase, c.phase) << c.name;
        EXPECT_EQ(info.filesLeft, c.filesLeft) << c.name;
    }

    // The counters below describe a running download, so the done phase can come only from the
    // disabled switch. A hold still keeps percent and value at 0.
    DownloadSetEnabled(false);
    for (bool hold : {false, true}) {
        ITrackStartFrom(FileCliProgress{}, hold, false);
        DownloadTrackInfo info;
        ITrackPoll(FILECLI_STATE_CONNECTED, Progress(10, 4, 2, 100), &info);
        EXPECT_EQ(info.phase, ITRACK_PHASE_DONE) << "disabled";
        EXPECT_EQ(info.percent, hold ? 0u : 100u);
        EXPECT_EQ(info.value, hold ? 0u : 4096u);
    }
}

TEST_F(Track, SignatureChangesWithEachShownValue) {
    ITrackStartFrom(FileCliProgress{}, false, false);
    s_now += 5000;
    DownloadTrackInfo info;
    ITrackPoll(FILECLI_STATE_CONNECTED, Progress(100, 1, 0, 1000), &info);
    s_now += 100;
    // 10000 bytes in 100 ms give the first step a rate that can fall.
    ITrackPoll(FILECLI_STATE_CONNECTED, Progress(100, 1, 0, 11000), &info);
    struct Step {
        const char* name;
        unsigned state;
        FileCliProgress progress;
        uint32_t waitMs;
    };
    // Order matters: each step is compared with the one before it and keeps the earlier counters
    // where it can. The rate step therefore repeats the bytes and only lets time pass.
    const Step steps[] = {
        {"rate", FILECLI_STATE_CONNECTED, Progress(100, 1, 0, 11000), 1000},
        {"bytes", FILECLI_STATE_CONNECTED, Progress(100, 1, 0, 11001), 0},
        {"files left", FILECLI_STATE_CONNECTED, Progress(100, 2, 1, 11001), 0},
        {"percent", FILECLI_STATE_CONNECTED, Progress(100, 100, 60, 90000000), 5000},
        {"phase", FILECLI_STATE_CONNECT_FAILURE, Progress(100, 100, 60, 90000000), 0},
    };
    for (const Step& step : steps) {
        const DownloadTrackInfo before = info;
        s_now += step.waitMs;
        ITrackPoll(step.state, step.progress, &info);
        EXPECT_NE(info.signature, before.signature) << step.name;
    }
    const DownloadTrackInfo before = info;
    // Same state, counters and time as the last step, so a signature that changed on each poll
    // would fail here.
    ITrackPoll(FILECLI_STATE_CONNECT_FAILURE, Progress(100, 100, 60, 90000000), &info);
    EXPECT_EQ(info.signature, before.signature) << "nothing shown changed";
}

TEST_F(Track, LoadingScreenFlagFollowsStartAndStop) {
    ITrackStartFrom(FileCliProgress{}, false, true);
    EXPECT_TRUE(ITrackIsLoadingScreenActive());
    // Before the connection stands, the 50 bytes in the record do not count. Once connected, only
    // those past the baseline do: 50 - 20 = 30.
    EXPECT_EQ(ITrackGetBytes(FILECLI_STATE_CONNECTING, Progress(1, 0, 0, 50)), 0u);
    ITrackStartFrom(Progress(1, 0, 0, 20), false, true);
    EXPECT_EQ(ITrackGetBytes(FILECLI_STATE_CONNECTED, Progress(1, 0, 0, 50)), 30u);
    ITrackStop();
    EXPECT_FALSE(ITrackIsLoadingScreenActive());
}

} // namespace dntrack_test
