// Local preferences written into an archive before a run: the store the program reads at
// start, archive file 3, as profile text in section "Prefs". Tests and benchmarks use it to
// start the program with a setting of their choice.
#pragma once

#include <cstdint>

// clang-format off
bool ContentWriteLocalPref(const char16_t* archivePath, const char16_t* key, uint32_t value); // false: not written
// The profile (archive file 1) naming the file servers' port, "ClientPort" of section "File".
bool ContentWriteClientPort(const char16_t* archivePath, uint16_t port); // false: not written
// Records a program as the user's installed copy (the value an installation writes), so a run
// of it patches itself instead of installing; program is a host path.
bool ContentRegisterInstall(const char* program);
// clang-format on
