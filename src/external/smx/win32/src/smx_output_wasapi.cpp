// The WASAPI output: a shared-mode (or, with init flag 0x100, exclusive) stream fed by the
// timer mixer, which only writes when a whole block of room is free. Endpoints are listed
// once, the default of each direction first, named "description (interface name)".
#include "external/smx/win32/src/smx_output_win32.h"

#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_os.h"
#include "external/smx/src/smx_sound.h"
#include "external/smx/src/smx_string.h"
#include "external/smx/src/smx_system.h"
#include "platform/audio/audiotimer.h"
#include "platform/audio/audiowasapi.h"

#include <cstring>
#include <string>

namespace Smx {

namespace {

// Returns a block to the library's pool and accepts null, so callers can free names and rings that
// were never allocated.
void FreeBlock(void* block) {
    if (block)
        Pool().Free(block);
}

// Applies to each direction separately. Endpoints found after a list is full are skipped without
// an error.
constexpr int MAX_DRIVERS = 32;
constexpr uint32_t INIT_EXCLUSIVE = 0x100;

struct DriverEntry {
    // The endpoint id string; Activate opens the device with it, and IdentifierGuid reads the
    // reported GUID out of it.
    std::u16string id;
    char* name = nullptr; // from the library's pool
};

// Everything one output keeps between calls. DataOf creates it on first use and ReleaseData
// destroys it; Close empties it but leaves it attached to the state. The render half is set up by
// InitEx and the capture half by RecordStart, so either can exist without the other.
struct WasapiData {
    TimerMixer mixer;
    bool enumerated = false;
    bool initialised = false;
    // Set by InitEx from its flags and read again by RecordStart, so capture follows the share
    // mode chosen for playback.
    bool exclusive = false;
    int renderCount = 0;
    DriverEntry render[MAX_DRIVERS];
    AudioClient* client = nullptr;
    // The clock and render client are obtained from the client and are never deleted here, only
    // cleared when the client goes.
    AudioClock* clock = nullptr;
    AudioRenderClient* renderClient = nullptr;
    uint32_t bufferFrames = 0;
    int captureCount = 0;
    DriverEntry capture[MAX_DRIVERS];
    AudioClient* captureAudio = nullptr;
    AudioCaptureClient* captureClient = nullptr;
    uint8_t* ring = nullptr;
    uint32_t ringLength = 0; // frames
    int frameBytes = 0;      // of the target sound
    // Bytes per frame as the device delivers them. This differs from frameBytes when leftOnly is
    // set: a 16-bit mono sound taken from a stereo device has 2 bytes per ring frame and 4 per
    // packet frame.
    int packetFrameBytes = 0;
    // In milliseconds, the interval of the capture timer.
    float capturePeriod = 0;
    // The next ring frame to be written, counted in frames and kept below ringLength.
    uint32_t writePosition = 0;
    bool leftOnly = false;
    bool captureTaskJoined = false;
    // Guards the capture objects and the ring between the timer callback and StopCapture. InitEx
    // or RecordStart creates it, whichever runs first.
    OsCrit* lock = nullptr;
    // Zero means no timer is running.
    uint32_t captureTimer = 0;
};

// Clears all the slots rather than just the counted ones, because an AddEntry that fails on the
// name has already stored an id in a slot the count doesn't cover.
void ForgetDrivers(WasapiData* data) {
    for (DriverEntry* list : {data->render, data->capture})
        for (int i = 0; i < MAX_DRIVERS; ++i) {
            list[i].id.clear();
            FreeBlock(list[i].name);
            list[i].name = nullptr;
        }
    data->renderCount = data->captureCount = 0;
}

// Installed by DataOf as the state's releaseData hook. Both clients may already be null after
// Close, which delete accepts; the block itself came from PoolNew and so goes back through
// PoolDelete.
void ReleaseData(OutputState* state) {
    WasapiData* data = static_cast<WasapiData*>(state->pluginData);
    ForgetDrivers(data);
    delete data->client;
    delete data->captureAudio;
    FreeBlock(data->ring);
    if (data->lock)
        OsCritFree(data->lock);
    PoolDelete(data);
}

// Creates the data on first use, so the callbacks need no set-up call before them. The result can
// be null when the pool is exhausted, which is why callers test it.
WasapiData* DataOf(OutputState* state) {
    if (!state->pluginData) {
        state->pluginData = PoolNew<WasapiData>();
        state->releaseData = ReleaseData;
    }
    return static_cast<WasapiData*>(state->pluginData);
}

// Replaces each UTF-16 unit outside ASCII with a question mark, so a character stored as a
// surrogate pair becomes two of them. Names that differ only in such characters can end up equal.
std::string Narrow(const std::u16string& text) {
    std::string narrow;
    for (char16_t c : text)
        narrow += c < 0x80 ? char(c) : '?';
    return narrow;
}

// "%S (%S)": the device description and its interface's friendly name.
Result DisplayName(const AudioDevice& device, char** name) {
    std::u16string description, friendly;
    if (device.GetProperty(AUDIO_PKEY_DEVICE_DESC, &description) != AUDIO_S_OK ||
        device.GetProperty(AUDIO_PKEY_INTERFACE_FRIENDLY_NAME, &friendly) != AUDIO_S_OK)
        return ResultOutputInit;
    const std::string text = Narrow(description) + " (" + Narrow(friendly) + ")";
    *name = static_cast<char*>(Pool().Alloc(uint32_t(text.size() + 1)));
    if (!*name)
        return ResultMemory;
    std::memcpy(*name, text.c_str(), text.size() + 1);
    return ResultOk;
}

// Fills the slot just past the current entries and raises the count last, so a failed endpoint
// never becomes a visible entry. The caller must make sure that slot exists.
Result AddEntry(const AudioDevice& device, DriverEntry* list, int* count) {
    if (device.GetId(&list[*count].id) != AUDIO_S_OK)
        return ResultOutputInit;
    if (const Result result = DisplayName(device, &list[*count].name))
        return result;
    ++*count;
    return ResultOk;
}

Result AddDefault(const AudioDeviceEnumerator& enumerator, AudioDataFlow flow, DriverEntry* list,
                  int* count) {
    std::unique_ptr<AudioDevice> device;
    const int32_t found = enumerator.GetDefaultAudioEndpoint(flow, &device);
    // A machine with no device in this direction is not an error; the list simply starts empty,
    // and InitEx or RecordStart reports the missing device later.
    if (found == AUDIO_E_NOTFOUND)
        return ResultOk;
    if (found != AUDIO_S_OK)
        return ResultOutputInit;
    return AddEntry(*device, list, count);
}

// Appends an endpoint unless the list is full or it repeats the default's name.
Result AddListed(const AudioDevice& device, DriverEntry* list, int* count) {
    if (*count >= MAX_DRIVERS)
        return ResultOk;
    char* name = nullptr;
    if (const Result result = DisplayName(device, &name))
        return result;
    // The comparison is with slot 0 alone, which holds the default if there is one. Two other
    // endpoints sharing a name are both kept unless that name is also slot 0's. An empty list has
    // nothing to compare with.
    const bool repeat = *count && std::strcmp(name, list[0].name) == 0;
    FreeBlock(name);
    // AddEntry builds the name again for the stored entry, so the one made for the comparison has
    // already been freed.
    return repeat ? ResultOk : AddEntry(device, list, count);
}

// Rebuilds both lists from scratch. The defaults must be added before the full scan, because
// AddListed relies on slot 0 to drop the default's second appearance. The enumerated flag is set
// only after everything succeeds, so a failure part-way leads to a fresh attempt on the next call.
Result Enumerate(WasapiData* data) {
    if (data->enumerated)
        return ResultOk;
    ForgetDrivers(data);
    std::unique_ptr<AudioDeviceEnumerator> enumerator;
    if (AudioDeviceEnumerator::Create(&enumerator) != AUDIO_S_OK)
        return ResultCom;
    if (const Result result =
            AddDefault(*enumerator, AudioDataFlow::Render, data->render, &data->renderCount))
        return result;
    if (const Result result =
            AddDefault(*enumerator, AudioDataFlow::Capture, data->capture, &data->captureCount))
        return result;
    std::vector<AudioDevice> devices;
    if (enumerator->EnumAudioEndpoints(AudioDataFlow::All, &devices) != AUDIO_S_OK)
        return ResultOutputInit;
    for (const AudioDevice& device : devices) {
        AudioDataFlow flow;
        if (device.GetDataFlow(&flow) != AUDIO_S_OK)
            return ResultOutputInit;
        const bool render = flow != AudioDataFlow::Capture;
        const Result result = render ? AddListed(device, data->render, &data->renderCount)
                                     : AddListed(device, data->capture, &data->captureCount);
        if (result)
            return result;
    }
    data->enumerated = true;
    return ResultOk;
}

// The entry point for callbacks that need the device lists. The output's m_driversEnumerated flag
// works as an invalidation switch: when it is clear, the lists are rebuilt even if this data still
// thinks they are current. Afterwards the flag mirrors the outcome, so it stays clear after a
// failure.
Result Ready(OutputState* state, WasapiData** data) {
    *data = DataOf(state);
    if (!*data)
        return ResultMemory;
    if (!state->output->m_driversEnumerated)
        (*data)->enumerated = false;
    const Result result = Enumerate(*data);
    state->output->m_driversEnumerated = (*data)->enumerated;
    return result;
}

// Reads up to the given number of hex digits, stopping early at the end of the text. A character
// that isn't a hex digit counts as zero instead of failing; "1F" gives 1 * 16 + 15 = 31.
uint32_t Hex(const std::u16string& text, size_t at, int digits) {
    uint32_t value = 0;
    for (int i = 0; i < digits && at + size_t(i) < text.size(); ++i) {
        const char16_t c = text[at + size_t(i)];
        const uint32_t digit = c >= u'0' && c <= u'9'   ? uint32_t(c - u'0')
                               : c >= u'a' && c <= u'f' ? uint32_t(c - u'a' + 10)
                               : c >= u'A' && c <= u'F' ? uint32_t(c - u'A' + 10)
                                                        : 0;
        value = value * 16 + digit;
    }
    return value;
}

// The GUID after the device prefix: "{0.0.0.00000000}.{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".
void IdentifierGuid(const std::u16string& id, uint8_t* guid) {
    // The prefix takes 17 characters and the opening brace is at index 17, so the digits begin at
    // 18. These are the positions of the last eight byte pairs; the step from 39 to 42 skips a
    // dash.
    static const size_t BYTES[8] = {37, 39, 42, 44, 46, 48, 50, 52};
    const uint32_t first = Hex(id, 18, 8);
    const uint32_t second = Hex(id, 27, 4);
    const uint32_t third = Hex(id, 32, 4);
    // The first three GUID fields are stored low byte first, as Windows lays them out in memory:
    // 12345678 becomes 78 56 34 12. The last eight bytes keep their text order.
    for (int i = 0; i < 4; ++i)
        guid[i] = uint8_t(first >> (8 * i));
    guid[4] = uint8_t(second);
    guid[5] = uint8_t(second >> 8);
    guid[6] = uint8_t(third);
    guid[7] = uint8_t(third >> 8);
    for (int i = 0; i < 8; ++i)
        guid[8 + i] = uint8_t(Hex(id, BYTES[i], 2));
}

// Opens an endpoint by id and reads its mix format. On success the caller owns the client; if the
// mix format can't be read, the client is deleted and the pointer cleared, so the caller has
// nothing to clean up.
Result Activate(const std::u16string& id, AudioClient** client, AudioWaveFormat* mix) {
    std::unique_ptr<AudioDeviceEnumerator> enumerator;
    std::unique_ptr<AudioDevice> device;
    if (AudioDeviceEnumerator::Create(&enumerator) != AUDIO_S_OK ||
        enumerator->GetDevice(id, &device) != AUDIO_S_OK ||
        device->ActivateClient(client) != AUDIO_S_OK)
        return ResultOutputInit;
    if ((*client)->GetMixFormat(mix) != AUDIO_S_OK) {
        delete *client;
        *client = nullptr;
        return ResultOutputInit;
    }
    return ResultOk;
}

// Maps a channel count to a speaker mode. The two numbers part ways above two channels: 4 gives 3,
// 6 gives 5 and 8 gives 6. Counts such as 3 or 5 have no mode here and return the caller's
// fallback.
int SpeakerModeOf(int channels, int otherwise) {
    switch (channels) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 4:
        return 3;
    case 6:
        return 5;
    case 8:
        return 6;
    default:
        return otherwise;
    }
}

// Builds a format in which all bits of a sample are valid. For 2 channels of 16 bits at 48000, a
// frame is 16 * 2 / 8 = 4 bytes and a second is 192000. Any format other than FORMAT_PCMFLOAT is
// described as integer PCM.
AudioWaveFormat Extensible(int channels, uint32_t bits, uint32_t rate, uint32_t format) {
    AudioWaveFormat wave = {};
    wave.formatTag = AUDIO_FORMAT_EXTENSIBLE;
    wave.channels = uint16_t(channels);
    wave.bitsPerSample = wave.validBits = uint16_t(bits);
    // WAVEFORMATEXTENSIBLE carries 22 bytes after the basic wave header, and this field has to say
    // so.
    wave.extraSize = 22;
    wave.samplesPerSec = rate;
    wave.blockAlign = uint16_t(bits * uint32_t(channels) / 8);
    wave.avgBytesPerSec = wave.blockAlign * rate;
    wave.subFormat = format == FORMAT_PCMFLOAT ? AUDIO_SUBTYPE_FLOAT : AUDIO_SUBTYPE_PCM;
    return wave;
}

// Asking for the count may enumerate the devices, so it can fail with an enumeration error as well
// as a bad pointer.
Result GetDriverCount(OutputState* state, int* count) {
    if (!count)
        return ResultInvalidParam;
    WasapiData* data = nullptr;
    if (const Result result = Ready(state, &data))
        return result;
    *count = data->renderCount;
    return ResultOk;
}

Result RecordGetDriverCount(OutputState* state, int* count) {
    if (!count)
        return ResultInvalidParam;
    WasapiData* data = nullptr;
    if (const Result result = Ready(state, &data))
        return result;
    *count = data->captureCount;
    return ResultOk;
}

Result DriverInfo(const DriverEntry* list, int count, int driver, char* name, int length,
                  uint8_t* identifier) {
    if (driver < 0 || driver >= count)
        return ResultInvalidParam;
    // Copies at most length - 1 characters and then writes the last byte itself, so a long name is
    // cut but still terminated: a length of 8 keeps 7 characters. A null name or a length of zero
    // skips the name and still allows the identifier to be read.
    if (name && length > 0) {
        FmStrncpy(name, list[driver].name, size_t(length - 1));
        name[length - 1] = 0;
    }
    if (identifier)
        IdentifierGuid(list[driver].id, identifier);
    return ResultOk;
}

Result GetDriverInfo(OutputState* state, int driver, char* name, int length, uint8_t* identifier) {
    WasapiData* data = nullptr;
    if (const Result result = Ready(state, &data))
        return result;
    return DriverInfo(data->render, data->renderCount, driver, name, length, identifier);
}

Result RecordGetDriverInfo(OutputState* state, int driver, char* name, int length,
                           uint8_t* identifier) {
    WasapiData* data = nullptr;
    if (const Result result = Ready(state, &data))
        return result;
    return DriverInfo(data->capture, data->captureCount, driver, name, length, identifier);
}

// Shared by playback and recording. It opens the device briefly just to read its mix format, and
// each output pointer may be null. The minimum and maximum rate are both the mix rate.
Result CapsOf(const DriverEntry* list, int count, int driver, uint32_t* caps, int* minRate,
              int* maxRate, int* speakerMode) {
    if (driver < 0 || driver >= count)
        return ResultInvalidParam;
    AudioClient* client = nullptr;
    AudioWaveFormat mix = {};
    if (const Result result = Activate(list[driver].id, &client, &mix))
        return result;
    delete client;
    if (speakerMode) {
        // A mono device is reported as mode 2, the same value that a channel count without a mode
        // of its own falls back to.
        const int mode = SpeakerModeOf(mix.channels, 2);
        *speakerMode = mode == 1 ? 2 : mode;
    }
    if (minRate)
        *minRate = int(mix.samplesPerSec);
    if (maxRate)
        *maxRate = int(mix.samplesPerSec);
    if (caps)
        *caps = mix.channels > 2 ? 0xFC : 0xF8;
    return ResultOk;
}

Result GetDriverCapsEx(OutputState* state, int driver, uint32_t* caps, int* minRate, int* maxRate,
                       int* speakerMode) {
    WasapiData* data = nullptr;
    if (const Result result = Ready(state, &data))
        return result;
    return CapsOf(data->render, data->renderCount, driver, caps, minRate, maxRate, speakerMode);
}

Result RecordGetDriverCaps(OutputState* state, int driver, uint32_t* caps, int* minRate,
                           int* maxRate) {
    WasapiData* data = nullptr;
    if (const Result result = Ready(state, &data))
        return result;
    return CapsOf(data->capture, data->captureCount, driver, caps, minRate, maxRate, nullptr);
}

// The caller's rate falls back to the mix rate when the device answers "not exactly".
Result InitEx(OutputState* state, int driver, uint32_t flags, int* rate, int, uint32_t* format,
              int* speakerMode, uint32_t blockLength, int blockCount, uint32_t, uint32_t, void*) {
    WasapiData* data = nullptr;
    if (const Result result = Ready(state, &data))
        return result;
    if (!data->renderCount)
        return ResultOutputInit;
    // An index out of range, including a negative one, selects entry 0, which is the system
    // default when there is one.
    if (driver < 0 || driver >= data->renderCount)
        driver = 0;
    data->exclusive = flags & INIT_EXCLUSIVE;
    const AudioShareMode mode =
        data->exclusive ? AudioShareMode::Exclusive : AudioShareMode::Shared;
    AudioWaveFormat mix = {};
    if (const Result result = Activate(data->render[driver].id, &data->client, &mix))
        return result;
    uint32_t bits = 0;
    if (BitsPerSample(*format, &bits) != ResultOk || !bits)
        return ResultFormat;
    // A requested mode of 0 is left alone; otherwise the device's channel count decides and the
    // request survives only as the fallback. The stream itself uses the device's channel count in
    // both cases.
    if (*speakerMode != 0)
        *speakerMode = SpeakerModeOf(mix.channels, *speakerMode);
    AudioWaveFormat wave = Extensible(mix.channels, bits, uint32_t(*rate), *format);
    const int32_t supported = data->client->IsFormatSupported(mode, wave, nullptr);
    // Only the rate is replaced; sample format and channel count stay as asked. If the device
    // rejects those too, Initialize reports it below as ResultOutputFormat.
    if (supported == AUDIO_E_UNSUPPORTED_FORMAT || supported == AUDIO_S_FALSE) {
        *rate = int(mix.samplesPerSec);
        wave = Extensible(mix.channels, bits, uint32_t(*rate), *format);
    }
    int64_t defaultPeriod = 0, minimumPeriod = 0;
    if (data->client->GetDevicePeriod(&defaultPeriod, &minimumPeriod) != AUDIO_S_OK)
        return ResultOutputInit;
    const int64_t period = data->exclusive ? minimumPeriod : defaultPeriod;
    // WASAPI counts time in units of 100 nanoseconds, hence 10000000 per second. Four blocks of
    // 1024 frames at 48000 give 853333 units, about 85 ms. The rate must be the final one, after
    // any fallback, or the buffer would hold the wrong number of blocks.
    const int64_t duration =
        int64_t(uint64_t(blockLength) * uint32_t(blockCount) * 10000000ull / uint32_t(*rate));
    // Shared mode requires a periodicity of 0, so the device period is passed for exclusive
    // streams alone.
    const int32_t initialised =
        data->client->Initialize(mode, 0, duration, data->exclusive ? period : 0, wave, nullptr);
    if (initialised == AUDIO_E_UNSUPPORTED_FORMAT)
        return ResultOutputFormat;
    if (initialised != AUDIO_S_OK)
        return ResultOutputInit;
    uint8_t* buffer = nullptr;
    // The order matters: the buffer size is needed to claim the whole buffer, and the render
    // client to claim it with. Claiming and releasing all frames before Start leaves the buffer
    // fully queued, so Lock finds no room until the device has played some of it.
    if (data->client->GetBufferSize(&data->bufferFrames) != AUDIO_S_OK ||
        data->client->GetRenderClient(&data->renderClient) != AUDIO_S_OK ||
        data->client->GetClock(&data->clock) != AUDIO_S_OK ||
        data->renderClient->GetBuffer(data->bufferFrames, &buffer) != AUDIO_S_OK ||
        data->renderClient->ReleaseBuffer(data->bufferFrames, 0) != AUDIO_S_OK)
        return ResultOutputInit;
    if (!data->lock && OsCritCreate(&data->lock, false) != ResultOk)
        return ResultMemory;
    // Set last, so Stop does nothing after an InitEx that failed on a first attempt.
    data->initialised = true;
    return ResultOk;
}

// Needs a client from InitEx. The mixer starts first, and if it can't, the device is left stopped.
Result Start(OutputState* state) {
    WasapiData* data = DataOf(state);
    if (!data || !data->client)
        return ResultUninitialized;
    if (const Result result = data->mixer.start(state->output))
        return result;
    return data->client->Start() == AUDIO_S_OK ? ResultOk : ResultOutputDriverCall;
}

// Stopping an output that was never initialised succeeds without doing anything. The mixer is
// stopped before the client it feeds.
Result Stop(OutputState* state) {
    WasapiData* data = DataOf(state);
    if (!data || !data->initialised)
        return ResultOk;
    data->mixer.stop();
    return data->client->Stop() == AUDIO_S_OK ? ResultOk : ResultOutputDriverCall;
}

// Succeeds with a null handle when no render client exists yet, so callers must check the handle
// as well as the result.
Result GetHandle(OutputState* state, void** handle) {
    if (!handle)
        return ResultInvalidParam;
    WasapiData* data = DataOf(state);
    *handle = data ? data->renderClient : nullptr;
    return ResultOk;
}

Result GetPosition(OutputState* state, uint32_t* position) {
    WasapiData* data = DataOf(state);
    if (!position || !data || !data->clock || !data->bufferFrames)
        return ResultInvalidParam;
    uint64_t device = 0, frequency = 0;
    // The clock counts in its own units, and dividing by its frequency gives seconds. With 2.5
    // seconds played at 48000 and a buffer of 4096 frames, 120000 % 4096 puts the position at
    // 1216.
    if (data->clock->GetPosition(&device, nullptr) != AUDIO_S_OK ||
        data->clock->GetFrequency(&frequency) != AUDIO_S_OK || !frequency)
        return ResultOutputDriverCall;
    const SystemI* system = state->output->m_system;
    *position = uint32_t(uint64_t(uint32_t(system->m_outputRate)) * device / frequency) %
                data->bufferFrames;
    uint32_t padding = 0;
    if (data->client->GetCurrentPadding(&padding) != AUDIO_S_OK)
        return ResultOutputDriverCall;
    if (!padding) {
        // Dry, as at the start: the next block written is the one after the play block.
        const uint32_t blockLength = system->m_dspBlockLength;
        const uint32_t blocks = system->m_dspRingLength / blockLength;
        // Continuing the example with blocks of 1024 in a ring of 4096: 1216 / 1024 is block 1 of
        // 4, so the cursor moves to block 2. From block 3 it would wrap to 0.
        if (blocks)
            data->mixer.setCursor(int(((*position / blockLength) % blocks + 1) % blocks));
    }
    return ResultOk;
}

// Offers the mixer one block of the device buffer. The offset is ignored because WASAPI itself
// chooses where the next frames go, and the second piece is always empty because GetBuffer returns
// one contiguous run.
Result Lock(OutputState* state, uint32_t, uint32_t length, void** pointer1, void** pointer2,
            uint32_t* length1, uint32_t* length2) {
    WasapiData* data = DataOf(state);
    if (!data || !data->renderClient || !pointer1 || !pointer2 || !length1 || !length2)
        return ResultInvalidParam;
    *pointer2 = nullptr;
    *length2 = 0;
    uint32_t padding = 0;
    if (data->client->GetCurrentPadding(&padding) != AUDIO_S_OK)
        return ResultOutputDriverCall;
    const SystemI* system = state->output->m_system;
    uint32_t frames = 0;
    BytesToSamples(length, system->m_outputChannels, system->m_outputFormat, &frames);
    // The room must exceed the block, not just match it. With a buffer of 4096 and a block of
    // 1024, a padding of 3072 is refused and 3071 is accepted. Refusal is not an error: the call
    // returns ResultOk with a null pointer and zero length.
    if (data->bufferFrames - padding > frames) {
        uint8_t* buffer = nullptr;
        if (data->renderClient->GetBuffer(frames, &buffer) != AUDIO_S_OK)
            return ResultOutputDriverCall;
        *pointer1 = buffer;
        *length1 = length;
        return ResultOk;
    }
    *pointer1 = nullptr;
    *length1 = 0;
    return ResultOk;
}

Result Unlock(OutputState* state, void*, void*, uint32_t length1, uint32_t) {
    WasapiData* data = DataOf(state);
    if (!data || !data->renderClient)
        return ResultInvalidParam;
    const SystemI* system = state->output->m_system;
    uint32_t frames = 0;
    // Converts the bytes handed out by Lock back to frames with the same system format, so the
    // release matches the frames that were claimed.
    BytesToSamples(length1, system->m_outputChannels, system->m_outputFormat, &frames);
    return data->renderClient->ReleaseBuffer(frames, 0) == AUDIO_S_OK ? ResultOk
                                                                      : ResultOutputDriverCall;
}

// Ends a capture and is harmless when none is running. The timer is killed before the lock is
// entered, so a tick waiting for the lock isn't held up by the kill. The objects are then cleared
// under the lock, and a tick that gets in afterwards sees a null captureClient and returns.
void StopCapture(WasapiData* data) {
    if (data->captureTimer)
        AudioTimerKillEvent(data->captureTimer);
    data->captureTimer = 0;
    if (data->lock)
        OsCritEnter(data->lock);
    if (data->captureAudio)
        data->captureAudio->Stop();
    delete data->captureAudio;
    data->captureAudio = nullptr;
    data->captureClient = nullptr;
    FreeBlock(data->ring);
    data->ring = nullptr;
    if (data->lock)
        OsCritLeave(data->lock);
}

Result Close(OutputState* state) {
    WasapiData* data = DataOf(state);
    if (!data)
        return ResultOk;
    // Must come before the lock is freed, since StopCapture enters it.
    StopCapture(data);
    delete data->client;
    data->client = nullptr;
    data->clock = nullptr;
    data->renderClient = nullptr;
    ForgetDrivers(data);
    if (data->lock)
        OsCritFree(data->lock);
    data->lock = nullptr;
    // Clearing these flags, together with the output's own, makes the next Ready list the devices
    // again.
    data->initialised = data->enumerated = false;
    state->output->m_driversEnumerated = false;
    return ResultOk;
}

// Copies one packet into the ring, keeping only the first channel when the device could not
// capture mono.
void StorePacket(WasapiData* data, const uint8_t* packet, uint32_t frames) {
    const uint32_t frameBytes = uint32_t(data->frameBytes);
    // Mono from a stereo device: each step copies one channel's sample from the front of the
    // packet frame and skips the rest, wrapping the position frame by frame.
    if (data->leftOnly) {
        for (uint32_t f = 0; f < frames; ++f) {
            std::memcpy(data->ring + data->writePosition * frameBytes,
                        packet + size_t(f) * uint32_t(data->packetFrameBytes), frameBytes);
            data->writePosition = (data->writePosition + 1) % data->ringLength;
        }
        return;
    }
    // Copies in up to two pieces. With a ring of 480 frames, the position at 400 and a packet of
    // 100, 80 frames go to the end, 20 to the start, and the position becomes 20. This relies on a
    // packet never being longer than the ring, which has the size of the device's capture buffer.
    const uint32_t first = std::min(frames, data->ringLength - data->writePosition);
    std::memcpy(data->ring + data->writePosition * frameBytes, packet, first * frameBytes);
    std::memcpy(data->ring, packet + first * frameBytes, (frames - first) * frameBytes);
    data->writePosition = (data->writePosition + frames) % data->ringLength;
}

// Drains the waiting packets into the ring, called with the lock held. Each packet is released
// before the next is requested, as WASAPI demands, and a packet size of zero ends the pass.
Result CapturePass(Output* output, WasapiData* data) {
    if (!output->m_recording || !data->captureClient)
        return ResultOk;
    // Done here rather than in RecordStart so that it runs on the timer's thread, once per
    // capture.
    if (!data->captureTaskJoined) {
        OsJoinProAudio();
        data->captureTaskJoined = true;
    }
    uint32_t frames = 0;
    while (true) {
        if (data->captureClient->GetNextPacketSize(&frames) != AUDIO_S_OK)
            return ResultOutputDriverCall;
        if (!frames)
            return ResultOk;
        uint8_t* packet = nullptr;
        if (data->captureClient->GetBuffer(&packet, &frames, nullptr) != AUDIO_S_OK)
            return ResultOutputDriverCall;
        StorePacket(data, packet, frames);
        if (data->captureClient->ReleaseBuffer(frames) != AUDIO_S_OK)
            return ResultOutputDriverCall;
    }
}

// Reads the plugin data directly instead of through DataOf, so a tick never allocates. A failed
// pass is dropped and the next tick tries again.
void CaptureTimer(uint32_t, void* user) {
    Output* output = static_cast<Output*>(user);
    WasapiData* data = static_cast<WasapiData*>(output->m_state.pluginData);
    CritGuard guard(data->lock);
    CapturePass(output, data);
}

Result RecordStart(OutputState* state, int driver, SoundI* sound, bool loop) {
    if (!sound || !sound->m_length)
        return ResultInvalidParam;
    WasapiData* data = nullptr;
    if (const Result result = Ready(state, &data))
        return result;
    if (!data->captureCount)
        return ResultOutputInit;
    if (driver < 0 || driver >= data->captureCount)
        driver = 0;
    AudioWaveFormat mix = {};
    if (const Result result = Activate(data->capture[driver].id, &data->captureAudio, &mix))
        return result;
    uint32_t bits = 0;
    BitsPerSample(sound->m_format, &bits);
    const uint32_t frequency = uint32_t(sound->m_defaultFrequency);
    AudioWaveFormat wave = Extensible(sound->m_channels, bits, frequency, sound->m_format);
    int64_t defaultPeriod = 0, minimumPeriod = 0;
    if (data->captureAudio->GetDevicePeriod(&defaultPeriod, &minimumPeriod) != AUDIO_S_OK)
        return ResultOutputInit;
    const AudioShareMode mode =
        data->exclusive ? AudioShareMode::Exclusive : AudioShareMode::Shared;
    const int32_t supported = data->captureAudio->IsFormatSupported(mode, wave, nullptr);
    data->leftOnly = false;
    if (supported == AUDIO_E_UNSUPPORTED_FORMAT || supported == AUDIO_S_FALSE) {
        int channels = sound->m_channels;
        // A mono sound on a stereo device is captured in stereo and StorePacket keeps the first
        // channel. In other cases the sound's channel count stays, and only the rate changes to
        // the mix rate.
        if (sound->m_channels == 1 && mix.channels == 2) {
            channels = 2;
            data->leftOnly = true;
        }
        wave = Extensible(channels, bits, mix.samplesPerSec, sound->m_format);
    }
    const int64_t period = data->exclusive ? minimumPeriod : defaultPeriod;
    // The capture buffer is requested as 5000000 units of 100 nanoseconds, half a second. As for
    // playback, the period is passed in exclusive mode alone.
    const int32_t initialised = data->captureAudio->Initialize(
        mode, 0, 5000000, data->exclusive ? period : 0, wave, nullptr);
    if (initialised == AUDIO_E_UNSUPPORTED_FORMAT)
        return ResultFormat;
    if (initialised != AUDIO_S_OK)
        return ResultOutputInit;
    data->frameBytes = int(bits / 8) * sound->m_channels;
    data->packetFrameBytes = wave.blockAlign;
    // The ring gets as many frames as the device buffer really has, which may differ from the half
    // second requested. Its bytes follow the sound's frame size, not the packet's.
    if (data->captureAudio->GetBufferSize(&data->ringLength) != AUDIO_S_OK ||
        data->captureAudio->GetCaptureClient(&data->captureClient) != AUDIO_S_OK)
        return ResultOutputInit;
    data->ring =
        static_cast<uint8_t*>(Pool().AllocZeroed(uint32_t(data->frameBytes) * data->ringLength));
    if (!data->ring)
        return ResultMemory;
    data->writePosition = 0;
    data->captureTaskJoined = false;
    if (!data->lock && OsCritCreate(&data->lock, false) != ResultOk)
        return ResultMemory;
    // The rate passed on is the one the device was opened with, which is not the sound's own after
    // a fallback.
    if (const Result result =
            state->output->recordBegin(sound, sound->m_format, sound->m_channels, data->ringLength,
                                       int(wave.samplesPerSec), loop))
        return result;
    // Converts units of 100 nanoseconds to milliseconds: a period of 100000 gives a tick every 10
    // ms. The timer takes whole milliseconds, so any fraction is cut off.
    data->capturePeriod = float(period) * 0.0001f;
    data->captureTimer =
        AudioTimerSetEvent(uint32_t(data->capturePeriod), CaptureTimer, state->output);
    if (!data->captureTimer)
        return ResultOutputInit;
    return data->captureAudio->Start() == AUDIO_S_OK ? ResultOk : ResultOutputInit;
}

Result RecordStop(OutputState* state) {
    WasapiData* data = DataOf(state);
    if (data && data->captureClient)
        StopCapture(data);
    return ResultOk;
}

// Returns the write position in frames, whereas RecordLock takes its offset and length in bytes.
Result RecordGetPosition(OutputState* state, uint32_t* position) {
    WasapiData* data = DataOf(state);
    if (!position || !data)
        return ResultInvalidParam;
    *position = data->writePosition;
    return ResultOk;
}

Result RecordLock(OutputState* state, uint32_t offset, uint32_t length, void** pointer1,
                  void** pointer2, uint32_t* length1, uint32_t* length2) {
    WasapiData* data = DataOf(state);
    if (!data || !pointer1 || !pointer2 || !length1 || !length2)
        return ResultInvalidParam;
    const uint32_t size = uint32_t(data->frameBytes) * data->ringLength;
    // A length beyond the ring is cut to one full turn, which keeps the two pieces from
    // overlapping. Before any recording the size is 0, so every offset is refused; after a stop
    // the size remains, and the null ring is what refuses the call.
    length = length < size ? length : size;
    if (offset >= size || !data->ring) {
        *pointer1 = *pointer2 = nullptr;
        *length1 = *length2 = 0;
        return ResultInvalidParam;
    }
    OutputRingLock(data->ring, size, offset, length, pointer1, pointer2, length1, length2);
    return ResultOk;
}

} // namespace

// Builds the callback table once, on the first call, and returns the same static object from then
// on, so callers must not free it. Members not assigned here stay zero.
const OutputDescription* OutputWASAPIDescription() {
    static const OutputDescription s_wasapi = [] {
        OutputDescription description = {};
        description.name = "SMX WASAPI Output";
        description.version = 0x00010100;
        description.getDriverCount = GetDriverCount;
        description.close = Close;
        description.getHandle = GetHandle;
        description.getPosition = GetPosition;
        description.lock = Lock;
        description.unlock = Unlock;
        description.type = OUTPUT_WASAPI;
        description.objectSize = 1264;
        description.getDriverInfo = GetDriverInfo;
        description.getDriverCapsEx = GetDriverCapsEx;
        description.initEx = InitEx;
        description.start = Start;
        description.stop = Stop;
        description.recordGetDriverCount = RecordGetDriverCount;
        description.recordGetDriverInfo = RecordGetDriverInfo;
        description.recordGetDriverCaps = RecordGetDriverCaps;
        description.recordStart = RecordStart;
        description.recordStop = RecordStop;
        description.recordGetPosition = RecordGetPosition;
        description.recordLock = RecordLock;
        return description;
    }();
    return &s_wasapi;
}

} // namespace Smx
