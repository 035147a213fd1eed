// The stored terrain's codecs: heights as per-chunk Huffman-coded 4 x 4 block transforms,
// shadow bit maps as run bytes. Both read outside bytes: every failure is a false result,
// never a read or write outside the given ranges.
#pragma once

#include "base/rtl/array.h"

#include <cstdint>

constexpr uint32_t CHUNK_SIZE = 32; // samples on a side of a terrain chunk

// Shadow maps: 272 rows of 272 bits, 34 bytes apart.
constexpr uint32_t TRN_SHADOW_SIZE = 272;
constexpr uint32_t TRN_SHADOW_STRIDE = 34;
constexpr uint32_t TRN_SHADOW_BYTES = TRN_SHADOW_SIZE * TRN_SHADOW_STRIDE;

struct TrnDims {
    uint32_t x, y; // samples; multiples of CHUNK_SIZE
};

// clang-format off
// Appends dims.x x dims.y heights (f32, chunk by chunk) and advances cursor past the stream.
bool TrnHeightDecode(TrnDims dims, const uint8_t** cursor, const uint8_t* end,
                     TArray<uint8_t>* output);
// Run bytes of rows bit rows; false (and byteCount the bytes kept) when capacity is short.
bool TrnShadowCompress(const uint8_t* source, uint32_t width, uint32_t stride, uint32_t rows,
                       uint32_t capacity, uint8_t* output, uint32_t* byteCount);
// False when a row cannot be completed exactly; rows before it stay written.
bool TrnShadowDecompress(uint32_t length, const uint8_t* bytes, uint8_t* dest, uint32_t width,
                         uint32_t stride, uint32_t rows);
// One row each: the encoder puts bytes at *out below outEnd (false when one was dropped);
// the decoder reads from *in below inEnd.
bool TrnShadowEncodeRow(const uint8_t* row, uint32_t width, uint8_t** out, uint8_t* outEnd);
bool TrnShadowDecodeRow(const uint8_t** in, const uint8_t* inEnd, uint8_t* row, uint32_t width);
// clang-format on
