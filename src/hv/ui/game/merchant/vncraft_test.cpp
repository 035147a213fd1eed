/*
 * Drives the crafting page through real frames: a test adds items and material stacks, opens the
 * page on a list of item ids, then presses, selects or broadcasts, and reads back child frames,
 * sent transactions and sounds. The fixture takes its formula from the constant table at run time,
 * so amounts are written as multiples of that formula's count and gold. The helpers that look up
 * children work on the page opened last, so Open has to come before them. The limit and icon tests
 * call their functions directly, without a page.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charcliint.h"
#include "hv/const/constitem.h"
#include "hv/ui/game/merchant/vnint.h"
#include "hv/ui/game/testkit/vntestkit.h"

namespace vncraft_test {

namespace {

constexpr uint32_t MATERIAL = 11;

// Child codes within the page. They have to match the codes VnCraftProc creates its children with,
// or the lookups find nothing.
enum : uint32_t {
    BTN_CRAFT = 0,
    LIST = 2,
    DETAIL = 4,
    DIALOG = 7,
};
// Child codes inside one item frame. The gold and formula codes serve list entries and the detail
// alike.
constexpr uint32_t ITEM_FORMULA = 4;
constexpr uint32_t ITEM_GOLD = 5;
constexpr uint32_t ITEM_QUANTITY = 6;
constexpr uint32_t ITEM_POINTS = 7;

// The cases sit around the swap and the upper bound: 39 lies between the swapped pair and stays
// itself, and 41 is the first value with no icon.
TEST(VnCraft, ElementIconsSwapThirtyEightAndFortyAndNoneHasNone) {
    struct Case {
        uint32_t element, icon;
    } cases[] = {{0, 0},
                 {37, 37},
                 {38, 40},
                 {39, 39},
                 {40, 38},
                 {41, CTL_IMAGE_NONE},
                 {0xFFFFFFFF, CTL_IMAGE_NONE}};
    for (const Case& c : cases)
        EXPECT_EQ(VnCraftElementIcon(c.element), c.icon) << c.element;
}

// The first formula of the constant table with one material cost of an element.
uint32_t OneMaterialFormula(VnCraftFormula* out) {
    // The value 1 keeps the row unscaled, so a test can multiply its counts by the formula value
    // it gives the item.
    for (uint32_t formula = 0; formula < ITEM_FORMULAS; ++formula)
        if (VnCraftFormulaOf(formula, 1, out) && out->costCount == 1)
            return formula;
    // One past the last valid index stands for none found.
    return ITEM_FORMULAS;
}

class VnCraftTest : public vntest::VnTest {
protected:
    void SetUp() override {
        VnTest::SetUp();
        m_formula = OneMaterialFormula(&m_row);
        // A fatal failure here keeps the test body from running, so the tests can read elements[0]
        // and counts[0] of the row unchecked.
        ASSERT_LT(m_formula, ITEM_FORMULAS) << "the constant table has a one-material formula";
        SetSkillPoints(1000000);
        SetGold(1000000);
    }
    void TearDown() override {
        // The cache stays until its last holder lets go. The limit test creates it by hand and
        // other tests end with a page open, so it is released until it is gone and cannot leak
        // into the next test.
        while (VnElementCacheExists())
            VnElementCacheDestroy();
        VnTest::TearDown();
    }
    static void SetSkillPoints(uint32_t points) { CharCliCtx().stat[13][1] = points; }
    // Puts each stack in the next slot, 20 to a bag: the 21st would land in bag 1, slot 0. Slots
    // are not reused after Unplace.
    void Stack(uint32_t id, uint16_t quantity, uint32_t element) {
        AddItem(id, {.type = MATERIAL, .quantity = quantity, .element = int(element)});
        Place(id, m_slot / 20, m_slot % 20);
        ++m_slot;
    }
    // The descriptor lives only for this call, so the page must take what it needs while it is
    // being created.
    uint32_t Open(std::vector<uint32_t> items) {
        VnTabDesc desc = Desc(CHAR_TRANSACTION_CRAFT, std::move(items));
        m_page =
            FrameCreate(m_parent, 0, 2, VnCraftProc, reinterpret_cast<uintptr_t>(&desc), u"Craft");
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    uint32_t Detail() const { return Child(DETAIL); }
    bool CraftEnabled() const { return FrameIsEnabled(Child(BTN_CRAFT)); }
    // The helper does not look at the enabled state, so pressing a disabled button exercises the
    // page's own check.
    void Press() const { FrameNotify(Child(BTN_CRAFT), CTL_BTN_NOTIFY_CLICK, 0, 0); }
    void Select(uint32_t item) const { CtlFrameListSetSelection(Child(LIST), item); }

    uint32_t m_formula = ITEM_FORMULAS;
    VnCraftFormula m_row = {};
    uint32_t m_slot = 0;
    uint32_t m_page = 0;
};

TEST_F(VnCraftTest, TheLimitIsTheLeastOfGoldPointsAndMaterialsCapped) {
    constexpr uint32_t FIRE = 5, ICE = 6;
    Stack(100, 40, FIRE);
    Stack(101, 9, ICE);
    VnElementCacheCreate();
    // The leading 2 scales the counts but not the gold: one craft takes 2 x 2 = 4 fire and 2 x 1 =
    // 2 ice for 10 gold. Fire allows 40 / 4 = 10 and ice 9 / 2 = 4, so ice decides.
    const VnCraftFormula base = {0, 2, 10, 0, 2, {FIRE, ICE}, {2, 1}};
    // A point cost of 0 must not limit anything, even with no points held. With bit 2 set the
    // limit is 1 even without gold, so a limit above 0 does not prove the item can be paid for.
    struct Case {
        const char* what;
        uint32_t gold, points, skillPoints, flags, limit;
    } cases[] = {
        {"ice: 9 / 2", 1000, 0, 0, 0, 4},
        {"gold: 25 / 10", 25, 0, 0, 0, 2},
        {"points: 7 / 3", 1000, 7, 3, 0, 2},
        {"no points held", 1000, 0, 3, 0, 0},
        {"bit 2: one at a time", 1000, 0, 0, 0x4, 1},
        {"bit 2 even when none can be made", 0, 0, 0, 0x4, 1},
    };
    for (const Case& c : cases) {
        SetGold(c.gold);
        SetSkillPoints(c.points);
        VnCraftFormula formula = base;
        formula.skillPoints = c.skillPoints;
        EXPECT_EQ(VnCraftLimit(formula, c.flags), c.limit) << c.what;
    }
    SetGold(1000000);
    const VnCraftFormula cheap = {0, 1, 0, 0, 1, {FIRE}, {1}};
    EXPECT_EQ(VnCraftLimit(cheap, 0), 10u) << "40 held, capped at 10";
    EXPECT_EQ(VnCraftLimit(cheap, 0x80000), 40u) << "stackable: 250 is the cap";
}

// The need is 2 x 3 x count = 6 x count. Stacks 101 to 103 hold 2 x count each and meet it
// exactly, so 104 stays; stack 100 could cover it alone but is the largest.
TEST_F(VnCraftTest, CraftingGivesTheSmallestStacksUntilTheNeedIsMet) {
    constexpr uint32_t ITEM = 200;
    const uint32_t element = m_row.elements[0], count = m_row.counts[0];
    AddItem(ITEM, {.flags = 0x80000, .formula = m_formula, .formulaValue = 2});
    Stack(100, uint16_t(7 * count), element); // the biggest, named last
    for (uint32_t id = 101; id <= 104; ++id)
        Stack(id, uint16_t(2 * count), element);
    ASSERT_TRUE(Open({ITEM}));
    EXPECT_EQ(VnItemGetItemId(Detail()), ITEM);
    EXPECT_TRUE(CraftEnabled());
    VnQuantitySetValue(FrameGetChild(Detail(), ITEM_QUANTITY), 3); // needs 2 x 3 x count
    FrameNotify(FrameGetChild(Detail(), ITEM_QUANTITY), VN_QUANTITY_NOTIFY_CHANGED, 3, 0);
    // Gold grows with the quantity only; the formula value of 2 does not double it.
    EXPECT_EQ(Gold(FrameGetChild(Detail(), ITEM_GOLD)), 3 * m_row.gold);
    EXPECT_EQ(FrameIsShown(FrameGetChild(Detail(), ITEM_POINTS)) != 0, m_row.skillPoints != 0);
    Press();
    std::vector<vntest::Transaction> sent = Sent(75);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, CHAR_TRANSACTION_CRAFT);
    EXPECT_EQ(sent[0].gold, 3 * m_row.gold);
    EXPECT_EQ(sent[0].given, (std::vector<uint32_t>{101, 102, 103}));
    EXPECT_EQ(sent[0].received, std::vector<uint32_t>{ITEM});
    EXPECT_EQ(sent[0].receivedQuantities, std::vector<uint32_t>{3});
    EXPECT_FALSE(CraftEnabled()) << "one craft in flight";
    // The record names the kind of transaction that ended. The page answers with its sound and
    // frees the button.
    const uint32_t record[1] = {CHAR_TRANSACTION_CRAFT};
    FrameBroadcastMsg(UI_MSG_CHAR_VENDOR_CLOSE, record, nullptr);
    EXPECT_EQ(Sounds(), std::vector<uint32_t>{VN_SOUND_CRAFTED});
    EXPECT_TRUE(CraftEnabled());
}

TEST_F(VnCraftTest, MoreThanSixteenStacksAreRefusedWithoutSending) {
    constexpr uint32_t ITEM = 200;
    const uint32_t element = m_row.elements[0], count = m_row.counts[0];
    // Value 17 against 17 stacks of one count each needs every stack, one over the limit. The
    // materials suffice, so the button is on and the refusal comes at the press.
    AddItem(ITEM, {.flags = 0x80000, .formula = m_formula, .formulaValue = 17});
    for (uint32_t id = 100; id < 117; ++id)
        Stack(id, uint16_t(count), element);
    ASSERT_TRUE(Open({ITEM}));
    EXPECT_TRUE(CraftEnabled());
    Press();
    EXPECT_TRUE(Child(DIALOG)) << "text 976";
    EXPECT_TRUE(SentChar(75).empty());
    EXPECT_TRUE(SentChar(72).empty());
    EXPECT_TRUE(CraftEnabled());
}

TEST_F(VnCraftTest, MaterialsArrivingMakeAnItemCraftable) {
    constexpr uint32_t ITEM = 200;
    const uint32_t element = m_row.elements[0], count = m_row.counts[0];
    AddItem(ITEM, {.formula = m_formula, .formulaValue = 1});
    ASSERT_TRUE(Open({ITEM}));
    EXPECT_FALSE(CraftEnabled()) << "no materials";
    // The page is neither reopened nor reselected: placing the stack has to update the button.
    Stack(100, uint16_t(count), element);
    EXPECT_TRUE(CraftEnabled()) << "the stack placed in a bag";
    Unplace(100);
    EXPECT_FALSE(CraftEnabled()) << "and taken out again";
}

TEST_F(VnCraftTest, AnItemWithoutAReadableFormulaIsListedNotCraftable) {
    // 201 points one past the formula table; 202 has a valid formula but a value of 0.
    AddItem(201, {.formula = ITEM_FORMULAS});
    AddItem(202, {.formula = m_formula, .formulaValue = 0});
    ASSERT_TRUE(Open({201, 202}));
    for (uint32_t item : {201u, 202u}) {
        Select(item);
        EXPECT_EQ(VnItemGetItemId(Detail()), item);
        EXPECT_FALSE(CraftEnabled()) << item;
        EXPECT_FALSE(FrameIsShown(FrameGetChild(Detail(), ITEM_FORMULA))) << item;
        Press();
        EXPECT_TRUE(SentChar(75).empty());
    }
}

TEST_F(VnCraftTest, EntriesLayTheirCostsOutFromTheRight) {
    constexpr uint32_t ITEM = 200;
    AddItem(ITEM, {.formula = m_formula, .formulaValue = 1});
    ASSERT_TRUE(Open({ITEM}));
    FrameSetRect(m_page, {0, 0}, {400, 420});
    const uint32_t list = Child(LIST);
    FrameSetRect(list, {0, 100}, {400, 200});
    FrameSetRect(Detail(), {0, 0}, {400, 100});
    Step();
    const auto rect = [](uint32_t frame) {
        FramePoint pos = {}, size = {};
        FrameGetRect(frame, &pos, &size, nullptr, nullptr);
        return FrameRectF{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    };
    const uint32_t entry = CtlFrameListGetItemFrameId(list, ITEM);
    FramePoint pos = {}, size = {};
    FrameGetRect(entry, &pos, &size, nullptr, nullptr);
    const FrameRectF gold = rect(FrameGetChild(entry, ITEM_GOLD));
    EXPECT_FLOAT_EQ(gold.x2, size.x) << "the gold at the right edge";
    EXPECT_FLOAT_EQ(gold.x2 - gold.x1, 80);
    EXPECT_FLOAT_EQ(gold.y2 - gold.y1, 14);
    // Equal margins above and below make the two edges add up to the height: 8 + 22 = 30.
    EXPECT_FLOAT_EQ(gold.y1 + gold.y2, size.y) << "centred";
    const FrameRectF image = rect(FrameGetChild(entry, VN_ITEM_IMAGE));
    EXPECT_FLOAT_EQ(image.x1, 0);
    EXPECT_FLOAT_EQ(image.x2 - image.x1, 20);
    EXPECT_FLOAT_EQ(image.y2 - image.y1, 24);
    const FrameRectF formula = rect(FrameGetChild(entry, ITEM_FORMULA));
    EXPECT_LE(formula.x2, gold.x1) << "the formula left of the gold";
    EXPECT_GE(size.y, 2 * FrameGetFontHeight(entry)) << "at least two lines high";
    // The detail measures 155 high in any width; its gold sits in the top right corner.
    EXPECT_FLOAT_EQ(FrameMeasure(Detail(), {300, 1000}).y, 155);
    const FrameRectF detailGold = rect(FrameGetChild(Detail(), ITEM_GOLD));
    EXPECT_FLOAT_EQ(detailGold.x2, 400);
    // Here y grows upwards: the top edge is at 100, so with a font 16 high the gold ends at 92.
    EXPECT_FLOAT_EQ(detailGold.y2, 100 - FrameGetFontHeight(Detail()) / 2);
}

TEST_F(VnCraftTest, TwoCraftingPagesShareOneCache) {
    constexpr uint32_t ITEM = 200;
    AddItem(ITEM, {.formula = m_formula, .formulaValue = 1});
    ASSERT_TRUE(Open({ITEM}));
    // The second Open overwrites m_page, so the first id is kept to destroy that page on its own.
    const uint32_t first = m_page;
    ASSERT_TRUE(Open({ITEM}));
    FrameDestroy(first);
    EXPECT_TRUE(VnElementCacheExists());
    FrameDestroy(m_page);
    EXPECT_FALSE(VnElementCacheExists());
}

} // namespace

} // namespace vncraft_test
