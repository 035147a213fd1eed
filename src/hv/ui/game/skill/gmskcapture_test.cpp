/*
 * Opens the capture dialog with made-up offers and checks what it lists, when Capture is enabled
 * and which requests go out. The fixture gives four skills their ownership and chapter, and Offer
 * opens a dialog on any mix of them. The cases then pick, press, close or broadcast as the player
 * or server would, and read the result from the child frames and the sent messages, where 89 is a
 * capture and 88 a refusal.
 */
#include "hv/ui/game/skill/gmskcapture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constchar.h"
#include "hv/ui/game/controls/gmctlsklist.h"
#include "hv/ui/game/testkit/gmskilltest.h"

namespace gmskcapture_test {

namespace {

using Listed = std::vector<std::pair<uint32_t, uint32_t>>;
// SetUp makes these names true: the first has a copy, the third belongs to a chapter not held, and
// the other two can be captured.
constexpr uint32_t OWNED = 10, FREE = 11, OTHER_CHAPTER = 12, FREE_TOO = 13;
constexpr uint32_t BOSSES[2] = {501, 502};

class GmSkillCaptureTest : public gmskilltest::GmSkillDialogTest {
protected:
    void SetUp() override {
        GmSkillDialogTest::SetUp();
        Row(OWNED, 1, 0);
        Row(FREE, 1, 0);
        Row(FREE_TOO, 2, 0);
        Row(OTHER_CHAPTER, 1, 2); // the account holds chapter 0 only
        CharCliSkillCopiesSet(OWNED, 1);
    }
    // The ids are moved into a member because the create parameter only points at them. BOSSES has
    // two entries, so bossCount may be at most 2.
    uint32_t Offer(std::vector<uint32_t> skills, uint32_t bossCount = 2) {
        m_skills = std::move(skills);
        const GmSkillCaptureCreate create = {0, bossCount, BOSSES, uint32_t(m_skills.size()),
                                             m_skills.data()};
        return Open(GmSkillCaptureProc, create);
    }
    // The dialog numbers its boss items from 0, so probing codes 0 to 7 finds up to eight of them.
    static uint32_t BossCount(uint32_t dialog) {
        uint32_t count = 0;
        for (uint32_t code = 0; code < 8; ++code)
            count += CtlFrameListGetItemFrameId(FrameGetChild(dialog, GM_SKILL_CAPTURE_BOSSES),
                                                code) != 0;
        return count;
    }
    std::vector<uint32_t> m_skills;
};

TEST(GmSkillCapture, StateTextByOfferedAndOwned) {
    struct Case {
        // The first case pins that an empty offer says none offered, although owned is not below
        // offered there either.
        uint32_t offered, owned, text;
    } cases[] = {{0, 0, 867}, {1, 1, 866}, {3, 3, 866}, {3, 2, 865}, {1, 0, 865}};
    for (const Case& c : cases)
        EXPECT_EQ(GmSkillCaptureStateText(c.offered, c.owned), c.text) << c.offered << c.owned;
}

TEST_F(GmSkillCaptureTest, OffersListOwnedSkillsAsOwnedAndSayWhatIsLeft) {
    struct Case {
        std::vector<uint32_t> offered;
        Listed entries;
        uint32_t text;
    } cases[] = {
        {{}, {}, 867},
        {{OWNED}, {{OWNED, 3}}, 866},
        {{OWNED, FREE}, {{OWNED, 3}, {FREE, 0}}, 865},
        // Ids past the skill table are left out, not listed or looked up.
        {{FREE, CONST_SKILLS, 0xFFFFFFFF}, {{FREE, 0}}, 865},
    };
    for (const Case& c : cases) {
        const uint32_t dialog = Offer(c.offered);
        ASSERT_TRUE(FrameIsValid(dialog));
        EXPECT_EQ(Entries(dialog, GM_SKILL_CAPTURE_SKILLS), c.entries);
        EXPECT_EQ(Coded(dialog, GM_SKILL_CAPTURE_TEXT_STATE), std::u16string(TextEncode(c.text)));
        EXPECT_FALSE(Enabled(dialog, GM_SKILL_CAPTURE_BTN_CAPTURE)) << "nothing chosen yet";
        EXPECT_EQ(BossCount(dialog), 2u);
        FrameDestroy(dialog);
    }
}

TEST_F(GmSkillCaptureTest, CaptureNeedsASkillNotOwnedOfAChapterTheAccountHolds) {
    const uint32_t dialog = Offer({OWNED, FREE, OTHER_CHAPTER});
    struct Case {
        uint32_t skill;
        bool enabled, tip;
    } cases[] = {{OWNED, false, false}, {OTHER_CHAPTER, false, true}, {FREE, true, false}};
    for (const Case& c : cases) {
        Pick(dialog, GM_SKILL_CAPTURE_SKILLS, c.skill);
        const uint32_t capture = FrameGetChild(dialog, GM_SKILL_CAPTURE_BTN_CAPTURE);
        EXPECT_EQ(FrameIsEnabled(capture) != 0, c.enabled) << c.skill;
        EXPECT_EQ(FrameHasTooltip(capture) != 0, c.tip) << c.skill;
    }
    // 0x5 has bits 0 and 2 set, so chapter 2 is now held beside chapter 0.
    MissionCliGetContext()->contentMasks[0] = 0x5; // chapter 2 bought meanwhile
    // The new mask alone does not reach the button; it is worked out again when the selection
    // moves from FREE to this skill.
    Pick(dialog, GM_SKILL_CAPTURE_SKILLS, OTHER_CHAPTER);
    EXPECT_TRUE(Enabled(dialog, GM_SKILL_CAPTURE_BTN_CAPTURE));
    EXPECT_FALSE(FrameHasTooltip(FrameGetChild(dialog, GM_SKILL_CAPTURE_BTN_CAPTURE)));
    Press(dialog, GM_SKILL_CAPTURE_BTN_CAPTURE);
    // The capture carries the skill id and nothing else, and no refusal follows when the dialog
    // goes away.
    EXPECT_EQ(Sent(89), (std::vector<std::vector<uint32_t>>{{OTHER_CHAPTER}}));
    EXPECT_TRUE(Sent(88).empty());
    EXPECT_FALSE(FrameIsValid(dialog));
}

// Goes through the three endings without a capture: the Cancel button, a close of the frame, and
// the server's done message.
TEST_F(GmSkillCaptureTest, CancelAndEveryOtherCloseRefuseOnce) {
    uint32_t dialog = Offer({FREE});
    Press(dialog, GM_SKILL_CAPTURE_BTN_CANCEL);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_EQ(Sent(88).size(), 1u);
    dialog = Offer({FREE});
    // This path reaches the dialog as a close query, not as a button click.
    FrameClose(dialog);
    EXPECT_FALSE(FrameIsValid(dialog));
    // One and not two: the refusal from the Cancel button above is no longer in the count.
    EXPECT_EQ(Sent(88).size(), 1u);
    // The server ending the offer closes without a word back.
    dialog = Offer({FREE});
    FrameBroadcastMsg(UI_MSG_CHAR_SKILL_CAPTURE_DONE, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(dialog));
    EXPECT_TRUE(Sent(88).empty());
    EXPECT_TRUE(Sent(89).empty());
}

TEST_F(GmSkillCaptureTest, ASkillGainedMeanwhileShowsAsOwnedAndCannotBeCaptured) {
    const uint32_t dialog = Offer({FREE, FREE_TOO});
    Pick(dialog, GM_SKILL_CAPTURE_SKILLS, FREE);
    ASSERT_TRUE(Enabled(dialog, GM_SKILL_CAPTURE_BTN_CAPTURE));
    // The dialog reads just the first word, the skill id.
    const uint32_t gained[3] = {FREE, 1, 0xFFFFFFFF};
    FrameBroadcastMsg(UI_MSG_CHAR_SKILL_COPY_ADD, gained, nullptr);
    // The entry was removed and added again with new flags, yet it is still listed once and ahead
    // of FREE_TOO.
    EXPECT_EQ(Entries(dialog, GM_SKILL_CAPTURE_SKILLS), (Listed{{FREE, 3}, {FREE_TOO, 0}}));
    // The list moves its selection off the removed entry; Capture follows what it selects.
    EXPECT_EQ(Enabled(dialog, GM_SKILL_CAPTURE_BTN_CAPTURE),
              Selection(dialog, GM_SKILL_CAPTURE_SKILLS).skill == FREE_TOO);
    // An owned skill can still be picked in the list; it is the Capture button that refuses it.
    Pick(dialog, GM_SKILL_CAPTURE_SKILLS, FREE);
    EXPECT_EQ(Selection(dialog, GM_SKILL_CAPTURE_SKILLS).flags, GM_SKILL_ENTRY_OWNED);
    EXPECT_FALSE(Enabled(dialog, GM_SKILL_CAPTURE_BTN_CAPTURE));
    // OWNED is not part of this offer, so gaining another copy must leave both entries alone.
    const uint32_t elsewhere[3] = {OWNED, 2, 0xFFFFFFFF};
    FrameBroadcastMsg(UI_MSG_CHAR_SKILL_COPY_ADD, elsewhere, nullptr);
    EXPECT_EQ(Entries(dialog, GM_SKILL_CAPTURE_SKILLS), (Listed{{FREE, 3}, {FREE_TOO, 0}}));
}

// The boss array is still passed but its count is 0, and a capture must work as usual.
TEST_F(GmSkillCaptureTest, AnOfferWithoutBossesShowsAnEmptyBossList) {
    const uint32_t dialog = Offer({FREE}, 0);
    ASSERT_TRUE(FrameIsValid(dialog));
    EXPECT_EQ(BossCount(dialog), 0u);
    Pick(dialog, GM_SKILL_CAPTURE_SKILLS, FREE);
    Press(dialog, GM_SKILL_CAPTURE_BTN_CAPTURE);
    EXPECT_EQ(Sent(89).size(), 1u);
}

// Covers both titles: 869 for a player with a primary profession only, 868 once a secondary is
// set.
TEST_F(GmSkillCaptureTest, TheListTitleNamesThePlayersProfessions) {
    uint32_t dialog = Offer({FREE});
    const std::u16string primary = TextEncode(ConstCharGetProfessionName(1));
    EXPECT_EQ(Caption(dialog, GM_SKILL_CAPTURE_SKILLS),
              std::u16string(TextEncodeParams(869, TEXT_PARAM_CODED1, primary.c_str(), 0u)));
    EXPECT_EQ(GmCtlSkillListGetAgent(FrameGetChild(dialog, GM_SKILL_CAPTURE_SKILLS)),
              gmskilltest::ME_AGENT);
    // The title is composed when the dialog is created, so the changed professions need a new
    // dialog.
    FrameDestroy(dialog);
    CharCliAppearance look = {};
    // Words 5 and 6 are the primary and secondary profession that the dialog reads, here 1 and 4.
    look.words[5] = 1;
    look.words[6] = 4;
    CharCliPlayerAdd(gmskilltest::ME, gmskilltest::ME_AGENT, look, u"Me");
    dialog = Offer({FREE});
    const std::u16string secondary = TextEncode(ConstCharGetProfessionName(4));
    EXPECT_EQ(Caption(dialog, GM_SKILL_CAPTURE_SKILLS),
              std::u16string(TextEncodeParams(868, TEXT_PARAM_CODED1, primary.c_str(),
                                              TEXT_PARAM_CODED1 + 1, secondary.c_str(), 0u)));
}

} // namespace

} // namespace gmskcapture_test
