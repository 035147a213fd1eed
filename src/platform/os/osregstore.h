// The registry, as a store of our own: two branches (machine and user), each one file in a
// folder the caller names (the program names its settings folder). A branch holds keys, named
// by paths of components separated by '\', compared case-blind; a key holds string and
// 32-bit values. Creating a key creates its missing parents; a key with sub-keys cannot be
// deleted.
//
// Every change reads the branch file, changes it and writes a new file beside it that is
// then renamed into place, under a lock file shared with other processes, so a crash leaves
// either the old store or the new one, never a mix. The file is outside input: a damaged one
// reads as empty, and the first change moves it aside (".bad") before starting afresh.
//
// The machine branch is read-only unless the process is configured to write it; opening it
// for writing then fails with OS_REG_ACCESS_DENIED, as it does for a user without
// administrator rights.
#pragma once

#include <cstddef>
#include <cstdint>

enum OsRegBranch : unsigned { OS_REG_BRANCH_MACHINE = 0, OS_REG_BRANCH_USER = 1 };

// Value types, numbered as the system numbers them.
constexpr uint32_t OS_REG_SZ = 1;    // UTF-16 text with its terminator
constexpr uint32_t OS_REG_DWORD = 4; // 4 bytes, little-endian

// Results, numbered as the system numbers them.
constexpr int OS_REG_OK = 0;
constexpr int OS_REG_NOT_FOUND = 2;      // key or value missing
constexpr int OS_REG_ACCESS_DENIED = 5;  // read-only branch or key, or a key with sub-keys
constexpr int OS_REG_WRITE_FAULT = 29;   // the store file could not be written
constexpr int OS_REG_INVALID = 87;       // bad type, size or name
constexpr int OS_REG_BAD_PATH = 161;     // empty component, leading '\' or overlong path
constexpr int OS_REG_MORE_DATA = 234;    // the value does not fit the buffer
constexpr int OS_REG_KEY_DELETED = 1018; // the key of an open handle is gone
constexpr int OS_REG_NO_STORE = 1009;    // no folder given for the store files

constexpr unsigned OS_REG_MAX_PATH_CHARS = 1024;     // key path, without the terminator
constexpr unsigned OS_REG_MAX_NAME_CHARS = 16383;    // value name, without the terminator
constexpr uint32_t OS_REG_MAX_DATA_BYTES = 1 << 20;  // one value
constexpr uint64_t OS_REG_MAX_FILE_BYTES = 16 << 20; // one branch file

struct OsRegKey; // an open key: a branch, a path and whether it may write

// clang-format off

// Where the branch files live (host path of a folder, created when missing) and whether
// the machine branch may be written. Both apply to later calls; keys stay open across them.
void OsRegStoreSetFolder(const char* folder);
bool OsRegStoreHasFolder();
void OsRegStoreSetMachineWritable(bool writable);
// Host path of a branch file (the ".tmp" and ".lock" files sit beside it); false when no
// folder is set or the path does not fit.
bool OsRegStoreFilePath(OsRegBranch branch, char* dst, size_t bytes);

int  OsRegStoreOpenKey(OsRegBranch branch, const char16_t* path, bool write, bool create,
                       OsRegKey** key); // OS_REG_OK and a key, or an error and null
void OsRegStoreCloseKey(OsRegKey* key); // null is ignored
int  OsRegStoreDeleteKey(OsRegBranch branch, const char16_t* path); // with its values
int  OsRegStoreSetValue(OsRegKey* key, const char16_t* name, uint32_t type, const void* data,
                        uint32_t bytes);
// Reads a value; *bytes is the buffer size in and the value's size out (also with
// OS_REG_MORE_DATA, when nothing is copied). data may be null to ask for the size.
int  OsRegStoreGetValue(OsRegKey* key, const char16_t* name, uint32_t* type, void* data,
                        uint32_t* bytes);
int  OsRegStoreDeleteValue(OsRegKey* key, const char16_t* name);

// Test seam: the next change stops after writing and syncing the new file, before the
// rename, as a crash at that point would, and reports OS_REG_WRITE_FAULT.
void OsRegStoreFailNextRename();
// clang-format on
