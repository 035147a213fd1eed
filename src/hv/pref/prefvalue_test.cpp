#include "hv/pref/prefinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Sets LC_ALL for one test and puts the old value back.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) {
        const char* old = std::getenv("LC_ALL");
        m_had = old != nullptr;
        if (old)
            m_old = old;
        setenv("LC_ALL", name, 1);
    }
    ~ScopedLocale() {
        if (m_had)
            setenv("LC_ALL", m_old.c_str(), 1);
        else
            unsetenv("LC_ALL");
    }

private:
    bool m_had;
    std::string m_old;
};

uint32_t Clamp(unsigned pref, uint32_t value) {
    const PrefValueInfo& info = PrefGetValueInfo(pref);
    return info.clampProc ? info.clampProc(pref, value) : value;
}

const PrefRecommendedGraphics kNoGraphics = {};

} // namespace

TEST(PrefValue, ClampKeepsTheRangeAndSendsStraysToTheLowEnd) {
    struct Case {
        unsigned pref;
        uint32_t value;
        uint32_t clamped;
    } cases[] = {
        {PREF_VALUE_VOL_MASTER, 0xFFFFFFFF, 0xFFFFFFFF}, // validated, yet unbounded
        {PREF_VALUE_VOL_UI, 100, 100},
        {PREF_VALUE_VOL_UI, 101, 0},
        {PREF_VALUE_VOL_MUSIC, 101, 0},
        {PREF_VALUE_SCREEN_SIZE_X, 600, 640},
        {PREF_VALUE_SCREEN_SIZE_X, 640, 640},
        {PREF_VALUE_SCREEN_SIZE_Y, 479, 480},
        {PREF_VALUE_SCREEN_SIZE_Y, 0xFFFFFFFF, 0xFFFFFFFF},
        {PREF_VALUE_CAMERA_ROTATION_SPEED, 200, 25},
        {PREF_VALUE_CAMERA_ROTATION_SPEED, 175, 175},
        {PREF_VALUE_CAMERA_FOV, 49, 50},
        {PREF_VALUE_WINDOW_POS_X, 0x7FFFFFFF, 0x7FFFFFFF},
        {PREF_VALUE_WINDOW_POS_X, 0x80000000, 0}, // negative positions compare unsigned
        {PREF_VALUE_WINDOW_POS_Y, 0xFFFFFFFF, 0},
        {PREF_VALUE_WINDOW_SIZE_X, 19, 20},
        {PREF_VALUE_FULLSCREEN_GAMMA, 0x38000, 0x38000},
        {PREF_VALUE_FULLSCREEN_GAMMA, 0x38001, 0},
        {PREF_VALUE_LAST_DEVICE, 65536, 0},
        {PREF_VALUE_INVENTORY_BAG, 6, 0},
        {PREF_VALUE_STORAGE_BAG_PAGE, 8, 0},
        {PREF_VALUE_TERRITORY, 6, 6},
        {PREF_VALUE_TEXTURE_LOD, 3, 0},
        {PREF_VALUE_CLOCK_MODE, 3, 0},
        {PREF_VALUE_SOUND_QUALITY, 4, 4},
        {PREF_VALUE_CHAT_STATE, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Clamp(c.pref, c.value), c.clamped) << "value pref " << c.pref << " " << c.value;
    }
}

TEST(PrefValue, LanguageRules) {
    struct Case {
        const char* locale; // gives the user's language index
        unsigned pref;
        uint32_t value;
        uint32_t result;
    } cases[] = {
        {"ko_KR.UTF-8", PREF_VALUE_LANGUAGE, 7, 0},
        {"ko_KR.UTF-8", PREF_VALUE_LANGUAGE, 17, 17},
        {"ko_KR.UTF-8", PREF_VALUE_LANGUAGE, 10, 10},
        {"ko_KR.UTF-8", PREF_VALUE_LANGUAGE, 11, 1},
        {"ko_KR.UTF-8", PREF_VALUE_LANGUAGE, 0xFFFFFFFF, 1},
        {"zh_CN.UTF-8", PREF_VALUE_LANGUAGE, 11, 0}, // the user's 7 becomes 0 as well
        {"ja_JP.UTF-8", PREF_VALUE_LANGUAGE, 18, 8},
        {"ja_JP.UTF-8", PREF_VALUE_LANGUAGE_AUDIO, 6, 0},
        {"ko_KR.UTF-8", PREF_VALUE_LANGUAGE_AUDIO, 6, 1},
        {"zh_CN.UTF-8", PREF_VALUE_LANGUAGE_AUDIO, 8, 7},
        {"ja_JP.UTF-8", PREF_VALUE_LANGUAGE_AUDIO, 7, 7},
        {"ja_JP.UTF-8", PREF_VALUE_LANGUAGE_AUDIO, 5, 5},
        {"ru_RU.UTF-8", PREF_VALUE_LANGUAGE_AUDIO, 17, 0},
    };
    for (const Case& c : cases) {
        ScopedLocale locale(c.locale);
        EXPECT_EQ(Clamp(c.pref, c.value), c.result)
            << "value pref " << c.pref << " " << c.value << " under " << c.locale;
    }
}

TEST(PrefValue, LanguageDefaultsFollowTheUser) {
    struct Case {
        const char* locale;
        uint32_t language, audio;
    } cases[] = {
        {"de_DE.UTF-8", 3, 3},
        {"zh_CN.UTF-8", 0, 7},
        {"ja_JP.UTF-8", 8, 0},
    };
    for (const Case& c : cases) {
        ScopedLocale locale(c.locale);
        EXPECT_EQ(PrefGetValueDefault(PREF_VALUE_LANGUAGE, kNoGraphics), c.language) << c.locale;
        EXPECT_EQ(PrefGetValueDefault(PREF_VALUE_LANGUAGE_AUDIO, kNoGraphics), c.audio) << c.locale;
    }
}

TEST(PrefValue, RowsHoldTogether) {
    for (unsigned pref = 0; pref < PREF_VALUES; ++pref) {
        const PrefValueInfo& info = PrefGetValueInfo(pref);
        // A validated value is checked through its clamp procedure, so it must have one.
        if (info.flags & PREF_VALUE_VALIDATED) {
            EXPECT_NE(info.clampProc, nullptr) << "value pref " << pref;
        }
        if (info.getMappingProc) {
            EXPECT_EQ(info.clampProc, nullptr) << "value pref " << pref;
            EXPECT_EQ(info.location, PREF_LOCATION_ACCT) << "value pref " << pref;
            EXPECT_EQ(info.defaultRule, PREF_DEFAULT_FIRST_MAPPING) << "value pref " << pref;
        }
        EXPECT_LE(info.rangeLow, info.rangeHigh) << "value pref " << pref;
        if (info.defaultRule == PREF_DEFAULT_FIXED || info.defaultRule == PREF_DEFAULT_KEEP) {
            const uint32_t value = PrefGetValueDefault(pref, kNoGraphics);
            EXPECT_EQ(Clamp(pref, value), value) << "default of value pref " << pref;
        }
    }
    for (unsigned pref = 0; pref < PREF_ENUMS; ++pref) {
        const PrefEnumInfo& info = PrefGetEnumInfo(pref);
        ASSERT_GT(info.valueCount, 0u);
        if (info.defaultRule == PREF_DEFAULT_RECOMMENDED)
            continue;
        const int32_t value = PrefGetEnumDefault(pref, kNoGraphics);
        EXPECT_NE(std::find(info.values, info.values + info.valueCount, value),
                  info.values + info.valueCount)
            << "default of enum pref " << pref << " is not allowed";
    }
}

TEST(PrefValue, DefaultsAgreeWithTheLocalReset) {
    // The start-up reset of the local store, written out independently of the table.
    struct Case {
        const char* name;
        uint32_t value;
    } values[] = {
        {"FullscreenGamma", 0},  {"TexFilterMode", 0},  {"Refresh", 0},
        {"ScreenSizeX", 1024},   {"ScreenSizeY", 768},  {"WindowPosX", 0},
        {"WindowPosY", 0},       {"WindowSizeX", 1024}, {"WindowSizeY", 768},
        {"ScreenBorderless", 2}, {"VolMaster", 100},    {"VolBackground", 75},
        {"VolEffect", 75},       {"VolMusic", 75},      {"VolDialog", 75},
        {"VolUi", 75},           {"CameraFov", 75},     {"CameraRotationSpeed", 100},
        {"FloaterScale", 50},    {"InventoryBag", 1},   {"ChatTab", 0},
        {"ChatState", 0},        {"SoundQuality", 2},   {"SealedSeed", 0},
        {"SealedCount", 0},      {"ClockMode", 0},      {"LastDevice", 0},
        {"StorageBagPage", 0},   {"Territory", 0},      {"Vote", 0},
    };
    for (const Case& c : values) {
        unsigned found = 0;
        for (unsigned pref = 0; pref < PREF_VALUES; ++pref) {
            const char16_t* name = PrefGetValueInfo(pref).name;
            if (std::u16string(name) != std::u16string(c.name, c.name + std::strlen(c.name)))
                continue;
            ++found;
            EXPECT_EQ(PrefGetValueDefault(pref, kNoGraphics), c.value) << c.name;
        }
        EXPECT_EQ(found, 1u) << c.name;
    }
    // The four account values the local reset sets, by index as they share names.
    const uint32_t district[] = {18, 7, 18, 7};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(PrefGetValueDefault(PREF_VALUE_DISTRICT_LAST_VISITED_LANGUAGE_0 + i, kNoGraphics),
                  district[i])
            << "value pref " << 3 + i;
    }
    struct EnumCase {
        unsigned pref;
        int32_t value;
    } enums[] = {
        {PREF_ENUM_CHAR_SORT_ORDER, 0}, {PREF_ENUM_MULTI_SAMPLE, 0}, {PREF_ENUM_SHADER_QUALITY, 3},
        {PREF_ENUM_UI_SCALE, 0},        {PREF_ENUM_FPS_LIMIT, 0},
    };
    for (const EnumCase& c : enums) {
        EXPECT_EQ(PrefGetEnumDefault(c.pref, kNoGraphics), c.value) << "enum pref " << c.pref;
    }
    // UiScale's default 0 is its second allowed value.
    EXPECT_EQ(PrefGetEnumInfo(PREF_ENUM_UI_SCALE).values[1], 0);
}

TEST(PrefValue, RecommendedDefaultsTakeTheirOwnField) {
    PrefRecommendedGraphics graphics;
    for (unsigned field = 0; field < PREF_GRAPHICS_FIELDS; ++field)
        graphics.field[field] = 100 + field;
    EXPECT_EQ(PrefGetEnumDefault(PREF_ENUM_REFLECTIONS, graphics), 100 + PREF_GRAPHICS_REFLECTIONS);
    EXPECT_EQ(PrefGetEnumDefault(PREF_ENUM_SHADOW_QUALITY, graphics),
              100 + PREF_GRAPHICS_SHADOW_QUALITY);
    EXPECT_EQ(PrefGetEnumDefault(PREF_ENUM_TERRAIN_QUALITY, graphics),
              100 + PREF_GRAPHICS_TERRAIN_QUALITY);
    EXPECT_EQ(PrefGetFlagDefault(PREF_FLAG_POST_PROCESS, graphics),
              100 + PREF_GRAPHICS_POST_PROCESS);
    EXPECT_EQ(PrefGetValueDefault(PREF_VALUE_TEXTURE_LOD, graphics),
              100 + PREF_GRAPHICS_TEXTURE_LOD);
    // Nothing else follows the graphics record.
    for (unsigned pref = 0; pref < PREF_FLAGS; ++pref) {
        if (pref != PREF_FLAG_POST_PROCESS) {
            EXPECT_LT(PrefGetFlagDefault(pref, graphics), 2u) << "flag " << pref;
        }
    }
}

TEST(PrefValue, MappingTablesConvertBothWays) {
    const PrefMapping table[] = {{3, 10}, {4, 11}, {5, 30}};
    struct Case {
        uint32_t client, stored;
    } pairs[] = {{3, 10}, {4, 11}, {5, 30}};
    for (const Case& c : pairs) {
        EXPECT_EQ(PrefMappingToStored(table, 3, c.client), c.stored);
        EXPECT_EQ(PrefMappingToClient(table, 3, c.stored), c.client);
    }
    // A stored value no pair carries loads as the first pair's client value.
    EXPECT_EQ(PrefMappingToClient(table, 3, 99), 3u);
    EXPECT_EQ(PrefMappingToClient(table, 3, 5), 3u);
}

TEST(PrefValue, MappedValuesRoundTripTheirDefault) {
    // Holds with the interface's tables and, while they are absent, with none.
    const unsigned mapped[] = {PREF_VALUE_AUTO_TOURN_PARTY_SORT,
                               PREF_VALUE_SKILL_LIST_FILTER_RARITY,
                               PREF_VALUE_SKILL_LIST_SORT_METHOD, PREF_VALUE_SKILL_LIST_VIEW_MODE};
    for (unsigned pref : mapped) {
        const uint32_t client = PrefGetValueDefault(pref, kNoGraphics);
        EXPECT_EQ(client, PrefMapDefault(pref));
        EXPECT_EQ(PrefMapToClient(pref, PrefMapToStored(pref, client)), client) << pref;
    }
    // Unmapped values are stored as they are.
    EXPECT_EQ(PrefMapToStored(PREF_VALUE_VOL_UI, 42), 42u);
    EXPECT_EQ(PrefMapToClient(PREF_VALUE_VOL_UI, 42), 42u);
}

namespace {

// A source that knows one table, for the tournament party sort only.
void PartySortSource(unsigned pref, const PrefMapping** table, unsigned* count) {
    static const PrefMapping s_table[] = {{7, 100}, {8, 200}};
    if (pref != PREF_VALUE_AUTO_TOURN_PARTY_SORT)
        return;
    *table = s_table;
    *count = 2;
}

} // namespace

TEST(PrefValue, MappedValuesFollowTheSourceTheInterfaceHandsOver) {
    const unsigned pref = PREF_VALUE_AUTO_TOURN_PARTY_SORT;
    PrefSetMappingSource(PartySortSource);
    EXPECT_EQ(PrefMapToStored(pref, 8), 200u);
    EXPECT_EQ(PrefMapToClient(pref, 100), 7u);
    EXPECT_EQ(PrefGetValueDefault(pref, kNoGraphics), 7u);
    // A mapped value the source has no table for is stored as it is.
    EXPECT_EQ(PrefMapToStored(PREF_VALUE_SKILL_LIST_SORT_METHOD, 5), 5u);

    PrefSetMappingSource(nullptr);
    EXPECT_EQ(PrefMapToStored(pref, 8), 8u);
    EXPECT_EQ(PrefMapToClient(pref, 100), 100u);
}

TEST(PrefValueDeathTest, MappingPreconditions) {
    const PrefMapping table[] = {{3, 10}};
    EXPECT_EXIT(PrefMappingToStored(table, 1, 4), ::testing::ExitedWithCode(1),
                "mappingPtr != mappingTerm");
    EXPECT_EXIT(PrefMappingToClient(table, 0, 10), ::testing::ExitedWithCode(1), "tableSize");
    EXPECT_EXIT(PrefMappingToStored(nullptr, 1, 3), ::testing::ExitedWithCode(1), "table");
}
