/*
 * Tests edit controls and image buttons whose work ends at the graphics device, using a recording
 * device whose commands can be read back. Input method events are built as word payloads and sent
 * to the event layer; the tests then compare the edit's text, its notifications and the window
 * operations it asked for. A skin class on top of the edit collects its draw elements. The fixture
 * starts image support, recorder and device before the frame system's own setup and takes them
 * down in the reverse order.
 */
#include <cmath>

#include "base/rtl/handle.h"
#include "engine/controls/ctltest.h"
#include "engine/event/eventapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grtexture.h"
#include "engine/gr/img/imgapi.h"
#include "engine/gr/record/recapi.h"
#include "platform/os/osinputqueue.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctldevice_test {

namespace {

using namespace ctltest;

// The Win32 virtual key code of Caps Lock.
constexpr uint32_t VK_CAPITAL = 0x14;

using Payload = EventPayload;

// A composition snapshot of the whole text with its terminator and clauses {start, end, kind}.
Payload Composition(const std::u16string& text, uint32_t cursor, uint32_t selection,
                    uint32_t composing, std::vector<uint32_t> clauses = {}) {
    // Both sizes are in bytes and the text includes its terminator: three characters give (3 + 1)
    // * 2 = 8, and one clause of three words gives 12, so the last header word is 20.
    const uint32_t textBytes = uint32_t(text.size() + 1) * 2;
    const uint32_t clauseBytes = uint32_t(clauses.size()) * 4;
    Payload p;
    // The clause words are counted in threes, so a list whose length is not a multiple of three
    // would announce fewer clauses than its bytes hold.
    p.Words({cursor, selection, cursor, composing, 0, uint32_t(clauses.size() / 3), textBytes,
             clauseBytes, textBytes + clauseBytes});
    // The text with its terminator comes first and the clauses directly behind it, in the order in
    // which the header gives their sizes.
    p.Text(text).Text(std::u16string(1, u'\0'));
    for (uint32_t w : clauses)
        p.Words({w});
    return p;
}

void Send(uint32_t id, const Payload& payload) {
    payload.Send(id);
}

// Elements pile up from one step to the next, so a test clears the list just before the step it
// wants to look at.
std::vector<FrameDrawElementMsg>& Elements() {
    static std::vector<FrameDrawElementMsg> s_elements;
    return s_elements;
}

const char16_t* s_capsText = u"caps";

// A skin: records draw elements and answers the caps-lock query.
uint32_t Skin(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The element is copied and then passed on, so recording does not change what the edit draws.
    // The caps query ends here.
    if (hdr->msgId == FRAME_MSG_DRAW_ELEMENT)
        Elements().push_back(*static_cast<const FrameDrawElementMsg*>(arg));
    if (hdr->msgId == CTL_EDIT_MSG_CAPS_QUERY) {
        static_cast<CtlEditCapsQuery*>(out)->codedText = s_capsText;
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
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
        // The toggle state outlives a test, so it is reset both before and after.
        OsWinSetKeyToggled(VK_CAPITAL, false);
    }
    void TearDown() override {
        // The frame system goes down first, while the device its controls draw to still exists.
        ControlTest::TearDown();
        OsWinSetKeyToggled(VK_CAPITAL, false);
        HandleClose(m_device);
        RecStop();
    }
    // Each call makes a fresh parent and leaves it in m_parent. The skin is added after creation,
    // so it meets messages before the edit does.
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
        // Collects the whole record again and cuts off what earlier calls returned. With {1}
        // returned first and {1, 6} recorded now, the second call gives {6} and m_seen becomes 2.
        std::vector<uint32_t> ops;
        for (const RecRecord& r : RecRecords()) {
            if (r.type == DDI_CMD_WINDOW_OP)
                ops.push_back(r.words[0]);
        }
        // The minimum keeps the erase inside the list should the record hold fewer operations than
        // were already seen.
        ops.erase(ops.begin(), ops.begin() + long(std::min(m_seen, ops.size())));
        m_seen += ops.size();
        return ops;
    }
    std::u16string Text(uint32_t id) {
        char16_t buffer[64];
        CtlEditGetText(id, 64, buffer);
        return buffer;
    }
    // The character travels in its own record between a key down and a key up, as it would from a
    // keyboard.
    void Type(char16_t c) {
        IFrameKeyDown({116, 0, 0});
        uint32_t record[3] = {c, 0, 0};
        IFrameKeyChar(record);
        IFrameKeyUp({116, 0, 0});
    }
    HandleRec* m_device = nullptr;
    uint32_t m_parent = 0;
    // How many window operations WindowOps has already handed out.
    size_t m_seen = 0;
};

using Ops_t = std::vector<uint32_t>;
using CtlEditIme = CtlDevice;
using CtlBtnImage = CtlDevice;

TEST_F(CtlEditIme, CompositionFromFocusToFocusLoss) {
    uint32_t edit = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(edit);
    EXPECT_EQ(WindowOps(), Ops_t{1}) << "the focus switches the input method on";
    EXPECT_EQ(EventGetImeLanguage(), 5u) << "the edit reports itself to the event layer";
    // The status has to come before the composition: an edit that has none does not take the
    // snapshot, as the next test shows.
    Send(EVENT_IME_STATUS, Payload().Words({0, 0x10001, 4}));
    m_notes.clear();
    // Cursor 2, selection end 3 and one clause of kind 1 over characters 2 to 3, which is the kana
    // at the end.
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
    // Stops the test here if there are too few notes, since the index size - 2 below would
    // otherwise wrap.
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
    // Cursor 99 and selection 7 lie far beyond the two characters; the text is taken all the same.
    Send(EVENT_IME_COMPOSITION, Composition(u"zz", 99, 7, 1, {0, 2, 0xFFFFFFFB}));
    EXPECT_EQ(Text(edit), u"zz");
    Step(); // a clause kind from outside that names no colour is not drawn, and nothing asserts
    Send(EVENT_IME_SELECTION, Payload().Words({1, 0, 1}));
    CtlEditSetReadOnly(edit, 1);
    // This is the first call in the test, so the 1 from gaining the focus stands before the two
    // operations that end the composition.
    EXPECT_EQ(WindowOps(), (Ops_t{1, 5, 0})) << "read-only ends the composition";
    Send(EVENT_IME_COMPOSITION, Composition(u"no", 0, 0, 1));
    EXPECT_EQ(Text(edit), u"zz") << "a read-only edit ignores snapshots";

    uint32_t other = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(other);
    Send(EVENT_IME_STATUS, Payload().Words({0, 1, 3}));
    Send(EVENT_IME_COMPOSITION, Composition(u"q", 1, 1, 1));
    // The result is dropped on purpose: it moves m_seen forward, so the next call shows just what
    // the destruction caused.
    WindowOps();
    FrameDestroy(other);
    EXPECT_EQ(WindowOps(), (Ops_t{5, 0})) << "a composing edit destroyed with the focus";
    EXPECT_EQ(EventGetImeLanguage(), 0u);
}

TEST_F(CtlEditIme, ReadingWindowFollowsTheInputMethod) {
    uint32_t edit = MakeEdit(CTL_EDIT_STYLE_ENABLE_IME);
    FrameSetFocus(edit);
    // Two strings in 8 bytes: each word is one letter, with the zero upper half as its UTF-16
    // terminator. The later message carries one string in 4 bytes.
    Send(EVENT_IME_READING, Payload().Words({0, 2, 1, 8, 0x61, 0x62}));
    // The tests find the edit's helper windows by child code: 1 for the candidates, 2 for the
    // reading, 3 for the caps lock warning.
    uint32_t reading = FrameGetChild(edit, 2);
    ASSERT_TRUE(reading) << "the first reading opens the window";
    const float font = FrameGetFontHeight(reading);
    Send(EVENT_IME_READING, Payload().Words({0, 1, 0, 4, 0x61}));
    EXPECT_EQ(FrameGetChild(edit, 2), reading) << "later readings feed the same window";
    const FramePoint one = FrameMeasure(reading, {0, 0});
    const FrameRectF letter = {0, 0, 1000, 1000};
    const float h = FrameMeasureText(reading, u"a", 1, &letter, 0x10, -1, 0, nullptr).y;
    // Four rows in total: the one holding the string has its measured height, the other three one
    // font height each.
    EXPECT_FLOAT_EQ(one.y, h + 3 * font + 6 + 4)
        << "one string, three empty rows, the gaps and insets";
    T().draws.clear();
    Step(); // places the window beside the caret
    Step();
    unsigned texts = 0;
    // Counts the text lines that draw 'a'. Exactly one also shows that the window does not draw
    // the string twice.
    for (const std::string& line : T().draws)
        texts += line.rfind("text", 0) == 0 && line.find("'a'") != std::string::npos;
    EXPECT_EQ(texts, 1u) << "the one string, once the window is placed";
    Send(EVENT_IME_CANDIDATE_OPEN, Payload().Words({1, 1, 1, 0, 0, 9, 1, 4}).Text(u"x\0"));
    EXPECT_FALSE(FrameGetChild(edit, 1)) << "no candidate window is configured";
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
    // Caps lock is on again before the second edit gets the focus, so the style alone accounts for
    // the warning not appearing there.
    OsWinSetKeyToggled(VK_CAPITAL, true);
    uint32_t plain = MakeEdit(0);
    FrameSetFocus(plain);
    EXPECT_FALSE(FrameGetChild(plain, 3)) << "only password edits warn";
}

TEST_F(CtlEditIme, CharacterClassesAreDrawnAsRuns) {
    uint32_t edit = MakeEdit(0);
    CtlEditSetText(edit, u"abcde");
    // Class 0 makes no run. The two neighbours of class 1 join into one run of element 3, and the
    // last character, class 3, gives element 5.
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

TEST_F(CtlBtnImage, TheImageStandsLeftOfTheLabelAndSizesAnEmptyButton) {
    // The list's images are 24 by 16 while the source texture is 32 by 32, so the sizes checked
    // below can come only from the list.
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
    // The insets are taken off first, because the measured size includes the button's border.
    EXPECT_FLOAT_EQ(size.y - insets.y1 - insets.y2, 16) << "without a label the image's size";
    FrameSetRect(button, {100, 100}, {200, 40});
    CtlBtnSetPlainText(button, u"go");
    T().draws.clear();
    Step();
    std::string label;
    bool image = false;
    // Looks for a mesh of four vertices whose horizontal extent is exactly 24, the image drawn
    // neither stretched nor shrunk.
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
    // The parsing below needs a text line to read from, so the test stops here without one.
    ASSERT_FALSE(label.empty());
    // The label is centred in the room right of the image.
    const float client = 200 - insets.x1 - insets.x2;
    const FrameRectF room = {0, 0, 1000, 1000};
    const float text = FrameMeasureText(button, u"go", -1, &room, 0x10, -1, 0, nullptr).x;
    // Skips the four characters of "box " and reads the number behind them, the left edge of the
    // label.
    const float left = std::stof(label.substr(label.find("box ") + 4));
    // The room runs from 24 to the client width, so the left edge is 24 + (client - 24 - text) /
    // 2, which is the same as the formula here. A client width of 200 and a text of 20 would give
    // 102.
    EXPECT_NEAR(left, (24 + client - text) / 2, 1) << label;
    HandleClose(source);
}

} // namespace

} // namespace ctldevice_test
