// The one matrix type of the graphics core: an affine transform of three rows of four floats
// acting on column vectors (p' = M.p, translation in column 3, implied fourth row 0 0 0 1),
// with classification flags. The rule every producer keeps: a property of the linear part is
// never present without its flag (flags may overstate, never understate), and the flags of a
// product are the OR of its factors'. All operations are pure, single precision and do not
// allocate; the destination may not be a source unless stated.
#pragma once

#include <cstdint>

constexpr uint32_t GR_MATRIX_ROTATE = 1;            // off-diagonal elements may be present
constexpr uint32_t GR_MATRIX_SCALE = 2;             // rows may not have unit length
constexpr uint32_t GR_MATRIX_NON_UNIFORM_SCALE = 4; // row lengths may differ; implies SCALE
constexpr uint32_t GR_MATRIX_SHEAR = 8;             // may not be a rotation times a scale
constexpr uint32_t GR_MATRIX_ORTHO = 16;            // an orthographic projection

// GrMatrixStrip bits.
constexpr uint32_t GR_MATRIX_STRIP_TRANSLATION = 1;
constexpr uint32_t GR_MATRIX_STRIP_ROTATION = 2;
constexpr uint32_t GR_MATRIX_STRIP_SCALE = 4;

// A determinant at most this large in magnitude counts as singular.
constexpr float GR_MATRIX_SINGULAR_DET = 1e-8f;

struct GrMatrix {
    float m[3][4];  // row r is m[r][0..3]; the left 3x3 is R, column 3 the translation
    uint32_t flags; // GR_MATRIX_* bits
};

using GrMatrixRow = float[4];

// clang-format off
void GrMatrixIdentity(GrMatrix* out);                                      // R = I, t = 0, flags 0
void GrMatrixMultiply(GrMatrix* out, const GrMatrix* a, const GrMatrix* b); // a.b, flags ORed
// source.N where N is given as three rows; flags = source's OR addFlags. out may be source.
void GrMatrixMultiplyRows(GrMatrix* out, const GrMatrix* source, const float row0[4],
                          const float row1[4], const float row2[4], uint32_t addFlags);
// N.source where N is given as three rows; flags = addFlags OR source's.
void GrMatrixPremultiplyRows(GrMatrix* out, const float row0[4], const float row1[4],
                             const float row2[4], uint32_t addFlags, const GrMatrix* source);
void GrMatrixTranslate(GrMatrix* out, const GrMatrix* source, const float p[3]);    // source.T(p)
void GrMatrixPretranslate(GrMatrix* out, const float p[3], const GrMatrix* source); // T(p).source
void GrMatrixInvertRigid(GrMatrix* m); // in place; a rotation times a uniform scale only (fatal else)
void GrMatrixInvert(GrMatrix* m);      // in place; any affine matrix, the zero matrix when singular
void GrMatrixStrip(GrMatrix* m, uint32_t bits); // removes translation, rotation or scale
// Copies three rows and classifies rotation and scale (shear is never detected).
void GrMatrixFromRows(GrMatrix* out, const float row0[4], const float row1[4], const float row2[4]);
// The 2-D affine transform x' = a0 x + a1 y + a2, y' = b0 x + b1 y + b2, z kept.
void GrMatrixFrom2D(GrMatrix* out, const float a[3], const float b[3]);
float GrMatrixGetMaxScale(const GrMatrix* m); // largest row length; 1 without the scale flag
// Frame that maps origin to 0 and the (unit) direction to +z, with up towards +y.
void GrMatrixLookAlong(GrMatrix* out, const float origin[3], const float direction[3],
                       const float up[3]);
void GrMatrixRotateVector(const GrMatrix* m, float out[3], const float v[3]); // R.v
// Inverse of a rigid or uniformly scaled matrix applied to a point (fatal for non-uniform scale).
void GrMatrixInverseTransformPoint(const GrMatrix* m, float out[3], const float p[3]);
void GrMatrixInverseTransformVector(const GrMatrix* m, float out[3], const float v[3]);
// Unit normal of (C - B) x (A - B) and distance; A, B, C counter-clockwise face the viewer.
void GrPlaneFromPoints(float plane[4], const float a[3], const float b[3], const float c[3]);
// clang-format on
