// The raw codec (headerless PCM whose format the creation record gives) and the user
// codec (data the application supplies through the sound; the codec only keeps the format).
#include "external/smx/src/smx_codec.h"

#include "external/smx/src/smx_file.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"

namespace Smx {

namespace {

struct RawData {
    CodecWaveFormat format;
};

RawData* DataOf(CodecState* state) {
    return static_cast<RawData*>(state->pluginData);
}

// Shared set-up of the raw and user codecs: one wave format from the creation record. The
// block alignment is the frame size, so seeks of every sample width land on a frame.
Result OpenFromRecord(CodecState* state, uint32_t type, const SoundCreateInfo* info,
                      uint32_t maxFormat, uint32_t lengthBytes, uint32_t pcmBytes) {
    state->type = type;
    state->subsoundCount = 0;
    if (!info || info->format < FORMAT_PCM8 || info->format > maxFormat || info->channels < 1 ||
        info->defaultFrequency <= 0)
        return ResultFormat;
    uint32_t frame = 0;
    SamplesToBytes(1, info->channels, info->format, &frame);
    if (!frame || frame > INT32_MAX)
        return ResultFormat;
    RawData* data = PoolNew<RawData>();
    if (!data)
        return ResultMemory;
    CodecWaveFormat& format = data->format;
    format.format = info->format;
    format.channels = info->channels;
    format.frequency = info->defaultFrequency;
    format.lengthBytes = lengthBytes;
    BytesToSamples(pcmBytes, info->channels, info->format, &format.lengthPcm);
    format.blockAlign = int32_t(frame);
    state->pluginData = data;
    state->waveFormats = &data->format;
    state->codec->m_dataStart = 0;
    return ResultOk;
}

Result RawClose(CodecState* state) {
    PoolDelete(DataOf(state));
    state->pluginData = nullptr;
    state->waveFormats = nullptr;
    return ResultOk;
}

Result RawOpen(CodecState* state, uint32_t mode, const SoundCreateInfo* info) {
    state->type = CODEC_RAW;
    state->seek(state, 0);
    if ((mode & MODE_SOFTWARE) && (mode & MODE_COMPRESSED_SAMPLE))
        return ResultFormat;
    uint32_t length = 0;
    state->file->getSize(&length);
    // Coded formats stay possible for hardware voices; the software mixer takes PCM only.
    const uint32_t maxFormat = (mode & MODE_SOFTWARE) ? FORMAT_PCMFLOAT : FORMAT_MPEG;
    return OpenFromRecord(state, CODEC_RAW, info, maxFormat, length, length);
}

Result RawRead(CodecState* state, void* buffer, uint32_t bytes, uint32_t* read) {
    RawData* data = DataOf(state);
    if (!data)
        return ResultNoCodec;
    // 16-bit data goes by elements so the file's byte swap applies.
    if (data->format.format == FORMAT_PCM16) {
        uint32_t elements = 0;
        const Result result = state->file->read(buffer, 2, bytes / 2, &elements);
        if (read)
            *read = elements * 2;
        return result;
    }
    return state->file->read(buffer, 1, bytes, read);
}

Result RawSetPosition(CodecState* state, int, uint32_t position, uint32_t unit) {
    RawData* data = DataOf(state);
    if (!data)
        return ResultNoCodec;
    const uint32_t start = state->codec->m_dataStart;
    if (unit == UNIT_RAW_BYTES)
        return state->seek(state, start + position);
    const CodecWaveFormat& format = data->format;
    uint64_t offset = 0;
    if (format.lengthPcm)
        offset = uint64_t(position) * format.lengthBytes / format.lengthPcm;
    offset -= offset % uint32_t(format.blockAlign);
    if (start + offset > UINT32_MAX)
        return ResultCannotSeek;
    return state->seek(state, uint32_t(start + offset));
}

Result RawCanPoint(CodecState*) {
    return ResultOk;
}

Result UserOpen(CodecState* state, uint32_t, const SoundCreateInfo* info) {
    state->type = CODEC_USER;
    state->seek(state, 0);
    uint32_t length = 0;
    state->file->getSize(&length);
    return OpenFromRecord(state, CODEC_USER, info, FORMAT_PCMFLOAT, length,
                          info ? info->length : 0);
}

// The application fills the data through the sound; the codec claims the bytes were read.
Result UserRead(CodecState*, void*, uint32_t bytes, uint32_t* read) {
    if (read)
        *read = bytes;
    return ResultOk;
}

Result UserSetPosition(CodecState*, int, uint32_t, uint32_t) {
    return ResultOk;
}

} // namespace

const CodecDescription* CodecRawDescription() {
    static const CodecDescription s_raw = {
        "SMX Raw Codec", 0x00010100, 0,       UNIT_PCM | UNIT_RAW_BYTES,
        RawOpen,         RawClose,   RawRead, nullptr,
        RawSetPosition,  nullptr,    nullptr, nullptr,
        CODEC_RAW,       532,        nullptr, nullptr,
        RawCanPoint};
    return &s_raw;
}

const CodecDescription* CodecUserDescription() {
    static const CodecDescription s_user = {"SMX User Reader Codec",
                                            0x00010100,
                                            0,
                                            UNIT_PCM,
                                            UserOpen,
                                            RawClose,
                                            UserRead,
                                            nullptr,
                                            UserSetPosition,
                                            nullptr,
                                            nullptr,
                                            nullptr,
                                            CODEC_USER,
                                            528,
                                            nullptr,
                                            nullptr,
                                            nullptr};
    return &s_user;
}

} // namespace Smx
