/*
 * Checks the vote dialog, first through its plain mapping functions and then through a live
 * window. The fixture resets the stored preference and makes a parent; a test opens the window,
 * clicks buttons by child code, then reads back the checked buttons, the preference and the
 * records sent as message 190. A preference meant to affect the opening state has to be set before
 * Make, since the window picks its checked button as it opens.
 */
#include "hv/ui/game/dialog/gmvote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmvote_test {

namespace {

TEST(GmVote, ReasonsMapToTheirButtonsBothWays) {
    // Indexed by reason: reason 0 sits on button 3, reason 5 on button 4. The table is a
    // permutation of 0 to 5, so the inverse lookup is defined for every entry.
    const uint32_t buttons[CHAR_VOTES] = {3, 1, 0, 5, 2, 4};
    for (uint32_t reason = 0; reason < CHAR_VOTES; ++reason) {
        EXPECT_EQ(GmVoteReasonButton(reason), buttons[reason]) << reason;
        EXPECT_EQ(GmVoteButtonReason(buttons[reason]), reason) << reason;
    }
    // Cancel and Vote carry no reason, so the lookup answers CHAR_VOTES, one past the last valid
    // reason.
    EXPECT_EQ(GmVoteButtonReason(GM_VOTE_BTN_CANCEL), CHAR_VOTES);
    EXPECT_EQ(GmVoteButtonReason(GM_VOTE_BTN_VOTE), CHAR_VOTES);
}

TEST(GmVote, AStoredReasonTheWindowCannotOfferShowsAsTwo) {
    struct Case {
        uint32_t stored;
        bool leech;
        uint32_t shown;
    } cases[] = {
        {0, false, 0},
        {3, true, 3},
        {3, false, 2},
        {5, false, 5},
        // Past the reasons: never an index past the buttons, never the sender's assertion.
        {6, true, 2},
        {99, false, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GmVoteShownReason(c.stored, c.leech), c.shown) << c.stored << " " << c.leech;
}

class GmVoteTest : public gmtestkit::GmViewEventContextTest {
protected:
    void SetUp() override {
        GmViewEventContextTest::SetUp();
        m_parent = MakeParent();
        // The preference outlives a window, so it is put back to reason 0 to keep one test's pick
        // out of the next.
        PrefSetValue(PREF_VALUE_VOTE, 0);
    }
    uint32_t Make(uint32_t leech, const char16_t* name) {
        const GmVoteCreate create = {leech, name};
        const uint32_t vote = FrameCreate(m_parent, 0x30, 7, GmVoteProc,
                                          reinterpret_cast<uintptr_t>(&create), u"Vote");
        FrameSetRect(vote, {100, 100}, {520, 560});
        Advance();
        return vote;
    }
    // Returns a list, not a single code, so that two buttons checked at once, or none, fails the
    // comparison. It relies on the reason buttons having the child codes 0 to CHAR_VOTES - 1.
    static std::vector<uint32_t> Checked(uint32_t vote) {
        std::vector<uint32_t> codes;
        for (uint32_t code = 0; code < CHAR_VOTES; ++code)
            if (CtlBtnIsChecked(FrameGetChild(vote, code)))
                codes.push_back(code);
        return codes;
    }
    static void Press(uint32_t vote, uint32_t code) {
        FrameNotify(FrameGetChild(vote, code), CTL_BTN_NOTIFY_CLICK, 0, 0);
    }
    // Message 190 as sent: the name in 32 wide characters, then the reason.
    struct Sent {
        std::u16string name;
        uint32_t reason;
    };
    std::vector<Sent> Votes() {
        std::vector<Sent> votes;
        for (const std::vector<uint8_t>& record : SentChar(190)) {
            Sent sent = {};
            // Reads little-endian pairs up to the first zero or the end of the field. A field
            // filled without a terminator would give 32 characters, which the long-name test would
            // catch.
            for (size_t at = 4; at + 1 < 4 + 2 * GM_VOTE_NAME_CHARS && at + 1 < record.size();
                 at += 2) {
                const char16_t c = char16_t(record[at] | record[at + 1] << 8);
                if (!c)
                    break;
                sent.name.push_back(c);
            }
            const size_t reasonAt = 4 + 2 * GM_VOTE_NAME_CHARS; // the id, the name field
            // With a 32-character field the reason starts at byte 68, so a record under 72 bytes
            // yields ~0u, which matches no reason.
            sent.reason = record.size() >= reasonAt + 4 ? LoadU32(record.data() + reasonAt) : ~0u;
            votes.push_back(sent);
        }
        return votes;
    }
    uint32_t m_parent = 0;
};

TEST_F(GmVoteTest, LeechRefusedOpensOnReasonTwoAndVotesIt) {
    PrefSetValue(PREF_VALUE_VOTE, CHAR_VOTE_LEECH);
    const uint32_t vote = Make(0, u"Olias");
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(vote, GmVoteReasonButton(CHAR_VOTE_LEECH))));
    EXPECT_EQ(Checked(vote), std::vector<uint32_t>{GmVoteReasonButton(2)});
    // The fallback to reason 2 lives in the window alone; opening it must not overwrite the stored
    // choice.
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), CHAR_VOTE_LEECH) << "the preference is kept";
    Press(vote, GM_VOTE_BTN_VOTE);
    const std::vector<Sent> votes = Votes();
    ASSERT_EQ(votes.size(), 1u);
    EXPECT_EQ(votes[0].name, u"Olias");
    EXPECT_EQ(votes[0].reason, 2u) << "the reason the player saw checked";
    EXPECT_FALSE(FrameIsValid(vote));
}

TEST_F(GmVoteTest, PickingAReasonStoresItEvenWhenCancelled) {
    const uint32_t vote = Make(1, u"Olias");
    EXPECT_EQ(Checked(vote), std::vector<uint32_t>{GmVoteReasonButton(0)});
    Press(vote, GmVoteReasonButton(4));
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), 4u);
    EXPECT_EQ(Checked(vote), std::vector<uint32_t>{GmVoteReasonButton(4)});
    Press(vote, GM_VOTE_BTN_CANCEL);
    EXPECT_FALSE(FrameIsValid(vote));
    // The click on a reason stores it at once, so Cancel sends nothing but does not roll the
    // preference back either.
    EXPECT_TRUE(Votes().empty());
    EXPECT_EQ(PrefGetValue(PREF_VALUE_VOTE), 4u);
}

TEST_F(GmVoteTest, AStoredValuePastTheReasonsOpensOnTwo) {
    PrefSetValue(PREF_VALUE_VOTE, 9);
    const uint32_t vote = Make(1, u"Olias");
    EXPECT_EQ(Checked(vote), std::vector<uint32_t>{GmVoteReasonButton(2)});
    Press(vote, GM_VOTE_BTN_VOTE);
    const std::vector<Sent> votes = Votes();
    ASSERT_EQ(votes.size(), 1u);
    EXPECT_EQ(votes[0].reason, 2u);
}

TEST_F(GmVoteTest, ALongNameIsCutToTheMessagesField) {
    const std::u16string longName(40, u'x');
    const uint32_t vote = Make(1, longName.c_str());
    Press(vote, GM_VOTE_BTN_VOTE);
    const std::vector<Sent> votes = Votes();
    ASSERT_EQ(votes.size(), 1u);
    // 40 characters go in and 31 come out, leaving the last of the 32 places for the terminator.
    EXPECT_EQ(votes[0].name, std::u16string(31, u'x'));
}

TEST_F(GmVoteTest, MeasureKeepsRoomForThePictureAndTheWidestRow) {
    const uint32_t vote = Make(1, u"Olias");
    const FramePoint size = FrameMeasure(vote, {0, 0});
    const float g = FrameGetFontHeight(vote);
    // Both bounds are minimums that grow with the font: a height of 16 asks for a width of at
    // least 450 + 8 + 56 = 514 and a height above 80 + 48 = 128.
    EXPECT_GE(size.x, 450 + g / 2 + 56);
    EXPECT_GT(size.y, 80 + 6 * g / 2);
}

} // namespace

} // namespace gmvote_test
