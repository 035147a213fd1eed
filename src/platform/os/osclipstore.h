// The clipboard, kept inside the process: one text in UTF-16, opened by one thread at a
// time as the system's clipboard is. Changing or emptying it needs the clipboard open;
// reading does too, so a reader never sees a change half made.
#pragma once

#include <cstddef>

// clang-format off
bool   OsClipOpen();                                  // false while another thread holds it open
void   OsClipClose();                                 // only by the thread holding it
bool   OsClipEmpty();                                 // holder only; drops the text
bool   OsClipSetText(const char16_t* text, size_t chars); // holder only; copies chars units
bool   OsClipHasText();                               // text is available
// Holder only: copies up to dstChars units of the text (no terminator is added) and returns
// the text's whole length in units; 0 without text.
size_t OsClipGetText(char16_t* dst, size_t dstChars);
// clang-format on
