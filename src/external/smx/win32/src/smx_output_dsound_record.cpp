// Recording through DirectSound capture: one looping capture buffer as long as the target
// sound, read by the output's recording ring through the position and lock operations.
#include "external/smx/win32/src/smx_output_dsound.h"

#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_sound.h"

namespace Smx {

namespace {

Result RecordGetDriverCount(OutputState* state, int* count) {
    if (!count)
        return ResultInvalidParam;
    DSoundData* data = DSoundDataOf(state);
    if (!data)
        return ResultMemory;
    *count = 0;
    // The count is zeroed before the enumeration, so a failed one leaves the caller with 0 drivers
    // and not an old number.
    if (const Result result = DSoundEnumerate(data, &data->recordDrivers, data->captureEnumerate))
        return result;
    *count = data->recordDrivers.count;
    return ResultOk;
}

Result RecordGetDriverInfo(OutputState* state, int driver, char* name, int length,
                           uint8_t* identifier) {
    DSoundData* data = DSoundDataOf(state);
    if (!data)
        return ResultMemory;
    return DSoundDriverInfo(data, &data->recordDrivers, data->captureEnumerate, driver, name,
                            length, identifier);
}

// The block size comes first because the byte rate is built on it. For 16-bit stereo at 44,100 Hz,
// blockAlign is 16 * 2 / 8 = 4 and avgBytesPerSec is 44,100 * 4 = 176,400.
AudioWaveFormat CaptureFormat(const SoundI* sound, uint32_t bits) {
    AudioWaveFormat format = {};
    format.formatTag = AUDIO_FORMAT_EXTENSIBLE;
    // An extensible wave format carries 22 bytes after the basic header: valid bits, channel mask
    // and sub-format GUID.
    format.extraSize = 22;
    format.channels = uint16_t(sound->m_channels);
    format.samplesPerSec = uint32_t(sound->m_defaultFrequency);
    format.bitsPerSample = uint16_t(bits);
    format.validBits = uint16_t(bits);
    format.blockAlign = uint16_t(bits * uint32_t(sound->m_channels) / 8);
    format.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
    format.subFormat = sound->m_format == FORMAT_PCMFLOAT ? AUDIO_SUBTYPE_FLOAT : AUDIO_SUBTYPE_PCM;
    return format;
}

Result RecordStart(OutputState* state, int driver, SoundI* target, bool loop) {
    DSoundData* data = DSoundDataOf(state);
    if (!target || !data)
        return ResultInvalidParam;
    if (const Result result = DSoundEnumerate(data, &data->recordDrivers, data->captureEnumerate))
        return result;
    // The index is checked against the list just refreshed, since the number of devices can change
    // between calls.
    if (!data->captureCreate || driver < 0 || driver >= data->recordDrivers.count)
        return ResultOutputDriverCall;
    // One recording exists at a time. The old device and buffer go before their pointers are
    // overwritten; a call refused by the checks above leaves a running recording as it was.
    DSoundRecordRelease(data);
    if (data->captureCreate(&data->recordDrivers.guids[driver], &data->capture, nullptr) !=
        AUDIO_DS_OK) {
        data->capture = nullptr;
        return ResultOutputDriverCall;
    }
    uint32_t bits = 0;
    BitsPerSample(target->m_format, &bits);
    const AudioWaveFormat format = CaptureFormat(target, bits);
    // The product is taken in 64 bits so that a long sound cannot wrap to a small size before the
    // UINT32_MAX test. A zero-length sound gives 0 bytes and is refused too.
    const uint64_t bytes = uint64_t(format.blockAlign) * target->m_length;
    if (!bytes || bytes > UINT32_MAX ||
        data->capture->CreateCaptureBuffer(format, uint32_t(bytes), &data->captureBuffer) !=
            AUDIO_DS_OK) {
        // The pointer is cleared first because the release calls Stop on and deletes whatever it
        // finds there.
        data->captureBuffer = nullptr;
        DSoundRecordRelease(data);
        return ResultFormat;
    }
    // The target is borrowed: the release drops the pointer without freeing it. RecordGetPosition
    // reads its length and format, so it must outlive the recording.
    data->recordTarget = target;
    if (data->captureBuffer->Start(loop ? AUDIO_DSCBSTART_LOOPING : 0) != AUDIO_DS_OK)
        return ResultOutputDriverCall;
    return ResultOk;
}

Result RecordStop(OutputState* state) {
    if (DSoundData* data = DSoundDataOf(state))
        DSoundRecordRelease(data);
    return ResultOk;
}

// Converts the capture buffer's byte cursor into samples of the target. It fails once RecordStop
// has cleared the buffer and the target.
Result RecordGetPosition(OutputState* state, uint32_t* position) {
    DSoundData* data = DSoundDataOf(state);
    if (!position || !data)
        return ResultInvalidParam;
    uint32_t cursor = 0;
    if (!data->captureBuffer || !data->recordTarget ||
        data->captureBuffer->GetCurrentPosition(nullptr, &cursor) != AUDIO_DS_OK)
        return ResultOutputDriverCall;
    const SoundI* target = data->recordTarget;
    uint32_t bits = 0, bytes = 0;
    BitsPerSample(target->m_format, &bits);
    SamplesToBytes(target->m_length, target->m_channels, target->m_format, &bytes);
    // Guards the two divisions below. With 16-bit stereo, a cursor of 17,640 bytes gives 17,640 *
    // 8 / 16 / 2 = 4,410 samples.
    if (cursor >= bytes || !bits || target->m_channels < 1) {
        *position = 0;
        return ResultOutputDriverCall;
    }
    *position = cursor * 8 / bits / uint32_t(target->m_channels);
    return ResultOk;
}

// Offset and length are bytes. The second pointer and length take the part that wraps to the start
// of the buffer.
Result RecordLock(OutputState* state, uint32_t offset, uint32_t length, void** pointer1,
                  void** pointer2, uint32_t* length1, uint32_t* length2) {
    DSoundData* data = DSoundDataOf(state);
    if (data && data->captureBuffer)
        data->captureBuffer->Lock(offset, length, pointer1, length1, pointer2, length2, 0);
    return ResultOk;
}

Result RecordUnlock(OutputState* state, void* pointer1, void* pointer2, uint32_t length1,
                    uint32_t length2) {
    DSoundData* data = DSoundDataOf(state);
    if (data && data->captureBuffer)
        data->captureBuffer->Unlock(pointer1, length1, pointer2, length2);
    return ResultOk;
}

} // namespace

// Capture stops before its buffer is deleted, and the buffer goes before the device that made it.
// Clearing each pointer lets this run again, or with nothing recording.
void DSoundRecordRelease(DSoundData* data) {
    if (data->captureBuffer)
        data->captureBuffer->Stop();
    delete data->captureBuffer;
    data->captureBuffer = nullptr;
    delete data->capture;
    data->capture = nullptr;
    data->recordTarget = nullptr;
}

void DSoundRecordDescribe(OutputDescription* description) {
    description->recordGetDriverCount = RecordGetDriverCount;
    description->recordGetDriverInfo = RecordGetDriverInfo;
    description->recordStart = RecordStart;
    description->recordStop = RecordStop;
    description->recordGetPosition = RecordGetPosition;
    description->recordLock = RecordLock;
    description->recordUnlock = RecordUnlock;
}

} // namespace Smx
