// Test kit of the skill dialogs (capture, placement, tome): a controlled character, a skill table
// of the test's own rows, the account's content mask and unlocked skills, and the skill lists
// the dialogs fill as the tests read them.
//   GmSkillDialogTest   fixture: player ME with agent ME_AGENT (professions in its appearance),
//                       a living controlled character, a parent frame
//   Row(skill, ...)     sets a skill's profession, chapter and elite flag
//   Open(proc, create)  the dialog under the parent, laid out
//   Entries(dialog, code) the skill list child's entries {skill, flags}, ordered by skill
//   Selection(dialog, code) its selected entry; Caption(dialog, code) its caption
//   Pick(dialog, code, skill) presses the skill's entry in the list, as a click would
//   Press(dialog, code) a button's click
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/frame/frrelation.h"
#include "hv/account/cli/acctcliint.h"
#include "hv/char/cli/charclichar.h"
#include "hv/char/cli/charcliint.h"
#include "hv/const/constskill.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/ui/game/controls/gmctlsklist.h"
#include "hv/ui/game/controls/gmctlsklistgroup.h"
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
    static std::vector<uint32_t> Groups(uint32_t list) {
        const uint32_t page = CtlViewGetPage(FrameGetChild(list, GM_CTL_SKILL_LIST_GROUPS));
        std::vector<uint32_t> groups;
        for (uint32_t group = FrameGetRelation(page, FRAME_REL_FIRST_CHILD, 0); group;
             group = FrameGetRelation(page, FRAME_REL_NEXT, group))
            groups.push_back(group);
        return groups;
    }
    static std::vector<std::pair<uint32_t, uint32_t>> Entries(uint32_t dialog, uint32_t code) {
        std::vector<GmCtlSkillListEntry> entries;
        for (uint32_t group : Groups(FrameGetChild(dialog, code)))
            FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_ENTRIES, nullptr, &entries);
        std::vector<std::pair<uint32_t, uint32_t>> listed;
        for (const GmCtlSkillListEntry& entry : entries)
            listed.emplace_back(entry.skill, entry.flags);
        std::sort(listed.begin(), listed.end());
        return listed;
    }
    static GmCtlSkillListEntry Selection(uint32_t dialog, uint32_t code) {
        GmCtlSkillListEntry entry = {0, 0};
        FrameSendMsg(FrameGetChild(dialog, code), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr,
                     &entry);
        return entry;
    }
    static std::u16string Caption(uint32_t dialog, uint32_t code) {
        std::u16string text;
        CtlTextGetCodedText(FrameGetChild(FrameGetChild(dialog, code), GM_CTL_SKILL_LIST_CAPTION),
                            &text);
        return text;
    }
    static void Pick(uint32_t dialog, uint32_t code, uint32_t skill) {
        for (uint32_t group : Groups(FrameGetChild(dialog, code))) {
            const uint32_t entries = FrameGetChild(group, GM_CTL_SKILL_LIST_GROUP_ENTRIES);
            if (const uint32_t entry = CtlFrameListGetItemFrameId(entries, skill)) {
                FrameMouseMsg mouse = {0, 0, 1, 1, entry, 1, 0};
                IFrameSend(entry, FRAME_MSG_MOUSE_DOWN, &mouse, nullptr);
                return;
            }
        }
        ADD_FAILURE() << "skill " << skill << " is not listed";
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
