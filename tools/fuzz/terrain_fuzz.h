// Rectangles for terrain fuzz inputs: the map rectangle a body claims, so that inputs get
// past the dims check into the records.
#pragma once

#include "base/rtl/bytes.h"

#include <cstddef>
#include <cstdint>

// The rectangle of a terrain of dims samples, centred on the origin.
inline void FuzzTerrainRect(uint32_t dimsX, uint32_t dimsY, float rect[4]) {
    float w = float(dimsX) * 96, h = float(dimsY) * 96;
    rect[0] = -w / 2;
    rect[1] = -h / 2;
    rect[2] = w / 2;
    rect[3] = h / 2;
}

// Stored body: the packed word after the 5-byte head and the tag.
inline void FuzzStoredRect(const uint8_t* data, size_t size, float rect[4]) {
    uint32_t packed = size >= 10 ? LoadU32(data + 6) : 0;
    FuzzTerrainRect(((packed >> 24) + 1) * 32, (((packed >> 16) & 0xFF) + 1) % 256 * 32, rect);
}

// Expanded body: the dims after the 8-byte head and the 5-byte record header, kept small.
inline void FuzzExpandedRect(const uint8_t* data, size_t size, float rect[4]) {
    uint32_t x = size >= 21 ? LoadU32(data + 13) : 32, y = size >= 21 ? LoadU32(data + 17) : 32;
    FuzzTerrainRect(x % 4097, y % 4097, rect);
}
