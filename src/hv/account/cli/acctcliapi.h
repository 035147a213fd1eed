// The account client: what the game server says of the player's account as a whole rather
// than of one character: its features with their total and used counts, and the unlocks all
// its characters share (heroes, PvP unlocks with their values, skills). It only receives;
// windows read its state here and follow it through game events.
//
// The rule a reader must know: everything runs on the game thread and reads the calling
// thread's context (slot PROP_SLOT_ACCOUNT_CLIENT); a server's message never reaches an
// assertion: what does not fit is logged and dropped.
#pragma once

#include <cstdint>

struct MsgSendEntry;

// Game events.
constexpr uint32_t UI_MSG_ACCOUNT_FEATURE = 0x10000001;      // {feature id, total, used}
constexpr uint32_t UI_MSG_HERO_UNLOCK_REMOVED = 0x100000A5;  // {hero id}
constexpr uint32_t UI_MSG_PVP_UNLOCK_REMOVED = 0x100000A6;   // {unlock index}
constexpr uint32_t UI_MSG_SKILL_UNLOCK_REMOVED = 0x100000A7; // {skill id}
constexpr uint32_t UI_MSG_HERO_UNLOCKED = 0x100000BC;        // {hero id, value, value, value}
constexpr uint32_t UI_MSG_HERO_UNLOCKS = 0x100000BD;         // none
constexpr uint32_t UI_MSG_PVP_UNLOCKED = 0x100000BE;         // AccountCliPvpUnlockedMsg
constexpr uint32_t UI_MSG_SKILL_UNLOCKED = 0x100000C1;       // {skill id, 0}
constexpr uint32_t UI_MSG_SKILL_UNLOCKS = 0x100000C2;        // none
constexpr uint32_t UI_MSG_ACCOUNT_TEXT = 0x100000C4;         // the text itself
constexpr uint32_t UI_MSG_PVP_UNLOCKS_READY = 0x100000FA;    // none

struct AccountCliPvpUnlockedMsg {
    uint32_t index;
    const char16_t* name;
    const char16_t* description;
    uint32_t rowWord0;
};

// A bit set: bit n of word n / 32.
struct AccountCliBits {
    const uint32_t* words;
    uint32_t wordCount;
};

// clang-format off
uint32_t AccountCliGetFeatureCount(uint32_t feature);     // total; 0 when unknown
uint32_t AccountCliGetFeatureRemaining(uint32_t feature); // total minus used; 0 when none left or unknown
void     AccountCliGetPvpUnlocks(AccountCliBits* out);    // the owned PvP unlocks
bool     AccountCliPvpUnlocksReceived();                  // a whole list has come
void     AccountCliGetSkillUnlocks(AccountCliBits* out);
void     AccountCliGetHeroUnlocks(AccountCliBits* out);
// Name and description of an unlock with the account's values, or the table's defaults
// when the account does not own it.
void     AccountCliPvpUnlockGetText(uint32_t index, uint32_t mode, const char16_t** name,
                                    const char16_t** description);
void     AccountCliOnConnect();                           // the game connection came up: nothing to ask
void     AccountCliReset();                               // the connection is gone: features and pending list go

// The channel-0 rows (received only).
void     AccountCliRegisterChannel();
const MsgSendEntry* AccountCliSendDescs(unsigned* count);  // none
const MsgSendEntry* AccountCliRecvDescs(unsigned* count);

// Tests.
void     AccountCliSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)); // null: the frames
void     AccountCliResetForTest();                        // the calling thread's context fresh

// The names other modules call these by.
inline void AccountCliGetUnlockedSkills(AccountCliBits* out) { AccountCliGetSkillUnlocks(out); }
inline void AccountCliGetUnlockBits(AccountCliBits* out) { AccountCliGetPvpUnlocks(out); }
inline void AccountCliFormatUnlockText(uint32_t index, uint32_t mode, const char16_t** name, const char16_t** description) { AccountCliPvpUnlockGetText(index, mode, name, description); }
inline void AccountCliGetUnlockText(uint32_t index, uint32_t mode, const char16_t** name, const char16_t** description) { AccountCliPvpUnlockGetText(index, mode, name, description); }
inline bool AccountCliTestFlag0() { return AccountCliPvpUnlocksReceived(); }
// clang-format on
