// Outputs hand the final mix to a device or a file. Each kind is an OutputDescription of
// operations taking the OutputState embedded in its Output object; the output pulls mixed
// frames through readFromMixer whenever its device needs them. Polled outputs are driven
// by the mixer thread of OutputThreaded, timer-driven ones by a TimerMixer.
#pragma once

#include "external/smx/src/smx_linkedlist.h"
#include "external/smx/src/smx_result.h"
#include "external/smx/src/smx_thread.h"

#include <atomic>
#include <cstdint>

namespace Smx {

class ChannelImpl;
class ChannelPool;
class Output;
class SoundI;
class SystemI;
struct CodecWaveFormat;
struct OsCrit;
struct ReverbProperties;

struct OutputState {
    void* pluginData = nullptr;
    void (*releaseData)(OutputState* state) = nullptr; // frees pluginData with the object
    Result (*readFromMixer)(OutputState* state, void* buffer, uint32_t length) = nullptr;
    Output* output = nullptr; // the object this state belongs to
};

struct OutputDescription {
    const char* name;
    uint32_t version;
    int polling;
    Result (*getDriverCount)(OutputState* state, int* count);
    Result (*getDriverName)(OutputState* state, int driver, char* name, int length);
    Result (*getDriverCaps)(OutputState* state, int driver, uint32_t* caps);
    Result (*init)(OutputState* state, int driver, uint32_t flags, int* rate, int channels,
                   uint32_t* format, uint32_t blockLength, int blockCount, void* driverData);
    Result (*close)(OutputState* state);
    Result (*update)(OutputState* state);
    Result (*getHandle)(OutputState* state, void** handle);
    Result (*getPosition)(OutputState* state, uint32_t* position);
    Result (*lock)(OutputState* state, uint32_t offset, uint32_t length, void** pointer1,
                   void** pointer2, uint32_t* length1, uint32_t* length2);
    Result (*unlock)(OutputState* state, void* pointer1, void* pointer2, uint32_t length1,
                     uint32_t length2);
    int32_t type;
    uint32_t objectSize;
    int (*getSampleMaxChannels)(OutputState* state, uint32_t mode, uint32_t format);
    Result (*getDriverCapsEx)(OutputState* state, int driver, uint32_t* caps, int* minRate,
                              int* maxRate, int* speakerMode);
    Result (*getDriverHardwareCaps)(OutputState* state, int driver, uint32_t* caps, int* minRate,
                                    int* maxRate, int* speakerMode, int* hardware2D,
                                    int* hardware3D, int* hardwareTotal);
    Result (*initEx)(OutputState* state, int driver, uint32_t flags, int* rate, int channels,
                     uint32_t* format, int* speakerMode, uint32_t blockLength, int blockCount,
                     uint32_t zero1, uint32_t zero2, void* driverData);
    Result (*start)(OutputState* state);
    Result (*stop)(OutputState* state);
    Result (*postMix)(OutputState* state);
    Result (*recordStop)(OutputState* state);
    Result (*recordGetPosition)(OutputState* state, uint32_t* position);
    Result (*recordLock)(OutputState* state, uint32_t offset, uint32_t length, void** pointer1,
                         void** pointer2, uint32_t* length1, uint32_t* length2);
    Result (*recordUnlock)(OutputState* state, void* pointer1, void* pointer2, uint32_t length1,
                           uint32_t length2);
    Result (*getDriverInfo)(OutputState* state, int driver, char* name, int length,
                            uint8_t* identifier);
    Result (*recordGetDriverCount)(OutputState* state, int* count);
    Result (*recordGetDriverInfo)(OutputState* state, int driver, char* name, int length,
                                  uint8_t* identifier);
    Result (*recordGetDriverCaps)(OutputState* state, int driver, uint32_t* caps, int* minRate,
                                  int* maxRate);
    Result (*recordStart)(OutputState* state, int driver, SoundI* target, bool loop);
    // A sample in the output's own memory for the description (a given sample is filled
    // instead of a new one; without a description an empty one is made). It derives from
    // Sample, whose lock the core uses. Without it the software output makes every sample.
    Result (*createSample)(OutputState* state, uint32_t mode, const CodecWaveFormat* description,
                           SoundI** sample);
    Result (*getHardwareInfo)(OutputState* state, uint32_t* bytes, uint32_t* peak, uint32_t* zero);
    // The system's reverb properties, for outputs that render reverb themselves.
    Result (*setReverbProperties)(OutputState* state, const ReverbProperties* properties);
};

enum OutputType : int32_t {
    OUTPUT_AUTODETECT = 0,
    OUTPUT_NOSOUND = 2,
    OUTPUT_NOSOUND_NRT = 4,
    OUTPUT_WAVWRITER = 5,
    OUTPUT_DSOUND = 6,
    OUTPUT_WINMM = 7,
    OUTPUT_OPENAL = 8,
    OUTPUT_WASAPI = 9,
    OUTPUT_ASIO = 10,
    OUTPUT_SOFTWARE = -2,
};

class Output {
public:
    Output();
    virtual ~Output();
    virtual Result release(); // frees the object
    virtual Result start();   // the description's start, or nothing
    virtual Result stop();
    // Voices of the hardware pool for the mode (3-D pool for 3-D modes): 37 for a null array,
    // 10 when the output has no such pool or too few free voices.
    virtual Result getFreeChannel(uint32_t mode, ChannelImpl** voices, int count, int* found);

    // clang-format off
    int    hardwareVoices(bool threeD) const;       // the size of that hardware pool, 0 without
    bool   sharedHardwarePool() const { return m_pool2D && m_pool2D == m_pool3D; }
    // Fills exactly length frames of the system's format from the DSP network; 37 for a null
    // buffer, a zero length or no sound-card unit.
    static Result readFromMixer(OutputState* state, void* buffer, uint32_t length);

    // Recording into a sound from the device's capture ring.
    Result recordBegin(SoundI* target, uint32_t ringFormat, int ringChannels, uint32_t ringLength, int captureRate, bool loop);
    Result recordEnd();                             // the record stop of the system
    Result recordPoll();                            // moves what the device captured into the sound
    Result recordUpdate(uint32_t available);
    Result recordRead(float* out, uint32_t frames, int channels);
    bool   recording() const { return m_recording; }
    uint32_t recordWritePosition() const { return m_recordWrite; }
    // clang-format on

    OutputState m_state;
    SystemI* m_system = nullptr;
    // Hardware voices: the output builds these pools at init (one object when 2-D and 3-D
    // voices are alike) and releases them, and the voices in them, at close.
    ChannelPool* m_pool2D = nullptr;
    ChannelPool* m_pool3D = nullptr;
    int m_extraBlocks = 0;
    int m_hardware2D = 0;
    int m_hardware3D = 0;
    int m_hardwareTotal = 0;
    bool m_driversEnumerated = false;
    class ChannelGroupI* m_musicGroup = nullptr; // the group named "music", when one exists
    bool m_recording = false;
    uint32_t m_recordWrite = 0; // samples into the target sound
    bool m_recordLoop = false;
    uint32_t m_ringFormat = 0;
    int m_ringChannels = 0;
    uint32_t m_ringRead = 0;   // samples
    uint32_t m_ringLength = 0; // samples
    SoundI* m_recordTarget = nullptr;
    int m_captureRate = 0;
    bool m_recordResampling = false;
    uint32_t m_resamplerBlock = 0;
    float* m_recordBuffer = nullptr;
    uint32_t m_recordBufferFrames = 0;
    OutputDescription m_description = {};
    // Mixer passes in a row that the device refused (57 or 60): a dead output, which the
    // system's update then reports.
    std::atomic<int> m_failedPasses = 0;
    void notePass(Result result);
};

// Passes in a row after which an output counts as dead.
constexpr int OUTPUT_DEAD_PASSES = 3;

// A polled output: the "SMX mixer thread" fills every block the device has left.
class OutputThreaded : public Output {
public:
    Result start() override; // the description's start, or the mixer thread
    Result stop() override;
    Result startMixer();
    Result stopMixer();
    Result pass(); // one pass of the mixer; public so that tests can drive it
    bool updateDriven() const { return m_updateDriven; }
    void wake() { m_thread.wakeThread(); }
    MeteredSection* mixDone() const { return m_mixDone; }
    int cursor() const { return m_cursor; }

private:
    static void threadPass(void* self);

    Thread m_thread;
    int m_cursor = 0;
    bool m_updateDriven = false;
    MeteredSection* m_mixDone = nullptr;
};

// The periodic multimedia-timer mixer of the timer-driven outputs.
class TimerMixer {
public:
    // clang-format off
    Result start(Output* output);   // 60 when no timer could be made
    Result stop();                  // waits for a pass in progress
    Result pass();                  // one pass; the timer calls it
    float  period() const { return m_period; }
    int    cursor() const { return m_cursor; }
    void   setCursor(int cursor) { m_cursor = cursor; } // the device ran dry: write from here
    // clang-format on

private:
    static void timerPass(uint32_t id, void* self);

    Output* m_output = nullptr;
    float m_period = 0;
    uint32_t m_timerId = 0;
    std::atomic<bool> m_running = false;
    bool m_taskJoined = false;
    OsCrit* m_lock = nullptr;
    int m_cursor = 0;
};

// The software mixer's output: not a device; it holds the software voices.
class OutputSoftware : public Output {
public:
    Result release() override;      // the voices, then the object
    Result initChannels(int count); // count software voices fed into the master group
    class ChannelPool* pool() const {
        return m_pool;
    }
    // A software sample for the description (25 for formats the mixer cannot read); a given
    // sample is filled instead of a new one.
    Result createSample(uint32_t mode, const CodecWaveFormat* description, SoundI** sample);

private:
    class ChannelPool* m_pool = nullptr;
    class SoftwareChannel* m_voices = nullptr;
    int m_voiceCount = 0;
};

// A sample in memory as the software mixer reads it, made by make unless one is given; 25 for
// a format without PCM bits, 42 without memory. Outputs whose voices read memory share it.
Result OutputMemorySample(SystemI* system, uint32_t mode, const CodecWaveFormat* description,
                          SoundI** sample, class SampleSoftware* (*make)());

// Matrices of output channels × max input channels floats, one entry per channel.
class SpeakerLevelsPool {
public:
    ~SpeakerLevelsPool();
    // clang-format off
    void   attach(SystemI* system, int entries);
    Result alloc(float** matrix);   // a zeroed matrix, reusing a freed one first
    Result free(float* matrix);
    void   release();
    // clang-format on

private:
    struct Entry {
        bool inUse;
        float* matrix;
    };
    SystemI* m_system = nullptr;
    int m_count = 0;
    Entry* m_entries = nullptr;
};

// The mixer period for a block time: 10 ms from 20 ms on, else a third, at least 1 ms.
float MixerPeriod(uint32_t blockLength, int rate);

const OutputDescription* OutputSoftwareDescription();
const OutputDescription* OutputNoSoundDescription();
const OutputDescription* OutputNoSoundNrtDescription();
const OutputDescription* OutputWavWriterDescription();

// Builds an output object for the description (OutputThreaded for polled ones).
Result OutputCreate(SystemI* system, const OutputDescription* description, Output** output);

// The platform outputs, defined by the library's operating-system layer (win32/src).
class PluginFactory;
Result OutputRegisterWin32(PluginFactory* factory); // always 0; single failures are ignored
Result OutputDefaultType(int* type);                // 6 below major version 6, else 9; 37 for null

} // namespace Smx
