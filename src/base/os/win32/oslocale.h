// The user's locale as the program sees it: a code-page group, a language number and a
// country group. The locale comes from the environment (LC_ALL, the category, LANG) and is
// first turned into a Windows locale id, so every answer follows the same published tables
// whatever the host. An unset or unknown locale counts as English (United States).
#pragma once

#include <cstdint>

// clang-format off

unsigned OsGetAnsiCodePageIndex(); // 0-7: 1252 1, 949 2, 950 3, 936 4, 932 5, 1250 6, 1251 7
unsigned OsGetUserLanguage();      // 0-10: 1 Korean ... 10 Russian, 0 English and all others
// Group of the 8-bit code page, numbered as OsGetAnsiCodePageIndex. Our 8-bit text is UTF-8,
// which shows every script, so the group is the one of the user's language.
unsigned OsGetCodePageGroup();
void     OsSetCodePageGroupForTest(int group);          // 0-7; -1 follows the user's language again
int      OsGetUserCountryGroup();  // 0 North America, 1 Korea, -1 elsewhere

// Pure steps of the queries above.
uint32_t OsLcidFromLocaleName(const char* name);        // "zh_TW.UTF-8" -> 0x0404; C -> 0x0409
unsigned OsAnsiCodePageFromLcid(uint32_t lcid);         // 8-bit code page of the locale, 0 for none
unsigned OsCodePageIndex(unsigned codePage);            // group of a code page, 0-7
unsigned OsUserLanguageFromLcid(uint32_t lcid);         // language number 0-10
unsigned OsCodePageGroupOfLanguage(unsigned language);  // group whose code page shows the language
unsigned OsCountryCodeFromLocaleName(const char* name); // telephone country code, 0 when unknown
int      OsCountryGroupFromCode(unsigned code);         // 1 or 2 -> 0, 82 -> 1, else -1
// clang-format on
