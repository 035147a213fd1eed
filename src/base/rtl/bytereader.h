// A bounded cursor over bytes from outside.
#pragma once

#include "base/rtl/bytes.h"

#include <cstdint>

// The checked readers answer false at the end and leave the cursor where it was; the plain
// ones read what a Has just covered.
struct ByteReader {
    const uint8_t* at;
    const uint8_t* end;

    bool Has(uint64_t bytes) const { return uint64_t(end - at) >= bytes; }
    uint64_t Left() const { return uint64_t(end - at); }
    // The next bytes, or null when fewer are left.
    const uint8_t* Take(uint64_t bytes) {
        if (!Has(bytes))
            return nullptr;
        const uint8_t* p = at;
        at += bytes;
        return p;
    }
    bool U8(uint32_t* v) {
        const uint8_t* p = Take(1);
        return p && (*v = p[0], true);
    }
    bool U16(uint32_t* v) {
        const uint8_t* p = Take(2);
        return p && (*v = LoadU16(p), true);
    }
    bool U32(uint32_t* v) {
        const uint8_t* p = Take(4);
        return p && (*v = LoadU32(p), true);
    }
    bool F32(float* v) {
        const uint8_t* p = Take(4);
        return p && (*v = LoadF32(p), true);
    }
    uint8_t U8() { return *at++; }
    uint16_t U16() {
        const uint16_t v = LoadU16(at);
        at += 2;
        return v;
    }
    uint32_t U32() {
        const uint32_t v = LoadU32(at);
        at += 4;
        return v;
    }
    float F32() {
        const float v = LoadF32(at);
        at += 4;
        return v;
    }
};
