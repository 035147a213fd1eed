// Card data encryption: the card number and its security code, joined as "number:code",
// leave the client only as one RSAES-OAEP block (SHA-1, empty label) under the built-in
// 2048-bit public key. Text that cannot fit one block is refused, never cut.
#pragma once

#include <cstdint>

constexpr unsigned CARD_BLOCK_BYTES = 256;    // k, the modulus length
constexpr unsigned CARD_TEXT_MAX_BYTES = 214; // k - 2 x 20 - 2

// clang-format off
// Writes exactly CARD_BLOCK_BYTES into dest; 0, nothing written, when the joined text is
// above CARD_TEXT_MAX_BYTES in UTF-8. destBytes below the block size is a programming error.
unsigned CardDataEncrypt(unsigned destBytes, uint8_t* dest, const char16_t* first, const char16_t* second);
// MGF1 with SHA-1 of the seed XORed over the target.
void     CardDataMaskXor(const uint8_t* seed, unsigned seedBytes, uint8_t* target, unsigned targetBytes);
// clang-format on
