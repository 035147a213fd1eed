// The ASIO face: the registry's driver list ("software\asio" under the machine branch, each
// entry with its "clsid" and "description" values), the class registry that names each
// class's library, and driver objects made by class id. The program lists no driver; tests
// register fake ones, whose buffer switches come from their own thread.
#pragma once

#include <cstdint>

struct AudioAsioBufferInfo {
    int32_t isInput;
    int32_t channel;
    void* buffers[2];
};

struct AudioAsioChannelInfo {
    int32_t channel;
    int32_t isInput;
    int32_t isActive;
    int32_t group;
    int32_t type;
    char name[32];
};

struct AudioAsioTime {
    uint32_t flags;
    int64_t samplePosition;
    int64_t systemTime;
};

struct AudioAsioCallbacks {
    void (*bufferSwitch)(long index, int directProcess);
    void (*sampleRateChanged)(double rate);
    long (*message)(long selector, long value, void* message, double* opt);
    AudioAsioTime* (*bufferSwitchTimeInfo)(AudioAsioTime* time, long index, int directProcess);
};

// ASIO results: 0 success, -1000 not present, other negatives the driver's errors.
constexpr int32_t AUDIO_ASIO_OK = 0;
constexpr int32_t AUDIO_ASIO_NOT_PRESENT = -1000;

class AudioAsioDriver {
public:
    virtual ~AudioAsioDriver() = default;
    // clang-format off
    virtual bool    init(void* systemReference) = 0;
    virtual void    getDriverName(char name[32]) = 0;
    virtual long    getDriverVersion() = 0;
    virtual void    getErrorMessage(char text[124]) = 0;
    virtual int32_t start() = 0;
    virtual int32_t stop() = 0;
    virtual int32_t getChannels(long* inputs, long* outputs) = 0;
    virtual int32_t getBufferSize(long* minimum, long* maximum, long* preferred, long* granularity) = 0;
    virtual int32_t getSampleRate(double* rate) = 0;
    virtual int32_t getSamplePosition(int64_t* position, int64_t* systemTime) = 0;
    virtual int32_t getChannelInfo(AudioAsioChannelInfo* info) = 0;
    virtual int32_t createBuffers(AudioAsioBufferInfo* infos, long count, long size, const AudioAsioCallbacks* callbacks) = 0;
    virtual int32_t disposeBuffers() = 0;
    virtual int32_t outputReady() = 0;
    // clang-format on
};

using AudioAsioFactory = AudioAsioDriver* (*)();

// clang-format off
// Test registry: an entry under "software\asio" (description may be null: none), and a class
// whose library path exists or not.
void AudioAsioRegisterEntry(const char* subkey, const char* clsid, const char* description);
void AudioAsioRegisterClass(const char* clsid, const char* libraryPath, bool libraryExists, AudioAsioFactory factory);
void AudioAsioClearRegistry();

// The calls the driver list makes.
bool    AudioAsioEnumEntry(unsigned index, char* subkey, unsigned bytes);  // false past the last
bool    AudioAsioQueryEntry(const char* subkey, const char* value, char* text, unsigned bytes);
bool    AudioAsioEnumClass(unsigned index, char* clsid, unsigned bytes);
bool    AudioAsioClassLibrary(const char* clsid, char* path, unsigned bytes);
bool    AudioAsioFileExists(const char* path);
int32_t AudioAsioCreate(const uint8_t classId[16], AudioAsioDriver** driver); // 0 or a COM error
bool    AudioAsioParseClassId(const char* text, uint8_t classId[16]);        // "{8-4-4-4-12}"
// clang-format on
