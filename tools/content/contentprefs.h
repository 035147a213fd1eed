// Local preferences written into an archive before a run: the store the program reads at
// start, archive file 3, as profile text in section "Prefs". Tests and benchmarks use it to
// start the program with a setting of their choice.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

using ContentPref = std::pair<const char16_t*, uint32_t>; // key, value

// clang-format off
bool ContentWriteLocalPref(const char16_t* archivePath, const char16_t* key, uint32_t value); // false: not written
// The store holds exactly these settings afterwards (each call writes it whole).
bool ContentWriteLocalPrefs(const char16_t* archivePath, std::initializer_list<ContentPref> prefs);
// clang-format on
