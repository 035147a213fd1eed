#include "base/services/bitio.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> AsVector(const TArray<uint8_t>& array) {
    std::vector<uint8_t> out;
    for (unsigned i = 0; i < array.Count(); ++i)
        out.push_back(array[i]);
    return out;
}

} // namespace

TEST(BitIo, FieldsPackLowBitFirst) {
    struct Field {
        uint32_t value;
        unsigned bits;
    };
    struct Case {
        std::vector<Field> fields;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {{{5, 3}, {1, 5}}, {0x0D}},
        {{{0xF, 4}, {0x12345678, 32}}, {0x8F, 0x67, 0x45, 0x23, 0x01}},
        {{{1, 1}, {0, 0}, {0xFFFFFFFF, 32}}, {0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
        {{{3, 2}}, {0x03}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        TArray<uint8_t> array;
        CBitWriter writer;
        writer.SetTarget(&array);
        for (const Field& f : c.fields)
            writer.Write(f.value, f.bits);
        writer.Flush();
        EXPECT_EQ(AsVector(array), c.bytes) << c.fields.size() << " fields";

        CBitReader reader;
        reader.SetSource(array);
        for (const Field& f : c.fields)
            EXPECT_EQ(reader.Read(f.bits), f.value) << f.bits << " bits";
        EXPECT_FALSE(reader.Eof());
    }
}

TEST(BitIo, RoundTripAcrossWordBoundaries) {
    struct Field {
        uint32_t value;
        unsigned bits;
    };
    std::vector<Field> fields;
    uint32_t seed = 0x9E3779B9;
    unsigned totalBits = 0;
    for (unsigned i = 0; i < 500; ++i) {
        seed = seed * 1664525 + 1013904223;
        unsigned bits = (seed >> 8) % 33;
        uint32_t value = bits == 32 ? seed : seed & ((1u << bits) - 1);
        fields.push_back({value, bits});
        totalBits += bits;
    }
    TArray<uint8_t> array;
    CBitWriter writer;
    writer.SetTarget(&array);
    for (const Field& f : fields)
        writer.Write(f.value, f.bits);
    writer.Flush();
    ASSERT_EQ(array.Count(), (totalBits + 7) / 8);

    CBitReader reader;
    reader.SetSource(array.Ptr(), array.Count());
    for (size_t i = 0; i < fields.size(); ++i)
        ASSERT_EQ(reader.Read(fields[i].bits), fields[i].value) << "field " << i;
    EXPECT_FALSE(reader.Eof());
    EXPECT_EQ(reader.Read((8 - totalBits % 8) % 8), 0u) << "flush pads with zero bits";
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_FALSE(reader.Eof());
}

TEST(BitIo, ReadingPastTheEndYieldsZerosAndSetsEof) {
    const uint8_t byte = 0xA5;
    CBitReader reader;
    reader.SetSource(&byte, 1);
    EXPECT_EQ(reader.Read(9), 0xA5u);
    EXPECT_TRUE(reader.Eof());
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.Read(32), 0u);
    EXPECT_TRUE(reader.Eof()) << "the flag stays set";

    reader.SetSource(&byte, 1);
    EXPECT_FALSE(reader.Eof()) << "a new source clears the flag";
    EXPECT_EQ(reader.Read(4), 0x5u);
    EXPECT_EQ(reader.Read(8), 0xAu);
    EXPECT_TRUE(reader.Eof());

    reader.SetSource(nullptr, 0);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.Read(1), 0u);
    EXPECT_TRUE(reader.Eof());
}

TEST(BitIo, ReadZeroAtTheEndDoesNotSetEof) {
    const uint8_t byte = 0x81;
    CBitReader reader;
    reader.SetSource(&byte, 1);
    EXPECT_EQ(reader.Read(8), 0x81u);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_EQ(reader.Read(0), 0u);
    EXPECT_FALSE(reader.Eof());
}

TEST(BitIo, BytesConsumedCountsBytesTakenIntoTheRack) {
    const uint8_t bytes[] = {1, 2, 3, 4};
    CBitReader reader;
    reader.SetSource(bytes, sizeof(bytes));
    EXPECT_EQ(reader.BytesConsumed(), 0u);
    reader.Read(1);
    EXPECT_EQ(reader.BytesConsumed(), 1u);
    reader.Read(16);
    EXPECT_EQ(reader.BytesConsumed(), 3u);
    EXPECT_FALSE(reader.AtEnd());
    reader.Read(15);
    EXPECT_EQ(reader.BytesConsumed(), 4u);
    EXPECT_TRUE(reader.AtEnd());
}

TEST(BitIoDeathTest, ProgrammingErrorsAssert) {
    TArray<uint8_t> array;
    CBitWriter writer;
    EXPECT_EXIT(writer.Write(1, 1), ::testing::ExitedWithCode(1), "m_targetArray");
    writer.SetTarget(&array);
    EXPECT_EXIT(writer.Write(8, 3), ::testing::ExitedWithCode(1),
                "!\\(value & ~MathBitMaskCreate\\(bitCount\\)\\)");
    EXPECT_EXIT(writer.Write(0, 33), ::testing::ExitedWithCode(1),
                "count <= 8 \\* sizeof\\(unsigned\\)");
    CBitReader reader;
    EXPECT_EXIT(reader.Read(33), ::testing::ExitedWithCode(1), "bitCount <= 32");
}
