// The party helpers every party window shares: sizes, the mission's rules for forming a party,
// names, the party search's category order, the party change events and hero keys.
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/frame/frchain.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constmission.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/absent/uiabsent.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptconst.h"
#include "hv/ui/game/party/ptint.h"

namespace {

constexpr uint32_t MISSION_FLAG_NO_ENTER = 0x1000000;
// 0x9BF3 has bits 0, 1, 4 to 9, 11, 12 and 15 set, so types 2, 3, 10, 13 and 14 are without the
// button.
constexpr uint32_t ENTER_BUTTON_TYPES = 0x9BF3; // bit n: mission type n has the enter button
// Exclusive limit for both halves of a hero key: the largest id that fits is 0xFFFE.
constexpr uint32_t HERO_KEY_LIMIT = 0xFFFF;
// One past the last kind, 4; it ends the search in PtUtilGetSearchListIndex.
constexpr uint32_t SEARCH_KIND_END = 5;
constexpr uint32_t CLASS_FLAG_HIREABLE = 0x10;

constexpr uint32_t PARTY_CHANGE_EVENTS[] = {0x10000119, 0x1000011A, 0x1000011B, 0x1000011C,
                                            0x1000011D, 0x10000121, 0x10000126, 0x10000130};

uint32_t AbsentAgentStatus(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The stand-in answers its own messages and hands every frame message but its creation
    // on: each party row's name control sits on it.
    if (hdr->msgId == FRAME_MSG_CLASS_START) {
        static constexpr uint32_t HANDLED[] = {FRAME_MSG_CREATE};
        FrameDeclareHandled(AbsentAgentStatus, HANDLED, 1, false);
    }
    return UiAbsentScreenProc(hdr, arg, out, "The agent status bar");
}
uint32_t AbsentSelection(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The selection highlight");
}
uint32_t AbsentNameProf(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiAbsentScreenProc(hdr, arg, out, "The name and profession control");
}

// Used while no table is installed. The three null entries make PtSearchTab, PtBattleKind and
// PtBattleName fall back on their own static storage, while the others give harmless fixed
// answers.
const PtServices ABSENT_SERVICES = {
    .agentStatusProc = AbsentAgentStatus,
    .selectionProc = AbsentSelection,
    .nameProfProc = AbsentNameProf,
    .agentProfessionLevelText = [](uint32_t, bool) { return std::u16string(TextEncode(1)); },
    .professionLevelText = [](uint32_t, uint32_t,
                              int32_t) { return std::u16string(TextEncode(1)); },
    .startMenuIsItemAvailable = [](uint32_t) { return uint32_t(0); },
    .partySearchTab = nullptr, // the remembered choices live here until a table is installed
    .battleKind = nullptr,
    .battleName = nullptr,
};

// Returns the static pointer by reference, so that PtServicesInstall can assign through it.
const PtServices*& Installed() {
    static const PtServices* s_services = nullptr;
    return s_services;
}

const ConstMissionClientData* MissionRow() {
    const uint32_t mission = MissionCliGetMissionId();
    // The id is checked before the table is read; the callers turn the null of an id outside it
    // into 0.
    return mission < MISSIONS ? ConstMissionGetClientData(mission) : nullptr;
}

// A player of any party the party client lists besides the own one: the parties of the
// invitations either way.
bool InListedParty(uint32_t playerId) {
    std::vector<uint32_t> parties;
    PartyCliGetInvitesReceived(&parties);
    PartyCliGetInvitesSent(&parties);
    for (uint32_t party : parties) {
        // Id 0 stands for the own party in these calls, and PtUtilCanInviteAgent checks that one
        // itself, so it is passed over here.
        if (party && PartyCliFindPlayer(party, playerId, nullptr))
            return true;
    }
    return false;
}

} // namespace

// Keeps the pointer and makes no copy, so the table must outlive its use. Null brings the fallback
// table back.
void PtServicesInstall(const PtServices* services) {
    Installed() = services;
}

// Callers read and write through the reference. Installing a table with its own storage switches
// to that storage without carrying the old value over.
uint32_t& PtSearchTab() {
    static uint32_t s_tab = 0;
    const PtServices& services = PtGetServices();
    return services.partySearchTab ? *services.partySearchTab() : s_tab;
}

uint32_t& PtBattleKind() {
    static uint32_t s_kind = PT_BATTLE_KIND_NONE;
    const PtServices& services = PtGetServices();
    return services.battleKind ? *services.battleKind() : s_kind;
}

TArray<uint16_t>* PtBattleName(bool outpostB) {
    static TArray<uint16_t> s_names[2];
    const PtServices& services = PtGetServices();
    if (services.battleName)
        return services.battleName(outpostB);
    TArray<uint16_t>& name = s_names[outpostB ? 1 : 0];
    // An empty array gets its terminator here, so callers can read the data as an empty string.
    if (!name.Count())
        name.Add(0);
    return &name;
}

// The table is chosen anew at each call, so an install takes effect at once; a reference held
// across an install still means the old table.
const PtServices& PtGetServices() {
    return Installed() ? *Installed() : ABSENT_SERVICES;
}

uint32_t PtUtilGetPartySize(uint32_t partyId) {
    return PartyCliGetHenchmanCount(partyId) + PtUtilGetPartySizeNoHenchmen(partyId);
}

// Everyone but the henchmen: two players, one hero and an extra count of 2 give 5.
uint32_t PtUtilGetPartySizeNoHenchmen(uint32_t partyId) {
    return PartyCliGetPlayerCount(partyId) + PartyCliGetHeroCount(partyId) +
           PartyCliGetExtraCount(partyId);
}

// Gives 0 when the current mission has no row, which callers cannot tell from a stored 0.
uint32_t PtUtilGetMaxPartySize() {
    const ConstMissionClientData* row = MissionRow();
    return row ? row->words[CONST_MISSION_WORD_PARTY_MAX] : 0;
}

uint32_t PtUtilGetMissionFlags() {
    const ConstMissionClientData* row = MissionRow();
    return row ? row->words[CONST_MISSION_WORD_FLAGS] : 0;
}

// Without a mission row the flags read as 0, so forming counts as allowed.
uint32_t PtUtilPartyFormingAllowed() {
    return (PtUtilGetMissionFlags() & MISSION_FLAG_NO_FORMING) ? 0 : 1;
}

uint32_t PtUtilHasEnterButton() {
    const uint32_t type = MissionCliGetMissionType();
    // The range test must come first, as shifting a 32-bit value by 32 or more is undefined. Type
    // 4 shifts the mask to 0x9BF, whose low bit is set; type 2 gives 0x26FC, whose low bit is
    // clear.
    if (type >= 32 || !((ENTER_BUTTON_TYPES >> type) & 1))
        return 0;
    return (PtUtilGetMissionFlags() & MISSION_FLAG_NO_ENTER) ? 0 : 1;
}

uint32_t PtUtilIsMissionOutpost() {
    const uint32_t type = MissionCliGetMissionType();
    // The conditional applies to the whole test: one of the two types and the outpost map
    // together.
    return (type == 4 || type == 15) && MissionCliGetMap() == MISSION_MAP_OUTPOST ? 1 : 0;
}

uint32_t PtUtilIsTerritory2() {
    return NetCliGetTerritory() == 2 ? 1 : 0;
}

// Answers 1 for a player who is in neither the own party nor a party of a pending invitation, and
// for a hireable agent who is not yet a henchman of the own party. playerId is filled in even when
// the answer is 0, and holds 0 for an agent that is no player.
uint32_t PtUtilCanInviteAgent(uint32_t agentId, uint32_t* playerId) {
    const uint32_t player = AvCharGetPlayerId(agentId);
    if (playerId)
        *playerId = player;
    if (player)
        return !PartyCliFindPlayer(0, player, nullptr) && !InListedParty(player) ? 1 : 0;
    const CharCliMonsterClass* monster = CharCliAgentGetMonsterClass(agentId);
    if (!monster || !(monster->appearance.words[4] & CLASS_FLAG_HIREABLE))
        return 0;
    return PartyCliFindHenchman(0, agentId, nullptr) ? 0 : 1;
}

// Gives an empty string for a party without a name, the bare name when its number is 0, and
// otherwise the text that joins both.
std::u16string PtUtilGetPartyName(uint32_t partyId) {
    const char16_t* name = MissionCliGetPartyName(partyId);
    if (!name || !*name)
        return {};
    const std::u16string copy = name; // the mission client's text is scratch
    const uint32_t number = MissionCliGetPartyInfoValue(partyId);
    if (!number)
        return copy;
    // The parameters are tag and value pairs closed by 0; copy has to stay alive until the call
    // has read its pointer.
    return TextEncodeParams(PT_TEXT_PARTY_NUMBERED, TEXT_PARAM_NUM1, number, TEXT_PARAM_CODED1,
                            copy.c_str(), 0);
}

// The player at index 0 counts as the leader. A missing player, a missing name and an empty name
// all give the same text.
std::u16string PtUtilGetLeaderName(uint32_t partyId) {
    // A party the server left without players has no leader to name.
    const PartyCliPlayer* leader = PartyCliGetPlayer(partyId, 0);
    const char16_t* name = leader ? CharCliPlayerGetName(leader->playerId) : nullptr;
    return name && *name ? std::u16string(name) : std::u16string(TextEncode(PT_TEXT_NO_NAME));
}

// Turns a place in the displayed order into a kind: index 2 is kind 0 and index 3 is kind 4.
uint32_t PtUtilGetSearchListKind(uint32_t index) {
    static constexpr uint32_t KINDS[] = {1, 2, 0, 4, 3};
    return index < 5 ? KINDS[index] : SEARCH_KIND_END;
}

int32_t PtUtilGetSearchListIndex(uint32_t kind) {
    for (uint32_t index = 0;; ++index) {
        const uint32_t found = PtUtilGetSearchListKind(index);
        // Tested before the match, so asking for the end marker itself gives -1 and not index 5.
        if (found == SEARCH_KIND_END)
            return -1;
        if (found == kind)
            return int32_t(index);
    }
}

// Indexed by the kind, not by the place in the list; convert an index with PtUtilGetSearchListKind
// first.
uint32_t PtUtilGetSearchKindText(uint32_t kind) {
    static constexpr uint32_t TEXTS[] = {57782, 57784, 57785, 57786, 57833};
    return kind < 5 ? TEXTS[kind] : PT_TEXT_NONE;
}

uint32_t PtUtilIsPartyChangeEvent(uint32_t msgId) {
    for (uint32_t event : PARTY_CHANGE_EVENTS) {
        if (event == msgId)
            return 1;
    }
    return 0;
}

// Registers from the same array PtUtilIsPartyChangeEvent tests, so a frame's registrations and its
// check cannot drift apart.
void PtUtilRegisterPartyEvents(uint32_t frameId) {
    for (uint32_t event : PARTY_CHANGE_EVENTS)
        FrameRegisterMsg(frameId, event);
}

// Lets a caller test ids first, because PtUtilMakeHeroKey asserts on ids that do not fit.
bool PtUtilIsHeroKeyable(uint32_t playerId, uint32_t heroAgentId) {
    return playerId < HERO_KEY_LIMIT && heroAgentId < HERO_KEY_LIMIT;
}

uint32_t PtUtilMakeHeroKey(uint32_t playerId, uint32_t heroAgentId) {
    ASSERTMSG(playerId < HERO_KEY_LIMIT, "playerId < 0xFFFF");
    ASSERTMSG(heroAgentId < HERO_KEY_LIMIT, "heroAgentId < 0xFFFF");
    // Player 7 and agent 0x12 give 0x00070012.
    return playerId << 16 | heroAgentId;
}

// Either output may be null when the caller wants one half.
void PtUtilSplitHeroKey(uint32_t key, uint32_t* playerId, uint32_t* heroAgentId) {
    if (playerId)
        *playerId = key >> 16;
    if (heroAgentId)
        *heroAgentId = key & 0xFFFF;
}

uint32_t PtUtilGetEntryStyle(uint32_t frameId) {
    // One look at the frame for the three bits: every entry's name asks as it is made.
    const uint32_t bits =
        FrameTestStyles(frameId, ROSTER_STYLE_LISTED_AGENTS_ONLY | ROSTER_STYLE_ENTRY_VARIANT |
                                     ROSTER_STYLE_DIM_NAME);
    // The bits add up independently: with all three styles set, 0x469000 grows to 0x569000 and
    // then 0x769000.
    uint32_t style = (bits & ROSTER_STYLE_LISTED_AGENTS_ONLY) ? 0x469000 : 0x468000;
    if (bits & ROSTER_STYLE_ENTRY_VARIANT)
        style |= 0x100000;
    if (bits & ROSTER_STYLE_DIM_NAME)
        style |= 0x200000;
    return style;
}

void PtPlaceTipByHalf(uint32_t frameId, PtTipPlacement rightHalf, PtTipPlacement leftHalf) {
    FramePoint root = {};
    FrameGetRootSize(&root);
    const FrameRectF rect = FrameGetScreenRect(frameId);
    // Compares the frame's middle with the screen's: a frame from 400 to 700 on a root 1000 wide
    // has its middle at 550, past 500, and takes rightHalf. A middle exactly on the line takes
    // leftHalf.
    const PtTipPlacement place = (rect.x1 + rect.x2) / 2 > root.x / 2 ? rightHalf : leftHalf;
    FrameSetTooltipPlacement(frameId, place.anchor, place.side, {0, 0});
}
