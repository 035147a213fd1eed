// The guild client: what the client knows of guilds (the own guild, its roster, history and
// alliance, the invitations held, every guild the server described and the guilds that hold
// map locations), and the guild transactions the guild window runs. A transaction checks
// the own rank before anything is sent: a refusal is reported at once as a result, never
// sent. Guild id 0 in an accessor means the own guild; an unknown id answers the default.
#pragma once

#include <cstdint>

#include "hv/net/cli/netcliproto.h"

constexpr uint32_t GUILD_RANKS = 6;
constexpr uint32_t GUILD_RANK_LEADER = 5;
constexpr uint32_t GUILD_KEY_BYTES = 16;
constexpr uint32_t GUILD_INVITATION_KINDS = 3;
constexpr uint32_t GUILD_NAME_CHARS = 32; // a guild's name, the terminator included
constexpr uint32_t GUILD_MEMBER_NAME_CHARS = 20;
constexpr uint32_t GUILD_MOTD_CHARS = 256;
constexpr uint32_t GUILD_TAG_CHARS = 5;   // at most 4 characters and the terminator
constexpr uint32_t GUILD_TEXT_CHARS = 64; // history and member texts
constexpr uint32_t GUILD_INVITER_CHARS = 32;
constexpr uint32_t GUILD_CAPE_WORDS = 7;
constexpr uint32_t GUILD_ALLIANCE_LEADER = 3; // alliance entry kind
constexpr uint32_t GUILD_NO_HALL = 877;       // MISSIONS: no guild hall
constexpr uint32_t GUILD_NO_FACTION = 4;
constexpr uint32_t GUILD_VALUE_D_DEFAULT = 7;
constexpr uint32_t GUILD_CAPE_STATUS = 20; // the cape shows from this status value
constexpr uint32_t GUILD_HALL_STATUS = 40; // the guild hall counts from this status value

// Guild record flags.
constexpr uint32_t GUILD_FLAG_IN_ALLIANCE = 1;
constexpr uint32_t GUILD_FLAG_FULL_INFO = 2;
constexpr uint32_t GUILD_FLAG_INFO_BIT0 = 4;
constexpr uint32_t GUILD_FLAG_INFO_BIT1 = 8;

// A guild the server described.
struct GuildCliGuild {
    uint8_t key[GUILD_KEY_BYTES];
    uint32_t guildId;
    uint32_t valueA;
    uint32_t status;
    char16_t name[GUILD_NAME_CHARS];
    uint32_t valueB;
    uint32_t faction;
    uint32_t factionValue;
    uint32_t valueC;
    char16_t tag[GUILD_TAG_CHARS];
    uint32_t flags; // GUILD_FLAG_...
    uint32_t cape[GUILD_CAPE_WORDS];
    uint32_t valueD;
};

struct GuildCliAllianceEntry {
    uint32_t guildId; // 0 while the guild table does not know the key
    uint32_t value;
    uint32_t kind; // GUILD_ALLIANCE_LEADER: leads the alliance
    uint8_t key[GUILD_KEY_BYTES];
};

struct GuildCliLocationGuild {
    uint32_t value;
    uint32_t side; // 0 or 1
    uint32_t value2;
    char16_t name[GUILD_NAME_CHARS];
    char16_t tag[GUILD_TAG_CHARS];
    uint32_t cape[GUILD_CAPE_WORDS];
    uint32_t missionId; // the list's sort key
};

struct GuildCliHistoryEvent {
    uint32_t value;
    char16_t text[GUILD_TEXT_CHARS];
    uint32_t index; // the history's length when it arrived
};

struct GuildCliInvitation {
    char16_t guildName[GUILD_NAME_CHARS];
    char16_t tag[GUILD_TAG_CHARS];
    char16_t inviter[GUILD_INVITER_CHARS];
    uint32_t value2;
    uint32_t time; // ms clock when it arrived
    uint32_t value1;
    uint32_t slot;
    uint32_t kind; // 0-2
    uint8_t key[GUILD_KEY_BYTES];
};

// A roster member; the name fields come first.
struct GuildCliMember {
    char16_t memberName[GUILD_MEMBER_NAME_CHARS]; // the roster key
    char16_t displayName[GUILD_MEMBER_NAME_CHARS];
    char16_t secondName[GUILD_MEMBER_NAME_CHARS];
    char16_t text[GUILD_TEXT_CHARS];
    uint32_t valueA;
    uint32_t time; // ms clock when added or last given values
    uint32_t valueB;
    uint32_t rank; // 0-5
    uint32_t valueC;
    uint32_t slot;
};

// The guild window's result event {context, code}: the server's code, or a local refusal.
constexpr uint32_t UI_MSG_GUILD_RESULT = 0x100000DD;
constexpr uint32_t UI_MSG_GUILD_ALLIANCE_ADD = 0x100000C6;      // {entry}
constexpr uint32_t UI_MSG_GUILD_ALLIANCE_REMOVE = 0x100000C7;   // {guild id}
constexpr uint32_t UI_MSG_GUILD_ALLIANCE_CLEAR = 0x100000C8;    // none
constexpr uint32_t UI_MSG_GUILD_JOINED = 0x100000C9;            // {name, tag, seven cape words}
constexpr uint32_t UI_MSG_GUILD_LEFT = 0x100000CA;              // none
constexpr uint32_t UI_MSG_GUILD_LOCATIONS = 0x100000CB;         // none
constexpr uint32_t UI_MSG_GUILD_READY = 0x100000CC;             // none
constexpr uint32_t UI_MSG_GUILD_RANK = 0x100000CD;              // {rank}
constexpr uint32_t UI_MSG_GUILD_INFO_FULL = 0x100000CE;         // {guild id, record}
constexpr uint32_t UI_MSG_GUILD_INFO = 0x100000CF;              // {guild id, record}
constexpr uint32_t UI_MSG_GUILD_VALUE_C = 0x100000D0;           // {value}
constexpr uint32_t UI_MSG_GUILD_HISTORY_ADD = 0x100000D1;       // {event}
constexpr uint32_t UI_MSG_GUILD_FACTION = 0x100000D2;           // {faction, value}
constexpr uint32_t UI_MSG_GUILD_INVITATION_ADD = 0x100000D3;    // {invitation}
constexpr uint32_t UI_MSG_GUILD_INVITATION_REMOVE = 0x100000D4; // {slot}
constexpr uint32_t UI_MSG_GUILD_STATUS = 0x100000D5;            // {guild id, status value}
constexpr uint32_t UI_MSG_GUILD_MEMBER_ADD = 0x100000D6;        // {member}
constexpr uint32_t UI_MSG_GUILD_MEMBER_REMOVE = 0x100000D7;     // {slot}
constexpr uint32_t UI_MSG_GUILD_MEMBER_UPDATE =
    0x100000D8;                                       // {member, previous time, previous value C}
constexpr uint32_t UI_MSG_GUILD_HALL = 0x100000D9;    // {mission id}
constexpr uint32_t UI_MSG_GUILD_MOTD = 0x100000DA;    // {text, author or the empty text}
constexpr uint32_t UI_MSG_GUILD_VALUE_A = 0x100000DB; // {value}
constexpr uint32_t UI_MSG_GUILD_VALUE_B = 0x100000DC; // {value}
constexpr uint32_t UI_MSG_GUILD_307 = 0x100000DE;     // none
constexpr uint32_t GUILD_RESULT_NO_INVITATION = 17;
constexpr uint32_t GUILD_RESULT_RANK_TOO_LOW = 25;

// Sent on channel 0 of the game connection.
enum : uint32_t {
    GUILD_CLI_TRANSACT_0 = 177,
    GUILD_CLI_TRANSACT_1 = 178,
    GUILD_CLI_INVITE_GUILD = 179, // kind 0, 1 or 2
    GUILD_CLI_ACCEPT_INVITATION = 180,
    GUILD_CLI_DECLINE_INVITATION = 181,
    GUILD_CLI_TRANSACT_10 = 182,
    GUILD_CLI_TRANSACT_11 = 183,
    GUILD_CLI_TRANSACT_12 = 184,
    GUILD_CLI_TRANSACT_2 = 185,
    GUILD_CLI_TRANSACT_13 = 186,
    GUILD_CLI_TRANSACT_15 = 187,
    GUILD_CLI_SET_MOTD = 188,
    GUILD_CLI_CANCEL_INVITE = 189, // kind 0 or 2
};
constexpr unsigned GUILD_SEND_ROWS = 13;

// Received on channel 0 of the game connection.
enum : uint32_t {
    GUILD_SRV_ALLIANCE_ADD = 277,
    GUILD_SRV_ALLIANCE_REMOVE = 278,
    GUILD_SRV_JOINED = 279,
    GUILD_SRV_LEFT = 280,
    GUILD_SRV_LOCATION_GUILD = 281,
    GUILD_SRV_LOCATIONS_DONE = 282,
    GUILD_SRV_READY = 283,
    GUILD_SRV_RANK = 284,
    GUILD_SRV_VALUE_C = 285,
    GUILD_SRV_HISTORY_ADD = 286,
    GUILD_SRV_INFO = 287,
    GUILD_SRV_INFO_FULL = 288,
    GUILD_SRV_FACTION = 289,
    GUILD_SRV_INVITATION_ADD = 290,
    GUILD_SRV_INVITATION_REMOVE = 291,
    GUILD_SRV_VALUE_A = 292,
    GUILD_SRV_STATUS = 293,
    GUILD_SRV_MEMBER_ADD = 294,
    GUILD_SRV_MEMBER_REMOVE = 295,
    GUILD_SRV_UPDATE_DISPLAY_NAME = 296,
    GUILD_SRV_UPDATE_APPLY = 297,
    GUILD_SRV_UPDATE_TEXT = 298,
    GUILD_SRV_UPDATE_VALUES = 299,
    GUILD_SRV_UPDATE_RANK = 300,
    GUILD_SRV_HALL = 301,
    GUILD_SRV_MOTD = 302,
    GUILD_SRV_VALUE_B = 303,
    GUILD_SRV_RESET = 304,
    GUILD_SRV_RESULT = 305,
    GUILD_SRV_JOIN_VALUE = 306,
    GUILD_SRV_307 = 307,
};
constexpr unsigned GUILD_RECV_ROWS = 31;
constexpr uint32_t GUILD_WIRE_TAG_CHARS = 6; // the tag's area on the wire

// clang-format off
uint32_t GuildCliGetOwnGuildId();                   // 0: no guild
const uint8_t* GuildCliGetOwnGuildKey();            // 16 bytes, zero without a guild
uint32_t GuildCliGetOwnRank();                      // 0-5, 5 the leader
uint32_t GuildCliGetJoinValue();                    // 0: no guild
bool     GuildCliIsReady();                         // the guild window may show its pages
const char16_t* GuildCliGetCharacterName();         // null when none is stored
const char16_t* GuildCliGetMotd();
const char16_t* GuildCliGetMotdAuthor();            // the empty message when there is none
uint32_t GuildCliGetGuildHallMission();             // GUILD_NO_HALL below status value 40

// The guild table.
const char16_t* GuildCliGetGuildName(uint32_t guildId); // null: unknown
const char16_t* GuildCliGetGuildTag(uint32_t guildId);  // null: unknown
uint32_t GuildCliGetGuildStatusValue(uint32_t guildId);
uint32_t GuildCliGetGuildValueA(uint32_t guildId);
uint32_t GuildCliGetGuildValueB(uint32_t guildId);
uint32_t GuildCliGetGuildValueC(uint32_t guildId);
uint32_t GuildCliGetGuildValueD(uint32_t guildId);       // 7 when unknown
void     GuildCliGetGuildFaction(uint32_t guildId, uint32_t* faction, uint32_t* value); // 4, 0 when unknown
const uint32_t* GuildCliGetGuildCape(uint32_t guildId);  // null below status value 20
bool     GuildCliIsInAlliance(uint32_t guildId);         // flag bit 0
bool     GuildCliTestGuildFlag2(uint32_t guildId);       // flag bit 2
const GuildCliGuild* GuildCliFindGuildByKey(const uint8_t key[GUILD_KEY_BYTES]);
const GuildCliGuild* GuildCliGetGuild(uint32_t guildId); // null: unknown
bool     GuildCliGuildEnum(uint32_t* guildId);        // the next known guild after *guildId (0: from the start)
uint32_t GuildCliGetMarkedGuildId();

// The alliance.
uint32_t GuildCliGetAllianceLeaderGuildId();        // 0: no alliance is known
bool     GuildCliIsAllianceLeader();                // the own guild leads and the player is its leader
const GuildCliAllianceEntry* GuildCliAllianceNext(const GuildCliAllianceEntry* entry); // null: first
const uint8_t* GuildCliAllianceGetKey(uint32_t guildId); // null: not in the alliance
uint32_t GuildCliAllianceGetKind(uint32_t guildId);      // 0: not in the alliance
void     GuildCliGetAllianceFaction(uint32_t* faction, uint32_t* value);

// Location guilds, history and invitations.
const GuildCliLocationGuild* GuildCliFindLocationGuild(uint32_t missionId); // null: none
uint32_t GuildCliGetLocationListValue();
const GuildCliHistoryEvent* GuildCliGetHistoryEvent(uint32_t index);        // null past the end
uint32_t GuildCliGetHistoryCount();
const GuildCliInvitation* GuildCliGetInvitation(uint32_t slot);             // null when empty
uint32_t GuildCliGetInvitationCount(uint32_t kind); // kind 0-2; 0 for another
const uint8_t* GuildCliGetInvitationKey(uint32_t slot); // null when the slot is empty
uint32_t GuildCliGetInvitationKind(uint32_t slot);  // GUILD_INVITATION_KINDS when empty
bool     GuildCliNextInvitation(uint32_t* slot);    // the next filled slot after *slot

// The roster.
const GuildCliMember* GuildCliNextMember(uint32_t* slot); // the next member after *slot; null: end
const GuildCliMember* GuildCliGetMember(uint32_t slot);   // null when empty
uint32_t GuildCliGetMemberCount();
uint32_t GuildCliGetOfficerCount();                       // ranks 3, 4 and 5

// Transactions: each sends its message or reports UI_MSG_GUILD_RESULT {context, code}.
void     GuildCliTransact0(const char16_t* name, uint32_t context);      // rank 5
void     GuildCliTransact1(const char16_t* name, uint32_t context);      // rank 5
void     GuildCliTransact2(uint32_t context);                            // any rank
void     GuildCliAcceptInvitation(uint32_t slot, uint32_t context);      // a held invitation
void     GuildCliTransact5(const char16_t* guildName, uint32_t context); // rank 5
void     GuildCliDeclineInvitation(uint32_t slot, uint32_t context);     // a held invitation
void     GuildCliTransact8(const char16_t* guildName, uint32_t context); // rank 4 or 5
void     GuildCliTransact9(const char16_t* guildName, uint32_t context); // rank 4 or 5
void     GuildCliTransact10(const char16_t* name, uint32_t context);     // rank 4 or 5
void     GuildCliTransact11(uint32_t value, uint32_t context);           // rank 5; 16 bits
void     GuildCliTransact12(const char16_t* name, uint32_t context);     // rank 4 or 5
void     GuildCliTransact13(uint32_t context); // only when the own guild does not lead the alliance
void     GuildCliTransact15(const char16_t* name, uint32_t context);     // rank 4 or 5
void     GuildCliTransact16(const char16_t* guildName, uint32_t context); // rank 4 or 5
void     GuildCliTransact17(const char16_t* guildName, uint32_t context); // rank 4 or 5
void     GuildCliSetMotd(const char16_t* text, uint32_t context);        // rank 4 or 5

void     GuildCliOnResume();      // a resumed join: everything known is forgotten
void     GuildCliOnConnect();     // a new game connection: no own guild id or rank yet
void     GuildCliReset();         // the game connection was lost

// Channel 0 rows; the registrar is listed with the other game modules.
void     GuildCliRegisterChannel();
// Where messages 279 and 280 read the playing character's name (the mission client sets it;
// null: none is known).
void     GuildCliSetCharacterNameSource(const char16_t* (*source)());
const MsgSendEntry* GuildCliSendDescs(unsigned* count);
const MsgSendEntry* GuildCliRecvDescs(unsigned* count);
// Tests: where the guild events go (null: the frame broadcast).
void     GuildCliSetBroadcastForTest(void (*broadcast)(uint32_t msg, const void* record, void* user));
// clang-format on

// Other callers' names.
inline bool GuildCliGuildFlagBit2(uint32_t guildId) {
    return GuildCliTestGuildFlag2(guildId);
}
inline bool GuildCliTestGuildFlag4(uint32_t guildId) {
    return GuildCliTestGuildFlag2(guildId);
}
inline uint32_t GuildCliGetCounter(uint32_t kind) {
    return GuildCliGetInvitationCount(kind);
}
inline bool GuildCliInvitationEnum(uint32_t* slot) {
    return GuildCliNextInvitation(slot);
}
inline bool GuildCliEnumInvitations(uint32_t* slot) {
    return GuildCliNextInvitation(slot);
}
inline const GuildCliMember* GuildCliEnumMembers(uint32_t* slot) {
    return GuildCliNextMember(slot);
}
inline const GuildCliAllianceEntry* GuildCliEnumAlliance(const GuildCliAllianceEntry* entry) {
    return GuildCliAllianceNext(entry);
}
inline const uint8_t* GuildCliAllianceGetGuid(uint32_t guildId) {
    return GuildCliAllianceGetKey(guildId);
}
inline uint32_t GuildCliCountRanked() {
    return GuildCliGetOfficerCount();
}
inline uint32_t GuildCliGetGuildStatA(uint32_t guildId) {
    return GuildCliGetGuildValueA(guildId);
}
inline uint32_t GuildCliGetGuildStatB(uint32_t guildId) {
    return GuildCliGetGuildValueB(guildId);
}
inline uint32_t GuildCliGetGuildStatC(uint32_t guildId) {
    return GuildCliGetGuildValueC(guildId);
}
inline uint32_t GuildCliGetGuildTerritory(uint32_t guildId) {
    return GuildCliGetGuildValueD(guildId);
}
inline const uint8_t* GuildCliGetInvitationGuid(uint32_t slot) {
    return GuildCliGetInvitationKey(slot);
}
inline const char16_t* GuildCliGetOwnCharName() {
    return GuildCliGetCharacterName();
}
inline const uint8_t* GuildCliGetOwnGuildGuid() {
    return GuildCliGetOwnGuildKey();
}
inline uint32_t GuildCliGetHallMission() {
    return GuildCliGetGuildHallMission();
}
inline const GuildCliLocationGuild* GuildCliGetMapHolder(uint32_t missionId) {
    return GuildCliFindLocationGuild(missionId);
}
inline uint32_t GuildCliGetContextValue() {
    return GuildCliGetJoinValue();
}
inline void GuildCliAcceptInvite(uint32_t slot, uint32_t context) {
    GuildCliAcceptInvitation(slot, context);
}
inline void GuildCliDeclineInvite(uint32_t slot, uint32_t context) {
    GuildCliDeclineInvitation(slot, context);
}
inline void GuildCliDemote(const char16_t* name, uint32_t context) {
    GuildCliTransact0(name, context);
}
inline void GuildCliMakeLeader(const char16_t* name, uint32_t context) {
    GuildCliTransact1(name, context);
}
inline void GuildCliLeave(uint32_t context) {
    GuildCliTransact2(context);
}
inline void GuildCliInviteAlliance(const char16_t* guildName, uint32_t context) {
    GuildCliTransact5(guildName, context);
}
inline void GuildCliInviteGuest(const char16_t* guildName, uint32_t context) {
    GuildCliTransact8(guildName, context);
}
inline void GuildCliInviteMember(const char16_t* guildName, uint32_t context) {
    GuildCliTransact9(guildName, context);
}
inline void GuildCliRemoveGuest(const char16_t* name, uint32_t context) {
    GuildCliTransact10(name, context);
}
inline void GuildCliAllianceKick(uint32_t value, uint32_t context) {
    GuildCliTransact11(value, context);
}
inline void GuildCliKickMember(const char16_t* name, uint32_t context) {
    GuildCliTransact12(name, context);
}
inline void GuildCliLeaveAlliance(uint32_t context) {
    GuildCliTransact13(context);
}
inline void GuildCliPromote(const char16_t* name, uint32_t context) {
    GuildCliTransact15(name, context);
}
inline void GuildCliCancelAllianceInvite(const char16_t* guildName, uint32_t context) {
    GuildCliTransact16(guildName, context);
}
inline void GuildCliCancelMemberInvite(const char16_t* guildName, uint32_t context) {
    GuildCliTransact17(guildName, context);
}
