/*
 * Checks the chapter and mission tables, the world lists, the table generator and the licence
 * rows. Chapter data, one mission row and selected licence files are compared with literal values,
 * while the bulk of the generated data is checked by rules on ranges, uniqueness and agreement
 * between tables. Indices one past a table must end the process with the quoted assertion.
 */
#include "hv/const/constmission.h"

#include <gtest/gtest.h>

#include <set>

#include "base/file/fileapi.h"
#include "hv/const/consteula.h"
#include "tools/constgen/constgen.h"

namespace {

TEST(ConstMission, ChapterRowsAndTexts) {
    struct Case {
        unsigned chapter;
        uint32_t port, second, third, count, text1, text2, name;
    };
    const Case cases[] = {
        {0, 248, 315, 280, 2, 41844, 2153, 2154},   {1, 55, 316, 148, 2, 41845, 2155, 40923},
        {2, 194, 317, 416, 1, 41846, 40924, 40925}, {3, 449, 498, 514, 2, 41847, 40926, 40927},
        {4, 877, 877, 877, 3, 57896, 57897, 57898}, {5, 877, 877, 877, 3, 72577, 72578, 72579},
    };
    for (const Case& c : cases) {
        const ConstMissionChapterData* row = ConstMissionGetChapterData(c.chapter);
        EXPECT_EQ(row->port, c.port);
        EXPECT_EQ(row->second, c.second);
        EXPECT_EQ(row->third, c.third);
        EXPECT_EQ(row->count, c.count);
        EXPECT_EQ(ConstChapterGetText1(c.chapter), c.text1);
        EXPECT_EQ(ConstChapterGetText2(c.chapter), c.text2);
        EXPECT_EQ(ConstChapterGetName(c.chapter), c.name);
        EXPECT_EQ(ConstChapterGetNameText(c.chapter), c.text1);
        EXPECT_EQ(ConstChapterGetTitle(c.chapter), c.text2);
        // Chapters 4 and 5 have port 877, which is no mission; looking it up would abort the test.
        // For the others the port's own row must name the chapter it came from.
        if (c.port < MISSIONS) {
            EXPECT_EQ(ConstMissionGetClientData(c.port)->words[CONST_MISSION_WORD_CHAPTER],
                      c.chapter);
        }
    }
    // Compares pointers, so both functions must return the very same row.
    EXPECT_EQ(ConstMissionGetChapterPort(2), ConstMissionGetChapterData(2));
    EXPECT_DEATH(ConstMissionGetChapterData(6), "index < arrsize\\(s_missionChapterData\\)");
    EXPECT_DEATH(ConstChapterGetText1(6), "chapter < CHAPTERS");
}

// Pins all the words of one row, so a shifted or reordered column shows up. Its flags 0x840C00C0
// include 0x40000, the own-image flag, and word 26 accordingly holds an image file. Word 15 is
// 877, meaning no successor.
TEST(ConstMission, MissionOneIsTheGivenRow) {
    const uint32_t want[CONST_MISSION_WORDS] = {
        0,    3,    1, 1, 0x840C00C0, 176901, 4, 4, 1, 4, 0,      4, 1, 20,   1440, 877,
        1408, 1050, 0, 0, 0,          0,      0, 0, 0, 0, 831001, 0, 0, 3008, 3009};
    const ConstMissionClientData* row = ConstMissionGetClientData(1);
    for (unsigned i = 0; i < CONST_MISSION_WORDS; ++i)
        EXPECT_EQ(row->words[i], want[i]) << "word " << i;
    EXPECT_DEATH(ConstMissionGetClientData(877), "index < arrsize\\(s_missionClientData\\)");
}

// The generated rows hold what their readers rely on.
TEST(ConstMission, GeneratedRowsCoverChaptersTypesAndMaps) {
    // 17 is left out on purpose of the comparison: a row with that type fails. The set is compared
    // again after the loop, so each listed type must also occur in some row.
    const std::set<uint32_t> gameTypes = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                          10, 11, 12, 13, 14, 15, 16, 18, 19, 20};
    std::set<uint32_t> chapters, types, maps;
    for (unsigned m = 0; m < MISSIONS; ++m) {
        const uint32_t* w = ConstMissionGetClientData(m)->words;
        EXPECT_LT(w[CONST_MISSION_WORD_CHAPTER], CHAPTERS) << "mission " << m;
        EXPECT_LT(w[CONST_MISSION_WORD_WORLD], 9u) << "mission " << m;
        EXPECT_LE(w[CONST_MISSION_WORD_REGION], 26u) << "mission " << m;
        EXPECT_TRUE(gameTypes.count(w[CONST_MISSION_WORD_TYPE])) << "mission " << m;
        // Equality is allowed because 877 stands for no successor.
        EXPECT_LE(w[CONST_MISSION_WORD_SUCCESSOR], MISSIONS);
        EXPECT_EQ(w[CONST_MISSION_WORD_MAP_FILE], ConstMissionMapFileId(m));
        chapters.insert(w[CONST_MISSION_WORD_CHAPTER]);
        types.insert(w[CONST_MISSION_WORD_TYPE]);
        // insert reports false in second for a value already present, so two missions with the
        // same map file fail here.
        EXPECT_TRUE(maps.insert(w[CONST_MISSION_WORD_MAP_FILE]).second) << "map of mission " << m;
        // The image file is compared only for rows that carry the flag; other rows may hold
        // whatever they like in that word.
        if (w[CONST_MISSION_WORD_FLAGS] & CONST_MISSION_FLAG_OWN_IMAGE) {
            EXPECT_EQ(w[CONST_MISSION_WORD_IMAGE_FILE], ConstMissionImageFileId(m));
        }
    }
    EXPECT_EQ(chapters.size(), CHAPTERS);
    EXPECT_EQ(types, gameTypes);
}

// Walks the six lists through the public lookup, which also exercises its summing of start
// positions: a wrong start would bring in missions of another world.
TEST(ConstMission, WorldListsHoldDistinctMissionsOfTheirWorld) {
    const unsigned counts[] = {362, 15, 168, 183, 123, 24};
    for (unsigned world = 0; world < 6; ++world) {
        unsigned count = 0;
        const uint32_t* list = ConstMissionGetWorldMissions(world, &count);
        // This stops the test on a mismatch, because the count decides how far the list is read
        // below.
        ASSERT_EQ(count, counts[world]);
        std::set<uint32_t> seen(list, list + count);
        // A set drops repeats, so its size equals the count only when the ids are all different.
        EXPECT_EQ(seen.size(), count) << "world " << world << " repeats a mission";
        for (uint32_t m : seen) {
            // Must stop the test before the next line, where an id of 877 or more would end the
            // process in the row lookup.
            ASSERT_LT(m, MISSIONS);
            EXPECT_EQ(ConstMissionGetClientData(m)->words[CONST_MISSION_WORD_WORLD], world);
        }
    }
    unsigned count;
    EXPECT_DEATH(ConstMissionGetWorldMissions(6, &count), "index < arrsize\\(s_worldMissions\\)");
}

// Equal seeds must give equal output for each generated part, and the next seed must give
// different output, which shows that the part really depends on its seed.
TEST(ConstMission, GeneratorIsDeterministicPerSeed) {
    for (unsigned p = 0; p < unsigned(ConstGenPart::Count); ++p) {
        const ConstGenPart part = ConstGenPart(p);
        EXPECT_EQ(ConstGenEmit(part, CONSTGEN_SEED), ConstGenEmit(part, CONSTGEN_SEED))
            << ConstGenFileName(part);
        EXPECT_NE(ConstGenEmit(part, CONSTGEN_SEED), ConstGenEmit(part, CONSTGEN_SEED + 1))
            << ConstGenFileName(part);
    }
}

// The row stores each file in a packed form that ExtractArchiveFileId turns into an id;
// ConstEulaGetFileId must give that same id directly. Different territories may share a file:
// 144741 serves territory 0 in language 0 and territory 6 in language 10.
TEST(ConstEula, RowsPerTerritory) {
    struct Case {
        unsigned territory, version, language;
        uint32_t file;
    };
    const Case cases[] = {
        {0, 17, 0, 144741}, {0, 17, 2, 151419}, {0, 17, 5, 156337}, {1, 1, 4, 350944},
        {2, 23, 0, 144742}, {2, 23, 3, 144744}, {2, 23, 9, 276452}, {2, 23, 10, 331960},
        {3, 10, 7, 156332}, {6, 0, 10, 144741},
    };
    for (const Case& c : cases) {
        const ConstEulaRow* row = ConstEulaGet(c.territory);
        EXPECT_EQ(row->territory, c.territory);
        EXPECT_EQ(row->version, c.version) << "territory " << c.territory;
        EXPECT_EQ(ExtractArchiveFileId(row->files[c.language]), c.file)
            << "territory " << c.territory << " language " << c.language;
        EXPECT_EQ(ConstEulaGetFileId(c.territory, c.language), c.file);
    }
    EXPECT_DEATH(ConstEulaGet(7), "index < arrsize\\(s_eula\\)");
}

} // namespace
