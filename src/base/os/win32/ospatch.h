// Self-patching: the program replaces its own file. A running copy holding a new image
// writes it beside its target under the ".tmp" name (or ".000" to ".999"), starts it with
// its own arguments plus " -image" and ends; that copy, at start-up, writes itself over
// the program file, starts it and ends; the program file's own start then clears the
// leftovers. A lock file in the settings folder orders the processes: each step waits for
// the one before it to end.
//
// Only an image handed to OsPatchRun is ever started or copied over the program: the run
// records its SHA-256 in the settings folder, and every later step checks the file against
// that record first. Leftovers are deleted only when the patcher recorded them as its own.
// The program file is the one without an extension; the patch names carry one.
#pragma once

#include <cstdint>

constexpr unsigned OS_PATCH_PIECE_BYTES = 0x10000;  // largest single write
constexpr uint32_t OS_PATCH_FINISH_WAIT_MS = 2000;  // for the previous process to let go
constexpr unsigned OS_PATCH_ASIDE_NAMES = 100;      // ".000" to ".099" for moving a file aside
constexpr unsigned OS_PATCH_IMAGE_NAMES = 1000;     // ".000" to ".999" for the image
constexpr unsigned OS_PATCH_COMMAND_CHARS = 520;    // longest command line, terminator included
constexpr uint32_t OS_PATCH_IMAGE_MAX = 0x40000000; // largest image a record may vouch for

// Starts the program in place of a new process (tests); true when it "started".
using OsPatchLaunchProc = bool (*)(const char16_t* programPath, const char16_t* commandLine);

// clang-format off

// Writes the image (size 0: none) beside path and starts it, or starts path itself; returns
// only once it started, and the caller then ends the process. Failures are fatal.
void OsPatchRun(const void* image, unsigned size, const char16_t* path, bool imageFlag);
inline void OsPatchRestart(const void* image, unsigned size, const char16_t* path, bool imageFlag) {
    OsPatchRun(image, size, path, imageFlag);
}
// Start-up step: false when this process has handed over to the program file and must end
// at once; true to go on.
bool OsPatchFinish();
bool OsPatch(const char16_t* path, const void* bytes, unsigned size, uint32_t waitMs); // write a file for patching
int  OsPatchOpen(const char16_t* path, bool forWriting, uint32_t waitMs); // an open file, or -1
// Starts programPath with this process's arguments (and " -image"); a patch image starts
// only when the record vouches for it.
bool OsPatchLaunch(const char16_t* programPath, bool imageFlag);
void OsPatchLock();                                     // takes the patch lock, once per process
void OsPatchSetLaunchHook(OsPatchLaunchProc proc);      // null: start real processes
// clang-format on
