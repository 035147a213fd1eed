#include "external/smx/src/smx_dspwavetable.h"

#include "external/smx/src/smx_channelimpl.h"
#include "external/smx/src/smx_resampler.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_system.h"

#include <algorithm>
#include <cstring>

namespace Smx {

namespace {

// Steps this small skip the boundary arithmetic: the request is produced in one call.
constexpr uint64_t WAVETABLE_TINY_STEP = 256;

void Zero(float* output, uint64_t values) {
    if (values)
        std::memset(output, 0, values * sizeof(float));
}

uint64_t Whole(uint32_t frame) {
    return uint64_t(frame) << 32;
}

} // namespace

struct DSPWaveTable::Entry {
    const SoundI* sound =
        nullptr; // the data being read: the sound, or a sentence entry's sub-sound
    uint32_t length = 0;
    uint32_t offset = 0; // frames of the entries before it
    uint32_t end = 0;    // where play without a loop ends: the length, or the sentence's total
    int index = 0;
    bool sentence = false;
};

Result DSPWaveTable::initFromDescription(const DSPUnitDescription* description) {
    if (const Result result = DSPI::initFromDescription(description))
        return result;
    m_frequency = 0.0f;
    m_direction = 0;
    if (m_system)
        m_targetRate = m_system->m_outputRate;
    return ResultOk;
}

void DSPWaveTable::start(ChannelImpl* channel, SoundI* sound) {
    m_position = m_step = 0;
    m_startClock = m_endClock = 0;
    m_direction = 0;
    m_channel = channel;
    m_sound = sound;
}

void DSPWaveTable::setFrequency(float frequency) {
    if (frequency < 0.0f) {
        m_direction = 1;
        frequency = -frequency;
    } else if (frequency > 0.0f && m_sound && m_channel &&
               !(m_channel->m_mode & CHANNEL_LOOP_BIDI)) {
        m_direction = 0;
    }
    m_frequency = frequency;
    m_step = ResampleStep(frequency, float(m_targetRate));
}

Result DSPWaveTable::setSourcePosition(uint32_t position) {
    if (!m_sound)
        return ResultInvalidParam;
    uint32_t end = m_sound->m_length;
    if (m_channel) {
        Entry entry;
        findEntry(&entry);
        end = entry.end;
    }
    m_position = Whole(std::min(position, end));
    return ResultOk;
}

void DSPWaveTable::setClocks(uint64_t startClock, uint64_t endClock) {
    m_startClock = startClock;
    m_endClock = endClock;
}

Result DSPWaveTable::findEntry(Entry* entry) const {
    *entry = Entry{m_sound, m_sound->m_length, 0, m_sound->m_length, 0, false};
    if (!m_sound->m_sentence || m_sound->m_sentenceCount <= 0)
        return ResultOk;
    const int index = std::clamp(m_channel->m_subSoundIndex, 0, m_sound->m_sentenceCount - 1);
    entry->sentence = true;
    entry->index = index;
    entry->end = 0;
    for (int i = 0; i < m_sound->m_sentenceCount; ++i) {
        if (i < index)
            entry->offset += m_sound->m_sentence[i].length;
        entry->end += m_sound->m_sentence[i].length;
    }
    const SentenceEntry& item = m_sound->m_sentence[index];
    entry->length = item.length;
    const bool present =
        m_sound->m_subSounds && item.subsound >= 0 && item.subsound < m_sound->m_subSoundCount;
    entry->sound = present ? m_sound->m_subSounds[item.subsound] : nullptr;
    return ResultOk;
}

Result DSPWaveTable::read(float* in, float** out, uint32_t* length, int, int* outChannels, int) {
    setFlags(0, DSP_SILENT);
    if (flags() & DSP_PROCESSED) {
        *out = m_outputBuffer ? m_outputBuffer : in;
        *outChannels = m_cachedChannels;
        return ResultOk;
    }
    if (!m_sound || !m_channel)
        return ResultInvalidParam;
    float* output = m_outputBuffer ? m_outputBuffer : in;
    const int channels = m_sound->m_channels;
    *out = output;
    *outChannels = m_cachedChannels = channels;
    uint32_t frames = *length;
    Entry entry;
    findEntry(&entry);
    if (!entry.sound || !entry.sound->sampleData()) {
        Zero(output, uint64_t(frames) * uint32_t(channels));
        setFlags(DSP_IDLE, 0);
        return ResultOk;
    }
    bool ended = false;
    const uint32_t skipped = cutByClocks(output, &frames, channels, &ended);
    playFrames(output + uint64_t(skipped) * uint32_t(channels), frames - skipped, channels, &ended);
    if (ended)
        setFlags(DSP_IDLE, 0);
    return ResultOk;
}

// Zeroes the frames past the end clock (dropping them) and before the start clock; returns
// how many leading frames the start clock skipped.
uint32_t DSPWaveTable::cutByClocks(float* output, uint32_t* frames, int channels,
                                   bool* idleAfter) const {
    const uint64_t clock = m_system ? m_system->m_dspClock.load(std::memory_order_relaxed) : 0;
    if (m_endClock && clock + *frames > m_endClock) {
        const uint32_t cut = uint32_t(std::min<uint64_t>(clock + *frames - m_endClock, *frames));
        *frames -= cut;
        Zero(output + uint64_t(*frames) * uint32_t(channels), uint64_t(cut) * uint32_t(channels));
        *idleAfter = true;
    }
    if (!m_startClock || m_startClock <= clock)
        return 0;
    const uint32_t skip = uint32_t(std::min<uint64_t>(m_startClock - clock, *frames));
    Zero(output, uint64_t(skip) * uint32_t(channels));
    return skip;
}

void DSPWaveTable::playFrames(float* output, uint32_t frames, int outChannels, bool* ended) {
    ChannelImpl* channel = m_channel;
    const uint32_t loopStart = channel->m_loopStart;
    const uint32_t loopLength = channel->m_loopLength;
    const int method = m_system ? m_system->m_resampleMethod : RESAMPLE_LINEAR;
    Entry entry;
    findEntry(&entry);
    // A position set from outside may lie in another entry than the current one.
    if (entry.sentence && (m_position >> 32) - entry.offset > entry.length)
        seekEntry(&entry);
    while (frames) {
        const unsigned char* data = entry.sound ? entry.sound->sampleData() : nullptr;
        if (!data) {
            Zero(output, uint64_t(frames) * uint32_t(outChannels));
            *ended = true;
            return;
        }
        const int channels = entry.sound->m_channels;
        const uint32_t u = uint32_t(m_position >> 32) - entry.offset;
        const uint32_t fraction = uint32_t(m_position);
        const uint64_t step = m_direction ? 0 - m_step : m_step;
        uint32_t n = frames;
        int boundary = 0;
        if (m_step > WAVETABLE_TINY_STEP) {
            const bool loops = channel->loops();
            const int64_t absolute = int64_t(u) + entry.offset;
            uint64_t distance;
            bool entryEdge = false;
            if (m_direction) {
                int64_t edge =
                    (loops && absolute >= loopStart ? int64_t(loopStart) : 0) - entry.offset;
                if (edge < 0) {
                    entryEdge = entry.sentence;
                    distance = Whole(u) + fraction;
                } else {
                    distance = Whole(uint32_t(int64_t(u) - edge));
                }
            } else {
                int64_t edge =
                    (loops ? int64_t(loopStart) + loopLength : int64_t(entry.end)) - entry.offset;
                if (edge > int64_t(entry.length)) {
                    edge = entry.length;
                    entryEdge = entry.sentence;
                }
                distance = edge > int64_t(u) ? (uint64_t(edge - u) << 32) - fraction : 0;
            }
            const uint64_t need = distance / m_step + (distance % m_step ? 1 : 0);
            if (need <= frames) {
                n = uint32_t(need);
                boundary = entryEdge ? 3 : 2;
            }
        }
        uint64_t position = m_position - Whole(entry.offset);
        if (n)
            ResampleChoose(method, step)(output, n, data, entry.sound->m_format, &position, step,
                                         channels);
        m_position = position + Whole(entry.offset);
        output += uint64_t(n) * uint32_t(channels);
        frames -= n;
        if ((boundary == 3 && !nextEntry(&entry)) || (boundary == 2 && !turn(&entry))) {
            m_position = Whole(entry.offset + entry.length);
            Zero(output, uint64_t(frames) * uint32_t(outChannels));
            *ended = true;
            return;
        }
    }
}

// A sentence entry's edge: the next entry forward, the previous one backward; false when
// there is none, so that play ends rather than turning on the spot.
bool DSPWaveTable::nextEntry(Entry* entry) {
    if (!m_direction && entry->index < m_sound->m_sentenceCount - 1) {
        ++m_channel->m_subSoundIndex;
    } else if (m_direction && entry->index > 0) {
        --m_channel->m_subSoundIndex;
        m_position -= Whole(1);
    } else {
        return false;
    }
    findEntry(entry);
    return true;
}

// A loop point or the end: false when play ends here.
bool DSPWaveTable::turn(Entry* entry) {
    ChannelImpl* channel = m_channel;
    const uint32_t loopStart = channel->m_loopStart;
    const uint32_t loopLength = channel->m_loopLength;
    if ((channel->m_mode & CHANNEL_LOOP_BIDI) && channel->loops()) {
        if (int32_t(m_position >> 32) < 0)
            m_position = 0;
        m_direction ^= 1;
        return true;
    }
    if (!(channel->m_mode & CHANNEL_LOOP_NORMAL) || !channel->loops())
        return false;
    if (m_direction) {
        // Backward play stops on the loop start, not before it: moving only while below it
        // would leave the position there and turn again without end. The loop end's guard
        // frame holds the loop start, so the start is played from there.
        while ((m_position >> 32) <= loopStart)
            m_position += Whole(loopLength);
    } else {
        const uint64_t end = Whole(loopStart) + Whole(loopLength);
        while (m_position >= end)
            m_position = m_position < Whole(loopLength) ? 0 : m_position - Whole(loopLength);
    }
    if (channel->m_loopCount > 0)
        --channel->m_loopCount;
    if (entry->sentence)
        seekEntry(entry);
    return true;
}

// The sentence entry that holds the position, walking forward from the first.
void DSPWaveTable::seekEntry(Entry* entry) {
    const uint32_t at = uint32_t(m_position >> 32);
    uint32_t offset = 0;
    int index = 0;
    while (index < m_sound->m_sentenceCount - 1 && at >= offset + m_sound->m_sentence[index].length)
        offset += m_sound->m_sentence[index++].length;
    m_channel->m_subSoundIndex = index;
    findEntry(entry);
}

} // namespace Smx
