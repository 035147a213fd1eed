// The item helpers against a recording world: which request a move, an unequip or a use makes
// for each kind of item and agent, and nothing at all for items and agents that are gone.
#include "hv/ui/game/item/gmitemhelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hv/item/cli/itemcliapi.h"

namespace gmitemtest {

// The ids all differ, so an argument passed in the wrong place shows up in the logged line.
// STRANGER is neither the controlled agent nor a hero.
constexpr uint32_t CONTROLLED = 10;
constexpr uint32_t HERO = 20;
constexpr uint32_t STRANGER = 30;
constexpr uint32_t PLAYER_INVENTORY = 100;
constexpr uint32_t HERO_INVENTORY = 200;
constexpr uint32_t ITEM = 77;

// Holds both the fake world's answers and the record of what was sent. The defaults describe an
// unequipped stack of 5 in the player's inventory that is not a placed bag, so a case names only
// what differs.
struct FakeItems {
    bool known = true;
    uint32_t bagSlot = ITEM_BAG_SLOTS; // the bag slot the item provides
    uint32_t bagCount = 0;
    uint32_t equipSlot = ITEM_EQUIP_SLOTS;
    uint32_t quantity = 5;
    uint32_t inventory = PLAYER_INVENTORY;
    std::vector<std::string> log = {};
};

// The table holds plain function pointers, so its lambdas cannot capture the fixture and reach its
// data through this pointer instead.
FakeItems* s_items = nullptr;

// Writes a call as one line, such as move112(77,2,255). The values are long long so that unsigned
// ids and a bag slot of -1 both print unchanged.
void Log(const std::string& name, std::initializer_list<long long> values) {
    std::string line = name + "(";
    bool first = true;
    for (long long v : values) {
        line += (first ? "" : ",") + std::to_string(v);
        first = false;
    }
    s_items->log.push_back(line + ")");
}

// The reading entries answer from s_items or the constants, and the sound and request entries only
// log. Bag ids are 1000 plus the slot, so slot 2 becomes 1002 and the log tells an id from a slot;
// a negative slot gives 0. The order must follow the fields of GmItemWorld.
const GmItemWorld FAKE = {
    [] { return CONTROLLED; },
    [] { return PLAYER_INVENTORY; },
    [](uint32_t agent) { return agent == HERO ? HERO_INVENTORY : 0u; },
    [](uint32_t inventory) { return inventory == HERO_INVENTORY ? HERO : 0u; },
    [](uint32_t) { return s_items->known; },
    [](uint32_t) { return s_items->quantity; },
    [](uint32_t) { return s_items->equipSlot; },
    [](uint32_t) { return s_items->inventory; },
    [](uint32_t, uint32_t* bagSlot, uint32_t* count) {
        *bagSlot = s_items->bagSlot;
        *count = s_items->bagCount;
    },
    [](int bagSlot) { return bagSlot < 0 ? 0u : 1000u + uint32_t(bagSlot); },
    [](uint32_t fileId) { Log("sound", {fileId}); },
    [](uint32_t item) { Log("equip46", {item}); },
    [](uint32_t agent, uint32_t item) {
        Log("heroEquip47", {agent, item});
    },
    [](uint32_t slot, uint32_t bag, uint32_t target) {
        // The bag here is the id made by the bagId entry, 1002 for slot 2, where the move entries
        // log the slot itself.
        Log("unequip77", {slot, bag, target});
    },
    [](uint32_t agent, uint32_t slot, uint32_t bag, uint32_t target) {
        Log("heroUnequip78", {agent, slot, bag, target});
    },
    [](uint32_t item, int bag, uint32_t slot) {
        Log("move112", {item, bag, slot});
    },
    [](uint32_t item, uint32_t quantity, int bag, uint32_t slot) {
        Log("split115", {item, quantity, bag, slot});
    },
    [](uint32_t item, int bag, uint32_t slot) {
        Log("moveBag123", {item, bag, slot});
    },
};

using Log_ = std::vector<std::string>;

// Puts the fake table in place for each test and the clients' table back after it, so no test
// leaves its world to the next.
class GmItemHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        s_items = &m_items;
        GmItemSetWorldForTest(&FAKE);
    }
    void TearDown() override {
        // The clients' table returns before s_items is cleared, so the fake entries are out of use
        // once their data pointer is null.
        GmItemSetWorldForTest(nullptr);
        s_items = nullptr;
    }
    FakeItems m_items;
};

// Runs GmItemMove on one item in different states and compares the complete log, so an extra,
// missing or reordered call fails the case.
TEST_F(GmItemHelpers, MovesMakeTheRequestOfTheirKindOfItem) {
    struct Case {
        const char* what;
        FakeItems items;
        uint32_t quantity;
        int bag;
        // The expected calls in order, sounds included; empty means that not even a sound was
        // played. For the hero case, inventory 200 leads to agent 20 and bag slot 5 to id 1005,
        // giving heroUnequip78(20,0,1005,255). Inventory 999 has no agent, so the move stops
        // before GmItemUnequip and its sound.
        Log_ log;
    } cases[] = {
        {"the whole stack", {}, 5, 2, {"move112(77,2,255)"}},
        {"a part", {}, 2, 3, {"split115(77,2,3,255)"}},
        {"to the first basic bag", {}, 1, -1, {"split115(77,1,-1,255)"}},
        {"a placed empty bag", {.bagSlot = 4}, 1, 1, {"moveBag123(77,1,255)"}},
        {"a placed bag holding items", {.bagSlot = 4, .bagCount = 3}, 1, 1, {}},
        {"an item the server removed", {.known = false}, 5, 2, {}},
        {"equipped on the controlled character",
         {.equipSlot = 3, .quantity = 1},
         1,
         2,
         {"sound(91625)", "unequip77(3,1002,255)"}},
        {"equipped on a hero",
         {.equipSlot = 0, .quantity = 1, .inventory = HERO_INVENTORY, .log = {}},
         1,
         5,
         {"sound(91625)", "heroUnequip78(20,0,1005,255)"}},
        {"equipped in an inventory without an agent",
         {.equipSlot = 0, .quantity = 1, .inventory = 999, .log = {}},
         1,
         5,
         {}},
    };
    for (const Case& c : cases) {
        // Copying the whole struct also empties the log, since the log in each case's items is
        // empty; s_items still points at m_items.
        m_items = c.items;
        GmItemMove(ITEM, c.quantity, c.bag, GM_ITEM_ANY_SLOT);
        EXPECT_EQ(m_items.log, c.log) << c.what;
    }
}

// Takes equip slot 1 off into bag slot 0, target 4, then uses the item on the same agent. The
// stranger's logs hold the sound alone, as it plays before the agent is sorted.
TEST_F(GmItemHelpers, UnequipAndUseGoByTheKindOfAgent) {
    struct Case {
        uint32_t agent;
        Log_ unequip, use;
    } cases[] = {
        {CONTROLLED, {"sound(91625)", "unequip77(1,1000,4)"}, {"sound(91608)", "equip46(77)"}},
        {HERO,
         {"sound(91625)", "heroUnequip78(20,1,1000,4)"},
         {"sound(91608)", "heroEquip47(20,77)"}},
        // A hero that left the party mid-drag, or anyone else: nothing is sent.
        {STRANGER, {"sound(91625)"}, {"sound(91608)"}},
    };
    for (const Case& c : cases) {
        m_items.log.clear();
        GmItemUnequip(c.agent, 1, 0, 4);
        EXPECT_EQ(m_items.log, c.unequip) << c.agent;
        // The log is cleared between the two calls too, so each is compared on its own.
        m_items.log.clear();
        GmItemUseOnAgent(ITEM, c.agent);
        EXPECT_EQ(m_items.log, c.use) << c.agent;
    }
}

// Checks the lookups in both directions: an unknown agent or inventory gives 0, while passing 0 is
// a caller's error and asserts.
TEST_F(GmItemHelpers, AgentsAndInventoriesMapBothWays) {
    EXPECT_EQ(GmItemGetAgentInventory(CONTROLLED), PLAYER_INVENTORY);
    EXPECT_EQ(GmItemGetAgentInventory(HERO), HERO_INVENTORY);
    EXPECT_EQ(GmItemGetAgentInventory(STRANGER), 0u);
    EXPECT_EQ(GmItemGetInventoryAgent(PLAYER_INVENTORY), CONTROLLED);
    EXPECT_EQ(GmItemGetInventoryAgent(HERO_INVENTORY), HERO);
    EXPECT_EQ(GmItemGetInventoryAgent(999), 0u);
    // The death tests match the text given to ASSERTMSG, so renaming it there breaks them.
    EXPECT_DEATH(GmItemGetAgentInventory(0), "agentId");
    EXPECT_DEATH(GmItemGetInventoryAgent(0), "inventoryId");
}

TEST_F(GmItemHelpers, EquipMasksSplitWeaponsFromArmour) {
    // The masks sit at the borders: 1 and 2 are the weapon slots, 4 is the first armour slot and
    // 0x100 the last, and 0x1FF sets both answers.
    struct Case {
        uint32_t mask, armour, weapon;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 1}, {4, 1, 0}, {0x100, 1, 0}, {0x1FF, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(GmItemEquipMaskHasArmor(c.mask), c.armour) << c.mask;
        EXPECT_EQ(GmItemEquipMaskHasWeapon(c.mask), c.weapon) << c.mask;
    }
    // 0x200 is the first bit outside EQUIP_MASK_ALL and must assert rather than count as armour.
    EXPECT_DEATH(GmItemEquipMaskHasArmor(0x200), "EQUIP_MASK_ALL");
}

} // namespace gmitemtest
