// Bit reader and writer, canonical Huffman tables and their decoder.
#include "engine/map/terrain/trnbits.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"

// The bytes are not copied, so they must outlive the reader. The window is filled at once, which
// lets Peek work straight away.
void CTrnBitReader::Init(const uint8_t* bytes, uint32_t length) {
    m_start = m_cursor = bytes;
    m_end = bytes + length;
    m_bits = 0;
    m_bitCount = 0;
    Refill();
}

void CTrnBitReader::Refill() {
    // A whole word fits only while at most 32 bits are loaded, which also keeps the shift below
    // from going negative. With 5 bits loaded the word lands in bits 58 to 27.
    if (m_bitCount <= 32 && m_end - m_cursor >= 4) {
        uint32_t word = (uint32_t(m_cursor[0]) << 24) | (uint32_t(m_cursor[1]) << 16) |
                        (uint32_t(m_cursor[2]) << 8) | m_cursor[3];
        m_bits |= uint64_t(word) << (32 - m_bitCount);
        m_bitCount += 32;
        m_cursor += 4;
    }
    // Tops the window up to at least 57 bits, or to the end of the stream. Streams shorter than 4
    // bytes are loaded entirely here.
    while (m_bitCount <= 56 && m_cursor < m_end) {
        m_bits |= uint64_t(*m_cursor++) << (56 - m_bitCount);
        m_bitCount += 8;
    }
}

void CTrnBitReader::AlignToByte() {
    // Bytes are loaded whole, so the count modulo 8 is what remains of the current byte: after 1
    // bit of 64, 63 % 8 = 7 bits are skipped.
    if (m_bitCount % 8)
        Skip(m_bitCount % 8);
}

uint32_t CTrnBitReader::WindowBits() const {
    uint64_t unread = m_bitCount + uint64_t(m_end - m_cursor) * 8;
    return unread < 32 ? uint32_t(unread) : 32;
}

uint32_t CTrnBitReader::BytesConsumed() const {
    // Bits loaded minus bits still unread: 8 bytes loaded with 63 bits left is 1 bit, rounded up
    // to 1 byte. Reading past the end adds nothing, as the cursor stops at m_end.
    uint64_t consumed = uint64_t(m_cursor - m_start) * 8 - m_bitCount;
    return uint32_t((consumed + 7) / 8);
}

void CTrnBitWriter::Init(uint8_t* bytes, uint32_t length) {
    m_start = m_cursor = bytes;
    m_end = bytes + length;
    m_bits = 0;
    m_bitCount = 0;
}

void CTrnBitWriter::Write(uint32_t bitCount, uint32_t value) {
    ASSERT(bitCount < 8 * sizeof(uint32_t));
    ASSERT(!(value & ~((1u << bitCount) - 1)));
    // With nothing pending, a zero width would shift by 64 below, which is undefined.
    if (!bitCount)
        return;
    // Fewer than 32 bits are pending between calls and bitCount is at most 31, so the total stays
    // within 62 bits.
    m_bits |= uint64_t(value) << (64 - m_bitCount - bitCount);
    m_bitCount += bitCount;
    if (m_bitCount < 32)
        return;
    // Whole words only; bytes past the range are dropped.
    for (int i = 0; i < 4; ++i) {
        if (m_cursor < m_end)
            *m_cursor++ = uint8_t(m_bits >> 56);
        // Shifts even when the byte was dropped, so the pending bits stay in step with m_bitCount.
        m_bits <<= 8;
    }
    m_bitCount -= 32;
}

// Must follow the last Write, since up to 31 bits may still be pending. Three bits 101 are stored
// as 0xA0.
void CTrnBitWriter::Flush() {
    while (m_bitCount && m_cursor < m_end) {
        *m_cursor++ = uint8_t(m_bits >> 56);
        m_bits <<= 8;
        m_bitCount = m_bitCount > 8 ? m_bitCount - 8 : 0;
    }
    m_bits = 0;
    m_bitCount = 0;
}

void CTrnHuffmanTable::Create(uint32_t maxSymbolCount, uint32_t maxCodeBits) {
    maxSymbols = maxSymbolCount;
    maxBits = maxCodeBits;
    symbolCount = 0;
    ASSERT(maxBits <= TRN_HUFFMAN_MAX_BITS);
    for (uint32_t& count : counts)
        count = 0;
    symbols.Clear();
}

bool CTrnHuffmanTable::Read(CTrnBitReader* reader, uint32_t countFieldBits) {
    symbols.Clear();
    symbolCount = 0;
    // The width is stored less one, so a field of 7 means 8-bit counts. Read takes at most 31
    // bits, hence the limit.
    uint32_t countBits = reader->Read(countFieldBits) + 1;
    if (countBits > 31)
        return false;
    // Canonical codes must fit their lengths: past 2^L codes the look-ahead table overflows.
    uint64_t total = 0;
    uint64_t code = 0;
    for (uint32_t length = 1; length <= maxBits; ++length) {
        counts[length] = reader->Read(countBits);
        total += counts[length];
        // Counts the codes used up at this length, shorter ones weighted by the longer codes they
        // block. Three 1-bit codes give 3 > 2 and are refused. Checking at each length also keeps
        // the doubling from overflowing.
        code = (code << 1) + counts[length];
        if (code > (uint64_t(1) << length) || total > maxSymbols)
            return false;
    }
    // Missing bits read as 0 and would pass for empty counts, so a stream that ends with the
    // counts is refused.
    if (!reader->HasBits())
        return false;
    symbolCount = uint32_t(total);
    // Wide enough for the largest symbol: 1024 symbols need 10 bits.
    uint32_t symbolBits = MathHighBitPos(maxSymbols - 1) + 1;
    symbols.SetCount(symbolCount);
    TArray<uint8_t> seen;
    seen.SetCount(maxSymbols);
    seen.Zero(0, maxSymbols);
    bool distinct = true;
    for (uint32_t i = 0; i < symbolCount && distinct; ++i) {
        symbols[i] = reader->Read(symbolBits);
        // The range test must come first, because the symbol then indexes seen.
        distinct = symbols[i] < maxSymbols && !seen[symbols[i]];
        if (distinct)
            seen[symbols[i]] = 1;
    }
    return distinct;
}

void CTrnHuffmanTable::Destroy() {
    symbols.Clear();
    symbolCount = 0;
}

void CTrnHuffmanDecoder::Build(const CTrnHuffmanTable* table) {
    // The table is kept by pointer and DecodeLong reads its symbols, so it must outlive the
    // decoder's use.
    m_table = table;
    for (uint32_t value = 0; value < 256; ++value)
        m_fastLength[value] = 0;
    m_firstIndex[0] = m_firstCode[0] = 0;
    m_lastCode[0] = 0xFFFFFFFF;
    uint32_t code = 0;
    uint32_t index = 0;
    for (uint32_t length = 1; length <= table->maxBits; ++length) {
        uint32_t count = table->counts[length];
        m_firstIndex[length] = index;
        m_firstCode[length] = code;
        m_lastCode[length] = count ? code + count - 1 : 0xFFFFFFFF;
        for (uint32_t i = 0; i < count && length <= 8; ++i) {
            // A short code owns each 8-bit value that begins with it: code 10 of length 2 fills
            // 128 to 191. An accepted table is not over-subscribed, so this stays below 256.
            uint32_t first = (code + i) << (8 - length);
            for (uint32_t value = first; value < first + (1u << (8 - length)); ++value) {
                m_fastSymbol[value] = table->symbols[index + i];
                m_fastLength[value] = length;
            }
        }
        index += count;
        // The next length starts after the codes used so far, with a 0 appended. One code each of
        // lengths 1 and 2 gives 0 and 10, and length 3 starts at 110.
        code = (code + count) << 1;
    }
}

uint32_t CTrnHuffmanDecoder::DecodeLong(CTrnBitReader* reader, uint32_t lookAhead) const {
    reader->Skip(8);
    uint32_t code = lookAhead;
    for (uint32_t length = 9; length <= m_table->maxBits; ++length) {
        code = code * 2 + reader->Read(1);
        // Without the marker test an empty length would match any code. Comparing with the last
        // code is enough: a prefix that no shorter length matched is already at or above this
        // length's first code.
        if (m_lastCode[length] != 0xFFFFFFFF && code <= m_lastCode[length])
            return m_table->symbols[m_firstIndex[length] + code - m_firstCode[length]];
    }
    return NO_SYMBOL;
}

void CTrnHuffmanDecoder::Destroy() {
    m_table = nullptr;
}
