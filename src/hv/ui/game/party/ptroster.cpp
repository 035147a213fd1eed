// The party roster: one party's players (with their heroes), henchmen, allies, pets and, in an
// outpost, invitations, each in its category list, with one selection across them. It is built
// from the party client once and then follows its events. The server may repeat an entry or
// name one the roster does not list: such events change nothing, so the counts always equal
// what the lists hold.
#include <algorithm>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptconst.h"

namespace {

constexpr uint32_t LIST_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t ROSTER_HEADER_STYLE = 0x2300;
constexpr uint32_t ROSTER_NAME_STYLE = 0x2300;
constexpr uint32_t TEXT_ALLIES = 56559;
constexpr uint32_t ROSTER_TEXT_PETS = 51862;
// Taken off the name's width only: the name starts at x 0, so the free space lies on its right.
constexpr float NAME_INSET = 8;
constexpr float NAME_GAP = 2;
constexpr float DIM_OPACITY = 0.7f;
// The list codes run from 0 to 5. Layout, measuring and enabling loop over them, so the numeric
// order of the codes is also the order of the lists on screen.
constexpr uint32_t LISTS = 6;

// Works in one of two modes, fixed by a frame style: a member roster with outgoing invitations, or
// incoming invitations only. OnCreate makes just the lists its mode needs, and the add and remove
// methods return quietly when their list is absent, so an event for the other mode does no harm.
// Rows are keyed by player, agent or party id. Rows report clicks through their list to OnMessage,
// which calls Select; Select tells the rows concerned and then the roster's parent.
class CPartyRoster : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam);
    bool OnLayout(const FrameLayoutMsg* msg);
    bool OnMeasure(const FrameMeasureMsg* msg);
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*);

private:
    bool InvitesOnly() const {
        return FrameTestStyles(m_frameId, ROSTER_STYLE_INCOMING_INVITES_ONLY) != 0;
    }
    uint32_t List(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // The roster's lists are plain frame lists, made here, whose items are their children by
    // item code: asking the frame directly spares a list message on every member event.
    static uint32_t Listed(uint32_t list, uint32_t code) { return FrameGetChild(list, code); }
    // The roster's own entry styles are handed on to player, henchman and team agent rows, so
    // their look is chosen once, on the roster.
    uint32_t EntryStyles() const { return FrameTestStyles(m_frameId, ENTRY_STYLE_MASK); }
    void CreateHeader(uint32_t code, uint32_t text);
    uint32_t AddItem(uint32_t list, uint32_t styles, uint32_t code, FrameProc proc,
                     uintptr_t param);
    void Count(uint32_t memberType);
    void Uncount(uint32_t memberType, uint32_t count);
    void AddPlayer(const PartyCliEntryEvent& event);
    void AddHenchman(const PartyCliEntryEvent& event);
    void AddInvite(uint32_t partyId, bool incoming);
    void AddTeamAgent(const PartyCliEntryEvent& event);
    void RemoveMember(uint32_t listCode, uint32_t memberType, uint32_t code);
    void ClearHenchmen();
    void RemoveInvite(uint32_t partyId, uint32_t kind);
    void RemoveTeamAgent(uint32_t agentId);
    void MoveTeamAgent(uint32_t agentId);
    void Select(const PartySelection& request);
    void ClearSelection();
    bool SelectNextInvite();
    // Needs a selection whose row is still listed; it asserts on an unknown type, an absent list
    // or an absent row.
    uint32_t EntryOf(const PartySelection& selection) const;
    void HeaderToggled(uint32_t headerCode, uint32_t open);
    void Enable(uint32_t enabled);

    uint32_t m_partyId = 0;
    // Set when rows come or go or a category is folded, and cleared when
    // PT_ROSTER_MSG_TAKE_CHANGED reads it.
    uint32_t m_changed = 0;
    // When selected is 0 there is no selection and the other fields carry no meaning. Parents get
    // this field's address in the selection notification.
    PartySelection m_selection = {};
    // Players, henchmen and both kinds of invitation are counted by member type. Pets and allies
    // are not, so a roster holding only those still has a total of 0.
    uint32_t m_count[MEMBER_TYPES] = {};
    // The sum of m_count, kept beside it so that the change between empty and filled can be seen
    // without adding up.
    uint32_t m_totalCount = 0;
};

void CPartyRoster::CreateHeader(uint32_t code, uint32_t text) {
    const char16_t* coded = TextEncode(text);
    ASSERTMSG(coded, "codedHeaderText");
    const uint32_t header = FrameCreate(m_frameId, ROSTER_HEADER_STYLE, code, UiCtlGroupHeaderProc,
                                        reinterpret_cast<uintptr_t>(coded), nullptr);
    // The message argument is the value 1 itself, cast to a pointer, and not an address to read
    // from.
    FrameSendMsg(header, UI_GROUP_MSG_SET_OPEN, reinterpret_cast<const void*>(uintptr_t(1)),
                 nullptr);
    // A header stays hidden until AddTeamAgent puts the first row under it; RemoveTeamAgent hides
    // it again after the last one.
    FrameShow(header, 0);
}

// The order matters: lists come first, because the add methods look them up and drop the entry if
// they are missing. Outside an outpost no invitation list is made and no invitation event is
// registered, so an invitations-only roster stays empty there.
void CPartyRoster::OnCreate(uintptr_t createParam) {
    m_partyId = uint32_t(createParam);
    const bool outpost = MissionCliGetMap() == MISSION_MAP_OUTPOST;
    const bool invitesOnly = InvitesOnly();
    if (!invitesOnly) {
        // These four lists belong to the member mode. Without them the invitations-only roster
        // could not take a member row even if asked to.
        for (uint32_t code : {PT_ROSTER_LIST_PLAYERS, PT_ROSTER_LIST_HENCHMEN, PT_ROSTER_LIST_PETS,
                              PT_ROSTER_LIST_ALLIES})
            FrameCreate(m_frameId, LIST_STYLE, code, CtlFrameListProc, 0, nullptr);
        CreateHeader(PT_ROSTER_HEADER_PETS, ROSTER_TEXT_PETS);
        CreateHeader(PT_ROSTER_HEADER_ALLIES, TEXT_ALLIES);
    }
    if (FrameTestStyles(m_frameId, ROSTER_STYLE_SHOW_NAME)) {
        const std::u16string name = PtUtilGetPartyName(m_partyId);
        const char16_t* coded = name.c_str(); // the text's create record holds the pointer
        const uint32_t text =
            FrameCreate(m_frameId, ROSTER_NAME_STYLE, PT_ROSTER_NAME, CtlTextMlProc,
                        reinterpret_cast<uintptr_t>(&coded), nullptr);
        if (FrameTestStyles(m_frameId, ROSTER_STYLE_DIM_NAME))
            FrameSetOpacity(text, DIM_OPACITY);
    }
    if (outpost) {
        std::vector<uint32_t> parties;
        if (invitesOnly) {
            FrameCreate(m_frameId, LIST_STYLE, PT_ROSTER_LIST_INVITES_IN, CtlFrameListProc, 0,
                        nullptr);
            // The rows come from the client's present invitations; events registered below only
            // bring later changes.
            PartyCliGetIncomingInvites(&parties);
            for (uint32_t party : parties)
                AddInvite(party, true);
            SelectNextInvite();
            FrameRegisterMsg(m_frameId, UI_MSG_PARTY_INVITE_RECEIVED);
        } else {
            FrameCreate(m_frameId, LIST_STYLE, PT_ROSTER_LIST_INVITES_OUT, CtlFrameListProc, 0,
                        nullptr);
            PartyCliGetOutgoingInvites(&parties);
            for (uint32_t party : parties)
                AddInvite(party, false);
            FrameRegisterMsg(m_frameId, UI_MSG_PARTY_INVITE_SENT);
        }
        FrameRegisterMsg(m_frameId, UI_MSG_PARTY_INVITE_REMOVE);
    }
    // An invitations-only roster ends here and never registers for the member events below.
    if (invitesOnly)
        return;
    for (uint32_t n = 0; n < PartyCliGetPlayerCount(m_partyId); ++n) {
        const PartyCliPlayer* player = PartyCliGetPlayer(m_partyId, n);
        ASSERTMSG(player, "addMsg.member");
        // The event is a temporary that lives until this call returns, so a row must take what it
        // needs from it while it is being created.
        AddPlayer({m_partyId, player});
    }
    for (uint32_t n = 0; n < PartyCliGetHenchmanCount(m_partyId); ++n) {
        const PartyCliHenchman* henchman = PartyCliGetHenchman(m_partyId, n);
        ASSERTMSG(henchman, "addMsg.henchman");
        AddHenchman({m_partyId, henchman});
    }
    for (uint32_t n = 0; n < PartyCliGetTeamAgentCount(m_partyId); ++n) {
        const uint32_t* agent = PartyCliGetTeamAgent(m_partyId, n);
        ASSERTMSG(agent, "addMsg.teamAgent");
        AddTeamAgent({m_partyId, agent});
    }
    for (uint32_t event :
         {UI_MSG_PARTY_HENCHMAN_ADD, UI_MSG_PARTY_HENCHMAN_REMOVE, UI_MSG_PARTY_HENCHMEN_CLEAR,
          UI_MSG_PARTY_PLAYER_ADD, UI_MSG_PARTY_PLAYER_REMOVE, UI_MSG_PARTY_TEAM_AGENT_ADD,
          UI_MSG_PARTY_TEAM_AGENT_REMOVE})
        FrameRegisterMsg(m_frameId, event);
}

// Creates a row in a list and marks the roster as changed. The caller checks for duplicates
// beforehand and does the counting afterwards.
uint32_t CPartyRoster::AddItem(uint32_t list, uint32_t styles, uint32_t code, FrameProc proc,
                               uintptr_t param) {
    const uint32_t item = CtlFrameListAddItem(list, styles, code, proc, param);
    // A row added while the roster is disabled must start disabled too, since Enable only reaches
    // the rows present when it runs.
    if (item && FrameIsValid(item))
        FrameEnable(item, FrameIsEnabled(m_frameId));
    m_changed = 1;
    return item;
}

// Tells the parent only on the step from 0 to 1. With two henchmen listed, a third raises the
// total to 3 and sends nothing.
void CPartyRoster::Count(uint32_t memberType) {
    ASSERTMSG(memberType < MEMBER_TYPES, "memberType < arrsize(m_count)");
    ++m_count[memberType];
    if (m_totalCount++ == 0)
        FrameNotify(m_frameId, PT_ROSTER_NOTIFY_EMPTY, 1, 0);
}

// The counterpart of Count, for one row or a whole category. Removing more than was counted trips
// an assertion, because the unsigned counts would wrap round.
void CPartyRoster::Uncount(uint32_t memberType, uint32_t count) {
    ASSERTMSG(memberType < MEMBER_TYPES, "memberType < arrsize(m_count)");
    ASSERTMSG(m_count[memberType] >= count, "m_count[memberType] >= count");
    ASSERTMSG(m_totalCount >= count, "m_totalCount >= count");
    // Clearing a category that was empty already must not report the roster as empty a second
    // time.
    if (!count)
        return;
    m_count[memberType] -= count;
    m_totalCount -= count;
    m_changed = 1;
    if (m_totalCount == 0)
        FrameNotify(m_frameId, PT_ROSTER_NOTIFY_EMPTY, 0, 0);
}

void CPartyRoster::AddPlayer(const PartyCliEntryEvent& event) {
    const auto* player = static_cast<const PartyCliPlayer*>(event.entry);
    const uint32_t list = List(PT_ROSTER_LIST_PLAYERS);
    if (!player || !list)
        return;
    // A repeated player has to stop here, before AddItem and Count, or the count would rise for a
    // player who already has a row.
    if (Listed(list, player->playerId)) {
        LOGMSGONCEA(1, "Party roster: player %u is listed already", player->playerId);
        return;
    }
    AddItem(list, EntryStyles(), player->playerId, PartyPlayerEntryProc,
            reinterpret_cast<uintptr_t>(&event));
    Count(MEMBER_TYPE_PLAYER);
}

void CPartyRoster::AddHenchman(const PartyCliEntryEvent& event) {
    const auto* henchman = static_cast<const PartyCliHenchman*>(event.entry);
    const uint32_t list = List(PT_ROSTER_LIST_HENCHMEN);
    if (!henchman || !list)
        return;
    // Henchmen are keyed by agent id, the same key that the remove event and a henchman selection
    // use.
    if (Listed(list, henchman->agentId)) {
        LOGMSGONCEA(1, "Party roster: henchman %u is listed already", henchman->agentId);
        return;
    }
    AddItem(list, EntryStyles(), henchman->agentId, PartyHenchmanEntryProc,
            reinterpret_cast<uintptr_t>(&event));
    Count(MEMBER_TYPE_HENCHMAN);
}

void CPartyRoster::AddInvite(uint32_t partyId, bool incoming) {
    // The party client reports an invitation naming the own party with the own party's id 0:
    // there is no other party to show.
    if (!partyId) {
        LOGMSGONCEA(1, "Party roster: an invitation names the own party");
        return;
    }
    const uint32_t list = List(incoming ? PT_ROSTER_LIST_INVITES_IN : PT_ROSTER_LIST_INVITES_OUT);
    // An absent list means that the roster does not show this direction; a row already there means
    // that the invitation was repeated.
    if (!list || CtlFrameListGetItemFrameId(list, partyId))
        return;
    AddItem(list, incoming ? ROSTER_STYLE_INCOMING_INVITES_ONLY : 0, partyId, PartyEntryProc,
            partyId);
    const uint32_t type = incoming ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT;
    Count(type);
    // The first incoming invitation is selected at once. The mode is tested here because
    // SelectNextInvite asserts it.
    if (incoming && m_count[MEMBER_TYPE_INVITE_IN] == 1 && InvitesOnly())
        SelectNextInvite();
}

// Sorts an agent into pets or allies. An agent with a pet record goes to the pets; one without
// goes to the allies unless its class flags rule it out. Neither case touches the member counts or
// the selection.
void CPartyRoster::AddTeamAgent(const PartyCliEntryEvent& event) {
    const auto* agent = static_cast<const uint32_t*>(event.entry);
    if (!agent)
        return;
    // The class flags decide whether and where the agent is shown, so an agent without a class
    // record cannot be placed and is left out.
    const CharCliMonsterClass* monster = CharCliAgentGetMonsterClass(*agent);
    if (!monster) {
        LOGMSGONCEA(1, "Party roster: team agent %u has no class record", *agent);
        return;
    }
    const uint32_t flags = monster->appearance.words[4];
    if (FrameTestStyles(m_frameId, ROSTER_STYLE_LISTED_AGENTS_ONLY) && !(flags & CLASS_FLAG_LISTED))
        return;
    CharCliPet pet = {};
    uint32_t listCode = PT_ROSTER_LIST_PETS, headerCode = PT_ROSTER_HEADER_PETS;
    if (!CharCliPetGet(*agent, &pet)) {
        // Tested only for agents without a pet record: a pet whose class carries one of these
        // flags is still listed among the pets.
        if (flags & (CLASS_FLAG_SECOND | CLASS_FLAG_MINION))
            return;
        listCode = PT_ROSTER_LIST_ALLIES;
        headerCode = PT_ROSTER_HEADER_ALLIES;
    }
    const uint32_t list = List(listCode);
    if (!list)
        return;
    if (CtlFrameListGetItemFrameId(list, *agent)) {
        LOGMSGONCEA(1, "Party roster: team agent %u is listed already", *agent);
        return;
    }
    AddItem(list, EntryStyles(), *agent, PtTeamAgentProc, reinterpret_cast<uintptr_t>(&event));
    // Done for each added agent, not just the first; showing a header that is already visible
    // changes nothing.
    FrameShow(List(headerCode), 1);
}

// Removes one counted row. An id that is not listed returns before the selection and the count are
// touched, which is what makes repeated remove events harmless.
void CPartyRoster::RemoveMember(uint32_t listCode, uint32_t memberType, uint32_t code) {
    const uint32_t list = List(listCode);
    if (!list || !Listed(list, code))
        return;
    // A player's heroes are shown in the player's row: a selected hero goes with it, or the
    // next selection would look for the gone row.
    const bool heroOfPlayer = memberType == MEMBER_TYPE_PLAYER &&
                              m_selection.memberType == MEMBER_TYPE_HERO &&
                              (m_selection.id >> 16) == code;
    // The selection must move while the row still exists: Select sends the old row a message
    // through EntryOf, which asserts that the row is there, and SelectNextInvite searches from its
    // position. A hero id holds the player id in its upper 16 bits, so 0x00050002 belongs to
    // player 5.
    if (m_selection.selected &&
        ((m_selection.memberType == memberType && m_selection.id == code) || heroOfPlayer))
        ClearSelection();
    CtlFrameListRemoveItem(list, code);
    Uncount(memberType, 1);
}

// Empties the category in one step. The rows are gone before the selection is dropped, so
// m_selection is reset directly; going through Select would make EntryOf assert on the missing
// row.
void CPartyRoster::ClearHenchmen() {
    const uint32_t list = List(PT_ROSTER_LIST_HENCHMEN);
    if (!list)
        return;
    CtlFrameListClear(list);
    if (m_selection.selected && m_selection.memberType == MEMBER_TYPE_HENCHMAN) {
        m_selection = {};
        FrameNotify(m_frameId, PT_ROSTER_NOTIFY_SELECTION,
                    reinterpret_cast<uintptr_t>(&m_selection), 0);
    }
    // The whole count is passed, so the henchmen drop to 0 and the parent hears of an empty roster
    // only if nothing else was counted.
    Uncount(MEMBER_TYPE_HENCHMAN, m_count[MEMBER_TYPE_HENCHMAN]);
    // Uncount leaves this flag alone when there was nothing to subtract, yet a clear marks the
    // roster as changed in either case.
    m_changed = 1;
}

void CPartyRoster::RemoveInvite(uint32_t partyId, uint32_t kind) {
    if (kind > PARTY_INVITE_SENT_GONE3)
        return;
    // Two kinds concern received invitations; the other values up to PARTY_INVITE_SENT_GONE3 are
    // taken as sent ones.
    const bool incoming = kind == PARTY_INVITE_RECEIVED_GONE || kind == PARTY_INVITE_RECEIVED_GONE2;
    RemoveMember(incoming ? PT_ROSTER_LIST_INVITES_IN : PT_ROSTER_LIST_INVITES_OUT,
                 incoming ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT, partyId);
}

// The event gives only the agent id, so the allies are searched first and then the pets. An agent
// in neither list changes nothing.
void CPartyRoster::RemoveTeamAgent(uint32_t agentId) {
    uint32_t listCode = PT_ROSTER_LIST_ALLIES, headerCode = PT_ROSTER_HEADER_ALLIES;
    uint32_t list = List(listCode);
    if (!list || !CtlFrameListGetItemFrameId(list, agentId)) {
        listCode = PT_ROSTER_LIST_PETS;
        headerCode = PT_ROSTER_HEADER_PETS;
        list = List(listCode);
        if (!list || !CtlFrameListGetItemFrameId(list, agentId))
            return;
    }
    CtlFrameListRemoveItem(list, agentId);
    // The header goes with its last row, or an empty category would keep its title and its space
    // in the layout.
    if (CtlFrameListIsEmpty(list))
        FrameShow(List(headerCode), 0);
    m_changed = 1;
}

// Lists an ally anew once it may count as a pet. Agents that are not allies, or are among the pets
// already, are ignored. AddTeamAgent makes the choice again from current data, so the result may
// also be the ally list, or no row at all.
void CPartyRoster::MoveTeamAgent(uint32_t agentId) {
    const uint32_t allies = List(PT_ROSTER_LIST_ALLIES), pets = List(PT_ROSTER_LIST_PETS);
    if (!allies || !CtlFrameListGetItemFrameId(allies, agentId) ||
        (pets && CtlFrameListGetItemFrameId(pets, agentId)))
        return;
    RemoveTeamAgent(agentId);
    // The event points at the by-value parameter, which outlives the removed row and stays valid
    // throughout this call.
    AddTeamAgent({m_partyId, &agentId});
}

uint32_t CPartyRoster::EntryOf(const PartySelection& selection) const {
    uint32_t listCode = 0, code = selection.id;
    switch (selection.memberType) {
    case MEMBER_TYPE_HENCHMAN:
        listCode = PT_ROSTER_LIST_HENCHMEN;
        break;
    case MEMBER_TYPE_INVITE_IN:
        listCode = PT_ROSTER_LIST_INVITES_IN;
        break;
    case MEMBER_TYPE_INVITE_OUT:
        listCode = PT_ROSTER_LIST_INVITES_OUT;
        break;
    case MEMBER_TYPE_PLAYER:
        listCode = PT_ROSTER_LIST_PLAYERS;
        break;
    case MEMBER_TYPE_HERO:
        listCode = PT_ROSTER_LIST_PLAYERS;
        // A hero has no row of its own, so the message goes to the row of its player, whose id is
        // the upper half of the hero's id.
        code = selection.id >> 16;
        break;
    default:
        ASSERTMSG(false, "No valid case for switch variable 'selection.memberType'");
    }
    const uint32_t list = List(listCode);
    ASSERTMSG(list, "listFrame");
    const uint32_t entry = CtlFrameListGetItemFrameId(list, code);
    ASSERTMSG(entry, "childFrame");
    return entry;
}

// Moves the single selection. The old row is told first, then the new one, and the parent once at
// the end with the final state. Selecting the current row again runs through all of these steps.
void CPartyRoster::Select(const PartySelection& request) {
    // A request to deselect counts only for the current selection. With henchman 12 selected,
    // deselecting henchman 15 returns here and the parent hears nothing.
    if (!request.selected && (request.memberType != m_selection.memberType ||
                              request.id != m_selection.id || !m_selection.selected))
        return;
    // A row's reaction to the messages below may destroy the roster. The frame id is kept in a
    // local so that it can be checked without reading a member of an object that may be gone.
    const uint32_t frame = m_frameId;
    if (m_selection.selected) {
        PartySelection old = m_selection;
        old.selected = 0;
        // Cleared before the old row is told, so anything that asks for the selection during that
        // message finds none.
        m_selection = {};
        FrameSendMsg(EntryOf(old), PT_ENTRY_MSG_SELECTION, &old, nullptr);
        if (!FrameIsValid(frame))
            return;
    }
    if (request.selected) {
        m_selection = request;
        FrameSendMsg(EntryOf(request), PT_ENTRY_MSG_SELECTION, &m_selection, nullptr);
        if (!FrameIsValid(frame))
            return;
    }
    FrameNotify(frame, PT_ROSTER_NOTIFY_SELECTION, reinterpret_cast<uintptr_t>(&m_selection), 0);
}

void CPartyRoster::ClearSelection() {
    // A selected incoming invitation hands over to a neighbour if there is one; only the last
    // invitation leaves the roster without a selection.
    if (m_selection.selected && m_selection.memberType == MEMBER_TYPE_INVITE_IN &&
        SelectNextInvite())
        return;
    PartySelection request = m_selection;
    request.selected = 0;
    if (m_selection.selected)
        Select(request);
    else
        FrameNotify(m_frameId, PT_ROSTER_NOTIFY_SELECTION,
                    reinterpret_cast<uintptr_t>(&m_selection), 0);
}

// Selects the first invitation if none is selected, otherwise the one after the current, or the
// one before it at the end of the list. With rows 4, 7 and 9 in that order, 7 leads to 9 and 9
// leads back to 7. Returns false, with the selection unchanged, when there is no other row.
bool CPartyRoster::SelectNextInvite() {
    ASSERTMSG(InvitesOnly(), "FrameTestStyles(ThisFrame(), ROSTER_STYLE_INCOMING_INVITES_ONLY)");
    const uint32_t list = List(PT_ROSTER_LIST_INVITES_IN);
    if (!list)
        return false;
    uint32_t item = 0, code = 0;
    if (m_selection.selected && m_selection.memberType == MEMBER_TYPE_INVITE_IN) {
        CtlFrameListFindItem(list, CTL_FRAMELIST_AFTER, m_selection.id, &item, &code);
        if (!item)
            CtlFrameListFindItem(list, CTL_FRAMELIST_BEFORE, m_selection.id, &item, &code);
    } else {
        CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
    }
    if (!item)
        return false;
    Select({MEMBER_TYPE_INVITE_IN, 1, code});
    return true;
}

// Folding hides the list but keeps its rows, so they can still be found and removed while out of
// sight.
void CPartyRoster::HeaderToggled(uint32_t headerCode, uint32_t open) {
    const uint32_t list =
        List(headerCode == PT_ROSTER_HEADER_ALLIES ? PT_ROSTER_LIST_ALLIES : PT_ROSTER_LIST_PETS);
    FrameShow(list, open ? 1 : 0);
    // Hidden frames take no room, so folding changes both the places of the lists below and the
    // height that OnMeasure reports.
    FrameInvalidateLayout(m_frameId);
    FrameNotifySizeChanged(m_frameId);
    m_changed = 1;
}

void CPartyRoster::Enable(uint32_t enabled) {
    const uint32_t flags = enabled ? FRAME_MOUSE_FLAGS_DEFAULT : 0;
    FrameSetMouseFlags(m_frameId, flags, ~flags);
    for (uint32_t code = 0; code < LISTS; ++code) {
        const uint32_t list = List(code);
        if (!list)
            continue;
        FrameEnable(list, enabled);
        FrameSetMouseFlags(list, flags, ~flags);
        uint32_t item = 0, itemCode = 0;
        CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &item, &itemCode);
        while (item) {
            FrameEnable(item, enabled);
            FrameSetMouseFlags(item, flags, ~flags);
            const uint32_t previous = itemCode;
            // Reset before each search so that the loop ends when no further row is found and the
            // item is left unwritten.
            item = 0;
            CtlFrameListFindItem(list, CTL_FRAMELIST_AFTER, previous, &item, &itemCode);
        }
    }
    if (const uint32_t name = List(PT_ROSTER_NAME)) {
        FrameEnable(name, enabled);
        FrameSetMouseFlags(name, flags, ~flags);
    }
}

// Places the frames from the top edge down, with y growing upwards, so each height is subtracted
// before its frame is set. At a client height of 200, a name 20 high sits at y 180, and after the
// gap of 2 a list 30 high sits at 148.
bool CPartyRoster::OnLayout(const FrameLayoutMsg* msg) {
    float top = msg->clientHeight;
    const float width = msg->clientWidth;
    if (const uint32_t name = List(PT_ROSTER_NAME)) {
        const FramePoint size = FrameMeasure(name, {width - NAME_INSET, 0});
        top -= size.y;
        FrameSetRect(name, {0, top}, {width - NAME_INSET, size.y});
        top -= NAME_GAP;
    }
    auto place = [&](uint32_t frame) {
        if (!frame || !FrameIsShown(frame))
            return;
        const FramePoint size = FrameMeasure(frame, {width, msg->clientHeight});
        top -= size.y;
        FrameSetRect(frame, {0, top}, {width, size.y});
    };
    for (uint32_t code = 0; code < LISTS; ++code) {
        // Each header is placed just before its own list, so it stands directly above it.
        if (code == PT_ROSTER_LIST_PETS)
            place(List(PT_ROSTER_HEADER_PETS));
        if (code == PT_ROSTER_LIST_ALLIES)
            place(List(PT_ROSTER_HEADER_ALLIES));
        place(List(code));
    }
    return true;
}

// Adds up heights by the same rules as OnLayout: the same order of lists and headers, and nothing
// for hidden frames. A change to one needs the same change in the other, or the height asked for
// will not fit the content.
bool CPartyRoster::OnMeasure(const FrameMeasureMsg* msg) {
    float height = 0;
    if (const uint32_t name = List(PT_ROSTER_NAME))
        height += FrameMeasure(name, {0, 0}).y + NAME_GAP;
    auto add = [&](uint32_t frame) {
        if (frame && FrameIsShown(frame))
            height += FrameMeasure(frame, {msg->availWidth, msg->availHeight}).y;
    };
    for (uint32_t code = 0; code < LISTS; ++code) {
        if (code == PT_ROSTER_LIST_PETS)
            add(List(PT_ROSTER_HEADER_PETS));
        if (code == PT_ROSTER_LIST_ALLIES)
            add(List(PT_ROSTER_HEADER_ALLIES));
        add(List(code));
    }
    *msg->desired = {msg->availWidth, height};
    return true;
}

// Handles the parent's queries and the children's notifications first and the party events last,
// since the argument has a different shape in each group.
bool CPartyRoster::OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
    const auto* words = static_cast<const uint32_t*>(arg);
    switch (hdr->msgId) {
    case PT_ROSTER_MSG_GET_SELECTION:
        ASSERTMSG(out, "selection");
        *static_cast<PartySelection*>(out) = m_selection;
        return true;
    case PT_ROSTER_MSG_TAKE_CHANGED:
        // The output is optional: without it the call merely clears the flag.
        if (out)
            *static_cast<uint32_t*>(out) = m_changed;
        m_changed = 0;
        return true;
    case FRAME_MSG_ENABLED:
        // The argument carries the enabled value itself, not a pointer to it.
        Enable(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return false;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* note = static_cast<const FrameNotifyMsg*>(arg);
        if ((note->childCode == PT_ROSTER_HEADER_ALLIES ||
             note->childCode == PT_ROSTER_HEADER_PETS) &&
            note->notifyId == UI_GROUP_NOTIFY_OPEN) {
            HeaderToggled(note->childCode, uint32_t(note->param1));
            return true;
        }
        if (note->childCode < LISTS && note->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // A list wraps what its row reported: param1 of the list's notification points to the
            // row's own notification, whose id and parameters are read next.
            const auto* entry = reinterpret_cast<const FrameNotifyMsg*>(note->param1);
            if (!entry)
                return true;
            if (entry->notifyId == PT_ENTRY_NOTIFY_SELECT && entry->param1)
                Select(*reinterpret_cast<const PartySelection*>(entry->param1));
            else if (entry->notifyId == PT_ENTRY_NOTIFY_AGENT_MOVED)
                MoveTeamAgent(uint32_t(entry->param1));
            return true;
        }
        return false;
    }
    default:
        break;
    }
    // Only party events have an argument that may be read as words. Below this range it can be
    // something else, such as the plain value of FRAME_MSG_ENABLED.
    if (!words || hdr->msgId < UI_GAME_EVENT_FIRST)
        return false;
    // Party events: the first word names the party; invitations name the other party.
    switch (hdr->msgId) {
    // Invitations must be handled before the party check below, which would drop them because
    // their first word is not this roster's party.
    case UI_MSG_PARTY_INVITE_RECEIVED:
    case UI_MSG_PARTY_INVITE_SENT:
        AddInvite(words[0], hdr->msgId == UI_MSG_PARTY_INVITE_RECEIVED);
        return true;
    case UI_MSG_PARTY_INVITE_REMOVE:
        RemoveInvite(words[0], words[1]);
        return true;
    default:
        break;
    }
    if (words[0] != m_partyId)
        return false;
    // The full entry is read only for the add events. The remove events use just the second word,
    // which holds the id of the row to remove.
    const auto* entry = static_cast<const PartyCliEntryEvent*>(arg);
    switch (hdr->msgId) {
    case UI_MSG_PARTY_PLAYER_ADD:
        AddPlayer(*entry);
        return true;
    case UI_MSG_PARTY_HENCHMAN_ADD:
        AddHenchman(*entry);
        return true;
    case UI_MSG_PARTY_TEAM_AGENT_ADD:
        AddTeamAgent(*entry);
        return true;
    case UI_MSG_PARTY_PLAYER_REMOVE:
        RemoveMember(PT_ROSTER_LIST_PLAYERS, MEMBER_TYPE_PLAYER, words[1]);
        return true;
    case UI_MSG_PARTY_HENCHMAN_REMOVE:
        RemoveMember(PT_ROSTER_LIST_HENCHMEN, MEMBER_TYPE_HENCHMAN, words[1]);
        return true;
    case UI_MSG_PARTY_HENCHMEN_CLEAR:
        ClearHenchmen();
        return true;
    case UI_MSG_PARTY_TEAM_AGENT_REMOVE:
        RemoveTeamAgent(words[1]);
        return true;
    default:
        return false;
    }
}

} // namespace

uint32_t PartyRosterProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CPartyRoster>(hdr, arg, out);
}
