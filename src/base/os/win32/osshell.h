// Asking the desktop to open something. The one request this system carries out is opening
// a web address (verb "open"); it starts no programs or scripts, and it never runs anything
// with raised rights ("runas"): those requests fail.
#pragma once

#include <cstdint>

// Request mask bits, numbered as the system numbers them.
constexpr uint32_t OS_SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr uint32_t OS_SEE_MASK_FLAG_NO_UI = 0x00000400;
constexpr uint32_t OS_SEE_MASK_UNICODE = 0x00004000;
constexpr uint32_t OS_SEE_MASK_NO_CONSOLE = 0x00008000;

constexpr int OS_SW_HIDE = 0;
constexpr int OS_SW_SHOWNORMAL = 1;

struct OsShellExecuteInfo {
    uint32_t mask;
    const char16_t* verb;
    const char16_t* file;
    const char16_t* parameters; // may be null
    const char16_t* directory;  // may be null
    int show;
    uintptr_t process; // a started process; always 0 here
};

// A request needs a verb and OS_SEE_MASK_UNICODE; true when it was carried out.
bool OsShellExecuteEx(OsShellExecuteInfo* request);
