// Transform stacks: five stacks and the hidden inverse of the projection, fixed arrays that
// never allocate. A slot whose index is the saved index of the current push level is shared
// with that level and is never changed in place: a pop must find it as it was.
#include "engine/gr/grxform.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtlmath.h"
#include "engine/gr/grfrustum.h"

#include <cmath>

namespace {

// Sizes saved[]. Level 0 is the base, so levels run from 0 to 29 and the thirtieth push without a
// pop fails in Push.
constexpr uint32_t PUSH_COUNT = GR_TRANSFORM_PUSH_LEVELS;
// Slots run from 0 to 95. Slot 0 holds the identity written by Reset, which leaves 95 slots for
// results.
constexpr uint32_t MATRIX_COUNT = 96;
constexpr uint32_t HIDDEN = GR_TRANSFORMS; // the inverse projection's stack
// Depth of a near point in GrTransformScreenToWorld, as a fraction of the far plane's distance:
// with the far plane at 100 it lies at about 0.098.
constexpr float NEAR_FRACTION = 1.0f / 1024.0f;
constexpr float WIDEST_DIAGONAL_ASPECT = 1.777778f;

// One stack. saved[n] is the slot that was current when level n was pushed, so matrixIndex is
// never below saved[pushIndex]. Slots above matrixIndex and saved entries above pushIndex are
// leftovers that later steps overwrite.
struct Stack {
    uint32_t saved[PUSH_COUNT];
    uint32_t pushIndex;
    GrMatrix matrices[MATRIX_COUNT];
    uint32_t matrixIndex;

    GrMatrix* Current() { return &matrices[matrixIndex]; }
    // True right after a push, a pop to a slot the level below also saved, or a restore. A step
    // that works in place must ask this first and copy to the next slot if it holds.
    bool Shared() const { return matrixIndex == saved[pushIndex]; }
    // The slot after index, which becomes current.
    GrMatrix* Place(uint32_t index) {
        const uint32_t next = index + 1;
        // Testing for equality is enough, because the index passed in is a slot already in use and
        // next is just one above it.
        ASSERTMSG(next != MATRIX_COUNT, "m_matrixIndex != MATRIX_COUNT");
        matrixIndex = next;
        return &matrices[next];
    }
    void Reset() {
        pushIndex = 0;
        // With saved[0] at 0 the base slot counts as shared, so even at level 0 the first
        // translation is written to slot 1 and slot 0 stays the identity.
        saved[0] = 0;
        matrixIndex = 0;
        GrMatrixIdentity(&matrices[0]);
    }
};

Stack* Stacks() {
    // Built on the first call, so code that runs during static initialisation already finds each
    // stack at its identity base.
    static Stack* s_stacks = [] {
        static Stack stacks[GR_TRANSFORMS + 1];
        for (Stack& stack : stacks)
            stack.Reset();
        return stacks;
    }();
    return s_stacks;
}

Stack& At(uint32_t transform) {
    return Stacks()[transform];
}

using Rows = float[3][4];

void CheckTransform(uint32_t transform) {
    ASSERT(transform < GR_TRANSFORMS);
}

void CheckNotView(uint32_t transform) {
    ASSERT(transform != GR_TRANSFORM_VIEW);
}

// The current frustum is derived from the transforms numbered up to the view, so a change to one
// of them has to drop it. Operations call this last, once both stacks hold their new matrices.
void Changed(uint32_t transform) {
    if (transform <= GR_TRANSFORM_VIEW)
        IGrFrustumDropCurrent();
}

// new = C.N on the transform, and new = N^-1.H on the hidden stack for the projection.
void Apply(uint32_t transform, const Rows& rows, uint32_t flags, const Rows& inverse,
           uint32_t inverseFlags) {
    // Callers such as GrTransformRotate make no range check of their own and rely on this one,
    // which must come before At indexes the array.
    ASSERT(transform < GR_TRANSFORMS);
    Stack& stack = At(transform);
    const uint32_t from = stack.matrixIndex;
    // A new slot is taken even when the current one is not shared, so the source and the result
    // never overlap. The price is one slot per call until the next identity, load, pop or restore.
    GrMatrixMultiplyRows(stack.Place(from), &stack.matrices[from], rows[0], rows[1], rows[2],
                         flags);
    // (P.N)^-1 is N^-1.P^-1, so the inverse goes in front of the hidden matrix. It is read for the
    // projection alone; callers may leave it unset for other transforms.
    if (transform == GR_TRANSFORM_PROJECTION) {
        Stack& hidden = At(HIDDEN);
        const uint32_t hiddenFrom = hidden.matrixIndex;
        GrMatrixPremultiplyRows(hidden.Place(hiddenFrom), inverse[0], inverse[1], inverse[2],
                                inverseFlags, &hidden.matrices[hiddenFrom]);
    }
    Changed(transform);
}

void Diagonal(Rows& rows, float x, float y, float z) {
    rows[0][0] = x, rows[0][1] = 0, rows[0][2] = 0, rows[0][3] = 0;
    rows[1][0] = 0, rows[1][1] = y, rows[1][2] = 0, rows[1][3] = 0;
    rows[2][0] = 0, rows[2][1] = 0, rows[2][2] = z, rows[2][3] = 0;
}

uint32_t ScaleFlags(const float s[3]) {
    // The x to z difference is the sum of these two, so it needs no test. Parts 2, 2, 2.005 give
    // 0.000025 and count as uniform; 2, 2, 2.02 give 0.0004 and do not. GrTransformPopRelative
    // picks its way of inverting by this flag.
    const float dxy = s[0] - s[1], dyz = s[1] - s[2];
    return dxy * dxy + dyz * dyz >= 0.0001f ? GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE
                                            : GR_MATRIX_SCALE;
}

void CheckScaleParts(uint32_t transform, const float scale[3], bool perturbAllowed) {
    // Negative parts mirror. Texture accepts them from both callers, the perturb transform from
    // GrTransformScale but not from GrTransformScaleAbout.
    const bool mirrorAllowed =
        transform == GR_TRANSFORM_TEXTURE || (perturbAllowed && transform == GR_TRANSFORM_PERTURB);
    if (!mirrorAllowed) {
        ASSERTMSG(scale[0] > 0, "scale.x > 0");
        ASSERTMSG(scale[1] > 0, "scale.y > 0");
        ASSERTMSG(scale[2] > 0, "scale.z > 0");
    }
    // The inverse for the hidden stack divides by each part.
    if (transform == GR_TRANSFORM_PROJECTION) {
        ASSERTMSG(scale[0] != 0, "scale.x");
        ASSERTMSG(scale[1] != 0, "scale.y");
        ASSERTMSG(scale[2] != 0, "scale.z");
    }
}

// A count of zero is refused, and level 0 cannot be popped because it has no level below it.
void CheckPop(const Stack& stack, uint32_t popCount) {
    ASSERT(popCount);
    ASSERTMSG(stack.pushIndex >= popCount, "m_pushIndex >= popCount");
}

void Pop(Stack& stack, uint32_t popCount) {
    CheckPop(stack, popCount);
    stack.pushIndex -= popCount;
    // The entry just above the new level is the slot that was current when the lowest popped level
    // was pushed. After pushes at slot 1 and then slot 2, popping two levels reads saved[1] and
    // returns to slot 1.
    stack.matrixIndex = stack.saved[stack.pushIndex + 1];
}

void Push(Stack& stack) {
    ++stack.pushIndex;
    ASSERTMSG(stack.pushIndex != PUSH_COUNT, "m_pushIndex != PUSH_COUNT");
    // No matrix is copied: the new level points at the same slot, which is shared from here on.
    stack.saved[stack.pushIndex] = stack.matrixIndex;
}

void Restore(Stack& stack, uint32_t popCount) {
    // The extra push lets one rule serve all counts: the level ends at old + 1 - count and the
    // matrix is the one saved there. Count 1 undoes the work since the last push and keeps the
    // level; at level 2, count 2 leads to level 1. The push still needs a free level, so at level
    // 29 it fails whatever the count.
    Push(stack);
    CheckPop(stack, popCount);
    stack.pushIndex -= popCount;
    stack.matrixIndex = stack.saved[stack.pushIndex];
}

// Pops one level; the new current matrix, after the saved one, is front . saved.
void PopTimes(Stack& stack, const GrMatrix& front) {
    CheckPop(stack, 1);
    const uint32_t savedIndex = stack.saved[stack.pushIndex];
    --stack.pushIndex;
    const GrMatrix saved = stack.matrices[savedIndex];
    // The result goes above the saved slot, not into it, because the level below may have saved
    // that same slot. It may overwrite the matrix that was current, so front must not point into
    // the stack.
    GrMatrixMultiply(stack.Place(savedIndex), &front, &saved);
}

void Strip(Stack& stack, uint32_t bits) {
    // Stripping works in place. A shared matrix is first copied up, so that the pop still finds
    // its full form.
    if (stack.Shared()) {
        const uint32_t from = stack.matrixIndex;
        *stack.Place(from) = stack.matrices[from];
    }
    GrMatrixStrip(stack.Current(), bits);
}

// A stack operation on the transform, repeated on the hidden stack for the projection.
void OnStacks(uint32_t transform, void (*op)(Stack&, uint32_t), uint32_t arg) {
    // The projection and the hidden stack must stay at the same push level, or a later pop would
    // pair a projection with the inverse of another. Stack operations therefore go through here
    // rather than calling op directly.
    CheckTransform(transform);
    op(At(transform), arg);
    if (transform == GR_TRANSFORM_PROJECTION)
        op(At(HIDDEN), arg);
    Changed(transform);
}

void TransformPoint(const GrMatrix& m, float out[3], const float p[3]) {
    // The point is read in full before out is written, so out and p may be the same array.
    const float x = p[0], y = p[1], z = p[2];
    for (int r = 0; r < 3; ++r)
        out[r] = m.m[r][0] * x + m.m[r][1] * y + m.m[r][2] * z + m.m[r][3];
}

} // namespace

void IGrTransformReset() {
    for (uint32_t i = 0; i <= HIDDEN; ++i)
        At(i).Reset();
    IGrFrustumDropCurrent();
}

void IGrTransformGetIndices(uint32_t transform, uint32_t* matrixIndex, uint32_t* pushIndex) {
    // The hidden stack is allowed here, unlike in the public calls, whose CheckTransform stops
    // below it.
    ASSERT(transform <= HIDDEN);
    *matrixIndex = At(transform).matrixIndex;
    *pushIndex = At(transform).pushIndex;
}

const GrMatrix* IGrTransformGetInverseProjection() {
    return At(HIDDEN).Current();
}

void GrTransformIdentity(uint32_t transform) {
    CheckTransform(transform);
    Stack& stack = At(transform);
    // Writing just above the saved slot keeps the matrix for the pop and gives back the slots used
    // since the push. Repeated identities at one level reuse the same slot.
    GrMatrixIdentity(stack.Place(stack.saved[stack.pushIndex]));
    if (transform == GR_TRANSFORM_PROJECTION) {
        Stack& hidden = At(HIDDEN);
        GrMatrixIdentity(hidden.Place(hidden.saved[hidden.pushIndex]));
    }
    Changed(transform);
}

void GrTransformLoad(uint32_t transform, const GrMatrix* matrix) {
    CheckTransform(transform);
    Stack& stack = At(transform);
    *stack.Place(stack.saved[stack.pushIndex]) = *matrix;
    // A loaded projection keeps the invariant: its inverse goes onto the hidden stack.
    if (transform == GR_TRANSFORM_PROJECTION) {
        Stack& hidden = At(HIDDEN);
        GrMatrix* inverse = hidden.Place(hidden.saved[hidden.pushIndex]);
        *inverse = *matrix;
        // The matrix can be anything invertible, so the general inversion is used instead of a
        // transpose.
        GrMatrixInvert(inverse);
    }
    Changed(transform);
}

GrMatrix* GrTransformGetCurrent(uint32_t transform) {
    CheckTransform(transform);
    // This points at the live slot. Later steps may change that slot, or make another one current
    // while the pointer still shows the old matrix, so take a copy to keep a value.
    return At(transform).Current();
}

void GrTransformTranslate(uint32_t transform, const float p[3]) {
    CheckTransform(transform);
    Stack& stack = At(transform);
    if (stack.Shared()) {
        const uint32_t from = stack.matrixIndex;
        GrMatrixTranslate(stack.Place(from), &stack.matrices[from], p);
    } else {
        // C.T(p) differs from C only in its last column, which grows by the 3x3 part times p:
        // under a scale of 2, p = (1, 2, 3) adds (2, 4, 6). Working in place means a run of
        // translations uses no further slots.
        float(*m)[4] = stack.Current()->m;
        for (int r = 0; r < 3; ++r)
            m[r][3] += m[r][0] * p[0] + m[r][1] * p[1] + m[r][2] * p[2];
    }
    if (transform == GR_TRANSFORM_PROJECTION) {
        Stack& hidden = At(HIDDEN);
        // The inverse of C.T(p) is T(-p).C^-1. That translation acts last, so -p is added to the
        // last column as it is, without the 3x3 part.
        const float back[3] = {-p[0], -p[1], -p[2]};
        if (hidden.Shared()) {
            const uint32_t from = hidden.matrixIndex;
            GrMatrixPretranslate(hidden.Place(from), back, &hidden.matrices[from]);
        } else {
            for (int r = 0; r < 3; ++r)
                hidden.Current()->m[r][3] += back[r];
        }
    }
    Changed(transform);
}

void GrTransformScale(uint32_t transform, const float scale[3]) {
    CheckTransform(transform);
    CheckNotView(transform);
    CheckScaleParts(transform, scale, true);
    Rows rows, inverse;
    Diagonal(rows, scale[0], scale[1], scale[2]);
    const uint32_t flags = ScaleFlags(scale);
    // For other transforms inverse stays unset, since Apply does not read it.
    if (transform == GR_TRANSFORM_PROJECTION)
        Diagonal(inverse, 1 / scale[0], 1 / scale[1], 1 / scale[2]);
    Apply(transform, rows, flags, inverse, flags);
}

void GrTransformScaleUniform(uint32_t transform, float scale) {
    CheckTransform(transform);
    CheckNotView(transform);
    // Texture takes any factor, negative or large. The perturb transform must be positive here,
    // although GrTransformScale lets it mirror.
    if (transform != GR_TRANSFORM_TEXTURE) {
        ASSERT(scale > 0);
        ASSERT(scale < 10000.0f);
    }
    if (transform == GR_TRANSFORM_PROJECTION)
        ASSERTMSG(scale != 0, "scale");
    Rows rows, inverse;
    Diagonal(rows, scale, scale, scale);
    if (transform == GR_TRANSFORM_PROJECTION)
        Diagonal(inverse, 1 / scale, 1 / scale, 1 / scale);
    Apply(transform, rows, GR_MATRIX_SCALE, inverse, GR_MATRIX_SCALE);
}

void GrTransformScaleAbout(uint32_t transform, const float scale[3], const float center[3]) {
    CheckTransform(transform);
    CheckNotView(transform);
    CheckScaleParts(transform, scale, false);
    Rows rows, inverse;
    Diagonal(rows, scale[0], scale[1], scale[2]);
    for (int r = 0; r < 3; ++r)
        rows[r][3] = center[r];
    if (transform == GR_TRANSFORM_PROJECTION) {
        Diagonal(inverse, 1 / scale[0], 1 / scale[1], 1 / scale[2]);
        for (int r = 0; r < 3; ++r)
            inverse[r][3] = -center[r] / scale[r];
    }
    const uint32_t flags = ScaleFlags(scale);
    Apply(transform, rows, flags, inverse, flags);
}

void GrTransformRotate(uint32_t transform, float angle, const float axis[3]) {
    const float x = axis[0], y = axis[1], z = axis[2];
    const float magSq = x * x + y * y + z * z;
    // The matrix below is a rotation only for a unit axis, and its inverse is taken as the
    // transpose. The squared length may be off by 0.02, which lets rounding through.
    ASSERT(fabs(magSq - 1.0f) < 0.02f);
    const float c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    // With points as columns, a positive angle about z turns +x towards -y: at a quarter turn (1,
    // 0, 0) becomes (0, -1, 0).
    const Rows rows = {{c + k * x * x, k * x * y + s * z, k * x * z - s * y, 0},
                       {k * x * y - s * z, c + k * y * y, k * y * z + s * x, 0},
                       {k * x * z + s * y, k * y * z - s * x, c + k * z * z, 0}};
    const Rows inverse = {{rows[0][0], rows[1][0], rows[2][0], 0},
                          {rows[0][1], rows[1][1], rows[2][1], 0},
                          {rows[0][2], rows[1][2], rows[2][2], 0}};
    Apply(transform, rows, GR_MATRIX_ROTATE, inverse, GR_MATRIX_ROTATE);
}

void GrTransformLookAt(uint32_t transform, const float eye[3], const float target[3],
                       const float up[3]) {
    const float upMag = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    ASSERT(fabs(upMag - 1.0f) < 0.01f);
    CVec3 f = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    MathNormalize(&f);
    // s is up x f and u is f x s, so up need not be at right angles to the line of sight, but it
    // must not be parallel to it: the product would be zero and leave no sideways direction. For
    // the same reason eye and target must differ.
    CVec3 s = {up[1] * f.z - up[2] * f.y, up[2] * f.x - up[0] * f.z, up[0] * f.y - up[1] * f.x};
    MathNormalize(&s);
    CVec3 u = {f.y * s.z - f.z * s.y, f.z * s.x - f.x * s.z, f.x * s.y - f.y * s.x};
    MathNormalize(&u);
    auto dot = [eye](const CVec3& v) { return v.x * eye[0] + v.y * eye[1] + v.z * eye[2]; };
    // The last column takes the eye to the origin. Looking from (3, 4, 5) along +z, the third row
    // is (0, 0, 1, -5), so depth 7 becomes 2.
    const Rows rows = {
        {s.x, s.y, s.z, -dot(s)}, {u.x, u.y, u.z, -dot(u)}, {f.x, f.y, f.z, -dot(f)}};
    // The axes are orthonormal, so the inverse has them as columns, and its translation is simply
    // the eye.
    const Rows inverse = {
        {s.x, u.x, f.x, eye[0]}, {s.y, u.y, f.y, eye[1]}, {s.z, u.z, f.z, eye[2]}};
    Apply(transform, rows, GR_MATRIX_ROTATE, inverse, GR_MATRIX_ROTATE);
}

void GrTransformApplyMatrix(uint32_t transform, const float row0[4], const float row1[4],
                            const float row2[4]) {
    CheckTransform(transform);
    const Rows rows = {{row0[0], row0[1], row0[2], row0[3]},
                       {row1[0], row1[1], row1[2], row1[3]},
                       {row2[0], row2[1], row2[2], row2[3]}};
    Rows inverse = {};
    // Only the projection keeps its inverse; bone passes apply a matrix per bone.
    for (int c = 0; c < 3 && transform == GR_TRANSFORM_PROJECTION; ++c) {
        // The transpose is the inverse only when the rows are a pure rotation, which the flags
        // also declare. The translation becomes -(R^T . t): rows (0, 1, 0, 5), (-1, 0, 0, 6), (0,
        // 0, 1, 7) give (6, -5, -7).
        inverse[c][0] = rows[0][c];
        inverse[c][1] = rows[1][c];
        inverse[c][2] = rows[2][c];
        inverse[c][3] =
            -(rows[0][c] * rows[0][3] + rows[1][c] * rows[1][3] + rows[2][c] * rows[2][3]);
    }
    Apply(transform, rows, GR_MATRIX_ROTATE, inverse, GR_MATRIX_ROTATE);
}

void GrTransformApplyViewInverse(uint32_t transform) {
    const GrMatrix view = *At(GR_TRANSFORM_VIEW).Current();
    GrMatrix inverse = view;
    GrMatrixInvertRigid(&inverse);
    ASSERT(transform < GR_TRANSFORMS);
    Stack& stack = At(transform);
    const uint32_t from = stack.matrixIndex;
    const GrMatrix current = stack.matrices[from];
    GrMatrixMultiply(stack.Place(from), &current, &inverse);
    if (transform == GR_TRANSFORM_PROJECTION) {
        Stack& hidden = At(HIDDEN);
        const uint32_t hiddenFrom = hidden.matrixIndex;
        // (P.V^-1)^-1 is V.P^-1, so the view itself goes in front of the hidden matrix.
        GrMatrixMultiply(hidden.Place(hiddenFrom), &view, &hidden.matrices[hiddenFrom]);
    }
    Changed(transform);
}

void GrTransformPerspective(uint32_t transform, const float rect[4], float depth) {
    CheckNotView(transform);
    const float w = rect[2] - rect[0], h = rect[3] - rect[1];
    const float cx = rect[0] + rect[2], cy = rect[1] + rect[3];
    // The rectangle is left, bottom, right, top on the far plane, and z / depth is the value to
    // divide by. For (0, 0, 2, 1) at depth 10 both terms are -0.1: the corner (2, 1, 10) gives (1,
    // 1, 1), the edge of the -1 to 1 range. Width, height and depth must not be zero.
    const float xz = -cx / (w * depth), yz = -cy / (h * depth);
    const Rows rows = {{2 / w, 0, xz, 0}, {0, 2 / h, yz, 0}, {0, 0, 1 / depth, 0}};
    const Rows inverse = {{w / 2, 0, cx / 2, 0}, {0, h / 2, cy / 2, 0}, {0, 0, depth, 0}};
    uint32_t flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    // A rectangle centred on the axis has no z terms and so does not count as sheared.
    if (xz != 0 || yz != 0)
        flags |= GR_MATRIX_SHEAR;
    Apply(transform, rows, flags, inverse, flags);
}

void GrTransformPerspectiveFov(uint32_t transform, float fov, float depth, float aspect,
                               EGrPerspectiveType type) {
    // The half extents below are measured on the far plane, where a half angle spans tan(fov / 2)
    // * depth.
    const float tangent = std::tan(fov / 2);
    float halfWidth, halfHeight;
    switch (type) {
    case GR_PERSPECTIVE_VERTICAL:
        halfHeight = tangent * depth;
        halfWidth = halfHeight * aspect;
        break;
    case GR_PERSPECTIVE_HORIZONTAL:
        halfWidth = tangent * depth;
        halfHeight = halfWidth / aspect;
        break;
    case GR_PERSPECTIVE_DIAGONAL: {
        // Wider windows keep the height of a 16:9 one and grow sideways.
        const float c = std::min(aspect, WIDEST_DIAGONAL_ASPECT);
        // Up to 16:9 the half diagonal is tangent * depth. At 90 degrees, depth 10 and aspect 2
        // the height uses 1.777778 instead: about 4.90 high and 9.81 wide, as half extents.
        halfHeight = tangent * depth / std::sqrt(c * c + 1);
        halfWidth = halfHeight * aspect;
        break;
    }
    default:
        FATAL("No valid case for switch variable 'EGrPerspectiveType'");
    }
    const float rect[4] = {-halfWidth, -halfHeight, halfWidth, halfHeight};
    GrTransformPerspective(transform, rect, depth);
}

void GrTransformPerspectiveFovDevice(uint32_t transform, float fov, float depth,
                                     EGrPerspectiveType type) {
    const uint32_t width = GrDeviceGetMetric(nullptr, GR_METRIC_WIDTH);
    const uint32_t height = GrDeviceGetMetric(nullptr, GR_METRIC_HEIGHT);
    // A device with no width or height yet counts as square, which avoids a division by zero.
    const float aspect = width && height ? float(width) / float(height) : 1.0f;
    GrTransformPerspectiveFov(transform, fov, depth, aspect, type);
}

void GrTransformOrtho(uint32_t transform, const float rect[4], float depth) {
    const float w = rect[2] - rect[0], h = rect[3] - rect[1];
    const float cx = rect[0] + rect[2], cy = rect[1] + rect[3];
    // The centring goes into the last column, not the z column as in GrTransformPerspective, so it
    // does not grow with depth. For x from -1 to 1.5 the row is 0.8x - 0.2, which gives -1 and 1
    // at the ends.
    const Rows rows = {{2 / w, 0, 0, -cx / w}, {0, 2 / h, 0, -cy / h}, {0, 0, 1 / depth, 0}};
    const Rows inverse = {{w / 2, 0, 0, cx / 2}, {0, h / 2, 0, cy / 2}, {0, 0, depth, 0}};
    const uint32_t flags = GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_ORTHO;
    Apply(transform, rows, flags, inverse, flags);
}

void GrTransformMapRect(uint32_t transform, const float source[4], const float dest[4],
                        const float offset[2], const float scale[2], uint32_t zForm) {
    CheckNotView(transform);
    const float sx = scale[0] * (dest[2] - dest[0]) / (source[2] - source[0]);
    const float sy = scale[1] * (dest[3] - dest[1]) / (source[3] - source[1]);
    // The offset adds the distance between the two centres. From -1..1 to 0..1 the factor is 0.5
    // and the offset 0.5, so -1 goes to 0 and 1 to 1.
    const float ox = offset[0] + ((dest[0] + dest[2]) - (source[0] + source[2])) / 2;
    const float oy = offset[1] + ((dest[1] + dest[3]) - (source[1] + source[3])) / 2;
    uint32_t flags = 0;
    // Exact comparison: a mapping that keeps the size gets no scale flag, and an offset in the
    // last column sets no flag at all.
    if (sx != 1 || sy != 1)
        flags = sx == sy ? GR_MATRIX_SCALE : GR_MATRIX_SCALE | GR_MATRIX_NON_UNIFORM_SCALE;
    if (zForm && (ox != 0 || oy != 0))
        flags |= GR_MATRIX_SHEAR;
    // In the z form the offset is multiplied by z, so it acts as a plain offset where z is 1 and
    // survives a later division by z.
    const int column = zForm ? 2 : 3;
    Rows rows, inverse;
    Diagonal(rows, sx, sy, 1);
    Diagonal(inverse, 1 / sx, 1 / sy, 1);
    rows[0][column] = ox;
    rows[1][column] = oy;
    inverse[0][column] = -ox / sx;
    inverse[1][column] = -oy / sy;
    Apply(transform, rows, flags, inverse, flags);
}

void GrTransformStrip(uint32_t transform, uint32_t bits) {
    OnStacks(transform, Strip, bits);
}

void GrTransformPush(uint32_t transform) {
    OnStacks(
        transform, [](Stack& stack, uint32_t) { Push(stack); }, 0);
}

void GrTransformPop(uint32_t transform, uint32_t count) {
    OnStacks(transform, Pop, count);
}

void GrTransformRestore(uint32_t transform, uint32_t count) {
    OnStacks(transform, Restore, count);
}

void GrTransformPopRelative(uint32_t transform) {
    CheckTransform(transform);
    Stack& stack = At(transform);
    // A copy, because PopTimes may write its result into this very slot, and the hidden stack
    // still needs the old projection below.
    const GrMatrix current = *stack.Current();
    GrMatrix inverse = current;
    if (transform == GR_TRANSFORM_PROJECTION)
        inverse = *At(HIDDEN).Current();
    else if (current.flags & (GR_MATRIX_NON_UNIFORM_SCALE | GR_MATRIX_SHEAR))
        GrMatrixInvert(&inverse);
    else
        GrMatrixInvertRigid(&inverse);
    PopTimes(stack, inverse);
    if (transform == GR_TRANSFORM_PROJECTION) {
        // The hidden stack: its saved matrix times the old projection, the new one's inverse.
        Stack& hidden = At(HIDDEN);
        CheckPop(hidden, 1);
        const uint32_t savedIndex = hidden.saved[hidden.pushIndex];
        --hidden.pushIndex;
        const GrMatrix saved = hidden.matrices[savedIndex];
        // (P^-1.S)^-1 is S^-1.P, so the hidden stack's saved matrix is multiplied by the old
        // projection.
        GrMatrixMultiply(hidden.Place(savedIndex), &saved, &current);
    }
    Changed(transform);
}

void GrTransformPoints(uint32_t transform, uint32_t inverse, uint32_t count, float (*points)[3]) {
    CheckTransform(transform);
    const GrMatrix& m = *At(transform).Current();
    for (uint32_t i = 0; i < count; ++i) {
        // Points are overwritten in place, so each is copied first. Nothing is divided by z here,
        // even for the projection.
        const float p[3] = {points[i][0], points[i][1], points[i][2]};
        if (!inverse)
            TransformPoint(m, points[i], p);
        else if (transform == GR_TRANSFORM_PROJECTION)
            TransformPoint(*At(HIDDEN).Current(), points[i], p);
        else
            GrMatrixInverseTransformPoint(&m, points[i], p);
    }
}

void GrTransformVectors(uint32_t transform, uint32_t inverse, uint32_t count, float (*vectors)[3]) {
    CheckTransform(transform);
    const GrMatrix& m = *At(transform).Current();
    for (uint32_t i = 0; i < count; ++i) {
        const float v[3] = {vectors[i][0], vectors[i][1], vectors[i][2]};
        if (!inverse)
            GrMatrixRotateVector(&m, vectors[i], v);
        else if (transform == GR_TRANSFORM_PROJECTION)
            GrMatrixRotateVector(At(HIDDEN).Current(), vectors[i], v);
        else
            GrMatrixInverseTransformVector(&m, vectors[i], v);
    }
}

float* GrTransformScreenToWorld(float out[3], float x, float y, uint32_t far) {
    const float sigma = far ? 1.0f : NEAR_FRACTION;
    // Undoes the division by depth: x and y run from -1 to 1 and are multiplied back by sigma, the
    // projected depth. With a window of -1 to 1 at depth 100, (1, -1) on the far plane becomes (1,
    // -1, 100) in view space.
    const float screen[3] = {x * sigma, y * sigma, sigma};
    float view[3];
    TransformPoint(*At(HIDDEN).Current(), view, screen);
    GrMatrixInverseTransformPoint(At(GR_TRANSFORM_VIEW).Current(), out, view);
    return out;
}

float* GrTransformScreenToRay(float out[3], float x, float y) {
    // The eye is the origin of view space, so the far-plane point is also the direction towards
    // it, and both steps treat it as a vector.
    const float screen[3] = {x, y, 1};
    float view[3];
    GrMatrixRotateVector(At(HIDDEN).Current(), view, screen);
    GrMatrixInverseTransformVector(At(GR_TRANSFORM_VIEW).Current(), out, view);
    const float scale = MathFastRecipSqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    out[0] *= scale;
    out[1] *= scale;
    out[2] *= scale;
    return out;
}

float* GrTransformGetProjectionSlopes(float out[2]) {
    const GrMatrix& p = *At(GR_TRANSFORM_PROJECTION).Current();
    // For a perspective window this is (1 / depth) / (2 / w), half the width per unit of depth: a
    // window 2 wide at depth 100 gives 0.01.
    out[0] = p.m[2][2] / p.m[0][0];
    out[1] = p.m[2][2] / p.m[1][1];
    return out;
}

void GrTransformProject(uint32_t count, float (*points)[4]) {
    GrMatrix perspective = *At(GR_TRANSFORM_PROJECTION).Current();
    // Cleared on a copy, so the points get the perspective form whatever the stack's flags say,
    // and the stack keeps its own.
    perspective.flags &= ~GR_MATRIX_ORTHO;
    float d[16];
    GrProjectionToDevice(&perspective, d);
    for (uint32_t i = 0; i < count; ++i) {
        const float p[4] = {points[i][0], points[i][1], points[i][2], points[i][3]};
        // d is laid out for row vectors, with the translation in its last four entries. The fourth
        // component is left for the caller to divide by.
        for (int c = 0; c < 4; ++c)
            points[i][c] = p[0] * d[c] + p[1] * d[4 + c] + p[2] * d[8 + c] + p[3] * d[12 + c];
    }
}

float GrPerspectiveConvertFov(float angle, float aspect, EGrPerspectiveType from,
                              EGrPerspectiveType to) {
    // The check must come before the table is read.
    const uint32_t index = 3 * uint32_t(from) + uint32_t(to);
    if (index > 8)
        FATAL("No valid case for switch variable 'EGrPerspectiveType'");
    if (from == to)
        return angle;
    const float diagonal = std::sqrt(aspect * aspect + 1);
    // (p, q) per pair, indexed by 3 * from + to.
    const float pairs[9][2] = {{0, 0}, {diagonal, aspect}, {diagonal, 1}, {aspect, diagonal},
                               {0, 0}, {aspect, 1},        {1, diagonal}, {1, aspect},
                               {0, 0}};
    // tan(to / 2) = tan(from / 2) * q / p. From vertical to horizontal, (p, q) is (1, aspect): 90
    // degrees at aspect 1.6 gives 2 * atan(1.6), about 116 degrees.
    return 2 * std::atan2(pairs[index][1], pairs[index][0] / std::tan(angle / 2));
}
