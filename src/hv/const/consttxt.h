// Embedded texts of the game constants: the 72 short texts the program shows before any
// content is loaded (installer, crash report dialog, start-up errors, the network
// diagnostic), in the user's language where the code page can show it, else in English.
// Start-up tells the user's language; the code-page group comes from the platform. Also
// here: the archive paths of each language's string files.
#pragma once

#include <cstdint>

constexpr unsigned CONST_TXT_EMB_COUNT = 72;
constexpr unsigned TEXTEMBS = CONST_TXT_EMB_COUNT;
constexpr unsigned CONST_TXT_LANGUAGES = 11; // language numbers 0-10 of OsGetUserLanguage

// clang-format off
void        ConstTxtEmbSetLanguage(unsigned language); // 0-10; start-up only
unsigned    ConstTxtEmbGetLanguage();
const char* ConstTxtEmbGet(unsigned key);              // key < 72; never null
const char* ConstTxtEmbGetIn(unsigned key, unsigned column); // one language column 0-10
unsigned    ConstTxtEmbColumn(unsigned codePageGroup, unsigned language); // the column shown
const char16_t* const* ConstTextGetFileIds(unsigned language); // language < 18: 99 archive paths, null for 11-16
// clang-format on
