// The credits with the loopback game server connected (tools/gamepeer/credits.gps): the game
// view's events 151 {chapter} and 363 make the roll and the browser as the view does, one of
// each at a time; the roll rises on the simulated clock and goes once it has passed, and a
// later event makes a new one; the browser opens on chapter 5 and chooses another.
#include <gtest/gtest.h>

#include <string>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frrelation.h"
#include "hv/const/constworld.h"
#include "hv/gameproto/gameproto.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/mission/cli/mscliproto.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/credits/creditsapi.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace {

// The game view's events and children for the credits, as its routing makes them.
constexpr uint32_t EVENT_CREDITS_ROLL = 0x10000097; // {chapter}
constexpr uint32_t EVENT_CREDITS_BROWSER = 0x1000016B;
constexpr uint32_t ROLL = 2;
constexpr uint32_t BROWSER = 3;
constexpr uint32_t BROWSER_CHAPTER = 5;

// The game view's part: one roll and one browser at a time, a second event leaves it be.
uint32_t CreditsHostProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frame = hdr->frameId;
    if (hdr->msgId == EVENT_CREDITS_ROLL) {
        const uint32_t* w = static_cast<const uint32_t*>(arg);
        if (!w || FrameGetChild(frame, ROLL))
            return 1;
        const uint32_t roll = FrameCreate(frame, 0x80, ROLL, GmSkillListWindowProc, 0, nullptr);
        FrameSetDepth(roll, -4);
        FrameSendMsg(roll, CREDITS_MSG_SHOW_CHAPTER, reinterpret_cast<const void*>(uintptr_t(w[0])),
                     nullptr);
        return 1;
    }
    if (hdr->msgId == EVENT_CREDITS_BROWSER) {
        if (FrameGetChild(frame, BROWSER))
            return 1;
        const uint32_t browser =
            FrameCreate(frame, 0x1020, BROWSER, GmSkillListWindowProc, 0, nullptr);
        FrameAddClass(browser, UiCtlDlgProc, 0x59);
        FrameSetFixedSize(browser, {300, 300});
        FrameSetRect(browser, {362, 234}, {300, 300});
        FrameSendMsg(browser, CREDITS_MSG_SHOW_CHAPTER,
                     reinterpret_cast<const void*>(uintptr_t(BROWSER_CHAPTER)), nullptr);
        return 1;
    }
    return FrameDefProc(hdr, arg, out);
}

class CreditsScenario : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        m_net.Up();
    }
    void TearDown() override {
        m_net.Down();
        UiControlTest::TearDown();
    }
    bool Connect(const char* script) {
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        return m_net.Connect(script, registrars, count);
    }
    // Time passes on the simulated clock with the session running.
    void Pass(uint32_t ms) {
        TimeSimAdvance(ms);
        ASSERT_TRUE(m_net.Run([] { return true; }));
        Step();
    }
    static void Roll(uint32_t chapter) {
        const uint32_t w[1] = {chapter};
        FrameBroadcastMsg(EVENT_CREDITS_ROLL, w, nullptr);
    }
    static unsigned Rows(uint32_t chapter) {
        unsigned cursor = 0, count = 0;
        while (ConstCreditsNext(chapter, &cursor))
            ++count;
        return count;
    }
    // Whether the window lists exactly the chapter's rows (items coded by row index).
    static bool Lists(uint32_t window, uint32_t chapter) {
        const uint32_t list = GmCreditsGetList(window);
        if (!list)
            return false;
        unsigned cursor = 0, rows = 0;
        while (ConstCreditsNext(chapter, &cursor)) {
            if (!CtlFrameListGetItemFrameId(list, cursor - 1))
                return false;
            ++rows;
        }
        unsigned items = 0;
        for (uint32_t item = FrameGetRelation(list, FRAME_REL_FIRST_CHILD, 0); item;
             item = FrameGetRelation(list, FRAME_REL_NEXT, item))
            ++items;
        return items == rows;
    }

    msclitest::NetScene m_net;
};

TEST_F(CreditsScenario, CreditsRollAndBrowserFromTheGameViewsEvents) {
    const uint32_t view = FrameCreate(MakeParent(), 0, 7, CreditsHostProc, 0, nullptr);
    FrameSetRect(view, {0, 0}, {1024, 768});
    FrameRegisterMsg(view, EVENT_CREDITS_ROLL);
    FrameRegisterMsg(view, EVENT_CREDITS_BROWSER);
    Step();
    ASSERT_TRUE(Connect(GAMEPEER_CREDITS_SCRIPT));
    ASSERT_GT(Rows(1), 0u);
    ASSERT_NE(Rows(1), Rows(2)) << "the chapters tell apart";

    // The roll of chapter 1; a second event while it is shown leaves it be.
    Roll(1);
    Step();
    const uint32_t roll = FrameGetChild(view, ROLL);
    ASSERT_TRUE(roll);
    EXPECT_TRUE(Lists(roll, 1));
    Roll(2);
    Step();
    EXPECT_EQ(FrameGetChild(view, ROLL), roll);
    EXPECT_TRUE(Lists(roll, 1));

    // The browser on chapter 5, once; choosing chapter 2 lists its rows.
    FrameBroadcastMsg(EVENT_CREDITS_BROWSER, nullptr, nullptr);
    Step();
    const uint32_t browser = FrameGetChild(view, BROWSER);
    ASSERT_TRUE(browser);
    EXPECT_TRUE(FrameHasClass(browser, UiCtlDlgProc));
    const uint32_t chapters = FrameGetChild(browser, CREDITS_CHAPTERS);
    ASSERT_TRUE(chapters);
    EXPECT_EQ(CtlDropListGetSelection(chapters), BROWSER_CHAPTER - 1);
    EXPECT_TRUE(Lists(browser, BROWSER_CHAPTER));
    FrameBroadcastMsg(EVENT_CREDITS_BROWSER, nullptr, nullptr);
    EXPECT_EQ(FrameGetChild(view, BROWSER), browser);
    FrameNotify(chapters, CTL_DROPLIST_NOTIFY_CHANGED, 1, 0);
    Step();
    EXPECT_EQ(CtlDropListGetSelection(chapters), 1u);
    EXPECT_TRUE(Lists(browser, 2));

    // The roll rises 16 units a second and goes once H + h units have passed.
    FramePoint pos, size, parentSize, listPos, listSize;
    FrameGetRect(roll, &pos, &size, &parentSize, nullptr);
    FrameGetRect(GmCreditsGetList(roll), &listPos, &listSize, &parentSize, nullptr);
    const uint32_t lifeMs = uint32_t((size.y + listSize.y) * 1000 / CREDITS_ROLL_SPEED);
    Pass(1000);
    EXPECT_NEAR(GmCreditsGetOffset(roll), 16, 0.01f);
    Pass(lifeMs - 1000 - 20);
    EXPECT_TRUE(FrameIsValid(roll)) << "gone before it passed";
    Pass(100);
    EXPECT_FALSE(FrameIsValid(roll)) << "still there after it passed";
    EXPECT_FALSE(FrameGetChild(view, ROLL));
    EXPECT_EQ(FrameGetChild(view, BROWSER), browser) << "the browser stays until closed";

    // A later event makes a new roll, of its own chapter.
    Roll(2);
    Step();
    const uint32_t second = FrameGetChild(view, ROLL);
    ASSERT_TRUE(second);
    EXPECT_TRUE(Lists(second, 2));

    MissionCliRequestFeats(0, 1);
    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
}

} // namespace
