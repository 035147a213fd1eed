// The observer list: the games grouped into collapsible categories, one selection across all of
// them, and the card of the selected game under the list when there is room for it.
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/observe/obapi.h"

namespace {

constexpr uint32_t LIST_VIEW_STYLE = 0x20000;
constexpr uint32_t CONTENT_STYLE = 0x4000;
constexpr uint32_t CARD_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;

// Asks the category by message, since its label is private to it. The string stays empty if the
// frame does not answer.
std::u16string Label(uint32_t category) {
    std::u16string label;
    FrameSendMsg(category, OB_CATEGORY_MSG_LABEL, nullptr, &label);
    return label;
}

// The smaller code first; equal codes by their labels.
int CategoryAfter(uint32_t itemA, uint32_t itemB) {
    const uint32_t a = FrameGetChildCode(itemA), b = FrameGetChildCode(itemB);
    // Answers 1 when A belongs after B, else 0: codes 5 and 3 give 1, codes 3 and 5 give 0.
    if (a != b)
        return a > b;
    return Label(itemA) > Label(itemB);
}

// A list of lists: the outer frame list holds categories under their category codes, and each
// category holds games under their keys. Messages go down through ForEach or to one category, and
// the categories' notifications come back through ChildNotify.
class CObGameList : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const CtlViewPageDesc page = {CONTENT_STYLE, CtlFrameListSelectProc, 0};
        const uint32_t view =
            FrameCreate(m_frameId, LIST_VIEW_STYLE, OB_LIST_VIEW, UiCtlScrollViewProc,
                        reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameAddClass(view, UiCtlPanelBackground, 0);
        // Categories() looks up the page of the scroll view, so the view must have been created
        // before.
        CtlFrameListSetSortFunc(Categories(), CategoryAfter);
        FrameCreate(m_frameId, CARD_STYLE, OB_LIST_CARD, ObGameCardProc, 0, nullptr);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        const uint32_t card = FrameGetChild(m_frameId, OB_LIST_CARD);
        const FramePoint size = FrameMeasure(card, {msg->clientWidth, 0});
        float bottom = 0;
        // The card is shown only while it takes at most half the height. At 300 a card of 120 fits
        // under 150 and the list gets the upper 180; at 200 the limit is 100, so the card hides
        // and the list takes everything.
        if (size.y > msg->clientHeight / 2) {
            FrameShow(card, 0);
        } else {
            FrameShow(card, 1);
            FrameSetRect(card, {0, 0}, {msg->clientWidth, size.y});
            bottom = size.y;
        }
        FrameSetRect(FrameGetChild(m_frameId, OB_LIST_VIEW), {0, bottom},
                     {msg->clientWidth, msg->clientHeight - bottom});
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {msg->availWidth, msg->availHeight};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
        switch (hdr->msgId) {
        case OB_LIST_MSG_ADD:
            if (const auto* game = static_cast<const MissionObserveGame*>(arg))
                Add(*game);
            return true;
        case OB_LIST_MSG_KEYS:
            ASSERTMSG(out, "gameKeys");
            // The query and the vector are handed on untouched, and the categories append their
            // keys one after another.
            ForEach(
                [&](uint32_t category) { FrameSendMsg(category, OB_CATEGORY_MSG_KEYS, arg, out); });
            return true;
        case OB_LIST_MSG_REMOVE:
            Remove(value);
            return true;
        case OB_LIST_MSG_SELECT_FIRST: {
            uint32_t item = 0, code = 0, key = 0;
            // Only the first shown category is asked. The key stays 0 when there is none or when
            // it has no entry to select.
            CtlFrameListFindShownItem(Categories(), CTL_FRAMELIST_FIRST, 0, &item, &code);
            if (item)
                FrameSendMsg(item, OB_CATEGORY_MSG_SELECT_FIRST, nullptr, &key);
            if (out)
                *static_cast<uint32_t*>(out) = key;
            return true;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            return ChildNotify(*static_cast<const FrameNotifyMsg*>(arg));
        default:
            return false;
        }
    }

private:
    uint32_t Categories() const { return CtlViewGetPage(FrameGetChild(m_frameId, OB_LIST_VIEW)); }
    // Collects the category frames first and calls f afterwards, because f may remove the category
    // it is given, as Remove does. Removing during the walk would take away the code the next
    // search starts from.
    template <class F> void ForEach(F f) const {
        std::vector<uint32_t> items;
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(Categories(), CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            items.push_back(item);
            const uint32_t at = code;
            // Cleared so that a search without a result ends the loop.
            item = 0;
            CtlFrameListFindItem(Categories(), CTL_FRAMELIST_AFTER, at, &item, &code);
        }
        for (uint32_t category : items)
            f(category);
    }
    void Add(const MissionObserveGame& record) {
        const ObGame game = ObGameRead(record);
        // The category code comes from the game's category and event together, and is also the
        // item code in the outer list.
        const uint32_t code = ObGameCategoryCode(game.category, game.event);
        uint32_t category = CtlFrameListGetItemFrameId(Categories(), code);
        // Categories are made on demand, when their first game arrives.
        if (!category) {
            const std::u16string label = ObCategoryLabel(code, game.category, game.event);
            // The parameters point into the local label, which is enough because the category
            // copies the text while it is being created.
            const ObCategoryParams params = {code, label.c_str()};
            category = CtlFrameListAddItem(Categories(), 0, code, ObGameCategoryProc,
                                           reinterpret_cast<uintptr_t>(&params));
        }
        FrameSendMsg(category, OB_CATEGORY_MSG_ADD, &record, nullptr);
    }
    void Remove(uint32_t key) {
        // The key alone does not tell which category holds the game, so it goes to each of them.
        // One left empty is removed at once, so no bare header stays behind.
        ForEach([&](uint32_t category) {
            FrameSendMsg(category, OB_CATEGORY_MSG_REMOVE,
                         reinterpret_cast<const void*>(uintptr_t(key)), nullptr);
            uint32_t empty = 0;
            FrameSendMsg(category, OB_CATEGORY_MSG_IS_EMPTY, nullptr, &empty);
            if (empty)
                CtlFrameListRemoveItem(Categories(), FrameGetChildCode(category));
        });
        // When the selected game goes, the card is cleared and the parent is told key 0. The test
        // for 0 keeps a removal of key 0 from reporting a change while nothing is selected.
        if (key && key == m_selected)
            Selected(0);
    }
    // The one place where the selection changes: the key is stored, then the card is filled, then
    // the parent is told.
    void Selected(uint32_t key) {
        m_selected = key;
        FrameSendMsg(FrameGetChild(m_frameId, OB_LIST_CARD), OB_CARD_MSG_SHOW,
                     reinterpret_cast<const void*>(uintptr_t(key)), nullptr);
        FrameNotify(m_frameId, OB_LIST_NOTIFY_SELECTION, key, 0);
    }
    bool ChildNotify(const FrameNotifyMsg& note) {
        // The categories sit on the view's page, so what they send arrives from the view as an
        // item notification, with their own notification behind the pointer in param1.
        if (note.childCode != OB_LIST_VIEW || note.notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
            return false;
        const auto* item = reinterpret_cast<const FrameNotifyMsg*>(note.param1);
        if (!item)
            return true;
        switch (item->notifyId) {
        case OB_CATEGORY_NOTIFY_TAKE:
            // childCode is the category's item code in the outer list, which thereby marks the
            // category the selected game belongs to.
            CtlFrameListSetSelection(Categories(), item->childCode);
            break;
        case OB_CATEGORY_NOTIFY_SELECTED:
            Selected(uint32_t(item->param1));
            break;
        case OB_CATEGORY_NOTIFY_ACTIVATE:
            FrameNotify(m_frameId, OB_LIST_NOTIFY_ACTIVATE, 0, 0);
            break;
        case OB_CATEGORY_NOTIFY_TOGGLED:
            // The new state, 1 for expanded, is passed on; the parent uses this to renew the keys
            // for automatic picking.
            FrameNotify(m_frameId, OB_LIST_NOTIFY_TOGGLED, item->param1, 0);
            break;
        case OB_CATEGORY_NOTIFY_RESORT:
            CtlFrameListResortItem(Categories(), item->childCode);
            break;
        default:
            break;
        }
        return true;
    }

    // Key of the selected game, 0 for none. Remove compares against it to notice that the selected
    // game is gone.
    uint32_t m_selected = 0;
};

} // namespace

uint32_t ObGameListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CObGameList>(hdr, arg, out);
}
