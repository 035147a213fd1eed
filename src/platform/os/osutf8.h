// Text at the host boundary: the host speaks UTF-8, the program UTF-16. Characters beyond
// U+FFFF travel as surrogate pairs; malformed input becomes U+FFFD, never a crash.
#pragma once

#include <cstddef>
#include <string>

// UTF-8 to UTF-16 into dst (dstChars including the terminator); false and an empty dst when
// the whole text does not fit, so a cut name can never stand for another one.
bool OsUtf8ToUtf16(char16_t* dst, size_t dstChars, const char* src);
// UTF-16 to UTF-8 into dst (dstBytes including the terminator); false and an empty dst when
// the whole text does not fit.
bool OsUtf16ToUtf8(char* dst, size_t dstBytes, const char16_t* src);
// Appends the UTF-16 form of the UTF-8 text to out.
void OsUtf8AppendUtf16(std::u16string* out, const char* src);
// Appends the UTF-8 form of the UTF-16 text to out.
void OsUtf16AppendUtf8(std::string* out, const char16_t* src);
