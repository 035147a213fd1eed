// The magic-number rounding adds a constant that puts the integer part of the value into the
// low mantissa bits of a single-precision sum; the FPU's rounding does the work. The fast
// functions look up the top mantissa bits in 256-entry tables built on first use.
#include "base/rtl/rtlmath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/rtl/rtlassert.h"

namespace {

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

float BitsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// 1.5 x 2^23 + 2^21: signed values land in the low 22 bits biased by 2^21.
constexpr float MAGIC_SIGNED = 14680064.0f;
// 1.5 x 2^23: non-negative values land in the low 22 bits.
constexpr float MAGIC_UNSIGNED = 12582912.0f;

int RoundSigned(float val) {
    ASSERTMSG(val >= -0x001FFFFF, "val >= -0x001FFFFF");
    ASSERTMSG(val <= 0x001FFFFF, "val <= 0x001FFFFF");
    const float sum = val + MAGIC_SIGNED;
    return int(FloatBits(sum) & 0x3FFFFF) - 0x200000;
}

unsigned RoundUnsigned(float val) {
    const float sum = val + MAGIC_UNSIGNED;
    return FloatBits(sum) & 0x3FFFFF;
}

struct FastTables {
    uint32_t recip[256];
    uint32_t recipSqrt[256];
    uint32_t sqrt[256];
};

FastTables BuildFastTables() {
    FastTables tables;
    for (unsigned i = 0; i < 256; ++i) {
        // The reciprocal at the middle of mantissa interval i.
        const float mid = 1.0f + (float(i) + 0.5f) / 256.0f;
        tables.recip[i] = FloatBits(1.0f / mid) - 0x3F000000;
        // Low index half: exponent bit clear, the value lies in [2, 4) up to a power of four.
        if (i < 128) {
            const double v = 2.0 * (1.0 + (i + 1) / 128.0);
            tables.recipSqrt[i] = FloatBits(float(1.0 / std::sqrt(v))) - 0x3E800000;
            tables.sqrt[i] = FloatBits(float(std::sqrt(v))) - 0x3F800000;
        } else {
            const double v = 1.0 + (i - 128 + 1) / 128.0;
            tables.recipSqrt[i] = FloatBits(float(1.0 / std::sqrt(v))) - 0x3F000000;
            tables.sqrt[i] = FloatBits(float(std::sqrt(v))) - 0x3F000000;
        }
    }
    return tables;
}

const FastTables& Tables() {
    static const FastTables s_tables = BuildFastTables();
    return s_tables;
}

bool IsPositiveZero(float f) {
    return FloatBits(f) == 0;
}

float Cross(const CVec2& a, const CVec2& b) {
    return a.x * b.y - a.y * b.x;
}

float Dot(const CVec2& a, const CVec2& b) {
    return a.x * b.x + a.y * b.y;
}

} // namespace

int MathRoundToInt(float val) {
    return RoundSigned(val);
}

int MathCeilToInt(float val) {
    const int r = RoundSigned(val);
    return float(r) < val ? r + 1 : r;
}

int MathFloorToInt(float val) {
    const int r = RoundSigned(val);
    return float(r) > val ? r - 1 : r;
}

float MathRound(float val) {
    return float(MathRoundToInt(val));
}
float MathCeil(float val) {
    return float(MathCeilToInt(val));
}
float MathFloor(float val) {
    return float(MathFloorToInt(val));
}

unsigned MathRoundToUnsigned(float val) {
    ASSERTMSG(val >= -0.5f, "val >= -0.5f");
    ASSERTMSG(val <= 0x003FFFFF, "val <= 0x003FFFFF");
    return RoundUnsigned(val);
}

unsigned MathCeilToUnsigned(float val) {
    ASSERTMSG(val >= -0.5f, "val >= -0.5f");
    ASSERTMSG(val <= 0x003FFFFF, "val <= 0x003FFFFF");
    const unsigned r = RoundUnsigned(val);
    return float(r) < val ? r + 1 : r;
}

unsigned MathFloorToUnsigned(float val) {
    ASSERTMSG(val >= 0, "val >= 0");
    ASSERTMSG(val <= 0x003FFFFF, "val <= 0x003FFFFF");
    const unsigned r = RoundUnsigned(val);
    return float(r) > val ? r - 1 : r;
}

unsigned MathHighBitPos(uint32_t n) {
    ASSERT(n);
    return 31 - unsigned(__builtin_clz(n));
}

unsigned MathLowBitPos(uint32_t n) {
    ASSERT(n);
    return unsigned(__builtin_ctz(n));
}

bool MathIsPow2(uint32_t n) {
    return n && !(n & (n - 1));
}

float MathFastRecip(float x) {
    const uint32_t a = FloatBits(x);
    return BitsFloat(Tables().recip[(a >> 15) & 0xFF] - (a & 0xFF800000) + 0x7E800001);
}

float MathFastRecipSqrt(float x) {
    const uint32_t a = FloatBits(x);
    return BitsFloat(Tables().recipSqrt[(a >> 16) & 0xFF] - ((a >> 24) << 23) + 0x5E800000);
}

float MathFastSqrt(float x) {
    const uint32_t a = FloatBits(x);
    return BitsFloat(Tables().sqrt[(a >> 16) & 0xFF] + (((a >> 24) + 63) << 23));
}

void MathNormalizeTo(CVec3* out, const CVec3& v) {
    if (IsPositiveZero(v.x) && IsPositiveZero(v.y) && IsPositiveZero(v.z)) {
        *out = v;
        return;
    }
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A negative zero or a length lost to underflow would divide by zero.
    if (length == 0) {
        *out = CVec3{0, 0, 0};
        return;
    }
    *out = CVec3{v.x / length, v.y / length, v.z / length};
}

void MathNormalize2dTo(CVec2* out, const CVec2& v) {
    if (IsPositiveZero(v.x) && IsPositiveZero(v.y)) {
        *out = v;
        return;
    }
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    if (length == 0) {
        *out = CVec2{0, 0};
        return;
    }
    *out = CVec2{v.x / length, v.y / length};
}

void MathNormalize(CVec3* v) {
    MathNormalizeTo(v, *v);
}

void MathNormalize2d(CVec2* v) {
    MathNormalize2dTo(v, *v);
}

void MathVec2Normalize(CVec2* out, const CVec2& v) {
    const float scale = MathFastRecipSqrt(v.x * v.x + v.y * v.y);
    *out = CVec2{v.x * scale, v.y * scale};
}

void MathVec2Add(CVec2* out, const CVec2& a, const CVec2& b) {
    *out = CVec2{a.x + b.x, a.y + b.y};
}

void MathVec2Sub(CVec2* out, const CVec2& a, const CVec2& b) {
    *out = CVec2{a.x - b.x, a.y - b.y};
}

void MathVec3Sub(CVec3* out, const CVec3& a, const CVec3& b) {
    *out = CVec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

const float& MathMaxFloat(const float& a, const float& b) {
    return b < a ? a : b;
}

const float& MathMinFloat(const float& a, const float& b) {
    return b > a ? a : b;
}

bool MathRectIsValid(const CRect& rect) {
    return rect.right >= rect.left && rect.bottom >= rect.top;
}

void MathRectFromPosDims(CRect* out, const CVec2& pos, const CVec2& dims) {
    *out = CRect{pos.x, pos.y, pos.x + dims.x, pos.y + dims.y};
}

void MathRectGetDims(CVec2* out, const CRect& rect) {
    ASSERTMSG(MathRectIsValid(rect), "MathRectIsValid(rect)");
    *out = CVec2{rect.right - rect.left, rect.bottom - rect.top};
}

void MathClosestPointOnSegment(CVec3* out, const CVec3& p, const CVec3& a, const CVec3& b) {
    const CVec3 ab{b.x - a.x, b.y - a.y, b.z - a.z};
    const float t = (p.x - a.x) * ab.x + (p.y - a.y) * ab.y + (p.z - a.z) * ab.z;
    if (t <= 0) {
        *out = a;
        return;
    }
    const float lengthSq = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    if (t >= lengthSq) {
        *out = b;
        return;
    }
    const float f = t / lengthSq;
    *out = CVec3{a.x + ab.x * f, a.y + ab.y * f, a.z + ab.z * f};
}

float MathPointSegmentDistSq(const CVec2& p, const CVec2& a, const CVec2& b, float* fraction) {
    const CVec2 ab{b.x - a.x, b.y - a.y};
    const CVec2 ap{p.x - a.x, p.y - a.y};
    const float lengthSq = Dot(ab, ab);
    float param = lengthSq > 0 ? Dot(ap, ab) / lengthSq : 0;
    if (!(param > 0))
        param = 0;
    else if (param > 1)
        param = 1;
    const float dx = p.x - (a.x + ab.x * param);
    const float dy = p.y - (a.y + ab.y * param);
    if (fraction)
        *fraction = param;
    return dx * dx + dy * dy;
}

float MathDistSqPointSegment2d(const CVec2& p, const CVec2& a, const CVec2& b) {
    return MathPointSegmentDistSq(p, a, b, nullptr);
}

bool MathIntersectLines2d(const CVec2& pointA, const CVec2& dirA, const CVec2& pointB,
                          const CVec2& dirB, float* s, float* t) {
    const float c = Cross(dirA, dirB);
    if (c == 0)
        return false;
    const CVec2 w{pointB.x - pointA.x, pointB.y - pointA.y};
    *s = Cross(w, dirB) / c;
    *t = Cross(w, dirA) / c;
    return true;
}

bool MathSegmentsIntersect2d(const CVec2& pointA, const CVec2& dirA, const CVec2& pointB,
                             const CVec2& dirB) {
    const float c = Cross(dirA, dirB);
    if (c == 0)
        return false;
    const CVec2 w{pointB.x - pointA.x, pointB.y - pointA.y};
    const float sNum = Cross(w, dirB);
    const float tNum = Cross(w, dirA);
    if (c > 0)
        return sNum >= 0 && sNum <= c && tNum >= 0 && tNum <= c;
    return sNum <= 0 && sNum >= c && tNum <= 0 && tNum >= c;
}

bool MathIntersectLineCircle2d(const CCircle& circle, const CVec2& origin, const CVec2& dir,
                               float* t0, float* t1) {
    const float a = Dot(dir, dir);
    if (a == 0)
        return false;
    const CVec2 offset{origin.x - circle.x, origin.y - circle.y};
    const float b = 2 * Dot(dir, offset);
    const float c = Dot(offset, offset) - circle.radius * circle.radius;
    const double discriminant = double(b) * b - 4.0 * a * c;
    if (discriminant < 0)
        return false;
    const double root = std::sqrt(discriminant);
    *t0 = float((-b - root) / (2.0 * a));
    *t1 = float((-b + root) / (2.0 * a));
    return true;
}

bool MathIntersectSegmentCircle2d(const CCircle& circle, const CVec2& origin, const CVec2& dir,
                                  float* t0, float* t1) {
    if (!MathIntersectLineCircle2d(circle, origin, dir, t0, t1))
        return false;
    const bool t0Inside = *t0 >= 0 && *t0 <= 1;
    const bool t1Inside = *t1 >= 0 && *t1 <= 1;
    return t0Inside || t1Inside || (*t0 < 0 && *t1 > 1);
}

void MathPlaneFromPoints(CPlane* out, const CVec3& a, const CVec3& b, const CVec3& c) {
    const CVec3 u{c.x - b.x, c.y - b.y, c.z - b.z};
    const CVec3 v{a.x - b.x, a.y - b.y, a.z - b.z};
    CVec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    MathNormalize(&n);
    *out = CPlane{n.x, n.y, n.z, -(n.x * a.x + n.y * a.y + n.z * a.z)};
}

float* RectIntersect(float out[4], const float a[4], const float b[4]) {
    out[0] = std::max(a[0], b[0]);
    out[1] = std::max(a[1], b[1]);
    out[2] = std::min(a[2], b[2]);
    out[3] = std::min(a[3], b[3]);
    return out;
}

float* Vec3Normalize(float out[3], const float in[3]) {
    const float scale = MathFastRecipSqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]);
    out[0] = in[0] * scale;
    out[1] = in[1] * scale;
    out[2] = in[2] * scale;
    return out;
}

float* CurveQuadWeights(float t, const float p0[3], const float p1[3], const float p2[3],
                        float out[3]) {
    const float t2 = t * t, t3 = t2 * t;
    const float w0 = -0.25f * t3 + 0.75f * t2 - 0.5f * t;
    const float w1 = 0.5f * t3 - 1.5f * t2 + 1;
    const float w2 = -0.25f * t3 + 0.75f * t2 + 0.5f * t;
    for (int i = 0; i < 3; ++i)
        out[i] = w0 * p0[i] + w1 * p1[i] + w2 * p2[i];
    return out;
}

float MathVec3LengthSq(const float v[3]) {
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

float* Vec3RotateAxisAngle(float out[3], const float v[3], const float axis[3], float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    const float dot = axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
    const float cross[3] = {axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2],
                            axis[0] * v[1] - axis[1] * v[0]};
    float r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = v[i] * c + cross[i] * s + axis[i] * dot * (1 - c);
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
    return out;
}

namespace {

// A cubic stand-in for exp(-x): stable for any frame time, never overshoots from rest.
float SpringDecay(float w, float seconds) {
    const float x = w * seconds;
    return 1.0f / (1.0f + x + 0.5f * x * x + 0.16666667f * x * x * x);
}

void SpringStep(float smoothing, float seconds, unsigned count, float* current, const float* target,
                float* velocity) {
    // A zero frame leaves the record as it is (the arithmetic alone would round the value);
    // a spring without smoothing time arrives at once instead of dividing by zero.
    if (seconds == 0.0f)
        return;
    if (!(smoothing > 0.0f)) {
        for (unsigned i = 0; i < count; ++i) {
            current[i] = target[i];
            velocity[i] = 0.0f;
        }
        return;
    }
    const float w = 2.0f / smoothing;
    const float k = SpringDecay(w, seconds);
    for (unsigned i = 0; i < count; ++i) {
        const float d = current[i] - target[i];
        const float t = (velocity[i] + w * d) * seconds;
        current[i] = target[i] + (d + t) * k;
        velocity[i] = (velocity[i] - w * t) * k;
    }
}

} // namespace

void UiSpring1Step(UiSpring1* spring, float seconds) {
    SpringStep(spring->smoothing, seconds, 1, &spring->current, &spring->target, &spring->velocity);
}

void UiSpring2Step(UiSpring2* spring, float seconds) {
    SpringStep(spring->smoothing, seconds, 2, spring->current, spring->target, spring->velocity);
}

void UiSpring3Step(UiSpring3* spring, float seconds) {
    SpringStep(spring->smoothing, seconds, 3, spring->current, spring->target, spring->velocity);
}

float* Vec2Lerp(float out[2], const float a[2], const float b[2], float t) {
    const float x = a[0] + (b[0] - a[0]) * t;
    const float y = a[1] + (b[1] - a[1]) * t;
    out[0] = x;
    out[1] = y;
    return out;
}
