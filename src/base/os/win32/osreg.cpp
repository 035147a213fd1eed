#include "base/os/win32/osreg.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osdir.h"
#include "base/os/win32/ospath.h"
#include "base/rtl/str.h"
#include "platform/os/osregstore.h"

namespace {

constexpr uint32_t WRITE_RIGHTS = 0x0002 | 0x0004 | 0x0020 | 0x00010000 | 0x00040000 | 0x00080000;

OsRegBranch BranchOf(OsRegRoot root) {
    return root == OS_REG_ROOT_MACHINE ? OS_REG_BRANCH_MACHINE : OS_REG_BRANCH_USER;
}

bool ValidRoot(OsRegRoot root) {
    return root == OS_REG_ROOT_MACHINE || root == OS_REG_ROOT_USER;
}

// The settings folder becomes the store's folder unless someone named one first.
void EnsureStore() {
    if (OsRegStoreHasFolder())
        return;
    OsRegUseSettingsDir();
}

OsRegKey* Open(OsRegRoot root, const char16_t* keyName, uint32_t access, bool create) {
    ASSERTMSG(keyName, "keyName");
    if (!ValidRoot(root))
        return nullptr;
    EnsureStore();
    OsRegKey* key = nullptr;
    OsRegStoreOpenKey(BranchOf(root), keyName, (access & WRITE_RIGHTS) != 0, create, &key);
    return key;
}

} // namespace

void OsRegSetStoreFolder(const char* hostFolder) {
    OsRegStoreSetFolder(hostFolder);
}

void OsRegUseSettingsDir() {
    char16_t dir[OS_DIR_CHARS];
    char host[OS_HOST_PATH_BYTES];
    OsGetSettingsDir(OS_DIR_CHARS, dir);
    if (dir[0] && OsPathToPosix(host, sizeof(host), dir))
        OsRegStoreSetFolder(host);
}

OsRegKey* OsRegOpenKey(OsRegRoot root, const char16_t* keyName, uint32_t access) {
    return Open(root, keyName, access, false);
}

OsRegKey* OsRegCreateKey(OsRegRoot root, const char16_t* keyName, uint32_t access) {
    return Open(root, keyName, access, true);
}

void OsRegCloseKey(OsRegKey* key) {
    OsRegStoreCloseKey(key);
}

int OsRegDeleteKey(OsRegRoot root, const char16_t* keyName) {
    ASSERTMSG(keyName, "keyName");
    if (!ValidRoot(root))
        return 0;
    EnsureStore();
    return OsRegStoreDeleteKey(BranchOf(root), keyName);
}

void OsRegDeleteValue(OsRegKey* key, const char16_t* value) {
    ASSERTMSG(value, "value");
    if (key)
        OsRegStoreDeleteValue(key, value);
}

void OsRegReadString(OsRegKey* key, const char16_t* value, unsigned chars, char16_t* result) {
    ASSERTMSG(value, "value");
    ASSERTMSG(result, "result");
    if (!chars)
        return;
    result[0] = 0;
    if (!key)
        return;
    uint32_t type = 0;
    uint32_t bytes = 0;
    // Asked for the size first: a value longer than the buffer reads as empty, since a cut
    // path or name would stand for another one.
    if (OsRegStoreGetValue(key, value, &type, nullptr, &bytes) != 0 || type != OS_REG_SZ)
        return;
    // The store bounds a value's size, so this allocation is bounded too.
    const unsigned units = bytes / 2;
    char16_t* buffer = static_cast<char16_t*>(MEMALLOC(size_t(units) * 2 + 2, 0));
    uint32_t got = units * 2;
    if (OsRegStoreGetValue(key, value, &type, buffer, &got) == 0 && type == OS_REG_SZ) {
        buffer[got / 2] = 0;
        // The stored text ends at its first terminator, whatever size was stored.
        if (StrLen(buffer) < chars)
            StrCopy(result, buffer, chars);
    }
    MemFree(buffer);
}

bool OsRegReadDword(OsRegKey* key, const char16_t* value, uint32_t* result) {
    ASSERTMSG(value, "value");
    ASSERTMSG(result, "result");
    *result = 0;
    if (!key)
        return false;
    uint8_t data[4];
    uint32_t type = 0;
    uint32_t bytes = sizeof(data);
    if (OsRegStoreGetValue(key, value, &type, data, &bytes) != 0 || type != OS_REG_DWORD ||
        bytes != 4)
        return false;
    *result = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
              uint32_t(data[3]) << 24;
    return true;
}

void OsRegWriteString(OsRegKey* key, const char16_t* value, const char16_t* string) {
    ASSERTMSG(key, "key");
    ASSERTMSG(value, "value");
    ASSERTMSG(string, "string");
    const unsigned units = StrLen(string) + 1;
    uint8_t* data = static_cast<uint8_t*>(MEMALLOC(size_t(units) * 2, 0));
    for (unsigned i = 0; i < units; ++i) {
        data[2 * i] = uint8_t(string[i]);
        data[2 * i + 1] = uint8_t(string[i] >> 8);
    }
    OsRegStoreSetValue(key, value, OS_REG_SZ, data, units * 2);
    MemFree(data);
}

void OsRegWriteDword(OsRegKey* key, const char16_t* value, uint32_t number) {
    ASSERTMSG(key, "key");
    ASSERTMSG(value, "value");
    const uint8_t data[4] = {uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16),
                             uint8_t(number >> 24)};
    OsRegStoreSetValue(key, value, OS_REG_DWORD, data, 4);
}

void OsRegReadProgramString(const char16_t* program, const char16_t* value, char16_t* result,
                            unsigned chars) {
    ASSERTMSG(program, "program");
    ASSERTMSG(value, "value");
    ASSERTMSG(result, "result");
    if (chars)
        result[0] = 0;
    char16_t keyName[MAX_PATH];
    StrCopy(keyName, u"Software\\", MAX_PATH);
    StrCat(keyName, program, MAX_PATH);
    OsRegKey* key = OsRegOpenKey(OS_REG_ROOT_MACHINE, keyName, OS_KEY_READ);
    if (!key)
        key = OsRegOpenKey(OS_REG_ROOT_USER, keyName, OS_KEY_READ);
    if (!key)
        return;
    OsRegReadString(key, value, chars, result);
    OsRegCloseKey(key);
}
