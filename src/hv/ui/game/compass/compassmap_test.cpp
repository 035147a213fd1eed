/*
 * Checks the compass window by filling it from made-up pictures and reading back where each block
 * came from. Tagged stamps source and place into every block, Source describes a map with only a
 * fallback, Cell gives the world point passed to Update, and Read unpacks a block of the window
 * afterwards. Lambdas serve the pictures and in places count or record their calls, so loading and
 * caching are checked without files or a device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "hv/ui/game/compass/compassmap.h"

namespace {

constexpr uint8_t TAG_CHUNK = 1, TAG_WHOLE = 2, TAG_FALLBACK = 3;

// An image whose every block names its source and place: {tag, a, b, bx, by, 0, 0, 0}.
CompassDxt Tagged(uint8_t tag, uint8_t a, uint8_t b, uint32_t width, uint32_t height) {
    CompassDxt image;
    image.width = width;
    image.height = height;
    // resize zeroes the bytes, so bytes 5 to 7 stay 0 and are free for a test's own mark.
    image.blocks.resize(size_t(width / 4) * (height / 4) * 8);
    for (uint32_t by = 0; by < height / 4; ++by)
        for (uint32_t bx = 0; bx < width / 4; ++bx) {
            uint8_t* block = image.blocks.data() + (size_t(by) * (width / 4) + bx) * 8;
            block[0] = tag;
            block[1] = a;
            block[2] = b;
            // A 512-texel side has 128 blocks, so bx and by end at 127 and fit a byte; sides over
            // 1024 would wrap.
            block[3] = uint8_t(bx);
            block[4] = uint8_t(by);
        }
    return image;
}

struct Block {
    uint8_t tag, a, b, bx, by;
};

Block Read(const CompassMapWindow& window, int32_t x, int32_t y) {
    const uint8_t* p = window.TexelBlock(x, y);
    return {p[0], p[1], p[2], p[3], p[4]};
}

// A map of w x h cells at world (0, 0); chunks of 512 cells from the world map.
CompassMapSource Source(int32_t w, int32_t h) {
    // placed stays false and both callbacks stay empty, so a test that wants chunks must set
    // placed and chunk itself.
    CompassMapSource source;
    source.mapWidth = w;
    source.mapHeight = h;
    source.mapRect[2] = float(w) * 96;
    source.mapRect[3] = float(h) * 96;
    source.fallback = Tagged(TAG_FALLBACK, 0, 0, 8, 8);
    return source;
}

// The world point of the middle of cell (x, y) of a map h cells high.
CompassVec Cell(float x, float y, int32_t h) {
    // World y grows upward but cell y downward, hence the subtraction from the map's top.
    // Cell(200, 200, 400) gives x = 19248 and y = 38400 - 19200 - 48 = 19152.
    return {x * 96 + 48, float(h) * 96 - y * 96 - 48};
}

TEST(CompassMap, TheWindowMovesInStepsOf32CellsAndOnlyThen) {
    CompassMapSource source = Source(400, 400);
    int loads = 0;
    source.placed = true;
    source.chunk = [&](uint32_t x, uint32_t y, CompassDxt* image) {
        ++loads;
        *image = Tagged(TAG_CHUNK, uint8_t(x), uint8_t(y), 512, 512);
        return true;
    };
    // The window gets its own copy of source, so the source must be complete here; loads still
    // counts because the lambda holds it by reference.
    CompassMapWindow window(source);
    ASSERT_TRUE(window.Update(Cell(200, 200, 400)));
    const CompassCells first = window.Window();
    EXPECT_EQ(first.x0 % 32, 0);
    EXPECT_EQ(first.x1 % 32, 0);
    // About 46.9 cells either side of 200.5 is 153.6 to 247.4, which whole steps of 32 widen to
    // 128 and 256.
    EXPECT_LE(first.x0, 200 - 47);
    EXPECT_GE(first.x1, 200 + 47);
    EXPECT_LE(first.x1 - first.x0, int32_t(COMPASS_MAP_TEXELS)) << "the window fits the texture";
    EXPECT_EQ(window.Counter(), 1u);
    // Walking 3000 units east changes the window at most once.
    uint32_t changes = 0;
    // 3000 units are 31.25 cells, just under one step of 32.
    for (float walked = 0; walked <= 3000; walked += 50) {
        CompassVec at = Cell(200, 200, 400);
        at.x += walked;
        changes += window.Update(at) ? 1 : 0;
    }
    EXPECT_LE(changes, 1u);
    EXPECT_EQ(window.Counter(), 1u + changes);
    EXPECT_EQ(loads, 1) << "one chunk covers the map; it is loaded once";
}

TEST(CompassMap, AMoveFillsOnlyTheNewStripAndKeepsTheRest) {
    CompassMapSource source = Source(400, 400);
    source.placed = true;
    source.chunk = [](uint32_t x, uint32_t y, CompassDxt* image) {
        *image = Tagged(TAG_CHUNK, uint8_t(x), uint8_t(y), 512, 512);
        return true;
    };
    CompassMapWindow window(source);
    window.Update(Cell(200, 200, 400));
    const CompassCells before = window.Window();
    // Mark a block that stays in range: a refill of it would overwrite the mark.
    uint8_t* kept = const_cast<uint8_t*>(window.TexelBlock(before.x1 - 4, before.y0 + 40));
    // Byte 5 is ignored by Read. The marked block is cell (252, 168), in the columns 160 to 255
    // that both windows share.
    kept[5] = 0xAB;
    ASSERT_TRUE(window.Update(Cell(232, 200, 400))); // 32 cells east
    const CompassCells after = window.Window();
    EXPECT_EQ(after.x0, before.x0 + 32);
    EXPECT_EQ(after.x1, before.x1 + 32);
    EXPECT_EQ(window.TexelBlock(before.x1 - 4, before.y0 + 40)[5], 0xAB) << "refilled a kept block";
    // Columns 256 to 287 are new and wrap onto the texture columns that held 128 to 159. Cell
    // (284, 168) must show block (71, 42) of chunk 0.
    const Block strip = Read(window, after.x1 - 4, after.y0 + 40);
    EXPECT_EQ(strip.tag, TAG_CHUNK);
    EXPECT_EQ(strip.bx, uint8_t((after.x1 - 4) / 4));
    EXPECT_EQ(strip.by, uint8_t((after.y0 + 40) / 4));
}

TEST(CompassMap, CellsBeyondTheMapShowTheRepeatingFallback) {
    CompassMapSource source = Source(200, 200);
    source.placed = true;
    source.chunk = [](uint32_t x, uint32_t y, CompassDxt* image) {
        *image = Tagged(TAG_CHUNK, uint8_t(x), uint8_t(y), 512, 512);
        return true;
    };
    CompassMapWindow window(source);
    window.Update(Cell(2, 2, 200)); // at the map's top-left corner
    const CompassCells w = window.Window();
    ASSERT_LT(w.x0, 0);
    ASSERT_LT(w.y0, 0);
    const struct {
        int32_t x, y;
        uint8_t tag;
    } CASES[] = {{-4, 8, TAG_FALLBACK},
                 {8, -4, TAG_FALLBACK},
                 {-8, -8, TAG_FALLBACK},
                 {0, 0, TAG_CHUNK},
                 {12, 16, TAG_CHUNK}};
    for (const auto& c : CASES) {
        const Block b = Read(window, c.x, c.y);
        EXPECT_EQ(b.tag, c.tag) << c.x << "," << c.y;
        // A C++ remainder keeps the dividend's sign, so 2 is added before the second one: x = -4
        // is block -1, -1 % 2 is -1, and (-1 + 2) % 2 is 1.
        if (c.tag == TAG_FALLBACK) {
            // The 8 x 8 fallback has 2 x 2 blocks, repeated by the block's place.
            EXPECT_EQ(b.bx, uint8_t(((c.x / 4) % 2 + 2) % 2)) << c.x;
            EXPECT_EQ(b.by, uint8_t(((c.y / 4) % 2 + 2) % 2)) << c.y;
        }
    }
}

TEST(CompassMap, AMapAcrossAChunkBoundaryCopiesFromBothChunks) {
    CompassMapSource source = Source(200, 200);
    source.placed = true;
    source.originX = 500; // the map's cells 0..11 lie in chunk 0, 12.. in chunk 1
    source.originY = 100;
    std::vector<std::pair<uint32_t, uint32_t>> asked;
    source.chunk = [&](uint32_t x, uint32_t y, CompassDxt* image) {
        asked.push_back({x, y});
        *image = Tagged(TAG_CHUNK, uint8_t(x), uint8_t(y), 512, 512);
        return true;
    };
    CompassMapWindow window(source);
    window.Update(Cell(20, 20, 200));
    // Cell 4 is world-map cell 504, block 126 of chunk 0; cell 16 is 516, so block 1 of chunk 1.
    const Block left = Read(window, 4, 8), right = Read(window, 16, 8);
    EXPECT_EQ(left.a, 0);
    EXPECT_EQ(left.bx, uint8_t((504 % 512) / 4));
    EXPECT_EQ(right.a, 1);
    EXPECT_EQ(right.bx, uint8_t((516 % 512) / 4));
    EXPECT_EQ(right.by, uint8_t(108 / 4));
    // The window ends at map cell 96, world-map cell 596 across and 196 down, so only chunks (0,
    // 0) and (1, 0) are needed.
    EXPECT_EQ(asked.size(), 2u);
}

// A walk across chunk boundaries and the texture's wrap, diagonally and back: after every move
// each block of the window inside the map is its own cell's block of the right chunk.
TEST(CompassMap, EveryBlockOfTheWindowIsItsCellsBlockAfterAWalk) {
    // OX and OY are multiples of 4, so each map block matches exactly one chunk block. The first
    // chunk boundaries fall at map column 252 and row 4.
    constexpr int32_t SIDE = 1400, OX = 260, OY = 508;
    CompassMapSource source = Source(SIDE, SIDE);
    source.placed = true;
    source.originX = OX;
    source.originY = OY;
    source.chunk = [&](uint32_t x, uint32_t y, CompassDxt* image) {
        *image = Tagged(TAG_CHUNK, uint8_t(x), uint8_t(y), 512, 512);
        return true;
    };
    CompassMapWindow window(source);
    std::vector<std::pair<float, float>> walk;
    // Steps of 37 and 45 cells exceed the window's 32, so some moves shift it by two steps at
    // once.
    for (float c = 30; c < 900; c += 37)
        walk.push_back({c, c * 0.7f + 10});
    for (float c = 900; c > 30; c -= 45)
        walk.push_back({c + 5, c});
    uint32_t wrong = 0, checked = 0;
    for (const auto& [x, y] : walk) {
        window.Update(Cell(x, y, SIDE));
        const CompassCells w = window.Window();
        for (int32_t cy = std::max(w.y0, 0); cy < std::min(w.y1, SIDE); cy += 4)
            for (int32_t cx = std::max(w.x0, 0); cx < std::min(w.x1, SIDE); cx += 4) {
                const Block b = Read(window, cx, cy);
                const int32_t sx = cx + OX, sy = cy + OY;
                ++checked;
                wrong += b.tag != TAG_CHUNK || b.a != uint8_t(sx / 512) ||
                         b.b != uint8_t(sy / 512) || b.bx != uint8_t(sx % 512 / 4) ||
                         b.by != uint8_t(sy % 512 / 4);
            }
    }
    // Keeps the test from passing with next to nothing compared, as when the window misses the
    // map.
    EXPECT_GT(checked, 10000u);
    EXPECT_EQ(wrong, 0u);
}

TEST(CompassMap, TheCacheKeepsFourChunksAndReplacesTheOldestStamp) {
    CompassMapSource source = Source(4096, 64);
    source.placed = true;
    int loads = 0;
    source.chunk = [&](uint32_t x, uint32_t y, CompassDxt* image) {
        ++loads;
        *image = Tagged(TAG_CHUNK, uint8_t(x), uint8_t(y), 512, 512);
        return true;
    };
    CompassMapWindow window(source);
    // Walk east across six chunks, then back into the fifth: it is still cached.
    for (int32_t x = 40; x <= 2900; x += 32)
        window.Update(Cell(float(x), 32, 64));
    const int walked = loads;
    // The last stop, x = 2888, has a window ending at 2944, inside chunk 5 (2560 to 3071). Chunks
    // 0 to 5 make six loads, and 2 to 5 stay cached.
    EXPECT_EQ(walked, 6);
    window.Update(Cell(2500, 32, 64));
    EXPECT_EQ(loads, walked) << "a cached chunk is not loaded again";
    window.Update(Cell(100, 32, 64)); // chunk 0 was replaced long ago
    EXPECT_EQ(loads, walked + 1);
}

TEST(CompassMap, AWholeMapImageRepeatsAndNoChunkIsAsked) {
    CompassMapSource source = Source(100, 100);
    source.placed = true;
    bool chunkAsked = false;
    source.chunk = [&](uint32_t, uint32_t, CompassDxt*) { return chunkAsked = true; };
    int wholeLoads = 0;
    source.wholeMap = [&](CompassDxt* image) {
        ++wholeLoads;
        *image = Tagged(TAG_WHOLE, 0, 0, 64, 32);
        return true;
    };
    CompassMapWindow window(source);
    window.Update(Cell(10, 10, 100));
    // This centre needs cells 32 to 160, past the map's edge at 100, so cell (104, 40) below lies
    // in the window.
    window.Update(Cell(90, 90, 100));
    EXPECT_FALSE(chunkAsked);
    EXPECT_EQ(wholeLoads, 1) << "the image is loaded once";
    const Block b = Read(window, 68, 40);
    EXPECT_EQ(b.tag, TAG_WHOLE);
    EXPECT_EQ(b.bx, (68 % 64) / 4);
    EXPECT_EQ(b.by, (40 % 32) / 4);
    const Block beyond = Read(window, 104, 40);
    EXPECT_EQ(beyond.tag, TAG_WHOLE) << "every block of the strip, beyond the map too";
}

TEST(CompassMap, MissingOrMalformedPicturesFallBack) {
    // Each row spoils one condition: the first offers a good chunk for an unplaced map, the second
    // fills the image but returns false, the third returns true with the wrong size.
    const struct {
        const char* what;
        bool placed;
        uint32_t chunkSide;
        bool chunkLoads;
    } CASES[] = {
        {"an unplaced map", false, 512, true},
        {"a missing chunk file", true, 512, false},
        {"a chunk that is not 512 x 512", true, 256, true},
    };
    for (const auto& c : CASES) {
        CompassMapSource source = Source(100, 100);
        source.placed = c.placed;
        source.chunk = [&](uint32_t x, uint32_t y, CompassDxt* image) {
            *image = Tagged(TAG_CHUNK, uint8_t(x), uint8_t(y), c.chunkSide, c.chunkSide);
            return c.chunkLoads;
        };
        CompassMapWindow window(source);
        window.Update(Cell(50, 50, 100));
        EXPECT_EQ(Read(window, 40, 40).tag, TAG_FALLBACK) << c.what;
    }
    // A fallback whose sides are not powers of two becomes one transparent block.
    CompassMapSource source = Source(100, 100);
    source.fallback = Tagged(TAG_FALLBACK, 0, 0, 12, 8);
    CompassMapWindow window(source);
    window.Update(Cell(50, 50, 100));
    // In DXT1, equal end colours select the mode in which index 3 is transparent; all bits set
    // gives every texel that index.
    const uint8_t* block = window.TexelBlock(40, 40);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(block[i], 0xFF);
}

TEST(CompassMap, TheNeededWindowCoversTheDiscWithMargin) {
    const float map[4] = {-10000, -5000, 10000, 5000};
    const CompassCells w = CompassMapNeededWindow(map, {0, 0});
    // Centre at cell (104.2, 52.1): 46.9 cells either way, rounded out to steps of 32.
    EXPECT_EQ(w.x0, 32);
    // Across, 57.3 to 151.1 becomes 32 to 160; down, 5.2 to 99.0 becomes 0 to 128.
    EXPECT_EQ(w.x1, 160);
    EXPECT_EQ(w.y0, 0);
    EXPECT_EQ(w.y1, 128);
}

} // namespace
