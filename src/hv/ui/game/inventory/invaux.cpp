/*
 * Two windows that show the player's bags through other controls. The aggregate holds a scroll
 * view whose page is a frame list; Fill empties that list and adds a bag frame for the occupied
 * slots among the first four, and runs again on bag events, on a change of the joined preference
 * and when a bag reports a new size. Arrange and Measure stack those frames and read the
 * preference on each call. The auxiliary window copies its bag into slot children once, at
 * creation; after that, unplaced events empty the entries, and the window destroys itself when its
 * count reaches zero.
 */
#include "hv/ui/game/inventory/invaux.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/inventory/invbag.h"
#include "hv/ui/game/inventory/invconst.h"
#include "hv/ui/game/inventory/invslot.h"

namespace {

constexpr uint32_t VIEW_STYLE = 0x20000;
constexpr uint32_t AUX_DROP_TARGET = 0x8;
constexpr uint32_t BAGS_SHOWN = 4; // bag slots 0-3; the equipment bag stays in the inventory
constexpr uint32_t STYLE_JOINED =
    INV_BAG_STYLE_NO_TITLE | INV_BAG_STYLE_FIT_COLUMNS | INV_BAG_STYLE_JOINED;
constexpr uint32_t STYLE_APART = INV_BAG_STYLE_FIT_COLUMNS;
constexpr uint32_t PLACE_BAG = FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT;
constexpr float GAP = 4;
// InvBagMeasure gives a joined bag without rows a height of 1. The limit lies slightly above that,
// so rounding in the subtraction of the margins cannot make such a bag look taller.
constexpr float JOINED_NOTHING = 1.0001f; // a joined bag without rows of its own
constexpr FrameSize16 MIN_SIZE = {240, 200};
constexpr FrameSize16 MAX_SIZE = {665, 765};
constexpr uint32_t ITEM_EVENT_BAG_CHANGED = 0x100000E6;
constexpr uint32_t AUX_SLOT_FLAGS = 0x800; // no drops; its items can be dragged out
constexpr uint32_t TEXT_ACCEPT_ALL = 803;
constexpr uint32_t AUX_STYLE_BUTTON = 0x20000;

bool Joined() {
    return PrefGetFlag(INV_PREF_JOINED_BAGS) != 0;
}

void Arrange(const uint32_t* items, uint32_t count, const FrameLayoutMsg* msg) {
    const bool joined = Joined();
    FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
    for (uint32_t i = 0; i < count; ++i) {
        // Kept so the placing can be undone. A joined bag that fits into the previous bag's last
        // row still measures 1 high; giving that unit back lets the next bag sit flush. Heights of
        // 100, 1 and 60 then use 160, not 161.
        const FrameRectF before = margins;
        FramePlaceInMargins(items[i], PLACE_BAG, &margins, nullptr);
        if (!joined)
            FrameMarginsInset(GAP, EDGE_UPPER, &margins);
        else if (before.y2 - margins.y2 <= JOINED_NOTHING)
            margins = before; // joined bags touch
    }
}

void Measure(const uint32_t* items, uint32_t count, const FrameMeasureMsg* msg) {
    const bool joined = Joined();
    FrameRectF margins = {0, 0, msg->availWidth, msg->availHeight};
    FramePoint occupied = {0, 0};
    for (uint32_t i = 0; i < count; ++i) {
        FrameMeasureInMargins(items[i], PLACE_BAG, &margins, &occupied, nullptr);
        if (!joined)
            occupied.y += GAP;
    }
    // The loop adds a gap after each bag, so the one after the last comes off again. With no bags,
    // max keeps the height at 0 instead of -4.
    if (!joined)
        occupied.y = std::max(0.0f, occupied.y - GAP);
    *msg->desired = occupied;
}

// ---- The aggregate window.

class InvAggregate : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        FrameSetMouseFlags(m_frameId, AUX_DROP_TARGET, 0);
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        const uint32_t view =
            FrameCreate(m_frameId, VIEW_STYLE, INV_AGGREGATE_VIEW, UiCtlScrollViewProc,
                        reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameSendMsg(view, CTL_VIEW_MSG_SET_SCROLL_STEP,
                     reinterpret_cast<const void*>(uintptr_t(2)), nullptr);
        const uint32_t list = CtlViewGetPage(view);
        CtlFrameListSetLayoutFunc(list, Arrange);
        CtlFrameListSetMeasureFunc(list, Measure);
        FrameSetFixedSize(m_frameId, MIN_SIZE);
        FrameSetMaxSize(m_frameId, MAX_SIZE);
        for (uint32_t event : std::initializer_list<uint32_t>{
                 ITEM_EVENT_BAG_ADDED, ITEM_EVENT_BAGS_SWAPPED, ITEM_EVENT_BAG_REMOVED,
                 ITEM_EVENT_BAG_CHANGED, PREF_MSG_FLAG_CHANGED})
            FrameRegisterMsg(m_frameId, event);
        Fill();
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out, (void)result;
        switch (hdr->msgId) {
        case ITEM_EVENT_BAG_ADDED:
        case ITEM_EVENT_BAGS_SWAPPED:
        case ITEM_EVENT_BAG_REMOVED:
        case ITEM_EVENT_BAG_CHANGED:
            Fill();
            return false;
        case PREF_MSG_FLAG_CHANGED:
            if (arg && *static_cast<const uint32_t*>(arg) == INV_PREF_JOINED_BAGS)
                Fill();
            return false;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* note = static_cast<const FrameNotifyMsg*>(arg);
            // The list wraps a bag's notification in its own and passes the inner one by pointer
            // in param1. The whole list is filled again because a joined bag's start column
            // depends on the slot counts of the bags before it.
            if (note->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && note->param1 &&
                reinterpret_cast<const FrameNotifyMsg*>(note->param1)->notifyId ==
                    INV_BAG_NOTIFY_SIZE)
                Fill();
            return false;
        }
        default:
            return false;
        }
    }

    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameSetRect(View(), {0, 0}, {msg->clientWidth, msg->clientHeight});
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = FrameMeasure(View(), {msg->availWidth, msg->availHeight});
        return true;
    }

private:
    uint32_t View() const { return FrameGetChild(m_frameId, INV_AGGREGATE_VIEW); }

    void Fill() {
        const uint32_t list = CtlViewGetPage(View());
        CtlFrameListClear(list);
        const uint32_t style = Joined() ? STYLE_JOINED : STYLE_APART;
        // Ascending order matters in the joined look: InvBagGetGrid works out where a bag starts
        // from the lower bag slots. The bag slot serves both as the item's code in the list and as
        // InvBagProc's create parameter.
        for (uint32_t bagSlot = 0; bagSlot < BAGS_SHOWN; ++bagSlot) {
            if (ItemCliGetBagId(int(bagSlot)))
                CtlFrameListAddItem(list, style, bagSlot, InvBagProc, bagSlot);
        }
    }
};

// ---- The auxiliary window.

class InvAuxiliary : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        m_count = ItemCliGetBagItemCount(ITEM_BAG_SLOT_AUX);
        const uint32_t slots = ItemCliGetBagSlotCount(ITEM_BAG_SLOT_AUX);
        m_slotItem.assign(slots, 0);
        // The vector is first sized as a buffer for the whole bag, then cut to the number of
        // entries delivered. Empty slots stay in it as 0, so an index remains the slot's position.
        if (slots)
            m_slotItem.resize(ItemCliGetBagContents(ITEM_BAG_SLOT_AUX, m_slotItem.data(), slots));
        for (uint32_t i = 0; i < m_slotItem.size(); ++i) {
            ASSERTMSG(i < m_slotItem.size(), "index < m_slotItem.Count()");
            const uint32_t slot =
                FrameCreate(m_frameId, 0, INV_AUX_SLOT_CODE_FIRST + i, InvSlotProc, 0, nullptr);
            FrameSendMsg(slot, INV_SLOT_MSG_ITEM,
                         reinterpret_cast<const void*>(uintptr_t(m_slotItem[i])), nullptr);
            FrameSendMsg(slot, INV_SLOT_MSG_FLAGS,
                         reinterpret_cast<const void*>(uintptr_t(AUX_SLOT_FLAGS)), nullptr);
        }
        FrameCreate(m_frameId, AUX_STYLE_BUTTON, INV_AUX_ACCEPT_ALL, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_ACCEPT_ALL)), u"AcceptAll");
        FrameApplyForm(m_frameId, u"Inventory-Aux");
        FrameRegisterMsg(m_frameId, ITEM_EVENT_UNPLACED);
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out, (void)result;
        switch (hdr->msgId) {
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* note = static_cast<const FrameNotifyMsg*>(arg);
            if (note->childCode == INV_AUX_ACCEPT_ALL && note->notifyId == CTL_BTN_NOTIFY_CLICK &&
                m_count)
                ItemCliSendAuxBagAction(ITEM_BAG_SLOT_AUX);
            return false;
        }
        case ITEM_EVENT_UNPLACED: {
            const auto* words = static_cast<const uint32_t*>(arg);
            // The words are inventory, item and bag slot. Item 0 is refused because Left would
            // match it against the entries already emptied and lower the count for nothing.
            if (words && words[0] == ItemCliGetPlayerInventoryId() &&
                words[2] == ITEM_BAG_SLOT_AUX && words[1])
                Left(words[1]);
            return false;
        }
        default:
            return false;
        }
    }

    bool OnLayout(const FrameLayoutMsg* msg) {
        for (uint32_t i = 0; i < m_slotItem.size(); ++i) {
            // Slot 5 with four columns is row 1, column 1. Y grows upward, so row 0 sits at the
            // top of the client area and later rows lie below it.
            const uint32_t row = i / INV_AUX_COLUMNS, column = i % INV_AUX_COLUMNS;
            FrameSetRect(FrameGetChild(m_frameId, INV_AUX_SLOT_CODE_FIRST + i),
                         {INV_BAG_CELL_WIDTH * float(column),
                          msg->clientHeight - INV_SLOT_HEIGHT - INV_BAG_ROW_HEIGHT * float(row)},
                         {INV_SLOT_WIDTH, INV_SLOT_HEIGHT});
        }
        return false; // the form places the button
    }

private:
    // Empties the entry and its child but keeps the child in place, so the other slots do not
    // move. Destroying the frame comes last, after the members have been used. A window created
    // with nothing waiting stays open until an unplaced event for this bag arrives.
    void Left(uint32_t item) {
        for (uint32_t i = 0; i < m_slotItem.size(); ++i) {
            if (m_slotItem[i] != item)
                continue;
            m_slotItem[i] = 0;
            FrameSendMsg(FrameGetChild(m_frameId, INV_AUX_SLOT_CODE_FIRST + i), INV_SLOT_MSG_ITEM,
                         nullptr, nullptr);
            if (m_count)
                --m_count;
        }
        if (!m_count)
            FrameDestroy(m_frameId);
    }

    // Items still waiting, taken from the bag's own count. At 0 the accept button sends nothing.
    uint32_t m_count = 0;
    std::vector<uint32_t> m_slotItem;
};

} // namespace

uint32_t InvAggregateProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<InvAggregate>(hdr, arg, out);
}

uint32_t InvAuxiliaryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<InvAuxiliary>(hdr, arg, out);
}
