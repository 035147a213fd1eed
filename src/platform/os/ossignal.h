// Quit requests from outside the process: the interrupt (Ctrl+C), terminate and hang-up
// signals (a closed terminal ends the game as orderly as a kill does). The
// handler only sets a flag, so it is safe whatever the interrupted thread was doing; the
// program polls the flag from its loop and ends in its own orderly way; a loop that blocks
// waits on the wake descriptor as well, which the handler makes readable. A second quit
// signal while one is still pending takes the system's default action, which ends a
// process whose orderly shutdown has hung.
#pragma once

enum OsQuitSignal : unsigned {
    OS_QUIT_SIGNAL_INTERRUPT, // SIGINT
    OS_QUIT_SIGNAL_TERMINATE, // SIGTERM
    OS_QUIT_SIGNAL_HANGUP,    // SIGHUP
};

// clang-format off
bool OsSignalQuitInstall();            // from now on the quit signals set the request; false on failure
bool OsSignalQuitRequested();          // a quit signal arrived since the last clear
void OsSignalQuitClear();              // forget a pending request (tests)
// Readable while a quit request is pending, so a wait in select or poll wakes on it; -1 when
// the descriptor could not be made (the waits then see the request at their next time-out).
int  OsSignalQuitWakeFd();

// Sending a quit signal: to this process, or to another one by its process id.
bool OsSignalRaiseQuit(OsQuitSignal which);
bool OsSignalSendQuit(int pid, OsQuitSignal which); // false when pid names no process we may signal
// clang-format on
