// Player composites built from generated composite data against the recording back end: the
// asset search and its fall-backs, the height scale, appearance changes, costume hiding, the
// merged geometry and the pending walk while textures load.
#include <gtest/gtest.h>

#include "hv/composite/cpstest.h"
#include "hv/const/constworld.h"

namespace {

using cpstest::Appearance;
using CpsPlayer = cpstest::CompositeTest;

// A scale is the profession's centre minus 0.08, plus 0.16/15 for each height step above -8, less
// 0.06 for sex 1. The sixteen heights have no exact middle: height 0 is step 8, so profession 0
// gets 1.0 - 0.08 + 8 * 0.16 / 15, about 1.0053, and not 1.0.
TEST(CpsPlayerScale, HeightEndsAreTheRangeLoweredForSexOne) {
    struct Case {
        unsigned profession, sex;
        int height;
        float scale;
    };
    const Case cases[] = {
        {1, 0, -8, 1.05f - 0.08f},         {1, 0, 7, 1.05f + 0.08f},
        {1, 1, -8, 1.05f - 0.08f - 0.06f}, {1, 1, 7, 1.05f + 0.08f - 0.06f},
        {3, 0, -8, 0.95f - 0.08f},         {0, 0, 0, 1.0f - 0.08f + 8 * 0.16f / 15},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CompositePlayerHeightScale(Appearance(c.profession, 0, c.sex, c.height),
                                                   c.sex, c.profession),
                        c.scale)
            << "profession " << c.profession << ", sex " << c.sex << ", height " << c.height;
}

TEST_F(CpsPlayer, BuildsTheBasePartsOfItsRaceProfessionAndSex) {
    LoadStandard();
    float scale = 0;
    // The arguments run profession, race, sex, height, so this is profession 4 of race 1 and sex 1
    // at the greatest height, with a scale of 1.03 + 0.08 - 0.06 = 1.05.
    HandleRec* player = Player(Appearance(4, 1, 1, 7), &scale);
    EXPECT_FLOAT_EQ(scale, 1.03f + 0.08f - 0.06f);
    const CompositePlayerMasks masks = Masks(player);
    EXPECT_EQ(masks.race, 1u);
    EXPECT_EQ(masks.sex, 1u);
    EXPECT_EQ(masks.profession, 4u);
    // A new composite is pending even with no texture to wait for. The first walk settles it, so
    // the geometry is read only after that.
    EXPECT_TRUE(CompositeIsPending(CompositeResolve(player)));
    CompositeUpdatePending();
    EXPECT_FALSE(CompositeIsPending(CompositeResolve(player))) << "no texture is loading";
    // Components 0 (face), 2 (hair), 3-6 (body types 3, 5, 6, 4), sex 1's geometry files. Face
    // and hair values count over the races: 0 is race 0's first.
    unsigned count = 0;
    const CompositeRecord* records = CompositeDataGetRecords(&count);
    // Gives the geometry file of the first record listed for profession 4. The expected ids are
    // looked up in the loaded data, so the test does not depend on how the standard records are
    // numbered.
    auto first = [&](unsigned type, unsigned race) {
        unsigned n = 0;
        const uint16_t* ids = CompositeDataGetIds(type, race, 4, &n);
        return records[ids[0]].file[COMPOSITE_FILE_SEX1 + COMPOSITE_FILE_GEOMETRY];
    };
    // The comparison covers order and length as well as ids: parts come in component order, which
    // puts body type 4 last, and component 1 must add nothing.
    EXPECT_EQ(Geometry(player),
              (std::vector<uint32_t>{first(COMPOSITE_TYPE_FACE_SEX1, 0),
                                     first(COMPOSITE_TYPE_HAIR_SEX1, 0), first(3, 1), first(5, 1),
                                     first(6, 1), first(4, 1)}));
    HandleClose(player);
}

TEST_F(CpsPlayer, MissingAssetsAreSubstitutedFromAnotherRaceWithOneLogLine) {
    // Only race 2 with profession 1 has assets, while the player asked for below is race 0. The
    // search therefore has to move to another race, and the composite then reports race 2 as its
    // own.
    Load(cpstest::AssetSpec({{2, 1}}));
    cpstest::LogCount log;
    HandleRec* player = Player(Appearance(1, 0, 0));
    EXPECT_EQ(Masks(player).race, 2u);
    EXPECT_EQ(log.Count("Composite: Substituting [race 2, sex 0, profession 1]"), 1u);
    EXPECT_EQ(log.Count("Composite: Missing"), 1u) << "only the first test says what is missing";
    HandleClose(player);
}

// A data file with no assets (missing, corrupt or empty) no longer stops the program: every
// player composite gets the fall-back model, said once.
TEST_F(CpsPlayer, WithoutAnyAssetsTheFallBackModelIsBuilt) {
    // With the records gone, the search fails for both players, whatever their race, sex or
    // profession.
    CompositeDataClear();
    cpstest::LogCount log;
    float scale = 0;
    HandleRec* first = Player(Appearance(2, 0, 0), &scale);
    HandleRec* second = Player(Appearance(3, 1, 1));
    // The fall-back reports a scale of exactly 1, not one worked out from the profession and
    // height.
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(log.Count("Failed to find any composite assets"), 1u);
    CompositeUpdatePending();
    EXPECT_FALSE(CompositeIsPending(CompositeResolve(first)));
    // Only the height differs here, a change an ordinary composite accepts with result 1. The 0
    // tells the caller to create a new composite instead.
    EXPECT_EQ(CompositeSetAppearance(first, Appearance(2, 0, 0, 3), nullptr), 0)
        << "a fall-back composite is made anew";
    HandleClose(first);
    HandleClose(second);
}

// CompositeSetAppearance returns 1 when the change was made in place and 0 when the caller needs a
// new composite. The cases run on one player in turn, so a refused change must leave it fit for
// the next one.
TEST_F(CpsPlayer, AppearanceChangesOfRaceSexOrProfessionNeedANewComposite) {
    LoadStandard();
    const uint32_t bits = Appearance(1, 0, 0, -8);
    HandleRec* player = Player(bits);
    // This is a separate model handle, which the test closes itself. It lets the loop compare the
    // model's real scale with the one reported.
    HandleRec* model = CompositeGetModel(player);
    const float before = ModelGetScale(model);
    struct Case {
        uint32_t appearance;
        int result;
        float scale;
    };
    // The refused changes come before the accepted height change, because they expect the starting
    // scale of 1.05 - 0.08 = 0.97. The last row moves it to 1.13.
    const Case cases[] = {
        {bits, 1, before},
        {Appearance(1, 0, 1, -8), 0, before},
        {Appearance(1, 1, 0, -8), 0, before},
        {Appearance(2, 0, 0, -8), 0, before},
        {Appearance(1, 0, 0, 7), 1, 1.05f + 0.08f},
    };
    for (const Case& c : cases) {
        float scale = 0;
        EXPECT_EQ(CompositeSetAppearance(player, c.appearance, &scale), c.result)
            << std::hex << c.appearance;
        // The scale is written on refusal too: it starts at 0 in each round and must come back as
        // the scale the model still has.
        EXPECT_FLOAT_EQ(scale, c.scale);
        EXPECT_FLOAT_EQ(ModelGetScale(model), c.scale);
    }
    HandleClose(model);
    HandleClose(player);
}

// Costume body 2801 in slot 7 hides components 0-2; a costume hat in slot 8 hides the face.
TEST_F(CpsPlayer, CostumesHideTheFaceAndHair) {
    LoadStandard();
    constexpr uint32_t BODY = 900, HAT = 901;
    // The slots take item ids 900 and 901, while 2801 and 2784 are the file ids those items
    // describe.
    Item(BODY, 2801, 0, ITEM_FLAG_COMPOSITE);
    Item(HAT, 2784, 0, ITEM_FLAG_COMPOSITE);
    struct Case {
        uint32_t body, hat;
        // Bit n stands for component n: 0x7 shows all three, 0x6 hides only the face, and 0x0
        // hides them all.
        uint16_t shown; // of components 0-2, in both masks
    };
    // All rows use the same player, so they test the steps between outfits too. Going from body
    // and hat to the hat alone must bring back components 1 and 2 but not the face.
    const Case cases[] = {
        {0, 0, 0x7}, {BODY, 0, 0x0}, {0, HAT, 0x6}, {BODY, HAT, 0x0}, {0, HAT, 0x6}, {0, 0, 0x7},
    };
    HandleRec* player = Player(Appearance(1, 0, 0));
    for (const Case& c : cases) {
        // The hat is set first, so in the third row it goes on while the body of the second row is
        // still worn. Taking the body off afterwards must keep what the hat hides.
        CompositeSetSlotItem(player, COMPOSITE_SLOT_COSTUME_HAT, c.hat, 0);
        CompositeSetSlotItem(player, COMPOSITE_SLOT_COSTUME_BODY, c.body, 0);
        const CompositePlayerMasks masks = Masks(player);
        EXPECT_EQ(masks.base & 0x7, c.shown) << "body " << c.body << ", hat " << c.hat;
        EXPECT_EQ(masks.item & 0x7, c.shown) << "body " << c.body << ", hat " << c.hat;
    }
    HandleClose(player);
}

TEST_F(CpsPlayer, ItemPartsReplaceTheBaseGeometryUnlessTheyAreOverlays) {
    CpsDataSpec spec = cpstest::AssetSpec({{0, 1}});
    constexpr unsigned TYPE_COMPONENT_3 = 15;
    const uint32_t replacing = cpstest::AddItemRecord(&spec, TYPE_COMPONENT_3, 1, 0x61000);
    const uint32_t overlay =
        cpstest::AddItemRecord(&spec, TYPE_COMPONENT_3, 1, 0x61001, COMPOSITE_WORD_OVERLAY);
    Load(spec);
    HandleRec* player = Player(Appearance(1, 0, 0));
    CompositeUpdatePending();
    const std::vector<uint32_t> base = Geometry(player);
    // The code below indexes base[2] and inserts at position 3, so a shorter list has to stop the
    // test here. Component 3 sits at index 2 because component 1 adds no geometry.
    ASSERT_EQ(base.size(), 6u);
    const uint32_t body3 = base[2];

    CompositeAddComponentFile(player, replacing, 0, 0);
    std::vector<uint32_t> expect = base;
    expect[2] = 0x61000;
    EXPECT_EQ(Geometry(player), expect) << "the item's geometry in place of the base part's";

    // The overlay goes into the same component as the item before it and takes that item's place.
    // The expected list therefore starts again from the base parts, without 0x61000.
    CompositeAddComponentFile(player, overlay, 0, 0);
    expect = base;
    // An overlay is listed directly after the base part of its own component, not at the end of
    // the list.
    expect.insert(expect.begin() + 3, 0x61001);
    EXPECT_EQ(Geometry(player), expect) << "base part " << body3 << " and the overlay both";
    HandleClose(player);
}

TEST_F(CpsPlayer, ItemsThatDoNotFitAreLoggedAndChangeNothing) {
    CpsDataSpec spec = cpstest::AssetSpec({{0, 1}});
    const uint32_t otherProfession = cpstest::AddItemRecord(&spec, 15, 2, 0x61000);
    const uint32_t development =
        cpstest::AddItemRecord(&spec, 15, 1, 0x61001, COMPOSITE_WORD_DEVELOPMENT);
    // Type 30 belongs to no component, so this record gets the same message as an id beyond the
    // records.
    const uint32_t noComponent = cpstest::AddItemRecord(&spec, 30, 1, 0x61002);
    Load(spec);
    HandleRec* player = Player(Appearance(1, 0, 0));
    // This walk clears the pending state every new composite starts with. Without it the check in
    // the loop could not show that a refused item leaves the composite settled.
    CompositeUpdatePending();
    const std::vector<uint32_t> base = Geometry(player);
    struct Case {
        uint32_t id;
        const char* line;
    };
    const Case cases[] = {
        {otherProfession, "is not compatible with character profession 1"},
        {development, "marked with DEV flag used in LIVE build"},
        {noComponent, "Undefined component for composite item"},
        {60000, "Undefined component for composite item 60000."}, // beyond the records
    };
    for (const Case& c : cases) {
        // A new reader for each case counts only that case's lines. Two cases share the start of
        // their message, so a common reader would count the earlier one again.
        cpstest::LogCount log;
        CompositeAddComponentFile(player, c.id, 0, 0);
        EXPECT_EQ(log.Count(c.line), 1u) << "id " << c.id;
        EXPECT_FALSE(CompositeIsPending(CompositeResolve(player))) << "id " << c.id;
        EXPECT_EQ(Geometry(player), base);
    }
    HandleClose(player);
}

// A face whose texture file is still downloading shows its reduced variant scaled up and keeps
// the composite in the pending list, visited on every walk, until the file arrives.
TEST_F(CpsPlayer, CompositesWaitInThePendingListUntilTheirTexturesArrive) {
    CpsDataSpec spec = cpstest::AssetSpec({{0, 1}});
    constexpr uint32_t TEXTURE = 0x62000;
    for (CompositeRecord& record : spec.records)
        if (CompositeRecordType(record) == COMPOSITE_TYPE_FACE_SEX0) {
            record.file[COMPOSITE_FILE_ARMOR] = TEXTURE;
            // AssetSpec packed the word before this file was set, so the bit at the file's index
            // is added by hand to match.
            record.word |= 1u << COMPOSITE_FILE_ARMOR;
        }
    Load(spec);
    // Only the reduced variant, id 0x62001, is in the archive at first. The full texture 0x62000
    // is left out, which stands for a download still under way.
    PutImage(TEXTURE + 1, 4, 4, 0xFF00FF00);
    HandleRec* player = Player(Appearance(1, 0, 0));
    EXPECT_EQ(Masks(player).pending, 1u) << "component 0 waits";
    // Several walks are made because one would not show that a waiting composite stays listed
    // after being visited.
    for (int frame = 0; frame < 3; ++frame) {
        CompositeUpdatePending();
        EXPECT_TRUE(CompositeIsPending(CompositeResolve(player))) << "frame " << frame;
    }
    // Writing the file is all that marks its arrival. The next walk has to find it, clear
    // component 0's bit and take the composite off the list.
    PutImage(TEXTURE, 8, 8, 0xFF0000FF);
    CompositeUpdatePending();
    EXPECT_EQ(Masks(player).pending, 0u);
    EXPECT_FALSE(CompositeIsPending(CompositeResolve(player)));
    HandleClose(player);
}

TEST_F(CpsPlayer, ItemGeometryFollowsTheDefaultCompositesSex) {
    CpsDataSpec spec = cpstest::AssetSpec({{0, 1}});
    CompositeRecord both{};
    both.file[COMPOSITE_FILE_GEOMETRY] = 0x63000;
    both.file[COMPOSITE_FILE_SEX1 + COMPOSITE_FILE_GEOMETRY] = 0x63001;
    both.word = CpsDataWord(15, 1, 0, both.file);
    spec.records.push_back(both);
    const uint32_t bothId = uint32_t(spec.records.size() - 1);
    CompositeRecord model = both;
    model.file[COMPOSITE_FILE_ALT_GEOMETRY] = 0x63002;
    // The word is packed from the file array, so it has to be made again once the alternative
    // geometry is added.
    model.word = CpsDataWord(15, 1, 0, model.file);
    // This record directly follows the first one, which is why it is addressed as bothId + 1
    // below.
    spec.records.push_back(model);
    Load(spec);
    cpstest::LogCount log;
    EXPECT_EQ(CompositeGetGeometry(bothId), 0x63000u) << "no default: sex 0";
    HandleRec* player = Player(Appearance(1, 0, 1));
    CompositeSetDefault(player);
    EXPECT_EQ(CompositeGetGeometry(bothId), 0x63001u);
    // The default composite is still of sex 1 and this record has geometry 0x63001 for it, yet the
    // alternative geometry wins.
    EXPECT_EQ(CompositeGetGeometry(bothId + 1), 0x63002u) << "an item's own model first";
    // Record 1 is the first player part AssetSpec makes, not an item, so the result is 0 with a
    // log line.
    EXPECT_EQ(CompositeGetGeometry(1), 0u);
    EXPECT_EQ(log.Count("Composite id 1 is not an item."), 1u);
    HandleClose(player);
}

} // namespace

namespace {

TEST_F(CpsPlayer, TeamColoursSetTheEmblemPartAndClearingRemovesIt) {
    CpsDataSpec spec = cpstest::AssetSpec({{0, 1}, {0, 2}});
    // Only the emblem list of race 0 and profession 2 is emptied. That profession keeps its other
    // parts, so its player can still be built and lacks nothing but an emblem.
    for (unsigned i = 0; i < spec.lists.size(); ++i)
        if (i == CpsDataListIndex(0, 2, COMPOSITE_TYPE_EMBLEM))
            spec.lists[i].clear();
    Load(spec);
    HandleRec* player = Player(Appearance(1, 0, 0));
    CompositeUpdatePending();
    const std::vector<uint32_t> base = Geometry(player);
    unsigned count = 0;
    const uint16_t* emblems = CompositeDataGetIds(COMPOSITE_TYPE_EMBLEM, 0, 1, &count);
    ASSERT_EQ(count, 1u);
    CompositeSetTeamColor(player, 2);
    std::vector<uint32_t> expect = base;
    // The emblem part joins at the end of the list. Sex 0 geometry ids are ASSET_GEOMETRY plus the
    // record id, so the expected file follows from the listed emblem.
    expect.push_back(cpstest::ASSET_GEOMETRY + emblems[0]);
    EXPECT_EQ(Geometry(player), expect);
    CompositeClearEmblem(player);
    EXPECT_EQ(Geometry(player), base);

    cpstest::LogCount log;
    HandleRec* without = Player(Appearance(2, 0, 0));
    CompositeSetTeamColor(without, 2);
    EXPECT_EQ(log.Count("Composite: no emblems found for profession 2"), 1u);
    HandleClose(without);
    HandleClose(player);
}

} // namespace

namespace {

// A costume body in slot 7 puts its pieces for the profession's column into slots 5, 3, 6 and
// 2; taking it off gives those slots their own items back.
TEST_F(CpsPlayer, ACostumeBodyReplacesItsSlotsUntilItIsTakenOff) {
    LoadStandard();
    constexpr unsigned SET = 1, COLUMN = 0; // profession 1
    constexpr uint32_t BODY = 900, BOOTS = 910, BOOTS_FILE = 5000;
    // Piece 3 supplies the file id that makes the item below a costume body. Piece 0 must exist as
    // well, or nothing would cover the boots in slot 5.
    ASSERT_NE(ConstCostumeGetBodyPiece(SET, 3, COLUMN), 0u);
    ASSERT_NE(ConstCostumeGetBodyPiece(SET, 0, COLUMN), 0u);
    Item(BODY, ConstCostumeGetBodyPiece(SET, 3, COLUMN), 0, ITEM_FLAG_COMPOSITE);
    Item(BOOTS, BOOTS_FILE, 0, 0);
    HandleRec* handle = Player(Appearance(1, 0, 0));
    CCompositeBase* player = CompositeResolve(handle);
    // The boots go on before the costume, so there is an item's look for the costume to replace
    // and later give back.
    CompositeSetSlotItem(handle, 5, BOOTS, 0);
    CompositeSetSlotItem(handle, COMPOSITE_SLOT_COSTUME_BODY, BODY, 0);
    // The index is the piece number: piece 0 goes to slot 5, piece 1 to slot 3, piece 2 to slot 6
    // and piece 3 to slot 2.
    const unsigned slots[4] = {5, 3, 6, 2};
    for (unsigned piece = 0; piece < 4; ++piece) {
        const uint32_t file = ConstCostumeGetBodyPiece(SET, piece, COLUMN);
        EXPECT_EQ(player->m_slotItemData[slots[piece]].fileId, file) << "piece " << piece;
        // A costume may have no piece for a slot. The file id must then be 0, and the costume
        // flags are not checked.
        if (file) {
            EXPECT_EQ(player->m_slotItemData[slots[piece]].flags & COMPOSITE_COSTUME_FLAGS,
                      COMPOSITE_COSTUME_FLAGS);
        }
    }
    EXPECT_EQ(CompositeGetSlotItem(handle, 5), BOOTS) << "the item stays; its look is replaced";
    // Item 0 empties the costume slot. Slot 5 gets its file back from the boots still in it, while
    // slots 3, 6 and 2 held no item and return to 0.
    CompositeSetSlotItem(handle, COMPOSITE_SLOT_COSTUME_BODY, 0, 0);
    EXPECT_EQ(player->m_slotItemData[5].fileId, BOOTS_FILE);
    for (unsigned slot : {3u, 6u, 2u})
        EXPECT_EQ(player->m_slotItemData[slot].fileId, 0u) << "slot " << slot;
    HandleClose(handle);
}

} // namespace

namespace {

TEST_F(CpsPlayer, ItemModelsFallBackWhenTheItemIsNoCompositeItem) {
    CpsDataSpec spec = cpstest::AssetSpec({{0, 1}});
    const uint32_t record = cpstest::AddItemRecord(&spec, 15, 1, 0x61000);
    Load(spec);
    // Both items name the same record and differ only in the composite flag, so the flag alone
    // decides which of them falls back.
    Item(80, record, 0, ITEM_FLAG_COMPOSITE);
    Item(81, record, 0, 0);
    cpstest::LogCount log;
    for (uint32_t item : {80u, 81u}) {
        HandleRec* model = CompositeCreateItemModel(item, m_origin);
        EXPECT_TRUE(model) << "item " << item;
        // A failed EXPECT_TRUE does not end the test, so the model may be null here.
        HandleCloseIfOpen(model);
    }
    EXPECT_EQ(log.Count("Item 81 is not a composite item."), 1u);
    EXPECT_EQ(log.Count("Item 80"), 0u);
}

} // namespace
