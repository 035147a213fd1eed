// libFuzzer target for the profile reader: any bytes as the UTF-16 text of a settings file.
// Every section, key and value is read back as text and as numbers, then the saved form is
// parsed and read again. The saved form is knowingly lossy (values are saved unquoted, an
// empty last value is dropped), so no round trip is required: the run must only stay within
// its memory and end.
#include "base/services/profile.h"
#include "base/services/profileint.h"

#include <cstring>
#include <vector>

namespace {

void ReadEverything(HProfile profile) {
    HProfSectionEnum sections = ProfileSectionEnumOpen(profile);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        HProfKeyEnum keys = ProfileKeyEnumOpen(profile, section);
        while (const char16_t* key = ProfileKeyEnumNext(keys)) {
            for (unsigned value = 0; value < 3; ++value) {
                ProfileGetString(profile, section, key, nullptr, value);
                ProfileGetInt(profile, section, key, 0, value);
                ProfileGetUnsigned(profile, section, key, 0, value);
                ProfileGetFloat(profile, section, key, 0.0f, value);
            }
        }
        HandleClose(keys);
    }
    HandleClose(sections);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size > (1u << 20))
        return 0;
    std::vector<char16_t> text(size / 2 + 1);
    if (size >= 2)
        std::memcpy(text.data(), input, size / 2 * 2);
    text.pop_back();
    HProfile profile = ProfileCreate();
    ProfileAddText(profile, text.data(), unsigned(text.size()));
    ReadEverything(profile);
    TArray<char16_t> saved;
    ProfileGetText(profile, &saved);
    HandleClose(profile);
    HProfile again = ProfileCreate();
    ProfileAddText(again, saved.Ptr(), saved.Count());
    ReadEverything(again);
    HandleClose(again);
    return 0;
}
