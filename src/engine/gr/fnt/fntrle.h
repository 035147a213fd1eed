// Glyph coverage records: run-length coded 8-bit coverage of one glyph in 4-bit nibbles, the
// low nibble of each byte first. A font range file is these records back to back, one per
// character. Every record is hostile: the decoder never reads past the data it was given nor
// yields more than width x height pixels; a record that runs past the data is marked overrun
// and an unknown kind decodes as kind 1, both for the caller to log and refuse.
#pragma once

#include <cstdint>

constexpr uint32_t FONT_RLE_ZERO_FIRST = 0x0; // runs alternate 0, 255, 0, ...
constexpr uint32_t FONT_RLE_GRADED = 0x1;     // spans of 0, 255 or one table value
constexpr uint32_t FONT_RLE_FULL_FIRST = 0xF; // runs alternate 255, 0, 255, ...

extern const uint8_t FONT_COVERAGE_TABLE[16]; // coverage of a graded nibble

class CFontRle {
public:
    // Reads the header of the record at data; false when it does not fit in bytes.
    bool Start(const uint8_t* data, uint32_t bytes);
    uint32_t Next();                                 // next coverage; 0 once every pixel is out
    void NextSpan(uint32_t* value, uint32_t* count); // the rest of the current span
    void Skip(uint32_t pixels);                      // pixels <= Remaining()
    uint32_t End() const;                            // bytes from the record's start
    uint32_t Remaining() const { return m_remaining; }
    bool Overrun() const { return m_overrun; } // the record ran past the data
    bool BadKind() const { return m_badKind; } // the kind was not 0, 1 or 15

    uint32_t m_top = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_rleType = 0;

private:
    uint32_t Nibble();
    uint32_t Number();
    uint32_t RunLength();
    void ReadSpan();

    const uint8_t* m_data = nullptr;
    uint32_t m_nibbles = 0; // nibbles in the data
    uint32_t m_pos = 0;     // next nibble
    uint32_t m_remaining = 0;
    uint32_t m_spanCount = 0;
    uint32_t m_value = 0;
    uint32_t m_runValue = 0; // next run's value for kinds 0 and 15
    bool m_overrun = false;
    bool m_badKind = false;
};

// Walks the whole records of data and adds each pixel to the bin of its coverage; returns
// the bytes walked (less than bytes when the last record is cut short).
uint32_t FontHistogram(const uint8_t* data, uint32_t bytes, uint32_t histogram[256]);
