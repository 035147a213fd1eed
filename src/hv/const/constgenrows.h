// The tables tools/constgen writes at build time (internal to the constants module).
#pragma once

#include <cstdint>

#include "hv/const/constmission.h"
#include "hv/const/constskill.h"
#include "hv/const/conststore.h"

// clang-format off
const ConstMissionClientData* ConstGenMissionRows();   // 877 mission rows
const uint32_t*               ConstGenWorldMissions(); // worlds 0-5's lists, one after another
const ConstSkillRow*          ConstGenSkillRows();     // 3433 skill rows
const ConstStoreRow*          ConstGenStoreRows();     // 100 store rows
// clang-format on
