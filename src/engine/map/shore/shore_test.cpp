/*
 * Checks the shore layer at two levels. The strip tests call the geometry and wave functions
 * directly on chains made in memory, with the texture size filled in by hand. The layer tests run
 * on the GrRecorded fixture; two of them import byte bodies written by ShoreBody, then look at the
 * resulting chains, cell window and models. The expected numbers are worked out from the inputs,
 * so a change to strip width, wave shape or window reach has to be carried through here.
 */
#include "engine/map/shore/shoreint.h"

#include "engine/gr/grtest.h"
#include "engine/map/mapapi.h"
#include "engine/map/maptest.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace maptest;

namespace {

// Fields are in the order in which the body stores them, except that the point count is derived.
// Points are a flat list of x, y pairs, and name is an index into the name list.
struct ChainSpec {
    uint32_t flags;
    float height, opacity, frequency;
    std::vector<float> points;
    uint32_t name;
};

Bytes ShoreBody(const std::vector<ChainSpec>& chains, uint32_t version = SHORE_VERSION) {
    Bytes body;
    PutU32(&body, SHORE_MAGIC);
    PutU32(&body, version);
    PutU32(&body, uint32_t(chains.size()));
    for (const ChainSpec& c : chains) {
        PutU32(&body, c.flags);
        PutF32(&body, c.height);
        PutF32(&body, c.opacity);
        PutF32(&body, c.frequency);
        PutU32(&body, uint32_t(c.points.size() / 2));
        for (float f : c.points)
            PutF32(&body, f);
        PutU32(&body, c.name);
    }
    // The closing chunk is one tag byte and a four-byte length of zero, five bytes in all. The
    // truncation cases below rely on that size.
    body.push_back(SHORE_TAG_END);
    PutU32(&body, 0);
    return body;
}

// The written zero and the literal's own terminator end the list after one name, so index 0 is
// valid and 1 is the first index past the end.
const char16_t NAMES[] = u"shore\\surf.tga\0";

// Setting the texture size here spares the strip tests an image lookup. The box and frequency stay
// zero, so such a chain suits direct calls to ShoreStripGeometry but not the cell building.
ShoreChain Chain(std::vector<float> points, bool loop, uint32_t tw = 1280, uint32_t th = 256) {
    ShoreChain c{};
    c.loop = loop;
    c.opacity = 1;
    c.texWidth = tw;
    c.texHeight = th;
    c.texture = u"t";
    for (float f : points)
        c.points.Add(f);
    return c;
}

const float CELL[4] = {0, 0, 3072, 3072};

using ShoreLayer = GrRecorded;

} // namespace

TEST(ShoreStrip, AnOpenChainMakesPairsPerPointWithTransparentEnds) {
    ShoreChain chain = Chain({100, 100, 196, 100, 292, 100}, false);
    TArray<ShoreVertex> v;
    TArray<uint16_t> idx;
    ShoreStripGeometry(chain, CELL, &v, &idx);
    ASSERT_EQ(v.Count(), 6u);
    ASSERT_EQ(idx.Count(), 12u);
    // Each segment gives two triangles over the pairs at its ends: vertices 0 to 3 for the first,
    // 2 to 5 for the second. The middle pair is shared, so three points need only six vertices.
    const uint16_t expected[12] = {0, 3, 1, 0, 2, 3, 2, 5, 3, 2, 4, 5};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(idx[i], expected[i]) << i;
    // Inner vertices are the odd ones unless a winding swap moved them.
    uint32_t transparentInner = 0, opaqueInner = 0;
    // A z of -1 marks the inner edge. The colour 0x00FFFFFF has zero alpha, so only the middle
    // point's inner vertex should be opaque.
    for (const ShoreVertex& p : v) {
        if (p.z == -1.0f) {
            (p.color == 0x00FFFFFF ? transparentInner : opaqueInner)++;
            continue;
        }
        EXPECT_EQ(p.color, 0x00FFFFFFu) << "outer edges are transparent";
    }
    EXPECT_EQ(transparentInner, 2u) << "the first and last points of an open chain";
    EXPECT_EQ(opaqueInner, 1u);
    // The width is the largest distance from the line y = 100 among the vertices at z = -0.5. The
    // last point lies two segments along, so the largest u is 2 x 112 / 1280 = 0.175.
    float width = 0, lastU = 0;
    for (const ShoreVertex& p : v) {
        if (p.z == -0.5f)
            width = std::max(width, std::fabs(p.y - 100));
        lastU = std::max(lastU, p.u);
    }
    EXPECT_NEAR(width, 219.43f, 0.01f) << "256 x 96 / 112";
    EXPECT_NEAR(lastU, 2 * 0.0875f, 1e-6f) << "each 96-unit segment advances 112 / 1280";
}

TEST(ShoreStrip, AClosedChainJoinsItsLastPointToItsFirst) {
    ShoreChain chain = Chain({100, 100, 500, 100, 300, 400}, true);
    TArray<ShoreVertex> v;
    TArray<uint16_t> idx;
    ShoreStripGeometry(chain, CELL, &v, &idx);
    // Three segments of six indices make 18. The first point gets a second pair at the end, which
    // gives four pairs, or eight vertices.
    EXPECT_EQ(idx.Count(), 18u) << "three segments";
    EXPECT_EQ(v.Count(), 8u) << "three pairs and the closing pair";
    for (const ShoreVertex& p : v) {
        if (p.z == -1.0f) {
            EXPECT_EQ(p.color, 0xFFFFFFFFu) << "a loop has no transparent ends";
        }
    }
    TArray<ShoreVertex> none;
    TArray<uint16_t> noIdx;
    // This is the next cell along x; all three points have x below 3072, so no segment can begin
    // there.
    const float elsewhere[4] = {3072, 0, 6144, 3072};
    ShoreStripGeometry(chain, elsewhere, &none, &noIdx);
    EXPECT_EQ(none.Count(), 0u) << "no point starts a segment in the cell";
}

TEST(ShoreStrip, WavesRollUpAndFade) {
    // At phase 0.5 the strip is furthest along, 1.0625 - 1 = 0.0625. At 0.25 the sine of 45
    // degrees gives about -0.249, while the opacity has covered only 1/256 of its way from 0.5 to
    // 0.9. Phase 1 returns to that same v with no opacity left.
    const struct {
        float phase, alpha, v;
    } cases[] = {
        {0.5f, 0.9f, 0.0625f},
        {0, 0.5f, -1},
        {0.25f, 0.5f + 0.4f / 256, 0.0625f * 0 + std::sin(0.25f * float(M_PI)) * 1.0625f - 1},
        {1, 0, std::cos(float(M_PI) / 4) * 1.0625f - 1}};
    for (const auto& c : cases) {
        float alpha = 0, v = 0;
        ShoreWave(c.phase, &alpha, &v);
        EXPECT_NEAR(alpha, c.alpha, 1e-5f) << c.phase;
        EXPECT_NEAR(v, c.v, 1e-5f) << c.phase;
    }
    float alpha = 0, v = 0;
    ShoreWave(0.5f, &alpha, &v);
    // 0.9 x 255 is 229.5, which the conversion cuts to 229. Phase 0.5 is the one AnimateCell gives
    // to chains without a period.
    EXPECT_EQ(unsigned(alpha * 255), 229u) << "a still chain shows alpha byte 229";
}

TEST_F(ShoreLayer, ImportKeepsChainsAndRefusesBrokenOnes) {
    const float rect[4] = {0, 0, 6144, 6144};
    // The smallest and largest coordinates come from different points, so taking the box from the
    // first or last point alone would fail.
    const Bytes good = ShoreBody({{1, 5, 0.5f, 2, {10, 20, 30, 5, 0, 40}, 0}});
    Shore* shore = ShoreImport(rect, uint32_t(good.size()), good.data(), NAMES);
    ASSERT_TRUE(shore);
    ASSERT_EQ(shore->chains.Count(), 1u);
    const ShoreChain& c = *shore->chains[0];
    EXPECT_EQ(c.loop, 1u);
    EXPECT_EQ(c.texture, u"shore\\surf.tga");
    EXPECT_EQ(c.box[0], 0.0f);
    EXPECT_EQ(c.box[1], 5.0f);
    EXPECT_EQ(c.box[2], 30.0f);
    EXPECT_EQ(c.box[3], 40.0f);
    ShoreDestroy(shore);
    Bytes cut = good;
    // Nine bytes are the five of the closing chunk and the four of the name index, so the chain
    // itself is incomplete. Removing only five, as below, leaves the chain whole and takes just
    // the closing chunk.
    cut.resize(cut.size() - 9);
    Bytes noEnd = good;
    noEnd.resize(noEnd.size() - 5);
    // Each body breaks a single rule and is otherwise well formed, so a null result points at the
    // check that is named.
    const struct {
        const char* what;
        Bytes body;
    } cases[] = {
        {"opacity 1.5", ShoreBody({{0, 0, 1.5f, 0, {0, 0, 1, 1}, 0}})},
        {"negative opacity", ShoreBody({{0, 0, -0.1f, 0, {0, 0, 1, 1}, 0}})},
        {"one point", ShoreBody({{0, 0, 1, 0, {0, 0}, 0}})},
        {"texture name past the list", ShoreBody({{0, 0, 1, 0, {0, 0, 1, 1}, 1}})},
        {"version 2", ShoreBody({}, 2)},
        {"chain cut short", cut},
        {"no end chunk", noEnd},
    };
    for (const auto& k : cases)
        EXPECT_EQ(ShoreImport(rect, uint32_t(k.body.size()), k.body.data(), NAMES), nullptr)
            << k.what;
}

TEST_F(ShoreLayer, TheWindowFollowsTheCameraAndKeepsTheCellsBothWindowsHold) {
    // Thirty columns leave the window free to move along x, while three rows are fewer than its
    // reach, so its y range stays 0 to 3 throughout.
    const float rect[4] = {0, 0, 30 * 3072, 3 * 3072};
    // A chain in column 18 (kept by both windows) and one in column 25 (entering).
    const Bytes body = ShoreBody({{0, 0, 1, 1, {18 * 3072 + 100, 100, 18 * 3072 + 300, 200}, 0},
                                  {0, 0, 1, 1, {25 * 3072 + 100, 100, 25 * 3072 + 300, 200}, 0}});
    Shore* shore = ShoreImport(rect, uint32_t(body.size()), body.data(), NAMES);
    ASSERT_TRUE(shore);
    // Both positions lie 10 units inside their column, and the step between them shifts the window
    // by exactly one: column 15 leaves and column 25 enters.
    const float at20[3] = {20 * 3072 + 10, 10, 0}, at21[3] = {21 * 3072 + 10, 10, 0};
    ShoreUpdate(shore, 0.1f, 0, at20);
    const int32_t first[4] = {15, 0, 25, 3};
    EXPECT_TRUE(std::equal(first, first + 4, shore->m_grid.window));
    // The handle is remembered because a rebuilt cell would also have a model; only the same
    // handle proves that the cell was moved rather than made again.
    HandleRec* kept = ShoreCellAt(&shore->m_grid, 18, 0).modelA;
    ASSERT_TRUE(kept);
    EXPECT_EQ(shore->chains[0]->texWidth, 128u) << "no texture file: 128 x 128";
    ShoreUpdate(shore, 0.1f, 0, at21);
    const int32_t second[4] = {16, 0, 26, 3};
    EXPECT_TRUE(std::equal(second, second + 4, shore->m_grid.window));
    EXPECT_EQ(ShoreCellAt(&shore->m_grid, 18, 0).modelA, kept) << "a kept cell keeps its model";
    EXPECT_TRUE(ShoreCellAt(&shore->m_grid, 25, 0).modelA) << "the entering column is built";
    // This jump leaves no overlap with the previous window, so every old cell is released. Column
    // 2 minus 5 is cut to 0, and 2 plus 5 gives the exclusive end 7.
    const float at2[3] = {2 * 3072 + 10, 10, 0};
    ShoreUpdate(shore, 0.1f, 0, at2);
    EXPECT_EQ(shore->m_grid.window[0], 0) << "the window starts at column 0";
    EXPECT_EQ(shore->m_grid.window[2], 7);
    ShoreDestroy(shore);
}

TEST_F(ShoreLayer, LightColoursTheStripsAndIsClamped) {
    const float rect[4] = {0, 0, 3072, 3072};
    Shore* shore = ShoreCreate(rect);
    const float down[3] = {0, 0, 1}, up[3] = {0, 0, -1};
    const uint8_t diffuse[3] = {255, 128, 0}, ambient[3] = {0, 0, 51};
    // Red is 255 x 0.5 = 127.5, cut to 127; green is 128 x 0.5 = 64; blue has no diffuse part and
    // takes its 51 from the ambient colour.
    ShoreSetLight(shore, down, diffuse, 0.5f, ambient, 1.0f);
    EXPECT_EQ(shore->color[0], 127);
    EXPECT_EQ(shore->color[1], 64);
    EXPECT_EQ(shore->color[2], 51);
    // The reversed direction makes red -255 before the clamp. The last call reaches 1020, which
    // must stop at 255 and not wrap in the byte.
    ShoreSetLight(shore, up, diffuse, 1.0f, ambient, 4.0f);
    EXPECT_EQ(shore->color[0], 0) << "below zero is clamped";
    ShoreSetLight(shore, down, diffuse, 4.0f, ambient, 0);
    EXPECT_EQ(shore->color[0], 255) << "past the top is clamped";
    ShoreDestroy(shore);
}

TEST(ShoreDeathTest, ALayerMustBeGiven) {
    const float eye[3] = {};
    // The pattern is matched against the output of the dying process, so the test needs a build in
    // which ASSERTMSG stops the program and prints its text.
    EXPECT_DEATH(ShoreUpdate(nullptr, 0, 0, eye), "shore");
}
