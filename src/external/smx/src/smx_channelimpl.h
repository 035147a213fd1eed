// A voice behind a channel object: software voices mixed by the DSP network, emulated
// voices that only keep time, and the hardware voices of outputs. The base answers as a
// simple hardware voice would (volume and pan only). The loop region and mode are the
// voice's own copies, so a channel can loop a sound differently from the sound's defaults.
#pragma once

#include "external/smx/src/smx_createinfo.h"
#include "external/smx/src/smx_result.h"

#include <cstdint>

namespace Smx {

class ChannelGroupI;
class ChannelI;
class ChannelPool;
class DSPI;
class Output;
class SoundI;
class SystemI;
struct ReverbChannelProperties;

constexpr uint32_t CHANNEL_LOOP_OFF = 0x1;
constexpr uint32_t CHANNEL_LOOP_NORMAL = 0x2;
constexpr uint32_t CHANNEL_LOOP_BIDI = 0x4;
constexpr uint32_t CHANNEL_MODE_2D = 0x8;
constexpr uint32_t CHANNEL_MODE_3D = 0x10;
constexpr uint32_t CHANNEL_MODE_HARDWARE = 0x20;
constexpr uint32_t CHANNEL_MODE_COMPRESSED = 0x200;
constexpr uint32_t CHANNEL_MODE_UNIQUE = 0x20000;
constexpr uint32_t CHANNEL_MODE_HEADRELATIVE = 0x40000;
constexpr uint32_t CHANNEL_MODE_WORLDRELATIVE = 0x80000;
constexpr uint32_t CHANNEL_MODE_LOGROLLOFF = 0x100000;
constexpr uint32_t CHANNEL_MODE_LINEARROLLOFF = 0x200000;
constexpr uint32_t CHANNEL_MODE_CUSTOMROLLOFF = 0x4000000;
constexpr uint32_t CHANNEL_MODE_STEREO_CENTRE = 0x10000000; // special speaker mapping 1
constexpr uint32_t CHANNEL_MODE_STEREO_SPLIT = 0x20000000;  // special speaker mapping 2
constexpr uint32_t CHANNEL_MODE_NO_OCCLUSION = 0x40000000;
constexpr uint32_t CHANNEL_MODE_NO_VIRTUAL_STEP = 0x80000000;

// Voice state flags; 0x100 and 0x1000 belong to the pool.
constexpr uint32_t VOICE_TAKEN = 0x10;
constexpr uint32_t VOICE_PAUSED = 0x20;
constexpr uint32_t VOICE_PLAYING = 0x40;
constexpr uint32_t VOICE_STOPPED = 0x80;
constexpr uint32_t VOICE_POOL_HELD = 0x100;
constexpr uint32_t VOICE_NO_REVERB = 0x800;
constexpr uint32_t VOICE_RESERVED = 0x1000;

// Time units of positions.
constexpr uint32_t UNIT_SENTENCE_MS = 0x10000;
constexpr uint32_t UNIT_SENTENCE_PCM = 0x20000;
constexpr uint32_t UNIT_SENTENCE_PCMBYTES = 0x40000;
constexpr uint32_t UNIT_SENTENCE_INDEX = 0x80000;
constexpr uint32_t UNIT_SENTENCE_SUBSOUND = 0x100000;
constexpr uint32_t UNIT_IGNORED_BIT = 0x10000000;

class ChannelImpl {
public:
    ChannelImpl() = default;
    virtual ~ChannelImpl() = default;

    // clang-format off
    virtual Result init(int index, SystemI* system, Output* output, DSPI* groupUnit);
    virtual Result apply3D() { return ResultOk; }
    virtual bool   isStream() const { return false; }
    virtual Result setChannelGroup(ChannelGroupI*, ChannelGroupI*) { return ResultOk; }
    virtual Result close();
    virtual Result startDSP(DSPI* unit);
    virtual Result startSound();
    virtual Result start() { return ResultOk; }
    virtual Result updateVirtual(uint32_t) { return ResultOk; }
    virtual Result updateStream() { return ResultOk; }
    virtual Result stop(bool reset, bool update);
    virtual Result stopInternal(bool reset, bool update);
    virtual Result setPaused(bool paused);
    Result         getPaused(bool* paused) const;
    virtual Result setVolume(float) { return ResultOk; }
    virtual Result setFrequency(float) { return ResultOk; }
    virtual Result setPan(float, float) { return ResultOk; }
    virtual Result setDelay() { return ResultOk; }
    virtual Result setSpeakerMix(const float* levels);                  // eight levels
    virtual Result setSpeakerLevels(int speaker, const float* levels, int count);
    virtual Result applySpeakerLevels(float volume);
    virtual Result setPosition(uint32_t position, uint32_t unit);
    virtual Result getPosition(uint32_t* position, uint32_t unit);
    virtual Result setLoopPoints(uint32_t start, uint32_t length);
    virtual Result setLoopCount(int count);
    virtual Result update3D() { return ResultOk; }
    virtual Result setMinMaxDistance() { return ResultOk; }
    virtual Result set3DOcclusion(float direct, float reverb);
    virtual Result setReverbProperties(const ReverbChannelProperties* properties);
    virtual Result getReverbProperties(ReverbChannelProperties* properties);
    virtual Result isPlaying(bool* playing);
    virtual Result isVirtual(bool* isVirtual) const;
    virtual Result getSpectrum(float*, int, int, int) { return ResultNeedsSoftware; }
    virtual Result getWaveData(float*, int, int) { return ResultNeedsSoftware; }
    virtual Result getDSPHead(DSPI** unit);
    virtual Result setMode(uint32_t mode);

    // True when the mode loops (normal or both ways) over a region and loops remain; an
    // empty region would turn on the spot for ever.
    bool loops() const {
        return (m_mode & (CHANNEL_LOOP_NORMAL | CHANNEL_LOOP_BIDI)) && m_loopCount != 0 &&
               m_loopLength;
    }
    bool is3D() const { return (m_mode & CHANNEL_MODE_3D) != 0; }
    // The 3-D level of the channel object for this voice: 0 for a 2-D voice.
    float level3D() const;
    // Channels of the sound played, or of the unit; 0 with neither.
    int sourceChannels() const;
    // The gain a hardware voice applies itself: the volume through the channel group, the
    // channel's occlusion (unless the card renders occlusion), its 3-D attenuation as far as
    // the channel is positional, the sound group and the fade. Without distance the card
    // attenuates by distance itself and only the cone is applied here.
    float hardwareGain(float volume, bool withOcclusion, bool withDistance = true) const;
    // clang-format on

    SystemI* m_system = nullptr;
    uint32_t m_stateWord = 1;
    ChannelPool* m_pool = nullptr;
    ChannelI* m_channel = nullptr;
    Output* m_output = nullptr;
    SoundI* m_sound = nullptr;
    DSPI* m_dsp = nullptr;
    uint32_t m_mode = 0;
    uint32_t m_flags = 0;
    int m_index = 0;
    uint32_t m_position = 0;
    int m_direction = 0;  // 0 forward, 1 backward
    int m_loopCount = -1; // -1 endless
    uint32_t m_loopStart = 0;
    uint32_t m_loopLength = 0;
    uint32_t m_length = 0;
    float m_maxFrequency = 1000000.0f;
    float m_minFrequency = 100.0f;
    int m_subSoundIndex = 0; // the current sentence entry
    int m_subChannel = 0;    // of a multichannel sound split over mono voices
    bool m_counted = false;  // counted among its pool's voices in use
};

// A voice pool of one output: a fixed array of voices filled once at init. Free voices
// are found by a walk from index 0, so low-numbered voices are reused first.
class ChannelPool {
public:
    ~ChannelPool();

    // clang-format off
    Result init(SystemI* system, Output* output, int count);   // 37 for a negative count
    Result setVoice(int index, ChannelImpl* voice, DSPI* extra); // the voice's init
    Result getVoice(int index, ChannelImpl** voice) const;
    Result getCount(int* count) const;
    Result getSecondCount(int* count) const;                     // voices playing
    // wanted free voices (index -1) or voice index whatever its state; 10 when too few.
    Result allocate(ChannelImpl** voices, int index, int wanted, int* found, bool allowReserved);
    Result release();                                            // closes every voice, frees the pool
    void   voiceStarted() { ++m_inUse; }
    void   voiceStopped() { --m_inUse; }
    // clang-format on

private:
    int m_count = 0;
    int m_inUse = 0;
    SystemI* m_system = nullptr;
    Output* m_output = nullptr;
    ChannelImpl** m_voices = nullptr;
};

} // namespace Smx
