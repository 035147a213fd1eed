// Processes and the files they run from, by host path (UTF-8, '/'): starting a program
// with an argument vector, waiting for it to end, the file-mode changes a freshly written
// program needs, replacing a file in one step, and a lock file whose holder may be waited
// for. A program is always started directly from its path with the arguments as they
// stand: nothing goes through a shell and nothing is searched for along PATH.
#pragma once

#include <cstdint>

// clang-format off

// Starts program with argv (argv[0] first, null-terminated), inheriting the environment and
// no open file marked close-on-exec; the process id, or -1 with errno set.
int  OsProcSpawn(const char* program, const char* const argv[]);
// Waits for a started process to end; exitCode gets its exit status, or -1 when a signal
// ended it. False when pid names no child of this process.
bool OsProcWait(int pid, int* exitCode);

// Files of programs.
bool OsProcMarkRunnable(const char* path);   // whoever may read the file may also run it
bool OsProcClearReadOnly(const char* path);  // the owner may write it; other bits kept
// Puts from in place of to (which may exist) in one step: a crash leaves one or the other.
bool OsProcReplaceFile(const char* from, const char* to);

// Lock files held across processes: the lock ends when its holder releases it or ends.
int  OsProcLockWait(const char* path);       // waits without limit; an open file, or -1
bool OsProcLockRelease(int lock);            // false when the lock was not held
// clang-format on
