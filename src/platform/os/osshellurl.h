// Opening web addresses with the desktop's programs. By default a request is only kept in
// a short list (the newest 16) for whoever wants to show or test it; starting the opener
// program (xdg-open) is a setting that must be turned on. Only http and https addresses
// made of printable ASCII without blanks are accepted, and the address reaches the opener
// as one argument of its own, never through a shell.
#pragma once

#include <cstddef>

constexpr unsigned OS_SHELL_KEPT_REQUESTS = 16;

// clang-format off
bool     OsShellOpenUrl(const char* url);        // true when accepted (and, when launching, started)
bool     OsShellIsOpenableUrl(const char* url);  // the acceptance rule above
// Launching on or off; program null means "xdg-open", found through PATH.
void     OsShellSetLaunch(bool launch, const char* program);
unsigned OsShellRequestCount();                  // requests kept, at most OS_SHELL_KEPT_REQUESTS
bool     OsShellGetRequest(unsigned index, char* dst, size_t bytes); // oldest first; false when out of range or too long
void     OsShellClearRequests();
// Starts program with the address as its only argument; waits for its exit when asked
// (the exit status is then returned, else 0); -1 when it could not be started.
int      OsShellRunOpener(const char* program, const char* url, bool wait);
// clang-format on
