// Tests and benchmarks: skill templates the readers accept, drawn at random from the
// constant tables.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "hv/account/accttemplate.h"
#include "hv/const/constchar.h"
#include "hv/const/constitem.h"
#include "hv/const/constskill.h"

namespace accttemplatetest {

// The nth player skill of the profession in the table; 0 when there is none.
inline uint32_t PlayerSkillOf(uint32_t profession, unsigned nth = 0) {
    for (uint32_t skill = 1; skill < SKILLS; ++skill) {
        const ConstSkillRow& row = *ConstSkillGet(skill);
        if (ConstSkillByte(row, CONST_SKILL_BYTE_PLAYER) == 1 &&
            ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION) == profession && nth-- == 0)
            return skill;
    }
    return 0;
}

// Professions, the attributes they own, ranks and skills of either profession or none.
inline AccountTemplateDataSkill RandomSkillTemplate(std::mt19937& random) {
    auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    AccountTemplateDataSkill data = {};
    data.profPrimary = 1 + pick(10);
    data.profSecondary = pick(11);
    std::vector<uint32_t> attribs;
    for (uint32_t id = 0; id < CONST_ATTRIBS; ++id) {
        const uint32_t profession = ConstAttribGetProfession(id);
        const bool own = profession == data.profPrimary ||
                         (profession == data.profSecondary && ConstAttribGetKind(id) != 1);
        if (own && profession != 11)
            attribs.push_back(id);
    }
    data.attribCount =
        attribs.empty() ? 0 : pick(std::min<uint32_t>(12, uint32_t(attribs.size()) + 1));
    for (uint32_t i = 0; i < data.attribCount; ++i) {
        data.attrib[i] = attribs[pick(uint32_t(attribs.size()))];
        data.attribValue[i] = pick(13);
    }
    for (uint32_t& skill : data.skill) {
        const uint32_t professions[3] = {0, data.profPrimary, data.profSecondary};
        skill = pick(4) ? PlayerSkillOf(professions[pick(3)], pick(5)) : 0;
    }
    return data;
}

} // namespace accttemplatetest
