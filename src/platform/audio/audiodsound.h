// The DirectSound 8 face over the endpoint list: a device per playback endpoint whose
// secondary buffers the face itself mixes (millibel volume, pan, frequency, loops) into
// the endpoint's sink by the audio clock, 3-D buffers and a listener with deferred settings
// and a simple distance-and-pan model, and capture buffers that record the endpoint's test
// signal. In the program the card has no hardware buffers and no property set is
// supported; tests give it hardware voices and an EAX store that records every property.
// "dsound.dll" is an entry table in the module table once AudioDsRegisterModule has run.
#pragma once

#include "platform/audio/audioformat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int32_t AUDIO_DS_OK = 0;
constexpr int32_t AUDIO_DSERR_ALLOCATED = int32_t(0x8878000A);
constexpr int32_t AUDIO_DSERR_CONTROLUNAVAIL = int32_t(0x8878001E);
constexpr int32_t AUDIO_DSERR_INVALIDPARAM = int32_t(0x80070057);
constexpr int32_t AUDIO_DSERR_PRIOLEVELNEEDED = int32_t(0x88780046);
constexpr int32_t AUDIO_DSERR_BADFORMAT = int32_t(0x88780064);
constexpr int32_t AUDIO_DSERR_NODRIVER = int32_t(0x88780078);
constexpr int32_t AUDIO_DSERR_BUFFERLOST = int32_t(0x88780096);
constexpr int32_t AUDIO_DSERR_OUTOFMEMORY = int32_t(0x8007000E);
constexpr int32_t AUDIO_DSERR_UNSUPPORTED = int32_t(0x80004001);
constexpr int32_t AUDIO_DSERR_NOINTERFACE = int32_t(0x80004002);
constexpr int32_t AUDIO_DSERR_GENERIC = int32_t(0x80004005);
// What a call answers where the system's DirectSound would raise a structured exception;
// only fault injection produces it.
constexpr int32_t AUDIO_DS_EXCEPTION = int32_t(0xC0000005);

constexpr uint32_t AUDIO_DSSCL_NORMAL = 1;
constexpr uint32_t AUDIO_DSSCL_PRIORITY = 2;

constexpr uint32_t AUDIO_DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr uint32_t AUDIO_DSBCAPS_LOCHARDWARE = 0x4;
constexpr uint32_t AUDIO_DSBCAPS_LOCSOFTWARE = 0x8;
constexpr uint32_t AUDIO_DSBCAPS_CTRL3D = 0x10;
constexpr uint32_t AUDIO_DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr uint32_t AUDIO_DSBCAPS_CTRLPAN = 0x40;
constexpr uint32_t AUDIO_DSBCAPS_CTRLVOLUME = 0x80;
constexpr uint32_t AUDIO_DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr uint32_t AUDIO_DSBCAPS_LOCDEFER = 0x40000;

constexpr uint32_t AUDIO_DSBPLAY_LOOPING = 0x1;
constexpr uint32_t AUDIO_DSBSTATUS_PLAYING = 0x1;
constexpr uint32_t AUDIO_DSBSTATUS_BUFFERLOST = 0x2;
constexpr uint32_t AUDIO_DSBSTATUS_LOOPING = 0x4;

constexpr uint32_t AUDIO_DSCAPS_EMULDRIVER = 0x20;
constexpr uint32_t AUDIO_DS3D_IMMEDIATE = 0;
constexpr uint32_t AUDIO_DS3D_DEFERRED = 1;
constexpr uint32_t AUDIO_DSCBSTART_LOOPING = 1;

constexpr uint32_t AUDIO_KSPROPERTY_SUPPORT_GET = 1;
constexpr uint32_t AUDIO_KSPROPERTY_SUPPORT_SET = 2;

// Write-ahead of the write cursor past the play cursor.
constexpr uint32_t AUDIO_DS_WRITE_AHEAD_MS = 10;

struct AudioDsCaps {
    uint32_t flags;
    uint32_t minSecondaryRate, maxSecondaryRate;
    uint32_t maxHwMixingStreamingBuffers, freeHwMixingStreamingBuffers;
    uint32_t maxHw3DAllBuffers, maxHw3DStreamingBuffers, freeHw3DStreamingBuffers;
};

struct AudioDsBufferDesc {
    uint32_t size; // 20 (version 3) or 36 (version 8)
    uint32_t flags;
    uint32_t bufferBytes;
    const AudioWaveFormat* format; // null for the primary buffer
    AudioGuid algorithm3D;
};

struct AudioDs3DParameters {
    float position[3], velocity[3];
    float minDistance, maxDistance;
    uint32_t insideCone, outsideCone;
    float coneOrientation[3];
    int32_t coneOutsideVolume;
    uint32_t mode; // 0 normal, 1 head-relative, 2 disabled
};

struct AudioDsListenerParameters {
    float position[3], velocity[3], forward[3], up[3];
    float distanceFactor, rolloffFactor, dopplerFactor;
};

class AudioDsBuffer;
class AudioDs3DBuffer;
class AudioDs3DListener;
class AudioDsPropertySet;
class AudioDsCapture;
class AudioDsCaptureBuffer;
struct AudioDsDeviceState;

// Fault names: "DirectSoundCreate", "SetCooperativeLevel", "GetCaps", "CreateSoundBuffer",
// "DuplicateSoundBuffer", "SetFormat", "QueryListener", "Lock", "Unlock", "Play", "Stop",
// "GetCurrentPosition", "SetVolume", "SetFrequency", "SetPan", "Restore",
// "CommitDeferredSettings", "SetAllParameters", "CaptureCreate", "CreateCaptureBuffer",
// "CaptureStart", "CaptureGetCurrentPosition"; a faulted call answers the injected result.
class AudioDsDevice {
public:
    explicit AudioDsDevice(std::shared_ptr<AudioDsDeviceState> state);
    ~AudioDsDevice();
    // clang-format off
    int32_t GetCaps(AudioDsCaps* caps) const;
    int32_t SetCooperativeLevel(void* window, uint32_t level);
    int32_t GetSpeakerConfig(uint32_t* config) const;
    int32_t SetSpeakerConfig(uint32_t config);
    int32_t CreateSoundBuffer(const AudioDsBufferDesc& desc, AudioDsBuffer** buffer); // the caller deletes it
    int32_t DuplicateSoundBuffer(AudioDsBuffer* original, AudioDsBuffer** duplicate);
    uint32_t CooperativeLevel() const;
    // clang-format on

private:
    static void TimerPass(uint32_t id, void* state);

    std::shared_ptr<AudioDsDeviceState> m_state;
    uint32_t m_timer = 0; // plays the buffers by the clock while the device lives
};

class AudioDsBuffer {
public:
    ~AudioDsBuffer();
    // clang-format off
    int32_t SetFormat(const AudioWaveFormat& format);      // primary buffer only
    int32_t GetFormat(AudioWaveFormat* format) const;
    int32_t QueryListener(AudioDs3DListener** listener);  // primary with 3-D control; owned by the buffer
    int32_t Query3D(AudioDs3DBuffer** buffer);            // secondary with 3-D control; owned by the buffer
    int32_t QueryPropertySet(AudioDsPropertySet** set);   // owned by the buffer
    int32_t Lock(uint32_t offset, uint32_t bytes, void** pointer1, uint32_t* bytes1, void** pointer2, uint32_t* bytes2, uint32_t flags);
    int32_t Unlock(void* pointer1, uint32_t bytes1, void* pointer2, uint32_t bytes2);
    int32_t Play(uint32_t reserved, uint32_t priority, uint32_t flags);
    int32_t Stop();
    int32_t GetCurrentPosition(uint32_t* play, uint32_t* write);
    int32_t SetCurrentPosition(uint32_t play);
    int32_t GetStatus(uint32_t* status);
    int32_t SetVolume(int32_t millibels);                  // -10000..0
    int32_t SetPan(int32_t millibels);                     // -10000..10000
    int32_t SetFrequency(uint32_t hertz);                  // 0: the format's rate
    int32_t GetVolume(int32_t* millibels) const;
    int32_t GetPan(int32_t* millibels) const;
    int32_t GetFrequency(uint32_t* hertz) const;
    int32_t Restore();
    uint32_t Flags() const;
    uint32_t Bytes() const;
    AudioGuid Algorithm3D() const;                         // as the description gave it
    // clang-format on

    struct Data;

private:
    friend class AudioDsDevice;
    friend class AudioDs3DBuffer;
    std::shared_ptr<Data> m_data;
    std::shared_ptr<AudioDsDeviceState> m_state;
    std::unique_ptr<AudioDs3DBuffer> m_3d;
    std::unique_ptr<AudioDs3DListener> m_listener;
    std::unique_ptr<AudioDsPropertySet> m_properties;
};

class AudioDs3DBuffer {
public:
    explicit AudioDs3DBuffer(AudioDsBuffer* owner) : m_owner(owner) {}
    // clang-format off
    int32_t SetAllParameters(const AudioDs3DParameters& parameters, uint32_t apply);
    int32_t GetAllParameters(AudioDs3DParameters* parameters) const; // the settings in force
    int32_t SetPosition(float x, float y, float z, uint32_t apply);
    int32_t SetMinDistance(float distance, uint32_t apply);
    int32_t SetMaxDistance(float distance, uint32_t apply);
    int32_t SetMode(uint32_t mode, uint32_t apply);
    // clang-format on

private:
    AudioDsBuffer* m_owner;
};

class AudioDs3DListener {
public:
    explicit AudioDs3DListener(std::shared_ptr<AudioDsDeviceState> state)
        : m_state(std::move(state)) {}
    // clang-format off
    int32_t SetAllParameters(const AudioDsListenerParameters& parameters, uint32_t apply);
    int32_t GetAllParameters(AudioDsListenerParameters* parameters) const; // in force
    int32_t SetPosition(float x, float y, float z, uint32_t apply);
    int32_t SetOrientation(const float* front, const float* top, uint32_t apply);
    int32_t SetDistanceFactor(float factor, uint32_t apply);
    int32_t SetRolloffFactor(float factor, uint32_t apply);
    int32_t CommitDeferredSettings();
    // clang-format on

private:
    std::shared_ptr<AudioDsDeviceState> m_state;
};

// Property sets of a buffer: in the program none is supported; the test EAX store answers
// the EAX sets of its level and keeps every Set. Fault names: "PropertySet".
class AudioDsPropertySet {
public:
    explicit AudioDsPropertySet(std::shared_ptr<AudioDsDeviceState> state)
        : m_state(std::move(state)) {}
    // clang-format off
    int32_t QuerySupport(const AudioGuid& set, uint32_t id, uint32_t* support);
    int32_t Get(const AudioGuid& set, uint32_t id, void* data, uint32_t bytes, uint32_t* returned);
    int32_t Set(const AudioGuid& set, uint32_t id, const void* data, uint32_t bytes);
    // clang-format on

private:
    std::shared_ptr<AudioDsDeviceState> m_state;
};

class AudioDsCapture {
public:
    explicit AudioDsCapture(uint32_t endpoint) : m_endpoint(endpoint) {}
    // clang-format off
    int32_t CreateCaptureBuffer(const AudioWaveFormat& format, uint32_t bytes, AudioDsCaptureBuffer** buffer);
    // clang-format on

private:
    uint32_t m_endpoint;
};

class AudioDsCaptureBuffer {
public:
    AudioDsCaptureBuffer(uint32_t endpoint, const AudioWaveFormat& format, uint32_t bytes);
    ~AudioDsCaptureBuffer();
    // clang-format off
    int32_t Start(uint32_t flags);
    int32_t Stop();
    int32_t GetCurrentPosition(uint32_t* capture, uint32_t* read);
    int32_t Lock(uint32_t offset, uint32_t bytes, void** pointer1, uint32_t* bytes1, void** pointer2, uint32_t* bytes2, uint32_t flags);
    int32_t Unlock(void* pointer1, uint32_t bytes1, void* pointer2, uint32_t bytes2);
    // clang-format on

private:
    struct Data;
    std::unique_ptr<Data> m_data;
};

using AudioDsEnumProc = bool (*)(const AudioGuid* guid, const char* description, const char* module,
                                 void* context);

// The library's entry points (found through the module table under their DirectSound names).
// clang-format off
int32_t AudioDsCreate8(const AudioGuid* guid, AudioDsDevice** device, void* outer); // null guid: default endpoint
int32_t AudioDsCreate(const AudioGuid* guid, AudioDsDevice** device, void* outer);  // version 3: 20-byte descriptions only
int32_t AudioDsEnumerate(AudioDsEnumProc proc, void* context);         // "Primary Sound Driver" without guid first
int32_t AudioDsCaptureCreate8(const AudioGuid* guid, AudioDsCapture** capture, void* outer);
int32_t AudioDsCaptureEnumerate(AudioDsEnumProc proc, void* context);
int32_t AudioDsGetDeviceID(const AudioGuid* alias, AudioGuid* device); // the default playback alias to its endpoint

// The alias of the default playback device.
constexpr AudioGuid AUDIO_DSDEVID_DEFAULT_PLAYBACK = {
    0xDEF00000, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};

void AudioDsRegisterModule(bool version8 = true); // "dsound.dll"; without version 8 only "DirectSoundCreate"

struct AudioDsPropertyId {
    AudioGuid set;
    uint32_t id;
};

// Test hardware: every device made from now on has these voices and EAX level (0, 2..5);
// hardware buffers beyond the free counts are refused. The EAX store answers the sets of its
// level except the refused properties; an EAX 4 slot's loaded effect (property 0x10002) is
// the one last loaded into it (property 0x10001), else its effect at start.
struct AudioDsHardware {
    uint32_t free2D = 0, free3D = 0, max3D = 0;
    bool emulated = true;
    uint32_t minRate = 100, maxRate = 200000;
    uint32_t speakerConfig = 4; // stereo
    int eaxLevel = 0;
    bool refusePriority = false;
    std::vector<AudioDsPropertyId> refused;
    AudioGuid slotEffects[4] = {};
};
struct AudioDsPropertyRecord {
    AudioGuid set;
    uint32_t id;
    std::vector<uint8_t> data;
};
void AudioDsSetHardware(const AudioDsHardware& hardware);  // also empties the EAX store
std::vector<AudioDsPropertyRecord> AudioDsPropertyRecords();
int  AudioDsLiveBuffers();                                 // secondary buffers not deleted
// clang-format on
