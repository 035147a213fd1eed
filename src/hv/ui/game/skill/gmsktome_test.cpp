/*
 * Checks which skills a tome lists, what Learn sends, how refills treat the selection and when the
 * dialog closes by itself. The fixture writes a few skill rows, unlocks part of them and puts the
 * tome into the item client's table; the tests drive the dialog by picks, presses and broadcast
 * events. Client state is changed before its event is broadcast, because the refill reads the
 * state.
 */
#include "hv/ui/game/skill/gmsktome.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/rtl/bytes.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/item/cli/itemclitest.h"
#include "hv/ui/game/testkit/gmskilltest.h"

namespace gmsktome_test {

namespace {

using Listed = std::vector<std::pair<uint32_t, uint32_t>>;
using gmskilltest::ME_AGENT;
constexpr uint32_t TOME = 9;
// Skills of profession 2 unless the name says otherwise.
constexpr uint32_t PLAIN = 40, PLAIN_OWNED = 41, ELITE = 42, OTHER_PROFESSION = 43,
                   OTHER_CHAPTER = 44, LOCKED = 45, ELITE_TOO = 46;

class GmSkillTomeTest : public gmskilltest::GmSkillDialogTest {
protected:
    void SetUp() override {
        GmSkillDialogTest::SetUp();
        Row(PLAIN, 2, 0);
        Row(PLAIN_OWNED, 2, 0);
        Row(ELITE, 2, 0, true);
        Row(ELITE_TOO, 2, 0, true);
        Row(OTHER_PROFESSION, 3, 0);
        Row(OTHER_CHAPTER, 2, 3);
        Row(LOCKED, 2, 0);
        // LOCKED and ELITE_TOO are left out: the first must not be listed, and the second is
        // unlocked later to cause a refill.
        for (uint32_t skill : {PLAIN, PLAIN_OWNED, ELITE, OTHER_PROFESSION, OTHER_CHAPTER})
            Unlock(skill);
        CharCliSkillCopiesSet(PLAIN_OWNED, 1);
        // The tome lies in the player's inventory.
        auto item = std::make_unique<ItemCliItem>();
        item->id = TOME;
        item->quantity = 1;
        ItemCliCtx().items.resize(TOME + 1);
        ItemCliCtx().items[TOME] = std::move(item);
    }
    uint32_t Make(uint32_t profession, uint32_t elite) {
        const GmSkillTomeCreate create = {TOME, profession, elite};
        return Open(GmSkillTomeProc, create);
    }
};

// The second number of an entry is its flags: 0 for a skill not owned, 3 for an owned one.
// OTHER_CHAPTER matches profession 2 but appears in no case, and profession 4 gives an empty list.
TEST_F(GmSkillTomeTest, TheTomeTeachesUnlockedSkillsOfItsProfessionKindAndContent) {
    struct Case {
        uint32_t profession, elite;
        Listed entries;
    } cases[] = {
        {2, 0, {{PLAIN, 0}, {PLAIN_OWNED, 3}}},
        {2, 1, {{ELITE, 0}}},
        {3, 0, {{OTHER_PROFESSION, 0}}},
        {4, 0, {}},
    };
    for (const Case& c : cases) {
        const uint32_t dialog = Make(c.profession, c.elite);
        EXPECT_EQ(Entries(dialog, GM_SKILL_TOME_SKILLS), c.entries) << c.profession << c.elite;
        EXPECT_FALSE(Enabled(dialog, GM_SKILL_TOME_BTN_LEARN));
        FrameDestroy(dialog);
    }
}

TEST_F(GmSkillTomeTest, LearnSendsTheTomeAndTheChosenSkill) {
    const uint32_t dialog = Make(2, 0);
    Pick(dialog, GM_SKILL_TOME_SKILLS, PLAIN_OWNED);
    EXPECT_FALSE(Enabled(dialog, GM_SKILL_TOME_BTN_LEARN)) << "already known";
    Pick(dialog, GM_SKILL_TOME_SKILLS, PLAIN);
    EXPECT_TRUE(Enabled(dialog, GM_SKILL_TOME_BTN_LEARN));
    // The item client's messages go out on a link of their own here.
    m_charLink.reset();
    // Opened only after the character link is released; the fixture gets a new character link once
    // this one is closed.
    TestMsgLink* link = ItemCliOpenTestLink();
    Press(dialog, GM_SKILL_TOME_BTN_LEARN);
    std::vector<std::vector<uint32_t>> sent;
    // A record is read as three 32-bit words at offsets 0, 4 and 8: 107, the tome and the skill.
    for (const std::vector<uint8_t>& record : link->Captured())
        sent.push_back(
            {LoadU32(record.data()), LoadU32(record.data() + 4), LoadU32(record.data() + 8)});
    ItemCliCloseTestLink(link);
    m_charLink = std::make_unique<charclitest::TestCharLink>();
    EXPECT_EQ(sent, (std::vector<std::vector<uint32_t>>{{107, TOME, PLAIN}}));
    EXPECT_FALSE(FrameIsValid(dialog));
}

TEST_F(GmSkillTomeTest, ChangesOfSkillsRefillAndKeepTheSelection) {
    const uint32_t dialog = Make(2, 1);
    Pick(dialog, GM_SKILL_TOME_SKILLS, ELITE);
    Unlock(ELITE_TOO);
    const uint32_t unlocked[2] = {ELITE_TOO, 0};
    // The dialog finds ELITE_TOO in the unlock bits set just before, and ELITE must still be
    // selected after the list was cleared and filled.
    FrameBroadcastMsg(UI_MSG_SKILL_UNLOCKED, unlocked, nullptr);
    EXPECT_EQ(Entries(dialog, GM_SKILL_TOME_SKILLS), (Listed{{ELITE, 0}, {ELITE_TOO, 0}}));
    EXPECT_EQ(Selection(dialog, GM_SKILL_TOME_SKILLS).skill, ELITE);
    // Learnt meanwhile: still listed, now owned, and Learn goes off.
    CharCliSkillCopiesSet(ELITE, 1);
    const uint32_t gained[3] = {ELITE, 1, 0xFFFFFFFF};
    FrameBroadcastMsg(UI_MSG_CHAR_SKILL_COPY_ADD, gained, nullptr);
    EXPECT_EQ(Entries(dialog, GM_SKILL_TOME_SKILLS), (Listed{{ELITE, 3}, {ELITE_TOO, 0}}));
    // The selected skill did not change, only its flags from 0 to 3, so the refill has to bring
    // the button up to date.
    EXPECT_FALSE(Enabled(dialog, GM_SKILL_TOME_BTN_LEARN));
}

// The tome is of profession 2. Having it first or second in the record keeps the dialog; the last
// case has it in neither place.
TEST_F(GmSkillTomeTest, TheDialogClosesWhenTheTomeOrItsProfessionGoes) {
    struct Case {
        uint32_t event;
        std::vector<uint32_t> record;
        bool closes;
    } cases[] = {
        {ITEM_EVENT_UNPLACED, {1, TOME + 1, 0, 0}, false},
        {ITEM_EVENT_UNPLACED, {1, TOME, 0, 0}, true},
        {UI_MSG_CHAR_PROFESSION, {ME_AGENT, 2, 5}, false},
        {UI_MSG_CHAR_PROFESSION, {ME_AGENT, 5, 2}, false},
        {UI_MSG_CHAR_PROFESSION, {ME_AGENT + 1, 5, 6}, false}, // a hero's professions
        {UI_MSG_CHAR_PROFESSION, {ME_AGENT, 5, 6}, true},
    };
    for (const Case& c : cases) {
        const uint32_t dialog = Make(2, 0);
        FrameBroadcastMsg(c.event, c.record.data(), nullptr);
        EXPECT_EQ(!FrameIsValid(dialog), c.closes) << c.event << " " << c.record[1];
        // A dialog that stayed open is removed so that the next case starts with its own.
        if (FrameIsValid(dialog))
            FrameDestroy(dialog);
    }
}

} // namespace

} // namespace gmsktome_test
