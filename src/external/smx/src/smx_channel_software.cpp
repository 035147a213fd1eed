/*
 * Runs a software voice as a small chain of mixer units: a wave table or a resampler feeds an
 * optional low-pass filter, then a head unit, which joins the channel group's unit. Starting a
 * sound or a unit builds and wakes this chain but leaves it inactive, and a separate start call
 * sets it going. After that, volume, pan, 3-D position and occlusion all end up as a mix, a level
 * matrix or a filter cutoff on the connection to the group, and as send levels on the connections
 * to the reverbs. Stopping unlinks the chain and drops the per-play resampler, while the other
 * units stay with the voice until it is closed. The free functions at the end hold the position,
 * playing-state and creation logic, working on a voice and its units passed in.
 */
#include "external/smx/src/smx_channel_software.h"

#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_dspresampler.h"
#include "external/smx/src/smx_dspwavetable.h"
#include "external/smx/src/smx_fft.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_group.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_pan.h"
#include "external/smx/src/smx_reverb.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_string.h"
#include "external/smx/src/smx_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Smx {

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float FULL_BAND = 22050.0f; // the low-pass cutoff that leaves a voice untouched
constexpr int LOWPASS_SIMPLE_TYPE = 19;

// The eight levels of a pan for a source of n channels.
void PanLevels(float pan, int n, uint32_t mode, float* levels) {
    // Maps the pan from -1..1 to 0..1. Values outside that range would put a negative number under
    // one of the square roots below.
    const float e = (pan + 1.0f) / 2.0f;
    std::fill(levels, levels + SPEAKER_LEVELS, 0.0f);
    // A mono source is panned with equal power: pan 0 gives sqrt(0.5), about 0.707, on both sides,
    // and pan 1 gives 0 and 1.
    if (n == 1) {
        levels[0] = std::sqrt(1.0f - e);
        levels[1] = std::sqrt(e);
        return;
    }
    // Sources with more channels get a balance control instead. The side panned towards stays at 1
    // and the other falls linearly: pan 0.5 gives e = 0.75, so left is 0.5 and right is 1.
    const float left = e > 0.5f ? 2.0f * (1.0f - e) : 1.0f;
    const float right = e > 0.5f ? 1.0f : 2.0f * e;
    levels[0] = left;
    levels[1] = right;
    if (n == 2 && !(mode & CHANNEL_MODE_STEREO_CENTRE))
        return;
    // Fills speaker ids 2 to 7. Ids 2 and 3 do not follow the pan, and the two remaining pairs
    // repeat the left and right levels.
    const float rest[] = {1.0f, 1.0f, left, right, left, right};
    std::copy(rest, rest + 6, levels + 2);
}

// The centre flag wins when both flags are set.
int SpecialMapping(uint32_t mode) {
    if (mode & CHANNEL_MODE_STEREO_CENTRE)
        return 1;
    return (mode & CHANNEL_MODE_STEREO_SPLIT) ? 2 : 0;
}

DSPUnitDescription UnitDescription(const char* name, int kind, int channels, int32_t format) {
    DSPUnitDescription description = {};
    FmStrncpy(description.name, name, sizeof(description.name) - 1);
    description.version = 0x00010100;
    description.kind = kind;
    description.channels = channels;
    description.sampleFormat = format;
    return description;
}

// Installed as the wave table's parameter callback: that unit has no parameters, so any index is
// refused.
Result AnswerInvalid(DSPCallbackState*, int, float) {
    return ResultInvalidParam;
}

Result AnswerInvalidGet(DSPCallbackState*, int, float*, char*) {
    return ResultInvalidParam;
}

// The cast holds because VoiceCreateWaveTable installs this callback on wave tables only.
Result WaveTableSetPosition(DSPCallbackState* state, uint32_t position) {
    return static_cast<DSPWaveTable*>(state->instance)->setSourcePosition(position);
}

// The positional speakers' levels of input i of n heard from (x, y): the input spread around
// that direction, then panned between the two speakers either side of it.
void PositionalLevels(const SystemI& system, float x, float y, int angle0, float spread, int n,
                      int i, int positional, float (*levels)[MATRIX_MAX_COLUMNS]) {
    float xi = x, yi = y;
    // With one input there is nothing to spread, and the test also keeps n - 1 in the general
    // formula below from being zero.
    if (spread != 0.0f && n > 1) {
        static const float g4[] = {-1, 1, 0, 0};
        static const float g6[] = {-0.5f, 0.5f, 0, 0, -1, 1};
        static const float g8[] = {-0.333f, 0.333f, 0, 0, -1, 1, -0.667f, 0.667f};
        // Gives each input a place from -1 to 1 across the spread; inputs with 0 stay on the
        // source's own direction. For counts without a table the places are evenly spaced, so
        // three inputs get -1, 0 and 1.
        const float g = n == 4   ? g4[i]
                        : n == 6 ? g6[i]
                        : n == 8 ? g8[i]
                                 : 2.0f * float(i) / float(n - 1) - 1.0f;
        // Half the spread goes to each side. For a stereo source straight ahead with a spread of
        // 180, input 0 has g = -1 and turns by +90 degrees, which takes (0, 1) to (-1, 0), fully
        // left.
        const float theta = g * spread * (PI / 180.0f) * -0.5f;
        xi = std::cos(theta) * x - std::sin(theta) * y;
        yi = std::cos(theta) * y + std::sin(theta) * x;
    }
    // Both are also zero when there is no single listener, or when the source is directly above or
    // below. With two positional speakers each gets 1.414 / 2 = 0.707.
    if (xi == 0.0f && yi == 0.0f) {
        // A source at the listener fills every enabled positional speaker.
        for (int slot = 0; slot < 8 && system.speakerOrder(slot) >= 0; ++slot)
            levels[system.speakerOrder(slot)][i] = 1.4142135f / float(positional);
        return;
    }
    // An input that was not turned reuses the caller's angle, which saves the conversion.
    const int angle = (xi == x && yi == y) ? angle0 : SpeakerAngle(xi, yi);
    int count = 0;
    while (count < 8 && system.speakerOrder(count) >= 0)
        ++count;
    // A lone speaker has no neighbour to pan against, and paired with itself below it would span
    // the whole circle.
    if (count == 1) {
        levels[system.speakerOrder(0)][i] = 1.0f;
        return;
    }
    // Takes the speakers in their listed order, each paired with the next and the last with the
    // first. For a pair at 270 and 90, b becomes 450, and a source at 0 counts as 360, so f = 90 /
    // 180 = 0.5 and both get 0.707. The range excludes b, so a source exactly on a speaker belongs
    // to the pair that starts there and plays from that speaker alone.
    for (int slot = 0; slot < count; ++slot) {
        const int first = system.speakerOrder(slot);
        const int second = system.speakerOrder((slot + 1) % count);
        int a = system.speaker(first).angle;
        int b = system.speaker(second).angle;
        int at = angle;
        if (b <= a)
            b += 360; // the pair that wraps past straight ahead
        if (at < a)
            at += 360;
        if (at < a || at >= b)
            continue;
        const float f = float(at - a) / float(b - a);
        levels[first][i] = std::sqrt(1.0f - f);
        levels[second][i] = std::sqrt(f);
        break;
    }
}

} // namespace

Result PannedChannel::startSound() {
    // apply3D writes this angle only for 3-D channels with a single listener. Without the reset, a
    // reused voice would start with the angle of whatever it played before.
    m_angle3D = 0.0f;
    return ChannelImpl::startSound();
}

// Works out the source's direction in the listener's frame, refreshes the frequency so that
// Doppler takes effect, builds levels per speaker id and input, and finally sets the volume.
// Voices that are not 3-D or have no channel are left alone and count as success.
Result PannedChannel::apply3D() {
    if (!is3D() || !m_channel || !m_system)
        return ResultOk;
    const int n = sourceChannels();
    if (!n)
        return ResultInvalidHandle;
    SystemI& system = *m_system;
    float x = 0.0f, y = 0.0f;
    int angle0 = 0;
    // With any other number of listeners x and y stay 0, which PositionalLevels turns into an even
    // spread over the speakers, and m_angle3D keeps its last value.
    if (system.m_listenerCount == 1) {
        Listener listener = {};
        system.getListener(0, &listener);
        float relative[3], forward[3], right[3];
        // A head-relative position is already measured from the listener, so nothing is subtracted
        // and the axes are simply +x for right and +z for forward.
        const bool headRelative = (m_mode & CHANNEL_MODE_HEADRELATIVE) != 0;
        for (int i = 0; i < 3; ++i) {
            relative[i] = m_channel->m_position3D[i] - (headRelative ? 0.0f : listener.position[i]);
            forward[i] = headRelative ? (i == 2 ? 1.0f : 0.0f) : listener.forward[i];
            right[i] = headRelative ? (i == 0 ? 1.0f : 0.0f) : listener.right[i];
        }
        // Both z components change sign together, so their product in y is unchanged. The flip
        // shows only in x, through the z part of right.
        if (system.m_initFlags & INIT_RIGHT_HANDED) {
            forward[2] = -forward[2];
            relative[2] = -relative[2];
        }
        const float d = std::sqrt(relative[0] * relative[0] + relative[1] * relative[1] +
                                  relative[2] * relative[2]);
        // A source exactly at the listener keeps its zero vector instead of being divided by zero.
        if (d > 0.0f)
            for (float& v : relative)
                v /= d;
        x = relative[0] * right[0] + relative[1] * right[1] + relative[2] * right[2];
        y = relative[0] * forward[0] + relative[1] * forward[1] + relative[2] * forward[2];
        // A unit direction projected on a unit axis cannot exceed 1; the extra 0.01 allows for
        // rounding. Larger values mean the listener's axes are not unit length, and the method
        // leaves before frequency, levels or volume are touched.
        if (std::fabs(x) > 1.01f || std::fabs(y) > 1.01f)
            return ResultBadListenerVectors;
        angle0 = SpeakerAngle(x, y);
        // The check above lets y reach 1.01, so it is clamped into the domain of acos. The result
        // runs from 0 straight ahead to 180 behind.
        m_angle3D = std::acos(std::clamp(y, -1.0f, 1.0f)) * 57.295776f;
    }
    if (const Result result = setFrequency(m_channel->m_frequency))
        return result;
    // These two modes do no positional panning, so only the volume is refreshed.
    const int mode = system.m_speakerMode;
    if (mode == SPEAKERMODE_RAW || mode == SPEAKERMODE_MONO)
        return setVolume(m_channel->m_flags & CHANNEL_SILENCED ? 0.0f : m_channel->m_volume);
    // The number of speakers that share a source located at the listener; it serves as the divisor
    // in PositionalLevels.
    const int positional = mode == 2 ? 2 : mode == 3 ? 4 : mode == 6 ? 7 : 5;
    const int inputs = std::min(n, MATRIX_MAX_COLUMNS);
    float levels[8][MATRIX_MAX_COLUMNS] = {};
    if (system.speaker(3).active)
        for (int i = 0; i < inputs; ++i)
            levels[3][i] = m_channel->m_lfeLevel;
    // The 3-D level blends the positional levels with the channel's ordinary pan. At 1 the pan
    // part is skipped entirely, and at 0 the positional part is.
    const float level = m_channel->m_3DLevel;
    if (level > 0.0f) {
        for (int i = 0; i < inputs; ++i)
            PositionalLevels(system, x, y, angle0, m_channel->m_spread, n, i, positional, levels);
    }
    if (level < 1.0f) {
        float flat[8 * MATRIX_MAX_COLUMNS] = {};
        // A mono source with a plain pan needs no matrix: the positional levels are scaled down
        // and the pan is added to the two front speakers. At level 0.25 and pan 0, front left
        // becomes 0.25 times its positional level plus 0.75 * 0.707.
        if (n == 1 && m_channel->m_panMode == 0) {
            const float e = (m_channel->m_pan + 1.0f) / 2.0f;
            for (int r = 0; r < 8; ++r)
                levels[r][0] *= level;
            levels[0][0] += (1.0f - level) * std::sqrt(1.0f - e);
            levels[1][0] += (1.0f - level) * std::sqrt(e);
        } else {
            float twoD[8] = {};
            if (m_channel->m_panMode == 0)
                PanLevels(m_channel->m_pan, n, m_sound ? m_sound->m_mode : 0, twoD);
            else
                std::copy(m_channel->m_speakerMix, m_channel->m_speakerMix + 8, twoD);
            // Every branch below fills flat by speaker id with MATRIX_MAX_COLUMNS entries per row,
            // although its sources use other row lengths. If the builder has no matrix for this
            // input count, flat stays zero and the pan part adds nothing.
            float byRow[8 * MATRIX_MAX_COLUMNS] = {};
            int columns = 0;
            if (m_channel->m_panMode == 2 && m_channel->m_levelMatrix) {
                for (int id = 0; id < 8; ++id)
                    for (int i = 0; i < inputs && i < system.m_maxInputChannels; ++i)
                        flat[id * MATRIX_MAX_COLUMNS + i] =
                            m_channel->m_levelMatrix[id * system.m_maxInputChannels + i];
            } else if (n == 1) {
                for (int id = 0; id < 8; ++id)
                    flat[id * MATRIX_MAX_COLUMNS] = twoD[id];
            } else if (SpeakerMatrixBuild(twoD, 6, inputs, SpecialMapping(m_mode), byRow,
                                          &columns)) {
                for (int id = 0; id < 8; ++id)
                    for (int i = 0; i < inputs; ++i)
                        flat[id * MATRIX_MAX_COLUMNS + i] = byRow[id * inputs + i];
            }
            // Speaker id 3 keeps the channel's own LFE level, set earlier, unless an explicit
            // level matrix is in use.
            for (int id = 0; id < 8; ++id)
                for (int i = 0; i < inputs; ++i)
                    if (id != 3 || m_channel->m_panMode == 2)
                        levels[id][i] = (1.0f - level) * flat[id * MATRIX_MAX_COLUMNS + i] +
                                        level * levels[id][i];
        }
    }
    Result result = ResultOk;
    if (n == 1) {
        // The LFE entry is taken from the channel again because the blend above may have scaled
        // row 3.
        const float mix[8] = {levels[0][0], levels[1][0], levels[2][0], m_channel->m_lfeLevel,
                              levels[4][0], levels[5][0], levels[6][0], levels[7][0]};
        result = setSpeakerMix(mix);
    } else {
        // Folds the eight speaker levels of each input into two rows and clears the others,
        // because only two outputs carry the result in this mode.
        if (mode == SPEAKERMODE_PROLOGIC)
            for (int i = 0; i < inputs; ++i) {
                float eight[8], folded[2 * MATRIX_MAX_COLUMNS] = {};
                for (int id = 0; id < 8; ++id)
                    eight[id] = levels[id][i];
                int columns = 0;
                SpeakerMatrixBuild(eight, SPEAKERMODE_PROLOGIC, 1, 0, folded, &columns);
                for (int id = 0; id < 8; ++id)
                    levels[id][i] = id < 2 ? folded[id] : 0.0f;
            }
        float flat[8 * MATRIX_MAX_COLUMNS];
        for (int id = 0; id < 8; ++id)
            for (int i = 0; i < MATRIX_MAX_COLUMNS; ++i)
                flat[id * MATRIX_MAX_COLUMNS + i] = levels[id][i];
        result = applyLevelMatrix(flat, inputs);
    }
    if (result != ResultOk)
        return result;
    return setVolume(m_channel->m_flags & CHANNEL_SILENCED ? 0.0f : m_channel->m_volume);
}

// Units are made only where the pointer is still null, so a second init keeps the existing ones.
// If a step fails, whatever was made so far stays in the members, where close() finds it.
Result SoftwareChannel::init(int index, SystemI* system, Output* output, DSPI* groupUnit) {
    if (const Result result = ChannelImpl::init(index, system, output, groupUnit))
        return result;
    m_masterUnit = groupUnit;
    if (!m_head) {
        const DSPUnitDescription head =
            UnitDescription("SMX Channel DSPHead Unit", DSPKIND_FILTER, 0, FORMAT_PCMFLOAT);
        if (const Result result = DspCreate(system, &head, &m_head))
            return result;
        // The head stays idle until a sound or a unit is started on the voice.
        m_head->setIdle(true, true);
    }
    // The occlusion and 3-D low-pass filter is an effect unit, created by type.
    if ((system->m_initFlags & (INIT_LOWPASS_VOICES | INIT_LOWPASS_3D)) && !m_lowpass)
        if (const Result result = system->createDspByType(LOWPASS_SIMPLE_TYPE, &m_lowpass))
            return result;
    if (!m_waveTable) {
        int channels = 0;
        if (groupUnit)
            groupUnit->getInfo(nullptr, nullptr, &channels);
        // The wave table takes its channel count and sample format from the group's unit; without
        // one it falls back to 0 channels and float samples.
        const int32_t format =
            groupUnit ? groupUnit->description().sampleFormat : int32_t(FORMAT_PCMFLOAT);
        if (const Result result = VoiceCreateWaveTable(this, channels, format, &m_waveTable))
            return result;
    }
    // A lower limit that mirrors the upper one lets setFrequency pass negative values through its
    // clamp.
    m_minFrequency = -m_maxFrequency;
    return ResultOk;
}

// The group's own head comes first; a channel without a group, or with a group that has no head,
// uses the unit given to init.
DSPI* SoftwareChannel::groupUnit() const {
    if (m_channel && m_channel->m_group && m_channel->m_group->m_head)
        return m_channel->m_group->m_head;
    return m_masterUnit;
}

// Queues group <- head <- source, after full disconnections of the voice's own units.
Result SoftwareChannel::queueChain(DSPI* source) {
    DSPI* group = groupUnit();
    if (!group)
        return ResultNoDsp;
    // The old links go first, so that a reused voice does not feed two places or keep a former
    // source attached. Units that were never made are skipped.
    for (DSPI* unit : {m_head, m_lowpass, static_cast<DSPI*>(m_waveTable)})
        if (unit)
            if (const Result result = unit->disconnectFrom(nullptr))
                return result;
    if (const Result result = group->addInput(m_head, &m_groupConnection))
        return result;
    DSPI* feed = m_head;
    // When there is a filter it sits between the head and the source, so the source has to be
    // attached to the filter instead of the head.
    if (m_lowpass) {
        if (const Result result = m_head->addInput(m_lowpass, nullptr))
            return result;
        feed = m_lowpass;
    }
    if (const Result result = feed->addInput(source, nullptr))
        return result;
    // Chooses where the reverbs tap the voice: at the head, behind the low-pass filter, or at the
    // source, ahead of it. The choice is remembered because pausing has to switch that unit too.
    m_reverbSend = (m_system->m_initFlags & INIT_REVERB_FROM_HEAD) ? m_head : source;
    if (!(m_stateWord & VOICE_NO_REVERB))
        return connectReverbSends(m_reverbSend);
    return ResultOk;
}

Result SoftwareChannel::startSound() {
    if (const Result result = PannedChannel::startSound())
        return result;
    if (!m_sound)
        return ResultNoDsp;
    // Compressed samples decoded in the mixer need codec units; no codec supplies one.
    if (m_mode & CHANNEL_MODE_COMPRESSED)
        return ResultFormat;
    if (!m_waveTable)
        return ResultNoDsp;
    // The chain must exist before levels can be applied, since queueChain is what sets
    // m_groupConnection.
    if (const Result result = queueChain(m_waveTable))
        return result;
    ChannelImpl::setLoopPoints(m_sound->m_loopStart, m_sound->m_loopLength);
    m_minFrequency = -m_maxFrequency;
    m_waveTable->start(this, m_sound);
    // The units leave the idle state here but stay inactive until start(), so settings can be
    // applied before anything is heard.
    for (DSPI* unit : {m_head, static_cast<DSPI*>(m_waveTable)}) {
        unit->setIdle(false, false);
        unit->setActive(false);
    }
    if (m_lowpass)
        m_lowpass->setActive(false);
    return ResultOk;
}

Result SoftwareChannel::startDSP(DSPI* unit) {
    if (!unit)
        return ResultInvalidParam;
    if (const Result result = ChannelImpl::startDSP(unit))
        return result;
    // The resampler belongs to this one play: VoiceStopUnits releases it and clears the pointer,
    // unlike the head and the wave table, which are reused.
    if (const Result result = VoiceCreateResampler(this, &m_resampler))
        return result;
    if (const Result result = queueChain(m_resampler))
        return result;
    // The given unit goes behind the resampler, making the chain head, optional filter, resampler,
    // unit.
    if (const Result result = m_resampler->addInput(unit, nullptr))
        return result;
    m_resampler->setPlayRegion(m_length, m_loopStart, m_loopLength, m_loopCount, m_mode);
    m_waveTable->start(this, nullptr);
    for (DSPI* woken : {m_head, static_cast<DSPI*>(m_resampler), unit}) {
        woken->setIdle(false, false);
        woken->setActive(false);
    }
    return ResultOk;
}

// Activates the source side first and the head last, so the chain behind the head is ready when
// the group begins to pull from it.
Result SoftwareChannel::start() {
    if (m_sound)
        m_waveTable->setActive(true);
    if (m_lowpass) {
        m_lowpass->setIdle(false, false);
        m_lowpass->setActive(true);
    }
    if (m_resampler)
        m_resampler->setActive(true);
    if (m_dsp)
        m_dsp->setActive(true);
    // A paused voice keeps its head inactive. If the reverbs are fed from the source instead, that
    // unit has to be held back as well, because its output reaches them without going through the
    // head.
    if (m_flags & VOICE_PAUSED) {
        if (m_reverbSend && m_reverbSend != m_head)
            m_reverbSend->setActive(false);
    } else {
        m_head->setActive(true);
    }
    return ResultOk;
}

Result SoftwareChannel::stop(bool reset, bool update) {
    VoiceStopUnits(this, m_head, m_waveTable, &m_resampler, update);
    if (m_head)
        m_head->disconnectAll(false, true);
    // The tap may have been the resampler, which has just been released, so the pointer must not
    // survive the stop.
    m_reverbSend = nullptr;
    forgetReverbSends();
    return ChannelImpl::stopInternal(reset, true);
}

// Sends internal stops through the same teardown, so the units are unlinked whichever of the two
// methods is called.
Result SoftwareChannel::stopInternal(bool reset, bool update) {
    return stop(reset, update);
}

Result SoftwareChannel::close() {
    ChannelImpl::close();
    for (DSPI* unit : {m_head, m_lowpass, static_cast<DSPI*>(m_waveTable)})
        if (unit)
            unit->release(true);
    // Cleared pointers make a later init create the units again, since it tests them for null.
    m_head = m_lowpass = nullptr;
    m_waveTable = nullptr;
    m_groupConnection = nullptr;
    return ResultOk;
}

Result SoftwareChannel::setPaused(bool paused) {
    // Both are switched because a tap at the source bypasses the head. When the two are the same
    // unit it merely gets the same value twice.
    for (DSPI* unit : {m_head, m_reverbSend})
        if (unit)
            unit->setActive(!paused);
    return ChannelImpl::setPaused(paused);
}

// Before a chain has been queued there is no connection to set, and the call succeeds without
// doing anything.
Result SoftwareChannel::applyVolume(float volume) {
    if (!m_channel || !m_groupConnection)
        return ResultOk;
    const float level = level3D();
    const ChannelI& channel = *m_channel;
    const float groupVolume = channel.m_group ? channel.m_group->effectiveVolume() : 1.0f;
    // Each 3-D factor is blended towards 1 by the 3-D level. With level 0.5, a distance gain of
    // 0.2 and a cone gain of 1, that term is 0.5 + 0.5 * 0.2 = 0.6.
    float gain =
        volume * channel.m_fadeLevel * channel.m_secondGain *
        (1.0f - level + level * channel.m_distanceAttenuation * channel.m_coneAttenuation) *
        groupVolume * (1.0f - level + level * channel.m_reverbDirect);
    if (m_sound && m_sound->m_soundGroup)
        gain *= m_sound->m_soundGroup->m_volume;
    const float occlusion = channel.m_directGain; // the group's own direct gain is 1 here
    // Without a filter, occlusion can only lower the volume.
    if (!m_lowpass)
        return m_groupConnection->setMix(gain * occlusion);
    float cutoff = FULL_BAND;
    if (m_system->m_initFlags & INIT_LOWPASS_3D) {
        const float angle = m_angle3D > 180.0f ? 360.0f - m_angle3D : m_angle3D;
        // The stored angles are full widths, while m_angle3D is measured from straight ahead, so
        // they are halved before comparing.
        const float first = m_system->m_lowpassAngles[0] / 2.0f;
        const float second = m_system->m_lowpassAngles[1] / 2.0f;
        const float floor = m_system->m_lowpassFrequency;
        // Testing the outer angle first also covers equal angles: the division below is then never
        // reached with a zero width. With bounds 90 and 180, a floor of 4000 and an angle of 135,
        // the cutoff is 4000 + 0.5 * 18050 = 13025.
        if (angle >= second)
            cutoff = floor;
        else if (angle >= first)
            cutoff = floor + (1.0f - (angle - first) / (second - first)) * (FULL_BAND - floor);
    }
    // The less 3-D the channel is, the closer the cutoff moves back to the full band.
    cutoff = level * cutoff + (1.0f - level) * FULL_BAND;
    // Occlusion closes the filter instead of lowering the volume.
    if (occlusion >= 1.0f && cutoff >= FULL_BAND) {
        m_lowpass->setBypass(true);
    } else {
        m_lowpass->setBypass(false);
        // The lower of the two limits wins. A direct gain of 0.5 is squared, so it limits the
        // cutoff to 0.25 * 22050 = 5512.5.
        m_lowpass->setParameter(0, std::min(cutoff, occlusion * occlusion * FULL_BAND));
    }
    return m_groupConnection->setMix(gain);
}

Result SoftwareChannel::setVolume(float volume) {
    if (m_subChannel)
        return ResultOk;
    if (const Result result = applyVolume(volume))
        return result;
    if (m_stateWord & VOICE_NO_REVERB)
        return ResultOk;
    // One failing send does not stop the others; the last error is what the caller sees.
    Result last = ResultOk;
    eachReverb([&](ReverbI* reverb) {
        if (const Result result = applyReverbSend(reverb, volume))
            last = result;
    });
    return last;
}

// Visits the system reverb, the ambient one and then those zones whose mode() is 1. The zone list
// is circular with m_3DReverbs itself as its end marker, so an empty list ends at once.
template <typename F> void SoftwareChannel::eachReverb(F&& call) const {
    if (!m_system)
        return;
    if (m_system->m_reverb)
        call(m_system->m_reverb);
    if (m_system->m_ambientReverb)
        call(m_system->m_ambientReverb);
    const LinkedListNode& zones = m_system->m_3DReverbs;
    for (LinkedListNode* node = zones.next; node != &zones; node = node->next) {
        auto* reverb = static_cast<ReverbI*>(node->owner);
        if (reverb->mode() == 1)
            call(reverb);
    }
}

// The send of each instance of the reverb this channel is connected to: the room level of
// its record, scaled like the direct path but by the reverb occlusion.
Result SoftwareChannel::applyReverbSend(ReverbI* reverb, float volume) {
    if (!m_channel || !reverb)
        return ResultOk;
    const ChannelI& channel = *m_channel;
    const bool threeD = is3D();
    const bool systemReverb = reverb == m_system->m_reverb;
    const bool ambient = reverb == m_system->m_ambientReverb;
    const float groupVolume = channel.m_group ? channel.m_group->effectiveVolume() : 1.0f;
    const float soundGroup =
        m_sound && m_sound->m_soundGroup ? m_sound->m_soundGroup->m_volume : 1.0f;
    // Instances without a unit, a record for this channel or a connection are passed over, so the
    // call can be made before all sends exist.
    for (int instance = 0; instance < 4; ++instance) {
        DSPConnection* connection = nullptr;
        ReverbChannelProperties properties;
        if (!reverb->unit(instance) ||
            reverb->getChannelProperties(instance, channel.m_index, &properties, &connection) !=
                ResultOk ||
            !connection)
            continue;
        // The room level is in hundredths of a decibel: 0 gives 1 and -2000, which is -20 dB,
        // gives 0.1.
        float r = std::pow(10.0f, float(properties.room) / 2000.0f);
        if (!systemReverb && !ambient)
            r *= std::max(reverb->presenceGain(), 0.0f);
        // The level starts at 0 and is written even when no case applies, which mutes a send that
        // was audible before. A 2-D voice feeds the system reverb only, and a 3-D voice leaves
        // that one silent while 3-D reverbs are active.
        float level = 0.0f;
        if (!threeD) {
            level = systemReverb ? r * groupVolume * volume : 0.0f;
        } else if (!(systemReverb && m_system->m_3DReverbActive)) {
            level = r * (1.0f - channel.m_reverbOcclusion) * channel.m_fadeLevel *
                    channel.m_distanceAttenuation * channel.m_coneAttenuation * groupVolume *
                    soundGroup * volume;
        }
        if (const Result result = connection->setMix(level))
            return result;
    }
    return ResultOk;
}

// The unit's output joins every reverb unit there is, one connection per instance.
Result SoftwareChannel::connectReverbSends(DSPI* unit) {
    if (!unit || !m_channel)
        return ResultOk;
    Result last = ResultOk;
    auto connect = [&](ReverbI* reverb, int instance) {
        DSPI* send = reverb->unit(instance);
        if (!send)
            return;
        DSPConnection* connection = nullptr;
        if (const Result result = send->addInput(unit, &connection)) {
            last = result;
            return;
        }
        // The connection is stored in the reverb's record for this channel index, which is where
        // applyReverbSend looks it up later.
        reverb->setChannelProperties(instance, m_channel->m_index, nullptr, connection);
    };
    if (m_system->m_reverb)
        for (int instance = 0; instance < 4; ++instance)
            connect(m_system->m_reverb, instance);
    if (m_system->m_ambientReverb)
        connect(m_system->m_ambientReverb, 0);
    const LinkedListNode& zones = m_system->m_3DReverbs;
    for (LinkedListNode* node = zones.next; node != &zones; node = node->next)
        connect(static_cast<ReverbI*>(node->owner), 0);
    return last;
}

// A stopped voice's sends went with its units' output connections.
void SoftwareChannel::forgetReverbSends() {
    if (!m_channel || !m_system)
        return;
    // Walks the zones directly instead of through eachReverb, because connectReverbSends also
    // connected the ones that eachReverb skips.
    auto forget = [&](ReverbI* reverb) {
        for (int instance = 0; instance < 4; ++instance) {
            ReverbChannelProperties properties;
            if (reverb->getChannelProperties(instance, m_channel->m_index, &properties, nullptr) ==
                ResultOk)
                reverb->clearChannelConnection(instance, m_channel->m_index);
        }
    };
    if (m_system->m_reverb)
        forget(m_system->m_reverb);
    if (m_system->m_ambientReverb)
        forget(m_system->m_ambientReverb);
    const LinkedListNode& zones = m_system->m_3DReverbs;
    for (LinkedListNode* node = zones.next; node != &zones; node = node->next)
        forget(static_cast<ReverbI*>(node->owner));
}

Result SoftwareChannel::setReverbProperties(const ReverbChannelProperties* properties) {
    if (!properties)
        return ResultInvalidParam;
    if (m_subChannel || !m_channel)
        return ResultOk;
    // Multiplying by 0.0005 is the same conversion as dividing by 2000: -2000 gives 0.1. The
    // direct volume is reapplied only if the factor changed.
    const float direct = std::pow(10.0f, float(properties->direct) * 0.0005f);
    if (m_channel->m_reverbDirect != direct) {
        m_channel->m_reverbDirect = direct;
        applyVolume(m_channel->m_volume);
    }
    const int chosen = ReverbInstanceOf(*properties);
    Result last = ResultOk;
    eachReverb([&](ReverbI* reverb) {
        // The caller's choice of instance matters for the system reverb alone; the others use
        // instance 0.
        const int instance = reverb == m_system->m_reverb ? chosen : 0;
        reverb->setChannelProperties(instance, m_channel->m_index, properties, nullptr);
        DSPConnection* connection = nullptr;
        reverb->getChannelProperties(instance, m_channel->m_index, nullptr, &connection);
        // A unit without a connection means this voice has not been joined to that reverb yet. If
        // nothing was remembered as the tap, it is chosen by the same rule as in queueChain.
        if (reverb->unit(instance) && !connection && (m_sound || m_dsp)) {
            if (!m_reverbSend)
                m_reverbSend = (m_system->m_initFlags & INIT_REVERB_FROM_HEAD)
                                   ? m_head
                                   : (m_resampler ? static_cast<DSPI*>(m_resampler)
                                                  : static_cast<DSPI*>(m_waveTable));
            if (const Result result = connectReverbSends(m_reverbSend))
                last = result;
        }
        if (const Result result = applyReverbSend(reverb, m_channel->m_volume))
            last = result;
    });
    return last;
}

Result SoftwareChannel::setFrequency(float frequency) {
    if (!m_channel)
        return ResultOk;
    const float level = level3D();
    const float pitch = m_channel->m_group ? m_channel->m_group->effectivePitch() : 1.0f;
    // Doppler counts in proportion to the 3-D level: at level 1 and factor 1.1, 44100 becomes
    // 48510 before the group's pitch and the limits.
    const float played =
        std::clamp(frequency * (1.0f - level + level * m_channel->m_dopplerFactor) * pitch,
                   m_minFrequency, m_maxFrequency);
    if (m_resampler)
        m_resampler->setFrequency(played);
    else if (m_waveTable && m_sound)
        m_waveTable->setFrequency(played);
    return ResultOk;
}

// The second argument is not used.
Result SoftwareChannel::setPan(float pan, float) {
    const int n = sourceChannels();
    if (!n)
        return ResultInvalidHandle;
    float levels[SPEAKER_LEVELS];
    PanLevels(pan, n, m_sound ? m_sound->m_mode : 0, levels);
    return setSpeakerMix(levels);
}

// Turns eight speaker levels into a matrix for the current speaker mode and sends it to the group
// connection. Before a chain is queued the call succeeds without effect.
Result SoftwareChannel::setSpeakerMix(const float* levels) {
    if (m_subChannel)
        return ResultOk;
    const int n = sourceChannels();
    if (!n)
        return ResultInvalidHandle;
    if (!m_groupConnection || !m_system)
        return ResultOk;
    float matrix[8 * MATRIX_MAX_COLUMNS];
    int columns = 0;
    // Input counts the builder has no matrix for keep the levels they had.
    if (!SpeakerMatrixBuild(levels, m_system->m_speakerMode, n,
                            m_sound ? SpecialMapping(m_sound->m_mode) : 0, matrix, &columns))
        return ResultOk;
    // Each column belongs to one input, so the per-input level scales that input alike on every
    // speaker.
    if (m_channel && (m_channel->m_flags & CHANNEL_INPUT_LEVELS))
        for (int r = 0; r < SpeakerModeRows(m_system->m_speakerMode); ++r)
            for (int k = 0; k < columns; ++k)
                matrix[r * columns + k] *= m_channel->m_inputLevels[k];
    return m_groupConnection->setLevels(matrix, columns);
}

Result SoftwareChannel::applyLevelMatrix(const float* byId, int inputs) {
    if (!m_groupConnection || !m_system)
        return ResultOk;
    float matrix[8 * MATRIX_MAX_COLUMNS] = {};
    // Moves rows from speaker ids to the output rows of the current mode. Ids that the mode has no
    // row for are dropped.
    for (int id = 0; id < 8; ++id) {
        const int row = SpeakerRow(m_system->m_speakerMode, id);
        if (row >= 0)
            for (int i = 0; i < inputs; ++i)
                matrix[row * inputs + i] = byId[id * MATRIX_MAX_COLUMNS + i];
    }
    return m_groupConnection->setLevels(matrix, inputs);
}

Result SoftwareChannel::setSpeakerLevels(int speaker, const float* levels, int count) {
    if (m_subChannel)
        return ResultOk;
    if (!m_groupConnection || !m_system)
        return ResultOk;
    const int row = SpeakerRow(m_system->m_speakerMode, speaker);
    if (row < 0)
        return ResultInvalidSpeaker;
    float matrix[8 * MATRIX_MAX_COLUMNS];
    // The connection takes a whole matrix, so the current one is read first and only this
    // speaker's row is changed. Levels past MATRIX_MAX_COLUMNS are ignored.
    m_groupConnection->getLevels(matrix, MATRIX_MAX_COLUMNS);
    for (int k = 0; k < count && k < MATRIX_MAX_COLUMNS; ++k)
        matrix[row * MATRIX_MAX_COLUMNS + k] =
            levels[k] * (m_channel ? m_channel->m_inputLevels[k] : 1.0f);
    return m_groupConnection->setLevels(matrix, MATRIX_MAX_COLUMNS);
}

Result SoftwareChannel::setDelay() {
    if (m_channel && m_waveTable)
        m_waveTable->setClocks(m_channel->m_dspClockStart, m_channel->m_dspClockEnd);
    return ResultOk;
}

Result SoftwareChannel::setPosition(uint32_t position, uint32_t unit) {
    return VoiceSetPosition(this, {m_head, m_waveTable, m_resampler}, position, unit);
}

Result SoftwareChannel::getPosition(uint32_t* position, uint32_t unit) {
    return VoiceGetPosition(this, {m_head, m_waveTable, m_resampler}, position, unit);
}

// The arguments are not used: applyVolume reads the channel's m_directGain, so the channel must
// have stored the new values before it calls this.
Result SoftwareChannel::set3DOcclusion(float, float) {
    return applyVolume(m_channel ? m_channel->m_volume : 1.0f);
}

Result SoftwareChannel::isPlaying(bool* playing) {
    return VoiceIsPlaying(this, {m_head, m_waveTable, m_resampler}, playing);
}

namespace {

// The ring's length in frames, which also bounds how much a single request can read.
constexpr uint32_t HISTORY_FRAMES = 16384;

} // namespace

// The head's recent output: its ring is made on the first request and filled by every
// block from then on.
Result HeadWaveData(DSPI* unit, float* values, int count, int channel) {
    if (!unit)
        return ResultNoSystem;
    if (!values || count < 0)
        return ResultInvalidParam;
    // The cast is unchecked, so callers must pass a head made as a filter unit, as
    // SoftwareChannel::init does.
    auto* head = static_cast<DSPFilter*>(unit);
    if (const Result result = head->ensureHistory(HISTORY_FRAMES))
        return result;
    float* ring = nullptr;
    uint32_t position = 0, length = 0;
    int channels = 0;
    head->getHistory(&ring, &position, &length, &channels);
    if (channel < 0 || channel >= channels || uint32_t(count) > length)
        return ResultInvalidParam;
    // Steps back count frames from the ring's position. Adding the length first keeps the unsigned
    // value from going below zero: position 100, length 16384 and count 512 give 15972, and the
    // loop wraps to 0 at the end.
    uint32_t at = (position + length - uint32_t(count)) % length;
    for (int i = 0; i < count; ++i) {
        values[i] = ring[size_t(at) * size_t(channels) + size_t(channel)];
        if (++at == length)
            at = 0;
    }
    return ResultOk;
}

Result HeadSpectrum(DSPI* unit, float* values, int count, int channel, int window) {
    if (!unit)
        return ResultNoSystem;
    // A spectrum of count values needs twice as many samples, and that number must be a power of
    // two: 512 values take 1024 samples, and 64 is the smallest count accepted.
    const int points = 2 * count;
    if (!values || count < 64 || points > FFT_MAX_POINTS || (points & (points - 1)))
        return ResultInvalidParam;
    auto* head = static_cast<DSPFilter*>(unit);
    if (const Result result = head->ensureHistory(HISTORY_FRAMES))
        return result;
    float* ring = nullptr;
    uint32_t position = 0, length = 0;
    int channels = 0;
    head->getHistory(&ring, &position, &length, &channels);
    if (channel < 0 || channel >= channels || length < uint32_t(points))
        return ResultInvalidParam;
    const uint32_t start = (position + length - uint32_t(points)) % length;
    return FFTAnalyzer::shared()->analyse(ring, start, length, values, points, channel, channels,
                                          window);
}

Result SoftwareChannel::getWaveData(float* values, int count, int channel) {
    return HeadWaveData(m_head, values, count, channel);
}

Result SoftwareChannel::getSpectrum(float* values, int count, int channel, int window) {
    // A voice that holds neither a sound nor a unit has nothing to analyse.
    if (m_head && !m_sound && !m_dsp)
        return ResultInvalidHandle;
    return HeadSpectrum(m_head, values, count, channel, window);
}

// The voice keeps ownership of the unit, which close() releases.
Result SoftwareChannel::getDSPHead(DSPI** unit) {
    if (!unit)
        return ResultInvalidParam;
    *unit = m_head;
    return ResultOk;
}

Result SoftwareChannel::setChannelGroup(ChannelGroupI* from, ChannelGroupI* to) {
    if (from == to || !m_head)
        return ResultOk;
    DSPI* oldUnit = from && from->m_head ? from->m_head : m_masterUnit;
    DSPI* newUnit = to && to->m_head ? to->m_head : m_masterUnit;
    // Groups without a head share the fallback unit, so moving between two of them changes nothing
    // in the chain.
    if (!newUnit || oldUnit == newUnit)
        return ResultOk;
    if (oldUnit)
        oldUnit->disconnectFrom(m_head);
    DSPConnection* made = nullptr;
    if (const Result result = newUnit->addInput(m_head, &made, m_groupConnection))
        return result;
    // All later mix and level calls go through this pointer, so it has to follow the head to its
    // new connection.
    m_groupConnection = made;
    return ResultOk;
}

// The unit is handed out before it is initialised, so after a failure the caller already holds it
// and can release it.
Result VoiceCreateWaveTable(ChannelImpl* voice, int channels, int32_t format, DSPWaveTable** made) {
    DSPUnitDescription table =
        UnitDescription("SMX WaveTable Unit", DSPKIND_WAVETABLE, channels, format);
    table.setPosition = WaveTableSetPosition;
    table.setParameter = AnswerInvalid;
    table.getParameter = AnswerInvalidGet;
    DSPWaveTable* unit = PoolNew<DSPWaveTable>(voice->m_system);
    if (!unit)
        return ResultMemory;
    *made = unit;
    if (const Result result = unit->initFromDescription(&table))
        return result;
    unit->setIdle(true, true);
    // Stores the voice in the unit's state, which lets code that has only the unit get back to the
    // voice.
    unit->m_state.pluginData = voice;
    return ResultOk;
}

Result VoiceCreateResampler(ChannelImpl* voice, DSPResampler** made) {
    const DSPUnitDescription description =
        UnitDescription("SMX Resampler Unit", DSPKIND_RESAMPLER, 0, FORMAT_PCMFLOAT);
    DSPResampler* unit = PoolNew<DSPResampler>(voice->m_system);
    if (!unit)
        return ResultMemory;
    *made = unit;
    if (const Result result = unit->initFromDescription(&description))
        return result;
    unit->m_state.pluginData = voice;
    return ResultOk;
}

// Ends a play on the units but keeps the head and the wave table for the next one. The resampler
// is passed by the address of its pointer, so that it can be released and cleared in the owner.
void VoiceStopUnits(ChannelImpl* voice, DSPI* head, DSPWaveTable* table, DSPResampler** resampler,
                    bool update) {
    for (DSPI* unit : {head, static_cast<DSPI*>(table), static_cast<DSPI*>(*resampler)}) {
        if (!unit)
            continue;
        unit->setIdle(true, update);
        unit->setActive(false);
    }
    if (table) {
        table->disconnectAll(false, true);
        table->setFlags(0, DSP_PROCESSED);
    }
    if (*resampler) {
        (*resampler)->release(true);
        *resampler = nullptr;
    }
    if (DSPI* played = voice->m_dsp) {
        DSPI* output = nullptr;
        for (int i = 0; played->getOutput(i, &output, nullptr, true) == ResultOk; ++i)
            output->disconnectFrom(played);
    }
}

// The wave table reads a sound from the voice's position; a resampler restarts its ring.
Result VoiceSetPosition(ChannelImpl* voice, const VoiceUnits& units, uint32_t position,
                        uint32_t unit) {
    const uint32_t before = voice->m_position;
    if (const Result result = voice->ChannelImpl::setPosition(position, unit))
        return result;
    if (voice->m_sound && units.waveTable)
        return units.waveTable->setSourcePosition(voice->m_position);
    // For anything but a sound the stored position is put back, because the resampler gets the
    // caller's original value.
    voice->m_position = before;
    if (units.resampler)
        return units.resampler->setPosition(position, true);
    return ResultOk;
}

Result VoiceGetPosition(ChannelImpl* voice, const VoiceUnits& units, uint32_t* position,
                        uint32_t unit) {
    // Source positions are fixed point with the whole part in the upper 32 bits, hence the shift.
    // With neither source available, the last stored position is used.
    if (voice->m_sound && units.waveTable)
        voice->m_position = uint32_t(units.waveTable->position() >> 32);
    else if (units.resampler)
        voice->m_position = uint32_t(units.resampler->sourcePosition() >> 32);
    return voice->ChannelImpl::getPosition(position, unit);
}

Result VoiceIsPlaying(ChannelImpl* voice, const VoiceUnits& units, bool* playing) {
    if (!playing)
        return ResultInvalidParam;
    // A voice that is taken but not yet started counts as playing, although its units may still be
    // idle.
    if (voice->m_flags & VOICE_TAKEN) {
        *playing = true;
        return ResultOk;
    }
    // A stopped voice may still wait for the mixer to mark its units idle.
    if (voice->m_flags & VOICE_STOPPED) {
        *playing = false;
        return ResultOk;
    }
    // The unit at the source end of the chain decides, since it is the one that runs out: the
    // resampler if there is one, then the wave table, and otherwise the head.
    const DSPI* decider = units.resampler  ? static_cast<DSPI*>(units.resampler)
                          : voice->m_sound ? static_cast<DSPI*>(units.waveTable)
                                           : units.head;
    *playing = decider && !(decider->flags() & DSP_IDLE);
    // With a played unit behind the resampler, that unit's own idle state overrides the
    // resampler's.
    if (units.resampler && voice->m_dsp)
        *playing = !(voice->m_dsp->flags() & DSP_IDLE);
    // The query also updates the voice: once its source has gone idle, the flags are cleared.
    if (!*playing)
        voice->m_flags &= ~(VOICE_TAKEN | VOICE_PLAYING);
    return ResultOk;
}

// Both results are null if the pool itself cannot be made. After a later failure they still return
// what exists, so the caller can pass them to SoftwareVoicesRelease.
Result SoftwareVoicesCreate(SystemI* system, Output* output, int count, DSPI* groupUnit,
                            ChannelPool** pool, SoftwareChannel** block) {
    *pool = nullptr;
    *block = nullptr;
    ChannelPool* made = PoolNew<ChannelPool>();
    if (!made)
        return ResultMemory;
    Result result = made->init(system, output, count);
    SoftwareChannel* voices = nullptr;
    if (result == ResultOk && count > 0) {
        voices = static_cast<SoftwareChannel*>(
            Pool().AllocZeroed(uint32_t(sizeof(SoftwareChannel)) * uint32_t(count)));
        if (!voices)
            result = ResultMemory;
        // All voices are constructed before any is handed to the pool, so the release can run
        // every destructor even if setVoice fails halfway.
        for (int i = 0; voices && i < count; ++i)
            new (&voices[i]) SoftwareChannel();
    }
    for (int i = 0; result == ResultOk && i < count; ++i)
        result = made->setVoice(i, &voices[i], groupUnit);
    *pool = made;
    *block = voices;
    return result;
}

// The pool goes first, while the voices it refers to still exist. They were built with placement
// new in a single block, so their destructors are called by hand before the memory is freed, and
// count must match the one used to create them.
void SoftwareVoicesRelease(ChannelPool* pool, SoftwareChannel* block, int count) {
    if (pool)
        pool->release();
    for (int i = 0; block && i < count; ++i)
        block[i].~SoftwareChannel();
    if (block)
        Pool().Free(block);
}

} // namespace Smx
