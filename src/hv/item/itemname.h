// Item types: where each is worn and what it is called.
#pragma once

#include <cstdint>

constexpr uint32_t ITEM_TYPES = 46;            // also "no type"
constexpr uint32_t ITEM_TYPE_NO_SLOT = 9;      // an equip slot: not worn
constexpr uint32_t ITEM_TYPE_NO_TEXT = 100298; // a string id: no text

// clang-format off
uint32_t ItemNameGetTypeEquipSlot(uint32_t type); // 9 for types that are not worn or unknown
uint32_t ItemNameGetTypeEquipMask(uint32_t type); // 1 << equip slot; 0 when not worn
uint32_t ItemNameGetTypeText(uint32_t type);      // string id of the type's name
// clang-format on
