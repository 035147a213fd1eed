// The DirectSound output's state, shared by its playback and recording halves. The library
// ("dsound.dll") is found through the module table once, on first use; every operation
// that needs a device or a driver list loads it first.
#pragma once

#include "external/smx/src/smx_channelimpl.h"
#include "external/smx/src/smx_output.h"
#include "platform/audio/audiodsound.h"

#include <cstdint>

struct OsModule;

namespace Smx {

struct CodecWaveFormat;
struct ReverbProperties;

constexpr int DS_MAX_DRIVERS = 32;

using DsCreateProc = decltype(&AudioDsCreate8);
using DsEnumerateProc = decltype(&AudioDsEnumerate);
using DsCaptureCreateProc = decltype(&AudioDsCaptureCreate8);

struct DsDriverList {
    bool enumerated = false;
    int count = 0;
    char* names[DS_MAX_DRIVERS] = {};
    AudioGuid guids[DS_MAX_DRIVERS] = {};
};

// A sample whose data lives in a DirectSound buffer; the mix buffer is one.
struct DsSample {
    AudioDsBuffer* buffer = nullptr;
    AudioDs3DBuffer* buffer3D = nullptr;
    bool software = false;
    uint32_t format = 0; // the library's sample format
    int channels = 0;
    uint32_t length = 0; // samples
    int rate = 0;
};

// The EAX state kept while the output's EAX mode is set: the probe sample, its property set
// and a bit for each property the probe found, in the probe's order.
struct DsEaxState {
    DsSample* probe = nullptr;
    AudioDsPropertySet* set = nullptr; // owned by the probe's buffer
    uint32_t supported = 0;
};

struct DSoundData;

// The per-channel reverb a voice speaks: none on 2-D voices, else the EAX mode's.
enum class DsChannelKind { Plain, Eax4, Eax3, Eax2 };

// A hardware voice: plays a DirectSound sample on its own buffer (hardware samples made
// for one voice) or on a duplicate, with 3-D control on 3-D samples. The EAX kinds take the
// channel's reverb and occlusion as EAX properties of the buffer.
class ChannelDSound final : public ChannelImpl {
public:
    // clang-format off
    Result init(int index, SystemI* system, Output* output, DSPI* groupUnit) override;
    Result apply3D() override { return ResultOk; }
    Result startSound() override;                     // the duplicate and its 3-D parameters
    Result start() override;                          // plays, looping when the channel loops
    Result stop(bool reset, bool update) override { return stopInternal(reset, update); }
    Result stopInternal(bool reset, bool update) override;
    Result setPaused(bool paused) override;
    Result setVolume(float volume) override;          // millibels of the voice's whole gain
    Result setFrequency(float frequency) override;
    Result setPan(float pan, float) override;         // 25 on 3-D voices
    Result setDelay() override { return ResultOk; }
    Result setPosition(uint32_t position, uint32_t unit) override;
    Result getPosition(uint32_t* position, uint32_t unit) override;
    Result update3D() override;                       // position and velocity, deferred while playing
    Result setMinMaxDistance() override;
    Result set3DOcclusion(float direct, float reverb) override;
    Result setReverbProperties(const ReverbChannelProperties* properties) override;
    Result getReverbProperties(ReverbChannelProperties* properties) override;
    Result isPlaying(bool* playing) override;
    Result setMode(uint32_t mode) override;
    // clang-format on

    DsChannelKind m_kind = DsChannelKind::Plain;
    DSoundData* m_data = nullptr;
    AudioDsBuffer* m_buffer = nullptr;
    AudioDs3DBuffer* m_buffer3D = nullptr;
    AudioDsPropertySet* m_properties = nullptr; // made on first use, owned by the buffer
    bool m_software = false;
    bool m_ownBuffer = false; // the sample's buffer, not a duplicate

private:
    uint32_t playFlags() const;
    uint32_t bytesPerSample() const;
    float unitsPerSecond() const;
    Result set3DParameters(bool placeAll);
    Result propertySet(const void* properties, AudioDsPropertySet** set); // 78 without EAX here
};

struct DsVoiceArray {
    ChannelDSound** voices = nullptr;
    int count = 0;
};

struct DSoundData {
    bool loaded = false;
    bool desktopWindow = false;
    uint32_t initFlags = 0;
    int version = 0; // 3 or 8
    OsModule* library = nullptr;
    DsCreateProc create = nullptr;
    DsEnumerateProc enumerate = nullptr;
    DsEnumerateProc captureEnumerate = nullptr;
    DsCaptureCreateProc captureCreate = nullptr;
    AudioDsDevice* device = nullptr;
    AudioDs3DListener* listener = nullptr;
    AudioDsBuffer* primary = nullptr; // kept only for its listener
    AudioDsCapture* capture = nullptr;
    AudioDsCaptureBuffer* captureBuffer = nullptr;
    SoundI* recordTarget = nullptr;
    int eaxMode = 0; // 0 none, 2 EAX 4, 3 EAX 3, 4 EAX 2
    DsEaxState eax;
    bool noHardware2D = false, noHardware3D = false;
    float minRate = 100, maxRate = 200000;
    uint32_t blockLength = 0;
    int blockCount = 0;
    float lastDoppler = -1, lastDistance = -1, lastRolloff = -1;
    int speakerMode = 2;
    DsSample* mix = nullptr;
    DsVoiceArray channels2D, channels3D;
    bool commitDue = false; // a voice deferred 3-D settings this update
    uint32_t hardwareBytes = 0, peakHardwareBytes = 0;
    DsDriverList drivers;
    DsDriverList recordDrivers;
};

// clang-format off
DSoundData* DSoundDataOf(OutputState* state);
Result      DSoundLoad(DSoundData* data);               // 60 without a create entry point
Result      DSoundEnumerate(DSoundData* data, DsDriverList* list, DsEnumerateProc proc);
Result      DSoundDriverInfo(DSoundData* data, DsDriverList* list, DsEnumerateProc proc, int driver,
                             char* name, int length, uint8_t* identifier);
void        DSoundForget(DsDriverList* list);
void        DSoundRecordRelease(DSoundData* data);       // capture buffer, then device
void        DSoundRecordDescribe(OutputDescription* description); // the recording operations

// Samples in DirectSound buffers: 37 for a null out, 25 for a 3-D sample that is not mono or
// stereo PCM 8/16, 56 when the buffer cannot be made.
Result DSoundCreateSample(OutputState* state, uint32_t mode, uint32_t format, int channels,
                          uint32_t length, uint32_t channelMask, DsSample** sample);
Result DSoundSampleLock(DsSample* sample, uint32_t offset, uint32_t length, void** pointer1,
                        void** pointer2, uint32_t* length1, uint32_t* length2);
Result DSoundSampleUnlock(DsSample* sample, void* pointer1, void* pointer2, uint32_t length1,
                          uint32_t length2);
void   DSoundSampleRelease(DSoundData* data, DsSample* sample);
Result DSoundGetHardwareInfo(OutputState* state, uint32_t* bytes, uint32_t* peak, uint32_t* zero);
// A library sample over a DirectSound buffer for the description (a given sample is filled;
// without a description an empty one is made); the codes of DSoundCreateSample.
Result DSoundCreateHardwareSample(OutputState* state, uint32_t mode,
                                  const CodecWaveFormat* description, SoundI** sample);

DsSample* DSoundSampleOf(SoundI* sound); // the buffer of a DirectSound sample, else null
DsChannelKind DSoundChannelKind(int eaxMode);
// The voice pools of init: 2-D plain voices, 3-D voices of the EAX mode's kind; 42 when
// memory runs out. The release closes both pools and frees the voices.
Result DSoundCreatePools(OutputState* state, int twoD, int threeD);
void   DSoundReleasePools(OutputState* state);
// The 3-D voices that playing needs updated after a listener or scale change.
void   DSoundUpdateVoices(OutputState* state, bool listenerChanged);

// EAX on a card with hardware 3-D: the probes choose the mode (2 EAX 4, 3 EAX 3, 4 EAX 2,
// 0 none) and add its caps bit; the winner's state stays with the output when kept.
int    DSoundEaxProbe(OutputState* state, uint32_t* caps, bool keep);
void   DSoundEaxRelease(DSoundData* data);  // the room off again, slots 2 and 3 emptied, probe freed
// The listener reverb of the EAX mode: 0 without one; 37 null or refused, 78 without set
// support, 69 for an instance without an EAX 4 slot or a slot that cannot hold the reverb.
Result DSoundSetReverbProperties(OutputState* state, const ReverbProperties* reverb);
void   DSoundEaxForgetLoadedSlots();        // tests: the slots as a fresh process finds them
// clang-format on

} // namespace Smx
