/*
 * Runs the inventory window: it creates the child frames, passes messages between them, the item
 * client and the parent, and lays them out. InventoryProc hands messages to an Inventory instance,
 * whose selected bag slot is the state that the handlers and the layout share. Clicks, keys,
 * hovers and item events lead to Open, which replaces the bag frame, tells the bags bar and the
 * parent, and stores the choice. Layout and measuring share Stack, so they agree. The roster's
 * procedure is read from the service table when the window is created, so the game view's table
 * has to be installed before that.
 */
#include "hv/ui/game/inventory/inv.h"

#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/absent/uiabsent.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/inventory/invbag.h"
#include "hv/ui/game/inventory/invconst.h"
#include "hv/ui/game/inventory/invequipment.h"
#include "hv/ui/game/inventory/invslot.h"

namespace {

constexpr uint32_t CHILD_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t INV_DROP_TARGET = 0x8;
constexpr uint32_t KEY_FLAGS = 4;
constexpr uint32_t KEY_COMMANDS = 4; // bag slots 0-3
constexpr uint32_t TITLE = 849;
constexpr uint32_t TITLE_OF_AGENT = 51772;
constexpr uint32_t PLACE_ROSTER = 274;
constexpr uint32_t PLACE_STACKED = 304;
constexpr uint32_t INV_PLACE_BAG = 274;
constexpr uint32_t MEASURE_BAG = 276;
constexpr float GAP_ROSTER = 2;
constexpr float GAP_BAGS = 5;
constexpr float GAP_BAG = 8;

uint32_t AbsentRoster(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The posse roster");
}

uint32_t AbsentGold(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The gold display");
}

uint32_t AbsentDoll(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The equipment doll");
}

uint32_t AbsentTemplates(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The template menu");
}

// Used until the game view installs its own table. Each entry can be called, so callers need no
// null test, and a 0 reads as none: with maxWithdraw at 0, for example, storage gold is not
// accepted here. The entries must follow the member order of InvServices.
const InvServices ABSENT = {
    AbsentRoster,
    [](uint32_t agent, uint32_t equipSlot, int, uint32_t) {
        LogMsgA(2, "Unequipping slot %u of agent %u: no game view", equipSlot, agent);
    },
    [](uint32_t) { return 0u; },
    [] { return 0u; },
    [](uint32_t) { return 0u; },
    AbsentGold,
    AbsentDoll,
    AbsentTemplates,
    [] { return 0u; },
    [](uint32_t, uint32_t, uint32_t, const char16_t*, const char16_t*) {
        LogMsgA(2, "Gold amount dialog: no game view");
        return 0u;
    },
};

// Never null, since InvServicesInstall turns null back into the absent table. Only the address is
// kept, so an installed table must outlive its use.
const InvServices* s_services = &ABSENT;

uintptr_t InvValue(const void* arg) {
    return reinterpret_cast<uintptr_t>(arg);
}

class Inventory : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        FrameSetMouseFlags(m_frameId, INV_DROP_TARGET, 0);
        // Creating children and notifying the parent run other code that may destroy the window.
        // The copied id can still be tested afterwards, while m_frameId would be gone with the
        // instance.
        const uint32_t id = m_frameId;
        FrameCreate(m_frameId, CHILD_STYLE, INV_CHILD_BAGS, InvBagsProc, 0, nullptr);
        FrameCreate(m_frameId, CHILD_STYLE, INV_CHILD_EQUIPMENT, InvEquipmentProc, 0, nullptr);
        FrameCreate(m_frameId, CHILD_STYLE, INV_CHILD_DIVIDER, UiCtlSeparatorProc, 0, nullptr);
        FrameCreate(m_frameId, CHILD_STYLE, INV_CHILD_ROSTER, InvGetServices().posseRoster, 0,
                    nullptr);
        if (!FrameIsValid(id))
            return;
        OpenSavedBag();
        if (!FrameIsValid(id))
            return;
        uint32_t agent = 0;
        FrameSendMsg(Child(INV_CHILD_ROSTER), INV_ROSTER_MSG_SELECTED, nullptr, &agent);
        // A roster that chose nobody leaves the player's own character.
        ShowAgent(agent ? agent : CharCliAgentGetControlled());
        for (uint32_t i = 0; i < KEY_COMMANDS; ++i)
            FrameRegisterKey(m_frameId, INV_KEY_COMMAND_BAG_FIRST + i, KEY_FLAGS);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_BAGS_SWAPPED);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_BAG_REMOVED);
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out;
        // Some messages carry a number instead of an address in arg, so the words are read just in
        // the two item events.
        const auto* words = static_cast<const uint32_t*>(arg);
        // Cases that break are answered with 0 and end here; those returning false leave the
        // message to further handling, even where the window has acted on it.
        switch (hdr->msgId) {
        case FRAME_MSG_KEY_DOWN:
            return OnKey(static_cast<const FrameKeyMsg*>(arg)->key, result);
        case FRAME_MSG_DRAG_QUERY:
            OnDragQuery(*static_cast<const FrameDragMsg*>(arg));
            return false;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return false;
        case INV_MSG_AGGREGATE_OPENED:
            if (m_selected != ITEM_BAG_SLOT_BASIC_LAST) {
                if (m_selected != INV_NO_BAG)
                    Open(m_selected); // closes it
                Open(ITEM_BAG_SLOT_BASIC_LAST);
            }
            break;
        case INV_MSG_AGGREGATE_CLOSED: {
            const uint32_t saved = SavedBag();
            // Both tests are needed: without a saved bag the value is INV_NO_BAG, and opening the
            // bag already shown would close it.
            if (saved < INV_NO_BAG && saved != m_selected)
                Open(saved);
            break;
        }
        // Opening differs from toggling just in the test against m_selected, because Open closes
        // the bag when given the selected slot. The parent can block both through AskKeep.
        case INV_MSG_OPEN_BAG:
            if (!AskKeep() && uint32_t(InvValue(arg)) != m_selected)
                Open(uint32_t(InvValue(arg)));
            break;
        case INV_MSG_TOGGLE_BAG:
            if (!AskKeep())
                Open(uint32_t(InvValue(arg)));
            break;
        case ITEM_EVENT_BAGS_SWAPPED:
            // Words 1 and 2 are the swapped slots. Opening the selected slot again closes its bag,
            // as that slot no longer holds what the frame was made for.
            if (words && m_selected != INV_NO_BAG &&
                (words[1] == m_selected || words[2] == m_selected))
                Open(m_selected);
            return false;
        case ITEM_EVENT_BAG_REMOVED:
            if (words && m_selected != INV_NO_BAG && words[1] == m_selected)
                Open(m_selected);
            return false;
        default:
            return false;
        }
        *result = 0;
        return true;
    }

    bool OnLayout(const FrameLayoutMsg* msg) {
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
    static uint32_t SavedBag() {
        const uint32_t saved = PrefGetValue(PREF_VALUE_INVENTORY_BAG);
        // The stored value is the slot plus one, so 3 means slot 2, and 0 means no bag and not
        // slot 0.
        return saved ? saved - 1 : INV_NO_BAG;
    }

    // The parent answers during FrameNotify by writing through the address of a local, so it must
    // not hold on to that address. A parent that does not answer leaves 0, and nothing is kept.
    bool AskKeep() {
        uint32_t keep = 0;
        FrameNotify(m_frameId, INV_NOTIFY_KEEP_BAG, reinterpret_cast<uintptr_t>(&keep), 0);
        return keep != 0;
    }

    void OpenSavedBag() {
        const uint32_t saved = SavedBag();
        const bool keep = AskKeep();
        // When the parent asks to keep its view, the last basic slot is shown in place of the
        // saved one. The tests against m_selected keep Open from acting as a toggle.
        if (keep) {
            if (m_selected != ITEM_BAG_SLOT_BASIC_LAST)
                Open(ITEM_BAG_SLOT_BASIC_LAST);
        } else if (saved < INV_NO_BAG && saved != m_selected) {
            Open(saved);
        }
    }

    void ShowAgent(uint32_t agent) {
        const char16_t* title = TextEncode(TITLE);
        if (agent)
            title = TextEncodeParams(TITLE_OF_AGENT, TEXT_PARAM_CODED1, TextEncode(TITLE),
                                     TEXT_PARAM_CODED1 + 1, CharCliAgentGetCodedName(agent), 0);
        FrameSetTitle(m_frameId, title);
        FrameSendMsg(Child(INV_CHILD_EQUIPMENT), INV_EQUIPMENT_MSG_AGENT,
                     reinterpret_cast<const void*>(uintptr_t(agent)), nullptr);
    }

    // Selecting the open bag closes it; a slot without a bag closes whatever is open.
    void Open(uint32_t bagSlot) {
        for (uint32_t code = 0; code <= INV_CHILD_BAG_LAST; ++code) {
            if (const uint32_t bag = Child(code))
                FrameDestroy(bag);
        }
        if (bagSlot != m_selected && bagSlot <= ITEM_BAG_SLOT_BASIC_LAST &&
            ItemCliGetBagItemInSlot(bagSlot)) {
            m_selected = bagSlot;
            FrameSendMsg(Child(INV_CHILD_BAGS), INV_BAGS_MSG_HIGHLIGHT,
                         reinterpret_cast<const void*>(uintptr_t(bagSlot)), nullptr);
            Relayout();
            FrameCreate(m_frameId, CHILD_STYLE, bagSlot, InvBagProc, bagSlot, nullptr);
            FrameNotify(m_frameId, INV_NOTIFY_BAG_OPENED, bagSlot, 0);
            // Only opening writes the preference; closing leaves it, so the last opened bag can be
            // restored.
            PrefSetValue(PREF_VALUE_INVENTORY_BAG, bagSlot + 1);
            return;
        }
        m_selected = INV_NO_BAG;
        FrameSendMsg(Child(INV_CHILD_BAGS), INV_BAGS_MSG_HIGHLIGHT,
                     reinterpret_cast<const void*>(uintptr_t(INV_NO_BAG)), nullptr);
        Relayout();
    }

    void Relayout() {
        FrameInvalidateLayout(m_frameId);
        FrameNotifySizeChanged(m_frameId);
    }

    bool OnKey(uint32_t command, uint32_t* result) {
        // Both bounds are tested before subtracting, as a smaller command would wrap round to a
        // huge slot. With 178 as the first command, 180 opens slot 2. An empty slot still consumes
        // the key.
        if (command < INV_KEY_COMMAND_BAG_FIRST ||
            command >= INV_KEY_COMMAND_BAG_FIRST + KEY_COMMANDS)
            return false;
        const uint32_t bagSlot = command - INV_KEY_COMMAND_BAG_FIRST;
        if (ItemCliGetBagItemInSlot(bagSlot)) {
            FrameNotify(m_frameId, INV_NOTIFY_BAR_USED, 0, 0);
            // Compared after the notification, because a parent that answers with
            // INV_MSG_AGGREGATE_CLOSED may already have reopened this bag, and Open would then
            // close it.
            if (bagSlot != m_selected)
                Open(bagSlot);
        }
        *result = 1;
        return true;
    }

    // Storage gold dropped here is withdrawn by the storage window; only what may be withdrawn.
    void OnDragQuery(const FrameDragMsg& drag) {
        if (drag.value == INV_DRAG_STORAGE_GOLD && drag.accept &&
            InvGetServices().maxWithdraw() > 0)
            *reinterpret_cast<uint32_t*>(drag.accept) = INV_ACCEPT_TAKE;
    }

    void OnChild(const FrameNotifyMsg& note) {
        if (note.childCode <= INV_CHILD_BAG_LAST) {
            if (note.notifyId == INV_BAG_NOTIFY_DRAG_ENDED) {
                for (uint32_t code = 0; code <= INV_CHILD_BAG_LAST; ++code) {
                    if (code != m_selected && Child(code))
                        FrameDestroy(Child(code));
                }
            } else if (note.notifyId == INV_BAG_NOTIFY_SIZE) {
                Relayout();
            }
            return;
        }
        switch (note.childCode) {
        case INV_CHILD_BAGS:
            OnBars(note.notifyId, uint32_t(note.param1));
            return;
        case INV_CHILD_EQUIPMENT:
            if (note.notifyId == INV_EQUIPMENT_NOTIFY_SETS)
                FrameNotify(m_frameId, INV_NOTIFY_EQUIP_SETS, 0, 0);
            else if (note.notifyId == INV_EQUIPMENT_NOTIFY_PVP)
                FrameNotify(m_frameId, INV_NOTIFY_PVP_ITEMS, 0, 0);
            return;
        case INV_CHILD_ROSTER:
            if (note.notifyId == INV_ROSTER_NOTIFY_SELECTED)
                ShowAgent(uint32_t(note.param1));
            return;
        default:
            return;
        }
    }

    void OnBars(uint32_t notifyId, uint32_t bagSlot) {
        if (notifyId == INV_BAGS_NOTIFY_CLICK) {
            // The notification may end the window, so the copied id is tested before m_selected is
            // read.
            const uint32_t id = m_frameId;
            if (bagSlot != ITEM_BAG_SLOT_BASIC_LAST)
                FrameNotify(m_frameId, INV_NOTIFY_BAR_USED, 0, 0);
            if (FrameIsValid(id) && bagSlot != m_selected)
                Open(bagSlot);
            return;
        }
        if (notifyId != INV_BAGS_NOTIFY_HOVER || bagSlot == m_selected ||
            !ItemCliGetBagItemInSlot(bagSlot))
            return;
        if (AskKeep())
            return;
        if (m_selected <= INV_CHILD_BAG_LAST)
            FrameShow(Child(m_selected), 0);
        m_selected = INV_NO_BAG;
        Relayout();
        Open(bagSlot);
    }

    // The children stacked from the top; measured the same way without placing.
    void Stack(float width, float height, FramePoint* occupied) {
        // The widest wish among the bags bar, the equipment panel and the divider sets the width,
        // if it is smaller than the one given: wishes of 180, 220 and 10 in 400 give 220, but in
        // 200 the width stays 200. The margins then shrink from the top with each child and gap,
        // so the order of the calls is the order on screen.
        float offered = 0;
        for (uint32_t code : {INV_CHILD_BAGS, INV_CHILD_EQUIPMENT, INV_CHILD_DIVIDER}) {
            if (const uint32_t child = Child(code))
                offered = std::max(offered, FrameMeasure(child, {width, height}).x);
        }
        if (offered > 0 && offered < width)
            width = offered;
        FrameRectF margins = {0, 0, width, height};
        const auto place = [&](uint32_t code, uint32_t flags) {
            const uint32_t child = Child(code);
            // A hidden or missing child takes no room, but the fixed gaps around it stay.
            if (!child || !FrameIsShown(child))
                return;
            if (occupied)
                FrameMeasureInMargins(child, flags, &margins, occupied, nullptr);
            else
                FramePlaceInMargins(child, flags, &margins, nullptr);
        };
        const auto inset = [&](float amount) {
            if (occupied)
                FrameMarginsReserve(amount, EDGE_UPPER, &margins, occupied);
            else
                FrameMarginsInset(amount, EDGE_UPPER, &margins);
        };
        place(INV_CHILD_ROSTER, PLACE_ROSTER);
        inset(GAP_ROSTER);
        place(INV_CHILD_DIVIDER, PLACE_STACKED);
        place(INV_CHILD_EQUIPMENT, PLACE_STACKED);
        inset(GAP_BAGS);
        place(INV_CHILD_BAGS, PLACE_STACKED);
        // INV_NO_BAG is 21, beyond the last bag code of 4, so the range test covers the case of no
        // open bag. The child test is needed because Open asks for a new layout before it has made
        // the bag's frame.
        if (m_selected <= INV_CHILD_BAG_LAST && Child(m_selected)) {
            inset(GAP_BAG);
            place(m_selected, occupied ? MEASURE_BAG : INV_PLACE_BAG);
        }
    }

    // The open bag's slot, which is also the child code of its frame, or INV_NO_BAG.
    uint32_t m_selected = INV_NO_BAG;
};

} // namespace

void InvServicesInstall(const InvServices* services) {
    s_services = services ? services : &ABSENT;
}

const InvServices& InvGetServices() {
    return *s_services;
}

uint32_t InventoryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<Inventory>(hdr, arg, out);
}
