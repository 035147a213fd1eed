#include "platform/audio/audiowasapi.h"

#include "platform/audio/audiofault.h"

#include <cstring>

namespace {

AudioEndpointKind KindOf(AudioDataFlow flow) {
    return flow == AudioDataFlow::Capture ? AudioEndpointKind::Capture
                                          : AudioEndpointKind::Playback;
}

void AppendHex(std::u16string* text, uint32_t value, int digits) {
    static const char16_t HEX[] = u"0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        *text += HEX[(value >> shift) & 15];
}

std::u16string Widen(const std::string& text) {
    // Endpoint names are our own ASCII texts.
    return std::u16string(text.begin(), text.end());
}

// The same format at another rate or channel count, its sizes made consistent again.
AudioWaveFormat Reshaped(const AudioWaveFormat& format, uint32_t rate, uint16_t channels) {
    AudioWaveFormat closest = format;
    closest.samplesPerSec = rate;
    closest.channels = channels;
    closest.blockAlign = uint16_t(closest.bitsPerSample / 8 * channels);
    closest.avgBytesPerSec = closest.blockAlign * rate;
    return closest;
}

} // namespace

AudioGuid AudioEndpointGuid(uint32_t id) {
    return {id * 0x9E3779B1u,
            0x4A1F,
            uint16_t(0x8000 | (id & 0xFFF)),
            {0xA5, 0x5A, uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24), 0x3C,
             0xC3}};
}

int32_t AudioDevice::GetId(std::u16string* id) const {
    if (!id)
        return AUDIO_E_POINTER;
    if (const int32_t fault = AudioFaultTake("GetId"))
        return fault;
    const AudioGuid guid = AudioEndpointGuid(m_entry.id);
    *id =
        m_entry.kind == AudioEndpointKind::Playback ? u"{0.0.0.00000000}.{" : u"{0.0.1.00000000}.{";
    AppendHex(id, guid.data1, 8);
    *id += u'-';
    AppendHex(id, guid.data2, 4);
    *id += u'-';
    AppendHex(id, guid.data3, 4);
    *id += u'-';
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            *id += u'-';
        AppendHex(id, guid.data4[i], 2);
    }
    *id += u'}';
    return AUDIO_S_OK;
}

int32_t AudioDevice::GetProperty(const AudioPropertyKey& key, std::u16string* value) const {
    if (!value)
        return AUDIO_E_POINTER;
    if (const int32_t fault = AudioFaultTake("GetProperty"))
        return fault;
    const bool desc = AudioGuidEqual(key.format, AUDIO_PKEY_DEVICE_DESC.format);
    const bool friendly = AudioGuidEqual(key.format, AUDIO_PKEY_INTERFACE_FRIENDLY_NAME.format);
    if ((!desc && !friendly) || key.id != 2)
        return AUDIO_E_NOTFOUND;
    *value = Widen(desc ? m_entry.name : m_entry.interfaceName);
    return AUDIO_S_OK;
}

int32_t AudioDevice::GetDataFlow(AudioDataFlow* flow) const {
    if (!flow)
        return AUDIO_E_POINTER;
    if (const int32_t fault = AudioFaultTake("GetDataFlow"))
        return fault;
    *flow = m_entry.kind == AudioEndpointKind::Playback ? AudioDataFlow::Render
                                                        : AudioDataFlow::Capture;
    return AUDIO_S_OK;
}

int32_t AudioDevice::ActivateClient(AudioClient** client) const {
    if (!client)
        return AUDIO_E_POINTER;
    *client = nullptr;
    if (const int32_t fault = AudioFaultTake("Activate"))
        return fault;
    if (!AudioEndpointIsPresent(m_entry.id))
        return AUDIO_E_DEVICE_INVALIDATED;
    *client = new AudioClient(m_entry);
    return AUDIO_S_OK;
}

int32_t AudioDeviceEnumerator::Create(std::unique_ptr<AudioDeviceEnumerator>* out) {
    if (const int32_t fault = AudioFaultTake("CoCreateInstance"))
        return fault;
    AudioEndpointsOpenSystem();
    *out = std::make_unique<AudioDeviceEnumerator>();
    return AUDIO_S_OK;
}

int32_t AudioDeviceEnumerator::GetDefaultAudioEndpoint(AudioDataFlow flow,
                                                       std::unique_ptr<AudioDevice>* device) const {
    if (const int32_t fault = AudioFaultTake("GetDefaultAudioEndpoint"))
        return fault;
    AudioEndpointEntry entry;
    const uint32_t id = AudioEndpointDefault(KindOf(flow));
    if (!id || !AudioEndpointFind(id, &entry))
        return AUDIO_E_NOTFOUND;
    *device = std::make_unique<AudioDevice>(entry);
    return AUDIO_S_OK;
}

int32_t AudioDeviceEnumerator::EnumAudioEndpoints(AudioDataFlow flow,
                                                  std::vector<AudioDevice>* devices) const {
    if (const int32_t fault = AudioFaultTake("EnumAudioEndpoints"))
        return fault;
    devices->clear();
    for (AudioDataFlow each : {AudioDataFlow::Render, AudioDataFlow::Capture}) {
        if (flow != AudioDataFlow::All && flow != each)
            continue;
        for (const AudioEndpointEntry& entry : AudioEndpointList(KindOf(each)))
            devices->emplace_back(entry);
    }
    return AUDIO_S_OK;
}

int32_t AudioDeviceEnumerator::GetDevice(const std::u16string& id,
                                         std::unique_ptr<AudioDevice>* device) const {
    for (AudioEndpointKind kind : {AudioEndpointKind::Playback, AudioEndpointKind::Capture}) {
        for (const AudioEndpointEntry& entry : AudioEndpointList(kind)) {
            AudioDevice candidate(entry);
            std::u16string text;
            if (candidate.GetId(&text) == AUDIO_S_OK && text == id) {
                *device = std::make_unique<AudioDevice>(entry);
                return AUDIO_S_OK;
            }
        }
    }
    return AUDIO_E_NOTFOUND;
}

AudioClient::AudioClient(const AudioEndpointEntry& entry) : m_entry(entry) {}

AudioClient::~AudioClient() = default;

int32_t AudioClient::Check() const {
    return AudioEndpointIsPresent(m_entry.id) ? AUDIO_S_OK : AUDIO_E_DEVICE_INVALIDATED;
}

void AudioClient::Advance() {
    if (!m_clock.Running())
        return;
    const uint64_t target = m_clock.Frames();
    uint64_t passed = target - m_deviceFrames;
    // Within one tick of the clock nothing moved: the sink's queue is not asked again.
    if (!passed)
        return;
    m_deviceFrames = target;
    if (m_entry.kind == AudioEndpointKind::Capture) {
        m_position += passed;
        m_written += passed;
        // A full buffer drops the oldest frames.
        if (m_written - m_played > m_bufferFrames)
            m_played = m_written - m_bufferFrames;
        return;
    }
    // A full device queue holds the stream back, so frames leave the buffer at the card's pace.
    passed = AudioSinkTake(m_entry.sink.get(), passed);
    m_position += passed;
    const uint32_t frameBytes = m_format.blockAlign;
    uint64_t play = std::min(passed, m_written - m_played);
    while (play) {
        const uint32_t at = uint32_t(m_played % m_bufferFrames);
        const uint32_t run = uint32_t(std::min<uint64_t>(play, m_bufferFrames - at));
        if (m_entry.sink)
            m_entry.sink->Write(m_buffer.data() + size_t(at) * frameBytes, run, m_format,
                                m_clock.NowMs());
        m_played += run;
        play -= run;
    }
    m_delay = AudioSinkDelay(m_entry.sink.get());
}

int32_t AudioClient::GetMixFormat(AudioWaveFormat* format) const {
    if (!format)
        return AUDIO_E_POINTER;
    if (const int32_t fault = AudioFaultTake("GetMixFormat"))
        return fault;
    if (const int32_t failed = Check())
        return failed;
    AudioWaveFormat mix = {};
    mix.formatTag = AUDIO_FORMAT_EXTENSIBLE;
    mix.bitsPerSample = mix.validBits = 32;
    mix.extraSize = 22;
    mix.subFormat = AUDIO_SUBTYPE_FLOAT;
    *format = Reshaped(mix, m_entry.mixRate, m_entry.mixChannels);
    return AUDIO_S_OK;
}

int32_t AudioClient::IsFormatSupported(AudioShareMode mode, const AudioWaveFormat& format,
                                       AudioWaveFormat* closest) const {
    if (const int32_t fault = AudioFaultTake("IsFormatSupported"))
        return fault;
    if (const int32_t failed = Check())
        return failed;
    const bool shared = mode == AudioShareMode::Shared;
    const bool exact = AudioFormatPlayable(format, m_entry.mixRate, m_entry.mixRateOnly) &&
                       (!shared || format.channels == m_entry.mixChannels);
    if (exact)
        return AUDIO_S_OK;
    const AudioWaveFormat near = Reshaped(format, m_entry.mixRate, m_entry.mixChannels);
    if (!shared || !AudioFormatPlayable(near, m_entry.mixRate, m_entry.mixRateOnly))
        return AUDIO_E_UNSUPPORTED_FORMAT;
    if (closest)
        *closest = near;
    return AUDIO_S_FALSE;
}

int32_t AudioClient::GetDevicePeriod(int64_t* defaultPeriod, int64_t* minimumPeriod) const {
    if (const int32_t fault = AudioFaultTake("GetDevicePeriod"))
        return fault;
    if (const int32_t failed = Check())
        return failed;
    if (defaultPeriod)
        *defaultPeriod = AUDIO_DEFAULT_PERIOD;
    if (minimumPeriod)
        *minimumPeriod = AUDIO_MINIMUM_PERIOD;
    return AUDIO_S_OK;
}

int32_t AudioClient::Initialize(AudioShareMode mode, uint32_t, int64_t duration,
                                int64_t periodicity, const AudioWaveFormat& format,
                                const AudioGuid*) {
    if (const int32_t fault = AudioFaultTake("Initialize"))
        return fault;
    if (const int32_t failed = Check())
        return failed;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_initialised)
        return AUDIO_E_ALREADY_INITIALIZED;
    if (IsFormatSupported(mode, format, nullptr) != AUDIO_S_OK)
        return AUDIO_E_UNSUPPORTED_FORMAT;
    const int64_t least =
        mode == AudioShareMode::Exclusive && periodicity ? periodicity : AUDIO_DEFAULT_PERIOD;
    const int64_t span = duration > least ? duration : least;
    const uint64_t frames = uint64_t(span) * format.samplesPerSec / 10000000;
    // Bounded like the system's: at most 2 s of frames.
    if (!frames || frames > uint64_t(format.samplesPerSec) * 2)
        return AUDIO_E_BUFFER_TOO_LARGE;
    m_format = format;
    m_bufferFrames = uint32_t(frames);
    m_position = 0;
    m_delay = 0;
    m_heard.Reset();
    m_buffer.assign(size_t(m_bufferFrames) * format.blockAlign, 0);
    m_initialised = true;
    return AUDIO_S_OK;
}

int32_t AudioClient::GetBufferSize(uint32_t* frames) const {
    if (!frames)
        return AUDIO_E_POINTER;
    if (const int32_t fault = AudioFaultTake("GetBufferSize"))
        return fault;
    if (!m_initialised)
        return AUDIO_E_NOT_INITIALIZED;
    *frames = m_bufferFrames;
    return AUDIO_S_OK;
}

int32_t AudioClient::GetCurrentPadding(uint32_t* frames) {
    if (!frames)
        return AUDIO_E_POINTER;
    if (const int32_t fault = AudioFaultTake("GetCurrentPadding"))
        return fault;
    if (const int32_t failed = Check())
        return failed;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_initialised)
        return AUDIO_E_NOT_INITIALIZED;
    Advance();
    *frames = uint32_t(m_written - m_played);
    return AUDIO_S_OK;
}

namespace {

// The services a client hands out: made on first ask, owned by the client, refused before
// Initialize and, with a direction, on an endpoint of the other direction.
template <class Service>
int32_t GetService(AudioClient* owner, bool initialised, bool rightKind,
                   std::unique_ptr<Service>& slot, Service** service) {
    if (const int32_t fault = AudioFaultTake("GetService"))
        return fault;
    if (!initialised)
        return AUDIO_E_NOT_INITIALIZED;
    if (!rightKind)
        return AUDIO_E_FAIL;
    if (!slot)
        slot = std::make_unique<Service>(owner);
    *service = slot.get();
    return AUDIO_S_OK;
}

} // namespace

int32_t AudioClient::GetRenderClient(AudioRenderClient** client) {
    return GetService(this, m_initialised, m_entry.kind == AudioEndpointKind::Playback, m_render,
                      client);
}

int32_t AudioClient::GetClock(AudioClock** clock) {
    return GetService(this, m_initialised, true, m_audioClock, clock);
}

int32_t AudioClient::GetCaptureClient(AudioCaptureClient** client) {
    return GetService(this, m_initialised, m_entry.kind == AudioEndpointKind::Capture, m_capture,
                      client);
}

int32_t AudioClient::Start() {
    if (const int32_t fault = AudioFaultTake("Start"))
        return fault;
    if (const int32_t failed = Check())
        return failed;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_initialised)
        return AUDIO_E_NOT_INITIALIZED;
    if (!m_clock.Running()) {
        m_clock.Start(m_format.samplesPerSec);
        m_deviceFrames = 0;
    }
    return AUDIO_S_OK;
}

int32_t AudioClient::Stop() {
    if (const int32_t fault = AudioFaultTake("Stop"))
        return fault;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_initialised)
        return AUDIO_E_NOT_INITIALIZED;
    Advance();
    m_clock.Stop();
    return AUDIO_S_OK;
}

int32_t AudioRenderClient::GetBuffer(uint32_t frames, uint8_t** data) {
    if (!data)
        return AUDIO_E_POINTER;
    if (const int32_t fault = AudioFaultTake("GetBuffer"))
        return fault;
    if (const int32_t failed = m_client->Check())
        return failed;
    AudioClient& c = *m_client;
    std::lock_guard<std::mutex> guard(c.m_lock);
    c.Advance();
    if (frames > c.m_bufferFrames - (c.m_written - c.m_played))
        return AUDIO_E_BUFFER_TOO_LARGE;
    // Handed out as one piece even where the ring wraps; the release copies it in.
    m_staging.assign(size_t(frames) * c.m_format.blockAlign, 0);
    c.m_pending = frames;
    *data = m_staging.data();
    return AUDIO_S_OK;
}

int32_t AudioRenderClient::ReleaseBuffer(uint32_t frames, uint32_t flags) {
    if (const int32_t fault = AudioFaultTake("ReleaseBuffer"))
        return fault;
    AudioClient& c = *m_client;
    std::lock_guard<std::mutex> guard(c.m_lock);
    if (frames > c.m_pending)
        return AUDIO_E_FAIL;
    const uint32_t frameBytes = c.m_format.blockAlign;
    constexpr uint32_t SILENT = 2;
    for (uint32_t f = 0; f < frames; ++f) {
        uint8_t* to = c.m_buffer.data() + size_t((c.m_written + f) % c.m_bufferFrames) * frameBytes;
        if (flags & SILENT)
            std::memset(to, 0, frameBytes);
        else
            std::memcpy(to, m_staging.data() + size_t(f) * frameBytes, frameBytes);
    }
    c.m_written += frames;
    c.m_pending = 0;
    return AUDIO_S_OK;
}

int32_t AudioClock::GetFrequency(uint64_t* frequency) const {
    if (!frequency)
        return AUDIO_E_POINTER;
    if (const int32_t fault = AudioFaultTake("GetFrequency"))
        return fault;
    *frequency = uint64_t(m_client->m_format.avgBytesPerSec);
    return AUDIO_S_OK;
}

int32_t AudioClock::GetPosition(uint64_t* position, uint64_t* counter) {
    if (!position)
        return AUDIO_E_POINTER;
    if (const int32_t fault = AudioFaultTake("GetPosition"))
        return fault;
    if (const int32_t failed = m_client->Check())
        return failed;
    AudioClient& c = *m_client;
    std::lock_guard<std::mutex> guard(c.m_lock);
    c.Advance();
    // A dry device goes on playing silence, so its position keeps moving; what the card
    // still holds has not been heard yet.
    *position = c.m_heard.Update(c.m_position, c.m_delay) * c.m_format.blockAlign;
    if (counter)
        *counter = uint64_t(c.m_clock.NowMs()) * 10000;
    return AUDIO_S_OK;
}

int32_t AudioCaptureClient::GetNextPacketSize(uint32_t* frames) {
    if (!frames)
        return AUDIO_E_POINTER;
    if (const int32_t fault = AudioFaultTake("GetNextPacketSize"))
        return fault;
    if (const int32_t failed = m_client->Check())
        return failed;
    AudioClient& c = *m_client;
    std::lock_guard<std::mutex> guard(c.m_lock);
    c.Advance();
    const uint32_t packet = c.m_format.samplesPerSec / 100;
    *frames = c.m_written - c.m_played >= packet ? packet : 0;
    return AUDIO_S_OK;
}

int32_t AudioCaptureClient::GetBuffer(uint8_t** data, uint32_t* frames, uint32_t* flags) {
    if (!data || !frames)
        return AUDIO_E_POINTER;
    if (const int32_t fault = AudioFaultTake("GetBuffer"))
        return fault;
    AudioClient& c = *m_client;
    std::lock_guard<std::mutex> guard(c.m_lock);
    const uint32_t packet = c.m_format.samplesPerSec / 100;
    const uint32_t count = c.m_written - c.m_played >= packet ? packet : 0;
    m_staging.assign(size_t(count) * c.m_format.blockAlign, 0);
    AudioCaptureFill(c.m_format, c.m_played, count, m_staging.data());
    c.m_pending = count;
    *data = m_staging.data();
    *frames = count;
    if (flags)
        *flags = 0;
    return AUDIO_S_OK;
}

int32_t AudioCaptureClient::ReleaseBuffer(uint32_t frames) {
    if (const int32_t fault = AudioFaultTake("ReleaseBuffer"))
        return fault;
    AudioClient& c = *m_client;
    std::lock_guard<std::mutex> guard(c.m_lock);
    if (frames > c.m_pending)
        return AUDIO_E_FAIL;
    c.m_played += frames;
    c.m_pending = 0;
    return AUDIO_S_OK;
}
