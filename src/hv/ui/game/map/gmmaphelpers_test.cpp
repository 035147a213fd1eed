/*
 * Checks the map rules and the geometry builders against tables of inputs with results worked out
 * by hand. Tests of rules that read game state open a gmmaptest::Scope, fill the state behind S()
 * and then call the rule. The cases of one table share that state, so each loop must rewrite
 * whatever its cases change, or one case would leak into the next. The geometry tests need no
 * state and compare vertices one by one, while the last test builds real models and looks at their
 * submodels.
 */
#include "hv/ui/game/map/gmmaphelpers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grtest.h"
#include "hv/ui/game/map/gmmaptestenv.h"

namespace {

using gmmaptest::S;

// Infinity compares equal to itself, so a missing position can be checked with plain EXPECT_EQ.
constexpr float INF = std::numeric_limits<float>::infinity();

// Writes the four words in the order x0, y0, x1, y1, the order in which the rule reads them back.
void SetRect(gmmaptest::Row& row, unsigned word, GmMapRect r) {
    row[word] = r.x0;
    row[word + 1] = r.y0;
    row[word + 2] = r.x1;
    row[word + 3] = r.y1;
}

bool SameRect(const GmMapRect& a, const GmMapRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

TEST(GmMapHelpers, WorldToMapScalesFromTheMapsNorthWestCorner) {
    gmmaptest::Scope scope;
    // West, south, east and north edges in game units: 19200 by 9600 units, which at 96 a pixel is
    // 200 by 100 map pixels.
    const float map[4] = {-9600, -4800, 9600, 4800};
    std::copy(map, map + 4, S().mapRect);
    struct Case {
        GmMapRect r;
        float p[2];
        GmMapPoint expect;
    } cases[] = {
        {{100, 200, 300, 400}, {-9600, 4800}, {100, 200}}, // north-west corner
        {{100, 200, 300, 400}, {0, 0}, {200, 250}},        // centre
        {{100, 200, 300, 400}, {9600, -4800}, {300, 300}}, // y grows south
        {{100, 200, 100, 400}, {0, 0}, {100, 200}},        // empty across: the corner
        {{100, 200, 300, 200}, {9600, -4800}, {100, 200}}, // empty down: the corner
        {{300, 200, 100, 400}, {-9600, 4800}, {300, 200}}, // inverted: the corner
    };
    // For the south-east corner, x is 100 + 19200 / 96 = 300 and y is 200 + 9600 / 96 = 300. The
    // rectangle ends at y 400, which shows that its far edge does not scale the result.
    for (const Case& c : cases) {
        const GmMapPoint got = GmMapWorldToMap(c.r, c.p);
        EXPECT_FLOAT_EQ(got.x, c.expect.x) << c.r.x0 << "," << c.r.x1 << " at " << c.p[0];
        EXPECT_FLOAT_EQ(got.y, c.expect.y) << c.r.y0 << "," << c.r.y1 << " at " << c.p[1];
    }
}

TEST(GmMapHelpers, MissionRectPrefersTheMapKindsRectangle) {
    gmmaptest::Scope scope;
    // No number occurs in both rectangles, so a mixed-up choice cannot pass by chance.
    const GmMapRect outpost = {10, 20, 30, 40}, explore = {50, 60, 70, 80}, zero = {};
    struct Case {
        GmMapRect outpost, explore;
        uint32_t kind;
        GmMapRect expect;
    } cases[] = {
        {outpost, explore, MISSION_MAP_OUTPOST, outpost},
        {zero, explore, MISSION_MAP_OUTPOST, explore},
        {outpost, explore, MISSION_MAP_GAME, explore},
        {outpost, zero, MISSION_MAP_GAME, outpost},
        {outpost, explore, MISSION_MAP_NONE, explore},
        {zero, zero, MISSION_MAP_GAME, zero},
        {zero, zero, MISSION_MAP_OUTPOST, zero},
    };
    for (const Case& c : cases) {
        // Both rectangles are written for every case, zero ones included, because row 5 keeps its
        // words between cases.
        SetRect(S().At(5), CONST_MISSION_WORD_OUTPOST_RECT, c.outpost);
        SetRect(S().At(5), CONST_MISSION_WORD_EXPLORE_RECT, c.explore);
        S().mapKind = c.kind;
        const GmMapRect got = GmMapGetMissionRect(5);
        EXPECT_TRUE(SameRect(got, c.expect)) << "kind " << c.kind << " got " << got.x0;
    }
}

// The rule depends on its two arguments alone, so no Scope is opened.
TEST(GmMapHelpers, ExploredAreaNeedsAGameMapWithoutItsOwnImage) {
    EXPECT_FALSE(GmMapShowsExploredArea(MISSION_MAP_OUTPOST, 0));
    // A flag bit other than CONST_MISSION_FLAG_OWN_IMAGE must not turn the explored area off.
    EXPECT_TRUE(GmMapShowsExploredArea(MISSION_MAP_GAME, 0x20));
    EXPECT_TRUE(GmMapShowsExploredArea(MISSION_MAP_NONE, 0));
    EXPECT_FALSE(GmMapShowsExploredArea(MISSION_MAP_GAME, CONST_MISSION_FLAG_OWN_IMAGE));
}

TEST(GmMapHelpers, QuestMarkerSitsAboveTheMapPositionOrAtTheRectangleCentre) {
    gmmaptest::Scope scope;
    // The current world is read from the row of the current mission, so mission 1 in world 3 makes
    // 3 the world that markers must match.
    S().missionId = 1;
    S().At(1)[CONST_MISSION_WORD_WORLD] = 3;
    const GmMapRect view = {0, 0, 100, 100};
    gmmaptest::Row& placed = S().At(2);
    placed[CONST_MISSION_WORD_WORLD] = 3;
    placed[CONST_MISSION_WORD_MAP_X] = 500;
    placed[CONST_MISSION_WORD_MAP_Y] = 600;
    gmmaptest::Row& boxed = S().At(3);
    boxed[CONST_MISSION_WORD_WORLD] = 3;
    // The odd far edges test the rounding: (10 + 31) >> 1 is 20 and (20 + 41) >> 1 is 30.
    SetRect(boxed, CONST_MISSION_WORD_OUTPOST_RECT, {10, 20, 31, 41});
    SetRect(boxed, CONST_MISSION_WORD_EXPLORE_RECT, {100, 200, 300, 400});
    S().At(4)[CONST_MISSION_WORD_WORLD] = 3; // no position and no rectangle
    // A copy of row 2 whose world alone is changed, so the missing marker can have no other cause.
    S().At(6) = placed;
    S().At(6)[CONST_MISSION_WORD_WORLD] = 4; // another world
    struct Case {
        const char* name;
        GmMapRect r;
        uint32_t mission, kind;
        GmMapPoint expect;
    } cases[] = {
        {"no mission", view, 877, MISSION_MAP_GAME, {INF, INF}},
        {"empty view rectangle", {0, 0, 0, 100}, 2, MISSION_MAP_GAME, {INF, INF}},
        {"another world", view, 6, MISSION_MAP_GAME, {INF, INF}},
        {"map position lifted 35", view, 2, MISSION_MAP_GAME, {500, 565}},
        {"explorable centre on a game map", view, 3, MISSION_MAP_GAME, {200, 300}},
        {"outpost centre, halves floored", view, 3, MISSION_MAP_OUTPOST, {20, 30}},
        {"nothing to point at", view, 4, MISSION_MAP_GAME, {INF, INF}},
    };
    for (const Case& c : cases) {
        // Row 3 has both rectangles and no position, so the kind decides which centre is expected.
        S().mapKind = c.kind;
        const GmMapPoint got = GmMapGetQuestMarkerPos(c.r, c.mission);
        // Exact comparison is fine here, as the expected values are whole numbers or infinity.
        EXPECT_EQ(got.x, c.expect.x) << c.name;
        EXPECT_EQ(got.y, c.expect.y) << c.name;
    }
}

// Rewrites one mission row for each combination of type, flags, lock, position and active quest.
// The cases with the quest active show that it brings back the point alone, and not for type 14.
TEST(GmMapHelpers, TravelFlagsFollowTypeVisibilityAndLocks) {
    gmmaptest::Scope scope;
    constexpr uint32_t ALL = GM_MAP_TRAVEL | GM_MAP_LOCATION | GM_MAP_POINT;
    struct Case {
        const char* name;
        uint32_t type, flags;
        bool unlocked, placed, activeQuest;
        uint32_t expect;
    } cases[] = {
        {"plain, unlocked, placed", 1, 0, true, true, false, ALL},
        {"type 2: point only", 2, 0, true, true, false, GM_MAP_POINT},
        {"type 2 unplaced keeps its point", 2, 0, true, false, false, GM_MAP_POINT},
        {"type 14: nothing", 14, 0, true, true, true, 0},
        {"type 17: location only", 17, 0, true, true, false, GM_MAP_LOCATION},
        {"type 18: location only", 18, 0, true, true, false, GM_MAP_LOCATION},
        {"type 18 unplaced: hidden", 18, 0, true, false, false, 0},
        {"never shown", 1, 0x20, true, true, false, 0},
        {"locked", 1, 0, false, true, false, 0},
        {"always open is never locked", 1, 0x10000, false, true, false, ALL},
        {"unplaced location is hidden", 1, 0, true, false, false, 0},
        {"active quest keeps its point when locked", 1, 0, false, true, true, GM_MAP_POINT},
        {"active quest keeps its point when hidden", 1, 0x20, true, true, true, GM_MAP_POINT},
    };
    for (const Case& c : cases) {
        // An empty bit array locks every mission, so a case is unlocked only if it asks for it
        // below.
        S().unlocked.clear();
        gmmaptest::Row& row = S().At(40);
        // Clears the whole row, so words left by the previous case cannot count.
        row = {};
        row[CONST_MISSION_WORD_TYPE] = c.type;
        row[CONST_MISSION_WORD_FLAGS] = c.flags;
        // One non-zero coordinate is enough to place the mission; y stays 0.
        row[CONST_MISSION_WORD_MAP_X] = c.placed ? 7 : 0;
        if (c.unlocked)
            S().Unlock(40);
        // The value 877 is one past the last mission and means that no quest is active.
        S().activeQuestMission = c.activeQuest ? 40 : 877;
        EXPECT_EQ(GmMapGetMissionTravelFlags(40), c.expect) << c.name;
    }
}

TEST(GmMapHelpers, TravelFlagsOfASuccessorMissionAreItsSuccessors) {
    gmmaptest::Scope scope;
    // Bit 0x20 would hide mission 10 if its own flags were used; the expected location flag proves
    // that the successor's are.
    S().At(10)[CONST_MISSION_WORD_FLAGS] = CONST_MISSION_FLAG_TO_SUCCESSOR | 0x20;
    S().At(10)[CONST_MISSION_WORD_SUCCESSOR] = 700;
    S().At(700)[CONST_MISSION_WORD_TYPE] = 17;
    // Only y is set here, the counterpart of the x-only placement in the test above.
    S().At(700)[CONST_MISSION_WORD_MAP_Y] = 9;
    S().Unlock(700); // 700 sits in word 21: a long bit array
    EXPECT_EQ(GmMapGetMissionTravelFlags(10), GM_MAP_LOCATION);
    // Words 0 to 20 remain, which reach mission 671.
    S().unlocked.resize(21); // the successor's bit now lies past the array: locked
    EXPECT_EQ(GmMapGetMissionTravelFlags(10), 0u);
    S().activeQuestMission = 700; // the active quest is the successor, not 10
    // Type 17 allows no point, so the type has to change before the quest can show one; the
    // mission is still locked, and travel and location stay off.
    S().At(700)[CONST_MISSION_WORD_TYPE] = 1;
    EXPECT_EQ(GmMapGetMissionTravelFlags(10), GM_MAP_POINT);
}

TEST(GmMapHelpersDeath, SuccessorMissionMustExist) {
    gmmaptest::Scope scope;
    S().At(10)[CONST_MISSION_WORD_FLAGS] = CONST_MISSION_FLAG_TO_SUCCESSOR;
    // The first id outside the table, so the check is tested right at its limit.
    S().At(10)[CONST_MISSION_WORD_SUCCESSOR] = 877;
    EXPECT_DEATH(GmMapGetMissionTravelFlags(10), "MISSIONS != testMissionData.successor");
}

TEST(GmMapHelpers, SideAndColourOfWorldTwoLocations) {
    gmmaptest::Scope scope;
    // Fixed for all cases; the hall values 51 and 50 lie on either side of the strict comparison.
    S().guildValue = 50;
    struct Case {
        uint32_t world, hall, side;
        uint32_t expect, colour;
    } cases[] = {
        {1, 0, 0, 4, 5},  // outside world 2: no control point
        {2, 0, 0, 0, 1},  // the row's side
        {2, 99, 1, 1, 2}, // the row's side wins over the guild value
        {2, 0, 4, 4, 5},  // no side and no hall value
        {2, 51, 4, 1, 2}, // guild value below the hall value
        {2, 50, 4, 0, 1}, // not below
        {2, 0, 7, 7, 5},  // other sides map to colour 5
    };
    // All three words are written for each case, and the side found is passed on to the colour
    // rule, so both are checked together.
    for (const Case& c : cases) {
        gmmaptest::Row& row = S().At(20);
        row[CONST_MISSION_WORD_WORLD] = c.world;
        row[CONST_MISSION_WORD_GUILD_HALL] = c.hall;
        row[CONST_MISSION_WORD_GUILD_SIDE] = c.side;
        const uint32_t side = GmMapGetMissionSide(20);
        EXPECT_EQ(side, c.expect) << c.world << "/" << c.hall << "/" << c.side;
        EXPECT_EQ(GmMapSideToColorId(side), c.colour) << side;
    }
}

TEST(GmMapHelpers, PortListWalksChaptersDownThenHome) {
    gmmaptest::Scope scope;
    // Indexed by chapter: 100 is the home port of chapter 0, and 877 for chapter 5 is out of range
    // and must be skipped although the mask 0x3E includes it.
    const uint32_t ports[CHAPTERS] = {100, 101, 102, 103, 104, 877};
    std::copy(ports, ports + CHAPTERS, S().ports);
    S().unlocked.resize(857 / 32 + 1); // room for the bits the cases flip
    for (const uint32_t port : {100u, 101u, 102u, 103u, 104u})
        S().Unlock(port);
    // Mission 857 is offered only beside a port of its own world, which here is 103; the case with
    // mask 0x04 lists 102 and 100 and so leaves it out.
    S().At(857)[CONST_MISSION_WORD_WORLD] = 6;
    S().At(103)[CONST_MISSION_WORD_WORLD] = 6;
    // Bit n of the mask owns chapter n: 0x3E owns 1 to 5, 0x0A owns 1 and 3, and 0x01 sets just
    // bit 0, which the chapter walk does not look at.
    struct Case {
        const char* name;
        uint32_t mask, altAccess, sourceWorld;
        bool observer, unlock857, lock102;
        std::vector<uint32_t> expect;
    } cases[] = {
        {"all chapters, 5 has no port", 0x3E, 0, 0, false, false, false, {104, 103, 102, 101, 100}},
        {"owned chapters only", 0x0A, 0, 0, false, false, false, {103, 101, 100}},
        {"locked ports are left out", 0x0C, 0, 0, false, false, true, {103, 100}},
        {"no chapter: no home port", 0x01, 0, 0, false, false, false, {}},
        {"mission 857 beside a port of its world", 0x08, 0, 0, false, true, false, {103, 100, 857}},
        {"mission 857 locked", 0x08, 0, 0, false, false, false, {103, 100}},
        {"857 needs a port in its world", 0x04, 0, 0, false, true, false, {102, 100}},
        {"alternative access: home only", 0x3E, 1, 0, false, false, false, {100}},
        {"alternative access from world 3: none", 0x3E, 1, 3, false, false, false, {}},
        {"observing: none", 0x3E, 0, 0, true, true, false, {}},
    };
    for (const Case& c : cases) {
        S().contentMask = c.mask;
        S().altAccess = c.altAccess;
        S().observer = c.observer;
        // The bit is cleared before it is set on request, so the result does not depend on the
        // case before; mission 102 is handled the same way.
        S().unlocked[857 / 32] &= ~(1u << (857 % 32));
        if (c.unlock857)
            S().Unlock(857);
        S().unlocked[102 / 32] &= ~(1u << (102 % 32));
        if (!c.lock102)
            S().Unlock(102);
        std::vector<uint32_t> list = {1, 2, 3}; // emptied first
        GmMapGetPortList(c.sourceWorld, &list);
        EXPECT_EQ(list, c.expect) << c.name;
    }
}

TEST(GmMapHelpersDeath, PortListArgumentsAreChecked) {
    gmmaptest::Scope scope;
    std::vector<uint32_t> list;
    // Worlds run from 0 to 8, so 9 is the first one refused.
    EXPECT_DEATH(GmMapGetPortList(9, &list), "sourceWorld < WORLDS");
    EXPECT_DEATH(GmMapGetPortList(0, nullptr), "portList");
}

// Computed values may differ by rounding and get the tolerant comparison; z is written as a
// constant and must be exactly 0. The index names the vertex when a check fails.
void ExpectVertex(const GmMapVertexUv& got, const GmMapVertexUv& expect, size_t index) {
    EXPECT_FLOAT_EQ(got.x, expect.x) << "vertex " << index;
    EXPECT_FLOAT_EQ(got.y, expect.y) << "vertex " << index;
    EXPECT_EQ(got.z, 0.0f) << "vertex " << index;
    EXPECT_FLOAT_EQ(got.u, expect.u) << "vertex " << index;
    EXPECT_FLOAT_EQ(got.v, expect.v) << "vertex " << index;
}

TEST(GmMapHelpers, TileGridGoesRowByRowFromTheTopWithSharedEdgeTexels) {
    // Two by two tiles of 4 x 8 texels over 0..14 wide: texel size 14 / 8; with the overlap
    // each tile spans 3 texels across and 7 down.
    const GmMapQuads overlap = GmMapTileGridGeometry({0, -20, 14, 0}, 2, 2, 4, 8, true);
    // The inset is half a texel: 0.5 / 4 = 0.125 across and 0.5 / 8 = 0.0625 down.
    const float s = 14.0f / 8.0f, u0 = 0.125f, u1 = 0.875f, v0 = 0.0625f, v1 = 0.9375f;
    // Four vertices a tile: top-left, bottom-left, top-right, bottom-right. The grid is 6 texels
    // or 10.5 wide, short of 14, and 14 texels or 24.5 high, past the 20 of the rectangle, because
    // the texel size comes from the width alone.
    const GmMapVertexUv expect[] = {
        {0, 0, 0, u0, v0},           {0, -7 * s, 0, u0, v1},      {3 * s, 0, 0, u1, v0},
        {3 * s, -7 * s, 0, u1, v1},  {3 * s, 0, 0, u0, v0},       {3 * s, -7 * s, 0, u0, v1},
        {6 * s, 0, 0, u1, v0},       {6 * s, -7 * s, 0, u1, v1},  {0, -7 * s, 0, u0, v0},
        {0, -14 * s, 0, u0, v1},     {3 * s, -7 * s, 0, u1, v0},  {3 * s, -14 * s, 0, u1, v1},
        {3 * s, -7 * s, 0, u0, v0},  {3 * s, -14 * s, 0, u0, v1}, {6 * s, -7 * s, 0, u1, v0},
        {6 * s, -14 * s, 0, u1, v1},
    };
    ASSERT_EQ(overlap.vertices.size(), std::size(expect));
    for (size_t i = 0; i < std::size(expect); ++i)
        ExpectVertex(overlap.vertices[i], expect[i], i);
    // Six indices for the whole grid, as the tiles share one quad's list.
    EXPECT_EQ(overlap.indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));

    // Without the overlap the tiles are whole: 256-texel tiles of a 512-wide plane meet at 256.
    const GmMapQuads whole = GmMapTileGridGeometry({0, -1024, 512, 0}, 2, 4, 256, 256, false);
    // Two by four tiles with four vertices each.
    ASSERT_EQ(whole.vertices.size(), 32u);
    ExpectVertex(whole.vertices[4], {256, 0, 0, 0.5f / 256, 0.5f / 256}, 4);
    // The last vertex is the bottom-right corner of the last tile: four rows of 256 reach down to
    // -1024.
    ExpectVertex(whole.vertices[31], {512, -1024, 0, 1 - 0.5f / 256, 1 - 0.5f / 256}, 31);
}

TEST(GmMapHelpers, EdgeFadeCoversOutsideAndFadesInsideTheInnerEdges) {
    // Centres of the first and last rows of a 32-row ramp.
    const float t0 = 0.5f / 32, t1 = 31.5f / 32;
    const GmMapQuads fade = GmMapEdgeFadeGeometry({10, -90, 110, -10}, 16, {0, -100, 120, 0});
    // One row for the inner corners, two for the far edges of the bands and one for the outer
    // corners. A band of 16 puts the top band's edge at -10 - 16 = -26 and the right band's at 110
    // - 16 = 94.
    const GmMapVertexUv expect[] = {
        {10, -10, 0, t0, t0},  {110, -10, 0, t0, t0}, {110, -90, 0, t0, t0},  {10, -90, 0, t0, t0},
        {10, -26, 0, t1, t1},  {110, -26, 0, t1, t1}, {94, -10, 0, t1, t1},   {94, -90, 0, t1, t1},
        {110, -74, 0, t1, t1}, {10, -74, 0, t1, t1},  {26, -90, 0, t1, t1},   {26, -10, 0, t1, t1},
        {0, 0, 0, t0, t0},     {120, 0, 0, t0, t0},   {120, -100, 0, t0, t0}, {0, -100, 0, t0, t0},
    };
    ASSERT_EQ(fade.vertices.size(), 16u);
    for (size_t i = 0; i < 16; ++i)
        ExpectVertex(fade.vertices[i], expect[i], i);
    ASSERT_EQ(fade.indices.size(), 48u);
    // Every triangle of the bands touches the inner edge and its band edge; every triangle of
    // the outer areas lies between the inner and the outer corners.
    for (size_t tri = 0; tri < 16; ++tri) {
        // Vertices are told apart by index: 0 to 3 are inner corners, 4 to 11 band edges, 12 to 15
        // outer corners.
        unsigned inner = 0, band = 0, outer = 0;
        for (size_t k = 0; k < 3; ++k) {
            const uint16_t index = fade.indices[tri * 3 + k];
            inner += index < 4;
            band += index >= 4 && index < 12;
            outer += index >= 12;
        }
        // The eight band triangles must come first in the index list, and no triangle may mix band
        // and outer vertices.
        if (tri < 8)
            EXPECT_TRUE(inner >= 1 && band >= 1 && outer == 0) << "band triangle " << tri;
        else
            EXPECT_TRUE(inner >= 1 && outer >= 1 && band == 0) << "outer triangle " << tri;
    }
}

// The builders create textures, materials and models, so this test runs on the GrRecorded fixture.
class GmMapHelpersModel : public GrRecorded {};

TEST_F(GmMapHelpersModel, ModelsHoldOneSubmodelPerTileAndFadesUpdateInPlace) {
    HGrTexture texture = GrTextureCreateColor(0xFF808080);
    const uint32_t op = 7, layer = 410;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr, 992, GR_SORT_DEFAULT);
    // The builder reads one material per tile, so the same handle is listed twice for the 2 by 1
    // grid.
    const HGrMaterial materials[2] = {material, material};
    HGrModel grid = GmMapBuildTileGridModel({0, -512, 1024, 0}, 2, 1, 512, 512, true, materials);
    ASSERT_TRUE(grid);
    // Submodel 1 exists only if the second tile got a geoset of its own.
    EXPECT_TRUE(IGrModelGetSubmodelGeometry(IGrModelFromHandle(grid), 1));
    HGrModel fade = GmMapBuildEdgeFade({10, -90, 110, -10}, 85, {0, -100, 120, 0}, nullptr);
    ASSERT_TRUE(fade);
    // Kept just to compare addresses after the update; it is not used to reach the object again.
    IGrIdObject* before = IGrModelGetSubmodelGeometry(IGrModelFromHandle(fade), 0);
    // Getting the same handle back shows that the model was updated, not rebuilt.
    EXPECT_EQ(GmMapBuildEdgeFade({20, -90, 110, -10}, 16, {0, -100, 120, 0}, fade), fade);
    // The new geoset is created while the model still holds the old one, so the two cannot share
    // an address and a difference proves the replacement.
    EXPECT_NE(IGrModelGetSubmodelGeometry(IGrModelFromHandle(fade), 0), before);
    HandleClose(fade);
    HandleClose(grid);
    HandleClose(material);
    HandleClose(texture);
}

} // namespace
