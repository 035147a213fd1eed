// The tournament and party records as the automated tournament windows read them. The mission
// client keeps each server record by its field numbers and names only the roles it uses
// itself; the roles only these windows use are placed here, in one table each, so that a later
// correction of a role's field touches no window.
#pragma once

#include <cstdint>
#include <string>

#include "hv/mission/cli/mscliapi.h"

constexpr uint32_t ATN_TEXT_NONE = 100298;
constexpr uint32_t ATN_TICKET_TYPES = 32;
constexpr uint32_t ATN_PERIODS = 6;

// Fields of a tournament record (message 368) for the roles the client leaves unnamed.
constexpr unsigned ATN_FIELD_DESCRIPTION_TEXT = 4;
constexpr unsigned ATN_FIELD_SECOND_TIME = 6; // seconds after the base time, as the start
constexpr unsigned ATN_FIELD_THIRD_TIME = 7;  // the same
constexpr unsigned ATN_FIELD_TYPE = 12;
constexpr unsigned ATN_FIELD_INSTANCE_COUNT = 16;
constexpr unsigned ATN_FIELD_TYPE_VALUE1 = 17;
constexpr unsigned ATN_FIELD_TYPE_VALUE2 = 18;
constexpr unsigned ATN_FIELD_EXTRA_VALUE = 19;
constexpr unsigned ATN_FIELD_PERIOD = 20;
constexpr unsigned ATN_FIELD_TICKET_TYPE = 21;
constexpr unsigned ATN_FIELD_TICKET_COUNT = 22;

struct AtnTournament {
    uint32_t tournamentId;
    uint32_t type; // 0 or 1; other values read as 0
    uint32_t nameText;
    uint32_t descriptionText; // ATN_TEXT_NONE: none
    uint32_t startTime;       // seconds since the epoch
    uint32_t secondTime;
    uint32_t thirdTime;
    uint32_t roundCount;
    uint32_t descriptionKind;
    uint32_t currentRound; // 0: not started
    uint32_t instanceCount;
    uint32_t typeValue1, typeValue2;
    uint32_t extraValue;
    uint32_t ticketCount, ticketType;
    uint32_t period;
};

// Values of a party record (message 375) by their stored index: two runs of six numbers, the
// whole tournament's and the current round's, then the seed, the active flag and the status.
constexpr unsigned ATN_PARTY_OVERALL_FIRST = 2;
constexpr unsigned ATN_PARTY_ROUND_FIRST = 8;
constexpr unsigned ATN_PARTY_VALUES = 6;
constexpr unsigned ATN_PARTY_OPPONENT = 1; // 0xFFFF on the wire: none
constexpr unsigned ATN_PARTY_SEED = 14;
constexpr unsigned ATN_PARTY_ACTIVE = 15;
constexpr unsigned ATN_PARTY_STATUS = 17;

struct AtnParty {
    const std::u16string* name;
    const std::u16string* secondName;
    int32_t opponentIndex; // -1: none
    uint32_t overall[ATN_PARTY_VALUES];
    uint32_t round[ATN_PARTY_VALUES];
    uint32_t seedValue;
    uint32_t active;
    uint32_t position; // from 1 in the received list
    uint32_t status;   // 1-13
};

// clang-format off
AtnTournament AtnTournamentRead(const MissionCliTournament& record);
bool          AtnTournamentGet(uint32_t tournId, AtnTournament* out); // false: not held
uint32_t      AtnTournamentListType(const AtnTournament& t); // 0 scheduled, 1 open, 2 running, 3 done
AtnParty      AtnPartyRead(const MissionCliTournamentMatch& record);
// clang-format on
