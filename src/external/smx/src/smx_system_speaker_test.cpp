/*
 * Checks the speaker layout and the 3D listener state on systems that are never initialised: they
 * are plain objects whose setters are called straight away. One test feeds positions to
 * SpeakerAngle alone, the next sets speaker modes and reads back the order and channel count each
 * one leaves. The last writes listener vectors and reads them back both raw and with the derived
 * flags and right vector. Its steps build on each other, since a vector passed as null keeps the
 * value an earlier step gave it.
 */
#include "external/smx/src/smx_system.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Smx;

// Angles are whole degrees running clockwise from straight ahead: (0, 1) is 0, (1, 0) is 90, (0,
// -1) is 180 and (-1, 0) is 270. The origin has no direction, and the table pins it to 0.
TEST(SmxSpeakers, AngleRoutineOnATableOfPositions) {
    struct Case {
        float x, y;
        int angle;
    };
    const Case cases[] = {
        {-1, 1, 315},
        {1, 1, 45},
        {0, 1, 0},
        {0, 0, 0},
        {-1, -1, 225},
        {1, -1, 135},
        {-1, 0, 270},
        {1, 0, 90},
        {0, -1, 180},
        // The integer routine approximates the arc tangent: 30, 60, 198 (not 27, 63, 194).
        {0.5f, 1, 30},
        {1, 0.5f, 60},
        {-0.25f, -1, 198}};
    for (const Case& c : cases)
        EXPECT_EQ(SpeakerAngle(c.x, c.y), c.angle) << "(" << c.x << ", " << c.y << ")";
}

// The order lists speaker indices clockwise from the front. Its length is not the channel count:
// mode 5 has six channels and five entries, mode 7 two channels and the same five.
TEST(SmxSpeakers, OrderOfEveryMode) {
    struct Case {
        int mode;
        int channels;
        std::vector<int> order;
    };
    const Case cases[] = {
        {2, 2, {1, 0}},          {3, 4, {1, 5, 4, 0}}, // FR, BR, BL, FL: the centre is skipped
        {4, 5, {2, 1, 5, 4, 0}},                       // back right is reached in mode 4 too
        {5, 6, {2, 1, 5, 4, 0}}, {6, 8, {2, 1, 7, 5, 4, 6, 0}},
        {7, 2, {2, 1, 5, 4, 0}}, {1, 1, {0}},
    };
    for (const Case& c : cases) {
        SystemI system;
        ASSERT_EQ(system.setSpeakerMode(c.mode), ResultOk);
        EXPECT_EQ(system.m_outputChannels, c.channels) << "mode " << c.mode;
        for (size_t slot = 0; slot < 8; ++slot) {
            // Slots past the end of the order must read -1: mode 2 lists two speakers, so slots 2
            // to 7 are checked for it.
            const int expected = slot < c.order.size() ? c.order[slot] : -1;
            EXPECT_EQ(system.speakerOrder(int(slot)), expected)
                << "mode " << c.mode << " slot " << slot;
        }
    }
    // Going through mode 3 first makes leftovers visible: after mode 0 only the mode number has
    // changed, and the four channels are still those of mode 3.
    SystemI raw;
    raw.setSpeakerMode(3);
    raw.setSpeakerMode(0);
    EXPECT_EQ(raw.m_speakerMode, 0);
    EXPECT_EQ(raw.m_outputChannels, 4) << "mode 0 changed the channel count";
    EXPECT_EQ(raw.speakerOrder(0), 1) << "mode 0 rebuilt the order";
    SystemI moved;
    // Moving a speaker also refreshes its stored angle; (0, -1) is straight behind, hence 180.
    ASSERT_EQ(moved.setSpeakerPosition(2, 0, -1, true), ResultOk);
    EXPECT_EQ(moved.speaker(2).angle, 180);
    EXPECT_EQ(moved.setSpeakerPosition(8, 0, 0, true), ResultInvalidParam);
}

TEST(SmxListeners, FlagsAndTheRightVectorWithAndWithoutRightHandedInput) {
    SystemI system;
    const float origin[3] = {0, 0, 0}, elsewhere[3] = {1, 2, 3};
    // A new listener already sits at the origin, so writing the origin is no movement.
    ASSERT_EQ(system.set3DListenerAttributes(0, origin, nullptr, nullptr, nullptr), ResultOk);
    Listener listener;
    system.getListener(0, &listener);
    EXPECT_FALSE(listener.moved) << "an unchanged position set the moved flag";
    system.set3DListenerAttributes(0, elsewhere, nullptr, nullptr, nullptr);
    system.getListener(0, &listener);
    EXPECT_TRUE(listener.moved);
    EXPECT_FALSE(listener.turned);
    const float forward[3] = {1, 0, 0}, up[3] = {0, 1, 0};
    system.set3DListenerAttributes(0, nullptr, nullptr, forward, up);
    system.getListener(0, &listener);
    EXPECT_TRUE(listener.turned);
    // right = up × forward: (0,1,0) × (1,0,0) = (0,0,-1).
    EXPECT_FLOAT_EQ(listener.right[0], 0);
    EXPECT_FLOAT_EQ(listener.right[1], 0);
    EXPECT_FLOAT_EQ(listener.right[2], -1);
    // (0,1,0) × (0,0,1) = (1,0,0), so right points along positive x.
    const float forwardZ[3] = {0, 0, 1};
    system.set3DListenerAttributes(0, nullptr, nullptr, forwardZ, up);
    system.getListener(0, &listener);
    EXPECT_FLOAT_EQ(listener.right[0], 1) << "left-handed default: up × forward";
    // With z negated, forward becomes (0,0,-1) and (0,1,0) × (0,0,-1) = (-1,0,0). The flag is set
    // on the member because no init runs here.
    system.m_initFlags = INIT_RIGHT_HANDED;
    system.set3DListenerAttributes(0, nullptr, nullptr, forwardZ, up);
    system.getListener(0, &listener);
    EXPECT_FLOAT_EQ(listener.right[0], -1) << "right-handed input did not negate z";
    // Velocity was null in each accepted call, so it must still be zero; starting from -1 proves
    // that the getter wrote it.
    float position[3] = {}, velocity[3] = {-1, -1, -1}, gotForward[3] = {}, gotUp[3] = {};
    EXPECT_EQ(system.get3DListenerAttributes(0, position, velocity, gotForward, gotUp), ResultOk);
    EXPECT_EQ(std::vector<float>(position, position + 3), std::vector<float>({1, 2, 3}));
    EXPECT_EQ(std::vector<float>(velocity, velocity + 3), std::vector<float>({0, 0, 0}));
    EXPECT_EQ(std::vector<float>(gotForward, gotForward + 3), std::vector<float>({0, 0, 1}))
        << "the forward vector is kept as given, before any handedness change";
    EXPECT_EQ(std::vector<float>(gotUp, gotUp + 3), std::vector<float>({0, 1, 0}));
    EXPECT_EQ(system.get3DListenerAttributes(0, nullptr, nullptr, nullptr, nullptr), ResultOk);
    EXPECT_EQ(system.get3DListenerAttributes(4, position, nullptr, nullptr, nullptr),
              ResultInvalidParam);
    bool active = true;
    EXPECT_EQ(system.get3DReverbActive(&active), ResultOk);
    EXPECT_FALSE(active);
    system.set3DReverbActive(true);
    system.get3DReverbActive(&active);
    EXPECT_TRUE(active);
    EXPECT_EQ(system.get3DReverbActive(nullptr), ResultInvalidParam);
    EXPECT_EQ(system.set3DListenerAttributes(4, origin, nullptr, nullptr, nullptr),
              ResultInvalidParam);
    EXPECT_EQ(system.getListener(1, &listener), ResultInvalidParam) << "only one listener exists";
    // A negative first factor and a zero second one are refused, while zero is accepted for the
    // third.
    EXPECT_EQ(system.set3DSettings(-1, 1, 1), ResultInvalidParam);
    EXPECT_EQ(system.set3DSettings(1, 0, 1), ResultInvalidParam);
    EXPECT_EQ(system.set3DSettings(1.0f, 0.0254f, 0.0f), ResultOk);
}
