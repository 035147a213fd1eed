// The frame list. Items are the list frame's children; the list keeps no table of its own,
// so order is the frame system's child order and sorting moves children in place (a stable
// bottom-up merge). The selectable list adds one selection kept as an item code.
#include <algorithm>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/frame/frrelation.h"

namespace {

// State of the plain list, one per list frame. A null layout or measure means the built-in
// stacking, and a null sort means the order is left alone. A nonzero result of sort(a, b) means a
// belongs after b, and zero covers ties too.
struct FrameList {
    uint32_t frameId = 0;
    CtlFrameListLayoutFunc layout = nullptr;
    CtlFrameListMeasureFunc measure = nullptr;
    CtlFrameListSortFunc sort = nullptr;
};

// State of the selection layer, kept apart from FrameList. The code means something only while has
// is nonzero, since clearing the selection leaves the old code in place.
struct Selection {
    uint32_t frameId = 0;
    uint32_t has = 0;
    uint32_t code = 0;
};

uint32_t First(uint32_t list) {
    return FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0);
}
uint32_t Last(uint32_t list) {
    return FrameGetRelation(list, FRAME_REL_LAST_CHILD, 0);
}
uint32_t Next(uint32_t list, uint32_t item) {
    return FrameGetRelation(list, FRAME_REL_NEXT, item);
}
uint32_t Previous(uint32_t list, uint32_t item) {
    return FrameGetRelation(list, FRAME_REL_PREVIOUS, item);
}

// For messages where an unknown code is a caller's error. Code that must accept a missing item
// calls FrameGetChild directly instead.
uint32_t Item(uint32_t list, uint32_t code) {
    uint32_t item = FrameGetChild(list, code);
    ASSERTMSG(item, "itemFrameId");
    return item;
}

// Takes a snapshot in child order, so the loops and handlers that use it don't depend on sibling
// links that may change while they run.
std::vector<uint32_t> Items(uint32_t list, bool includeHidden) {
    std::vector<uint32_t> items;
    items.reserve(50);
    for (uint32_t item = First(list); item; item = Next(list, item)) {
        if (includeHidden || FrameIsShown(item))
            items.push_back(item);
    }
    return items;
}

bool IncludeHidden(uint32_t list) {
    return FrameTestStyles(list, CTL_FRAMELIST_STYLE_INCLUDE_HIDDEN) != 0;
}

// A layout handler takes over completely and gets the item ids in order. Otherwise y runs upwards,
// so stacking starts at the client height and goes down: with a height of 100, items of 20 and 30
// land at y 80 and 50. Items that don't fit end up at a negative y.
void Layout(const FrameList& l, const FrameLayoutMsg* msg) {
    std::vector<uint32_t> items = Items(l.frameId, IncludeHidden(l.frameId));
    if (l.layout) {
        l.layout(items.data(), uint32_t(items.size()), msg);
        return;
    }
    float y = msg->clientHeight;
    for (uint32_t item : items) {
        // Measuring an earlier item can run its own code, so an id in the snapshot may have died
        // since it was taken.
        if (!FrameIsValid(item))
            continue;
        float h = FrameMeasure(item, {msg->clientWidth, 0}).y;
        y -= h;
        FrameSetRect(item, {0, y}, {msg->clientWidth, h});
    }
}

// The built-in size is the widest item by the sum of the heights. Items of 40x20 and 60x30 with
// 200 available give 60x50 with the FIT_WIDTH style and 200x50 without it. It reads the same set
// of items as Layout, so hidden ones count in both or in neither.
void Measure(const FrameList& l, const FrameMeasureMsg* msg) {
    std::vector<uint32_t> items = Items(l.frameId, IncludeHidden(l.frameId));
    if (l.measure) {
        l.measure(items.data(), uint32_t(items.size()), msg);
        return;
    }
    FramePoint size = {0, 0};
    for (uint32_t item : items) {
        FramePoint one = FrameMeasure(item, {msg->availWidth, 0});
        size.x = one.x > size.x ? one.x : size.x;
        size.y += one.y;
    }
    if (!FrameTestStyles(l.frameId, CTL_FRAMELIST_STYLE_FIT_WIDTH))
        size.x = msg->availWidth;
    *msg->desired = size;
}

// The others are in order, so the run of neighbours the item passes is found by halving it
// rather than by walking it one compare at a time (a list of a thousand entries built one by
// one would compare each new entry with half the list).
void Replace(const FrameList& l, uint32_t item) {
    // Only the one item may be out of place: the halving gives a wrong spot if the other children
    // are not already sorted. An item that agrees with both neighbours, ties included, is not
    // moved.
    ASSERTMSG(l.sort, "m_sortHandler");
    const uint32_t list = l.frameId;
    // The children in order and the item's index among them, read only when it moves.
    std::vector<uint32_t> ids;
    // Fills ids as a side effect, first asking for the count and then for the ids. It must run
    // before ids is read.
    auto indexOfItem = [&] {
        ids.resize(FrameGetChildIds(list, nullptr, 0));
        FrameGetChildIds(list, ids.data(), uint32_t(ids.size()));
        return size_t(std::find(ids.begin(), ids.end(), item) - ids.begin());
    };
    const uint32_t next = Next(list, item);
    if (next && l.sort(item, next)) {
        // The next sibling is already known to be passed, so the search starts there. The two
        // initialisers run in order, so ids is filled by the time its size is read.
        size_t passed = indexOfItem() + 1, stop = ids.size(); // after passed, before stop
        // The item sorts after ids[passed] and not after ids[stop], where stop may also be the
        // end. With 9 in front of 2 4 6 12, passed goes from 1 to 3, stop drops to 4 and the item
        // lands after the 6. A tie moves stop, so the item stays in front of its equals.
        while (stop - passed > 1) {
            const size_t middle = passed + (stop - passed) / 2;
            (l.sort(item, ids[middle]) ? passed : stop) = middle;
        }
        FrameSetSiblingOrder(item, FRAME_ORDER_AFTER, ids[passed]);
        FrameInvalidateLayout(list);
        return;
    }
    // Reached only when the item does not have to go forwards, so at most one of the two
    // directions moves it.
    const uint32_t previous = Previous(list, item);
    if (previous && l.sort(previous, item)) {
        // A new item is the last child: its place is the count and the halving reads only the
        // few children it compares, where copying them all would cost more than the compares.
        const bool last = !next;
        // ids stays empty when the item is the last child, so this branch must read children
        // through here and not from ids.
        auto at = [&](size_t i) { return last ? FrameGetChildAt(list, uint32_t(i)) : ids[i]; };
        size_t stop = 0;
        size_t passed = (last ? FrameGetChildIds(list, nullptr, 0) : indexOfItem()) - 1;
        // Narrows down to the first child that sorts after the item. For a new 5 behind 2 4 6 9,
        // passed starts at 4, the 6 at index 2 moves it to 2, the 4 at index 1 moves stop to 2,
        // and the 5 goes before the 6. A tie moves stop, so here the item lands behind its equals.
        while (stop < passed) { // before passed, after stop - 1
            const size_t middle = stop + (passed - stop) / 2;
            if (l.sort(at(middle), item))
                passed = middle;
            else
                stop = middle + 1;
        }
        FrameSetSiblingOrder(item, FRAME_ORDER_BEFORE, at(passed));
        FrameInvalidateLayout(list);
    }
}

// Tries both ends before the general search, so an item that belongs in front costs one compare.
// An item equal to the first goes in front of it. An item that is already the last child skips the
// second test, and Replace leaves it there if its previous sibling agrees. A lone item has nothing
// to compare with and stays put.
void PlaceNew(const FrameList& l, uint32_t item) {
    ASSERTMSG(l.sort, "m_sortHandler");
    ASSERTMSG(item, "itemFrameId");
    uint32_t first = First(l.frameId);
    uint32_t last = Last(l.frameId);
    if (first && first != item && l.sort(item, first) == 0) {
        FrameSetSiblingOrder(item, FRAME_ORDER_BEFORE, first);
        FrameInvalidateLayout(l.frameId);
    } else if (last && last != item && l.sort(last, item) == 0) {
        FrameSetSiblingOrder(item, FRAME_ORDER_AFTER, last);
        FrameInvalidateLayout(l.frameId);
    } else {
        Replace(l, item);
    }
}

// The items are read into an array once, sorted there stably (ties keep their order) and put
// into that order in one pass: walking and moving the sibling links at every merge width cost
// more than the compares themselves.
void SortAll(const FrameList& l) {
    ASSERTMSG(l.sort, "m_sortHandler");
    const uint32_t list = l.frameId;
    std::vector<uint32_t> items(FrameGetChildIds(list, nullptr, 0));
    FrameGetChildIds(list, items.data(), uint32_t(items.size()));
    // The unsorted copy is kept for comparison, so a list already in order is neither rearranged
    // nor laid out again.
    std::vector<uint32_t> sorted = items;
    // Copied out of the list state because a compare may destroy the list, and its state goes with
    // it.
    const CtlFrameListSortFunc after = l.sort;
    // stable_sort asks whether a goes before b, while the handler says whether its first argument
    // goes after its second, hence the swapped arguments. For a handler that returns a > b, the
    // pair 2, 5 calls after(5, 2), which is true, so 2 comes first. The handler must return 0 for
    // equal items, or the ordering is not one stable_sort accepts.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [after](uint32_t a, uint32_t b) { return after(b, a) != 0; });
    // A compare may have destroyed items (or the list): only the living are placed.
    if (sorted == items || !FrameIsValid(list))
        return;
    sorted.erase(std::remove_if(sorted.begin(), sorted.end(),
                                [](uint32_t item) { return !FrameIsValid(item); }),
                 sorted.end());
    FrameSetChildOrder(list, sorted.data(), uint32_t(sorted.size()));
    FrameInvalidateLayout(list);
}

// AFTER and BEFORE start from the item msg->code, which must exist and may itself be hidden, while
// FIRST and LAST ignore the code. With shownOnly the walk goes on in the same direction past
// hidden items, until it meets a shown one or runs out.
void Find(uint32_t list, const CtlFrameListFindMsg* msg, bool shownOnly) {
    uint32_t item = 0;
    switch (msg->relation) {
    case CTL_FRAMELIST_AFTER:
    case CTL_FRAMELIST_BEFORE: {
        uint32_t sibling = FrameGetChild(list, msg->code);
        ASSERTMSG(sibling, "siblingFrameId");
        uint32_t rel = msg->relation == CTL_FRAMELIST_AFTER ? FRAME_REL_NEXT : FRAME_REL_PREVIOUS;
        item = FrameGetRelation(list, rel, sibling);
        while (shownOnly && item && !FrameIsShown(item))
            item = FrameGetRelation(list, rel, item);
        break;
    }
    case CTL_FRAMELIST_FIRST:
    case CTL_FRAMELIST_LAST: {
        bool first = msg->relation == CTL_FRAMELIST_FIRST;
        item = first ? First(list) : Last(list);
        while (shownOnly && item && !FrameIsShown(item))
            item = first ? Next(list, item) : Previous(list, item);
        break;
    }
    default:
        FATAL("No valid case for switch variable 'msg.relation'");
    }
    if (msg->frameId)
        *msg->frameId = item;
    // Zero here can mean no item or an item whose code is 0, so a caller that must tell them apart
    // asks for the frame id as well. Either output pointer may be null.
    if (msg->codeOut)
        *msg->codeOut = item ? FrameGetChildCode(item) : 0;
}

// Places an item by hand without asking the sort handler. On a sorted list this can break the
// order that Replace relies on, until the next full sort.
void Move(uint32_t list, const CtlFrameListMoveMsg* msg) {
    uint32_t item = Item(list, msg->code);
    switch (msg->relation) {
    case CTL_FRAMELIST_AFTER:
        FrameSetSiblingOrder(item, FRAME_ORDER_AFTER, Item(list, msg->siblingCode));
        break;
    case CTL_FRAMELIST_BEFORE:
        FrameSetSiblingOrder(item, FRAME_ORDER_BEFORE, Item(list, msg->siblingCode));
        break;
    case CTL_FRAMELIST_FIRST:
        // Sibling 0 stands for the end of the list: after nothing is the front, before nothing is
        // the back. Moving C to the front of A B C gives C A B.
        FrameSetSiblingOrder(item, FRAME_ORDER_AFTER, 0);
        break;
    case CTL_FRAMELIST_LAST:
        FrameSetSiblingOrder(item, FRAME_ORDER_BEFORE, 0);
        break;
    default:
        FATAL("No valid case for switch variable 'msg.relation'");
    }
    FrameInvalidateLayout(list);
}

// Serves every message but create and destroy. Answers go through out, and a message without a
// case is ignored.
void Handle(FrameList& l, const FrameMsgHdr* hdr, const void* arg, void* out) {
    uint32_t list = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY: {
        // The receiver gets a pointer to this local copy, so it may use it only while the
        // notification runs. Notifications below FRAME_NOTIFY_EX stop here.
        FrameNotifyMsg copy = *static_cast<const FrameNotifyMsg*>(arg);
        if (copy.notifyId >= FRAME_NOTIFY_EX)
            FrameNotify(list, CTL_FRAMELIST_NOTIFY_ITEM, reinterpret_cast<uintptr_t>(&copy), 0);
        break;
    }
    case FRAME_MSG_LAYOUT:
        Layout(l, static_cast<const FrameLayoutMsg*>(arg));
        break;
    case FRAME_MSG_MEASURE:
        Measure(l, static_cast<const FrameMeasureMsg*>(arg));
        break;
    case CTL_FRAMELIST_MSG_CLEAR:
        FrameDestroyChildren(list);
        break;
    case CTL_FRAMELIST_MSG_ADD: {
        const CtlFrameListItemDesc* desc = static_cast<const CtlFrameListItemDesc*>(arg);
        uint32_t item = FrameCreate(list, desc->styles | 0x300, desc->code, desc->proc,
                                    desc->createParam, nullptr);
        if (out)
            *static_cast<uint32_t*>(out) = item;
        // The item's creation may have failed or already ended in its destruction, and PlaceNew
        // needs a living item to compare.
        if (l.sort && FrameIsValid(item))
            PlaceNew(l, item);
        break;
    }
    case CTL_FRAMELIST_MSG_REMOVE:
        FrameDestroy(Item(list, uint32_t(CtlArg(arg))));
        break;
    case CTL_FRAMELIST_MSG_FIND:
    case CTL_FRAMELIST_MSG_FIND_SHOWN:
        Find(list, static_cast<const CtlFrameListFindMsg*>(arg),
             hdr->msgId == CTL_FRAMELIST_MSG_FIND_SHOWN);
        break;
    // An unknown code is allowed here and answers 0, unlike in the messages that go through Item.
    case CTL_FRAMELIST_MSG_GET_ITEM:
        *CtlOut<uint32_t>(out, "itemFrameId") = FrameGetChild(list, uint32_t(CtlArg(arg)));
        break;
    case CTL_FRAMELIST_MSG_GET_RECT: {
        FrameRectF* rect = CtlOut<FrameRectF>(out, "itemRect");
        uint32_t item = Item(list, uint32_t(CtlArg(arg)));
        FramePoint pos = {0, 0};
        FramePoint size = {0, 0};
        FrameGetRect(item, &pos, &size, nullptr, nullptr);
        // The item's position is relative to the list, so its corner is mapped to the root frame
        // and the size is added unchanged.
        FramePoint root = FrameMapPoint(list, pos, 0);
        *rect = {root.x, root.y, root.x + size.x, root.y + size.y};
        break;
    }
    // Hidden items count, so a list that shows nothing can still be not empty.
    case CTL_FRAMELIST_MSG_IS_EMPTY:
        *CtlOut<uint32_t>(out, "isEmpty") = First(list) ? 0 : 1;
        break;
    case CTL_FRAMELIST_MSG_IS_SHOWN: {
        uint32_t* shown = CtlOut<uint32_t>(out, "isShown");
        *shown = FrameIsShown(Item(list, uint32_t(CtlArg(arg))));
        break;
    }
    case CTL_FRAMELIST_MSG_MOVE:
        Move(list, static_cast<const CtlFrameListMoveMsg*>(arg));
        break;
    case CTL_FRAMELIST_MSG_SORT:
        if (l.sort)
            SortAll(l);
        break;
    case CTL_FRAMELIST_MSG_PLACE: {
        uint32_t item = Item(list, uint32_t(CtlArg(arg)));
        if (l.sort)
            Replace(l, item);
        break;
    }
    case CTL_FRAMELIST_MSG_SET_LAYOUT: {
        // The function pointer itself travels as the message argument. Null brings the built-in
        // layout back.
        auto func = reinterpret_cast<CtlFrameListLayoutFunc>(const_cast<void*>(arg));
        if (func != l.layout) {
            l.layout = func;
            FrameInvalidateLayout(list);
        }
        break;
    }
    case CTL_FRAMELIST_MSG_SET_MEASURE: {
        auto func = reinterpret_cast<CtlFrameListMeasureFunc>(const_cast<void*>(arg));
        if (func != l.measure) {
            l.measure = func;
            FrameNotifySizeChanged(list);
        }
        break;
    }
    // Setting the handler that is already in place does nothing, so a handler whose criterion
    // changed needs a SORT message instead. A new one must be stored before SortAll, which reads
    // it from the state. Null ends sorting and leaves the items where they are.
    case CTL_FRAMELIST_MSG_SET_SORT: {
        auto func = reinterpret_cast<CtlFrameListSortFunc>(const_cast<void*>(arg));
        if (func != l.sort) {
            l.sort = func;
            if (func)
                SortAll(l);
        }
        break;
    }
    case CTL_FRAMELIST_MSG_SHOW: {
        const CtlFrameListShowMsg* msg = static_cast<const CtlFrameListShowMsg*>(arg);
        uint32_t item = Item(list, msg->code);
        // Size and layout are refreshed only if the visibility really changed. With the
        // INCLUDE_HIDDEN style hidden items take up room as well, so showing or hiding one alters
        // neither.
        uint32_t before = FrameIsShown(item);
        FrameShow(item, msg->shown);
        if (!IncludeHidden(list) && FrameIsValid(list) && FrameIsShown(item) != before) {
            FrameNotifySizeChanged(list);
            FrameInvalidateLayout(list);
        }
        break;
    }
    }
}

// Selection -----------------------------------------------------------------------------------

void Clear(Selection& s) {
    if (!s.has)
        return;
    // Dropped before anyone is told, so a handler that clears the selection again in response
    // finds none and does not recurse.
    s.has = 0;
    FrameSendMsg(Item(s.frameId, s.code), 70, nullptr, nullptr);
    if (FrameIsValid(s.frameId))
        FrameNotify(s.frameId, CTL_FRAMELIST_NOTIFY_DESELECTED, s.code, 0);
}

// Changing from 3 to 5 sends 70 to item 3, notifies DESELECTED 3, sends 71 to item 5 and notifies
// SELECTED 5, in that order. Selecting the current item again is silent.
void Select(Selection& s, uint32_t code) {
    if (s.has && s.code == code)
        return;
    // Kept in a local because handlers called from Clear may destroy the list, and s with it.
    // After that only this copy can be tested.
    uint32_t list = s.frameId;
    Clear(s);
    if (!FrameIsValid(list))
        return;
    // Stored before the item and the parent hear of it, so a handler that asks for the selection
    // gets the new one.
    s.has = 1;
    s.code = code;
    uint32_t item = Item(list, code);
    // A hidden item must not be selected. GiveUp keeps to this by choosing among shown neighbours
    // only.
    ASSERTMSG(FrameIsShown(item), "FrameIsShown(itemFrameId)");
    FrameSendMsg(item, 71, nullptr, nullptr);
    if (FrameIsValid(list))
        FrameNotify(list, CTL_FRAMELIST_NOTIFY_SELECTED, code, 0);
}

// The starting item is not considered, and 0 means there is no shown item on that side.
uint32_t ShownNeighbour(uint32_t list, uint32_t item, uint32_t relation) {
    for (uint32_t n = FrameGetRelation(list, relation, item); n;
         n = FrameGetRelation(list, relation, n)) {
        if (FrameIsShown(n))
            return n;
    }
    return 0;
}

// Must run while the item is still among its siblings, since its neighbours are found from it.
// With KEEP_SELECTION the next shown item takes over, or else the previous one: in 1 2 3, giving
// up 2 selects 3 and giving up 3 selects 2. Without the style, or with no other shown item, the
// selection is cleared.
void GiveUp(Selection& s) {
    uint32_t list = s.frameId;
    if (!s.has)
        return;
    if (FrameTestStyles(list, CTL_FRAMELIST_STYLE_KEEP_SELECTION)) {
        uint32_t item = Item(list, s.code);
        uint32_t other = ShownNeighbour(list, item, FRAME_REL_NEXT);
        if (!other)
            other = ShownNeighbour(list, item, FRAME_REL_PREVIOUS);
        if (other) {
            Select(s, FrameGetChildCode(other));
            return;
        }
    }
    Clear(s);
}

// True when the message was consumed here and goes no further down.
bool HandleSelection(Selection& s, const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case CTL_FRAMELIST_MSG_CLEAR:
        // Comes before the base list destroys the items, because clearing looks up the selected
        // item and sends it a message.
        Clear(s);
        return false;
    case CTL_FRAMELIST_MSG_ADD: {
        uint32_t item = 0;
        // The base list has to create the item first, as its id is needed below. A local receives
        // the id because the caller's out may be null. Returning true then keeps the message from
        // being passed down again, which would add the item twice.
        FrameDefProc(hdr, arg, &item);
        if (out)
            *static_cast<uint32_t*>(out) = item;
        uint32_t list = hdr->frameId;
        // First equal to last means the new item is the only child. Hidden children count as well,
        // so an item added next to a hidden one is not selected by itself.
        if (FrameIsValid(list) && FrameTestStyles(list, CTL_FRAMELIST_STYLE_AUTO_SELECT) && item &&
            First(list) == Last(list))
            Select(s, FrameGetChildCode(item));
        return true;
    }
    case CTL_FRAMELIST_MSG_REMOVE:
        // The selection moves on first, and returning false then lets the base list remove the
        // item.
        if (s.has && s.code == uint32_t(CtlArg(arg)))
            GiveUp(s);
        return false;
    case CTL_FRAMELIST_MSG_SHOW: {
        const CtlFrameListShowMsg* msg = static_cast<const CtlFrameListShowMsg*>(arg);
        // Only hiding the selected item matters. Showing an item does not select it.
        if (s.has && s.code == msg->code && !msg->shown)
            GiveUp(s);
        return false;
    }
    case CTL_FRAMELIST_MSG_CLEAR_SELECTION:
        Clear(s);
        return true;
    case CTL_FRAMELIST_MSG_GET_SELECTION:
        *CtlOut<CtlFrameListSelection>(out, "selection") = {s.has, s.code};
        return true;
    case CTL_FRAMELIST_MSG_SET_SELECTION:
        Select(s, uint32_t(CtlArg(arg)));
        return true;
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* msg = static_cast<const FrameNotifyMsg*>(arg);
        // Notification 7 selects the item that sent it and 6 makes it give the selection up. Both
        // end here, while the others go on to the base list, which may report them to its parent.
        if (msg->notifyId == 7) {
            Select(s, msg->childCode);
            return true;
        }
        if (msg->notifyId == 6) {
            if (s.has && s.code == msg->childCode)
                GiveUp(s);
            return true;
        }
        return false;
    }
    }
    return false;
}

} // namespace

// The state lives in the frame's slot from create to destroy, and a message that finds no slot is
// ignored. The return value is 0 in each case, so results are read from out.
uint32_t CtlFrameListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        CtlSlotCreate<FrameList>(hdr)->frameId = hdr->frameId;
        return 0;
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<FrameList>(hdr);
        return 0;
    default:
        if (FrameList* l = CtlSlotGet<FrameList>(hdr))
            Handle(*l, hdr, arg, out);
        return 0;
    }
}

// Adds selection on top of CtlFrameListProc, which it names as its base. Each message is offered
// to HandleSelection first, and whatever is not consumed there goes down through FrameDefProc.
uint32_t CtlFrameListSelectProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlFrameListProc;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CREATE:
        CtlSlotCreate<Selection>(hdr)->frameId = hdr->frameId;
        return 0;
    case FRAME_MSG_DESTROY:
        CtlSlotDestroy<Selection>(hdr);
        return 0;
    default:
        if (Selection* s = CtlSlotGet<Selection>(hdr)) {
            if (HandleSelection(*s, hdr, arg, out))
                return 0;
        }
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// Returns 0 if nothing answers the message. With a sort handler set, the item is already in its
// sorted place on return, and a selectable list may have selected it.
uint32_t CtlFrameListAddItem(uint32_t frameId, uint32_t styles, uint32_t code, FrameProc proc,
                             uintptr_t createParam) {
    ASSERTMSG(frameId, "frameId");
    CtlFrameListItemDesc desc = {styles, code, proc, createParam};
    uint32_t item = 0;
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_ADD, &desc, &item);
    return item;
}

// The code must belong to an item. In a selectable list the selection is moved or cleared before
// the item goes.
void CtlFrameListRemoveItem(uint32_t frameId, uint32_t code) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_REMOVE, CtlValueArg(code), nullptr);
}

void CtlFrameListClear(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
}

// Either output may be null, and the code is read only for the AFTER and BEFORE relations.
void CtlFrameListFindItem(uint32_t frameId, uint32_t relation, uint32_t code, uint32_t* itemId,
                          uint32_t* itemCode) {
    ASSERTMSG(frameId, "frameId");
    CtlFrameListFindMsg msg = {relation, code, itemId, itemCode};
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_FIND, &msg, nullptr);
}

// With A shown, B hidden and C shown, the item after A is C.
void CtlFrameListFindShownItem(uint32_t frameId, uint32_t relation, uint32_t code, uint32_t* itemId,
                               uint32_t* itemCode) {
    ASSERTMSG(frameId, "frameId");
    CtlFrameListFindMsg msg = {relation, code, itemId, itemCode};
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_FIND_SHOWN, &msg, nullptr);
}

uint32_t CtlFrameListGetItemFrameId(uint32_t frameId, uint32_t code) {
    ASSERTMSG(frameId, "frameId");
    uint32_t item = 0;
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_GET_ITEM, CtlValueArg(code), &item);
    return item;
}

// Zeroed first, so the caller has an empty rectangle if nothing answers. The result is in root
// coordinates.
void CtlFrameListGetItemRect(uint32_t frameId, uint32_t code, FrameRectF* rect) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(rect, "itemRect");
    *rect = {0, 0, 0, 0};
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_GET_RECT, CtlValueArg(code), rect);
}

uint32_t CtlFrameListIsEmpty(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    uint32_t empty = 0;
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_IS_EMPTY, nullptr, &empty);
    return empty;
}

uint32_t CtlFrameListIsItemShown(uint32_t frameId, uint32_t code) {
    ASSERTMSG(frameId, "frameId");
    uint32_t shown = 0;
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_IS_SHOWN, CtlValueArg(code), &shown);
    return shown;
}

// siblingCode is read only for AFTER and BEFORE, where it must name an existing item.
void CtlFrameListMoveItem(uint32_t frameId, uint32_t code, uint32_t relation,
                          uint32_t siblingCode) {
    ASSERTMSG(frameId, "frameId");
    CtlFrameListMoveMsg msg = {code, relation, siblingCode};
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_MOVE, &msg, nullptr);
}

// For a single item whose sort key changed. If several changed, call CtlFrameListSort, because
// placing one item relies on the others being in order. Without a sort handler it does nothing.
void CtlFrameListResortItem(uint32_t frameId, uint32_t code) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_PLACE, CtlValueArg(code), nullptr);
}

void CtlFrameListSort(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_SORT, nullptr, nullptr);
}

void CtlFrameListSetLayoutFunc(uint32_t frameId, CtlFrameListLayoutFunc func) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_SET_LAYOUT, reinterpret_cast<const void*>(func),
                 nullptr);
}

void CtlFrameListSetMeasureFunc(uint32_t frameId, CtlFrameListMeasureFunc func) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_SET_MEASURE, reinterpret_cast<const void*>(func),
                 nullptr);
}

// The list is sorted at once, and later additions are placed as they arrive. A key that changes
// afterwards is not noticed without a resort.
void CtlFrameListSetSortFunc(uint32_t frameId, CtlFrameListSortFunc func) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_SET_SORT, reinterpret_cast<const void*>(func), nullptr);
}

// Hiding the selected item of a selectable list first hands the selection on or clears it.
void CtlFrameListShowItem(uint32_t frameId, uint32_t code, uint32_t shown) {
    ASSERTMSG(frameId, "frameId");
    CtlFrameListShowMsg msg = {code, shown};
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_SHOW, &msg, nullptr);
}

// Only lists that run CtlFrameListSelectProc know the selection messages. The plain list ignores
// them.
void CtlFrameListClearSelection(uint32_t frameId) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_CLEAR_SELECTION, nullptr, nullptr);
}

// Check the return value before using the code: with nothing selected it can still be the code of
// the last selection. A plain list gives 0 for both.
uint32_t CtlFrameListGetSelection(uint32_t frameId, uint32_t* selectedCode) {
    ASSERTMSG(frameId, "frameId");
    ASSERTMSG(selectedCode, "selectedCode");
    CtlFrameListSelection selection = {0, 0};
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_GET_SELECTION, nullptr, &selection);
    *selectedCode = selection.code;
    return selection.hasSelection;
}

// The item must exist and be shown. The previous selection is cleared, with its notification,
// before the new item is looked up.
void CtlFrameListSetSelection(uint32_t frameId, uint32_t code) {
    ASSERTMSG(frameId, "frameId");
    FrameSendMsg(frameId, CTL_FRAMELIST_MSG_SET_SELECTION, CtlValueArg(code), nullptr);
}
