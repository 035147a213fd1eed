/*
 * Drives the message dialog through the frame system and checks its buttons, keys, layout, check
 * box and icon. MakeDialog builds a new parent with the dialog under it and steps once, after
 * which a test clicks, sends keys or measures. Answers arrive as notifications, which the fixture
 * finds in m_notes and Notes hands out per dialog. Children are looked up by id: 0 is the icon, 1
 * the message view, 2 to 6 the buttons, with 3 the check box.
 */
#include <algorithm>

#include "base/rtl/handle.h"
#include "engine/controls/ctltest.h"
#include "engine/dialog/dlgapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/img/imgapi.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace dlgmsg_test {

namespace {

using namespace ctltest;

class DlgMsg : public ControlTest {
protected:
    // The record holds the message pointer and lives on this stack, so it is good only until the
    // function returns, which covers creation and the first Step. Each call overwrites m_parent
    // and leaves the earlier parent alive, so a test that wants no leftovers must destroy it
    // first.
    uint32_t MakeDialog(uint32_t styles, const char16_t* text = u"msg") {
        m_parent = MakeParent();
        const char16_t* record[1] = {text};
        uint32_t dlg = FrameCreate(m_parent, styles, 9, DlgMsgProc,
                                   reinterpret_cast<uintptr_t>(record), nullptr);
        FrameSetRect(dlg, {100, 100}, {400, 200});
        Step();
        return dlg;
    }
    // The frame system keeps Escape for drags and menus, so a hot-key press is sent as the
    // key message the registration would deliver.
    void HotKey(uint32_t frameId, uint32_t key) {
        FrameKeyMsg msg = {key, 0, 0};
        IFrameSend(frameId, FRAME_MSG_KEY_DOWN, &msg, nullptr);
    }
    // Compares ids only, so it can be asked about a dialog that has already closed. It clears the
    // notes of every frame, not just this one's, so a second call sees only what arrived in
    // between.
    std::vector<std::pair<uint32_t, uintptr_t>> Notes(uint32_t dlg) {
        std::vector<std::pair<uint32_t, uintptr_t>> out;
        for (const Note& n : m_notes) {
            if (n.child == dlg)
                out.push_back({n.id, n.param1});
        }
        m_notes.clear();
        return out;
    }
    using Notes_t = std::vector<std::pair<uint32_t, uintptr_t>>;
    uint32_t m_parent = 0;
};

TEST_F(DlgMsg, EachStyleGetsItsButtons) {
    struct Case {
        uint32_t styles;
        std::vector<uint32_t> codes;
    };
    // Button 2 appears without any style or beside the check box alone, but not when other button
    // styles stand without BTN_OK: THIRD with YES gives 6 and 4 only.
    const Case cases[] = {
        {0, {2}},
        {DLG_MSG_STYLE_BTN_LEFT, {5}},
        {DLG_MSG_STYLE_BTN_LEFT | DLG_MSG_STYLE_BTN_OK, {5, 2}},
        {DLG_MSG_STYLE_BTN_THIRD | DLG_MSG_STYLE_BTN_YES, {6, 4}},
        {DLG_MSG_STYLE_BTN_THIRD | DLG_MSG_STYLE_BTN_YES | DLG_MSG_STYLE_BTN_OK, {6, 4, 2}},
        {DLG_MSG_STYLE_BTN_CHECK, {2, 3}},
    };
    for (const Case& c : cases) {
        uint32_t dlg = MakeDialog(c.styles);
        std::vector<uint32_t> codes;
        for (uint32_t code = 2; code <= 6; ++code) {
            if (FrameGetChild(dlg, code))
                codes.push_back(code);
        }
        // The scan above climbs from 2 to 6, so {6, 4, 2} has to become {2, 4, 6} before
        // comparing.
        std::vector<uint32_t> expected = c.codes;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(codes, expected) << c.styles;
        EXPECT_TRUE(FrameTestStyles(dlg, FRAME_STYLE_POPUP));
        FrameDestroy(m_parent);
    }
}

TEST_F(DlgMsg, EnterAndEscapeAnswerAndClose) {
    uint32_t dlg = MakeDialog(DLG_MSG_STYLE_BTN_LEFT | DLG_MSG_STYLE_BTN_OK);
    FrameRectF box = FrameGetScreenRect(dlg);
    FrameRectF two = FrameGetScreenRect(FrameGetChild(dlg, 2));
    FrameRectF five = FrameGetScreenRect(FrameGetChild(dlg, 5));
    EXPECT_EQ(two.x2, box.x2) << "button 2 rightmost";
    EXPECT_EQ(five.x2, two.x1) << "button 5 beside it";
    EXPECT_EQ(two.y1, box.y1) << "at the lower edge";
    EXPECT_EQ(two.x2 - two.x1, 120) << "at least 120 wide";
    Key(CTL_KEY_ENTER);
    EXPECT_EQ(Notes(dlg), (Notes_t{{DLG_MSG_NOTIFY_BTN5, 0}}));
    EXPECT_FALSE(FrameIsValid(dlg)) << "closed after the answer";

    // The first answer closed the dialog, so Escape needs a new one.
    dlg = MakeDialog(DLG_MSG_STYLE_BTN_LEFT | DLG_MSG_STYLE_BTN_OK);
    HotKey(FrameGetChild(dlg, 2), CTL_KEY_ESCAPE);
    EXPECT_EQ(Notes(dlg), (Notes_t{{DLG_MSG_NOTIFY_BTN2, 0}}));
    EXPECT_FALSE(FrameIsValid(dlg));

    dlg = MakeDialog(0); // one button answers both
    uint32_t only = FrameGetChild(dlg, 2);
    EXPECT_EQ(FrameLookup(only)->keyRegister.size(), 4u) << "Enter, keypad Enter, Space, Escape";
    Key(CTL_KEY_ENTER);
    EXPECT_EQ(Notes(dlg), (Notes_t{{DLG_MSG_NOTIFY_BTN2, 0}}));
}

TEST_F(DlgMsg, ParentsMayDestroyItAndStyleKeepsItOpen) {
    uint32_t dlg = MakeDialog(0);
    Hook record = T().hooks[m_parent];
    // Calls the saved hook first so the notification is still recorded, then destroys the dialog
    // from inside its own notification. The old hook is captured by value because this assignment
    // replaces the map entry.
    T().hooks[m_parent] = [&, record](const FrameMsgHdr* hdr, const void* arg, void* out) {
        uint32_t result = record(hdr, arg, out);
        const FrameNotifyMsg* n = static_cast<const FrameNotifyMsg*>(arg);
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && n->notifyId == DLG_MSG_NOTIFY_BTN2)
            FrameDestroy(dlg);
        return result;
    };
    CtlBtnClick(FrameGetChild(dlg, 2));
    EXPECT_FALSE(FrameIsValid(dlg)) << "destroyed once, by the parent";

    uint32_t stays = MakeDialog(DLG_MSG_STYLE_STAY_OPEN);
    CtlBtnClick(FrameGetChild(stays, 2));
    CtlBtnClick(FrameGetChild(stays, 2));
    EXPECT_EQ(Notes(stays), (Notes_t{{7, 0}, {7, 0}}));
    EXPECT_TRUE(FrameIsValid(stays));
}

TEST_F(DlgMsg, CheckBoxReportsWithoutClosing) {
    uint32_t dlg = MakeDialog(DLG_MSG_STYLE_BTN_CHECK);
    uint32_t box = FrameGetChild(dlg, 3);
    CtlBtnClick(box);
    CtlBtnClick(box);
    // The second number is the state after the click: on gives 1, off gives 0.
    EXPECT_EQ(Notes(dlg), (Notes_t{{DLG_MSG_NOTIFY_CHECK, 1}, {DLG_MSG_NOTIFY_CHECK, 0}}));
    EXPECT_TRUE(FrameIsValid(dlg));
    DlgMsgSetChecked(dlg, 1);
    EXPECT_TRUE(DlgMsgIsChecked(dlg));
    uint32_t plain = MakeDialog(0);
    EXPECT_DEATH(DlgMsgIsChecked(plain), "DLG_MSG_STYLE_BTN_CHECK");
}

TEST_F(DlgMsg, MeasuresAtLeast330By130AndShowsItsMessage) {
    uint32_t dlg = MakeDialog(0, u"hello");
    AnswerDecodes();
    FramePoint size = FrameMeasure(dlg, {0, 0});
    EXPECT_GE(size.x, 330);
    EXPECT_GE(size.y, 130);
    std::u16string text;
    CtlTextMlGetDecodedText(FrameGetChild(dlg, 1), &text);
    EXPECT_EQ(text, u"[hello]") << "the message view talks to its marked-up page";
}

TEST_F(DlgMsg, IconStylesShowTheirImageOfTheSharedList) {
    ImgStartup(); // the image list's page texture
    uint32_t bare = MakeDialog(DLG_MSG_STYLE_ICON_INFO);
    ASSERT_TRUE(FrameGetChild(bare, 0)) << "the icon child exists";
    EXPECT_TRUE(T().meshes.empty()) << "but shows nothing without the shared list";

    // Three 16 x 16 icons side by side on one 64 x 16 page.
    HFrameImageList list =
        FrameImageListCreate(GR_FORMAT_ARGB8888, 7, 0, {16, 16}, {64, 16}, u"icons.tga", 3);
    IDlgMsgKeepImageList(list);
    HandleClose(list); // the dialogs hold their own reference

    // With 16-pixel icons on a 64-pixel page, image n starts at (16n + 0.5) / 64. The last case
    // sets both WARNING and INFO and expects the third image, so WARNING wins.
    struct Case {
        uint32_t styles;
        float u; // where the image starts on the page, half a texel in
    } cases[] = {{DLG_MSG_STYLE_ICON_INFO, 0.5f / 64},
                 {DLG_MSG_STYLE_ICON_QUESTION, 16.5f / 64},
                 {DLG_MSG_STYLE_ICON_WARNING | DLG_MSG_STYLE_ICON_INFO, 32.5f / 64}};
    for (const Case& c : cases) {
        // Without this, earlier meshes would count toward the single one expected below.
        T().meshes.clear();
        uint32_t dlg = MakeDialog(c.styles);
        uint32_t icon = FrameGetChild(dlg, 0);
        ASSERT_TRUE(icon);
        FrameRectF at = FrameGetScreenRect(icon);
        FrameRectF box = FrameGetScreenRect(dlg);
        EXPECT_EQ(at.x2 - at.x1, 56);
        EXPECT_EQ(at.y2 - at.y1, 56);
        EXPECT_LT(at.x1 - box.x1, 10) << "at the left";
        EXPECT_LT(box.y2 - at.y2, 10) << "at the top";
        ASSERT_EQ(T().meshes.size(), 1u) << "the icon's image is drawn";
        EXPECT_FLOAT_EQ(T().meshes.begin()->second[0].u, c.u);
    }
    // The list is shared between dialogs; letting it go here keeps it out of tests that run later.
    IDlgMsgReleaseImageList();
}

} // namespace

} // namespace dlgmsg_test
