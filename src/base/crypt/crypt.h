// Message digests (SHA-1, SHA-256) and RC4 key objects, one algorithm value choosing the
// method. The SHA-1 digest is its five chaining words each stored little-endian, so every
// four bytes are reversed against the usual digest string; SHA-256 keeps the standard
// order. Nothing here logs or keeps a key beyond the key object, which wipes it on release.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

#include <cstddef>
#include <cstdint>

constexpr unsigned CRYPT_ALG_SHA1 = 0;
constexpr unsigned CRYPT_ALG_SHA256 = 1;
constexpr unsigned CRYPT_ALG_RC4 = 2;

constexpr unsigned CRYPT_SHA1_BYTES = 20;
constexpr unsigned CRYPT_SHA256_BYTES = 32;
constexpr unsigned CRYPT_KEY_MATERIAL_BYTES = 20;

constexpr uint32_t CRYPT_KEY_ACCESS = HandleKey("cryp"); // 0x63727970

using HCryptKey = HandleRec*;

// Digest of one buffer into 20 (SHA-1) or 32 (SHA-256) bytes.
void CryptDigest(unsigned algorithm, uint8_t* digest, unsigned bytes, const void* data);
// Digest of count buffers taken one after the other as one message.
void CryptDigestBuffers(unsigned algorithm, uint8_t* digest, unsigned count, const unsigned bytes[],
                        const void* const data[]);
// 20 bytes of RC4 key material from the input; false, output empty, for no input bytes.
bool CryptKeyMaterial(unsigned algorithm, unsigned unused, unsigned bytes, const void* data,
                      TArray<uint8_t>* output);
// RC4 key over the key bytes; null for a key of no bytes. Release with HandleClose.
HCryptKey CryptKeyCreate(unsigned algorithm, unsigned bytes, const void* data);
// output = input XOR the key's next keystream bytes; encrypts and decrypts alike.
void CryptKeyProcess(HCryptKey key, TArray<uint8_t>* output, unsigned bytes, const void* input);

// The bare RC4 state, for callers that derive their own key bytes (the message cipher).
struct Rc4State {
    unsigned i; // used modulo 256
    unsigned j;
    uint8_t perm[256];
};

void Rc4Init(Rc4State* state, const uint8_t* key, unsigned bytes); // bytes >= 1
// output = input XOR the next keystream bytes; the state carries over between calls.
void Rc4Process(Rc4State* state, uint8_t* output, const uint8_t* input, size_t bytes);
// output = the next keystream bytes themselves, for callers that make them ahead of the data.
void Rc4Keystream(Rc4State* state, uint8_t* output, size_t bytes);

void CryptWipe(void* p, size_t bytes); // zeroes in a way the compiler keeps
