#include "engine/gr/grmatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>

namespace {

GrMatrix Rows(std::initializer_list<float> values, uint32_t flags) {
    GrMatrix m{};
    auto it = values.begin();
    for (auto& row : m.m)
        for (float& v : row)
            v = *it++;
    m.flags = flags;
    return m;
}

GrMatrix Diag(float x, float y, float z) {
    return Rows({x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0}, 0);
}

void ExpectNear(const GrMatrix& actual, const GrMatrix& expected, float tolerance,
                const char* what) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance)
                << what << ": element [" << r << "][" << c << "]";
}

void Apply(const GrMatrix& m, float out[3], const float p[3]) {
    for (int r = 0; r < 3; ++r)
        out[r] = m.m[r][0] * p[0] + m.m[r][1] * p[1] + m.m[r][2] * p[2] + m.m[r][3];
}

GrMatrix Identity() {
    GrMatrix m;
    GrMatrixIdentity(&m);
    return m;
}

// Rotation about z by 90 degrees, scaled by 2, translated by (1, 2, 3).
GrMatrix ScaledTurn() {
    return Rows({0, -2, 0, 1, 2, 0, 0, 2, 0, 0, 2, 3}, GR_MATRIX_ROTATE | GR_MATRIX_SCALE);
}

TEST(GrMatrix, ProductsApplyTheRightFactorFirst) {
    const GrMatrix turn = ScaledTurn();
    const GrMatrix shift = Rows({1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0}, 0);
    GrMatrix product;
    GrMatrixMultiply(&product, &turn, &shift);
    const float p[3] = {1, 1, 1};
    float viaProduct[3], shifted[3], expected[3];
    Apply(product, viaProduct, p);
    Apply(shift, shifted, p);
    Apply(turn, expected, shifted);
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(viaProduct[i], expected[i]) << "component " << i;
    EXPECT_EQ(product.flags, turn.flags);

    GrMatrix rows;
    GrMatrixMultiplyRows(&rows, &turn, shift.m[0], shift.m[1], shift.m[2], GR_MATRIX_SHEAR);
    ExpectNear(rows, product, 0, "rows on the right");
    EXPECT_EQ(rows.flags, turn.flags | GR_MATRIX_SHEAR);

    const GrMatrix identity = Identity();
    GrMatrixMultiplyRows(&rows, &turn, identity.m[0], identity.m[1], identity.m[2], 16);
    ExpectNear(rows, turn, 0, "identity rows");
    EXPECT_EQ(rows.flags, turn.flags | 16);

    GrMatrix pre, expectedPre;
    GrMatrixPremultiplyRows(&pre, shift.m[0], shift.m[1], shift.m[2], GR_MATRIX_ORTHO, &turn);
    GrMatrixMultiply(&expectedPre, &shift, &turn);
    ExpectNear(pre, expectedPre, 0, "rows on the left");
    EXPECT_EQ(pre.flags, turn.flags | GR_MATRIX_ORTHO);

    const float move[3] = {5, 0, 0};
    GrMatrix translated;
    GrMatrixTranslate(&translated, &turn, move);
    ExpectNear(translated, product, 0, "translate");
    GrMatrixPretranslate(&translated, move, &turn);
    ExpectNear(translated, expectedPre, 0, "pretranslate");
    EXPECT_EQ(translated.flags, turn.flags);
}

// The affine product written out one element at a time, in the order the sums are taken.
GrMatrix ScalarProduct(const GrMatrix& a, const GrMatrix& b) {
    GrMatrix out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
            if (c == 3)
                out.m[r][c] = out.m[r][c] + a.m[r][3];
        }
    }
    out.flags = a.flags | b.flags;
    return out;
}

TEST(GrMatrix, ProductsKeepEveryBitOfTheElementByElementForm) {
    // The products work on whole rows; the element-by-element form must give the same bits,
    // signed zeros included, also when the output is one of the factors.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-4, 4);
    for (int trial = 0; trial < 200; ++trial) {
        GrMatrix a, b;
        for (auto& row : a.m)
            for (float& v : row)
                v = trial % 4 == 0 ? 0.0f : value(random);
        for (auto& row : b.m)
            for (float& v : row)
                v = trial % 4 == 0 ? -0.0f : value(random);
        if (trial % 4 == 0)
            a.m[0][0] = a.m[1][1] = a.m[2][2] = 1; // the 3x3 part of the product is -0
        a.flags = 1, b.flags = 4;
        const GrMatrix expected = ScalarProduct(a, b);
        GrMatrix rows, rowsInPlace = a, product, inPlace = a, pre, preInPlace = b;
        GrMatrixMultiplyRows(&rows, &a, b.m[0], b.m[1], b.m[2], b.flags);
        GrMatrixMultiplyRows(&rowsInPlace, &rowsInPlace, b.m[0], b.m[1], b.m[2], b.flags);
        GrMatrixMultiply(&product, &a, &b);
        GrMatrixMultiply(&inPlace, &inPlace, &b);
        GrMatrixPremultiplyRows(&pre, a.m[0], a.m[1], a.m[2], a.flags, &b);
        GrMatrixPremultiplyRows(&preInPlace, a.m[0], a.m[1], a.m[2], a.flags, &preInPlace);
        const std::pair<const char*, const GrMatrix*> forms[] = {
            {"rows", &rows},       {"rows in place", &rowsInPlace},
            {"product", &product}, {"in place", &inPlace},
            {"pre", &pre},         {"pre in place", &preInPlace}};
        for (const auto& [name, got] : forms) {
            EXPECT_EQ(memcmp(got->m, expected.m, sizeof expected.m), 0)
                << "trial " << trial << ", " << name;
            EXPECT_EQ(got->flags, 5u) << name;
        }
    }
}

TEST(GrMatrix, InversesUndoTheirMatrix) {
    const GrMatrix identity = Identity();
    GrMatrix rigid = ScaledTurn(), product;
    GrMatrixInvertRigid(&rigid);
    const GrMatrix turn = ScaledTurn();
    GrMatrixMultiply(&product, &rigid, &turn);
    ExpectNear(product, identity, 1e-6f, "rigid inverse");
    EXPECT_EQ(rigid.flags, turn.flags);

    // General matrices, mirrored ones included: a mirror is a legal transform.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(-3, 3);
    for (int round = 0; round < 50; ++round) {
        GrMatrix m;
        for (auto& row : m.m)
            for (float& v : row)
                v = value(random);
        m.flags = GR_MATRIX_ROTATE | GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
        GrMatrix inverse = m;
        GrMatrixInvert(&inverse);
        GrMatrixMultiply(&product, &m, &inverse);
        ExpectNear(product, identity, 2e-3f, "general inverse");
    }
}

TEST(GrMatrix, InvertOfDiagonals) {
    struct Case {
        GrMatrix source, expected;
        const char* what;
    } cases[] = {
        {Diag(2, 2, 2), Diag(0.5f, 0.5f, 0.5f), "uniform scale"},
        {Diag(-1, 1, 1), Diag(-1, 1, 1), "mirror keeps its inverse"},
        {Diag(-2, 4, 1), Diag(-0.5f, 0.25f, 1), "mirrored non-uniform"},
        {Diag(1, 0, 1), Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0), "singular"},
        {Diag(1e-3f, 1e-3f, 1e-3f), Rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0),
         "determinant 1e-9"},
    };
    for (Case& c : cases) {
        c.source.m[0][3] = 4;
        c.source.flags = GR_MATRIX_SCALE;
        GrMatrixInvert(&c.source);
        c.expected.m[0][3] = c.expected.m[0][0] * -4;
        ExpectNear(c.source, c.expected, 1e-6f, c.what);
        EXPECT_EQ(c.source.flags, GR_MATRIX_SCALE) << c.what << ": flags stay";
    }
}

TEST(GrMatrix, ClassifiesRowsAndTwoDimensionalTransforms) {
    struct Case {
        float row0[4], row1[4], row2[4];
        uint32_t flags;
    } cases[] = {
        {{1.004f, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, 0},
        {{1.005f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, 6},
        {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, 2},
        {{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, 6},
        {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, 1},
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}, 6},
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0.5f, 1, 0}, 7},
    };
    for (const Case& c : cases) {
        GrMatrix m;
        GrMatrixFromRows(&m, c.row0, c.row1, c.row2);
        EXPECT_EQ(m.flags, c.flags) << "rows starting " << c.row0[0] << ", " << c.row1[0];
        EXPECT_EQ(m.m[1][3], c.row1[3]);
    }

    struct Flat {
        float a[3], b[3];
        uint32_t flags;
    } flats[] = {
        {{1, 0, 5}, {0, 1, 6}, 0},
        {{0, 1, 0}, {1, 0, 0}, 1},
        {{2, 0, 0}, {0, 2, 0}, 2},
        {{2, 0, 0}, {0, 1, 0}, 6},
    };
    for (const Flat& f : flats) {
        GrMatrix m;
        GrMatrixFrom2D(&m, f.a, f.b);
        EXPECT_EQ(m.flags, f.flags) << "2-D " << f.a[0] << " " << f.a[1];
        const float p[3] = {3, 4, 9};
        float out[3];
        Apply(m, out, p);
        EXPECT_FLOAT_EQ(out[0], f.a[0] * 3 + f.a[1] * 4 + f.a[2]);
        EXPECT_FLOAT_EQ(out[1], f.b[0] * 3 + f.b[1] * 4 + f.b[2]);
        EXPECT_FLOAT_EQ(out[2], 9);
    }
}

TEST(GrMatrix, StripRemovesWhatItIsAskedTo) {
    const GrMatrix turn = ScaledTurn();
    GrMatrix m = turn;
    GrMatrixStrip(&m, GR_MATRIX_STRIP_TRANSLATION);
    ExpectNear(m, Rows({0, -2, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0}, 0), 0, "translation");
    EXPECT_EQ(m.flags, turn.flags);

    m = turn;
    GrMatrixStrip(&m, GR_MATRIX_STRIP_ROTATION | GR_MATRIX_STRIP_SCALE);
    ExpectNear(m, Rows({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}, 0), 0, "rotation and scale");
    EXPECT_EQ(m.flags, 0u);

    m = turn;
    GrMatrixStrip(&m, GR_MATRIX_STRIP_ROTATION);
    ExpectNear(m, Rows({2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3}, 0), 0.02f, "rotation keeps scale");
    EXPECT_EQ(m.flags, GR_MATRIX_SCALE);

    m = turn;
    GrMatrixStrip(&m, GR_MATRIX_STRIP_SCALE);
    ExpectNear(m, Rows({0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3}, 0), 0.01f, "scale keeps rotation");
    EXPECT_EQ(m.flags, GR_MATRIX_ROTATE);
}

TEST(GrMatrix, MaxScale) {
    GrMatrix m = Diag(2, 3, 4);
    EXPECT_EQ(GrMatrixGetMaxScale(&m), 1.0f) << "unflagged scale is trusted";
    m.flags = GR_MATRIX_SCALE;
    EXPECT_NEAR(GrMatrixGetMaxScale(&m), 2.0f, 0.02f) << "uniform reads the first row";
    m.flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    EXPECT_NEAR(GrMatrixGetMaxScale(&m), 4.0f, 0.04f);
}

TEST(GrMatrix, LookAlongAndInverseTransforms) {
    const float origin[3] = {0, 0, 0}, forward[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    GrMatrix frame;
    GrMatrixLookAlong(&frame, origin, forward, up);
    ExpectNear(frame, Identity(), 0, "straight ahead");
    EXPECT_EQ(frame.flags, GR_MATRIX_ROTATE);

    const float eye[3] = {3, -2, 5}, direction[3] = {0.6f, 0, 0.8f};
    GrMatrixLookAlong(&frame, eye, direction, up);
    float out[3];
    Apply(frame, out, eye);
    for (float v : out)
        EXPECT_NEAR(v, 0, 1e-5f) << "origin maps to zero";
    GrMatrixRotateVector(&frame, out, direction);
    EXPECT_NEAR(out[0], 0, 1e-6f);
    EXPECT_NEAR(out[1], 0, 1e-6f);
    EXPECT_NEAR(out[2], 1, 1e-6f) << "direction maps to +z";
    GrMatrixRotateVector(&frame, out, up);
    EXPECT_GT(out[1], 0.99f) << "up stays up";

    // Uniform scale 2 with a turn: the inverse point transform undoes the matrix.
    const GrMatrix turn = ScaledTurn();
    const float p[3] = {1.5f, -4, 2};
    float moved[3], back[3];
    Apply(turn, moved, p);
    GrMatrixInverseTransformPoint(&turn, back, moved);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(back[i], p[i], 1e-5f) << "point component " << i;
    GrMatrixRotateVector(&turn, moved, p);
    GrMatrixInverseTransformVector(&turn, back, moved);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(back[i], p[i], 1e-5f) << "vector component " << i;
}

TEST(GrMatrix, PlaneThroughThreePoints) {
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
    float plane[4];
    GrPlaneFromPoints(plane, a, b, c);
    EXPECT_NEAR(plane[0], 0, 1e-6f);
    EXPECT_NEAR(plane[1], 0, 1e-6f);
    EXPECT_NEAR(plane[2], 1, 0.01f);
    EXPECT_NEAR(plane[3], 0, 1e-6f);

    const float d[3] = {0, 0, 4}, e[3] = {2, 0, 4}, f[3] = {0, 2, 4};
    GrPlaneFromPoints(plane, d, e, f);
    EXPECT_NEAR(plane[3], -4, 0.04f) << "distance of the plane z = 4";
    const float viewer[3] = {0, 0, 10};
    EXPECT_GT(plane[0] * viewer[0] + plane[1] * viewer[1] + plane[2] * viewer[2] + plane[3], 0)
        << "counter-clockwise points face the viewer";
}

TEST(GrMatrixDeathTest, RigidOperationsRefuseNonUniformScale) {
    GrMatrix m = Diag(1, 2, 1);
    m.flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    const float p[3] = {1, 2, 3};
    float out[3];
    EXPECT_DEATH(GrMatrixInvertRigid(&m),
                 "Assertion: !\\(flags & \\(GR_MATRIX_NON_UNIFORM_SCALE \\| GR_MATRIX_SHEAR\\)\\)");
    EXPECT_DEATH(GrMatrixInverseTransformPoint(&m, out, p),
                 "Assertion: !\\(flags & GR_MATRIX_NON_UNIFORM_SCALE\\)");
    m.flags = GR_MATRIX_SHEAR;
    EXPECT_DEATH(GrMatrixInvertRigid(&m), "GR_MATRIX_SHEAR");
}

} // namespace
