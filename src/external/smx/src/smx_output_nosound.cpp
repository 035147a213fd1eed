// Outputs without a device: the real-time no-sound output mixes into a memory ring at the
// wall clock's pace, the non-real-time ones mix one block per system update, and the WAV
// writer appends those blocks to a RIFF/WAVE file.
#include "external/smx/src/smx_output.h"
#include "external/smx/src/smx_outputwav.h"

#include "base/rtl/bytes.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_string.h"
#include "external/smx/src/smx_system.h"
#include "platform/audio/audiotimer.h"

#include <cstdio>
#include <cstring>

namespace Smx {

namespace {

constexpr uint32_t ALL_FORMATS = 0xFC;

struct RingData {
    unsigned char* ring;
    uint32_t size;
};

struct BlockData {
    unsigned char* block;
    uint32_t blockLength;
    uint32_t blockBytes;
};

struct NosoundWavData {
    char fileName[256];
    unsigned char* block;
    uint32_t blockLength;
    uint32_t blockBytes;
    int channels;
    int rate;
    uint32_t bits;
    uint32_t dataBytes;
    uint32_t format;
    FILE* file;
};

template <class T> T* DataOf(OutputState* state) {
    return static_cast<T*>(state->pluginData);
}

// Zeroed plugin data with its zeroed buffer of the given bytes; null, keeping nothing,
// without memory.
template <class T> T* NewData(unsigned char* T::*buffer, uint32_t bytes) {
    T* data = static_cast<T*>(Pool().AllocZeroed(sizeof(T)));
    if (!data)
        return nullptr;
    data->*buffer = static_cast<unsigned char*>(Pool().AllocZeroed(bytes));
    if (!(data->*buffer)) {
        Pool().Free(data);
        return nullptr;
    }
    return data;
}

// Frees the state's plugin data and its buffer; the state keeps none.
template <class T> Result FreeData(OutputState* state, unsigned char* T::*buffer) {
    if (T* data = DataOf<T>(state)) {
        Pool().Free(data->*buffer);
        Pool().Free(data);
    }
    state->pluginData = nullptr;
    return ResultOk;
}

Result OneDriver(OutputState*, int* count) {
    if (!count)
        return ResultInvalidParam;
    *count = 1;
    return ResultOk;
}

Result CopyName(const char* text, char* name, int length) {
    if (!name || length <= 0)
        return ResultInvalidParam;
    FmStrncpy(name, text, size_t(length));
    name[length - 1] = 0;
    return ResultOk;
}

Result NoSoundName(OutputState*, int, char* name, int length) {
    return CopyName("NoSound Driver", name, length);
}

Result WavName(OutputState*, int, char* name, int length) {
    return CopyName("smxoutput.wav", name, length);
}

Result AllFormats(OutputState*, int, uint32_t* caps) {
    if (!caps)
        return ResultInvalidParam;
    *caps |= ALL_FORMATS;
    return ResultOk;
}

Result BlockBytes(uint32_t frames, int channels, uint32_t format, uint32_t* bytes) {
    const Result result = SamplesToBytes(frames, channels, format, bytes);
    return result != ResultOk || !*bytes ? ResultFormat : ResultOk;
}

Result RingInit(OutputState* state, int, uint32_t, int*, int channels, uint32_t* format,
                uint32_t blockLength, int blockCount, void*) {
    uint32_t bytes = 0;
    if (blockCount <= 0 || uint64_t(blockLength) * uint32_t(blockCount) > UINT32_MAX ||
        BlockBytes(blockLength * uint32_t(blockCount), channels, *format, &bytes) != ResultOk)
        return ResultInvalidParam;
    RingData* data = NewData(&RingData::ring, bytes);
    if (!data)
        return ResultMemory;
    data->size = bytes;
    state->pluginData = data;
    return ResultOk;
}

Result RingClose(OutputState* state) {
    return FreeData(state, &RingData::ring);
}

// Samples the wall clock has played; formed in 64 bits so it does not wrap after 89 s.
Result RingPosition(OutputState* state, uint32_t* position) {
    if (!position)
        return ResultInvalidParam;
    const uint64_t ms = AudioTimeGetTime();
    *position = uint32_t(uint64_t(uint32_t(state->output->m_system->m_outputRate)) * ms / 1000);
    return ResultOk;
}

Result RingLock(OutputState* state, uint32_t offset, uint32_t length, void** pointer1,
                void** pointer2, uint32_t* length1, uint32_t* length2) {
    RingData* data = DataOf<RingData>(state);
    if (!data || !data->size || !pointer1 || !pointer2 || !length1 || !length2)
        return ResultInvalidParam;
    offset %= data->size;
    length = length < data->size ? length : data->size;
    *pointer1 = data->ring + offset;
    if (offset + length > data->size) {
        *length1 = data->size - offset;
        *pointer2 = data->ring;
        *length2 = length - *length1;
    } else {
        *length1 = length;
        *pointer2 = nullptr;
        *length2 = 0;
    }
    return ResultOk;
}

Result BlockInit(OutputState* state, int, uint32_t, int*, int channels, uint32_t* format,
                 uint32_t blockLength, int, void*) {
    uint32_t bytes = 0;
    if (BlockBytes(blockLength, channels, *format, &bytes) != ResultOk)
        return ResultInvalidParam;
    BlockData* data = NewData(&BlockData::block, bytes);
    if (!data)
        return ResultMemory;
    data->blockLength = blockLength;
    data->blockBytes = bytes;
    state->pluginData = data;
    return ResultOk;
}

Result BlockClose(OutputState* state) {
    return FreeData(state, &BlockData::block);
}

Result BlockUpdate(OutputState* state) {
    if (BlockData* data = DataOf<BlockData>(state))
        state->readFromMixer(state, data->block, data->blockLength);
    return ResultOk;
}

Result WavInit(OutputState* state, int, uint32_t, int* rate, int channels, uint32_t* format,
               uint32_t blockLength, int, void* driverData) {
    uint32_t bytes = 0, bits = 0;
    if (BlockBytes(blockLength, channels, *format, &bytes) != ResultOk ||
        BitsPerSample(*format, &bits) != ResultOk || !bits)
        return ResultFormat;
    NosoundWavData* data = NewData(&NosoundWavData::block, bytes);
    if (!data)
        return ResultMemory;
    data->blockLength = blockLength;
    data->blockBytes = bytes;
    data->channels = channels;
    data->rate = rate ? *rate : 48000;
    data->bits = bits;
    data->format = *format;
    const char* name = driverData ? static_cast<const char*>(driverData) : "smxoutput.wav";
    FmStrncpy(data->fileName, name, sizeof(data->fileName) - 1);
    data->fileName[sizeof(data->fileName) - 1] = 0;
    state->pluginData = data;
    return ResultOk;
}

Result WavClose(OutputState* state) {
    if (NosoundWavData* data = DataOf<NosoundWavData>(state); data && data->file)
        std::fclose(data->file);
    return FreeData(state, &NosoundWavData::block);
}

Result WavWriteHeader(NosoundWavData* data) {
    if (!data->file)
        return ResultInvalidParam;
    unsigned char header[WAV_HEADER_BYTES];
    WavWriterHeader(header, data->format, data->channels, data->rate, data->dataBytes);
    if (std::fseek(data->file, 0, SEEK_SET) ||
        std::fwrite(header, 1, sizeof(header), data->file) != sizeof(header))
        return ResultLockFailed;
    return std::fseek(data->file, 0, SEEK_END) ? ResultLockFailed : ResultOk;
}

Result WavStart(OutputState* state) {
    NosoundWavData* data = DataOf<NosoundWavData>(state);
    if (!data)
        return ResultUninitialized;
    data->file = std::fopen(data->fileName, "wb");
    if (!data->file)
        return ResultFileNotFound;
    data->dataBytes = 0;
    return WavWriteHeader(data);
}

Result WavUpdate(OutputState* state) {
    NosoundWavData* data = DataOf<NosoundWavData>(state);
    if (!data || !data->file)
        return ResultOk;
    if (state->readFromMixer(state, data->block, data->blockLength) != ResultOk)
        return ResultOk;
    if (std::fwrite(data->block, 1, data->blockBytes, data->file) == data->blockBytes)
        data->dataBytes += data->blockBytes;
    return ResultOk;
}

Result WavStop(OutputState* state) {
    NosoundWavData* data = DataOf<NosoundWavData>(state);
    if (!data || !data->file)
        return ResultOk;
    const Result result = WavWriteHeader(data);
    std::fclose(data->file);
    data->file = nullptr;
    return result;
}

Result WavHandle(OutputState* state, void** handle) {
    NosoundWavData* data = DataOf<NosoundWavData>(state);
    if (!handle)
        return ResultInvalidParam;
    *handle = data ? data->file : nullptr;
    return ResultOk;
}

} // namespace

void WavWriterHeader(unsigned char* header, uint32_t format, int channels, int rate,
                     uint32_t dataBytes) {
    uint32_t bits = 0;
    BitsPerSample(format, &bits);
    const bool isFloat = format == FORMAT_PCMFLOAT;
    const bool extensible = isFloat && channels > 2;
    std::memset(header, 0, WAV_HEADER_BYTES);
    std::memcpy(header, "RIFF", 4);
    StoreU32(header + 4, dataBytes + 60);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    StoreU32(header + 16, 40);
    StoreU16(header + 20, uint16_t(extensible ? 0xFFFE : (isFloat ? 3 : 1)));
    StoreU16(header + 22, uint16_t(channels));
    StoreU32(header + 24, uint32_t(rate));
    StoreU32(header + 28, bits * uint32_t(rate) * uint32_t(channels) / 8);
    StoreU16(header + 32, uint16_t(bits * uint32_t(channels) / 8));
    StoreU16(header + 34, uint16_t(bits));
    if (extensible) {
        StoreU16(header + 36, 22);
        StoreU16(header + 38, uint16_t(bits));
        static const unsigned char s_float[16] = {0x03, 0, 0, 0,    0, 0,    0x10, 0,
                                                  0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        std::memcpy(header + 44, s_float, 16);
    }
    std::memcpy(header + 60, "data", 4);
    StoreU32(header + 64, dataBytes);
}

namespace {

// What the three device-less outputs share: one driver, every format.
OutputDescription DevicelessDescription(const char* name, int32_t type,
                                        Result (*driverName)(OutputState*, int, char*, int)) {
    OutputDescription description = {};
    description.name = name;
    description.version = 0x00010100;
    description.getDriverCount = OneDriver;
    description.getDriverName = driverName;
    description.getDriverCaps = AllFormats;
    description.type = type;
    return description;
}

} // namespace

const OutputDescription* OutputNoSoundDescription() {
    static const OutputDescription s_noSound = [] {
        OutputDescription description =
            DevicelessDescription("SMX NoSound Output", OUTPUT_NOSOUND, NoSoundName);
        description.polling = 1;
        description.init = RingInit;
        description.close = RingClose;
        description.getPosition = RingPosition;
        description.lock = RingLock;
        return description;
    }();
    return &s_noSound;
}

const OutputDescription* OutputNoSoundNrtDescription() {
    static const OutputDescription s_noSoundNrt = [] {
        OutputDescription description = DevicelessDescription("SMX NoSound Output - Non real-time",
                                                              OUTPUT_NOSOUND_NRT, NoSoundName);
        description.init = BlockInit;
        description.close = BlockClose;
        description.update = BlockUpdate;
        return description;
    }();
    return &s_noSoundNrt;
}

const OutputDescription* OutputWavWriterDescription() {
    static const OutputDescription s_wavWriter = [] {
        OutputDescription description = DevicelessDescription(
            "SMX WavWriter Output - Non real-time", OUTPUT_WAVWRITER, WavName);
        description.init = WavInit;
        description.close = WavClose;
        description.update = WavUpdate;
        description.getHandle = WavHandle;
        description.start = WavStart;
        description.stop = WavStop;
        return description;
    }();
    return &s_wavWriter;
}

} // namespace Smx
