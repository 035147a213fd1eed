#include "platform/audio/audioacm.h"

#include <mutex>
#include <vector>

struct AudioAcmStream {
    const AudioAcmConverter* converter;
    AudioAcmFormat source;
};

namespace {

struct Registry {
    std::mutex lock;
    std::vector<const AudioAcmConverter*> converters;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

const AudioAcmConverter* Find(uint16_t tag) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (const AudioAcmConverter* converter : registry.converters)
        if (converter->formatTag == tag)
            return converter;
    return nullptr;
}

bool TestSuggest(const AudioAcmFormat& source, AudioAcmFormat* pcm) {
    *pcm = {1, 1, source.samplesPerSec, source.samplesPerSec * 2, 2, 16};
    return true;
}

uint32_t TestDecodedSize(const AudioAcmFormat&, uint32_t sourceBytes) {
    return sourceBytes > UINT32_MAX / 2 ? UINT32_MAX & ~1u : sourceBytes * 2;
}

uint32_t TestConvert(const AudioAcmFormat&, const uint8_t* in, uint32_t inBytes, uint8_t* out,
                     uint32_t capacity) {
    uint32_t written = 0;
    for (uint32_t i = 0; i < inBytes && written + 2 <= capacity; ++i) {
        const int16_t sample = int16_t((int(in[i]) - 128) * 256);
        out[written++] = uint8_t(uint16_t(sample) & 0xFF);
        out[written++] = uint8_t(uint16_t(sample) >> 8);
    }
    return written;
}

} // namespace

bool AudioAcmInstall(const AudioAcmConverter* converter) {
    if (!converter || Find(converter->formatTag))
        return false;
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    registry.converters.push_back(converter);
    return true;
}

void AudioAcmRemove(const AudioAcmConverter* converter) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    std::erase(registry.converters, converter);
}

bool AudioAcmSuggest(const AudioAcmFormat& source, AudioAcmFormat* pcm) {
    const AudioAcmConverter* converter = Find(source.formatTag);
    return converter && pcm && converter->suggest(source, pcm);
}

AudioAcmStream* AudioAcmOpen(const AudioAcmFormat& source) {
    const AudioAcmConverter* converter = Find(source.formatTag);
    return converter ? new AudioAcmStream{converter, source} : nullptr;
}

uint32_t AudioAcmDecodedSize(AudioAcmStream* stream, uint32_t sourceBytes) {
    return stream ? stream->converter->decodedSize(stream->source, sourceBytes) : 0;
}

uint32_t AudioAcmConvert(AudioAcmStream* stream, const void* in, uint32_t inBytes, void* out,
                         uint32_t capacity) {
    if (!stream || !in || !out)
        return 0;
    return stream->converter->convert(stream->source, static_cast<const uint8_t*>(in), inBytes,
                                      static_cast<uint8_t*>(out), capacity);
}

void AudioAcmClose(AudioAcmStream* stream) {
    delete stream;
}

const AudioAcmConverter* AudioAcmTestConverter() {
    static const AudioAcmConverter s_test = {AUDIO_ACM_TEST_TAG, TestSuggest, TestDecodedSize,
                                             TestConvert};
    return &s_test;
}
