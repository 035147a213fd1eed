// The gold controls on the frame test kit over the item client's own state: the limits, what
// the display shows and how it colours, coin drags, and the gold entry and amount dialog.
#include "hv/ui/game/item/gmgold.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/item/gmgoldedit.h"
#include "hv/ui/game/item/gmgoldsplit.h"

namespace gmgoldtest {

using ctltest::Note;
using frtest::T;

constexpr uint32_t OWNER = 7;
constexpr float MID = 384; // the screen's middle row: the same whichever way y is counted

class GmGold : public uictltest::UiControlTest {
protected:
    // The item client is emptied before the inventory is made, so each test starts from zero gold.
    // The parent comes last, because its hook is wrapped below and has to exist by then.
    void SetUp() override {
        UiControlTest::SetUp();
        ItemCliReset();
        m_inventory = ItemCliCreateInventory(OWNER, false);
        m_parent = MakeParent();
        // The drag-end record lives for its notification only: its code is read there.
        auto notes = T().hooks[m_parent];
        // The wrapper looks at a message first and then hands it to the hook that was there
        // before, whose result it returns. The old hook is captured by value, since this
        // assignment replaces the stored one.
        T().hooks[m_parent] = [this, notes](const FrameMsgHdr* hdr, const void* arg, void* out) {
            const auto* note = static_cast<const FrameNotifyMsg*>(arg);
            // The class is checked as well as the number, so a notification 6 raised by another
            // kind of child is not read as a drag record. In the record of an ended drag, accept
            // holds the code itself; during a query it holds an address to write to.
            if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY &&
                note->notifyId == GM_GOLD_NOTIFY_DRAG_ENDED &&
                FrameHasClass(note->frameId, GmGoldProc))
                m_dragAccept = uint32_t(
                    static_cast<const FrameDragMsg*>(reinterpret_cast<const void*>(note->param1))
                        ->accept);
            return notes(hdr, arg, out);
        };
    }
    // The reverse of SetUp: the kit goes down first, and the item client's state is emptied after
    // it.
    void TearDown() override {
        UiControlTest::TearDown();
        ItemCliReset();
    }
    // The item client's new gold and the event it broadcasts.
    void SetGold(uint32_t carried, uint32_t stored) {
        // Both amounts are stored before either event goes out. A limit that depends on both is
        // therefore worked out from the final pair at the first event, and the second event finds
        // it unchanged and raises nothing more. The tests that expect exactly one notification
        // rely on this order.
        m_inventory->gold = carried;
        m_inventory->storageGold = stored;
        const uint32_t gold[2] = {OWNER, carried};
        FrameBroadcastMsg(ITEM_EVENT_GOLD, gold, nullptr);
        const uint32_t storage[2] = {OWNER, stored};
        FrameBroadcastMsg(ITEM_EVENT_STORAGE_GOLD, storage, nullptr);
    }
    static std::u16string Coded(uint32_t frame) {
        std::u16string text;
        CtlTextGetCodedText(frame, &text);
        return text;
    }
    // Expected numbers go through the text encoder too, so the tests compare coded texts with
    // coded texts and never need the decoded string.
    static std::u16string Number(uint32_t n) { return TextEncodeParams(4, TEXT_PARAM_NUM1, n, 0); }
    using UiControlTest::NotesOf;
    // Declaring this overload would hide the base class's NotesOf, which is why the
    // using-declaration stands above. The notes stay in the order of m_notes, and they can still
    // be looked up by frame id after the child is gone.
    std::vector<Note> NotesOf(uint32_t child, uint32_t id) {
        std::vector<Note> kept;
        for (const Note& n : m_notes)
            if (n.child == child && n.id == id)
                kept.push_back(n);
        return kept;
    }

    ItemCliInventory* m_inventory = nullptr;
    uint32_t m_parent = 0;
    uint32_t m_dragAccept = 0;
};

// Each move is the smaller of what the source holds and the room left at the target. With 50
// carried and 999990 stored, a deposit has room for 10 of the 50, while a withdrawal is held to
// the 99950 the character can still take.
TEST_F(GmGold, LimitsKeepBothSidesWithinTheirMaximum) {
    struct Case {
        uint32_t carried, stored, deposit, withdraw;
    } cases[] = {
        {99999, 3, 99999, 1},    // one more fits on the character
        {100000, 50, 100000, 0}, // the character is full
        {50, 999990, 10, 99950}, // the storage has room for 10
        {20, 999999, 1, 99980},  //
        {20, 1000000, 0, 99980}, // the storage is full
        {0, 0, 0, 0},            //
        {150000, 2000000, 0, 0}, // beyond both limits (server values): nothing moves
    };
    for (const Case& c : cases) {
        // The fields are set without an event, because the two limits are read from the inventory
        // at the time of the call. In the last row a plain unsigned subtraction, 100000 - 150000,
        // would wrap to a huge room; the expected result is 0.
        m_inventory->gold = c.carried;
        m_inventory->storageGold = c.stored;
        EXPECT_EQ(GmGoldGetMaxDeposit(), c.deposit) << c.carried << "/" << c.stored;
        EXPECT_EQ(GmGoldGetMaxWithdraw(), c.withdraw) << c.carried << "/" << c.stored;
    }
}

// The split is by 1000: 123456 shows as 123 and 456, and exactly 1000 as 1 and 0. Below 1000 the
// platinum pair is hidden, unless the style asks for it, and then 5 shows as 0 and 5.
TEST_F(GmGold, DisplayShowsPlatinumFromAThousandOrWhenAsked) {
    struct Case {
        uint32_t style, amount;
        bool platinum;
        uint32_t platinumShown, goldShown;
    } cases[] = {
        {0, 999, false, 0, 999},
        {0, 1000, true, 1, 0},
        {0, 123456, true, 123, 456},
        {GM_GOLD_STYLE_PLATINUM_ALWAYS, 5, true, 0, 5},
    };
    for (const Case& c : cases) {
        const uint32_t gold = FrameCreate(m_parent, c.style, 1, GmGoldProc, 0, nullptr);
        // These displays follow no gold, so the amount arrives by message, with the number itself
        // packed into the argument pointer.
        FrameSendMsg(gold, GM_GOLD_MSG_AMOUNT, reinterpret_cast<const void*>(uintptr_t(c.amount)),
                     nullptr);
        const uint32_t platinumText = FrameGetChild(gold, GM_GOLD_TEXT_PLATINUM);
        EXPECT_EQ(FrameIsShown(platinumText) != 0, c.platinum) << c.amount;
        EXPECT_EQ(FrameIsShown(FrameGetChild(gold, GM_GOLD_COIN_PLATINUM)) != 0, c.platinum);
        EXPECT_EQ(Coded(FrameGetChild(gold, GM_GOLD_TEXT_GOLD)), Number(c.goldShown)) << c.amount;
        // The platinum text is compared only where it is shown; what a hidden one holds is not
        // part of the contract tested here.
        if (c.platinum) {
            EXPECT_EQ(Coded(platinumText), Number(c.platinumShown)) << c.amount;
        }
        // Destroyed in each round, because the next case creates its display under the same parent
        // with the same child code 1.
        FrameDestroy(gold);
    }
    // Plain mode: one number, no platinum, and the extra text.
    const uint32_t plain = FrameCreate(m_parent, GM_GOLD_STYLE_PLAIN, 1, GmGoldProc, 0, nullptr);
    FrameSendMsg(plain, GM_GOLD_MSG_AMOUNT, reinterpret_cast<const void*>(uintptr_t(4321)),
                 nullptr);
    // 4321 stays one number in the gold text, where the other styles would show 4 and 321.
    EXPECT_EQ(Coded(FrameGetChild(plain, GM_GOLD_TEXT_GOLD)), Number(4321));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(plain, GM_GOLD_TEXT_PLATINUM)));
    EXPECT_EQ(Coded(FrameGetChild(plain, GM_GOLD_TEXT_EXTRA)), TextEncode(31685));
}

TEST_F(GmGold, DisplayFollowsItsGoldAndColoursWhatCannotBeAfforded) {
    SetGold(2500, 700);
    const uint32_t carried =
        FrameCreate(m_parent, GM_GOLD_STYLE_CHARACTER, 1, GmGoldProc, 0, nullptr);
    const uint32_t stored = FrameCreate(m_parent, GM_GOLD_STYLE_STORAGE, 2, GmGoldProc, 0, nullptr);
    // A following display has its amount from creation on, with no event or message in between:
    // 2500 leaves 500 beside 2 platinum.
    EXPECT_EQ(Coded(FrameGetChild(carried, GM_GOLD_TEXT_GOLD)), Number(500));
    EXPECT_EQ(Coded(FrameGetChild(stored, GM_GOLD_TEXT_GOLD)), Number(700));
    SetGold(31, 1002);
    EXPECT_EQ(Coded(FrameGetChild(carried, GM_GOLD_TEXT_GOLD)), Number(31));
    // Falling from 2500 to 31 has to hide the platinum that was shown before, not just change the
    // gold text.
    EXPECT_FALSE(FrameIsShown(FrameGetChild(carried, GM_GOLD_TEXT_PLATINUM)));
    EXPECT_EQ(Coded(FrameGetChild(stored, GM_GOLD_TEXT_GOLD)), Number(2));

    // Having exactly the price is enough: 500 against 500 is normal, and so is 400 + 100 with the
    // account counted, while 400 + 99 falls one short. In the first row the 1000 in storage do not
    // help, as that style counts carried gold alone.
    struct Case {
        uint32_t style, carried, stored, price, color;
    } cases[] = {
        {GM_GOLD_STYLE_AFFORD, 400, 1000, 500, GM_GOLD_COLOR_UNAFFORDABLE},
        {GM_GOLD_STYLE_AFFORD, 500, 0, 500, GM_GOLD_COLOR_NORMAL},
        {GM_GOLD_STYLE_AFFORD_WITH_ACCOUNT, 400, 100, 500, GM_GOLD_COLOR_NORMAL},
        {GM_GOLD_STYLE_AFFORD_WITH_ACCOUNT, 400, 99, 500, GM_GOLD_COLOR_UNAFFORDABLE},
        {0, 0, 0, 500, GM_GOLD_COLOR_NORMAL},
    };
    for (const Case& c : cases) {
        SetGold(c.carried, c.stored);
        EXPECT_EQ(GmGoldColor(c.style, c.price), c.color) << c.style << " " << c.carried;
    }
    // A price display recolours when the gold changes.
    SetGold(400, 0);
    const uint32_t price = FrameCreate(m_parent, GM_GOLD_STYLE_AFFORD, 3, GmGoldProc, 0, nullptr);
    // 500 is above the 400 carried, so the text turns red. The gold event that raises the carried
    // gold to 600 must then recolour it without the price being sent again.
    FrameSendMsg(price, GM_GOLD_MSG_AMOUNT, reinterpret_cast<const void*>(uintptr_t(500)), nullptr);
    uint32_t color = 0;
    FrameSendMsg(FrameGetChild(price, GM_GOLD_TEXT_GOLD), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color, GM_GOLD_COLOR_UNAFFORDABLE);
    SetGold(600, 0);
    FrameSendMsg(FrameGetChild(price, GM_GOLD_TEXT_GOLD), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color, GM_GOLD_COLOR_NORMAL);
    // The affordability style listens to the gold only for its colour; it must not put the carried
    // 600 in place of the price.
    EXPECT_EQ(Coded(FrameGetChild(price, GM_GOLD_TEXT_GOLD)), Number(500)) << "a price stays";
}

TEST_F(GmGold, AffordabilityBothWaysIsAFatalAssertion) {
    // The two styles contradict each other, so creating a display with both stops the program. The
    // statement runs in a child process of the death test, and the text to match is the asserted
    // condition.
    EXPECT_DEATH(FrameCreate(m_parent, GM_GOLD_STYLE_AFFORD | GM_GOLD_STYLE_AFFORD_WITH_ACCOUNT, 1,
                             GmGoldProc, 0, nullptr),
                 "showAffordability && showAffordabilityWithAccount");
}

// Each case drags the gold coin onto a target and checks three things: the kind the target is
// asked about, the one notification at the end, and the accept code that comes back with it. A
// display with both following styles drags the character's gold.
TEST_F(GmGold, CoinsDragTheirGoldAndReportTheDropsCode) {
    struct Case {
        uint32_t style, carried, stored;
        uint32_t coinStyle, kind; // kind 0: no drag
    } cases[] = {
        {GM_GOLD_STYLE_CHARACTER, 120, 5, GM_GOLD_COIN_DRAG_CHARACTER, GM_DRAG_KIND_GOLD},
        {GM_GOLD_STYLE_STORAGE, 120, 5, GM_GOLD_COIN_DRAG_STORAGE, GM_DRAG_KIND_STORAGE_GOLD},
        {GM_GOLD_STYLE_CHARACTER | GM_GOLD_STYLE_STORAGE, 1, 5, GM_GOLD_COIN_DRAG_CHARACTER,
         GM_DRAG_KIND_GOLD},
        {GM_GOLD_STYLE_CHARACTER, 0, 5, GM_GOLD_COIN_DRAG_CHARACTER, 0}, // nothing to drag
        {GM_GOLD_STYLE_STORAGE | GM_GOLD_STYLE_NO_DRAG, 10, 5, 0, 0},
        {0, 10, 5, 0, 0},
    };
    // The target covers 600 to 700 across and is centred on MID, so the release at 650 lands in
    // its middle.
    const uint32_t target = MakeAt(m_parent, 600, MID - 50, 100, 100);
    FrameSetMouseFlags(target, 0x8, 0);
    uint32_t seenKind = 0;
    T().hooks[target] = [&](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        const auto* drag = static_cast<const FrameDragMsg*>(arg);
        // The target answers a query by writing its code through the address in accept, and value
        // tells it the kind of the drag. GM_GOLD_ACCEPT is the code the display must later report
        // to its owner.
        if (hdr->msgId == FRAME_MSG_DRAG_QUERY) {
            seenKind = drag->value;
            *reinterpret_cast<uint32_t*>(drag->accept) = GM_GOLD_ACCEPT;
        }
        return ~0u;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        SetGold(c.carried, c.stored);
        const uint32_t gold = FrameCreate(m_parent, c.style, 1, GmGoldProc, 0, nullptr);
        FrameSetRect(gold, {100, MID - 16}, {200, 32});
        Step();
        const uint32_t coin = FrameGetChild(gold, GM_GOLD_COIN_GOLD);
        // 0x3000 is both coin drag styles together, so the comparison also fails if a coin carries
        // the wrong one or both.
        EXPECT_EQ(FrameTestStyles(coin, 0x3000), c.coinStyle);
        // A coin with no drag style is disabled. With a style but no gold it stays enabled, and
        // the drag still must not start: that is the case of a character with 0 gold.
        EXPECT_EQ(FrameIsEnabled(coin) != 0, c.coinStyle != 0);
        // The press point comes from the coin's real rectangle, because the display decides where
        // in its 200 by 32 area the coin sits.
        const FrameRectF r = FrameGetScreenRect(coin);
        const float x = (r.x1 + r.x2) / 2;
        // Cleared for each case, or one expecting no drag would still see the kind and code left
        // by the case before it.
        seenKind = 0;
        m_dragAccept = 0;
        m_notes.clear();
        MoveTo(x, MID);
        Press(x, MID);
        MoveTo(650, MID, 1);
        Release(650, MID);
        EXPECT_EQ(seenKind, c.kind);
        EXPECT_EQ(NotesOf(gold, GM_GOLD_NOTIFY_DRAG_ENDED).size(), c.kind ? 1u : 0u);
        EXPECT_EQ(m_dragAccept, c.kind ? GM_GOLD_ACCEPT : 0u);
        FrameDestroy(gold);
    }
}

// ---- The gold entry.

class GmGoldEdit : public GmGold {
protected:
    uint32_t MakeEdit(uint32_t style) {
        m_edit = FrameCreate(m_parent, style, 1, GmGoldEditProc, 0, nullptr);
        return m_edit;
    }
    // Reads what the edit really holds, so a test can tell the shown text from the value that
    // ValueOf asks for. Sixteen characters are ample, as a 32-bit number has ten digits at most.
    std::u16string Shown(uint32_t code) const {
        char16_t text[16] = {};
        CtlEditGetText(FrameGetChild(m_edit, code), 16, text);
        return text;
    }
    uint32_t ValueOf() const {
        uint32_t value = 0;
        FrameSendMsg(m_edit, GM_GOLD_EDIT_MSG_VALUE, nullptr, &value);
        return value;
    }
    void Send(uint32_t msg, uint32_t value) {
        FrameSendMsg(m_edit, msg, reinterpret_cast<const void*>(uintptr_t(value)), nullptr);
    }
    // Sets the text and then reports the change by hand. If setting the text has already raised
    // that change, the second report reads back the number now held and leaves the value alone, so
    // a test still sees one value notification.
    void Type(uint32_t code, const char16_t* text) {
        CtlEditSetText(FrameGetChild(m_edit, code), text);
        const FrameNotifyMsg note = {FrameGetChild(m_edit, code), code, CTL_EDIT_NOTIFY_CHANGED, 0,
                                     0};
        IFrameSend(m_edit, FRAME_MSG_CHILD_NOTIFY, &note, nullptr);
    }
    // The spinner's notification goes straight to the entry, so the step is tested without the
    // mouse or the spinner's own state.
    void Spin(uint32_t code, uint32_t notify) {
        const FrameNotifyMsg note = {FrameGetChild(m_edit, code), code, notify, 0, 0};
        IFrameSend(m_edit, FRAME_MSG_CHILD_NOTIFY, &note, nullptr);
    }
    uint32_t m_edit = 0;
};

TEST_F(GmGoldEdit, ClampsWithoutNotifyingAndShowsPlatinumAndGold) {
    MakeEdit(0);
    // The maximum has to come first: an entry that follows nothing starts with a maximum of 0, and
    // a value of 1500 sent before it would be clamped to 0.
    Send(GM_GOLD_EDIT_MSG_SET_MAXIMUM, 5000);
    Send(GM_GOLD_EDIT_MSG_SET_VALUE, 1500);
    EXPECT_EQ(ValueOf(), 1500u);
    EXPECT_EQ(Shown(GM_GOLD_EDIT_PLATINUM), u"1");
    EXPECT_EQ(Shown(GM_GOLD_EDIT_GOLD), u"500");
    Send(GM_GOLD_EDIT_MSG_SET_VALUE, 9000);
    EXPECT_EQ(ValueOf(), 5000u);
    // Lowering the maximum pulls the value down with it, here from 5000 to 1200.
    Send(GM_GOLD_EDIT_MSG_SET_MAXIMUM, 1200);
    EXPECT_EQ(ValueOf(), 1200u);
    Send(GM_GOLD_EDIT_MSG_SET_MINIMUM, 1300); // above the maximum: the minimum wins
    EXPECT_EQ(ValueOf(), 1300u);
    EXPECT_TRUE(NotesOf(m_edit).empty()) << "messages 73-76 raise nothing";
}

// Each case starts at 1500 with bounds 0 to 3000. A typed number replaces its own part and keeps
// the other: 2 platinum gives 2000 + 500, and 20 gold gives 1000 + 20. An empty field counts as 0.
TEST_F(GmGoldEdit, TypedNumbersStayWithinTheBounds) {
    struct Case {
        uint32_t code;
        const char16_t* typed;
        uint32_t value;
    } cases[] = {
        {GM_GOLD_EDIT_PLATINUM, u"2", 2500},
        {GM_GOLD_EDIT_PLATINUM, u"4", 1500}, // 4500 is above the maximum
        {GM_GOLD_EDIT_GOLD, u"20", 1020},
        {GM_GOLD_EDIT_GOLD, u"", 1000},
        {GM_GOLD_EDIT_PLATINUM, u"0", 500},
        // Would wrap to 704 when multiplied in 32 bits: refused.
        {GM_GOLD_EDIT_PLATINUM, u"4294968", 1500},
        {GM_GOLD_EDIT_GOLD, u"99999999999999999999", 1500},
    };
    for (const Case& c : cases) {
        MakeEdit(0);
        Send(GM_GOLD_EDIT_MSG_SET_MAXIMUM, 3000);
        Send(GM_GOLD_EDIT_MSG_SET_VALUE, 1500);
        m_notes.clear();
        Type(c.code, c.typed);
        EXPECT_EQ(ValueOf(), c.value)
            << std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed));
        // A refused number leaves 1500 in place and raises nothing; an accepted one raises exactly
        // one notification.
        EXPECT_EQ(NotesOf(m_edit, GM_GOLD_EDIT_NOTIFY_VALUE).size(), c.value != 1500 ? 1u : 0u);
        // Both edits show the value, a refused number included.
        EXPECT_EQ(Shown(GM_GOLD_EDIT_PLATINUM), std::u16string(1, u'0' + c.value / 1000));
        FrameDestroy(m_edit);
    }
    // Called directly with a minimum of 2600: 2 platinum and the kept 500 make 2500, which is
    // refused, so the old value comes back.
    EXPECT_EQ(GmGoldEditTyped(1500, u"2", true, 2600, 3000), 1500u) << "below the minimum";
}

TEST_F(GmGoldEdit, SpinnersStepByOneAndAThousand) {
    MakeEdit(0);
    Send(GM_GOLD_EDIT_MSG_SET_MAXIMUM, 2500);
    m_notes.clear();
    Spin(GM_GOLD_EDIT_SPIN_GOLD, UI_SPINNER_NOTIFY_DOWN);
    EXPECT_EQ(ValueOf(), 0u);
    EXPECT_TRUE(NotesOf(m_edit).empty()) << "stepping down at 0 does nothing";
    // A platinum step adds 1000 and a gold step 1, so the two together make 1001.
    Spin(GM_GOLD_EDIT_SPIN_PLATINUM, UI_SPINNER_NOTIFY_UP);
    Spin(GM_GOLD_EDIT_SPIN_GOLD, UI_SPINNER_NOTIFY_UP);
    EXPECT_EQ(ValueOf(), 1001u);
    Spin(GM_GOLD_EDIT_SPIN_PLATINUM, UI_SPINNER_NOTIFY_UP);
    Spin(GM_GOLD_EDIT_SPIN_PLATINUM, UI_SPINNER_NOTIFY_UP);
    // 1001 goes to 2001, and the next step would reach 3001, so it stops at 2500.
    EXPECT_EQ(ValueOf(), 2500u) << "clamped to the maximum";
    Spin(GM_GOLD_EDIT_SPIN_PLATINUM, UI_SPINNER_NOTIFY_DOWN);
    EXPECT_EQ(ValueOf(), 1500u);
    // The five are 1000, 1001, 2001, 2500 and 1500; the step down at 0 changed nothing and is not
    // among them.
    EXPECT_EQ(NotesOf(m_edit, GM_GOLD_EDIT_NOTIFY_VALUE).size(), 5u);
    Send(GM_GOLD_EDIT_MSG_SET_MAXIMUM, 0xFFFFFFFFu);
    Send(GM_GOLD_EDIT_MSG_SET_VALUE, 0xFFFFFF00u);
    Spin(GM_GOLD_EDIT_SPIN_PLATINUM, UI_SPINNER_NOTIFY_UP);
    EXPECT_EQ(ValueOf(), 0xFFFFFFFFu) << "past 2^32 gives the maximum";
    EXPECT_EQ(Shown(GM_GOLD_EDIT_PLATINUM), u"4294967") << "any amount fits its field";
}

TEST_F(GmGoldEdit, FollowsItsLimitAndNotifiesTheChanges) {
    SetGold(3000, 200);
    MakeEdit(GM_GOLD_EDIT_STYLE_DEPOSIT);
    uint32_t maximum = 0;
    FrameSendMsg(m_edit, GM_GOLD_EDIT_MSG_MAXIMUM, nullptr, &maximum);
    EXPECT_EQ(maximum, 3000u);
    Send(GM_GOLD_EDIT_MSG_SET_VALUE, 2000);
    // Below the current 2000, so the minimum changes nothing yet; it matters once the limit drops
    // under it.
    Send(GM_GOLD_EDIT_MSG_SET_MINIMUM, 100);
    m_notes.clear();
    SetGold(1500, 200);
    std::vector<Note> value = NotesOf(m_edit, GM_GOLD_EDIT_NOTIFY_VALUE);
    // SetGold broadcasts two events, yet one change of the limit gives one notification of each
    // kind.
    ASSERT_EQ(value.size(), 1u);
    EXPECT_EQ(value[0].param1, 1500u);
    std::vector<Note> max = NotesOf(m_edit, GM_GOLD_EDIT_NOTIFY_MAXIMUM);
    ASSERT_EQ(max.size(), 1u);
    EXPECT_EQ(max[0].param1, 1500u);
    EXPECT_TRUE(NotesOf(m_edit, GM_GOLD_EDIT_NOTIFY_BELOW_MINIMUM).empty());
    m_notes.clear();
    // The limit falls to 50, under the minimum of 100. The value is held at 100, and the owner
    // learns from this notification that no amount fits any more.
    SetGold(50, 200);
    EXPECT_EQ(NotesOf(m_edit, GM_GOLD_EDIT_NOTIFY_BELOW_MINIMUM).size(), 1u);
    // Unfollowed, the limit stays.
    Send(GM_GOLD_EDIT_MSG_FOLLOW, 0);
    m_notes.clear();
    // The limit would go from 50 to 3000 here, so an entry still following would notify.
    SetGold(3000, 200);
    EXPECT_TRUE(NotesOf(m_edit).empty());
}

// ---- The amount dialog.

class GmGoldSplit : public GmGold {
protected:
    uint32_t Open(uint32_t style) {
        const GmGoldSplitParams params = {u"prompt", u"ok"};
        m_dialog = FrameCreate(m_parent, style, 2, GmGoldSplitProc,
                               reinterpret_cast<uintptr_t>(&params), nullptr);
        return m_dialog;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_dialog, code); }
    // Hides the kit's mouse Press of the same name. The click is delivered as the button's
    // notification and does not pass through the button, so whether OK is enabled has to be
    // checked separately.
    void Press(uint32_t code) {
        const FrameNotifyMsg note = {Child(code), code, CTL_BTN_NOTIFY_CLICK, 0, 0};
        IFrameSend(m_dialog, FRAME_MSG_CHILD_NOTIFY, &note, nullptr);
    }
    uint32_t m_dialog = 0;
};

TEST_F(GmGoldSplit, MaxThenOkRaisesTheAmountAndCloses) {
    SetGold(99000, 5000);
    ASSERT_TRUE(Open(GM_GOLD_EDIT_STYLE_WITHDRAW));
    // The dialog hands its direction style on to its gold entry, which works out the limit from
    // it.
    EXPECT_TRUE(FrameTestStyles(Child(GM_GOLD_SPLIT_GOLD_EDIT), GM_GOLD_EDIT_STYLE_WITHDRAW));
    // The entry starts at 0, and an amount of 0 cannot be confirmed.
    EXPECT_FALSE(FrameIsEnabled(Child(GM_GOLD_SPLIT_BTN_OK)));
    Press(GM_GOLD_SPLIT_BTN_MAX);
    EXPECT_TRUE(FrameIsEnabled(Child(GM_GOLD_SPLIT_BTN_OK)));
    m_notes.clear();
    Press(GM_GOLD_SPLIT_BTN_OK);
    std::vector<Note> amount = NotesOf(m_dialog, GM_GOLD_SPLIT_NOTIFY_AMOUNT);
    ASSERT_EQ(amount.size(), 1u);
    // The character has room for 100000 - 99000 = 1000, so that is the maximum although 5000 are
    // stored.
    EXPECT_EQ(amount[0].param1, 1000u);
    EXPECT_FALSE(FrameIsValid(m_dialog));
}

TEST_F(GmGoldSplit, NothingToMoveKeepsOkOffAndALimitBelowTheMinimumCloses) {
    SetGold(100000, 5000); // the character is full
    ASSERT_TRUE(Open(GM_GOLD_EDIT_STYLE_WITHDRAW));
    // The limit is 0 here, so Max sets 0 and OK has to stay off.
    Press(GM_GOLD_SPLIT_BTN_MAX);
    EXPECT_FALSE(FrameIsEnabled(Child(GM_GOLD_SPLIT_BTN_OK)));
    Press(GM_GOLD_SPLIT_BTN_CANCEL);
    EXPECT_FALSE(FrameIsValid(m_dialog));
    // Cancel closes the dialog without raising an amount. The lookup uses the old frame id, which
    // is still what the notes were recorded under.
    EXPECT_TRUE(NotesOf(m_dialog, GM_GOLD_SPLIT_NOTIFY_AMOUNT).empty());

    SetGold(500, 5000);
    ASSERT_TRUE(Open(GM_GOLD_EDIT_STYLE_DEPOSIT));
    // With 500 to deposit a minimum of 100 is met; the drop to 50 below then puts the limit under
    // it.
    FrameSendMsg(Child(GM_GOLD_SPLIT_GOLD_EDIT), GM_GOLD_EDIT_MSG_SET_MINIMUM,
                 reinterpret_cast<const void*>(uintptr_t(100)), nullptr);
    SetGold(50, 5000);
    EXPECT_FALSE(FrameIsValid(m_dialog)) << "notification 8 closes the dialog";
}

} // namespace gmgoldtest
