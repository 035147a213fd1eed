/*
 * Exercises the dye window from its pure colour helpers up to whole windows driven by messages.
 * The plain tests check the histogram, mix code, doll view and backdrop functions with tables of
 * values. The fixture tests build items in a test world, open a window, and feed it drag queries,
 * drops, clicks and inventory events as frame messages. Results are read back through the window's
 * state message, the slot images, the warning text, the doll snapshot, the recorded sounds and the
 * packets on a test link. Hooks and the item world are global, so the fixture installs them before
 * a window opens and takes them out only after it is gone.
 */
#include "hv/ui/game/doll/gmdye.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "hv/char/cli/charcliint.h"
#include "hv/const/constdye.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/doll/gmdoll.h"
#include "hv/ui/game/inventory/invtest.h"
#include "hv/ui/game/item/gmitemhelpers.h"
#include "hv/ui/game/marketplace/marpconfirmremoval.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/uiapi.h"

namespace gmdye_test {

namespace {

constexpr uint32_t CONTROLLED = 5;

// Colour c is counted in the two bits starting at bit 2*c, so colour 3 lands at bit 6 and colour
// 15 at bit 30. Zero nibbles mean no colour and are skipped: 0x12 has empty upper nibbles, yet
// bits 0 and 1 stay clear.
TEST(GmDye, HistogramsCountEachColourModuloFour) {
    struct Case {
        uint32_t nibbles, histogram;
    } cases[] = {
        {0, 0},
        {0x3, 1u << 6},
        {0x33, 2u << 6},
        {0x333, 3u << 6},
        {0x3333, 0}, // the fourth wraps the counter, never carrying into colour 4
        {0x12, 1u << 2 | 1u << 4},
        {0xF1, 1u << 2 | 1u << 30},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmDyeColorHistogram(c.nibbles), c.histogram) << std::hex << c.nibbles;
    // Both codes hold colours 1, 2 and 3 once each and give 0x54, so codes that differ only in
    // slot order compare equal.
    EXPECT_EQ(GmDyeColorHistogram(0x123), GmDyeColorHistogram(0x312)) << "order does not count";
}

// Traced for {0x21, 5}: the first dye gives 1 and then 2, the second appends 5, which makes 0x125.
// With {1, 2, 3, 0x654} the run is 1, 2, 3, 4, 5, 6, and keeping the last four leaves 0x3456, so
// the later slots win when there are too many colours.
TEST(GmDye, MixCodesAppendEachDyesNibblesLowestFirstAndKeepTheLastFour) {
    struct Case {
        uint32_t components[GM_DYE_SLOTS];
        uint32_t code;
    } cases[] = {
        {{0, 0, 0, 0}, 0},
        {{3, 0, 0, 0}, 0x3},
        {{0, 0, 0, 5}, 0x5},
        {{0x21, 5, 0, 0}, 0x125},      // a dye's lowest nibble goes first
        {{3, 0, 4, 0}, 0x34},          // empty slots add nothing
        {{0x321, 0x54, 0, 0}, 0x2345}, // five nibbles: the first falls off
        {{1, 2, 3, 0x654}, 0x3456},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmDyeMixCode(c.components), c.code) << std::hex << c.code;
}

// Slots 7 and 8 share views 9 and 11 with slots 2 and 4. Anything past slot 8 must give -1 and not
// a neighbouring view.
TEST(GmDye, EquipSlotsTurnTheDollToTheirBodyPart) {
    const int32_t views[] = {7, 8, 9, 10, 11, 12, 13, 9, 11};
    for (uint32_t slot = 0; slot < 9; ++slot)
        EXPECT_EQ(GmDyeEquipView(slot), views[slot]) << slot;
    EXPECT_EQ(GmDyeEquipView(9), -1);
    EXPECT_EQ(GmDyeEquipView(200), -1);
}

// The table's bytes are blue, green, red; the backdrop is ARGB, each channel the mean rounded up.
TEST(GmDye, BackdropsMixTheColoursOfTheNibbles) {
    EXPECT_EQ(GmDyeBackdropColor(0), GM_DYE_BACKDROP_NONE);
    // Turns the table's byte order round to red, green, blue, so that index i below belongs at
    // shift 16 - 8 * i.
    auto rgb = [](uint32_t color) {
        uint8_t out[3];
        ConstItemColorToRgb(ConstItemGetColorDef(color, 0), out);
        return std::vector<uint32_t>{out[2], out[1], out[0]};
    };
    // Starts at 1 because nibble 0 stands for no colour. The mean of a single colour is the colour
    // itself, so the table value must come back unchanged.
    for (uint32_t color = 1; color < ITEM_COLORS; ++color) {
        const std::vector<uint32_t> c = rgb(color);
        EXPECT_EQ(GmDyeBackdropColor(color), 0xFF000000u | c[0] << 16 | c[1] << 8 | c[2]) << color;
    }
    const std::vector<uint32_t> a = rgb(2), b = rgb(5);
    uint32_t expect = 0xFF000000u;
    // Adding 1 before halving rounds a mean of two up: 10 and 13 give 24 / 2 = 12, not 11.
    for (int i = 0; i < 3; ++i)
        expect |= ((a[i] + b[i] + 1) / 2) << (16 - 8 * i);
    EXPECT_EQ(GmDyeBackdropColor(0x52), expect);
    EXPECT_EQ(GmDyeBackdropColor(0x25), expect);
    // Colours past the table come from the server: they are left out, never asserted on.
    EXPECT_EQ(GmDyeBackdropColor(0xF2), GmDyeBackdropColor(0x2));
    // With both nibbles left out there is nothing to average, so the result is the plain backdrop
    // and not a division by zero.
    EXPECT_EQ(GmDyeBackdropColor(0xFE), GM_DYE_BACKDROP_NONE);
}

// The sound hook is a lambda without captures, so it needs a place with static lifetime to record
// into. The list outlives each test, which is why SetUp clears it.
std::vector<std::string>& Sounds() {
    static std::vector<std::string> s_sounds;
    return s_sounds;
}

// A type whose items are worn in the equip slot; ITEM_TYPES when none is.
uint32_t TypeFor(uint32_t slot) {
    // The dye type is passed over so that armour made from the result can never be mistaken for a
    // dye. Asking for ITEM_TYPE_NO_SLOT finds a type that is worn nowhere.
    for (uint32_t type = 0; type < ITEM_TYPES; ++type)
        if (ItemCliGetTypeEquipSlot(type) == slot && type != GM_DYE_ITEM_TYPE)
            return type;
    return ITEM_TYPES;
}

// Holds one test world, one parent frame and at most one dye window at a time. Tests create items
// first, then call Open, then act through Drop, FrameNotify or Unplace.
class GmDyeTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        m_world = std::make_unique<invtest::World>();
        m_world->Bag(1, 20, 0);
        // Starts from the current set of look-ups and replaces just the two that name the
        // controlled character and its inventory. The address of the member is installed, not a
        // copy, so a test may change m_items later and the item helpers see it at once.
        m_items = GmItemGetWorld();
        m_items.controlledAgent = [] { return CONTROLLED; };
        m_items.playerInventory = [] { return invtest::OWNER; };
        GmItemSetWorldForTest(&m_items);
        m_parent = MakeParent();
        Sounds().clear();
        UiSetSoundHookForTest([](const char16_t* path, uint32_t) {
            Sounds().push_back(std::string(path, path + std::char_traits<char16_t>::length(path)));
        });
    }
    void TearDown() override {
        // Applying closes the window and some tests destroy it themselves, hence the validity
        // check. The window goes first, while the item world and the hooks it may use are still in
        // place.
        if (m_dye && FrameIsValid(m_dye))
            FrameDestroy(m_dye);
        UiSetSoundHookForTest(nullptr);
        GmItemSetWorldForTest(nullptr);
        m_world.reset();
        GmViewTest::TearDown();
    }
    // A dye of the given colours in the bag.
    uint32_t Dye(uint32_t id, uint32_t components, uint32_t quantity = 1) {
        // The colours sit in the low bits of the item's single data word, one nibble per colour,
        // lowest first. The quantity matters too, as it limits how many slots the same dye can
        // fill.
        m_world->Item(id, GM_DYE_ITEM_TYPE, 0, quantity, {(590u << 20) | components});
        m_world->Place(id, 1, m_nextSlot++);
        return id;
    }
    // An item worn in the equip slot, lying in the bag.
    uint32_t Armor(uint32_t id, uint32_t slot, uint32_t flags = 0, uint16_t colors = 0) {
        ItemCliItem* item = m_world->Item(id, TypeFor(slot), flags);
        // The worn colours are set regardless of the flags, so a test can give an item a colour
        // word without marking it as dyed.
        item->data.dyeColors = colors;
        m_world->Place(id, 1, m_nextSlot++);
        return id;
    }
    uint32_t Open(const GmDyeCreate* create = nullptr) {
        // Overwrites m_dye, and TearDown knows only the last window, so a test that opens several
        // must destroy each one before the next call.
        m_dye = FrameCreate(m_parent, 0, 7, GmDyeProc, reinterpret_cast<uintptr_t>(create), u"Dye");
        FrameSetRect(m_dye, {100, 100}, {400, 560});
        Advance();
        return m_dye;
    }
    uint32_t Slot(uint32_t index) const { return FrameGetChild(m_dye, GM_DYE_SLOT_FIRST + index); }
    uint32_t Preview() const { return FrameGetChild(m_dye, GM_DYE_PREVIEW); }
    // A drag of the kind over the frame, dropped when it was accepted; the drop effect.
    static uint32_t Drop(uint32_t frame, uint32_t item, uint32_t kind = GM_DYE_DRAG_ITEM) {
        // Follows the two steps of a drag. The query carries a pointer through which the target
        // writes the effect it accepts; the drop then carries that effect by value in the same
        // field. If the target leaves it at 0 the item is refused and no drop is sent.
        uint32_t accept = 0;
        FrameDragMsg query = {0, 0, kind, &item, reinterpret_cast<uintptr_t>(&accept), 0, 0};
        IFrameSend(frame, FRAME_MSG_DRAG_QUERY, &query, nullptr);
        if (accept) {
            FrameDragMsg drop = {0, 0, kind, &item, accept, 0, 0};
            IFrameSend(frame, FRAME_MSG_DROP, &drop, nullptr);
        }
        return accept;
    }
    GmDyeState State() const {
        GmDyeState state = {};
        EXPECT_TRUE(GmDyeStateOf(m_dye, &state));
        return state;
    }
    std::vector<uint32_t> Dyes() const {
        const GmDyeState state = State();
        return std::vector<uint32_t>(state.dyes, state.dyes + GM_DYE_SLOTS);
    }
    // What the slot's item image shows.
    uint32_t Shown(uint32_t index) const {
        // Read from the image and not from the window's state, so tests can check that the picture
        // and the recorded dyes agree.
        return FrameSendMsg(Slot(index), GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, nullptr, nullptr);
    }
    std::u16string Warning() const {
        std::u16string text;
        CtlTextGetCodedText(FrameGetChild(m_dye, GM_DYE_WARNING), &text);
        return text;
    }
    bool ApplyEnabled() const { return FrameIsEnabled(FrameGetChild(m_dye, GM_DYE_APPLY)); }
    static void Unplace(uint32_t item) {
        // Broadcasts only the event; the item stays where it is in the test world. The window
        // therefore has to act on the record it is sent.
        const uint32_t record[4] = {invtest::OWNER, item, 1, 0};
        FrameBroadcastMsg(ITEM_EVENT_UNPLACED, record, nullptr);
    }

    std::unique_ptr<invtest::World> m_world;
    // Must stay alive while it is installed, since the item helpers read through its address.
    GmItemWorld m_items = {};
    uint32_t m_parent = 0;
    uint32_t m_dye = 0;
    // The next free place in the bag, shared by Dye and Armor so that no two items land on each
    // other.
    uint32_t m_nextSlot = 0;
};

TEST_F(GmDyeTest, AStackFillsAtMostAsManySlotsAsItHolds) {
    Dye(40, 3, 1);
    Dye(41, 4, 2);
    Open();
    // Dye 40 is a stack of one, so the drop on slot 2 has to clear slot 0 again.
    ASSERT_EQ(Drop(Slot(0), 40), 3u);
    ASSERT_EQ(Drop(Slot(2), 40), 3u);
    EXPECT_EQ(Dyes(), (std::vector<uint32_t>{0, 0, 40, 0})) << "one dye moves to the new slot";
    EXPECT_EQ(Shown(0), 0u);
    EXPECT_EQ(Shown(2), 40u);

    // Dye 41 is a stack of two. The third drop would make three uses, so slot 3 and slot 0 keep it
    // and slot 1 is emptied; dye 40 in slot 2 is counted separately and stays.
    Drop(Slot(0), 41);
    Drop(Slot(1), 41);
    Drop(Slot(3), 41);
    EXPECT_EQ(Dyes(), (std::vector<uint32_t>{41, 0, 40, 41}))
        << "a stack of two: the new slot and the lowest older one keep it";
    EXPECT_EQ(Shown(1), 0u);
    EXPECT_EQ(Shown(3), 41u);
}

TEST_F(GmDyeTest, WarningsComeInOrderAndApplyFollowsThem) {
    // RED and RED2 are different items with the same colour, which shows that the one-colour
    // warning compares colours and not item ids. TWO carries the colours 1 and 2 in a single dye.
    const uint32_t RED = Dye(40, 3), RED2 = Dye(41, 3), BLUE = Dye(42, 4), TWO = Dye(43, 0x21);
    const uint32_t plain = Armor(60, 2);
    // Wears 0x43, while RED before BLUE mixes to 0x34: the order differs but the warning still
    // comes. Item 62 below has the same word without the dyed flag and gets no warning.
    const uint32_t dyed = Armor(61, 3, GM_DYE_FLAG_DYED, 0x43);
    struct Case {
        const char* name;
        uint32_t item;
        std::vector<uint32_t> dyes; // by slot
        uint32_t warning;           // 0: none, the empty string shown
    } cases[] = {
        {"nothing", 0, {}, GM_DYE_WARN_NO_ITEM},
        {"dyes but no item", 0, {RED}, GM_DYE_WARN_NO_ITEM},
        {"an item without dyes", plain, {}, GM_DYE_WARN_NO_DYE},
        {"one and two colours", plain, {RED, TWO}, GM_DYE_WARN_MIXED_KINDS},
        {"two of one colour", plain, {RED, RED2}, GM_DYE_WARN_ONE_COLOR},
        {"two colours", plain, {RED, BLUE}, 0},
        {"one colour alone", plain, {RED}, 0},
        {"the colours it wears, reordered", dyed, {RED, BLUE}, GM_DYE_WARN_SAME_COLORS},
        {"other colours on a dyed item", dyed, {RED}, 0},
        {"undyed with the same word", Armor(62, 3, 0, 0x43), {BLUE, RED}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GmDyeCreate create = {0, c.item};
        Open(&create);
        for (size_t slot = 0; slot < c.dyes.size(); ++slot)
            ASSERT_TRUE(Drop(Slot(uint32_t(slot)), c.dyes[slot]));
        // A case without a warning expects string 1, the empty string, so the line is compared
        // even when nothing is wrong.
        EXPECT_EQ(Warning(), TextEncode(c.warning ? c.warning : 1));
        EXPECT_EQ(ApplyEnabled(), c.warning == 0);
        FrameDestroy(m_dye);
    }
}

TEST_F(GmDyeTest, ApplySendsTheDyesInSlotOrderPlaysAndCloses) {
    const uint32_t RED = Dye(40, 3), BLUE = Dye(42, 4);
    const uint32_t item = Armor(60, 2);
    m_charLink.reset(); // the item channel on the game connection
    TestMsgLink* link = ItemCliOpenTestLink();
    const GmDyeCreate create = {0, item};
    Open(&create);
    // Slot 3 is filled before slot 1 on purpose. The mix 0x43 and the packet's BLUE, RED must
    // follow the slots and not the order of the drops.
    Drop(Slot(3), RED);
    Drop(Slot(1), BLUE);
    EXPECT_EQ(State().mixCode, 0x43u);
    FrameNotify(FrameGetChild(m_dye, GM_DYE_APPLY), CTL_BTN_NOTIFY_CLICK, 0, 0);
    const std::vector<std::vector<uint32_t>> sent = invtest::Sent(link);
    ItemCliCloseTestLink(link);
    ASSERT_EQ(sent.size(), 1u);
    // The packet may be longer than what is compared. The part checked is the header, the item,
    // the number of dyes and then the dyes, with empty slots left out.
    ASSERT_GE(sent[0].size(), 5u);
    EXPECT_EQ(std::vector<uint32_t>(sent[0].begin(), sent[0].begin() + 5),
              (std::vector<uint32_t>{104, item, 2, BLUE, RED}));
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(GM_DYE_SOUND_APPLY, path);
    EXPECT_EQ(Sounds(), std::vector<std::string>{
                            std::string(path, path + std::char_traits<char16_t>::length(path))});
    EXPECT_FALSE(FrameIsValid(m_dye));
}

// Static because the listed query is a lambda without captures and cannot reach a local.
uint32_t s_listedItem = 0;

// An item the marketplace lists is dyed only once the player confirms it comes off.
TEST_F(GmDyeTest, AListedItemIsDyedOnlyAfterTheMarketplaceQuestion) {
    const uint32_t RED = Dye(40, 3);
    const uint32_t item = Armor(60, 2);
    s_listedItem = item;
    MarpSetListedQueryForTest([](uint32_t id) { return id == s_listedItem; });
    // Puts the query back on every way out, including an ASSERT that returns early; otherwise
    // later tests would still see the item as listed.
    struct Unlist {
        ~Unlist() { MarpSetListedQueryForTest(nullptr); }
    } unlist;
    m_charLink.reset();
    TestMsgLink* link = ItemCliOpenTestLink();
    const GmDyeCreate create = {0, item};
    Open(&create);
    Drop(Slot(0), RED);
    FrameNotify(FrameGetChild(m_dye, GM_DYE_APPLY), CTL_BTN_NOTIFY_CLICK, 0, 0);
    // The question opens as a child of the dye window, which must stay alive until the answer, as
    // the send waits for it.
    const uint32_t question = FrameGetChild(m_dye, MARP_OPENER_CHILD);
    EXPECT_TRUE(question && FrameHasClass(question, MarpConfirmRemovalProc));
    EXPECT_TRUE(invtest::Sent(link).empty()) << "nothing before the answer";
    EXPECT_TRUE(Sounds().empty());
    ASSERT_TRUE(FrameIsValid(m_dye));
    // Confirming alone completes the request: one packet goes out and the window closes, without a
    // second click on Apply.
    FrameNotify(FrameGetChild(question, MARP_CHILD_CONFIRM), CTL_BTN_NOTIFY_CLICK, 0, 0);
    const std::vector<std::vector<uint32_t>> sent = invtest::Sent(link);
    ItemCliCloseTestLink(link);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_GE(sent[0].size(), 4u);
    EXPECT_EQ(std::vector<uint32_t>(sent[0].begin(), sent[0].begin() + 4),
              (std::vector<uint32_t>{104, item, 1, RED}));
    EXPECT_FALSE(FrameIsValid(m_dye));
}

TEST_F(GmDyeTest, DraggingADyeOutEmptiesTheSlotBeforeItLands) {
    const uint32_t RED = Dye(40, 3);
    const GmDyeCreate create = {RED, Armor(60, 2)};
    Open(&create);
    EXPECT_EQ(Dyes(), (std::vector<uint32_t>{RED, 0, 0, 0}));
    EXPECT_TRUE(FrameHasTooltip(Slot(0)));
    FrameMouseMsg press = {0, 0, 10, 10, 1, 1, 0};
    // The press alone takes the dye out, with no mouse movement needed. The state, the image, the
    // tooltip and the warning must all change together.
    IFrameSend(Slot(0), FRAME_MSG_MOUSE_DOWN, &press, nullptr);
    EXPECT_EQ(Dyes(), (std::vector<uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(Shown(0), 0u);
    EXPECT_FALSE(FrameHasTooltip(Slot(0)));
    EXPECT_EQ(Warning(), TextEncode(GM_DYE_WARN_NO_DYE));
    // Another slot takes it from the slot drag.
    EXPECT_EQ(Drop(Slot(2), RED, GM_DYE_DRAG_SLOT), 3u);
    EXPECT_EQ(Dyes(), (std::vector<uint32_t>{0, 0, RED, 0}));
    IFrameSend(Slot(0), FRAME_MSG_DRAG_END, nullptr, nullptr);
}

TEST_F(GmDyeTest, SlotsTakeOnlyDyesWithColours) {
    const uint32_t RED = Dye(40, 3);
    // The empty word list makes this a dye by type that has no colours, so checking the type is
    // not enough to accept it.
    m_world->Item(44, GM_DYE_ITEM_TYPE, 0, 1, {});
    m_world->Place(44, 1, m_nextSlot++);
    const uint32_t armor = Armor(60, 2);
    Open();
    EXPECT_EQ(Drop(Slot(0), 44), 0u) << "a dye without colours";
    EXPECT_EQ(Drop(Slot(0), armor), 0u) << "not a dye";
    EXPECT_EQ(Drop(Slot(0), RED, 9), 0u) << "another drag kind";
    EXPECT_EQ(Drop(Slot(0), 0), 0u);
    EXPECT_EQ(Dyes(), (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST_F(GmDyeTest, ItemsLeavingTheInventoryLeaveTheWindow) {
    const uint32_t RED = Dye(40, 3), BLUE = Dye(42, 4);
    const uint32_t item = Armor(60, 2);
    Open();
    Drop(Slot(0), RED);
    Drop(Slot(1), BLUE);
    ASSERT_EQ(Drop(Preview(), item), 3u);
    EXPECT_EQ(State().item, item);
    EXPECT_TRUE(ApplyEnabled());
    // The remaining dye keeps its slot and does not move up; the mix shrinks from 0x34 to 0x4.
    Unplace(RED);
    EXPECT_EQ(Dyes(), (std::vector<uint32_t>{0, BLUE, 0, 0}));
    EXPECT_EQ(State().mixCode, 0x4u);
    Unplace(item);
    EXPECT_EQ(State().item, 0u);
    EXPECT_EQ(Warning(), TextEncode(GM_DYE_WARN_NO_ITEM));
    EXPECT_FALSE(ApplyEnabled());
}

// The preview takes only what it can put on the character: a drop of anything else used to end
// in the equip-slot switch's broken invariant or in the inventory look-up's assertion.
TEST_F(GmDyeTest, ThePreviewRefusesItemsItCannotShow) {
    const uint32_t RED = Dye(40, 3);
    const uint32_t loose = 61;
    m_world->Item(loose, TypeFor(2)); // in no inventory
    const uint32_t noSlot = 62;
    m_world->Item(noSlot, TypeFor(ITEM_TYPE_NO_SLOT));
    m_world->Place(noSlot, 1, m_nextSlot++);
    const uint32_t locked = Armor(63, 2, GM_DYE_FLAG_NOT_DYEABLE);
    const uint32_t good = Armor(64, 4);
    Open();
    // The accepted case comes last because the window keeps the item it took, and the refused
    // cases expect the state to hold none.
    struct Case {
        const char* name;
        uint32_t item;
        uint32_t kind;
        bool taken;
    } cases[] = {
        {"a dye", RED, GM_DYE_DRAG_ITEM, false},
        {"in no inventory", loose, GM_DYE_DRAG_ITEM, false},
        {"worn nowhere", noSlot, GM_DYE_DRAG_ITEM, false},
        {"not dyeable", locked, GM_DYE_DRAG_ITEM, false},
        {"from a dye slot", good, GM_DYE_DRAG_SLOT, false},
        {"armour from the bag", good, GM_DYE_DRAG_ITEM, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Drop(Preview(), c.item, c.kind) != 0, c.taken) << c.name;
        EXPECT_EQ(State().item, c.taken ? c.item : 0u) << c.name;
        // The helper judges the item and knows nothing of the drag, so it accepts the good item
        // even in the case where the drag kind is refused.
        EXPECT_EQ(GmDyeCanDyeItem(c.item), c.item == good) << c.name;
    }
    // An inventory that is not the controlled character's.
    m_items.playerInventory = [] { return invtest::OWNER + 1; };
    EXPECT_FALSE(GmDyeCanDyeItem(good));
    FrameDestroy(m_dye);
    // A create parameter naming an item the window cannot show opens without it.
    m_items.playerInventory = [] { return invtest::OWNER; };
    // The valid dye does not hide the problem: the missing item is looked for first, so its
    // warning is the one shown.
    const GmDyeCreate create = {RED, noSlot};
    Open(&create);
    EXPECT_EQ(State().item, 0u);
    EXPECT_EQ(Warning(), TextEncode(GM_DYE_WARN_NO_ITEM));
}

TEST_F(GmDyeTest, TheDollWearsTheItemInTheMixOverTheRestOfTheEquipment) {
    const uint32_t RED = Dye(40, 3), BLUE = Dye(42, 4);
    const uint32_t worn[9] = {70, 71, 72, 73, 74, 75, 76, 77, 78};
    for (uint32_t slot = 0; slot < 9; ++slot) {
        m_world->Item(worn[slot], TypeFor(slot));
        m_world->Equip(worn[slot], slot);
    }
    const uint32_t item = Armor(60, 3);
    // Slots 7 and 8 are shown according to the visibility bits: 0x20 brings in slot 7, and adding
    // 0x80 brings in slot 8 as well. The other slots do not depend on these values.
    struct Case {
        uint32_t visible;
        bool body, head;
    } cases[] = {{0, false, false}, {0x20, true, false}, {0xA0, true, true}};
    for (const Case& c : cases) {
        // Set before Open so that the doll is built with this visibility from the start.
        CharCliCtx().statsVisible = c.visible;
        const GmDyeCreate create = {0, item};
        Open(&create);
        Drop(Slot(0), RED);
        Drop(Slot(1), BLUE);
        GmDollSnapshot doll = {};
        ASSERT_TRUE(GmDollSnapshotOf(Preview(), &doll));
        EXPECT_EQ(doll.slotItems[3], item) << "the item in place of what is worn there";
        EXPECT_EQ(doll.slotDyes[3], 0x34u);
        EXPECT_EQ(doll.slotItems[2], worn[2]);
        EXPECT_EQ(doll.slotItems[7], c.body ? worn[7] : 0u) << c.visible;
        EXPECT_EQ(doll.slotItems[8], c.head ? worn[8] : 0u) << c.visible;
        EXPECT_EQ(doll.selected, GmDyeEquipView(3));
        // The colour is checked only when the snapshot reports a backdrop. Its channels are floats
        // from 0 to 255, with red at index 0 and blue at index 2.
        if (doll.hasBackdrop) {
            const uint32_t color = GmDyeBackdropColor(0x34);
            EXPECT_FLOAT_EQ(doll.backdropColor[1][0], float((color >> 16) & 0xFF));
            EXPECT_FLOAT_EQ(doll.backdropColor[1][2], float(color & 0xFF));
        }
        FrameDestroy(m_dye);
    }
}

} // namespace

} // namespace gmdye_test
