/*
 * Drives the DirectSound face end to end without a sound card and checks what reaches the
 * listener. The fixture routes the default playback endpoint into a capturing sink and puts the
 * audio clock under manual control, so nothing is mixed until a test advances the time. Tests
 * create buffers, set their controls, play them and step the clock, then compare the sink's last
 * frame, the buffer status or the byte cursors with values worked out by hand. The endpoint list,
 * the clock and the hardware description are global, so the fixture sets them before it creates a
 * device and resets the clock and hardware afterwards.
 */
#include "platform/audio/audiodsound.h"

#include "platform/audio/audioendpoint.h"
#include "platform/audio/audiofault.h"
#include "platform/audio/audiotimer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct DsFace {
    std::shared_ptr<AudioCaptureSink> sink = std::make_shared<AudioCaptureSink>();
    AudioDsDevice* device = nullptr;
    explicit DsFace(const AudioDsHardware& card = {}) {
        AudioEndpointsUseTest();
        AudioFaultClear();
        AudioClockSetManual(true, 1000);
        // Must come before the device is created, since a hardware description applies only to
        // devices made after it.
        AudioDsSetHardware(card);
        const uint32_t id = AudioEndpointAddDevice(
            {AudioEndpointKind::Playback, "Speakers", "Test", 44100, 2, false}, sink);
        AudioEndpointSetDefault(AudioEndpointKind::Playback, id);
        EXPECT_EQ(AudioDsCreate8(nullptr, &device, nullptr), AUDIO_DS_OK);
        EXPECT_EQ(device->SetCooperativeLevel(nullptr, AUDIO_DSSCL_PRIORITY), AUDIO_DS_OK);
    }
    ~DsFace() {
        // The device goes first, while the clock is still manual, because its timer plays buffers
        // by that clock for as long as it lives.
        delete device;
        AudioDsSetHardware({});
        AudioClockSetManual(false, 0);
    }
    // A mono 16-bit buffer of 0.1 s holding one value.
    AudioDsBuffer* Constant(uint32_t flags, int16_t value) {
        static const AudioWaveFormat mono = {AUDIO_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0, 0, 0, {}};
        AudioDsBuffer* buffer = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer({36, flags, 8820, &mono, {}}, &buffer), AUDIO_DS_OK);
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t l1 = 0, l2 = 0;
        // Locking the full length from offset 0 does not wrap, so the first pointer covers the
        // whole buffer and the second piece needs no filling.
        EXPECT_EQ(buffer->Lock(0, 8820, &p1, &l1, &p2, &l2, 0), AUDIO_DS_OK);
        std::vector<int16_t> samples(l1 / 2, value);
        std::memcpy(p1, samples.data(), l1);
        buffer->Unlock(p1, l1, p2, l2);
        return buffer;
    }
    // The last stereo frame the sink received.
    void LastFrame(int16_t* left, int16_t* right) const {
        // Frames are interleaved 16-bit stereo, so the left sample is four bytes from the end and
        // the right one two. If the sink holds less than a frame, the assertion leaves only this
        // helper and the caller keeps its initial values.
        const std::vector<uint8_t> bytes = sink->Bytes();
        ASSERT_GE(bytes.size(), 4u);
        std::memcpy(left, &bytes[bytes.size() - 4], 2);
        std::memcpy(right, &bytes[bytes.size() - 2], 2);
    }
};

// Volume, pan and frequency can be changed only on a buffer created with the matching control
// flag.
constexpr uint32_t CONTROLS =
    AUDIO_DSBCAPS_CTRLVOLUME | AUDIO_DSBCAPS_CTRLPAN | AUDIO_DSBCAPS_CTRLFREQUENCY;

} // namespace

TEST(AudioDsFace, SecondaryBuffersMixWithVolumeAndPanInMillibels) {
    struct Case {
        int32_t volume, pan;
        int16_t left, right;
    };
    // 0x1000 at -2000 mB is a tenth; a pan of -10000 silences the right side.
    const Case cases[] = {{0, 0, 0x1000, 0x1000},
                          {-2000, 0, 409, 409},
                          {0, -10000, 0x1000, 0},
                          {0, 2000, 409, 0x1000}};
    // Each case gets a new face and sink, so the last frame cannot come from an earlier case.
    for (const Case& c : cases) {
        DsFace face;
        AudioDsBuffer* buffer = face.Constant(CONTROLS, 0x1000);
        ASSERT_EQ(buffer->SetVolume(c.volume), AUDIO_DS_OK);
        ASSERT_EQ(buffer->SetPan(c.pan), AUDIO_DS_OK);
        ASSERT_EQ(buffer->Play(0, 0, AUDIO_DSBPLAY_LOOPING), AUDIO_DS_OK);
        AudioClockAdvance(30);
        int16_t left = 0, right = 0;
        face.LastFrame(&left, &right);
        // 0x1000 is 4096 and a tenth of it is 409.6, so a tolerance of 1 accepts either rounding.
        EXPECT_NEAR(left, c.left, 1) << c.volume << " " << c.pan;
        EXPECT_NEAR(right, c.right, 1) << c.volume << " " << c.pan;
        delete buffer;
    }
}

TEST(AudioDsFace, OneShotsEndLoopsWrapAndDuplicatesShareTheData) {
    DsFace face;
    AudioDsBuffer* buffer = face.Constant(CONTROLS, 0x100);
    AudioDsBuffer* copy = nullptr;
    ASSERT_EQ(face.device->DuplicateSoundBuffer(buffer, &copy), AUDIO_DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, 0), AUDIO_DS_OK);
    ASSERT_EQ(copy->Play(0, 0, AUDIO_DSBPLAY_LOOPING), AUDIO_DS_OK);
    // 150 ms outlasts the 100 ms of data, which ends the one-shot and takes the loop into its
    // second round.
    AudioClockAdvance(150);
    uint32_t status = 0, copyStatus = 0;
    buffer->GetStatus(&status);
    copy->GetStatus(&copyStatus);
    EXPECT_EQ(status & AUDIO_DSBSTATUS_PLAYING, 0u) << "100 ms of data played once";
    EXPECT_EQ(copyStatus, AUDIO_DSBSTATUS_PLAYING | AUDIO_DSBSTATUS_LOOPING);
    uint32_t play = 0, write = 0;
    ASSERT_EQ(copy->GetCurrentPosition(&play, &write), AUDIO_DS_OK);
    // Cursors count bytes: 150 ms is 6615 frames, less the 4410 of one round leaves 2205, at 2
    // bytes each.
    EXPECT_EQ(play, 2u * 2205) << "150 ms wraps to 50 ms";
    EXPECT_EQ(write, play + 2u * 441) << "10 ms ahead";
    void *p1 = nullptr, *p2 = nullptr;
    uint32_t l1 = 0, l2 = 0;
    ASSERT_EQ(buffer->Lock(0, 8820, &p1, &l1, &p2, &l2, 0), AUDIO_DS_OK);
    std::vector<int16_t> louder(l1 / 2, 0x200);
    // Written through the original, which has already ended, so the level heard afterwards comes
    // from the looping duplicate alone.
    std::memcpy(p1, louder.data(), l1);
    buffer->Unlock(p1, l1, p2, l2);
    AudioClockAdvance(20);
    int16_t left = 0, right = 0;
    face.LastFrame(&left, &right);
    EXPECT_EQ(left, 0x200) << "the duplicate plays the original's data";
    delete copy;
    delete buffer;
}

TEST(AudioDsFace, ThreeDBuffersAttenuateAndPanByDistanceAfterTheCommit) {
    DsFace face;
    const AudioDsBufferDesc primaryDesc = {
        36, AUDIO_DSBCAPS_PRIMARYBUFFER | AUDIO_DSBCAPS_CTRL3D, 0, nullptr, {}};
    AudioDsBuffer* primary = nullptr;
    ASSERT_EQ(face.device->CreateSoundBuffer(primaryDesc, &primary), AUDIO_DS_OK);
    AudioDs3DListener* listener = nullptr;
    ASSERT_EQ(primary->QueryListener(&listener), AUDIO_DS_OK);
    AudioDsBuffer* buffer = face.Constant(AUDIO_DSBCAPS_CTRL3D | AUDIO_DSBCAPS_CTRLVOLUME, 0x1000);
    AudioDs3DBuffer* placed = nullptr;
    ASSERT_EQ(buffer->Query3D(&placed), AUDIO_DS_OK);
    // Deferred, so the new position waits for the listener's commit and the first 20 ms play at
    // full level from the default position.
    ASSERT_EQ(placed->SetPosition(10, 0, 0, AUDIO_DS3D_DEFERRED), AUDIO_DS_OK);
    ASSERT_EQ(buffer->Play(0, 0, AUDIO_DSBPLAY_LOOPING), AUDIO_DS_OK);
    AudioClockAdvance(20);
    int16_t left = 0, right = 0;
    face.LastFrame(&left, &right);
    EXPECT_EQ(left, 0x1000) << "nothing moves before the commit";
    // The listener comes from the primary buffer, yet its commit also applies settings deferred on
    // other buffers of the device.
    ASSERT_EQ(listener->CommitDeferredSettings(), AUDIO_DS_OK);
    AudioClockAdvance(20);
    face.LastFrame(&left, &right);
    // At 10 units with a minimum distance of 1: a tenth, all on the right.
    EXPECT_EQ(left, 0);
    EXPECT_NEAR(right, 0x1000 / 10, 1);
    // The 3-D interface and the listener belong to their buffers and go with them, so only the
    // buffers are deleted.
    delete buffer;
    delete primary;
}

TEST(AudioDsFace, HardwareBuffersStopAtTheCardsFreeCount) {
    AudioDsHardware card;
    card.free2D = 1;
    DsFace face(card);
    const AudioWaveFormat mono = {AUDIO_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0, 0, 0, {}};
    const AudioDsBufferDesc hardware = {36, AUDIO_DSBCAPS_LOCHARDWARE, 16, &mono, {}};
    AudioDsBuffer* first = nullptr;
    AudioDsBuffer* second = nullptr;
    ASSERT_EQ(face.device->CreateSoundBuffer(hardware, &first), AUDIO_DS_OK);
    // The first buffer still holds the card's only free 2-D voice.
    EXPECT_EQ(face.device->CreateSoundBuffer(hardware, &second), AUDIO_DSERR_ALLOCATED);
    const AudioDsBufferDesc old = {20, 0, 16, &mono, {}};
    AudioDsDevice* version3 = nullptr;
    ASSERT_EQ(AudioDsCreate(nullptr, &version3, nullptr), AUDIO_DS_OK);
    version3->SetCooperativeLevel(nullptr, AUDIO_DSSCL_NORMAL);
    EXPECT_EQ(version3->CreateSoundBuffer({36, 0, 16, &mono, {}}, &second),
              AUDIO_DSERR_INVALIDPARAM)
        << "a version 3 device takes only the 20-byte description";
    ASSERT_EQ(version3->CreateSoundBuffer(old, &second), AUDIO_DS_OK);
    delete second;
    delete version3;
    delete first;
}

// A card's sink holds frames in its own queue: the buffers play no faster than that queue
// takes the mix, and the play cursor trails the mix by what the card still holds.
TEST(AudioDsFace, PlayCursorFollowsTheQueueOfTheCardBehindItsSink) {
    DsFace face;
    // Declared after the face, so it is destroyed before the face deletes the device.
    std::unique_ptr<AudioDsBuffer> buffer(face.Constant(CONTROLS, 1000));
    face.sink->SetQueue(0, 300); // the card has room for 300 frames only
    ASSERT_EQ(buffer->Play(0, 0, AUDIO_DSBPLAY_LOOPING), AUDIO_DS_OK);
    // The clock allows 1323 frames in 30 ms, but the sink has room for only 300.
    AudioClockAdvance(30);
    // Starts at 1 so that the expected 0 proves the call wrote the cursor.
    uint32_t play = 1, write = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), AUDIO_DS_OK);
    EXPECT_EQ(face.sink->Frames(), 300u) << "the mix ran by the clock past the card's room";
    EXPECT_EQ(play, 0u) << "the 300 frames are still in the card's queue";
    const uint32_t ahead = 44100 * AUDIO_DS_WRITE_AHEAD_MS / 1000;
    EXPECT_EQ(write, (300u + ahead) * 2) << "the write cursor is ahead of the mix, not the ear";

    face.sink->SetQueue(100, 5000); // the card played all but 100
    // Another 10 ms mixes 441 frames, which brings the total to 741 and joins the 100 still
    // queued.
    AudioClockAdvance(10);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), AUDIO_DS_OK);
    EXPECT_EQ(face.sink->Frames(), 741u);
    EXPECT_EQ(play, (741u - 541u) * 2) << "mixed 741, the card holds 100 + 441";
    EXPECT_EQ(write, (741u + ahead) * 2);

    // With no room the mix stays at 741, and subtracting 700 queued frames would put the play
    // cursor at frame 41. It has already reported frame 200, so it must hold there until the card
    // catches up.
    face.sink->SetQueue(700, 0); // restarted behind a cushion of silence, and full
    AudioClockAdvance(10);
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), AUDIO_DS_OK);
    EXPECT_EQ(play, 200u * 2) << "the play cursor moved back";
}
