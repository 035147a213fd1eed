// One heading of the quest list and its entries. Whether a heading is open is remembered by
// its coded text for as long as the program runs, so closing and reopening the log keeps it.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/quest/questint.h"

namespace {

// Builds one collapsible group: a header above a selectable list whose items are mission or
// challenge entries. The parent drives it with group messages that add, remove, select and query
// entries by QuestTag, which QuestItemCode turns into list codes. In the other direction,
// selection changes in the inner list are translated into tags and notified to the parent. Entries
// and heading both report when their text is decoded, because both sort orders depend on it. The
// open state is kept outside the object, in a map that outlives it.
constexpr uint32_t CODE_HEADER = 0;
constexpr uint32_t CODE_LIST = 1;
constexpr uint32_t LIST_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t NOTIFY_SELECT_ME = 7;
constexpr uint32_t NOTIFY_LOST = 8;
constexpr uint32_t NOTIFY_CHOSEN = 9;
constexpr uint32_t NOTIFY_HEADING = 10;
constexpr uint32_t ENTRY_NOTIFY_NAME = 8;

// The function-local static is constructed on first use and shared by all groups; equal coded
// headings therefore share one state.
std::unordered_map<std::u16string, bool>& OpenStates() {
    static std::unordered_map<std::u16string, bool> s_open;
    return s_open;
}

// Guide entries first, then by decoded name.
int CompareEntries(uint32_t itemA, uint32_t itemB) {
    const uint32_t guideA = QuestAsk<uint32_t>(itemA, QUEST_ENTRY_MSG_GUIDE);
    const uint32_t guideB = QuestAsk<uint32_t>(itemB, QUEST_ENTRY_MSG_GUIDE);
    // A positive result puts A after B. If only B is a guide entry the result is 1 and B moves
    // ahead; if only A is, it is 0 and A stays in front. Names matter only between entries of the
    // same kind.
    if (guideA != guideB)
        return guideB != 0;
    const std::u16string a = QuestAsk<std::u16string>(itemA, QUEST_ENTRY_MSG_NAME);
    const std::u16string b = QuestAsk<std::u16string>(itemB, QUEST_ENTRY_MSG_NAME);
    return StrCmp(a.c_str(), b.c_str()) > 0;
}

class QuestEntryGroup : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        const auto* def = reinterpret_cast<const QuestGroupDef*>(msg->createParam);
        ASSERTMSG(def, "msg.createParam");
        // The definition belongs to the creator and may be gone after this call, so the heading is
        // copied; the header then gets a pointer into the member, not into the definition.
        m_heading = def->heading;
        m_sortCode = def->sortCode;
        const uint32_t header =
            FrameCreate(m_frameId, 0, CODE_HEADER, UiCtlGroupHeaderProc,
                        reinterpret_cast<uintptr_t>(m_heading.c_str()), nullptr);
        const uint32_t list =
            FrameCreate(m_frameId, LIST_STYLE, CODE_LIST, CtlFrameListSelectProc, 0, nullptr);
        // The sort function is set while the list is still empty, so it applies from the first
        // entry on.
        CtlFrameListSetSortFunc(list, CompareEntries);
        const auto found = OpenStates().find(m_heading);
        // A heading that was never toggled is not in the map and starts open; only a stored false
        // starts it closed.
        const bool open = found == OpenStates().end() || found->second;
        FrameSendMsg(header, UI_GROUP_MSG_SET_OPEN, reinterpret_cast<const void*>(uintptr_t(open)),
                     nullptr);
        FrameShow(list, open);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == CODE_HEADER) {
            if (msg->notifyId == UI_GROUP_NOTIFY_OPEN) {
                const bool open = msg->param1 != 0;
                FrameShow(List(), open);
                // Stored at each toggle rather than at destruction, so the map is up to date
                // whenever a group with this heading is created again.
                OpenStates()[m_heading] = open;
                FrameInvalidateLayout(m_frameId);
                FrameNotifySizeChanged(m_frameId);
            } else if (msg->notifyId == UI_GROUP_NOTIFY_NAME) {
                FrameNotify(m_frameId, NOTIFY_HEADING, 0, 0);
            }
            return;
        }
        if (msg->childCode != CODE_LIST)
            return;
        if (msg->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            // The notification carries an item code, which means nothing outside this list, so it
            // is turned into a tag. The tag lives on the stack: receivers must copy it before they
            // return.
            const QuestTag tag = TagOf(uint32_t(msg->param1));
            FrameNotify(m_frameId, NOTIFY_LOST, reinterpret_cast<uintptr_t>(&tag), 0);
        } else if (msg->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            const QuestTag tag = TagOf(uint32_t(msg->param1));
            // The first notification asks the outer list to select this group, and handlers may
            // destroy the group while it runs. The id is therefore kept in a local and tested
            // before the second notification, without touching members.
            const uint32_t self = m_frameId;
            FrameNotify(self, NOTIFY_SELECT_ME, 0, 0);
            if (FrameIsValid(self))
                FrameNotify(self, NOTIFY_CHOSEN, reinterpret_cast<uintptr_t>(&tag), 0);
        } else if (msg->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const auto* inner = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
            // An entry can be added before its name is decoded, so its place is worked out again
            // once the text is there.
            if (inner && inner->notifyId == ENTRY_NOTIFY_NAME)
                CtlFrameListResortItem(List(), inner->childCode);
        }
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        // Works downwards from the top edge, with y growing upwards: in a height of 200 a header
        // of 20 sits at y 180 and the list fills 0 to 180. A header taller than the client area
        // leaves the list a height of 0, not a negative one.
        float y = msg->clientHeight;
        if (const uint32_t header = FrameGetChild(m_frameId, CODE_HEADER)) {
            const float h = FrameMeasure(header, {msg->clientWidth, msg->clientHeight}).y;
            y -= h;
            FrameSetRect(header, {0, y}, {msg->clientWidth, h});
        }
        if (FrameIsShown(List()))
            FrameSetRect(List(), {0, 0}, {msg->clientWidth, std::max(0.0f, y)});
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        FramePoint size = {msg->availWidth, 0};
        if (const uint32_t header = FrameGetChild(m_frameId, CODE_HEADER))
            size.y += FrameMeasure(header, {msg->availWidth, msg->availHeight}).y;
        // A closed group counts its header only: with a header of 20 and a list of 100 it asks for
        // 120 open and 20 closed.
        if (FrameIsShown(List()))
            size.y += FrameMeasure(List(), {msg->availWidth, msg->availHeight}).y;
        *msg->desired = size;
    }

    uint32_t List() const { return FrameGetChild(m_frameId, CODE_LIST); }
    // A code without an item frame gives QUEST_TAG_NONE, so callers need no check of their own.
    QuestTag TagOf(uint32_t code) const {
        const uint32_t item = CtlFrameListGetItemFrameId(List(), code);
        return item ? QuestAsk<QuestTag>(item, QUEST_ENTRY_MSG_TAG) : QUEST_TAG_NONE;
    }
    // Adding a tag twice changes nothing, as the tag's code is already taken. The tag is passed by
    // address as the create parameter and is valid only during this call.
    void Add(const QuestTag& tag) {
        const uint32_t code = QuestItemCode(tag);
        if (CtlFrameListGetItemFrameId(List(), code))
            return;
        const FrameProc proc =
            tag.questType == QUEST_TYPE_CHALLENGE ? QuestChallengeEntryProc : QuestMissionEntryProc;
        CtlFrameListAddItem(List(), 0, code, proc, reinterpret_cast<uintptr_t>(&tag));
    }
    void Remove(const QuestTag& tag) {
        const uint32_t code = QuestItemCode(tag);
        // QuestList::Remove asks every group in turn, so not having the entry is a normal case.
        if (CtlFrameListGetItemFrameId(List(), code))
            CtlFrameListRemoveItem(List(), code);
    }
    void Select(const QuestTag& tag) {
        const uint32_t code = QuestItemCode(tag);
        if (CtlFrameListGetItemFrameId(List(), code))
            CtlFrameListSetSelection(List(), code);
    }
    QuestTag Selected() const {
        uint32_t code = 0;
        return CtlFrameListGetSelection(List(), &code) ? TagOf(code) : QUEST_TAG_NONE;
    }
    // An existing selection is kept, and an empty list has no first child and stays unselected.
    void SelectFirst() {
        uint32_t code = 0;
        if (CtlFrameListGetSelection(List(), &code))
            return;
        if (const uint32_t first = FrameGetRelation(List(), FRAME_REL_FIRST_CHILD, 0))
            CtlFrameListSetSelection(List(), FrameGetChildCode(first));
    }
    // Returns the decoded heading, which CompareGroups sorts by; m_heading is the coded form and
    // serves as the key of the open states.
    std::u16string Heading() const {
        std::u16string decoded;
        if (const uint32_t header = FrameGetChild(m_frameId, CODE_HEADER))
            FrameSendMsg(header, UI_GROUP_MSG_GET_NAME, nullptr, &decoded);
        return decoded;
    }

    std::u16string m_heading;
    uint32_t m_sortCode = 0;
};

} // namespace

uint32_t QuestEntryGroupProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    QuestEntryGroup* group = QuestInstance<QuestEntryGroup>(hdr);
    // This cast is only a view of the argument; the cases that read the tag test it for null
    // first.
    const auto* tag = static_cast<const QuestTag*>(arg);
    switch (hdr->msgId) {
    case QUEST_GROUP_MSG_CLEAR:
        if (group)
            CtlFrameListClearSelection(group->List());
        return 1;
    case QUEST_GROUP_MSG_SELECT_FIRST:
        if (group)
            group->SelectFirst();
        return 1;
    case QUEST_GROUP_MSG_ADD:
        if (group && tag)
            group->Add(*tag);
        return 1;
    case QUEST_GROUP_MSG_IS_EMPTY:
        // A group without an object reports itself as empty.
        if (out)
            *static_cast<uint32_t*>(out) = !group || CtlFrameListIsEmpty(group->List());
        return 1;
    case QUEST_GROUP_MSG_HEADING:
        if (out)
            *static_cast<std::u16string*>(out) = group ? group->Heading() : std::u16string();
        return 1;
    case QUEST_GROUP_MSG_SELECTED:
        if (out)
            *static_cast<QuestTag*>(out) = group ? group->Selected() : QUEST_TAG_NONE;
        return 1;
    case QUEST_GROUP_MSG_SORT_CODE:
        if (out)
            *static_cast<uint32_t*>(out) = group ? group->m_sortCode : 0;
        return 1;
    case QUEST_GROUP_MSG_REMOVE:
        if (group && tag)
            group->Remove(*tag);
        return 1;
    case QUEST_GROUP_MSG_SELECT:
        if (group && tag)
            group->Select(*tag);
        return 1;
    default:
        return UiCtlInstanceProc<QuestEntryGroup>(hdr, arg, out);
    }
}

// Groups created afterwards start open again; the ones on screen keep their present state.
void QuestGroupStatesClear() {
    OpenStates().clear();
}
