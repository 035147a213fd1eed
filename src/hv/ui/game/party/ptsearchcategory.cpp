// A category of the party search window's parties tab: a group header with the category's name
// and counts over a selectable list of party rows, the item code of each row its search id.
// Closing the group is remembered in a preference flag per category.
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptint.h"

namespace {

constexpr uint32_t SEARCH_CATEGORY_HEADER_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t SEARCH_CATEGORY_LIST_STYLE = 0x4200;
constexpr uint32_t TEXT_HEADER = 57884;             // {name, total}
constexpr uint32_t TEXT_HEADER_FILTERED = 57885;    // {name, shown, total}
constexpr uint32_t SEARCH_CATEGORY_PREF_FLAGS = 44; // past the categories' flags: none

struct CategoryRow {
    uint32_t name;
    uint32_t prefFlag;
};
// Indexed by kind. The flags do not follow the kinds throughout: 0 to 3 have 39 to 42, but 4 has
// 38, so a flag has to be looked up and not calculated.
constexpr CategoryRow CATEGORIES[PT_SEARCH_CATEGORIES] = {
    {57782, 39}, {57784, 40}, {57785, 41}, {57786, 42}, {57833, 38}};

// A kind outside the table gets the value past the flags, which trips the assertion instead of
// reading or writing a foreign preference.
uint32_t CategoryPrefFlag(uint32_t type) {
    const uint32_t flag =
        type < PT_SEARCH_CATEGORIES ? CATEGORIES[type].prefFlag : SEARCH_CATEGORY_PREF_FLAGS;
    ASSERTMSG(flag != SEARCH_CATEGORY_PREF_FLAGS, "prefFlag != PREF_FLAGS");
    return flag;
}

// Both request marks first, then sent only, then received only, then the rest.
uint32_t RequestRank(uint32_t searchId) {
    // Set A holds the listings that asked the own party and set B those it has asked. A listing in
    // B alone gets 1, one in A alone gets 2.
    const bool in = PartyCliSearchInSetA(searchId), out = PartyCliSearchInSetB(searchId);
    return in && out ? 0 : out ? 1 : in ? 2 : 3;
}

struct SortKey {
    uint32_t rank;
    uint32_t order;
    // False for a row whose listing has left the table. Its order is then a mere 0 and must not be
    // compared.
    bool listed;
    uint32_t stamp; // the pass it was read in
};

// Reads the key live: the row's item code is its search id, and request sets and listing table are
// asked with it. The stamp stays 0 and is set by the caller that keeps the key.
SortKey ReadKey(uint32_t item) {
    const uint32_t searchId = FrameGetChildCode(item);
    const PartyCliSearchEntry* entry = PartyCliGetSearchEntry(searchId);
    return {RequestRank(searchId), entry ? entry->valueJ : 0, entry != nullptr, 0};
}

// A sort or a placement compares each row many times, and nothing it reads (request sets,
// listings) changes while it runs: during such a pass a row's key is read once, by frame id.
class CSortPass {
public:
    // Passes can be nested, and only the outermost takes a new stamp. An inner pass goes on with
    // the keys already read, so request sets and listings must not change while an outer one is
    // open.
    static void Begin() {
        if (s_depth++)
            return;
        // Stamps wrap after 2^32 passes: every kept key is forgotten then.
        if (!++s_stamp) {
            // A cleared key has stamp 0, and counting starts again at 1, so no cleared key can
            // look as if it had been read in the running pass.
            s_keys.assign(s_keys.size(), SortKey{});
            s_stamp = 1;
        }
    }
    // The keys are left in place. The next outermost pass has another stamp and so reads them
    // afresh.
    static void End() { --s_depth; }

    static SortKey Key(uint32_t item) {
        if (!s_depth)
            return ReadKey(item);
        // The table is indexed by frame id and grows to the highest one asked for. New places have
        // stamp 0, which a running pass never has, so they are read on first use.
        if (item >= s_keys.size())
            s_keys.resize(item + 1, SortKey{});
        SortKey& key = s_keys[item];
        if (key.stamp != s_stamp) {
            key = ReadKey(item);
            key.stamp = s_stamp;
        }
        return key;
    }

private:
    // Shared by all categories, as are the stamp and the keys; a frame id stands for one row
    // whichever list it is in.
    static inline uint32_t s_depth = 0;
    static inline uint32_t s_stamp = 0;
    static inline std::vector<SortKey> s_keys;
};

// Tells the list whether row A belongs below row B. Rank decides first: a received request (2)
// goes below a sent one (1). In equal ranks order 25 goes below order 24, and rows without a
// listing count as equal.
int SortAfter(uint32_t itemA, uint32_t itemB) {
    const SortKey a = CSortPass::Key(itemA), b = CSortPass::Key(itemB);
    if (a.rank != b.rank)
        return a.rank > b.rank;
    return a.listed && b.listed && a.order > b.order;
}

// Works on messages from its parent: they add, remove, reorder, filter or select rows, and
// selections and double clicks go back up as notifications. Two counts are kept in step with the
// list, all rows and those that pass the filter, and the header text is made from them.
class CPartySearchCategory : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        // The parameter points to the kind, which is copied at once, so the creator's variable
        // need not outlive the call.
        const auto* type = reinterpret_cast<const uint32_t*>(createParam);
        ASSERTMSG(type, "msg.createParam");
        m_type = *type;
        const uint32_t header = FrameCreate(
            m_frameId, SEARCH_CATEGORY_HEADER_STYLE, PT_SEARCH_CATEGORY_HEADER,
            UiCtlGroupHeaderProc, reinterpret_cast<uintptr_t>(TextEncode(Name())), nullptr);
        const uint32_t list =
            FrameCreate(m_frameId, SEARCH_CATEGORY_LIST_STYLE, PT_SEARCH_CATEGORY_LIST,
                        CtlFrameListSelectProc, 0, nullptr);
        FrameSetMouseFlags(list, 0, FRAME_MOUSE_FLAGS_DEFAULT);
        // Set while the list is still empty, so that every row added later is placed by it.
        CtlFrameListSetSortFunc(list, SortAfter);
        // The flag stands for closed, so a category whose flag was never set starts open.
        const bool closed = PrefGetFlag(CategoryPrefFlag(m_type)) != 0;
        FrameSendMsg(header, UI_GROUP_MSG_SET_OPEN,
                     reinterpret_cast<const void*>(uintptr_t(!closed)), nullptr);
        FrameShow(list, closed ? 0 : 1);
        FrameSetMouseFlags(m_frameId, 0, FRAME_MOUSE_FLAGS_DEFAULT);
        UpdateHeader();
        // Without this the category would not hear of the all-languages preference, and its rows
        // would keep their old filter state.
        FrameRegisterMsg(m_frameId, PREF_MSG_FLAG_CHANGED);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        const uint32_t header = Header(), list = List();
        const FramePoint head = FrameMeasure(header, {msg->clientWidth, 0});
        // Vertical positions count from the bottom. With a height of 100 and a header of 20 the
        // header goes to 80 and the list fills 0 to 80.
        FrameSetRect(header, {0, msg->clientHeight - head.y}, {msg->clientWidth, head.y});
        // A frame lower than its header gives the list no height instead of a negative one.
        const float rest = msg->clientHeight > head.y ? msg->clientHeight - head.y : 0;
        FrameSetRect(list, {0, 0}, {msg->clientWidth, rest});
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        FramePoint size = FrameMeasure(Header(), {msg->availWidth, 0});
        // A closed group is as high as its header alone, which is why opening or closing it has to
        // report a change of size.
        if (FrameIsShown(List()))
            size.y += FrameMeasure(List(), {msg->availWidth, 0}).y;
        *msg->desired = {msg->availWidth, size.y};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        // Messages use the argument in two ways. Remove, select and mark carry the number itself,
        // while add and changed carry a pointer to the search id, so a sender has to use the form
        // its message expects.
        const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
        const auto* id = static_cast<const uint32_t*>(arg);
        switch (hdr->msgId) {
        case PT_SEARCH_CATEGORY_MSG_ADD:
        case PT_SEARCH_CATEGORY_MSG_ADD_BATCH:
            if (id)
                Add(*id);
            // A batch leaves the header text as it was. After the last row the sender needs a
            // message that rewrites it, such as sort or filter.
            if (hdr->msgId == PT_SEARCH_CATEGORY_MSG_ADD)
                UpdateHeader();
            return true;
        case PT_SEARCH_CATEGORY_MSG_MARK:
            m_marked = value;
            ForEach([](uint32_t entry) {
                // Has the form of the record in Changed, with no mark bits set, so each row loses
                // both of its marks.
                const uint32_t record[4] = {FrameGetChildCode(entry), 1, 0, 3};
                FrameSendMsg(entry, PT_SEARCH_PARTY_MSG_MARKERS, record, nullptr);
                FrameSendMsg(entry, PT_SEARCH_PARTY_MSG_REFRESH, nullptr, nullptr);
            });
            // Ranks come from the request sets and not from the marks on the rows, so the sets
            // have to be up to date before this message is sent.
            Sort();
            UpdateHeader();
            return true;
        case PT_SEARCH_CATEGORY_MSG_COUNTS:
            ForEach([](uint32_t entry) {
                FrameSendMsg(entry, PT_SEARCH_PARTY_MSG_COUNT, nullptr, nullptr);
            });
            return true;
        case PT_SEARCH_CATEGORY_MSG_SORT:
            Sort();
            UpdateHeader();
            return true;
        // Answers how many rows pass the filter. Closing the group does not lower the number.
        case PT_SEARCH_CATEGORY_MSG_GET_SHOWN:
            ASSERTMSG(out, "countUnfiltered");
            *static_cast<uint32_t*>(out) = m_countUnfiltered;
            return true;
        // Answers 0 when this category has no such row, so a sender that does not know the kind
        // can ask one category after another.
        case PT_SEARCH_CATEGORY_MSG_REMOVE:
            ASSERTMSG(out, "wasRemoved");
            *static_cast<uint32_t*>(out) = Remove(value) ? 1 : 0;
            return true;
        case PT_SEARCH_CATEGORY_MSG_SELECT_FIRST: {
            uint32_t item = 0, code = 0;
            // Rows hidden by the filter are passed over. When none is left the answer is 0 and the
            // selection is not touched.
            CtlFrameListFindShownItem(List(), CTL_FRAMELIST_FIRST, 0, &item, &code);
            if (item)
                CtlFrameListSetSelection(List(), code);
            if (out)
                *static_cast<uint32_t*>(out) = item ? code : 0;
            return true;
        }
        case PT_SEARCH_CATEGORY_MSG_CHANGED:
            if (id)
                Changed(*id);
            return true;
        // An id that is missing or hidden here leaves the selection as it is. Zero, and not an
        // unknown id, clears it.
        case PT_SEARCH_CATEGORY_MSG_SELECT:
            if (value && CtlFrameListIsItemShown(List(), value))
                CtlFrameListSetSelection(List(), value);
            else if (!value)
                CtlFrameListClearSelection(List());
            return true;
        case PT_SEARCH_CATEGORY_MSG_UPDATE_ALL:
            ForEach([value](uint32_t entry) {
                FrameSendMsg(entry, PT_SEARCH_PARTY_MSG_UPDATE,
                             reinterpret_cast<const void*>(uintptr_t(value)), nullptr);
            });
            return true;
        case PT_SEARCH_CATEGORY_MSG_FILTER:
            Refilter();
            UpdateHeader();
            return true;
        case PT_SEARCH_CATEGORY_MSG_UPDATE_ONE: {
            const auto* words = static_cast<const uint32_t*>(arg);
            // The first word is the search id and the second the value handed to the row. The
            // answer tells whether the row is in this category.
            const uint32_t entry = words ? CtlFrameListGetItemFrameId(List(), words[0]) : 0;
            if (entry)
                FrameSendMsg(entry, PT_SEARCH_PARTY_MSG_UPDATE,
                             reinterpret_cast<const void*>(uintptr_t(words[1])), nullptr);
            if (out)
                *static_cast<uint32_t*>(out) = entry ? 1 : 0;
            return true;
        }
        case FRAME_MSG_CHILD_NOTIFY:
            return ChildNotify(static_cast<const FrameNotifyMsg*>(arg));
        case PREF_MSG_FLAG_CHANGED:
            // Showing every language changes what the filter hides.
            if (arg && *static_cast<const uint32_t*>(arg) == PT_PREF_SEARCH_ALL_LANGUAGES) {
                Refilter();
                UpdateHeader();
            }
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t Header() const { return FrameGetChild(m_frameId, PT_SEARCH_CATEGORY_HEADER); }
    uint32_t List() const { return FrameGetChild(m_frameId, PT_SEARCH_CATEGORY_LIST); }
    uint32_t Name() const {
        return m_type < PT_SEARCH_CATEGORIES ? CATEGORIES[m_type].name : PT_TEXT_NONE;
    }
    // Goes from row to row by item code. The function must not remove the row it is given, because
    // the next search starts from that row's code.
    template <class F> void ForEach(F f) const {
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(List(), CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            const uint32_t at = code;
            f(item);
            item = 0;
            CtlFrameListFindItem(List(), CTL_FRAMELIST_AFTER, at, &item, &code);
        }
    }
    // Other districts' parties are hidden in territory 2 unless asked for, or unless a request
    // links them with the own party.
    static bool Filtered(uint32_t searchId) { return CFilter().Hides(searchId); }
    // The filter's settings, read once for a pass over many rows.
    class CFilter {
    public:
        // What is compared is the language, so a listing from another district with the same
        // language stays visible. A listing that is not in the table is not hidden.
        bool Hides(uint32_t searchId) const {
            if (!m_active)
                return false;
            const PartyCliSearchEntry* party = PartyCliGetSearchEntry(searchId);
            return party && party->districtLanguage != m_language &&
                   !PartyCliSearchInSetA(searchId) && !PartyCliSearchInSetB(searchId);
        }

    private:
        // Both settings are read when the object is created, so it should live no longer than one
        // pass; after a change of preference a new one is needed.
        bool m_active = PtUtilIsTerritory2() && !PrefGetFlag(PT_PREF_SEARCH_ALL_LANGUAGES);
        uint32_t m_language = MissionCliGetDistrictLanguage();
    };
    void Add(uint32_t searchId) {
        // A second add of the same id ends here, which keeps the counts from rising twice.
        if (!PartyCliGetSearchEntry(searchId) || CtlFrameListGetItemFrameId(List(), searchId))
            return; // unknown or listed: the rows read the table
        {
            // The new row is compared with many others while the list finds its place; the block
            // ends the pass as soon as it stands.
            const CPtSearchSortPass pass;
            CtlFrameListAddItem(List(), 0, searchId, PartySearchEntryProc,
                                reinterpret_cast<uintptr_t>(&searchId));
        }
        ++m_countTotal;
        // The row starts out shown, so it is either hidden or counted. Hiding it without this
        // choice would make the header claim too many.
        if (Filtered(searchId))
            CtlFrameListShowItem(List(), searchId, 0);
        else
            ++m_countUnfiltered;
    }
    bool Remove(uint32_t searchId) {
        if (!CtlFrameListGetItemFrameId(List(), searchId))
            return false;
        ASSERTMSG(m_countTotal, "m_countTotal");
        --m_countTotal;
        // Has to be asked before the row is removed, since afterwards its state can no longer be
        // read.
        if (CtlFrameListIsItemShown(List(), searchId))
            --m_countUnfiltered;
        CtlFrameListRemoveItem(List(), searchId);
        if (m_marked == searchId)
            m_marked = 0;
        UpdateHeader();
        return true;
    }
    void Changed(uint32_t searchId) {
        const uint32_t entry = CtlFrameListGetItemFrameId(List(), searchId);
        if (!entry || !PartyCliGetSearchEntry(searchId))
            return;
        // The third word holds the marks: 1 for set A, 2 for set B, so a listing with requests in
        // both directions gives 3.
        const uint32_t record[4] = {searchId, 1,
                                    (PartyCliSearchInSetA(searchId) ? 1u : 0u) |
                                        (PartyCliSearchInSetB(searchId) ? 2u : 0u),
                                    3};
        FrameSendMsg(entry, PT_SEARCH_PARTY_MSG_MARKERS, record, nullptr);
        FrameSendMsg(entry, PT_SEARCH_PARTY_MSG_REFRESH, nullptr, nullptr);
        {
            // An outermost pass starts with a new stamp, so the changed rank or order is read
            // again and not taken from an earlier sort.
            const CPtSearchSortPass pass;
            CtlFrameListResortItem(List(), searchId);
        }
        // A request lifts the filter for a listing in another language, so a change of marks can
        // bring a hidden row back or hide it again.
        Show(searchId, !Filtered(searchId));
        UpdateHeader();
    }
    void Sort() {
        const CPtSearchSortPass pass;
        CtlFrameListSort(List());
    }
    void Show(uint32_t searchId, bool shown) {
        const bool was = CtlFrameListIsItemShown(List(), searchId) != 0;
        // Returning on an equal state keeps the count right when the same state is asked for
        // twice.
        if (was == shown)
            return;
        CtlFrameListShowItem(List(), searchId, shown ? 1 : 0);
        m_countUnfiltered += shown ? 1 : -1;
    }
    // The rows are read at once (they are the list's children, in its order) and only those
    // whose state changes are shown or hidden: the list tells its size once per change anyway.
    void Refilter() {
        // Counted anew from zero, since a row may pass the filter without any change to its shown
        // state.
        m_countUnfiltered = 0;
        const uint32_t list = List();
        // The first call has no buffer and gives the number of rows, which sizes the vector; the
        // second fills it.
        std::vector<uint32_t> entries(FrameGetChildIds(list, nullptr, 0));
        FrameGetChildIds(list, entries.data(), uint32_t(entries.size()));
        const CFilter filter;
        for (const uint32_t entry : entries) {
            const uint32_t code = FrameGetChildCode(entry);
            const bool shown = !filter.Hides(code);
            if (shown != (FrameIsShown(entry) != 0))
                CtlFrameListShowItem(list, code, shown ? 1 : 0);
            m_countUnfiltered += shown ? 1 : 0;
        }
    }
    void UpdateHeader() {
        // Copied first, because the name is a parameter of another encoding call and must not
        // depend on what TextEncode returned.
        const std::u16string name(TextEncode(Name()));
        // With 2 of 5 rows passing the filter the header gets the name, 2 and 5. With all 5
        // passing, or with no rows at all, it gets the name and the total.
        const char16_t* text =
            m_countUnfiltered < m_countTotal
                ? TextEncodeParams(TEXT_HEADER_FILTERED, TEXT_PARAM_CODED1, name.c_str(),
                                   TEXT_PARAM_NUM1, m_countUnfiltered, TEXT_PARAM_NUM1 + 1,
                                   m_countTotal, 0)
                : TextEncodeParams(TEXT_HEADER, TEXT_PARAM_CODED1, name.c_str(), TEXT_PARAM_NUM1,
                                   m_countTotal, 0);
        FrameSendMsg(Header(), UI_GROUP_MSG_SET_NAME, text, nullptr);
    }
    bool ChildNotify(const FrameNotifyMsg* note) {
        if (note->childCode == PT_SEARCH_CATEGORY_HEADER &&
            note->notifyId == UI_GROUP_NOTIFY_OPEN) {
            const bool open = note->param1 != 0;
            // The header reports open and the flag means closed, so the value is turned round.
            PrefSetFlag(CategoryPrefFlag(m_type), open ? 0 : 1);
            FrameShow(List(), open ? 1 : 0);
            // The parent has to measure again, because the desired height now includes the list or
            // leaves it out.
            FrameNotifySizeChanged(m_frameId);
            return true;
        }
        if (note->childCode != PT_SEARCH_CATEGORY_LIST)
            return false;
        // A lost selection goes up as search id 0, a new one as the row's search id, both with the
        // same notification.
        if (note->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED)
            FrameNotify(m_frameId, PT_SEARCH_CATEGORY_NOTIFY_SELECTION, 0, 0);
        else if (note->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED)
            FrameNotify(m_frameId, PT_SEARCH_CATEGORY_NOTIFY_SELECTION, note->param1, 0);
        else if (note->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // The list wraps what a row reports: the first parameter points to the row's own
            // notification, and a double click in it goes up as a request to open.
            const auto* item = reinterpret_cast<const FrameNotifyMsg*>(note->param1);
            if (item && item->notifyId == PT_SEARCH_ENTRY_NOTIFY_DOUBLE_CLICK)
                FrameNotify(m_frameId, PT_SEARCH_CATEGORY_NOTIFY_OPEN, 0, 0);
        }
        return true;
    }

    // Outside the table until OnCreate sets it; Name gives no text for such a value.
    uint32_t m_type = PT_SEARCH_CATEGORIES;
    uint32_t m_marked = 0;
    uint32_t m_countTotal = 0;
    // Rows that pass the filter. It equals the number of shown rows and does not exceed the total.
    uint32_t m_countUnfiltered = 0;
};

} // namespace

// Lets code outside this unit hold a pass open over several steps by scope. Passes started inside
// it, as by Add or Sort, then share the keys already read.
CPtSearchSortPass::CPtSearchSortPass() {
    CSortPass::Begin();
}

CPtSearchSortPass::~CPtSearchSortPass() {
    CSortPass::End();
}

uint32_t PartySearchCategoryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CPartySearchCategory>(hdr, arg, out);
}
