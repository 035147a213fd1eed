// Character client: the game server's side of a played character. Only the entry that the
// preferences use is here so far, and the client is not built yet: no character connection
// ever exists, so nothing is sent.
#pragma once

#include <cstdint>

// Sends the character preference block when a character connection exists; otherwise nothing.
void CharCliSendPrefs(uint32_t bytes, const void* data);
// The coded name of a player; no player is known yet, so null.
const char16_t* CharCliPlayerGetName(uint32_t player);
