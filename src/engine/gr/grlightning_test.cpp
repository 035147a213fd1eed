/*
 * Checks lightning effects by driving them through their handle functions and then reading the
 * effect object's public arrays. Each test makes its effect through the fixture, adds endpoints,
 * steps GrLightningUpdate and compares bolts, vertices, colours or refusals with values worked out
 * by hand. Source timers begin at a random point, so tests that need an exact bolt count overwrite
 * the timer before updating.
 */
#include "engine/gr/grlightning.h"

#include "base/rtl/rand.h"
#include "engine/gr/grtest.h"

#include <set>
#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace grlightning_test {

namespace {

// Mirrors the vertex layout Fill writes, so the buffer can be read back field by field.
struct Vertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

// A zero extent puts bolt ends exactly on the given position, which keeps the expected coordinates
// free of random offsets.
const GrRange POINT = {0, 0};

class GrLightningTest : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        // A fixed seed makes the random draws repeat from run to run.
        RandomCrtSeed(11);
    }
    void TearDown() override {
        // Effects are closed while the base fixture is still set up.
        for (HGrLightning lightning : m_effects)
            HandleClose(lightning);
        GrRecorded::TearDown();
    }
    // Jitter rate, scroll rate and flags are 0, so paths hold still and texture coordinates start
    // at 0. The texture length is 2. Equal lifetime bounds give every bolt the same life.
    CIGrLightning* Make(uint32_t segments, GrRange lifetime = {10, 10}, float halfWidth = 0.5f) {
        HGrLightning lightning =
            GrLightningCreate(0, lifetime, 0, segments, 0, 2, halfWidth, 0.1f, 0);
        m_effects.push_back(lightning);
        return IGrLightningFromHandle(lightning);
    }
    HGrLightning Last() { return m_effects.back(); }
    void Fill(CIGrLightning* effect, std::vector<Vertex>* vertices,
              std::vector<uint16_t>* indices) {
        vertices->resize(effect->GetVertexCount());
        indices->resize(effect->GetIndexCount());
        // Starts at a value Fill does not write, so the check below proves it was set to 0. The
        // null matrices put the eye at the origin.
        uint32_t transformed = 9;
        effect->Fill(uint32_t(vertices->size()), vertices->data(), GR_LIGHTNING_VERTEX_FVF,
                     uint32_t(indices->size()), indices->data(), nullptr, nullptr, &transformed, 0);
        EXPECT_EQ(transformed, 0u);
    }

    std::vector<HGrLightning> m_effects;
};

TEST_F(GrLightningTest, OneBoltFillsWorkedVertices) {
    CIGrLightning* effect = Make(1);
    const float from[3] = {0, 0, 3}, to[3] = {4, 0, 3};
    GrLightningAddSource(Last(), GR_LIGHTNING_SHAPE_SPHERE, 0.5f, POINT, from, 1);
    GrLightningAddTarget(Last(), GR_LIGHTNING_SHAPE_SPHERE, POINT, to);
    // From 0, a step of 0.75 passes the 0.5 period once and leaves 0.25, hence exactly one bolt.
    effect->m_sources[0].timer = 0;
    GrLightningUpdate(Last(), 0.75f, 1, 1);
    ASSERT_EQ(effect->m_bolts.Count(), 1u);
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    Fill(effect, &vertices, &indices);
    // Seen from the origin the ribbon spreads along -y; texture steps of (4 / 2) / 2.
    const Vertex expected[4] = {
        {0, 0, 3, 0xFFFFFFFF, 0, 0.5f},
        {2, -0.5f, 3, 0xFFFFFFFF, 1, 0},
        {2, 0.5f, 3, 0xFFFFFFFF, 1, 1},
        {4, 0, 3, 0xFFFFFFFF, 2, 0.5f},
    };
    ASSERT_EQ(vertices.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(vertices[i].x, expected[i].x, 1e-5f) << "vertex " << i;
        EXPECT_NEAR(vertices[i].y, expected[i].y, 0.01f) << "vertex " << i;
        EXPECT_NEAR(vertices[i].z, expected[i].z, 1e-5f) << "vertex " << i;
        EXPECT_EQ(vertices[i].color, expected[i].color) << "vertex " << i;
        EXPECT_FLOAT_EQ(vertices[i].u, expected[i].u) << "vertex " << i;
        EXPECT_EQ(vertices[i].v, expected[i].v) << "vertex " << i;
    }
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    EXPECT_EQ(effect->m_bound.m_sphereRadius, 0) << "a bolt fired now is bounded next update";
    // No time passes and no source is enabled, so this call only rebuilds the bound; its centre
    // lies midway between x = 0 and x = 4.
    GrLightningUpdate(Last(), 0, 0, 1);
    EXPECT_FLOAT_EQ(effect->m_bound.center[0], 2);
}

TEST_F(GrLightningTest, FiringFollowsTheSourceTimer) {
    CIGrLightning* effect = Make(4);
    const float at[3] = {0, 0, 0}, far[3] = {0, 5, 0};
    GrLightningAddSource(Last(), GR_LIGHTNING_SHAPE_DISC, 0.25f, {0, 1}, at, 3);
    GrLightningAddTarget(Last(), GR_LIGHTNING_SHAPE_HEMISPHERE, {0.5f, 1}, far);
    GrLightningAddTarget(Last(), GR_LIGHTNING_SHAPE_SPHERE, {0, 1}, far);
    struct Case {
        float timer, seconds;
        // With a period of 0.25: 0 + 1 fires three times because the final 0.25 only equals the
        // period; 0.1 + 1 fires four times and leaves 0.1; 5 seconds are cut to 1, giving three
        // again; 0.25 + 1 fires four times.
        uint32_t bolts;
    } cases[] = {{0, 1, 3}, {0.1f, 1, 4}, {0, 5, 3}, {0.25f, 1, 4}};
    for (const Case& c : cases) {
        // Clearing the list by hand would lose the path buffers, so they go back to the pool
        // first, as the update does for expired bolts.
        for (const GrLightningBolt& bolt : effect->m_bolts)
            effect->m_pointPool.Add(bolt.points);
        effect->m_bolts.SetCount(0);
        effect->m_sources[0].timer = c.timer;
        GrLightningUpdate(Last(), c.seconds, 1, 3);
        EXPECT_EQ(effect->m_bolts.Count(), c.bolts) << c.timer << " + " << c.seconds;
    }
    std::set<uint32_t> struck;
    for (int i = 0; i < 20; ++i)
        GrLightningUpdate(Last(), 1, 1, 3);
    for (const GrLightningBolt& bolt : effect->m_bolts)
        struck.insert(bolt.target);
    EXPECT_EQ(struck, (std::set<uint32_t>{0, 1})) << "both allowed targets are struck";
    // Four segments make (4 + 1) * 2 = 10 vertices and 4 * 6 = 24 indices per bolt.
    EXPECT_EQ(effect->GetVertexCount(), effect->m_bolts.Count() * 10);
    EXPECT_EQ(effect->GetIndexCount(), effect->m_bolts.Count() * 24);
    GrLightningUpdate(Last(), 1, 1, 1);
    // Fire appends, so the top entry is a bolt from the latest update, when only target 0 was
    // enabled.
    EXPECT_EQ(effect->m_bolts.Top()->target, 0u) << "a disabled target is not struck";
}

TEST_F(GrLightningTest, MovingEndpointsCarryTheirBoltEnds) {
    CIGrLightning* effect = Make(2);
    const float a[3] = {0, 0, 0}, b[3] = {0, 4, 0};
    GrLightningAddSource(Last(), GR_LIGHTNING_SHAPE_SPHERE, 0.5f, POINT, a, 1);
    GrLightningAddTarget(Last(), GR_LIGHTNING_SHAPE_SPHERE, POINT, b);
    GrLightningUpdate(Last(), 1, 1, 1);
    ASSERT_GT(effect->m_bolts.Count(), 0u);
    const float moved[3] = {1, 0, 0};
    GrLightningSetSource(Last(), 0, GR_LIGHTNING_SHAPE_SPHERE, 0.5f, POINT, moved, 1);
    for (const GrLightningBolt& bolt : effect->m_bolts) {
        // Only the start follows the source; the end stays on the target.
        EXPECT_EQ(bolt.start[0], 1);
        EXPECT_EQ(bolt.end[0], 0);
        EXPECT_EQ(bolt.end[1], 4);
    }
    // A period of 0 from content would never leave the firing loop: it is floored.
    GrLightningSetSource(Last(), 0, GR_LIGHTNING_SHAPE_SPHERE, 0, POINT, moved, 1);
    EXPECT_EQ(effect->m_sources[0].period, 0.01f);
    GrLightningUpdate(Last(), 1, 1, 1);
    // One second at the 0.01 floor is about a hundred firings; 90 leaves room for rounding in the
    // timer.
    EXPECT_GT(effect->m_bolts.Count(), 90u);
}

TEST_F(GrLightningTest, BoltsLiveThroughTheirLastInstant) {
    CIGrLightning* effect = Make(1, {0.5f, 0.5f});
    const float a[3] = {0, 0, 0}, b[3] = {0, 4, 0};
    GrLightningAddSource(Last(), GR_LIGHTNING_SHAPE_SPHERE, 0.5f, POINT, a, 1);
    GrLightningAddTarget(Last(), GR_LIGHTNING_SHAPE_SPHERE, POINT, b);
    // 0.5 + 0.25 passes the period once. Later updates pass a source mask of 0, so this stays the
    // only bolt while it ages.
    effect->m_sources[0].timer = 0.5f;
    GrLightningUpdate(Last(), 0.25f, 1, 1);
    ASSERT_EQ(effect->m_bolts.Count(), 1u);
    EXPECT_NE(GrLightningUpdate(Last(), 0.5f, 0, 1), 0u) << "age equal to lifetime is drawn";
    EXPECT_EQ(GrLightningUpdate(Last(), 0.001f, 0, 1), 0u);
    EXPECT_EQ(effect->m_pointPool.Count(), 1u) << "its points wait for the next bolt";
}

TEST_F(GrLightningTest, ColorRampSamples) {
    CIGrLightning* effect = Make(1, {0.1f, 0.2f});
    const float times[2] = {0, 0.2f};
    const uint32_t colors[2] = {0xFF000000, 0x00FF00FF};
    GrLightningSetColorRamp(Last(), 2, times, colors);
    // min(16, floor(12) + 1) = 13 samples, 60 per second.
    ASSERT_EQ(effect->m_colorTable.Count(), 13u);
    EXPECT_EQ(effect->m_colorTable[0], 0xFF000000u);
    // Sample 6 is taken at 6 / 60 = 0.1 s, the middle of the ramp, where each byte is 127.5 and
    // becomes 0x80.
    EXPECT_EQ(effect->m_colorTable[6], 0x80800080u) << "half way, each byte rounded";
    EXPECT_EQ(effect->m_colorTable[12], 0x00FF00FFu);
    // A single key needs no sampling: one entry, and a rate of 0 so that any age maps to it.
    GrLightningSetColorRamp(Last(), 1, times, colors);
    EXPECT_EQ(effect->m_colorTable.Count(), 1u);
    EXPECT_EQ(effect->m_samplesPerSecond, 0);
}

TEST_F(GrLightningTest, ContentDataIsRefused) {
    EXPECT_FALSE(GrLightningCreate(0, {2, 1}, 0, 4, 0, 1, 1, 1, 0)) << "reversed lifetime";
    EXPECT_FALSE(GrLightningCreate(0, {1, 2}, 0, 0, 0, 1, 1, 1, 0)) << "no segments";
    // 40000 segments would need 80002 vertices for a single bolt.
    EXPECT_FALSE(GrLightningCreate(0, {1, 2}, 0, 40000, 0, 1, 1, 1, 0)) << "past 16 bits";
    Make(100);
    const float at[3] = {0, 0, 0};
    EXPECT_EQ(GrLightningAddSource(Last(), 3, 1, POINT, at, 1), GR_LIGHTNING_NONE);
    EXPECT_EQ(GrLightningAddSource(Last(), 0, 1, {2, 1}, at, 1), GR_LIGHTNING_NONE);
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(GrLightningAddTarget(Last(), 0, POINT, at), i);
    EXPECT_EQ(GrLightningAddTarget(Last(), 0, POINT, at), GR_LIGHTNING_NONE) << "a 33rd target";

    CIGrLightning* effect = IGrLightningFromHandle(Last());
    // The refused sources took no index, so this one is source 0, and its mask allows only the
    // last target.
    GrLightningAddSource(Last(), 0, 0.001f, POINT, at, 0x80000000);
    GrLightningUpdate(Last(), 1, 1, 0xFFFFFFFF);
    ASSERT_GT(effect->m_bolts.Count(), 0u);
    EXPECT_EQ(effect->m_bolts[0].target, 31u) << "the 32nd target can be struck";
    // Six updates at the floored period ask for about 600 bolts, and none expires within the 10
    // second lifetime, so the vertex limit decides: 324 * 202 = 65448 fits, while a 325th bolt
    // would make 65650.
    for (int i = 0; i < 5; ++i)
        GrLightningUpdate(Last(), 1, 1, 0xFFFFFFFF);
    EXPECT_EQ(effect->m_bolts.Count(), 324u) << "202 vertices a bolt within 65,536";
    EXPECT_LE(effect->GetVertexCount(), 65536u);
}

} // namespace

} // namespace grlightning_test
