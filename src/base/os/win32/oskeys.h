// Engine key codes: every key is numbered by its physical position, read through the US
// English layout, so bindings and frame key handling mean the same key on every layout.
// The translation table pairs the virtual key that the US layout gives a key's scan code
// (plus VK_EXTENDED for keys sent with the extended bit) with the key's engine code.
// Several OS keys share one code (the keypad with and without Num Lock); going back from
// a code takes whichever of its rows the search meets first, all of them the same key.
#pragma once

#include <cstdint>

constexpr unsigned KEYS = 117;               // engine key codes 0-116; tables by key have this size
constexpr unsigned KEY_UNKNOWN = 116;        // any key the table does not know
constexpr uint32_t VK_EXTENDED = 0x80000000; // the key sent the extended bit
constexpr unsigned OS_KEY_ROWS = 111;

struct OsKeyRow {
    uint32_t osKey; // virtual key of the US layout, with VK_EXTENDED
    uint32_t key;   // engine key code
};

// clang-format off
const OsKeyRow* OsKeyGetTable();                // the OS_KEY_ROWS rows in the table's own order
unsigned        OsKeyFromOsKey(uint32_t osKey); // engine code of an OS key, KEY_UNKNOWN when none
const OsKeyRow* OsKeyFindByKey(unsigned key);   // a row of the engine code; null when none
char16_t        OsKeyToChar(unsigned key);      // what the key types on the US layout (capital letters); 0 for none
// clang-format on
