// Login and network client. Only the entries that the preferences use are here so far, and
// the client is not built yet: it behaves as a client that never logged in, so no account
// preference block was received and none can be sent.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

// clang-format off

void     NetCliGetAccountPrefs(TArray<uint8_t>* prefs);           // block of the login reply; empty without one
uint32_t NetCliSendAccountPrefs(uint32_t bytes, const void* data); // 1 sent or skipped, 0 cannot send
int32_t  NetCliGetAccountTerritory();                             // home territory of the login reply; 0 before one

// clang-format on
