#include "hv/const/constskill.h"

const ConstSkillRow* ConstSkillGet(uint32_t skill) {
    (void)skill;
    return nullptr;
}
