/*
 * Builds party states through the client's own calls, creates the party buttons and the join panel
 * on a test parent, and checks what they show, notify and send. The button tests drive the
 * selection, leave and image buttons by messages; the join tests feed invitations to a join panel
 * and watch its accept and decline buttons. Notes and sent ids pile up between steps, so a test
 * empties them before the step it measures.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/ui/game/testkit/gmpartytest.h"

namespace ptbuttons_test {

namespace {

using pttest::PartyTest;

// The party id given to the local player's party. It is not the local player's id, which is 3 in
// these fixtures.
constexpr uint32_t OWN = 5;

// The coded text of a frame's text tooltip.
std::u16string TipText(uint32_t frame) {
    const FrameTipRecord* tip = FrameLookup(frame)->tip;
    // The tooltip's copy is UTF-16 with a terminator. Fewer than two bytes cannot hold even the
    // terminator, so such a tip reads as empty.
    if (!tip || tip->copy.size() < 2)
        return {};
    return std::u16string(reinterpret_cast<const char16_t*>(tip->copy.data()));
}

// Places the local player as player 3 in an outpost and leaves the party to each test.
class ButtonTest : public PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        Place(MISSION_MAP_OUTPOST, 0, 3);
    }
    // The child code depends on the type, so buttons of different types can stand under one
    // parent.
    uint32_t Button(uint32_t type) {
        return FrameCreate(m_parent, 0x300, 20 + type, PartyButtonProc, type, nullptr);
    }
    std::vector<uint32_t> NotesFrom(uint32_t child) { return NotesOf(child); }
};

// Each row is a selection with the state and tip it must lead to. Hero ids carry the player in the
// upper 16 bits, so 3u << 16 | 30 is a hero of the local player and 4u << 16 | 31 is not.
TEST_F(ButtonTest, SelectionActionEnablesByMemberTypeAndLeadership) {
    const struct {
        const char* name;
        bool leader;
        PartySelection selection;
        bool enabled;
        uint32_t tip;
    } cases[] = {
        {"nothing selected", true, {0, 0, 0}, false, 1209},
        {"the own player", true, {MEMBER_TYPE_PLAYER, 1, 3}, false, 1209},
        {"another player, leading", true, {MEMBER_TYPE_PLAYER, 1, 4}, true, 1209},
        {"another player, not leading", false, {MEMBER_TYPE_PLAYER, 1, 4}, false, 51806},
        {"an own hero, not leading", false, {MEMBER_TYPE_HERO, 1, 3u << 16 | 30}, true, 1209},
        {"another player's hero", true, {MEMBER_TYPE_HERO, 1, 4u << 16 | 31}, false, 51805},
        {"a henchman, leading", true, {MEMBER_TYPE_HENCHMAN, 1, 40}, true, 1209},
        {"a henchman, not leading", false, {MEMBER_TYPE_HENCHMAN, 1, 40}, false, 51806},
        {"an invitation sent, leading", true, {MEMBER_TYPE_INVITE_OUT, 1, 7}, true, 1211},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an emptied client and a new button, so no leader flag or earlier
        // selection leaks into the next row.
        PartyCliReset();
        Build(OWN, {3, 4}, true, c.leader);
        const uint32_t button = Button(PARTY_BUTTON_SELECTION);
        FrameSendMsg(button, PT_BUTTON_MSG_SELECTION, &c.selection, nullptr);
        EXPECT_TRUE(FrameIsShown(button));
        EXPECT_EQ(FrameIsEnabled(button) != 0, c.enabled);
        EXPECT_EQ(TipText(button), std::u16string(TextEncode(c.tip)));
        FrameDestroy(button);
    }
}

TEST_F(ButtonTest, SelectionActionHidesWhileTheMembershipIsLockedAndForgetsAfterActing) {
    Build(OWN, {3, 4}, true, true);
    PartyCliOnHenchmanAdd(OWN, 40, u"Tess", 0, 0);
    const uint32_t button = Button(PARTY_BUTTON_SELECTION);
    const PartySelection henchman = {MEMBER_TYPE_HENCHMAN, 1, 40};
    FrameSendMsg(button, PT_BUTTON_MSG_SELECTION, &henchman, nullptr);
    ASSERT_TRUE(FrameIsEnabled(button));
    // Notes and sent ids from building and selecting are dropped, so the next checks see the press
    // alone.
    m_notes.clear();
    SentIds();
    FrameSendMsg(button, PT_BUTTON_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{166}));
    // The action notice has to come before the shown notice: the first is raised before the
    // request, the second by the refresh after the selection is cleared.
    EXPECT_EQ(NotesFrom(button),
              (std::vector<uint32_t>{PT_BUTTON_NOTIFY_ACTION, PT_BUTTON_NOTIFY_SHOWN}));
    EXPECT_FALSE(FrameIsEnabled(button)); // until the roster sends a new selection
    PartyCliLockStep(true);
    EXPECT_FALSE(FrameIsShown(button));
    PartyCliLockStep(false);
    EXPECT_TRUE(FrameIsShown(button));
}

// One player counts as 1 and hides the button; the henchman brings the count to 2 and shows it
// without a new button being made.
TEST_F(ButtonTest, LeaveShowsForTwoMembersOrMore) {
    Build(OWN, {3}, true, true);
    const uint32_t leave = Button(PARTY_BUTTON_LEAVE);
    EXPECT_FALSE(FrameIsShown(leave));
    EXPECT_EQ(TipText(leave), std::u16string(TextEncode(39942)));
    PartyCliOnHenchmanAdd(OWN, 40, u"Tess", 0, 0);
    EXPECT_TRUE(FrameIsShown(leave));
    PartyCliLockStep(true);
    EXPECT_FALSE(FrameIsShown(leave));
    // PARTY_BUTTON_TYPES is the first value past the valid types, so creation must stop at the
    // assert.
    EXPECT_DEATH(Button(PARTY_BUTTON_TYPES), "m_type < PARTY_BUTTON_TYPES");
}

TEST_F(ButtonTest, ImageButtonRaisesNineWhenPressed) {
    const uint32_t button = FrameCreate(m_parent, 0x20100, 30, PartyImageButtonProc, 2, nullptr);
    m_notes.clear();
    FrameSendMsg(button, PT_BUTTON_MSG_PRESS, nullptr, nullptr);
    EXPECT_EQ(NotesFrom(button), (std::vector<uint32_t>{PT_BUTTON_NOTIFY_ACTION}));
    EXPECT_EQ(TipText(button), std::u16string(TextEncode(68602)));
}

// Builds two foreign parties that can invite: party 7 with player 17 and party 8 with player 18.
class JoinTest : public PartyTest {
protected:
    void SetUp() override {
        PartyTest::SetUp();
        Place(MISSION_MAP_OUTPOST, 0, 3);
        for (uint32_t party : {7u, 8u})
            Build(party, {10 + party});
    }
    uint32_t Join() {
        m_join = FrameCreate(m_parent, 0x300, 40, PartyJoinProc, 0, nullptr);
        FrameSetRect(m_join, {0, 0}, {200, 300});
        return m_join;
    }
    uint32_t Button(uint32_t code) const { return FrameGetChild(m_join, code); }
    // Returns the parameters of the join panel's shown notices and then drops all notes, so each
    // call reports what happened since the last one.
    std::vector<uintptr_t> JoinNotes() {
        std::vector<uintptr_t> params;
        for (const ctltest::Note& note : m_notes) {
            if (note.child == m_join && note.id == PT_JOIN_NOTIFY_SHOWN)
                params.push_back(note.param1);
        }
        m_notes.clear();
        return params;
    }
    uint32_t m_join = 0;
};

// Invitations arrive before leadership does, so the panel shows itself while its buttons stay
// hidden until the player leads.
TEST_F(JoinTest, ButtonsFollowLeadershipAndTheSelectedInvitation) {
    Build(OWN, {3}, true, false);
    Join();
    Invite(7, false);
    EXPECT_EQ(JoinNotes(), (std::vector<uintptr_t>{1}));
    EXPECT_FALSE(FrameIsShown(Button(PT_JOIN_ACCEPT))); // not the leader
    EXPECT_FALSE(FrameIsShown(Button(PT_JOIN_DECLINE)));
    PartyCliOnLeader(1);
    // The test broadcasts the leader event itself, and the buttons are expected to follow it.
    FrameBroadcastMsg(UI_MSG_PARTY_LEADER, nullptr, nullptr);
    EXPECT_TRUE(FrameIsShown(Button(PT_JOIN_ACCEPT)));
    EXPECT_TRUE(FrameIsEnabled(Button(PT_JOIN_ACCEPT)));
    // Accepting disables both until the next selection.
    SentIds();
    FrameNotify(Button(PT_JOIN_ACCEPT), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{154}));
    EXPECT_FALSE(FrameIsEnabled(Button(PT_JOIN_ACCEPT)));
    EXPECT_FALSE(FrameIsEnabled(Button(PT_JOIN_DECLINE)));
    Invite(8, false);
    Uninvite(7, false); // the roster selects the next invitation
    EXPECT_TRUE(FrameIsEnabled(Button(PT_JOIN_DECLINE)));
    Uninvite(8, false);
    EXPECT_FALSE(FrameIsEnabled(Button(PT_JOIN_ACCEPT)));
    // Removing the last invitation gives a single notice with 0. Nothing in between, the second
    // invitation included, may have raised another.
    EXPECT_EQ(JoinNotes(), (std::vector<uintptr_t>{0}));
}

} // namespace

} // namespace ptbuttons_test
