/*
 * Drives the small controls through real frames: each test creates one, sends it messages or moves
 * the mouse, lets the frames step, and then reads back the art, insets, hits, text, notifications
 * or opacity. The URL callback is replaced for every test by a recorder, so clicks can be compared
 * as a list of page ids.
 */
#include "hv/ui/controls/uictlapi.h"

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uictlsmall_test {

namespace {

using namespace uictltest;

// Static because the callback is a plain function pointer and can't carry a fixture with it. It
// outlives each test, so SetUp has to empty it.
std::vector<unsigned>& Opened() {
    static std::vector<unsigned> s_opened;
    return s_opened;
}

void RecordUrl(unsigned urlId) {
    Opened().push_back(urlId);
}

class UiCtlSmall : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        Opened().clear();
        UiCtlSetUrlFunc(RecordUrl);
    }
    // The callback is shared by the whole process, so it is cleared here to keep the recorder from
    // being called after this fixture is done.
    void TearDown() override {
        UiCtlSetUrlFunc(nullptr);
        UiControlTest::TearDown();
    }
};

TEST_F(UiCtlSmall, HintPanelLooksInsetsAndCloseBox) {
    struct Case {
        uint32_t flags;
        std::string art;
        std::string insets;
    };
    const Case cases[] = {
        {0, "art:151817", "10,12,10,12"},
        {UI_HINT_CLOSE, "art:151817", "10,12,10,26"},
        {UI_HINT_WARNING, "art:151819", "10,12,10,12"},
        {UI_HINT_LOOK_4 | UI_HINT_CLOSE, "art:344369", "10,12,10,26"},
    };
    // Each panel is 200 by 100, which puts the close box at x 182 to 198 and y 74 to 90. The point
    // (190, 80) therefore depends on the close flag, while (199, 80) lies past the box and gives
    // the plain hit in every case.
    for (const Case& c : cases) {
        uint32_t id = MakeAt(0, 100, 100, 200, 100);
        FrameAddClass(id, UiCtlHintProc, c.flags);
        Step();
        EXPECT_EQ(Layer(id, 1), c.art) << c.flags;
        EXPECT_EQ(Rect(FrameGetNonClientInsets(id)), c.insets) << c.flags;
        EXPECT_EQ(Layer(id, 2), (c.flags & UI_HINT_CLOSE) ? "image" : "") << c.flags;
        EXPECT_EQ(Hit(id, 190, 80), (c.flags & UI_HINT_CLOSE) ? UI_HIT_CLOSE : 1u) << c.flags;
        EXPECT_EQ(Hit(id, 199, 80), 1u);
        FrameDestroy(id);
    }
}

TEST_F(UiCtlSmall, SeparatorArtByStyle) {
    struct Case {
        uint32_t styles;
        std::string art;
    };
    // The vertical style alone, 0x4000, keeps the standard art; only the other two bits pick a
    // different one.
    const Case cases[] = {
        {0, "art:143760"}, {0x1000, "art:329728"}, {0x2000, "art:294789"}, {0x4000, "art:143760"}};
    for (const Case& c : cases) {
        uint32_t id = FrameCreate(0, c.styles, 1, UiCtlSeparatorProc, 0, nullptr);
        FrameSetRect(id, {10, 10}, {100, 20});
        Step();
        EXPECT_EQ(Layer(id, 0), c.art) << std::hex << c.styles;
        FrameDestroy(id);
    }
}

TEST_F(UiCtlSmall, UrlButtonLabelAndPage) {
    uint32_t parent = MakeParent();
    // Row 24 is {50, 87524}, which gives both the label and the page id expected below.
    uint32_t button = FrameCreate(parent, 0, 1, UiCtlUrlProc, 24, nullptr);
    FrameSetRect(button, {10, 10}, {200, 20});
    Step();
    frtest::AnswerDecodes();
    char16_t shown[64] = {};
    CtlTextBtnGetText(button, shown, 64);
    const char16_t* label = TextEncode(87524);
    EXPECT_EQ(std::u16string(shown), u"[" + std::u16string(label) + u"]");
    FrameSendMsg(button, CTL_TEXTBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Opened(), (std::vector<unsigned>{50}));
    // Row 11 is {4, 12}. The second click must add 4 after the 50 already recorded, which shows
    // that the stored index changed and not just the label.
    FrameSendMsg(button, UI_URL_MSG_SET, reinterpret_cast<const void*>(11), nullptr);
    FrameSendMsg(button, CTL_TEXTBTN_MSG_CLICK, nullptr, nullptr);
    EXPECT_EQ(Opened(), (std::vector<unsigned>{50, 4}));
}

TEST_F(UiCtlSmall, GroupHeaderOpensFromItsName) {
    uint32_t parent = MakeParent();
    const char16_t* name = TextEncode(13);
    uint32_t group =
        FrameCreate(parent, 0, 1, UiCtlGroupHeaderProc, reinterpret_cast<uintptr_t>(name), nullptr);
    FrameSetRect(group, {100, 100}, {200, 24});
    // Starts at a value that is neither answer, so the check for 0 proves the message wrote its
    // result.
    uint32_t open = 7;
    FrameSendMsg(group, UI_GROUP_MSG_IS_OPEN, nullptr, &open);
    EXPECT_EQ(open, 0u);
    CtlBtnClick(FrameGetChild(group, 0));
    FrameSendMsg(group, UI_GROUP_MSG_IS_OPEN, nullptr, &open);
    EXPECT_EQ(open, 1u);
    EXPECT_EQ(NotesOf(group), (std::vector<uint32_t>{UI_GROUP_NOTIFY_OPEN}));
    // A null argument reads as zero and so closes the group.
    FrameSendMsg(group, UI_GROUP_MSG_SET_OPEN, nullptr, nullptr);
    FrameSendMsg(group, UI_GROUP_MSG_IS_OPEN, nullptr, &open);
    EXPECT_EQ(open, 0u);
}

TEST_F(UiCtlSmall, ShyTextFadesOnlyForAnExistingWatchedChild) {
    uint32_t parent = MakeAt(0, 0, 0, 1024, 768);
    uint32_t watched = MakeAt(parent, 100, 100, 100, 100, 0, 5);
    uint32_t shy = FrameCreate(parent, 0, 6, UiCtlTextShyProc, 0, nullptr);
    FrameSetRect(shy, {400, 400}, {100, 20});
    // Watches code 99, which no child of the parent has, while its neighbour watches the real
    // child 5.
    uint32_t lost = FrameCreate(parent, 0, 7, UiCtlTextShyProc, 0, nullptr);
    FrameSetRect(lost, {400, 300}, {100, 20});
    FrameSendMsg(shy, UI_SHY_MSG_WATCH, reinterpret_cast<const void*>(5), nullptr);
    FrameSendMsg(lost, UI_SHY_MSG_WATCH, reinterpret_cast<const void*>(99), nullptr);
    Step();
    MoveTo(150, 150);
    ASSERT_EQ(FrameGetUnderMouse(), watched);
    // 30 steps of 16 ms make 480 ms, longer than the 0.2 s fade down.
    for (int i = 0; i < 30; ++i)
        Step(16);
    EXPECT_NEAR(FrameGetOpacity(shy), 0.2f, 1e-4f);
    EXPECT_FLOAT_EQ(FrameGetOpacity(lost), 1.0f) << "a missing watched child never fades";
    MoveTo(900, 700);
    // The way back takes 0.6 s, so 60 steps, 960 ms, are enough to finish it.
    for (int i = 0; i < 60; ++i)
        Step(16);
    EXPECT_FLOAT_EQ(FrameGetOpacity(shy), 1.0f);
}

TEST_F(UiCtlSmall, BulletImageFollowsItsFlag) {
    uint32_t bullet = FrameCreate(0, 0, 1, UiCtlBulletProc, 0, nullptr);
    EXPECT_EQ(CtlImageListGetIndex(bullet), 0u);
    // Null stands for a zero flag, which selects image 1; a nonzero flag brings back the initial
    // image 0.
    FrameSendMsg(bullet, UI_BULLET_MSG_SET, nullptr, nullptr);
    EXPECT_EQ(CtlImageListGetIndex(bullet), 1u);
    FrameSendMsg(bullet, UI_BULLET_MSG_SET, reinterpret_cast<const void*>(1), nullptr);
    EXPECT_EQ(CtlImageListGetIndex(bullet), 0u);
    EXPECT_EQ(FrameMeasure(bullet, {100, 100}).x, 12) << "10 and the inset of 2 on the right";
}

} // namespace

} // namespace uictlsmall_test
