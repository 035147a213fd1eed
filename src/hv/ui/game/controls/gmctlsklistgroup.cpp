/*
 * Routes messages between a skill list above and the entry frames below, keeping little state of
 * its own. The entries' data stays in the item frames and is read back by message. The group
 * remembers just the title, sort key, entry count, open state, agent and view, and hands the last
 * two to each entry as it is added. A new selection is made in the frame list, whose notification
 * then starts the activation that goes up to the parent. The grid functions at the end arrange the
 * items in the two tile views, and both work from the size of the first item.
 */
#include "hv/ui/game/controls/gmctlsklistgroup.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"

namespace {

// Equals no real mode, so the first SET_VIEW with 0, 1 or 2 differs from m_view and gets past the
// early return in SetView.
constexpr uint32_t SK_LIST_GROUP_VIEW_NONE = SKILL_LIST_VIEW_MODES;
constexpr uint32_t HEADER_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t ENTRIES_STYLE = 0x8300;
constexpr uint32_t SK_LIST_GROUP_EDGE_LEFT = 4, SK_LIST_GROUP_EDGE_UPPER = 0x10;
constexpr uint32_t PLACE_TOP = 304, SK_LIST_GROUP_PLACE_FILL = 96, PLACE_TILE = 148;
// Bounds skills as well as copies, because each takes 16 bits of the item code.
constexpr uint32_t MAX_COPIES = 1u << 16;

// Packs the copy index into the upper 16 bits and the skill into the lower 16, so each pair has
// its own code: skill 5, copy 2 gives 5 + 2 x 65536 = 131077. Copy 0 has the bare skill as its
// code, which SelectSkill relies on.
uint32_t ItemCode(uint32_t skill, uint32_t copy) {
    ASSERTMSG(skill < (1u << 16), "skillId < (1 << 16)");
    ASSERTMSG(copy < (1u << 16), "copyIndex < (1 << 16)");
    return skill + copy * GM_CTL_SKILL_LIST_COPY_STEP;
}

// Measures only the first item and lets it stand for the rest, so the grid expects tiles of equal
// size. The early return also keeps items[0] from being read in an empty list.
FramePoint TileSize(const uint32_t* items, uint32_t count, float width, float height) {
    if (!count)
        return {0, 0};
    return FrameMeasure(items[0], {width, height});
}

class SkillListGroup : public CtlInstance {
public:
    // Builds the group closed: m_expanded is still 0, so the header shows closed and the entry
    // list is hidden until SET_EXPANDED arrives. The title is copied into m_title because
    // SetHeaderText encodes it again after each change of the count.
    void OnCreate(uintptr_t param) {
        const auto* create = reinterpret_cast<const GmCtlSkillListGroupCreate*>(param);
        ASSERTMSG(create, "msg.createParam");
        if (create->title)
            m_title = create->title;
        m_sortKey = create->sortKey;
        // Without a title no header child exists. Header() then gives 0, and the code that uses
        // the header has to test for that.
        if (!m_title.empty()) {
            const uint32_t header = FrameCreate(
                m_frameId, HEADER_STYLE, GM_CTL_SKILL_LIST_GROUP_HEADER, UiCtlGroupHeaderProc,
                reinterpret_cast<uintptr_t>(m_title.c_str()), nullptr);
            FrameSendMsg(header, UI_GROUP_MSG_SET_OPEN, Value(m_expanded), nullptr);
        }
        const uint32_t entries =
            FrameCreate(m_frameId, ENTRIES_STYLE, GM_CTL_SKILL_LIST_GROUP_ENTRIES,
                        CtlFrameListSelectProc, 0, nullptr);
        // Set before the first entry can be added, so that each insertion already has the group's
        // order.
        CtlFrameListSetSortFunc(entries, create->compare);
        FrameShow(entries, m_expanded);
        SetHeaderText();
    }
    // Header and entries share one margins rectangle, so the order matters: the header is placed
    // first, then the left side is indented, then the entries fill what remains. OnMeasure has to
    // follow the same steps, or the measured height will not fit the layout.
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        const uint32_t header = Header();
        if (header)
            FramePlaceInMargins(header, PLACE_TOP, &margins, nullptr);
        if (FrameIsShown(Entries())) {
            if (header)
                FrameMarginsInset(GM_CTL_SKILL_LIST_GROUP_INDENT, SK_LIST_GROUP_EDGE_LEFT,
                                  &margins);
            FramePlaceInMargins(Entries(), SK_LIST_GROUP_PLACE_FILL, &margins, nullptr);
        }
        return true;
    }
    // Takes the full width offered and gets only the height from the children. The entries are
    // measured with PLACE_TOP, not the fill placement of OnLayout, to learn the height they need.
    // A closed group counts its header alone, and a closed group without a header comes out 0
    // high.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        FrameRectF margins = {0, 0, msg->availWidth, msg->availHeight};
        FramePoint occupied = {0, 0};
        const uint32_t header = Header();
        if (header)
            FrameMeasureInMargins(header, PLACE_TOP, &margins, &occupied, nullptr);
        if (FrameIsShown(Entries())) {
            if (header)
                FrameMarginsInset(GM_CTL_SKILL_LIST_GROUP_INDENT, SK_LIST_GROUP_EDGE_LEFT,
                                  &margins);
            FrameMeasureInMargins(Entries(), PLACE_TOP, &margins, &occupied, nullptr);
        }
        *msg->desired = {msg->availWidth, occupied.y};
        return true;
    }
    // Returns true for the group's own messages and false for the rest. Child notifications also
    // return false, although OnChild has acted on them.
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        const uintptr_t value = reinterpret_cast<uintptr_t>(arg);
        switch (hdr->msgId) {
        case GM_CTL_SKILL_LIST_GROUP_MSG_CLEAR_SELECTION:
            CtlFrameListClearSelection(Entries());
            return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_SELECT_FIRST:
            SelectFirst();
            return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_ADD:
            Add(*static_cast<const GmCtlSkillListEntry*>(arg));
            return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_REMOVE:
            Remove(uint32_t(value));
            return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_IS_EMPTY:
            ASSERTMSG(out, "isEmpty");
            *static_cast<uint32_t*>(out) = CtlFrameListIsEmpty(Entries());
            return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_GET_TITLE:
            ASSERTMSG(out, "title");
            // Cleared first so that a group without a header answers with an empty title instead
            // of the caller's old text.
            static_cast<std::u16string*>(out)->clear();
            if (uint32_t header = Header())
                FrameSendMsg(header, UI_GROUP_MSG_GET_NAME, nullptr, out);
            return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_GET_SELECTION:
            ASSERTMSG(out, "selection");
            *static_cast<GmCtlSkillListEntry*>(out) = Selection();
            return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_COUNT_COPIES:
            ASSERTMSG(out, "copyCount");
            *static_cast<uint32_t*>(out) = CountCopies(uint32_t(value));
            return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_GET_ENTRIES:
            ASSERTMSG(out, "skillEntries");
            AppendEntries(static_cast<std::vector<GmCtlSkillListEntry>*>(out));
            return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_KEY:
            ASSERTMSG(out, "sortCode");
            *static_cast<int32_t*>(out) = m_sortKey;
            return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_SELECT_SKILL:
            SelectSkill(uint32_t(value));
            return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_SET_AGENT:
            // Entries hear of the agent only when it changes; those added later get the stored
            // value in Add.
            if (m_agent != uint32_t(value)) {
                m_agent = uint32_t(value);
                ToEntries(GM_CTL_SKILL_LIST_ENTRY_MSG_SET_AGENT, m_agent);
            }
            return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_SET_VIEW:
            SetView(uint32_t(value));
            return true;
        case GM_CTL_SKILL_LIST_GROUP_MSG_SET_EXPANDED:
            // Reduces the value to 0 or 1, since SetExpanded compares it with m_expanded and a
            // different non-zero value would look like a change.
            SetExpanded(value ? 1 : 0);
            return true;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return false;
        default:
            return false;
        }
    }

private:
    uint32_t Header() const { return FrameGetChild(m_frameId, GM_CTL_SKILL_LIST_GROUP_HEADER); }
    uint32_t Entries() const { return FrameGetChild(m_frameId, GM_CTL_SKILL_LIST_GROUP_ENTRIES); }
    void SetHeaderText() {
        const uint32_t header = Header();
        if (!header)
            return;
        FrameSendMsg(header, UI_GROUP_MSG_SET_NAME,
                     TextEncodeParams(GM_CTL_SKILL_LIST_TEXT_HEADER, TEXT_PARAM_CODED1,
                                      m_title.c_str(), TEXT_PARAM_NUM1, m_entryCount, 0),
                     nullptr);
    }
    // Probes copy 0, 1, 2 and so on until a code has no frame. This counts correctly only while
    // the copies have no gaps, which Add and Remove ensure. With items 5 and 65541 present, skill
    // 5 stops at 131077 and gives 2. Skill 0 and skills of 65536 or more give 0, and the range
    // tests come first so that ItemCode's assertions are not reached.
    uint32_t CountCopies(uint32_t skill) const {
        uint32_t copies = 0;
        while (skill && skill < MAX_COPIES && copies < MAX_COPIES &&
               CtlFrameListGetItemFrameId(Entries(), ItemCode(skill, copies)))
            ++copies;
        return copies;
    }
    // The next sibling is looked up after the message returns, so an entry must not be destroyed
    // while it handles one.
    void ToEntries(uint32_t msg, uintptr_t value) {
        for (uint32_t item = FrameGetRelation(Entries(), FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelation(Entries(), FRAME_REL_NEXT, item))
            FrameSendMsg(item, msg, Value(value), nullptr);
    }
    // The number of existing copies is the next free index, so the new code follows on without a
    // gap. The skill must be below 65536, or ItemCode asserts.
    void Add(const GmCtlSkillListEntry& entry) {
        const uint32_t code = ItemCode(entry.skill, CountCopies(entry.skill));
        const uint32_t style = FrameTestStyles(m_frameId, GM_CTL_SKILL_LIST_STYLE_COMPACT)
                                   ? GM_CTL_SKILL_LIST_STYLE_COMPACT
                                   : 0;
        const uint32_t item = CtlFrameListAddItem(Entries(), style, code, GmCtlSkillListEntryProc,
                                                  reinterpret_cast<uintptr_t>(&entry));
        // Agent and view are otherwise sent only when they change, so a new entry would miss the
        // current values without these two messages.
        FrameSendMsg(item, GM_CTL_SKILL_LIST_ENTRY_MSG_SET_AGENT, Value(m_agent), nullptr);
        FrameSendMsg(item, GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW, Value(m_view), nullptr);
        ++m_entryCount;
        SetHeaderText();
    }
    // Takes the highest copy so that the rest stay numbered from 0 without a gap: of three copies
    // of skill 5, item 131077 goes, and 5 and 65541 stay. At least one copy must exist.
    void Remove(uint32_t skill) {
        const uint32_t copies = CountCopies(skill);
        ASSERTMSG(copies, "skillCopyCount");
        ASSERTMSG(m_entryCount, "m_entryCount");
        CtlFrameListRemoveItem(Entries(), ItemCode(skill, copies - 1));
        --m_entryCount;
        SetHeaderText();
    }
    // Gives skill 0 when nothing is selected, which no real entry has.
    GmCtlSkillListEntry Selection() const {
        GmCtlSkillListEntry entry = {0, 0};
        uint32_t code = 0;
        if (CtlFrameListGetSelection(Entries(), &code))
            FrameSendMsg(CtlFrameListGetItemFrameId(Entries(), code),
                         GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, &entry);
        return entry;
    }
    // Appends without clearing the vector, so a caller can collect several groups in one.
    void AppendEntries(std::vector<GmCtlSkillListEntry>* entries) const {
        for (uint32_t item = FrameGetRelation(Entries(), FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelation(Entries(), FRAME_REL_NEXT, item)) {
            GmCtlSkillListEntry entry = {0, 0};
            FrameSendMsg(item, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, &entry);
            entries->push_back(entry);
        }
    }
    // The frame list reports the new selection, which activates the entry.
    void SelectFirst() {
        // An existing selection is kept. The code found is checked for a frame before use, so an
        // empty list selects nothing.
        uint32_t code = 0;
        if (CtlFrameListGetSelection(Entries(), &code))
            return;
        uint32_t first = 0;
        CtlFrameListFindItem(Entries(), CTL_FRAMELIST_FIRST, 0, nullptr, &first);
        if (CtlFrameListGetItemFrameId(Entries(), first))
            CtlFrameListSetSelection(Entries(), first);
    }
    // Passes the skill itself as the item code, which is the code of copy 0. An unknown skill or
    // one out of range is ignored.
    void SelectSkill(uint32_t skill) {
        if (!skill || skill >= MAX_COPIES || !CtlFrameListGetItemFrameId(Entries(), skill))
            return;
        CtlFrameListSetSelection(Entries(), skill);
        if (FrameIsValid(m_frameId))
            FrameNotify(m_frameId, GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECT_ME, 0, 0);
    }
    // Tells the parent in two steps: first that this group holds the selection, then which entry
    // it is. The entry lives on this stack frame, so a receiver that needs it after the
    // notification must copy it.
    void Activate(uint32_t code) {
        // Kept in a local because the parent may destroy the group during the notification, after
        // which no member may be read.
        const uint32_t frame = m_frameId;
        FrameNotify(frame, GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECT_ME, 0, 0);
        if (!FrameIsValid(frame))
            return;
        // Looked up after the first notification, whose handler must therefore leave the selected
        // item in place.
        const uint32_t item = CtlFrameListGetItemFrameId(Entries(), code);
        ASSERTMSG(item, "itemFrameId");
        GmCtlSkillListEntry entry = {0, 0};
        FrameSendMsg(item, GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, &entry);
        FrameNotify(frame, GM_CTL_SKILL_LIST_GROUP_NOTIFY_ACTIVATED,
                    reinterpret_cast<uintptr_t>(&entry), 0);
    }
    // The tile views install the grid functions. The row view passes null for both, so the grid no
    // longer applies there.
    void SetView(uint32_t view) {
        if (view == m_view)
            return;
        m_view = view;
        ToEntries(GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW, view);
        const bool grid = view < GM_CTL_SKILL_LIST_VIEW_ROWS;
        CtlFrameListSetArrangeFunc(Entries(), grid ? GmCtlSkillListGridArrange : nullptr);
        CtlFrameListSetMeasureFunc(Entries(), grid ? GmCtlSkillListGridMeasure : nullptr);
    }
    // Header, visibility and m_expanded change together. Opening or closing changes the measured
    // height, so the group's own layout is invalidated and its size change is reported as well.
    void SetExpanded(uint32_t expanded) {
        if (expanded == m_expanded)
            return;
        m_expanded = expanded;
        if (uint32_t header = Header())
            FrameSendMsg(header, UI_GROUP_MSG_SET_OPEN, Value(expanded), nullptr);
        FrameShow(Entries(), expanded);
        FrameInvalidateLayout(m_frameId);
        FrameNotifySizeChanged(m_frameId);
    }
    // Header events become requests to the list. Entry events arrive wrapped: param1 of the frame
    // list's notification points to the entry's own notification, whose childCode is the item
    // code. An entry whose name is decoded is sorted again, because its place may depend on that
    // name.
    void OnChild(const FrameNotifyMsg& msg) {
        if (msg.childCode == GM_CTL_SKILL_LIST_GROUP_HEADER) {
            if (msg.notifyId == UI_GROUP_NOTIFY_OPEN) {
                // Copied for the same reason as in Activate: the handler may destroy the group.
                const uint32_t frame = m_frameId;
                FrameNotify(frame, GM_CTL_SKILL_LIST_GROUP_NOTIFY_TOGGLE, 0, 0);
                // The header flips itself; it shows what the list decided.
                if (FrameIsValid(frame))
                    if (uint32_t header = Header())
                        FrameSendMsg(header, UI_GROUP_MSG_SET_OPEN, Value(m_expanded), nullptr);
            } else if (msg.notifyId == UI_GROUP_NOTIFY_NAME) {
                FrameNotify(m_frameId, GM_CTL_SKILL_LIST_GROUP_NOTIFY_TITLED, 0, 0);
            }
            return;
        }
        if (msg.childCode != GM_CTL_SKILL_LIST_GROUP_ENTRIES)
            return;
        if (msg.notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const auto* item = reinterpret_cast<const FrameNotifyMsg*>(msg.param1);
            if (!item)
                return;
            // Both parameters go on unchanged, so the list writes its answer through param2
            // straight into the entry's variable.
            if (item->notifyId == GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG_SIZE)
                FrameNotify(m_frameId, GM_CTL_SKILL_LIST_GROUP_NOTIFY_DRAG_SIZE, item->param1,
                            item->param2);
            else if (item->notifyId == GM_CTL_SKILL_LIST_ENTRY_NOTIFY_CAN_DRAG)
                FrameNotify(m_frameId, GM_CTL_SKILL_LIST_GROUP_NOTIFY_CAN_DRAG, item->param1,
                            item->param2);
            else if (item->notifyId == GM_CTL_SKILL_LIST_ENTRY_NOTIFY_NAMED)
                CtlFrameListResortItem(Entries(), item->childCode);
        } else if (msg.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            FrameNotify(m_frameId, GM_CTL_SKILL_LIST_GROUP_NOTIFY_SELECTION, 0, 0);
        } else if (msg.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            Activate(uint32_t(msg.param1));
        }
    }

    uint32_t m_agent = 0;
    std::u16string m_title;
    // Counts each copy separately; Add and Remove keep it in step with the frame list, and the
    // header shows it.
    uint32_t m_entryCount = 0;
    uint32_t m_expanded = 0;
    int32_t m_sortKey = -1;
    uint32_t m_view = SK_LIST_GROUP_VIEW_NONE;
};

} // namespace

uint32_t GmCtlSkillListGroupProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<SkillListGroup>(hdr, arg, out);
}

// Rounds down to whole tiles: 200 / 84 gives 2. A width below one tile still gives 1, so callers
// can divide by the result.
uint32_t GmCtlSkillListGridColumns(float width, float itemWidth) {
    if (itemWidth <= 0)
        return 1;
    return std::max(1u, uint32_t(std::floor(width / itemWidth)));
}

// Halves the width the columns leave over: (200 - 2 x 84) / 2 = 16. If a single tile is wider than
// the space the result is negative, as with 60 and 84, which give -12, and the tile sticks out
// equally on both sides.
float GmCtlSkillListGridLeft(float width, float itemWidth) {
    return (width - float(GmCtlSkillListGridColumns(width, itemWidth)) * itemWidth) / 2;
}

// Rounds the rows up so that a partly filled last row counts: 7 tiles of 84 x 84 in a width of 200
// need 2 columns and (7 + 1) / 2 = 4 rows, or 168 x 336. The width covers all columns even when
// there are fewer tiles than that.
void GmCtlSkillListGridMeasure(const uint32_t* items, uint32_t count, const FrameMeasureMsg* msg) {
    const FramePoint tile = TileSize(items, count, msg->availWidth, msg->availHeight);
    if (!count || tile.x <= 0) {
        *msg->desired = {0, 0};
        return;
    }
    const uint32_t columns = GmCtlSkillListGridColumns(msg->availWidth, tile.x);
    const uint32_t rows = (count + columns - 1) / columns;
    *msg->desired = {float(columns) * tile.x, float(rows) * tile.y};
}

// Places the items row by row between equal side margins. At width 200 with tiles of 84 the
// margins run from 16 to 184, and after items 1, 3, 5 and so on a new row begins. Columns and left
// edge come from the same helpers as in the measuring, so both agree for the same width.
void GmCtlSkillListGridArrange(const uint32_t* items, uint32_t count, const FrameLayoutMsg* msg) {
    const float width = msg->clientWidth, height = msg->clientHeight;
    const FramePoint tile = TileSize(items, count, width, height);
    if (!count || tile.x <= 0)
        return;
    const uint32_t columns = GmCtlSkillListGridColumns(width, tile.x);
    const float left = GmCtlSkillListGridLeft(width, tile.x);
    FrameRectF margins = {left, 0, std::max(left, width - left), height};
    for (uint32_t i = 0; i < count; ++i) {
        // Each item gets the size of the first tile, whatever it would measure itself.
        FrameMarginsParams fixed = {9, tile.x, tile.y, 0, 0, 0, 0};
        FramePlaceInMargins(items[i], PLACE_TILE, &margins, &fixed);
        if ((i + 1) % columns == 0) {
            // Each row starts again at the left edge, one tile lower.
            margins.x1 = left;
            margins.x2 = std::max(left, width - left);
            FrameMarginsInset(tile.y, SK_LIST_GROUP_EDGE_UPPER, &margins);
        }
    }
}
