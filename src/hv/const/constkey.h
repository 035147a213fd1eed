// Key constants: the coded names of the physical keys (0-116) and of the bindable
// commands (controls 128-297), the commands' descriptions, and the default key bindings
// copied into the preferences when the bindings are reset. Every result is a scratch coded
// string; a number outside the tables is a programming error.
#pragma once

#include <cstdint>

constexpr uint32_t CONST_KEYS = 117;      // physical keys 0-116
constexpr uint32_t CONST_KEY_FIRST = 128; // first control
constexpr uint32_t CONST_KEY_TERM = 298;  // one past the last control

// clang-format off
const uint32_t* ConstKeyGetDefaultBindings();           // 117 entries, each below 65536
const char16_t* ConstKeyEncodeName(uint32_t key);       // key 0-116 or control 128-297
const char16_t* ConstKeyEncodeCommandText(uint32_t key); // control 128-297: its description
const char16_t* ConstKeyGetActionText(uint32_t key);    // the same
uint32_t        ConstKeyNameTextId(uint32_t key);       // key 0-116: the string its name is read from
void            ConstKeyActionTextIds(uint32_t key, uint32_t* name, uint32_t* description); // control 128-297
// clang-format on
