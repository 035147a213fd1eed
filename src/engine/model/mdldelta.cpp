/*
 * Decodes and encodes the variable-length delta codes of model keys, and turns coded rotation keys
 * into quaternions. A rotation track is its key times, coded as differences from a predicted time,
 * followed by three 16-bit angle codes per key; each angle set becomes a matrix and then a
 * quaternion. The decoders read between a cursor and an end, move the cursor only past complete
 * codes, and return 0 on malformed input. They do not check the room behind the write pointer, so
 * the caller must provide it.
 */
#include "engine/model/mdldelta.h"

#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"

namespace {

constexpr uint8_t CODE_MORE = 0x80;
// The first byte of a code holds a continuation bit, this sign bit and six magnitude bits. The
// sign has opposite meanings: set means subtract in the 16-bit codes, but add in the 32-bit codes.
constexpr uint8_t CODE_SIGN = 0x40;
constexpr uint8_t CODE_LOW_BITS = 0x3F;
constexpr uint8_t CODE_MID_BITS = 0x7F;
constexpr uint8_t WORD_LAST_MAX = 7;    // magnitude bits 13-15
constexpr uint8_t DWORD_LAST_MAX = 31;  // magnitude bits 27-31
constexpr unsigned DWORD_MID_BYTES = 3; // bytes 1-3 carry 7 bits each

constexpr float PI_F = 3.14159265358979323846f;
constexpr float ANGLE_STEP = float(2.0 * 3.14159265358979323846 / 65535.0);

// Levels 0 to 2 mean that the input ended after that many bytes of a code; 3 means that the third
// byte was too large.
void WordError(int level) {
    LogMsgA(2, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", level);
}

// Levels 0 to 2 mean a missing middle byte, 3 a missing last byte, 4 a last byte that is too
// large, and 5 a time lower than the one before.
void DwordError(int level) {
    LogMsgA(2, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", level);
}

// Reads one delta-of-delta code's sign and magnitude; false after logging (or silently when
// not even its first byte is there).
bool ReadDwordCode(const uint8_t** cursor, const uint8_t* end, bool* add, uint32_t* magnitude) {
    const uint8_t* p = *cursor;
    if (p >= end)
        return false;
    uint8_t byte = *p++;
    *add = (byte & CODE_SIGN) != 0;
    uint32_t value = byte & CODE_LOW_BITS;
    unsigned shift = 6;
    // The middle bytes land at bits 6, 13 and 20. For example, E4 01 is add, 36 + (1 << 6) = 100.
    for (unsigned level = 0; (byte & CODE_MORE) && level < DWORD_MID_BYTES; ++level) {
        if (p >= end) {
            DwordError(int(level));
            return false;
        }
        byte = *p++;
        value |= uint32_t(byte & CODE_MID_BITS) << shift;
        shift += 7;
    }
    // Reached only after three middle bytes, so shift is 27 and five bits are left. The limit of
    // 31 also rules out a further continuation bit.
    if (byte & CODE_MORE) {
        if (p >= end) {
            DwordError(3);
            return false;
        }
        byte = *p++;
        if (byte > DWORD_LAST_MAX) {
            DwordError(4);
            return false;
        }
        value |= uint32_t(byte) << shift;
    }
    *magnitude = value;
    *cursor = p;
    return true;
}

void EulerToMatrix(const uint16_t words[3], float m[9]) {
    float c[3], s[3];
    for (int i = 0; i < 3; ++i) {
        // Maps 0 to -pi and 65535 to +pi. Zero lies between two steps: 32768 gives half a step
        // above it.
        const float angle = float(words[i]) * ANGLE_STEP - PI_F;
        c[i] = std::cos(angle);
        s[i] = std::sin(angle);
    }
    const float rx[9] = {1, 0, 0, 0, c[0], s[0], 0, -s[0], c[0]};
    const float ry[9] = {c[1], 0, -s[1], 0, 1, 0, s[1], 0, c[1]};
    const float rz[9] = {c[2], s[2], 0, -s[2], c[2], 0, 0, 0, 1};
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        m[i] = identity[i];
    // The product is x, then y, then z, and another order would give another rotation. The signs
    // of the sines match the differences taken in Matrix3ToQuat, so the two must change together.
    Matrix3Multiply(m, rx);
    Matrix3Multiply(m, ry);
    Matrix3Multiply(m, rz);
}

} // namespace

// Adds or subtracts the coded magnitude modulo 65536: byte 45 with previous 10 gives 5. On failure
// neither the output nor the cursor changes. Since previous is passed by value, out may point at
// the same variable.
uint32_t ExpandSignedDeltaVLEToWord(const uint8_t** cursor, const uint8_t* end, uint16_t* out,
                                    uint16_t previous) {
    const uint8_t* p = *cursor;
    if (p >= end) {
        WordError(0);
        return 0;
    }
    const uint8_t first = *p++;
    uint32_t magnitude = first & CODE_LOW_BITS;
    if (first & CODE_MORE) {
        if (p >= end) {
            WordError(1);
            return 0;
        }
        const uint8_t second = *p++;
        magnitude |= uint32_t(second & CODE_MID_BITS) << 6;
        if (second & CODE_MORE) {
            if (p >= end) {
                WordError(2);
                return 0;
            }
            const uint8_t third = *p++;
            if (third > WORD_LAST_MAX) {
                WordError(3);
                return 0;
            }
            magnitude |= uint32_t(third) << 13;
        }
    }
    *out = (first & CODE_SIGN) ? uint16_t(previous - magnitude) : uint16_t(previous + magnitude);
    *cursor = p;
    return 1;
}

// Writes count times of 4 bytes each. When a code fails, the times before it are already written
// and both pointers stay advanced.
uint32_t ExpandUnsignedDeltaDeltaVLEToDword(uint8_t** write, const uint8_t** cursor,
                                            const uint8_t* end, uint32_t count) {
    uint32_t last1 = 0, last2 = 0;
    for (uint32_t i = 0; i < count; ++i) {
        bool add = false;
        uint32_t magnitude = 0;
        if (!ReadDwordCode(cursor, end, &add, &magnitude))
            return 0;
        // Predicts that the last step repeats: after 100 and 250 it expects 400, so time 251 is
        // coded as subtract 149.
        const uint32_t predicted = 2 * last1 - last2;
        const uint32_t value = add ? predicted + magnitude : predicted - magnitude;
        // Times may repeat but not fall. With a last time of 250, a result of 249 fails.
        if (value < last1) {
            LogMsgA(2, "ExpandUnsignedDeltaDeltaVLEToDword() decomp error %u %u %u %u", value,
                    last1, last2, magnitude);
            DwordError(5);
            return 0;
        }
        StoreU32(*write, value);
        *write += 4;
        last2 = last1;
        last1 = value;
    }
    return 1;
}

// Output is all the times, then all the quaternions, 20 bytes per key in total. The angles of the
// first key are coded against 0, later ones against the key before.
uint32_t ExpandEulerDeltaVLEToQuat(uint8_t** write, const uint8_t** cursor, const uint8_t* end,
                                   uint32_t count) {
    if (!ExpandUnsignedDeltaDeltaVLEToDword(write, cursor, end, count))
        return 0;
    uint16_t angles[3] = {0, 0, 0};
    float previous[4] = {0, 0, 0, 0};
    for (uint32_t key = 0; key < count; ++key) {
        for (int i = 0; i < 3; ++i)
            if (!ExpandSignedDeltaVLEToWord(cursor, end, &angles[i], angles[i]))
                return 0;
        float m[9], q[4];
        EulerToMatrix(angles, m);
        Matrix3ToQuat(m, q);
        const float magSq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
        ASSERTMSG(std::fabs(1.0f - magSq) <= 0.1f, "fabs(1.0f-magSq) <= 0.1f");
        // Since q and -q are the same rotation, the sign is free. The first key gets w >= 0, and
        // later keys get the sign nearer to the key before as written, so that blending neighbours
        // does not take the long way round.
        const bool flip = key == 0 ? q[3] < 0
                                   : q[0] * previous[0] + q[1] * previous[1] + q[2] * previous[2] +
                                             q[3] * previous[3] <
                                         0;
        for (int i = 0; i < 4; ++i) {
            previous[i] = flip ? -q[i] : q[i];
            StoreF32(*write, previous[i]);
            *write += 4;
        }
    }
    return 1;
}

void Matrix3Multiply(float matrix[9], const float other[9]) {
    // The product needs its own array, because matrix is still being read while the result is
    // formed.
    float result[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            result[r * 3 + c] = matrix[r * 3] * other[c] + matrix[r * 3 + 1] * other[3 + c] +
                                matrix[r * 3 + 2] * other[6 + c];
    for (int i = 0; i < 9; ++i)
        matrix[i] = result[i];
}

void Matrix3ToQuat(const float m[9], float quat[4]) {
    const float m00 = m[0], m01 = m[1], m02 = m[2];
    const float m10 = m[3], m11 = m[4], m12 = m[5];
    const float m20 = m[6], m21 = m[7], m22 = m[8];
    float &x = quat[0], &y = quat[1], &z = quat[2], &w = quat[3];
    const float trace = m00 + m11 + m22;
    // A positive trace keeps w well away from 0, so dividing by s is sound. The identity has trace
    // 3, so s = 2 and w = 1. A half turn about x has trace -1 and takes the branch for x below,
    // giving x = 1 and w = 0.
    if (trace > 0) {
        const float s = std::sqrt(trace + 1.0f);
        const float t = 0.5f / s;
        w = s / 2;
        x = t * (m12 - m21);
        y = t * (m20 - m02);
        z = t * (m01 - m10);
        return;
    }
    // The three other branches pick the largest diagonal; a zero root keeps t finite.
    auto half = [](float s) { return s == 0 ? s : 0.5f / s; };
    if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(m00 - (m11 + m22) + 1.0f);
        const float t = half(s);
        x = s / 2;
        w = t * (m12 - m21);
        y = t * (m01 + m10);
        z = t * (m02 + m20);
    } else if (m11 > m22) {
        const float s = std::sqrt(m11 - (m00 + m22) + 1.0f);
        const float t = half(s);
        y = s / 2;
        w = t * (m20 - m02);
        x = t * (m01 + m10);
        z = t * (m12 + m21);
    } else {
        const float s = std::sqrt(m22 - (m00 + m11) + 1.0f);
        const float t = half(s);
        z = s / 2;
        w = t * (m01 - m10);
        x = t * (m02 + m20);
        y = t * (m12 + m21);
    }
}

// Writes one to three bytes and takes the shorter way round the 16-bit circle: from 65535 to 1 is
// add 2. The largest magnitude is 32768, whose third byte is 4, within the decoder's limit of 7.
void DeltaEncodeSignedWord(uint8_t* out, uint32_t* used, uint16_t value, uint16_t previous) {
    const uint16_t delta = uint16_t(value - previous);
    const bool subtract = delta > 0x7FFF;
    const uint32_t magnitude = subtract ? uint32_t(65536 - delta) : delta;
    const uint8_t sign = subtract ? CODE_SIGN : 0;
    uint32_t n = 0;
    if (magnitude < 64) {
        out[n++] = uint8_t(sign | magnitude);
    } else if (magnitude < (1u << 13)) {
        out[n++] = uint8_t(CODE_MORE | sign | (magnitude & CODE_LOW_BITS));
        out[n++] = uint8_t(magnitude >> 6);
    } else {
        out[n++] = uint8_t(CODE_MORE | sign | (magnitude & CODE_LOW_BITS));
        out[n++] = uint8_t(CODE_MORE | ((magnitude >> 6) & CODE_MID_BITS));
        out[n++] = uint8_t(magnitude >> 13);
    }
    *used = n;
}

// Writes one to five bytes, the inverse of ReadDwordCode. The caller must pass times in
// non-falling order, as that is not checked here but refused on decoding.
void DeltaEncodeUnsignedDeltaDelta(uint8_t* out, uint32_t* used, uint32_t value, uint32_t last1,
                                   uint32_t last2) {
    const uint32_t predicted = 2 * last1 - last2;
    const uint32_t diff = value - predicted;
    const bool add = diff <= 0x7FFFFFFFu;
    uint32_t magnitude = add ? diff : 0u - diff;
    uint32_t n = 0;
    uint8_t byte = uint8_t((add ? CODE_SIGN : 0) | (magnitude & CODE_LOW_BITS));
    magnitude >>= 6;
    // Each byte is held back until it is known whether another follows, because the continuation
    // bit belongs on the earlier one.
    for (unsigned level = 0; magnitude && level < DWORD_MID_BYTES; ++level) {
        out[n++] = uint8_t(byte | CODE_MORE);
        byte = uint8_t(magnitude & CODE_MID_BITS);
        magnitude >>= 7;
    }
    if (magnitude) {
        out[n++] = uint8_t(byte | CODE_MORE);
        byte = uint8_t(magnitude);
    }
    out[n++] = byte;
    *used = n;
}
