/*
 * Pins down the rules of the store cart through its public functions: what product an entry sells,
 * how many more may be added and why not, which entry gets the discount, and how shop replies
 * become prices. The tests work on m_cart as the current cart. Fill puts lines in without limits
 * or broadcasts, while StoreShopCartAdd is heard by the fixture. TakeSeen hands over the
 * broadcasts gathered so far and empties them, so a test can call it first to drop those of its
 * setup. Where a case depends on what the cart holds, its loop begins with StoreShopCartInit.
 */
#include "hv/ui/store/storeshopcart.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "base/rtl/log.h"
#include "hv/ui/store/storetest.h"

namespace {

using storetest::Seen;
using storetest::SetAccount;
using storetest::StoreTest;

using Lines = std::initializer_list<std::pair<uint32_t, uint32_t>>;
using Owned = std::initializer_list<std::pair<uint16_t, uint16_t>>;

// Written with 1ull because a shift by 32 needs a 64-bit operand. The cases for entries 53 and 56
// use bits 32 and 33 of the account's second content word.
constexpr uint64_t EX_BIT_32 = 1ull << 32;

TEST(StoreShopCart, ProductIdsOfEveryEntry) {
    // Indexed by entry number. Several entries share a product: 0-5 sell product 1 and 7-12 sell
    // product 2, which is why one price in a shop reply reaches several entries.
    const uint32_t expected[STORE_ENTRIES] = {
        1,  1,  1,  1,  1,  1,  15, 2,  2,  2,  2,  2,  2,  16, 13, 17, 23, 21, 32, 3,
        4,  5,  6,  7,  8,  9,  10, 11, 12, 14, 22, 18, 18, 18, 18, 18, 18, 19, 19, 19,
        19, 19, 19, 20, 20, 20, 20, 20, 20, 24, 25, 26, 27, 28, 29, 30, 33, 35, 38, 39,
        36, 37, 41, 40, 42, 43, 44, 45, 46, 47, 48, 50, 49, 51, 52, 53, 54, 55, 56, 57,
        59, 61, 62, 64, 58, 60, 63, 65, 66, 67, 68, 69, 70, 71, 72, 73, 75, 74, 76, 77};
    for (uint32_t entry = 0; entry < STORE_ENTRIES; ++entry)
        EXPECT_EQ(StoreGetProductId(entry), expected[entry]) << "entry " << entry;
    // One past the last row, the value of STORE_NO_ENTRY, still gets an answer: 31, an id that
    // none of the hundred entries sells.
    EXPECT_EQ(StoreGetProductId(100), 31u);
}

TEST_F(StoreTest, GroupsAreTheEntriesOfTheirBits) {
    struct Case {
        uint32_t entry;
        uint32_t groups; // every group bit that holds it
    } cases[] = {{31, 2},      {36, 2},  {18, 2 | 16}, {63, 2 | 4 | 8}, {67, 2 | 4 | 8 | 16},
                 {64, 2 | 16}, {7, 4},   {12, 4},      {65, 4 | 16},    {14, 8},
                 {66, 8 | 16}, {17, 16}, {13, 0},      {0, 0}};
    for (const Case& c : cases) {
        // Starts from an empty cart, so each pass tests one entry alone; a line left from the pass
        // before would answer for its own groups too.
        StoreShopCartInit(&m_cart);
        Fill({{c.entry, 1}});
        for (uint32_t bit : {2u, 4u, 8u, 16u})
            EXPECT_EQ(StoreShopCartHasGroup(bit), (c.groups & bit) != 0)
                << "entry " << c.entry << " group " << bit;
        // A mask with several bits asks for any of them, so all bits set is true for an entry in
        // at least one group and false for 13 and 0, which are in none.
        EXPECT_EQ(StoreShopCartHasGroup(0xFFFFFFFF), c.groups != 0) << "entry " << c.entry;
    }
}

// How many more of an entry the account may take and, when none, why: every step and kind
// of the rules. Maxima are 4 except entry 19 (26) and entry 87 (8).
TEST_F(StoreTest, MaxQuantityAndCanAddFollowTheRules) {
    // A maximum of 0 comes with a reason from StoreShopCartCanAdd, and a maximum above 0 with
    // STORE_ADD_OK. The one exception is the full cart: entry 6 could still take 4 by its own
    // rules, yet the 100 + 28 = 128 already held answer STORE_ADD_CART_FULL, while 127 still lets
    // one in. The total is therefore tested apart from the entry's maximum.
    struct Case {
        const char* what;
        uint32_t entry;
        uint64_t content;
        uint64_t contentEx;
        // Pairs of an id and a count. These ids are not entry numbers: owning {15, 1} blocks entry
        // 27, and owning {98, 1} blocks entry 68.
        Owned owned;
        // Pairs of entry and quantity. Cart and account draw on one allowance: with {1, 3} owned,
        // entry 19 has 25 left, and 25 of it in the cart bring that to 0.
        Lines cart;
        // Some entries share an allowance but weigh differently in it. Entry 87 starts at 8, and
        // one owned 119 lowers it to 5, so that one counts for three. The answers for 88 fit (8 -
        // n) / 3 rounded down: 8 / 3 gives 2, three of 87 in the cart give 5 / 3 = 1, and two
        // owned 119 give 2 / 3 = 0. Nine owned 118 exceed the 8, and the unsigned answer must stop
        // at 0 instead of wrapping.
        uint32_t max;
        // The reason tells a missing condition from a closed door: entry 57 without a chapter
        // answers STORE_ADD_NEEDS_CHAPTER, while 57 already owned answers STORE_ADD_NOT_AVAILABLE.
        uint32_t canAdd;
    } cases[] = {
        {"no rule row", 20, 0, 0, {}, {}, 0, 1},
        {"no rule row either", 85, 7, 0, {}, {}, 0, 1},
        {"63 alone", 63, 0, 0, {}, {}, 4, 0},
        {"63 with two chapters owned", 63, 3, 0, {}, {}, 0, 1},
        {"67 with a chapter entry held", 67, 0, 0, {}, {{31, 1}}, 0, 1},
        {"chapter entry, nothing owned", 0, 0, 0, {}, {}, 4, 0},
        {"chapter entry of an owned chapter", 0, 1, 0, {}, {}, 0, 1},
        {"chapter entry while its group is held", 0, 0, 0, {}, {{32, 1}}, 0, 1},
        {"chapter entry 7 while group 4 is held", 7, 0, 0, {}, {{65, 1}}, 0, 1},
        {"31 empty cart", 31, 0, 0, {}, {}, 4, 0},
        {"31 already held", 31, 0, 0, {}, {{31, 1}}, 0, 1},
        {"57 without chapters", 57, 0, 0, {}, {}, 0, 2},
        {"57 with a chapter", 57, 1, 0, {}, {}, 4, 0},
        {"57 owned", 57, 1, 0, {{87, 1}}, {}, 0, 1},
        {"57 with a group held", 57, 1, 0, {}, {{17, 1}}, 0, 1},
        {"64 alone", 64, 0, 0, {}, {}, 4, 0},
        {"64 with 17 held", 64, 0, 0, {}, {{17, 1}}, 0, 1},
        {"66 with group 8 held", 66, 0, 0, {}, {{14, 1}}, 0, 1},
        {"16 with its content bit", 16, 0, 0x10000, {}, {}, 0, 1},
        {"16 without", 16, 0, 0, {}, {}, 4, 0},
        {"56 with its high bit", 56, 0, 2 * EX_BIT_32, {}, {}, 0, 2},
        {"56 without chapters", 56, 0, 0, {}, {}, 0, 2},
        {"56 with chapter 2", 56, 2, 0, {}, {}, 4, 0},
        {"56 with a chapter entry held", 56, 0, 0, {}, {{7, 1}}, 4, 0},
        {"17 without chapters", 17, 0, 0, {}, {}, 0, 2},
        {"17 with a chapter", 17, 1, 0, {}, {}, 4, 0},
        {"17 with 18 held", 17, 1, 0, {}, {{18, 1}}, 0, 1},
        {"18 alone", 18, 0, 0, {}, {}, 4, 0},
        {"18 with 17 held", 18, 0, 0, {}, {{17, 1}}, 0, 1},
        {"37 without the first chapter", 37, 0, 0, {}, {}, 0, 3},
        {"37 with it", 37, 1, 0, {}, {}, 4, 0},
        {"37 owned as content", 37, 1, 0x80, {}, {}, 0, 1},
        {"43 with 18 absent", 43, 0, 0, {}, {}, 4, 0},
        {"19 counted against owned", 19, 3, 0, {{1, 3}}, {}, 25, 0},
        {"19 with the limit in the cart", 19, 3, 0, {{1, 3}}, {{19, 25}}, 0, 1},
        {"19 without base", 19, 0, 0, {}, {}, 0, 2},
        {"19 with a bundle bit", 19, 1, 0x20000, {{1, 5}}, {}, 23, 0}, // u 1, v 3
        {"27 single", 27, 0, 0, {}, {}, 1, 0},
        {"27 owned", 27, 0, 0, {{15, 1}}, {}, 0, 1},
        {"27 in the cart", 27, 0, 0, {}, {{27, 1}}, 0, 1},
        {"54 when everything is owned", 54, 0, 0, {{15, 1}, {17, 1}, {18, 1}, {32, 1}}, {}, 0, 1},
        {"54 when one part is owned", 54, 0, 0, {{15, 1}}, {}, 1, 0},
        {"49 when a chapter kind is owned", 49, 1, 0, {{15, 1}}, {}, 0, 1},
        {"49 without chapters", 49, 0, 0, {}, {}, 0, 4},
        {"49 with 54 in the cart", 49, 0, 0, {}, {{54, 1}}, 1, 0},
        {"55 with a chapter", 55, 2, 0, {}, {}, 1, 0},
        {"50 owned", 50, 0, 0, {{15, 1}}, {}, 0, 4},
        {"50 with its content bit", 50, 8, 0, {}, {}, 1, 0},
        {"50 with group 2 held", 50, 0, 0, {}, {{31, 1}}, 1, 0},
        {"50 alone", 50, 0, 0, {}, {}, 0, 4},
        {"53 with its content bit", 53, 0, EX_BIT_32, {}, {}, 1, 0},
        {"53 alone", 53, 0, 0, {}, {}, 0, 4},
        {"53 with group 16 held", 53, 0, 0, {}, {{17, 1}}, 1, 0},
        {"60 counted against owned", 60, 1, 0, {{89, 1}}, {}, 3, 0},
        {"60 all owned", 60, 1, 0, {{89, 4}}, {}, 0, 1},
        {"60 without base", 60, 0, 0, {}, {}, 0, 2},
        {"87 alone", 87, 1, 0, {}, {}, 8, 0},
        {"87 with one 119 owned", 87, 1, 0, {{119, 1}}, {}, 5, 0},
        {"87 past 8", 87, 1, 0, {{118, 9}}, {}, 0, 1},
        {"87 with 89 in the cart", 87, 1, 0, {}, {{89, 1}}, 0, 1},
        {"88 alone", 88, 1, 0, {}, {}, 2, 0},
        {"88 with three 87", 88, 1, 0, {}, {{87, 3}}, 1, 0},
        {"88 past 5", 88, 1, 0, {{119, 2}}, {}, 0, 1},
        {"89 alone", 89, 1, 0, {}, {}, 1, 0},
        {"89 with 118 owned", 89, 1, 0, {{118, 1}}, {}, 0, 1},
        {"68 alone", 68, 1, 0, {}, {}, 1, 0},
        {"68 owned", 68, 1, 0, {{98, 1}}, {}, 0, 1},
        {"68 with 132 owned", 68, 1, 0, {{132, 1}}, {}, 0, 1},
        {"68 with 99 held", 68, 1, 0, {}, {{99, 1}}, 0, 1},
        {"68 with 70 held", 68, 1, 0, {}, {{70, 1}}, 0, 1},
        {"68 without base", 68, 0, 0, {}, {}, 0, 2},
        {"70 with both parts held", 70, 1, 0, {}, {{68, 1}, {69, 1}}, 0, 1},
        {"70 with one part held", 70, 1, 0, {}, {{69, 1}}, 1, 0},
        {"99 alone", 99, 1, 0, {}, {}, 1, 0},
        {"99 with a part held", 99, 1, 0, {}, {{68, 1}}, 0, 1},
        {"99 with six counted", 99, 1, 0, {{101, 1}, {110, 1}, {131, 1}}, {}, 0, 1},
        {"99 with five counted", 99, 1, 0, {{101, 1}, {110, 1}, {98, 1}}, {}, 1, 0},
        {"83 with two parts", 83, 1, 0, {{112, 1}}, {{81, 1}}, 0, 1},
        {"83 with one part", 83, 1, 0, {{112, 1}}, {}, 1, 0},
        {"73 with its parts", 73, 1, 0, {{102, 1}}, {}, 0, 1},
        {"full cart", 6, 0, 0, {}, {{0, 100}, {1, 28}}, 4, 5},
        {"cart at the limit", 6, 0, 0, {}, {{0, 100}, {1, 27}}, 4, 0},
    };
    // The third argument is the row's maximum and the fourth its region. The cases for entry 87
    // start from this 8.
    SetRow(87, 0, 8, 0);
    for (const Case& c : cases) {
        StoreShopCartInit(&m_cart);
        SetAccount(c.content, c.contentEx, c.owned);
        // Fill accepts quantities that the rules would refuse, such as 100 of entry 0, whose
        // maximum is 4; the full-cart cases need them.
        Fill(c.cart);
        EXPECT_EQ(StoreShopCartGetMaxQuantity(c.entry, 1), c.max) << c.what;
        EXPECT_EQ(StoreShopCartCanAdd(c.entry), c.canAdd) << c.what;
    }
}

TEST_F(StoreTest, MaxQuantityCountsTheCartOnlyWhenAsked) {
    Fill({{5, 3}});
    // Entry 5 may be held 4 times, so the 3 in the cart leave 1. With countCart 0 the same cart is
    // not counted and the answer is 4 again.
    EXPECT_EQ(StoreShopCartGetMaxQuantity(5, 1), 1u);
    EXPECT_EQ(StoreShopCartGetMaxQuantity(5, 0), 4u);
}

TEST_F(StoreTest, AddingRemovingAndQuantitiesAreBroadcastInOrder) {
    StoreShopCartAdd(5);
    StoreShopCartAdd(6);
    // Entry 5 already has a line, so this add is heard as STORE_MSG_CART_QUANTITY with the new
    // quantity 2, not as a second STORE_MSG_CART_ADDED.
    StoreShopCartAdd(5);
    StoreShopCartSetQuantity(6, 9); // capped at the most of entry 6
    StoreShopCartSetQuantity(5, 0); // keeps the line
    StoreShopCartRemove(5);
    EXPECT_EQ(Entries(), std::vector<uint32_t>{6});
    const std::vector<Seen> expected = {
        {STORE_MSG_CART_ADDED, 5, 0},    {STORE_MSG_CART_ADDED, 6, 0},
        {STORE_MSG_CART_QUANTITY, 5, 2}, {STORE_MSG_CART_QUANTITY, 6, 4},
        {STORE_MSG_CART_QUANTITY, 5, 0}, {STORE_MSG_CART_REMOVED, 5, 0},
    };
    EXPECT_EQ(TakeSeen(), expected);
}

TEST_F(StoreTest, ARemovalMovesTheLastLineIntoItsPlace) {
    for (uint32_t entry : {1u, 2u, 3u, 4u})
        StoreShopCartAdd(entry);
    // The order changes here, so a line index taken from StoreShopCartFind before a removal may
    // name another line, or none, after it.
    StoreShopCartRemove(2);
    EXPECT_EQ(Entries(), (std::vector<uint32_t>{1, 4, 3}));
}

// A line's controls outlive it by a fade: a click then must not bring the store down.
TEST_F(StoreTest, CallsForAnEntryWithoutALineAreLoggedAndIgnored) {
    // Opened before the two stray calls so that it catches what they log.
    LogQueue* log = LogQueueOpen(0);
    StoreShopCartAdd(3);
    TakeSeen();
    StoreShopCartRemove(9);
    StoreShopCartSetQuantity(9, 2);
    EXPECT_TRUE(TakeSeen().empty());
    EXPECT_EQ(Entries(), std::vector<uint32_t>{3});
    unsigned lines = 0;
    int severity = 0;
    // Marks are left out, and the search text ties the remaining lines to entry 9, so logging
    // about other things does not change the count. One line from the removal and one from the
    // quantity call make 2.
    while (const char16_t* line = LogQueuePop(log, &severity))
        lines += severity != LOG_QUEUE_MARK &&
                 std::u16string(line).find(u"entry 9") != std::u16string::npos;
    LogQueueClose(log);
    EXPECT_EQ(lines, 2u);
}

TEST_F(StoreTest, RemovingTakesTheLinesThatDependedOnIt) {
    // Entry 49 (an owned chapter's extra) needs a chapter; 17 needs a chapter entry; 56 too.
    StoreShopCartAdd(31);
    StoreShopCartAdd(49);
    StoreShopCartAdd(17);
    StoreShopCartAdd(5);
    TakeSeen();
    // Entries 17 and 49 go although 5 is still in the cart: 5 does not meet what they need, and
    // asks for nothing from the other lines itself.
    StoreShopCartRemove(31);
    EXPECT_EQ(Entries(), std::vector<uint32_t>{5});
    // The entry asked for is broadcast first, then each dependent line with a message of its own.
    const std::vector<Seen> expected = {
        {STORE_MSG_CART_REMOVED, 31, 0},
        {STORE_MSG_CART_REMOVED, 17, 0}, // the re-check order puts 17 before 49
        {STORE_MSG_CART_REMOVED, 49, 0},
    };
    EXPECT_EQ(TakeSeen(), expected);
}

TEST_F(StoreTest, AFullCartLosesEveryHeldRecheckEntryOnARemoval) {
    SetAccount(1, 0);
    // Entry 68 would pass its own rules here, since the account has a chapter; it goes because of
    // the total. Entries 0, 1 and 2 alone make 100 + 20 + 10 = 130, so even without 19 and 68 the
    // cart stays above 127. Those three cause the excess and still remain, because the re-check
    // does not cover them.
    Fill({{0, 100}, {1, 20}, {2, 10}, {19, 1}, {68, 1}, {6, 1}});
    StoreShopCartRemove(6); // 131 left: above 127
    EXPECT_EQ(Entries(), (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(StoreTest, MainEntryIsTheHighestPriorityHeld) {
    StoreShopCartAdd(31);
    EXPECT_EQ(m_cart.mainEntry, 31u);
    // Priority does not follow the entry number: 8 outranks 31, and below 14 outranks 8.
    StoreShopCartAdd(8);
    EXPECT_EQ(m_cart.mainEntry, 8u);
    StoreShopCartAdd(14);
    EXPECT_EQ(m_cart.mainEntry, 14u);
    StoreShopCartAdd(5); // not a priority entry
    EXPECT_EQ(m_cart.mainEntry, 14u);
    // Losing the main entry picks the best of those left, here 8 over 31. Losing 31, which is not
    // the main entry, changes nothing.
    StoreShopCartRemove(14);
    EXPECT_EQ(m_cart.mainEntry, 8u);
    StoreShopCartRemove(31);
    EXPECT_EQ(m_cart.mainEntry, 8u);
    StoreShopCartRemove(8);
    EXPECT_EQ(m_cart.mainEntry, STORE_NO_ENTRY);
}

TEST_F(StoreTest, ClearingBroadcastsEachLineThenTheEnd) {
    struct Case {
        // Clearing turns discountKind from 1 into 2 when the cart held a main entry and no
        // purchase was noted. A noted purchase, or a cart without a main entry, leaves it at 1.
        bool mainSet;
        bool purchaseNoted;
        uint32_t discountKind;
    } cases[] = {{true, false, 2}, {true, true, 1}, {false, false, 1}};
    for (const Case& c : cases) {
        StoreShopCartInit(&m_cart);
        m_cart.discountKind = 1;
        m_cart.purchaseNoted = c.purchaseNoted;
        // Entry 9 is a priority entry and sets mainEntry; entry 5 is not.
        StoreShopCartAdd(c.mainSet ? 9 : 5);
        StoreShopCartAdd(6);
        TakeSeen();
        StoreShopCartClear();
        // The last message carries uint32_t(-1), which can be no entry number, so listeners can
        // tell the end of the clearing from the removal of a line.
        const std::vector<Seen> expected = {{STORE_MSG_CART_REMOVED, c.mainSet ? 9u : 5u, 0},
                                            {STORE_MSG_CART_REMOVED, 6, 0},
                                            {STORE_MSG_CART_REMOVED, uint32_t(-1), 0}};
        EXPECT_EQ(TakeSeen(), expected);
        EXPECT_EQ(m_cart.lines.Count(), 0u);
        // The storage is released too, not just the count reset.
        EXPECT_EQ(m_cart.lines.Allocated(), 0u);
        EXPECT_EQ(m_cart.mainEntry, STORE_NO_ENTRY);
        EXPECT_EQ(m_cart.discountKind, c.discountKind) << c.mainSet << c.purchaseNoted;
    }
}

TEST_F(StoreTest, DiscountedDisplayFollowsFlagsAndTheMainEntry) {
    struct Case {
        const char* what;
        uint32_t flags;
        // Kinds 1 and 2 pick a single entry among those held. With 8 as the main entry and 31 and
        // 32 behind it, kind 2 discounts 8 and kind 1 discounts 31, the next in priority, but not
        // 32.
        uint32_t discountKind;
        Lines cart;
        uint32_t entry;
        uint32_t inCart;
        bool discounted;
    } cases[] = {
        {"all chapters flag", 0x10, 0, {}, 8, 1, true},
        {"no chapter flag", 0, 0, {}, 8, 0, false},
        {"browsing", 4, 0, {}, 8, 0, true},
        {"kind 2, the main entry", 4, 2, {{8, 1}}, 8, 1, true},
        {"kind 2, another", 4, 2, {{8, 1}, {31, 1}}, 31, 1, false},
        {"kind 1, the main entry", 4, 1, {{8, 1}}, 8, 1, false},
        {"kind 1, the next priority", 4, 1, {{8, 1}, {31, 1}}, 31, 1, true},
        {"kind 1, after the next", 4, 1, {{8, 1}, {31, 1}, {32, 1}}, 32, 1, false},
        {"17", 0x10, 0, {}, 17, 0, true},
        {"17 without", 0x4, 0, {}, 17, 0, false},
        {"19", 0x2000, 0, {}, 19, 1, true},
        {"87", 0x800, 0, {}, 87, 1, true},
        {"61 by 8", 0x8, 0, {}, 61, 1, true},
        {"61 by 0x2000", 0x2000, 0, {}, 61, 1, true},
        {"98", 0x1000, 0, {}, 98, 1, true},
        {"others never", 0xFFFFFFFF, 0, {}, 5, 1, false},
    };
    for (const Case& c : cases) {
        StoreShopCartInit(&m_cart);
        StoreShopCartSetFlags(c.flags);
        for (const auto& [entry, quantity] : c.cart) {
            (void)quantity;
            // Added the normal way because kinds 1 and 2 depend on mainEntry, which
            // StoreShopCartAdd keeps up to date. The quantity of the pair is not used.
            StoreShopCartAdd(entry);
        }
        m_cart.discountKind = c.discountKind;
        EXPECT_EQ(StoreShopCartIsDiscounted(c.entry, c.inCart), c.discounted) << c.what;
    }
}

TEST_F(StoreTest, ShopDataFillsThePriceTablesByProduct) {
    std::vector<uint8_t> reply(STORE_SHOP_BYTES);
    // i is the place in the reply's product list, not the product id. Table A for currency 2 and
    // the first product lies at 528 + 512 * 2 = 1552, and for currency 0 and the second product at
    // 528 + 4 = 532.
    auto put = [&](uint32_t table, uint32_t currency, uint32_t i, float value) {
        StoreF32(&reply[table + STORE_SHOP_TABLE_STRIDE * currency + 4 * i], value);
    };
    StoreU32(&reply[STORE_SHOP_CURRENCY], 2);
    StoreU32(&reply[STORE_SHOP_DISCOUNT], 3);
    StoreU32(&reply[STORE_SHOP_COUNT], 2);
    StoreU32(&reply[STORE_SHOP_PRODUCTS], 2);     // entries 7-12
    StoreU32(&reply[STORE_SHOP_PRODUCTS + 4], 3); // entry 19
    put(STORE_SHOP_TABLE_A, 2, 0, 4.49f);
    put(STORE_SHOP_TABLE_B, 1, 0, 7.0f);
    put(STORE_SHOP_TABLE_C, 3, 0, 8.0f);
    put(STORE_SHOP_TABLE_A, 0, 1, 19.0f);
    StoreShopCartApplyShopData(reply.data(), uint32_t(reply.size()));
    EXPECT_EQ(m_cart.currency, 2u);
    EXPECT_EQ(m_cart.discountKind, 3u);
    float prices[4];
    // Both ends of the run of entries that sell product 2 must show the price sent once for it.
    for (uint32_t entry : {7u, 12u}) {
        StoreGetPrices(entry, prices);
        EXPECT_EQ(prices[2], 4.49f);
        StoreGetHalfPrices(entry, prices);
        // Halving a float of this size is exact, so plain equality holds.
        EXPECT_EQ(prices[2], 4.49f * 0.5f);
    }
    StoreGetPrices(19, prices);
    EXPECT_EQ(prices[0], 19.0f);
    // Tables B and C are read through the phone entry; 9 also sells product 2.
    StoreShopCartSetPhoneEntry(9);
    StoreShopCartGetPhonePricesB(prices);
    EXPECT_EQ(prices[1], 7.0f);
    StoreShopCartGetPhonePricesC(prices);
    EXPECT_EQ(prices[3], 8.0f);
    EXPECT_EQ(StoreShopCartGetPhoneProductId(), 2u);

    // A second reply without the products: table A is zeroed, tables B and C keep theirs.
    StoreU32(&reply[STORE_SHOP_COUNT], 0);
    StoreShopCartApplyShopData(reply.data(), uint32_t(reply.size()));
    StoreGetPrices(9, prices);
    EXPECT_EQ(prices[2], 0.0f);
    StoreShopCartGetPhonePricesB(prices);
    EXPECT_EQ(prices[1], 7.0f);
}

// An entry whose price in the account's currency is no number cannot be added; its prices in
// other currencies do not matter. Entry 37 sells product 19, entry 19 product 3.
TEST_F(StoreTest, AnEntryPricedWithNoNumberIsNotAvailable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Entry 37 needs the first chapter. Without it the cases with a good price would fail too,
    // with STORE_ADD_NEEDS_FIRST.
    SetAccount(1, 0);
    struct Case {
        uint32_t currency;
        // 3.4e38f is finite but beyond STORE_AMOUNT_LIMIT, so it is refused like infinity and NaN.
        float prices[4];
        uint32_t answer;
    } cases[] = {
        {1, {0, nan, 0, 0}, STORE_ADD_NOT_AVAILABLE},
        {1, {0, inf, 0, 0}, STORE_ADD_NOT_AVAILABLE},
        {1, {0, 3.4e38f, 0, 0}, STORE_ADD_NOT_AVAILABLE},
        {1, {0, -inf, 0, 0}, STORE_ADD_NOT_AVAILABLE},
        {0, {0, 0, 4.99f, nan}, STORE_ADD_NOT_AVAILABLE}, // currency 0 shows 2 and 3
        {0, {nan, 0, 4.99f, 5.99f}, STORE_ADD_OK},
        {1, {nan, 4.99f, inf, 3.4e38f}, STORE_ADD_OK},
    };
    for (const Case& c : cases) {
        ApplyShop(c.currency, 0, {{19, {c.prices[0], c.prices[1], c.prices[2], c.prices[3]}}});
        EXPECT_EQ(StoreShopCartCanAdd(37), c.answer) << c.currency << " " << c.prices[1];
        // Product 3 is not in the reply, so its price is 0, which is a readable amount and does
        // not block entry 19.
        EXPECT_EQ(StoreShopCartCanAdd(19), STORE_ADD_OK) << "another product";
    }
}

// Prices belong to the window that received them: a new cart starts from none.
TEST_F(StoreTest, ANewCartStartsWithoutPrices) {
    ApplyShop(1, 0, {{2, {1, 2, 3, 4}}});
    StoreShopCartSetPhoneEntry(8);
    // The prices are not fields of StoreShopCart, so starting over with the same m_cart has to
    // clear them separately. A new reply would not do it for tables B and C, which keep their old
    // values.
    StoreShopCartFree();
    StoreShopCartInit(&m_cart);
    StoreShopCartSetPhoneEntry(8);
    float a[4], b[4], c[4];
    StoreGetPrices(8, a);
    StoreShopCartGetPhonePricesB(b);
    StoreShopCartGetPhonePricesC(c);
    for (unsigned k = 0; k < NET_SHOP_CURS; ++k) {
        EXPECT_EQ(a[k], 0.0f) << k;
        EXPECT_EQ(b[k], 0.0f) << k;
        EXPECT_EQ(c[k], 0.0f) << k;
    }
}

TEST_F(StoreTest, ShopDataShorterThanItsLayoutIsIgnored) {
    // One byte short. The currency at offset 4 lies well inside the reply and is still not taken:
    // a reply is applied whole or not at all.
    std::vector<uint8_t> reply(STORE_SHOP_BYTES - 1);
    StoreU32(&reply[STORE_SHOP_CURRENCY], 2);
    StoreShopCartApplyShopData(reply.data(), uint32_t(reply.size()));
    EXPECT_EQ(m_cart.currency, 0u);
}

TEST_F(StoreTest, APurchaseIsNotedOnlyForAPositiveAmount) {
    uint8_t reply[36] = {};
    // All zeros make the amount 0, which notes nothing; 0.01 at offset 24 is enough below.
    StoreShopCartNotePurchase(reply, sizeof(reply));
    EXPECT_EQ(m_cart.purchaseNoted, 0u);
    StoreF32(reply + STORE_PURCHASE_FLOAT, 0.01f);
    StoreShopCartNotePurchase(reply, sizeof(reply));
    EXPECT_EQ(m_cart.purchaseNoted, 1u);
}

TEST_F(StoreTest, RegionsResolveToTheAccountsRows) {
    // The account's region is 1; entries 0-5 sell product 1 in regions 2, 1, 0, 3, 3, 3.
    const uint32_t regions[] = {2, 1, 0, 3, 3, 3};
    for (uint32_t e = 0; e < 6; ++e)
        SetRow(e, 0, 4, regions[e]);
    SetRow(14, 0, 4, 3); // product 13: no row of the region, the line keeps its own
    Fill({{4, 1}, {14, 1}});
    // Set by hand to show that mainEntry follows its line when the entry is replaced.
    m_cart.mainEntry = 4;
    StoreShopCartResolveRegion();
    EXPECT_EQ(Entries(), (std::vector<uint32_t>{1, 14}));
    EXPECT_EQ(m_cart.mainEntry, 1u);
    // Entry 14 keeps its row and so causes no message; one refresh closes the pass.
    const std::vector<Seen> expected = {{STORE_MSG_ENTRY_REPLACED, 4, 1},
                                        {STORE_MSG_REGION_REFRESHED, 0, 0}};
    EXPECT_EQ(TakeSeen(), expected);

    // The first line already has the region: nothing happens, even for later lines.
    Fill({{5, 1}});
    StoreShopCartResolveRegion();
    EXPECT_EQ(Entries(), (std::vector<uint32_t>{1, 14, 5}));
    EXPECT_TRUE(TakeSeen().empty());
}

TEST_F(StoreTest, ThePhoneEntryIsBroadcast) {
    StoreShopCartSetPhoneEntry(27);
    EXPECT_EQ(StoreShopCartGetPhoneEntry(), 27u);
    EXPECT_EQ(TakeSeen(), (std::vector<Seen>{{STORE_MSG_PHONE_CHECKOUT, 27, 0}}));
}

} // namespace

namespace {

// The service may list up to 128 products (more than the store's entries name): all are read,
// and a count beyond the reply's room reads no further than it.
TEST_F(StoreTest, ShopDataReadsUpTo128Products) {
    std::vector<uint8_t> reply(STORE_SHOP_BYTES);
    // Must be cut to 128: reading 100000 ids from offset 16 would run far past the 6672 bytes of
    // the reply.
    StoreU32(&reply[STORE_SHOP_COUNT], 100000);
    // The last place, 16 + 4 * 127 = 524, is the four bytes just before table A at 528. Its price
    // in currency 0 lies at 528 + 508 = 1036.
    StoreU32(&reply[STORE_SHOP_PRODUCTS + 4 * 127], 77); // entry 99
    StoreF32(&reply[STORE_SHOP_TABLE_A + 4 * 127], 3.5f);
    StoreShopCartApplyShopData(reply.data(), uint32_t(reply.size()));
    float prices[4];
    StoreGetPrices(99, prices);
    EXPECT_EQ(prices[0], 3.5f);
}

} // namespace
