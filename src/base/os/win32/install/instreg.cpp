// The registry folder's values: the installed path, the source, the disc path, the
// territory and the chapters.
#include "base/os/win32/install/installapi.h"
#include "base/os/win32/install/instint.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/str.h"

namespace {

constexpr OsRegRoot LOOKUP_ORDER[] = {OS_REG_ROOT_USER, OS_REG_ROOT_MACHINE};

// The scope bits of the roots whose registry folder holds a "Path".
unsigned InstalledScopes() {
    char16_t path[MAX_PATH];
    if (!InstallGetPath(MAX_PATH, path))
        return 0;
    unsigned scopes = 0;
    for (OsRegRoot root : LOOKUP_ORDER) {
        OsRegKey* key = OsRegOpenKey(root, IInstallGetRegistryFolder(), OS_KEY_READ);
        OsRegReadString(key, u"Path", MAX_PATH, path);
        OsRegCloseKey(key);
        if (key && path[0])
            scopes |= root;
    }
    return scopes;
}

// Writes one value into every root where the program is installed, as one small plan.
void WriteWhereInstalled(const char16_t* value, const char16_t* string, uint32_t number) {
    const unsigned scopes = InstalledScopes();
    InstallActionList list;
    InstallActionListInit(&list);
    for (OsRegRoot root : LOOKUP_ORDER) {
        if (!(scopes & root))
            continue;
        const char16_t* folder = IInstallGetRegistryFolder();
        list.LinkTail(string ? InstallNewRegString(root, folder, value, string, root)
                             : InstallNewRegDword(root, folder, value, number, root));
    }
    for (InstallAction* a = list.Head(); a; a = list.Next(a))
        a->Do();
    InstallDestroyActions(&list);
}

} // namespace

unsigned InstallReadRegString(const char16_t* value, unsigned chars, char16_t* dst) {
    ASSERTMSG(value, "value");
    ASSERTMSG(dst, "dst");
    if (!chars)
        return INSTALL_FOUND_NOWHERE;
    dst[0] = 0;
    for (OsRegRoot root : LOOKUP_ORDER) {
        OsRegKey* key = OsRegOpenKey(root, IInstallGetRegistryFolder(), OS_KEY_READ);
        if (!key)
            continue;
        OsRegReadString(key, value, chars, dst);
        OsRegCloseKey(key);
        if (dst[0])
            return root == OS_REG_ROOT_USER ? INSTALL_FOUND_USER : INSTALL_FOUND_MACHINE;
    }
    return INSTALL_FOUND_NOWHERE;
}

bool InstallGetPath(unsigned chars, char16_t* path) {
    ASSERTMSG(path, "path");
    char16_t found[MAX_PATH];
    if (InstallReadRegString(u"Path", MAX_PATH, found) == INSTALL_FOUND_NOWHERE) {
        if (chars)
            path[0] = 0;
        return false;
    }
    return PathFromString(path, found, chars);
}

void InstallGetCdPath(char16_t* path, unsigned chars) {
    InstallReadRegString(u"CD", chars, path);
}

int InstallGetTerritory() {
    for (OsRegRoot root : LOOKUP_ORDER) {
        OsRegKey* key = OsRegOpenKey(root, IInstallGetRegistryFolder(), OS_KEY_READ);
        uint32_t territory = 0;
        const bool found = key && OsRegReadDword(key, u"Territory", &territory);
        OsRegCloseKey(key);
        if (found)
            return int(territory);
    }
    return -1;
}

void InstallSetTerritory(int territory) {
    WriteWhereInstalled(u"Territory", nullptr, uint32_t(territory));
}

void InstallSetChapter(unsigned chapter) {
    char16_t name[32];
    StrPrintf(name, 32, u"%s %u", u"Chapter", chapter);
    WriteWhereInstalled(name, u"1", 0);
}
