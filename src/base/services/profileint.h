// Profile internals: the object model behind HProfile, and the text parser and writer that
// work over memory, so the file layer only supplies and receives whole texts.
#pragma once

#include "base/file/fileapi.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/services/profile.h"

namespace IProfile {

constexpr char16_t PROFILE_MARK = 0xFEFF;
constexpr unsigned PROFILE_VALUE_GROWTH = 64;
constexpr unsigned PROFILE_PENDING_GROWTH = 64;
constexpr unsigned PROFILE_SAVE_RESERVE = 65536; // chars reserved for a saved text

// Names are the nodes' own copies; the key types hash and compare them with A-Z folded.
struct ProfileKey : CHashKeyStrI {
    TArray<char16_t*> m_values; // own copies; null: no value
    THashLink<ProfileKey> m_link;
};

struct ProfileSection : CHashKeyStrI {
    THash<ProfileKey, CHashKeyStrI> m_keys; // full list in order of creation
    THashLink<ProfileSection> m_link;
};

class CProfile : public CHandleObject {
public:
    CProfile();
    ~CProfile() override; // frees every name and value, closes the files still pending

    ProfileSection* FindSection(const char16_t* name) const;
    ProfileSection* AddSection(const char16_t* name, unsigned chars); // found or created
    ProfileKey* AddKey(ProfileSection* section, const char16_t* name, unsigned chars);
    void SetValue(ProfileKey* key, unsigned valueNum, const char16_t* text, unsigned chars);
    void ParsePending(); // every added file, in order; then none is pending

    THash<ProfileSection, CHashKeyStrI> m_sections; // full list in order of creation
    TArray<HFile> m_pending;
};

CProfile* ProfileLookup(HProfile profile); // asserts a live profile handle

void ProfileParseText(CProfile* profile, const char16_t* text, unsigned chars); // mark first
void ProfileBuildText(const CProfile* profile, TArray<char16_t>* text);         // the saved form

} // namespace IProfile

// Memory forms of ProfileAddFile and ProfileSave: pending files are parsed first.
void ProfileAddText(HProfile profile, const char16_t* text, unsigned chars);
void ProfileGetText(HProfile profile, TArray<char16_t>* text); // appends the saved form
