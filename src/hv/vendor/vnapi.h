// The in-game store window (not built: it stands in as a frame that draws nothing) and the
// order of account-name lists.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

uint32_t StoreFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out);

// Account-name list items answer this with their shown name (out: std::u16string*).
constexpr uint32_t VN_ACCOUNT_ITEM_MSG_GET_NAME = 72;
// 1 when item a sorts after item b: their names compared over the shorter length.
int VnAccountNameCompare(uint32_t itemA, uint32_t itemB);
