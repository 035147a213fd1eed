// The terrain's bit store and canonical Huffman coder. Bits run most significant first;
// bits past the end of a stream read as 0, and a reader has no bits left exactly when every
// real bit was consumed. Tables come from stored bodies, so a table that no canonical code
// can stand for (over-subscribed lengths, a repeated symbol, a count width past 31 bits) is
// refused when it is read, never decoded.
#pragma once

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/array.h"

#include <cstdint>

constexpr uint32_t TRN_HUFFMAN_MAX_BITS = 31; // longest code length a table can declare

class CTrnBitReader {
public:
    void Init(const uint8_t* bytes, uint32_t length);
    uint32_t Peek(uint32_t bitCount); // the next bitCount bits, 1..31; none consumed
    void Skip(uint32_t bitCount);     // bitCount < 32
    uint32_t Read(uint32_t bitCount); // 1..31 bits
    void AlignToByte();               // the next read starts on a byte of the stream
    bool HasBits() const;             // some real bit is still unread
    uint32_t WindowBits() const;      // unread bits, at most 32
    uint32_t BytesConsumed() const;   // consumed bits rounded up to whole bytes

private:
    void Refill();

    const uint8_t* m_cursor = nullptr; // next byte not yet loaded
    const uint8_t* m_start = nullptr;
    const uint8_t* m_end = nullptr;
    uint64_t m_bits = 0;     // loaded unread bits, the next in bit 63, zeros below
    uint32_t m_bitCount = 0; // loaded unread bits
};

class CTrnBitWriter {
public:
    void Init(uint8_t* bytes, uint32_t length);
    void Write(uint32_t bitCount, uint32_t value); // bitCount < 32, value < 2^bitCount
    void Flush();                                  // the pending bits, the last byte 0-padded
    uint32_t BytesWritten() const { return uint32_t(m_cursor - m_start); }

private:
    uint8_t* m_cursor = nullptr; // next byte to store; never past m_end
    uint8_t* m_start = nullptr;
    uint8_t* m_end = nullptr;
    uint64_t m_bits = 0;     // pending bits from bit 63 down
    uint32_t m_bitCount = 0; // pending bits
};

// The code lengths of one table: counts[L] codes of length L, symbols in canonical order.
struct CTrnHuffmanTable {
    uint32_t maxSymbols = 0;
    uint32_t symbolCount = 0;
    uint32_t maxBits = 0;
    uint32_t counts[TRN_HUFFMAN_MAX_BITS + 1] = {}; // entries 0..maxBits used
    TArray<uint32_t> symbols;                       // symbolCount entries

    void Create(uint32_t maxSymbolCount, uint32_t maxCodeBits); // empty, counts zeroed; bits < 32
    bool Read(CTrnBitReader* reader, uint32_t countFieldBits);  // false: refused
    void Destroy();
};

class CTrnHuffmanDecoder {
public:
    static constexpr uint32_t NO_SYMBOL = 0xFFFFFFFF;

    void Build(const CTrnHuffmanTable* table);    // the table was accepted by Read
    uint32_t Decode(CTrnBitReader* reader) const; // NO_SYMBOL: no code matches the bits
    void Destroy();

private:
    uint32_t DecodeLong(CTrnBitReader* reader, uint32_t lookAhead) const; // codes past 8 bits

    const CTrnHuffmanTable* m_table = nullptr;
    uint32_t m_fastSymbol[256] = {};
    uint32_t m_fastLength[256] = {}; // 0: the code is longer than 8 bits
    uint32_t m_firstIndex[TRN_HUFFMAN_MAX_BITS + 1] = {};
    uint32_t m_firstCode[TRN_HUFFMAN_MAX_BITS + 1] = {};
    uint32_t m_lastCode[TRN_HUFFMAN_MAX_BITS + 1] = {}; // all ones where no code has that length
};

// The per-symbol steps stay inline: they run once or twice for every height sample.

inline uint32_t CTrnBitReader::Peek(uint32_t bitCount) {
    ASSERT(bitCount && bitCount < 32);
    if (m_bitCount < bitCount)
        Refill();
    return uint32_t(m_bits >> (64 - bitCount));
}

inline void CTrnBitReader::Skip(uint32_t bitCount) {
    ASSERT(bitCount < 8 * sizeof(uint32_t));
    if (m_bitCount < bitCount)
        Refill();
    if (bitCount >= m_bitCount) {
        m_bits = 0;
        m_bitCount = 0;
    } else {
        m_bits <<= bitCount;
        m_bitCount -= bitCount;
    }
    if (m_bitCount < 32)
        Refill();
}

inline uint32_t CTrnBitReader::Read(uint32_t bitCount) {
    ASSERT(bitCount);
    uint32_t value = Peek(bitCount);
    Skip(bitCount);
    return value;
}

inline bool CTrnBitReader::HasBits() const {
    return m_bitCount > 0 || m_cursor < m_end;
}

inline uint32_t CTrnHuffmanDecoder::Decode(CTrnBitReader* reader) const {
    uint32_t lookAhead = reader->Peek(8);
    if (m_fastLength[lookAhead]) {
        reader->Skip(m_fastLength[lookAhead]);
        return m_fastSymbol[lookAhead];
    }
    return DecodeLong(reader, lookAhead);
}
