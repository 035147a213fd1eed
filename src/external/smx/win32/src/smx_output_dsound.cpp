// The DirectSound output: the polled mixer writes the software mix into one looping
// secondary buffer of at least 500 ms. Hardware sounds play on the voices of the 2-D and
// 3-D pools built at init; their 3-D settings are committed with the listener's.
#include "external/smx/win32/src/smx_output_dsound.h"

#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_string.h"
#include "external/smx/src/smx_system.h"
#include "external/smx/win32/src/smx_output_win32.h"
#include "platform/module/osmodule.h"

#include <cmath>
#include <cstring>

namespace Smx {

namespace {

// Accepts null, so DSoundForget can pass unused name slots.
void FreeBlock(void* block) {
    if (block)
        Pool().Free(block);
}

constexpr uint32_t MODE_3D_BIT = 0x10;
constexpr uint32_t MODE_OWN_BUFFER = 0x20000; // the sample's buffer is played, not a duplicate
// Contains MODE_OWN_BUFFER but not the 3-D bit, so the mix ring is a 2-D buffer whose place,
// hardware or software, is fixed when it is created.
constexpr uint32_t MIX_SAMPLE_MODE = 0x2002A;
constexpr uint32_t MIN_RING_MS = 500;

// Software 3-D algorithms chosen by the init flags on a card without hardware 3-D.
struct Algorithm {
    uint32_t flag;
    AudioGuid guid;
};
const Algorithm ALGORITHMS[] = {
    {0x200, {0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}}},
    {0x400, {0xC2413340, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}}},
    {0x800, {0xC2413342, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}}},
};

// Declared early because ReleaseData and the failure paths call it before its definition.
Result Close(OutputState* state);

// Installed by DSoundDataOf. Close must come first, as it still reads the data that is then freed.
void ReleaseData(OutputState* state) {
    Close(state);
    PoolDelete(static_cast<DSoundData*>(state->pluginData));
}

struct EnumContext {
    DsDriverList* list;
};

// Called once per device; returning true asks for the next one and false ends the enumeration.
// Names are copied into the pool and belong to the list until DSoundForget. As the primary driver
// is skipped, index 0 is the first real device.
bool AddDriver(const AudioGuid* guid, const char* description, const char*, void* context) {
    DsDriverList* list = static_cast<EnumContext*>(context)->list;
    if (!guid || !description)
        return true; // the primary driver has no GUID
    if (list->count >= DS_MAX_DRIVERS)
        return false;
    const size_t length = std::strlen(description);
    char* copy = static_cast<char*>(Pool().Alloc(uint32_t(length + 1)));
    // A failed allocation loses this one driver, and the enumeration goes on.
    if (!copy)
        return true;
    std::memcpy(copy, description, length + 1);
    // Name and GUID share an index, and the count grows only after both are stored.
    list->names[list->count] = copy;
    list->guids[list->count] = *guid;
    ++list->count;
    return true;
}

// The longer description ends in the 16-byte GUID of a 3-D algorithm, 20 + 16 = 36; the older
// interface knows only the first 20 bytes.
uint32_t DescriptionSize(const DSoundData* data) {
    return data->version >= 8 ? 36 : 20;
}

// The hardware counts of a device: 2-D streaming buffers free; 3-D ones only when the card
// really mixes them (an emulated driver or an implausible maximum means none).
void HardwareCounts(const AudioDsCaps& caps, int* twoD, int* threeD) {
    *twoD = int(caps.freeHwMixingStreamingBuffers);
    // A card with 64 3-D buffers in all and 60 free gives 60; a total of 0 or of 201 gives none.
    const bool emulated = (caps.flags & AUDIO_DSCAPS_EMULDRIVER) != 0;
    *threeD = (caps.maxHw3DAllBuffers == 0 || caps.maxHw3DAllBuffers > 200 || emulated)
                  ? 0
                  : int(caps.freeHw3DStreamingBuffers);
}

// DirectSound keeps the speaker geometry in the upper bits, so only the low byte selects. For
// 0x00140004 that is 4, which maps to mode 2. Values outside 1 to 8 give -1, so entry 0 is never
// read.
int SpeakerModeOf(uint32_t config) {
    static const int MODES[] = {2, 2, 1, 3, 2, 4, 5, 6, 6};
    config &= 0xFF;
    return config >= 1 && config <= 8 ? MODES[config] : -1;
}

// Needs a finished enumeration, which supplies both the create function and the GUID. The device
// is reset to null on failure, so that a later Close has nothing to delete.
Result CreateDevice(DSoundData* data, int driver) {
    if (!data->create || driver < 0 || driver >= data->drivers.count)
        return ResultOutputInit;
    if (data->create(&data->drivers.guids[driver], &data->device, nullptr) != AUDIO_DS_OK) {
        data->device = nullptr;
        return ResultOutputInit;
    }
    return ResultOk;
}

Result GetDriverCount(OutputState* state, int* count) {
    if (!count)
        return ResultInvalidParam;
    DSoundData* data = DSoundDataOf(state);
    if (!data)
        return ResultMemory;
    *count = 0;
    // A result counts as a failure when it is not zero, here and in the similar checks below.
    if (const Result result = DSoundEnumerate(data, &data->drivers, data->enumerate))
        return result;
    *count = data->drivers.count;
    return ResultOk;
}

Result GetDriverInfo(OutputState* state, int driver, char* name, int length, uint8_t* identifier) {
    DSoundData* data = DSoundDataOf(state);
    if (!data)
        return ResultMemory;
    return DSoundDriverInfo(data, &data->drivers, data->enumerate, driver, name, length,
                            identifier);
}

// Opens the device just to question it. From the device creation on, each way out goes through
// Close, which also drops the library and the driver lists, so the next call enumerates afresh.
// Apart from caps, the result pointers may be null.
Result GetDriverHardwareCaps(OutputState* state, int driver, uint32_t* caps, int* minRate,
                             int* maxRate, int* speakerMode, int* hardware2D, int* hardware3D,
                             int* hardwareTotal) {
    DSoundData* data = DSoundDataOf(state);
    if (!data || !caps)
        return ResultInvalidParam;
    if (const Result result = DSoundEnumerate(data, &data->drivers, data->enumerate))
        return result;
    if (CreateDevice(data, driver) != ResultOk) {
        Close(state);
        return ResultOutputInit;
    }
    AudioDsCaps device = {};
    if (data->device->GetCaps(&device) != AUDIO_DS_OK) {
        Close(state);
        return ResultOutputDriverCall;
    }
    int twoD = 0, threeD = 0;
    HardwareCounts(device, &twoD, &threeD);
    // With no free hardware stream, 32 voices are reported instead, the same number InitOpened
    // falls back to.
    if (!twoD)
        twoD = 32;
    int low = int(device.minSecondaryRate), high = int(device.maxSecondaryRate);
    // Bits are only added to caps, so the caller must give it a starting value.
    if (device.flags & AUDIO_DSCAPS_EMULDRIVER)
        *caps |= 0x2;
    if (threeD) {
        *caps |= 0x1;
    } else {
        // Without hardware 3-D the card's own rate limits are replaced by a fixed range of 100 to
        // 200000 Hz.
        low = 100;
        high = 200000;
    }
    if (data->version > 8)
        *caps |= 0xFC;
    if (threeD) {
        // The probe buffers need a cooperative level.
        data->device->SetCooperativeLevel(nullptr, AUDIO_DSSCL_PRIORITY);
        // While this flag is set, BufferFlags puts 3-D samples with their own buffer in software,
        // so it is cleared before the probe.
        data->noHardware3D = false;
        DSoundEaxProbe(state, caps, false);
    }
    // An unknown configuration leaves the caller's speaker mode as it was.
    uint32_t config = 0;
    if (speakerMode && data->device->GetSpeakerConfig(&config) == AUDIO_DS_OK &&
        SpeakerModeOf(config) >= 0)
        *speakerMode = SpeakerModeOf(config);
    if (minRate)
        *minRate = low;
    if (maxRate)
        *maxRate = high;
    if (hardware2D)
        *hardware2D = twoD;
    if (hardware3D)
        *hardware3D = threeD;
    if (hardwareTotal)
        *hardwareTotal = twoD + threeD;
    Close(state);
    return ResultOk;
}

// Creates the primary buffer, sets its format and fetches the 3-D listener. DirectSound takes
// neither size nor format in a primary buffer's description, hence the separate SetFormat.
Result InitPrimary(DSoundData* data, int* threeD) {
    const AudioDsBufferDesc desc = {DescriptionSize(data), 0x11, 0, nullptr, {}};
    if (data->device->CreateSoundBuffer(desc, &data->primary) != AUDIO_DS_OK)
        return ResultOutputCreateBuffer;
    AudioWaveFormat format = {};
    format.formatTag = AUDIO_FORMAT_PCM;
    format.channels = 2;
    format.samplesPerSec = 44100;
    // Two channels of 16 bits make a frame of 4 bytes, and 44100 * 4 = 176400.
    format.avgBytesPerSec = 176400;
    format.blockAlign = 4;
    format.bitsPerSample = 16;
    if (data->primary->SetFormat(format) != AUDIO_DS_OK)
        return ResultOutputFormat;
    // A missing listener does not stop the output: the 3-D count drops to 0 and Update returns
    // early from then on.
    if (data->primary->QueryListener(&data->listener) != AUDIO_DS_OK) {
        data->listener = nullptr;
        *threeD = 0;
    }
    return ResultOk;
}

// Sets up everything that needs the open device. It returns at the first failure without undoing
// anything; InitEx then calls Close, which copes with a half-built state.
Result InitOpened(OutputState* state, DSoundData* data, int* rate, uint32_t blockLength,
                  int blockCount) {
    // DirectSound lets a program change the primary buffer's format only at priority level or
    // above, so this precedes InitPrimary.
    if (data->device->SetCooperativeLevel(nullptr, AUDIO_DSSCL_PRIORITY) != AUDIO_DS_OK)
        return ResultOutputAllocated;
    SystemI* system = state->output->m_system;
    // Kept for the default channel mask in DSoundCreateSample.
    data->speakerMode = system ? system->m_speakerMode : 2;
    AudioDsCaps caps = {};
    if (data->device->GetCaps(&caps) != AUDIO_DS_OK)
        return ResultOutputDriverCall;
    int twoD = 0, threeD = 0;
    HardwareCounts(caps, &twoD, &threeD);
    data->minRate = float(caps.minSecondaryRate);
    data->maxRate = float(caps.maxSecondaryRate);
    // Recorded before the fallback of 32 replaces the count; afterwards software voices would look
    // like hardware ones. The 3-D flag below follows the same order.
    data->noHardware2D = twoD == 0;
    if (!twoD)
        twoD = 32;
    data->noHardware3D = threeD == 0;
    if (!threeD) {
        data->minRate = 100;
        data->maxRate = 200000;
        threeD = 32;
    }
    // The ring holds at least 500 ms so the polled mixer never starves the device.
    data->blockLength = blockLength;
    data->blockCount = blockCount;
    // At 48000 Hz with blocks of 1024 samples, 23 blocks give 490 ms and 24 give 512, so a request
    // for 4 blocks becomes 24. The 64-bit product cannot overflow on the way, and InitEx has
    // already refused a zero block length, with which the loop would never end.
    while (uint64_t(data->blockCount) * blockLength * 1000 / uint32_t(*rate) < MIN_RING_MS)
        ++data->blockCount;
    // In that example 20. A non-zero value also makes GetPosition report the write cursor.
    state->output->m_extraBlocks = data->blockCount - blockCount;
    if (const Result result = InitPrimary(data, &threeD))
        return result;
    // InitPrimary may have set the 3-D count to 0, so it is tested again along with the hardware
    // flag.
    if (threeD && !data->noHardware3D)
        DSoundEaxProbe(state, nullptr, true);
    if (system) {
        // The system's limits apply before the pools are built, so the counts published below
        // match the voices requested.
        twoD = system->boundHardwareVoices(twoD, false);
        threeD = system->boundHardwareVoices(threeD, true);
    }
    if (const Result result = DSoundCreatePools(state, twoD, threeD))
        return result;
    state->output->m_hardware2D = twoD;
    state->output->m_hardware3D = threeD;
    state->output->m_hardwareTotal = twoD + threeD;
    // Reset after the probe and the pools, so the figures count only samples made from here on.
    data->hardwareBytes = data->peakHardwareBytes = 0;
    // No ordinary scale is negative, so the first update finds a difference and sends the listener
    // in full.
    data->lastDoppler = data->lastDistance = data->lastRolloff = -1.0f;
    return ResultOk;
}

// Opens the chosen driver and builds the ring size, primary buffer and pools; the ring itself
// waits for Start. The arguments are checked first because InitOpened divides by the rate. A
// failure after the enumeration closes everything again.
Result InitEx(OutputState* state, int driver, uint32_t, int* rate, int, uint32_t*, int*,
              uint32_t blockLength, int blockCount, uint32_t, uint32_t, void* driverData) {
    DSoundData* data = DSoundDataOf(state);
    if (!data || !rate || *rate <= 0 || !blockLength || blockCount <= 0)
        return ResultInvalidParam;
    DSoundEaxRelease(data);
    if (const Result result = DSoundEnumerate(data, &data->drivers, data->enumerate))
        return result;
    if (!data->drivers.count)
        return ResultOutputInit;
    if (const Result result = CreateDevice(data, driver)) {
        Close(state);
        return result;
    }
    // Without a window from the caller, BufferFlags asks for global focus, so the sound goes on
    // when another program is in front.
    data->desktopWindow = driverData == nullptr;
    // DSoundCreateSample picks the software 3-D algorithm from these flags.
    data->initFlags = state->output->m_system ? state->output->m_system->m_initFlags : 0;
    if (const Result result = InitOpened(state, data, rate, blockLength, blockCount)) {
        Close(state);
        return result;
    }
    return ResultOk;
}

// Creates the ring in the system's mix format, starts the mixer and only then sets the buffer
// looping. If a later step fails, data->mix stays set, and Close stops and releases it.
Result Start(OutputState* state) {
    DSoundData* data = DSoundDataOf(state);
    SystemI* system = state->output->m_system;
    if (!data || !data->device || !system)
        return ResultUninitialized;
    int rate = 0, channels = 0;
    uint32_t format = 0;
    system->getSoftwareFormat(&rate, &format, &channels, nullptr, nullptr, nullptr);
    // The length is in samples per channel, 24 * 1024 = 24576 for instance. It is computed in 64
    // bits because DSoundCreateSample takes only 32.
    const uint64_t length = uint64_t(data->blockCount) * data->blockLength;
    if (length > UINT32_MAX)
        return ResultInvalidParam;
    if (const Result result = DSoundCreateSample(state, MIX_SAMPLE_MODE, format, channels,
                                                 uint32_t(length), 0, &data->mix))
        return result;
    // The buffer was created at 44100 Hz; the real rate is recorded here and applied by
    // SetFrequency below, before playing starts.
    data->mix->rate = rate;
    if (const Result result = static_cast<OutputThreaded*>(state->output)->startMixer())
        return result;
    // DirectSound volumes are attenuations, so 0 is full volume; pan 0 is the centre.
    AudioDsBuffer* buffer = data->mix->buffer;
    if (buffer->SetVolume(0) != AUDIO_DS_OK ||
        buffer->SetFrequency(uint32_t(rate)) != AUDIO_DS_OK || buffer->SetPan(0) != AUDIO_DS_OK ||
        buffer->Play(0, 0, AUDIO_DSBPLAY_LOOPING) != AUDIO_DS_OK)
        return ResultOutputDriverCall;
    return ResultOk;
}

// The mixer must be stopped before the ring is released, since it writes through data->mix.
// Clearing the pointer makes a second Stop return ResultUninitialized and lets Close skip it.
Result Stop(OutputState* state) {
    DSoundData* data = DSoundDataOf(state);
    if (!data || !data->mix)
        return ResultUninitialized;
    data->mix->buffer->Stop();
    static_cast<OutputThreaded*>(state->output)->stopMixer();
    DSoundSampleRelease(data, data->mix);
    data->mix = nullptr;
    return ResultOk;
}

// Takes down whatever exists and clears each pointer, so it suits a partly opened output and can
// be called twice. Buffers go before the device and the device before the library, whose code they
// run. It reads pluginData directly, as DSoundDataOf would allocate the data just to close it.
Result Close(OutputState* state) {
    DSoundData* data = static_cast<DSoundData*>(state->pluginData);
    if (!data)
        return ResultOk;
    if (data->mix)
        Stop(state);
    DSoundRecordRelease(data);
    DSoundReleasePools(state);
    DSoundEaxRelease(data);
    delete data->primary; // its listener goes with it
    data->primary = nullptr;
    data->listener = nullptr;
    delete data->device;
    data->device = nullptr;
    OsModuleFree(data->library);
    data->library = nullptr;
    // With this flag cleared, the next DSoundLoad loads the library and looks up its functions
    // again.
    data->loaded = false;
    data->create = nullptr;
    data->enumerate = data->captureEnumerate = nullptr;
    data->captureCreate = nullptr;
    DSoundForget(&data->drivers);
    DSoundForget(&data->recordDrivers);
    return ResultOk;
}

// Hands out the device itself, which is null before init and stays owned by the output.
Result GetHandle(OutputState* state, void** handle) {
    DSoundData* data = DSoundDataOf(state);
    if (!handle || !data)
        return ResultInvalidParam;
    *handle = data->device;
    return ResultOk;
}

// Reports how far the device has come in the ring, in samples; DirectSound's cursors are in bytes,
// so the mix's channel count and format convert them.
Result GetPosition(OutputState* state, uint32_t* position) {
    DSoundData* data = DSoundDataOf(state);
    if (!position || !data || !data->mix)
        return ResultInvalidParam;
    uint32_t play = 0, write = 0;
    if (data->mix->buffer->GetCurrentPosition(&play, &write) != AUDIO_DS_OK)
        return ResultOutputDriverCall;
    // A lengthened ring is written from the write cursor, so the extra blocks stay ahead.
    const uint32_t bytes = state->output->m_extraBlocks ? write : play;
    uint32_t samples = 0;
    BytesToSamples(bytes, data->mix->channels, data->mix->format, &samples);
    *position = samples;
    return ResultOk;
}

// Offset and length are in bytes. A range that runs past the end of the ring comes back as two
// parts, the second starting at the ring's beginning; otherwise the second pointer is null.
Result Lock(OutputState* state, uint32_t offset, uint32_t length, void** pointer1, void** pointer2,
            uint32_t* length1, uint32_t* length2) {
    DSoundData* data = DSoundDataOf(state);
    if (!data || !data->mix)
        return ResultInvalidParam;
    return DSoundSampleLock(data->mix, offset, length, pointer1, pointer2, length1, length2);
}

// Takes the pointers and lengths that Lock returned, since the 8-bit conversion runs over exactly
// these ranges.
Result Unlock(OutputState* state, void* pointer1, void* pointer2, uint32_t length1,
              uint32_t length2) {
    DSoundData* data = DSoundDataOf(state);
    if (!data || !data->mix)
        return ResultInvalidParam;
    return DSoundSampleUnlock(data->mix, pointer1, pointer2, length1, length2);
}

// Sends the listener only if it moved, turned or one of the three scales differs from the last one
// sent. The caller passes changed on to the voices.
Result UpdateListener(DSoundData* data, SystemI* system, bool* changed) {
    Listener listener = {};
    system->getListener(0, &listener);
    const bool scales = system->m_dopplerScale != data->lastDoppler ||
                        system->m_distanceFactor != data->lastDistance ||
                        system->m_rolloffScale != data->lastRolloff;
    *changed = scales || listener.moved || listener.turned;
    if (!*changed)
        return ResultOk;
    // DirectSound's axes are left-handed, so a right-handed system has z negated in all four
    // vectors: position (1, 2, 3) is sent as (1, 2, -3).
    const float flip = (system->m_initFlags & INIT_RIGHT_HANDED) ? -1.0f : 1.0f;
    AudioDsListenerParameters parameters = {};
    for (int axis = 0; axis < 3; ++axis) {
        const float sign = axis == 2 ? flip : 1.0f;
        parameters.position[axis] = listener.position[axis] * sign;
        parameters.velocity[axis] = listener.velocity[axis] * sign;
        parameters.forward[axis] = listener.forward[axis] * sign;
        parameters.up[axis] = listener.up[axis] * sign;
    }
    // DirectSound wants metres per unit, the inverse of the system's factor: 2 units per metre
    // become 0.5. Zero is replaced by 1 to avoid the division.
    parameters.distanceFactor =
        system->m_distanceFactor != 0 ? 1.0f / system->m_distanceFactor : 1.0f;
    parameters.rolloffFactor = system->m_rolloffScale;
    parameters.dopplerFactor = system->m_dopplerScale;
    if (data->listener->SetAllParameters(parameters, AUDIO_DS3D_DEFERRED) != AUDIO_DS_OK)
        return ResultOutputDriverCall;
    // Remembered only after the call succeeded, so a scale that could not be sent still counts as
    // changed at the next update.
    data->lastDoppler = system->m_dopplerScale;
    data->lastDistance = system->m_distanceFactor;
    data->lastRolloff = system->m_rolloffScale;
    data->commitDue = true;
    return ResultOk;
}

// Without a listener there is nothing to place, and the update succeeds without doing anything.
Result Update(OutputState* state) {
    DSoundData* data = DSoundDataOf(state);
    SystemI* system = state->output ? state->output->m_system : nullptr;
    if (!data || !data->listener || !system)
        return ResultOk;
    bool changed = false;
    if (const Result result = UpdateListener(data, system, &changed))
        return result;
    DSoundUpdateVoices(state, changed);
    // Tested after the voices have run, so that settings deferred by them and by the listener
    // share the commit.
    if (!data->commitDue)
        return ResultOk;
    // Everything deferred since the last update lands in one commit.
    data->commitDue = false;
    if (data->listener->CommitDeferredSettings() != AUDIO_DS_OK)
        return ResultOutputDriverCall;
    return ResultOk;
}

// DirectSound positions mono buffers, hence one channel for a 3-D sample.
int SampleMaxChannels(OutputState*, uint32_t mode, uint32_t) {
    return (mode & MODE_3D_BIT) ? 1 : 8;
}

// Speaker bits in the order of the extensible wave format: mode 2 gives 0x3, front left and right,
// and mode 5 gives 0x3F, six speakers. An unknown mode gives 0, which assigns no speakers.
uint32_t ChannelMaskFor(int speakerMode) {
    static const uint32_t MASKS[] = {0, 0x4, 0x3, 0x33, 0x37, 0x3F, 0x63F};
    return speakerMode >= 0 && speakerMode <= 6 ? MASKS[speakerMode] : 0;
}

// A sample that plays its own buffer has its place fixed here; for the others the choice between
// hardware and software is deferred until they play. DirectSound does not allow 3-D control and
// pan control on one buffer, so exactly one of them is set.
uint32_t BufferFlags(const DSoundData* data, uint32_t mode) {
    uint32_t flags = 0x100A0;
    if (data->desktopWindow)
        flags |= AUDIO_DSBCAPS_GLOBALFOCUS;
    if (!(mode & MODE_OWN_BUFFER))
        flags |= AUDIO_DSBCAPS_LOCDEFER;
    const bool threeD = (mode & MODE_3D_BIT) != 0;
    flags |= threeD ? AUDIO_DSBCAPS_CTRL3D : AUDIO_DSBCAPS_CTRLPAN;
    if (mode & MODE_OWN_BUFFER) {
        const bool hardware = threeD ? !data->noHardware3D : !data->noHardware2D;
        flags |= hardware ? AUDIO_DSBCAPS_LOCHARDWARE : AUDIO_DSBCAPS_LOCSOFTWARE;
    }
    return flags;
}

} // namespace

// Creates the data on first use, so any entry point may be the first one called. The result is
// null only when the allocation fails.
DSoundData* DSoundDataOf(OutputState* state) {
    if (!state->pluginData) {
        state->pluginData = PoolNew<DSoundData>();
        state->releaseData = ReleaseData;
    }
    return static_cast<DSoundData*>(state->pluginData);
}

// Loads the library once and resolves its functions. Only the create function is required; on
// failure the library is freed and loaded stays false, so a later call tries again.
Result DSoundLoad(DSoundData* data) {
    if (data->loaded)
        return ResultOk;
    data->library = OsModuleLoad("dsound.dll");
    if (!data->library)
        return ResultOutputInit;
    data->version = 8;
    data->create =
        reinterpret_cast<DsCreateProc>(OsModuleGetProc(data->library, "DirectSoundCreate8"));
    // A library without the newer entry point is used through the old one, and version 3 makes
    // DescriptionSize choose the short description.
    if (!data->create) {
        data->version = 3;
        data->create =
            reinterpret_cast<DsCreateProc>(OsModuleGetProc(data->library, "DirectSoundCreate"));
    }
    if (!data->create) {
        OsModuleFree(data->library);
        data->library = nullptr;
        return ResultOutputInit;
    }
    // May be null if the library lacks it; DSoundEnumerate then leaves the list empty.
    data->enumerate =
        reinterpret_cast<DsEnumerateProc>(OsModuleGetProc(data->library, "DirectSoundEnumerateA"));
    data->captureEnumerate = reinterpret_cast<DsEnumerateProc>(
        OsModuleGetProc(data->library, "DirectSoundCaptureEnumerateA"));
    data->captureCreate = reinterpret_cast<DsCaptureCreateProc>(
        OsModuleGetProc(data->library, "DirectSoundCaptureCreate8"));
    if (!data->captureCreate)
        data->captureCreate = reinterpret_cast<DsCaptureCreateProc>(
            OsModuleGetProc(data->library, "DirectSoundCaptureCreate"));
    data->loaded = true;
    return ResultOk;
}

void DSoundForget(DsDriverList* list) {
    // Goes through all slots, not just the counted ones, and clears each so that none is freed
    // twice.
    for (int i = 0; i < DS_MAX_DRIVERS; ++i) {
        FreeBlock(list->names[i]);
        list->names[i] = nullptr;
    }
    list->count = 0;
    list->enumerated = false;
}

// Fills a list once and keeps it until DSoundForget. Loading comes first even for a finished list,
// since callers go on to use the library's functions.
Result DSoundEnumerate(DSoundData* data, DsDriverList* list, DsEnumerateProc proc) {
    if (const Result result = DSoundLoad(data))
        return result;
    if (list->enumerated)
        return ResultOk;
    // The passed value is replaced, because callers read it from data before DSoundLoad had filled
    // it in: on the first call it is still null.
    proc = list == &data->drivers ? data->enumerate : data->captureEnumerate;
    DSoundForget(list);
    EnumContext context = {list};
    if (proc)
        proc(AddDriver, &context);
    // Set even when no driver was found, so an empty result is kept as well and not searched for
    // again.
    list->enumerated = true;
    return ResultOk;
}

Result DSoundDriverInfo(DSoundData* data, DsDriverList* list, DsEnumerateProc proc, int driver,
                        char* name, int length, uint8_t* identifier) {
    if (const Result result = DSoundEnumerate(data, list, proc))
        return result;
    if (driver < 0 || driver >= list->count)
        return ResultInvalidParam;
    if (name && length > 0) {
        // Copies at most length - 1 characters and ends the string explicitly; a length of 1 gives
        // an empty name.
        FmStrncpy(name, list->names[driver], size_t(length - 1));
        name[length - 1] = 0;
    }
    // The identifier is a GUID, so the caller must provide 16 bytes.
    if (identifier)
        AudioGuidStore(list->guids[driver], identifier);
    return ResultOk;
}

// Creates a secondary buffer filled with silence; length is in samples per channel. The result is
// stored in sample only on success, and the caller releases it with DSoundSampleRelease.
Result DSoundCreateSample(OutputState* state, uint32_t mode, uint32_t format, int channels,
                          uint32_t length, uint32_t channelMask, DsSample** sample) {
    DSoundData* data = DSoundDataOf(state);
    if (!sample || !data || !data->device)
        return ResultInvalidParam;
    const bool threeD = (mode & MODE_3D_BIT) != 0;
    if (threeD &&
        (channels < 1 || channels > 2 || (format != FORMAT_PCM8 && format != FORMAT_PCM16)))
        return ResultFormat;
    uint32_t bits = 0;
    // Formats numbered above FORMAT_PCMFLOAT are refused even if BitsPerSample knows a size for
    // them.
    if (channels < 1 || BitsPerSample(format, &bits) != ResultOk || !bits ||
        format > FORMAT_PCMFLOAT)
        return ResultFormat;
    // 24576 samples of 16 bits in stereo make 24576 * 2 * 2 = 98304 bytes. The product is formed
    // in 64 bits, so an oversized length is refused and does not wrap round to a small buffer.
    const uint64_t bytes = uint64_t(length) * bits / 8 * uint32_t(channels);
    if (!bytes || bytes > UINT32_MAX)
        return ResultInvalidParam;
    AudioWaveFormat wave = {};
    const bool plain = threeD || data->version < 9 ||
                       (channels <= 2 && (format == FORMAT_PCM8 || format == FORMAT_PCM16));
    wave.formatTag = plain ? AUDIO_FORMAT_PCM : AUDIO_FORMAT_EXTENSIBLE;
    wave.channels = uint16_t(channels);
    // A nominal rate; whoever plays the buffer sets the real one with SetFrequency, as Start does.
    wave.samplesPerSec = 44100;
    wave.bitsPerSample = uint16_t(bits);
    wave.blockAlign = uint16_t(bits * uint32_t(channels) / 8);
    wave.avgBytesPerSec = wave.blockAlign * 44100u;
    if (!plain) {
        // The extensible part adds valid bits, channel mask and sub-format: 2 + 4 + 16 = 22 bytes.
        // A channel mask of 0 from the caller means the one for the speaker mode.
        wave.extraSize = 22;
        wave.validBits = uint16_t(bits);
        wave.channelMask = channelMask ? channelMask : ChannelMaskFor(data->speakerMode);
        wave.subFormat = format == FORMAT_PCMFLOAT ? AUDIO_SUBTYPE_FLOAT : AUDIO_SUBTYPE_PCM;
    }
    AudioDsBufferDesc desc = {
        DescriptionSize(data), BufferFlags(data, mode), uint32_t(bytes), &wave, {}};
    // The loop does not stop at a match, so with several algorithm flags set the last one in the
    // table wins.
    if (threeD && data->noHardware3D)
        for (const Algorithm& algorithm : ALGORITHMS)
            if (data->initFlags & algorithm.flag)
                desc.algorithm3D = algorithm.guid;
    DsSample* made = PoolNew<DsSample>();
    if (!made)
        return ResultMemory;
    if (data->device->CreateSoundBuffer(desc, &made->buffer) != AUDIO_DS_OK) {
        PoolDelete(made);
        return ResultOutputCreateBuffer;
    }
    // Taken from the flags asked for, so a buffer with a deferred location does not count as
    // software.
    made->software = (desc.flags & AUDIO_DSBCAPS_LOCSOFTWARE) != 0;
    made->format = format;
    made->channels = channels;
    made->length = length;
    // Added before the 3-D query, because DSoundSampleRelease subtracts the size again if that
    // query fails.
    data->hardwareBytes += uint32_t(bytes);
    if (data->hardwareBytes > data->peakHardwareBytes)
        data->peakHardwareBytes = data->hardwareBytes;
    if (threeD && (mode & MODE_OWN_BUFFER) && !data->noHardware3D &&
        made->buffer->Query3D(&made->buffer3D) != AUDIO_DS_OK) {
        DSoundSampleRelease(data, made);
        return ResultOutputCreateBuffer;
    }
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    if (made->buffer->Lock(0, uint32_t(bytes), &p1, &l1, &p2, &l2, 0) == AUDIO_DS_OK) {
        // Silence is 0x80 in unsigned 8-bit data and 0 in the other formats. Locking the whole
        // buffer from offset 0 cannot wrap, so the first part covers all of it.
        std::memset(p1, format == FORMAT_PCM8 ? 0x80 : 0, l1);
        made->buffer->Unlock(p1, l1, p2, l2);
    }
    *sample = made;
    return ResultOk;
}

Result DSoundSampleLock(DsSample* sample, uint32_t offset, uint32_t length, void** pointer1,
                        void** pointer2, uint32_t* length1, uint32_t* length2) {
    if (!sample || !sample->buffer || !pointer1 || !pointer2 || !length1 || !length2)
        return ResultInvalidParam;
    int32_t result = sample->buffer->Lock(offset, length, pointer1, length1, pointer2, length2, 0);
    // DirectSound can take a buffer's memory away, which also stops it. Restore gets the memory
    // back, Play sets it looping again, and the lock is tried once more; a second loss is returned
    // as a driver error.
    if (result == AUDIO_DSERR_BUFFERLOST) {
        sample->buffer->Restore();
        sample->buffer->Play(0, 0, AUDIO_DSBPLAY_LOOPING);
        result = sample->buffer->Lock(offset, length, pointer1, length1, pointer2, length2, 0);
    }
    if (result == AUDIO_DSERR_INVALIDPARAM)
        return ResultInvalidParam;
    return result == AUDIO_DS_OK ? ResultOk : ResultOutputDriverCall;
}

Result DSoundSampleUnlock(DsSample* sample, void* pointer1, void* pointer2, uint32_t length1,
                          uint32_t length2) {
    if (!sample || !sample->buffer)
        return ResultInvalidParam;
    // DirectSound's 8-bit data is unsigned.
    if (sample->format == FORMAT_PCM8) {
        // Turns signed samples into unsigned ones in place: -128 becomes 0, 0 becomes 128 and 127
        // becomes 255. The caller must therefore have written signed data over the whole locked
        // range, and this must come before the unlock, which ends access to the memory.
        uint8_t* parts[2] = {static_cast<uint8_t*>(pointer1), static_cast<uint8_t*>(pointer2)};
        const uint32_t lengths[2] = {length1, length2};
        // The second part is null when the range did not wrap, and is then skipped.
        for (int part = 0; part < 2; ++part)
            for (uint32_t i = 0; parts[part] && i < lengths[part]; ++i)
                parts[part][i] = uint8_t(parts[part][i] - 128);
    }
    return sample->buffer->Unlock(pointer1, length1, pointer2, length2) == AUDIO_DS_OK
               ? ResultOk
               : ResultOutputDriverCall;
}

// Takes the sample's size off the total and frees buffer and record. Null is ignored; without data
// only the accounting is left out.
void DSoundSampleRelease(DSoundData* data, DsSample* sample) {
    if (!sample)
        return;
    if (sample->buffer && data) {
        const uint32_t bytes = sample->buffer->Bytes();
        // InitOpened resets the total, so an older sample may be larger than what is left; the
        // result then stops at 0 and does not wrap.
        data->hardwareBytes = data->hardwareBytes > bytes ? data->hardwareBytes - bytes : 0;
    }
    delete sample->buffer; // its 3-D interface goes with it
    PoolDelete(sample);
}

// Reports the bytes in use and their peak; each pointer may be null, and the third value is always
// 0.
Result DSoundGetHardwareInfo(OutputState* state, uint32_t* bytes, uint32_t* peak, uint32_t* zero) {
    DSoundData* data = DSoundDataOf(state);
    if (!data)
        return ResultMemory;
    if (bytes)
        *bytes = data->hardwareBytes;
    if (peak)
        *peak = data->peakHardwareBytes;
    if (zero)
        *zero = 0;
    return ResultOk;
}

const OutputDescription* OutputDSoundDescription() {
    // Built once on the first call and shared from then on, so the returned pointer stays valid
    // until the program ends.
    static const OutputDescription s_dsound = [] {
        OutputDescription description = {};
        description.name = "SMX DirectSound Output";
        description.version = 0x00010100;
        description.polling = 1;
        description.getDriverCount = GetDriverCount;
        description.close = Close;
        description.update = Update;
        description.getHandle = GetHandle;
        description.getPosition = GetPosition;
        description.lock = Lock;
        description.unlock = Unlock;
        description.type = OUTPUT_DSOUND;
        description.objectSize = 2376;
        description.getSampleMaxChannels = SampleMaxChannels;
        description.getDriverHardwareCaps = GetDriverHardwareCaps;
        description.initEx = InitEx;
        description.start = Start;
        description.stop = Stop;
        description.getDriverInfo = GetDriverInfo;
        description.getHardwareInfo = DSoundGetHardwareInfo;
        description.createSample = DSoundCreateHardwareSample;
        description.setReverbProperties = DSoundSetReverbProperties;
        // The recording side adds its own entries to the same table before it is copied out.
        DSoundRecordDescribe(&description);
        return description;
    }();
    return &s_dsound;
}

} // namespace Smx
