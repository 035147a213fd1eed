/*
 * Holds the current function tables for the agent view and the party and hands them out by
 * reference. Both pointers start at tables of functions that do nothing or answer no, and
 * installing null goes back to those, so callers use an entry without testing for a neighbour. In
 * the other direction, CharCliServicesInstall gives the mission client its way to reset the
 * character client.
 */
#include "hv/char/cli/charcliservices.h"

#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/mscliservices.h"

namespace {

void DropCall(const CharCliViewCall&) {}
void IgnoreAgent(uint32_t) {}
void IgnoreAgentValue(uint32_t, uint32_t) {}
void IgnorePlayerView(uint32_t, uint32_t, uint32_t) {}

bool No() {
    return false;
}

uint32_t NoTarget() {
    return 0;
}

void RunNow(void (*function)()) {
    function();
}

bool NoMember(uint32_t, uint32_t) {
    return false;
}

// An entry left out here would be a null pointer, so a new field of the struct needs its function
// in this table too.
const CharCliViewServices ABSENT_VIEW = {
    .send = DropCall,
    .createMonsterView = IgnoreAgentValue,
    .createPlayerView = IgnorePlayerView,
    .destroyView = IgnoreAgent,
    .setAllegiance = IgnoreAgentValue,
    .setFocusAgent = IgnoreAgent,
    .resetCharData = IgnoreAgent,
    .testModeFlag = No,
    .setTarget = IgnoreAgent,
    .getManualTarget = NoTarget,
    .observeMarker = IgnoreAgent,
    .queueCallback = RunNow,
};

const CharCliPartyServices ABSENT_PARTY = {
    .hasPlayer = NoMember,
    .hasAgent = NoMember,
    .addTeamAgent = IgnoreAgentValue,
    .removeTeamAgent = IgnoreAgentValue,
    .setPlayerMark = IgnoreAgentValue,
};

// What the mission client calls of the character client.
const MissionCliCharServices MISSION_SERVICES = {.reset = CharCliReset};

const CharCliViewServices* s_view = &ABSENT_VIEW;
const CharCliPartyServices* s_party = &ABSENT_PARTY;

} // namespace

void CharCliViewServicesInstall(const CharCliViewServices* services) {
    s_view = services ? services : &ABSENT_VIEW;
}

void CharCliPartyServicesInstall(const CharCliPartyServices* services) {
    s_party = services ? services : &ABSENT_PARTY;
}

const CharCliViewServices& CharCliViewGet() {
    return *s_view;
}

const CharCliPartyServices& CharCliPartyGet() {
    return *s_party;
}

void CharCliServicesInstall() {
    MissionCliCharServicesInstall(&MISSION_SERVICES);
}
