// Little-endian field helpers: every byte that leaves or enters the process goes
// through these, never through a struct copy.
#pragma once

#include <cstdint>

inline uint8_t LoadU8(const void* p) {
    return *static_cast<const uint8_t*>(p);
}
inline uint16_t LoadU16(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return uint16_t(b[0] | (b[1] << 8));
}
inline uint32_t LoadU32(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline uint64_t LoadU64(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return uint64_t(LoadU32(b)) | (uint64_t(LoadU32(b + 4)) << 32);
}
inline int16_t LoadI16(const void* p) {
    return int16_t(LoadU16(p));
}
inline int32_t LoadI32(const void* p) {
    return int32_t(LoadU32(p));
}
inline int64_t LoadI64(const void* p) {
    return int64_t(LoadU64(p));
}
inline float LoadF32(const void* p) {
    uint32_t u = LoadU32(p);
    float f;
    __builtin_memcpy(&f, &u, 4);
    return f;
}

inline void StoreU8(void* p, uint8_t v) {
    *static_cast<uint8_t*>(p) = v;
}
inline void StoreU16(void* p, uint16_t v) {
    uint8_t* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}
inline void StoreU32(void* p, uint32_t v) {
    uint8_t* b = static_cast<uint8_t*>(p);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
    b[3] = uint8_t(v >> 24);
}
inline void StoreU64(void* p, uint64_t v) {
    StoreU32(p, uint32_t(v));
    StoreU32(static_cast<uint8_t*>(p) + 4, uint32_t(v >> 32));
}
inline void StoreI16(void* p, int16_t v) {
    StoreU16(p, uint16_t(v));
}
inline void StoreI32(void* p, int32_t v) {
    StoreU32(p, uint32_t(v));
}
inline void StoreI64(void* p, int64_t v) {
    StoreU64(p, uint64_t(v));
}
inline void StoreF32(void* p, float f) {
    uint32_t u;
    __builtin_memcpy(&u, &f, 4);
    StoreU32(p, u);
}
