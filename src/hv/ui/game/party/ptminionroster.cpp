// The minion roster: the own party's minions and pets in two lists under their headers, in the
// floating dialog "PartyMinions".
#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptconst.h"

namespace {

// Keeps a live list of the party's team agents whose class flags mark them for one of two lists,
// inside a dialog that sizes itself to the content. PartyMinions creates a view with the roster as
// its page; the roster first adds the agents already present and then follows the add and remove
// events. Whatever may alter its height sets m_changed, and the dialog fetches and clears that
// flag when the view reports a page size, resizing only if it was set. Selections made in the
// items are held by the roster and announced to its parent.
constexpr uint32_t MINION_ROSTER_VIEW_STYLE = 0x20380;
constexpr uint32_t MINION_ROSTER_LIST_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t HEADER_STYLE = 0x2300;
constexpr uint32_t NO_LISTS_STYLE = 0x8000;
constexpr uint32_t TEXT_MINIONS = 88052;
constexpr uint32_t TEXT_PETS = 94075;
constexpr uint32_t TOP_CHILD = 6;
constexpr float TOP_GAP = 2;
constexpr float TOP_INSET = 8;
constexpr float ITEM_RAISE = 5;

// Any code but the first list's gives the second header, so callers have to pass one of the two
// list codes.
uint32_t HeaderOf(uint32_t list) {
    return list == PT_MINION_LIST_FIRST ? PT_MINION_HEADER_FIRST : PT_MINION_HEADER_SECOND;
}

class CPtMinionList : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        m_partyId = uint32_t(createParam);
        // With this style neither list is made, and Add then drops agents because it finds no list
        // for them.
        if (!FrameTestStyles(m_frameId, NO_LISTS_STYLE)) {
            for (const auto& [list, text] : {std::pair{PT_MINION_LIST_FIRST, TEXT_MINIONS},
                                             std::pair{PT_MINION_LIST_SECOND, TEXT_PETS}}) {
                FrameCreate(m_frameId, MINION_ROSTER_LIST_STYLE, list, CtlFrameListSelectProc, 0,
                            nullptr);
                const char16_t* coded = TextEncode(text);
                const uint32_t header =
                    FrameCreate(m_frameId, HEADER_STYLE, HeaderOf(list), UiCtlGroupHeaderProc,
                                reinterpret_cast<uintptr_t>(coded), nullptr);
                FrameSendMsg(header, UI_GROUP_MSG_SET_OPEN,
                             reinterpret_cast<const void*>(uintptr_t(1)), nullptr);
                // A header starts hidden and appears with the first item of its list.
                FrameShow(header, 0);
            }
        }
        for (uint32_t n = 0; n < PartyCliGetTeamAgentCount(m_partyId); ++n) {
            const uint32_t* agent = PartyCliGetTeamAgent(m_partyId, n);
            ASSERTMSG(agent, "addMsg.teamAgent");
            // Wrapped in the same form as the add event, so agents present at creation go through
            // the same filters as later ones.
            Add({m_partyId, agent});
        }
        FrameRegisterMsg(m_frameId, UI_MSG_PARTY_TEAM_AGENT_ADD);
        FrameRegisterMsg(m_frameId, UI_MSG_PARTY_TEAM_AGENT_REMOVE);
    }
    // Heights count up from the lower edge, so the stack is built by taking each height off top.
    // With a height of 200 and a top child of 20, the child lies at 180 and top goes to 178; a
    // header of 16 takes it to 162 and is placed at 167.
    bool OnLayout(const FrameLayoutMsg* msg) {
        const float width = msg->clientWidth;
        float top = msg->clientHeight;
        if (const uint32_t child = Child(TOP_CHILD)) {
            const FramePoint size = FrameMeasure(child, {width - TOP_INSET, 0});
            FrameSetRect(child, {0, top - size.y}, {width - TOP_INSET, size.y});
            top -= size.y + TOP_GAP;
        }
        for (uint32_t frame : Stack()) {
            const FramePoint size = FrameMeasure(frame, {width, msg->clientHeight});
            top -= size.y;
            // The raise moves all stacked frames by the same amount and so leaves the distances
            // between them as they are.
            FrameSetRect(frame, {0, top + ITEM_RAISE}, {width, size.y});
        }
        return true;
    }
    // Adds up the same frames as OnLayout: a top child of 20, a gap of 2, a header of 16 and a
    // list of 60 make 98. The raise is left out, as it shifts frames without adding height.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        float height = 0;
        if (const uint32_t child = Child(TOP_CHILD))
            height += FrameMeasure(child, {msg->availWidth - TOP_INSET, 0}).y + TOP_GAP;
        for (uint32_t frame : Stack())
            height += FrameMeasure(frame, {msg->availWidth, msg->availHeight}).y;
        *msg->desired = {msg->availWidth, height};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        const auto* words = static_cast<const uint32_t*>(arg);
        switch (hdr->msgId) {
        case PT_ROSTER_MSG_GET_SELECTION:
            ASSERTMSG(out, "selection");
            *static_cast<PartySelection*>(out) = m_selection;
            return true;
        // Reading clears the flag, even if the caller gave no place for the answer, so each change
        // is reported once.
        case PT_ROSTER_MSG_TAKE_CHANGED:
            if (out)
                *static_cast<uint32_t*>(out) = m_changed;
            m_changed = 0;
            return true;
        case FRAME_MSG_ENABLED:
            Enable(uint32_t(reinterpret_cast<uintptr_t>(arg)));
            return false;
        case FRAME_MSG_CHILD_NOTIFY:
            return ChildNotify(*static_cast<const FrameNotifyMsg*>(arg));
        case UI_MSG_PARTY_TEAM_AGENT_ADD:
            if (words && words[0] == m_partyId)
                Add(*static_cast<const PartyCliEntryEvent*>(arg));
            return true;
        case UI_MSG_PARTY_TEAM_AGENT_REMOVE:
            // The second word of the remove event is the agent id itself, while the add event
            // carries a pointer to it.
            if (words && words[0] == m_partyId)
                Remove(words[1]);
            return true;
        default:
            return false;
        }
    }

private:
    // The shown headers and lists, top to bottom.
    std::vector<uint32_t> Stack() const {
        std::vector<uint32_t> frames;
        for (uint32_t list = 0; list <= PT_MINION_LIST_SECOND; ++list) {
            if (!Child(list))
                continue;
            // Code 0 goes into the stack without a header. A collapsed list is hidden and left
            // out, but its header stays, so that it can be opened again.
            if (list != 0 && FrameIsShown(Child(HeaderOf(list))))
                frames.push_back(Child(HeaderOf(list)));
            if (FrameIsShown(Child(list)))
                frames.push_back(Child(list));
        }
        return frames;
    }
    // Filters the agent by its class flags, picks the list and adds an item whose code is the
    // agent id. Each early return leaves the list, the header and m_changed untouched.
    void Add(const PartyCliEntryEvent& event) {
        const auto* agent = static_cast<const uint32_t*>(event.entry);
        if (!agent)
            return;
        const CharCliMonsterClass* monster = CharCliAgentGetMonsterClass(*agent);
        if (!monster) {
            LOGMSGONCEA(1, "Minion roster: team agent %u has no class record", *agent);
            return;
        }
        const uint32_t flags = monster->appearance.words[4];
        // One of the two flags is enough to be listed. With the style tested next, the agent needs
        // CLASS_FLAG_LISTED as well.
        if (!(flags & (CLASS_FLAG_MINION | CLASS_FLAG_SECOND)))
            return;
        if (FrameTestStyles(m_frameId, ROSTER_STYLE_LISTED_AGENTS_ONLY) &&
            !(flags & CLASS_FLAG_LISTED))
            return;
        // CLASS_FLAG_SECOND wins if both flags are set, so an agent never lands in both lists.
        const uint32_t listCode =
            (flags & CLASS_FLAG_SECOND) ? PT_MINION_LIST_SECOND : PT_MINION_LIST_FIRST;
        const uint32_t list = Child(listCode);
        if (!list)
            return;
        // Remove finds items by agent id, so an id may stand in a list only once.
        if (CtlFrameListGetItemFrameId(list, *agent)) {
            LOGMSGONCEA(1, "Minion roster: team agent %u is listed already", *agent);
            return;
        }
        const uint32_t item =
            CtlFrameListAddItem(list, FrameTestStyles(m_frameId, ENTRY_STYLE_MASK), *agent,
                                PtTeamAgentProc, reinterpret_cast<uintptr_t>(&event));
        // The item may be missing or already gone after its creation. One that stands takes the
        // roster's present enabled state.
        if (item && FrameIsValid(item))
            FrameEnable(item, FrameIsEnabled(m_frameId));
        FrameShow(Child(HeaderOf(listCode)), 1);
        m_changed = 1;
    }
    // Looks the agent up in both lists instead of asking for its class, so removal works even when
    // the class record is no longer to be had. An unknown id changes nothing.
    void Remove(uint32_t agentId) {
        for (uint32_t listCode : {PT_MINION_LIST_FIRST, PT_MINION_LIST_SECOND}) {
            const uint32_t list = Child(listCode);
            if (!list || !CtlFrameListGetItemFrameId(list, agentId))
                continue;
            CtlFrameListRemoveItem(list, agentId);
            // The header goes with the last item, the counterpart of the FrameShow in Add.
            if (CtlFrameListIsEmpty(list))
                FrameShow(Child(HeaderOf(listCode)), 0);
            m_changed = 1;
        }
    }
    bool ChildNotify(const FrameNotifyMsg& note) {
        if ((note.childCode == PT_MINION_HEADER_FIRST ||
             note.childCode == PT_MINION_HEADER_SECOND) &&
            note.notifyId == UI_GROUP_NOTIFY_OPEN) {
            const uint32_t list = note.childCode == PT_MINION_HEADER_FIRST ? PT_MINION_LIST_FIRST
                                                                           : PT_MINION_LIST_SECOND;
            // Only the list is hidden or shown. The flag is set too, because the dialog's height
            // depends on it.
            FrameShow(Child(list), note.param1 ? 1 : 0);
            FrameInvalidateLayout(m_frameId);
            m_changed = 1;
            return true;
        }
        if (note.childCode > PT_MINION_LIST_SECOND || note.notifyId != CTL_FRAMELIST_NOTIFY_ITEM)
            return false;
        // The notices are nested: the list's parameter is the address of the item's notice, and
        // that one's parameter is the address of the selection request.
        const auto* entry = reinterpret_cast<const FrameNotifyMsg*>(note.param1);
        if (!entry || entry->notifyId != PT_ENTRY_NOTIFY_SELECT || !entry->param1)
            return true;
        const auto& request = *reinterpret_cast<const PartySelection*>(entry->param1);
        // A new selection replaces the old one, but a deselection counts only if it names the
        // current entry. With A selected, deselecting B leaves A in place and sends no notice.
        if (request.selected)
            m_selection = request;
        else if (request.memberType == m_selection.memberType && request.id == m_selection.id)
            m_selection = {};
        else
            return true;
        // Also sent after clearing, when the receiver finds a zeroed selection.
        FrameNotify(m_frameId, PT_ROSTER_NOTIFY_SELECTION,
                    reinterpret_cast<uintptr_t>(&m_selection), 0);
        return true;
    }
    // Sets the mouse flags of the roster, each list item and the top child, so a disabled roster
    // takes no clicks through its parts either.
    void Enable(uint32_t enabled) {
        const uint32_t flags = enabled ? FRAME_MOUSE_FLAGS_DEFAULT : 0;
        FrameSetMouseFlags(m_frameId, flags, ~flags);
        for (uint32_t listCode = 0; listCode <= PT_MINION_LIST_SECOND; ++listCode) {
            const uint32_t list = Child(listCode);
            if (!list)
                continue;
            uint32_t item = 0, code = 0;
            CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
            while (item) {
                FrameSetMouseFlags(item, flags, ~flags);
                // The old code is copied because code is also where the search writes its result.
                // Item is reset to 0 so that a search that finds nothing ends the loop.
                const uint32_t previous = code;
                item = 0;
                CtlFrameListFindItem(list, CTL_FRAMELIST_AFTER, previous, &item, &code);
            }
        }
        if (const uint32_t child = Child(TOP_CHILD))
            FrameSetMouseFlags(child, flags, ~flags);
    }

    uint32_t m_partyId = 0;
    uint32_t m_changed = 0;
    PartySelection m_selection = {};
};

} // namespace

uint32_t PtMinionListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CPtMinionList>(hdr, arg, out);
}

uint32_t PartyMinions(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLOSE_QUERY:
        // The address for the answer goes up as the notice's parameter, so the receiver can write
        // its reply to the close query there.
        FrameNotify(frame, PT_FRAME_NOTIFY_CLOSE, reinterpret_cast<uintptr_t>(out), 0);
        return 0;
    case FRAME_MSG_CREATE: {
        const CtlViewPageDesc page = {0, PtMinionListProc, 0};
        FrameCreate(frame, MINION_ROSTER_VIEW_STYLE, PT_FRAME_ROSTER, UiCtlViewProc,
                    reinterpret_cast<uintptr_t>(&page), nullptr);
        PtUtilRegisterPartyEvents(frame);
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* note = static_cast<const FrameNotifyMsg*>(arg);
        if (note->childCode == PT_FRAME_ROSTER && note->notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE) {
            uint32_t changed = 0;
            FrameSendMsg(note->frameId, PT_ROSTER_MSG_TAKE_CHANGED, nullptr, &changed);
            // The flag was cleared by the query, so a further page size notice without a new
            // change leaves the dialog alone. The frame is checked because sending the message may
            // have closed it.
            if (changed && FrameIsValid(frame))
                PtFrameUpdateSize(frame);
            return 0;
        }
        return FrameDefProc(hdr, arg, out);
    }
    case FRAME_MSG_MEASURE: {
        const auto* msg = static_cast<const FrameMeasureMsg*>(arg);
        uint32_t child = 0;
        // The first of these children that exists sets the size, so their order is a ranking. At
        // least one has to exist by the time the dialog is measured.
        for (uint32_t code : {PT_FRAME_ROSTER, PT_FRAME_FORMATION, PT_FRAME_OBSERVE}) {
            if ((child = FrameGetChild(frame, code)) != 0)
                break;
        }
        ASSERTMSG(child, "childFrame");
        *msg->desired = FrameMeasure(child, {msg->availWidth, msg->availHeight});
        return 0;
    }
    default:
        // These are the events registered at creation; they resize the dialog directly, without
        // asking the roster for its flag.
        if (PtUtilIsPartyChangeEvent(hdr->msgId)) {
            PtFrameUpdateSize(frame);
            return 0;
        }
        return FrameDefProc(hdr, arg, out);
    }
}
