/*
 * Drives the unlock skill page through frame messages and checks what it requests, lists, prices
 * and enables. The fixture picks two ordinary skills and a dearer one from the skill table and
 * sets global client state such as the player's profession and points. A test sets the profession
 * before Open, because the page reads it at creation. After Open, Lists plays the server's answer
 * and Select plays a choice in the list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/rtl/bytes.h"
#include "hv/account/cli/acctcliint.h"
#include "hv/char/cli/charcliint.h"
#include "hv/const/constchar.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/game/testkit/vntestkit.h"

namespace vnunlockskill_test {

namespace {

// Repeats codes of the page, whose own enum is local to its source file, so the two have to be
// kept equal.
enum : uint32_t {
    US_BTN_UNLOCK = 1,
    US_DIALOG = 3,
    US_LIST = 4,
    US_PRICE = 6,
    US_FIRST_PROFESSION = 8,
};
constexpr uint32_t PLAYER_ID = 7;

class VnUnlockSkillTest : public vntest::VnTest {
public:
    void SetUp() override {
        VnTest::SetUp();
        MissionCliGetContext()->playerId = PLAYER_ID;
        // Plain skills without a counterpart: two ordinary ones and one of the dearer kind.
        for (uint32_t skill = 1; skill < SKILLS; ++skill) {
            const ConstSkillRow* row = ConstSkillGet(skill);
            // Without a counterpart the listed id, the requested id and the skill itself are the
            // same, so the tests can compare them directly.
            if (row->words[CONST_SKILL_WORD_COUNTERPART] != SKILLS)
                continue;
            if (row->words[CONST_SKILL_WORD_FLAGS] & 4) {
                if (!m_elite)
                    m_elite = skill;
            } else if (m_plain.size() < 2) {
                m_plain.push_back(skill);
            }
        }
        ASSERT_EQ(m_plain.size(), 2u);
        ASSERT_TRUE(m_elite);
    }
    void TearDown() override {
        // The contexts are global and would carry over into the next test.
        AccountCliGetContext()->features.clear();
        MissionCliGetContext()->playerId = 0;
        CharCliCtx().players.clear();
        VnTest::TearDown();
    }
    static void Profession(uint32_t profession) {
        CharCliPlayerSetName(PLAYER_ID, u"Me");
        CharCliCtx().players[PLAYER_ID].appearance.words[5] = profession;
    }
    // The value is stored before the broadcast, because the page asks about affordability while
    // handling it. The message carries the stat number 11 as its argument, not a pointer to it.
    static void Points(uint32_t points) {
        CharCliCtx().stat[11][1] = points;
        FrameBroadcastMsg(UI_MSG_CHAR_STAT, reinterpret_cast<const void*>(uintptr_t(11)), nullptr);
    }
    uint32_t Open() {
        VnTabDesc desc = Desc(CHAR_TRANSACTION_UNLOCK_SKILL);
        m_page = FrameCreate(m_parent, 0, 0, VnUnlockSkillProc, reinterpret_cast<uintptr_t>(&desc),
                             nullptr);
        return m_page;
    }
    // The default kind 16 is the unlock skill service; another value stands for an answer the page
    // has to ignore.
    static void Lists(std::vector<uint32_t> first, std::vector<uint32_t> second,
                      uint32_t kind = 16) {
        const CharCliIntListsEvent lists = {kind, uint32_t(first.size()), first.data(),
                                            uint32_t(second.size()), second.data()};
        FrameBroadcastMsg(UI_MSG_CHAR_SKILL_LISTS, &lists, nullptr);
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_page, code); }
    vntest::SkillList& List() const { return vntest::R().skillLists[Child(US_LIST)]; }
    void Select(uint32_t skill) const {
        // Set before the notice, since the page reacts to it by asking the list for its selection.
        List().selected = skill;
        FrameNotify(Child(US_LIST), VN_SKILLLIST_NOTIFY_SELECTION, 0, 0);
    }
    bool Enabled() const { return FrameIsEnabled(Child(US_BTN_UNLOCK)) != 0; }
    std::u16string PriceText() const {
        std::u16string text;
        CtlTextGetCodedText(FrameGetChild(Child(US_PRICE), 0), &text);
        return text;
    }
    std::vector<uint32_t> Dialogs() {
        std::vector<uint32_t> values;
        for (const auto& r : SentChar(57))
            values.push_back(LoadU32(&r[4]));
        return values;
    }
    uint32_t m_page = 0;
    std::vector<uint32_t> m_plain;
    uint32_t m_elite = 0;
};

TEST_F(VnUnlockSkillTest, AProfessionIsAskedForAndTitlesTheList) {
    Profession(3);
    ASSERT_TRUE(Open());
    EXPECT_TRUE(Dialogs().empty()) << "nothing asked at creation";
    // Index 2 is child code 10, the button for profession 3.
    EXPECT_TRUE(CtlBtnIsChecked(Child(US_FIRST_PROFESSION + 2))) << "the own profession";
    const std::u16string three = TextEncode(ConstCharGetProfessionName(3));
    EXPECT_EQ(List().title, TextEncodeParams(58902, TEXT_PARAM_CODED1, three.c_str(), 0u));
    Lists({}, {m_plain[0]});
    Select(m_plain[0]);
    EXPECT_TRUE(FrameIsShown(Child(US_PRICE)));

    FrameNotify(Child(US_FIRST_PROFESSION + 8), CTL_BTN_NOTIFY_CHECKED, 0, 0); // profession 10
    EXPECT_EQ(Dialogs(), std::vector<uint32_t>{0x100A0000});
    EXPECT_TRUE(List().entries.empty());
    EXPECT_FALSE(FrameIsShown(Child(US_PRICE)));
    const std::u16string ten = TextEncode(ConstCharGetProfessionName(10));
    EXPECT_EQ(List().title, TextEncodeParams(58902, TEXT_PARAM_CODED1, ten.c_str(), 0u));
}

TEST_F(VnUnlockSkillTest, PricesByKindAndTheUnlockedOnesCannotBeBought) {
    Profession(1);
    Points(1000);
    ASSERT_TRUE(Open());
    // The first list is the unlocked one and gets flags 5; the second gets 0. SKILLS and SKILLS +
    // 5 try the bound itself and a value beyond it.
    Lists({m_plain[1]}, {m_plain[0], m_elite, SKILLS, SKILLS + 5});
    const std::vector<std::pair<uint32_t, uint32_t>> listed = {
        {m_plain[1], 5}, {m_plain[0], 0}, {m_elite, 0}};
    EXPECT_EQ(List().entries, listed) << "ids past the table are not listed";
    Lists({m_plain[0]}, {}, 15);
    EXPECT_EQ(List().entries, listed) << "another service's lists";

    Select(m_plain[1]);
    EXPECT_FALSE(FrameIsShown(Child(US_PRICE)));
    EXPECT_FALSE(Enabled());
    // Exactly 1000 points are enough for an ordinary skill.
    Select(m_plain[0]);
    EXPECT_TRUE(FrameIsShown(Child(US_PRICE)));
    EXPECT_EQ(PriceText(), TextEncodeParams(1081, TEXT_PARAM_NUM1, 1000u, 0u));
    EXPECT_TRUE(Enabled());
    Select(m_elite);
    EXPECT_EQ(PriceText(), TextEncodeParams(1081, TEXT_PARAM_NUM1, 3000u, 0u));
    EXPECT_FALSE(Enabled()) << "3000 points needed";
    // A free unlock of the dearer kind pays for it.
    AccountCliGetContext()->features = {{3, 2, 1}};
    FrameBroadcastMsg(UI_MSG_ACCOUNT_FEATURE, nullptr, nullptr);
    EXPECT_TRUE(Enabled());
    // The free unlock of the dearer kind is still held but does not pay for an ordinary skill, and
    // 999 points are one short.
    Select(m_plain[0]);
    Points(999);
    EXPECT_FALSE(Enabled());
}

TEST_F(VnUnlockSkillTest, AnUnlockIsOneRequestAndTheUnlockedSkillIsMarked) {
    Profession(1);
    Points(5000);
    ASSERT_TRUE(Open());
    Lists({}, {m_plain[0], m_plain[1]});
    Select(m_plain[0]);
    FrameNotify(Child(US_BTN_UNLOCK), CTL_BTN_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(Dialogs(), std::vector<uint32_t>{0x10000000 + m_plain[0]});
    EXPECT_FALSE(Enabled());
    const uint32_t failed[2] = {16, 3};
    // A failed result ends the pending request, so the button is enabled again and the second
    // click is allowed.
    FrameBroadcastMsg(UI_MSG_CHAR_VENDOR_RESULT, failed, nullptr);
    EXPECT_TRUE(Child(US_DIALOG));
    EXPECT_TRUE(Enabled());
    FrameNotify(Child(US_BTN_UNLOCK), CTL_BTN_NOTIFY_CLICK, 0, 0);
    // Takes the sounds made so far, so the comparison below sees just the one of the close
    // message.
    Sounds();
    const uint32_t done[1] = {16};
    FrameBroadcastMsg(UI_MSG_CHAR_VENDOR_CLOSE, done, nullptr);
    EXPECT_EQ(Sounds(), std::vector<uint32_t>{144759});
    const uint32_t unlocked[2] = {m_plain[0], 0};
    FrameBroadcastMsg(UI_MSG_SKILL_UNLOCKED, unlocked, nullptr);
    // The entry was removed and added again, so it now stands last, with flags 5 in place of 0.
    EXPECT_EQ(List().entries.back(), std::make_pair(m_plain[0], 5u));
    Select(m_plain[0]);
    EXPECT_FALSE(FrameIsShown(Child(US_PRICE)));
    EXPECT_FALSE(Enabled());
}

TEST_F(VnUnlockSkillTest, AProfessionPastTheTableChecksNothingAndGivesNoTitle) {
    // Fails without the check: the title reads the profession-name table past its end.
    Profession(11);
    ASSERT_TRUE(Open());
    EXPECT_TRUE(List().title.empty());
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_FALSE(CtlBtnIsChecked(Child(US_FIRST_PROFESSION + i))) << i;
}

} // namespace

} // namespace vnunlockskill_test
