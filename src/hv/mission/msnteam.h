// The team table of the current game map: one record per party, found by party id or by team
// token (several parties may share a token). Records come from the server; a party id the
// table already holds replaces the old record rather than leaving two.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

constexpr uint32_t TEAM_PARTY_FLAG_ACCOUNT = 1;
constexpr uint32_t TEAM_PARTY_FLAG_GUILD = 2;
constexpr uint32_t TEAM_PARTY_FLAG_CAPE = 4;

constexpr unsigned MISSION_TEAM_NAME_CHARS = 20;
constexpr unsigned MISSION_TEAM_GUILD_NAME_CHARS = 32;
constexpr unsigned MISSION_TEAM_GUILD_TAG_CHARS = 5; // at most 4 characters and the terminator
constexpr unsigned MISSION_TEAM_CAPE_WORDS = 7;
constexpr uint32_t MISSION_TEAM_PARTY_IDS = 0x10000; // party ids travel as u16

struct MissionTeamAccountInfo {
    uint32_t value;
    uint32_t flags;
    char16_t accountName[MISSION_TEAM_NAME_CHARS];
};

struct MissionTeamGuildInfo {
    uint32_t value;
    uint32_t flags;
    uint32_t cape[MISSION_TEAM_CAPE_WORDS];
    char16_t guildName[MISSION_TEAM_GUILD_NAME_CHARS];
    char16_t guildTag[MISSION_TEAM_GUILD_TAG_CHARS];
};

struct MissionTeamParty {
    uint32_t teamToken;
    uint32_t partyId;
    uint32_t flags;
    uint32_t teamColorId;
    uint32_t secondColorId;
    char16_t name[MISSION_TEAM_NAME_CHARS];
    std::unique_ptr<MissionTeamAccountInfo> accountInfo;
    std::unique_ptr<MissionTeamGuildInfo> guildInfo;
};

class MissionTeamTable {
public:
    // clang-format off
    // A zeroed record for the party (below MISSION_TEAM_PARTY_IDS), replacing any it had.
    MissionTeamParty* Add(uint32_t partyId, uint32_t teamToken);
    MissionTeamParty* GetParty(uint32_t partyId) const;    // null when unknown
    MissionTeamParty* Find(uint32_t teamToken, uint32_t n) const; // the n-th record of the token
    unsigned    Count() const;
    void        ListTokens(std::vector<uint32_t>* tokens) const; // appends, in insertion order
    void        Clear();
    // clang-format on

private:
    std::vector<std::unique_ptr<MissionTeamParty>> m_records; // insertion order
    std::vector<MissionTeamParty*> m_tableByPartyId;
};
