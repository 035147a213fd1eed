// The party client's side of the clients below it: the mission client and the character
// client ask about the own party and tell about team agents, and the agent view asks whom the
// own party holds, through the tables installed here.
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliservices.h"
#include "hv/mission/cli/mscliservices.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/party/cli/pycliint.h"

namespace {

void BattlesChanged() {
    PartyCliBroadcast(UI_MSG_PARTY_BATTLES, nullptr);
}

bool HasPlayer(uint32_t partyId, uint32_t playerId) {
    return PartyCliFindMemberByPlayer(partyId, playerId) != nullptr;
}

bool HasAgent(uint32_t partyId, uint32_t agentId) {
    return PartyCliFindMemberByAgent(partyId, agentId) != nullptr;
}

bool OwnHasPlayer(uint32_t playerId) {
    return PartyCliFindPlayer(PartyCliGetOwnPartyId(), playerId, nullptr);
}

bool OwnHasHenchman(uint32_t agentId) {
    return PartyCliFindHenchman(PartyCliGetOwnPartyId(), agentId, nullptr);
}

bool OwnHasHero(uint32_t agentId) {
    return PartyCliFindHero(PartyCliGetOwnPartyId(), agentId, nullptr);
}

const MissionCliPartyServices MISSION_SERVICES = {
    .reset = PartyCliReset,
    .getOwnPartyId = PartyCliGetOwnPartyId,
    .isEntering = PartyCliIsEntering,
    .isEnteringOrServerBit = PartyCliIsEnteringOrServerBit,
    .testFlag7 = PartyCliTestFlag7,
    .battlesChanged = BattlesChanged,
};

const CharCliPartyServices CHAR_SERVICES = {
    .hasPlayer = HasPlayer,
    .hasAgent = HasAgent,
    .addTeamAgent = PartyCliAddTeamAgent,
    .removeTeamAgent = PartyCliRemoveTeamAgent,
    .setPlayerMark = PartyCliSetPlayerMark,
};

const AvPartyServices VIEW_SERVICES = {
    .hasPlayer = OwnHasPlayer,
    .hasHenchman = OwnHasHenchman,
    .hasHero = OwnHasHero,
};

} // namespace

void PartyCliServicesInstall() {
    MissionCliPartyServicesInstall(&MISSION_SERVICES);
    CharCliPartyServicesInstall(&CHAR_SERVICES);
    AvPartyServicesInstall(&VIEW_SERVICES);
}
