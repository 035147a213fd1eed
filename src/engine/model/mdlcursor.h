// A bounds-checked cursor over chunk data. A read that would pass the end fails the cursor
// and answers zero; every later read fails too, so a reader checks once per section.
#pragma once

#include <cstdint>

#include "base/rtl/bytes.h"

class CMdlCursor {
public:
    CMdlCursor(const uint8_t* data, uint32_t size) : m_data(data), m_size(size) {}

    // clang-format off
    bool     Ok() const { return !m_failed; }
    uint32_t Pos() const { return m_pos; }
    uint32_t Left() const { return m_failed ? 0 : m_size - m_pos; }
    const uint8_t* Take(uint64_t bytes);       // null past the end (and the cursor fails)
    bool     Skip(uint64_t bytes) { Take(bytes); return Ok(); }
    uint8_t  U8()  { const uint8_t* p = Take(1); return p ? LoadU8(p) : 0; }
    uint16_t U16() { const uint8_t* p = Take(2); return p ? LoadU16(p) : 0; }
    uint32_t U32() { const uint8_t* p = Take(4); return p ? LoadU32(p) : 0; }
    float    F32() { const uint8_t* p = Take(4); return p ? LoadF32(p) : 0.0f; }
    // clang-format on

private:
    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_pos = 0;
    bool m_failed = false;
};

inline const uint8_t* CMdlCursor::Take(uint64_t bytes) {
    if (m_failed || bytes > uint64_t(m_size - m_pos)) {
        m_failed = true;
        return nullptr;
    }
    const uint8_t* p = m_data + m_pos;
    m_pos += uint32_t(bytes);
    return p;
}
