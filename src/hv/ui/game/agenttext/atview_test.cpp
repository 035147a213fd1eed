// The agent texts in the playing screen of the game view's kit, with characters standing in
// front of a placed camera: floating texts made by the text event rise over their agent, fade,
// end themselves and move apart; clickable texts select and report their agent; name labels
// show a description only when there is one and keep clear of the labels of close agents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/agent/agtest.h"
#include "engine/gr/grmodel.h"
#include "engine/model/mdltestmodel.h"
#include "hv/agentview/avtest.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/game/agenttext/atapi.h"
#include "hv/ui/game/agenttext/atfloat.h"
#include "hv/ui/game/agenttext/atmodelnumber.h"
#include "hv/ui/game/agenttext/atmodeltext.h"
#include "hv/ui/game/agenttext/atmonolog.h"
#include "hv/ui/game/agenttext/atname.h"
#include "hv/ui/game/agenttext/atparty.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace attest {

constexpr uint32_t SPEAKER = 57;
constexpr uint32_t FLOATER_CODE = 0x1000000 + SPEAKER;
constexpr float BODY_RADIUS = 20, BODY_HEIGHT = 80;

class AtViewTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        AgentDefSetClassFactory(HV_AGENTDEF_CHAR, avtest::CharFactory);
        const float rect[4] = {-8192, -8192, 8192, 8192};
        AgentSetWorldRect(rect);
        AgentSetMapServices(&agtest::FAKE_MAP);
    }
    void TearDown() override {
        if (m_view && FrameIsValid(m_view))
            FrameDestroy(m_view);
        m_view = 0;
        for (uint32_t agent : m_agents)
            AvRemoveCharView(agent);
        AgentClearAll(1);
        GmViewTest::TearDown();
    }
    // The view, a character 500 units ahead of the camera, a frame to settle.
    void Scene() {
        ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, 1}));
        ASSERT_NO_FATAL_FAILURE(Agent(SPEAKER, 500, 0));
        const float eye[3] = {0, 0, 0}, target[3] = {500, 0, 0}; // level with the feet
        PlaceCamera(eye, target, 1.0f);
        Advance();
    }
    void Agent(uint32_t agent, float x, float y) {
        agtest::CreateFields fields;
        fields.agent = agent;
        fields.x = x;
        fields.y = y;
        ASSERT_EQ(agtest::Dispatch(agtest::CreateRecord(fields)), 1);
        AvCreatePlayerView(agent, CHAR_CLASS_PLAYER_BASE + 1, 3);
        ASSERT_TRUE(AvValidate(agent));
        m_agents.push_back(agent);
        // A player without looks builds no figure here (no composite data): the view takes a
        // body as tall as a figure, which it follows its agent with and the texts rise over.
        IAgentView::CCharView* view = ManagerFindChar(agent);
        ASSERT_TRUE(view);
        MdlgenModel body;
        body.cylinders = {{1, BODY_RADIUS, -BODY_HEIGHT, 0}};
        const float at[3] = {x, y, 0};
        HModel model = ModelCreate(MdlTestWriteModel("atview_body", body).c_str(), at, 0, nullptr);
        ASSERT_TRUE(model);
        view->SetModel(model);
        ModelClose(model);
    }
    void Say(uint32_t fast, const char16_t* text = u"\x108\x107Hi\x1") {
        const AvTextMsg msg = {SPEAKER, 0, text, 0xFF00FF00, 0, fast};
        FrameBroadcastMsg(AV_MSG_TEXT, &msg, nullptr);
    }
    uint32_t Floaters() {
        uint32_t n = 0;
        for (const gmtestkit::Listed& child : ListChildren())
            n += child.code == FLOATER_CODE;
        return n;
    }

    std::vector<uint32_t> m_agents;
};

TEST_F(AtViewTest, ASlowTextRisesOverItsAgentForTwoSecondsAndEnds) {
    ASSERT_NO_FATAL_FAILURE(Scene());
    Say(0);
    ASSERT_EQ(Floaters(), 1u);
    const uint32_t frame = Child(FLOATER_CODE);
    auto* at = static_cast<AtFloat*>(AtFloatAt(AtFloatCount() - 1));
    ASSERT_TRUE(at);
    EXPECT_EQ(at->m_speedRow, 1u);
    EXPECT_FALSE(FrameIsShown(frame)) << "hidden until its first tick";
    Advance(100);
    EXPECT_TRUE(FrameIsShown(frame));
    float width = 0, height = 0;
    FramePoint pos, size, parent;
    uint32_t flags;
    FrameGetRect(frame, &pos, &size, &parent, &flags);
    width = parent.x, height = parent.y;
    EXPECT_NEAR(at->m_anchor[0], width / 2, 1.0f) << "straight ahead: the middle";
    EXPECT_GT(at->m_anchor[1], height / 2) << "above the eye line: over the head";
    const float y0 = at->m_offset[1];
    Advance(400);
    EXPECT_NEAR(at->m_offset[1] - y0, 25 * 0.4f, 1.0f) << "25 units a second";
    EXPECT_EQ(at->m_color >> 24, 255u) << "faded in after half a second";
    for (int i = 0; i < 14; ++i)
        Advance(100);
    EXPECT_EQ(Floaters(), 1u) << "still rising at 1.9 s";
    Advance(200);
    EXPECT_EQ(Floaters(), 0u) << "ended past its limit";
    EXPECT_EQ(AtFloatCount(), 0u);
}

TEST_F(AtViewTest, TextsBornTogetherMoveApartAndLeaveWithTheirAgentsRemoval) {
    ASSERT_NO_FATAL_FAILURE(Scene());
    Say(1);
    Say(1, nullptr); // a missing text floats empty
    Say(1);
    ASSERT_EQ(AtFloatCount(), 3u);
    const AtFloat* a = AtFloatAt(0);
    const AtFloat* b = AtFloatAt(1);
    const AtFloat* c = AtFloatAt(2);
    EXPECT_NE(a->m_offset[0], c->m_offset[0]);
    EXPECT_TRUE(b->m_offset[0] == 0 || b->m_offset[0] != c->m_offset[0]);
    FrameBroadcastMsg(0x1000000E, reinterpret_cast<const void*>(uintptr_t(SPEAKER)), nullptr);
    EXPECT_EQ(Floaters(), 0u);
    EXPECT_EQ(AtFloatCount(), 0u);
}

namespace {

// The select requests' flags, read while their record lives.
std::vector<int32_t>& Selects() {
    static std::vector<int32_t> s_selects;
    return s_selects;
}

void RecordSelect(uint32_t msgId, const void* argument, void* out) {
    if (msgId == 0x100000B1)
        Selects().push_back(int32_t(static_cast<const uint32_t*>(argument)[0]));
    gmtestkit::RecordBroadcast(msgId, argument, out);
}

} // namespace

// Clicks and hover of a clickable text, sent straight to the shared procedure.
TEST_F(AtViewTest, ClickableTextsSelectAndReportTheirAgent) {
    ASSERT_NO_FATAL_FAILURE(Scene());
    const uint32_t frame = FrameCreate(m_view, 0, 0x3000000 + SPEAKER, AtBaseProc, 0, nullptr);
    AtBase label(frame);
    label.m_agent = SPEAKER;
    uintptr_t slot = reinterpret_cast<uintptr_t>(&label);
    auto send = [&](uint32_t msg, const void* arg) {
        const FrameMsgHdr hdr = {frame, msg, &slot, 0, 0, 0};
        return AtBaseProc(&hdr, arg, nullptr);
    };
    struct Case {
        uint32_t button, pressed, dbl;
        bool clickable;
        int32_t flags; // -1: nothing sent
    } cases[] = {{0, 1, 0, true, 2},
                 {0, 1, 1, true, 3},
                 {1, 2, 0, true, -1},
                 {0, 0, 0, true, -1},
                 {0, 1, 0, false, -1}};
    for (const Case& c : cases) {
        label.m_flags = c.clickable ? AT_FLAG_CLICKABLE : 0;
        Selects().clear();
        FrameSetBroadcastHook(RecordSelect);
        const FrameMouseMsg mouse = {c.button, c.dbl, 0, 0, 0, c.pressed, 0};
        send(FRAME_MSG_MOUSE_DOWN, &mouse);
        FrameSetBroadcastHook(gmtestkit::RecordBroadcast);
        const int32_t sent = Selects().empty() ? -1 : Selects().back();
        EXPECT_EQ(sent, c.flags) << c.button << "," << c.dbl << "," << c.clickable;
    }
    label.m_flags = AT_FLAG_CLICKABLE;
    gmtestkit::Broadcasts().clear();
    send(FRAME_MSG_HOVER, reinterpret_cast<const void*>(uintptr_t(1)));
    send(FRAME_MSG_HOVER, nullptr);
    std::vector<uintptr_t> hovered;
    for (const gmtestkit::Broadcast& b : gmtestkit::Broadcasts())
        if (b.id == 0x10000185)
            hovered.push_back(b.param);
    EXPECT_EQ(hovered, (std::vector<uintptr_t>{SPEAKER, 0}));

    // The whole frame is hit, but a shown description line leaves only the name line.
    uint32_t result = 9;
    FrameHitTestMsg hit = {5, 2, 100, 40, &result};
    send(FRAME_MSG_HIT_CLIENT, &hit);
    EXPECT_EQ(result, 1u);
    label.m_flags = 0;
    send(FRAME_MSG_HIT_CLIENT, &hit);
    EXPECT_EQ(result, 0u) << "not clickable";
    label.m_flags = AT_FLAG_CLICKABLE;
    FrameCreate(frame, 0, AT_CHILD_MAIN, FrameDefProc, 0, nullptr);
    FrameCreate(frame, 0, AT_CHILD_DETAIL, FrameDefProc, 0, nullptr);
    send(FRAME_MSG_HIT_CLIENT, &hit);
    EXPECT_EQ(result, 0u) << "y 2 lies on the description line";
    hit.y = 35;
    send(FRAME_MSG_HIT_CLIENT, &hit);
    EXPECT_EQ(result, 1u) << "the name line";
    FrameDestroy(frame);
}

namespace {

constexpr uint32_t NAME_BASE = 0x3000000;

AvLabelMsg Label(uint32_t agent, const char16_t* description, int32_t depth = -3) {
    AvLabelMsg m = {};
    m.agent = agent;
    m.full = 1;  // background
    m.full2 = 1; // clickable
    m.text = u"\x108\x107Name\x1";
    m.priority = depth;
    m.color = 0x00FFFFFF; // alpha 0: the control keeps its colour
    m.subText = description;
    return m;
}

} // namespace

TEST(AtName, LabelsFadeWithTheSquaredDistance) {
    struct Case {
        float distance, opacity;
    } cases[] = {{0, 1}, {1000, 1}, {2000, 1 - 3.0f / 8 * 0.45f}, {3000, 0.55f}, {9000, 0.55f}};
    for (const Case& c : cases)
        EXPECT_NEAR(AtNameOpacity(c.distance * c.distance), c.opacity, 1e-6f) << c.distance;
}

TEST_F(AtViewTest, ALabelShowsItsDescriptionOnlyWhenThereIsOne) {
    ASSERT_NO_FATAL_FAILURE(Scene());
    const AvLabelMsg plain = Label(SPEAKER, u"");
    FrameBroadcastMsg(AV_MSG_LABEL_CREATED, &plain, nullptr);
    const uint32_t frame = Child(NAME_BASE + SPEAKER);
    ASSERT_TRUE(frame);
    const uint32_t detail = FrameGetChild(frame, AT_CHILD_DETAIL);
    ASSERT_TRUE(FrameGetChild(frame, AT_CHILD_MAIN) && detail);
    EXPECT_FALSE(FrameIsShown(detail)) << "an empty description is none";
    ListChildren(); // the texts decode
    const FramePoint one = FrameMeasure(frame, {0, 0});
    const AvLabelMsg described = Label(SPEAKER, u"\x108\x107Guide\x1", -2);
    FrameBroadcastMsg(AV_MSG_LABEL_CHANGED, &described, nullptr);
    EXPECT_TRUE(FrameIsShown(detail));
    ListChildren();
    const FramePoint two = FrameMeasure(frame, {0, 0});
    EXPECT_GT(two.y, one.y) << "a second line under the name";
    EXPECT_LE(FrameMeasure(frame, {5000, 5000}).x, AT_NAME_MAX_WIDTH + 2);
    Advance();
    EXPECT_TRUE(FrameIsShown(frame)) << "placed by the frame's avoidance pass";
    FrameBroadcastMsg(AV_MSG_LABEL_REMOVED, reinterpret_cast<const void*>(uintptr_t(SPEAKER)),
                      nullptr);
    EXPECT_FALSE(Child(NAME_BASE + SPEAKER));
    EXPECT_EQ(AtAvoidCount(), 0u);
}

// Three agents a few units apart: their labels stand one above the other, none covering another.
TEST_F(AtViewTest, CloseLabelsStackWithoutOverlap) {
    ASSERT_NO_FATAL_FAILURE(Scene());
    ASSERT_NO_FATAL_FAILURE(Agent(SPEAKER + 1, 500, 3));
    ASSERT_NO_FATAL_FAILURE(Agent(SPEAKER + 2, 500, -3));
    for (uint32_t agent : {SPEAKER, SPEAKER + 1, SPEAKER + 2}) {
        const AvLabelMsg label = Label(agent, nullptr);
        FrameBroadcastMsg(AV_MSG_LABEL_CREATED, &label, nullptr);
    }
    EXPECT_EQ(AtAvoidCount(), 3u);
    ListChildren(); // the names decode and take their size
    Advance();
    std::vector<FrameRectF> rects;
    for (const gmtestkit::Listed& child : ListChildren())
        if (child.code > NAME_BASE && child.code <= NAME_BASE + SPEAKER + 2 && child.shown)
            rects.push_back(child.rect);
    ASSERT_EQ(rects.size(), 3u);
    for (const FrameRectF& r : rects)
        ASSERT_GT(r.y2 - r.y1, 5) << "a label of a line's height";
    for (size_t i = 0; i < rects.size(); ++i)
        for (size_t j = i + 1; j < rects.size(); ++j) {
            const float a[4] = {rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2};
            const float b[4] = {rects[j].x1, rects[j].y1, rects[j].x2, rects[j].y2};
            EXPECT_FALSE(AtBoxesOverlap(a, b)) << i << " and " << j;
        }
}

} // namespace attest

namespace attest {

// A number over the struck character: a glyph model that grows, rises and ends by its spline.
TEST_F(AtViewTest, ANumberRisesAlongItsSplineAndEnds) {
    ASSERT_NO_FATAL_FAILURE(Scene());
    AvNumberMsg msg = {};
    msg.agent = SPEAKER;
    msg.a = uint32_t(-25);
    msg.b = 0; // no source
    FrameBroadcastMsg(AV_MSG_NUMBER, &msg, nullptr);
    ASSERT_EQ(Floaters(), 1u);
    auto* number = static_cast<AtModelNumber*>(AtFloatAt(0));
    ASSERT_TRUE(number && number->m_model) << "the glyphs were built";
    EXPECT_EQ(number->m_spline, 1u) << "0 and below";
    EXPECT_EQ(number->m_modelSize[0], 48) << "minus, 2 and 5";
    Advance(100);
    const float low = number->m_offset[1];
    EXPECT_GT(number->m_scale, 0);
    Advance(500);
    EXPECT_GT(number->m_offset[1], low) << "rising";
    Advance(700);
    EXPECT_EQ(Floaters(), 0u) << "ended after 1.25 s";
}

// The glyph model's transform follows the number's scale while it grows and shrinks, and
// still holds it once the scale curve has ended (the model is then left as it is); the frame
// keeps the model's box.
TEST_F(AtViewTest, TheGlyphModelHoldsTheNumbersScale) {
    ASSERT_NO_FATAL_FAILURE(Scene());
    AvNumberMsg msg = {};
    msg.agent = SPEAKER;
    msg.a = uint32_t(-25); // spline 1: up to 1.23 at 0.08 s, 0.88 from 0.25 s on
    FrameBroadcastMsg(AV_MSG_NUMBER, &msg, nullptr);
    ASSERT_EQ(Floaters(), 1u);
    auto* number = static_cast<AtModelNumber*>(AtFloatAt(0));
    ASSERT_TRUE(number && number->m_model);
    std::vector<float> scales;
    for (int step = 0; step < 8; ++step) {
        Advance(60);
        const GrMatrix* m = IGrModelGetTransformSlot(IGrModelFromHandle(number->m_model), 0);
        EXPECT_FLOAT_EQ(m->m[0][0], number->m_scale) << "at step " << step;
        EXPECT_FLOAT_EQ(m->m[1][1], number->m_scale);
        scales.push_back(number->m_scale);
        // The frame is placed with the model's box, as its measure gives it.
        const FrameRectF rect = FrameGetScreenRect(number->m_frame);
        EXPECT_NEAR(rect.x2 - rect.x1, number->m_modelSize[0] * number->m_baseScale, 1);
        EXPECT_NEAR(rect.y2 - rect.y1, number->m_modelSize[1] * number->m_baseScale, 1);
    }
    EXPECT_GT(scales[1], scales.back()) << "grew, then settled lower";
    EXPECT_EQ(scales[6], scales[7]) << "the curve has ended";
}

// The causing skill's icon stands beside the digits, 10 units after them, in an image the
// number gives back when it ends.
TEST_F(AtViewTest, ASkillsIconStandsBesideItsNumber) {
    ASSERT_NO_FATAL_FAILURE(Scene());
    AvNumberMsg msg = {};
    msg.agent = SPEAKER;
    msg.a = uint32_t(-25);
    msg.skill = 1;
    msg.textMode = AT_NUMBER_SKILL_ICON;
    FrameBroadcastMsg(AV_MSG_NUMBER, &msg, nullptr);
    msg.skill = 0; // without a skill: the digits alone
    FrameBroadcastMsg(AV_MSG_NUMBER, &msg, nullptr);
    ASSERT_EQ(Floaters(), 2u);
    auto* iconed = static_cast<AtModelNumber*>(AtFloatAt(0));
    auto* plain = static_cast<AtModelNumber*>(AtFloatAt(1));
    ASSERT_TRUE(iconed->m_model && plain->m_model);
    EXPECT_EQ(iconed->m_modelSize[0], 48 + 42) << "the icon and its gap";
    EXPECT_EQ(plain->m_modelSize[0], 48);
    EXPECT_NE(iconed->m_skillImage, AT_NO_IMAGE);
    EXPECT_EQ(plain->m_skillImage, AT_NO_IMAGE);
    const uint32_t image = iconed->m_skillImage;
    Advance(1300);
    EXPECT_EQ(Floaters(), 0u);
    msg.skill = 1;
    FrameBroadcastMsg(AV_MSG_NUMBER, &msg, nullptr);
    ASSERT_EQ(Floaters(), 1u);
    EXPECT_EQ(static_cast<AtModelNumber*>(AtFloatAt(0))->m_skillImage, image)
        << "the ended number gave its image back";
}

} // namespace attest

namespace attest {

// A balloon is shown once its text decodes and fades out after the time it was given.
TEST_F(AtViewTest, ASpeechBalloonShowsItsCleanedTextAndFadesOut) {
    ASSERT_NO_FATAL_FAILURE(Scene());
    const AtMonologMsg msg = {SPEAKER, u"\x108\x107[Sword;12] ok\x1", 500, 0};
    const uint32_t frame = FrameCreate(m_view, 0, 0x2000000 + SPEAKER, AtMonologProc,
                                       reinterpret_cast<uintptr_t>(&msg), nullptr);
    ASSERT_TRUE(frame);
    EXPECT_EQ(AtAvoidCount(), 1u);
    ListChildren(); // the text decodes
    Advance();
    EXPECT_TRUE(FrameIsShown(frame));
    const FramePoint size = FrameMeasure(frame, {0, 0});
    EXPECT_GT(size.x, 0) << "the decoded text has a size";
    for (int i = 0; i < 20 && FrameIsValid(frame); ++i)
        Advance(100);
    EXPECT_FALSE(FrameIsValid(frame)) << "faded out and destroyed after 0.5 s and 1 s of fade";
    EXPECT_EQ(AtAvoidCount(), 0u);
}

} // namespace attest

namespace attest {

// (The kit's text models are the draw table's stand-ins, which take no transform: a model text
// that lays out models is not run here.)
TEST_F(AtViewTest, AModelTextThatLaysOutNothingNeverShowsAndGoesWithItsAgent) {
    ASSERT_NO_FATAL_FAILURE(Scene());
    AvFloatTextMsg msg = {};
    msg.agent = SPEAKER;
    msg.text = u"\x108\x107Hi\x1";
    FrameBroadcastMsg(AV_MSG_FLOAT_TEXT, &msg, nullptr);
    ASSERT_TRUE(Child(FLOATER_CODE)); // (listing the children would answer the decode)
    EXPECT_EQ(AtFloatCount(), 0u) << "listed only once its text has decoded";
    FrameBroadcastMsg(0x10000012, reinterpret_cast<const void*>(uintptr_t(SPEAKER)), nullptr);
    EXPECT_FALSE(Child(FLOATER_CODE)) << "removed before its text decoded";

    FrameBroadcastMsg(AV_MSG_FLOAT_TEXT, &msg, nullptr);
    // Its decoding reports no text.
    auto& decodes = frtest::T().decodes;
    auto& coded = frtest::T().coded;
    for (size_t i = decodes.size(); i-- > 0;)
        if (coded[i] == msg.text) {
            const auto [result, param] = decodes[i];
            decodes.erase(decodes.begin() + long(i));
            coded.erase(coded.begin() + long(i));
            result(param, nullptr);
        }
    for (int i = 0; i < 20; ++i)
        Advance(100);
    EXPECT_TRUE(Child(FLOATER_CODE)) << "no model: it never starts, so never ends by time";
    EXPECT_EQ(AtFloatCount(), 0u);
    FrameBroadcastMsg(0x10000012, reinterpret_cast<const void*>(uintptr_t(SPEAKER)), nullptr);
    EXPECT_FALSE(Child(FLOATER_CODE)) << "removed with its agent's floaters";
}

} // namespace attest

namespace attest {

TEST_F(AtViewTest, APartyOfOneShowsItsLeadersNameAndALargerOneItsCount) {
    ASSERT_NO_FATAL_FAILURE(Scene());
    CharCliPlayerAdd(42, SPEAKER, {}, u"Solo");
    ManagerFindChar(SPEAKER)->m_dataVisible.m_level = 5;
    const AtPartyMsg one = {42, 1, 0xFF10FF20};
    const uint32_t solo = FrameCreate(m_view, 0x100, 0x4000000 + 1, AtPartyProc,
                                      reinterpret_cast<uintptr_t>(&one), nullptr);
    const uint32_t name = FrameGetChild(solo, AT_CHILD_PARTY_NAME);
    ASSERT_TRUE(name);
    EXPECT_FALSE(FrameGetChild(solo, AT_CHILD_PARTY_COUNT));
    // The game view's name plate, without its name line: the player's agent's level.
    const uint32_t line = FrameGetChild(name, 1);
    ASSERT_TRUE(line);
    EXPECT_EQ(gmtestkit::TextMlCoded(line),
              std::u16string(TextEncodeParams(705, TEXT_PARAM_NUM1, 5, 0)))
        << "the name control is told the player";
    EXPECT_EQ(gmtestkit::TextMlColor(line), 0xFF10FF20u);
    const AtPartyMsg three = {43, 3, 0xFF00FFFF};
    const uint32_t group = FrameCreate(m_view, 0x100, 0x4000000 + 2, AtPartyProc,
                                       reinterpret_cast<uintptr_t>(&three), nullptr);
    const uint32_t count = FrameGetChild(group, AT_CHILD_PARTY_COUNT);
    ASSERT_TRUE(count && FrameGetChild(group, AT_CHILD_PARTY_ICON));
    ListChildren(); // the count decodes
    const FramePoint text = FrameMeasure(count, {0, 0});
    const FramePoint tag = FrameMeasure(group, {0, 0});
    EXPECT_EQ(tag.x, text.x + 17 + 4) << "the count, the icon and a margin";
    EXPECT_EQ(tag.y, std::max(text.y, 16.0f) + 4);
    EXPECT_EQ(AtAvoidCount(), 2u);
    FrameDestroy(solo);
    FrameDestroy(group);
    EXPECT_EQ(AtAvoidCount(), 0u);
}

} // namespace attest
