/*
 * Drives the learn skill page through frame messages and checks its button, list entries, sounds
 * and outgoing dialog values. The fixture writes points and known skills straight into the
 * character client's state, then opens the page on a list of skill and flag pairs. Most tests use
 * a recording skill list whose selection they set themselves; one installs the game's own list
 * control to check that both sides agree on the messages. State that OnCreate reads, such as known
 * skills and the installed procs, has to be set before Open.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/rtl/bytes.h"
#include "hv/char/cli/charcliint.h"
#include "hv/const/constskill.h"
#include "hv/ui/game/controls/gmctlsklist.h"
#include "hv/ui/game/testkit/vntestkit.h"

namespace vnlearnskill_test {

namespace {

// Repeats the page's child codes, which are local to its source, so the two must change together.
enum : uint32_t {
    BTN_ACCEPT = 0,
    DIALOG = 2,
    LIST = 3,
};
constexpr uint32_t KNOWN = 3;

class VnLearnSkillTest : public vntest::VnTest {
public:
    // Repeating skills are passed over because the page does not mark them known, and skills with
    // a counterpart because they could be listed under another id. Skill 3 is out because the page
    // does not re-mark it when learned, and 0 because it means no selection.
    void SetUp() override {
        VnTest::SetUp();
        // Three ordinary skills that may stand once on a bar.
        for (uint32_t skill = 1; m_skills.size() < 3 && skill < SKILLS; ++skill)
            if (!(ConstSkillGet(skill)->words[CONST_SKILL_WORD_FLAGS] & CONST_SKILL_FLAG_REPEATS) &&
                ConstSkillGet(skill)->words[CONST_SKILL_WORD_COUNTERPART] == SKILLS && skill != 3)
                m_skills.push_back(skill);
        ASSERT_EQ(m_skills.size(), 3u);
    }
    // Writes the stats without sending a message, so an open page notices only at its next
    // UpdateButton.
    static void Points(uint32_t unspent, uint32_t total) {
        CharCliCtx().stat[13][1] = unspent;
        CharCliCtx().stat[14][1] = total;
    }
    // One bit per skill in 32-bit words: skill 70 is bit 6 of word 2, which needs three words.
    static void Know(uint32_t skill) {
        auto& bits = CharCliCtx().skillInventoryBits;
        if (bits.size() <= skill / 32)
            bits.resize(skill / 32 + 1);
        bits[skill / 32] |= 1u << (skill % 32);
    }
    uint32_t Open(std::vector<uint32_t> pairs) {
        VnTabDesc desc = Desc(CHAR_TRANSACTION_LEARN_SKILL, std::move(pairs));
        // The page counts pairs, not words: six words make a count of 3.
        desc.count /= 2;
        m_page = FrameCreate(m_parent, 0, 0, VnLearnSkillProc, reinterpret_cast<uintptr_t>(&desc),
                             u"LearnSkill");
        return m_page;
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    vntest::SkillList& List() const { return vntest::R().skillLists[Child(LIST)]; }
    // The selection is set first, because the page reads it back while handling the notification.
    void Select(uint32_t skill) const {
        List().selected = skill;
        FrameNotify(Child(LIST), VN_SKILLLIST_NOTIFY_SELECTION, 0, 0);
    }
    bool Enabled() const { return FrameIsEnabled(Child(BTN_ACCEPT)) != 0; }
    void Press() const { FrameNotify(Child(BTN_ACCEPT), CTL_BTN_NOTIFY_CLICK, 0, 0); }
    // Returns every recorded value, so comparing with a one-element vector also proves that no
    // second request went out.
    std::vector<uint32_t> Dialogs() {
        std::vector<uint32_t> values;
        for (const auto& r : SentChar(57))
            values.push_back(LoadU32(&r[4]));
        return values;
    }
    uint32_t m_page = 0;
    std::vector<uint32_t> m_skills;
};

// Each gold value is the exact price after that many points spent: it enables Accept, and one less
// disables it. The price reaches 1000 at 20 spent and is the same at 21 and 500.
TEST_F(VnLearnSkillTest, TheCostFollowsThePointsSpent) {
    struct Case {
        uint32_t spent, gold;
    } cases[] = {{0, 50}, {1, 60}, {20, 1000}, {21, 1000}, {500, 1000}};
    for (const Case& c : cases) {
        // One point stays unspent, so for 20 spent the total is 21 and the page computes 21 - 1 =
        // 20.
        Points(1, 1 + c.spent);
        SetGold(c.gold);
        ASSERT_TRUE(Open({m_skills[0], 0}));
        Select(m_skills[0]);
        EXPECT_TRUE(Enabled()) << c.spent;
        SetGold(c.gold - 1);
        EXPECT_FALSE(Enabled()) << c.spent;
        // The next case opens its page under the same parent and code.
        FrameDestroy(m_page);
    }
}

TEST_F(VnLearnSkillTest, AcceptNeedsASkillNotKnownAPointAndTheGold) {
    Know(m_skills[1]);
    Points(0, 0);
    SetGold(1000);
    ASSERT_TRUE(Open({m_skills[0], 0, m_skills[1], 1, SKILLS, 0}));
    // The second skill is both known and flagged by its pair, giving 3 | 4 = 7.
    const std::vector<std::pair<uint32_t, uint32_t>> listed = {{m_skills[0], 0},
                                                               {m_skills[1], KNOWN | 4}};
    EXPECT_EQ(List().entries, listed) << "a skill past the table is not listed";
    EXPECT_FALSE(Enabled()) << "nothing selected";
    Select(m_skills[0]);
    EXPECT_FALSE(Enabled()) << "no unspent point";
    Points(1, 1);
    // The stat number travels in the pointer argument itself. The broadcast is needed because
    // Points alone tells the page nothing.
    const uintptr_t stat = 13;
    FrameBroadcastMsg(UI_MSG_CHAR_STAT, reinterpret_cast<const void*>(stat), nullptr);
    EXPECT_TRUE(Enabled());
    Select(m_skills[1]);
    EXPECT_FALSE(Enabled()) << "known";
}

TEST_F(VnLearnSkillTest, ALearnedSkillIsMarkedKnownAndEndsTheRequest) {
    Points(1, 1);
    SetGold(1000);
    ASSERT_TRUE(Open({m_skills[0], 0, m_skills[1], 0, m_skills[2], 0}));
    Select(m_skills[0]);
    Press();
    EXPECT_EQ(Dialogs(), std::vector<uint32_t>{m_skills[0] | 0x0A000000});
    EXPECT_FALSE(Enabled());
    // A different, unknown skill is selected, so only the pending request can be holding the
    // button back.
    Select(m_skills[2]);
    EXPECT_FALSE(Enabled()) << "one request at a time";
    // Another skill learned elsewhere is marked, the request still waits.
    const uint32_t other[3] = {m_skills[1], 1, ~0u};
    FrameBroadcastMsg(UI_MSG_CHAR_SKILL_COPY_ADD, other, nullptr);
    // The page removes and re-adds a learned skill, which puts it last.
    EXPECT_EQ(List().entries.back(), std::make_pair(m_skills[1], KNOWN));
    // The id differs from the one asked for, so there is no sound yet.
    EXPECT_TRUE(Sounds().empty());
    const uint32_t learned[3] = {m_skills[0], 1, ~0u};
    FrameBroadcastMsg(UI_MSG_CHAR_SKILL_COPY_ADD, learned, nullptr);
    EXPECT_EQ(List().entries.back(), std::make_pair(m_skills[0], KNOWN));
    EXPECT_EQ(Sounds(), std::vector<uint32_t>{144759});
    // The selection is still the third skill, and the pending request has just been cleared.
    EXPECT_TRUE(Enabled()) << "the selected skill is still to learn";
    // A skill id past the table is ignored.
    const uint32_t bad[3] = {SKILLS, 1, ~0u};
    FrameBroadcastMsg(UI_MSG_CHAR_SKILL_COPY_ADD, bad, nullptr);
}

// The page on the game's own skill list, as the game view installs it.
TEST_F(VnLearnSkillTest, OnTheGamesSkillListALearnedSkillStaysListedOnceAndSelectingEnables) {
    VnGameProcs procs = {vntest::RecordTip, vntest::RecordGold, vntest::RecordSelection,
                         vntest::RecordTip, GmCtlSkillListProc, vntest::RecordSound};
    // Has to come before Open, since the page picks its list control while being created.
    VnInstallGameProcs(&procs);
    Points(1, 1);
    SetGold(1000);
    ASSERT_TRUE(Open({m_skills[0], 0, m_skills[1], 0}));
    const uint32_t list = Child(LIST);
    ASSERT_TRUE(list);
    const auto copies = [list](uint32_t skill) {
        const GmCtlSkillListEntry entry = {skill, 0};
        uint32_t count = 0;
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COUNT_COPIES, &entry, &count);
        return count;
    };
    EXPECT_EQ(copies(m_skills[0]), 1u);
    EXPECT_EQ(copies(m_skills[1]), 1u);
    EXPECT_EQ(copies(m_skills[2]), 0u);

    EXPECT_FALSE(Enabled());
    // Selects through the control itself, not the Select helper, so the notification to the page
    // must come from the list.
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL,
                 reinterpret_cast<const void*>(uintptr_t(m_skills[0])), nullptr);
    EXPECT_TRUE(Enabled()) << "the list's selection reaches the page";
    Press();
    EXPECT_EQ(Dialogs(), std::vector<uint32_t>{m_skills[0] | 0x0A000000});
    const uint32_t learned[3] = {m_skills[0], 1, ~0u};
    FrameBroadcastMsg(UI_MSG_CHAR_SKILL_COPY_ADD, learned, nullptr);
    EXPECT_EQ(copies(m_skills[0]), 1u) << "replaced, not added twice";
    GmCtlSkillListEntry selected = {};
    // Selects the replaced entry again, so that its new flags can be read back.
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL,
                 reinterpret_cast<const void*>(uintptr_t(m_skills[0])), nullptr);
    FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selected);
    EXPECT_EQ(selected.skill, m_skills[0]);
    EXPECT_EQ(selected.flags, KNOWN) << "listed as known";
    EXPECT_FALSE(Enabled()) << "a known skill cannot be learned";
}

TEST_F(VnLearnSkillTest, AFailureEndsTheRequestAndAProfessionChangeCloses) {
    Points(1, 1);
    SetGold(1000);
    ASSERT_TRUE(Open({m_skills[0], 0}));
    Select(m_skills[0]);
    Press();
    // The service comes first, then the error code; the page ignores results whose first word
    // names another service.
    const uint32_t failure[2] = {CHAR_TRANSACTION_LEARN_SKILL, 3};
    FrameBroadcastMsg(UI_MSG_CHAR_VENDOR_RESULT, failure, nullptr);
    EXPECT_TRUE(Child(DIALOG));
    // The failure cleared the pending request while the selection, point and gold remain, so the
    // skill can be asked for again.
    EXPECT_TRUE(Enabled());
    // Takes the notes gathered so far, so that only the close is counted below.
    Notes();
    // The first word must be the controlled agent, or the page stays open.
    const uint32_t profession[3] = {CharCliAgentGetControlled(), 2, 0};
    FrameBroadcastMsg(UI_MSG_CHAR_PROFESSION, profession, nullptr);
    const std::vector<vntest::Note> notes = Notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].id, VN_PAGE_NOTIFY_CLOSE);
}

} // namespace

} // namespace vnlearnskill_test
