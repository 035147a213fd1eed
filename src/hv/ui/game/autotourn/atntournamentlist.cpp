// The tournament list: every tournament the mission client holds, ordered by start time, then
// id, with the detail pane of the selected one below. The list keeps its selection across
// rebuilds; a tournament that is gone hands the selection to its neighbour.
#include <algorithm>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/autotourn/atnapi.h"
#include "hv/ui/game/autotourn/atnconst.h"
#include "hv/ui/game/autotourn/atnrecord.h"
#include "hv/ui/game/controls/gmctlselection.h"

namespace {

// Shows the client's tournaments as a sorted list with a detail pane below it, and reports
// selection and opening to the parent. A rebuild reconciles the entry frames with the client's
// records instead of starting afresh, while the registration marks are updated by a message of
// their own. A mouse press travels upwards: the entry notifies the frame list, the list reports
// the selection, and the tournament list points the pane at that id and notifies its parent. An
// entry's child code is its tournament id, and sorting, removal and marking all depend on that.
constexpr uint32_t DETAIL_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t LIST_STYLE =
    CTL_FRAMELIST_STYLE_KEEP_SELECTION | CTL_FRAMELIST_STYLE_AUTO_SELECT;
constexpr uint32_t TOURNAMENT_LIST_PANEL_FLAGS = 1; // the bordered-panel look
constexpr uint32_t LINE_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_VCENTER;
constexpr uint32_t NAME_FORMAT = 64;
constexpr uint32_t MARK_TEXT_STYLE = 2;
constexpr uint32_t TEXT_REGISTERED = 65453;
constexpr uint32_t ENTRY_NOTIFY_SELECT = 7; // asks the list to select the entry
constexpr uint32_t ENTRY_NOTIFY_OPEN = 9;
constexpr uint32_t PLACE_BOTTOM_FULL =
    FRAME_MARGINS_LOWER | FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT;

template <class T> T* TournamentListInstance(const FrameMsgHdr* hdr) {
    // Gives null while the frame has no object yet, so each message handler below tests the result
    // before using it.
    return hdr->param && *hdr->param ? static_cast<T*>(UiCtlInstanceGet(hdr)) : nullptr;
}

uint32_t First(uint32_t list) {
    return FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0);
}

uint32_t StartOf(uint32_t tournId) {
    AtnTournament t;
    // A tournament the client no longer holds counts as starting at 0 and so sorts to the front.
    return AtnTournamentGet(tournId, &t) ? t.startTime : 0;
}

// Nonzero when entry a sorts after entry b: later start, then larger id.
int SortEntries(uint32_t a, uint32_t b) {
    const uint32_t idA = FrameGetChildCode(a), idB = FrameGetChildCode(b);
    const uint32_t startA = StartOf(idA), startB = StartOf(idB);
    // With equal starts the id decides: ids 5 and 3 compare as 5 > 3, so 5 goes after 3. The start
    // times are looked up on each comparison, so a changed start counts as soon as the item is
    // sorted again.
    return startA != startB ? startA > startB : idA > idB;
}

// One line of the list: a selection frame over the full area, the tournament's name, and a
// registration mark that exists only while it is needed.
class Entry : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const uint32_t selection =
            FrameCreate(m_frameId, 0, ATN_ENTRY_SELECTION, GmCtlSelectionProc, 0, nullptr);
        FrameSetDepth(selection, -1);
        const uint32_t name =
            FrameCreate(m_frameId, LINE_STYLE, ATN_ENTRY_NAME, CtlTextProc, 0, nullptr);
        FrameSendMsg(name, CTLTEXT_MSG_SET_FLAGS,
                     reinterpret_cast<const void*>(uintptr_t(NAME_FORMAT)), nullptr);
        // Has to follow the creation of both children, because Look finds them by their codes and
        // skips those that are missing.
        Look(false);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        *msg->desired = {msg->availWidth, ATN_ENTRY_HEIGHT};
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        if (const uint32_t selection = FrameGetChild(m_frameId, ATN_ENTRY_SELECTION))
            FrameSetAnchoredRect(selection, {0, 0}, {msg->clientWidth, msg->clientHeight}, 6);
        // Name and mark share one rectangle with 4 units free on each side: at a width of 200 it
        // starts at 4 and is 192 wide. The mark is often absent, so each child is looked up first.
        for (uint32_t code : {ATN_ENTRY_NAME, ATN_ENTRY_MARK}) {
            if (const uint32_t child = FrameGetChild(m_frameId, code))
                FrameSetAnchoredRect(child, {4, 0}, {msg->clientWidth - 8, msg->clientHeight}, 6);
        }
    }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        if (msg->button != 0)
            return;
        // The id is copied because the selection notice runs handlers that may destroy this entry;
        // after it, neither the object nor its members may be touched until the frame is known to
        // be valid.
        const uint32_t frameId = m_frameId;
        // Selecting comes before opening, since the open notice carries no id and the receiver
        // relies on the selection it has just been told about.
        FrameNotify(frameId, ENTRY_NOTIFY_SELECT, 0, 0);
        if ((msg->doubleClick & 1) && FrameIsValid(frameId))
            FrameNotify(frameId, ENTRY_NOTIFY_OPEN, 0, 0);
    }

    void OnMouseHover(uint32_t hover) override {
        if (const uint32_t selection = FrameGetChild(m_frameId, ATN_ENTRY_SELECTION))
            FrameSendMsg(selection, GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED,
                         reinterpret_cast<const void*>(uintptr_t(hover != 0)), nullptr);
    }

    // Switches the text colour and the selection frame together, so the two cannot disagree.
    void Look(bool selected) {
        const uint32_t color = selected ? ATN_ENTRY_COLOR_SELECTED : ATN_ENTRY_COLOR;
        if (const uint32_t name = FrameGetChild(m_frameId, ATN_ENTRY_NAME))
            CtlTextSetColor(name, &color);
        if (const uint32_t selection = FrameGetChild(m_frameId, ATN_ENTRY_SELECTION))
            FrameSendMsg(selection, GM_CTL_SELECTION_MSG_SET_ACTIVE,
                         reinterpret_cast<const void*>(uintptr_t(selected)), nullptr);
        m_selected = selected;
    }
    void Fill(const MissionCliTournament& record) {
        // Only the id is kept, not the record, and the name line is looked up again by that id.
        // The record need not outlive the call.
        m_tournId = record.id;
        if (const uint32_t name = FrameGetChild(m_frameId, ATN_ENTRY_NAME))
            CtlTextSetText(name, AtnTournamentNameLine(m_tournId));
    }
    void Mark(bool registered) {
        const uint32_t mark = FrameGetChild(m_frameId, ATN_ENTRY_MARK);
        // Nothing happens when the mark already matches, so the message can be sent repeatedly
        // without piling up frames.
        if (registered && !mark) {
            const uint32_t made =
                FrameCreate(m_frameId, LINE_STYLE, ATN_ENTRY_MARK, CtlTextProc, 0, nullptr);
            FrameSetTextStyle(made, MARK_TEXT_STYLE);
            CtlTextSetText(made, TextEncode(TEXT_REGISTERED));
            // The new frame has no rectangle until the next layout. Removing the mark needs none,
            // because the name's rectangle does not depend on it.
            FrameInvalidateLayout(m_frameId);
        } else if (!registered && mark) {
            FrameDestroy(mark);
        }
    }

private:
    uint32_t m_tournId = 0;
    bool m_selected = false;
};

// Owns the detail pane and the scrolling view whose page is the frame list. The entries belong to
// that page, so they are reached through List() and not as children of this frame.
class TournamentList : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        FrameCreate(m_frameId, DETAIL_STYLE, ATN_LIST_DETAIL, AtnTournamentDetailProc, 0, nullptr);
        // The page description lives on the stack, so its address is good only during the
        // FrameCreate call below.
        const CtlViewPageDesc page = {LIST_STYLE, CtlFrameListSelectProc, 0};
        const uint32_t view = FrameCreate(m_frameId, VIEW_STYLE, ATN_LIST_VIEW, UiCtlViewProc,
                                          reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameAddClass(view, UiCtlFrameArtProc, TOURNAMENT_LIST_PANEL_FLAGS);
        // Set while the list is still empty, so that every entry added later is placed by start
        // time and id.
        CtlFrameListSetSortFunc(List(), SortEntries);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        const uint32_t detail = FrameGetChild(m_frameId, ATN_LIST_DETAIL);
        if (detail) {
            const FramePoint size = FrameMeasure(detail, {msg->clientWidth, msg->clientHeight});
            // The pane may take at most half the height. At a height of 400, a pane of 200 is
            // shown and one of 201 is hidden, which leaves the whole area to the list.
            const bool fits = size.y <= msg->clientHeight / 2;
            FrameShow(detail, fits);
            if (fits) {
                // Placing the pane takes its height out of the margins, and the inset below adds a
                // gap of one font height before the list fills the rest.
                FramePlaceInMargins(detail, PLACE_BOTTOM_FULL, &margins, nullptr);
                FrameMarginsInset(FrameGetFontHeight(m_frameId), FRAME_MARGINS_LOWER, &margins);
            }
        }
        if (const uint32_t view = FrameGetChild(m_frameId, ATN_LIST_VIEW))
            FramePlaceInMargins(view, PLACE_FILL, &margins, nullptr);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode != ATN_LIST_VIEW)
            return;
        if (msg->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            Selected(uint32_t(msg->param1));
        } else if (msg->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            // The pane is not cleared here; the parent learns about the lost selection through an
            // id of 0.
            m_selectedTournId = 0;
            FrameNotify(m_frameId, ATN_LIST_NOTIFY_SELECTED, 0, 0);
        } else if (msg->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && msg->param1) {
            // The list wraps a notice from one of its entries: the outer message's first parameter
            // points to the entry's own message.
            const auto* item = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
            if (item->notifyId == ENTRY_NOTIFY_OPEN)
                FrameNotify(m_frameId, ATN_LIST_NOTIFY_OPEN, 0, 0);
        }
    }

    // Brings the entries in line with the client in a fixed order: remove what is gone, add or
    // refill the rest, then select a first entry if the list was empty. Entries that survive keep
    // their frames, and the selection with them.
    void Rebuild() {
        const uint32_t list = List();
        if (!list)
            return;
        if (!MissionCliTournCount()) {
            // With no tournaments left there is nothing to compare, so the list is emptied in one
            // step.
            CtlFrameListClear(list);
            Detail(ATN_DETAIL_MSG_REFRESH, 0);
            return;
        }
        // Must be read before entries are added, because it decides below whether a first
        // selection is due.
        const bool wasEmpty = CtlFrameListIsEmpty(list) != 0;
        std::vector<const MissionCliTournament*> records;
        uint32_t cursor = 0;
        while (const MissionCliTournament* record = MissionCliTournEnum(&cursor)) {
            // Id 0 stands for none in the list, the pane and the window.
            if (record->id)
                records.push_back(record);
        }
        // This order serves the binary search below only; the order on screen comes from
        // SortEntries.
        std::sort(records.begin(), records.end(),
                  [](const MissionCliTournament* a, const MissionCliTournament* b) {
                      return a->id < b->id;
                  });
        // Ids are collected first and removed afterwards, since removing an item during the walk
        // would break the step to its next sibling.
        std::vector<uint32_t> gone;
        for (uint32_t item = First(list); item;
             item = FrameGetRelation(list, FRAME_REL_NEXT, item)) {
            const uint32_t id = FrameGetChildCode(item);
            // With records 2, 5 and 9, an item with id 7 lands on 9; the ids differ, so 7 is gone.
            // An id above 9 lands on the end, which has to be tested before it is dereferenced.
            const auto at = std::lower_bound(
                records.begin(), records.end(), id,
                [](const MissionCliTournament* r, uint32_t value) { return r->id < value; });
            if (at == records.end() || (*at)->id != id)
                gone.push_back(id);
        }
        for (uint32_t id : gone)
            CtlFrameListRemoveItem(list, id);
        for (const MissionCliTournament* record : records) {
            uint32_t item = CtlFrameListGetItemFrameId(list, record->id);
            if (!item)
                item = CtlFrameListAddItem(list, 0, record->id, AtnTournamentEntryProc, 0);
            // Existing entries are refilled too, because their name or date may have changed since
            // the last rebuild.
            FrameSendMsg(item, ATN_ENTRY_MSG_FILL, record, nullptr);
            // A changed start time moves the entry; refilling alone would leave it at its old
            // place.
            CtlFrameListResortItem(list, record->id);
        }
        if (wasEmpty) {
            // Only tournament id 0 (never listed) may have come: then there is nothing to select.
            uint32_t first = 0, code = 0;
            CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &first, &code);
            // The code handed over is the tournament id, as entries are keyed by it.
            if (first)
                CtlFrameListSetSelection(list, code);
        }
        // Comes last, so that the pane also shows new data when the selected tournament stayed the
        // same.
        Detail(ATN_DETAIL_MSG_REFRESH, 0);
    }
    // Separate from Rebuild: a new entry carries no mark until this has run, so a rebuild that may
    // add entries should be followed by it.
    void Marks() {
        const uint32_t list = List();
        for (uint32_t item = list ? First(list) : 0; item;
             item = FrameGetRelation(list, FRAME_REL_NEXT, item)) {
            // Instance 0 means that the player has no party in that tournament.
            const uint32_t own = MissionCliTournGetOwnInstance(FrameGetChildCode(item));
            FrameSendMsg(item, ATN_ENTRY_MSG_MARK,
                         reinterpret_cast<const void*>(uintptr_t(own != 0)), nullptr);
        }
    }

private:
    uint32_t List() const {
        const uint32_t view = FrameGetChild(m_frameId, ATN_LIST_VIEW);
        return view ? CtlViewGetPage(view) : 0;
    }
    void Detail(uint32_t msg, uintptr_t value) {
        if (const uint32_t detail = FrameGetChild(m_frameId, ATN_LIST_DETAIL))
            FrameSendMsg(detail, msg, reinterpret_cast<const void*>(value), nullptr);
    }
    void Selected(uint32_t tournId) {
        // An entry may still be listed after its tournament has left the client. Selecting it
        // counts as selecting nothing, and the parent is told 0.
        m_selectedTournId = MissionCliTournGet(tournId) ? tournId : 0;
        if (m_selectedTournId) {
            Detail(ATN_DETAIL_MSG_SET, m_selectedTournId);
            // The set message stores only the id, so the texts appear with this refresh.
            Detail(ATN_DETAIL_MSG_REFRESH, 0);
            // Another tournament can make the pane taller or shorter, and with it change whether
            // it still fits into half the height.
            FrameInvalidateLayout(m_frameId);
        }
        FrameNotify(m_frameId, ATN_LIST_NOTIFY_SELECTED, m_selectedTournId, 0);
    }

    uint32_t m_selectedTournId = 0;
};

} // namespace

uint32_t AtnTournamentEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    Entry* entry = TournamentListInstance<Entry>(hdr);
    switch (hdr->msgId) {
    case ATN_ENTRY_MSG_NORMAL:
    case ATN_ENTRY_MSG_SELECTED:
        // Both looks share one path, and the message id itself tells which one is wanted.
        if (entry)
            entry->Look(hdr->msgId == ATN_ENTRY_MSG_SELECTED);
        return 1;
    case ATN_ENTRY_MSG_FILL:
        // The argument points to the client's record and is used only during this call.
        if (entry && arg)
            entry->Fill(*static_cast<const MissionCliTournament*>(arg));
        return 1;
    case ATN_ENTRY_MSG_MARK:
        if (entry)
            entry->Mark(reinterpret_cast<uintptr_t>(arg) != 0);
        return 1;
    default:
        return UiCtlInstanceProc<Entry>(hdr, arg, out);
    }
}

uint32_t AtnTournamentListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Null before the list's object exists; rebuild and mark requests are then accepted and
    // dropped.
    TournamentList* list = TournamentListInstance<TournamentList>(hdr);
    switch (hdr->msgId) {
    case ATN_LIST_MSG_REBUILD:
        if (list)
            list->Rebuild();
        return 1;
    case ATN_LIST_MSG_MARKS:
        if (list)
            list->Marks();
        return 1;
    default:
        return UiCtlInstanceProc<TournamentList>(hdr, arg, out);
    }
}
