/*
 * Checks terrain lighting against hand-computed values, first through the free functions and then
 * through the texture task's phases. The plain tests build a terrain or raw arrays, run one stage
 * (intensity, fill or encode) and compare single texels or bytes. The task tests put chunk (1, 0)
 * on a recording device and step it through shadow, fill and encode, watching budget, phase and
 * step count change. Buffers are filled with marker values beforehand, so that output a stage
 * failed to write shows up as a wrong number.
 */
#include "engine/map/terrain/trnlight.h"

#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "base/rtl/logtest.h"
#include "engine/gr/grtest.h"
#include "engine/map/terrain/trnint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Owns a terrain for the length of a test, created with the object and destroyed with it.
struct LightFixture {
    TerrainObject* terrain;
    LightFixture() {
        const float rect[4] = {0, 0, 6144, 6144};
        terrain = TerrainCreate(rect, 0);
    }
    ~LightFixture() { TerrainDestroy(terrain); }
    uint8_t At(uint32_t x, uint32_t y) { return terrain->mapMgr.intensity.Cell(x, y); }
};

std::vector<uint8_t> NoShadow() {
    return std::vector<uint8_t>(TRN_SHADOW_ROWS * TRN_SHADOW_ROW_BYTES, 0);
}

// Takes sub-cells counted from the chunk's own corner and shifts them past the border cell.
// Sub-cell (43, 43) becomes column and row 51: byte 51 * 34 + 6, bit 0x80 >> 3 = 0x10, since bit 7
// is the leftmost.
void SetShadow(std::vector<uint8_t>* bits, uint32_t sx, uint32_t sy) {
    uint32_t col = sx + TRN_SHADOW_BORDER, row = sy + TRN_SHADOW_BORDER;
    (*bits)[row * TRN_SHADOW_ROW_BYTES + col / 8] |= uint8_t(0x80 >> (col % 8));
}

} // namespace

TEST(TrnLight, IntensityFollowsTheSlopeAndTheEdgesUseTheSampleItself) {
    LightFixture f;
    // Flat up to column 40, then 20 units lower with each column; all rows are equal, so the slope
    // runs along x alone.
    for (uint32_t y = 0; y <= 64; ++y)
        for (uint32_t x = 0; x <= 64; ++x)
            f.terrain->mapMgr.heights.Cell(x, y) = x < 40 ? 0.0f : -20.0f * float(x - 40);
    // Reaches past the 65 samples a side, so this call also relies on the clipping.
    const uint32_t all[4] = {0, 0, 100, 100};
    TerrainComputeIntensityRect(f.terrain, all);
    EXPECT_EQ(f.At(10, 10), 251u) << "flat ground under the default light";
    EXPECT_NE(f.At(50, 10), 251u) << "a slope";
    // At column 50 the neighbours differ by 40 (-180 and -220); at column 64 the missing right
    // neighbour is the sample itself, leaving 20 (-460 and -480).
    EXPECT_NE(f.At(50, 10), f.At(64, 10)) << "the right edge uses itself: half the slope";
    EXPECT_EQ(f.At(50, 10), f.At(50, 0)) << "along the slope the top edge changes nothing";
    // A marker outside the next rectangle; it must survive the second call.
    f.terrain->mapMgr.intensity.Cell(5, 5) = 7;
    const uint32_t elsewhere[4] = {32, 32, 65, 65};
    TerrainComputeIntensityRect(f.terrain, elsewhere);
    EXPECT_EQ(f.At(5, 5), 7u) << "only the rectangle is recomputed";
}

TEST(TrnLight, FillInterpolatesTheCellAndDarkensByShadowAtEveryLevel) {
    std::vector<uint8_t> intensity(TRN_INTENSITY_SIDE * TRN_INTENSITY_SIDE, 200);
    std::vector<uint8_t> full(128, 0);
    full[4 * 3 + 0] = 0x80; // cell (0, 3)
    std::vector<uint8_t> bits = NoShadow();
    SetShadow(&bits, 8 * 5 + 3, 8 * 5 + 3); // one sub-cell of cell (5, 5)
    // Shadow takes its weight's share of the light 200, rounded down: 200 * 12 / 16 = 150 and 200
    // * 14 / 16 = 175 at level 0, 200 * 60 / 64 = 187 at level 1, 200 * 63 / 64 = 196 at level 3.
    struct Case {
        uint32_t level;
        uint32_t texel[2]; // of cell (5, 5)'s first texel
        uint8_t shaded, beside;
    } cases[] = {
        {0, {3, 3}, 150, 175}, // weights 4 and 2 of 16
        {1, {1, 1}, 187, 193}, // its 2 x 2 group weighs 4 of 64, a group beside 2
        {2, {0, 0}, 187, 200}, // one of 16
        {3, {0, 0}, 196, 200}, // one of 64
    };
    for (const Case& c : cases) {
        // A cell spans 8, 4, 2 or 1 texels, so sub-cell 3 falls in texel 3, 1, 0 or 0 of its cell,
        // as the table lists.
        uint32_t n = 8 >> c.level, pitch = 256 >> c.level;
        std::vector<uint8_t> buffer(256 * 256, 99);
        TrnLightFill(c.level, intensity.data(), bits.data(), full.data(), 0, 32, buffer.data());
        uint32_t x = 5 * n + c.texel[0], y = 5 * n + c.texel[1];
        EXPECT_EQ(buffer[y * pitch + x], c.shaded) << "level " << c.level;
        uint32_t besideX = c.level < 2 ? x + 1 : x + 1;
        EXPECT_EQ(buffer[y * pitch + besideX], c.beside) << "level " << c.level;
        EXPECT_EQ(buffer[20 * n * pitch + 20 * n], 200u) << "unshaded, level " << c.level;
        EXPECT_EQ(buffer[3 * n * pitch], 0u) << "a full-shadow cell, level " << c.level;
    }
    // A ramp from 0 on the left to 255 on the right: corners a = c = 0, b = d = 255.
    for (uint32_t y = 0; y < TRN_INTENSITY_SIDE; ++y)
        for (uint32_t x = 0; x < TRN_INTENSITY_SIDE; ++x)
            intensity[y * TRN_INTENSITY_SIDE + x] = x % 2 ? 255 : 0;
    // A fresh marker buffer, so the rows the partial fills leave alone can be told from written
    // ones.
    std::vector<uint8_t> buffer(256 * 256, 99);
    TrnLightFill(2, intensity.data(), bits.data(), full.data(), 0, 1, buffer.data());
    EXPECT_EQ(buffer[0], 0u);
    EXPECT_EQ(buffer[1], 128u) << "(1 + 255) >> 1";
    EXPECT_EQ(buffer[64 + 0], 0u) << "second texel row (pitch 64)";
    // Sixteen cell rows of 8 texels end at texel row 127; row 130 must still hold the marker.
    TrnLightFill(0, intensity.data(), bits.data(), full.data(), 0, 16, buffer.data());
    EXPECT_EQ(buffer[127 * 256 + 1], 32u) << "cell row 15, texel 1: (4 + 255) >> 3";
    EXPECT_EQ(buffer[130 * 256 + 1], 99u) << "level 0 fills 16 cell rows a step";
}

TEST(TrnLight, TheLightMapKeepsDarknessInAlphaWithGoldenCodes) {
    std::vector<uint8_t> buffer(256 * 256, 0);
    // Light values of the first 4 x 4 block, row by row; level 3 has a pitch of 32 texels.
    const uint8_t block[16] = {0, 255, 128, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t k = 0; k < 16; ++k)
        buffer[(k / 4) * 32 + k % 4] = block[k];
    TArray<uint8_t> out;
    TrnLightEncode(3, buffer.data(), 0x1234, &out);
    // 32, 16, 8, 4, 2 and 1 texels: 64 + 16 + 4 + 1 + 1 + 1 blocks.
    ASSERT_EQ(out.Count(), 87u * TRN_DXT5_BLOCK_BYTES);
    // 0 -> p 0 code 0; 255 -> p 7 code 1; 128 -> p 4 code 5; 64 -> p 2 code 3.
    const uint8_t golden[16] = {255, 0, 0x48, 0x07, 0, 0, 0, 0, 0x34, 0x12, 0x34, 0x12, 0, 0, 0, 0};
    // Bytes 0 and 1 are the greatest and least darkness of the block. The 3-bit codes follow from
    // the low bit up: 1 << 3 | 5 << 6 | 3 << 9 = 0x748, stored as 48 07. The colour half holds
    // 0x1234 twice, low byte first.
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(out[i], golden[i]) << "byte " << i;
    // The first level, 32 texels a side, takes 8 x 8 blocks, so the second starts at block 64.
    const uint8_t* second = out.Ptr() + 64 * TRN_DXT5_BLOCK_BYTES;
    EXPECT_EQ(second[0], 255 - 0);
    EXPECT_EQ(second[1], 255 - 63) << "the 2 x 2 average (0 + 255 + 0 + 0) >> 2 leads level 1";
    std::vector<uint8_t> flat(256 * 256, 200);
    TArray<uint8_t> plain;
    TrnLightEncode(0, flat.data(), 0, &plain);
    EXPECT_EQ(plain[0], 55u);
    EXPECT_EQ(plain[1], 55u);
    // The mask keeps three code bytes, which cover the first eight texels.
    EXPECT_EQ(LoadU32(plain.Ptr() + 2) & 0xFFFFFF, 0u) << "equal values: every code 0";
}

namespace {

// A built chunk on a device of the recording back end, lit by the texture task's phases.
class TrnLightTask : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        chunk = fixture.terrain->chunkMgr.GetOrCreate(1, 0, fixture.terrain->rect);
        chunk->flags |= CHUNK_FLAG_BUILT;
        // Band 2 makes the phases light at level 2, hence the costs 210 and 151 below.
        chunk->textureBand = 2;
        task.x = 1;
        task.y = 0;
        task.phase = 1;
    }
    void TearDown() override {
        // The chunk is released before the base tears down; the terrain goes later, with the
        // fixture member.
        fixture.terrain->chunkMgr.Release(1, 0);
        GrRecorded::TearDown();
    }
    LightFixture fixture;
    TerrainChunk* chunk = nullptr;
    TerrainTask task;
};

} // namespace

TEST_F(TrnLightTask, PhasesDecodeFillAndEncodeIntoTheChunksLightMapWithinTheBudget) {
    uint64_t budget = 299;
    EXPECT_FALSE(TerrainTexShadowStep(fixture.terrain, &task, &budget)) << "300 needed";
    budget = 1000;
    ASSERT_TRUE(TerrainTexShadowStep(fixture.terrain, &task, &budget));
    EXPECT_EQ(budget, 700u);
    EXPECT_EQ(task.phase, 2u);
    ASSERT_TRUE(TerrainTexLightStep(fixture.terrain, &task, &budget)); // fill, 210 at level 2
    EXPECT_EQ(budget, 490u);
    EXPECT_EQ(task.texSteps, TRN_LIGHT_ENCODE_STEP);
    ASSERT_TRUE(TerrainTexLightStep(fixture.terrain, &task, &budget)); // encode, 151
    EXPECT_EQ(budget, 339u);
    EXPECT_EQ(task.phase, 3u);
    // 64 x 64 texels down to 1 x 1: 256 + 64 + 16 + 4 + 1 + 1 + 1 blocks, kept for the install.
    EXPECT_EQ(fixture.terrain->texturing.lightMap.Count(), 343u * TRN_DXT5_BLOCK_BYTES);
    EXPECT_EQ(TerrainGetChunkLightMap(fixture.terrain, 40, 5, nullptr), nullptr)
        << "the light map becomes the chunk's only when it is installed";
    // A step count beyond the encode step is invalid and has to trip the assertion.
    task.texSteps = 0x20000;
    EXPECT_DEATH(TerrainTexLightStep(fixture.terrain, &task, &budget), "task->step");
}

TEST_F(TrnLightTask, ADamagedShadowRecordLightsTheChunkUnshadowedAndSaysSo) {
    TerrainMap& map = fixture.terrain->mapMgr;
    static const uint8_t garbage[3] = {0xFF, 0xFF, 0xFF};
    // Chunk (1, 0) is entry 1 of the shadow records.
    TrnShadowRecord& record = map.shadows[1];
    TrnShadowRecord saved = record;
    record.byteCount = 3;
    record.data = garbage;
    // Dirty bits beforehand: the zeros checked at the end must then come from the shadow step
    // itself.
    std::memset(fixture.terrain->updater.shadowBits, 0xAA,
                sizeof(fixture.terrain->updater.shadowBits));
    LogQueue* log = LogQueueOpen(0);
    uint64_t budget = 1000;
    ASSERT_TRUE(TerrainTexShadowStep(fixture.terrain, &task, &budget));
    std::vector<std::string> lines = LogTestDrain(log);
    LogQueueClose(log);
    // Put back before the checks below, since a failed ASSERT leaves the test at once.
    record = saved;
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Shadow decompression failure"), std::string::npos);
    for (uint8_t b : fixture.terrain->updater.shadowBits)
        ASSERT_EQ(b, 0u);
}
