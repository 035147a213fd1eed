/*
 * Tests the developers' sound and text dialogs through real frames: a dialog is opened under a
 * parent frame, its sliders are moved, and the label texts are read back by child code. A recorder
 * stands in for the sound layer and keeps each distance model the sound dialog sets, so the
 * numbers can be compared directly. The sound tunings outlive the dialog, so the fixture puts the
 * first values back both before and after each test.
 */
#include "hv/ui/dialog/dlgdev.h"

#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictltest.h"

namespace dlgdev_test {

namespace {

using namespace uictltest;

// One recorded call, in the parameter order of DlgDevSoundModelFunc. The factors are fractions, so
// 30% arrives as 0.3, and the default distance is 12 times the slider's number.
struct Model {
    float rolloff, minFactor, maxFactor, defaultDistance;
};

// Static storage because the recorder must convert to a plain function pointer: its lambda can
// capture nothing, so it cannot reach the fixture.
std::vector<Model>& Models() {
    static std::vector<Model> s_models;
    return s_models;
}

class DlgDev : public UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        Models().clear();
        DlgDevSoundSetModelFunc([](float r, float mn, float mx, float d) {
            Models().push_back({r, mn, mx, d});
        });
        DlgDevSoundResetForTest();
        m_parent = MakeParent();
    }
    void TearDown() override {
        FrameDestroy(m_parent);
        DlgDevSoundSetModelFunc(nullptr);
        DlgDevSoundResetForTest();
        UiControlTest::TearDown();
    }
    uint32_t OpenSound() {
        const uint32_t dialog = FrameCreate(m_parent, 0, 16, DlgDevSoundProc, 0, nullptr);
        Step();
        return dialog;
    }
    static std::u16string Shown(uint32_t dialog, uint32_t code) {
        std::u16string text;
        CtlTextGetCodedText(FrameGetChild(dialog, code), &text);
        return text;
    }
    static std::u16string Literal(const char16_t* text) {
        return TextEncodeParams(8, TEXT_PARAM_STR1, text, 0u);
    }
    // Sets the slider, then sends the dialog the change notification itself. The value goes
    // through uint32_t so that a negative one is not sign-extended to 64 bits: -1234 travels as
    // 0xFFFFFB2E.
    static void Slide(uint32_t dialog, uint32_t code, int32_t value) {
        CtlSliderSetValue(FrameGetChild(dialog, code), value);
        FrameNotifyMsg n = {FrameGetChild(dialog, code), code, CTL_SLIDER_NOTIFY_CHANGED,
                            uintptr_t(uint32_t(value)), 0};
        IFrameSend(dialog, FRAME_MSG_CHILD_NOTIFY, &n, nullptr);
    }

    uint32_t m_parent = 0;
};

TEST_F(DlgDev, SoundLabelsAndTheDerivedDistances) {
    const uint32_t dialog = OpenSound();
    EXPECT_EQ(Shown(dialog, 0), Literal(u"FallOff"));
    EXPECT_EQ(Shown(dialog, 3), Literal(u"MinDist"));
    EXPECT_EQ(Shown(dialog, 9), Literal(u"DefDist"));
    EXPECT_EQ(Shown(dialog, 2), Literal(u"1.00"));
    EXPECT_EQ(Shown(dialog, 5), Literal(u"30%"));
    EXPECT_EQ(Shown(dialog, 8), Literal(u"1200%"));
    EXPECT_EQ(Shown(dialog, 11), Literal(u"90'"));
    // The derived distances are the default distance times each percentage: 90 x 30% = 27 and 90 x
    // 1200% = 1080.
    EXPECT_EQ(Shown(dialog, DLG_DEVSND_DERIVED_MIN), Literal(u"DefMinDist: 27.00'"));
    EXPECT_EQ(Shown(dialog, DLG_DEVSND_DERIVED_MAX), Literal(u"DefMaxDist: 1080.00'"));
    EXPECT_EQ(Shown(dialog, DlgDevCategoryCode(0) - 1), Literal(u"default"));
    EXPECT_EQ(Shown(dialog, DlgDevCategoryCode(22) - 1), Literal(u"speech"));
    EXPECT_EQ(Shown(dialog, DlgDevCategoryCode(22) + 1), Literal(u"0"));
    FramePoint size = {};
    FrameGetRect(dialog, nullptr, &size, nullptr, nullptr);
    EXPECT_EQ(size.x, 404.0f);
    // 29 is DLG_DEVSND_ROWS: 4 tunings, 2 derived distances and 23 categories.
    EXPECT_EQ(size.y, float(29 * 24 + 48));
}

TEST_F(DlgDev, DistanceSlidersSetTheModelAndOutliveTheDialog) {
    const uint32_t dialog = OpenSound();
    Slide(dialog, DlgDevTuningCode(DLG_DEV_TUNING_FALLOFF), 1000);
    // Exactly one entry also means that neither the reset in SetUp nor opening the dialog set the
    // model.
    ASSERT_EQ(Models().size(), 1u);
    EXPECT_FLOAT_EQ(Models()[0].rolloff, 10.0f) << "the largest the sound layer accepts";
    EXPECT_FLOAT_EQ(Models()[0].minFactor, 0.3f);
    EXPECT_FLOAT_EQ(Models()[0].maxFactor, 12.0f);
    EXPECT_FLOAT_EQ(Models()[0].defaultDistance, 90.0f * 12);
    // Only the default distance moves here; the minimum stays at 30%, so the derived label must
    // become 200 x 0.3 = 60.
    Slide(dialog, DlgDevTuningCode(DLG_DEV_TUNING_DEFAULT), 200);
    EXPECT_EQ(Shown(dialog, DLG_DEVSND_DERIVED_MIN), Literal(u"DefMinDist: 60.00'"));
    Slide(dialog, DlgDevCategoryCode(4), -1234);
    EXPECT_EQ(Shown(dialog, DlgDevCategoryCode(4) + 1), Literal(u"-1234"));
    EXPECT_EQ(Models().size(), 2u) << "a category changes nothing else";
    FrameDestroy(dialog);
    Step();

    const uint32_t again = OpenSound();
    EXPECT_EQ(CtlSliderGetValue(FrameGetChild(again, DlgDevTuningCode(DLG_DEV_TUNING_FALLOFF))),
              1000);
    EXPECT_EQ(Shown(again, 2), Literal(u"10.00"));
    EXPECT_EQ(DlgDevSoundGetCategory(4), 0) << "categories start over";
}

TEST_F(DlgDev, OneSoundDialogAtATime) {
    OpenSound();
    // The first dialog must still be open here. The second creation dies in the death test's own
    // process, so this one carries on to TearDown.
    EXPECT_DEATH(FrameCreate(m_parent, 0, 18, DlgDevSoundProc, 0, nullptr), "s_instance");
}

TEST_F(DlgDev, StyleDescriptions) {
    struct Case {
        DlgDevStyleFacts style;
        const char16_t* text;
    };
    // The cases cover known names, an effects value of 0, which gets no list in brackets, and
    // numbers without a name: style 14, font 9 and the second bit of 0x201 all read "?".
    const Case cases[] = {
        {{0, 0, 0x11, 240, 240, 240, 12},
         u"    * Style: BODY (0)\n    * Font: BODY (0)\n    * Effects: 0x11 (Bold, Shadow)\n"
         u"    * Color (RGB): 0xF0F0F0 (240, 240, 240)\n    * Height: 12.0\n\n"},
        {{9, 6, 0, 235, 215, 160, 17.5f},
         u"    * Style: BANNER_SUB (9)\n    * Font: BANNER_SUB (6)\n    * Effects: 0\n"
         u"    * Color (RGB): 0xEBD7A0 (235, 215, 160)\n    * Height: 17.5\n\n"},
        {{14, 9, 0x201, 1, 2, 3, 1},
         u"    * Style: ? (14)\n    * Font: ? (9)\n    * Effects: 0x201 (Bold, ?)\n"
         u"    * Color (RGB): 0x123 (1, 2, 3)\n    * Height: 1.0\n\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DlgDevDescribeStyle(c.style), std::u16string(c.text)) << c.style.index;
}

TEST_F(DlgDev, TextDialogListsStylesAndColours) {
    const uint32_t dialog = FrameCreate(m_parent, 0, 17, DlgDevTextProc, 0, nullptr);
    Step();
    EXPECT_TRUE(FrameTestStyles(dialog, FRAME_STYLE_POPUP));
    EXPECT_TRUE(FrameHasClass(dialog, UiCtlDlgProc));
    const uint32_t page = CtlViewGetPage(FrameGetChild(dialog, 0));
    // The colours start at item 15 * 2 = 30, so the last of the 15 is item 44 and item 45 must not
    // exist.
    EXPECT_NE(CtlFrameListGetItemFrameId(page, 15 * 2 + 14), 0u) << "the last colour";
    EXPECT_EQ(CtlFrameListGetItemFrameId(page, 15 * 2 + 15), 0u);
    EXPECT_TRUE(FrameHasClass(CtlFrameListGetItemFrameId(page, 0), CtlTextProc));
    std::u16string markup;
    CtlTextMlGetCodedText(CtlFrameListGetItemFrameId(page, 30), &markup);
    EXPECT_EQ(markup, Literal(u"<c=CinName>CinName</c>"));
}

} // namespace

} // namespace dlgdev_test
