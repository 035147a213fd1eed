// The cell map: dimensions, moving an agent's rectangle between cells, and queries.
#include "engine/agent/agtest.h"

namespace {

TEST(AgentCellMap, MovesQueriesAndClampsRectangles) {
    AgentCellMap map;
    map.SetDims({-1, -1, 3, 3});
    AgentCellRect stored = {};
    EXPECT_TRUE(map.Move(0, 7, &stored, {-5, 0, 2, 1})) << "clamped into the dimensions";
    EXPECT_EQ(stored, (AgentCellRect{-1, 0, 2, 1}));
    EXPECT_FALSE(map.Move(0, 7, &stored, {-1, 0, 2, 1})) << "unchanged: no cell touched";
    AgentCellRect other = {};
    map.Move(0, 40, &other, {1, 0, 3, 2});
    TBitArray bits;
    map.Query(&bits, 0, {1, 0, 2, 1});
    EXPECT_TRUE(bits.Test(7) && bits.Test(40));
    map.Query(&bits, 0, {-1, 1, 0, 3});
    EXPECT_EQ(bits.Count(), 0u) << "emptied before the query";
    map.Query(&bits, 1, {-1, -1, 3, 3});
    EXPECT_EQ(bits.Count(), 0u) << "layers are apart";
    map.Move(0, 40, &other, {});
    map.Query(&bits, 0, {2, 1, 3, 2});
    EXPECT_FALSE(bits.Test(40)) << "left its cells";
    map.Query(&bits, 0, {0, 0, 1, 1});
    EXPECT_TRUE(bits.Test(7));
    EXPECT_FALSE(bits.Test(40));
}

TEST(AgentCellMap, WorldRectangleGivesTheCellDimensions) {
    PropContext* context = PropContextCreate(PROP_CONTEXT_NO_CREATE);
    PropContextSet(context);
    const float rect[4] = {0, 0, 4096, 4096};
    AgentSetWorldRect(rect);
    const float* dims = AgentGetContext()->worldDims;
    EXPECT_EQ((std::vector<float>{dims[0], dims[1], dims[2], dims[3]}),
              (std::vector<float>{-1024, -1024, 5120, 5120}));
    EXPECT_EQ(AgentGetContext()->world[0].m_cellMap.Dims(), (AgentCellRect{-1, -1, 3, 3}));
    EXPECT_EQ(AgentGetContext()->world[1].m_cellMap.Dims(), (AgentCellRect{-1, -1, 3, 3}));
    const float bad[4] = {0, 0, std::nanf(""), 10};
    AgentSetWorldRect(bad);
    EXPECT_EQ(dims[2], 5120) << "a rectangle that is no place is refused";
    PropContextSet(nullptr);
    PropContextDestroy(context);
}

} // namespace
