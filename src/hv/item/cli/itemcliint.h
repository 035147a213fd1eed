// The item client's state and the operations its message handlers call.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hv/item/cli/itemcliapi.h"
#include "hv/item/cli/itemclitimer.h"
#include "hv/item/itemname.h"

// Item ids index the item table directly: a hostile id must not grow it without bound.
constexpr uint32_t ITEM_ID_LIMIT = 1u << 20;
constexpr uint32_t ITEM_BAG_TYPE_BASIC = 1;
constexpr uint32_t ITEM_BAG_TYPE_EQUIP = 2;
constexpr uint32_t ITEM_BAG_TYPE_AUX = 3;
constexpr uint32_t ITEM_BAG_TYPE_STORAGE = 4;
constexpr uint32_t ITEM_BAG_TYPE_5 = 5;
constexpr uint32_t ITEM_DETAIL_ASSIGNED = 1;
constexpr uint32_t ITEM_DETAIL_HIGH = 2;
constexpr uint32_t ITEM_FLAG_INTERNAL_INVENTORY = 4;
constexpr uint32_t ITEM_INVENTORY_FOREIGN = 1;

struct ItemCliBag;
struct ItemCliInventory;

struct ItemCliItem {
    uint32_t id = 0;
    uint32_t agentId = 0;
    ItemCliBag* bag = nullptr;     // the bag it provides
    ItemCliBag* holding = nullptr; // the bag whose slot holds it
    std::vector<uint32_t> codes;   // ended by ITEM_CODE_TERMINATOR once details are known
    std::u16string customText;
    bool hasCustomText = false;
    ItemCliData data = {};
    std::u16string baseName;     // coded, as the server sent it
    std::u16string composedName; // coded texts composed with every part; empty: none
    std::u16string singleName;
    std::u16string description;
    uint32_t detail = 0;
    uint32_t price = 0;
    uint16_t formula = ITEM_FORMULAS;
    uint8_t formulaValue = 0;
    uint16_t quantity = 0;
    uint8_t setMask = 0;
    uint8_t profession = ITEM_PROFESSION_NONE;
    uint8_t slot = 0;
    uint32_t assignee = 0;

    bool IsInInventory() const { return detail & ITEM_FLAG_INTERNAL_INVENTORY; }
};

struct ItemCliBag {
    uint32_t type = 7;
    uint32_t bagSlot = ITEM_BAG_SLOTS;
    uint32_t id = 0;
    ItemCliItem* bagItem = nullptr;
    uint32_t count = 0;
    ItemCliInventory* inventory = nullptr;
    std::vector<ItemCliItem*> slots;
};

struct ItemCliInventory {
    uint32_t owner = 0;
    ItemCliBag* bags[ITEM_BAG_SLOTS] = {};
    ItemCliBag* equip = nullptr;
    ItemCliItem* held = nullptr;
    uint32_t storageBags = 0;
    ItemCliItem* sets[ITEM_PLAYER_EQUIP_SETS][2] = {};
    uint32_t currentSet = 0;
    std::unique_ptr<ItemCliEquipSpec> spec;
    bool specReady = false;
    uint32_t flags = 0;
    uint32_t gold = 0;
    uint32_t storageGold = 0;

    bool Foreign() const { return flags & ITEM_INVENTORY_FOREIGN; }
};

// Archive files items need: each is asked for once between resets.
struct ItemCliFileTable {
    std::unordered_set<uint32_t> known;
    std::vector<uint32_t> pending; // items to announce when the downloads complete
    bool callbackRegistered = false;
    bool eventsEnabled = false;
};

struct ItemCliMarketList {
    std::vector<ItemCliMarketEntry> entries;
    uint32_t value = 0;
};

struct ItemCliMarket {
    std::vector<ItemCliMarketEntry> staging;
    std::unique_ptr<ItemCliMarketList> lists[ITEM_MARKET_LISTS];
};

// The downloader as the file table calls it; a recorder in the tests.
struct ItemCliDownloadOps {
    uint32_t (*requestFiles)(unsigned count, const uint32_t* fileIds, uint32_t flags);
    void (*addCallback)(void (*callback)(), bool onComplete);
    void (*removeCallback)(void (*callback)());
};

struct ItemCliContext {
    std::vector<std::unique_ptr<ItemCliItem>> items; // by item id
    std::vector<std::unique_ptr<ItemCliBag>> bags;   // searched by bag id
    std::unordered_map<uint32_t, std::unique_ptr<ItemCliInventory>> inventories;
    ItemCliInventory* player = nullptr;
    std::vector<std::vector<std::array<std::u16string, 4>>> books; // [book][page]
    ItemNameBuilder builder;                                       // reused for every composition
    ItemCliFileTable files;
    ItemCliMarket market;
    ItemAssignTimers assignTimers; // last, so gone first: no timer outlives the items
};

// The item views' calls, as the item agents make them; a recorder in the tests.
enum class ItemCliView : uint32_t { Create, SetAssignee, Refresh, Release, GiveTo };

// clang-format off
ItemCliContext& ItemCliCtx();
void     ItemCliRegisterAgentFactory();              // agent definition 4: items in the world
void     ItemCliViewSend(ItemCliView call, uint32_t agent, uint32_t value);
void     ItemCliSetViewForTest(void (*record)(ItemCliView call, uint32_t agent, uint32_t value));
void     ItemCliBroadcast(uint32_t msg, std::initializer_list<uint32_t> words);
ItemCliItem* ItemCliFindItem(uint32_t id);
ItemCliBag* ItemCliFindBag(uint32_t id);
ItemCliInventory* ItemCliFindInventory(uint32_t owner);
ItemCliInventory* ItemCliCreateInventory(uint32_t owner, bool foreign);
void     ItemCliDestroyInventory(ItemCliInventory* inventory);
ItemCliBag* ItemCliNewBag(uint32_t id, uint32_t type, uint32_t bagSlot, uint32_t slots);
void     ItemCliFreeBag(ItemCliBag* bag);                // detached from everything first
void     ItemCliNotifyItemChanged(ItemCliItem* item);
// The basic part of a description; true when the item existed before.
bool     ItemCliDescribeBasic(uint32_t id, uint32_t fileId, uint32_t type, uint32_t dyeParam,
                              uint32_t dyeColors, uint32_t formulaPlusOne, uint32_t formulaValue,
                              uint32_t flags, uint32_t value);
void     ItemCliDescribeDetail(ItemCliItem* item, uint32_t definition, uint32_t quantity,
                               const char16_t* baseName, unsigned codeCount, const uint32_t codes[]);
ItemCliItem* ItemCliFindDetailed(uint32_t id);          // null: unknown or without details
const uint32_t* ItemCliFindCode(const ItemCliItem* item, uint32_t modifier); // the first; null
// The builder's request for the item; a quantity of 0 is the item's own.
ItemNameRequest ItemCliNameRequest(const ItemCliItem* item, uint32_t flags, uint32_t quantity,
                                   uint32_t extra);
// The item's stored texts, composed afresh with every part; a quantity change keeps the
// single name.
void     ItemCliComposeStoredTexts(ItemCliItem* item, bool keepSingle = false);
void     ItemCliDeleteItem(ItemCliItem* item);           // taken out of its inventory first
// The first broken link between items, bags and inventories; null when they agree.
const char* ItemCliCheckState();

// Assignments, the file table and the market lists.
void     ItemCliAssign(ItemCliItem* item, uint32_t ms, uint32_t assignee); // 0 ms: ends at once
void     ItemCliUnassign(ItemCliItem* item);             // nothing when not assigned
uint32_t ItemCliAssignMs(float seconds);                 // clamped to 0-4,194,303
void     ItemCliFileTableAddFiles(uint32_t item, unsigned count, const uint32_t* fileIds);
void     ItemCliFileTableReset();
void     ItemCliSetDownloadsForTest(const ItemCliDownloadOps* ops); // null: the downloader
void     ItemCliMarketAppend(uint32_t item, uint32_t b, uint32_t c, uint32_t ageSeconds);
bool     ItemCliMarketCommit(uint32_t list, uint32_t value); // false: no such list
void     ItemCliMarketRemoveItem(uint32_t item);
void     ItemCliMarketClear();

// Inventory operations.
void     ItemCliInvAddBag(ItemCliInventory* inv, ItemCliBag* bag);
void     ItemCliInvRemoveBag(ItemCliInventory* inv, ItemCliBag* bag);
void     ItemCliInvDetachBasicBag(ItemCliInventory* inv, ItemCliBag* bag);
bool     ItemCliInvPlaceItem(ItemCliInventory* inv, ItemCliItem* item, ItemCliBag* bag, uint32_t slot);
void     ItemCliInvUnplaceItem(ItemCliInventory* inv, ItemCliItem* item);
bool     ItemCliInvMoveItem(ItemCliInventory* inv, ItemCliItem* item, ItemCliBag* bag, uint32_t slot);
void     ItemCliInvRemoveItem(ItemCliInventory* inv, ItemCliItem* item);
bool     ItemCliInvSwapItems(ItemCliInventory* inv, ItemCliItem* item1, ItemCliItem* item2);
void     ItemCliInvSwapBasicBagSlots(ItemCliInventory* inv, uint32_t slot1, uint32_t slot2);
void     ItemCliInvResizeBag(ItemCliInventory* inv, ItemCliBag* bag, uint32_t slots);
void     ItemCliInvCompactBag(ItemCliInventory* inv, ItemCliBag* bag);
void     ItemCliInvAddGold(ItemCliInventory* inv, uint32_t amount);
void     ItemCliInvAddStorageGold(ItemCliInventory* inv, uint32_t amount);
void     ItemCliInvSetWeaponSet(ItemCliInventory* inv, uint32_t set, ItemCliItem* weapon, ItemCliItem* offHand);
void     ItemCliInvSelectWeaponSet(ItemCliInventory* inv, uint32_t set);
void     ItemCliInvSetHeldItem(ItemCliInventory* inv, ItemCliItem* item);
// clang-format on
