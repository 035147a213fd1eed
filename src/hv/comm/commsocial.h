// The chat log and the friend list around a game session. Not built: the chat log keeps only
// its latest line and whether it runs; the friend list keeps the player's own status and
// sends nothing.
#pragma once

#include <cstdint>

constexpr uint32_t FRIEND_STATUSES = 4;

// clang-format off
void            ChatLogStart();
void            ChatLogStop();                       // the kept line is freed
bool            ChatLogIsRunning();
int             ChatLogAdd(const char16_t* text, uint32_t channel); // channel 7 is never kept
const char16_t* ChatLogGetLast(uint32_t* channel);   // null when none
void            ChatLogEnterGame();
void            ChatLogLeaveGame();
void            ChatEditRefresh();                   // no chat edit line exists
void            FriendStart();
void            FriendStop();
void            FriendSetMyStatus(uint32_t status);  // < FRIEND_STATUSES
uint32_t        FriendGetMyStatus();
// clang-format on
