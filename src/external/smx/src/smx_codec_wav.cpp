// The RIFF/WAVE codec. Every size and count in the file is bounded by its chunk and by the
// file before it sizes anything; a file that does not add up fails with 25 and frees what
// it took.
#include "external/smx/src/smx_codec.h"

#include "base/rtl/bytes.h"
#include "external/smx/src/smx_codec_wav.h"
#include "external/smx/src/smx_file.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_string.h"
#include "platform/audio/audioacm.h"

#include <cstring>

namespace Smx {

namespace {

constexpr uint32_t FMT_COPY_BYTES = 40; // the extensible form, the largest we read
constexpr uint32_t CUE_POINT_BYTES = 24;
constexpr uint32_t SMPL_BYTES = 60;
constexpr uint32_t DISCARD_STEP = 1000; // bytes decoded and dropped per read while seeking
constexpr uint32_t DISCARD_SCRATCH = 4096;
constexpr int LIST_DEPTH = 8; // nested LIST chunks beyond this are skipped
constexpr uint32_t NO_DATA = 0xFFFFFFFF;

// The published KSDATAFORMAT sub-formats, differing only in their first byte.
const unsigned char SUBFORMAT_TAIL[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

struct WavData {
    unsigned char fmt[FMT_COPY_BYTES]; // the first 40 bytes of the "fmt " chunk, zero-padded
    bool haveFmt;
    AudioAcmFormat destination;
    AudioAcmStream* acm;
    unsigned char* sourceBlock;
    uint32_t sourceBlockSize;
    uint32_t dataStart;
    uint32_t dataLength;
    uint32_t loopStart;
    uint32_t loopEnd;
    uint32_t factSamples;
    WavCue* cues;
    uint32_t cueCount;
    uint32_t bits;
    bool converted;
    CodecWaveFormat format;
};

WavData* WavDataOf(CodecState* state) {
    return static_cast<WavData*>(state->pluginData);
}

void FreeCues(WavData* data) {
    if (data->cues)
        Pool().Free(data->cues);
    data->cues = nullptr;
    data->cueCount = 0;
}

void ReadCues(CodecState* state, WavData* data, uint32_t size, uint64_t fileLeft) {
    unsigned char word[4];
    if (size < 4 || !CodecReadExact(state, word, 4))
        return;
    // The count comes from the file: no more records than the chunk and the file hold.
    uint64_t count = LoadU32(word);
    const uint64_t fits = (size - 4) / CUE_POINT_BYTES;
    count = count < fits ? count : fits;
    count = count < fileLeft / CUE_POINT_BYTES ? count : fileLeft / CUE_POINT_BYTES;
    FreeCues(data);
    if (!count)
        return;
    data->cues = static_cast<WavCue*>(Pool().AllocZeroed(uint32_t(count * sizeof(WavCue))));
    if (!data->cues)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char point[CUE_POINT_BYTES];
        if (!CodecReadExact(state, point, CUE_POINT_BYTES))
            break;
        data->cues[i].id = LoadU32(point);
        data->cues[i].sampleOffset = LoadU32(point + 20);
        data->cueCount = i + 1;
    }
}

void ReadLabel(CodecState* state, WavData* data, uint32_t size) {
    unsigned char word[4];
    if (!data->cueCount || size < 4 || !CodecReadExact(state, word, 4))
        return;
    const uint32_t id = LoadU32(word);
    for (uint32_t i = 0; i < data->cueCount; ++i) {
        if (data->cues[i].id != id)
            continue;
        // The name keeps 255 bytes and its terminator; the rest of a longer label is skipped.
        const uint32_t text = size - 4;
        const uint32_t kept = text < WAV_CUE_NAME_BYTES - 1 ? text : WAV_CUE_NAME_BYTES - 1;
        std::memset(data->cues[i].name, 0, WAV_CUE_NAME_BYTES);
        if (!CodecReadExact(state, data->cues[i].name, kept))
            return;
        return;
    }
}

void ReadSampler(CodecState* state, WavData* data, uint32_t size) {
    unsigned char smpl[SMPL_BYTES];
    if (size < SMPL_BYTES || !CodecReadExact(state, smpl, SMPL_BYTES))
        return;
    if (!LoadU32(smpl + 28))
        return;
    data->loopStart = LoadU32(smpl + 44);
    data->loopEnd = LoadU32(smpl + 48);
}

// Walks the chunks from offset until the running total reaches end. An end of file is a
// normal stop.
void ParseChunks(CodecState* state, WavData* data, uint32_t offset, uint32_t end, int depth) {
    const uint64_t fileEnd = state->file->length();
    uint64_t total = 4;
    uint64_t at = offset;
    for (;;) {
        if (at > UINT32_MAX || state->seek(state, uint32_t(at)) != ResultOk)
            return;
        unsigned char header[8];
        if (!CodecReadExact(state, header, 8))
            return;
        const uint32_t size = LoadU32(header + 4);
        const uint64_t fileLeft = fileEnd > at + 8 ? fileEnd - at - 8 : 0;
        const uint32_t bounded = size < fileLeft ? size : uint32_t(fileLeft);
        if (!std::memcmp(header, "fmt ", 4)) {
            std::memset(data->fmt, 0, sizeof(data->fmt));
            const uint32_t copy = bounded < FMT_COPY_BYTES ? bounded : FMT_COPY_BYTES;
            data->haveFmt = CodecReadExact(state, data->fmt, copy) && copy >= 16;
        } else if (!std::memcmp(header, "cue ", 4)) {
            ReadCues(state, data, bounded, fileLeft);
        } else if (!std::memcmp(header, "fact", 4)) {
            unsigned char word[4];
            if (bounded >= 4 && CodecReadExact(state, word, 4))
                data->factSamples = LoadU32(word);
        } else if (!std::memcmp(header, "LIST", 4)) {
            unsigned char type[4];
            if (depth < LIST_DEPTH && bounded >= 4 && CodecReadExact(state, type, 4))
                ParseChunks(state, data, uint32_t(at + 12), size, depth + 1);
        } else if (!std::memcmp(header, "labl", 4)) {
            ReadLabel(state, data, bounded);
        } else if (!std::memcmp(header, "smpl", 4)) {
            ReadSampler(state, data, bounded);
        } else if (!std::memcmp(header, "data", 4) && data->dataStart == NO_DATA) {
            data->dataStart = uint32_t(at + 8);
            data->dataLength = bounded;
            if (!(state->file->flags() & FILE_SEEKABLE))
                return;
        }
        const uint64_t step = 8 + uint64_t(size) + (size & 1);
        total += step;
        at += step;
        if (total >= end || at >= fileEnd)
            return;
    }
}

// Sample format of PCM data by its bit depth; 0 for depths the mixer cannot take.
uint32_t PcmFormat(uint32_t bits) {
    switch (bits) {
    case 8:
        return FORMAT_PCM8;
    case 16:
        return FORMAT_PCM16;
    case 24:
        return FORMAT_PCM24;
    case 32:
        return FORMAT_PCM32;
    default:
        return FORMAT_NONE;
    }
}

// The rate becomes the signed frequency every position conversion divides by.
constexpr uint32_t WAV_MAX_RATE = 0x7FFFFFFF;

Result ChooseFormat(WavData* data) {
    const uint32_t rate = LoadU32(data->fmt + 4);
    if (rate == 0 || rate > WAV_MAX_RATE)
        return ResultFormat;
    const uint16_t tag = LoadU16(data->fmt);
    const uint16_t channels = LoadU16(data->fmt + 2);
    data->bits = LoadU16(data->fmt + 14);
    CodecWaveFormat& format = data->format;
    format.channels = channels;
    format.frequency = int32_t(rate);
    format.blockAlign = LoadU16(data->fmt + 12);
    if (!channels)
        return ResultFormat;
    switch (tag) {
    case 1:
        format.format = PcmFormat(data->bits);
        break;
    case 3:
        format.format = data->bits == 32 ? FORMAT_PCMFLOAT : FORMAT_NONE;
        break;
    case 0xFFFE: {
        const unsigned char* sub = data->fmt + 24;
        if (std::memcmp(sub + 2, SUBFORMAT_TAIL, sizeof(SUBFORMAT_TAIL)) || sub[1])
            return ResultFormat;
        if (sub[0] == 1)
            format.format = PcmFormat(data->bits);
        else if (sub[0] == 3 && data->bits == 32)
            format.format = FORMAT_PCMFLOAT;
        else
            return ResultFormat;
        format.channelMask = LoadU32(data->fmt + 20);
        break;
    }
    case 80:
    case 85:
        return ResultFormat;
    default:
        return ResultPluginMissing; // compressed: the compression manager decides
    }
    if (format.format == FORMAT_NONE)
        return ResultFormat;
    format.lengthBytes = data->dataLength;
    format.lengthPcm = uint32_t(uint64_t(data->dataLength) * 8 / data->bits / channels);
    return ResultOk;
}

Result OpenConverted(Codec* codec, WavData* data) {
    const AudioAcmFormat source = {LoadU16(data->fmt),      LoadU16(data->fmt + 2),
                                   LoadU32(data->fmt + 4),  LoadU32(data->fmt + 8),
                                   LoadU16(data->fmt + 12), LoadU16(data->fmt + 14)};
    if (!AudioAcmSuggest(source, &data->destination) || !data->destination.channels ||
        data->destination.bitsPerSample != 16)
        return ResultFormat;
    data->acm = AudioAcmOpen(source);
    if (!data->acm)
        return ResultFormat;
    data->converted = true;
    CodecWaveFormat& format = data->format;
    format.format = FORMAT_PCM16;
    format.channels = data->destination.channels;
    format.frequency = int32_t(data->destination.samplesPerSec);
    format.blockAlign = data->destination.blockAlign;
    const uint32_t decoded = AudioAcmDecodedSize(data->acm, data->dataLength);
    format.lengthBytes = data->dataLength;
    format.lengthPcm = uint32_t(uint64_t(decoded) / 2 / data->destination.channels);
    data->sourceBlockSize = source.blockAlign < 2 ? 1024 : source.blockAlign;
    const uint32_t staging = AudioAcmDecodedSize(data->acm, data->sourceBlockSize);
    if (!staging)
        return ResultMemory;
    data->sourceBlock = static_cast<unsigned char*>(Pool().Alloc(data->sourceBlockSize));
    if (!data->sourceBlock)
        return ResultMemory;
    return codec->setStagingBuffer(staging);
}

Result WavClose(CodecState* state) {
    WavData* data = WavDataOf(state);
    if (!data)
        return ResultOk;
    FreeCues(data);
    if (data->sourceBlock)
        Pool().Free(data->sourceBlock);
    AudioAcmClose(data->acm);
    state->codec->setStagingBuffer(0);
    Pool().Free(data);
    state->pluginData = nullptr;
    state->waveFormats = nullptr;
    return ResultOk;
}

Result WavOpen(CodecState* state, uint32_t, const SoundCreateInfo*) {
    state->type = CODEC_WAV;
    state->subsoundCount = 0;
    state->seek(state, 0);
    unsigned char riff[12];
    if (!CodecReadExact(state, riff, 12) || std::memcmp(riff, "RIFF", 4) ||
        std::memcmp(riff + 8, "WAVE", 4))
        return ResultFormat;
    WavData* data = static_cast<WavData*>(Pool().AllocZeroed(sizeof(WavData)));
    if (!data)
        return ResultMemory;
    state->pluginData = data;
    data->dataStart = NO_DATA;
    ParseChunks(state, data, 12, LoadU32(riff + 4), 0);
    Result result = ResultOk;
    if (!data->haveFmt || data->dataStart == NO_DATA)
        result = ResultFormat;
    if (result == ResultOk)
        result = ChooseFormat(data);
    if (result == ResultPluginMissing)
        result = OpenConverted(state->codec, data);
    if (result != ResultOk) {
        WavClose(state);
        return result;
    }
    state->codec->m_dataStart = data->dataStart;
    state->codec->m_loopStart = data->loopStart;
    state->codec->m_loopEnd = data->loopEnd;
    data->format.loopStart = int32_t(data->loopStart);
    data->format.loopEnd = int32_t(data->loopEnd);
    if (data->loopStart < data->loopEnd)
        data->format.mode |= MODE_LOOP_NORMAL;
    state->waveFormats = &data->format;
    return state->seek(state, data->dataStart);
}

Result WavRead(CodecState* state, void* buffer, uint32_t bytes, uint32_t* read) {
    if (read)
        *read = 0;
    WavData* data = WavDataOf(state);
    if (!data)
        return ResultNoCodec;
    // Coded data stops at the chunk's end too: what follows is other chunks, not sound.
    uint32_t at = 0;
    state->file->tell(&at);
    const uint64_t end = uint64_t(data->dataStart) + data->dataLength;
    if (at >= end)
        return ResultEndOfData;
    if (data->converted) {
        if (!data->acm)
            return ResultPluginMissing;
        const uint32_t block =
            uint32_t(end - at < data->sourceBlockSize ? end - at : data->sourceBlockSize);
        uint32_t got = 0;
        const Result result = state->read(state, data->sourceBlock, block, &got);
        if (!got)
            return result == ResultOk ? ResultEndOfData : result;
        const uint32_t produced = AudioAcmConvert(data->acm, data->sourceBlock, got, buffer, bytes);
        if (read)
            *read = produced;
        return ResultOk;
    }
    Result cut = ResultOk;
    if (at + uint64_t(bytes) > end) {
        bytes = uint32_t(end - at);
        cut = ResultEndOfData;
    }
    Result result;
    uint32_t got = 0;
    if (data->format.format == FORMAT_PCM16) {
        result = state->file->read(buffer, 2, bytes / 2, &got);
        got *= 2;
    } else {
        result = state->file->read(buffer, 1, bytes, &got);
        if (data->format.format == FORMAT_PCM8) {
            unsigned char* bytesOut = static_cast<unsigned char*>(buffer);
            for (uint32_t i = 0; i < got; ++i)
                bytesOut[i] = static_cast<unsigned char>(bytesOut[i] - 128);
        }
    }
    if (read)
        *read = got;
    return result == ResultOk ? cut : result;
}

Result WavSetPosition(CodecState* state, int, uint32_t position, uint32_t unit) {
    WavData* data = WavDataOf(state);
    if (!data)
        return ResultNoCodec;
    if (unit == UNIT_RAW_BYTES || !position) {
        const uint64_t target = uint64_t(data->dataStart) + (unit == UNIT_RAW_BYTES ? position : 0);
        return target > UINT32_MAX ? ResultCannotSeek : state->seek(state, uint32_t(target));
    }
    const CodecWaveFormat& format = data->format;
    if (!format.lengthPcm || !data->dataLength)
        return state->seek(state, data->dataStart);
    const uint32_t align = format.blockAlign > 0 ? uint32_t(format.blockAlign) : 1;
    uint64_t offset = uint64_t(position) * data->dataLength / format.lengthPcm;
    offset -= offset % align;
    const uint64_t reached = offset * format.lengthPcm / data->dataLength;
    if (data->dataStart + offset > UINT32_MAX)
        return ResultCannotSeek;
    Result result = state->seek(state, uint32_t(data->dataStart + offset));
    if (result != ResultOk)
        return result;
    uint32_t discard = 0;
    SamplesToBytes(uint32_t(position - reached), format.channels, format.format, &discard);
    if (!discard)
        return ResultOk;
    unsigned char* scratch = static_cast<unsigned char*>(Pool().Alloc(DISCARD_SCRATCH));
    if (!scratch)
        return ResultMemory;
    while (discard) {
        uint32_t got = 0;
        result = WavRead(state, scratch, discard < DISCARD_STEP ? discard : DISCARD_STEP, &got);
        if (!got || result != ResultOk)
            break;
        discard -= got < discard ? got : discard;
    }
    Pool().Free(scratch);
    return result == ResultEndOfData ? ResultOk : result;
}

Result WavSoundCreated(CodecState* state, int, SoundI* sound) {
    WavData* data = WavDataOf(state);
    if (!data)
        return ResultOk;
    Result result = ResultOk;
    for (uint32_t i = 0; i < data->cueCount && sound; ++i)
        if (const Result added =
                WavAddSyncPoint(sound, data->cues[i].sampleOffset, data->cues[i].name))
            result = result ? result : added;
    FreeCues(data);
    return result;
}

Result WavCanPoint(CodecState* state) {
    WavData* data = WavDataOf(state);
    if (!data || !data->haveFmt || data->converted || data->format.format == FORMAT_PCM8)
        return ResultInPlaceUnsupported;
    return ResultOk;
}

} // namespace

Result WavGetCues(CodecState* state, const WavCue** cues, uint32_t* count) {
    WavData* data = WavDataOf(state);
    if (!data || !cues || !count)
        return ResultInvalidParam;
    *cues = data->cues;
    *count = data->cueCount;
    return ResultOk;
}

const CodecDescription* CodecWavDescription() {
    static const CodecDescription s_wav = {"SMX Wav Codec",
                                           0x00010100,
                                           0,
                                           UNIT_PCM | UNIT_RAW_BYTES,
                                           WavOpen,
                                           WavClose,
                                           WavRead,
                                           nullptr,
                                           WavSetPosition,
                                           nullptr,
                                           WavSoundCreated,
                                           nullptr,
                                           CODEC_WAV,
                                           332,
                                           nullptr,
                                           nullptr,
                                           WavCanPoint};
    return &s_wav;
}

} // namespace Smx
