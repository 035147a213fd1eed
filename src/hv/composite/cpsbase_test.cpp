// Plain and monster composites: slots, linked item models and their scale, the monster scale
// and the shared, hue-shifted monster skins.
#include <gtest/gtest.h>

#include "hv/composite/cpstest.h"

namespace {

using CpsBase = cpstest::CompositeTest;

// SetUp stores three bytes under SWORD_FILE and BOW_FILE but nothing under ABSENT_FILE, so the
// ABSENT item has valid data that names a file the archive lacks.
constexpr uint32_t MODEL_FILE = 0x64000;
constexpr uint32_t SWORD_FILE = 0x64001;
constexpr uint32_t BOW_FILE = 0x64002;
constexpr uint32_t ABSENT_FILE = 0x64003;
constexpr uint32_t SWORD = 60, BOW = 61, ABSENT = 62;
// In these tests an item of the first type fills link 1 and one of the second fills links 0 and 1.
// The link index therefore comes from the item type, not from the slot number.
constexpr uint8_t TYPE_LINK_1 = 27, TYPE_BOTH_LINKS = 32;

TEST(CpsBaseScale, LinkedModelsScaleWithTheCompositesHeightOutsideFortyEightToNinetySix) {
    struct Case {
        float ownScale, height, modelScale, scale;
    };
    // Height times model scale is what gets tested, so 100 x 0.8 = 80 stays at 1.0 although 100
    // alone lies outside the range. Both ends, 48 and 96, count as inside. Outside it the result
    // is the product over 72, held between 0.8 and 1.2.
    const Case cases[] = {
        {1.0f, 30, 1, 0.8f}, // 30 / 72 clamped
        {1.0f, 47, 1, 0.8f}, // 47 / 72 = 0.65, clamped
        {1.0f, 48, 1, 1.0f},     {1.0f, 72, 1, 1.0f},
        {1.0f, 96, 1, 1.0f},     {1.0f, 80, 1.5f, 1.2f}, // 120 units: 1.67, clamped
        {1.0f, 100, 0.8f, 1.0f},                         // 80 units: in range
        {1.0f, 90, 1.2f, 1.2f},                          // 108 units: 1.5, clamped
        {1.3f, 30, 1, 1.3f},                             // the model's own attachment scale wins
    };
    // The bottom is passed as 0, so the top argument equals the height.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CompositeLinkScale(c.ownScale, c.height, 0, c.modelScale), c.scale)
            << "own " << c.ownScale << ", height " << c.height << " x " << c.modelScale;
}

// One composite without a player, plus three items: two whose files are present and one whose file
// is not.
class CpsLinks : public CpsBase {
protected:
    void SetUp() override {
        CpsBase::SetUp();
        LoadStandard();
        PutFile(SWORD_FILE, {1, 2, 3});
        PutFile(BOW_FILE, {1, 2, 3});
        Item(SWORD, SWORD_FILE, TYPE_LINK_1, 0);
        Item(BOW, BOW_FILE, TYPE_BOTH_LINKS, 0);
        Item(ABSENT, ABSENT_FILE, TYPE_LINK_1, 0);
        float scale = 0;
        HModel model = nullptr;
        // Geometry id 0 takes the plain model path. The returned model is a handle the test must
        // close itself; the composite goes on being used after that.
        m_handle = CompositeCreateFromFile(MODEL_FILE, 0, m_origin, &model, &scale);
        EXPECT_TRUE(model);
        EXPECT_EQ(scale, 1.0f);
        HandleCloseIfOpen(model);
        // This is a bare pointer that holds no reference, so it is good only as long as m_handle
        // stays open.
        m_composite = CompositeResolve(m_handle);
    }
    void TearDown() override {
        HandleClose(m_handle);
        CpsBase::TearDown();
    }
    HandleRec* m_handle = nullptr;
    CCompositeBase* m_composite = nullptr;
};

// Setting the item only records it and queues the composite; the link model appears when
// CompositeUpdatePending runs. Slot 0 feeds link 1 here because of the sword's type.
TEST_F(CpsLinks, ASlotLinksItsItemModelWhenThePendingWalkRuns) {
    CompositeSetSlotItem(m_handle, 0, SWORD, 0);
    EXPECT_TRUE(CompositeIsPending(m_composite));
    EXPECT_FALSE(m_composite->m_linkModels[1]) << "nothing is built before the walk";
    CompositeUpdatePending();
    EXPECT_FALSE(CompositeIsPending(m_composite));
    HandleRec* linked = CompositeGetSlotModel(m_handle, 0);
    ASSERT_TRUE(linked);
    // CompositeGetSlotModel returns a new handle on each call, so the objects behind the handles
    // are compared rather than the handles.
    EXPECT_EQ(linked->object, m_composite->m_linkModels[1]->object);
    EXPECT_EQ(ModelGetScale(linked), 1.0f) << "the 36 x 72 stand-in is in range";
    HandleClose(linked);
    EXPECT_EQ(CompositeGetSlotItem(m_handle, 0), SWORD);
}

// The first walk empties the queue, so any pending state seen afterwards comes from the later call
// alone.
TEST_F(CpsLinks, TheSameItemAgainDoesNothingAndADyeOnlyRefreshes) {
    CompositeSetSlotItem(m_handle, 0, SWORD, 0);
    CompositeUpdatePending();
    CompositeSetSlotItem(m_handle, 0, SWORD, 0);
    EXPECT_FALSE(CompositeIsPending(m_composite)) << "same item, same dye";
    CompositeSetSlotItem(m_handle, 0, SWORD, 7);
    EXPECT_TRUE(CompositeIsPending(m_composite));
    // The entry holds the number of the feeding slot, so 0 means slot 0 still feeds link 1; an
    // unfed link would read COMPOSITE_LINK_NONE, which is 9.
    EXPECT_EQ(m_composite->m_linkSlot[1], 0) << "refreshed, not removed";
    // The mask has one bit per link: 1 << 1 = 2 marks link 1 alone for rebuilding.
    EXPECT_EQ(m_composite->m_linkInvalid, 1u << 1);
    EXPECT_EQ(m_composite->m_slotItemData[0].dye, 7);
    EXPECT_TRUE(m_composite->m_slotItemData[0].flags & COMPOSITE_DYE_OVERRIDE);
}

// A single slot owns two links here, so clearing that slot has to release both models.
TEST_F(CpsLinks, TwoHandedItemsTakeBothLinksAndAnswerWithTheFirst) {
    CompositeSetSlotItem(m_handle, 1, BOW, 0);
    CompositeUpdatePending();
    ASSERT_TRUE(m_composite->m_linkModels[0]);
    ASSERT_TRUE(m_composite->m_linkModels[1]);
    HandleRec* linked = CompositeGetSlotModel(m_handle, 1);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->object, m_composite->m_linkModels[0]->object);
    HandleClose(linked);
    // Item id 0 empties the slot. The links are checked after another walk because removal goes
    // through the same queue as linking.
    CompositeSetSlotItem(m_handle, 1, 0, 0);
    CompositeUpdatePending();
    EXPECT_FALSE(m_composite->m_linkModels[0]);
    EXPECT_FALSE(m_composite->m_linkModels[1]);
    EXPECT_FALSE(CompositeGetSlotModel(m_handle, 1));
}

// Two different outcomes: an item whose file is absent is accepted but gets no link, while an item
// without a file id or without data is refused, and its slot reads back as 0.
TEST_F(CpsLinks, ItemsWithoutAFileOrItsDataAreLeftOut) {
    cpstest::LogCount log;
    CompositeSetSlotItem(m_handle, 2, ABSENT, 0);
    CompositeUpdatePending();
    EXPECT_FALSE(CompositeGetSlotModel(m_handle, 2)) << "not in the archive yet: no link";
    Item(63, 0, TYPE_LINK_1, 0); // item data without a model file
    CompositeSetSlotItem(m_handle, 3, 63, 0);
    // No walk runs before this check, so the refusal happens inside CompositeSetSlotItem itself.
    EXPECT_EQ(CompositeGetSlotItem(m_handle, 3), 0u);
    EXPECT_EQ(log.Count("item 63 has no file id"), 1u);
    CompositeSetSlotItem(m_handle, 3, 9999, 0); // no such item
    EXPECT_EQ(CompositeGetSlotItem(m_handle, 3), 0u);
}

TEST_F(CpsLinks, TheLastCompositeGoneEmptiesTheTextureCaches) {
    PutImage(0x64100, 4, 4, 0xFFFFFFFF);
    // The cache hands out a new handle and keeps its own, so closing this one leaves the entry in
    // place and the count at 1.
    HandleClose(CompositeTexCacheGet(0x64100, 0, nullptr));
    EXPECT_EQ(CompositeTexCacheCount(), 1u);
    // The fixture's only composite goes away here. A new one is made so that TearDown has a handle
    // to close; m_composite still points to the first object and must not be used past this line.
    HandleClose(m_handle);
    m_handle = CompositeCreateFromFile(MODEL_FILE, 0, m_origin, nullptr, nullptr);
    EXPECT_EQ(CompositeTexCacheCount(), 0u);
}

// Two monster classes share one model file, and only the second names a skin file, which is what
// decides whether a skin is cached when the look asks for no hue shift.
class CpsMonster : public CpsBase {
protected:
    static constexpr uint32_t CLASS_PLAIN = 1, CLASS_SKINNED = 2, AGENT = 40;
    static constexpr uint32_t SKIN_FILE = 0x65000;
    void SetUp() override {
        CpsBase::SetUp();
        LoadStandard();
        // Classes and looks live in shared client state, so it is reset both before and after each
        // test to keep one test's setup out of the next.
        CharCliReset();
        CharCliAppearance plain{};
        plain.words[0] = MODEL_FILE;
        CharCliMonsterClassSet(CLASS_PLAIN, plain, u"");
        CharCliAppearance skinned = plain;
        skinned.words[1] = SKIN_FILE;
        CharCliMonsterClassSet(CLASS_SKINNED, skinned, u"");
        PutImage(SKIN_FILE, 8, 8, 0xFF808080);
    }
    void TearDown() override {
        CharCliReset();
        CpsBase::TearDown();
    }
    // The look must be stored before the create call, which reads it back from the agent. Each
    // call reuses the same agent, so a second monster overwrites the first one's look.
    HandleRec* Monster(uint32_t monsterClass, uint32_t look, float* scale, HModel* model) {
        CharCliAgentSetLook(AGENT, look);
        return CompositeMonsterCreate(AGENT, CHAR_CLASS_MONSTER_BASE + monsterClass, m_origin,
                                      model, scale);
    }
};

// The top byte is a percentage: 0x64 = 100 gives 1.0, 0x96 = 150 gives 1.5 and 0x32 = 50 gives
// 0.5. The lower three bytes are zero, so no hue shift mixes in.
TEST_F(CpsMonster, LookByteThreeScalesTheModelAndHundredKeepsIt) {
    struct Case {
        uint32_t look;
        float scale;
    };
    for (const Case& c : {Case{0x64000000, 1.0f}, Case{0x96000000, 1.5f}, Case{0x32000000, 0.5f}}) {
        float scale = 0;
        HModel model = nullptr;
        HandleRec* monster = Monster(CLASS_PLAIN, c.look, &scale, &model);
        EXPECT_FLOAT_EQ(scale, c.scale) << std::hex << c.look;
        EXPECT_FLOAT_EQ(ModelGetScale(model), c.scale) << std::hex << c.look;
        HandleClose(model);
        HandleClose(monster);
    }
}

// With no skin file and the low three look bytes at zero, ShiftSkin returns before it touches the
// cache.
TEST_F(CpsMonster, ClassesWithoutSkinOrHueShiftCacheNoSkin) {
    HandleRec* monster = Monster(CLASS_PLAIN, 0x64000000, nullptr, nullptr);
    EXPECT_FALSE(CompositeSkinCacheGet(CHAR_CLASS_MONSTER_BASE + CLASS_PLAIN));
    HandleClose(monster);
}

TEST_F(CpsMonster, AHueShiftedSkinIsMadeOnceAndSharedByTheClass) {
    HModel first = nullptr, second = nullptr;
    HandleRec* a = Monster(CLASS_SKINNED, 0x6400000A, nullptr, &first); // hue byte 10
    HGrTexture cached = CompositeSkinCacheGet(CHAR_CLASS_MONSTER_BASE + CLASS_SKINNED);
    ASSERT_TRUE(cached);
    EXPECT_NE(Pixels(cached)[0], 0xFF808080u) << "the cached skin is shifted";
    // The second create finds the cached skin and skips ShiftSkin. Shifting again would alter the
    // texture both monsters share.
    HandleRec* b = Monster(CLASS_SKINNED, 0x6400000A, nullptr, &second);
    HGrTexture skinA = nullptr, skinB = nullptr;
    ModelGetBlitTexture(first, COMPOSITE_BLIT_SKIN, &skinA, nullptr);
    ModelGetBlitTexture(second, COMPOSITE_BLIT_SKIN, &skinB, nullptr);
    ASSERT_TRUE(skinA && skinB);
    EXPECT_EQ(Pixels(skinA), Pixels(skinB)) << "the second monster takes the shifted skin";
    // Each of these is a separate reference owned by the test, including the skins fetched from
    // the models and from the cache.
    for (HandleRec* h : {skinA, skinB, cached, first, second, a, b})
        HandleClose(h);
}

} // namespace

namespace {

// The two composites wear the item in different slots, 0 and 4, so the refresh has to search each
// composite's slots rather than assume one.
TEST_F(CpsLinks, ChangedItemDataReachesEveryWearer) {
    CompositeSetSlotItem(m_handle, 0, SWORD, 0);
    HandleRec* second = CompositeCreateFromFile(MODEL_FILE, 0, m_origin, nullptr, nullptr);
    CompositeSetSlotItem(second, 4, SWORD, 0);
    // This walk clears the pending state of both composites, so the checks at the end can only be
    // met by the refresh.
    CompositeUpdatePending();
    // This changes the item's data only. The slots hold copies of it, which stay old until
    // CompositeRefreshItem copies the new dye in.
    Item(SWORD, SWORD_FILE, TYPE_LINK_1, 0, 1234); // the server dyed it
    CompositeRefreshItem(SWORD);
    EXPECT_EQ(m_composite->m_slotItemData[0].dye, 1234);
    EXPECT_EQ(CompositeResolve(second)->m_slotItemData[4].dye, 1234);
    EXPECT_TRUE(CompositeIsPending(m_composite)) << "the link is rebuilt with the new colour";
    EXPECT_TRUE(CompositeIsPending(CompositeResolve(second)));
    HandleClose(second);
}

} // namespace
