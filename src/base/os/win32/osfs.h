// Folders and files of the file system in the program's path grammar, the system's file
// calls with UTF-16 paths, free disk space and the single-instance check. Paths become host
// paths only inside these calls. The last error of a failed call is left in errno, where
// ExeMapLastError reads it.
#pragma once

#include <cstdint>

#include "base/os/win32/ospath.h"
#include "base/rtl/array.h"

// PathCreateDirectory flags.
constexpr unsigned PATH_CREATE_PARENTS = 1;       // every missing folder on the way
constexpr unsigned PATH_CREATE_MUST_BE_NEW = 2;   // an existing folder is an error
constexpr unsigned PATH_CREATE_SYSTEM_ERRORS = 4; // return the system's error codes
constexpr unsigned PATH_CREATE_FILE_PATH = 8;     // the path names a file: its folder is meant
// PathCreateDirectory results without PATH_CREATE_SYSTEM_ERRORS.
constexpr unsigned PATH_CREATE_OK = 0;
constexpr unsigned PATH_CREATE_FAILED = 1;
constexpr unsigned PATH_CREATE_ACCESS_DENIED = 2;
constexpr unsigned PATH_CREATE_IS_FILE = 3;
constexpr unsigned PATH_CREATE_EXISTS = 4;

// PathRemoveDirectory flags.
constexpr unsigned PATH_REMOVE_PARENTS = 1;   // then each parent, until one stays
constexpr unsigned PATH_REMOVE_FILE_PATH = 8; // the path names a file: its folder is meant

// PathFindFiles flags, and the flags of its records (1, 2 plus 4 and 8).
constexpr unsigned PATH_FIND_FILES = 1;
constexpr unsigned PATH_FIND_DIRS = 2;
constexpr unsigned PATH_FIND_HIDDEN = 4;
constexpr unsigned PATH_FIND_SYSTEM = 8;
constexpr unsigned PATH_FIND_RECURSE = 16; // as does "**" in the pattern

struct PathFindRecord {
    uint32_t flags;
    uint64_t size;
    uint64_t lastWriteTime;  // file time
    char16_t path[MAX_PATH]; // the pattern's folder joined with the found name
};

// File attributes of OsGetFileAttributes and OsFindData.
constexpr uint32_t OS_FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr uint32_t OS_FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t OS_FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t OS_FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr uint32_t OS_INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

struct OsFindData {
    uint32_t attributes;
    uint64_t size;
    uint64_t lastWriteTime;
    char16_t name[MAX_PATH];
};
struct OsFind; // an enumeration in progress

// clang-format off

unsigned PathCreateDirectory(const char16_t* path, unsigned flags); // 0, or an error above
bool     PathRemoveDirectory(const char16_t* path, unsigned flags); // true when it was removed
bool     PathDeleteFile(const char16_t* path);
bool     PathIsFile(const char16_t* path);                          // exists and no folder
// Appends a record per match (see the flags); a pattern's name may hold * and ?.
void     PathFindFiles(TArray<PathFindRecord>* results, const char16_t* pattern, unsigned flags);

// The system's calls, UTF-16 paths. OsCreateFile takes the access, sharing and creation
// values of platform/os/osfileio.h and returns an open file or -1.
bool     OsCreateDirectory(const char16_t* path);
int      OsCreateFile(const char16_t* path, unsigned access, unsigned share, unsigned creation);
bool     OsRemoveDirectory(const char16_t* path);
bool     OsDeleteFile(const char16_t* path);        // fails while another open holds the file
bool     OsMoveFile(const char16_t* from, const char16_t* to); // fails when to exists
OsFind*  OsFindFirstFile(const char16_t* pattern, OsFindData* data); // null: none or error
bool     OsFindNextFile(OsFind* find, OsFindData* data);
void     OsFindClose(OsFind* find);
uint32_t OsGetFileAttributes(const char16_t* path); // OS_INVALID_FILE_ATTRIBUTES on failure
bool     OsGetFullPathName(const char16_t* path, unsigned chars, char16_t* dst);
bool     OsGetCurrentDir(unsigned chars, char16_t* dst);
bool     OsSetCurrentDir(const char16_t* dir);
bool     OsGetTempPath(unsigned chars, char16_t* dst);
// A window's title (platform/gdi windows): the chars written, cut to fit; 0 when none.
unsigned OsGetWindowText(uint32_t window, char16_t* dst, unsigned chars);
bool     OsSetWindowText(uint32_t window, const char16_t* text); // false when the window is gone

uint64_t OsGetDiskFree(const char16_t* folder); // bytes the caller may use there; 0 on failure

// The single-instance check: OS_INSTANCE_ONLY when this is the only instance (it then holds
// the instance lock for the process's life), OS_INSTANCE_RUNNING when another instance
// holds it, OS_INSTANCE_NO_LOCK when the lock file cannot be made at all (no user-data
// folder, a path too long, no right to write there), which no wait mends; timedOut is set
// when the wait ran out or the lock could not be made. The lock is a file
// "OT-Mutex-Window-<name>.lock" in the user-data folder. The check waits up to waitMs for
// the other instance to end.
constexpr unsigned OS_INSTANCE_ONLY = 0;
constexpr unsigned OS_INSTANCE_RUNNING = 1;
constexpr unsigned OS_INSTANCE_NO_LOCK = 2;
constexpr uint32_t OS_INSTANCE_WAIT_MS = 60000;
unsigned OsCheckSingleInstance(const char16_t* name, bool* timedOut,
                               uint32_t waitMs = OS_INSTANCE_WAIT_MS);
// Host path of the instance lock of a name; false when it cannot be formed.
bool     OsSingleInstanceLockPath(const char16_t* name, char* dst, unsigned bytes);
// Every user may reach the file: where files carry access lists the installer grants it. Here
// a file keeps its owner's mode bits, as a system without access lists does: opening the
// archive to every account would let any of them rewrite the program it holds.
inline void OsFileOpenRights(const char16_t* /*path*/) {}
inline unsigned OsSingleInstance(const char16_t* name, bool* stillRunning) { // the downloader's name
    return OsCheckSingleInstance(name, stillRunning);
}

// clang-format on
