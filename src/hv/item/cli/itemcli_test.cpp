// The item client through the server's end of channel 0: inventories, bags, placing, shown
// states, weapon sets and gold from injected messages, the requests on the wire, and hostile
// messages that must leave the state as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/item/cli/itemclitest.h"

namespace {

// Drives the client's item state by injecting server messages, each a list of words led by its
// number, then checks the getters, the events announced and the bytes sent back. The fixture gives
// each of its tests a fresh link, a reset client and a recorder that appends announcements to
// s_events; tests clear that list just before the step whose events they compare. Most tests start
// from BuildInventory, so its ids, slots and amounts are the baseline for the expected numbers.
// The last test uses no link and reads a generated table directly.
struct Event {
    uint32_t id;
    std::vector<uint32_t> words;
    bool operator==(const Event& other) const { return id == other.id && words == other.words; }
};

// Global because the broadcast hook is a plain function without a fixture pointer. Events stay in
// the order they were announced, and comparisons against whole lists depend on that order.
std::vector<Event> s_events;

// Every item event is recorded with the words its id carries.
unsigned EventWords(uint32_t id) {
    // The count is how far Record reads into the sender's record, so a number too large reads past
    // its end and one too small hides words from the comparisons. An event id not listed here is
    // read as two words; one with a single-word record needs its own case.
    switch (id) {
    case ITEM_EVENT_PLACED:
    case ITEM_EVENT_EQUIPPED:
    case ITEM_EVENT_UNPLACED:
        return 4;
    case ITEM_EVENT_BAG_ADDED:
    case ITEM_EVENT_BAGS_SWAPPED:
    case ITEM_EVENT_BAG_RESIZED:
    case ITEM_EVENT_SET_MASK:
    case ITEM_EVENT_UNEQUIPPED:
        return 3;
    case ITEM_EVENT_ITEM_CHANGED:
    case ITEM_EVENT_DELETED:
    case ITEM_EVENT_EQUIP_SPEC:
        return 1;
    case ITEM_EVENT_354:
    case ITEM_EVENT_361:
        return 5;
    default:
        return 2;
    }
}

// Copies the words out at once, so later comparisons do not depend on the sender's record still
// existing.
void Record(uint32_t id, const void* record, void*) {
    const uint32_t* words = static_cast<const uint32_t*>(record);
    s_events.push_back({id, std::vector<uint32_t>(words, words + EventWords(id))});
}

// Message words are uintptr_t while event words are uint32_t. Being constexpr lets these ids stand
// in both kinds of braced list, since a constant that fits is not a narrowing error.
constexpr uintptr_t PLAYER = 7;
constexpr uintptr_t BACKPACK = 40, EQUIP = 41;
constexpr uintptr_t SWORD = 100, SHIELD = 101, AXE = 102, BAGITEM = 103;
constexpr uintptr_t TYPE_SWORD = 27, TYPE_SHIELD = 24, TYPE_AXE = 2; // weapon, off-hand, weapon

class ItemCli : public ::testing::Test {
protected:
    // The reset comes before the recorder is installed, so nothing it might announce is recorded,
    // and the list is emptied last because it outlives each test.
    void SetUp() override {
        m_link = ItemCliOpenTestLink();
        ItemCliReset();
        ItemCliSetBroadcastForTest(Record);
        s_events.clear();
    }
    // The reverse care on the way out: the recorder is unhooked before the reset, and the link
    // stays open until the client state has been cleared.
    void TearDown() override {
        ItemCliSetBroadcastForTest(nullptr);
        ItemCliReset();
        ItemCliCloseTestLink(m_link);
    }
    // Sends the file id with its top bit set, which the client strips: the sword, item 100, is
    // sent as 0x80000000 | 5100 and reads back as 5100. The assertion here ends only this helper
    // on failure, not the test that called it.
    void Describe(uintptr_t item, uintptr_t type, uintptr_t flags = 0) {
        ASSERT_TRUE(
            m_link->Inject({349, item, 0x80000000u | (5000 + item), type, 0, 0, 0, 0, flags, 10}));
    }
    // The scenario's inventory: 323, a backpack and an equipment bag (318), three weapons
    // described (349), the sword's details (351), placed (317), and gold (319).
    void BuildInventory() {
        // The last word, 0, makes this the player's own inventory; the test of foreign inventories
        // sends 1 instead.
        ASSERT_TRUE(m_link->Inject({323, PLAYER, 0}));
        // The backpack has 10 slots, so 0 to 9 are valid and a placement at slot 10 is refused.
        ASSERT_TRUE(m_link->Inject({318, PLAYER, 1, 0, BACKPACK, 10, 0}));
        ASSERT_TRUE(m_link->Inject({318, PLAYER, 2, 0, EQUIP, 9, 0}));
        // Items have to be described before they are placed, as a 317 naming an unknown item
        // changes nothing.
        Describe(SWORD, TYPE_SWORD);
        Describe(SHIELD, TYPE_SHIELD);
        Describe(AXE, TYPE_AXE, ITEM_FLAG_TWO_HANDED);
        // Definition 900, a stack of 3, a coded name and no codes. Only the sword gets details,
        // which is why it alone can be checked for quantity, name and price.
        ASSERT_TRUE(m_link->Inject({351, SWORD, 900, 3, uintptr_t(u"\x02F4"), 0}));
        ASSERT_TRUE(m_link->Inject({317, PLAYER, SWORD, BACKPACK, 2}));
        ASSERT_TRUE(m_link->Inject({319, PLAYER, 250}));
        // Drops the announcements of the setup, so a test sees only those of its own messages.
        s_events.clear();
    }
    TestMsgLink* m_link = nullptr;
};

TEST_F(ItemCli, InventoryFromTheServersMessages) {
    BuildInventory();
    EXPECT_EQ(ItemCliGetPlayerInventoryId(), PLAYER);
    EXPECT_EQ(ItemCliGetBagId(0), BACKPACK);
    EXPECT_EQ(ItemCliGetBagSlotCount(0), 10u);
    EXPECT_EQ(ItemCliGetBagItemCount(0), 1u);
    // The bag slot (0) is the bag's place in the inventory; the item slot (2) is the place inside
    // that bag.
    EXPECT_EQ(ItemCliGetItemBagSlot(SWORD), 0u);
    EXPECT_EQ(ItemCliGetItemSlot(SWORD), 2u);
    EXPECT_TRUE(ItemCliIsInInventory(SWORD));
    EXPECT_EQ(ItemCliGetItemInventoryId(SWORD), PLAYER);
    EXPECT_EQ(ItemCliGetGold(), 250u);
    EXPECT_EQ(ItemCliGetQuantity(SWORD), 3u);
    EXPECT_EQ(std::u16string(ItemCliGetBaseName(SWORD)), u"\x02F4");
    const ItemCliData* data = ItemCliGetData(SWORD);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->fileId, 5000 + SWORD); // top bit cleared
    EXPECT_EQ(data->type, TYPE_SWORD);
    EXPECT_EQ(data->definition, 900u);
    // Id 151 was never described, so there is no record to return.
    EXPECT_EQ(ItemCliGetData(SHIELD + 50), nullptr);
}

TEST_F(ItemCli, MovingAndSwappingAnnounceEachStep) {
    BuildInventory();
    // A move is announced as two events: the first carries the slot left, 2, and the second the
    // slot entered, 5.
    ASSERT_TRUE(m_link->Inject({330, PLAYER, SWORD, BACKPACK, 5}));
    const std::vector<Event> moved = {{ITEM_EVENT_UNPLACED, {PLAYER, SWORD, 0, 2}},
                                      {ITEM_EVENT_PLACED, {PLAYER, SWORD, 0, 5}}};
    EXPECT_EQ(s_events, moved);
    ASSERT_TRUE(m_link->Inject({317, PLAYER, SHIELD, BACKPACK, 0}));
    s_events.clear();
    // The sword is in slot 5 and the shield in slot 0, so the exchange leaves them in 0 and 5 with
    // the bag's count still 2.
    ASSERT_TRUE(m_link->Inject({337, PLAYER, SWORD, SHIELD}));
    EXPECT_EQ(ItemCliGetItemSlot(SWORD), 0u);
    EXPECT_EQ(ItemCliGetItemSlot(SHIELD), 5u);
    EXPECT_EQ(ItemCliGetBagItemCount(0), 2u);
    // 322 closes the gaps in the bag: the sword already sits in slot 0, so the shield moves from 5
    // to 1.
    ASSERT_TRUE(m_link->Inject({322, PLAYER, BACKPACK}));
    EXPECT_EQ(ItemCliGetItemSlot(SHIELD), 1u);
    ASSERT_TRUE(m_link->Inject({332, PLAYER, SWORD}));
    EXPECT_FALSE(ItemCliIsInInventory(SWORD));
    EXPECT_EQ(ItemCliGetBagItemCount(0), 1u);
}

TEST_F(ItemCli, EquipmentShownStatesAndWeaponSets) {
    BuildInventory();
    // A two-handed weapon hides the off-hand; taking it away shows the off-hand again.
    ASSERT_TRUE(m_link->Inject({317, PLAYER, SHIELD, EQUIP, 1}));
    ASSERT_TRUE(m_link->Inject({317, PLAYER, AXE, EQUIP, 0}));
    // Starts at a value the getter does not use, so the check for 0 also proves that it was
    // written.
    int shown = -1;
    // A hidden item is still returned as equipped; only the shown value tells that it is not
    // visible.
    EXPECT_EQ(ItemCliGetEquippedItem(PLAYER, 1, &shown), SHIELD);
    EXPECT_EQ(shown, 0);
    // Bit n of the mask stands for weapon set n. Equipping into slots 0 and 1 fills the current
    // set, 0, so both items have mask 1, the hidden shield included.
    EXPECT_EQ(ItemCliGetSetMask(AXE), 1u);
    EXPECT_EQ(ItemCliGetSetMask(SHIELD), 1u);
    ItemCliWeaponSet set = {};
    ItemCliGetWeaponSet(0, &set);
    EXPECT_EQ(set.weapon, AXE);
    EXPECT_EQ(set.offHand, 0u); // hidden by the two-handed weapon
    s_events.clear();
    ASSERT_TRUE(m_link->Inject({332, PLAYER, AXE}));
    EXPECT_EQ(ItemCliGetEquippedItem(PLAYER, 1, &shown), SHIELD);
    EXPECT_EQ(shown, 1);
    // The words are inventory, item, equipment slot 1 and shown state 1. The event is searched for
    // rather than compared as a whole list, because removing the axe announces other events too.
    const Event reshown = {ITEM_EVENT_EQUIPPED, {PLAYER, SHIELD, 1, 1}};
    EXPECT_NE(std::find(s_events.begin(), s_events.end(), reshown), s_events.end());
    EXPECT_EQ(ItemCliGetSetMask(AXE), 0u);
    // 326 with the same two items announces only the set.
    ASSERT_TRUE(m_link->Inject({326, PLAYER, 2, SWORD, SHIELD}));
    // The first 326 changed the contents of set 2, and those announcements are not the point here.
    // Only the repeat is compared.
    s_events.clear();
    ASSERT_TRUE(m_link->Inject({326, PLAYER, 2, SWORD, SHIELD}));
    const std::vector<Event> only = {{ITEM_EVENT_SET_CHANGED, {PLAYER, 2}}};
    EXPECT_EQ(s_events, only);
    ASSERT_TRUE(m_link->Inject({327, PLAYER, 2}));
    EXPECT_EQ(ItemCliGetCurrentWeaponSet(), 2u);
    // A held item hides both hands.
    ASSERT_TRUE(m_link->Inject({336, PLAYER, SWORD}));
    // Set 2 holds the same shield, so slot 1 still returns it after the switch, now with shown
    // back at 0.
    EXPECT_EQ(ItemCliGetEquippedItem(PLAYER, 1, &shown), SHIELD);
    EXPECT_EQ(shown, 0);
}

TEST_F(ItemCli, ForeignInventoriesKeepNoWeaponSets) {
    // A last word of 1 makes inventory 9 someone else's, so the client still has no player
    // inventory at the end.
    ASSERT_TRUE(m_link->Inject({323, 9, 1}));
    Describe(SWORD, TYPE_SWORD);
    s_events.clear();
    ASSERT_TRUE(m_link->Inject({326, 9, 0, SWORD, 0}));
    ASSERT_TRUE(m_link->Inject({327, 9, 1}));
    // The weapon set and the set switch for inventory 9 are dropped without an event, and the
    // sword gets no set bit.
    EXPECT_TRUE(s_events.empty());
    EXPECT_EQ(ItemCliGetSetMask(SWORD), 0u);
    EXPECT_FALSE(ItemCliHasPlayerInventory());
}

TEST_F(ItemCli, GoldAddsAndTakesWithWrapAround) {
    BuildInventory();
    // The rows build on each other and must stay in order. Carried gold goes 250 + 50 = 300, then
    // 300 - 400 wraps to 4294967196 as a uint32_t; stored gold goes from 0 to 1000 to 999. Both
    // amounts are checked in each row, so a message that touched the wrong one would fail.
    const struct {
        uintptr_t msg, amount;
        uint32_t event, carried, stored;
    } steps[] = {
        {319, 50, ITEM_EVENT_GOLD, 300, 0},
        {334, 400, ITEM_EVENT_GOLD, 300u - 400u, 0},
        {320, 1000, ITEM_EVENT_STORAGE_GOLD, 300u - 400u, 1000},
        {335, 1, ITEM_EVENT_STORAGE_GOLD, 300u - 400u, 999},
    };
    for (const auto& step : steps) {
        s_events.clear();
        ASSERT_TRUE(m_link->Inject({step.msg, PLAYER, step.amount}));
        EXPECT_EQ(ItemCliGetGold(), step.carried) << step.msg;
        EXPECT_EQ(ItemCliGetStorageGold(), step.stored) << step.msg;
        // Must stop the test on failure, since the next line indexes the first event.
        ASSERT_EQ(s_events.size(), 1u);
        EXPECT_EQ(s_events[0].id, step.event);
    }
}

TEST_F(ItemCli, BagsSwapResizeAndLeave) {
    BuildInventory();
    // Swapping with an empty bag slot moves the backpack there with its contents, so the sword's
    // bag slot follows from 0 to 3.
    ASSERT_TRUE(m_link->Inject({331, PLAYER, 0, 3}));
    EXPECT_EQ(ItemCliGetBagId(0), 0u);
    EXPECT_EQ(ItemCliGetBagId(3), BACKPACK);
    EXPECT_EQ(ItemCliGetItemBagSlot(SWORD), 3u);
    s_events.clear();
    // Swapping a bag slot with itself announces nothing.
    ASSERT_TRUE(m_link->Inject({331, PLAYER, 2, 2}));
    EXPECT_TRUE(s_events.empty());
    // Shrinking below an occupied slot takes the item out.
    ASSERT_TRUE(m_link->Inject({328, PLAYER, BACKPACK, 2}));
    // Two slots leave 0 and 1 valid; the sword was in slot 2 and so falls out, which also brings
    // the item count to 0.
    EXPECT_EQ(ItemCliGetBagSlotCount(3), 2u);
    EXPECT_FALSE(ItemCliIsInInventory(SWORD));
    EXPECT_EQ(ItemCliGetBagItemCount(3), 0u);
    ASSERT_TRUE(m_link->Inject({333, PLAYER, BACKPACK}));
    EXPECT_EQ(ItemCliGetBagId(3), 0u);
}

TEST_F(ItemCli, BagItemsProvideAndStowBags) {
    BuildInventory();
    Describe(BAGITEM, ITEM_TYPE_BAG);
    ASSERT_TRUE(m_link->Inject({317, PLAYER, BAGITEM, BACKPACK, 4}));
    ASSERT_TRUE(m_link->Inject({325, PLAYER, 1, 50, 5, BAGITEM}));
    // The bag item has left backpack slot 4 to provide bag 50. It now lies in no bag, so its own
    // bag slot reads as ITEM_BAG_SLOTS, the value for none.
    EXPECT_EQ(ItemCliGetBagItemInSlot(1), BAGITEM);
    EXPECT_EQ(ItemCliGetBagSlotCount(1), 5u);
    EXPECT_EQ(ItemCliGetItemBagSlot(BAGITEM), ITEM_BAG_SLOTS);
    // The count starts at 9 so that the 0 must have been written. It is the number of items in the
    // bag, not its size of 5.
    uint32_t bagSlot = 0, count = 9;
    ItemCliGetBagSlotOfBagItem(BAGITEM, &bagSlot, &count);
    EXPECT_EQ(bagSlot, 1u);
    EXPECT_EQ(count, 0u);
    // Stowing reverses this: bag 50 disappears from bag slot 1 and its item becomes an ordinary
    // item in backpack slot 7.
    ASSERT_TRUE(m_link->Inject({338, PLAYER, BAGITEM, BACKPACK, 7}));
    EXPECT_EQ(ItemCliGetBagId(1), 0u);
    EXPECT_EQ(ItemCliGetItemSlot(BAGITEM), 7u);
    EXPECT_TRUE(ItemCliIsInInventory(BAGITEM));
}

TEST_F(ItemCli, DescribingAgainKeepsPlacementAndReplacingDoesNot) {
    BuildInventory();
    // The price serves as a marker: it survives a second 349 for the same item but not a
    // replacement by 350.
    ASSERT_TRUE(m_link->Inject({340, SWORD, 77}));
    s_events.clear();
    Describe(SWORD, TYPE_SWORD);
    const std::vector<Event> changed = {{ITEM_EVENT_ITEM_CHANGED, {SWORD}}};
    EXPECT_EQ(s_events, changed);
    EXPECT_TRUE(ItemCliIsInInventory(SWORD));
    EXPECT_EQ(ItemCliGetPrice(SWORD), 77u);
    // Describing again keeps place and price but drops the details until a new 351 or similar
    // message brings them.
    EXPECT_FALSE(ItemCliIsDetailHigh(SWORD));
    // 350 takes the old item out of its bag before forgetting it.
    ASSERT_TRUE(m_link->Inject({350, SWORD, 6000, TYPE_SWORD, 0, 0, 0, 0, 0, 1}));
    EXPECT_FALSE(ItemCliIsInInventory(SWORD));
    EXPECT_EQ(ItemCliGetBagItemCount(0), 0u);
    EXPECT_EQ(ItemCliGetPrice(SWORD), 0u);
    // With 0 first and an item second, 348 deletes that item, and its id no longer validates.
    ASSERT_TRUE(m_link->Inject({348, 0, SWORD}));
    EXPECT_FALSE(ItemCliValidate(SWORD));
}

TEST_F(ItemCli, EventOnlyMessages) {
    // Each case pairs the injected words with the complete list of events expected. 346 and 348
    // announce a match only when both words are equal and not zero, 315 reports its value for a
    // first word of 3 but not 2, and 339 passes on two of its three words.
    const struct {
        std::vector<uintptr_t> slots;
        std::vector<Event> events;
    } cases[] = {
        {{309, 5}, {{ITEM_EVENT_VALUE_309, {5, 0}}}},
        {{315, 3, 9}, {{ITEM_EVENT_VALUE_315, {0, 9}}}},
        {{315, 2, 9}, {}},
        {{346, 0, 0}, {}},
        {{346, 4, 4}, {{ITEM_EVENT_MATCH_346, {4, 0}}}},
        {{348, 0, 0}, {}},
        {{348, 6, 6}, {{ITEM_EVENT_MATCH_348, {6, 0}}}},
        {{355}, {{ITEM_EVENT_355, {0, 0}}}},
        {{339, 1, 2, 3}, {{ITEM_EVENT_339, {1, 2}}}},
    };
    for (const auto& c : cases) {
        s_events.clear();
        ASSERT_TRUE(m_link->Inject(c.slots.data(), unsigned(c.slots.size())));
        EXPECT_EQ(s_events, c.events) << c.slots[0];
    }
}

TEST_F(ItemCli, HostileMessagesLeaveTheStateAsItWas) {
    BuildInventory();
    // Each message breaks one condition. They run against one shared inventory, so a case that
    // slipped through would also disturb the ones after it.
    const std::vector<uintptr_t> cases[] = {
        {317, PLAYER, SHIELD, BACKPACK, 2},                           // occupied slot
        {317, PLAYER, SHIELD, BACKPACK, 10},                          // past the bag's end
        {317, PLAYER, 555, BACKPACK, 3},                              // unknown item
        {317, 99, SHIELD, BACKPACK, 3},                               // unknown inventory
        {317, PLAYER, SHIELD, 777, 3},                                // unknown bag
        {323, PLAYER, 0},                                             // existing inventory
        {332, PLAYER, SHIELD},                                        // item in no inventory
        {326, PLAYER, 4, SWORD, 0},                                   // weapon set 4
        {327, PLAYER, 9},                                             // weapon set 9
        {331, PLAYER, 0, 6},                                          // not a basic bag slot
        {349, 1u << 20, 1, 1, 0, 0, 0, 0, 0, 0},                      // id past the table's bound
        {349, 200, 0, 1, 0, 0, 0, 0, 0, 0},                           // zero file id
        {351, SWORD, 1, 1, uintptr_t(u"x"), 1, ITEM_CODE_TERMINATOR}, // terminator sent
        {311, 33, 0, uintptr_t(u""), uintptr_t(u""), uintptr_t(u""), uintptr_t(u"")},
        {311, 0, 18, uintptr_t(u""), uintptr_t(u""), uintptr_t(u""), uintptr_t(u"")},
        {330, PLAYER, SWORD, BACKPACK, 99}, // past the bag's end
        {337, PLAYER, SWORD, SHIELD},       // shield in no bag
        {338, PLAYER, SWORD, BACKPACK, 3},  // sword provides no bag
    };
    for (const auto& c : cases) {
        s_events.clear();
        // Injecting succeeds even for a refused message, so the refusal can be seen only in the
        // missing events and the unchanged state below.
        ASSERT_TRUE(m_link->Inject(c.data(), unsigned(c.size()))) << c[0];
        EXPECT_TRUE(s_events.empty()) << c[0];
        EXPECT_EQ(ItemCliGetItemSlot(SWORD), 2u) << c[0];
        EXPECT_EQ(ItemCliGetBagItemCount(0), 1u) << c[0];
        EXPECT_FALSE(ItemCliIsInInventory(SHIELD)) << c[0];
        // The sword's details from the setup must survive the refused 351.
        EXPECT_TRUE(ItemCliIsDetailHigh(SWORD)) << c[0];
        EXPECT_EQ(ItemCliGetCurrentWeaponSet(), 0u) << c[0];
        // The two refused 349 messages must not have created their items, neither id 1048576 nor
        // id 200.
        EXPECT_FALSE(ItemCliValidate(1u << 20)) << c[0];
        EXPECT_FALSE(ItemCliValidate(200)) << c[0];
        EXPECT_EQ(ItemCliCheckState(), nullptr) << c[0];
    }
}

TEST_F(ItemCli, FreedRecordsAreNotReachedAgain) {
    BuildInventory();
    // A bag replaced by id while its inventory still holds it (318), a deleted item still in
    // a bag and a weapon set (353, 348), and an inventory destroyed under its equipment bag.
    ASSERT_TRUE(m_link->Inject({318, PLAYER, 1, 0, BACKPACK, 4, 0}));
    // Reusing id 40 replaced the bag. The sword must have been taken out of the old one first, or
    // it would still point at a freed record.
    EXPECT_EQ(ItemCliCheckState(), nullptr);
    EXPECT_EQ(ItemCliGetBagSlotCount(0), 4u);
    EXPECT_FALSE(ItemCliIsInInventory(SWORD));
    ASSERT_TRUE(m_link->Inject({317, PLAYER, SWORD, EQUIP, 0}));
    // The sword is now referenced from both the equipment bag and weapon set 0, so replacing it
    // next has to clear two places.
    EXPECT_EQ(ItemCliGetSetMask(SWORD), 1u);
    ASSERT_TRUE(m_link->Inject(
        {353, SWORD, 7000, TYPE_SWORD, 0, 0, 0, 0, 0, 1, 1, 1, uintptr_t(u"New"), 0}));
    EXPECT_EQ(ItemCliCheckState(), nullptr);
    int shown = 0;
    EXPECT_EQ(ItemCliGetEquippedItem(PLAYER, 0, &shown), 0u);
    ItemCliWeaponSet set = {};
    ItemCliGetWeaponSet(0, &set);
    EXPECT_EQ(set.weapon, 0u);
    ASSERT_TRUE(m_link->Inject({317, PLAYER, SHIELD, EQUIP, 1}));
    // Destroys the inventory while the shield is equipped. The item itself lives on, belonging to
    // no inventory, and can still be deleted below.
    ASSERT_TRUE(m_link->Inject({324, PLAYER}));
    EXPECT_EQ(ItemCliGetItemInventoryId(SHIELD), 0u);
    EXPECT_FALSE(ItemCliHasPlayerInventory());
    ASSERT_TRUE(m_link->Inject({348, 0, SHIELD}));
    EXPECT_FALSE(ItemCliValidate(SHIELD));
    EXPECT_EQ(ItemCliCheckState(), nullptr);
}

TEST_F(ItemCli, EquipSpecAnswersTheRequest) {
    BuildInventory();
    ASSERT_TRUE(m_link->Inject({347, PLAYER, 1, 3, 12, 5, 1, 2, 3, 44}));
    EXPECT_FALSE(ItemCliIsEquipSpecReady(PLAYER)); // not asked for
    // An answer is accepted only after a request, so this must come before the second 347.
    ItemCliRequestEquipSpec(PLAYER);
    ASSERT_TRUE(m_link->Inject({347, PLAYER, 1, 3, 12, 2, 1, 2, 3, 44}));
    ItemCliEquipSpec spec = {};
    ASSERT_TRUE(ItemCliGetEquipSpec(PLAYER, &spec));
    EXPECT_EQ(spec.count, 1u);
    // The third word, 2, says how many of the three values after it count: 1, 2, 3 is stored as 1,
    // 2, 0. The final 44 is kept.
    const uint32_t entry[7] = {3, 12, 2, 1, 2, 0, 44};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(spec.entries[0][i], entry[i]) << i;
}

TEST_F(ItemCli, RequestsOnTheWire) {
    BuildInventory();
    m_link->ClientPlain();
    // Marks the end of what has been sent so far, so the comparison covers only the requests
    // below.
    const size_t before = m_link->ClientPlain().size();
    // Moving an item to its present place returns 0 and sends nothing, so the expected bytes begin
    // with the second move.
    EXPECT_EQ(ItemCliSendMoveItem(SWORD, 0, 2), 0); // where it already is
    EXPECT_EQ(ItemCliSendMoveItem(SWORD, 0, 4), 1);
    // Four different bytes make the byte order visible: 0x01020304 goes out as 4, 3, 2, 1.
    ItemCliSendGoldSplit(0x01020304, 5);
    const uint32_t dyes[] = {SWORD, SHIELD};
    ItemCliSendDye(AXE, 2, dyes);
    // Refused with 0, and no bytes may follow the dye request.
    EXPECT_EQ(ItemCliSendSplitStack(SWORD, 4, -1, 0), 0); // more than the stack of 3
    // u16 112, u32 item, u16 bag, u8 slot; u16 122, two u32; u16 104, u32 item, u16 count 2
    // and the two ids.
    const std::string wire = {112, 0,   100, 0,   0, 0, 40, 0, 4, 122, 0, 4, 3, 2,   1, 5, 0, 0,
                              0,   104, 0,   102, 0, 0, 0,  2, 0, 100, 0, 0, 0, 101, 0, 0, 0};
    // The move was asked for with bag slot 0 but carries bag id 40, as the client translates the
    // slot before sending. The expected string is built from a list of bytes because a literal
    // would be cut at its first zero.
    EXPECT_EQ(m_link->ClientPlain().substr(before), wire);
}

} // namespace

namespace {

const char16_t* const CODED_SWORD = u"\x02F4"; // string 500

// Copies the text, so it can be compared after the client has composed others. A null becomes a
// visible word, as constructing a string from a null pointer is undefined.
std::u16string Text(const char16_t* coded) {
    return coded ? std::u16string(coded) : std::u16string(u"(null)");
}

// Joins coded texts with the same append function the client library offers, and returns a copy
// because the buffer ends with this call.
std::u16string Join(std::initializer_list<const char16_t*> parts) {
    TextBuffer buffer;
    for (const char16_t* part : parts)
        TextAppendCodedToBuffer(&buffer, part);
    return std::u16string(buffer.Ptr());
}

} // namespace

TEST_F(ItemCli, DetailsComposeTheStoredTexts) {
    BuildInventory();
    // A code holds its modifier from bit 20 up and an argument from bit 8 up, so the 4 is stored
    // as 1024.
    const uint32_t line = (uint32_t(ITEM_MOD_SIGNED_527) << 20) | (4u << 8); // +4 of text 2372
    ASSERT_TRUE(m_link->Inject({351, SWORD, 900, 3, uintptr_t(CODED_SWORD), 1, line}));
    const char16_t* base = CODED_SWORD;
    // Parameters are given as a key and its value, and the list is closed by 0u. Here key 1
    // carries the quantity 3 and key 10 the base name.
    const std::u16string counted = Text(TextEncodeParams(2357, 1u, 3u, 10u, base, 0u));
    const std::u16string described = Join({TextEncodeParams(
        2364, 10u, TextEncodeParams(2436, 10u, TextEncode(2372), 1u, 4u, 0u), 0u)});
    // Stored with every part: colour markup, the item's colour used by a line (2367).
    const char16_t* stored = ItemCliGetItemName(SWORD, 3, 0);
    EXPECT_EQ(Text(stored), Text(TextEncodeParams(2367, 10u, counted.c_str(), 0u)));
    // The low two flags add the layers: 0 gives the bare base name, 2 adds the quantity and 3 also
    // wraps the result in the colour line. A last argument of 0 uses the item's own quantity,
    // while 5 overrides it.
    EXPECT_EQ(Text(ItemCliGetItemName(SWORD, 0, 0)), std::u16string(base));
    EXPECT_EQ(Text(ItemCliGetItemName(SWORD, 2, 0)), counted);
    EXPECT_EQ(Text(ItemCliGetItemName(SWORD, 2, 5)),
              Text(TextEncodeParams(2357, 1u, 5u, 10u, base, 0u)));
    // Flags 0xFF and quantity 0 read the stored texts without composing.
    const char16_t* name = nullptr;
    const char16_t* description = nullptr;
    ItemCliFormatItemText(SWORD, 0xFF, 0, 0, &name, &description);
    // Compares pointers, not text: the same address shows that the stored name was handed out.
    EXPECT_EQ(name, stored);
    EXPECT_EQ(Text(description), described);
    EXPECT_EQ(Text(ItemCliGetItemDescription(SWORD, 0xE5, 0)), described);
    // A custom text follows the description after a line break; 0xE5 asks for it.
    ASSERT_TRUE(m_link->Inject({313, SWORD, uintptr_t(u"Mine")}));
    EXPECT_EQ(Text(ItemCliGetItemDescription(SWORD, 0xE5 & ~ITEM_TEXT_CUSTOM, 0)), described);
    EXPECT_EQ(Text(ItemCliGetItemDescription(SWORD, 0xE5, 0)),
              Join({described.c_str(), TextEncode(2), TextEncodeParams(2503, 7u, u"Mine", 0u)}));
    // A new quantity recomposes the name for it; the single name stays.
    const char16_t* single = nullptr;
    // 0xFD is 0xFF without bit 2, the quantity flag, so this reads the name of a single item.
    ItemCliFormatItemText(SWORD, 0xFD, 0, 0, &single, nullptr);
    // Kept as a copy, because the quantity message that follows recomposes stored texts.
    const std::u16string singleBefore = Text(single);
    ASSERT_TRUE(m_link->Inject({312, SWORD, 5}));
    EXPECT_EQ(Text(ItemCliGetItemName(SWORD, 3, 0)),
              Text(TextEncodeParams(2367, 10u, TextEncodeParams(2357, 1u, 5u, 10u, base, 0u), 0u)));
    ItemCliFormatItemText(SWORD, 0xFD, 0, 0, &single, nullptr);
    EXPECT_EQ(Text(single), singleBefore);
    // A price marks the stored names (71729 after the name) until it is cleared.
    ASSERT_TRUE(m_link->Inject({340, SWORD, 20}));
    EXPECT_EQ(Text(ItemCliGetItemName(SWORD, 3, 0)),
              Join({TextEncodeParams(2367, 10u, TextEncodeParams(2357, 1u, 5u, 10u, base, 0u), 0u),
                    TextEncode(71729)}));
    ASSERT_TRUE(m_link->Inject({341, SWORD}));
    EXPECT_EQ(Text(ItemCliGetItemName(SWORD, 3, 0)),
              Text(TextEncodeParams(2367, 10u, TextEncodeParams(2357, 1u, 5u, 10u, base, 0u), 0u)));
    // Describing the item again forgets the texts until details come.
    Describe(SWORD, TYPE_SWORD);
    EXPECT_EQ(ItemCliGetItemName(SWORD, 3, 0), nullptr);
    // 3050 is split as 3 * 1000 + 50, giving the parameters 3 and 50.
    EXPECT_EQ(Text(ItemCliFormatGold(3050, 1)), Text(TextEncodeParams(2500, 1u, 3u, 2u, 50u, 0u)));
    // Comes last, after the final use of the encoded texts.
    TextRecycleBuffers();
}

// A base name that is not coded text would trip the encoders: the item keeps its details
// and is named by nothing.
TEST_F(ItemCli, BaseNamesThatAreNotCodedTextAreDropped) {
    BuildInventory();
    // Plain letters stand where coded text belongs, while the rest of the message is valid,
    // including one code that yields a description line.
    ASSERT_TRUE(m_link->Inject(
        {351, SWORD, 900, 3, uintptr_t(u"Sword"), 1, (uint32_t(ITEM_MOD_LINE_555) << 20) | 2}));
    EXPECT_TRUE(ItemCliIsDetailHigh(SWORD));
    EXPECT_EQ(ItemCliGetItemName(SWORD, 3, 0), nullptr);
    EXPECT_NE(ItemCliGetItemDescription(SWORD, 0xE5, 0), nullptr);
    // Asking for a quantity composes afresh instead of reading the stored name, and must also
    // return null.
    EXPECT_EQ(ItemCliGetItemName(SWORD, 0, 2), nullptr);
    TextRecycleBuffers();
}

TEST_F(ItemCli, ComponentsApplyToTheTypesTheyName) {
    BuildInventory();
    constexpr uintptr_t COMPONENT = 120;
    // Packs a type into a target code: for the sword's type 27 the low part is 27 << 8, or 0x1B00.
    const auto target = [](uint32_t type) {
        return uintptr_t((uint32_t(ITEM_MOD_TARGET_TYPE) << 20) | (type << 8));
    };
    const struct {
        uintptr_t type, flags, code;
        int applies;
    } cases[] = {
        {8, 0x10000, target(TYPE_SWORD), 1},
        {8, 0x10000, target(40), 1},                    // a group whose bit type 27 carries
        {8, 0x10000, target(4), 0},                     // another type
        {8, 0x10000 | 0x100000, target(TYPE_SWORD), 0}, // two kinds
        {8, 0, target(TYPE_SWORD), 0},                  // no kind
        {2, 0x10000, target(TYPE_SWORD), 0},            // not a component
        {8, 0x4000000, target(TYPE_SWORD), 0},          // the sword lacks flag 0x8000000
    };
    for (const auto& c : cases) {
        // 352 brings description and details in one message. Each round reuses the same id, so the
        // component is replaced and only the current row's type, flags and code count.
        ASSERT_TRUE(m_link->Inject({352, COMPONENT, 0x1000, c.type, 0, 0, 0, 0, c.flags, 10, 901, 1,
                                    uintptr_t(CODED_SWORD), 1, c.code}));
        EXPECT_EQ(ItemCliCanApplyComponent(SWORD, COMPONENT), c.applies)
            << "type " << c.type << " flags " << std::hex << c.flags;
    }
    EXPECT_EQ(ItemCliCanApplyComponent(SWORD, 999), 0);
    // The component still holds the last row. It cannot be applied to the sword, yet its code
    // names the sword's type, so the target is reported regardless.
    EXPECT_EQ(ItemCliGetComponentTargetType(COMPONENT), TYPE_SWORD);
    EXPECT_EQ(ItemCliGetComponentTargetType(SWORD), ITEM_TYPES); // not a component
    // Starts at 7 so that the 0 must have been written, even though there are no components to
    // report.
    uint32_t components = 7;
    EXPECT_EQ(ItemCliGetItemComponents(SWORD, &components), ITEM_COLORS);
    EXPECT_EQ(components, 0u);
    EXPECT_EQ(ItemCliGetDamageType(SWORD), ITEM_DAMAGE_NONE);
    TextRecycleBuffers();
}

// Generated rows come in three forms: a requirement, only a plain attribute bonus, no codes.
TEST(ItemCliPvp, RequirementsComeFromTheRowsCodes) {
    uint32_t attribute = 0, value = 0;
    // Row 1 carries a requirement (attribute 18, rank 9) before a plain bonus: the requirement.
    EXPECT_EQ(ItemCliGetPvpItemRequirement(1, &attribute, &value), 1);
    EXPECT_EQ(attribute, 18u);
    EXPECT_EQ(value, 9u);
    // The table is generated, so the test looks for the first row of each form instead of relying
    // on fixed row numbers.
    bool sawBonusOnly = false, sawNone = false;
    for (uint32_t row = 2; row < ITEM_PVP_ITEM_COUNT; ++row) {
        const ConstPvpItemRow* item = ConstItemPvpGetItem(row);
        // The count is tested first, since a row without codes has no first code to read.
        if (item->codeCount == 1 && ItemCodeModifier(item->codes[0]) == ITEM_MOD_ATTRIBUTE &&
            !sawBonusOnly) {
            sawBonusOnly = true;
            // The return value is 0 as there is no requirement, but the bonus's attribute and
            // value are still written. Callers must go by the return value, not by the outputs.
            EXPECT_EQ(ItemCliGetPvpItemRequirement(row, &attribute, &value), 0) << row;
            EXPECT_EQ(attribute, ItemCodeArg(item->codes[0])) << row;
            EXPECT_EQ(value, ItemCodeLow(item->codes[0])) << row;
        }
        if (item->codeCount == 0 && !sawNone) {
            sawNone = true;
            EXPECT_EQ(ItemCliGetPvpItemRequirement(row, &attribute, &value), 0) << row;
            // CONST_ATTRIBUTES, rather than 0, stands for no attribute here.
            EXPECT_EQ(attribute, CONST_ATTRIBUTES) << row;
            EXPECT_EQ(value, 0u) << row;
        }
    }
    // Without this check a table lacking one of the forms would pass with nothing tested.
    EXPECT_TRUE(sawBonusOnly && sawNone) << "the generated table lacks a row form";
    // The first row number past the end is refused, and the attribute is still set to the value
    // for none.
    EXPECT_EQ(ItemCliGetPvpItemRequirement(ITEM_PVP_ITEM_COUNT, &attribute, &value), 0);
    EXPECT_EQ(attribute, CONST_ATTRIBUTES);
}
