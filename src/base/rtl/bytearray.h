// Little-endian fields appended to a growing byte array (file and message writers).
#pragma once

#include "base/rtl/array.h"
#include "base/rtl/bytes.h"

inline void ArrayPutU8(TArray<uint8_t>* out, uint8_t v) {
    out->Add(v);
}
inline void ArrayPutU16(TArray<uint8_t>* out, uint16_t v) {
    StoreU16(out->Grow(2), v);
}
inline void ArrayPutU32(TArray<uint8_t>* out, uint32_t v) {
    StoreU32(out->Grow(4), v);
}
inline void ArrayPutF32(TArray<uint8_t>* out, float v) {
    StoreF32(out->Grow(4), v);
}
