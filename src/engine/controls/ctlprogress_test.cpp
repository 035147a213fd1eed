/*
 * Drives the progress bar through its public functions and checks what reaches a skin placed above
 * it, what is finally drawn and what the owner is told. The fixture builds a bar under a fresh
 * parent, and the skin notes texts in a shared static record before passing messages on. The cases
 * cover automatic and custom texts, the fill, a timed run and the quarter turn of models. A bar
 * must be stepped after a change before its texts or draws can be read.
 */
#include "base/rtl/handle.h"
#include "engine/controls/ctltest.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/img/imgapi.h"

// Its own namespace, so batch-compiled test files never share helper names.
namespace ctlprogress_test {

namespace {

using namespace ctltest;

struct SkinSeen {
    std::vector<std::string> texts;
    std::vector<std::string> textRects;
};

// Static because SkinProc is a plain function with no access to the fixture; MakeBar empties it so
// that nothing carries over from an earlier bar.
SkinSeen& Seen() {
    static SkinSeen s_seen;
    return s_seen;
}

// A skin above the bar that notes the bar records it is asked to draw, then lets the bar draw.
uint32_t SkinProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == CTL_PROGRESS_MSG_DRAW_BAR) {
        const CtlProgressBarMsg* bar = static_cast<const CtlProgressBarMsg*>(arg);
        // Noted as "(none)" when the bar passes null, which keeps a missing text apart from an
        // empty one.
        Seen().texts.push_back(bar->text ? Narrow(bar->text) : "(none)");
    } else if (hdr->msgId == CTL_PROGRESS_MSG_DRAW_TEXT) {
        Seen().textRects.push_back(Rect(static_cast<const FrameTextMsg*>(arg)->rect));
    }
    // Passing the message on is what lets the bar below still draw, so the fill can be checked as
    // well.
    return FrameDefProc(hdr, arg, out);
}

class CtlProgress : public ControlTest {
protected:
    uint32_t MakeBar(uint32_t styles, FramePoint size = {100, 20}) {
        Seen() = SkinSeen();
        m_parent = MakeParent();
        uint32_t id = FrameCreate(m_parent, styles, 1, CtlProgressProc, 0, nullptr);
        // Added after creation, so the skin sits above CtlProgressProc and sees its messages
        // first.
        FrameAddClass(id, SkinProc, 0);
        FrameSetRect(id, {0, 0}, size);
        return id;
    }
    // Picks the third word of the last line that begins with "quad", so "quad a 0,0,34,20 b" would
    // give "0,0,34,20". The result is empty when no such line was drawn.
    std::string LastQuad() {
        std::string last;
        for (const std::string& line : T().draws) {
            if (line.rfind("quad", 0) == 0)
                last = line.substr(line.find(' ', 5) + 1,
                                   line.find(' ', line.find(' ', 5) + 1) - line.find(' ', 5) - 1);
        }
        return last;
    }
    uint32_t m_parent = 0;
};

// The third case needs 64-bit arithmetic, as 3000000000 times 100 does not fit 32 bits. In the
// last one 25 of 100 on a bar 20 wide and 100 high fills from 0 up to 25.
TEST_F(CtlProgress, AutomaticTextsAndFill) {
    struct Case {
        uint32_t styles;
        uint32_t current;
        uint32_t max;
        FramePoint size;
        const char* text;
        const char* fill;
    };
    const Case cases[] = {
        {CTL_PROGRESS_STYLE_PERCENT, 1, 3, {100, 20}, "33%", "0,0,34,20"},
        {CTL_PROGRESS_STYLE_PERCENT, 5, 0, {100, 20}, "0%", "0,0,0,20"}, // no division by 0
        {CTL_PROGRESS_STYLE_PERCENT, 3000000000u, 4000000000u, {100, 20}, "75%", "0,0,75,20"},
        {CTL_PROGRESS_STYLE_VALUES, 1, 3, {100, 20}, "1 / 3", "0,0,34,20"},
        {0, 0, 0, {100, 20}, "(none)", "0,0,0,20"},       // maximum 0: an empty bar
        {0, 250, 100, {100, 20}, "(none)", "0,0,100,20"}, // never past the whole bar
        {0, 25, 100, {20, 100}, "(none)", "0,0,20,25"},   // vertical fills from the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t id = MakeBar(c.styles, c.size);
        CtlProgressSetMax(id, c.max);
        CtlProgressSetValue(id, c.current);
        // Drops what was drawn earlier, so that LastQuad can find just the fill of the step below.
        T().draws.clear();
        Step();
        ASSERT_FALSE(Seen().texts.empty());
        EXPECT_EQ(Seen().texts.back(), c.text);
        EXPECT_EQ(LastQuad(), c.fill);
        // Takes the bar down with its parent before the next case builds its own.
        FrameDestroy(m_parent);
    }
}

TEST_F(CtlProgress, PercentSetterAndCustomText) {
    uint32_t id = MakeBar(0);
    // The maximum has to be set first, because the percent setter works out the value from the
    // maximum it finds.
    CtlProgressSetMax(id, 4000000000u);
    CtlProgressSetPercent(id, 75);
    EXPECT_EQ(CtlProgressGetValue(id), 3000000000u) << "computed without overflow";
    CtlProgressSetText(id, u"abc");
    // The text reaches the bar only with the answer to its decode request; the brackets expected
    // below come from this answer and show that decoded text is painted, not the coded one.
    AnswerDecodes();
    Step();
    EXPECT_EQ(Seen().texts.back(), "[abc]");
    CtlProgressSetText(id, u"abc");
    EXPECT_TRUE(T().decodes.empty()) << "the same text is not decoded again";
    CtlProgressSetText(id, nullptr);
    // The repaint asked for by the null text is carried out here, and the bar record then has no
    // text.
    Step();
    EXPECT_EQ(Seen().texts.back(), "(none)");
    uint32_t automatic = MakeBar(CTL_PROGRESS_STYLE_PERCENT);
    // A bar with an automatic text refuses a custom one by assertion, which ends the process.
    EXPECT_DEATH(CtlProgressSetText(automatic, u"x"), "CTL_PROGRESS_AUTO_TEXT_STYLE_MASK");
}

// A bar's number can be a single digit (an energy of 7): it shows; an empty text does not.
TEST_F(CtlProgress, ADecodedTextOfOneCharacterShows) {
    for (const char16_t* decoded : {u"7", u""}) {
        uint32_t id = MakeBar(0);
        CtlProgressSetText(id, decoded[0] ? u"seven" : u"empty");
        // One request must be waiting, since the loop answers it by hand with a text of its
        // choice.
        ASSERT_EQ(T().decodes.size(), 1u);
        // Copied, not referenced, because the list is cleared before the answer is given.
        const auto decode = T().decodes[0];
        T().decodes.clear();
        T().coded.clear();
        decode.first(decode.second, decoded);
        Step();
        EXPECT_EQ(Seen().texts.back(), decoded[0] ? "7" : "(none)");
        FrameDestroy(m_parent);
    }
}

TEST_F(CtlProgress, AutomaticRunEndsOnceAtZero) {
    uint32_t id = MakeBar(0);
    CtlProgressSetValue(id, 12);
    CtlProgressSetIncrementsPerSecond(id, -5);
    // From 12 at 5 a second the run needs 2.4 s. These steps cover about 2.2 s, so the bar must be
    // near 0 but not there, and nothing may have been told yet.
    for (int i = 0; i < 22; ++i)
        Step(100);
    EXPECT_GT(CtlProgressGetValue(id), 0u);
    EXPECT_TRUE(NotesOf(id).empty());
    // Carries on well past the end of the run, so a second notification would be caught.
    for (int i = 0; i < 10; ++i)
        Step(100);
    EXPECT_EQ(CtlProgressGetValue(id), 0u);
    EXPECT_EQ(NotesOf(id), std::vector<uint32_t>{CTL_PROGRESS_NOTIFY_RUN_ENDED}) << "once";
}

TEST(CtlProgressRotate, ModelsGetTheQuarterTurnAndTheWorldMatrixStays) {
    ImgStartup();
    const float vertices[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint16_t faces[3] = {0, 1, 2};
    HandleRec* geoset = GrGeosetCreate(3, GR_FVF_POSITION, vertices, 3, faces, 0);
    HandleRec* material = GrMaterialCreateColor(0xFFFFFFFF, 0, 0);
    HandleRec* models[2] = {GrModelCreate(1, &geoset, &material, nullptr, nullptr), nullptr};
    // A world matrix that is not identity shows both that the turn ignores it and that it comes
    // back afterwards.
    const float shift[3] = {5, 6, 7};
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, shift);
    CtlProgressRotateModels(2, models); // a null entry is passed over
    // Slot 0 is the one CtlProgressRotateModels writes; it must hold the bare turn, without the
    // shift by 5, 6, 7.
    const GrMatrix& slot = IGrModelFromHandle(models[0])->m_transformSlot[0];
    const float expected[3][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(slot.m[r][c], expected[r][c]) << r << "," << c;
    }
    EXPECT_FLOAT_EQ(GrTransformGetCurrent(GR_TRANSFORM_WORLD)->m[0][3], 5)
        << "the caller's world matrix is back";
    // The world matrix is shared state, so it is reset for whatever test runs next.
    GrTransformIdentity(GR_TRANSFORM_WORLD);
    HandleClose(models[0]);
    HandleClose(material);
    HandleClose(geoset);
}

} // namespace

} // namespace ctlprogress_test
