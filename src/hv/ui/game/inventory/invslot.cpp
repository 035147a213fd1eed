/*
 * Runs one inventory slot on top of the item image control: it draws the background, turns mouse
 * input into clicks and drags, and decides what a drag may do here. A query stores the code from
 * InvSlotAcceptCode, the drop brings that code back, and Dropped turns it into a notification to
 * the owner, a broadcast or an item command. Use modes are drags too, begun by an owner message,
 * and item drags and use modes both finish in OnDragEnded. Slots share one background image list,
 * loaded by the first and closed by the last.
 */
#include "hv/ui/game/inventory/invslot.h"

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlinstance.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/inventory/invconst.h"
#include "hv/ui/game/inventory/invcursor.h"
#include "hv/ui/game/marketplace/marpconfirmremoval.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uiicon.h"

namespace {

constexpr uint32_t SLOT_BACKGROUND_ART = 157726; // characters of appearance field 6
constexpr uint32_t BACKGROUND_ART_ALT = 157728;  // everyone else
constexpr uint32_t APPEARANCE_FIELD_BACKGROUND = 6;
constexpr uint32_t CURSOR_USE = 9085;
constexpr uint32_t CURSOR_SALVAGE = 111825;
constexpr uint32_t CURSOR_SALVAGE_ASK = 265534;
constexpr uint32_t SLOT_SOUND_DYE = 91632;
constexpr uint32_t SOUND_TOOL = 91622;
constexpr uint32_t SOUND_COMPONENT = 144762;
constexpr float SLOT_CLICK_DISTANCE_SQUARED = 9; // 3 units: less is a click
constexpr uint32_t SLOT_BACKGROUND_LAYER = 0;
// A bit of m_dragState beside PRESSED, set once the press has become a drag.
constexpr uint32_t SLOT_DRAGGING = 2;
constexpr uint32_t SLOT_SHIFT = 4;         // the drop's modifier bit asking for a quantity
constexpr uint32_t SLOT_DROP_TARGET = 0x8; // mouse flag: drags are asked about and dropped here

// Item data flags the rules read.
constexpr uint32_t DATA_NO_SALVAGE = 0x10000000;
// These three bits together make up DATA_SALVAGE_PARTS: 0x4000000 + 0x100000 + 0x10000 =
// 0x4110000.
constexpr uint32_t DATA_UPGRADE_LOCK = 0x4000000; // a component that needs an open item
constexpr uint32_t DATA_UPGRADE_OPEN = 0x8000000; // an item that takes such components
constexpr uint32_t DATA_COMPONENT_A = 0x10000;
constexpr uint32_t DATA_COMPONENT_B = 0x100000;
constexpr uint32_t DATA_SALVAGE_RARE = 0x800000;
constexpr uint32_t DATA_SALVAGE_PARTS = 0x4110000;
// Two bits, like DATA_NO_FORMULA_USE below; the tests are met by either one.
constexpr uint32_t DATA_SALVAGE_PLAIN = 0x420000;
constexpr uint32_t DATA_NO_FORMULA_USE = 0x1100;
constexpr uint32_t DATA_NO_DYE = 0x200;
constexpr uint32_t ITEM_TYPE_DYE = 10;
constexpr uint32_t TOOL_SALVAGE_EXPERT = 3;
constexpr uint32_t TOOL_SALVAGE_PLAIN = 6;

HFrameImageList s_backgroundImageList = nullptr;
uint32_t s_liveSlots = 0;

// Item 0 stands for an empty slot and gives null without asking the item client, so callers need
// only the one null check.
const ItemCliData* Data(uint32_t item) {
    return item ? ItemCliGetData(item) : nullptr;
}

uint32_t DataFlags(uint32_t item) {
    const ItemCliData* data = Data(item);
    return data ? data->flags : 0;
}

// Gives ITEM_TYPES when there is no data, which the comparisons with real types treat as no match.
uint32_t TypeOf(uint32_t item) {
    const ItemCliData* data = Data(item);
    return data ? data->type : ITEM_TYPES;
}

bool PlacedBag(uint32_t item) {
    if (TypeOf(item) != ITEM_TYPE_BAG)
        return false;
    // The slot starts out of range, so a bag that is in no bar slot fails the test below if the
    // call leaves the value alone.
    uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
    ItemCliGetBagSlotOfBagItem(item, &bagSlot, &count);
    return bagSlot < ITEM_BAG_SLOTS;
}

uint32_t BagItemCount(uint32_t item) {
    uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
    ItemCliGetBagSlotOfBagItem(item, &bagSlot, &count);
    return count;
}

// The last basic bag takes equippable items only.
bool HoldsEquipBag(uint32_t slotItem) {
    return slotItem && slotItem == ItemCliGetBagItemInSlot(ITEM_BAG_SLOT_BASIC_LAST);
}

// One common bit in the masks is enough, so an item that can go in several places fits each of
// them.
bool Fits(uint32_t dragged, uint32_t slotFlags, uint32_t equipMask) {
    return ItemCliCanEquip(dragged) && (ItemCliGetEquipMask(dragged) & equipMask) &&
           !(slotFlags & INV_SLOT_FLAG_LOCKED);
}

// Decides item and bag drags. For items, equipping is tried before moving, so a slot that could do
// both equips. Bags are judged by whether they hold anything, and the limit on the last basic bag
// is applied to moves at the end.
uint32_t MoveCode(uint32_t kind, uint32_t dragged, uint32_t slotItem, uint32_t slotFlags,
                  uint32_t equipMask) {
    // A bag dropped back on its own bar slot is taken and does nothing.
    if (dragged == slotItem && PlacedBag(slotItem))
        return INV_ACCEPT_OWN_BAG;
    uint32_t code = INV_ACCEPT_NONE;
    if (kind == INV_DRAG_ITEM) {
        if (Fits(dragged, slotFlags, equipMask))
            return INV_ACCEPT_EQUIP;
        const bool equipped = ItemCliGetEquipSlot(dragged) != ITEM_EQUIP_SLOTS;
        // The no-equipped flag matters only for an occupied slot: an equipped item may go into an
        // empty one, but may not change places with the item already there.
        if ((slotFlags & INV_SLOT_FLAG_MOVES) && dragged != slotItem &&
            (!slotItem || !(slotFlags & INV_SLOT_FLAG_NO_EQUIPPED) || !equipped))
            code = INV_ACCEPT_MOVE;
    } else {
        // Empty and full bags have separate flags, so a slot can take the one kind and refuse the
        // other.
        const bool full = BagItemCount(dragged) > 0;
        if (dragged != slotItem && (((slotFlags & INV_SLOT_FLAG_EMPTY_BAGS) && !full) ||
                                    ((slotFlags & INV_SLOT_FLAG_FULL_BAGS) && full)))
            code = INV_ACCEPT_MOVE;
    }
    if (code == INV_ACCEPT_MOVE && HoldsEquipBag(slotItem) && !ItemCliCanEquip(dragged))
        return INV_ACCEPT_NONE;
    return code;
}

// Read when the first slot is created. The choice then holds for all slots until the last one is
// destroyed and the list is loaded anew.
uint32_t BackgroundArt() {
    const uint32_t appearance = CharCliAgentGetAppearanceData(CharCliAgentGetControlled());
    return CharCliAppearanceUnpack(APPEARANCE_FIELD_BACKGROUND, appearance) ? SLOT_BACKGROUND_ART
                                                                            : BACKGROUND_ART_ALT;
}

const uint32_t* SlotWords(const FrameDragMsg& drag) {
    return static_cast<const uint32_t*>(drag.data);
}

// The first word of the drag data is the item id. Callers leave book pages out, because their data
// is not an item.
uint32_t DraggedItem(const FrameDragMsg& drag) {
    return drag.data ? SlotWords(drag)[0] : 0;
}

// The owner sets the item, background, mask and flags through messages; the slot itself keeps the
// busy flag, the hover and the drag state. A change to what the image shows has to be followed by
// SendState.
class InvSlot : public CtlInstance {
public:
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) { *msg->baseProc = GmCtlItemImageProc; }

    void OnCreate(uintptr_t) {
        // The count is tested before it is raised, so only the slot that finds 0 loads the list.
        if (!s_liveSlots++) {
            s_backgroundImageList = UiCtlImageListLoad(19, 7, 0, {52, 64}, {260, 256},
                                                       BackgroundArt(), INV_SLOT_BACKGROUNDS);
        }
        const float size[2] = {INV_SLOT_WIDTH, INV_SLOT_HEIGHT};
        FrameSendMsg(m_frameId, GM_CTL_ITEM_IMAGE_MSG_SET_SIZE, size, nullptr);
        FrameSetMouseFlags(m_frameId, SLOT_DROP_TARGET, 0);
        FrameRegisterMsg(m_frameId, ITEM_EVENT_UNPLACED);
        FrameRegisterMsg(m_frameId, UI_MSG_ICON_RELEASED);
        SendState();
    }
    void OnDestroy() {
        // A slot can be destroyed in the middle of a use mode, with its reference to the texture
        // still held.
        HandleCloseIfOpen(m_dragOverlayTexture);
        m_dragOverlayTexture = nullptr;
        ASSERTMSG(s_liveSlots, "s_liveSlots");
        if (!--s_liveSlots) {
            HandleCloseIfOpen(s_backgroundImageList);
            s_backgroundImageList = nullptr;
        }
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out;
        // Relies on the owner messages having consecutive ids. A new one must lie inside this
        // range and also get a case in OnOwnerMessage. These alone set a result and return true;
        // the cases below act and still return false.
        if (hdr->msgId >= INV_SLOT_MSG_USE_MODE && hdr->msgId <= INV_SLOT_MSG_MARKED) {
            OnOwnerMessage(hdr->msgId, arg);
            *result = 0;
            return true;
        }
        switch (hdr->msgId) {
        case FRAME_MSG_PAINT:
            Paint(*static_cast<const FramePaintMsg*>(arg));
            return false;
        case FRAME_MSG_MOUSE_DOWN:
            OnPress(*static_cast<const FrameMouseMsg*>(arg));
            return false;
        case FRAME_MSG_MOUSE_MOVE:
            OnMove(*static_cast<const FrameMouseMsg*>(arg));
            return false;
        case FRAME_MSG_MOUSE_UP:
            OnRelease(*static_cast<const FrameMouseMsg*>(arg));
            return false;
        case FRAME_MSG_DRAG_END:
            OnDragEnded();
            return false;
        case FRAME_MSG_DRAG_FEEDBACK:
            OnFeedback(*static_cast<const FrameDragMsg*>(arg));
            return false;
        case FRAME_MSG_DROP_HOVER:
            // Here the argument is itself the flag for entering or leaving, not a pointer to a
            // record.
            OnHover(reinterpret_cast<uintptr_t>(arg) != 0);
            return false;
        case FRAME_MSG_TIMER:
            if (static_cast<const FrameMsgTimer*>(arg)->code == HOVER_TIMER)
                OnHoverTimer();
            return false;
        case FRAME_MSG_DRAG_QUERY:
            OnQuery(*static_cast<const FrameDragMsg*>(arg));
            return false;
        case FRAME_MSG_DROP:
            OnDrop(*static_cast<const FrameDragMsg*>(arg));
            return false;
        case ITEM_EVENT_UNPLACED: {
            const auto* record = static_cast<const uint32_t*>(arg);
            // The test of m_item keeps an empty slot from matching a record for item 0. Ordinary
            // item drags are left running; only a use mode depends on the item staying where it
            // is.
            if (record && record[1] == m_item && m_item && m_useMode)
                FrameDragEnd(); // the drag's end finishes the use mode
            return false;
        }
        case UI_MSG_ICON_RELEASED:
            if (arg && *static_cast<const uint32_t*>(arg) == m_item && m_item)
                FrameInvalidate(m_frameId);
            return false;
        default:
            return false;
        }
    }

private:
    void OnOwnerMessage(uint32_t msgId, const void* arg) {
        // Most owner messages carry their value in the pointer itself. The use mode passes a
        // record, and the key is handed on to the image unread.
        const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
        switch (msgId) {
        case INV_SLOT_MSG_USE_MODE:
            EnterUseMode(*static_cast<const InvSlotUseMode*>(arg));
            return;
        case INV_SLOT_MSG_BACKGROUND:
            ASSERTMSG(s_backgroundImageList, "s_backgroundImageList");
            m_background = value;
            SendState();
            return;
        case INV_SLOT_MSG_EQUIP_MASK:
            m_equipMask = value;
            return;
        case INV_SLOT_MSG_FLAGS:
            // The owner can neither set nor clear the busy flag. If it sends 0 during a drag, the
            // slot keeps busy alone until the drag ends.
            m_flags = (value & ~INV_SLOT_FLAG_BUSY) | (m_flags & INV_SLOT_FLAG_BUSY);
            SendState();
            return;
        case INV_SLOT_MSG_KEY:
            FrameSendMsg(m_frameId, GM_CTL_ITEM_IMAGE_MSG_SET_LABEL, arg, nullptr);
            FrameInvalidate(m_frameId);
            return;
        case INV_SLOT_MSG_ITEM:
            SetItem(value);
            return;
        case INV_SLOT_MSG_MARKED:
            if (m_marked != (value != 0)) {
                m_marked = value != 0;
                SendState();
            }
            return;
        default:
            return;
        }
    }

    void SetItem(uint32_t item) {
        // Setting the same item again changes nothing, so its mark survives; a different item
        // always starts unmarked.
        if (item == m_item)
            return;
        m_item = item;
        const GmCtlItemImageItem record = {0, item, GM_CTL_ITEM_KIND_ITEM};
        FrameSendMsg(m_frameId, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &record, nullptr);
        m_marked = false;
        SendState();
        RestoreCursor();
    }

    // Also called at the end of a drag, where it replaces the cursor that the feedback had set.
    void RestoreCursor() {
        if (m_item)
            InvSetCursorFile(m_frameId, INV_CURSOR_ITEM, INV_CURSOR_ITEM_HOT);
        else
            FrameResetCursor(m_frameId);
    }

    // Sends the image the whole state, computed anew from the fields, rather than single changes.
    // The number travels in the pointer argument.
    void SendState() {
        const uint32_t state =
            InvSlotImageState(m_flags, m_marked, m_dropHover, m_background, !m_item);
        FrameSendMsg(m_frameId, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS,
                     reinterpret_cast<const void*>(uintptr_t(state)), nullptr);
        FrameInvalidate(m_frameId);
    }

    void Paint(const FramePaintMsg& paint) {
        // A dimmed, busy or marked slot gets no background, nor does one whose owner has not
        // chosen any.
        if ((m_flags & (INV_SLOT_FLAG_BUSY | INV_SLOT_FLAG_DIMMED)) || m_marked ||
            m_background == INV_SLOT_BACKGROUND_NONE || !s_backgroundImageList)
            return;
        // An item normally hides the background. The open and alternative backgrounds are drawn
        // behind it as well.
        if (m_item && m_background != INV_SLOT_BACKGROUND_OPEN &&
            m_background != INV_SLOT_BACKGROUND_ALT)
            return;
        if (!(paint.layers & (1u << SLOT_BACKGROUND_LAYER)))
            return;
        const FrameRectF rect = {0, 0, paint.width, paint.height};
        // The background value serves directly as the index into the image list.
        FrameAddImage(m_frameId, &rect, s_backgroundImageList, m_background, SLOT_BACKGROUND_LAYER,
                      nullptr);
    }

    void EnterUseMode(const InvSlotUseMode& mode) {
        // A drag under way ends first: its end would otherwise drop the new texture.
        FrameDragEnd();
        ASSERTMSG(!m_dragOverlayTexture, "!m_dragOverlayTexture");
        // The slot takes its own reference, so the sender may close its handle after the message.
        // OnDragEnded or OnDestroy closes this one.
        m_dragOverlayTexture = mode.texture ? HandleDuplicate(mode.texture) : nullptr;
        m_flags |= INV_SLOT_FLAG_BUSY;
        m_useMode = true;
        SendState();
        const uint32_t item = m_item;
        FrameDragStart(m_frameId, 0, 1, mode.code, &item, sizeof item);
    }

    void OnPress(const FrameMouseMsg& mouse) {
        if (mouse.button != 0)
            return;
        // A double click does not set PRESSED, so the release that follows it is not reported as
        // another click.
        if (mouse.doubleClick) {
            if (m_item) {
                // The point is in the parent's coordinates and lives on the stack, so the owner
                // must read it while handling the notification.
                const FramePoint point =
                    FrameMapPoint(m_frameId, {mouse.x, mouse.y}, FrameGetParent(m_frameId));
                FrameNotify(m_frameId, INV_SLOT_NOTIFY_DOUBLE, reinterpret_cast<uintptr_t>(&point),
                            0);
            }
            return;
        }
        m_pressX = mouse.x;
        m_pressY = mouse.y;
        m_dragState |= PRESSED;
    }

    // Turns a press into a drag once the mouse has gone far enough. The dragging bit stops further
    // moves from starting a second drag, and locked or empty slots never start one.
    void OnMove(const FrameMouseMsg& mouse) {
        if ((m_dragState & (PRESSED | SLOT_DRAGGING)) != PRESSED || !m_item ||
            (m_flags & INV_SLOT_FLAG_LOCKED))
            return;
        const float dx = mouse.x - m_pressX, dy = mouse.y - m_pressY;
        // After a press at (10, 10), a move to (12, 12) gives 4 + 4 = 8 and is still a click; (13,
        // 10) gives 9 and starts the drag.
        if (dx * dx + dy * dy < SLOT_CLICK_DISTANCE_SQUARED)
            return;
        m_dragState |= SLOT_DRAGGING;
        m_flags |= INV_SLOT_FLAG_BUSY;
        SendState();
        InvSlotStartItemDrag(m_frameId, m_item);
    }

    void OnRelease(const FrameMouseMsg& mouse) {
        // Worked out before the bits are cleared. A press that became a drag, or a release outside
        // the slot, gives no click.
        const bool click = (m_dragState & (PRESSED | SLOT_DRAGGING)) == PRESSED &&
                           mouse.button == 0 && Inside(mouse);
        m_dragState &= ~(PRESSED | SLOT_DRAGGING);
        if (click) {
            const FramePoint point =
                FrameMapPoint(m_frameId, {mouse.x, mouse.y}, FrameGetParent(m_frameId));
            FrameNotify(m_frameId, INV_SLOT_NOTIFY_CLICK, reinterpret_cast<uintptr_t>(&point), 0);
        }
    }

    // The mouse position is relative to the slot, so only its size matters; the edges count as
    // inside.
    bool Inside(const FrameMouseMsg& mouse) const {
        FramePoint pos = {}, size = {}, parent = {};
        uint32_t flags = 0;
        FrameGetRect(m_frameId, &pos, &size, &parent, &flags);
        return mouse.x >= 0 && mouse.y >= 0 && mouse.x <= size.x && mouse.y <= size.y;
    }

    // The common end of item drags and use modes, however they finish. The busy flag must go
    // before SendState, or the image would stay in its busy look. The owner is told last, when the
    // slot is idle again.
    void OnDragEnded() {
        m_flags &= ~INV_SLOT_FLAG_BUSY;
        m_useMode = false;
        HandleCloseIfOpen(m_dragOverlayTexture);
        m_dragOverlayTexture = nullptr;
        FrameDestroyDragFrame();
        RestoreCursor();
        SendState();
        FrameNotify(m_frameId, INV_SLOT_NOTIFY_DRAG_ENDED, 0, 0);
    }

    void OnFeedback(const FrameDragMsg& drag) {
        InvSlotShowDragCursor(m_frameId, drag, m_dragOverlayTexture);
    }

    void SetDropHover(bool on) {
        // A query may repeat with the same answer, and the image is updated only when the answer
        // changes.
        if (on == m_dropHover)
            return;
        m_dropHover = on;
        SendState();
    }

    // Entering only starts the timer; the highlight comes from the query's answer. Leaving undoes
    // both, so a drag passing quickly over the slot sends no hover notification.
    void OnHover(bool entered) {
        if (entered) {
            FrameSetTimer(m_frameId, HOVER_TIMER, HOVER_SECONDS);
            return;
        }
        FrameKillTimer(m_frameId, HOVER_TIMER);
        SetDropHover(false);
    }

    void OnHoverTimer() {
        // Resting on the last basic bag is not reported for an item which that bag would refuse.
        if (HoldsEquipBag(m_item) && !ItemCliCanEquip(m_pending))
            return;
        FrameNotify(m_frameId, INV_SLOT_NOTIFY_HOVER, m_item, 0);
    }

    // Answers what a drop here would do and remembers the item if it would be a move, for the
    // hover timer. Clearing m_pending first keeps an item from an earlier query from being used.
    void OnQuery(const FrameDragMsg& drag) {
        m_pending = 0;
        const uint32_t dragged = drag.value == INV_DRAG_BOOK_PAGE ? 0 : DraggedItem(drag);
        const uint32_t code = InvSlotAcceptCode(drag.value, dragged, m_item, m_flags, m_equipMask);
        if (code == INV_ACCEPT_MOVE &&
            (drag.value == INV_DRAG_ITEM || drag.value == INV_DRAG_BAG_ITEM))
            m_pending = dragged;
        // In a query this field holds the address for the answer. In feedback and drops the same
        // field holds the code itself.
        if (drag.accept)
            *reinterpret_cast<uint32_t*>(drag.accept) = code;
        SetDropHover(code != INV_ACCEPT_NONE);
    }

    void OnDrop(const FrameDragMsg& drag) {
        // The id is copied because the drop may lead the owner to destroy this slot. After Dropped
        // no member may be touched until the frame is known to be valid.
        const uint32_t id = m_frameId;
        if (uint32_t(drag.accept) != INV_ACCEPT_OWN_BAG)
            Dropped(drag);
        if (FrameIsValid(id))
            SetDropHover(false);
    }

    void Dropped(const FrameDragMsg& drag) {
        const uint32_t dragged = drag.value == INV_DRAG_BOOK_PAGE ? 0 : DraggedItem(drag);
        // Use modes need a target other than the item being used, so an empty slot or the item
        // itself does nothing.
        const bool other = m_item && m_item != dragged;
        switch (drag.value) {
        case INV_DRAG_BOOK_PAGE:
            FrameNotify(m_frameId, INV_SLOT_NOTIFY_PAGE, reinterpret_cast<uintptr_t>(drag.data), 0);
            return;
        case INV_DRAG_ITEM:
            if (uint32_t(drag.accept) == INV_ACCEPT_EQUIP) {
                FrameNotify(m_frameId, INV_SLOT_NOTIFY_EQUIP, dragged, 0);
                return;
            }
            // The flag is checked again for items. Bags below go to the owner without it, since
            // their acceptance rests on the bag flags.
            if (m_flags & INV_SLOT_FLAG_MOVES)
                NotifyDrop(dragged, drag.mods);
            return;
        case INV_DRAG_BAG_ITEM:
            NotifyDrop(dragged, drag.mods);
            return;
        case INV_DRAG_USE_COMPONENT:
            if (other)
                ApplyComponent(dragged, m_item);
            return;
        case INV_DRAG_USE_DYE:
            if (other)
                Dye(dragged, m_item);
            return;
        case INV_DRAG_USE_TOOL:
            // The ids are captured by value, so the action applies to the item that was dropped on
            // even if the slot shows another by the time it runs.
            if (other)
                MarpConfirmThen(m_frameId, MARP_OPENER_CHILD, {m_item, 0, MARP_REASON_SLOT_TOOL},
                                [dragged, item = m_item] {
                                    ItemCliSendCombine(dragged, item);
                                    UiSoundPlayFile(SOUND_TOOL);
                                });
            return;
        case INV_DRAG_USE_SALVAGE:
            if (other)
                MarpConfirmThen(m_frameId, MARP_OPENER_CHILD, {m_item, 0, MARP_REASON_SLOT_SALVAGE},
                                [dragged, item = m_item] {
                                    // The record names the item first and the kit second, the
                                    // reverse of the send below. Listeners hear of the salvage
                                    // before the request goes out.
                                    const uint32_t record[2] = {item, dragged};
                                    FrameBroadcastMsg(INV_EVENT_SALVAGE, record, nullptr);
                                    ItemCliSendApplyItem(dragged, ItemCliGetItemInventoryId(item),
                                                         item);
                                    UiSoundPlayFile(SOUND_TOOL);
                                });
            return;
        default:
            return;
        }
    }

    void NotifyDrop(uint32_t item, uint32_t mods) {
        // Only the one modifier bit counts: mods of 5 gives 5 & 4 = 4 and so a 1, while mods of 3
        // gives 0.
        const InvSlotDrop drop = {item, (mods & SLOT_SHIFT) ? 1u : 0u};
        FrameNotify(m_frameId, INV_SLOT_NOTIFY_DROP, reinterpret_cast<uintptr_t>(&drop), 0);
    }

    // An item whose type has no equip slot is dyed at once with this single dye. For the others
    // nothing is sent here; the broadcast asks for the dye window instead.
    static void Dye(uint32_t dye, uint32_t item) {
        if (ItemCliGetTypeEquipSlot(TypeOf(item)) == ITEM_EQUIP_SLOTS) {
            ItemCliSendDye(item, 1, &dye);
            UiSoundPlayFile(SLOT_SOUND_DYE);
            return;
        }
        const uint32_t record[2] = {dye, item};
        FrameBroadcastMsg(INV_EVENT_DYE_WINDOW, record, nullptr);
    }

    static void ApplyComponent(uint32_t component, uint32_t item) {
        UiSoundPlayFile(InvSlotComponentSound(component));
        // Built on the stack, so a listener that needs the request later has to copy it during the
        // broadcast.
        const InvUpgradeRequest request = {0, InvSlotComponentMode(component), item, component};
        FrameBroadcastMsg(INV_EVENT_UPGRADE, &request, nullptr);
    }

    uint32_t m_background = INV_SLOT_BACKGROUND_NONE;
    float m_pressX = 0, m_pressY = 0;
    // The slot's own reference, held only during a use mode.
    HandleRec* m_dragOverlayTexture = nullptr;
    uint32_t m_equipMask = 0;
    uint32_t m_item = 0;
    uint32_t m_flags = 0;
    uint32_t m_dragState = 0;
    bool m_dropHover = false;
    bool m_marked = false;
    // Tells a use mode from an item drag, since the busy flag is set for both.
    bool m_useMode = false;
    // The item or bag that the last query would have moved here, or 0.
    uint32_t m_pending = 0;
};

} // namespace

uint32_t InvSlotAcceptCode(uint32_t kind, uint32_t dragged, uint32_t slotItem, uint32_t slotFlags,
                           uint32_t equipMask) {
    switch (kind) {
    case INV_DRAG_BOOK_PAGE:
        // A page goes only into an empty slot; the slot's flags play no part.
        return slotItem ? INV_ACCEPT_NONE : INV_ACCEPT_MOVE;
    case INV_DRAG_ITEM:
    case INV_DRAG_BAG_ITEM:
        return dragged ? MoveCode(kind, dragged, slotItem, slotFlags, equipMask) : INV_ACCEPT_NONE;
    default:
        break;
    }
    // Relies on the use kinds having consecutive values between these two.
    if (kind < INV_DRAG_USE_COMPONENT || kind > INV_DRAG_USE_SALVAGE)
        return INV_ACCEPT_NONE;
    // A use mode dropped on a placed bag gets the code that OnDrop ignores, so the bag is left as
    // it is. This has to come before the test for the same item.
    if (PlacedBag(slotItem))
        return INV_ACCEPT_OWN_BAG;
    if (!slotItem || slotItem == dragged)
        return INV_ACCEPT_NONE;
    switch (kind) {
    case INV_DRAG_USE_COMPONENT:
        // The second condition binds only locked components: one without the lock bit fits
        // wherever the item client allows it, and one with the bit also needs an open item.
        return ItemCliCanApplyComponent(slotItem, dragged) &&
                       (!(DataFlags(dragged) & DATA_UPGRADE_LOCK) ||
                        (DataFlags(slotItem) & DATA_UPGRADE_OPEN))
                   ? INV_ACCEPT_APPLY
                   : INV_ACCEPT_NONE;
    case INV_DRAG_USE_DYE:
        return InvSlotCanDye(slotItem) ? INV_ACCEPT_DYE : INV_ACCEPT_NONE;
    case INV_DRAG_USE_TOOL:
        return INV_ACCEPT_TOOL;
    default:
        return InvSlotSalvageCode(dragged, slotItem);
    }
}

// Tells whether a kit may be used on an item, and which of two acceptances applies. Salvage needs
// either a usable formula or a part bit; the code then selects the cursor in InvSlotCursorFor.
uint32_t InvSlotSalvageCode(uint32_t kit, uint32_t item) {
    const ItemCliData* data = Data(item);
    if (!data || (data->flags & DATA_NO_SALVAGE))
        return INV_ACCEPT_NONE;
    switch (data->type) {
    case 3:
    case 9:
    case 18:
    case 29:
    case 31:
        return INV_ACCEPT_NONE;
    default:
        break;
    }
    // An item that has a target type is itself a component and can't be salvaged.
    if (ItemCliGetComponentTargetType(item) != ITEM_TYPES)
        return INV_ACCEPT_NONE;
    const uint32_t tool = ItemCliGetItemTool(kit);
    // A formula counts only if the item has one, the kit is not the plain one and neither blocking
    // bit is set.
    const bool formula = !(ItemCliGetFormula(item) == ITEM_FORMULAS || tool == TOOL_SALVAGE_PLAIN ||
                           (data->flags & DATA_NO_FORMULA_USE));
    // Without a usable formula something else must be there to take: a part bit is required, and
    // the rare bit rules the item out.
    if (!formula && ((data->flags & DATA_SALVAGE_RARE) || !(data->flags & DATA_SALVAGE_PARTS)))
        return INV_ACCEPT_NONE;
    // With tool 2 and a usable formula, flags of 0 give the plain code, while 0x20000 or 0x10000
    // gives INV_ACCEPT_SALVAGE. With tool 3 an item that got this far is always plain.
    if (tool == TOOL_SALVAGE_EXPERT ||
        (formula && !(data->flags & DATA_SALVAGE_PARTS) && !(data->flags & DATA_SALVAGE_PLAIN)))
        return INV_ACCEPT_SALVAGE_PLAIN;
    return INV_ACCEPT_SALVAGE;
}

// Looks up the sound by the component's target type, then by its A or B bit. A component with
// target 15 and both bits gets 144767, since A is tested first; with neither bit it falls through
// to the common sound, as does a target not in the table.
uint32_t InvSlotComponentSound(uint32_t component) {
    struct Row {
        uint32_t target, soundA, soundB;
    };
    static const Row ROWS[] = {
        {2, 144763, 144764},  {5, 144765, 144766},  {15, 144767, 144768}, {26, 144769, 144770},
        {27, 144771, 144772}, {32, 144771, 144772}, {35, 144770, 144770}, {36, 144770, 144770},
    };
    const uint32_t flags = DataFlags(component);
    const uint32_t target = ItemCliGetComponentTargetType(component);
    for (const Row& row : ROWS) {
        if (row.target != target)
            continue;
        if (flags & DATA_COMPONENT_A)
            return row.soundA;
        if (flags & DATA_COMPONENT_B)
            return row.soundB;
    }
    return SOUND_COMPONENT;
}

// The order of the tests matters: flags of 0x4010000 give 0 for the A bit, not 2 for the lock.
uint32_t InvSlotComponentMode(uint32_t component) {
    const uint32_t flags = DataFlags(component);
    if (flags & DATA_COMPONENT_A)
        return 0;
    if (flags & DATA_COMPONENT_B)
        return 1;
    return (flags & DATA_UPGRADE_LOCK) ? 2 : 3;
}

// Packs the slot's look into one number for the image: single bits from 0x20 upward, and a small
// value in the low three bits. An empty slot with an ordinary background under a drag gives 0x800
// + 1 = 0x801.
uint32_t InvSlotImageState(uint32_t slotFlags, bool marked, bool dropHover, uint32_t background,
                           bool empty) {
    // Moves flag 0x800 down to 0x20: 0x800 >> 6 = 0x20.
    uint32_t state = (slotFlags >> 6) & 0x20;
    if (slotFlags & INV_SLOT_FLAG_SET_MARK)
        state |= 0x40;
    if (slotFlags & INV_SLOT_FLAG_BADGE_B)
        state |= 0x80;
    if (dropHover || (slotFlags & INV_SLOT_FLAG_HIGHLIGHT))
        state |= 0x800;
    if ((slotFlags & INV_SLOT_FLAG_BUSY) || marked)
        state |= 0x1000;
    if (slotFlags & INV_SLOT_FLAG_WEAPON)
        state |= 0x100;
    // Busy and marked slots keep the low bits at 0, so this return has to come before the
    // additions.
    if (state & 0x1000)
        return state;
    // At most one value is added, and the bits set so far lie above it, so the additions can't
    // carry into them. Dimmed wins over the background.
    if (slotFlags & INV_SLOT_FLAG_DIMMED)
        state += 6;
    else if (background == INV_SLOT_BACKGROUND_OPEN || background == INV_SLOT_BACKGROUND_ALT)
        state += 3;
    else if (empty && background != INV_SLOT_BACKGROUND_NONE)
        state += 1;
    return state;
}

// Makes the picture that follows the mouse, held at its centre, and then starts the drag. The drag
// starts even if no picture could be made.
void InvSlotStartItemDrag(uint32_t frameId, uint32_t item) {
    const GmCtlItemImageCreate image = {0, 0, item, GM_CTL_ITEM_KIND_ITEM};
    const uint32_t drag = FrameCreateDragFrame(
        0, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&image),
        {INV_SLOT_WIDTH, INV_SLOT_HEIGHT}, {INV_SLOT_WIDTH / 2, INV_SLOT_HEIGHT / 2});
    const float size[2] = {INV_SLOT_WIDTH, INV_SLOT_HEIGHT};
    if (drag)
        FrameSendMsg(drag, GM_CTL_ITEM_IMAGE_MSG_SET_SIZE, size, nullptr);
    // Bags travel under their own kind so that MoveCode judges them by what they hold.
    const uint32_t kind = TypeOf(item) == ITEM_TYPE_BAG ? INV_DRAG_BAG_ITEM : INV_DRAG_ITEM;
    FrameDragStart(frameId, 0, 0, kind, &item, sizeof item);
}

// Shows the answer of the slot under the mouse. The use texture appears only if the kind wants one
// and the caller has one, and a refusal can add its own overlay.
void InvSlotShowDragCursor(uint32_t frameId, const FrameDragMsg& drag, HandleRec* useTexture) {
    const InvSlotCursor cursor = InvSlotCursorFor(drag.value, uint32_t(drag.accept));
    InvSetCursorFile(frameId, cursor.art, {0, 0});
    if (cursor.useTexture && useTexture)
        FrameSetCursorOverlay(frameId, useTexture);
    if (cursor.refusedOverlay)
        InvSetCursorOverlayFile(frameId, INV_CURSOR_REFUSED_OVERLAY);
}

InvSlotCursor InvSlotCursorFor(uint32_t kind, uint32_t accept) {
    const bool refused = accept == INV_ACCEPT_NONE;
    switch (kind) {
    case INV_DRAG_ITEM:
    case INV_DRAG_BAG_ITEM:
        return {refused ? INV_CURSOR_REFUSED : INV_CURSOR_ACCEPTED, refused, false};
    case INV_DRAG_USE_COMPONENT:
    case INV_DRAG_USE_DYE:
    case INV_DRAG_USE_TOOL:
    case INV_DRAG_USE_TYPE_21:
        return {CURSOR_USE, refused, true};
    case INV_DRAG_USE_SALVAGE:
        // A refused salvage also gets the plain cursor, told apart by the refusal overlay.
        return {accept == INV_ACCEPT_SALVAGE ? CURSOR_SALVAGE_ASK : CURSOR_SALVAGE, refused, false};
    default:
        ASSERTMSG(false, "No valid case for switch variable 'msg.code'");
        return {0, false, false};
    }
}

bool InvSlotCanDye(uint32_t item) {
    const ItemCliData* data = Data(item);
    if (!data || data->type == ITEM_TYPE_DYE || (data->flags & DATA_NO_DYE))
        return false;
    const uint32_t inventory = ItemCliGetItemInventoryId(item);
    // The zero test comes first, or an item without an inventory would match a player who has
    // none, as 0 equals 0.
    return inventory && inventory == ItemCliGetPlayerInventoryId();
}

uint32_t InvSlotProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<InvSlot>(hdr, arg, out);
}
