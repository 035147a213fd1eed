// Versioned records: a stored record carries its version, and a reader that meets an older
// one upgrades it one version at a time through a table of converters before reading it.
// Each converter writes into a fresh array, so a refused step never leaves half-converted
// bytes behind.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// Turns the bytes of version v into those of v + 1 in out; 0 when it refuses the input.
using VersionedRecordConverter = int (*)(unsigned count, const uint8_t* bytes, bool* converted,
                                         TArray<uint8_t>* out);

// clang-format off
// Calls table[v] for v = from, from + 1, ... below to; stops at a missing converter or one
// that refuses. The last bytes produced end in out (empty when none were). Returns the
// version reached.
unsigned VersionedRecordUpgrade(unsigned count, const uint8_t* bytes, unsigned from, unsigned to,
                                const VersionedRecordConverter* table, bool* converted,
                                TArray<uint8_t>* out);
// clang-format on
