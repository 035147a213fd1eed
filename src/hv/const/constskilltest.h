// Tests: a copy of the skill table that ConstSkillGet reads while the object lives, with rows
// the test shapes. Start from Plain(): a skill without costs or timings.
#pragma once

#include <bit>
#include <vector>

#include "hv/const/constgenrows.h"
#include "hv/const/constskill.h"

namespace constskilltest {

class SkillRows {
public:
    SkillRows() : m_rows(ConstGenSkillRows(), ConstGenSkillRows() + CONST_SKILLS) {
        ConstSkillSetRowsForTest(m_rows.data());
    }
    ~SkillRows() { ConstSkillSetRowsForTest(nullptr); }
    SkillRows(const SkillRows&) = delete;
    SkillRows& operator=(const SkillRows&) = delete;

    ConstSkillRow& operator[](uint32_t skill) { return m_rows[skill]; }
    // The row of skill made plain: no adrenaline, energy, sacrifice, special cost, activation,
    // recharge or upkeep; its name, icon and texts stay.
    ConstSkillRow& Plain(uint32_t skill) {
        ConstSkillRow& row = m_rows[skill];
        for (unsigned w : {CONST_SKILL_WORD_ADRENALINE, CONST_SKILL_WORD_RECHARGE,
                           CONST_SKILL_WORD_UPKEEP, CONST_SKILL_WORD_ACTIVATION})
            row.words[w] = 0;
        for (unsigned b : {CONST_SKILL_BYTE_ENERGY_INDEX, CONST_SKILL_BYTE_HEALTH_SACRIFICE,
                           CONST_SKILL_BYTE_SPECIAL_COST})
            SetByte(row, b, 0);
        return row;
    }
    static void SetByte(ConstSkillRow& row, unsigned b, uint32_t value) {
        uint32_t& word = row.words[b / 4];
        const unsigned shift = 8 * (b % 4);
        word = (word & ~(0xFFu << shift)) | ((value & 0xFF) << shift);
    }
    static void SetActivation(ConstSkillRow& row, float seconds) {
        row.words[CONST_SKILL_WORD_ACTIVATION] = std::bit_cast<uint32_t>(seconds);
    }

private:
    std::vector<ConstSkillRow> m_rows;
};

} // namespace constskilltest
