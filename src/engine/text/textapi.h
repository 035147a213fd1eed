// Coded text: strings that reach the client as codes and are decoded on demand. Only the
// entry that start-up calls is here so far, and the coded text is not built yet: the
// security table it is handed is not kept.
#pragma once

#include <cstdint>

constexpr uint32_t TEXT_STRING_COUNT = 100298; // coded strings the start-up installs

// Installs the number of coded strings and their security bits (the constants' table).
void TextSetStringSecurity(uint32_t count, const void* securityBits);
