// The DirectSound output's hardware voices and their pools. A voice plays its sample's own
// buffer or a duplicate of it; 3-D settings made while the voice plays are deferred and the
// output commits them once per update.
#include "external/smx/win32/src/smx_output_dsound.h"

#include "base/rtl/bytes.h"
#include "external/smx/src/smx_channel.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_reverb.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_system.h"
#include "external/smx/win32/src/smx_eax.h"

#include <algorithm>
#include <cmath>

namespace Smx {

namespace {

// A sound with this bit plays from the sample's buffer itself: startSound makes no duplicate,
// playFlags asks for no location and stopInternal deletes nothing.
constexpr uint32_t MODE_OWN_BUFFER = 0x20000;
constexpr uint32_t MODE_RELATIVE_PLACEMENT = 0x420; // placed by the library, not the card
// Keeps log10 away from zero. At this floor 2000 * log10(0.00001) is -10000, the same value as
// SILENT.
constexpr float MIN_LEVEL = 0.00001f;
constexpr int32_t SILENT = -10000;
constexpr int32_t SILENT_FLOAT = -8000; // float buffers go no lower
constexpr uint32_t PLAY_LOCATE_SOFTWARE = 4;
constexpr uint32_t PLAY_LOCATE_HARDWARE = 2;
// The union of the flags in INSTANCE_SLOTS (0x8, 0x10, 0x20). The two must change together, since
// the EAX 4 paths strip these bits and rebuild them from the slot list.
constexpr uint32_t SLOT_FLAGS = 0x38;
// Flag bit of each reverb instance and the EAX 4 slot that renders it.
struct InstanceSlot {
    uint32_t flag;
    int slot;
};
constexpr InstanceSlot INSTANCE_SLOTS[] = {{0x8, 0}, {0x10, 2}, {0x20, 3}};

// Turns a linear level into hundredths of a decibel, truncated toward zero: 0.5 gives -602. A
// level above 1 gives a positive result, so a caller that needs attenuation only has to cap it.
int32_t Millibels(float level) {
    return int32_t(2000.0f * std::log10(std::max(level, MIN_LEVEL)));
}

// Both ends are pinned, so rounding near full level cannot leave a slight attenuation and a level
// above 1 cannot yield a positive volume.
int32_t ConeVolume(float volume) {
    if (volume < MIN_LEVEL)
        return SILENT;
    return volume > 0.9999f ? 0 : Millibels(volume);
}

// A refused property write is the caller's bad value, as the card sees it.
Result Write(AudioDsPropertySet* set, const AudioGuid& guid, uint32_t id, const void* data,
             uint32_t bytes) {
    return set->Set(guid, id, data, bytes) == AUDIO_DS_OK ? ResultOk : ResultInvalidParam;
}

// The sign for the z axis of positions, velocities and cone directions: DirectSound is
// left-handed, so a right-handed system has z negated. Without a system the coordinates pass
// unchanged.
float Handed(const SystemI* system) {
    return system && (system->m_initFlags & INIT_RIGHT_HANDED) ? -1.0f : 1.0f;
}

} // namespace

// Drops the driver pointers without releasing them, so it must not run on a voice that still holds
// a duplicate. m_kind and m_data are left alone, because MakePool sets them before it hands the
// voice to the pool.
Result ChannelDSound::init(int index, SystemI* system, Output* output, DSPI* groupUnit) {
    ChannelImpl::init(index, system, output, groupUnit);
    m_buffer = nullptr;
    m_buffer3D = nullptr;
    m_properties = nullptr;
    m_minFrequency = 100.0f;
    m_maxFrequency = 200000.0f;
    return ResultOk;
}

// Reads m_sound unchecked; start and setPaused test it first. A looping duplicate in hardware gets
// PLAY_LOCATE_HARDWARE together with the looping bit.
uint32_t ChannelDSound::playFlags() const {
    uint32_t flags = 0;
    if (!(m_sound->m_mode & MODE_OWN_BUFFER))
        flags = m_software ? PLAY_LOCATE_SOFTWARE : PLAY_LOCATE_HARDWARE;
    if (loops())
        flags |= AUDIO_DSBPLAY_LOOPING;
    return flags;
}

// Gives the voice a buffer but does not play it; start does that. The uninitialized and
// missing-sample cases return before the base class is called, so they leave the voice as it was.
Result ChannelDSound::startSound() {
    if (!m_data)
        return ResultUninitialized;
    DsSample* sample = DSoundSampleOf(m_sound);
    if (!sample || !sample->buffer)
        return ResultInvalidParam;
    ChannelImpl::startSound();
    m_software = sample->software;
    // Remembered for stopInternal, which deletes m_buffer only when it is a duplicate. A wrong
    // value would leak the duplicate or destroy the sample's buffer.
    m_ownBuffer = (m_sound->m_mode & MODE_OWN_BUFFER) != 0;
    m_buffer = sample->buffer;
    // A duplicate shares the sample's memory but has its own play position, volume and frequency,
    // so several voices can play one sample at once.
    if (!m_ownBuffer &&
        m_data->device->DuplicateSoundBuffer(sample->buffer, &m_buffer) != AUDIO_DS_OK) {
        // With no buffer, start and the setters refuse the voice, and stopInternal finds nothing
        // to stop or delete.
        m_buffer = nullptr;
        return ResultOutputDriverCall;
    }
    if (m_software) {
        m_minFrequency = m_data->minRate;
        m_maxFrequency = m_data->maxRate;
    }
    if (!is3D() || !m_output || !m_output->m_pool3D)
        return ResultOk;
    m_buffer3D = sample->buffer3D;
    // A duplicate has its own 3-D interface, while an own-buffer voice borrows the sample's. A
    // failed query is not an error here: the voice still starts, but update3D and
    // setMinMaxDistance then return ResultInvalidParam and the EAX calls ResultNoCodec.
    if (!m_ownBuffer && m_buffer->Query3D(&m_buffer3D) != AUDIO_DS_OK)
        m_buffer3D = nullptr;
    return m_buffer3D ? set3DParameters(true) : ResultOk;
}

// The channel's cone, distances and mode; with placeAll also its position and velocity.
Result ChannelDSound::set3DParameters(bool placeAll) {
    if (!m_buffer3D || !m_channel)
        return ResultInvalidParam;
    const ChannelI& channel = *m_channel;
    AudioDs3DParameters parameters = {};
    // All parameters are written back as one block, so the current ones are read first. Without
    // placeAll, position and velocity return to the buffer as they were read.
    m_buffer3D->GetAllParameters(&parameters);
    const float flip = Handed(m_system);
    if (placeAll)
        for (int axis = 0; axis < 3; ++axis) {
            const float sign = axis == 2 ? flip : 1.0f;
            parameters.position[axis] = channel.m_position3D[axis] * sign;
            parameters.velocity[axis] = channel.m_velocity[axis] * sign;
        }
    parameters.minDistance = channel.m_minDistance;
    parameters.maxDistance = channel.m_maxDistance;
    // DirectSound takes cone angles as whole degrees from 0 to 360. The clamp comes before the
    // cast because converting a negative float to unsigned is undefined; 90.7 becomes 90.
    parameters.insideCone = uint32_t(std::clamp(channel.m_coneInside, 0.0f, 360.0f));
    parameters.outsideCone = uint32_t(std::clamp(channel.m_coneOutside, 0.0f, 360.0f));
    parameters.coneOutsideVolume = ConeVolume(channel.m_coneOutsideVolume);
    for (int axis = 0; axis < 3; ++axis)
        parameters.coneOrientation[axis] =
            channel.m_coneOrientation[axis] * (axis == 2 ? flip : 1.0f);
    parameters.mode = (m_mode & CHANNEL_MODE_HEADRELATIVE) ? 1 : 0;
    return m_buffer3D->SetAllParameters(parameters, AUDIO_DS3D_IMMEDIATE) == AUDIO_DS_OK
               ? ResultOk
               : ResultOutputDriverCall;
}

Result ChannelDSound::start() {
    if (!m_buffer || !m_sound)
        return ResultInvalidParam;
    // A paused voice reports success without sounding. Its buffer is played later by
    // setPaused(false), provided VOICE_PLAYING is set by then.
    if (m_flags & VOICE_PAUSED)
        return ResultOk;
    return m_buffer->Play(0, 0, playFlags()) == AUDIO_DS_OK ? ResultOk : ResultOutputDriverCall;
}

// Returns the voice to the state without a buffer. A second call skips the driver part and goes
// straight to the base class, so a duplicate is never deleted twice.
Result ChannelDSound::stopInternal(bool reset, bool update) {
    if (m_buffer) {
        m_buffer->Stop();
        // An own buffer outlives the voice, so without the rewind its next start would continue
        // from where this one stopped.
        m_buffer->SetCurrentPosition(0);
        m_properties = nullptr; // the buffer owns it
        // Deleting a duplicate releases its 3-D interface with it.
        if (!m_ownBuffer)
            delete m_buffer;
        m_buffer = nullptr;
        m_buffer3D = nullptr;
    }
    return ChannelImpl::stopInternal(reset, update);
}

// Stopping a DirectSound buffer keeps its position, so the later Play resumes there. The base
// class is told last: if Play fails, its call is skipped and the voice is not recorded as resumed.
Result ChannelDSound::setPaused(bool paused) {
    if (!m_buffer || !m_sound)
        return ChannelImpl::setPaused(paused);
    if (paused) {
        m_buffer->Stop();
    } else if (m_flags & VOICE_PLAYING) {
        const int32_t played = m_buffer->Play(0, 0, playFlags());
        if (played == AUDIO_DSERR_OUTOFMEMORY)
            return ResultMemory;
        if (played != AUDIO_DS_OK)
            return ResultOutputDriverCall;
    }
    return ChannelImpl::setPaused(paused);
}

Result ChannelDSound::setVolume(float volume) {
    if (!m_output)
        return ResultUninitialized;
    if (!m_buffer)
        return ResultInvalidParam;
    // With EAX the card renders occlusion from the channel's reverb properties.
    const float gain = hardwareGain(volume, m_kind == DsChannelKind::Plain);
    // Zero is full volume, and DirectSound can only attenuate. A gain of 0.5 becomes -602, while a
    // gain of 2 would be +602 and is capped to 0.
    int32_t millibels = 0;
    if (gain <= 0.0f)
        millibels = m_sound && m_sound->m_format == FORMAT_PCMFLOAT ? SILENT_FLOAT : SILENT;
    else if (gain != 1.0f)
        millibels = std::min(0, Millibels(gain));
    return m_buffer->SetVolume(millibels) == AUDIO_DS_OK ? ResultOk : ResultOutputDriverCall;
}

Result ChannelDSound::setFrequency(float frequency) {
    if (!m_output)
        return ResultUninitialized;
    if (!m_buffer)
        return ResultInvalidParam;
    // The sign is dropped, as a DirectSound buffer plays forward only. With the default range
    // -44100 becomes 44100 and 50 is raised to 100.
    const float hertz = std::clamp(std::fabs(frequency), m_minFrequency, m_maxFrequency);
    return m_buffer->SetFrequency(uint32_t(hertz)) == AUDIO_DS_OK ? ResultOk
                                                                  : ResultOutputDriverCall;
}

Result ChannelDSound::setPan(float pan, float) {
    if (!m_output)
        return ResultUninitialized;
    if (!m_buffer)
        return ResultInvalidParam;
    // DirectSound does not combine pan control with 3-D control on one buffer; a 3-D voice gets
    // its direction from its position.
    if (is3D())
        return ResultFormat;
    // DirectSound pans by quieting the opposite side, so a runs from 0 (left) to 1 (right) and
    // each half has its own slope. Pan 0 gives a = 0.5 and no attenuation; pan 0.5 gives a = 0.75,
    // a level of 0.5 and +602, which lowers the left side; pan -0.5 gives -602. At the extremes
    // MIN_LEVEL limits the result to 10000 either way.
    const float a = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) / 2.0f;
    const int32_t millibels = a >= 0.5f ? -Millibels(2.0f * (1.0f - a)) : Millibels(2.0f * a);
    return m_buffer->SetPan(millibels) == AUDIO_DS_OK ? ResultOk : ResultOutputDriverCall;
}

// The size of one sample across all channels: 4 for 16-bit stereo. The result is at least 1
// because getPosition divides by it.
uint32_t ChannelDSound::bytesPerSample() const {
    uint32_t bytes = 0;
    SamplesToBytes(1, uint32_t(std::max(m_sound->m_channels, 1)), m_sound->m_format, &bytes);
    return std::max(bytes, 1u);
}

// Milliseconds are counted at the sound's default rate, not at the voice's current frequency, so a
// pitch change does not alter the mapping. The fallback keeps getPosition from dividing by zero.
float ChannelDSound::unitsPerSecond() const {
    return m_sound->m_defaultFrequency > 0 ? m_sound->m_defaultFrequency : 44100.0f;
}

Result ChannelDSound::setPosition(uint32_t position, uint32_t unit) {
    if (!m_buffer || !m_sound)
        return ResultInvalidParam;
    unit &= ~UNIT_IGNORED_BIT;
    uint64_t bytes = position;
    // Time is cut to whole samples before it is scaled to bytes, so the offset stays on a sample
    // boundary. At 44100 Hz in 16-bit stereo, 10 ms is 441 samples, or 1764 bytes.
    if (unit == UNIT_MS)
        bytes = uint64_t(double(position) * unitsPerSecond() / 1000.0) * bytesPerSample();
    else if (unit == UNIT_PCM)
        bytes = uint64_t(position) * bytesPerSample();
    else if (unit != UNIT_PCM_BYTES)
        return ResultFormat;
    // The sum is held in 64 bits so that a huge position fails this test instead of wrapping to a
    // small offset. A position equal to the buffer's length is refused too.
    if (bytes >= m_buffer->Bytes())
        return ResultInvalidParam;
    return m_buffer->SetCurrentPosition(uint32_t(bytes)) == AUDIO_DS_OK ? ResultOk
                                                                        : ResultOutputDriverCall;
}

Result ChannelDSound::getPosition(uint32_t* position, uint32_t unit) {
    if (!position || !m_buffer || !m_sound)
        return ResultInvalidParam;
    unit &= ~UNIT_IGNORED_BIT;
    uint32_t play = 0, write = 0;
    if (m_buffer->GetCurrentPosition(&play, &write) != AUDIO_DS_OK)
        return ResultOutputDriverCall;
    // Reports the play cursor, not the write cursor ahead of it. The conversions mirror
    // setPosition: byte 1764 of 16-bit stereo at 44100 Hz is sample 441, or 10 ms.
    if (unit == UNIT_PCM_BYTES)
        *position = play;
    else if (unit == UNIT_PCM)
        *position = play / bytesPerSample();
    else if (unit == UNIT_MS)
        *position = uint32_t(double(play / bytesPerSample()) * 1000.0 / unitsPerSecond());
    else
        return ResultFormat;
    return ResultOk;
}

// Builds on the parameters read from the buffer, so whatever a branch does not set keeps its
// value. Orientation, for one, is not touched here and comes from set3DParameters.
Result ChannelDSound::update3D() {
    if (!m_output)
        return ResultUninitialized;
    if (!m_buffer3D || !m_channel || !m_system)
        return ResultInvalidParam;
    const ChannelI& channel = *m_channel;
    AudioDs3DParameters parameters = {};
    m_buffer3D->GetAllParameters(&parameters);
    const float flip = Handed(m_system);
    // Both bits of the mask must be set; one alone does not make the voice relative.
    const bool relative = (m_mode & MODE_RELATIVE_PLACEMENT) == MODE_RELATIVE_PLACEMENT;
    if (m_system->m_listenerCount > 1) {
        // The library already mixed the listeners into one distance.
        parameters.position[0] = parameters.position[1] = 0.0f;
        parameters.position[2] = channel.m_distance;
        std::fill(parameters.velocity, parameters.velocity + 3, 0.0f);
    } else {
        Listener listener = {};
        m_system->getListener(0, &listener);
        // Only the velocity is blended. With the listener at 10, the voice at 30 and a level of
        // 0.5 the result is 20; at level 0 the voice moves with the listener and has no Doppler
        // shift. The blend depends on the listener, which is why DSoundUpdateVoices revisits such
        // voices.
        const float level = channel.m_3DLevel;
        for (int axis = 0; axis < 3; ++axis) {
            const float sign = axis == 2 ? flip : 1.0f;
            float velocity = channel.m_velocity[axis];
            // Below full 3-D the voice moves more and more with the listener.
            if (level < 1.0f)
                velocity = listener.velocity[axis] + (velocity - listener.velocity[axis]) * level;
            parameters.position[axis] = channel.m_position3D[axis] * sign;
            parameters.velocity[axis] = velocity * sign;
        }
    }
    // Replaces the position chosen above but keeps the velocity. The voice sits straight ahead in
    // head-relative space, so only its distance reaches the card; the distance limits and cone are
    // left as read.
    if (relative) {
        const float scale = m_system->m_distanceFactor;
        parameters.mode = 1;
        parameters.position[0] = parameters.position[1] = 0.0f;
        parameters.position[2] = channel.m_distance * scale;
    } else {
        parameters.minDistance = channel.m_minDistance;
        parameters.maxDistance = channel.m_maxDistance;
        if (channel.m_coneInside < 360.0f || channel.m_coneOutside < 360.0f) {
            parameters.insideCone = uint32_t(std::max(channel.m_coneInside, 0.0f));
            parameters.outsideCone = uint32_t(std::max(channel.m_coneOutside, 0.0f));
            parameters.coneOutsideVolume = ConeVolume(channel.m_coneOutsideVolume);
        }
    }
    // Deferred settings take effect at the next commit, so all sounding voices move together. A
    // paused or stopped voice is written at once.
    const bool immediate = (m_flags & VOICE_PAUSED) || !(m_flags & VOICE_PLAYING);
    if (m_buffer3D->SetAllParameters(parameters, immediate ? AUDIO_DS3D_IMMEDIATE
                                                           : AUDIO_DS3D_DEFERRED) != AUDIO_DS_OK)
        return ResultOutputDriverCall;
    // Tells the output that a commit is owed; without it the deferred settings would wait until
    // something else causes one.
    if (!immediate && m_data)
        m_data->commitDue = true;
    return relative ? setVolume(channel.m_volume) : ResultOk;
}

Result ChannelDSound::setMinMaxDistance() {
    if (!m_output)
        return ResultUninitialized;
    if (!m_buffer3D || !m_channel)
        return ResultInvalidParam;
    // The library places these voices, so the card's distance limits stay untouched, as in
    // update3D.
    if ((m_mode & MODE_RELATIVE_PLACEMENT) == MODE_RELATIVE_PLACEMENT)
        return ResultOk;
    const bool immediate = (m_flags & VOICE_PAUSED) || !(m_flags & VOICE_PLAYING);
    const uint32_t apply = immediate ? AUDIO_DS3D_IMMEDIATE : AUDIO_DS3D_DEFERRED;
    if (m_buffer3D->SetMinDistance(m_channel->m_minDistance, apply) != AUDIO_DS_OK ||
        m_buffer3D->SetMaxDistance(m_channel->m_maxDistance, apply) != AUDIO_DS_OK)
        return ResultOutputDriverCall;
    if (!immediate && m_data)
        m_data->commitDue = true;
    return ResultOk;
}

Result ChannelDSound::set3DOcclusion(float direct, float reverb) {
    if (m_kind == DsChannelKind::Plain)
        return ChannelImpl::set3DOcclusion(direct, reverb);
    ReverbChannelProperties properties;
    // The record is written as a whole, so the current one is read first to keep the properties
    // that occlusion does not concern.
    if (const Result result = getReverbProperties(&properties))
        return result;
    const float gain = m_channel ? m_channel->m_volume : 1.0f;
    // The channel volume is folded in: occlusion 0.5 at volume 0.5 leaves 0.25, or -1204. Full
    // occlusion reaches the -10000 floor rather than the logarithm of zero.
    properties.direct = Millibels((1.0f - direct) * gain);
    properties.room = Millibels((1.0f - reverb) * gain);
    return setReverbProperties(&properties);
}

// Serves both directions; properties is only tested for null. The set is queried once and cached
// until stopInternal drops it with the buffer. A failed query leaves the cache null, so the next
// call tries again.
Result ChannelDSound::propertySet(const void* properties, AudioDsPropertySet** set) {
    if (!m_output)
        return ResultUninitialized;
    if (!properties)
        return ResultInvalidParam;
    if (!m_buffer3D || !m_buffer)
        return ResultNoCodec;
    if (!m_properties && m_buffer->QueryPropertySet(&m_properties) != AUDIO_DS_OK)
        m_properties = nullptr;
    *set = m_properties;
    return m_properties ? ResultOk : ResultNoCodec;
}

Result ChannelDSound::setReverbProperties(const ReverbChannelProperties* properties) {
    if (m_kind == DsChannelKind::Plain)
        return ChannelImpl::setReverbProperties(properties);
    AudioDsPropertySet* set = nullptr;
    if (const Result result = propertySet(properties, &set))
        return result;
    if (m_kind == DsChannelKind::Eax2) {
        uint8_t record[EAX2_BUFFER_BYTES];
        EaxWriteBuffer2(*properties, record);
        return Write(set, EAX2_BUFFER, EAX_ALL_PARAMETERS, record, sizeof record);
    }
    uint8_t record[EAX3_BUFFER_BYTES];
    if (m_kind == DsChannelKind::Eax3) {
        EaxWriteBuffer3(*properties, properties->flags, record);
        return Write(set, EAX3_BUFFER, EAX_ALL_PARAMETERS, record, sizeof record);
    }
    // Room for two 16-byte slot identifiers, filled from the front. Flags 0x18 put slot 0 at byte
    // 0 and slot 2 at byte 16; an unused entry stays zero.
    uint8_t slots[32] = {};
    int active = 0;
    for (const InstanceSlot& instance : INSTANCE_SLOTS)
        if (properties->flags & instance.flag) {
            // A third instance, as with flags 0x38, ends the call before anything has been written
            // to the card.
            if (active == 2)
                return ResultNoCodec; // a source feeds at most two slots
            AudioGuidStore(EAX4_SLOTS[instance.slot], slots + 16 * active++);
        }
    if (const Result result = Write(set, EAX4_SOURCE, EAX4_SOURCE_SLOTS, slots, sizeof slots))
        return result;
    // The slot list already carries the instance choice, so its bits are removed from the flags
    // the card sees.
    EaxWriteBuffer3(*properties, properties->flags & ~SLOT_FLAGS, record);
    return Write(set, EAX4_SOURCE, EAX_ALL_PARAMETERS, record, sizeof record);
}

Result ChannelDSound::getReverbProperties(ReverbChannelProperties* properties) {
    if (m_kind == DsChannelKind::Plain)
        return ChannelImpl::getReverbProperties(properties);
    AudioDsPropertySet* set = nullptr;
    if (const Result result = propertySet(properties, &set))
        return result;
    // Sized for the EAX 3 record and shared by every mode, so the EAX 2 record must not be the
    // larger one.
    uint8_t record[EAX3_BUFFER_BYTES] = {};
    if (m_kind == DsChannelKind::Eax2) {
        if (set->Get(EAX2_BUFFER, EAX_ALL_PARAMETERS, record, EAX2_BUFFER_BYTES, nullptr) !=
            AUDIO_DS_OK)
            return ResultInvalidParam;
        EaxReadBuffer2(record, properties);
        return ResultOk;
    }
    const AudioGuid& guid = m_kind == DsChannelKind::Eax3 ? EAX3_BUFFER : EAX4_SOURCE;
    if (set->Get(guid, EAX_ALL_PARAMETERS, record, sizeof record, nullptr) != AUDIO_DS_OK)
        return ResultInvalidParam;
    EaxReadBuffer3(record, properties);
    if (m_kind == DsChannelKind::Eax3)
        return ResultOk;
    uint8_t slots[32] = {};
    if (set->Get(EAX4_SOURCE, EAX4_SOURCE_SLOTS, slots, sizeof slots, nullptr) != AUDIO_DS_OK)
        return ResultInvalidParam;
    // Undoes the split made in setReverbProperties: the instance bits are rebuilt from the slots
    // the card reports. A slot missing from INSTANCE_SLOTS adds no flag.
    properties->flags &= ~SLOT_FLAGS;
    for (int active = 0; active < 2; ++active) {
        const AudioGuid slot = AudioGuidLoad(slots + 16 * active);
        for (const InstanceSlot& instance : INSTANCE_SLOTS)
            if (AudioGuidEqual(slot, EAX4_SLOTS[instance.slot]))
                properties->flags |= instance.flag;
    }
    return ResultOk;
}

Result ChannelDSound::isPlaying(bool* playing) {
    if (!playing)
        return ResultInvalidParam;
    bool isVirtualVoice = false;
    ChannelImpl::isVirtual(&isVirtualVoice);
    // A paused voice's buffer is stopped, so its status would look finished. Reporting it as
    // playing keeps the voice from being given up.
    if ((m_flags & VOICE_PAUSED) || isVirtualVoice) {
        *playing = true;
        return ResultOk;
    }
    uint32_t status = 0;
    if (m_buffer)
        m_buffer->GetStatus(&status);
    *playing = (status & AUDIO_DSBSTATUS_PLAYING) != 0;
    // Asking has a side effect: once the buffer has run out, the query itself marks the voice as
    // free. The buffer is kept until stopInternal.
    if (!*playing)
        m_flags &= ~(VOICE_TAKEN | VOICE_PLAYING);
    return ResultOk;
}

Result ChannelDSound::setMode(uint32_t mode) {
    // The base class goes first because the 3-D mode below is derived from m_mode, not from the
    // argument.
    const Result result = ChannelImpl::setMode(mode);
    if (result == ResultOk && m_buffer3D)
        m_buffer3D->SetMode((m_mode & CHANNEL_MODE_HEADRELATIVE) ? 1 : 0, AUDIO_DS3D_IMMEDIATE);
    return result;
}

DsChannelKind DSoundChannelKind(int eaxMode) {
    switch (eaxMode) {
    case 2:
        return DsChannelKind::Eax4;
    case 3:
        return DsChannelKind::Eax3;
    case 4:
        return DsChannelKind::Eax2;
    default:
        return DsChannelKind::Plain;
    }
}

namespace {

// A count of zero succeeds and leaves the pool null, which startSound and DSoundUpdateVoices read
// as no hardware 3-D voices. On failure the part already built stays in place for
// DSoundReleasePools to free.
Result MakePool(Output* output, DSoundData* data, int count, DsChannelKind kind,
                DsVoiceArray* voices, ChannelPool** pool) {
    if (count <= 0)
        return ResultOk;
    voices->voices =
        static_cast<ChannelDSound**>(Pool().AllocZeroed(uint32_t(count * sizeof(ChannelDSound*))));
    *pool = PoolNew<ChannelPool>();
    if (!voices->voices || !*pool)
        return ResultMemory;
    if (const Result result = (*pool)->init(output->m_system, output, count))
        return result;
    // The count grows only after a voice is stored, so after a failed allocation it covers exactly
    // the voices FreeVoices has to delete.
    for (; voices->count < count; ++voices->count) {
        ChannelDSound* voice = PoolNew<ChannelDSound>();
        if (!voice)
            return ResultMemory;
        voice->m_kind = kind;
        voice->m_data = data;
        voices->voices[voices->count] = voice;
        (*pool)->setVoice(voices->count, voice, nullptr);
    }
    return ResultOk;
}

void FreeVoices(DsVoiceArray* voices) {
    for (int i = 0; i < voices->count; ++i)
        PoolDelete(voices->voices[i]);
    if (voices->voices)
        Pool().Free(voices->voices);
    *voices = {};
}

} // namespace

// eaxMode must be settled before this call: each 3-D voice takes its kind from it here and is not
// told of later changes. The 2-D voices are always plain.
Result DSoundCreatePools(OutputState* state, int twoD, int threeD) {
    DSoundData* data = DSoundDataOf(state);
    Output* output = state->output;
    if (!data || !output)
        return ResultInvalidParam;
    if (const Result result = MakePool(output, data, twoD, DsChannelKind::Plain, &data->channels2D,
                                       &output->m_pool2D))
        return result;
    return MakePool(output, data, threeD, DSoundChannelKind(data->eaxMode), &data->channels3D,
                    &output->m_pool3D);
}

void DSoundReleasePools(OutputState* state) {
    DSoundData* data = static_cast<DSoundData*>(state->pluginData);
    Output* output = state->output;
    if (!data || !output)
        return;
    // The pools go first because they still refer to the voices freed below. Clearing the pointers
    // lets this run again, or after a creation that stopped halfway.
    for (ChannelPool** pool : {&output->m_pool2D, &output->m_pool3D}) {
        if (*pool)
            (*pool)->release();
        *pool = nullptr;
    }
    FreeVoices(&data->channels2D);
    FreeVoices(&data->channels3D);
}

void DSoundUpdateVoices(OutputState* state, bool listenerChanged) {
    Output* output = state->output;
    SystemI* system = output ? output->m_system : nullptr;
    if (!listenerChanged || !system || !output->m_pool3D)
        return;
    int count = 0;
    output->m_pool3D->getCount(&count);
    for (int i = 0; i < count; ++i) {
        ChannelImpl* voice = nullptr;
        output->m_pool3D->getVoice(i, &voice);
        // Voices that are not playing are skipped; a paused one still counts if its playing flag
        // is set.
        if (!voice || !voice->m_channel || !(voice->m_flags & VOICE_PLAYING))
            continue;
        const bool relative = (voice->m_mode & MODE_RELATIVE_PLACEMENT) == MODE_RELATIVE_PLACEMENT;
        // A voice at full 3-D with a single listener needs no rewrite, as the card applies its own
        // listener. The others hold values worked out from the listener and would go stale when it
        // moves.
        if (system->m_listenerCount > 1 || relative || voice->m_channel->m_3DLevel != 1.0f)
            voice->update3D();
    }
}

} // namespace Smx
