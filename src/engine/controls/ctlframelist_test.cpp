/*
 * These tests drive the frame list control through its public calls and check item placement,
 * measuring, hiding, sorting, selection and notifications. Items run ItemProc, which keeps a sort
 * key and logs the messages it gets, while the parent made by MakeParent records what the list
 * notifies. A typical test builds a list, adds items by child code, calls Step where rectangles or
 * layout matter, and then compares positions, code order or drained notes. The sort tests state
 * the tie rules exactly, and one of them checks a long list against a plain vector model.
 */
#include "engine/controls/ctltest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctlframelist_test {

namespace {

using namespace ctltest;

// An item 10 high and 30 wide whose user value is its create parameter (its sort key).
uint32_t ItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // There is no return here: after the key is stored, the create message still goes on to
    // LogProc and is logged like the others.
    if (hdr->msgId == FRAME_MSG_CREATE)
        FrameSetUserData(hdr->frameId, uint32_t(*static_cast<const uintptr_t*>(arg)));
    // The size ignores the available space, so expected heights are simply ten times the number of
    // items. Measuring returns before LogProc and never shows up in the log.
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {30, 10};
        return 0;
    }
    return LogProc(hdr, arg, out);
}

// This is a "goes after" test, not a three-way compare: it gives 1 only when a is strictly greater
// and 0 for less or equal. Ties therefore never ask for a swap.
int ByValue(uint32_t a, uint32_t b) {
    return FrameGetUserData(a) > FrameGetUserData(b);
}

// Every pair is a tie, so any movement under this function comes from the list's own tie handling.
int AllEqual(uint32_t, uint32_t) {
    return 0;
}

class CtlFrameList : public ControlTest {
protected:
    // Each call makes a new parent and overwrites m_parent. A test that makes two lists can then
    // reach only the second parent through the member.
    uint32_t MakeList(uint32_t styles, FrameProc proc = CtlFrameListProc) {
        m_parent = MakeParent();
        uint32_t list = FrameCreate(m_parent, styles, 1, proc, 0, nullptr);
        FrameSetRect(list, {0, 0}, {100, 100});
        return list;
    }
    uint32_t Add(uint32_t list, uint32_t code, uint32_t value = 0) {
        return CtlFrameListAddItem(list, 0, code, ItemProc, value);
    }
    // Walks the children from the first to the next until the relation call returns 0, so it gives
    // the list's present order and not the order of adding.
    std::vector<uint32_t> Order(uint32_t list) {
        std::vector<uint32_t> codes;
        for (uint32_t item = FrameGetRelation(list, 1, 0); item;
             item = FrameGetRelation(list, 5, item))
            codes.push_back(FrameGetChildCode(item));
        return codes;
    }
    // Returns the notifications raised by this list since the last call, as id and first
    // parameter. Reading drains the records of all frames, so a test can also call it just to
    // discard expected notes.
    std::vector<std::pair<uint32_t, uintptr_t>> Notes(uint32_t list) {
        std::vector<std::pair<uint32_t, uintptr_t>> out;
        for (const Note& n : m_notes) {
            if (n.child == list)
                out.push_back({n.id, n.param1});
        }
        m_notes.clear();
        return out;
    }
    using Notes_t = std::vector<std::pair<uint32_t, uintptr_t>>;
    uint32_t m_parent = 0;
};

TEST_F(CtlFrameList, StacksItemsDownwardAtFullWidthAndMeasuresTheirSum) {
    uint32_t list = MakeList(0);
    EXPECT_TRUE(CtlFrameListIsEmpty(list));
    EXPECT_EQ(FrameMeasure(list, {80, 0}).y, 0) << "an empty list";
    uint32_t a = Add(list, 1);
    uint32_t b = Add(list, 2);
    Step();
    // Positions count upward from the bottom edge: in a list 100 high the first item takes 90 to
    // 100 and the second 80 to 90.
    EXPECT_EQ(At(a), "0,90,100,100");
    EXPECT_EQ(At(b), "0,80,100,90");
    FramePoint size = FrameMeasure(list, {80, 0});
    EXPECT_EQ(size.x, 80) << "the available width";
    EXPECT_EQ(size.y, 20);
    uint32_t fit = MakeList(CTL_FRAMELIST_STYLE_FIT_WIDTH);
    Add(fit, 1);
    EXPECT_EQ(FrameMeasure(fit, {80, 0}).x, 30) << "the widest item";
    FrameRectF rect;
    CtlFrameListGetItemRect(list, 2, &rect);
    EXPECT_EQ(Rect(rect), "0,80,100,90");
}

TEST_F(CtlFrameList, HiddenItemsLeaveOrKeepTheirPlace) {
    // The same steps run with both styles. Without the style, item 2 moves up into the hidden
    // item's place; with it, the gap stays and item 2 keeps 80 to 90.
    for (uint32_t styles : {0u, CTL_FRAMELIST_STYLE_INCLUDE_HIDDEN}) {
        uint32_t list = MakeList(styles);
        Add(list, 1);
        uint32_t b = Add(list, 2);
        Step();
        CtlFrameListShowItem(list, 1, 0);
        Step();
        EXPECT_EQ(At(b), styles ? "0,80,100,90" : "0,90,100,100") << styles;
        EXPECT_FALSE(CtlFrameListIsItemShown(list, 1));
        uint32_t found = 0, code = 0;
        CtlFrameListFindShownItem(list, CTL_FRAMELIST_FIRST, 99, &found, &code);
        EXPECT_EQ(code, 2u) << "the first shown item; the code is ignored";
        // Unlike the shown-item search, this one counts hidden items: item 1 is hidden and is
        // still found before item 2.
        CtlFrameListFindItem(list, CTL_FRAMELIST_BEFORE, 2, &found, &code);
        EXPECT_EQ(code, 1u);
        CtlFrameListFindItem(list, CTL_FRAMELIST_AFTER, 2, &found, &code);
        EXPECT_EQ(found, 0u);
        FrameDestroy(m_parent);
    }
}

TEST_F(CtlFrameList, SortingIsStableAndAddsPlaceItems) {
    uint32_t list = MakeList(0);
    // Code 1 has key 3, code 2 has key 1, and so on. Keys 1, 2 and 3 each occur twice, which makes
    // a broken tie order visible.
    const uint32_t values[] = {3, 1, 2, 1, 3, 0, 2};
    for (uint32_t code = 1; code <= 7; ++code)
        Add(list, code, values[code - 1]);
    CtlFrameListSetSortFunc(list, ByValue);
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{6, 2, 4, 3, 7, 1, 5})) << "ties keep their order";
    Add(list, 8, 2);
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{6, 2, 4, 3, 7, 8, 1, 5}))
        << "placed after its equals";
    Add(list, 9, 9);
    EXPECT_EQ(Order(list).back(), 9u);
    // The list can't see a key change by itself; the resort call moves the item. With key 5, item
    // 6 goes from the front to between item 5 (key 3) and item 9 (key 9).
    FrameSetUserData(FrameGetChild(list, 6), 5);
    CtlFrameListResortItem(list, 6);
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{2, 4, 3, 7, 8, 1, 5, 6, 9}));

    uint32_t flat = MakeList(0);
    for (uint32_t code = 1; code <= 3; ++code)
        Add(flat, code);
    // Settles the layout caused by adding before the log is cleared, so the count below covers
    // only what setting the sort function causes.
    Step();
    T().log.clear();
    CtlFrameListSetSortFunc(flat, AllEqual);
    Step();
    EXPECT_EQ(Order(flat), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(Count(FrameGetChild(flat, 1), FRAME_MSG_LAYOUT), 0u)
        << "nothing moved, no new layout";
    Add(flat, 4);
    EXPECT_EQ(Order(flat).front(), 4u) << "an item equal to all goes first";
}

// A long sorted list takes new and re-sorted items where a walk along their neighbours puts
// them: the model below walks; the list must agree item for item, ties included.
TEST_F(CtlFrameList, ALongListPlacesItemsWhereTheWalkAlongTheirNeighboursWould) {
    uint32_t list = MakeList(0);
    CtlFrameListSetSortFunc(list, ByValue);
    struct Entry {
        uint32_t code, value;
    };
    std::vector<Entry> model;
    auto codes = [&] {
        std::vector<uint32_t> out;
        for (const Entry& e : model)
            out.push_back(e.code);
        return out;
    };
    for (uint32_t code = 1; code <= 300; ++code) {
        // The keys run from 0 to 40, so 300 items share each key seven or eight times and ties
        // occur everywhere in the list.
        const uint32_t value = (code * 7919u) % 41;
        Add(list, code, value);
        // The front is checked first: an item not greater than the first goes before it, even on a
        // tie. Elsewhere a new item lands behind its equals.
        if (!model.empty() && !(value > model.front().value)) {
            model.insert(model.begin(), {code, value});
        } else {
            size_t at = model.size();
            while (at > 0 && model[at - 1].value > value)
                --at;
            model.insert(model.begin() + long(at), {code, value});
        }
    }
    ASSERT_EQ(Order(list), codes());
    // The chosen items go in turn to the lowest, the highest and a middle key, which forces long
    // moves in both directions.
    for (uint32_t code : {150u, 3u, 299u, 77u, 1u, 200u}) {
        for (uint32_t value : {0u, 40u, 20u}) {
            FrameSetUserData(FrameGetChild(list, code), value);
            CtlFrameListResortItem(list, code);
            size_t at = 0;
            while (model[at].code != code)
                ++at;
            model[at].value = value;
            // Forward first, past strictly smaller keys, stopping ahead of equals. Only if that
            // does not move the item does it walk back past strictly greater keys, stopping behind
            // equals.
            size_t to = at;
            while (to + 1 < model.size() && value > model[to + 1].value)
                ++to;
            if (to == at) {
                while (to > 0 && model[to - 1].value > value)
                    --to;
            }
            // The target index was found with the item still in place. After a forward walk the
            // erase shifts the passed entries down by one, so inserting at the same index puts the
            // item just behind the last one passed.
            const Entry moved = model[at];
            model.erase(model.begin() + long(at));
            model.insert(model.begin() + long(to), moved);
            ASSERT_EQ(Order(list), codes()) << "code " << code << " to " << value;
        }
    }
}

TEST_F(CtlFrameList, SelectionMovesToANeighbourWhenKept) {
    uint32_t list = MakeList(CTL_FRAMELIST_STYLE_KEEP_SELECTION | CTL_FRAMELIST_STYLE_AUTO_SELECT,
                             CtlFrameListSelectProc);
    Add(list, 1);
    EXPECT_EQ(Notes(list), (Notes_t{{8, 1}})) << "the first item is selected";
    Add(list, 2);
    Add(list, 3);
    EXPECT_TRUE(Notes(list).empty()) << "later items are not";
    CtlFrameListSetSelection(list, 1);
    EXPECT_TRUE(Notes(list).empty()) << "selecting the selected item raises nothing";
    // Removing the selected item reports the loss of item 1 first and then the gain of item 2.
    CtlFrameListRemoveItem(list, 1);
    EXPECT_EQ(Notes(list), (Notes_t{{7, 1}, {8, 2}})) << "the next shown item";
    CtlFrameListSetSelection(list, 3);
    Notes(list);
    CtlFrameListShowItem(list, 3, 0);
    EXPECT_EQ(Notes(list), (Notes_t{{7, 3}, {8, 2}})) << "the last: the previous shown item";
    // Item 3 still exists but is hidden, so it can't take over and the selection ends empty.
    CtlFrameListRemoveItem(list, 2);
    EXPECT_EQ(Notes(list), (Notes_t{{7, 2}})) << "no other shown item: cleared";
    uint32_t code = 0;
    EXPECT_FALSE(CtlFrameListGetSelection(list, &code));
    EXPECT_EQ(Count(FrameGetChild(list, 3), 71), 1u) << "items hear when they gain the selection";
    EXPECT_EQ(Count(FrameGetChild(list, 3), 70), 1u) << "and when they lose it";
    EXPECT_DEATH(CtlFrameListSetSelection(list, 3), "FrameIsShown");
}

TEST_F(CtlFrameList, ItemNotificationsPassOnOrSelect) {
    uint32_t plain = MakeList(0);
    uint32_t item = Add(plain, 5);
    uint32_t seenItem = 0;
    // The parent's recording hook is copied before its slot is overwritten, so the new hook can
    // hand each message on and notes are still recorded.
    Hook record = T().hooks[m_parent];
    T().hooks[m_parent] = [&, record](const FrameMsgHdr* hdr, const void* arg, void* out) {
        const FrameNotifyMsg* n = static_cast<const FrameNotifyMsg*>(arg);
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM)
            seenItem = reinterpret_cast<const FrameNotifyMsg*>(n->param1)->frameId;
        return record(hdr, arg, out);
    };
    FrameNotify(item, 9, 1, 2);
    EXPECT_EQ(seenItem, item) << "the item's record is passed on";

    uint32_t select = MakeList(0, CtlFrameListSelectProc);
    uint32_t a = Add(select, 1);
    Add(select, 2);
    // The item's ids and the list's ids differ in meaning: 7 from an item asks for selection and
    // the list answers with 8, while 6 from an item makes the list report 7.
    FrameNotify(a, 7, 0, 0);
    EXPECT_EQ(Notes(select), (Notes_t{{8, 1}})) << "an item asks to be selected";
    FrameNotify(a, 6, 0, 0);
    EXPECT_EQ(Notes(select), (Notes_t{{7, 1}})) << "and to be dropped";
    CtlFrameListFindMsg bad = {4, 0, nullptr, nullptr};
    EXPECT_DEATH(FrameSendMsg(select, CTL_FRAMELIST_MSG_FIND, &bad, nullptr), "msg.relation");
}

} // namespace

} // namespace ctlframelist_test
