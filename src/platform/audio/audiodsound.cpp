/*
 * Plays DirectSound-style buffers in software: each device mixes its playing buffers to 16-bit
 * stereo and writes the result to an endpoint's sink. A buffer keeps samples and cursor in a
 * record that the device links to weakly. Playback moves in Advance, entered under the device lock
 * by a timer and by buffer calls; calls that change the sound run it first, so frames already due
 * keep the old settings. Capture rings fill on demand from a clock of their own. Hardware limits,
 * property writes and the live buffer count sit in one process-wide store with its own lock.
 */
#include "platform/audio/audiodsound.h"

#include "platform/audio/audioendpoint.h"
#include "platform/audio/audiofault.h"
#include "platform/audio/audioplay.h"
#include "platform/audio/audiotimer.h"
#include "platform/audio/audiowasapi.h"
#include "platform/module/osmodule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

// The state of one buffer, held by its AudioDsBuffer and seen by the device through a weak
// pointer. The device's lock guards the cursor and the mixing settings, since the timer pass reads
// and moves them.
struct AudioDsBuffer::Data {
    std::shared_ptr<std::vector<uint8_t>> bytes; // shared by duplicates
    AudioWaveFormat format = {};
    uint32_t flags = 0;
    AudioGuid algorithm3D = {};
    bool primary = false;
    bool playing = false;
    bool looping = false;
    bool lost = false;
    // Hundredths of a decibel. Volume runs from -10000 to 0; a positive pan lowers the left side
    // and a negative one the right.
    int32_t volume = 0, pan = 0;
    // Zero means the format's own sample rate.
    uint32_t frequency = 0;
    // Keeps a fraction, because a buffer whose rate differs from the device's moves by a part of a
    // frame for each output frame.
    double position = 0; // frames
    uint64_t mixed = 0;  // device frames mixed since it started playing or was moved
    AudioHeardCount heard;
    // The mixer reads current; deferred collects changes until CommitAll copies it over whole.
    AudioDs3DParameters current = {}, deferred = {};
    bool pending3D = false;
};

// What a device and its buffers share. Each buffer holds a reference, so this state can outlive
// the AudioDsDevice that made it.
struct AudioDsDeviceState {
    std::mutex lock;
    uint32_t endpoint = 0;
    std::shared_ptr<AudioSink> sink;
    // A copy taken when the device opens: a later AudioDsSetHardware does not reach devices
    // already open.
    AudioDsHardware hardware;
    // Zero until SetCooperativeLevel stores a level; CreateSoundBuffer refuses to work while it is
    // zero.
    uint32_t level = 0;
    bool version8 = true; // takes 36-byte buffer descriptions
    AudioWaveFormat primary = {};
    AudioPlayClock clock;
    // The clock's frame count up to which Advance has already dealt with time. It must go back to
    // zero whenever the clock is stopped to restart.
    uint64_t deviceFrames = 0;
    uint32_t delay = 0; // frames the sink's device still holds
    // Weak, so the list does not keep a released buffer alive; Mix drops the dead entries as it
    // meets them.
    std::vector<std::weak_ptr<AudioDsBuffer::Data>> buffers;
    AudioDsListenerParameters listener = {}, deferredListener = {};
    bool pendingListener = false;
    // Scratch space kept between passes. The sums are 32-bit so that several loud buffers can add
    // up before they are clamped to 16 bits.
    std::vector<int32_t> mix;
    std::vector<int16_t> out;

    bool Present() const { return AudioEndpointIsPresent(endpoint); }
    // None of these five takes the lock: the caller must hold it already, and must not expect to
    // take it again inside, as std::mutex is not recursive.
    void Advance();
    void Mix(uint64_t frames);
    void MixBuffer(AudioDsBuffer::Data& buffer, uint64_t frames);
    void Gains(const AudioDsBuffer::Data& buffer, float* left, float* right) const;
    void CommitAll();
};

namespace {

using Guard = std::lock_guard<std::mutex>;

// Shared by all devices in the process. No code here holds this lock together with a device's
// lock; keep it so, or fix one order for both.
struct Store {
    std::mutex lock;
    AudioDsHardware hardware;
    std::vector<AudioDsPropertyRecord> records;
    // Counts secondary buffers and duplicates; primary buffers are left out both when made and
    // when destroyed.
    int liveBuffers = 0;
};

// A function-local static is built on first use, and the language makes that first use
// thread-safe.
Store& TheStore() {
    static Store s_store;
    return s_store;
}

// 16-bit stereo: what the mixer hands the sink, and the primary buffer's first format.
AudioWaveFormat MixFormat(uint32_t rate) {
    AudioWaveFormat format = {};
    format.formatTag = AUDIO_FORMAT_PCM;
    format.channels = 2;
    format.samplesPerSec = rate;
    format.bitsPerSample = 16;
    // Two channels of two bytes each; at 44100 Hz that gives 176400 bytes a second.
    format.blockAlign = 4;
    format.avgBytesPerSec = rate * 4;
    return format;
}

// Turns hundredths of a decibel into a linear factor: -2000 gives 10^-1 = 0.1. The bottom of the
// range, -10000, is full silence rather than the tiny factor the formula would give.
float Attenuation(int32_t millibels) {
    return millibels <= -10000 ? 0.0f : float(std::pow(10.0, millibels / 2000.0));
}

// One sample of a frame as a 16-bit value.
int32_t SampleAt(const std::vector<uint8_t>& bytes, const AudioWaveFormat& format, uint64_t frame,
                 int channel) {
    const size_t at =
        size_t(frame) * format.blockAlign + size_t(channel) * (format.bitsPerSample / 8);
    // A frame outside the data reads as silence instead of running past the vector.
    if (at + format.bitsPerSample / 8 > bytes.size())
        return 0;
    switch (format.bitsPerSample) {
    case 8:
        // 8-bit samples are unsigned around 128, so 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512.
        return (int32_t(bytes[at]) - 128) * 256;
    case 16:
        return int16_t(uint16_t(bytes[at] | bytes[at + 1] << 8));
    case 24:
        // Little-endian 24-bit: the lowest byte is dropped and the upper two form the 16-bit
        // value.
        return int16_t(uint16_t(bytes[at + 1] | bytes[at + 2] << 8));
    default: {
        uint32_t word = uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 |
                        uint32_t(bytes[at + 2]) << 16 | uint32_t(bytes[at + 3]) << 24;
        if (AudioFormatIsFloat(format)) {
            float value = 0;
            std::memcpy(&value, &word, 4);
            // Clamped before scaling, as a float sample may lie outside -1 to 1 and the result has
            // to fit 16 bits.
            return int32_t(std::clamp(value, -1.0f, 1.0f) * 32767.0f);
        }
        return int32_t(word) >> 16;
    }
    }
}

float Dot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Asks for a fault set for the named call and stores it in the result. True means there is none
// and the caller goes on; otherwise the caller returns the stored code.
bool Check(int32_t* result, const char* call) {
    *result = AudioFaultTake(call);
    return *result == 0;
}

// Finds the playback endpoint for a GUID, or the default one for null, and builds a fresh state on
// it. Returns null when no endpoint matches or it can no longer be found; id 0 stands for none.
std::shared_ptr<AudioDsDeviceState> OpenState(const AudioGuid* guid) {
    AudioEndpointsOpenSystem();
    uint32_t id = 0;
    if (!guid) {
        id = AudioEndpointDefault(AudioEndpointKind::Playback);
    } else {
        for (const AudioEndpointEntry& entry : AudioEndpointList(AudioEndpointKind::Playback))
            if (AudioGuidEqual(AudioEndpointGuid(entry.id), *guid))
                id = entry.id;
    }
    AudioEndpointEntry entry;
    if (!id || !AudioEndpointFind(id, &entry))
        return nullptr;
    auto state = std::make_shared<AudioDsDeviceState>();
    state->endpoint = id;
    state->sink = entry.sink;
    {
        Store& store = TheStore();
        Guard guard(store.lock);
        state->hardware = store.hardware;
    }
    state->primary = MixFormat(44100);
    // The listener starts at the origin looking along +z with +y up and its factors at 1. The
    // deferred copy starts equal, so committing one changed field does not disturb the others.
    state->listener = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1, 1, 1};
    state->deferredListener = state->listener;
    return state;
}

// Reports the default device first, with a null GUID, then each endpoint with its own. The
// callback stops the walk by returning false, which still counts as success.
int32_t Enumerate(AudioEndpointKind kind, AudioDsEnumProc proc, void* context) {
    if (!proc)
        return AUDIO_DSERR_INVALIDPARAM;
    AudioEndpointsOpenSystem();
    const char* primary = kind == AudioEndpointKind::Playback ? "Primary Sound Driver"
                                                              : "Primary Sound Capture Driver";
    if (!proc(nullptr, primary, "", context))
        return AUDIO_DS_OK;
    for (const AudioEndpointEntry& entry : AudioEndpointList(kind)) {
        const AudioGuid guid = AudioEndpointGuid(entry.id);
        if (!proc(&guid, entry.name.c_str(), "", context))
            break;
    }
    return AUDIO_DS_OK;
}

// Clears the output pointer before anything can fail, so a failed call leaves null there. The
// version flag decides whether 36-byte buffer descriptions are accepted later.
int32_t CreateDevice(const AudioGuid* guid, AudioDsDevice** device, bool version8) {
    if (!device)
        return AUDIO_DSERR_INVALIDPARAM;
    *device = nullptr;
    int32_t result = 0;
    if (!Check(&result, "DirectSoundCreate"))
        return result;
    std::shared_ptr<AudioDsDeviceState> state = OpenState(guid);
    if (!state)
        return AUDIO_DSERR_NODRIVER;
    state->version8 = version8;
    *device = new AudioDsDevice(state);
    return AUDIO_DS_OK;
}

struct EaxSet {
    AudioGuid set;
    int level;       // the least EAX level that offers it
    uint32_t lastId; // ids 0..lastId are supported; 0xFFFFFFFF: any
};

// Row order matters: SlotOf reads the four effect slots by position, starting at EAX4_FIRST_SLOT,
// so a row added or removed above them means changing that constant.
const EaxSet EAX_SETS[] = {
    {{0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}}, 2, 15},
    {{0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}}, 2, 15},
    {{0xA8FA6882, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}}, 3, 25},
    {{0xA8FA6881, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}}, 3, 25},
    {{0x1D4870AD, 0x0DEF, 0x43C0, {0xA4, 0x0C, 0x52, 0x36, 0x32, 0x29, 0x63, 0x42}}, 4, 0xFFFFFFFF},
    {{0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}}, 4, 0xFFFFFFFF},
    {{0x08C00E96, 0x74BE, 0x4491, {0x93, 0xAA, 0xE8, 0xAD, 0x35, 0xA4, 0x91, 0x17}}, 4, 0xFFFFFFFF},
    {{0x1D433B88, 0xF0F6, 0x4637, {0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD}}, 4, 0xFFFFFFFF},
    {{0xEFFF08EA, 0xC7D8, 0x44AB, {0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64}}, 4, 0xFFFFFFFF},
    {{0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}}, 4, 0xFFFFFFFF},
    {{0x57E13437, 0xB932, 0x4AB2, {0xB8, 0xBD, 0x52, 0x66, 0xC1, 0xA8, 0x87, 0xEE}}, 5, 0xFFFFFFFF},
    {{0x91F9590F, 0xC388, 0x407A, {0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC}}, 5, 0xFFFFFFFF},
    {{0x8F5F7ACA, 0x9608, 0x4965, {0x81, 0x37, 0x82, 0x13, 0xC7, 0xB9, 0xD9, 0xDE}}, 5, 0xFFFFFFFF},
    {{0x3C0F5252, 0x9834, 0x46F0, {0xA1, 0xD8, 0x5B, 0x95, 0xC4, 0xA0, 0x0A, 0x30}}, 5, 0xFFFFFFFF},
    {{0xE2EB0EAA, 0xE806, 0x45E7, {0x9F, 0x86, 0x06, 0xC1, 0x57, 0x1A, 0x6F, 0xA3}}, 5, 0xFFFFFFFF},
    {{0x5EDF82F0, 0x24A7, 0x4F38, {0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1}}, 5, 0xFFFFFFFF},
};

// The card's refused pairs are checked first and win over the table. Then the set must be known,
// the card's level high enough and the id in range: for a set with lastId 15, id 15 passes and 16
// does not. An unknown set is unsupported.
bool Supported(const AudioDsHardware& hardware, const AudioGuid& set, uint32_t id) {
    for (const AudioDsPropertyId& refused : hardware.refused)
        if (AudioGuidEqual(refused.set, set) && refused.id == id)
            return false;
    for (const EaxSet& entry : EAX_SETS)
        if (AudioGuidEqual(entry.set, set))
            return hardware.eaxLevel >= entry.level &&
                   (entry.lastId == 0xFFFFFFFF || id <= entry.lastId);
    return false;
}

// The EAX 4 effect slots follow the context in the table.
constexpr size_t EAX4_FIRST_SLOT = 5;
// Get treats a record written under this id as also answering EAX4_SLOT_EFFECT, reading the effect
// from its first bytes.
constexpr uint32_t EAX4_SLOT_ALL = 0x10001;
constexpr uint32_t EAX4_SLOT_EFFECT = 0x10002;

// Gives 0 to 3 for an effect slot's set and -1 for other sets; the number also indexes the
// hardware's slotEffects.
int SlotOf(const AudioGuid& set) {
    for (size_t slot = 0; slot < 4; ++slot)
        if (AudioGuidEqual(EAX_SETS[EAX4_FIRST_SLOT + slot].set, set))
            return int(slot);
    return -1;
}

// Live hardware buffers of the kind the flags ask for stay below the card's free count.
bool HardwareFree(AudioDsDeviceState& state, uint32_t flags) {
    const bool threeD = (flags & AUDIO_DSBCAPS_CTRL3D) != 0;
    uint32_t live = 0;
    // Takes the device lock itself, so it must not be called with that lock held.
    Guard guard(state.lock);
    // Duplicates are in this list too and carry their original's flags, so they use up hardware
    // places like any other buffer. 2-D and 3-D buffers are counted apart.
    for (auto& weak : state.buffers)
        if (std::shared_ptr<AudioDsBuffer::Data> buffer = weak.lock())
            live += (buffer->flags & AUDIO_DSBCAPS_LOCHARDWARE) &&
                    ((buffer->flags & AUDIO_DSBCAPS_CTRL3D) != 0) == threeD;
    return live < (threeD ? state.hardware.free3D : state.hardware.free2D);
}

} // namespace

// Works out the two channel factors for one pass. A 3-D buffer gets them from distance and
// direction and ignores its pan setting; other buffers, and 3-D ones in mode 2, use volume and
// pan.
void AudioDsDeviceState::Gains(const AudioDsBuffer::Data& buffer, float* left, float* right) const {
    const float volume = Attenuation(buffer.volume);
    float pan = 0;
    float distanceGain = 1;
    if ((buffer.flags & AUDIO_DSBCAPS_CTRL3D) && buffer.current.mode != 2) {
        const AudioDs3DParameters& p = buffer.current;
        float offset[3];
        // In mode 1 the position is already relative to the listener; otherwise the listener's
        // position is taken off.
        for (int i = 0; i < 3; ++i)
            offset[i] = p.mode == 1 ? p.position[i] : p.position[i] - listener.position[i];
        const float distance = std::sqrt(Dot(offset, offset));
        // Guards the division below: a minimum distance of zero or less counts as 1.
        const float minDistance = p.minDistance > 0 ? p.minDistance : 1;
        const float clamped = std::min(std::max(distance, minDistance), p.maxDistance);
        // Full gain up to the minimum distance, then falling. With minimum 1 and rolloff 1, a
        // distance of 4 gives 1 / (1 + 3) = 0.25; beyond the maximum distance it falls no further.
        distanceGain =
            minDistance / (minDistance + listener.rolloffFactor * (clamped - minDistance));
        // Left-handed: right = up x forward.
        const float* f = listener.forward;
        // With up (0,1,0) and forward (0,0,1) the axis comes out as (1,0,0), so a source at
        // positive x leans right.
        const float* u = listener.up;
        const float rightAxis[3] = {u[1] * f[2] - u[2] * f[1], u[2] * f[0] - u[0] * f[2],
                                    u[0] * f[1] - u[1] * f[0]};
        // A source exactly at the listener has no direction: pan stays 0, in the centre, and the
        // division by zero is avoided. A pan of 0.5 leaves the right at full and halves the left.
        if (distance > 0)
            pan = std::clamp(Dot(offset, rightAxis) / distance, -1.0f, 1.0f);
        *left = volume * distanceGain * std::min(1.0f, 1.0f - pan);
        *right = volume * distanceGain * std::min(1.0f, 1.0f + pan);
        return;
    }
    *left = volume * (buffer.pan > 0 ? Attenuation(-buffer.pan) : 1.0f);
    *right = volume * (buffer.pan < 0 ? Attenuation(buffer.pan) : 1.0f);
}

// Adds one buffer into the mix array and moves its cursor. The gains are read once per pass, which
// is enough because the setters run Advance before they change anything.
void AudioDsDeviceState::MixBuffer(AudioDsBuffer::Data& buffer, uint64_t frames) {
    const uint32_t blockAlign = buffer.format.blockAlign ? buffer.format.blockAlign : 1;
    const uint64_t length = buffer.bytes->size() / blockAlign;
    // A buffer with no whole frame has nothing to step through, so it is stopped here.
    if (!length) {
        buffer.playing = false;
        return;
    }
    const uint32_t rate = buffer.frequency ? buffer.frequency : buffer.format.samplesPerSec;
    // Source frames per output frame: a 22050 Hz buffer on a 44100 Hz device steps by 0.5, so each
    // source frame is used twice. There is no interpolation; the fraction of the position is cut
    // off.
    const double step = double(rate) / primary.samplesPerSec;
    float left = 0, right = 0;
    Gains(buffer, &left, &right);
    const bool stereo = buffer.format.channels >= 2;
    // A one-shot buffer that ends partway leaves the loop, and the rest of its share stays silent
    // because the mix was zeroed beforehand.
    for (uint64_t i = 0; i < frames && buffer.playing; ++i, ++buffer.mixed) {
        const uint64_t frame = uint64_t(buffer.position);
        const int32_t l = SampleAt(*buffer.bytes, buffer.format, frame, 0);
        const int32_t r = stereo ? SampleAt(*buffer.bytes, buffer.format, frame, 1) : l;
        mix[size_t(i) * 2] += int32_t(float(l) * left);
        mix[size_t(i) * 2 + 1] += int32_t(float(r) * right);
        buffer.position += step;
        if (buffer.position >= double(length)) {
            // Subtracting the length, rather than setting zero, keeps the fraction: at length 100,
            // position 100.5 becomes 0.5 and the loop holds its pitch.
            if (buffer.looping)
                buffer.position -= double(length);
            else {
                // Rewound, so the next Play starts from the beginning.
                buffer.position = 0;
                buffer.playing = false;
            }
        }
    }
}

// Plays what the clock says passed since the last call into the endpoint's sink, and no more
// than the sink's device queue has room for: the buffers keep the card's pace.
void AudioDsDeviceState::Advance() {
    // Starts on the first call, and again after SetFormat has stopped the clock.
    if (!clock.Running())
        clock.Start(primary.samplesPerSec);
    const uint64_t target = clock.Frames();
    // Within one tick of the clock nothing moved: the sink's queue is not asked again.
    if (target == deviceFrames)
        return;
    const uint64_t frames = AudioSinkTake(sink.get(), target - deviceFrames);
    // Moves by the whole elapsed time, even when the sink took less. If 441 frames were due and
    // 300 fitted, the other 141 are dropped, not made up in the next pass.
    deviceFrames = target;
    if (frames)
        Mix(frames);
    // Read after mixing, so it includes the frames just written; HeardFrame uses it to place the
    // play cursor.
    delay = AudioSinkDelay(sink.get());
}

// Sums the playing buffers, clamps the sum and writes it to the sink. Buffers are moved before the
// sink is looked at, so their cursors advance in this pass even when nothing can be written.
void AudioDsDeviceState::Mix(uint64_t frames) {
    mix.assign(size_t(frames) * 2, 0);
    bool any = false;
    for (auto it = buffers.begin(); it != buffers.end();) {
        std::shared_ptr<AudioDsBuffer::Data> buffer = it->lock();
        // The owner has released this buffer. Erase returns the next entry, so the iterator must
        // not be stepped as well.
        if (!buffer) {
            it = buffers.erase(it);
            continue;
        }
        // The primary buffer holds no samples; it only carries the output format and gives access
        // to the listener.
        if (buffer->playing && !buffer->primary) {
            MixBuffer(*buffer, frames);
            any = true;
        }
        ++it;
    }
    // With no buffer playing, nothing is written, not even silence.
    if (!sink || !any || !Present())
        return;
    out.resize(mix.size());
    // Two buffers at 30000 and 10000 sum to 40000 and are held at 32767; a plain cast would wrap
    // to a negative value and crackle.
    for (size_t i = 0; i < mix.size(); ++i)
        out[i] = int16_t(std::clamp(mix[i], -32768, 32767));
    sink->Write(reinterpret_cast<const uint8_t*>(out.data()), uint32_t(frames),
                MixFormat(primary.samplesPerSec), clock.NowMs());
}

// Applies deferred listener and buffer changes together, so no pass mixes half of them. Entries
// with nothing pending keep their current values.
void AudioDsDeviceState::CommitAll() {
    if (pendingListener)
        listener = deferredListener;
    pendingListener = false;
    for (auto& weak : buffers)
        if (std::shared_ptr<AudioDsBuffer::Data> buffer = weak.lock())
            if (buffer->pending3D) {
                buffer->current = buffer->deferred;
                buffer->pending3D = false;
            }
}

// The device plays on its own every 10 ms, like a sound card, not only when called.
constexpr uint32_t PLAY_PERIOD_MS = 10;

AudioDsDevice::AudioDsDevice(std::shared_ptr<AudioDsDeviceState> state)
    : m_state(std::move(state)) {
    // The timer gets a bare pointer that does not keep the state alive, so the destructor has to
    // end the timer before m_state is let go.
    m_timer = AudioTimerSetEvent(PLAY_PERIOD_MS, TimerPass, m_state.get());
}

// Buffers that outlive the device still hold the state, but without this timer it advances only
// when one of them is called.
AudioDsDevice::~AudioDsDevice() {
    if (m_timer)
        AudioTimerKillEvent(m_timer);
}

void AudioDsDevice::TimerPass(uint32_t, void* state) {
    AudioDsDeviceState* device = static_cast<AudioDsDeviceState*>(state);
    Guard guard(device->lock);
    device->Advance();
}

int32_t AudioDsDevice::GetCaps(AudioDsCaps* caps) const {
    int32_t result = 0;
    if (!caps)
        return AUDIO_DSERR_INVALIDPARAM;
    if (!Check(&result, "GetCaps"))
        return result;
    const AudioDsHardware& h = m_state->hardware;
    *caps = {h.emulated ? AUDIO_DSCAPS_EMULDRIVER : 0u,
             h.minRate,
             h.maxRate,
             h.free2D,
             h.free2D,
             h.max3D,
             h.max3D,
             h.free3D};
    return AUDIO_DS_OK;
}

// A refused priority request leaves the earlier level in place. The window argument is ignored.
int32_t AudioDsDevice::SetCooperativeLevel(void*, uint32_t level) {
    int32_t result = 0;
    if (!Check(&result, "SetCooperativeLevel"))
        return result;
    if (level == AUDIO_DSSCL_PRIORITY && m_state->hardware.refusePriority)
        return AUDIO_DSERR_ALLOCATED;
    m_state->level = level;
    return AUDIO_DS_OK;
}

uint32_t AudioDsDevice::CooperativeLevel() const {
    return m_state->level;
}

int32_t AudioDsDevice::GetSpeakerConfig(uint32_t* config) const {
    if (!config)
        return AUDIO_DSERR_INVALIDPARAM;
    *config = m_state->hardware.speakerConfig;
    return AUDIO_DS_OK;
}

// Changes this device's own copy of the hardware description; other devices and the store keep
// theirs.
int32_t AudioDsDevice::SetSpeakerConfig(uint32_t config) {
    m_state->hardware.speakerConfig = config;
    return AUDIO_DS_OK;
}

// Makes a primary or secondary buffer, which the caller then owns. A primary one ignores the
// description's format and size, takes the device's current output format and does not need the
// endpoint to be present.
int32_t AudioDsDevice::CreateSoundBuffer(const AudioDsBufferDesc& desc, AudioDsBuffer** buffer) {
    int32_t result = 0;
    if (!buffer)
        return AUDIO_DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (!Check(&result, "CreateSoundBuffer"))
        return result;
    // The size field tells which form of the description the caller filled: 20 bytes for any
    // device, 36 only for one made by AudioDsCreate8.
    if (desc.size != 20 && !(desc.size == 36 && m_state->version8))
        return AUDIO_DSERR_INVALIDPARAM;
    if (!m_state->level)
        return AUDIO_DSERR_PRIOLEVELNEEDED;
    const bool primary = (desc.flags & AUDIO_DSBCAPS_PRIMARYBUFFER) != 0;
    if (!primary) {
        // The order matters: the format pointer is tested before it is read. A missing format or
        // zero size gives an invalid-parameter error; a format that cannot be played, more than 64
        // MB or a size that is not whole frames gives a bad-format error.
        if (!desc.format || !AudioFormatPlayable(*desc.format, 0, false) || !desc.bufferBytes ||
            desc.bufferBytes > (64u << 20) || desc.bufferBytes % desc.format->blockAlign)
            return desc.format && desc.bufferBytes ? AUDIO_DSERR_BADFORMAT
                                                   : AUDIO_DSERR_INVALIDPARAM;
        // A 3-D buffer plays one channel.
        if ((desc.flags & AUDIO_DSBCAPS_CTRL3D) && desc.format->channels != 1)
            return AUDIO_DSERR_INVALIDPARAM;
        // Takes and releases the device lock inside, which is why it runs before the guarded block
        // below.
        if ((desc.flags & AUDIO_DSBCAPS_LOCHARDWARE) && !HardwareFree(*m_state, desc.flags))
            return AUDIO_DSERR_ALLOCATED;
        if (!m_state->Present())
            return AUDIO_DSERR_NODRIVER;
    }
    auto data = std::make_shared<AudioDsBuffer::Data>();
    data->primary = primary;
    data->flags = desc.flags;
    data->algorithm3D = desc.algorithm3D;
    data->format = primary ? m_state->primary : *desc.format;
    data->bytes = std::make_shared<std::vector<uint8_t>>(primary ? 0 : desc.bufferBytes);
    data->current = {{0, 0, 0}, {0, 0, 0}, 1, 1e9f, 360, 360, {0, 0, 1}, 0, 0};
    data->deferred = data->current;
    AudioDsBuffer* made = new AudioDsBuffer();
    made->m_data = data;
    made->m_state = m_state;
    {
        // The block ends before the store's lock is taken, so the two locks are not held at once.
        Guard guard(m_state->lock);
        m_state->Advance();
        m_state->buffers.push_back(data);
    }
    Store& store = TheStore();
    Guard guard(store.lock);
    store.liveBuffers += primary ? 0 : 1;
    *buffer = made;
    return AUDIO_DS_OK;
}

// Makes a second player over the same samples: the copy shares the byte vector through its shared
// pointer, so writes through either buffer are heard in both. Cursor, volume, pan and 3-D settings
// start as copies and then go their own way.
int32_t AudioDsDevice::DuplicateSoundBuffer(AudioDsBuffer* original, AudioDsBuffer** duplicate) {
    int32_t result = 0;
    if (!original || !duplicate || original->m_data->primary)
        return AUDIO_DSERR_INVALIDPARAM;
    *duplicate = nullptr;
    if (!Check(&result, "DuplicateSoundBuffer"))
        return result;
    auto data = std::make_shared<AudioDsBuffer::Data>();
    {
        Guard guard(m_state->lock);
        *data = *original->m_data;
        // The copy took over the original's play state, so it is stopped and rewound before the
        // mixer can see it in the list.
        data->playing = false;
        data->position = 0;
        m_state->buffers.push_back(data);
    }
    AudioDsBuffer* made = new AudioDsBuffer();
    made->m_data = data;
    made->m_state = m_state;
    Store& store = TheStore();
    Guard guard(store.lock);
    ++store.liveBuffers;
    *duplicate = made;
    return AUDIO_DS_OK;
}

// The frames due until now are mixed first, so the sound runs to the moment of release. The
// device's weak entry then goes stale and a later Mix removes it.
AudioDsBuffer::~AudioDsBuffer() {
    if (!m_data || m_data->primary)
        return;
    {
        Guard guard(m_state->lock);
        m_state->Advance();
        m_data->playing = false;
    }
    Store& store = TheStore();
    Guard guard(store.lock);
    --store.liveBuffers;
}

// Sets the output rate of the whole device, through the primary buffer only. Secondary buffers
// keep their formats and are stepped against the new rate from the next pass on.
int32_t AudioDsBuffer::SetFormat(const AudioWaveFormat& format) {
    int32_t result = 0;
    if (!m_data->primary)
        return AUDIO_DSERR_INVALIDPARAM;
    if (!Check(&result, "SetFormat"))
        return result;
    // The mixer writes 16-bit stereo and nothing else, so only the rate is really open to choice.
    if (!AudioFormatPlayable(format, 0, false) || format.bitsPerSample != 16 ||
        format.channels != 2)
        return AUDIO_DSERR_BADFORMAT;
    Guard guard(m_state->lock);
    // Must come before the rate changes: frames already due belong to the old rate.
    m_state->Advance();
    m_state->primary = format;
    m_state->clock.Stop(); // restarts at the new rate
    m_state->deviceFrames = 0;
    m_data->format = format;
    return AUDIO_DS_OK;
}

int32_t AudioDsBuffer::GetFormat(AudioWaveFormat* format) const {
    if (!format)
        return AUDIO_DSERR_INVALIDPARAM;
    *format = m_data->format;
    return AUDIO_DS_OK;
}

// Only a primary buffer made with 3-D control has a listener. It is made on first request and
// owned by this buffer, so the pointer dies with the buffer and must not be deleted by the caller.
int32_t AudioDsBuffer::QueryListener(AudioDs3DListener** listener) {
    int32_t result = 0;
    if (!listener)
        return AUDIO_DSERR_INVALIDPARAM;
    *listener = nullptr;
    if (!Check(&result, "QueryListener"))
        return result;
    if (!m_data->primary || !(m_data->flags & AUDIO_DSBCAPS_CTRL3D))
        return AUDIO_DSERR_NOINTERFACE;
    if (!m_listener)
        m_listener = std::make_unique<AudioDs3DListener>(m_state);
    *listener = m_listener.get();
    return AUDIO_DS_OK;
}

// The counterpart for secondary buffers with 3-D control. The object points back to this buffer
// and is owned by it, and repeated calls return the same one.
int32_t AudioDsBuffer::Query3D(AudioDs3DBuffer** buffer) {
    if (!buffer)
        return AUDIO_DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (m_data->primary || !(m_data->flags & AUDIO_DSBCAPS_CTRL3D))
        return AUDIO_DSERR_NOINTERFACE;
    if (!m_3d)
        m_3d = std::make_unique<AudioDs3DBuffer>(this);
    *buffer = m_3d.get();
    return AUDIO_DS_OK;
}

// Works on any buffer, primary or not. The properties go to the process-wide store, so values set
// through one buffer are read back through another.
int32_t AudioDsBuffer::QueryPropertySet(AudioDsPropertySet** set) {
    if (!set)
        return AUDIO_DSERR_INVALIDPARAM;
    if (!m_properties)
        m_properties = std::make_unique<AudioDsPropertySet>(m_state);
    *set = m_properties.get();
    return AUDIO_DS_OK;
}

// Hands out pointers straight into the sample ring, in two parts when the range crosses the end.
// The vector keeps its size after creation, so the pointers stay valid while a buffer sharing it
// lives.
int32_t AudioDsBuffer::Lock(uint32_t offset, uint32_t bytes, void** pointer1, uint32_t* bytes1,
                            void** pointer2, uint32_t* bytes2, uint32_t) {
    int32_t result = 0;
    if (!pointer1 || !bytes1 || m_data->primary)
        return AUDIO_DSERR_INVALIDPARAM;
    if (!Check(&result, "Lock"))
        return result;
    Guard guard(m_state->lock);
    if (m_data->lost)
        return AUDIO_DSERR_BUFFERLOST;
    std::vector<uint8_t>& data = *m_data->bytes;
    const uint32_t size = uint32_t(data.size());
    if (offset >= size || !bytes || bytes > size)
        return AUDIO_DSERR_INVALIDPARAM;
    *pointer1 = data.data() + offset;
    // The sum cannot overflow, as both terms are bounded by the 64 MB size limit.
    if (offset + bytes <= size) {
        *bytes1 = bytes;
        if (pointer2)
            *pointer2 = nullptr;
        if (bytes2)
            *bytes2 = 0;
        return AUDIO_DS_OK;
    }
    // A wrapped range needs the second pair: with 1000 bytes, offset 900 and length 300, the first
    // part is 100 bytes at 900 and the second 200 bytes at 0.
    if (!pointer2 || !bytes2)
        return AUDIO_DSERR_INVALIDPARAM;
    *bytes1 = size - offset;
    *pointer2 = data.data();
    *bytes2 = bytes - *bytes1;
    return AUDIO_DS_OK;
}

// Lock gave out the ring itself, so there is nothing to copy back; only a set fault can make this
// fail.
int32_t AudioDsBuffer::Unlock(void*, uint32_t, void*, uint32_t) {
    int32_t result = 0;
    Check(&result, "Unlock");
    return result;
}

// Starts or resumes from the present cursor, since Stop leaves it where it was. On a buffer
// already playing, only the looping flag changes.
int32_t AudioDsBuffer::Play(uint32_t, uint32_t, uint32_t flags) {
    int32_t result = 0;
    if (!Check(&result, "Play"))
        return result;
    Guard guard(m_state->lock);
    if (!m_state->Present())
        return AUDIO_DSERR_NODRIVER;
    if (m_data->lost)
        return AUDIO_DSERR_BUFFERLOST;
    // Run while the buffer is still stopped, so time that passed before this call does not eat
    // into its start.
    m_state->Advance();
    // A new run counts its mixed and heard frames from zero; a buffer still playing must keep its
    // counts or the play cursor would jump.
    if (!m_data->playing) {
        m_data->mixed = 0;
        m_data->heard.Reset();
    }
    m_data->playing = true;
    m_data->looping = (flags & AUDIO_DSBPLAY_LOOPING) != 0;
    return AUDIO_DS_OK;
}

int32_t AudioDsBuffer::Stop() {
    int32_t result = 0;
    if (!Check(&result, "Stop"))
        return result;
    Guard guard(m_state->lock);
    m_state->Advance();
    m_data->playing = false;
    return AUDIO_DS_OK;
}

namespace {

// The frame the listener hears: the card still holds the last frames mixed, so the play
// cursor trails the mix by them, in the buffer's own frames.
double HeardFrame(AudioDsBuffer::Data& data, AudioDsDeviceState& state, uint32_t rate) {
    const double length =
        double(data.bytes->size() / (data.format.blockAlign ? data.format.blockAlign : 1));
    // A stopped or empty buffer has no trailing frames to allow for, so its cursor is the position
    // itself.
    if (!data.playing || !length || !state.primary.samplesPerSec)
        return data.position;
    const uint64_t lag = data.mixed - data.heard.Update(data.mixed, state.delay);
    // The lag is in device frames and is scaled to the buffer's rate: 441 frames at 44100 Hz are
    // 220.5 frames of a 22050 Hz buffer, so position 1000 is heard at 779.5.
    const double at = data.position - double(lag) * rate / state.primary.samplesPerSec;
    // Below zero, a looping buffer of length 100 at -30 wraps to 70. An exact multiple gives 100
    // itself, which the caller's modulo turns into byte 0.
    if (at >= 0)
        return at;
    // Only a looping buffer can trail past its start: it wraps to its end.
    return data.looping ? std::fmod(at, length) + length : 0;
}

} // namespace

// Play reports what is being heard and write is counted from the mixing position, so the gap
// between them holds the frames still queued as well as the write-ahead.
int32_t AudioDsBuffer::GetCurrentPosition(uint32_t* play, uint32_t* write) {
    int32_t result = 0;
    if (!Check(&result, "GetCurrentPosition"))
        return result;
    Guard guard(m_state->lock);
    if (!m_state->Present())
        return AUDIO_DSERR_NODRIVER;
    m_state->Advance();
    const uint32_t align = m_data->format.blockAlign ? m_data->format.blockAlign : 1;
    const uint32_t size = uint32_t(m_data->bytes->size());
    const uint32_t at = uint32_t(m_data->position) * align;
    const uint32_t rate = m_data->frequency ? m_data->frequency : m_data->format.samplesPerSec;
    // The division comes before the multiplication by the frame size, so the distance is a whole
    // number of frames and the cursor never points inside one.
    const uint32_t ahead = m_data->playing ? rate * AUDIO_DS_WRITE_AHEAD_MS / 1000 * align : 0;
    // A primary buffer has no bytes; the size test gives 0 and avoids a modulo by zero.
    if (play)
        *play = size ? uint32_t(HeardFrame(*m_data, *m_state, rate)) * align % size : 0;
    if (write)
        *write = size ? (at + ahead) % size : 0;
    return AUDIO_DS_OK;
}

// Moves the cursor whether or not the buffer plays. A primary buffer has size zero, so each offset
// is refused.
int32_t AudioDsBuffer::SetCurrentPosition(uint32_t play) {
    Guard guard(m_state->lock);
    const uint32_t align = m_data->format.blockAlign ? m_data->format.blockAlign : 1;
    if (play >= m_data->bytes->size())
        return AUDIO_DSERR_INVALIDPARAM;
    m_state->Advance();
    // Rounds down to a whole frame: with 4-byte frames, byte 1003 becomes frame 250, which is byte
    // 1000.
    m_data->position = double(play / align);
    // Frames mixed from the old place say nothing about the new one, so the lag is counted afresh.
    m_data->mixed = 0;
    m_data->heard.Reset();
    return AUDIO_DS_OK;
}

int32_t AudioDsBuffer::GetStatus(uint32_t* status) {
    if (!status)
        return AUDIO_DSERR_INVALIDPARAM;
    Guard guard(m_state->lock);
    if (!m_state->Present())
        return AUDIO_DSERR_NODRIVER;
    // Needed before reading the flags: a one-shot buffer whose end has passed is marked stopped
    // only here.
    m_state->Advance();
    *status = (m_data->playing ? AUDIO_DSBSTATUS_PLAYING : 0) |
              (m_data->playing && m_data->looping ? AUDIO_DSBSTATUS_LOOPING : 0) |
              (m_data->lost ? AUDIO_DSBSTATUS_BUFFERLOST : 0);
    return AUDIO_DS_OK;
}

// Needs the volume control flag from creation. The range only lowers the sound: 0 is full level
// and -10000 is silence.
int32_t AudioDsBuffer::SetVolume(int32_t millibels) {
    int32_t result = 0;
    if (!Check(&result, "SetVolume"))
        return result;
    if (!(m_data->flags & AUDIO_DSBCAPS_CTRLVOLUME))
        return AUDIO_DSERR_CONTROLUNAVAIL;
    if (millibels < -10000 || millibels > 0)
        return AUDIO_DSERR_INVALIDPARAM;
    Guard guard(m_state->lock);
    m_state->Advance();
    m_data->volume = millibels;
    return AUDIO_DS_OK;
}

// The sign picks the side to lower: 1000 leaves the right alone and cuts the left by 10 dB, a
// factor of about 0.316.
int32_t AudioDsBuffer::SetPan(int32_t millibels) {
    int32_t result = 0;
    if (!Check(&result, "SetPan"))
        return result;
    if (!(m_data->flags & AUDIO_DSBCAPS_CTRLPAN))
        return AUDIO_DSERR_CONTROLUNAVAIL;
    if (millibels < -10000 || millibels > 10000)
        return AUDIO_DSERR_INVALIDPARAM;
    Guard guard(m_state->lock);
    m_state->Advance();
    m_data->pan = millibels;
    return AUDIO_DS_OK;
}

int32_t AudioDsBuffer::SetFrequency(uint32_t hertz) {
    int32_t result = 0;
    if (!Check(&result, "SetFrequency"))
        return result;
    if (!(m_data->flags & AUDIO_DSBCAPS_CTRLFREQUENCY))
        return AUDIO_DSERR_CONTROLUNAVAIL;
    // Zero skips the range test because it asks for the format's own rate again; other values must
    // lie within the card's limits, ends included.
    if (hertz && (hertz < m_state->hardware.minRate || hertz > m_state->hardware.maxRate))
        return AUDIO_DSERR_INVALIDPARAM;
    Guard guard(m_state->lock);
    m_state->Advance();
    m_data->frequency = hertz;
    return AUDIO_DS_OK;
}

int32_t AudioDsBuffer::GetVolume(int32_t* millibels) const {
    if (!millibels)
        return AUDIO_DSERR_INVALIDPARAM;
    *millibels = m_data->volume;
    return AUDIO_DS_OK;
}

int32_t AudioDsBuffer::GetPan(int32_t* millibels) const {
    if (!millibels)
        return AUDIO_DSERR_INVALIDPARAM;
    *millibels = m_data->pan;
    return AUDIO_DS_OK;
}

int32_t AudioDsBuffer::GetFrequency(uint32_t* hertz) const {
    if (!hertz)
        return AUDIO_DSERR_INVALIDPARAM;
    *hertz = m_data->frequency ? m_data->frequency : m_data->format.samplesPerSec;
    return AUDIO_DS_OK;
}

int32_t AudioDsBuffer::Restore() {
    int32_t result = 0;
    if (!Check(&result, "Restore"))
        return result;
    Guard guard(m_state->lock);
    m_data->lost = false;
    return AUDIO_DS_OK;
}

uint32_t AudioDsBuffer::Flags() const {
    return m_data->flags;
}

uint32_t AudioDsBuffer::Bytes() const {
    return uint32_t(m_data->bytes->size());
}

AudioGuid AudioDsBuffer::Algorithm3D() const {
    return m_data->algorithm3D;
}

// Replaces the whole set. Applied at once, it also overwrites deferred and clears the pending
// mark, so earlier deferred changes are gone.
int32_t AudioDs3DBuffer::SetAllParameters(const AudioDs3DParameters& parameters, uint32_t apply) {
    AudioDsDeviceState& state = *m_owner->m_state;
    Guard guard(state.lock);
    state.Advance();
    AudioDsBuffer::Data& data = *m_owner->m_data;
    data.deferred = parameters;
    if (apply == AUDIO_DS3D_IMMEDIATE)
        data.current = parameters;
    data.pending3D = apply == AUDIO_DS3D_DEFERRED;
    return AUDIO_DS_OK;
}

// Returns the values in force; deferred ones do not show until they are committed.
int32_t AudioDs3DBuffer::GetAllParameters(AudioDs3DParameters* parameters) const {
    if (!parameters)
        return AUDIO_DSERR_INVALIDPARAM;
    Guard guard(m_owner->m_state->lock);
    *parameters = m_owner->m_data->current;
    return AUDIO_DS_OK;
}

namespace {

// Shared path for single-field changes. The change runs on the deferred copy in both cases,
// because a commit copies that copy whole and would otherwise bring back an old value. An
// immediate change leaves other pending fields pending.
template <typename Change>
int32_t Change3D(AudioDsBuffer::Data& data, AudioDsDeviceState& state, uint32_t apply,
                 Change change) {
    Guard guard(state.lock);
    state.Advance();
    change(data.deferred);
    if (apply == AUDIO_DS3D_IMMEDIATE)
        change(data.current);
    else
        data.pending3D = true;
    return AUDIO_DS_OK;
}

} // namespace

int32_t AudioDs3DBuffer::SetPosition(float x, float y, float z, uint32_t apply) {
    return Change3D(*m_owner->m_data, *m_owner->m_state, apply, [=](AudioDs3DParameters& p) {
        p.position[0] = x;
        p.position[1] = y;
        p.position[2] = z;
    });
}

int32_t AudioDs3DBuffer::SetMinDistance(float distance, uint32_t apply) {
    return Change3D(*m_owner->m_data, *m_owner->m_state, apply,
                    [=](AudioDs3DParameters& p) { p.minDistance = distance; });
}

int32_t AudioDs3DBuffer::SetMaxDistance(float distance, uint32_t apply) {
    return Change3D(*m_owner->m_data, *m_owner->m_state, apply,
                    [=](AudioDs3DParameters& p) { p.maxDistance = distance; });
}

// Gains gives meaning to two values: 1 takes the position as relative to the listener, and 2 turns
// 3-D placement off.
int32_t AudioDs3DBuffer::SetMode(uint32_t mode, uint32_t apply) {
    return Change3D(*m_owner->m_data, *m_owner->m_state, apply,
                    [=](AudioDs3DParameters& p) { p.mode = mode; });
}

// Follows the same rule as the buffer's version: an immediate set replaces the deferred copy and
// cancels what was pending. The listener belongs to the device state, so the change affects its
// 3-D buffers together.
int32_t AudioDs3DListener::SetAllParameters(const AudioDsListenerParameters& parameters,
                                            uint32_t apply) {
    int32_t result = 0;
    if (!Check(&result, "SetAllParameters"))
        return result;
    Guard guard(m_state->lock);
    m_state->Advance();
    m_state->deferredListener = parameters;
    if (apply == AUDIO_DS3D_IMMEDIATE)
        m_state->listener = parameters;
    m_state->pendingListener = apply == AUDIO_DS3D_DEFERRED;
    return AUDIO_DS_OK;
}

int32_t AudioDs3DListener::GetAllParameters(AudioDsListenerParameters* parameters) const {
    if (!parameters)
        return AUDIO_DSERR_INVALIDPARAM;
    Guard guard(m_state->lock);
    *parameters = m_state->listener;
    return AUDIO_DS_OK;
}

namespace {

// The listener's twin of Change3D: deferred is changed in both cases, so a later commit cannot
// undo an immediate change.
template <typename Change>
int32_t ChangeListener(AudioDsDeviceState& state, uint32_t apply, Change change) {
    Guard guard(state.lock);
    state.Advance();
    change(state.deferredListener);
    if (apply == AUDIO_DS3D_IMMEDIATE)
        change(state.listener);
    else
        state.pendingListener = true;
    return AUDIO_DS_OK;
}

} // namespace

int32_t AudioDs3DListener::SetPosition(float x, float y, float z, uint32_t apply) {
    return ChangeListener(*m_state, apply, [=](AudioDsListenerParameters& p) {
        p.position[0] = x;
        p.position[1] = y;
        p.position[2] = z;
    });
}

// Each pointer must give three floats. They are read before the call returns, so the caller need
// not keep them.
int32_t AudioDs3DListener::SetOrientation(const float* front, const float* top, uint32_t apply) {
    if (!front || !top)
        return AUDIO_DSERR_INVALIDPARAM;
    return ChangeListener(*m_state, apply, [=](AudioDsListenerParameters& p) {
        std::copy(front, front + 3, p.forward);
        std::copy(top, top + 3, p.up);
    });
}

int32_t AudioDs3DListener::SetDistanceFactor(float factor, uint32_t apply) {
    return ChangeListener(*m_state, apply,
                          [=](AudioDsListenerParameters& p) { p.distanceFactor = factor; });
}

int32_t AudioDs3DListener::SetRolloffFactor(float factor, uint32_t apply) {
    return ChangeListener(*m_state, apply,
                          [=](AudioDsListenerParameters& p) { p.rolloffFactor = factor; });
}

// Due frames are mixed with the old placement first; then the listener and the device's buffers
// switch at the same point in time.
int32_t AudioDs3DListener::CommitDeferredSettings() {
    int32_t result = 0;
    if (!Check(&result, "CommitDeferredSettings"))
        return result;
    Guard guard(m_state->lock);
    m_state->Advance();
    m_state->CommitAll();
    return AUDIO_DS_OK;
}

// A property is offered for both reading and writing or not at all; an unsupported one gives zero
// flags along with the error.
int32_t AudioDsPropertySet::QuerySupport(const AudioGuid& set, uint32_t id, uint32_t* support) {
    if (!support)
        return AUDIO_DSERR_INVALIDPARAM;
    *support = Supported(m_state->hardware, set, id)
                   ? AUDIO_KSPROPERTY_SUPPORT_GET | AUDIO_KSPROPERTY_SUPPORT_SET
                   : 0;
    return *support ? AUDIO_DS_OK : AUDIO_DSERR_UNSUPPORTED;
}

// Answers from three layers, each over the last: zeros, then the card's default effect for a slot,
// then the newest matching record.
int32_t AudioDsPropertySet::Get(const AudioGuid& set, uint32_t id, void* data, uint32_t bytes,
                                uint32_t* returned) {
    if (!Supported(m_state->hardware, set, id))
        return AUDIO_DSERR_UNSUPPORTED;
    if (!data)
        return AUDIO_DSERR_INVALIDPARAM;
    std::memset(data, 0, bytes);
    const int slot = SlotOf(set);
    const bool effect = slot >= 0 && id == EAX4_SLOT_EFFECT;
    // The effect is a 16-byte GUID, so a smaller buffer gets no default.
    if (effect && bytes >= 16)
        AudioGuidStore(m_state->hardware.slotEffects[slot], static_cast<uint8_t*>(data));
    Store& store = TheStore();
    Guard guard(store.lock);
    // Read from the back, so the latest write wins. The copy is cut to the shorter of request and
    // record, and a short record leaves the remaining bytes as set above.
    for (auto it = store.records.rbegin(); it != store.records.rend(); ++it)
        if (AudioGuidEqual(it->set, set) && (it->id == id || (effect && it->id == EAX4_SLOT_ALL))) {
            std::memcpy(data, it->data.data(), std::min<size_t>(bytes, it->data.size()));
            break;
        }
    // Reports the size asked for, not how much a record supplied.
    if (returned)
        *returned = bytes;
    return AUDIO_DS_OK;
}

// Appends a record and never replaces one, so the full order of writes can be read back by
// AudioDsPropertyRecords. Null data is allowed only with zero bytes.
int32_t AudioDsPropertySet::Set(const AudioGuid& set, uint32_t id, const void* data,
                                uint32_t bytes) {
    if (!Supported(m_state->hardware, set, id))
        return AUDIO_DSERR_UNSUPPORTED;
    if (const int32_t fault = AudioFaultTake("PropertySet"))
        return fault;
    if (bytes && !data)
        return AUDIO_DSERR_INVALIDPARAM;
    const uint8_t* first = static_cast<const uint8_t*>(data);
    Store& store = TheStore();
    Guard guard(store.lock);
    store.records.push_back({set, id, std::vector<uint8_t>(first, first + bytes)});
    return AUDIO_DS_OK;
}

// A capture ring with its own lock and clock. No timer fills it: the frames due are written when
// Stop, Lock or GetCurrentPosition is called.
struct AudioDsCaptureBuffer::Data {
    uint32_t endpoint;
    AudioWaveFormat format;
    std::vector<uint8_t> bytes;
    AudioPlayClock clock;
    uint64_t recorded = 0; // frames
    bool looping = false;
    std::mutex lock;

    void Advance() {
        if (!clock.Running())
            return;
        const uint32_t align = format.blockAlign;
        const uint64_t ringFrames = bytes.size() / align;
        uint64_t target = clock.Frames();
        // Without looping, recording ends once the ring is full, however long the clock runs on.
        if (!looping && target > ringFrames)
            target = ringFrames;
        std::vector<uint8_t> frame(align);
        for (; recorded < target; ++recorded) {
            // The source is asked by the running frame count, not the ring index, so the recording
            // continues across a wrap. In a ring of 100 frames, frame 250 lands at index 50.
            AudioCaptureFill(format, recorded, 1, frame.data());
            std::memcpy(&bytes[size_t(recorded % ringFrames) * align], frame.data(), align);
        }
    }
};

int32_t AudioDsCapture::CreateCaptureBuffer(const AudioWaveFormat& format, uint32_t bytes,
                                            AudioDsCaptureBuffer** buffer) {
    int32_t result = 0;
    if (!buffer)
        return AUDIO_DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (!Check(&result, "CreateCaptureBuffer"))
        return result;
    // The size must be whole frames and not zero, because the ring arithmetic divides by the
    // number of frames it holds.
    if (!AudioFormatPlayable(format, 0, false) || !bytes || bytes % format.blockAlign ||
        bytes > (64u << 20))
        return AUDIO_DSERR_BADFORMAT;
    *buffer = new AudioDsCaptureBuffer(m_endpoint, format, bytes);
    return AUDIO_DS_OK;
}

AudioDsCaptureBuffer::AudioDsCaptureBuffer(uint32_t endpoint, const AudioWaveFormat& format,
                                           uint32_t bytes)
    : m_data(std::make_unique<Data>()) {
    m_data->endpoint = endpoint;
    m_data->format = format;
    m_data->bytes.assign(bytes, 0);
}

AudioDsCaptureBuffer::~AudioDsCaptureBuffer() = default;

// Begins a new recording at the start of the ring; the old bytes stay until they are overwritten.
int32_t AudioDsCaptureBuffer::Start(uint32_t flags) {
    int32_t result = 0;
    if (!Check(&result, "CaptureStart"))
        return result;
    std::lock_guard<std::mutex> guard(m_data->lock);
    m_data->looping = (flags & AUDIO_DSCBSTART_LOOPING) != 0;
    m_data->clock.Start(m_data->format.samplesPerSec);
    m_data->recorded = 0;
    return AUDIO_DS_OK;
}

int32_t AudioDsCaptureBuffer::Stop() {
    std::lock_guard<std::mutex> guard(m_data->lock);
    // Must come before the clock stops, as Advance does nothing with a stopped clock and the last
    // frames would be missing.
    m_data->Advance();
    m_data->clock.Stop();
    return AUDIO_DS_OK;
}

int32_t AudioDsCaptureBuffer::GetCurrentPosition(uint32_t* capture, uint32_t* read) {
    int32_t result = 0;
    if (!Check(&result, "CaptureGetCurrentPosition"))
        return result;
    std::lock_guard<std::mutex> guard(m_data->lock);
    if (!AudioEndpointIsPresent(m_data->endpoint))
        return AUDIO_DSERR_NODRIVER;
    m_data->Advance();
    // The running count folded into the ring. A one-shot recording that has just filled 400 bytes
    // reports 0, the same as an empty one.
    const uint32_t at =
        uint32_t((m_data->recorded * m_data->format.blockAlign) % m_data->bytes.size());
    if (capture)
        *capture = at;
    if (read)
        *read = at;
    return AUDIO_DS_OK;
}

// Unlike the playback version, it needs both pointer pairs even when the range does not wrap. The
// offset test also keeps the size subtraction below from going under zero.
int32_t AudioDsCaptureBuffer::Lock(uint32_t offset, uint32_t bytes, void** pointer1,
                                   uint32_t* bytes1, void** pointer2, uint32_t* bytes2, uint32_t) {
    std::lock_guard<std::mutex> guard(m_data->lock);
    const uint32_t size = uint32_t(m_data->bytes.size());
    if (!pointer1 || !bytes1 || !pointer2 || !bytes2 || offset >= size || bytes > size)
        return AUDIO_DSERR_INVALIDPARAM;
    m_data->Advance();
    *pointer1 = m_data->bytes.data() + offset;
    *bytes1 = std::min(bytes, size - offset);
    *bytes2 = bytes - *bytes1;
    *pointer2 = *bytes2 ? m_data->bytes.data() : nullptr;
    return AUDIO_DS_OK;
}

int32_t AudioDsCaptureBuffer::Unlock(void*, uint32_t, void*, uint32_t) {
    return AUDIO_DS_OK;
}

int32_t AudioDsCreate8(const AudioGuid* guid, AudioDsDevice** device, void*) {
    return CreateDevice(guid, device, true);
}

int32_t AudioDsCreate(const AudioGuid* guid, AudioDsDevice** device, void*) {
    return CreateDevice(guid, device, false);
}

int32_t AudioDsEnumerate(AudioDsEnumProc proc, void* context) {
    return Enumerate(AudioEndpointKind::Playback, proc, context);
}

int32_t AudioDsCaptureEnumerate(AudioDsEnumProc proc, void* context) {
    return Enumerate(AudioEndpointKind::Capture, proc, context);
}

// Null picks the default capture endpoint; a GUID must match a listed one, or the id stays 0 and
// no driver is reported.
int32_t AudioDsCaptureCreate8(const AudioGuid* guid, AudioDsCapture** capture, void*) {
    int32_t result = 0;
    if (!capture)
        return AUDIO_DSERR_INVALIDPARAM;
    *capture = nullptr;
    if (!Check(&result, "CaptureCreate"))
        return result;
    AudioEndpointsOpenSystem();
    uint32_t id = guid ? 0 : AudioEndpointDefault(AudioEndpointKind::Capture);
    if (guid)
        for (const AudioEndpointEntry& entry : AudioEndpointList(AudioEndpointKind::Capture))
            if (AudioGuidEqual(AudioEndpointGuid(entry.id), *guid))
                id = entry.id;
    if (!id)
        return AUDIO_DSERR_NODRIVER;
    *capture = new AudioDsCapture(id);
    return AUDIO_DS_OK;
}

// Resolves only the default-playback alias to the GUID of the endpoint that is the default at the
// time of the call; other aliases are invalid parameters.
int32_t AudioDsGetDeviceID(const AudioGuid* alias, AudioGuid* device) {
    if (!alias || !device || !AudioGuidEqual(*alias, AUDIO_DSDEVID_DEFAULT_PLAYBACK))
        return AUDIO_DSERR_INVALIDPARAM;
    AudioEndpointsOpenSystem();
    const uint32_t id = AudioEndpointDefault(AudioEndpointKind::Playback);
    if (!id)
        return AUDIO_DSERR_NODRIVER;
    *device = AudioEndpointGuid(id);
    return AUDIO_DS_OK;
}

// Publishes the entry points by name under dsound.dll, for callers that look them up at run time.
// The signatures must stay in step with what such callers cast the pointers to.
void AudioDsRegisterModule(bool version8) {
    std::vector<OsModuleEntry> entries = {
        {"DirectSoundCreate", reinterpret_cast<void*>(&AudioDsCreate)},
        {"DirectSoundEnumerateA", reinterpret_cast<void*>(&AudioDsEnumerate)},
        {"DirectSoundCaptureEnumerateA", reinterpret_cast<void*>(&AudioDsCaptureEnumerate)},
        {"DirectSoundCaptureCreate", reinterpret_cast<void*>(&AudioDsCaptureCreate8)},
        {"GetDeviceID", reinterpret_cast<void*>(&AudioDsGetDeviceID)},
    };
    // Without version 8 the two names ending in 8 are left out, so a lookup of them has nothing to
    // find. Both capture names lead to the same function.
    if (version8) {
        entries.push_back({"DirectSoundCreate8", reinterpret_cast<void*>(&AudioDsCreate8)});
        entries.push_back(
            {"DirectSoundCaptureCreate8", reinterpret_cast<void*>(&AudioDsCaptureCreate8)});
    }
    OsModuleRegister("dsound.dll", entries.data(), unsigned(entries.size()));
}

// Replaces the card description for devices opened from now on and forgets the property writes
// made so far. The live buffer count is kept.
void AudioDsSetHardware(const AudioDsHardware& hardware) {
    Store& store = TheStore();
    Guard guard(store.lock);
    store.hardware = hardware;
    store.records.clear();
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on writing.
std::vector<AudioDsPropertyRecord> AudioDsPropertyRecords() {
    Store& store = TheStore();
    Guard guard(store.lock);
    return store.records;
}

int AudioDsLiveBuffers() {
    Store& store = TheStore();
    Guard guard(store.lock);
    return store.liveBuffers;
}
