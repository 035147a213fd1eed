#include "fontgenwrite.h"

#include <cstdlib>

namespace {

const uint8_t TABLE[16] = {0,   102, 121, 141, 151, 165, 175, 189,
                           198, 206, 214, 222, 231, 239, 247, 255};

} // namespace

void FontNibbleWriter::Nibble(uint32_t n) {
    m_nibbles.push_back(uint8_t(n & 0xF));
}

void FontNibbleWriter::Number(uint32_t n) {
    if (n < 8) {
        Nibble(n);
        return;
    }
    Nibble((n & 7) | 8);
    Nibble(n >> 3);
}

void FontNibbleWriter::RunLength(uint32_t n) {
    if (n <= 15) {
        Nibble(n - 1);
        return;
    }
    Nibble(15);
    uint32_t rest = n - 16;
    while (rest >= 15) {
        Nibble(15);
        rest -= 15;
    }
    Nibble(rest);
}

std::vector<uint8_t> FontNibbleWriter::Bytes() const {
    std::vector<uint8_t> bytes((m_nibbles.size() + 1) / 2, 0);
    for (size_t i = 0; i < m_nibbles.size(); ++i)
        bytes[i / 2] |= uint8_t(m_nibbles[i] << (4 * (i & 1)));
    return bytes;
}

int FontGenGradedNibble(uint8_t coverage) {
    for (int v = 0; v < 16; ++v)
        if (TABLE[v] == coverage)
            return v;
    return -1;
}

uint8_t FontGenQuantise(uint8_t coverage) {
    int best = 0;
    for (int v = 1; v < 16; ++v)
        if (std::abs(int(TABLE[v]) - coverage) < std::abs(int(TABLE[best]) - coverage))
            best = v;
    return TABLE[best];
}

bool FontGenWriteRecord(std::vector<uint8_t>* out, uint32_t top, uint32_t width, uint32_t height,
                        const uint8_t* coverage, uint32_t kind) {
    FontNibbleWriter w;
    w.Number(top);
    w.Number(width - 1);
    w.Number(height - 1);
    w.Nibble(kind);
    const uint32_t count = width * height;
    if (kind == FONTGEN_KIND_GRADED) {
        for (uint32_t i = 0; i < count;) {
            const uint8_t c = coverage[i];
            if (c != 0 && c != 255) {
                const int v = FontGenGradedNibble(c);
                if (v < 0)
                    return false;
                w.Nibble(uint32_t(v));
                ++i;
                continue;
            }
            uint32_t run = 1;
            while (i + run < count && coverage[i + run] == c)
                ++run;
            w.Nibble(c ? 15 : 0);
            w.RunLength(run);
            i += run;
        }
    } else {
        uint8_t expect = kind == FONTGEN_KIND_FULL_FIRST ? 255 : 0;
        for (uint32_t i = 0; i < count; expect ^= 255) {
            uint32_t run = 0;
            while (i + run < count && coverage[i + run] == expect)
                ++run;
            if (!run)
                return false;
            w.RunLength(run);
            i += run;
        }
    }
    const std::vector<uint8_t> bytes = w.Bytes();
    out->insert(out->end(), bytes.begin(), bytes.end());
    return true;
}

uint32_t FontGenWriteShortest(std::vector<uint8_t>* out, uint32_t top, uint32_t width,
                              uint32_t height, const uint8_t* coverage) {
    std::vector<uint8_t> best;
    uint32_t bestKind = FONTGEN_KIND_GRADED;
    for (uint32_t kind : {FONTGEN_KIND_GRADED, FONTGEN_KIND_ZERO_FIRST, FONTGEN_KIND_FULL_FIRST}) {
        std::vector<uint8_t> record;
        if (!FontGenWriteRecord(&record, top, width, height, coverage, kind))
            continue;
        if (best.empty() || record.size() < best.size()) {
            best = record;
            bestKind = kind;
        }
    }
    out->insert(out->end(), best.begin(), best.end());
    return bestKind;
}
