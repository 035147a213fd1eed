// The guild client. Not built yet: no guild is known, so a join carries no guild value and
// the connection's life leaves nothing to tell or to forget.
#pragma once

#include <cstdint>

// clang-format off
uint32_t GuildCliGetJoinValue();  // 0: no guild
void     GuildCliOnResume();      // a resumed join: nothing kept to prepare
void     GuildCliOnConnect();
void     GuildCliReset();
// clang-format on
