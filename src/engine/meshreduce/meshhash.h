// The key mixer of the module's open tables (edges by vertex pair, weld grid cells).
#pragma once

#include <cstdint>

// Spreads the bits of a key over the whole word, so that masking keeps a fair slot.
inline uint64_t MeshMixKey(uint64_t k) {
    k ^= k >> 33;
    k *= 0xFF51AFD7ED558CCDull;
    k ^= k >> 33;
    return k;
}
