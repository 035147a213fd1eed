#include "external/smx/src/smx_output_emulated.h"

#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_group.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_string.h"
#include "external/smx/src/smx_system.h"

#include <new>

namespace Smx {

Result EmulatedChannel::init(int index, SystemI* system, Output* output, DSPI* groupUnit) {
    if (const Result result = ChannelImpl::init(index, system, output, groupUnit))
        return result;
    m_masterUnit = groupUnit;
    if (!system || (system->m_initFlags & INIT_NO_SOFTWARE) || !system->m_softwareOutput)
        return ResultOk;
    if (!m_head) {
        DSPUnitDescription head = {};
        FmStrcpy(head.name, "EmulatedChannel DSPHead Unit");
        head.version = 0x00010100;
        head.sampleFormat = FORMAT_PCMFLOAT;
        head.kind = DSPKIND_FILTER;
        if (const Result result = DspCreate(system, &head, &m_head))
            return result;
        m_head->setIdle(true, true);
    }
    m_minFrequency = -m_maxFrequency;
    return ResultOk;
}

DSPI* EmulatedChannel::groupUnit() const {
    if (m_channel && m_channel->m_group && m_channel->m_group->m_head)
        return m_channel->m_group->m_head;
    return m_masterUnit;
}

Result EmulatedChannel::startSound() {
    if (const Result result = ChannelImpl::startSound())
        return result;
    if (!m_head)
        return ResultOk;
    if (const Result result = m_head->disconnectFrom(nullptr))
        return result;
    DSPI* group = groupUnit();
    return group ? group->addInput(m_head, nullptr) : ResultOk;
}

Result EmulatedChannel::stop(bool reset, bool) {
    if (m_head) {
        m_head->setActive(false);
        m_head->disconnectAll(false, true);
        m_head->setFlags(0, DSP_PROCESSED);
        m_head->setIdle(true, true);
    }
    return ChannelImpl::stopInternal(reset, true);
}

Result EmulatedChannel::stopInternal(bool reset, bool update) {
    return stop(reset, update);
}

Result EmulatedChannel::close() {
    ChannelImpl::close();
    if (m_head)
        m_head->release(true);
    m_head = nullptr;
    return ResultOk;
}

Result EmulatedChannel::setChannelGroup(ChannelGroupI* from, ChannelGroupI* to) {
    if (from == to || !m_head)
        return ResultOk;
    DSPI* oldUnit = from && from->m_head ? from->m_head : m_masterUnit;
    DSPI* newUnit = to && to->m_head ? to->m_head : m_masterUnit;
    if (oldUnit)
        oldUnit->disconnectFrom(m_head);
    return newUnit ? newUnit->addInput(m_head, nullptr) : ResultOk;
}

Result EmulatedChannel::updateVirtual(uint32_t elapsed) {
    if ((m_flags & VOICE_PAUSED) || !(m_flags & VOICE_PLAYING) || !m_channel)
        return ResultOk;
    if ((m_channel->m_flags & CHANNEL_STARTED_VIRTUAL) || (m_mode & CHANNEL_MODE_NO_VIRTUAL_STEP))
        return ResultOk;
    if (m_system && m_channel->m_dspClockStart > m_system->m_dspClock.load())
        return ResultOk;
    const float frequency = m_channel->m_frequency;
    int64_t step = int64_t(elapsed) * int64_t(m_channel->m_dopplerFactor * frequency) / 1000;
    if (m_direction == 1)
        step = -step;
    const int64_t moved = int64_t(m_position) + step;
    m_position = moved < 1 ? 0 : uint32_t(moved);
    if (!m_sound)
        return ResultOk;
    const bool looping =
        (m_mode & CHANNEL_LOOP_NORMAL) || ((m_mode & CHANNEL_LOOP_BIDI) && m_loopCount != 0);
    uint64_t end = m_sound->m_length;
    if (looping) {
        const uint64_t loopEnd = uint64_t(m_loopStart) + m_loopLength;
        // The edges are met in the direction of travel, so a bidirectional loop turns at both.
        auto atEdge = [&] {
            return (step > 0 && m_position >= loopEnd) || (step < 0 && m_position <= m_loopStart);
        };
        bool stopped = false;
        while (atEdge()) {
            // An empty region would turn for ever: it ends the loop at once.
            if (m_loopCount == 0 || !m_loopLength) {
                stopped = true;
                break;
            }
            if (m_mode & CHANNEL_LOOP_NORMAL) {
                m_position = step > 0 ? m_position - m_loopLength : m_position + m_loopLength;
            } else {
                m_direction ^= 1;
                const int64_t undone = int64_t(m_position) - step;
                m_position = undone < 0 ? 0 : uint32_t(undone);
                step = -step;
            }
            if (m_loopCount > 0)
                --m_loopCount;
        }
        if (!stopped)
            return ResultOk;
        end = step < 0 ? m_loopStart : loopEnd;
    } else if (m_position < end) {
        return ResultOk;
    }
    m_position = uint32_t(end);
    m_flags &= ~VOICE_PLAYING;
    return ResultOk;
}

Result EmulatedChannel::isVirtual(bool* isVirtual) const {
    if (!isVirtual)
        return ResultInvalidParam;
    *isVirtual = true;
    return ResultOk;
}

Result EmulatedChannel::getDSPHead(DSPI** unit) {
    if (!unit)
        return ResultInvalidParam;
    *unit = m_head;
    return ResultOk;
}

Result OutputEmulated::init(int count) {
    if (!m_system)
        return ResultUninitialized;
    if (!count)
        return ResultOk;
    m_pool = PoolNew<ChannelPool>();
    if (!m_pool)
        return ResultMemory;
    if (m_pool->init(m_system, this, count) != ResultOk)
        return ResultMemory;
    m_voices = static_cast<EmulatedChannel*>(
        Pool().AllocZeroed(uint32_t(sizeof(EmulatedChannel)) * uint32_t(count)));
    if (!m_voices)
        return ResultMemory;
    m_count = count;
    for (int i = 0; i < count; ++i)
        new (&m_voices[i]) EmulatedChannel();
    DSPI* master =
        m_system->m_masterChannelGroup ? m_system->m_masterChannelGroup->m_head : nullptr;
    for (int i = 0; i < count; ++i)
        if (const Result result = m_pool->setVoice(i, &m_voices[i], master))
            return result;
    return ResultOk;
}

Result OutputEmulated::release() {
    if (m_pool)
        m_pool->release();
    m_pool = nullptr;
    for (int i = 0; i < m_count; ++i)
        m_voices[i].~EmulatedChannel();
    if (m_voices)
        Pool().Free(m_voices);
    m_voices = nullptr;
    m_count = 0;
    return Output::release();
}

} // namespace Smx
