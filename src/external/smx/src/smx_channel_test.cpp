/*
 * Plays sounds and a generator unit through a small system and compares handles, connection
 * levels, mixed frames and callbacks with values worked out by hand. Most cases build a PlayRig,
 * start a sample, then turn the returned handle into a channel to drive it. Mixing moves the play
 * position, while a later updateChannels call fires the callbacks and frees ended channels, so the
 * order of these two calls matters. The callback helpers record into globals, which the tests
 * reset before they mix.
 */
#include "external/smx/src/smx_channel.h"

#include "external/smx/src/smx_channel_software.h"
#include "external/smx/src/smx_channeltest.h"
#include "external/smx/src/smx_dspconnection.h"
#include "external/smx/src/smx_dsptest.h"
#include "external/smx/src/smx_group.h"

#include <gtest/gtest.h>

#include <cmath>

// Its own namespace, so batch-compiled test files never share helper names.
namespace smx_channel_test {

using namespace Smx;

namespace {

// The cast is unchecked: it needs a channel that still holds a voice, and one that is a software
// voice. A stopped channel has none, so call this only between play and stop.
SoftwareChannel* SoftwareVoice(ChannelI* channel) {
    return static_cast<SoftwareChannel*>(channel->m_voices[0]);
}

// Reads the level the connection is heading for, not the ramped one, so a pan can be checked
// without mixing a block first. The row is the output speaker and the column the source channel.
float TargetLevel(ChannelI* channel, int row, int column) {
    return SoftwareVoice(channel)->groupConnection()->m_target[row][column].load();
}

// Shared by the whole process, so a test sets it to 0 before the mix that it counts.
int EndCalls = 0;
Result CountEnd(uint32_t, int type, int, void*, int) {
    EXPECT_EQ(type, CALLBACK_END);
    ++EndCalls;
    return ResultOk;
}

// Holds sync point indexes in the order they fire, so a comparison checks order and repeats as
// well as presence.
std::vector<int> SyncFired;
Result RecordSync(uint32_t, int type, int, void*, int index) {
    EXPECT_EQ(type, CALLBACK_SYNCPOINT);
    SyncFired.push_back(index);
    return ResultOk;
}

} // namespace

// A handle packs the system index in its top 4 bits, the channel index in the next 12 and a
// generation in the low 16. Stopping and replaying one slot shows how the generation tells an old
// handle from a current one.
TEST(SmxChannel, HandleGenerationsAcrossStopsAndReuse) {
    PlayRig rig(128);
    SampleSoftware* sample = MakeTestSample(rig.system, 4800);
    const uint32_t first = rig.play(sample);
    EXPECT_EQ((first >> 16) & 0xFFF, 127u) << "the first play takes the highest index";
    EXPECT_EQ(first >> 28, uint32_t(rig.system->m_index));
    const uint32_t second = rig.play(sample);
    EXPECT_EQ((second >> 16) & 0xFFF, 126u);

    ASSERT_EQ(rig.channel(first)->stop(), ResultOk);
    ChannelI* found = nullptr;
    EXPECT_EQ(rig.system->validateChannel(first, &found), ResultInvalidHandle)
        << "a handle stopped once is merely invalid";
    EXPECT_EQ(found, nullptr);
    // Preset to true and unused afterwards: what counts is the result of the call, since an idle
    // slot answers with an error.
    bool playing = true;
    uint32_t slot = 0;
    ASSERT_EQ(rig.system->getChannel(127, &slot), ResultOk);
    EXPECT_EQ(rig.channel(slot)->isPlaying(&playing), ResultChannelStolen);

    const uint32_t third = rig.play(sample);
    EXPECT_EQ((third >> 16) & 0xFFF, 127u) << "the most recently freed channel is reused first";
    // The stop moves the generation on by one and the new play by one more. The old handle is now
    // two behind, which turns its answer from invalid into stolen.
    EXPECT_EQ(third & 0xFFFF, (first & 0xFFFF) + 2);
    EXPECT_EQ(rig.system->validateChannel(first, &found), ResultChannelStolen);
    EXPECT_EQ(rig.system->validateChannel(slot, &found), ResultOk)
        << "generation 0 always reaches the slot";
    EXPECT_EQ(found, rig.channel(third));

    EXPECT_EQ(rig.system->getChannel(128, &slot), ResultInvalidParam);
    // Index 0x7FF is 2047, far past the 128 channels. The real system index is put in the top bits
    // so that only the channel index is out of range.
    EXPECT_EQ(
        rig.system->validateChannel(0x7FF0001u | (uint32_t(rig.system->m_index) << 28), &found),
        ResultInvalidHandle);
    sample->release(true);
}

TEST(SmxChannel, GenerationWrapsPastZero) {
    ChannelI channel;
    SystemI system;
    system.m_index = 3;
    channel.construct(&system, 5);
    EXPECT_EQ(channel.m_handle, 0x30050001u);
    // Places the generation at its 16-bit maximum directly, which saves 65534 plays.
    channel.m_handle = channel.m_playHandle = 0x3005FFFFu;
    channel.nextGeneration(true);
    EXPECT_EQ(channel.m_handle, 0x30050001u) << "65535 wraps to 1, never to 0";
    EXPECT_EQ(channel.m_playHandle, channel.m_handle);
    // With false only the current handle advances and the play handle keeps the previous value, so
    // the two differ by one generation.
    channel.nextGeneration(false);
    EXPECT_EQ(channel.m_handle, 0x30050002u);
    EXPECT_EQ(channel.m_playHandle, 0x30050001u);
}

TEST(SmxChannelAllocation, TablesAndStealing) {
    {
        PlayRig rig(0);
        SampleSoftware* sample = MakeTestSample(rig.system, 100);
        // A value no failed play should leave behind: reading 0 afterwards proves that the call
        // cleared it.
        uint32_t handle = 99;
        EXPECT_EQ(rig.system->playSound(-1, sample, false, &handle), ResultNoFreeChannel);
        EXPECT_EQ(handle, 0u);
        ChannelI* found = nullptr;
        EXPECT_EQ(rig.system->validateChannel(0x10000001, &found), ResultUninitialized);
        sample->release(true);
    }
    {
        PlayRig rig(4);
        SampleSoftware* sample = MakeTestSample(rig.system, 100);
        uint32_t handle = 99;
        // With 4 channels the valid indexes are 0 to 3, and -1 asks for any free one. A bad index
        // is an error rather than a request to pick another channel.
        EXPECT_EQ(rig.system->playSound(5, sample, false, &handle), ResultInvalidParam);
        EXPECT_EQ(rig.system->playSound(-1, nullptr, false, &handle), ResultInvalidParam);
        // Set by hand to stand for a sample that is still opening, so the refusal can be tested
        // without a real load.
        sample->m_openState = 1;
        EXPECT_EQ(rig.system->playSound(-1, sample, false, &handle), ResultNotReady);
        EXPECT_EQ(handle, 0u);
        sample->m_openState = 0;
        sample->release(true);
    }
    {
        PlayRig rig(2);
        SampleSoftware* sample = MakeTestSample(rig.system, 4800);
        // The two plays fill both channels, so the third must steal. It takes the slot of b, and
        // the handle of a stays valid.
        const uint32_t a = rig.play(sample);
        const uint32_t b = rig.play(sample);
        const uint32_t c = rig.play(sample);
        EXPECT_EQ((c >> 16) & 0xFFF, (b >> 16) & 0xFFF) << "the tail of the sorted list is taken";
        ChannelI* found = nullptr;
        EXPECT_EQ(rig.system->validateChannel(b, &found), ResultChannelStolen);
        EXPECT_EQ(rig.system->validateChannel(a, &found), ResultOk);
        sample->release(true);
    }
    {
        PlayRig rig(2);
        SampleSoftware* sample = MakeTestSample(rig.system, 4800);
        rig.play(sample, true);
        rig.play(sample, true);
        uint32_t handle = 0;
        EXPECT_EQ(rig.system->playSound(-1, sample, false, &handle), ResultNoFreeChannel)
            << "channels never resumed are not in the sorted list";
        sample->release(true);
    }
}

TEST(SmxChannel, SettersClampAndCheckSpeakers) {
    PlayRig rig(4, 4, 0, SPEAKERMODE_SURROUND);
    SampleSoftware* sample = MakeTestSample(rig.system, 4800);
    ChannelI* channel = rig.channel(rig.play(sample));
    channel->setVolume(1.5f);
    EXPECT_EQ(channel->m_volume, 1.0f);
    channel->setPan(-3.0f);
    EXPECT_EQ(channel->m_pan, -1.0f);
    // Covers both ends of the clamp: 7 comes down to 5 and -1 comes up to 0.
    const float mix[8] = {7, 0.5f, -1, 0, 0, 0, 0, 0};
    channel->setSpeakerMix(mix);
    EXPECT_EQ(channel->m_speakerMix[0], 5.0f);
    EXPECT_EQ(channel->m_speakerMix[2], 0.0f);
    const float levels[1] = {1.0f};
    EXPECT_EQ(channel->setSpeakerLevels(3, levels, 1), ResultInvalidSpeaker)
        << "mode 4 has no low-frequency speaker";
    // The array holds one value, so the count of 7 has to be refused before any level is read.
    EXPECT_EQ(channel->setSpeakerLevels(0, levels, 7), ResultTooManyChannels);
    EXPECT_EQ(channel->setSpeakerLevels(5, levels, 1), ResultOk);
    EXPECT_EQ(channel->setDelay(3, 0, 0), ResultInvalidParam);
    // Null pointers are passed on purpose: for a 2-D sound the answer is the not-3-D error.
    EXPECT_EQ(channel->set3DAttributes(nullptr, nullptr), ResultNot3D);
    EXPECT_EQ(channel->set3DMinMaxDistance(1, 2), ResultNot3D);
    channel->stop();
    EXPECT_EQ(channel->setVolume(0.5f), ResultInvalidHandle) << "an idle channel has no voice";
    EXPECT_EQ(channel->setPaused(true), ResultInvalidHandle);
    sample->release(true);
}

TEST(SmxChannel, PanGivesConstantPowerToMonoAndUnitLevelsToStereo) {
    PlayRig rig(4);
    SampleSoftware* mono = MakeTestSample(rig.system, 4800, 1);
    SampleSoftware* stereo = MakeTestSample(rig.system, 4800, 2);
    ChannelI* m = rig.channel(rig.play(mono));
    ChannelI* s = rig.channel(rig.play(stereo));
    // Mono is split by power: two levels of 0.7071 have squares that add up to 1. A centred stereo
    // source instead keeps 1.0 from each side to its own speaker.
    EXPECT_NEAR(TargetLevel(m, 0, 0), std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(TargetLevel(m, 1, 0), std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(TargetLevel(s, 0, 0), 1.0f);
    EXPECT_EQ(TargetLevel(s, 1, 1), 1.0f);
    EXPECT_EQ(TargetLevel(s, 0, 1), 0.0f);
    // Panning right by 0.5 lowers the left level to 1 - 0.5 = 0.5 and leaves the right at 1.
    s->setPan(0.5f);
    EXPECT_FLOAT_EQ(TargetLevel(s, 0, 0), 0.5f);
    EXPECT_FLOAT_EQ(TargetLevel(s, 1, 1), 1.0f);
    m->setPan(1.0f);
    EXPECT_FLOAT_EQ(TargetLevel(m, 0, 0), 0.0f);
    EXPECT_FLOAT_EQ(TargetLevel(m, 1, 0), 1.0f);
    mono->release(true);
    stereo->release(true);
}

TEST(SmxChannel, SoftwareVoicePlaysTheSampleExactlyAndEnds) {
    PlayRig rig(4);
    SampleSoftware* sample = MakeTestSample(rig.system, 1500);
    rig.mix(); // the master group's own connection has finished its fade-in
    // Started paused, so pan and callback are in place before the first frame is mixed.
    const uint32_t handle = rig.play(sample, true);
    ChannelI* channel = rig.channel(handle);
    // Hard left gives a mono source a gain of exactly 1 on the left and 0 on the right. The output
    // can then be compared with the raw sample values.
    channel->setPan(-1.0f);
    channel->setCallback(CALLBACK_END, CountEnd, nullptr);
    channel->setPaused(false);
    EndCalls = 0;
    std::vector<float> out = rig.mix();
    std::vector<float> second = rig.mix();
    out.insert(out.end(), second.begin(), second.end());
    // A new connection fades in over 64 frames; after that the sample arrives unchanged.
    for (uint32_t f = 64; f < 2 * TEST_BLOCK; ++f) {
        // The sample ends inside the second block, so the frames from 1500 on must be silent.
        const float want = f < 1500 ? float(TestFrameValue(f, 0)) / 32768.0f : 0.0f;
        ASSERT_FLOAT_EQ(out[f * 2], want) << "frame " << f;
        ASSERT_EQ(out[f * 2 + 1], 0.0f) << "frame " << f << " reached the right";
    }
    bool playing = true;
    // The voice has run out but no update has followed, so the handle still works and reports
    // false instead of an error.
    ASSERT_EQ(channel->isPlaying(&playing), ResultOk);
    EXPECT_FALSE(playing);
    // This update notices the ended voice, calls the end callback once and frees the channel.
    rig.system->updateChannels(20);
    EXPECT_EQ(EndCalls, 1);
    ChannelI* found = nullptr;
    EXPECT_EQ(rig.system->validateChannel(handle, &found), ResultInvalidHandle)
        << "an ended channel is released";
    int count = -1;
    rig.system->getChannelsPlaying(&count);
    EXPECT_EQ(count, 0);
    sample->release(true);
}

TEST(SmxChannel, EndDelayKeepsAnEndedChannelPlaying) {
    PlayRig rig(4);
    SampleSoftware* sample = MakeTestSample(rig.system, 100);
    const uint32_t handle = rig.play(sample);
    ChannelI* channel = rig.channel(handle);
    // The second argument is the end delay in milliseconds. The 100 frames run out within the one
    // mix below, so what follows is only the delay.
    channel->setDelay(0, 100, 0);
    rig.mix();
    bool playing = false;
    for (int update = 0; update < 5; ++update) {
        rig.system->updateChannels(20);
        // The result is ignored because the fifth call fails: 5 × 20 ms uses up the 100 ms delay
        // and frees the channel. It must still write false, as the fourth call left true.
        channel->isPlaying(&playing);
        EXPECT_EQ(playing, update < 4) << "after " << (update + 1) * 20 << " ms";
    }
    EXPECT_EQ(channel->isPlaying(&playing), ResultChannelStolen);
    sample->release(true);
}

TEST(SmxChannel, PositionLimitsAndNegativeFrequency) {
    PlayRig rig(4);
    SampleSoftware* once = MakeTestSample(rig.system, 1000);
    SampleSoftware* looped =
        MakeTestSample(rig.system, 1000, 1, CHANNEL_LOOP_NORMAL | MODE_2D | MODE_SOFTWARE);
    // The loop covers frames 100 to 499, so 499 is the last position accepted although the sample
    // has 1000 frames.
    looped->m_loopStart = 100;
    looped->m_loopLength = 400;
    // Needed after writing the loop fields directly, before the sample is played.
    looped->updateLoopGuard();
    ChannelI* a = rig.channel(rig.play(once));
    ChannelI* b = rig.channel(rig.play(looped));
    EXPECT_EQ(a->setPosition(999, UNIT_PCM), ResultOk);
    EXPECT_EQ(a->setPosition(1000, UNIT_PCM), ResultInvalidParam);
    EXPECT_EQ(b->setPosition(499, UNIT_PCM), ResultOk);
    EXPECT_EQ(b->setPosition(500, UNIT_PCM), ResultInvalidParam) << "past the loop end";
    EXPECT_EQ(a->setPosition(1, 3), ResultFormat);

    ASSERT_EQ(a->setPosition(900, UNIT_PCM), ResultOk);
    a->setPan(-1.0f);
    // Minus the sample's own rate steps back one frame for each output frame, so 128 mixed frames
    // lead from 900 to 772.
    a->setFrequency(-48000.0f);
    EXPECT_EQ(a->m_frequency, -48000.0f) << "software voices play backwards";
    rig.mix(128);
    uint32_t position = 0;
    a->getPosition(&position, UNIT_PCM);
    EXPECT_EQ(position, 900u - 128u);
    a->setFrequency(-5e6f);
    EXPECT_EQ(a->m_frequency, -1e6f);
    once->release(true);
    looped->release(true);
}

TEST(SmxChannel, UniqueSoundsAndSoundGroupLimits) {
    PlayRig rig(8);
    SampleSoftware* unique =
        MakeTestSample(rig.system, 4800, 1, CHANNEL_LOOP_OFF | MODE_2D | CHANNEL_MODE_UNIQUE);
    const uint32_t first = rig.play(unique);
    rig.play(unique);
    int count = 0;
    rig.system->getChannelsPlaying(&count);
    EXPECT_EQ(count, 1) << "a unique sound plays once";
    ChannelI* found = nullptr;
    EXPECT_NE(rig.system->validateChannel(first, &found), ResultOk);

    SoundGroupI* group = nullptr;
    ASSERT_EQ(rig.system->createSoundGroup("limited", &group), ResultOk);
    // One voice of this group may sound at a time. Most of the 8 channels are free, so the refusal
    // and the later steal come from this limit and not from a full pool.
    group->m_maxAudible = 1;
    SampleSoftware* sample = MakeTestSample(rig.system, 4800);
    sample->setSoundGroup(group);
    const uint32_t a = rig.play(sample);
    uint32_t handle = 7;
    EXPECT_EQ(rig.system->playSound(-1, sample, false, &handle), ResultMaxAudible);
    EXPECT_EQ(handle, 0u);
    // Changes what happens at the limit: the same play that just failed now replaces the group's
    // playing channel.
    group->m_behaviour = 2;
    const uint32_t b = rig.play(sample);
    EXPECT_EQ((b >> 16) & 0xFFF, (a >> 16) & 0xFFF) << "stealing takes the group's own channel";
    EXPECT_EQ(rig.system->validateChannel(a, &found), ResultChannelStolen);
    unique->release(true);
    sample->release(true);
    group->release();
}

TEST(SmxChannel, SoundGroupMuteFadesTheLessImportantChannel) {
    PlayRig rig(8);
    SoundGroupI* group = nullptr;
    ASSERT_EQ(rig.system->createSoundGroup("muting", &group), ResultOk);
    group->m_maxAudible = 1;
    // With this behaviour a play over the limit succeeds, but its fade level starts at 0.
    group->m_behaviour = 1;
    group->m_muteFadeSpeed = 1.0f;
    SampleSoftware* sample =
        MakeTestSample(rig.system, 4800, 1, CHANNEL_LOOP_NORMAL | MODE_2D | MODE_SOFTWARE);
    sample->setSoundGroup(group);
    ChannelI* first = rig.channel(rig.play(sample));
    ChannelI* second = rig.channel(rig.play(sample));
    EXPECT_EQ(second->m_fadeLevel, 0.0f) << "a play beyond the limit starts silent";
    // The first channel still uses up the limit, so time passing must not raise the second.
    rig.system->updateSoundGroupFades(20);
    EXPECT_EQ(second->m_fadeLevel, 0.0f);
    // Frees the one audible place, so the second channel's fade target becomes 1.
    first->stop();
    // 25 updates of 20 ms make 500 ms, half of the one-second fade.
    for (int i = 0; i < 25; ++i)
        rig.system->updateSoundGroupFades(20);
    EXPECT_NEAR(second->m_fadeLevel, 0.5f, 1e-5f) << "1 s fades over 1000 ms of updates";
    // The total is now 51 updates or 1020 ms, 20 ms more than the fade needs, which tests the stop
    // at 1.
    for (int i = 0; i < 26; ++i)
        rig.system->updateSoundGroupFades(20);
    EXPECT_EQ(second->m_fadeLevel, 1.0f) << "the fade stops at its target";
    sample->release(true);
    group->release();
}

TEST(SmxChannel, SyncPointsFireForwardAndAcrossTheLoop) {
    PlayRig rig(4);
    SampleSoftware* sample =
        MakeTestSample(rig.system, 2000, 1, CHANNEL_LOOP_NORMAL | MODE_2D | MODE_SOFTWARE);
    // Added in rising order, so offsets 100, 1200 and 1900 get the indexes 0, 1 and 2 that the
    // callback reports.
    for (const uint32_t offset : {100u, 1200u, 1900u})
        ASSERT_EQ(sample->addSyncPoint(offset, UNIT_PCM, nullptr, nullptr, 0, true), ResultOk);
    ChannelI* channel = rig.channel(rig.play(sample, true));
    channel->setCallback(CALLBACK_SYNCPOINT, RecordSync, nullptr);
    channel->setPaused(false);
    SyncFired.clear();
    rig.mix();
    rig.system->updateChannels(20); // at 960
    EXPECT_EQ(SyncFired, (std::vector<int>{0}));
    rig.mix();
    rig.system->updateChannels(20); // at 1920
    EXPECT_EQ(SyncFired, (std::vector<int>{0, 1, 2}));
    // Two blocks with no update between them go from 1920 to 3840, which is 1840 after the wrap at
    // 2000. One update must therefore report points 0 and 1 from beyond the wrap, and not 2 at
    // 1900.
    rig.mix();
    rig.mix();
    rig.system->updateChannels(20); // looped twice to 1840: the list wraps once
    EXPECT_EQ(SyncFired, (std::vector<int>{0, 1, 2, 0, 1}));

    // Backward from the last frame the points fire in the mirror order and wrap the same way.
    channel->stop();
    channel = rig.channel(rig.play(sample, true));
    channel->setCallback(CALLBACK_SYNCPOINT, RecordSync, nullptr);
    ASSERT_EQ(channel->setFrequency(-48000.0f), ResultOk);
    // Set while paused: a backward play from frame 0 would wrap at once. From 1999 one block of
    // 960 leads to 1039, passing 1900 and then 1200.
    ASSERT_EQ(channel->setPosition(1999, UNIT_PCM), ResultOk);
    channel->setPaused(false);
    SyncFired.clear();
    rig.mix();
    rig.system->updateChannels(20); // at 1039
    EXPECT_EQ(SyncFired, (std::vector<int>{2, 1}));
    rig.mix();
    rig.system->updateChannels(20); // at 79
    EXPECT_EQ(SyncFired, (std::vector<int>{2, 1, 0}));
    // 79 - 960 is -881, which wraps to 1119, so the points at 1900 and 1200 are passed again.
    rig.mix();
    rig.system->updateChannels(20); // wrapped to the loop end and on down to 1119
    EXPECT_EQ(SyncFired, (std::vector<int>{2, 1, 0, 2, 1}));
    sample->release(true);
}

TEST(SmxChannelGroups, VolumePauseAndMuteReachChannelsThroughNestedGroups) {
    PlayRig rig(4);
    ChannelGroupI* parent = nullptr;
    ChannelGroupI* child = nullptr;
    ASSERT_EQ(rig.system->createChannelGroup("parent", &parent), ResultOk);
    ASSERT_EQ(rig.system->createChannelGroup("child", &child), ResultOk);
    ASSERT_EQ(parent->addGroup(child), ResultOk);
    SampleSoftware* sample = MakeTestSample(rig.system, 4800);
    sample->setSoundGroup(nullptr); // the master sound group
    ChannelI* channel = rig.channel(rig.play(sample));
    // Never resumed, this one shows later that resuming a group leaves a channel's own pause
    // alone.
    ChannelI* fresh = rig.channel(rig.play(sample, true));
    ASSERT_EQ(channel->setChannelGroup(child), ResultOk);
    ASSERT_EQ(fresh->setChannelGroup(child), ResultOk);
    // Reads the volume at the voice's connection, where the channel's and its groups' volumes
    // arrive multiplied: 0.5 × 0.5 = 0.25.
    auto mixVolume = [&] {
        float volume = -1.0f;
        SoftwareVoice(channel)->groupConnection()->getMix(&volume);
        return volume;
    };
    // Asks the voice, not the channel, because a group's pause shows on the voice while the
    // channel's own flag keeps its value.
    auto voicePaused = [](ChannelI* which) {
        bool paused = false;
        which->m_voices[0]->getPaused(&paused);
        return paused;
    };
    parent->setVolume(0.5f);
    child->setVolume(0.5f);
    EXPECT_FLOAT_EQ(mixVolume(), 0.25f);
    parent->setPitch(2.0f);
    EXPECT_FLOAT_EQ(channel->m_frequency, 48000.0f) << "the channel keeps its own frequency";

    parent->setPaused(true);
    EXPECT_TRUE(voicePaused(channel)) << "a paused parent pauses its grandchildren's voices";
    bool paused = true;
    channel->getPaused(&paused);
    EXPECT_FALSE(paused) << "the channel's own flag stays";
    parent->setPaused(false);
    EXPECT_FALSE(voicePaused(channel));
    EXPECT_TRUE(voicePaused(fresh)) << "a group does not resume a play started paused";

    parent->setMute(true);
    EXPECT_FLOAT_EQ(mixVolume(), 0.0f);
    // The return to 0.25 shows that muting leaves both stored group volumes as they were.
    parent->setMute(false);
    EXPECT_FLOAT_EQ(mixVolume(), 0.25f);

    ChannelGroupI* master = nullptr;
    rig.system->getMasterChannelGroup(&master);
    EXPECT_EQ(master->release(), ResultInvalidHandle);
    // The channels leave the parent's branch too, so neither 0.5 applies any more and the volume
    // returns to 1.
    ASSERT_EQ(child->release(), ResultOk);
    EXPECT_EQ(channel->m_group, master) << "members of a released group join the master group";
    EXPECT_FLOAT_EQ(mixVolume(), 1.0f);
    int playing = -1;
    rig.system->m_masterSoundGroup->getNumPlaying(&playing);
    // The paused channel counts as playing as well, so both are expected.
    EXPECT_EQ(playing, 2);
    sample->release(true);
}

TEST(SmxChannel, APlayedUnitIsHeardThroughItsResampler) {
    PlayRig rig(4);
    TestGenerator generator;
    generator.base = 0.01f;
    generator.step = 0.0001f;
    DSPI* unit = MakeGenerator(*rig.system, &generator, 1);
    ASSERT_TRUE(unit);
    uint32_t handle = 0;
    // Started paused so the frequency can be set before the first read.
    ASSERT_EQ(rig.system->playDsp(-1, unit, true, &handle), ResultOk);
    ChannelI* channel = rig.channel(handle);
    ASSERT_EQ(channel->setFrequency(48000.0f), ResultOk) << "a step of exactly one";
    channel->setPaused(false);
    // This block is dropped because the new connection is still fading in, which would disturb the
    // differences measured below.
    rig.mix();
    const std::vector<float> block = rig.mix();
    const float gain = std::sqrt(0.5f); // a centred mono source
    ASSERT_GT(generator.reads, 0) << "the unit is read through the channel's resampler";
    // The generator is a ramp, so neighbouring outputs differ by 0.0001 × 0.7071, about 0.00007. A
    // repeated frame would give 0 and a skipped one twice that, both well outside the tolerance.
    for (uint32_t f = 1; f < TEST_BLOCK; ++f)
        ASSERT_NEAR(block[2 * f] - block[2 * f - 2], generator.step * gain, 1e-6f)
            << "frame " << f << ": each generated frame plays once, in order";
    EXPECT_GT(block[0], generator.base * gain);
    EXPECT_EQ(block[0], block[1]);
    channel->stop();
    unit->release(true);
}

} // namespace smx_channel_test
