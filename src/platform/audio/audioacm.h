// The compression manager: converters from coded wave formats to PCM. None is installed by
// default, so coded data has no converter and a suggestion fails; tests install the
// trivial test converter (tag AUDIO_ACM_TEST_TAG: each source byte b becomes the 16-bit
// sample (b - 128) × 256, one channel).
#pragma once

#include <cstdint>

constexpr uint16_t AUDIO_ACM_TEST_TAG = 0x7E57;

struct AudioAcmFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
};

struct AudioAcmConverter {
    uint16_t formatTag;
    bool (*suggest)(const AudioAcmFormat& source, AudioAcmFormat* pcm);
    uint32_t (*decodedSize)(const AudioAcmFormat& source, uint32_t sourceBytes);
    // PCM bytes written; never more than capacity.
    uint32_t (*convert)(const AudioAcmFormat& source, const uint8_t* in, uint32_t inBytes,
                        uint8_t* out, uint32_t capacity);
};

struct AudioAcmStream;

// clang-format off
bool            AudioAcmInstall(const AudioAcmConverter* converter); // false when its tag is taken
void            AudioAcmRemove(const AudioAcmConverter* converter);
bool            AudioAcmSuggest(const AudioAcmFormat& source, AudioAcmFormat* pcm); // false: no converter
AudioAcmStream* AudioAcmOpen(const AudioAcmFormat& source);          // null: no converter
uint32_t        AudioAcmDecodedSize(AudioAcmStream* stream, uint32_t sourceBytes);
uint32_t        AudioAcmConvert(AudioAcmStream* stream, const void* in, uint32_t inBytes, void* out, uint32_t capacity);
void            AudioAcmClose(AudioAcmStream* stream);                 // null is ignored
const AudioAcmConverter* AudioAcmTestConverter();
// clang-format on
