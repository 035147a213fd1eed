// Local preferences written into an archive before a run: the store the program reads at
// start, archive file 3, as profile text in section "Prefs". Tests and benchmarks use it to
// start the program with a setting of their choice.
#pragma once

#include <cstdint>

// clang-format off
bool ContentWriteLocalPref(const char16_t* archivePath, const char16_t* key, uint32_t value); // false: not written
// clang-format on
