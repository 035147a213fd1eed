// The decompressor. Every stream is outside data: anything that does not decode to exactly
// the expected size, or that would read or write outside the given buffers, is refused.
#include "base/rtl/compress/cmpapi.h"
#include "base/rtl/compress/cmphuff.h"

#include "base/rtl/bytes.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlassert.h"

#include <algorithm>
#include <cstring>

namespace ICmp {
namespace {

// Words of the stream, most significant bit first, in a 64-bit rack whose next bit is bit
// 63. Past the last word it reads zeros; Overran tells whether any of those were consumed.
struct CWordReader {
    const uint8_t* data;
    uint32_t words;
    uint32_t next;
    uint64_t m_rackData0;
    unsigned bits;

    void Fill() {
        if (bits >= 32)
            return;
        uint32_t word = next < words ? LoadU32(data + 4 * size_t(next)) : 0;
        ++next;
        m_rackData0 |= uint64_t(word) << (32 - bits);
        bits += 32;
    }
    uint32_t Get(unsigned count) { // count <= 32
        Fill();
        if (!count)
            return 0;
        uint32_t value = uint32_t(m_rackData0 >> (64 - count));
        m_rackData0 <<= count;
        bits -= count;
        return value;
    }
    int Decode(const HuffDecoder& table) { // symbol, or -1 for a table with none
        Fill();
        uint32_t entry = table.first[m_rackData0 >> (64 - HASH_BITS)];
        unsigned length = entry >> 16;
        if (length <= HASH_BITS) {
            m_rackData0 <<= length;
            bits -= length;
            return int(entry & 0xFFFF);
        }
        if (length != HuffDecoder::LONG)
            return -1;
        // Longer codes are all below the short ones; the rows run from long to longer.
        uint32_t top = uint32_t(m_rackData0 >> 32);
        const HuffDecoder::Row* row = table.rows;
        while (row->smallest > top)
            ++row;
        uint32_t code = top >> (32 - row->bits);
        m_rackData0 <<= row->bits;
        bits -= row->bits;
        return table.sorted[row->index + (row->largest - code)];
    }
    bool Overran() const { return uint64_t(next) * 32 - bits > uint64_t(words) * 32; }
};

struct DecodeTables {
    HuffDecoder litLen;
    HuffDecoder window;
    HuffDecoder delta;
};

bool ReadTable(CWordReader& reader, HuffDecoder* table, unsigned alphabet, unsigned usable) {
    unsigned count = reader.Get(16);
    if (count > alphabet)
        return false;
    uint8_t lengths[MAX_SYMBOLS];
    const HuffDecoder& pairs = *PairDecoder();
    for (unsigned s = count; s > 0;) {
        unsigned pair = unsigned(reader.Decode(pairs));
        unsigned run = pair / 32 + 1;
        if (run > s)
            return false;
        std::fill(lengths + s - run, lengths + s, uint8_t(pair % 32));
        s -= run;
    }
    return HuffDecoderBuild(table, lengths, count, usable);
}

class CDecoder {
public:
    CDecoder(uint8_t* output, uint32_t outputBytes, const uint8_t* oldSource,
             uint32_t oldSourceBytes)
        : m_output(output), m_outputBytes(outputBytes), m_oldSource(oldSource),
          m_oldSourceBytes(oldSourceBytes) {}

    bool Run(CWordReader& reader, DecodeTables* tables);

private:
    bool DecodeSymbols(CWordReader& stream, const DecodeTables& tables, uint32_t count);

    uint8_t* m_output;
    uint32_t m_outputBytes;
    uint32_t m_produced = 0;
    const uint8_t* m_oldSource;
    uint32_t m_oldSourceBytes;
    unsigned m_method = 0;
    unsigned m_windowMinimum = 0;
    unsigned m_deltaMinimum = 0;
    int64_t m_expected = 0; // expected position in the old data
    int64_t m_lastOld = 0;  // position of the last old-data match
};

bool CDecoder::Run(CWordReader& reader, DecodeTables* tables) {
    m_method = reader.Get(4);
    if (m_method > METHOD_DELTA)
        return false;
    m_windowMinimum = reader.Get(4) + 1;
    if (m_method == METHOD_DELTA)
        m_deltaMinimum = reader.Get(4) + 1;
    unsigned litLenSymbols =
        m_method == METHOD_DELTA ? LITLEN_SYMBOLS_DELTA : LITLEN_SYMBOLS_WINDOW;

    while (m_produced < m_outputBytes) {
        if (!ReadTable(reader, &tables->litLen, litLenSymbols, litLenSymbols) ||
            !ReadTable(reader, &tables->window, DIST_WINDOW_SYMBOLS, DIST_WINDOW_USED))
            return false;
        if (m_method == METHOD_DELTA &&
            !ReadTable(reader, &tables->delta, DIST_DELTA_SYMBOLS, DIST_DELTA_SYMBOLS))
            return false;
        uint32_t count = (reader.Get(4) + 1) * BLOCK_UNIT;
        if (reader.Overran() || !DecodeSymbols(reader, *tables, count) || reader.Overran())
            return false;
    }
    return true;
}

bool CDecoder::DecodeSymbols(CWordReader& stream, const DecodeTables& tables, uint32_t count) {
    // Locals stay in registers across the byte stores below, which may alias any member.
    CWordReader reader = stream;
    const LengthCode* lengthCodes = LengthCodes();
    uint8_t* output = m_output;
    const uint32_t outputBytes = m_outputBytes;
    const unsigned windowMinimum = m_windowMinimum;
    const unsigned deltaMinimum = m_deltaMinimum;
    uint32_t produced = m_produced;
    int64_t expected = m_expected;
    int64_t lastOld = m_lastOld;
    bool ok = true;
    for (; count > 0 && produced < outputBytes; --count) {
        int symbol = reader.Decode(tables.litLen);
        if (symbol < int(LITERALS)) {
            if (symbol < 0) {
                ok = false;
                break;
            }
            output[produced++] = uint8_t(symbol);
            ++expected;
            continue;
        }
        unsigned lengthCode = unsigned(symbol) - LITERALS;
        bool window = lengthCode < LENGTH_CODES;
        if (!window)
            lengthCode -= LENGTH_CODES;
        uint32_t length = (window ? windowMinimum : deltaMinimum) + lengthCodes[lengthCode].base +
                          reader.Get(lengthCodes[lengthCode].extra);
        if (length > outputBytes - produced) {
            ok = false;
            break;
        }
        int code = reader.Decode(window ? tables.window : tables.delta);
        if (code < 0) {
            ok = false;
            break;
        }
        unsigned magnitudeCode = window ? unsigned(code) : unsigned(code) / 2;
        uint32_t value = DistBase(magnitudeCode) + reader.Get(DistExtra(magnitudeCode));
        uint8_t* to = output + produced;
        if (window) {
            if (value >= produced) {
                ok = false;
                break;
            }
            const uint8_t* from = to - value - 1;
            if (value >= 7 && outputBytes - produced - length >= 8) {
                // Eight bytes at a time, each read from bytes already final; the last chunk
                // may spill past the match, never past the output.
                for (uint32_t i = 0; i < length; i += 8)
                    std::memcpy(to + i, from + i, 8);
            } else if (value == 0) {
                std::memset(to, *from, length);
            } else {
                // A copy that overlaps what it writes repeats the last value + 1 bytes.
                for (uint32_t i = 0; i < length; ++i)
                    to[i] = from[i];
            }
            produced += length;
            expected += length;
            continue;
        }
        // Checked in 64 bits: the position may lie before the old data or wrap in 32 bits.
        int64_t position = (code & 1) ? expected - int64_t(value) : expected + int64_t(value);
        if (position < 0 || position > int64_t(m_oldSourceBytes) ||
            length > m_oldSourceBytes - uint64_t(position)) {
            ok = false;
            break;
        }
        std::memcpy(to, m_oldSource + position, length);
        produced += length;
        int64_t jump = position - lastOld;
        int64_t near = int64_t(deltaMinimum) - 1 + 256;
        if (jump > near || -jump > near)
            expected += length;
        else
            expected = position + length;
        lastOld = position;
    }
    stream = reader;
    m_produced = produced;
    m_expected = expected;
    m_lastOld = lastOld;
    return ok;
}

bool Corrupt() {
    LogMsgA(2, "CmpDecompress(): corrupt data");
    return false;
}

} // namespace
} // namespace ICmp

bool CmpDecompress(void* outputData, uint32_t outputBytes, const void* compressedData,
                   uint32_t compressedBytes, const void* oldSourceData, uint32_t oldSourceBytes) {
    using namespace ICmp;
    ASSERT(outputData || !outputBytes);
    ASSERT(compressedData || !compressedBytes);
    ASSERT(oldSourceData || !oldSourceBytes);
    ASSERT(!RangesOverlap(outputData, outputBytes, compressedData, compressedBytes));
    ASSERT(!RangesOverlap(outputData, outputBytes, oldSourceData, oldSourceBytes));

    // Both sizes come from stored records, so a stream longer than its data is bad data.
    if (compressedBytes > outputBytes)
        return Corrupt();
    if (compressedBytes == outputBytes) {
        if (outputBytes)
            std::memcpy(outputData, compressedData, outputBytes);
        return true;
    }

    CWordReader reader = {static_cast<const uint8_t*>(compressedData), compressedBytes / 4, 0, 0,
                          0};
    DecodeTables* tables = static_cast<DecodeTables*>(MEMALLOC(sizeof(DecodeTables), 0));
    CDecoder decoder(static_cast<uint8_t*>(outputData), outputBytes,
                     static_cast<const uint8_t*>(oldSourceData), oldSourceBytes);
    bool ok = decoder.Run(reader, tables);
    MemFree(tables);
    return ok ? true : Corrupt();
}
