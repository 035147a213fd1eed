// Inside the card data encryption: the block under any key and seed, for tests.
#pragma once

#include <cstdint>

#include "net/services/qelencrypt/qelencrypt.h"

struct CardKey {
    const uint8_t* modulus; // CARD_BLOCK_BYTES, least significant byte first
    const uint8_t* exponent;
    unsigned exponentBytes; // least significant byte first
};

constexpr unsigned CARD_HASH_BYTES = 20;

// clang-format off
unsigned CardDataEncryptWith(const CardKey& key, const uint8_t seed[CARD_HASH_BYTES], unsigned destBytes,
                             uint8_t* dest, const char16_t* first, const char16_t* second);
void     CardSha1(const void* data, unsigned bytes, uint8_t digest[CARD_HASH_BYTES]); // standard byte order
// clang-format on
