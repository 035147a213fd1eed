// The root object of the library: output, software mixer and DSP network, channel table,
// groups, stream thread, 3-D settings and reverb. Configure before init (output type,
// software channels, buffer size, speaker mode), then init, update once a frame, close or
// release. Graph edits are queued in 1024 command records and applied at the start of each
// pull, so the mixer never waits on them.
#pragma once

#include "external/smx/src/smx_dspconnection.h"
#include "external/smx/src/smx_geometry.h"
#include "external/smx/src/smx_linkedlist.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_output.h"
#include "external/smx/src/smx_result.h"
#include "external/smx/src/smx_reverb.h"
#include "external/smx/src/smx_thread.h"
#include "external/smx/src/smx_timestamp.h"

#include <atomic>
#include <cstdint>

namespace Smx {

class ChannelGroupI;
class ChannelI;
class ChannelImpl;
class Codec;
class DSPI;
class File;
class OutputEmulated;
class SoundI;
class StreamSound;
struct CodecWaveFormat;
struct SoundCreateInfo;
class PluginFactory;
class ReverbI;
class SoundGroupI;
struct DSPUnitDescription;
struct OsCrit;
struct ReverbProperties;

constexpr int DSP_COMMANDS = 1024;

enum DspCommandKind : int {
    DSPCMD_CONNECT = 0,
    DSPCMD_CONNECT_CHECKED = 1,
    DSPCMD_DISCONNECT = 2,
    DSPCMD_DISCONNECT_INPUTS = 3,
    DSPCMD_DISCONNECT_OUTPUTS = 4,
    DSPCMD_DISCONNECT_ALL = 5,
    DSPCMD_INSERT = 6,
};

struct DspCommand {
    LinkedListNode link;
    DSPI* target = nullptr;
    DSPI* input = nullptr;
    DSPConnection* connection = nullptr;
    int kind = 0;
    int index = 0;
};

// A critical section held for a scope; releases on every return path while still held.
class CritGuard {
public:
    explicit CritGuard(OsCrit* crit, bool take = true);
    ~CritGuard();
    CritGuard(const CritGuard&) = delete;
    CritGuard& operator=(const CritGuard&) = delete;
    void leave();

private:
    OsCrit* m_crit;
    bool m_held;
};

constexpr int SYSTEM_MAX = 15;
constexpr int SYSTEM_MAX_CHANNELS = 4095;

// Init flags.
constexpr uint32_t INIT_NO_STREAM_THREAD = 0x1;
constexpr uint32_t INIT_RIGHT_HANDED = 0x2; // z of 3-D vectors is negated
constexpr uint32_t INIT_NO_SOFTWARE = 0x4;
constexpr uint32_t INIT_LOWPASS_VOICES = 0x8;
constexpr uint32_t INIT_LOWPASS_3D = 0x10;
constexpr uint32_t INIT_PROFILE = 0x20;
constexpr uint32_t INIT_REVERB_FROM_HEAD = 0x40;
constexpr uint32_t INIT_VIRTUAL_VOLUME = 0x80;
constexpr uint32_t INIT_UPDATE_DRIVEN_MIXER = 0x00400000;

struct Speaker {
    int id;
    float x, y;
    int angle; // whole degrees clockwise from straight ahead
    bool active;
};

struct Listener {
    float position[3], lastPosition[3];
    float velocity[3], previousVelocity[3];
    float up[3], previousUp[3];
    float forward[3], previousForward[3];
    float right[3];
    bool moved, turned;
};

// The integer angle routine of the speaker layout (x, y in -1..1).
int SpeakerAngle(float x, float y);

class SystemI {
public:
    SystemI();
    ~SystemI();

    // clang-format off
    static Result create(SystemI** system);      // index 1..15, inserted at the head of the list
    static Result validate(const SystemI* system); // 36 unless it is a live system
    static Result findByIndex(int index, SystemI** system); // 37 when no live system has it
    Result release();                             // close if initialised, then free

    // Configuration (32 after init).
    Result setOutput(int type);
    Result getOutputType(int* type) const;
    Result getDriverCount(int* count);
    Result getDriverInfo(int driver, char* name, int length);
    Result getDriverCaps(int driver, uint32_t* caps, int* minRate, int* maxRate, int* speakerMode);
    Result getDriver(int* driver) const;
    Result setSoftwareChannels(int count);
    Result setDspBufferSize(uint32_t length, int count);
    Result getSoftwareFormat(int* rate, uint32_t* format, int* outputChannels, int* maxInputChannels, int* resampleMethod, int* bits) const;

    Result init(int maxChannels, uint32_t flags, void* driverData);
    Result close(bool partial);
    Result update();
    bool   initialised() const { return m_initialised; }
    uint32_t lastUpdateElapsed() const { return m_lastElapsed; }

    Result getHardwareChannels(int* twoD, int* threeD, int* total) const;
    // Bounds on the hardware voices an output may offer of each kind (32 after init).
    Result setHardwareChannels(int min2D, int max2D, int min3D, int max3D);
    int    boundHardwareVoices(int count, bool threeD) const; // below the minimum 0, above it the maximum
    int    hardwareVoiceLimit() const;                         // the larger maximum
    int    hardwareVoices(bool threeD) const;                  // the output's pool of that kind
    Result getCpuUsage(float* mixer, float* stream, float* update, float* total) const;
    Result createDspFromDescription(const DSPUnitDescription* description, DSPI** unit);
    Result createDspByType(int type, DSPI** unit);
    Result createChannelGroup(const char* name, ChannelGroupI** group);
    Result createSoundGroup(const char* name, SoundGroupI** group);
    Result getMasterChannelGroup(ChannelGroupI** group) const;
    Result getDspHead(DSPI** unit) const;
    Result lockDsp();
    Result unlockDsp();
    Result stopRecording();
    Result getDspCodec(uint32_t format, DSPI** unit);

    // Sound creation from memory, files and callbacks, as samples.
    Result createSound(const char* nameOrData, uint32_t mode, SoundCreateInfo* info, SoundI** sound);
    Result openSound(const char* nameOrData, uint32_t mode, SoundCreateInfo* info, SoundI** sound);
    Result createNonBlocking(const char* nameOrData, uint32_t mode, SoundCreateInfo* info, SoundI** sound);
    Result createSample(uint32_t mode, const CodecWaveFormat* format, SoundI** sound);
    Result createMultiSample(uint32_t mode, const CodecWaveFormat& format, SoundI** inOut);
    Result outputSample(uint32_t mode, const CodecWaveFormat* format, SoundI** sample);
    void   describeSample(SoundI* made, uint32_t mode, const CodecWaveFormat& format);
    // The stream road: a looping buffer sample the stream pass refills (*sound: a shell or null).
    Result createStream(Codec* codec, uint32_t mode, SoundCreateInfo* info, const CodecWaveFormat& wave, SoundI** sound);
    Result streamSubsounds(StreamSound* stream, int count);
    uint32_t streamFileBuffer(const SoundI* stream, const File& file) const; // the ring's bytes
    Result createSubsoundSamples(Codec* codec, uint32_t mode, SoundCreateInfo* info, int count, SoundI** inOut);
    Result openWholeSample(Codec* codec, uint32_t* mode, SoundCreateInfo* info, CodecWaveFormat wave, SoundI* shell, SoundI** out); // the sound in one sample
    void   finishSound(SoundI* sound, const char* nameOrData, uint32_t mode, int64_t memory, bool fromLoader);

    // Channels: the table, playing and voice management.
    Result playSound(int index, SoundI* sound, bool paused, uint32_t* handle);
    Result playDsp(int index, DSPI* unit, bool paused, uint32_t* handle);
    Result allocateChannel(int index, SoundI* sound, ChannelI** channel);
    Result getChannel(int index, uint32_t* handle) const;  // generation 0
    Result validateChannel(uint32_t handle, ChannelI** channel) const;
    Result getChannelsPlaying(int* count) const;
    Result stopChannelsOfSound(SoundI* sound);
    Result stopChannelsOfDsp(DSPI* unit);
    bool   stopStreamOfSound(SoundI* sound);
    Result updateChannels(uint32_t elapsed);
    Result updateSoundGroupFades(uint32_t elapsed);
    Result setVirtualVolume(float volume);
    int    channelCount() const { return m_channelCount; }
    ChannelI* channelAt(int index) const; // index 0..channelCount() - 1
    OsCrit* streamVoiceLock() const { return m_streamVoiceLock; }
    OsCrit* streamListLock() const { return m_streamListLock; }
    OsCrit* streamUpdateLock() const { return m_streamUpdateLock; }
    bool   streamThreadRunning() const { return m_streamThread.isRunning(); }
    // Streams: the channels the stream pass services, the sounds with a stream instance,
    // and the element a pass visits next (a stop moves it past the channel it removes).
    LinkedListNode m_streams;
    LinkedListNode m_streamSounds;
    LinkedListNode* m_streamPassNext = nullptr;
    uint32_t m_streamFileBufferSize = 16384;
    uint32_t m_streamFileBufferUnit = 8; // raw file bytes
    uint32_t m_streamDecodeMs = 400;
    // The free, playing and sorted lists of channels, and the emulated voices.
    LinkedListNode m_freeChannels;
    LinkedListNode m_playingChannels;
    LinkedListNode m_sortedChannels;
    OutputEmulated* m_emulatedOutput = nullptr;
    float m_virtualVolume = 0.0f;
    float m_lowpassAngles[2] = {180.0f, 360.0f};
    float m_lowpassFrequency = 4000.0f;
    PluginFactory* pluginFactory() const { return m_pluginFactory; }
    Output* output() const { return m_output; }

    // Speakers, listeners, 3-D settings and reverb.
    Result setSpeakerMode(int mode);
    Result setSpeakerPosition(int speaker, float x, float y, bool active);
    const Speaker& speaker(int id) const { return m_speakers[id & 7]; }
    int    speakerOrder(int slot) const;            // speaker id at that place of the order, -1 none
    Result set3DSettings(float doppler, float distanceFactor, float rolloff);
    Result get3DSettings(float* doppler, float* distanceFactor, float* rolloff) const;
    Result set3DListenerAttributes(int listener, const float* position, const float* velocity, const float* forward, const float* up);
    Result get3DListenerAttributes(int listener, float* position, float* velocity, float* forward, float* up) const;
    Result getListenerCount(int* count) const;
    Result getListener(int index, Listener* listener) const;
    Result setReverbProperties(const ReverbProperties* properties, bool force);
    Result setReverbAmbientProperties(const ReverbProperties* properties, bool force);
    Result set3DReverbAmbientProperties(const ReverbProperties* properties);
    Result get3DReverbAmbientProperties(ReverbProperties* properties) const;
    Result set3DReverbActive(bool active);
    Result get3DReverbActive(bool* active) const;
    int    count3DReverbs(int mode) const;
    Result update3DReverbs();
    Result add3DReverb(ReverbI* reverb);
    void   streamPass();

    // The DSP network: locks, command records, mix and depth buffers and the connection pool.
    Result createDspNetwork();
    void   closeDspNetwork();
    Result queueDspCommand(int kind, DSPI* target, DSPI* input, DSPConnection* connection, int index);
    Result flushDspCommands(bool takeDspLock);
    Result depthBuffer(int depth, float** buffer);   // the shared buffer of depth 0..127
    float* mixBuffer(int index) const { return m_mixBuffer[index & 1]; }
    uint32_t mixBufferFloats() const;                // floats of one mix or depth buffer
    // Runs the graph for frames of the output format under the mixer and DSP locks.
    Result mixBlock(void* buffer, uint32_t frames);
    Result mixFramesLocked(void* buffer, uint32_t frames); // the caller holds both locks
    uint32_t frameBytes() const;                           // one frame of the output format
    // clang-format on

    LinkedListNode m_listLink; // in the global list of systems
    int m_index = 0;
    uint32_t m_initFlags = 0;
    unsigned m_profilePort = 0; // 0: the profiler's default port
    uint32_t m_initThread = 0;

    // Output.
    int m_outputType = 0;
    Output* m_output = nullptr;
    int m_outputIndex = 0;
    int m_driver = 0;
    OutputSoftware* m_softwareOutput = nullptr;
    PluginFactory* m_pluginFactory = nullptr;
    char m_pluginPath[256] = {};
    int m_wavCodecIndex = -1;
    int m_channelCount = 0;

    // Groups.
    ChannelGroupI* m_masterChannelGroup = nullptr;
    LinkedListNode m_channelGroups;
    SoundGroupI* m_masterSoundGroup = nullptr;
    LinkedListNode m_idleSoundGroups;

    // 3-D and reverb.
    float m_dopplerScale = 1.0f;
    float m_distanceFactor = 1.0f;
    float m_rolloffScale = 1.0f;
    int m_listenerCount = 1;
    ReverbI* m_reverb = nullptr;
    ReverbI* m_ambientReverb = nullptr;
    LinkedListNode m_3DReverbs;
    bool m_3DReverbActive = false;
    GeometryMgr m_geometry;            // occlusion of the 3-D reverbs
    SharedScratch m_scratch;           // de-interleaving buffer of multichannel samples
    SpeakerLevelsPool m_speakerLevels; // one matrix per channel, attached at init
    OsCrit* m_soundLoadingLock = nullptr;

    // Format.
    int m_outputRate = 48000;
    uint32_t m_outputFormat = 2;
    int m_outputChannels = 2;
    int m_maxInputChannels = 6;
    int m_resampleMethod = 1;
    uint32_t m_dspBlockLength = 1024;
    uint32_t m_dspRingLength = 4096;
    int m_asioChannelMap[8] = {0, 1, 2, 3,
                               4, 5, 6, 7}; // mix channel of each ASIO output; 8: silence
    char** m_asioChannelNames = nullptr;    // the driver's output channel names
    int m_asioChannelNameCount = 0;
    int m_speakerMode = 2;
    int m_softwareChannels = 64;
    int m_minHardware2D = 0, m_maxHardware2D = 1000;
    int m_minHardware3D = 0, m_maxHardware3D = 1000;

    // DSP network.
    DSPI* m_soundCard = nullptr;
    DSPI* m_channelGroupTarget = nullptr;
    DSPConnectionPool m_connectionPool;
    LinkedListNode m_units;
    OsCrit* m_dspLock = nullptr;
    OsCrit* m_mixerLock = nullptr;
    OsCrit* m_commandLock = nullptr;
    std::atomic<uint64_t> m_dspClock = 0;
    int m_mixBufferIndex = 0;
    bool m_insideMix = false;
    std::atomic<uint64_t> m_mixedSamples = 0;

    // Processor use of the update, the stream pass and the mixer.
    TimeStamp m_updateUsage;
    TimeStamp m_streamUsage;
    TimeStamp m_mixerUsage;

private:
    Result applyCommand(const DspCommand& command);
    Result registerPlugins();
    Result initOutput(void* driverData);
    Result initSoftware();
    Result closeSteps(bool partial);
    Result updateInternal(bool withOutput);
    Result createChannels(int count);
    void releaseChannels();
    Result takeVoices(ChannelI* channel, SoundI* sound, DSPI* unit);
    Result realVoices(const SoundI* sound, ChannelImpl** voices, int needed);
    bool unplayable(uint32_t mode) const;
    Result startOnChannel(int index, SoundI* sound, DSPI* unit, bool paused, bool silent,
                          ChannelI* channel, uint32_t* handle);
    Result manageVoices();
    int voiceClass(uint32_t mode) const;
    void recomputeSpeakerOrder();
    static void streamThreadPass(void* self);

    bool m_initialised = false;
    bool m_pluginsRegistered = false;
    bool m_outputReady = false;
    bool m_outputStarted = false;
    uint32_t m_lastUpdate = 0;
    uint32_t m_lastElapsed = 0;
    Thread m_streamThread;
    OsCrit* m_streamListLock = nullptr;
    OsCrit* m_streamUpdateLock = nullptr;
    OsCrit* m_streamVoiceLock = nullptr;
    OsCrit* m_soundReleaseLock = nullptr;
    Speaker m_speakers[8];
    int m_speakerOrder[8];
    Listener m_listeners[4];
    ReverbProperties m_3DAmbient;
    ReverbI m_reverbObject;
    ReverbI m_ambientReverbObject;
    int m_hardwareCaps2D = 0;
    int m_hardwareCaps3D = 0;

    float* m_mixBuffer[2] = {};
    float* m_mixMemory[2] = {};
    float* m_depthBuffer[128] = {};
    float* m_depthMemory[128] = {};
    DspCommand* m_commands = nullptr;
    LinkedListNode m_commandFree;
    LinkedListNode m_commandPending;
    bool m_flushRunning = false;
    ChannelI* m_channels = nullptr;
};

} // namespace Smx
