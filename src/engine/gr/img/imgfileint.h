// Helpers shared by the image file readers and writers; not part of the library's face.
#pragma once

#include "base/rtl/array.h"
#include "engine/gr/img/imgfmt.h"

#include <cstdint>

// A writer never makes a file larger than this, so every count fits the byte array.
constexpr uint64_t IMG_FILE_MAX_WRITE_BYTES = 0x7FFFFFFF;

// The byte at index, or 0 past the end: run-length decoders read missing input as zeros.
inline uint8_t ImgFileByteAt(const uint8_t* data, uint64_t bytes, uint64_t index) {
    return index < bytes ? data[index] : 0;
}

inline uint16_t ImgFileLoadU16BE(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}
inline uint32_t ImgFileLoadU32BE(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void ImgFileStoreU16BE(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void ImgFileStoreU32BE(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Level dims of level-0 dims, each side at least 1.
inline Coord2u ImgFileLevelDims(Coord2u dims, unsigned level) {
    Coord2u d = {level < 32 ? dims.x >> level : 0, level < 32 ? dims.y >> level : 0};
    return {d.x ? d.x : 1, d.y ? d.y : 1};
}

// Bytes of one level of the format, formed in 64 bits.
uint64_t ImgFileLevelBytes(unsigned format, Coord2u dims, unsigned level);

// Appends bytes zeroed bytes to the array and returns the first, or null (nothing appended)
// when the array would pass IMG_FILE_MAX_WRITE_BYTES.
uint8_t* ImgFileGrow(TArray<uint8_t>* fileData, uint64_t bytes);

// Shared probe outputs: clears them, then the prober fills them on success.
void ImgFileClearProbe(unsigned* format, Coord2u* dims, unsigned* levels);
