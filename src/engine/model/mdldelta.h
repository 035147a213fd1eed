// Byte codes of the stored model form: signed 16-bit word deltas, unsigned delta-of-delta
// key times and rotation keys rebuilt from packed Euler angles. Every reader works over a
// cursor and an end: a byte is read only after checking it lies before the end, and a parse
// error is logged and answered with 0 so the caller abandons the whole chunk.
#pragma once

#include <cstdint>

// clang-format off

// 1 and the next word (previous +/- magnitude, mod 65536), or 0 after logging.
uint32_t ExpandSignedDeltaVLEToWord(const uint8_t** cursor, const uint8_t* end, uint16_t* out,
                                    uint16_t previous);
// Decodes count key times as u32 at *write (little-endian), advancing it; 1, or 0 after logging.
uint32_t ExpandUnsignedDeltaDeltaVLEToDword(uint8_t** write, const uint8_t** cursor,
                                            const uint8_t* end, uint32_t count);
// Decodes count key times, then count quaternions {x, y, z, w}; 1, or 0 on the first failure.
uint32_t ExpandEulerDeltaVLEToQuat(uint8_t** write, const uint8_t** cursor, const uint8_t* end,
                                   uint32_t count);
void Matrix3Multiply(float matrix[9], const float other[9]); // matrix = matrix x other, row-major
void Matrix3ToQuat(const float matrix[9], float quat[4]);    // quat is {x, y, z, w}

// The encoders the model builder and the tests share: the inverse of each code.
void DeltaEncodeSignedWord(uint8_t* out, uint32_t* used, uint16_t value, uint16_t previous);
void DeltaEncodeUnsignedDeltaDelta(uint8_t* out, uint32_t* used, uint32_t value, uint32_t last1,
                                   uint32_t last2); // value >= last1 >= last2

// clang-format on
