/*
 * Starts and stops the interface shell on a recording graphics back end and checks what it leaves
 * behind: device metrics, preferences, settings, log lines, alerts and frames. The UiStart fixture
 * runs each piece of work inside a tick of the event context and answers alerts through a hook,
 * declining by default. Some tests add a display that refuses chosen modes, an archive with demo
 * content, or a trace that checks the order of the start's steps. Preferences, flags and hooks
 * outlive a single start, so TearDown resets them, and tests that go through a table rebuild the
 * fixture between cases. The closing tests cover small functions of the interface, most of them
 * without a start.
 */
#include "hv/ui/uistartup.h"

#include "platform/d3d9/d3d9.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "base/rtl/logtest.h"
#include "contentgen.h"
#include "contenttest.h"
#include "engine/frame/frameapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grddi.h"
#include "engine/gr/grfont.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"
#include "engine/sound/sndapi.h"
#include "hv/agentview/avapi.h"
#include "hv/alert/alertapi.h"
#include "hv/const/constfont.h"
#include "hv/const/constskill.h"
#include "hv/param/param.h"
#include "hv/pref/preftest.h"
#include "hv/ui/account/uiacctapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlplace.h"
#include "hv/ui/controls/uictlweblink.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uicontext.h"
#include "hv/ui/uidistrictcounts.h"
#include "hv/ui/uiint.h"
#include "hv/ui/uilanguage.h"
#include "platform/gdi/gdiwnd.h"

namespace uistartup_test {

namespace {

// The mode numbers as the device reports them, for comparison with GrDeviceGetMode.
constexpr uint32_t FULL = 0;
constexpr uint32_t WINDOWED = 2;

// A start-up record as the program builds it.
std::vector<uint8_t> Record(uint32_t resetDisplay = 0, const char16_t* password = u"hunter2") {
    std::vector<uint8_t> bytes(UI_LOGIN_RECORD_BYTES);
    const char16_t email[] = u"aria@example.com";
    for (unsigned i = 0; email[i]; ++i)
        StoreU16(bytes.data() + 12 + 2 * i, email[i]);
    for (unsigned i = 0; password[i]; ++i)
        StoreU16(bytes.data() + 540 + 2 * i, password[i]);
    StoreU32(bytes.data() + 524, resetDisplay);
    StoreU32(bytes.data() + 1104, 2);  // TextureLod
    StoreU32(bytes.data() + 1112, 80); // VolMaster
    return bytes;
}

// A display that sets only some modes: the recording back end answers every other record,
// and a change of mode is refused unless the mode the device asks for is one it takes.
struct ModeProfile {
    bool windowed = true;                      // takes the windowed mode
    std::vector<std::array<uint32_t, 3>> full; // full-screen {width, height, bits} it takes
    // A copy of the engine's callback table, caught when the device context is created and used to
    // ask the engine which mode it is about to set.
    DdiCallbacks callbacks = {};
};
ModeProfile& Profile() {
    static ModeProfile s_profile;
    return s_profile;
}

// Asks the engine for the wanted mode and compares it with the profile. It refuses while no
// callbacks have been caught, since the wanted mode is then unknown.
bool ProfileTakes(uint32_t deviceId) {
    const DdiCallbacks& callbacks = Profile().callbacks;
    uint32_t mode = 0;
    if (!callbacks.deviceGetMode || !callbacks.deviceGetMode(deviceId, &mode))
        return false;
    if (mode == WINDOWED)
        return Profile().windowed;
    std::array<uint32_t, 3> asked = {};
    // Width, height and colour bits, in the order of the profile's triples; the comparison needs
    // all three to match.
    const uint32_t metrics[3] = {10, 11, 0};
    for (unsigned i = 0; i < 3; ++i)
        callbacks.deviceGetMetric(deviceId, metrics[i], &asked[i]);
    for (const auto& taken : Profile().full)
        if (taken == asked)
            return true;
    return false;
}

// Stands in front of the recorder's execute function. It walks the batch for two kinds of record,
// the context creation that brings the callbacks and the applied mode change, then passes the
// whole batch on and may turn a success into a refusal.
DdiResult ProfileExecute(uint32_t deviceId, uint32_t bytes, const DdiCommand* first) {
    bool changesMode = false;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(first);
    // Goes on only while a whole header fits in what is left of the batch.
    for (uint32_t done = 0; done + DDI_HEADER_BYTES <= bytes;) {
        const DdiCommand* cmd = reinterpret_cast<const DdiCommand*>(at + done);
        if (DdiGetType(cmd) == DDI_CMD_CREATE_CONTEXT && DdiGetPtr(cmd, 12))
            Profile().callbacks = *static_cast<const DdiCallbacks*>(DdiGetPtr(cmd, 12));
        changesMode |= DdiGetType(cmd) == DDI_CMD_APPLY_CHANGES;
        // A length below the header's own, such as 0, would keep the walk on the same record
        // forever.
        if (DdiGetBytes(cmd) < DDI_HEADER_BYTES)
            break;
        done += DdiGetBytes(cmd);
    }
    // The recorder runs first, so a refused change is still recorded. Only its success is
    // overridden; an error it was told to answer stays as it is.
    const DdiResult result = RecExecute(deviceId, bytes, first);
    if (changesMode && result == DDI_OK && !ProfileTakes(deviceId))
        return DDI_ERR_NO_MODE;
    return result;
}

// Every alert is closed as soon as it shows: the user declines.
unsigned& Alerts() {
    static unsigned s_alerts = 0;
    return s_alerts;
}
void CloseAlert(AlertWnd* window, void*) {
    ++Alerts();
    GdiWndPostClose(window->OsDialogGetWindow());
}

// An installation of territory 0, nobody logged in.
UiLanguageRules PlainRules() {
    return {UI_STATE_NONE, 0, 0, false};
}

// An installation of territory 5 before any screen exists.
UiLanguageRules OwnTerritoryRules() {
    return {UI_STATE_NONE, 5, 0, false};
}

class UiStart : public preftest::PrefTest {
protected:
    // The recorder must be running before a test creates a device, and the hook must be in place
    // before a start can show an alert, which would otherwise wait for an answer.
    void SetUp() override {
        PrefTest::SetUp();
        ImgStartup();
        Initialize();
        m_ms = 0;
        // Tests begin in full screen and turn the window on themselves.
        Next([] { PrefSetFlag(PREF_FLAG_WINDOWED, 0); });
        // Groups of four: width, height, bits and refresh. That is 1280x1024 at 60 and 75 and
        // 800x600 at 60, all with 24 bits; none of the fallback sizes is in the list.
        m_profile.modes = {1280, 1024, 24, 60, 1280, 1024, 24, 75, 800, 600, 24, 60};
        m_profile.caps |= GR_CAPS_RENDER_TARGETS_ALPHA; // texture sheets: the impostors start
        RecStart(m_profile);
        Alerts() = 0;
        AlertSetRunHook(CloseAlert, nullptr);
        UiLanguageReset();
        UiLanguageSetRulesSource(PlainRules);
    }
    // Each call runs on the next tick.
    void Next(std::function<void()> body) {
        // Ticks lie 100 ms apart on the fixture's clock. The body has run by the time Next
        // returns, which is why the tests pass locals by reference and read the results straight
        // after.
        m_ms += 100;
        At(m_ms, std::move(body));
    }
    // Also called by hand between table cases. The shutdown comes first and in a tick of its own,
    // while the recorder and the event context still stand.
    void TearDown() override {
        // Tests that have already shut down leave no context, and the second shutdown is skipped.
        if (UiContextExists())
            Next([] { UiShutdown(); });
        AlertSetRunHook(nullptr, nullptr);
        // What start-up installed for the shell goes with the test: the next test's login
        // frame would otherwise ask the live installation.
        UiAcctSetServices(nullptr);
        UiCtlSetUrlFunc(nullptr);
        UiCtlWebLinkSetOpenFunc(nullptr);
        UiLanguageSetRulesSource(nullptr);
        UiLanguageReset();
        RecClearAnswers();
        RecStop();
        // The flags belong to the process, so a window or noui request would otherwise shape the
        // next test's start.
        for (unsigned flag :
             {PARAM_FLAG_NOSHADERS, PARAM_FLAG_NOUI, PARAM_FLAG_WINDOWED, PARAM_FLAG_MCE})
            ParamSetFlag(flag, 0);
        PrefTest::TearDown();
    }
    // The device UiCreateDevice leaves, its result and the metrics of both modes.
    struct Made {
        int result;
        uint32_t mode;
        uint32_t full[4];   // width, height, colour bits, refresh
        uint32_t window[5]; // x, y, width, height, borderless
        uint32_t multisample;
    };
    // Runs UiCreateDevice alone, without the rest of the start. A failed assertion leaves only the
    // lambda, so the metrics then come back as zeros and the caller's checks fail as well.
    Made Create(uint32_t reset) {
        Made made = {};
        Next([&] {
            HandleRec* device = nullptr;
            made.result = UiCreateDevice(&device, reset);
            ASSERT_TRUE(device);
            made.mode = GrDeviceGetMode(device);
            // Metric numbers in the order of Made::full.
            const uint32_t full[4] = {10, 11, 0, 8};
            for (unsigned i = 0; i < 4; ++i)
                made.full[i] = GrDeviceGetModeMetric(device, FULL, full[i]);
            // Metric numbers in the order of Made::window.
            const uint32_t window[5] = {6, 7, 10, 11, 16};
            for (unsigned i = 0; i < 5; ++i)
                made.window[i] = GrDeviceGetModeMetric(device, WINDOWED, window[i]);
            made.multisample = GrDeviceGetModeMetric(device, FULL, 5);
            HandleClose(device);
        });
        return made;
    }
    RecProfile m_profile;
    uint32_t m_ms = 0;
};

TEST_F(UiStart, DeviceModeFromThePreferences) {
    // The size is on the recorder's list at 24 bits and 75 is one of its two rates, so both are
    // used.
    Next([] {
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, 1280);
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_Y, 1024);
        PrefSetValue(PREF_VALUE_REFRESH, 75);
    });
    Made made = Create(0);
    EXPECT_EQ(made.result, 1);
    EXPECT_EQ(made.mode, FULL);
    EXPECT_EQ(made.full[0], 1280u);
    EXPECT_EQ(made.full[1], 1024u);
    EXPECT_EQ(made.full[2], 24u);
    EXPECT_EQ(made.full[3], 75u) << "a stored refresh the size offers is kept";

    // The stored rate is looked up only together with the stored size, so a reset drops it as
    // well.
    made = Create(1);
    EXPECT_EQ(made.full[0], 800u) << "Alt, Ctrl and Shift at start ignore the stored size";
    EXPECT_EQ(made.full[3], 0u);

    Next([] { PrefSetValue(PREF_VALUE_REFRESH, 85); });
    made = Create(0);
    EXPECT_EQ(made.full[0], 1280u);
    EXPECT_EQ(made.full[3], 0u) << "a refresh the size does not offer at 24 bits becomes 0";
}

TEST_F(UiStart, WindowedModeTakesTheWindowPreferences) {
    Next([] {
        PrefSetFlag(PREF_FLAG_WINDOWED, 1);
        // Both flags are needed: the older one is looked at only when a window was asked for.
        PrefSetFlag(PREF_FLAG_WINDOWED_FULLSCREEN, 1);
        PrefSetValue(PREF_VALUE_WINDOW_POS_X, 30);
        PrefSetValue(PREF_VALUE_WINDOW_POS_Y, 40);
        PrefSetValue(PREF_VALUE_WINDOW_SIZE_X, 1000);
        PrefSetValue(PREF_VALUE_WINDOW_SIZE_Y, 700);
    });
    Made made = Create(0);
    EXPECT_EQ(made.result, 1);
    EXPECT_EQ(made.mode, WINDOWED);
    EXPECT_EQ(made.window[0], 30u);
    EXPECT_EQ(made.window[1], 40u);
    EXPECT_EQ(made.window[2], 1000u);
    EXPECT_EQ(made.window[3], 700u);
    EXPECT_EQ(made.window[4], 2u) << "windowed full screen becomes borderless 2";
    // The flag has done its work and is cleared, so the next start reads the borderless value
    // alone.
    Next([] { EXPECT_EQ(PrefGetFlag(PREF_FLAG_WINDOWED_FULLSCREEN), 0u); });
}

TEST_F(UiStart, EveryRefusedModeEndsOnTheLastFallback) {
    // Refuses each mode change: the first choice and then all five fallbacks, which leaves the
    // metrics of the last row, 640x480 at 16 bits.
    RecSetAnswer(DDI_CMD_APPLY_CHANGES, DDI_ERR_NO_MODE);
    Made made = Create(0);
    EXPECT_EQ(made.result, 0);
    EXPECT_EQ(made.mode, FULL);
    EXPECT_EQ(made.full[0], 640u);
    EXPECT_EQ(made.full[1], 480u);
    EXPECT_EQ(made.full[2], 16u);
    EXPECT_EQ(made.full[3], 0u);
    EXPECT_EQ(made.multisample, 0u);
}

TEST_F(UiStart, ADisplayThatRefusesModesGetsTheNextOneInTurn) {
    using Mode = std::array<uint32_t, 3>;
    // Offered by the recorder at 60 and 75, so the rate of 75 stored below survives wherever no
    // fallback is needed.
    const Mode stored = {1280, 1024, 24};
    // The list the display offers stays the one from SetUp; "takes" decides only which change is
    // accepted. A fallback such as 1024x768x32 can therefore succeed without being listed.
    struct Case {
        const char* what;
        std::vector<Mode> takes; // full-screen modes the display sets
        bool takesWindowed;
        uint32_t reset, windowedPref, windowedFlag, mce, borderless, windowedFullscreen;
        int result;
        uint32_t mode;
        Mode full; // width, height, bits left in the full-screen metrics
        uint32_t refresh, multisample, borderlessMetric;
    };
    // In the last row the window is refused, then 1024x768 at 32 and at 16 bits, and 800x600x32 is
    // taken. Refresh and multisampling are 0 after a fallback, while the borderless value written
    // for the window stays 1.
    const Case cases[] = {
        {"stored size and refresh", {stored}, true, 0, 0, 0, 0, 0, 0, 1, FULL, stored, 75, 4, 0},
        {"reset ignores the stored size",
         {{800, 600, 24}},
         true,
         1,
         0,
         0,
         0,
         0,
         0,
         1,
         FULL,
         {800, 600, 24},
         0,
         4,
         0},
        {"stored size refused: first fallback",
         {{1024, 768, 32}},
         true,
         0,
         0,
         0,
         0,
         0,
         0,
         1,
         FULL,
         {1024, 768, 32},
         0,
         0,
         0},
        {"only the 16-bit sizes",
         {{800, 600, 16}, {640, 480, 16}},
         true,
         0,
         0,
         0,
         0,
         0,
         0,
         1,
         FULL,
         {800, 600, 16},
         0,
         0,
         0},
        {"nothing at all", {}, false, 0, 0, 0, 0, 0, 0, 0, FULL, {640, 480, 16}, 0, 0, 0},
        {"windowed preference", {}, true, 0, 1, 0, 0, 1, 0, 1, WINDOWED, stored, 75, 4, 1},
        {"windowed on the command line", {}, true, 0, 0, 1, 0, 0, 0, 1, WINDOWED, stored, 75, 4, 0},
        {"windowed full screen becomes borderless",
         {},
         true,
         0,
         1,
         0,
         0,
         0,
         1,
         1,
         WINDOWED,
         stored,
         75,
         4,
         2},
        {"mce overrides windowed", {stored}, true, 0, 1, 1, 1, 0, 0, 1, FULL, stored, 75, 4, 0},
        {"windowed refused: full-screen fallbacks",
         {{800, 600, 32}},
         false,
         0,
         1,
         0,
         0,
         1,
         0,
         1,
         FULL,
         {800, 600, 32},
         0,
         0,
         1},
    };
    for (const Case& c : cases) {
        // Also forgets the callbacks of the previous case's device.
        Profile() = ModeProfile();
        Profile().full = c.takes;
        Profile().windowed = c.takesWindowed;
        // Comes after SetUp's RecStart, so that the filter and not the recorder receives the
        // batches.
        IGrDdiSetInterface1(ProfileExecute);
        ParamSetFlag(PARAM_FLAG_WINDOWED, c.windowedFlag);
        ParamSetFlag(PARAM_FLAG_MCE, c.mce);
        Next([&] {
            PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, stored[0]);
            PrefSetValue(PREF_VALUE_SCREEN_SIZE_Y, stored[1]);
            PrefSetValue(PREF_VALUE_REFRESH, 75);
            PrefSetEnum(PREF_ENUM_MULTI_SAMPLE, 4);
            PrefSetFlag(PREF_FLAG_WINDOWED, c.windowedPref);
            PrefSetFlag(PREF_FLAG_WINDOWED_FULLSCREEN, c.windowedFullscreen);
            PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, c.borderless);
        });
        const Made made = Create(c.reset);
        EXPECT_EQ(made.result, c.result) << c.what;
        EXPECT_EQ(made.mode, c.mode) << c.what;
        const Mode full = {made.full[0], made.full[1], made.full[2]};
        EXPECT_EQ(full, c.full) << c.what;
        EXPECT_EQ(made.full[3], c.refresh) << c.what;
        // Shows whether the first choice held: 4 as stored when it did, 0 once the fallbacks were
        // entered.
        EXPECT_EQ(made.multisample, c.multisample) << c.what << ": fallbacks drop multisampling";
        EXPECT_EQ(made.window[4], c.borderlessMetric) << c.what;
        ParamSetFlag(PARAM_FLAG_MCE, 0);
        // The test framework runs these only around the whole test; without them a case would
        // start with the previous one's preferences and back end.
        TearDown();
        SetUp();
    }
}

TEST_F(UiStart, HardwareWarningsFollowTheListsAndTheLastDevice) {
    struct Case {
        uint32_t vendor, device;
        bool warns;
        uint32_t lastDevice; // afterwards
    };
    // The rows share one preference and depend on their order. The row for 0x5333 still finds
    // 0x9999 stored by the row above, since a device that always warns is not written down.
    const Case cases[] = {
        {0x10DE, 0x28, true, 0},        // always warned, not stored
        {0x10DE, 0x28, true, 0},        // and again
        {0x1234, 0x77, true, 0x77},     // unknown vendor, new device: stored
        {0x1234, 0x77, false, 0x77},    // the same device never warns again
        {0x8086, 0x2562, true, 0x2562}, // known vendor, on the new-device list
        {0x1002, 0x9999, false, 0x9999},
        {0x5333, 0x8A26, true, 0x9999},
        // The program's own software device is known from its first run on.
        {D3D9_SOFTWARE_VENDOR_ID, D3D9_SOFTWARE_DEVICE_ID, false, D3D9_SOFTWARE_DEVICE_ID},
    };
    Next([&] {
        for (const Case& c : cases) {
            EXPECT_EQ(UiHardwareWarns(c.vendor, c.device), c.warns)
                << std::hex << c.vendor << ":" << c.device;
            EXPECT_EQ(PrefGetValue(PREF_VALUE_LAST_DEVICE), c.lastDevice);
        }
    });
}

// The kept record is readable by the whole interface, so the password is held apart from it and
// handed out once.
TEST_F(UiStart, StartKeepsTheRecordWithoutItsPassword) {
    const std::vector<uint8_t> record = Record();
    bool started = false;
    Next([&] { started = UiStartup(nullptr, record.data()); });
    ASSERT_TRUE(started);
    EXPECT_EQ(Alerts(), 0u);
    const UiLoginRecord* copy = UiGetLoginRecord();
    EXPECT_EQ(std::u16string(copy->email), u"aria@example.com");
    EXPECT_EQ(copy->password[0], 0) << "the copy carries no password";
    EXPECT_EQ(copy->volMaster, 80u);
    char16_t password[UI_LOGIN_PASSWORD_CHARS];
    // Succeeds once; the repeat below returns false and also empties the buffer, so a caller that
    // ignores the result does not reuse old text.
    EXPECT_TRUE(UiLoginTakePassword(password, UI_LOGIN_PASSWORD_CHARS));
    EXPECT_EQ(std::u16string(password), u"hunter2");
    EXPECT_FALSE(UiLoginTakePassword(password, UI_LOGIN_PASSWORD_CHARS))
        << "only the first automatic login gets it";
    EXPECT_EQ(password[0], 0);
    Next([] {
        EXPECT_NE(FrameTextStyleFind(u"Emphasis"), -1) << "the text styles are registered";
        EXPECT_TRUE(UiContextExists());
    });
}

TEST_F(UiStart, StartAppliesTheRecordRegistersTheStylesAndLoadsTheForms) {
    // The demo archive holds the form file.
    const char* tmp = std::getenv("HV_TEST_TMP");
    // The process number keeps test runs in parallel from writing the same file.
    const std::string host =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/uistart-" + std::to_string(getpid()) + ".dat";
    // Widens byte by byte, which is right for ASCII paths only.
    const std::u16string path(host.begin(), host.end());
    std::string error;
    ASSERT_TRUE(ContentTestArchive(host, &error)) << error;
    unsigned openError = 0;
    HandleRec* archive = FileOpenArchive(path.c_str(), FILE_OPEN_READ, &openError, nullptr);
    ASSERT_TRUE(archive) << openError;
    // Must precede the start, which looks up the form file by number in the default archive.
    FileSetDefaultArchive(archive);

    std::vector<uint8_t> record = Record();
    // By offset: reflections 2, shadows 1, terrain 3, then music 40, background 30, dialogue 20,
    // effects 10 and interface 150.
    const std::pair<uint32_t, uint32_t> fields[] = {
        {1092, 2},  {1096, 1},  {1100, 3},  {1116, 40},
        {1120, 30}, {1124, 20}, {1128, 10}, {1132, 150}, // a level above 100 stays at full
    };
    for (const auto& [at, value] : fields)
        StoreU32(record.data() + at, value);
    // Opened ahead of the start, so that the refusals logged while fonts are registered are
    // caught.
    LogQueue* log = LogQueueOpen(0);
    Next([&] {
        ASSERT_TRUE(UiStartup(nullptr, record.data()));
        // Every row of the font table is one the frame system takes: it logs each it refuses.
        // (The registry outlives a shutdown, so rows an earlier start registered are not
        // counted.)
        unsigned fontsRefused = 0;
        int severity = 0;
        // Popping empties the queue, so both words are looked for in the same line in a single
        // pass.
        while (const char16_t* line = LogQueuePop(log, &severity)) {
            const std::u16string text(line);
            fontsRefused += text.find(u"Frame: font") != std::u16string::npos &&
                            text.find(u"refused") != std::u16string::npos;
        }
        EXPECT_EQ(fontsRefused, 0u) << "of the " << CONST_FONTS << " fonts";
        EXPECT_EQ(MapGetPref(1), 2u) << "reflections";
        EXPECT_EQ(MapGetPref(2), 3u) << "terrain quality";
        EXPECT_EQ(AvGetPref(0), 1u) << "shadows";
        // Listed by sound type, not by record offset. The interface's 150 percent is held at 1.0.
        const std::pair<unsigned, float> volumes[] = {
            {3, 0.4f}, {0, 0.3f}, {4, 0.2f}, {1, 0.1f}, {2, 1.0f}};
        for (const auto& [type, volume] : volumes)
            EXPECT_NEAR(SndGetTypeVolume(type), volume, 0.005f)
                << "sound type " << type; // kept in mB
        for (uint32_t mode : {FULL, WINDOWED})
            EXPECT_EQ(GrDeviceGetModeMetric(nullptr, mode, 13), 2u)
                << "texture detail, mode " << mode;
        for (unsigned i = 0; i < CONST_TEXT_STYLES; ++i) {
            const ConstTextStyleRow* style = ConstTextStyleGet(i);
            // Styles without a name cannot be looked up by name and are left out.
            if (style->name[0]) {
                EXPECT_EQ(FrameTextStyleFind(style->name), int32_t(style->index)) << "style " << i;
            }
        }
        EXPECT_FLOAT_EQ(FrameFormGetScreenDesign().x, 1024) << "the form file is loaded";
        EXPECT_FLOAT_EQ(FrameFormGetScreenDesign().y, 768);
        // Within the tick and before the archive is taken away below, so the interface does not
        // outlive the files it was loaded from.
        UiShutdown();
    });
    LogQueueClose(log);
    FileSetDefaultArchive(nullptr);
    HandleClose(archive);
    std::remove(host.c_str());
}

TEST_F(UiStart, LanguagesComeFromThePreferencesWithinWhatTheInstallationAllows) {
    struct Case {
        bool ownTerritory;
        uint32_t language, audio, matchText;
        int32_t text, spoken; // the primaries after the start; -1 unset
    };
    // In the fourth row none of the languages 0 to 10 is allowed for text, so it stays unset. For
    // audio 2 is refused and the search from 0 succeeds at once, which gives English.
    const Case cases[] = {
        {false, 3, 2, 0, 3, 2},
        {false, 3, 2, 1, 3, 3}, // audio follows the text
        {false, 8, 7, 0, 8, 7},
        {true, 3, 2, 0, -1, 0}, // nothing for text; audio takes 7 or English
        {true, 3, 7, 0, -1, 7},
    };
    for (const Case& c : cases) {
        // Set before the start, because the rules are asked while the languages are being picked.
        UiLanguageSetRulesSource(c.ownTerritory ? OwnTerritoryRules : PlainRules);
        const std::vector<uint8_t> record = Record();
        Next([&] {
            PrefSetValue(PREF_VALUE_LANGUAGE, c.language);
            PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, c.audio);
            PrefSetFlag(PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT, c.matchText);
            ASSERT_TRUE(UiStartup(nullptr, record.data()));
            EXPECT_EQ(UiLanguageGetPrimary(UI_LANGUAGE_TEXT), c.text) << "language " << c.language;
            EXPECT_EQ(UiLanguageGetPrimary(UI_LANGUAGE_AUDIO), c.spoken) << "audio " << c.audio;
            UiShutdown();
        });
        TearDown();
        SetUp();
    }
}

TEST_F(UiStart, FailuresEndTheStart) {
    struct Case {
        const char* what;
        // Runs inside the tick just before the start, since preferences are set there and the
        // previous case's answers have been cleared by then.
        void (*arrange)();
        bool started;
        unsigned alerts;
    };
    // The back end's device has number 0 and no known vendor. A stored 5 makes it new, so the
    // question comes and is declined; a stored 0 makes it the same device, and the start goes
    // through.
    const Case cases[] = {
        {"no device", [] { RecSetAnswer(DDI_CMD_CREATE_CONTEXT, DDI_ERR_NO_DEVICE); }, false, 1},
        {"no mode", [] { RecSetAnswer(DDI_CMD_APPLY_CHANGES, DDI_ERR_NO_MODE); }, false, 1},
        {"weak hardware declined", [] { PrefSetValue(PREF_VALUE_LAST_DEVICE, 5); }, false, 1},
        {"same device as last time", [] { PrefSetValue(PREF_VALUE_LAST_DEVICE, 0); }, true, 0},
    };
    for (const Case& c : cases) {
        Alerts() = 0;
        RecClearAnswers();
        const std::vector<uint8_t> record = Record();
        // Begins as the opposite of what is expected, so a tick that never ran counts as a
        // failure.
        bool started = !c.started;
        bool contextLeft = false;
        // A failed start has posted the quit: the quit path's shutdown follows in the same tick.
        Next([&] {
            c.arrange();
            started = UiStartup(nullptr, record.data());
            contextLeft = UiContextExists();
            // The shutdown must not meet the refusals arranged for the start.
            RecClearAnswers();
            UiShutdown();
        });
        EXPECT_EQ(started, c.started) << c.what;
        EXPECT_EQ(Alerts(), c.alerts) << c.what;
        // The context is left for UiShutdown to remove, which the next check confirms.
        EXPECT_TRUE(contextLeft) << c.what << ": a failed start leaves the context";
        EXPECT_FALSE(UiContextExists()) << c.what;
        TearDown();
        SetUp();
    }
}

// Runs after the interface's own handler of a driver failure: what it left, then the quit
// path's shutdown in the same tick.
struct DriverFailureSeen {
    unsigned alerts = 0;
    bool logged = false;
    bool ran = false;
};
DriverFailureSeen& Seen() {
    static DriverFailureSeen s_seen;
    return s_seen;
}
// The handler is a plain function without captures, so it finds the log here.
LogQueue*& DriverLog() {
    static LogQueue* s_log = nullptr;
    return s_log;
}
// Takes down what the first handler left behind, then shuts the interface down as the quit path
// would.
void AfterDriverFailure(const EventDispatchRecord*, const void*) {
    Seen().ran = true;
    Seen().alerts = Alerts();
    int severity = 0;
    while (const char16_t* line = LogQueuePop(DriverLog(), &severity)) {
        const std::u16string text(line);
        // Severity 2 is the level the driver handler logs at; the same words at another level do
        // not count.
        if (severity == 2 &&
            text.find(u"Driver internal error encountered.") != std::u16string::npos)
            Seen().logged = true;
    }
    UiShutdown();
}

TEST_F(UiStart, ADriverFailureWarnsLogsAndQuits) {
    Seen() = DriverFailureSeen();
    DriverLog() = LogQueueOpen(0);
    const std::vector<uint8_t> record = Record();
    Next([&] {
        ASSERT_TRUE(UiStartup(nullptr, record.data()));
        // Registered with -1 against the 0 of the interface's own handler, so that it runs second
        // and can see the alert and the log line.
        EventRegisterHandler(EVENT_DEVICE_REPORT, AfterDriverFailure, -1);
        EXPECT_EQ(Alerts(), 0u);
        // Posted and not run at once: the event is handled in the step below, after the start has
        // returned.
        EventQueuePost(&m_context->posted, EVENT_DEVICE_REPORT, 0, nullptr, 0, nullptr);
    });
    Step(m_context->now + 100); // the handlers go with the context that quits
    LogQueueClose(DriverLog());
    // Checked first, because the other fields mean nothing if the handler never ran.
    ASSERT_TRUE(Seen().ran);
    EXPECT_EQ(Seen().alerts, 1u) << "the fatal alert";
    EXPECT_TRUE(Seen().logged);
    EXPECT_FALSE(UiContextExists());
}

TEST_F(UiStart, CommandLineFlagsShapeTheStart) {
    ParamSetFlag(PARAM_FLAG_NOSHADERS, 1);
    ParamSetFlag(PARAM_FLAG_NOUI, 1);
    const std::vector<uint8_t> record = Record();
    Next([&] {
        // Drops what was recorded earlier, so the count of one belongs to this start.
        RecClear();
        ASSERT_TRUE(UiStartup(nullptr, record.data()));
        EXPECT_EQ(RecCount(DDI_CMD_DISABLE_CAPS), 1u) << "noshaders";
        EXPECT_TRUE(AvIsInterfaceHidden()) << "noui";
        EXPECT_EQ(FrameAreSuppressibleShown(), 0u) << "noui";
    });
    Next([] {
        UiShutdown();
        // Ends the hiding that noui began, so that the next test starts with the interface shown.
        AvHideInterfaceEnd();
    });
}

TEST_F(UiStart, SameAccountKeepsTheDistrictCounts) {
    Next([] {
        UiContextCreate();
        const uint32_t key[4] = {1, 2, 3, 4};
        // Gives the district a state other than NONE, so that there is something to clear.
        DistrictCountsQuery(5, 0);
        UiContextSetAccount(key);
        EXPECT_EQ(DistrictCountsGetState(5, 0), DISTRICT_COUNTS_NONE) << "a new account clears";
        DistrictCountsQuery(5, 0);
        // The same key as before: the counts asked for in between must survive. A changed key is
        // what clears them.
        UiContextSetAccount(key);
        EXPECT_NE(DistrictCountsGetState(5, 0), DISTRICT_COUNTS_NONE) << "the same one does not";
        UiContextDestroy();
    });
}

// The demo archive, written in a temporary folder and made the default archive while it lives.
class DemoArchive {
public:
    DemoArchive() {
        const char* dir = std::getenv("HV_TEST_TMP");
        m_host = std::string(dir && *dir ? dir : "/tmp") + "/uistartup-" +
                 std::to_string(getpid()) + ".dat";
        // A file left by an earlier process with the same number would otherwise be in the way.
        std::remove(m_host.c_str());
        const std::u16string path(m_host.begin(), m_host.end());
        std::string error;
        m_written = ContentTestArchive(m_host, &error);
        unsigned openError = 0;
        if (m_written)
            m_archive = FileOpenArchive(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &openError,
                                        nullptr);
        FileSetDefaultArchive(m_archive);
    }
    // The default is withdrawn before the handle is closed, so lookups cannot reach a closed
    // archive, and the file is removed last.
    ~DemoArchive() {
        FileSetDefaultArchive(nullptr);
        HandleCloseIfOpen(m_archive);
        std::remove(m_host.c_str());
    }
    HandleRec* Archive() const { return m_archive; }

private:
    std::string m_host;
    bool m_written = false;
    HandleRec* m_archive = nullptr;
};

// Pixel width of one character in a realized font of the current set and scale.
float Measure(uint32_t fontIndex, const char16_t* character) {
    HandleRec* font = nullptr;
    FrameFontGet(fontIndex, &font, nullptr, nullptr);
    Coord2u cell;
    GrFontGetSize(&cell, font);
    uint32_t chars = 0;
    float width = 0;
    GrFontMeasureText(font, character, 1, 1000, float(cell.y), 0, &chars, &width);
    HandleClose(font);
    return width;
}

TEST_F(UiStart, StartRegistersEveryFontAndStyleAndLoadsTheForms) {
    DemoArchive demo;
    ASSERT_TRUE(demo.Archive());
    const std::vector<uint8_t> record = Record();
    // The start has a tick of its own; the checks follow in the next one, on a finished interface.
    Next([&] { ASSERT_TRUE(UiStartup(nullptr, record.data())); });
    Next([] {
        EXPECT_FLOAT_EQ(FrameFormGetScreenDesign().x, 1024) << "the form file is loaded";
        EXPECT_FLOAT_EQ(FrameFormGetScreenDesign().y, 768) << "the form file is loaded";
        // A row missing from the registry would be realized from a neighbour or the built-in
        // font, whose cells differ.
        for (unsigned row = 0; row < CONST_FONTS; ++row) {
            const ConstFontRow* font = ConstFontGet(row);
            // FrameFontGet answers for the selected set and scale, so both must be chosen before
            // the row's index means that row.
            FrameFontSelectSet(font->fontSet);
            FrameFontSelectScale(int32_t(font->level));
            HandleRec* made = nullptr;
            FrameFontGet(font->index, &made, nullptr, nullptr);
            Coord2u cell;
            GrFontGetSize(&cell, made);
            HandleClose(made);
            EXPECT_EQ(cell.x, font->extentX) << "font row " << row;
            EXPECT_EQ(cell.y, font->extentY) << "font row " << row;
        }
        // The selection is shared state; the style heights below are read with set 0 and scale 0.
        FrameFontSelectSet(0);
        FrameFontSelectScale(0);
        // Past the last registered style the registry answers the last one: each style's
        // height shows it is there with its own font.
        for (unsigned i = 0; i < CONST_TEXT_STYLES; ++i) {
            const ConstTextStyleRow* style = ConstTextStyleGet(i);
            float fontHeight = 0;
            // Asks for the height alone, so there is no handle to close.
            FrameFontGet(style->font, nullptr, &fontHeight, nullptr);
            EXPECT_FLOAT_EQ(FrameTextStyleGetHeight(int32_t(i)), fontHeight) << "style " << i;
            if (*style->name) {
                EXPECT_EQ(FrameTextStyleFind(style->name), int32_t(i)) << "style " << i;
            }
        }
    });
}

TEST_F(UiStart, FontsDrawTheArchiveGlyphsAndAMissingRangeAdvancesLikeSpaces) {
    struct Case {
        const char* what;
        bool deleteFirstRange;
        bool glyphs;
    };
    const Case cases[] = {{"range file present", false, true}, {"range file absent", true, false}};
    for (const Case& c : cases) {
        DemoArchive demo;
        ASSERT_TRUE(demo.Archive());
        // Removed before the start, so that the font never sees the file and has to cope when a
        // glyph is first needed.
        if (c.deleteFirstRange) {
            ASSERT_TRUE(
                FileDeleteId(demo.Archive(), ExtractArchiveFileId(ConstFontGet(0)->files[0])));
        }
        const std::vector<uint8_t> record = Record();
        Next([&] { ASSERT_TRUE(UiStartup(nullptr, record.data())); });
        Next([&] {
            // Opened just before measuring, because the range is loaded when a character needs it
            // and the failure is logged then.
            LogQueue* log = LogQueueOpen(0);
            const float wide = Measure(0, u"W");
            const float narrow = Measure(0, u"i");
            bool failed = false;
            for (const std::string& line : LogTestDrain(log))
                failed = failed || line.find("Failed to load font range 0x21") != std::string::npos;
            LogQueueClose(log);
            // "W" is wider than "i" only if real glyphs were found; without the range file both
            // advance by the same width.
            EXPECT_EQ(wide > narrow, c.glyphs) << c.what << ": W " << wide << ", i " << narrow;
            EXPECT_EQ(failed, !c.glyphs) << c.what;
        });
        TearDown();
        SetUp();
    }
}

TEST(UiApi, FrameRateLimit) {
    struct Case {
        uint32_t requested, paramFps;
        int32_t pref;
        uint32_t display;
        bool device, vsync;
        uint32_t expected;
    };
    // With nothing requested, preference 0 gives 400, 1 gives 30, 2 gives 60 and 3 the display's
    // rate, here 75. A request of 10 is raised to 15 under preference 0 but kept under preference
    // 1. The command line's 45 beats the preference's 30, and its 5 is raised to 15. With vertical
    // sync a request that reaches the display's 60 becomes 0.
    const Case cases[] = {
        {0, 0, 0, 60, false, false, 400},   {0, 0, 1, 60, false, false, 30},
        {10, 0, 0, 60, false, false, 15},   {10, 0, 1, 60, false, false, 10},
        {0, 0, 2, 60, false, false, 60},    {0, 0, 3, 75, false, false, 75},
        {500, 0, 0, 60, false, false, 400}, {0, 45, 1, 60, false, false, 45},
        {0, 5, 0, 60, false, false, 15},    {60, 0, 0, 60, true, true, 0},
        {59, 0, 0, 60, true, true, 59},     {60, 0, 0, 60, true, false, 60},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiFrameRateLimit(c.requested, c.paramFps, c.pref, c.display, c.device, c.vsync),
                  c.expected)
            << c.requested << " fps " << c.paramFps << " pref " << c.pref << " vsync " << c.vsync;
}

TEST(UiApi, SkillIconsTakeTheAlternateOnlyWhereTheRowHasOne) {
    ConstSkillRow plain = {};
    plain.words[CONST_SKILL_WORD_ICON] = 100;
    ConstSkillRow both = plain;
    both.words[CONST_SKILL_WORD_ICON_ALT] = 200;
    struct Case {
        const ConstSkillRow* row;
        bool altContent;
        uint32_t icon;
    };
    // A null row gives 0, and a row whose alternate is 0 keeps its normal icon even when the
    // alternate content is asked for.
    const Case cases[] = {
        {nullptr, false, 0}, {nullptr, true, 0},  {&plain, false, 100},
        {&plain, true, 100}, {&both, false, 100}, {&both, true, 200},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UiSkillIconOf(c.row, c.altContent), c.icon)
            << "row " << (c.row ? c.row->words[CONST_SKILL_WORD_ICON_ALT] : 0) << ", alt "
            << c.altContent;
    // Skills of the table show their row's icon; ids past it are unknown ones.
    EXPECT_EQ(UiSkillGetIconFileId(1), 87236u);
    // The last valid id; the loop below begins with the first one past it, so the pair pins down
    // the bound.
    EXPECT_EQ(UiSkillGetIconFileId(CONST_SKILLS - 1),
              ConstSkillGet(CONST_SKILLS - 1)->words[CONST_SKILL_WORD_ICON]);
    for (uint32_t skill : {CONST_SKILLS, 0xFFFFFFFFu})
        EXPECT_EQ(UiSkillGetIconFileId(skill), 0u) << "skill " << skill;
}

TEST(UiApi, AnchorFlagsAndTerritoryNames) {
    struct Case {
        float x, y, w, h;
        bool noCentre;
        uint32_t flags;
    };
    // At 462 a width of 100 has its centre at 512, half of 1024, and at 359 a height of 50 has its
    // centre at 384, half of 768. Such a rectangle needs no anchor, unless centring is ruled out,
    // when it falls back to left and top. At y = 10 only the horizontal centre holds, so TOP
    // remains.
    const Case cases[] = {
        {10, 10, 100, 50, false, UI_ANCHOR_LEFT | UI_ANCHOR_TOP},
        {900, 700, 100, 50, false, UI_ANCHOR_RIGHT | UI_ANCHOR_BOTTOM},
        {462, 359, 100, 50, false, 0},
        {462, 359, 100, 50, true, UI_ANCHOR_LEFT | UI_ANCHOR_TOP},
        {462, 10, 100, 50, false, UI_ANCHOR_TOP},
    };
    const float container[2] = {1024, 768};
    for (const Case& c : cases) {
        const float pos[2] = {c.x, c.y}, size[2] = {c.w, c.h};
        EXPECT_EQ(UiRectGetAnchorFlags(pos, size, container, c.noCentre), c.flags)
            << c.x << "," << c.y;
    }
    // Territories 5 and 6 share a name and -2 has one of its own, while the other values outside 0
    // to 6 get the common text 100298.
    const std::pair<int32_t, uint32_t> names[] = {{0, 2576},   {1, 2580},   {2, 2578}, {3, 2581},
                                                  {4, 2579},   {5, 2577},   {6, 2577}, {-2, 2575},
                                                  {7, 100298}, {-1, 100298}};
    for (const auto& [territory, text] : names)
        EXPECT_EQ(UiTerritoryGetNameText(territory), text) << territory;
    // The host decides: the same word in the path of another host does not count.
    EXPECT_TRUE(UiUrlIsWiki("https://wiki.halvorn.example/Main_Page"));
    EXPECT_FALSE(UiUrlIsWiki("https://halvorn.example/wiki"));
}

TEST_F(UiStart, PreferredDistrictFallsBackToWhatTheTerritoryOffers) {
    struct Case {
        uint32_t territoryPref, languagePref;
        int32_t territory;
        uint32_t language;
    };
    // Without a login the network client's territories are 0, and no district is known.
    const Case cases[] = {{2, 3, 2, 3}, {2, 6, 2, 0}, {0, 3, 0, 0}, {9, 0, 0, 0}, {2, 11, 2, 0}};
    for (const Case& c : cases) {
        Next([&] {
            // The pair lies under two keys: the territory in the one ending in 1, the language in
            // the one ending in 0.
            PrefSetValue(PREF_VALUE_DISTRICT_LAST_VISITED_LANGUAGE_1, c.territoryPref);
            PrefSetValue(PREF_VALUE_DISTRICT_LAST_VISITED_LANGUAGE_0, c.languagePref);
            // Values that no row expects, so an output left unwritten shows up.
            int32_t territory = -5;
            uint32_t language = 99;
            UiGetPreferredDistrict(1, &territory, &language);
            EXPECT_EQ(territory, c.territory) << c.territoryPref << "/" << c.languagePref;
            EXPECT_EQ(language, c.language) << c.territoryPref << "/" << c.languagePref;
        });
        TearDown();
        SetUp();
    }
}

// The start-up steps that leave a trace here, in the order they must run; the frame system's
// start, the key bindings, fonts and inline art leave none an earlier start would not have.
constexpr uint32_t MUSIC_ASKED = 37; // percent; no other start asks for it

// What the looks have gathered. It is reached through Trace(), because the alert and broadcast
// hooks are plain functions.
struct StartTrace {
    LogQueue* log = nullptr;
    bool formTried = false;
    std::vector<unsigned> done; // how many steps, counted from the first, at each look
    std::vector<std::string> outOfOrder;
};
StartTrace& Trace() {
    static StartTrace s_trace;
    return s_trace;
}

// Each line can be popped only once, so the form file's failure is remembered in the trace and
// stays true for later looks.
void DrainStartLog() {
    int severity = 0;
    while (const char16_t* line = LogQueuePop(Trace().log, &severity)) {
        const std::u16string text(line);
        if (text.find(u"Failed to load form file") != std::u16string::npos)
            Trace().formTried = true;
    }
}

// Looks at every trace at once: the steps done must be the first ones of the order.
void LookAtStart() {
    DrainStartLog();
    // In the order UiStartup has to follow, with the root frame's naming last. Each test must stay
    // true once its step is done, or a later look would count fewer steps.
    const std::pair<const char*, bool> steps[] = {
        {"context", UiContextExists()},
        {"device", RecCount(DDI_CMD_CREATE_CONTEXT) > 0},
        {"hardware question", Alerts() > 0},
        {"noshaders", RecCount(DDI_CMD_DISABLE_CAPS) > 0},
        {"interface language", UiLanguageGet(UI_LANGUAGE_TEXT) >= 0},
        {"noui", AvIsInterfaceHidden()},
        {"record settings", std::fabs(SndGetTypeVolume(3) - MUSIC_ASKED / 100.0f) < 0.005f},
        {"impostors", ModelImpostorsRunning()},
        {"form file", Trace().formTried},
        {"screen named", FrameIsNamed(0, u"SCREEN") != 0},
    };
    // Counts the unbroken run of finished steps from the first one.
    unsigned count = 0;
    while (count < std::size(steps) && steps[count].second)
        ++count;
    // A finished step after the first gap is out of order. With context, device and noshaders done
    // but no question yet, the count is 2 and "noshaders before hardware question" is noted.
    for (unsigned i = count; i < std::size(steps); ++i) {
        if (steps[i].second)
            Trace().outOfOrder.push_back(std::string(steps[i].first) + " before " +
                                         steps[count].first);
    }
    Trace().done.push_back(count);
}

void LookAtBroadcast(uint32_t, const void*, void*) {
    LookAtStart();
}

// Answers yes where CloseAlert declines, so that the start goes on past the hardware question.
void AcceptAlert(AlertWnd* window, void*) {
    // Counted before the look, because the counter is the trace of the question step itself.
    ++Alerts();
    LookAtStart();
    AlertCtl* yes = window->AlertWndFindByFlags(ALERT_CTL_DEFAULT);
    window->AlertWndPress(yes);
    window->AlertWndActivate(yes);
}

TEST_F(UiStart, StartStepsRunInTheirOrderAndTheRootNamesTheScreen) {
    std::vector<uint8_t> record = Record();
    // No archive: the form file's failed load is its trace.
    Trace() = StartTrace();
    Trace().log = LogQueueOpen(0);
    ParamSetFlag(PARAM_FLAG_NOSHADERS, 1);
    ParamSetFlag(PARAM_FLAG_NOUI, 1);
    // A new device of no known vendor: the question.
    Next([] { PrefSetValue(PREF_VALUE_LAST_DEVICE, 5); });
    // The music volume of the record, whose arrival at the sound module marks the settings step.
    StoreU32(record.data() + 1116, MUSIC_ASKED);
    AlertSetRunHook(AcceptAlert, nullptr);
    unsigned afterStart = 0;
    Next([&] {
        // Full volume to begin with, so that 37 percent can only come from this record.
        SndSetTypeVolume(3, 1.0f);
        RecClear();
        LookAtStart();
        // Set after the first look. Broadcasts sent while the start runs then give looks from
        // inside it, not just before and after.
        FrameSetBroadcastHook(LookAtBroadcast);
        EXPECT_TRUE(UiStartup(nullptr, record.data()));
        LookAtStart();
        afterStart = Trace().done.back();
        UiCreateRootFrame();
        // Removed before the trace's log is closed, as a later broadcast would still read it.
        FrameSetBroadcastHook(nullptr);
        LookAtStart();
        EXPECT_NE(FrameGetChild(0, 0), 0u) << "the frame \"Root\"";
    });
    Next([] {
        UiShutdown();
        AvHideInterfaceEnd();
    });
    LogQueueClose(Trace().log);

    // front() is evaluated only when the check fails, and then the list has an entry.
    EXPECT_TRUE(Trace().outOfOrder.empty()) << Trace().outOfOrder.front();
    const std::vector<unsigned>& done = Trace().done;
    ASSERT_FALSE(done.empty());
    // Never falling means that no trace vanished between two looks.
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end())) << "a step was undone";
    EXPECT_EQ(done.front(), 0u) << "before the start";
    EXPECT_EQ(afterStart, 9u) << "when the start returns, all but the root frame";
    EXPECT_EQ(done.back(), 10u) << "the root frame names the screen frame \"SCREEN\"";
    // Looks inside the start: at the question, and while the languages are fixed.
    EXPECT_TRUE(std::find(done.begin(), done.end(), 3u) != done.end()) << "at the question";
    // Five steps are those up to the text language, with noui not yet done; this needs a broadcast
    // between the two.
    EXPECT_TRUE(std::find(done.begin(), done.end(), 5u) != done.end()) << "at the languages";
}

} // namespace

} // namespace uistartup_test
