// The item rows of channel 0: descriptors, the handlers of what the server sends, and the
// requests. Every handler keeps the connection: what does not fit the state is logged and
// ignored.
#include <bit>
#include <string>

#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/item/cli/itemcliproto.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclidesc.h"
#include "hv/net/cli/netclirec.h"

namespace {

// Decodes the item messages of the game connection and turns them into changes of the item state.
// A record starts with its message id; Fields returns a reader that hands out the fields behind it
// in descriptor order. Handlers look up the inventories, items and bags named by id, check them,
// and then call the ItemCliInv functions, set fields of the item or send an event through
// ItemCliBroadcast. Several messages may share one handler, which then tells them apart by the id.
// SEND and RECV_TABLE reach the message layer through ItemCliRegisterChannel.
constexpr uint32_t NAME_CHARS = 64;
constexpr uint32_t CODES_MAX = 64;
constexpr uint32_t BOOK_TEXT_CHARS = 8;
constexpr uint32_t CUSTOM_TEXT_CHARS = 32;
constexpr uint32_t U16_ELEMENTS = 1; // element shift of a u16 array
constexpr uint32_t U32_ELEMENTS = 2;

// The order is a contract with ReadBasic, which takes these nine fields one after another; a field
// added here needs a read at the same place there.
#define ITEM_DESCRIBE_FIELDS U32, U32, U8, U8, U16, U16, U8, U32, U32
// Must stay the last part of a message: ReadDetail leaves the reader standing at the first code
// and does not step over the array.
#define ITEM_DETAIL_FIELDS U32, U32, Str(NAME_CHARS), Items(CODES_MAX), U32

// Received.
NETCLI_DESC(r308, 308, U32, U16, U32);
NETCLI_DESC(r309, 309, U32);
NETCLI_DESC(r310, 310, U32, U32);
NETCLI_DESC(r311, 311, U32, U8, Str(BOOK_TEXT_CHARS), Str(BOOK_TEXT_CHARS), Str(BOOK_TEXT_CHARS),
            Str(BOOK_TEXT_CHARS));
NETCLI_DESC(r312, 312, U32, U32);
NETCLI_DESC(r313, 313, U32, Str(CUSTOM_TEXT_CHARS));
NETCLI_DESC(r314, 314, U32, U32);
NETCLI_DESC(r315, 315, U8, U32);
NETCLI_DESC(r316, 316, U32, U16, U8);
NETCLI_DESC(r317, 317, U16, U32, U16, U8);
NETCLI_DESC(r318, 318, U16, U8, U8, U16, U8, U32);
NETCLI_DESC(r319, 319, U16, U32);
NETCLI_DESC(r320, 320, U16, U32);
NETCLI_DESC(r321, 321, U16);
NETCLI_DESC(r322, 322, U16, U16);
NETCLI_DESC(r323, 323, U16, U8);
NETCLI_DESC(r324, 324, U16);
NETCLI_DESC(r325, 325, U16, U8, U16, U8, U32);
NETCLI_DESC(r326, 326, U16, U8, U32, U32);
NETCLI_DESC(r327, 327, U16, U8);
NETCLI_DESC(r328, 328, U16, U16, U8);
NETCLI_DESC(r330, 330, U16, U32, U16, U8);
NETCLI_DESC(r331, 331, U16, U8, U8);
NETCLI_DESC(r332, 332, U16, U32);
NETCLI_DESC(r333, 333, U16, U16);
NETCLI_DESC(r334, 334, U16, U32);
NETCLI_DESC(r335, 335, U16, U32);
NETCLI_DESC(r336, 336, U16, U32);
NETCLI_DESC(r337, 337, U16, U32, U32);
NETCLI_DESC(r338, 338, U16, U32, U16, U8);
NETCLI_DESC(r339, 339, U32, U8, U8);
NETCLI_DESC(r340, 340, U32, U32);
NETCLI_DESC(r341, 341, U32);
NETCLI_DESC(r342, 342, U32, U32, U32, U32);
NETCLI_DESC(r343, 343, U8, U8);
NETCLI_DESC(r344, 344, U32, U16);
NETCLI_DESC(r345, 345, U32, U8);
NETCLI_DESC(r346, 346, U32, U32);
// After the entry count, each entry has seven fields: three single ones, three unlocks and a
// closing one. OnEquipSpec reads them in exactly this pattern.
NETCLI_DESC(r347, 347, U16, Items(7), U8, U16, U8, U16, U16, U16, U16);
NETCLI_DESC(r348, 348, U32, U32);
NETCLI_DESC(r349, 349, ITEM_DESCRIBE_FIELDS);
NETCLI_DESC(r350, 350, ITEM_DESCRIBE_FIELDS);
// Names its item in a field of its own, because no basic part comes before the details as it does
// in 352 and 353.
NETCLI_DESC(r351, 351, U32, ITEM_DETAIL_FIELDS);
NETCLI_DESC(r352, 352, ITEM_DESCRIBE_FIELDS, ITEM_DETAIL_FIELDS);
NETCLI_DESC(r353, 353, ITEM_DESCRIBE_FIELDS, ITEM_DETAIL_FIELDS);
// The count precedes up to three 32-bit words; OnTriple reads the count as a field and the words
// straight from the reader's position.
NETCLI_DESC(r354, 354, U16, U32, MsgField(MSG_FIELD_COUNT, 3, U32_ELEMENTS), ARRAY);
NETCLI_DESC(r355, 355);
NETCLI_DESC(r356, 356);
NETCLI_DESC(r357, 357);
NETCLI_DESC(r358, 358, U8);
NETCLI_DESC(r359, 359, U16, U16);
NETCLI_DESC(r360, 360, U8, U32);
NETCLI_DESC(r361, 361, U16, U32, MsgField(MSG_FIELD_COUNT, 3, U32_ELEMENTS), ARRAY);
NETCLI_DESC(r362, 362);
NETCLI_DESC(r363, 363);
NETCLI_DESC(r364, 364, U8);

// Sent, in the send table's order.
NETCLI_DESC(s99, 99, U32);
NETCLI_DESC(s100, 100, U32, U32, U8);
NETCLI_DESC(s101, 101, U32, U8, U16, U8);
NETCLI_DESC(s102, 102, U16);
NETCLI_DESC(s103, 103, U32);
NETCLI_DESC(s104, 104, U32, MsgField(MSG_FIELD_COUNT, ITEM_DYE_MIX_MAX, U32_ELEMENTS), ARRAY);
NETCLI_DESC(s105, 105, U32, U8);
NETCLI_DESC(s106, 106, U32, U32);
NETCLI_DESC(s107, 107, U32, U32);
NETCLI_DESC(s108, 108, U32, U32);
NETCLI_DESC(s109, 109, U32, U32);
NETCLI_DESC(s110, 110, U32);
NETCLI_DESC(s111, 111, U8, Items(6), U8, U32);
NETCLI_DESC(s112, 112, U32, U16, U8);
NETCLI_DESC(s113, 113, U16);
NETCLI_DESC(s114, 114, U8, U8);
NETCLI_DESC(s115, 115, U32, U32, U16, U8);
NETCLI_DESC(s117, 117, U16, U32, U32);
NETCLI_DESC(s118, 118);
NETCLI_DESC(s119, 119);
NETCLI_DESC(s120, 120);
NETCLI_DESC(s121, 121, U8);
NETCLI_DESC(s122, 122, U32, U32);
NETCLI_DESC(s125, 125, U8, U32);
NETCLI_DESC(s126, 126, U16, U32);
NETCLI_DESC(s127, 127);
NETCLI_DESC(s128, 128);
NETCLI_DESC(s129, 129, U8);
NETCLI_DESC(s123, 123, U32, U16, U8);
NETCLI_DESC(s124, 124, U32);
NETCLI_DESC(s130, 130, U8, U8);
NETCLI_DESC(s131, 131, U16);
NETCLI_DESC(s132, 132, U16, U16, MsgField(MSG_FIELD_COUNT, 4, U16_ELEMENTS), ARRAY, U8, U8, U8);
NETCLI_DESC(s133, 133, U8, U8, U8);

// Row position does not follow from the id: 116 has no row, and 123 and 124 stand after 129.
// Message 117, for example, is at index 17, not 117 - 99 = 18.
const MsgSendEntry SEND[] = {
    NETCLI_ENTRY(s99),  NETCLI_ENTRY(s100), NETCLI_ENTRY(s101), NETCLI_ENTRY(s102),
    NETCLI_ENTRY(s103), NETCLI_ENTRY(s104), NETCLI_ENTRY(s105), NETCLI_ENTRY(s106),
    NETCLI_ENTRY(s107), NETCLI_ENTRY(s108), NETCLI_ENTRY(s109), NETCLI_ENTRY(s110),
    NETCLI_ENTRY(s111), NETCLI_ENTRY(s112), NETCLI_ENTRY(s113), NETCLI_ENTRY(s114),
    NETCLI_ENTRY(s115), NETCLI_ENTRY(s117), NETCLI_ENTRY(s118), NETCLI_ENTRY(s119),
    NETCLI_ENTRY(s120), NETCLI_ENTRY(s121), NETCLI_ENTRY(s122), NETCLI_ENTRY(s125),
    NETCLI_ENTRY(s126), NETCLI_ENTRY(s127), NETCLI_ENTRY(s128), NETCLI_ENTRY(s129),
    NETCLI_ENTRY(s123), NETCLI_ENTRY(s124), NETCLI_ENTRY(s130), NETCLI_ENTRY(s131),
    NETCLI_ENTRY(s132), NETCLI_ENTRY(s133),
};
// The row count is handed to the message layer as a separate number, so a row added without
// raising ITEM_SEND_ROWS in the header must fail here and not at run time.
static_assert(sizeof(SEND) / sizeof(SEND[0]) == ITEM_SEND_ROWS);

using Rec = NetCliRec;

// The reader starts at the first field, past the message id. A handler that needs the id loads it
// from the start of the record itself.
Rec Fields(const uint8_t* record) {
    return Rec(record);
}

// Returns the same 1 as a handled message, so a handler can end with "return Refused(...)" and the
// connection stays up. Nothing is undone here, so call it before the state has been changed.
int Refused(const char* what, uint32_t msg) {
    LogMsgA(2, "Item client: message %u refused: %s.", msg, what);
    return 1;
}

// Consumes one field of the record, so it must be called exactly where the inventory id stands in
// the layout. The result is null for an unknown id.
ItemCliInventory* Inventory(Rec& rec) {
    return ItemCliFindInventory(rec.Next());
}

int OnAssign(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    ItemCliItem* item = ItemCliFindItem(rec.Next());
    const uint32_t assignee = rec.Next();
    // The field travels as a plain 32-bit word holding the bits of a float: 0x3F800000 is 1.0f. A
    // numeric cast in place of the bit cast would give about 1.07 billion.
    const uint32_t secondsBits = rec.Next();
    if (!item || !(item->detail & ITEM_DETAIL_HIGH))
        return Refused("no such item with details", 308);
    // An earlier assignment is ended first, so that a second 308 for the same item replaces it and
    // does not stack on top of it.
    ItemCliUnassign(item);
    item->detail |= ITEM_DETAIL_ASSIGNED;
    item->assignee = assignee;
    ItemCliAssign(item, ItemCliAssignMs(std::bit_cast<float>(secondsBits)), assignee);
    return 1;
}

int OnMarketAppend(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    // Declarators are evaluated from left to right, which keeps the reads in field order. As
    // arguments of the call below, the four Next calls could run in any order and mix up the
    // values.
    const uint32_t item = rec.Next(), b = rec.Next(), c = rec.Next(), age = rec.Next();
    ItemCliMarketAppend(item, b, c, age);
    return 1;
}

int OnMarketCommit(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    const uint32_t list = rec.Next(), value = rec.Next();
    if (!ItemCliMarketCommit(list, value))
        return Refused("no such market list", 343);
    return 1;
}

// Serves 309, 358 and 364. The default branch stands for 364 only because RECV_TABLE sends no
// other id here; a new row for this handler needs its own case.
int OnEvent1(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    const uint32_t id = LoadU32(record);
    const uint32_t a = rec.Next();
    switch (id) {
    case 309:
        ItemCliBroadcast(ITEM_EVENT_VALUE_309, {a});
        break;
    case 358:
        ItemCliBroadcast(ITEM_EVENT_358, {a});
        break;
    default:
        ItemCliBroadcast(ITEM_EVENT_364, {a});
        break;
    }
    return 1;
}

int OnEvent0(const uint8_t* record, void*) {
    const uint32_t id = LoadU32(record);
    const uint32_t events[] = {ITEM_EVENT_355, ITEM_EVENT_356, ITEM_EVENT_357};
    // The three neighbouring ids index the array directly, so 356 picks events[1]. The remaining
    // ids routed here, 362 and 363, are handled in the else branch.
    if (id >= 355 && id <= 357)
        ItemCliBroadcast(events[id - 355], {});
    else
        ItemCliBroadcast(id == 362 ? ITEM_EVENT_362 : ITEM_EVENT_363, {});
    return 1;
}

// Message 346 raises its event only when both values are equal and not zero: 5 and 5 send {5},
// while 5 and 7, or 0 and 0, pass without any effect. Messages 310 and 360 always pass both values
// on.
int OnPair(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    const uint32_t id = LoadU32(record);
    const uint32_t a = rec.Next(), b = rec.Next();
    if (id == 310)
        ItemCliBroadcast(ITEM_EVENT_PAIR_310, {a, b});
    else if (id == 360)
        ItemCliBroadcast(ITEM_EVENT_360, {a, b});
    else if (id == 346 && a && a == b)
        ItemCliBroadcast(ITEM_EVENT_MATCH_346, {a});
    return 1;
}

int OnTriple(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    const uint32_t id = LoadU32(record);
    const uint32_t a = rec.Next(), b = rec.Next();
    const uint32_t count = rec.Next();
    // Words that were not sent stay zero, and the event always carries five values. With a count
    // of 2 the last value is 0, which a listener cannot tell from a zero that was sent.
    uint32_t words[3] = {};
    for (uint32_t i = 0; i < count && i < 3; ++i)
        words[i] = LoadU32(rec.at + 4 * i);
    ItemCliBroadcast(id == 354 ? ITEM_EVENT_354 : ITEM_EVENT_361,
                     {a, b, words[0], words[1], words[2]});
    return 1;
}

int On339(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    const uint32_t a = rec.Next(), b = rec.Next(), c = rec.Next();
    ItemCliBroadcast(ITEM_EVENT_339, {a, b, c});
    return 1;
}

int On315(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    constexpr uint32_t KIND_ANNOUNCED = 3;
    const uint32_t kind = rec.Next(), value = rec.Next();
    // Other kinds are accepted and dropped without a log line, unlike a refused message.
    if (kind == KIND_ANNOUNCED)
        ItemCliBroadcast(ITEM_EVENT_VALUE_315, {0, value});
    return 1;
}

// For 314, 316 and 359, which are accepted with their descriptors but change nothing in the item
// state.
int OnIgnored(const uint8_t*, void*) {
    return 1;
}

int OnBookPage(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    const uint32_t book = rec.Next(), page = rec.Next();
    // Both numbers come from the server and set the sizes of the vectors below, so they are
    // checked before anything is resized.
    if (book >= ITEM_BOOKS || page >= ITEM_BOOK_PAGES)
        return Refused("book or page out of range", 311);
    auto& books = ItemCliCtx().books;
    // Storage grows to the highest book and page seen, so pages may arrive in any order. If book 3
    // comes first, the vector gets four books and 0 to 2 stay empty until their pages arrive.
    if (books.size() <= book)
        books.resize(book + 1);
    if (books[book].size() <= page)
        books[book].resize(page + 1);
    // One text is read for each element of the page, and the message carries four, so the two
    // numbers must agree. A page sent again overwrites its earlier texts.
    for (std::u16string& text : books[book][page])
        text = rec.Text(BOOK_TEXT_CHARS);
    return 1;
}

int OnQuantity(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    ItemCliItem* item = ItemCliFindItem(rec.Next());
    // Stored texts exist for items with details, and they are rebuilt below, so a basic item is
    // refused.
    if (!item || !(item->detail & ITEM_DETAIL_HIGH))
        return Refused("no such item with details", 312);
    item->quantity = uint16_t(rec.Next());
    // The texts are composed before the notification, so that a listener asking for the name at
    // once gets the one for the new quantity.
    ItemCliComposeStoredTexts(item, true);
    ItemCliNotifyItemChanged(item);
    return 1;
}

int OnCustomText(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    ItemCliItem* item = ItemCliFindItem(rec.Next());
    if (!item)
        return Refused("no such item", 313);
    item->customText = rec.Text(CUSTOM_TEXT_CHARS);
    // A flag separate from the string, so even an empty text counts as set. The stored description
    // needs no rebuild, since DescriptionExtras appends the custom text at each request.
    item->hasCustomText = true;
    ItemCliNotifyItemChanged(item);
    return 1;
}

// 317 places an item that lies in no bag; 330 moves one within its inventory.
int OnPlaceOrMove(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    const uint32_t msg = LoadU32(record);
    ItemCliInventory* inv = Inventory(rec);
    ItemCliItem* item = ItemCliFindItem(rec.Next());
    ItemCliBag* bag = ItemCliFindBag(rec.Next());
    const uint32_t slot = rec.Next();
    if (!inv || !item || !bag)
        return Refused("no such inventory, item or bag", msg);
    // Placing skips the check of the current holder below, which concerns only an item being
    // moved.
    if (msg == ITEM_SRV_PLACE) {
        ItemCliInvPlaceItem(inv, item, bag, slot);
        return 1;
    }
    // An item that lies in no bag passes this check; only one held by another inventory, or by a
    // bag outside any, is refused.
    if (item->holding && item->holding->inventory != inv)
        return Refused("the item is in another inventory", msg);
    ItemCliInvMoveItem(inv, item, bag, slot);
    return 1;
}

// The slot from the message counts only for basic and storage bags. The auxiliary type and type 5
// have a fixed slot, and any other type gets ITEM_BAG_SLOTS whatever was sent.
uint32_t BagSlotOfType(uint32_t type, uint32_t sent) {
    switch (type) {
    case ITEM_BAG_TYPE_BASIC:
    case ITEM_BAG_TYPE_STORAGE:
        return sent;
    case ITEM_BAG_TYPE_AUX:
        return ITEM_BAG_SLOT_AUX;
    case ITEM_BAG_TYPE_5:
        return 5;
    default:
        return ITEM_BAG_SLOTS;
    }
}

// A bag with the id is dropped before its successor is made: out of its inventory first, so
// that nothing keeps pointing at it.
void DropBag(uint32_t id) {
    ItemCliBag* old = ItemCliFindBag(id);
    if (!old)
        return;
    if (old->inventory)
        ItemCliInvRemoveBag(old->inventory, old);
    ItemCliFreeBag(old);
}

int OnBag(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    ItemCliInventory* inv = Inventory(rec);
    const uint32_t type = rec.Next(), bagSlot = rec.Next(), id = rec.Next();
    const uint32_t slots = rec.Next();
    // An id without an item is no error: the bag is then made with no item providing it.
    ItemCliItem* bagItem = ItemCliFindItem(rec.Next());
    if (!inv)
        return Refused("no such inventory", 318);
    // An item and its bag point at each other one to one; a second bag would leave the first one
    // pointing at an item that no longer points back.
    if (bagItem && bagItem->bag)
        return Refused("the bag item already provides a bag", 318);
    // Runs after the checks, so a refused message leaves an existing bag with this id in place.
    DropBag(id);
    ItemCliBag* bag = ItemCliNewBag(id, type, BagSlotOfType(type, bagSlot), slots);
    if (bagItem) {
        // Both directions of the link are set before the bag joins the inventory, so the inventory
        // code already finds the item that provides it.
        bag->bagItem = bagItem;
        bagItem->bag = bag;
        bagItem->detail |= ITEM_FLAG_INTERNAL_INVENTORY;
    }
    ItemCliInvAddBag(inv, bag);
    return 1;
}

// Four messages share the layout: 319 adds and 334 subtracts carried gold, 320 adds and 335
// subtracts storage gold.
int OnGold(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    const uint32_t id = LoadU32(record);
    ItemCliInventory* inv = Inventory(rec);
    const uint32_t amount = rec.Next();
    if (!inv)
        return Refused("no such inventory", id);
    if (id == 319)
        ItemCliInvAddGold(inv, amount);
    else if (id == 334)
        ItemCliInvAddGold(inv, 0u - amount);
    else if (id == 320)
        ItemCliInvAddStorageGold(inv, amount);
    else
        ItemCliInvAddStorageGold(inv, 0u - amount);
    return 1;
}

int OnDestroyInventory(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    ItemCliInventory* inv = Inventory(rec);
    if (!inv)
        return Refused("no such inventory", LoadU32(record));
    ItemCliDestroyInventory(inv);
    return 1;
}

int OnCompact(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    ItemCliInventory* inv = Inventory(rec);
    ItemCliBag* bag = ItemCliFindBag(rec.Next());
    // Finding the bag is not enough, as bag ids are looked up across all inventories; the bag must
    // belong to the one named in the message.
    if (!inv || !bag || bag->inventory != inv)
        return Refused("no such inventory or bag", 322);
    ItemCliInvCompactBag(inv, bag);
    return 1;
}

int OnInventory(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    const uint32_t owner = rec.Next();
    const uint32_t foreign = rec.Next();
    if (ItemCliFindInventory(owner))
        return Refused("the inventory exists", 323);
    // A zero in the second field means the player's own inventory, and only one may exist at a
    // time. Foreign inventories are limited only by their owner id, which must be new.
    if (!foreign && ItemCliCtx().player)
        return Refused("a player inventory exists", 323);
    ItemCliCreateInventory(owner, foreign != 0);
    return 1;
}

// Turns an item lying in a bag into the provider of a new basic bag; OnStowBag does the reverse.
// The item leaves its slot, the bag is made and linked, and the inventory takes it in.
int OnAttachBag(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    ItemCliInventory* inv = Inventory(rec);
    const uint32_t bagSlot = rec.Next(), id = rec.Next(), slots = rec.Next();
    ItemCliItem* bagItem = ItemCliFindItem(rec.Next());
    if (!inv || !bagItem || !bagItem->holding || bagItem->bag)
        return Refused("no such inventory or bag item in a bag", 325);
    // The range check comes first because it guards the index into inv->bags.
    if (bagSlot > ITEM_BAG_SLOT_BASIC_LAST || inv->bags[bagSlot])
        return Refused("bag slot not a free basic one", 325);
    // Must come before DropBag: the bag freed there may be the very one the item lies in, and the
    // holder is still needed here. If the holding bag is in no inventory, the target inventory is
    // used.
    ItemCliInvRemoveItem(bagItem->holding->inventory ? bagItem->holding->inventory : inv, bagItem);
    DropBag(id);
    ItemCliBag* bag = ItemCliNewBag(id, ITEM_BAG_TYPE_BASIC, bagSlot, slots);
    bag->bagItem = bagItem;
    bagItem->bag = bag;
    bagItem->detail |= ITEM_FLAG_INTERNAL_INVENTORY;
    ItemCliInvAddBag(inv, bag);
    return 1;
}

int OnWeaponSet(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    ItemCliInventory* inv = Inventory(rec);
    const uint32_t set = rec.Next();
    // Ids without an item give null, which is passed on, so either hand can be empty; only the
    // inventory and the set number can cause a refusal.
    ItemCliItem* weapon = ItemCliFindItem(rec.Next());
    ItemCliItem* offHand = ItemCliFindItem(rec.Next());
    if (!inv || set >= ITEM_PLAYER_EQUIP_SETS)
        return Refused("no such inventory or set", 326);
    ItemCliInvSetWeaponSet(inv, set, weapon, offHand);
    return 1;
}

int OnSelectSet(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    ItemCliInventory* inv = Inventory(rec);
    const uint32_t set = rec.Next();
    if (!inv || set >= ITEM_PLAYER_EQUIP_SETS)
        return Refused("no such inventory or set", 327);
    ItemCliInvSelectWeaponSet(inv, set);
    return 1;
}

int OnResize(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    ItemCliInventory* inv = Inventory(rec);
    ItemCliBag* bag = ItemCliFindBag(rec.Next());
    const uint32_t slots = rec.Next();
    if (!inv || !bag || bag->inventory != inv)
        return Refused("no such inventory or bag", 328);
    ItemCliInvResizeBag(inv, bag, slots);
    return 1;
}

int OnSwapBagSlots(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    ItemCliInventory* inv = Inventory(rec);
    const uint32_t slot1 = rec.Next(), slot2 = rec.Next();
    // Equal slots count as done before any check, so neither an unknown inventory nor a slot out
    // of range is reported in that case.
    if (slot1 == slot2)
        return 1;
    if (!inv || slot1 > ITEM_BAG_SLOT_BASIC_LAST || slot2 > ITEM_BAG_SLOT_BASIC_LAST)
        return Refused("no such inventory or basic bag slot", 331);
    ItemCliInvSwapBasicBagSlots(inv, slot1, slot2);
    return 1;
}

int OnRemoveItem(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    ItemCliInventory* inv = Inventory(rec);
    ItemCliItem* item = ItemCliFindItem(rec.Next());
    // An item that is already gone needs no removal, so this is not logged; one that exists but
    // lies elsewhere is. The item itself stays known afterwards, unlike in RemoveAndDelete.
    if (!item)
        return 1;
    if (!inv || !item->holding || item->holding->inventory != inv)
        return Refused("the item is not in the inventory", 332);
    ItemCliInvRemoveItem(inv, item);
    return 1;
}

int OnRemoveBag(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    ItemCliInventory* inv = Inventory(rec);
    ItemCliBag* bag = ItemCliFindBag(rec.Next());
    if (!inv || !bag || bag->inventory != inv)
        return Refused("no such inventory or bag", 333);
    // The link is cut on both sides first, which leaves the item free to provide another bag:
    // OnBag and OnAttachBag refuse an item whose bag pointer is set.
    if (bag->bagItem) {
        bag->bagItem->bag = nullptr;
        bag->bagItem = nullptr;
    }
    ItemCliInvRemoveBag(inv, bag);
    return 1;
}

int OnHeld(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    ItemCliInventory* inv = Inventory(rec);
    // An unknown id is not refused but passed on as null, leaving the inventory with no held item.
    ItemCliItem* item = ItemCliFindItem(rec.Next());
    if (!inv)
        return Refused("no such inventory", 336);
    ItemCliInvSetHeldItem(inv, item);
    return 1;
}

int OnSwap(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    ItemCliInventory* inv = Inventory(rec);
    ItemCliItem* item1 = ItemCliFindItem(rec.Next());
    ItemCliItem* item2 = ItemCliFindItem(rec.Next());
    if (!inv || !item1 || !item2)
        return Refused("no such inventory or items", 337);
    ItemCliInvSwapItems(inv, item1, item2);
    return 1;
}

// Reverses OnAttachBag: the item stops providing its basic bag and becomes an ordinary item in a
// slot of another bag of the same inventory.
int OnStowBag(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    ItemCliInventory* inv = Inventory(rec);
    ItemCliItem* bagItem = ItemCliFindItem(rec.Next());
    ItemCliBag* target = ItemCliFindBag(rec.Next());
    const uint32_t slot = rec.Next();
    if (!inv || !bagItem || !target || target->inventory != inv)
        return Refused("no such inventory, bag item or target bag", 338);
    // Besides requiring a basic bag in this inventory, the test keeps a bag from being stowed into
    // itself and rejects an item that already lies in a bag.
    if (ItemCliBag* bag = bagItem->bag; !bag || bag->inventory != inv ||
                                        bag->bagSlot > ITEM_BAG_SLOT_BASIC_LAST || target == bag ||
                                        bagItem->holding)
        return Refused("the bag item provides no basic bag of the inventory", 338);
    // Checked before the bag is detached, since nothing below could put it back if the slot proved
    // to be taken. The size test also guards the index.
    if (slot >= target->slots.size() || target->slots[slot])
        return Refused("the target slot is not free", 338);
    ItemCliBag* bag = bagItem->bag;
    // Detach, unlink, place: the item goes into the target slot only once it no longer provides a
    // bag.
    ItemCliInvDetachBasicBag(inv, bag);
    bag->bagItem = nullptr;
    bagItem->bag = nullptr;
    ItemCliInvPlaceItem(inv, bagItem, target, slot);
    return 1;
}

int OnPrice(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    const uint32_t id = LoadU32(record);
    ItemCliItem* item = ItemCliFindItem(rec.Next());
    // Clearing the price of an item that is gone is already achieved, so 341 passes silently,
    // while 340 is reported.
    if (!item)
        return id == 341 ? 1 : Refused("no such item", id);
    // Only 340 carries a price field; for 341 the reader is not advanced, as there is nothing
    // behind the item id.
    item->price = id == 340 ? rec.Next() : 0;
    if (item->detail & ITEM_DETAIL_HIGH)
        ItemCliComposeStoredTexts(item);
    ItemCliNotifyItemChanged(item);
    return 1;
}

int OnTaken(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    ItemCliItem* item = ItemCliFindItem(rec.Next());
    if (!item)
        return Refused("no such item", 344);
    const uint32_t taker = rec.Next();
    ItemCliUnassign(item);
    // Two separate marks go: the one OnAssign set in the detail bits, and the item flag that says
    // it can be assigned at all.
    item->detail &= ~ITEM_DETAIL_ASSIGNED;
    item->data.flags &= ~ITEM_FLAG_ASSIGNABLE;
    // The item lying in the world goes to the taker.
    if (item->agentId)
        ItemCliViewSend(ItemCliView::GiveTo, item->agentId, taker);
    return 1;
}

int OnProfession(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    ItemCliItem* item = ItemCliFindItem(rec.Next());
    if (!item)
        return Refused("no such item", 345);
    // Read by ItemCliCanApplyComponent, which compares the profession of a component with that of
    // the base item.
    item->profession = uint8_t(rec.Next());
    return 1;
}

int OnEquipSpec(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    const uint32_t owner = rec.Next();
    ItemCliInventory* inv = ItemCliFindInventory(owner);
    // An inventory without room for a spec is skipped quietly; it is not treated as a refused
    // message.
    if (!inv || !inv->spec)
        return 1;
    const uint32_t count = rec.Next();
    // Filled as a local copy and stored in one step, so entries beyond the count are zero and
    // nothing of an earlier spec survives.
    ItemCliEquipSpec spec = {};
    spec.count = count;
    for (uint32_t e = 0; e < count; ++e) {
        uint32_t* entry = spec.entries[e];
        entry[0] = rec.Next();
        entry[1] = rec.Next();
        const uint32_t unlocks = rec.Next();
        // Clamped because it limits which of the three unlock places are kept: a sent 5 becomes 3.
        entry[2] = unlocks < ITEM_UPGRADE_SLOTS ? unlocks : ITEM_UPGRADE_SLOTS;
        for (uint32_t u = 0; u < ITEM_UPGRADE_SLOTS; ++u) {
            // Read even when it is not kept, because the record always holds all three and
            // entry[6] follows them. With one unlock and the values 10, 20, 30, the entry stores
            // 10, 0, 0.
            const uint32_t unlock = rec.Next();
            entry[3 + u] = u < entry[2] ? unlock : 0;
        }
        entry[6] = rec.Next();
    }
    *inv->spec = spec;
    inv->specReady = true;
    ItemCliBroadcast(ITEM_EVENT_EQUIP_SPEC, {owner});
    return 1;
}

// Takes an item out of whatever inventory holds it, then forgets it.
void RemoveAndDelete(ItemCliItem* item) {
    if (item->holding && item->holding->inventory)
        ItemCliInvRemoveItem(item->holding->inventory, item);
    // A bag the item provides outlives it, so the bag leaves its inventory and both pointers are
    // cleared; otherwise bag->bagItem would point at a deleted item.
    if (item->bag) {
        ItemCliBag* bag = item->bag;
        if (bag->inventory)
            ItemCliInvRemoveBag(bag->inventory, bag);
        bag->bagItem = nullptr;
        item->bag = nullptr;
    }
    ItemCliDeleteItem(item);
}

// Equal ids other than zero only raise the match event and delete nothing. Otherwise b is deleted
// and a merely announced, each only if not zero: 7 and 9 delete item 9, send DELETED {9}, then
// REMOVED_348 {7}.
int On348(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    const uint32_t a = rec.Next(), b = rec.Next();
    if (a && a == b) {
        ItemCliBroadcast(ITEM_EVENT_MATCH_348, {a});
        return 1;
    }
    if (b) {
        ItemCliItem* item = ItemCliFindItem(b);
        if (!item)
            return Refused("no such item", 348);
        RemoveAndDelete(item);
        // Sent after the deletion, so listeners get only the id and can no longer look the item
        // up.
        ItemCliBroadcast(ITEM_EVENT_DELETED, {b});
    }
    if (a)
        ItemCliBroadcast(ITEM_EVENT_REMOVED_348, {a});
    return 1;
}

struct Basic {
    uint32_t id, fileId, type, dyeParam, dyeColors, formulaPlusOne, formulaValue, flags, value;
};

Basic ReadBasic(Rec& rec) {
    Basic b;
    b.id = rec.Next();
    b.fileId = rec.Next();
    b.type = rec.Next();
    b.dyeParam = rec.Next();
    b.dyeColors = rec.Next();
    b.formulaPlusOne = rec.Next();
    b.formulaValue = rec.Next();
    b.flags = rec.Next();
    b.value = rec.Next();
    return b;
}

// The name is a copy, but codes points into the record, so a Detail must not be kept after the
// handler returns.
struct Detail {
    uint32_t definition, quantity;
    std::u16string name;
    uint32_t count;
    const uint8_t* codes;
};

Detail ReadDetail(Rec& rec) {
    Detail d;
    d.definition = rec.Next();
    d.quantity = rec.Next();
    d.name = rec.Text(NAME_CHARS);
    d.count = rec.Next();
    d.codes = rec.at;
    return d;
}

// Logs its own reason, so callers just return. It runs before any lookup or change, which keeps
// items with id 0, no file or an unknown type out of the item state.
bool BasicFits(const Basic& b, uint32_t msg) {
    if (!b.id || b.id >= ITEM_ID_LIMIT) {
        LogMsgA(2, "Item client: message %u refused: item id %u out of range.", msg, b.id);
        return false;
    }
    if (!b.fileId) {
        LogMsgA(2, "FileId=0, type=%d", int(b.type));
        return false;
    }
    if (b.type >= ITEM_TYPES) {
        LogMsgA(2, "Item client: message %u refused: item type %u.", msg, b.type);
        return false;
    }
    return true;
}

bool DetailFits(const Detail& d, uint32_t msg) {
    // The count is tested first because count - 1 would wrap around for an empty list, which is
    // accepted. With three codes the last one is read at byte offset 8; a terminator in an earlier
    // place is not looked for.
    if (d.count && LoadU32(d.codes + 4 * (d.count - 1)) == ITEM_CODE_TERMINATOR) {
        LogMsgA(2, "Item client: message %u refused: codes end in the terminator.", msg);
        return false;
    }
    return true;
}

void StoreDetail(ItemCliItem* item, const Detail& d) {
    // Shares CODES_MAX with the descriptor's code array; the two must grow together, because the
    // loop copies as many codes as the message announces.
    uint32_t codes[CODES_MAX];
    for (uint32_t i = 0; i < d.count; ++i)
        codes[i] = LoadU32(d.codes + 4 * i);
    ItemCliDescribeDetail(item, d.definition, d.quantity, d.name.c_str(), d.count, codes);
}

// 349, 350, 352, 353: a basic part, with a detail part on 352 and 353; 350 and 353 replace.
int OnDescribe(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    const uint32_t msg = LoadU32(record);
    const Basic b = ReadBasic(rec);
    const bool detailed = msg == 352 || msg == 353;
    Detail d = {};
    if (detailed)
        d = ReadDetail(rec);
    // Both parts are checked before the old item is touched, so a refused replacement leaves it as
    // it was.
    if (!BasicFits(b, msg) || (detailed && !DetailFits(d, msg)))
        return 1;
    const bool replace = msg == 350 || msg == 353;
    // Replacing deletes the old item with its market row, inventory place and bag, so the
    // description below starts from nothing. Without it, 349 and 352 update an existing item where
    // it lies.
    if (replace) {
        if (ItemCliItem* old = ItemCliFindItem(b.id)) {
            ItemCliMarketRemoveItem(b.id);
            RemoveAndDelete(old);
        }
    }
    const bool existed = ItemCliDescribeBasic(b.id, b.fileId, b.type, b.dyeParam, b.dyeColors,
                                              b.formulaPlusOne, b.formulaValue, b.flags, b.value);
    ItemCliItem* item = ItemCliFindItem(b.id);
    if (detailed)
        StoreDetail(item, d);
    // Only an update in place is announced as a change, after any details are stored. A new or
    // replaced item gets no such notice from here.
    if (existed && !replace)
        ItemCliNotifyItemChanged(item);
    return 1;
}

int OnDetail(const uint8_t* record, void*) {
    Rec rec = Fields(record);
    ItemCliItem* item = ItemCliFindItem(rec.Next());
    // Reading has no effect on the item state, so it can precede the check for the item. Message
    // 351 only adds details to an item described earlier.
    const Detail d = ReadDetail(rec);
    if (!item)
        return Refused("no such item", 351);
    if (DetailFits(d, 351))
        StoreDetail(item, d);
    return 1;
}

// Takes the length from the descriptor itself, so name must be an array visible here; a pointer
// would give a wrong count.
#define RECV(name, proc)                                                                           \
    { name, sizeof(name) / sizeof(name[0]), proc }

// Pairs each descriptor with its handler. Where a handler appears in several rows, a new row for
// it also needs a branch on the message id inside that handler.
const MsgRecvEntry RECV_TABLE[] = {
    RECV(r308, OnAssign),
    RECV(r309, OnEvent1),
    RECV(r310, OnPair),
    RECV(r311, OnBookPage),
    RECV(r312, OnQuantity),
    RECV(r313, OnCustomText),
    RECV(r314, OnIgnored),
    RECV(r315, On315),
    RECV(r316, OnIgnored),
    RECV(r317, OnPlaceOrMove),
    RECV(r318, OnBag),
    RECV(r319, OnGold),
    RECV(r320, OnGold),
    RECV(r321, OnDestroyInventory),
    RECV(r322, OnCompact),
    RECV(r323, OnInventory),
    RECV(r324, OnDestroyInventory),
    RECV(r325, OnAttachBag),
    RECV(r326, OnWeaponSet),
    RECV(r327, OnSelectSet),
    RECV(r328, OnResize),
    RECV(r330, OnPlaceOrMove),
    RECV(r331, OnSwapBagSlots),
    RECV(r332, OnRemoveItem),
    RECV(r333, OnRemoveBag),
    RECV(r334, OnGold),
    RECV(r335, OnGold),
    RECV(r336, OnHeld),
    RECV(r337, OnSwap),
    RECV(r338, OnStowBag),
    RECV(r339, On339),
    RECV(r340, OnPrice),
    RECV(r341, OnPrice),
    RECV(r342, OnMarketAppend),
    RECV(r343, OnMarketCommit),
    RECV(r344, OnTaken),
    RECV(r345, OnProfession),
    RECV(r346, OnPair),
    RECV(r347, OnEquipSpec),
    RECV(r348, On348),
    RECV(r349, OnDescribe),
    RECV(r350, OnDescribe),
    RECV(r351, OnDetail),
    RECV(r352, OnDescribe),
    RECV(r353, OnDescribe),
    RECV(r354, OnTriple),
    RECV(r355, OnEvent0),
    RECV(r356, OnEvent0),
    RECV(r357, OnEvent0),
    RECV(r358, OnEvent1),
    RECV(r359, OnIgnored),
    RECV(r360, OnPair),
    RECV(r361, OnTriple),
    RECV(r362, OnEvent0),
    RECV(r363, OnEvent0),
    RECV(r364, OnEvent1),
};
static_assert(sizeof(RECV_TABLE) / sizeof(RECV_TABLE[0]) == ITEM_RECV_ROWS);

// Stays empty until the first call of ItemCliRecvDescs, so it must not be read directly.
MsgSendEntry RecvDescs[ITEM_RECV_ROWS];

} // namespace

const MsgSendEntry* ItemCliSendDescs(unsigned* count) {
    *count = ITEM_SEND_ROWS;
    return SEND;
}

const MsgSendEntry* ItemCliRecvDescs(unsigned* count) {
    // The initializer of a local static runs once, even with several threads, so the copy without
    // handlers is made at the first call and reused afterwards.
    static const bool filled = [] {
        for (unsigned i = 0; i < ITEM_RECV_ROWS; ++i)
            RecvDescs[i] = {RECV_TABLE[i].cmds, RECV_TABLE[i].count};
        return true;
    }();
    (void)filled;
    *count = ITEM_RECV_ROWS;
    return RecvDescs;
}

void ItemCliRegisterChannel() {
    MsgChannelRegister(NETCLI_GAME_CHANNEL, 0, SEND, ITEM_SEND_ROWS, RECV_TABLE, ITEM_RECV_ROWS);
}

#undef ITEM_DESCRIBE_FIELDS
#undef ITEM_DETAIL_FIELDS
#undef RECV
