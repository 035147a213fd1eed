// The stream road of sound creation: the decode block and buffer length, the buffer sample
// that voices loop over, the stream sound with its instance, the sentence over the codec's
// subsounds, the initial seek and the prefill.
#include "external/smx/src/smx_codec.h"
#include "external/smx/src/smx_createinfo.h"
#include "external/smx/src/smx_file.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_stream.h"
#include "external/smx/src/smx_system.h"

#include <algorithm>

namespace Smx {

namespace {

constexpr uint32_t STREAM_MODE_NONBLOCKING = 0x10000;
constexpr uint32_t MODE_UNIQUE = 0x20000;
constexpr uint32_t STREAM_MODE_OPEN_ONLY = 0x2000;
constexpr uint32_t STREAM_LOOP_BITS = MODE_LOOP_OFF | MODE_LOOP_NORMAL | MODE_LOOP_BIDI;
// Caps the caller's decode buffer: 2^24 frames is minutes of audio at any rate.
constexpr uint32_t MAX_DECODE_SAMPLES = 1u << 24;
// File lengths come from outside: the ring they size stays within 16 MiB.
constexpr uint32_t MAX_FILE_BUFFER = 1u << 24;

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

// The initial seek in samples, written back to info as samples; false for a unit a stream
// cannot seek by.
bool InitialSeek(SoundCreateInfo* info, const CodecWaveFormat& wave, uint32_t* seek) {
    *seek = 0;
    if (!info || !info->initialSeekUnit)
        return true;
    switch (info->initialSeekUnit) {
    case UNIT_MS:
        *seek = uint32_t(double(info->initialSeekPosition) * double(wave.frequency) * 0.001);
        break;
    case UNIT_PCM:
        *seek = info->initialSeekPosition;
        break;
    case UNIT_PCM_BYTES:
        BytesToSamples(info->initialSeekPosition, uint32_t(wave.channels), wave.format, seek);
        break;
    default:
        return false;
    }
    info->initialSeekPosition = *seek;
    info->initialSeekUnit = UNIT_PCM;
    return true;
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
            stream->releaseSubSounds();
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
    stream->m_nonBlocking = (mode & STREAM_MODE_NONBLOCKING) != 0;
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
        (mode & ~(MODE_LOOP_OFF | MODE_LOOP_BIDI | MODE_IN_PLACE | STREAM_MODE_NONBLOCKING)) |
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
    stream->m_bufferChannels = wave.channels;

    uint32_t streamMode = (sample->m_mode & ~(MODE_LOOP_NORMAL | MODE_STREAM | MODE_UNIQUE)) |
                          MODE_STREAM | MODE_UNIQUE;
    const bool loopOff =
        ((wave.mode | mode) & MODE_LOOP_OFF) || !((wave.mode | mode) & MODE_LOOP_NORMAL);
    streamMode = (streamMode & ~STREAM_LOOP_BITS) | (loopOff ? MODE_LOOP_OFF : MODE_LOOP_NORMAL);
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
    // Subsounds play through a second stream sound on the same buffer, shared by every entry
    // when there are two or more; the stream itself plays them as one sentence.
    const int subsounds =
        info && info->subsoundCount ? info->subsoundCount : codec->m_state.subsoundCount;
    const bool withSubsounds = subsounds >= 1 && !(mode & MODE_USER);
    const bool pickOne = info && info->initialSubsound > 0;
    if (withSubsounds) {
        if (const Result result = streamSubsounds(stream, subsounds))
            return fail(result);
    } else if (codec->m_description.soundCreated) {
        codec->m_description.soundCreated(&codec->m_state, 0, stream);
    }
    // Subsounds of different formats or channel counts cannot share one sentence; the stream
    // opens without one and each subsound still plays on its own.
    if (withSubsounds && !(mode & MODE_LOW_MEMORY) && !pickOne)
        if (const Result result = stream->setSubSoundSentence(nullptr, subsounds))
            if (result != ResultFormat)
                return fail(result);
    uint32_t seek = 0;
    if (!InitialSeek(info, wave, &seek))
        return fail(ResultInvalidParam);
    // One subsound asked for: its player opens at the position, the stream itself at none.
    StreamSound* opening = stream;
    if (pickOne) {
        if (!withSubsounds || info->initialSubsound >= subsounds)
            return fail(ResultInvalidParam);
        opening = static_cast<StreamSound*>(stream->m_subSounds[info->initialSubsound]);
        codec->m_currentSubsound = info->initialSubsound;
        stream->m_instance->m_subSoundIndex = info->initialSubsound;
        if (const Result result = opening->switchSharedPlayer(info->initialSubsound, true))
            return fail(result);
    }
    if (const Result result = opening->setPosition(seek, UNIT_PCM))
        return fail(result);
    stream->m_initialPosition = opening->m_initialPosition = seek;
    if (!(mode & STREAM_MODE_OPEN_ONLY))
        if (const Result result = opening->flush())
            return fail(result);
    if (!(mode & MODE_USER) && codec->m_state.file)
        if (const Result result = codec->m_state.file->enableDoubleBuffer(
                streamFileBuffer(stream, *codec->m_state.file), nullptr))
            return fail(result);
    *out = stream;
    return ResultOk;
}

// The file's ring for a stream in raw bytes: the system's size, or that much audio scaled by
// the file's bytes per sample.
uint32_t SystemI::streamFileBuffer(const SoundI* stream, const File& file) const {
    uint32_t size = m_streamFileBufferSize;
    if (m_streamFileBufferUnit == UNIT_RAW_BYTES)
        return std::min(size, MAX_FILE_BUFFER);
    const uint32_t channels = uint32_t(stream->m_channels);
    uint32_t samples = size;
    if (m_streamFileBufferUnit == UNIT_MS)
        samples = uint32_t(uint64_t(size) * uint32_t(stream->m_defaultFrequency) / 1000);
    else if (m_streamFileBufferUnit == UNIT_PCM_BYTES)
        BytesToSamples(size, channels, stream->m_format, &samples);
    const uint32_t length = stream->m_length;
    uint64_t bytes = 0;
    if (length == SOUND_UNKNOWN_LENGTH || !length || file.length() == FILE_UNKNOWN_LENGTH) {
        uint32_t pcm = 0;
        SamplesToBytes(samples, channels, stream->m_format, &pcm);
        bytes = pcm;
    } else {
        bytes = uint64_t(samples) * file.length() / length;
    }
    return uint32_t(std::min<uint64_t>(bytes, MAX_FILE_BUFFER));
}

// The player of the subsounds: the stream's instance, buffer, codec and group, with the
// format of the subsound it is switched to.
Result SystemI::streamSubsounds(StreamSound* stream, int count) {
    if (const Result result = stream->setSubSoundTable(count))
        return result;
    auto* player = PoolNew<StreamSound>();
    if (!player)
        return ResultMemory;
    player->m_system = this;
    player->m_codec = stream->m_codec;
    player->m_codecType = stream->m_codecType;
    player->m_mode = stream->m_mode;
    player->m_instance = stream->m_instance;
    player->m_streamSample = stream->m_streamSample;
    player->m_blockSize = stream->m_blockSize;
    player->m_bufferChannels = stream->m_bufferChannels;
    player->m_nonBlocking = stream->m_nonBlocking;
    player->m_async = stream->m_async;
    player->m_minDistance = stream->m_minDistance;
    player->m_maxDistance = stream->m_maxDistance;
    player->m_parent = stream;
    player->m_isSharedPlayer = count >= 2;
    if (count >= 2)
        stream->m_sharedPlayer = player;
    if (!(stream->m_mode & MODE_LOW_MEMORY))
        player->setName("");
    player->setSoundGroup(stream->m_soundGroup);
    Codec* codec = stream->m_codec;
    for (int i = 0; i < count; ++i) {
        stream->m_subSounds[i] = player;
        ++stream->m_subSoundsFilled;
        if (const Result result = player->adoptSubSound(i))
            return result;
        if (codec->m_description.soundCreated)
            codec->m_description.soundCreated(&codec->m_state, i, player);
    }
    return player->adoptSubSound(0);
}

} // namespace Smx
