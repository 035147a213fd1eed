/*
 * Tests the height and shadow codecs against data whose decoded form is known independently. For
 * heights, HeightStream writes a bit stream by hand, TrnHeightDecode reads it, and Inverse
 * computes the expected samples from the same coefficients. The shadow tests compare exact run
 * bytes first and then send random maps through both directions. Guard bytes around the buffers
 * show whether a decoder writes past its range, and shortened or inconsistent input must give a
 * false result.
 */
#include "engine/map/terrain/trncodec.h"

#include "base/rtl/bytes.h"
#include "engine/map/terrain/trnbits.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A height stream written field by field: each chunk uses one flat 10-bit code over all
// 1024 symbols, so any coefficient in -512..510 is one symbol and others escape.
class HeightStream {
public:
    // The first coefficient of a block is stored as an offset from base0 in width0 bits, an
    // escaped one as an offset from base1 in width1 bits. Values must therefore lie in base to
    // base + 2^width - 1, with widths from 1 to 16.
    struct Chunk {
        int16_t base0 = 0, base1 = 0;
        uint32_t width0 = 16, width1 = 16;
        std::vector<int32_t> coefficients; // 64 blocks x 16, row by row; 0 when empty
    };

    std::vector<uint8_t> Write(const std::vector<Chunk>& chunks) {
        std::vector<uint8_t> bytes(chunks.size() * 4096 + 64, 0);
        CTrnBitWriter writer;
        writer.Init(bytes.data(), uint32_t(bytes.size()));
        uint32_t written = 0;
        for (const Chunk& chunk : chunks) {
            writer.Write(16, uint16_t(chunk.base0));
            // Stored less one, so that widths 1 to 16 fit in four bits.
            writer.Write(4, chunk.width0 - 1);
            writer.Write(16, uint16_t(chunk.base1));
            writer.Write(4, chunk.width1 - 1);
            writer.Write(8, 10); // 11-bit counts
            // The table gives the number of codes for each length; all 1024 have length 10.
            for (uint32_t length = 1; length <= 18; ++length)
                writer.Write(11, length == 10 ? 1024 : 0);
            // Listing the symbols in rising order makes each code equal to its symbol, so
            // coefficients below can be written without a lookup.
            for (uint32_t symbol = 0; symbol < 1024; ++symbol)
                writer.Write(10, symbol);
            for (uint32_t i = 0; i < 64 * 16; ++i) {
                int32_t value = i < chunk.coefficients.size() ? chunk.coefficients[i] : 0;
                if (i % 16 == 0) {
                    // The leading coefficient bypasses the code altogether, whatever its value.
                    writer.Write(chunk.width0, uint32_t(value - chunk.base0));
                } else if (value >= -512 && value <= 510) {
                    // -512 becomes symbol 0 and 510 becomes 1022, which leaves 1023 free as the
                    // escape.
                    writer.Write(10, uint32_t(value + 512));
                } else {
                    writer.Write(10, 1023);
                    writer.Write(chunk.width1, uint32_t(value - chunk.base1));
                }
            }
            writer.Flush(); // chunk records end on a byte
            // The writer is started afresh behind each chunk, so its byte count covers that chunk
            // alone.
            written += writer.BytesWritten();
            writer.Init(bytes.data() + written, uint32_t(bytes.size() - written));
        }
        bytes.resize(written);
        return bytes;
    }
};

// The ground truth, written out from the transform's definition for one block.
void Inverse(const int32_t m[16], int32_t h[16]) {
    // Columns are transformed into t first, then rows into h. With m[0] = 100 and the rest zero,
    // the first column of t is 100 throughout and so are all 16 samples.
    int32_t t[16];
    for (int c = 0; c < 4; ++c) {
        int32_t a = m[c], b = m[4 + c], e = m[8 + c], f = m[12 + c];
        t[c] = a - b - e;
        t[4 + c] = a - b + e;
        t[8 + c] = a + b - f;
        t[12 + c] = a + b + f;
    }
    for (int r = 0; r < 4; ++r) {
        int32_t a = t[4 * r], b = t[4 * r + 1], e = t[4 * r + 2], f = t[4 * r + 3];
        h[4 * r] = a - b - e;
        h[4 * r + 1] = a - b + e;
        h[4 * r + 2] = a + b - f;
        h[4 * r + 3] = a + b + f;
    }
}

float Height(const TArray<uint8_t>& out, uint32_t chunk, uint32_t row, uint32_t col) {
    // Samples lie chunk after chunk, 1024 floats each, and not in rows across the whole map.
    return LoadF32(out.Ptr() + (chunk * 1024 + row * 32 + col) * 4);
}

} // namespace

TEST(TrnHeightDecode, BlocksKeepTheirOrientationInTheChunk) {
    HeightStream::Chunk chunk;
    // A leading 100 makes every block flat, so the two extra coefficients below show up alone.
    // Each is put off the diagonal, where swapping rows and columns would change the result.
    chunk.coefficients.assign(64 * 16, 0);
    for (uint32_t block = 0; block < 64; ++block)
        chunk.coefficients[block * 16] = 100;
    chunk.coefficients[9 * 16 + 4] = 10; // block (1, 1): M[1][0]
    chunk.coefficients[2 * 16 + 1] = 7;  // block (0, 2): M[0][1]
    std::vector<uint8_t> bytes = HeightStream().Write({chunk});
    TArray<uint8_t> out;
    const uint8_t* cursor = bytes.data();
    ASSERT_TRUE(TrnHeightDecode({32, 32}, &cursor, bytes.data() + bytes.size(), &out));
    EXPECT_EQ(cursor, bytes.data() + bytes.size());
    ASSERT_EQ(out.Count(), 4096u);
    // M[1][0] = 10 varies down the block: 100 - 10 in its upper two rows, 100 + 10 in the lower
    // two.
    for (uint32_t c = 4; c < 8; ++c) {
        EXPECT_EQ(Height(out, 0, 4, c), 90.0f);
        EXPECT_EQ(Height(out, 0, 5, c), 90.0f);
        EXPECT_EQ(Height(out, 0, 6, c), 110.0f);
        EXPECT_EQ(Height(out, 0, 7, c), 110.0f);
    }
    // M[0][1] = 7 varies across instead, giving 93 in columns 8 and 9 and 107 in columns 10 and
    // 11.
    for (uint32_t r = 0; r < 4; ++r) {
        EXPECT_EQ(Height(out, 0, r, 8), 93.0f);
        EXPECT_EQ(Height(out, 0, r, 10), 107.0f);
    }
    EXPECT_EQ(Height(out, 0, 31, 31), 100.0f);
}

TEST(TrnHeightDecode, RandomChunksWithEscapesDecodeToTheTransform) {
    std::mt19937 random(41);
    std::vector<HeightStream::Chunk> chunks(6);
    for (HeightStream::Chunk& chunk : chunks) {
        chunk.base0 = int16_t(random() % 4000) - 2000;
        chunk.width0 = 1 + random() % 16;
        chunk.base1 = int16_t(random() % 4000) - 2000;
        chunk.width1 = 1 + random() % 16;
        for (uint32_t i = 0; i < 64 * 16; ++i) {
            uint32_t kind = random() % 8;
            int32_t value;
            if (i % 16 == 0)
                value = chunk.base0 + int32_t(random() % (1u << chunk.width0));
            else if (kind == 0)
                value = chunk.base1 + int32_t(random() % (1u << chunk.width1));
            else
                value = int32_t(random() % 1023) - 512;
            chunk.coefficients.push_back(value);
        }
    }
    std::vector<uint8_t> bytes = HeightStream().Write(chunks);
    bytes.push_back(0x5A); // the caller's next field
    TArray<uint8_t> out;
    // One byte in front also puts the floats at odd offsets, which is why they are read through
    // LoadF32.
    out.Add(0xEE); // appended after what was there
    const uint8_t* cursor = bytes.data();
    // 96 x 64 samples make 3 x 2 chunks, the six written above.
    ASSERT_TRUE(TrnHeightDecode({96, 64}, &cursor, bytes.data() + bytes.size(), &out));
    EXPECT_EQ(*cursor, 0x5A);
    ASSERT_EQ(out.Count(), 1u + 96 * 64 * 4);
    EXPECT_EQ(out[0], 0xEE);
    for (uint32_t chunk = 0; chunk < 6; ++chunk)
        for (uint32_t block = 0; block < 64; ++block) {
            int32_t h[16];
            Inverse(&chunks[chunk].coefficients[block * 16], h);
            for (uint32_t i = 0; i < 16; ++i) {
                // Blocks run eight to a row: block 9, sample 6 is row 4 + 1 = 5, column 4 + 2 = 6.
                uint32_t row = block / 8 * 4 + i / 4, col = block % 8 * 4 + i % 4;
                ASSERT_EQ(LoadF32(out.Ptr() + 1 + (chunk * 1024 + row * 32 + col) * 4), float(h[i]))
                    << "chunk " << chunk << " block " << block << " sample " << i;
            }
        }
}

TEST(TrnHeightDecode, TruncatedAndDamagedStreamsFail) {
    HeightStream::Chunk chunk;
    chunk.coefficients.assign(64 * 16, 3);
    std::vector<uint8_t> bytes = HeightStream().Write({chunk});
    // The full stream has 2639 bytes. Length 5 stops inside the first fields, 200 inside the
    // symbol list and the last one among the coefficients.
    for (size_t length : {size_t(0), size_t(5), size_t(200), bytes.size() - 40}) {
        TArray<uint8_t> out;
        const uint8_t* cursor = bytes.data();
        EXPECT_FALSE(TrnHeightDecode({32, 32}, &cursor, bytes.data() + length, &out)) << length;
        // Even a failed call must not leave the cursor beyond the end.
        EXPECT_LE(cursor, bytes.data() + length);
    }
    std::vector<uint8_t> twoChunks = bytes;
    TArray<uint8_t> out;
    const uint8_t* cursor = twoChunks.data();
    // The size asks for two chunks while the stream holds one.
    EXPECT_FALSE(TrnHeightDecode({64, 32}, &cursor, twoChunks.data() + twoChunks.size(), &out));
}

TEST(TrnShadow, CompressesToTheCanonicalRuns) {
    // Runs alternate, starting with zeros, so a row that begins with a one needs a leading 0. A
    // byte of 255 adds 254 bits and lets the run go on; a smaller one ends it. Thus 272 is 255,
    // 18, while exactly 254 is the single byte 254.
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> runs; // value, length
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty row", {{0, 272}}, {255, 18}},
        {"full row", {{1, 272}}, {0, 255, 18}},
        {"254 zeros, 18 ones", {{0, 254}, {1, 18}}, {254, 18}},
        {"508 zeros", {{0, 508}}, {255, 254}},
        {"509 ones", {{1, 509}}, {0, 255, 255, 1}},
        {"alternating", {{0, 1}, {1, 1}, {0, 2}}, {1, 1, 2}},
    };
    for (const Case& c : cases) {
        uint32_t width = 0;
        for (auto& run : c.runs)
            width += run.second;
        std::vector<uint8_t> row((width + 7) / 8, 0);
        uint32_t at = 0;
        for (auto& run : c.runs)
            for (uint32_t i = 0; i < run.second; ++i, ++at)
                if (run.first)
                    row[at / 8] |= uint8_t(0x80 >> (at % 8));
        uint8_t out[16];
        uint32_t count = 0;
        ASSERT_TRUE(TrnShadowCompress(row.data(), width, 0, 1, sizeof(out), out, &count)) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(out, out + count), c.bytes) << c.name;
        // Filled with a pattern, so the comparison also requires the spare bits of a partly used
        // last byte to come back as zero. The extra byte guards the end.
        std::vector<uint8_t> back(row.size() + 1, 0xCD);
        ASSERT_TRUE(TrnShadowDecompress(count, out, back.data(), width, 0, 1)) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end() - 1), row) << c.name;
        EXPECT_EQ(back.back(), 0xCD) << c.name;
    }
}

TEST(TrnShadow, AnEmptyMapIs544BytesAndAShortCapacityIsAFailure) {
    std::vector<uint8_t> empty(TRN_SHADOW_BYTES, 0);
    std::vector<uint8_t> out(TRN_SHADOW_BYTES);
    uint32_t count = 0;
    ASSERT_TRUE(
        TrnShadowCompress(empty.data(), 272, 34, 272, TRN_SHADOW_BYTES, out.data(), &count));
    // Each of the 272 rows costs two bytes, 255 and 18. One byte less must fail and report the 543
    // bytes kept.
    EXPECT_EQ(count, 544u);
    EXPECT_FALSE(TrnShadowCompress(empty.data(), 272, 34, 272, 543, out.data(), &count));
    EXPECT_EQ(count, 543u);
}

TEST(TrnShadow, BadRunsFailWithoutWritingOutsideTheRow) {
    // The row needs 272 bits: a lone 255 gives 254 and leaves its run open, and 255, 19 gives 273.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"bytes end early", {255}},
        {"runs overshoot", {255, 19}},
        {"no bytes", {}},
    };
    for (const Case& c : cases) {
        // A 34-byte row with one guard byte on either side.
        std::vector<uint8_t> dest(36, 0xCD);
        EXPECT_FALSE(TrnShadowDecompress(uint32_t(c.bytes.size()), c.bytes.data(), dest.data() + 1,
                                         272, 34, 1))
            << c.name;
        EXPECT_EQ(dest.front(), 0xCD) << c.name;
        EXPECT_EQ(dest.back(), 0xCD) << c.name;
    }
    std::vector<uint8_t> dest(36, 0xCD);
    const uint8_t overshoot[] = {0, 255, 19}; // 273 one-bits: the row keeps 272 of them
    // Only the written bytes are checked here: the run is cut off at the end of the row.
    TrnShadowDecompress(3, overshoot, dest.data() + 1, 272, 34, 1);
    for (uint32_t i = 1; i <= 34; ++i)
        EXPECT_EQ(dest[i], 0xFF) << i;
}

TEST(TrnShadow, RandomMapsRoundTrip) {
    std::mt19937 random(7);
    std::vector<uint8_t> map(TRN_SHADOW_BYTES);
    for (uint32_t trial = 0; trial < 8; ++trial) {
        uint32_t bit = 0;
        for (uint8_t& byte : map) {
            byte = 0;
            for (int i = 0; i < 8; ++i) {
                // The value flips with a chance of 1 in trial + 2, so runs grow longer from trial
                // to trial.
                if (random() % (trial + 2) == 0)
                    bit ^= 1;
                byte = uint8_t(byte << 1 | bit);
            }
        }
        // The 273rd byte of a row is the leading 0 needed when alternating bits begin with a one.
        std::vector<uint8_t> out(273 * 272); // a run byte per bit at worst
        uint32_t count = 0;
        ASSERT_TRUE(
            TrnShadowCompress(map.data(), 272, 34, 272, uint32_t(out.size()), out.data(), &count));
        // The fill pattern would expose bytes the decoder fails to write.
        std::vector<uint8_t> back(TRN_SHADOW_BYTES, 0xCD);
        ASSERT_TRUE(TrnShadowDecompress(count, out.data(), back.data(), 272, 34, 272));
        EXPECT_EQ(back, map) << trial;
    }
}
