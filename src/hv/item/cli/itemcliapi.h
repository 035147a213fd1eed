// The item client: the game thread's copy of the items, bags and inventories the game
// server described, the events windows redraw on, and the requests they send. The server
// owns every item rule; what it sends that does not fit the state is logged and ignored.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

#include "hv/const/constdye.h"  // ITEM_COLORS
#include "hv/const/constitem.h" // ITEM_FORMULAS ("no formula"), ITEM_BOOKS ("no book"), PvP bounds
#include "hv/item/itemname.h"   // ITEM_TYPES and the named types

constexpr uint32_t ITEM_BAG_SLOTS = 21; // also "no bag slot"
constexpr uint32_t ITEM_BAG_SLOT_BASIC_LAST = 4;
constexpr uint32_t ITEM_BAG_SLOT_AUX = 6;
constexpr uint32_t ITEM_EQUIP_SLOTS = 9; // also "not equipped"
constexpr uint32_t ITEM_PLAYER_EQUIP_SETS = 4;
constexpr uint32_t ITEM_EQUIP_SET_MASK = 0xF;
constexpr uint32_t ITEM_PROFESSION_NONE = 11;
constexpr uint32_t ITEM_DYE_MIX_MAX = 4;
constexpr uint32_t ITEM_UPGRADE_SLOTS = 3;
constexpr uint32_t ITEM_BOOK_PAGES = 18;
constexpr uint32_t ITEM_TOOLS = 10; // also "no tool"
constexpr uint32_t ITEM_DAMAGE_NONE = 14;

// Flags of the text functions beside the builder's ITEM_NAME_REQ_...
constexpr uint32_t ITEM_TEXT_CUSTOM = 0x4;  // the custom text after the description
constexpr uint32_t ITEM_TEXT_MARKED = 0x10; // text 77462 for items with ITEM_FLAG_MARKED

// Item flags read here.
constexpr uint32_t ITEM_FLAG_COMPOSITE = 4;
constexpr uint32_t ITEM_FLAG_LOOT_DEF = 0x40;
constexpr uint32_t ITEM_FLAG_NO_CUSTOMIZE = 0x80;
constexpr uint32_t ITEM_FLAG_ASSIGNABLE = 0x2000;
constexpr uint32_t ITEM_FLAG_TWO_HANDED = 0x200000;
constexpr uint32_t ITEM_FLAG_PVP = 0x10000000;
constexpr uint32_t ITEM_FLAG_MARKED = 0x40000000;

// Game events (frame broadcasts); records are 32-bit words.
enum : uint32_t {
    ITEM_EVENT_BAG_ADDED = 0x100000E1,     // inventory, bag slot, bag item
    ITEM_EVENT_BAG_COMPACTED = 0x100000E2, // inventory, bag slot
    ITEM_EVENT_BAGS_SWAPPED = 0x100000E3,  // inventory, slot 1, slot 2
    ITEM_EVENT_BAG_REMOVED = 0x100000E4,   // inventory, bag slot
    ITEM_EVENT_BAG_RESIZED = 0x100000E5,   // inventory, bag slot, slot count
    ITEM_EVENT_SET_SELECTED = 0x100000E7,  // inventory, set
    ITEM_EVENT_VALUE_315 = 0x100000E8,     // 0, value
    ITEM_EVENT_SET_CHANGED = 0x100000E9,   // inventory, set
    ITEM_EVENT_GOLD = 0x100000EA,          // inventory, amount
    ITEM_EVENT_STORAGE_GOLD = 0x100000EB,  // inventory, amount
    ITEM_EVENT_PLACED = 0x100000EC,        // inventory, item, bag slot, slot
    ITEM_EVENT_EQUIPPED = 0x100000ED,      // inventory, item, equip slot, shown
    ITEM_EVENT_SET_MASK = 0x100000EE,      // inventory, item, mask
    ITEM_EVENT_UNPLACED = 0x100000EF,      // inventory, item, bag slot, slot
    ITEM_EVENT_UNEQUIPPED = 0x100000F0,    // inventory, item, equip slot
    ITEM_EVENT_VALUE_309 = 0x100000F1,     // value
    ITEM_EVENT_PAIR_310 = 0x100000F2,      // a, b
    ITEM_EVENT_MATCH_346 = 0x100000F5,     // a
    ITEM_EVENT_REMOVED_348 = 0x100000F6,   // a
    ITEM_EVENT_DELETED = 0x100000F7,       // item
    ITEM_EVENT_EQUIP_SPEC = 0x100000F8,    // inventory
    ITEM_EVENT_MATCH_348 = 0x100000F9,     // a
    ITEM_EVENT_354 = 0x100000FB,           // a, b, three words
    ITEM_EVENT_355 = 0x100000FC,
    ITEM_EVENT_356 = 0x100000FD,
    ITEM_EVENT_357 = 0x100000FE,
    ITEM_EVENT_358 = 0x100000FF,           // a
    ITEM_EVENT_339 = 0x10000101,           // a, b, c
    ITEM_EVENT_MARKET_LIST = 0x100000F3,   // list index
    ITEM_EVENT_ITEM_CHANGED = 0x10000104,  // item
    ITEM_EVENT_FILES_ARRIVED = 0x10000105, // item: the archive files it needs are here
    ITEM_EVENT_361 = 0x10000106,           // a, b, three words
    ITEM_EVENT_360 = 0x10000107,           // a, b
    ITEM_EVENT_362 = 0x10000108,
    ITEM_EVENT_363 = 0x10000109,
    ITEM_EVENT_364 = 0x1000010A, // a
};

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

struct ItemCliWeaponSet {
    uint32_t weapon;
    uint32_t offHand;
};

// The equipment list an inventory's message 131 asks for (200 bytes as words).
struct ItemCliEquipSpec {
    uint32_t count;
    uint32_t entries[7][7]; // equip slot, PvP item, unlock count, 3 unlocks, final value
};

constexpr uint32_t ITEM_MARKET_LISTS = 6;

// A market list entry as the server listed it.
struct ItemCliMarketEntry {
    uint32_t item;
    uint32_t b;
    uint32_t c;
    uint32_t listedSeconds; // TimeGetSeconds scale
};

// clang-format off
void     ItemCliReset();                                 // forgets every item, bag and inventory
void     ItemCliEnableFileEvents();                      // items whose files arrive are announced
// The component files of a composite item (its file id), all asked of the downloader. The
// composite layer, which builds on the item client, hands in the call that lists them; until
// then a request is logged and asks for nothing.
using ItemCliCompositeFilesProc = void (*)(unsigned count, const uint32_t* ids, TArray<uint32_t>* files);
void     ItemCliSetCompositeFiles(ItemCliCompositeFilesProc proc); // null: none
void     ItemCliFileTableRequestCompositeFiles(uint32_t compositeId);
// Market lists: null with 0 when the list does not exist.
const ItemCliMarketEntry* ItemCliGetMarketList(uint32_t list, uint32_t* count, uint32_t* value);

// Items. Functions taking an item id treat an unknown one as absent (0, null, none).
int      ItemCliValidate(uint32_t item);
const ItemCliData* ItemCliGetData(uint32_t item);        // null: no such item
uint32_t ItemCliGetQuantity(uint32_t item);
uint32_t ItemCliGetFormula(uint32_t item);               // ITEM_FORMULAS: none
uint32_t ItemCliGetFormulaValue(uint32_t item);
uint32_t ItemCliGetProfession(uint32_t item);            // 11: none
uint32_t ItemCliGetPrice(uint32_t item);
uint32_t ItemCliGetSetMask(uint32_t item);
uint32_t ItemCliGetItemSlot(uint32_t item);
int      ItemCliIsInInventory(uint32_t item);
int      ItemCliIsDetailHigh(uint32_t item);             // codes and names are known
int      ItemCliIsCustomized(uint32_t item);
int      ItemCliCanCustomize(uint32_t item);
const char16_t* ItemCliGetBaseName(uint32_t item);       // null: none known
const char16_t* ItemCliGetCustomText(uint32_t item);     // null: none
unsigned ItemCliGetCodes(uint32_t item, const uint32_t** codes); // count without the terminator
uint32_t ItemCliGetEquipSlot(uint32_t item);             // 9 unless in an equipment bag
uint32_t ItemCliGetItemBagSlot(uint32_t item);           // 21: none
uint32_t ItemCliGetItemInventoryId(uint32_t item);       // 0: none
uint32_t ItemCliGetTypeEquipSlot(uint32_t type);
int      ItemCliGetItemDef(uint32_t item, uint32_t* definition);
int      ItemCliGetLootDef(uint32_t item, uint32_t* definition);
uint32_t ItemCliGetBook(uint32_t item);                  // ITEM_BOOKS: none
// 1 and the four strings of the cell; 0 and nulls when there is none.
int      ItemCliGetBookPage(uint32_t item, uint32_t page, const char16_t* texts[4]);

// Values of the item's codes; an unknown item or one without details gives the default.
uint32_t ItemCliGetDamageType(uint32_t item);            // 14: none
uint32_t ItemCliGetItemElement(uint32_t item);           // ITEM_ELEMENTS: none
const char16_t* ItemCliGetElementName(uint32_t element); // coded, scratch; null past the table
uint32_t ItemCliGetItemTool(uint32_t item);              // ITEM_TOOLS: none
uint32_t ItemCliGetComponentTargetType(uint32_t item);   // ITEM_TYPES: none or not a component
uint32_t ItemCliGetItemComponents(uint32_t item, uint32_t* components); // ITEM_COLORS: none
uint32_t ItemCliGetMod598(uint32_t item);
uint32_t ItemCliGetUnlockValue(uint32_t item);
uint32_t ItemCliGetPvpItemIndex(uint32_t item);          // 0: not a PvP item
// 1 with the PvP item's required attribute and rank; 0 with its last plain attribute code, or
// attribute 51 (none) and 0 when it has neither.
int      ItemCliGetPvpItemRequirement(uint32_t pvpItem, uint32_t* attribute, uint32_t* value);
uint32_t ItemCliGetBookValue(uint32_t item);
int      ItemCliCanEquip(uint32_t item);
uint32_t ItemCliGetEquipMask(uint32_t item);
int      ItemCliCanApplyComponent(uint32_t baseItem, uint32_t componentItem);

// Texts: coded strings in the thread's scratch buffers, or the item's stored ones; null when
// the item is unknown, has no details or the text is empty. Flags are ITEM_NAME_REQ_...
const char16_t* ItemCliGetItemName(uint32_t item, uint32_t flags, uint32_t quantity);
void     ItemCliFormatItemText(uint32_t item, uint32_t flags, uint32_t quantity, uint32_t extra,
                               const char16_t** name, const char16_t** description);
void     ItemCliFormatItemTextQty(uint32_t item, uint32_t flags, uint32_t quantity,
                                  const char16_t** name, const char16_t** description);
const char16_t* ItemCliGetItemDescription(uint32_t item, uint32_t flags, uint32_t extra);
const char16_t* ItemCliFormatGold(uint32_t amount, int longForm);
void     ItemCliFormatPvpItemName(uint32_t pvpItem, uint32_t flags, const char16_t** name,
                                  const char16_t** description);
void     ItemCliFormatPvpUnlockName(uint32_t unlock, uint32_t flags, unsigned codeCount,
                                    const uint32_t codes[], const char16_t** name,
                                    const char16_t** description);

// Inventories.
int      ItemCliHasInventory(uint32_t inventory);
int      ItemCliHasPlayerInventory();
uint32_t ItemCliGetPlayerInventoryId();                  // 0: none
uint32_t ItemCliGetGold();                               // of the player inventory
uint32_t ItemCliGetStorageGold();
uint32_t ItemCliGetInventoryGold(uint32_t inventory);
uint32_t ItemCliGetStoragePaneCount();
uint32_t ItemCliGetEquippedItem(uint32_t inventory, uint32_t equipSlot, int* shown);
uint32_t ItemCliGetHeldItem(uint32_t inventory);
uint32_t ItemCliGetCurrentWeaponSet();
void     ItemCliGetWeaponSet(uint32_t set, ItemCliWeaponSet* out);
unsigned ItemCliCollectCarriedItems(uint32_t inventory, unsigned maximum, uint32_t ids[]);
uint32_t ItemCliFindItemByDef(uint32_t definition, uint32_t previous); // basic bags; 0: none
int      ItemCliIsEquipSpecReady(uint32_t inventory);
int      ItemCliGetEquipSpec(uint32_t inventory, ItemCliEquipSpec* out);

// The player's bags by bag slot (-1 for "no bag slot" where noted).
int      ItemCliIsBasicBagSlot(uint32_t bagSlot);
uint32_t ItemCliGetBagId(int bagSlot);                   // 0: -1 or no bag
uint32_t ItemCliGetBagItemCount(uint32_t bagSlot);
uint32_t ItemCliGetBagSlotCount(uint32_t bagSlot);
uint32_t ItemCliGetBagItemInSlot(uint32_t bagSlot);      // the item providing the bag
unsigned ItemCliGetBagContents(uint32_t bagSlot, uint32_t ids[], unsigned maximum); // slots
void     ItemCliGetBagSlotOfBagItem(uint32_t item, uint32_t* bagSlot, uint32_t* count);

// Requests. Nothing goes out without a game connection; the int senders say whether they sent.
void     ItemCliSendBookAction(uint32_t item);                               // 99
void     ItemCliSendBookAddPage(uint32_t book, uint32_t pageItem, uint32_t page); // 100
void     ItemCliSendBookRemovePage(uint32_t item, uint32_t page, int bagSlot, uint32_t slot); // 101
void     ItemCliSendDestroyItem(uint32_t item);                              // 103
void     ItemCliSendDye(uint32_t item, unsigned count, const uint32_t dyes[]); // 104
void     ItemCliSendUseBag(uint32_t bagItem, uint32_t bagSlot);              // 105
void     ItemCliSendCombine(uint32_t source, uint32_t target);               // 106
void     ItemCliSendUseWithValue(uint32_t item, uint32_t value);             // 107
inline void ItemCliUseTome(uint32_t tome, uint32_t skill) { ItemCliSendUseWithValue(tome, skill); }
void     ItemCliSendUseItem(uint32_t item);                                  // 110
int      ItemCliSendMoveItem(uint32_t item, int bagSlot, uint32_t slot);     // 112
void     ItemCliSendAuxBagAction(uint32_t bagSlot);                          // 113
void     ItemCliSendSwapBagSlots(uint32_t slot1, uint32_t slot2);            // 114
int      ItemCliSendSplitStack(uint32_t item, uint32_t quantity, int bagSlot, uint32_t slot); // 115
void     ItemCliSendApplyItem(uint32_t source, uint32_t inventory, uint32_t target); // 117
void     ItemCliSendSignal118();
void     ItemCliSendSignal119();
void     ItemCliSendSignal120();
void     ItemCliSendSignal121(uint32_t value);
void     ItemCliSendGoldSplit(uint32_t carried, uint32_t stored);            // 122
void     ItemCliSendMoveBag(uint32_t bagItem, int bagSlot, uint32_t slot);   // 123
void     ItemCliSendItemRequest(uint32_t item);                              // 124
void     ItemCliSendUpgradeItem(uint32_t kind, uint32_t upgradeItem);        // 125
void     ItemCliSendUpgradeTarget(uint32_t inventory, uint32_t item);        // 126
void     ItemCliSendUpgradeClose();                                          // 127
void     ItemCliSendUpgradeAccept();                                         // 128
void     ItemCliSendSlotColor(uint32_t equipSlot, uint32_t color);           // 130
void     ItemCliRequestEquipSpec(uint32_t inventory);                        // 131
void     ItemCliSendPvpItemCreate(uint32_t inventory, uint32_t pvpItem, unsigned unlockCount,
                                  const uint32_t unlocks[], uint32_t value, uint32_t equipSlot,
                                  uint32_t mode);                            // 132
// clang-format on
