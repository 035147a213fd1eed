// The system's network tools as Linux programs, for the network diagnostic. Each command a
// Windows client would run ("ipconfig /all", "netstat -n", a route trace, "dxdiag") maps to
// a program started directly with an argument vector: never through a shell, and only from
// the fixed system folders unless the table gives a full path. Its standard output and
// error come back through pipes; its standard input is /dev/null.
#pragma once

#include <string>

#include <cstddef>

struct OsProgramEntry {
    const char* command; // the command line's first word, compared without case
    const char* program; // a full path, or a name found in /usr/sbin, /usr/bin, /sbin or /bin
    const char* args[4]; // fixed arguments, null-terminated
    bool target;         // the command line's last word (an address) is passed on
};

constexpr int OS_PROGRAM_NONE = 0; // OsProgramStart: the command has no program here

// clang-format off
void OsProgramSetTable(const OsProgramEntry* table, unsigned count); // null: the built-in table
// A process id; OS_PROGRAM_NONE for a command without a program; -1 with errno set.
int  OsProgramStart(const char* commandLine, int* outFd, int* errFd);
std::string OsProgramDescribe(const char* commandLine); // what runs for it ("ip address"); empty: nothing
int  OsProgramRead(int fd, void* buffer, size_t bytes); // bytes, 0 at the end, -1 on error
void OsProgramClose(int fd);
bool OsProgramPoll(int pid, int* exitCode);  // true once it ended (and is reaped); -1 for a signal
void OsProgramKill(int pid);                 // ends it at once
// clang-format on
