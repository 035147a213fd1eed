/*
 * Checks the item tooltips through the texts and sizes they produce, with item records placed
 * straight into the item client's table. A typical test adds items, opens a tip with a record of
 * words and compares the coded texts of its children; then it edits an item and broadcasts the
 * change event to see whether the tip follows. The size, level and stack line helpers are also
 * called directly, without a tip. Failed preconditions are checked as process deaths that print
 * the asserted text.
 */
#include "hv/ui/game/item/gmtipitem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/ui/game/item/gmitemhelpers.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmtipitem_test {

namespace {

constexpr uint32_t ITEM = 5;
constexpr uint32_t OTHER = 6;

class GmTipItemTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        m_parent = MakeAt(0, 0, 0, 1024, 768);
    }
    // A detailed item whose stored name and description are these coded texts.
    static ItemCliItem* AddItem(uint32_t id, const std::u16string& name,
                                const std::u16string& description, uint16_t quantity = 1) {
        auto item = std::make_unique<ItemCliItem>();
        item->id = id;
        item->detail = ITEM_DETAIL_HIGH;
        // Both names get the same text, and tests that rename an item set both, so the result does
        // not depend on which one the formatter picks.
        item->singleName = item->composedName = name;
        item->description = description;
        item->quantity = quantity;
        // The table is indexed by id and has to grow before a slot is filled. It owns the item;
        // the raw pointer returned is for editing it in place.
        auto& items = ItemCliCtx().items;
        if (items.size() <= id)
            items.resize(id + 1);
        items[id] = std::move(item);
        return items[id].get();
    }
    uint32_t MakeTip(FrameProc proc, const std::vector<uint32_t>& words, uint32_t styles = 0) {
        // Held in the fixture so that the address passed on outlives the call; the next MakeTip
        // replaces the words, which open tips have copied by then.
        m_words = words;
        return FrameCreate(m_parent, styles, 9, proc, reinterpret_cast<uintptr_t>(m_words.data()),
                           nullptr);
    }
    static std::u16string Coded(uint32_t tip, uint32_t code) {
        std::u16string text;
        CtlTextMlGetCodedText(FrameGetChild(tip, code), &text);
        return text;
    }
    static void ItemChanged(uint32_t item) {
        const uint32_t record[8] = {item};
        FrameBroadcastMsg(ITEM_EVENT_ITEM_CHANGED, record, nullptr);
    }
    // Replaces a tip's text child by a frame of a fixed measure.
    void Resize(uint32_t tip, uint32_t code, float w, float h) {
        // The old child goes first, so the tip's lookup by code finds the fixed-size frame.
        FrameDestroy(FrameGetChild(tip, code));
        MakeSized(tip, code, w, h);
    }

    uint32_t m_parent = 0;
    std::vector<uint32_t> m_words;
};

TEST_F(GmTipItemTest, AnItemTipShowsNameAndDescriptionAndFollowsItsItem) {
    AddItem(ITEM, u"sword", u"sharp");
    AddItem(OTHER, u"shield", u"");
    const uint32_t tip = MakeTip(GmTipItemProc, {ITEM, 255});
    ASSERT_TRUE(tip);
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_NAME), u"sword");
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_BODY), u"sharp");
    ItemCliFindItem(ITEM)->singleName = ItemCliFindItem(ITEM)->composedName = u"blade";
    // The item already has its new name here, so a tip that ignored the id would show blade too
    // soon.
    ItemChanged(OTHER);
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_NAME), u"sword") << "another item's change";
    ItemChanged(ITEM);
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_NAME), u"blade");
    // No description: the empty text, not an unset body.
    const uint32_t shield = MakeTip(GmTipItemProc, {OTHER, 255});
    EXPECT_EQ(Coded(shield, GM_TIP_ITEM_BODY), TextEncode(GM_TEXT_TIP_EMPTY));
    EXPECT_DEATH(MakeTip(GmTipItemProc, {0, 255}), "itemId");
    EXPECT_DEATH(FrameCreate(m_parent, 0, 9, GmTipItemProc, 0, nullptr), "msg.createParam");
}

TEST_F(GmTipItemTest, APairTipShowsBothItemsAndRebuildsEach) {
    AddItem(ITEM, u"sword", u"sharp");
    AddItem(OTHER, u"shield", u"round");
    const uint32_t tip = MakeTip(GmTipItemPairProc, {ITEM, OTHER, 255});
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_NAME), u"sword");
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_SECOND_NAME), u"shield");
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_SECOND_BODY), u"round");
    ItemCliFindItem(OTHER)->singleName = ItemCliFindItem(OTHER)->composedName = u"buckler";
    ItemChanged(OTHER);
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_SECOND_NAME), u"buckler");
}

TEST_F(GmTipItemTest, TheLevelIsAskedOnlyOfOwnedItemsInLevelTips) {
    // The owners the item helpers are asked for; they know none.
    static std::vector<uint32_t> s_asked;
    s_asked.clear();
    GmItemWorld items = GmItemGetWorld();
    items.playerInventory = [] { return 1u; };
    // Answering 0 leaves the item without an agent, so the level stays 0 and the recorded ids are
    // what tells whether the owner was looked up.
    items.heroOfInventory = [](uint32_t inventory) {
        s_asked.push_back(inventory);
        return 0u;
    };
    GmItemSetWorldForTest(&items);
    ItemCliItem* item = AddItem(ITEM, u"sword", u"sharp");
    EXPECT_EQ(GmTipItemLevel(ITEM, GM_TIP_ITEM_STYLE_LEVEL), 0u) << "in no inventory";
    EXPECT_TRUE(s_asked.empty());
    // In an inventory: the owner is asked.
    auto inventory = std::make_unique<ItemCliInventory>();
    inventory->owner = 41;
    auto bag = std::make_unique<ItemCliBag>();
    bag->id = 77;
    bag->inventory = inventory.get();
    item->holding = bag.get();
    // The style is missing although the item now has an owner, which shows that the style check
    // comes before the lookup.
    EXPECT_EQ(GmTipItemLevel(ITEM, 0), 0u) << "a tip without style 0x1000";
    EXPECT_TRUE(s_asked.empty());
    EXPECT_EQ(GmTipItemLevel(ITEM, GM_TIP_ITEM_STYLE_LEVEL), 0u);
    EXPECT_EQ(s_asked, std::vector<uint32_t>{41});
    // The item sits in the client's table while the bag and inventory are locals, so the pointer
    // to them is cleared before they go; the item world is a local too and is taken out for the
    // same reason.
    item->holding = nullptr;
    GmItemSetWorldForTest(nullptr);
}

TEST_F(GmTipItemTest, StackLinesCountWholeStacks) {
    const std::u16string arrow = TextEncode(4321); // the name must be a coded text
    AddItem(ITEM, arrow, u"", 30);
    // The expected texts are copied into strings because a later encode call may reuse the buffer.
    const std::u16string noStack = TextEncodeParams(GM_TEXT_TIP_NO_STACK, TEXT_PARAM_CODED1,
                                                    arrow.c_str(), TEXT_PARAM_NUM1, 250u, 0);
    const std::u16string twoStacks =
        TextEncodeParams(GM_TEXT_TIP_STACKS, TEXT_PARAM_CODED1, arrow.c_str(), TEXT_PARAM_NUM1, 2u,
                         TEXT_PARAM_NUM1 + 1, 250u, 0);
    const std::u16string oneStack =
        TextEncodeParams(GM_TEXT_TIP_STACKS, TEXT_PARAM_CODED1, arrow.c_str(), TEXT_PARAM_NUM1, 1u,
                         TEXT_PARAM_NUM1 + 1, 250u, 0);
    struct Case {
        uint16_t quantity;
        const std::u16string* expected;
    } cases[] = {{30, &noStack}, {249, &noStack}, {250, &oneStack}, {600, &twoStacks}};
    // 249 and 250 stand on either side of the first whole stack; 600 makes two, and the remaining
    // 100 are not counted.
    for (const Case& c : cases) {
        ItemCliFindItem(ITEM)->quantity = c.quantity;
        EXPECT_EQ(std::u16string(GmTipItemStackLine(ITEM, 250, 255)), *c.expected) << c.quantity;
    }
    // The stack tip shows it and follows the item.
    ItemCliFindItem(ITEM)->quantity = 30;
    const uint32_t tip = MakeTip(GmTipItemStackProc, {ITEM, 250, 255});
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_STACK_LINE), noStack);
    ItemCliFindItem(ITEM)->quantity = 600;
    ItemChanged(ITEM);
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_STACK_LINE), twoStacks);
    EXPECT_DEATH(MakeTip(GmTipItemStackProc, {ITEM, 0, 255}), "m_stackSize");
}

// Heights add up as name, gap and body: 20 + 5 + 30 is 55, and without body height the gap goes
// too. The caps cut 500 wide to 300 and 20 + 5 + 100 high to 60.
TEST_F(GmTipItemTest, MeasureCapsTheWidthAndGapsOnlyABody) {
    const uint32_t box = MakeAt(m_parent, 0, 0, 10, 10);
    struct Case {
        const char* name;
        FramePoint nameSize, bodySize, avail, expected;
    } cases[] = {
        {"name over body", {100, 20}, {150, 30}, {300, 300}, {150, 55}},
        {"no body, no gap", {100, 20}, {50, 0}, {300, 300}, {100, 20}},
        {"width capped", {500, 20}, {50, 10}, {300, 300}, {300, 35}},
        {"height capped", {100, 20}, {50, 100}, {300, 60}, {100, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t name = MakeSized(box, 1, c.nameSize.x, c.nameSize.y);
        const uint32_t body = MakeSized(box, 0, c.bodySize.x, c.bodySize.y);
        const FramePoint size = GmTipItemMeasure(name, body, c.avail);
        EXPECT_EQ(size.x, c.expected.x);
        EXPECT_EQ(size.y, c.expected.y);
        // Frees the child codes 1 and 0 for the frames of the next row.
        FrameDestroy(name);
        FrameDestroy(body);
    }
}

TEST_F(GmTipItemTest, TipsMeasureAtMost400Wide) {
    AddItem(ITEM, u"sword", u"sharp");
    const uint32_t tip = MakeTip(GmTipItemProc, {ITEM, 255});
    Resize(tip, GM_TIP_ITEM_NAME, 500, 20);
    Resize(tip, GM_TIP_ITEM_BODY, 50, 10);
    // The tip panel's border comes on top of what the children need.
    const FrameRectF border = FrameGetNonClientInsets(tip);
    const float borderX = border.x1 + border.x2, borderY = border.y1 + border.y2;
    // The first size allows more than the cap and yields 400; the second leaves 350 for the
    // content once the border is taken off. Both heights are 20 + 5 + 10.
    FramePoint avail[] = {{1000, 1000}, {350 + borderX, 1000}};
    float widths[] = {400, 350};
    for (size_t i = 0; i < std::size(avail); ++i) {
        const FramePoint desired = FrameMeasure(tip, avail[i]);
        EXPECT_EQ(desired.x - borderX, widths[i]);
        EXPECT_EQ(desired.y - borderY, 35.0f);
    }
}

} // namespace

} // namespace gmtipitem_test
