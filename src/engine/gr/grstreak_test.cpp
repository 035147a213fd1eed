#include "engine/gr/grstreak.h"

#include "engine/gr/grtest.h"

#include <vector>

// Its own namespace, so batch-compiled test files never share helper names.
namespace grstreak_test {

namespace {

struct Vertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

class GrStreakTest : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        m_streak = GrStreakCreate(0);
    }
    void TearDown() override {
        HandleClose(m_streak);
        GrRecorded::TearDown();
    }
    CIGrStreak* Streak() { return IGrStreakFromHandle(m_streak); }
    void Step(uint32_t emitter, float seconds, float x) {
        const float a[3] = {x, 0, 0}, b[3] = {x, 1, 0}, still[3] = {0, 0, 0};
        GrStreakUpdateEmitter(m_streak, emitter, seconds, a, still, b, still);
    }
    void Fill(std::vector<Vertex>* vertices, std::vector<uint16_t>* indices, uint32_t flags = 0) {
        vertices->resize(Streak()->GetVertexCount());
        indices->resize(Streak()->GetIndexCount());
        uint32_t transformed = 9;
        Streak()->Fill(uint32_t(vertices->size()), vertices->data(), GR_STREAK_VERTEX_FVF,
                       uint32_t(indices->size()), indices->data(), nullptr, nullptr, &transformed,
                       flags);
        EXPECT_EQ(transformed, 0u);
    }

    HGrStreak m_streak = nullptr;
};

TEST_F(GrStreakTest, OneTrailFillsWorkedVertices) {
    const uint32_t e = GrStreakAddEmitter(m_streak, 1, 0.5f, 1, 0);
    const uint32_t color = 0x80FF0000;
    GrStreakSetEmitterColor(m_streak, e, &color);
    Step(e, 0.25f, 0);
    Step(e, 0.5f, 1);
    // The drop at s = 0.5 between the edge at rest and the edge at x = 1: h = 0.15625, so
    // the curve's weights are -0.09375, 0.6875 and 0.40625.
    const Vertex expected[6] = {
        {0, 0, 0, 0x40FF0000, 0.5f, 0},
        {0, 1, 0, 0x40FF0000, 0.5f, 1},
        {0.40625f, 0, 0, 0x60FF0000, 0.75f, 0},
        {0.40625f, 1, 0, 0x60FF0000, 0.75f, 1},
        {1, 0, 0, 0x80FF0000, 1, 0},
        {1, 1, 0, 0x80FF0000, 1, 1},
    };
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    Fill(&vertices, &indices);
    ASSERT_EQ(vertices.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(vertices[i].x, expected[i].x) << "vertex " << i;
        EXPECT_FLOAT_EQ(vertices[i].y, expected[i].y) << "vertex " << i;
        EXPECT_EQ(vertices[i].color, expected[i].color) << "vertex " << i;
        EXPECT_FLOAT_EQ(vertices[i].u, expected[i].u) << "vertex " << i;
        EXPECT_EQ(vertices[i].v, expected[i].v) << "vertex " << i;
    }
    EXPECT_EQ(indices, (std::vector<uint16_t>{0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3}));
    Fill(&vertices, &indices, GR_DRAW_HALF_BRIGHT);
    EXPECT_EQ(vertices[5].color, 0x407F0000u) << "half-bright draws halve every channel";
}

TEST_F(GrStreakTest, RingsAndClocks) {
    const uint32_t e = GrStreakAddEmitter(m_streak, 0.5f, 0.125f, 1, 0);
    EXPECT_EQ(Streak()->m_emitters[e]->capacity, 7u);
    Step(e, 0.1f, 0);
    EXPECT_EQ(Streak()->GetVertexCount(), 2u) << "only the head after a short first step";
    EXPECT_EQ(Streak()->GetIndexCount(), 0u);

    const uint32_t slow = GrStreakAddEmitter(m_streak, 1, 0.1f, 1, 0);
    Step(slow, 0.05f, 0);
    Step(slow, 10, 5);
    const uint32_t count = Streak()->m_emitters[slow]->count;
    EXPECT_GE(count, 10u) << "a long step drops about one lifetime of points";
    EXPECT_LE(count, 12u);

    const uint32_t distance = GrStreakAddEmitter(m_streak, 1, 0.1f, 1, GR_STREAK_DISTANCE_CLOCK);
    Step(distance, 0.05f, 3);
    for (int i = 0; i < 5; ++i)
        Step(distance, 1, 3);
    GrStreakEmitter* still = Streak()->m_emitters[distance];
    EXPECT_EQ(still->count, 2u) << "the first head and the current one";
    EXPECT_EQ(still->texClock, 0) << "an edge at rest drops nothing";
    EXPECT_EQ(still->At(0).life, 1.0f) << "and ages nothing";
    EXPECT_EQ(Streak()->m_totalSegments, 1u + count + 2u);
}

TEST_F(GrStreakTest, FadingToTheOldestPoint) {
    const uint32_t fading = GrStreakAddEmitter(m_streak, 1, 0.25f, 1, 0);
    const uint32_t solid = GrStreakAddEmitter(m_streak, 1, 0.25f, 1, GR_STREAK_CONSTANT_ALPHA);
    for (float x = 0; x < 3; x += 0.5f) {
        Step(fading, 0.25f, x);
        Step(solid, 0.25f, x);
    }
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    Fill(&vertices, &indices);
    const uint32_t second = 2 * Streak()->m_emitters[fading]->count;
    EXPECT_EQ(vertices[0].color >> 24, 0u) << "the oldest point has faded out";
    EXPECT_EQ(vertices[second - 1].color >> 24, 0xFFu) << "the head is whole";
    EXPECT_EQ(vertices[second].color >> 24, 0xFFu) << "a constant-alpha trail keeps it";
}

TEST_F(GrStreakTest, RefusalsAndBounds) {
    struct Case {
        float lifeTime, dropPeriod;
    } cases[] = {{0, 0.1f}, {1, 0}, {-1, 0.1f}, {1, -0.5f}, {1e6f, 1e-3f}};
    for (const Case& c : cases)
        EXPECT_EQ(GrStreakAddEmitter(m_streak, c.lifeTime, c.dropPeriod, 1, 0),
                  GR_STREAK_NO_EMITTER)
            << c.lifeTime << " / " << c.dropPeriod;
    EXPECT_EQ(GrStreakAddEmitter(m_streak, 16381.5f, 0.5f, 1, 0), 0u) << "32,766 points fit";
    EXPECT_EQ(GrStreakAddEmitter(m_streak, 1, 1, 1, 0), GR_STREAK_NO_EMITTER)
        << "one more does not";

    HGrStreak other = GrStreakCreate(0);
    CIGrStreak* ptr = IGrStreakFromHandle(other);
    GrStreakAddEmitter(other, 1, 0.5f, 1, 0);
    ptr->m_bound.m_sphereRadius = 5;
    GrStreakUpdateBounds(other);
    EXPECT_EQ(ptr->m_bound.m_sphereRadius, 0) << "no update yet: no bound";
    const float a[3] = {0, 0, 0}, b[3] = {2, 0, 0}, still[3] = {0, 0, 0};
    GrStreakUpdateEmitter(other, 0, 0.1f, a, still, b, still);
    GrStreakUpdateBounds(other);
    EXPECT_FLOAT_EQ(ptr->m_bound.center[0], 1);
    HandleClose(other);
}

} // namespace

} // namespace grstreak_test
