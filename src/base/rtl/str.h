// Text helpers: bounded copies, comparison, search, tokens, numbers, UTF-8, the project
// formatter, growable formatted strings, string hashes and the character classes.
//
// Wide text is UTF-16 code units (char16_t); the functions ending in A take 8-bit UTF-8
// text. "Chars" always counts code units. Every bounded function takes the destination's
// capacity in chars including the terminator; a capacity of 0 writes nothing at all.
// Case folding is ASCII-only (A-Z, a-z) except in CharToLower. No surrogate pairing.
//
// Formatter dialect: the platform printf. In a wide format %s and %c take wide text and %S
// and %C 8-bit text; in an 8-bit format the reverse. %hs/%hc are always 8-bit, %ls/%ws/%lc
// always wide. Integer sizes: none and l are 32 bits (the platform's long), ll, I64 and q
// 64 bits, z, I, t and j pointer-sized, h 16 and hh 8 bits. %p prints the pointer as upper
// hex digits zero-padded to the pointer's width. Text changes width through UTF-8.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "base/rtl/array.h"

constexpr unsigned STR_ALL = unsigned(-1); // compare or hash whole strings

unsigned StrLen(const char16_t* s);   // chars before the terminator
unsigned StrLenA(const char* s);      // chars before the terminator
unsigned StrBytes(const char16_t* s); // bytes including the terminator
unsigned StrBytesA(const char* s);    // bytes including the terminator

void StrCopy(char16_t* dst, const char16_t* src, unsigned dstChars); // cut to fit, terminated
unsigned StrCopyA(char* dst, const char* src, unsigned dstChars);    // dstChars minus chars copied
unsigned StrCopyLen(char16_t* dst, const char16_t* src, unsigned dstChars); // chars copied
// Copy with A-Z lowered; returns the terminator written, null for capacity 0.
char16_t* StrLowerCopy(char16_t* dst, const char16_t* src, unsigned dstChars);
void StrCat(char16_t* dst, const char16_t* src, unsigned dstChars); // append cut to fit, terminated
void StrCatA(char* dst, const char* src, unsigned dstChars);        // append cut to fit, terminated
void StrLower(char16_t* s, unsigned n); // A-Z lowered in place, at most n - 1 chars
char16_t* StrDup(const char16_t* s);    // heap copy; free with MemFree
char* StrDupA(const char* s);           // heap copy; free with MemFree

// Comparisons return -1, 0 or 1 over at most n chars, stopping after equal terminators.
int StrCmp(const char16_t* a, const char16_t* b, unsigned n = STR_ALL);  // unsigned units
int StrCmpA(const char* a, const char* b, unsigned n = STR_ALL);         // signed chars
int StrCmpI(const char16_t* a, const char16_t* b, unsigned n = STR_ALL); // A-Z folded, unsigned
int StrCmpIA(const char* a, const char* b, unsigned n = STR_ALL);        // A-Z folded, signed

// Searches return null when nothing is found. StrChr finds the terminator for c = 0;
// an empty needle finds the haystack itself.
const char16_t* StrChr(const char16_t* s, char16_t c, unsigned n = STR_ALL); // first within n
const char* StrChrA(const char* s, char c, unsigned n = STR_ALL);            // first within n
const char16_t* StrRChr(const char16_t* s, char16_t c);                      // last before the end
const char* StrRChrA(const char* s, char c);                                 // last before the end
const char16_t* StrStr(const char16_t* haystack, const char16_t* needle);    // first occurrence
const char* StrStrA(const char* haystack, const char* needle);               // first occurrence
const char16_t* StrStrI(const char16_t* haystack, const char16_t* needle);   // A-Z folded
const char* StrStrIA(const char* haystack, const char* needle);              // A-Z folded

inline char16_t* StrChr(char16_t* s, char16_t c, unsigned n = STR_ALL) {
    return const_cast<char16_t*>(StrChr(const_cast<const char16_t*>(s), c, n));
}
inline char* StrChrA(char* s, char c, unsigned n = STR_ALL) {
    return const_cast<char*>(StrChrA(const_cast<const char*>(s), c, n));
}
inline char16_t* StrRChr(char16_t* s, char16_t c) {
    return const_cast<char16_t*>(StrRChr(const_cast<const char16_t*>(s), c));
}
inline char* StrRChrA(char* s, char c) {
    return const_cast<char*>(StrRChrA(const_cast<const char*>(s), c));
}

// Next token of *cursor into dst (cut to dstChars - 1, the rest consumed); a double quote in
// the separators groups text. False at the end of the text; "" in quotes is a token.
bool StrToken(const char16_t** cursor, char16_t* dst, unsigned dstChars,
              const char16_t* separators);
// As StrToken into an empty growable string; always appends a terminator.
bool StrTokenToArray(const char16_t** cursor, TArray<char16_t>* destArray,
                     const char16_t* separators);

// Numbers by the C library's strtol/strtoul rules with the platform's 32-bit long; end may
// be null.
int32_t StrToInt(const char16_t* text, const char16_t** end, unsigned base);
int32_t StrToIntA(const char* text, const char** end, unsigned base);
uint32_t StrToUnsigned(const char16_t* text, const char16_t** end, unsigned base);
uint32_t StrToUnsignedA(const char* text, const char** end, unsigned base);
float StrToFloatA(const char* text, const char** end); // strtod, rounded to single precision
char16_t StrHexDigit(unsigned n);                      // "0123456789ABCDEF"[n mod 16]

// UTF-8 of 16-bit units: StrToUtf8 returns the bytes written and never splits a sequence;
// StrFromUtf8 returns the units written and drops characters beyond 16 bits.
unsigned StrToUtf8(char* dst, const char16_t* src, unsigned dstBytes);
unsigned StrUtf8Bytes(const char16_t* src, unsigned n); // 1 + UTF-8 bytes of at most n units
unsigned StrFromUtf8(char16_t* dst, const char* src, unsigned dstChars);

// Bounded formatting: 0 for chars = 0, else the chars written, chars - 1 when cut; terminated.
int StrPrintf(char16_t* buf, unsigned chars, const char16_t* fmt, ...);
int StrPrintfA(char* buf, unsigned chars, const char* fmt, ...);
int StrPrintfV(char16_t* buf, unsigned chars, const char16_t* fmt, va_list args);
int StrPrintfVA(char* buf, unsigned chars, const char* fmt, va_list args);

// Formatting appended to a growable string whose count includes the terminator; the room
// starts at 128 chars and doubles until the output fits. Returns the chars appended.
int StrAppendPrintf(TArray<char16_t>* dest, const char16_t* fmt, ...);
int StrAppendPrintfA(TArray<char>* dest, const char* fmt, ...);
int StrAppendPrintfV(TArray<char16_t>* dest, const char16_t* fmt, va_list args);
int StrAppendPrintfVA(TArray<char>* dest, const char* fmt, va_list args);

uint32_t StrHash(const char16_t* s, unsigned n = STR_ALL);  // exact keys
uint32_t StrHashA(const char* s, unsigned n = STR_ALL);     // 8-bit chars sign-extended
uint32_t StrHashI(const char16_t* s, unsigned n = STR_ALL); // a-z folded to A-Z; name-table keys

char16_t CharToLower(char16_t c);    // A-Z and Latin-1 capitals lowered
char16_t CharLowerAscii(char16_t c); // A-Z to a-z
char16_t CharUpperAscii(char16_t c); // a-z to A-Z
bool CharIsLetter(char16_t c);       // letter of the chat filter's scripts
uint8_t CharCjkFlags(char16_t c);    // language-group bits of a CJK ideograph, 0 elsewhere
int CharGetRange(char16_t c);        // index of the chat filter's range holding c, -1 when none
