#include "external/smx/src/smx_channelimpl.h"

#include "external/smx/src/smx_memory.h"

#include <gtest/gtest.h>

using namespace Smx;

namespace {

// A pool of four base voices; `playing` voices answer that they still play.
struct PoolRig {
    ChannelPool* pool = PoolNew<ChannelPool>();
    ChannelImpl voices[4];

    PoolRig() {
        EXPECT_EQ(pool->init(nullptr, nullptr, 4), ResultOk);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(pool->setVoice(i, &voices[i], nullptr), ResultOk);
    }
    ~PoolRig() {
        // The voices live in the rig: the pool only closes them.
        pool->release();
    }
};

} // namespace

TEST(SmxChannelPool, AllocationTakesFreeVoicesInIndexOrder) {
    PoolRig rig;
    rig.voices[0].m_flags = VOICE_PLAYING;
    rig.voices[2].m_flags = VOICE_RESERVED;
    ChannelImpl* taken[4] = {};
    int found = -1;
    ASSERT_EQ(rig.pool->allocate(taken, -1, 1, &found, false), ResultOk);
    EXPECT_EQ(taken[0], &rig.voices[1]) << "a playing voice was handed out";
    EXPECT_EQ(found, 1);
    EXPECT_EQ(rig.voices[1].m_flags & (VOICE_TAKEN | VOICE_POOL_HELD),
              VOICE_TAKEN | VOICE_POOL_HELD);

    // Voice 3 is the only free one without the reserve mark: two cannot be had.
    ASSERT_EQ(rig.pool->allocate(taken, -1, 2, &found, false), ResultNoFreeChannel);
    EXPECT_EQ(found, 1);
    EXPECT_FALSE(rig.voices[3].m_flags & VOICE_TAKEN) << "a refused request kept a voice";
    EXPECT_TRUE(rig.voices[3].m_flags & VOICE_STOPPED);

    ASSERT_EQ(rig.pool->allocate(taken, -1, 2, &found, true), ResultOk);
    EXPECT_EQ(taken[0], &rig.voices[2]) << "the allow flag takes reserved voices";
    EXPECT_EQ(taken[1], &rig.voices[3]);
}

TEST(SmxChannelPool, ExplicitIndexAndArgumentErrors) {
    PoolRig rig;
    rig.voices[3].m_flags = VOICE_PLAYING | VOICE_TAKEN;
    ChannelImpl* taken[2] = {};
    int found = 7;
    ASSERT_EQ(rig.pool->allocate(taken, 3, 1, &found, false), ResultOk);
    EXPECT_EQ(taken[0], &rig.voices[3]) << "an explicit index takes a playing voice";
    EXPECT_EQ(found, 7) << "an explicit index leaves the found count alone";
    EXPECT_EQ(rig.pool->allocate(taken, 3, 2, &found, false), ResultNoFreeChannel);
    EXPECT_EQ(rig.pool->allocate(taken, 4, 1, &found, false), ResultNoFreeChannel);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(rig.pool->allocate(nullptr, -1, 1, &found, false), ResultInvalidParam);

    ChannelImpl* voice = nullptr;
    EXPECT_EQ(rig.pool->getVoice(4, &voice), ResultInvalidParam);
    EXPECT_EQ(rig.pool->setVoice(-1, &rig.voices[0], nullptr), ResultInvalidParam);
    EXPECT_EQ(rig.pool->setVoice(0, nullptr, nullptr), ResultInvalidParam);
    ChannelPool negative;
    EXPECT_EQ(negative.init(nullptr, nullptr, -1), ResultInvalidParam);
}

TEST(SmxChannelPool, InUseCountFollowsStartsAndStops) {
    PoolRig rig;
    int inUse = -1;
    rig.voices[0].startSound();
    rig.voices[1].startSound();
    rig.voices[1].startSound(); // a restart of a voice is not counted twice
    rig.pool->getSecondCount(&inUse);
    EXPECT_EQ(inUse, 2);
    rig.voices[0].stop(true, true);
    rig.voices[0].stop(true, true);
    rig.pool->getSecondCount(&inUse);
    EXPECT_EQ(inUse, 1);
    EXPECT_EQ(rig.voices[0].m_flags & 0xF0u, VOICE_STOPPED);
}

TEST(SmxChannelImpl, ModeGroupsTakeTheFirstBitGiven) {
    ChannelImpl voice;
    voice.m_mode = CHANNEL_LOOP_OFF | CHANNEL_MODE_3D | CHANNEL_MODE_LINEARROLLOFF;
    voice.setMode(CHANNEL_LOOP_NORMAL | CHANNEL_LOOP_BIDI | CHANNEL_MODE_CUSTOMROLLOFF |
                  CHANNEL_MODE_HEADRELATIVE | CHANNEL_MODE_2D);
    EXPECT_EQ(voice.m_mode, CHANNEL_LOOP_NORMAL | CHANNEL_MODE_2D | CHANNEL_MODE_CUSTOMROLLOFF |
                                CHANNEL_MODE_HEADRELATIVE);
    voice.setMode(CHANNEL_MODE_3D | CHANNEL_MODE_NO_OCCLUSION);
    EXPECT_EQ(voice.m_mode, CHANNEL_LOOP_NORMAL | CHANNEL_MODE_3D | CHANNEL_MODE_CUSTOMROLLOFF |
                                CHANNEL_MODE_HEADRELATIVE | CHANNEL_MODE_NO_OCCLUSION)
        << "loop and roll-off bits change only when the caller names one";
}
