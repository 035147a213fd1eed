// Character client: the game server's side of a played character. The preference block's
// entry is here, below the modules that store preferences; the character channel above
// installs the sender when it registers, and until then nothing is sent.
#pragma once

#include <cstdint>

using CharCliPrefsSender = void (*)(uint32_t bytes, const void* data);

// clang-format off
// Sends the character preference block through the installed sender; none: nothing.
void     CharCliSendPrefs(uint32_t bytes, const void* data);
void     CharCliSetPrefsSender(CharCliPrefsSender sender); // null: none
// clang-format on
