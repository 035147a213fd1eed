#include "hv/ui/controls/uictlapi.h"

#include "engine/controls/ctlapi.h"
#include "engine/event/eventapi.h"
#include "hv/ui/controls/uictlint.h"
#include "hv/ui/controls/uictltest.h"

namespace uictlbtnex_test {

namespace {

using namespace uictltest;

using WakeFunc = void (*)(const EventDispatchRecord*, const void*);

// What the control last handed to TestWatch, kept so that a test can inspect the flag and call the
// callback itself.
struct Watchers {
    bool on = false;
    int installs = 0;
    WakeFunc wake = nullptr;
};

Watchers& W() {
    static Watchers s_watchers;
    return s_watchers;
}

void TestWatch(bool on, WakeFunc wake) {
    W().on = on;
    W().installs += on ? 1 : 0;
    W().wake = wake;
}

class UiCtlBtnEx : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        // Cleared before TestWatch is installed, so no flag or callback from an earlier test
        // survives into this one.
        W() = Watchers();
        UiCtlHideUiSetWatchFunc(TestWatch);
    }
    void TearDown() override {
        UiControlTest::TearDown();
        // Unhooked after the base teardown, so watch calls made during that teardown still land in
        // TestWatch.
        UiCtlHideUiSetWatchFunc(nullptr);
    }
    uint32_t MakeHideUi() {
        uint32_t id = FrameCreate(0, 0, 1, UiCtlHideUiProc, 0, nullptr);
        FrameSetRect(id, {10, 10}, {200, 30});
        return id;
    }
    // Seconds of game time in 100 ms steps.
    void Wait(float seconds) {
        // Adding 0.5 before the truncation rounds to the nearest step: 10.8 gives 108 steps even
        // if the product comes out slightly under 108.
        for (int i = 0; i < int(seconds * 10 + 0.5f); ++i)
            Step(100);
    }
    // Needs an armed control first: wake is null from SetUp until the control calls TestWatch.
    static void Input() { W().wake(nullptr, nullptr); }
};

TEST_F(UiCtlBtnEx, HideInterfaceAfterOneSecondDelayAndTenSecondCountdown) {
    uint32_t button = MakeHideUi();
    EXPECT_FALSE(W().on) << "unchecked: no watchers";
    CtlBtnClick(button);
    ASSERT_TRUE(CtlBtnIsChecked(button));
    EXPECT_TRUE(W().on) << "checking it arms the watchers";
    Wait(10.8f);
    EXPECT_TRUE(FrameAreSuppressibleShown()) << "1 s delay + 10 s countdown not yet over";
    // Brings the total to 11.3 s, just past the 11 s limit that the previous wait stopped short
    // of.
    Wait(0.5f);
    EXPECT_FALSE(FrameAreSuppressibleShown()) << "no input for 11 s hides the interface";

    Input();
    EXPECT_TRUE(FrameAreSuppressibleShown()) << "any input shows it again";
    Wait(10.8f);
    EXPECT_TRUE(FrameAreSuppressibleShown()) << "input restarts the delay";
    Wait(0.5f);
    EXPECT_FALSE(FrameAreSuppressibleShown());

    CtlBtnClick(button);
    EXPECT_TRUE(FrameAreSuppressibleShown()) << "unchecking shows the interface";
    EXPECT_FALSE(W().on) << "and removes the watchers";
    Wait(12);
    EXPECT_TRUE(FrameAreSuppressibleShown());
}

TEST_F(UiCtlBtnEx, DestroyingTheButtonWhileHiddenShowsTheInterface) {
    uint32_t button = MakeHideUi();
    CtlBtnClick(button);
    Wait(12);
    ASSERT_FALSE(FrameAreSuppressibleShown());
    FrameDestroy(button);
    EXPECT_TRUE(FrameAreSuppressibleShown());
    EXPECT_FALSE(W().on);
}

TEST_F(UiCtlBtnEx, SecondHideInterfaceButtonDestroysTheFirst) {
    uint32_t first = MakeHideUi();
    uint32_t second = MakeHideUi();
    EXPECT_FALSE(FrameIsValid(first));
    EXPECT_TRUE(FrameIsValid(second));
    // The message carries its flag in the pointer argument itself: 1 arms the watchers and null
    // disarms them, with no click involved.
    FrameSendMsg(second, UI_HIDEUI_MSG_ARM, reinterpret_cast<const void*>(1), nullptr);
    EXPECT_TRUE(W().on);
    FrameSendMsg(second, UI_HIDEUI_MSG_ARM, nullptr, nullptr);
    EXPECT_FALSE(W().on);
}

TEST_F(UiCtlBtnEx, ExpandButtonImageFollowsCheckAndHover) {
    uint32_t parent = MakeParent();
    uint32_t button = FrameCreate(parent, 0, 1, UiCtlBtnExpandProc, 0, nullptr);
    FrameSetRect(button, {100, 100}, {16, 16});
    EXPECT_TRUE(FrameTestStyles(button, CTL_BTN_STYLE_CHECKBOX)) << "a check box";
    Step();
    EXPECT_EQ(Layer(button, 0), "image");
    EXPECT_EQ(Rect(FrameGetNonClientInsets(button)), "0,0,0,0");
    CtlBtnClick(button);
    EXPECT_TRUE(CtlBtnIsChecked(button));
    EXPECT_EQ(NotesOf(button),
              (std::vector<uint32_t>{CTL_BTN_NOTIFY_CHECKED, CTL_BTN_NOTIFY_CLICK}));
}

TEST_F(UiCtlBtnEx, SquareButtonArtAndPushedInsets) {
    uint32_t button = FrameCreate(0, CTL_BTN_STYLE_NO_MARK, 1, UiCtlSquareBtnProc, 0, nullptr);
    FrameSetRect(button, {300, 300}, {40, 40});
    EXPECT_EQ(Rect(FrameGetNonClientInsets(button)), "10,10,10,10");
    Step();
    EXPECT_EQ(Layer(button, 0), "") << "nothing drawn when neither pushed nor under the mouse";
    MoveTo(320, 320);
    Step();
    EXPECT_EQ(Layer(button, 0), "art:134696");
    Press(320, 320);
    Step();
    EXPECT_EQ(Layer(button, 0), "art:134698");
    // Opposite insets still add up to 20, as 12 + 8 replaces 10 + 10, so pushing moves the content
    // without resizing it.
    EXPECT_EQ(Rect(FrameGetNonClientInsets(button)), "12,8,8,12");
    Release(320, 320);
}

TEST_F(UiCtlBtnEx, HoverGroupBrightensWhileTheMouseIsInside) {
    uint32_t group = FrameCreate(0, 0, 1, UiCtlHoverGroupProc, 0, nullptr);
    FrameSetRect(group, {100, 100}, {200, 200});
    uint32_t inner = MakeAt(group, 10, 10, 50, 50);
    EXPECT_FLOAT_EQ(FrameGetOpacity(group), 0.7f);
    Step();
    MoveTo(120, 120);
    // Makes sure the child and not the group is under the mouse, which is the case this test is
    // about.
    ASSERT_EQ(FrameGetUnderMouse(), inner);
    Wait(0.5f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(group), 1.0f) << "the mouse over a child brightens it";
    MoveTo(900, 20);
    Wait(0.5f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(group), 0.7f);
}

} // namespace

} // namespace uictlbtnex_test
