// The inventory window, its bags bar and trash can over the item client's state: which bag is
// open and remembered, keys and clicks, what drops on the bar and the trash send, and the
// storage-gold drop only while gold may be withdrawn.
#include "hv/ui/game/inventory/inv.h"

#include <gtest/gtest.h>

#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/inventory/invbag.h"
#include "hv/ui/game/inventory/invslot.h"
#include "hv/ui/game/inventory/invtest.h"
#include "hv/ui/game/marketplace/marpconfirmremoval.h"

namespace invtestwindow {

using ctltest::Note;
using invtest::BroadcastsOf;
using invtest::OWNER;

// Item ids of the world that BuildWorld sets up. A placed bag is 20 plus its bag slot; there is no
// 23 because BuildWorld puts no bag in bag slot 3, which the tests use as the vacant one.
enum : uint32_t {
    BAG0 = 20, // bag items of bag slots 0-4
    BAG1 = 21,
    BAG2 = 22,
    BAG4 = 24,
    LOOSE = 30,      // an empty bag item in bag 0
    LOOSE_FULL = 31, // a bag item that holds items in no bag slot (server data)
    SWORD = 32,      // equipped
    STONES = 33,     // a stack of 5
};

struct Unequip {
    uint32_t agent, equipSlot;
    int bag;
    uint32_t slot;
};

// The lambdas in the service table capture nothing and so cannot reach the fixture; they record
// here instead. The list outlives a test, which is why SetUp clears it.
std::vector<Unequip>& Unequips() {
    static std::vector<Unequip> s_calls;
    return s_calls;
}

// Read by the service on each call, so a test can change the limit while the window is open.
uint32_t s_maxWithdraw = 0;

// Filled by position, so the entries must keep the order of the fields of InvServices. The first
// is copied from the services in force when this constant is initialised, not per test. The agent
// lookup knows only OWNER and answers 55. A test that reaches one of the null entries needs a
// lambda there first.
const InvServices TEST_SERVICES = {
    InvGetServices().posseRoster,
    [](uint32_t agent, uint32_t equipSlot, int bag, uint32_t slot) {
        Unequips().push_back({agent, equipSlot, bag, slot});
    },
    [](uint32_t inventory) { return inventory == OWNER ? 55u : 0u; },
    [] { return s_maxWithdraw; },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

class InvWindow : public uictltest::UiEventControlTest {
protected:
    void SetUp() override {
        UiEventControlTest::SetUp();
        InTick([&] { BuildWorld(); });
        Unequips().clear();
        s_maxWithdraw = 0;
        InvServicesInstall(&TEST_SERVICES);
        invtest::Broadcasts().clear();
        FrameSetBroadcastHook(invtest::RecordBroadcast);
        m_parent = MakeAt(0, 0, 0, 1024, 768);
        // Plays the window's parent. It notes every child notification and answers the keep-bag
        // question by writing m_keep through the address in param1, so m_keep must be set before
        // the action that asks.
        frtest::T().hooks[m_parent] = [this](const FrameMsgHdr* hdr, const void* arg,
                                             void*) -> uint32_t {
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
                const auto* n = static_cast<const FrameNotifyMsg*>(arg);
                if (n->notifyId == INV_NOTIFY_KEEP_BAG && n->param1)
                    *reinterpret_cast<uint32_t*>(n->param1) = m_keep;
                m_notes.push_back({n->frameId, n->notifyId, n->param1, n->param2});
            }
            return ~0u;
        };
    }
    // Undoes SetUp so that no later test meets the hook or the service table. The world is freed
    // in a tick, and before the base class is torn down, since its state belongs to the event
    // context.
    void TearDown() override {
        FrameSetBroadcastHook(nullptr);
        InvServicesInstall(nullptr);
        InTick([&] { m_world.reset(); });
        UiEventControlTest::TearDown();
    }
    // The item client's state lives in the event context's properties: built and read in ticks.
    void BuildWorld() {
        m_world = std::make_unique<invtest::World>();
        invtest::World& w = *m_world;
        w.Bag(0, 10, BAG0);
        w.Bag(1, 5, BAG1);
        w.Bag(2, 5, BAG2);
        w.Bag(4, 5, BAG4);
        w.Item(LOOSE, ITEM_TYPE_BAG);
        w.Place(LOOSE, 0, 0);
        w.Item(SWORD, 1);
        w.Equip(SWORD, 0);
        w.Item(STONES, 23, 0, 5);
        w.Place(STONES, 0, 1);
        // Makes a non-empty bag item by hand: the item and its inner bag point at each other, and
        // count is set to 1 without any item being put in. Like LOOSE it lies in bag 0 and not in
        // a bag slot, so its contents are what sets the two apart.
        ItemCliItem* full = w.Item(LOOSE_FULL, ITEM_TYPE_BAG);
        ItemCliBag* inner = ItemCliNewBag(2000, 7, ITEM_BAG_SLOTS, 2);
        full->bag = inner;
        inner->bagItem = full;
        inner->count = 1;
        w.Place(LOOSE_FULL, 0, 2);
    }
    void Create() { m_window = FrameCreate(m_parent, 0x20, 35, InventoryProc, 0, nullptr); }
    // Looks through the bag child codes and returns the single one that exists, or INV_NO_BAG. Two
    // or more give 99, so a check for one bag number also proves that no second bag is open.
    uint32_t OpenBag() const {
        uint32_t open = INV_NO_BAG;
        for (uint32_t code = 0; code <= INV_CHILD_BAG_LAST; ++code)
            if (FrameGetChild(m_window, code))
                open = open == INV_NO_BAG ? code : 99; // 99: more than one
        return open;
    }
    void Send(uint32_t msg, uint32_t value) {
        FrameSendMsg(m_window, msg, reinterpret_cast<const void*>(uintptr_t(value)), nullptr);
    }
    uint32_t Bars() const { return FrameGetChild(m_window, INV_CHILD_BAGS); }
    uint32_t BarSlot(uint32_t i) const { return FrameGetChild(Bars(), i); }
    // Sends the bar the notification its slot would send, so the bar's own handling runs without a
    // mouse. For a drop, param1 is the address of an InvSlotDrop that has to live until the call
    // returns.
    void BarNotify(uint32_t barSlot, uint32_t notifyId, uintptr_t param1) {
        const FrameNotifyMsg note = {BarSlot(barSlot), barSlot, notifyId, param1, 0};
        IFrameSend(Bars(), FRAME_MSG_CHILD_NOTIFY, &note, nullptr);
    }
    size_t NotesOf(uint32_t id) {
        size_t n = 0;
        for (const Note& note : m_notes)
            n += note.child == m_window && note.id == id;
        return n;
    }

    std::unique_ptr<invtest::World> m_world;
    uint32_t m_parent = 0;
    uint32_t m_window = 0;
    uint32_t m_keep = 0;
};

TEST_F(InvWindow, OpensTheRememberedBagAndOneBagAtATime) {
    InTick([&] {
        // The preference holds the bag slot plus one, which leaves 0 for no bag: opening bag slot
        // 1 below stores 2.
        PrefSetValue(PREF_VALUE_INVENTORY_BAG, 0);
        Create();
        EXPECT_EQ(OpenBag(), INV_NO_BAG) << "nothing remembered, nothing asked";
        EXPECT_EQ(NotesOf(INV_NOTIFY_KEEP_BAG), 1u);
        Send(INV_MSG_OPEN_BAG, 1);
        EXPECT_EQ(OpenBag(), 1u);
        EXPECT_EQ(PrefGetValue(PREF_VALUE_INVENTORY_BAG), 2u);
        EXPECT_EQ(NotesOf(INV_NOTIFY_BAG_OPENED), 1u);
        Send(INV_MSG_OPEN_BAG, 1);
        EXPECT_EQ(OpenBag(), 1u) << "opening the open bag keeps it";
        Send(INV_MSG_OPEN_BAG, 2);
        EXPECT_EQ(OpenBag(), 2u);
        Send(INV_MSG_TOGGLE_BAG, 2);
        EXPECT_EQ(OpenBag(), INV_NO_BAG) << "toggling the open bag closes it";
        Send(INV_MSG_OPEN_BAG, 3);
        EXPECT_EQ(OpenBag(), INV_NO_BAG) << "no bag in bag slot 3";
        // A non-zero answer to the keep-bag question makes the window ignore the open request,
        // even while no bag is open.
        m_keep = 1;
        Send(INV_MSG_OPEN_BAG, 1);
        EXPECT_EQ(OpenBag(), INV_NO_BAG) << "the parent keeps the current bag";
        m_keep = 0;
        // A bar click opens and never closes; bag 4 leaves the aggregate open.
        m_notes.clear();
        BarNotify(0, INV_SLOT_NOTIFY_CLICK, 0);
        EXPECT_EQ(OpenBag(), 0u);
        BarNotify(0, INV_SLOT_NOTIFY_CLICK, 0);
        EXPECT_EQ(OpenBag(), 0u);
        EXPECT_EQ(NotesOf(INV_NOTIFY_BAR_USED), 2u);
        BarNotify(4, INV_SLOT_NOTIFY_CLICK, 0);
        EXPECT_EQ(OpenBag(), 4u);
        EXPECT_EQ(NotesOf(INV_NOTIFY_BAR_USED), 2u);
        // Keys 178-181 open bag slots 0-3.
        const FrameKeyMsg key = {INV_KEY_COMMAND_BAG_FIRST + 1, 0, 0};
        IFrameSend(m_window, FRAME_MSG_KEY_DOWN, &key, nullptr);
        EXPECT_EQ(OpenBag(), 1u);
        EXPECT_EQ(NotesOf(INV_NOTIFY_BAR_USED), 3u);
        // Remembered across windows; a parent that keeps the bag gets bag 4.
        FrameDestroy(m_window);
        Create();
        EXPECT_EQ(OpenBag(), 1u);
        FrameDestroy(m_window);
        // The question is asked during creation as well, so the answer must be set before Create.
        // The remembered bag slot 1 then gives way to bag 4.
        m_keep = 1;
        Create();
        EXPECT_EQ(OpenBag(), 4u);
    });
}

// The bar and the equipment panel are sized by their forms' designs, so the window stacks them
// one above the other rather than flat.
TEST_F(InvWindow, TheBarAndThePanelTakeTheirFormsDesignSizes) {
    const uint32_t holder = MakeParent();
    const FrameFormCtlDesc control = {INV_BAGS_TRASH, 2 | 8, 200, 2, 32, 32, 0, 0};
    FrameRegisterForm(holder, u"Inventory-Bags", {250, 52}, 1, &control);
    FrameRegisterForm(holder, u"Inventory-Equipment", {250, 300}, 1, &control);
    InTick([&] { Create(); });
    // The window is higher than either design, so a frame stretched to fill it would fail the
    // height checks. Step lets the layout run before the rectangles are read.
    FrameSetRect(m_window, {0, 0}, {400, 600});
    Step();
    const uint32_t panel = FrameGetChild(m_window, INV_CHILD_EQUIPMENT);
    for (const auto& [frame, height] : {std::pair{Bars(), 52.0f}, std::pair{panel, 300.0f}}) {
        const FramePoint size = FrameMeasure(frame, {400, 600});
        EXPECT_FLOAT_EQ(size.x, 250);
        EXPECT_FLOAT_EQ(size.y, height);
        const FrameRectF placed = FrameGetScreenRect(frame);
        EXPECT_FLOAT_EQ(placed.y2 - placed.y1, height) << "placed flat";
    }
    // Screen y grows upward, so the bar lies below the panel when its upper edge y2 does not pass
    // the panel's lower edge y1.
    EXPECT_LE(FrameGetScreenRect(Bars()).y2, FrameGetScreenRect(panel).y1) << "the bar is below";
}

TEST_F(InvWindow, SwappedOrRemovedBagsCloseAndTheBarFollows) {
    InTick([&] {
        PrefSetValue(PREF_VALUE_INVENTORY_BAG, 3); // bag slot 2
        Create();
        ASSERT_EQ(OpenBag(), 2u);
        const auto shown = [&](uint32_t barSlot) {
            return FrameSendMsg(BarSlot(barSlot), GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, nullptr, nullptr);
        };
        EXPECT_EQ(shown(1), uint32_t(BAG1));
        // The payload is the inventory and the two bag slots. The test sends only the event and
        // does not swap the bags in the world itself. The open bag slot 2 is one of the two, and
        // so it closes.
        const uint32_t swap[3] = {OWNER, 1, 2};
        FrameBroadcastMsg(ITEM_EVENT_BAGS_SWAPPED, swap, nullptr);
        EXPECT_EQ(OpenBag(), INV_NO_BAG);
        EXPECT_EQ(shown(1), uint32_t(BAG2));
        EXPECT_EQ(shown(2), uint32_t(BAG1));
        Send(INV_MSG_OPEN_BAG, 0);
        const uint32_t removed[2] = {OWNER, 0};
        FrameBroadcastMsg(ITEM_EVENT_BAG_REMOVED, removed, nullptr);
        EXPECT_EQ(OpenBag(), INV_NO_BAG);
        EXPECT_EQ(shown(0), 0u);
    });
}

TEST_F(InvWindow, DropsOnTheBarMoveBagsAndItems) {
    InTick([&] {
        Create();
        TestMsgLink* link = ItemCliOpenTestLink();
        m_world->Inventory()->bags[3] = nullptr; // bar slot 3 stays empty
        // One row per path a drop can take. Each row expects exactly one outcome: an item message,
        // a move event or a call of the unequip service, while the other two stay silent. The move
        // event holds item, bag, slot and split flag, as in {STONES, 1, INV_ANY_SLOT, 1} for a
        // stack dropped with Shift.
        struct Case {
            const char* name;
            uint32_t item, barSlot, split;
            std::vector<uint32_t> sent;  // the item message, or empty
            std::vector<uint32_t> moved; // the move event, or empty
            bool unequipped;
        } cases[] = {
            {"placed empty bag onto an empty bar slot", BAG1, 3, 0, {114, 1, 3}, {}, false},
            {"placed bag onto an occupied one: stowed", BAG1, 2, 0, {123}, {}, false},
            {"loose empty bag onto an empty slot", LOOSE, 3, 0, {105, LOOSE}, {}, false},
            {"loose bag onto an occupied slot",
             LOOSE,
             2,
             0,
             {},
             {LOOSE, 2, INV_ANY_SLOT, 0},
             false},
            {"loose bag holding items",
             LOOSE_FULL,
             3,
             0,
             {},
             {LOOSE_FULL, 3, INV_ANY_SLOT, 0},
             false},
            {"an equipped item", SWORD, 1, 0, {}, {}, true},
            {"a stack with Shift", STONES, 1, 1, {}, {STONES, 1, INV_ANY_SLOT, 1}, false},
        };
        // All rows run on one window and one world. The recorders are emptied for each row, and
        // the message counts rely on Sent handing out only messages it has not returned before.
        for (const Case& c : cases) {
            invtest::Broadcasts().clear();
            Unequips().clear();
            const InvSlotDrop drop = {c.item, c.split};
            BarNotify(c.barSlot, INV_SLOT_NOTIFY_DROP, reinterpret_cast<uintptr_t>(&drop));
            const auto sent = invtest::Sent(link);
            if (c.sent.empty()) {
                EXPECT_TRUE(sent.empty()) << c.name;
            } else {
                ASSERT_EQ(sent.size(), 1u) << c.name;
                // Compares only as many words as the row lists. {105, LOOSE} therefore says
                // nothing about the target slot, which the listed-bag test below checks in full.
                EXPECT_EQ(std::vector<uint32_t>(sent[0].begin(), sent[0].begin() + c.sent.size()),
                          c.sent)
                    << c.name;
            }
            const auto moves = BroadcastsOf(INV_EVENT_MOVE);
            EXPECT_EQ(moves.size(), c.moved.empty() ? 0u : 1u) << c.name;
            if (!moves.empty() && !c.moved.empty()) {
                EXPECT_EQ(moves[0].words, c.moved) << c.name;
            }
            ASSERT_EQ(Unequips().size(), c.unequipped ? 1u : 0u) << c.name;
            if (c.unequipped) {
                // 55 is what the test service gives for OWNER, so the agent has to be looked up by
                // inventory. The drop chooses only the bag and leaves the slot open.
                EXPECT_EQ(Unequips()[0].agent, 55u);
                EXPECT_EQ(Unequips()[0].bag, int(c.barSlot));
                EXPECT_EQ(Unequips()[0].slot, INV_ANY_SLOT);
            }
        }
        ItemCliCloseTestLink(link);
    });
}

// A listed loose bag dropped on an empty bar slot is placed there only after the marketplace
// question.
TEST_F(InvWindow, AListedBagIsPlacedFromTheBarOnlyAfterTheMarketplaceQuestion) {
    MarpSetListedQueryForTest([](uint32_t item) { return item == LOOSE; });
    // The destructor takes the query away again however the test ends, so later tests see no
    // listed item.
    struct Unlist {
        ~Unlist() { MarpSetListedQueryForTest(nullptr); }
    } unlist;
    InTick([&] {
        Create();
        TestMsgLink* link = ItemCliOpenTestLink();
        m_world->Inventory()->bags[3] = nullptr; // bar slot 3 stays empty
        const InvSlotDrop drop = {LOOSE, 0};
        // Cancelling comes first: the second pass then also shows that the question can be asked
        // again for the same bag.
        for (const bool confirm : {false, true}) {
            SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
            BarNotify(3, INV_SLOT_NOTIFY_DROP, reinterpret_cast<uintptr_t>(&drop));
            const uint32_t question = FrameGetChild(Bars(), MARP_OPENER_CHILD);
            ASSERT_TRUE(question && FrameHasClass(question, MarpConfirmRemovalProc));
            EXPECT_TRUE(invtest::Sent(link).empty()) << "nothing sent before the answer";
            FrameNotify(FrameGetChild(question, confirm ? MARP_CHILD_CONFIRM : MARP_CHILD_CANCEL),
                        CTL_BTN_NOTIFY_CLICK, 0, 0);
            const auto sent = invtest::Sent(link);
            ASSERT_EQ(sent.size(), confirm ? 1u : 0u);
            if (confirm) { // into bag slot 3, the bar slot dropped on (sent one up)
                EXPECT_EQ(sent[0], (std::vector<uint32_t>{105, LOOSE, 3 + 1}));
            }
        }
        ItemCliCloseTestLink(link);
    });
}

TEST_F(InvWindow, TrashTakesItemsAndEmptyBagsAfterAConfirmation) {
    InTick([&] {
        Create();
        const uint32_t trash = FrameGetChild(Bars(), INV_BAGS_TRASH);
        // accept starts at 0 and is written through its address only when the trash takes the
        // drag, so 0 means refused.
        const auto query = [&](uint32_t kind, uint32_t item) {
            uint32_t accept = 0;
            FrameDragMsg msg = {0, 0, kind, &item, reinterpret_cast<uintptr_t>(&accept), 0, 0};
            IFrameSend(trash, FRAME_MSG_DRAG_QUERY, &msg, nullptr);
            return accept;
        };
        EXPECT_EQ(query(INV_DRAG_ITEM, STONES), uint32_t(INV_ACCEPT_TRASH));
        EXPECT_EQ(query(INV_DRAG_BAG_ITEM, BAG1), uint32_t(INV_ACCEPT_TRASH));
        EXPECT_EQ(query(INV_DRAG_BAG_ITEM, BAG0), 0u) << "the bag of bag slot 0";
        // The same query was accepted just before, so the refusal below comes from bag slot 1 no
        // longer being empty.
        m_world->Item(99, 23);
        m_world->Place(99, 1, 0);
        EXPECT_EQ(query(INV_DRAG_BAG_ITEM, BAG1), 0u) << "a bag holding items";
        EXPECT_EQ(query(INV_DRAG_GOLD, 0), 0u);

        TestMsgLink* link = ItemCliOpenTestLink();
        uint32_t item = LOOSE;
        // In a drop the accept field carries the accepted value itself, while in a query it is an
        // address to write to.
        FrameDragMsg drop = {0, 0, INV_DRAG_ITEM, &item, INV_ACCEPT_TRASH, 0, 0};
        IFrameSend(trash, FRAME_MSG_DROP, &drop, nullptr);
        const uint32_t box = FrameGetChild(trash, INV_TRASH_CONFIRM);
        ASSERT_TRUE(box);
        EXPECT_TRUE(invtest::Sent(link).empty()) << "nothing goes before the confirmation";
        // Plays the dialog's answer: the trash hears of it as a child notification from the box it
        // opened. Only then may the one message go out, 103 with the item.
        const FrameNotifyMsg yes = {box, INV_TRASH_CONFIRM, DLG_MSG_NOTIFY_BTN5, 0, 0};
        IFrameSend(trash, FRAME_MSG_CHILD_NOTIFY, &yes, nullptr);
        const auto sent = invtest::Sent(link);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0], (std::vector<uint32_t>{103, LOOSE}));
        ItemCliCloseTestLink(link);
    });
}

TEST_F(InvWindow, StorageGoldIsTakenOnlyWhileSomeMayBeWithdrawn) {
    InTick([&] {
        Create();
        const auto query = [&] {
            uint32_t accept = 0;
            // Storage gold is dragged without data, so the answer rests on the withdraw limit. It
            // is asked for at each query: the same window refuses at 0 and accepts at 20.
            FrameDragMsg msg = {
                0, 0, INV_DRAG_STORAGE_GOLD, nullptr, reinterpret_cast<uintptr_t>(&accept), 0, 0};
            IFrameSend(m_window, FRAME_MSG_DRAG_QUERY, &msg, nullptr);
            return accept;
        };
        s_maxWithdraw = 0; // the character carries the maximum: the storage's Withdraw could not go
        EXPECT_EQ(query(), 0u);
        s_maxWithdraw = 20;
        EXPECT_EQ(query(), uint32_t(INV_ACCEPT_TAKE));
    });
}

} // namespace invtestwindow
