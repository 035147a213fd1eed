// The party client. Not built yet: no party is known, so a lost game connection leaves
// nothing to forget, and the travel requests that go through the party channel are not sent
// (each says so in the log and reports false).
#pragma once

#include <cstdint>

// clang-format off
void PartyCliReset();
bool PartyCliSendDestGuid(const uint32_t key[4], uint8_t value);                 // 174
bool PartyCliSendDestMap(uint16_t mission, uint8_t territory, uint16_t district,
                         uint8_t language, uint8_t value);                        // 175
bool PartyCliSendDestDefault(uint8_t value);                                     // 176
// clang-format on
