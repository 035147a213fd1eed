#include "engine/gr/grfrustum.h"

#include "engine/gr/grtest.h"
#include "engine/gr/grxform.h"

#include <cmath>
#include <numbers>

namespace {

class GrFrustum : public GrRecorded {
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
};

float Side(const float plane[4], const float p[3]) {
    return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

TEST_F(GrFrustum, SnapshotGeometry) {
    IGrFrustum* frustum = IGrFrustumGetCurrent();
    EXPECT_EQ(frustum->m_type, DDI_ID_FRUSTUM);
    const float(*planes)[4];
    const float(*corners)[3];
    GrFrustumGetPlanes(frustum, &planes, &corners);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(corners[0][c], 0, 1e-6f) << "the apex";
    EXPECT_NEAR(corners[3][0], 1, 1e-5f);
    EXPECT_NEAR(corners[3][1], 1, 1e-5f);
    EXPECT_NEAR(corners[3][2], 10, 1e-5f);
    EXPECT_NEAR(planes[4][2], 1, 0.01f);
    EXPECT_NEAR(planes[4][3], -10, 0.1f) << "the far plane";
    EXPECT_NEAR(frustum->m_length, 10 - 10.0f / 1024, 1e-4f);

    struct Point {
        float p[3];
        bool inside;
    } points[] = {
        {{0, 0, 5}, true},  {{0.9f, -0.9f, 9.5f}, true}, {{0, 0, 11}, false},
        {{3, 0, 5}, false}, {{0, -3, 5}, false},         {{0, 0, -1}, false},
    };
    for (const Point& point : points) {
        bool inside = true;
        for (int i = 0; i < 5; ++i)
            inside = inside && Side(planes[i], point.p) <= 0;
        EXPECT_EQ(inside, point.inside) << point.p[0] << ", " << point.p[1] << ", " << point.p[2];
    }
}

TEST_F(GrFrustum, SnapshotsAreSharedUntilTheCameraMoves) {
    IGrFrustum* first = IGrFrustumGetCurrent();
    const uint32_t firstId = first->m_id;
    EXPECT_EQ(IGrFrustumGetCurrent(), first);
    EXPECT_EQ(first->m_id, firstId);

    const uint32_t spares = IGrFrustumGetSpareCount();
    const float step[3] = {0, 0, 1};
    GrTransformTranslate(GR_TRANSFORM_VIEW, step);
    EXPECT_EQ(IGrFrustumGetSpareCount(), spares + 1) << "nobody held it";
    EXPECT_EQ(first->m_id, DDI_INVALID_ID);
    IGrFrustum* second = IGrFrustumGetCurrent();
    EXPECT_EQ(second, first) << "the spare is built again";
    EXPECT_EQ(IGrFrustumGetSpareCount(), spares);
    EXPECT_NEAR(second->m_corners[0][2], -1, 1e-6f) << "with the new view";

    // A model keeps its snapshot across a camera change; its release sends the id back.
    second->AddRef();
    const uint32_t heldId = second->m_id;
    GrTransformTranslate(GR_TRANSFORM_VIEW, step);
    EXPECT_EQ(second->m_refCount, 1);
    EXPECT_EQ(second->m_id, heldId) << "still bound";
    IGrFrustum* third = IGrFrustumGetCurrent();
    EXPECT_NE(third, second);
    EXPECT_NE(third->m_id, heldId);
    GrFrustumRelease(second);
    EXPECT_EQ(second->m_id, DDI_INVALID_ID);
    EXPECT_FALSE(IGrIdMgr(DDI_ID_FRUSTUM)->Contains(heldId)) << "the id went back";
}

TEST_F(GrFrustum, ProjectionInTheBackEndsLayout) {
    float d[16];
    GrProjectionToDevice(GrTransformGetCurrent(GR_TRANSFORM_PROJECTION), d);
    EXPECT_FLOAT_EQ(d[0], 10);
    EXPECT_FLOAT_EQ(d[5], 10);
    EXPECT_NEAR(d[10], 1024.0f / 1023.0f, 1e-6f);
    EXPECT_NEAR(d[14], -10.0f / 1023.0f, 1e-7f);
    EXPECT_EQ(d[11], 1.0f);
    EXPECT_EQ(d[15], 0.0f);
    // Depth runs from 0 at the near plane (d / 1024) to 1 at the far plane.
    for (float z : {10.0f / 1024, 10.0f}) {
        const float projected = z * d[10] + d[14], w = z * d[11] + d[15];
        EXPECT_NEAR(projected / w, z == 10.0f ? 1 : 0, 1e-5f) << "depth " << z;
    }

    IGrFrustum* frustum = IGrFrustumGetCurrent();
    float view[16], projection[16], eye[3];
    const float step[3] = {1, 2, 3};
    GrTransformTranslate(GR_TRANSFORM_VIEW, step);
    frustum = IGrFrustumGetCurrent();
    DdiFrustumGetMatrices(frustum->m_id, view, projection, eye);
    EXPECT_FLOAT_EQ(view[12], 1) << "the translation in the fourth row";
    EXPECT_FLOAT_EQ(view[15], 1);
    EXPECT_FLOAT_EQ(eye[0], -1);
    EXPECT_FLOAT_EQ(eye[2], -3);
    EXPECT_EQ(0, std::memcmp(projection, d, sizeof(d)));

    float points[1][4] = {{0, 0, 10, 1}};
    GrTransformProject(1, points);
    EXPECT_NEAR(points[0][2] / points[0][3], 1, 1e-5f);
}

TEST_F(GrFrustum, OccludersHideWhatIsBehindThem) {
    const float quad[1][4][3] = {{{-1, -1, 5}, {1, -1, 5}, {1, 1, 5}, {-1, 1, 5}}};
    GrFrustumSetOccluders(1, quad);
    uint32_t id, count;
    const float(*planes)[4];
    const float(*occluders)[4];
    float length;
    GrFrustumGetCullInfo(IGrFrustumGetCurrent(), &id, &planes, &length, &count, &occluders);
    ASSERT_EQ(count, 5u);
    EXPECT_NEAR(occluders[0][2], -1, 0.01f);
    EXPECT_NEAR(occluders[0][3], 5, 0.05f);
    const float behind[3] = {0, 0, 10}, aside[3] = {0, -100, 10}, before[3] = {0, 0, 2};
    bool hidden = true, hiddenAside = true, hiddenBefore = true;
    for (uint32_t i = 0; i < count; ++i) {
        hidden = hidden && Side(occluders[i], behind) < 0;
        hiddenAside = hiddenAside && Side(occluders[i], aside) < 0;
        hiddenBefore = hiddenBefore && Side(occluders[i], before) < 0;
    }
    EXPECT_TRUE(hidden);
    EXPECT_FALSE(hiddenAside);
    EXPECT_FALSE(hiddenBefore);
}

TEST(GrFrustumNoDevice, ASnapshotNeedsADevice) {
    EXPECT_DEATH(IGrFrustumGetCurrent(), "IGrDeviceGetCount\\(\\)");
}

} // namespace

namespace {

using GrDeviceProjection = GrRecorded;

TEST_F(GrDeviceProjection, FieldOfViewTakesTheBackBufferAspect) {
    IGrTransformReset();
    GrDeviceSetMode(m_device, 0);
    GrTransformPerspectiveFovDevice(GR_TRANSFORM_PROJECTION, std::numbers::pi_v<float> / 2, 10,
                                    GR_PERSPECTIVE_VERTICAL);
    float slopes[2];
    GrTransformGetProjectionSlopes(slopes);
    EXPECT_NEAR(slopes[1], 1, 1e-5f);
    EXPECT_NEAR(slopes[0], 800.0f / 600.0f, 1e-5f) << "the recorder's 800 by 600 back buffer";

    // Without a mode the metrics are unset and the aspect falls back to 1.
    Device()->m_mode = GR_MODE_NONE;
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspectiveFovDevice(GR_TRANSFORM_PROJECTION, std::numbers::pi_v<float> / 2, 10,
                                    GR_PERSPECTIVE_VERTICAL);
    GrTransformGetProjectionSlopes(slopes);
    EXPECT_NEAR(slopes[0], 1, 1e-5f);
    IGrTransformReset();
}

} // namespace
