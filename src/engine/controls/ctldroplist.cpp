// The drop list. Its items keep their coded text and, once it arrives, the decoded text; the
// opened list is a one-column multi-column list created as an ephemeral popup child, so a
// press elsewhere or Escape closes it through the frame system, and its destruction is what
// the control answers as "closed".
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"

namespace {

// Stands for no selection and for a point that hits no row. The messages that set the selection or
// a value read it as the last item instead.
constexpr uint32_t NONE = CTL_DROPLIST_INDEX_NULL;
constexpr uint32_t DROP_LIST_STYLES = 0x128; // ephemeral popup laid out by its parent
constexpr uint32_t TYPE_AHEAD_MAX = 32;
constexpr float TYPE_AHEAD_SECONDS = 1;
constexpr float ARROW_INSET = 16;
constexpr uint32_t BOX_COLOR = 0xFF202020;
constexpr uint32_t ARROW_OPEN_COLOR = 0xFF8080FF;
constexpr uint32_t ARROW_COLOR = 0xFF404040;
// Since the smaller side is sorted first, the range in hand at least halves with each push, so 32
// entries cover a 32-bit item count.
constexpr uint32_t SORT_STACK = 32;

struct Item {
    // Ties a decoded text to its item. A new request takes a new number, so an answer to an older
    // one finds no item. Numbers start at 1, which leaves the initial 0 for items not yet
    // requested.
    uint32_t request = 0;
    bool decoded = false;
    uint32_t value = 0;
    // Kept after decoding, because a font change decodes it again and the opened list gets its
    // rows from it.
    std::u16string coded;
    // Holds something useful only while decoded is true; a new request empties it.
    std::u16string text;
    bool enabled = true;
};

// Decode requests are numbered across every drop list of the thread.
uint32_t NextRequest() {
    static uint32_t s_counter = 0;
    return ++s_counter;
}

// The state of one control, kept in its frame's slot. It goes away with the frame, so code that
// notifies or destroys copies frameId first and tests that copy before it touches this again.
struct DropList {
    uint32_t frameId = 0;
    std::vector<Item> items;
    std::u16string typed;
    // The height offered to the list when it is measured, in effect its upper limit.
    float listSize = 2000;
    uint32_t selection = NONE;
    CtlDropListSortFunc sort = nullptr;

    bool TabStop() const { return FrameTestStyles(frameId, CTL_STYLE_TABSTOP) != 0; }
    // The open list is looked up by child code each time, so no stored id can outlive the list; 0
    // means closed.
    uint32_t List() const { return FrameGetChild(frameId, CTL_DROPLIST_LIST); }
};

// The structure starts as zeros, so where no class fills it in, the offsets are 0 and the default
// list procedure is used.
CtlDropListSkin Skin(uint32_t frameId) {
    CtlDropListSkin skin = {};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_SKIN, nullptr, &skin);
    return skin;
}

void RequestDecode(DropList& drop, Item& item) {
    // The number is stored before the text is handed over, so an answer can be matched however
    // soon it comes.
    item.request = NextRequest();
    item.decoded = false;
    item.text.clear();
    FrameDecodeText(drop.frameId, item.coded.c_str(), item.request);
}

void AddItem(DropList& drop, const char16_t* coded, uint32_t value, bool enabled) {
    ASSERTMSG(coded, "text");
    Item item;
    item.coded = coded;
    item.value = value;
    item.enabled = enabled;
    // The item goes into the vector before its decoding is requested, because the answer is looked
    // up there. It is sorted into place when that answer arrives, not here.
    drop.items.push_back(std::move(item));
    RequestDecode(drop, drop.items.back());
}

// An undecoded item counts as not after its partner.
bool After(const DropList& drop, const Item& a, const Item& b) {
    ASSERTMSG(drop.sort, "prop->sortFunc");
    return a.decoded && b.decoded && drop.sort(a.text.c_str(), a.value, b.text.c_str(), b.value);
}

// Quicksort with the middle element as pivot and an explicit stack; the smaller side is
// sorted first, so the stack never holds more than log2(count) ranges. The scans stop at the
// range's ends even when the caller's function says an item sorts after itself.
void Sort(DropList& drop) {
    // With the order ascending, {3, 1, 2} takes 1 as pivot and swaps it with 3, giving {1, 3, 2}.
    // The left side is then done, and the pass over the other two turns them round. Items that
    // compare equal may change places.
    std::vector<Item>& items = drop.items;
    struct Range {
        int64_t lo;
        int64_t hi;
    };
    Range stack[SORT_STACK];
    uint32_t depth = 0;
    int64_t lo = 0;
    int64_t hi = int64_t(items.size()) - 1;
    for (;;) {
        while (lo < hi) {
            // A copy, since the swaps below may move the pivot element itself.
            const Item pivot = items[size_t((lo + hi) / 2)];
            int64_t i = lo;
            // Signed, because j can fall to lo - 1, which is -1 for a range that starts at 0.
            int64_t j = hi;
            while (i <= j) {
                while (i < hi && After(drop, pivot, items[size_t(i)]))
                    ++i;
                while (j > lo && After(drop, items[size_t(j)], pivot))
                    --j;
                // Equal indices go through here as well, so that both move on and the two
                // remaining ranges cannot overlap.
                if (i <= j)
                    std::swap(items[size_t(i++)], items[size_t(j--)]);
            }
            // The larger side waits on the stack while the loop goes on with the smaller one.
            const bool leftSmaller = j - lo < hi - i;
            ASSERT(depth < SORT_STACK);
            stack[depth++] = leftSmaller ? Range{i, hi} : Range{lo, j};
            lo = leftSmaller ? lo : i;
            hi = leftSmaller ? j : hi;
        }
        if (!depth)
            return;
        --depth;
        lo = stack[depth].lo;
        hi = stack[depth].hi;
    }
}

void Close(DropList& drop) {
    const uint32_t list = drop.List();
    if (!list)
        return;
    const uint32_t frameId = drop.frameId;
    // Destroying the list comes back through ListNotice, which tells the owner that it closed. The
    // owner may destroy the control in answer, so from here on only the copied id is used.
    FrameDestroy(list);
    if (FrameIsValid(frameId) && FrameTestStyles(frameId, CTL_STYLE_TABSTOP))
        FrameReleaseKeys(frameId);
}

void Open(DropList& drop) {
    const uint32_t frameId = drop.frameId;
    ASSERTMSG(!drop.List(), "!FrameGetChild(frameId, CTL_LIST)");
    const CtlDropListSkin skin = Skin(frameId);
    const uint32_t list =
        FrameCreate(frameId, DROP_LIST_STYLES, CTL_DROPLIST_LIST,
                    skin.listProc ? skin.listProc : CtlDropListDefListProc, 0, nullptr);
    // Creating a child runs code outside this function, which may destroy the list or the control.
    if (!FrameIsValid(list) || !FrameIsValid(frameId))
        return;
    // The hook lets the highlighted row follow the mouse whichever list procedure the skin chose.
    FrameAddClass(list, CtlDropListHookProc, 0);
    const uint32_t rowFlag = FrameTestStyles(frameId, CTL_DROPLIST_STYLE_ROW_FLAG) ? 2 : 0;
    const std::vector<Item> items = drop.items; // a row message may change the control
    for (const Item& item : items) {
        CtlListItem row = {};
        row.fieldMask = CtlListItem::FIELD_FLAGS | CtlListItem::FIELD_TEXT;
        row.flags = rowFlag | (item.enabled ? 0 : CtlListItem::FLAG_DISABLED);
        row.text = item.coded.c_str();
        CtlListInsertRow(list, &row);
        if (!FrameIsValid(list))
            return;
    }
    // Marks the current item in the new list, which has no selection of its own yet.
    if (FrameIsValid(frameId) && drop.selection != NONE)
        CtlListSetSelection(list, drop.selection);
    if (FrameIsValid(frameId) && FrameTestStyles(frameId, CTL_STYLE_TABSTOP)) {
        // With the keys captured and the focus on the control, the arrows and typed letters arrive
        // in Key here instead of in the list. A control that is not a tab stop opens without
        // taking either.
        FrameCaptureKeys(frameId, FRAME_KEY_PRIORITY);
        FrameSetFocus(frameId);
    }
}

// False when a notification destroyed the control.
bool Select(DropList& drop, uint32_t selection, bool notify) {
    if (selection == drop.selection)
        return true;
    // Stored before the notification, so an owner that asks for the selection while handling it
    // gets the new one.
    drop.selection = selection;
    FrameInvalidate(drop.frameId);
    const uint32_t frameId = drop.frameId;
    if (notify) {
        FrameNotify(frameId, CTL_DROPLIST_NOTIFY_CHANGED, selection, 0);
        if (!FrameIsValid(frameId))
            return false;
    }
    // The list is looked up after the notification, as the owner may have closed it in the
    // meantime.
    if (const uint32_t list = drop.List())
        CtlListSetSelection(list, selection);
    return FrameIsValid(frameId);
}

void PickAndClose(DropList& drop, uint32_t row) {
    const uint32_t frameId = drop.frameId;
    // A row beyond the items closes the list without a choice. Picking the row already selected
    // also closes it, but sends no change. When Select returns false the control is gone, and so
    // is drop.
    if (row < drop.items.size() && !Select(drop, row, true))
        return;
    if (FrameIsValid(frameId))
        Close(drop);
}

void Place(DropList& drop, const FrameLayoutMsg& layout) {
    const uint32_t list = drop.List();
    if (!list)
        return;
    const FrameRectF& r = layout.frame;
    ASSERTMSG(r.x1 <= r.x2 && r.y1 <= r.y2, "MathRectIsValid(rect)");
    const CtlDropListSkin skin = Skin(drop.frameId);
    const float width = r.x2 - r.x1;
    const float height = FrameMeasure(list, {width, drop.listSize}).y;
    // Heights grow upward, so the list hangs from the lower edge r.y1. With r.y1 at 100, a height
    // of 60 and no offset it covers 40 to 100. With r.y1 at 40 it would start at -20, so it is
    // placed on the upper edge r.y2 instead.
    FramePoint pos = {r.x1 + skin.leftOffset, r.y1 - height + skin.offsetBelow};
    // Below the screen's lower edge it opens upward instead.
    if (FrameMapPoint(drop.frameId, pos, 0).y < 0)
        pos = {r.x1 + skin.leftOffset, r.y2 + skin.offsetAbove};
    // Taking off the left offset keeps the right edge in line with the control; the skin's extra
    // width then goes beyond it.
    FrameSetRect(list, pos, {width - skin.leftOffset + skin.extraWidth, height});
}

// As wide as the widest decoded text, but at least one font height, and one line high. Items still
// waiting for their text do not count; Decoded asks for a new measurement when one arrives.
FramePoint Measure(DropList& drop, const FrameMeasureMsg& msg) {
    const float font = FrameGetFontHeight(drop.frameId);
    float width = font;
    const FrameRectF room = {0, 0, msg.availWidth, msg.availHeight};
    for (const Item& item : drop.items) {
        if (item.decoded)
            width = std::fmax(width, FrameMeasureText(drop.frameId, item.text.c_str(), -1, &room, 0,
                                                      FRAME_TEXT_STYLE_DEFAULT, 0, nullptr)
                                         .x);
    }
    return {width, font};
}

// The control receives the mouse while a button is held, in its own coordinates, so the point is
// mapped into the list before the hit test.
uint32_t RowUnder(uint32_t list, uint32_t frameId, FramePoint point) {
    return CtlListHitTest(list, FrameMapPoint(frameId, point, list), nullptr);
}

// The key's character for the type-ahead buffer: Space as a space, others by their code.
char16_t KeyCharacter(uint32_t key) {
    return key == CTL_KEY_SPACE ? u' ' : char16_t(key);
}

void TypeAhead(DropList& drop, uint32_t key) {
    // A full buffer ignores further characters and goes on matching with what it holds.
    if (drop.typed.size() < TYPE_AHEAD_MAX)
        drop.typed += KeyCharacter(key);
    for (uint32_t i = 0; i < drop.items.size(); ++i) {
        char16_t text[TYPE_AHEAD_MAX + 1];
        CtlDropListGetItemText(drop.frameId, i, TYPE_AHEAD_MAX + 1, text);
        // Compares as many characters as were typed, without regard to case, so "BE" finds
        // "Berlin". The first match in item order wins. An item not decoded yet reads as empty and
        // does not match.
        if (StrCmpI(text, drop.typed.c_str(), unsigned(drop.typed.size())) == 0) {
            if (!Select(drop, i, true))
                return;
            break;
        }
    }
    // Each key starts the second anew. When it runs out, the timer message empties the buffer and
    // the next key begins a new word.
    FrameSetTimer(drop.frameId, 0, TYPE_AHEAD_SECONDS);
}

// True when the key was consumed.
bool Key(DropList& drop, const FrameKeyMsg& key) {
    const bool open = drop.List() != 0;
    const uint32_t count = uint32_t(drop.items.size());
    switch (key.key) {
    case CTL_KEY_ESCAPE:
    case CTL_KEY_ENTER:
    case CTL_KEY_PAD_ENTER:
        // With the list closed these keys are passed on, so the classes below can use them.
        if (!open)
            return false;
        Close(drop);
        return true;
    case CTL_KEY_DOWN:
    case CTL_KEY_RIGHT:
        // The first press just opens the list and leaves the selection where it is.
        if (!open) {
            Open(drop);
            if (FrameIsValid(drop.frameId))
                FrameNotify(drop.frameId, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
        } else if (count) {
            // Stops at the last row: with 5 items, row 4 stays row 4. Without a selection it
            // starts at row 0.
            const uint32_t next =
                drop.selection == NONE ? 0 : std::min(drop.selection + 1, count - 1);
            Select(drop, next, true);
        }
        return true;
    case CTL_KEY_UP:
    case CTL_KEY_LEFT:
        if (!open)
            return false;
        // The mirror of the case above: row 0 stays row 0, and without a selection it starts at
        // the last row.
        if (count)
            Select(drop,
                   drop.selection == NONE ? count - 1 : (drop.selection ? drop.selection - 1 : 0),
                   true);
        return true;
    default:
        // While the list of a tab stop is open, the remaining keys are consumed here, Tab
        // included, so the focus does not leave through CtlDefProc.
        if (!open || !drop.TabStop())
            return false;
        TypeAhead(drop, key.key);
        return true;
    }
}

void DrawBox(const FrameMsgHdr* hdr, const DropList* drop, const FrameDrawElementMsg& msg) {
    // The arrow field is a square as wide as the box is high. For a box of 200 by 24 the main part
    // ends at 176 and the arrow takes the rest.
    const FrameRectF& r = msg.rect;
    const float h = r.y2 - r.y1;
    // The drop pointer is null when the frame is drawn without its state; it is then shown as
    // closed.
    const bool open = drop && drop->List();
    CtlAddColorRect(hdr->frameId, {r.x1, r.y1, r.x2 - h, r.y2}, BOX_COLOR, msg.layer, nullptr);
    CtlAddColorRect(hdr->frameId, {r.x2 - h, r.y1, r.x2, r.y2},
                    open ? ARROW_OPEN_COLOR : ARROW_COLOR, msg.layer, nullptr);
}

void ListNotice(DropList& drop, const FrameNotifyMsg& note) {
    if (note.childCode != CTL_DROPLIST_LIST)
        return;
    switch (note.notifyId) {
    case FRAME_NOTIFY_CREATED:
        FrameInvalidate(drop.frameId);
        // The layout message that follows is what calls Place and gives the new list its position
        // and size.
        FrameInvalidateLayout(drop.frameId);
        break;
    // The list can go away without Close, for example through a press elsewhere, so the keys are
    // released and the owner told here. Every way of closing passes this point, so it is also
    // where the closed notification is sent.
    case FRAME_NOTIFY_DESTROYING: {
        const uint32_t frameId = drop.frameId;
        if (drop.TabStop())
            FrameReleaseKeys(frameId);
        FrameNotify(frameId, CTL_DROPLIST_NOTIFY_CLOSED, 0, 0);
        if (FrameIsValid(frameId)) {
            FrameInvalidate(frameId);
            FrameInvalidateLayout(frameId);
        }
        break;
    }
    case CTL_LIST_NOTIFY_ACTIVATE:
    case CTL_LIST_NOTIFY_CONTEXT:
        // The notification carries the address of the row index, not the index itself.
        PickAndClose(drop, *reinterpret_cast<const uint32_t*>(note.param1));
        break;
    }
}

void Decoded(DropList& drop, const CtlDecodedMsg& msg) {
    for (Item& item : drop.items) {
        if (item.request != msg.value)
            continue;
        ASSERTMSG(!item.decoded, "ptr->offset == (unsigned)-1");
        item.text = msg.text ? msg.text : u"";
        item.decoded = true;
        // Sorting moves the items, so item may refer to another one afterwards and the loop is
        // left without using it again.
        if (drop.sort)
            Sort(drop);
        FrameNotifySizeChanged(drop.frameId);
        break;
    }
    FrameInvalidate(drop.frameId);
}

// The frame system's messages. False when the message was answered and must not go further.
bool HandleFrameMsg(DropList& drop, const FrameMsgHdr* hdr, const void* arg) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        // NONE is larger than any index, so this one comparison covers a control without a
        // selection as well.
        if (drop.selection >= drop.items.size() || !drop.items[drop.selection].decoded)
            break;
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(arg);
        const FrameRectF rect = {0, 0, paint->width, paint->height};
        // A copy, so the text stays in place even if handling the message changes the items.
        const std::u16string text = drop.items[drop.selection].text;
        // Sent to the control itself instead of drawn at once, so a class on top can draw the text
        // its own way; HandleOwnMsg draws it otherwise.
        FrameSendTextMsg(frameId, CTL_DROPLIST_MSG_DRAW_TEXT, text.c_str(), -1, &rect, 0, 0, 0,
                         nullptr, nullptr);
        break;
    }
    case FRAME_MSG_KEY_DOWN:
        if (Key(drop, *static_cast<const FrameKeyMsg*>(arg)))
            return false;
        break;
    case FRAME_MSG_FOCUS:
        if (!CtlArg(arg))
            Close(drop);
        if (FrameIsValid(frameId))
            FrameInvalidate(frameId);
        break;
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMouseMsg*>(arg)->button != 0)
            break;
        // A left press toggles. Opening is announced here; closing is announced by ListNotice.
        if (drop.List()) {
            Close(drop);
        } else {
            Open(drop);
            if (FrameIsValid(frameId))
                FrameNotify(frameId, CTL_DROPLIST_NOTIFY_OPENED, 0, 0);
        }
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        const FrameMouseMsg* msg = static_cast<const FrameMouseMsg*>(arg);
        const uint32_t list = drop.List();
        // With the left button held from the press that opened the list, the row under the mouse
        // is marked. Moves without a button are handled by CtlDropListHookProc.
        if (list && (msg->buttonState & 1))
            CtlListSetSelection(list, RowUnder(list, frameId, {msg->x, msg->y}));
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const FrameMouseMsg* msg = static_cast<const FrameMouseMsg*>(arg);
        const uint32_t list = drop.List();
        if (!list || msg->button != 0)
            break;
        const uint32_t row = RowUnder(list, frameId, {msg->x, msg->y});
        // Releasing over a row picks it, so press, drag and release work as one gesture. Releasing
        // elsewhere leaves the list open, which is what lets a plain click open it.
        if (row != NONE)
            PickAndClose(drop, row);
        break;
    }
    case FRAME_MSG_CHILD_NOTIFY:
        ListNotice(drop, *static_cast<const FrameNotifyMsg*>(arg));
        break;
    case FRAME_MSG_SHOWN:
        if (!CtlArg(arg))
            Close(drop);
        break;
    case FRAME_MSG_LAYOUT:
        Place(drop, *static_cast<const FrameLayoutMsg*>(arg));
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMeasureMsg* msg = static_cast<const FrameMeasureMsg*>(arg);
        *msg->desired = Measure(drop, *msg);
        break;
    }
    case FRAME_MSG_TEXT_STYLE:
        FrameInvalidate(frameId);
        FrameNotifySizeChanged(frameId);
        break;
    case FRAME_MSG_DECODED_TEXT:
        Decoded(drop, *static_cast<const CtlDecodedMsg*>(arg));
        break;
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer*>(arg)->code == 0)
            drop.typed.clear();
        break;
    case FRAME_MSG_FONT_SET:
        // Until the new answers arrive, the items count as undecoded: they are neither drawn nor
        // measured.
        for (Item& item : drop.items)
            RequestDecode(drop, item);
        break;
    }
    return true;
}

// The drop list's own messages. False when the message was answered and must not go further.
bool HandleOwnMsg(DropList& drop, const FrameMsgHdr* hdr, const void* arg, uint32_t* result) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case CTL_DROPLIST_MSG_ADD:
    case CTL_DROPLIST_MSG_ADD_DISABLED: {
        const CtlDropListAddMsg* msg = static_cast<const CtlDropListAddMsg*>(arg);
        AddItem(drop, msg->codedText, msg->value, hdr->msgId == CTL_DROPLIST_MSG_ADD);
        break;
    }
    case CTL_DROPLIST_MSG_CLEAR:
        // Closing comes first, while the items still exist. The notification it causes may destroy
        // the control, hence the test before anything is cleared.
        Close(drop);
        if (!FrameIsValid(frameId))
            return false;
        drop.items.clear();
        drop.selection = NONE;
        FrameInvalidate(frameId);
        FrameNotifySizeChanged(frameId);
        break;
    case CTL_DROPLIST_MSG_CLOSE:
        Close(drop);
        break;
    case CTL_DROPLIST_MSG_GET_COUNT:
        *result = uint32_t(drop.items.size());
        return false;
    case CTL_DROPLIST_MSG_GET_SELECTION:
        *result = drop.selection;
        return false;
    case CTL_DROPLIST_MSG_GET_TEXT: {
        const CtlDropListTextMsg* msg = static_cast<const CtlDropListTextMsg*>(arg);
        ASSERTMSG(msg->index < drop.items.size(), "index < m_count");
        if (!msg->buffer || !msg->capacity)
            break;
        const Item& item = drop.items[msg->index];
        // A text that has not arrived yet is given as an empty string, not as an error.
        StrCopy(msg->buffer, item.decoded ? item.text.c_str() : u"", msg->capacity);
        break;
    }
    case CTL_DROPLIST_MSG_GET_VALUE: {
        const CtlDropListValueMsg* msg = static_cast<const CtlDropListValueMsg*>(arg);
        ASSERTMSG(msg->index < drop.items.size(), "msg->index < prop->items.Count()");
        *msg->value = drop.items[msg->index].value;
        break;
    }
    // Opening this way sends no opened notification; that one comes from the key and the mouse.
    case CTL_DROPLIST_MSG_OPEN:
        if (!drop.List())
            Open(drop);
        break;
    case CTL_DROPLIST_MSG_SET_LIST_SIZE:
        drop.listSize = *static_cast<const float*>(arg);
        // An open list is laid out again, so that Place measures it against the new limit.
        if (drop.List())
            FrameInvalidateLayout(frameId);
        break;
    case CTL_DROPLIST_MSG_SET_SELECTION: {
        uint32_t index = uint32_t(CtlArg(arg));
        // Here NONE chooses the last item, so this message cannot clear the selection; it stays
        // empty only when there are no items.
        if (index == NONE)
            index = drop.items.empty() ? NONE : uint32_t(drop.items.size() - 1);
        ASSERTMSG(index == NONE || index < drop.items.size(),
                  "selection == (unsigned)-1 || selection < prop->items.Count()");
        // A selection set by the program is not announced, so an owner may call this from its own
        // change handler without starting a loop.
        Select(drop, index, false);
        break;
    }
    case CTL_DROPLIST_MSG_SET_SORT: {
        const CtlDropListSortFunc sort =
            reinterpret_cast<CtlDropListSortFunc>(const_cast<void*>(arg));
        // Setting the same function again does not sort, and setting null leaves the items in
        // their present order.
        if (sort != drop.sort) {
            drop.sort = sort;
            if (sort)
                Sort(drop);
        }
        break;
    }
    case CTL_DROPLIST_MSG_SET_VALUE: {
        const CtlDropListSetValueMsg* msg = static_cast<const CtlDropListSetValueMsg*>(arg);
        ASSERTMSG(msg->index == NONE || msg->index < drop.items.size(),
                  "msg.index == (unsigned)-1 || msg.index < prop->items.Count()");
        // With no items, size - 1 wraps to 0xFFFFFFFF; the range test below then rejects it and
        // nothing is written.
        const uint32_t index = msg->index == NONE ? uint32_t(drop.items.size() - 1) : msg->index;
        if (index < drop.items.size())
            drop.items[index].value = msg->value;
        break;
    }
    case CTL_DROPLIST_MSG_DRAW_TEXT:
        FrameAddTextMsg(frameId, static_cast<const FrameTextMsg*>(arg));
        break;
    }
    return true;
}

// False when the message was answered and must not go further.
bool Handle(DropList& drop, const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
    (void)out;
    if (hdr->msgId >= FRAME_MSG_EX)
        return HandleOwnMsg(drop, hdr, arg, result);
    return HandleFrameMsg(drop, hdr, arg);
}

void Create(const FrameMsgHdr* hdr, const char16_t* strings) {
    DropList* drop = CtlSlotCreate<DropList>(hdr);
    // Must be set before the first AddItem, because the decode request is made in the name of this
    // frame.
    drop->frameId = hdr->frameId;
    // The strings stand one after another, each with its terminator, and an empty one ends the
    // list: "One", "Two", "" gives two items. They start enabled with value 0, and a null pointer
    // gives none.
    for (const char16_t* s = strings; s && *s; s += StrLen(s) + 1)
        AddItem(*drop, s, 0, true);
    drop->selection = drop->items.empty() ? NONE : 0;
    // Asks for the font message, in answer to which the items are decoded again.
    FrameRegisterMsg(hdr->frameId, FRAME_MSG_FONT_SET);
}

} // namespace

uint32_t CtlDropListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    // Building on CtlDefProc gives the drop list its Tab handling and the focus on a left press.
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlDefProc;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE:
        Create(hdr, reinterpret_cast<const char16_t*>(
                        static_cast<const FrameCreateMsg*>(arg)->createParam));
        break;
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<DropList>(hdr);
        return 0;
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameDrawElementMsg* msg = static_cast<const FrameDrawElementMsg*>(arg);
        if (msg->element != 0)
            break;
        DrawBox(hdr, CtlSlotGet<DropList>(hdr), *msg);
        return 0;
    }
    case FRAME_MSG_NONCLIENT_INSETS: {
        float* insets = static_cast<float*>(out);
        insets[0] = insets[1] = insets[3] = 0;
        // Keeps the text drawn in the client area clear of the arrow at the right end.
        insets[2] = ARROW_INSET;
        return 0;
    }
    default:
        // Messages that arrive while the frame has no state skip the handler and go straight down
        // the chain.
        if (DropList* drop = CtlSlotGet<DropList>(hdr)) {
            uint32_t result = 0;
            // A consumed key returns the initial 0; the count and selection queries return what
            // they stored in result.
            if (!Handle(*drop, hdr, arg, out, &result))
                return result;
        }
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t CtlDropListHookProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_MOUSE_MOVE) {
        const FrameMouseMsg* msg = static_cast<const FrameMouseMsg*>(arg);
        // With a button held the control follows the mouse itself, so this handles plain hovering
        // alone.
        if (!msg->buttonState)
            CtlListSetSelection(hdr->frameId,
                                CtlListHitTest(hdr->frameId, {msg->x, msg->y}, nullptr));
        // Changing the selection may lead to the list's destruction, and a destroyed frame must
        // not be passed down the chain.
        if (!FrameIsValid(hdr->frameId))
            return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t CtlDropListDefListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlListProc;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameDrawElementMsg* msg = static_cast<const FrameDrawElementMsg*>(arg);
        if (msg->element != 0)
            break;
        // Hands the message's model pointer on, so the caller receives the reference to the
        // background quad if it asked for one.
        CtlAddColorRect(hdr->frameId, msg->rect, 0xFF000000, msg->layer, msg->model);
        return 0;
    }
    }
    return FrameDefProc(hdr, arg, out);
}

void CtlDropListAddItem(uint32_t frameId, const char16_t* codedText, uint32_t value) {
    CtlDropListAddMsg msg = {codedText, value};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_ADD, &msg, nullptr);
}

void CtlDropListAddItemDisabled(uint32_t frameId, const char16_t* codedText, uint32_t value) {
    CtlDropListAddMsg msg = {codedText, value};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_ADD_DISABLED, &msg, nullptr);
}

void CtlDropListClear(uint32_t frameId) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
}

void CtlDropListClose(uint32_t frameId) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_CLOSE, nullptr, nullptr);
}

uint32_t CtlDropListGetCount(uint32_t frameId) {
    return FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_COUNT, nullptr, nullptr);
}

uint32_t CtlDropListGetSelection(uint32_t frameId) {
    return FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_SELECTION, nullptr, nullptr);
}

// The capacity counts characters including the terminator. Without a buffer or with capacity 0
// nothing is written.
void CtlDropListGetItemText(uint32_t frameId, uint32_t index, uint32_t capacity, char16_t* buffer) {
    CtlDropListTextMsg msg = {index, capacity, buffer};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_TEXT, &msg, nullptr);
}

uint32_t CtlDropListGetItemValue(uint32_t frameId, uint32_t index) {
    // Stays 0 if no procedure answers the message.
    uint32_t value = 0;
    CtlDropListValueMsg msg = {index, &value};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_GET_VALUE, &msg, nullptr);
    return value;
}

bool CtlDropListIsOpen(uint32_t frameId) {
    return FrameGetChild(frameId, CTL_DROPLIST_LIST) != 0;
}

void CtlDropListOpen(uint32_t frameId) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_OPEN, nullptr, nullptr);
}

// The address of the parameter is enough, because the handler copies the number before the call
// returns.
void CtlDropListSetListSize(uint32_t frameId, float size) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_SET_LIST_SIZE, &size, nullptr);
}

void CtlDropListSetSelection(uint32_t frameId, uint32_t index) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_SET_SELECTION, CtlValueArg(index), nullptr);
}

// The function pointer itself travels as the argument; null turns sorting off for texts decoded
// later.
void CtlDropListSetSortFunc(uint32_t frameId, CtlDropListSortFunc func) {
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_SET_SORT, reinterpret_cast<const void*>(func), nullptr);
}

// Passing CTL_DROPLIST_INDEX_NULL names the last item.
void CtlDropListSetItemValue(uint32_t frameId, uint32_t index, uint32_t value) {
    CtlDropListSetValueMsg msg = {index, value};
    FrameSendMsg(frameId, CTL_DROPLIST_MSG_SET_VALUE, &msg, nullptr);
}
