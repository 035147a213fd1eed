// The bag frame over the item client's state: its grid and size, the item events that keep it
// in step (an outside slot index reloads instead of writing), and what double clicks and drops
// on its slots ask for.
#include "hv/ui/game/inventory/invbag.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlapi.h"
#include "hv/const/constkey.h"
#include "hv/trade/cli/trdcliapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/inventory/invslot.h"
#include "hv/ui/game/inventory/invtest.h"
#include "hv/ui/game/marketplace/marpconfirmremoval.h"

namespace invbagtest {

using ctltest::Note;
using invtest::BroadcastsOf;
using invtest::Code;
using invtest::OWNER;

// Item ids, all different, so a record or message that names the wrong item cannot match by
// chance. ItemCliCtx().items is keyed by the same ids.
enum : uint32_t {
    POTION = 11, // used by a double click
    SWORD = 12,
    LOOSE_BAG = 13,
    COMPONENT = 14,
    KIT = 15,
    SHEARS = 16, // a tool of kind 1
    STACK = 17,
    OTHER = 18,
};

// Sets up the item client's state and a parent frame, and records what is broadcast. The helpers
// work on m_bag, the frame Open created last, and hand events and slot notifications over by
// direct calls, so a test can check the outcome on the next line.
class InvBag : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        m_world = std::make_unique<invtest::World>();
        // The list is not a member of the fixture, so records of an earlier test have to go before
        // the hook starts adding new ones.
        invtest::Broadcasts().clear();
        FrameSetBroadcastHook(invtest::RecordBroadcast);
        m_parent = MakeParent();
    }
    void TearDown() override {
        // Unhooked first, so broadcasts during the teardown are not recorded. The world is
        // released last, because frames that live until the base class's teardown may still read
        // the item client's state.
        FrameSetBroadcastHook(nullptr);
        UiControlTest::TearDown();
        m_world.reset();
    }
    uint32_t Open(uint32_t bagSlot, uint32_t styles = 0) {
        // The bag slot goes in twice: as the child code under the parent and as the create
        // parameter that tells the frame which bag to load.
        m_bag = FrameCreate(m_parent, styles, bagSlot, InvBagProc, bagSlot, nullptr);
        return m_bag;
    }
    uint32_t Slot(uint32_t index) const {
        return FrameGetChild(m_bag, INV_BAG_SLOT_CODE_FIRST + index);
    }
    // Three kinds of answer: an item id, 0 for a slot that is there but empty, and ~0u when the
    // bag has no such slot. A check against 0 therefore also proves that the slot exists.
    uint32_t Shown(uint32_t index) const {
        return Slot(index)
                   ? FrameSendMsg(Slot(index), GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, nullptr, nullptr)
                   : ~0u;
    }
    // Probes child codes from 2 upwards until one is missing, so it counts an unbroken run: a bag
    // of 4 slots answers for codes 2 to 5 and stops at 6.
    uint32_t SlotCount() const {
        uint32_t n = 0;
        while (Slot(n))
            ++n;
        return n;
    }
    // The words travel without their count, so a caller has to list every word the handler reads
    // for that event.
    static void Event(uint32_t id, std::vector<uint32_t> words) {
        FrameBroadcastMsg(id, words.data(), nullptr);
    }
    // Plays the slot's part: the bag receives the notification as if its child had sent it. For
    // double clicks and drops param1 is the address of the caller's variable, which must outlive
    // the call.
    void SlotNotify(uint32_t index, uint32_t notifyId, uintptr_t param1) {
        const FrameNotifyMsg note = {Slot(index), INV_BAG_SLOT_CODE_FIRST + index, notifyId, param1,
                                     0};
        IFrameSend(m_bag, FRAME_MSG_CHILD_NOTIFY, &note, nullptr);
    }
    size_t NotesOf(uint32_t child, uint32_t id) {
        size_t n = 0;
        for (const Note& note : m_notes)
            n += note.child == child && note.id == id;
        return n;
    }

    std::unique_ptr<invtest::World> m_world;
    uint32_t m_parent = 0;
    uint32_t m_bag = 0;
};

TEST_F(InvBag, GridAndSizeFollowTheSlotsAndStyles) {
    m_world->Bag(0, 20, 0);
    m_world->Bag(1, 7, 0);
    m_world->Bag(2, 12, 0);
    // The expected sizes are columns * 41 + 6 by rows * 50 + 6, so 12 slots in 5 columns give 211
    // by 156. A joined bag starts at the slots before it modulo the columns: (20 + 7) % 5 = 2.
    // Three of its 12 slots then fill the row above, and the other 9 need 2 rows, with no 6 added:
    // 100. With no row left the height is 1, not 0.
    struct Case {
        uint32_t bagSlot, count, styles;
        float width;
        uint32_t columns, start;
        float sizeX, sizeY;
    } cases[] = {
        {2, 12, 0, 500, 5, 0, 211, 156},                         // 3 rows
        {2, 12, INV_BAG_STYLE_FIT_COLUMNS, 300, 7, 0, 293, 106}, // 300 / 41
        {2, 12, INV_BAG_STYLE_FIT_COLUMNS, 100, 5, 0, 211, 156}, // at least 5
        {2, 12, INV_BAG_STYLE_JOINED, 500, 5, 2, 211, 100}, // after 20 and 7; 3 in the first row
        {1, 7, INV_BAG_STYLE_JOINED, 500, 5, 0, 211, 100},  // after 20
        {2, 3, INV_BAG_STYLE_JOINED, 500, 5, 2, 211, 1},    // all in the first row
        {0, 0, 0, 500, 5, 0, 211, 6},
    };
    for (const Case& c : cases) {
        const InvBagGrid grid = InvBagGetGrid(c.bagSlot, c.count, c.styles, c.width);
        EXPECT_EQ(grid.columns, c.columns) << c.bagSlot << " " << c.styles;
        EXPECT_EQ(grid.startColumn, c.start) << c.bagSlot << " " << c.styles;
        const FramePoint size = InvBagMeasure(c.bagSlot, c.count, c.styles, c.width);
        EXPECT_FLOAT_EQ(size.x, c.sizeX) << c.bagSlot << " " << c.styles;
        EXPECT_FLOAT_EQ(size.y, c.sizeY) << c.bagSlot << " " << c.styles;
    }
    // Slots from the top: 4 in, 41 apart, rows 50 apart; a joined bag's partial row sits in the
    // space above it and its next row starts at the top with an inset of 0.
    const InvBagGrid plain = InvBagGetGrid(2, 12, 0, 500);
    const FramePoint first = InvBagSlotPos(plain, 0, 0, 156);
    EXPECT_FLOAT_EQ(first.x, 4);
    // y grows upwards and names the lower edge of a 48 high slot, so the top row has the largest
    // value: 104 here, and 54 for the row below it.
    EXPECT_FLOAT_EQ(first.y, 156 - 4 - 48);
    const FramePoint sixth = InvBagSlotPos(plain, 0, 5, 156);
    EXPECT_FLOAT_EQ(sixth.x, 4);
    EXPECT_FLOAT_EQ(sixth.y, 156 - 4 - 48 - 50);
    const InvBagGrid joined = InvBagGetGrid(2, 12, INV_BAG_STYLE_JOINED, 500);
    EXPECT_FLOAT_EQ(InvBagSlotPos(joined, INV_BAG_STYLE_JOINED, 0, 100).x, 4 + 2 * 41);
    // A y equal to the frame's height puts the whole slot above the frame, beside the last slots
    // of the bag before. Slot 3 then wraps, since 2 + 3 reaches column 5, and sits 50 lower in
    // column 0.
    EXPECT_FLOAT_EQ(InvBagSlotPos(joined, INV_BAG_STYLE_JOINED, 0, 100).y, 100);
    EXPECT_FLOAT_EQ(InvBagSlotPos(joined, INV_BAG_STYLE_JOINED, 3, 100).y, 50);
    EXPECT_FLOAT_EQ(InvBagSlotPos(joined, INV_BAG_STYLE_JOINED, 3, 100).x, 4);
    // The 20 slots before it fill whole rows, so this joined bag has no partial row and its first
    // row lies inside the frame, 2 below the top.
    const InvBagGrid top = InvBagGetGrid(1, 7, INV_BAG_STYLE_JOINED, 500);
    EXPECT_FLOAT_EQ(InvBagSlotPos(top, INV_BAG_STYLE_JOINED, 0, 100).y, 100 - 2 - 48);
}

TEST_F(InvBag, ItemEventsKeepTheSlotsInStep) {
    m_world->Bag(1, 4, 0);
    m_world->Item(SWORD, 1);
    m_world->Item(OTHER, 23);
    m_world->Place(SWORD, 1, 2);
    ASSERT_TRUE(Open(1));
    ASSERT_EQ(SlotCount(), 4u);
    EXPECT_EQ(Shown(2), uint32_t(SWORD));
    // The words are inventory, item, bag slot and slot. The event reaches the frame alone: the
    // item client's state is not changed with it, which the reload below depends on.
    Event(ITEM_EVENT_PLACED, {OWNER, OTHER, 1, 0});
    EXPECT_EQ(Shown(0), uint32_t(OTHER));
    Event(ITEM_EVENT_UNPLACED, {OWNER, SWORD, 1, 2});
    EXPECT_EQ(Shown(2), 0u);
    Event(ITEM_EVENT_PLACED, {OWNER, SWORD, 2, 3});     // another bag
    Event(ITEM_EVENT_PLACED, {OWNER + 1, SWORD, 1, 3}); // another inventory
    EXPECT_EQ(Shown(3), 0u);
    // A slot the frame has not loaded reloads the bag from the item client.
    Event(ITEM_EVENT_PLACED, {OWNER, SWORD, 1, 40});
    EXPECT_EQ(Shown(2), uint32_t(SWORD)) << "the item client still has it in slot 2";
    // OTHER came with an event and was never placed in the item client's bag, so loading the bag
    // again drops it.
    EXPECT_EQ(Shown(0), 0u);
    EXPECT_EQ(SlotCount(), 4u);
    // The bag grows: every slot again, and the owner hears of it.
    m_world->Inventory()->bags[1]->slots.resize(6);
    Event(ITEM_EVENT_BAG_RESIZED, {OWNER, 1, 6});
    EXPECT_EQ(SlotCount(), 6u);
    // m_notes is not cleared in this test, so a count of one also shows that opening the bag and
    // reloading it at the same size reported nothing.
    EXPECT_EQ(NotesOf(m_bag, INV_BAG_NOTIFY_SIZE), 1u);
    // The trade offer marks a slot (the image then shows no background).
    Event(TRADE_EVENT_ITEM_ADDED, {SWORD, 0});
    Event(TRADE_EVENT_ITEM_REMOVED, {SWORD});
    // Swapped away: the frame goes.
    Event(ITEM_EVENT_BAGS_SWAPPED, {OWNER, 0, 3});
    // Neither bag slot 0 nor 3 is this frame's. The next swap names bag slot 1 as its second word,
    // which is enough to close the frame.
    EXPECT_TRUE(FrameIsValid(m_bag));
    Event(ITEM_EVENT_BAGS_SWAPPED, {OWNER, 3, 1});
    EXPECT_FALSE(FrameIsValid(m_bag));
    ASSERT_TRUE(Open(1));
    Event(ITEM_EVENT_BAG_REMOVED, {OWNER, 1});
    EXPECT_FALSE(FrameIsValid(m_bag));
}

TEST_F(InvBag, ABasicBagsHotKeyLabelFollowsTheKeyBindings) {
    m_world->Bag(1, 4, 0);
    constexpr uint32_t KEY = 30;
    uint32_t table[CONST_KEYS] = {};
    // The table is indexed by key and holds the command that key gives, so finding a bag's label
    // means searching it for the command.
    table[KEY] = 179; // opens bag slot 1
    FrameSetKeyRemap(CONST_KEYS, table);
    ASSERT_TRUE(Open(1));
    // The label's text is decoded on request and the test has to answer, so the hotkey is read
    // after this call.
    frtest::AnswerDecodes();
    const std::string expected = "[" + frtest::Narrow(ConstKeyEncodeName(KEY)) + "]";
    EXPECT_EQ(frtest::Narrow(FrameGetHotkey(m_bag)), expected);
    m_world->Bag(2, 4, 0);
    // Created without Open, so m_bag stays on the first bag while both frames exist.
    const uint32_t other = FrameCreate(m_parent, 0, 2, InvBagProc, 2, nullptr);
    frtest::AnswerDecodes();
    EXPECT_EQ(frtest::Narrow(FrameGetHotkey(other)), "") << "no key opens bag slot 2";
}

TEST_F(InvBag, DoubleClicksUseEquipOrPlaceTheItem) {
    m_world->Bag(0, 8, 0);
    m_world->Item(POTION, 9, 0x1000000);
    m_world->Item(SWORD, 1);
    m_world->Item(LOOSE_BAG, ITEM_TYPE_BAG);
    m_world->Item(OTHER, 23);
    m_world->Place(POTION, 0, 0);
    m_world->Place(SWORD, 0, 1);
    m_world->Place(LOOSE_BAG, 0, 2);
    m_world->Place(OTHER, 0, 3);
    // Opened before the first click, so that each message the clicks cause is caught.
    TestMsgLink* link = ItemCliOpenTestLink();
    ASSERT_TRUE(Open(0));
    const FramePoint at = {1, 1};
    // Five clicks, two messages: the potion is used and the loose bag placed. The sword turns into
    // broadcasts instead, OTHER has neither a use nor a place to be worn, and slot 4 is empty.
    for (uint32_t index : {0u, 1u, 2u, 3u, 4u})
        SlotNotify(index, INV_SLOT_NOTIFY_DOUBLE, reinterpret_cast<uintptr_t>(&at));
    const auto sent = invtest::Sent(link);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{124, POTION}));
    // Just the message number and the item are compared; the rest of the record is left open.
    EXPECT_EQ(sent[1][0], 105u);
    EXPECT_EQ(sent[1][1], uint32_t(LOOSE_BAG));
    // One question for all five clicks: the sword alone needs to know which agent would wear it.
    EXPECT_EQ(BroadcastsOf(INV_EVENT_ASK_AGENT).size(), 1u);
    const auto use = BroadcastsOf(INV_EVENT_USE_ON_AGENT);
    ASSERT_EQ(use.size(), 1u);
    EXPECT_EQ(use[0].words[0], uint32_t(SWORD));
    ItemCliCloseTestLink(link);
}

TEST_F(InvBag, DropsAskToMoveWithAQuantityOnlyForStacks) {
    m_world->Bag(3, 5, 0);
    m_world->Item(STACK, 23, 0, 5);
    m_world->Item(SWORD, 1);
    ASSERT_TRUE(Open(3));
    // The record is item, bag slot, slot and ask flag. The flag needs both a split drop and a
    // stack: STACK holds 5, so split 1 gives 1 and split 0 gives 0, while the single sword gives 0
    // even with split 1. A drop on the bag as a whole names slot 255.
    struct Case {
        uint32_t item, split, index;
        bool whole;
        std::vector<uint32_t> record;
    } cases[] = {
        {STACK, 1, 2, false, {STACK, 3, 2, 1}},
        {STACK, 0, 2, false, {STACK, 3, 2, 0}},
        {SWORD, 1, 4, false, {SWORD, 3, 4, 0}}, // a single item asks nothing
        {STACK, 1, 0, true, {STACK, 3, INV_ANY_SLOT, 1}},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the count of one below belongs to this drop.
        invtest::Broadcasts().clear();
        const InvSlotDrop drop = {c.item, c.split};
        if (c.whole)
            FrameSendMsg(m_bag, INV_BAG_MSG_DROP, &drop, nullptr);
        else
            SlotNotify(c.index, INV_SLOT_NOTIFY_DROP, reinterpret_cast<uintptr_t>(&drop));
        const auto moves = BroadcastsOf(INV_EVENT_MOVE);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0].words, c.record);
    }
}

// The whole road of a drag by the mouse: pressed on the sword's slot, moved past the click
// distance, released over another slot of the bag, which must take the drop.
TEST_F(InvBag, AnItemDraggedOntoAnotherSlotAsksToMoveItThere) {
    m_world->Bag(3, 5, 0);
    m_world->Item(SWORD, 1);
    m_world->Place(SWORD, 3, 2);
    ASSERT_TRUE(Open(3));
    // Lets the frames take their places first, because the pointer positions below come from their
    // screen rectangles.
    Step();
    auto centre = [](uint32_t frame) {
        const FrameRectF r = FrameGetScreenRect(frame);
        return FramePoint{(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2};
    };
    const FramePoint from = centre(Slot(2)), to = centre(Slot(4));
    // The pointer travels along x alone, which works because slots 2 and 4 share the first row of
    // five. With equal x it would not move at all and no drag could start.
    ASSERT_NE(from.x, to.x);
    invtest::Broadcasts().clear();
    MoveTo(from.x, from.y);
    Press(from.x, from.y);
    // Quarter steps, the last one ending exactly at to.x, so the pointer is already over the
    // target slot when the button is released.
    for (int step = 1; step <= 4; ++step)
        MoveTo(from.x + (to.x - from.x) * step / 4, from.y, 1);
    ASSERT_TRUE(IFrameDragActive()) << "the press and the moves start no drag";
    Release(to.x, to.y);
    const auto moves = BroadcastsOf(INV_EVENT_MOVE);
    ASSERT_EQ(moves.size(), 1u) << "the slot under the pointer took no drop";
    EXPECT_EQ(moves[0].words, (std::vector<uint32_t>{SWORD, 3, 4, 0}));
}

TEST_F(InvBag, UsingAnItemEntersTheUseModeOfItsKind) {
    m_world->Bag(0, 6, 0);
    m_world->Item(COMPONENT, ITEM_TYPE_COMPONENT, 0x1000000);
    m_world->Item(KIT, 29, 0x1000000, 1, {Code(ITEM_MOD_TOOL, 2)});
    m_world->Item(SHEARS, 29, 0x1000000, 1, {Code(ITEM_MOD_TOOL, 1)});
    m_world->Place(COMPONENT, 0, 0);
    m_world->Place(KIT, 0, 1);
    m_world->Place(SHEARS, 0, 2);
    ASSERT_TRUE(Open(0));
    // Stands in for something a use mode could be aimed at. Its centre is (600 + 50, 334 + 50),
    // the point the pointer is moved to below.
    const uint32_t target = MakeAt(m_parent, 600, 334, 100, 100);
    FrameSetMouseFlags(target, 0x8, 0);
    uint32_t kind = 0;
    // Notes the kind carried by each drag query and answers ~0u to every message.
    frtest::T().hooks[target] = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_DRAG_QUERY)
            kind = static_cast<const FrameDragMsg*>(arg)->value;
        return ~0u;
    };
    Step();
    struct Case {
        // The two tools share type 29 and differ just in their tool code: 2 leads to the salvage
        // mode, 1 to the tool mode. The component is told by its type.
        uint32_t index, kind;
    } cases[] = {{0, INV_DRAG_USE_COMPONENT}, {1, INV_DRAG_USE_SALVAGE}, {2, INV_DRAG_USE_TOOL}};
    // A tool without a tool kind (the server's code missing) is not used.
    m_world->Item(OTHER, 29, 0x1000000);
    m_world->Place(OTHER, 0, 3);
    const uint32_t placed[4] = {invtest::OWNER, OTHER, 0, 3};
    // The bag was already open when the item was placed in the world, so its slot learns of it
    // through this event.
    FrameBroadcastMsg(ITEM_EVENT_PLACED, placed, nullptr);
    const FramePoint here = {1, 1};
    SlotNotify(3, INV_SLOT_NOTIFY_DOUBLE, reinterpret_cast<uintptr_t>(&here));
    EXPECT_FALSE(IFrameDragActive());
    for (const Case& c : cases) {
        const FramePoint at = {1, 1};
        // Cleared and moved away from the target, so the value checked below comes from this
        // case's own query.
        kind = 0;
        MoveTo(10, 10);
        SlotNotify(c.index, INV_SLOT_NOTIFY_DOUBLE, reinterpret_cast<uintptr_t>(&at));
        ASSERT_TRUE(IFrameDragActive()) << c.index;
        MoveTo(650, 384); // what lies under the pointer is asked with the use mode's kind
        EXPECT_EQ(kind, c.kind) << c.index;
        FrameDragEnd();
        // One note for each use mode that ends; clearing m_notes afterwards keeps the count per
        // case.
        EXPECT_EQ(NotesOf(m_bag, INV_BAG_NOTIFY_DRAG_ENDED), 1u) << c.index;
        m_notes.clear();
    }
}

// The dye's cursor takes the dye's colour, in the dye's material; the plain colours leave the
// picture as it is.
TEST(InvDyeCursor, TintsWithTheDyesColourUnlessItIsThePlainOne) {
    // Both plain values appear, each with its own state of the mixed flag, and so do two real
    // colours, one with the flag and one without it.
    struct Case {
        uint16_t colors;
        uint32_t flags;
        bool tinted;
    } cases[] = {
        {ITEM_COLOR_DEFAULT_FIELDS, 0, false},
        {ITEM_COLOR_IDENTITY, ITEM_COLOR_MIXED, false},
        {0x0005, ITEM_COLOR_MIXED, true},
        {0x1234, 0, true},
    };
    for (const Case& c : cases) {
        ItemCliData dye = {};
        dye.type = 10; // a dye
        dye.dyeColors = c.colors;
        dye.flags = c.flags;
        dye.dyeParam = 3;
        ConstColorAdjust tint = {}, expected = {};
        EXPECT_EQ(InvDyeCursorTint(dye, &tint), c.tinted) << c.colors;
        if (!c.tinted)
            continue;
        // Unpacked with the dye's own flags and parameter, so the test fails if the cursor ignores
        // either where it changes the colour.
        ConstItemColorUnpack(c.colors, c.flags, 3, &expected);
        EXPECT_EQ(tint.hue, expected.hue) << c.colors;
        EXPECT_EQ(tint.brightness, expected.brightness) << c.colors;
        EXPECT_EQ(tint.saturation, expected.saturation) << c.colors;
    }
}

// Using a listed item (data flag 0x1000000) and placing a listed bag wait for the marketplace
// question; an item gone from the bag by the confirmation is not used.
TEST_F(InvBag, AListedItemIsUsedOrPlacedOnlyAfterTheMarketplaceQuestion) {
    m_world->Bag(0, 8, 0);
    m_world->Item(POTION, 9, 0x1000000);
    m_world->Item(LOOSE_BAG, ITEM_TYPE_BAG);
    m_world->Item(OTHER, 9, 0x1000000);
    m_world->Place(POTION, 0, 0);
    m_world->Place(LOOSE_BAG, 0, 1);
    m_world->Place(OTHER, 0, 2);
    // Answers in place of the marketplace: every item but OTHER counts as listed.
    MarpSetListedQueryForTest([](uint32_t item) { return item != OTHER; });
    struct Unlist {
        // A failed ASSERT returns from the test at once; the destructor still puts the normal
        // query back for the tests that follow.
        ~Unlist() { MarpSetListedQueryForTest(nullptr); }
    } unlist;
    TestMsgLink* link = ItemCliOpenTestLink();
    ASSERT_TRUE(Open(0));
    const FramePoint at = {1, 1};
    const struct {
        uint32_t index, item, message;
    } cases[] = {{0, POTION, 124}, {1, LOOSE_BAG, 105}};
    for (const auto& c : cases) {
        // Cancelling comes first, so the confirmed round also proves that a refused question can
        // be asked again.
        for (const bool confirm : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.item << (confirm ? " confirmed" : " cancelled"));
            SlotNotify(c.index, INV_SLOT_NOTIFY_DOUBLE, reinterpret_cast<uintptr_t>(&at));
            const uint32_t question = FrameGetChild(m_bag, MARP_OPENER_CHILD);
            ASSERT_TRUE(question && FrameHasClass(question, MarpConfirmRemovalProc));
            // Sent hands each message out once: after the potion's confirmed round, the list has
            // to be empty again for the bag's first round.
            EXPECT_TRUE(invtest::Sent(link).empty()) << "nothing sent before the answer";
            FrameNotify(FrameGetChild(question, confirm ? MARP_CHILD_CONFIRM : MARP_CHILD_CANCEL),
                        CTL_BTN_NOTIFY_CLICK, 0, 0);
            const auto sent = invtest::Sent(link);
            ASSERT_EQ(sent.size(), confirm ? 1u : 0u);
            if (confirm) {
                EXPECT_EQ(sent[0][0], c.message);
                EXPECT_EQ(sent[0][1], c.item);
            }
        }
    }
    SlotNotify(2, INV_SLOT_NOTIFY_DOUBLE, reinterpret_cast<uintptr_t>(&at));
    EXPECT_EQ(invtest::Sent(link), (std::vector<std::vector<uint32_t>>{{124, OTHER}}))
        << "an item not listed is used at once";

    SlotNotify(0, INV_SLOT_NOTIFY_DOUBLE, reinterpret_cast<uintptr_t>(&at));
    const uint32_t question = FrameGetChild(m_bag, MARP_OPENER_CHILD);
    ASSERT_TRUE(question);
    // The bag is reached through the item, so the item is freed last, after its slot and the bag's
    // count no longer include it.
    ItemCliBag* bag = ItemCliFindItem(POTION)->holding; // the server took it meanwhile
    bag->slots[0] = nullptr;
    --bag->count;
    ItemCliCtx().items[POTION].reset();
    // The question is still open although its item is gone. Confirming has to look the item up
    // again and then send nothing.
    FrameNotify(FrameGetChild(question, MARP_CHILD_CONFIRM), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_TRUE(invtest::Sent(link).empty());
    ItemCliCloseTestLink(link);
}

} // namespace invbagtest
