// The chat log around a game session. Not built: the chat log keeps only its latest line and
// whether it runs.
#pragma once

#include <cstdint>

// clang-format off
void            ChatLogStart();
void            ChatLogStop();                       // the kept line is freed
bool            ChatLogIsRunning();
int             ChatLogAdd(const char16_t* text, uint32_t channel); // channel 7 is never kept
const char16_t* ChatLogGetLast(uint32_t* channel);   // null when none
void            ChatLogEnterGame();
void            ChatLogLeaveGame();
void            ChatEditRefresh();                   // no chat edit line exists
// clang-format on
