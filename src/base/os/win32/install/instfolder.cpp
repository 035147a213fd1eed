// Folders of the installer: special folders, the user-data path, testing and checking an
// install folder, and the default one.
#include "base/os/win32/install/installapi.h"
#include "base/os/win32/install/instint.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osdir.h"
#include "base/os/win32/osdlgbox.h"
#include "base/os/win32/osfs.h"
#include "base/os/win32/osstr.h"
#include "base/os/win32/path.h"
#include "base/rtl/str.h"
#include "platform/os/osfileio.h"
#include "platform/os/osshellitem.h"

#include <cerrno>

namespace {

constexpr uint64_t SPACE_UNIT = 1000000; // the free-space figures are in these "MB"
constexpr uint32_t REQUIRED_MB = 3600;   // what an installation needs on an NT system
constexpr unsigned TEST_FILE_TRIES = 10;
constexpr const char16_t* SETUP_PROGRAMS[] = {u"HvSetup.exe", u"HvSetupFull.exe", u"HvSetup",
                                              u"HvSetupFull"};

const InstallHostHooks* s_hooks = nullptr; // tests only, set before the calls they replace

bool IsSlash(char16_t c) {
    return c == u'\\' || c == u'/';
}

void StripSlash(char16_t* path) {
    for (unsigned len = StrLen(path); len > 1 && IsSlash(path[len - 1]);)
        path[--len] = 0;
}

// Cuts the last component and the separators before it; false when nothing is left.
bool ParentOf(char16_t* path) {
    unsigned len = StrLen(path);
    while (len && IsSlash(path[len - 1]))
        --len;
    while (len && !IsSlash(path[len - 1]))
        --len;
    while (len > 1 && IsSlash(path[len - 1]))
        --len;
    if (!len || (len == 1 && IsSlash(path[0])))
        return false;
    path[len] = 0;
    return true;
}

bool PathExists(const char16_t* path) {
    return OsGetFileAttributes(path) != OS_INVALID_FILE_ATTRIBUTES;
}

// A file that only shows the folder takes new files; a file of that name already there
// is left alone and another name tried.
int ProbeWritable(const char16_t* folder) {
    int error = EEXIST;
    for (unsigned i = 0; i < TEST_FILE_TRIES && error == EEXIST; ++i) {
        char16_t name[32];
        char16_t path[MAX_PATH];
        if (i)
            StrPrintf(name, 32, u"_temp$%u", i);
        else
            StrCopy(name, u"_temp$", 32);
        if (!IInstallJoin(path, MAX_PATH, folder, name, u".dat"))
            return ENAMETOOLONG;
        const int file = OsCreateFile(path, OS_FILE_ACCESS_WRITE, 0, OS_FILE_CREATE_NEW);
        if (file >= 0) {
            OsFileCloseShared(file);
            OsDeleteFile(path);
            return 0;
        }
        error = errno ? errno : EACCES;
    }
    return error;
}

bool PassesTest(char16_t* path) {
    char16_t created[MAX_PATH];
    if (InstallTestFolder(MAX_PATH, path, created) != 0)
        return false;
    if (created[0])
        IInstallRemoveFolders(path, created);
    return true;
}

bool IsSetupProgram(const char16_t* programPath) {
    const char16_t* name = PathFindName(programPath);
    for (const char16_t* setup : SETUP_PROGRAMS) {
        if (StrCmp(name, setup) == 0)
            return true;
    }
    return false;
}

bool HostFolder(OsShellFolder folder, bool create, unsigned chars, char16_t* path) {
    char host[OS_HOST_PATH_BYTES];
    if (!OsShellGetFolder(folder, create, host, sizeof(host)))
        return false;
    return OsPathFromPosix(path, chars, host);
}

} // namespace

void IInstallSetHostHooks(const InstallHostHooks* hooks) {
    s_hooks = hooks;
}

bool IInstallHasMediaCenter() {
    // No desktop here has Media Center.
    return s_hooks && s_hooks->mediaCenter;
}

uint64_t IInstallDiskFree(const char16_t* folder) {
    if (s_hooks && s_hooks->diskFree)
        return s_hooks->diskFree(folder);
    return OsGetDiskFree(folder);
}

int IInstallMessageBox(uint32_t owner, const char* text, const char* caption, uint32_t type) {
    if (s_hooks && s_hooks->messageBox)
        return s_hooks->messageBox(owner, text, caption, type);
    return OsMessageBoxA(owner, text, caption, type);
}

bool IInstallJoin(char16_t* dst, unsigned chars, const char16_t* dir, const char16_t* name,
                  const char16_t* ext) {
    // Built aside first, since dst may be dir or name; a path cut to fit would name another.
    const unsigned len = StrLen(dir);
    const bool slash = len == 0 || IsSlash(dir[len - 1]);
    const unsigned total = len + (slash ? 0 : 1) + StrLen(name) + StrLen(ext);
    if (total >= chars || total >= MAX_PATH) {
        if (chars)
            dst[0] = 0;
        return false;
    }
    char16_t joined[MAX_PATH];
    StrCopy(joined, dir, MAX_PATH);
    if (!slash)
        StrCat(joined, u"\\", MAX_PATH);
    StrCat(joined, name, MAX_PATH);
    StrCat(joined, ext, MAX_PATH);
    StrCopy(dst, joined, chars);
    return true;
}

bool IInstallSameText(const char16_t* a, const char16_t* b) {
    return StrCmpI(a, b) == 0;
}

void IInstallTopMissing(const char16_t* path, char16_t* top) {
    top[0] = 0;
    char16_t cur[MAX_PATH];
    StrCopy(cur, path, MAX_PATH);
    StripSlash(cur);
    while (!PathExists(cur)) {
        StrCopy(top, cur, MAX_PATH);
        if (!ParentOf(cur))
            break;
    }
}

void IInstallRemoveFolders(const char16_t* path, const char16_t* top) {
    char16_t cur[MAX_PATH];
    StrCopy(cur, path, MAX_PATH);
    StripSlash(cur);
    const unsigned topLen = StrLen(top);
    while (StrLen(cur) >= topLen && PathRemoveDirectory(cur, 0) && !IInstallSameText(cur, top) &&
           ParentOf(cur)) {
    }
}

bool InstallGetSpecialFolder(unsigned csidl, unsigned chars, char16_t* path) {
    ASSERTMSG(path, "path");
    if (s_hooks && s_hooks->getFolder)
        return s_hooks->getFolder(csidl, chars, path);
    if (chars)
        path[0] = 0;
    const bool create = (csidl & OS_CSIDL_FLAG_CREATE) != 0;
    switch (csidl & 0xFF) {
    case OS_CSIDL_PROGRAMS:
        return HostFolder(OS_SHELL_USER_PROGRAMS, create, chars, path);
    case OS_CSIDL_COMMON_PROGRAMS:
        return HostFolder(OS_SHELL_COMMON_PROGRAMS, create, chars, path);
    case OS_CSIDL_DESKTOPDIRECTORY:
        return HostFolder(OS_SHELL_USER_DESKTOP, create, chars, path);
    case OS_CSIDL_PERSONAL:
        return HostFolder(OS_SHELL_DOCUMENTS, create, chars, path);
    case OS_CSIDL_PROGRAM_FILES:
        return HostFolder(OS_SHELL_PROGRAM_FILES, create, chars, path);
    default:
        // No common desktop, games folder, application-data folders for it, or Media
        // Center start menu exist on this desktop.
        return false;
    }
}

void InstallGetUserDataPath(char16_t* path, unsigned chars) {
    ASSERTMSG(path, "path");
    if (!chars)
        return;
    // User data has its own place on this system, apart from documents and the program.
    char host[OS_HOST_PATH_BYTES];
    if (!OsDirDefaultUserData(host, sizeof(host)) || !OsPathFromPosix(path, chars, host)) {
        path[0] = 0;
        return;
    }
    StripSlash(path);
}

unsigned InstallTestFolder(unsigned chars, char16_t* path, char16_t* created) {
    ASSERTMSG(path, "path");
    if (created)
        created[0] = 0;
    if (!chars || !path[0])
        return ENOENT;
    char16_t full[MAX_PATH];
    errno = 0;
    if (!PathFromString(full, path, MAX_PATH))
        return errno ? unsigned(errno) : ENOENT;
    StripSlash(full);
    if (StrLen(full) >= chars)
        return ENAMETOOLONG;
    char16_t top[MAX_PATH];
    IInstallTopMissing(full, top);
    unsigned error = PathCreateDirectory(full, PATH_CREATE_PARENTS | PATH_CREATE_SYSTEM_ERRORS);
    if (!error)
        error = unsigned(ProbeWritable(full));
    if (error) {
        // What the test made is not left behind by a failed test either.
        if (top[0])
            IInstallRemoveFolders(full, top);
        return error;
    }
    StrCopy(path, full, chars);
    if (created)
        StrCopy(created, top, MAX_PATH);
    return 0;
}

bool IInstallLowSpaceMessage(uint64_t freeBytes, char* message, unsigned bytes) {
    const uint64_t freeMb = freeBytes / SPACE_UNIT;
    if (freeMb >= REQUIRED_MB)
        return false;
    StrPrintfA(message, bytes, IInStrGetString(INSTALL_TEXT_LOW_SPACE), REQUIRED_MB,
               unsigned(freeMb));
    return true;
}

bool InstallCheckFolder(uint32_t owner, unsigned chars, const char16_t* path) {
    ASSERTMSG(path, "path");
    char16_t folder[MAX_PATH];
    char16_t created[MAX_PATH];
    char message[1024];
    message[0] = 0;
    StrCopy(folder, path, MAX_PATH);
    const unsigned error = InstallTestFolder(chars < MAX_PATH ? chars : MAX_PATH, folder, created);
    if (error) {
        char16_t reason[256];
        OsGetErrorText(error, 256, reason);
        const bool notFound = error == ENOENT || error == ENOTDIR;
        StrPrintfA(
            message, sizeof(message), "%s %S (%u)",
            IInStrGetString(notFound ? INSTALL_TEXT_INVALID_FOLDER : INSTALL_TEXT_CANNOT_CREATE),
            reason, error);
    } else {
        IInstallLowSpaceMessage(IInstallDiskFree(folder), message, sizeof(message));
        if (created[0])
            IInstallRemoveFolders(folder, created);
    }
    if (!message[0])
        return true;
    IInstallMessageBox(owner ? owner : OsDialogGetActiveWindow(), message,
                       IInStrGetString(INSTALL_TEXT_INVALID_FOLDER), OS_MB_OK);
    return false;
}

void IInstallGetDefaultFolder(unsigned chars, char16_t* path, const char16_t* runningProgram) {
    ASSERTMSG(path, "path");
    const char16_t* gameName = IInStrGetLocalizedGameName();
    ASSERTMSG(*gameName, "*IInStrGetLocalizedGameName()");
    char16_t found[MAX_PATH];
    bool have = InstallGetPath(MAX_PATH, found);
    if (!have && runningProgram && runningProgram[0] && !IsSetupProgram(runningProgram)) {
        StrCopy(found, runningProgram, MAX_PATH);
        have = true;
    }
    if (have) {
        PathGetDir(found, found, MAX_PATH);
        StripSlash(found);
        StrCopy(path, found, chars);
        return;
    }
    static constexpr unsigned CANDIDATES[] = {OS_CSIDL_PROGRAM_FILES, OS_CSIDL_PERSONAL};
    for (unsigned csidl : CANDIDATES) {
        if (InstallGetSpecialFolder(csidl, MAX_PATH, found) &&
            IInstallJoin(found, MAX_PATH, found, gameName, u"") && PassesTest(found)) {
            StrCopy(path, found, chars);
            return;
        }
    }
    OsRegKey* key = OsRegOpenKey(OS_REG_ROOT_MACHINE,
                                 u"Software\\Microsoft\\Windows\\CurrentVersion", OS_KEY_READ);
    OsRegReadString(key, u"ProgramFilesDir", MAX_PATH, found);
    OsRegCloseKey(key);
    if (found[0] && IInstallJoin(found, MAX_PATH, found, gameName, u"") && PassesTest(found)) {
        StrCopy(path, found, chars);
        return;
    }
    IInstallJoin(found, MAX_PATH, u"C:\\", gameName, u"");
    StrCopy(path, found, chars);
}

void InstallGetDefaultFolder(unsigned chars, char16_t* path) {
    char16_t running[MAX_PATH];
    if (!PathGetProgramFile(running, MAX_PATH))
        running[0] = 0;
    IInstallGetDefaultFolder(chars, path, running);
}
