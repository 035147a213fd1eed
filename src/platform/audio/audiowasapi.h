// The Core Audio face: a device enumerator over the endpoint list, devices with their
// identifier text and two properties, and the audio client with its render, clock and
// capture services. Results are the system's 32-bit codes. The render buffer plays by the
// audio clock, and the clock's position runs on through silence while the buffer is dry;
// the capture client records the endpoint's test signal in 10 ms packets. On a sink with a
// device queue the buffer drains no faster than the queue takes it, and the position is what
// the listener has heard.
// A removed endpoint fails every call of its open clients with AUDIO_E_DEVICE_INVALIDATED.
#pragma once

#include "platform/audio/audioendpoint.h"
#include "platform/audio/audioformat.h"
#include "platform/audio/audioplay.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

constexpr int32_t AUDIO_S_OK = 0;
constexpr int32_t AUDIO_S_FALSE = 1;
constexpr int32_t AUDIO_E_FAIL = int32_t(0x80004005);
constexpr int32_t AUDIO_E_POINTER = int32_t(0x80004003);
constexpr int32_t AUDIO_E_NOTFOUND = int32_t(0x80070490);
constexpr int32_t AUDIO_E_NOT_INITIALIZED = int32_t(0x88890001);
constexpr int32_t AUDIO_E_ALREADY_INITIALIZED = int32_t(0x88890002);
constexpr int32_t AUDIO_E_DEVICE_INVALIDATED = int32_t(0x88890004);
constexpr int32_t AUDIO_E_UNSUPPORTED_FORMAT = int32_t(0x88890008);
constexpr int32_t AUDIO_E_BUFFER_TOO_LARGE = int32_t(0x88890006);

enum class AudioDataFlow { Render = 0, Capture = 1, All = 2 };
enum class AudioShareMode { Shared = 0, Exclusive = 1 };

struct AudioPropertyKey {
    AudioGuid format;
    uint32_t id;
};

constexpr AudioPropertyKey AUDIO_PKEY_DEVICE_DESC = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 2};
constexpr AudioPropertyKey AUDIO_PKEY_INTERFACE_FRIENDLY_NAME = {
    {0x026E516E, 0xB814, 0x414B, {0x83, 0xCD, 0x85, 0x6D, 0x6F, 0xEF, 0x48, 0x22}}, 2};

constexpr int64_t AUDIO_DEFAULT_PERIOD = 100000; // 10 ms in 100-ns units
constexpr int64_t AUDIO_MINIMUM_PERIOD = 30000;  // 3 ms

class AudioRenderClient;
class AudioClock;
class AudioCaptureClient;

class AudioDevice {
public:
    explicit AudioDevice(const AudioEndpointEntry& entry) : m_entry(entry) {}
    // clang-format off
    int32_t GetId(std::u16string* id) const;      // "{0.0.0.00000000}.{GUID}"
    int32_t GetProperty(const AudioPropertyKey& key, std::u16string* value) const; // AUDIO_E_NOTFOUND for other keys
    int32_t GetDataFlow(AudioDataFlow* flow) const;
    int32_t ActivateClient(class AudioClient** client) const; // a new client; the caller deletes it
    const AudioEndpointEntry& Entry() const { return m_entry; }
    // clang-format on

private:
    AudioEndpointEntry m_entry;
};

// Fault names: "CoCreateInstance", "GetDefaultAudioEndpoint", "EnumAudioEndpoints", "GetId",
// "GetProperty", "GetDataFlow", "Activate", "GetMixFormat", "IsFormatSupported",
// "GetDevicePeriod", "Initialize", "GetBufferSize", "GetService", "GetCurrentPadding",
// "Start", "Stop", "GetBuffer", "ReleaseBuffer", "GetPosition", "GetFrequency",
// "GetNextPacketSize".
class AudioDeviceEnumerator {
public:
    // clang-format off
    static int32_t Create(std::unique_ptr<AudioDeviceEnumerator>* out); // opens the program's endpoint once
    int32_t GetDefaultAudioEndpoint(AudioDataFlow flow, std::unique_ptr<AudioDevice>* device) const; // AUDIO_E_NOTFOUND: none
    int32_t EnumAudioEndpoints(AudioDataFlow flow, std::vector<AudioDevice>* devices) const; // active ones
    int32_t GetDevice(const std::u16string& id, std::unique_ptr<AudioDevice>* device) const;
    // clang-format on
};

class AudioClient {
public:
    explicit AudioClient(const AudioEndpointEntry& entry);
    ~AudioClient();
    // clang-format off
    int32_t GetMixFormat(AudioWaveFormat* format) const;  // extensible float at the endpoint's mix
    // AUDIO_S_OK, AUDIO_S_FALSE (closest match written) or AUDIO_E_UNSUPPORTED_FORMAT.
    int32_t IsFormatSupported(AudioShareMode mode, const AudioWaveFormat& format, AudioWaveFormat* closest) const;
    int32_t GetDevicePeriod(int64_t* defaultPeriod, int64_t* minimumPeriod) const;
    int32_t Initialize(AudioShareMode mode, uint32_t flags, int64_t duration, int64_t periodicity,
                       const AudioWaveFormat& format, const AudioGuid* session);
    int32_t GetBufferSize(uint32_t* frames) const;
    int32_t GetCurrentPadding(uint32_t* frames);
    int32_t GetRenderClient(AudioRenderClient** client); // owned by this client
    int32_t GetClock(AudioClock** clock);
    int32_t GetCaptureClient(AudioCaptureClient** client);
    int32_t Start();
    int32_t Stop();
    // clang-format on

private:
    friend class AudioRenderClient;
    friend class AudioClock;
    friend class AudioCaptureClient;
    int32_t Check() const; // the endpoint is still there
    void Advance();        // plays or records what the clock says passed

    std::mutex m_lock;
    AudioEndpointEntry m_entry;
    AudioWaveFormat m_format = {};
    bool m_initialised = false;
    uint32_t m_bufferFrames = 0;
    std::vector<uint8_t> m_buffer;
    AudioPlayClock m_clock;
    uint64_t m_deviceFrames = 0; // clock frames seen since the last start
    uint64_t m_position = 0;     // frames the stream has played, silence included
    uint64_t m_written = 0;      // render: frames released; capture: frames recorded
    uint64_t m_played = 0;       // render: frames played; capture: frames handed out
    uint32_t m_pending = 0;      // frames handed out by GetBuffer and not yet released
    uint32_t m_delay = 0;        // render: frames the sink's device still holds
    AudioHeardCount m_heard;     // render: the position the listener has reached
    std::unique_ptr<AudioRenderClient> m_render;
    std::unique_ptr<AudioClock> m_audioClock;
    std::unique_ptr<AudioCaptureClient> m_capture;
};

class AudioRenderClient {
public:
    explicit AudioRenderClient(AudioClient* client) : m_client(client) {}
    // clang-format off
    int32_t GetBuffer(uint32_t frames, uint8_t** data); // AUDIO_E_BUFFER_TOO_LARGE beyond the free room
    int32_t ReleaseBuffer(uint32_t frames, uint32_t flags);
    // clang-format on

private:
    AudioClient* m_client;
    std::vector<uint8_t> m_staging;
};

class AudioClock {
public:
    explicit AudioClock(AudioClient* client) : m_client(client) {}
    // clang-format off
    int32_t GetFrequency(uint64_t* frequency) const;  // bytes per second of the stream
    int32_t GetPosition(uint64_t* position, uint64_t* counter); // bytes played, silence included
    // clang-format on

private:
    AudioClient* m_client;
};

class AudioCaptureClient {
public:
    explicit AudioCaptureClient(AudioClient* client) : m_client(client) {}
    // clang-format off
    int32_t GetNextPacketSize(uint32_t* frames);         // 0 when nothing waits
    int32_t GetBuffer(uint8_t** data, uint32_t* frames, uint32_t* flags);
    int32_t ReleaseBuffer(uint32_t frames);
    // clang-format on

private:
    AudioClient* m_client;
    std::vector<uint8_t> m_staging;
};

// The GUID an endpoint's identifier carries.
AudioGuid AudioEndpointGuid(uint32_t id);
