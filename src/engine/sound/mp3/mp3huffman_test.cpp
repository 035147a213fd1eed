#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "engine/sound/mp3/mp3int.h"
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
