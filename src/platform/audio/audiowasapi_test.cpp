/*
 * Drives the shared-mode audio client over made-up endpoints and a hand-moved clock, so each
 * expected frame count is exact. A bench sets up the endpoints, fault list and clock. A client is
 * then activated and initialised, its render or capture service fetched, and the stream started.
 * After that a test moves the clock and reads padding, position, packets or the sink's bytes. The
 * endpoint list, the faults and the clock are shared by the whole process, so the bench must come
 * before any client.
 */
#include "platform/audio/audiowasapi.h"

#include "platform/audio/audiofault.h"
#include "platform/audio/audiotimer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Declared first in each test, so C++ destroys it last: clients and services made after it are
// gone before the clock leaves manual mode.
struct Bench {
    std::shared_ptr<AudioCaptureSink> sink = std::make_shared<AudioCaptureSink>();
    uint32_t speakers = 0;
    uint32_t mic = 0;
    Bench() {
        AudioEndpointsUseTest();
        AudioFaultClear();
        AudioClockSetManual(true, 0);
        // The last field ties the endpoint to its mix rate, which is why a 44.1 kHz stream is
        // refused on it later.
        speakers = AudioEndpointAddDevice(
            {AudioEndpointKind::Playback, "Speakers", "Test Audio", 48000, 2, true}, sink);
        mic = AudioEndpointAddDevice(
            {AudioEndpointKind::Capture, "Mic", "Test Audio", 48000, 2, true},
            AudioNullSinkCreate());
        // Only playback gets a default. The enumerator test needs capture to have none, to see
        // AUDIO_E_NOTFOUND.
        AudioEndpointSetDefault(AudioEndpointKind::Playback, speakers);
    }
    ~Bench() {
        AudioFaultClear();
        AudioClockSetManual(false, 0);
    }
};

// Builds an extensible 32-bit float format. The derived fields must agree with each other: 2
// channels at 48000 give a blockAlign of 8 and 384000 bytes per second.
AudioWaveFormat Float(uint16_t channels, uint32_t rate) {
    AudioWaveFormat format = {};
    format.formatTag = AUDIO_FORMAT_EXTENSIBLE;
    format.channels = channels;
    format.samplesPerSec = rate;
    format.bitsPerSample = format.validBits = 32;
    format.blockAlign = uint16_t(4 * channels);
    format.avgBytesPerSec = format.blockAlign * rate;
    // The extensible part adds 22 bytes after the basic header: 2 for the valid bits, 4 for the
    // channel mask and 16 for the subformat.
    format.extraSize = 22;
    format.subFormat = AUDIO_SUBTYPE_FLOAT;
    return format;
}

// A client on an endpoint of the list; null when it cannot be activated.
std::unique_ptr<AudioClient> Activate(uint32_t endpoint) {
    AudioEndpointEntry entry;
    AudioClient* raw = nullptr;
    if (!AudioEndpointFind(endpoint, &entry) ||
        AudioDevice(entry).ActivateClient(&raw) != AUDIO_S_OK)
        return nullptr;
    // ActivateClient hands out a raw pointer that the caller must free, so it is wrapped at once.
    return std::unique_ptr<AudioClient>(raw);
}

// Writes float stereo frames whose byte i holds i * step.
void WritePattern(AudioRenderClient* render, uint32_t frames, uint8_t step) {
    uint8_t* data = nullptr;
    ASSERT_EQ(render->GetBuffer(frames, &data), AUDIO_S_OK);
    // A float stereo frame is 8 bytes. Values wrap at 256, and the checks on the sink's bytes
    // repeat the same cast.
    for (uint32_t i = 0; i < frames * 8; ++i)
        data[i] = uint8_t(i * step);
    ASSERT_EQ(render->ReleaseBuffer(frames, 0), AUDIO_S_OK);
}

} // namespace

TEST(AudioWasapi, EnumeratorListsDefaultsIdentifiersAndNames) {
    Bench bench;
    std::unique_ptr<AudioDeviceEnumerator> enumerator;
    // The count of 1 makes only the next creation fail; the second one below has to succeed.
    AudioFaultSet("CoCreateInstance", AUDIO_E_FAIL, 1);
    EXPECT_EQ(AudioDeviceEnumerator::Create(&enumerator), AUDIO_E_FAIL);
    ASSERT_EQ(AudioDeviceEnumerator::Create(&enumerator), AUDIO_S_OK);
    std::unique_ptr<AudioDevice> device;
    EXPECT_EQ(enumerator->GetDefaultAudioEndpoint(AudioDataFlow::Capture, &device),
              AUDIO_E_NOTFOUND);
    ASSERT_EQ(enumerator->GetDefaultAudioEndpoint(AudioDataFlow::Render, &device), AUDIO_S_OK);
    std::u16string id, name, friendly;
    ASSERT_EQ(device->GetId(&id), AUDIO_S_OK);
    // The prefix and its dot take 17 characters and the braced GUID 38, which makes 55.
    ASSERT_EQ(id.size(), 55u);
    EXPECT_EQ(id.substr(0, 18), u"{0.0.0.00000000}.{");
    // The GUID's digits start at index 18. Eight of them put the first dash at 26, and three
    // groups of four with their dashes put the last one at 41.
    EXPECT_EQ(id[26], u'-');
    EXPECT_EQ(id[41], u'-');
    ASSERT_EQ(device->GetProperty(AUDIO_PKEY_DEVICE_DESC, &name), AUDIO_S_OK);
    ASSERT_EQ(device->GetProperty(AUDIO_PKEY_INTERFACE_FRIENDLY_NAME, &friendly), AUDIO_S_OK);
    EXPECT_EQ(name, u"Speakers");
    EXPECT_EQ(friendly, u"Test Audio");
    std::vector<AudioDevice> all;
    ASSERT_EQ(enumerator->EnumAudioEndpoints(AudioDataFlow::All, &all), AUDIO_S_OK);
    ASSERT_EQ(all.size(), 2u);
    AudioDataFlow flow;
    // The microphone was added after the speakers, so it is the second entry.
    ASSERT_EQ(all[1].GetDataFlow(&flow), AUDIO_S_OK);
    EXPECT_EQ(flow, AudioDataFlow::Capture);
    std::unique_ptr<AudioDevice> again;
    // The identifier has to lead back to the endpoint it came from, which the entry's own id
    // proves.
    ASSERT_EQ(enumerator->GetDevice(id, &again), AUDIO_S_OK);
    EXPECT_EQ(again->Entry().id, bench.speakers);
}

TEST(AudioWasapi, RenderBufferPlaysByTheClockAndRefusesMoreThanItsRoom) {
    Bench bench;
    AudioDevice device([&] {
        AudioEndpointEntry entry;
        AudioEndpointFind(bench.speakers, &entry);
        return entry;
    }());
    AudioClient* raw = nullptr;
    ASSERT_EQ(device.ActivateClient(&raw), AUDIO_S_OK);
    std::unique_ptr<AudioClient> client(raw);
    AudioWaveFormat closest = {};
    // Mix-rate-only endpoint: 44.1 kHz is offered back at 48 kHz.
    EXPECT_EQ(client->IsFormatSupported(AudioShareMode::Shared, Float(2, 44100), &closest),
              AUDIO_S_FALSE);
    EXPECT_EQ(closest.samplesPerSec, 48000u);
    EXPECT_EQ(client->Initialize(AudioShareMode::Shared, 0, 200000, 0, Float(2, 44100), nullptr),
              AUDIO_E_UNSUPPORTED_FORMAT);
    // The duration counts units of 100 ns: 200000 is 20 ms, or 960 frames at 48 kHz.
    ASSERT_EQ(client->Initialize(AudioShareMode::Shared, 0, 200000, 0, Float(2, 48000), nullptr),
              AUDIO_S_OK);
    uint32_t size = 0, padding = 0;
    ASSERT_EQ(client->GetBufferSize(&size), AUDIO_S_OK);
    EXPECT_EQ(size, 960u);
    AudioRenderClient* render = nullptr;
    AudioClock* clock = nullptr;
    ASSERT_EQ(client->GetRenderClient(&render), AUDIO_S_OK);
    ASSERT_EQ(client->GetClock(&clock), AUDIO_S_OK);
    uint8_t* data = nullptr;
    // One frame more than the empty buffer holds. The refusal must leave no buffer pending, as the
    // next write starts with its own GetBuffer.
    EXPECT_EQ(render->GetBuffer(961, &data), AUDIO_E_BUFFER_TOO_LARGE);
    WritePattern(render, 480, 7);
    ASSERT_EQ(client->Start(), AUDIO_S_OK);
    // 5 ms are 240 frames, so 240 of the 480 written remain.
    AudioClockAdvance(5);
    ASSERT_EQ(client->GetCurrentPadding(&padding), AUDIO_S_OK);
    EXPECT_EQ(padding, 240u);
    uint64_t position = 0, frequency = 0;
    ASSERT_EQ(clock->GetPosition(&position, nullptr), AUDIO_S_OK);
    ASSERT_EQ(clock->GetFrequency(&frequency), AUDIO_S_OK);
    // Position is in units of the clock's frequency, so it is scaled to frames before it is
    // compared.
    EXPECT_EQ(position * 48000 / frequency, 240u);
    AudioClockAdvance(20); // runs dry: only what was written plays
    ASSERT_EQ(client->GetCurrentPadding(&padding), AUDIO_S_OK);
    EXPECT_EQ(padding, 0u);
    ASSERT_EQ(clock->GetPosition(&position, nullptr), AUDIO_S_OK);
    // 25 ms have passed in all, or 1200 frames, though only 480 were written: the position counts
    // dry time too.
    EXPECT_EQ(position * 48000 / frequency, 1200u) << "the position stood still while dry";
    const std::vector<uint8_t> played = bench.sink->Bytes();
    ASSERT_EQ(played.size(), 480u * 8);
    for (uint32_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], uint8_t(i * 7));
    // The client outlives its endpoint here. Its calls must then report the loss instead of giving
    // stale numbers.
    AudioEndpointRemove(bench.speakers);
    EXPECT_EQ(client->GetCurrentPadding(&padding), AUDIO_E_DEVICE_INVALIDATED);
    EXPECT_EQ(render->GetBuffer(1, &data), AUDIO_E_DEVICE_INVALIDATED);
}

TEST(AudioWasapi, CaptureHandsOutTenMillisecondPacketsOfTheSignal) {
    Bench bench;
    std::unique_ptr<AudioClient> client = Activate(bench.mic);
    ASSERT_TRUE(client);
    AudioWaveFormat format = Float(2, 48000);
    // Turns the float format into 16-bit PCM, where a stereo frame takes 4 bytes instead of 8.
    format.subFormat = AUDIO_SUBTYPE_PCM;
    format.bitsPerSample = format.validBits = 16;
    format.blockAlign = 4;
    ASSERT_EQ(client->Initialize(AudioShareMode::Shared, 0, 5000000, 0, format, nullptr),
              AUDIO_S_OK);
    AudioCaptureClient* capture = nullptr;
    ASSERT_EQ(client->GetCaptureClient(&capture), AUDIO_S_OK);
    ASSERT_EQ(client->Start(), AUDIO_S_OK);
    uint32_t next = 0;
    // 9 ms are 432 frames, short of a 480-frame packet, so nothing is offered yet. At 20 ms there
    // are 960 frames, which is two packets.
    AudioClockAdvance(9);
    ASSERT_EQ(capture->GetNextPacketSize(&next), AUDIO_S_OK);
    EXPECT_EQ(next, 0u);
    AudioClockAdvance(11);
    ASSERT_EQ(capture->GetNextPacketSize(&next), AUDIO_S_OK);
    ASSERT_EQ(next, 480u);
    for (uint64_t first : {uint64_t(0), uint64_t(480)}) {
        uint8_t* data = nullptr;
        uint32_t frames = 0;
        ASSERT_EQ(capture->GetBuffer(&data, &frames, nullptr), AUDIO_S_OK);
        ASSERT_EQ(frames, 480u);
        int16_t right = 0;
        // Frame 10 starts at byte 40 and its right sample lies 2 bytes further. In the second
        // packet the same place must hold frame 490 of the signal, so the packets join without a
        // gap.
        std::memcpy(&right, data + 4 * 10 + 2, 2);
        EXPECT_EQ(right, AudioCaptureSample(first + 10, 1));
        // The release is what lets the next round see the following packet.
        ASSERT_EQ(capture->ReleaseBuffer(frames), AUDIO_S_OK);
    }
    ASSERT_EQ(capture->GetNextPacketSize(&next), AUDIO_S_OK);
    EXPECT_EQ(next, 0u);
}

// A card's sink holds frames in its own queue: the buffer drains no faster than that queue
// takes them, and the clock's position is what the listener has heard.
TEST(AudioWasapi, RenderFollowsTheQueueOfTheCardBehindItsSink) {
    Bench bench;
    std::unique_ptr<AudioClient> client = Activate(bench.speakers);
    ASSERT_TRUE(client);
    ASSERT_EQ(client->Initialize(AudioShareMode::Shared, 0, 200000, 0, Float(2, 48000), nullptr),
              AUDIO_S_OK);
    AudioRenderClient* render = nullptr;
    AudioClock* clock = nullptr;
    ASSERT_EQ(client->GetRenderClient(&render), AUDIO_S_OK);
    ASSERT_EQ(client->GetClock(&clock), AUDIO_S_OK);
    WritePattern(render, 960, 3);
    uint64_t frequency = 0;
    ASSERT_EQ(clock->GetFrequency(&frequency), AUDIO_S_OK);
    // Gives the position in frames. The lambdas use EXPECT because ASSERT returns without a value,
    // which a function with a result cannot do.
    const auto heard = [&] {
        uint64_t position = 0;
        EXPECT_EQ(clock->GetPosition(&position, nullptr), AUDIO_S_OK);
        return position * 48000 / frequency;
    };
    const auto padding = [&] {
        uint32_t frames = 0;
        EXPECT_EQ(client->GetCurrentPadding(&frames), AUDIO_S_OK);
        return frames;
    };
    ASSERT_EQ(client->Start(), AUDIO_S_OK);

    // The first number is what the card still holds, the second the room left in its queue.
    bench.sink->SetQueue(0, 100); // the card has room for 100 frames only
    // 480 frames fall due but only 100 fit, so 960 - 100 = 860 stay in the buffer.
    AudioClockAdvance(10);
    EXPECT_EQ(padding(), 860u) << "the buffer drained by the clock past the card's room";
    EXPECT_EQ(bench.sink->Frames(), 100u);
    EXPECT_EQ(heard(), 0u) << "the 100 frames are still in the card's queue";

    bench.sink->SetQueue(50, 1000); // the card played all but 50
    // 5 ms bring 240 frames, and 860 - 240 = 620. The 380 frames that found no room earlier are
    // not made up for, although there is room now.
    AudioClockAdvance(5);
    EXPECT_EQ(padding(), 620u);
    EXPECT_EQ(heard(), 340u - 290u) << "handed 340, the card holds 50 + 240";

    // The card now claims 400 frames while only 340 were ever handed over. A plain subtraction
    // would fall below zero, so the position has to stay at 50.
    bench.sink->SetQueue(400, 0); // restarted behind a cushion of silence, and full
    AudioClockAdvance(1);
    EXPECT_EQ(heard(), 50u) << "the position moved back";
    EXPECT_EQ(padding(), 620u);
    const std::vector<uint8_t> played = bench.sink->Bytes();
    ASSERT_EQ(played.size(), 340u * 8);
    // The pattern runs on across both handovers, so a frame lost or repeated between them would
    // break it.
    for (uint32_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], uint8_t(i * 3)) << "byte " << i << " left the buffer out of order";
}
