// An in-process OpenAL 1.1 implementation for tests. The program never loads a real OpenAL
// library: "openal32.dll" is absent until a test installs this one under that name with the
// devices it wants listed. Sources play their queued buffers only when the test advances
// them, so every position the caller reads is decided by the test; EAX calls land in a
// store that keeps every property written.
#pragma once

#include "platform/audio/audioformat.h"

#include <cstdint>
#include <string>
#include <vector>

struct AudioAlDevice;
struct AudioAlContext;

constexpr int32_t AUDIO_AL_NO_ERROR = 0;
constexpr int32_t AUDIO_AL_INVALID_NAME = 0xA001;
constexpr int32_t AUDIO_AL_INVALID_ENUM = 0xA002;
constexpr int32_t AUDIO_AL_INVALID_VALUE = 0xA003;
constexpr int32_t AUDIO_AL_INVALID_OPERATION = 0xA004;
constexpr int32_t AUDIO_AL_SOURCE_RELATIVE = 0x202;
constexpr int32_t AUDIO_AL_PITCH = 0x1003;
constexpr int32_t AUDIO_AL_POSITION = 0x1004;
constexpr int32_t AUDIO_AL_VELOCITY = 0x1006;
constexpr int32_t AUDIO_AL_LOOPING = 0x1007;
constexpr int32_t AUDIO_AL_BUFFER = 0x1009;
constexpr int32_t AUDIO_AL_GAIN = 0x100A;
constexpr int32_t AUDIO_AL_ORIENTATION = 0x100F;
constexpr int32_t AUDIO_AL_SOURCE_STATE = 0x1010;
constexpr int32_t AUDIO_AL_INITIAL = 0x1011;
constexpr int32_t AUDIO_AL_PLAYING = 0x1012;
constexpr int32_t AUDIO_AL_PAUSED = 0x1013;
constexpr int32_t AUDIO_AL_STOPPED = 0x1014;
constexpr int32_t AUDIO_AL_BUFFERS_QUEUED = 0x1015;
constexpr int32_t AUDIO_AL_BUFFERS_PROCESSED = 0x1016;
constexpr int32_t AUDIO_AL_REFERENCE_DISTANCE = 0x1020;
constexpr int32_t AUDIO_AL_ROLLOFF_FACTOR = 0x1021;
constexpr int32_t AUDIO_AL_MAX_DISTANCE = 0x1023;
constexpr int32_t AUDIO_AL_FORMAT_MONO16 = 0x1101;
constexpr int32_t AUDIO_AL_FORMAT_STEREO16 = 0x1103;
constexpr int32_t AUDIO_AL_FREQUENCY = 0x2001;
constexpr int32_t AUDIO_AL_SIZE = 0x2004;
constexpr int32_t AUDIO_AL_DOPPLER_FACTOR = 0xC000;
constexpr int32_t AUDIO_AL_SPEED_OF_SOUND = 0xC003;
constexpr int32_t AUDIO_ALC_MAJOR_VERSION = 0x1000;
constexpr int32_t AUDIO_ALC_MINOR_VERSION = 0x1001;
constexpr int32_t AUDIO_ALC_DEVICE_SPECIFIER = 0x1005;
constexpr int32_t AUDIO_ALC_INVALID_DEVICE = 0xA001;
constexpr int32_t AUDIO_ALC_INVALID_CONTEXT = 0xA002;

// One device the installed library lists.
struct AudioAlDeviceInfo {
    std::string name;
    int32_t major = 1, minor = 1;
    bool opens = true;                   // false: alcOpenDevice answers null
    bool makesContext = true;            // false: alcCreateContext answers null
    std::vector<std::string> extensions; // "EAX5.0", "EAX2.0", "EAX-RAM" ...
    int32_t maxSources = 256;
    uint32_t eaxSpeakerConfig = 0; // read back through the EAX 5 context property 7
};

// Every EAXSet the library received, in order.
struct AudioAlEaxRecord {
    AudioGuid set;
    uint32_t property;
    uint32_t source;
    std::vector<uint8_t> value;
};

struct AudioAlSourceInfo {
    int32_t state;
    int queued, processed;
    float gain, pitch;
    int32_t looping, relative;
    float position[3], velocity[3];
    float referenceDistance, maxDistance, rolloff;
};

struct AudioAlListenerInfo {
    float position[3], velocity[3], orientation[6];
    float dopplerFactor, speedOfSound;
};

// clang-format off
// Registers "openal32.dll" with every entry point except those named in missing.
void AudioAlInstall(const std::vector<AudioAlDeviceInfo>& devices, const std::vector<std::string>& missing = {});
void AudioAlUninstall();                              // the library is absent again; all state gone
int  AudioAlAdvance(uint32_t source, int buffers);    // plays up to buffers queued buffers; those played
std::vector<int16_t>          AudioAlPlayed(uint32_t source); // every sample the source played
std::vector<AudioAlEaxRecord> AudioAlEaxRecords();
bool AudioAlSourceQuery(uint32_t source, AudioAlSourceInfo* info); // false for an unknown name
AudioAlListenerInfo AudioAlListener();
int  AudioAlOpenDevices();                            // devices open now
int  AudioAlLiveSources();                            // sources not deleted
std::vector<uint32_t> AudioAlSourceNames();           // the live sources, by name
int  AudioAlLiveBuffers();
// clang-format on

// The entry points under their OpenAL names; the caller finds them through the module table,
// never by these names, which only give the signatures.
// clang-format off
void     AudioAlEnable(int32_t capability);
void     AudioAlDisable(int32_t capability);
char     AudioAlIsEnabled(int32_t capability);
char     AudioAlGetBoolean(int32_t parameter);
int32_t  AudioAlGetInteger(int32_t parameter);
float    AudioAlGetFloat(int32_t parameter);
double   AudioAlGetDouble(int32_t parameter);
void     AudioAlGetBooleanv(int32_t parameter, char* values);
void     AudioAlGetIntegerv(int32_t parameter, int32_t* values);
void     AudioAlGetFloatv(int32_t parameter, float* values);
void     AudioAlGetDoublev(int32_t parameter, double* values);
const char* AudioAlGetString(int32_t parameter);
int32_t  AudioAlGetError();
char     AudioAlIsExtensionPresent(const char* name);
void*    AudioAlGetProcAddress(const char* name);
int32_t  AudioAlGetEnumValue(const char* name);
void     AudioAlListeneri(int32_t parameter, int32_t value);
void     AudioAlListenerf(int32_t parameter, float value);
void     AudioAlListener3f(int32_t parameter, float x, float y, float z);
void     AudioAlListenerfv(int32_t parameter, const float* values);
void     AudioAlGetListeneri(int32_t parameter, int32_t* value);
void     AudioAlGetListenerf(int32_t parameter, float* value);
void     AudioAlGetListener3f(int32_t parameter, float* x, float* y, float* z);
void     AudioAlGetListenerfv(int32_t parameter, float* values);
void     AudioAlGenSources(int32_t count, uint32_t* sources);
void     AudioAlDeleteSources(int32_t count, const uint32_t* sources);
char     AudioAlIsSource(uint32_t source);
void     AudioAlSourcei(uint32_t source, int32_t parameter, int32_t value);
void     AudioAlSourcef(uint32_t source, int32_t parameter, float value);
void     AudioAlSource3f(uint32_t source, int32_t parameter, float x, float y, float z);
void     AudioAlSourcefv(uint32_t source, int32_t parameter, const float* values);
void     AudioAlGetSourcei(uint32_t source, int32_t parameter, int32_t* value);
void     AudioAlGetSourcef(uint32_t source, int32_t parameter, float* value);
void     AudioAlGetSourcefv(uint32_t source, int32_t parameter, float* values);
void     AudioAlSourcePlayv(int32_t count, const uint32_t* sources);
void     AudioAlSourcePausev(int32_t count, const uint32_t* sources);
void     AudioAlSourceStopv(int32_t count, const uint32_t* sources);
void     AudioAlSourcePlay(uint32_t source);
void     AudioAlSourcePause(uint32_t source);
void     AudioAlSourceStop(uint32_t source);
void     AudioAlGenBuffers(int32_t count, uint32_t* buffers);
void     AudioAlDeleteBuffers(int32_t count, const uint32_t* buffers);
char     AudioAlIsBuffer(uint32_t buffer);
void     AudioAlBufferData(uint32_t buffer, int32_t format, const void* data, int32_t size, int32_t rate);
void     AudioAlGetBufferi(uint32_t buffer, int32_t parameter, int32_t* value);
void     AudioAlGetBufferf(uint32_t buffer, int32_t parameter, float* value);
void     AudioAlSourceQueueBuffers(uint32_t source, int32_t count, const uint32_t* buffers);
void     AudioAlSourceUnqueueBuffers(uint32_t source, int32_t count, uint32_t* buffers);
void     AudioAlDistanceModel(int32_t model);
void     AudioAlDopplerFactor(float factor);
void     AudioAlDopplerVelocity(float velocity);
const char* AudioAlcGetString(AudioAlDevice* device, int32_t parameter);
void     AudioAlcGetIntegerv(AudioAlDevice* device, int32_t parameter, int32_t size, int32_t* values);
AudioAlDevice*  AudioAlcOpenDevice(const char* name);
char     AudioAlcCloseDevice(AudioAlDevice* device);
AudioAlContext* AudioAlcCreateContext(AudioAlDevice* device, const int32_t* attributes);
char     AudioAlcMakeContextCurrent(AudioAlContext* context);
void     AudioAlcProcessContext(AudioAlContext* context);
AudioAlContext* AudioAlcGetCurrentContext();
AudioAlDevice*  AudioAlcGetContextsDevice(AudioAlContext* context);
void     AudioAlcSuspendContext(AudioAlContext* context);
void     AudioAlcDestroyContext(AudioAlContext* context);
int32_t  AudioAlcGetError(AudioAlDevice* device);
char     AudioAlcIsExtensionPresent(AudioAlDevice* device, const char* name);
void*    AudioAlcGetProcAddress(AudioAlDevice* device, const char* name);
int32_t  AudioAlcGetEnumValue(AudioAlDevice* device, const char* name);
void     AudioAlSpeedOfSound(float speed);

// EAX, found through alGetProcAddress when the device offers it.
int32_t  AudioAlEaxSet(const AudioGuid* set, uint32_t property, uint32_t source, void* value, uint32_t size);
int32_t  AudioAlEaxGet(const AudioGuid* set, uint32_t property, uint32_t source, void* value, uint32_t size);
char     AudioAlEaxSetBufferMode(int32_t count, const uint32_t* buffers, int32_t mode);
int32_t  AudioAlEaxGetBufferMode(uint32_t buffer, int32_t* reserved);
// clang-format on
