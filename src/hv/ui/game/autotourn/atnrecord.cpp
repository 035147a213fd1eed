/*
 * Turns the mission client's numbered record fields into named structs for the tournament windows,
 * and sorts tournaments into list types. Tournaments are looked up by id and copied out, so a copy
 * does not follow later changes to its record.
 */
#include "hv/ui/game/autotourn/atnrecord.h"

#include <algorithm>

AtnTournament AtnTournamentRead(const MissionCliTournament& record) {
    const uint32_t* f = record.fields;
    AtnTournament t = {};
    t.tournamentId = f[TOURN_FIELD_ID];
    t.type = f[ATN_FIELD_TYPE] == 1 ? 1 : 0;
    t.nameText = f[TOURN_FIELD_NAME];
    t.descriptionText = f[ATN_FIELD_DESCRIPTION_TEXT];
    // Times are stored as offsets: base 1000 and start field 60 give 1060.
    t.startTime = record.baseTime + f[TOURN_FIELD_START];
    t.secondTime = record.baseTime + f[ATN_FIELD_SECOND_TIME];
    t.thirdTime = record.baseTime + f[ATN_FIELD_THIRD_TIME];
    t.roundCount = f[TOURN_FIELD_ROUNDS];
    t.descriptionKind = f[TOURN_FIELD_DESCRIPTION];
    t.currentRound = f[TOURN_FIELD_ROUND];
    t.instanceCount = f[ATN_FIELD_INSTANCE_COUNT];
    t.typeValue1 = f[ATN_FIELD_TYPE_VALUE1];
    t.typeValue2 = f[ATN_FIELD_TYPE_VALUE2];
    t.extraValue = f[ATN_FIELD_EXTRA_VALUE];
    t.ticketCount = f[ATN_FIELD_TICKET_COUNT];
    t.ticketType = f[ATN_FIELD_TICKET_TYPE];
    t.period = f[ATN_FIELD_PERIOD];
    return t;
}

bool AtnTournamentGet(uint32_t tournId, AtnTournament* out) {
    // Id 0 skips the lookup and fails like an unknown id, leaving out unwritten.
    const MissionCliTournament* record = tournId ? MissionCliTournGet(tournId) : nullptr;
    if (!record)
        return false;
    *out = AtnTournamentRead(*record);
    return true;
}

uint32_t AtnTournamentListType(const AtnTournament& t) {
    // Tested first, so period 1 gives 0 whatever the round.
    if (t.period == 1)
        return 0;
    if (!t.currentRound)
        return 1;
    // With 4 rounds, rounds 1 to 3 give 2 and round 4 gives 3.
    return t.currentRound < t.roundCount ? 2 : 3;
}

AtnParty AtnPartyRead(const MissionCliTournamentMatch& record) {
    const uint32_t* v = record.values;
    AtnParty p = {};
    // Both names point into the record, which must outlive the returned party.
    p.name = &record.name;
    p.secondName = &record.tag;
    p.opponentIndex = int32_t(v[ATN_PARTY_OPPONENT]);
    // Values 2 to 7 fill overall, 8 to 13 round.
    std::copy(v + ATN_PARTY_OVERALL_FIRST, v + ATN_PARTY_OVERALL_FIRST + ATN_PARTY_VALUES,
              p.overall);
    std::copy(v + ATN_PARTY_ROUND_FIRST, v + ATN_PARTY_ROUND_FIRST + ATN_PARTY_VALUES, p.round);
    p.seedValue = v[ATN_PARTY_SEED];
    p.active = v[ATN_PARTY_ACTIVE];
    p.position = record.number;
    p.status = v[ATN_PARTY_STATUS];
    return p;
}
