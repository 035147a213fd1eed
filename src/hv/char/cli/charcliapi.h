// The character client: players, monster classes, agents and their identities as the game
// server describes them, kept per event context.
#pragma once

#include <cstdint>

// clang-format off
void     CharCliReset();                 // a lost game connection: forgets what it described
// clang-format on
