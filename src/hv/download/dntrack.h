// The download progress tracker: turns the file client's counters into a smooth 12-bit
// progress value, a transfer rate, a phase and a change signature for the loading and
// patch screens. The value advances one 4096th per step of bytes, each step sized to spread
// the bytes still expected over the steps still left, and never passes the share of files
// already expanded. Game thread only.
//
// The module's millisecond clock and sleep go through DnClock so that tests run the tracker,
// the patch screen and the archive windows on a simulated clock.
#pragma once

#include <cstdint>

#include "hv/download/downloadapi.h"
#include "net/filecli/filecli.h"

constexpr uint32_t ITRACK_MAX = 4096;
constexpr unsigned ITRACK_SAMPLES = 8;
constexpr uint32_t ITRACK_COMMIT_MS = 5000;

// Phases of ITrackPoll.
constexpr unsigned ITRACK_PHASE_CONNECTING = 0;
constexpr unsigned ITRACK_PHASE_DOWNLOADING = 2;
constexpr unsigned ITRACK_PHASE_EXPANDING = 3;
constexpr unsigned ITRACK_PHASE_DONE = 4;
constexpr unsigned ITRACK_PHASE_NO_SERVER = 5;

struct DnClock {
    uint32_t (*now)();
    void (*sleep)(uint32_t ms);
};

// clang-format off
void     DnSetClock(const DnClock* clock); // null: the platform's
uint32_t DnNow();
void     DnSleep(uint32_t ms);

void     ITrackStart(bool hold, bool loadingScreen); // baseline = the file client's progress now
void     ITrackStartFrom(const FileCliProgress& baseline, bool hold, bool loadingScreen);
void     ITrackStop();
void     ITrackClearHold();
bool     ITrackIsLoadingScreenActive();
uint32_t ITrackGetBytes(unsigned state, const FileCliProgress& progress); // since the baseline, states 2 and 3
uint32_t ITrackCompute(const FileCliProgress& progress); // 0-4096
void     ITrackPoll(unsigned state, const FileCliProgress& progress, DownloadTrackInfo* out);
// clang-format on
