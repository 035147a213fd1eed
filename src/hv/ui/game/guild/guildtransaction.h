// Guild transactions: every guild request of the guild window is numbered, kept while it is
// pending and its outcome told to the player (a chat line on channel 10 on success, an error
// dialog otherwise) when the result event arrives. The manager lives as long as the guild
// window; ids run on for the whole program, so a late result of an earlier window never
// matches a request of a later one.
#pragma once

#include <cstdint>

// Transaction kinds; kind k is sent by the guild client's request of type k - 1.
constexpr uint32_t TRANSACTION_NONE = 0;
constexpr uint32_t TRANSACTION_DEMOTE = 1;                  // member name
constexpr uint32_t TRANSACTION_MAKE_LEADER = 2;             // member name
constexpr uint32_t TRANSACTION_LEADER_LEAVE = 3;            // none
constexpr uint32_t TRANSACTION_ACCEPT_INVITE = 4;           // invitation slot
constexpr uint32_t TRANSACTION_ACCEPT_GUILD_INVITE = 5;     // invitation slot
constexpr uint32_t TRANSACTION_INVITE_ALLIANCE = 6;         // guild name
constexpr uint32_t TRANSACTION_DECLINE_INVITE = 7;          // invitation slot
constexpr uint32_t TRANSACTION_DECLINE_GUILD_INVITE = 8;    // invitation slot
constexpr uint32_t TRANSACTION_INVITE_GUEST = 9;            // player name
constexpr uint32_t TRANSACTION_INVITE_MEMBER = 10;          // player name
constexpr uint32_t TRANSACTION_REMOVE_GUEST = 11;           // member name
constexpr uint32_t TRANSACTION_ALLIANCE_KICK = 12;          // guild id
constexpr uint32_t TRANSACTION_KICK_MEMBER = 13;            // member name
constexpr uint32_t TRANSACTION_LEAVE_ALLIANCE = 14;         // none
constexpr uint32_t TRANSACTION_LEAVE_GUILD = 15;            // none
constexpr uint32_t TRANSACTION_PROMOTE = 16;                // member name
constexpr uint32_t TRANSACTION_CANCEL_ALLIANCE_INVITE = 17; // guild name
constexpr uint32_t TRANSACTION_CANCEL_MEMBER_INVITE = 18;   // member name
constexpr uint32_t TRANSACTIONS = 19;

constexpr uint32_t GUILD_TRANSACTION_NAME_CHARS = 32; // the terminator included
constexpr uint32_t GUILD_CHAT_CHANNEL = 10;           // where successes are told
constexpr uint32_t GUILD_SOUND_JOINED = 134892;       // archive file id, a guild joined

// One pending request.
struct GuildTransaction {
    uint32_t kind;
    uint32_t id;
    char16_t name[GUILD_TRANSACTION_NAME_CHARS]; // quoted by the outcome; may be empty
};

// The result event's record {transaction id, result code}, as the guild client sends it.
struct GuildTransactionResult {
    uint32_t id;
    uint32_t code;
};

// clang-format off
void     GuildTransactionMgrCreate();   // the guild window's create; asserts none exists
void     GuildTransactionMgrDestroy();  // pending requests are dropped silently
bool     GuildTransactionMgrExists();
// Starts a request: operand is the name pointer, the slot or the guild id the kind takes
// (0 for none). The id, or 0 when the request was refused before it was sent.
uint32_t GuildTransactionBegin(uint32_t kind, uintptr_t operand, const char16_t* name);
void     GuildTransactionOnResult(const GuildTransactionResult& result);
uint32_t GuildTransactionPendingCount();
const GuildTransaction* GuildTransactionPending(uint32_t index); // in array order; null past the end

// The texts of an outcome, as coded text in a scratch buffer.
const char16_t* GuildTransactionSuccessText(uint32_t kind, const char16_t* name);
const char16_t* GuildTransactionErrorText(uint32_t kind, uint32_t code, const char16_t* name);
uint32_t GuildTransactionKindNameText(uint32_t kind); // asserts a kind
// clang-format on
