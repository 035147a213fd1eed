// One playback slot of a system's channel table, reached by a channel handle. It keeps
// what the user set (volume, frequency, pan, mute, pause, priority, 3-D settings, group,
// callbacks) and what the library computes for it (roll-off, cone, doppler, occlusion,
// audibility and its sort key), and forwards every setting to its voices. With no voice
// attached the channel is idle and its setters answer 36.
#pragma once

#include "external/smx/src/smx_linkedlist.h"
#include "external/smx/src/smx_result.h"

#include <cstdint>

namespace Smx {

class ChannelGroupI;
class ChannelImpl;
class DSPI;
class SoundI;
class SystemI;
struct ReverbChannelProperties;

constexpr int CHANNEL_MAX_VOICES = 16;

// Channel flags.
constexpr uint32_t CHANNEL_PAUSED = 0x1;
constexpr uint32_t CHANNEL_MUTED = 0x2;
constexpr uint32_t CHANNEL_STARTED_VIRTUAL = 0x4;
constexpr uint32_t CHANNEL_SILENCED = 0x8;
constexpr uint32_t CHANNEL_3D_CHANGED = 0x10;
constexpr uint32_t CHANNEL_DSP_ADDED = 0x20;
constexpr uint32_t CHANNEL_WANTS_VIRTUAL = 0x40;
constexpr uint32_t CHANNEL_INPUT_LEVELS = 0x80;
constexpr uint32_t CHANNEL_NOT_RESUMED = 0x100;
constexpr uint32_t CHANNEL_STOP_PENDING = 0x400;

enum ChannelCallbackType : int { CALLBACK_END = 0, CALLBACK_VIRTUAL = 1, CALLBACK_SYNCPOINT = 2 };
using ChannelCallback = Result (*)(uint32_t handle, int type, int command, void* user, int value);

// What StopInternal does; Stop takes every switch but the voice argument and the end delay.
struct StopSwitches {
    bool resetGeneration = true;
    bool fireSyncPoints = true;
    bool clearCallbacks = true;
    bool markVoicesStopped = true;
    bool endCallback = true;
    bool leaveGroup = true;
    bool voiceArgument = false;
    bool honourEndDelay = false;
};

// The state that survives a move between a real and an emulated voice.
struct ChannelState {
    float levels[8 * 16];
    bool haveLevels;
    uint32_t position;
    uint32_t loopStart, loopEnd;
    SoundI* sound;
    DSPI* dsp;
    int loopCount;
    bool mute, paused;
    uint32_t mode;
};

// No current sync point. Backward play that has fired the first point stands at -1, as
// forward play that has fired the last stands at the count.
constexpr int SYNC_NONE = -2;

class ChannelI {
public:
    ChannelI();

    // clang-format off
    void   construct(SystemI* system, int index);
    Result play(SoundI* sound, bool paused, bool applyDefaults, bool startSilent);
    Result playDsp(DSPI* unit, bool paused, bool applyDefaults, bool startSilent);
    Result stop();
    Result setPaused(bool paused);
    Result getPaused(bool* paused) const;
    Result setVolume(float volume, bool force = false);
    Result getVolume(float* volume) const;
    Result setFrequency(float frequency);
    Result getFrequency(float* frequency) const;
    Result setPan(float pan, bool apply = true);
    Result setSpeakerMix(const float* levels, bool apply = true);        // eight levels
    Result setSpeakerLevels(int speaker, const float* levels, int count, bool apply = true);
    Result getSpeakerLevels(int speaker, float* levels, int count) const;
    Result setMute(bool mute);
    Result getMute(bool* mute) const;
    Result set3DAttributes(const float* position, const float* velocity);
    Result set3DMinMaxDistance(float minimum, float maximum);
    Result set3DOcclusion(float direct, float reverb, bool asTarget = true);
    Result setDelay(int kind, uint32_t high, uint32_t low);
    Result setChannelGroup(ChannelGroupI* group, bool apply = true);
    Result isPlaying(bool* playing);
    Result isVirtual(bool* isVirtual) const;
    Result getAudibility(float* audibility, bool includeFade) const;
    Result getCurrentSound(SoundI** sound) const;       // the sound reported as playing: a replaced entry's
    SoundI* playedSound() const;                        // the sound whose data the voices play, or null
    Result getCurrentDsp(DSPI** unit) const;
    Result setPosition(uint32_t position, uint32_t unit);
    Result getPosition(uint32_t* position, uint32_t unit) const;
    Result getDspHead(DSPI** unit) const;
    Result getSpectrum(float* values, int count, int channel, int window) const;
    Result setReverbProperties(const ReverbChannelProperties* properties);
    Result getReverbProperties(ReverbChannelProperties* properties) const;
    Result getWaveData(float* values, int count, int channel) const;
    Result setMode(uint32_t mode);
    Result getMode(uint32_t* mode) const;
    Result setLoopCount(int count);
    Result getLoopCount(int* count) const;
    Result setLoopPoints(uint32_t start, uint32_t startUnit, uint32_t end, uint32_t endUnit);
    Result setCallback(int type, ChannelCallback callback, void* user);
    Result addDsp(DSPI* unit);
    Result update(uint32_t elapsed);

    // Used by the system's allocation and voice management.
    Result stopInternal(const StopSwitches& switches);
    void   nextGeneration(bool fromPlay);
    Result updateSort();
    Result goVirtual(bool wish);
    // Moves the playing source onto other voices at the same place: state captured, old
    // voices stopped without release, the source replayed paused on the new ones.
    Result switchVoices(ChannelImpl* const* voices, int count);
    Result captureState(ChannelState* state) const;
    Result restoreState(const ChannelState& state);
    Result applySoundDefaults();
    Result processSyncPoints(bool resync);
    Result compute3D(uint32_t elapsed);
    Result setupWithSound(SoundI* sound, bool reset);
    Result setupWithDsp(DSPI* unit, bool reset);
    Result startVoices();
    void   returnToFreeList();
    void   attachVoices(ChannelImpl* const* voices, int count);
    // As attachVoices; a stream on real voices plays through its stream instance instead.
    void   attachVoicesFor(SoundI* sound, ChannelImpl* const* voices, int count);
    bool   firstVoiceStopped() const;
    bool   effectivelyPaused() const;
    Result reapplyPause();
    bool   effectivelyMuted() const;
    // clang-format on

    // Links.
    LinkedListNode m_listLink; // free or playing list
    LinkedListNode m_sortLink; // sorted list
    LinkedListNode m_groupLink;
    ChannelGroupI* m_group = nullptr;

    // Identity.
    int m_index = 0;
    SystemI* m_system = nullptr;
    uint32_t m_handle = 0;
    uint32_t m_playHandle = 0;

    // Voices.
    int m_voiceCount = 1;
    ChannelImpl* m_voices[CHANNEL_MAX_VOICES] = {};

    uint32_t m_flags = 0;

    // Mix.
    int m_panMode = 0; // 0 pan, 1 speaker mix, 2 speaker levels
    float m_volume = 1.0f;
    float m_frequency = 44100.0f;
    float m_pan = 0.0f;
    float m_speakerMix[8];
    float m_inputLevels[16];
    float* m_levelMatrix = nullptr; // output channels × max input channels
    int m_priority = 128;
    uint32_t m_sortKey = 0xFFFFFFFF;
    float m_fadeLevel = 1.0f;
    float m_fadeTarget = 1.0f;

    // Timing.
    uint32_t m_endDelay = 0;
    uint64_t m_dspClockStart = 0;
    uint64_t m_dspClockEnd = 0;

    // 3-D.
    float m_position3D[3] = {};
    float m_velocity[3] = {};
    float m_distance = 1e9f;
    float m_minDistance = 1.0f;
    float m_maxDistance = 1e9f;
    float m_coneInside = 360.0f, m_coneOutside = 360.0f, m_coneOutsideVolume = 1.0f;
    float m_coneOrientation[3] = {0, 0, 1};
    const float* m_rolloffPoints = nullptr; // three floats a point: distance, volume, unused
    int m_rolloffCount = 0;
    float m_3DLevel = 1.0f;
    float m_dopplerLevel = 1.0f;
    float m_spread = 0.0f;
    float m_lfeLevel = 0.0f;
    float m_reverbDirect = 1.0f; // 3-D reverb direct factor

    // Computed.
    float m_distanceAttenuation = 1.0f;
    float m_coneAttenuation = 1.0f;
    float m_dopplerFactor = 1.0f;
    float m_directGain = 1.0f;
    float m_secondGain = 1.0f;

    // Occlusion.
    float m_directOcclusion = 0, m_reverbOcclusion = 0;
    float m_directTarget = 0, m_reverbTarget = 0;

    // Sync points.
    int m_syncIndex = SYNC_NONE; // the next point of the first voice's sound
    uint32_t m_lastPosition = 0;

    ChannelCallback m_callbacks[3] = {};
    void* m_callbackUser[3] = {};

private:
    Result applyPanMode();
    Result playSource(SoundI* sound, DSPI* unit, bool paused, bool applyDefaults, bool startSilent);
    void resetForPlay();
    void fireSyncPoint(int index);
    SoundI* syncSound() const;
};

} // namespace Smx
