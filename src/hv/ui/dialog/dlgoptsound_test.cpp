/*
 * Drives the sound options page through its child controls and checks that the controls, the sound
 * layer and the stored preferences agree. A test seeds the layer, the preferences or the scripted
 * device, opens the page, and then reads its children or sends their notices. The device answers
 * come from a source installed by the fixture, so no test depends on the machine's real output
 * device. That scripted device and the sound layer are shared by all tests here, which is why the
 * fixture puts both back to known values before each one.
 */
#include "hv/ui/dialog/uidlgapi.h"

#include <cmath>

#include "base/rtl/handle.h"

#include "engine/controls/ctlapi.h"
#include "engine/sound/sndapi.h"
#include "engine/text/textapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/dialog/dlgopttest.h"

namespace dlgoptsound_test {

namespace {

using namespace uictltest;

// The output device as the test scripts it.
struct Device {
    // 16 is the lowest count for which the scripted source reports 3-D voices (16 > 15); with 15
    // it reports none.
    int32_t voices3d = 16;
    bool eax = true;
    unsigned kind = 1;
    int32_t musicState = 0;
};
// A single static object, because the callbacks below are plain function pointers and cannot carry
// a pointer to a fixture. Its values survive a test, so SetUp assigns a fresh Device.
Device& Dev() {
    static Device s_device;
    return s_device;
}
// The lambdas capture nothing, which lets them convert to the function pointers of the source
// record. They read Dev() when called, so a change to it counts from the page's next query without
// installing the source again.
const DlgOptSoundSource SCRIPTED = {
    [] { return Dev().voices3d > 15; },
    [] { return Dev().eax; },
    [] { return Dev().kind; },
    [] { return Dev().musicState; },
};

// Used on both sides of a test, so neither leftovers from earlier code nor this test's own changes
// carry over. The master volume gets its own call to make full volume certain.
void ResetSoundLayer() {
    SndResetDefaults();
    SndSetMasterVolume(1.0f);
}

class DlgOptSound : public dlgopttest::OptionsPageTest {
protected:
    // The source and the defaults must be in place before a page opens, since the page may ask for
    // them while it is created. OpenPage needs m_parent, so no test can call Open before this has
    // run.
    void SetUp() override {
        OptionsPageTest::SetUp();
        Dev() = Device();
        DlgOptSoundSetSource(&SCRIPTED);
        ResetSoundLayer();
        m_parent = MakeParent();
    }
    // Passing null gives the page the real sound layer again, so tests of other fixtures do not
    // get the scripted answers.
    void TearDown() override {
        ResetSoundLayer();
        DlgOptSoundSetSource(nullptr);
        OptionsPageTest::TearDown();
    }
    uint32_t Open() { return OpenPage(2, DlgOptSoundProc, {600, 900}); }
    static bool Checked(uint32_t page, uint32_t code) {
        return CtlBtnIsChecked(Kid(page, code)) != 0;
    }
    static bool Enabled(uint32_t page, uint32_t code) { return FrameIsEnabled(Kid(page, code)); }
};

// Seeds each setting with a value before the page exists, then checks that the new controls start
// from those values.
TEST_F(DlgOptSound, ControlsShowTheSoundLayer) {
    SndSetTypeVolume(SND_TYPE_MUSIC, 0.35f);
    SndSetQuality(4);
    SndSetGlobalFocus(1);
    SndSetOptimizeStereo(1);
    // Only the preference is seeded for the master volume, so a slider at 70 shows that the page
    // takes its position from there.
    InTick([] { PrefSetValue(PREF_VALUE_VOL_MASTER, 70); });
    uint32_t page = Open();
    EXPECT_EQ(CtlSliderGetValue(Kid(page, DLG_OPTSND_MASTER)), 70);
    // The expected position is computed from the volume the layer reports, not from 0.35, so the
    // test holds even if the layer rounds what it stores.
    EXPECT_EQ(CtlSliderGetValue(Kid(page, DLG_OPTSND_MUSIC)), int32_t(SndGetVolume(3) * 100));
    EXPECT_EQ(CtlSliderGetValue(Kid(page, DLG_OPTSND_EFFECTS)), int32_t(SndGetVolume(1) * 100));
    EXPECT_EQ(CtlSliderGetValue(Kid(page, DLG_OPTSND_QUALITY)), 4);
    // The box has the opposite sense of the setting: global focus 1 means sound goes on without
    // the focus, so the mute box is clear.
    EXPECT_FALSE(Checked(page, DLG_OPTSND_MUTE_UNFOCUSED)) << "sound plays without the focus";
    EXPECT_TRUE(Checked(page, DLG_OPTSND_OPTIMIZE_STEREO));
}

TEST_F(DlgOptSound, EachControlReachesTheSoundLayerAndItsPreference) {
    uint32_t page = Open();
    struct Case {
        uint32_t code;
        unsigned kind;
        unsigned pref;
    };
    // Each row ties a slider to its sound type number and its preference. A page that mixed up two
    // sliders would fail on the row's volume or its preference.
    for (const Case& c : {Case{DLG_OPTSND_MUSIC, 3, PREF_VALUE_VOL_MUSIC},
                          Case{DLG_OPTSND_BACKGROUND, 0, PREF_VALUE_VOL_BACKGROUND},
                          Case{DLG_OPTSND_EFFECTS, 1, PREF_VALUE_VOL_EFFECT},
                          Case{DLG_OPTSND_DIALOG, 4, PREF_VALUE_VOL_DIALOG},
                          Case{DLG_OPTSND_INTERFACE, 2, PREF_VALUE_VOL_UI}}) {
        // The volume follows the thumb: every step while it moves, not only the release.
        for (int32_t value : {20, 45}) {
            // Slider positions are percentages: 20 must give a volume near 0.20 and a preference
            // of exactly 20. The tolerance of 0.011 is just over one slider step. The second
            // value, 45, shows that later notices count as well as the first.
            Notify(page, c.code, CTL_SLIDER_NOTIFY_CHANGED, uintptr_t(value));
            EXPECT_NEAR(SndGetVolume(c.kind), value / 100.0f, 0.011f) << "kind " << c.kind;
            EXPECT_EQ(PrefGetValue(c.pref), uint32_t(value)) << "kind " << c.kind;
        }
    }
    Notify(page, DLG_OPTSND_MASTER, CTL_SLIDER_NOTIFY_CHANGED, 60);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MASTER), 60u);
    Notify(page, DLG_OPTSND_QUALITY, CTL_SLIDER_NOTIFY_CHANGED, 1);
    EXPECT_EQ(SndGetQuality(), 1u);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SOUND_QUALITY), 1u);
    // The preference keeps the layer's sense, not the box's: clearing the mute box stores 1.
    Check(page, DLG_OPTSND_MUTE_UNFOCUSED, false);
    EXPECT_EQ(SndGetGlobalFocus(), 1);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS), 1u);
    Check(page, DLG_OPTSND_MUTE_UNFOCUSED, true);
    EXPECT_EQ(SndGetGlobalFocus(), 0);
    Check(page, DLG_OPTSND_OPTIMIZE_STEREO, true);
    EXPECT_EQ(SndGetOptimizeStereo(), 1);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO), 1u);
    // Hardware 3-D goes on first because the EAX setting does not hold with software voices.
    Check(page, DLG_OPTSND_HARDWARE_3D, true);
    Check(page, DLG_OPTSND_EAX, true);
    EXPECT_EQ(SndGetEax(), 1);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_EAX), 1u);
}

// The rows show which condition governs which box. Hardware 3-D is enabled by the voice count
// alone and checked only if the setting is also on. EAX is enabled when the device has it and the
// hardware setting is on, so with 15 voices the hardware box is disabled and clear while the EAX
// box stays enabled.
TEST_F(DlgOptSound, HardwareThreeDAndEaxBoxesFollowTheDevice) {
    struct Case {
        int32_t voices;
        bool eax;
        bool hardwareOn;
        bool hardwareEnabled, hardwareChecked, eaxEnabled;
    };
    for (const Case& c :
         {Case{16, true, true, true, true, true}, Case{15, true, true, false, false, true},
          Case{16, false, true, true, true, false}, Case{16, true, false, true, false, false}}) {
        // Device and setting change before Open, so each row tests a page built from that state,
        // not one updated later.
        Dev().voices3d = c.voices;
        Dev().eax = c.eax;
        SndSetHardware3d(c.hardwareOn ? 1 : 0);
        uint32_t page = Open();
        SCOPED_TRACE(testing::Message()
                     << c.voices << " voices, eax " << c.eax << ", hardware " << c.hardwareOn);
        EXPECT_EQ(Enabled(page, DLG_OPTSND_HARDWARE_3D), c.hardwareEnabled);
        EXPECT_EQ(Checked(page, DLG_OPTSND_HARDWARE_3D), c.hardwareChecked);
        EXPECT_EQ(Enabled(page, DLG_OPTSND_EAX), c.eaxEnabled);
        // The next row opens a page with the same child code under the same parent, so this one
        // has to go first.
        FrameDestroy(page);
        Step();
    }
}

TEST_F(DlgOptSound, HardwareThreeDOffKeepsTheEaxSetting) {
    SndSetHardware3d(1);
    SndSetEax(1);
    // Layer and preference are seeded separately: the first makes the box start checked, the
    // second is what must survive below.
    InTick([] { PrefSetFlag(PREF_FLAG_SOUND_EAX, 1); });
    uint32_t page = Open();
    // Without a checked box at the start, finding it clear later would prove nothing, so the test
    // stops here if it is not.
    ASSERT_TRUE(Checked(page, DLG_OPTSND_EAX));
    Check(page, DLG_OPTSND_HARDWARE_3D, false);
    EXPECT_FALSE(Enabled(page, DLG_OPTSND_EAX));
    EXPECT_FALSE(Checked(page, DLG_OPTSND_EAX));
    EXPECT_EQ(SndGetHardware3d(), 0);
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D), 0u);
    // The page leaves the EAX choice alone (the sound layer drops EAX with software voices).
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_EAX), 1u);
    Check(page, DLG_OPTSND_HARDWARE_3D, true);
    EXPECT_TRUE(Enabled(page, DLG_OPTSND_EAX));
    EXPECT_FALSE(Checked(page, DLG_OPTSND_EAX)) << "enabled again, not checked";
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_HARDWARE_3D), 1u);
}

// Moves the settings away from their defaults first, so that each later check can tell a real
// reset from a control that never changed.
TEST_F(DlgOptSound, ResetRestoresTheDefaults) {
    uint32_t page = Open();
    Notify(page, DLG_OPTSND_MASTER, CTL_SLIDER_NOTIFY_CHANGED, 30);
    Notify(page, DLG_OPTSND_MUSIC, CTL_SLIDER_NOTIFY_CHANGED, 10);
    Notify(page, DLG_OPTSND_QUALITY, CTL_SLIDER_NOTIFY_CHANGED, 4);
    Check(page, DLG_OPTSND_OPTIMIZE_STEREO, true);
    Check(page, DLG_OPTSND_MUTE_UNFOCUSED, false);
    Notify(page, DLG_OPTSND_RESET, CTL_BTN_NOTIFY_CLICK);
    EXPECT_EQ(CtlSliderGetValue(Kid(page, DLG_OPTSND_MASTER)), 100);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MASTER), 100u);
    EXPECT_EQ(CtlSliderGetValue(Kid(page, DLG_OPTSND_QUALITY)), 2);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_SOUND_QUALITY), 2u);
    // The default music volume is read from the layer instead of being written here. The EXPECT_NE
    // below is then needed: if reset did nothing, slider, preference and layer could all still
    // agree on 10.
    const int32_t music = int32_t(SndGetVolume(SND_TYPE_MUSIC) * 100);
    EXPECT_EQ(CtlSliderGetValue(Kid(page, DLG_OPTSND_MUSIC)), music);
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOL_MUSIC), uint32_t(music));
    EXPECT_NE(music, 10);
    EXPECT_FALSE(Checked(page, DLG_OPTSND_OPTIMIZE_STEREO));
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_OPTIMIZE_STEREO), 0u);
    EXPECT_TRUE(Checked(page, DLG_OPTSND_MUTE_UNFOCUSED));
    EXPECT_EQ(PrefGetFlag(PREF_FLAG_SOUND_GLOBAL_FOCUS), 0u);
}

// Kinds 1 to 4 have their own names, 83472 to 83475, while 0 and the unknown 9 share 83471. The
// indicator shows for music states 1 to 3; 0, 7 and -1 cover the values just outside and well
// beyond that range.
TEST_F(DlgOptSound, DeviceLabelAndMusicIndicatorFollowTheirStates) {
    struct Case {
        unsigned kind;
        uint32_t name;
        int32_t musicState;
        bool tooltip;
    };
    for (const Case& c :
         {Case{1, 83472, 1, true}, Case{2, 83473, 2, true}, Case{3, 83474, 3, true},
          Case{4, 83475, 0, false}, Case{0, 83471, 7, false}, Case{9, 83471, -1, false}}) {
        Dev().kind = c.kind;
        Dev().musicState = c.musicState;
        uint32_t page = Open();
        std::u16string label;
        CtlTextGetCodedText(Kid(page, DLG_OPTSND_DEVICE), &label);
        // Compares coded text, with the device name nested as a coded parameter and 0 ending the
        // list, so the result does not depend on the display language.
        EXPECT_EQ(label, std::u16string(TextEncodeParams(DLG_OPTSND_TEXT_DEVICE, TEXT_PARAM_CODED1,
                                                         TextEncode(c.name), 0u)))
            << "device kind " << c.kind;
        const uint32_t indicator = Kid(page, DLG_OPTSND_MUSIC_STATUS);
        ASSERT_TRUE(indicator);
        EXPECT_EQ(FrameHasTooltip(indicator) != 0, c.tooltip) << "music state " << c.musicState;
        HFrameImageList list = nullptr;
        uint32_t index = 0;
        CtlImageListGetImage(indicator, &list, &index);
        EXPECT_EQ(list != nullptr, c.tooltip);
        if (list) {
            // Image order differs from state order: state 1 uses image 1, state 2 image 3 and
            // state 3 image 0. The subtraction stays in range because a list is expected only for
            // states 1 to 3.
            const uint32_t images[] = {1, 3, 0};
            EXPECT_EQ(index, images[c.musicState - 1]);
            // The list handle received from the control is the test's to close.
            HandleClose(list);
        }
        FrameDestroy(page);
        Step();
    }
}

} // namespace

} // namespace dlgoptsound_test
