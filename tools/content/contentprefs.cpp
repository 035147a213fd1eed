/*
 * Stores single settings where a program can find them at start: one-value profiles in files of an
 * archive, and a program's path in the registry. Both archive writers go through WriteProfileFile
 * and differ in file id, section and key. Each call opens and closes what it uses, so calls share
 * no state.
 */
#include "contentprefs.h"

#include <string>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/osreg.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/product.h"
#include "base/rtl/str.h"
#include "base/services/profile.h"
#include "base/services/profileint.h"

namespace {

constexpr uint32_t PROFILE_FILE = 1;
constexpr uint32_t LOCAL_PREFS_FILE = 3;
constexpr char16_t SECTION[] = u"Prefs";

// A profile with one unsigned value, as UTF-16 little-endian bytes, written as an archive file.
bool WriteProfileFile(const char16_t* archivePath, uint32_t fileId, const char16_t* section,
                      const char16_t* key, uint32_t value) {
    unsigned error = 0;
    HArchive archive =
        FileOpenArchive(archivePath, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive)
        return false;
    // A new profile is built without reading the file's present text, so the keys of successive
    // calls for one file aren't merged.
    HProfile profile = ProfileCreate();
    ProfileSetUnsigned(profile, section, key, value, 0);
    TArray<char16_t> text;
    ProfileGetText(profile, &text);
    HandleClose(profile);
    std::vector<uint8_t> bytes;
    for (unsigned i = 0; i < text.Count(); ++i) {
        // Low byte first, whatever the host's byte order: 'P', 0x0050, is stored as 50 00.
        bytes.push_back(uint8_t(text[i]));
        bytes.push_back(uint8_t(text[i] >> 8));
    }
    HFile file = FileOpenIdStream(archive, fileId, 0, FILE_OPEN_WRITE, &error);
    if (file) {
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    HandleClose(archive);
    // The handle is already closed here; it is just compared with null to tell whether the stream
    // opened.
    return file != nullptr;
}

} // namespace

bool ContentWriteLocalPref(const char16_t* archivePath, const char16_t* key, uint32_t value) {
    return WriteProfileFile(archivePath, LOCAL_PREFS_FILE, SECTION, key, value);
}

bool ContentWriteClientPort(const char16_t* archivePath, uint16_t port) {
    // Port 0 gives false before the archive is opened.
    return port && WriteProfileFile(archivePath, PROFILE_FILE, u"File", u"ClientPort", port);
}

bool ContentRegisterInstall(const char* program) {
    char16_t path[MAX_PATH];
    // Converted first, so a path that can't be converted leaves the registry untouched.
    if (!OsPathFromPosix(path, MAX_PATH, program))
        return false;
    char16_t folder[MAX_PATH];
    StrCopy(folder, u"Software\\Tolvanor\\", MAX_PATH);
    StrCat(folder, ProductGetName(), MAX_PATH);
    OsRegKey* key = OsRegCreateKey(OS_REG_ROOT_USER, folder, OS_KEY_WRITE);
    if (!key)
        return false;
    OsRegWriteString(key, u"Path", path);
    OsRegCloseKey(key);
    return true;
}
