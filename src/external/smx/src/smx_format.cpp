/*
 * Converts between sample counts, byte counts and milliseconds. Sizes are worked out per channel
 * in 64 bits, then multiplied or divided by the channel count. Coded formats pass their count
 * through unchanged, and time results are clamped to the 32-bit range.
 */
#include "external/smx/src/smx_format.h"

namespace Smx {

Result BitsPerSample(uint32_t format, uint32_t* bits) {
    static const uint32_t s_bits[] = {0, 8, 16, 24, 32, 32, 0, 0, 0, 0, 0};
    // Guards the table index; entries of 0 mark formats without a fixed sample width.
    if (format > FORMAT_MPEG)
        return ResultFormat;
    if (bits)
        *bits = s_bits[format];
    return ResultOk;
}

Result SamplesToBytes(uint32_t samples, int channels, uint32_t format, uint32_t* bytes) {
    uint64_t perChannel = 0;
    switch (format) {
    case FORMAT_NONE:
        break;
    case FORMAT_PCM8:
    case FORMAT_PCM16:
    case FORMAT_PCM24:
    case FORMAT_PCM32:
    case FORMAT_PCMFLOAT: {
        uint32_t bits = 0;
        BitsPerSample(format, &bits);
        perChannel = uint64_t(samples) * bits / 8;
        break;
    }
    case FORMAT_GCADPCM:
        // Rounds up to whole blocks: 15 samples take 2 blocks of 14, so 16 bytes.
        perChannel = (uint64_t(samples) + 13) / 14 * 8;
        break;
    case FORMAT_IMAADPCM:
        perChannel = (uint64_t(samples) + 63) / 64 * 36;
        break;
    case FORMAT_VAG:
        perChannel = (uint64_t(samples) + 27) / 28 * 16;
        break;
    case FORMAT_XMA:
    case FORMAT_MPEG:
        if (bytes)
            *bytes = samples;
        return ResultOk;
    default:
        return ResultFormat;
    }
    if (bytes)
        *bytes = uint32_t(perChannel * uint64_t(channels > 0 ? channels : 0));
    return ResultOk;
}

Result BytesToSamples(uint32_t bytes, int channels, uint32_t format, uint32_t* samples) {
    if (format > FORMAT_MPEG)
        return ResultFormat;
    // Comes before the channel check, so coded formats accept any channel count.
    if (format == FORMAT_XMA || format == FORMAT_MPEG) {
        if (samples)
            *samples = bytes;
        return ResultOk;
    }
    // The channel count divides below.
    if (channels <= 0)
        return ResultInvalidParam;
    uint64_t perChannel = 0;
    switch (format) {
    case FORMAT_GCADPCM:
        // Not rounded to blocks, so padding counts as samples: 16 bytes give 28, even if only 15
        // were stored.
        perChannel = uint64_t(bytes) * 14 / 8;
        break;
    case FORMAT_IMAADPCM:
        perChannel = uint64_t(bytes) * 64 / 36;
        break;
    case FORMAT_VAG:
        perChannel = uint64_t(bytes) * 28 / 16;
        break;
    case FORMAT_NONE:
        break;
    default: {
        uint32_t bits = 0;
        BitsPerSample(format, &bits);
        // bits is 8 to 32 here; the formats with 0 were handled above.
        perChannel = uint64_t(bytes) * 8 / bits;
        break;
    }
    }
    if (samples)
        *samples = uint32_t(perChannel / uint64_t(channels));
    return ResultOk;
}

namespace {

// A rate read from a file can be anything: the product must not leave the range of the result.
uint32_t SaturateU32(double value) {
    // Written as a negation so that NaN, which fails every comparison, gives 0 too.
    if (!(value > 0.0))
        return 0;
    // Converting a double beyond the range would be undefined.
    if (value >= 4294967295.0)
        return UINT32_MAX;
    return uint32_t(value);
}

} // namespace

uint32_t MsToSamples(double ms, double rate) {
    return SaturateU32(ms * rate * 0.001);
}

uint32_t SamplesToMs(double samples, double rate) {
    // Dividing by a rate of 0 would give infinity and saturate to the maximum.
    return rate != 0.0 ? SaturateU32(samples / rate * 1000.0) : 0;
}

} // namespace Smx
