// Text at the system boundary: the 8-bit code page (UTF-8 here) and the system's error
// texts, and the critical-section calls in the system's own shape.
#pragma once

#include <cstdint>

class CCritSect;

// clang-format off

// Whole strings through the 8-bit code page; the result is the units written without the
// terminator. A result that does not fit is cut at dst's last slot (never inside a
// character) and gives dstChars - 1 (dstBytes - 1); a capacity of 0 gives 0.
unsigned OsStrToAnsi(char* dst, const char16_t* src, unsigned dstBytes);
unsigned OsStrFromAnsi(char16_t* dst, const char* src, unsigned dstChars);

// The system's text for an error code (an errno value), CR and LF turned into blanks.
void OsGetErrorText(unsigned code, unsigned chars, char16_t* dst);

CCritSect* CritSectInit();                 // a new re-entrant section
void       CritSectDelete(CCritSect* section);
void       CritSectEnter(CCritSect* section);
void       CritSectLeave(CCritSect* section);

// clang-format on
