// The score counters and the team table of the current instance, as the server's messages
// fill them, and what the interface reads of them.
#include "base/rtl/log.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/str.h"
#include "engine/text/textapi.h"
#include "hv/mission/cli/msclihandlers.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/net/cli/netclidesc.h"

using netclidesc::Reader;

namespace {

// Decodes server records word by word into the scores and teams held in the shared
// MissionCliCtx(), and answers queries from that same state. Setting or removing a score is also
// broadcast to the interface; pausing, resuming and the team handlers only change the stored
// state, which the getters then report. A party's own record has to arrive before its account or
// guild block, because its flags decide whether the block is accepted. Handlers store team data
// whatever the current map is, while the getters hide it outside a game map.
constexpr uint32_t STRING_UNKNOWN_PARTY = 3;
constexpr uint32_t STRING_ACCOUNT_PARTY = 8;
constexpr uint32_t STRING_GUILD_PARTY = 2654;
constexpr uint32_t STRING_PARTY = 2656;
constexpr uint32_t COLOR2_UNKNOWN = 7;

// Team records belong to a game map; anywhere else there are none to read.
const MissionTeamParty* Party(uint32_t partyId) {
    if (MissionCliCtx().map != MISSION_MAP_GAME)
        return nullptr;
    return MissionCliCtx().teams.GetParty(partyId);
}

// 427 and 429 for a party without its record or without the block's flag are dropped.
MissionTeamParty* FlaggedParty(uint32_t partyId, uint32_t flag, const char* what) {
    // Looks in the table directly instead of through Party, so a block is accepted even while the
    // map is not a game map.
    MissionTeamParty* party = MissionCliCtx().teams.GetParty(partyId);
    if (!party || !(party->flags & flag)) {
        LogMsgA(2, "Team %s for party %u without its record: ignored.", what, partyId);
        return nullptr;
    }
    return party;
}

} // namespace

int MissionCliOnScoreSet(const uint8_t* record, void*) {
    // The reader moves on with each call, so the order of the reads below is the layout of the
    // record: id, flags, limit, first text, value, second text, then the three values.
    Reader reader(record);
    const uint32_t id = reader.Word();
    MissionScoreCounter counter = {};
    counter.flags = reader.Word();
    counter.limit = reader.Word();
    counter.text1 = reader.Text(MISSION_TEXT_CHARS);
    counter.hasText1 = !counter.text1.empty();
    counter.value = reader.Word();
    counter.text2 = reader.Text(MISSION_TEXT_CHARS);
    counter.hasText2 = !counter.text2.empty();
    for (uint32_t& value : counter.values)
        value = reader.Word();
    // The message is built from what Set returns rather than from the decoded counter, so
    // listeners get the counter as the table holds it. An empty text goes out as a null pointer.
    // Both msg and out live on this stack frame, so a listener must copy whatever it wants to
    // keep.
    const MissionScoreCounter& stored = MissionCliCtx().scores.Set(id, counter, TimeGetMs());
    const MissionCliScoreRecord out = {stored.flags,
                                       stored.limit,
                                       stored.hasText1 ? stored.text1.c_str() : nullptr,
                                       stored.value,
                                       stored.hasText2 ? stored.text2.c_str() : nullptr,
                                       {stored.values[0], stored.values[1], stored.values[2]}};
    const MissionCliScoreMsg msg = {id, &out};
    MissionCliBroadcast(UI_MSG_MISSION_SCORE, &msg, nullptr);
    return 1;
}

int MissionCliOnScoreRemove(const uint8_t* record, void*) {
    const uint32_t id = Reader(record).Word();
    // Removed before the broadcast, so a listener that queries the counter from its callback
    // already finds it gone. The message goes out even for an id that was never set.
    MissionCliCtx().scores.Remove(id);
    MissionCliBroadcastWords(UI_MSG_MISSION_SCORE_REMOVED, {id});
    return 1;
}

int MissionCliOnScoreResume(const uint8_t* record, void*) {
    MissionCliCtx().scores.Resume(Reader(record).Word(), TimeGetMs());
    return 1;
}

int MissionCliOnScorePause(const uint8_t* record, void*) {
    Reader reader(record);
    // Read into a local first: C++ leaves the evaluation order of arguments open, so two Word()
    // calls in one argument list could swap the id and the value.
    const uint32_t id = reader.Word();
    MissionCliCtx().scores.Pause(id, reader.Word());
    return 1;
}

uint32_t MissionCliGetScoreTimer(uint32_t id) {
    return MissionCliCtx().scores.GetTimer(id, TimeGetMs());
}

int MissionCliOnTeamParty(const uint8_t* record, void*) {
    Reader reader(record);
    const uint32_t partyId = reader.Word();
    const uint32_t token = reader.Word();
    MissionTeamParty* party = MissionCliCtx().teams.Add(partyId, token);
    party->flags = reader.Word();
    party->teamColorId = reader.Word();
    party->secondColorId = reader.Word();
    // The temporary text lives until the end of the full expression, long enough for StrCopy. The
    // first limit bounds the read, the second the destination array.
    StrCopy(party->name, reader.Text(MISSION_NAME_CHARS).c_str(), MISSION_TEAM_NAME_CHARS);
    return 1;
}

int MissionCliOnTeamAccount(const uint8_t* record, void*) {
    Reader reader(record);
    MissionTeamParty* party = FlaggedParty(reader.Word(), TEAM_PARTY_FLAG_ACCOUNT, "account");
    if (!party)
        return 1;
    // Allocated on the first block only; a repeated message overwrites the same block in place.
    if (!party->accountInfo)
        party->accountInfo = std::make_unique<MissionTeamAccountInfo>();
    MissionTeamAccountInfo& info = *party->accountInfo;
    info.value = reader.Word();
    info.flags = reader.Word();
    StrCopy(info.accountName, reader.Text(MISSION_NAME_CHARS).c_str(), MISSION_TEAM_NAME_CHARS);
    return 1;
}

int MissionCliOnTeamGuild(const uint8_t* record, void*) {
    Reader reader(record);
    MissionTeamParty* party = FlaggedParty(reader.Word(), TEAM_PARTY_FLAG_GUILD, "guild");
    if (!party)
        return 1;
    if (!party->guildInfo)
        party->guildInfo = std::make_unique<MissionTeamGuildInfo>();
    MissionTeamGuildInfo& info = *party->guildInfo;
    for (uint32_t& word : info.cape)
        word = reader.Word();
    info.value = reader.Word();
    info.flags = reader.Word();
    StrCopy(info.guildName, reader.Text(MISSION_GUILD_NAME_CHARS).c_str(),
            MISSION_TEAM_GUILD_NAME_CHARS);
    StrCopy(info.guildTag, reader.Text(MISSION_GUILD_TAG_CHARS).c_str(),
            MISSION_TEAM_GUILD_TAG_CHARS);
    return 1;
}

bool MissionCliValidateTeam(uint32_t teamToken) {
    // A team is valid once the lookup with n = 0 finds a party.
    return MissionCliTeamFind(teamToken, 0) != nullptr;
}

uint32_t MissionCliGetTeamParty(uint32_t teamToken, uint32_t n) {
    const MissionTeamParty* party = MissionCliTeamFind(teamToken, n);
    return party ? party->partyId : 0;
}

uint32_t MissionCliGetTeamPartyCount() {
    return MissionCliCtx().map == MISSION_MAP_GAME ? MissionCliCtx().teams.Count() : 0;
}

void MissionCliListTeamTokens(std::vector<uint32_t>* tokens) {
    // Outside a game map the vector is left as it was, not cleared.
    if (MissionCliCtx().map == MISSION_MAP_GAME)
        MissionCliCtx().teams.ListTokens(tokens);
}

const char16_t* MissionCliGetPartyName(uint32_t partyId) {
    const MissionTeamParty* party = Party(partyId);
    if (!party)
        return TextEncode(STRING_UNKNOWN_PARTY);
    // The flag arrives with the party record and the block in a later message, so both are
    // checked. A party with both flags but only its guild block so far is shown by guild name and
    // tag; with neither block it falls back to its plain name.
    if ((party->flags & TEAM_PARTY_FLAG_ACCOUNT) && party->accountInfo)
        return TextEncodeParams(STRING_ACCOUNT_PARTY, TEXT_PARAM_STR1,
                                party->accountInfo->accountName, 0);
    if ((party->flags & TEAM_PARTY_FLAG_GUILD) && party->guildInfo)
        return TextEncodeParams(STRING_GUILD_PARTY, TEXT_PARAM_STR1, party->guildInfo->guildName,
                                TEXT_PARAM_STR1 + 1, party->guildInfo->guildTag, 0);
    return TextEncodeParams(STRING_PARTY, TEXT_PARAM_STR1, party->name, 0);
}

// A flagged record whose block has not come yet reads as 0, as one without the flag.
uint32_t MissionCliGetPartyInfoValue(uint32_t partyId) {
    const MissionTeamParty* party = Party(partyId);
    if (!party)
        return 0;
    // Chosen by flag alone, unlike the name: a party with both flags reads 0 here until its
    // account block comes, even if the guild block is already there.
    if (party->flags & TEAM_PARTY_FLAG_ACCOUNT)
        return party->accountInfo ? party->accountInfo->value : 0;
    if (party->flags & TEAM_PARTY_FLAG_GUILD)
        return party->guildInfo ? party->guildInfo->value : 0;
    return 0;
}

uint32_t MissionCliGetPartyInfoFlags(uint32_t partyId) {
    const MissionTeamParty* party = Party(partyId);
    if (!party)
        return 0;
    if (party->flags & TEAM_PARTY_FLAG_ACCOUNT)
        return party->accountInfo ? party->accountInfo->flags : 0;
    if (party->flags & TEAM_PARTY_FLAG_GUILD)
        return party->guildInfo ? party->guildInfo->flags : 0;
    return 0;
}

const uint32_t* MissionCliGetPartyGuildCape(uint32_t partyId) {
    const MissionTeamParty* party = Party(partyId);
    // The cape has its own flag, but its words come in the guild block, which is accepted only
    // while the guild flag is set. The returned pointer refers to the stored block, so a later
    // guild message changes the words behind it.
    if (!party || !(party->flags & TEAM_PARTY_FLAG_CAPE) || !party->guildInfo)
        return nullptr;
    return party->guildInfo->cape;
}

uint32_t MissionCliGetPartyTeamValue(uint32_t partyId) {
    const MissionTeamParty* party = Party(partyId);
    return party ? party->teamColorId : 0;
}

uint32_t MissionCliGetPartyColor2(uint32_t partyId) {
    const MissionTeamParty* party = Party(partyId);
    // An unknown party gives 7 here, not the 0 that the other numeric getters return.
    return party ? party->secondColorId : COLOR2_UNKNOWN;
}
