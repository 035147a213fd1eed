// The map builder's writers: container, chunk bodies and the terrain encoders. Nothing here
// calls the client's map or terrain code.
#include "mapgen.h"

#include "base/file/fileapi.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/gr/grimage.h"
#include "engine/gr/img/imgfmt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <queue>
#include <sstream>

namespace mapgen {

namespace {

constexpr uint32_t CHUNK = 32;
constexpr float SPACING = 96.0f;
constexpr uint32_t STAGE_STRIPPED = 1;
// Symbols 0 to 1022 stand for the coefficients -512 to 510, and 1023 is the escape for the rest.
// With 1024 symbols each one fits the 10 bits PutTable writes for it, so a larger alphabet would
// also need a wider field there.
constexpr uint32_t SYMBOLS = 1024;
constexpr uint32_t ESCAPE = 1023;
constexpr uint32_t MAX_CODE_BITS = 18;
constexpr int32_t HEIGHT_LIMIT = 8000; // keeps every coefficient range within 16 bits
// A chunk's 32 cells take 8 bits each, with an 8-bit margin on both sides: 32 * 8 + 16 = 272 bits,
// or 34 bytes a row. Both values depend on CHUNK and must change with it.
constexpr uint32_t SHADOW_SIDE = 272;
constexpr uint32_t SHADOW_STRIDE = 34;

// Shifts the value out lowest byte first, so the output is little-endian whatever the host's byte
// order.
void U32(Bytes* out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out->push_back(uint8_t(v >> (8 * i)));
}
void U16(Bytes* out, uint32_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
// Copies the bit pattern with memcpy, as reading a float through an integer pointer is undefined.
// 1.0f comes out as 00 00 80 3F.
void F32(Bytes* out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    U32(out, u);
}

// Type sits in the low 24 bits, part in bits 24 to 27 and stage in the top four, so part and stage
// must stay below 16. Type 2, part 1, stage 1 gives 0x11000002.
uint32_t ChunkId(uint32_t type, uint32_t part, uint32_t stage) {
    return type | part << 24 | stage << 28;
}

// Most-significant-bit-first bit packer.
class Bits {
public:
    // Shifts bits in from the right, highest of the count first: Put(3, 5) appends 1, 0, 1. Bits
    // of value above count are dropped, and a count of 0 writes nothing, which the coefficient and
    // list writers can run into with defective input.
    void Put(uint32_t count, uint32_t value) {
        for (uint32_t i = count; i-- > 0;) {
            m_byte = uint8_t(m_byte << 1 | ((value >> i) & 1));
            if (++m_used == 8)
                Flush();
        }
    }
    // Pads with zero bits up to the next byte; a stream already on a byte boundary gets nothing.
    void Align() {
        if (m_used)
            Put(8 - m_used, 0);
    }
    // Aligns first, or the last partial byte would be lost. The buffer is moved out, so the packer
    // is finished after this call.
    Bytes Take() {
        Align();
        return std::move(m_out);
    }

private:
    void Flush() {
        m_out.push_back(m_byte);
        m_byte = 0;
        m_used = 0;
    }
    Bytes m_out;
    uint8_t m_byte = 0;
    uint32_t m_used = 0;
};

// Bits needed to hold any value from 0 to range, at least 1: 0 and 1 give 1, 5 gives 3. The
// callers store width - 1, so a width of 0 must not come out. The limit of 32 keeps the shift
// below the width of the type.
uint32_t BitsFor(uint32_t range) {
    uint32_t bits = 1;
    while (bits < 32 && (range >> bits))
        ++bits;
    return bits;
}

// Rounds towards minus infinity where plain division rounds towards zero: -3 gives -2, not -1. The
// transform needs one rounding direction for both signs.
int32_t FloorHalf(int32_t v) {
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

// The builder's own forward and inverse transforms of one 4-vector.
void Forward(const int32_t v[4], int32_t out[4]) {
    // Averages each pair, then takes the mean and half the difference of the averages, then half
    // the difference inside each pair. 10, 12, 20, 22 gives 16, 5, 1, 1, which Inverse turns back
    // exactly. With 13 in place of 12 the halves are floored to the same four numbers, so it
    // decodes as 12.
    int32_t lo = FloorHalf(v[0] + v[1]);
    int32_t hi = FloorHalf(v[2] + v[3]);
    out[0] = FloorHalf(lo + hi);
    out[1] = FloorHalf(hi - lo);
    out[2] = FloorHalf(v[1] - v[0]);
    out[3] = FloorHalf(v[3] - v[2]);
}

// Uses only sums, so it never rounds. Each output pair differs by an even amount, which is why
// Forward recovers the same four coefficients from its result.
void Inverse(const int32_t m[4], int32_t out[4]) {
    out[0] = m[0] - m[1] - m[2];
    out[1] = m[0] - m[1] + m[2];
    out[2] = m[0] + m[1] - m[3];
    out[3] = m[0] + m[1] + m[3];
}

// Coefficients of a 4 x 4 block (row by row) and the heights they decode to.
void BlockForward(const int32_t h[16], int32_t m[16]) {
    // Rows first, then the columns of that result. m[0] ends up as the floored mean of the block,
    // and the other 15 hold differences, which are small on smooth ground.
    int32_t t[16];
    for (int r = 0; r < 4; ++r)
        Forward(h + 4 * r, t + 4 * r);
    for (int c = 0; c < 4; ++c) {
        int32_t col[4] = {t[c], t[4 + c], t[8 + c], t[12 + c]}, out[4];
        Forward(col, out);
        for (int r = 0; r < 4; ++r)
            m[4 * r + c] = out[r];
    }
}

// Undoes the passes in the opposite order, columns before rows; swapping them would not invert
// BlockForward once rounding has taken place.
void BlockInverse(const int32_t m[16], int32_t h[16]) {
    int32_t t[16];
    for (int c = 0; c < 4; ++c) {
        int32_t col[4] = {m[c], m[4 + c], m[8 + c], m[12 + c]}, out[4];
        Inverse(col, out);
        for (int r = 0; r < 4; ++r)
            t[4 * r + c] = out[r];
    }
    for (int r = 0; r < 4; ++r)
        Inverse(t + 4 * r, h + 4 * r);
}

// Code lengths of a Huffman code over the counted symbols, at most MAX_CODE_BITS long.
std::vector<uint32_t> CodeLengths(std::vector<uint64_t> counts) {
    // Each pass builds a complete Huffman tree and returns if it is shallow enough; otherwise the
    // counts are flattened and the tree is built again. Symbols with a zero count keep length 0,
    // meaning no code.
    for (;;) {
        using Node = std::pair<uint64_t, int>;
        // std::greater makes this a min-heap. Equal counts are ordered by node number, so the same
        // counts give the same lengths on every run.
        std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
        // Leaves are nodes 0 to 1023 and merged nodes follow from 1024. Merging n leaves makes n -
        // 1 nodes, so twice SYMBOLS is enough. A parent of -1 marks the root.
        std::vector<int> parent(2 * SYMBOLS, -1);
        int next = SYMBOLS;
        for (uint32_t s = 0; s < SYMBOLS; ++s)
            if (counts[s])
                queue.push({counts[s], int(s)});
        std::vector<uint32_t> lengths(SYMBOLS, 0);
        // A lone symbol would be its own root at depth 0 and get a code of no bits, so it is given
        // one bit.
        if (queue.size() == 1) {
            lengths[queue.top().second] = 1;
            return lengths;
        }
        while (queue.size() > 1) {
            Node a = queue.top();
            queue.pop();
            Node b = queue.top();
            queue.pop();
            parent[a.second] = parent[b.second] = next;
            queue.push({a.first + b.first, next++});
        }
        uint32_t longest = 0;
        for (uint32_t s = 0; s < SYMBOLS; ++s) {
            if (!counts[s])
                continue;
            // A symbol's code length is the number of steps from its leaf up to the root.
            for (int n = int(s); parent[n] >= 0; n = parent[n])
                ++lengths[s];
            longest = std::max(longest, lengths[s]);
        }
        if (longest <= MAX_CODE_BITS)
            return lengths;
        // Rounding up keeps a counted symbol at 1 or more, so none loses its code: counts 1 and
        // 1000 become 1 and 500. Repeated halving evens the counts out, and 1024 equal counts need
        // only 10 levels, so the loop ends.
        for (uint64_t& c : counts)
            c = c ? (c + 1) / 2 : 0; // flatten until the code fits
    }
}

struct Code {
    uint32_t bits, length;
};

// Writes a chunk's table; returns each symbol's canonical code.
std::vector<Code> PutTable(Bits* out, const std::vector<uint32_t>& lengths, bool overfull) {
    // The table holds no codes, only how many there are of each length and the symbols in
    // canonical order. A decoder can rebuild the codes from that, as long as both sides count up
    // the same way.
    std::vector<uint32_t> perLength(MAX_CODE_BITS + 1, 0);
    for (uint32_t length : lengths)
        if (length)
            ++perLength[length];
    std::vector<uint32_t> order; // canonical: by length, then by symbol
    for (uint32_t length = 1; length <= MAX_CODE_BITS; ++length)
        for (uint32_t s = 0; s < SYMBOLS; ++s)
            if (lengths[s] == length)
                order.push_back(s);
    // Three codes of length 1 cannot exist, as one bit has two values. Only symbols 0, 1 and 2 get
    // an entry here; the others have length 0, so EncodeHeights writes no bits for them.
    if (overfull) {
        perLength.assign(MAX_CODE_BITS + 1, 0);
        perLength[1] = 3;
        order = {0, 1, 2};
    }
    // The 18 counts share one field width, taken from the largest count. If the largest is 5, the
    // width is 3 and the 8-bit field before the counts holds 2.
    uint32_t widest = *std::max_element(perLength.begin(), perLength.end());
    uint32_t countBits = BitsFor(widest);
    out->Put(8, countBits - 1);
    for (uint32_t length = 1; length <= MAX_CODE_BITS; ++length)
        out->Put(countBits, perLength[length]);
    for (uint32_t s : order)
        out->Put(10, s);
    std::vector<Code> codes(SYMBOLS, {0, 0});
    uint32_t code = 0;
    size_t index = 0;
    // Codes count up within a length and gain a zero bit when moving to the next. Lengths 1, 2, 2
    // give 0, then (0 + 1) << 1 = 10 in binary, then 11. No code is then the start of another.
    for (uint32_t length = 1; length <= MAX_CODE_BITS; ++length) {
        for (uint32_t i = 0; i < perLength[length]; ++i)
            codes[order[index++]] = {code++, length};
        code <<= 1;
    }
    return codes;
}

} // namespace

Bytes EncodeHeights(const std::vector<int32_t>& heights, uint32_t dimsX, uint32_t dimsY,
                    std::vector<float>* decoded, bool overfull) {
    // Chunks follow row by row, each with its own ranges and code table, so a chunk can be decoded
    // without the tables of the others. Both dimensions should be multiples of CHUNK, as only
    // whole chunks are visited. The input must keep the coefficient ranges within 16 bits.
    Bits out;
    decoded->assign(size_t(dimsX) * dimsY, 0);
    for (uint32_t cy = 0; cy < dimsY / CHUNK; ++cy)
        for (uint32_t cx = 0; cx < dimsX / CHUNK; ++cx) {
            // 64 blocks of 16 coefficients, stored block after block. Blocks run eight to a row of
            // the chunk, so block 9 starts at sample 4, 4 of the chunk.
            std::vector<int32_t> m(64 * 16);
            for (uint32_t block = 0; block < 64; ++block) {
                int32_t h[16];
                for (uint32_t i = 0; i < 16; ++i) {
                    uint32_t x = cx * CHUNK + block % 8 * 4 + i % 4;
                    uint32_t y = cy * CHUNK + block / 8 * 4 + i / 4;
                    h[i] = heights[size_t(y) * dimsX + x];
                }
                BlockForward(h, &m[block * 16]);
                int32_t back[16];
                // The forward transform may round, so the heights returned are taken from the
                // coefficients actually written rather than from the input.
                BlockInverse(&m[block * 16], back);
                for (uint32_t i = 0; i < 16; ++i) {
                    uint32_t x = cx * CHUNK + block % 8 * 4 + i % 4;
                    uint32_t y = cy * CHUNK + block / 8 * 4 + i / 4;
                    (*decoded)[size_t(y) * dimsX + x] = float(back[i]);
                }
            }
            // Two ranges are tracked: index 0 for the block means, index 1 for the escaped
            // coefficients. Starting at the opposite extremes lets the first value set both ends.
            int32_t base0 = INT32_MAX, top0 = INT32_MIN, base1 = INT32_MAX, top1 = INT32_MIN;
            std::vector<uint64_t> counts(SYMBOLS, 0);
            for (uint32_t i = 0; i < m.size(); ++i) {
                int32_t v = m[i];
                // Each block's mean skips the Huffman code. It follows the absolute height of the
                // ground, so it is stored as a fixed-width offset from the chunk's lowest mean.
                if (i % 16 == 0) {
                    base0 = std::min(base0, v);
                    top0 = std::max(top0, v);
                } else if (v >= -512 && v <= 510) {
                    ++counts[uint32_t(v + 512)];
                } else {
                    ++counts[ESCAPE];
                    base1 = std::min(base1, v);
                    top1 = std::max(top1, v);
                }
            }
            // Without an escaped value the range is still inverted; it is reset to 0, which gives
            // a width of 1 that no coefficient uses.
            if (base1 > top1)
                base1 = top1 = 0;
            // Escapes of -600 and 700 give a base of -600 and a range of 1300, so each is stored
            // in 11 bits. Widths 1 to 16 are written as 0 to 15 to fit four bits.
            uint32_t width0 = BitsFor(uint32_t(top0 - base0));
            uint32_t width1 = BitsFor(uint32_t(top1 - base1));
            out.Put(16, uint16_t(int16_t(base0)));
            out.Put(4, width0 - 1);
            out.Put(16, uint16_t(int16_t(base1)));
            out.Put(4, width1 - 1);
            std::vector<Code> codes = PutTable(&out, CodeLengths(counts), overfull);
            // This pass must sort coefficients by the same tests as the counting pass above, or a
            // symbol could turn up that has no code.
            for (uint32_t i = 0; i < m.size(); ++i) {
                int32_t v = m[i];
                if (i % 16 == 0) {
                    out.Put(width0, uint32_t(v - base0));
                } else if (v >= -512 && v <= 510) {
                    out.Put(codes[v + 512].length, codes[v + 512].bits);
                } else {
                    // The escape code comes first, then the value as an offset from base1 in
                    // width1 bits.
                    out.Put(codes[ESCAPE].length, codes[ESCAPE].bits);
                    out.Put(width1, uint32_t(v - base1));
                }
            }
            // Each chunk starts on a byte boundary.
            out.Align();
        }
    return out.Take();
}

Bytes EncodeShadowRows(const std::vector<uint8_t>& bits, uint32_t width, uint32_t stride,
                       uint32_t rows) {
    // Each row is a list of run lengths with no values: runs alternate, starting with zeros. The
    // bits 00111000 become 2, 3, 3. Rows are coded separately, so no run crosses from one into the
    // next.
    Bytes out;
    auto putRun = [&](uint32_t run) {
        // A byte of 255 stands for 254 bits with the same run going on; any lower byte ends the
        // run. 600 becomes 255, 255, 92, while exactly 254 is the single byte 254.
        for (; run > 254; run -= 254)
            out.push_back(255);
        out.push_back(uint8_t(run));
    };
    for (uint32_t r = 0; r < rows; ++r) {
        auto bit = [&](uint32_t x) {
            return uint32_t((bits[r * stride + x / 8] >> (7 - x % 8)) & 1);
        };
        uint32_t value = 0, run = 0;
        for (uint32_t x = 0; x < width; ++x) {
            if (bit(x) == value) {
                ++run;
                continue;
            }
            // A row that begins with a set bit gets an empty run of zeros first, so 11110000
            // becomes 0, 4, 4 and the alternation holds.
            if (run || x == 0)
                putRun(run);
            value = bit(x);
            run = 1;
        }
        // The last run is written out too, so a row's runs add up to its width. An empty 272-bit
        // row is 255, 18.
        putRun(run);
    }
    return out;
}

std::vector<int32_t> TerrainHeights(const Description& desc, uint32_t dimsX, uint32_t dimsY) {
    std::vector<int32_t> h(size_t(dimsX) * dimsY);
    // A multiplicative generator started at 0 would return 0 forever, so seed 0 is replaced with
    // 1.
    uint32_t state = desc.seed ? desc.seed : 1;
    // The product needs 64 bits before the modulo. Only integer arithmetic moves the state, so a
    // seed gives the same sequence on each platform.
    auto random = [&] {
        state = uint32_t(uint64_t(state) * 48271 % 2147483647);
        return float(state) / 2147483647.0f;
    };
    struct Hill {
        float x, y, radius, peak;
    };
    std::vector<Hill> hills;
    // Braces evaluate left to right, so each hill draws x, y, radius and peak in that order;
    // reordering the fields would change the terrain of every seed. Peaks run from about 0.3 to
    // 1.3 times hillHeight.
    for (uint32_t i = 0; desc.terrain == TerrainKind::Hills && i < desc.hills; ++i)
        hills.push_back({random() * dimsX, random() * dimsY, 4 + random() * dimsX / 3,
                         desc.hillHeight * (0.3f + random())});
    // Takes sample coordinates, not world units, and returns the ground before any flat patch is
    // applied.
    auto surface = [&](float x, float y) {
        float z = desc.height;
        if (desc.terrain == TerrainKind::Ramp)
            z += desc.slope * x;
        for (const Hill& hill : hills) {
            float dx = (x - hill.x) / hill.radius, dy = (y - hill.y) / hill.radius;
            z -= hill.peak * std::exp(-(dx * dx + dy * dy)); // up is -z
        }
        return z;
    };
    // Samples from the map's left and upper edges (rows run towards -y), as the map rectangle
    // is centred on 0.
    const float left = -float(dimsX) * SPACING / 2, top = float(dimsY) * SPACING / 2;
    // Levels come from the untouched surface, so one patch does not shift the level of another.
    // World positions are turned into samples first: on a 64-sample map left is -3072, and x = 0
    // becomes 3072 / 96 = 32.
    std::vector<float> levels;
    for (const FlatPatch& flat : desc.flats)
        levels.push_back(std::round(
            flat.ownLevel ? flat.level
                          : surface((flat.x - left) / SPACING, (top - flat.y) / SPACING)));
    for (uint32_t y = 0; y < dimsY; ++y)
        for (uint32_t x = 0; x < dimsX; ++x) {
            float z = surface(float(x), float(y));
            // Patches are applied in list order to the result so far, so where two overlap the
            // later one wins inside its radius.
            for (size_t i = 0; i < desc.flats.size(); ++i) {
                const FlatPatch& flat = desc.flats[i];
                const float d = std::hypot(left + float(x) * SPACING - flat.x,
                                           top - float(y) * SPACING - flat.y);
                if (d <= flat.radius) {
                    // An edge of 0 never reaches the division below, as a distance beyond the
                    // radius then fails the second test.
                    z = levels[i];
                } else if (d < flat.radius + flat.edge) {
                    const float t = (d - flat.radius) / flat.edge;
                    // The smoothstep weight starts and ends with zero slope, so no crease shows at
                    // either border. Halfway across the edge it is 0.5; a quarter of the way it is
                    // about 0.16.
                    z = levels[i] + (z - levels[i]) * t * t * (3 - 2 * t);
                }
            }
            int32_t v = int32_t(std::lround(z));
            h[size_t(y) * dimsX + x] = std::clamp(v, -HEIGHT_LIMIT, HEIGHT_LIMIT);
        }
    return h;
}

namespace {

// The Coefficients kind: heights from given blocks, through the builder's own inverse.
std::vector<int32_t> HeightsFromCoefficients(const Description& desc, uint32_t dimsX,
                                             uint32_t dimsY) {
    // EncodeHeights transforms these heights again. Inverse leaves pairs that Forward halves
    // without rounding, so the stream carries the coefficients given here unchanged.
    std::vector<int32_t> h(size_t(dimsX) * dimsY, 0);
    uint32_t chunks = (dimsX / CHUNK) * (dimsY / CHUNK);
    for (uint32_t chunk = 0; chunk < chunks; ++chunk)
        for (uint32_t block = 0; block < 64; ++block) {
            int32_t m[16] = {};
            for (uint32_t i = 0; i < 16; ++i) {
                // Coefficients are listed chunk by chunk, then block by block, in the order
                // EncodeHeights writes them. A list that is too short is filled up with zeros.
                size_t at = (size_t(chunk) * 64 + block) * 16 + i;
                m[i] = at < desc.coefficients.size() ? desc.coefficients[at] : 0;
            }
            int32_t back[16];
            BlockInverse(m, back);
            uint32_t cx = chunk % (dimsX / CHUNK), cy = chunk / (dimsX / CHUNK);
            for (uint32_t i = 0; i < 16; ++i)
                h[size_t(cy * CHUNK + block / 8 * 4 + i / 4) * dimsX + cx * CHUNK + block % 8 * 4 +
                  i % 4] = back[i];
        }
    return h;
}

uint8_t RegionValue(const std::vector<Region>& regions, uint32_t x, uint32_t y) {
    // Later regions overwrite earlier ones where they overlap, and a cell outside all of them is
    // 0.
    uint8_t value = 0;
    for (const Region& r : regions)
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1)
            value = r.value;
    return value;
}

void PackedList(Bytes* out, uint8_t tag, const std::vector<uint8_t>& entries, bool widthZero) {
    out->push_back(tag);
    // After the tag come an 8-bit count, a 3-bit width and the entries, padded to a byte. The
    // entries 0 and 5 need 3 bits each: 8 + 3 + 6 = 17 bits, so 3 bytes. An empty list stops after
    // its count.
    Bits bits;
    bits.Put(8, uint32_t(entries.size()));
    if (!entries.empty()) {
        uint32_t widest = 1;
        for (uint8_t e : entries)
            widest = std::max(widest, BitsFor(e));
        // The 3-bit width field can hold at most 7, so entries above 127 keep only their low seven
        // bits.
        uint32_t width = widthZero ? 0 : std::min(widest, 7u);
        bits.Put(3, width);
        for (uint8_t e : entries)
            bits.Put(width, e & ((1u << width) - 1));
    }
    Bytes packed = bits.Take();
    out->insert(out->end(), packed.begin(), packed.end());
}

Bytes TerrainBody(const Description& desc, Output* out) {
    uint32_t dimsX = out->dimsX, dimsY = out->dimsY;
    uint32_t chunksX = dimsX / CHUNK, chunksY = dimsY / CHUNK;
    Bytes body;
    // The body is a fixed head followed by sections that each begin with a tag byte, ending with
    // 255. It reads the dimensions from out and fills its heights, so Build sets the dimensions
    // first.
    U32(&body, desc.defect == Defect::TerrainMagic ? 0x87821135 : 0x87821134);
    body.push_back(17);
    body.push_back(0);
    uint32_t storedX = chunksX + (desc.defect == Defect::TerrainDims ? 1 : 0);
    uint32_t rows = desc.defect == Defect::RowsByte255 ? 255 : chunksY - 1;
    // Chunk counts are stored less one, in the two upper bytes. A 2 x 2 map with viewChunks 8
    // gives 0x01016088.
    U32(&body, (desc.viewChunks & 0x3Fu) | 0x80u | 96u << 8 | rows << 16 | (storedX - 1) << 24);
    body.push_back(desc.lightAngle);
    U16(&body, desc.shade);
    body.push_back(desc.ambient);
    body.push_back(desc.diffuse);

    std::vector<int32_t> heights = desc.terrain == TerrainKind::Coefficients
                                       ? HeightsFromCoefficients(desc, dimsX, dimsY)
                                       : TerrainHeights(desc, dimsX, dimsY);
    body.push_back(1);
    Bytes stream =
        EncodeHeights(heights, dimsX, dimsY, &out->heights, desc.defect == Defect::HuffmanOverfull);
    // A chunk holds 960 coded coefficients of at least one bit, so it is longer than 8 bytes and
    // the cut falls inside the last chunk. The body then ends there, without later sections or an
    // end tag.
    if (desc.defect == Defect::HeightsCut)
        stream.resize(stream.size() - 8);
    body.insert(body.end(), stream.begin(), stream.end());
    if (desc.defect == Defect::HeightsCut)
        return body;

    // Cells go out chunk by chunk and row by row within a chunk, not along the whole map, one byte
    // each.
    auto chunkMajor = [&](const std::vector<Region>& regions, Bytes* to) {
        for (uint32_t cy = 0; cy < chunksY; ++cy)
            for (uint32_t cx = 0; cx < chunksX; ++cx)
                for (uint32_t y = 0; y < CHUNK; ++y)
                    for (uint32_t x = 0; x < CHUNK; ++x)
                        to->push_back(RegionValue(regions, cx * CHUNK + x, cy * CHUNK + y));
    };
    body.push_back(2);
    chunkMajor(desc.tileRegions, &body);
    PackedList(&body, 4, desc.tileTypes, desc.defect == Defect::PackedWidthZero);
    PackedList(&body, 5, desc.tileProps, false);
    body.push_back(3);
    for (uint32_t cy = 0; cy < chunksY; ++cy)
        for (uint32_t cx = 0; cx < chunksX; ++cx)
            for (uint32_t y = 0; y < CHUNK; ++y)
                for (uint32_t x = 0; x < CHUNK; x += 4) {
                    uint8_t byte = 0;
                    // Four cells share a byte, the leftmost in the lowest two bits: variants 1, 2,
                    // 0, 3 give 0xC9.
                    for (uint32_t i = 0; i < 4; ++i)
                        byte |= uint8_t(
                            (RegionValue(desc.variantRegions, cx * CHUNK + x + i, cy * CHUNK + y) &
                             3)
                            << (2 * i));
                    body.push_back(byte);
                }
    if (desc.tileRecords) {
        body.push_back(7);
        for (uint32_t cy = 0; cy < chunksY; ++cy)
            for (uint32_t cx = 0; cx < chunksX; ++cx) {
                // Each record holds shadow twice: a fine bitmap, run-length coded, and a mask with
                // one bit per cell, 4 bytes for each of 32 rows. Both put the leftmost cell in the
                // highest bit.
                std::vector<uint8_t> bitmap(SHADOW_SIDE * SHADOW_STRIDE, 0);
                Bytes mask(128, 0);
                for (uint32_t y = 0; y < CHUNK; ++y)
                    for (uint32_t x = 0; x < CHUNK; ++x) {
                        bool shadow = false;
                        for (const Region& r : desc.shadowRegions)
                            shadow |= cx * CHUNK + x >= r.x0 && cx * CHUNK + x < r.x1 &&
                                      cy * CHUNK + y >= r.y0 && cy * CHUNK + y < r.y1;
                        if (!shadow)
                            continue;
                        mask[4 * y + x / 8] |= uint8_t(0x80 >> (x % 8));
                        // Each cell is 8 x 8 bits of the bitmap, inside an 8-bit margin.
                        for (uint32_t sy = 0; sy < 8; ++sy)
                            for (uint32_t sx = 0; sx < 8; ++sx) {
                                uint32_t bx = x * 8 + sx + 8, by = y * 8 + sy + 8;
                                bitmap[by * SHADOW_STRIDE + bx / 8] |= uint8_t(0x80 >> (bx % 8));
                            }
                    }
                Bytes runs = EncodeShadowRows(bitmap, SHADOW_SIDE, SHADOW_STRIDE, SHADOW_SIDE);
                uint32_t count = uint32_t(runs.size());
                // Only the count in the last chunk's record is changed; the runs and mask after it
                // are written as usual.
                if (desc.defect == Defect::ShadowOverrun && cx == chunksX - 1 && cy == chunksY - 1)
                    count = 0x7FFFFFF0;
                U32(&body, count);
                body.insert(body.end(), runs.begin(), runs.end());
                body.insert(body.end(), mask.begin(), mask.end());
            }
    }
    if (desc.shine) {
        body.push_back(3);
        body.push_back(0);
        for (float v : desc.shineValues)
            F32(&body, v);
    }
    body.push_back(255);
    return body;
}

// The face data of a one-colour 4 x 4 ARGB cube as a DDS file, written field by field.
Bytes DdsCube(uint32_t color) {
    // Pixels start after 4 + 124 bytes of header. Six faces of 16 pixels at 4 bytes add 384, so
    // the file is 512 bytes. The masks match a 0xAARRGGBB value written little-endian, so the
    // colour needs no reordering.
    Bytes dds;
    U32(&dds, 0x20534444); // "DDS "
    U32(&dds, 124);
    U32(&dds, 0x1 | 0x2 | 0x4 | 0x1000); // caps, height, width, pixel format
    U32(&dds, 4);
    U32(&dds, 4);
    U32(&dds, 16); // pitch
    U32(&dds, 0);
    U32(&dds, 1); // one level
    for (int i = 0; i < 11; ++i)
        U32(&dds, 0);
    U32(&dds, 32);   // pixel format size
    U32(&dds, 0x41); // RGB with alpha
    U32(&dds, 0);
    U32(&dds, 32);
    U32(&dds, 0x00FF0000);
    U32(&dds, 0x0000FF00);
    U32(&dds, 0x000000FF);
    U32(&dds, 0xFF000000);
    U32(&dds, 0x1000 | 0x8);   // texture, complex
    U32(&dds, 0x200 | 0xFC00); // cube map with all six faces
    U32(&dds, 0);
    U32(&dds, 0);
    U32(&dds, 0);
    for (int i = 0; i < 6 * 16; ++i)
        U32(&dds, color);
    return dds;
}

Bytes CubeBody(const Description& desc) {
    Bytes body;
    U32(&body, 0x45425543);
    U32(&body, 2);
    body.push_back(0);
    U16(&body, uint32_t(desc.cubes.size()));
    for (const CubeSample& s : desc.cubes) {
        Bytes image = DdsCube(s.color);
        // The size covers the image alone; position and flags, 16 bytes, stand between it and the
        // image.
        U32(&body, uint32_t(image.size()));
        F32(&body, s.x);
        F32(&body, s.y);
        F32(&body, s.z);
        U32(&body, s.flags);
        body.insert(body.end(), image.begin(), image.end());
    }
    body.push_back(255);
    return body;
}

Bytes MissionBody(const Description& desc) {
    Bytes body;
    U32(&body, 0x40010020);
    body.push_back(10);
    for (float v : desc.eye)
        F32(&body, v);
    for (float v : desc.target)
        F32(&body, v);
    // Both lists are written even when empty, each as a 16-bit count and 13-byte records, so a
    // reader can find the second one and the free starts.
    for (const std::vector<Start>& list : desc.starts) {
        U16(&body, uint32_t(list.size()));
        for (const Start& s : list) {
            U32(&body, uint32_t(s.x));
            U32(&body, uint32_t(s.y));
            body.push_back(uint8_t(s.angle));
            U32(&body, s.id);
        }
    }
    U16(&body, uint32_t(desc.freeStarts.size()));
    for (const auto& p : desc.freeStarts) {
        F32(&body, p.first);
        F32(&body, p.second);
    }
    return body;
}

Bytes StoredPropsBody(const PropsDesc& desc) {
    Bytes body;
    U32(&body, 0x39583392);
    body.push_back(desc.version);
    body.push_back(0); // tag 0: the props
    U16(&body, uint32_t(desc.props.size()));
    // A prop takes 20 bytes plus 4 for each outline point. The point count is a single byte, so an
    // outline can have at most 255 points.
    for (const StoredProp& p : desc.props) {
        U16(&body, p.name);
        for (float v : p.position)
            F32(&body, v);
        body.insert(body.end(), p.angles, p.angles + 3);
        body.push_back(p.scaleCode);
        body.push_back(p.flags);
        body.push_back(uint8_t(p.outline.size()));
        for (const auto& point : p.outline) {
            // The cast keeps the two's complement bits of a negative offset: -2 is written as
            // 0xFFFE.
            U16(&body, uint16_t(point.first));
            U16(&body, uint16_t(point.second));
        }
    }
    body.push_back(4); // the keys
    U16(&body, uint32_t(desc.keys.size()));
    for (const auto& key : desc.keys) {
        U16(&body, key.first);
        U16(&body, key.second);
    }
    if (desc.textures) {
        body.push_back(6);
        body.push_back(0);
        U16(&body, uint32_t(desc.texturePairs.size()));
        for (const auto& pair : desc.texturePairs) {
            U16(&body, pair.first);
            U16(&body, pair.second);
        }
    }
    body.push_back(255);
    return body;
}

Bytes NamesPart(const std::vector<std::u16string>& names) {
    Bytes part;
    U32(&part, 0x29939830);
    part.push_back(1);
    for (const std::u16string& name : names) {
        // Names have no count or length; each ends with a zero unit and the list ends with the
        // part. An entry's place in the list is therefore its index, so the order must be kept.
        for (char16_t c : name)
            U16(&part, c);
        U16(&part, 0);
    }
    return part;
}

Bytes Container(const std::vector<std::pair<uint32_t, Bytes>>& chunks) {
    Bytes file = {'f', 'f', 't', 'o', 3};
    for (const auto& chunk : chunks) {
        // A chunk without a body is left out entirely, its id and size included.
        if (chunk.second.empty())
            continue;
        U32(&file, chunk.first);
        U32(&file, uint32_t(chunk.second.size()));
        file.insert(file.end(), chunk.second.begin(), chunk.second.end());
    }
    return file;
}

} // namespace

Bytes DepsPart(const std::vector<uint32_t>& ids) {
    Bytes part;
    U32(&part, 0x29939830);
    part.push_back(1);
    for (uint32_t id : ids) {
        char16_t name[FILE_ID_PATH_CHARS];
        // The id is spelled out as a path and written up to its terminator, giving the same layout
        // as NamesPart.
        FileIdToPath(id, name);
        for (const char16_t* c = name; *c; ++c)
            U16(&part, *c);
        U16(&part, 0);
    }
    return part;
}

bool Build(const Description& desc, Output* out) {
    // Refused sizes leave out untouched. The terrain head stores chunk counts less one, so a count
    // of 0 would wrap around.
    if (!desc.chunksX || !desc.chunksY || desc.chunksX > 127 || desc.chunksY > 127)
        return false;
    out->dimsX = desc.chunksX * CHUNK;
    out->dimsY = desc.chunksY * CHUNK;
    std::vector<std::pair<uint32_t, Bytes>> chunks;
    Bytes header;
    U32(&header, 0x39871124);
    U32(&header, desc.defect == Defect::HeaderVersion ? 2 : 3);
    if (desc.defect != Defect::NoHeader)
        chunks.push_back({ChunkId(0, 0, STAGE_STRIPPED), header});
    Bytes params;
    U32(&params, desc.defect == Defect::ParamsMagic ? 0x5943EEEE : 0x5943EEEF);
    params.push_back(2);
    // The map sits with its top-left corner on the origin's left and above.
    float width = float(out->dimsX) * SPACING, height = float(out->dimsY) * SPACING;
    // Two chunks make 64 samples, 64 * 96 = 6144 units, so the rectangle runs from -3072 to 3072.
    for (float v : {-width / 2, -height / 2, width / 2, height / 2})
        F32(&params, v);
    U32(&params, uint32_t(desc.level) << 24 | (desc.flags & 0xFFFFFF));
    for (uint32_t g : desc.guid)
        U32(&params, g);
    chunks.push_back({ChunkId(12, 0, STAGE_STRIPPED), params});
    if (!desc.cubes.empty())
        chunks.push_back({ChunkId(19, 0, STAGE_STRIPPED), CubeBody(desc)});
    // Also fills out->heights with what the stream decodes to, and the body is kept so callers can
    // examine it apart from the container.
    out->terrainBody = TerrainBody(desc, out);
    chunks.push_back({ChunkId(2, 0, STAGE_STRIPPED), out->terrainBody});
    chunks.push_back({ChunkId(2, 1, STAGE_STRIPPED), DepsPart(desc.tileTextureIds)});
    chunks.push_back({ChunkId(7, 0, STAGE_STRIPPED), MissionBody(desc)});
    if (desc.water) {
        chunks.push_back({ChunkId(6, 0, STAGE_STRIPPED), WaterBody(desc.waterQuality)});
        chunks.push_back({ChunkId(6, 1, STAGE_STRIPPED), DepsPart(desc.noiseFrameIds)});
    }
    if (!desc.environments.empty()) {
        std::vector<uint32_t> names;
        // EnvironmentBody fills names, so it has to run before the dependency part is built from
        // them.
        chunks.push_back({ChunkId(9, 0, STAGE_STRIPPED), EnvironmentBody(desc, &names)});
        chunks.push_back({ChunkId(9, 1, STAGE_STRIPPED), DepsPart(names)});
    }
    if (desc.writeProps) {
        chunks.push_back({ChunkId(4, 0, STAGE_STRIPPED), StoredPropsBody(desc.props)});
        chunks.push_back({ChunkId(4, 1, STAGE_STRIPPED), NamesPart(desc.props.names)});
    }
    if (desc.writeZones) {
        // Model names are gathered definition by definition and layer by layer, with duplicates
        // kept.
        std::vector<std::u16string> models;
        for (const ZoneDefDesc& def : desc.zones.defs)
            for (const ZoneLayerDesc& layer : def.layers)
                models.insert(models.end(), layer.models.begin(), layer.models.end());
        chunks.push_back({ChunkId(3, 0, STAGE_STRIPPED), WriteStoredZones(desc.zones)});
        chunks.push_back({ChunkId(3, 1, STAGE_STRIPPED), NamesPart(models)});
    }
    if (!desc.pathData.empty())
        chunks.push_back({ChunkId(8, 0, STAGE_STRIPPED), desc.pathData});
    if (desc.writeSight) {
        Bytes sight;
        U32(&sight, 0x53474854);
        U32(&sight, 2);
        sight.push_back(255);
        chunks.push_back({ChunkId(17, 0, STAGE_STRIPPED), sight});
    }
    AddLayerChunks(desc.layers, &chunks);
    out->container = Container(chunks);
    return true;
}

Bytes PropsBody(const PropsDesc& desc) {
    return StoredPropsBody(desc);
}

Bytes DepsNames(const std::vector<std::u16string>& names) {
    return NamesPart(names);
}

Bytes TileTexture(uint32_t color) {
    return SolidTexture(color, 256, 256);
}

Bytes SolidTexture(uint32_t color, uint32_t width, uint32_t height) {
    // DXT3 blocks: explicit alpha, then two RGB565 colours and zero indices (colour 0).
    uint16_t c565 =
        uint16_t(((color >> 8) & 0xF800) | ((color >> 5) & 0x07E0) | ((color >> 3) & 0x001F));
    uint8_t block[16];
    // The top four alpha bits are repeated in both halves of a byte, as each pixel has a 4-bit
    // alpha: 0xC becomes 0xCC.
    const uint8_t alpha = uint8_t(color >> 28) * 0x11;
    for (int i = 0; i < 8; ++i)
        block[i] = alpha;
    block[8] = uint8_t(c565);
    block[9] = uint8_t(c565 >> 8);
    block[10] = uint8_t(c565);
    block[11] = uint8_t(c565 >> 8);
    block[12] = block[13] = block[14] = block[15] = 0;
    std::vector<Bytes> levels;
    std::vector<uint8_t*> pointers;
    // Halves both sides down to 1 x 1, holding a side at 1 once it gets there. 256 x 256 gives
    // nine levels, the first with 64 * 64 blocks. Levels smaller than 4 pixels still take one
    // whole block.
    for (uint32_t w = width, h = height;; w = std::max(1u, w / 2), h = std::max(1u, h / 2)) {
        uint32_t blocks = std::max(1u, w / 4) * std::max(1u, h / 4);
        Bytes level;
        for (uint32_t b = 0; b < blocks; ++b)
            level.insert(level.end(), block, block + 16);
        levels.push_back(level);
        if (w == 1 && h == 1)
            break;
    }
    // The pointers refer to buffers owned by levels, so they are gathered once the list is
    // complete, and levels must stay alive until the image is written.
    for (Bytes& level : levels)
        pointers.push_back(level.data());
    TArray<uint8_t> file;
    if (!GrImageWrite(&file, u"tile.ottx", pointers.data(), nullptr, GR_FORMAT_DXT3,
                      {width, height}, unsigned(levels.size())))
        return {};
    return Bytes(file.begin(), file.end());
}

bool WriteArchive(const Output& map, const Description& desc, const char* archivePath, uint32_t id,
                  std::string* error) {
    char16_t path[1024];
    StrFromUtf8(path, archivePath, 1024);
    unsigned code = 0;
    HArchive archive = FileOpenArchive(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &code, nullptr);
    if (!archive) {
        *error = "archive could not be opened (" + std::to_string(code) + ")";
        return false;
    }
    // Opens stream 0 of the given id and closes it again before the next file is begun.
    auto write = [&](uint32_t fileId, const Bytes& bytes) {
        HFile file = FileOpenIdStream(archive, fileId, 0, FILE_OPEN_WRITE, nullptr);
        if (!file)
            return false;
        FileWrite(file, bytes.data(), uint32_t(bytes.size()));
        HandleClose(file);
        return true;
    };
    bool ok = write(id, map.container);
    // Texture colours repeat after four, so the fifth tile texture looks like the first.
    uint32_t colors[] = {0xFF4A7A2C, 0xFF8C7A5A, 0xFF9A9A9A, 0xFF2C4A7A};
    for (size_t i = 0; ok && i < desc.tileTextureIds.size(); ++i)
        ok = write(desc.tileTextureIds[i], TileTexture(colors[i % 4]));
    for (size_t i = 0; ok && i < desc.textures.size(); ++i)
        ok = write(desc.textures[i].first, TileTexture(desc.textures[i].second));
    for (uint32_t shoreId : ShoreTextureIds(desc.layers))
        ok = ok && write(shoreId, ShoreTexture());
    // Reached after a failed write as well, so the archive is closed either way. The first failure
    // stops later writes, but files already written stay in the archive.
    HandleClose(archive);
    if (!ok)
        *error = "a file could not be written";
    return ok;
}

} // namespace mapgen
