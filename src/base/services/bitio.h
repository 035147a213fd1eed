// Bit streams, least significant bit first: bit 0 of the first byte is the first bit.
// The reader treats its bytes as outside data: reading past the end never asserts, it
// yields zero bits and sets the eof flag, which stays set until the next SetSource.
#pragma once

#include "base/rtl/array.h"

#include <cstddef>
#include <cstdint>

class CBitReader {
public:
    CBitReader() = default;

    void SetSource(const void* bytes, size_t length); // reads from these bytes, starting afresh
    void SetSource(const TArray<uint8_t>& array);     // reads from the array's elements
    uint32_t Read(unsigned bitCount);  // next bitCount (<= 32) bits; zeros past the end
    bool Eof() const { return m_eof; } // a read ran past the end
    size_t BytesConsumed() const { return size_t(m_cursor - m_start); } // bytes taken into the rack
    bool AtEnd() const { return !m_rackBitCount && m_cursor == m_end; } // nothing left to read

private:
    bool m_eof = false;
    unsigned m_rackBitCount = 0; // valid bits in the rack, 0-64
    uint64_t m_rackData = 0;     // the next bit to read is bit 0
    const uint8_t* m_cursor = nullptr;
    const uint8_t* m_start = nullptr;
    const uint8_t* m_end = nullptr;
};

class CBitWriter {
public:
    CBitWriter() = default;

    void SetTarget(TArray<uint8_t>* array);        // appends whole bytes to the array from now on
    void Write(uint32_t value, unsigned bitCount); // value must fit in bitCount (<= 32) bits
    void Flush();                                  // appends a partial last byte, upper bits 0

private:
    unsigned m_rackBitCount = 0; // 0-7 between calls
    uint64_t m_rackData = 0;
    TArray<uint8_t>* m_targetArray = nullptr;
};
