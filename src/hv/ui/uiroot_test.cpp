/*
 * Drives the root frame procedure from outside, with keys, broadcasts and directly delivered
 * messages, and reads the outcome from child frames, preferences, game flags, launch requests and
 * the chat log. The fixture builds a 1024 x 768 root on the frame library's test doubles, and each
 * test body goes through Run into a tick of the preference test's event context. ForceState,
 * Remake and MakeDevice change the interface state, the root or the drawing device under a running
 * test. The language rules, site addresses and root source are global and outlive a test, so
 * TearDown clears them.
 */
#include "hv/ui/uiroot.h"

#include <gtest/gtest.h>

#include <string>

#include "base/os/win32/install/installapi.h"
#include "base/os/win32/install/instint.h"
#include "base/os/win32/osdlg.h"
#include "base/os/win32/oslocale.h"
#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtltime.h"
#include "base/services/url.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/frame/frtest.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/chat/ctapi.h"
#include "hv/comm/commapi.h"
#include "hv/comm/commtest.h"
#include "hv/const/consttime.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/param/param.h"
#include "hv/pref/prefapi.h"
#include "hv/pref/prefint.h"
#include "hv/pref/preftest.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uicontext.h"
#include "hv/ui/uigame.h"
#include "hv/ui/uilanguage.h"
#include "hv/ui/uimarkup.h"
#include "hv/ui/uiscreen.h"
#include "platform/os/osshellurl.h"

namespace {

using namespace frtest;

constexpr uint32_t KEY_QUIT = 135;
constexpr uint32_t KEY_OPTIONS = 141;

// The root frame as start-up makes it, inside a live event context (the preferences arm
// their flush timers there) with the preferences at their defaults and the configured sites
// of a test deployment. Each test body runs in ticks of that context.
UiLanguageRules RootRules() {
    // The state is asked for on each call, so the rules follow a state that ForceState sets later
    // in a test.
    return {UiGetState(), 0, 0, false};
}

// Owns the root frame and, for tests that call MakeDevice, a recording device. Both are released
// in TearDown, which also copes with a test that has already destroyed its root.
class UiRoot : public preftest::PrefTest {
protected:
    void SetUp() override {
        PrefTest::SetUp();
        Initialize();
        ImgStartup(); // the pre-game scene's models make textures, as after the program's start-up
        FrameSetBroadcastHook(nullptr); // the interface's broadcasts are not preference changes
        UrlSetAddress(URL_ADDRESS_PRODUCT_SITE, "https://www.halvorn.test/");
        UrlSetAddress(URL_ADDRESS_WIKI_SITE, "https://wiki.halvorn.test/");
        OsShellSetLaunch(false, nullptr);
        // LastLaunch and the request counts read this list, so a request left by an earlier test
        // would be taken for one of this test.
        OsShellClearRequests();
        // The language rules read no installation: the options dialog asks for them.
        UiLanguageReset();
        UiLanguageSetRulesSource(RootRules);
        Run([this] {
            IFrameResetForTests();
            // A hook set by ForceState captures its own fixture object. Replacing the whole test
            // state drops such hooks before this test makes its first frame.
            T() = TestState();
            FrameDrawSetOps(&RECORDING_OPS);
            IFrameSetTextDecoder(&TEST_DECODER);
            IFrameSystemStart(1024, 768);
            m_root = FrameCreate(0, 0, 0, UiRootProc, 0, u"Root");
            FrameSetRect(m_root, {0, 0}, {1024, 768}); // the form "SCREEN" does this in the program
            FrameTick();
        });
        // A fatal failure during SetUp makes googletest skip the test body, so no test works on a
        // root of 0. TearDown still runs then, which is one reason why it checks the frame first.
        ASSERT_TRUE(m_root);
    }
    void TearDown() override {
        // Frames are destroyed inside the event context, as they were made, and before the device
        // below is closed.
        Run([this] {
            if (FrameIsValid(m_root))
                FrameDestroy(m_root);
            IFrameResetForTests();
            FrameDrawSetOps(nullptr);
            IFrameSetTextDecoder(nullptr);
        });
        // Null unless the test called MakeDevice. The handle is closed before the recording stops,
        // the reverse of the order in which MakeDevice sets them up.
        if (m_device) {
            HandleClose(m_device);
            RecStop();
        }
        // Tests that install SOURCE leave it in place and rely on this line to remove it.
        UiRootSetSource(nullptr);
        UiLanguageSetRulesSource(nullptr);
        UiLanguageReset();
        UrlSetAddress(URL_ADDRESS_PRODUCT_SITE, nullptr);
        UrlSetAddress(URL_ADDRESS_WIKI_SITE, nullptr);
        PrefTest::TearDown();
    }
    // Moves the clock on by 16 ms before each body: SetUp runs at 16, a test's single body at 32
    // and TearDown at 48. The time handed to At thus rises with each call.
    void Run(std::function<void()> body) { At(m_ms += 16, std::move(body)); }
    // One engine frame: timers first, then the update, then painting. The first call takes
    // milliseconds and the last one seconds, so FrameTick(900) moves the fades by 0.9.
    void FrameTick(uint32_t ms = 16) {
        IFrameOnTick(ms);
        uint64_t check = 0;
        IFrameOnUpdate(&check);
        IFrameContentStep(float(ms) / 1000); // paints and moves the fades
    }
    // A fresh root, as start-up makes it.
    void Remake() {
        // Kid and Game look children up through m_root and so find those of the new root. A child
        // id that a test kept from before the call belongs to the destroyed one.
        if (FrameIsValid(m_root))
            FrameDestroy(m_root);
        m_root = FrameCreate(0, 0, 0, UiRootProc, 0, u"Root");
        FrameSetRect(m_root, {0, 0}, {1024, 768});
    }
    // Press and release in one go. A test of what happens while a key is held has to call
    // IFrameKeyDown and IFrameKeyUp itself, as the alternate language test does.
    void Key(uint32_t key, uint32_t mods = 0) {
        IFrameKeyDown({key, 0, mods});
        IFrameKeyUp({key, 0, mods});
    }
    // The recording has to run before the device is created. The assertion ends this function
    // alone, so a caller goes on with m_device still null if the creation fails.
    void MakeDevice() {
        RecProfile profile;
        profile.width = 64;
        profile.height = 48;
        RecStart(profile);
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetCurrent(m_device);
    }
    // The result is 0 when the root has no such child, which lets the tests use it as a truth
    // value for "is the dialog open".
    uint32_t Kid(uint32_t code) { return FrameGetChild(m_root, code); }
    uint32_t Game() { return Kid(UI_ROOT_GAME); }
    void OpenUrl(const char* url) { FrameBroadcastMsg(UI_MSG_OPEN_URL_ASK, url, nullptr); }
    std::string LastLaunch() {
        // Requests are numbered from 0, so the newest is n - 1. An empty string stands both for no
        // request and for one that could not be read.
        const unsigned n = OsShellRequestCount();
        char url[256] = {};
        if (!n || !OsShellGetRequest(n - 1, url, sizeof(url)))
            return "";
        return url;
    }
    // Hands a message straight to one frame, so a test can raise a layout, timer or after-render
    // message at the moment it needs it. There is no place for an answer: the out pointer is null.
    void Deliver(uint32_t frameId, uint32_t msgId, const void* arg = nullptr) {
        IFrameDeliver(FrameLookup(frameId), msgId, arg, nullptr);
    }
    // The top frame answers the state through its scene; a frame of the test answers instead.
    void ForceState(uint32_t state) {
        // The first call makes the answering frame and takes the game frame off the message, so
        // that the two do not both write the answer. Later calls keep that frame and change
        // m_state.
        if (!m_stateFrame) {
            m_stateFrame = FrameCreate(0, 0, 0, LogProc, 0, nullptr);
            FrameRegisterMsg(m_stateFrame, UI_MSG_GET_STATE);
            FrameUnregisterMsg(Game(), UI_MSG_GET_STATE);
        }
        m_state = state;
        // The hook reads m_state when the question comes, not when it is installed, so the answer
        // is the state of the latest ForceState call.
        T().hooks[m_stateFrame] = [this](const FrameMsgHdr* hdr, const void*,
                                         void* out) -> uint32_t {
            if (hdr->msgId == UI_MSG_GET_STATE) {
                *static_cast<uint32_t*>(out) = m_state;
                return 0;
            }
            return ~0u;
        };
    }

    // Static because the lambdas in SOURCE capture nothing and cannot reach a fixture object. The
    // values therefore carry over from test to test, and a test has to set the ones its checks
    // depend on.
    static bool s_gameMaster;
    static uint32_t s_accountKind;
    static int32_t s_territory;
    static constexpr UiRootSource SOURCE = {
        [] { return s_gameMaster; }, [] { return s_accountKind; }, [] { return s_territory; }};

    uint32_t m_ms = 0;
    uint32_t m_root = 0;
    HandleRec* m_device = nullptr;
    // Stays 0 until the first ForceState, which uses it to tell whether the answering frame
    // exists.
    uint32_t m_stateFrame = 0;
    uint32_t m_state = UI_STATE_NONE;
};

bool UiRoot::s_gameMaster = false;
uint32_t UiRoot::s_accountKind = 0;
int32_t UiRoot::s_territory = 0;

TEST_F(UiRoot, MakesTheCaptionButtonsAndTheTopFrame) {
    Run([&] {
        for (uint32_t code : {UI_ROOT_BTN_EXIT, UI_ROOT_BTN_RESTORE, UI_ROOT_BTN_MIN, UI_ROOT_GAME})
            EXPECT_TRUE(Kid(code)) << "child " << code;
        EXPECT_TRUE(FrameGetChild(Game(), UI_GAME_PREGAME));
        // No input has been sent yet, so this is the state that a newly made root reports by
        // itself.
        EXPECT_EQ(UiGetState(), UI_STATE_PREGAME_LOGIN);
    });
}

TEST_F(UiRoot, CaptionButtonsAndWindowPreferencesFollowTheMode) {
    Run([&] {
        MakeDevice();
        struct Case {
            uint32_t mode;
            uint32_t borderless;
            bool shown;
        };
        // The buttons are hidden in one of the three combinations, mode 2 without the borderless
        // metric. Mode 0 and borderless mode 2 both show them.
        const Case cases[] = {{0, 0, true}, {2, 0, false}, {2, 1, true}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " borderless " << c.borderless);
            GrDeviceSetMode(m_device, c.mode);
            GrDeviceSetModeMetric(m_device, c.mode, 16, c.borderless);
            // Metrics 10 and 11 carry the size. Adding the mode gives 900 x 700 in mode 0 and 902
            // x 702 in mode 2, so a size stored from the wrong mode's metrics is noticed.
            GrDeviceSetModeMetric(m_device, c.mode, 10, 900 + c.mode);
            GrDeviceSetModeMetric(m_device, c.mode, 11, 700 + c.mode);
            FrameLayoutMsg layout = {};
            // The device is changed first because the layout message is what makes the root look
            // at it: buttons and preferences are both checked after this one delivery.
            Deliver(m_root, FRAME_MSG_LAYOUT, &layout);
            for (uint32_t code : {UI_ROOT_BTN_EXIT, UI_ROOT_BTN_RESTORE, UI_ROOT_BTN_MIN})
                EXPECT_EQ(bool(FrameIsShown(Kid(code))), c.shown) << "button " << code;
            EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED), c.mode == 2 ? 1u : 0u);
            EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS), c.borderless);
            // Each kind of mode has its own pair of size preferences: mode 0 writes the screen
            // size and mode 2 the window size, with or without a border.
            const unsigned x = c.mode ? PREF_VALUE_WINDOW_SIZE_X : PREF_VALUE_SCREEN_SIZE_X;
            const unsigned y = c.mode ? PREF_VALUE_WINDOW_SIZE_Y : PREF_VALUE_SCREEN_SIZE_Y;
            EXPECT_EQ(PrefGetValue(x), 900 + c.mode);
            EXPECT_EQ(PrefGetValue(y), 700 + c.mode);
        }
    });
}

TEST_F(UiRoot, SmallScreensForceTheSmallestScale) {
    Run([&] {
        struct Case {
            uint32_t width, height;
            int32_t scale;
        };
        // One small side is enough: 1024 x 600 fails on its height and 800 x 768 on its width,
        // while 801 x 601 is just past both limits. A scale of 0 in this table means that the
        // preference decides.
        const Case cases[] = {{800, 600, -1}, {1024, 600, -1}, {800, 768, -1}, {801, 601, 0}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
            // Starts from a scale that no case expects from the table, so a message that changes
            // nothing does not pass for one that set -1.
            FrameSetScale(5);
            FrameSetScreenSize(c.width, c.height);
            Deliver(m_root, FRAME_MSG_SCREEN_SIZE);
            EXPECT_EQ(FrameGetScale(), c.scale == 0 ? PrefGetEnum(PREF_ENUM_UI_SCALE) : c.scale);
        }
    });
}

TEST_F(UiRoot, HideInterfaceKeyTogglesTheInterfaceAndTheWorldLabels) {
    Run([&] {
        // Three switches have to move together: the root's own flag, the one of the agent view and
        // the showing of suppressible frames. The second press must bring all three back.
        Key(72, 2 | 4);
        EXPECT_TRUE(UiRootIsInterfaceHidden());
        EXPECT_TRUE(AvIsInterfaceHidden());
        EXPECT_FALSE(FrameAreSuppressibleShown());
        Key(72, 2 | 4);
        EXPECT_FALSE(UiRootIsInterfaceHidden());
        EXPECT_FALSE(AvIsInterfaceHidden());
        EXPECT_TRUE(FrameAreSuppressibleShown());
    });
}

TEST_F(UiRoot, WebPagesAskByTheirFlagAndUnknownHostsAlwaysAsk) {
    Run([&] {
        struct Case {
            const char* url;
            uint32_t generic, wiki; // the warn flags 67 and 68
            bool asks;
            bool checkBox;
        };
        const Case cases[] = {
            {"https://www.halvorn.test/news", 0, 1, false, false},
            {"https://www.halvorn.test/news", 1, 0, true, true},
            {"https://wiki.halvorn.test/Main_Page", 1, 0, false, false},
            {"https://wiki.halvorn.test/Main_Page", 0, 1, true, true},
            // Content names an address elsewhere: asked every time, nothing to tick.
            {"https://phish.example/login", 0, 0, true, false},
            {"https://www.halvorn.test.phish.example/", 0, 0, true, false},
            {"https://user@www.halvorn.test@phish.example/", 0, 0, true, false},
        };
        // For the two configured sites the flags are set opposite to each other, so reading the
        // wrong one gives the wrong answer. The other addresses run with both flags at 0, so the
        // question can come from the host alone. One of them merely begins with the product host,
        // and in the last the host is what follows the final @.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.url);
            PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC, c.generic);
            PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI, c.wiki);
            OsShellClearRequests();
            OpenUrl(c.url);
            const uint32_t dialog = Kid(UI_ROOT_URL_CONFIRM);
            EXPECT_EQ(bool(dialog), c.asks);
            // An address is either asked about or launched, not both: while the dialog is open no
            // request has gone out.
            EXPECT_EQ(OsShellRequestCount(), c.asks ? 0u : 1u);
            if (dialog) {
                EXPECT_EQ(bool(FrameGetChild(dialog, 3)), c.checkBox) << "the check box";
                // Left open, the dialog would still be found under its code in the next case, also
                // in one that must not ask.
                FrameDestroy(dialog);
            }
        }
    });
}

TEST_F(UiRoot, AcceptingWithTheBoxTickedStopsAskingForThatKindOnly) {
    Run([&] {
        PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC, 1);
        PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI, 1);
        OpenUrl("https://wiki.halvorn.test/Guides");
        uint32_t dialog = Kid(UI_ROOT_URL_CONFIRM);
        ASSERT_TRUE(dialog);
        // The box has to be ticked before the click, since the click on child 5 is what closes the
        // question and stores the choice.
        DlgMsgSetChecked(dialog, 1);
        FrameNotify(FrameGetChild(dialog, 5), CTL_BTN_NOTIFY_CLICK, 0, 0);
        EXPECT_EQ(LastLaunch(), "https://wiki.halvorn.test/Guides");
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI), 0u);
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC), 1u);
        OsShellClearRequests();
        // A second wiki address, not the first one again, shows that the stored choice covers the
        // whole kind.
        OpenUrl("https://wiki.halvorn.test/Other");
        EXPECT_FALSE(Kid(UI_ROOT_URL_CONFIRM));
        EXPECT_EQ(LastLaunch(), "https://wiki.halvorn.test/Other");
        // Declining launches nothing.
        OsShellClearRequests();
        // The generic flag is still 1 after the wiki answer, so this address brings up the dialog
        // that the test then declines through child 2.
        OpenUrl("https://www.halvorn.test/a");
        dialog = Kid(UI_ROOT_URL_CONFIRM);
        ASSERT_TRUE(dialog);
        FrameNotify(FrameGetChild(dialog, 2), CTL_BTN_NOTIFY_CLICK, 0, 0);
        EXPECT_EQ(OsShellRequestCount(), 0u);
        EXPECT_FALSE(Kid(UI_ROOT_URL_CONFIRM));
    });
}

TEST_F(UiRoot, LeaveConfirmationAsksAndReportsItsAnswer) {
    Run([&] {
        // The number travels in the pointer itself. It comes back as the answer while the dialog
        // is open (3), turns to 1 once child 5 is clicked, and an ask with null sets it to 0.
        FrameBroadcastMsg(UI_MSG_LEAVE_ASK, reinterpret_cast<void*>(uintptr_t(3)), nullptr);
        uint32_t confirmed = 0;
        FrameBroadcastMsg(UI_MSG_LEAVE_CONFIRMED, nullptr, &confirmed);
        EXPECT_EQ(confirmed, 3u);
        const uint32_t dialog = Kid(UI_ROOT_LEAVE_CONFIRM);
        ASSERT_TRUE(dialog);
        FrameNotify(FrameGetChild(dialog, 5), CTL_BTN_NOTIFY_CLICK, 0, 0);
        FrameBroadcastMsg(UI_MSG_LEAVE_CONFIRMED, nullptr, &confirmed);
        EXPECT_EQ(confirmed, 1u);
        EXPECT_EQ(UiGameGetFlags() & 0x8u, 0x8u) << "the leave request went out to selection";
        FrameBroadcastMsg(UI_MSG_LEAVE_ASK, nullptr, nullptr);
        // The variable still holds 1 here, so reading 0 proves that the broadcast wrote an answer
        // and did not just leave the old one.
        FrameBroadcastMsg(UI_MSG_LEAVE_CONFIRMED, nullptr, &confirmed);
        EXPECT_EQ(confirmed, 0u);
    });
}

TEST_F(UiRoot, QuitAndOptionsKeysDependOnTheState) {
    Run([&] {
        struct Case {
            uint32_t state;
            bool quit;
            bool options;
        };
        const Case cases[] = {
            {UI_STATE_ACCOUNT_SETTINGS, false, true},
            {UI_STATE_PREGAME_LOGIN, false, true},
            {UI_STATE_PREGAME_CHAR_SELECT, true, true},
            {UI_STATE_LOADING, false, false},
            {UI_STATE_GAME, true, true},
            {UI_STATE_GAME_LEAVING, false, true},
            {UI_STATE_NONE, true, false},
        };
        // The two keys follow different rules: login allows the options but not quitting, loading
        // allows neither, and with no state at all quitting works while the options do not.
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "state " << c.state);
            ForceState(c.state);
            Key(KEY_QUIT);
            EXPECT_EQ(bool(Kid(UI_ROOT_QUIT)), c.quit);
            if (Kid(UI_ROOT_QUIT))
                FrameDestroy(Kid(UI_ROOT_QUIT)); // a modal dialog keeps the keys to itself
            Key(KEY_OPTIONS);
            EXPECT_EQ(bool(Kid(UI_ROOT_OPTIONS)), c.options);
            // Pressed again in each case: where the options opened this closes them, so none is
            // left for the next state, and where they were refused they must stay away.
            Key(KEY_OPTIONS);
            EXPECT_FALSE(Kid(UI_ROOT_OPTIONS)) << "a second press closes the options again";
        }
    });
}

TEST_F(UiRoot, QuitConfirmationInTheGameOffersTheWayBackToSelection) {
    Run([&] {
        ForceState(UI_STATE_GAME);
        Key(KEY_QUIT);
        uint32_t dialog = Kid(UI_ROOT_QUIT);
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(FrameGetChild(dialog, 2)) << "in the game a cancel button joins";
        // Child 4 leads to character selection and sets 0x8 alone. Child 6, clicked further down,
        // must leave 0xC, so the 0x4 that is clear here is what marks the way on to the login
        // page.
        FrameNotify(FrameGetChild(dialog, 4), CTL_BTN_NOTIFY_CLICK, 0, 0);
        EXPECT_FALSE(Kid(UI_ROOT_QUIT));
        EXPECT_EQ(UiGameGetFlags() & 0xCu, 0x8u) << "back to character selection";
        ForceState(UI_STATE_PREGAME_CHAR_SELECT);
        Key(KEY_QUIT);
        dialog = Kid(UI_ROOT_QUIT);
        ASSERT_TRUE(dialog);
        FrameNotify(FrameGetChild(dialog, 6), CTL_BTN_NOTIFY_CLICK, 0, 0);
        EXPECT_EQ(UiGameGetFlags() & 0xCu, 0xCu) << "quitting leaves for the login page";
    });
}

// The clock is the context's minutes moved back, so no real time passes.
TEST_F(UiRoot, PlayTimeNoticeComesAtMostHourlyAndSaysWhenPlayGetsLong) {
    Run([&] {
        if (!UiContextExists())
            UiContextCreate();
        UiContext* context = UiContextGet();
        CommChatWatch chat;
        struct Case {
            uint32_t sinceNotice; // minutes
            uint32_t played;
            uint32_t text; // 0: nothing posted
        };
        // An interval of 60 minutes is enough and 30 is not, however long the play: 500 minutes
        // with a notice just given post nothing. The text changes somewhere between 119 and 125
        // minutes played.
        const Case cases[] = {
            {30, 90, 0}, {60, 90, 31476}, {61, 119, 31476}, {200, 125, 31477}, {0, 500, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.sinceNotice << " min since the last, played " << c.played);
            chat.Clear();
            const uint32_t now = TimeGetMinutes();
            // Both minutes are set back from the same reading. For {200, 125} the last notice lies
            // 200 minutes back, so one is due, and the text names 125 minutes, encoded as 7500
            // seconds.
            context->noticeMinute = now - c.sinceNotice;
            context->startMinute = now - c.played;
            const FrameMsgTimer timer = {1, 0};
            Deliver(m_root, FRAME_MSG_TIMER, &timer);
            const char16_t* posted = chat.Latest(2);
            if (!c.text) {
                EXPECT_EQ(posted, nullptr);
                continue;
            }
            ASSERT_NE(posted, nullptr);
            // Taken from the minute that the handler stored, not from now: if the clock passes a
            // minute between the two readings, the text says 126 and the expectation follows it.
            const uint32_t played = context->noticeMinute - context->startMinute;
            const std::u16string want =
                TextEncodeParams(c.text, TEXT_PARAM_CODED1, ConstTimeEncodeElapsed(played * 60), 0);
            EXPECT_EQ(std::u16string(posted), want);
            EXPECT_GE(context->noticeMinute, now);
        }
        UiContextDestroy();
    });
}

TEST_F(UiRoot, CreationNamesTheApplicationWithTheArchiveFlag) {
    Run([&] {
        // The 7 is a mark that the creation has to overwrite. Without it, a root that set no flags
        // at all could pass the check for 0.
        OsSetAppInfo(nullptr, 7);
        Remake();
        EXPECT_EQ(OsGetAppFlags(), 0u) << "no archive holds file 4 here";
    });
}

TEST_F(UiRoot, ScreenshotKeyKeepsTheInterfaceUnlessShiftIsHeld) {
    Run([&] {
        // A shot takes two steps: the key prepares it and the after-render message completes it.
        // In between, the suppressible frames stay visible without shift and are gone with it, and
        // afterwards they are back in both cases.
        for (uint32_t mods : {0u, 4u}) {
            SCOPED_TRACE(testing::Message() << "modifiers " << mods);
            Key(174, mods);
            EXPECT_TRUE(UiScreenshotIsPrepared());
            EXPECT_EQ(FrameAreSuppressibleShown(), mods == 0);
            Deliver(m_root, FRAME_MSG_AFTER_RENDER);
            EXPECT_FALSE(UiScreenshotIsPrepared()) << "the frame after rendering takes the shot";
            EXPECT_TRUE(FrameAreSuppressibleShown());
        }
    });
}

TEST_F(UiRoot, AlternateLanguageKeyShowsEnglishWhileHeld) {
    Run([&] {
        UiLanguageReset();
        // Character selection in territory 0, where every language may show.
        UiLanguageSetRulesSource([] {
            return UiLanguageRules{UI_STATE_PREGAME_CHAR_SELECT, 0, 0, false};
        });
        // Picks a language that differs from the user's own, 2 or, if that is the user's, 3. The
        // check after the release then cannot be met by falling back to the user's language.
        const int32_t other = OsGetUserLanguage() == 2 ? 3 : 2;
        UiLanguageSetPrimary(other, UI_LANGUAGE_TEXT);
        IFrameKeyDown({187, 0, 0});
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), 0);
        IFrameKeyUp({187, 0, 0});
        EXPECT_EQ(UiLanguageGet(UI_LANGUAGE_TEXT), other);
        UiLanguageSetRulesSource(nullptr);
        UiLanguageReset();
    });
}

TEST_F(UiRoot, NetworkGraphKeyOpensTheGraphsTheAccountMaySee) {
    Run([&] {
        MakeDevice();
        UiRootSetSource(&SOURCE);
        struct Case {
            bool gameMaster;
            uint32_t accountKind;
            uint32_t graphs;
        };
        // Being a game master or having account kind 1 gives 2, both together give 3, and neither
        // gives 1. Kind 2 adds nothing to a game master's 2.
        const Case cases[] = {
            {false, 0, 1}, {true, 0, 2}, {false, 1, 2}, {true, 1, 3}, {true, 2, 2}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "game master " << c.gameMaster << " kind " << c.accountKind);
            s_gameMaster = c.gameMaster;
            s_accountKind = c.accountKind;
            // The graphs are chosen when they are first opened and then kept, so each case needs a
            // new root to have the choice made again.
            Remake();
            Key(41);
            EXPECT_EQ(UiRootGetNetGraphs(), 0u) << "the key wants shift";
            Key(41, 4);
            EXPECT_EQ(UiRootGetNetGraphs(), c.graphs);
            EXPECT_EQ(GrDeviceGetDebugMode(m_device), 1u);
            Key(41, 4);
            EXPECT_EQ(GrDeviceGetDebugMode(m_device), 0u);
            EXPECT_EQ(UiRootGetNetGraphs(), c.graphs) << "switching off leaves the graphs";
            // Turned round while the graphs exist: had the next press chosen again, the result
            // would differ from the one of this case.
            s_gameMaster = !c.gameMaster;
            Key(41, 4);
            EXPECT_EQ(UiRootGetNetGraphs(), c.graphs) << "and switching on again reuses them";
        }
        FrameDestroy(m_root);
        EXPECT_EQ(UiRootGetNetGraphs(), 0u) << "the root closes its graphs";
    });
}

// Frame time moves only as the test ticks it.
TEST_F(UiRoot, RatingNoticeComesHourlyOnlyForItsTerritoryAndFadesAway) {
    Run([&] {
        UiRootSetSource(&SOURCE);
        struct Case {
            int32_t territory;
            uint32_t flag; // preference 18
            bool shown;
        };
        const Case cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "territory " << c.territory << " flag " << c.flag);
            s_territory = c.territory;
            PrefSetFlag(18, c.flag);
            FrameBroadcastMsg(0x10000142, nullptr, nullptr);
            // The times add up from the broadcast: nothing at 0.9 s, the notice at 1.1 s, and gone
            // by 5.1 s.
            FrameTick(900);
            EXPECT_FALSE(Kid(UI_ROOT_RATING)) << "the first notice waits a second";
            FrameTick(200);
            const uint32_t notice = Kid(UI_ROOT_RATING);
            EXPECT_EQ(bool(notice), c.shown);
            if (notice) {
                EXPECT_EQ(FrameLookup(notice)->depth, 1);
                EXPECT_EQ(FrameLookup(notice)->mouseFlags, 0u) << "the notice takes no input";
            }
            // Steps of one second and not a single long one, so that the end of the display time
            // and the fade after it each get ticks of their own.
            for (int i = 0; i < 4; ++i)
                FrameTick(1000);
            EXPECT_FALSE(Kid(UI_ROOT_RATING)) << "gone after 3.5 s and its fade";
            // Brings the clock to 3595.1 s, just short of the hour. The 10 s that follow take it
            // to 3605.1 s, past the time for the second notice.
            FrameTick(3590 * 1000);
            EXPECT_FALSE(Kid(UI_ROOT_RATING));
            FrameTick(10 * 1000);
            EXPECT_EQ(bool(Kid(UI_ROOT_RATING)), c.shown) << "again an hour later";
            FrameBroadcastMsg(0x10000143, nullptr, nullptr);
            // The stop broadcast may find a notice on the screen. These ticks let it fade out, so
            // that the check an hour later sees a new notice or none.
            for (int i = 0; i < 5; ++i)
                FrameTick(1000);
            FrameTick(3600 * 1000);
            EXPECT_FALSE(Kid(UI_ROOT_RATING)) << "stopped";
        }
    });
}

TEST_F(UiRoot, ChatFeedBuildsItsLinesAroundThePlayersTexts) {
    Run([&] {
        const uint32_t inGame[2] = {1, 0};
        // This broadcast starts the chat log, which has to run before the records below can leave
        // a line in it.
        FrameBroadcastMsg(0x10000050, inGame, nullptr);
        ASSERT_TRUE(ChatLogIsRunning());
        const std::u16string said = TextEncode(500);
        const std::u16string name = UiMarkupLiteral(u"Alda");
        const std::u16string tag = UiMarkupLiteral(u"<img>");
        const std::u16string tagged = TextEncodeParams(2067, TEXT_PARAM_STR1, name.c_str(),
                                                       TEXT_PARAM_STR1 + 1, tag.c_str(), 0);
        const std::u16string alda = u"Alda";
        const std::u16string img = u"<img>";
        const std::u16string empty;
        const std::u16string agent = CharCliAgentGetName(7);
        // The records as the character client broadcasts them.
        const CharCliChatLine plain = {3, said.c_str()};
        const CharCliChatAgentEvent byAgent = {7, said.c_str(), nullptr, 4, 0};
        const CharCliChatNamedEvent named = {alda.c_str(), said.c_str(), img.c_str(), 5};
        const CharCliChatNamedEvent untagged = {alda.c_str(), said.c_str(), empty.c_str(), 6};
        const CharCliChatAgentEvent noText = {7, nullptr, nullptr, 4, 0};
        const CharCliChatPlayerEvent stranger = {12, said.c_str(), 11};
        struct Case {
            uint32_t msg;
            const void* record;
            uint32_t channel;
            std::u16string line; // empty: nothing added
        };
        // A name with a tag is already an encoded text and goes in as a coded parameter, while a
        // name with an empty tag goes in as a plain string. A record without text and one from an
        // unknown player add no line.
        const Case cases[] = {
            {0x1000007E, &plain, 3, said},
            {0x1000007F, &byAgent, 4,
             TextEncodeParams(1643, TEXT_PARAM_CODED1, agent.c_str(), TEXT_PARAM_CODED1 + 1,
                              said.c_str(), 0)},
            {0x10000080, &named, 5,
             TextEncodeParams(1643, TEXT_PARAM_CODED1, tagged.c_str(), TEXT_PARAM_CODED1 + 1,
                              said.c_str(), 0)},
            {0x10000080, &untagged, 6,
             TextEncodeParams(1643, TEXT_PARAM_STR1, name.c_str(), TEXT_PARAM_CODED1 + 1,
                              said.c_str(), 0)},
            {0x1000007F, &noText, 4, u""},
            {0x10000081, &stranger, 11, u""}, // a player nobody knows yet
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.msg << " channel " << c.channel);
            // The log is emptied for each case. It is read from its beginning below, and the cases
            // without a line expect to find nothing there at all.
            ChatStop();
            ChatStart();
            FrameBroadcastMsg(c.msg, c.record, nullptr);
            // The newest line the log kept: the last one read from the oldest on.
            uint32_t channel = 0;
            const char16_t* line = nullptr;
            uint32_t position = 0;
            uint32_t type = 0;
            while (const char16_t* next = ChatLogGetNext(&position, &type, nullptr)) {
                line = next;
                channel = type;
            }
            if (c.line.empty()) {
                EXPECT_EQ(line, nullptr);
                continue;
            }
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(std::u16string(line), c.line);
            EXPECT_EQ(channel, c.channel);
        }
    });
}

TEST_F(UiRoot, OptionsDialogIsAGameDialogWithItsTitle) {
    Run([&] {
        ForceState(UI_STATE_PREGAME_CHAR_SELECT);
        Key(KEY_OPTIONS);
        const uint32_t options = Kid(UI_ROOT_OPTIONS);
        ASSERT_TRUE(options);
        // The title is a coded text that has to be decoded first. The test's decoder answers with
        // the coded text in brackets, so the comparison below shows which text was asked for.
        AnswerDecodes();
        uint32_t flags = 0;
        // A frame can carry several classes. The flags are taken from the dialog control's entry
        // and the other entries leave the value as it is.
        for (const FrameClassEntry& entry : FrameLookup(options)->classes)
            flags = entry.proc == UiCtlDlgProc ? entry.flags & 0xFF : flags;
        EXPECT_EQ(flags, 89u) << "close box, both grips and a title";
        EXPECT_EQ(std::u16string(FrameGetTitle(options)),
                  u"[" + std::u16string(TextEncode(1345)) + u"]")
            << "the title text";
        EXPECT_EQ(FrameLookup(options)->styles & 0xFFFF, 0x1020u);
    });
}

// The pre-game scene reports a completed login with the login's event record.
TEST_F(UiRoot, CompletedLoginTakesTheAccountAndCleansThePreferenceStores) {
    Run([&] {
        if (!UiContextExists())
            UiContextCreate();
        const char* texts[INSTALL_TEXT_COUNT];
        for (const char*& text : texts)
            text = "Halvorn";
        const uint8_t guid[16] = {};
        InstallInit(texts, guid); // the installation's territory is written at login
        // Zero-filled, so the e-mail needs no terminator of its own. Its characters lie two bytes
        // apart from offset 4, and the key's four words start at 220: word 2 is at 228 and holds
        // 0x33333333.
        std::vector<uint8_t> record(304, 0);
        const char16_t email[] = u"player@example.test";
        for (size_t i = 0; email[i]; ++i)
            StoreU16(&record[4 + 2 * i], email[i]);
        for (uint32_t i = 0; i < 4; ++i)
            StoreU32(&record[220 + 4 * i], 0x11111111u * (i + 1));
        StoreU32(&record[256], 1); // the account has its settings
        PrefSetFlag(0, 1);         // an account preference waits for its flush
        // Makes sure that the flush is pending before the login. Otherwise the check for clear
        // bits afterwards would prove nothing.
        ASSERT_NE(PrefGetState().dirtyFlags & 1u, 0u);
        const uint32_t scene = FrameGetChild(Game(), UI_GAME_PREGAME);
        ASSERT_TRUE(scene);
        FrameNotify(scene, 11, reinterpret_cast<uintptr_t>(record.data()), 0);
        EXPECT_EQ(PrefGetState().dirtyFlags & 3u, 0u) << "the stores' flushes were reset";
        EXPECT_EQ(std::u16string(MissionCliGetEmail()), email);
        const UiContext* context = UiContextGet();
        EXPECT_EQ(context->accountKey[0], 0x11111111u) << "the key after the result and e-mail";
        EXPECT_EQ(context->accountKey[3], 0x44444444u);
        // The account editor stays closed because the word at offset 256 says that the settings
        // exist.
        EXPECT_FALSE(FrameGetChild(Game(), UI_GAME_ACCOUNT_EDIT));
        UiContextDestroy();
        IInstallReset();
    });
}

} // namespace
