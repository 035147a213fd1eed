#include "base/rtl/crc.h"

#include "base/rtl/crcint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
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

// Every fast path against the single-table loop: random lengths around the block sizes,
// every start alignment, random registers, and a buffer chained through uneven pieces.
TEST(Crc, FastPathsMatchTheByteTable) {
    struct Path {
        const char* name;
        uint32_t (*run)(uint32_t, const uint8_t*, size_t);
    } paths[] = {{"sliced", CrcSliced}, {"folded", CrcFolded}};
    if (!CrcHasCarrylessMultiply())
        std::printf("no carry-less multiply here: the folded path runs the sliced one\n");
    std::mt19937 random(12345);
    std::vector<uint8_t> data(4096 + 16);
    for (uint8_t& byte : data)
        byte = uint8_t(random());
    for (const Path& path : paths) {
        for (int trial = 0; trial < 600; ++trial) {
            const size_t offset = size_t(trial % 16);
            const size_t bytes = trial < 300 ? size_t(trial) : size_t(random() % 4096);
            const uint32_t start = trial % 3 ? uint32_t(random()) : 0xFFFFFFFF;
            EXPECT_EQ(path.run(start, data.data() + offset, bytes),
                      CrcByteTable(start, data.data() + offset, bytes))
                << path.name << ": " << bytes << " bytes at offset " << offset;
        }
        uint32_t chained = 0xFFFFFFFF;
        for (size_t at = 0; at < data.size();) {
            const size_t piece = std::min(data.size() - at, size_t(random() % 300));
            chained = path.run(chained, data.data() + at, piece);
            at += piece;
        }
        EXPECT_EQ(chained, CrcByteTable(0xFFFFFFFF, data.data(), data.size()))
            << path.name << ": chained pieces";
    }
}
