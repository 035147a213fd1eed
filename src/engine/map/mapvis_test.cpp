/*
 * Drives the visibility update over made-up terrain and checks camera placement, chunk caching,
 * ray results, mip levels, the VisData reader and the debug view. A test describes its ground as a
 * function of the sample, and the fixture's Update turns that into a MapVisInput, sets up a
 * matching view and runs MapVisUpdateFor. The results stay inside the map module, so the tests
 * read them back through its getters, and the fixture resets that shared state before each test.
 * Heights run downward: a smaller z is higher, so a wall is a large negative number. World y grows
 * upward while sample and block rows count from the map's top edge.
 */
#include "engine/map/mapvis.h"

#include "engine/map/mapint.h"

#include "base/rtl/bytes.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grfrustum.h"
#include "engine/gr/grtest.h"
#include "engine/gr/grxform.h"
#include "engine/services/partition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace mapvis_test {

namespace {

// World units along one chunk: 32 samples of 96 units, or equally 16 blocks of 192.
constexpr float CHUNK = 3072.0f;

// Synthetic ground: a function of the sample.
struct Ground {
    // Called with map sample coordinates, row 0 being the map's top edge. The update and the debug
    // source hold a bare pointer to the Ground, so it has to outlive the calls that use it.
    std::function<float(uint32_t, uint32_t)> z;
    static float Height(const void* user, uint32_t x, uint32_t y) {
        return static_cast<const Ground*>(user)->z(x, y);
    }
};

// The frustum rows need a device: the recording back end serves.
class MapVis : public GrRecorded {
protected:
    // The base set-up comes first because the later calls rely on its device. MapVisReset also
    // restarts the count behind MapVisCachedChunks, which lets a test expect exact totals.
    void SetUp() override {
        GrRecorded::SetUp();
        MapVisInit();
        MapVisReset();
        IGrTransformReset();
    }
    void TearDown() override {
        IGrTransformReset();
        GrRecorded::TearDown();
    }
    // A map of n x n chunks over ground, seen from straight above with a view wider than the
    // whole window.
    void Update(float chunks, const Ground* ground, float x, float y, float z,
                float reflectZ = 1e9f, const MapVisData* visData = nullptr) {
        // The map's lower left corner is at the world origin, so its top edge is at y = chunks *
        // CHUNK. A null ground passes a null height proc, which means flat ground at 0. The
        // default reflectZ of 1e9 puts the water plane far below such ground.
        MapVisInput in = {{0, 0, chunks * CHUNK, chunks * CHUNK},
                          ground ? Ground::Height : nullptr,
                          ground,
                          visData};
        // Eye and target share x and y, so the view direction is along z and the up vector has to
        // be y; an up vector along z would be parallel to it.
        const float eye[3] = {x, y, 1e5f}, target[3] = {x, y, 0}, up[3] = {0, 1, 0};
        const float window[4] = {-1e6f, -1e6f, 1e6f, 1e6f};
        GrTransformIdentity(GR_TRANSFORM_PROJECTION); // the transforms compose
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, window, 1e6f);
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
        IGrFrustumDropCurrent();
        MapVisUpdateFor(in, x, y, z, reflectZ, &changed, &reflect);
    }
    bool Raw(uint32_t type, uint32_t x, uint32_t y) {
        // Bits are packed from the low end of each word: column 197 is word 6, bit 5. The rows are
        // those of level 0 and 13 words long.
        return (MapVisRawRow(type, y)[x / 32] >> (x % 32)) & 1;
    }
    bool Bit(uint32_t type, uint32_t level, uint32_t x, uint32_t y) {
        // A level has 400 >> level cells a side and its rows are padded to whole words: 13 words
        // at level 0, 7 at level 1, a single word for the 25 cells of level 4.
        const uint32_t* row =
            MapVisGetLevel(type, level, nullptr) + y * (((400 >> level) + 31) / 32);
        return (row[x / 32] >> (x % 32)) & 1;
    }
    bool changed = false, reflect = false;
};

} // namespace

// The camera's chunk sits 12 chunks into the 25-chunk window, so its first block is 12 * 16 = 192.
// In the first case the camera is 1000 units from the left and top edges, five whole blocks in,
// giving block 197. Its window covers chunks -12 to 12, and clipping leaves 13 chunks, or 416
// samples.
TEST_F(MapVis, TheWindowCentresTheCameraChunkClampedToTheMap) {
    struct Case {
        float chunks, x, y;
        int32_t intersection[4];
        uint32_t block[2];
    } cases[] = {
        {40, 1000, 40 * CHUNK - 1000, {0, 0, 416, 416}, {197, 197}},
        {40, 20 * CHUNK + 100, 20 * CHUNK, {256, 256, 1056, 1056}, {192, 192}},
        {40, -5000, 40 * CHUNK + 5000, {0, 0, 416, 416}, {192, 192}}, // outside: the corner
        {3, 2 * CHUNK, 0.5f * CHUNK, {0, 0, 96, 96}, {192, 200}},
        {40.5f, 40.5f * CHUNK, 100, {896, 896, 1312, 1312}, {200, 199}}, // extent rounds up
    };
    for (const Case& c : cases) {
        // Without the reset, a case could reuse the grid and rays of the one before, and the
        // expectation that changed is true would no longer hold.
        MapVisReset();
        Update(c.chunks, nullptr, c.x, c.y, -500);
        int32_t r[4];
        MapVisGetIntersection(r);
        uint32_t block[2];
        MapVisGetCameraBlock(block);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(r[i], c.intersection[i]) << c.x << "," << c.y << " bound " << i;
        EXPECT_EQ(block[0], c.block[0]) << c.x << "," << c.y;
        EXPECT_EQ(block[1], c.block[1]) << c.x << "," << c.y;
        EXPECT_TRUE(changed) << "the first update builds the grid and casts rays";
    }
}

// The counter is cumulative: 625 slots for the first window, then 25 more for the one chunk column
// that enters on the right. The last two updates move only z, where -400 is lower than -500 and
// -600 is higher.
TEST_F(MapVis, AOneChunkMoveRebuildsOnlyTheNewColumnOfTheCache) {
    Update(60, nullptr, 30 * CHUNK + 100, 30 * CHUNK, -500);
    EXPECT_EQ(MapVisCachedChunks(), 25u * 25u);
    Update(60, nullptr, 31 * CHUNK + 100, 30 * CHUNK, -500);
    EXPECT_EQ(MapVisCachedChunks(), 25u * 25u + 25u);
    EXPECT_TRUE(changed);
    Update(60, nullptr, 31 * CHUNK + 100, 30 * CHUNK, -400);
    EXPECT_FALSE(changed) << "lowering the camera in its block casts no rays";
    Update(60, nullptr, 31 * CHUNK + 100, 30 * CHUNK, -600);
    EXPECT_TRUE(changed) << "rising over the last eye does";
}

TEST_F(MapVis, FlatGroundIsSeenWholeAndOffMapGroundOnlyInTheReflection) {
    Ground flat = {[](uint32_t, uint32_t) { return 0.0f; }};
    Update(4, &flat, 100, 4 * CHUNK - 100, -1000);
    int32_t r[4];
    MapVisGetIntersection(r);
    uint32_t inMap = 0, offMapNormal = 0, offMapReflect = 0;
    // The outermost ring of blocks is left out of the counts, so nothing is asserted about the
    // window's rim.
    for (uint32_t y = 1; y < 399; ++y)
        for (uint32_t x = 1; x < 399; ++x) {
            // The camera is in the map's upper left chunk, so the map begins at window block 192
            // on both axes, and its 4 chunks span 4 * 16 = 64 blocks.
            bool inside = x >= 192 && x < 192 + 64 && y >= 192 && y < 192 + 64;
            if (inside)
                inMap += Raw(0, x, y);
            else {
                offMapNormal += Raw(0, x, y);
                offMapReflect += Raw(1, x, y);
            }
        }
    EXPECT_EQ(inMap, 64u * 64u) << "every block of the map is seen";
    EXPECT_EQ(offMapNormal, 0u);
    EXPECT_GT(offMapReflect, 0u) << "descending rays ending off the map mark it for reflection";
    EXPECT_TRUE(reflect);
    for (uint32_t y = 192; y < 256; ++y)
        for (uint32_t x = 192; x < 256; ++x)
            ASSERT_TRUE(Bit(0, 0, x, y)) << "the view from above covers the window";
}

TEST_F(MapVis, AWallCastsTheShadowABruteForceHorizonPredicts) {
    // A wall of 4000 units across the map four blocks below the camera's block row.
    Ground wall = {
        [](uint32_t, uint32_t y) { return y >= 392 + 8 && y <= 392 + 12 ? -4000.0f : 0.0f; }};
    float cameraZ = -2000;
    // The y expression reduces to 25 * CHUNK - 96 * 392 - 1, which is 37633 units below the top
    // edge, one unit into block row 196. The map is as wide as the window and the camera is in its
    // middle chunk, so window blocks and map blocks have the same numbers here.
    Update(25, &wall, 12 * CHUNK + 1536, 25 * CHUNK - 12 * CHUNK - 96 * 392 + 12 * CHUNK - 1,
           cameraZ);
    uint32_t block[2];
    MapVisGetCameraBlock(block);
    // Brute force along the camera's column: the line from the eye over the wall's top row.
    float eye = cameraZ - 50;
    // With the camera in row 196 this is 205 - 196 = 9 blocks.
    float wallDistance = float(200 + 5 - block[1]); // the first block wholly inside the wall
    uint32_t checked = 0;
    for (uint32_t y = 200 + 8; y < 399; ++y) {
        float distance = float(y - block[1]);
        // The eye is at -2050, below the wall's top at -4000, so the line climbs as it goes on. At
        // row 208, distance 12, it is at -2050 - 1950 * 12 / 9 = -4650, far above the ground
        // block's top of -240, so that row must be hidden.
        float line = eye + (-4000.0f - eye) * distance / wallDistance;
        bool hidden = line <= -240.0f; // the ground block's top, less the margin
        // Stay clear of the shadow's edge, where the block walk and the line differ by a block.
        float edge = wallDistance * (-240.0f - eye) / (-4000.0f - eye);
        if (std::fabs(distance - edge) < 3)
            continue;
        EXPECT_EQ(Raw(0, block[0], y), !hidden) << "row " << y << " at distance " << distance;
        ++checked;
    }
    EXPECT_GT(checked, 100u);
}

TEST_F(MapVis, TheReflectionFollowsTheWaterPlane) {
    Ground flat = {[](uint32_t, uint32_t) { return 0.0f; }};
    // A plane at 100 is under ground at 0, while -10 puts the water ten units above it. The camera
    // stays put between the two updates, so the new plane alone accounts for the rays being cast
    // again.
    Update(40, &flat, 20 * CHUNK, 20 * CHUNK, -1000, 100.0f);
    EXPECT_FALSE(reflect) << "water below the ground: nothing reflects";
    Update(40, &flat, 20 * CHUNK, 20 * CHUNK, -1000, -10.0f);
    EXPECT_TRUE(reflect);
    EXPECT_TRUE(changed) << "a new water plane casts the rays again";
    EXPECT_TRUE(Raw(1, 250, 250));
}

TEST_F(MapVis, EachLevelIsThePairReductionOfTheOneBelow) {
    // Ten of each fifty columns keep their full height, up to nearly 3000 units, and the rest a
    // tenth of it. The ridges and low ground give the reduction a mixed pattern of set and clear
    // bits to work on.
    Ground hills = {[](uint32_t x, uint32_t y) {
        return -float((x * 7919u + y * 104729u) % 3000u) * (x % 50 < 10 ? 1.0f : 0.1f);
    }};
    Update(40, &hills, 20 * CHUNK + 500, 20 * CHUNK - 700, -800, -100);
    for (uint32_t type = 0; type < MAP_VIS_TYPES; ++type)
        for (uint32_t level = 1; level < MAP_VIS_MIP_LEVELS; ++level) {
            uint32_t side = 400 >> level;
            for (uint32_t y = 0; y < side; ++y)
                for (uint32_t x = 0; x < side; ++x) {
                    bool any = Bit(type, level - 1, 2 * x, 2 * y) ||
                               Bit(type, level - 1, 2 * x + 1, 2 * y) ||
                               Bit(type, level - 1, 2 * x, 2 * y + 1) ||
                               Bit(type, level - 1, 2 * x + 1, 2 * y + 1);
                    ASSERT_EQ(Bit(type, level, x, y), any)
                        << type << " " << level << " " << x << "," << y;
                }
        }
    // A row of 416 bits halves to 208, which is six and a half words. The spare upper half of the
    // seventh word must stay zero, since code that reads whole words would otherwise see cells
    // that do not exist.
    const uint32_t* term = nullptr;
    const uint32_t* level1 = MapVisGetLevel(0, 1, &term);
    EXPECT_EQ(term - level1, 200 * 7) << "13 half-words and a zero one make 7 words a row";
    for (uint32_t y = 0; y < 200; ++y)
        EXPECT_EQ(level1[y * 7 + 6] >> 16, 0u);
    MapVisSetAllVisible();
    EXPECT_TRUE(Bit(1, 4, 24, 24));
}

namespace {

// A VisData body for a 2 x 1-chunk map: chunk 0's record at offset 8, chunk 1 as given.
std::vector<uint8_t> VisBody(const std::vector<uint8_t>& runs, int32_t second = -1,
                             uint32_t magic = VISDATA_MAGIC, uint32_t version = 0) {
    // The area opens with one 4-byte offset per chunk, so two chunks take 8 bytes and chunk 0's
    // record follows at 8. The record is an 8-byte head and then the runs. Offsets count from the
    // start of the area, not of the body, and -1 marks a chunk without a record.
    std::vector<uint8_t> area(8 + 8 + runs.size());
    StoreU32(area.data(), 8);
    StoreU32(area.data() + 4, uint32_t(second));
    StoreF32(area.data() + 8, -1000.0f); // base
    StoreF32(area.data() + 12, -10.0f);  // scale
    std::copy(runs.begin(), runs.end(), area.begin() + 16);
    std::vector<uint8_t> body(16);
    StoreU32(body.data(), magic);
    StoreU32(body.data() + 4, version);
    // The header's margin, which MapVisDataRead hands to MapVisSetMargin only once all the records
    // have passed its checks.
    StoreF32(body.data() + 8, 100.0f);
    StoreU32(body.data() + 12, uint32_t(area.size()));
    body.insert(body.end(), area.begin(), area.end());
    return body;
}

} // namespace

TEST_F(MapVis, VisDataRunsRaiseBlockTopsAndBrokenRecordsAreRefused) {
    const float rect[4] = {0, 0, 2 * CHUNK, CHUNK};
    // 5, 5, 3: five blocks at 5; 0 leaves a block; 9; then 0, 0, 247: 249 blocks left alone.
    std::vector<uint8_t> runs = {5, 5, 3, 0, 9, 0, 0, 247};
    // Two equal bytes in a row are followed by a count of further repeats, so 5, 5, 3 covers 2 + 3
    // blocks. The total is 5 + 1 + 1 + 2 + 247 = 256, exactly one chunk, as the reader demands.
    std::vector<uint8_t> body = VisBody(runs);
    MapVisData* v = MapVisDataRead(rect, uint32_t(body.size()), body.data());
    ASSERT_NE(v, nullptr);
    MapVisBlock blocks[256];
    for (MapVisBlock& b : blocks)
        b = {-200, 0};
    // A byte becomes base + byte * scale: 5 gives -1000 - 50 = -1050 and 9 gives -1090. A top is
    // replaced only by a smaller value, and both are below the starting -200.
    MapVisDataApply(v, 0, 0, blocks);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(blocks[i].lo, -1050.0f) << i;
    EXPECT_EQ(blocks[5].lo, -200.0f) << "byte 0 leaves the block";
    EXPECT_EQ(blocks[6].lo, -1090.0f);
    EXPECT_EQ(blocks[7].lo, -200.0f);
    MapVisBlock other[256];
    for (MapVisBlock& b : other)
        b = {-200, 0};
    MapVisDataApply(v, 1, 0, other); // offset -1
    MapVisDataApply(v, 5, 0, other); // past the table
    EXPECT_EQ(other[0].lo, -200.0f);
    MapVisDataDestroy(v);

    // Each body breaks one rule. In the first, the pair and its count come to 2 + 255 = 257
    // blocks. A bad offset for chunk 1 refuses the whole body although chunk 0's record is sound,
    // and -7 fails because -1 is the only negative offset with a meaning.
    struct Bad {
        const char* what;
        std::vector<uint8_t> body;
    } bad[] = {
        {"a run past 256 blocks", VisBody({5, 5, 255})},
        {"a stream short of 256 blocks", VisBody({5, 5, 3})},
        {"an offset past the area", VisBody(runs, 5000)},
        {"a negative offset", VisBody(runs, -7)},
        {"another magic", VisBody(runs, -1, 0x12345678)},
        {"version 1", VisBody(runs, -1, VISDATA_MAGIC, 1)},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(MapVisDataRead(rect, uint32_t(b.body.size()), b.body.data()), nullptr) << b.what;
    std::vector<uint8_t> shortBody = VisBody(runs);
    // The header promises a 24-byte area but 23 bytes remain. The call after it passes fewer bytes
    // than the 16-byte header, which is rejected before a field is read.
    EXPECT_EQ(MapVisDataRead(rect, uint32_t(shortBody.size() - 1), shortBody.data()), nullptr);
    EXPECT_EQ(MapVisDataRead(rect, 10, shortBody.data()), nullptr);
}

namespace {

constexpr uint16_t TILE_RED = 0xF800, TILE_BLUE = 0x001F;

uint16_t Pixel(const std::vector<uint16_t>& image, uint32_t x, uint32_t y) {
    return image[x + MAP_VIS_DEBUG_SIDE * y];
}

} // namespace

TEST_F(MapVis, TheDebugImageShowsTilesAndWaterDimmedWhereNothingIsSeen) {
    // A 3 x 3-chunk map seen from its upper left corner, low over a wall across sample rows
    // 20..24. Samples from column 80 on lie under the water plane (z 100 >= 50); columns 60..63
    // carry a tile id the colour table lacks.
    Ground wall = {[](uint32_t x, uint32_t y) {
        if (y >= 20 && y <= 24)
            return -4000.0f;
        return x >= 80 ? 100.0f : 0.0f;
    }};
    Update(3, &wall, 100, 3 * CHUNK - 100, -300, 50.0f);
    // The lambda captures nothing, so it converts to the plain function pointer that
    // MapVisDebugSource takes. Its user pointer is the one shared with the height proc and goes
    // unused.
    auto tile = [](const void*, uint32_t x, uint32_t) -> uint8_t {
        return x >= 60 && x < 64 ? 2 : x < 40 ? 0 : 1;
    };
    const uint16_t colors[2] = {TILE_RED, TILE_BLUE};
    const MapVisDebugSource source = {Ground::Height, tile, &wall, colors, 2};
    // The filler is not black, so the pixels expected to be 0 show that the image code really
    // wrote them.
    std::vector<uint16_t> image(MAP_VIS_DEBUG_SIDE * MAP_VIS_DEBUG_SIDE, 0xABCD);
    MapVisDebugImage(source, image.data());
    // The window starts 12 chunks before the camera's: sample s is pixel (s + 384) / 2.
    ASSERT_TRUE(Bit(0, 0, 197, 197) && Bit(0, 4, 12, 12)) << "the ground before the wall is seen";
    ASSERT_FALSE(Bit(0, 0, 197, 206)) << "the ground right behind the wall is hidden";
    // One pixel covers one block, so sample row 80 is block row (80 + 384) / 2 = 232, in coarse
    // row 232 / 16 = 14. Sample row 28 is block row 206, whose coarse row 12 also holds the seen
    // block 197; that is why it dims once and not twice.
    ASSERT_FALSE(Bit(0, 4, 12, 14)) << "and a whole coarse cell far behind it";
    struct Case {
        uint32_t sample[2];
        uint16_t color;
        const char* what;
    } cases[] = {
        {{10, 10}, TILE_RED, "a seen sample keeps its tile's colour"},
        {{50, 10}, TILE_BLUE, "the second tile"},
        {{85, 10}, MAP_VIS_DEBUG_WATER, "under the water plane"},
        {{10, 28}, 0x38E3, "hidden at level 0 only: dimmed once, (7, 7, 3)"},
        {{10, 80}, 0x1082, "hidden at levels 0 and 4: dimmed twice, (2, 4, 2)"},
        {{85, 80}, 0x10A2, "water dimmed twice"},
        {{62, 10}, 0, "a tile id past the colour table draws black"},
        {{96, 10}, 0, "past the map's samples nothing is drawn"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Pixel(image, (c.sample[0] + 384) / 2, (c.sample[1] + 384) / 2), c.color)
            << c.what;
    EXPECT_EQ(Pixel(image, 0, 0), 0) << "the window before the map stays black";
    EXPECT_EQ(MapVisDebugDim(0xFFFF), 0x7BEF) << "white dims to (15, 31, 15)";
}

TEST_F(MapVis, TheDebugLinesOutlineTheBlocksAroundTheCamera) {
    Ground wall = {[](uint32_t, uint32_t y) { return y >= 20 && y <= 24 ? -4000.0f : 0.0f; }};
    Update(3, &wall, 100, 3 * CHUNK - 100, -300);
    TArray<MapVisLineVertex> plain, marked;
    MapVisDebugLines(&plain, &marked);
    // The boxes span block columns and rows 176 to 207, which leaves out the probe at (136, 129).
    // A box has 12 edges of 3 vertices each.
    EXPECT_EQ(marked.Count(), 12u * 3u) << "the camera's box alone; the probe block is far";
    EXPECT_EQ(plain.Count(), (32u * 32u - 1) * 12u * 3u);
    const MapVisBlock& camera = MapVisGridRow(192)[192];
    // Edge 0 runs along x at the low corner; each edge is from, to, to.
    EXPECT_EQ(marked[0].color, MAP_VIS_DEBUG_CAMERA);
    EXPECT_EQ(marked[0].x, 0.0f);
    EXPECT_EQ(marked[0].y, 3 * CHUNK);
    EXPECT_EQ(marked[0].z, camera.lo);
    EXPECT_EQ(marked[1].x, 192.0f);
    EXPECT_EQ(marked[2].x, 192.0f);
    EXPECT_EQ(marked[2].y, 3 * CHUNK);
    // Block rows 176..207 from column 176: row 193 is seen, row 207 lies behind the wall.
    auto boxColor = [&](uint32_t column, uint32_t row) {
        // Boxes are listed row by row, 32 to a row and 36 vertices each. For (192, 193) the index
        // is 17 * 32 + 16 = 560, less one for the camera's box at 528, so its colour is read from
        // vertex 559 * 36.
        uint32_t index = (row - 176) * 32 + (column - 176);
        if (row > 192 || (row == 192 && column > 192))
            --index; // the camera's box is in the other list
        return plain[index * 36].color;
    };
    EXPECT_EQ(boxColor(192, 193), MAP_VIS_DEBUG_SEEN);
    // The wall's sample rows 20 to 24 fall in block rows 202 to 204, so row 207 is just behind it.
    // Block (180, 180) lies before 192, where the map begins.
    EXPECT_EQ(boxColor(192, 207), MAP_VIS_DEBUG_HIDDEN);
    EXPECT_EQ(boxColor(180, 180), MAP_VIS_DEBUG_HIDDEN) << "off the map";
}

} // namespace mapvis_test
