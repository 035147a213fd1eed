// Byte-string and wide-string helpers of the library. Case folding maps only 'A'..'Z'.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Smx {

// clang-format off
size_t      FmStrlen(const char* text);
char*       FmStrcpy(char* dst, const char* src);              // with the terminator
char*       FmStrncpy(char* dst, const char* src, size_t n);   // at most n bytes; no padding, no forced terminator
char*       FmStrcat(char* dst, const char* src);
char*       FmStrncat(char* dst, const char* src, size_t n);   // at most n bytes, then a terminator
int         FmTolower(int c);
int         FmStrcmp(const char* a, const char* b);            // difference of the first differing bytes
int         FmStrncmp(const char* a, const char* b, size_t n);
int         FmStricmp(const char* a, const char* b);
int         FmStrnicmp(const char* a, const char* b, size_t n);
const char* FmStrstr(const char* haystack, const char* needle); // empty needle: haystack; null when absent
int         FmMemcmp(const void* a, const void* b, size_t n);
void*       FmMemmove(void* dst, const void* src, size_t n);    // overlapping ranges allowed
char*       FmStrdup(const char* text);                         // from the memory pool; null when out of memory
const char* FmSkipWhitespace(const char* text);                 // past tabs, line feeds and blanks
size_t      FmWcslen(const char16_t* text);
char16_t*   FmWcsncpy(char16_t* dst, const char16_t* src, size_t n);
char16_t    FmTowlower(char16_t c);
int         FmWcsnicmp(const char16_t* a, const char16_t* b, size_t n);
// clang-format on

} // namespace Smx
