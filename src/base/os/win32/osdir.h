// The user-data folder (crash reports, logs, screenshots) and the settings folder. Both live
// in the user's base directories: $XDG_DATA_HOME/Halvorn (default ~/.local/share/Halvorn)
// and $XDG_CONFIG_HOME/Halvorn (default ~/.config/Halvorn), so tests redirect them through
// the environment. Paths given and returned here use the program's grammar ('\' separators);
// OsPathToPosix (ospath.h) turns one into the host's form at the boundary.
#pragma once

#include <cstddef>

// clang-format off

constexpr unsigned OS_DIR_CHARS = 260; // longest folder path kept, terminator included

void OsSetUserDataDir(const char16_t* path);          // first usable call wins; creates it
void OsGetUserDataDir(unsigned chars, char16_t* dst); // the folder; default fixed at first use
void OsGetSettingsDir(unsigned chars, char16_t* dst); // settings folder, created when missing

// Host folders behind the defaults, with a trailing '/', read from the environment at each
// call; false when no home folder can be found.
bool OsDirDefaultUserData(char* dst, size_t bytes);
bool OsDirDefaultSettings(char* dst, size_t bytes);
// clang-format on
