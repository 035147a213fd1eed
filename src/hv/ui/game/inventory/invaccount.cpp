/*
 * Builds the account storage window and turns what happens in it into item drops and gold
 * transfers. Creation adds pages for the storage panes, disables the locked ones, and makes the
 * gold display and its two buttons. An item dropped on a tab goes from the tab's class to the page
 * control's class, which hands it to the page behind that tab. Gold takes another path: a button
 * press or dropped gold leads to a transfer, after an amount dialog when more than one piece can
 * move. The item client's gold events switch the buttons on and off.
 */
#include "hv/ui/game/inventory/invaccount.h"

#include <algorithm>
#include <bit>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/inventory/inv.h"
#include "hv/ui/game/inventory/invbag.h"
#include "hv/ui/game/inventory/invconst.h"
#include "hv/ui/game/inventory/invslot.h"

namespace {

// Without the hide-single-tab bit (0x2000): the page control re-sets the tab class of the first
// tab when a second page comes, and the skin's tab class keeps an instance there.
constexpr uint32_t PAGES_STYLE = 0x20300;
constexpr uint32_t GOLD_STYLE = 0x10300; // the storage gold, draggable
constexpr uint32_t BUTTON_STYLE = 0x20300;
constexpr uint32_t TEXT_DEPOSIT = 796;
constexpr uint32_t TEXT_WITHDRAW = 799;
constexpr uint32_t TEXT_DEPOSIT_OK = 797;
constexpr uint32_t TEXT_DEPOSIT_PROMPT = 798;
constexpr uint32_t TEXT_WITHDRAW_OK = 800;
constexpr uint32_t TEXT_WITHDRAW_PROMPT = 801;
constexpr uint32_t TEXT_PLAIN_TAB = 18434;
constexpr uint32_t DIALOG_DEPOSIT_STYLE = 0x1000;
constexpr uint32_t DIALOG_WITHDRAW_STYLE = 0x2000;
constexpr uint32_t TAB_STYLE_LABELLED = 0x1000;
constexpr uint32_t DROP_TARGET = 0x8;
constexpr uint32_t DRAG_GOLD = 3;
constexpr uint32_t ACCEPT_TAKE = 5;
// Has the same value as NOTIFY_AMOUNT, so OnChild must look at the child code before the
// notification id.
constexpr uint32_t NOTIFY_GOLD_DRAG_ENDED = 6;
constexpr uint32_t NOTIFY_AMOUNT = 6;
constexpr uint32_t SHIFT = 4;
constexpr uint32_t TAB_NOTIFY_DROP = 9; // {item, split flag}
constexpr uint32_t CARRIED_MAX = 100000;
constexpr uint32_t STORED_MAX = 1000000;
// The two limits and the one extra pane add up to INV_ACCOUNT_PANES: 4 + 9 + 1 = 14. Raising one
// of them calls for more panes and longer tab tables too.
constexpr uint32_t FREE_PANES_MAX = 4;
constexpr uint32_t BOUGHT_PANES_MAX = 9;
constexpr uint32_t PLACE = FRAME_MARGINS_CENTRE | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT;

constexpr uint32_t TAB_TEXTS[INV_ACCOUNT_TABS] = {47760,  47761,  47762,  47763,  87534,
                                                  87535,  87536,  87537,  87538,  100282,
                                                  100283, 100284, 100285, 100279, 18435};
constexpr uint32_t TAB_ICONS[INV_ACCOUNT_TABS] = {0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 16, 17};
constexpr uint32_t EXTRA_TAB_TEXT = 100279;
constexpr uint32_t EXTRA_TAB_ICON = 16;

// ---- The tabs.

class AccountTab : public CtlInstance {
public:
    void OnCreate(uintptr_t) { FrameSetMouseFlags(m_frameId, DROP_TARGET, 0); }

    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {43, 32};
        return true;
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out, (void)result;
        switch (hdr->msgId) {
        case FRAME_MSG_DRAG_QUERY: {
            const auto* drag = static_cast<const FrameDragMsg*>(arg);
            if (drag->accept && Takes(*drag))
                *reinterpret_cast<uint32_t*>(drag->accept) = ACCEPT_TAKE;
            return false;
        }
        case FRAME_MSG_DROP: {
            const auto* drag = static_cast<const FrameDragMsg*>(arg);
            // The drop ends the hover, so the timer goes first, also for a refused item; otherwise
            // the tab would still open a moment later.
            FrameKillTimer(m_frameId, HOVER_TIMER);
            if (!Takes(*drag))
                return false;
            // The click runs other handlers, which may destroy this button and this object with
            // it. The id is kept in a local so that the check below does not touch m_frameId, and
            // nothing is sent if the frame is gone.
            const uint32_t id = m_frameId;
            if (drag->mods & SHIFT)
                CtlBtnClick(m_frameId); // its page opens first: the quantity asked lands there
            if (!FrameIsValid(id))
                return false;
            // The record lives on the stack and goes out by address, so a receiver may use it only
            // during the notification.
            const InvSlotDrop drop = {*static_cast<const uint32_t*>(drag->data),
                                      (drag->mods & SHIFT) ? 1u : 0u};
            FrameNotify(m_frameId, TAB_NOTIFY_DROP, reinterpret_cast<uintptr_t>(&drop), 0);
            return false;
        }
        case FRAME_MSG_DROP_HOVER:
            if (reinterpret_cast<uintptr_t>(arg))
                FrameSetTimer(m_frameId, HOVER_TIMER, HOVER_SECONDS);
            else
                FrameKillTimer(m_frameId, HOVER_TIMER);
            return false;
        case FRAME_MSG_TIMER:
            // A drag that rests long enough opens the page, so the item can then be dropped inside
            // it. Other timer codes on this frame are left alone.
            if (static_cast<const FrameMsgTimer*>(arg)->code == HOVER_TIMER)
                CtlBtnClick(m_frameId);
            return false;
        default:
            return false;
        }
    }

private:
    // Tab buttons have the complement of the page number as their child code: page 2 sits at ~2,
    // which is -3, and the complement of that is 2 again.
    int32_t Page() const { return ~int32_t(FrameGetChildCode(m_frameId)); }

    // A storage pane takes every item; the material page takes only items that have an element.
    // This is asked at the query and again at the drop.
    bool Takes(const FrameDragMsg& drag) const {
        if (drag.value != INV_DRAG_ITEM || !drag.data)
            return false;
        const uint32_t item = *static_cast<const uint32_t*>(drag.data);
        return Page() != int32_t(INV_ACCOUNT_MATERIAL_PAGE) ||
               ItemCliGetItemElement(item) != INV_ELEMENT_NONE;
    }
};

// ---- The window.

class Account : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        static const InvAccountParams NONE = {};
        if (!createParam)
            LogMsgA(2, "Storage window without a record: no material storage, no extra pane");
        const InvAccountParams& params =
            createParam ? *reinterpret_cast<const InvAccountParams*>(createParam) : NONE;
        // Must be set before CreatePages, which reads it for the unlocked count and the tab looks.
        m_extraPane = params.extraPane != 0;
        CreatePages(params.materialShown != 0);
        const uint32_t gold =
            FrameCreate(m_frameId, GOLD_STYLE, INV_ACCOUNT_GOLD, InvGetServices().gold, 0, nullptr);
        FrameAddClass(gold, UiCtlPanelBackground, 0);
        FrameCreate(m_frameId, BUTTON_STYLE, INV_ACCOUNT_DEPOSIT, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_DEPOSIT)), nullptr);
        FrameCreate(m_frameId, BUTTON_STYLE, INV_ACCOUNT_WITHDRAW, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_WITHDRAW)), nullptr);
        FrameSetMouseFlags(m_frameId, DROP_TARGET, 0);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_GOLD);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_STORAGE_GOLD);
        EnableButtons();
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out, (void)result;
        switch (hdr->msgId) {
        case FRAME_MSG_DRAG_QUERY: {
            const auto* drag = static_cast<const FrameDragMsg*>(arg);
            if (drag->value == DRAG_GOLD && drag->accept && InvGetServices().maxDeposit() > 0)
                *reinterpret_cast<uint32_t*>(drag->accept) = ACCEPT_TAKE;
            return false;
        }
        case FRAME_MSG_DROP:
            if (static_cast<const FrameDragMsg*>(arg)->value == DRAG_GOLD)
                Deposit();
            return false;
        case ITEM_EVENT_GOLD:
        case ITEM_EVENT_STORAGE_GOLD:
            EnableButtons();
            return false;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return false;
        default:
            return false;
        }
    }

    bool OnLayout(const FrameLayoutMsg* msg) {
        // Layout and measuring share Stack: a null last argument places the children, an address
        // collects the space they need.
        Stack(msg->clientWidth, msg->clientHeight, nullptr);
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        FramePoint occupied = {0, 0};
        Stack(msg->availWidth, msg->availHeight, &occupied);
        *msg->desired = occupied;
        return true;
    }

private:
    void CreatePages(bool material) {
        const uint32_t panes = std::min(ItemCliGetStoragePaneCount(), INV_ACCOUNT_PANES);
        if (!panes)
            LogMsgA(2,
                    "Storage window: the server reports no panes; every pane page stays disabled");
        const uint32_t unlocked =
            InvAccountUnlockedPanes(MissionCliGetContentMaskFirst(),
                                    AccountCliGetFeatureCount(INV_ACCOUNT_FEATURE_PANES)) +
            (m_extraPane ? 1 : 0);
        const bool labelled = material || panes > 1;
        const uint32_t pages = FrameCreate(m_frameId, PAGES_STYLE, INV_ACCOUNT_PAGES, UiCtlTabsProc,
                                           m_extraPane ? 1 : 0, nullptr);
        FrameAddClass(pages, InvAccountPagesProc, 0);
        const uintptr_t plain = reinterpret_cast<uintptr_t>(TextEncode(TEXT_PLAIN_TAB));
        for (uint32_t pane = 0; pane < INV_ACCOUNT_PANES; ++pane) {
            // Three outcomes. A pane within the reported count that has slots gets a page on its
            // bag; one within the count without slots gets no page; one beyond the count gets a
            // page with create parameter 0, disabled below. With 4 reported, an empty pane 2 is
            // skipped while pane 5 is shown disabled.
            const bool present =
                pane < panes && ItemCliGetBagSlotCount(INV_ACCOUNT_PANE_BAG_FIRST + pane) > 0;
            if (!present && pane < panes)
                continue;
            CtlPageAddPage(pages, labelled ? 0 : plain, labelled ? TAB_STYLE_LABELLED : 0,
                           int32_t(pane), InvBagProc,
                           present ? INV_ACCOUNT_PANE_BAG_FIRST + pane : 0);
            if (!present || pane >= unlocked)
                FrameSendMsg(pages, CTL_PAGE_MSG_DISABLE, Value(pane), nullptr);
        }
        if (material)
            CtlPageAddPage(pages, 0, TAB_STYLE_LABELLED, int32_t(INV_ACCOUNT_MATERIAL_PAGE),
                           InvElementBagProc, INV_BAG_SLOT_MATERIAL);
        // Runs after the pages are added, as the tab buttons come with them. Skipped panes have no
        // button at ~tab and are passed over.
        for (uint32_t tab = 0; tab < INV_ACCOUNT_TABS; ++tab) {
            const uint32_t button = FrameGetChild(pages, ~tab);
            if (!button)
                continue;
            FrameAddClass(button, InvAccountTabProc, 0); // drops and hovering on the tab
            const char16_t* tip = TextEncode(InvAccountTabLook(tab, unlocked, m_extraPane).text);
            UiTipSetText(button, 0, tip);
        }
        // The saved page may be locked or absent by now, so it is restored only if enabled;
        // otherwise the control's own choice stays.
        const uint32_t saved = PrefGetValue(PREF_VALUE_STORAGE_BAG_PAGE);
        if (CtlPageIsPageEnabled(pages, int32_t(saved)))
            FrameSendMsg(pages, CTL_PAGE_MSG_SET_CURRENT, Value(saved), nullptr);
    }

    // A button is on only if one side has gold to give and the other has room: with 0 carried or
    // 1000000 stored, Deposit is off.
    void EnableButtons() {
        const uint32_t carried = ItemCliGetGold(), stored = ItemCliGetStorageGold();
        FrameEnable(Child(INV_ACCOUNT_DEPOSIT), carried > 0 && stored < STORED_MAX);
        FrameEnable(Child(INV_ACCOUNT_WITHDRAW), stored > 0 && carried < CARRIED_MAX);
    }

    // Sends the new totals of both sides, not the difference; a negative amount withdraws. With
    // 500 carried and 1000 stored, 200 sends 300 and 1200, and -200 sends 700 and 800. The totals
    // are not limited here, so callers have to pass an amount both sides can take.
    static void Transfer(int64_t toStorage) {
        const int64_t carried = ItemCliGetGold(), stored = ItemCliGetStorageGold();
        ItemCliSendGoldSplit(uint32_t(carried - toStorage), uint32_t(stored + toStorage));
    }

    // A press with nothing to move does nothing: the limits come from the server's gold.
    void Deposit() {
        const uint32_t maximum = InvGetServices().maxDeposit();
        if (!maximum)
            return;
        // One piece leaves nothing to choose, so it moves without a dialog. Withdraw does the
        // same.
        if (maximum == 1) {
            Transfer(1);
            return;
        }
        OpenAmount(INV_ACCOUNT_DEPOSIT_DIALOG, DIALOG_DEPOSIT_STYLE, TEXT_DEPOSIT_PROMPT,
                   TEXT_DEPOSIT_OK);
    }

    void Withdraw() {
        const uint32_t maximum = InvGetServices().maxWithdraw();
        if (!maximum)
            return;
        if (maximum == 1) {
            Transfer(-1);
            return;
        }
        OpenAmount(INV_ACCOUNT_WITHDRAW_DIALOG, DIALOG_WITHDRAW_STYLE, TEXT_WITHDRAW_PROMPT,
                   TEXT_WITHDRAW_OK);
    }

    void OpenAmount(uint32_t code, uint32_t style, uint32_t prompt, uint32_t ok) {
        // The dialog is found by its child code, so an earlier one must go before another is
        // created with the same code.
        if (const uint32_t old = Child(code))
            FrameDestroy(old);
        InvGetServices().goldAmountDialog(m_frameId, code, style, TextEncode(prompt),
                                          TextEncode(ok));
    }

    void OnChild(const FrameNotifyMsg& note) {
        switch (note.childCode) {
        case INV_ACCOUNT_PAGES:
            if (note.notifyId == CTL_PAGE_NOTIFY_CHANGED)
                PrefSetValue(PREF_VALUE_STORAGE_BAG_PAGE, uint32_t(note.param1));
            return;
        case INV_ACCOUNT_GOLD:
            // The storage gold dropped where it was taken (the inventory window): withdraw it.
            if (note.notifyId == NOTIFY_GOLD_DRAG_ENDED && note.param1 &&
                reinterpret_cast<const FrameDragMsg*>(note.param1)->accept)
                Withdraw();
            return;
        case INV_ACCOUNT_DEPOSIT:
            if (note.notifyId == CTL_BTN_NOTIFY_CLICK)
                Deposit();
            return;
        case INV_ACCOUNT_WITHDRAW:
            if (note.notifyId == CTL_BTN_NOTIFY_CLICK)
                Withdraw();
            return;
        case INV_ACCOUNT_DEPOSIT_DIALOG:
            if (note.notifyId == NOTIFY_AMOUNT)
                Transfer(int64_t(note.param1));
            return;
        case INV_ACCOUNT_WITHDRAW_DIALOG:
            // Made signed before the minus is applied; negating the unsigned param1 would wrap
            // around.
            if (note.notifyId == NOTIFY_AMOUNT)
                Transfer(-int64_t(note.param1));
            return;
        default:
            return;
        }
    }

    // Stacks from the top: gold, a gap of half a font height, Deposit, Withdraw, a gap of a full
    // font height, then the pages. Each step uses up part of margins, so the order of the calls is
    // the order on screen.
    void Stack(float width, float height, FramePoint* occupied) {
        FrameRectF margins = {0, 0, width, height};
        const float font = FrameGetFontHeight(m_frameId);
        const auto place = [&](uint32_t code, FrameMarginsParams* params) {
            const uint32_t child = Child(code);
            if (!child)
                return;
            // Both branches must go through the same steps, or the measured size would no longer
            // match what the layout uses.
            if (occupied)
                FrameMeasureInMargins(child, PLACE, &margins, occupied, params);
            else
                FramePlaceInMargins(child, PLACE, &margins, params);
        };
        const auto inset = [&](float amount) {
            if (occupied)
                FrameMarginsReserve(amount, EDGE_UPPER, &margins, occupied);
            else
                FrameMarginsInset(amount, EDGE_UPPER, &margins);
        };
        FrameMarginsParams gold = {8, 0, 24, 0, 0, 0, 0};
        place(INV_ACCOUNT_GOLD, &gold);
        inset(font / 2);
        FrameMarginsParams button = {4, 120, 0, 0, 0, 0, 0};
        place(INV_ACCOUNT_DEPOSIT, &button);
        FrameMarginsParams button2 = {4, 120, 0, 0, 0, 0, 0};
        place(INV_ACCOUNT_WITHDRAW, &button2);
        inset(font);
        place(INV_ACCOUNT_PAGES, nullptr);
    }

    bool m_extraPane = false;
};

// ---- The page control's class.

uint32_t PagesProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* note = static_cast<const FrameNotifyMsg*>(arg);
        // Tab codes are complements of page numbers and so negative; the sign keeps out a
        // notification with the same id from another child.
        if (note->notifyId == TAB_NOTIFY_DROP && note->param1 && int32_t(note->childCode) < 0) {
            const int32_t page = ~int32_t(note->childCode);
            // A page without a frame lets the drop lapse; the notification is used up either way.
            if (const uint32_t frame = CtlPageGetPageFrame(hdr->frameId, page))
                FrameSendMsg(frame, INV_BAG_MSG_DROP, reinterpret_cast<const void*>(note->param1),
                             nullptr);
            return 0;
        }
        return FrameDefProc(hdr, arg, out);
    }
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

} // namespace

// One pane is counted even for an empty mask, and bit 0 adds nothing to it; each other chapter bit
// adds one, up to 4 in all. Mask 0b0111 with 2 bought gives min(2 + 1, 4) + min(2, 9) = 5. The
// largest result is 13.
uint32_t InvAccountUnlockedPanes(uint32_t chapterMask, uint32_t boughtPanes) {
    const uint32_t chapters = uint32_t(std::popcount(chapterMask & ~1u));
    return std::min(chapters + 1, FREE_PANES_MAX) + std::min(boughtPanes, BOUGHT_PANES_MAX);
}

InvAccountTab InvAccountTabLook(uint32_t tab, uint32_t unlocked, bool extraPane) {
    ASSERTMSG(tab < INV_ACCOUNT_TABS, "tab < INV_ACCOUNT_TABS");
    if (!extraPane || tab < unlocked)
        return {TAB_TEXTS[tab], TAB_ICONS[tab]};
    // Tested before the comparison with unlocked, since unlocked can reach 14, the number of the
    // material page, which would then get the extra look.
    if (tab == INV_ACCOUNT_MATERIAL_PAGE)
        return {TAB_TEXTS[tab], TAB_ICONS[tab]};
    if (tab == unlocked)
        return {EXTRA_TAB_TEXT, EXTRA_TAB_ICON};
    // Past the extra look the tables run one entry behind. With unlocked at 3, tab 3 has the extra
    // look, tab 4 shows entry 3 and tab 13 shows entry 12.
    return {TAB_TEXTS[tab - 1], TAB_ICONS[tab - 1]};
}

uint32_t InvAccountProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<Account>(hdr, arg, out);
}

uint32_t InvAccountPagesProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return PagesProc(hdr, arg, out);
}

uint32_t InvAccountTabProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<AccountTab>(hdr, arg, out);
}
