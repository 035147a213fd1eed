// Character client: the game server's side of a played character. The preference block's
// sender is here; the players and their names are in hv/char/cli. No character channel
// exists yet, so nothing is sent.
#pragma once

#include <cstdint>

// Sends the character preference block when a character connection exists; otherwise nothing.
void CharCliSendPrefs(uint32_t bytes, const void* data);
