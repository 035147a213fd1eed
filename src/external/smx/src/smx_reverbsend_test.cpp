/*
 * Plays real channels through a rig and reads the mix of the connection that feeds each one into
 * the SFX reverb. The reverb unit appears only once an environment other than off is set, and
 * channels started before or after that moment are both expected to be connected. The later steps
 * change the channel's room level and volume, then stop it, and watch the send follow.
 */
#include "external/smx/src/smx_reverb.h"

#include "external/smx/src/smx_channeltest.h"
#include "external/smx/src/smx_dsp.h"
#include "external/smx/src/smx_dspconnection.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Smx;

namespace {

// Two negative values keep failures apart: -1 when the channel has no entry or no connection, -2
// when getMix leaves the value unwritten.
float SendLevel(SystemI* system, ReverbI* reverb, int instance, ChannelI* channel) {
    DSPConnection* connection = nullptr;
    if (reverb->getChannelProperties(instance, channel->m_index, nullptr, &connection) !=
            ResultOk ||
        !connection)
        return -1.0f;
    float mix = -2.0f;
    connection->getMix(&mix);
    (void)system;
    return mix;
}

// The room of -1000 belongs to the environment. The sends are still expected at 1.0, because they
// take the channel's own room level, 0 by default.
ReverbProperties Environment(int instance, int environment) {
    ReverbProperties properties = ReverbOffPreset();
    properties.instance = instance;
    properties.environment = environment;
    properties.room = -1000;
    return properties;
}

} // namespace

TEST(SmxReverbSends, PlayingChannelsJoinTheSfxReverbAndSendTheirRoomLevel) {
    PlayRig rig(4);
    SampleSoftware* sample = MakeTestSample(rig.system, 48000);
    ChannelI* early = rig.channel(rig.play(sample));
    ReverbI* reverb = rig.system->m_reverb;
    const ReverbProperties off = Environment(0, -1);
    ASSERT_EQ(rig.system->setReverbProperties(&off, false), ResultOk);
    EXPECT_EQ(reverb->unit(0), nullptr) << "the off preset makes no unit";
    EXPECT_EQ(SendLevel(rig.system, reverb, 0, early), -1.0f);

    const ReverbProperties hall = Environment(0, 5);
    ASSERT_EQ(rig.system->setReverbProperties(&hall, false), ResultOk);
    DSPI* unit = reverb->unit(0);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->description().typeId, 18);
    EXPECT_STREQ(unit->description().name, "SFX Reverb");
    EXPECT_FLOAT_EQ(SendLevel(rig.system, reverb, 0, early), 1.0f)
        << "a channel playing before the unit existed is connected, room 0 mB";

    ChannelI* late = rig.channel(rig.play(sample));
    EXPECT_FLOAT_EQ(SendLevel(rig.system, reverb, 0, late), 1.0f) << "a new play connects";

    ReverbChannelProperties record;
    ASSERT_EQ(late->getReverbProperties(&record), ResultOk);
    EXPECT_EQ(record.flags, 15u);
    EXPECT_FLOAT_EQ(record.occlusionRoomRatio, 1.5f);
    // As an amplitude, -2000 mB is 10^(-2000 / 2000) = 0.1; the volume of 0.5 set below scales it
    // to 0.05.
    record.room = -2000;
    ASSERT_EQ(late->setReverbProperties(&record), ResultOk);
    EXPECT_NEAR(SendLevel(rig.system, reverb, 0, late), 0.1f, 1e-6);
    ASSERT_EQ(late->setVolume(0.5f), ResultOk);
    EXPECT_NEAR(SendLevel(rig.system, reverb, 0, late), 0.05f, 1e-6)
        << "the send follows the volume";

    ReverbChannelProperties other;
    // Flag 0x20 selects instance 2, while the environments above were set on instance 0 alone.
    other.flags = 0x20;
    EXPECT_EQ(late->getReverbProperties(&other), ResultReverbInstance)
        << "instance 2 has no channel table before its first unit";

    std::vector<float> out;
    for (int i = 0; i < 10; ++i)
        out = rig.mix();
    late->stop();
    EXPECT_EQ(SendLevel(rig.system, reverb, 0, late), -1.0f)
        << "a stopped channel's send is forgotten with its units' connections";
    sample->release(true);
}
