/*
 * Opens the options dialog, or its general page alone, in a test frame, feeds it control
 * notifications and checks what reaches the preferences, the child controls and the listening
 * frames. The languages, the territory and the error display come from a scripted service table,
 * so a test sets the script, opens a page, sends a notification and reads the script back. A spy
 * frame registered before any dialog opens records the page broadcasts. The script, the dialog's
 * own remembered state and the service table are set afresh for each test, and the table is taken
 * out again afterwards.
 */
#include "hv/ui/dialog/uidlgapi.h"

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/gr/grfont.h"
#include "engine/text/textapi.h"
#include "hv/lang/langapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/dialog/dlgopttest.h"

namespace dlgoptions_test {

namespace {

using namespace uictltest;

constexpr unsigned FLAG_MOUSE_DISABLE_WALK = 23; // shown inverted by "CheckMouseDisableWalk"
// Child code of the check box on the general page, used both to find the control and to send its
// notifications.
constexpr uint32_t CHECK_MOUSE_DISABLE_WALK = 7;

// The interface around the page, scripted: the languages in use, which ones are refused and
// why, and the errors shown.
struct Scripted {
    // Indexed by use: 0 is the text language, 1 the audio language.
    int32_t language[2] = {0, 0};
    // The one language that is turned down; -1 matches no language, so everything is accepted by
    // default.
    int32_t refused = -1;
    // Handed out only when the language asked about is the refused one.
    unsigned reason = 0;
    int32_t territory = 0;
    // Each text is copied into its own string, so it can be compared after the call that showed it
    // has returned.
    std::vector<std::u16string> errors;
};
// The service functions below capture nothing, so they reach the script through this one shared
// object rather than through the fixture.
Scripted& S() {
    static Scripted s_scripted;
    return s_scripted;
}
// The entries are positional and must keep the member order of DlgOptionsServices. The table is
// static, so the pointer given to DlgOptionsSetServices stays valid between tests.
const DlgOptionsServices& FakeServices() {
    static const DlgOptionsServices s_services = {
        [](unsigned use) { return S().language[use]; },
        [](int32_t language, unsigned, unsigned* reason) {
            // The caller may pass no reason pointer. An accepted language reports reason 0.
            if (reason)
                *reason = language == S().refused ? S().reason : 0;
            return language != S().refused;
        },
        [](int32_t language, unsigned use) {
            // A refusal leaves the language in use untouched, which lets a test tell a refused
            // change from an accepted one.
            if (language == S().refused)
                return false;
            S().language[use] = language;
            return true;
        },
        [](uint32_t, const char16_t* text) { S().errors.push_back(text); },
        [] { return S().territory; },
        nullptr,
    };
    return s_services;
}

class DlgOptions : public dlgopttest::OptionsPageTest {
protected:
    // The script is cleared and the services are installed before any dialog exists, and the spy
    // is registered here too, so the broadcast made while a dialog opens is already recorded.
    void SetUp() override {
        OptionsPageTest::SetUp();
        S() = Scripted();
        DlgOptionsResetForTest();
        DlgOptionsSetServices(&FakeServices());
        m_parent = MakeParent();
        m_spy = MakeAt(0, 0, 0, 1, 1);
        T().hooks[m_spy] = [this](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
            if (hdr->msgId == DLG_OPTIONS_MSG_PAGE_SHOWN)
                m_pageShown.push_back(*static_cast<const uint32_t*>(arg));
            return ~0u;
        };
        FrameRegisterMsg(m_spy, DLG_OPTIONS_MSG_PAGE_SHOWN);
    }
    void TearDown() override {
        DlgOptionsSetServices(nullptr);
        OptionsPageTest::TearDown();
    }
    // Steps once after creation, so callers look at the dialog as it stands after that step.
    uint32_t Open(uint32_t styles = 0) {
        uint32_t dlg = FrameCreate(m_parent, 0x20 | styles, 0, DlgOptionsProc, 0, u"Options");
        Step();
        return dlg;
    }
    uint32_t Pages(uint32_t dlg) { return FrameGetChild(dlg, DLG_OPTIONS_PAGES); }
    // Switches the tab control and then sends the dialog the change notification by hand. The
    // tests count on exactly one page broadcast for each call.
    void ChangePage(uint32_t dlg, int32_t page) {
        CtlPageSetCurrent(Pages(dlg), page);
        FrameNotifyMsg n = {Pages(dlg), DLG_OPTIONS_PAGES, CTL_PAGE_NOTIFY_CHANGED, uintptr_t(page),
                            0};
        InTick([&] { IFrameSend(dlg, FRAME_MSG_CHILD_NOTIFY, &n, nullptr); });
    }
    // The parameter block is a local, so the page has to be finished with the pointer by the time
    // this returns.
    uint32_t OpenGeneral(uint32_t filterLocked = 0) {
        DlgOptGeneralParams params = {filterLocked};
        return OpenPage(9, DlgOptGeneralProc, {600, 700}, reinterpret_cast<uintptr_t>(&params));
    }
    // Picks the entry by its value, because list positions and values can differ, then sends the
    // change notification with the selected position. If no entry has the value, the selection
    // stays as it was and the notification still goes out.
    void Choose(uint32_t page, uint32_t code, uint32_t value) {
        const uint32_t list = FrameGetChild(page, code);
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
            if (CtlDropListGetItemValue(list, i) == value)
                CtlDropListSetSelection(list, i);
        }
        Notify(page, code, CTL_DROPLIST_NOTIFY_CHANGED, CtlDropListGetSelection(list));
    }
    // The eleven native names arriving as the text system would deliver them.
    void DecodeNames(uint32_t page, unsigned count = DLG_OPTIONS_LANGUAGES) {
        // The name is derived from the language number: language 2 gives 'A' + 2, so "nativeC". A
        // count below eleven leaves the last names out.
        for (unsigned language = 0; language < count; ++language) {
            std::u16string name = u"native" + std::u16string(1, char16_t(u'A' + language));
            struct {
                uint32_t value;
                const char16_t* text;
            } msg = {language, name.c_str()};
            IFrameSend(page, FRAME_MSG_DECODED_TEXT, &msg, nullptr);
        }
    }
    // Values in list order, so a comparison checks the order of the entries as well as their
    // presence.
    static std::vector<uint32_t> Values(uint32_t list) {
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            values.push_back(CtlDropListGetItemValue(list, i));
        return values;
    }

    uint32_t m_spy = 0;
    std::vector<uint32_t> m_pageShown;
};

TEST_F(DlgOptions, OpensOnTheLastEnabledPageAndBroadcastsEveryChange) {
    uint32_t dlg = Open();
    EXPECT_EQ(CtlPageGetCurrent(Pages(dlg)), DLG_OPTIONS_PAGE_GENERAL);
    EXPECT_EQ(m_pageShown, (std::vector<uint32_t>{0}));
    ChangePage(dlg, DLG_OPTIONS_PAGE_LAYOUT);
    EXPECT_EQ(DlgOptionsGetLastPage(), DLG_OPTIONS_PAGE_LAYOUT);
    ChangePage(dlg, DLG_OPTIONS_PAGE_GENERAL);
    EXPECT_EQ(m_pageShown, (std::vector<uint32_t>{0, 1, 0})) << "0x10000175 on every change";
    FrameDestroy(dlg);
    Step();

    // The remembered page's tab is disabled (the reduced dialog has no key bindings): the
    // dialog does not switch to it and says nothing.
    DlgOptionsResetForTest();
    uint32_t first = Open();
    // The full dialog lets the key page be remembered; the reduced dialog opened next is the one
    // that cannot show it.
    ChangePage(first, DLG_OPTIONS_PAGE_KEYS);
    FrameDestroy(first);
    Step();
    // Drops the broadcasts of the first dialog, so that anything recorded from here on comes from
    // the second.
    m_pageShown.clear();
    uint32_t again = Open(DLG_OPTIONS_STYLE_REDUCED);
    // The remembered page survives although this dialog could not open on it.
    EXPECT_EQ(DlgOptionsGetLastPage(), DLG_OPTIONS_PAGE_KEYS);
    EXPECT_NE(CtlPageGetCurrent(Pages(again)), DLG_OPTIONS_PAGE_KEYS);
    EXPECT_TRUE(m_pageShown.empty());
}

// The build line is one of the dialog's labels: in the dialog's own text style, drawn with a
// shadow (its text flags), not in a text style past the table's end.
TEST_F(DlgOptions, TheBuildLineKeepsTheDialogsTextStyleAndHasAShadow) {
    const uint32_t dlg = Open();
    const uint32_t version = FrameGetChild(dlg, DLG_OPTIONS_VERSION);
    ASSERT_TRUE(version);
    EXPECT_EQ(FrameLookup(version)->textStyle, FrameLookup(dlg)->textStyle);
    frtest::AnswerDecodes();
    Step();
    std::vector<uint32_t> flags;
    for (const auto& layer : FrameLookup(version)->content.layers) {
        for (HandleRec* model : layer) {
            // The trailing space keeps a model whose name merely begins with this one from
            // matching.
            const std::string name = "text " + frtest::ModelName(model) + " ";
            for (const std::string& line : frtest::T().draws) {
                // Finding the name at position 0 means the draw line starts with it. The last word
                // of such a line is read as the flags in hexadecimal.
                if (line.rfind(name, 0) == 0)
                    flags.push_back(
                        uint32_t(std::stoul(line.substr(line.rfind(' ') + 1), nullptr, 16)));
            }
        }
    }
    // Without this check the loop below would pass with nothing to look at.
    ASSERT_FALSE(flags.empty()) << "the build line is not drawn";
    for (uint32_t f : flags)
        EXPECT_EQ(f, FONT_TEXT_SHADOW) << std::hex << f;
}

TEST_F(DlgOptions, LayoutStyleOpensOnTheLayoutPageWithoutRememberingIt) {
    uint32_t dlg = Open(DLG_OPTIONS_STYLE_LAYOUT);
    EXPECT_EQ(CtlPageGetCurrent(Pages(dlg)), DLG_OPTIONS_PAGE_LAYOUT);
    EXPECT_EQ(m_pageShown, (std::vector<uint32_t>{1}));
    ChangePage(dlg, DLG_OPTIONS_PAGE_GENERAL);
    EXPECT_EQ(DlgOptionsGetLastPage(), DLG_OPTIONS_PAGE_GENERAL);
    // The key page differs from the page remembered just above, so a dialog that stored this
    // change would be caught here.
    ChangePage(dlg, DLG_OPTIONS_PAGE_KEYS);
    EXPECT_EQ(DlgOptionsGetLastPage(), DLG_OPTIONS_PAGE_GENERAL);
}

TEST_F(DlgOptions, ReducedDialogDisablesKeysAndLayoutTabs) {
    uint32_t dlg = Open(DLG_OPTIONS_STYLE_REDUCED);
    EXPECT_TRUE(CtlPageIsPageEnabled(Pages(dlg), DLG_OPTIONS_PAGE_GENERAL));
    EXPECT_FALSE(CtlPageIsPageEnabled(Pages(dlg), DLG_OPTIONS_PAGE_KEYS));
    EXPECT_FALSE(CtlPageIsPageEnabled(Pages(dlg), DLG_OPTIONS_PAGE_LAYOUT));
}

TEST_F(DlgOptions, StoresItsRectangleAndOpensThereAgain) {
    struct Case {
        uint32_t styles;
        unsigned pref;
        unsigned otherPref;
    };
    // Each pass opens one kind of dialog and names the record it must write and the one it must
    // leave alone.
    for (const Case& c : {Case{0, DLG_OPTIONS_PREF_WINDOW, DLG_OPTIONS_PREF_WINDOW_REDUCED},
                          Case{DLG_OPTIONS_STYLE_REDUCED, DLG_OPTIONS_PREF_WINDOW_REDUCED,
                               DLG_OPTIONS_PREF_WINDOW}}) {
        // Cleared on each pass, so the second dialog cannot find the rectangle stored by the
        // first.
        PrefStateReset();
        PrefGetState().initialized = 1;
        uint32_t dlg = Open(c.styles);
        FrameSetRect(dlg, {100, 150}, {400, 300}); // lower edge 150 above the parent's
        Step();
        InTick([&] { IFrameSend(dlg, FRAME_MSG_MOVE_END, nullptr, nullptr); });
        PrefWindow record = {};
        PrefGetWindow(c.pref, &record);
        // The visible bit is masked out, so the check holds whether or not it is set.
        EXPECT_EQ(record.flags & ~PREF_WINDOW_VISIBLE, 12u);
        EXPECT_FLOAT_EQ(record.place[0], 100);
        // The frame measures upwards from the bottom and the record downwards from the top of a
        // 768 high parent. The upper edge is 150 + 300 = 450, stored as 318; the lower edge at 150
        // is stored as 618.
        EXPECT_FLOAT_EQ(record.place[1], 768 - 450);
        EXPECT_FLOAT_EQ(record.place[2], 500);
        EXPECT_FLOAT_EQ(record.place[3], 768 - 150);
        PrefWindow other = {};
        PrefGetWindow(c.otherPref, &other);
        EXPECT_NE(other.flags & ~PREF_WINDOW_VISIBLE, 12u) << "the two dialogs keep apart";
        FrameDestroy(dlg);
        Step();

        uint32_t reopened = Open(c.styles);
        FramePoint pos = {};
        FramePoint size = {};
        FrameGetRect(reopened, &pos, &size, nullptr, nullptr);
        // Converted back to frame coordinates: 100 + 400 = 500 and 150 + 300 = 450, the rectangle
        // set before closing.
        EXPECT_EQ(Rect({pos.x, pos.y, pos.x + size.x, pos.y + size.y}), "100,150,500,450");
        FrameDestroy(reopened);
        Step();
    }
}

TEST_F(DlgOptions, GeneralPageChildrenFollowTheTerritory) {
    struct Case {
        int32_t territory;
        uint32_t filterLocked;
        bool korean;
        bool filterEnabled;
    };
    // The last case repeats territory 0 with the lock set, which shows that the lock alone
    // disables the filter list.
    for (const Case& c : {Case{0, 0, false, true}, Case{1, 0, true, true}, Case{5, 0, false, false},
                          Case{6, 0, false, false}, Case{0, 1, false, false}}) {
        S().territory = c.territory;
        uint32_t page = OpenGeneral(c.filterLocked);
        EXPECT_EQ(FrameGetChild(page, DLG_OPTGEN_CHECK_KOREAN_RATINGS) != 0, c.korean)
            << "territory " << c.territory;
        EXPECT_EQ(FrameIsEnabled(FrameGetChild(page, DLG_OPTGEN_FILTER)) != 0, c.filterEnabled)
            << "territory " << c.territory;
        FrameDestroy(page);
        Step();
    }
}

TEST_F(DlgOptions, InvertedCheckBoxesWriteTheNegatedFlag) {
    SetFlag(FLAG_MOUSE_DISABLE_WALK, 0);
    uint32_t page = OpenGeneral();
    const uint32_t check = FrameGetChild(page, CHECK_MOUSE_DISABLE_WALK);
    EXPECT_EQ(CtlBtnIsChecked(check), 1u) << "walking enabled shows checked";
    Notify(page, CHECK_MOUSE_DISABLE_WALK, CTL_BTN_NOTIFY_UNCHECKED);
    EXPECT_EQ(PrefGetFlag(FLAG_MOUSE_DISABLE_WALK), 1u);
    Notify(page, CHECK_MOUSE_DISABLE_WALK, CTL_BTN_NOTIFY_CHECKED);
    EXPECT_EQ(PrefGetFlag(FLAG_MOUSE_DISABLE_WALK), 0u);
}

TEST_F(DlgOptions, FilterAndClockListsWriteTheirPreferences) {
    struct Case {
        uint32_t flag2;
        uint32_t flag3;
        uint32_t shown;
    };
    // Flag 2 shows entry 2, flag 3 shows entry 0, and neither shows entry 1.
    for (const Case& c : {Case{1, 0, 2}, Case{0, 1, 0}, Case{0, 0, 1}}) {
        SetFlag(2, c.flag2); // the two flags that hold the chat filter level
        SetFlag(3, c.flag3);
        uint32_t shown = OpenGeneral();
        EXPECT_EQ(CtlDropListGetSelection(FrameGetChild(shown, DLG_OPTGEN_FILTER)), c.shown);
        FrameDestroy(shown);
        Step();
    }

    S().territory = 0;
    uint32_t page = OpenGeneral();
    // Starts at a value no filter level uses here, because the expected level is 0 and a missing
    // broadcast would otherwise go unnoticed.
    uint32_t heard = ~0u;
    // Replaces the hook from SetUp, so page broadcasts are no longer recorded in this test.
    T().hooks[m_spy] = [&heard](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        if (hdr->msgId == DLG_OPTIONS_MSG_CHAT_FILTER)
            heard = *static_cast<const uint32_t*>(arg);
        return ~0u;
    };
    FrameRegisterMsg(m_spy, DLG_OPTIONS_MSG_CHAT_FILTER);
    // The last pass above left both flags clear, so the list starts at level 1 and choosing 0 is a
    // real change.
    Choose(page, DLG_OPTGEN_FILTER, 0);
    EXPECT_EQ(PrefGetChatFilterLevel(), 0u);
    EXPECT_EQ(heard, 0u);
    Choose(page, DLG_OPTGEN_CLOCK, 2);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CLOCK_MODE), 2u);
}

// Kept outside the test because the camera functions that write them capture nothing.
float s_cameraFov = 0;
float s_cameraRotation = 0;

TEST_F(DlgOptions, SlidersClampStoredValuesAndWriteOnRelease) {
    // The camera settings reach the game interface through the shell's table of its services.
    UiGameServices camera = UiGameGet();
    camera.camSetFovDegrees = [](float degrees) { s_cameraFov = degrees; };
    camera.camSetRotationScale = [](float scale) { s_cameraRotation = scale; };
    UiGameServicesInstall(&camera);
    // A preference file may hold any number for these values; the slider would assert on it.
    PrefGetState().values[PREF_VALUE_CAMERA_FOV] = 500;
    PrefGetState().values[PREF_VALUE_CAMERA_ROTATION_SPEED] = 3;
    uint32_t page = OpenGeneral();
    // 500 is above the slider's range and shows as 100; below, 3 is under the range and shows as
    // 25.
    EXPECT_EQ(CtlSliderGetValue(FrameGetChild(page, DLG_OPTGEN_CAMERA_FOV)), 100);
    EXPECT_EQ(CtlSliderGetValue(FrameGetChild(page, DLG_OPTGEN_CAMERA_ROTATE)), 25);

    Notify(page, DLG_OPTGEN_CAMERA_FOV, CTL_SLIDER_NOTIFY_CHANGED, 70);
    // Still holding 500 also shows that opening the page did not write the clamped value back.
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CAMERA_FOV), 500u) << "only the release writes";
    Notify(page, DLG_OPTGEN_CAMERA_FOV, CTL_SLIDER_NOTIFY_RELEASED, 70);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CAMERA_FOV), 70u);
    EXPECT_FLOAT_EQ(s_cameraFov, 70.0f);
    Notify(page, DLG_OPTGEN_CAMERA_ROTATE, CTL_SLIDER_NOTIFY_RELEASED, 150);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_CAMERA_ROTATION_SPEED), 150u);
    // The preference is a percentage and the game takes a factor: 150 becomes 1.5.
    EXPECT_FLOAT_EQ(s_cameraRotation, 1.5f);
    Notify(page, DLG_OPTGEN_FLOATER_SCALE, CTL_SLIDER_NOTIFY_RELEASED, 40);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_FLOATER_SCALE), 40u);
    // The installed table is a local, so it is taken out before it goes out of scope.
    UiGameServicesInstall(nullptr);
}

TEST_F(DlgOptions, LanguageListsFillOnlyAfterElevenNativeNames) {
    uint32_t page = OpenGeneral();
    const uint32_t text = FrameGetChild(page, DLG_OPTGEN_TEXT_LANGUAGES);
    const uint32_t audio = FrameGetChild(page, DLG_OPTGEN_AUDIO_LANGUAGES);
    T().decodes.clear(); // the names arrive scripted below
    T().coded.clear();
    DecodeNames(page, 10);
    EXPECT_FALSE(FrameIsEnabled(text)) << "ten names are not enough";
    EXPECT_FALSE(FrameIsEnabled(audio));
    // Starts again at language 0, so ten of the names arrive a second time before the eleventh
    // completes the set.
    DecodeNames(page);
    EXPECT_TRUE(FrameIsEnabled(text));
    EXPECT_TRUE(FrameIsEnabled(audio));

    std::vector<uint32_t> textWanted;
    // The audio list opens with the entry for following the text language; the languages after it
    // are only those valid as a secondary language.
    std::vector<uint32_t> audioWanted = {0xFFFF};
    for (unsigned i = 0; i < LangGetCount(); ++i) {
        const unsigned language = LangGetByIndex(i);
        if (language == 7)
            continue; // never listed
        textWanted.push_back(language);
        if (LangIsValidSecondary(language))
            audioWanted.push_back(language);
    }
    EXPECT_EQ(Values(text), textWanted);
    EXPECT_EQ(Values(audio), audioWanted);
    EXPECT_EQ(CtlDropListGetItemValue(text, CtlDropListGetSelection(text)), 0u);

    // Another language's label carries its native name; the current one's does not.
    std::u16string other = TextEncodeParams(71289, TEXT_PARAM_CODED1,
                                            TextEncode(LangGetNameText(2)), 8, u"nativeC", 0u);
    AnswerAsIs();
    // Returns an empty string if the language is not in the list, which matches neither expected
    // label.
    auto label = [text](uint32_t language) {
        char16_t buffer[256] = {};
        for (uint32_t i = 0; i < CtlDropListGetCount(text); ++i) {
            if (CtlDropListGetItemValue(text, i) == language)
                CtlDropListGetItemText(text, i, 256, buffer);
        }
        return std::u16string(buffer);
    };
    EXPECT_EQ(label(2), other);
    EXPECT_EQ(label(0), std::u16string(TextEncode(LangGetNameText(0))));
}

TEST_F(DlgOptions, RefusedLanguageShowsWhyAndRestoresTheList) {
    struct Case {
        unsigned reason;
        uint32_t textId; // 0: nothing shown
    };
    // Reasons 1 and 3 each have their own message, while reason 2 restores the list silently.
    for (const Case& c : {Case{1, 1382}, Case{3, 40930}, Case{2, 0}}) {
        // A fresh script drops the errors of the previous pass and accepts every language again,
        // so language 3 gets into the list before it is refused.
        S() = Scripted();
        uint32_t page = OpenGeneral();
        DecodeNames(page);
        S().refused = 3; // refused after the lists were filled (the store opened meanwhile)
        S().reason = c.reason;
        const uint32_t text = FrameGetChild(page, DLG_OPTGEN_TEXT_LANGUAGES);
        Choose(page, DLG_OPTGEN_TEXT_LANGUAGES, 3);
        // Choose has already moved the selection to language 3, so finding 0 here means the page
        // moved it back.
        EXPECT_EQ(CtlDropListGetItemValue(text, CtlDropListGetSelection(text)), 0u);
        EXPECT_EQ(S().language[0], 0);
        if (c.textId) {
            // Stops the test on a wrong count, since the next check reads the first error.
            ASSERT_EQ(S().errors.size(), 1u);
            EXPECT_EQ(S().errors[0],
                      std::u16string(TextEncodeParams(c.textId, TEXT_PARAM_CODED1,
                                                      TextEncode(LangGetNameText(3)), 0u)));
        } else {
            EXPECT_TRUE(S().errors.empty());
        }
        FrameDestroy(page);
        Step();
    }
}

TEST_F(DlgOptions, AudioFollowsTextWhenChosen) {
    // Audio starts apart from text, with the matching flag off and language 2 against text
    // language 0, so that each later switch is visible.
    SetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, 0);
    S().language[1] = 2;
    uint32_t page = OpenGeneral();
    DecodeNames(page);
    Choose(page, DLG_OPTGEN_AUDIO_LANGUAGES, 0xFFFF);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT), 1u);
    EXPECT_EQ(S().language[1], 0) << "audio switches to the text language";
    Choose(page, DLG_OPTGEN_TEXT_LANGUAGES, 3);
    EXPECT_EQ(S().language[0], 3);
    EXPECT_EQ(S().language[1], 3) << "and follows it afterwards";
    // Picking a definite audio language ends the matching: the flag clears and audio goes to 2
    // while text was last set to 3.
    Choose(page, DLG_OPTGEN_AUDIO_LANGUAGES, 2);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT), 0u);
    EXPECT_EQ(S().language[1], 2);
}

} // namespace

} // namespace dlgoptions_test
