/*
 * Checks the item constants, the world tables with their map images, the markers and the costume
 * sets against known rows, counts and bounds. Many checks compare two routes to one answer: a
 * sorted search with a direct walk, an image path with the id it came from, a costume search with
 * the piece it started from. Enumerations take a cursor that the caller sets to 0 and that each
 * call moves on, so a cursor must not be carried over to another key. Death tests match the
 * assertion text as a regular expression, which is why its parentheses are escaped.
 */
#include "hv/const/constworld.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "base/file/fileapi.h"
#include "hv/const/constcontent.h"
#include "hv/const/constitem.h"

namespace {

TEST(ConstItem, AttributesAndTheirPairList) {
    const ConstAttribRow* row0 = ConstAttribGet(0);
    EXPECT_EQ(row0->profession, 5u);
    EXPECT_EQ(row0->name, 2078u);
    EXPECT_EQ(row0->description, 2079u);
    EXPECT_EQ(row0->primary, 1u);
    EXPECT_EQ(ConstAttribGetName(1), 2080u);
    EXPECT_EQ(ConstAttribGetKind(1), 0u);
    EXPECT_EQ(ConstAttribGetProfession(50), 11u);
    EXPECT_EQ(ConstAttribGetName(50), 100265u);
    EXPECT_EQ(ConstAttribGetDescription(50), 100266u);
    EXPECT_EQ(ConstAttribGetDescription(39), 36914u);
    EXPECT_EQ(ConstAttribGetNameText(37), 36640u);
    EXPECT_DEATH(ConstAttribGet(51), "index < arrsize\\(s_attrib\\)");
    unsigned primaries = 0;
    // Row a must name attribute a, since lookups go by position. The kinds are added up along the
    // way and must come to 10.
    for (unsigned a = 0; a < CONST_ATTRIBUTES; ++a) {
        EXPECT_EQ(ConstAttribGet(a)->attribute, a);
        primaries += ConstAttribGetKind(a);
    }
    EXPECT_EQ(primaries, 10u);

    // Profession 1's attributes 17-21 in the order of the sorted index, then none.
    unsigned cursor = 0;
    for (uint32_t want : {20u, 21u, 17u, 19u, 18u})
        EXPECT_EQ(ConstItemFindPair(1, &cursor), want);
    // CONST_ITEM_PAIRS is the end value. It is asked for twice because a finished cursor must stay
    // finished and not start the run again.
    EXPECT_EQ(ConstItemFindPair(1, &cursor), CONST_ITEM_PAIRS);
    EXPECT_EQ(ConstItemFindPair(1, &cursor), CONST_ITEM_PAIRS);
    cursor = 0;
    // Profession 0 owns no attributes, so the first call already gives the end value.
    EXPECT_EQ(ConstAttribEnumProfession(0, &cursor), CONST_ITEM_PAIRS);
    cursor = 0;
    unsigned none = 0;
    // Counts the run of key 11, the profession that attribute 50 above also carries.
    while (ConstItemFindPair(11, &cursor) != CONST_ITEM_PAIRS)
        ++none;
    EXPECT_EQ(none, 9u);

    // The inline walk by profession gives what the search gives, key by key, past the keys it
    // knows the runs of too; every attribute comes out under its own profession once.
    unsigned seen = 0;
    // The two functions get a cursor each, because either call moves the one it is given. Keys run
    // to 39 so that ones without any attribute are compared too: both lists must then be empty.
    for (uint32_t key = 0; key < 40; ++key) {
        std::vector<uint32_t> searched, walked;
        unsigned a = 0, b = 0;
        for (uint32_t value; (value = ConstItemFindPair(key, &a)) != CONST_ITEM_PAIRS;)
            searched.push_back(value);
        for (uint32_t value; (value = ConstAttribEnumProfession(key, &b)) != CONST_ITEM_PAIRS;) {
            EXPECT_EQ(ConstAttribGetProfession(value), key);
            walked.push_back(value);
        }
        EXPECT_EQ(walked, searched) << "profession " << key;
        EXPECT_EQ(ConstAttribEnumProfession(key, &b), CONST_ITEM_PAIRS) << "stays at the end";
        seen += unsigned(walked.size());
    }
    // The runs of all the keys add up to the table size, so no pair is left under a key that the
    // loop did not ask for.
    EXPECT_EQ(seen, CONST_ITEM_PAIRS);
}

TEST(ConstItem, ColourRunsAndItemRows) {
    // Starts at a value that no check expects, so the 8 below can only have been written by the
    // call.
    unsigned count = 99;
    const uint8_t* first = ConstColorGetHairColors(0, 0, 1, &count);
    EXPECT_EQ(count, 8u);
    const uint8_t* fourth = ConstColorGetHairColors(0, 0, 4, &count);
    EXPECT_EQ(count, 11u);
    // Both pointers lead into one byte table, so their distance is in bytes: 20 * 5 = 100.
    EXPECT_EQ(fourth - first, 20 * 5);
    ConstColorGetHairColors(3, 1, 2, &count);
    // An empty run must still write its count, or the 11 from the call before would remain.
    EXPECT_EQ(count, 0u);
    ConstColorGetSkinColors(2, 0, 10, &count);
    EXPECT_EQ(count, 8u);
    ConstColorGetHairColors(1, 0, 8, &count);
    EXPECT_EQ(count, 7u);
    EXPECT_DEATH(ConstColorGetHairColors(4, 0, 1, &count), "race < arrsize\\(s_colorInfo\\)");
    EXPECT_DEATH(ConstColorGetHairFlags(243), "index < arrsize\\(s_flags\\)");
    EXPECT_LE(ConstColorGetSkinFlags(160), 1u);

    const ConstPvpItemRow* item = ConstItemPvpGetItem(1);
    EXPECT_EQ(item->file, 418u);
    EXPECT_EQ(item->name, 55787u);
    EXPECT_EQ(item->type, 4u);
    EXPECT_EQ(item->profession, 5u);
    EXPECT_EQ(item->flags, 0x10001106u);
    ASSERT_EQ(item->codeCount, 2u);
    EXPECT_NE(item->codes, nullptr);
    EXPECT_EQ(ConstItemPvpGetItem(0)->name, 100298u);
    EXPECT_EQ(ConstItemPvpGetUnlock(0)->name, 100298u);
    EXPECT_DEATH(ConstItemPvpGetUnlock(390), "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
    for (unsigned u = 0; u < ITEM_PVP_UNLOCK_COUNT; ++u) {
        const ConstPvpUnlockRow* unlock = ConstItemPvpGetUnlock(u);
        // The pointer is null exactly when the count is 0, so a reader of the row may test either
        // one.
        EXPECT_EQ(unlock->defaultCount == 0, unlock->defaults == nullptr) << "unlock " << u;
    }
    EXPECT_EQ(ConstItemGetDescription(9), 47051u);
    EXPECT_EQ(ConstItemGetElement(40)->name, 85797u);
    EXPECT_EQ(ConstItemGetElement(1)->kind, 1u);
    // The book table: a two-page book of four held-page kinds, an unused row, a cover.
    const ConstBookRow* book = ConstItemGetBook(0);
    // pageTerm points one past the last page, so the difference is the number of pages and
    // pageStart[3] is the last of these four.
    ASSERT_EQ(book->pageTerm - book->pageStart, 4);
    EXPECT_EQ(book->pageStart[0].itemKind, 26);
    EXPECT_EQ(book->pageStart[0].flags, 7u);
    EXPECT_EQ(book->pageStart[3].file, 281696u);
    EXPECT_EQ(book->pageStart[3].page, 3u);
    EXPECT_EQ(ConstItemGetBook(5)->book, ITEM_BOOKS);
    EXPECT_EQ(ConstItemGetBook(5)->type, 4u);
    EXPECT_EQ(ConstItemGetBook(20)->file, 339651u);
    EXPECT_EQ(ConstItemGetBook(20)->pageStart[5].file, 337405u);
    EXPECT_EQ(ConstItemGetBook(12)->pageStart[3].itemKind, 27977);
    EXPECT_EQ(ConstItemGetBook(32)->type, 3u);
    EXPECT_GT(ConstItemGetFormula(1497)->ingredientCount, 0u);
    uint32_t starterCount = 0;
    // Each pair is the first starter item and the item count for chapter 1, type 0, with the
    // profession as the row number. Profession 0 has neither: 0 and 0.
    const uint32_t starters[7][2] = {{0, 0},    {91, 19},  {149, 7}, {231, 1},
                                     {320, 20}, {411, 33}, {497, 8}};
    for (unsigned p = 0; p < 7; ++p) {
        EXPECT_EQ(ConstItemGetStarterItem(1, p, 0, &starterCount), starters[p][0]);
        EXPECT_EQ(starterCount, starters[p][1]);
    }
    // Chapter 6 and type 6 are outside the table, and this getter asserts on them.
    // ConstItemGetStarterFile answers 0 for the same arguments, as the starter test further down
    // shows.
    EXPECT_DEATH(ConstItemGetStarterItem(6, 1, 0, nullptr), "chapter <= MISSION_CHAPTER_COUNT");
    EXPECT_DEATH(ConstItemGetStarterItem(1, 1, 6, nullptr), "type < ITEM_STARTER_TYPES");
}

TEST(ConstWorld, WorldsAndTheirMapImages) {
    const ConstWorldRow* w1 = ConstWorldGetData(1);
    EXPECT_EQ(w1->originX, 286u);
    EXPECT_EQ(w1->height, 1440u);
    EXPECT_EQ(ConstWorldGetData(3)->kind, 0u);
    EXPECT_EQ(CONST_WORLD_CHUNK_SIZE, 512u);
    // Worlds 7 and 8 are valid but have no images, so the answer is null even though {0, 0} lies
    // outside their empty grid.
    EXPECT_EQ(ConstWorldMapGetChunkFile(7, {0, 0}), nullptr);
    const uint32_t last = ExtractArchiveFileId(ConstWorldMapGetChunkFile(0, {15, 31}));
    // Ids follow the cells row by row without gaps: {15, 31} in a grid 16 wide is cell 31 * 16 +
    // 15 = 511, counted from the id of {0, 0}.
    EXPECT_EQ(last, ExtractArchiveFileId(ConstWorldMapGetChunkFile(0, {0, 0})) + 511);
    // Images of a world by kind, in the order chunk, parchment, satellite: world 0 has 16 * 32 =
    // 512, 4 * 8 = 32 and 2 * 4 = 8.
    const unsigned counts[7][3] = {{512, 32, 8}, {32, 2, 2}, {192, 12, 4}, {32, 8, 2},
                                   {192, 12, 4}, {32, 8, 2}, {128, 8, 8}};
    for (unsigned world = 0; world < 7; ++world) {
        const ConstWorldRow* w = ConstWorldGetData(world);
        EXPECT_EQ(w->chunkCX * w->chunkCY, counts[world][0]) << world;
        EXPECT_EQ(w->parchmentCX * w->parchmentCY, counts[world][1]) << world;
        EXPECT_EQ(w->satelliteCX * w->satelliteCY, counts[world][2]) << world;
        // The far corner is the last cell allowed, so this fails if the lookup swaps width and
        // height or stops one short.
        EXPECT_NE(ConstWorldMapGetSatelliteFile(world, {w->satelliteCX - 1, w->satelliteCY - 1}),
                  nullptr);
        EXPECT_NE(ConstWorldMapGetParchmentFile(world, {0, w->parchmentCY - 1}), nullptr);
    }
    // Column 16 is the first one past a grid 16 wide.
    EXPECT_DEATH(ConstWorldMapGetChunkFile(0, {16, 0}), "chunk.x < worldData.chunkCX");
    // World 9 is past the table and asserts, unlike 7 and 8, which give null.
    EXPECT_DEATH(ConstWorldMapGetChunkFile(9, {0, 0}), "world < WORLDS");
}

// Every picture of every world's three tables is a file of its own, clear of the effect files
// that follow the world images' ids.
TEST(ConstWorld, EveryMapImageHasAnIdOfItsOwn) {
    using Getter = const char16_t* (*)(unsigned, ConstWorldChunk);
    // The order must match the grids array below, because one kind number picks both the getter
    // and the grid it is called with.
    const Getter getters[3] = {ConstWorldMapGetChunkFile, ConstWorldMapGetParchmentFile,
                               ConstWorldMapGetSatelliteFile};
    std::set<uint32_t> ids;
    unsigned files = 0;
    for (unsigned world = 0; world < CONST_WORLD_IMAGE_WORLDS; ++world) {
        const ConstWorldRow* w = ConstWorldGetData(world);
        const ConstWorldChunk grids[3] = {{w->chunkCX, w->chunkCY},
                                          {w->parchmentCX, w->parchmentCY},
                                          {w->satelliteCX, w->satelliteCY}};
        for (unsigned kind = 0; kind < 3; ++kind)
            for (uint32_t y = 0; y < grids[kind].y; ++y)
                for (uint32_t x = 0; x < grids[kind].x; ++x) {
                    // The path is turned back into its id, so the check is about which file is
                    // named and not about which buffer holds the text.
                    const uint32_t id = ExtractArchiveFileId(getters[kind](world, {x, y}));
                    ++files;
                    // insert reports false when the id is already in the set, which catches a
                    // clash between cells, kinds or worlds.
                    EXPECT_TRUE(ids.insert(id).second)
                        << "world " << world << " kind " << kind << " cell " << x << "," << y
                        << ": file " << id << " is another picture's too";
                    // Image ids must stay within a half-open range from 880000 up to, but not
                    // including, the first effect file.
                    EXPECT_GE(id, 880000u);
                    EXPECT_LT(id, ConstEffectFileId(0)) << "world " << world << " kind " << kind;
                }
    }
    // One id for each picture: by the grid sizes that is 1232 pictures over the seven worlds.
    EXPECT_EQ(ids.size(), files);
}

// Reads rows at or near the ends of the tables, where a lost or extra row would show: 47, 2076 and
// 43 are the last title, effect and aura, and the death tests ask for the first index past the
// end.
TEST(ConstWorld, SmallTables) {
    EXPECT_EQ(ConstTitleGetClientData(1)->name, 27516u);
    EXPECT_EQ(ConstTitleGetClientData(47)->name, 88535u);
    EXPECT_EQ(ConstHeroGetClientData(0)->name, 100298u);
    EXPECT_EQ(ConstGlowGet(6)->rgb, 0xE987A7u);
    EXPECT_EQ(ConstNpcBangGet(4)->files[0], 275832u);
    EXPECT_EQ(ConstFeatGet(12)->name, 97484u);
    EXPECT_EQ(ConstFeatGet(0)->points, 10u);
    EXPECT_EQ(ConstEffectGet(2076)->index, 2076u);
    EXPECT_DEATH(ConstEffectGet(2077), "index < arrsize\\(s_effect\\)");
    EXPECT_EQ(ConstAuraGet(43)->index, 43u);
    EXPECT_DEATH(ConstMusicGet(23), "index < arrsize\\(s_music\\)");
    EXPECT_DEATH(ConstStreakGet(12), "index < arrsize\\(s_streakClass\\)");

    // Keyed texts: each key's rows in order, then null; every row is met once.
    unsigned total = 0;
    for (uint32_t key = 0; key < 7; ++key) {
        // A fresh cursor for each key, since one left at the end of the previous run would not
        // start the next.
        unsigned cursor = 0;
        while (const ConstKeyedTextRow* row = ConstFindKeyedTexts(key, &cursor)) {
            EXPECT_EQ(row->key, key);
            ++total;
        }
        EXPECT_EQ(ConstFindKeyedTexts(key, &cursor), nullptr);
    }
    // Keys 0 to 6 together account for all 209 rows, so a row with a higher key, or one met twice,
    // would break the sum.
    EXPECT_EQ(total, CONST_KEYED_TEXTS);
}

TEST(ConstWorld, Costumes) {
    EXPECT_EQ(ConstCostumeGetHatValue(12), 41u);
    EXPECT_EQ(ConstCostumeGetHatValue(49), 43u);
    EXPECT_EQ(ConstCostumeGetHatValue(50), 42u);
    EXPECT_EQ(ConstCostumeGetHatValue(1), 44u);
    EXPECT_EQ(ConstCostumeGetBodyValue(1), 44u);
    // Here 0 is the index of the first aura, not a sign that the set has none; that would be 44,
    // as for set 1.
    EXPECT_EQ(ConstCostumeGetBodyValue(22), 0u);
    EXPECT_EQ(ConstCostumeGetBodyPiece(23, 3, 4), 0u);
    // Slot 3 is used because ConstCostumeFindBody compares only that slot.
    const uint32_t item = ConstCostumeGetBodyPiece(5, 3, 2);
    EXPECT_EQ(ConstCostumeFindBody(item, 2), 5u);
    // The search stays in the column it is given, so a piece of column 2 is not found under column
    // 3.
    EXPECT_EQ(ConstCostumeFindBody(item, 3), 0u);
    EXPECT_EQ(ConstCostumeFindHat(ConstCostumeGetHat(40, 9), 9), 40u);
    EXPECT_EQ(ConstCostumeFindHat(1, 0), 0u);
    // Column 10 passes the bound check and gives 0, while column 11, tested last, asserts.
    EXPECT_EQ(ConstCostumeGetHat(3, 10), 0u);
    // Set 0 fails because set - 1 wraps round in unsigned arithmetic.
    EXPECT_DEATH(ConstCostumeGetHatValue(0), "set - 1 < COSTUME_HAT_COUNT");
    EXPECT_DEATH(ConstCostumeGetBodyValue(24), "set - 1 < COSTUME_BODY_COUNT");
    EXPECT_DEATH(ConstCostumeGetHat(1, 11), "profession < CHAR_PROFESSIONS");
}

TEST(ConstWorld, CostumeVariantsAreTheSameSetAndSlotInAnotherColumn) {
    // Item, requested column, expected variant. The cases cover body pieces and hats, an item
    // asked for in its own column, and columns past the table: 70000 must give 0 and not reach the
    // getters, which would assert.
    const struct {
        uint32_t item;
        unsigned column;
        uint32_t variant;
    } cases[] = {
        {ConstCostumeGetBodyPiece(5, 1, 2), 7, ConstCostumeGetBodyPiece(5, 1, 7)},
        {ConstCostumeGetBodyPiece(21, 3, 9), 0, ConstCostumeGetBodyPiece(21, 3, 0)},
        {ConstCostumeGetBodyPiece(5, 1, 2), 2, ConstCostumeGetBodyPiece(5, 1, 2)},
        {ConstCostumeGetHat(40, 9), 3, ConstCostumeGetHat(40, 3)},
        {ConstCostumeGetHat(40, 9), 10, 0}, // no set holds column 10
        {ConstCostumeGetHat(40, 9), 70000, 0},
        {1, 4, 0}, // no costume piece
        {0, 4, 0}, // the empty pieces of sets 22 and 23
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConstCostumePreload(c.item, c.column), c.variant)
            << "item " << c.item << " column " << c.column;
    // Guards the cases above: they take their expected values from the same tables, so tables full
    // of zeros would satisfy them too.
    EXPECT_NE(ConstCostumePreload(ConstCostumeGetBodyPiece(5, 1, 2), 7), 0u);
}

TEST(ConstWorld, MarkersAreTheNpcMarkerRows) {
    // An ASSERT, because the lines after it read through the pointer and must not run if it is
    // null.
    ASSERT_NE(ConstMarkerGet(6), nullptr);
    EXPECT_EQ(ConstMarkerGet(6)[0], 333482u);
    EXPECT_EQ(ConstMarkerGet(6)[2], 333486u);
    EXPECT_EQ(ConstMarkerGet(1)[1], 330415u);
    EXPECT_EQ(ConstMarkerGet(8), nullptr) << "an id past the table";
    // The largest 32-bit id, which must be refused like the first one past the table.
    EXPECT_EQ(ConstMarkerGet(0xFFFFFFFF), nullptr);
}

TEST(ConstItem, StarterItemsDressWithTheirComponentFiles) {
    // Chapter, profession and type, then the expected file and colour mode. Arguments outside the
    // table must give 0 for both and not assert.
    const struct {
        unsigned chapter, profession, type;
        uint32_t file;
        uint32_t colorMode;
    } cases[] = {
        {1, 1, 0, 896091, 43}, {1, 6, 0, 896497, 43}, {1, 0, 0, 0, 0}, // no item
        {0, 1, 0, 0, 0},                                               // outside the table: nothing
        {6, 1, 0, 0, 0},       {1, 11, 0, 0, 0},      {1, 1, 6, 0, 0},
    };
    for (const auto& c : cases) {
        // Set to 99 so that an expected 0 proves the function wrote it, also when there is no
        // item.
        uint32_t colorMode = 99;
        EXPECT_EQ(ConstItemGetStarterFile(c.chapter, c.profession, c.type, &colorMode), c.file)
            << "chapter " << c.chapter << " profession " << c.profession << " type " << c.type;
        EXPECT_EQ(colorMode, c.colorMode);
    }
    for (unsigned chapter = 1; chapter <= ITEM_STARTER_CHAPTERS; ++chapter)
        for (unsigned type = 0; type < ITEM_STARTER_TYPES; ++type)
            for (unsigned p = 0; p < 11; ++p) {
                // Both starter functions accept null for the output that the caller does not want.
                // A file id is derived from the item, and a missing item must give file 0 rather
                // than an id computed from 0.
                const uint32_t item = ConstItemGetStarterItem(chapter, p, type, nullptr);
                EXPECT_EQ(ConstItemGetStarterFile(chapter, p, type, nullptr),
                          item ? ConstStarterFileId(item) : 0u);
            }
}

} // namespace
