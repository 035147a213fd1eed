#include "engine/gr/fnt/fntrle.h"

#include "base/os/win32/exe/errdump/errapi.h"

#include <algorithm>

const uint8_t FONT_COVERAGE_TABLE[16] = {0,   102, 121, 141, 151, 165, 175, 189,
                                         198, 206, 214, 222, 231, 239, 247, 255};

uint32_t CFontRle::Nibble() {
    if (m_pos >= m_nibbles) {
        m_overrun = true;
        return 0;
    }
    const uint8_t byte = m_data[m_pos >> 1];
    const uint32_t nibble = (m_pos & 1) ? byte >> 4 : byte & 0xF;
    ++m_pos;
    return nibble;
}

uint32_t CFontRle::Number() {
    const uint32_t n = Nibble();
    if (n < 8)
        return n;
    return (n & 7) | (Nibble() << 3);
}

uint32_t CFontRle::RunLength() {
    const uint32_t a = Nibble();
    if (a < 15)
        return a + 1;
    uint32_t length = 16;
    for (;;) {
        const uint32_t b = Nibble();
        length += b;
        if (b != 15 || m_overrun)
            return length;
    }
}

bool CFontRle::Start(const uint8_t* data, uint32_t bytes) {
    m_data = data;
    m_nibbles = bytes > 0x7FFFFFFF ? 0xFFFFFFFE : bytes * 2;
    m_pos = 0;
    m_overrun = false;
    m_badKind = false;
    m_top = Number();
    m_width = Number() + 1;
    m_height = Number() + 1;
    m_rleType = Nibble();
    if (m_rleType != FONT_RLE_ZERO_FIRST && m_rleType != FONT_RLE_GRADED &&
        m_rleType != FONT_RLE_FULL_FIRST) {
        m_badKind = true;
        m_rleType = FONT_RLE_GRADED;
    }
    m_runValue = m_rleType == FONT_RLE_FULL_FIRST ? 255 : 0;
    m_remaining = m_overrun ? 0 : m_width * m_height;
    m_spanCount = 0;
    return !m_overrun;
}

// A span never reaches past the glyph's last pixel.
void CFontRle::ReadSpan() {
    uint32_t length;
    if (m_rleType == FONT_RLE_GRADED) {
        const uint32_t v = Nibble();
        if (v == 0 || v == 15) {
            m_value = v ? 255 : 0;
            length = RunLength();
        } else {
            m_value = FONT_COVERAGE_TABLE[v];
            length = 1;
        }
    } else {
        m_value = m_runValue;
        m_runValue ^= 255;
        length = RunLength();
    }
    m_spanCount = std::min(length, m_remaining);
}

uint32_t CFontRle::Next() {
    if (!m_remaining)
        return 0;
    if (!m_spanCount)
        ReadSpan();
    --m_spanCount;
    --m_remaining;
    return m_value;
}

void CFontRle::NextSpan(uint32_t* value, uint32_t* count) {
    if (!m_remaining) {
        *value = *count = 0;
        return;
    }
    if (!m_spanCount)
        ReadSpan();
    *value = m_value;
    *count = m_spanCount;
    m_remaining -= m_spanCount;
    m_spanCount = 0;
}

void CFontRle::Skip(uint32_t pixels) {
    ASSERTMSG(pixels <= m_remaining, "advance <= m_remaining");
    while (pixels) {
        if (!m_spanCount)
            ReadSpan();
        const uint32_t step = std::min(pixels, m_spanCount);
        m_spanCount -= step;
        m_remaining -= step;
        pixels -= step;
    }
}

uint32_t CFontRle::End() const {
    return (m_pos + 1) / 2;
}

uint32_t FontHistogram(const uint8_t* data, uint32_t bytes, uint32_t histogram[256]) {
    uint32_t offset = 0;
    while (offset < bytes) {
        CFontRle rle;
        if (!rle.Start(data + offset, bytes - offset))
            break;
        uint32_t local[256] = {}; // held back until the record proves whole
        while (rle.Remaining()) {
            uint32_t value, count;
            rle.NextSpan(&value, &count);
            local[value] += count;
        }
        if (rle.Overrun())
            break;
        for (int v = 0; v < 256; ++v)
            histogram[v] += local[v];
        offset += rle.End();
    }
    return offset;
}
