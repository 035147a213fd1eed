/*
 * Checks the look and the answers of the game-skinned controls on real frames. A test makes a
 * control, puts it into a state by styles, flags, messages or mouse position, calls Step to paint,
 * and compares the art named on each layer. Metrics and skin classes are asked for with the same
 * messages the engine controls send. The composite controls are also checked for passing messages
 * down to their child and notifications up to their parent.
 */
#include "hv/ui/controls/uictlapi.h"

#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "hv/ui/controls/uictltest.h"

namespace uictlskin_test {

namespace {

using namespace uictltest;

class UiCtlSkin : public UiControlTest {
protected:
    // For looks chosen by class flags: the frame is made first and the class added afterwards with
    // the flags, 200 by 100 units in size.
    uint32_t MakeWith(FrameProc proc, uint32_t flags, uint32_t styles = 0) {
        uint32_t id = MakeAt(0, 100, 100, 200, 100, styles);
        FrameAddClass(id, proc, flags);
        return id;
    }
    // For whole controls: the procedure is given at creation, so it also receives the create
    // message with its parameter. The frame is 200 by 40 unless a test resizes it.
    uint32_t MakeControl(FrameProc proc, uint32_t styles = 0, uintptr_t param = 0,
                         uint32_t parent = 0) {
        uint32_t id = FrameCreate(parent, styles, 1, proc, param, nullptr);
        FrameSetRect(id, {100, 100}, {200, 40});
        return id;
    }
};

// Only the alpha byte decides. 0x00FFFFFF has a colour but no alpha and looks like no colour at
// all, while alpha 1 is enough for the fill and the other frame art.
TEST_F(UiCtlSkin, TipPanelFillsOnlyWithAlphaAndChoosesItsFrameArt) {
    struct Case {
        uint32_t color;
        std::string fill;
        std::string art;
    };
    const Case cases[] = {
        {0, "", "art:143005"},
        {0x00FFFFFF, "", "art:143005"},
        {0x01000000, "quad 01000000", "art:284000"},
        {0xC0203040, "quad C0203040", "art:284000"},
    };
    for (const Case& c : cases) {
        uint32_t id = MakeWith(UiCtlTipProc, 0);
        // This message takes the address of the colour, not the colour itself.
        FrameSendMsg(id, UI_MSG_SET_COLOR, &c.color, nullptr);
        Step();
        EXPECT_EQ(Layer(id, 0), c.fill) << std::hex << c.color;
        EXPECT_EQ(Layer(id, 1), c.art) << std::hex << c.color;
        FrameDestroy(id);
    }
}

TEST_F(UiCtlSkin, TipPanelCloseBoxOnlyWithItsFlag) {
    uint32_t plain = MakeWith(UiCtlTipProc, 0);
    uint32_t closing = MakeWith(UiCtlTipProc, UI_TIP_CLOSE);
    EXPECT_EQ(Rect(FrameGetNonClientInsets(plain)), "7,9,7,9");
    // The flag changes only the last inset, the top one, from 9 to 20 units. In a frame 100 high
    // the close row therefore begins at y = 80.
    EXPECT_EQ(Rect(FrameGetNonClientInsets(closing)), "7,9,7,20");
    for (FramePoint p : {FramePoint{180, 80}, FramePoint{190, 90}, FramePoint{5, 5}})
        EXPECT_EQ(Hit(plain, p.x, p.y), 1u) << "never a close code without flag 0x1";
    // The box includes y = 80 and ends before 79. The point at x = 196 is at the right height but
    // lies in the 7-unit right border, which starts at 193.
    EXPECT_EQ(Hit(closing, 180, 80), UI_HIT_CLOSE);
    EXPECT_EQ(Hit(closing, 196, 80), 1u);
    EXPECT_EQ(Hit(closing, 180, 79), 1u);
}

// Combined flags show the order of choice: 0x0A looks like 0x08, so 8 comes before 2, and 0x06
// looks like 0x02, so 2 comes before 4. Bit 0x20 changes neither art nor insets.
TEST_F(UiCtlSkin, InsetPanelLookByFirstFlagPresent) {
    struct Case {
        uint32_t flags;
        uint32_t layer;
        std::string art;
        std::string insets;
    };
    const Case cases[] = {
        {0x00, 0, "art:134698", "6,4,6,4"},  {0x02, 0, "art:134696", "6,4,6,4"},
        {0x04, 0, "art:134697", "6,4,6,4"},  {0x10, 0, "art:191395", "6,4,6,4"},
        {0x08, 0, "art:156340", "4,9,4,10"}, {0x0A, 0, "art:156340", "4,9,4,10"},
        {0x06, 0, "art:134696", "6,4,6,4"},  {0x24, 0, "art:134697", "6,4,6,4"},
        {0x01, 9, "art:144524", "0,0,0,0"},
    };
    for (const Case& c : cases) {
        uint32_t id = MakeWith(UiCtlPanelProc, c.flags);
        Step();
        EXPECT_EQ(Layer(id, c.layer), c.art) << "flags " << c.flags;
        if (c.layer == 9) {
            EXPECT_EQ(Layer(id, 0), "") << "the overlay panel draws on layer 9 alone";
        }
        EXPECT_EQ(Rect(FrameGetNonClientInsets(id)), c.insets) << "flags " << c.flags;
        FrameDestroy(id);
    }
}

TEST_F(UiCtlSkin, FadedPanelIsDrawnHalfSeeThrough) {
    uint32_t id = MakeWith(UiCtlPanelProc, 0x24);
    Step();
    EXPECT_EQ(Layer(id, 0), "art:134697");
    bool faded = false;
    // The fade is not part of the layer's art name, so it is looked for in the draw log, as an
    // opacity line with the value 128 out of 255.
    for (const std::string& line : T().draws)
        faded |= line.rfind("opacity ", 0) == 0 && line.find(" 128") != std::string::npos;
    EXPECT_TRUE(faded);
}

TEST_F(UiCtlSkin, HeaderBannerAndHeadingText) {
    uint32_t header = MakeControl(UiCtlHeaderProc, 0, 0);
    Step();
    EXPECT_EQ(Layer(header, 2), "art:164469");
    EXPECT_EQ(Rect(FrameGetNonClientInsets(header)), "12,8,12,8");
    uint32_t color = 0;
    FrameSendMsg(header, CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color, 0xFFFFFFFFu);
    EXPECT_EQ(FrameLookup(header)->textStyle, 8u);

    uint32_t heading = MakeControl(UiCtlHeadingTextProc);
    EXPECT_EQ(Rect(FrameGetNonClientInsets(heading)), "0,0,0,0");
    EXPECT_EQ(FrameLookup(heading)->textStyle, 8u);
    uint32_t padded = MakeControl(UiCtlHeadingTextProc, 0x20000);
    // Style 0x20000 pads the heading by half a line above and below. The expected value comes from
    // the font height, so the check holds for whatever font the frame has.
    float half = FrameGetFontHeight(padded) / 2;
    FrameRectF insets = FrameGetNonClientInsets(padded);
    EXPECT_EQ(Rect(insets), Rect({0, half, 0, half}));
}

TEST_F(UiCtlSkin, ScrollBarAndSliderArtByStyleAndState) {
    uint32_t bar = MakeControl(UiCtlScrollBarProc);
    FrameSetRect(bar, {100, 100}, {16, 200});
    // A range larger than the page leaves something to scroll, so the bars have a thumb to draw.
    CtlScrollSetRange(bar, {0, 100});
    CtlScrollSetPageSize(bar, 10);
    uint32_t horz = MakeControl(UiCtlScrollBarProc, CTL_SCROLL_STYLE_HORZ);
    FrameSetRect(horz, {200, 100}, {200, 16});
    CtlScrollSetRange(horz, {0, 100});
    CtlScrollSetPageSize(horz, 10);
    uint32_t slider = MakeControl(UiCtlSliderProc);
    uint32_t off = MakeControl(UiCtlSliderProc, FRAME_STYLE_DISABLED);
    Step();
    EXPECT_EQ(Layer(bar, 4), "art:134725 image image") << "track and the two arrows";
    EXPECT_EQ(Layer(bar, 5), "art:134727");
    EXPECT_EQ(Layer(horz, 4), "art:134726 image image");
    EXPECT_EQ(Layer(horz, 5), "art:134728");
    EXPECT_EQ(Layer(slider, 4), "art:134729");
    EXPECT_EQ(Layer(slider, 5), "art:134730");
    EXPECT_EQ(Layer(off, 4), "art:205451");
    EXPECT_EQ(Layer(off, 5), "art:205452");
    FrameEnable(off, 1);
    Step();
    // The test asks for no repaint itself; it comes from the slider's answer to FRAME_MSG_ENABLED.
    EXPECT_EQ(Layer(off, 4), "art:134729") << "enabling repaints";

    float sizes[2] = {};
    FrameSendMsg(bar, CTL_SCROLL_MSG_SKIN_SIZES, nullptr, sizes);
    // Thickness and arrow length, 16 each.
    EXPECT_EQ(sizes[0] + sizes[1], 32.0f);
    CtlSliderMetrics metrics = {};
    FrameSendMsg(slider, CTL_SLIDER_MSG_METRICS, nullptr, &metrics);
    EXPECT_EQ(Rect({metrics.trackThickness, metrics.thumbHeight, metrics.thumbWidth, 0}),
              "16,32,32,0");
}

TEST_F(UiCtlSkin, ViewAndMessageDialogHandOutTheGameSkins) {
    uint32_t view = MakeControl(UiCtlViewProc);
    FrameProc skin = nullptr;
    FrameSendMsg(view, CTL_VIEW_MSG_SCROLL_SKIN, nullptr, &skin);
    EXPECT_EQ(skin, UiCtlScrollBarProc);

    // The create parameter is the address of the text pointer, not the text itself, so the pointer
    // has to live through the FrameCreate call.
    const char16_t* text = u"msg";
    uint32_t dlg = FrameCreate(0, DLG_MSG_STYLE_BTN_YES, 1, UiCtlMsgDlgProc,
                               reinterpret_cast<uintptr_t>(&text), nullptr);
    uint32_t buttons = 0;
    // Which codes from 2 to 6 exist depends on the style. The count after the loop makes sure that
    // at least one button was really checked.
    for (uint32_t code = 2; code <= 6; ++code) {
        if (uint32_t child = FrameGetChild(dlg, code)) {
            EXPECT_TRUE(FrameHasClass(child, UiCtlBtnProc)) << "button " << code;
            ++buttons;
        }
    }
    EXPECT_GT(buttons, 0u);
    // Child 1 is the view that holds the message text.
    ASSERT_TRUE(FrameGetChild(dlg, 1));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(dlg, 1), UiCtlViewProc));
}

TEST_F(UiCtlSkin, GameEditCarriesTheEditBoxClass) {
    uint32_t edit = MakeControl(UiCtlEditProc);
    EXPECT_TRUE(FrameHasClass(edit, UiCtlEditBoxProc));
    CtlEditSetText(edit, u"abc");
    EXPECT_EQ(CtlEditGetTextLength(edit), 3u) << "the engine edit's messages work unchanged";
}

// The frame stands in for its button in both directions: messages sent to the frame act on the
// button, and the button's click arrives at the parent as the frame's.
TEST_F(UiCtlSkin, FramedButtonForwardsMessagesAndRaisesTheButtonsNotifications) {
    uint32_t parent = MakeParent();
    const char16_t* label = u"Go";
    uint32_t framed =
        MakeControl(UiCtlTipButtonProc, 0x1000, reinterpret_cast<uintptr_t>(label), parent);
    uint32_t button = FrameGetChild(framed, 0);
    ASSERT_TRUE(button);
    EXPECT_TRUE(FrameTestStyles(button, 0x280) == 0x280);
    EXPECT_TRUE(FrameTestStyles(button, 0x1000)) << "the high style bits are the frame's";
    // The compact flag is looked up on the button's last class and compared in the low byte only,
    // so higher class flags do not matter here.
    EXPECT_EQ(FrameLookup(button)->classes.back().flags & 0xFF, UI_BTN_COMPACT);
    EXPECT_EQ(Rect(FrameGetNonClientInsets(framed)), "5,7,5,7");

    // Set through the frame but read from the button, so a frame that kept the state to itself
    // would not pass.
    CtlBtnSetChecked(framed, 1);
    EXPECT_TRUE(CtlBtnIsChecked(button)) << "messages from 70 reach the button";
    CtlBtnClick(framed);
    EXPECT_EQ(NotesOf(framed), std::vector<uint32_t>{CTL_BTN_NOTIFY_CLICK});

    FrameEnable(framed, 0);
    EXPECT_FALSE(FrameIsEnabled(button));
    // Disabling clears every mouse flag, and enabling must bring the default ones back on the
    // frame as well as on the button.
    EXPECT_EQ(FrameLookup(button)->mouseFlags, 0u);
    FrameEnable(framed, 1);
    EXPECT_TRUE(FrameIsEnabled(button));
    EXPECT_EQ(FrameLookup(framed)->mouseFlags & 0x11, 0x11u);
}

} // namespace

} // namespace uictlskin_test

namespace uictlskin_test {

namespace {

TEST_F(UiCtlSkin, LabelledEditPassesTheEditsMessagesAndNotifications) {
    uint32_t parent = MakeParent();
    // The edit's style and the label's text travel together in one structure, whose address is the
    // create parameter.
    UiCtlLabelEditParams params = {CTL_EDIT_STYLE_NUMERIC, u"Name"};
    uint32_t le = MakeControl(UiCtlLabelEditProc, 0, reinterpret_cast<uintptr_t>(&params), parent);
    uint32_t edit = FrameGetChild(le, 0);
    uint32_t label = FrameGetChild(le, 1);
    ASSERT_TRUE(edit && label);
    EXPECT_TRUE(FrameHasClass(edit, UiCtlEditProc));
    // The style asked for is kept and 0x300 is added to it.
    EXPECT_TRUE(FrameTestStyles(edit, CTL_EDIT_STYLE_NUMERIC | 0x300));
    EXPECT_TRUE(FrameHasClass(label, CtlTextMlProc));
    // Without mouse flags the label takes no mouse input.
    EXPECT_EQ(FrameLookup(label)->mouseFlags, 0u);
    std::u16string coded;
    FrameSendMsg(label, CTL_TEXTML_MSG_GET_CODED, nullptr, &coded);
    EXPECT_EQ(coded, u"Name");

    CtlEditSetText(le, u"123");
    EXPECT_EQ(CtlEditGetTextLength(edit), 3u) << "message 78 reached the edit";
    EXPECT_EQ(CtlEditGetTextLength(le), 3u) << "and 72 answers through the labelled edit";

    // The decodes are answered before anything is measured, as the label must have a real width
    // for the check against 0 below.
    AnswerDecodes();
    FramePoint size = {};
    FrameSendMsg(le, UI_LABELEDIT_MSG_LABEL_SIZE, nullptr, &size);
    FramePoint labelSize = FrameMeasure(label, {0, 0});
    EXPECT_EQ(Rect({size.x, size.y, 0, 0}), Rect({labelSize.x, labelSize.y, 0, 0}));
    EXPECT_GT(size.x, 0.0f);

    FrameNotify(edit, CTL_EDIT_NOTIFY_ENTER, 5, 6);
    FrameNotify(edit, CTL_EDIT_NOTIFY_TAB, 0, 0);
    // Copied before NotesOf is called, so that the parameter check does not depend on what that
    // call leaves in m_notes. The first note's 5 and 6 add up to 11.
    std::vector<Note> notes = m_notes;
    EXPECT_EQ(NotesOf(le), (std::vector<uint32_t>{CTL_EDIT_NOTIFY_ENTER, CTL_EDIT_NOTIFY_TAB}));
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0].param1 + notes[0].param2, 11u) << "raised with the same parameters";

    FrameEnable(le, 0);
    EXPECT_FALSE(FrameIsEnabled(edit));
    FrameEnable(le, 1);
    EXPECT_TRUE(FrameIsEnabled(edit));
}

} // namespace

} // namespace uictlskin_test

namespace uictlskin_test {

namespace {

TEST_F(UiCtlSkin, DropListArtByStateWithTheHoverOverlay) {
    // Each entry ends in a null, and the literal's own closing null forms the empty entry that
    // ends the list.
    const char16_t items[] = u"one\0two\0";
    uint32_t drop = MakeControl(UiCtlDropListProc, 0, reinterpret_cast<uintptr_t>(items));
    EXPECT_EQ(Rect(FrameGetNonClientInsets(drop)), "14,9,36,11");
    CtlDropListSkin skin = {};
    FrameSendMsg(drop, CTL_DROPLIST_MSG_SKIN, nullptr, &skin);
    EXPECT_EQ(skin.listProc, UiCtlDropListPopupProc);
    EXPECT_EQ(Rect({skin.leftOffset, skin.extraWidth, skin.offsetBelow, skin.offsetAbove}),
              "4,-4,5,-5");
    Step();
    EXPECT_EQ(Layer(drop, 0), "art:134713");
    // Within the control, which covers 100 to 300 across and 100 to 140 up, so the hover overlay
    // is added over the box on the same layer.
    MoveTo(150, 120);
    Step();
    EXPECT_EQ(Layer(drop, 0), "art:134713 art:134700");
    FrameEnable(drop, 0);
    Step();
    // Compares the first piece only, the ten characters of one art name. The mouse still lies over
    // the control, so an overlay may follow it.
    EXPECT_EQ(Layer(drop, 0).substr(0, 10), "art:300838");
    FrameEnable(drop, 1);
    CtlDropListOpen(drop);
    Step();
    EXPECT_EQ(Layer(drop, 0).substr(0, 10), "art:134715") << "open while its list exists";
    uint32_t popup = FrameGetChild(drop, CTL_DROPLIST_LIST);
    ASSERT_TRUE(popup);
    // Both classes must be on the frame: the pop-up draws the background, and the game list below
    // it draws the rows.
    EXPECT_TRUE(FrameHasClass(popup, UiCtlDropListPopupProc));
    EXPECT_TRUE(FrameHasClass(popup, UiCtlListProc)) << "the pop-up is a game list";
    EXPECT_EQ(Rect(FrameGetNonClientInsets(popup)), "4,4,4,2");
}

TEST_F(UiCtlSkin, HighlightPicksItsArtByFlags) {
    struct Case {
        uint32_t highlighted;
        uint32_t active;
        std::string art; // empty: nothing drawn
    };
    const Case cases[] = {
        {0, 0, ""}, {1, 0, "art:122679"}, {0, 1, "art:122681"}, {1, 1, "art:122683"}};
    for (const Case& c : cases) {
        uint32_t id = MakeAt(0, 100, 100, 200, 50);
        // Starts at 2, a value the function is not expected to return, so a paint hook that did
        // not run fails the check.
        uint32_t drawn = 2;
        // Drawing is possible only during a paint, so the call is made from a hook on the frame's
        // paint message. The hook returns ~0u for each message, and the result is checked after
        // the step.
        T().hooks[id] = [&](const FrameMsgHdr* hdr, const void*, void*) -> uint32_t {
            if (hdr->msgId == FRAME_MSG_PAINT)
                drawn = UiArtDrawHighlight(hdr->frameId, {10, 10, 50, 30}, c.highlighted, c.active,
                                           3, nullptr);
            return ~0u;
        };
        Step();
        SCOPED_TRACE(testing::Message() << "flags " << c.highlighted << c.active);
        EXPECT_EQ(drawn, c.art.empty() ? 0u : 1u);
        const std::vector<Piece> pieces = LayerPieces(id, 3);
        ASSERT_EQ(pieces.size(), c.art.empty() ? 0u : 1u);
        if (!pieces.empty()) {
            EXPECT_EQ(pieces[0].what, c.art);
            EXPECT_EQ(Rect(pieces[0].rect), "8,8,52,32") << "grown 2 units on every side";
        }
        // The hook holds references to this round's locals, so it must be gone before they are.
        T().hooks.erase(id);
        FrameDestroy(id);
    }
}

TEST_F(UiCtlSkin, ListSkinHighlightsTheSelectedRowInItsActiveForm) {
    uint32_t list = MakeControl(UiCtlListProc);
    FrameSetRect(list, {100, 100}, {300, 200});
    // Records the draw elements, which gives the row's true rectangle without working out the
    // list's layout here.
    FrameAddClass(list, ElementSpy, 0);
    Elements().clear();
    for (const char16_t* text : {u"one", u"two", u"three"}) {
        CtlListItem cell = {};
        cell.fieldMask = CtlListItem::FIELD_TEXT;
        cell.text = text;
        CtlListInsertRow(list, &cell);
    }
    AnswerDecodes();
    Step();
    EXPECT_EQ(Layer(list, 4), "") << "nothing is highlighted without a selection";
    CtlListSetSelection(list, 1);
    Step();
    const FrameDrawElementMsg* row = nullptr;
    // Keeps the last element 1 seen, so the rectangle is that of the latest paint. The pointer
    // goes into the recorded list, and no further step may change that list while it is in use.
    for (const FrameDrawElementMsg& e : Elements())
        row = e.element == 1 ? &e : row;
    ASSERT_TRUE(row);
    const std::vector<Piece> pieces = LayerPieces(list, 4);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].what, "art:122681") << "active, not highlighted";
    const FrameRectF& r = row->rect;
    // The two growths add up: 3 + 2 = 5 on the left, 1 + 2 = 3 above and below, and 5 + 2 = 7 on
    // the right.
    EXPECT_EQ(Rect(pieces[0].rect), Rect({r.x1 - 5, r.y1 - 3, r.x2 + 7, r.y2 + 3}))
        << "the row grown by 3, 1, 5, 1 and the highlight's own 2";
}

TEST_F(UiCtlSkin, ListSkinAnswersItsMetricsAndRowColours) {
    uint32_t list = MakeControl(UiCtlListProc);
    FrameSetRect(list, {100, 100}, {300, 200});
    CtlListMetrics metrics = {};
    FrameSendMsg(list, CTL_LIST_MSG_METRICS, nullptr, &metrics);
    EXPECT_EQ(metrics.scrollClass, UiCtlScrollBarProc);
    EXPECT_EQ(
        Rect({metrics.leftBorder, metrics.bottomBorder, metrics.rightBorder, metrics.topBorder}),
        "4,2,4,2");
    // Row and column spacing, 2 each.
    EXPECT_EQ(metrics.rowSpacing + metrics.columnSpacing, 4.0f);

    const char16_t* texts[] = {u"plain", u"off"};
    for (uint32_t i = 0; i < 2; ++i) {
        CtlListItem cell = {};
        cell.fieldMask = CtlListItem::FIELD_TEXT | CtlListItem::FIELD_FLAGS;
        cell.text = texts[i];
        // The second row is the disabled one, which makes the list send the other draw message and
        // so use the grey colour.
        cell.flags = i == 1 ? CtlListItem::FLAG_DISABLED : 0;
        CtlListInsertRow(list, &cell);
    }
    AnswerDecodes();
    Step();
    // Finds the text's line in the draw log and returns its second field from the end, eight
    // hexadecimal digits of colour. An empty string means the text was not drawn.
    auto colorOf = [](const std::string& text) {
        for (const std::string& line : T().draws) {
            if (line.rfind("text ", 0) == 0 && line.find("'" + text + "'") != std::string::npos)
                return line.substr(line.rfind(' ', line.rfind(' ') - 1) + 1, 8);
        }
        return std::string();
    };
    EXPECT_EQ(colorOf("[plain]"), "FFF0F0F0");
    EXPECT_EQ(colorOf("[off]"), "FFA0A0A0");
    EXPECT_EQ(Layer(list, 4), "") << "no selection, no highlight";

    // The selected row: the active highlight around the row grown by 3, 1, 5, 1, and the
    // highlight's own 2 units on every side.
    CtlListSetSelection(list, 0);
    Step();
    const std::vector<Piece> pieces = LayerPieces(list, 4);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].what, "art:122681");
    const float h = FrameGetFontHeight(list);
    // The list is 200 high with y growing upward, so the first row's top is at 200 - 2 = 198. The
    // highlight then reaches up to 201 and down to 3 below the row.
    const float top = 200 - metrics.topBorder; // the list's own border above the first row
    EXPECT_FLOAT_EQ(pieces[0].rect.y2, top + 1 + 2);
    EXPECT_FLOAT_EQ(pieces[0].rect.y1, top - h - 1 - 2);
}

} // namespace

} // namespace uictlskin_test
