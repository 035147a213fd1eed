#include <cmath>
#include <map>

#include "base/rtl/handle.h"
#include "engine/controls/ctltest.h"
#include "engine/event/eventapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "platform/os/osinputlayout.h"
#include "platform/os/osinputqueue.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctldevice_test {

namespace {

using namespace ctltest;

constexpr uint32_t VK_CAPITAL = 0x14;

using Payload = EventPayload;

// A composition snapshot of the whole text with its terminator and clauses {start, end, kind}.
Payload Composition(const std::u16string& text, uint32_t cursor, uint32_t selection,
                    uint32_t composing, std::vector<uint32_t> clauses = {}) {
    const uint32_t textBytes = uint32_t(text.size() + 1) * 2;
    const uint32_t clauseBytes = uint32_t(clauses.size()) * 4;
    Payload p;
    p.Words({cursor, selection, cursor, composing, 0, uint32_t(clauses.size() / 3), textBytes,
             clauseBytes, textBytes + clauseBytes});
    p.Text(text).Text(std::u16string(1, u'\0'));
    for (uint32_t w : clauses)
        p.Words({w});
    return p;
}

void Send(uint32_t id, const Payload& payload) {
    payload.Send(id);
}

std::vector<FrameDrawElementMsg>& Elements() {
    static std::vector<FrameDrawElementMsg> s_elements;
    return s_elements;
}

const char16_t* s_capsText = u"caps";

// A skin: records draw elements and answers the caps-lock query.
uint32_t Skin(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_DRAW_ELEMENT)
        Elements().push_back(*static_cast<const FrameDrawElementMsg*>(arg));
    if (hdr->msgId == CTL_EDIT_MSG_CAPS_QUERY) {
        static_cast<CtlEditCapsQuery*>(out)->codedText = s_capsText;
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

// A scripted input method over a list of candidates: it sends its current page as the
// input method's record and turns the page when the window presses Page Down or Page Up.
struct ScriptedIme {
    std::vector<std::u16string> candidates;
    uint32_t vertical = 0;
    uint32_t firstNumber = 1;
    int32_t selection = -1;
    uint32_t pageSize = 9;
    uint32_t pageStart = 0;

    void Send(uint32_t event = EVENT_IME_CANDIDATE_CHANGE) const {
        std::u16string strings;
        uint32_t onPage = 0;
        for (size_t i = pageStart; i < candidates.size() && onPage < pageSize; ++i, ++onPage)
            strings += candidates[i] + u'\0';
        Payload p;
        p.Words({vertical, uint32_t(candidates.size()), firstNumber, uint32_t(selection), pageStart,
                 pageSize, onPage, uint32_t(strings.size() * 2)})
            .Text(strings);
        p.Send(event);
    }
    // Answers the keys waiting for the focus window; the number of pages turned.
    int AnswerKeys() {
        int turned = 0;
        OsWindowMsg msg;
        while (OsWinGetMessage(&msg) == 1) {
            if (msg.message != WM_KEYDOWN)
                continue;
            if (msg.wParam == VK_NEXT && pageStart + pageSize < candidates.size())
                pageStart += pageSize;
            else if (msg.wParam == VK_PRIOR && pageStart > 0)
                pageStart -= std::min(pageStart, pageSize);
            else
                continue;
            ++turned;
            Send();
        }
        return turned;
    }
};

using Ops_t = std::vector<uint32_t>;

intptr_t QuietWindowProc(uint32_t, uint32_t, uint32_t, uint32_t) {
    return 0;
}

// Controls whose work reaches the graphics device: the edit tells the input method through
// the device window (read back as recorded), buttons show images of image lists.
class CtlDevice : public ControlTest {
protected:
    void SetUp() override {
        ImgStartup();
        RecStart(RecProfile());
        m_device = GrDeviceCreate(DDI_INTERFACE_DX9, 0, nullptr);
        ASSERT_TRUE(m_device);
        ControlTest::SetUp();
        Elements().clear();
        OsWinSetKeyToggled(VK_CAPITAL, false);
    }
    void TearDown() override {
        ControlTest::TearDown();
        OsWinSetKeyToggled(VK_CAPITAL, false);
        HandleClose(m_device);
        RecStop();
    }
    uint32_t MakeEdit(uint32_t styles) {
        m_parent = MakeParent();
        uint32_t id = FrameCreate(m_parent, styles, 1, CtlEditProc, 0, nullptr);
        FrameAddClass(id, Skin, 0);
        FrameSetRect(id, {100, 100}, {300, 24});
        Step();
        return id;
    }
    // The operations asked of the device window since the last call.
    std::vector<uint32_t> WindowOps() {
        std::vector<uint32_t> ops;
        for (const RecRecord& r : RecRecords()) {
            if (r.type == DDI_CMD_WINDOW_OP)
                ops.push_back(r.words[0]);
        }
        ops.erase(ops.begin(), ops.begin() + long(std::min(m_seen, ops.size())));
        m_seen += ops.size();
        return ops;
    }
    std::u16string Text(uint32_t id) {
        char16_t buffer[64];
        CtlEditGetText(id, 64, buffer);
        return buffer;
    }
    void Type(char16_t c) {
        IFrameKeyDown({116, 0, 0});
        uint32_t record[3] = {c, 0, 0};
        IFrameKeyChar(record);
        IFrameKeyUp({116, 0, 0});
    }
    // The device window operations {operation, list, value} since the last call.
    std::vector<Ops_t> WindowOpRecords() {
        std::vector<Ops_t> ops;
        for (const RecRecord& r : RecRecords()) {
            if (r.type == DDI_CMD_WINDOW_OP)
                ops.push_back({r.words[0], r.words[1], r.words[2]});
        }
        ops.erase(ops.begin(), ops.begin() + long(std::min(m_seen, ops.size())));
        m_seen += ops.size();
        return ops;
    }
    HandleRec* m_device = nullptr;
    uint32_t m_parent = 0;
    size_t m_seen = 0;
};

using CtlEditIme = CtlDevice;
using CtlBtnImage = CtlDevice;

TEST_F(CtlEditIme, CompositionFromFocusToFocusLoss) {
    uint32_t edit = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(edit);
    EXPECT_EQ(WindowOps(), Ops_t{1}) << "the focus switches the input method on";
    EXPECT_EQ(EventGetImeLanguage(), 5u) << "the edit reports itself to the event layer";
    Send(EVENT_IME_STATUS, Payload().Words({0, 0x10001, 4}));
    m_notes.clear();
    Send(EVENT_IME_COMPOSITION, Composition(u"ab\u304B", 2, 3, 1, {2, 3, 1}));
    EXPECT_EQ(Text(edit), u"ab\u304B");
    EXPECT_EQ(NotesOf(edit), std::vector<uint32_t>{CTL_EDIT_NOTIFY_CHANGED});
    Elements().clear();
    Step();
    bool clause = false;
    for (const FrameDrawElementMsg& e : Elements())
        clause |= e.element == 6 && e.layer == 4;
    EXPECT_TRUE(clause) << "a clause of kind 1 is drawn as element 6 on layer 4";
    Type(u'x');
    EXPECT_EQ(WindowOps(), Ops_t{6}) << "typing commits the composition first";
    FrameSetFocus(0);
    EXPECT_EQ(WindowOps(), (Ops_t{5, 0})) << "focus loss cancels the composition and switches off";
    EXPECT_EQ(EventGetImeLanguage(), 0u);
    EXPECT_EQ(EventGetImeState(), 0x10001u) << "with the input method's last mode";
    const std::vector<uint32_t> notes = NotesOf(edit);
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[notes.size() - 2], CTL_EDIT_NOTIFY_CHANGED) << "the end of the composition";
    EXPECT_EQ(notes.back(), CTL_EDIT_NOTIFY_UNFOCUS);
}

TEST_F(CtlEditIme, SnapshotsAreCheckedAgainstTheEdit) {
    uint32_t edit = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(edit);
    Send(EVENT_IME_COMPOSITION, Composition(u"zz", 0, 0, 1));
    EXPECT_EQ(Text(edit), u"") << "no indicator: the snapshot is not taken";
    Send(EVENT_IME_STATUS, Payload().Words({0, 1, 3}));
    Send(EVENT_IME_COMPOSITION, Composition(u"zz", 99, 7, 1, {0, 2, 0xFFFFFFFB}));
    EXPECT_EQ(Text(edit), u"zz");
    Step(); // a clause kind from outside that names no colour is not drawn, and nothing asserts
    Send(EVENT_IME_SELECTION, Payload().Words({1, 0, 1}));
    CtlEditSetReadOnly(edit, 1);
    EXPECT_EQ(WindowOps(), (Ops_t{1, 5, 0})) << "read-only ends the composition";
    Send(EVENT_IME_COMPOSITION, Composition(u"no", 0, 0, 1));
    EXPECT_EQ(Text(edit), u"zz") << "a read-only edit ignores snapshots";

    uint32_t other = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(other);
    Send(EVENT_IME_STATUS, Payload().Words({0, 1, 3}));
    Send(EVENT_IME_COMPOSITION, Composition(u"q", 1, 1, 1));
    WindowOps();
    FrameDestroy(other);
    EXPECT_EQ(WindowOps(), (Ops_t{5, 0})) << "a composing edit destroyed with the focus";
    EXPECT_EQ(EventGetImeLanguage(), 0u);
}

TEST_F(CtlEditIme, ReadingWindowFollowsTheInputMethod) {
    uint32_t edit = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(edit);
    Send(EVENT_IME_READING, Payload().Words({0, 2, 1, 8, 0x61, 0x62}));
    uint32_t reading = FrameGetChild(edit, 2);
    ASSERT_TRUE(reading) << "the first reading opens the window";
    const float font = FrameGetFontHeight(reading);
    Send(EVENT_IME_READING, Payload().Words({0, 1, 0, 4, 0x61}));
    EXPECT_EQ(FrameGetChild(edit, 2), reading) << "later readings feed the same window";
    const FramePoint one = FrameMeasure(reading, {0, 0});
    const FrameRectF letter = {0, 0, 1000, 1000};
    const float h = FrameMeasureText(reading, u"a", 1, &letter, 0x10, -1, 0, nullptr).y;
    EXPECT_FLOAT_EQ(one.y, h + 3 * font + 6 + 4)
        << "one string, three empty rows, the gaps and insets";
    T().draws.clear();
    Step(); // places the window beside the caret
    Step();
    unsigned texts = 0;
    for (const std::string& line : T().draws)
        texts += line.rfind("text", 0) == 0 && line.find("'a'") != std::string::npos;
    EXPECT_EQ(texts, 1u) << "the one string, once the window is placed";
    Send(EVENT_IME_READING_CLOSE, Payload());
    EXPECT_FALSE(FrameGetChild(edit, 2));
}

TEST_F(CtlEditIme, CapsLockWarningOnPasswordEdits) {
    uint32_t edit = MakeEdit(CTL_EDIT_STYLE_PASSWORD);
    OsWinSetKeyToggled(VK_CAPITAL, true);
    FrameSetFocus(edit);
    uint32_t warning = FrameGetChild(edit, 3);
    ASSERT_TRUE(warning) << "caps lock on when the focus arrives";
    Step(300);
    EXPECT_FLOAT_EQ(FrameGetOpacity(warning), 1) << "faded in";
    OsWinSetKeyToggled(VK_CAPITAL, false);
    Key(5);
    Step(300);
    EXPECT_FLOAT_EQ(FrameGetOpacity(warning), 0) << "caps lock off: faded out";
    OsWinSetKeyToggled(VK_CAPITAL, true);
    uint32_t plain = MakeEdit(0);
    FrameSetFocus(plain);
    EXPECT_FALSE(FrameGetChild(plain, 3)) << "only password edits warn";
}

TEST_F(CtlEditIme, CharacterClassesAreDrawnAsRuns) {
    uint32_t edit = MakeEdit(0);
    CtlEditSetText(edit, u"abcde");
    const uint32_t values[5] = {0, 1, 1, 0, 3};
    CtlEditClasses classes = {5, values};
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_CLASSES, &classes, nullptr);
    Elements().clear();
    Step();
    std::vector<uint32_t> runs;
    for (const FrameDrawElementMsg& e : Elements()) {
        if (e.layer == 4)
            runs.push_back(e.element);
    }
    EXPECT_EQ(runs, (std::vector<uint32_t>{3, 5})) << "class c is element c + 2, one per run";
}

TEST_F(CtlEditIme, MultiLineEditsMarkEachLineAndKeepTheIndicatorMargin) {
    uint32_t edit = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME | CTL_EDIT_STYLE_MULTILINE);
    FrameSetRect(edit, {100, 100}, {300, 120});
    CtlEditSetText(edit, u"abc\ndef");
    const uint32_t values[7] = {0, 1, 1, 0, 0, 2, 2};
    CtlEditClasses classes = {7, values};
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_CLASSES, &classes, nullptr);
    auto marks = [&] {
        Elements().clear();
        Step();
        std::map<uint32_t, FrameRectF> found;
        for (const FrameDrawElementMsg& e : Elements()) {
            if (e.layer == 4 || e.element == 12)
                found[e.element] = e.rect;
        }
        return found;
    };
    std::map<uint32_t, FrameRectF> plain = marks();
    ASSERT_TRUE(plain.count(3) && plain.count(4)) << "classes 1 and 2 drawn as elements 3 and 4";
    const float font = FrameGetFontHeight(edit);
    EXPECT_FLOAT_EQ(plain[3].y2 - plain[3].y1, font) << "a mark covers its line";
    EXPECT_GE(plain[3].y1, plain[4].y2) << "the second line's mark lies below the first's";
    EXPECT_FALSE(plain.count(12)) << "no indicator before the input method reports one";

    FrameSetFocus(edit);
    Send(EVENT_IME_STATUS, Payload().Words({0, 0x10001, 4}));
    std::map<uint32_t, FrameRectF> withIndicator = marks();
    ASSERT_TRUE(withIndicator.count(12)) << "the indicator is drawn";
    EXPECT_NEAR(withIndicator[3].x1 - plain[3].x1, 1.2f * font, 0.01f)
        << "the text moves right of the indicator's margin";
    EXPECT_LE(withIndicator[12].x2, withIndicator[3].x1);
}

// The edit's candidate window fed by a scripted input method; the page keys the window
// presses go to a focus window of the operating system.
class CtlImeCand : public CtlDevice {
protected:
    void SetUp() override {
        CtlDevice::SetUp();
        OsWinReset();
        OsWinSetFocus(OsWinCreate(QuietWindowProc, {0, 0, 1024, 768}));
        m_edit = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME);
        FrameSetFocus(m_edit);
        for (int i = 0; i < 25; ++i)
            m_ime.candidates.push_back(u"c" + std::u16string(1, char16_t(u'A' + i)));
        WindowOps();
    }
    void TearDown() override {
        OsWinReset();
        CtlDevice::TearDown();
    }
    uint32_t Window() { return FrameGetChild(m_edit, 1); }
    uint32_t Child(uint32_t code) { return FrameGetChild(Window(), code); }
    std::u16string RowText(uint32_t code) {
        std::u16string text;
        CtlTextSelectableGetText(Child(code), &text);
        return text;
    }
    int32_t RowNumber(uint32_t code) {
        CtlTextSelNumber number = {};
        FrameSendMsg(Child(code), CTL_TEXTSEL_MSG_GET_NUMBER, nullptr, &number);
        return number.number;
    }
    std::u16string PageText() {
        std::u16string text;
        CtlTextGetDecodedText(Child(14), &text);
        return text;
    }
    // Codes of the selected rows.
    std::vector<uint32_t> Selected() {
        std::vector<uint32_t> codes;
        for (uint32_t code = 2; code < 12; ++code) {
            if (CtlTextSelectableIsSelected(Child(code)))
                codes.push_back(code);
        }
        return codes;
    }
    void ClickChild(uint32_t code) {
        Step();
        Step();
        const FrameRectF r = FrameGetScreenRect(Child(code));
        Click((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
    }
    uint32_t m_edit = 0;
    ScriptedIme m_ime;
};

TEST_F(CtlImeCand, PagesTurnThroughTheInputMethod) {
    m_ime.selection = 0;
    m_ime.Send(EVENT_IME_CANDIDATE_OPEN);
    ASSERT_TRUE(Window()) << "an opened list creates the window";
    EXPECT_EQ(RowText(2), u"cA");
    EXPECT_EQ(RowText(10), u"cI");
    EXPECT_TRUE(FrameIsShown(Child(10)));
    EXPECT_FALSE(FrameIsShown(Child(11))) << "rows past the page size are hidden";
    EXPECT_EQ(PageText(), u"1/25") << "with a selection: the selection and the count";
    EXPECT_EQ(Selected(), std::vector<uint32_t>{2});
    EXPECT_TRUE(FrameIsShown(Child(0)) && FrameIsShown(Child(1)));
    EXPECT_FALSE(FrameIsEnabled(Child(1))) << "no page before the first";
    EXPECT_TRUE(FrameIsEnabled(Child(0)));

    ClickChild(0);
    EXPECT_EQ(m_ime.AnswerKeys(), 1) << "\">\" presses Page Down for the input method";
    EXPECT_EQ(RowText(2), u"cJ");
    EXPECT_TRUE(FrameIsEnabled(Child(1)));
    EXPECT_EQ(Selected(), std::vector<uint32_t>{}) << "the selection left the page";

    ClickChild(0);
    m_ime.AnswerKeys();
    EXPECT_EQ(RowText(8), u"cY") << "the last page holds 7 candidates";
    EXPECT_TRUE(FrameIsShown(Child(9)));
    EXPECT_FALSE(FrameIsEnabled(Child(9))) << "rows past the page's strings are disabled";
    EXPECT_EQ(RowText(9), u"");
    EXPECT_FALSE(FrameIsEnabled(Child(0))) << "no page after the last";

    m_ime.selection = 20;
    m_ime.Send();
    EXPECT_EQ(PageText(), u"21/25");
    EXPECT_EQ(Selected(), std::vector<uint32_t>{4});
    m_ime.selection = -1;
    m_ime.Send();
    EXPECT_EQ(PageText(), u"3/3") << "without a selection: the page and the page count";
    EXPECT_EQ(Selected(), std::vector<uint32_t>{});
    EXPECT_FALSE(CtlTextSelectableIsSelectable(Child(2)));
    EXPECT_FALSE(FrameIsShown(Child(0)) || FrameIsShown(Child(1)) || FrameIsShown(Child(13)));

    ClickChild(1);
    EXPECT_EQ(m_ime.AnswerKeys(), 0) << "hidden buttons press nothing";
    m_ime.selection = 18;
    m_ime.Send();
    ClickChild(1);
    EXPECT_EQ(m_ime.AnswerKeys(), 1) << "\"<\" presses Page Up";
    EXPECT_EQ(RowText(2), u"cJ");
}

TEST_F(CtlImeCand, ActivatingARowChoosesItAndClosesTheList) {
    m_ime.selection = 9;
    m_ime.pageStart = 9;
    m_ime.Send(EVENT_IME_CANDIDATE_OPEN);
    WindowOpRecords();
    m_notes.clear();
    ClickChild(3);
    EXPECT_EQ(WindowOpRecords(), (std::vector<Ops_t>{{3, 0, 10}, {2, 0, 0}}))
        << "select candidate 10 of list 0, then close the list";
    EXPECT_EQ(Selected(), std::vector<uint32_t>{2}) << "the press does not select the row itself";
    m_ime.Send(); // the same record again changes nothing
    EXPECT_EQ(Selected(), std::vector<uint32_t>{2});
    Payload().Send(EVENT_IME_CANDIDATE_CLOSE);
    EXPECT_FALSE(Window()) << "the closed list takes the window with it";
    m_ime.Send();
    EXPECT_FALSE(Window()) << "a change does not open the window again";
}

TEST_F(CtlImeCand, AVerticalListScrollsThroughTheInputMethod) {
    m_ime.vertical = 1;
    m_ime.selection = 2;
    m_ime.Send(EVENT_IME_CANDIDATE_OPEN);
    const uint32_t bar = Child(13);
    EXPECT_TRUE(FrameIsShown(bar));
    EXPECT_FALSE(FrameIsShown(Child(14)) || FrameIsShown(Child(0))) << "no page text, no buttons";
    EXPECT_EQ(CtlScrollGetRange(bar).max, 24);
    EXPECT_EQ(CtlScrollGetPageSize(bar), 9u);
    Step();
    Step();
    const FrameRectF first = FrameGetScreenRect(Child(2));
    const FrameRectF second = FrameGetScreenRect(Child(3));
    EXPECT_GE(first.y1, second.y2) << "rows run downwards";
    EXPECT_LE(first.x2, FrameGetScreenRect(bar).x1) << "the bar at the right";
    WindowOpRecords();
    FrameNotify(bar, CTL_SCROLL_NOTIFY_PAGE_FORWARD, 0, 0);
    EXPECT_EQ(WindowOpRecords(), (std::vector<Ops_t>{{4, 0, 8}})) << "a page is page size - 1";
    FrameNotify(bar, CTL_SCROLL_NOTIFY_STEP_BACK, 0, 0);
    EXPECT_EQ(WindowOpRecords(), (std::vector<Ops_t>{{4, 0, 0}})) << "the bar clamps at 0";
    FrameNotify(bar, CTL_SCROLL_NOTIFY_SET_POS, 99, 0);
    EXPECT_EQ(WindowOpRecords(), (std::vector<Ops_t>{{4, 0, 16}})) << "clamped to the last page";

    m_ime.vertical = 0;
    m_ime.Send();
    Step();
    Step();
    EXPECT_EQ(FrameGetScreenRect(Child(2)).y1, FrameGetScreenRect(Child(3)).y1)
        << "a horizontal record lays the rows out in a row";
    EXPECT_FALSE(FrameIsShown(bar));
}

TEST_F(CtlImeCand, RowsAreNumberedAsTheInputMethodKeysThem) {
    m_ime.pageSize = 10;
    m_ime.Send(EVENT_IME_CANDIDATE_OPEN);
    EXPECT_EQ(RowNumber(2), 1);
    EXPECT_EQ(RowNumber(11), 0) << "the tenth row of a list numbered from 1";
    m_ime.firstNumber = 0;
    m_ime.Send();
    EXPECT_EQ(RowNumber(2), 0);
    EXPECT_EQ(RowNumber(11), 9);
    T().draws.clear();
    Step();
    Step();
    std::string number;
    for (const std::string& line : T().draws) {
        if (line.rfind("text", 0) == 0 && line.find("'0'") != std::string::npos)
            number = line;
    }
    ASSERT_FALSE(number.empty());
    const FrameRectF room = {0, 0, 1000, 1000};
    const float digit = FrameMeasureText(Child(2), u"0", 1, &room, 0, -1, 0, nullptr).x;
    const float left = std::stof(number.substr(number.find("box ") + 4));
    EXPECT_NEAR(left, (16 - digit) / 2, 0.5f) << "the number is centred in its column: " << number;
}

TEST_F(CtlImeCand, RecordsOutOfBoundsAreShownWithinTheRows) {
    struct Case {
        const char* what;
        uint32_t pageSize;
        uint32_t strings;
        std::u16string text;
        std::u16string pageText;
        uint32_t shown;
    } cases[] = {
        {"page size 0 has no page count", 0, 0, u"", u"", 0},
        {"more rows than the window has", 40, 40, std::u16string(u"x\0", 2), u"1/3", 10},
        {"strings missing from the bytes", 9, 5, std::u16string(u"x\0", 2), u"1/3", 9},
        {"a string without its ending 0", 9, 1, u"y", u"1/3", 9},
    };
    m_ime.Send(EVENT_IME_CANDIDATE_OPEN);
    for (const Case& c : cases) {
        const CtlImeCandList list = {0,
                                     25,
                                     1,
                                     0xFFFFFFFF,
                                     0,
                                     c.pageSize,
                                     c.strings,
                                     uint32_t(c.text.size() * 2),
                                     c.text.data()};
        FrameSendMsg(Window(), CTL_IME_MSG_SHOW, &list, nullptr);
        EXPECT_EQ(PageText(), c.pageText) << c.what;
        uint32_t shown = 0;
        for (uint32_t code = 2; code < 12; ++code)
            shown += FrameIsShown(Child(code));
        EXPECT_EQ(shown, c.shown) << c.what;
        if (c.shown) {
            EXPECT_EQ(RowText(2), c.text.substr(0, 1)) << c.what;
            EXPECT_EQ(RowText(3), u"") << c.what;
        }
        Step();
    }
}

TEST_F(CtlBtnImage, TheImageStandsLeftOfTheLabelAndSizesAnEmptyButton) {
    HFrameImageList images = FrameImageListCreateEmpty(GR_FORMAT_ARGB8888, 7, 0, {24, 16});
    ASSERT_TRUE(images);
    const uint32_t index = FrameImageListAllocImage(images);
    std::vector<uint32_t> pixels(32 * 32, 0xFF00FF00);
    uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(pixels.data())};
    HandleRec* source = GrTextureCreate(levels, GR_FORMAT_ARGB8888, Coord2u{32, 32}, 1, 0);
    FrameImageListBlitTexture(images, index, source, {0, 0}, 0, 0);
    m_parent = MakeParent();
    uint32_t button = FrameCreate(m_parent, 0, 1, CtlBtnProc, 0, nullptr);
    FrameSendMsg(button, CTL_BTN_MSG_SET_IMAGE_LIST, images, nullptr);
    FrameSendMsg(button, CTL_BTN_MSG_SET_IMAGE_INDEX, FrameValueArg(index), nullptr);
    HandleClose(images); // the button keeps its own reference
    const FrameRectF insets = FrameGetNonClientInsets(button);
    const FramePoint size = FrameMeasure(button, {0, 0});
    EXPECT_FLOAT_EQ(size.y - insets.y1 - insets.y2, 16) << "without a label the image's size";
    FrameSetRect(button, {100, 100}, {200, 40});
    CtlBtnSetPlainText(button, u"go");
    T().draws.clear();
    Step();
    std::string label;
    bool image = false;
    for (const auto& [model, vertices] : T().meshes) {
        float x1 = 1e9f, x2 = -1e9f;
        for (const FrameVertex& v : vertices) {
            x1 = std::fmin(x1, v.x);
            x2 = std::fmax(x2, v.x);
        }
        image |= vertices.size() == 4 && x2 - x1 == 24;
    }
    for (const std::string& line : T().draws) {
        if (line.rfind("text", 0) == 0)
            label = line;
    }
    EXPECT_TRUE(image) << "the image is drawn at its own width";
    ASSERT_FALSE(label.empty());
    // The label is centred in the room right of the image.
    const float client = 200 - insets.x1 - insets.x2;
    const FrameRectF room = {0, 0, 1000, 1000};
    const float text = FrameMeasureText(button, u"go", -1, &room, 0x10, -1, 0, nullptr).x;
    const float left = std::stof(label.substr(label.find("box ") + 4));
    EXPECT_NEAR(left, (24 + client - text) / 2, 1) << label;
    HandleClose(source);
}

} // namespace

} // namespace ctldevice_test
