/*
 * Drives the NPC dialog through real frames and checks what it shows and sends. Server answers
 * come in as broadcast events, clicks as mouse messages or notifications, and the results are read
 * back from the child frames and from the packets the test kit records. The fixture builds a fresh
 * dialog and a controlled character for each test, while the first test checks the two icon
 * functions without frames. Most cases turn on the one answer a page may send, so the order of
 * clicks and broadcasts matters. The last case mixes all of this at random under a fixed seed.
 */
#include "hv/ui/game/dialog/gmnpc.h"

#include <gtest/gtest.h>

#include "engine/frame/frrelation.h"

#include <memory>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclichar.h"
#include "hv/char/cli/charcliint.h"
#include "hv/char/cli/charcliproto.h"
#include "hv/const/constskill.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "hv/ui/uiroot.h"

namespace gmnpc_test {

namespace {

// Several kinds share one image: 3 and 17 both give large image 2, 13 and 24 both small image 10.
// For a skill the extra is itself the image (100 gives 100), while for a web answer the extra 5
// leaves the image at 16.
TEST(GmNpc, IconKindsPickTheirListAndImage) {
    using List = GmNpcIconList;
    struct Case {
        uint32_t kind, extra;
        List list;
        uint32_t image;
    } cases[] = {
        {0, 0, List::Large, 20},
        {3, 0, List::Large, 2},
        {17, 0, List::Large, 2},
        {11, 0, List::Small, 0},
        {13, 0, List::Small, 10},
        {24, 0, List::Small, 10},
        {28, 5, List::Small, 16},
        {12, 0, List::None, 0},
        {29, 0, List::None, 0},
        {27, 100, List::Skill, 100},
        // A skill id past the table (server data) shows no icon rather than a bad skill.
        {27, SKILLS, List::None, 0},
    };
    for (const Case& c : cases) {
        // A failure prints just the kind, so the two rows of kind 27 can be told apart only by the
        // values compared.
        const GmNpcIcon icon = GmNpcIconOf(c.kind, c.extra);
        EXPECT_EQ(icon.list, c.list) << c.kind;
        EXPECT_EQ(icon.image, c.image) << c.kind;
    }
    // The closing value 128 has an icon of its own; 127 and 130 on either side of it give other
    // ones.
    EXPECT_EQ(GmNpcLinkIconKind(127), 26u);
    EXPECT_EQ(GmNpcLinkIconKind(128), 15u);
    EXPECT_EQ(GmNpcLinkIconKind(130), 21u);
    EXPECT_EQ(GmNpcLinkIconKind(5), 11u);
}

class GmNpcTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        // Answers go out only for a living controlled character.
        m_controlled = std::make_unique<CharCliChar>(30, CHAR_CLASS_PLAYER_BASE + 1);
        // The context holds a plain pointer and the fixture keeps the ownership, so TearDown has
        // to clear it before the character is freed.
        CharCliCtx().playerControlledChar = m_controlled.get();
        m_parent = MakeAt(0, 0, 0, 600, 400);
        // The interaction is passed by address, and as a member of the fixture it outlives the
        // dialog's creation.
        m_dialog = FrameCreate(m_parent, 0, 25, GmNpcDialogProc,
                               reinterpret_cast<uintptr_t>(&m_interaction), nullptr);
        FrameSetRect(m_dialog, {10, 10}, {400, 300});
    }
    void TearDown() override {
        CharCliCtx().playerControlledChar = nullptr;
        m_controlled.reset();
        GmViewTest::TearDown();
    }
    uint32_t Page() const { return CtlViewGetPage(FrameGetChild(m_dialog, GM_NPC_VIEW)); }
    // The record lives on the stack and is gone once the broadcast returns. All answers share one
    // text, so tests tell them apart by value.
    static void ServerAnswer(uint32_t kind, uint32_t value, uint32_t extra = 0) {
        const CharCliDialogButtonEvent answer = {kind, u"answer", value, extra};
        FrameBroadcastMsg(UI_MSG_CHAR_DIALOG_BUTTON, &answer, nullptr);
    }
    // The page's answer buttons of a code, in child order.
    std::vector<uint32_t> Answers(uint32_t code) const {
        // Ids are collected rather than Frame pointers, so the list holds no dangling pointer if a
        // later click closes the dialog.
        std::vector<uint32_t> buttons;
        for (Frame* child : FrameLookup(Page())->children)
            if (child->childCode == code)
                buttons.push_back(child->id);
        return buttons;
    }
    static void Click(uint32_t button) {
        FrameMouseMsg down = {0, 0, 2, 2, 1, 1, 0};
        IFrameSend(button, FRAME_MSG_MOUSE_DOWN, &down, nullptr);
        FrameMouseMsg up = {0, 0, 2, 2, 1, 0, 0};
        IFrameSend(button, FRAME_MSG_MOUSE_UP, &up, nullptr);
    }
    // The answer's value is the 32-bit number that starts 4 bytes into each record. Reading also
    // takes the records away: a second call returns only what was sent since the first, and the
    // web test relies on this when it expects nothing after 31.
    std::vector<uint32_t> SentValues() {
        std::vector<uint32_t> values;
        for (const std::vector<uint8_t>& record : SentChar(CHAR_CLI_DIALOG))
            values.push_back(LoadU32(record.data() + 4));
        return values;
    }

    std::unique_ptr<CharCliChar> m_controlled;
    // Agent 0 has no view in these tests, which is why the dialog comes up without a title.
    GmNpcInteraction m_interaction = {1, 0, u"Hello there"};
    uint32_t m_parent = 0;
    uint32_t m_dialog = 0;
};

// The second click tries another answer and the third repeats the first one; neither may add to
// the single 21.
TEST_F(GmNpcTest, APageAnswersOnceWhateverIsClicked) {
    ASSERT_TRUE(Page());
    EXPECT_FALSE(FrameGetChild(m_dialog, GM_NPC_TITLE)) << "a speaker without view has no title";
    ServerAnswer(4, 21);
    ServerAnswer(5, 22);
    const std::vector<uint32_t> answers = Answers(GM_NPC_SERVER_ANSWER);
    ASSERT_EQ(answers.size(), 2u);
    Click(answers[0]);
    Click(answers[1]);
    Click(answers[0]);
    EXPECT_EQ(SentValues(), std::vector<uint32_t>{21});
}

// The page stacks the text on top and its answers under it in the server's order (frame y
// grows upwards: the first answer is the upper row, as the server's first answer is the
// conversation's first choice), and the dialog its bottom buttons side by side.
TEST_F(GmNpcTest, AnswersAndBottomButtonsTakeTheirOwnPlaces) {
    ServerAnswer(4, 21);
    ServerAnswer(5, 22);
    ServerAnswer(GM_NPC_ICON_BOTTOM, 23);
    ServerAnswer(GM_NPC_ICON_BOTTOM, 24);
    // The new buttons have no final rectangles until the layout has run, so time must pass before
    // they are read.
    Advance();
    Advance();
    auto rectOf = [](uint32_t frame) {
        FramePoint pos = {}, size = {}, parent = {};
        FrameGetRect(frame, &pos, &size, &parent, nullptr);
        return std::make_pair(pos, size);
    };
    const std::vector<uint32_t> answers = Answers(GM_NPC_SERVER_ANSWER);
    ASSERT_EQ(answers.size(), 2u);
    const auto a = rectOf(answers[0]), b = rectOf(answers[1]);
    EXPECT_GT(a.first.y, b.first.y) << "the server's first answer is not the upper row";
    EXPECT_GT(a.second.x, 0);
    const auto text = rectOf(FrameGetChild(Page(), GM_NPC_PAGE_TEXT));
    // A position is the lower edge here, so y plus height is the top of the row. A first answer at
    // y 40 with height 20 needs the text to start above 60.
    EXPECT_GT(text.first.y, a.first.y + a.second.y) << "the text is not above the answers";
    // Both bottom buttons carry the same child code, so a lookup by code can't deliver the two of
    // them; the children are walked instead.
    std::vector<uint32_t> bottoms;
    for (Frame* child : FrameLookup(m_dialog)->children)
        if (child->childCode == GM_NPC_BOTTOM_BUTTON)
            bottoms.push_back(child->id);
    ASSERT_EQ(bottoms.size(), 2u);
    EXPECT_NE(rectOf(bottoms[0]).first.x, rectOf(bottoms[1]).first.x) << "side by side";
}

// An answer lights while the mouse is over it or its parts; the frame system names the frame
// under the mouse and the one before.
TEST_F(GmNpcTest, AnAnswerLightsUnderTheMouse) {
    ServerAnswer(4, 21);
    const uint32_t answer = Answers(GM_NPC_SERVER_ANSWER).at(0);
    // The pair goes to all frames, so the answer itself must find out whether the named frame is
    // one of its own parts. An id of 0 means no frame.
    auto hover = [](uint32_t now, uint32_t before) {
        const uint32_t ids[2] = {now, before};
        IFrameBroadcast(FRAME_MSG_HOVER_CHANGED, ids, nullptr);
    };
    const uint32_t icon = FrameGetRelation(answer, FRAME_REL_FIRST_CHILD, 0);
    ASSERT_TRUE(icon);
    // Keeps the part of the layer text before the first space, which is the art id; a text without
    // a space is kept whole.
    auto art = [answer] {
        const std::string layer = uictltest::Layer(answer, 0);
        return layer.substr(0, layer.find(' '));
    };
    Advance();
    EXPECT_EQ(art(), "art:134696");
    hover(icon, 0);
    Advance();
    EXPECT_EQ(art(), "art:134698") << "over its icon";
    // The parent contains the answer but is no part of it, so moving there must put the light out.
    hover(m_parent, icon);
    Advance();
    EXPECT_EQ(art(), "art:134696");
    hover(0, m_parent);
}

// The click only holds back the value 31. The end of the web flow sends it, and a second end finds
// the page already answered.
TEST_F(GmNpcTest, AWebPageAnswerWaitsForTheWebFlowToEnd) {
    ServerAnswer(GM_NPC_ICON_WEB, 31, 3);
    const std::vector<uint32_t> answers = Answers(GM_NPC_SERVER_ANSWER);
    ASSERT_EQ(answers.size(), 1u);
    Click(answers[0]);
    EXPECT_TRUE(SentValues().empty()) << "nothing until the page was shown";
    FrameBroadcastMsg(UI_MSG_URL_LAUNCHED, nullptr, nullptr);
    EXPECT_EQ(SentValues(), std::vector<uint32_t>{31});
    FrameBroadcastMsg(UI_MSG_URL_DECLINED, nullptr, nullptr);
    EXPECT_TRUE(SentValues().empty()) << "answered already";
}

// Page 9999 is unknown, so 31 is not kept as the pending answer, yet the end of the flow still
// makes the page send one.
TEST_F(GmNpcTest, AnUnknownWebPageOfTheServerOpensNothing) {
    ServerAnswer(GM_NPC_ICON_WEB, 31, 9999);
    Click(Answers(GM_NPC_SERVER_ANSWER).at(0));
    FrameBroadcastMsg(UI_MSG_URL_LAUNCHED, nullptr, nullptr);
    EXPECT_EQ(SentValues(), std::vector<uint32_t>{0}) << "the flow's end answers 0";
}

// The text control reports its links as a whole list with notification 6, and each list replaces
// the buttons of the one before. Two links followed by one leave one link button, not three, and
// the server's button stays.
TEST_F(GmNpcTest, LinksReplaceLinkButtonsAndKeepServerAnswers) {
    ServerAnswer(4, 21);
    const uint32_t text = FrameGetChild(Page(), GM_NPC_PAGE_TEXT);
    const CtlTextMlAnchor first[2] = {{127, u"a"}, {5, u"b"}};
    CtlTextMlAnchorList links = {first, 2};
    FrameNotify(text, 6, reinterpret_cast<uintptr_t>(&links), 0);
    EXPECT_EQ(Answers(GM_NPC_LINK_ANSWER).size(), 2u);
    const CtlTextMlAnchor second[1] = {{130, u"c"}};
    links = {second, 1};
    FrameNotify(text, 6, reinterpret_cast<uintptr_t>(&links), 0);
    EXPECT_EQ(Answers(GM_NPC_LINK_ANSWER).size(), 1u);
    EXPECT_EQ(Answers(GM_NPC_SERVER_ANSWER).size(), 1u);
    Click(Answers(GM_NPC_LINK_ANSWER).at(0));
    EXPECT_EQ(SentValues(), std::vector<uint32_t>{130});
}

// The bottom button belongs to the dialog and not to the page, and carries its answer as user
// data. Its notification alone must be enough to send 44.
TEST_F(GmNpcTest, IconKindTwelveBecomesABottomButton) {
    ServerAnswer(GM_NPC_ICON_BOTTOM, 44);
    EXPECT_TRUE(Answers(GM_NPC_SERVER_ANSWER).empty());
    const uint32_t bottom = FrameGetChild(m_dialog, GM_NPC_BOTTOM_BUTTON);
    ASSERT_TRUE(bottom);
    EXPECT_EQ(FrameGetUserData(bottom), 44u);
    FrameNotify(bottom, 6, 0, 0);
    EXPECT_EQ(SentValues(), std::vector<uint32_t>{44});
}

} // namespace

} // namespace gmnpc_test

namespace gmnpc_test {

namespace {

// Random answer records, link lists and clicks: a page sends at most one answer and the
// server's icon kinds and extras never stop the program.
TEST_F(GmNpcTest, RandomAnswersAndLinksSendOneAnswerAtMost) {
    // The fixed seed repeats the same steps in each execution, so a failing run number can be
    // reproduced. The upper bits are used because the low bits of such a generator repeat quickly.
    // The result lies in 0 to n - 1, and n must not be 0.
    uint32_t seed = 4242;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int run = 0; run < 20; ++run) {
        // A page that has answered stays silent, so each run needs a new dialog. The end of the
        // loop replaces a closed one, which means there is a live frame to destroy here.
        FrameDestroy(m_dialog);
        m_dialog = FrameCreate(m_parent, 0, 25, GmNpcDialogProc,
                               reinterpret_cast<uintptr_t>(&m_interaction), nullptr);
        // Drops whatever was sent up to now, so that the count at the end belongs to this run
        // alone.
        SentValues();
        for (int step = 0; step < 30; ++step) {
            switch (next(4)) {
            case 0: {
                // Kinds up to 39 go past the highest named one, 29, to cover kinds the dialog
                // doesn't know.
                const uint32_t kind = next(40);
                // Web answers need a known page to open; the rest take any extra.
                const uint32_t extra = kind == GM_NPC_ICON_WEB ? next(2) * 3 : next(5000);
                ServerAnswer(kind, next(200), extra);
                break;
            }
            case 1: {
                // Braces evaluate their values from left to right, so the random sequence does not
                // depend on the compiler. One link has a null text on purpose.
                const CtlTextMlAnchor anchors[3] = {{int32_t(next(140)), u"a"},
                                                    {int32_t(next(140)), nullptr},
                                                    {int32_t(next(140)), u"c"}};
                // The count runs from 0 to 3, so an empty list that removes all link buttons is
                // covered too.
                CtlTextMlAnchorList links = {anchors, next(4)};
                FrameNotify(FrameGetChild(Page(), GM_NPC_PAGE_TEXT), 6,
                            reinterpret_cast<uintptr_t>(&links), 0);
                break;
            }
            case 2: {
                std::vector<uint32_t> buttons = Answers(GM_NPC_SERVER_ANSWER);
                const std::vector<uint32_t> links = Answers(GM_NPC_LINK_ANSWER);
                buttons.insert(buttons.end(), links.begin(), links.end());
                // Without this check an empty page would call next with 0 and divide by zero.
                if (!buttons.empty())
                    Click(buttons[next(uint32_t(buttons.size()))]);
                break;
            }
            // The flow may end here although no web answer was ever clicked.
            default:
                FrameBroadcastMsg(next(2) ? UI_MSG_URL_LAUNCHED : UI_MSG_URL_DECLINED, nullptr,
                                  nullptr);
                break;
            }
            // The other steps look up the page through the dialog, so none may follow once it is
            // gone.
            if (!FrameIsValid(m_dialog))
                break; // an answer of 128 closed it
        }
        EXPECT_LE(SentValues().size(), 1u) << "run " << run;
        if (!FrameIsValid(m_dialog))
            m_dialog = FrameCreate(m_parent, 0, 25, GmNpcDialogProc,
                                   reinterpret_cast<uintptr_t>(&m_interaction), nullptr);
    }
}

} // namespace

} // namespace gmnpc_test
