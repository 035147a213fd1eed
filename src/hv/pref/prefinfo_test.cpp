#include "hv/pref/prefinfo.h"

#include "hv/const/constkey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Narrow(const char16_t* s) {
    std::string out;
    for (; s && *s; ++s)
        out += *s < 0x80 ? char(*s) : '?';
    return out;
}

std::set<unsigned> Range(unsigned first, unsigned last, std::set<unsigned> except = {}) {
    std::set<unsigned> out;
    for (unsigned n = first; n <= last; ++n) {
        if (!except.count(n))
            out.insert(n);
    }
    return out;
}

// One kind seen through its count and the per-row facts the checks share.
struct Kind {
    const char* name;
    unsigned count;
    std::function<unsigned(unsigned)> key;
    std::function<unsigned(unsigned)> location;
    std::function<const char16_t*(unsigned)> rowName;
    std::function<bool(unsigned, unsigned*)> next; // location walk from *pos
};

std::vector<Kind> Kinds() {
    return {
        {"enum", PREF_ENUMS, [](unsigned p) { return PrefGetEnumInfo(p).storedKey; },
         [](unsigned p) { return PrefGetEnumInfo(p).location; },
         [](unsigned p) { return PrefGetEnumInfo(p).name; },
         [](unsigned loc, unsigned* pos) {
             const PrefEnumInfo* info;
             return PrefNextEnum(loc, pos, &info) && info == &PrefGetEnumInfo(*pos);
         }},
        {"flag", PREF_FLAGS, [](unsigned p) { return PrefGetFlagInfo(p).storedKey; },
         [](unsigned p) { return PrefGetFlagInfo(p).location; },
         [](unsigned p) { return PrefGetFlagInfo(p).name; },
         [](unsigned loc, unsigned* pos) {
             const PrefFlagInfo* info;
             return PrefNextFlag(loc, pos, &info) && info == &PrefGetFlagInfo(*pos);
         }},
        {"string", PREF_STRINGS, [](unsigned p) { return PrefGetStringInfo(p).storedKey; },
         [](unsigned p) { return PrefGetStringInfo(p).location; },
         [](unsigned p) { return PrefGetStringInfo(p).name; },
         [](unsigned loc, unsigned* pos) {
             const PrefStringInfo* info;
             return PrefNextString(loc, pos, &info) && info == &PrefGetStringInfo(*pos);
         }},
        {"value", PREF_VALUES, [](unsigned p) { return PrefGetValueInfo(p).storedKey; },
         [](unsigned p) { return PrefGetValueInfo(p).location; },
         [](unsigned p) { return PrefGetValueInfo(p).name; },
         [](unsigned loc, unsigned* pos) {
             const PrefValueInfo* info;
             return PrefNextValue(loc, pos, &info) && info == &PrefGetValueInfo(*pos);
         }},
        {"window", PREF_WINDOWS, [](unsigned p) { return PrefGetWindowInfo(p).storedKey; },
         [](unsigned p) { return PrefGetWindowInfo(p).location; },
         [](unsigned p) { return PrefGetWindowInfo(p).name; },
         [](unsigned loc, unsigned* pos) {
             const PrefWindowInfo* info;
             return PrefNextWindow(loc, pos, &info) && info == &PrefGetWindowInfo(*pos);
         }},
    };
}

std::vector<unsigned> Walk(const Kind& kind, unsigned location) {
    std::vector<unsigned> prefs;
    for (unsigned pos = 0; kind.next(location, &pos); ++pos)
        prefs.push_back(pos);
    return prefs;
}

} // namespace

TEST(PrefInfo, StoredKeysAreUniqueAndFillTheBlockPositions) {
    // The key sets the server blocks were laid out with; a slipped key shows as a hole.
    const std::set<unsigned> expected[] = {
        Range(0, 8, {4}),
        Range(1, 101, {23, 24, 32, 44, 45, 46, 51, 59}),
        Range(0, 2),
        Range(0, 40),
        Range(0, 103, {2, 41}),
    };
    std::vector<Kind> kinds = Kinds();
    for (size_t k = 0; k < kinds.size(); ++k) {
        std::set<unsigned> keys;
        for (unsigned pref = 0; pref < kinds[k].count; ++pref) {
            EXPECT_TRUE(keys.insert(kinds[k].key(pref)).second)
                << kinds[k].name << " " << pref << " repeats key " << kinds[k].key(pref);
        }
        EXPECT_EQ(keys, expected[k]) << kinds[k].name << " keys";
    }
}

TEST(PrefInfo, LocationWalksVisitEveryPrefOnceInTableOrder) {
    struct Expect {
        const char* kind;
        unsigned location;
        std::vector<unsigned> prefs;
    } cases[] = {
        {"enum", PREF_LOCATION_ACCT, {}},
        {"enum", PREF_LOCATION_LOCAL, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"string", PREF_LOCATION_ACCT, {1}},
        {"string", PREF_LOCATION_LOCAL, {0, 2}},
        {"value", PREF_LOCATION_ACCT, {0, 3, 4, 5, 6, 16, 17, 18, 29, 40}},
        {"value", PREF_LOCATION_CHAR, {}},
        {"flag", PREF_LOCATION_CHAR, {11, 12, 13, 14, 15, 16, 48, 49}},
        {"window", PREF_LOCATION_CHAR, {93}},
        {"window", PREF_LOCATION_LOCAL, {70}},
    };
    std::vector<Kind> kinds = Kinds();
    for (const Expect& c : cases) {
        for (const Kind& kind : kinds) {
            if (std::string(kind.name) == c.kind) {
                EXPECT_EQ(Walk(kind, c.location), c.prefs) << c.kind << " at " << c.location;
            }
        }
    }
    for (const Kind& kind : kinds) {
        std::vector<unsigned> seen(kind.count);
        for (unsigned location = 0; location < PREF_LOCATION_COUNT; ++location) {
            std::vector<unsigned> prefs = Walk(kind, location);
            EXPECT_TRUE(std::is_sorted(prefs.begin(), prefs.end())) << kind.name;
            for (unsigned pref : prefs) {
                EXPECT_EQ(kind.location(pref), location) << kind.name << " " << pref;
                ++seen[pref];
            }
        }
        for (unsigned pref = 0; pref < kind.count; ++pref) {
            EXPECT_EQ(seen[pref], 1u) << kind.name << " " << pref << " walked wrongly";
        }
        unsigned pos = kind.count;
        EXPECT_FALSE(kind.next(PREF_LOCATION_ACCT, &pos)) << kind.name << " past the end";
        pos = 0;
        EXPECT_FALSE(kind.next(PREF_LOCATION_COUNT, &pos)) << kind.name << " unknown location";
    }
}

TEST(PrefInfo, FlagStoresAndDefaultsAgreeWithTheResets) {
    // The flag sets each reset names, written out independently of the table.
    struct Group {
        const char* what;
        unsigned location;
        uint32_t rule;
        uint32_t value;
        std::set<unsigned> flags;
    } groups[] = {
        {"account 0", PREF_LOCATION_ACCT, PREF_DEFAULT_FIXED, 0, {0,  1,  2,  3,  4,  5,  6,  7,
                                                                  8,  9,  10, 22, 36, 37, 38, 39,
                                                                  40, 41, 42, 43, 51, 52, 53, 60,
                                                                  66, 85, 86, 87, 88, 89, 90, 91}},
        {"account 1",
         PREF_LOCATION_ACCT,
         PREF_DEFAULT_FIXED,
         1,
         {18, 21, 23, 24, 47, 50, 57, 58, 59, 61, 62, 63, 64, 70, 79}},
        {"account kept",
         PREF_LOCATION_ACCT,
         PREF_DEFAULT_KEEP,
         0,
         {17, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 69, 92}},
        {"character 1", PREF_LOCATION_CHAR, PREF_DEFAULT_FIXED, 1, {11, 12, 13, 14, 15, 16, 48}},
        {"character 0", PREF_LOCATION_CHAR, PREF_DEFAULT_FIXED, 0, {49}},
        {"local 1",
         PREF_LOCATION_LOCAL,
         PREF_DEFAULT_FIXED,
         1,
         {19, 45, 46, 65, 67, 68, 71, 72, 73, 74, 75, 76, 77}},
        {"local 0", PREF_LOCATION_LOCAL, PREF_DEFAULT_FIXED, 0, {54, 55, 56, 78, 82, 83, 84}},
        {"local kept", PREF_LOCATION_LOCAL, PREF_DEFAULT_KEEP, 0, {20, 80, 81}},
        {"local recommended",
         PREF_LOCATION_LOCAL,
         PREF_DEFAULT_RECOMMENDED,
         PREF_GRAPHICS_POST_PROCESS,
         {44}},
    };
    std::vector<unsigned> seen(PREF_FLAGS);
    for (const Group& g : groups) {
        for (unsigned pref : g.flags) {
            const PrefFlagInfo& info = PrefGetFlagInfo(pref);
            EXPECT_EQ(info.location, g.location) << "flag " << pref << " (" << g.what << ")";
            EXPECT_EQ(info.defaultRule, g.rule) << "flag " << pref << " (" << g.what << ")";
            EXPECT_EQ(info.defaultValue, g.value) << "flag " << pref << " (" << g.what << ")";
            ++seen[pref];
        }
    }
    for (unsigned pref = 0; pref < PREF_FLAGS; ++pref) {
        EXPECT_EQ(seen[pref], 1u) << "flag " << pref << " in no reset group or in two";
    }
}

TEST(PrefInfo, NamesIdentifyTheLocalProfileKeys) {
    // The local profile keeps every local pref under its name in one section, so local names
    // are unique across kinds; unnamed server flags and windows never reach the profile.
    std::set<std::string> localNames;
    for (const Kind& kind : Kinds()) {
        const bool alwaysNamed = kind.count != PREF_FLAGS && kind.count != PREF_WINDOWS;
        for (unsigned pref = 0; pref < kind.count; ++pref) {
            const char16_t* name = kind.rowName(pref);
            const bool local = kind.location(pref) == PREF_LOCATION_LOCAL;
            if (kind.count == PREF_WINDOWS) {
                EXPECT_EQ(name, nullptr) << "window " << pref;
                continue;
            }
            if (alwaysNamed || local) {
                ASSERT_NE(name, nullptr) << kind.name << " " << pref;
                EXPECT_NE(name[0], u'\0') << kind.name << " " << pref;
            } else {
                EXPECT_EQ(name, nullptr) << kind.name << " " << pref << " is not local";
            }
            if (local) {
                EXPECT_TRUE(localNames.insert(Narrow(name)).second)
                    << kind.name << " " << pref << " repeats \"" << Narrow(name) << "\"";
            }
        }
    }
    EXPECT_EQ(localNames.size(), 8u + 24u + 2u + 31u); // enums, flags, strings, values
}

TEST(PrefInfo, RowsNamedInTheInterfaceSitWhereTheIdsSay) {
    struct Row {
        const char* kind;
        unsigned pref;
        const char* name;
    } rows[] = {
        {"enum", PREF_ENUM_UI_SCALE, "UiScale"},
        {"enum", PREF_ENUM_FPS_LIMIT, "FpsLimit"},
        {"string", PREF_STRING_SECURITY_CHARACTER_NAME, "SecurityCharacterName"},
        {"value", PREF_VALUE_LANGUAGE, "Language"},
        {"value", PREF_VALUE_SKILL_LIST_VIEW_MODE, "SkillListViewMode"},
        {"value", PREF_VALUE_VOL_UI, "VolUi"},
        {"value", PREF_VALUE_CLOCK_MODE, "ClockMode"},
        {"flag", PREF_FLAG_POST_PROCESS, "PostProcess"},
        {"flag", PREF_FLAG_SEALED_C0 + 4, "SealedC4"},
        {"flag", PREF_FLAG_NO_LOD, "NoLod"},
    };
    std::vector<Kind> kinds = Kinds();
    for (const Row& r : rows) {
        for (const Kind& kind : kinds) {
            if (std::string(kind.name) == r.kind) {
                EXPECT_EQ(Narrow(kind.rowName(r.pref)), r.name) << r.kind << " " << r.pref;
            }
        }
    }
}

TEST(PrefInfo, FindByStoredKey) {
    struct Case {
        const char* kind;
        unsigned key;
        bool found;
        unsigned pref;
    } cases[] = {
        {"flag", 23, false, 0},   {"flag", 0, false, 0},      {"flag", 1, true, 44},
        {"flag", 101, true, 92},  {"flag", 102, false, 0},    {"value", 0, true, 10},
        {"value", 40, true, 40},  {"value", 41, false, 0},    {"value", 29, true, 3},
        {"window", 2, false, 0},  {"window", 41, false, 0},   {"window", 0, true, 7},
        {"window", 103, true, 6}, {"window", 102, true, 101}, {"window", 94, true, 93},
    };
    for (const Case& c : cases) {
        unsigned pref = ~0u;
        bool found = false;
        unsigned key = ~0u;
        if (std::string(c.kind) == "flag") {
            const PrefFlagInfo* info = nullptr;
            found = PrefFindFlagByKey(c.key, &pref, &info);
            key = found ? info->storedKey : key;
        } else if (std::string(c.kind) == "value") {
            const PrefValueInfo* info = nullptr;
            found = PrefFindValueByKey(c.key, &pref, &info);
            key = found ? info->storedKey : key;
        } else {
            const PrefWindowInfo* info = nullptr;
            found = PrefFindWindowByKey(c.key, &pref, &info);
            key = found ? info->storedKey : key;
        }
        EXPECT_EQ(found, c.found) << c.kind << " key " << c.key;
        if (found && c.found) {
            EXPECT_EQ(pref, c.pref) << c.kind << " key " << c.key;
            EXPECT_EQ(key, c.key) << c.kind << " key " << c.key << " gave another row";
        }
    }
}

TEST(PrefInfo, WindowDefaults) {
    for (unsigned pref = 0; pref < PREF_WINDOWS; ++pref) {
        PrefWindow record;
        std::memset(&record, 0xCD, sizeof(record));
        PrefGetDefaultWindow(pref, &record);
        // Windows 0-50 open visible, 51-101 hidden; both start with placement bit 1.
        EXPECT_EQ(record.flags, pref <= 50 ? 3u : 2u) << "window " << pref;
        for (float place : record.place) {
            EXPECT_EQ(place, 0.0f) << "window " << pref;
        }
    }
}

TEST(PrefInfo, DefaultKeysFitSixteenBits) {
    uint32_t keys[KEYS];
    std::memset(keys, 0xCD, sizeof(keys));
    PrefGetDefaultKeys(keys);
    const uint32_t* game = ConstKeyGetDefaultBindings();
    for (unsigned key = 0; key < KEYS; ++key) {
        EXPECT_LE(keys[key], 0xFFFFu) << "key " << key;
        // Without the game's table no key is remapped.
        EXPECT_EQ(keys[key], game ? game[key] : key) << "key " << key;
    }
}

TEST(PrefInfoDeathTest, PrefBeyondItsTableIsFatal) {
    EXPECT_EXIT(PrefGetEnumInfo(PREF_ENUMS), ::testing::ExitedWithCode(1),
                "pref < arrsize\\(s_enumInfo\\)");
    EXPECT_EXIT(PrefGetFlagInfo(PREF_FLAGS), ::testing::ExitedWithCode(1),
                "pref < arrsize\\(s_flagInfo\\)");
    EXPECT_EXIT(PrefGetStringInfo(PREF_STRINGS), ::testing::ExitedWithCode(1),
                "pref < arrsize\\(s_stringInfo\\)");
    EXPECT_EXIT(PrefGetValueInfo(PREF_VALUES), ::testing::ExitedWithCode(1),
                "pref < arrsize\\(s_valueInfo\\)");
    EXPECT_EXIT(PrefGetWindowInfo(PREF_WINDOWS), ::testing::ExitedWithCode(1),
                "pref < arrsize\\(s_windowInfo\\)");
}
