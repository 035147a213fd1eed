#include <gtest/gtest.h>

#include "hv/item/itemname.h"

TEST(ItemName, TypeRowsGiveSlotMaskAndText) {
    const struct {
        uint32_t type, slot, mask, text;
    } cases[] = {
        {0, 2, 4, 37284},     {1, 0, 1, 100298},     {3, 9, 0, 100298},  {12, 1, 2, 37294},
        {14, 9, 0, 100298},   {23, 9, 0, 100298},    {33, 9, 0, 100298}, {43, 9, 0, 69414},
        {44, 7, 0x80, 89031}, {45, 8, 0x100, 89032}, {46, 9, 0, 100298}, {0xFFFFFFFF, 9, 0, 100298},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ItemNameGetTypeEquipSlot(c.type), c.slot) << c.type;
        EXPECT_EQ(ItemNameGetTypeEquipMask(c.type), c.mask) << c.type;
        EXPECT_EQ(ItemNameGetTypeText(c.type), c.text) << c.type;
    }
}
