/*
 * Tests the roster through real frames: the fixture prepares account features, hero records and a
 * player, opens the window, sends notices as its children would, and checks texts, enabled
 * buttons, doll snapshots and the records sent to the server. Slots and mercenaries should be set
 * before Open, because the window reads the slot count once and fills its tiles while it is
 * created. Drawing is flushed between steps so that dolls do not change or close with work still
 * queued.
 */
#include "hv/ui/game/doll/gmmercenaryroster.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctcliint.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constchar.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uinameconfirm.h"
#include "hv/ui/game/doll/gmdoll.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmmercenaryroster_test {

namespace {

// The player's id in these tests; SetUp gives it the name "Me", which the own-name check compares.
constexpr uint32_t ME = 3;

// Besides both ends, the cases cover the unsorted part of the text table: index 12 has 93895,
// which is lower than its neighbours before it.
TEST(GmMercenaryRoster, ChatterWrapsAtBothEnds) {
    struct Case {
        uint32_t chatter;
        int step;
        uint32_t next, text;
    } cases[] = {{0, -1, 13, 93911}, {13, 1, 0, 93735}, {0, 1, 1, 93751}, {11, 1, 12, 93895}};
    for (const Case& c : cases) {
        EXPECT_EQ(GmMercenaryStepChatter(c.chatter, c.step), c.next);
        EXPECT_EQ(GmMercenaryChatterText(c.next), c.text);
    }
}

// Shared setting for the window tests. Its helpers write straight into the client's data and reach
// the tiles by the same path as the picker: picker, view, page, item.
class MercenaryRosterTest : public gmtestkit::GmViewEventContextTest {
protected:
    void SetUp() override {
        GmViewEventContextTest::SetUp();
        AccountCliResetForTest();
        m_parent = MakeParent();
        MissionCliGetContext()->playerId = ME;
        // Making a mercenary is tested as it goes in an outpost, where the hero is taken out
        // first.
        MissionCliGetContext()->map = MISSION_MAP_OUTPOST;
        CharCliPlayerAdd(ME, 40, CharCliAppearance{}, u"Me");
    }
    void TearDown() override {
        GrDeviceEndFrame(nullptr); // what the dolls queued is drawn before they close
        GmViewEventContextTest::TearDown();
    }
    static void Slots(uint32_t a, uint32_t b, uint32_t c) {
        // Replaces the whole feature list, so a later call does not add to an earlier one.
        AccountCliGetContext()->features = {{119, a, 0}, {120, b, 0}, {121, c, 0}};
    }
    static void Mercenary(uint32_t slot, const char16_t* name, uint32_t component = 0) {
        CharCliHeroDataDesc desc = {};
        desc.hero = ConstMercenaryHeroId(slot);
        // Any look other than 0 marks the slot as filled; the fade test expects this value back
        // from the doll.
        desc.look = 0x1234;
        // Packed as file in the low half and colour mode in the high half; the default 0 means no
        // component.
        desc.lookFiles[0] = component;
        desc.name = name;
        CharCliHeroDataAdd(desc);
    }
    uint32_t Open() {
        const uint32_t roster =
            FrameCreate(m_parent, 0x30, 70, GmMercenaryRosterProc, 0, u"MercenaryRoster");
        FrameSetRect(roster, {0, 0}, {600, 500});
        Advance();
        GrDeviceEndFrame(nullptr); // what the dolls queued is drawn before they may close
        return roster;
    }
    // Returns the coded text, so tests compare it with TextEncode results and do not depend on a
    // language.
    static std::u16string Info(uint32_t roster) {
        std::u16string text;
        CtlTextMlGetCodedText(FrameGetChild(roster, GM_MERCENARY_INFO_TEXT), &text);
        return text;
    }
    static uint32_t Tiles(uint32_t roster) {
        const uint32_t picker = FrameGetChild(roster, GM_MERCENARY_PICKER);
        const uint32_t list = CtlViewGetPage(FrameGetChild(picker, GM_MERCENARY_PICKER_ICONS));
        uint32_t count = 0;
        // The list gives 0 for an index past its end, which stops the count.
        while (CtlFrameListGetItemFrameId(list, count))
            ++count;
        return count;
    }
    static uint32_t Tile(uint32_t roster, uint32_t index) {
        const uint32_t picker = FrameGetChild(roster, GM_MERCENARY_PICKER);
        return CtlFrameListGetItemFrameId(
            CtlViewGetPage(FrameGetChild(picker, GM_MERCENARY_PICKER_ICONS)), index);
    }
    // Sends the click notice directly from the child, so it reaches the roster whether or not the
    // button is enabled.
    static void Press(uint32_t roster, uint32_t code) {
        FrameNotify(FrameGetChild(roster, code), CTL_BTN_NOTIFY_CLICK, 0, 0);
    }
    // The ids of what went to the server, in order, and their words.
    std::vector<std::vector<uint32_t>> Sent() {
        std::vector<std::vector<uint32_t>> sent;
        for (const std::vector<uint8_t>& record : m_charLink->Link().Captured()) {
            std::vector<uint32_t> words;
            // Whole words of four bytes; a shorter rest at the end of a record is left out.
            for (size_t at = 0; at + 4 <= record.size(); at += 4)
                words.push_back(LoadU32(record.data() + at));
            sent.push_back(words);
        }
        return sent;
    }
    uint32_t m_parent = 0;
};

TEST_F(MercenaryRosterTest, TheSlotCountAddsTheFeaturesUpToEight) {
    struct Case {
        uint32_t a, b, c, slots;
    } cases[] = {{0, 0, 0, 0}, {1, 2, 3, 6}, {4, 4, 4, 8}};
    for (const Case& c : cases) {
        Slots(c.a, c.b, c.c);
        EXPECT_EQ(GmMercenarySlotCount(), c.slots);
        // Opened anew for each case, because the count is taken on creation.
        const uint32_t roster = Open();
        EXPECT_EQ(Tiles(roster), c.slots);
        FrameDestroy(roster);
    }
}

TEST_F(MercenaryRosterTest, ASlotSaysWhatCanBeDoneWithIt) {
    // Three slots with just the middle one filled, so one window offers both a filled and an empty
    // slot, and index 3 is the count itself.
    Slots(3, 0, 0);
    Mercenary(1, u"Hired Hand");
    const uint32_t roster = Open();
    const auto notifyPick = [roster](uint32_t index) {
        // Comes from the picker itself, leaving out the tile and the list, so an index without a
        // tile can be sent too.
        FrameNotify(FrameGetChild(roster, GM_MERCENARY_PICKER), GM_MERCENARY_NOTIFY_PICKED, index,
                    0);
    };
    struct Case {
        uint32_t index;
        std::u16string info;
        bool apply, random;
    } cases[] = {
        {1, TextEncodeParams(8, TEXT_PARAM_STR1, u"Hired Hand", 0u), true, false},
        {0, TextEncode(93734), false, true},
        {3, TextEncode(93734), false, true}, // the count itself picks slot 0
    };
    for (const Case& c : cases) {
        notifyPick(c.index);
        EXPECT_EQ(Info(roster), c.info) << c.index;
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(roster, GM_MERCENARY_APPLY)) != 0, c.apply);
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(roster, GM_MERCENARY_RANDOM)) != 0, c.random);
        EXPECT_EQ(FrameIsShown(FrameGetChild(roster, GM_MERCENARY_SPINNER)) != 0, c.random);
    }
    // A mercenary already made of this character: no second one.
    Mercenary(2, u"Me");
    // Slot 0 is picked again because the name check runs on selection; adding the record does not
    // update an open window.
    notifyPick(0);
    EXPECT_EQ(Info(roster), std::u16string(TextEncode(93733)));
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(roster, GM_MERCENARY_RANDOM)));
}

TEST_F(MercenaryRosterTest, MakingOneInAnOutpostTakesTheHeroOutThenSendsTheChatter) {
    Slots(2, 0, 0);
    const uint32_t roster = Open();
    // Called for its effect: what was sent while opening must not count in the comparison below.
    m_charLink->Link().Captured();
    const uint32_t spinner = FrameGetChild(roster, GM_MERCENARY_SPINNER);
    FrameNotify(spinner, UI_SPINNER_NOTIFY_DOWN, 0, 0); // 0 wraps to 13
    std::u16string cost;
    CtlTextMlGetCodedText(FrameGetChild(roster, GM_MERCENARY_COST_TEXT), &cost);
    EXPECT_EQ(cost, std::u16string(TextEncode(93911)));
    Press(roster, GM_MERCENARY_RANDOM);
    const uint32_t hero = ConstMercenaryHeroId(0);
    // The chatter goes out one higher than its index, 13 as 14, which leaves 0 for the release.
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{29, hero}, {84, hero, 14}}));
}

TEST_F(MercenaryRosterTest, ReleasingNeedsTheNameTyped) {
    Slots(1, 0, 0);
    Mercenary(0, u"Hired Hand");
    const uint32_t roster = Open();
    m_charLink->Link().Captured();
    Press(roster, GM_MERCENARY_APPLY);
    const uint32_t confirm = FrameGetChild(roster, GM_MERCENARY_CONFIRM);
    ASSERT_TRUE(confirm);
    const uint32_t edit = FrameGetChild(confirm, GM_NAME_CONFIRM_EDIT);
    const uint32_t accept = FrameGetChild(confirm, GM_NAME_CONFIRM_ACCEPT);
    CtlEditSetText(edit, u"Hired");
    // The notice is sent by hand after setting the text, since it is what makes the dialog compare
    // the name again.
    FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    EXPECT_FALSE(FrameIsEnabled(accept));
    CtlEditSetText(edit, u"Hired Hand");
    FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    ASSERT_TRUE(FrameIsEnabled(accept));
    // Neither opening the dialog nor typing the right name may send anything; that waits for the
    // accept button.
    EXPECT_TRUE(Sent().empty());
    FrameNotify(accept, CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_FALSE(FrameIsValid(confirm));
    const uint32_t hero = ConstMercenaryHeroId(0);
    // The same two records as for making a mercenary, but with 0 in the place of the chatter.
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{29, hero}, {84, hero, 0}}));
}

TEST_F(MercenaryRosterTest, FilledTilesFadeInAndEmptyOnesStayClear) {
    Slots(2, 0, 0);
    // Slot 1 gets file 0x77 with mode 5, while slot 0 stays without a record.
    Mercenary(1, u"Hired Hand", 0x00050077);
    const uint32_t roster = Open();
    GmDollSnapshot empty = {}, filled = {};
    // Each frame drawn before the next: a doll may change its model between frames.
    const auto frame = [this](uint32_t ms) {
        Advance(ms);
        GrDeviceEndFrame(nullptr);
    };
    // About half of the one-second fade. The bounds below are wide because opening the window has
    // already used some of the time.
    frame(500);
    ASSERT_TRUE(GmDollSnapshotOf(Tile(roster, 0), &empty));
    ASSERT_TRUE(GmDollSnapshotOf(Tile(roster, 1), &filled));
    EXPECT_EQ(empty.opacity, 0);
    EXPECT_GT(filled.opacity, 0.2f);
    EXPECT_LT(filled.opacity, 0.9f);
    // Two more seconds, well past the end, so the clamped fade must stand at exactly 1.
    for (int i = 0; i < 10; ++i)
        frame(200);
    ASSERT_TRUE(GmDollSnapshotOf(Tile(roster, 1), &filled));
    EXPECT_FLOAT_EQ(filled.opacity, 1);
    EXPECT_EQ(filled.appearance, 0x1234u);
}

TEST_F(MercenaryRosterTest, AnEmptySlotPreviewsTheCharacterWithoutWeapons) {
    ItemCliReset();
    ItemCliInventory* inventory = ItemCliCreateInventory(77, false);
    ItemCliBag* equip = ItemCliNewBag(900, ITEM_BAG_TYPE_EQUIP, ITEM_BAG_SLOTS, 9);
    equip->inventory = inventory;
    inventory->equip = equip;
    auto& items = ItemCliCtx().items;
    // Both weapon slots, one armour slot and the costume body, so each rule of the preview has an
    // item to act on. Ids are 100 plus the slot.
    for (uint32_t slot : {0u, 1u, 2u, 7u}) {
        const uint32_t id = 100 + slot;
        auto item = std::make_unique<ItemCliItem>();
        item->id = id;
        item->quantity = 1;
        item->holding = equip;
        item->slot = uint8_t(slot);
        // The bag gets a plain pointer, taken before the item moves into the table that owns it.
        equip->slots[slot] = item.get();
        if (items.size() <= id)
            items.resize(id + 1);
        items[id] = std::move(item);
    }
    Slots(1, 0, 0);
    const uint32_t roster = Open();
    GmDollSnapshot preview = {};
    ASSERT_TRUE(GmDollSnapshotOf(FrameGetChild(roster, GM_MERCENARY_PREVIEW), &preview));
    EXPECT_EQ(preview.slotItems[0], 0u);
    EXPECT_EQ(preview.slotItems[1], 0u);
    // The armour in slot 2 is the one item expected to come through.
    EXPECT_EQ(preview.slotItems[2], 102u);
    EXPECT_EQ(preview.slotItems[7], 0u) << "the costume body is not shown";
    // Closed before the reset, so the preview is gone before the items it shows. The item data is
    // shared, and the second reset keeps it out of later tests.
    FrameDestroy(roster);
    ItemCliReset();
}

} // namespace

} // namespace gmmercenaryroster_test
