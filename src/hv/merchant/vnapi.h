// The order of account-name lists, which the interface shell reaches through the table
// installed here.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/ui/controls/uivendorservices.h" // VN_ACCOUNT_ITEM_MSG_GET_NAME

// 1 when item a sorts after item b: their names compared over the shorter length.
int VnAccountNameCompare(uint32_t itemA, uint32_t itemB);

void VnServicesInstall(); // at program start, before the interface starts
