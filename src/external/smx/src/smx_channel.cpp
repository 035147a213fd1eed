/*
 * Drives one playing channel on top of a small array of mixer voices. A play sets the attached
 * voices up from a sound or a unit, starts them paused, applies defaults and then resumes them.
 * Setters store their value in the channel before they send it to the voices, so the same values
 * can be sent again when the voices are swapped for an emulated one or the group changes. The
 * regular update moves occlusion, recomputes distance, cone and Doppler factors, fires sync points
 * and re-sorts the channel by priority and audibility. Voices must be attached before a play, and
 * a full stop hands the channel back to the system's free list.
 */
#include "external/smx/src/smx_channel.h"

#include "external/smx/src/smx_channelimpl.h"
#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_group.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_output.h"
#include "external/smx/src/smx_output_emulated.h"
#include "external/smx/src/smx_pan.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_stream.h"
#include "external/smx/src/smx_system.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Smx {

namespace {

float Length3(const float* v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The first non-zero code of a walk over every voice; every voice is still called.
template <class Call> Result EachVoice(ChannelImpl* const* voices, int count, Call call) {
    // Empty slots are skipped and add no code, so a channel without voices would yield ResultOk.
    // Callers that must report a dead handle therefore test the first voice beforehand.
    Result first = ResultOk;
    for (int i = 0; i < count; ++i)
        if (voices[i]) {
            const Result result = call(voices[i]);
            if (first == ResultOk)
                first = result;
        }
    return first;
}

} // namespace

ChannelI::ChannelI() {
    // The list nodes carry a pointer back to the channel; updateSort casts a node's owner to reach
    // its sort key.
    m_listLink.owner = this;
    m_sortLink.owner = this;
    m_groupLink.owner = this;
    std::fill(m_speakerMix, m_speakerMix + 8, 1.0f);
    std::fill(m_inputLevels, m_inputLevels + 16, 1.0f);
}

void ChannelI::construct(SystemI* system, int index) {
    m_system = system;
    m_index = index;
    // The top four bits hold the system index, the next twelve the channel index and the low
    // sixteen a generation that starts at 1. System 1 with channel 5 gives 0x10050001. The channel
    // index must stay below 4096 or it would run into the system bits.
    m_handle = m_playHandle = (uint32_t(system->m_index) << 28) | (uint32_t(index) << 16) | 1;
}

void ChannelI::nextGeneration(bool fromPlay) {
    // A play counts on from the current handle and updates both values. A stop counts on from the
    // last play's handle and leaves that one alone, so the two then differ. After a play with
    // generation 1, a stop gives 2, a repeated stop gives 2 again, and the next play gives 3.
    uint32_t generation = ((fromPlay ? m_handle : m_playHandle) & 0xFFFF) + 1;
    // Generation 0 is skipped, so after 0xFFFF comes 1 and the carry never reaches the channel
    // index.
    if (generation > 0xFFFF)
        generation = 1;
    m_handle = (m_handle & 0xFFFF0000u) | generation;
    if (fromPlay)
        m_playHandle = m_handle;
}

bool ChannelI::firstVoiceStopped() const {
    // A channel without voices counts as stopped.
    return !m_voices[0] || (m_voices[0]->m_flags & VOICE_STOPPED);
}

bool ChannelI::effectivelyPaused() const {
    // The channel's own flag is kept apart from the groups' state, so resuming a group brings back
    // just those channels that were not paused themselves.
    if (m_flags & CHANNEL_PAUSED)
        return true;
    for (const ChannelGroupI* group = m_group; group; group = group->parent())
        if (group->paused())
            return true;
    return false;
}

bool ChannelI::effectivelyMuted() const {
    if (m_flags & CHANNEL_MUTED)
        return true;
    for (const ChannelGroupI* group = m_group; group; group = group->parent())
        if (group->muted())
            return true;
    return false;
}

void ChannelI::attachVoices(ChannelImpl* const* voices, int count) {
    // With a count of 0 the channel still has one slot, which is null. That null first slot is
    // what the other methods test for a channel without voices.
    m_voiceCount = std::clamp(count, 1, CHANNEL_MAX_VOICES);
    for (int i = 0; i < CHANNEL_MAX_VOICES; ++i)
        m_voices[i] = i < count ? voices[i] : nullptr;
    for (int i = 0; i < m_voiceCount; ++i)
        if (m_voices[i]) {
            m_voices[i]->m_index = i;
            m_voices[i]->m_channel = this;
        }
}

void ChannelI::attachVoicesFor(SoundI* sound, ChannelImpl* const* voices, int count) {
    // The voices of a real stream go to the sound's stream instance, and the channel sees that
    // instance as its single voice. An emulated voice produces no stream data, so it is attached
    // directly, as are the voices of ordinary samples.
    bool emulated = false;
    if (count > 0 && voices[0])
        voices[0]->isVirtual(&emulated);
    if (!sound || !sound->isStream() || emulated || count < 1) {
        attachVoices(voices, count);
        return;
    }
    StreamChannel* instance = static_cast<StreamSound*>(sound)->m_instance;
    instance->takeVoices(voices, count);
    ChannelImpl* single = instance;
    attachVoices(&single, 1);
}

// What every play with defaults starts from: the master group, no flags, clocks from now.
void ChannelI::resetForPlay() {
    // Just the group's bookkeeping changes here. No voice is told, since levels and pause state
    // are sent later in the play.
    if (m_system)
        setChannelGroup(m_system->m_masterChannelGroup, false);
    m_flags &= ~(CHANNEL_PAUSED | CHANNEL_MUTED | CHANNEL_SILENCED | CHANNEL_WANTS_VIRTUAL |
                 CHANNEL_3D_CHANGED);
    m_endDelay = 0;
    m_dspClockEnd = 0;
    m_dspClockStart = m_system ? m_system->m_dspClock.load() : 0;
    m_distanceAttenuation = m_coneAttenuation = m_dopplerFactor = 1.0f;
    m_directGain = m_secondGain = m_3DLevel = m_dopplerLevel = 1.0f;
}

Result ChannelI::setupWithSound(SoundI* sound, bool reset) {
    // A sound made of sub-sounds can play as a whole only when it has both a length and a
    // sentence, the order of its parts.
    if (sound->m_subSoundCount > 0 && (!sound->m_length || !sound->m_sentence))
        return ResultSubsoundsIncomplete;
    // Skipped when voices are swapped, so the channel keeps the distances, cone and roll-off set
    // during the play.
    if (reset) {
        resetForPlay();
        std::fill(m_inputLevels, m_inputLevels + 16, 1.0f);
        m_distance = 0.0f;
        m_minDistance = sound->m_minDistance;
        m_maxDistance = sound->m_maxDistance;
        m_coneInside = sound->m_coneInside;
        m_coneOutside = sound->m_coneOutside;
        m_coneOutsideVolume = sound->m_coneOutsideVolume;
        // The channel borrows the sound's point array and makes no copy, so the array must stay
        // valid while compute3D reads it.
        m_rolloffPoints = sound->m_rolloffPoints;
        m_rolloffCount = sound->m_rolloffCount;
        m_coneOrientation[0] = m_coneOrientation[1] = 0.0f;
        m_coneOrientation[2] = 1.0f;
    }
    const bool multi = !sound->isStream() && m_voiceCount >= 2 && sound->m_subSounds;
    for (int i = 0; i < m_voiceCount; ++i) {
        ChannelImpl* voice = m_voices[i];
        if (!voice)
            continue;
        // Each voice of a multi-voice sample gets its own channel sample if there is one,
        // otherwise the sub-sound with its index, otherwise the whole sound. A stream is always
        // set up with the sound itself.
        SoundI* sample = sound;
        if (!sound->isStream() && m_voiceCount >= 2 && sound->channelSample(i))
            sample = sound->channelSample(i);
        else if (multi && i < sound->m_subSoundCount && sound->m_subSounds[i])
            sample = sound->m_subSounds[i];
        voice->m_index = i;
        voice->m_subChannel = i;
        voice->m_dsp = nullptr;
        voice->m_sound = sample;
        // Mode, loop and length come from the parent sound and not from the chosen sample, so the
        // voices of one play stay in step.
        voice->m_mode = sound->m_mode;
        voice->m_loopStart = sound->m_loopStart;
        voice->m_loopLength = sound->m_loopLength;
        voice->m_loopCount = sound->m_loopCount;
        voice->m_length = sound->m_length;
        voice->m_channel = this;
        voice->m_subSoundIndex = 0;
        if (const Result result = voice->startSound())
            return result;
    }
    return ResultOk;
}

Result ChannelI::setupWithDsp(DSPI* unit, bool reset) {
    // With both cones at 360 degrees compute3D skips the cone calculation, and the null point list
    // leaves no custom curve from an earlier sound.
    if (reset) {
        resetForPlay();
        m_maxDistance = 10000.0f;
        m_minDistance = 1.0f;
        m_coneInside = m_coneOutside = 360.0f;
        m_coneOutsideVolume = 1.0f;
        m_rolloffPoints = nullptr;
        m_rolloffCount = 0;
    }
    for (int i = 0; i < m_voiceCount; ++i) {
        ChannelImpl* voice = m_voices[i];
        if (!voice)
            continue;
        voice->m_index = i;
        voice->m_sound = nullptr;
        voice->m_dsp = unit;
        voice->m_mode = CHANNEL_MODE_2D | 0x40;
        voice->m_loopStart = 0;
        // A unit has no length of its own, so loop length and length take the largest 32-bit
        // value.
        voice->m_loopLength = 0xFFFFFFFF;
        voice->m_loopCount = -1;
        voice->m_length = 0xFFFFFFFF;
        voice->m_channel = this;
        if (const Result result = voice->startDSP(unit))
            return result;
    }
    return ResultOk;
}

Result ChannelI::startVoices() {
    const Result result = EachVoice(m_voices, m_voiceCount, [](ChannelImpl* voice) {
        // The stopped mark has to go first: stopInternal and isPlaying both take a first voice
        // with that mark as finished.
        voice->m_flags = (voice->m_flags & ~(VOICE_STOPPED | VOICE_TAKEN)) | VOICE_PLAYING;
        return voice->start();
    });
    m_flags &= ~CHANNEL_STOP_PENDING;
    return result;
}

Result ChannelI::play(SoundI* sound, bool paused, bool applyDefaults, bool startSilent) {
    if (!sound)
        return ResultInvalidParam;
    return playSource(sound, nullptr, paused, applyDefaults, startSilent);
}

Result ChannelI::playDsp(DSPI* unit, bool paused, bool applyDefaults, bool startSilent) {
    if (!unit)
        return ResultInvalidParam;
    return playSource(nullptr, unit, paused, applyDefaults, startSilent);
}

// A sound or a unit: the voices are set up and started paused, then resumed unless asked.
Result ChannelI::playSource(SoundI* sound, DSPI* unit, bool paused, bool applyDefaults,
                            bool startSilent) {
    // Voices are attached beforehand, by attachVoices or attachVoicesFor; a play does not look for
    // any itself.
    if (!m_voices[0])
        return ResultInvalidHandle;
    if (const Result result =
            sound ? setupWithSound(sound, applyDefaults) : setupWithDsp(unit, applyDefaults))
        return result;
    // While this flag is set, updateSort and update return at once and the voices stay paused. The
    // half-finished settings below thus cannot move the channel in the list or turn it virtual.
    // The first setPaused(false) clears it.
    m_flags |= CHANNEL_NOT_RESUMED;
    EachVoice(m_voices, m_voiceCount, [](ChannelImpl* voice) { return voice->setPaused(true); });
    // switchVoices passes false here, because restoreState then brings back the values that the
    // channel already had.
    if (applyDefaults) {
        m_fadeLevel = m_fadeTarget = startSilent ? 0.0f : 1.0f;
        if (const Result result = applySoundDefaults())
            return result;
        // Besides rewinding the voices, this lines the sync points up with the start, as
        // setPosition resyncs them.
        if (sound)
            if (const Result result = setPosition(0, UNIT_PCM))
                return result;
    }
    if (const Result result = startVoices())
        return result;
    if (!sound)
        return paused ? ResultOk : setPaused(false);
    // A 3D sound starts at the first listener's position without velocity, so it is heard near and
    // unshifted until the caller places it.
    if (applyDefaults && (sound->m_mode & MODE_3D) && m_system) {
        Listener listener = {};
        m_system->getListener(0, &listener);
        const float zero[3] = {};
        set3DAttributes(listener.position, zero);
    }
    // resetForPlay has cleared the silenced flag, so a muted master group has to be taken into
    // account again. Passing the channel's own flag leaves its own mute setting as it was.
    if (applyDefaults && m_system && m_system->m_masterChannelGroup &&
        m_system->m_masterChannelGroup->muted())
        setMute(m_flags & CHANNEL_MUTED);
    int points = 0;
    sound->getNumSyncPoints(&points);
    if (points > 0) {
        m_syncIndex = 0;
        m_lastPosition = 0;
    }
    // A play that was asked to stay paused keeps CHANNEL_NOT_RESUMED; its first sort and 3D update
    // happen when the caller resumes it.
    return paused ? ResultOk : setPaused(false);
}

Result ChannelI::applySoundDefaults() {
    SoundI* sound = playedSound();
    DSPI* unit = nullptr;
    getCurrentDsp(&unit);
    float frequency = 0, volume = 0, pan = 0;
    float frequencyVariation = 0, volumeVariation = 0, panVariation = 0;
    uint32_t mask = 0;
    int channels = 1;
    if (sound) {
        // A sub-sample of a multi-sample plays with its parent's defaults.
        SoundI* source = sound->m_parent && sound->m_parent->m_subSounds ? sound->m_parent : sound;
        // A single voice plays just the one sample, so that sample's own defaults count even if it
        // has a parent.
        if (m_voiceCount < 2)
            source = sound;
        source->getDefaults(&frequency, &volume, &pan, &m_priority);
        source->getVariations(&frequencyVariation, &volumeVariation, &panVariation);
        mask = source->m_channelMask;
        channels = source->m_channels;
    } else if (unit) {
        unit->getDefaults(&frequency, &volume, &pan, &m_priority);
        unit->getInfo(nullptr, nullptr, &channels);
    } else {
        return ResultNoDsp;
    }
    m_directOcclusion = m_reverbOcclusion = m_directTarget = m_reverbTarget = 0.0f;
    if (frequencyVariation > 0)
        frequency += (float(std::rand()) * (1.0f / 16384.0f) - 1.0f) * frequencyVariation;
    if (volumeVariation > 0)
        volume += (float(std::rand()) * (1.0f / 16384.0f) - 1.0f) * volumeVariation;
    if (panVariation > 0)
        pan += (float(std::rand()) * (1.0f / 8192.0f) - 2.0f) * panVariation;
    // The setters clamp what they get, so a variation cannot push a value out of range: a volume
    // of 1.2 is stored as 1.
    setFrequency(frequency);
    setVolume(volume);
    // The set bits among the low twenty, below the channel count, are counted, and that many mix
    // entries are filled from the front. Mask 0x3F with six channels gives six ones and two zeros.
    // The pan is then not applied.
    if (mask & 0xFFFFF) {
        float mix[8] = {};
        int next = 0;
        for (int bit = 0; bit < channels && bit < 20 && next < 8; ++bit)
            if (mask & (1u << bit))
                mix[next++] = 1.0f;
        return setSpeakerMix(mix);
    }
    return setPan(pan);
}

Result ChannelI::stop() {
    StopSwitches switches;
    return stopInternal(switches);
}

// The switches let one routine serve both a full stop and a swap of voices. For a swap,
// switchVoices turns off sync points, callbacks, the group change and the new generation, so the
// caller sees the same play go on.
Result ChannelI::stopInternal(const StopSwitches& s) {
    if (!m_voices[0])
        return ResultInvalidHandle;
    // A repeated stop is harmless, and so is a stop from the end callback once the voices have
    // been marked.
    if (m_voices[0]->m_flags & VOICE_STOPPED)
        return ResultOk;
    // With an end delay the stop is just noted. update counts the delay down while the mark is
    // set, and a later stop goes through once it is 0.
    if (s.honourEndDelay && m_endDelay) {
        m_flags |= CHANNEL_STOP_PENDING;
        return ResultOk;
    }
    // Points passed since the last update fire now, while the voices still have a sound and a
    // position to read.
    if (s.fireSyncPoints)
        processSyncPoints(false);
    if (s.markVoicesStopped)
        for (int i = 0; i < m_voiceCount; ++i)
            if (m_voices[i])
                m_voices[i]->m_flags =
                    (m_voices[i]->m_flags & ~(VOICE_PLAYING | VOICE_TAKEN)) | VOICE_STOPPED;
    if (s.leaveGroup && m_system)
        setChannelGroup(m_system->m_masterChannelGroup, false);
    for (int i = 0; i < m_voiceCount; ++i)
        if (m_voices[i])
            m_voices[i]->stop(true, s.voiceArgument);
    // This switch also marks a full stop: the channel leaves the sorted list and becomes free,
    // while a swap keeps its place.
    if (s.fireSyncPoints) {
        m_endDelay = 0;
        m_dspClockStart = m_dspClockEnd = 0;
        returnToFreeList();
        // The highest key stands for a channel without a play and is tested further down before
        // the voice slots are emptied.
        m_sortKey = 0xFFFFFFFF;
        m_flags &= ~CHANNEL_WANTS_VIRTUAL;
    }
    m_flags &= ~(CHANNEL_DSP_ADDED | CHANNEL_INPUT_LEVELS | CHANNEL_NOT_RESUMED);
    // The callback runs before the generation moves on, so it gets the handle that the caller
    // knows.
    if (s.endCallback && m_callbacks[CALLBACK_END])
        m_callbacks[CALLBACK_END](m_handle, CALLBACK_END, 0, m_callbackUser[CALLBACK_END], 0);
    {
        // For a stream the voice pointers are cleared under the stream voice lock, so that code
        // holding the lock does not find them half cleared.
        CritGuard guard(m_system ? m_system->streamVoiceLock() : nullptr,
                        m_voices[0] && m_voices[0]->isStream());
        for (int i = 0; i < m_voiceCount; ++i)
            if (m_voices[i]) {
                m_voices[i]->m_sound = nullptr;
                m_voices[i]->m_dsp = nullptr;
                m_voices[i]->m_channel = nullptr;
                m_voices[i]->m_flags &= ~VOICE_POOL_HELD; // the pool may hand it out again
            }
    }
    // After a full stop the channel forgets its voices, because the pool may give them to another
    // channel. In a swap the slots are simply overwritten by the next attach.
    if (m_sortKey == 0xFFFFFFFF && s.fireSyncPoints) {
        std::fill(m_voices, m_voices + CHANNEL_MAX_VOICES, nullptr);
        m_voiceCount = 1;
    }
    if (s.clearCallbacks) {
        std::fill(m_callbacks, m_callbacks + 3, nullptr);
        std::fill(m_callbackUser, m_callbackUser + 3, nullptr);
        m_syncIndex = SYNC_NONE;
    }
    // The new generation makes the finished play's handle stale, which isPlaying reports as
    // ResultChannelStolen.
    if (s.resetGeneration)
        nextGeneration(false);
    // The matrix belongs to the system's pool. Whoever needs the levels after a stop has to copy
    // them first, as captureState does.
    if (m_levelMatrix && m_system)
        m_system->m_speakerLevels.free(m_levelMatrix);
    m_levelMatrix = nullptr;
    return ResultOk;
}

void ChannelI::returnToFreeList() {
    // Both links are taken out before the channel joins the free list, so it is never in the
    // sorted and the free list at once.
    m_sortLink.removeNode();
    m_listLink.removeNode();
    if (m_system)
        m_listLink.addAfter(&m_system->m_freeChannels);
}

Result ChannelI::setPaused(bool paused) {
    if (!m_voices[0])
        return ResultInvalidHandle;
    if (paused) {
        m_flags |= CHANNEL_PAUSED;
    } else {
        m_flags &= ~CHANNEL_PAUSED;
        // On the first resume after a play the flag must go before the two calls below, since both
        // return early while it is set. The sort comes first and may swap the voices, so the 3D
        // test looks at the voice that is attached afterwards.
        if (m_flags & CHANNEL_NOT_RESUMED) {
            m_flags &= ~CHANNEL_NOT_RESUMED;
            updateSort();
            if (m_voices[0]->is3D())
                update(0);
        }
    }
    return reapplyPause();
}

// The voices pause with the channel, a play not yet resumed, or any group up the chain.
Result ChannelI::reapplyPause() {
    // If the channel runs but a parent group is paused, the voices pause while CHANNEL_PAUSED
    // stays clear. A later call after the group resumes then lets them play.
    const bool effective = effectivelyPaused() || (m_flags & CHANNEL_NOT_RESUMED);
    return EachVoice(m_voices, m_voiceCount,
                     [effective](ChannelImpl* voice) { return voice->setPaused(effective); });
}

// Reports the channel's own setting. A channel held by a paused group still reads as not paused.
Result ChannelI::getPaused(bool* paused) const {
    if (!paused)
        return ResultInvalidParam;
    if (!m_voices[0])
        return ResultInvalidHandle;
    *paused = (m_flags & CHANNEL_PAUSED) != 0;
    return ResultOk;
}

Result ChannelI::setVolume(float volume, bool force) {
    if (!m_voices[0])
        return ResultInvalidHandle;
    volume = std::clamp(volume, 0.0f, 1.0f);
    const bool changed = volume != m_volume;
    m_volume = volume;
    // A silenced channel sends 0 but keeps the new volume in m_volume, so unmuting restores the
    // latest setting and not the one from before the mute.
    const float sent = (m_flags & CHANNEL_SILENCED) ? 0.0f : volume;
    // With several voices and a level matrix, the volume has to be worked into the speaker levels
    // instead of being set on its own.
    const bool byLevels = m_voiceCount > 1 && m_levelMatrix;
    const Result result = EachVoice(m_voices, m_voiceCount, [&](ChannelImpl* voice) {
        return byLevels ? voice->applySpeakerLevels(sent) : voice->setVolume(sent);
    });
    if (result != ResultOk)
        return result;
    // Callers pass force when the volume is the same but mute, mode or distance has changed, which
    // can move the channel in the sorted list.
    return (changed || force) ? updateSort() : ResultOk;
}

Result ChannelI::getVolume(float* volume) const {
    if (!volume)
        return ResultInvalidParam;
    *volume = m_volume;
    return ResultOk;
}

Result ChannelI::setFrequency(float frequency) {
    if (!m_voices[0])
        return ResultInvalidHandle;
    // The range comes from the first voice and applies to the whole channel, so the voices run at
    // one rate.
    frequency = std::clamp(frequency, m_voices[0]->m_minFrequency, m_voices[0]->m_maxFrequency);
    // A change of sign reverses playback. The next sync point then lies on the other side of the
    // position, so the index has to be found again.
    const bool flipped = (frequency < 0.0f) != (m_frequency < 0.0f);
    m_frequency = frequency;
    const Result result = EachVoice(m_voices, m_voiceCount, [frequency](ChannelImpl* voice) {
        return voice->setFrequency(frequency);
    });
    if (flipped && m_syncIndex != SYNC_NONE)
        processSyncPoints(true);
    return result;
}

Result ChannelI::getFrequency(float* frequency) const {
    if (!frequency)
        return ResultInvalidParam;
    *frequency = m_frequency;
    return ResultOk;
}

Result ChannelI::setPan(float pan, bool apply) {
    if (!m_voices[0])
        return ResultInvalidHandle;
    m_pan = std::clamp(pan, -1.0f, 1.0f);
    // Remembers which kind of panning was set last: 0 for pan, 1 for speaker mix, 2 for speaker
    // levels. applyPanMode sends that kind again to new voices.
    m_panMode = 0;
    // For a 3D voice the pan is just stored; setMode sends it once the channel turns 2D.
    if (m_voices[0]->is3D() || !apply)
        return ResultOk;
    // A split sound has one voice for each side: even voices go fully left and odd ones fully
    // right, and the pan is stored without moving them. More than two voices are split only if the
    // sound's channel mask has this bit.
    const bool split = m_voiceCount == 2 || (m_voiceCount > 2 && m_voices[0]->m_sound &&
                                             (m_voices[0]->m_sound->m_channelMask & 0x20000000));
    Result first = ResultOk;
    for (int i = 0; i < m_voiceCount; ++i) {
        if (!m_voices[i])
            continue;
        const float sent = split ? ((i & 1) ? 1.0f : -1.0f) : m_pan;
        const Result result = m_voices[i]->setPan(sent, 0.0f);
        if (first == ResultOk)
            first = result;
    }
    return first;
}

Result ChannelI::setSpeakerMix(const float* levels, bool apply) {
    if (!levels)
        return ResultInvalidParam;
    if (!m_voices[0])
        return ResultInvalidHandle;
    // Mix levels may amplify up to five times, while the matrix in setSpeakerLevels stops at 1.
    for (int i = 0; i < 8; ++i)
        m_speakerMix[i] = std::clamp(levels[i], 0.0f, 5.0f);
    m_panMode = 1;
    if (m_voices[0]->is3D() || !apply)
        return ResultOk;
    const float* mix = m_speakerMix;
    return EachVoice(m_voices, m_voiceCount,
                     [mix](ChannelImpl* voice) { return voice->setSpeakerMix(mix); });
}

// Speakers that exist in each speaker mode; mode 3 takes back left and right as its rear pair.
static bool SpeakerInMode(int mode, int speaker) {
    switch (mode) {
    case 1:
        return speaker == 0;
    case 2:
        return speaker <= 1;
    case 3:
        return speaker <= 1 || speaker == 4 || speaker == 5;
    case 4:
        // Speaker 3 is not part of this mode, so setSpeakerLevels turns it away with
        // ResultInvalidSpeaker.
        return speaker <= 2 || speaker == 4 || speaker == 5;
    case 5:
    case 7:
        return speaker <= 5;
    case 6:
        return speaker <= 7;
    default:
        return false;
    }
}

Result ChannelI::setSpeakerLevels(int speaker, const float* levels, int count, bool apply) {
    if (!m_voices[0] || !m_system)
        return ResultInvalidHandle;
    // A row has m_maxInputChannels entries; a larger count would write into the next speaker's
    // row.
    if (count > m_system->m_maxInputChannels)
        return ResultTooManyChannels;
    if (!levels || count < 0 || speaker < 0 || speaker >= std::max(m_system->m_outputChannels, 8))
        return ResultInvalidParam;
    if (!SpeakerInMode(m_system->m_speakerMode, speaker))
        return ResultInvalidSpeaker;
    // Most plays never need a matrix, so it is taken from the pool on first use and given back by
    // stopInternal.
    if (!m_levelMatrix && m_system->m_speakerLevels.alloc(&m_levelMatrix) != ResultOk)
        return ResultMemory;
    // The matrix keeps one row per output speaker; ids without one are forwarded only.
    const int row = SpeakerRow(m_system->m_speakerMode, speaker);
    // The matrix is stored row by row: with 16 input channels, row 2 and input 1 land at index 33.
    // A negative row skips the loop.
    for (int k = 0; k < count && row >= 0; ++k)
        m_levelMatrix[row * m_system->m_maxInputChannels + k] = std::clamp(levels[k], 0.0f, 1.0f);
    m_panMode = 2;
    if (m_voices[0]->is3D() || !apply)
        return ResultOk;
    return EachVoice(m_voices, m_voiceCount, [&](ChannelImpl* voice) {
        return voice->setSpeakerLevels(speaker, levels, count);
    });
}

Result ChannelI::getSpeakerLevels(int speaker, float* levels, int count) const {
    if (!levels || !m_system || count < 0 || count > m_system->m_maxInputChannels || speaker < 0 ||
        speaker >= 8)
        return ResultInvalidParam;
    // Without a matrix no levels have been set, and the requested ones read as 0.
    for (int k = 0; k < count; ++k)
        levels[k] =
            m_levelMatrix ? m_levelMatrix[speaker * m_system->m_maxInputChannels + k] : 0.0f;
    return ResultOk;
}

Result ChannelI::setMute(bool mute) {
    if (!m_voices[0])
        return ResultInvalidHandle;
    // CHANNEL_MUTED is the channel's own wish and CHANNEL_SILENCED the outcome after the groups
    // are counted in. Unmuting a channel inside a muted group clears the first but leaves the
    // second set.
    m_flags = mute ? (m_flags | CHANNEL_MUTED) : (m_flags & ~CHANNEL_MUTED);
    if (!effectivelyMuted()) {
        m_flags &= ~CHANNEL_SILENCED;
        return setVolume(m_volume, true);
    }
    m_flags |= CHANNEL_SILENCED;
    // The zero goes straight to the voices and not through setVolume, which would overwrite the
    // stored volume needed for unmuting.
    return EachVoice(m_voices, m_voiceCount,
                     [](ChannelImpl* voice) { return voice->setVolume(0.0f); });
}

Result ChannelI::getMute(bool* mute) const {
    if (!mute)
        return ResultInvalidParam;
    *mute = (m_flags & CHANNEL_MUTED) != 0;
    return ResultOk;
}

Result ChannelI::set3DAttributes(const float* position, const float* velocity) {
    if (!m_voices[0])
        return ResultInvalidHandle;
    if (!m_voices[0]->is3D())
        return ResultNot3D;
    // Either pointer may be null to leave that vector as it is. Equal values send nothing to the
    // voices, which is why setMode and restoreState shift the stored position before they call
    // this.
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        if (position && position[i] != m_position3D[i]) {
            m_position3D[i] = position[i];
            changed = true;
        }
        if (velocity && velocity[i] != m_velocity[i]) {
            m_velocity[i] = velocity[i];
            changed = true;
        }
    }
    if (!changed)
        return ResultOk;
    // The flag makes the next update recompute the 3D factors and clears itself there once they
    // have been applied and sorted.
    m_flags |= CHANNEL_3D_CHANGED;
    return EachVoice(m_voices, m_voiceCount, [](ChannelImpl* voice) { return voice->update3D(); });
}

Result ChannelI::set3DMinMaxDistance(float minimum, float maximum) {
    if (!m_voices[0])
        return ResultInvalidHandle;
    if (!m_voices[0]->is3D())
        return ResultNot3D;
    // Written as a negated test so that a NaN, which fails both comparisons, is refused too.
    if (!(minimum >= 0.0f && minimum <= maximum))
        return ResultInvalidParam;
    if (minimum == m_minDistance && maximum == m_maxDistance)
        return ResultOk;
    m_minDistance = minimum;
    m_maxDistance = maximum;
    m_flags |= CHANNEL_3D_CHANGED;
    constexpr uint32_t ROLLOFFS =
        CHANNEL_MODE_LOGROLLOFF | CHANNEL_MODE_LINEARROLLOFF | CHANNEL_MODE_CUSTOMROLLOFF;
    // These roll-offs are computed in compute3D, so the factors and the sort are refreshed here.
    // For other modes the voices take the new distances themselves. The elapsed time of 0 keeps
    // occlusion from moving.
    if (m_voices[0]->m_mode & ROLLOFFS) {
        update(0);
        return setVolume(m_volume, true);
    }
    return EachVoice(m_voices, m_voiceCount,
                     [](ChannelImpl* voice) { return voice->setMinMaxDistance(); });
}

Result ChannelI::set3DOcclusion(float direct, float reverb, bool asTarget) {
    if (!m_voices[0])
        return ResultInvalidHandle;
    m_directOcclusion = std::clamp(direct, 0.0f, 1.0f);
    m_reverbOcclusion = std::clamp(reverb, 0.0f, 1.0f);
    // Setting the targets as well makes the change immediate, with nothing left for update to
    // approach. update passes false to move the current values while the targets stay.
    if (asTarget) {
        m_directTarget = m_directOcclusion;
        m_reverbTarget = m_reverbOcclusion;
    }
    // Feeds getAudibility: a direct occlusion of 0.25 leaves a gain of 0.75.
    m_directGain = 1.0f - m_directOcclusion;
    const float d = m_directOcclusion, r = m_reverbOcclusion;
    const Result result = EachVoice(
        m_voices, m_voiceCount, [d, r](ChannelImpl* voice) { return voice->set3DOcclusion(d, r); });
    if (result != ResultOk)
        return result;
    return updateSort();
}

Result ChannelI::setDelay(int kind, uint32_t high, uint32_t low) {
    switch (kind) {
    case 0:
        // The end delay is in milliseconds, the unit of update's elapsed time, and the low half is
        // not used.
        m_endDelay = high;
        return ResultOk;
    case 1:
        // The cast comes before the shift, since shifting a 32-bit value by 32 is undefined. High
        // 1 and low 2 give 0x100000002.
        m_dspClockStart = (uint64_t(high) << 32) | low;
        break;
    case 2:
        m_dspClockEnd = (uint64_t(high) << 32) | low;
        break;
    default:
        return ResultInvalidParam;
    }
    if (!m_voices[0])
        return ResultOk;
    return EachVoice(m_voices, m_voiceCount, [](ChannelImpl* voice) { return voice->setDelay(); });
}

Result ChannelI::setChannelGroup(ChannelGroupI* group, bool apply) {
    if (!group && m_system)
        group = m_system->m_masterChannelGroup;
    if (m_group && m_groupLink.isEmpty())
        return ResultOk;
    ChannelGroupI* old = m_group;
    // The link and the group's count change together, here and below, so the count matches the
    // length of the list.
    if (old) {
        m_groupLink.removeNode();
        old->m_channelCount--;
    }
    m_group = group;
    if (group) {
        m_groupLink.addBefore(&group->m_channels);
        group->m_channelCount++;
    }
    if (!apply || !m_voices[0])
        return ResultOk;
    Result first = EachVoice(m_voices, m_voiceCount, [old, group](ChannelImpl* voice) {
        return voice->setChannelGroup(old, group);
    });
    // Mute and pause depend on the whole chain of groups, so both are worked out again for the new
    // one. Passing the channel's own flag keeps its own mute setting, and the stored pan and
    // frequency are sent again as well.
    setMute(m_flags & CHANNEL_MUTED);
    reapplyPause();
    if (!m_voices[0]->is3D())
        applyPanMode();
    setFrequency(m_frequency);
    return first;
}

Result ChannelI::applyPanMode() {
    switch (m_panMode) {
    case 1: {
        float mix[8];
        std::copy(m_speakerMix, m_speakerMix + 8, mix);
        return setSpeakerMix(mix);
    }
    case 2:
        if (m_levelMatrix && m_system) {
            const int columns = m_system->m_maxInputChannels;
            // The buffer holds 16 levels, so m_maxInputChannels must not be larger than that.
            float row[16];
            for (int speaker = 0; speaker < 8; ++speaker) {
                const int at = SpeakerRow(m_system->m_speakerMode, speaker);
                if (at < 0)
                    continue;
                // setSpeakerLevels writes to this same matrix row, so it is given a copy to read
                // from.
                std::copy(m_levelMatrix + at * columns, m_levelMatrix + at * columns + columns,
                          row);
                if (const Result result = setSpeakerLevels(speaker, row, columns))
                    return result;
            }
        }
        return ResultOk;
    default:
        return setPan(m_pan);
    }
}

Result ChannelI::isPlaying(bool* playing) {
    if (!playing)
        return ResultInvalidParam;
    *playing = false;
    // The handles differ once a stop has moved the generation on, so the play asked about is over.
    if (m_handle != m_playHandle)
        return ResultChannelStolen;
    if (!m_voices[0] || (m_voices[0]->m_flags & VOICE_STOPPED))
        return ResultOk;
    // One voice that still plays is enough to keep the whole channel playing.
    for (int i = 0; i < m_voiceCount; ++i) {
        bool one = false;
        if (m_voices[i] && m_voices[i]->isPlaying(&one) == ResultOk && one)
            *playing = true;
    }
    if (*playing)
        return ResultOk;
    // The voices are done but the end delay is not, so the channel still counts as playing.
    // Setting the mark here starts the countdown in update.
    if (m_endDelay) {
        m_flags |= CHANNEL_STOP_PENDING;
        *playing = true;
        return ResultOk;
    }
    // Asking has a side effect: a finished channel takes the highest key and moves to the tail of
    // the sorted list, behind those that still play.
    m_sortKey = 0xFFFFFFFF;
    if (m_system) {
        m_sortLink.removeNode();
        m_sortLink.addBefore(&m_system->m_sortedChannels);
    }
    return ResultOk;
}

Result ChannelI::isVirtual(bool* isVirtual) const {
    if (!isVirtual)
        return ResultInvalidParam;
    *isVirtual = false;
    if (!m_voices[0])
        return ResultInvalidHandle;
    return m_voices[0]->isVirtual(isVirtual);
}

Result ChannelI::getAudibility(float* audibility, bool includeFade) const {
    if (!audibility)
        return ResultInvalidParam;
    const float groupVolume = m_group ? m_group->effectiveVolume() : 1.0f;
    // Volume 0.5 in a group at 0.8 gives 0.4, and a 3D voice with a distance factor of 0.5 brings
    // that to 0.2. Distance and cone do not count for 2D voices.
    float a = m_volume * groupVolume;
    if (m_voices[0] && m_voices[0]->is3D())
        a *= m_coneAttenuation * m_distanceAttenuation * m_secondGain * m_directGain;
    // updateSort leaves the fade out, so a channel that starts silent is not turned virtual before
    // it has faded in.
    if (includeFade)
        a *= m_fadeLevel;
    *audibility = a;
    return ResultOk;
}

Result ChannelI::getCurrentSound(SoundI** sound) const {
    if (!sound)
        return ResultInvalidParam;
    // A sample that belongs to another sound answers with that owner, the sound the caller knows.
    const SoundI* sample = m_voices[0] ? m_voices[0]->m_sound : nullptr;
    *sound = sample && sample->m_ownerSound ? sample->m_ownerSound : playedSound();
    return ResultOk;
}

SoundI* ChannelI::playedSound() const {
    SoundI* sample = m_voices[0] ? m_voices[0]->m_sound : nullptr;
    // Sub-samples of a multi-sample answer for their parent.
    if (sample && sample->m_parent && m_voiceCount > 1)
        sample = sample->m_parent;
    return sample;
}

Result ChannelI::getCurrentDsp(DSPI** unit) const {
    if (!unit)
        return ResultInvalidParam;
    *unit = m_voices[0] ? m_voices[0]->m_dsp : nullptr;
    return ResultOk;
}

Result ChannelI::setPosition(uint32_t position, uint32_t unit) {
    if (!m_voices[0])
        return ResultInvalidHandle;
    SoundI* sound = m_voices[0]->m_sound;
    // Positions count from 0, so with a length of 48000 frames 47999 is the last one accepted.
    // Units other than these three are left to the voices to check, and a DSP unit has no length
    // to test against.
    if (sound) {
        uint32_t length = 0;
        const uint32_t plain = unit & ~UNIT_IGNORED_BIT;
        if ((plain == UNIT_MS || plain == UNIT_PCM || plain == UNIT_PCM_BYTES) &&
            sound->getLength(&length, plain) == ResultOk && position >= length)
            return ResultInvalidParam;
    }
    Result result = ResultOk;
    for (int i = 0; i < m_voiceCount; ++i) {
        if (!m_voices[i])
            continue;
        result = m_voices[i]->setPosition(position, unit);
        // ResultInvalidParam from one voice does not end the loop, so the remaining voices still
        // seek. Other errors do end it.
        if (result != ResultOk && result != ResultInvalidParam)
            return result;
    }
    // Moves the sync index to the new position without firing, so the points jumped over stay
    // silent.
    processSyncPoints(true);
    return result;
}

Result ChannelI::getPosition(uint32_t* position, uint32_t unit) const {
    if (!position)
        return ResultInvalidParam;
    if (!m_voices[0])
        return ResultInvalidHandle;
    // Seeks send the same position to each voice, so the first one can answer for the channel.
    return m_voices[0]->getPosition(position, unit);
}

Result ChannelI::getSpectrum(float* values, int count, int channel, int window) const {
    if (!m_voices[0])
        return ResultInvalidHandle;
    return m_voices[0]->getSpectrum(values, count, channel, window);
}

Result ChannelI::setReverbProperties(const ReverbChannelProperties* properties) {
    if (!m_voices[0])
        return ResultInvalidHandle;
    return EachVoice(m_voices, m_voiceCount,
                     [=](ChannelImpl* voice) { return voice->setReverbProperties(properties); });
}

Result ChannelI::getReverbProperties(ReverbChannelProperties* properties) const {
    if (!m_voices[0])
        return ResultInvalidHandle;
    return m_voices[0]->getReverbProperties(properties);
}

Result ChannelI::getWaveData(float* values, int count, int channel) const {
    if (!m_voices[0])
        return ResultInvalidHandle;
    return m_voices[0]->getWaveData(values, count, channel);
}

Result ChannelI::getDspHead(DSPI** unit) const {
    if (!unit)
        return ResultInvalidParam;
    if (!m_voices[0])
        return ResultInvalidHandle;
    return m_voices[0]->getDSPHead(unit);
}

Result ChannelI::setMode(uint32_t mode) {
    if (!m_voices[0])
        return ResultInvalidHandle;
    // Needed to spot a switch between 2D and 3D, since the setters for one kind just store their
    // values while the other is active.
    const bool was3D = m_voices[0]->is3D();
    const Result result = EachVoice(m_voices, m_voiceCount,
                                    [mode](ChannelImpl* voice) { return voice->setMode(mode); });
    const bool now3D = m_voices[0]->is3D();
    constexpr uint32_t ROLLOFFS =
        CHANNEL_MODE_LOGROLLOFF | CHANNEL_MODE_LINEARROLLOFF | CHANNEL_MODE_CUSTOMROLLOFF;
    if ((m_voices[0]->m_mode & CHANNEL_MODE_HARDWARE) && now3D && (mode & ROLLOFFS)) {
        // The library computes this roll-off: the hardware voice hears it through its volume.
        const float position[3] = {m_position3D[0], m_position3D[1], m_position3D[2]};
        const float velocity[3] = {m_velocity[0], m_velocity[1], m_velocity[2]};
        set3DAttributes(position, velocity);
        // The stored position equals itself, so set3DAttributes sees no change and does not raise
        // the flag; without it the update would keep the old factors.
        m_flags |= CHANNEL_3D_CHANGED;
        update(0);
        setVolume(m_volume, true);
    } else if (was3D && !now3D) {
        // Distance and cone no longer count towards audibility, so the channel is sorted again.
        // Pan or speaker levels set during 3D play were only stored and are sent now.
        setVolume(m_volume, true);
        applyPanMode();
    } else if (!was3D && now3D) {
        float nudged[3] = {m_position3D[0], m_position3D[1], m_position3D[2]};
        // Shifts the stored value away from the saved one, so set3DAttributes finds a difference
        // and passes the position to the voices.
        m_position3D[0] += 1.0f;
        set3DAttributes(nudged, nullptr);
    }
    return result;
}

Result ChannelI::getMode(uint32_t* mode) const {
    if (!mode)
        return ResultInvalidParam;
    if (!m_voices[0])
        return ResultInvalidHandle;
    *mode = m_voices[0]->m_mode;
    return ResultOk;
}

Result ChannelI::setLoopCount(int count) {
    if (!m_voices[0])
        return ResultInvalidHandle;
    return EachVoice(m_voices, m_voiceCount,
                     [count](ChannelImpl* voice) { return voice->setLoopCount(count); });
}

Result ChannelI::getLoopCount(int* count) const {
    if (!count)
        return ResultInvalidParam;
    if (!m_voices[0])
        return ResultInvalidHandle;
    *count = m_voices[0]->m_loopCount;
    return ResultOk;
}

Result ChannelI::setLoopPoints(uint32_t start, uint32_t startUnit, uint32_t end, uint32_t endUnit) {
    if (!m_voices[0])
        return ResultInvalidHandle;
    auto known = [](uint32_t unit) {
        return unit == UNIT_MS || unit == UNIT_PCM || unit == UNIT_PCM_BYTES;
    };
    if (!known(startUnit) || !known(endUnit))
        return ResultFormat;
    const SoundI* sound = m_voices[0]->m_sound;
    // A DSP unit has no rate or format to convert with, so it cannot take loop points.
    if (!sound)
        return ResultInvalidParam;
    // Times use the sound's default rate and not the current frequency: 500 ms of a 48000 Hz sound
    // is sample 24000 at whatever speed it plays.
    auto toPcm = [sound](uint32_t value, uint32_t unit) -> uint32_t {
        if (unit == UNIT_MS)
            return MsToSamples(value, sound->m_defaultFrequency);
        if (unit == UNIT_PCM_BYTES) {
            uint32_t samples = 0;
            BytesToSamples(value, sound->m_channels, sound->m_format, &samples);
            return samples;
        }
        return value;
    };
    const uint32_t first = toPcm(start, startUnit), last = toPcm(end, endUnit);
    // The end must lie after the start, so the shortest loop has two samples.
    if (first >= last)
        return ResultInvalidParam;
    // The end point is part of the loop, hence the added 1: points 100 and 199 give a length of
    // 100.
    return EachVoice(m_voices, m_voiceCount, [first, last](ChannelImpl* voice) {
        return voice->setLoopPoints(first, last - first + 1);
    });
}

Result ChannelI::setCallback(int type, ChannelCallback callback, void* user) {
    if (type < 0 || type > 2)
        return ResultInvalidParam;
    // A null callback removes the old one. A stop that clears callbacks drops all three types, so
    // they have to be set again for the next play.
    m_callbacks[type] = callback;
    m_callbackUser[type] = user;
    return ResultOk;
}

Result ChannelI::addDsp(DSPI* unit) {
    if (!unit)
        return ResultInvalidParam;
    DSPI* head = nullptr;
    if (const Result result = getDspHead(&head))
        return result;
    int inputs = 0;
    head->getInputCount(&inputs, true);
    // The new unit goes between the head and its one input. With several inputs there is no single
    // link to open.
    if (inputs > 1)
        return ResultDspTooManyInputs;
    DSPI* old = nullptr;
    if (inputs == 1) {
        // The old input is remembered before the link is cut, because it has to be hung behind the
        // new unit.
        head->getInput(0, &old, nullptr, true);
        head->disconnectFrom(old);
    }
    if (const Result result = head->addInput(unit, nullptr))
        return result;
    if (old) {
        // The new unit may already have inserted units behind it. The walk goes to the last of
        // them, so head and old become head, unit, its inserted units, then old.
        DSPI* last = unit;
        DSPI* next = nullptr;
        while (last->getInput(0, &next, nullptr, true) == ResultOk && next &&
               (next->flags() & DSP_INSERTED))
            last = next;
        if (const Result result = last->addInput(old, nullptr))
            return result;
    }
    unit->setActive(true);
    unit->setFlags(DSP_INSERTED, 0);
    m_flags |= CHANNEL_DSP_ADDED;
    return ResultOk;
}

Result ChannelI::updateSort() {
    if (m_flags & CHANNEL_NOT_RESUMED)
        return ResultOk;
    if (!m_system)
        return ResultInvalidHandle;
    float audibility = 0.0f;
    getAudibility(&audibility, false);
    // Virtual play needs both an audibility at or below the system's limit and the init flag that
    // allows it.
    bool wish =
        audibility <= m_system->m_virtualVolume && (m_system->m_initFlags & INIT_VIRTUAL_VOLUME);
    // With the direct path fully blocked but the reverb path open the channel can still be heard
    // through the reverb, so it keeps its real voices.
    if ((1.0f - m_directOcclusion) == 0.0f && (1.0f - m_reverbOcclusion) > 0.0f)
        wish = false;
    if (const Result result = goVirtual(wish))
        return result;
    // A lower key means more important. Priority 128 at audibility 0.5 gives 128128 - 500 + 1000 =
    // 128628. For audibilities from 0 to 1 each priority spans 1001 keys, so a loud channel cannot
    // overtake one of a better priority.
    const uint32_t key = uint32_t(m_priority * 1001 - int(std::trunc(audibility * 1000.0f)) + 1000);
    // The link is tested too, since a channel can hold the right key without being in the list.
    if (key == m_sortKey && !m_sortLink.isEmpty())
        return ResultOk;
    m_sortKey = key;
    m_sortLink.removeNode();
    // The list is circular and ascends by key, and its head has no owner, so the walk stops there.
    // Passing equal keys puts this channel behind older ones of the same rank.
    LinkedListNode* node = m_system->m_sortedChannels.next;
    while (node != &m_system->m_sortedChannels &&
           static_cast<ChannelI*>(node->owner)->m_sortKey <= key)
        node = node->next;
    m_sortLink.addBefore(node);
    return ResultOk;
}

Result ChannelI::goVirtual(bool wish) {
    // Becoming audible just clears the wish here; no real voices are attached at this point.
    if (!wish) {
        m_flags &= ~CHANNEL_WANTS_VIRTUAL;
        return ResultOk;
    }
    if (m_flags & CHANNEL_WANTS_VIRTUAL)
        return ResultOk;
    bool already = false;
    isVirtual(&already);
    // Set before the swap, so later sorts of a channel that is still quiet return above instead of
    // allocating another emulated voice.
    m_flags |= CHANNEL_WANTS_VIRTUAL;
    if (already || !m_voices[0] || !m_system || !m_system->m_emulatedOutput ||
        !m_system->m_emulatedOutput->pool())
        return ResultOk;
    // One emulated voice replaces however many real ones the channel had, since it tracks the play
    // without mixing it.
    ChannelImpl* emulated = nullptr;
    if (const Result result =
            m_system->m_emulatedOutput->pool()->allocate(&emulated, -1, 1, nullptr, false))
        return result;
    // Read now because switchVoices clears the flag on its way out.
    const bool notResumed = (m_flags & CHANNEL_NOT_RESUMED) != 0;
    if (const Result result = switchVoices(&emulated, 1))
        return result;
    if (notResumed)
        m_flags |= CHANNEL_STARTED_VIRTUAL;
    return ResultOk;
}

Result ChannelI::switchVoices(ChannelImpl* const* voices, int count) {
    ChannelState state = {};
    // Has to come before the stop, which takes away the position, the sound and the level matrix.
    captureState(&state);
    ChannelGroupI* group = m_group;
    StopSwitches keep;
    keep.resetGeneration = keep.fireSyncPoints = keep.clearCallbacks = false;
    keep.endCallback = keep.leaveGroup = false;
    stopInternal(keep);
    attachVoicesFor(state.sound, voices, count);
    // Started paused and without defaults: the channel keeps its volume, frequency and 3D values,
    // and nothing is heard before the state is restored.
    const Result played = state.sound ? play(state.sound, true, false, false)
                                      : playDsp(state.dsp, true, false, false);
    if (played != ResultOk)
        return played;
    setChannelGroup(group, true);
    restoreState(state);
    // While the flag was set, the sorts and updates inside restoreState did nothing. It is cleared
    // by hand so that setPaused does not treat this as the first resume and sort again.
    m_flags &= ~CHANNEL_NOT_RESUMED;
    return setPaused(state.paused);
}

Result ChannelI::captureState(ChannelState* state) const {
    *state = {};
    state->haveLevels = m_levelMatrix != nullptr;
    // The copy is limited to the 128 levels that the state can hold.
    if (m_levelMatrix && m_system)
        std::copy(m_levelMatrix,
                  m_levelMatrix +
                      std::min(8 * 16, m_system->m_outputChannels * m_system->m_maxInputChannels),
                  state->levels);
    getPosition(&state->position, UNIT_PCM);
    if (m_voices[0]) {
        state->loopStart = m_voices[0]->m_loopStart;
        // The end is stored as the last sample of the loop: start 100 and length 100 give 199.
        // restoreState adds the 1 back.
        state->loopEnd = m_voices[0]->m_loopStart + m_voices[0]->m_loopLength - 1;
        state->loopCount = m_voices[0]->m_loopCount;
        state->mode = m_voices[0]->m_mode;
        state->dsp = m_voices[0]->m_dsp;
    }
    // For several voices this is the parent sound, so the replay can pick a sample for each new
    // voice again.
    state->sound = playedSound();
    state->mute = (m_flags & CHANNEL_MUTED) != 0;
    state->paused = (m_flags & CHANNEL_PAUSED) != 0;
    return ResultOk;
}

Result ChannelI::restoreState(const ChannelState& state) {
    // The mode goes first, since it decides whether the new voices are 3D and so which of the
    // later settings reach them.
    setMode(state.mode);
    setVolume(m_volume, true);
    setFrequency(m_frequency);
    if (state.haveLevels && m_system) {
        // stopInternal gave the old matrix back, so a new one is filled here before applyPanMode
        // reads it.
        if (!m_levelMatrix)
            m_system->m_speakerLevels.alloc(&m_levelMatrix);
        if (m_levelMatrix)
            std::copy(state.levels,
                      state.levels + std::min(8 * 16, m_system->m_outputChannels *
                                                          m_system->m_maxInputChannels),
                      m_levelMatrix);
    }
    if (!m_voices[0]->is3D())
        applyPanMode();
    if (m_voices[0]->is3D()) {
        float position[3] = {m_position3D[0], m_position3D[1], m_position3D[2]};
        m_position3D[0] += 1.0f; // forces the voices to take the position again
        set3DAttributes(position, nullptr);
    }
    EachVoice(m_voices, m_voiceCount, [](ChannelImpl* voice) { return voice->setDelay(); });
    for (int i = 0; i < m_voiceCount; ++i)
        if (m_voices[i]) {
            // A unit has no loop points to convert, but loop count and position are restored for
            // it as well. The position comes last, when the loop is already in place.
            if (state.sound)
                m_voices[i]->setLoopPoints(state.loopStart, state.loopEnd - state.loopStart + 1);
            m_voices[i]->setLoopCount(state.loopCount);
            m_voices[i]->setPosition(state.position, UNIT_PCM);
        }
    // Works out the silenced flag again from the channel and its groups, and sends 0 or the stored
    // volume to the new voices.
    setMute(state.mute);
    bool isVirtualNow = false;
    isVirtual(&isVirtualNow);
    // Tells the caller which way the swap went: the last argument is true if the channel now runs
    // on an emulated voice.
    if (m_callbacks[CALLBACK_VIRTUAL])
        m_callbacks[CALLBACK_VIRTUAL](m_handle, CALLBACK_VIRTUAL, 0,
                                      m_callbackUser[CALLBACK_VIRTUAL], isVirtualNow);
    return update(0);
}

SoundI* ChannelI::syncSound() const {
    // Sync points are read from the first voice's own sample, even where playedSound would answer
    // with the parent.
    return m_voices[0] ? m_voices[0]->m_sound : nullptr;
}

void ChannelI::fireSyncPoint(int index) {
    if (m_callbacks[CALLBACK_SYNCPOINT])
        m_callbacks[CALLBACK_SYNCPOINT](m_handle, CALLBACK_SYNCPOINT, 0,
                                        m_callbackUser[CALLBACK_SYNCPOINT], index);
}

Result ChannelI::processSyncPoints(bool resync) {
    // m_syncIndex is the next point to fire in the current direction, and the list has to ascend
    // by offset. A resync just places the index; otherwise the points passed since m_lastPosition
    // fire.
    SoundI* sound = syncSound();
    int count = 0;
    if (!sound || sound->getNumSyncPoints(&count) != ResultOk || count <= 0)
        return ResultOk;
    if (m_syncIndex == SYNC_NONE)
        m_syncIndex = 0;
    uint32_t position = 0;
    if (getPosition(&position, UNIT_PCM) != ResultOk)
        return ResultOk;
    auto offsetOf = [sound](int index) {
        SyncPoint* point = nullptr;
        sound->getSyncPoint(index, &point);
        return point ? point->offset : 0u;
    };
    const bool backward = m_frequency < 0.0f;
    if (resync) {
        // Finds the first point at or after the position. A point exactly at the position is still
        // to come and fires once playback has moved past it.
        if (!backward) {
            m_syncIndex = 0;
            while (m_syncIndex < count && offsetOf(m_syncIndex) < position)
                ++m_syncIndex;
        } else {
            m_syncIndex = count - 1;
            while (m_syncIndex >= 0 && offsetOf(m_syncIndex) > position)
                --m_syncIndex;
        }
        m_lastPosition = position;
        return ResultOk;
    }
    if (!backward) {
        // With points at 40 and 950, a move from 900 to 50 fires 950 first, then starts over and
        // fires 40.
        if (position < m_lastPosition) { // looped: the rest of the list, then from its start
            for (; m_syncIndex < count; ++m_syncIndex)
                fireSyncPoint(m_syncIndex);
            m_syncIndex = 0;
        }
        for (; m_syncIndex < count && offsetOf(m_syncIndex) < position; ++m_syncIndex)
            fireSyncPoint(m_syncIndex);
    } else {
        // Forward play can leave the index one past the end, which would be no valid point when
        // playing backward.
        if (m_syncIndex >= count)
            m_syncIndex = count - 1;
        // Backward play has looped when the position jumps up: the points left towards the start
        // fire first, then the list goes on from its end.
        if (position > m_lastPosition) {
            for (; m_syncIndex >= 0; --m_syncIndex)
                fireSyncPoint(m_syncIndex);
            m_syncIndex = count - 1;
        }
        for (; m_syncIndex >= 0 && offsetOf(m_syncIndex) > position; --m_syncIndex)
            fireSyncPoint(m_syncIndex);
    }
    m_lastPosition = position;
    return ResultOk;
}

Result ChannelI::compute3D(uint32_t elapsed) {
    if (!m_system)
        return ResultOk;
    SystemI& system = *m_system;
    for (int v = 0; v < m_voiceCount; ++v) {
        ChannelImpl* voice = m_voices[v];
        if (!voice || !voice->is3D())
            continue;
        for (int l = 0; l < system.m_listenerCount; ++l) {
            Listener listener = {};
            system.getListener(l, &listener);
            // With neither channel nor listener moved the stored factors are still right.
            if (!(m_flags & CHANNEL_3D_CHANGED) && !listener.moved)
                return ResultOk;
            const float doppler = system.m_dopplerScale * m_dopplerLevel;
            const bool headRelative = (voice->m_mode & CHANNEL_MODE_HEADRELATIVE) != 0;
            // Vector from the listener to the sound. A head-relative position is already measured
            // from the listener, so nothing is subtracted.
            float relative[3];
            for (int i = 0; i < 3; ++i)
                relative[i] = m_position3D[i] - (headRelative ? 0.0f : listener.position[i]);
            if (system.m_initFlags & INIT_RIGHT_HANDED)
                relative[2] = -relative[2];
            const float d = Length3(relative);
            // At such a distance the factors of the last update are kept.
            if (d >= 1e9f)
                continue;
            m_distance = d;
            float g = 1.0f;
            if (voice->m_mode & CHANNEL_MODE_CUSTOMROLLOFF) {
                const float* p = m_rolloffPoints;
                const int n = m_rolloffCount;
                // Points are triples that start with distance and gain, sorted by distance; the
                // third value is not read. With (10, 0.5) and (20, 0), distance 15 gives 0.25.
                // From the last point on, the gain stays at that point's value.
                if (p && n > 0) {
                    if (d >= p[(n - 1) * 3]) {
                        g = p[(n - 1) * 3 + 1];
                    } else {
                        int i = 0;
                        while (i < n - 1 && d >= p[(i + 1) * 3])
                            ++i;
                        // Before the first point the line runs from gain 1 at distance 0, so with
                        // the first point at (10, 0.5) distance 5 gives 0.75. This also covers a
                        // list of one point, where there is no next one to read.
                        const float d0 = (i == 0 && d < p[0]) ? 0.0f : p[i * 3];
                        const float v0 = (i == 0 && d < p[0]) ? 1.0f : p[i * 3 + 1];
                        const float d1 = (i == 0 && d < p[0]) ? p[0] : p[(i + 1) * 3];
                        const float v1 = (i == 0 && d < p[0]) ? p[1] : p[(i + 1) * 3 + 1];
                        // Two points at the same distance form a step; the later gain is taken,
                        // which avoids a division by zero.
                        g = d1 > d0 ? v0 + (v1 - v0) * (d - d0) / (d1 - d0) : v1;
                    }
                }
            } else {
                float clamped = std::clamp(d, m_minDistance, m_maxDistance);
                if (voice->m_mode & CHANNEL_MODE_LINEARROLLOFF) {
                    // Linear roll-off from 1 at the minimum to 0 at the maximum: with 1 and 11,
                    // distance 6 gives 0.5. Equal limits leave no slope, so the gain stays 1.
                    g = m_maxDistance == m_minDistance
                            ? 1.0f
                            : (m_maxDistance - clamped) / (m_maxDistance - m_minDistance);
                } else {
                    // The scale stretches just the part beyond the minimum. With minimum 1,
                    // distance 3 and scale 2 the effective distance is 5 and the gain 0.2, where
                    // scale 1 gives a third.
                    if (clamped > m_minDistance && system.m_rolloffScale != 1.0f)
                        clamped = m_minDistance + system.m_rolloffScale * (clamped - m_minDistance);
                    // The floor avoids a division by zero when the minimum distance is 0.
                    g = m_minDistance / std::max(clamped, 1e-6f);
                }
            }
            g = std::clamp(g, 0.0f, 1.0f);
            float c = m_coneAttenuation;
            if (m_coneInside < 360.0f || m_coneOutside < 360.0f) {
                float a = 0.0f;
                // At distance 0 there is no direction, so the angle stays 0 and the listener
                // counts as in front of the sound.
                if (d != 0.0f) {
                    float orientation[3] = {m_coneOrientation[0], m_coneOrientation[1],
                                            m_coneOrientation[2]};
                    if (system.m_initFlags & INIT_RIGHT_HANDED)
                        orientation[2] = -orientation[2];
                    // Cosine of the angle between the sound's orientation and the way to the
                    // listener; the minus turns the vector round. The orientation should have
                    // length 1, and the clamp catches rounding errors.
                    const float k =
                        std::clamp(-(orientation[0] * relative[0] + orientation[1] * relative[1] +
                                     orientation[2] * relative[2]) /
                                       d,
                                   -1.0f, 1.0f);
                    // Maps the cosine in a straight line instead of taking the arc cosine:
                    // straight ahead gives 0, sideways 180 and behind 360.
                    a = (1.0f - k) * 180.0f;
                }
                if (a < m_coneInside)
                    c = 1.0f;
                else if (a >= m_coneOutside)
                    c = m_coneOutsideVolume;
                else {
                    // Blends from full volume to the outside volume. Inside 90, outside 270,
                    // outside volume 0.2 and an angle of 180 give 0.6. The outer angle is larger
                    // than the inner one on this branch, so the divisor is not 0.
                    const float f = (a - m_coneInside) / (m_coneOutside - m_coneInside);
                    c = f * m_coneOutsideVolume + (1.0f - f);
                }
            }
            float p = m_dopplerFactor;
            if (doppler > 0.0f && system.m_listenerCount == 1) {
                // Milliseconds become seconds. A time of 0 or over one second counts as one
                // second, so update(0) does not divide by zero.
                const float t = (elapsed >= 1 && elapsed <= 1000) ? float(elapsed) / 1000.0f : 1.0f;
                // The distance one step ago is worked back from the velocities and not from stored
                // positions, so a sudden jump makes no pitch change. The z axis is not flipped, as
                // its sign does not alter a length.
                float previous[3];
                for (int i = 0; i < 3; ++i) {
                    const float channelBefore = m_position3D[i] - t * m_velocity[i];
                    previous[i] =
                        headRelative
                            ? channelBefore
                            : channelBefore - (listener.position[i] - t * listener.velocity[i]);
                }
                const float before = Length3(previous);
                const float speed = system.m_distanceFactor * 340.0f;
                // Moving away at 34 units per second with both factors at 1 gives 306 / 340 = 0.9;
                // coming closer at that speed gives 1.1. The next line keeps the factor positive
                // for sounds faster than their own waves.
                p = (speed - (d - before) / t * doppler) / speed;
                p = std::max(p, 1e-6f);
            }
            m_distanceAttenuation = g;
            m_coneAttenuation = c;
            m_dopplerFactor = p;
        }
    }
    return ResultOk;
}

Result ChannelI::update(uint32_t elapsed) {
    // The 3D flag stays set on this path, so a position given before the first resume is applied
    // by the update that setPaused makes.
    if (m_flags & CHANNEL_NOT_RESUMED)
        return ResultOk;
    if (!m_voices[0])
        return ResultInvalidHandle;
    bool firstPaused = false;
    m_voices[0]->getPaused(&firstPaused);
    // Occlusion belongs to the channel, so the first 3D voice that allows it triggers one step for
    // all voices and the loop ends.
    for (int v = 0; v < m_voiceCount; ++v) {
        ChannelImpl* voice = m_voices[v];
        if (!voice || !voice->is3D() || (voice->m_mode & CHANNEL_MODE_NO_OCCLUSION))
            continue;
        if ((m_directOcclusion == m_directTarget && m_reverbOcclusion == m_reverbTarget) ||
            !elapsed)
            break;
        // A full change takes 500 ms; a paused voice takes its target at once.
        const float step = firstPaused ? 2.0f : float(elapsed) * 0.002f;
        // The minimum and maximum stop the step at the target: from 0.5 towards 0.52 a step of
        // 0.04 ends at 0.52.
        auto toward = [step](float current, float target) {
            return current < target ? std::min(target, current + step)
                                    : std::max(target, current - step);
        };
        set3DOcclusion(toward(m_directOcclusion, m_directTarget),
                       toward(m_reverbOcclusion, m_reverbTarget), false);
        break;
    }
    // The delay runs down only after a stop has been asked for or the voices have ended, and it
    // stops at 0 instead of wrapping.
    if (m_flags & CHANNEL_STOP_PENDING)
        m_endDelay = m_endDelay > elapsed ? m_endDelay - elapsed : 0;
    // Has to run before apply3D below, so that the voices can be given this update's factors and
    // not the last ones.
    compute3D(elapsed);
    Listener listener = {};
    if (m_system)
        m_system->getListener(0, &listener);
    const bool moved = (m_flags & CHANNEL_3D_CHANGED) || listener.moved;
    for (int v = 0; v < m_voiceCount; ++v)
        if (m_voices[v] && m_voices[v]->is3D() && moved) {
            m_voices[v]->apply3D();
            m_voices[v]->update3D();
        }
    processSyncPoints(false);
    // Tested after the sync points, because one of their callbacks may have stopped the channel.
    if (firstVoiceStopped())
        return ResultOk;
    for (int v = 0; v < m_voiceCount; ++v)
        if (m_voices[v])
            m_voices[v]->updateVirtual(elapsed);
    if (moved) {
        const Result result = updateSort();
        // Cleared at the very end, since compute3D and the voice loop above both still need the
        // flag.
        m_flags &= ~CHANNEL_3D_CHANGED;
        return result;
    }
    return ResultOk;
}

} // namespace Smx
