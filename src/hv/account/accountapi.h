// The account client: what the login server says the account holds. Not built yet: no
// account data has arrived, so every feature reads as none left.
#pragma once

#include <cstdint>

// clang-format off
uint32_t AccountCliGetFeatureRemaining(uint32_t feature); // total minus used; 0 when unknown
// Tests: a remaining count that stands in for the account data until the client is built;
// AccountCliClearStandIns forgets them all.
void     AccountCliSetFeatureStandIn(uint32_t feature, uint32_t remaining);
void     AccountCliClearStandIns();
// The game connection's life. Not built: nothing is kept per connection, so nothing to ask
// for or to forget.
void     AccountCliOnConnect();
void     AccountCliReset();
// clang-format on
