// What windows read of the item client, and the requests they send. Ids come from the
// server, so an unknown one reads as absent rather than failing.
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/item/cli/itemcliproto.h"
#include "hv/item/itemname.h"
#include "hv/net/cli/netcli.h"

namespace {

// The value of the first code with the modifier, or the default.
uint32_t ModValue(const ItemCliItem* item, uint32_t modifier, uint32_t fallback) {
    // ItemCliFindCode gives a pointer to the matching code or null, so an item that lacks the
    // modifier yields the caller's fallback. Callers pass a fallback that means "none" to them, as
    // ItemCliGetBook does with ITEM_BOOKS.
    const uint32_t* code = ItemCliFindCode(item, modifier);
    return code ? ItemCodeValue(*code) : fallback;
}

// The single lookup behind the bag functions below. No player inventory, a slot of 21 or more and
// a slot without a bag all give null, so callers need one check. A negative slot cast to unsigned
// is a huge number and fails the same range test.
ItemCliBag* PlayerBag(uint32_t bagSlot) {
    const ItemCliInventory* inv = ItemCliCtx().player;
    return inv && bagSlot < ITEM_BAG_SLOTS ? inv->bags[bagSlot] : nullptr;
}

// The first basic bag with a free slot; ITEM_BAG_SLOTS when none.
uint32_t FirstBagWithRoom() {
    // Looks at slots 0 to 4 in order, skipping those without a bag. A bag has room while its item
    // count is below its slot count: 19 items in 20 slots qualifies, 20 in 20 does not.
    for (uint32_t bagSlot = 0; bagSlot <= ITEM_BAG_SLOT_BASIC_LAST; ++bagSlot) {
        const ItemCliBag* bag = PlayerBag(bagSlot);
        if (bag && bag->count < bag->slots.size())
            return bagSlot;
    }
    // This value is out of range for PlayerBag, so MoveTarget can pass it straight on and get
    // null.
    return ITEM_BAG_SLOTS;
}

// A packed record: the id, then every field in a 32-bit slot; arrays at full capacity.
class Packed {
public:
    // The message id must be the first word, so the constructor writes it before a field can be
    // added.
    explicit Packed(uint32_t id) { Word(id); }
    // Returns the object itself, so a whole message can be built and sent in one chained
    // expression. Fields land in call order, which makes the order of the calls the layout of the
    // message.
    Packed& Word(uint32_t value) {
        uint8_t bytes[4];
        StoreU32(bytes, value);
        m_bytes.insert(m_bytes.end(), bytes, bytes + 4);
        return *this;
    }
    // Writes the count, then capacity elements of width bytes each, with zeros past count, so the
    // record's size does not depend on count. Two dyes with capacity 4 and width 4 take 4 + 16 =
    // 20 bytes, the last 8 of them zero. The count must not exceed capacity: the count word would
    // then promise more values than follow.
    Packed& Array(unsigned count, const uint32_t values[], unsigned capacity, unsigned width) {
        Word(count);
        for (unsigned i = 0; i < capacity; ++i) {
            uint8_t bytes[4] = {};
            // The index is tested before values is read, so the caller's array needs just count
            // elements, not capacity.
            StoreU32(bytes, i < count ? values[i] : 0);
            // Keeps the first width bytes of the four stored, so a value has to fit in width bytes
            // to survive.
            m_bytes.insert(m_bytes.end(), bytes, bytes + width);
        }
        return *this;
    }
    void Send() const {
        // The connection is looked up at the moment of sending and not kept. Without one the built
        // record is simply dropped.
        if (MsgConn* conn = NetCliGetGameConnection())
            MsgSendPacked(conn, unsigned(m_bytes.size()), m_bytes.data());
    }

private:
    // Bytes rather than words, because array elements may be narrower than 32 bits.
    std::vector<uint8_t> m_bytes;
};

// For messages made of plain words. The size is 4 bytes for the id plus 4 per word, so {item}
// gives 8 bytes and an empty list gives 4.
void SendWords(uint32_t id, std::initializer_list<uint32_t> words) {
    Packed packed(id);
    for (uint32_t word : words)
        packed.Word(word);
    packed.Send();
}

// Guards requests that name an item. The text in what completes the log line, so it should read
// well after "for". Callers chain it with &&, so when two items are unknown just the first is
// logged.
bool Known(uint32_t item, const char* what) {
    if (ItemCliFindItem(item))
        return true;
    LogMsgA(2, "Item client: no item %u for %s; nothing sent.", item, what);
    return false;
}

} // namespace

int ItemCliValidate(uint32_t item) {
    return ItemCliFindItem(item) != nullptr;
}

// The pointer leads into the item itself, so it must not be kept beyond the item's life.
const ItemCliData* ItemCliGetData(uint32_t id) {
    const ItemCliItem* item = ItemCliFindItem(id);
    return item ? &item->data : nullptr;
}

uint32_t ItemCliGetQuantity(uint32_t id) {
    const ItemCliItem* item = ItemCliFindItem(id);
    return item ? item->quantity : 0;
}

uint32_t ItemCliGetFormula(uint32_t id) {
    const ItemCliItem* item = ItemCliFindItem(id);
    return item ? item->formula : ITEM_FORMULAS;
}

uint32_t ItemCliGetFormulaValue(uint32_t id) {
    const ItemCliItem* item = ItemCliFindItem(id);
    return item ? item->formulaValue : 0;
}

// Reads through ItemCliFindDetailed, so an item that is known but has no details yet gives the
// same answer as an unknown one.
uint32_t ItemCliGetProfession(uint32_t id) {
    const ItemCliItem* item = ItemCliFindDetailed(id);
    return item ? item->profession : ITEM_PROFESSION_NONE;
}

uint32_t ItemCliGetPrice(uint32_t id) {
    const ItemCliItem* item = ItemCliFindItem(id);
    return item ? item->price : 0;
}

uint32_t ItemCliGetSetMask(uint32_t id) {
    const ItemCliItem* item = ItemCliFindItem(id);
    return item ? item->setMask : 0;
}

uint32_t ItemCliGetItemSlot(uint32_t id) {
    const ItemCliItem* item = ItemCliFindItem(id);
    return item ? item->slot : 0;
}

int ItemCliIsInInventory(uint32_t id) {
    const ItemCliItem* item = ItemCliFindItem(id);
    return item && item->IsInInventory();
}

int ItemCliIsDetailHigh(uint32_t id) {
    return ItemCliFindDetailed(id) != nullptr;
}

int ItemCliIsCustomized(uint32_t id) {
    const ItemCliItem* item = ItemCliFindDetailed(id);
    return item && item->hasCustomText;
}

// Four conditions: the item is known, is not a stack of two or more, has no custom text yet and
// lacks the forbidding flag. Details are not required here, unlike in ItemCliIsCustomized.
int ItemCliCanCustomize(uint32_t id) {
    const ItemCliItem* item = ItemCliFindItem(id);
    return item && item->quantity <= 1 && !item->hasCustomText &&
           !(item->data.flags & ITEM_FLAG_NO_CUSTOMIZE);
}

const char16_t* ItemCliGetBaseName(uint32_t id) {
    const ItemCliItem* item = ItemCliFindDetailed(id);
    return item ? item->baseName.c_str() : nullptr;
}

// Depends on hasCustomText and not on the details, so text that is present but empty comes back as
// an empty string, not as null.
const char16_t* ItemCliGetCustomText(uint32_t id) {
    const ItemCliItem* item = ItemCliFindItem(id);
    return item && item->hasCustomText ? item->customText.c_str() : nullptr;
}

unsigned ItemCliGetCodes(uint32_t id, const uint32_t** codes) {
    const ItemCliItem* item = ItemCliFindDetailed(id);
    *codes = item ? item->codes.data() : nullptr;
    // The stored list ends with a terminator that is left out of the count: three entries are
    // reported as 2 codes. A detailed item must therefore hold at least the terminator, or the
    // subtraction would wrap.
    return item ? unsigned(item->codes.size() - 1) : 0;
}

uint32_t ItemCliGetEquipSlot(uint32_t id) {
    const ItemCliItem* item = ItemCliFindItem(id);
    // An item's slot is an index within the bag holding it, so it means an equip slot just when
    // that bag is the equipment bag. An item in slot 3 of a basic bag gives 9, not 3.
    return item && item->holding && item->holding->type == ITEM_BAG_TYPE_EQUIP ? item->slot
                                                                               : ITEM_EQUIP_SLOTS;
}

uint32_t ItemCliGetItemBagSlot(uint32_t id) {
    const ItemCliItem* item = ItemCliFindItem(id);
    return item && item->holding ? item->holding->bagSlot : ITEM_BAG_SLOTS;
}

uint32_t ItemCliGetItemInventoryId(uint32_t id) {
    const ItemCliItem* item = ItemCliFindItem(id);
    if (!item)
        return 0;
    // holding is the bag the item lies in, bag the one it provides. A bag item that lies in no bag
    // is still traced to its inventory through the bag it provides.
    const ItemCliBag* bag = item->holding ? item->holding : item->bag;
    return bag && bag->inventory ? bag->inventory->owner : 0;
}

uint32_t ItemCliGetTypeEquipSlot(uint32_t type) {
    return ItemNameGetTypeEquipSlot(type);
}

int ItemCliGetItemDef(uint32_t id, uint32_t* definition) {
    const ItemCliItem* item = ItemCliFindDetailed(id);
    // One definition field serves two kinds of id, told apart by ITEM_FLAG_LOOT_DEF. This function
    // and ItemCliGetLootDef split on that flag, so for a given item at most one of them returns 1;
    // the other sets the output to 0.
    const bool ok = item && !(item->data.flags & ITEM_FLAG_LOOT_DEF);
    *definition = ok ? item->data.definition : 0;
    return ok;
}

int ItemCliGetLootDef(uint32_t id, uint32_t* definition) {
    const ItemCliItem* item = ItemCliFindDetailed(id);
    const bool ok = item && (item->data.flags & ITEM_FLAG_LOOT_DEF);
    *definition = ok ? item->data.definition : 0;
    return ok;
}

uint32_t ItemCliGetBook(uint32_t id) {
    const ItemCliItem* item = ItemCliFindDetailed(id);
    // The modifier's value is the book index, which ItemCliGetBookPage uses to find the book's
    // pages.
    return item ? ModValue(item, ITEM_MOD_BOOK, ITEM_BOOKS) : ITEM_BOOKS;
}

int ItemCliGetBookPage(uint32_t id, uint32_t page, const char16_t* texts[4]) {
    const auto& books = ItemCliCtx().books;
    const uint32_t book = ItemCliGetBook(id);
    // Both indexes are checked in this order because books[book] may be read only once book is
    // known to be in range. The book value comes from an item code and the page from the caller,
    // so neither is bounded before this.
    const bool ok = book < books.size() && page < books[book].size();
    for (int i = 0; i < 4; ++i)
        texts[i] = ok ? books[book][page][i].c_str() : nullptr;
    // On success the texts point into the context's stored strings and last only as long as those
    // stay unchanged.
    return ok;
}

int ItemCliHasInventory(uint32_t inventory) {
    return ItemCliFindInventory(inventory) != nullptr;
}

int ItemCliHasPlayerInventory() {
    return ItemCliCtx().player != nullptr;
}

uint32_t ItemCliGetPlayerInventoryId() {
    const ItemCliInventory* inv = ItemCliCtx().player;
    return inv ? inv->owner : 0;
}

uint32_t ItemCliGetGold() {
    const ItemCliInventory* inv = ItemCliCtx().player;
    return inv ? inv->gold : 0;
}

uint32_t ItemCliGetStorageGold() {
    const ItemCliInventory* inv = ItemCliCtx().player;
    return inv ? inv->storageGold : 0;
}

uint32_t ItemCliGetInventoryGold(uint32_t inventory) {
    const ItemCliInventory* inv = ItemCliFindInventory(inventory);
    return inv ? inv->gold : 0;
}

uint32_t ItemCliGetStoragePaneCount() {
    const ItemCliInventory* inv = ItemCliCtx().player;
    return inv ? inv->storageBags : 0;
}

uint32_t ItemCliGetEquippedItem(uint32_t inventory, uint32_t equipSlot, int* shown) {
    ASSERTMSG(equipSlot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    *shown = 0;
    const ItemCliInventory* inv = ItemCliFindInventory(inventory);
    // The bag's real size is tested too, since an equipment bag may have fewer slots than
    // ITEM_EQUIP_SLOTS.
    if (!inv || !inv->equip || equipSlot >= inv->equip->slots.size())
        return 0;
    const ItemCliItem* item = inv->equip->slots[equipSlot];
    if (!item)
        return 0;
    // The item is still reported, but with shown left at 0.
    if (!item->IsInInventory())
        return item->id;
    // Slots 0 and 1 are the weapon and the off hand. A held item hides both, and a two-handed
    // weapon in slot 0 also hides the off hand. Other slots are shown whenever they are filled.
    if (equipSlot == 0)
        *shown = !inv->held;
    else if (equipSlot == 1) {
        const ItemCliItem* weapon = inv->equip->slots[0];
        *shown = !inv->held && (!weapon || !(weapon->data.flags & ITEM_FLAG_TWO_HANDED));
    } else {
        *shown = 1;
    }
    return item->id;
}

uint32_t ItemCliGetHeldItem(uint32_t inventory) {
    const ItemCliInventory* inv = ItemCliFindInventory(inventory);
    return inv && inv->held ? inv->held->id : 0;
}

uint32_t ItemCliGetCurrentWeaponSet() {
    const ItemCliInventory* inv = ItemCliCtx().player;
    return inv ? inv->currentSet : 0;
}

void ItemCliGetWeaponSet(uint32_t set, ItemCliWeaponSet* out) {
    ASSERTMSG(set < ITEM_PLAYER_EQUIP_SETS, "set < ITEM_PLAYER_EQUIP_SETS");
    *out = {};
    // The output is cleared first, so without a player inventory both ids read as 0.
    const ItemCliInventory* inv = ItemCliCtx().player;
    if (!inv)
        return;
    const ItemCliItem* weapon = inv->sets[set][0];
    const ItemCliItem* offHand = inv->sets[set][1];
    out->weapon = weapon ? weapon->id : 0;
    const bool twoHanded = weapon && (weapon->data.flags & ITEM_FLAG_TWO_HANDED);
    // A two-handed weapon leaves no room for the off hand, so that id is reported as 0 even when
    // the set stores an item there.
    out->offHand = offHand && !twoHanded ? offHand->id : 0;
}

unsigned ItemCliCollectCarriedItems(uint32_t inventory, unsigned maximum, uint32_t ids[]) {
    const ItemCliInventory* inv = ItemCliFindInventory(inventory);
    if (!inv)
        return 0;
    unsigned count = 0;
    // Room for the five basic bags at indexes 0 to 4 and the equipment bag at index 5, which fixes
    // the order of the result. Entries stay null where the inventory has no such bag.
    const ItemCliBag* bags[ITEM_BAG_SLOT_BASIC_LAST + 2] = {};
    for (uint32_t bagSlot = 0; bagSlot <= ITEM_BAG_SLOT_BASIC_LAST; ++bagSlot)
        bags[bagSlot] = inv->bags[bagSlot];
    bags[ITEM_BAG_SLOT_BASIC_LAST + 1] = inv->equip;
    for (const ItemCliBag* bag : bags) {
        if (!bag)
            continue;
        for (const ItemCliItem* item : bag->slots) {
            // Tested before each write, so ids never gets more than maximum entries and a maximum
            // of 0 writes nothing.
            if (count == maximum)
                return count;
            if (item)
                ids[count++] = item->id;
        }
    }
    return count;
}

// Steps through the matches one call at a time: pass 0 first, then the id last returned, until 0
// comes back. With matches in bag 0 slot 2 and bag 1 slot 0, the calls give the first, then the
// second, then 0.
uint32_t ItemCliFindItemByDef(uint32_t definition, uint32_t previous) {
    const ItemCliInventory* inv = ItemCliCtx().player;
    if (!inv)
        return 0;
    const ItemCliItem* prev = previous ? ItemCliFindItem(previous) : nullptr;
    // A previous item that has gone, lies in no bag or belongs to another inventory ends the
    // search, because there is no position to resume from.
    if (previous && (!prev || !prev->holding || prev->holding->inventory != inv))
        return 0;
    // The walk below covers basic bags, so it would never meet a previous item held elsewhere. The
    // check above already guarantees that holding is set.
    if (prev && prev->holding->type != ITEM_BAG_TYPE_BASIC)
        return 0;
    // Without a previous item matching starts at the first slot. Otherwise slots are passed over
    // up to and including the previous item, which keeps it from being returned again.
    bool started = !prev;
    for (uint32_t bagSlot = 0; bagSlot <= ITEM_BAG_SLOT_BASIC_LAST; ++bagSlot) {
        const ItemCliBag* bag = inv->bags[bagSlot];
        if (!bag)
            continue;
        if (bag->type > ITEM_BAG_TYPE_BASIC)
            return 0;
        for (const ItemCliItem* item : bag->slots) {
            if (!started) {
                started = item == prev;
                continue;
            }
            if (item && item->data.definition == definition)
                return item->id;
        }
    }
    return 0;
}

int ItemCliIsEquipSpecReady(uint32_t inventory) {
    const ItemCliInventory* inv = ItemCliFindInventory(inventory);
    return inv && inv->spec && inv->specReady;
}

int ItemCliGetEquipSpec(uint32_t inventory, ItemCliEquipSpec* out) {
    *out = {};
    const ItemCliInventory* inv = ItemCliFindInventory(inventory);
    // Both tests matter: ItemCliRequestEquipSpec creates the spec before an answer exists, so a
    // spec alone does not mean it is filled.
    if (!inv || !inv->spec || !inv->specReady)
        return 0;
    *out = *inv->spec;
    return 1;
}

int ItemCliIsBasicBagSlot(uint32_t bagSlot) {
    return bagSlot <= ITEM_BAG_SLOT_BASIC_LAST;
}

uint32_t ItemCliGetBagId(int bagSlot) {
    ASSERTMSG(bagSlot >= -1, "bagSlot >= 0");
    // The sign is tested before the cast. The result 0 stands for "no bag", which senders rely on
    // when they refuse a move.
    const ItemCliBag* bag = bagSlot < 0 ? nullptr : PlayerBag(uint32_t(bagSlot));
    return bag ? bag->id : 0;
}

uint32_t ItemCliGetBagItemCount(uint32_t bagSlot) {
    const ItemCliBag* bag = PlayerBag(bagSlot);
    return bag ? bag->count : 0;
}

uint32_t ItemCliGetBagSlotCount(uint32_t bagSlot) {
    const ItemCliBag* bag = PlayerBag(bagSlot);
    return bag ? uint32_t(bag->slots.size()) : 0;
}

uint32_t ItemCliGetBagItemInSlot(uint32_t bagSlot) {
    const ItemCliBag* bag = PlayerBag(bagSlot);
    return bag && bag->bagItem ? bag->bagItem->id : 0;
}

// Copies slots by position, not just items: an empty slot becomes 0, so ids[i] belongs to slot i.
// The result is the number of slots written, so a 20-slot bag with a maximum of 5 gives 5 even
// when all five are empty.
unsigned ItemCliGetBagContents(uint32_t bagSlot, uint32_t ids[], unsigned maximum) {
    const ItemCliBag* bag = PlayerBag(bagSlot);
    if (!bag)
        return 0;
    unsigned count = 0;
    for (; count < bag->slots.size() && count < maximum; ++count)
        ids[count] = bag->slots[count] ? bag->slots[count]->id : 0;
    return count;
}

void ItemCliGetBagSlotOfBagItem(uint32_t id, uint32_t* bagSlot, uint32_t* count) {
    const ItemCliItem* item = ItemCliFindItem(id);
    // A bag item provides a bag once its bag pointer is set. One that merely lies in an inventory
    // unused reports ITEM_BAG_SLOTS and a count of 0.
    const bool provides = item && item->data.type == ITEM_TYPE_BAG && item->bag;
    *bagSlot = provides ? item->bag->bagSlot : ITEM_BAG_SLOTS;
    *count = provides ? item->bag->count : 0;
}

// Requests.

void ItemCliSendBookAction(uint32_t item) {
    if (Known(item, "a book action"))
        SendWords(99, {item});
}

void ItemCliSendBookAddPage(uint32_t book, uint32_t pageItem, uint32_t page) {
    if (Known(book, "a book") && Known(pageItem, "a page"))
        SendWords(100, {book, pageItem, page});
}

// Takes page out of the book. Both -1 and ITEM_BAG_SLOTS mean that no bag is named, and the
// message then carries bag id 0. A bag slot that is named must hold a bag, or nothing is sent.
void ItemCliSendBookRemovePage(uint32_t item, uint32_t page, int bagSlot, uint32_t slot) {
    ASSERTMSG(page < ITEM_BOOK_PAGES, "page < 18");
    if (!Known(item, "a page removal") || !ItemCliCtx().player)
        return;
    uint32_t bag = 0;
    if (bagSlot != -1 && uint32_t(bagSlot) != ITEM_BAG_SLOTS) {
        bag = ItemCliGetBagId(bagSlot);
        if (!bag)
            return;
    }
    SendWords(101, {item, page, bag, slot});
}

void ItemCliSendDestroyItem(uint32_t item) {
    if (Known(item, "destroying"))
        SendWords(103, {item});
}

void ItemCliSendDye(uint32_t item, unsigned count, const uint32_t dyes[]) {
    ASSERTMSG(count > 0, "dyeItemCount > 0");
    ASSERTMSG(count <= ITEM_DYE_MIX_MAX, "dyeItemCount <= ITEM_DYE_MIX_MAX");
    if (!Known(item, "dyeing"))
        return;
    // Every dye is checked before the message is built, so one unknown dye stops the whole
    // request.
    for (unsigned i = 0; i < count; ++i) {
        if (!Known(dyes[i], "a dye"))
            return;
    }
    // The record is 28 bytes for one dye as for four: id, item, count and four 4-byte places.
    Packed(ITEM_CLI_DYE).Word(item).Array(count, dyes, ITEM_DYE_MIX_MAX, 4).Send();
}

void ItemCliSendUseBag(uint32_t bagItem, uint32_t bagSlot) {
    const ItemCliItem* item = ItemCliFindItem(bagItem);
    // A bag item that already provides a bag is refused here; ItemCliSendMoveBag takes that case.
    // The slot travels one higher than its index, so bag slot 0 is sent as 1.
    if (item && item->data.type == ITEM_TYPE_BAG && !item->bag)
        SendWords(105, {bagItem, bagSlot + 1});
}

void ItemCliSendCombine(uint32_t source, uint32_t target) {
    if (Known(source, "combining") && Known(target, "combining"))
        SendWords(106, {source, target});
}

void ItemCliSendUseWithValue(uint32_t item, uint32_t value) {
    if (Known(item, "a use"))
        SendWords(107, {item, value});
}

void ItemCliSendUseItem(uint32_t item) {
    if (Known(item, "a use"))
        SendWords(110, {item});
}

namespace {

// The bag id a move goes to; 0 when there is nowhere to go.
uint32_t MoveTarget(const ItemCliItem* item, int bagSlot, uint32_t slot) {
    if (!ItemCliCtx().player)
        return 0;
    // With -1 the bag is chosen here, but slot is still used as the caller gave it. If no bag has
    // room, the lookup on the next line gives null and the move is refused.
    const uint32_t target = bagSlot == -1 ? FirstBagWithRoom() : uint32_t(bagSlot);
    const ItemCliBag* bag = PlayerBag(target);
    // A move to the place the item already occupies is dropped, as it would change nothing.
    if (!bag || (item->holding == bag && item->slot == slot))
        return 0;
    return bag->id;
}

} // namespace

int ItemCliSendMoveItem(uint32_t id, int bagSlot, uint32_t slot) {
    const ItemCliItem* item = ItemCliFindItem(id);
    if (!item)
        return 0;
    const uint32_t bag = MoveTarget(item, bagSlot, slot);
    if (!bag)
        return 0;
    // The message names the bag by the server's bag id, not by its slot, so the slot has to be
    // translated first.
    SendWords(ITEM_CLI_MOVE_ITEM, {id, bag, slot});
    return 1;
}

void ItemCliSendAuxBagAction(uint32_t bagSlot) {
    if (bagSlot != ITEM_BAG_SLOT_AUX)
        return;
    // The auxiliary bag may not exist, in which case nothing is sent. The message carries its id,
    // not the slot.
    if (const ItemCliBag* bag = PlayerBag(bagSlot))
        SendWords(113, {bag->id});
}

void ItemCliSendSwapBagSlots(uint32_t slot1, uint32_t slot2) {
    // The first slot must hold a bag. The second goes out as given, so it may be an empty one.
    if (PlayerBag(slot1))
        SendWords(114, {slot1, slot2});
}

int ItemCliSendSplitStack(uint32_t id, uint32_t quantity, int bagSlot, uint32_t slot) {
    const ItemCliItem* item = ItemCliFindItem(id);
    // The whole stack may be asked for, but no more: of 10 items, 10 passes and 11 is refused.
    if (!item || quantity > item->quantity)
        return 0;
    const uint32_t bag = MoveTarget(item, bagSlot, slot);
    if (!bag)
        return 0;
    SendWords(115, {id, quantity, bag, slot});
    return 1;
}

void ItemCliSendApplyItem(uint32_t source, uint32_t inventory, uint32_t target) {
    // Inventory 0 or an unknown one is refused without a log line, while an unknown item is logged
    // by Known.
    if (inventory && ItemCliFindInventory(inventory) && Known(source, "applying") &&
        Known(target, "applying"))
        SendWords(117, {inventory, source, target});
}

// The four signal senders check nothing. This one and the next two send the bare 4-byte id; 121
// adds one word.
void ItemCliSendSignal118() {
    SendWords(118, {});
}

void ItemCliSendSignal119() {
    SendWords(119, {});
}

void ItemCliSendSignal120() {
    SendWords(120, {});
}

void ItemCliSendSignal121(uint32_t value) {
    SendWords(121, {value});
}

void ItemCliSendGoldSplit(uint32_t carried, uint32_t stored) {
    SendWords(ITEM_CLI_GOLD_SPLIT, {carried, stored});
}

void ItemCliSendMoveBag(uint32_t bagItem, int bagSlot, uint32_t slot) {
    const ItemCliItem* item = ItemCliFindItem(bagItem);
    // Applies to a bag item whose bag is in place, the opposite of ItemCliSendUseBag.
    if (!item || item->data.type != ITEM_TYPE_BAG || !item->bag || !ItemCliCtx().player)
        return;
    // A negative bag slot is sent as bag id 0. The slot again travels one higher, so slot 0
    // becomes 1.
    SendWords(123, {bagItem, bagSlot < 0 ? 0 : ItemCliGetBagId(bagSlot), slot + 1});
}

void ItemCliSendItemRequest(uint32_t item) {
    // Id 0 means no item and is dropped quietly, whereas a non-zero unknown id is logged.
    if (item && Known(item, "a request"))
        SendWords(124, {item});
}

void ItemCliSendUpgradeItem(uint32_t kind, uint32_t upgradeItem) {
    if (upgradeItem && Known(upgradeItem, "an upgrade"))
        SendWords(125, {kind, upgradeItem});
}

void ItemCliSendUpgradeTarget(uint32_t inventory, uint32_t item) {
    if (inventory && ItemCliFindInventory(inventory) && item && Known(item, "an upgrade"))
        SendWords(126, {inventory, item});
}

void ItemCliSendUpgradeClose() {
    SendWords(127, {});
}

void ItemCliSendUpgradeAccept() {
    SendWords(128, {});
}

void ItemCliSendSlotColor(uint32_t equipSlot, uint32_t color) {
    ASSERTMSG(equipSlot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    ASSERTMSG(color < ITEM_COLORS, "color < ITEM_COLORS");
    SendWords(130, {equipSlot, color});
}

void ItemCliRequestEquipSpec(uint32_t inventory) {
    ItemCliInventory* inv = ItemCliFindInventory(inventory);
    if (!inv)
        return;
    // The buffer is made on the first request and reused by later ones.
    if (!inv->spec)
        inv->spec = std::make_unique<ItemCliEquipSpec>();
    // Cleared before the request goes out, so that the previous list no longer reads as current.
    // Until the flag is set again, ItemCliGetEquipSpec returns 0 with a zeroed output.
    inv->specReady = false;
    SendWords(131, {inventory});
}

void ItemCliSendPvpItemCreate(uint32_t inventory, uint32_t pvpItem, unsigned unlockCount,
                              const uint32_t unlocks[], uint32_t value, uint32_t equipSlot,
                              uint32_t mode) {
    // An unknown inventory is treated as a caller's mistake here, not as the quiet refusal the
    // other requests give it.
    ASSERTMSG(ItemCliFindInventory(inventory), "context->inventoryTable.Get(inventoryId)");
    ASSERTMSG(unlockCount <= ITEM_UPGRADE_SLOTS, "unlockCount <= ITEM_UPGRADE_SLOTS");
    ASSERTMSG(pvpItem < ITEM_PVP_ITEM_COUNT, "pvpItemIndex < ITEM_PVP_ITEM_COUNT");
    // The bound is inclusive because ITEM_EQUIP_SLOTS itself stands for "not equipped".
    ASSERTMSG(equipSlot <= ITEM_EQUIP_SLOTS, "equipSlot <= ITEM_EQUIP_SLOTS");
    for (unsigned i = 0; i < unlockCount; ++i)
        ASSERTMSG(unlocks[i] < ITEM_PVP_UNLOCK_COUNT, "unlockId[index] < ITEM_PVP_UNLOCK_COUNT");
    // The record has four 2-byte places though at most three unlocks are allowed, so the last
    // place is zero. The array takes 4 + 8 = 12 bytes and the whole message 36, whatever
    // unlockCount is.
    constexpr unsigned UNLOCK_CAPACITY = 4;
    Packed(ITEM_CLI_PVP_ITEM_CREATE)
        .Word(inventory)
        .Word(pvpItem)
        .Array(unlockCount, unlocks, UNLOCK_CAPACITY, 2)
        .Word(value)
        .Word(equipSlot)
        .Word(mode)
        .Send();
}
