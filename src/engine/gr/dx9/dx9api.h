// Entry of the Direct3D 9 back end (interface 1): one thread at a time walks a command buffer
// and dispatches each record by its type.
#pragma once

#include "engine/gr/grddi.h"

struct DxContext;

// clang-format off
DdiResult DxDdiExecute(uint32_t deviceId, uint32_t bytes, const DdiCommand* first);
// One record: its result, and in advance how far the walk moves (a draw batch's total length).
DdiResult IDxDdiDispatch(uint32_t deviceId, DxContext* context, const DdiCommand* cmd, uint32_t* advance);
const DdiCallbacks* IDxDdiGetCallbacks(); // the table of the last create-context command
DxContext* IDxDdiGetContext(uint32_t deviceId); // null when the index has none
// clang-format on

inline const DdiCallbacks& IDxCore() {
    return *IDxDdiGetCallbacks();
}

// Flags of a draw record's group and of the draw itself that both the buffers and the
// draw path read.
constexpr uint32_t DX_GROUP_LIT = 0x80000;
constexpr uint32_t DX_DRAW_SORTED = 0xE0000; // any of the three sort kinds
