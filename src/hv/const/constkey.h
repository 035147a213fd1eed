// Key constants of the game. Only the entry the preferences need is declared so far, and the
// game constants are not built yet: until they are, the default key-binding table is absent.
#pragma once

#include <cstdint>

// The KEYS default key bindings (each below 65536); null while the constants are absent.
const uint32_t* ConstKeyGetDefaultBindings();
// The coded name of a key (below KEYS) or a command; null while the key table is absent.
const char16_t* ConstKeyEncodeName(uint32_t key);
