// The string security table: bit i is set when string i is stored enciphered in the
// string files, so that only a text a server sends with its key can show it. The client
// never encodes such a string itself, so no id the client's windows or tables name is
// marked. The content writer reads the same table to encipher exactly those strings.
#pragma once

#include <cstdint>

constexpr uint32_t CONST_STRINGS = 100298;
constexpr unsigned CONST_SECURITY_WORDS = 3135;
constexpr uint32_t CONST_SECURED_STRINGS = 72088;
constexpr uint32_t CONST_CLIENT_STRING_FLOOR = 5000; // every string below is the client's

// clang-format off
const uint32_t* ConstTextGetSecurityBits();             // 3135 words; bit i: string i enciphered
bool            ConstTextIsSecured(uint32_t stringId);  // false for ids past the table
// Calls visit for every string id the constant tables name (ids may repeat).
void            ConstEnumStringIds(void (*visit)(uint32_t stringId, void* context), void* context);
// clang-format on
