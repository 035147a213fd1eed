// Sample formats and the byte and sample conversions they define. Products are formed in
// 64 bits: a 32-bit samples × bits wraps for long sounds.
#pragma once

#include "external/smx/src/smx_result.h"

#include <cstdint>

namespace Smx {

enum SoundFormat : uint32_t {
    FORMAT_NONE = 0,
    FORMAT_PCM8 = 1,
    FORMAT_PCM16 = 2,
    FORMAT_PCM24 = 3,
    FORMAT_PCM32 = 4,
    FORMAT_PCMFLOAT = 5,
    FORMAT_GCADPCM = 6,  // 14 samples per 8 bytes
    FORMAT_IMAADPCM = 7, // 64 samples per 36 bytes
    FORMAT_VAG = 8,      // 28 samples per 16 bytes
    FORMAT_XMA = 9,      // coded, passed through
    FORMAT_MPEG = 10,    // coded, passed through
};

// clang-format off
Result BitsPerSample(uint32_t format, uint32_t* bits);                                  // 25 above 10
Result SamplesToBytes(uint32_t samples, int channels, uint32_t format, uint32_t* bytes); // 25 above 10
Result BytesToSamples(uint32_t bytes, int channels, uint32_t format, uint32_t* samples); // 37 for 0 channels
uint32_t MsToSamples(double ms, double rate);      // saturates: 0 below, 2^32 - 1 above, 0 for NaN
uint32_t SamplesToMs(double samples, double rate); // the same bounds; 0 for a rate of 0
// clang-format on

} // namespace Smx
