// Test kit of the skill dialogs (capture, placement, tome): a controlled character, a skill table
// of the test's own rows, the account's content mask and unlocked skills, and the skill lists
// the dialogs fill as the tests read them.
//   GmSkillDialogTest   fixture: player ME with agent ME_AGENT (professions in its appearance),
//                       a living controlled character, a parent frame
//   Row(skill, ...)     sets a skill's profession, chapter and elite flag
//   Open(proc, create)  the dialog under the parent, laid out
//   List(dialog, code)  the skill list child as the test sees it (null: none)
//   Pick(dialog, code, skill) selects a skill as a click would and tells the dialog
//   Press(dialog, code) a button's click
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "hv/account/cli/acctcliint.h"
#include "hv/char/cli/charclichar.h"
#include "hv/char/cli/charcliint.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/game/gmabsent.h"
#include "hv/ui/game/testkit/gmtestkit.h"

namespace gmskilltest {

constexpr uint32_t ME = 3, ME_AGENT = 40;

class GmSkillDialogTest : public gmtestkit::GmViewEventContextTest {
protected:
    void SetUp() override {
        GmViewEventContextTest::SetUp();
        m_rows.assign(CONST_SKILLS, ConstSkillRow{});
        for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill)
            m_rows[skill].words[CONST_SKILL_WORD_ID] = skill;
        ConstSkillSetRowsForTest(m_rows.data());
        AccountCliResetForTest();
        MissionCliGetContext()->playerId = ME;
        MissionCliGetContext()->contentMasks[0] = 0x1; // chapter 0 only
        MissionCliGetContext()->contentMasks[2] = 0;
        CharCliAppearance look = {};
        look.words[5] = 1; // primary profession
        CharCliPlayerAdd(ME, ME_AGENT, look, u"Me");
        m_controlled = std::make_unique<CharCliChar>(ME_AGENT, CHAR_CLASS_PLAYER_BASE + 1);
        CharCliCtx().playerControlledChar = m_controlled.get();
        m_parent = MakeParent();
    }
    void TearDown() override {
        CharCliCtx().playerControlledChar = nullptr;
        ConstSkillSetRowsForTest(nullptr);
        GmViewEventContextTest::TearDown();
    }
    void Row(uint32_t skill, uint32_t profession, uint32_t chapter, bool elite = false) {
        ConstSkillRow& row = m_rows[skill];
        row.words[CONST_SKILL_WORD_CHAPTER] = chapter;
        row.words[CONST_SKILL_WORD_FLAGS] = elite ? CONST_SKILL_FLAG_ELITE : 0;
        row.words[CONST_SKILL_BYTE_PROFESSION / 4] = profession;
    }
    static void Unlock(uint32_t skill) {
        AccountCliBitSet(&AccountCliGetContext()->skillUnlocks, skill, true);
    }
    template <class Create> uint32_t Open(FrameProc proc, const Create& create) {
        const uint32_t dialog =
            FrameCreate(m_parent, 0x30, 43, proc, reinterpret_cast<uintptr_t>(&create), nullptr);
        if (FrameIsValid(dialog))
            FrameSetRect(dialog, {100, 100}, {400, 420});
        Advance();
        return dialog;
    }
    static const GmAbsentSkillList* List(uint32_t dialog, uint32_t code) {
        return GmAbsentSkillListGet(FrameGetChild(dialog, code));
    }
    static std::vector<std::pair<uint32_t, uint32_t>> Entries(uint32_t dialog, uint32_t code) {
        const GmAbsentSkillList* list = List(dialog, code);
        return list ? list->entries : std::vector<std::pair<uint32_t, uint32_t>>{};
    }
    static void Pick(uint32_t dialog, uint32_t code, uint32_t skill) {
        const uint32_t list = FrameGetChild(dialog, code);
        FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_SELECT,
                     reinterpret_cast<const void*>(uintptr_t(skill)), nullptr);
        FrameNotify(list, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, 0, 0);
    }
    static void Press(uint32_t dialog, uint32_t code) {
        FrameNotify(FrameGetChild(dialog, code), CTL_BTN_NOTIFY_CLICK, 0, 0);
    }
    static bool Enabled(uint32_t dialog, uint32_t code) {
        return FrameIsEnabled(FrameGetChild(dialog, code)) != 0;
    }
    static std::u16string Coded(uint32_t dialog, uint32_t code) {
        std::u16string text;
        CtlTextMlGetCodedText(FrameGetChild(dialog, code), &text);
        return text;
    }
    // The words after the id of each record sent with this id.
    std::vector<std::vector<uint32_t>> Sent(uint32_t id) { return SentCharWords(id); }

    std::vector<ConstSkillRow> m_rows;
    std::unique_ptr<CharCliChar> m_controlled;
    uint32_t m_parent = 0;
};

} // namespace gmskilltest
