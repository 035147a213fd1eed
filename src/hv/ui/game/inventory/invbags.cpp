/*
 * Shows the bags the player carries as a bar of five slots with a trash beside them, and turns
 * drops on the bar into requests. The bag items are read once at creation into m_bagItem; after
 * that the item client's events change that table and redraw the slot concerned. A drop leaves the
 * table alone, so the bar changes when the matching event arrives, not when the request is sent.
 * Clicks and hovering are passed up to the owner as bag slots.
 */
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlinstance.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/inventory/inv.h"
#include "hv/ui/game/inventory/invbag.h"
#include "hv/ui/game/inventory/invslot.h"
#include "hv/ui/game/marketplace/marpconfirmremoval.h"

namespace {

constexpr uint32_t BAR_SLOTS = 5;
constexpr uint32_t KEY_REMAP_ENTRIES = 117;
constexpr uint32_t KEY_LABELLED_SLOTS = 4; // bar slot 4 has no key command

// The bar's table: which bag slot a bar slot shows, the inverse, and its background.
struct BagMapRow {
    uint32_t bagSlot;
    uint32_t barSlot;
    uint32_t background;
};
// Each row serves two lookups: bagSlot and background are read by bar slot, barSlot by bag slot.
// Both orders are the same at present, so an index of the wrong kind would go unnoticed until a
// row changes.
constexpr BagMapRow s_bagMap[BAR_SLOTS] = {
    {0, 0, 10}, {1, 1, 12}, {2, 2, 11}, {3, 3, 11}, {4, 4, 12}};

const char16_t* const SLOT_NAMES[BAR_SLOTS] = {u"Slot1", u"Slot2", u"Slot3", u"Slot4", u"Slot5"};

class InvBags : public CtlInstance {
public:
    // Its size is its form's design: the window stacks it by that.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        const FramePoint design = FrameGetFormDesignSize(m_frameId);
        // A form without a usable size leaves the desired size untouched and reports the measure
        // as not handled.
        if (design.x <= 0 || design.y <= 0)
            return false;
        *msg->desired = design;
        return true;
    }
    void OnCreate(uintptr_t) {
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        for (uint32_t i = 0; i < BAR_SLOTS; ++i)
            FrameCreate(m_frameId, 0, i, InvSlotProc, 0, SLOT_NAMES[i]);
        FrameCreate(m_frameId, 0, INV_BAGS_TRASH, InvTrashProc, 0, u"Trash");
        FrameApplyForm(m_frameId, u"Inventory-Bags");
        for (uint32_t i = 0; i < BAR_SLOTS; ++i) {
            m_bagItem[i] = ItemCliGetBagItemInSlot(s_bagMap[i].bagSlot);
            Refresh(i);
            FrameSendMsg(Slot(i), INV_SLOT_MSG_BACKGROUND, Value(s_bagMap[i].background), nullptr);
        }
        SetKeyLabels();
        FrameRegisterMsg(m_frameId, ITEM_EVENT_BAG_ADDED);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_BAGS_SWAPPED);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_BAG_REMOVED);
        FrameRegisterMsg(m_frameId, FRAME_MSG_KEY_REMAP);
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out;
        // This is a pointer for the item events alone; the highlight message carries a number in
        // arg, so words must not be read there.
        const auto* words = static_cast<const uint32_t*>(arg);
        switch (hdr->msgId) {
        case INV_BAGS_MSG_HIGHLIGHT: {
            // A number of 5 or more matches no slot and so clears the highlight. With 2, slot 2
            // gets the open background and the others return to 10, 12, 11 and 12.
            const uint32_t open = uint32_t(reinterpret_cast<uintptr_t>(arg));
            for (uint32_t i = 0; i < BAR_SLOTS; ++i)
                FrameSendMsg(Slot(i), INV_SLOT_MSG_BACKGROUND,
                             Value(i == open ? INV_SLOT_BACKGROUND_OPEN : s_bagMap[i].background),
                             nullptr);
            *result = 0;
            return true;
        }
        case FRAME_MSG_KEY_REMAP:
            SetKeyLabels();
            return false;
        case ITEM_EVENT_BAG_ADDED:
            // The words are inventory, bag slot and bag item. BarOf gives BAR_SLOTS for a bag the
            // bar does not show, which is why it is tested before it is used as an index.
            if (words && Own(words) && BarOf(words[1]) < BAR_SLOTS)
                Show(BarOf(words[1]), words[2]);
            return false;
        case ITEM_EVENT_BAGS_SWAPPED:
            if (words && Own(words) && BarOf(words[1]) < BAR_SLOTS && BarOf(words[2]) < BAR_SLOTS) {
                const uint32_t a = BarOf(words[1]), b = BarOf(words[2]);
                // Kept aside because the first Show overwrites it. Both bag slots must be on the
                // bar, otherwise neither is changed.
                const uint32_t item = m_bagItem[a];
                Show(a, m_bagItem[b]);
                Show(b, item);
            }
            return false;
        case ITEM_EVENT_BAG_REMOVED:
            if (words && Own(words) && BarOf(words[1]) < BAR_SLOTS)
                Show(BarOf(words[1]), 0);
            return false;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return false;
        default:
            return false;
        }
    }

private:
    uint32_t Slot(uint32_t barSlot) const { return FrameGetChild(m_frameId, barSlot); }
    static bool Own(const uint32_t* words) { return words[0] == ItemCliGetPlayerInventoryId(); }
    // The bar slot of a bag slot; BAR_SLOTS for the bag slots the bar does not show.
    static uint32_t BarOf(uint32_t bagSlot) {
        return bagSlot < BAR_SLOTS ? s_bagMap[bagSlot].barSlot : BAR_SLOTS;
    }

    void Refresh(uint32_t barSlot) {
        FrameSendMsg(Slot(barSlot), INV_SLOT_MSG_ITEM, Value(m_bagItem[barSlot]), nullptr);
        FrameSendMsg(Slot(barSlot), INV_SLOT_MSG_FLAGS, Value(INV_BAG_SLOT_BAR_FLAGS), nullptr);
    }

    void Show(uint32_t barSlot, uint32_t item) {
        m_bagItem[barSlot] = item;
        Refresh(barSlot);
    }

    void SetKeyLabels() {
        uint32_t table[KEY_REMAP_ENTRIES] = {};
        FrameGetKeyRemap(KEY_REMAP_ENTRIES, table);
        for (uint32_t barSlot = 0; barSlot < KEY_LABELLED_SLOTS; ++barSlot) {
            uint32_t key = 0;
            for (uint32_t i = 0; i < KEY_REMAP_ENTRIES; ++i) {
                // No break, so with keys 30 and 60 on the same command the label shows 60. A slot
                // without a key sends 0.
                if (table[i] == INV_KEY_COMMAND_BAG_FIRST + barSlot)
                    key = i; // the last one in table order
            }
            FrameSendMsg(Slot(barSlot), INV_SLOT_MSG_KEY, Value(key), nullptr);
        }
    }

    void OnChild(const FrameNotifyMsg& note) {
        if (note.childCode >= BAR_SLOTS)
            return;
        ASSERTMSG(note.childCode < BAR_SLOTS, "bagIndex < arrsize(s_bagMap)");
        const uint32_t barSlot = note.childCode;
        switch (note.notifyId) {
        case INV_SLOT_NOTIFY_DROP:
            if (note.param1)
                OnDrop(barSlot, *reinterpret_cast<const InvSlotDrop*>(note.param1));
            return;
        case INV_SLOT_NOTIFY_CLICK:
            FrameNotify(m_frameId, INV_BAGS_NOTIFY_CLICK, s_bagMap[barSlot].bagSlot, 0);
            return;
        case INV_SLOT_NOTIFY_HOVER:
            FrameNotify(m_frameId, INV_BAGS_NOTIFY_HOVER, s_bagMap[barSlot].bagSlot, 0);
            return;
        default:
            return;
        }
    }

    // The order matters: a bag is first tried as a bag, then an equipped item is taken off, and
    // what remains is moved. A bag that DropBag declines goes on through the later steps like any
    // item.
    void OnDrop(uint32_t barSlot, const InvSlotDrop& drop) {
        const ItemCliData* data = ItemCliGetData(drop.item);
        if (!data)
            return;
        if (data->type == ITEM_TYPE_BAG && DropBag(barSlot, drop.item))
            return;
        const uint32_t equipSlot = ItemCliGetEquipSlot(drop.item);
        // ITEM_EQUIP_SLOTS means the item is not worn. A worn one is unequipped straight into this
        // bag, at whatever slot, so no move is broadcast.
        if (equipSlot != ITEM_EQUIP_SLOTS) {
            const InvServices& services = InvGetServices();
            services.unequip(services.inventoryAgent(ItemCliGetItemInventoryId(drop.item)),
                             equipSlot, int(barSlot), INV_ANY_SLOT);
            return;
        }
        // The last word asks for a quantity: 1 for a split drop of 2 or more, 0 for a single item
        // even when split is set.
        const uint32_t record[4] = {drop.item, s_bagMap[barSlot].bagSlot, INV_ANY_SLOT,
                                    drop.split && ItemCliGetQuantity(drop.item) >= 2 ? 1u : 0u};
        FrameBroadcastMsg(INV_EVENT_MOVE, record, nullptr);
    }

    // True when the bag was moved, stowed or placed as a bag; false: it moves as an item.
    bool DropBag(uint32_t barSlot, uint32_t item) {
        uint32_t placed = ITEM_BAG_SLOTS, count = 0;
        ItemCliGetBagSlotOfBagItem(item, &placed, &count);
        const bool empty = !m_bagItem[barSlot];
        if (placed < ITEM_BAG_SLOTS) {
            // A placed bag swaps places if it holds items or the target is free. An empty bag
            // dropped on an occupied slot is put inside the bag there instead.
            if (count || empty)
                ItemCliSendSwapBagSlots(placed, barSlot);
            else
                ItemCliSendMoveBag(item, int(barSlot), INV_ANY_SLOT);
            return true;
        }
        // An unplaced bag holding items is the server's word against ours: an ordinary item.
        if (count) {
            LogMsgA(2, "Bag item %u holds %u items in no bag slot: moved as an item", item, count);
            return false;
        }
        // A loose bag dropped on an occupied slot is stored in that bag, through the move in
        // OnDrop.
        if (!empty)
            return false;
        // The request may have to wait for an answer, so the lambda holds copies of the item and
        // slot. The drop counts as handled even if the player then cancels.
        MarpConfirmThen(m_frameId, MARP_OPENER_CHILD, {item, 0, MARP_REASON_EQUIP},
                        [item, barSlot] { ItemCliSendUseBag(item, barSlot); });
        return true;
    }

    // Indexed by bar slot, with 0 for no bag; DropBag takes its idea of an empty target from here.
    uint32_t m_bagItem[BAR_SLOTS] = {};
};

} // namespace

uint32_t InvBagsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<InvBags>(hdr, arg, out);
}
