// A tool's look at decoding: the words each string file gives a string, as a decode takes
// them. Decoding never depends on it; the observer is process-wide and called on whichever
// thread decodes, before parameters go in.
#pragma once

#include <cstdint>

using TextStringObserver = void (*)(uint32_t stringId,
                                    const char16_t* text); // the file's own words

void TextSetStringObserver(TextStringObserver observer); // null: none
