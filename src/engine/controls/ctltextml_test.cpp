/*
 * Tests a marked-up text control from the outside, by feeding it tagged text and checking the
 * drawn lines, child frames, measured sizes, notes and log. The fixture helpers create the
 * control, give it a rectangle and text, then call AnswerAsIs and Step in that order, after which
 * there is something to look at. TextsDrawn parses the shared draw record and empties it, and Find
 * picks one piece by its exact text. Positions have y growing upwards, so a lower line has a
 * smaller y.
 */
#include <cmath>

#include "base/rtl/logtest.h"
#include "engine/controls/ctltest.h"
#include "engine/gr/img/imgapi.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctltextml_test {

namespace {

using namespace ctltest;

// The point x, y is the lower left corner of the piece: the first line of a 300 high frame has y
// at 300 minus the line height. Colour and flags stay as the logged words, because the tests just
// compare them.
struct Drawn {
    std::string text;
    float x;
    float y;
    std::string color;
    std::string flags;
};

// The text lines drawn since the last look, from "text mN 'abc' h H at X,Y box ... COLOR FLAGS".
std::vector<Drawn> TextsDrawn() {
    std::vector<Drawn> out;
    for (const std::string& line : T().draws) {
        if (line.rfind("text ", 0) != 0)
            continue;
        Drawn d;
        // The outermost quotes are taken, so a quote inside the text does not cut it short.
        size_t open = line.find('\''), close = line.rfind('\'');
        d.text = line.substr(open + 1, close - open - 1);
        // Adding 4 skips " at " itself, so " at 0,286" gives x 0 and y 286. The search runs from
        // the start of the line, so a test's text must not contain those characters.
        std::sscanf(line.c_str() + line.find(" at ") + 4, "%f,%f", &d.x, &d.y);
        size_t last = line.rfind(' ');
        // Both words are found from the end, because the text may hold spaces. A tail of "
        // FF102030 0" gives the colour FF102030 and the flags 0.
        size_t colour = line.rfind(' ', last - 1);
        d.color = line.substr(colour + 1, last - colour - 1);
        d.flags = line.substr(last + 1);
        out.push_back(d);
    }
    // Without this, a second look would find the earlier pieces again.
    T().draws.clear();
    return out;
}

// Matches a whole piece, not a part of one, and returns the first hit or null. The pointer goes
// into the given vector, so the result of TextsDrawn must be kept in a variable while it is used.
const Drawn* Find(const std::vector<Drawn>& drawn, const std::string& text) {
    for (const Drawn& d : drawn) {
        if (d.text == text)
            return &d;
    }
    return nullptr;
}

// Fixture for tests without an image list. A test that has to hook the parent or measure in its
// font first fills m_parent itself, and Make then uses that parent.
class CtlTextMl : public ControlTest {
protected:
    // A control of w x h whose text is decoded, laid out and shown.
    uint32_t Make(const char16_t* coded, float w = 400, float h = 300, uint32_t styles = 0) {
        if (!m_parent)
            m_parent = MakeParent();
        uint32_t id = FrameCreate(m_parent, styles, 1, CtlTextMlProc, 0, nullptr);
        FrameSetRect(id, {0, 0}, {w, h});
        CtlTextMlSetText(id, coded);
        // The decoded text arrives with AnswerAsIs, and the Step after it lays the text out and
        // paints it, so the two calls cannot trade places.
        AnswerAsIs();
        Step();
        m_h = FrameGetFontHeight(id);
        return id;
    }
    float Width(uint32_t id, const char16_t* text) {
        // So wide that the short test strings stay on one line.
        FrameRectF room = {0, 0, 10000, 100};
        return FrameMeasureText(id, text, -1, &room, 0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr).x;
    }
    // Keeps the order in which the frame lists its children. The tests rely on it: links[1] is
    // taken as the second piece of a wrapped link.
    static std::vector<uint32_t> Children(uint32_t id, uint32_t code) {
        std::vector<uint32_t> out;
        for (uint32_t c = FrameGetRelation(id, 1, 0); c; c = FrameGetRelation(id, 5, c)) {
            if (FrameGetChildCode(c) == code)
                out.push_back(c);
        }
        return out;
    }
    uint32_t m_parent = 0;
    float m_h = 0;
};

TEST_F(CtlTextMl, BreaksAndIndentsMoveTheText) {
    const float h = FrameGetFontHeight(Root());
    const float pixel = FrameGetPixelSize();
    // With a line height of 15 and a pixel of 1, br moves the second piece by -15, p by -30, a
    // newline by -17, and brx by 1.5 * 15 = 22.5, rounded up, so -23. In the indent case the first
    // piece is the one moved right, by three line heights, so dx is -45.
    struct Case {
        const char16_t* text;
        const char* first;
        const char* second;
        float dy; // second line's y minus the first's
        float dx;
    } cases[] = {
        {u"a<br>b", "a", "b", -h, 0},
        {u"a<BR>b", "a", "b", -h, 0},
        {u"a<p>b", "a", "b", -2 * h, 0},
        {u"a<brx>b", "a", "b", -std::ceil(1.5f * h / pixel) * pixel, 0},
        {u"a\nb", "a", "b", -(h + 2 * pixel), 0},
        {u"<indent>a</indent><br>b", "a", "b", -h, -3 * h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        uint32_t id = Make(c.text);
        std::vector<Drawn> drawn = TextsDrawn();
        const Drawn* first = Find(drawn, c.first);
        const Drawn* second = Find(drawn, c.second);
        ASSERT_TRUE(first && second);
        EXPECT_FLOAT_EQ(second->y - first->y, c.dy);
        EXPECT_FLOAT_EQ(second->x - first->x, c.dx);
        EXPECT_FLOAT_EQ(first->y, 300 - h) << "text starts at the top";
        FrameDestroy(id);
        IFrameTextPoolFlush(); // the next case builds its own lines, not the pooled ones
    }
}

TEST_F(CtlTextMl, AFontOfAnotherHeightStartsItsOwnLine) {
    // Style 0 (every frame's own) in a font of 14 pixels, "Big" in one of 24, "Same" in
    // another font of 14.
    const float pixel = FrameGetPixelSize();
    // Fonts 0 and 2 differ in width but share the height of 14, so the "Same" case shows that
    // height alone decides about a new line.
    ASSERT_TRUE(FrameRegisterFont(0, 0, 0, 0, {8, 14}, 0, nullptr, nullptr));
    ASSERT_TRUE(FrameRegisterFont(0, 0, 1, 0, {12, 24}, 0, nullptr, nullptr));
    ASSERT_TRUE(FrameRegisterFont(0, 0, 2, 0, {9, 14}, 0, nullptr, nullptr));
    FrameRegisterTextStyle(0, 0, 0, 0xFFFFFFFF, nullptr);
    FrameRegisterTextStyle(1, 1, 0, 0xFFFFFFFF, u"Big");
    FrameRegisterTextStyle(2, 2, 0, 0xFFFFFFFF, u"Same");
    // Checks the set-up: without a real difference in height the first case would prove nothing.
    ASSERT_FLOAT_EQ(FrameTextStyleGetHeight(1), 24 * pixel);

    struct Case {
        const char16_t* text;
        bool ownLine;
    } cases[] = {{u"a<font=$Big>b</font>c", true}, {u"a<font=$Same>b</font>c", false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(Narrow(k.text));
        const uint32_t id = Make(k.text);
        const std::vector<Drawn> drawn = TextsDrawn();
        const Drawn* a = Find(drawn, "a");
        const Drawn* b = Find(drawn, "b");
        const Drawn* c = Find(drawn, "c");
        ASSERT_TRUE(a && b && c);
        // Going from 14 to 24 breaks the line before b, and going back to 14 at the closing tag
        // breaks it again before c, so the letters stand on three lines.
        if (k.ownLine) {
            EXPECT_LT(b->y, a->y) << "the taller font opens a line below";
            EXPECT_FLOAT_EQ(b->x, a->x) << "at the left edge";
            EXPECT_LT(c->y, b->y) << "closing it starts another";
            EXPECT_FLOAT_EQ(c->x, a->x);
        } else {
            EXPECT_EQ(b->y, a->y) << "a font of the same height continues the line";
            EXPECT_GT(b->x, a->x);
            EXPECT_EQ(c->y, a->y);
        }
        FrameDestroy(id);
        IFrameTextPoolFlush(); // the next case builds its own lines, not the pooled ones
    }
}

TEST_F(CtlTextMl, NestedTagsSetColourAndEffects) {
    // The tags overlap instead of nesting: bold closes while the colour is still open. So x is
    // bold and red, y is red, and z has the base style again.
    Make(u"<b><c=#ff0000>x</b>y</c>z");
    std::vector<Drawn> drawn = TextsDrawn();
    const Drawn* x = Find(drawn, "x");
    const Drawn* y = Find(drawn, "y");
    const Drawn* z = Find(drawn, "z");
    ASSERT_TRUE(x && y && z);
    EXPECT_EQ(x->color, "FFFF0000");
    EXPECT_EQ(y->color, "FFFF0000") << "the colour outlives the bold range";
    EXPECT_EQ(z->color, "FFFFFFFF") << "the style's own colour after </c>";
    EXPECT_NE(x->flags, y->flags) << "x is bold";
    EXPECT_EQ(y->flags, z->flags);
    EXPECT_GT(y->x, x->x) << "the pieces continue one line";
    EXPECT_EQ(y->y, x->y);
}

TEST_F(CtlTextMl, LongTextWrapsAndStopsAtTheBottom) {
    std::u16string words;
    for (int i = 0; i < 60; ++i)
        words += u"word ";
    uint32_t id = Make((words + u"<b>tail").c_str(), 120, 60);
    std::vector<Drawn> drawn = TextsDrawn();
    ASSERT_FALSE(drawn.empty());
    // The half unit allows for rounding in the measured width. Widening the text character by
    // character works because the words are plain ASCII.
    for (const Drawn& d : drawn)
        EXPECT_LE(d.x + Width(id, std::u16string(d.text.begin(), d.text.end()).c_str()), 120.5f)
            << d.text;
    EXPECT_LT(drawn.size(), 10u) << "only the lines the frame holds";
    EXPECT_FALSE(Find(drawn, "tail")) << "the pass stopped at the bottom";
    FramePoint size = FrameMeasure(id, {120, 60});
    EXPECT_LE(size.x, 120);
    EXPECT_GT(size.y, 2 * m_h);
    // A pass lays out one line more than fits whole, so the size may pass 60 by up to one pitch,
    // the line height plus 2. At a line height of 20 that is trunc(60 / 22) + 1 = 3 lines, about
    // 66 high and under the limit of 82.
    EXPECT_LT(size.y, 60 + m_h + 2);
    // Measuring follows the size asked for, not the rectangle the control has, so the same control
    // can report its full height.
    FramePoint tall = FrameMeasure(id, {120, 100000});
    EXPECT_GT(tall.y, 10 * m_h) << "all of it with room enough";
}

TEST_F(CtlTextMl, QuotedTextStaysTextAcrossAWrap) {
    m_parent = MakeParent();
    // Room for either word but not both: the quoted text wraps at its space.
    const float room = std::max(Width(m_parent, u"aaaa"), Width(m_parent, u"<b>bb")) + 2;
    // The nine quoted characters are aaaa, the space, the three of the tag and one b. The second b
    // is therefore ordinary text, and the tag after it is real and makes cc bold.
    Make(u"<quote=9>aaaa <b>bb<b>cc", room, 200);
    std::vector<Drawn> drawn = TextsDrawn();
    const Drawn* first = Find(drawn, "aaaa");
    const Drawn* second = Find(drawn, "<b>b");
    const Drawn* unquoted = Find(drawn, "b");
    std::string all;
    for (const Drawn& d : drawn)
        all += "|" + d.text;
    ASSERT_TRUE(first && second) << "the quoted tag is shown on the next line: " << all;
    EXPECT_LT(second->y, first->y);
    ASSERT_TRUE(unquoted) << "the quote ends after nine characters, inside the word";
    EXPECT_EQ(unquoted->y, second->y);
    const Drawn* cc = Find(drawn, "cc");
    ASSERT_TRUE(cc) << "after the quoted count, tags are read again";
    EXPECT_NE(cc->flags, second->flags) << "bold";
}

TEST_F(CtlTextMl, LinksBecomeButtonsThatReportTheirAnchor) {
    m_parent = MakeParent();
    // Holds the line up to aaaa but not bbbb as well, so the link breaks at its space.
    const float room = Width(m_parent, u"go aaaa") + 4;
    uint32_t id = Make(u"go <a=5 text=the param>aaaa bbbb</a>", room, 200);
    std::vector<uint32_t> links = Children(id, 2);
    ASSERT_EQ(links.size(), 2u) << "a link over two lines is two buttons";
    char16_t buffer[64] = u"";
    CtlTextMlGetAnchorText(id, 5, buffer, 64);
    // The pieces of both buttons are joined. The space at the wrap belongs to neither piece, so it
    // is missing here.
    EXPECT_EQ(std::u16string(buffer), u"aaaabbbb");
    CtlTextMlGetAnchorParamText(id, 5, buffer, 64);
    EXPECT_EQ(std::u16string(buffer), u"the param");
    // A marker that shows whether the next call writes to the buffer.
    buffer[0] = u'!';
    CtlTextMlGetAnchorText(id, 6, buffer, 64);
    EXPECT_EQ(buffer[0], u'!') << "no button of that anchor: untouched";
    std::vector<Drawn> drawn = TextsDrawn();
    // The piece may be in the list, drawn by its button in the link colour. White, the control's
    // own text colour, would mean the control drew it itself.
    EXPECT_FALSE(Find(drawn, "aaaa") && Find(drawn, "aaaa")->color == "FFFFFFFF")
        << "link text is drawn by its buttons only";

    FrameRectF at = FrameGetScreenRect(links[1]);
    NotesOf(id);
    // The centre of the second button, so the click lands on bbbb and still has to report the
    // anchor of the whole link.
    Click((at.x1 + at.x2) / 2, (at.y1 + at.y2) / 2);
    bool reported = false;
    for (const Note& n : m_notes)
        reported |= n.child == id && n.id == CTL_TEXTML_NOTIFY_LINK && n.param1 == 5;
    EXPECT_TRUE(reported) << "a click on the second piece reports anchor 5";

    uint32_t red = 0xFFFF0000;
    FrameSendMsg(id, CTL_TEXTML_MSG_SET_LINK_COLOR, &red, nullptr);
    Step();
    // The frame ids tell whether buttons were kept: different ids mean they were made anew, equal
    // ids that the layout was left alone.
    std::vector<uint32_t> rebuilt = Children(id, 2);
    ASSERT_EQ(rebuilt.size(), 2u);
    EXPECT_NE(rebuilt[0], links[0]) << "a new colour lays the links out again";
    uint32_t colour = 0;
    FrameSendMsg(rebuilt[0], CTL_TEXTBTN_MSG_GET_COLOR, nullptr, &colour);
    EXPECT_EQ(colour, red);
    FrameSendMsg(id, CTL_TEXTML_MSG_SET_LINK_COLOR, &red, nullptr);
    Step();
    EXPECT_EQ(Children(id, 2), rebuilt) << "the same colour again changes nothing";
}

TEST_F(CtlTextMl, ColoursGivenBeforeTheFirstTextAreTheOnesShown) {
    m_parent = MakeParent();
    uint32_t id = FrameCreate(m_parent, 0, 1, CtlTextMlProc, 0, nullptr);
    FrameSetRect(id, {0, 0}, {400, 300});
    Step();
    CtlTextMlSetTextColor(id, 0xFF102030);
    uint32_t red = 0xFFFF0000;
    FrameSendMsg(id, CTL_TEXTML_MSG_SET_LINK_COLOR, &red, nullptr);
    EXPECT_EQ(FrameMeasure(id, {400, 300}).y, 0) << "no text yet: nothing to measure";
    CtlTextMlSetText(id, u"plain <a=5>link</a>");
    AnswerAsIs();
    Step();
    std::vector<Drawn> drawn = TextsDrawn();
    // The piece ends where the tag begins, so it keeps its trailing space.
    ASSERT_TRUE(Find(drawn, "plain "));
    EXPECT_EQ(Find(drawn, "plain ")->color, "FF102030");
    ASSERT_TRUE(Find(drawn, "link"));
    EXPECT_EQ(Find(drawn, "link")->color, "FFFF0000");
    std::vector<uint32_t> links = Children(id, 2);
    ASSERT_EQ(links.size(), 1u);
    uint32_t colour = 0;
    FrameSendMsg(links[0], CTL_TEXTBTN_MSG_GET_COLOR, nullptr, &colour);
    EXPECT_EQ(colour, red);

    // TextsDrawn has emptied the record above, so a piece found below comes from a new paint.
    CtlTextMlSetTextColor(id, 0xFF405060);
    Step();
    drawn = TextsDrawn();
    ASSERT_TRUE(Find(drawn, "plain "));
    EXPECT_EQ(Find(drawn, "plain ")->color, "FF405060") << "a colour after the text redraws it";
}

TEST_F(CtlTextMl, HiddenLinksAreReportedAsAnchors) {
    // The parent must exist and carry the hook before Make runs, because the anchors are reported
    // while Make sets up the text.
    m_parent = MakeParent();
    std::vector<std::pair<int32_t, std::u16string>> anchors;
    T().hooks[m_parent] = [&anchors](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        const FrameNotifyMsg* n = static_cast<const FrameNotifyMsg*>(arg);
        // The message id is tested first, because arg can be read as a notification for this
        // message alone.
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && n->notifyId == CTL_TEXTML_NOTIFY_ANCHORS) {
            // The pointer to the list travels in param1. The texts are copied into strings, so the
            // checks below do not depend on how long the list lives.
            const auto* list = reinterpret_cast<const CtlTextMlAnchorList*>(n->param1);
            for (uint32_t i = 0; i < list->count; ++i)
                anchors.push_back({list->entries[i].anchorId, list->entries[i].text});
        }
        return ~0u;
    };
    // The second link gives no number, and its anchor id is then -1.
    uint32_t id = Make(u"x<a=1>one</a>y<a>two</a>", 400, 100, CTL_TEXTML_STYLE_HIDE_LINKS);
    using Anchors = std::vector<std::pair<int32_t, std::u16string>>;
    EXPECT_EQ(anchors, (Anchors{{1, u"one"}, {-1, u"two"}}));
    EXPECT_TRUE(Children(id, 2).empty());
    std::vector<Drawn> drawn = TextsDrawn();
    EXPECT_FALSE(Find(drawn, "one"));
    const Drawn* x = Find(drawn, "x");
    const Drawn* y = Find(drawn, "y");
    ASSERT_TRUE(x && y);
    EXPECT_NEAR(y->x - x->x, Width(id, u"x"), FrameGetPixelSize())
        << "hidden link text takes no room";
}

// Fixture for tests with image children. Unlike Make, MakeWithImage creates a new parent on each
// call, so the loops destroy m_parent at the end of a case, and it passes the text together with
// the list of file names.
class CtlTextMlImage : public CtlTextMl {
protected:
    void SetUp() override {
        ImgStartup(); // the image files' placeholder textures
        CtlTextMl::SetUp();
    }
    uint32_t MakeWithImage(const std::u16string& coded, float w = 200, float h = 300) {
        m_parent = MakeParent();
        uint32_t id = FrameCreate(m_parent, 0, 1, CtlTextMlProc, 0, nullptr);
        FrameSetRect(id, {0, 0}, {w, h});
        // With one name in the list, index 0 is the valid one; the tests of bad tags use index 4.
        const char16_t* names[1] = {u"art\\icon.tga"};
        CtlTextMlImages images = {coded.c_str(), 1, names};
        FrameSendMsg(id, CTL_TEXTML_MSG_SET_IMAGES, &images, nullptr);
        AnswerAsIs();
        Step();
        m_h = FrameGetFontHeight(id);
        return id;
    }
    // Each word brings its own leading space, so the text can wrap before every w.
    static std::u16string Words(int count) {
        std::u16string words;
        for (int i = 0; i < count; ++i)
            words += u" w";
        return words;
    }
};

TEST_F(CtlTextMlImage, TextFlowsBesideALeftImageUntilItsBottom) {
    // By default the text returns to the left edge below the image. With textFlow=0 the column
    // stays narrowed, so even the last line starts at 32.
    struct Case {
        const char16_t* tag;
        bool returns; // the text comes back to the full width
    } cases[] = {{u"<img=0 size=(32,32) halign=left>", true},
                 {u"<img=0 size=(32,32) halign=left textFlow=0>", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.tag));
        uint32_t id = MakeWithImage(c.tag + Words(100));
        std::vector<uint32_t> images = Children(id, 0);
        ASSERT_EQ(images.size(), 1u);
        // An image 32 high at the top of a 300 high frame spans y from 268 to 300.
        EXPECT_EQ(At(images[0]), "0,268,32,300") << "in the top-left corner";
        std::vector<Drawn> drawn = TextsDrawn();
        ASSERT_GT(drawn.size(), 3u);
        EXPECT_EQ(drawn[0].x, 32) << "beside the image";
        EXPECT_EQ(drawn.back().x, c.returns ? 0 : 32);
        for (size_t i = 1; i < drawn.size(); ++i)
            EXPECT_LT(drawn[i].y, drawn[i - 1].y) << "every line below the last";
        FrameDestroy(m_parent);
    }
}

TEST_F(CtlTextMlImage, QuotedTextCutAtAnImageStaysQuoted) {
    // The snippet beside the image is cut at the image's bottom; the rest of the quoted text
    // is offered again and must not be read for tags.
    MakeWithImage(u"<img=0 size=(32,32)><quote>" + Words(40) + u" <b>" + Words(40));
    std::vector<Drawn> drawn = TextsDrawn();
    ASSERT_GT(drawn.size(), 4u);
    bool tagShown = false;
    // The tag may share its piece with the words around it, so this looks for a part of the text
    // instead of using Find.
    for (const Drawn& d : drawn)
        tagShown |= d.text.find("<b>") != std::string::npos;
    EXPECT_TRUE(tagShown) << "the quoted tag is text";
    // A tag that had been read would change the flags from there to the end, so comparing the
    // first and last piece is enough.
    EXPECT_EQ(drawn.front().flags, drawn.back().flags) << "and nothing turned bold";
}

TEST_F(CtlTextMlImage, CentredImageTakesItsOwnRows) {
    uint32_t id = MakeWithImage(u"<img=0 size=(32,32) halign=center>" + Words(3));
    std::vector<uint32_t> images = Children(id, 0);
    ASSERT_EQ(images.size(), 1u);
    // In a width of 200 the left edge is 200 / 2 - 32 / 2 = 84 and the right edge 84 + 32 = 116.
    EXPECT_EQ(At(images[0]), "84,268,116,300");
    std::vector<Drawn> drawn = TextsDrawn();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0].x, 0);
    EXPECT_FLOAT_EQ(drawn[0].y, 300 - 32 - m_h) << "the text goes on below the image";
}

TEST_F(CtlTextMlImage, LinkedImagesReportTheirAnchor) {
    uint32_t id = MakeWithImage(u"<a=9><img=0 size=(16,16)></a>");
    std::vector<uint32_t> images = Children(id, 1);
    ASSERT_EQ(images.size(), 1u) << "an image inside a link has child code 1";
    Step();
    // Notes left from the set-up must not be taken for the click's.
    m_notes.clear();
    // The image is 16 by 16 in the top left corner, from 0,284 to 16,300, and this is its centre.
    Click(8, 292);
    bool reported = false;
    for (const Note& n : m_notes)
        reported |= n.child == id && n.id == CTL_TEXTML_NOTIFY_LINK && n.param1 == 9;
    EXPECT_TRUE(reported);
}

TEST_F(CtlTextMlImage, BadImageTagsAreReportedAndPlaceNothing) {
    // The tags with an error place no image, while the two that merely draw a warning still place
    // theirs; the last field tells them apart.
    struct Case {
        const char16_t* text;
        const char* report; // contained in the last log line
        size_t images;
    } cases[] = {
        {u"<img size=(8,8)>", "Either the image index or file ID", 0},
        {u"<img=4 size=(8,8)>",
         "is 4, but only 1 image filenames have been specified (max image "
         "index = 0)",
         0},
        {u"<img=0>", "placement size of an image tag must be specified", 0},
        {u"<img=0 size=(8,8) artSize=(0,4)>", "All size parameters must have dimensions", 0},
        {u"<img fileId=77 size=(8,8)>", "file ID 77 does not exist", 0},
        {u"<img fileId=4294967295 size=(8,8)>", "file ID 4294967295 does not exist", 0},
        {u"<img=0 viewSize=(4,4) size=(8,8)>", "view size without also specifying", 1},
        {u"<img=0 fileId=5 size=(8,8)>", "both an image index and a file ID", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        // The queue has to be open before the control is made, because the tag is reported during
        // its set-up.
        LogQueue* queue = LogQueueOpen(0);
        uint32_t id = MakeWithImage(c.text);
        std::vector<std::string> lines = LogTestDrain(queue, 2);
        LogQueueClose(queue);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find(c.report), std::string::npos) << lines.back();
        EXPECT_EQ(lines.back().back(), '>') << "cut after the offending tag";
        EXPECT_EQ(Children(id, 0).size(), c.images);
        FrameDestroy(m_parent);
    }
}

TEST_F(CtlTextMlImage, ListItemsBreakIndentAndSetTheirBullet) {
    CtlTextMlSetBulletArt(u"art\\bullet.tga", {16, 16}, {0, 0}, {8, 8}, {1, 2});
    uint32_t id = MakeWithImage(u"a<li>item</li><br>b");
    const float h = m_h;
    std::vector<uint32_t> bullets = Children(id, 0);
    ASSERT_EQ(bullets.size(), 1u);
    // x = 3 H - H / 2 - the bullet's width + its offset; its top at the item's line, lowered
    // by the offset.
    const float x = 3 * h - 0.5f * h - 8 + 1;
    const float y = 300 - h - 8 + 2;
    EXPECT_EQ(At(bullets[0]), Rect({x, y, x + 8, y + 8}));
    std::vector<Drawn> drawn = TextsDrawn();
    const Drawn* a = Find(drawn, "a");
    const Drawn* item = Find(drawn, "item");
    ASSERT_TRUE(a && item);
    EXPECT_FLOAT_EQ(a->y - item->y, h) << "a list item starts a new line";
    EXPECT_FLOAT_EQ(item->x - a->x, 3 * h) << "one indent";
    // The bullet art is shared by all controls, so it is removed for the second half of this test
    // and for the tests that follow.
    CtlTextMlSetBulletArt(nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0});
    FrameDestroy(m_parent);
    MakeWithImage(u"<li>item</li>");
    // The id from MakeWithImage was not kept, so the control is looked up by its child code 1.
    EXPECT_TRUE(Children(FrameGetChild(m_parent, 1), 0).empty()) << "no bullet art: no bullet";
}

TEST_F(CtlTextMl, FilterFlagLetsTheParentChangeTheText) {
    m_parent = MakeParent();
    T().hooks[m_parent] = [](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        const FrameNotifyMsg* n = static_cast<const FrameNotifyMsg*>(arg);
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && n->notifyId == CTL_TEXTML_NOTIFY_FILTER) {
            // The hook replaces the contents of the vector behind param2. The checks below show
            // that this becomes the decoded text, while the coded text stays as it was set.
            auto* text = reinterpret_cast<std::vector<char16_t>*>(n->param2);
            const std::u16string changed = u"changed";
            text->assign(changed.begin(), changed.end()); // without its terminator
        }
        return ~0u;
    };
    uint32_t id = FrameCreate(m_parent, 0, 1, CtlTextMlProc, 0, nullptr);
    FrameSetRect(id, {0, 0}, {200, 100});
    // Set before the text, so that the first decoding already asks the parent.
    CtlTextMlSetRefreshFlag(id, 1);
    CtlTextMlSetText(id, u"original");
    AnswerAsIs();
    std::u16string text;
    CtlTextMlGetDecodedText(id, &text);
    EXPECT_EQ(text, u"changed");
    CtlTextMlGetCodedText(id, &text);
    EXPECT_EQ(text, u"original");
    CtlTextMlRefresh(id);
    CtlTextMlGetDecodedText(id, &text);
    EXPECT_EQ(text, u"") << "dropped until decoded again";
    EXPECT_EQ(FrameMeasure(id, {200, 100}).x, 0) << "nothing to measure meanwhile";
    // Decoding again runs the filter again, which is why the parent's text comes back and not the
    // original.
    AnswerAsIs();
    CtlTextMlGetDecodedText(id, &text);
    EXPECT_EQ(text, u"changed");
    // A null text ends the process, so this has to be a death test; the last argument is a pattern
    // that the output must match.
    EXPECT_DEATH(CtlTextMlSetText(id, nullptr), "text");
}

} // namespace

} // namespace ctltextml_test
