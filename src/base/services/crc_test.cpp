#include "base/services/crc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Bit at a time from the polynomial, independent of the table.
uint32_t CrcReference(const uint8_t* p, size_t bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < bytes; ++i) {
        crc ^= p[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
    }
    return ~crc;
}

} // namespace

TEST(Crc, KnownVectors) {
    struct Case {
        const char* text;
        uint32_t crc;
    } cases[] = {
        {"", 0x00000000},
        {"a", 0xE8B7BE43},
        {"abc", 0x352441C2},
        {"123456789", 0xCBF43926},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Crc32(0, c.text, std::strlen(c.text)), c.crc) << "text \"" << c.text << "\"";
}

TEST(Crc, MatchesBitwiseReferenceForEveryTailLength) {
    std::vector<uint8_t> data(67);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 151 + 7);
    for (size_t n = 0; n <= data.size(); ++n)
        EXPECT_EQ(Crc32(0, data.data(), n), CrcReference(data.data(), n)) << n << " bytes";
}

TEST(Crc, ChunksChainToTheWholeChecksum) {
    std::vector<uint8_t> data(40);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(0xA5 ^ (i * 37));
    const uint32_t whole = Crc32(0, data.data(), data.size());
    for (size_t split = 0; split <= data.size(); ++split) {
        uint32_t first = Crc32(0, data.data(), split);
        EXPECT_EQ(Crc32(first, data.data() + split, data.size() - split), whole)
            << "split after " << split << " bytes";
    }
}

TEST(Crc, NullDataWithoutBytesIsTheStartValue) {
    EXPECT_EQ(Crc32(0, nullptr, 0), 0u);
    EXPECT_EQ(Crc32(0x12345678, nullptr, 0), 0x12345678u);
}

TEST(CrcDeathTest, NullDataWithBytesAsserts) {
    EXPECT_EXIT(Crc32(0, nullptr, 1), ::testing::ExitedWithCode(1), "data \\|\\| !bytes");
}
