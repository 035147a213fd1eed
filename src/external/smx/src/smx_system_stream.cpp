// The stream road of sound creation: the decode block and buffer length, the buffer sample
// that voices loop over, the stream sound with its instance, the sentence over the codec's
// subsounds, the initial seek and the prefill.
#include "external/smx/src/smx_codec.h"
#include "external/smx/src/smx_createinfo.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_stream.h"
#include "external/smx/src/smx_system.h"

#include <algorithm>

namespace Smx {

namespace {

constexpr uint32_t MODE_NONBLOCKING = 0x10000;
constexpr uint32_t MODE_UNIQUE = 0x20000;
constexpr uint32_t MODE_OPEN_ONLY = 0x2000;
constexpr uint32_t LOOP_BITS = MODE_LOOP_OFF | MODE_LOOP_NORMAL | MODE_LOOP_BIDI;
// Caps the caller's decode buffer: 2^24 frames is minutes of audio at any rate.
constexpr uint32_t MAX_DECODE_SAMPLES = 1u << 24;

// The buffer holds whole decode blocks; blocks under 256 samples are rounded up to a multiple.
void StreamLengths(uint32_t codecBlock, uint32_t decode, uint32_t* block, uint32_t* length) {
    uint32_t b = codecBlock ? codecBlock : decode;
    if (b < 256) {
        if (!b)
            b = 1;
        b = b * ((b + 255) / b);
    }
    uint32_t l = decode / b * b;
    if (l <= b)
        l = 2 * b;
    *block = b;
    *length = l;
}

} // namespace

Result StreamBufferLength(uint32_t codecBlock, uint32_t decode, uint32_t* block, uint32_t* length) {
    if (!block || !length)
        return ResultInvalidParam;
    StreamLengths(codecBlock, decode, block, length);
    return ResultOk;
}

Result SystemI::createStream(Codec* codec, uint32_t mode, SoundCreateInfo* info,
                             const CodecWaveFormat& wave, SoundI** out) {
    mode &= ~MODE_COMPRESSED_SAMPLE;
    StreamSound* stream = static_cast<StreamSound*>(*out);
    const bool shell = stream != nullptr;
    if (!stream)
        stream = PoolNew<StreamSound>();
    if (!stream) {
        codec->release();
        return ResultMemory;
    }
    auto fail = [&](Result result) {
        if (shell) {
            // The loader marks the shell; only what this creation made goes.
            stream->m_codec = nullptr;
            codec->release();
        } else {
            stream->release(true);
        }
        *out = shell ? stream : nullptr;
        return result;
    };
    if (!(mode & MODE_LOW_MEMORY) && !stream->m_name)
        stream->setName("");
    stream->m_codec = codec;
    stream->m_codecType = codec->m_description.type;
    stream->m_system = this;
    stream->m_nonBlocking = (mode & MODE_NONBLOCKING) != 0;
    if (wave.frequency <= 0 || wave.channels < 1)
        return fail(ResultFormat);
    uint32_t decode = info && info->decodeBufferSize
                          ? info->decodeBufferSize
                          : uint32_t(uint64_t(m_streamDecodeMs) * uint32_t(wave.frequency) / 1000);
    decode = std::min(decode, MAX_DECODE_SAMPLES);
    uint32_t codecBlock = 0;
    if (wave.blockAlign > 0)
        BytesToSamples(uint32_t(wave.blockAlign), uint32_t(wave.channels), wave.format,
                       &codecBlock);
    uint32_t block = 0, length = 0;
    StreamLengths(codecBlock, decode, &block, &length);
    stream->m_blockSize = block;

    CodecWaveFormat bufferFormat = wave;
    bufferFormat.lengthPcm = length;
    bufferFormat.loopStart = 0;
    bufferFormat.loopEnd = int32_t(length - 1);
    const uint32_t sampleMode =
        (mode & ~(MODE_LOOP_OFF | MODE_LOOP_BIDI | MODE_IN_PLACE | MODE_NONBLOCKING)) |
        MODE_LOOP_NORMAL;
    SoundI* sample = nullptr;
    if (const Result result = createSample(sampleMode, &bufferFormat, &sample))
        return fail(result);
    if (info && info->speakerMap == 1)
        sample->m_channelMask |= CHANNEL_MODE_STEREO_CENTRE;
    else if (info && info->speakerMap == 2)
        sample->m_channelMask |= CHANNEL_MODE_STEREO_SPLIT;
    sample->m_pcmRead = info ? info->pcmRead : nullptr;
    sample->m_pcmSetPosition = info ? info->pcmSetPosition : nullptr;
    sample->m_userData = info ? info->userData : nullptr;
    sample->m_parent = stream;
    sample->m_codec = codec;
    sample->m_codecType = codec->m_description.type;
    stream->m_streamSample = sample;

    uint32_t streamMode = (sample->m_mode & ~(MODE_LOOP_NORMAL | MODE_STREAM | MODE_UNIQUE)) |
                          MODE_STREAM | MODE_UNIQUE;
    const bool loopOff =
        ((wave.mode | mode) & MODE_LOOP_OFF) || !((wave.mode | mode) & MODE_LOOP_NORMAL);
    streamMode = (streamMode & ~LOOP_BITS) | (loopOff ? MODE_LOOP_OFF : MODE_LOOP_NORMAL);
    stream->m_mode = streamMode;
    stream->m_format = wave.format;
    stream->m_channels = wave.channels;
    stream->m_channelMask = sample->m_channelMask;
    stream->m_defaultFrequency = float(wave.frequency);
    stream->m_length = wave.lengthPcm;
    stream->m_lengthBytes = wave.lengthBytes;
    stream->m_loopStart = 0;
    stream->m_loopLength = wave.lengthPcm;
    stream->m_minDistance = m_distanceFactor;
    stream->m_maxDistance = 10000.0f * m_distanceFactor;
    if (wave.lengthPcm > 1 && wave.lengthPcm != SOUND_UNKNOWN_LENGTH)
        stream->SoundI::setLoopPoints(uint32_t(wave.loopStart), UNIT_PCM,
                                      wave.loopEnd ? uint32_t(wave.loopEnd) : wave.lengthPcm - 1,
                                      UNIT_PCM);
    stream->setSoundGroup(m_masterSoundGroup);

    stream->m_instance = PoolNew<StreamChannel>();
    if (!stream->m_instance)
        return fail(ResultMemory);
    stream->m_instance->init(0, this, nullptr, nullptr);
    stream->m_instance->m_stream = stream;
    stream->m_instance->m_flags = VOICE_STOPPED;
    {
        CritGuard guard(m_streamListLock);
        stream->m_streamSoundLink.addBefore(&m_streamSounds);
    }
    if (codec->m_description.soundCreated)
        codec->m_description.soundCreated(&codec->m_state, 0, stream);

    // Subsounds play as one sentence over all of them, unless one is asked for.
    const int subsounds =
        info && info->subsoundCount ? info->subsoundCount : codec->m_state.subsoundCount;
    const bool pickOne = info && info->initialSubsound > 0;
    if (subsounds >= 2 && !(mode & MODE_LOW_MEMORY) && !pickOne) {
        if (const Result result = streamSentence(stream, subsounds))
            return fail(result);
    }
    uint32_t seek = 0;
    if (info && info->initialSeekUnit) {
        switch (info->initialSeekUnit) {
        case UNIT_MS:
            seek = uint32_t(double(info->initialSeekPosition) * double(wave.frequency) * 0.001);
            break;
        case UNIT_PCM:
            seek = info->initialSeekPosition;
            break;
        case UNIT_PCM_BYTES:
            BytesToSamples(info->initialSeekPosition, uint32_t(wave.channels), wave.format, &seek);
            break;
        default:
            return fail(ResultInvalidParam);
        }
        info->initialSeekPosition = seek;
        info->initialSeekUnit = UNIT_PCM;
    }
    if (pickOne) {
        if (info->initialSubsound >= std::max(subsounds, 1))
            return fail(ResultInvalidParam);
        codec->m_currentSubsound = info->initialSubsound;
        CodecWaveFormat chosen = {};
        if (codec->getWaveFormat(info->initialSubsound, &chosen) == ResultOk) {
            stream->m_length = chosen.lengthPcm;
            stream->m_loopStart = 0;
            stream->m_loopLength = chosen.lengthPcm;
        }
    }
    if (const Result result = stream->setPosition(seek, UNIT_PCM))
        return fail(result);
    stream->m_initialPosition = seek;
    if (!(mode & MODE_OPEN_ONLY))
        if (const Result result = stream->flush())
            return fail(result);
    *out = stream;
    return ResultOk;
}

// A sentence of every subsound in index order, each entry as long as the codec says.
Result SystemI::streamSentence(StreamSound* stream, int subsounds) {
    auto* entries = static_cast<SentenceEntry*>(
        Pool().Alloc(uint32_t(sizeof(SentenceEntry)) * uint32_t(subsounds)));
    if (!entries)
        return ResultMemory;
    uint32_t total = 0;
    for (int i = 0; i < subsounds; ++i) {
        CodecWaveFormat format = {};
        stream->m_codec->getWaveFormat(i, &format);
        entries[i].subsound = i;
        entries[i].length = format.lengthPcm == SOUND_UNKNOWN_LENGTH ? 0 : format.lengthPcm;
        total += entries[i].length;
    }
    stream->m_sentence = entries;
    stream->m_sentenceCount = subsounds;
    stream->m_length = total;
    stream->m_loopStart = 0;
    stream->m_loopLength = total;
    stream->m_codec->m_currentSubsound = 0;
    stream->m_marks.fetch_or(MARK_SENTENCE_CHANGED);
    return ResultOk;
}

} // namespace Smx
