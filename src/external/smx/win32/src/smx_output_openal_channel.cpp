// The OpenAL output's voices and samples. A voice renders with the library's own units into
// 16-bit mono blocks, one OpenAL source per channel it plays, and OpenAL places the sources
// and applies EAX. Sources are borrowed from the output while the voice plays; postMix is
// the only place blocks are queued, always under the system's DSP lock.
#include "external/smx/win32/src/smx_output_openal.h"

#include "base/rtl/bytes.h"
#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_channel_software.h"
#include "external/smx/src/smx_codec.h"
#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_dspresampler.h"
#include "external/smx/src/smx_dspwavetable.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_group.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_pcm.h"
#include "external/smx/src/smx_reverb.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_string.h"
#include "external/smx/src/smx_system.h"
#include "external/smx/win32/src/smx_eax.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Smx {

namespace {

constexpr float PI = 3.14159265358979f;
// Both takeSources() and stream() hold to this limit, one below the room in m_sources and m_names.
constexpr int MAX_STREAMED_SOURCES = 15;
// Keeps log10 away from zero in Millibels(): log10(0.00001) is -5, and 2000 times that is the
// -10000 of SILENT, so a level of 0 ends up at the same floor as a speaker switched off.
constexpr float MIN_LEVEL = 0.00001f;
constexpr float MIN_PITCH = 0.0001f; // OpenAL refuses a pitch of 0
constexpr int32_t SILENT = -10000;
// Two mode bits, 0x400 and 0x20. customPlacement() compares the masked mode with the whole value,
// so one of them alone does not count.
constexpr uint32_t MODE_LIBRARY_PLACED = 0x420;
// The union of the four INSTANCE_FLAGS: 0x08 + 0x10 + 0x20 + 0x40 = 0x78. Change both together,
// since the slot list is built from the single bits and the record is cleared of them with this
// mask.
constexpr uint32_t SLOT_FLAGS = 0x78;
constexpr uint32_t INSTANCE_FLAGS[4] = {0x08, 0x10, 0x20, 0x40};
constexpr uint32_t SLOT_LIST_BYTES = 32; // two effect-slot GUIDs
constexpr int SPEAKERS = 8;
// EAX 5's speaker ids by the library's speaker order: front left, front right, centre,
// low frequency, back left, back right, side left, side right.
constexpr int32_t EAX5_SPEAKER_IDS[SPEAKERS] = {1, 3, 2, 9, 7, 5, 8, 4};

// Fixed 2-D places by channel, in front of the listener at 30 degrees, behind, and beside.
constexpr float FRONT_LEFT[3] = {-0.5f, 0.0f, -0.866f};
constexpr float FRONT_RIGHT[3] = {0.5f, 0.0f, -0.866f};
constexpr float BACK_LEFT[3] = {-0.5f, 0.0f, 0.866f};
constexpr float BACK_RIGHT[3] = {0.5f, 0.0f, 0.866f};
constexpr float CENTRE[3] = {0.0f, 0.0f, -1.0f};
// A source placed on the listener has no direction. PLACES_SURROUND uses it for the low-frequency
// channel, and start() for a voice with a single source.
constexpr float ORIGIN[3] = {0.0f, 0.0f, 0.0f};
constexpr float SIDE_LEFT[3] = {-1.0f, 0.0f, 0.0f};
constexpr float SIDE_RIGHT[3] = {1.0f, 0.0f, 0.0f};
const float* const PLACES_QUAD[4] = {FRONT_LEFT, FRONT_RIGHT, BACK_LEFT, BACK_RIGHT};
// In the library's speaker order, so 2, 6 and 8 sources can share the table by reading its first
// entries. Four sources need the quad table, because entry 2 here is the centre and not back left.
const float* const PLACES_SURROUND[8] = {FRONT_LEFT, FRONT_RIGHT, CENTRE,    ORIGIN,
                                         BACK_LEFT,  BACK_RIGHT,  SIDE_LEFT, SIDE_RIGHT};

// How far each source of an n-source 3-D voice turns, in parts of the channel's spread.
constexpr float SPREAD_FACTORS[9][8] = {
    {},
    {},
    {-0.5f, 0.5f},
    {},
    {-0.5f, 0.5f, 0, 0},
    {},
    {-0.25f, 0.25f, 0, 0, -0.5f, 0.5f},
    {},
    {-0.17f, 0.17f, 0, 0, -0.5f, 0.5f, -0.33f, 0.33f},
};

// Caps the sources a voice takes. Modes without a case of their own count as two speakers. The
// largest answer, 8, also keeps source indices inside PLACES_SURROUND.
int SpeakerCount(int speakerMode) {
    switch (speakerMode) {
    case SPEAKERMODE_MONO:
        return 1;
    case SPEAKERMODE_QUAD:
        return 4;
    case SPEAKERMODE_5POINT1:
        return 6;
    case SPEAKERMODE_7POINT1:
        return 8;
    default:
        return 2;
    }
}

// Hundredths of a decibel, cut towards zero: 1.0 gives 0, 0.5 gives -602, and 0 or a negative
// level is raised to MIN_LEVEL first. Levels above 1 come out positive.
int32_t Millibels(float level) {
    return int32_t(2000.0f * std::log10(std::max(level, MIN_LEVEL)));
}

// OpenAL's coordinates are right-handed; the library's are left-handed unless told otherwise.
float ZSign(const SystemI* system) {
    // Multiplies z on the way to OpenAL. Without a system the left-handed default applies and z is
    // mirrored.
    return system && (system->m_initFlags & INIT_RIGHT_HANDED) ? 1.0f : -1.0f;
}

// v turned by angle radians about the unit axis k.
void Rotate(const float* v, const float* k, float angle, float* out) {
    // Rodrigues' formula, which holds only while k has length 1. In OpenAL's axes a positive angle
    // about up (0, 1, 0) turns the forward vector (0, 0, -1) to the left: at 90 degrees the cross
    // product gives (-1, 0, 0).
    const float c = std::cos(angle), s = std::sin(angle);
    const float dot = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const float cross[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2],
                            k[0] * v[1] - k[1] * v[0]};
    for (int i = 0; i < 3; ++i)
        out[i] = v[i] * c + cross[i] * s + k[i] * dot * (1.0f - c);
}

// A zero vector is left as it is and reported with false, so nothing is divided by zero.
// update3D() relies on both: a source right on the listener keeps a zero offset, and a zero up
// vector switches the spread off.
bool Normalise(float* v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length <= 0.0f)
        return false;
    for (int i = 0; i < 3; ++i)
        v[i] /= length;
    return true;
}

// Levels other than EAX 5 get the EAX 4 table. setReverbProperties() also asks for EAX 2 and 3,
// but the list it fills then is not sent.
const AudioGuid* SlotsOf(int eax) {
    return eax == OPENAL_EAX5 ? EAX5_SLOTS : EAX4_SLOTS;
}

} // namespace

// Reads m_data without a check, so a method using it must have ruled out a null m_data first.
#define AL(name) OPENAL_CALL(m_data, name)

Result OpenALChannel::init(int index, SystemI* system, Output* output, DSPI* groupUnit) {
    if (const Result result = ChannelImpl::init(index, system, output, groupUnit))
        return result;
    // The head and the wave table are built only when missing, so a repeated init keeps the units
    // it has. close() clears the pointers, after which init builds them anew.
    if (!m_head) {
        DSPUnitDescription head = {};
        FmStrcpy(head.name, "SMX Channel DSPHead Unit");
        head.version = 0x00010100;
        head.kind = DSPKIND_FILTER;
        head.sampleFormat = FORMAT_PCMFLOAT;
        if (const Result result = DspCreate(system, &head, &m_head))
            return result;
        m_head->setIdle(true, true);
    }
    if (!m_waveTable)
        if (const Result result = VoiceCreateWaveTable(this, 0, FORMAT_PCMFLOAT, &m_waveTable))
            return result;
    // The buffers are sized from the output's block length, so that must be known before a voice
    // is initialised. With a length of 0 no buffers are made, and stream() then returns without
    // doing anything.
    const uint32_t length = m_data ? m_data->blockLength : 0;
    if (!m_pcm && length)
        m_pcm = static_cast<int16_t*>(Pool().AllocZeroed(length * uint32_t(sizeof(int16_t))));
    // The head hands back as many channels as the voice has sources, whatever the sound has:
    // room for all of them, not for one.
    if (!m_floats && length)
        m_floats = static_cast<float*>(
            Pool().AllocZeroed(length * uint32_t(OPENAL_VOICE_RECORDS * sizeof(float))));
    if (length && (!m_pcm || !m_floats))
        return ResultMemory;
    // Makes the permitted range symmetric around zero. OpenAL is given only the magnitude, see
    // setFrequency().
    m_minFrequency = -m_maxFrequency;
    return ResultOk;
}

Result OpenALChannel::close() {
    ChannelImpl::close();
    for (DSPI* unit : {m_head, static_cast<DSPI*>(m_waveTable)})
        if (unit)
            unit->release(true);
    m_head = nullptr;
    m_waveTable = nullptr;
    for (void* block : {static_cast<void*>(m_pcm), static_cast<void*>(m_floats)})
        if (block)
            Pool().Free(block);
    m_pcm = nullptr;
    m_floats = nullptr;
    return ResultOk;
}

uint32_t OpenALChannel::sourceName(int index) const {
    return index >= 0 && index < m_sourceCount ? m_names[index] : 0;
}

// As many free sources of the output as the speakers can tell apart and the sound has.
Result OpenALChannel::takeSources(int channels) {
    if (!m_data || !m_system)
        return ResultUninitialized;
    // The smaller of speakers and channels: six channels on stereo speakers take 2 sources, a mono
    // sound on 7.1 takes 1. A channel count of 0 still takes one source.
    const int wanted = std::clamp(std::min(SpeakerCount(m_system->m_speakerMode), channels), 1,
                                  MAX_STREAMED_SOURCES);
    // Gives back sources from an earlier start and sets m_sourceCount to 0, from which the loop
    // below counts. It comes before the guard because freeSources() takes the same lock itself.
    freeSources();
    CritGuard guard(m_system->m_dspLock);
    // Voices may borrow only the records below firstMixSource. The lock keeps the search and the
    // inUse marks together, so two voices cannot take the same record.
    for (int i = 0; i < m_data->firstMixSource && m_sourceCount < wanted; ++i) {
        OpenALSource& source = m_data->sources[i];
        if (source.inUse)
            continue;
        source.inUse = true;
        m_sources[m_sourceCount] = &source;
        m_names[m_sourceCount++] = source.name;
    }
    // All or nothing: a voice that finds fewer free sources than it wants hands back those it took
    // and reports that no channel is free.
    if (m_sourceCount == wanted)
        return ResultOk;
    guard.leave();
    freeSources();
    return ResultNoFreeChannel;
}

void OpenALChannel::freeSources() {
    if (!m_sourceCount || !m_data)
        return;
    // The lock keeps the mix from streaming into sources that are halfway through being returned.
    // It may be entered without a system, in which case the guard has no lock to hold.
    CritGuard guard(m_system ? m_system->m_dspLock : nullptr);
    // The stop must come before the buffer is set to 0: OpenAL refuses to change the buffer of a
    // playing or paused source. Setting 0 empties the whole queue, so the record's buffers are
    // free to be filled again by the next borrower.
    AL(SourceStopv)(m_sourceCount, m_names);
    for (int i = 0; i < m_sourceCount; ++i) {
        AL(Sourcei)(m_names[i], AUDIO_AL_BUFFER, 0);
        m_sources[i]->inUse = false;
        m_sources[i] = nullptr;
        m_names[i] = 0;
    }
    m_sourceCount = 0;
}

Result OpenALChannel::startSound() {
    if (!m_output || !m_data)
        return ResultUninitialized;
    if (!m_sound || !m_waveTable || !m_head)
        return ResultInvalidParam;
    // Compressed samples would need codec units in the voice; none is offered.
    if (m_mode & CHANNEL_MODE_COMPRESSED)
        return ResultFormat;
    if (const Result result = ChannelImpl::startSound())
        return result;
    // The head outlives single sounds, so whatever fed it for the last one is detached before the
    // wave table is connected.
    if (const Result result = m_head->disconnectFrom(nullptr))
        return result;
    if (const Result result = m_head->addInput(m_waveTable, nullptr))
        return result;
    ChannelImpl::setLoopPoints(m_sound->m_loopStart, m_sound->m_loopLength);
    m_waveTable->start(this, m_sound);
    if (const Result result = takeSources(m_sound->m_channels))
        return result;
    // Tells stream() to fill the buffers named in the source records, since a new source has
    // nothing queued that could be unqueued.
    m_firstFill = true;
    if (const Result result = setupEax())
        return result;
    // The wave table keeps to the sound's own rate. Changes of frequency are made by OpenAL's
    // pitch, which setFrequency() works out against this same rate, so altering one without the
    // other would shift the pitch twice.
    m_waveTable->setFrequency(m_sound->m_defaultFrequency);
    for (DSPI* unit : {m_head, static_cast<DSPI*>(m_waveTable)}) {
        // Clearing idle matters to unitEnded(), which would otherwise take the sound for finished.
        // The units stay inactive here, and start() activates them once the sources have been
        // placed.
        unit->setIdle(false, false);
        unit->setActive(false);
    }
    return ResultOk;
}

Result OpenALChannel::startDSP(DSPI* unit) {
    if (!m_output || !m_data)
        return ResultUninitialized;
    if (!unit || !m_head)
        return ResultInvalidParam;
    if (const Result result = ChannelImpl::startDSP(unit))
        return result;
    if (const Result result = VoiceCreateResampler(this, &m_resampler))
        return result;
    if (const Result result = m_head->disconnectFrom(nullptr))
        return result;
    if (const Result result = m_head->addInput(m_resampler, nullptr))
        return result;
    if (const Result result = m_resampler->addInput(unit, nullptr))
        return result;
    // The resampler, not the unit, carries length and loop, and it is also what unitEnded() asks
    // for the end of such a voice.
    m_resampler->setPlayRegion(m_length, m_loopStart, m_loopLength, m_loopCount, m_mode);
    if (const Result result = takeSources(sourceChannels()))
        return result;
    m_firstFill = true;
    if (const Result result = setupEax())
        return result;
    // The mix rate stands unless the unit reports a default of its own. setFrequency() finds its
    // base rate in the same way, so an unchanged frequency gives a pitch of 1.
    float frequency = float(OPENAL_MIX_RATE);
    unit->getDefaults(&frequency, nullptr, nullptr, nullptr);
    m_resampler->setFrequency(frequency);
    for (DSPI* woken : {m_head, static_cast<DSPI*>(m_resampler), unit}) {
        woken->setIdle(false, false);
        woken->setActive(false);
    }
    return ResultOk;
}

// The position is already in OpenAL's axes, with no mirroring of z here. The callers use it for
// listener-relative 2-D sources.
void OpenALChannel::placeAt(int source, const float* position) {
    AL(Source3f)(m_names[source], AUDIO_AL_POSITION, position[0], position[1], position[2]);
}

Result OpenALChannel::start() {
    if (!m_output || !m_data)
        return ResultUninitialized;
    const int n = m_sourceCount;
    for (int s = 0; s < n; ++s) {
        const uint32_t name = m_names[s];
        if (is3D()) {
            // World coordinates: update3D(), called at the end of this method, adds the listener's
            // position itself.
            AL(Sourcei)(name, AUDIO_AL_SOURCE_RELATIVE, 0);
        } else {
            // The position now counts from the listener, so a 2-D voice stays put as the listener
            // moves. The fixed places lie one unit away, which is just the reference distance,
            // where OpenAL's inverse-distance models leave the gain at 1.
            AL(Sourcei)(name, AUDIO_AL_SOURCE_RELATIVE, 1);
            AL(Sourcef)(name, AUDIO_AL_REFERENCE_DISTANCE, 1.0f);
            AL(Sourcef)(name, AUDIO_AL_MAX_DISTANCE, 1.0f);
            placeAt(s, n == 1 ? ORIGIN : n == 4 ? PLACES_QUAD[s] : PLACES_SURROUND[s]);
        }
        // Loops are rendered by the voice's units. With OpenAL's own looping on, queued buffers
        // would never be reported as processed and stream() would have nothing to refill.
        AL(Sourcei)(name, AUDIO_AL_LOOPING, 0);
    }
    // The defaults were applied before the start: a varied frequency and a mono pan made
    // then must survive it.
    applyPitch();
    if (!is3D() && n == 1 && m_channel && m_channel->m_pan != 0.0f)
        setPan(m_channel->m_pan, 0.0f);
    // The units that feed the head are activated before the head itself, which stays inactive if
    // the voice was paused before it started.
    if (m_sound)
        m_waveTable->setActive(true);
    if (m_resampler)
        m_resampler->setActive(true);
    if (m_dsp)
        m_dsp->setActive(true);
    if (m_head)
        m_head->setActive(!(m_flags & VOICE_PAUSED));
    return is3D() ? update3D() : ResultOk;
}

Result OpenALChannel::stopInternal(bool reset, bool update) {
    // The units are stopped before the sources go back, and m_firstFill is cleared with them, so
    // the voice holds no trace of a pending fill when the base class finishes the stop.
    VoiceStopUnits(this, m_head, m_waveTable, &m_resampler, update);
    freeSources();
    m_firstFill = false;
    return ChannelImpl::stopInternal(reset, update);
}

Result OpenALChannel::setPaused(bool paused) {
    if (m_head)
        m_head->setActive(!paused);
    // Sources not filled yet start with their first fill; a resume plays only what the pause
    // held, since a source that ran dry would start its old blocks again.
    if (m_sourceCount && !m_firstFill) {
        if (paused) {
            AL(SourcePausev)(m_sourceCount, m_names);
        } else {
            // Starting a stopped source makes OpenAL play its queue from the beginning, so the
            // names to resume are picked by state. One joint call starts them together, which
            // keeps the channels of a sound in step.
            uint32_t held[OPENAL_VOICE_RECORDS];
            int count = 0;
            for (int s = 0; s < m_sourceCount; ++s) {
                int32_t state = 0;
                AL(GetSourcei)(m_names[s], AUDIO_AL_SOURCE_STATE, &state);
                if (state == AUDIO_AL_PAUSED)
                    held[count++] = m_names[s];
            }
            if (count)
                AL(SourcePlayv)(count, held);
        }
    }
    return ChannelImpl::setPaused(paused);
}

bool OpenALChannel::customPlacement() const {
    // Both mode bits, a custom roll-off, or more than one listener: any of the three is enough.
    // OpenAL has a single listener, so with several the distance has to be worked out by the
    // library.
    return (m_mode & MODE_LIBRARY_PLACED) == MODE_LIBRARY_PLACED ||
           (m_mode & CHANNEL_MODE_CUSTOMROLLOFF) || (m_system && m_system->m_listenerCount > 1);
}

Result OpenALChannel::setVolume(float volume) {
    if (!m_output || !m_data)
        return ResultUninitialized;
    // OpenAL attenuates by distance itself unless the library placed the source.
    const float gain = hardwareGain(volume, m_eax == OPENAL_EAX_NONE, !is3D() || customPlacement());
    for (int s = 0; s < m_sourceCount; ++s)
        AL(Sourcef)(m_names[s], AUDIO_AL_GAIN, gain);
    return ResultOk;
}

Result OpenALChannel::setFrequency(float frequency) {
    if (!m_output || !m_data)
        return ResultUninitialized;
    // The rate at which a pitch of 1 plays: the sound's default, the unit's default for a DSP
    // voice, or the mix rate when neither is there.
    float rate = m_sound ? m_sound->m_defaultFrequency : float(OPENAL_MIX_RATE);
    if (!m_sound && m_dsp)
        m_dsp->getDefaults(&rate, nullptr, nullptr, nullptr);
    const float pitch =
        m_channel && m_channel->m_group ? m_channel->m_group->effectivePitch() : 1.0f;
    // With a default of 22050, a frequency of 33075 and a group pitch of 1 this gives 1.5. A
    // negative frequency counts by its magnitude, an unusable rate gives 1, and a result of 0 is
    // raised to MIN_PITCH when it is written.
    const float value = rate > 0.0f ? std::fabs(frequency) * pitch / rate : 1.0f;
    for (int s = 0; s < m_sourceCount; ++s)
        AL(Sourcef)(m_names[s], AUDIO_AL_PITCH, std::max(value, MIN_PITCH));
    return ResultOk;
}

// Writes the channel's current frequency to newly borrowed sources, which may still carry the
// pitch of the voice that had them before. Without a channel the pitch returns to 1.
void OpenALChannel::applyPitch() {
    if (m_channel)
        setFrequency(m_channel->m_frequency);
    else
        for (int s = 0; s < m_sourceCount; ++s)
            AL(Sourcef)(m_names[s], AUDIO_AL_PITCH, 1.0f);
}

Result OpenALChannel::setPan(float pan, float) {
    if (!m_output || !m_data)
        return ResultUninitialized;
    if (is3D())
        return ResultInvalidParam;
    // Full pan is 30 degrees: 1 gives (0.5, 0, -0.866), the same as FRONT_RIGHT, and 0 gives (0,
    // 0, -1), the centre. The point stays one unit away, so panning does not change the loudness
    // by distance.
    const float angle = std::clamp(pan, -1.0f, 1.0f) * (PI / 6.0f);
    const float position[3] = {std::sin(angle), 0.0f, -std::cos(angle)};
    // All sources move to the one point, which is why start() carries an earlier pan over only for
    // a voice with a single source.
    for (int s = 0; s < m_sourceCount; ++s)
        placeAt(s, position);
    return ResultOk;
}

Result OpenALChannel::writeSpeakerLevels(int source, const int32_t* speakers, const float* levels,
                                         int count) {
    // Eight bytes per speaker, the id and then the level in millibels. The count must not exceed
    // SPEAKERS; the callers pass 8 or 1. Null levels write SILENT for the speakers given.
    uint8_t record[SPEAKERS * 8];
    for (int i = 0; i < count; ++i) {
        StoreI32(record + 8 * i, speakers[i]);
        StoreI32(record + 8 * i + 4, levels ? Millibels(levels[i]) : SILENT);
    }
    return m_data->eaxSet(&EAX5_SOURCE, EAX5_SOURCE_SPEAKER_LEVELS, m_names[source], record,
                          uint32_t(8 * count)) == AUDIO_AL_NO_ERROR
               ? ResultOk
               : ResultOutputDriverCall;
}

// A voice at least half placed in 3-D has its sources filtered as 3-D sources (a 2-D sound's
// level counts as 0); the bit is written only when it changes, into the flags of the record
// the sources already carry.
Result OpenALChannel::follow3DLevel() {
    // Called only on the EAX 5 paths, after m_data has been checked.
    const bool threeD = level3D() >= 0.5f;
    if (threeD == m_eax3D)
        return ResultOk;
    uint8_t flags[4];
    StoreU32(flags, (m_recordFlags & ~EAX5_SOURCE_3D_FLAG) | (threeD ? EAX5_SOURCE_3D_FLAG : 0));
    for (int s = 0; s < m_sourceCount; ++s)
        if (m_data->eaxSet(&EAX5_SOURCE, EAX5_SOURCE_FLAGS, m_names[s], flags, sizeof flags) !=
            AUDIO_AL_NO_ERROR)
            return ResultOutputDriverCall;
    // Remembered only once the sources have all accepted the flags. After a failure the old state
    // stands, so the next call tries again.
    m_eax3D = threeD;
    return ResultOk;
}

Result OpenALChannel::setSpeakerMix(const float* levels) {
    if (m_eax != OPENAL_EAX5)
        return ChannelImpl::setSpeakerMix(levels);
    if (!m_output || !m_data)
        return ResultUninitialized;
    if (!levels)
        return ResultInvalidParam;
    // The same eight levels go to each source; setSpeakerLevels() is the call that tells the
    // sources apart.
    for (int s = 0; s < m_sourceCount; ++s)
        if (const Result result = writeSpeakerLevels(s, EAX5_SPEAKER_IDS, levels, SPEAKERS))
            return result;
    return follow3DLevel();
}

// Input channel k of the sound is source k: each source hears its own level at the speaker.
Result OpenALChannel::setSpeakerLevels(int speaker, const float* levels, int count) {
    if (m_eax != OPENAL_EAX5)
        return ChannelImpl::setSpeakerLevels(speaker, levels, count);
    if (!m_output || !m_data)
        return ResultUninitialized;
    if (!levels || speaker < 0 || speaker >= SPEAKERS)
        return ResultInvalidParam;
    // When fewer levels than sources are given, the remaining sources keep what they had. Levels
    // beyond the last source are ignored.
    for (int s = 0; s < m_sourceCount && s < count; ++s)
        if (const Result result = writeSpeakerLevels(s, &EAX5_SPEAKER_IDS[speaker], &levels[s], 1))
            return result;
    return follow3DLevel();
}

Result OpenALChannel::setPosition(uint32_t position, uint32_t unit) {
    return VoiceSetPosition(this, {m_head, m_waveTable, m_resampler}, position, unit);
}

Result OpenALChannel::getPosition(uint32_t* position, uint32_t unit) {
    return VoiceGetPosition(this, {m_head, m_waveTable, m_resampler}, position, unit);
}

Result OpenALChannel::setDelay() {
    if (m_channel && m_waveTable)
        m_waveTable->setClocks(m_channel->m_dspClockStart, m_channel->m_dspClockEnd);
    return ResultOk;
}

Result OpenALChannel::update3D() {
    if (!m_output || !m_data)
        return ResultUninitialized;
    if (!is3D() || !m_channel || !m_system || !m_sourceCount)
        return ResultOk;
    const ChannelI& channel = *m_channel;
    Listener listener = {};
    // Directions are taken from listener 0 even when there are several, since OpenAL knows one
    // listener.
    m_system->getListener(0, &listener);
    const float z = ZSign(m_system);
    float position[3], velocity[3], centre[3], up[3];
    // Only z changes sign between the two systems. All four vectors must be mirrored alike, or
    // offsets and the turn about the up axis would mix two coordinate systems.
    for (int i = 0; i < 3; ++i) {
        const float sign = i == 2 ? z : 1.0f;
        position[i] = channel.m_position3D[i] * sign;
        velocity[i] = channel.m_velocity[i] * sign;
        centre[i] = listener.position[i] * sign;
        up[i] = listener.up[i] * sign;
    }
    float reference = channel.m_minDistance, maximum = channel.m_maxDistance;
    float offset[3] = {position[0] - centre[0], position[1] - centre[1], position[2] - centre[2]};
    // Keeps the direction and drops the distance: an offset of (3, 0, -4) becomes (0.6, 0, -0.8).
    // With reference and maximum at 1 OpenAL adds no attenuation of its own, and the gain set at
    // the end carries the distance instead.
    if (customPlacement()) {
        Normalise(offset);
        reference = maximum = 1.0f;
    }
    const int n = m_sourceCount;
    // The bound of 8 matches the rows of SPREAD_FACTORS, and a single source has nothing to
    // spread. Normalise() comes last because it changes up, which Rotate() needs at unit length.
    const bool spread = channel.m_spread != 0.0f && n > 1 && n <= 8 && Normalise(up);
    for (int s = 0; s < n; ++s) {
        float turned[3] = {offset[0], offset[1], offset[2]};
        // With two sources and a spread of 90 degrees, source 0 gets -0.5 * 90 * -1 = 45 degrees,
        // to the left, and source 1 the same to the right. Rows of zeros leave their sources
        // together.
        if (spread)
            Rotate(offset, up, SPREAD_FACTORS[n][s] * channel.m_spread * (-PI / 180.0f), turned);
        const uint32_t name = m_names[s];
        AL(Source3f)
        (name, AUDIO_AL_POSITION, centre[0] + turned[0], centre[1] + turned[1],
         centre[2] + turned[2]);
        AL(Source3f)(name, AUDIO_AL_VELOCITY, velocity[0], velocity[1], velocity[2]);
        AL(Sourcef)(name, AUDIO_AL_REFERENCE_DISTANCE, reference);
        AL(Sourcef)(name, AUDIO_AL_MAX_DISTANCE, maximum);
    }
    // The distance may have changed with the move, and for a voice placed by the library it is
    // heard only through the gain.
    return customPlacement() ? setVolume(channel.m_volume) : ResultOk;
}

Result OpenALChannel::setMinMaxDistance() {
    if (!m_output || !m_data)
        return ResultUninitialized;
    if (!is3D() || !m_channel)
        return ResultInvalidParam;
    // Such a source sits one unit away with both distances at 1. Writing the real ones here would
    // let OpenAL attenuate it a second time.
    if (customPlacement())
        return ResultOk;
    for (int s = 0; s < m_sourceCount; ++s) {
        AL(Sourcef)(m_names[s], AUDIO_AL_REFERENCE_DISTANCE, m_channel->m_minDistance);
        AL(Sourcef)(m_names[s], AUDIO_AL_MAX_DISTANCE, m_channel->m_maxDistance);
    }
    return ResultOk;
}

Result OpenALChannel::set3DOcclusion(float direct, float reverb) {
    // Without EAX there are no separate direct and reverb levels to lower, so the volume is
    // written again instead.
    if (m_eax == OPENAL_EAX_NONE)
        return setVolume(m_channel ? m_channel->m_volume : 1.0f);
    ReverbChannelProperties properties;
    // Read, change, write back: only the two levels are replaced, and the rest of the record stays
    // as the device holds it.
    if (const Result result = getReverbProperties(&properties))
        return result;
    const float group =
        m_channel && m_channel->m_group ? m_channel->m_group->effectiveVolume() : 1.0f;
    // An occlusion of 0.5 with the group at full volume gives -602, and full occlusion gives the
    // floor of about -10000. The group's volume is folded into both levels.
    properties.direct = Millibels((1.0f - direct) * group);
    properties.room = Millibels((1.0f - reverb) * group);
    return setReverbProperties(&properties);
}

// Every source gets the channel's record in the layout of the device's EAX level; EAX 5 and
// 4 first get the effect slots the record's instance bits name.
Result OpenALChannel::setReverbProperties(const ReverbChannelProperties* properties) {
    if (!m_output || !m_data)
        return ResultUninitialized;
    if (!properties)
        return ResultInvalidParam;
    if (m_eax == OPENAL_EAX_NONE || !m_data->eaxSet)
        return is3D() ? ResultNot3D : ResultNoCodec;
    uint8_t slots[SLOT_LIST_BYTES] = {};
    int active = 0;
    for (int instance = 0; instance < 4; ++instance)
        if (properties->flags & INSTANCE_FLAGS[instance]) {
            // Flags 0x08 and 0x20 pick instances 0 and 2, stored at bytes 0 and 16 of the list. A
            // third instance is refused on EAX 4 and 5; on EAX 2 and 3 it is merely counted, since
            // no list is sent there.
            if (active == 2 && (m_eax == OPENAL_EAX5 || m_eax == OPENAL_EAX4))
                return ResultNoCodec; // a source feeds at most two slots
            if (active < 2)
                AudioGuidStore(SlotsOf(m_eax)[instance], slots + 16 * active);
            ++active;
        }
    // EAX 3, 4 and 5 share this layout and size; EAX 2 fills the buffer with its own record and
    // passes its own byte count.
    uint8_t record[EAX3_BUFFER_BYTES];
    const AudioGuid* set = &EAX3_BUFFER;
    uint32_t bytes = EAX3_BUFFER_BYTES;
    if (m_eax == OPENAL_EAX2) {
        set = &EAX2_BUFFER;
        bytes = EAX2_BUFFER_BYTES;
        EaxWriteBuffer2(*properties, record);
    } else if (m_eax == OPENAL_EAX3) {
        EaxWriteBuffer3(*properties, properties->flags, record);
    } else if (m_eax == OPENAL_EAX4) {
        set = &EAX4_SOURCE;
        EaxWriteBuffer3(*properties, properties->flags & ~SLOT_FLAGS, record);
    } else {
        // The instance bits share the word with the 3-D bit, which keeps its own state.
        set = &EAX5_SOURCE;
        // Kept without the 3-D bit so that follow3DLevel() can later rewrite the flags word
        // without reading it back from the device.
        m_recordFlags = properties->flags & ~SLOT_FLAGS;
        EaxWriteBuffer3(*properties, m_recordFlags | (m_eax3D ? EAX5_SOURCE_3D_FLAG : 0), record);
    }
    for (int s = 0; s < m_sourceCount; ++s) {
        const uint32_t name = m_names[s];
        if (set != &EAX3_BUFFER && set != &EAX2_BUFFER &&
            m_data->eaxSet(set, EAX4_SOURCE_SLOTS, name, slots, sizeof slots) != AUDIO_AL_NO_ERROR)
            return ResultOutputDriverCall;
        if (m_data->eaxSet(set, EAX_ALL_PARAMETERS, name, record, bytes) != AUDIO_AL_NO_ERROR)
            return ResultOutputDriverCall;
    }
    return ResultOk;
}

// The record of the voice's first source; the slot list becomes the instance bits again.
Result OpenALChannel::getReverbProperties(ReverbChannelProperties* properties) {
    if (!m_output || !m_data)
        return ResultUninitialized;
    if (!properties)
        return ResultInvalidParam;
    if (m_eax == OPENAL_EAX_NONE || !m_data->eaxGet)
        return is3D() ? ResultNot3D : ResultNoCodec;
    // The values live in the sources, so a voice that has borrowed none has nothing to read.
    if (!m_sourceCount)
        return ResultInvalidParam;
    const uint32_t name = m_names[0];
    uint8_t record[EAX3_BUFFER_BYTES] = {};
    if (m_eax == OPENAL_EAX2) {
        if (m_data->eaxGet(&EAX2_BUFFER, EAX_ALL_PARAMETERS, name, record, EAX2_BUFFER_BYTES) !=
            AUDIO_AL_NO_ERROR)
            return ResultOutputDriverCall;
        EaxReadBuffer2(record, properties);
        return ResultOk;
    }
    const AudioGuid* set = m_eax == OPENAL_EAX5   ? &EAX5_SOURCE
                           : m_eax == OPENAL_EAX4 ? &EAX4_SOURCE
                                                  : &EAX3_BUFFER;
    if (m_data->eaxGet(set, EAX_ALL_PARAMETERS, name, record, sizeof record) != AUDIO_AL_NO_ERROR)
        return ResultOutputDriverCall;
    EaxReadBuffer3(record, properties);
    // EAX 3 has no slot list on its buffers, so the flags stay as they were read.
    if (m_eax == OPENAL_EAX3)
        return ResultOk;
    uint8_t slots[SLOT_LIST_BYTES] = {};
    if (m_data->eaxGet(set, EAX4_SOURCE_SLOTS, name, slots, sizeof slots) != AUDIO_AL_NO_ERROR)
        return ResultOutputDriverCall;
    // Undoes what setReverbProperties() did: the instance bits were left out of the record when it
    // was written, so they are cleared and rebuilt from the slots. An entry that matches no known
    // slot sets no bit.
    properties->flags &= ~SLOT_FLAGS;
    for (int active = 0; active < 2; ++active) {
        const AudioGuid slot = AudioGuidLoad(slots + 16 * active);
        for (int instance = 0; instance < 4; ++instance)
            if (AudioGuidEqual(slot, SlotsOf(m_eax)[instance]))
                properties->flags |= INSTANCE_FLAGS[instance];
    }
    return ResultOk;
}

// The EAX record of every source at its defaults, and with EAX 5 its speaker levels off.
Result OpenALChannel::setupEax() {
    if (m_eax == OPENAL_EAX_NONE || !m_data->eaxSet)
        return ResultOk;
    // Must come before the defaults are written, because setReverbProperties() puts the bit into
    // the record according to this field.
    m_eax3D = false; // fresh sources start without the 3-D bit
    const ReverbChannelProperties defaults;
    if (const Result result = setReverbProperties(&defaults))
        return result;
    if (m_eax != OPENAL_EAX5)
        return ResultOk;
    // Null levels silence all eight speakers, so an EAX 5 voice is not routed to any of them until
    // setSpeakerMix() or setSpeakerLevels() writes real ones.
    for (int s = 0; s < m_sourceCount; ++s)
        if (const Result result = writeSpeakerLevels(s, EAX5_SPEAKER_IDS, nullptr, SPEAKERS))
            return result;
    return ResultOk;
}

// The unit that reads the source: once it is idle the sound has ended.
bool OpenALChannel::unitEnded() const {
    // The resampler decides if there is one, then the wave table for a sound, then the head. A
    // voice with none of these counts as ended.
    const DSPI* decider = m_resampler ? static_cast<DSPI*>(m_resampler)
                          : m_sound   ? static_cast<DSPI*>(m_waveTable)
                                      : m_head;
    return !decider || (decider->flags() & DSP_IDLE);
}

bool OpenALChannel::sourcesPlaying() {
    // Before the first fill the sources have not been started, so their state says nothing about
    // this voice.
    if (!m_sourceCount || m_firstFill || !m_data)
        return false;
    for (int s = 0; s < m_sourceCount; ++s) {
        int32_t state = 0;
        OPENAL_CALL(m_data, GetSourcei)(m_names[s], AUDIO_AL_SOURCE_STATE, &state);
        if (state == AUDIO_AL_PLAYING)
            return true;
    }
    return false;
}

// The blocks queued before the sound ended are still to be heard: a voice whose unit is
// idle plays on until its sources run dry, so a short sound is not cut off by the latency.
Result OpenALChannel::isPlaying(bool* playing) {
    // A voice marked as taken or stopped skips the look at its sources and gets the common answer,
    // as does one whose sources have all run dry.
    if (playing && !(m_flags & (VOICE_TAKEN | VOICE_STOPPED)) && sourcesPlaying()) {
        *playing = true;
        return ResultOk;
    }
    return VoiceIsPlaying(this, {m_head, m_waveTable, m_resampler}, playing);
}

Result OpenALChannel::getSpectrum(float* values, int count, int channel, int window) {
    if (m_head && !m_sound && !m_dsp)
        return ResultInvalidHandle;
    return HeadSpectrum(m_head, values, count, channel, window);
}

Result OpenALChannel::getWaveData(float* values, int count, int channel) {
    return HeadWaveData(m_head, values, count, channel);
}

Result OpenALChannel::getDSPHead(DSPI** unit) {
    if (!unit)
        return ResultInvalidParam;
    *unit = m_head;
    return ResultOk;
}

// A sound with more channels than the voice has sources is folded down onto them by the
// head's input; left alone the head would hand over its first channels and drop the rest.
void OpenALChannel::foldChannels() {
    const int channels = sourceChannels();
    DSPConnection* connection = nullptr;
    // Levels set on the connection beforehand win over the default matrix. For a six-channel sound
    // on two sources, with none set, the matrix mixes six inputs down to two outputs.
    if (channels <= m_sourceCount || m_head->getInput(0, nullptr, &connection, false) != ResultOk ||
        !connection || connection->levelsSet())
        return;
    connection->setDefaultMatrix(0.0f, m_sourceCount, channels, m_system->m_speakerMode);
}

Result OpenALChannel::stream() {
    if (m_sourceCount < 1 || m_sourceCount > MAX_STREAMED_SOURCES || (!m_sound && !m_dsp) ||
        !m_head || !m_data || !m_system || !m_pcm || !m_floats)
        return ResultOk;
    // A paused voice's sources hold their blocks; a first fill would start them. An ended
    // sound is not refilled, so its sources run dry and the voice ends.
    if ((m_flags & VOICE_PAUSED) || (!m_firstFill && unitEnded()))
        return ResultOk;
    const int blockCount = m_data->blockCount;
    int blocks = blockCount;
    // The smallest count of played blocks over the sources decides: with 2 and 1 processed, one
    // block is refilled on both. Each rendered block holds all channels, so the sources must
    // advance together or the channels would drift apart.
    if (!m_firstFill)
        for (int s = 0; s < m_sourceCount; ++s) {
            int32_t processed = 0;
            AL(GetSourcei)(m_names[s], AUDIO_AL_BUFFERS_PROCESSED, &processed);
            blocks = std::min(blocks, std::max(processed, 0));
        }
    if (m_firstFill)
        foldChannels();
    const uint32_t length = m_data->blockLength;
    const int32_t bytes = int32_t(length * sizeof(int16_t));
    for (int b = 0; b < blocks; ++b) {
        m_head->clearProcessed();
        float* out = nullptr;
        uint32_t frames = length;
        int channels = 0;
        const Result pulled = m_head->read(m_floats, &out, &frames, m_sourceCount, &channels,
                                           m_system->m_speakerMode);
        const bool silent = pulled != ResultOk || !out || (m_head->flags() & DSP_SILENT);
        frames = std::min(frames, length);
        for (int s = 0; s < m_sourceCount; ++s) {
            // Cleared first, so a short read, a silent head or a source beyond the channels
            // delivered ends in silence and not in samples of the previous block.
            std::fill(m_pcm, m_pcm + length, int16_t(0));
            // Picks one channel from interleaved samples: with two channels, source 1 starts at
            // out + 1 and steps by 2.
            if (!silent && s < channels)
                PcmConvert(m_pcm, out + s, FORMAT_PCM16, FORMAT_PCMFLOAT, frames, 1,
                           uint32_t(channels), 1.0f);
            uint32_t buffer = 0;
            // The first fill takes the record's buffers in ring order; later fills reuse the
            // oldest played one that OpenAL hands back. If none comes back, this source is passed
            // over for the block.
            if (m_firstFill) {
                buffer = m_sources[s]->buffers[b];
            } else {
                AL(SourceUnqueueBuffers)(m_names[s], 1, &buffer);
                if (!buffer)
                    continue;
            }
            // The full block length is uploaded even after a short read, the rest being zeros, so
            // the buffers of all sources stay equally long.
            AL(BufferData)(buffer, AUDIO_AL_FORMAT_MONO16, m_pcm, bytes, OPENAL_MIX_RATE);
            AL(SourceQueueBuffers)(m_names[s], 1, &buffer);
        }
    }
    m_head->clearProcessed();
    m_firstFill = false;
    // Every block had to be filled: the sources are new or ran dry; start them together.
    if (blocks == blockCount)
        AL(SourcePlayv)(m_sourceCount, m_names);
    return ResultOk;
}

#undef AL

namespace {

// A sample of the OpenAL output: memory as the software mixer's, released only once the
// loader is done with it and no voice plays it any longer.
class OpenALSample final : public SampleSoftware {
public:
    Result release(bool freeMemory) override {
        // The order matters: the loader may still be writing to the memory and voices may be
        // reading it through their wave tables, so both must be finished before the base class
        // lets it go.
        waitUntilIdle();
        if (m_system && m_system->initialised())
            m_system->stopChannelsOfSound(this);
        return SampleSoftware::release(freeMemory);
    }
};

} // namespace

Result OpenALCreateSample(OutputState* state, uint32_t mode, const CodecWaveFormat* description,
                          SoundI** sample) {
    // A missing state or output becomes a null system, which is handed on to the shared helper.
    SystemI* system = state && state->output ? state->output->m_system : nullptr;
    return OutputMemorySample(system, mode, description, sample,
                              [] { return static_cast<SampleSoftware*>(PoolNew<OpenALSample>()); });
}

Result OpenALCreateVoices(OutputState* state, int count) {
    OpenALData* data = static_cast<OpenALData*>(state->pluginData);
    Output* output = state->output;
    if (!data || !output)
        return ResultInvalidParam;
    // Having no hardware voices is not an error; the output is then left without pools.
    if (count <= 0)
        return ResultOk;
    // Raw zeroed memory. The voices are constructed in place further down, so
    // OpenALReleaseVoices() has to run their destructors itself before it frees the block.
    data->voices =
        static_cast<OpenALChannel*>(Pool().AllocZeroed(uint32_t(sizeof(OpenALChannel) * count)));
    ChannelPool* pool = PoolNew<ChannelPool>();
    // A voice block that was obtained stays in data->voices, with voiceCount still 0, and is freed
    // by OpenALReleaseVoices().
    if (!data->voices || !pool) {
        if (pool)
            PoolDelete(pool);
        return ResultMemory;
    }
    // Stored before the pool is initialised, so that after a failure OpenALReleaseVoices() still
    // finds it.
    output->m_pool2D = output->m_pool3D = pool;
    if (const Result result = pool->init(output->m_system, output, count))
        return result;
    for (; data->voiceCount < count; ++data->voiceCount) {
        OpenALChannel* voice = new (&data->voices[data->voiceCount]) OpenALChannel();
        // The level and the data are set before the voice goes to the pool, because init() reads
        // the block length through m_data.
        voice->m_eax = data->eaxLevel;
        voice->m_data = data;
        if (const Result result = pool->setVoice(data->voiceCount, voice, nullptr)) {
            // The voice has already been constructed although the pool refused it. Counting it
            // makes the release run its destructor too.
            ++data->voiceCount;
            return result;
        }
    }
    return ResultOk;
}

void OpenALReleaseVoices(OutputState* state) {
    OpenALData* data = static_cast<OpenALData*>(state->pluginData);
    Output* output = state->output;
    if (!data || !output)
        return;
    // Both fields point to the same pool, so it is released once and then both are cleared. This
    // comes before the destructors, while the voices it refers to still exist.
    if (output->m_pool2D)
        output->m_pool2D->release();
    output->m_pool2D = output->m_pool3D = nullptr;
    for (int i = 0; i < data->voiceCount; ++i)
        data->voices[i].~OpenALChannel();
    if (data->voices)
        Pool().Free(data->voices);
    data->voices = nullptr;
    data->voiceCount = 0;
    data->serviceCursor = 0;
}

void OpenALServiceVoices(OpenALData* data) {
    const int count = data->voiceCount;
    if (count <= 0)
        return;
    // Half of the voices per mix, rounded up so that a single voice is streamed too.
    for (int served = 0; served < (count + 1) / 2; ++served) {
        // The cursor may stand at count after the last voice and is wrapped here before use. With
        // five voices, one mix serves 0, 1 and 2 and the next 3, 4 and 0, so a voice waits at most
        // one mix for its turn.
        data->serviceCursor %= count;
        data->voices[data->serviceCursor++].stream();
    }
}

void OpenALUpdateVoices(OutputState* state) {
    OpenALData* data = static_cast<OpenALData*>(state->pluginData);
    const SystemI* system = state->output ? state->output->m_system : nullptr;
    if (!data || !system)
        return;
    for (int i = 0; i < data->voiceCount; ++i) {
        OpenALChannel& voice = data->voices[i];
        // Other 3-D voices need no help: their sources hold world positions, and OpenAL works out
        // direction and distance from its own listener.
        if (voice.is3D() && voice.sourceCount() && (voice.m_flags & VOICE_PLAYING) &&
            voice.customPlacement())
            voice.update3D();
    }
}

} // namespace Smx
