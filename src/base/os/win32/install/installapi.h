// Installation: copying the program image into a folder with its registry folder,
// launchers and uninstall entry, rolled back when a required step fails; the same plan
// undone backwards is the uninstaller. Around that: the registry folder's values, the
// administrator test, the user-data path, special folders and the install-folder choice.
//
// InstallInit runs once at start-up before anything else here. Install and uninstall run on
// the calling thread and block it. Only what an installation recorded in its registry
// folder is ever deleted again.
#pragma once

#include <cstdint>

constexpr unsigned INSTALL_TEXT_COUNT = 15;

// Install texts, by index.
enum : unsigned {
    INSTALL_TEXT_GAME_NAME = 0,
    INSTALL_TEXT_LOCATION = 1,
    INSTALL_TEXT_FOLDERS = 2,
    INSTALL_TEXT_SELECT_FOLDER = 3,
    INSTALL_TEXT_INVALID_FOLDER = 4,
    INSTALL_TEXT_CANNOT_CREATE = 5,
    INSTALL_TEXT_OK = 6,
    INSTALL_TEXT_CANCEL = 7,
    INSTALL_TEXT_PROGRAM_FOLDER = 8,
    INSTALL_TEXT_WEB_SITE = 9,
    INSTALL_TEXT_SUPPORT_SITE = 10,
    INSTALL_TEXT_WEB_URL = 11,
    INSTALL_TEXT_SUPPORT_URL = 12,
    INSTALL_TEXT_LOW_SPACE = 13,
    INSTALL_TEXT_UNINSTALLED = 14,
};

// Special folders, numbered as the system numbers them.
constexpr unsigned OS_CSIDL_PERSONAL = 0x05;
constexpr unsigned OS_CSIDL_PROGRAMS = 0x02;
constexpr unsigned OS_CSIDL_DESKTOPDIRECTORY = 0x10;
constexpr unsigned OS_CSIDL_COMMON_STARTMENU = 0x16;
constexpr unsigned OS_CSIDL_COMMON_PROGRAMS = 0x17;
constexpr unsigned OS_CSIDL_COMMON_DESKTOPDIRECTORY = 0x19;
constexpr unsigned OS_CSIDL_LOCAL_APPDATA = 0x1C;
constexpr unsigned OS_CSIDL_COMMON_APPDATA = 0x23;
constexpr unsigned OS_CSIDL_PROGRAM_FILES = 0x26;
constexpr unsigned OS_CSIDL_FLAG_CREATE = 0x8000;

// Where InstallReadRegString found a value.
constexpr unsigned INSTALL_FOUND_NOWHERE = 0;
constexpr unsigned INSTALL_FOUND_MACHINE = 1;
constexpr unsigned INSTALL_FOUND_USER = 2;

// Replaces the hand-over to self-patching that ends a successful install (tests).
using InstallHandOverProc = void (*)(const void* image, unsigned size, const char16_t* path,
                                     bool imageFlag);

// clang-format off

void     InstallInit(const char* const texts[INSTALL_TEXT_COUNT], const uint8_t guid[16]); // once
// Installs the image (size bytes) as targetPath; true once the copy is handed over.
bool     InstallRun(const void* image, unsigned size, const char16_t* targetPath, bool imageFlag);
inline bool InstallProgram(const void* image, unsigned size, const char16_t* targetPath, bool imageFlag) {
    return InstallRun(image, size, targetPath, imageFlag);
}
void     InstallRemove();                                  // uninstalls the installed copy
bool     InstallGetPath(unsigned chars, char16_t* path);   // installed program, absolute; empty and false when none
void     InstallGetCdPath(char16_t* path, unsigned chars); // the "CD" value
inline void InstallGetSource(unsigned chars, char16_t* path) { InstallGetCdPath(path, chars); }
int      InstallGetTerritory();                            // -1 when none is stored
void     InstallSetTerritory(int territory);               // where the program is installed
void     InstallSetChapter(unsigned chapter);              // marks a chapter as present
unsigned InstallReadRegString(const char16_t* value, unsigned chars, char16_t* dst); // INSTALL_FOUND_*
void     InstallGetUserDataPath(char16_t* path, unsigned chars);
bool     InstallGetSpecialFolder(unsigned csidl, unsigned chars, char16_t* path);
bool     InstallCheckAdmin();                              // may this user install and remove
void     InstallRestartElevated();                         // at exit, when the check asked for it

// The install folder.
bool     InstallChooseFolder(unsigned chars, char16_t* path); // modal dialog; true on OK
inline bool InstallBrowseFolder(unsigned chars, char16_t* path) { return InstallChooseFolder(chars, path); }
bool     InstallCheckFolder(uint32_t owner, unsigned chars, const char16_t* path); // tells the user why not
void     InstallGetDefaultFolder(unsigned chars, char16_t* path);
// 0, or the system error; path becomes absolute, created the topmost folder the test made.
unsigned InstallTestFolder(unsigned chars, char16_t* path, char16_t* created);

void     InstallSetHandOver(InstallHandOverProc proc);      // null: self-patching
// clang-format on
