#include "base/os/win32/osdir.h"

#include "base/os/win32/ospath.h"
#include "base/rtl/str.h"
#include "platform/os/osfile.h"
#include "platform/os/ossys.h"
#include "platform/os/osutf8.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr char PRODUCT_FOLDER[] = "Halvorn";
constexpr size_t HOST_PATH_BYTES = 4096;

struct UserDataDir {
    std::mutex mutex;
    char16_t path[OS_DIR_CHARS] = {};
};

// Set at start-up, but a crash report on any thread may be the first to ask.
UserDataDir& State() {
    static UserDataDir s_state;
    return s_state;
}

bool Append(char* dst, size_t bytes, const char* text) {
    size_t used = strlen(dst);
    size_t len = strlen(text);
    if (used + len >= bytes)
        return false;
    memcpy(dst + used, text, len + 1);
    return true;
}

// $<variable>/Halvorn/ when the variable holds an absolute path (the base-directory rules
// ignore relative ones), else ~/<fallback>/Halvorn/.
bool XdgFolder(const char* variable, const char* fallback, char* dst, size_t bytes) {
    if (!bytes)
        return false;
    dst[0] = 0;
    const char* base = getenv(variable);
    bool ok;
    if (base && base[0] == '/') {
        ok = Append(dst, bytes, base);
    } else {
        ok = OsSysHomeDir(dst, bytes) && Append(dst, bytes, "/") && Append(dst, bytes, fallback);
    }
    ok = ok && Append(dst, bytes, "/") && Append(dst, bytes, PRODUCT_FOLDER) &&
         Append(dst, bytes, "/");
    if (!ok)
        dst[0] = 0;
    return ok;
}

void CopyOut(unsigned chars, char16_t* dst, const char16_t* path) {
    if (!chars)
        return;
    // A cut folder path would name another folder: give nothing rather than that.
    if (StrLen(path) >= chars) {
        dst[0] = 0;
        return;
    }
    StrCopy(dst, path, chars);
}

bool CreateFolder(const char16_t* path) {
    char host[HOST_PATH_BYTES];
    return OsPathToPosix(host, sizeof(host), path) && OsSysMakeDirs(host);
}

} // namespace

bool OsDirDefaultUserData(char* dst, size_t bytes) {
    return XdgFolder("XDG_DATA_HOME", ".local/share", dst, bytes);
}

bool OsDirDefaultSettings(char* dst, size_t bytes) {
    return XdgFolder("XDG_CONFIG_HOME", ".config", dst, bytes);
}

void OsSetUserDataDir(const char16_t* path) {
    // An empty or overlong path would send every report to the current folder or to a cut
    // name; it is not taken, and the default stays available.
    if (!path || !path[0] || StrLen(path) >= OS_DIR_CHARS)
        return;
    UserDataDir& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.path[0])
        return;
    StrCopy(state.path, path, OS_DIR_CHARS);
    CreateFolder(state.path);
}

void OsGetUserDataDir(unsigned chars, char16_t* dst) {
    UserDataDir& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.path[0]) {
        char host[HOST_PATH_BYTES];
        // Without a home folder the program's own folder serves, as on systems that keep
        // user data beside the program.
        if (!OsDirDefaultUserData(host, sizeof(host)) &&
            OsGetProgramPath(host, sizeof(host)) == 0) {
            if (char* slash = strrchr(host, '/'))
                slash[1] = 0;
        }
        if (host[0] && OsPathFromPosix(state.path, OS_DIR_CHARS, host))
            CreateFolder(state.path);
    }
    CopyOut(chars, dst, state.path);
}

void OsGetSettingsDir(unsigned chars, char16_t* dst) {
    char host[HOST_PATH_BYTES];
    char16_t path[OS_DIR_CHARS];
    if (!OsDirDefaultSettings(host, sizeof(host)) || !OsPathFromPosix(path, OS_DIR_CHARS, host))
        path[0] = 0;
    else
        OsSysMakeDirs(host);
    CopyOut(chars, dst, path);
}
