// Math helpers: float-to-integer rounding by the magic-number method, table-driven fast
// reciprocal and square roots, bit positions, and small 2-D/3-D geometry.
//
// Rounding follows the current rounding mode (to nearest, ties to even) and asserts its
// range: the magic sum only holds 22 bits. All arithmetic is single precision unless noted.
#pragma once

#include <cstdint>

struct CVec2 {
    float x, y;
};

struct CVec3 {
    float x, y, z;
};

// Valid when right >= left and bottom >= top.
struct CRect {
    float left, top, right, bottom;
};

struct CCircle {
    float x, y, radius;
};

// Points p on the plane satisfy n . p + d = 0.
struct CPlane {
    float nx, ny, nz, d;
};

int MathRoundToInt(float val);           // nearest, ties to even; |val| <= 0x1FFFFF
int MathCeilToInt(float val);            // smallest integer >= val
int MathFloorToInt(float val);           // largest integer <= val
float MathRound(float val);              // MathRoundToInt as float
float MathCeil(float val);               // MathCeilToInt as float
float MathFloor(float val);              // MathFloorToInt as float
unsigned MathRoundToUnsigned(float val); // nearest; -0.5 <= val <= 0x3FFFFF
unsigned MathCeilToUnsigned(float val);  // ceiling; -0.5 <= val <= 0x3FFFFF
unsigned MathFloorToUnsigned(float val); // floor; 0 <= val <= 0x3FFFFF

unsigned MathHighBitPos(uint32_t n); // index of the highest set bit; n != 0
unsigned MathLowBitPos(uint32_t n);  // index of the lowest set bit; n != 0
bool MathIsPow2(uint32_t n);         // exactly one bit set

float MathFastRecip(float x);     // ~1/x to about 8 bits; positive finite x
float MathFastRecipSqrt(float x); // ~1/sqrt(x) to about 8 bits; positive finite x
float MathFastSqrt(float x);      // ~sqrt(x) to about 8 bits; positive finite x

void MathNormalize(CVec3* v);                       // exact length; a zero vector stays zero
void MathNormalize2d(CVec2* v);                     // exact length; a zero vector stays zero
void MathNormalizeTo(CVec3* out, const CVec3& v);   // exact length; a zero vector stays zero
void MathNormalize2dTo(CVec2* out, const CVec2& v); // exact length; a zero vector stays zero
void MathVec2Normalize(CVec2* out, const CVec2& v); // fast approximate form
void MathVec2Add(CVec2* out, const CVec2& a, const CVec2& b); // a + b
void MathVec2Sub(CVec2* out, const CVec2& a, const CVec2& b); // a - b
void MathVec3Sub(CVec3* out, const CVec3& a, const CVec3& b); // a - b
const float& MathMaxFloat(const float& a, const float& b);    // a when b < a, else b
const float& MathMinFloat(const float& a, const float& b);    // a when b > a, else b

bool MathRectIsValid(const CRect& rect); // right >= left, bottom >= top
// in times the fast reciprocal square root of its squared length; in must not be zero.
float* Vec3Normalize(float out[3], const float in[3]);
float MathVec3LengthSq(const float v[3]); // x^2 + y^2 + z^2
inline float MathVec3Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
// v turned about a unit axis by the angle (right-handed; Rodrigues' formula). out may be v.
float* Vec3RotateAxisAngle(float out[3], const float v[3], const float axis[3], float angle);
// The point w0 p0 + w1 p1 + w2 p2 of a three-point curve at t: p1 at t = 0, p2 at t = 1.
float* CurveQuadWeights(float t, const float p0[3], const float p1[3], const float p2[3],
                        float out[3]);
// a + (b - a) t per component, each product rounded to single precision.
float* Vec2Lerp(float out[2], const float a[2], const float b[2], float t);
// Critically damped springs: the current value chases the target with the smoothing time in
// seconds; one step per frame, every intermediate rounded to single precision.
struct UiSpring1 {
    float smoothing, current, target, velocity;
};
struct UiSpring2 {
    float smoothing, current[2], target[2], velocity[2];
};
struct UiSpring3 {
    float smoothing, current[3], target[3], velocity[3];
};
void UiSpring1Step(UiSpring1* spring, float seconds);
void UiSpring2Step(UiSpring2* spring, float seconds); // one decay factor for all components
void UiSpring3Step(UiSpring3* spring, float seconds);
// (max of the lows, min of the highs) of two {x0, y0, x1, y1}; emptiness is the caller's test.
float* RectIntersect(float out[4], const float a[4], const float b[4]);
void MathRectFromPosDims(CRect* out, const CVec2& pos, const CVec2& dims); // pos to pos + dims
void MathRectGetDims(CVec2* out, const CRect& rect); // width and height of a valid rect

// Point of segment a-b closest to p.
void MathClosestPointOnSegment(CVec3* out, const CVec3& p, const CVec3& a, const CVec3& b);
// Squared distance from p to segment a-b; a segment of no length measures from a.
float MathDistSqPointSegment2d(const CVec2& p, const CVec2& a, const CVec2& b);
// As MathDistSqPointSegment2d, also giving the parameter in [0, 1] of the nearest point
// (fraction may be null).
float MathPointSegmentDistSq(const CVec2& p, const CVec2& a, const CVec2& b, float* fraction);
// Crossing pointA + s dirA = pointB + t dirB; false for parallel lines, s and t then untouched.
bool MathIntersectLines2d(const CVec2& pointA, const CVec2& dirA, const CVec2& pointB,
                          const CVec2& dirB, float* s, float* t);
// True when segments pointA + [0,1] dirA and pointB + [0,1] dirB cross (ends included).
bool MathSegmentsIntersect2d(const CVec2& pointA, const CVec2& dirA, const CVec2& pointB,
                             const CVec2& dirB);
// Parameters t0 <= t1 where origin + t dir meets the circle; false when dir is zero or it misses.
bool MathIntersectLineCircle2d(const CCircle& circle, const CVec2& origin, const CVec2& dir,
                               float* t0, float* t1);
// As above, true only when the segment for t in [0, 1] touches the circle or lies inside it.
bool MathIntersectSegmentCircle2d(const CCircle& circle, const CVec2& origin, const CVec2& dir,
                                  float* t0, float* t1);
// Plane through a, b and c with the normal of (c - b) x (a - b).
void MathPlaneFromPoints(CPlane* out, const CVec3& a, const CVec3& b, const CVec3& c);
