/*
 * Checks the ribbon geometry, time labels and content extent without a device. Small cases compare
 * counts and hand-worked corners, long pseudo-random series compare a hash of the exact bytes, and
 * growing series compare ScoreSeriesExtend with a whole ScoreSeriesBuild after each step. The
 * counts come first because the later tests rest on the same rule: n visible samples give 3n - 2
 * vertices and three indices for each vertex after the second. The tests share only constants and
 * one helper, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hv/ui/game/score/scoregeom.h"

namespace {

// A height of 267 makes y = 12 + value.
constexpr float HEIGHT = 267;
constexpr float WIDTH = 512;

struct XY {
    float x, y;
};

// Positions are compared within 1e-4 because the expected values are rounded to five decimals.
// Exact bits are the business of the hash and extension tests.
void ExpectVertices(const std::vector<ScoreVertex>& got, const std::vector<XY>& want,
                    const char* name) {
    // A failed ASSERT leaves only this helper, which keeps the loop from reading past the shorter
    // vector. The calling test goes on to its next check.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-4f) << name << ", vertex " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-4f) << name << ", vertex " << i;
        EXPECT_EQ(got[i].z, 0) << name;
        EXPECT_EQ(got[i].u, 0) << name;
    }
}

TEST(ScoreGeom, CountsFollowTheSamplesAndTheFrameWidth) {
    struct Case {
        uint32_t samples, first;
        float width;
        uint32_t vertices, indices;
    } cases[] = {
        {0, 0, 512, 0, 0},           {1, 0, 512, 0, 0},
        {2, 0, 512, 4, 6},           {3, 0, 512, 7, 15},
        {3, 2, 512, 0, 0},           {3, 1, 512, 4, 6},
        {10000, 0, 512, 1534, 4596}, {10000, 9000, 512, 1534, 4596},
        {100, 0, 10.7f, 28, 78},     {5, 0, 1, 1, 0},
    };
    for (const Case& c : cases) {
        const uint32_t vertices = ScoreSeriesVertexCount(c.samples, c.first, c.width);
        EXPECT_EQ(vertices, c.vertices) << c.samples << " samples from " << c.first;
        EXPECT_EQ(ScoreSeriesIndexCount(vertices), c.indices) << c.samples << " samples";
    }
}

// In the rising case the last segment runs (2.1333, 30) and is 30.0758 long. Its half-width offset
// is therefore 1.5 x 30 / 30.0758 = 1.49622 in x and 1.5 x 2.1333 / 30.0758 = 0.1064 in y, which
// puts vertex 4 at (1.49622, 11.8936). Vertex 3 is the inner corner, where the upper edges of both
// segments meet. A falling bend swaps the sides, so its later triangles start from vertex 2
// instead of 4.
TEST(ScoreGeom, StraightJointsAndBevelledBendsAgainstHandComputedVertices) {
    // Three samples end at x = d, not 2d: the opening pair of vertices and the first joint share x
    // = 0.
    const float d = 32.0f / 15.0f;
    struct Case {
        const char* name;
        std::vector<uint32_t> values;
        std::vector<XY> vertices;
        std::vector<uint16_t> indices;
    } cases[] = {
        {"flat",
         {0, 0, 0},
         {{0, 13.5f}, {0, 10.5f}, {0, 10.5f}, {0, 13.5f}, {0, 10.5f}, {d, 10.5f}, {d, 13.5f}},
         {1, 0, 3, 1, 3, 2, 2, 3, 4, 4, 3, 6, 4, 6, 5}},
        {"rising: the inner corner above, the bevel below",
         {0, 0, 30},
         {{0, 13.5f},
          {0, 10.5f},
          {0, 10.5f},
          {-1.39712f, 13.5f},
          {1.49622f, 11.8936f},
          {3.53045f, 40.5f},
          {0.63711f, 42.1064f}},
         {1, 0, 3, 1, 3, 2, 2, 3, 4, 4, 3, 6, 4, 6, 5}},
        {"falling: the inner corner below, the bevel above",
         {30, 30, 0},
         {{0, 43.5f},
          {0, 40.5f},
          {-1.39712f, 40.5f},
          {0, 43.5f},
          {1.49622f, 42.1064f},
          {0.63711f, 11.8936f},
          {3.53045f, 13.5f}},
         {1, 0, 3, 1, 3, 2, 2, 3, 4, 2, 4, 6, 2, 6, 5}},
    };
    for (const Case& c : cases) {
        std::vector<ScoreVertex> vertices;
        std::vector<uint16_t> indices;
        ASSERT_TRUE(ScoreSeriesBuild(c.values, 0, WIDTH, HEIGHT, &vertices, &indices)) << c.name;
        ExpectVertices(vertices, c.vertices, c.name);
        EXPECT_EQ(indices, c.indices) << c.name;
    }
}

// Scroll 64 skips 64 / 2 = 32 of the 40 samples, so 8 remain and give 22 vertices. Scroll 78
// leaves a single sample, which is too few for a ribbon.
TEST(ScoreGeom, ScrolledSeriesStartsAtTheOffsetAndTooFewSamplesDrawNothing) {
    std::vector<uint32_t> values(40, 100);
    std::vector<ScoreVertex> vertices;
    std::vector<uint16_t> indices;
    ASSERT_TRUE(ScoreSeriesBuild(values, 64, WIDTH, HEIGHT, &vertices, &indices));
    EXPECT_EQ(vertices.size(), 3u * (40 - 32) - 2);
    EXPECT_FLOAT_EQ(vertices[2].x, 64) << "the first joint sits at the scroll offset";
    EXPECT_EQ(indices.size(), ScoreSeriesIndexCount(uint32_t(vertices.size())));
    for (uint16_t index : indices)
        EXPECT_LT(index, vertices.size());
    // One or two samples from the first visible one: nothing.
    EXPECT_FALSE(ScoreSeriesBuild(values, 78, WIDTH, HEIGHT, &vertices, &indices));
    EXPECT_FALSE(ScoreSeriesBuild({5}, 0, WIDTH, HEIGHT, &vertices, &indices));
    // The vectors held 22 vertices and their indices after the first build, so empty vectors here
    // show that a refused build also clears old output.
    EXPECT_TRUE(vertices.empty());
    EXPECT_TRUE(indices.empty());
}

TEST(ScoreGeom, WideHistoryIsCutAtTheFrameWidth) {
    std::vector<uint32_t> values(10000);
    // Neighbouring values either rise by 37 or drop by 219 at the wrap, so gentle and steep
    // segments alternate in changing runs.
    for (uint32_t i = 0; i < values.size(); ++i)
        values[i] = (i * 37) % 256; // bends of every kind
    std::vector<ScoreVertex> vertices;
    std::vector<uint16_t> indices;
    ASSERT_TRUE(ScoreSeriesBuild(values, 0, 1024, HEIGHT, &vertices, &indices));
    EXPECT_EQ(vertices.size(), 3u * 1024 - 2);
    EXPECT_EQ(indices.size(), 3u * (3 * 1024 - 4));
}

// Known answers for long pseudo-random series (every kind of bend, scrolls odd and even, group
// counts that leave every tail length): the vertices' bytes and the indices hashed (FNV-1a), as
// the joint-by-joint build gave them.
TEST(ScoreGeom, LongSeriesGiveTheirKnownVerticesAndIndices) {
    std::vector<uint32_t> values(3000);
    // The generator works in unsigned 32-bit arithmetic, whose overflow wraps by definition, so
    // the series is the same everywhere. A change to the seed, the constants or the shift makes
    // the hashes below useless.
    uint32_t seed = 7;
    for (uint32_t& value : values) {
        seed = seed * 1103515245 + 12345;
        value = (seed >> 16) % 256;
    }
    // The rows pair a cut by width with a cut by data. Scroll 7 starts at sample 3 and stops at
    // 301 pixels, giving 901 vertices; scroll 5990 starts at sample 2995 and has only 5 samples
    // left, giving 13.
    struct Case {
        uint32_t scroll;
        float width;
        size_t vertices, indices;
        uint64_t hash;
    } cases[] = {
        {0, 1024, 3070, 9204, 0x2c728983260b0269}, {7, 301, 901, 2697, 0xdb29b1f60b1bd4d5},
        {2, 13, 37, 105, 0x62318547f5e8ba64},      {4000, 1024, 2998, 8988, 0x1e79698197c95cf2},
        {5990, 400, 13, 33, 0x06db5d808b9fcbf1},
    };
    for (const Case& c : cases) {
        std::vector<ScoreVertex> vertices;
        std::vector<uint16_t> indices;
        ASSERT_TRUE(ScoreSeriesBuild(values, c.scroll, c.width, HEIGHT, &vertices, &indices));
        ASSERT_EQ(vertices.size(), c.vertices) << "scroll " << c.scroll;
        ASSERT_EQ(indices.size(), c.indices) << "scroll " << c.scroll;
        // The hash covers raw float bytes, so even a change of rounding in the last bit fails
        // here. An intended change of the arithmetic needs new hashes.
        EXPECT_EQ(
            ScoreGeometryHash(vertices.data(), vertices.size(), indices.data(), indices.size()),
            c.hash)
            << "scroll " << c.scroll << ", width " << c.width;
    }
}

// A ribbon extended slice by slice must equal the whole build of the longer series, bit for bit,
// in every regime: too few samples in the view, the data shorter than the frame, reaching and
// passing the frame's width; one or many samples at a time; odd and even scrolls, fractional
// widths; straight runs, bends each joint and random values. Two ribbons are extended in turn,
// as the graph's series are, so neither leans on what the other left behind.
TEST(ScoreGeom, ExtendedRibbonsEqualTheWholeBuildOfTheLongerSeries) {
    uint32_t seed = 3;
    const auto random = [&seed] {
        seed = seed * 1103515245 + 12345;
        return (seed >> 16) % 256;
    };
    // Callers pass kind + r, so the two ribbons of a run follow neighbouring patterns. Kind 3 with
    // r = 1 gives 4, which lands in default and is random too.
    const auto pattern = [&](uint32_t kind, uint32_t i) -> uint32_t {
        switch (kind) {
        case 0:
            return 40; // straight
        case 1:
            return i % 2 ? 200 : 10; // a bend at every joint
        case 2:
            return i < 300 ? 100 : (i * 37) % 256; // a plateau, then every kind of bend
        default:
            return random();
        }
    };
    // The first count vertices bit for bit (an empty vector has no data to compare).
    const auto sameBits = [](const std::vector<ScoreVertex>& a, const std::vector<ScoreVertex>& b,
                             size_t count) {
        return !count || !std::memcmp(a.data(), b.data(), count * sizeof(ScoreVertex));
    };
    // With scroll 1954 the view starts at sample 977 while only 900 exist, and it is full at 977 +
    // 512 = 1489, before the end at 1600. The last row stays below its 2048 pixels throughout.
    struct Case {
        uint32_t scroll;
        float width, height;
        uint32_t start, end, step;
    } cases[] = {
        {0, 512, HEIGHT, 0, 700, 1},       // from nothing, past the frame's width
        {1954, 512, 256, 900, 1600, 1},    // the view starts past the data, then fills
        {1955, 100.5f, 300, 950, 1300, 3}, // odd scroll, fractional width
        {0, 64, HEIGHT, 2, 400, 7},        {6, 2048, 200, 10, 1500, 64},
    };
    for (const Case& c : cases) {
        for (uint32_t kind = 0; kind < 4; ++kind) {
            std::vector<uint32_t> values[2];
            std::vector<ScoreVertex> vertices[2];
            std::vector<uint16_t> indices[2];
            for (uint32_t r = 0; r < 2; ++r) {
                for (uint32_t i = 0; i < c.start; ++i)
                    values[r].push_back(pattern(kind + r, i));
                // The result is ignored because a start of 0 or 900 samples rightly draws nothing.
                // Extension then has to begin from empty vectors.
                ScoreSeriesBuild(values[r], c.scroll, c.width, c.height, &vertices[r], &indices[r]);
            }
            for (uint32_t n = c.start; n < c.end; n += c.step) {
                for (uint32_t r = 0; r < 2; ++r) {
                    // The old length must be read before the new values go in: it tells
                    // ScoreSeriesExtend which samples the vectors already cover.
                    const uint32_t built = uint32_t(values[r].size());
                    for (uint32_t i = 0; i < c.step; ++i)
                        values[r].push_back(pattern(kind + r, built + i));
                    // ScoreSeriesExtend changes the vectors in place, so copies are needed to
                    // check its kept counts afterwards.
                    const std::vector<ScoreVertex> before = vertices[r];
                    const std::vector<uint16_t> indicesBefore = indices[r];
                    ScoreKept kept = {0, 0};
                    const bool drawn =
                        ScoreSeriesExtend(values[r], built, c.scroll, c.width, c.height,
                                          &vertices[r], &indices[r], &kept);
                    std::vector<ScoreVertex> wholeVertices;
                    std::vector<uint16_t> wholeIndices;
                    const bool wholeDrawn = ScoreSeriesBuild(values[r], c.scroll, c.width, c.height,
                                                             &wholeVertices, &wholeIndices);
                    const std::string at = "scroll " + std::to_string(c.scroll) + ", kind " +
                                           std::to_string(kind + r) + ", " +
                                           std::to_string(values[r].size()) + " samples";
                    ASSERT_EQ(drawn, wholeDrawn) << at;
                    // Equal sizes must be established before the memcmp, which reads that many
                    // vertices from both vectors.
                    ASSERT_EQ(vertices[r].size(), wholeVertices.size()) << at;
                    ASSERT_TRUE(sameBits(vertices[r], wholeVertices, wholeVertices.size())) << at;
                    ASSERT_EQ(indices[r], wholeIndices) << at;
                    // What it reports as kept is what it was before.
                    ASSERT_LE(kept.vertices, std::min(before.size(), wholeVertices.size())) << at;
                    // The kept counts are bounded by both the old and the new sizes first, so the
                    // prefix comparisons below stay inside their vectors.
                    ASSERT_LE(kept.indices, std::min(indicesBefore.size(), wholeIndices.size()))
                        << at;
                    ASSERT_TRUE(sameBits(before, wholeVertices, kept.vertices)) << at;
                    ASSERT_TRUE(std::equal(indicesBefore.begin(),
                                           indicesBefore.begin() + kept.indices,
                                           wholeIndices.begin()))
                        << at;
                }
            }
        }
    }
}

// Hours appear from 3600 seconds on and are not padded, while minutes and seconds keep two digits:
// 45296 = 12 x 3600 + 34 x 60 + 56. The extent counts two units per sample less the whole part of
// the width, so 1000 samples in 512.9 give 2000 - 512 = 1488, and content that fits gives 0.
TEST(ScoreGeom, LabelsAndExtents) {
    struct Label {
        uint32_t seconds;
        const char16_t* text;
    } labels[] = {{0, u"00:00"},      {30, u"00:30"},       {3599, u"59:59"},
                  {3600, u"1:00:00"}, {45296, u"12:34:56"}, {360000, u"100:00:00"}};
    for (const Label& l : labels)
        EXPECT_EQ(ScoreLabelText(l.seconds), l.text) << l.seconds;
    EXPECT_EQ(ScoreExtent(0, 512), 0u);
    EXPECT_EQ(ScoreExtent(256, 512), 0u);
    EXPECT_EQ(ScoreExtent(257, 512), 2u);
    EXPECT_EQ(ScoreExtent(1000, 512.9f), 1488u);
}

} // namespace
