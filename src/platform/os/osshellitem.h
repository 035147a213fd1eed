// What the installer asks of the desktop shell: its special folders, launchers (".desktop"
// files, the desktop's shortcuts), web shortcuts (small text files), whether the user is the
// administrator, and a program file's mode.
//
// The desktop has no games folder and no Media Center; those folders are absent here.
// Machine-wide folders lie under a machine root ("/" unless a test moves it). Nothing here
// gives other users write access to anything.
#pragma once

#include <cstddef>

enum OsShellFolder {
    OS_SHELL_USER_PROGRAMS,   // $XDG_DATA_HOME/applications (~/.local/share/applications)
    OS_SHELL_COMMON_PROGRAMS, // <root>/usr/local/share/applications
    OS_SHELL_USER_DESKTOP,    // $XDG_DESKTOP_DIR, else ~/Desktop
    OS_SHELL_DOCUMENTS,       // $XDG_DOCUMENTS_DIR, else ~/Documents
    OS_SHELL_PROGRAM_FILES,   // <root>/opt
};

// clang-format off

// Host path of the folder without a trailing '/'; with create a missing folder is made
// (never the desktop, which only the user makes). False when it is absent or unusable.
bool OsShellGetFolder(OsShellFolder folder, bool create, char* dst, size_t bytes);
void OsShellSetMachineRoot(const char* root); // null or "" for "/"

// A launcher at path (replaced when present) that starts target with the arguments
// (split at blanks), shown as name. False when a text holds control characters or the
// file cannot be written.
bool OsShellWriteLauncher(const char* path, const char* name, const char* target,
                          const char* arguments);
// A web shortcut at path: "[InternetShortcut]" and "URL=" lines. Only addresses that
// OsShellIsOpenableUrl accepts.
bool OsShellWriteWebLink(const char* path, const char* url);

bool OsShellIsAdmin();                   // the effective user is root
bool OsShellMarkProgram(const char* path); // owner may write and run it, others read and run
// clang-format on
