// Writer of glyph coverage records and font range files, for the built-in font's generator
// and for test fixtures. Coverage must already use only the values the chosen kind can say.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t FONTGEN_KIND_ZERO_FIRST = 0;
constexpr uint32_t FONTGEN_KIND_GRADED = 1;
constexpr uint32_t FONTGEN_KIND_FULL_FIRST = 15;

// Nibbles appended low half first; Bytes pads a half-used last byte with 0.
class FontNibbleWriter {
public:
    void Nibble(uint32_t n);
    void Number(uint32_t n);    // 0-127
    void RunLength(uint32_t n); // at least 1
    std::vector<uint8_t> Bytes() const;
    uint32_t Count() const { return uint32_t(m_nibbles.size()); }

private:
    std::vector<uint8_t> m_nibbles;
};

// The graded nibble of a coverage value, or -1 when the table has no such value.
int FontGenGradedNibble(uint8_t coverage);
// The nearest table value of a coverage value.
uint8_t FontGenQuantise(uint8_t coverage);
// One record of the kind; false when the coverage cannot be said in it (the record is
// then not written).
bool FontGenWriteRecord(std::vector<uint8_t>* out, uint32_t top, uint32_t width, uint32_t height,
                        const uint8_t* coverage, uint32_t kind);
// The shortest of the kinds that can say the coverage; returns the kind written.
uint32_t FontGenWriteShortest(std::vector<uint8_t>* out, uint32_t top, uint32_t width,
                              uint32_t height, const uint8_t* coverage);
