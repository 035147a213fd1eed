// Internal pieces of the crypt module: the digest contexts and the key material mix.
// Callers outside the module use crypt.h, which also holds the RC4 state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/crypt/crypt.h"

// The five chaining words live in the caller's 20-byte digest buffer, little-endian, which
// is also the digest's output form.
struct ShaInfo {
    uint32_t countLo; // message length in bits
    uint32_t countHi;
    uint8_t data[64];
};

struct Sha256Info {
    unsigned bufferBytes;
    uint64_t bitCount;
    uint32_t state[8];
    uint8_t data[64];
};

// Both digests read their message words big-endian.
inline uint32_t CryptLoadBE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void ShaInit(ShaInfo* shsInfo, uint8_t* digest);
void ShaUpdate(ShaInfo* shsInfo, uint8_t* digest, const void* buffer, size_t bytes);
void ShaFinal(ShaInfo* shsInfo, uint8_t* digest); // wipes the context
void ShaKeyMix(uint32_t words[5]);                // words + the first five SHA-1 rounds over them

void Sha256Init(Sha256Info* info);
void Sha256Update(Sha256Info* info, const void* buffer, size_t bytes);
void Sha256Final(Sha256Info* info, uint8_t* digest); // wipes the context
