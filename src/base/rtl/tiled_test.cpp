#include "base/rtl/tiled.h"

#include <gtest/gtest.h>

TEST(TiledArray2d, CellsLiveInTheirTiles) {
    TTiledArray2d<uint32_t> grid;
    grid.Create(70, 40);
    EXPECT_EQ(grid.TilesPerRow(), 3u);
    EXPECT_EQ(grid.TileRows(), 2u);
    for (unsigned y = 0; y < 40; ++y)
        for (unsigned x = 0; x < 70; ++x) {
            ASSERT_EQ(grid.Cell(x, y), 0u) << "cells start zeroed";
            grid.Cell(x, y) = y * 1000 + x;
        }
    struct Case {
        unsigned x, y, tile, index;
    };
    const Case cases[] = {
        {0, 0, 0, 0},  {31, 0, 0, 31},          {32, 0, 1, 0},
        {5, 1, 0, 37}, {69, 39, 5, 7 * 32 + 5}, {33, 35, 4, 3 * 32 + 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(grid.Tile(c.tile)[c.index], c.y * 1000 + c.x) << c.x << "," << c.y;
}

TEST(TiledArray2d, CursorRunsEndAtTheTileOrTheRow) {
    TTiledArray2d<uint32_t> grid;
    grid.Create(70, 40);
    struct Case {
        unsigned x, y;     // sought
        unsigned atX, atY; // where the cursor stands
        unsigned run;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 32},  {33, 5, 33, 5, 31}, {65, 0, 65, 0, 5}, {69, 39, 69, 39, 1},
        {70, 0, 0, 0, 32}, {5, 40, 0, 0, 32},  {31, 2, 31, 2, 1},
    };
    TTiledCursor<uint32_t> cursor(&grid);
    for (const Case& c : cases) {
        cursor.Seek(c.x, c.y);
        EXPECT_EQ(cursor.X(), c.atX);
        EXPECT_EQ(cursor.Y(), c.atY);
        EXPECT_EQ(cursor.Run(), c.run) << c.x << "," << c.y;
        EXPECT_EQ(cursor.Cell(), &grid.Cell(c.atX, c.atY));
        EXPECT_EQ(cursor.RunLast(), &grid.Cell(c.atX + c.run - 1, c.atY));
        EXPECT_EQ(cursor.Tile(), grid.Tile(c.atX / 32 + (c.atY / 32) * 3));
    }
    // A walk along a row crosses tile edges by seeking again.
    cursor.Seek(30, 7);
    for (unsigned x = 30; x < 70; ++x) {
        ASSERT_EQ(cursor.Cell(), &grid.Cell(x, 7)) << x;
        cursor.Step();
    }
    EXPECT_EQ(cursor.X(), 0u);
    EXPECT_EQ(cursor.Y(), 0u);
}

TEST(TiledArray2d, EmptyArrayAndBounds) {
    TTiledArray2d<uint8_t> empty;
    empty.Create(0, 10);
    TTiledCursor<uint8_t> cursor(&empty);
    EXPECT_EQ(cursor.Cell(), nullptr);
    EXPECT_EQ(cursor.Run(), 0u);
    EXPECT_EXIT(
        {
            TTiledArray2d<uint32_t> grid;
            grid.Create(4, 4);
            (void)grid.Cell(4, 0);
        },
        ::testing::ExitedWithCode(1), "Assertion: \\(x < m_width\\) && \\(y < m_height\\)\n");
}
