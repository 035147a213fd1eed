/*
 * Runs the graphics page and its advanced panel against a recording graphics back end instead of a
 * real display. The fixture describes a device with a chosen set of modes, puts its own execute
 * function in front of the recorder, and opens a page. A test then moves a control, sends the
 * matching notice by hand, and compares the device metrics, the preferences and the lists with
 * what is expected. Refusals come from a predicate in a shared Display object, which the execute
 * function asks after a batch that applies changes. Settings that outlive a page, such as
 * post-processing and map quality, are put back in TearDown.
 */
#include "hv/ui/dialog/uidlgapi.h"

#include <functional>

#include "base/services/url.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/record/recapi.h"
#include "engine/map/mapapi.h"
#include "engine/postproc/postprocapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/alert/alertapi.h"
#include "hv/param/param.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/dialog/dlgopttest.h"
#include "platform/gdi/gdiwnd.h"

namespace dlgoptgraphics_test {

namespace {

using namespace uictltest;

constexpr uint32_t FULL = GR_MODE_FULLSCREEN;
constexpr uint32_t WINDOWED = GR_MODE_WINDOWED;

// What the device asks of the display when its changes are applied.
struct Asked {
    uint32_t mode;
    uint32_t width;
    uint32_t height;
    uint32_t multisample;
};

// The display refuses what the test says: the recording back end answers everything else.
struct Display {
    // Left empty, it refuses nothing; SetUp puts it back to that state before each test.
    std::function<bool(const Asked&)> refuses;
    unsigned alerts = 0;
};
// The execute function and the alert hook are plain functions with no access to the fixture, so
// they share their state with the tests through this one object.
Display& D() {
    static Display s_display;
    return s_display;
}

// Asks through the driver callbacks what the device now wants, so the predicate sees the settings
// being applied and not those that stood before.
Asked AskedOf(uint32_t deviceId) {
    const DdiCallbacks* callbacks = IGrDdiGetCallbacks();
    Asked asked = {};
    callbacks->deviceGetMode(deviceId, &asked.mode);
    callbacks->deviceGetMetric(deviceId, GR_METRIC_WIDTH, &asked.width);
    callbacks->deviceGetMetric(deviceId, GR_METRIC_HEIGHT, &asked.height);
    callbacks->deviceGetMetric(deviceId, GR_METRIC_MULTISAMPLE, &asked.multisample);
    return asked;
}

// Passes the batch on to the recorder and turns its success into a refusal when the batch applies
// display changes and the test's predicate objects. Drawing and other commands are not affected.
DdiResult DisplayExecute(uint32_t deviceId, uint32_t bytes, const DdiCommand* first) {
    bool applies = false;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(first);
    // Commands lie one after another, each with its own length, and a further one is read only if
    // a whole header still fits in the batch.
    for (uint32_t done = 0; done + DDI_HEADER_BYTES <= bytes;) {
        const DdiCommand* cmd = reinterpret_cast<const DdiCommand*>(at + done);
        applies |= DdiGetType(cmd) == DDI_CMD_APPLY_CHANGES;
        // A length shorter than the header, 0 for instance, would keep the loop on the same
        // command for ever.
        if (DdiGetBytes(cmd) < DDI_HEADER_BYTES)
            break;
        done += DdiGetBytes(cmd);
    }
    // The recorder runs first, so the commands are recorded even when the answer is then changed
    // to a refusal.
    const DdiResult result = RecExecute(deviceId, bytes, first);
    if (applies && result == DDI_OK && D().refuses && D().refuses(AskedOf(deviceId)))
        return DDI_ERR_NO_MODE;
    return result;
}

// Counts the alert and posts a close to its window, so a test that provokes a fatal alert goes on
// without a person to dismiss it.
void CountAlert(AlertWnd* window, void*) {
    ++D().alerts;
    GdiWndPostClose(window->OsDialogGetWindow());
}

// Sets up a device of known abilities in a 1024 x 768 window. The recorder must be started and the
// execute function installed before the device is created, since the device is to run on them.
class DlgOptGraphics : public dlgopttest::OptionsPageTest {
protected:
    void SetUp() override {
        OptionsPageTest::SetUp();
        // Without the interface's services the panel leaves the event layer's frame rate alone.
        DlgOptionsSetServices(nullptr);
        D() = Display();
        // Four numbers a mode: width, height, colour bits and rate. The list is out of order and
        // repeats 1024 x 768 at 60, and its 16-bit, 799-wide and 599-high modes each miss one
        // limit of the page while meeting the other two.
        m_profile.modes = {1024, 768, 32, 75, 1280, 1024, 32, 60, 1024, 768, 32, 60,
                           800,  600, 32, 60, 1024, 768,  16, 85, 799,  600, 32, 60,
                           1280, 599, 32, 60, 1024, 768,  32, 60, 640,  480, 32, 60};
        // Levels 3 and 4 stay out, so the tests can see that the page leaves them off its list.
        m_profile.caps |= GR_CAPS_MULTISAMPLE_1 | GR_CAPS_MULTISAMPLE_2;
        m_profile.width = 1024;
        m_profile.height = 768;
        RecStart(m_profile);
        // Takes the place of the recorder's own entry point; DisplayExecute calls RecExecute, so
        // recording continues.
        IGrDdiSetInterface1(DisplayExecute);
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        GrDeviceSetCurrent(m_device);
        SetDisplay(WINDOWED, 1024, 768, 0);
        AlertSetRunHook(CountAlert, nullptr);
        m_parent = MakeParent();
    }
    void TearDown() override {
        if (PostProcIsActive())
            PostProcShutdown();
        ParamParse(u"");
        // Map and agent view settings belong to the process and not to the page, so they are set
        // to fixed values for the next test.
        MapSetPref(MAP_PREF_TERRAIN_QUALITY, 1);
        MapSetPref(MAP_PREF_REFLECTIONS, 0);
        AvSetPref(AV_PREF_SHADOW_QUALITY, 2);
        AlertSetRunHook(nullptr, nullptr);
        OptionsPageTest::TearDown();
        // The device goes after the base class has torn down its part and before the recorder
        // stops, the reverse of the order in SetUp.
        HandleClose(m_device);
        RecStop();
    }
    // The device as the options page finds it.
    void SetDisplay(uint32_t mode, uint32_t width, uint32_t height, uint32_t refresh,
                    uint32_t style = 0, uint32_t multisample = 0) {
        // The metrics are stored for the mode given; those of the other mode keep their earlier
        // values. One update at the end applies the whole set.
        GrDeviceSetMode(nullptr, mode);
        GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_WIDTH, width);
        GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_HEIGHT, height);
        GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_REFRESH, refresh);
        GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_WINDOW_STYLE, style);
        GrDeviceSetModeMetric(nullptr, mode, GR_METRIC_MULTISAMPLE, multisample);
        // A failed ASSERT leaves this helper alone and not the calling test, which carries on with
        // the failure recorded.
        ASSERT_TRUE(GrDeviceUpdate(nullptr));
    }
    uint32_t Open() { return OpenPage(1, DlgOptGraphicsProc, {700, 900}); }
    // Does what a player's choice does in two steps: the selection first, then the notice. The
    // page reads the list when the notice arrives, so the order cannot be swapped.
    void ChooseIndex(uint32_t page, uint32_t code, uint32_t index) {
        CtlDropListSetSelection(Kid(page, code), index);
        Notify(page, code, CTL_DROPLIST_NOTIFY_CHANGED, index);
    }
    // Finds the item by its value, for lists whose indices depend on what the device offers. A
    // missing value fails the test and does not pick some other item.
    void ChooseValue(uint32_t page, uint32_t code, uint32_t value) {
        const uint32_t list = Kid(page, code);
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
            if (CtlDropListGetItemValue(list, i) == value)
                return ChooseIndex(page, code, i);
        }
        ADD_FAILURE() << "no item of value " << value;
    }
    // The resolution item of a full-screen size.
    static uint32_t SizeIndex(uint32_t page, const std::u16string& size) {
        AnswerAsIs();
        const uint32_t list = Kid(page, DLG_OPTGFX_RESOLUTION);
        // Built from the same text number and parameter as the page's own item, so the comparison
        // does not depend on the wording.
        const std::u16string wanted = TextEncodeParams(1352, TEXT_PARAM_STR1, size.c_str(), 0u);
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
            char16_t text[256] = {};
            CtlDropListGetItemText(list, i, 256, text);
            if (wanted == text)
                return i;
        }
        // No expected index equals this, so a size missing from the list shows up as a failed
        // comparison.
        return ~0u;
    }
    static std::vector<uint32_t> Values(uint32_t list) {
        std::vector<uint32_t> values;
        for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
            values.push_back(CtlDropListGetItemValue(list, i));
        return values;
    }
    static uint32_t Selected(uint32_t page, uint32_t code) {
        const uint32_t list = Kid(page, code);
        return CtlDropListGetItemValue(list, CtlDropListGetSelection(list));
    }
    // Reads the full-screen store even while the device is in a window.
    static uint32_t FullMetric(uint32_t metric) {
        return GrDeviceGetModeMetric(nullptr, FULL, metric);
    }

    RecProfile m_profile;
    HGrDevice m_device = nullptr;
};

// Checks the list against the nine modes of the fixture, of which three sizes remain after
// filtering and grouping.
TEST_F(DlgOptGraphics, ResolutionListGroupsSortsAndFiltersTheDeviceModes) {
    uint32_t page = Open();
    const uint32_t list = Kid(page, DLG_OPTGFX_RESOLUTION);
    // Three window kinds, then 800 x 600, 1024 x 768 and 1280 x 1024: no 16-bit mode, nothing
    // narrower than 800 or lower than 600.
    ASSERT_EQ(CtlDropListGetCount(list), 6u);
    EXPECT_EQ(SizeIndex(page, u"800 x 600"), 3u);
    EXPECT_EQ(SizeIndex(page, u"1024 x 768"), 4u);
    EXPECT_EQ(SizeIndex(page, u"1280 x 1024"), 5u);

    // Going from the window to a full-screen size also opens the countdown, which is removed by
    // hand below before the next choice.
    ChooseIndex(page, DLG_OPTGFX_RESOLUTION, 4);
    const uint32_t refresh = Kid(page, DLG_OPTGFX_REFRESH);
    EXPECT_EQ(Values(refresh), (std::vector<uint32_t>{60, 60, 75})) << "repeats kept, ascending";
    EXPECT_TRUE(FrameIsEnabled(refresh));
    FrameDestroy(Kid(page, DLG_OPTGFX_COUNTDOWN));
    // Index 1 is a window kind, whose single rate of 0 stands for the default.
    ChooseIndex(page, DLG_OPTGFX_RESOLUTION, 1);
    EXPECT_EQ(Values(refresh), (std::vector<uint32_t>{0}));
    EXPECT_FALSE(FrameIsEnabled(refresh)) << "a window kind has no rate to choose";
}

TEST_F(DlgOptGraphics, ControlsShowTheDevice) {
    struct Case {
        uint32_t mode;
        uint32_t width;
        uint32_t height;
        uint32_t refresh;
        uint32_t style;
        uint32_t multisample;
        uint32_t entry;
        uint32_t shownRate;
    };
    // The first case matches in full. In the second, rate 90 is not listed, so the lowest rate,
    // 60, is shown. The third is a window of style 1. In the fourth, 1600 x 1200 is not listed, so
    // the page falls back to entry 0 with rate 0.
    for (const Case& c :
         {Case{FULL, 1024, 768, 75, 0, 2, 4, 75}, Case{FULL, 1024, 768, 90, 0, 1, 4, 60},
          Case{WINDOWED, 1024, 768, 0, 1, 0, 1, 0}, Case{FULL, 1600, 1200, 60, 0, 0, 0, 0}}) {
        // The device is set before the page opens, because this test is about what the page reads
        // on creation.
        SetDisplay(c.mode, c.width, c.height, c.refresh, c.style, c.multisample);
        uint32_t page = Open();
        EXPECT_EQ(CtlDropListGetSelection(Kid(page, DLG_OPTGFX_RESOLUTION)), c.entry)
            << c.width << " x " << c.height << " in mode " << c.mode;
        EXPECT_EQ(Selected(page, DLG_OPTGFX_REFRESH), c.shownRate);
        EXPECT_EQ(Values(Kid(page, DLG_OPTGFX_MULTISAMPLE)), (std::vector<uint32_t>{0, 1, 2}))
            << "levels 3 and 4 are not offered by the device";
        EXPECT_EQ(Selected(page, DLG_OPTGFX_MULTISAMPLE), c.multisample);
        FrameDestroy(page);
        Step();
    }
}

TEST_F(DlgOptGraphics, MultisamplingIsBlockedInFullScreenWhenTheDeviceSaysSo) {
    SetDisplay(FULL, 1024, 768, 60);
    GrDeviceSetModeMetric(nullptr, FULL, GR_METRIC_NO_MULTISAMPLE, 1);
    uint32_t page = Open();
    const uint32_t list = Kid(page, DLG_OPTGFX_MULTISAMPLE);
    EXPECT_FALSE(FrameIsEnabled(list));
    // The device changes without the page being told, so the list stays disabled until the notice
    // below arrives.
    GrDeviceSetModeMetric(nullptr, FULL, GR_METRIC_NO_MULTISAMPLE, 0);
    // The page looks at the second word and acts when it is 3.
    const uint32_t languages[2] = {0, 3};
    IFrameBroadcast(FRAME_MSG_INPUT_LANGUAGE, languages, nullptr);
    EXPECT_TRUE(FrameIsEnabled(list)) << "the input-language notice re-evaluates it";

    FrameDestroy(page);
    SetDisplay(WINDOWED, 1024, 768, 0);
    // The metric belongs to full screen while the device is in a window, which is the case where
    // the list must stay usable.
    GrDeviceSetModeMetric(nullptr, FULL, GR_METRIC_NO_MULTISAMPLE, 1);
    page = Open();
    EXPECT_TRUE(FrameIsEnabled(Kid(page, DLG_OPTGFX_MULTISAMPLE))) << "the window is not blocked";
    ChooseValue(page, DLG_OPTGFX_MULTISAMPLE, 2);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, WINDOWED, GR_METRIC_MULTISAMPLE), 2u);
    EXPECT_EQ(FullMetric(GR_METRIC_MULTISAMPLE), 0u) << "full screen keeps none while blocked";
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_MULTI_SAMPLE), 2);
    EXPECT_FALSE(Kid(page, DLG_OPTGFX_COUNTDOWN)) << "multisampling needs no confirmation";
}

// Leaves full screen for the window kind of style 2. Both the style and the mode change, yet
// neither needs the countdown, and the selection is remembered without an answer from the player.
TEST_F(DlgOptGraphics, WindowKindsChangeWithoutConfirmation) {
    SetDisplay(FULL, 1024, 768, 60);
    uint32_t page = Open();
    ChooseIndex(page, DLG_OPTGFX_RESOLUTION, 2);
    EXPECT_EQ(GrDeviceGetMode(nullptr), WINDOWED);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, WINDOWED, GR_METRIC_WINDOW_STYLE), 2u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS), 2u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED), 1u);
    EXPECT_FALSE(Kid(page, DLG_OPTGFX_COUNTDOWN));
    EXPECT_EQ(FrameGetUserData(Kid(page, DLG_OPTGFX_RESOLUTION)), 2u) << "remembered at once";
}

TEST_F(DlgOptGraphics, FullScreenChangeWaitsForConfirmation) {
    struct Case {
        const char* what;
        bool keep;
    };
    // Both cases make the same change, from 1024 x 768 to 1280 x 1024, and differ in how the
    // countdown ends.
    for (const Case& c : {Case{"kept", true}, Case{"left to time out", false}}) {
        SetDisplay(FULL, 1024, 768, 60);
        uint32_t page = Open();
        const uint32_t before = CtlDropListGetSelection(Kid(page, DLG_OPTGFX_RESOLUTION));
        ChooseIndex(page, DLG_OPTGFX_RESOLUTION, 5);
        // The new size is already on the device while the player is being asked; confirming just
        // lets it stand.
        EXPECT_EQ(FullMetric(GR_METRIC_WIDTH), 1280u) << c.what;
        const uint32_t countdown = Kid(page, DLG_OPTGFX_COUNTDOWN);
        ASSERT_TRUE(countdown) << c.what;
        // The user value must still hold the old index here, for it is what a revert goes back to.
        EXPECT_EQ(FrameGetUserData(Kid(page, DLG_OPTGFX_RESOLUTION)), before)
            << "nothing remembered while waiting";
        if (c.keep) {
            Notify(page, DLG_OPTGFX_COUNTDOWN, DLG_MSG_NOTIFY_BTN6);
            EXPECT_EQ(FrameGetUserData(Kid(page, DLG_OPTGFX_RESOLUTION)), 5u);
            EXPECT_EQ(FullMetric(GR_METRIC_WIDTH), 1280u);
        } else {
            // Fourteen steps of a thousand milliseconds stop one second short of the limit.
            InTick([&] {
                for (int i = 0; i < 14; ++i)
                    Step(1000);
            });
            EXPECT_EQ(FullMetric(GR_METRIC_WIDTH), 1280u) << "fourteen seconds are not enough";
            InTick([&] {
                // Allows up to three more seconds, so the test does not hang on the exact step in
                // which the time runs out, and stops once the dialog is gone.
                for (int i = 0; i < 3 && FrameIsValid(countdown); ++i)
                    Step(1000);
            });
            EXPECT_FALSE(FrameIsValid(countdown));
            EXPECT_EQ(FullMetric(GR_METRIC_WIDTH), 1024u) << "fifteen seconds restore the size";
            EXPECT_EQ(FullMetric(GR_METRIC_HEIGHT), 768u);
            EXPECT_EQ(CtlDropListGetSelection(Kid(page, DLG_OPTGFX_RESOLUTION)), before);
        }
        FrameDestroy(page);
        Step();
    }
}

// Covers a refused multisample level, then a refused full-screen size, with the earlier choice
// accepted again both times.
TEST_F(DlgOptGraphics, RefusedModeRevertsToTheRememberedChoiceWithANotice) {
    SetDisplay(WINDOWED, 1024, 768, 0, 0, 2);
    uint32_t page = Open();
    ASSERT_EQ(Selected(page, DLG_OPTGFX_MULTISAMPLE), 2u);
    // Level 1 alone is refused, so going back to level 2 succeeds and a notice follows instead of
    // the fatal alert.
    D().refuses = [](const Asked& asked) { return asked.multisample == 1; };
    ChooseValue(page, DLG_OPTGFX_MULTISAMPLE, 1);
    // The multisample list goes back to what stood, not to its first item.
    EXPECT_EQ(Selected(page, DLG_OPTGFX_MULTISAMPLE), 2u);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, WINDOWED, GR_METRIC_MULTISAMPLE), 2u);
    // The page had already written 1 when the device refused; applying the remembered level wrote
    // 2 again.
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_MULTI_SAMPLE), 2);
    const uint32_t notice = Kid(page, DLG_OPTGFX_NOTICE);
    ASSERT_TRUE(notice);
    EXPECT_TRUE(FrameTestStyles(notice, DLG_MSG_STYLE_ICON_INFO));
    EXPECT_EQ(D().alerts, 0u);

    // Item 5 is 1280 x 1024. The refusal comes from the width, and the revert returns to the
    // window, item 0, which was remembered when the page opened.
    D().refuses = [](const Asked& asked) { return asked.width == 1280; };
    ChooseIndex(page, DLG_OPTGFX_RESOLUTION, 5);
    EXPECT_EQ(GrDeviceGetMode(nullptr), WINDOWED);
    EXPECT_EQ(CtlDropListGetSelection(Kid(page, DLG_OPTGFX_RESOLUTION)), 0u);
    EXPECT_FALSE(Kid(page, DLG_OPTGFX_COUNTDOWN)) << "a refused change asks nothing";
}

TEST_F(DlgOptGraphics, RefusedRevertEndsTheProgramWithTheFatalAlert) {
    UrlSetLanguage(0); // the alert links a web page in the text language
    SetDisplay(WINDOWED, 1024, 768, 0);
    uint32_t page = Open();
    // Refuses the revert as well as the choice, which is the way to the fatal alert.
    D().refuses = [](const Asked&) { return true; };
    ChooseIndex(page, DLG_OPTGFX_RESOLUTION, 1);
    // One alert for the two refusals: the first one leads quietly to the revert, and the second is
    // reported.
    EXPECT_EQ(D().alerts, 1u);
    EXPECT_FALSE(Kid(page, DLG_OPTGFX_NOTICE)) << "no notice after the fatal alert";
}

TEST_F(DlgOptGraphics, InterfaceScaleIsOfferedAboveTheSmallestScreen) {
    struct Case {
        uint32_t width;
        uint32_t height;
        bool enabled;
    };
    // The second case exceeds the limit in width alone, which shows that both sides have to be
    // larger.
    for (const Case& c : {Case{800, 600, false}, Case{1024, 600, false}, Case{1024, 768, true}}) {
        SetDisplay(WINDOWED, c.width, c.height, 0);
        FrameSetUiScale(1);
        uint32_t page = Open();
        const uint32_t list = Kid(page, DLG_OPTGFX_SCALE);
        EXPECT_EQ(FrameIsEnabled(list) != 0, c.enabled) << c.width << " x " << c.height;
        // A disabled list shows its first item, whose value -1 reads as ~0u, although the real
        // scale is 1.
        EXPECT_EQ(Selected(page, DLG_OPTGFX_SCALE), c.enabled ? 1u : ~0u);
        FrameDestroy(page);
        Step();
    }
    FrameSetUiScale(0);
    uint32_t page = Open();
    ChooseValue(page, DLG_OPTGFX_SCALE, 2);
    EXPECT_EQ(FrameGetUiScale(), 2);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_UI_SCALE), 2);
    // The scale outlives the page, so it goes back to the value it had before the choice.
    FrameSetUiScale(0);
}

TEST_F(DlgOptGraphics, QualityPresetsSetEveryQuality) {
    struct Case {
        int32_t position;
        uint32_t terrain, reflections, shader, filtering, shadows, textureLod;
        bool postProcess, playerResolution;
    };
    // The positions are taken out of order, 3, 0, 2, 1, so post-processing is switched on, off, on
    // and off again, and a value left over from the previous position would be noticed.
    const Case cases[] = {
        {3, 3, 3, 3, 1, 4, 0, true, true},
        {0, 1, 0, 1, 0, 1, 1, false, false},
        {2, 3, 2, 3, 0, 3, 0, true, false},
        {1, 2, 1, 2, 0, 2, 0, false, false},
    };
    uint32_t page = Open();
    for (const Case& c : cases) {
        // The slider itself is not moved; the page takes the position from the notice.
        Notify(page, DLG_OPTGFX_QUALITY, CTL_SLIDER_NOTIFY_CHANGED, uintptr_t(c.position));
        EXPECT_EQ(MapGetPref(MAP_PREF_TERRAIN_QUALITY), c.terrain) << "position " << c.position;
        EXPECT_EQ(PrefGetEnum(PREF_ENUM_TERRAIN_QUALITY), int32_t(c.terrain));
        EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), c.reflections);
        EXPECT_EQ(PrefGetEnum(PREF_ENUM_REFLECTIONS), int32_t(c.reflections));
        // The test device is in a window, so checking full screen too shows that a preset reaches
        // the mode not in use.
        for (uint32_t mode : {WINDOWED, FULL}) {
            EXPECT_EQ(GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_DETAIL), c.shader);
            EXPECT_EQ(GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_TEX_FILTER), c.filtering);
            EXPECT_EQ(GrDeviceGetModeMetric(nullptr, mode, GR_METRIC_TEX_LOD), c.textureLod);
        }
        EXPECT_EQ(PrefGetEnum(PREF_ENUM_SHADER_QUALITY), int32_t(c.shader));
        EXPECT_EQ(PrefGetValue(PREF_VALUE_TEX_FILTER_MODE), c.filtering);
        EXPECT_EQ(PrefGetValue(PREF_VALUE_TEXTURE_LOD), c.textureLod);
        EXPECT_EQ(AvGetPref(AV_PREF_SHADOW_QUALITY), c.shadows);
        EXPECT_EQ(PrefGetEnum(PREF_ENUM_SHADOW_QUALITY), int32_t(c.shadows));
        EXPECT_EQ(PostProcIsActive(), c.postProcess);
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_POST_PROCESS) != 0, c.postProcess);
        EXPECT_EQ(PrefGetFlag(PREF_FLAG_PLAYER_RESOLUTION) != 0, c.playerResolution);
        // The advanced panel shows the preset at once.
        const uint32_t advanced = Kid(page, DLG_OPTGFX_ADVANCED);
        EXPECT_EQ(Selected(advanced, DLG_OPTADV_SHADOWS), c.shadows);
        EXPECT_EQ(Selected(advanced, DLG_OPTADV_TERRAIN), c.terrain);
    }
}

TEST_F(DlgOptGraphics, QualitySliderShowsAnyStoredTerrainQuality) {
    struct Case {
        uint32_t terrain;
        bool postProcess;
        uint32_t reflections;
        uint32_t shadows;
        int32_t shown;
    };
    // Terrain quality 0 and 4 are allowed values of the preference file.
    for (const Case& c : {Case{0, false, 0, 2, 0}, Case{1, false, 0, 2, 0}, Case{2, false, 0, 2, 1},
                          Case{3, false, 0, 2, 2}, Case{4, false, 0, 2, 2}, Case{1, true, 0, 2, 2},
                          Case{2, false, 3, 4, 3}}) {
        MapSetPref(MAP_PREF_TERRAIN_QUALITY, c.terrain);
        MapSetPref(MAP_PREF_REFLECTIONS, c.reflections);
        AvSetPref(AV_PREF_SHADOW_QUALITY, c.shadows);
        // Started before the page opens, since the slider gets its value during creation.
        if (c.postProcess)
            PostProcStartup();
        uint32_t page = Open();
        EXPECT_EQ(CtlSliderGetValue(Kid(page, DLG_OPTGFX_QUALITY)), c.shown)
            << "terrain " << c.terrain;
        // Stopped here so that the next case does not start with post-processing from this one.
        if (PostProcIsActive())
            PostProcShutdown();
        FrameDestroy(page);
        Step();
    }
}

// ------------------------------------------------------------------------------------------
// Advanced panel

TEST(DlgOptAdvancedGamma, SliderPositionsMapToDeviceGamma) {
    struct Case {
        uint32_t gamma;
        int32_t position;
    };
    // The 1000 steps span 32768 to 229376, a range of 196608. Gamma 65536 gives 32768 * 1000 /
    // 196608 = 166.67, cut to 166. A stored 0 shows the same position as 65536, while 1 and
    // 0xFFFFFFFF are held to the two ends.
    for (const Case& c : {Case{0, 166}, Case{65536, 166}, Case{32768, 0}, Case{229376, 1000},
                          Case{1, 0}, Case{0xFFFFFFFF, 1000}}) {
        EXPECT_EQ(DlgOptGammaToPosition(c.gamma), c.position) << "gamma " << c.gamma;
    }
    EXPECT_EQ(DlgOptPositionToGamma(0), 32768u);
    EXPECT_EQ(DlgOptPositionToGamma(1000), 229376u);
    // 32768 + 166 * 196608 / 1000 is 65404.9, cut to 65404. A trip through the slider therefore
    // does not return exactly 65536.
    EXPECT_EQ(DlgOptPositionToGamma(166), 65404u);
}

// Uses the same device and clean-up as the page tests but opens the panel by itself, so that its
// notices to a parent can be examined.
class DlgOptAdvanced : public DlgOptGraphics {
protected:
    uint32_t OpenPanel() { return OpenPage(0, DlgOptGraphicsAdvancedProc, {600, 500}); }
};

TEST_F(DlgOptAdvanced, ShowsTheSettingsAndClampsTheStoredGamma) {
    // Far above 229376, the top of the slider's range, so the thumb must stand at 1000.
    GrDeviceSetModeMetric(nullptr, FULL, GR_METRIC_GAMMA, 0x7FFFFFFF); // from a preference file
    GrDeviceSetModeMetric(nullptr, WINDOWED, GR_METRIC_VSYNC, 1);
    GrDeviceSetModeMetric(nullptr, WINDOWED, GR_METRIC_DETAIL, 2);
    MapSetPref(MAP_PREF_REFLECTIONS, 2);
    InTick([] { PrefSetFlag(PREF_FLAG_NO_LOD, 1); });
    uint32_t panel = OpenPanel();
    EXPECT_EQ(CtlSliderGetValue(Kid(panel, DLG_OPTADV_GAMMA)), 1000);
    EXPECT_EQ(CtlBtnIsChecked(Kid(panel, DLG_OPTADV_VSYNC)), 1u);
    EXPECT_EQ(CtlBtnIsChecked(Kid(panel, DLG_OPTADV_NO_LOD)), 1u);
    EXPECT_EQ(Selected(panel, DLG_OPTADV_SHADER), 2u);
    EXPECT_EQ(Selected(panel, DLG_OPTADV_REFLECTIONS), 2u);
    EXPECT_TRUE(FrameIsEnabled(Kid(panel, DLG_OPTADV_FPS)));
    EXPECT_TRUE(Kid(panel, DLG_OPTADV_INTERFACE)) << "the Direct3D 9 device names itself";
    // The recording device offers no pixel shaders 2.0: post-processing cannot be switched here.
    EXPECT_FALSE(FrameIsEnabled(Kid(panel, DLG_OPTADV_POST_PROCESS)));
    FrameDestroy(panel);

    // The panel is opened anew after the command line is parsed, so it is built with the rate
    // already fixed.
    ParamParse(u"-fps=45");
    panel = OpenPanel();
    EXPECT_FALSE(FrameIsEnabled(Kid(panel, DLG_OPTADV_FPS))) << "the command line sets the rate";
}

TEST_F(DlgOptAdvanced, ChangingOneQualityLeavesTheDeviceResettingOnesAlone) {
    uint32_t panel = OpenPanel();
    const uint32_t shader = GrDeviceGetModeMetric(nullptr, WINDOWED, GR_METRIC_DETAIL);
    const uint32_t gamma = FullMetric(GR_METRIC_GAMMA);
    // Other controls moved without their own notification: only the shadows are announced.
    CtlDropListSetSelection(Kid(panel, DLG_OPTADV_SHADER), 0);
    CtlDropListSetSelection(Kid(panel, DLG_OPTADV_TEXTURE), 0);
    CtlSliderSetValue(Kid(panel, DLG_OPTADV_GAMMA), 900);
    CtlBtnSetChecked(Kid(panel, DLG_OPTADV_VSYNC), 1);
    uint32_t list = Kid(panel, DLG_OPTADV_SHADOWS);
    CtlDropListSetSelection(list, 4);
    Notify(panel, DLG_OPTADV_SHADOWS, CTL_DROPLIST_NOTIFY_CHANGED, 4);
    EXPECT_EQ(AvGetPref(AV_PREF_SHADOW_QUALITY), 4u);
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_SHADOW_QUALITY), 4);
    // The device metrics keep the values read at the start, although the shader, gamma and
    // vertical sync controls show something else.
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, WINDOWED, GR_METRIC_DETAIL), shader);
    EXPECT_EQ(FullMetric(GR_METRIC_GAMMA), gamma);
    EXPECT_EQ(FullMetric(GR_METRIC_VSYNC), 0u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_VERTICAL_SYNC), 0u);
    // One change sends one notice to the parent, which is what makes the graphics page work out
    // its slider again.
    EXPECT_EQ(NotesOf(panel), (std::vector<uint32_t>{DLG_OPTADV_NOTIFY_APPLIED}));

    // From here the controls moved earlier are announced one at a time, and each then reaches the
    // device.
    Notify(panel, DLG_OPTADV_GAMMA, CTL_SLIDER_NOTIFY_CHANGED, 900);
    EXPECT_EQ(FullMetric(GR_METRIC_GAMMA), DlgOptPositionToGamma(900)) << "gamma follows the thumb";
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, WINDOWED, GR_METRIC_GAMMA),
              DlgOptPositionToGamma(900));
    EXPECT_EQ(PrefGetValue(PREF_VALUE_FULLSCREEN_GAMMA), DlgOptPositionToGamma(900));
    Notify(panel, DLG_OPTADV_SHADER, CTL_DROPLIST_NOTIFY_CHANGED, 0);
    // The first shader item sets detail 1, so items of this list must be matched by value and not
    // by index.
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, FULL, GR_METRIC_DETAIL), 1u);
    Notify(panel, DLG_OPTADV_VSYNC, CTL_BTN_NOTIFY_CHECKED);
    EXPECT_EQ(FullMetric(GR_METRIC_VSYNC), 1u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_VERTICAL_SYNC), 1u);
    Notify(panel, DLG_OPTADV_TEXTURE, CTL_DROPLIST_NOTIFY_CHANGED, 0);
    EXPECT_EQ(FullMetric(GR_METRIC_TEX_LOD), 2u) << "the first texture item is the highest";
}

TEST_F(DlgOptAdvanced, AutomaticDetectionSetsRecommendedValues) {
    // Both flags are set first, so that their being cleared by the detection can be seen.
    InTick([] {
        PrefSetFlag(PREF_FLAG_PLAYER_RESOLUTION, 1);
        PrefSetFlag(PREF_FLAG_NO_LOD, 1);
    });
    uint32_t panel = OpenPanel();
    // Switched off beforehand for the same reason: the detection is expected to switch it on.
    Check(panel, DLG_OPTADV_VSYNC, false);
    Notify(panel, DLG_OPTADV_AUTO_DETECT, CTL_BTN_NOTIFY_CLICK);
    PrefRecommendedGraphics recommended = {};
    // The expected values come from the same detection the button uses, not from fixed numbers, so
    // the test holds on machines of different strength.
    PrefAutoDetect(true, &recommended);
    EXPECT_EQ(CtlBtnIsChecked(Kid(panel, DLG_OPTADV_VSYNC)), 1u);
    EXPECT_EQ(CtlBtnIsChecked(Kid(panel, DLG_OPTADV_PLAYER_RESOLUTION)), 0u);
    EXPECT_EQ(CtlBtnIsChecked(Kid(panel, DLG_OPTADV_NO_LOD)), 0u);
    EXPECT_EQ(CtlSliderGetValue(Kid(panel, DLG_OPTADV_GAMMA)), DLG_OPTADV_GAMMA_ONE);
    EXPECT_EQ(FullMetric(GR_METRIC_VSYNC), 1u);
    EXPECT_EQ(FullMetric(GR_METRIC_GAMMA), DlgOptPositionToGamma(DLG_OPTADV_GAMMA_ONE));
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_PLAYER_RESOLUTION), 0u);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_NO_LOD), 0u);
    EXPECT_EQ(AvGetPref(AV_PREF_SHADOW_QUALITY), recommended.field[PREF_GRAPHICS_SHADOW_QUALITY]);
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), recommended.field[PREF_GRAPHICS_REFLECTIONS]);
    EXPECT_EQ(FullMetric(GR_METRIC_TEX_LOD), recommended.field[PREF_GRAPHICS_TEXTURE_LOD]);
    // The recommendation is a yes or no while the metric may hold other numbers, so both are
    // reduced to zero or not zero before they are compared.
    EXPECT_EQ(FullMetric(GR_METRIC_TEX_FILTER) != 0,
              recommended.field[PREF_GRAPHICS_CHECK_BOX] != 0);
}

} // namespace

} // namespace dlgoptgraphics_test
