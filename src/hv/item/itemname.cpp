#include "hv/item/itemname.h"

namespace {

struct ItemTypeRow {
    uint8_t equipSlot;
    uint32_t textId;
    uint32_t accepts;
};

constexpr ItemTypeRow NO_TYPE = {ITEM_TYPE_NO_SLOT, ITEM_TYPE_NO_TEXT, 0};

constexpr ItemTypeRow TYPES[ITEM_TYPES] = {
    {2, 37284, 0},      {0, 100298, 0x400}, {0, 37285, 0x1E9}, NO_TYPE,           {5, 37287, 0x182},
    {0, 37288, 0x1E9},  {0, 100298, 0x400}, {2, 37289, 0x182}, {9, 37290, 0},     {9, 37291, 0},
    {9, 37292, 0},      {9, 37293, 0},      {1, 37294, 0x351}, {6, 37295, 0x182}, NO_TYPE,
    {0, 37297, 0x1E9},  {4, 37308, 0x182},  {9, 37309, 0},     {9, 37310, 0},     {3, 37311, 0x182},
    {9, 37312, 0},      {9, 37313, 0},      {0, 37314, 0x365}, NO_TYPE,           {1, 37316, 0x351},
    {2, 100298, 0x400}, {0, 37317, 0x1E5},  {0, 37318, 0x1E9}, {0, 37319, 0x400}, {9, 37320, 0},
    {9, 37322, 0},      {9, 37379, 0},      {0, 37380, 0x1E9}, NO_TYPE,           {9, 37381, 0},
    {0, 37382, 0x1E9},  {0, 37383, 0x1E9},  {9, 37395, 0x400}, {9, 37384, 0x400}, {9, 37403, 0x400},
    {9, 37397, 0x400},  {9, 56061, 0x400},  {0, 57908, 0x400}, {9, 69414, 0},     {7, 89031, 2},
    {8, 89032, 2},
};

const ItemTypeRow& Row(uint32_t type) {
    return type < ITEM_TYPES ? TYPES[type] : NO_TYPE;
}

} // namespace

uint32_t ItemNameGetTypeEquipSlot(uint32_t type) {
    return Row(type).equipSlot;
}

uint32_t ItemNameGetTypeEquipMask(uint32_t type) {
    const uint32_t slot = Row(type).equipSlot;
    return slot == ITEM_TYPE_NO_SLOT ? 0 : 1u << slot;
}

uint32_t ItemNameGetTypeText(uint32_t type) {
    return Row(type).textId;
}
