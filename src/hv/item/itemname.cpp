/*
 * Answers questions about item types from one constant table and turns gold amounts into coded
 * strings. The type functions read the table through Row, which gives an unknown type a row
 * without slot, text or acceptance, so they need no range checks of their own. The accepts word of
 * a row serves two questions: its low six bits say which group types the type belongs to, and bits
 * 6 to 9 govern the component kinds it takes as a base. Nothing here keeps state, so the calls
 * need no order.
 */
#include "hv/item/itemname.h"

#include <bit>

namespace {

struct ItemTypeRow {
    uint8_t equipSlot;
    uint32_t textId;
    uint32_t accepts;
};

constexpr ItemTypeRow NO_TYPE = {ITEM_TYPE_NO_SLOT, ITEM_TYPE_NO_TEXT, 0};

// Indexed by type number, so a row's position is its meaning. A missing last row would be
// zero-filled, which reads as slot 0 and not as NO_TYPE.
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

// The group types and the acceptance bit of their members.
struct GroupBit {
    uint32_t type;
    uint32_t bit;
};
constexpr GroupBit GROUPS[] = {{0, 1}, {37, 5}, {38, 3}, {39, 4}, {40, 0}, {41, 2}};

constexpr uint32_t ACCEPT_KIND_C = 1u << 6, ACCEPT_KIND_A = 1u << 7, ACCEPT_KIND_B = 1u << 8;
constexpr uint32_t ACCEPT_STRICT = 1u << 9;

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

// Not symmetric: only the target can stand for a group. Type 2 has accepts 0x1E9 with bit 3 set,
// so it matches target 38, but type 38 does not match target 2.
bool ItemNameTypeMatches(uint32_t target, uint32_t type) {
    if (target == type)
        return true;
    for (const GroupBit& group : GROUPS) {
        if (group.type == target)
            return Row(type).accepts & (1u << group.bit);
    }
    return false;
}

bool ItemNameTypeAccepts(uint32_t componentFlags, uint32_t baseType, uint32_t baseFlags,
                         bool strict) {
    const uint32_t kind =
        componentFlags & (ITEM_COMPONENT_KIND_A | ITEM_COMPONENT_KIND_B | ITEM_COMPONENT_KIND_C);
    // A component with no kind, or with several, fits nothing.
    if (std::popcount(kind) != 1)
        return false;
    const uint32_t accepts = Row(baseType).accepts;
    if (kind == ITEM_COMPONENT_KIND_C)
        return (baseFlags & 0x8000000) && (accepts & ACCEPT_KIND_C);
    if (kind == ITEM_COMPONENT_KIND_A) {
        // When strict, 0x40 and 0x2 together refuse the component unless 0x400 is set too: 0x42 is
        // refused, 0x442 goes on. 0x4000 refuses it either way.
        if ((strict && (baseFlags & 0x442) == 0x42) || (baseFlags & 0x4000))
            return false;
        return accepts & ACCEPT_KIND_A;
    }
    // The strict rule binds only types with bit 9, such as type 12 (0x351), which then need 0x400
    // in the base flags.
    if ((strict && (accepts & ACCEPT_STRICT) && !(baseFlags & 0x400)) || (baseFlags & 0x8000))
        return false;
    return accepts & ACCEPT_KIND_B;
}

const char16_t* ItemNameFormatGold(uint32_t amount, bool longForm) {
    constexpr uint32_t UNITS = 2498, THOUSANDS = 2499, LONG_FORM = 2500, SHORT_FORM = 2501;
    if (amount < 1000)
        return TextEncodeParams(UNITS, TEXT_PARAM_NUM1, amount, 0u);
    if (amount % 1000 == 0)
        return TextEncodeParams(THOUSANDS, TEXT_PARAM_NUM1, amount / 1000, 0u);
    // 12345 passes 12 and 345. Only such mixed amounts depend on longForm; 2000 has already left
    // as 2 thousands.
    return TextEncodeParams(longForm ? LONG_FORM : SHORT_FORM, TEXT_PARAM_NUM1, amount / 1000,
                            TEXT_PARAM_NUM1 + 1, amount % 1000, 0u);
}
