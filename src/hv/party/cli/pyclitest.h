// Helpers of the party client's tests: the game events it broadcasts, recorded word by word,
// and a party built as the server's messages build one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hv/party/cli/pycliint.h"

namespace pyclitest {

// An event as recorded: its record's words copied, since the record lives for the call.
struct Event {
    uint32_t msg;
    std::vector<uint32_t> words;
    const void* entry = nullptr; // entry events: the entry, valid until its array changes
    std::u16string codedText;    // code and travel events
};

inline std::vector<Event>& Events() {
    static std::vector<Event> s_events;
    return s_events;
}

inline void Record(uint32_t msg, const void* record, void*) {
    Event event{msg, {}, nullptr, {}};
    const auto* words = static_cast<const uint32_t*>(record);
    switch (msg) {
    case UI_MSG_PARTY_MARK:
        event.words.assign(words, words + 3);
        break;
    case UI_MSG_PARTY_MEMBERSHIP_LOCK:
    case UI_MSG_PARTY_ENTERING:
    case UI_MSG_PARTY_BATTLE_MODE:
        event.words.assign(words, words + 1);
        break;
    case UI_MSG_PARTY_TEAM_AGENT_REMOVE:
    case UI_MSG_PARTY_PLAYER_REMOVE:
    case UI_MSG_PARTY_OWN_PARTY:
        event.words.assign(words, words + 2);
        break;
    case UI_MSG_PARTY_PLAYER_ADD:
    case UI_MSG_PARTY_HENCHMAN_ADD:
    case UI_MSG_PARTY_HERO_ADD:
    case UI_MSG_PARTY_TEAM_AGENT_ADD: {
        const auto* entry = static_cast<const PartyCliEntryEvent*>(record);
        event.words = {entry->partyId};
        event.entry = entry->entry;
        break;
    }
    case UI_MSG_PARTY_NOTICE: {
        const auto* code = static_cast<const PartyCliCodeEvent*>(record);
        event.words = {code->code};
        event.codedText = code->codedText ? code->codedText : u"";
        break;
    }
    case UI_MSG_PARTY_TRAVEL_RESULT: {
        const auto* travel = static_cast<const PartyCliTravelEvent*>(record);
        event.words = {travel->code, travel->target};
        event.codedText = travel->codedText ? travel->codedText : u"";
        break;
    }
    default:
        break;
    }
    Events().push_back(event);
}

// The events of one id seen so far.
inline std::vector<Event> Seen(uint32_t msg) {
    std::vector<Event> seen;
    for (const Event& event : Events()) {
        if (event.msg == msg)
            seen.push_back(event);
    }
    return seen;
}

class PartyFixture {
public:
    PartyFixture() {
        PartyCliReset();
        PartyCliSetBroadcastForTest(Record);
        Events().clear();
    }
    ~PartyFixture() {
        PartyCliReset();
        PartyCliSetBroadcastForTest(nullptr);
    }
    PartyFixture(const PartyFixture&) = delete;
    PartyFixture& operator=(const PartyFixture&) = delete;

    // The own party with the given players, made the own party as 465, 458..., 466, 433 do.
    static void MakeOwnParty(uint32_t partyId, std::vector<uint32_t> players, bool leader) {
        PartyCliOnBuildBegin(partyId);
        for (uint32_t player : players)
            PartyCliOnPlayerAdd(partyId, player, 0);
        PartyCliOnBuildEnd(partyId);
        PartyCliOnOwnParty(partyId, leader ? 1 : 0);
    }
};

} // namespace pyclitest
