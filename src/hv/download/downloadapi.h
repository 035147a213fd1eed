// The download module as start-up sees it: the program's data archive, and the downloader
// that keeps the archive's content current. Opening the archive is built; the downloader
// itself (file-server client, patch screen, install prompt) is not built yet: it starts
// nothing and reports success, and its install prompt ends without a choice.
#pragma once

#include <cstdint>

// Answers of the install prompt.
constexpr unsigned DOWNLOAD_INSTALL_RUN_INSTALLED = 0;
constexpr unsigned DOWNLOAD_INSTALL_RUN_HERE = 1;
constexpr unsigned DOWNLOAD_INSTALL_UNINSTALL = 2;
constexpr unsigned DOWNLOAD_INSTALL_QUIT = 3;

// No window of this program can be brought forward to show that it runs, so the instance
// check only waits for another copy that is just ending.
constexpr uint32_t DOWNLOAD_INSTANCE_WAIT_MS = 2000;

// clang-format off

// Main thread, default context.
void     DownloadSetEnabled(bool enabled);   // once at start-up
bool     DownloadIsEnabled();
// Finishes a pending self-patch step, takes the single-instance lock (unless parameter flag
// 13) and opens the data archive beside the program, creating it when missing. False: this
// run must end (another copy runs, the program was replaced, or the archive cannot be had).
// Always takes one archive reference, which DownloadStop gives back.
bool     DownloadOpenArchive();
int      DownloadOpenExitCode(); // after a false open: 0 when the run ends as meant, 1 when it failed
unsigned DownloadInstallDialog(const char16_t* installedPath, bool uninstall, unsigned reserved); // DOWNLOAD_INSTALL_*
void     DownloadStop();                     // at exit: closes the archive

// Game thread of an interactive context.
bool     DownloadStartup(bool notInstalledCopy, bool image, bool updateOrRepair,
                         unsigned restartOption, bool fqdn); // false: start-up quits
void     DownloadStartupDone();              // the interface is up

// clang-format on
