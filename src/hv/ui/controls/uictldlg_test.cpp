/*
 * Checks the dialog frame and the styled button by sending them real frame messages and comparing
 * what comes back: insets, hit codes, key registrations, broadcasts and recorded draw lines. Two
 * fixtures build the frames, and most tests walk a table of flags or states, creating a fresh
 * frame for each row and destroying it afterwards. Tests that look at drawing call Step after the
 * setup and then read the recorded output. Expected rectangles are written out as sums of the
 * insets and overhangs, so a changed border constant shows up in the test that covers it.
 */
#include "hv/ui/controls/uictlapi.h"

#include "engine/controls/ctlapi.h"
#include "hv/ui/controls/uictlint.h"
#include "hv/ui/controls/uictltest.h"

namespace uictldlg_test {

namespace {

using namespace uictltest;

// The flags are raw numbers on purpose of the tables: 0x01 is the close box, 0x02 ignores Escape,
// 0x04 silences the placement broadcast, 0x08 and 0x10 size width and height, 0x20 is thin and
// 0x40 is the title.
class UiCtlDlg : public UiControlTest {
protected:
    // The default size must stay equal to the 200 by 100 that Hit puts into its message, or the
    // hit positions no longer describe this frame.
    uint32_t MakeDialog(uint32_t flags, float w = 200, float h = 100) {
        uint32_t id = MakeAt(0, 100, 100, w, h);
        FrameAddClass(id, UiCtlDlgProc, flags);
        return id;
    }
    static uint32_t Hit(uint32_t id, float x, float y) {
        // The result starts as 1 and the dialog writes it only on a match, so an expected code of
        // 1 in the hit table means that no region was hit.
        uint32_t result = 1;
        FrameHitTestMsg msg = {x, y, 200, 100, &result};
        IFrameSend(id, FRAME_MSG_HIT_FRAME, &msg, nullptr);
        return result;
    }
    // Counts the keys registered on the frame, which for these dialogs shows whether Escape is
    // currently taken.
    static size_t HotKeys(uint32_t id) { return FrameLookup(id)->keyRegister.size(); }
    // The box of the first text line drawn that starts with start: "x1,y1,x2,y2".
    static std::string TextBox(const std::string& start) {
        // The match includes the opening quote, so start has to be the beginning of the drawn
        // text. No match gives an empty string.
        for (const std::string& line : T().draws) {
            if (line.rfind("text ", 0) == 0 && line.find("'" + start) != std::string::npos)
                return Between(line, " box ", ' ');
        }
        return "";
    }
};

TEST_F(UiCtlDlg, InsetsFollowThinTitleAndCloseFlags) {
    struct Case {
        uint32_t flags;
        FrameRectF insets;
    };
    // Rows 0x01 and 0x21 share a top inset of 16 because an untitled close box overrides the thin
    // setting. Rows 0x08 and 0x10 get 30 without 0x40, since sizing implies a title.
    const Case cases[] = {
        {0x00, {14, 16, 14, 10}}, {0x20, {9, 10, 9, 3}},    {0x41, {14, 16, 14, 30}},
        {0x01, {14, 16, 14, 16}}, {0x21, {9, 10, 9, 16}},   {0x08, {14, 16, 14, 30}},
        {0x60, {9, 10, 9, 23}},   {0x10, {14, 16, 14, 30}},
    };
    for (const Case& c : cases) {
        uint32_t id = MakeDialog(c.flags);
        EXPECT_EQ(Rect(FrameGetNonClientInsets(id)), Rect(c.insets)) << "flags " << c.flags;
        FrameDestroy(id);
    }
}

TEST_F(UiCtlDlg, HitCodesInTheirOrder) {
    struct Case {
        uint32_t flags;
        float x, y;
        uint32_t code;
    };
    // Many rows sit on an edge. The titled close box ends at x 192, which is excluded, so that
    // point falls through to the title bar. The untitled box is hit at y 101, above the 100 unit
    // frame. At y 79 the pointer is just under the title bar, which starts at 80.
    const Case cases[] = {
        {0x19, 190, 10, UI_HIT_SIZE_BOTH},
        {0x08, 190, 10, UI_HIT_SIZE_WIDTH},
        {0x10, 172, 23, UI_HIT_SIZE_HEIGHT},
        {0x10, 171, 23, 1},
        {0x10, 190, 24, 1},
        {0x41, 180, 90, UI_HIT_CLOSE},
        {0x41, 192, 90, UI_HIT_MOVE},
        {0x41, 50, 90, UI_HIT_MOVE},
        {0x41, 50, 79, 1},
        {0x01, 180, 101, UI_HIT_CLOSE},
        {0x01, 180, 85, 1},
        {0x01, 50, 95, 1},
        {0x00, 190, 10, 1},
        {0x00, 180, 90, 1},
        {0x59, 180, 83, UI_HIT_CLOSE},
        {0x59, 195, 5, UI_HIT_SIZE_BOTH},
    };
    for (const Case& c : cases) {
        uint32_t id = MakeDialog(c.flags);
        EXPECT_EQ(Hit(id, c.x, c.y), c.code) << "flags " << c.flags << " at " << c.x << "," << c.y;
        FrameDestroy(id);
    }
}

TEST_F(UiCtlDlg, ArtFollowsTitleSizingAndTint) {
    struct Case {
        uint32_t flags;
        uint32_t tint;
        std::string art;
        std::string fill;
    };
    // The tint 0x00FFFFFF has no alpha and must change nothing, while 0xBE000000 is black but
    // visible and must. A tinted 0x41 keeps art 134712, since only sizable frames have tinted body
    // art.
    const Case cases[] = {
        {0x00, 0, "art:134710", ""},
        {0x41, 0, "art:134731 art:134712", ""},
        {0x41, 0xBE102030, "art:134731 art:134712", "quad BE102030"},
        {0x08, 0, "art:134731 art:293020", ""},
        {0x08, 0xBE000000, "art:134731 art:158484", "quad BE000000"},
        {0x08, 0x00FFFFFF, "art:134731 art:293020", ""},
        {0x10, 0, "art:134731 art:293021", ""},
        {0x18, 0, "art:134731 art:134711", ""},
    };
    for (const Case& c : cases) {
        uint32_t id = MakeDialog(c.flags);
        // Rows with a zero tint send no message, so they check the look of a dialog whose tint was
        // never set.
        if (c.tint)
            UiCtlDlgSetTint(id, c.tint);
        Step();
        // Layer 1 holds the art and layer 0 the fill. The art string lists the pieces in drawing
        // order, title strip first.
        EXPECT_EQ(Layer(id, 1), c.art) << "flags " << c.flags << " tint " << c.tint;
        EXPECT_EQ(Layer(id, 0), c.fill) << "flags " << c.flags << " tint " << c.tint;
        FrameDestroy(id);
    }
}

TEST_F(UiCtlDlg, ArtCoversTheGrownRectangleWithTheStripOnTop) {
    uint32_t id = MakeDialog(0x41);
    Step();
    std::vector<Piece> pieces = LayerPieces(id, 1);
    ASSERT_EQ(pieces.size(), 2u);
    FrameRectF f = FrameGetScreenRect(id);
    FrameRectF insets = FrameGetNonClientInsets(id);
    // Paint coordinates start at the client's lower-left corner.
    float x0 = f.x1 + insets.x1, y0 = f.y1 + insets.y1;
    // For a 200 by 100 frame with insets 14 and 16, the strip runs from x -17 to 189 and y 64 to
    // 96, and the body from y -21 to 64. The two meet at 64 without gap or overlap.
    FrameRectF strip = {f.x1 - 3 - x0, f.y2 + 12 - 32 - y0, f.x2 + 3 - x0, f.y2 + 12 - y0};
    FrameRectF body = {f.x1 - 3 - x0, f.y1 - 5 - y0, f.x2 + 3 - x0, f.y2 + 12 - 32 - y0};
    EXPECT_EQ(Rect(pieces[0].rect), Rect(strip));
    EXPECT_EQ(Rect(pieces[1].rect), Rect(body));
}

TEST_F(UiCtlDlg, TintCoversTheBodyInsideItsBorders) {
    uint32_t id = MakeDialog(0x41);
    UiCtlDlgSetTint(id, 0x80FF0000);
    Step();
    // Paint units: the frame rectangle less the left and bottom insets (14, 16).
    FrameRectF f = FrameGetScreenRect(id);
    float w = f.x2 - f.x1, h = f.y2 - f.y1;
    // Each term is the inset, then the overhang, then the border. For a 200 by 100 frame this
    // gives x -7 to 179 and y -7 to 64.
    FrameRectF body = {-14 - 3 + 10, -16 - 5 + 14, w - 14 + 3 - 10, h - 16 + 12 - 32};
    // Position and colour are matched in the same draw line, so a quad of the right colour in the
    // wrong place does not pass.
    EXPECT_NE(T().draws.end(), std::find_if(T().draws.begin(), T().draws.end(),
                                            [&](const std::string& line) {
                                                return line.rfind("quad ", 0) == 0 &&
                                                       line.find(" " + Rect(body) + " 80FF0000") !=
                                                           std::string::npos;
                                            }))
        << "tint quad at " << Rect(body);
}

TEST_F(UiCtlDlg, TitleKeepsRoomForTheCloseBox) {
    // Titles longer than the bar show where the bar's text rectangle ends.
    uint32_t plain = MakeDialog(0x40);
    FrameSetTitle(plain, u"TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT");
    uint32_t closing = MakeDialog(0x41);
    FrameSetTitle(closing, u"CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC");
    uint32_t labelled = MakeDialog(0x41);
    FrameSetTitle(labelled, u"S");
    FrameSetHotkey(labelled, u"K");
    AnswerDecodes();
    Step();
    std::string a = TextBox("[TTT");
    std::string b = TextBox("[CCC");
    // Frame right in paint units: the frame's width less the left inset (14).
    FrameRectF f = FrameGetScreenRect(plain);
    float frameRight = f.x2 - f.x1 - 14;
    // The drawn box ends after the last glyph that fits, not at the limit itself, so the checks
    // accept an end within one 8 unit glyph below it.
    float glyph = 8;
    // Skips two commas to reach x2 in "x1,y1,x2,y2"; the conversion stops at the next comma. With
    // a frame right of 186 the end must lie above 162 and up to 170, or above 150 and up to 158
    // with a close box.
    float rightA = std::stof(a.substr(a.find(',', a.find(',') + 1) + 1));
    float rightB = std::stof(b.substr(b.find(',', b.find(',') + 1) + 1));
    EXPECT_LE(rightA, frameRight - 16);
    EXPECT_GT(rightA, frameRight - 16 - glyph) << "16 units from the right edge";
    EXPECT_LE(rightB, frameRight - 28);
    EXPECT_GT(rightB, frameRight - 28 - glyph) << "28 with a close box";
}

TEST_F(UiCtlDlg, EscapeFollowsCloseBoxNoEscapeFlagAndPreference69Live) {
    uint32_t closing = MakeDialog(0x41);
    uint32_t kept = MakeDialog(0x03);
    uint32_t plain = MakeDialog(0x00);
    EXPECT_EQ(HotKeys(closing), 1u);
    EXPECT_EQ(HotKeys(kept), 0u) << "flag 0x02 keeps the close box but ignores Escape";
    EXPECT_EQ(HotKeys(plain), 0u);
    SetFlag(UI_PREF_FLAG_WINDOW_DISABLE_CLOSE, 1);
    EXPECT_EQ(HotKeys(closing), 0u);
    SetFlag(UI_PREF_FLAG_WINDOW_DISABLE_CLOSE, 0);
    EXPECT_EQ(HotKeys(closing), 1u) << "switching the option off works without reopening";
    // This dialog gets its key first and must lose it through the change message, while the next
    // is created with the option already on and must not get one at all.
    uint32_t late = MakeDialog(0x41);
    SetFlag(UI_PREF_FLAG_WINDOW_DISABLE_CLOSE, 1);
    uint32_t blocked = MakeDialog(0x41);
    EXPECT_EQ(HotKeys(blocked), 0u);
    EXPECT_EQ(HotKeys(late), 0u);

    FrameKeyMsg escape = {CTL_KEY_ESCAPE, 0, 0};
    // The message is sent straight to the frame, so the key handler is checked on its own,
    // whatever the registration is at this point.
    IFrameSend(closing, FRAME_MSG_KEY_DOWN, &escape, nullptr);
    EXPECT_FALSE(FrameIsValid(closing)) << "Escape closes the window";
}

TEST_F(UiCtlDlg, MoveAndSizeEndsBroadcastThePlacementUnlessFlag4) {
    // The hook is a lambda without captures, which can still reach a static local. Being static,
    // the list has to be emptied before use.
    static std::vector<uint32_t> s_placed;
    s_placed.clear();
    FrameSetBroadcastHook([](uint32_t msgId, const void* arg, void*) {
        if (msgId == UI_MSG_WINDOW_PLACED)
            s_placed.push_back(*static_cast<const uint32_t*>(arg));
    });
    uint32_t noisy = MakeDialog(0x41);
    // 0x45 is 0x41 with the 0x04 flag added, the only difference between the two dialogs.
    uint32_t quiet = MakeDialog(0x45);
    for (uint32_t id : {noisy, quiet}) {
        IFrameSend(id, FRAME_MSG_MOVE_END, nullptr, nullptr);
        IFrameSend(id, FRAME_MSG_RESIZE_END, nullptr, nullptr);
    }
    // The hook is removed before the check so that it does not outlive the test. The expected list
    // has the first dialog twice, once for the move and once for the resize.
    FrameSetBroadcastHook(nullptr);
    EXPECT_EQ(s_placed, (std::vector<uint32_t>{noisy, noisy}));
}

TEST_F(UiCtlDlg, CloseBoxImageFollowsHoverAndPress) {
    uint32_t id = MakeDialog(0x41);
    struct Case {
        uint32_t click, track, image;
    };
    // Hovering with track 2 gives image 1, and pressing as well gives 2. A press that has slid off
    // the box, or hovering over another part such as 12, goes back to image 0.
    const Case cases[] = {{0, 0, 0}, {0, 2, 1}, {2, 2, 2}, {2, 0, 0}, {0, 12, 0}};
    for (const Case& c : cases) {
        FrameNonClientMsg msg = {1, 0xFFFF, c.click, c.track};
        IFrameSend(id, FRAME_MSG_NONCLIENT, &msg, nullptr);
        EXPECT_EQ(UiCtlNcCloseImage(id), c.image) << c.click << "/" << c.track;
    }
    EXPECT_EQ(UiCtlNcCloseImage(MakeDialog(0x41)), 0u) << "another frame's state is not ours";
}

class UiCtlBtn : public UiControlTest {
protected:
    // The button covers x 100 to 220 and y 100 to 140, so the point 160, 120 used for pressing and
    // releasing is its centre.
    uint32_t MakeButton(uint32_t styles, uint32_t classFlags = 0) {
        uint32_t id = FrameCreate(0, styles, 1, UiCtlBtnProc, 0, nullptr);
        FrameSetRect(id, {100, 100}, {120, 40});
        if (classFlags)
            FrameSetClassFlags(id, UiCtlBtnProc, classFlags, 0);
        CtlBtnSetPlainText(id, u"OK");
        return id;
    }
    enum State { NORMAL, CHECKED, PUSHED, DISABLED, DISABLED_CHECKED };
    // PUSHED leaves the mouse button down, so the caller has to release it. Checking is done
    // before disabling, and the last Step brings the drawing up to date.
    void Put(uint32_t id, State state) {
        if (state == CHECKED || state == DISABLED_CHECKED)
            CtlBtnSetChecked(id, 1);
        if (state == PUSHED) {
            Step();
            Press(160, 120);
        }
        if (state == DISABLED || state == DISABLED_CHECKED)
            FrameEnable(id, 0);
        Step();
    }
    static std::string LabelColor() {
        std::string color;
        for (const std::string& line : T().draws) {
            // The colour is the second to last word of the line and eight digits long. With
            // several matching lines the last one wins.
            if (line.rfind("text ", 0) == 0 && line.find("'OK'") != std::string::npos)
                color = line.substr(line.rfind(' ', line.rfind(' ') - 1) + 1, 8);
        }
        return color;
    }
};

TEST_F(UiCtlBtn, BackgroundArtByLookAndState) {
    const uint32_t plain = CTL_BTN_STYLE_NO_MARK;
    struct Case {
        uint32_t styles;
        uint32_t classFlags;
        State state;
        std::string art;
    };
    // The compact flag selects its own three pictures. A pushed plain button draws the checked
    // picture plus a second one over it, and a button with no styles draws no background.
    const Case cases[] = {
        {plain, UI_BTN_COMPACT, NORMAL, "art:134709"},
        {plain, UI_BTN_COMPACT, CHECKED, "art:134708"},
        {plain, UI_BTN_COMPACT, DISABLED, "art:134707"},
        {plain | 0x4000, 0, NORMAL, "art:134702"},
        {plain | 0x400000, 0, CHECKED, "art:195338"},
        {plain | 0x4000, 0, DISABLED, "art:134703"},
        {plain, 0, NORMAL, "art:134705"},
        {plain, 0, CHECKED, "art:134704"},
        {plain, 0, PUSHED, "art:134704 art:134700"},
        {plain, 0, DISABLED, "art:134703"},
        {0, 0, NORMAL, ""},
    };
    for (const Case& c : cases) {
        uint32_t id = MakeButton(c.styles, c.classFlags);
        Put(id, c.state);
        EXPECT_EQ(Layer(id, 0), c.art)
            << "styles " << c.styles << " flags " << c.classFlags << " state " << c.state;
        // The release runs for every row, pressed or not, so the next button starts with the mouse
        // up.
        Release(160, 120);
        FrameDestroy(id);
    }
}

TEST_F(UiCtlBtn, InsetsMoveThePushedLabelRightAndDown) {
    uint32_t plain = MakeButton(CTL_BTN_STYLE_NO_MARK);
    EXPECT_EQ(Rect(FrameGetNonClientInsets(plain)), "10,11,10,9");
    Put(plain, PUSHED);
    // Left grows by 1 as right shrinks by 1, and top grows as bottom shrinks, so the label moves
    // without changing size.
    EXPECT_EQ(Rect(FrameGetNonClientInsets(plain)), "11,10,9,10");
    Release(160, 120);
    uint32_t compact = MakeButton(CTL_BTN_STYLE_NO_MARK, UI_BTN_COMPACT);
    CtlBtnSetChecked(compact, 1);
    EXPECT_EQ(Rect(FrameGetNonClientInsets(compact)), "6,4,8,7");
    EXPECT_EQ(Rect(FrameGetNonClientInsets(MakeButton(0))), "0,0,0,0")
        << "no insets without 0x20000";
}

TEST_F(UiCtlBtn, MinimumWidthsByClassFlag) {
    struct Case {
        uint32_t classFlags;
        float width;
    };
    // The frame adds the insets (10 and 10) to what the class measures.
    for (Case c : {Case{UI_BTN_MIN_WIDTH_100, 100}, Case{UI_BTN_MIN_WIDTH_120, 120}}) {
        uint32_t id = MakeButton(CTL_BTN_STYLE_NO_MARK, c.classFlags);
        EXPECT_EQ(FrameMeasure(id, {1000, 1000}).x, c.width + 20) << "flags " << c.classFlags;
    }
    // Without a class flag the same label measures less than 120, the smallest of the flagged
    // totals, so the widths above come from the flags.
    EXPECT_LT(FrameMeasure(MakeButton(CTL_BTN_STYLE_NO_MARK), {1000, 1000}).x, 120.0f);
}

TEST_F(UiCtlBtn, CheckImagesByState) {
    struct Case {
        State state;
        uint32_t image;
    };
    // Pushing adds 1 to the normal or checked image. The disabled pair runs the other way: 4 is
    // checked and 5 is unchecked.
    const Case cases[] = {
        {NORMAL, 0}, {CHECKED, 2}, {PUSHED, 1}, {DISABLED, 5}, {DISABLED_CHECKED, 4}};
    for (const Case& c : cases) {
        uint32_t id = MakeButton(CTL_BTN_STYLE_CHECKBOX);
        Put(id, c.state);
        EXPECT_EQ(UiCtlBtnCheckImage(id), c.image) << "state " << c.state;
        Release(160, 120);
        FrameDestroy(id);
    }
    uint32_t id = MakeButton(CTL_BTN_STYLE_CHECKBOX);
    CtlBtnSetChecked(id, 1);
    // Put does not clear the check mark, so this reaches the pushed and checked state, which the
    // State list does not have.
    Put(id, PUSHED);
    EXPECT_EQ(UiCtlBtnCheckImage(id), 3u);
    CtlBtnMarkMetrics metrics = {};
    FrameSendMsg(id, CTL_BTN_MSG_MARK_METRICS, nullptr, &metrics);
    // Only the sum is fixed, so the split between mark and spacing may change without failing
    // here.
    EXPECT_EQ(metrics.width + metrics.height + metrics.spacing, 40.0f);
}

TEST_F(UiCtlBtn, LabelIsWhiteOrGreyWhenDisabled) {
    uint32_t id = MakeButton(CTL_BTN_STYLE_NO_MARK);
    Step();
    EXPECT_EQ(LabelColor(), "FFFFFFFF");
    // The same button is disabled after its first drawing, so this also checks that the label is
    // drawn again in the new colour.
    FrameEnable(id, 0);
    Step();
    EXPECT_EQ(LabelColor(), "FFA0A0A0");
}

} // namespace

} // namespace uictldlg_test
