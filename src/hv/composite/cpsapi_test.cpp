#include "hv/composite/cpsapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/model/mdlapi.h"
#include "hv/composite/cpstest.h"
#include "hv/composite/data/cpsdatatest.h"
#include "hv/const/constdye.h"

namespace {

using CpsApi = cpsdatatest::ArchiveTest;

// Ids 1 (a face of profession 4), 2 (an item of type 20, profession 0) and 3 (an item of
// type 30, profession 7); 4 and above have no record.
CpsDataSpec ThreeRecords() {
    CpsDataSpec spec;
    spec.races = 1;
    spec.lists.resize(CpsDataListIndex(1, 0, 0));
    spec.lists[CpsDataListIndex(0, 4, COMPOSITE_TYPE_FACE_SEX0)] = {1};
    CompositeRecord face{};
    face.file[COMPOSITE_FILE_GEOMETRY] = 0x30000;
    face.word = CpsDataWord(COMPOSITE_TYPE_FACE_SEX0, 4, 0, face.file);
    CompositeRecord item20{};
    item20.word = CpsDataWord(20, 0, 0, item20.file);
    CompositeRecord item30{};
    item30.word = CpsDataWord(30, 7, 0, item30.file);
    spec.records = {CompositeRecord{}, face, item20, item30};
    return spec;
}

TEST_F(CpsApi, AnswersByRecordAndIdsWithoutOneAreNothing) {
    Load(ThreeRecords());
    struct Case {
        uint32_t id;
        unsigned type;
        bool item;
        unsigned profession; // the kind asked for, with the type
        bool hasKind;
    };
    const Case cases[] = {
        {0, COMPOSITE_TYPE_NONE, false, 0, false}, // id 0's record exists but is never valid
        {1, COMPOSITE_TYPE_FACE_SEX0, false, 4, true},
        {1, COMPOSITE_TYPE_FACE_SEX0, false, 5, false},
        {2, 20, true, 0, true}, // an item of type 20 is not an id without a record
        {3, 30, true, 7, true},
        {4, COMPOSITE_TYPE_NONE, false, 0, false},
        {0xFFFFFFFFu, COMPOSITE_TYPE_NONE, false, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompositeDataGetType(c.id), c.type) << "id " << c.id;
        EXPECT_EQ(CompositeDataIsItem(c.id), c.item) << "id " << c.id;
        EXPECT_EQ(CompositeDataHasKind(c.id, c.profession, c.type), c.hasKind) << "id " << c.id;
    }
    EXPECT_FALSE(CompositeDataHasKind(4, 0, COMPOSITE_TYPE_NONE)) << "no record is no kind";
}

TEST_F(CpsApi, ListsOutsideTheFilesRangeAreEmpty) {
    Load(ThreeRecords());
    unsigned count = 0;
    const uint16_t* ids = CompositeDataGetIds(COMPOSITE_TYPE_FACE_SEX0, 0, 4, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(ids[0], 1);
    for (auto [type, race, profession] :
         {std::tuple{20u, 0u, 4u}, std::tuple{11u, 0u, 11u}, std::tuple{11u, 1u, 4u}}) {
        count = 99;
        EXPECT_FALSE(CompositeDataGetIds(type, race, profession, &count));
        EXPECT_EQ(count, 0u) << type << "/" << race << "/" << profession;
    }
}

} // namespace

namespace {

using CpsApiComposites = cpstest::CompositeTest;

TEST_F(CpsApiComposites, SummaryListsCompositeItemsInSlotOrderFourTwoSixThreeFive) {
    LoadStandard();
    CompositeSummary summary;
    std::fill(std::begin(summary.words), std::end(summary.words), 0xAAAAAAAAu);
    EXPECT_EQ(CompositeGetSummary(nullptr, &summary), 0) << "neither a composite nor a default";
    EXPECT_EQ(summary.words[0], 0u);
    EXPECT_EQ(summary.words[16], 0u);

    Item(70, 1001, 0, ITEM_FLAG_COMPOSITE, 5);
    Item(71, 1002, 0, ITEM_FLAG_COMPOSITE, 5);
    Item(72, 1003, 0, 0, 5); // not a composite item
    Item(73, 1004, 0, ITEM_FLAG_COMPOSITE, 5, 7);
    Item(74, 1005, 0, ITEM_FLAG_COMPOSITE, 5);
    const uint32_t appearance = cpstest::Appearance(1, 0, 0);
    HandleRec* player = Player(appearance);
    CompositeSetSlotItem(player, 4, 70, 0);
    CompositeSetSlotItem(player, 2, 71, 9); // a dye override with colour mode 0: 43
    CompositeSetSlotItem(player, 6, 72, 0);
    CompositeSetSlotItem(player, 3, 73, 3);
    CompositeSetSlotItem(player, 0, 74, 0); // slot 0 is not summarised
    ASSERT_EQ(CompositeGetSummary(player, &summary), 1);
    const uint32_t expect[COMPOSITE_SUMMARY_WORDS] = {appearance, 3, 1001, 1002, 1004, 0, 0, 5, 9,
                                                      3,          0, 0,    0,    43,   7, 0, 0};
    EXPECT_EQ(std::vector<uint32_t>(summary.words, summary.words + 17),
              std::vector<uint32_t>(expect, expect + 17));
    HandleClose(player);
}

TEST_F(CpsApiComposites, FileListsTakeReducedTexturesOnlyForTheWholeList) {
    CpsDataSpec spec;
    spec.races = 1;
    CompositeRecord item{};
    item.file[0] = 0x100;
    item.file[1] = 0x200;
    item.file[3] = 0x300;
    item.file[6] = 0x500;
    item.file[10] = 0x400;
    item.word = CpsDataWord(14, 1, 0, item.file);
    CompositeRecord development{};
    development.file[0] = 0x600;
    development.word = CpsDataWord(14, 1, COMPOSITE_WORD_DEVELOPMENT, development.file);
    CompositeRecord face{};
    face.file[0] = 0x700;
    face.word = CpsDataWord(COMPOSITE_TYPE_FACE_SEX0, 1, 0, face.file);
    spec.records = {CompositeRecord{}, item, development, face};
    Load(spec);

    TArray<uint32_t> all;
    CompositeGetAllFiles(&all);
    EXPECT_EQ(std::vector<uint32_t>(all.begin(), all.end()),
              (std::vector<uint32_t>{0x100, 0x201, 0x301, 0x501, 0x400, 0x700}));

    cpstest::LogCount log;
    TArray<uint32_t> missing;
    const uint32_t ids[] = {1, 2, 3, 99};
    CompositeGetMissingFiles(4, ids, &missing);
    EXPECT_EQ(std::vector<uint32_t>(missing.begin(), missing.end()),
              (std::vector<uint32_t>{0x100, 0x200, 0x300, 0x500, 0x400, 0x700}));
    EXPECT_EQ(log.Count("Non-item composite 3 requested for manifest"), 1u);

    // Started, the layer lists a composite item's files for the item client's file table.
    static std::vector<uint32_t> s_requested;
    static const ItemCliDownloadOps s_recorder = {
        [](unsigned count, const uint32_t* ids, uint32_t) -> uint32_t {
            s_requested.assign(ids, ids + count);
            return 1;
        },
        [](void (*)(), bool) {}, [](void (*)()) {}};
    CompositeInitialize();
    ItemCliSetDownloadsForTest(&s_recorder);
    ItemCliFileTableRequestCompositeFiles(1);
    ItemCliSetDownloadsForTest(nullptr);
    ItemCliSetCompositeFiles(nullptr);
    EXPECT_EQ(s_requested, (std::vector<uint32_t>{0x100, 0x200, 0x300, 0x500, 0x400}));
}

TEST_F(CpsApiComposites, UiTexturesFallBackToTheFixedArt) {
    LoadStandard();
    PutImage(COMPOSITE_UI_FALLBACK_FILE, 4, 4, 0xFFFF0000);
    struct Case {
        uint32_t id, flags;
        const char* line;
        uint32_t pixel;
    };
    const Case cases[] = {
        {0x66000, 0, "LoadUiTexture(): Model (fileId = 0x66000) missing ui texture.", 0xFFFF0000},
        {0, 0, "LoadUiTexture(): Model (fileId = 0x0) missing ui texture.", 0xFFFF0000},
        {1, ITEM_FLAG_COMPOSITE, "LoadUiTexture(): Composite 1 does not have geometry.",
         0xFFFFFFFF},
        // Item data naming no composite: the missing-texture art, not a white square.
        {0, ITEM_FLAG_COMPOSITE, "LoadUiTexture(): Model (fileId = 0x0) missing ui texture.",
         0xFFFF0000},
    };
    for (const Case& c : cases) {
        cpstest::LogCount log;
        HGrTexture texture = LoadUiTexture(c.id, c.flags, 0, 0);
        ASSERT_TRUE(texture) << c.line;
        EXPECT_EQ(log.Count(c.line), 1u) << c.line;
        EXPECT_EQ(Pixels(texture)[0], c.pixel) << c.line;
        HandleClose(texture);
    }
    // With a mask a dye makes a 64 x 64 "DXT3" texture of its own; no dye keeps the file's.
    PutImage(COMPOSITE_UI_FALLBACK_FILE + 1, 4, 4, 0xFF000000);
    HGrTexture dyed = CompositeLoadUiTextureDyed(0x66000, 0, 5, 1);
    Coord2u dims{};
    Pixels(dyed, &dims);
    EXPECT_EQ(dims.x, 64u);
    EXPECT_EQ(IGrTextureFromHandle(dyed)->m_data->m_format, GR_FORMAT_DXT3);
    HGrTexture plain = CompositeLoadUiTexture(0x66000);
    Pixels(plain, &dims);
    EXPECT_EQ(dims.x, 4u);
    HandleClose(dyed);
    HandleClose(plain);
}

// The dye of a texture whose art is already in memory runs at once. Art of four bytes a pixel
// cannot take the mask's alpha alone (there is no such copy): the tinted copy is a block
// texture, so the dye completes instead of stopping the program.
TEST_F(CpsApiComposites, ADyeOverArtAlreadyLoadedCompletes) {
    LoadStandard();
    PutImage(COMPOSITE_UI_FALLBACK_FILE, 4, 4, 0xFFFF0000);
    PutImage(COMPOSITE_UI_FALLBACK_FILE + 1, 4, 4, 0x80000000);
    // Another holder has both files loaded already.
    HGrTexture art = CompositeTextureFromFile(COMPOSITE_UI_FALLBACK_FILE, 112);
    HGrTexture mask = CompositeTextureFromFile(COMPOSITE_UI_FALLBACK_FILE + 1, 112);
    ASSERT_EQ(Pixels(art).size(), 16u);
    ASSERT_EQ(Pixels(mask).size(), 16u);
    HGrTexture dyed = CompositeLoadUiTextureDyed(0x66000, 0, 5, 1);
    Coord2u dims{};
    const std::vector<uint32_t> pixels = Pixels(dyed, &dims);
    EXPECT_EQ(dims.x, 64u);
    EXPECT_EQ(IGrTextureFromHandle(dyed)->m_data->m_format, GR_FORMAT_DXT3);
    ASSERT_FALSE(pixels.empty());
    EXPECT_NE(pixels[0], 0xFFFF0000u) << "the tinted copy lies over the art";
    HandleClose(dyed);
    HandleClose(mask);
    HandleClose(art);
}

TEST_F(CpsApiComposites, TheDefaultCompositeKeepsItsObjectUntilShutdown) {
    LoadStandard();
    const uint32_t appearance = cpstest::Appearance(2, 0, 1);
    HandleRec* player = Player(appearance);
    CompositeSetDefault(player);
    CompositeSetDefault(player); // the same again is safe
    HandleClose(player);
    CompositeSummary summary;
    ASSERT_EQ(CompositeGetSummary(nullptr, &summary), 1) << "the default outlives its handle";
    EXPECT_EQ(summary.words[0], appearance);
    CompositeShutdown();
    EXPECT_EQ(CompositeGetSummary(nullptr, &summary), 0);
}

} // namespace

namespace {

using CpsApiStart = cpstest::CompositeTest;

// A damaged or missing data file no longer stops the program: it is logged and removed, every
// composite falls back until the file arrives, and the arrival loads it.
TEST_F(CpsApiStart, ACorruptOrMissingDataFileIsLoadedWhenItArrives) {
    for (bool corrupt : {true, false}) {
        if (corrupt)
            Put({1, 2, 3});
        cpstest::LogCount log;
        CompositeInitialize();
        EXPECT_FALSE(Stored()) << "corrupt " << corrupt;
        EXPECT_EQ(log.Count(corrupt ? "(corrupt)" : "Failed to open composite data file"), 1u);
        unsigned count = 9;
        EXPECT_FALSE(CompositeDataGetIds(COMPOSITE_TYPE_SKELETON, 0, 1, &count));
        HandleRec* fallback = Player(cpstest::Appearance(1, 0, 0));
        EXPECT_EQ(log.Count("Failed to find any composite assets"), 1u);
        HandleClose(fallback);
        CompositeShutdown();

        std::vector<uint8_t> bytes;
        ASSERT_TRUE(CpsDataWrite(CpsDataStandard(), &bytes));
        Put(bytes);
        CompositeDataArrived();
        EXPECT_TRUE(CompositeDataGetIds(COMPOSITE_TYPE_SKELETON, 0, 1, &count));
        HandleRec* player = Player(cpstest::Appearance(1, 0, 0));
        EXPECT_EQ(Masks(player).profession, 1u);
        HandleClose(player);
        CompositeDataClear();
        FileDeleteId(nullptr, COMPOSITE_DATA_FILE_ID); // the next round starts without one
    }
}

} // namespace

namespace {

TEST(CpsDataTools, TgaImagesAreWrittenFieldByField) {
    const std::vector<uint8_t> golden = {0,    0,    2,    0,    0,    0,    0,    0,
                                         0,    0,    0,    0, // no id, true colour
                                         2,    0,    1,    0, // 2 x 1
                                         32,   0x28,          // bits, alpha and top-left
                                         0x44, 0x33, 0x22, 0x11, 0xDD, 0xCC, 0xBB, 0xAA};
    EXPECT_EQ(CpsDataTga(2, 1, {0x11223344, 0xAABBCCDD}), golden);
}

// The composite lays each rectangle of a part's place in the body pictures from its texture at
// the rectangle's offset in the place's box: the demo's part textures span that box, in full
// and in half size (their reduced variant), or the body showed mostly clear picture.
TEST(CpsDataTools, TheSmallContentsPartTexturesSpanTheirPlaces) {
    const CpsDataSpec spec = CpsDataSmall();
    std::vector<CpsDataFile> assets;
    CpsDataAssets(spec, &assets);
    std::map<uint32_t, const CpsDataFile*> byId;
    for (const CpsDataFile& asset : assets)
        byId[asset.id] = &asset;
    unsigned checked = 0;
    for (const CompositeRecord& record : spec.records) {
        const unsigned type = record.word >> COMPOSITE_WORD_TYPE_SHIFT;
        const unsigned profession =
            (record.word >> COMPOSITE_WORD_PROFESSION_SHIFT) & COMPOSITE_WORD_PROFESSION_MASK;
        const unsigned component =
            type < CONST_COMPOSITE_TYPES ? ConstCompositeGetComponent(type) : COMPOSITE_COMPONENTS;
        if (component >= COMPOSITE_COMPONENTS)
            continue;
        for (unsigned slot :
             {COMPOSITE_FILE_ARMOR, COMPOSITE_FILE_SKIN, COMPOSITE_FILE_SEX1 + COMPOSITE_FILE_ARMOR,
              COMPOSITE_FILE_SEX1 + COMPOSITE_FILE_SKIN}) {
            const uint32_t id = record.file[slot];
            if (!id)
                continue;
            for (unsigned half : {0u, 1u}) {
                ASSERT_TRUE(byId.count(id + half)) << "texture " << id + half << " not written";
                const std::vector<uint8_t>& tga = byId[id + half]->bytes;
                ASSERT_GE(tga.size(), 18u);
                const uint32_t width = LoadU16(&tga[12]), height = LoadU16(&tga[14]);
                for (unsigned blit : {COMPOSITE_BLIT_SKIN, COMPOSITE_BLIT_ARMOR}) {
                    unsigned count = 0;
                    const ConstCompositeRect* rects =
                        ConstCompositeGetBlitRects(profession, 0, blit, component, &count);
                    if (!count)
                        continue;
                    ConstCompositeRect box = rects[0];
                    for (unsigned i = 1; i < count; ++i)
                        box = {std::min(box.left, rects[i].left), std::min(box.top, rects[i].top),
                               std::max(box.right, rects[i].right),
                               std::max(box.bottom, rects[i].bottom)};
                    EXPECT_GE(width << half, box.right - box.left)
                        << "texture " << id + half << " of type " << type << ", blit " << blit;
                    EXPECT_GE(height << half, box.bottom - box.top)
                        << "texture " << id + half << " of type " << type << ", blit " << blit;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 0u) << "the demo content names no part textures";
}

// The demo archive's content: every file its records name is there, so players of both sexes
// are built without a missing file and without waiting, and their models take the merged
// pieces (a skeleton not made for merging left them the unloaded placeholder, never drawn).
TEST_F(CpsApiComposites, TheSmallContentBuildsPlayersFromEveryFile) {
    const CpsDataSpec spec = CpsDataSmall();
    Load(spec);
    std::vector<CpsDataFile> assets;
    CpsDataAssets(spec, &assets);
    for (const CpsDataFile& asset : assets)
        PutFile(asset.id, asset.bytes, asset.stream);
    cpstest::LogCount log;
    for (unsigned profession : {1u, 2u}) {
        for (unsigned sex : {0u, 1u}) {
            SCOPED_TRACE("profession " + std::to_string(profession) + ", sex " +
                         std::to_string(sex));
            HandleRec* player = Player(cpstest::Appearance(profession, 0, sex));
            EXPECT_EQ(Masks(player).profession, profession);
            EXPECT_EQ(Masks(player).pending, 0u);
            CompositeUpdatePending();
            EXPECT_FALSE(CompositeIsPending(CompositeResolve(player)));
            EXPECT_EQ(Geometry(player).size(), 6u);
            HandleRec* model = CompositeGetModel(player);
            ASSERT_TRUE(model);
            EXPECT_TRUE(ModelIsLoaded(model)) << "the player's model did not take its pieces";
            HandleClose(model);
            HandleClose(player);
        }
    }
    EXPECT_EQ(log.Count("Missing"), 0u) << "an appearance lacks its composite assets";
    EXPECT_EQ(log.Count("Substituting"), 0u);
}

} // namespace
