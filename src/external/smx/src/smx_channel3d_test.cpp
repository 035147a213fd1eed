/*
 * Each test plays a generated sample on a small rig, puts the channel in a known 3-D state and
 * compares what comes out with values worked out by hand. Attenuation, cone, Doppler and occlusion
 * results are read back from the channel after an update, while panning is read from the target
 * levels of the voice's connection to its group. Several tests write channel or system fields
 * directly and call apply3D themselves, so that one step runs apart from a full update. The
 * virtual-voice test compares mixed blocks instead. A rig is built afresh for each case, so no
 * state passes from one table row to the next.
 */
#include "external/smx/src/smx_channel.h"

#include "external/smx/src/smx_channel_software.h"
#include "external/smx/src/smx_channeltest.h"
#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_dspconnection.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Smx;

namespace {

// The mode asks for a software voice, which SoftwareVoice relies on, and loops the sample so that
// its length does not limit a test.
constexpr uint32_t MODE_3D_SAMPLE = CHANNEL_LOOP_NORMAL | MODE_3D | MODE_SOFTWARE;

// The cast is unchecked and holds only for channels whose first voice is a software one, as
// MODE_SOFTWARE requests.
SoftwareChannel* SoftwareVoice(ChannelI* channel) {
    return static_cast<SoftwareChannel*>(channel->m_voices[0]);
}

// Reads input 0 of one output row. This is the level the connection is heading for, so no audio
// has to be mixed before a test can check it.
float TargetLevel(ChannelI* channel, int row) {
    return SoftwareVoice(channel)->groupConnection()->m_target[row][0].load();
}

// A 3-D channel at a position after one update.
ChannelI* PlaceAt(PlayRig& rig, SoundI* sound, float x, float y, float z) {
    ChannelI* channel = rig.channel(rig.play(sound));
    const float position[3] = {x, y, z};
    EXPECT_EQ(channel->set3DAttributes(position, nullptr), ResultOk);
    EXPECT_EQ(channel->update(0), ResultOk);
    return channel;
}

} // namespace

// Expected logarithmic gain is min / (min + scale * (d - min)): with scale 2 at distance 10 that
// is 1 / (1 + 2 * 9) = 1/19. Beyond the maximum the distance counts as the maximum, so 100 with a
// limit of 4 gives 1/4. Linear falls from 1 at the minimum to 0 at the maximum: (11 - 6) / (11 -
// 1) = 0.5.
TEST(SmxChannel3D, RollOffModes) {
    // Three points of three floats each: distance, gain and a zero. Distance 15 lies halfway
    // between (10, 0.5) and (20, 0), hence the expected 0.25.
    const float points[9] = {0, 1, 0, 10, 0.5f, 0, 20, 0, 0};
    struct Case {
        const char* name;
        uint32_t rolloffMode;
        float minimum, maximum, rolloffScale, distance, want;
    };
    const Case cases[] = {
        {"logarithmic", CHANNEL_MODE_LOGROLLOFF, 1, 10000, 1, 10, 0.1f},
        {"logarithmic, scale 2", CHANNEL_MODE_LOGROLLOFF, 1, 10000, 2, 10, 1.0f / 19.0f},
        {"logarithmic inside the minimum", CHANNEL_MODE_LOGROLLOFF, 5, 10000, 1, 2, 1.0f},
        {"logarithmic beyond the maximum", CHANNEL_MODE_LOGROLLOFF, 1, 4, 1, 100, 0.25f},
        {"linear halfway", CHANNEL_MODE_LINEARROLLOFF, 1, 11, 1, 6, 0.5f},
        {"linear at the listener", CHANNEL_MODE_LINEARROLLOFF, 1, 11, 1, 0, 1.0f},
        {"linear past the maximum", CHANNEL_MODE_LINEARROLLOFF, 1, 11, 1, 50, 0.0f},
        {"custom between points", CHANNEL_MODE_CUSTOMROLLOFF, 1, 11, 1, 15, 0.25f},
        {"custom past the last point", CHANNEL_MODE_CUSTOMROLLOFF, 1, 11, 1, 30, 0.0f},
    };
    for (const Case& c : cases) {
        PlayRig rig(4);
        rig.system->set3DSettings(1.0f, 1.0f, c.rolloffScale);
        SampleSoftware* sample = MakeTestSample(rig.system, 4800, 1, MODE_3D_SAMPLE);
        // The sample is given a pointer to the test's own array, which stays alive until after the
        // sample's release at the end of the pass.
        sample->m_rolloffPoints = points;
        sample->m_rolloffCount = 3;
        ChannelI* channel = rig.channel(rig.play(sample));
        channel->setMode(c.rolloffMode);
        ASSERT_EQ(channel->set3DMinMaxDistance(c.minimum, c.maximum), ResultOk) << c.name;
        const float position[3] = {c.distance, 0, 0};
        channel->set3DAttributes(position, nullptr);
        channel->update(0);
        EXPECT_NEAR(channel->m_distanceAttenuation, c.want, 1e-6f) << c.name;
        // The reported distance stays the true one even where the gain uses a limited one: the row
        // beyond the maximum expects 100 here, not 4.
        EXPECT_NEAR(channel->m_distance, c.distance, 1e-6f) << c.name;
        sample->release(true);
    }
}

TEST(SmxChannel3D, ConesAndDoppler) {
    // With z = -2.5 this factor places the source exactly 10 units away, so the cosine between the
    // cone axis and the direction to the listener is 0.25. The stated a = 135 matches 180 * (1 -
    // 0.25), halfway between 90 and 180, and so the gain is halfway between 1 and 0.5.
    const float sideways = std::sqrt(1.0f - 0.0625f);
    struct Case {
        const char* name;
        float x, z, want;
    };
    // The cone points along +z from the source; the listener sits at the origin.
    const Case cases[] = {
        {"listener straight in front", 0, -10, 1.0f},
        {"listener behind", 0, 10, 0.5f},
        {"at a right angle (a = 180)", 10, 0, 0.5f},
        {"between the angles (a = 135)", 10 * sideways, -2.5f, 0.75f},
    };
    for (const Case& c : cases) {
        PlayRig rig(4);
        SampleSoftware* sample = MakeTestSample(rig.system, 4800, 1, MODE_3D_SAMPLE);
        sample->set3DConeSettings(90, 180, 0.5f);
        ChannelI* channel = PlaceAt(rig, sample, c.x, 0, c.z);
        EXPECT_NEAR(channel->m_coneAttenuation, c.want, 1e-5f) << c.name;
        sample->release(true);
    }

    PlayRig rig(4);
    SampleSoftware* sample = MakeTestSample(rig.system, 4800, 1, MODE_3D_SAMPLE);
    ChannelI* channel = PlaceAt(rig, sample, 100, 0, 0);
    // The source sits at x = 100 and moves towards the listener at 34 units per second. The
    // expected factor equals (340 + 34) / 340 = 1.1, whereas 340 / (340 - 34) would give about
    // 1.111 and miss the tolerance.
    const float velocity[3] = {-34, 0, 0};
    channel->set3DAttributes(nullptr, velocity);
    channel->update(1000);
    EXPECT_NEAR(channel->m_dopplerFactor, 1.1f, 1e-5f) << "an approaching source sounds higher";
    rig.system->set3DSettings(0.0f, 1.0f, 1.0f);
    channel->set3DAttributes(nullptr, nullptr);
    sample->release(true);
}

TEST(SmxChannel3D, OcclusionFadesOverHalfASecond) {
    PlayRig rig(4);
    SampleSoftware* sample = MakeTestSample(rig.system, 4800, 1, MODE_3D_SAMPLE);
    ChannelI* channel = rig.channel(rig.play(sample));
    channel->set3DOcclusion(0.0f, 0.0f);
    // The targets are written straight to the fields after both occlusions were set to 0, which
    // leaves a distance for update to fade over. At a full step of 1 per 500 ms, 250 ms moves a
    // value by 0.5: the direct one is halfway and the reverb one has just arrived.
    channel->m_directTarget = 1.0f;
    channel->m_reverbTarget = 0.5f;
    channel->update(250);
    EXPECT_FLOAT_EQ(channel->m_directOcclusion, 0.5f);
    EXPECT_FLOAT_EQ(channel->m_reverbOcclusion, 0.5f) << "a target is reached without overshoot";
    EXPECT_FLOAT_EQ(channel->m_directGain, 0.5f);
    channel->update(250);
    EXPECT_FLOAT_EQ(channel->m_directOcclusion, 1.0f);
    sample->release(true);
}

TEST(SmxChannel3D, PanBetweenNeighbouringSpeakers) {
    // An equal-power pan gives both speakers sqrt(0.5) at the midpoint, so their squares still add
    // up to 1.
    const float half = std::sqrt(0.5f);
    struct Case {
        const char* name;
        float x, z, left, right;
    };
    const Case cases[] = {
        {"on the right speaker", 10, 0, 0.0f, 1.0f},
        {"on the left speaker", -10, 0, 1.0f, 0.0f},
        {"straight ahead, between the pair", 0, 10, half, half},
        {"at the listener: spread over both", 0, 0, half, half},
    };
    for (const Case& c : cases) {
        PlayRig rig(4);
        SampleSoftware* sample = MakeTestSample(rig.system, 4800, 1, MODE_3D_SAMPLE);
        ChannelI* channel = rig.channel(rig.play(sample));
        const float position[3] = {c.x, 0, c.z};
        if (c.x == 0 && c.z == 0)
            channel->m_flags |= CHANNEL_3D_CHANGED; // the position stays where it was
        channel->set3DAttributes(position, nullptr);
        channel->update(0);
        EXPECT_NEAR(TargetLevel(channel, 0), c.left, 1e-5f) << c.name;
        EXPECT_NEAR(TargetLevel(channel, 1), c.right, 1e-5f) << c.name;
        sample->release(true);
    }
}

TEST(SmxChannel3D, SpreadTurnsTheInputsOfAStereoSourceApart) {
    const float half = std::sqrt(0.5f);
    struct Case {
        // Expected levels are named by speaker and then by input. At a spread of 90 each input
        // turns 45 degrees from straight ahead, a quarter of the way from its own speaker to the
        // other: sqrt(1 - 0.25) on the near side and sqrt(0.25) = 0.5 on the far one.
        float spread, left0, right0, left1, right1;
    } const cases[] = {
        {0, half, half, half, half},
        {180, 1, 0, 0, 1},
        {90, std::sqrt(0.75f), 0.5f, 0.5f, std::sqrt(0.75f)},
    };
    for (const Case& c : cases) {
        PlayRig rig(4);
        SampleSoftware* sample = MakeTestSample(rig.system, 4800, 2, MODE_3D_SAMPLE);
        ChannelI* channel = PlaceAt(rig, sample, 0, 0, 10);
        // PlaceAt has already run an update with the old spread, so apply3D must be called again
        // for the new value to reach the connection.
        channel->m_spread = c.spread;
        ASSERT_EQ(SoftwareVoice(channel)->apply3D(), ResultOk);
        const auto& target = SoftwareVoice(channel)->groupConnection()->m_target;
        // Whole-degree angles put the quarter turn within a degree of its exact levels.
        EXPECT_NEAR(target[0][0].load(), c.left0, 0.02f) << "spread " << c.spread;
        EXPECT_NEAR(target[1][0].load(), c.right0, 0.02f) << "spread " << c.spread;
        EXPECT_NEAR(target[0][1].load(), c.left1, 0.02f) << "spread " << c.spread;
        EXPECT_NEAR(target[1][1].load(), c.right1, 0.02f) << "spread " << c.spread;
        sample->release(true);
    }
}

TEST(SmxChannel3D, HandednessAndListenerChecks) {
    const float forward[3] = {0, 1, 0};
    const float engineUp[3] = {0, 0, -1};
    // This is engineUp with z negated, so both passes describe the same listener, each in its own
    // coordinate system, and +x has to come out on the right in both.
    const float rightHandedUp[3] = {0, 0, 1};
    for (const uint32_t flags : {0u, INIT_RIGHT_HANDED}) {
        PlayRig rig(4, 4, flags);
        rig.system->set3DListenerAttributes(0, nullptr, nullptr, forward,
                                            flags ? rightHandedUp : engineUp);
        SampleSoftware* sample = MakeTestSample(rig.system, 4800, 1, MODE_3D_SAMPLE);
        ChannelI* channel = PlaceAt(rig, sample, 10, 0, 0);
        EXPECT_NEAR(TargetLevel(channel, 1), 1.0f, 1e-5f) << "+x must sound right, flags " << flags;
        EXPECT_NEAR(TargetLevel(channel, 0), 0.0f, 1e-5f) << "flags " << flags;
        sample->release(true);
    }

    PlayRig rig(4);
    SampleSoftware* sample = MakeTestSample(rig.system, 4800, 1, MODE_3D_SAMPLE);
    ChannelI* channel = PlaceAt(rig, sample, 10, 0, 0);
    // A forward vector of length 3 makes the projection of the unit source direction too large:
    // for (10, 0, 10) it is 3 * 0.7071 = 2.12, past the limit of 1.01 in apply3D.
    const float longForward[3] = {0, 0, 3};
    rig.system->set3DListenerAttributes(0, nullptr, nullptr, longForward, nullptr);
    channel->m_position3D[2] = 10;
    EXPECT_EQ(channel->m_voices[0]->apply3D(), ResultBadListenerVectors);

    // Without exactly one listener apply3D has no direction to work with, so the bad vectors are
    // not looked at and the call succeeds.
    rig.system->m_listenerCount = 2;
    ASSERT_EQ(channel->m_voices[0]->apply3D(), ResultOk);
    EXPECT_NEAR(TargetLevel(channel, 0), std::sqrt(0.5f), 1e-5f)
        << "with two listeners a source is spread over every speaker";
    EXPECT_NEAR(TargetLevel(channel, 1), std::sqrt(0.5f), 1e-5f);
    rig.system->m_listenerCount = 1;
    sample->release(true);
}

namespace {

// Channel A loops a sample, alone or lending its voice for a while.
std::vector<std::vector<float>> VirtualScene(bool intruder) {
    PlayRig rig(4, 1);
    SampleSoftware* a = MakeTestSample(rig.system, 3000, 1, CHANNEL_LOOP_NORMAL | MODE_2D);
    rig.mix();
    std::vector<std::vector<float>> blocks = VirtualSceneBlocks(rig, a, intruder);
    a->release(true);
    return blocks;
}

} // namespace

// The scene is rendered once undisturbed and once with an intruder on the voice. The two can agree
// afterwards only if A's position moved on while it was not heard.
TEST(SmxChannelVirtual, AChannelBackFromVirtualPlaysTheSamplesItWouldHavePlayed) {
    // A is heard again from block 11 on, fading in over the new connection's 64 frames.
    ExpectSameFromBlock(VirtualScene(false), VirtualScene(true), 11, 128);
}

TEST(SmxChannel3D, LowpassFollowsTheAngleAndOcclusion) {
    struct Case {
        const char* name;
        float x, z, directOcclusion;
        bool bypassed;
        float cutoff;
    };
    const Case cases[] = {
        {"in front: untouched", 0, 10, 0.0f, true, 0.0f},
        {"behind: the 3-D floor", 0, -10, 0.0f, false, 4000.0f},
        {"at 135 degrees: halfway to the floor", 7.0710678f, -7.0710678f, 0.0f, false, 13025.0f},
        {"at a right angle: still untouched", 10, 0, 0.0f, true, 0.0f},
        {"in front but occluded", 0, 10, 0.5f, false, 0.25f * 22050.0f},
    };
    for (const Case& c : cases) {
        PlayRig rig(4, 4, INIT_LOWPASS_3D);
        SampleSoftware* sample = MakeTestSample(rig.system, 4800, 1, MODE_3D_SAMPLE);
        ChannelI* channel = PlaceAt(rig, sample, c.x, 0, c.z);
        // No update follows, so this call alone has to carry the new occlusion to the filter. An
        // occlusion of 0.5 leaves a gain of 0.5, which is squared to give a quarter of the full
        // band.
        channel->set3DOcclusion(c.directOcclusion, 0.0f);
        DSPI* lowpass = SoftwareVoice(channel)->lowpass();
        ASSERT_NE(lowpass, nullptr);
        EXPECT_EQ((lowpass->flags() & DSP_BYPASS) != 0, c.bypassed) << c.name;
        // A bypassed filter is not given a new cutoff, so there is no meaningful value to compare
        // in those rows.
        if (!c.bypassed) {
            float cutoff = 0;
            lowpass->getParameter(0, &cutoff, nullptr, 0);
            EXPECT_NEAR(cutoff, c.cutoff, 1.0f) << c.name;
        }
        sample->release(true);
    }
}
