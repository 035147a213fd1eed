// The item slot over a small inventory in the item client's state: accept codes, the salvage
// rule, the image state, drops turned into notifications or requests, cursors, clicks against
// drags and the use modes.
#include "hv/ui/game/inventory/invslot.h"

#include <gtest/gtest.h>

#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/inventory/invtest.h"
#include "hv/ui/game/marketplace/marpconfirmremoval.h"

namespace invslottest {

using ctltest::Note;
using frtest::T;
using invtest::BroadcastsOf;
using invtest::Code;

constexpr float MID = 384; // the screen's middle row: the same whichever way y is counted

// SetUp also uses the last digit as the place inside bag 0, so PLAIN, 13, lies at place 3 and DYE,
// 32, at place 2. The unplaced events sent later in these tests repeat those places.
enum : uint32_t {
    WEAPON = 11,   // type 1: equip slot 0
    ARMOUR = 12,   // type 0: equip slot 2
    PLAIN = 13,    // cannot be equipped
    EQUIPPED = 14, // a weapon in the equipment
    BAG_EMPTY = 21,
    BAG_FULL = 22,
    BAG_LOOSE = 23, // a bag item in no bag slot
    BAG_LAST = 24,  // the bag of bag slot 4
    COMPONENT = 31,
    DYE = 32,
    TOOL = 33,
    KIT = 34,
    NO_DYE = 35,
    FOREIGN = 36, // an item of no inventory
};

// Each test runs against a small world of items and bags that SetUp rebuilds. Rule tests call the
// InvSlot functions directly and need no frame, while the others create slots under m_parent and
// drive them by messages, mouse steps or Drop. Results come back three ways: notifications in
// m_notes, broadcasts through the recording hook, and requests on a test link that the test opens
// itself.
class InvSlot : public uictltest::UiControlTest {
protected:
    // The world is filled before the broadcast record is cleared and the hook set, so nothing
    // raised while placing items can be counted by a test.
    void SetUp() override {
        UiControlTest::SetUp();
        m_world = std::make_unique<invtest::World>();
        invtest::World& w = *m_world;
        w.Bag(0, 10, 0);
        w.Bag(1, 5, BAG_EMPTY);
        w.Bag(2, 5, BAG_FULL);
        w.Bag(4, 5, BAG_LAST);
        w.Item(WEAPON, 1);
        w.Item(ARMOUR, 0);
        w.Item(PLAIN, 23);
        w.Item(EQUIPPED, 1);
        w.Item(BAG_LOOSE, ITEM_TYPE_BAG);
        w.Item(COMPONENT, ITEM_TYPE_COMPONENT, 0x10000);
        w.Item(DYE, 10);
        w.Item(TOOL, 29, 0, 1, {Code(ITEM_MOD_TOOL, 1)});
        w.Item(KIT, 29, 0, 1, {Code(ITEM_MOD_TOOL, 2)});
        w.Item(NO_DYE, 23, 0x200);
        // FOREIGN is created but left out of the placing below. The dye case that expects a
        // refusal for an item outside the character's inventory depends on that.
        w.Item(FOREIGN, 23);
        for (uint32_t id : {WEAPON, ARMOUR, PLAIN, COMPONENT, DYE, TOOL, KIT, NO_DYE})
            w.Place(id, 0, id % 10);
        w.Place(BAG_LOOSE, 0, 9);
        w.Place(ARMOUR, 2, 0); // bag 2 holds an item
        // EQUIPPED has the same type as WEAPON, so a different accept code for the two comes from
        // where the item is and not from what it is.
        w.Equip(EQUIPPED, 0);
        invtest::Broadcasts().clear();
        FrameSetBroadcastHook(invtest::RecordBroadcast);
        m_parent = MakeParent();
    }
    // The order matters: the hook goes first so that teardown is not recorded, and the world goes
    // last so that anything the base teardown still does with the slots finds the item state in
    // place.
    void TearDown() override {
        FrameSetBroadcastHook(nullptr);
        UiControlTest::TearDown();
        m_world.reset();
    }
    // Sets the slot up by the owner's messages, item first and then flags. Both values travel as
    // the pointer argument itself, not as an address to read from. Slots made with the default x
    // lie on top of each other, which is harmless for tests that send to a slot directly but not
    // for tests that use the mouse.
    uint32_t MakeSlot(uint32_t item, uint32_t flags, float x = 100) {
        const uint32_t slot = FrameCreate(m_parent, 0, m_nextCode++, InvSlotProc, 0, nullptr);
        FrameSendMsg(slot, INV_SLOT_MSG_ITEM, reinterpret_cast<const void*>(uintptr_t(item)),
                     nullptr);
        FrameSendMsg(slot, INV_SLOT_MSG_FLAGS, reinterpret_cast<const void*>(uintptr_t(flags)),
                     nullptr);
        // Centred on MID: the slot covers y 360 to 408 and, at the default x, 100 to 139. Mouse
        // tests press at x 110 to hit it.
        FrameSetRect(slot, {x, MID - 24}, {39, 48});
        return slot;
    }
    // A drop straight to the slot, as the frame system delivers it after the query.
    uint32_t Drop(uint32_t slot, uint32_t kind, uint32_t item, uint32_t mods = 0) {
        // Starts as a refusal, so a slot that writes no answer counts as refusing.
        uint32_t accept = 0;
        // The second word is the page of a book page drag; the item kinds carry just the item in
        // the first word.
        const uint32_t data[2] = {item, 3};
        // The fifth field changes meaning between the two messages: the query carries the address
        // the answer is written to, the drop carries the answered code itself.
        FrameDragMsg query = {0, 0, kind, data, reinterpret_cast<uintptr_t>(&accept), mods, 0};
        IFrameSend(slot, FRAME_MSG_DRAG_QUERY, &query, nullptr);
        // A refused drag gets no drop message. A return of 0 therefore also means that the slot's
        // drop handling did not run.
        if (accept) {
            FrameDragMsg drop = {0, 0, kind, data, accept, mods, 0};
            IFrameSend(slot, FRAME_MSG_DROP, &drop, nullptr);
        }
        return accept;
    }
    // Filters without removing anything, so counts add up over a test until m_notes is cleared.
    std::vector<Note> NotesOf(uint32_t child, uint32_t id) {
        std::vector<Note> kept;
        for (const Note& n : m_notes)
            if (n.child == child && n.id == id)
                kept.push_back(n);
        return kept;
    }

    // Held by pointer so that TearDown can destroy it after the base class has finished.
    std::unique_ptr<invtest::World> m_world;
    uint32_t m_parent = 0;
    // Gives each slot its own child code under m_parent.
    uint32_t m_nextCode = 1;
};

// 0xA05 is 0x800 + 0x200 + 0x4 + 0x1: count, no equipped items onto an occupied slot, moves, and
// empty bags. Full bags, 0x2, are left out.
constexpr uint32_t BAG_SLOT = 0xA05; // a bag frame's slot
// 7 is 0x4 + 0x2 + 0x1: moves and both empty and full bags. It lacks 0x200, so it differs from
// BAG_SLOT in how equipped items are treated too.
constexpr uint32_t BAR_SLOT = 7;     // a bags bar's slot

// Many rows are pairs that differ in one input, so a failure points at one rule. Mask 0x1 takes
// WEAPON, of equip slot 0, even with no flags set; ARMOUR, of equip slot 2, does not fit it and
// gets in as a plain move through flag 0x4. The lock beats a fitting mask. The last bag refuses
// PLAIN and even an empty bag, but takes WEAPON.
TEST_F(InvSlot, AcceptCodesFollowKindFlagsAndWhatTheSlotHolds) {
    struct Case {
        const char* name;
        uint32_t kind, dragged, slotItem, flags, mask, code;
    } cases[] = {
        {"page on empty", INV_DRAG_BOOK_PAGE, 0, 0, BAG_SLOT, 0, INV_ACCEPT_MOVE},
        {"page on item", INV_DRAG_BOOK_PAGE, 0, PLAIN, BAG_SLOT, 0, INV_ACCEPT_NONE},
        {"item to empty", INV_DRAG_ITEM, PLAIN, 0, BAG_SLOT, 0, INV_ACCEPT_MOVE},
        {"item onto another", INV_DRAG_ITEM, PLAIN, WEAPON, BAG_SLOT, 0, INV_ACCEPT_MOVE},
        {"own item", INV_DRAG_ITEM, PLAIN, PLAIN, BAG_SLOT, 0, INV_ACCEPT_NONE},
        {"no move flag", INV_DRAG_ITEM, PLAIN, 0, 0, 0, INV_ACCEPT_NONE},
        {"fits the mask", INV_DRAG_ITEM, WEAPON, 0, 0, 0x1, INV_ACCEPT_EQUIP},
        {"armour on a weapon slot", INV_DRAG_ITEM, ARMOUR, 0, 0x4, 0x1, INV_ACCEPT_MOVE},
        {"locked slot", INV_DRAG_ITEM, WEAPON, 0, 0x100, 0x1, INV_ACCEPT_NONE},
        {"equipped onto occupied", INV_DRAG_ITEM, EQUIPPED, PLAIN, BAG_SLOT, 0, INV_ACCEPT_NONE},
        {"equipped onto empty", INV_DRAG_ITEM, EQUIPPED, 0, BAG_SLOT, 0, INV_ACCEPT_MOVE},
        {"equipped without 0x200", INV_DRAG_ITEM, EQUIPPED, PLAIN, 0x4, 0, INV_ACCEPT_MOVE},
        {"plain onto the last bag", INV_DRAG_ITEM, PLAIN, BAG_LAST, BAR_SLOT, 0, INV_ACCEPT_NONE},
        {"weapon onto the last bag", INV_DRAG_ITEM, WEAPON, BAG_LAST, BAR_SLOT, 0, INV_ACCEPT_MOVE},
        {"item onto a bar bag", INV_DRAG_ITEM, PLAIN, BAG_EMPTY, BAR_SLOT, 0, INV_ACCEPT_MOVE},
        {"bag on its own bar slot", INV_DRAG_BAG_ITEM, BAG_EMPTY, BAG_EMPTY, BAR_SLOT, 0,
         INV_ACCEPT_OWN_BAG},
        {"loose bag to a bag slot", INV_DRAG_BAG_ITEM, BAG_LOOSE, 0, BAG_SLOT, 0, INV_ACCEPT_MOVE},
        {"full bag to a bag slot", INV_DRAG_BAG_ITEM, BAG_FULL, 0, BAG_SLOT, 0, INV_ACCEPT_NONE},
        {"full bag to another bar slot", INV_DRAG_BAG_ITEM, BAG_FULL, BAG_EMPTY, BAR_SLOT, 0,
         INV_ACCEPT_MOVE},
        {"empty bag onto the last bag", INV_DRAG_BAG_ITEM, BAG_EMPTY, BAG_LAST, BAR_SLOT, 0,
         INV_ACCEPT_NONE},
        {"component on a placed bag", INV_DRAG_USE_COMPONENT, COMPONENT, BAG_EMPTY, BAR_SLOT, 0,
         INV_ACCEPT_OWN_BAG},
        {"component it cannot take", INV_DRAG_USE_COMPONENT, COMPONENT, PLAIN, BAG_SLOT, 0,
         INV_ACCEPT_NONE},
        {"dye on an item", INV_DRAG_USE_DYE, DYE, PLAIN, BAG_SLOT, 0, INV_ACCEPT_DYE},
        {"dye on a dye-less item", INV_DRAG_USE_DYE, DYE, NO_DYE, BAG_SLOT, 0, INV_ACCEPT_NONE},
        {"dye on another's item", INV_DRAG_USE_DYE, DYE, FOREIGN, BAG_SLOT, 0, INV_ACCEPT_NONE},
        {"dye on nothing", INV_DRAG_USE_DYE, DYE, 0, BAG_SLOT, 0, INV_ACCEPT_NONE},
        {"tool on an item", INV_DRAG_USE_TOOL, TOOL, PLAIN, BAG_SLOT, 0, INV_ACCEPT_TOOL},
        {"tool on itself", INV_DRAG_USE_TOOL, TOOL, TOOL, BAG_SLOT, 0, INV_ACCEPT_NONE},
        {"a gold drag", INV_DRAG_GOLD, 0, 0, BAG_SLOT, 0, INV_ACCEPT_NONE},
        {"type 21 mode", INV_DRAG_USE_TYPE_21, PLAIN, WEAPON, BAG_SLOT, 0, INV_ACCEPT_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InvSlotAcceptCode(c.kind, c.dragged, c.slotItem, c.flags, c.mask), c.code)
            << c.name;
}

// The kits differ in their tool modifier value, and each reads the item differently. For KIT a
// valid formula is enough, and one of the parts flags turns the plain code 12 into 11, which asks
// for the part. The expert kit answers 12 even with parts, and the plain kit refuses an item that
// has just a formula.
TEST_F(InvSlot, SalvageRuleReadsTheKitAndTheItem) {
    // These ids lie outside the shared enum, so the items SetUp made stay as they are.
    enum : uint32_t { EXPERT = 41, PLAIN_KIT = 42, PART = 50 };
    m_world->Item(EXPERT, 29, 0, 1, {Code(ITEM_MOD_TOOL, 3)});
    m_world->Item(PLAIN_KIT, 29, 0, 1, {Code(ITEM_MOD_TOOL, 6)});
    struct Case {
        const char* name;
        // A formula of 5 is a valid one; ITEM_FORMULAS is the first value past the range and
        // stands for no formula. Without a formula, 0x100000 still allows salvage, but 0x900000,
        // the same bit with 0x800000 added, does not.
        uint32_t kit, type, flags, formula, code;
    } cases[] = {
        {"no salvage flag", KIT, 0, 0x10000000, 5, INV_ACCEPT_NONE},
        {"a bag", KIT, 3, 0, 5, INV_ACCEPT_NONE},
        {"a tool", KIT, 29, 0, 5, INV_ACCEPT_NONE},
        {"formula, nothing special", KIT, 0, 0, 5, INV_ACCEPT_SALVAGE_PLAIN},
        {"formula with parts", KIT, 0, 0x10000, 5, INV_ACCEPT_SALVAGE},
        {"formula, 0x20000", KIT, 0, 0x20000, 5, INV_ACCEPT_SALVAGE},
        {"no formula, no parts", KIT, 0, 0, ITEM_FORMULAS, INV_ACCEPT_NONE},
        {"no formula, parts", KIT, 0, 0x100000, ITEM_FORMULAS, INV_ACCEPT_SALVAGE},
        {"no formula, rare", KIT, 0, 0x900000, ITEM_FORMULAS, INV_ACCEPT_NONE},
        {"expert kit", EXPERT, 0, 0x10000, 5, INV_ACCEPT_SALVAGE_PLAIN},
        {"plain kit ignores formula", PLAIN_KIT, 0, 0, 5, INV_ACCEPT_NONE},
        {"0x1100 ignores formula", KIT, 0, 0x100 | 0x10000, 5, INV_ACCEPT_SALVAGE},
    };
    for (const Case& c : cases) {
        // Every row defines PART again under the same id, so the kind and flags of the row before
        // must not linger.
        ItemCliItem* item = m_world->Item(PART, c.type, c.flags);
        item->formula = uint16_t(c.formula);
        EXPECT_EQ(InvSlotSalvageCode(c.kit, PART), c.code) << c.name;
        // The slot's drag query has to pass the salvage code through unchanged, whatever the slot
        // flags say about moves.
        EXPECT_EQ(InvSlotAcceptCode(INV_DRAG_USE_SALVAGE, c.kit, PART, BAG_SLOT, 0), c.code)
            << c.name;
    }
    m_world->Item(PART, ITEM_TYPE_COMPONENT, 0, 1, {Code(ITEM_MOD_TARGET_TYPE, 2)});
    EXPECT_EQ(InvSlotSalvageCode(KIT, PART), uint32_t(INV_ACCEPT_NONE)) << "upgrade components";
}

// Slot flags and image state bits are numbered differently. Slot flags 0xA05 give state 0x20, and
// adding slot flag 0x20 makes it 0x60, so that flag sets state bit 0x40. Background 10 shows as 1
// on an empty slot and 0 on a filled one, while the open and alternative backgrounds give 3 either
// way. Dimming turns the 1 into 6. A marked or busy slot gives 0x1000 and drops both the
// background and the dimming.
TEST_F(InvSlot, ImageStateFromFlagsMarksAndBackground) {
    struct Case {
        uint32_t flags;
        bool marked, hover;
        uint32_t background;
        bool empty;
        uint32_t state;
    } cases[] = {
        {0, false, false, INV_SLOT_BACKGROUND_NONE, true, 0},
        {0, false, false, 10, true, 1},
        {0, false, false, 10, false, 0},
        {0, false, false, INV_SLOT_BACKGROUND_OPEN, false, 3},
        {0, false, false, INV_SLOT_BACKGROUND_ALT, true, 3},
        {INV_SLOT_FLAG_DIMMED, false, false, 10, true, 6},
        {0xA05, false, false, 15, false, 0x20},
        {0xA25, false, false, 15, false, 0x60},
        {INV_SLOT_FLAG_BADGE_B | INV_SLOT_FLAG_WEAPON, false, false, 15, false, 0x180},
        {INV_SLOT_FLAG_HIGHLIGHT, false, false, 15, false, 0x800},
        {0, false, true, 15, false, 0x800},
        {0, true, false, 10, true, 0x1000}, // marked: no background part
        {INV_SLOT_FLAG_BUSY | INV_SLOT_FLAG_DIMMED, false, false, 10, true, 0x1000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InvSlotImageState(c.flags, c.marked, c.hover, c.background, c.empty), c.state)
            << std::hex << c.flags << " " << c.background;
}

// Each accepted drop is followed to its single effect: a notification to the owner, a request on
// the link, a broadcast, or nothing.
TEST_F(InvSlot, DropsBecomeNotificationsOrRequests) {
    TestMsgLink* link = ItemCliOpenTestLink();
    const uint32_t empty = MakeSlot(0, BAG_SLOT);
    // With no flags the slot has no move permission, so the mask set next is the sole reason it
    // accepts WEAPON.
    const uint32_t weaponSlot = MakeSlot(0, 0);
    FrameSendMsg(weaponSlot, INV_SLOT_MSG_EQUIP_MASK, reinterpret_cast<const void*>(uintptr_t(1)),
                 nullptr);
    const uint32_t plain = MakeSlot(PLAIN, BAG_SLOT);
    const uint32_t weapon = MakeSlot(WEAPON, BAG_SLOT);
    const uint32_t bar = MakeSlot(BAG_EMPTY, BAR_SLOT);

    EXPECT_EQ(Drop(empty, INV_DRAG_ITEM, PLAIN, 4), uint32_t(INV_ACCEPT_MOVE));
    std::vector<Note> moved = NotesOf(empty, INV_SLOT_NOTIFY_DROP);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(Drop(weaponSlot, INV_DRAG_ITEM, WEAPON), uint32_t(INV_ACCEPT_EQUIP));
    std::vector<Note> equipped = NotesOf(weaponSlot, INV_SLOT_NOTIFY_EQUIP);
    ASSERT_EQ(equipped.size(), 1u);
    EXPECT_EQ(equipped[0].param1, uint32_t(WEAPON));
    // The own-bag code is not 0, so Drop does deliver the drop message. The empty list below thus
    // shows that the drop was handled without effect, not that it was refused.
    EXPECT_EQ(Drop(bar, INV_DRAG_BAG_ITEM, BAG_EMPTY), uint32_t(INV_ACCEPT_OWN_BAG));
    EXPECT_TRUE(NotesOf(bar, INV_SLOT_NOTIFY_DROP).empty()) << "a bag on its own slot does nothing";

    // A dye: sent at once for an item without an equip slot, the dye window for one with.
    EXPECT_EQ(Drop(plain, INV_DRAG_USE_DYE, DYE), uint32_t(INV_ACCEPT_DYE));
    EXPECT_EQ(Drop(weapon, INV_DRAG_USE_DYE, DYE), uint32_t(INV_ACCEPT_DYE));
    const std::vector<std::vector<uint32_t>> sent = invtest::Sent(link);
    // Two dyes were dropped but one request went out: WEAPON has an equip slot, so its dye goes to
    // the window broadcast checked below.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][0], 104u);
    EXPECT_EQ(sent[0][1], uint32_t(PLAIN));
    const auto dyeWindow = BroadcastsOf(INV_EVENT_DYE_WINDOW);
    ASSERT_EQ(dyeWindow.size(), 1u);
    EXPECT_EQ(dyeWindow[0].words[0], uint32_t(DYE));
    EXPECT_EQ(dyeWindow[0].words[1], uint32_t(WEAPON));

    // A tool and a salvage kit send their requests; the kit tells the view first.
    Drop(plain, INV_DRAG_USE_TOOL, TOOL);
    // PLAIN has no parts flags, so a valid formula leads to the plain salvage code, and the
    // request goes out without a question about the part.
    ItemCliFindItem(PLAIN)->formula = 5; // salvageable
    EXPECT_EQ(Drop(plain, INV_DRAG_USE_SALVAGE, KIT), uint32_t(INV_ACCEPT_SALVAGE_PLAIN));
    const std::vector<std::vector<uint32_t>> more = invtest::Sent(link);
    // Two and not three, because Sent hands over just what arrived since its last call; the dye
    // request was taken above.
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0][0], 106u);
    // The request names the kit before the item, while the broadcast below has the item first.
    // Swapping the two would salvage the wrong thing.
    EXPECT_EQ(more[1], (std::vector<uint32_t>{117, invtest::OWNER, KIT, PLAIN}));
    const auto salvage = BroadcastsOf(INV_EVENT_SALVAGE);
    ASSERT_EQ(salvage.size(), 1u);
    EXPECT_EQ(salvage[0].words[0], uint32_t(PLAIN));
    EXPECT_EQ(salvage[0].words[1], uint32_t(KIT));
    ItemCliCloseTestLink(link);
}

// The mode follows the flags alone: 0x10000 gives 0, 0x100000 gives 1, 0x4000000 gives 2, and none
// of them gives 3. The sound needs both a known target type and one of the first two flags;
// otherwise it falls back to 144762, as for target 7, which still gets mode 0.
TEST_F(InvSlot, ComponentsChooseTheirSoundAndUpgradeMode) {
    enum : uint32_t { C = 60 };
    struct Case {
        uint32_t target, flags, sound, mode;
    } cases[] = {
        {2, 0x10000, 144763, 0},   {2, 0x100000, 144764, 1},  {5, 0x10000, 144765, 0},
        {15, 0x100000, 144768, 1}, {26, 0x10000, 144769, 0},  {27, 0x100000, 144772, 1},
        {32, 0x10000, 144771, 0},  {35, 0x100000, 144770, 1}, {36, 0x10000, 144770, 0},
        {2, 0, 144762, 3},         {2, 0x4000000, 144762, 2}, {7, 0x10000, 144762, 0},
    };
    for (const Case& c : cases) {
        m_world->Item(C, ITEM_TYPE_COMPONENT, c.flags, 1, {Code(ITEM_MOD_TARGET_TYPE, c.target)});
        EXPECT_EQ(InvSlotComponentSound(C), c.sound) << c.target << " " << std::hex << c.flags;
        EXPECT_EQ(InvSlotComponentMode(C), c.mode) << c.target << " " << std::hex << c.flags;
    }
}

// A refusal adds the overlay. For the use modes it keeps the art, so a refused dye or tool still
// shows 9085 with its texture. Salvage switches to 265534 for the code that asks for a part and
// uses 111825 for the other answers.
TEST_F(InvSlot, CursorsByDragKindAndAnswer) {
    struct Case {
        uint32_t kind, accept, art;
        bool refused, texture;
    } cases[] = {
        {INV_DRAG_ITEM, INV_ACCEPT_MOVE, 9075, false, false},
        {INV_DRAG_BAG_ITEM, INV_ACCEPT_NONE, 8957, true, false},
        {INV_DRAG_USE_DYE, INV_ACCEPT_DYE, 9085, false, true},
        {INV_DRAG_USE_TOOL, INV_ACCEPT_NONE, 9085, true, true},
        {INV_DRAG_USE_SALVAGE, INV_ACCEPT_SALVAGE_PLAIN, 111825, false, false},
        {INV_DRAG_USE_SALVAGE, INV_ACCEPT_OWN_BAG, 111825, false, false},
        {INV_DRAG_USE_SALVAGE, INV_ACCEPT_SALVAGE, 265534, false, false},
        {INV_DRAG_USE_SALVAGE, INV_ACCEPT_NONE, 111825, true, false},
    };
    for (const Case& c : cases) {
        const InvSlotCursor cursor = InvSlotCursorFor(c.kind, c.accept);
        EXPECT_EQ(cursor.art, c.art) << c.kind << "/" << c.accept;
        EXPECT_EQ(cursor.refusedOverlay, c.refused) << c.kind << "/" << c.accept;
        EXPECT_EQ(cursor.useTexture, c.texture) << c.kind << "/" << c.accept;
    }
    // A kind with no cursor ends the program instead of returning a default. The death test runs
    // the call in a child process, so this fixture is not affected.
    EXPECT_DEATH(InvSlotCursorFor(INV_DRAG_GOLD, 0), "No valid case for switch variable");
}

// The limit between click and drag is 3 units of movement: 110 to 112 still clicks, 110 to 113
// drags.
TEST_F(InvSlot, AShortMoveIsAClickALongerOneDrags) {
    const uint32_t slot = MakeSlot(PLAIN, BAG_SLOT);
    const uint32_t target = MakeAt(m_parent, 600, MID - 50, 100, 100);
    FrameSetMouseFlags(target, 0x8, 0);
    uint32_t kind = 0;
    // The hook notes the kind of each query that reaches the target and writes no accept code. The
    // release over it is therefore not an accepted drop, yet the slot must still report the end of
    // its drag.
    T().hooks[target] = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == FRAME_MSG_DRAG_QUERY)
            kind = static_cast<const FrameDragMsg*>(arg)->value;
        return ~0u;
    };
    Step();
    MoveTo(110, MID);
    Press(110, MID);
    MoveTo(112, MID, 1); // 2 units
    Release(112, MID);
    EXPECT_EQ(NotesOf(slot, INV_SLOT_NOTIFY_CLICK).size(), 1u);
    // Drops the click just counted; otherwise the check that a drag gives no click would fail.
    m_notes.clear();
    Press(110, MID);
    MoveTo(113, MID, 1); // 3 units: a drag
    MoveTo(650, MID, 1);
    EXPECT_EQ(kind, uint32_t(INV_DRAG_ITEM));
    Release(650, MID);
    EXPECT_TRUE(NotesOf(slot, INV_SLOT_NOTIFY_CLICK).empty());
    EXPECT_EQ(NotesOf(slot, INV_SLOT_NOTIFY_DRAG_ENDED).size(), 1u);
    // A locked slot's item stays.
    FrameSendMsg(slot, INV_SLOT_MSG_FLAGS,
                 reinterpret_cast<const void*>(uintptr_t(INV_SLOT_FLAG_LOCKED)), nullptr);
    // Cleared so that the 0 expected at the end proves the target was not asked again. The pointer
    // moves 10 units this time, well past the drag limit, so the lock is what holds the item back.
    kind = 0;
    Press(110, MID);
    MoveTo(120, MID, 1);
    MoveTo(650, MID, 1);
    Release(650, MID);
    EXPECT_EQ(kind, 0u);
}

// Opening a bag on hover follows the same rule as dropping on it: the last bag refuses PLAIN and
// takes WEAPON, and so it opens for WEAPON alone.
TEST_F(InvSlot, AHalfSecondHoverOpensABagButTheLastOneOnlyForEquipment) {
    const uint32_t bar = MakeSlot(BAG_EMPTY, BAR_SLOT);
    const uint32_t last = MakeSlot(BAG_LAST, BAR_SLOT, 200);
    // Plays the frame system's part in order: hover begins, the query tells the slot what is
    // dragged, the timer reports, hover ends. Ending it lets the next call start from a clean
    // state on the same slot.
    const auto hover = [&](uint32_t slot, uint32_t item) {
        uint32_t accept = 0;
        FrameDragMsg query = {0, 0, INV_DRAG_ITEM, &item, reinterpret_cast<uintptr_t>(&accept),
                              0, 0};
        IFrameSend(slot, FRAME_MSG_DROP_HOVER, reinterpret_cast<const void*>(uintptr_t(1)),
                   nullptr);
        IFrameSend(slot, FRAME_MSG_DRAG_QUERY, &query, nullptr);
        // The half second is passed in the message, so the test does not wait for real time.
        const FrameMsgTimer timer = {0, 0.5f};
        IFrameSend(slot, FRAME_MSG_TIMER, &timer, nullptr);
        IFrameSend(slot, FRAME_MSG_DROP_HOVER, nullptr, nullptr);
    };
    hover(bar, PLAIN);
    ASSERT_EQ(NotesOf(bar, INV_SLOT_NOTIFY_HOVER).size(), 1u);
    // The notification carries the slot's own bag, the one to open, and not the dragged item.
    EXPECT_EQ(NotesOf(bar, INV_SLOT_NOTIFY_HOVER)[0].param1, uint32_t(BAG_EMPTY));
    hover(last, PLAIN);
    EXPECT_TRUE(NotesOf(last, INV_SLOT_NOTIFY_HOVER).empty())
        << "the last bag takes equipment only";
    hover(last, WEAPON);
    EXPECT_EQ(NotesOf(last, INV_SLOT_NOTIFY_HOVER).size(), 1u);
}

TEST_F(InvSlot, UseModeLastsUntilTheDragEndsOrTheItemLeaves) {
    const uint32_t slot = MakeSlot(DYE, BAG_SLOT);
    Step();
    // Off the slot, which ends at x 139, so the use mode has to run without the pointer over its
    // slot.
    MoveTo(300, MID);
    const InvSlotUseMode mode = {INV_DRAG_USE_DYE, nullptr};
    FrameSendMsg(slot, INV_SLOT_MSG_USE_MODE, &mode, nullptr);
    EXPECT_TRUE(IFrameDragActive());
    // A use mode entered again takes over the running one with its own texture.
    HandleRec* texture = FrameImageListCreateEmpty(0, 7, 0, {4, 4}); // any handle
    const InvSlotUseMode again = {INV_DRAG_USE_DYE, texture};
    FrameSendMsg(slot, INV_SLOT_MSG_USE_MODE, &again, nullptr);
    // The slot holds its own reference to the texture, so the caller may close this one while the
    // mode is still running.
    HandleClose(texture);
    EXPECT_TRUE(IFrameDragActive());
    // From here on, the single end-of-drag notification expected below can come just from the item
    // leaving, not from the takeover above.
    m_notes.clear();
    // The last two words match where SetUp put the item: bag 0, place 3 for PLAIN and place 2 for
    // DYE below.
    const uint32_t other[4] = {invtest::OWNER, PLAIN, 0, 3};
    FrameBroadcastMsg(ITEM_EVENT_UNPLACED, other, nullptr);
    EXPECT_TRUE(IFrameDragActive()) << "another item leaving changes nothing";
    const uint32_t gone[4] = {invtest::OWNER, DYE, 0, 2};
    FrameBroadcastMsg(ITEM_EVENT_UNPLACED, gone, nullptr);
    EXPECT_FALSE(IFrameDragActive());
    EXPECT_EQ(NotesOf(slot, INV_SLOT_NOTIFY_DRAG_ENDED).size(), 1u);
    // The next click anywhere ends a use mode too.
    FrameSendMsg(slot, INV_SLOT_MSG_USE_MODE, &mode, nullptr);
    // Stops the test if the mode did not start, since the check after the press would then pass
    // without proving anything.
    ASSERT_TRUE(IFrameDragActive());
    Press(300, MID);
    EXPECT_FALSE(IFrameDragActive());
}

} // namespace invslottest

namespace invslottest {

// A tool or a salvage kit used on a listed item waits for the marketplace question: the
// request goes out on the confirmation only, and an item not listed takes it at once.
TEST_F(InvSlot, AListedItemTakesAToolOrAKitOnlyAfterTheMarketplaceQuestion) {
    TestMsgLink* link = ItemCliOpenTestLink();
    MarpSetListedQueryForTest([](uint32_t item) { return item == PLAIN; });
    // Resets the listed query when the test leaves by any path. A failed ASSERT returns from the
    // function early, and the replaced query would otherwise stay set for later tests.
    struct Unlist {
        ~Unlist() { MarpSetListedQueryForTest(nullptr); }
    } unlist;
    ItemCliFindItem(PLAIN)->formula = 5;  // salvageable
    // Salvageable like PLAIN, so the listing is what separates the two slots in the kit case.
    ItemCliFindItem(NO_DYE)->formula = 5; // salvageable, not listed
    const uint32_t plain = MakeSlot(PLAIN, BAG_SLOT);
    const uint32_t unlisted = MakeSlot(NO_DYE, BAG_SLOT);
    const struct {
        uint32_t kind, used, message;
    } uses[] = {{INV_DRAG_USE_TOOL, TOOL, 106}, {INV_DRAG_USE_SALVAGE, KIT, 117}};
    for (const auto& use : uses) {
        // Cancelling comes first, on the same slot, so the confirmed round also shows that a
        // cancelled question leaves nothing behind and can be asked again.
        for (const bool confirm : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "kind " << use.kind << (confirm ? " confirmed" : " cancelled"));
            invtest::Broadcasts().clear();
            // The accept code is not 0 although nothing has happened yet: the question comes up in
            // answer to the drop, not to the query.
            EXPECT_NE(Drop(plain, use.kind, use.used), 0u);
            const uint32_t question = FrameGetChild(plain, MARP_OPENER_CHILD);
            ASSERT_TRUE(question && FrameHasClass(question, MarpConfirmRemovalProc));
            uint32_t target = 0;
            FrameSendMsg(question, MARP_MSG_TARGET, nullptr, &target);
            EXPECT_EQ(target, uint32_t(PLAIN));
            EXPECT_TRUE(invtest::Sent(link).empty()) << "nothing sent before the answer";
            EXPECT_TRUE(BroadcastsOf(INV_EVENT_SALVAGE).empty());
            // The button's click notification is sent straight to the question, without the mouse.
            FrameNotify(FrameGetChild(question, confirm ? MARP_CHILD_CONFIRM : MARP_CHILD_CANCEL),
                        CTL_BTN_NOTIFY_CLICK, 0, 0);
            const std::vector<std::vector<uint32_t>> sent = invtest::Sent(link);
            ASSERT_EQ(sent.size(), confirm ? 1u : 0u);
            if (confirm) {
                EXPECT_EQ(sent[0][0], use.message);
                // The item is the last word of both requests, so one check serves the tool and the
                // kit.
                EXPECT_EQ(sent[0].back(), uint32_t(PLAIN)) << "the slot's item of the drop";
            }
            // The salvage broadcast waits for the answer just as the request does, and a tool does
            // not raise it.
            EXPECT_EQ(BroadcastsOf(INV_EVENT_SALVAGE).size(),
                      confirm && use.kind == INV_DRAG_USE_SALVAGE ? 1u : 0u);
        }
        // The same use on the unlisted item is the counterpart: one request at once, and no
        // question frame under the slot.
        Drop(unlisted, use.kind, use.used);
        const std::vector<std::vector<uint32_t>> sent = invtest::Sent(link);
        ASSERT_EQ(sent.size(), 1u) << "an item not listed takes it at once";
        EXPECT_EQ(sent[0][0], use.message);
        EXPECT_EQ(FrameGetChild(unlisted, MARP_OPENER_CHILD), 0u);
    }
    ItemCliCloseTestLink(link);
}

} // namespace invslottest
