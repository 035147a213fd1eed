// Floating texts in the playing screen: made over their agent by the text event, placed at
// the agent's projected point, rising and fading, ending themselves, pushed off each other.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/agent/agtest.h"
#include "hv/agentview/avtest.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/game/agenttext/atfloat.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace {

// The agent number in every scene. It is set as the created agent's id, carried by the text
// message and added into the child codes, so one value ties agent, message and frame together.
constexpr uint32_t SPEAKER = 57;
// Floaters of one agent share this code, so a child lookup by code can't tell two of them apart;
// AtFloatAt can.
constexpr uint32_t FLOATER_CODE = 0x1000000 + SPEAKER;

class AtFloatView : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        AgentDefSetClassFactory(HV_AGENTDEF_CHAR, avtest::CharFactory);
        const float rect[4] = {-8192, -8192, 8192, 8192};
        AgentSetWorldRect(rect);
        AgentSetMapServices(&agtest::FAKE_MAP);
    }
    void TearDown() override {
        // The view goes first, while the agent its children refer to still exists. The validity
        // check allows for a view that has already been destroyed.
        if (m_view && FrameIsValid(m_view))
            FrameDestroy(m_view);
        m_view = 0;
        AvRemoveCharView(SPEAKER);
        AgentClearAll(1);
        GmViewTest::TearDown();
    }
    // The view, a character 500 units ahead of the camera, a frame to settle.
    void Scene() {
        // A failed ASSERT returns from this helper alone, not from the test that called it, so
        // callers wrap Scene in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(Enter({false, MISSION_MAP_OUTPOST, 1}));
        agtest::CreateFields fields;
        fields.agent = SPEAKER;
        fields.x = 500;
        fields.y = 0;
        ASSERT_EQ(agtest::Dispatch(agtest::CreateRecord(fields)), 1);
        AvCreatePlayerView(SPEAKER, CHAR_CLASS_PLAYER_BASE + 1, 3);
        ASSERT_TRUE(AvValidate(SPEAKER));
        const float eye[3] = {0, 0, 0}, target[3] = {500, 0, 0}; // level with the feet
        PlaceCamera(eye, target, 1.0f);
        Advance();
    }
    // The broadcast is answered before it returns: the tests count the new floater with no Advance
    // in between, and the message can live on the stack.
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
};

} // namespace

TEST_F(AtFloatView, ASlowTextRisesOverItsAgentForTwoSecondsAndEnds) {
    ASSERT_NO_FATAL_FAILURE(Scene());
    Say(0);
    ASSERT_EQ(Floaters(), 1u);
    const uint32_t frame = Child(FLOATER_CODE);
    // The list is in creation order, so the newest floater is last. The count must not be 0 here,
    // since 0 - 1 would wrap to the largest index; the assertion on Floaters guards that.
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
    // Read after the first tick, so the difference below covers just the next 400 ms: 25 * 0.4 =
    // 10 units.
    const float y0 = at->m_offset[1];
    Advance(400);
    EXPECT_NEAR(at->m_offset[1] - y0, 25 * 0.4f, 1.0f) << "25 units a second";
    EXPECT_EQ(at->m_color >> 24, 255u) << "faded in after half a second";
    // 100 + 400 + 14 * 100 = 1900 ms, just short of the two seconds. The 200 ms that follow make
    // 2100 ms and cross the limit.
    for (int i = 0; i < 14; ++i)
        Advance(100);
    EXPECT_EQ(Floaters(), 1u) << "still rising at 1.9 s";
    Advance(200);
    EXPECT_EQ(Floaters(), 0u) << "ended past its limit";
    EXPECT_EQ(AtFloatCount(), 0u);
}

TEST_F(AtFloatView, TextsBornTogetherMoveApartAndLeaveWithTheirAgentsRemoval) {
    ASSERT_NO_FATAL_FAILURE(Scene());
    // No time passes between the three, so they start from the same place and what tells their
    // offsets apart is the push at birth.
    Say(1);
    Say(1, nullptr); // a missing text floats empty
    Say(1);
    ASSERT_EQ(AtFloatCount(), 3u);
    const AtFloat* a = AtFloatAt(0);
    const AtFloat* b = AtFloatAt(1);
    const AtFloat* c = AtFloatAt(2);
    EXPECT_NE(a->m_offset[0], c->m_offset[0]);
    // The empty text is allowed to stay at offset 0; if it was moved, it must not share the third
    // text's place.
    EXPECT_TRUE(b->m_offset[0] == 0 || b->m_offset[0] != c->m_offset[0]);
    // The agent number travels in the pointer argument itself, not behind it. The floaters must be
    // gone as soon as the broadcast returns, with no further tick.
    FrameBroadcastMsg(0x1000000E, reinterpret_cast<const void*>(uintptr_t(SPEAKER)), nullptr);
    EXPECT_EQ(Floaters(), 0u);
    EXPECT_EQ(AtFloatCount(), 0u);
}

namespace {

// The select requests' flags, read while their record lives.
std::vector<int32_t>& Selects() {
    // The broadcast hook is a plain function and can't capture a test's locals, so its results are
    // kept in this static.
    static std::vector<int32_t> s_selects;
    return s_selects;
}

// Copies the first word of the select record at once and passes every message on, so the test
// kit's own list stays complete while this hook is in place.
void RecordSelect(uint32_t msgId, const void* argument, void* out) {
    if (msgId == 0x100000B1)
        Selects().push_back(int32_t(static_cast<const uint32_t*>(argument)[0]));
    gmtestkit::RecordBroadcast(msgId, argument, out);
}

} // namespace

// Clicks and hover of a clickable text, sent straight to the shared procedure.
TEST_F(AtFloatView, ClickableTextsSelectAndReportTheirAgent) {
    ASSERT_NO_FATAL_FAILURE(Scene());
    // The frame gives the procedure a real id to work on. The label is a stack object that reaches
    // it through the slot in the hand-built header, so messages can be sent without a floater
    // being created.
    const uint32_t frame = FrameCreate(m_view, 0, 0x3000000 + SPEAKER, AtBaseProc, 0, nullptr);
    AtBase label(frame);
    label.m_agent = SPEAKER;
    uintptr_t slot = reinterpret_cast<uintptr_t>(&label);
    auto send = [&](uint32_t msg, const void* arg) {
        const FrameMsgHdr hdr = {frame, msg, &slot, 0, 0, 0};
        return AtBaseProc(&hdr, arg, nullptr);
    };
    // Button 0 pressed on a clickable text sends flags 2, and a double click adds 1 to make 3.
    // Another button, nothing pressed, or a text that isn't clickable sends nothing.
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
        // Swapped in for a single send, then put back, so the hover messages later go to the usual
        // recorder.
        FrameSetBroadcastHook(RecordSelect);
        const FrameMouseMsg mouse = {c.button, c.dbl, 0, 0, 0, c.pressed, 0};
        send(FRAME_MSG_MOUSE_DOWN, &mouse);
        FrameSetBroadcastHook(gmtestkit::RecordBroadcast);
        const int32_t sent = Selects().empty() ? -1 : Selects().back();
        EXPECT_EQ(sent, c.flags) << c.button << "," << c.dbl << "," << c.clickable;
    }
    label.m_flags = AT_FLAG_CLICKABLE;
    // RecordSelect forwarded the clicks to this list too, so it is emptied before the hover check.
    gmtestkit::Broadcasts().clear();
    send(FRAME_MSG_HOVER, reinterpret_cast<const void*>(uintptr_t(1)));
    send(FRAME_MSG_HOVER, nullptr);
    std::vector<uintptr_t> hovered;
    for (const gmtestkit::Broadcast& b : gmtestkit::Broadcasts())
        if (b.id == 0x10000185)
            hovered.push_back(b.param);
    // Entering reports the agent and leaving reports 0, in that order.
    EXPECT_EQ(hovered, (std::vector<uintptr_t>{SPEAKER, 0}));

    // The whole frame is hit, but a shown description line leaves only the name line.
    uint32_t result = 9;
    // The result starts at 9, which is neither answer, so a procedure that never writes it fails
    // the first check.
    FrameHitTestMsg hit = {5, 2, 100, 40, &result};
    send(FRAME_MSG_HIT_CLIENT, &hit);
    EXPECT_EQ(result, 1u);
    label.m_flags = 0;
    send(FRAME_MSG_HIT_CLIENT, &hit);
    EXPECT_EQ(result, 0u) << "not clickable";
    label.m_flags = AT_FLAG_CLICKABLE;
    // Creating the two children is all that changes between the hit at y 2 that succeeded and the
    // same hit that now fails.
    FrameCreate(frame, 0, AT_CHILD_MAIN, FrameDefProc, 0, nullptr);
    FrameCreate(frame, 0, AT_CHILD_DETAIL, FrameDefProc, 0, nullptr);
    send(FRAME_MSG_HIT_CLIENT, &hit);
    EXPECT_EQ(result, 0u) << "y 2 lies on the description line";
    // Heights count upward from the bottom edge: 35 of 40 is near the top, where the name line
    // lies.
    hit.y = 35;
    send(FRAME_MSG_HIT_CLIENT, &hit);
    EXPECT_EQ(result, 1u) << "the name line";
    FrameDestroy(frame);
}
