/*
 * Holds constant tables and the arithmetic on them: text ids, appearance choices, country and
 * region names, weekly rotations and packed colours. An index out of range is an assertion for
 * text ids but a null result for country and region codes and names. A hair or skin choice has two
 * numberings, its index within one chapter and its position in the profession's combined list;
 * Split and Join convert between them by walking the same runs. Several public functions merely
 * pass on to another one, so a change belongs in the function that does the work.
 */
#include "hv/const/constchar.h"

#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtltime.h"
#include "base/services/color.h"
#include "engine/text/textapi.h"

namespace {

template <class T, unsigned N> constexpr unsigned arrsize(const T (&)[N]) {
    return N;
}

const uint32_t s_charProfession[CHAR_PROFESSIONS] = {2040, 2041, 2042, 2043,  2044, 2045,
                                                     2046, 2047, 2048, 31548, 31549};
const uint32_t s_charProfessionAbbrev[CHAR_PROFESSIONS] = {2049, 2050, 2051, 2052,  2053, 2054,
                                                           2055, 2056, 2057, 31553, 31554};
const uint32_t s_charProfessionText3[CHAR_PROFESSIONS] = {2058, 2059, 2060, 2061,  2062, 2063,
                                                          2064, 2065, 2066, 31556, 34524};
// These are not the appearance chapters, which run 0-2. Professions 7 and 8 read 2 here while
// their choices stand under appearance chapter 1, and 9 and 10 read 3 against appearance chapter
// 2, so this value cannot be passed on as an appearance chapter.
const uint32_t s_profChapter[CHAR_PROFESSIONS] = {0, 0, 0, 0, 0, 0, 0, 2, 2, 3, 3};
const uint32_t s_charCondition[CHAR_CONDITIONS] = {24968, 24970, 24972, 24974, 24976,
                                                   24978, 24980, 24982, 24984};
// Both rows follow the same damage type order, and the second row's ids are the first row's plus
// 13, as in 2001 and 2014. Types 7 and 13 share their texts.
const uint32_t s_charDamage[2][CHAR_DAMAGE_TYPES] = {
    {2001, 2002, 2003, 2004, 2006, 2007, 2008, 2009, 2010, 2012, 2013, 2005, 2011, 2009},
    {2014, 2015, 2016, 2017, 2019, 2020, 2021, 2022, 2023, 2025, 2026, 2018, 2024, 2022}};
const uint32_t s_charFaction[CHAR_FACTIONS] = {27709, 27710, 27711, 95122};
const uint32_t s_charKind[CHAR_KINDS] = {2039, 2028, 2038, 2035, 2036, 2033,
                                         2031, 2037, 2029, 2030, 2032, 2034};
const uint32_t s_charKindSlaying[CHAR_KINDS] = {2408, 2397, 2407, 2404, 2405, 2402,
                                                2400, 2406, 2398, 2399, 2401, 2403};
// Entry 0 is a placeholder, not a text. The ids of entries 2 and 3 are not in ascending order, so
// they cannot be computed from the first.
const uint32_t s_charMissionMedal[4] = {0, 33633, 33635, 33634};

// Choices per property (0, 1, 2, 7), chapter, sex and profession 1-10; properties 3-6 have
// none.
const uint8_t s_choices[4][CHAR_APPEARANCE_CHAPTERS][CHAR_APPEARANCE_SEXES][10] = {
    {{{9, 11, 10, 11, 12, 11, 0, 0, 0, 0}, {16, 13, 11, 15, 13, 12, 0, 0, 0, 0}},
     {{7, 7, 7, 7, 7, 7, 7, 7, 0, 0}, {7, 7, 7, 7, 7, 8, 7, 7, 0, 0}},
     {{8, 8, 8, 8, 8, 8, 0, 0, 10, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 9, 9}}},
    {{{8, 7, 5, 11, 8, 10, 0, 0, 0, 0}, {8, 7, 5, 11, 8, 10, 0, 0, 0, 0}},
     {{8, 8, 5, 11, 8, 10, 7, 7, 0, 0}, {8, 8, 5, 11, 8, 10, 7, 7, 0, 0}},
     {{16, 16, 16, 16, 16, 16, 0, 0, 16, 16}, {16, 16, 16, 16, 16, 16, 0, 0, 16, 16}}},
    {{{9, 10, 12, 9, 8, 9, 0, 0, 0, 0}, {10, 10, 10, 11, 10, 9, 0, 0, 0, 0}},
     {{9, 8, 8, 8, 8, 9, 8, 9, 0, 0}, {10, 10, 10, 10, 10, 10, 10, 10, 0, 0}},
     {{9, 9, 10, 10, 9, 9, 0, 0, 11, 12}, {9, 9, 8, 11, 9, 9, 0, 0, 13, 11}}},
    {{{8, 7, 7, 7, 6, 9, 0, 0, 0, 0}, {8, 7, 7, 7, 6, 9, 0, 0, 0, 0}},
     {{7, 7, 6, 6, 6, 6, 6, 7, 0, 0}, {7, 7, 6, 6, 6, 6, 6, 7, 0, 0}},
     {{8, 8, 8, 8, 8, 8, 0, 0, 8, 8}, {8, 8, 8, 8, 8, 8, 0, 0, 8, 8}}},
};

// A combined list is runs of one chapter's choices, in list order.
struct Run {
    // Covers the chapter's own indices from first to first + count - 1: {1, 6, 2} is chapter 1,
    // indices 6 and 7.
    uint8_t chapter, first, count;
};
// Hair colour for profession 5 uses all five runs; shorter lists leave the rest zeroed, and a
// count of 0 makes the walks pass over them.
constexpr unsigned MAX_RUNS = 5;
struct ChoiceList {
    Run runs[MAX_RUNS];
};
// Equals the longest combined list, hair styles for sex 1 and profession 4 with 11 + 10 + 11 = 32
// entries. A longer list would have entries that Split cannot reach.
constexpr uint32_t LIST_INDEX_LIMIT = 32; // indices from here on count as 0

// The row is profession - 1. A chapter 0 run must stay first and start at index 0, because Join
// returns chapter 0 indices without a lookup. A list may leave choices out: profession 1 has no
// chapter 1 run at all.
const ChoiceList s_hairColor[10] = {
    {{{0, 0, 8}, {2, 0, 16}}},
    {{{0, 0, 7}, {1, 0, 2}, {1, 6, 2}, {2, 0, 16}}},
    {{{0, 0, 5}, {1, 0, 2}, {1, 3, 1}, {2, 0, 16}}},
    {{{0, 0, 11}, {1, 8, 1}, {2, 0, 16}}},
    {{{0, 0, 8}, {1, 0, 1}, {1, 2, 2}, {1, 5, 3}, {2, 0, 16}}},
    {{{0, 0, 10}, {1, 0, 1}, {1, 4, 2}, {1, 7, 1}, {2, 0, 16}}},
    {{{1, 0, 7}}},
    {{{1, 0, 7}}},
    {{{2, 0, 16}}},
    {{{2, 0, 16}}},
};
// Sex comes first, then profession - 1. For sex 0 and profession 3 the runs skip style 0 of
// chapters 1 and 2, so position 12 is chapter 1, style 1.
const ChoiceList s_hairStyle[CHAR_APPEARANCE_SEXES][10] = {
    {
        {{{0, 0, 9}, {1, 0, 9}, {2, 0, 1}, {2, 2, 7}}},
        {{{0, 0, 10}, {1, 0, 8}, {2, 0, 9}}},
        {{{0, 0, 12}, {1, 1, 7}, {2, 1, 9}}},
        {{{0, 0, 9}, {1, 0, 8}, {2, 0, 10}}},
        {{{0, 0, 8}, {1, 0, 8}, {2, 0, 9}}},
        {{{0, 0, 9}, {1, 0, 9}, {2, 0, 9}}},
        {{{1, 0, 8}}},
        {{{1, 0, 9}}},
        {{{2, 0, 11}}},
        {{{2, 0, 12}}},
    },
    {
        {{{0, 0, 10}, {1, 0, 10}, {2, 0, 9}}},
        {{{0, 0, 10}, {1, 0, 10}, {2, 0, 9}}},
        {{{0, 0, 10}, {1, 0, 6}, {1, 7, 3}, {2, 0, 3}, {2, 4, 4}}},
        {{{0, 0, 11}, {1, 0, 10}, {2, 0, 11}}},
        {{{0, 0, 10}, {1, 0, 10}, {2, 0, 9}}},
        {{{0, 0, 9}, {1, 0, 10}, {2, 0, 9}}},
        {{{1, 0, 10}}},
        {{{1, 0, 10}}},
        {{{2, 0, 13}}},
        {{{2, 0, 11}}},
    },
};
const ChoiceList s_skinColor[10] = {
    {{{0, 0, 8}, {1, 0, 5}, {1, 6, 1}, {2, 0, 8}}},
    {{{0, 0, 7}, {1, 0, 5}, {1, 6, 1}, {2, 0, 8}}},
    {{{0, 0, 7}, {1, 0, 5}, {2, 0, 8}}},
    {{{0, 0, 7}, {1, 0, 5}, {2, 0, 8}}},
    {{{0, 0, 6}, {1, 0, 5}, {2, 0, 7}}},
    {{{0, 0, 9}, {1, 0, 5}, {2, 0, 8}}},
    {{{1, 0, 6}}},
    {{{1, 0, 7}}},
    {{{2, 0, 8}}},
    {{{2, 0, 8}}},
};

// Professions 1-10 sit in rows 0-9; no profession gives null, which the walks below take as a list
// without runs.
const ChoiceList* ListOf(const ChoiceList* lists, unsigned profession) {
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    return profession == CHAR_PROFESSION_NONE ? nullptr : &lists[profession - 1];
}

uint32_t ListLength(const ChoiceList* list) {
    uint32_t length = 0;
    for (unsigned r = 0; list && r < MAX_RUNS; ++r)
        length += list->runs[r].count;
    return length;
}

// Turns a combined position into a chapter and that chapter's own index. Hair colour 9 for
// profession 2: the runs start at 0, 7, 9 and 11, so 9 falls in {1, 6, 2} and gives chapter 1,
// index 6. *chapter is written only when a run matches. For a null list, or a position past the
// list's end but below 32, the index comes back as it is, so the caller sets a chapter beforehand.
uint32_t Split(const ChoiceList* list, uint32_t index, uint32_t* chapter) {
    if (index >= LIST_INDEX_LIMIT)
        index = 0;
    uint32_t start = 0;
    for (unsigned r = 0; list && r < MAX_RUNS; ++r) {
        const Run& run = list->runs[r];
        if (index < start + run.count) {
            *chapter = run.chapter;
            return run.first + (index - start);
        }
        start += run.count;
    }
    return index;
}

// The way back from Split: finds the chapter's run that holds the index and returns its place in
// the list. Hair colour for profession 2, chapter 1, index 6 passes runs of 7 and 2 entries and
// returns 9. An index the list leaves out, such as 3 in the same chapter, comes back unchanged.
uint32_t Join(const ChoiceList* list, uint32_t index, unsigned chapter) {
    // Chapter 0 leads every list that has it, so index and position are equal.
    if (chapter == 0)
        return index;
    uint32_t start = 0;
    for (unsigned r = 0; list && r < MAX_RUNS; ++r) {
        const Run& run = list->runs[r];
        if (run.chapter == chapter && index >= run.first && index < run.first + run.count)
            return start + (index - run.first);
        start += run.count;
    }
    return index;
}

// The name lookup works from the index, so the order is fixed. Codes repeat, as AU does at 5 and
// 181; the index identifies an entry, the code does not.
const char* const s_countryCode[CONST_COUNTRIES] = {
    "AF", "AL", "DZ", "AD", "AR", "AU", "AT", "BY", "BE", "BA", "BR", "BG", "CA", "CL", "CN", "CO",
    "CR", "HR", "CY", "CZ", "DK", "EC", "EG", "SV", "EE", "FO", "FI", "FR", "DE", "GI", "GR", "GL",
    "HK", "HU", "IS", "IN", "ID", "IE", "IL", "IT", "JP", "JO", "KP", "KR", "LV", "LB", "LI", "LT",
    "LU", "MK", "MY", "MT", "MX", "MD", "MC", "MA", "NL", "NZ", "NO", "PK", "PE", "PH", "PL", "PT",
    "PR", "RO", "RU", "SM", "SA", "RS", "SG", "SK", "SI", "ZA", "ES", "SE", "CH", "TW", "TH", "TR",
    "UM", "UA", "AE", "GB", "US", "VA", "VE", "ME", "AO", "AG", "AM", "AW", "AZ", "BS", "BH", "BD",
    "BB", "BZ", "BJ", "BM", "BO", "BW", "BN", "BF", "BI", "KH", "CM", "CV", "KY", "TD", "CG", "CU",
    "DJ", "DM", "DO", "ET", "FK", "FJ", "GF", "PF", "GA", "GM", "GH", "GD", "GP", "GT", "GN", "GY",
    "HT", "AN", "HN", "IR", "IQ", "CI", "JM", "KZ", "KE", "KW", "KG", "LA", "LS", "LY", "MO", "MG",
    "MW", "MV", "MQ", "MR", "MU", "YT", "MN", "MZ", "MM", "NA", "NP", "AN", "NC", "NI", "NE", "NG",
    "OM", "PA", "PG", "PY", "QA", "RW", "LC", "SV", "SN", "SC", "SK", "SO", "LK", "KN", "LC", "VC",
    "SD", "SR", "PF", "TJ", "TZ", "AU", "TG", "TO", "TT", "TN", "TM", "TV", "UG", "UY", "UZ", "VU",
    "VN", "YE", "ZM", "ZW",
};
// Country names: runs of consecutive string ids {first index, first string id}.
const uint32_t s_countryNameRuns[][2] = {
    {0, 203},     {59, 263},    {88, 33913},  {97, 33930},  {99, 33934},
    {108, 35592}, {128, 36239}, {129, 36598}, {131, 36602}, {133, 37004},
    {134, 37139}, {136, 38652}, {137, 38934}, {147, 40158},
};
// The order matches the consecutive name texts from REGION_FIRST_NAME, so CA at 5 is text 40405;
// an inserted code would shift the names after it.
const char* const s_regionCode[CONST_REGIONS] = {
    "AL", "AK", "AS", "AZ", "AR", "CA", "CZ", "CO", "CT", "DE", "DC", "FL", "GA", "GU", "HI", "ID",
    "IL", "IN", "IA", "KS", "KY", "LA", "ME", "MP", "MD", "MA", "MI", "MN", "MS", "MO", "MT", "NE",
    "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA", "PR", "RI", "SC", "SD", "TN",
    "TX", "UT", "VT", "VI", "VA", "WA", "WV", "WI", "WY", "AE", "AA", "AP", "Ot",
};
constexpr uint32_t REGION_FIRST_NAME = 40400;

// Weeks counted from 2001-06-04 15:00 UTC, in minutes since 2001-01-01.
constexpr int64_t ROTATION_START_MINUTES = 222660;
constexpr int64_t MINUTES_PER_WEEK = 10080;
// The week number modulo the length picks the entry, so adding or moving one changes the weeks of
// the others. Callers pass the length as a literal, which has to follow the table.
const uint32_t s_rotation9[9] = {12, 130, 25, 24, 131, 129, 23, 132, 128};
const uint32_t s_rotation6[6] = {28, 9, 14, 92, 6, 30};

// The minutes are widened to signed 64 bits first, so a clock before the start gives a negative
// difference instead of wrapping. At 232740, one week after the start, the week is 1 and the
// second entry is returned.
uint32_t Rotation(uint32_t minutes, const uint32_t* entries, int64_t count) {
    // A clock before the first week still lands on an entry.
    int64_t week = (int64_t(minutes) - ROTATION_START_MINUTES) / MINUTES_PER_WEEK;
    if (int64_t(minutes) < ROTATION_START_MINUTES)
        --week;
    // The remainder of a negative week is negative in C++; adding count and reducing again brings
    // it into range, so week -1 of 9 reads entry 8.
    return entries[((week % count) + count) % count];
}

constexpr uint32_t NONE_CODE_A = 0x6E6F6E63; // "none" team codes
constexpr uint32_t NONE_CODE_B = 0x6E6F6E6E;
constexpr uint32_t SPECIAL_FIRST = 28;
constexpr double TRANSFORM_HUE_STEP = 0.06283186;
constexpr float PI_F = 3.14159265358979f;

uint8_t ChannelByte(float channel) {
    const float value = std::nearbyint(channel * 255.0f);
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

} // namespace

uint32_t ConstCharGetProfessionName(unsigned profession) {
    ASSERTMSG(profession < arrsize(s_charProfession), "profession < arrsize(s_charProfession)");
    return s_charProfession[profession];
}
uint32_t ConstCharGetProfessionAbbrev(unsigned profession) {
    ASSERTMSG(profession < arrsize(s_charProfessionAbbrev),
              "profession < arrsize(s_charProfessionAbbrev)");
    return s_charProfessionAbbrev[profession];
}
uint32_t ConstCharGetProfessionText3(unsigned profession) {
    ASSERTMSG(profession < arrsize(s_charProfession), "profession < arrsize(s_charProfession)");
    return s_charProfessionText3[profession];
}
uint32_t ConstCharGetProfessionCardText(unsigned profession) {
    return ConstCharGetProfessionText3(profession);
}
uint32_t ConstCharGetProfessionChapter(unsigned profession) {
    ASSERTMSG(profession < arrsize(s_profChapter), "profession < arrsize(s_profChapter)");
    return s_profChapter[profession];
}
uint32_t ConstCharGetConditionText(unsigned condition) {
    ASSERTMSG(condition < arrsize(s_charCondition), "condition < arrsize(s_charCondition)");
    return s_charCondition[condition];
}
uint32_t ConstCharGetDamageText(unsigned damage) {
    ASSERTMSG(damage < CHAR_DAMAGE_TYPES, "damageType < arrsize(s_charDamage)");
    return s_charDamage[0][damage];
}
uint32_t ConstCharGetDamageText2(unsigned damage) {
    ASSERTMSG(damage < CHAR_DAMAGE_TYPES, "damageType < arrsize(s_charDamage)");
    return s_charDamage[1][damage];
}
uint32_t ConstCharGetFactionText(unsigned faction) {
    ASSERTMSG(faction < arrsize(s_charFaction), "faction < arrsize(s_charFaction)");
    return s_charFaction[faction];
}
uint32_t ConstCharGetFactionName(unsigned faction) {
    return ConstCharGetFactionText(faction);
}
uint32_t ConstCharGetFactionTextId(unsigned faction) {
    return ConstCharGetFactionText(faction);
}
uint32_t ConstCharGetKindText(unsigned kind) {
    ASSERTMSG(kind < arrsize(s_charKind), "kind < arrsize(s_charKind)");
    return s_charKind[kind];
}
uint32_t ConstCharGetKindSlayingText(unsigned kind) {
    ASSERTMSG(kind < arrsize(s_charKindSlaying), "kind < arrsize(s_charKindSlaying)");
    return s_charKindSlaying[kind];
}
uint32_t ConstCharGetMedalText(unsigned medal) {
    ASSERTMSG(medal != CHAR_MISSION_MEDAL_NONE, "medal != CHAR_MISSION_MEDAL_NONE");
    ASSERTMSG(medal < arrsize(s_charMissionMedal), "medal < arrsize(s_charMissionMedal)");
    return s_charMissionMedal[medal];
}
uint32_t ConstCharGetMissionMedalName(unsigned medal) {
    return ConstCharGetMedalText(medal);
}

// s_property turns the property into a table row, then chapter, sex and profession - 1 select the
// count. Property 7, chapter 0, profession 6 reads row 3, column 5 and gives 9. A profession that
// a chapter does not offer reads 0, as 7 does in chapter 0.
uint32_t ConstCharGetAppearanceChoices(unsigned appearance, unsigned chapter, unsigned profession,
                                       unsigned sex) {
    ASSERTMSG(appearance < CHAR_APPEARANCES, "appearance < CHAR_APPEARANCES");
    ASSERTMSG(chapter < CHAR_APPEARANCE_CHAPTERS, "chapter < 3");
    ASSERTMSG(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERTMSG(sex <= 1, "sex <= 1");
    if (profession == CHAR_PROFESSION_NONE)
        return 0;
    static const int s_property[CHAR_APPEARANCES] = {0, 1, 2, -1, -1, -1, -1, 3};
    const int property = s_property[appearance];
    return property < 0 ? 0 : s_choices[property][chapter][sex][profession - 1];
}

uint32_t ConstCharSplitHairColor(uint32_t index, unsigned profession, uint32_t* chapter) {
    return Split(ListOf(s_hairColor, profession), index, chapter);
}
uint32_t ConstCharSplitHairStyle(uint32_t index, unsigned profession, unsigned sex,
                                 uint32_t* chapter) {
    ASSERTMSG(sex <= 1, "sex <= 1");
    return Split(ListOf(s_hairStyle[sex], profession), index, chapter);
}
uint32_t ConstCharSplitSkinColor(uint32_t index, unsigned profession, uint32_t* chapter) {
    return Split(ListOf(s_skinColor, profession), index, chapter);
}
uint32_t ConstCharJoinHairColor(uint32_t index, unsigned chapter, unsigned profession) {
    return Join(ListOf(s_hairColor, profession), index, chapter);
}
uint32_t ConstCharJoinHairStyle(uint32_t index, unsigned chapter, unsigned profession,
                                unsigned sex) {
    ASSERTMSG(sex <= 1, "sex <= 1");
    return Join(ListOf(s_hairStyle[sex], profession), index, chapter);
}
uint32_t ConstCharJoinSkinColor(uint32_t index, unsigned chapter, unsigned profession) {
    return Join(ListOf(s_skinColor, profession), index, chapter);
}
uint32_t ConstCharHairColorValue(uint32_t index, unsigned chapter, unsigned profession) {
    return ConstCharJoinHairColor(index, chapter, profession);
}
uint32_t ConstCharHairStyleValue(uint32_t index, unsigned chapter, unsigned profession,
                                 unsigned sex) {
    return ConstCharJoinHairStyle(index, chapter, profession, sex);
}
uint32_t ConstCharSkinColorValue(uint32_t index, unsigned chapter, unsigned profession) {
    return ConstCharJoinSkinColor(index, chapter, profession);
}
uint32_t ConstCharGetHairColorCount(unsigned profession) {
    return ListLength(ListOf(s_hairColor, profession));
}
uint32_t ConstCharGetHairStyleCount(unsigned profession, unsigned sex) {
    ASSERTMSG(sex <= 1, "sex <= 1");
    return ListLength(ListOf(s_hairStyle[sex], profession));
}
uint32_t ConstCharGetSkinColorCount(unsigned profession) {
    return ListLength(ListOf(s_skinColor, profession));
}

// Maps 0-7 to 28-35.
uint32_t ConstCharGetSpecialId(unsigned id) {
    ASSERTMSG(id < 8, "id < 8");
    return SPECIAL_FIRST + id;
}
uint32_t ConstMercenaryHeroId(unsigned id) {
    return ConstCharGetSpecialId(id);
}
bool ConstCharIsNoneCode(uint32_t code) {
    return code == NONE_CODE_A || code == NONE_CODE_B;
}

uint32_t ConstWeeklyRotation9At(uint32_t minutes) {
    return Rotation(minutes, s_rotation9, 9);
}
uint32_t ConstWeeklyRotation6At(uint32_t minutes) {
    return Rotation(minutes, s_rotation6, 6);
}
uint32_t ConstWeeklyRotation9() {
    return ConstWeeklyRotation9At(TimeGetMinutes());
}
uint32_t ConstWeeklyRotation6() {
    return ConstWeeklyRotation6At(TimeGetMinutes());
}
uint32_t ConstGetWeeklyEventA() {
    return ConstWeeklyRotation9();
}
uint32_t ConstGetWeeklyEventB() {
    return ConstWeeklyRotation6();
}

const char* ConstCountryGetCode(unsigned index) {
    return index < CONST_COUNTRIES ? s_countryCode[index] : nullptr;
}
// Finds the last run that starts at or before the index and counts on from its first text. Index
// 100 lies in the run {99, 33934} and gives 33935. The search stops at the first later start, so
// the runs must stay sorted and begin at index 0.
uint32_t ConstCountryGetNameTextId(unsigned index) {
    ASSERTMSG(index < CONST_COUNTRIES, "index < CONST_COUNTRIES");
    unsigned run = 0;
    while (run + 1 < arrsize(s_countryNameRuns) && s_countryNameRuns[run + 1][0] <= index)
        ++run;
    return s_countryNameRuns[run][1] + (index - s_countryNameRuns[run][0]);
}
const char16_t* ConstCountryGetName(unsigned index) {
    return index < CONST_COUNTRIES ? TextEncode(ConstCountryGetNameTextId(index)) : nullptr;
}
const char* ConstRegionGetCode(unsigned index) {
    return index < CONST_REGIONS ? s_regionCode[index] : nullptr;
}
uint32_t ConstRegionGetNameTextId(unsigned index) {
    ASSERTMSG(index < CONST_REGIONS, "index < CONST_REGIONS");
    return REGION_FIRST_NAME + index;
}
const char16_t* ConstRegionGetName(unsigned index) {
    return index < CONST_REGIONS ? TextEncode(ConstRegionGetNameTextId(index)) : nullptr;
}
const char* ConstStateGetCode(unsigned index) {
    return ConstRegionGetCode(index);
}
const char16_t* ConstStateGetName(unsigned index) {
    return ConstRegionGetName(index);
}

// The first byte is centred on 128, the second and fourth reach 1.0 at 64, the third spans a full
// turn in radians, and the fifth reaches 1.0 at 128. So {128, 64, 0, 64, 128} gives {0, 1, 0, 1,
// 1}.
void ConstColorUnpackTint(const uint8_t bytes[5], float out[5]) {
    out[0] = (float(bytes[0]) - 128.0f) / 255.0f;
    out[1] = 4.0f * bytes[1] / 256.0f;
    out[2] = 2.0f * bytes[2] * PI_F / 256.0f;
    out[3] = 4.0f * bytes[3] / 256.0f;
    out[4] = 2.0f * bytes[4] / 256.0f;
}

void ConstColorUnpackTransform(uint8_t v, int8_t a, int8_t b, double out[3]) {
    // A hue step is about a hundredth of a turn, so adding 100 to a negative signed value keeps
    // the angle: 255, that is -1, wraps to 99 steps. Values 128-155 stay negative, 128 becoming
    // -28.
    const uint8_t shifted = (v & 0x80) ? uint8_t(v + 100) : v;
    out[0] = double(int8_t(shifted)) * TRANSFORM_HUE_STEP;
    out[1] = 1.0 + a * 0.01;
    out[2] = 1.0 + b * 0.01;
}
void ConstColorHsvAdjust(uint8_t v, int8_t a, int8_t b, double out[3]) {
    ConstColorUnpackTransform(v, a, b, out);
}

// Reads bytes 2-4 and ignores the first two. The result is stored blue first, then green and red,
// so a caller must not take out[0] for red.
void ConstColorUnpackRgb(const uint8_t bytes[5], uint8_t out[3]) {
    const float hue = bytes[2] / 255.0f;
    const float saturation = std::fmin(bytes[3] / 64.0f, 1.0f);
    // Maps 0-255 to 0.25-0.75, which keeps the colour away from both black and white.
    const float lightness = bytes[4] / 510.0f + 0.25f;
    float red, green, blue;
    ColorHslToRgb(hue, saturation, lightness, &red, &green, &blue);
    out[0] = ChannelByte(blue);
    out[1] = ChannelByte(green);
    out[2] = ChannelByte(red);
}
void ConstItemColorToRgb(const uint8_t bytes[5], uint8_t out[3]) {
    ConstColorUnpackRgb(bytes, out);
}
