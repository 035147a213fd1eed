/*
 * Exercises wave output and input on invented endpoints with a clock that moves only when told to.
 * The output tests queue an endless header, move the clock, ask for the position, which is what
 * makes the device play, and compare the sink's bytes with the ring. The input test queues three
 * headers and lets the timer's pass fill them, while a callback records what comes back.
 * Endpoints, faults and clock belong to the whole process, so every test sets up its endpoints and
 * clock before it opens a device.
 */
#include "platform/audio/audiowinmm.h"

#include "platform/audio/audioendpoint.h"
#include "platform/audio/audiofault.h"
#include "platform/audio/audiotimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

AudioWaveFormat Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
    AudioWaveFormat format = {};
    format.formatTag = AUDIO_FORMAT_PCM;
    format.channels = channels;
    format.samplesPerSec = rate;
    format.bitsPerSample = bits;
    // 16 bits in stereo make 4 bytes a frame, in mono 2.
    format.blockAlign = uint16_t(bits / 8 * channels);
    format.avgBytesPerSec = format.blockAlign * rate;
    return format;
}

struct WaveOutBench {
    std::shared_ptr<AudioCaptureSink> sink = std::make_shared<AudioCaptureSink>();
    uint32_t id = 0;
    WaveOutBench() {
        AudioEndpointsUseTest();
        AudioFaultClear();
        // Starting at 5000 rather than 0 shows that positions count from the first write and not
        // from the clock's zero.
        AudioClockSetManual(true, 5000);
        id = AudioEndpointAddDevice(
            {AudioEndpointKind::Playback, "Speakers", "Test", 48000, 2, false}, sink);
        AudioEndpointSetDefault(AudioEndpointKind::Playback, id);
    }
    ~WaveOutBench() {
        AudioFaultClear();
        AudioClockSetManual(false, 0);
    }
};

} // namespace

TEST(AudioWaveOut, LoopingHeaderPlaysTheRingOverAndOverBy64BitBytes) {
    WaveOutBench bench;
    AudioWaveOut* out = nullptr;
    const AudioWaveFormat format = Pcm(2, 48000, 16);
    ASSERT_EQ(AudioWaveOutOpen(&out, AUDIO_WAVE_MAPPER, &format), AUDIO_MM_OK);
    // The ring is 1920 bytes, not a multiple of 256, so the byte pattern jumps at the seam and a
    // wrong wrap shows.
    std::vector<uint8_t> ring(480 * 4); // 10 ms
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i] = uint8_t(i);
    AudioWaveHeader header = {
        ring.data(), uint32_t(ring.size()), 0, 0, AUDIO_WHDR_BEGINLOOP | AUDIO_WHDR_ENDLOOP,
        0xFFFFFFFF};
    // Refused because the header is not prepared; it must not enter the queue.
    EXPECT_EQ(AudioWaveOutWrite(out, &header), AUDIO_WAVERR_UNPREPARED);
    ASSERT_EQ(AudioWaveOutPrepareHeader(out, &header), AUDIO_MM_OK);
    ASSERT_EQ(AudioWaveOutWrite(out, &header), AUDIO_MM_OK);
    // 25 ms are 1200 frames, two and a half turns of the ring.
    AudioClockAdvance(25);
    uint64_t bytes = 0;
    ASSERT_EQ(AudioWaveOutGetPosition(out, &bytes), AUDIO_MM_OK);
    EXPECT_EQ(bytes, 1200u * 4);
    const std::vector<uint8_t> played = bench.sink->Bytes();
    ASSERT_EQ(played.size(), 1200u * 4);
    for (size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], ring[i % ring.size()]) << "byte " << i << " is not the ring's";
    // An endless header does not finish by itself, so only the reset can mark it done.
    EXPECT_EQ(AudioWaveOutReset(out), AUDIO_MM_OK);
    EXPECT_TRUE(header.flags & AUDIO_WHDR_DONE);
    ASSERT_EQ(AudioWaveOutGetPosition(out, &bytes), AUDIO_MM_OK);
    EXPECT_EQ(bytes, 0u);
    AudioWaveOutClose(out);
    // 50 minutes on a null sink: a 32-bit count of bits would have wrapped.
    AudioWaveOut* quiet = nullptr;
    AudioEndpointAdd(AudioEndpointKind::Playback, "Quiet");
    // Number 1 is the endpoint just added, behind the speakers at 0.
    ASSERT_EQ(AudioWaveOutOpen(&quiet, 1, &format), AUDIO_MM_OK);
    AudioWaveHeader loop = header;
    // The copy took over the DONE and PREPARED flags of the first header, so they are cleared and
    // the copy is prepared anew.
    loop.flags = AUDIO_WHDR_BEGINLOOP | AUDIO_WHDR_ENDLOOP;
    AudioWaveOutPrepareHeader(quiet, &loop);
    ASSERT_EQ(AudioWaveOutWrite(quiet, &loop), AUDIO_MM_OK);
    // 144,000,000 frames make 576,000,000 bytes, or 4,608,000,000 bits, which is above the 32-bit
    // limit of 4,294,967,296. A single look has to go round the ring 300,000 times.
    AudioClockAdvance(50 * 60 * 1000);
    ASSERT_EQ(AudioWaveOutGetPosition(quiet, &bytes), AUDIO_MM_OK);
    EXPECT_EQ(bytes, uint64_t(48000) * 50 * 60 * 4);
    AudioWaveOutClose(quiet);
}

TEST(AudioWaveOut, OpenRefusesFormatsInjectedFaultsAndLostDevices) {
    WaveOutBench bench;
    AudioWaveOut* out = nullptr;
    const AudioWaveFormat stereo = Pcm(2, 48000, 16);
    AudioWaveFormat sixPcm = Pcm(6, 48000, 16); // tag 1 is for at most two channels
    EXPECT_EQ(AudioWaveOutOpen(&out, 0, &sixPcm), AUDIO_WAVERR_BADFORMAT);
    // With one endpoint listed, 0 is the only valid number.
    EXPECT_EQ(AudioWaveOutOpen(&out, 1, &stereo), AUDIO_MM_BADDEVICEID);
    // Set for one call: the next open fails with this code and the one after it succeeds.
    AudioFaultSet("waveOutOpen", AUDIO_MM_ALLOCATED, 1);
    EXPECT_EQ(AudioWaveOutOpen(&out, 0, &stereo), AUDIO_MM_ALLOCATED);
    ASSERT_EQ(AudioWaveOutOpen(&out, 0, &stereo), AUDIO_MM_OK);
    AudioWaveOutCaps caps;
    ASSERT_EQ(AudioWaveOutGetDevCaps(0, &caps), AUDIO_MM_OK);
    EXPECT_STREQ(caps.productName, "Speakers");
    // The open handle remains valid without its endpoint. It reports the loss and still has to be
    // closed.
    AudioEndpointRemove(bench.id);
    uint64_t bytes = 0;
    EXPECT_EQ(AudioWaveOutGetPosition(out, &bytes), AUDIO_MM_NODRIVER);
    AudioWaveOutClose(out);
}

namespace {

// Must outlive the device, since closing still calls back into it.
struct Recorder {
    std::atomic<int> data{0};
    std::vector<AudioWaveHeader*> done;
};

void OnWaveIn(AudioWaveIn*, uint32_t message, void* instance, AudioWaveHeader* header) {
    Recorder* recorder = static_cast<Recorder*>(instance);
    // The open and close messages carry a null header and are not counted.
    if (message != AUDIO_WIM_DATA)
        return;
    // The header is stored before the counter goes up, so whoever reads a count of 2 finds both
    // entries in place.
    recorder->done.push_back(header);
    recorder->data.fetch_add(1);
}

} // namespace

TEST(AudioWaveIn, DriverThreadFillsQueuedHeadersWithTheSignalInOrder) {
    AudioEndpointsUseTest();
    AudioClockSetManual(true, 100);
    AudioEndpointAddDevice({AudioEndpointKind::Capture, "Microphone", "Test", 44100, 1, false},
                           AudioNullSinkCreate());
    AudioWaveIn* in = nullptr;
    Recorder recorder;
    const AudioWaveFormat format = Pcm(1, 44100, 16);
    ASSERT_EQ(AudioWaveInOpen(&in, 0, &format, OnWaveIn, &recorder), AUDIO_MM_OK);
    // Each 440-byte part holds 220 mono frames, and the parts lie side by side so the signal can
    // be checked across them.
    std::vector<uint8_t> buffers(3 * 440);
    AudioWaveHeader headers[3];
    for (int i = 0; i < 3; ++i) {
        headers[i] = {buffers.data() + i * 440, 440, 0, uintptr_t(i), 0, 0};
        ASSERT_EQ(AudioWaveInPrepareHeader(in, &headers[i]), AUDIO_MM_OK);
        ASSERT_EQ(AudioWaveInAddBuffer(in, &headers[i]), AUDIO_MM_OK);
    }
    ASSERT_EQ(AudioWaveInStart(in), AUDIO_MM_OK);
    AudioClockAdvance(10); // 441 frames: two headers of 220 and one frame of the third
    // Read right after the clock moves, so the test counts on the passes being finished by then.
    ASSERT_EQ(recorder.data.load(), 2);
    EXPECT_EQ(recorder.done[0], &headers[0]);
    EXPECT_EQ(recorder.done[1], &headers[1]);
    for (int frame = 0; frame < 440; ++frame) {
        // Samples are stored low byte first.
        const int16_t v = int16_t(buffers[size_t(frame) * 2] | buffers[size_t(frame) * 2 + 1] << 8);
        ASSERT_EQ(v, AudioCaptureSample(uint64_t(frame), 0)) << "frame " << frame;
    }
    // 441 - 440 leaves one frame, which is 2 bytes.
    EXPECT_EQ(headers[2].bytesRecorded, 2u);
    AudioWaveInClose(in); // hands back the partial third header
    EXPECT_EQ(recorder.data.load(), 3);
    AudioClockSetManual(false, 0);
}

// A card's sink holds frames in its own queue: the looping header plays no faster than that
// queue takes it, and the byte position is what the listener has heard.
TEST(AudioWaveOut, PositionFollowsTheQueueOfTheCardBehindItsSink) {
    WaveOutBench bench;
    AudioWaveOut* out = nullptr;
    const AudioWaveFormat format = Pcm(2, 48000, 16);
    ASSERT_EQ(AudioWaveOutOpen(&out, AUDIO_WAVE_MAPPER, &format), AUDIO_MM_OK);
    std::vector<uint8_t> ring(480 * 4);
    for (size_t i = 0; i < ring.size(); ++i)
        ring[i] = uint8_t(i * 5);
    AudioWaveHeader header = {
        ring.data(), uint32_t(ring.size()), 0, 0, AUDIO_WHDR_BEGINLOOP | AUDIO_WHDR_ENDLOOP,
        0xFFFFFFFF};
    ASSERT_EQ(AudioWaveOutPrepareHeader(out, &header), AUDIO_MM_OK);
    bench.sink->SetQueue(0, 200); // the card has room for 200 frames only
    ASSERT_EQ(AudioWaveOutWrite(out, &header), AUDIO_MM_OK);
    // Starts at 1 so that the zero expected below must have been written by the call.
    uint64_t bytes = 1;
    // 1200 frames fall due, but the card takes 200 and the other 1000 are not made up for later.
    AudioClockAdvance(25);
    ASSERT_EQ(AudioWaveOutGetPosition(out, &bytes), AUDIO_MM_OK);
    EXPECT_EQ(bench.sink->Frames(), 200u) << "the ring played by the clock past the card's room";
    EXPECT_EQ(bytes, 0u) << "the 200 frames are still in the card's queue";

    bench.sink->SetQueue(50, 1000); // the card played all but 50
    // 480 more frames fit, which makes 680 handed over. The card holds 530 of them, so 150 have
    // been heard.
    AudioClockAdvance(10);
    ASSERT_EQ(AudioWaveOutGetPosition(out, &bytes), AUDIO_MM_OK);
    EXPECT_EQ(bench.sink->Frames(), 680u);
    EXPECT_EQ(bytes, (680u - 530u) * 4) << "handed 680, the card holds 50 + 480";

    // The card claims 900 frames, more than the 680 it was given, so the position must hold at 150
    // instead of dropping.
    bench.sink->SetQueue(900, 0); // restarted behind a cushion of silence, and full
    AudioClockAdvance(1);
    ASSERT_EQ(AudioWaveOutGetPosition(out, &bytes), AUDIO_MM_OK);
    EXPECT_EQ(bytes, 150u * 4) << "the position moved back";
    const std::vector<uint8_t> played = bench.sink->Bytes();
    // The second handover starts at frame 200 of the ring and passes its end at 480, so this
    // checks both the resume point and the seam.
    for (size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], ring[i % ring.size()]) << "byte " << i << " is not the ring's";
    AudioWaveOutReset(out);
    AudioWaveOutClose(out);
}
