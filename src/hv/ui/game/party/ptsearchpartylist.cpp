// The party search window's parties page: a column header over a scrolled list of the five
// listing categories, one selection across all of them, kept current from the party client's
// party search events.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptint.h"

namespace {

// Shows the party listings sorted into one category frame per kind and keeps a single selection
// over them all. Creation makes the categories, loads the known listings as a batch, picks a first
// selection and then registers for the search events. Each event is routed by the listing's kind,
// or sent to every category where the kind is unknown or all are affected. Whatever may change the
// number of visible rows is followed by ShowByCount, which hides empty categories. Selections made
// in a category come up through ChildNotify, and Select clears the previous category and tells the
// window.
constexpr uint32_t SEARCH_PARTY_LIST_VIEW_STYLE = 0x20000;
constexpr uint32_t SEARCH_PARTY_LIST_CONTENT_STYLE = 0x4000;
constexpr uint32_t HEADER_TEXT_STYLE = 3;
constexpr uint32_t PAGE_HEADER = 0;
constexpr uint32_t PAGE_VIEW = 1;
// Serves both as the end mark of PtUtilGetSearchListKind and as the kind of an empty selection, so
// it must never be a real category's number.
constexpr uint32_t NO_KIND = 5;

struct Column {
    uint32_t text, style;
};
// Titles from left to right. Entry i becomes child i + 1, because child 0 is the separator; the
// layout relies on these codes.
constexpr Column COLUMNS[4] = {
    {47766, 0x82000}, {47767, 0x84000}, {47768, 0x84000}, {47769, 0x82000}};

// The column header: a separator along its lower edge and the four column titles.
class CSearchHeader : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        FrameSetTextStyle(m_frameId, HEADER_TEXT_STYLE);
        FrameCreate(m_frameId, 0, 0, UiCtlSeparatorProc, 0, nullptr);
        for (uint32_t i = 0; i < 4; ++i) {
            const char16_t* text = TextEncode(COLUMNS[i].text);
            FrameCreate(m_frameId, COLUMNS[i].style, i + 1, CtlTextProc,
                        reinterpret_cast<uintptr_t>(&text), nullptr);
        }
    }
    // The first three columns have fixed widths and the last takes the rest. A header 400 wide
    // puts them at 38 to 238, 240 to 290 and 292 to 352, leaving 354 to 400 for the fourth. The
    // separator is placed first, while the rectangle still has its full width.
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
        FrameMarginsParams none = {};
        FramePlaceInMargins(FrameGetChild(m_frameId, 0),
                            FRAME_MARGINS_LOWER | FRAME_MARGINS_FULL_WIDTH, &m, &none);
        FrameMarginsInset(38, FRAME_MARGINS_LEFT, &m);
        const float widths[3] = {200, 50, 60};
        for (uint32_t i = 0; i < 3; ++i) {
            FrameMarginsParams fixed = {1, widths[i], 0, 0, 0, 0, 0};
            FramePlaceInMargins(FrameGetChild(m_frameId, i + 1),
                                FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_WIDTH,
                                &m, &fixed);
            FrameMarginsInset(2, FRAME_MARGINS_LEFT, &m);
        }
        FrameMarginsParams rest = {};
        FramePlaceInMargins(FrameGetChild(m_frameId, 4),
                            FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH, &m, &rest);
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {msg->availWidth, FrameGetFontHeight(m_frameId) + 6};
        return true;
    }
};

uint32_t SearchHeaderProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CSearchHeader>(hdr, arg, out);
}

// Holds the selection for all categories, since each category frame handles only its own rows.
// m_selected and m_selectedKind change together: id 0 goes with NO_KIND, a nonzero id with a real
// kind.
class CSearchPartyList : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        FrameCreate(m_frameId, 0, PAGE_HEADER, SearchHeaderProc, 0, nullptr);
        const CtlViewPageDesc page = {SEARCH_PARTY_LIST_CONTENT_STYLE, CtlFrameListProc, 0};
        const uint32_t view =
            FrameCreate(m_frameId, SEARCH_PARTY_LIST_VIEW_STYLE, PAGE_VIEW, UiCtlScrollViewProc,
                        reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameAddClass(view, UiCtlPanelBackground, 0);
        // The list and its categories live as long as the page: looked up once.
        m_list = CtlViewGetPage(view);
        const uint32_t list = m_list;
        // Here i is the place on screen and kind the item's code, so the display order can differ
        // from the numbering. The loop ends only when NO_KIND comes back.
        for (uint32_t i = 0;; ++i) {
            uint32_t kind = PtUtilGetSearchListKind(i);
            if (kind == NO_KIND)
                break;
            // The address of kind is good only for this turn of the loop, so the category has to
            // read it while it is being created.
            CtlFrameListAddItem(list, 0, kind, PartySearchCategoryProc,
                                reinterpret_cast<uintptr_t>(&kind));
            // Starts hidden; ShowByCount reveals the category once it has visible rows.
            CtlFrameListShowItem(list, kind, 0);
        }
        for (uint32_t kind = 0; kind < PT_SEARCH_CATEGORIES; ++kind)
            m_categories[kind] = CtlFrameListGetItemFrameId(list, kind);
        {
            // Nothing the rows' order reads changes while the batch goes in: one sort pass
            // reads each row's key once, where every placement would read its neighbours'.
            const CPtSearchSortPass pass;
            uint32_t index = 0;
            while (const PartyCliSearchEntry* entry = PartyCliSearchNext(&index)) {
                Add(*entry, true);
            }
            // Shown by their counts once the batch is in, not after every listing.
            for (uint32_t kind = 0; kind < PT_SEARCH_CATEGORIES; ++kind)
                ShowByCount(kind);
            // Batch adds leave the sorting to this message, which has to go out while the sort
            // pass is still alive.
            for (uint32_t kind = 0; kind < PT_SEARCH_CATEGORIES; ++kind)
                FrameSendMsg(Category(kind), PT_SEARCH_CATEGORY_MSG_SORT, nullptr, nullptr);
        }
        // The first listing in kind order, not in the order on screen.
        for (uint32_t kind = 0; kind < PT_SEARCH_CATEGORIES; ++kind) {
            if (!CtlFrameListIsItemShown(list, kind))
                continue;
            // Stays 0 if the category has nothing to select, and the search moves to the next
            // kind. The choice is stored without a notification; the window can ask for it with
            // PT_SEARCH_PAGE_MSG_GET_SELECTION.
            uint32_t first = 0;
            FrameSendMsg(Category(kind), PT_SEARCH_CATEGORY_MSG_SELECT_FIRST, nullptr, &first);
            if (first) {
                Select(kind, first, false);
                break;
            }
        }
        // Registered last, because the handlers go through Category, which asserts that the
        // category frames are known.
        for (uint32_t event :
             {UI_MSG_PARTY_SEARCH_ADD, UI_MSG_PARTY_SEARCH_OWN, UI_MSG_PARTY_SEARCH_REQUEST_IN,
              UI_MSG_PARTY_SEARCH_REQUEST_CLEAR, UI_MSG_PARTY_SEARCH_REQUEST_OUT,
              UI_MSG_PARTY_SEARCH_REMOVE, UI_MSG_PARTY_SEARCH_UPDATE})
            FrameRegisterMsg(m_frameId, event);
    }
    // Two rectangles are used because the header alone is inset, by the view's left border, to
    // line its columns up with the rows inside. Only the height it took is carried over: with a
    // page 300 high and a header of 18, the view gets y 0 to 282 at full width.
    bool OnLayout(const FrameLayoutMsg* msg) {
        const uint32_t view = FrameGetChild(m_frameId, PAGE_VIEW);
        FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
        FrameRectF head = m;
        FrameMarginsInset(FrameGetNonClientInsets(view).x1, FRAME_MARGINS_LEFT, &head);
        FrameMarginsParams none = {};
        FramePlaceInMargins(FrameGetChild(m_frameId, PAGE_HEADER),
                            FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH |
                                FRAME_MARGINS_TAKE_HEIGHT,
                            &head, &none);
        m.y2 = head.y2;
        FrameMarginsParams rest = {};
        FramePlaceInMargins(view, FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT, &m, &rest);
        return true;
    }
    // Measures in layout order: the header takes its height out of m first, so the view is
    // measured against what remains, while occupied gathers both.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        FrameRectF m = {0, 0, msg->availWidth, msg->availHeight};
        FramePoint occupied = {0, 0};
        FrameMarginsParams header = {}, view = {};
        FrameMeasureInMargins(FrameGetChild(m_frameId, PAGE_HEADER),
                              FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT,
                              &m, &occupied, &header);
        FrameMeasureInMargins(FrameGetChild(m_frameId, PAGE_VIEW),
                              FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH |
                                  FRAME_MARGINS_TAKE_HEIGHT,
                              &m, &occupied, &view);
        *msg->desired = occupied;
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        // Valid only for the events whose argument is a single number. An add passes a pointer to
        // an entry pointer and an update passes a structure, so those cases cast arg themselves.
        const auto* word = static_cast<const uint32_t*>(arg);
        switch (hdr->msgId) {
        case PT_SEARCH_PAGE_MSG_GET_SELECTION:
            ASSERTMSG(out, "selection");
            *static_cast<uint32_t*>(out) = m_selected;
            return true;
        case PT_SEARCH_PAGE_MSG_PARTY_SIZE:
            for (uint32_t kind = 0; kind < PT_SEARCH_CATEGORIES; ++kind)
                FrameSendMsg(Category(kind), PT_SEARCH_CATEGORY_MSG_COUNTS, arg, nullptr);
            return true;
        case PT_SEARCH_PAGE_MSG_FILTER:
            Refilter();
            return true;
        case UI_MSG_PARTY_SEARCH_ADD:
            if (arg && *static_cast<const PartyCliSearchEntry* const*>(arg))
                Add(**static_cast<const PartyCliSearchEntry* const*>(arg), false);
            return true;
        case UI_MSG_PARTY_SEARCH_OWN:
            // The new own id goes to every category, not just the one holding it, so that the
            // former own row can lose its mark. A null argument counts as id 0.
            for (uint32_t kind = 0; kind < PT_SEARCH_CATEGORIES; ++kind)
                FrameSendMsg(Category(kind), PT_SEARCH_CATEGORY_MSG_MARK, Value(word ? *word : 0),
                             nullptr);
            Refilter();
            return true;
        case UI_MSG_PARTY_SEARCH_REMOVE:
            if (word)
                Remove(*word);
            return true;
        case UI_MSG_PARTY_SEARCH_UPDATE:
            if (const auto* update = static_cast<const PartyCliSearchUpdate*>(arg);
                update && update->entry)
                Change(*update->entry, update->mask);
            return true;
        case UI_MSG_PARTY_SEARCH_REQUEST_IN:
        case UI_MSG_PARTY_SEARCH_REQUEST_CLEAR:
        case UI_MSG_PARTY_SEARCH_REQUEST_OUT:
            if (word)
                Marks(hdr->msgId, *word);
            return true;
        case FRAME_MSG_CHILD_NOTIFY:
            return ChildNotify(static_cast<const FrameNotifyMsg*>(arg));
        default:
            return false;
        }
    }

private:
    uint32_t List() const { return m_list; }
    // Asserts on a kind out of range, so callers that take the kind from a listing test it against
    // PT_SEARCH_CATEGORIES first.
    uint32_t Category(uint32_t kind) const {
        const uint32_t category = kind < PT_SEARCH_CATEGORIES ? m_categories[kind] : 0;
        ASSERTMSG(category, "categoryFrame");
        return category;
    }
    // Counts the visible rows, not all rows: a category whose listings are all filtered out
    // disappears with its heading. Call it after the change, never before.
    void ShowByCount(uint32_t kind) {
        uint32_t count = 0;
        FrameSendMsg(Category(kind), PT_SEARCH_CATEGORY_MSG_GET_SHOWN, nullptr, &count);
        CtlFrameListShowItem(List(), kind, count > 0 ? 1 : 0);
    }
    // With initial set, the row is added without a sort or a visibility check, and the caller owes
    // both once the batch is complete. Otherwise the category's visibility is updated at once.
    void Add(const PartyCliSearchEntry& entry, bool initial) {
        // Search id 0 names no listing, yet the server may send one under it: no row for it.
        if (!entry.searchId) {
            LOGMSGONCEA(2, "Party search: a listing under search id 0 is not shown");
            return;
        }
        if (entry.category >= PT_SEARCH_CATEGORIES)
            return; // a kind without a category
        const uint32_t record[2] = {entry.searchId, initial ? 1u : 0u};
        FrameSendMsg(Category(entry.category),
                     initial ? PT_SEARCH_CATEGORY_MSG_ADD_BATCH : PT_SEARCH_CATEGORY_MSG_ADD,
                     record, nullptr);
        if (!initial)
            ShowByCount(entry.category);
    }
    // Only the id is known, so the categories are asked in turn until one reports that it removed
    // the row. An unknown id changes nothing.
    void Remove(uint32_t searchId) {
        for (uint32_t kind = 0; kind < PT_SEARCH_CATEGORIES; ++kind) {
            uint32_t removed = 0;
            FrameSendMsg(Category(kind), PT_SEARCH_CATEGORY_MSG_REMOVE, Value(searchId), &removed);
            if (!removed)
                continue;
            ShowByCount(kind);
            if (m_selected == searchId) {
                // Cleared before the notification, so a receiver that asks for the selection at
                // once already gets 0.
                m_selected = 0;
                m_selectedKind = NO_KIND;
                FrameNotify(m_frameId, PT_SEARCH_PAGE_NOTIFY_SELECTION, 0, 0);
            }
            return;
        }
    }
    // Tries to update the row in the category the entry now names. If a listing went from kind 1
    // to 3, category 3 does not find it, so Remove takes it out of 1 and Add puts it into 3.
    // Remove also drops the selection if the moved listing had it. An entry with no valid category
    // is removed and not added again.
    void Change(const PartyCliSearchEntry& entry, uint32_t mask) {
        const bool own = entry.searchId == PartyCliSearchGetOwnId();
        const bool kindChanged = own && (mask & PARTY_SEARCH_CHANGED_CATEGORY);
        const bool flagsChanged = own && (mask & PARTY_SEARCH_CHANGED_VALUE_B);
        uint32_t found = 0;
        if (entry.category < PT_SEARCH_CATEGORIES) {
            const uint32_t record[2] = {entry.searchId, mask};
            FrameSendMsg(Category(entry.category), PT_SEARCH_CATEGORY_MSG_UPDATE_ONE, record,
                         &found);
        }
        if (kindChanged || !found) {
            Remove(entry.searchId);
            Add(entry, false);
        }
        // A changed VALUE_B of the own listing affects how the others are shown, so every category
        // updates all its rows, not just this one.
        if (flagsChanged)
            for (uint32_t kind = 0; kind < PT_SEARCH_CATEGORIES; ++kind)
                FrameSendMsg(Category(kind), PT_SEARCH_CATEGORY_MSG_UPDATE_ALL,
                             Value(PARTY_SEARCH_CHANGED_VALUE_B), nullptr);
    }
    // Turns a request event into flag bits for one row: an incoming request sends bits 1 with mask
    // 0, an outgoing one bits 2 with mask 0, and a clear sends bits 0 with mask 3, covering both.
    // The listing must still be known to the party client.
    void Marks(uint32_t event, uint32_t searchId) {
        const PartyCliSearchEntry* party = PartyCliGetSearchEntry(searchId);
        ASSERTMSG(party, "party");
        if (party->category >= PT_SEARCH_CATEGORIES)
            return;
        const uint32_t bits = event == UI_MSG_PARTY_SEARCH_REQUEST_IN    ? 1u
                              : event == UI_MSG_PARTY_SEARCH_REQUEST_OUT ? 2u
                                                                         : 0u;
        const uint32_t mask = event == UI_MSG_PARTY_SEARCH_REQUEST_CLEAR ? 3u : 0u;
        const uint32_t record[4] = {searchId, 1, bits, mask};
        FrameSendMsg(Category(party->category), PT_SEARCH_CATEGORY_MSG_CHANGED, record, nullptr);
        ShowByCount(party->category);
    }
    void Refilter() {
        for (uint32_t kind = 0; kind < PT_SEARCH_CATEGORIES; ++kind) {
            FrameSendMsg(Category(kind), PT_SEARCH_CATEGORY_MSG_FILTER, nullptr, nullptr);
            ShowByCount(kind);
        }
    }
    // Moves the selection, or clears it with NO_KIND and id 0. Going from listing 21 in kind 1 to
    // 25 in kind 4 sends 25 to category 4, then 0 to category 1. Within one kind the second
    // message is left out, since it would undo the first. The members are set before the window is
    // notified, so it reads the new state.
    void Select(uint32_t kind, uint32_t searchId, bool notify) {
        // The categories' own notices of what this changes are not the user's choice.
        m_selecting = true;
        if (kind != NO_KIND)
            FrameSendMsg(Category(kind), PT_SEARCH_CATEGORY_MSG_SELECT, Value(searchId), nullptr);
        if (m_selectedKind != NO_KIND && m_selectedKind != kind)
            FrameSendMsg(Category(m_selectedKind), PT_SEARCH_CATEGORY_MSG_SELECT, Value(0),
                         nullptr);
        m_selecting = false;
        m_selected = searchId;
        m_selectedKind = kind;
        if (notify)
            FrameNotify(m_frameId, PT_SEARCH_PAGE_NOTIFY_SELECTION, searchId, 0);
    }
    // Unwraps the list's item notification to reach the category's own one, whose childCode is the
    // kind. Returning true without acting means the notification was recognised but needs nothing
    // done.
    bool ChildNotify(const FrameNotifyMsg* note) {
        if (note->childCode != PAGE_VIEW || note->notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
            return false;
        const auto* item = reinterpret_cast<const FrameNotifyMsg*>(note->param1);
        if (!item || item->childCode >= PT_SEARCH_CATEGORIES)
            return true;
        if (item->notifyId == PT_SEARCH_CATEGORY_NOTIFY_OPEN) {
            FrameNotify(m_frameId, PT_SEARCH_PAGE_NOTIFY_OPEN, 0, 0);
        } else if (item->notifyId == PT_SEARCH_CATEGORY_NOTIFY_SELECTION) {
            const uint32_t searchId = uint32_t(item->param1);
            // A category reporting an empty selection matters only if it held the current one. If
            // kind 4 holds the selection, a 0 from kind 1 is ignored.
            if (m_selecting || (!searchId && item->childCode != m_selectedKind))
                return true;
            // A repeat of the current selection stops here, so the window is not notified twice
            // for one choice. An id of 0 becomes NO_KIND, which keeps the pair consistent.
            if (searchId != m_selected || item->childCode != m_selectedKind)
                Select(searchId ? item->childCode : NO_KIND, searchId, true);
        }
        return true;
    }

    uint32_t m_list = 0;
    // Category frames indexed by kind, not by place on screen; 0 until creation has looked them
    // up.
    uint32_t m_categories[PT_SEARCH_CATEGORIES] = {};
    uint32_t m_selected = 0;
    uint32_t m_selectedKind = NO_KIND;
    // True only while Select is sending to the categories; ChildNotify then drops their selection
    // notices, which would otherwise start another Select inside the first.
    bool m_selecting = false;
};

} // namespace

uint32_t PtSearchPartyListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CSearchPartyList>(hdr, arg, out);
}
