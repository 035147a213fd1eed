/*
 * Keeps one table pointer for each of three client groups and hands the tables out by reference.
 * The pointers start at tables of stub functions, and installing null goes back to them, so the
 * getters can dereference without a test.
 */
#include "hv/mission/cli/mscliservices.h"

namespace {

void Nothing() {}

uint32_t NoParty() {
    return 0;
}

bool No() {
    return false;
}

const MissionCliCharServices ABSENT_CHAR = {.reset = Nothing};

const MissionCliCineServices ABSENT_CINE = {.reset = Nothing};

const MissionCliPartyServices ABSENT_PARTY = {
    .reset = Nothing,
    .getOwnPartyId = NoParty,
    .isEntering = No,
    .isEnteringOrServerBit = No,
    .testFlag7 = No,
    .battlesChanged = Nothing,
};

const MissionCliCharServices* s_char = &ABSENT_CHAR;
const MissionCliCineServices* s_cine = &ABSENT_CINE;
const MissionCliPartyServices* s_party = &ABSENT_PARTY;

} // namespace

// Only the pointer is kept, so the table must stay alive until another one, or null, is installed.
void MissionCliCharServicesInstall(const MissionCliCharServices* services) {
    s_char = services ? services : &ABSENT_CHAR;
}

void MissionCliCineServicesInstall(const MissionCliCineServices* services) {
    s_cine = services ? services : &ABSENT_CINE;
}

void MissionCliPartyServicesInstall(const MissionCliPartyServices* services) {
    s_party = services ? services : &ABSENT_PARTY;
}

const MissionCliCharServices& MissionCliCharGet() {
    return *s_char;
}

const MissionCliCineServices& MissionCliCineGet() {
    return *s_cine;
}

const MissionCliPartyServices& MissionCliPartyGet() {
    return *s_party;
}
