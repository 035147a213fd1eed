#include "hv/pref/prefinfo.h"

#include "base/os/win32/exe/errdump/errapi.h"

#include <array>
#include <atomic>
#include <iterator>

namespace {

constexpr uint32_t ACCT = PREF_LOCATION_ACCT;
constexpr uint32_t CHAR = PREF_LOCATION_CHAR;
constexpr uint32_t LOCAL = PREF_LOCATION_LOCAL;

constexpr uint32_t FIXED = PREF_DEFAULT_FIXED;
constexpr uint32_t KEEP = PREF_DEFAULT_KEEP;
constexpr uint32_t RECOMMENDED = PREF_DEFAULT_RECOMMENDED;
constexpr uint32_t USER_LANGUAGE = PREF_DEFAULT_USER_LANGUAGE;
constexpr uint32_t FIRST_MAPPING = PREF_DEFAULT_FIRST_MAPPING;

constexpr uint32_t MAX = 0xFFFFFFFF;

constexpr int32_t s_values0to2[] = {0, 1, 2};
constexpr int32_t s_values0to3[] = {0, 1, 2, 3};
constexpr int32_t s_values0to4[] = {0, 1, 2, 3, 4};
constexpr int32_t s_valuesUiScale[] = {-1, 0, 1, 2};

#define VALUES(table) uint32_t(std::size(table)), table

const PrefEnumInfo s_enumInfo[] = {
    {u"CharSortOrder", VALUES(s_values0to2), 7, LOCAL, KEEP, 0},
    {u"MultiSample", VALUES(s_values0to4), 3, LOCAL, FIXED, 0},
    {u"Reflections", VALUES(s_values0to3), 0, LOCAL, RECOMMENDED, PREF_GRAPHICS_REFLECTIONS},
    {u"ShaderQuality", VALUES(s_values0to3), 6, LOCAL, FIXED, 3},
    {u"ShadowQuality", VALUES(s_values0to4), 2, LOCAL, RECOMMENDED, PREF_GRAPHICS_SHADOW_QUALITY},
    {u"TerrainQuality", VALUES(s_values0to4), 1, LOCAL, RECOMMENDED, PREF_GRAPHICS_TERRAIN_QUALITY},
    {u"UiScale", VALUES(s_valuesUiScale), 5, LOCAL, FIXED, 0},
    {u"FpsLimit", VALUES(s_values0to3), 8, LOCAL, FIXED, 0},
};

#undef VALUES

const PrefFlagInfo s_flagInfo[] = {
    {nullptr, 72, ACCT, FIXED, 0}, // 0
    {nullptr, 73, ACCT, FIXED, 0},
    {nullptr, 17, ACCT, FIXED, 0}, // 2 and 3 together hold the chat filter level
    {nullptr, 16, ACCT, FIXED, 0},
    {nullptr, 31, ACCT, FIXED, 0},
    {nullptr, 35, ACCT, FIXED, 0},
    {nullptr, 18, ACCT, FIXED, 0},
    {nullptr, 19, ACCT, FIXED, 0},
    {nullptr, 20, ACCT, FIXED, 0},
    {nullptr, 21, ACCT, FIXED, 0},
    {nullptr, 22, ACCT, FIXED, 0}, // 10
    {nullptr, 36, CHAR, FIXED, 1},
    {nullptr, 58, CHAR, FIXED, 1},
    {nullptr, 10, CHAR, FIXED, 1},
    {nullptr, 11, CHAR, FIXED, 1},
    {nullptr, 12, CHAR, FIXED, 1},
    {nullptr, 13, CHAR, FIXED, 1},
    {nullptr, 48, ACCT, KEEP, 0},
    {nullptr, 76, ACCT, FIXED, 1},
    {u"LanguageAudioMatchText", 49, LOCAL, FIXED, 1},
    {u"AutoHideUi", 40, LOCAL, KEEP, 0}, // 20
    {nullptr, 9, ACCT, FIXED, 1},
    {nullptr, 5, ACCT, FIXED, 0},
    {nullptr, 3, ACCT, FIXED, 1},
    {nullptr, 47, ACCT, FIXED, 1},
    {nullptr, 38, ACCT, KEEP, 0},
    {nullptr, 37, ACCT, KEEP, 0},
    {nullptr, 63, ACCT, KEEP, 0},
    {nullptr, 64, ACCT, KEEP, 0},
    {nullptr, 65, ACCT, KEEP, 0},
    {nullptr, 66, ACCT, KEEP, 0}, // 30
    {nullptr, 67, ACCT, KEEP, 0},
    {nullptr, 68, ACCT, KEEP, 0},
    {nullptr, 69, ACCT, KEEP, 0},
    {nullptr, 70, ACCT, KEEP, 0},
    {nullptr, 71, ACCT, KEEP, 0},
    {nullptr, 30, ACCT, FIXED, 0},
    {nullptr, 79, ACCT, FIXED, 0},
    {nullptr, 53, ACCT, FIXED, 0},
    {nullptr, 54, ACCT, FIXED, 0},
    {nullptr, 55, ACCT, FIXED, 0}, // 40
    {nullptr, 56, ACCT, FIXED, 0},
    {nullptr, 57, ACCT, FIXED, 0},
    {nullptr, 52, ACCT, FIXED, 0},
    {u"PostProcess", 1, LOCAL, RECOMMENDED, PREF_GRAPHICS_POST_PROCESS},
    {u"EmailAddress", 15, LOCAL, FIXED, 1},
    {u"Windowed", 2, LOCAL, FIXED, 1},
    {nullptr, 4, ACCT, FIXED, 1},
    {nullptr, 6, CHAR, FIXED, 1},
    {nullptr, 7, CHAR, FIXED, 0},
    {nullptr, 77, ACCT, FIXED, 1}, // 50
    {nullptr, 43, ACCT, FIXED, 0},
    {nullptr, 42, ACCT, FIXED, 0},
    {nullptr, 50, ACCT, FIXED, 0},
    {u"SoundEax", 34, LOCAL, FIXED, 0},
    {u"SoundGlobalFocus", 39, LOCAL, FIXED, 0},
    {u"SoundHardware3d", 33, LOCAL, FIXED, 0},
    {nullptr, 60, ACCT, FIXED, 1},
    {nullptr, 75, ACCT, FIXED, 1},
    {nullptr, 14, ACCT, FIXED, 1},
    {nullptr, 78, ACCT, FIXED, 0}, // 60
    {nullptr, 25, ACCT, FIXED, 1},
    {nullptr, 26, ACCT, FIXED, 1},
    {nullptr, 27, ACCT, FIXED, 1},
    {nullptr, 28, ACCT, FIXED, 1},
    {u"VerticalSync", 29, LOCAL, FIXED, 1},
    {nullptr, 8, ACCT, FIXED, 0},
    {u"WarnOnUrlLaunchGeneric", 61, LOCAL, FIXED, 1},
    {u"WarnOnUrlLaunchWiki", 62, LOCAL, FIXED, 1},
    {nullptr, 41, ACCT, KEEP, 0},
    {nullptr, 74, ACCT, FIXED, 1}, // 70
    {u"MarketplaceDelistWarning", 80, LOCAL, FIXED, 1},
    {u"MarketplaceOverdraftWarning", 81, LOCAL, FIXED, 1},
    {u"SealedC0", 82, LOCAL, FIXED, 1},
    {u"SealedC1", 83, LOCAL, FIXED, 1},
    {u"SealedC2", 84, LOCAL, FIXED, 1},
    {u"SealedC3", 85, LOCAL, FIXED, 1},
    {u"SealedC4", 86, LOCAL, FIXED, 1},
    {u"SoundOptimizeStereo", 87, LOCAL, FIXED, 0},
    {nullptr, 88, ACCT, FIXED, 1},
    {u"PortalAuth", 89, LOCAL, KEEP, 0}, // 80
    {u"DisablePortal", 90, LOCAL, KEEP, 0},
    {u"PlayerResolution", 91, LOCAL, FIXED, 0},
    {u"WindowedFullscreen", 92, LOCAL, FIXED, 0},
    {u"NoLod", 93, LOCAL, FIXED, 0},
    {nullptr, 94, ACCT, FIXED, 0},
    {nullptr, 95, ACCT, FIXED, 0},
    {nullptr, 96, ACCT, FIXED, 0},
    {nullptr, 97, ACCT, FIXED, 0},
    {nullptr, 98, ACCT, FIXED, 0},
    {nullptr, 99, ACCT, FIXED, 0}, // 90
    {nullptr, 100, ACCT, FIXED, 0},
    {nullptr, 101, ACCT, KEEP, 0},
};

const PrefStringInfo s_stringInfo[] = {
    {u"Email", 0, nullptr, 0, LOCAL},
    {u"SlotOrder", PREF_STRING_CASE_SENSITIVE, nullptr, 1, ACCT},
    {u"SecurityCharacterName", PREF_STRING_CASE_SENSITIVE, nullptr, 2, LOCAL},
};

constexpr uint32_t VALIDATED = PREF_VALUE_VALIDATED;
constexpr PrefClampProc RANGE = PrefClampRange;
std::atomic<PrefMappingProc> s_mappingSource{nullptr};

void GetMappedValues(unsigned pref, const PrefMapping** table, unsigned* count) {
    *table = nullptr;
    *count = 0;
    if (PrefMappingProc source = s_mappingSource.load(std::memory_order_acquire))
        source(pref, table, count);
}

constexpr PrefMappingProc MAPPED = GetMappedValues;

// A row without a clamp procedure keeps the full range so it reads as accepting anything.
const PrefValueInfo s_valueInfo[] = {
    {u"AutoTournPartySort", 0, 27, ACCT, nullptr, MAPPED, 0, MAX, FIRST_MAPPING, 0}, // 0
    {u"ChatState", 0, 16, LOCAL, RANGE, nullptr, 0, MAX, FIXED, 0},
    {u"ChatTab", 0, 14, LOCAL, RANGE, nullptr, 0, MAX, FIXED, 0},
    {u"DistrictLastVisitedLanguage", 0, 29, ACCT, nullptr, nullptr, 0, MAX, FIXED, 18},
    {u"DistrictLastVisitedLanguage", 0, 30, ACCT, nullptr, nullptr, 0, MAX, FIXED, 7},
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 31, ACCT, nullptr, nullptr, 0, MAX, FIXED,
     18},
    {u"DistrictLastVisitedNonInternationalLanguage", 0, 32, ACCT, nullptr, nullptr, 0, MAX, FIXED,
     7},
    {u"FloaterScale", VALIDATED, 21, LOCAL, RANGE, nullptr, 0, 100, FIXED, 50},
    {u"FullscreenGamma", 0, 15, LOCAL, RANGE, nullptr, 0, 0x38000, FIXED, 0},
    {u"InventoryBag", VALIDATED, 12, LOCAL, RANGE, nullptr, 0, 5, FIXED, 1},
    {u"Language", VALIDATED, 0, LOCAL, PrefClampLanguage, nullptr, 0, MAX, USER_LANGUAGE, 0}, // 10
    {u"LanguageAudio", VALIDATED, 20, LOCAL, PrefClampLanguageAudio, nullptr, 0, MAX, USER_LANGUAGE,
     0},
    {u"LastDevice", VALIDATED, 13, LOCAL, RANGE, nullptr, 0, 65535, KEEP, 0},
    {u"Refresh", 0, 1, LOCAL, RANGE, nullptr, 0, MAX, FIXED, 0},
    {u"ScreenSizeX", 0, 2, LOCAL, RANGE, nullptr, 640, MAX, FIXED, 1024},
    {u"ScreenSizeY", 0, 3, LOCAL, RANGE, nullptr, 480, MAX, FIXED, 768},
    {u"SkillListFilterRarity", 0, 24, ACCT, nullptr, MAPPED, 0, MAX, FIRST_MAPPING, 0},
    {u"SkillListSortMethod", 0, 25, ACCT, nullptr, MAPPED, 0, MAX, FIRST_MAPPING, 0},
    {u"SkillListViewMode", 0, 26, ACCT, nullptr, MAPPED, 0, MAX, FIRST_MAPPING, 0},
    {u"SoundQuality", VALIDATED, 17, LOCAL, RANGE, nullptr, 0, 4, FIXED, 2},
    {u"StorageBagPage", 0, 23, LOCAL, RANGE, nullptr, 0, 7, KEEP, 0}, // 20
    {u"Territory", 0, 22, LOCAL, RANGE, nullptr, 0, 6, KEEP, 0},
    {u"TextureLod", 0, 4, LOCAL, RANGE, nullptr, 0, 2, RECOMMENDED, PREF_GRAPHICS_TEXTURE_LOD},
    {u"TexFilterMode", 0, 28, LOCAL, RANGE, nullptr, 0, MAX, FIXED, 0},
    {u"VolBackground", VALIDATED, 9, LOCAL, RANGE, nullptr, 0, 100, FIXED, 75},
    {u"VolDialog", VALIDATED, 18, LOCAL, RANGE, nullptr, 0, 100, FIXED, 75},
    {u"VolEffect", VALIDATED, 10, LOCAL, RANGE, nullptr, 0, 100, FIXED, 75},
    {u"VolMusic", VALIDATED, 11, LOCAL, RANGE, nullptr, 0, 100, FIXED, 75},
    {u"VolUi", VALIDATED, 19, LOCAL, RANGE, nullptr, 0, 100, FIXED, 75},
    {u"Vote", 0, 33, ACCT, RANGE, nullptr, 0, MAX, KEEP, 0},
    {u"WindowPosX", 0, 5, LOCAL, RANGE, nullptr, 0, 0x7FFFFFFF, FIXED, 0}, // 30
    {u"WindowPosY", 0, 6, LOCAL, RANGE, nullptr, 0, 0x7FFFFFFF, FIXED, 0},
    {u"WindowSizeX", 0, 7, LOCAL, RANGE, nullptr, 20, MAX, FIXED, 1024},
    {u"WindowSizeY", 0, 8, LOCAL, RANGE, nullptr, 20, MAX, FIXED, 768},
    {u"SealedSeed", 0, 34, LOCAL, RANGE, nullptr, 0, MAX, FIXED, 0},
    {u"SealedCount", 0, 35, LOCAL, RANGE, nullptr, 0, MAX, FIXED, 0},
    {u"CameraFov", 0, 36, LOCAL, RANGE, nullptr, 50, 100, FIXED, 75},
    {u"CameraRotationSpeed", 0, 37, LOCAL, RANGE, nullptr, 25, 175, FIXED, 100},
    {u"ScreenBorderless", 0, 38, LOCAL, RANGE, nullptr, 0, MAX, FIXED, 2},
    {u"VolMaster", VALIDATED, 39, LOCAL, RANGE, nullptr, 0, MAX, FIXED, 100},
    {u"ClockMode", VALIDATED, 40, ACCT, RANGE, nullptr, 0, 2, FIXED, 0}, // 40
};

// Stored key of each window; no window has key 2 or 41.
constexpr uint32_t s_windowKeys[] = {
    49, 50, 55, 44, 3,  58, 103, 0,  77, 78, 7,  82, 5,  48, 56, 76,  54,  53,  57, 59, 10,
    6,  60, 4,  45, 61, 29, 62,  11, 13, 12, 8,  63, 9,  1,  14, 15,  28,  18,  19, 20, 90,
    21, 22, 23, 47, 24, 25, 80,  26, 27, 68, 69, 70, 31, 17, 39, 81,  32,  33,  93, 89, 34,
    42, 35, 46, 36, 91, 51, 65,  66, 85, 30, 16, 84, 86, 87, 88, 79,  37,  64,  38, 92, 52,
    83, 71, 72, 73, 74, 75, 40,  67, 43, 94, 95, 96, 97, 98, 99, 100, 101, 102,
};

constexpr unsigned WINDOW_LOCAL = 70;
constexpr unsigned WINDOW_CHAR = 93;
constexpr unsigned WINDOWS_VISIBLE = 51; // windows below it are visible by default

constexpr std::array<PrefWindowInfo, PREF_WINDOWS> BuildWindowInfo() {
    std::array<PrefWindowInfo, PREF_WINDOWS> rows{};
    for (unsigned pref = 0; pref < PREF_WINDOWS; ++pref) {
        const uint32_t location = pref == WINDOW_LOCAL ? LOCAL : pref == WINDOW_CHAR ? CHAR : ACCT;
        const uint32_t flags = pref < WINDOWS_VISIBLE ? PREF_WINDOW_INFO_VISIBLE : 0;
        rows[pref] = {nullptr, s_windowKeys[pref], location, flags};
    }
    return rows;
}

constexpr std::array<PrefWindowInfo, PREF_WINDOWS> s_windowInfo = BuildWindowInfo();

static_assert(std::size(s_enumInfo) == PREF_ENUMS);
static_assert(std::size(s_flagInfo) == PREF_FLAGS);
static_assert(std::size(s_stringInfo) == PREF_STRINGS);
static_assert(std::size(s_valueInfo) == PREF_VALUES);
static_assert(std::size(s_windowKeys) == PREF_WINDOWS);

template <class Info>
bool NextOf(const Info* table, unsigned count, unsigned location, unsigned* pos,
            const Info** info) {
    for (unsigned pref = *pos; pref < count; ++pref) {
        if (table[pref].location == location) {
            *pos = pref;
            *info = &table[pref];
            return true;
        }
    }
    return false;
}

template <class Info>
bool FindByKey(const Info* table, unsigned count, unsigned key, unsigned* pref, const Info** info) {
    for (unsigned index = 0; index < count; ++index) {
        if (table[index].storedKey == key) {
            *pref = index;
            *info = &table[index];
            return true;
        }
    }
    return false;
}

} // namespace

const PrefEnumInfo& PrefGetEnumInfo(unsigned pref) {
    ASSERTMSG(pref < std::size(s_enumInfo), "pref < arrsize(s_enumInfo)");
    return s_enumInfo[pref];
}

const PrefFlagInfo& PrefGetFlagInfo(unsigned pref) {
    ASSERTMSG(pref < std::size(s_flagInfo), "pref < arrsize(s_flagInfo)");
    return s_flagInfo[pref];
}

const PrefStringInfo& PrefGetStringInfo(unsigned pref) {
    ASSERTMSG(pref < std::size(s_stringInfo), "pref < arrsize(s_stringInfo)");
    return s_stringInfo[pref];
}

const PrefValueInfo& PrefGetValueInfo(unsigned pref) {
    ASSERTMSG(pref < std::size(s_valueInfo), "pref < arrsize(s_valueInfo)");
    return s_valueInfo[pref];
}

const PrefWindowInfo& PrefGetWindowInfo(unsigned pref) {
    ASSERTMSG(pref < std::size(s_windowInfo), "pref < arrsize(s_windowInfo)");
    return s_windowInfo[pref];
}

bool PrefNextEnum(unsigned location, unsigned* pos, const PrefEnumInfo** info) {
    return NextOf(s_enumInfo, PREF_ENUMS, location, pos, info);
}

bool PrefNextFlag(unsigned location, unsigned* pos, const PrefFlagInfo** info) {
    return NextOf(s_flagInfo, PREF_FLAGS, location, pos, info);
}

bool PrefNextString(unsigned location, unsigned* pos, const PrefStringInfo** info) {
    return NextOf(s_stringInfo, PREF_STRINGS, location, pos, info);
}

bool PrefNextValue(unsigned location, unsigned* pos, const PrefValueInfo** info) {
    return NextOf(s_valueInfo, PREF_VALUES, location, pos, info);
}

bool PrefNextWindow(unsigned location, unsigned* pos, const PrefWindowInfo** info) {
    return NextOf(s_windowInfo.data(), PREF_WINDOWS, location, pos, info);
}

bool PrefFindFlagByKey(unsigned key, unsigned* pref, const PrefFlagInfo** info) {
    return FindByKey(s_flagInfo, PREF_FLAGS, key, pref, info);
}

bool PrefFindValueByKey(unsigned key, unsigned* pref, const PrefValueInfo** info) {
    return FindByKey(s_valueInfo, PREF_VALUES, key, pref, info);
}

bool PrefFindWindowByKey(unsigned key, unsigned* pref, const PrefWindowInfo** info) {
    return FindByKey(s_windowInfo.data(), PREF_WINDOWS, key, pref, info);
}

void PrefSetMappingSource(PrefMappingProc proc) {
    s_mappingSource.store(proc, std::memory_order_release);
}
