// The party search window's heroes page and the member list both its hero and henchman pages
// are made of.
#include <algorithm>

#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptint.h"

namespace {

// Keeps a scrolled, selectable list in line with a changing set of members. A derived class names
// the members, the marked ones, the row proc and the events to follow; the base creates the view,
// fills it through Sync, then registers the events, each of which leads back to Sync. Row
// notifications are translated into the page's own selection and open notifications, so the window
// need not know the list inside.
constexpr uint32_t SEARCH_HERO_LIST_VIEW_STYLE = 0x20000;
constexpr uint32_t SEARCH_HERO_LIST_CONTENT_STYLE = 0x1C000;
constexpr uint32_t CHILD_VIEW = 0;

class CSearchHeroList : public PtSearchMemberList {
protected:
    void Members(std::vector<uint32_t>* ids) const override {
        uint32_t at = 0;
        while (const CharCliHeroData* hero = CharCliHeroEnumData(&at))
            ids->push_back(hero->hero);
    }
    // A hero counts as marked while its data holds a nonzero agentId; a hero without data is
    // unmarked.
    bool Marked(uint32_t id) const override {
        const CharCliHeroData* hero = CharCliHeroDataFind(id);
        return hero && hero->agentId;
    }
    FrameProc RowProc() const override { return PartySearchHeroEntryProc; }
    bool Follows(uint32_t msgId) const override {
        return msgId == UI_MSG_CHAR_HERO_DATA_ADD || msgId == UI_MSG_CHAR_HERO_ACTIVATE ||
               msgId == UI_MSG_CHAR_HERO_DEACTIVATE || PtUtilIsPartyChangeEvent(msgId);
    }
    void Register() const override {
        for (uint32_t event :
             {UI_MSG_CHAR_HERO_DATA_ADD, UI_MSG_CHAR_HERO_ACTIVATE, UI_MSG_CHAR_HERO_DEACTIVATE})
            FrameRegisterMsg(m_frameId, event);
        PtUtilRegisterPartyEvents(m_frameId);
    }
};

} // namespace

// The view has to exist before Sync, which finds the list through it.
void PtSearchMemberList::OnCreate(uintptr_t) {
    const CtlViewPageDesc page = {SEARCH_HERO_LIST_CONTENT_STYLE, CtlFrameListSelectProc, 0};
    const uint32_t view =
        FrameCreate(m_frameId, SEARCH_HERO_LIST_VIEW_STYLE, CHILD_VIEW, UiCtlScrollViewProc,
                    reinterpret_cast<uintptr_t>(&page), nullptr);
    FrameAddClass(view, UiCtlPanelBackground, 0);
    Sync();
    Register();
}

bool PtSearchMemberList::OnLayout(const FrameLayoutMsg* msg) {
    FrameSetRect(FrameGetChild(m_frameId, CHILD_VIEW), {0, 0},
                 {msg->clientWidth, msg->clientHeight});
    return true;
}

bool PtSearchMemberList::OnMeasure(const FrameMeasureMsg* msg) {
    *msg->desired =
        FrameMeasure(FrameGetChild(m_frameId, CHILD_VIEW), {msg->availWidth, msg->availHeight});
    return true;
}

bool PtSearchMemberList::OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
    if (hdr->msgId == PT_SEARCH_PAGE_MSG_GET_SELECTION) {
        ASSERTMSG(out, "selection");
        // Answers 0 when nothing is selected.
        uint32_t code = 0;
        *static_cast<uint32_t*>(out) = CtlFrameListGetSelection(List(), &code) ? code : 0;
        return true;
    }
    if (hdr->msgId == PT_SEARCH_PAGE_MSG_PARTY_SIZE)
        return true; // the rows show no sizes
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
        const auto* note = static_cast<const FrameNotifyMsg*>(arg);
        if (note->childCode != CHILD_VIEW)
            return false;
        if (note->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED)
            FrameNotify(m_frameId, PT_SEARCH_PAGE_NOTIFY_SELECTION, note->param1, 0);
        else if (note->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED)
            FrameNotify(m_frameId, PT_SEARCH_PAGE_NOTIFY_SELECTION, 0, 0);
        else if (note->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // An item notification wraps the row's own one, whose address is in param1. Only a
            // double click is passed on from here, as a request to open.
            const auto* item = reinterpret_cast<const FrameNotifyMsg*>(note->param1);
            if (item && item->notifyId == PT_SEARCH_ENTRY_NOTIFY_DOUBLE_CLICK)
                FrameNotify(m_frameId, PT_SEARCH_PAGE_NOTIFY_OPEN, 0, 0);
        }
        return true;
    }
    if (Follows(hdr->msgId)) {
        Sync();
        return true;
    }
    return false;
}

uint32_t PtSearchMemberList::List() const {
    return CtlViewGetPage(FrameGetChild(m_frameId, CHILD_VIEW));
}

// Compares the list with the current members and touches only the differences, so rows that stay
// keep their frames. With 3, 5, 7 listed and 5, 7, 9 wanted, row 3 is removed, row 9 is added, and
// 5, 7 and 9 all get their mark again.
void PtSearchMemberList::Sync() {
    const uint32_t list = List();
    std::vector<uint32_t> ids;
    Members(&ids);
    std::vector<uint32_t> listed;
    uint32_t item = 0, code = 0;
    CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
    while (item) {
        listed.push_back(code);
        // The search continues from the last code, so removals wait until the walk is over. The
        // code is copied because the call also writes to it, and item is zeroed so that a search
        // finding nothing ends the loop.
        const uint32_t at = code;
        item = 0;
        CtlFrameListFindItem(list, CTL_FRAMELIST_AFTER, at, &item, &code);
    }
    for (uint32_t id : listed)
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            CtlFrameListRemoveItem(list, id);
    for (uint32_t id : ids) {
        uint32_t row = CtlFrameListGetItemFrameId(list, id);
        // The id serves twice: as the item's code, by which later syncs find the row, and as the
        // create parameter the row builds its name from.
        if (!row)
            row = CtlFrameListAddItem(list, 0, id, RowProc(), id);
        FrameSendMsg(row, PT_SEARCH_MEMBER_MSG_MARK,
                     reinterpret_cast<const void*>(uintptr_t(Marked(id) ? 1 : 0)), nullptr);
    }
}

uint32_t PtSearchHeroListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CSearchHeroList>(hdr, arg, out);
}
