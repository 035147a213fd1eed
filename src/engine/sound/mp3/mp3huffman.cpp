// Huffman decoding of the big-value pairs and count1 quadruples. Each code list is typed as
// the standard prints it (values and the code's bits); start-up turns every list into a
// 512-node tree, an 8-bit look-up and a second look-up per prefix of the longer codes. Codes
// are read from a 64-bit window of the bits ahead; codes past the look-ups, and the last
// bytes of the reservoir, walk the tree bit by bit. A walk that meets an unused node or runs
// past the longest code ends the granule's big values, so damaged data never reads or
// writes outside the decoder.
#include <cstring>

#include "engine/sound/mp3/mp3int.h"
#include "engine/sound/mp3/mp3tables.h"

namespace {

constexpr uint32_t RESERVOIR_BYTES = sizeof(Mp3Decoder::m_reservoir);
constexpr uint32_t MAX_CODE_BITS = 19;

// Codes longer than 8 bits take a second look-up, one table per 8-bit prefix indexed by
// the bits after it, as many as the prefix's longest code needs up to LONG_MAX_BITS; longer
// codes, and a prefix whose table does not fit, walk the tree.
constexpr uint32_t LONG_LOOK_ENTRIES = 1024;
constexpr uint32_t LONG_MAX_BITS = 8;     // codes of more than 16 bits (rare) walk the tree
constexpr uint16_t LONG_VALID = 1u << 15; // else no code, or one the walk must finish
constexpr uint32_t LONG_LENGTH_SHIFT = 8; // 4 bits: the code's length past the first 8

struct HuffTree {
    uint16_t child[MP3_HUFF_NODES][2]; // 0: no child (the root is never a child)
    int16_t value[MP3_HUFF_NODES];     // -1 for an inner node; x in bits 0-3, y in bits 4-7
    uint16_t nodes;
    uint8_t lookValue[256];
    uint8_t lookLength[256]; // 0: no code begins so; 9 or more: walk the tree
    uint16_t lookNode[256];  // where the walk of a longer code stands after the 8 bits
    uint32_t fast[256];      // FAST_* fields of a whole pair or quadruple; FAST_SLOW: not so
    uint8_t fastTotal[256];  // the fast entry's bits with its signs, kept apart so that the
                             // next code's position waits for one load only
    uint16_t longLook[LONG_LOOK_ENTRIES]; // LONG_* entries of the codes longer than 8 bits
    bool valid;
};

// A fast entry says, for a code of up to 8 bits, everything that taking its values needs:
// the values, the code's length and which values are not zero (a sign bit follows each of
// those); fastTotal holds the length with the signs. Codes longer than 8 bits and values
// with escape bits are taken the slower way.
constexpr uint32_t FAST_CODE_SHIFT = 8; // 4 bits: the code's length
constexpr uint32_t FAST_X_SIGN = 1u << 17;
constexpr uint32_t FAST_Y_SIGN = 1u << 18;
constexpr uint32_t FAST_SLOW = 1u << 31;
constexpr uint32_t FAST_LONG = 1u << 30;      // a longer code: its table's start and index bits
constexpr uint32_t FAST_LONG_BITS_SHIFT = 12; // 4 bits; the start in bits 0-11
constexpr uint32_t FAST_MAX_BITS = 10;        // 8 code bits and two signs, or 6 and four

// Table number -> code list and linbits; 4 and 14 borrow the codes of 5 and 15.
struct TableUse {
    uint8_t list;
    uint8_t linbits;
};
constexpr TableUse TABLE_USE[MP3_HUFF_TABLES] = {
    {0, 0},  {1, 0},  {2, 0},  {3, 0},   {5, 0},   {5, 0},   {6, 0},  {7, 0},  {8, 0},
    {9, 0},  {10, 0}, {11, 0}, {12, 0},  {13, 0},  {15, 0},  {15, 0}, {16, 1}, {16, 2},
    {16, 3}, {16, 4}, {16, 6}, {16, 8},  {16, 10}, {16, 13}, {24, 4}, {24, 5}, {24, 6},
    {24, 7}, {24, 8}, {24, 9}, {24, 11}, {24, 13}, {32, 0},  {33, 0},
};

HuffTree s_trees[MP3_HUFF_TABLES];

// The first 8 bits of a code of 8 bits or more.
uint32_t Prefix8(const char* bits) {
    uint32_t prefix = 0;
    for (uint32_t i = 0; i < 8; ++i)
        prefix = prefix << 1 | (bits[i] == '1');
    return prefix;
}

bool AddCode(HuffTree* tree, const Mp3HuffCode& code) {
    const uint32_t length = (uint32_t)strlen(code.bits);
    if (length == 0 || length > MAX_CODE_BITS)
        return false;
    uint32_t node = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (tree->value[node] >= 0)
            return false; // a shorter code is a prefix of this one
        const uint32_t bit = code.bits[i] == '1';
        if (!tree->child[node][bit]) {
            if (tree->nodes >= MP3_HUFF_NODES)
                return false;
            tree->child[node][bit] = tree->nodes;
            tree->value[tree->nodes++] = -1;
        }
        node = tree->child[node][bit];
        if (i == 7)
            tree->lookNode[Prefix8(code.bits)] = (uint16_t)node;
    }
    if (tree->value[node] >= 0 || tree->child[node][0] || tree->child[node][1])
        return false; // two codes end here, or this code is a prefix of another
    tree->value[node] = (int16_t)((code.x & 15) | (code.y & 15) << 4);
    uint32_t prefix = 0;
    for (uint32_t i = 0; i < length && i < 8; ++i)
        prefix = prefix << 1 | (code.bits[i] == '1');
    if (length > 8) {
        tree->lookLength[prefix] = (uint8_t)length;
        return true;
    }
    const uint32_t free = 8 - length;
    for (uint32_t rest = 0; rest < (1u << free); ++rest) {
        tree->lookValue[prefix << free | rest] = (uint8_t)tree->value[node];
        tree->lookLength[prefix << free | rest] = (uint8_t)length;
    }
    return true;
}

bool BuildTree(HuffTree* tree, const Mp3HuffCode* list) {
    memset(tree, 0, sizeof *tree);
    tree->nodes = 1;
    tree->value[0] = -1;
    for (; list && list->bits; ++list)
        if (!AddCode(tree, *list))
            return false;
    return list != nullptr;
}

// Fills tree->fast from the look-up; a big-value table with escape bits leaves its 15s slow.
void BuildFast(HuffTree* tree, uint32_t linbits, bool quadruples) {
    for (uint32_t peek = 0; peek < 256; ++peek) {
        const uint32_t length = tree->lookLength[peek];
        const uint32_t value = tree->lookValue[peek];
        const uint32_t x = value & 15, y = value >> 4;
        if (!length || length > 8 || (linbits && (x == 15 || y == 15))) {
            tree->fast[peek] = FAST_SLOW;
            continue;
        }
        const uint32_t signs = quadruples ? (uint32_t)__builtin_popcount(x) : (x != 0) + (y != 0);
        tree->fastTotal[peek] = (uint8_t)(length + signs);
        tree->fast[peek] =
            value | length << FAST_CODE_SHIFT | (x ? FAST_X_SIGN : 0) | (y ? FAST_Y_SIGN : 0);
    }
}

// The longest walk below `node`.
uint32_t Depth(const HuffTree& tree, uint32_t node) {
    if (tree.value[node] >= 0)
        return 0;
    uint32_t deepest = 0;
    for (uint32_t bit = 0; bit < 2; ++bit)
        if (tree.child[node][bit]) {
            const uint32_t depth = Depth(tree, tree.child[node][bit]);
            deepest = depth + 1 > deepest ? depth + 1 : deepest;
        }
    return deepest;
}

// The second look-ups of the codes longer than 8 bits.
void BuildLong(HuffTree* tree) {
    uint32_t used = 0;
    for (uint32_t peek = 0; peek < 256; ++peek) {
        if (tree->lookLength[peek] <= 8)
            continue;
        const uint32_t start = tree->lookNode[peek];
        const uint32_t depth = Depth(*tree, start);
        const uint32_t bits = depth < LONG_MAX_BITS ? depth : LONG_MAX_BITS;
        if (used + (1u << bits) > LONG_LOOK_ENTRIES)
            continue; // the walk takes it
        for (uint32_t index = 0; index < (1u << bits); ++index) {
            uint32_t node = start;
            uint16_t entry = 0;
            for (uint32_t step = 1; step <= bits && node; ++step) {
                node = tree->child[node][(index >> (bits - step)) & 1];
                if (node && tree->value[node] >= 0) {
                    entry = (uint16_t)(LONG_VALID | step << LONG_LENGTH_SHIFT | tree->value[node]);
                    break;
                }
            }
            tree->longLook[used + index] = entry;
        }
        tree->fast[peek] = FAST_SLOW | FAST_LONG | bits << FAST_LONG_BITS_SHIFT | used;
        used += 1u << bits;
    }
}

// A quadruple's four lines from its value (v, w, x, y in bits 3 to 0) and the four bits
// after its code, of which the first ones are the signs of its non-zero values in order.
struct QuadSpread {
    uint64_t lines[16][16];
};

const QuadSpread& Spread() {
    static const QuadSpread spread = [] {
        QuadSpread q{};
        for (uint32_t v = 0; v < 16; ++v)
            for (uint32_t s = 0; s < 16; ++s) {
                uint32_t next = 3; // the sign bit the next non-zero value takes
                for (uint32_t i = 0; i < 4; ++i) {
                    uint64_t word = (v >> (3 - i)) & 1;
                    if (word)
                        word |= (uint64_t)((s >> next--) & 1) << 14;
                    q.lines[v][s] |= word << (16 * i);
                }
            }
        return q;
    }();
    return spread;
}

// A code longer than the look-up's 8 bits: the walk goes on from where those bits lead.
[[gnu::noinline]] bool DecodeLong(const HuffTree& tree, uint32_t peek, const uint8_t* buf,
                                  int32_t* pos, uint32_t* value) {
    uint32_t node = tree.lookNode[peek];
    *pos += 8;
    for (uint32_t depth = 8; depth < MAX_CODE_BITS; ++depth) {
        node = tree.child[node][Mp3GetBits(buf, RESERVOIR_BYTES, pos, 1)];
        if (!node)
            return false;
        if (tree.value[node] >= 0) {
            *value = (uint32_t)tree.value[node];
            return true;
        }
    }
    return false;
}

// One value byte by look-up or tree walk; false when the bits form no code.
[[gnu::always_inline]] inline bool DecodeValue(const HuffTree& tree, const uint8_t* buf,
                                               int32_t* pos, uint32_t* value) {
    const uint32_t peek = Mp3PeekByte(buf, RESERVOIR_BYTES, *pos);
    const uint32_t length = tree.lookLength[peek];
    if (length && length <= 8) {
        *value = tree.lookValue[peek];
        *pos += (int32_t)length;
        return true;
    }
    return length && DecodeLong(tree, peek, buf, pos, value); // 0: no code begins so
}

uint16_t Signed(const uint8_t* buf, int32_t* pos, uint32_t magnitude) {
    if (!magnitude)
        return 0;
    return (uint16_t)(magnitude | Mp3GetBits(buf, RESERVOIR_BYTES, pos, 1) << 14);
}

uint16_t BigValue(const uint8_t* buf, int32_t* pos, uint32_t value, uint32_t linbits) {
    if (value == 15 && linbits)
        value += Mp3GetBits(buf, RESERVOIR_BYTES, pos, linbits);
    return Signed(buf, pos, value);
}

// The 64 bits from bit `pos` on, the first one highest, when eight whole bytes lie there;
// the paths below use it to take a whole pair or quadruple with one load, and fall back
// to the bit-by-bit reads near the buffer's end.
bool Window64(const uint8_t* buf, int32_t pos, uint64_t* window) {
    if (pos < 0 || (uint32_t)pos / 8 + 8 > RESERVOIR_BYTES)
        return false;
    uint64_t word;
    memcpy(&word, buf + pos / 8, sizeof word);
    *window = __builtin_bswap64(word) << (pos & 7);
    return true;
}

// A magnitude from the window's front and its sign bit when it is not zero, without a
// branch on the data (noise makes zero and sign unpredictable).
[[gnu::always_inline]] inline uint16_t TakeSigned(uint64_t* window, uint32_t* used,
                                                  uint32_t magnitude) {
    const uint32_t nonZero = magnitude != 0;
    const uint32_t sign = (uint32_t)(*window >> 63) & nonZero;
    *window <<= nonZero;
    *used += nonZero;
    return (uint16_t)(magnitude | sign << 14);
}

// A big-value pair the fast entry does not carry whole (a code longer than 8 bits, or escape
// bits) from the front of a window of at least PAIR_MAX_BITS valid bits; returns the bits
// used, or 0 to send the pair to the bit-by-bit path (no code, or one past the second
// look-up).
constexpr uint32_t PAIR_MAX_BITS = MAX_CODE_BITS + 2 * (13 + 1); // a code, two escapes, two signs

[[gnu::always_inline]] inline uint32_t SlowPair(const HuffTree& tree, uint32_t entry,
                                                uint64_t window, uint32_t linbits, uint16_t* pair) {
    uint32_t value, length;
    if (entry & FAST_LONG) {
        const uint32_t bits = (entry >> FAST_LONG_BITS_SHIFT) & 15;
        const uint32_t index = bits ? (uint32_t)((window << 8) >> (64 - bits)) : 0;
        const uint32_t found = tree.longLook[(entry & 0xFFF) + index];
        if (!(found & LONG_VALID))
            return 0;
        value = found & 255;
        length = 8 + ((found >> LONG_LENGTH_SHIFT) & 15);
    } else {
        const uint32_t peek = (uint32_t)(window >> 56);
        length = tree.lookLength[peek];
        if (!length || length > 8)
            return 0;
        value = tree.lookValue[peek];
    }
    window <<= length;
    uint32_t used = length;
    uint32_t half[2] = {value & 15, value >> 4};
    for (int i = 0; i < 2; ++i) {
        if (half[i] == 15 && linbits) {
            half[i] += (uint32_t)(window >> (64 - linbits));
            window <<= linbits;
            used += linbits;
        }
        pair[i] = TakeSigned(&window, &used, half[i]);
    }
    return used;
}

// The bits ahead of the read position, kept from code to code; `bits` counts the valid ones.
struct BitWindow {
    uint64_t window = 0;
    uint32_t bits = 0;

    // Reloads below `need` valid bits; near the buffer's end the count stays low.
    [[gnu::always_inline]] void Fill(const uint8_t* buf, int32_t pos, uint32_t need) {
        if (bits < need && Window64(buf, pos, &window))
            bits = 64 - (uint32_t)(pos & 7);
    }

    [[gnu::always_inline]] void Skip(uint32_t count, int32_t* pos) {
        window <<= count;
        bits -= count;
        *pos += (int32_t)count;
    }
};

// The count1 quadruples from `bit` on while it is below `end` (the last one may reach past
// it, as the standard's reading does) and lines remain; returns the line after the last. A
// function of its own, so that its loop keeps the window in a register.
[[gnu::noinline]] uint32_t DecodeQuadruples(const HuffTree& quad, const uint8_t* buf, int32_t bit,
                                            int32_t end, uint16_t* quant, uint32_t line) {
    const QuadSpread& spread = Spread();
    BitWindow ahead;
    while (bit < end && line < 576) {
        if (quad.valid && line + 4 <= 576) {
            ahead.Fill(buf, bit, FAST_MAX_BITS);
            const uint32_t e = quad.fast[ahead.window >> 56];
            if (ahead.bits >= FAST_MAX_BITS && !(e & FAST_SLOW)) {
                const uint32_t code = (e >> FAST_CODE_SHIFT) & 15;
                const uint64_t lines = spread.lines[e & 15][(ahead.window << code) >> 60];
                memcpy(quant + line, &lines, sizeof lines);
                ahead.Skip(quad.fastTotal[ahead.window >> 56], &bit);
                line += 4;
                continue;
            }
        }
        ahead.bits = 0;
        uint32_t value;
        int32_t at = bit;
        if (!quad.valid || !DecodeValue(quad, buf, &at, &value))
            break;
        for (uint32_t b = 4; b-- > 0; ++line) {
            const uint16_t v = Signed(buf, &at, (value >> b) & 1);
            if (line < 576)
                quant[line] = v;
        }
        bit = at;
    }
    return line;
}

} // namespace

bool Mp3BuildHuffmanTables() {
    bool complete = true;
    for (uint32_t t = 1; t < MP3_HUFF_TABLES; ++t) {
        const Mp3HuffCode* list = Mp3HuffmanList(TABLE_USE[t].list);
        s_trees[t].valid = list && BuildTree(&s_trees[t], list);
        BuildFast(&s_trees[t], TABLE_USE[t].linbits, t >= 32);
        if (s_trees[t].valid)
            BuildLong(&s_trees[t]);
        complete = complete && s_trees[t].valid;
    }
    Spread();
    return complete;
}

bool Mp3CheckHuffmanList(const Mp3HuffCode* list) {
    static HuffTree scratch; // start-up and tests only, on one thread
    return BuildTree(&scratch, list);
}

bool Mp3HuffmanTableReady(uint32_t table) {
    return table < MP3_HUFF_TABLES && s_trees[table].valid;
}

bool Mp3HuffmanLookupAgrees(uint32_t table) {
    const HuffTree& tree = s_trees[table];
    for (uint32_t peek = 0; peek < 256; ++peek) {
        // Walk the tree over the 8 bits and compare with what the look-up says.
        uint32_t node = 0, depth = 0;
        while (depth < 8 && tree.value[node] < 0) {
            node = tree.child[node][(peek >> (7 - depth)) & 1];
            ++depth;
            if (!node)
                break;
        }
        const uint32_t length = tree.lookLength[peek];
        if (node && tree.value[node] >= 0) {
            if (length != depth || tree.lookValue[peek] != (uint32_t)tree.value[node])
                return false;
        } else if (node && length <= 8) {
            return false; // a longer code begins so: the look-up must send to the tree
        } else if (!node && length) {
            return false;
        }
    }
    // Every second look-up entry: the walk over its bits ends at its code, or finds none
    // within them.
    for (uint32_t peek = 0; peek < 256; ++peek) {
        const uint32_t e = tree.fast[peek];
        if (!(e & FAST_LONG))
            continue;
        const uint32_t bits = (e >> FAST_LONG_BITS_SHIFT) & 15;
        for (uint32_t index = 0; index < (1u << bits); ++index) {
            uint32_t node = tree.lookNode[peek], depth = 0;
            while (node && tree.value[node] < 0 && depth < bits)
                node = tree.child[node][(index >> (bits - ++depth)) & 1];
            const uint32_t found = tree.longLook[(e & 0xFFF) + index];
            const bool leaf = node && tree.value[node] >= 0;
            if (leaf != ((found & LONG_VALID) != 0))
                return false;
            if (leaf &&
                (found != (LONG_VALID | depth << LONG_LENGTH_SHIFT | (uint32_t)tree.value[node])))
                return false;
        }
    }
    return true;
}

uint32_t Mp3HuffmanDecode(Mp3Decoder* mp, uint32_t gr, uint32_t ch, int32_t start,
                          uint16_t* quant) {
    const Mp3Granule& g = mp->m_granule[gr][ch];
    const Mp3BandTable& bands =
        Mp3Bands(mp->m_header.id, mp->m_header.sampleIndex, mp->m_header.is25);
    const uint8_t* buf = mp->m_reservoir;
    int32_t* pos = &mp->m_reservoirBit;
    const int32_t end = start + (int32_t)g.part23Length;
    const uint32_t bigEnd = 2 * g.bigValues;
    uint32_t region1, region2;
    if (!g.windowSwitching) {
        const uint32_t b1 = g.region0Count + 1, b2 = g.region0Count + g.region1Count + 2;
        region1 = b1 < 23 ? bands.longBounds[b1] : 576;
        region2 = b2 < 23 ? bands.longBounds[b2] : 576;
    } else {
        region1 =
            g.blockType == 2 && !g.mixedBlock ? 3 * bands.shortBounds[3] : bands.longBounds[8];
        region2 = bigEnd;
    }
    if (region1 >= bigEnd)
        region1 = region2 = bigEnd;
    if (region2 > bigEnd)
        region2 = bigEnd;
    if (region2 < region1)
        region2 = region1;
    memset(quant, 0, 576 * sizeof(uint16_t));
    // Lines from 576 on are dropped, and the count1 part never starts after them, so the
    // big values may stop there: where their bits end no longer matters.
    const uint32_t regionEnd[3] = {region1 < 576 ? region1 : 576, region2 < 576 ? region2 : 576,
                                   bigEnd < 576 ? bigEnd : 576};
    // The position lives in a local while the lines are stored (they could alias it).
    int32_t bit = *pos;
    BitWindow ahead;
    uint32_t line = 0;
    bool damaged = false;
    for (uint32_t r = 0; r < 3 && !damaged; ++r) {
        const uint32_t table = g.tableSelect[r] & 31;
        const HuffTree& tree = s_trees[table];
        const bool fast = table && tree.valid;
        const uint32_t linbits = TABLE_USE[table].linbits;
        if (!table && line < regionEnd[r])
            line = regionEnd[r]; // table 0: zeros without bits, and the lines are zero already
        for (; line < regionEnd[r]; line += 2) {
            if (fast) {
                ahead.Fill(buf, bit, FAST_MAX_BITS);
                const uint64_t window = ahead.window;
                const uint32_t e = tree.fast[window >> 56];
                if (ahead.bits >= FAST_MAX_BITS && !(e & FAST_SLOW)) {
                    // Both values and their signs; the signs sit right after the code.
                    const uint32_t code = (e >> FAST_CODE_SHIFT) & 15;
                    const uint32_t total = tree.fastTotal[window >> 56];
                    const uint32_t xSign = (e & FAST_X_SIGN) != 0, ySign = (e & FAST_Y_SIGN) != 0;
                    const uint32_t sx = (uint32_t)((window << code) >> 63) & xSign;
                    const uint32_t sy = (uint32_t)((window << (code + xSign)) >> 63) & ySign;
                    quant[line] = (uint16_t)((e & 15) | sx << 14);
                    quant[line + 1] = (uint16_t)(((e >> 4) & 15) | sy << 14);
                    ahead.Skip(total, &bit);
                    continue;
                }
                ahead.Fill(buf, bit, PAIR_MAX_BITS);
                uint16_t pair[2];
                const uint32_t used = ahead.bits >= PAIR_MAX_BITS
                                          ? SlowPair(tree, e, ahead.window, linbits, pair)
                                          : 0;
                if (used) {
                    ahead.Skip(used, &bit);
                    quant[line] = pair[0];
                    quant[line + 1] = pair[1];
                    continue;
                }
            }
            // The bit-by-bit path moves on without the window, on a copy of the position
            // (whose address would otherwise keep it out of a register in the loops).
            ahead.bits = 0;
            uint32_t value = 0;
            int32_t at = bit;
            if (table) {
                if (!tree.valid || !DecodeValue(tree, buf, &at, &value)) {
                    damaged = true;
                    break;
                }
            }
            quant[line] = table ? BigValue(buf, &at, value & 15, linbits) : 0;
            quant[line + 1] = table ? BigValue(buf, &at, value >> 4, linbits) : 0;
            bit = at;
        }
    }
    if (!damaged)
        line =
            DecodeQuadruples(s_trees[32 + (g.count1TableSelect & 1)], buf, bit, end, quant, line);
    *pos = end;
    const uint32_t nonZero = line < 576 ? line : 576;
    mp->m_nonZero[ch] = nonZero;
    mp->m_zeroAbove[ch] = 576 - nonZero;
    return nonZero;
}
