#include "engine/services/partition.h"

#include "base/rtl/log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

struct Light {
    int id;
    PartitionMember block;
};

class PartitionTest : public ::testing::Test {
protected:
    void SetUp() override {
        PartitionClear(&m_partition);
        m_partition.m_memberOffset = offsetof(Light, block);
        const float world[4] = {0, 0, 1920, 960};
        PartitionCreate(&m_partition, world, 2);
    }
    void TearDown() override {
        PartitionRemoveAll(&m_partition);
        PartitionDestroy(&m_partition);
    }
    uint32_t Tags(Light* light) {
        uint32_t count = 0;
        for (IPartition::Tag* tag = light->block.tags.Head(); tag;
             tag = light->block.tags.Next(tag))
            ++count;
        return count;
    }
    uint32_t CellTags(uint32_t column, uint32_t row) {
        uint32_t count = 0;
        const auto& tags = m_partition.m_cells[row * m_partition.m_dims[0] + column].tags;
        for (IPartition::Tag* tag = tags.Head(); tag; tag = tags.Next(tag))
            ++count;
        return count;
    }

    Partition m_partition;
};

TEST_F(PartitionTest, GridOfWholeTiles) {
    EXPECT_EQ(m_partition.m_dims[0], 10u);
    EXPECT_EQ(m_partition.m_dims[1], 5u);
    const float* first = m_partition.m_cells[0].rect;
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[1], 960 - 192) << "row 0 is the top band";
    EXPECT_EQ(first[3], 960);
    EXPECT_EQ(m_partition.m_cells[10 * 5 - 1].rect[1], 0);

    struct Case {
        float rect[4];
        uint32_t cells[4];
    } cases[] = {
        {{10, 900, 20, 960}, {0, 0, 1, 1}},   // touches the top edge: row 0
        {{-50, -50, -10, -10}, {0, 0, 0, 0}}, // outside
        {{190, 10, 200, 20}, {0, 4, 2, 5}},   // straddles a column boundary
        {{0, 0, 1920, 960}, {0, 0, 10, 5}},
    };
    for (const Case& c : cases) {
        uint32_t out[4];
        PartitionWorldToCells(&m_partition, out, c.rect);
        EXPECT_EQ(std::vector<uint32_t>(out, out + 4), std::vector<uint32_t>(c.cells, c.cells + 4))
            << c.rect[0] << ", " << c.rect[1];
    }
}

TEST_F(PartitionTest, MembersTagTheCellsTheyCover) {
    Light light{7, {}};
    const float inside[4] = {10, 900, 20, 950};
    PartitionSetRect(&m_partition, &light, inside);
    EXPECT_EQ(Tags(&light), 1u);
    IPartition::Tag* kept = light.block.tags.Head();
    const float wider[4] = {10, 900, 200, 950};
    PartitionSetRect(&m_partition, &light, wider);
    EXPECT_EQ(Tags(&light), 2u);
    EXPECT_EQ(light.block.tags.Head(), kept) << "the tag of the shared cell stays";
    EXPECT_EQ(CellTags(1, 0), 1u);

    const float moved[4] = {400, 500, 410, 510};
    PartitionSetRect(&m_partition, &light, moved);
    EXPECT_EQ(Tags(&light), 1u);
    EXPECT_EQ(CellTags(0, 0), 0u);
    EXPECT_EQ(CellTags(1, 0), 0u);

    light.block.userWords[0] = 5;
    const float center[2] = {5000, 5000};
    PartitionSetCircle(&m_partition, &light, center, 10);
    EXPECT_EQ(Tags(&light), 0u) << "off the grid";
    EXPECT_EQ(light.block.cellRect[2], 0);
    EXPECT_EQ(light.block.userWords[0], -1);
}

TEST_F(PartitionTest, QueriesFindNonEmptyCells) {
    Light a{1, {}}, b{2, {}};
    const float spanning[4] = {100, 100, 300, 150}; // two cells of the bottom row
    const float single[4] = {1000, 800, 1010, 810};
    PartitionSetRect(&m_partition, &a, spanning);
    PartitionSetRect(&m_partition, &b, single);
    const uint32_t all[4] = {0, 0, 100, 100}; // clamped to the grid
    PartitionQueryCells(&m_partition, all);
    ASSERT_EQ(m_partition.m_query.Count(), 3u);
    EXPECT_EQ(m_partition.m_query[0]->tags.Head()->member, &b) << "row by row from the top";
    EXPECT_EQ(m_partition.m_query[1]->tags.Head()->member, &a);
    const uint32_t none[4] = {3, 3, 3, 4};
    PartitionQueryCells(&m_partition, none);
    EXPECT_EQ(m_partition.m_query.Count(), 0u);

    PartitionRemove(&m_partition, &a);
    EXPECT_EQ(Tags(&a), 0u);
    PartitionRemoveAll(&m_partition);
    EXPECT_EQ(Tags(&b), 0u);
    EXPECT_EQ(b.block.userWords[1], -1);
}

TEST_F(PartitionTest, GatherFindsEachMemberOnceAcrossItsCells) {
    Light a{1, {}}, b{2, {}}, c{3, {}};
    const float spanning[4] = {100, 100, 700, 400}; // 4 x 2 cells
    const float single[4] = {1000, 800, 1010, 810};
    const float aside[4] = {1800, 10, 1900, 20}; // outside the query below
    PartitionSetRect(&m_partition, &a, spanning);
    PartitionSetRect(&m_partition, &b, single);
    PartitionSetRect(&m_partition, &c, aside);
    const uint32_t cells[4] = {0, 0, 6, 5};
    PartitionQueryCells(&m_partition, cells);
    ASSERT_GT(m_partition.m_query.Count(), 2u) << "a spans several found cells";
    TArray<void*> found;
    PartitionGather(&m_partition, &found);
    ASSERT_EQ(found.Count(), 2u);
    EXPECT_EQ(found[0], &b) << "in the order of the cells, row by row from the top";
    EXPECT_EQ(found[1], &a);
    EXPECT_EQ(c.block.userWords[0], -1) << "not met, not stamped";

    // A second gather over the same result finds them again: each gather has its own stamp.
    PartitionGather(&m_partition, &found);
    EXPECT_EQ(found.Count(), 4u) << "appended";

    // The stamp steps over -1, which new members hold.
    m_partition.m_queryStamp = 0xFFFFFFFEu;
    Light d{4, {}};
    PartitionSetRect(&m_partition, &d, single);
    PartitionQueryCells(&m_partition, cells);
    found.SetCount(0);
    PartitionGather(&m_partition, &found);
    EXPECT_EQ(found.Count(), 3u);
    PartitionRemoveAll(&m_partition); // before the members go
}

TEST(PartitionDeathTest, BadTileCounts) {
    const float world[4] = {0, 0, 1920, 960};
    Partition partition;
    PartitionClear(&partition);
    EXPECT_DEATH(PartitionCreate(&partition, world, 3), "MathIsPow2\\(chunkTilesXy\\)");
    EXPECT_DEATH(
        PartitionCreate(&partition, world, 64),
        "chunkTilesXy < \\(1 << \\(MAP_VIS_TILES_PER_BIT_XY_LOG2 \\+ MAP_VIS_MIP_LEVELS\\)\\)");
    Light light{1, {}};
    EXPECT_DEATH(PartitionSetRect(&partition, &light, world), "m_created");
}

// The rectangle is a map's, from its file: one the grid cannot hold is refused and logged,
// never a stop of the program.
TEST(Partition, RefusesRectanglesTooLargeForTheGrid) {
    LogQueue* log = LogQueueOpen(0);
    const float nan = NAN;
    struct Case {
        float rect[4];
        bool fits;
        const char* what;
    } cases[] = {
        {{0, 0, 192 * 255, 192 * 255}, true, "255 cells a side"},
        {{0, 0, 192 * 255 + 95, 192}, true, "rounds to 255"},
        {{0, 0, 192 * 255 + 96, 192}, false, "rounds to 256"},
        {{0, 0, 192, 192 * 300}, false, "300 rows"},
        {{0, 0, 1e30f, 192}, false, "past what the rounding takes"},
        {{0, 0, nan, 192}, false, "not a number"},
        {{192, 0, 0, 192}, false, "inverted"},
    };
    for (const Case& c : cases) {
        Partition partition;
        PartitionClear(&partition);
        EXPECT_EQ(PartitionRectFits(c.rect, 2), c.fits) << c.what;
        EXPECT_EQ(PartitionCreate(&partition, c.rect, 2), c.fits) << c.what;
        EXPECT_EQ(partition.m_created != 0, c.fits) << c.what;
        PartitionDestroy(&partition);
    }
    int severity = 0;
    const char16_t* line = LogQueuePop(log, &severity);
    ASSERT_NE(line, nullptr) << "a refusal is logged";
    EXPECT_EQ(severity, 2);
    LogQueueClose(log);
}

// A rectangle that is not whole cells rounds its grid down or up; the strip past the last cell
// of a rounded-down grid belongs to that cell, and no index passes the grid.
TEST(Partition, CellsOfAGridShortOfItsRectangleStayInsideIt) {
    Partition partition;
    PartitionClear(&partition);
    partition.m_memberOffset = offsetof(Light, block);
    const float world[4] = {0, 0, 192 * 3 + 80, 192 * 2 + 70}; // 3.4 x 2.4 cells: 3 x 2
    ASSERT_TRUE(PartitionCreate(&partition, world, 2));
    ASSERT_EQ(partition.m_dims[0], 3u);
    ASSERT_EQ(partition.m_dims[1], 2u);
    struct Case {
        float rect[4];
        uint32_t cells[4];
        const char* what;
    } cases[] = {
        {{600, 300, 640, 400}, {2, 0, 3, 1}, "in the strip right of the last column"},
        {{100, 5, 120, 50}, {0, 1, 1, 2}, "in the strip below the last row"},
        {{500, 5, 1000, 20}, {2, 1, 3, 2}, "the corner strip, reaching off the grid"},
        {{100, 100, 500, 400}, {0, 0, 3, 2}, "across the whole grid"},
    };
    Light member{1, {}};
    for (const Case& c : cases) {
        uint32_t cells[4];
        PartitionWorldToCells(&partition, cells, c.rect);
        EXPECT_EQ(std::vector<uint32_t>(cells, cells + 4),
                  std::vector<uint32_t>(c.cells, c.cells + 4))
            << c.what;
        PartitionSetRect(&partition, &member, c.rect);
        PartitionQueryCells(&partition, cells);
        TArray<void*> found;
        PartitionGather(&partition, &found);
        ASSERT_EQ(found.Count(), 1u) << c.what << ": a query there finds the member";
    }
    PartitionRemoveAll(&partition);
    PartitionDestroy(&partition);
}

TEST(GridWalk, StepsCellByCell) {
    GridWalker walker;
    const float grid[4] = {0, 0, 20, 10};
    const uint32_t size[2] = {2, 1};
    GridWalkInit(&walker, grid, size);
    const float start[2] = {-10, 5}, end[2] = {25, 5};
    ASSERT_EQ(GridWalkBegin(&walker, start, end), 1u);
    EXPECT_FLOAT_EQ(walker.point[0], 0) << "enters on the left edge";
    EXPECT_EQ(walker.cell[0], 0u);
    EXPECT_EQ(GridWalkStep(&walker), 1u);
    EXPECT_EQ(walker.cell[0], 1u);
    float rect[4];
    GridWalkGetCellRect(&walker, rect);
    EXPECT_EQ(rect[0], 10);
    EXPECT_EQ(rect[2], 20);
    EXPECT_EQ(GridWalkStep(&walker), 0u) << "leaving the grid ends the walk";

    const float here[2] = {3, 3};
    ASSERT_EQ(GridWalkBegin(&walker, here, here), 1u);
    EXPECT_EQ(GridWalkStep(&walker), 0u);
    const float away[2] = {-5, 50}, further[2] = {-5, 60};
    EXPECT_EQ(GridWalkBegin(&walker, away, further), 0u) << "a ray that misses";

    // Diagonal through a 4 by 4 grid: every step changes one cell coordinate by one.
    const float square[4] = {0, 0, 40, 40};
    const uint32_t four[2] = {4, 4};
    GridWalkInit(&walker, square, four);
    const float from[2] = {1, 39}, to[2] = {39, 2};
    ASSERT_EQ(GridWalkBegin(&walker, from, to), 1u);
    uint32_t steps = 0, column = walker.cell[0], row = walker.cell[1];
    while (GridWalkStep(&walker)) {
        EXPECT_EQ((walker.cell[0] - column) + (walker.cell[1] - row), 1u);
        column = walker.cell[0];
        row = walker.cell[1];
        ++steps;
    }
    EXPECT_EQ(steps, 6u);
    EXPECT_EQ(column, 3u);
    EXPECT_EQ(row, 3u);

    const float origin[2] = {5, 35}, right[2] = {1, 0}, bounds[4] = {0, 30, 25, 40};
    ASSERT_EQ(GridWalkBeginBounded(&walker, origin, right, bounds), 1u);
    EXPECT_EQ(GridWalkStep(&walker), 1u);
    EXPECT_EQ(GridWalkStep(&walker), 1u);
    EXPECT_EQ(GridWalkStep(&walker), 0u) << "the bounds end an endless walk";
}

// A start on the grid's top or right edge lies in the cell the row and column formulas give
// it: a walk along that edge visits every cell from there, not only the far one.
TEST(GridWalk, AWalkAlongTheTopOrRightEdgeStartsWhereItStands) {
    GridWalker walker;
    const float grid[4] = {0, 0, 40, 40};
    const uint32_t four[2] = {4, 4};
    GridWalkInit(&walker, grid, four);
    struct Case {
        const char* what;
        float start[2], end[2];
        uint32_t first[2], cells;
    } const cases[] = {
        {"along the top edge, rightwards", {5, 40}, {39, 40}, {0, 0}, 4},
        {"along the top edge, leftwards", {35, 40}, {1, 40}, {3, 0}, 4},
        {"down the right edge", {40, 35}, {40, 1}, {3, 0}, 4},
        {"on the top right corner, down", {40, 40}, {40, 15}, {3, 0}, 3},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(GridWalkBegin(&walker, c.start, c.end), 1u) << c.what;
        EXPECT_EQ(walker.cell[0], c.first[0]) << c.what;
        EXPECT_EQ(walker.cell[1], c.first[1]) << c.what;
        EXPECT_FLOAT_EQ(walker.remaining, std::hypot(c.end[0] - c.start[0], c.end[1] - c.start[1]))
            << c.what << ": no distance skipped";
        uint32_t cells = 1;
        while (GridWalkStep(&walker))
            ++cells;
        EXPECT_EQ(cells, c.cells) << c.what;
    }
}

TEST(BitArray2d, GrowsByRowsAndWords) {
    BitArray2d head;
    BitArray2dEnsureWords(&head, 1);
    head.words[1] = 0xF;
    BitArray2dEnsureRows(&head, 2);
    EXPECT_EQ(BitArray2dGetRow(&head, 2)[1], 0u) << "new rows are zero and as wide as the head";
    BitArray2dEnsureWords(&head, 3);
    EXPECT_EQ(head.words[1], 0xFu);
    EXPECT_EQ(BitArray2dGetRow(&head, 1)[3], 0u);
    BitArray2d* cursor = nullptr;
    uint32_t rows = 0;
    while (BitArray2dNextRow(&head, &cursor))
        ++rows;
    EXPECT_EQ(rows, 3u);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_DEATH(BitArray2dGetRow(&head, 3), "array");

    // The agents' names count words where the owner names the last word index.
    BitArray2dGrowRows(&head, 6);
    EXPECT_EQ(BitArray2dRow(&head, 2)[5], 0u);
    EXPECT_EQ(head.words.Count(), 6u) << "at least six words, not seven";
    BitArray2dGrowRows(&head, 0);
    EXPECT_EQ(head.words.Count(), 6u);
}

TEST(Polygon, ContainsPointBySign) {
    const float square[4][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    struct Case {
        float point[2];
        uint32_t inside;
    } cases[] = {
        {{50, 50}, 1},    {{150, 50}, 0},    {{0.4f, 50}, 1}, // near the left edge
        {{-0.4f, 50}, 0}, {{50, 100.5f}, 0}, {{50, 99.6f}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PolygonContainsPoint(c.point, square, 4), c.inside)
            << c.point[0] << ", " << c.point[1];
    const float unit[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const float middle[2] = {0.5f, 0.5f};
    EXPECT_EQ(PolygonContainsPoint(middle, unit, 4), 1u) << "cross products below 1 still count";
    const float far[4][2] = {{-3e6f, -3e6f}, {3e6f, -3e6f}, {3e6f, 3e6f}, {-3e6f, 3e6f}};
    const float origin[2] = {0, 0};
    EXPECT_EQ(PolygonContainsPoint(origin, far, 4), 1u) << "large coordinates";

    const float points[3][2] = {{0, 0}, {4, 0}, {2, 6}};
    float center[2], radiusSq;
    PointsBoundingCircle(points, 3, center, &radiusSq);
    EXPECT_FLOAT_EQ(center[0], 2);
    EXPECT_FLOAT_EQ(center[1], 2);
    EXPECT_FLOAT_EQ(radiusSq, 16);

    const uint32_t rect[4] = {35, 18, 40, 20};
    const int32_t unitOrigin[2] = {1, 0};
    uint32_t out[4];
    GridRectRebase(rect, unitOrigin, 0, out);
    // Level 0: units of 16; 35 is unit 2 + 3, moved to unit 2 - 1 + 12 = 13.
    EXPECT_EQ(out[0], 13u * 16 + 3);
    EXPECT_EQ(out[1], 13u * 16 + 2);
    EXPECT_EQ(out[2], out[0] + 5);
    EXPECT_EQ(out[3], out[1] + 2);
}

} // namespace
