/*
 * Checks the clamping rule as a plain function, then runs a real quantity entry under a test
 * parent. The fixture plays the player by sending notifications from the entry's own spinner and
 * edit children, and plays the owner by sending messages to the entry. After each action the tests
 * compare three things that can differ: the stored value, the text in the edit and the changes
 * told to the parent. The entry under test is kept in m_entry, so Make has to come before the
 * other helpers.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctlapi.h"
#include "hv/ui/game/testkit/vntestkit.h"

namespace vnquantity_test {

namespace {

TEST(VnQuantity, ClampingCutsToTheMaximumRaisesToTheStepAndRoundsDownToMultiples) {
    // The edge cases are a maximum of 0, which cuts 7 to 0, a step above the maximum, where 0 is
    // still raised to 5, and a value equal to the maximum, where 12 is rounded down to 10.
    struct Case {
        uint32_t value, step, maximum, clamped;
    } cases[] = {
        {1, 1, 5, 1},    {13, 5, 12, 12},    {3, 5, 12, 5},
        {11, 5, 12, 10}, {0, 1, 5, 1},       {0, 5, 3, 5},
        {7, 1, 0, 0},    {250, 1, 250, 250}, {UINT32_MAX, 1, 250, 250},
        {12, 5, 12, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VnQuantityClamp(c.value, c.step, c.maximum), c.clamped)
            << c.value << " step " << c.step << " max " << c.maximum;
}

class VnQuantityTest : public vntest::VnTest {
protected:
    uint32_t Make(const VnQuantityCreateParam* param) {
        m_entry = FrameCreate(m_parent, 0, 5, VnQuantityProc, reinterpret_cast<uintptr_t>(param),
                              u"Quantity");
        return m_entry;
    }
    std::u16string EditText() const {
        char16_t text[16] = {};
        CtlEditGetText(FrameGetChild(m_entry, VN_QUANTITY_EDIT), 16, text);
        return text;
    }
    // Sent from the spinner child, so it reaches the entry as a child notification, as a press on
    // an arrow would.
    void Spin(uint32_t notifyId) const {
        FrameNotify(FrameGetChild(m_entry, VN_QUANTITY_SPINNER), notifyId, 0, 0);
    }
    // The text is set before the notice because the entry reads the edit back while handling it.
    void Type(const char16_t* text) const {
        const uint32_t edit = FrameGetChild(m_entry, VN_QUANTITY_EDIT);
        CtlEditSetText(edit, text);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    // The values the entry told its parent.
    std::vector<uint32_t> Told() {
        // The tests rely on a call returning just the changes since the one before: after 12 has
        // been read, a spin without effect gives an empty list.
        std::vector<uint32_t> told;
        for (const vntest::Note& note : Notes())
            if (note.id == VN_QUANTITY_NOTIFY_CHANGED)
                told.push_back(uint32_t(note.param));
        return told;
    }
    uint32_t m_entry = 0;
};

TEST_F(VnQuantityTest, CreationClampsTheInitialValueAndWritesIt) {
    struct Case {
        // Written as step, maximum, value: {5, 12, 13} starts at 13 and is cut to 12.
        VnQuantityCreateParam param;
        uint32_t value;
        const char16_t* text;
    } cases[] = {
        {{1, 5, 1}, 1, u"1"},
        {{5, 12, 13}, 12, u"12"},
        {{5, 12, 3}, 5, u"5"},
        {{5, 12, 11}, 10, u"10"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Make(&c.param));
        EXPECT_EQ(VnQuantityGetValue(m_entry), c.value);
        EXPECT_EQ(EditText(), c.text);
        FrameDestroy(m_entry);
    }
    // Without a parameter the defaults hold: step, maximum and value are all 1.
    ASSERT_TRUE(Make(nullptr));
    EXPECT_EQ(VnQuantityGetValue(m_entry), 1u);
    EXPECT_EQ(EditText(), u"1");
    EXPECT_TRUE(Told().empty()) << "creation tells the parent nothing";
}

TEST_F(VnQuantityTest, TheSpinnerStepsWithinTheBoundsAndTellsOnlyChanges) {
    const VnQuantityCreateParam param = {5, 12, 10};
    ASSERT_TRUE(Make(&param));
    Spin(CTL_SCROLL_NOTIFY_STEP_BACK); // raise: 15 is cut to 12
    EXPECT_EQ(VnQuantityGetValue(m_entry), 12u);
    EXPECT_EQ(EditText(), u"12");
    EXPECT_EQ(Told(), std::vector<uint32_t>{12});
    // 12 plus 5 is 17, cut to 12 again, so there is no change to tell.
    Spin(CTL_SCROLL_NOTIFY_STEP_BACK);
    EXPECT_TRUE(Told().empty()) << "at the maximum";
    Spin(CTL_SCROLL_NOTIFY_STEP_FORWARD); // lower: 7 rounds down to 5
    Spin(CTL_SCROLL_NOTIFY_STEP_FORWARD); // 0 is raised to the step: no change
    EXPECT_EQ(VnQuantityGetValue(m_entry), 5u);
    EXPECT_EQ(Told(), std::vector<uint32_t>{5});
    // A raise that would wrap past 32 bits gives the maximum.
    const VnQuantityCreateParam huge = {0x80000000u, UINT32_MAX, UINT32_MAX};
    FrameDestroy(m_entry);
    ASSERT_TRUE(Make(&huge));
    // The value equals the maximum, so it is not cut but rounded down to a multiple of the step,
    // and just one step fits.
    EXPECT_EQ(VnQuantityGetValue(m_entry), 0x80000000u);
    // The new step leaves the value alone. Adding it to 0x80000000 would wrap, so the spin asks
    // for the maximum, which rounds down to 0xFFFFFFF0.
    FrameSendMsg(m_entry, VN_QUANTITY_MSG_SET_STEP,
                 reinterpret_cast<const void*>(uintptr_t(0xFFFFFFF0u)), nullptr);
    Spin(CTL_SCROLL_NOTIFY_STEP_BACK);
    EXPECT_EQ(VnQuantityGetValue(m_entry), 0xFFFFFFF0u) << "the maximum, clamped to the step";
}

TEST_F(VnQuantityTest, TypingClampsTheValueButKeepsTheTextUntilTheFocusLeaves) {
    const VnQuantityCreateParam param = {1, 250, 7};
    ASSERT_TRUE(Make(&param));
    // No leading digit reads as 0, which the clamp raises to 1; that differs from 7, so the parent
    // is told.
    Type(u"abc");
    EXPECT_EQ(VnQuantityGetValue(m_entry), 1u) << "not a number: the step";
    Type(u"999");
    EXPECT_EQ(VnQuantityGetValue(m_entry), 250u);
    EXPECT_EQ(EditText(), u"999") << "the edit keeps what was typed";
    EXPECT_EQ(Told(), (std::vector<uint32_t>{1, 250}));
    FrameNotify(FrameGetChild(m_entry, VN_QUANTITY_EDIT), CTL_EDIT_NOTIFY_UNFOCUS, 0, 0);
    EXPECT_EQ(EditText(), u"250");
    // Ten nines already exceed the 32-bit range, so the result is the same if the edit cuts the
    // text to its limit of ten characters.
    Type(u"99999999999");
    EXPECT_EQ(VnQuantityGetValue(m_entry), 250u) << "too many digits: the largest value";
}

TEST_F(VnQuantityTest, TheOwnerSetsMaximumStepAndValueWithoutBeingTold) {
    const VnQuantityCreateParam param = {1, 20, 10};
    ASSERT_TRUE(Make(&param));
    FrameSendMsg(m_entry, VN_QUANTITY_MSG_SET_MAX, reinterpret_cast<const void*>(uintptr_t(3)),
                 nullptr);
    EXPECT_EQ(VnQuantityGetValue(m_entry), 3u);
    EXPECT_EQ(EditText(), u"3");
    FrameSendMsg(m_entry, VN_QUANTITY_MSG_SET_MAX, reinterpret_cast<const void*>(uintptr_t(20)),
                 nullptr);
    FrameSendMsg(m_entry, VN_QUANTITY_MSG_SET_STEP, reinterpret_cast<const void*>(uintptr_t(2)),
                 nullptr);
    EXPECT_EQ(VnQuantityGetValue(m_entry), 3u) << "the step waits for the next clamp";
    // This clamp is the first to use the step of 2: 9 becomes 8.
    VnQuantitySetValue(m_entry, 9);
    EXPECT_EQ(VnQuantityGetValue(m_entry), 8u);
    EXPECT_EQ(EditText(), u"8");
    EXPECT_TRUE(Told().empty());
}

} // namespace

} // namespace vnquantity_test
