// Version conversion chain: brings a stored block of an older format version up to the
// current one, one converter per version step. Converters never see their own output
// buffer as input: the steps alternate between the caller's array and one temporary.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

// Converts version v of the data into version v + 1, written into output (count 0 on entry);
// false when it cannot.
using ConvertProc = bool (*)(unsigned bytes, const void* data, void* param,
                             TArray<uint8_t>* output);

// Runs table[fromVersion] .. table[toVersion - 1] over the data, stopping at the first missing
// or failing entry; output receives the data of the last version reached, which is returned.
// The table must have an entry (possibly null) for every version below toVersion.
unsigned ConvertChainRun(unsigned bytes, const void* data, unsigned fromVersion, unsigned toVersion,
                         const ConvertProc table[], void* param, TArray<uint8_t>* output);
