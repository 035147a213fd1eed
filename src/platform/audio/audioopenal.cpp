/*
 * Implements the OpenAL entry points in memory, without producing sound. AudioAlInstall sets the
 * devices and registers the entry table as openal32.dll; a caller then opens a device, makes a
 * context current, and creates sources and buffers. Queued buffers do not play by themselves:
 * AudioAlAdvance moves them along and collects their samples, which the inspection functions hand
 * back. The state sits in one Library behind a mutex that is not recursive, so an entry point that
 * forwards to another one that locks must not hold the lock itself.
 */
#include "platform/audio/audioopenal.h"

#include "platform/audio/audiofault.h"
#include "platform/module/osmodule.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

// An opened device with its own copy of the installed description. Its error is separate from the
// library's and is read through AudioAlcGetError.
struct AudioAlDevice {
    AudioAlDeviceInfo info;
    int32_t error = 0;
};

// Does not own its device, which belongs to Library::open, so a context is of use only while that
// device stays open.
struct AudioAlContext {
    AudioAlDevice* device;
};

namespace {

// Interleaved 16-bit samples. The channel count is used to check the upload and is not kept.
struct Buffer {
    std::vector<int16_t> samples;
};

// The first processed entries of the queue have been played and the rest are pending, so processed
// stays between 0 and the queue's size. Code that shortens the queue must adjust processed with
// it.
struct Source {
    // Lets AudioAlGenSources count live sources for each device against its limit.
    AudioAlDevice* device = nullptr;
    int32_t state = AUDIO_AL_INITIAL;
    std::deque<uint32_t> queue;
    int processed = 0;
    float gain = 1, pitch = 1;
    int32_t looping = 0, relative = 0;
    float position[3] = {}, velocity[3] = {};
    float referenceDistance = 1, maxDistance = 3.4e38f, rolloff = 1;
    // Grows with each buffer played and is not cleared by a stop, a replay or an unqueue, so it is
    // the full record for the life of the source.
    std::vector<int16_t> played;
};

struct Library {
    std::mutex lock;
    std::vector<AudioAlDeviceInfo> devices;
    std::string list; // the double-zero-terminated device list
    // Held by pointer, so the addresses given to callers stay the same when the vector grows.
    std::vector<std::unique_ptr<AudioAlDevice>> open;
    AudioAlContext* current = nullptr;
    int32_t error = 0;
    // Shared by sources and buffers, so the two do not get the same name. It starts at 1 because 0
    // means no buffer in AudioAlSourcei.
    uint32_t nextName = 1;
    std::map<uint32_t, Source> sources;
    std::map<uint32_t, Buffer> buffers;
    AudioAlListenerInfo listener = {{0, 0, 0}, {0, 0, 0}, {0, 0, -1, 0, 1, 0}, 1, 343.3f};
    std::vector<AudioAlEaxRecord> eax;
};

Library& Lib() {
    static Library s_library;
    return s_library;
}

using Guard = std::lock_guard<std::mutex>;

// Keeps the first error until AudioAlGetError reads it; later ones are dropped meanwhile. The
// caller holds the lock.
void SetError(Library& lib, int32_t error) {
    if (!lib.error)
        lib.error = error;
}

// Records the invalid name itself, so callers just return on null. They must hold the lock for as
// long as they use the pointer, since another thread could otherwise delete the source.
Source* FindSource(Library& lib, uint32_t name) {
    auto it = lib.sources.find(name);
    if (it == lib.sources.end()) {
        SetError(lib, AUDIO_AL_INVALID_NAME);
        return nullptr;
    }
    return &it->second;
}

// Matches the whole name, case included. A null device has no extensions, which lets callers pass
// CurrentDevice's result unchecked.
bool HasExtension(const AudioAlDevice* device, const char* name) {
    if (!device || !name)
        return false;
    const auto& list = device->info.extensions;
    return std::find(list.begin(), list.end(), std::string(name)) != list.end();
}

AudioAlDevice* CurrentDevice(Library& lib) {
    return lib.current ? lib.current->device : nullptr;
}

// One of the four levels is enough; which one it was makes no difference to the functions offered.
bool HasEax(const AudioAlDevice* device) {
    for (const char* level : {"EAX5.0", "EAX4.0", "EAX3.0", "EAX2.0"})
        if (HasExtension(device, level))
            return true;
    return false;
}

// Playing again after a stop, as OpenAL does, makes every queued buffer pending again.
void Play(Source& source) {
    if (source.state == AUDIO_AL_PLAYING)
        return;
    // With three buffers queued, a stop leaves processed at 3 and this puts it back to 0, so all
    // three play again. A paused source skips this and goes on where it was.
    if (source.state == AUDIO_AL_STOPPED)
        source.processed = 0;
    source.state = AUDIO_AL_PLAYING;
}

void Stop(Source& source) {
    source.state = AUDIO_AL_STOPPED;
    // Marks the whole queue as processed, pending buffers included, so the caller can unqueue all
    // of them after a stop.
    source.processed = int(source.queue.size());
}

template <typename Proc> void WithSources(int32_t count, const uint32_t* names, Proc proc) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    // An unknown name records an error and the names after it are still handled. The lock is held
    // around proc, so proc must not call an entry point that locks. A null array or a negative
    // count does nothing.
    for (int32_t i = 0; i < count && names; ++i)
        if (Source* source = FindSource(lib, names[i]))
            proc(*source);
}

// Sources and buffers are named objects alike.
template <typename Map>
void DeleteNames(Map Library::*objects, int32_t count, const uint32_t* names) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    // Erasing returns how many entries went, so 0 means an unknown name. The others are still
    // deleted, and a name given twice is an error the second time.
    for (int32_t i = 0; i < count && names; ++i)
        if (!(lib.*objects).erase(names[i]))
            SetError(lib, AUDIO_AL_INVALID_NAME);
}

// A plain question: an unknown name answers 0 and records no error.
template <typename Map> char IsName(Map Library::*objects, uint32_t name) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    return (lib.*objects).count(name) != 0;
}

// Each entry point by its OpenAL name.
#define AUDIO_AL_ENTRY(name, proc)                                                                 \
    { name, reinterpret_cast<void*>(&proc) }
// Serves both the module registration, which can leave names out, and AudioAlcGetProcAddress. The
// EAX functions are absent because they are handed out by AudioAlGetProcAddress, depending on the
// current device.
const OsModuleEntry ENTRIES[] = {
    AUDIO_AL_ENTRY("alEnable", AudioAlEnable),
    AUDIO_AL_ENTRY("alDisable", AudioAlDisable),
    AUDIO_AL_ENTRY("alIsEnabled", AudioAlIsEnabled),
    AUDIO_AL_ENTRY("alGetBoolean", AudioAlGetBoolean),
    AUDIO_AL_ENTRY("alGetInteger", AudioAlGetInteger),
    AUDIO_AL_ENTRY("alGetFloat", AudioAlGetFloat),
    AUDIO_AL_ENTRY("alGetDouble", AudioAlGetDouble),
    AUDIO_AL_ENTRY("alGetBooleanv", AudioAlGetBooleanv),
    AUDIO_AL_ENTRY("alGetIntegerv", AudioAlGetIntegerv),
    AUDIO_AL_ENTRY("alGetFloatv", AudioAlGetFloatv),
    AUDIO_AL_ENTRY("alGetDoublev", AudioAlGetDoublev),
    AUDIO_AL_ENTRY("alGetString", AudioAlGetString),
    AUDIO_AL_ENTRY("alGetError", AudioAlGetError),
    AUDIO_AL_ENTRY("alIsExtensionPresent", AudioAlIsExtensionPresent),
    AUDIO_AL_ENTRY("alGetProcAddress", AudioAlGetProcAddress),
    AUDIO_AL_ENTRY("alGetEnumValue", AudioAlGetEnumValue),
    AUDIO_AL_ENTRY("alListeneri", AudioAlListeneri),
    AUDIO_AL_ENTRY("alListenerf", AudioAlListenerf),
    AUDIO_AL_ENTRY("alListener3f", AudioAlListener3f),
    AUDIO_AL_ENTRY("alListenerfv", AudioAlListenerfv),
    AUDIO_AL_ENTRY("alGetListeneri", AudioAlGetListeneri),
    AUDIO_AL_ENTRY("alGetListenerf", AudioAlGetListenerf),
    AUDIO_AL_ENTRY("alGetListener3f", AudioAlGetListener3f),
    AUDIO_AL_ENTRY("alGetListenerfv", AudioAlGetListenerfv),
    AUDIO_AL_ENTRY("alGenSources", AudioAlGenSources),
    AUDIO_AL_ENTRY("alDeleteSources", AudioAlDeleteSources),
    AUDIO_AL_ENTRY("alIsSource", AudioAlIsSource),
    AUDIO_AL_ENTRY("alSourcei", AudioAlSourcei),
    AUDIO_AL_ENTRY("alSourcef", AudioAlSourcef),
    AUDIO_AL_ENTRY("alSource3f", AudioAlSource3f),
    AUDIO_AL_ENTRY("alSourcefv", AudioAlSourcefv),
    AUDIO_AL_ENTRY("alGetSourcei", AudioAlGetSourcei),
    AUDIO_AL_ENTRY("alGetSourcef", AudioAlGetSourcef),
    AUDIO_AL_ENTRY("alGetSourcefv", AudioAlGetSourcefv),
    AUDIO_AL_ENTRY("alSourcePlayv", AudioAlSourcePlayv),
    AUDIO_AL_ENTRY("alSourcePausev", AudioAlSourcePausev),
    AUDIO_AL_ENTRY("alSourceStopv", AudioAlSourceStopv),
    AUDIO_AL_ENTRY("alSourcePlay", AudioAlSourcePlay),
    AUDIO_AL_ENTRY("alSourcePause", AudioAlSourcePause),
    AUDIO_AL_ENTRY("alSourceStop", AudioAlSourceStop),
    AUDIO_AL_ENTRY("alGenBuffers", AudioAlGenBuffers),
    AUDIO_AL_ENTRY("alDeleteBuffers", AudioAlDeleteBuffers),
    AUDIO_AL_ENTRY("alIsBuffer", AudioAlIsBuffer),
    AUDIO_AL_ENTRY("alBufferData", AudioAlBufferData),
    AUDIO_AL_ENTRY("alGetBufferi", AudioAlGetBufferi),
    AUDIO_AL_ENTRY("alGetBufferf", AudioAlGetBufferf),
    AUDIO_AL_ENTRY("alSourceQueueBuffers", AudioAlSourceQueueBuffers),
    AUDIO_AL_ENTRY("alSourceUnqueueBuffers", AudioAlSourceUnqueueBuffers),
    AUDIO_AL_ENTRY("alDistanceModel", AudioAlDistanceModel),
    AUDIO_AL_ENTRY("alDopplerFactor", AudioAlDopplerFactor),
    AUDIO_AL_ENTRY("alDopplerVelocity", AudioAlDopplerVelocity),
    AUDIO_AL_ENTRY("alcGetString", AudioAlcGetString),
    AUDIO_AL_ENTRY("alcGetIntegerv", AudioAlcGetIntegerv),
    AUDIO_AL_ENTRY("alcOpenDevice", AudioAlcOpenDevice),
    AUDIO_AL_ENTRY("alcCloseDevice", AudioAlcCloseDevice),
    AUDIO_AL_ENTRY("alcCreateContext", AudioAlcCreateContext),
    AUDIO_AL_ENTRY("alcMakeContextCurrent", AudioAlcMakeContextCurrent),
    AUDIO_AL_ENTRY("alcProcessContext", AudioAlcProcessContext),
    AUDIO_AL_ENTRY("alcGetCurrentContext", AudioAlcGetCurrentContext),
    AUDIO_AL_ENTRY("alcGetContextsDevice", AudioAlcGetContextsDevice),
    AUDIO_AL_ENTRY("alcSuspendContext", AudioAlcSuspendContext),
    AUDIO_AL_ENTRY("alcDestroyContext", AudioAlcDestroyContext),
    AUDIO_AL_ENTRY("alcGetError", AudioAlcGetError),
    AUDIO_AL_ENTRY("alcIsExtensionPresent", AudioAlcIsExtensionPresent),
    AUDIO_AL_ENTRY("alcGetProcAddress", AudioAlcGetProcAddress),
    AUDIO_AL_ENTRY("alcGetEnumValue", AudioAlcGetEnumValue),
    AUDIO_AL_ENTRY("alSpeedOfSound", AudioAlSpeedOfSound),
};
#undef AUDIO_AL_ENTRY

struct EnumValue {
    const char* name;
    int32_t value;
};
// The numbers for the multichannel formats appear again in FormatChannels. A format added here
// needs a case there, or AudioAlBufferData refuses it.
const EnumValue ENUMS[] = {{"AL_FORMAT_MONO16", AUDIO_AL_FORMAT_MONO16},
                           {"AL_FORMAT_STEREO16", AUDIO_AL_FORMAT_STEREO16},
                           {"AL_FORMAT_QUAD16", 0x1205},
                           {"AL_FORMAT_51CHN16", 0x120B},
                           {"AL_FORMAT_61CHN16", 0x120E},
                           {"AL_FORMAT_71CHN16", 0x1211},
                           {"AL_STORAGE_ACCESSIBLE", 0x203}};

// Returns 0 for an unknown format, which AudioAlBufferData turns into an error before it divides
// by the channel count.
int FormatChannels(int32_t format) {
    switch (format) {
    case AUDIO_AL_FORMAT_MONO16:
        return 1;
    case AUDIO_AL_FORMAT_STEREO16:
        return 2;
    case 0x1205:
        return 4;
    case 0x120B:
        return 6;
    case 0x120E:
        return 7;
    case 0x1211:
        return 8;
    default:
        return 0;
    }
}

} // namespace

void AudioAlInstall(const std::vector<AudioAlDeviceInfo>& devices,
                    const std::vector<std::string>& missing) {
    // Clears what an earlier install left behind. It takes the lock itself, so it must run before
    // the guarded block below.
    AudioAlUninstall();
    {
        Library& lib = Lib();
        Guard guard(lib.lock);
        lib.devices = devices;
        lib.list.clear();
        // Each name ends in a zero and one more closes the list: devices A and B give A, 0, B, 0,
        // 0. With no devices the list is a lone zero, followed by the one c_str adds.
        for (const AudioAlDeviceInfo& device : devices)
            lib.list += device.name + '\0';
        lib.list += '\0';
    }
    // Leaving a name out makes it absent from the registered module, as in a library that lacks
    // that function.
    std::vector<OsModuleEntry> entries;
    for (const OsModuleEntry& entry : ENTRIES)
        if (std::find(missing.begin(), missing.end(), std::string(entry.name)) == missing.end())
            entries.push_back(entry);
    OsModuleRegister("openal32.dll", entries.data(), unsigned(entries.size()));
}

void AudioAlUninstall() {
    OsModuleUnregister("openal32.dll");
    Library& lib = Lib();
    Guard guard(lib.lock);
    lib.devices.clear();
    // Destroys the devices still open, so device pointers and contexts obtained before this must
    // not be used afterwards.
    lib.open.clear();
    lib.current = nullptr;
    lib.error = 0;
    lib.sources.clear();
    lib.buffers.clear();
    lib.eax.clear();
    lib.nextName = 1;
    lib.listener = {{0, 0, 0}, {0, 0, 0}, {0, 0, -1, 0, 1, 0}, 1, 343.3f};
}

// Plays up to the given number of whole buffers and returns how many it played. With three queued,
// one processed and five asked for, it plays two, stops the source and returns 2. Looping, gain
// and pitch have no effect here, and an unknown name returns 0 without recording an error.
int AudioAlAdvance(uint32_t name, int buffers) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    auto it = lib.sources.find(name);
    if (it == lib.sources.end())
        return 0;
    Source& source = it->second;
    int played = 0;
    while (played < buffers && source.state == AUDIO_AL_PLAYING &&
           source.processed < int(source.queue.size())) {
        const Buffer& buffer = lib.buffers[source.queue[size_t(source.processed)]];
        source.played.insert(source.played.end(), buffer.samples.begin(), buffer.samples.end());
        ++source.processed;
        ++played;
    }
    // Checked after the loop, so the call that plays the last buffer also stops the source. A
    // playing source with an empty queue stops too, as 0 equals 0.
    if (source.state == AUDIO_AL_PLAYING && source.processed == int(source.queue.size()))
        source.state = AUDIO_AL_STOPPED; // ran dry
    return played;
}

std::vector<int16_t> AudioAlPlayed(uint32_t name) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    auto it = lib.sources.find(name);
    return it == lib.sources.end() ? std::vector<int16_t>() : it->second.played;
}

// Returns a copy in the order the writes were made, repeated writes to one property included.
std::vector<AudioAlEaxRecord> AudioAlEaxRecords() {
    Library& lib = Lib();
    Guard guard(lib.lock);
    return lib.eax;
}

// Searches the map directly instead of through FindSource, so looking at a source leaves the error
// the caller would read untouched.
bool AudioAlSourceQuery(uint32_t name, AudioAlSourceInfo* info) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    auto it = lib.sources.find(name);
    if (it == lib.sources.end() || !info)
        return false;
    // The values below are matched by position, so their order must follow the fields of
    // AudioAlSourceInfo.
    const Source& s = it->second;
    *info = {s.state,
             int(s.queue.size()),
             s.processed,
             s.gain,
             s.pitch,
             s.looping,
             s.relative,
             {s.position[0], s.position[1], s.position[2]},
             {s.velocity[0], s.velocity[1], s.velocity[2]},
             s.referenceDistance,
             s.maxDistance,
             s.rolloff};
    return true;
}

AudioAlListenerInfo AudioAlListener() {
    Library& lib = Lib();
    Guard guard(lib.lock);
    return lib.listener;
}

int AudioAlOpenDevices() {
    Library& lib = Lib();
    Guard guard(lib.lock);
    return int(lib.open.size());
}

// The map is ordered by name and names count upwards, so the oldest source comes first.
std::vector<uint32_t> AudioAlSourceNames() {
    Library& lib = Lib();
    Guard guard(lib.lock);
    std::vector<uint32_t> names;
    for (const auto& source : lib.sources)
        names.push_back(source.first);
    return names;
}

int AudioAlLiveSources() {
    Library& lib = Lib();
    Guard guard(lib.lock);
    return int(lib.sources.size());
}

int AudioAlLiveBuffers() {
    Library& lib = Lib();
    Guard guard(lib.lock);
    return int(lib.buffers.size());
}

// State the output never reads back is accepted and forgotten.
void AudioAlEnable(int32_t) {}
void AudioAlDisable(int32_t) {}
char AudioAlIsEnabled(int32_t) {
    return 0;
}
char AudioAlGetBoolean(int32_t) {
    return 0;
}
int32_t AudioAlGetInteger(int32_t) {
    return 0;
}
float AudioAlGetFloat(int32_t parameter) {
    float value = 0;
    // That call takes the lock, so none is held here. An unknown parameter records an error there
    // and leaves the 0 set above as the answer.
    AudioAlGetFloatv(parameter, &value);
    return value;
}
double AudioAlGetDouble(int32_t parameter) {
    return AudioAlGetFloat(parameter);
}
void AudioAlGetBooleanv(int32_t, char* values) {
    if (values)
        *values = 0;
}
void AudioAlGetIntegerv(int32_t, int32_t* values) {
    if (values)
        *values = 0;
}
void AudioAlGetFloatv(int32_t parameter, float* values) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    if (!values)
        return;
    // These two are the ones kept, set by AudioAlDopplerFactor and AudioAlSpeedOfSound.
    if (parameter == AUDIO_AL_DOPPLER_FACTOR)
        *values = lib.listener.dopplerFactor;
    else if (parameter == AUDIO_AL_SPEED_OF_SOUND)
        *values = lib.listener.speedOfSound;
    else
        SetError(lib, AUDIO_AL_INVALID_ENUM);
}
void AudioAlGetDoublev(int32_t parameter, double* values) {
    if (values)
        *values = AudioAlGetFloat(parameter);
}
const char* AudioAlGetString(int32_t) {
    return "";
}

int32_t AudioAlGetError() {
    Library& lib = Lib();
    Guard guard(lib.lock);
    // Reading clears the error. After an invalid name and then an invalid value, the first read
    // gives the invalid name and the second gives 0.
    const int32_t error = lib.error;
    lib.error = 0;
    return error;
}

// Asks the current context's device, so the answer is 0 until a context is current.
// AudioAlcIsExtensionPresent takes the device directly instead.
char AudioAlIsExtensionPresent(const char* name) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    return HasExtension(CurrentDevice(lib), name);
}

void* AudioAlGetProcAddress(const char* name) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    // The answer depends on the current context, so the same name can give null before a context
    // is made current and a function afterwards. Ordinary OpenAL names give null here.
    const AudioAlDevice* device = CurrentDevice(lib);
    if (!name)
        return nullptr;
    if (HasEax(device) && !std::strcmp(name, "EAXSet"))
        return reinterpret_cast<void*>(&AudioAlEaxSet);
    if (HasEax(device) && !std::strcmp(name, "EAXGet"))
        return reinterpret_cast<void*>(&AudioAlEaxGet);
    if (HasExtension(device, "EAX-RAM") && !std::strcmp(name, "EAXSetBufferMode"))
        return reinterpret_cast<void*>(&AudioAlEaxSetBufferMode);
    if (HasExtension(device, "EAX-RAM") && !std::strcmp(name, "EAXGetBufferMode"))
        return reinterpret_cast<void*>(&AudioAlEaxGetBufferMode);
    return nullptr;
}

int32_t AudioAlGetEnumValue(const char* name) {
    // An unknown or null name gives 0.
    for (const EnumValue& entry : ENUMS)
        if (name && !std::strcmp(entry.name, name))
            return entry.value;
    return 0;
}

void AudioAlListeneri(int32_t, int32_t) {}
void AudioAlListenerf(int32_t, float) {}

void AudioAlListener3f(int32_t parameter, float x, float y, float z) {
    // The orientation is six values (at, then up): three cannot set it.
    if (parameter == AUDIO_AL_ORIENTATION) {
        // The lock is confined to this branch, because the call to AudioAlListenerfv further down
        // locks again.
        Library& lib = Lib();
        Guard guard(lib.lock);
        return SetError(lib, AUDIO_AL_INVALID_ENUM);
    }
    const float values[3] = {x, y, z};
    AudioAlListenerfv(parameter, values);
}

void AudioAlListenerfv(int32_t parameter, const float* values) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    if (!values)
        return SetError(lib, AUDIO_AL_INVALID_VALUE);
    // Position and velocity read three floats and orientation six, so the caller's array must be
    // at least that long for the parameter it names.
    if (parameter == AUDIO_AL_POSITION)
        std::copy(values, values + 3, lib.listener.position);
    else if (parameter == AUDIO_AL_VELOCITY)
        std::copy(values, values + 3, lib.listener.velocity);
    else if (parameter == AUDIO_AL_ORIENTATION)
        std::copy(values, values + 6, lib.listener.orientation);
    else
        SetError(lib, AUDIO_AL_INVALID_ENUM);
}

void AudioAlGetListeneri(int32_t, int32_t* value) {
    if (value)
        *value = 0;
}
void AudioAlGetListenerf(int32_t, float* value) {
    if (value)
        *value = 0;
}
void AudioAlGetListener3f(int32_t parameter, float* x, float* y, float* z) {
    // Sized for the longest answer: an orientation query writes six floats, of which the first
    // three, the direction faced, are returned. A parameter that is not known leaves zeros.
    float values[6] = {};
    AudioAlGetListenerfv(parameter, values);
    if (x && y && z) {
        *x = values[0];
        *y = values[1];
        *z = values[2];
    }
}
void AudioAlGetListenerfv(int32_t parameter, float* values) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    if (!values)
        return;
    // Another parameter leaves the array untouched and records no error.
    if (parameter == AUDIO_AL_POSITION)
        std::copy(lib.listener.position, lib.listener.position + 3, values);
    else if (parameter == AUDIO_AL_VELOCITY)
        std::copy(lib.listener.velocity, lib.listener.velocity + 3, values);
    else if (parameter == AUDIO_AL_ORIENTATION)
        std::copy(lib.listener.orientation, lib.listener.orientation + 6, values);
}

void AudioAlGenSources(int32_t count, uint32_t* names) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    AudioAlDevice* device = CurrentDevice(lib);
    if (!device)
        return SetError(lib, AUDIO_AL_INVALID_OPERATION);
    // The limit applies to each device, so sources made on another one do not count.
    int live = 0;
    for (const auto& entry : lib.sources)
        live += entry.second.device == device;
    // Checked before a name is made, so the call creates either all sources or none. With a limit
    // of 32 and 30 live, asking for 3 fails and leaves the array untouched.
    if (count < 0 || !names || live + count > device->info.maxSources)
        return SetError(lib, AUDIO_AL_INVALID_VALUE);
    for (int32_t i = 0; i < count; ++i) {
        // Names are not reused after a delete, so a stale one stays invalid.
        names[i] = lib.nextName++;
        lib.sources[names[i]].device = device;
    }
}

void AudioAlDeleteSources(int32_t count, const uint32_t* names) {
    // The source takes its queue with it, but the buffers themselves stay until they are deleted
    // by name.
    DeleteNames(&Library::sources, count, names);
}

char AudioAlIsSource(uint32_t name) {
    return IsName(&Library::sources, name);
}

void AudioAlSourcei(uint32_t name, int32_t parameter, int32_t value) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    Source* source = FindSource(lib, name);
    if (!source)
        return;
    // The playing check for a buffer has to come before the plain buffer case, as the first
    // matching branch wins.
    if (parameter == AUDIO_AL_LOOPING)
        source->looping = value;
    else if (parameter == AUDIO_AL_SOURCE_RELATIVE)
        source->relative = value;
    else if (parameter == AUDIO_AL_BUFFER && source->state == AUDIO_AL_PLAYING)
        SetError(lib, AUDIO_AL_INVALID_OPERATION);
    else if (parameter == AUDIO_AL_BUFFER) {
        // Setting a buffer replaces the whole queue with that one entry, and 0 just empties it.
        // Processed returns to 0 because it counts entries of the old queue.
        source->queue.clear();
        source->processed = 0;
        if (value)
            source->queue.push_back(uint32_t(value));
    } else
        SetError(lib, AUDIO_AL_INVALID_ENUM);
}

void AudioAlSourcef(uint32_t name, int32_t parameter, float value) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    Source* source = FindSource(lib, name);
    if (!source)
        return;
    // Values are stored as given, without a range check; they are kept for the queries and do not
    // alter the played samples.
    switch (parameter) {
    case AUDIO_AL_GAIN:
        source->gain = value;
        break;
    case AUDIO_AL_PITCH:
        source->pitch = value;
        break;
    case AUDIO_AL_REFERENCE_DISTANCE:
        source->referenceDistance = value;
        break;
    case AUDIO_AL_MAX_DISTANCE:
        source->maxDistance = value;
        break;
    case AUDIO_AL_ROLLOFF_FACTOR:
        source->rolloff = value;
        break;
    default:
        SetError(lib, AUDIO_AL_INVALID_ENUM);
    }
}

void AudioAlSource3f(uint32_t name, int32_t parameter, float x, float y, float z) {
    const float values[3] = {x, y, z};
    AudioAlSourcefv(name, parameter, values);
}

void AudioAlSourcefv(uint32_t name, int32_t parameter, const float* values) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    Source* source = FindSource(lib, name);
    // A null array is ignored without an error here, unlike in AudioAlListenerfv.
    if (!source || !values)
        return;
    if (parameter == AUDIO_AL_POSITION)
        std::copy(values, values + 3, source->position);
    else if (parameter == AUDIO_AL_VELOCITY)
        std::copy(values, values + 3, source->velocity);
    else
        SetError(lib, AUDIO_AL_INVALID_ENUM);
}

void AudioAlGetSourcei(uint32_t name, int32_t parameter, int32_t* value) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    Source* source = FindSource(lib, name);
    if (!source || !value)
        return;
    // The queued count includes processed buffers: with three queued and one played, the answers
    // are 3 and 1, so two are pending.
    switch (parameter) {
    case AUDIO_AL_SOURCE_STATE:
        *value = source->state;
        break;
    case AUDIO_AL_BUFFERS_QUEUED:
        *value = int32_t(source->queue.size());
        break;
    case AUDIO_AL_BUFFERS_PROCESSED:
        *value = source->processed;
        break;
    case AUDIO_AL_LOOPING:
        *value = source->looping;
        break;
    default:
        SetError(lib, AUDIO_AL_INVALID_ENUM);
    }
}

void AudioAlGetSourcef(uint32_t name, int32_t parameter, float* value) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    Source* source = FindSource(lib, name);
    if (!source || !value)
        return;
    // Gain and pitch can be read back this way. The distance settings are stored but give an error
    // here; AudioAlSourceQuery returns them.
    if (parameter == AUDIO_AL_GAIN)
        *value = source->gain;
    else if (parameter == AUDIO_AL_PITCH)
        *value = source->pitch;
    else
        SetError(lib, AUDIO_AL_INVALID_ENUM);
}

void AudioAlGetSourcefv(uint32_t name, int32_t parameter, float* values) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    Source* source = FindSource(lib, name);
    if (!source || !values)
        return;
    if (parameter == AUDIO_AL_POSITION)
        std::copy(source->position, source->position + 3, values);
    else if (parameter == AUDIO_AL_VELOCITY)
        std::copy(source->velocity, source->velocity + 3, values);
    else
        SetError(lib, AUDIO_AL_INVALID_ENUM);
}

void AudioAlSourcePlayv(int32_t count, const uint32_t* names) {
    WithSources(count, names, [](Source& s) { Play(s); });
}
void AudioAlSourcePausev(int32_t count, const uint32_t* names) {
    WithSources(count, names, [](Source& s) {
        // Pausing means nothing to a source that is not playing, so an initial or stopped one
        // keeps its state.
        if (s.state == AUDIO_AL_PLAYING)
            s.state = AUDIO_AL_PAUSED;
    });
}
void AudioAlSourceStopv(int32_t count, const uint32_t* names) {
    WithSources(count, names, [](Source& s) { Stop(s); });
}
void AudioAlSourcePlay(uint32_t name) {
    // One name is passed as an array of one, so the single and the array forms share the same
    // handling of unknown names.
    AudioAlSourcePlayv(1, &name);
}
void AudioAlSourcePause(uint32_t name) {
    AudioAlSourcePausev(1, &name);
}
void AudioAlSourceStop(uint32_t name) {
    AudioAlSourceStopv(1, &name);
}

void AudioAlGenBuffers(int32_t count, uint32_t* names) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    // The fault is asked for last, so a call with bad arguments does not use up an injected count.
    // Whatever its value, the caller sees an invalid value error.
    if (count < 0 || !names || AudioFaultTake("alGenBuffers"))
        return SetError(lib, AUDIO_AL_INVALID_VALUE);
    for (int32_t i = 0; i < count; ++i) {
        names[i] = lib.nextName++;
        // Indexing the map creates the empty buffer. It exists from here on, so it can be queued
        // before it has data.
        lib.buffers[names[i]];
    }
}

void AudioAlDeleteBuffers(int32_t count, const uint32_t* names) {
    DeleteNames(&Library::buffers, count, names);
}

char AudioAlIsBuffer(uint32_t name) {
    return IsName(&Library::buffers, name);
}

void AudioAlBufferData(uint32_t name, int32_t format, const void* data, int32_t size, int32_t) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    auto it = lib.buffers.find(name);
    if (it == lib.buffers.end())
        return SetError(lib, AUDIO_AL_INVALID_NAME);
    const int channels = FormatChannels(format);
    // Takes whole frames only: stereo needs a multiple of 4 bytes, so 8 bytes are accepted as four
    // samples and 6 are refused. Null data is allowed when the size is 0.
    if (!channels || size < 0 || (size && !data) || size % (2 * channels))
        return SetError(lib, AUDIO_AL_INVALID_VALUE);
    // Replaces the earlier contents. Queues hold names and not samples, so a buffer still pending
    // plays the new data.
    it->second.samples.resize(size_t(size) / 2);
    if (size)
        std::memcpy(it->second.samples.data(), data, size_t(size));
}

void AudioAlGetBufferi(uint32_t name, int32_t parameter, int32_t* value) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    auto it = lib.buffers.find(name);
    if (it == lib.buffers.end() || !value)
        return SetError(lib, AUDIO_AL_INVALID_NAME);
    // Two bytes a sample give back the size that was uploaded. The frequency is a fixed answer,
    // since the rate passed to AudioAlBufferData is not kept.
    if (parameter == AUDIO_AL_SIZE)
        *value = int32_t(it->second.samples.size() * 2);
    else if (parameter == AUDIO_AL_FREQUENCY)
        *value = 44100;
    else
        SetError(lib, AUDIO_AL_INVALID_ENUM);
}

void AudioAlGetBufferf(uint32_t, int32_t, float* value) {
    if (value)
        *value = 0;
}

void AudioAlSourceQueueBuffers(uint32_t name, int32_t count, const uint32_t* buffers) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    Source* source = FindSource(lib, name);
    if (!source)
        return;
    // All names are checked before the first is queued, so one bad name leaves the queue as it
    // was. A negative count passes both loops and does nothing.
    for (int32_t i = 0; i < count; ++i)
        if (!buffers || !lib.buffers.count(buffers[i]))
            return SetError(lib, AUDIO_AL_INVALID_NAME);
    for (int32_t i = 0; i < count; ++i)
        source->queue.push_back(buffers[i]);
}

void AudioAlSourceUnqueueBuffers(uint32_t name, int32_t count, uint32_t* buffers) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    Source* source = FindSource(lib, name);
    if (!source)
        return;
    // Only played buffers can be taken back. Processed is at most the queue's size, so this check
    // also keeps the loop below from emptying the queue too far.
    if (count < 0 || !buffers || count > source->processed)
        return SetError(lib, AUDIO_AL_INVALID_VALUE);
    // Takes the oldest first: a queue of 5, 6, 7 with two processed gives 5 and 6 for a count of
    // 2, leaving 7 pending.
    for (int32_t i = 0; i < count; ++i) {
        buffers[i] = source->queue.front();
        source->queue.pop_front();
    }
    // The removed entries were all processed ones, so the count drops by the same number and the
    // pending part is unchanged.
    source->processed -= count;
}

void AudioAlDistanceModel(int32_t) {}

void AudioAlDopplerFactor(float factor) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    lib.listener.dopplerFactor = factor;
}

void AudioAlDopplerVelocity(float) {}

const char* AudioAlcGetString(AudioAlDevice* device, int32_t parameter) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    if (parameter != AUDIO_ALC_DEVICE_SPECIFIER)
        return "";
    // Without a device this is the zero-separated list of all installed names. The pointer leads
    // into the library's own storage, so it holds until the device is closed or the library is
    // installed or uninstalled again.
    return device ? device->info.name.c_str() : lib.list.c_str();
}

void AudioAlcGetIntegerv(AudioAlDevice* device, int32_t parameter, int32_t size, int32_t* values) {
    if (!device || size < 1 || !values)
        return;
    // Another parameter leaves the output untouched and sets no error, so a caller should preset
    // it.
    if (parameter == AUDIO_ALC_MAJOR_VERSION)
        *values = device->info.major;
    else if (parameter == AUDIO_ALC_MINOR_VERSION)
        *values = device->info.minor;
}

AudioAlDevice* AudioAlcOpenDevice(const char* name) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    // An injected fault looks like a device that does not open: its value is dropped and null is
    // returned.
    if (AudioFaultTake("alcOpenDevice"))
        return nullptr;
    for (const AudioAlDeviceInfo& info : lib.devices) {
        // A null name takes the first device that opens. A device marked as not opening is passed
        // over, so with a null name the next one gets its chance.
        if ((name && info.name != name) || !info.opens)
            continue;
        // Each open makes a separate handle, even for the same name, and needs its own
        // AudioAlcCloseDevice.
        lib.open.push_back(std::make_unique<AudioAlDevice>());
        lib.open.back()->info = info;
        return lib.open.back().get();
    }
    return nullptr;
}

char AudioAlcCloseDevice(AudioAlDevice* device) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    for (auto it = lib.open.begin(); it != lib.open.end(); ++it)
        if (it->get() == device) {
            // Destroys the device. A context made on it must no longer be current by now, as
            // CurrentDevice would follow its pointer.
            lib.open.erase(it);
            return 1;
        }
    return 0;
}

AudioAlContext* AudioAlcCreateContext(AudioAlDevice* device, const int32_t*) {
    if (!device)
        return nullptr;
    if (!device->info.makesContext) {
        // Recorded on the device and not in the library, so AudioAlcGetError reports it and
        // AudioAlGetError does not.
        device->error = AUDIO_ALC_INVALID_DEVICE;
        return nullptr;
    }
    // The caller owns the context and frees it with AudioAlcDestroyContext. It takes effect only
    // after AudioAlcMakeContextCurrent.
    return new AudioAlContext{device};
}

char AudioAlcMakeContextCurrent(AudioAlContext* context) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    // Null is accepted and leaves no context current, after which AudioAlGenSources fails.
    lib.current = context;
    return 1;
}

void AudioAlcProcessContext(AudioAlContext*) {}

AudioAlContext* AudioAlcGetCurrentContext() {
    Library& lib = Lib();
    Guard guard(lib.lock);
    return lib.current;
}

AudioAlDevice* AudioAlcGetContextsDevice(AudioAlContext* context) {
    return context ? context->device : nullptr;
}

void AudioAlcSuspendContext(AudioAlContext*) {}

void AudioAlcDestroyContext(AudioAlContext* context) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    // Cleared before the delete, so the library does not keep a pointer to a freed context.
    if (lib.current == context)
        lib.current = nullptr;
    delete context;
}

int32_t AudioAlcGetError(AudioAlDevice* device) {
    if (!device)
        return AUDIO_ALC_INVALID_DEVICE;
    // Reading clears it, as AudioAlGetError does for the library's own error.
    const int32_t error = device->error;
    device->error = 0;
    return error;
}

char AudioAlcIsExtensionPresent(AudioAlDevice* device, const char* name) {
    return HasExtension(device, name);
}

void* AudioAlcGetProcAddress(AudioAlDevice*, const char* name) {
    // Searches the full table whatever the device, so names left out by AudioAlInstall are still
    // found here.
    for (const OsModuleEntry& entry : ENTRIES)
        if (name && !std::strcmp(entry.name, name))
            return entry.proc;
    return nullptr;
}

int32_t AudioAlcGetEnumValue(AudioAlDevice*, const char* name) {
    return AudioAlGetEnumValue(name);
}

void AudioAlSpeedOfSound(float speed) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    lib.listener.speedOfSound = speed;
}

// Records a property write and returns the result code directly, without touching the error
// AudioAlGetError reads.
int32_t AudioAlEaxSet(const AudioGuid* set, uint32_t property, uint32_t source, void* value,
                      uint32_t size) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    if (!set || (size && !value))
        return AUDIO_AL_INVALID_VALUE;
    // An injected fault returns before the write is recorded, so a failed set does not show up in
    // AudioAlEaxRecords or in later gets.
    if (const int32_t fault = AudioFaultTake("EAXSet"))
        return fault;
    const uint8_t* bytes = static_cast<const uint8_t*>(value);
    // The bytes are copied, so the caller can reuse its memory. A null value with size 0 gives an
    // empty record.
    lib.eax.push_back({*set, property, source, std::vector<uint8_t>(bytes, bytes + size)});
    return AUDIO_AL_NO_ERROR;
}

// The latest value written under the same set, property and source; the device's speaker
// configuration for property 7 before any write.
int32_t AudioAlEaxGet(const AudioGuid* set, uint32_t property, uint32_t source, void* value,
                      uint32_t size) {
    Library& lib = Lib();
    Guard guard(lib.lock);
    if (!set || !value)
        return AUDIO_AL_INVALID_VALUE;
    if (const int32_t fault = AudioFaultTake("EAXGet"))
        return fault;
    // Searched from the newest record back, because earlier writes to the same property are kept
    // as well.
    for (auto it = lib.eax.rbegin(); it != lib.eax.rend(); ++it)
        if (AudioGuidEqual(it->set, *set) && it->property == property && it->source == source) {
            // Copies the smaller of the two sizes. With 4 bytes stored and 16 asked for, the other
            // 12 keep what the caller had in them.
            std::memcpy(value, it->value.data(), std::min<size_t>(size, it->value.size()));
            return AUDIO_AL_NO_ERROR;
        }
    // A property that was not written reads as zeros, and the call still succeeds.
    std::memset(value, 0, size);
    const AudioAlDevice* device = CurrentDevice(lib);
    // Needs a current context to know the device, and room for four bytes, which are written low
    // byte first: a configuration of 5 becomes 05 00 00 00.
    if (property == 7 && device && size >= 4) {
        const uint32_t config = device->info.eaxSpeakerConfig;
        for (int i = 0; i < 4; ++i)
            static_cast<uint8_t*>(value)[i] = uint8_t(config >> (8 * i));
    }
    return AUDIO_AL_NO_ERROR;
}

char AudioAlEaxSetBufferMode(int32_t count, const uint32_t* buffers, int32_t) {
    // Checks the arguments only: neither the names nor the mode are looked at or stored, so
    // AudioAlEaxGetBufferMode has nothing to report but 0.
    return count >= 0 && buffers;
}

int32_t AudioAlEaxGetBufferMode(uint32_t, int32_t*) {
    return 0;
}
