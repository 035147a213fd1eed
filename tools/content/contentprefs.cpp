#include "contentprefs.h"

#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/exe/fileapi.h"
#include "base/rtl/handle.h"
#include "base/services/profile.h"
#include "base/services/profileint.h"

namespace {

constexpr uint32_t LOCAL_PREFS_FILE = 3;
constexpr char16_t SECTION[] = u"Prefs";

} // namespace

bool ContentWriteLocalPref(const char16_t* archivePath, const char16_t* key, uint32_t value) {
    unsigned error = 0;
    HArchive archive =
        FileOpenArchive(archivePath, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    if (!archive)
        return false;
    HProfile profile = ProfileCreate();
    ProfileSetUnsigned(profile, SECTION, key, value, 0);
    TArray<char16_t> text;
    ProfileGetText(profile, &text);
    HandleClose(profile);
    std::vector<uint8_t> bytes;
    for (unsigned i = 0; i < text.Count(); ++i) {
        bytes.push_back(uint8_t(text[i]));
        bytes.push_back(uint8_t(text[i] >> 8));
    }
    HFile file = FileOpenIdStream(archive, LOCAL_PREFS_FILE, 0, FILE_OPEN_WRITE, &error);
    if (file) {
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
    }
    HandleClose(archive);
    return file != nullptr;
}
