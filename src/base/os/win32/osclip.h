// The clipboard's Unicode text, as the edit controls copy and paste it.
#pragma once

#include "base/rtl/array.h"

// clang-format off
// Appends at most maxChars - 1 characters of the clipboard's text (never half of a
// surrogate pair) and always a terminator to the empty array; returns its characters.
const char16_t* OsClipboardGetText(unsigned maxChars, TArray<char16_t>* text);
void            OsClipboardSetText(const char16_t* text); // nothing when the clipboard is busy
// clang-format on
