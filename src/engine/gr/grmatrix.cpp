/*
 * Builds, combines, inverts and classifies affine 3x4 matrices, and applies them to vectors and
 * points. Products go through GrMulRows, while the flags are carried beside the numbers and never
 * recomputed from a product. Only the functions that build a matrix from given rows measure it,
 * with a shared tolerance on squared row lengths. Later calls trust those flags: the scale query
 * and the inverse transforms skip work when the scale flag is absent, and the rigid inverses
 * assert that no non-uniform scale is marked.
 */
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmatrixrows.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Reads three elements only, so whole matrix rows can be passed without their translation taking
// part.
inline float MatrixDot3(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// out must be a different array from a and b, because its elements are written while the inputs
// are still being read.
inline void MatrixCross(float out[3], const float a[3], const float b[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Exact normalisation: the look-along frame is the one place that must be orthonormal.
inline void NormalizeExact(float v[3]) {
    const float length = std::sqrt(MatrixDot3(v, v));
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

// The tolerance applies to the square, so it is about half a percent of length: 1.004 squares to
// 1.008 and passes as unit, 1.01 squares to 1.0201 and does not.
inline bool OffUnit(float squaredLength) {
    return std::fabs(squaredLength - 1.0f) > 0.01f;
}

// Flag bits 2 and 4 from squared row lengths, with the shared 0.01 tolerance.
uint32_t ScaleFlags(float first, float second, float third, bool haveThird) {
    if (!OffUnit(first) && !OffUnit(second) && !(haveThird && OffUnit(third)))
        return 0;
    // Non-uniform is only added on top of scale, which keeps the rule that it implies SCALE.
    // Squared lengths 4, 4, 4 give SCALE alone; 4, 4, 1 give both bits.
    uint32_t flags = GR_MATRIX_SCALE;
    if (std::fabs(first - second) > 0.01f || (haveThird && std::fabs(first - third) > 0.01f))
        flags |= GR_MATRIX_NON_UNIFORM_SCALE;
    return flags;
}

} // namespace

void GrMatrixIdentity(GrMatrix* out) {
    out->m[0][0] = 1.0f, out->m[0][1] = 0.0f, out->m[0][2] = 0.0f, out->m[0][3] = 0.0f;
    out->m[1][0] = 0.0f, out->m[1][1] = 1.0f, out->m[1][2] = 0.0f, out->m[1][3] = 0.0f;
    out->m[2][0] = 0.0f, out->m[2][1] = 0.0f, out->m[2][2] = 1.0f, out->m[2][3] = 0.0f;
    out->flags = 0;
}

// With column vectors the product applies b first and a second.
void GrMatrixMultiply(GrMatrix* out, const GrMatrix* a, const GrMatrix* b) {
    const uint32_t flags = a->flags | b->flags;
    GrMulRows(out->m, a->m, b->m[0], b->m[1], b->m[2]);
    out->flags = flags;
}

void GrMatrixMultiplyRows(GrMatrix* out, const GrMatrix* source, const float row0[4],
                          const float row1[4], const float row2[4], uint32_t addFlags) {
    // Read before the product is written, because out may be source.
    const uint32_t flags = source->flags | addFlags;
    GrMulRows(out->m, source->m, row0, row1, row2);
    out->flags = flags;
}

void GrMatrixPremultiplyRows(GrMatrix* out, const float row0[4], const float row1[4],
                             const float row2[4], uint32_t addFlags, const GrMatrix* source) {
    // GrMulRows takes its left factor as one 3x4 array and its right factor as three separate
    // rows, so the loose rows are gathered here first.
    const float left[3][4] = {{row0[0], row0[1], row0[2], row0[3]},
                              {row1[0], row1[1], row1[2], row1[3]},
                              {row2[0], row2[1], row2[2], row2[3]}};
    const uint32_t flags = addFlags | source->flags;
    GrMulRows(out->m, left, source->m[0], source->m[1], source->m[2]);
    out->flags = flags;
}

// The offset is applied before source, so it passes through the linear part: with a scale of 2 and
// a translation of 1 in x, p = (3, 0, 0) gives 2 * 3 + 1 = 7. The flags stay as they are because
// no flag describes translation.
void GrMatrixTranslate(GrMatrix* out, const GrMatrix* source, const float p[3]) {
    for (int r = 0; r < 3; ++r) {
        const float* row = source->m[r];
        out->m[r][0] = row[0];
        out->m[r][1] = row[1];
        out->m[r][2] = row[2];
        out->m[r][3] = row[0] * p[0] + row[1] * p[1] + row[2] * p[2] + row[3];
    }
    out->flags = source->flags;
}

// The offset is applied after source and is therefore added unscaled: the same scale of 2 and
// translation of 1 with p = (3, 0, 0) give 1 + 3 = 4.
void GrMatrixPretranslate(GrMatrix* out, const float p[3], const GrMatrix* source) {
    for (int r = 0; r < 3; ++r) {
        const float* row = source->m[r];
        out->m[r][0] = row[0];
        out->m[r][1] = row[1];
        out->m[r][2] = row[2];
        out->m[r][3] = row[3] + p[r];
    }
    out->flags = source->flags;
}

// For a rotation times a uniform scale s, the inverse of the linear part is its transpose divided
// by s squared. The flags remain valid, since the inverse has the same kind of rotation and scale.
// The first row must not be zero, because every element is divided by its squared length.
void GrMatrixInvertRigid(GrMatrix* m) {
    const uint32_t flags = m->flags;
    ASSERT(!(flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR)));
    float(*a)[4] = m->m;
    const float k = a[0][0] * a[0][0] + a[0][1] * a[0][1] + a[0][2] * a[0][2];
    // The old translation and the upper triangle are saved because the transpose and the new
    // column 3 overwrite them in place.
    const float t0 = a[0][3], t1 = a[1][3], t2 = a[2][3];
    const float r01 = a[0][1], r02 = a[0][2], r12 = a[1][2];
    a[0][1] = a[1][0], a[0][2] = a[2][0], a[1][2] = a[2][1];
    a[1][0] = r01, a[2][0] = r02, a[2][1] = r12;
    // The transposed rows are the old columns: t' = -R^T t.
    a[0][3] = -(a[0][0] * t0 + a[0][1] * t1 + a[0][2] * t2);
    // The translation needs the rows already transposed but not yet divided by k; the loop below
    // divides all four columns together. A scale of 2 with x translation 6 has k = 4, so -(2 * 6)
    // = -12 becomes -3, and 2 becomes 0.5.
    a[1][3] = -(a[1][0] * t0 + a[1][1] * t1 + a[1][2] * t2);
    a[2][3] = -(a[2][0] * t0 + a[2][1] * t1 + a[2][2] * t2);
    for (auto& row : m->m) {
        row[0] /= k;
        row[1] /= k;
        row[2] /= k;
        row[3] /= k;
    }
}

// Inverts by cofactors: the determinant is expanded along the first row, and the cofactors are
// stored transposed and divided by it. The flags are left unchanged.
void GrMatrixInvert(GrMatrix* m) {
    const float(*a)[4] = m->m;
    const float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    // Mirrored transforms (negative determinants) are legal; only a singular part zeroes.
    if (std::fabs(det) <= GR_MATRIX_SINGULAR_DET) {
        for (auto& row : m->m)
            row[0] = row[1] = row[2] = row[3] = 0.0f;
        return;
    }
    const float inv = 1.0f / det;
    // a points into the matrix being inverted, so the whole result is collected here before
    // anything is written back.
    float r[3][3];
    r[0][0] = c00 * inv;
    r[1][0] = c01 * inv;
    r[2][0] = c02 * inv;
    r[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inv;
    r[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inv;
    r[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inv;
    r[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inv;
    r[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inv;
    r[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inv;
    const float t0 = a[0][3], t1 = a[1][3], t2 = a[2][3];
    for (int i = 0; i < 3; ++i) {
        m->m[i][0] = r[i][0];
        m->m[i][1] = r[i][1];
        m->m[i][2] = r[i][2];
        m->m[i][3] = -(r[i][0] * t0 + r[i][1] * t1 + r[i][2] * t2);
    }
}

// Stripping rotation replaces the linear part with a diagonal of the row lengths, or of ones if
// scale is stripped too. Row 0 = (0, -2, 0) becomes (2, 0, 0), so signs are lost. Stripping scale
// alone keeps each row's direction and normalises it.
void GrMatrixStrip(GrMatrix* m, uint32_t bits) {
    float(*a)[4] = m->m;
    if (bits & GR_MATRIX_STRIP_ROTATION) {
        float length[3] = {1.0f, 1.0f, 1.0f};
        if (!(bits & GR_MATRIX_STRIP_SCALE)) {
            for (int r = 0; r < 3; ++r)
                length[r] = MathFastSqrt(MatrixDot3(a[r], a[r]));
        }
        for (int r = 0; r < 3; ++r) {
            a[r][0] = a[r][1] = a[r][2] = 0.0f;
            a[r][r] = length[r];
        }
    } else if (bits & GR_MATRIX_STRIP_SCALE) {
        for (auto& row : m->m) {
            const float scale = MathFastRecipSqrt(MatrixDot3(row, row));
            row[0] *= scale;
            row[1] *= scale;
            row[2] *= scale;
        }
    }
    if (bits & GR_MATRIX_STRIP_TRANSLATION)
        a[0][3] = a[1][3] = a[2][3] = 0.0f;
    // Only the flags of what was removed are cleared; shear and ortho bits survive, and
    // translation has no flag.
    if (bits & GR_MATRIX_STRIP_SCALE)
        m->flags &= ~(GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE);
    if (bits & GR_MATRIX_STRIP_ROTATION)
        m->flags &= ~GR_MATRIX_ROTATE;
}

void GrMatrixFromRows(GrMatrix* out, const float row0[4], const float row1[4],
                      const float row2[4]) {
    const float* rows[3] = {row0, row1, row2};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[r][c] = rows[r][c];
    const float(*a)[4] = out->m;
    uint32_t flags = 0;
    // Compared exactly with zero, unlike the scale test, so even a tiny off-diagonal element sets
    // the flag.
    if (a[0][1] != 0.0f || a[0][2] != 0.0f || a[1][0] != 0.0f || a[1][2] != 0.0f ||
        a[2][0] != 0.0f || a[2][1] != 0.0f)
        flags |= GR_MATRIX_ROTATE;
    flags |=
        ScaleFlags(MatrixDot3(a[0], a[0]), MatrixDot3(a[1], a[1]), MatrixDot3(a[2], a[2]), true);
    out->flags = flags;
}

void GrMatrixFrom2D(GrMatrix* out, const float a[3], const float b[3]) {
    out->m[0][0] = a[0], out->m[0][1] = a[1], out->m[0][2] = 0.0f, out->m[0][3] = a[2];
    out->m[1][0] = b[0], out->m[1][1] = b[1], out->m[1][2] = 0.0f, out->m[1][3] = b[2];
    out->m[2][0] = 0.0f, out->m[2][1] = 0.0f, out->m[2][2] = 1.0f, out->m[2][3] = 0.0f;
    uint32_t flags = (a[1] != 0.0f || b[0] != 0.0f) ? GR_MATRIX_ROTATE : 0;
    // The fixed z row is left out of the comparison, so row lengths 2 and 2 are marked SCALE
    // alone.
    flags |= ScaleFlags(a[0] * a[0] + a[1] * a[1], b[0] * b[0] + b[1] * b[1], 0.0f, false);
    out->flags = flags;
}

// For uniform scale row 0 stands for all three. Otherwise the squares are compared and one root is
// taken at the end: lengths 1, 3, 2 give max(1, 9, 4) and about 3.
float GrMatrixGetMaxScale(const GrMatrix* m) {
    if (!(m->flags & GR_MATRIX_SCALE))
        return 1.0f;
    float largest = MatrixDot3(m->m[0], m->m[0]);
    if (m->flags & GR_MATRIX_NON_UNIFORM_SCALE) {
        largest = std::max(largest, MatrixDot3(m->m[1], m->m[1]));
        largest = std::max(largest, MatrixDot3(m->m[2], m->m[2]));
    }
    return MathFastSqrt(largest);
}

// Builds the rows from two cross products: up +y and direction +z give side +x and upright +y.
// direction is used as it is, so it must have unit length, and up must not be parallel to it, or
// side is zero and its normalisation divides by zero.
void GrMatrixLookAlong(GrMatrix* out, const float origin[3], const float direction[3],
                       const float up[3]) {
    float side[3], upright[3];
    MatrixCross(side, up, direction);
    NormalizeExact(side);
    MatrixCross(upright, direction, side);
    NormalizeExact(upright);
    const float* axes[3] = {side, upright, direction};
    for (int r = 0; r < 3; ++r) {
        out->m[r][0] = axes[r][0];
        out->m[r][1] = axes[r][1];
        out->m[r][2] = axes[r][2];
        // Projecting the origin on each axis and negating it is what sends the origin to 0.
        out->m[r][3] = -MatrixDot3(axes[r], origin);
    }
    out->flags = GR_MATRIX_ROTATE;
}

void GrMatrixRotateVector(const GrMatrix* m, float out[3], const float v[3]) {
    // Copied first so that out may be the same array as v.
    const float x = v[0], y = v[1], z = v[2];
    out[0] = m->m[0][0] * x + m->m[0][1] * y + m->m[0][2] * z;
    out[1] = m->m[1][0] * x + m->m[1][1] * y + m->m[1][2] * z;
    out[2] = m->m[2][0] * x + m->m[2][1] * y + m->m[2][2] * z;
}

// Multiplies by the transpose, which is already the inverse for a pure rotation. With scale s the
// result is s squared too large, so it is divided by k: for s = 2, (6, 0, 0) becomes 12 and then
// 12 / 4 = 3.
void GrMatrixInverseTransformVector(const GrMatrix* m, float out[3], const float v[3]) {
    const float(*a)[4] = m->m;
    const float d0 = v[0], d1 = v[1], d2 = v[2];
    out[0] = a[0][0] * d0 + a[1][0] * d1 + a[2][0] * d2;
    out[1] = a[0][1] * d0 + a[1][1] * d1 + a[2][1] * d2;
    out[2] = a[0][2] * d0 + a[1][2] * d1 + a[2][2] * d2;
    if (!(m->flags & GR_MATRIX_SCALE))
        return;
    const uint32_t flags = m->flags;
    ASSERT(!(flags & GR_MATRIX_NON_UNIFORM_SCALE));
    // This is the squared length of column 0, which equals that of a row only while the scale is
    // uniform; hence the assert.
    const float k = a[0][0] * a[0][0] + a[1][0] * a[1][0] + a[2][0] * a[2][0];
    out[0] /= k;
    out[1] /= k;
    out[2] /= k;
}

// The translation was applied last, so it is taken off first, before the linear part is undone.
void GrMatrixInverseTransformPoint(const GrMatrix* m, float out[3], const float p[3]) {
    const float d[3] = {p[0] - m->m[0][3], p[1] - m->m[1][3], p[2] - m->m[2][3]};
    GrMatrixInverseTransformVector(m, out, d);
}

// Points p on the plane satisfy n.p + plane[3] = 0. For A = (1, 0, 5), B = (0, 0, 5), C = (0, 1,
// 5) the result is (0, 0, -1, 5). The three points must not lie on one line, since the cross
// product is then zero and has no direction.
void GrPlaneFromPoints(float plane[4], const float a[3], const float b[3], const float c[3]) {
    const float cb[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    const float ab[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    float n[3];
    MatrixCross(n, cb, ab);
    const float scale = MathFastRecipSqrt(MatrixDot3(n, n));
    plane[0] = n[0] * scale;
    plane[1] = n[1] * scale;
    plane[2] = n[2] * scale;
    // Uses the normal just stored in the first three elements, so it must come after them.
    plane[3] = -MatrixDot3(plane, a);
}
