// Tagged records inside a map layer's body: a tag byte, then (except in the stripped stage,
// which is shipped and downloaded) a u32 length of the content. Readers advance a cursor and
// answer false at the first header or content that does not fit before the end; the cursor
// has then already moved past what was examined, and callers stop there.
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/bytereader.h"

#include <cstdint>

// Map stages: raw, stripped (no record lengths) and bloated.
constexpr uint32_t MAP_STAGE_RAW = 0;
constexpr uint32_t MAP_STAGE_STRIP = 1;
constexpr uint32_t MAP_STAGE_BLOAT = 2;

// A cursor over a layer body.
using MsReader = ByteReader;

// clang-format off
// A header that must carry tag; length (null in the stripped stage) gets the content length.
bool MsChunkRead(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t tag,
                 uint32_t* length);
// The next header whatever its tag.
bool MsChunkReadTag(uint32_t stage, const uint8_t** cursor, const uint8_t* end, uint32_t* tag,
                    uint32_t* length);
bool MsChunkSkip(uint32_t stage, const uint8_t** cursor, const uint8_t* end); // header and content
// Appends a header; lengthPos (not in the stripped stage) gets the length field's offset.
void MsChunkBegin(uint32_t stage, uint32_t tag, uint32_t length, uint32_t* lengthPos,
                  TArray<uint8_t>* array);
void MsChunkEnd(uint32_t stage, uint32_t lengthPos, TArray<uint8_t>* array); // patches the length
// clang-format on
