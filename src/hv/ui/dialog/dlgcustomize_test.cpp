/*
 * Tests the window-layout page against a scripted game view: a hooked frame answers the window
 * query with three fixed windows under a host frame, the last of them unlisted. The tests open the
 * page alone or inside the whole options dialog, change preferences within a tick, and look at the
 * handles, the check boxes and the two buttons. The fixture resets the three preferences before
 * each test, because the button checks start from windows at their defaults.
 */
#include "hv/ui/dialog/dlgcustomize.h"

#include "hv/ui/dialog/uidlgapi.h"

#include "engine/controls/ctlapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlplace.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/dialog/dlgopttest.h"
#include "hv/ui/uilanguage.h"

namespace dlgcustomize_test {

namespace {

using namespace uictltest;

// The handles take the codes 135 to 137 under the same host as the windows, so these must stay
// clear of the window codes 20 to 22.
constexpr uint32_t FIRST_HANDLE = 135;
constexpr uint32_t CODES[] = {20, 21, 22};
constexpr uint32_t FLAGS[] = {0, 0, GM_WINDOW_UNLISTED};
constexpr unsigned PREFS[] = {12, 13, 14};

class DlgCustomize : public dlgopttest::OptionsPageTest {
protected:
    void SetUp() override {
        OptionsPageTest::SetUp();
        DlgOptionsResetForTest();
        m_parent = MakeParent();
        m_host = MakeParent();
        for (uint32_t code : CODES) {
            // Windows are 120 wide and 150 apart, at x 100, 250 and 400, so they do not overlap.
            const uint32_t window = MakeAt(m_host, 100 + 150 * (code - 20), 300, 120, 80, 0, code);
            (void)window;
        }
        // The game view's answer, scripted.
        m_gameView = MakeAt(0, 0, 0, 1, 1);
        // Fills the caller's record for this one message only. The arrays it points to are
        // constants of this namespace and outlive the page.
        T().hooks[m_gameView] = [this](const FrameMsgHdr* hdr, const void*, void* out) -> uint32_t {
            if (hdr->msgId == GM_MSG_GET_WINDOWS)
                *static_cast<GmWindowsRecord*>(out) = {m_host, 3,     CODES,
                                                       FLAGS,  PREFS, FIRST_HANDLE};
            return ~0u;
        };
        // The broadcast reaches only registered frames; the last test takes this registration back
        // to play a missing game view.
        FrameRegisterMsg(m_gameView, GM_MSG_GET_WINDOWS);
        InTick([] {
            for (unsigned pref : PREFS)
                PrefResetWindow(pref);
        });
        // The general page asks the language rules: they come from here, not from an
        // installation or a login.
        UiLanguageSetRulesSource([] { return UiLanguageRules{0, -1, -1, false}; });
    }
    void TearDown() override {
        UiLanguageSetRulesSource(nullptr);
        OptionsPageTest::TearDown();
    }
    uint32_t Open() { return OpenPage(9, DlgCustomizeProc, {600, 400}); }
    uint32_t Check(uint32_t page, unsigned pref) {
        // The check boxes are children of the page inside the view, not of the view itself, hence
        // the extra step.
        return FrameGetChild(CtlViewGetPage(Kid(page, DLG_CUSTOMIZE_LIST)), pref);
    }
    void Press(uint32_t page, uint32_t code) { Notify(page, code, CTL_BTN_NOTIFY_CLICK); }
    uint32_t Handle(unsigned i) { return FrameGetChild(m_host, FIRST_HANDLE + i); }
    bool Enabled(uint32_t page, uint32_t code) { return FrameIsEnabled(Kid(page, code)) != 0; }

    uint32_t m_host = 0;
    uint32_t m_gameView = 0;
};

TEST_F(DlgCustomize, OneHandlePerWindowAndACheckBoxPerListedWindow) {
    const uint32_t page = Open();
    for (unsigned i = 0; i < 3; ++i) {
        ASSERT_NE(Handle(i), 0u) << "window " << i;
        EXPECT_TRUE(FrameHasClass(Handle(i), UiCtlPlaceProc));
        EXPECT_FALSE(FrameIsShown(Handle(i))) << "hidden until the page is current";
    }
    // Only the first two windows are listed. Their boxes are compared with the preference's
    // current value, so the test does not depend on what the default is.
    for (unsigned i = 0; i < 2; ++i)
        EXPECT_EQ(CtlBtnIsChecked(Check(page, PREFS[i])), PrefGetWindowVisible(PREFS[i]) ? 1u : 0u);
    EXPECT_EQ(Check(page, PREFS[2]), 0u) << "an unlisted window has no check box";
    EXPECT_FALSE(Enabled(page, DLG_CUSTOMIZE_DEFAULTS)) << "everything is at its default";
    EXPECT_FALSE(Enabled(page, DLG_CUSTOMIZE_REVERT));
}

TEST_F(DlgCustomize, CheckBoxesFollowTheVisibleBitEitherWay) {
    const uint32_t page = Open();
    const uint32_t list = CtlViewGetPage(Kid(page, DLG_CUSTOMIZE_LIST));
    const bool shown = PrefGetWindowVisible(PREFS[1]);
    // The box is switched and its notice sent by hand, which stands for a click. The notice goes
    // to the list page, the box's parent, as that is where the preference is written.
    CtlBtnSetChecked(Check(page, PREFS[1]), shown ? 0 : 1);
    FrameNotifyMsg n = {Check(page, PREFS[1]), PREFS[1],
                        shown ? CTL_BTN_NOTIFY_UNCHECKED : CTL_BTN_NOTIFY_CHECKED, 0, 0};
    InTick([&] { IFrameSend(list, FRAME_MSG_CHILD_NOTIFY, &n, nullptr); });
    EXPECT_EQ(PrefGetWindowVisible(PREFS[1]), !shown) << "the check box shows or hides it";
    const bool other = PrefGetWindowVisible(PREFS[0]);
    InTick([&] { PrefSetWindowVisible(PREFS[0], !other); }); // the window's own close or open
    EXPECT_EQ(CtlBtnIsChecked(Check(page, PREFS[0])), other ? 0u : 1u);
}

TEST_F(DlgCustomize, RevertRestoresTheRecordsOfTheOpeningAndDefaultsResetThem) {
    const uint32_t page = Open();
    PrefWindow opened[2] = {};
    PrefGetWindow(PREFS[0], &opened[0]);
    PrefGetWindow(PREFS[1], &opened[1]);
    InTick([] {
        // Moving two windows away from both their defaults and their saved records has to enable
        // both buttons at once.
        PrefSetWindow(PREFS[0], {0x12, {40, 50, 160, 130}});
        PrefSetWindow(PREFS[1], {0x13, {400, 50, 520, 130}});
    });
    EXPECT_TRUE(Enabled(page, DLG_CUSTOMIZE_DEFAULTS));
    EXPECT_TRUE(Enabled(page, DLG_CUSTOMIZE_REVERT));
    Press(page, DLG_CUSTOMIZE_REVERT);
    for (unsigned i = 0; i < 2; ++i) {
        PrefWindow now = {};
        PrefGetWindow(PREFS[i], &now);
        EXPECT_TRUE(PrefWindowEqual(now, opened[i])) << "window " << i;
    }
    EXPECT_FALSE(Enabled(page, DLG_CUSTOMIZE_REVERT));
    EXPECT_FALSE(Enabled(page, DLG_CUSTOMIZE_DEFAULTS)) << "back at the defaults";

    // The third window has no check box, yet its change must still enable the defaults button,
    // because the page keeps an entry for unlisted windows too.
    InTick([] { PrefSetWindow(PREFS[2], {0x12, {1, 2, 3, 4}}); });
    EXPECT_TRUE(Enabled(page, DLG_CUSTOMIZE_DEFAULTS));
    Press(page, DLG_CUSTOMIZE_DEFAULTS);
    for (unsigned pref : PREFS)
        EXPECT_TRUE(PrefIsWindowDefault(pref)) << pref;
    EXPECT_FALSE(Enabled(page, DLG_CUSTOMIZE_DEFAULTS));
}

TEST_F(DlgCustomize, HandlesShowWithThePageAndGoWithTheDialog) {
    const uint32_t dlg =
        FrameCreate(m_parent, 0x20 | DLG_OPTIONS_STYLE_LAYOUT, 0, DlgOptionsProc, 0, u"Options");
    Step();
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_TRUE(FrameIsShown(Handle(i))) << "the layout page is current";
    const uint32_t pages = FrameGetChild(dlg, DLG_OPTIONS_PAGES);
    // Changing the page and telling the dialog about it are two separate steps here; the dialog
    // hides the handles in answer to the notice.
    CtlPageSetCurrent(pages, DLG_OPTIONS_PAGE_GENERAL);
    FrameNotifyMsg n = {pages, DLG_OPTIONS_PAGES, CTL_PAGE_NOTIFY_CHANGED, DLG_OPTIONS_PAGE_GENERAL,
                        0};
    InTick([&] { IFrameSend(dlg, FRAME_MSG_CHILD_NOTIFY, &n, nullptr); });
    EXPECT_FALSE(FrameIsShown(Handle(0)));
    FrameDestroy(dlg);
    Step();
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(Handle(i), 0u) << "handle " << i << " left with the dialog";
}

TEST_F(DlgCustomize, WithoutAGameViewNothingIsListed) {
    // With no frame registered the query goes unanswered and the record stays zeroed, so the list
    // measures to a height of 0 and no handle is made.
    FrameUnregisterMsg(m_gameView, GM_MSG_GET_WINDOWS);
    const uint32_t page = Open();
    EXPECT_EQ(FrameMeasure(CtlViewGetPage(Kid(page, DLG_CUSTOMIZE_LIST)), {500, 500}).y, 0.0f);
    EXPECT_EQ(Handle(0), 0u);
    EXPECT_FALSE(Enabled(page, DLG_CUSTOMIZE_DEFAULTS));
}

} // namespace

} // namespace dlgcustomize_test
