// The DirectSound output's samples as the library's sounds: a hardware sound's data lives in
// a DirectSound buffer, locked and unlocked through it (8-bit data converted on the way).
#include "external/smx/win32/src/smx_output_dsound.h"

#include "external/smx/src/smx_codec.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_system.h"

namespace Smx {

namespace {

class SampleDSound final : public Sample {
public:
    ~SampleDSound() override {
        if (m_buffer)
            DSoundSampleRelease(m_data, m_buffer);
    }
    Result lockData(uint32_t offset, uint32_t length, void** pointer1, void** pointer2,
                    uint32_t* length1, uint32_t* length2) override {
        SoundI::lock(offset, length, pointer1, pointer2, length1, length2);
        if (!m_buffer)
            return ResultInvalidParam;
        return DSoundSampleLock(m_buffer, offset, length, pointer1, pointer2, length1, length2);
    }
    Result unlockData(void* pointer1, void* pointer2, uint32_t length1, uint32_t length2) override {
        if (!m_buffer)
            return ResultInvalidParam;
        return DSoundSampleUnlock(m_buffer, pointer1, pointer2, length1, length2);
    }

    DSoundData* m_data = nullptr;
    DsSample* m_buffer = nullptr;
};

} // namespace

Result DSoundCreateHardwareSample(OutputState* state, uint32_t mode,
                                  const CodecWaveFormat* description, SoundI** sample) {
    DSoundData* data = DSoundDataOf(state);
    if (!sample || !data)
        return ResultInvalidParam;
    const bool made = !*sample;
    SampleDSound* hardware = made ? PoolNew<SampleDSound>() : static_cast<SampleDSound*>(*sample);
    if (!hardware)
        return ResultMemory;
    hardware->m_data = data;
    if (description) {
        const Result result = DSoundCreateSample(state, mode, description->format,
                                                 description->channels, description->lengthPcm,
                                                 description->channelMask, &hardware->m_buffer);
        if (result != ResultOk) {
            if (made)
                PoolDelete(hardware);
            return result;
        }
        hardware->m_format = description->format;
    }
    *sample = hardware;
    return ResultOk;
}

// Hardware samples of a system on this output are made by its createSample alone; a
// container of per-channel samples holds no buffer of its own.
DsSample* DSoundSampleOf(SoundI* sound) {
    if (!sound || sound->isStream() || !(sound->m_mode & MODE_HARDWARE) ||
        sound->channelSampleCount() || !sound->m_system || !sound->m_system->m_output ||
        sound->m_system->m_output->m_description.createSample != DSoundCreateHardwareSample)
        return nullptr;
    return static_cast<SampleDSound*>(sound)->m_buffer;
}

} // namespace Smx
