/*
 * Checks the observe panel as a whole: its row of team buttons, the detach button after them and
 * the roster view of the chosen party. Each test puts its teams into the mission context first and
 * then creates the panel, so the panel finds them when it is made. Results are read back from the
 * child frames' state and rectangles, from messages that query the panel or a button, and from the
 * notices that the fixture collects in m_notes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrelation.h"
#include "engine/text/textapi.h"
#include "hv/const/constguild.h"
#include "hv/ui/game/testkit/gmpartytest.h"

namespace ptobservepanel_test {

namespace {

// The texture turns the team buttons ask for: the recording draw table has no models to turn.
std::vector<CtlImageTexTransform>& Turns() {
    static std::vector<CtlImageTexTransform> s_turns;
    return s_turns;
}

// Child codes carry the structure here: the panel holds the switch at 0 and the roster view at 1,
// and the switch holds the detach button at 0 and each team's button at its party id plus 1.
class ObservePanelTest : public pttest::PartyTest {
protected:
    void SetUp() override {
        pttest::PartyTest::SetUp();
        // The list is static and outlives a test, so turns left by an earlier test must go first.
        Turns().clear();
        ICtlImageSetTexTransformFunc(
            [](HandleRec*, const CtlImageTexTransform& entry) { Turns().push_back(entry); });
        Place(MISSION_MAP_GAME);
    }
    void TearDown() override {
        // Takes the hook out again, so drawing in later tests does not go on filling the list.
        ICtlImageSetTexTransformFunc(nullptr);
        pttest::PartyTest::TearDown();
    }
    static MissionTeamParty* Team(uint32_t partyId, uint32_t token) {
        return MissionCliGetContext()->teams.Add(partyId, token);
    }
    // Gives the team a guild cape: the flag and the guild info are set together, with the emblem's
    // index in word 5 of the cape.
    static void Cape(MissionTeamParty* team, uint32_t emblem) {
        team->flags |= TEAM_PARTY_FLAG_CAPE;
        team->guildInfo = std::make_unique<MissionTeamGuildInfo>();
        team->guildInfo->cape[5] = emblem;
    }
    uint32_t Panel() {
        m_panel = FrameCreate(m_parent, 0x380, 2, PartyObservePanelProc, 0, nullptr);
        FrameSetRect(m_panel, {0, 0}, {300, 400});
        Advance();
        return m_panel;
    }
    uint32_t Switch() const { return FrameGetChild(m_panel, 0); }
    // Party 3 has code 4; code 0 is taken by the detach button.
    uint32_t Button(uint32_t party) const { return FrameGetChild(Switch(), party + 1); }
    // Turns position and size into corners, in the parent's coordinates, with y growing upwards.
    static FrameRectF Rect(uint32_t frame) {
        FramePoint pos = {}, size = {}, parent = {};
        FrameGetRect(frame, &pos, &size, &parent, nullptr);
        return {pos.x, pos.y, pos.x + size.x, pos.y + size.y};
    }
    // The parties the panel named (notification 6) since the last call.
    std::vector<uint32_t> Named() {
        std::vector<uint32_t> parties;
        std::vector<ctltest::Note> others;
        for (const ctltest::Note& note : m_notes)
            if (note.child == m_panel && note.id == PT_OBSERVE_NOTIFY_PARTY)
                parties.push_back(uint32_t(note.param1));
        // Every note is dropped, not just those returned, so each call reports only what came
        // after the last one.
        m_notes.clear();
        return parties;
    }
    uint32_t View() const { return FrameGetChild(m_panel, 1); }

    uint32_t m_panel = 0;
};

TEST_F(ObservePanelTest, OneButtonPerTeamThenTheDetachButton) {
    // The ids are out of order on purpose: the buttons must follow the order of adding, 3, 1, 2,
    // and not the numbers.
    for (uint32_t party : {3u, 1u, 2u})
        Team(party, party * 10);
    Team(0, 99); // a team without a party yet gets no button
    Panel();
    // The team added first is the one chosen at the start.
    EXPECT_EQ(Named(), (std::vector<uint32_t>{3}));
    EXPECT_TRUE(CtlBtnIsChecked(Button(3)));
    EXPECT_FALSE(CtlBtnIsChecked(Button(1)));
    const FrameRectF a = Rect(Button(3)), b = Rect(Button(1)), c = Rect(Button(2));
    const FrameRectF detach = Rect(FrameGetChild(Switch(), 0));
    EXPECT_FLOAT_EQ(b.x1 - a.x1, 25);
    EXPECT_FLOAT_EQ(c.x1 - b.x1, 25);
    EXPECT_FLOAT_EQ(detach.x1 - c.x1, 32);
    EXPECT_FLOAT_EQ(a.y2, Rect(Switch()).y2 - Rect(Switch()).y1); // from the top
    // Code 1 would be the button of party 0, the team that has no party yet.
    EXPECT_EQ(FrameGetChild(Switch(), 1), 0u);
    // The switch's desired size: 3 x 25 + 32 wide, one row high.
    EXPECT_EQ(FrameMeasure(Switch(), {300, 0}).x, 3 * 25 + 32 + 24);
}

TEST_F(ObservePanelTest, TheButtonsTipsNameTheTeamAndTheDetaching) {
    std::u16string(u"Reds").copy(Team(3, 30)->name, 4);
    Panel();
    // The text of the tooltip shown for a button.
    const auto tipOf = [](uint32_t button) {
        FrameTipActivate(FrameLookup(button));
        // Code 0xFFFFFFFF under the root finds the tip frame; without one the text stays empty and
        // the comparison fails.
        const uint32_t tip = FrameGetChild(0, 0xFFFFFFFF);
        std::u16string text;
        if (tip)
            FrameSendMsg(FrameGetChild(tip, 0), CTL_TEXTML_MSG_GET_CODED, nullptr, &text);
        FrameTipActivate(nullptr);
        return text;
    };
    // Guards the next check, which two empty texts would pass.
    ASSERT_NE(PtUtilGetPartyName(3), u"");
    EXPECT_EQ(tipOf(Button(3)), PtUtilGetPartyName(3)) << "the team button names its party";
    EXPECT_EQ(tipOf(FrameGetChild(Switch(), 0)), std::u16string(TextEncode(1234)));
}

TEST_F(ObservePanelTest, ChoosingATeamRebuildsTheRosterOnce) {
    Team(1, 10);
    Team(2, 20);
    Panel();
    EXPECT_EQ(Named(), (std::vector<uint32_t>{1}));
    // The frame id is kept to prove later that the old view was destroyed and not merely refilled.
    const uint32_t first = View();
    ASSERT_TRUE(first);
    CtlBtnClick(Button(2));
    EXPECT_EQ(Named(), (std::vector<uint32_t>{2}));
    EXPECT_FALSE(FrameIsValid(first)); // made again for the new party
    EXPECT_TRUE(View());
    EXPECT_TRUE(CtlBtnIsChecked(Button(2)));
    EXPECT_FALSE(CtlBtnIsChecked(Button(1)));
    // The chosen team again: nothing new is checked, nothing is raised.
    CtlBtnClick(Button(2));
    EXPECT_TRUE(Named().empty());
}

TEST_F(ObservePanelTest, TheDetachButtonReportsItsRectangleInRootUnits) {
    Team(1, 10);
    Team(2, 20);
    // The holder stands away from the root's corner, so a rectangle given in the panel's own units
    // would not pass.
    const uint32_t holder = MakeAt(m_parent, 100, 50, 400, 400);
    static PtDetachRecord s_record;
    static bool s_got;
    s_got = false;
    frtest::T().hooks[holder] = [](const FrameMsgHdr* hdr, const void* arg, void*) -> uint32_t {
        const auto* note = static_cast<const FrameNotifyMsg*>(arg);
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && note->notifyId == PT_OBSERVE_NOTIFY_DETACH) {
            // The record is copied while the notice is being delivered; only the copy is read
            // afterwards.
            s_record = *reinterpret_cast<const PtDetachRecord*>(note->param1);
            s_got = true;
        }
        return ~0u;
    };
    m_panel = FrameCreate(holder, 0x380, 2, PartyObservePanelProc, 0, nullptr);
    FrameSetRect(m_panel, {10, 20}, {300, 300});
    Advance();
    CtlBtnClick(Button(2));
    m_notes.clear();
    const uint32_t detach = FrameGetChild(Switch(), 0);
    CtlBtnClick(detach);
    ASSERT_TRUE(s_got);
    const PtDetachRecord* record = &s_record;
    const FramePoint corner = FrameMapPoint(detach, {0, 0}, 0);
    EXPECT_FLOAT_EQ(record->left, corner.x);
    EXPECT_FLOAT_EQ(record->bottom, corner.y);
    EXPECT_FLOAT_EQ(record->right - record->left, 24);
    EXPECT_FLOAT_EQ(record->top - record->bottom, 24);
    // The holder's 100 plus the panel's 10 is the least the left edge can be.
    EXPECT_GE(record->left, 110);
    EXPECT_EQ(record->partyId, 2u);
}

TEST_F(ObservePanelTest, ADetachedPanelShowsThePartyOfItsRecord) {
    Team(1, 10);
    Team(2, 20);
    Build(2, {7, 8});
    Panel();
    // Throws away the notice for party 1, raised at creation, so that the next call shows only the
    // effect of the record.
    Named();
    const PtDetachRecord record = {0, 0, 24, 24, 2};
    FrameSendMsg(m_panel, PT_OBSERVE_MSG_DETACHED, &record, nullptr);
    EXPECT_EQ(Named(), (std::vector<uint32_t>{2}));
    EXPECT_TRUE(CtlBtnIsChecked(Button(2)));
    EXPECT_FALSE(CtlBtnIsChecked(Button(1)));
    uint32_t height = 0;
    FrameSendMsg(m_panel, PT_OBSERVE_PANEL_MSG_HEIGHT, nullptr, &height);
    EXPECT_GT(height, 0u);
}

TEST_F(ObservePanelTest, WithoutATeamThePanelShowsNoRoster) {
    Panel();
    EXPECT_EQ(FrameGetChild(m_panel, 1), 0u);
    EXPECT_TRUE(Named().empty());
    EXPECT_TRUE(FrameGetChild(Switch(), 0)); // the detach button stays
}

TEST_F(ObservePanelTest, AGuildCapeAddsTheEmblemLayer) {
    ASSERT_NO_FATAL_FAILURE(OpenDemoArchive());
    Team(1, 10);
    Cape(Team(2, 20), 3);
    // The count itself is the first index past the end, the nearest value that must be refused.
    Cape(Team(3, 30), ConstGuildGetEmblemCount()); // past the table: no emblem
    Panel();
    const auto layers = [this](uint32_t party) {
        // Starts at 0, so a button that does not answer the message fails the checks below.
        uint32_t count = 0;
        FrameSendMsg(Button(party), PT_OBSERVE_BUTTON_MSG_GET_LAYERS, nullptr, &count);
        return count;
    };
    EXPECT_EQ(layers(1), 1u);
    EXPECT_EQ(layers(2), 2u);
    EXPECT_EQ(layers(3), 1u);
    // The material is drawn turned a quarter: u' = -v, v' = u, in transform slot 3.
    Advance();
    ASSERT_FALSE(Turns().empty());
    EXPECT_EQ(Turns()[0].slot, 3u);
    // The first row of the matrix gives u' and the second v', so -1 stands at [0][1] and 1 at
    // [1][0].
    EXPECT_EQ(Turns()[0].matrix[0][1], -1);
    EXPECT_EQ(Turns()[0].matrix[1][0], 1);
}

TEST_F(ObservePanelTest, ButtonsRaiseTheirInsetsWhileChecked) {
    Team(1, 10);
    Team(2, 20);
    Panel();
    const auto insets = [](uint32_t frame) {
        const FrameRectF r = FrameGetNonClientInsets(frame);
        return std::vector<float>{r.x1, r.y1, r.x2, r.y2};
    };
    // Party 1 is checked from the start. Its insets shift one unit from y1 to y2, but 1 + 3 equals
    // 2 + 2, so checking a button never changes its size.
    EXPECT_EQ(insets(Button(1)), (std::vector<float>{2, 1, 2, 3}));
    EXPECT_EQ(insets(Button(2)), (std::vector<float>{2, 2, 2, 2}));
    EXPECT_EQ(insets(FrameGetChild(Switch(), 0)), (std::vector<float>{0, 0, 0, 0}));
    const FrameRectF raised = FrameGetNonClientInsets(Button(1));
    // The measured width includes the insets: 36 less 2 on either side leaves 32.
    EXPECT_EQ(FrameMeasure(Button(1), {0, 0}).x - raised.x1 - raised.x2, 32);
}

} // namespace

} // namespace ptobservepanel_test
