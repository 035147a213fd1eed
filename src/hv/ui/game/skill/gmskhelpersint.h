// The skill description helpers on a row of the skill table's shape, whatever its id: what the
// entry points do for a skill id, open to tests that need rows the table does not hold.
#pragma once

#include <cstdint>

#include "hv/const/constskill.h"

// clang-format off
const char16_t* GmSkillRowGetDescription(const ConstSkillRow& row, uint32_t lowLevel,
                                         uint32_t highLevel, uint32_t concise);
uint32_t        GmSkillRowGetTypeTextId(const ConstSkillRow& row, uint32_t plain);
// clang-format on
