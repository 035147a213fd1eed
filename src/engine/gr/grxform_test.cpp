/*
 * Checks the transform stacks through their public calls and, by way of IGrTransformGetIndices,
 * through the slot and push level each call leaves behind. The slot numbers matter as much as the
 * matrices: they show when a step works in place, when it copies a shared matrix and when a stack
 * is full. The stacks are static and shared by all tests, so the fixture resets them around each
 * one, and the expected slots count from that reset. Wrong arguments are tested as death tests
 * that match the text of the assertion.
 */
#include "engine/gr/grxform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Resetting before the test makes slot numbers start from 0; resetting after it keeps a deep stack
// or a loaded projection from reaching tests outside this fixture.
class GrTransform : public ::testing::Test {
protected:
    void SetUp() override { IGrTransformReset(); }
    void TearDown() override { IGrTransformReset(); }
};

uint32_t Slot(uint32_t transform) {
    uint32_t slot, level;
    IGrTransformGetIndices(transform, &slot, &level);
    return slot;
}

uint32_t Level(uint32_t transform) {
    uint32_t slot, level;
    IGrTransformGetIndices(transform, &slot, &level);
    return level;
}

// Compares the twelve elements but not the flags, which tests check on their own. A tolerance of 0
// demands equal values and is used where a saved matrix must come back untouched.
void ExpectMatrix(const GrMatrix& actual, const GrMatrix& expected, float tolerance,
                  const char* what) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance)
                << what << ": element [" << r << "][" << c << "]";
}

GrMatrix Identity() {
    GrMatrix m;
    GrMatrixIdentity(&m);
    return m;
}

TEST_F(GrTransform, SlotsFollowPushAndPop) {
    const float step[3] = {1, 2, 3};
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    EXPECT_EQ(Slot(GR_TRANSFORM_WORLD), 1u) << "identity at level 0 writes slot 1";
    GrTransformTranslate(GR_TRANSFORM_WORLD, step);
    EXPECT_EQ(Slot(GR_TRANSFORM_WORLD), 1u) << "an unshared matrix translates in place";
    // A copy, not the returned pointer, since the test goes on to change the stack and needs the
    // old value.
    const GrMatrix before = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);

    GrTransformPush(GR_TRANSFORM_WORLD);
    // The push saved slot 1, so this translation has to go to slot 2. Were it done in place, the
    // comparison after the pop would see the step twice.
    GrTransformTranslate(GR_TRANSFORM_WORLD, step);
    EXPECT_EQ(Slot(GR_TRANSFORM_WORLD), 2u) << "a shared matrix is copied first";
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    ExpectMatrix(*GrTransformGetCurrent(GR_TRANSFORM_WORLD), before, 0, "pop restores");

    GrTransformPush(GR_TRANSFORM_WORLD);
    // Identity writes just above the saved slot 1, and the three translations then stay in slot 2,
    // adding 3 each time to reach z = 9.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    for (int i = 0; i < 3; ++i)
        GrTransformTranslate(GR_TRANSFORM_WORLD, step);
    EXPECT_EQ(Slot(GR_TRANSFORM_WORLD), 2u) << "one slot for the identity and its translations";
    EXPECT_FLOAT_EQ(GrTransformGetCurrent(GR_TRANSFORM_WORLD)->m[2][3], 9);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    ExpectMatrix(*GrTransformGetCurrent(GR_TRANSFORM_WORLD), before, 0, "the saved slot stayed");

    // From a fresh reset, push and pop with nothing between them must lead back to the base slot.
    IGrTransformReset();
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    EXPECT_EQ(Slot(GR_TRANSFORM_WORLD), 0u);
    ExpectMatrix(*GrTransformGetCurrent(GR_TRANSFORM_WORLD), Identity(), 0, "slot 0");
}

TEST_F(GrTransform, RestoreGoesBackToTheSavedMatrix) {
    const float axis[3] = {0, 1, 0}, scale[3] = {2, 2, 2};
    GrTransformRotate(GR_TRANSFORM_WORLD, 0.5f, axis);
    const GrMatrix atPush = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformRotate(GR_TRANSFORM_WORLD, 0.25f, axis);
    GrTransformScale(GR_TRANSFORM_WORLD, scale);
    // The rotation and the scale went to slots 2 and 3; restore returns to slot 1, saved by the
    // push, and keeps level 1.
    GrTransformRestore(GR_TRANSFORM_WORLD, 1);
    ExpectMatrix(*GrTransformGetCurrent(GR_TRANSFORM_WORLD), atPush, 0, "restore");
    EXPECT_EQ(Level(GR_TRANSFORM_WORLD), 1u) << "the level stays";
    // Right after a restore the matrix is shared again. This scale must go to a new slot, or the
    // pop below would not find atPush.
    GrTransformScale(GR_TRANSFORM_WORLD, scale);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    ExpectMatrix(*GrTransformGetCurrent(GR_TRANSFORM_WORLD), atPush, 0, "pop after restore");
    EXPECT_EQ(Level(GR_TRANSFORM_WORLD), 0u);

    // Restore with a count drops count - 1 levels.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformScale(GR_TRANSFORM_WORLD, scale);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformScale(GR_TRANSFORM_WORLD, scale);
    // Restore pushes to level 3 and then drops two, ending at level 1 with the matrix saved there.
    // The scale made between the two pushes is lost as well.
    GrTransformRestore(GR_TRANSFORM_WORLD, 2);
    EXPECT_EQ(Level(GR_TRANSFORM_WORLD), 1u);
    ExpectMatrix(*GrTransformGetCurrent(GR_TRANSFORM_WORLD), atPush, 0, "restore 2");

    // The bone walk's form: 0 is a plain push, a count goes back to the parent's matrix.
    GrTransformPushPop(GR_TRANSFORM_WORLD, 0);
    EXPECT_EQ(Level(GR_TRANSFORM_WORLD), 2u);
    GrTransformScale(GR_TRANSFORM_WORLD, scale);
    // The level is 2 before and after, and the scale made in between is gone: the same result as a
    // restore by one.
    GrTransformPushPop(GR_TRANSFORM_WORLD, 1);
    EXPECT_EQ(Level(GR_TRANSFORM_WORLD), 2u);
    ExpectMatrix(*GrTransformGetCurrent(GR_TRANSFORM_WORLD), atPush, 0, "push-pop 1");
}

TEST_F(GrTransform, InvertReplacesTheCurrentMatrixOnly) {
    const float axis[3] = {0, 0, 1}, offset[3] = {3, -4, 5};
    GrTransformRotate(GR_TRANSFORM_WORLD, 0.75f, axis);
    GrTransformTranslate(GR_TRANSFORM_WORLD, offset);
    const GrMatrix original = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
    // The push makes the matrix shared, so the inversion has to leave that slot alone for the pop
    // to bring the original back exactly.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformInvert(GR_TRANSFORM_WORLD);
    GrMatrix product;
    GrMatrixMultiply(&product, GrTransformGetCurrent(GR_TRANSFORM_WORLD), &original);
    ExpectMatrix(product, Identity(), 1e-5f, "inverse times original");
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    ExpectMatrix(*GrTransformGetCurrent(GR_TRANSFORM_WORLD), original, 0,
                 "the saved level is untouched");
}

TEST_F(GrTransform, ElementaryOperations) {
    const float zAxis[3] = {0, 0, 1};
    // A quarter turn about z takes +x to -y, which fixes the direction of rotation that
    // GrTransformRotate uses.
    GrTransformRotate(GR_TRANSFORM_WORLD, std::numbers::pi_v<float> / 2, zAxis);
    float points[1][3] = {{1, 0, 0}};
    GrTransformPoints(GR_TRANSFORM_WORLD, 0, 1, points);
    EXPECT_NEAR(points[0][0], 0, 1e-6f);
    EXPECT_NEAR(points[0][1], -1, 1e-6f);
    // Starting from the identity, the flags must be the rotation's alone, with no scale or shear
    // bit.
    EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_WORLD)->flags, GR_MATRIX_ROTATE);
    GrTransformPoints(GR_TRANSFORM_WORLD, 1, 1, points);
    EXPECT_NEAR(points[0][0], 1, 1e-6f) << "and back";

    const float eye[3] = {0, 0, 0}, target[3] = {0, 0, 5}, up[3] = {0, 1, 0};
    GrTransformLookAt(GR_TRANSFORM_VIEW, eye, target, up);
    ExpectMatrix(*GrTransformGetCurrent(GR_TRANSFORM_VIEW), Identity(), 0, "look ahead");

    const float from[3] = {3, 4, 5}, at[3] = {3, 4, 9};
    // LookAt multiplies onto the current matrix, so the view has to be cleared before a second
    // camera is set.
    GrTransformIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, from, at, up);
    float mapped[2][3] = {{3, 4, 5}, {3, 4, 7}};
    GrTransformPoints(GR_TRANSFORM_VIEW, 0, 2, mapped);
    EXPECT_NEAR(mapped[0][2], 0, 1e-6f) << "the eye at the origin";
    EXPECT_NEAR(mapped[1][2], 2, 1e-6f) << "looking along +z";

    const GrMatrix view = *GrTransformGetCurrent(GR_TRANSFORM_VIEW);
    GrTransformApplyViewInverse(GR_TRANSFORM_WORLD);
    GrMatrix product;
    // Copied before the world transform is rebuilt, because Identity and Rotate write over the
    // slots used so far.
    GrMatrix world = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformRotate(GR_TRANSFORM_WORLD, std::numbers::pi_v<float> / 2, zAxis);
    GrMatrix rotation = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
    GrMatrixMultiply(&product, &world, &view);
    ExpectMatrix(product, rotation, 1e-5f, "(R . V^-1) . V = R");
}

// The rectangle is off centre, so the perspective step has shear terms and the orthographic one
// has offsets, and s_axis has unit length as GrTransformRotate demands.
constexpr float s_rect[4] = {-1, -0.5f, 1.5f, 0.75f}, s_shift[3] = {0.25f, -1, 2};
constexpr float s_scale[3] = {2, 3, 4}, s_axis[3] = {0.6f, 0, 0.8f}, s_center[3] = {1, 2, 3};
constexpr float s_source[4] = {-1, -1, 1, 1}, s_dest[4] = {0, 0, 1, 1};
constexpr float s_offset[2] = {0.1f, 0.2f}, s_mapScale[2] = {1, 2};
// The 3x3 part is a quarter turn, so its transpose is its inverse, as GrTransformApplyMatrix
// assumes for the projection.
constexpr float s_row0[4] = {0, 1, 0, 5}, s_row1[4] = {-1, 0, 0, 6}, s_row2[4] = {0, 0, 1, 7};

// Runs one step after another on the same projection and checks after each that projection times
// hidden inverse is still the identity. Nothing is reset in between, so the order counts: the
// "translate shared" step makes the push that the "pop" step undoes, and "translate in place"
// needs the unshared slot left by the step before it. A new operation that touches the projection
// belongs in this list.
TEST_F(GrTransform, ProjectionKeepsItsInverse) {
    struct Step {
        const char* what;
        void (*apply)();
    } steps[] = {
        {"perspective", [] { GrTransformPerspective(0, s_rect, 50); }},
        {"translate shared", [] { GrTransformPush(0), GrTransformTranslate(0, s_shift); }},
        {"translate in place", [] { GrTransformTranslate(0, s_shift); }},
        {"scale", [] { GrTransformScale(0, s_scale); }},
        {"scale uniform", [] { GrTransformScaleUniform(0, 3); }},
        {"scale about", [] { GrTransformScaleAbout(0, s_scale, s_center); }},
        {"rotate", [] { GrTransformRotate(0, 0.7f, s_axis); }},
        {"map rect", [] { GrTransformMapRect(0, s_source, s_dest, s_offset, s_mapScale, 0); }},
        {"map rect z form",
         [] { GrTransformMapRect(0, s_source, s_dest, s_offset, s_mapScale, 1); }},
        {"apply matrix", [] { GrTransformApplyMatrix(0, s_row0, s_row1, s_row2); }},
        {"ortho", [] { GrTransformOrtho(0, s_rect, 20); }},
        {"strip translation", [] { GrTransformStrip(0, GR_MATRIX_STRIP_TRANSLATION); }},
        {"pop", [] { GrTransformPop(0, 1); }},
        {"load",
         [] {
             GrMatrix m;
             const float row0[4] = {2, 0, 0, 1}, row1[4] = {0, 4, 0, 2}, row2[4] = {0, 0, 0.5f, 3};
             GrMatrixFromRows(&m, row0, row1, row2);
             GrTransformLoad(0, &m);
         }},
    };
    for (const Step& step : steps) {
        step.apply();
        GrMatrix product;
        // The tolerance is wide because rounding builds up over the steps multiplied together so
        // far.
        GrMatrixMultiply(&product, GrTransformGetCurrent(0), IGrTransformGetInverseProjection());
        ExpectMatrix(product, Identity(), 2e-4f, step.what);
    }
}

TEST_F(GrTransform, ScreenPositionsBackIntoTheWorld) {
    const float window[4] = {-1, -1, 1, 1};
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, window, 100);
    EXPECT_EQ(GrTransformGetCurrent(0)->flags, GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    float out[3];
    GrTransformScreenToWorld(out, 0, 0, 1);
    EXPECT_NEAR(out[2], 100, 1e-4f);
    // The near point lies at 1/1024 of the far plane's distance, about 0.098 here.
    GrTransformScreenToWorld(out, 0, 0, 0);
    EXPECT_NEAR(out[2], 100.0f / 1024, 1e-6f);
    GrTransformScreenToWorld(out, 1, -1, 1);
    EXPECT_NEAR(out[0], 1, 1e-5f) << "the window is the far plane's extent";
    EXPECT_NEAR(out[1], -1, 1e-5f);
    GrTransformScreenToRay(out, 0, 0);
    // The loose tolerance allows for the approximate reciprocal square root that normalises the
    // ray.
    EXPECT_NEAR(out[2], 1, 0.01f);

    const float offCentre[4] = {0, 0, 2, 1};
    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, offCentre, 10);
    // 14 is 2 + 4 + 8: scale, non-uniform scale and shear. The window's centre is (1, 0.5), so
    // both z terms are -0.1.
    EXPECT_EQ(GrTransformGetCurrent(0)->flags, 14u) << "an off-centre window shears";

    GrTransformIdentity(GR_TRANSFORM_PROJECTION);
    const float depth = 10;
    // Aspect 2 is wider than 16:9, so this takes the branch where the height stops shrinking.
    GrTransformPerspectiveFov(0, std::numbers::pi_v<float> / 2, depth, 2.0f,
                              GR_PERSPECTIVE_DIAGONAL);
    float slopes[2];
    GrTransformGetProjectionSlopes(slopes);
    const float halfHeight = depth / std::sqrt(1.777778f * 1.777778f + 1);
    // A slope is the half extent per unit of depth, so multiplying by depth gives the half height
    // on the far plane, about 4.90.
    EXPECT_NEAR(slopes[1] * depth, halfHeight, 1e-5f);
    EXPECT_NEAR(slopes[0] * depth, 2 * halfHeight, 1e-5f) << "wider windows grow sideways";
}

TEST_F(GrTransform, FieldOfViewConversions) {
    const float pi = std::numbers::pi_v<float>;
    const float angle = 1.1f, aspect = 1.6f;
    // Exact equality, because equal types return the angle without passing it through the tangent.
    EXPECT_EQ(
        GrPerspectiveConvertFov(angle, aspect, GR_PERSPECTIVE_VERTICAL, GR_PERSPECTIVE_VERTICAL),
        angle);
    const float horizontal =
        GrPerspectiveConvertFov(angle, aspect, GR_PERSPECTIVE_VERTICAL, GR_PERSPECTIVE_HORIZONTAL);
    EXPECT_NEAR(std::tan(horizontal / 2), aspect * std::tan(angle / 2), 1e-5f);
    // Goes from vertical to horizontal to diagonal and back to vertical, so an error in one of
    // those table entries shows in its own check or at the end of the round.
    const float diagonal = GrPerspectiveConvertFov(horizontal, aspect, GR_PERSPECTIVE_HORIZONTAL,
                                                   GR_PERSPECTIVE_DIAGONAL);
    EXPECT_NEAR(std::tan(diagonal / 2), std::sqrt(aspect * aspect + 1) * std::tan(angle / 2),
                1e-5f);
    EXPECT_NEAR(
        GrPerspectiveConvertFov(diagonal, aspect, GR_PERSPECTIVE_DIAGONAL, GR_PERSPECTIVE_VERTICAL),
        angle, 1e-5f);
    // In a square window the horizontal and vertical angles are the same.
    EXPECT_NEAR(
        GrPerspectiveConvertFov(pi / 2, 1, GR_PERSPECTIVE_HORIZONTAL, GR_PERSPECTIVE_VERTICAL),
        pi / 2, 1e-6f);
}

TEST_F(GrTransform, MapRectFlags) {
    const float unit[4] = {-1, -1, 1, 1}, half[4] = {0, 0, 1, 1}, wide[4] = {0, 0, 2, 1};
    const float none[2] = {0, 0}, some[2] = {0.5f, 0}, one[2] = {1, 1};
    // Flag values are sums: 2 scale, 4 non-uniform, 8 shear. Mapping unit to wide keeps x at
    // factor 1 and halves y, hence 6. An offset counts as shear in the z form alone, so the same
    // offset gives 0 and then 8. Mapping unit to half in the z form gives 10, since its centre
    // moves by 0.5.
    struct Case {
        const float *source, *dest, *offset;
        uint32_t zForm, flags;
    } cases[] = {
        {unit, unit, none, 1, 0}, {unit, half, none, 0, 2}, {unit, wide, none, 0, 6},
        {unit, unit, some, 0, 0}, {unit, unit, some, 1, 8}, {unit, half, none, 1, 10},
    };
    for (const Case& c : cases) {
        // MapRect multiplies onto the current matrix, so without this the flags of earlier cases
        // could carry over.
        GrTransformIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformMapRect(GR_TRANSFORM_TEXTURE, c.source, c.dest, c.offset, one, c.zForm);
        EXPECT_EQ(GrTransformGetCurrent(GR_TRANSFORM_TEXTURE)->flags, c.flags)
            << "dest " << c.dest[2] << " offset " << c.offset[0] << " z form " << c.zForm;
    }
    // A window centred on the axis lands on the destination's centre.
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformMapRect(GR_TRANSFORM_TEXTURE, unit, half, none, one, 0);
    float centre[1][3] = {{0, 0, 0}};
    GrTransformPoints(GR_TRANSFORM_TEXTURE, 0, 1, centre);
    EXPECT_FLOAT_EQ(centre[0][0], 0.5f);
    EXPECT_FLOAT_EQ(centre[0][1], 0.5f);
}

TEST_F(GrTransform, PopRelativeExpressesTheSavedMatrixInTheNewFrame) {
    const float saved[3] = {5, 0, 0}, loaded[3] = {2, 3, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, saved);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, loaded);
    // The result is the inverse of the loaded matrix times the saved one: (5, 0, 0) less (2, 3, 0)
    // is (3, -3, 0). The level also drops by one, as in a plain pop.
    GrTransformPopRelative(GR_TRANSFORM_WORLD);
    const GrMatrix& m = *GrTransformGetCurrent(GR_TRANSFORM_WORLD);
    EXPECT_FLOAT_EQ(m.m[0][3], 3);
    EXPECT_FLOAT_EQ(m.m[1][3], -3);
    EXPECT_EQ(Level(GR_TRANSFORM_WORLD), 0u);
}

TEST_F(GrTransform, ScaleRangesDependOnTheTransform) {
    const float mirror[3] = {-1, 1, 1};
    // These four calls must pass: texture may mirror and has no upper limit, and perturb may
    // mirror in the three-part scale. The death tests below run in child processes, so the stacks
    // of this process keep their state.
    GrTransformScale(GR_TRANSFORM_TEXTURE, mirror);
    GrTransformScale(GR_TRANSFORM_PERTURB, mirror);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, -1);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 10000);
    EXPECT_DEATH(GrTransformScale(GR_TRANSFORM_WORLD, mirror), "scale.x > 0");
    EXPECT_DEATH(GrTransformScale(GR_TRANSFORM_PROJECTION, mirror), "scale.x > 0");
    // The same transform accepted a mirror above; the uniform form is stricter.
    EXPECT_DEATH(GrTransformScaleUniform(GR_TRANSFORM_PERTURB, -1), "scale > 0");
    EXPECT_DEATH(GrTransformScaleUniform(GR_TRANSFORM_WORLD, 10000), "scale < 10000.0f");
    // A factor of 2 is in range, so it is the check on the view that has to fire.
    EXPECT_DEATH(GrTransformScaleUniform(GR_TRANSFORM_VIEW, 2), "transform != GR_TRANSFORM_VIEW");
    // GR_TRANSFORMS is the hidden stack's index, which public calls must not reach.
    EXPECT_DEATH(GrTransformTranslate(GR_TRANSFORMS, mirror), "transform < GR_TRANSFORMS");
    // The squared length is 2, far outside the 0.02 allowed around 1.
    const float tilted[3] = {1, 1, 0};
    EXPECT_DEATH(GrTransformRotate(GR_TRANSFORM_WORLD, 1, tilted),
                 "fabs\\(magSq - 1.0f\\) < 0.02f");
    EXPECT_DEATH(GrTransformPop(GR_TRANSFORM_WORLD, 1), "m_pushIndex >= popCount");
    // The longer pattern tells this apart from the message about the push level, which also
    // contains popCount.
    EXPECT_DEATH(GrTransformPop(GR_TRANSFORM_WORLD, 0), "Assertion: popCount");
    // Type 3 gives a table index of at least 9, past the last entry, 8.
    EXPECT_DEATH(GrPerspectiveConvertFov(1, 1, EGrPerspectiveType(3), GR_PERSPECTIVE_DIAGONAL),
                 "No valid case for switch variable 'EGrPerspectiveType'");
}

TEST_F(GrTransform, StacksHaveFixedDepths) {
    // A scale takes a new slot even when the factor is 1, so 95 calls from slot 0 fill slots 1 to
    // 95 and the next would need slot 96.
    for (int i = 0; i < 95; ++i)
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 1.0f);
    EXPECT_EQ(Slot(GR_TRANSFORM_TEXTURE), 95u);
    EXPECT_DEATH(GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 1.0f),
                 "m_matrixIndex != MATRIX_COUNT");
    // Pushes use up levels but no slots, and the world stack is not affected by the full texture
    // stack.
    for (int i = 0; i < 29; ++i)
        GrTransformPush(GR_TRANSFORM_WORLD);
    EXPECT_EQ(Level(GR_TRANSFORM_WORLD), 29u);
    EXPECT_DEATH(GrTransformPush(GR_TRANSFORM_WORLD), "m_pushIndex != PUSH_COUNT");
}

} // namespace
