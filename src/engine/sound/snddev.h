// The output device seam: the one place where the sound layer meets whatever produces audio.
// Four devices exist, each one static object: the SMX device, the DirectSound device, the
// mute device and the no-sound device. The layer keeps device sounds but never looks inside
// them. The decode thread calls some operations too, so each device keeps them safe against
// a second caller; device sound reference counts are atomic.
#pragma once

#include <cstdint>

#include "engine/sound/sndapi.h"

// PCM format of decoded data (the 18-byte wave format record).
struct SndFormat {
    uint16_t formatTag;
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;
    uint16_t blockAlign;
    uint16_t bitsPerSample;
    uint16_t extraSize;
};

// One key of an envelope: a value (millibels for volume, float for frequency and pan) at a
// time in ms from the envelope's start.
struct SndEnvelopeKey {
    union {
        int32_t mb;
        float value;
    };
    uint32_t time;
};

struct SndEnvelope {
    SndEnvelopeKey* keys; // MemAlloc'd by the description's builder, freed by it after the play
    uint32_t count;
    uint32_t allocated;
    uint32_t cursor;  // index of the current key
    uint32_t elapsed; // ms since the envelope started
};

// How a sound is to be played.
struct SndPlayInfo {
    uint32_t flags;
    int32_t volumeOffsetA; // output of the volume envelope
    int32_t volumeOffsetB; // set by SndSetVolume
    int32_t volume;        // final volume in millibels
    float pan;             // -1..1, with SND_FLAG_PAN_CONTROL
    float frequencyScale;  // times the data's rate, with SND_FLAG_FREQUENCY_CONTROL
    float distanceScale;   // with SND_FLAG_OWN_SCALE
    uint32_t timeLimit;    // ms, with SND_FLAG_TIME_LIMIT
    SndVector position;
    uint32_t categoryKey; // with SND_FLAG_CATEGORY
    SndEnvelope volumeEnvelope;
    SndEnvelope frequencyEnvelope;
    SndEnvelope panEnvelope;
};

// The listener environment: 23 four-byte values.
struct SndEaxEnvironment {
    int32_t roomEffect;
    int32_t roomEffectHF;
    int32_t roomEffectLF;
    float roomRolloffFactor;
    float decayTime;
    float decayHFRatio;
    float decayLFRatio;
    int32_t reflections;
    float reflectionsDelay;
    float reflectionsPan[3];
    float echoTime;
    float echoDepth;
    float modulationTime;
    float modulationDepth;
    int32_t reverb;
    float reverbDelay;
    float reverbPan[3];
    float environmentDiffusion;
    float airAbsorptionHF;
};

// Environment properties of one sound: 12 four-byte values.
struct SndSoundEnvironment {
    int32_t direct;
    int32_t directHF;
    int32_t room;
    int32_t roomHF;
    float roomRolloffFactor;
    int32_t obstruction;
    float occlusionRoomRatio;
    float obstructionLFRatio;
    int32_t occlusion;
    float occlusionLFRatio;
    int32_t exclusion;
    float exclusionLFRatio;
};

// A sound made by a device; each device derives its own. Opaque to the layer.
struct SndDeviceSound {};

// A device sound loops when its creation flags hold any of looping, time limit or streaming.
constexpr uint32_t SND_DEVICE_LOOP_FLAGS = 0x40004010;

// The operation table, in its fixed order.
class SndDevice {
public:
    // clang-format off
    virtual void            AddRef(SndDeviceSound* sound) = 0;                // one more reference
    virtual SndDeviceSound* CreateSound(uint32_t flags, const SndFormat* format, uint32_t bytes,
                                        const void* data) = 0;                // one reference; null: none
    virtual void            Shutdown() = 0;                                   // after the last sound went
    virtual SndDeviceSound* DuplicateSound(SndDeviceSound* sound) = 0;        // shares the data; null: cannot
    virtual int32_t         IsLost() = 0;                                     // not 0 once the output is lost
    virtual int32_t         GetVoiceCount() = 0;                              // unused by the layer
    virtual const char*     GetName() = 0;                                    // for the system information
    virtual int32_t         GetEaxLevel() = 0;                                // 0: no EAX
    virtual int32_t         Get2dChannels() = 0;                              // hardware 2-D voices
    virtual int32_t         Get3dChannels() = 0;                              // hardware 3-D voices
    virtual bool            GetPlayPosition(SndDeviceSound* sound, uint32_t* bytes) = 0;
    virtual int32_t         GetSpeakerMode() = 0;                             // code 0..4 shown to the user
    virtual const char*     GetVendor() = 0;                                  // for the system information
    virtual bool            Init() = 0;                                       // false turns sound off
    virtual bool            Lock(SndDeviceSound* sound, uint32_t offset, uint32_t bytes, void** first,
                                 uint32_t* firstBytes, void** second, uint32_t* secondBytes) = 0; // second may be null
    virtual void            Play(const SndPlayInfo* info, const SndFormat* format, SndDeviceSound* sound) = 0;
    virtual bool            IsPlaying(SndDeviceSound* sound) = 0;             // false once a one-shot ended
    virtual void            Release(SndDeviceSound* sound) = 0;               // destroyed at zero
    virtual void            SetMaxEaxLevel(int32_t level) = 0;                // unused by the layer
    virtual void            SetMaxHardwareBuffers(uint32_t count) = 0;        // unused by the layer
    virtual void            SetForceStereo(int32_t force) = 0;                // before Init
    virtual void            Set3dSettings(float rolloff, float minFactor, float maxFactor,
                                          float defaultScale) = 0;
    virtual void            ClearLost() = 0;                                  // IsLost reports 0 again
    virtual void            EndLoop(SndDeviceSound* sound) = 0;               // plays to its data's end
    virtual void            Update() = 0;                                     // once a frame, last
    virtual void            SetFrequency(SndDeviceSound* sound, uint32_t samplesPerSec) = 0;
    virtual void            SetListener(const SndVector* position, const SndVector* forward) = 0;
    virtual void            SetEnvironment(const SndEaxEnvironment* environment) = 0;
    virtual void            SetPan(SndDeviceSound* sound, float pan) = 0;     // -1..1
    virtual void            Set3dPosition(SndDeviceSound* sound, const SndVector* position) = 0;
    virtual void            SetSoundEnvironment(SndDeviceSound* sound, const SndSoundEnvironment* environment) = 0;
    virtual void            SetVolume(SndDeviceSound* sound, int32_t millibels) = 0; // -10000..0
    virtual void            Unlock(SndDeviceSound* sound, void* first, uint32_t firstBytes, void* second,
                                   uint32_t secondBytes) = 0;                 // commits the locked range
    // clang-format on

protected:
    ~SndDevice() = default;
};

// clang-format off
SndDevice* SndSmxDev();  // output through the SMX library
SndDevice* SndDsDev();   // output through DirectSound
SndDevice* SndMuteDev(); // plays nothing, keeps positions moving
SndDevice* SndNullDev(); // does nothing; current whenever sound is off

uint32_t MuteDevScratchBytes(); // size of the mute device's lock buffer; 0 while closed
// clang-format on
