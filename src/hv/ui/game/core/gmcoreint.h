// The game interface's entry points on a mission row of the table's shape, whatever its id:
// what the entry points do for a mission id, open to tests that need rows the table lacks.
#pragma once

#include <cstdint>

#include "hv/const/constmission.h"

uint32_t GmMissionRowGetMapType(uint32_t mission, const ConstMissionClientData& row);
