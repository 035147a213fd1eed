// Embedded texts of the game constants: the 72 short texts the program shows before any
// content is loaded (installer, crash report dialog, start-up errors), in the user's
// language. The English rows of the download and patch windows (0-26), of the alerts
// (52-56) and of the graphics start-up errors (57-60) are filled; the other rows, the other
// languages and the string security table of the coded text come with the game constants, and until
// then read empty (or English). Also here: the archive paths of each language's string files.
#pragma once

#include <cstdint>

constexpr unsigned CONST_TXT_EMB_COUNT = 72;
constexpr unsigned CONST_TXT_LANGUAGES = 11; // language numbers 0-10 of OsGetUserLanguage

// clang-format off
void        ConstTxtEmbSetLanguage(unsigned language); // 0-10; start-up only
unsigned    ConstTxtEmbGetLanguage();
const char* ConstTxtEmbGet(unsigned index);            // index 0-71; empty while absent, never null
const void* ConstTxtGetStringSecurity();               // security bits of the coded strings; null while absent
const char16_t* const* ConstTextGetFileIds(unsigned language); // language < 18: 99 archive paths, null for 11-16
// clang-format on
