/*
 * Owns the party records in insertion order and indexes them by party id through raw pointers to
 * the same records. Add keeps the two in step; lookups by id use the index, while lookups by token
 * scan the records. Clear empties both, or the index would be left with dangling pointers.
 */
#include "hv/mission/msnteam.h"

#include "base/os/win32/exe/errdump/errapi.h"

MissionTeamParty* MissionTeamTable::Add(uint32_t partyId, uint32_t teamToken) {
    ASSERT(partyId < MISSION_TEAM_PARTY_IDS);
    if (partyId >= m_tableByPartyId.size())
        m_tableByPartyId.resize(partyId + 1);
    // The old record is destroyed, so pointers to it die, and its replacement goes to the end,
    // which can shift the positions Find counts.
    if (MissionTeamParty* old = m_tableByPartyId[partyId]) {
        for (auto it = m_records.begin(); it != m_records.end(); ++it) {
            if (it->get() == old) {
                m_records.erase(it);
                break;
            }
        }
    }
    m_records.push_back(std::make_unique<MissionTeamParty>());
    MissionTeamParty* party = m_records.back().get();
    party->teamToken = teamToken;
    party->partyId = partyId;
    m_tableByPartyId[partyId] = party;
    return party;
}

MissionTeamParty* MissionTeamTable::GetParty(uint32_t partyId) const {
    return partyId < m_tableByPartyId.size() ? m_tableByPartyId[partyId] : nullptr;
}

MissionTeamParty* MissionTeamTable::Find(uint32_t teamToken, uint32_t n) const {
    for (const auto& record : m_records) {
        if (record->teamToken != teamToken)
            continue;
        // n counts matches from zero: with tokens 5, 7, 5, Find(5, 1) returns the third record.
        if (!n--)
            return record.get();
    }
    return nullptr;
}

unsigned MissionTeamTable::Count() const {
    return unsigned(m_records.size());
}

void MissionTeamTable::ListTokens(std::vector<uint32_t>* tokens) const {
    for (const auto& record : m_records)
        tokens->push_back(record->teamToken);
}

void MissionTeamTable::Clear() {
    m_records.clear();
    m_tableByPartyId.clear();
}
