// The item client. Not built yet: no item is known, so a lost game connection leaves
// nothing to forget and no item has data.
#pragma once

#include <cstdint>

constexpr uint32_t ITEM_TYPES = 46; // also "no type"

// What other subsystems read of an item.
struct ItemCliData {
    uint32_t fileId;
    uint8_t type; // below ITEM_TYPES
    uint8_t dyeParam;
    uint16_t dyeColors;
    uint32_t value;
    uint32_t flags;
    uint32_t definition;
};

// clang-format off
void     ItemCliReset();
const ItemCliData* ItemCliGetData(uint32_t item);  // null: no such item
// clang-format on
