#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/account/cli/acctcliint.h"
#include "hv/char/cli/charcliint.h"
#include "hv/item/itemname.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/game/book/testkit/booktest.h"
#include "hv/ui/game/pvpitem/pvpitemapi.h"

namespace {

using namespace booktest;

constexpr uint32_t PLAYER = 3;
constexpr uint32_t CHARACTER = 30;
constexpr uint32_t HERO = 40;
constexpr uint32_t HERO_INVENTORY = 8;
constexpr uint32_t BOOTS_PAGE = 3; // item type 16, slot 4
constexpr uint32_t BOOTS_SLOT = 4;
// Profession 10 on the boots page lists rows 14 (no requirement) and 279 (attribute 47 at 9).
constexpr uint32_t PROFESSION = 10;

// Kept in a static so that the roster procedure, which has no test object at hand, can read it;
// SetUp puts the character back.
uint32_t& RosterAgent() {
    static uint32_t s_agent = CHARACTER;
    return s_agent;
}

// The roster stand-in of the tests: it answers the selected agent.
uint32_t TestRoster(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == 70) {
        if (out)
            *static_cast<uint32_t*>(out) = RosterAgent();
        return 1;
    }
    return FrameDefProc(hdr, arg, out);
}

// The character and the hero have inventories, another agent gets 0. The kind text is none for any
// upgrade kind, which keeps the upgrade lists' headers hidden.
const PvpServices TEST_SERVICES = {
    TestRoster,
    [](uint32_t agent) -> uint32_t {
        return agent == CHARACTER ? invtest::OWNER : agent == HERO ? HERO_INVENTORY : 0;
    },
    [](uint32_t, uint32_t) { return PVP_TEXT_NONE; }};

TEST(PvpItem, PagesSlotsAndFits) {
    struct Page {
        uint32_t type, slot, member, stranger;
    };
    // The stranger is a type of another page. For page 0 it is type 2, which belongs to page 1 on
    // the same slot 0, so the check must go by type and not by slot.
    const Page pages[] = {{0, 0, 26, 2}, {1, 0, 36, 5}, {2, 1, 39, 16}, {3, 4, 16, 7},
                          {4, 2, 7, 16}, {5, 6, 13, 4}, {6, 3, 19, 4},  {7, 5, 4, 19}};
    for (const Page& p : pages) {
        EXPECT_EQ(PvpItemPageTypeSlot(p.type), p.slot) << p.type;
        EXPECT_TRUE(PvpItemTypeBelongsToPage(p.member, p.type)) << p.type;
        EXPECT_FALSE(PvpItemTypeBelongsToPage(p.stranger, p.type)) << p.type;
    }
    // Page type 8 is one past the last: the membership question answers no, while the slot
    // question asserts.
    EXPECT_FALSE(PvpItemTypeBelongsToPage(5, 8));
    EXPECT_DEATH(PvpItemPageTypeSlot(8), "0");
    struct Fit {
        uint32_t list, upgrade;
        bool fits;
    };
    // The pairs cover a type found in a row with and without the upgrade, upgrade type 0 as a real
    // value (16, 0), the unknown type 46 that takes anything, and type 10, which is in no row and
    // so matches just itself.
    const Fit fits[] = {{5, 37, true},  {5, 41, false}, {16, 0, true},   {16, 37, false},
                        {24, 39, true}, {26, 41, true}, {26, 38, false}, {46, 99, true},
                        {10, 10, true}, {10, 0, false}};
    for (const Fit& f : fits)
        EXPECT_EQ(PvpItemUpgradeFits(f.list, f.upgrade), f.fits) << f.list << " " << f.upgrade;
    EXPECT_EQ(PvpItemSlotItemType(2), 7u);
    EXPECT_EQ(PvpItemSlotItemType(0), PVP_ITEM_TYPE_NONE);
}

// Fixture with a controlled character 30 and a hero 40, both of profession 10, and helpers that
// talk to a list by its messages and read its entries back.
class PvpTest : public BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        PvpServicesInstall(&TEST_SERVICES);
        RosterAgent() = CHARACTER;
        MissionCliGetContext()->playerId = PLAYER;
        // Bits 0 to 30 set. This is the word the lists filter chapters by, as the item filter test
        // shows by clearing one bit of it.
        MissionCliGetContext()->contentMasks[1] = 0x7FFFFFFF; // every chapter
        CharCliContext& chars = CharCliCtx();
        // Players are indexed by id, so player 3 needs four places.
        chars.players.resize(PLAYER + 1);
        chars.players[PLAYER].agent = CHARACTER;
        chars.controlledPlayerId = PLAYER;
        // An agent without attribute state meets no requirement, whatever values are set later.
        // The hero is left without one.
        CharCliAttribStateAdd(CHARACTER, 0, 0);
        CharCliProfessionSet(CHARACTER, PROFESSION, 0, 0);
        CharCliProfessionSet(HERO, PROFESSION, 0, 0);
        ItemCliCreateInventory(HERO_INVENTORY, true);
        ItemCliCreateInventory(invtest::OWNER, false); // the player's again
    }
    void TearDown() override {
        // Back to the absent services, so that the test's own do not leak into another test.
        PvpServicesInstall(nullptr);
        BookTest::TearDown();
    }
    static void AltAccess(bool on) {
        uint32_t& flags = CharCliCtx().players[PLAYER].appearance.words[4];
        flags = on ? flags | 0x800 : flags & ~0x800u;
    }
    // Sets the account bit without an event: a list already filled learns of it when
    // UI_MSG_PVP_UNLOCKED is broadcast.
    static void Own(uint32_t unlock) {
        AccountCliBitSet(&AccountCliGetContext()->pvp.owned, unlock, true);
    }
    // The upgrade flag goes into the child code, 20 for items and 21 for upgrades, so one test can
    // hold both lists under the same parent. The create record may live on the stack because the
    // list copies its fields while it is created.
    uint32_t MakeList(uint32_t kindMask, uint32_t upgrades) {
        const PvpListCreate create = {CHARACTER, kindMask, upgrades};
        return FrameCreate(m_parent, 0, 20 + upgrades, PvpItemListProc,
                           reinterpret_cast<uintptr_t>(&create), nullptr);
    }
    // The slot is worked out from the page type, so a test cannot pair a page with another page's
    // slot.
    static void Setup(uint32_t list, uint32_t agent, uint32_t pageType, uint32_t itemType,
                      uint32_t profession = PROFESSION) {
        const PvpListSetup setup = {agent, pageType, itemType, profession,
                                    PvpItemPageTypeSlot(pageType)};
        FrameSendMsg(list, PVP_LIST_MSG_SETUP, &setup, nullptr);
    }
    // The entries in list order: index, or -1 for a hidden one.
    static std::vector<int32_t> Order(uint32_t list) {
        const uint32_t page = CtlViewGetPage(FrameGetChild(list, PVP_LIST_VIEW));
        std::vector<int32_t> order;
        // id is set back to 0 before each search because an id still 0 afterwards is the sign that
        // no entry follows.
        uint32_t id = 0, code = 0;
        CtlFrameListFindItem(page, CTL_FRAMELIST_FIRST, 0, &id, &code);
        while (id) {
            order.push_back(FrameIsShown(id) ? int32_t(code) : -1);
            const uint32_t at = code;
            id = 0;
            CtlFrameListFindItem(page, CTL_FRAMELIST_AFTER, at, &id, &code);
        }
        return order;
    }
    static uint32_t Entry(uint32_t list, uint32_t code) {
        return CtlFrameListGetItemFrameId(CtlViewGetPage(FrameGetChild(list, PVP_LIST_VIEW)), code);
    }
    static int32_t Selected(uint32_t list) {
        // Starts at -2 so that a message left unanswered is not taken for -1, no selection.
        int32_t code = -2;
        FrameSendMsg(list, PVP_LIST_MSG_SELECTED, nullptr, &code);
        return code;
    }
};

TEST_F(PvpTest, ItemListFiltersAndPutsMetRequirementsFirst) {
    const uint32_t list = MakeList(PVP_KIND_ITEMS, 0);
    // Both numbers lie below the 9 that row 279 asks for, so its requirement starts out unmet.
    CharCliAttribSet(CHARACTER, 47, 0, 3);
    Setup(list, CHARACTER, BOOTS_PAGE, PVP_ITEM_TYPE_NONE);
    EXPECT_EQ(Order(list), (std::vector<int32_t>{-1, 14, 279}))
        << "nothing equipped: the empty entry is hidden; an item without a requirement counts "
           "with the unmet";
    PvpEntryState state = {};
    FrameSendMsg(Entry(list, 279), PVP_ENTRY_MSG_STATE, nullptr, &state);
    EXPECT_EQ(state.unmet, 1u);
    // Raising the attribute re-sorts on the attribute event.
    CharCliAttribSet(CHARACTER, 47, 9, 9);
    // The list rechecks its entries and sorts again: 279 now meets its requirement and passes 14,
    // which has none and keeps sorting with the unmet.
    FrameBroadcastMsg(UI_MSG_CHAR_ATTRIB, nullptr, nullptr);
    EXPECT_EQ(Order(list), (std::vector<int32_t>{-1, 279, 14}));
    FrameSendMsg(Entry(list, 279), PVP_ENTRY_MSG_STATE, nullptr, &state);
    EXPECT_EQ(state.unmet, 0u);
    // Another profession keeps only the items of any profession; a chapter outside the
    // content drops its items.
    Setup(list, CHARACTER, BOOTS_PAGE, PVP_ITEM_TYPE_NONE, 3);
    // Row 279 is bound to profession 10 and drops out; the changed profession is also what gets
    // this setup past the list's early return.
    EXPECT_EQ(Order(list), (std::vector<int32_t>{-1, 14}));
    MissionCliGetContext()->contentMasks[1] = ~0x4u; // chapter 2 (row 14's) left out
    // Profession 10 after 3 is a change, so the list is filled anew and reads the new content
    // mask.
    Setup(list, CHARACTER, BOOTS_PAGE, PVP_ITEM_TYPE_NONE);
    EXPECT_EQ(Order(list), (std::vector<int32_t>{-1, 279}));
}

// For an agent that is not the controlled one, pages from type 3 up get no table rows, and the
// empty entry shows as soon as something is equipped.
TEST_F(PvpTest, AHerosBootsPageHasOnlyTheEmptyEntry) {
    m_world->Item(70, 16);
    ItemCliItem* boots = ItemCliFindItem(70);
    ItemCliBag* bag = ItemCliNewBag(950, ITEM_BAG_TYPE_EQUIP, ITEM_BAG_SLOTS, 9);
    ItemCliInventory* heroes = ItemCliFindInventory(HERO_INVENTORY);
    // The links are set by hand in both directions, item to bag and slot to item, and the
    // inventory is told of its equipment bag, so that the hero's slot 4 answers with item 70.
    bag->inventory = heroes;
    heroes->equip = bag;
    boots->holding = bag;
    boots->slot = BOOTS_SLOT;
    bag->slots[BOOTS_SLOT] = boots;
    const uint32_t list = MakeList(PVP_KIND_ITEMS, 0);
    Setup(list, HERO, BOOTS_PAGE, PVP_ITEM_TYPE_NONE);
    EXPECT_EQ(Order(list), (std::vector<int32_t>{0})) << "shown: the hero wears boots";
    PvpEntryState state = {};
    FrameSendMsg(Entry(list, 0), PVP_ENTRY_MSG_STATE, nullptr, &state);
    EXPECT_EQ(state.item, 70u);
}

TEST_F(PvpTest, TheEmptyEntryFollowsTheSlot) {
    ItemCliBag* bag = ItemCliNewBag(951, ITEM_BAG_TYPE_EQUIP, ITEM_BAG_SLOTS, 9);
    ItemCliInventory* own = ItemCliFindInventory(invtest::OWNER);
    bag->inventory = own;
    own->equip = bag;
    // Puts an item into slot 4 and then broadcasts the event. The order matters: on the event the
    // list looks up the slot's item, while the empty entry takes the item id from the record,
    // whose words are inventory, item and slot.
    const auto wear = [&](uint32_t id, uint32_t flags) {
        ItemCliItem* item = m_world->Item(id, 16, flags);
        item->holding = bag;
        item->slot = 4;
        bag->slots[4] = item;
        const uint32_t record[4] = {invtest::OWNER, id, 4, 1};
        FrameBroadcastMsg(ITEM_EVENT_EQUIPPED, record, nullptr);
    };
    const uint32_t list = MakeList(PVP_KIND_ITEMS, 0);
    Setup(list, CHARACTER, BOOTS_PAGE, PVP_ITEM_TYPE_NONE);
    // The argument is the code itself, so null asks for code 0, the empty entry. It is hidden, and
    // the list falls to its first shown entry.
    FrameSendMsg(list, PVP_LIST_MSG_SELECT, nullptr, nullptr);
    EXPECT_EQ(Selected(list), 14) << "the hidden empty entry cannot be chosen";
    // Boots made as PvP items show as the empty entry, which takes the new item.
    wear(72, ITEM_FLAG_PVP | 0x10);
    EXPECT_EQ(Order(list).front(), 0);
    PvpEntryState state = {};
    FrameSendMsg(Entry(list, 0), PVP_ENTRY_MSG_STATE, nullptr, &state);
    EXPECT_EQ(state.item, 72u);
    FrameSendMsg(list, PVP_LIST_MSG_SELECT, nullptr, nullptr);
    EXPECT_EQ(Selected(list), 0);
    // Plain boots hide it again; the selection moves to the first shown entry, told.
    wear(73, 0);
    EXPECT_EQ(Order(list).front(), -1);
    EXPECT_EQ(Selected(list), 14);
}

TEST_F(PvpTest, UpgradeListsOwnedFirstBySortWordAndLockedCannotBeSelected) {
    const uint32_t list = MakeList(PVP_KIND_UPGRADE_A, 1);
    // Owned before the setup, since the fill sorts by ownership as it stands at that moment.
    Own(8);
    Own(9);
    Setup(list, CHARACTER, 0, 5); // a weapon of type 5 takes upgrade types 5, 37, 38, 40
    const std::vector<int32_t> order = Order(list);
    // The empty entry and the two owned unlocks make three.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], 0) << "the empty entry first";
    bool seenLocked = false;
    uint32_t lastSort = 0;
    for (size_t i = 1; i < order.size(); ++i) {
        const uint32_t unlock = uint32_t(order[i]);
        const ConstPvpUnlockRow* row = ConstItemPvpGetUnlock(unlock);
        EXPECT_TRUE(row->kind & PVP_KIND_UPGRADE_A) << unlock;
        EXPECT_TRUE(PvpItemUpgradeFits(5, row->itemType)) << unlock;
        EXPECT_FALSE(row->flags & CONST_PVP_UNLOCK_HIDDEN) << unlock;
        const bool locked = PvpItemIsUnlockLocked(unlock);
        // The sort words ascend within the owned and start over within the locked, so the lower
        // bound goes back to 0 at the first locked entry.
        if (locked && !seenLocked)
            seenLocked = true, lastSort = 0;
        EXPECT_FALSE(seenLocked && !locked) << "owned before unowned: " << unlock;
        EXPECT_GE(row->sort, lastSort) << unlock;
        lastSort = row->sort;
    }
    EXPECT_EQ(order[1], 8);
    EXPECT_EQ(order[2], 9);
    // A locked upgrade is listed disabled and never shows as selected.
    const uint32_t locked = uint32_t(order.back());
    ASSERT_TRUE(PvpItemIsUnlockLocked(locked));
    EXPECT_FALSE(FrameIsEnabled(Entry(list, locked)));
    // The list finds the entry and passes the selection on, but a locked entry refuses the mark,
    // so its state stays unselected.
    FrameSendMsg(list, PVP_LIST_MSG_SELECT, reinterpret_cast<const void*>(uintptr_t(locked)),
                 nullptr);
    PvpEntryState state = {};
    FrameSendMsg(Entry(list, locked), PVP_ENTRY_MSG_STATE, nullptr, &state);
    EXPECT_EQ(state.selected, 0u);
    // An item type nothing fits: no entries at all.
    Setup(list, CHARACTER, 0, 10);
    // Starts at 9 so that the 0 read below must have been written by the list. With no upgrade
    // added, the list leaves out the empty entry too.
    uint32_t has = 9;
    FrameSendMsg(list, PVP_LIST_MSG_HAS_ENTRIES, nullptr, &has);
    EXPECT_EQ(has, 0u);
    EXPECT_TRUE(Order(list).empty());
}

// A fill works out each entry's order key once; a re-sort on an event asks again at every
// compare: both give the same order, and a change between them reaches the list.
TEST_F(PvpTest, AFillAndAReSortGiveTheSameOrder) {
    const uint32_t upgrades = MakeList(PVP_KIND_UPGRADE_A, 1);
    Own(8);
    Own(9);
    Setup(upgrades, CHARACTER, 0, 5);
    const std::vector<int32_t> filled = Order(upgrades);
    ASSERT_GE(filled.size(), 4u);
    FrameBroadcastMsg(UI_MSG_PVP_UNLOCKED, nullptr, nullptr);
    EXPECT_EQ(Order(upgrades), filled) << "nothing changed";
    const int32_t bought = filled.back();
    ASSERT_TRUE(PvpItemIsUnlockLocked(uint32_t(bought)));
    // Owning the last, locked unlock moves nothing by itself; the broadcast on the next line makes
    // the list sort again.
    Own(uint32_t(bought));
    FrameBroadcastMsg(UI_MSG_PVP_UNLOCKED, nullptr, nullptr);
    const std::vector<int32_t> resorted = Order(upgrades);
    EXPECT_NE(resorted, filled);
    // The empty entry, 8, 9 and the unlock bought fill places 0 to 3, in whichever order their
    // sort words give.
    EXPECT_LT(std::find(resorted.begin(), resorted.end(), bought) - resorted.begin(), 4)
        << "an unlock bought joins the owned";
    // Ownership belongs to the account and not to the agent, so the hero's fill must come out in
    // the same order.
    Setup(upgrades, HERO, 0, 5); // another agent: filled again
    EXPECT_EQ(Order(upgrades), resorted);

    const uint32_t items = MakeList(PVP_KIND_ITEMS, 0);
    CharCliAttribSet(CHARACTER, 47, 9, 9);
    Setup(items, CHARACTER, BOOTS_PAGE, PVP_ITEM_TYPE_NONE);
    EXPECT_EQ(Order(items), (std::vector<int32_t>{-1, 279, 14}));
    CharCliAttribSet(CHARACTER, 47, 0, 3);
    FrameBroadcastMsg(UI_MSG_CHAR_ATTRIB, nullptr, nullptr);
    EXPECT_EQ(Order(items), (std::vector<int32_t>{-1, 14, 279}));
    // Going over profession 3 forces a real refill: repeating the setup of profession 10 straight
    // away would return early and prove nothing about the fill.
    Setup(items, CHARACTER, BOOTS_PAGE, PVP_ITEM_TYPE_NONE, 3);
    Setup(items, CHARACTER, BOOTS_PAGE, PVP_ITEM_TYPE_NONE);
    EXPECT_EQ(Order(items), (std::vector<int32_t>{-1, 14, 279}));
}

// A new entry leaves an empty description's control without text; texts redone set every
// text: both show each entry's name and description, the description only when it has text.
TEST_F(PvpTest, AnEntrysTextsAreTheSameMadeAndRedone) {
    // Boots made as PvP items, with a description line, show in the item list's empty entry.
    ItemCliBag* bag = ItemCliNewBag(951, ITEM_BAG_TYPE_EQUIP, ITEM_BAG_SLOTS, 9);
    ItemCliInventory* own = ItemCliFindInventory(invtest::OWNER);
    bag->inventory = own;
    own->equip = bag;
    ItemCliItem* boots =
        m_world->Item(72, 16, ITEM_FLAG_PVP | 0x10, 1, {ITEM_MOD_DESCRIPTION << 20 | 5});
    boots->holding = bag;
    boots->slot = BOOTS_SLOT;
    bag->slots[BOOTS_SLOT] = boots;
    const uint32_t items = MakeList(PVP_KIND_ITEMS, 0);
    const uint32_t upgrades = MakeList(PVP_KIND_UPGRADE_A, 1);
    Own(8);
    Setup(items, CHARACTER, BOOTS_PAGE, PVP_ITEM_TYPE_NONE);
    Setup(upgrades, CHARACTER, 0, 5);
    Step();
    Step();
    // What an entry shows, with a defaulted comparison so that whole lists can be compared before
    // and after the texts are redone.
    struct Seen {
        std::u16string name, description;
        bool shown;
        bool operator==(const Seen&) const = default;
    };
    const auto seen = [&](uint32_t list, bool upgrade) {
        std::vector<Seen> all;
        for (int32_t code : Order(list)) {
            // Order gives -1 for a hidden entry, and the empty one, code 0, is the one that can be
            // hidden here.
            code = std::max(code, 0); // the empty entry
            const uint32_t entry = Entry(list, uint32_t(code));
            Seen one = {};
            CtlTextGetCodedText(FrameGetChild(entry, 1), &one.name);
            CtlTextGetCodedText(FrameGetChild(entry, 2), &one.description);
            one.shown = FrameIsShown(FrameGetChild(entry, 2));
            const char16_t* name = nullptr;
            const char16_t* text = nullptr;
            // The expected texts are asked for in the same four cases the entry itself tells
            // apart: worn item, bare empty entry, upgrade and PvP item.
            if (code == 0 && !upgrade)
                ItemCliFormatItemTextQty(72, 0, 0x100, &name, &text);
            else if (code == 0)
                name = TextEncode(410);
            else if (upgrade)
                AccountCliGetUnlockText(uint32_t(code), 0, &name, &text);
            else
                ItemCliFormatPvpItemName(uint32_t(code), 0, &name, &text);
            EXPECT_EQ(one.name, name ? std::u16string(name) : u"") << code;
            EXPECT_EQ(one.description, text ? std::u16string(text) : u"") << code;
            EXPECT_EQ(one.shown, !one.description.empty()) << code;
            all.push_back(one);
        }
        return all;
    };
    const std::vector<Seen> madeItems = seen(items, false);
    const std::vector<Seen> madeUpgrades = seen(upgrades, true);
    ASSERT_FALSE(madeItems.empty());
    EXPECT_FALSE(madeItems.front().description.empty()) << "the worn boots' description";
    // Redone: the empty entry on the slot's item equipped again, the upgrades on a re-check.
    const uint32_t record[4] = {invtest::OWNER, 72, BOOTS_SLOT, 1};
    FrameBroadcastMsg(ITEM_EVENT_EQUIPPED, record, nullptr);
    // An upgrade entry redoes its texts on a recheck even when its lock is unchanged.
    FrameSendMsg(upgrades, PVP_LIST_MSG_RECHECK, nullptr, nullptr);
    Step();
    EXPECT_EQ(seen(items, false), madeItems);
    EXPECT_EQ(seen(upgrades, true), madeUpgrades);
}

// Unlocks 32 and 33 share word 1 as bits 0 and 1, so owning one must not unlock the other. 389 is
// the last valid index and falls into word 12; 390 asserts.
TEST_F(PvpTest, OwnershipBits) {
    Own(33);
    EXPECT_FALSE(PvpItemIsUnlockLocked(33));
    EXPECT_TRUE(PvpItemIsUnlockLocked(32));
    EXPECT_TRUE(PvpItemIsUnlockLocked(389)) << "past the account's words";
    EXPECT_DEATH(PvpItemIsUnlockLocked(390), "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
}

TEST_F(PvpTest, SelectingAMissingCodeFallsToTheFirstShownWithNotice) {
    const uint32_t list = MakeList(PVP_KIND_ITEMS, 0);
    Setup(list, CHARACTER, BOOTS_PAGE, PVP_ITEM_TYPE_NONE);
    FrameSendMsg(list, PVP_LIST_MSG_SELECT, reinterpret_cast<const void*>(uintptr_t(279)), nullptr);
    EXPECT_EQ(Selected(list), 279);
    // No entry has code 300, so the list takes its first shown entry, 14, in place of keeping 279.
    FrameSendMsg(list, PVP_LIST_MSG_SELECT, reinterpret_cast<const void*>(uintptr_t(300)), nullptr);
    EXPECT_EQ(Selected(list), 14) << "the first shown entry";
    // A press on an entry selects it and tells the parent.
    FrameMouseMsg press = {0, 0, 5, 5, 0, 1, 0};
    // The press goes to the entry, not to the list, so the notification has to travel up through
    // the page and the view before the list selects 279.
    IFrameSend(Entry(list, 279), FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    EXPECT_EQ(Selected(list), 279);
}

} // namespace
