// The DirectSound output's state, shared by its playback and recording halves. The library
// ("dsound.dll") is found through the module table once, on first use; every operation
// that needs a device or a driver list loads it first.
#pragma once

#include "external/smx/src/smx_output.h"
#include "platform/audio/audiodsound.h"

#include <cstdint>

struct OsModule;

namespace Smx {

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
