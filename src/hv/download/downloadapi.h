// The download module: the face of the file client for the rest of the program. Callers ask
// for archive files by base id; the asks become file-client tasks, kept in two cancelable
// lists when a screen may abandon them, batched while the interface issues many small ones.
// The module tells the file client how urgent background work is, pumps the game-thread
// share of the archive work each frame, and calls registered callbacks when the outstanding
// files have arrived. It also owns the program's data archive, the patch screen that waits
// for a file server at start-up, and the progress tracker of downloads.
#pragma once

#include <cstdint>

// Answers of the install prompt (DnSplashPrompt).
constexpr unsigned DOWNLOAD_INSTALL_RUN_INSTALLED = 0;
constexpr unsigned DOWNLOAD_INSTALL_RUN_HERE = 1;
constexpr unsigned DOWNLOAD_INSTALL_UNINSTALL = 2;
constexpr unsigned DOWNLOAD_INSTALL_QUIT = 3;

// No window of this program can be brought forward to show that it runs, so the instance
// check only waits for another copy that is just ending.
constexpr uint32_t DOWNLOAD_INSTANCE_WAIT_MS = 2000;

// Request flags.
constexpr uint32_t DOWNLOAD_FLAG_CANCELABLE = 1;
constexpr uint32_t DOWNLOAD_FLAG_PROGRESS = 2;
constexpr uint32_t DOWNLOAD_FLAG_NO_DEPENDENCIES = 4;
constexpr uint32_t DOWNLOAD_FLAG_LOW_PRIORITY = 8;
constexpr uint32_t DOWNLOAD_FLAG_HIGH_PRIORITY = 0x10;
constexpr uint32_t DOWNLOAD_FLAG_ALL = 0x20;
constexpr uint32_t DOWNLOAD_FLAG_CANCELABLE_EXTRA = 0x10000;

constexpr unsigned DOWNLOAD_MODES = 5; // interface states 0-4

using DownloadCallback = void (*)();
using DownloadCompletionProc = void (*)(void* argument);

// What the progress tracker shows; the signature changes whenever a shown value does.
struct DownloadTrackInfo {
    uint32_t signature;
    uint32_t percent; // 0-100
    uint32_t value;   // 0-4096
    unsigned phase;   // 0 connecting, 2 downloading, 3 expanding, 4 done, 5 no server
    uint32_t bytes;   // received since tracking began
    uint32_t rate;    // bytes per second
    int filesLeft;    // -1: cannot be told
};

// clang-format off

// Main thread, default context.
void     DownloadSetEnabled(bool enabled);   // once at start-up
bool     DownloadIsEnabled();
// Finishes a pending self-patch step, takes the single-instance lock (unless parameter flag
// 13) and opens the data archive beside the program, creating it when missing. False: this
// run must end (another copy runs, the program was replaced, or the archive cannot be had).
// Always takes one archive reference, which DownloadStop gives back.
bool     DownloadInit();
int      DownloadOpenExitCode(); // after a false init: 0 when the run ends as meant, 1 when it failed
// The install decision's prompt: run from here, reinstall, uninstall (DOWNLOAD_INSTALL_*).
unsigned DnSplashPrompt(const char16_t* location, bool uninstall, bool cafe);
void     DownloadStop();                     // at exit: stops the file client, closes the archive

// Game thread of an interactive context.
bool     DownloadStart(bool notInstalledCopy, bool image, bool updateOrRepair,
                       unsigned restartOption, bool fqdn); // false: start-up quits
int      DownloadStartExitCode(); // after a false start: 1 when a window needed an answer nobody could give, else 0
void     DownloadEndStartup();               // the interface is up
uint32_t DownloadRequestFiles(unsigned count, const uint32_t* baseIds, uint32_t flags); // task sequence, 0 while batching
uint32_t DownloadRequestNow(unsigned count, const uint32_t* baseIds, uint32_t flags);   // -1 while suspended
void     DownloadFlushBatch();
void     DownloadSetMode(unsigned mode);     // 0-4
void     DownloadRequestManifests();
void     DownloadRequestManifest1();
void     DownloadCancelAll();
void     DownloadSuspend(bool on);
void     DownloadAddCallback(DownloadCallback callback, bool onComplete);
void     DownloadRemoveCallback(DownloadCallback callback);
// The procedure runs once with its argument when the requested files have arrived, at once
// when nothing is pending; a pair already waiting is not added twice.
void     DownloadSetCompletion(DownloadCompletionProc procedure, void* argument);
void     DownloadClearCompletion(DownloadCompletionProc procedure, void* argument); // nothing when absent
unsigned DownloadPoll(uint32_t* bytes);      // the file client's state; bytes received so far
unsigned DownloadPollProgress(DownloadTrackInfo* info); // the same, with the tracker's view
void     DownloadUpdate();
void     DownloadPump();
void     DownloadEnable(bool on);
bool     DownloadIsPending();
void     DownloadTrackStart(bool hold, bool loadingScreen);
void     DownloadTrackStop();
bool     DownloadIsLoadingScreenActive();

// The names the interface calls these by.
inline constexpr auto& DownloadStep = DownloadUpdate;
inline constexpr auto& DownloadGetProgress = DownloadPoll;
inline constexpr auto& DownloadTrackGetProgress = DownloadPollProgress;
inline constexpr auto& DownloadIsActive = DownloadIsPending;
inline constexpr auto& DownloadTrackBegin = DownloadTrackStart;
inline constexpr auto& DownloadTrackEnd = DownloadTrackStop;

// clang-format on
