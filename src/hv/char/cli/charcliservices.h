// What the character client calls of the modules above it. The agent view and the party
// client both read the character client, so it reaches them only through these tables, which
// they install at start-up (`AvCharServicesInstall`, `PartyCliServicesInstall`). Until then
// every entry answers as an absent neighbour would: no view takes a call (a queued callback
// runs at once, there being no pending view action to wait for), no target is chosen, and no
// party has members.
#pragma once

#include <cstdint>

#include "hv/char/cli/charcliview.h"

struct CharCliViewServices {
    void (*send)(const CharCliViewCall& call); // a character's change, to its view
    void (*createMonsterView)(uint32_t agent, uint32_t classId);
    void (*createPlayerView)(uint32_t agent, uint32_t classId, uint32_t player);
    void (*destroyView)(uint32_t agent);
    void (*setAllegiance)(uint32_t agent, uint32_t allegiance);
    void (*setFocusAgent)(uint32_t agent);
    void (*resetCharData)(uint32_t agent);
    bool (*testModeFlag)();
    void (*setTarget)(uint32_t agent); // the manual target; 0 clears it
    uint32_t (*getManualTarget)();     // 0: none
    void (*observeMarker)(uint32_t marker);
    void (*queueCallback)(void (*function)()); // after the view's pending actions
};

struct CharCliPartyServices {
    bool (*hasPlayer)(uint32_t partyId, uint32_t playerId); // party 0: the own party
    bool (*hasAgent)(uint32_t partyId, uint32_t agentId);
    void (*addTeamAgent)(uint32_t partyId, uint32_t agentId);
    void (*removeTeamAgent)(uint32_t partyId, uint32_t agentId);
    void (*setPlayerMark)(uint32_t playerId, uint32_t agentId); // 0: cleared
};

// clang-format off
void                        CharCliViewServicesInstall(const CharCliViewServices* services);   // null: absent
void                        CharCliPartyServicesInstall(const CharCliPartyServices* services); // null: absent
const CharCliViewServices&  CharCliViewGet();
const CharCliPartyServices& CharCliPartyGet();
// clang-format on
