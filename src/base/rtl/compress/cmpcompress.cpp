// The compressor: window and old-data match finders, one-step lazy matching, and blocks of
// symbols written with their own tables. It never fails: a stream that does not save at
// least 4 bytes is replaced by the raw data.
#include "base/rtl/compress/cmpapi.h"
#include "base/rtl/compress/cmphuff.h"

#include "base/rtl/bytes.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/rtlassert.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace ICmp {
namespace {

constexpr uint32_t NO_POSITION = 0xFFFFFFFF;
constexpr unsigned WINDOW_HASH_BITS = 15;
constexpr unsigned DELTA_HASH_BITS = 18;
constexpr unsigned MAX_WINDOW_MATCH = MIN_LENGTH + MAX_LENGTH_VALUE;      // 258
constexpr unsigned MAX_DELTA_MATCH = MIN_DELTA_LENGTH + MAX_LENGTH_VALUE; // 261
constexpr unsigned DELTA_NEAR = MIN_DELTA_LENGTH - 1 + 256; // old matches this close follow on
constexpr unsigned MIN_SOURCE_BYTES = 8;                    // anything shorter cannot save 4 bytes

// One old-data link per byte must stay an ordinary allocation; this also keeps every
// expected-position offset within the 31 bits the old-data distance codes reach.
constexpr uint32_t MAX_DELTA_OLD_BYTES = uint32_t((MAX_ALLOC - 1) / sizeof(uint32_t));

struct HashValues {
    uint32_t values[256];
};

// Any fixed pseudo-random values do; they only decide which chains share a head.
constexpr HashValues MakeHashValues() {
    HashValues table{};
    uint32_t x = 0x2545F491;
    for (uint32_t& value : table.values) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        value = x;
    }
    return table;
}

constexpr HashValues HASH_VALUES = MakeHashValues();

inline uint32_t HashBytes(const uint8_t* p, unsigned count) {
    uint32_t sum = 0;
    for (unsigned i = 0; i < count; ++i)
        sum += HASH_VALUES.values[p[i]];
    return sum;
}

struct Match {
    unsigned length; // 0: none
    uint32_t from;   // window: source position; old data: old position
    bool old;
};

struct PendingSymbol {
    uint16_t symbol;
    uint8_t lengthExtra; // match length minus minimum minus the code's base
    uint8_t distCode;
    uint32_t distExtra;
};

// Words of the stream, most significant bit first; words past the output area are counted
// but not stored.
class CWordWriter {
public:
    CWordWriter(uint8_t* output, uint32_t areaWords) : m_output(output), m_areaWords(areaWords) {}

    void Put(uint32_t value, unsigned bits) {
        m_rack = (m_rack << bits) | value;
        m_bits += bits;
        if (m_bits >= 32) {
            m_bits -= 32;
            Store(uint32_t(m_rack >> m_bits));
        }
    }
    void Flush() {
        if (m_bits)
            Store(uint32_t(m_rack << (32 - m_bits)));
        m_bits = 0;
    }
    uint64_t Bytes() const { return 4 * m_words; }

private:
    void Store(uint32_t word) {
        if (m_words < m_areaWords)
            StoreU32(m_output + 4 * m_words, word);
        ++m_words;
    }

    uint8_t* m_output;
    uint64_t m_areaWords;
    uint64_t m_words = 0;
    uint64_t m_rack = 0;
    unsigned m_bits = 0;
};

class CCompressor {
public:
    CCompressor(uint8_t* output, const uint8_t* source, uint32_t sourceBytes,
                const uint8_t* oldSource, uint32_t oldSourceBytes, unsigned method);
    ~CCompressor();
    uint64_t Run(); // bytes of the stream; stops early once it cannot pay

private:
    Match FindWindow(uint32_t pos) const;
    Match FindOld(uint32_t pos) const;
    void EnterWindow(uint32_t pos);
    void EnterOldSource();
    void EmitLiteral(uint8_t byte);
    void EmitMatch(const Match& match, uint32_t pos);
    void AddSymbol(const PendingSymbol& symbol, bool isMatch);
    void WriteBlock();
    void WriteTable(const uint8_t lengths[], unsigned count);
    bool Hopeless() const { return m_writer.Bytes() + 4 > m_sourceBytes; }

    const uint8_t* m_source;
    uint32_t m_sourceBytes;
    const uint8_t* m_oldSource;
    uint32_t m_oldSourceBytes;
    unsigned m_method;
    CWordWriter m_writer;

    uint32_t* m_heads;
    uint32_t* m_links;
    uint32_t* m_oldHeads = nullptr;
    uint32_t* m_oldLinks = nullptr;

    PendingSymbol* m_pending;
    unsigned m_pendingCount = 0;
    int m_matches = 0;
    int m_matchesAtCheck = 0;
    uint32_t m_litLenFreq[LITLEN_SYMBOLS_DELTA] = {};
    uint32_t m_distWindowFreq[DIST_WINDOW_SYMBOLS] = {};
    uint32_t m_distDeltaFreq[DIST_DELTA_SYMBOLS] = {};
    uint32_t m_pairCodes[PAIR_SYMBOLS];

    // The decoder's expected old position and last old-data match, kept in step with it.
    int64_t m_expected = 0;
    int64_t m_lastOld = 0;
};

// Match-finder tables and pending symbols, kept per thread: the archive writer compresses
// file after file, and fresh large blocks for each cost more than the compression of a
// small file.
struct Scratch {
    uint32_t* heads = nullptr;
    uint32_t* links = nullptr;
    PendingSymbol* pending = nullptr;
    ~Scratch() {
        MemFree(heads);
        MemFree(links);
        MemFree(pending);
    }
};

Scratch* ThreadScratch() {
    thread_local Scratch scratch;
    if (!scratch.heads) {
        scratch.heads = static_cast<uint32_t*>(MEMALLOC(sizeof(uint32_t) << WINDOW_HASH_BITS, 0));
        scratch.links = static_cast<uint32_t*>(MEMALLOC(sizeof(uint32_t) * WINDOW_BYTES, 0));
        scratch.pending =
            static_cast<PendingSymbol*>(MEMALLOC(sizeof(PendingSymbol) * MAX_BLOCK_SYMBOLS, 0));
    }
    return &scratch;
}

CCompressor::CCompressor(uint8_t* output, const uint8_t* source, uint32_t sourceBytes,
                         const uint8_t* oldSource, uint32_t oldSourceBytes, unsigned method)
    : m_source(source), m_sourceBytes(sourceBytes), m_oldSource(oldSource),
      m_oldSourceBytes(oldSourceBytes), m_method(method), m_writer(output, sourceBytes / 4) {
    Scratch* scratch = ThreadScratch();
    m_heads = scratch->heads;
    m_links = scratch->links;
    m_pending = scratch->pending;
    std::fill(m_heads, m_heads + (1u << WINDOW_HASH_BITS), NO_POSITION);
    HuffAssignCodes(PairCodeLengths(), PAIR_SYMBOLS, m_pairCodes);
    if (m_method == METHOD_DELTA) {
        m_oldHeads = static_cast<uint32_t*>(MEMALLOC(sizeof(uint32_t) << DELTA_HASH_BITS, 0));
        m_oldLinks = static_cast<uint32_t*>(
            MEMALLOC(sizeof(uint32_t) * std::max<uint32_t>(oldSourceBytes, 1), 0));
        std::fill(m_oldHeads, m_oldHeads + (1u << DELTA_HASH_BITS), NO_POSITION);
    }
}

CCompressor::~CCompressor() {
    MemFree(m_oldHeads);
    MemFree(m_oldLinks);
}

Match CCompressor::FindWindow(uint32_t pos) const {
    Match best = {MIN_LENGTH - 1, 0, false};
    if (uint64_t(pos) + best.length >= m_sourceBytes)
        return {0, 0, false};
    const uint8_t* here = m_source + pos;
    unsigned limit = std::min<uint32_t>(MAX_WINDOW_MATCH, m_sourceBytes - pos);
    uint32_t candidate = m_heads[HashBytes(here, 3) & ((1u << WINDOW_HASH_BITS) - 1)];
    for (unsigned looked = 0; candidate != NO_POSITION && pos - candidate <= WINDOW_BYTES;
         ++looked) {
        if ((looked == 63 || looked == 127 || looked == 191) && best.length >= 10)
            break;
        if (looked == 255 || uint64_t(pos) + best.length >= m_sourceBytes)
            break;
        const uint8_t* there = m_source + candidate;
        if (there[best.length] == here[best.length] && there[0] == here[0] && there[1] == here[1] &&
            there[2] == here[2]) {
            unsigned length = 3;
            while (length < limit && there[length] == here[length])
                ++length;
            if (length > best.length) {
                best = {length, candidate, false};
                if (length == MAX_WINDOW_MATCH)
                    break;
            }
        }
        candidate = m_links[candidate % WINDOW_BYTES];
    }
    return best.length >= MIN_LENGTH ? best : Match{0, 0, false};
}

Match CCompressor::FindOld(uint32_t pos) const {
    Match best = {MIN_DELTA_LENGTH - 1, 0, true};
    if (uint64_t(pos) + best.length >= m_sourceBytes)
        return {0, 0, true};
    const uint8_t* here = m_source + pos;
    uint32_t bothBytes = std::min(m_oldSourceBytes, m_sourceBytes);
    uint32_t candidate = m_oldHeads[HashBytes(here, 6) & ((1u << DELTA_HASH_BITS) - 1)];
    for (unsigned looked = 0; candidate != NO_POSITION; ++looked) {
        if ((looked == 63 || looked == 127 || looked == 191) && best.length >= 13)
            break;
        if (looked == 255 || uint64_t(pos) + best.length >= m_sourceBytes)
            break;
        const uint8_t* there = m_oldSource + candidate;
        if (uint64_t(candidate) + best.length < bothBytes &&
            there[best.length] == here[best.length] &&
            std::memcmp(there, here, MIN_DELTA_LENGTH) == 0) {
            unsigned limit =
                std::min({MAX_DELTA_MATCH, m_oldSourceBytes - candidate, m_sourceBytes - pos});
            unsigned length = MIN_DELTA_LENGTH;
            while (length < limit && there[length] == here[length])
                ++length;
            if (length > best.length) {
                best = {length, candidate, true};
                if (length == MAX_DELTA_MATCH)
                    break;
            }
        }
        candidate = m_oldLinks[candidate];
    }
    return best.length >= MIN_DELTA_LENGTH ? best : Match{0, 0, true};
}

void CCompressor::EnterWindow(uint32_t pos) {
    // The last three positions never start a chain entry.
    if (uint64_t(pos) + 3 >= m_sourceBytes)
        return;
    uint32_t hash = HashBytes(m_source + pos, 3) & ((1u << WINDOW_HASH_BITS) - 1);
    m_links[pos % WINDOW_BYTES] = m_heads[hash];
    m_heads[hash] = pos;
}

void CCompressor::EnterOldSource() {
    if (m_oldSourceBytes <= MIN_DELTA_LENGTH)
        return;
    for (uint32_t i = 0; i < m_oldSourceBytes - MIN_DELTA_LENGTH; ++i) {
        uint32_t hash = HashBytes(m_oldSource + i, 6) & ((1u << DELTA_HASH_BITS) - 1);
        m_oldLinks[i] = m_oldHeads[hash];
        m_oldHeads[hash] = i;
    }
}

void CCompressor::EmitLiteral(uint8_t byte) {
    ++m_expected;
    AddSymbol({byte, 0, 0, 0}, false);
}

void CCompressor::EmitMatch(const Match& match, uint32_t pos) {
    unsigned minimum = match.old ? MIN_DELTA_LENGTH : MIN_LENGTH;
    unsigned value = match.length - minimum;
    unsigned lengthCode = LengthCodeOf(value);
    PendingSymbol symbol;
    symbol.lengthExtra = uint8_t(value - LengthCodes()[lengthCode].base);
    if (!match.old) {
        uint32_t distance = pos - match.from - 1;
        unsigned code = DistCodeOf(distance);
        symbol.symbol = uint16_t(LITERALS + lengthCode);
        symbol.distCode = uint8_t(code);
        symbol.distExtra = distance - DistBase(code);
        m_expected += match.length;
        AddSymbol(symbol, true);
        return;
    }
    int64_t offset = int64_t(match.from) - m_expected;
    uint32_t magnitude = uint32_t(offset < 0 ? -offset : offset);
    unsigned code = DistCodeOf(magnitude);
    symbol.symbol = uint16_t(LITERALS + LENGTH_CODES + lengthCode);
    symbol.distCode = uint8_t(2 * code + (offset < 0));
    symbol.distExtra = magnitude - DistBase(code);
    int64_t jump = int64_t(match.from) - m_lastOld;
    if (jump > DELTA_NEAR || -jump > DELTA_NEAR)
        m_expected += match.length;
    else
        m_expected = int64_t(match.from) + match.length;
    m_lastOld = match.from;
    AddSymbol(symbol, true);
}

void CCompressor::AddSymbol(const PendingSymbol& symbol, bool isMatch) {
    m_pending[m_pendingCount++] = symbol;
    ++m_litLenFreq[symbol.symbol];
    if (isMatch) {
        ++m_matches;
        if (symbol.symbol < LITERALS + LENGTH_CODES)
            ++m_distWindowFreq[symbol.distCode];
        else
            ++m_distDeltaFreq[symbol.distCode];
    }
    if (m_pendingCount % BLOCK_UNIT)
        return;
    // Many matches make a fresh table pay off sooner.
    if (m_pendingCount == MAX_BLOCK_SYMBOLS || 2 * m_matches - m_matchesAtCheck >= 5120)
        WriteBlock();
    else
        m_matchesAtCheck = m_matches;
}

void CCompressor::WriteTable(const uint8_t lengths[], unsigned count) {
    const uint8_t* pairLengths = PairCodeLengths();
    m_writer.Put(count, 16);
    for (unsigned s = count; s > 0;) {
        unsigned bits = lengths[s - 1];
        unsigned run = 1;
        while (run < 8 && run < s && lengths[s - 1 - run] == bits)
            ++run;
        unsigned pair = bits + 32 * (run - 1);
        m_writer.Put(m_pairCodes[pair], pairLengths[pair]);
        s -= run;
    }
}

void CCompressor::WriteBlock() {
    unsigned litLenSymbols =
        m_method == METHOD_DELTA ? LITLEN_SYMBOLS_DELTA : LITLEN_SYMBOLS_WINDOW;
    uint8_t litLenBits[LITLEN_SYMBOLS_DELTA];
    uint8_t windowBits[DIST_WINDOW_SYMBOLS];
    uint8_t deltaBits[DIST_DELTA_SYMBOLS];
    uint32_t litLenCodes[LITLEN_SYMBOLS_DELTA] = {};
    uint32_t windowCodes[DIST_WINDOW_SYMBOLS] = {};
    uint32_t deltaCodes[DIST_DELTA_SYMBOLS] = {};

    unsigned n = HuffBuildLengths(m_litLenFreq, litLenSymbols, litLenBits);
    HuffAssignCodes(litLenBits, n, litLenCodes);
    WriteTable(litLenBits, n);
    n = HuffBuildLengths(m_distWindowFreq, DIST_WINDOW_SYMBOLS, windowBits);
    HuffAssignCodes(windowBits, n, windowCodes);
    WriteTable(windowBits, n);
    if (m_method == METHOD_DELTA) {
        n = HuffBuildLengths(m_distDeltaFreq, DIST_DELTA_SYMBOLS, deltaBits);
        HuffAssignCodes(deltaBits, n, deltaCodes);
        WriteTable(deltaBits, n);
    }
    m_writer.Put((m_pendingCount + BLOCK_UNIT - 1) / BLOCK_UNIT - 1, 4);

    const LengthCode* lengthCodes = LengthCodes();
    for (unsigned i = 0; i < m_pendingCount; ++i) {
        const PendingSymbol& symbol = m_pending[i];
        unsigned s = symbol.symbol;
        m_writer.Put(litLenCodes[s], litLenBits[s]);
        if (s < LITERALS)
            continue;
        bool window = s < LITERALS + LENGTH_CODES;
        unsigned lengthCode = s - LITERALS - (window ? 0 : LENGTH_CODES);
        m_writer.Put(symbol.lengthExtra, lengthCodes[lengthCode].extra);
        unsigned code = symbol.distCode;
        if (window)
            m_writer.Put(windowCodes[code], windowBits[code]);
        else
            m_writer.Put(deltaCodes[code], deltaBits[code]);
        m_writer.Put(symbol.distExtra, DistExtra(window ? code : code / 2));
    }

    m_pendingCount = 0;
    m_matches = 0;
    m_matchesAtCheck = 0;
    std::fill(std::begin(m_litLenFreq), std::end(m_litLenFreq), 0u);
    std::fill(std::begin(m_distWindowFreq), std::end(m_distWindowFreq), 0u);
    std::fill(std::begin(m_distDeltaFreq), std::end(m_distDeltaFreq), 0u);
}

uint64_t CCompressor::Run() {
    m_writer.Put(m_method, 4);
    m_writer.Put(MIN_LENGTH - 1, 4);
    if (m_method == METHOD_DELTA) {
        m_writer.Put(MIN_DELTA_LENGTH - 1, 4);
        EnterOldSource();
    }

    Match pending = {0, 0, false};
    uint32_t pos = 0;
    while (pos < m_sourceBytes) {
        Match window = FindWindow(pos);
        Match old = m_method == METHOD_DELTA ? FindOld(pos) : Match{0, 0, true};
        EnterWindow(pos);
        if (pending.length && pending.length >= window.length && pending.length >= old.length) {
            uint32_t end = pos - 1 + pending.length;
            EmitMatch(pending, pos - 1);
            for (uint32_t covered = pos + 1; covered < end; ++covered)
                EnterWindow(covered);
            pos = end;
            pending.length = 0;
        } else {
            if (pending.length)
                EmitLiteral(m_source[pos - 1]);
            else if (!window.length && !old.length)
                EmitLiteral(m_source[pos]);
            pending = old.length > window.length ? old : window;
            ++pos;
        }
        if (Hopeless())
            return m_writer.Bytes();
    }
    if (m_pendingCount)
        WriteBlock();
    m_writer.Flush();
    return m_writer.Bytes();
}

} // namespace
} // namespace ICmp

void CmpCompress(void* outputData, uint32_t* outputBytes, const void* sourceData,
                 uint32_t sourceBytes, const void* oldSourceData, uint32_t oldSourceBytes,
                 unsigned flags) {
    using namespace ICmp;
    ASSERT(flags == 0);
    ASSERT(outputBytes);
    ASSERT(sourceData || !sourceBytes);
    ASSERT(outputData || !sourceBytes);
    ASSERT(oldSourceData || !oldSourceBytes);
    ASSERT(!RangesOverlap(outputData, sourceBytes, sourceData, sourceBytes));
    ASSERT(!RangesOverlap(outputData, sourceBytes, oldSourceData, oldSourceBytes));

    uint64_t written = sourceBytes;
    if (sourceBytes >= MIN_SOURCE_BYTES) {
        // Within a factor of two the old data is likely an earlier version worth copying from.
        uint64_t newBytes = sourceBytes;
        uint64_t oldBytes = oldSourceBytes;
        bool delta = oldSourceData && 2 * oldBytes >= newBytes && 2 * newBytes >= oldBytes &&
                     oldSourceBytes <= MAX_DELTA_OLD_BYTES;
        CCompressor compressor(static_cast<uint8_t*>(outputData),
                               static_cast<const uint8_t*>(sourceData), sourceBytes,
                               static_cast<const uint8_t*>(oldSourceData), oldSourceBytes,
                               delta ? METHOD_DELTA : METHOD_WINDOW);
        written = compressor.Run();
    }
    if (sourceBytes < written + 4) {
        if (sourceBytes)
            std::memcpy(outputData, sourceData, sourceBytes);
        *outputBytes = sourceBytes;
        return;
    }
    *outputBytes = uint32_t(written);
}
