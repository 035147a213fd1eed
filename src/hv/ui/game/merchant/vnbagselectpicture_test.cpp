// The bag select bar drawn in process over the demo archive: the player's backpack has a
// button of its own picture, apart from the equipment's and from the empty slots' buttons.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/text/textapi.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/merchant/vnapi.h"
#include "hv/ui/game/merchant/vnconst.h"
#include "hv/ui/game/testkit/gmpicturetest.h"
#include "hv/ui/uicapturetest.h"

namespace vnbagselectpicture_test {

namespace {

using namespace uicapturetest;

constexpr uint32_t BAR = 1;
constexpr uint32_t PLAYER = 100;
constexpr uint32_t BACKPACK_ITEM = 30;
constexpr uint32_t BAG_ITEM_TYPE = 6;

class VnBagSelectPicture : public gmpicturetest::GmPictureTest {
protected:
    void TearDown() override {
        Next([] {
            if (const uint32_t bar = FrameGetChild(Root(), BAR))
                FrameDestroy(bar);
            ItemCliReset();
        });
        GmPictureTest::TearDown();
    }
    // The player's inventory with a backpack in bag slot 0 and nothing in the other slots.
    static void GiveBackpack() {
        ItemCliReset();
        ItemCliInventory* inventory = ItemCliCreateInventory(PLAYER, false);
        auto& items = ItemCliCtx().items;
        items.resize(BACKPACK_ITEM + 1);
        auto item = std::make_unique<ItemCliItem>();
        item->id = BACKPACK_ITEM;
        item->detail = ITEM_DETAIL_HIGH;
        item->codes = {ITEM_CODE_TERMINATOR};
        item->singleName = item->composedName = item->baseName =
            TextEncodeParams(8, TEXT_PARAM_STR1, u"Backpack", 0u);
        item->data.type = BAG_ITEM_TYPE;
        items[BACKPACK_ITEM] = std::move(item);
        ItemCliBag* bag = ItemCliNewBag(800, ITEM_BAG_TYPE_BASIC, 0, 20);
        ItemCliInvAddBag(inventory, bag);
        bag->bagItem = ItemCliFindItem(BACKPACK_ITEM);
        PrefSetFlag(VnBagSlotGetPrefFlag(0), 1);
    }
};

TEST_F(VnBagSelectPicture, TheBackpacksButtonShowsItsOwnPicture) {
    Next([] {
        GiveBackpack();
        const uint32_t bar = FrameCreate(Root(), VN_BAGSELECT_STYLE_EQUIPMENT_ON, BAR,
                                         VnBagSelectProc, 0, u"BagSelect");
        ASSERT_NE(bar, 0u);
        FrameSetRect(bar, {100, 300}, {192, 32});
    });
    GdiBitmap bitmap;
    std::vector<ListedFrame> frames;
    ASSERT_TRUE(Capture(&bitmap, &frames)) << "no frame was drawn";
    const ListedFrame* screen = FindListed(frames, {});
    ASSERT_TRUE(screen && FindListed(frames, {BAR})) << "the bar is not on the display list";
    // Each button's picture by the colour most of its pixels show.
    const auto face = [&](uint32_t bagSlot) -> uint32_t {
        const ListedFrame* button = FindListed(frames, {BAR, bagSlot});
        if (!button)
            return 0;
        return CommonColor(bitmap, ToPixels(*button, *screen, bitmap));
    };
    const uint32_t equipment = face(VN_INVENTORY_EQUIPMENT), backpack = face(0);
    const uint32_t ground = CommonColor(bitmap, ToPixels(*FindListed(frames, {}), *screen, bitmap));
    ASSERT_NE(backpack, 0u) << "the backpack's button is not on the display list";
    EXPECT_NE(backpack, ground) << "the backpack's button draws nothing";
    EXPECT_NE(backpack, equipment) << "the backpack's button looks like the equipment's";
    // The backpack's picture stays on its own button: none of it on the next one.
    const ListedFrame* next = FindListed(frames, {BAR, 1});
    ASSERT_TRUE(next);
    const PixelRect beside = ToPixels(*next, *screen, bitmap);
    unsigned spilled = 0;
    for (int y = beside.y0; y < beside.y1; ++y)
        for (int x = beside.x0; x < beside.x1; ++x)
            spilled += SameColor(GdiGetPixel(bitmap, x, y), backpack, true);
    EXPECT_EQ(spilled, 0u) << "the backpack's picture spills onto the next button";
    for (uint32_t empty = 1; empty <= ITEM_BAG_SLOT_BASIC_LAST; ++empty) {
        EXPECT_NE(face(empty), backpack)
            << "the empty bag slot " << empty << " looks like the backpack's button";
        EXPECT_EQ(face(empty), face(1)) << "the empty slots' buttons differ";
    }
    GdiBitmapFree(&bitmap);
}

} // namespace

} // namespace vnbagselectpicture_test
