/*
 * Tests the bit reader, the bit writer and the canonical Huffman decoder, first separately and
 * then writer against reader. Huffman tables are spelled as text of 0s and 1s, packed into bytes
 * and read back through the real reader, so each case can be worked out by hand. TableFixture
 * keeps the order the coder needs: bytes, reader, table, and a decoder built once the table is
 * accepted. Codes to decode follow the table in the same stream, where the reader stops after the
 * last symbol.
 */
#include "engine/map/terrain/trnbits.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Bits as text ("1011") into bytes, most significant first, the last byte 0-padded.
std::vector<uint8_t> BitBytes(const std::string& bits) {
    std::vector<uint8_t> bytes((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            bytes[i / 8] |= uint8_t(0x80 >> (i % 8));
    return bytes;
}

std::string Field(uint32_t value, uint32_t bits) {
    std::string text;
    // Counts down from the top bit and stops after bit 0 without wrapping the unsigned index.
    // Field(5, 4) is "0101", and value bits above the width are cut off.
    for (uint32_t i = bits; i-- > 0;)
        text += (value >> i) & 1 ? '1' : '0';
    return text;
}

// A height table as stored: count width 8 bits, counts for lengths 1..18, 10-bit symbols.
std::string TableBits(const std::vector<uint32_t>& counts, const std::vector<uint32_t>& symbols,
                      uint32_t countBits = 8) {
    // The width is stored less one, as CTrnHuffmanTable::Read expects, so 8 is written as 7.
    std::string text = Field(countBits - 1, 8);
    // Length 0 is not stored. Lengths past the end of the given vector are written as 0, which
    // lets cases list just the lengths they use.
    for (uint32_t length = 1; length <= 18; ++length)
        text += Field(length < counts.size() ? counts[length] : 0, countBits);
    for (uint32_t symbol : symbols)
        text += Field(symbol, 10);
    return text;
}

// A height table read from bits, with the reader left after it.
struct TableFixture {
    // The reader points into this buffer, so it has to live as long as the reader, and a copied
    // fixture would still read from the original's bytes.
    std::vector<uint8_t> bytes;
    CTrnBitReader reader;
    CTrnHuffmanTable table;
    CTrnHuffmanDecoder decoder;

    explicit TableFixture(const std::string& bits) : bytes(BitBytes(bits)) {
        reader.Init(bytes.data(), uint32_t(bytes.size()));
        // Must match TableBits: 1024 symbols give 10-bit symbol fields, and 18 is the number of
        // counts written.
        table.Create(1024, 18);
    }
    ~TableFixture() { table.Destroy(); }
    bool Read() {
        if (!table.Read(&reader, 8))
            return false;
        // Build relies on a table that passed Read, so a refusal returns before it.
        decoder.Build(&table);
        return true;
    }
};

} // namespace

TEST(TrnBitReader, ShortStreamsFillTheTopOfTheWindowAndReadZerosPastTheEnd) {
    const uint8_t bytes[] = {0xA5, 0x3C, 0xFF};
    // Fewer than 4 bytes means the whole-word load is never taken, so this covers the byte loop in
    // Refill.
    for (uint32_t length = 1; length <= 3; ++length) {
        CTrnBitReader reader;
        reader.Init(bytes, length);
        EXPECT_EQ(reader.WindowBits(), 8 * length);
        for (uint32_t i = 0; i < length; ++i)
            EXPECT_EQ(reader.Read(8), bytes[i]);
        EXPECT_EQ(reader.WindowBits(), 0u);
        EXPECT_FALSE(reader.HasBits());
        // Reads past the end give 0 and leave BytesConsumed at the real length.
        EXPECT_EQ(reader.Read(31), 0u);
        EXPECT_EQ(reader.BytesConsumed(), length);
    }
    CTrnBitReader empty;
    empty.Init(bytes, 0);
    EXPECT_FALSE(empty.HasBits());
    EXPECT_EQ(empty.Peek(8), 0u);
}

TEST(TrnBitReader, ReadsAcrossWordsAndCountsConsumedBytes) {
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22};
    CTrnBitReader reader;
    reader.Init(bytes, sizeof(bytes));
    // 80 bits are unread, but the result is capped at 32.
    EXPECT_EQ(reader.WindowBits(), 32u);
    EXPECT_EQ(reader.Read(1), 0u);
    EXPECT_EQ(reader.BytesConsumed(), 1u);
    reader.AlignToByte();
    // Skipping the other 7 bits of the first byte does not change the rounded-up count.
    EXPECT_EQ(reader.BytesConsumed(), 1u);
    // 28 bits from the second byte on are the seven hex digits 3456789, which leaves the reader in
    // the middle of 0x9A.
    EXPECT_EQ(reader.Read(28), 0x3456789u);
    // Crosses from the first load into later bytes. 8 + 28 + 31 = 67 bits are now consumed, which
    // rounds up to 9 bytes.
    EXPECT_EQ(reader.Read(31), (0xABCDEF01u >> 1));
    EXPECT_EQ(reader.BytesConsumed(), 9u);
    reader.AlignToByte();
    EXPECT_EQ(reader.Read(8), 0x22u);
    EXPECT_EQ(reader.WindowBits(), 0u);
    EXPECT_EQ(reader.BytesConsumed(), 10u);
}

TEST(TrnBitWriter, WritesMostSignificantFirstAndNeverPastItsRange) {
    // The range given to the writer is 5 bytes. The sixth is a guard whose 0xEE must survive.
    uint8_t bytes[6] = {0, 0, 0, 0, 0, 0xEE};
    CTrnBitWriter writer;
    writer.Init(bytes, 5);
    writer.Write(1, 1);
    // 1 + 31 bits complete the first word, 0x81234567. The next two fields form 0xABCFFFFF, of
    // which only 0xAB fits.
    writer.Write(31, 0x1234567);
    writer.Write(12, 0xABC);
    writer.Write(20, 0xFFFFF); // runs 4 bytes past the range
    writer.Flush();
    const uint8_t golden[] = {0x81, 0x23, 0x45, 0x67, 0xAB, 0xEE};
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 6), std::vector<uint8_t>(golden, golden + 6));
    EXPECT_EQ(writer.BytesWritten(), 5u);

    uint8_t partial[2] = {0xFF, 0xFF};
    writer.Init(partial, 2);
    writer.Write(3, 5);
    writer.Flush();
    EXPECT_EQ(partial[0], 0xA0); // the partial byte's low bits are 0
    EXPECT_EQ(partial[1], 0xFF);
}

TEST(TrnBitsDeathTest, WidthsAndValuesOutOfRangeAreFatal) {
    uint8_t bytes[4];
    CTrnBitWriter writer;
    writer.Init(bytes, 4);
    EXPECT_DEATH(writer.Write(32, 0), "bitCount < 8 \\* sizeof");
    // 8 needs 4 bits. The patterns match the text of the failed assertion, so rewording an ASSERT
    // in the coder breaks this test.
    EXPECT_DEATH(writer.Write(3, 8), "value & ~");
    CTrnBitReader reader;
    reader.Init(bytes, 4);
    EXPECT_DEATH(reader.Read(0), "bitCount");
    EXPECT_DEATH(reader.Skip(32), "bitCount < 8 \\* sizeof");
}

// Codes follow from the counts. In the second case 0 and 10 are taken, so the 18-bit code is 11
// and sixteen 0s, and the final 0 shows that exactly 18 bits were consumed. In the third, two
// 3-bit codes leave 010 as the next prefix, so the 9-bit codes start at 010000000, and 010000011
// is the fourth of them, symbol 8.
TEST(TrnHuffman, CanonicalCodesDecodeThroughTheLookAheadAndTheLongPath) {
    struct Case {
        const char* name;
        std::vector<uint32_t> counts;
        std::vector<uint32_t> symbols;
        std::string codes; // the bits that follow the table
        std::vector<uint32_t> decoded;
    } cases[] = {
        {"two 1-bit codes", {0, 2}, {1023, 512}, "0110", {1023, 512, 512, 1023}},
        {"lengths 1, 2 and 18",
         {0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         {7, 8, 9},
         "0"
         "10"
         "110000000000000000"
         "0",
         {7, 8, 9, 7}},
        {"empty lengths between",
         {0, 0, 0, 2, 0, 0, 0, 0, 0, 4},
         {3, 4, 5, 6, 7, 8},
         "000"
         "001"
         "010000000"
         "010000011",
         {3, 4, 5, 8}},
    };
    for (const Case& c : cases) {
        TableFixture fixture(TableBits(c.counts, c.symbols) + c.codes + "1");
        ASSERT_TRUE(fixture.Read()) << c.name;
        for (uint32_t symbol : c.decoded)
            EXPECT_EQ(fixture.decoder.Decode(&fixture.reader), symbol) << c.name;
    }
}

TEST(TrnHuffman, TheLookAheadCoversEveryValueOfAShortCode) {
    TableFixture fixture(TableBits({0, 2}, {1023, 512}) + "1");
    ASSERT_TRUE(fixture.Read());
    // Each byte value is one index of the look-ahead table. Code 0 covers 0 to 127 and code 1
    // covers 128 to 255.
    for (uint32_t value = 0; value < 256; ++value) {
        uint8_t byte = uint8_t(value);
        CTrnBitReader one;
        one.Init(&byte, 1);
        EXPECT_EQ(fixture.decoder.Decode(&one), value < 128 ? 1023u : 512u) << value;
        // The look-ahead peeks at 8 bits, but only the code's own length of 1 may be consumed.
        EXPECT_EQ(one.WindowBits(), 7u);
    }
}

TEST(TrnHuffman, AnUnmatchedCodeIsReportedNotTakenAsSymbolZero) {
    // One 2-bit code leaves every code starting 1 unassigned.
    TableFixture fixture(TableBits({0, 0, 1}, {5}) + "111111111111111111");
    ASSERT_TRUE(fixture.Read());
    // 11111111 has no look-ahead entry, so the long path runs through lengths 9 to 18, finds them
    // empty and gives up.
    EXPECT_EQ(fixture.decoder.Decode(&fixture.reader), CTrnHuffmanDecoder::NO_SYMBOL);
}

TEST(TrnHuffman, MalformedTablesAreRefused) {
    std::vector<uint32_t> many(19, 0);
    many[10] = 1024;
    std::vector<uint32_t> manySymbols(1024);
    for (uint32_t i = 0; i < 1024; ++i)
        manySymbols[i] = i;
    // Two cases isolate one check each. A single count with no symbols makes 8 + 18 * 8 = 152
    // bits, exactly 19 bytes, so no padding is left to read. 2048 codes of 11 bits fit their
    // length exactly, so the refusal comes from the limit of 1024 symbols; their counts need the
    // 12-bit width.
    struct Case {
        const char* name;
        std::string bits;
    } cases[] = {
        {"over-subscribed: three 1-bit codes", TableBits({0, 3}, {1, 2, 3}) + "1"},
        {"over-subscribed: 300 codes of 8 bits",
         TableBits({0, 0, 0, 0, 0, 0, 0, 0, 300}, std::vector<uint32_t>(300, 0)) + "1"},
        {"repeated symbol", TableBits({0, 2}, {9, 9}) + "1"},
        {"count width above 31 bits", Field(31, 8) + std::string(18 * 32, '0') + "1"},
        {"no bits after the counts", TableBits({0, 1}, {})},
        {"more symbols than the alphabet",
         TableBits({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2048}, std::vector<uint32_t>(2048, 0), 12)},
    };
    for (const Case& c : cases) {
        TableFixture fixture(c.bits);
        EXPECT_FALSE(fixture.Read()) << c.name;
    }
    TableFixture full(TableBits(many, manySymbols) + "1");
    EXPECT_TRUE(full.Read()) << "a complete 10-bit code of all 1024 symbols";
}

TEST(TrnBits, RandomFieldsRoundTripThroughWriterAndReader) {
    // 300 fields of at most 31 bits are 9300 bits, or 1163 bytes, so the buffer of 1200 cannot run
    // out.
    uint32_t widths[300], values[300];
    uint8_t bytes[1200] = {};
    // A fixed seed makes the fields the same on each run.
    uint32_t seed = 12345;
    CTrnBitWriter writer;
    writer.Init(bytes, sizeof(bytes));
    for (int i = 0; i < 300; ++i) {
        seed = seed * 1103515245 + 12345;
        // Widths run from 1 to 31, the range Read accepts. The value is then masked to its width,
        // as Write asserts.
        widths[i] = 1 + (seed >> 8) % 31;
        seed = seed * 1103515245 + 12345;
        values[i] = seed & ((1u << widths[i]) - 1);
        writer.Write(widths[i], values[i]);
    }
    // Has to come before BytesWritten is used, or the last pending bits would be missing from the
    // length.
    writer.Flush();
    CTrnBitReader reader;
    reader.Init(bytes, writer.BytesWritten());
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(reader.Read(widths[i]), values[i]) << "field " << i << " of " << widths[i];
    // At most the padding of the last byte may remain, which is less than 8 bits.
    EXPECT_FALSE(reader.HasBits() && reader.WindowBits() >= 8);
}
