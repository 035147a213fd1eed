/*
 * Checks the slider through simulated presses, drags and keys, comparing the notifications its
 * parent records with values worked out from a travel of 100. MakeSlider steps once after creation
 * because the slider learns its thumb size and travel when it paints; input before that would land
 * on fraction 0. Notes empties the whole record, so each comparison covers what happened since the
 * last one. In the expected pairs the first number is the notification id (6 for a press, 7 for a
 * changed value, 8 for a release) and the second is the value sent with it.
 */
#include "engine/controls/ctltest.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctlslider_test {

namespace {

using namespace ctltest;

class CtlSlider : public ControlTest {
protected:
    // 108 by 16 with a thumb of 8: a travel of 100, ten units a step for {0, 10}.
    uint32_t MakeSlider(CtlSliderRange* range, uint32_t styles = 0, FramePoint size = {108, 16}) {
        m_parent = MakeParent();
        uint32_t id = FrameCreate(m_parent, styles, 1, CtlSliderProc,
                                  reinterpret_cast<uintptr_t>(range), nullptr);
        FrameSetRect(id, {0, 0}, size);
        Step();
        return id;
    }
    std::vector<std::pair<uint32_t, uintptr_t>> Notes(uint32_t id) {
        std::vector<std::pair<uint32_t, uintptr_t>> out;
        for (const Note& n : m_notes) {
            if (n.child == id)
                out.push_back({n.id, n.param1});
        }
        m_notes.clear();
        return out;
    }
    // Finds the first thumb drawn in the enabled colour and returns its coordinates. Older draws
    // would win, so a test clears the list before the paint it wants to see.
    std::string Thumb() {
        for (const std::string& line : T().draws) {
            if (line.find("FF808080") != std::string::npos)
                return line.substr(line.find(' ', 5) + 1, line.find(" FF") - line.find(' ', 5) - 1);
        }
        return "";
    }
    uint32_t m_parent = 0;
    using Notes_t = std::vector<std::pair<uint32_t, uintptr_t>>;
};

TEST_F(CtlSlider, PressingTheTrackStepsTowardsThePressAndRepeats) {
    CtlSliderRange range = {0, 10};
    uint32_t id = MakeSlider(&range);
    // The press gives (105 - 4) / 100 = 1.01, clamped to 1, so the target is the value 10.
    Press(105, 8);
    EXPECT_EQ(Notes(id), (Notes_t{{6, 0}, {7, 1}})) << "one step at once";
    Step(200);
    EXPECT_TRUE(Notes(id).empty());
    Step(60);
    EXPECT_EQ(Notes(id), (Notes_t{{7, 2}})) << "again after a quarter second";
    // Steps of 101 ms lie just above the repeat interval of 0.1 seconds. Going from 2 to 10 takes
    // eight, and the two left over show that the repeats stop.
    for (int i = 0; i < 10; ++i)
        Step(101);
    Notes_t rest = Notes(id);
    ASSERT_EQ(rest.size(), 8u) << "then every tenth of a second up to the press point";
    EXPECT_EQ(rest.back(), (std::pair<uint32_t, uintptr_t>{7, 10}));
    Release(105, 8);
    EXPECT_EQ(Notes(id), (Notes_t{{8, 10}}));
}

TEST_F(CtlSlider, DraggingTheThumbNotifiesEachNewValueAndTheRelease) {
    CtlSliderRange range = {0, 10};
    uint32_t id = MakeSlider(&range);
    CtlSliderSetValue(id, 3);
    CtlSliderSetValue(id, 3);
    EXPECT_TRUE(Notes(id).empty()) << "setting the value raises nothing";
    Step();
    Press(34, 8); // the thumb's centre at value 3
    // With the centre at 4 + 10 * value, 44, 54 and 64 are the values 4, 5 and 6. At 69 the
    // fraction is 0.65, where float rounding decides between 6 and 7, so the checks below accept
    // both.
    for (float x : {44.f, 54.f, 64.f, 69.f})
        MoveTo(x, 8, 1);
    Release(69, 8);
    Notes_t notes = Notes(id);
    ASSERT_GE(notes.size(), 5u);
    EXPECT_EQ(Notes_t(notes.begin(), notes.begin() + 4), (Notes_t{{6, 0}, {7, 4}, {7, 5}, {7, 6}}));
    int32_t final = CtlSliderGetValue(id);
    EXPECT_TRUE(final == 6 || final == 7) << "half way between 6 and 7";
    EXPECT_EQ(notes.back(), (std::pair<uint32_t, uintptr_t>{8, uintptr_t(final)})) << "one release";
    EXPECT_EQ(notes.size(), final == 7 ? 6u : 5u);
}

TEST_F(CtlSlider, DownAndRightRaiseTheValueAlsoWhenVertical) {
    CtlSliderRange range = {0, 10};
    // A height of 116 less the thumb's 16 leaves the same travel of 100, so the value 2 puts the
    // thumb at 20.
    uint32_t id = MakeSlider(&range, CTL_SLIDER_STYLE_VERTICAL, {16, 116});
    FrameSetFocus(id);
    T().draws.clear();
    Key(CTL_KEY_DOWN);
    Key(CTL_KEY_RIGHT);
    Step();
    EXPECT_EQ(Notes(id), (Notes_t{{7, 1}, {7, 2}}));
    EXPECT_EQ(Thumb(), "4,20,12,36") << "the thumb of a vertical slider moves up";
    Key(CTL_KEY_UP);
    Key(CTL_KEY_LEFT);
    EXPECT_EQ(CtlSliderGetValue(id), 0);
    FramePoint size = FrameMeasure(id, {0, 0});
    EXPECT_EQ(size.x, 8);
    EXPECT_EQ(size.y, 40) << "ten steps of half the width";
}

TEST_F(CtlSlider, RangesWithoutStepsHoldTheMinimumAndNeverDivide) {
    uint32_t id = MakeSlider(nullptr); // the default range {0, 0}
    FrameSetFocus(id);
    Press(80, 8);
    Step(300);
    Release(80, 8);
    Key(CTL_KEY_RIGHT);
    EXPECT_EQ(CtlSliderGetValue(id), 0);
    // The press and the release are still reported, with the value 0, but no change comes between
    // them.
    EXPECT_EQ(Notes(id), (Notes_t{{6, 0}, {8, 0}}));
    EXPECT_EQ(FrameMeasure(id, {0, 0}).x, 0);
    CtlSliderSetRange(id, {5, 2});
    CtlSliderSetValue(id, 5);
    EXPECT_EQ(CtlSliderGetValue(id), 5);
    EXPECT_DEATH(CtlSliderSetValue(id, 6), "value <= m_range.max");
    EXPECT_DEATH(CtlSliderSetValue(id, 4), "value >= m_range.min");

    CtlSliderRange range = {0, 10};
    uint32_t narrow = MakeSlider(&range, 0, {4, 16}); // narrower than its thumb: no travel
    // The travel is 4 - 8 = -4 and the thumb covers the whole slider, so this starts a drag in
    // which each fraction comes out as 0.
    Press(3, 8);
    MoveTo(1, 8, 1);
    Release(1, 8);
    EXPECT_EQ(CtlSliderGetValue(narrow), 0);
}

} // namespace

} // namespace ctlslider_test
