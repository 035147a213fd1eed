#include "external/smx/src/smx_channelimpl.h"

#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_group.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_reverb.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_system.h"

#include <algorithm>
#include <cmath>

namespace Smx {

Result ChannelImpl::init(int index, SystemI* system, Output* output, DSPI*) {
    m_index = index;
    m_system = system;
    m_output = output;
    m_stateWord = 1;
    m_loopCount = -1;
    m_sound = nullptr;
    m_mode = 0;
    m_flags = 0;
    m_position = 0;
    m_direction = 0;
    return ResultOk;
}

Result ChannelImpl::close() {
    return stopInternal(true, true);
}

Result ChannelImpl::startDSP(DSPI*) {
    if (m_pool && !m_counted)
        m_pool->voiceStarted();
    m_counted = true;
    m_position = 0;
    return ResultOk;
}

Result ChannelImpl::startSound() {
    if (m_pool && !m_counted)
        m_pool->voiceStarted();
    m_counted = true;
    m_position = 0;
    return ResultOk;
}

Result ChannelImpl::stop(bool reset, bool update) {
    return ChannelImpl::stopInternal(reset, update);
}

Result ChannelImpl::stopInternal(bool reset, bool) {
    if (m_pool && m_counted)
        m_pool->voiceStopped();
    m_counted = false;
    if (reset)
        m_flags = (m_flags & ~0xF0u) | VOICE_STOPPED;
    return ResultOk;
}

Result ChannelImpl::setPaused(bool paused) {
    m_flags = paused ? (m_flags | VOICE_PAUSED) : (m_flags & ~VOICE_PAUSED);
    return ResultOk;
}

Result ChannelImpl::getPaused(bool* paused) const {
    if (!paused)
        return ResultInvalidParam;
    *paused = (m_flags & VOICE_PAUSED) != 0;
    return ResultOk;
}

// Hardware voices have only volume and pan: the eight levels fold onto two speakers.
Result ChannelImpl::setSpeakerMix(const float* levels) {
    if (!m_channel)
        return ResultInvalidHandle;
    if (sourceChannels() <= 1) {
        float sum = 0.0f;
        for (int i = 0; i < 8; ++i)
            sum += levels[i];
        const float pan = std::clamp(
            (levels[1] + levels[5] + levels[7]) - (levels[0] + levels[4] + levels[6]), -1.0f, 1.0f);
        const float frontBack =
            std::clamp((levels[0] + levels[1] + levels[2]) - (levels[4] + levels[5]), -1.0f, 1.0f);
        if (const Result result = setVolume(m_channel->m_volume * std::min(1.0f, sum)))
            return result;
        return setPan(pan, frontBack);
    }
    if (const Result result = setVolume(levels[m_subChannel & 7]))
        return result;
    return setPan((m_subChannel & 1) ? 1.0f : -1.0f, 0.0f);
}

Result ChannelImpl::setSpeakerLevels(int, const float*, int) {
    return applySpeakerLevels(m_channel ? m_channel->m_volume : 1.0f);
}

Result ChannelImpl::applySpeakerLevels(float volume) {
    if (!m_channel || !m_system)
        return ResultInvalidHandle;
    if (!m_channel->m_levelMatrix)
        return ResultOk;
    float sum = 0.0f, side = 0.0f;
    const int columns = m_system->m_maxInputChannels;
    for (int speaker = 0; speaker < m_system->m_outputChannels && speaker < 8; ++speaker) {
        const float x = std::fabs(m_channel->m_levelMatrix[speaker * columns + m_subChannel]);
        sum += x;
        if (speaker == 0 || speaker == 4 || speaker == 6)
            side -= x;
        else if (speaker == 1 || speaker == 5 || speaker == 7)
            side += x;
    }
    if (const Result result = setVolume(std::min(1.0f, sum) * volume))
        return result;
    return setPan(std::clamp(side, -1.0f, 1.0f), 1.0f);
}

// A PCM position from a time unit for the sound's rate and format.
static Result ToPcm(const SoundI* sound, uint32_t position, uint32_t unit, uint32_t* pcm) {
    switch (unit) {
    case UNIT_PCM:
        *pcm = position;
        return ResultOk;
    case UNIT_PCM_BYTES:
        return BytesToSamples(position, sound->m_channels, sound->m_format, pcm);
    case UNIT_MS:
        *pcm = MsToSamples(position, sound->m_defaultFrequency);
        return ResultOk;
    default:
        return ResultFormat;
    }
}

Result ChannelImpl::setPosition(uint32_t position, uint32_t unit) {
    unit &= ~UNIT_IGNORED_BIT;
    if (unit != UNIT_MS && unit != UNIT_PCM && unit != UNIT_PCM_BYTES)
        return ResultFormat;
    if (!m_sound) {
        m_position = position;
        return ResultOk;
    }
    uint32_t pcm = 0;
    if (const Result result = ToPcm(m_sound, position, unit, &pcm))
        return result;
    const uint64_t limit = (m_mode & CHANNEL_LOOP_OFF) ? uint64_t(m_sound->m_length)
                                                       : uint64_t(m_loopStart) + m_loopLength;
    if (pcm >= limit)
        return ResultInvalidParam;
    m_position = pcm;
    return ResultOk;
}

// The PCM position in a time unit; sentence units count within the current entry.
Result ChannelImpl::getPosition(uint32_t* position, uint32_t unit) {
    if (!position)
        return ResultInvalidParam;
    unit &= ~UNIT_IGNORED_BIT;
    uint32_t pcm = m_position;
    const bool sentenceUnit = unit == UNIT_SENTENCE_MS || unit == UNIT_SENTENCE_PCM ||
                              unit == UNIT_SENTENCE_PCMBYTES || unit == UNIT_SENTENCE_INDEX ||
                              unit == UNIT_SENTENCE_SUBSOUND;
    int entry = 0;
    if (sentenceUnit) {
        if (!m_sound || !m_sound->m_sentence)
            return ResultInvalidParam;
        while (entry < m_sound->m_sentenceCount - 1 && pcm >= m_sound->m_sentence[entry].length)
            pcm -= m_sound->m_sentence[entry++].length;
    }
    const int channels = m_sound ? m_sound->m_channels : 1;
    const uint32_t format = m_sound ? m_sound->m_format : FORMAT_PCMFLOAT;
    const float rate = m_sound ? m_sound->m_defaultFrequency : 44100.0f;
    switch (unit) {
    case UNIT_MS:
    case UNIT_SENTENCE_MS:
        *position = SamplesToMs(pcm, rate);
        return ResultOk;
    case UNIT_PCM:
    case UNIT_SENTENCE_PCM:
        *position = pcm;
        return ResultOk;
    case UNIT_PCM_BYTES:
    case UNIT_SENTENCE_PCMBYTES:
        return SamplesToBytes(pcm, channels, format, position);
    case UNIT_SENTENCE_INDEX:
        *position = uint32_t(entry);
        return ResultOk;
    case UNIT_SENTENCE_SUBSOUND:
        *position = uint32_t(m_sound->m_sentence[entry].subsound);
        return ResultOk;
    default:
        return ResultFormat;
    }
}

Result ChannelImpl::setLoopPoints(uint32_t start, uint32_t length) {
    if (!m_sound)
        return ResultInvalidParam;
    if (start >= m_sound->m_length || uint64_t(start) + length > m_sound->m_length)
        return ResultInvalidParam;
    m_loopStart = start;
    m_loopLength = length;
    return ResultOk;
}

Result ChannelImpl::setLoopCount(int count) {
    m_loopCount = count;
    return ResultOk;
}

// The system's reverb keeps the channel's record for the instance its flags name.
Result ChannelImpl::setReverbProperties(const ReverbChannelProperties* properties) {
    if (!properties)
        return ResultInvalidParam;
    if (!m_system || !m_system->m_reverb || !m_channel)
        return ResultUninitialized;
    return m_system->m_reverb->setChannelProperties(ReverbInstanceOf(*properties),
                                                    m_channel->m_index, properties, nullptr);
}

Result ChannelImpl::getReverbProperties(ReverbChannelProperties* properties) {
    if (!properties)
        return ResultInvalidParam;
    if (!m_system || !m_system->m_reverb || !m_channel)
        return ResultUninitialized;
    return m_system->m_reverb->getChannelProperties(ReverbInstanceOf(*properties),
                                                    m_channel->m_index, properties, nullptr);
}

Result ChannelImpl::set3DOcclusion(float, float) {
    return setVolume(m_channel ? m_channel->m_volume : 1.0f);
}

Result ChannelImpl::isPlaying(bool* playing) {
    if (!playing)
        return ResultInvalidParam;
    *playing = (m_flags & (VOICE_TAKEN | VOICE_PLAYING)) != 0;
    return ResultOk;
}

Result ChannelImpl::isVirtual(bool* isVirtual) const {
    if (!isVirtual)
        return ResultInvalidParam;
    *isVirtual = false;
    return ResultOk;
}

Result ChannelImpl::getDSPHead(DSPI** unit) {
    if (unit)
        *unit = nullptr;
    return ResultNeedsSoftware;
}

Result ChannelImpl::setMode(uint32_t mode) {
    constexpr uint32_t LOOPS = CHANNEL_LOOP_OFF | CHANNEL_LOOP_NORMAL | CHANNEL_LOOP_BIDI;
    // Of each group of exclusive bits the first the caller gives wins.
    auto takeFirst = [&](std::initializer_list<uint32_t> group) {
        for (const uint32_t bit : group)
            if (mode & bit) {
                for (const uint32_t other : group)
                    m_mode &= ~other;
                m_mode |= bit;
                return;
            }
    };
    if (mode & LOOPS)
        takeFirst({CHANNEL_LOOP_OFF, CHANNEL_LOOP_NORMAL, CHANNEL_LOOP_BIDI});
    takeFirst({CHANNEL_MODE_HEADRELATIVE, CHANNEL_MODE_WORLDRELATIVE});
    takeFirst({CHANNEL_MODE_LOGROLLOFF, CHANNEL_MODE_LINEARROLLOFF, CHANNEL_MODE_CUSTOMROLLOFF});
    for (const uint32_t bit : {CHANNEL_MODE_NO_OCCLUSION, CHANNEL_MODE_NO_VIRTUAL_STEP})
        m_mode = (mode & bit) ? (m_mode | bit) : (m_mode & ~bit);
    if (m_mode & CHANNEL_MODE_HARDWARE)
        return ResultOk;
    if (mode & CHANNEL_MODE_2D) {
        m_mode = (m_mode | CHANNEL_MODE_2D) & ~CHANNEL_MODE_3D;
        if (m_channel) {
            m_channel->m_directGain = m_channel->m_secondGain = 1.0f;
            m_channel->m_distanceAttenuation = m_channel->m_coneAttenuation = 1.0f;
            m_channel->m_reverbDirect = m_channel->m_dopplerFactor = 1.0f;
        }
    } else if (mode & CHANNEL_MODE_3D) {
        m_mode = (m_mode | CHANNEL_MODE_3D) & ~CHANNEL_MODE_2D;
    }
    return ResultOk;
}

float ChannelImpl::level3D() const {
    return (is3D() && m_channel) ? m_channel->m_3DLevel : 0.0f;
}

float ChannelImpl::hardwareGain(float volume, bool withOcclusion, bool withDistance) const {
    if (!m_channel)
        return volume;
    const ChannelI& channel = *m_channel;
    const float level = level3D();
    const float distance = withDistance ? channel.m_distanceAttenuation : 1.0f;
    float gain = volume * (channel.m_group ? channel.m_group->effectiveVolume() : 1.0f) *
                 channel.m_fadeLevel *
                 (1.0f - level + level * distance * channel.m_coneAttenuation);
    if (withOcclusion)
        gain *= channel.m_directGain;
    // A channel sample answers for its container, which is in the group.
    const SoundI* sound =
        m_sound && m_sound->m_parent && !m_sound->m_soundGroup ? m_sound->m_parent : m_sound;
    if (sound && sound->m_soundGroup)
        gain *= sound->m_soundGroup->m_volume;
    return gain;
}

int ChannelImpl::sourceChannels() const {
    if (m_sound)
        return m_sound->m_channels;
    if (m_dsp) {
        int channels = 0;
        m_dsp->getInfo(nullptr, nullptr, &channels);
        return channels ? channels : 1;
    }
    return 0;
}

ChannelPool::~ChannelPool() {
    if (m_voices)
        Pool().Free(m_voices);
}

Result ChannelPool::init(SystemI* system, Output* output, int count) {
    if (count < 0)
        return ResultInvalidParam;
    if (count > 0) {
        m_voices = static_cast<ChannelImpl**>(
            Pool().AllocZeroed(uint32_t(sizeof(ChannelImpl*)) * uint32_t(count)));
        if (!m_voices)
            return ResultInvalidParam;
    }
    m_count = count;
    m_system = system;
    m_output = output;
    return ResultOk;
}

Result ChannelPool::setVoice(int index, ChannelImpl* voice, DSPI* extra) {
    if (!voice || index < 0 || index >= m_count)
        return ResultInvalidParam;
    m_voices[index] = voice;
    voice->m_pool = this;
    return voice->init(index, m_system, m_output, extra);
}

Result ChannelPool::getVoice(int index, ChannelImpl** voice) const {
    if (!voice || index < 0 || index >= m_count)
        return ResultInvalidParam;
    *voice = m_voices[index];
    return ResultOk;
}

Result ChannelPool::getCount(int* count) const {
    if (!count)
        return ResultInvalidParam;
    *count = m_count;
    return ResultOk;
}

Result ChannelPool::getSecondCount(int* count) const {
    if (!count)
        return ResultInvalidParam;
    *count = m_inUse;
    return ResultOk;
}

Result ChannelPool::allocate(ChannelImpl** voices, int index, int wanted, int* found,
                             bool allowReserved) {
    if (!voices) {
        if (found)
            *found = 0;
        return ResultInvalidParam;
    }
    if (index == -1) {
        int taken = 0;
        for (int i = 0; i < m_count && taken < wanted; ++i) {
            ChannelImpl* voice = m_voices[i];
            if (!voice || (voice->m_flags & (VOICE_TAKEN | VOICE_POOL_HELD)))
                continue;
            if ((voice->m_flags & VOICE_RESERVED) && !allowReserved)
                continue;
            bool playing = true;
            if (voice->isPlaying(&playing) != ResultOk || playing)
                continue;
            voice->m_flags = (voice->m_flags | VOICE_TAKEN | VOICE_POOL_HELD) &
                             ~(VOICE_STOPPED | VOICE_RESERVED);
            voices[taken++] = voice;
        }
        if (taken >= wanted) {
            if (found)
                *found = taken;
            return ResultOk;
        }
        for (int i = 0; i < taken; ++i)
            voices[i]->m_flags =
                (voices[i]->m_flags & ~(VOICE_TAKEN | VOICE_POOL_HELD)) | VOICE_STOPPED;
        if (found)
            *found = taken;
        return ResultNoFreeChannel;
    }
    if (index >= 0 && index < m_count) {
        if (wanted > 1)
            return ResultNoFreeChannel;
        ChannelImpl* voice = m_voices[index];
        voice->m_flags = (voice->m_flags | VOICE_TAKEN | VOICE_POOL_HELD) & ~VOICE_STOPPED;
        voices[0] = voice;
        return ResultOk;
    }
    if (found)
        *found = 0;
    return ResultNoFreeChannel;
}

Result ChannelPool::release() {
    for (int i = 0; i < m_count; ++i)
        if (m_voices && m_voices[i])
            m_voices[i]->close();
    if (m_voices)
        Pool().Free(m_voices);
    m_voices = nullptr;
    m_count = 0;
    PoolDelete(this);
    return ResultOk;
}

} // namespace Smx
