#include "base/services/profileint.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

#include <cstring>
#include <new>

namespace {

constexpr char PROFILE_KIND[] = "HProfile";
constexpr char SECTION_ENUM_KIND[] = "HProfSectionEnum";
constexpr char KEY_ENUM_KIND[] = "HProfKeyEnum";

class CProfSectionEnum : public CHandleObject {
public:
    explicit CProfSectionEnum(IProfile::CProfile* profile) : m_profile(profile) {
        profile->AddRef();
    }
    ~CProfSectionEnum() override { m_profile->Release(); }

    IProfile::CProfile* m_profile;
    const IProfile::ProfileSection* m_next = nullptr;
};

class CProfKeyEnum : public CHandleObject {
public:
    explicit CProfKeyEnum(IProfile::CProfile* profile) : m_profile(profile) { profile->AddRef(); }
    ~CProfKeyEnum() override { m_profile->Release(); }

    IProfile::CProfile* m_profile;
    const IProfile::ProfileSection* m_section = nullptr;
    const IProfile::ProfileKey* m_next = nullptr;
};

// All three kinds share access key 0, so the kind name tells them apart.
template <class T> T* LookupKind(HandleRec* handle, const char* kind) {
    ASSERTMSG(handle, "handle");
    CHandleObject* object = HandleLookup(handle, 0);
    ASSERTMSG(!std::strcmp(handle->kindName, kind), "handle kind");
    return static_cast<T*>(object);
}

char16_t* CopyText(const char16_t* text, unsigned chars) {
    char16_t* copy = static_cast<char16_t*>(MEMALLOC((size_t(chars) + 1) * sizeof(char16_t), 0));
    if (chars)
        MemCopy(copy, text, chars * sizeof(char16_t));
    copy[chars] = 0;
    return copy;
}

const IProfile::ProfileKey* FindKey(IProfile::CProfile* profile, const char16_t* section,
                                    const char16_t* key) {
    ASSERTMSG(section, "section");
    ASSERTMSG(key, "key");
    profile->ParsePending();
    const IProfile::ProfileSection* found = profile->FindSection(section);
    return found ? found->m_keys.Find(CHashKeyStrI(key)) : nullptr;
}

// The stored value when present and not empty.
const char16_t* FindValue(HProfile profile, const char16_t* section, const char16_t* key,
                          unsigned valueNum) {
    const IProfile::ProfileKey* found = FindKey(IProfile::ProfileLookup(profile), section, key);
    if (!found || valueNum >= found->m_values.Count())
        return nullptr;
    const char16_t* value = found->m_values[valueNum];
    return value && *value ? value : nullptr;
}

bool IsNumberBlank(char16_t c) {
    return (c >= 9 && c <= 13) || c == 32;
}

// Reports a value that is not a number at all (false) or has text after its number.
bool CheckNumberText(const char16_t* section, const char16_t* key, const char16_t* value,
                     const char16_t* end, const char16_t* typeName) {
    if (end == value) {
        LogMsg(2, u"The profile string [%s]:%s:'%s' is not a valid %s.", section, key, value,
               typeName);
        return false;
    }
    while (IsNumberBlank(*end))
        ++end;
    if (*end)
        LogMsg(1, u"The profile string [%s]:%s:'%s' contains trailing non-whitespace characters.",
               section, key, value);
    return true;
}

} // namespace

namespace IProfile {

CProfile::CProfile() {
    m_sections.SetLinkOffset(LINK_OFFSET(ProfileSection, m_link));
    m_pending.SetGrowChunk(PROFILE_PENDING_GROWTH);
}

CProfile::~CProfile() {
    for (HFile file : m_pending)
        HandleClose(file);
    while (ProfileSection* section = m_sections.Head()) {
        while (ProfileKey* key = section->m_keys.Head()) {
            section->m_keys.Remove(key);
            for (char16_t* value : key->m_values)
                MemFree(value);
            MemFree(const_cast<char16_t*>(key->m_str));
            key->~ProfileKey();
            MemFree(key);
        }
        m_sections.Remove(section);
        MemFree(const_cast<char16_t*>(section->m_str));
        section->~ProfileSection();
        MemFree(section);
    }
}

ProfileSection* CProfile::FindSection(const char16_t* name) const {
    return m_sections.Find(CHashKeyStrI(name));
}

ProfileSection* CProfile::AddSection(const char16_t* name, unsigned chars) {
    char16_t* copy = CopyText(name, chars);
    if (ProfileSection* section = FindSection(copy)) {
        MemFree(copy);
        return section;
    }
    ProfileSection* section = new (MEMALLOC(sizeof(ProfileSection), 0)) ProfileSection;
    section->m_str = copy;
    section->m_keys.SetLinkOffset(LINK_OFFSET(ProfileKey, m_link));
    m_sections.Add(section);
    return section;
}

ProfileKey* CProfile::AddKey(ProfileSection* section, const char16_t* name, unsigned chars) {
    char16_t* copy = CopyText(name, chars);
    if (ProfileKey* key = section->m_keys.Find(CHashKeyStrI(copy))) {
        MemFree(copy);
        return key;
    }
    ProfileKey* key = new (MEMALLOC(sizeof(ProfileKey), 0)) ProfileKey;
    key->m_str = copy;
    key->m_values.SetGrowChunk(PROFILE_VALUE_GROWTH);
    section->m_keys.Add(key);
    return key;
}

void CProfile::SetValue(ProfileKey* key, unsigned valueNum, const char16_t* text, unsigned chars) {
    ASSERTMSG(valueNum < 0xFFFFFFFFu, "valueNum");
    TArray<char16_t*>& values = key->m_values;
    while (values.Count() <= valueNum)
        values.Add(nullptr);
    MemFree(values[valueNum]);
    values[valueNum] = text ? CopyText(text, chars) : nullptr;
}

void CProfile::ParsePending() {
    for (HFile file : m_pending) {
        uint32_t bytes = 0;
        if (const char16_t* text = FileLockText(file, &bytes)) {
            // An odd last byte is half a character: it is dropped.
            ProfileParseText(this, text, bytes / sizeof(char16_t));
            FileUnlock(file, text);
        }
        HandleClose(file);
    }
    m_pending.Clear();
}

CProfile* ProfileLookup(HProfile profile) {
    return LookupKind<CProfile>(profile, PROFILE_KIND);
}

} // namespace IProfile

HProfile ProfileCreate() {
    return HandleCreate(new IProfile::CProfile, PROFILE_KIND, 0);
}

bool ProfileAddFile(HProfile profile, const char16_t path[]) {
    IProfile::CProfile* object = IProfile::ProfileLookup(profile);
    ASSERTMSG(path, "path");
    HFile file = FileOpen(path, FILE_OPEN_READ, nullptr);
    if (!file)
        return false;
    object->m_pending.Add(file);
    return true;
}

void ProfileAddText(HProfile profile, const char16_t* text, unsigned chars) {
    IProfile::CProfile* object = IProfile::ProfileLookup(profile);
    object->ParsePending();
    IProfile::ProfileParseText(object, text, chars);
}

const char16_t* ProfileGetString(HProfile profile, const char16_t section[], const char16_t key[],
                                 const char16_t* defaultValue, unsigned valueNum) {
    const char16_t* value = FindValue(profile, section, key, valueNum);
    return value ? value : defaultValue;
}

int32_t ProfileGetInt(HProfile profile, const char16_t section[], const char16_t key[],
                      int32_t defaultValue, unsigned valueNum) {
    const char16_t* value = FindValue(profile, section, key, valueNum);
    if (!value)
        return defaultValue;
    const char16_t* end = value;
    const int32_t number = StrToInt(value, &end, 0);
    return CheckNumberText(section, key, value, end, u"integer") ? number : defaultValue;
}

uint32_t ProfileGetUnsigned(HProfile profile, const char16_t section[], const char16_t key[],
                            uint32_t defaultValue, unsigned valueNum) {
    const char16_t* value = FindValue(profile, section, key, valueNum);
    if (!value)
        return defaultValue;
    const char16_t* end = value;
    const uint32_t number = StrToUnsigned(value, &end, 0);
    return CheckNumberText(section, key, value, end, u"unsigned integer") ? number : defaultValue;
}

float ProfileGetFloat(HProfile profile, const char16_t section[], const char16_t key[],
                      float defaultValue, unsigned valueNum) {
    const char16_t* value = FindValue(profile, section, key, valueNum);
    if (!value)
        return defaultValue;
    // The C conversion reads 8-bit text. Only ASCII can belong to a number, so any other
    // unit becomes a byte that stops it, and offsets stay the same in both texts.
    const unsigned chars = StrLen(value);
    TArray<char> narrow;
    narrow.SetCount(chars + 1);
    for (unsigned i = 0; i < chars; ++i)
        narrow[i] = value[i] < 0x80 ? char(value[i]) : '\x7F';
    narrow[chars] = 0;
    const char* stop = narrow.Ptr();
    const float number = StrToFloatA(narrow.Ptr(), &stop);
    const char16_t* end = value + (stop - narrow.Ptr());
    return CheckNumberText(section, key, value, end, u"float") ? number : defaultValue;
}

void ProfileSetString(HProfile profile, const char16_t section[], const char16_t key[],
                      const char16_t* value, unsigned valueNum) {
    IProfile::CProfile* object = IProfile::ProfileLookup(profile);
    ASSERTMSG(section, "section");
    ASSERTMSG(key, "key");
    object->ParsePending();
    IProfile::ProfileSection* found = object->AddSection(section, StrLen(section));
    IProfile::ProfileKey* entry = object->AddKey(found, key, StrLen(key));
    object->SetValue(entry, valueNum, value, value ? StrLen(value) : 0);
}

void ProfileSetUnsigned(HProfile profile, const char16_t section[], const char16_t key[],
                        uint32_t value, unsigned valueNum) {
    char16_t text[16];
    StrPrintf(text, 16, u"%u", value);
    ProfileSetString(profile, section, key, text, valueNum);
}

void ProfileGetText(HProfile profile, TArray<char16_t>* text) {
    IProfile::CProfile* object = IProfile::ProfileLookup(profile);
    object->ParsePending();
    IProfile::ProfileBuildText(object, text);
}

bool ProfileSave(HProfile profile, const char16_t path[]) {
    ASSERTMSG(path, "path");
    TArray<char16_t> text;
    ProfileGetText(profile, &text);
    ASSERTMSG(text.Count() <= 0x7FFFFFFFu, "profile size");
    HFile file = FileOpen(path, FILE_OPEN_WRITE, nullptr);
    if (!file)
        return false;
    FileWrite(file, text.Ptr(), text.Count() * uint32_t(sizeof(char16_t)));
    // A write that fails on the disk is not reported as a saved profile.
    const bool written = FileIsArchiveObject(file) || FileCommit(file, nullptr);
    HandleClose(file);
    return written;
}

HProfSectionEnum ProfileSectionEnumOpen(HProfile profile) {
    IProfile::CProfile* object = IProfile::ProfileLookup(profile);
    object->ParsePending();
    CProfSectionEnum* sectionEnum = new CProfSectionEnum(object);
    sectionEnum->m_next = object->m_sections.Head();
    return HandleCreate(sectionEnum, SECTION_ENUM_KIND, 0);
}

const char16_t* ProfileSectionEnumNext(HProfSectionEnum sectionEnum) {
    CProfSectionEnum* object = LookupKind<CProfSectionEnum>(sectionEnum, SECTION_ENUM_KIND);
    object->m_profile->ParsePending();
    const IProfile::ProfileSection* section = object->m_next;
    if (!section)
        return nullptr;
    object->m_next = object->m_profile->m_sections.Next(section);
    return section->m_str;
}

HProfKeyEnum ProfileKeyEnumOpen(HProfile profile, const char16_t section[]) {
    IProfile::CProfile* object = IProfile::ProfileLookup(profile);
    ASSERTMSG(section, "section");
    object->ParsePending();
    CProfKeyEnum* keyEnum = new CProfKeyEnum(object);
    keyEnum->m_section = object->FindSection(section);
    if (keyEnum->m_section)
        keyEnum->m_next = keyEnum->m_section->m_keys.Head();
    return HandleCreate(keyEnum, KEY_ENUM_KIND, 0);
}

const char16_t* ProfileKeyEnumNext(HProfKeyEnum keyEnum) {
    CProfKeyEnum* object = LookupKind<CProfKeyEnum>(keyEnum, KEY_ENUM_KIND);
    object->m_profile->ParsePending();
    const IProfile::ProfileKey* key = object->m_next;
    if (!key)
        return nullptr;
    object->m_next = object->m_section->m_keys.Next(key);
    return key->m_str;
}
