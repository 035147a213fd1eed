// The OpenAL output: the mix is streamed as 16-bit blocks into the first of the device's
// last `channels` sources, one OpenAL buffer per ring block, driven by the timer mixer.
// OpenAL is found only through the module table ("openal32.dll"); every one of its 67
// entry points must be there or the library counts as missing.
#include "external/smx/win32/src/smx_output_openal.h"
#include "external/smx/win32/src/smx_output_win32.h"

#include "base/rtl/bytes.h"
#include "external/smx/src/smx_format.h"
#include "external/smx/src/smx_memory.h"
#include "external/smx/src/smx_string.h"
#include "external/smx/src/smx_system.h"
#include "external/smx/win32/src/smx_eax.h"
#include "platform/audio/audioopenal.h"
#include "platform/module/osmodule.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Smx {

namespace {

// Skips null itself, so Close and InitOpened can hand over blocks whose allocation failed or that
// were already cleared.
void FreeBlock(void* block) {
    if (block)
        Pool().Free(block);
}

constexpr int MIX_RATE = OPENAL_MIX_RATE;
constexpr float SPEED_OF_SOUND = 340.0f;

// Position matters: Load stores the address of name i in entries[i], so moving a name moves its
// address to another slot.
const char* const ENTRY_NAMES[] = {"alEnable",
                                   "alDisable",
                                   "alIsEnabled",
                                   "alGetBoolean",
                                   "alGetInteger",
                                   "alGetFloat",
                                   "alGetDouble",
                                   "alGetBooleanv",
                                   "alGetIntegerv",
                                   "alGetFloatv",
                                   "alGetDoublev",
                                   "alGetString",
                                   "alGetError",
                                   "alIsExtensionPresent",
                                   "alGetProcAddress",
                                   "alGetEnumValue",
                                   "alListeneri",
                                   "alListenerf",
                                   "alListener3f",
                                   "alListenerfv",
                                   "alGetListeneri",
                                   "alGetListenerf",
                                   "alGetListener3f",
                                   "alGetListenerfv",
                                   "alGenSources",
                                   "alDeleteSources",
                                   "alIsSource",
                                   "alSourcei",
                                   "alSourcef",
                                   "alSource3f",
                                   "alSourcefv",
                                   "alGetSourcei",
                                   "alGetSourcef",
                                   "alGetSourcefv",
                                   "alSourcePlayv",
                                   "alSourcePausev",
                                   "alSourceStopv",
                                   "alSourcePlay",
                                   "alSourcePause",
                                   "alSourceStop",
                                   "alGenBuffers",
                                   "alDeleteBuffers",
                                   "alIsBuffer",
                                   "alBufferData",
                                   "alGetBufferi",
                                   "alGetBufferf",
                                   "alSourceQueueBuffers",
                                   "alSourceUnqueueBuffers",
                                   "alDistanceModel",
                                   "alDopplerFactor",
                                   "alDopplerVelocity",
                                   "alcGetString",
                                   "alcGetIntegerv",
                                   "alcOpenDevice",
                                   "alcCloseDevice",
                                   "alcCreateContext",
                                   "alcMakeContextCurrent",
                                   "alcProcessContext",
                                   "alcGetCurrentContext",
                                   "alcGetContextsDevice",
                                   "alcSuspendContext",
                                   "alcDestroyContext",
                                   "alcGetError",
                                   "alcIsExtensionPresent",
                                   "alcGetProcAddress",
                                   "alcGetEnumValue",
                                   "alSpeedOfSound"};
constexpr int ENTRY_COUNT = int(sizeof(ENTRY_NAMES) / sizeof(ENTRY_NAMES[0]));
// Stops the build when a name is added or dropped here without OPENAL_ENTRY_COUNT following.
static_assert(ENTRY_COUNT == OPENAL_ENTRY_COUNT);

// EAX levels by code: 1 EAX 5.0 ... 4 EAX 2.0, 0 none.
struct EaxLevel {
    const char* extension;
    // ORed into the caller's caps by GetDriverHardwareCaps when this level is found.
    uint32_t capsBit;
    int voices;    // reported hardware voices
    int sourceCap; // sources the level allows
};
// Newest level first: EaxLevelOf stops at the first extension present and returns its index plus
// one, and the callers index this table with level - 1. Reordering the rows changes the meaning of
// every level test below.
const EaxLevel EAX_LEVELS[] = {
    {"EAX5.0", 0x800, 128, 128},
    {"EAX4.0", 0x400, 64, 60},
    {"EAX3.0", 0x200, 64, 60},
    {"EAX2.0", 0x100, 32, 30},
};
// Without EAX this serves twice: as the voice count reported to the caller and as the most sources
// InitOpened will ask for.
constexpr int NO_EAX_VOICES = 8;
constexpr int DEFAULT_VOICE_LIMIT = 1000; // the system's own default

// Reaches an entry point through the local variable called data, so a function using it needs an
// OpenALData pointer of that name whose library is loaded.
#define AL(name) OPENAL_CALL(data, name)

// Frees the names and empties the list. Enumerate uses it before a fresh scan, Close when the
// output goes away.
void ForgetNames(OpenALData* data) {
    for (char*& name : data->names) {
        FreeBlock(name);
        name = nullptr;
    }
    data->nameCount = 0;
}

// Zeroes the entry table along with the flag, so no address into the released module stays behind
// and the next Load resolves everything again.
void FreeLibrary(OpenALData* data) {
    OsModuleFree(data->library);
    data->library = nullptr;
    data->loaded = false;
    std::memset(data->entries, 0, sizeof(data->entries));
}

Result Close(OutputState* state);

// Closes first, because Close still needs the entry table and the source list held in the record
// being deleted.
void ReleaseData(OutputState* state) {
    Close(state);
    PoolDelete(static_cast<OpenALData*>(state->pluginData));
}

// Creates the plugin record on first use and registers ReleaseData to dispose of it. Callers check
// for null, which stands for a failed allocation.
OpenALData* DataOf(OutputState* state) {
    if (!state->pluginData) {
        state->pluginData = PoolNew<OpenALData>();
        state->releaseData = ReleaseData;
    }
    return static_cast<OpenALData*>(state->pluginData);
}

// Loads once and returns at once while the library is held. It is all or nothing: one unresolved
// entry releases the module again, so the AL calls need no check of their own after a success.
Result Load(OpenALData* data, const char* name) {
    if (data->loaded)
        return ResultOk;
    data->library = OsModuleLoad(name ? name : "openal32.dll");
    if (!data->library)
        return ResultOutputInit;
    for (int i = 0; i < ENTRY_COUNT; ++i) {
        data->entries[i] = OsModuleGetProc(data->library, ENTRY_NAMES[i]);
        if (!data->entries[i]) {
            FreeLibrary(data);
            return ResultOutputInit;
        }
    }
    data->loaded = true;
    return ResultOk;
}

bool Listed(const OpenALData* data, const char* name) {
    for (int i = 0; i < data->nameCount; ++i)
        if (std::strcmp(data->names[i], name) == 0)
            return true;
    return false;
}

// Opens the named device with a current context; false when any step fails.
bool OpenDevice(OpenALData* data, const char* name, AudioAlDevice** device,
                AudioAlContext** context) {
    *context = nullptr;
    *device = AL(cOpenDevice)(name);
    if (!*device)
        return false;
    *context = AL(cCreateContext)(*device, nullptr);
    if (!*context)
        return false;
    // Clears an older error, so that the check below speaks only for making the context current.
    AL(cGetError)(*device);
    AL(cMakeContextCurrent)(*context);
    return AL(cGetError)(*device) == 0;
}

// Undoes OpenDevice and accepts a half-finished result. The order counts: the context stops being
// current before it is destroyed, and it is destroyed before its device closes.
void CloseDevice(OpenALData* data, AudioAlDevice* device, AudioAlContext* context) {
    if (context) {
        AL(cMakeContextCurrent)(nullptr);
        AL(cDestroyContext)(context);
    }
    if (device)
        AL(cCloseDevice)(device);
}

Result AddName(OpenALData* data, const char* name) {
    // A repeated name or a full list is not an error; the name is simply not added and the scan
    // goes on.
    if (Listed(data, name) || data->nameCount >= OPENAL_MAX_DEVICES)
        return ResultOk;
    const size_t length = std::strlen(name);
    // A private copy is needed because Enumerate closes the device straight after reading its
    // name.
    char* copy = static_cast<char*>(Pool().Alloc(uint32_t(length + 1)));
    if (!copy)
        return ResultMemory;
    std::memcpy(copy, name, length + 1);
    data->names[data->nameCount++] = copy;
    return ResultOk;
}

// Builds the driver list that driver numbers index. Each listed device is opened, asked for its
// version and its own name, and closed again. The result is kept until Close clears the enumerated
// flag.
Result Enumerate(OpenALData* data) {
    if (data->enumerated)
        return ResultOk;
    // Any non-zero Result is a failure, so this form both runs the step and passes its error on.
    if (const Result result = Load(data, nullptr))
        return result;
    // An earlier scan may have failed halfway and left names behind; starting empty keeps driver
    // numbers in step with this scan.
    ForgetNames(data);
    const char* list = AL(cGetString)(nullptr, AUDIO_ALC_DEVICE_SPECIFIER);
    // The list is a run of zero-terminated strings closed by an empty one. With "A\0B\0\0" the
    // step of length plus one goes from A to B and then to the empty string, which ends the loop.
    // A null list gives no names.
    for (const char* name = list; name && *name; name += std::strlen(name) + 1) {
        AudioAlDevice* device = nullptr;
        AudioAlContext* context = nullptr;
        Result result = ResultOk;
        if (OpenDevice(data, name, &device, &context)) {
            int32_t major = 0, minor = 0;
            AL(cGetIntegerv)(device, AUDIO_ALC_MAJOR_VERSION, 1, &major);
            AL(cGetIntegerv)(device, AUDIO_ALC_MINOR_VERSION, 1, &minor);
            if (major >= 1 && minor >= 1)
                result = AddName(data, AL(cGetString)(device, AUDIO_ALC_DEVICE_SPECIFIER));
        }
        // Runs whether or not the device opened, before the result is looked at, so neither path
        // leaves a device or context behind.
        CloseDevice(data, device, context);
        if (result != ResultOk)
            return result;
    }
    data->enumerated = true;
    return ResultOk;
}

// The first EAX level the current context offers: 1 (EAX 5.0) to 4 (EAX 2.0), 0 for none.
int EaxLevelOf(OpenALData* data) {
    for (int level = 0; level < 4; ++level)
        if (AL(IsExtensionPresent)(EAX_LEVELS[level].extension))
            return level + 1;
    return 0;
}

// Looks the speaker mode up by configuration number: 3 gives 5 and 5 gives 6. Numbers of 6 and
// above fall back to 2, which also keeps the index inside the table.
int SpeakerModeFromEax5(uint32_t config) {
    static const int MODES[] = {2, 2, 3, 5, 0, 6};
    return config < 6 ? MODES[config] : 2;
}

// Needs a current context that offers EAX 5. The four bytes are read lowest first, so 3, 0, 0, 0
// makes 3 and the mode becomes 5. On failure *speakerMode is left alone.
Result Eax5SpeakerMode(OpenALData* data, EaxGetProc get, int* speakerMode) {
    uint8_t value[4] = {};
    if (!get || get(&EAX5_CONTEXT, EAX5_CONTEXT_SPEAKER_CONFIG, 0, value, 4) != 0)
        return ResultOutputDriverCall;
    (void)data;
    const uint32_t config =
        value[0] | uint32_t(value[1]) << 8 | uint32_t(value[2]) << 16 | uint32_t(value[3]) << 24;
    *speakerMode = SpeakerModeFromEax5(config);
    return ResultOk;
}

// Fills in the EAX level and function pointers for the context that is current, so it must run
// after OpenDevice. A null speakerMode skips the speaker query, which is how InitOpened calls it.
Result DetectEax(OpenALData* data, int* speakerMode) {
    data->eaxLevel = EaxLevelOf(data);
    data->eaxSet = reinterpret_cast<EaxSetProc>(AL(GetProcAddress)("EAXSet"));
    data->eaxGet = reinterpret_cast<EaxGetProc>(AL(GetProcAddress)("EAXGet"));
    // An extension without both access functions cannot be driven, so the level drops to 0 and the
    // rest of the output behaves as if there were no EAX.
    if (!data->eaxSet || !data->eaxGet)
        data->eaxLevel = 0;
    if (AL(IsExtensionPresent)("EAX-RAM")) {
        data->eaxSetBufferMode =
            reinterpret_cast<EaxSetBufferModeProc>(AL(GetProcAddress)("EAXSetBufferMode"));
        data->eaxGetBufferMode =
            reinterpret_cast<EaxGetBufferModeProc>(AL(GetProcAddress)("EAXGetBufferMode"));
    }
    // Only EAX 5 has a session to set up; other levels are finished here.
    if (data->eaxLevel != 1)
        return ResultOk;
    uint8_t session[8] = {6, 0, 0, 0, 2, 0, 0, 0}; // EAX 5 with two active sends
    if (data->eaxSet(&EAX5_CONTEXT, EAX5_CONTEXT_SESSION, 0, session, sizeof(session)) != 0)
        return ResultOutputDriverCall;
    return speakerMode ? Eax5SpeakerMode(data, data->eaxGet, speakerMode) : ResultOk;
}

// The count is set to 0 before the scan, so a caller that ignores a failure still reads an empty
// list.
Result GetDriverCount(OutputState* state, int* count) {
    if (!count)
        return ResultInvalidParam;
    OpenALData* data = DataOf(state);
    if (!data)
        return ResultMemory;
    *count = 0;
    if (const Result result = Enumerate(data))
        return result;
    *count = data->nameCount;
    return ResultOk;
}

Result GetDriverName(OutputState* state, int driver, char* name, int length) {
    OpenALData* data = DataOf(state);
    if (!data)
        return ResultMemory;
    if (const Result result = Enumerate(data))
        return result;
    if (driver < 0 || driver >= data->nameCount)
        return ResultInvalidParam;
    // A null name or a length below 1 only checks the driver number. The copy is limited to length
    // - 1 and the last byte is always set to zero, so a length of 1 yields an empty string.
    if (name && length > 0) {
        FmStrncpy(name, data->names[driver], size_t(length - 1));
        name[length - 1] = 0;
    }
    return ResultOk;
}

// Compares whole names, case included. A match makes GetDriverHardwareCaps report 0x02 in place of
// 0x01.
bool SoftwareDevice(const char* name) {
    return !std::strcmp(name, "Generic Software") || !std::strcmp(name, "DirectSound") ||
           !std::strcmp(name, "MMSYSTEM");
}

// Opens the driver for a moment to see which EAX level it offers. Bits are ORed into *caps, so
// those the caller has already set stay. Every output but caps may be null.
Result GetDriverHardwareCaps(OutputState* state, int driver, uint32_t* caps, int* minRate,
                             int* maxRate, int* speakerMode, int* hardware2D, int* hardware3D,
                             int* hardwareTotal) {
    OpenALData* data = DataOf(state);
    if (!data || !caps)
        return ResultInvalidParam;
    if (const Result result = Enumerate(data))
        return result;
    if (driver < 0 || driver >= data->nameCount)
        return ResultInvalidParam;
    const char* name = data->names[driver];
    *caps |= (SoftwareDevice(name) ? 0x02 : 0x01) | 0x10;
    if (minRate)
        *minRate = MIX_RATE;
    if (maxRate)
        *maxRate = MIX_RATE;
    AudioAlDevice* device = nullptr;
    AudioAlContext* context = nullptr;
    if (!OpenDevice(data, name, &device, &context)) {
        CloseDevice(data, device, context);
        return ResultOutputInit;
    }
    // The voice count comes from the table by level, not from creating sources: level 2 reports
    // 64, no EAX reports 8.
    const int level = EaxLevelOf(data);
    int voices = NO_EAX_VOICES;
    Result result = ResultOk;
    if (level) {
        *caps |= EAX_LEVELS[level - 1].capsBit;
        voices = EAX_LEVELS[level - 1].voices;
    }
    if (level == 1 && speakerMode) {
        // A separate variable keeps the caller's mode intact when the query fails, and that
        // failure does not fail the call.
        int mode = *speakerMode;
        // Fetched for this context, since data->eaxGet is filled in only by DetectEax during Init.
        const auto get = reinterpret_cast<EaxGetProc>(AL(GetProcAddress)("EAXGet"));
        if (Eax5SpeakerMode(data, get, &mode) == ResultOk)
            *speakerMode = mode;
    }
    // Every requested count gets the same number; no split is made between 2D and 3D voices.
    for (int* count : {hardware2D, hardware3D, hardwareTotal})
        if (count)
            *count = voices;
    CloseDevice(data, device, context);
    return result;
}

// Asks the library for the format by name, since layouts beyond stereo come from an extension.
// Counts without a case, such as 3 and 5, give 0, which InitOpened turns into a driver error.
int32_t MixFormat(OpenALData* data, int channels) {
    switch (channels) {
    case 1:
        return AL(GetEnumValue)("AL_FORMAT_MONO16");
    case 2:
        return AL(GetEnumValue)("AL_FORMAT_STEREO16");
    case 4:
        return AL(GetEnumValue)("AL_FORMAT_QUAD16");
    case 6:
        return AL(GetEnumValue)("AL_FORMAT_51CHN16");
    case 7:
        return AL(GetEnumValue)("AL_FORMAT_61CHN16");
    case 8:
        return AL(GetEnumValue)("AL_FORMAT_71CHN16");
    default:
        return 0;
    }
}

// Sources one by one until one fails or the maximum is reached, each with its block
// buffers filled with silence.
Result CreateSources(OpenALData* data, const int16_t* silence) {
    const int32_t storage = AL(GetEnumValue)("AL_STORAGE_ACCESSIBLE");
    for (int i = 0; i < data->maxSources; ++i) {
        OpenALSource& record = data->sources[i];
        // Drops any pending error, so that the test after GenSources reflects that call alone.
        AL(GetError)();
        AL(GenSources)(1, &record.name);
        // Running out of sources is the normal end, not a failure; InitOpened decides whether
        // enough were made.
        if (AL(GetError)() != AUDIO_AL_NO_ERROR)
            break;
        record.buffers = static_cast<uint32_t*>(
            Pool().AllocZeroed(uint32_t(sizeof(uint32_t)) * uint32_t(data->blockCount)));
        // Counted before the allocation is checked, so that Close also deletes a source whose
        // buffers could not be made.
        ++data->sourceCount;
        if (!record.buffers)
            return ResultMemory;
        AL(GenBuffers)(data->blockCount, record.buffers);
        if (AL(GetError)() != AUDIO_AL_NO_ERROR)
            return ResultOutputInit;
        if (data->eaxSetBufferMode)
            data->eaxSetBufferMode(data->blockCount, record.buffers, storage);
        // One block of mono silence is blockLength samples of 2 bytes. Start later refills the
        // buffers of the mix source in the mix format.
        for (int b = 0; b < data->blockCount; ++b)
            AL(BufferData)
        (record.buffers[b], AUDIO_AL_FORMAT_MONO16, silence, int32_t(data->blockLength * 2),
         MIX_RATE);
    }
    return ResultOk;
}

// Finishes an opened device: EAX, source limits, ring, sources and voices. It cleans up nothing
// but the silence block on failure; Init calls Close for the rest.
Result InitOpened(OutputState* state, OpenALData* data, int channels, int blockCount) {
    AL(SpeedOfSound)(SPEED_OF_SOUND);
    if (AL(GetError)() != AUDIO_AL_NO_ERROR)
        return ResultOutputInit;
    if (const Result result = DetectEax(data, nullptr))
        return result;
    const int cap = data->eaxLevel ? EAX_LEVELS[data->eaxLevel - 1].sourceCap : NO_EAX_VOICES;
    // The system's limit bounds the voices, not the mix: a limit of 0 leaves a device
    // without voices rather than without sound.
    const SystemI* system = state->output ? state->output->m_system : nullptr;
    const int limit = system ? system->hardwareVoiceLimit() : DEFAULT_VOICE_LIMIT;
    // Room for the mix is added to the limit without passing the cap. With a cap of 60 and 2
    // channels, a limit of 1000 gives 60 sources and 58 voices, while a limit of 0 gives 2 sources
    // and no voices.
    data->maxSources = std::min(cap, limit > cap ? cap : limit + channels);
    data->hardwareVoices = data->maxSources - channels;
    // Reached when the mix alone wants more sources than the cap, such as 10 channels against 8.
    if (data->hardwareVoices < 0)
        return ResultOutputInit;
    data->mixFormat = MixFormat(data, channels);
    if (!data->mixFormat)
        return ResultOutputDriverCall;
    // Computed in 64 bits and refused when too large, which lets Unlock work out ring positions in
    // 32 bits.
    const uint64_t ringBytes = uint64_t(data->blockBytes) * uint32_t(blockCount);
    if (ringBytes > UINT32_MAX)
        return ResultInvalidParam;
    data->ring = static_cast<uint8_t*>(Pool().AllocZeroed(uint32_t(ringBytes)));
    data->sources = static_cast<OpenALSource*>(
        Pool().AllocZeroed(uint32_t(sizeof(OpenALSource)) * uint32_t(data->maxSources)));
    // Shared by every buffer: BufferData copies the samples, so the block can be freed once the
    // sources exist.
    int16_t* silence =
        static_cast<int16_t*>(Pool().AllocZeroed(data->blockLength * uint32_t(sizeof(int16_t))));
    Result result =
        data->ring && data->sources && silence ? CreateSources(data, silence) : ResultMemory;
    FreeBlock(silence);
    if (result != ResultOk)
        return result;
    // The device may have yielded fewer sources than asked for; without one per channel there is
    // no place for the mix.
    if (data->sourceCount < channels)
        return ResultOutputInit;
    // Recomputed from the sources really made. If 32 of 60 were created for 2 channels, sources 0
    // to 29 are voices and 30 and 31 belong to the mix.
    data->firstMixSource = data->sourceCount - channels;
    data->hardwareVoices = data->firstMixSource;
    return OpenALCreateVoices(state, data->hardwareVoices);
}

// Opens the chosen driver and prepares everything but playback, which Start begins. The requested
// rate and format are overwritten with the fixed mix rate and 16-bit PCM, so the caller must read
// them back.
Result Init(OutputState* state, int driver, uint32_t, int* rate, int channels, uint32_t* format,
            uint32_t blockLength, int blockCount, void*) {
    OpenALData* data = DataOf(state);
    if (!data || !rate || !format)
        return ResultInvalidParam;
    if (const Result result = Enumerate(data))
        return result;
    if (!data->nameCount)
        return ResultOutputInit;
    // The product is the size of one block in bytes, tested in 64 bits before blockBytes is
    // stored: 1024 samples in 2 channels take 4096 bytes.
    if (driver < 0 || driver >= data->nameCount || channels < 1 || blockCount <= 0 ||
        !blockLength || uint64_t(blockLength) * 2 * uint32_t(channels) > UINT32_MAX)
        return ResultInvalidParam;
    *rate = MIX_RATE;
    *format = FORMAT_PCM16;
    data->channels = channels;
    data->blockLength = blockLength;
    data->blockCount = blockCount;
    data->blockBytes = 2 * uint32_t(channels) * blockLength;
    if (!OpenDevice(data, data->names[driver], &data->device, &data->context)) {
        Close(state);
        return ResultOutputInit;
    }
    // Set before InitOpened, so that Close on its failure path goes through Stop as well.
    data->initialised = true;
    if (const Result result = InitOpened(state, data, channels, blockCount)) {
        Close(state);
        return result;
    }
    return ResultOk;
}

// The one source that carries the whole mix, or null while no sources exist; the playback
// functions use that null to tell that the output is not ready.
OpenALSource* MixSource(OpenALData* data) {
    return data->sources && data->sourceCount ? &data->sources[data->firstMixSource] : nullptr;
}

Result Start(OutputState* state) {
    OpenALData* data = DataOf(state);
    OpenALSource* mix = data ? MixSource(data) : nullptr;
    if (!mix || !data->ring)
        return ResultUninitialized;
    data->writePosition = 0;
    // Marks all the mix's sources as taken, although only the first of them plays.
    for (int i = data->firstMixSource; i < data->sourceCount; ++i)
        data->sources[i].inUse = true;
    // Queues the whole ring in order, so that buffer b starts out holding block b. Writing from
    // position 0 relies on this order, because OpenAL hands buffers back in the order they were
    // queued.
    for (int b = 0; b < data->blockCount; ++b) {
        AL(BufferData)
        (mix->buffers[b], data->mixFormat, data->ring + data->blockBytes * uint32_t(b),
         int32_t(data->blockBytes), MIX_RATE);
        AL(SourceQueueBuffers)(mix->name, 1, &mix->buffers[b]);
    }
    if (const Result result = data->mixer.start(state->output))
        return result;
    AL(Sourcef)(mix->name, AUDIO_AL_GAIN, 1.0f);
    AL(Sourcef)(mix->name, AUDIO_AL_PITCH, 1.0f);
    AL(Sourcei)(mix->name, AUDIO_AL_LOOPING, 0);
    AL(SourcePlay)(mix->name);
    return ResultOk;
}

// Harmless before Init and when repeated, since Close calls it for any initialised output.
Result Stop(OutputState* state) {
    OpenALData* data = DataOf(state);
    if (!data || !data->initialised)
        return ResultOk;
    // The mixer goes first: a later pass through Unlock would find the source not playing and
    // start it again.
    data->mixer.stop();
    if (OpenALSource* mix = MixSource(data)) {
        AL(SourceStop)(mix->name);
        // Buffer 0 detaches the entire queue, which OpenAL permits only once the source has
        // stopped. Start can then queue the same buffers again from the beginning.
        AL(Sourcei)(mix->name, AUDIO_AL_BUFFER, 0);
        for (int i = data->firstMixSource; i < data->sourceCount; ++i)
            data->sources[i].inUse = false;
    }
    return ResultOk;
}

Result Close(OutputState* state) {
    // Read directly and not through DataOf, so closing an output that was never used creates no
    // record.
    OpenALData* data = static_cast<OpenALData*>(state->pluginData);
    if (!data)
        return ResultOk;
    if (data->initialised)
        Stop(state);
    // The voices are released while their sources and the context still exist.
    OpenALReleaseVoices(state);
    for (int i = 0; i < data->sourceCount; ++i) {
        OpenALSource& record = data->sources[i];
        // The source goes before its buffers, because OpenAL refuses to delete a buffer that is
        // still queued on a source.
        AL(DeleteSources)(1, &record.name);
        if (record.buffers)
            AL(DeleteBuffers)(data->blockCount, record.buffers);
        FreeBlock(record.buffers);
    }
    FreeBlock(data->sources);
    FreeBlock(data->ring);
    data->sources = nullptr;
    data->ring = nullptr;
    data->sourceCount = 0;
    data->serviceCursor = 0;
    if (data->loaded)
        CloseDevice(data, data->device, data->context);
    data->device = nullptr;
    data->context = nullptr;
    // Names and library go too, so the next call that needs the driver list loads and scans again.
    ForgetNames(data);
    FreeLibrary(data);
    data->initialised = data->enumerated = false;
    // This and the reverb flags describe the state of the closed context; clearing them makes a
    // reopened device receive the listener and the reverb setup afresh.
    data->listenerKnown = false;
    data->reverbStarted = false;
    std::fill(std::begin(data->slotReady), std::end(data->slotReady), false);
    return ResultOk;
}

// Before the first reverb every source's own room goes off, so that only the voices the
// library sends to a reverb are heard in it. 33 when the card refuses.
Result StartReverb(OpenALData* data) {
    const bool eax2 = data->eaxLevel == 4;
    // EAX 3 sources are left as they are.
    if (data->eaxLevel == 3)
        return ResultOk;
    const AudioGuid& set = data->eaxLevel == 1 ? EAX5_SOURCE : eax2 ? EAX2_BUFFER : EAX4_SOURCE;
    const uint32_t room = eax2 ? EAX2_BUFFER_ROOM : EAX45_SOURCE_ROOM;
    for (int i = 0; i < data->sourceCount; ++i) {
        uint8_t off[4];
        // EAX counts room levels in hundredths of a decibel, so -10000 is -100 dB, in effect
        // silence.
        StoreI32(off, -10000);
        if (data->eaxSet(&set, room, data->sources[i].name, off, sizeof off) != AUDIO_AL_NO_ERROR)
            return ResultNoDsp;
    }
    return ResultOk;
}

// An effect slot takes the reverb effect the first time it is used, unless it holds it.
Result LoadReverbSlot(OpenALData* data, const AudioGuid& slot, bool* ready) {
    if (*ready)
        return ResultOk;
    uint8_t effect[16] = {};
    // Reads the slot before writing, so that a slot already holding the reverb effect is not
    // loaded again. The ready flag is set only after success, so a failed attempt is repeated on
    // the next call.
    if (data->eaxGet(&slot, EAX4_SLOT_EFFECT, 0, effect, sizeof effect) != AUDIO_AL_NO_ERROR)
        return ResultOutputDriverCall;
    if (!AudioGuidEqual(AudioGuidLoad(effect), EAX_REVERB_EFFECT)) {
        AudioGuidStore(EAX_REVERB_EFFECT, effect);
        if (data->eaxSet(&slot, EAX4_SLOT_EFFECT, 0, effect, sizeof effect) != AUDIO_AL_NO_ERROR)
            return ResultOutputDriverCall;
    }
    *ready = true;
    return ResultOk;
}

// The system's reverb by EAX level: an effect slot per instance with EAX 5 and 4, the
// listener with EAX 3 and 2. 0 without EAX; 57 when a write fails.
Result SetReverbProperties(OutputState* state, const ReverbProperties* reverb) {
    OpenALData* data = DataOf(state);
    if (!reverb)
        return ResultInvalidParam;
    if (!data || !data->eaxLevel || !data->eaxSet || !data->eaxGet)
        return ResultOk;
    // The flag is set only when every source accepted the change; after a refusal the next call
    // tries all of them again.
    if (!data->reverbStarted) {
        if (const Result result = StartReverb(data))
            return result;
        data->reverbStarted = true;
    }
    uint8_t record[EAX3_LISTENER_BYTES];
    // The EAX 3 listener is the starting choice. EAX 5 and 4 keep the record layout but replace
    // the target with a slot; EAX 2 replaces target, size and layout together.
    const AudioGuid* target = &EAX3_LISTENER;
    uint32_t bytes = EAX3_LISTENER_BYTES;
    if (data->eaxLevel <= 2) {
        // Instances 0 to 3 select a slot. At the EAX 3 and 2 levels the instance is not looked at,
        // as there is a single listener.
        if (reverb->instance < 0 || reverb->instance > 3)
            return ResultReverbInstance;
        const int slot = reverb->instance;
        target = data->eaxLevel == 1 ? &EAX5_SLOTS[slot] : &EAX4_SLOTS[slot];
        if (const Result result = LoadReverbSlot(data, *target, &data->slotReady[slot]))
            return result;
    }
    if (data->eaxLevel == 4) {
        target = &EAX2_LISTENER;
        bytes = EAX2_LISTENER_BYTES;
        EaxWriteListener2(*reverb, record);
    } else {
        EaxWriteListener3(*reverb, record);
    }
    return data->eaxSet(target, EAX_ALL_PARAMETERS, 0, record, bytes) == AUDIO_AL_NO_ERROR
               ? ResultOk
               : ResultOutputDriverCall;
}

// Gives out the open device, which stays owned by this output and is null before Init and after
// Close.
Result GetHandle(OutputState* state, void** handle) {
    OpenALData* data = DataOf(state);
    if (!handle || !data)
        return ResultInvalidParam;
    *handle = data->device;
    return ResultOk;
}

// The position is in samples, not bytes. writePosition marks the oldest queued block, and the
// played blocks not yet taken back lie after it. With 4 blocks of 1024, writePosition 3072 and 2
// processed blocks give 5120, which wraps to 1024.
Result GetPosition(OutputState* state, uint32_t* position) {
    OpenALData* data = DataOf(state);
    OpenALSource* mix = data ? MixSource(data) : nullptr;
    if (!position || !mix)
        return ResultInvalidParam;
    int32_t processed = 0;
    AL(GetSourcei)(mix->name, AUDIO_AL_BUFFERS_PROCESSED, &processed);
    // Every block played: the source ran dry and stopped; playing it again re-queues them all.
    if (processed >= data->blockCount) {
        AL(SourcePlay)(mix->name);
        processed = 0;
    }
    const uint64_t ring = uint64_t(data->blockLength) * uint32_t(data->blockCount);
    *position = uint32_t((uint64_t(processed) * data->blockLength + data->writePosition) % ring);
    return ResultOk;
}

// Offset and length are in bytes. The range must lie within the ring: one running past the end is
// refused, not split, so the second part is always null and empty.
Result Lock(OutputState* state, uint32_t offset, uint32_t length, void** pointer1, void** pointer2,
            uint32_t* length1, uint32_t* length2) {
    OpenALData* data = DataOf(state);
    if (!data || !data->ring || !pointer1 || !pointer2 || !length1 || !length2)
        return ResultInvalidParam;
    if (uint64_t(offset) + length > uint64_t(data->blockBytes) * uint32_t(data->blockCount))
        return ResultInvalidParam;
    *pointer1 = data->ring + offset;
    *length1 = length;
    *pointer2 = nullptr;
    *length2 = 0;
    return ResultOk;
}

// Hands finished blocks to OpenAL by refilling buffers it has played. Only whole blocks are sent,
// and a shorter remainder is ignored.
Result Unlock(OutputState* state, void* pointer1, void*, uint32_t length1, uint32_t) {
    OpenALData* data = DataOf(state);
    OpenALSource* mix = data ? MixSource(data) : nullptr;
    if (!mix || !pointer1)
        return ResultInvalidParam;
    const uint8_t* from = static_cast<const uint8_t*>(pointer1);
    const uint32_t ring = data->blockLength * uint32_t(data->blockCount);
    while (length1 >= data->blockBytes) {
        uint32_t buffer = 0;
        // An old error would otherwise look like a failed unqueue and end the loop early.
        AL(GetError)();
        AL(SourceUnqueueBuffers)(mix->name, 1, &buffer);
        // Nothing played yet to take back: the block waits for the next pass.
        if (AL(GetError)() != AUDIO_AL_NO_ERROR || !buffer)
            break;
        AL(BufferData)(buffer, data->mixFormat, from, int32_t(data->blockBytes), MIX_RATE);
        AL(SourceQueueBuffers)(mix->name, 1, &buffer);
        // Moves only for blocks really queued, which keeps GetPosition right: if 3 blocks arrive
        // and 2 buffers are free, it advances by 2 blocks.
        data->writePosition = (data->writePosition + data->blockLength) % ring;
        from += data->blockBytes;
        length1 -= data->blockBytes;
    }
    int32_t playing = 0;
    AL(GetSourcei)(mix->name, AUDIO_AL_SOURCE_STATE, &playing);
    // A source that ran out of queued blocks stops by itself and does not resume when more are
    // added, so it is started again here.
    if (playing != AUDIO_AL_PLAYING)
        AL(SourcePlay)(mix->name);
    return ResultOk;
}

// The listener as last sent, in OpenAL's orientation: position, velocity, forward, up.
using ListenerVectors = float[12];

// Fills the vectors from listener 0. Only the z axis changes sign: a left-handed position of 1, 2,
// 3 is sent as 1, 2, -3.
void ListenerOf(const SystemI* system, ListenerVectors out) {
    Listener listener = {};
    system->getListener(0, &listener);
    // Vectors are kept left-handed unless the system was told otherwise; OpenAL's are
    // right-handed.
    const float flip = (system->m_initFlags & INIT_RIGHT_HANDED) ? 1.0f : -1.0f;
    const float* parts[4] = {listener.position, listener.velocity, listener.forward, listener.up};
    for (int part = 0; part < 4; ++part)
        for (int axis = 0; axis < 3; ++axis)
            out[part * 3 + axis] = parts[part][axis] * (axis == 2 ? flip : 1.0f);
}

// Sends the listener and the global 3D settings when they differ from the last ones sent. Before
// Init has succeeded, or without a system, it does nothing and reports success.
Result Update(OutputState* state) {
    OpenALData* data = DataOf(state);
    SystemI* system = state->output ? state->output->m_system : nullptr;
    if (!data || !data->initialised || !system)
        return ResultOk;
    ListenerVectors vectors;
    ListenerOf(system, vectors);
    // Compares the vectors bit for bit, so the slightest change counts. listenerKnown guards the
    // first pass, when there is nothing to compare with.
    const bool same = data->listenerKnown && data->lastDoppler == system->m_dopplerScale &&
                      data->lastDistance == system->m_distanceFactor &&
                      data->lastRolloff == system->m_rolloffScale &&
                      std::memcmp(vectors, data->lastListener, sizeof(vectors)) == 0;
    // The shortcut holds for a single listener only; with any other count everything below is sent
    // on each call, the voices included.
    if (system->m_listenerCount == 1 && same)
        return ResultOk;
    AL(Listenerfv)(AUDIO_AL_POSITION, vectors);
    AL(Listenerfv)(AUDIO_AL_VELOCITY, vectors + 3);
    // OpenAL takes the orientation as six floats, forward then up, which is why those two parts
    // are adjacent in the array.
    AL(Listenerfv)(AUDIO_AL_ORIENTATION, vectors + 6);
    // Rolloff is a property of each source in OpenAL, so it has to be written to all of them.
    for (int i = 0; i < data->sourceCount; ++i)
        AL(Sourcef)(data->sources[i].name, AUDIO_AL_ROLLOFF_FACTOR, system->m_rolloffScale);
    AL(DopplerFactor)(system->m_dopplerScale);
    // Scales the speed of sound to the system's distance unit: a factor of 2 gives 680.
    AL(SpeedOfSound)(system->m_distanceFactor * SPEED_OF_SOUND);
    data->lastDoppler = system->m_dopplerScale;
    data->lastDistance = system->m_distanceFactor;
    data->lastRolloff = system->m_rolloffScale;
    std::memcpy(data->lastListener, vectors, sizeof(vectors));
    data->listenerKnown = true;
    OpenALUpdateVoices(state);
    return ResultOk;
}

// Services the voices after a mix pass. It takes the record as it is and, unlike the calls through
// DataOf, never creates one.
Result PostMix(OutputState* state) {
    if (OpenALData* data = static_cast<OpenALData*>(state->pluginData))
        OpenALServiceVoices(data);
    return ResultOk;
}

// The same answer for any arguments.
int SampleMaxChannels(OutputState*, uint32_t, uint32_t) {
    return 16;
}

#undef AL

} // namespace

const OutputDescription* OutputOpenALDescription() {
    // Built on the first call and shared afterwards, so the returned pointer stays valid for the
    // life of the program and must not be freed.
    static const OutputDescription s_openal = [] {
        // Zeroed first, so callbacks not assigned below remain null.
        OutputDescription description = {};
        description.name = "SMX OpenAL Output";
        description.version = 0x00010100;
        description.polling = 1;
        description.getDriverCount = GetDriverCount;
        description.getDriverName = GetDriverName;
        description.init = Init;
        description.close = Close;
        description.update = Update;
        description.getHandle = GetHandle;
        description.getPosition = GetPosition;
        description.lock = Lock;
        description.unlock = Unlock;
        description.type = OUTPUT_OPENAL;
        description.objectSize = 1176;
        description.getSampleMaxChannels = SampleMaxChannels;
        description.getDriverHardwareCaps = GetDriverHardwareCaps;
        description.start = Start;
        description.stop = Stop;
        description.setReverbProperties = SetReverbProperties;
        description.createSample = OpenALCreateSample;
        description.postMix = PostMix;
        return description;
    }();
    return &s_openal;
}

} // namespace Smx
