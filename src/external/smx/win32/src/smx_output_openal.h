// The OpenAL output's state, shared by the output and its voices. Every OpenAL call goes
// through the entry table filled when the library loads; a voice owns no sources of its
// own but borrows records of the output's, which are freed again when it stops.
#pragma once

#include "external/smx/src/smx_channelimpl.h"
#include "external/smx/src/smx_output.h"
#include "platform/audio/audioopenal.h"

#include <cstdint>

struct OsModule;

namespace Smx {

class DSPI;
class DSPResampler;
class DSPWaveTable;
struct CodecWaveFormat;
struct ReverbChannelProperties;

constexpr int OPENAL_ENTRY_COUNT = 67;
constexpr int OPENAL_MAX_DEVICES = 32;
constexpr int OPENAL_MIX_RATE = 44100;
constexpr int OPENAL_VOICE_RECORDS = 16; // a voice streams into at most 15 of them

// Indices into the entry table for the calls made here, in the table's order.
enum AlEntry {
    AL_GetFloat = 5,
    AL_GetError = 12,
    AL_IsExtensionPresent = 13,
    AL_GetProcAddress = 14,
    AL_GetEnumValue = 15,
    AL_Listenerfv = 19,
    AL_GenSources = 24,
    AL_DeleteSources = 25,
    AL_Sourcei = 27,
    AL_Sourcef = 28,
    AL_Source3f = 29,
    AL_GetSourcei = 31,
    AL_SourcePlayv = 34,
    AL_SourcePausev = 35,
    AL_SourceStopv = 36,
    AL_SourcePlay = 37,
    AL_SourceStop = 39,
    AL_GenBuffers = 40,
    AL_DeleteBuffers = 41,
    AL_BufferData = 43,
    AL_SourceQueueBuffers = 46,
    AL_SourceUnqueueBuffers = 47,
    AL_DopplerFactor = 49,
    AL_cGetString = 51,
    AL_cGetIntegerv = 52,
    AL_cOpenDevice = 53,
    AL_cCloseDevice = 54,
    AL_cCreateContext = 55,
    AL_cMakeContextCurrent = 56,
    AL_cDestroyContext = 61,
    AL_cGetError = 62,
    AL_SpeedOfSound = 66,
};

using EaxSetProc = decltype(&AudioAlEaxSet);
using EaxGetProc = decltype(&AudioAlEaxGet);
using EaxSetBufferModeProc = decltype(&AudioAlEaxSetBufferMode);
using EaxGetBufferModeProc = decltype(&AudioAlEaxGetBufferMode);

struct OpenALSource {
    bool inUse;
    uint32_t name;
    uint32_t* buffers; // one per ring block
};

// The EAX level of the device: 1 EAX 5.0, 2 EAX 4.0, 3 EAX 3.0, 4 EAX 2.0, 0 none.
enum OpenALEax { OPENAL_EAX_NONE = 0, OPENAL_EAX5, OPENAL_EAX4, OPENAL_EAX3, OPENAL_EAX2 };

struct OpenALData;

// A hardware voice: renders its sound through its own head and wave-table units into 16-bit
// mono blocks, one stream per source, and lets OpenAL place the sources and apply EAX.
// Voices of every EAX level share this class; m_eax picks the EAX operations.
class OpenALChannel final : public ChannelImpl {
public:
    // clang-format off
    Result init(int index, SystemI* system, Output* output, DSPI* groupUnit) override;
    Result close() override;
    Result startSound() override;                      // wave table, sources, EAX defaults
    Result startDSP(DSPI* unit) override;              // a resampler in front of the unit
    Result start() override;                           // fixed 2-D places or world placement
    Result stop(bool reset, bool update) override { return stopInternal(reset, update); }
    Result stopInternal(bool reset, bool update) override;
    Result setPaused(bool paused) override;
    Result setVolume(float volume) override;
    Result setFrequency(float frequency) override;
    Result setPan(float pan, float frontBack) override;        // 37 on 3-D voices
    Result setSpeakerMix(const float* levels) override;        // EAX 5 speaker levels
    Result setSpeakerLevels(int speaker, const float* levels, int count) override;
    Result setPosition(uint32_t position, uint32_t unit) override;
    Result getPosition(uint32_t* position, uint32_t unit) override;
    Result setDelay() override;                        // the channel's start and end clocks
    Result update3D() override;
    Result setMinMaxDistance() override;                       // 37 on 2-D voices
    Result set3DOcclusion(float direct, float reverb) override;
    Result setReverbProperties(const ReverbChannelProperties* properties) override;
    Result getReverbProperties(ReverbChannelProperties* properties) override;
    Result isPlaying(bool* playing) override;
    Result getSpectrum(float* values, int count, int channel, int window) override;
    Result getWaveData(float* values, int count, int channel) override;
    Result getDSPHead(DSPI** unit) override;
    // Refills the blocks OpenAL has played on every source; the first fill queues them all
    // and plays the sources together.
    Result stream();
    int    sourceCount() const { return m_sourceCount; }
    uint32_t sourceName(int index) const;              // 0 outside the voice's sources
    // Placed one unit from the listener by the library (custom roll-off, several listeners),
    // the voice hears its distance through its gain.
    bool   customPlacement() const;
    // clang-format on

    int m_eax = OPENAL_EAX_NONE;
    OpenALData* m_data = nullptr;

private:
    Result takeSources(int channels);
    void freeSources();
    Result setupEax();
    Result writeSpeakerLevels(int source, const int32_t* speakers, const float* levels, int count);
    Result follow3DLevel();
    void applyPitch();
    bool unitEnded() const;
    bool sourcesPlaying();
    void foldChannels();
    void placeAt(int source, const float* position);

    DSPI* m_head = nullptr;
    DSPWaveTable* m_waveTable = nullptr;
    DSPResampler* m_resampler = nullptr;
    int m_sourceCount = 0;
    OpenALSource* m_sources[OPENAL_VOICE_RECORDS] = {};
    uint32_t m_names[OPENAL_VOICE_RECORDS] = {};
    bool m_firstFill = false;
    // EAX 5: the flags of the sources' record, whose 3-D bit follows the channel's 3-D level.
    uint32_t m_recordFlags = 0;
    bool m_eax3D = false;
    int16_t* m_pcm = nullptr;  // one mono block
    float* m_floats = nullptr; // one block of every source's channel
};

struct OpenALData {
    TimerMixer mixer;
    void* entries[OPENAL_ENTRY_COUNT] = {};
    OsModule* library = nullptr;
    bool enumerated = false;
    bool initialised = false;
    bool loaded = false;
    AudioAlDevice* device = nullptr;
    AudioAlContext* context = nullptr;
    int nameCount = 0;
    char* names[OPENAL_MAX_DEVICES] = {};
    int blockCount = 0;
    uint32_t blockLength = 0; // samples
    uint32_t blockBytes = 0;
    uint32_t writePosition = 0; // samples
    uint8_t* ring = nullptr;
    int hardwareVoices = 0;
    OpenALChannel* voices = nullptr;
    int voiceCount = 0;
    int serviceCursor = 0; // the next voice postMix streams, across mixes
    int sourceCount = 0;
    OpenALSource* sources = nullptr;
    int firstMixSource = 0;
    int32_t mixFormat = 0;
    int maxSources = 0;
    int channels = 0;
    int eaxLevel = OPENAL_EAX_NONE;
    EaxSetProc eaxSet = nullptr;
    EaxGetProc eaxGet = nullptr;
    EaxSetBufferModeProc eaxSetBufferMode = nullptr;
    EaxGetBufferModeProc eaxGetBufferMode = nullptr;
    bool listenerKnown = false;
    bool reverbStarted = false; // every source's room was turned off
    bool slotReady[4] = {};     // the slot holds the reverb effect
    float lastDoppler = 0, lastDistance = 0, lastRolloff = 0;
    float lastListener[12] = {};

    template <typename Proc> Proc at(AlEntry entry) const {
        return reinterpret_cast<Proc>(entries[entry]);
    }
};

#define OPENAL_CALL(data, name) (data)->at<decltype(&AudioAl##name)>(AL_##name)

// clang-format off
// The voice pool of init, one object for 2-D and 3-D; 42 when memory runs out. The release
// closes the pool and frees the voices.
Result OpenALCreateVoices(OutputState* state, int count);
void   OpenALReleaseVoices(OutputState* state);
void   OpenALServiceVoices(OpenALData* data);   // postMix: half the voices, round-robin
// The 3-D voices placed by the library (every one with several listeners) after a listener
// or scale change.
void   OpenALUpdateVoices(OutputState* state);
// A sample in memory as the software mixer's, which the voices' wave tables read; 25 for a
// format without PCM bits.
Result OpenALCreateSample(OutputState* state, uint32_t mode, const CodecWaveFormat* description,
                          SoundI** sample);
// clang-format on

} // namespace Smx
