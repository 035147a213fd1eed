#include <gtest/gtest.h>

#include <vector>

#include "hv/ui/game/merchant/vnint.h"
#include "hv/ui/game/testkit/vntestkit.h"

namespace vnelementcache_test {

namespace {

constexpr uint32_t MATERIAL = 11;
constexpr uint32_t FIRE = 3;
constexpr uint32_t ICE = 40;

class VnElementCacheTest : public vntest::VnTest {
protected:
    void TearDown() override {
        while (VnElementCacheExists())
            VnElementCacheDestroy();
        VnTest::TearDown();
    }
    // A material stack of an element in bag 0's next slot.
    void Stack(uint32_t id, uint32_t element, uint16_t quantity) {
        AddItem(id, {.type = MATERIAL, .quantity = quantity, .element = int(element)});
        Place(id, 0, m_slot++);
    }
    static std::vector<uint32_t> Stacks(uint32_t element) {
        std::vector<uint32_t> stacks;
        int32_t cursor = 0;
        while (const uint32_t item = VnElementCacheNextItem(element, &cursor))
            stacks.push_back(item);
        EXPECT_EQ(cursor, -1);
        return stacks;
    }
    static void SetQuantity(uint32_t item, uint16_t quantity) {
        ItemCliFindItem(item)->quantity = quantity;
    }
    uint32_t m_slot = 0;
};

TEST_F(VnElementCacheTest, StacksAreKeptSmallestFirstEqualOnesInArrival) {
    Stack(1, FIRE, 5);
    Stack(2, FIRE, 2);
    Stack(3, FIRE, 5);
    Stack(4, ICE, 9);
    AddItem(5, {.value = 1}); // not a material
    Place(5, 0, m_slot++);
    VnElementCacheCreate();
    EXPECT_EQ(Stacks(FIRE), (std::vector<uint32_t>{2, 1, 3}));
    EXPECT_EQ(VnElementCacheGetTotal(FIRE), 12u);
    EXPECT_EQ(VnElementCacheGetTotal(ICE), 9u);
    // A stack grown from 2 to 7 goes behind both fives.
    SetQuantity(2, 7);
    EXPECT_TRUE(VnElementCacheUpdateItem(2));
    EXPECT_EQ(Stacks(FIRE), (std::vector<uint32_t>{1, 3, 2}));
    EXPECT_EQ(VnElementCacheGetTotal(FIRE), 17u);
    EXPECT_FALSE(VnElementCacheUpdateItem(2)) << "the same quantity again";
    // Removing, then adding: the freed node is used again, the order kept.
    EXPECT_TRUE(VnElementCacheRemoveItem(1));
    EXPECT_FALSE(VnElementCacheRemoveItem(1));
    Stack(6, FIRE, 5);
    EXPECT_TRUE(VnElementCacheAddItem(6));
    EXPECT_EQ(Stacks(FIRE), (std::vector<uint32_t>{3, 6, 2}));
    EXPECT_EQ(VnElementCacheGetTotal(FIRE), 17u);
    // The only stack of an element gone: total 0 and nothing to walk.
    EXPECT_TRUE(VnElementCacheRemoveItem(4));
    EXPECT_EQ(VnElementCacheGetTotal(ICE), 0u);
    int32_t cursor = 0;
    EXPECT_EQ(VnElementCacheNextItem(ICE, &cursor), 0u);
    EXPECT_EQ(cursor, -1);
    EXPECT_EQ(VnElementCacheNextItem(FIRE, &cursor), 0u) << "cursor -1 ends any walk";
    // Other item types are no materials.
    EXPECT_FALSE(VnElementCacheAddItem(5));
    EXPECT_FALSE(VnElementCacheUpdateItem(5));
    EXPECT_FALSE(VnElementCacheRemoveItem(5));
}

TEST_F(VnElementCacheTest, ServerDataThatWouldCorruptTheTotalsIsTakenCalmly) {
    Stack(1, FIRE, 4);
    AddItem(2, {.type = MATERIAL, .quantity = 3}); // a material without an element
    Place(2, 0, m_slot++);
    Stack(3, 41, 3); // an element past the table
    VnElementCacheCreate();
    EXPECT_EQ(VnElementCacheGetTotal(FIRE), 4u);
    EXPECT_FALSE(VnElementCacheAddItem(2));
    EXPECT_FALSE(VnElementCacheAddItem(3));
    // Adding a filed stack again updates it instead of filing it twice.
    EXPECT_FALSE(VnElementCacheAddItem(1));
    SetQuantity(1, 6);
    EXPECT_TRUE(VnElementCacheAddItem(1));
    EXPECT_EQ(Stacks(FIRE), std::vector<uint32_t>{1});
    EXPECT_EQ(VnElementCacheGetTotal(FIRE), 6u);
    // An update of a stack no longer in a bag leaves its node.
    Unplace(1);
    SetQuantity(1, 1);
    EXPECT_FALSE(VnElementCacheUpdateItem(1));
    EXPECT_EQ(VnElementCacheGetTotal(FIRE), 6u);
    // A stack the item client no longer describes still leaves the cache.
    Stack(4, FIRE, 5);
    EXPECT_TRUE(VnElementCacheAddItem(4));
    Unplace(4);
    ItemCliDeleteItem(ItemCliFindItem(4));
    EXPECT_TRUE(VnElementCacheRemoveItem(4));
    EXPECT_EQ(VnElementCacheGetTotal(FIRE), 6u);
    EXPECT_DEATH(VnElementCacheGetTotal(41), "element < arrsize");
}

TEST_F(VnElementCacheTest, TheCacheIsSharedAndTheLastUserDestroysIt) {
    Stack(1, FIRE, 4);
    VnElementCacheCreate();
    VnElementCacheCreate();
    VnElementCacheDestroy();
    ASSERT_TRUE(VnElementCacheExists());
    EXPECT_EQ(VnElementCacheGetTotal(FIRE), 4u);
    VnElementCacheDestroy();
    EXPECT_FALSE(VnElementCacheExists());
    EXPECT_DEATH(VnElementCacheGetTotal(FIRE), "s_elementTable");
}

} // namespace

} // namespace vnelementcache_test
