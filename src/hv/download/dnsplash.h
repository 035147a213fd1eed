// The start-up patch screen. Before the interface starts, DnSplashRun waits for a file
// server and compares the program file id it announces with this build's: a newer program
// is downloaded and installed (this run then ends so that it starts), otherwise the start-up
// content list is fetched while a 512 x 360 window shows progress. In install mode the
// fuller installer window also lets the user choose the folder.
//
// A program file is started only when it ends in a valid signature of the release key
// (hv/sign): a missing or bad signature deletes the file from the archive and ends the run
// as a failed installation; only the image before the signature is handed on.
#pragma once

#include <cstdint>

class DnDlg;

constexpr uint32_t DN_SPLASH_CONNECTED_MS = 750; // the animation runs at least this long
constexpr uint32_t DN_SPLASH_GLOW_MS = 500;      // the glow shows at least this long
constexpr uint32_t DN_SPLASH_STATUS_MS = 200;    // status lines change at most this often

// What the patch screen calls of the installer and the platform; tests put their own here.
struct DnSplashHooks {
    bool (*checkAdmin)();                                  // may this user install at all
    void (*defaultFolder)(unsigned chars, char16_t* path); // where to install
    bool (*installedPath)(unsigned chars, char16_t* path); // a previous installation
    bool (*browseFolder)(unsigned chars, char16_t* path);  // the folder dialog; true on OK
    bool (*checkFolder)(uint32_t owner, unsigned chars, const char16_t* path); // tells why not
    bool (*install)(const void* image, unsigned size, const char16_t* target, bool imageFlag);
    void (*patch)(const void* image, unsigned size, const char16_t* target, bool imageFlag);
    bool (*programFile)(char16_t* path, unsigned chars); // the running program
};

// clang-format off
bool DnSplashRun(bool install, bool image, bool copyFromDisc, unsigned restartOption); // true: into the game
bool DnSplashInstallProgram(uint32_t fileId, unsigned restartOption); // true when written and started
void DnSplashDestroyWindow();                        // the window left open after the content list
DnDlg* DnSplashWindow();                             // the window while one is open
unsigned DnSplashConnectingValue(uint32_t elapsedMs); // the animation's bar before the connection

void DnSplashSetHooks(const DnSplashHooks* hooks);   // null: the real ones
// How long a headless run waits without a file server before it ends (0: the default, the
// time the window's connecting bar takes to run out).
void DnSplashSetServerWaitMs(uint32_t ms);
// clang-format on
