// The network diagnostic: a modal dialog that tests the connections the game needs and
// writes what it found to a log. Only its entry and log name are here so far, and the
// diagnostic is not built yet: running it returns at once and writes no log.
#pragma once

// clang-format off
const char16_t* NetDiagGetLogName();            // "NetworkDiag.log"
void            NetDiagRun(const char16_t* logPath); // returns when the user closed the dialog
// clang-format on
