#include "hv/lang/langapi.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/oslocale.h"
#include "engine/text/textapi.h"

namespace {

constexpr unsigned s_langEnumLUT[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
constexpr unsigned LANG_COUNT = sizeof(s_langEnumLUT) / sizeof(s_langEnumLUT[0]);

struct NameTexts {
    uint32_t name;
    uint32_t alt;
};

// Indexed by language number; 11-16 name no language.
constexpr NameTexts s_nameTexts[LANGUAGES] = {
    {2563, 57796},    {2564, 57797},    {2565, 57798},    {2566, 57799},    {2567, 57800},
    {2568, 57801},    {2569, 57802},    {2570, 57803},    {57795, 57804},   {44179, 57805},
    {58781, 58782},   {100298, 100298}, {100298, 100298}, {100298, 100298}, {100298, 100298},
    {100298, 100298}, {100298, 100298}, {2572, 57806}};

struct LangList {
    bool built = false;
    unsigned userLanguage = 0;
    unsigned languages[LANG_COUNT];
    uint32_t nameTexts[LANG_COUNT];
};

LangList& List() {
    static LangList list;
    return list;
}

LangList& BuiltList() {
    LangList& list = List();
    if (!list.built)
        LangInitialize();
    return list;
}

} // namespace

void LangInitialize() {
    LangSetUserLanguage(OsGetUserLanguage());
}

void LangSetUserLanguage(unsigned language) {
    LangList& list = List();
    unsigned first = 0;
    for (unsigned i = 0; i < LANG_COUNT; ++i) {
        if (s_langEnumLUT[i] == language)
            first = i;
    }
    list.userLanguage = s_langEnumLUT[first];
    unsigned count = 0;
    list.languages[count++] = s_langEnumLUT[first];
    for (unsigned i = 0; i < LANG_COUNT; ++i) {
        if (i != first)
            list.languages[count++] = s_langEnumLUT[i];
    }
    for (unsigned i = 0; i < LANG_COUNT; ++i)
        list.nameTexts[i] = LangGetNameText(list.languages[i]);
    list.built = true;
}

unsigned LangGetCount() {
    return LANG_COUNT;
}

unsigned LangGetByIndex(unsigned index) {
    ASSERTMSG(index < LANG_COUNT, "index < arrsize(s_langEnumLUT)");
    return BuiltList().languages[index];
}

unsigned LangGetNameTextByIndex(unsigned index) {
    ASSERTMSG(index < LANG_COUNT, "index < arrsize(s_langEnumLUT)");
    return BuiltList().nameTexts[index];
}

bool LangIsValidSecondary(unsigned value) {
    return value <= LANG_SPANISH || value == LANG_CHINESE_SIMPLIFIED;
}

unsigned LangValidateSecondary(unsigned value) {
    if (LangIsValidSecondary(value))
        return value;
    const unsigned user = BuiltList().userLanguage;
    return LangIsValidSecondary(user) ? user : LANG_ENGLISH;
}

uint32_t LangGetNameText(unsigned language) {
    return language < LANGUAGES ? s_nameTexts[language].name : TEXT_STRING_NONE;
}

uint32_t LangGetNameTextAlt(unsigned language) {
    return language < LANGUAGES ? s_nameTexts[language].alt : TEXT_STRING_NONE;
}
