#include "engine/gr/grcullgrid.h"

#include "engine/gr/grfrustum.h"
#include "engine/gr/grtest.h"
#include "engine/gr/grxform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class GrCullGridTest : public GrRecorded {
protected:
    void SetUp() override {
        GrRecorded::SetUp();
        IGrTransformReset();
        const float window[4] = {-1, -1, 1, 1};
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, window, 10);
    }
    void TearDown() override {
        IGrTransformReset();
        GrRecorded::TearDown();
    }
    void Look(const float eye[3], const float target[3], const float up[3]) {
        GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
        IGrFrustumDropCurrent();
    }
};

// The x extent of the convex hull of the points within y in [low, high]: the points inside the
// band and every segment between two points where it crosses the band's edges.
bool HullExtent(const float (*points)[3], int count, float low, float high, float* minX,
                float* maxX) {
    *minX = INFINITY;
    *maxX = -INFINITY;
    auto take = [&](float x) {
        *minX = std::min(*minX, x);
        *maxX = std::max(*maxX, x);
    };
    for (int i = 0; i < count; ++i) {
        if (points[i][1] >= low && points[i][1] <= high)
            take(points[i][0]);
        for (int j = i + 1; j < count; ++j) {
            for (float y : {low, high}) {
                const float* p = points[i];
                const float* q = points[j];
                if ((p[1] - y) * (q[1] - y) > 0 || p[1] == q[1])
                    continue;
                take(p[0] + (q[0] - p[0]) * (y - p[1]) / (q[1] - p[1]));
            }
        }
    }
    return *minX <= *maxX;
}

TEST_F(GrCullGridTest, DownwardLookSpansItsSquare) {
    const float eye[3] = {5.5f, 5.5f, 10}, target[3] = {5.5f, 5.5f, 0}, up[3] = {0, 1, 0};
    Look(eye, target, up);
    const float step[2] = {1, 1};
    const int32_t range[2] = {2, 9};
    int32_t spans[7][2];
    int32_t bounds[4];
    GrCullGrid(step, range, spans, bounds);
    const int32_t expected[7][2] = {{0, 0}, {0, 0}, {4, 7}, {4, 7}, {4, 7}, {0, 0}, {0, 0}};
    for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(spans[r][0], expected[r][0]) << "row " << range[0] + r;
        EXPECT_EQ(spans[r][1], expected[r][1]) << "row " << range[0] + r;
    }
    const int32_t box[4] = {4, 4, 7, 7};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bounds[i], box[i]) << "bound " << i;

    const int32_t above[2] = {20, 23};
    int32_t aboveSpans[3][2] = {{9, 9}, {9, 9}, {9, 9}};
    GrCullGrid(step, above, aboveSpans, nullptr);
    for (auto& span : aboveSpans)
        EXPECT_TRUE(span[0] == 0 && span[1] == 0) << "rows past the footprint are empty";
}

TEST_F(GrCullGridTest, TiltedLookFollowsTheFootprint) {
    struct Case {
        float eye[3], target[3], up[3], step[2];
    } cases[] = {
        {{0, -5, 10}, {0, 5, 0}, {0, 0, 1}, {1, 1}},
        {{3, 2, 6}, {-4, 9, 1}, {0, 0, 1}, {0.75f, 1.25f}},
        {{-2, 0, 4}, {6, 1, -3}, {0, 0, 1}, {2, 0.5f}},
    };
    for (const Case& c : cases) {
        Look(c.eye, c.target, c.up);
        const float(*planes)[4];
        const float(*corners)[3];
        GrFrustumGetPlanes(IGrFrustumGetCurrent(), &planes, &corners);
        int32_t bounds[4];
        const int32_t none[2] = {0, 0};
        GrCullGrid(c.step, none, nullptr, bounds);
        const int32_t range[2] = {bounds[1] - 2, bounds[3] + 2};
        std::vector<int32_t> data(2 * size_t(range[1] - range[0]));
        auto* spans = reinterpret_cast<int32_t(*)[2]>(data.data());
        GrCullGrid(c.step, range, spans, nullptr);
        for (int32_t row = range[0]; row < range[1]; ++row) {
            const int32_t* span = spans[row - range[0]];
            float minX, maxX;
            const bool inside =
                row >= bounds[1] && row < bounds[3] &&
                HullExtent(corners, 5, row * c.step[1], (row + 1) * c.step[1], &minX, &maxX);
            if (!inside) {
                EXPECT_TRUE(span[0] == 0 && span[1] == 0) << "row " << row;
                continue;
            }
            const float slack = 0.01f;
            EXPECT_LE(span[0], std::floor((minX + slack) / c.step[0])) << "row " << row;
            EXPECT_GE(span[0], std::floor((minX - slack) / c.step[0])) << "row " << row;
            EXPECT_GE(span[1], std::ceil((maxX - slack) / c.step[0])) << "row " << row;
            EXPECT_LE(span[1], std::ceil((maxX + slack) / c.step[0])) << "row " << row;
        }
    }
}

TEST_F(GrCullGridTest, FootprintPastTheRoundingRangeIsEmpty) {
    const float eye[3] = {4e7f, 0, 10}, target[3] = {4e7f, 0, 0}, up[3] = {0, 1, 0};
    Look(eye, target, up);
    const float step[2] = {1, 1};
    const int32_t range[2] = {-1, 2};
    int32_t spans[3][2] = {{5, 5}, {5, 5}, {5, 5}};
    int32_t bounds[4] = {5, 5, 5, 5};
    GrCullGrid(step, range, spans, bounds);
    for (auto& span : spans)
        EXPECT_TRUE(span[0] == 0 && span[1] == 0);
    for (int32_t bound : bounds)
        EXPECT_EQ(bound, 0);
}

TEST_F(GrCullGridTest, CallerMistakesAreFatal) {
    const int32_t none[2] = {0, 0}, some[2] = {0, 2};
    int32_t bounds[4];
    const float zeroX[2] = {0, 1}, zeroY[2] = {1, 0}, unit[2] = {1, 1};
    EXPECT_DEATH(GrCullGrid(zeroX, none, nullptr, bounds), "gridStep.x > 0");
    EXPECT_DEATH(GrCullGrid(zeroY, none, nullptr, bounds), "gridStep.y > 0");
    EXPECT_DEATH(GrCullGrid(unit, some, nullptr, bounds), "horzLineData");
    EXPECT_DEATH(GrCullGrid(unit, none, nullptr, nullptr), "horzLineData \\|\\| overallBounds");
}

} // namespace
