// The guild client: what the client knows of the own guild and of the invitations it holds,
// and the guild transactions the guild window runs. A transaction checks the own rank
// before anything is sent: a refusal is reported at once as a result, never sent. Guild id 0
// in an accessor means the own guild.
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

// The guild window's result event {context, code}: the server's code, or a local refusal.
constexpr uint32_t UI_MSG_GUILD_RESULT = 0x100000DD;
constexpr uint32_t UI_MSG_GUILD_LEFT = 0x100000CA;              // none
constexpr uint32_t UI_MSG_GUILD_INVITATION_ADD = 0x100000D3;    // {invitation}
constexpr uint32_t UI_MSG_GUILD_INVITATION_REMOVE = 0x100000D4; // {slot}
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

// clang-format off
uint32_t GuildCliGetOwnGuildId();                   // 0: no guild
const uint8_t* GuildCliGetOwnGuildKey();            // 16 bytes, zero without a guild
uint32_t GuildCliGetOwnRank();                      // 0-5, 5 the leader
uint32_t GuildCliGetJoinValue();                    // 0: no guild
uint32_t GuildCliGetAllianceLeaderGuildId();        // 0: no alliance is known
uint32_t GuildCliGetInvitationCount(uint32_t kind); // kind 0-2; 0 for another
const uint8_t* GuildCliGetInvitationKey(uint32_t slot); // null when the slot is empty
uint32_t GuildCliGetInvitationKind(uint32_t slot);  // GUILD_INVITATION_KINDS when empty
bool     GuildCliNextInvitation(uint32_t* slot);    // the next filled slot after *slot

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

// Channel 0 rows; the registrar is listed with the other game modules. The received rows
// come with the guild channel's handlers.
void     GuildCliRegisterChannel();
const MsgSendEntry* GuildCliSendDescs(unsigned* count);
const MsgSendEntry* GuildCliRecvDescs(unsigned* count);
// Tests: where the guild events go (null: the frame broadcast).
void     GuildCliSetBroadcastForTest(void (*broadcast)(uint32_t msg, const void* record, void* user));
// clang-format on
