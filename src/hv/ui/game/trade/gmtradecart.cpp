/*
 * Shows one side of a trade as a summary text above a row of item entries, and turns clicks and
 * drags on them into changes of the offer. Entries keep no offer data: they pass questions and
 * actions through the frame list to the cart, which owns the array and tells its parent what was
 * added or removed. A dropped item is checked by the entry, confirmed, given a quantity if it is a
 * stack, and then added. Filled entries stay contiguous from index 0. Notifications can destroy
 * the window, so several steps recheck the frame id before touching members again.
 */
#include "hv/ui/game/trade/gmtradecart.h"

#include <algorithm>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/inventory/invcursor.h"
#include "hv/ui/game/item/gmitemsplit.h"
#include "hv/ui/game/marketplace/marpconfirmremoval.h"
#include "hv/ui/uiicon.h"

namespace {

constexpr uint32_t LOCKED = 1;
constexpr uint32_t TRADE_CART_CHILD_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr int32_t SUMMARY_DEPTH = 21;
constexpr uint32_t PLACE_SUMMARY =
    FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT;
constexpr uint32_t PLACE_LIST = FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH;
constexpr uint32_t EDGES_ALL =
    FRAME_MARGINS_LOWER | FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT | FRAME_MARGINS_UPPER;
constexpr uint32_t TRADE_CART_EDGE_UPPER = FRAME_MARGINS_UPPER;
// The cell size used to lay out and measure the row. The image and the drag picture use the
// smaller size below, which has the same proportions.
constexpr float ENTRY_WIDTH = 52;
constexpr float ENTRY_HEIGHT = 64;
constexpr float IMAGE_WIDTH = 39;
constexpr float IMAGE_HEIGHT = 48;
// Compared with a squared distance, so a drag starts at 3 units. Moving by 2 and 2 gives 8 and
// stays a click; moving by 3 and 0 gives 9 and starts the drag.
constexpr float CLICK_DISTANCE_SQUARED = 9;
constexpr uint32_t PRESSED = 1;
constexpr uint32_t DRAGGING = 2;
// Bits of m_state, which is sent whole to the image control.
constexpr uint32_t STATE_REST = 0x20;
constexpr uint32_t STATE_HOVER = 0x800;
constexpr uint32_t STATE_DRAGGED = 0x1000;
constexpr uint32_t DATA_NOT_TRADED = 0x100;
constexpr uint32_t NAME_DETAIL = 255;
constexpr uint32_t TRADE_CART_TEXT_EMPTY = 1;
constexpr uint32_t TEXT_ONE = 75295;
constexpr uint32_t TEXT_JOIN = 8;
constexpr uint32_t ACCEPT_ADD = 3;
constexpr uint32_t ACCEPT_TAKEN = 5; // a window took the entry out of the cart
constexpr uint32_t DRAG_ITEM = 5;
constexpr uint32_t DRAG_BAG_ITEM = 6;
constexpr uint32_t TRADE_CART_MOUSE_DROP_TARGET = 0x8;

// ---- An entry.

class CartEntry : public CtlInstance {
public:
    // The item image control is the base for what the entry does not handle. This is why the entry
    // can send GM_CTL_ITEM_IMAGE messages to its own frame.
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) { *msg->baseProc = GmCtlItemImageProc; }

    void OnCreate(uintptr_t) {
        const float size[2] = {IMAGE_WIDTH, IMAGE_HEIGHT};
        FrameSendMsg(m_frameId, GM_CTL_ITEM_IMAGE_MSG_SET_SIZE, size, nullptr);
        SendState();
        // Items are dropped into the cart on its entries: without the flag the pointer's drag
        // never finds them.
        FrameSetMouseFlags(m_frameId, TRADE_CART_MOUSE_DROP_TARGET, 0);
    }

    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {ENTRY_WIDTH, ENTRY_HEIGHT};
        return true;
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out, (void)result;
        switch (hdr->msgId) {
        case FRAME_MSG_MOUSE_DOWN:
            OnPress(*static_cast<const FrameMouseMsg*>(arg));
            return false;
        case FRAME_MSG_MOUSE_MOVE:
            OnMove(*static_cast<const FrameMouseMsg*>(arg));
            return false;
        case FRAME_MSG_MOUSE_UP:
            // Clears both bits, so a press that did not become a drag has no effect on later
            // moves, and the next press can drag again.
            m_bits = 0;
            return false;
        // The accept value is copied and the drag look undone before the cart is asked, because a
        // removal notifies the parent, which may destroy the window. No member is touched after
        // that.
        case FRAME_MSG_DRAG_END: {
            const uint32_t accept = uint32_t(static_cast<const FrameDragMsg*>(arg)->accept);
            FrameDestroyDragFrame();
            FrameResetCursor(m_frameId);
            m_state &= ~STATE_DRAGGED;
            SendState();
            if (accept == ACCEPT_TAKEN)
                Ask(GM_CART_ENTRY_ACTION, 0);
            return false;
        }
        case FRAME_MSG_DRAG_FEEDBACK: {
            InvSetDragCursor(m_frameId, static_cast<const FrameDragMsg*>(arg)->accept != 0);
            return false;
        }
        case FRAME_MSG_DROP_HOVER:
            // The argument is the flag itself, not a pointer. Leaving (0) clears the highlight
            // without asking the cart.
            SetHover(reinterpret_cast<uintptr_t>(arg) != 0 && !Disabled());
            return false;
        case FRAME_MSG_DRAG_QUERY: {
            const auto* drag = static_cast<const FrameDragMsg*>(arg);
            // In this message accept holds the address of the word for the answer, while at the
            // end of a drag it holds the answer's value. An item that is not taken leaves the word
            // untouched.
            if (drag->accept && Takes(*drag))
                *reinterpret_cast<uint32_t*>(drag->accept) = ACCEPT_ADD;
            return false;
        }
        case FRAME_MSG_DROP: {
            const auto* drag = static_cast<const FrameDragMsg*>(arg);
            const uint32_t item = Dragged(*drag);
            // Copied because the action can run the parent's handlers and destroy this frame,
            // after which SetHover must not touch the members.
            const uint32_t id = m_frameId;
            if (Takes(*drag) && item != Item())
                Ask(GM_CART_ENTRY_ACTION, item);
            if (FrameIsValid(id))
                SetHover(false);
            return false;
        }
        default:
            return false;
        }
    }

private:
    // The payload starts with the item id, as in the drags started by OnMove. Zero stands for no
    // item and makes Takes refuse.
    static uint32_t Dragged(const FrameDragMsg& drag) {
        return drag.data ? *static_cast<const uint32_t*>(drag.data) : 0;
    }
    uint32_t Item() const {
        return FrameSendMsg(m_frameId, GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, nullptr, nullptr);
    }

    // The cart answers through the list: whether it is disabled, whether an item is absent.
    uint32_t Ask(uint32_t notifyId, uint32_t param) {
        // The cart writes through this address before FrameNotify returns. If nobody answers, the
        // 0 reads as "not disabled" for one question and as "not absent" for the other, so Takes
        // refuses.
        uint32_t answer = 0;
        FrameNotify(m_frameId, notifyId, param, reinterpret_cast<uintptr_t>(&answer));
        return answer;
    }
    bool Disabled() { return Ask(GM_CART_ENTRY_ASK_DISABLED, 0) != 0; }

    // Items of the basic bags that may be traded, a bag only while it is no bag of the player's.
    bool Takes(const FrameDragMsg& drag) {
        if (drag.value != DRAG_ITEM && drag.value != DRAG_BAG_ITEM)
            return false;
        const uint32_t item = Dragged(drag);
        const ItemCliData* data = item ? ItemCliGetData(item) : nullptr;
        if (!data || Disabled() || !ItemCliIsBasicBagSlot(ItemCliGetItemBagSlot(item)) ||
            (data->flags & DATA_NOT_TRADED))
            return false;
        if (data->type == ITEM_TYPE_BAG) {
            // ITEM_BAG_SLOTS stands for no slot. A bag in use gets a smaller slot from the lookup
            // and is refused.
            uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
            ItemCliGetBagSlotOfBagItem(item, &bagSlot, &count);
            if (bagSlot < ITEM_BAG_SLOTS)
                return false;
        }
        // An item already in the cart fails here, so dropping it a second time does nothing.
        return Ask(GM_CART_ENTRY_ASK_ABSENT, item) != 0;
    }

    void SendState() {
        FrameSendMsg(m_frameId, GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS, Value(m_state), nullptr);
    }

    void SetHover(bool on) {
        const uint32_t state = on ? m_state | STATE_HOVER : m_state & ~STATE_HOVER;
        if (state == m_state)
            return;
        m_state = state;
        SendState();
    }

    // A press arms a drag, and the distance check in OnMove starts it. A double click instead asks
    // the cart at once to remove this entry, which is what an action with item 0 means.
    void OnPress(const FrameMouseMsg& mouse) {
        if (mouse.button != 0 || Disabled())
            return;
        if (mouse.doubleClick) {
            Ask(GM_CART_ENTRY_ACTION, 0);
            return;
        }
        m_pressX = mouse.x;
        m_pressY = mouse.y;
        m_bits |= PRESSED;
    }

    void OnMove(const FrameMouseMsg& mouse) {
        const uint32_t item = Item();
        // Exactly PRESSED must be set: without it the mouse is just passing over, and with
        // DRAGGING a drag is already running. An empty entry has nothing to drag.
        if ((m_bits & (PRESSED | DRAGGING)) != PRESSED || !item)
            return;
        const float dx = mouse.x - m_pressX, dy = mouse.y - m_pressY;
        if (dx * dx + dy * dy < CLICK_DISTANCE_SQUARED)
            return;
        const GmCtlItemImageCreate image = {0, 0, item, GM_CTL_ITEM_KIND_ITEM};
        const uint32_t drag =
            FrameCreateDragFrame(0, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&image),
                                 {IMAGE_WIDTH, IMAGE_HEIGHT}, {IMAGE_WIDTH / 2, IMAGE_HEIGHT / 2});
        // Without a drag picture the drag still goes on. The count is copied from the entry, so
        // the picture shows the same number.
        if (drag) {
            const float size[2] = {IMAGE_WIDTH, IMAGE_HEIGHT};
            FrameSendMsg(drag, GM_CTL_ITEM_IMAGE_MSG_SET_SIZE, size, nullptr);
            FrameSendMsg(
                drag, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT,
                Value(FrameSendMsg(m_frameId, GM_CTL_ITEM_IMAGE_MSG_GET_COUNT, nullptr, nullptr)),
                nullptr);
        }
        // The bits are set before FrameDragStart, so a move handled meanwhile cannot start a
        // second drag.
        m_state |= STATE_DRAGGED;
        m_bits |= DRAGGING;
        SendState();
        FrameDragStart(m_frameId, 0, 0, GM_DRAG_KIND_CART_ENTRY, &item, sizeof item);
    }

    float m_pressX = 0, m_pressY = 0;
    uint32_t m_bits = 0;
    uint32_t m_state = STATE_REST;
};

// ---- The cart.

struct Entry {
    // Zero marks an empty entry.
    uint32_t item;
    uint32_t quantity;
};

class TradeCart : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        m_isDisabled = FrameTestStyles(m_frameId, GM_CART_STYLE_DISABLED) != 0;
        const char16_t* empty[1] = {TextEncode(TRADE_CART_TEXT_EMPTY)};
        const uint32_t summary =
            FrameCreate(m_frameId, TRADE_CART_CHILD_STYLE, GM_CART_SUMMARY, CtlTextMlProc,
                        reinterpret_cast<uintptr_t>(empty), nullptr);
        FrameSetDepth(summary, SUMMARY_DEPTH);
        const uint32_t list = FrameCreate(m_frameId, TRADE_CART_CHILD_STYLE, GM_CART_LIST,
                                          CtlFrameListProc, 0, nullptr);
        CtlFrameListSetLayoutFunc(list, LayoutRow);
        CtlFrameListSetMeasureFunc(list, MeasureRow);
        // The whole row is built at once and later just filled or blanked. Codes run from 0 and
        // equal the index in m_entries, which lets OnEntry use the child code as the index to
        // remove.
        for (uint32_t code = 0; code < GM_CART_CAPACITY; ++code)
            CtlFrameListAddItem(list, 0, code, GmTradeCartEntryProc, 0);
        for (uint32_t event : {uint32_t(ITEM_EVENT_UNPLACED), uint32_t(ITEM_EVENT_ITEM_CHANGED),
                               UI_MSG_ICON_RELEASED})
            FrameRegisterMsg(m_frameId, event);
        Summarize();
    }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out;
        // Meant for messages that carry a record. Disabling and locking pass a plain flag in the
        // pointer, so words must not be read there.
        const auto* words = static_cast<const uint32_t*>(arg);
        switch (hdr->msgId) {
        case GM_CART_MSG_ADD_ENTRY:
            if (words)
                Add(words[0], words[1], false);
            break;
        case GM_CART_MSG_NOTHING:
            break;
        case GM_CART_MSG_CLEAR_ALL:
            // Remove leaves the count unchanged while the cart is locked, so without the lock test
            // this loop would not end. Taking the last entry first leaves no gap to close.
            while (m_count && !(m_flags & LOCKED))
                Remove(m_count - 1, true);
            break;
        case GM_CART_MSG_DROP_LAST:
            // Silent, unlike clearing: the parent is not notified of this removal.
            if (m_count)
                Remove(m_count - 1, false);
            break;
        case GM_CART_MSG_DISABLE:
            m_isDisabled = reinterpret_cast<uintptr_t>(arg) != 0;
            // A quantity still being asked for would come back as a player addition.
            if (const uint32_t split = Child(GM_CART_SPLIT); split && m_isDisabled)
                FrameDestroy(split);
            if (const uint32_t asking = Child(MARP_OPENER_CHILD); asking && m_isDisabled)
                FrameDestroy(asking);
            FrameInvalidate(m_frameId);
            break;
        case GM_CART_MSG_SET_LOCKED:
            m_flags = reinterpret_cast<uintptr_t>(arg) ? m_flags | LOCKED : m_flags & ~LOCKED;
            break;
        case ITEM_EVENT_UNPLACED:
            // This event carries the item id in its second word, the two events below in their
            // first. Items not in the cart are ignored.
            if (words && Find(words[1]) >= 0)
                RemoveCompacting(uint32_t(Find(words[1])));
            return false;
        case ITEM_EVENT_ITEM_CHANGED:
        case UI_MSG_ICON_RELEASED:
            if (words && Find(words[0]) >= 0) {
                const uint32_t index = uint32_t(Find(words[0]));
                if (ItemCliIsInInventory(words[0]))
                    RemoveCompacting(index);
                else
                    FrameInvalidate(EntryFrame(index));
            }
            return false;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return false;
        default:
            return false;
        }
        *result = 0;
        return true;
    }

    bool OnLayout(const FrameLayoutMsg* msg) {
        // Half a font height is kept free around the content and again between summary and list.
        // The summary is placed first and takes its height from the margins, so the list gets what
        // remains below it.
        const float half = FrameGetFontHeight(m_frameId) / 2;
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        FrameMarginsInset(half, EDGES_ALL, &margins);
        FramePlaceInMargins(Child(GM_CART_SUMMARY), PLACE_SUMMARY, &margins, nullptr);
        FrameMarginsInset(half, TRADE_CART_EDGE_UPPER, &margins);
        FramePlaceInMargins(Child(GM_CART_LIST), PLACE_LIST, &margins, nullptr);
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        // Must agree with OnLayout: left and right gaps add one font height, and the top, middle
        // and bottom gaps add one and a half. With a font height of 16 that is 16 in width and 24
        // in height. The summary's own width is not counted.
        const float font = FrameGetFontHeight(m_frameId);
        const FramePoint list =
            FrameMeasure(Child(GM_CART_LIST), {msg->availWidth, msg->availHeight});
        const FramePoint summary =
            FrameMeasure(Child(GM_CART_SUMMARY), {msg->availWidth, msg->availHeight});
        *msg->desired = {list.x + font, list.y + summary.y + 1.5f * font};
        return true;
    }

private:
    uint32_t EntryFrame(uint32_t index) const {
        return CtlFrameListGetItemFrameId(Child(GM_CART_LIST), index);
    }

    static void LayoutRow(const uint32_t* items, uint32_t count, const FrameLayoutMsg*) {
        // Entries stand side by side without gaps: the third one, index 2, starts at x = 104.
        for (uint32_t i = 0; i < count; ++i)
            FrameSetRect(items[i], {ENTRY_WIDTH * float(i), 0}, {ENTRY_WIDTH, ENTRY_HEIGHT});
    }
    static void MeasureRow(const uint32_t*, uint32_t count, const FrameMeasureMsg* msg) {
        *msg->desired = {ENTRY_WIDTH * float(count), ENTRY_HEIGHT};
    }

    int32_t Find(uint32_t item) const {
        // Item 0 gives -1 without a search, since it marks empty entries.
        for (uint32_t i = 0; item && i < m_count; ++i) {
            if (m_entries[i].item == item)
                return int32_t(i);
        }
        return -1;
    }

    void Show(uint32_t index) {
        // Copies one array entry to its frame, so it has to follow a change to m_entries. A blank
        // entry sends item 0 without a count override, which clears the frame.
        const uint32_t frame = EntryFrame(index);
        ASSERTMSG(frame, "slot");
        const Entry& entry = m_entries[index];
        const GmCtlItemImageItem image = {0, entry.item, GM_CTL_ITEM_KIND_ITEM};
        FrameSendMsg(frame, GM_CTL_ITEM_IMAGE_MSG_SET_ITEM, &image, nullptr);
        // The count drawn stops at a full stack; the offer keeps the server's quantity.
        const uint32_t shown =
            entry.item ? std::min(entry.quantity, ITEM_STACK_SIZE_MAX) : GM_CTL_ITEM_NO_OVERRIDE;
        FrameSendMsg(frame, GM_CTL_ITEM_IMAGE_MSG_SET_COUNT, Value(shown), nullptr);
    }

    void Add(uint32_t item, uint32_t quantity, bool playerAdded) {
        // Disabling stops the player's additions, not those ordered by GM_CART_MSG_ADD_ENTRY,
        // which pass false.
        ASSERTMSG(!playerAdded || !m_isDisabled, "!playerAdded || !m_isDisabled");
        if (m_count >= GM_CART_CAPACITY || !item)
            return;
        // Zero means the quantity is still open. A stack of 5 opens the split window and returns;
        // the chosen number comes back through OnChild, which calls Add again with it. A single
        // item goes straight on.
        if (!quantity) {
            quantity = ItemCliGetQuantity(item);
            if (quantity > 1) {
                AskQuantity(item);
                return;
            }
        }
        // An item the item client does not know has no stack to offer: an empty entry would
        // break the compaction's rule that filled entries hold something.
        if (!quantity) {
            LogMsgA(2, "Trade cart: item %u without a quantity not added", item);
            return;
        }
        m_entries[m_count] = {item, quantity};
        Show(m_count);
        ++m_count;
        if (playerAdded) {
            // The record lives on the stack, so the parent has to read it during the notification.
            const uint32_t record[2] = {item, quantity};
            const uint32_t id = m_frameId;
            FrameNotify(m_frameId, GM_CART_NOTIFY_PLAYER_ADDED, reinterpret_cast<uintptr_t>(record),
                        0);
            // The parent may have closed the window in response, and then the members are gone.
            if (!FrameIsValid(id))
                return;
        }
        Summarize();
    }

    void AskQuantity(uint32_t item) {
        // One question at a time: a new item replaces one whose quantity was not yet chosen.
        if (const uint32_t old = Child(GM_CART_SPLIT))
            FrameDestroy(old);
        const GmItemSplitParams params = {item, TextEncode(GM_CART_TEXT_OK),
                                          TextEncode(GM_CART_TEXT_PROMPT)};
        const uint32_t split = FrameCreate(m_frameId, 0, GM_CART_SPLIT, GmItemSplitProc,
                                           reinterpret_cast<uintptr_t>(&params), nullptr);
        // The split window may already be gone when creation returns, so its id is checked before
        // the dialog class is added.
        if (split && FrameIsValid(split))
            FrameAddClass(split, UiCtlDlgProc, 0);
    }

    // Empties one entry without closing the gap. Callers therefore pass the last index or move the
    // later entries up themselves, as RemoveCompacting does.
    void Remove(uint32_t index, bool notify) {
        if ((m_flags & LOCKED) || index >= m_count || !m_entries[index].item)
            return;
        // Copied because the entry is blanked first; the parent's handler then meets a cart that
        // no longer holds the item.
        const Entry gone = m_entries[index];
        m_entries[index] = {0, 0};
        Show(index);
        --m_count;
        const uint32_t id = m_frameId;
        if (notify)
            FrameNotify(m_frameId, GM_CART_NOTIFY_REMOVED, gone.item, gone.quantity);
        if (FrameIsValid(id))
            Summarize();
    }

    void RemoveCompacting(uint32_t index) {
        // Remove would refuse in a locked cart, and the loop below would then shift the next
        // entries over the one that was kept.
        if (m_flags & LOCKED)
            return;
        const uint32_t id = m_frameId;
        Remove(index, true);
        if (!FrameIsValid(id))
            return;
        // Moves the gap to the end one step at a time. Removing A from A, B, C gives gap, B, C,
        // then B, gap, C, then B, C, gap. An index past the last filled entry finds nothing to
        // remove or move.
        for (uint32_t i = index; i + 1 < GM_CART_CAPACITY && m_entries[i + 1].item; ++i) {
            ASSERTMSG(m_entries[i + 1].quantity, "stackCount");
            m_entries[i] = m_entries[i + 1];
            m_entries[i + 1] = {0, 0};
            Show(i);
            Show(i + 1);
        }
        // Remove summarized while the gap was still open: with the first of three entries removed,
        // it read the gap and the second item but not the third. The text is built again over the
        // closed row.
        Summarize();
    }

    void Summarize() {
        TextBuffer text;
        // Starting from the empty text means that a cart without entries replaces the old summary
        // too.
        TextEncodeToBuffer(&text, TRADE_CART_TEXT_EMPTY);
        for (uint32_t i = 0; i < m_count; ++i) {
            const char16_t* name = nullptr;
            const char16_t* description = nullptr;
            ItemCliFormatItemText(m_entries[i].item, NAME_DETAIL, m_entries[i].quantity, 0, &name,
                                  &description);
            if (!name)
                continue;
            if (i)
                TextAppendParamsToBuffer(&text, TEXT_JOIN, TEXT_PARAM_STR1, u". ", 0);
            if (m_entries[i].quantity == 1)
                TextAppendParamsToBuffer(&text, TEXT_ONE, TEXT_PARAM_CODED1, name, 0);
            else
                TextAppendCodedToBuffer(&text, name);
        }
        FrameSendMsg(Child(GM_CART_SUMMARY), CTL_TEXTML_MSG_SET_TEXT, text.Ptr(), nullptr);
    }

    void OnEntry(const FrameNotifyMsg& note) {
        // For the two questions this is the address of the entry's local answer, so it must be
        // written before returning.
        auto* out = reinterpret_cast<uint32_t*>(note.param2);
        switch (note.notifyId) {
        case GM_CART_ENTRY_ASK_DISABLED:
            if (out)
                *out = m_isDisabled ? 1 : 0;
            return;
        case GM_CART_ENTRY_ASK_ABSENT:
            if (out)
                *out = Find(uint32_t(note.param1)) < 0 ? 1 : 0;
            return;
        case GM_CART_ENTRY_ACTION:
            // Needed although entries ask before a press or a drop: the end of a drag sends its
            // action without asking, and the cart may have been disabled during the drag.
            if (m_isDisabled)
                return;
            // No item means that the entry itself was taken out or double-clicked; an item id
            // means that something was dropped on it.
            if (!note.param1)
                RemoveCompacting(note.childCode);
            else
                Offer(uint32_t(note.param1));
            return;
        default:
            return;
        }
    }

    // The cart may have been disabled or taken the item while the question was open.
    void Offer(uint32_t item) {
        // Quantity 0 makes Add ask for the size of a stack, so a stack passes two questions before
        // it is offered. The confirmation is a child of the cart, which lets GM_CART_MSG_DISABLE
        // find and close it.
        MarpConfirmThen(m_frameId, MARP_OPENER_CHILD, {item, 0, MARP_REASON_OFFER}, [this, item] {
            if (!m_isDisabled && Find(item) < 0)
                Add(item, 0, true);
        });
    }

    void OnChild(const FrameNotifyMsg& note) {
        // The list wraps an entry's notification in one of its own, so param1 points at the
        // original message with the entry's code and parameters.
        if (note.childCode == GM_CART_LIST && note.notifyId == CTL_FRAMELIST_NOTIFY_ITEM &&
            note.param1) {
            OnEntry(*reinterpret_cast<const FrameNotifyMsg*>(note.param1));
            return;
        }
        if (note.childCode != GM_CART_SPLIT || note.notifyId != GM_ITEM_SPLIT_NOTIFY_CHOSEN)
            return;
        // Disabling closes the split window; an answer that still arrives is dropped.
        if (m_isDisabled) {
            LogMsgA(2, "Trade cart: a quantity for item %u after the cart was disabled: dropped",
                    uint32_t(note.param1));
            return;
        }
        // A chosen quantity of 0 ends here, because Add would take it as still open and could show
        // the split window again.
        if (note.param1 && note.param2)
            Add(uint32_t(note.param1), uint32_t(note.param2), true);
    }

    // LOCKED blocks removals, including those caused by item events, while additions still go
    // through. m_isDisabled blocks the player's actions and leaves messages and item events
    // working.
    uint32_t m_flags = 0;
    bool m_isDisabled = false;
    // Indexes 0 to m_count - 1 are filled and the rest are zero, except while a removal is closing
    // its gap.
    uint32_t m_count = 0;
    Entry m_entries[GM_CART_CAPACITY] = {};
};

} // namespace

uint32_t GmTradeCartProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<TradeCart>(hdr, arg, out);
}

// Used for the list items that the cart creates. An entry relies on its owner to answer its
// questions.
uint32_t GmTradeCartEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CartEntry>(hdr, arg, out);
}
