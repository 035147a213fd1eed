// The wave format record the audio faces take, in its basic (tag 1) or extensible (tag
// 0xFFFE) form, and the check every endpoint applies to it.
#pragma once

#include <cstdint>

struct AudioGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

struct AudioWaveFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
    // Extensible form only (extraSize 22).
    uint16_t validBits;
    uint32_t channelMask;
    AudioGuid subFormat;
};

constexpr uint16_t AUDIO_FORMAT_PCM = 1;
constexpr uint16_t AUDIO_FORMAT_EXTENSIBLE = 0xFFFE;
constexpr AudioGuid AUDIO_SUBTYPE_PCM = {1, 0, 0x10, {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}};
constexpr AudioGuid AUDIO_SUBTYPE_FLOAT = {3, 0, 0x10, {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}};

// clang-format off
bool AudioGuidEqual(const AudioGuid& a, const AudioGuid& b);
void AudioGuidStore(const AudioGuid& guid, uint8_t* out); // the 16 bytes as interfaces pass them
AudioGuid AudioGuidLoad(const uint8_t* bytes);
// A format an endpoint plays: PCM 8/16/24/32 or float 32, 1..8 channels, consistent block
// alignment, 8-192 kHz, and the mix rate when the endpoint takes nothing else.
bool AudioFormatPlayable(const AudioWaveFormat& format, uint32_t mixRate, bool mixRateOnly);
bool AudioFormatIsFloat(const AudioWaveFormat& format);
// clang-format on

// The signal every capture endpoint records: sample (frame, channel) is (frame × 8 +
// channel) as a 16-bit value, widened or narrowed to the format's sample.
// clang-format off
int16_t AudioCaptureSample(uint64_t frame, int channel);
void    AudioCaptureFill(const AudioWaveFormat& format, uint64_t firstFrame, uint32_t frames, uint8_t* out);
// clang-format on
