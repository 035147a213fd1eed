#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/sound/mp3/mp3int.h"
#include "engine/sound/mp3/mp3tables.h"
#include "mp3frame.h"

namespace {

TEST(Mp3Huffman, EveryPresentListIsAPrefixCodeAndTheLookupAgrees) {
    Mp3Startup();
    for (uint32_t table = 1; table < MP3_HUFF_TABLES; ++table) {
        const uint32_t list = table == 4    ? 5
                              : table == 14 ? 15
                              : table < 16  ? table
                              : table < 24  ? 16
                              : table < 32  ? 24
                                            : table;
        if (!Mp3HuffmanList(list))
            continue;
        EXPECT_TRUE(Mp3HuffmanTableReady(table)) << "table " << table;
        EXPECT_TRUE(Mp3HuffmanLookupAgrees(table)) << "table " << table;
    }
    const Mp3HuffCode prefix[] = {{0, 0, "1"}, {0, 1, "10"}, {0, 0, nullptr}};
    const Mp3HuffCode twice[] = {{0, 0, "01"}, {0, 1, "01"}, {0, 0, nullptr}};
    const Mp3HuffCode longer[] = {{0, 0, "01"}, {0, 1, "0"}, {0, 0, nullptr}};
    const Mp3HuffCode tooLong[] = {{0, 0, "00000000000000000001"}, {0, 0, nullptr}};
    EXPECT_FALSE(Mp3CheckHuffmanList(prefix)) << "a code that begins with another";
    EXPECT_FALSE(Mp3CheckHuffmanList(twice)) << "one code twice";
    EXPECT_FALSE(Mp3CheckHuffmanList(longer)) << "a code that another begins with";
    EXPECT_FALSE(Mp3CheckHuffmanList(tooLong)) << "a code longer than 19 bits";
    EXPECT_TRUE(Mp3CheckHuffmanList(Mp3HuffmanList(2)));
}

const char* CodeOf(uint32_t list, uint32_t x, uint32_t y) {
    for (const Mp3HuffCode* c = Mp3HuffmanList(list); c->bits; ++c)
        if (c->x == x && c->y == y)
            return c->bits;
    return nullptr;
}

void PutCode(Mp3BitWriter* w, const char* bits) {
    for (const char* b = bits; *b; ++b)
        w->Put(*b == '1', 1);
}

// Lines as signed values; the expected sign-magnitude words follow from them.
uint16_t Word(int value) {
    return (uint16_t)(value < 0 ? -value | 0x4000 : value);
}

TEST(Mp3Huffman, RegionsAndCount1DecodeTheirLines) {
    Mp3Startup();
    struct Case {
        const char* name;
        uint32_t tables[3], count1Table;
    } const cases[] = {
        {"tables 1, 2, 3 and count1 A", {1, 2, 3}, 0},
        {"table 0 in the middle and count1 B", {2, 0, 1}, 1},
    };
    for (const Case& c : cases) {
        auto mp = std::make_unique<Mp3Decoder>();
        memset(mp.get(), 0, sizeof *mp);
        mp->m_header.id = 1;
        Mp3Granule& g = mp->m_granule[0][0];
        g.bigValues = 20; // 40 lines: region 0 ends at long boundary 1 (4), region 1 at 3 (12)
        g.region0Count = 0;
        g.region1Count = 1;
        memcpy(g.tableSelect, c.tables, sizeof g.tableSelect);
        g.count1TableSelect = c.count1Table;
        const uint32_t regionEnd[3] = {4, 12, 40};
        int want[576] = {};
        Mp3BitWriter bits;
        bits.Put(0x2D, 7); // the granule starts mid-byte
        uint32_t line = 0;
        for (uint32_t r = 0; r < 3; ++r) {
            const uint32_t top = c.tables[r] == 1 ? 2 : 3;
            for (; line < regionEnd[r]; line += 2) {
                if (!c.tables[r])
                    continue;
                const uint32_t x = line / 2 % top, y = (line / 2 + 1) % top;
                PutCode(&bits, CodeOf(c.tables[r], x, y));
                want[line] = (line & 2) ? -(int)x : (int)x;
                want[line + 1] = (int)y;
                if (x)
                    bits.Put((line & 2) ? 1 : 0, 1);
                if (y)
                    bits.Put(0, 1);
            }
        }
        for (uint32_t quad = 0; quad < 6; ++quad, line += 4) {
            const uint32_t value = (quad * 5 + 3) & 15;
            PutCode(&bits, CodeOf(32 + c.count1Table, value, 0));
            for (uint32_t bit = 4; bit-- > 0;)
                if ((value >> bit) & 1) {
                    bits.Put(quad & 1, 1);
                    want[line + 3 - bit] = (quad & 1) ? -1 : 1;
                }
        }
        g.part23Length = bits.BitCount() - 7;
        bits.Put(0xFFFF, 16); // what follows belongs to the next granule
        memcpy(mp->m_reservoir, bits.Bytes().data(), bits.Bytes().size());
        mp->m_reservoirBit = 7;
        uint16_t quant[576];
        std::fill(quant, quant + 576, 0x7777);
        const uint32_t nonZero = Mp3HuffmanDecode(mp.get(), 0, 0, 7, quant);
        EXPECT_EQ(mp->m_reservoirBit, (int32_t)(7 + g.part23Length)) << c.name;
        EXPECT_EQ(nonZero, line) << c.name;
        EXPECT_EQ(mp->m_zeroAbove[0], 576 - nonZero) << c.name;
        for (uint32_t i = 0; i < 576; ++i)
            ASSERT_EQ(quant[i], i < line ? Word(want[i]) : 0) << c.name << " line " << i;
    }
}

// Random granules written code by code from the printed lists: every table, escape values
// with their linbits, signs on every non-zero value and count1 quadruples, each granule
// starting at a random bit. The decoder takes most codes a whole pair at a time, so this
// holds that reading to the lists bit for bit.
TEST(Mp3Huffman, RandomGranulesDecodeEveryTableWithLinbitsAndSigns) {
    Mp3Startup();
    constexpr uint32_t LINBITS[32] = {0, 0, 0, 0, 0, 0, 0,  0,  0, 0, 0, 0, 0, 0, 0,  0,
                                      1, 2, 3, 4, 6, 8, 10, 13, 4, 5, 6, 7, 8, 9, 11, 13};
    auto listOf = [](uint32_t table) -> uint32_t {
        return table == 4 ? 5 : table == 14 ? 15 : table < 16 ? table : table < 24 ? 16 : 24;
    };
    const Mp3BandTable& bands = Mp3Bands(1, 0);
    std::mt19937 rng(33);
    for (int granule = 0; granule < 60; ++granule) {
        auto mp = std::make_unique<Mp3Decoder>();
        memset(mp.get(), 0, sizeof *mp);
        mp->m_header.id = 1;
        Mp3Granule& g = mp->m_granule[0][0];
        g.bigValues = rng() % 289;
        g.region0Count = rng() % 16;
        g.region1Count = rng() % 8;
        for (uint32_t& table : g.tableSelect) {
            do
                table = rng() % 32;
            while (table && !Mp3HuffmanTableReady(table));
        }
        g.count1TableSelect = rng() & 1;
        // The regions as the side information places them.
        const uint32_t bigEnd = 2 * g.bigValues;
        const uint32_t b1 = g.region0Count + 1, b2 = g.region0Count + g.region1Count + 2;
        uint32_t region1 = b1 < 23 ? bands.longBounds[b1] : 576;
        uint32_t region2 = b2 < 23 ? bands.longBounds[b2] : 576;
        if (region1 >= bigEnd)
            region1 = region2 = bigEnd;
        region2 = std::min(std::max(region2, region1), bigEnd);
        const uint32_t regionEnd[3] = {region1, region2, bigEnd};

        const uint32_t startBit = rng() % 8 + 8 * (rng() % 64);
        Mp3BitWriter bits;
        for (uint32_t b = 0; b < startBit; ++b)
            bits.Put(rng() & 1, 1);
        std::vector<uint16_t> want(576, 0);
        auto putSigned = [&](uint32_t line, uint32_t magnitude) {
            if (!magnitude)
                return;
            const uint32_t negative = rng() & 1;
            bits.Put(negative, 1);
            want[line] = (uint16_t)(magnitude | negative << 14);
        };
        uint32_t line = 0;
        for (uint32_t r = 0; r < 3; ++r) {
            const uint32_t table = g.tableSelect[r];
            std::vector<const Mp3HuffCode*> codes;
            if (table)
                for (const Mp3HuffCode* c = Mp3HuffmanList(listOf(table)); c->bits; ++c)
                    codes.push_back(c);
            for (; line < regionEnd[r]; line += 2) {
                if (!table)
                    continue;
                const Mp3HuffCode* code = codes[rng() % codes.size()];
                PutCode(&bits, code->bits);
                const uint32_t pair[2] = {code->x, code->y};
                for (uint32_t i = 0; i < 2; ++i) {
                    uint32_t magnitude = pair[i];
                    if (magnitude == 15 && LINBITS[table]) {
                        const uint32_t extra = rng() & ((1u << LINBITS[table]) - 1);
                        bits.Put(extra, LINBITS[table]);
                        magnitude += extra;
                    }
                    putSigned(line + i, magnitude);
                }
            }
        }
        const uint32_t quads = rng() % 40;
        for (uint32_t quad = 0; quad < quads && line + 4 <= 576; ++quad, line += 4) {
            const uint32_t value = rng() & 15;
            PutCode(&bits, CodeOf(32 + g.count1TableSelect, value, 0));
            for (uint32_t bit = 4; bit-- > 0;)
                putSigned(line + 3 - bit, (value >> bit) & 1);
        }
        g.part23Length = bits.BitCount() - startBit;
        for (int b = 0; b < 64; ++b)
            bits.Put(rng() & 0xFF, 8); // the next granule's bits
        memcpy(mp->m_reservoir, bits.Bytes().data(), bits.Bytes().size());
        mp->m_reservoirBit = (int32_t)startBit;
        uint16_t quant[576];
        std::fill(quant, quant + 576, 0x7777);
        const uint32_t nonZero = Mp3HuffmanDecode(mp.get(), 0, 0, (int32_t)startBit, quant);
        ASSERT_EQ(mp->m_reservoirBit, (int32_t)(startBit + g.part23Length))
            << "granule " << granule;
        EXPECT_EQ(nonZero, line) << "granule " << granule;
        for (uint32_t i = 0; i < 576; ++i)
            ASSERT_EQ(quant[i], want[i]) << "granule " << granule << " line " << i;
    }
}

TEST(Mp3Huffman, DamagedGranulesStayInsideTheirBits) {
    Mp3Startup();
    auto mp = std::make_unique<Mp3Decoder>();
    memset(mp.get(), 0, sizeof *mp);
    mp->m_header.id = 1;
    memset(mp->m_reservoir, 0xFF, 8192);
    Mp3Granule& g = mp->m_granule[0][0];
    g.part23Length = 4095;
    g.bigValues = 511; // beyond the granule: lines from 576 on are dropped
    g.tableSelect[0] = g.tableSelect[1] = g.tableSelect[2] = 1;
    g.region0Count = 15;
    g.region1Count = 7;
    const int32_t start = 8180 * 8; // at the end of the reservoir, reading into the margin
    mp->m_reservoirBit = start;
    uint16_t quant[576];
    EXPECT_EQ(Mp3HuffmanDecode(mp.get(), 0, 0, start, quant), 576u);
    EXPECT_EQ(mp->m_reservoirBit, start + 4095) << "the next granule starts where this one ends";
}

} // namespace
