#include "base/os/win32/osuser.h"

#include "base/os/win32/ospath.h"
#include "base/rtl/str.h"
#include "platform/os/ossys.h"

namespace {

constexpr unsigned COMPUTER_NAME_CHARS = 16; // 15 and the terminator, as NetBIOS names
constexpr unsigned USER_NAME_CHARS = 257;    // 256 and the terminator

} // namespace

bool OsComputerNameFromHost(const char* host, char dst[16]) {
    dst[0] = 0;
    // The computer name is the host's first label; a fully qualified name keeps its domain
    // out of it.
    unsigned len = 0;
    while (host[len] && host[len] != '.')
        ++len;
    if (!len || len >= COMPUTER_NAME_CHARS)
        return false;
    for (unsigned i = 0; i < len; ++i)
        dst[i] = host[i];
    dst[len] = 0;
    return true;
}

void OsGetComputerName(unsigned chars, char16_t* dst) {
    char host[256];
    char name[COMPUTER_NAME_CHARS];
    if (!OsSysHostName(host, sizeof(host)) || !OsComputerNameFromHost(host, name))
        name[0] = 0;
    StrFromUtf8(dst, name, chars);
}

void OsGetUserName(unsigned chars, char16_t* dst) {
    char name[USER_NAME_CHARS];
    if (!OsSysUserName(name, sizeof(name)))
        name[0] = 0;
    StrFromUtf8(dst, name, chars);
}

bool OsCreateGuid(uint8_t guid[16]) {
    if (!OsSysRandomBytes(guid, 16)) {
        for (unsigned i = 0; i < 16; ++i)
            guid[i] = 0;
        return false;
    }
    // A random (version 4, RFC 4122 variant) GUID as the COM library makes them; the version
    // sits in the high nibble of the third field, stored little-endian.
    guid[7] = uint8_t((guid[7] & 0x0F) | 0x40);
    guid[8] = uint8_t((guid[8] & 0x3F) | 0x80);
    return true;
}

void OsGrantEveryoneAccess(const char16_t* path) {
    // Letting every user write a file the installer placed (the program image among them)
    // would let any local account replace it; every user may read and run it instead.
    char host[4096];
    if (!path || !OsPathToPosix(host, sizeof(host), path))
        return;
    OsSysAddReadAccess(host);
}

// The Media Center shell exists only on Windows Media Center editions, never on this host.
void OsStartMediaCenterShell() {}
