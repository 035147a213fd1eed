// libFuzzer target for the profile reader: any bytes as the UTF-16 text of a settings file.
// Every section, key and value is read back as text and as numbers. Values are saved
// unquoted, so a value holding a separator splits when its saved form is parsed again; from
// there on, parsing and saving must give the same text.
#include "base/services/profile.h"
#include "base/services/profileint.h"

#include "fuzz_util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr char TARGET[] = "profile_fuzz";

// The text with units outside printable ASCII as \x{...}.
void Print(const char* what, const std::vector<char16_t>& text) {
    std::fprintf(stderr, "%s:\n", what);
    for (char16_t c : text) {
        if ((c >= 0x20 && c < 0x7F) || c == '\n')
            std::fputc(int(c), stderr);
        else
            std::fprintf(stderr, "\\x{%x}", unsigned(c));
    }
    std::fputc('\n', stderr);
}

std::vector<char16_t> Saved(const char16_t* text, unsigned chars) {
    HProfile profile = ProfileCreate();
    ProfileAddText(profile, text, chars);
    TArray<char16_t> saved;
    ProfileGetText(profile, &saved);
    HandleClose(profile);
    return std::vector<char16_t>(saved.Ptr(), saved.Ptr() + saved.Count());
}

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
    const std::vector<char16_t> first(saved.Ptr(), saved.Ptr() + saved.Count());
    const std::vector<char16_t> second = Saved(first.data(), unsigned(first.size()));
    const std::vector<char16_t> third = Saved(second.data(), unsigned(second.size()));
    if (third != second) {
        Print("saved again", second);
        Print("saved a third time", third);
        FuzzFail(TARGET, "a saved profile parses to another saved form");
    }
    return 0;
}
