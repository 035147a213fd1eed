#include "base/os/win32/oslocale.h"

#include "platform/os/ossys.h"

#include <atomic>

namespace {

constexpr uint32_t LCID_ENGLISH_US = 0x0409;

constexpr uint32_t LANG_CHINESE = 0x04;
constexpr uint32_t LANG_ENGLISH = 0x09;
constexpr uint32_t LANG_KOREAN = 0x12;
constexpr uint32_t LANG_SERBIAN = 0x1A; // shared with Croatian and Bosnian

struct LanguageRow {
    const char* code;  // ISO 639 code as locale names spell it
    uint16_t primary;  // primary language id
    uint16_t sub;      // sublanguage of the default locale
    uint16_t codePage; // ANSI code page of that locale, 0 for Unicode-only locales
};

// The published Windows locale ids and their ANSI code pages. Chinese and Serbian depend on
// territory or script and are settled in LcidOf.
const LanguageRow LANGUAGES[] = {
    {"ar", 0x01, 1, 1256}, {"bg", 0x02, 1, 1251}, {"ca", 0x03, 1, 1252}, {"zh", 0x04, 2, 936},
    {"cs", 0x05, 1, 1250}, {"da", 0x06, 1, 1252}, {"de", 0x07, 1, 1252}, {"el", 0x08, 1, 1253},
    {"en", 0x09, 1, 1252}, {"es", 0x0A, 1, 1252}, {"fi", 0x0B, 1, 1252}, {"fr", 0x0C, 1, 1252},
    {"he", 0x0D, 1, 1255}, {"hu", 0x0E, 1, 1250}, {"is", 0x0F, 1, 1252}, {"it", 0x10, 1, 1252},
    {"ja", 0x11, 1, 932},  {"ko", 0x12, 1, 949},  {"nl", 0x13, 1, 1252}, {"nb", 0x14, 1, 1252},
    {"no", 0x14, 1, 1252}, {"nn", 0x14, 2, 1252}, {"pl", 0x15, 1, 1250}, {"pt", 0x16, 1, 1252},
    {"rm", 0x17, 1, 1252}, {"ro", 0x18, 1, 1250}, {"ru", 0x19, 1, 1251}, {"hr", 0x1A, 1, 1250},
    {"sr", 0x1A, 3, 1251}, {"bs", 0x1A, 5, 1250}, {"sk", 0x1B, 1, 1250}, {"sq", 0x1C, 1, 1250},
    {"sv", 0x1D, 1, 1252}, {"th", 0x1E, 1, 874},  {"tr", 0x1F, 1, 1254}, {"ur", 0x20, 1, 1256},
    {"id", 0x21, 1, 1252}, {"uk", 0x22, 1, 1251}, {"be", 0x23, 1, 1251}, {"sl", 0x24, 1, 1250},
    {"et", 0x25, 1, 1257}, {"lv", 0x26, 1, 1257}, {"lt", 0x27, 1, 1257}, {"fa", 0x29, 1, 1256},
    {"vi", 0x2A, 1, 1258}, {"hy", 0x2B, 1, 0},    {"az", 0x2C, 1, 1254}, {"eu", 0x2D, 1, 1252},
    {"mk", 0x2F, 1, 1251}, {"af", 0x36, 1, 1252}, {"ka", 0x37, 1, 0},    {"fo", 0x38, 1, 1252},
    {"hi", 0x39, 1, 0},    {"ga", 0x3C, 2, 1252}, {"ms", 0x3E, 1, 1252}, {"kk", 0x3F, 1, 1251},
    {"ky", 0x40, 1, 1251}, {"sw", 0x41, 1, 1252}, {"uz", 0x43, 1, 1254}, {"tt", 0x44, 1, 1251},
    {"mn", 0x50, 1, 1251}, {"cy", 0x52, 1, 1252}, {"gl", 0x56, 1, 1252},
};

// Chinese sublanguages by territory: traditional script in Taiwan, Hong Kong and Macau.
struct ChineseRow {
    const char* territory;
    uint16_t sub;
    uint16_t codePage;
};
const ChineseRow CHINESE[] = {
    {"TW", 1, 950}, {"CN", 2, 936}, {"HK", 3, 950}, {"SG", 4, 936}, {"MO", 5, 950},
};

struct LocaleParts {
    char language[9];
    char territory[4];
    char modifier[16];
};

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool Same(const char* a, const char* b) {
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// language[_territory][.codeset][@modifier]; parts that are too long or not letters are
// left empty, so a strange name falls back to the default locale.
LocaleParts Split(const char* name) {
    LocaleParts parts = {};
    if (!name)
        return parts;
    const char* p = name;
    unsigned n = 0;
    while (IsLetter(*p) && n < sizeof(parts.language) - 1)
        parts.language[n++] = Lower(*p++);
    if (IsLetter(*p)) {
        parts.language[0] = 0;
        return parts;
    }
    if (*p == '_' || *p == '-') {
        ++p;
        n = 0;
        while (IsLetter(*p) && n < sizeof(parts.territory) - 1)
            parts.territory[n++] = Upper(*p++);
        if (IsLetter(*p))
            parts.territory[0] = 0;
    }
    while (*p && *p != '@')
        ++p;
    if (*p == '@') {
        ++p;
        n = 0;
        while (*p && n < sizeof(parts.modifier) - 1)
            parts.modifier[n++] = Lower(*p++);
    }
    return parts;
}

const LanguageRow* FindLanguage(const char* language) {
    for (const LanguageRow& row : LANGUAGES)
        if (Same(row.code, language))
            return &row;
    return nullptr;
}

uint32_t MakeLcid(uint32_t primary, uint32_t sub) {
    return (sub << 10) | primary;
}

} // namespace

uint32_t OsLcidFromLocaleName(const char* name) {
    LocaleParts parts = Split(name);
    const LanguageRow* row = FindLanguage(parts.language);
    if (!row)
        return LCID_ENGLISH_US; // also "C" and "POSIX"
    if (row->primary == LANG_CHINESE) {
        for (const ChineseRow& chinese : CHINESE)
            if (Same(chinese.territory, parts.territory))
                return MakeLcid(LANG_CHINESE, chinese.sub);
        return MakeLcid(LANG_CHINESE, row->sub);
    }
    if (Same(row->code, "sr") && Same(parts.modifier, "latin"))
        return MakeLcid(LANG_SERBIAN, 2);
    return MakeLcid(row->primary, row->sub);
}

unsigned OsAnsiCodePageFromLcid(uint32_t lcid) {
    uint32_t primary = lcid & 0x3FF;
    uint32_t sub = (lcid >> 10) & 0x3F;
    if (primary == LANG_CHINESE) {
        for (const ChineseRow& chinese : CHINESE)
            if (chinese.sub == sub)
                return chinese.codePage;
        return 936;
    }
    if (primary == LANG_SERBIAN)
        return sub == 3 ? 1251 : 1250; // 3 is Serbian in Cyrillic script
    for (const LanguageRow& row : LANGUAGES)
        if (row.primary == primary)
            return row.codePage;
    return 1252;
}

unsigned OsCodePageIndex(unsigned codePage) {
    switch (codePage) {
    case 1252:
        return 1;
    case 949:
        return 2;
    case 950:
        return 3;
    case 936:
        return 4;
    case 932:
        return 5;
    case 1250:
        return 6;
    case 1251:
        return 7;
    default:
        return 0;
    }
}

unsigned OsUserLanguageFromLcid(uint32_t lcid) {
    uint32_t primary = lcid & 0x3FF;
    uint32_t sub = (lcid >> 10) & 0x3F;
    switch (primary) {
    case 0x12:
        return 1;
    case 0x0C:
        return 2;
    case 0x07:
        return 3;
    case 0x10:
        return 4;
    case 0x0A:
    case 0x03:
    case 0x2D:
    case 0x56:
        return 5;
    case 0x04:
        if (sub == 1 || sub == 3 || sub == 5)
            return 6;
        if (sub == 2 || sub == 4)
            return 7;
        return 0;
    case 0x11:
        return 8;
    case 0x15:
        return 9;
    case 0x19:
        return 10;
    default:
        return 0;
    }
}

unsigned OsCountryCodeFromLocaleName(const char* name) {
    LocaleParts parts = Split(name);
    if (!parts.territory[0]) {
        // Without a territory the language's home locale decides, as a bare "en" or "C"
        // stands for English (United States).
        uint32_t primary = OsLcidFromLocaleName(name) & 0x3FF;
        return primary == LANG_ENGLISH ? 1 : primary == LANG_KOREAN ? 82 : 0;
    }
    if (Same(parts.territory, "US"))
        return 1;
    if (Same(parts.territory, "CA"))
        return 2;
    if (Same(parts.territory, "KR"))
        return 82;
    return 0;
}

int OsCountryGroupFromCode(unsigned code) {
    if (code == 1 || code == 2)
        return 0;
    if (code == 82)
        return 1;
    return -1;
}

unsigned OsGetAnsiCodePageIndex() {
    char name[128];
    OsSysLocaleName(OS_LOCALE_CTYPE, name, sizeof(name));
    return OsCodePageIndex(OsAnsiCodePageFromLcid(OsLcidFromLocaleName(name)));
}

namespace {
std::atomic<int> s_codePageGroupForTest{-1};
} // namespace

unsigned OsCodePageGroupOfLanguage(unsigned language) {
    // Languages 0-10: English and the Western ones share 1252; then Korean 949, Chinese
    // 950 and 936, Japanese 932, Polish 1250, Russian 1251.
    static const unsigned s_groups[11] = {1, 2, 1, 1, 1, 1, 3, 4, 5, 6, 7};
    return language < 11 ? s_groups[language] : 0;
}

unsigned OsGetCodePageGroup() {
    const int forced = s_codePageGroupForTest.load(std::memory_order_relaxed);
    if (forced >= 0)
        return unsigned(forced);
    return OsCodePageGroupOfLanguage(OsGetUserLanguage());
}

void OsSetCodePageGroupForTest(int group) {
    s_codePageGroupForTest.store(group, std::memory_order_relaxed);
}

unsigned OsGetUserLanguage() {
    char name[128];
    OsSysLocaleName(OS_LOCALE_MESSAGES, name, sizeof(name));
    return OsUserLanguageFromLcid(OsLcidFromLocaleName(name));
}

int OsGetUserCountryGroup() {
    // The country is a matter of the user's formats, which LC_TIME stands for here.
    char name[128];
    OsSysLocaleName(OS_LOCALE_TIME, name, sizeof(name));
    return OsCountryGroupFromCode(OsCountryCodeFromLocaleName(name));
}
