// The item client's state: items by id, bags by bag id, inventories by owner, and the
// operations the message handlers call, each announcing what a window can show.
#include <algorithm>
#include <initializer_list>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/frame/frameapi.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/item/cli/itemcliproto.h"
#include "hv/item/itemname.h"

namespace {

// Held in a pointer so that tests can put a recorder in its place.
void (*s_broadcast)(uint32_t, const void*, void*) = FrameBroadcastMsg;

// The item agents' factory goes with the context.
ItemCliContext* MakeContext() {
    ItemCliRegisterAgentFactory();
    return new ItemCliContext;
}

void* ContextCreate() {
    return MakeContext();
}

void ContextDestroy(void* context) {
    delete static_cast<ItemCliContext*>(context);
}

// Id 0 stands for no item in the messages, which works because ItemCliFindItem never returns an
// item for 0.
uint32_t ItemId(const ItemCliItem* item) {
    return item ? item->id : 0;
}

ItemCliItem* SlotItem(const ItemCliBag* bag, uint32_t slot) {
    return bag && slot < bag->slots.size() ? bag->slots[slot] : nullptr;
}

// Whether an equipped item is drawn: a held item hides both hands, a two-handed weapon the
// off-hand.
int Shown(const ItemCliInventory* inv, const ItemCliItem* item, uint32_t equipSlot) {
    // An item outside the inventory is reported as not drawn, whatever its slot.
    if (!item->IsInInventory())
        return 0;
    if (equipSlot == 0)
        return !inv->held;
    // The off-hand depends on slot 0 too: with a two-handed weapon there it is hidden, with a
    // one-handed one or none it shows unless something is held. Slots past 1 are not affected by
    // either.
    if (equipSlot == 1) {
        const ItemCliItem* weapon = SlotItem(inv->equip, 0);
        return !inv->held && (!weapon || !(weapon->data.flags & ITEM_FLAG_TWO_HANDED));
    }
    return 1;
}

// Repeats the equipped event for one hand with its present visibility. It is called when the other
// hand or the held item changes, since either can show or hide this one without the item itself
// moving.
void RefreshHand(ItemCliInventory* inv, uint32_t equipSlot) {
    if (ItemCliItem* item = SlotItem(inv->equip, equipSlot))
        ItemCliBroadcast(ITEM_EVENT_EQUIPPED,
                         {inv->owner, item->id, equipSlot, uint32_t(Shown(inv, item, equipSlot))});
    // A held bundle is then announced as a visible item in slot 0, after the event that hides the
    // weapon there, so the last word on that slot is the bundle.
    if (equipSlot == 0 && inv->held && inv->held->data.type == ITEM_TYPE_BUNDLE)
        ItemCliBroadcast(ITEM_EVENT_EQUIPPED, {inv->owner, inv->held->id, 0, 1});
}

// The current weapon set mirrors equipment slots 0 and 1, so it is rewritten from them whenever
// one of the two changes. An empty slot gives null and clears that position.
void RefreshCurrentSet(ItemCliInventory* inv) {
    ItemCliInvSetWeaponSet(inv, inv->currentSet, SlotItem(inv->equip, 0), SlotItem(inv->equip, 1));
}

// An item leaving the equipment or going to storage leaves the weapon sets it was part of.
void UpdateItemSets(ItemCliInventory* inv, ItemCliItem* item) {
    if (inv->Foreign() || !item->setMask)
        return;
    // The item type decides which half of a set is cleared: 0 the weapon, 1 the off-hand. Types
    // for other slots are never part of a set here.
    const uint32_t kind = ItemNameGetTypeEquipSlot(item->data.type);
    if (kind > 1)
        return;
    for (uint32_t set = 0; set < ITEM_PLAYER_EQUIP_SETS; ++set) {
        // Bit n of the mask stands for set n, so a mask of 5 means sets 0 and 2. Clearing one set
        // removes its own bit and leaves the bits still to be visited.
        if (!(item->setMask & (1u << set)))
            continue;
        // The other position is passed back unchanged, so the rest of the set survives.
        if (kind == 0)
            ItemCliInvSetWeaponSet(inv, set, nullptr, inv->sets[set][1]);
        else
            ItemCliInvSetWeaponSet(inv, set, inv->sets[set][0], nullptr);
    }
}

void AnnounceBagItems(ItemCliInventory* inv, ItemCliBag* bag, uint32_t event) {
    for (uint32_t slot = 0; slot < bag->slots.size(); ++slot) {
        if (ItemCliItem* item = bag->slots[slot])
            ItemCliBroadcast(event, {inv->owner, item->id, bag->bagSlot, slot});
    }
}

// Changes the flag on the items alone. Their holding bag and slot stay, so a bag can leave an
// inventory and join another with its contents in place.
void SetBagItemsFlag(ItemCliBag* bag, bool in) {
    for (ItemCliItem* item : bag->slots) {
        if (!item)
            continue;
        if (in)
            item->detail |= ITEM_FLAG_INTERNAL_INVENTORY;
        else
            item->detail &= ~ITEM_FLAG_INTERNAL_INVENTORY;
    }
}

// Empties a bag's slots: its items keep nothing of it.
void EmptyBag(ItemCliBag* bag) {
    // Taken by reference, since the slot itself has to be nulled. The number of slots stays the
    // same and no event is sent. The items live on in the item table.
    for (ItemCliItem*& item : bag->slots) {
        if (!item)
            continue;
        item->holding = nullptr;
        item->slot = 0;
        item->detail &= ~ITEM_FLAG_INTERNAL_INVENTORY;
        item = nullptr;
    }
    bag->count = 0;
}

// Prepares an existing item for a new description. With ITEM_DETAIL_HIGH gone, ItemCliFindDetailed
// refuses the item until its detail arrives again.
void ClearItemData(ItemCliItem* item) {
    item->codes.clear();
    item->customText.clear();
    item->hasCustomText = false;
    item->baseName.clear();
    item->composedName.clear();
    item->singleName.clear();
    item->description.clear();
    item->detail &= ~(ITEM_DETAIL_HIGH | ITEM_DETAIL_ASSIGNED);
}

} // namespace

ItemCliContext& ItemCliCtx() {
    // The usual path: a context already sits in the property slot. Otherwise one is made below and
    // stored there, so that the next call finds it.
    if (void* context = PropGet(PROP_SLOT_ITEM_CLIENT))
        return *static_cast<ItemCliContext*>(context);
    // Once: later calls come from the first use on each thread and must not race.
    static const bool registered = [] {
        PropRegisterCreateProc(PROP_SLOT_ITEM_CLIENT, ContextCreate);
        PropRegisterDestroyProc(PROP_SLOT_ITEM_CLIENT, ContextDestroy);
        return true;
    }();
    (void)registered;
    ItemCliContext* context = MakeContext();
    PropSet(PROP_SLOT_ITEM_CLIENT, context);
    return *context;
}

// Takes at most eight words, the size of the record. Words not given are sent as 0.
void ItemCliBroadcast(uint32_t msg, std::initializer_list<uint32_t> words) {
    uint32_t record[8] = {};
    std::copy(words.begin(), words.end(), record);
    s_broadcast(msg, record, nullptr);
}

void ItemCliSetBroadcastForTest(void (*broadcast)(uint32_t, const void*, void*)) {
    s_broadcast = broadcast ? broadcast : FrameBroadcastMsg;
}

// The id is the index into the item table. Id 0, an id past the end and a deleted item give null.
ItemCliItem* ItemCliFindItem(uint32_t id) {
    const ItemCliContext& ctx = ItemCliCtx();
    return id && id < ctx.items.size() ? ctx.items[id].get() : nullptr;
}

ItemCliBag* ItemCliFindBag(uint32_t id) {
    for (const auto& bag : ItemCliCtx().bags) {
        if (bag->id == id)
            return bag.get();
    }
    return nullptr;
}

ItemCliInventory* ItemCliFindInventory(uint32_t owner) {
    ItemCliContext& ctx = ItemCliCtx();
    auto found = ctx.inventories.find(owner);
    return found == ctx.inventories.end() ? nullptr : found->second.get();
}

// An inventory that is not foreign becomes the player's. The map owns the record through a
// pointer, so the returned address stays good while other inventories are added.
ItemCliInventory* ItemCliCreateInventory(uint32_t owner, bool foreign) {
    ItemCliContext& ctx = ItemCliCtx();
    auto inv = std::make_unique<ItemCliInventory>();
    inv->owner = owner;
    inv->flags = foreign ? ITEM_INVENTORY_FOREIGN : 0;
    ItemCliInventory* raw = inv.get();
    ctx.inventories[owner] = std::move(inv);
    if (!foreign)
        ctx.player = raw;
    return raw;
}

void ItemCliDestroyInventory(ItemCliInventory* inv) {
    ItemCliContext& ctx = ItemCliCtx();
    for (ItemCliBag*& bag : inv->bags) {
        if (!bag)
            continue;
        // The link back is cut first, then the bag is freed and its items are left without a
        // holder. Going through a reference lets the inventory's slot be nulled too.
        bag->inventory = nullptr;
        ItemCliFreeBag(bag);
        bag = nullptr;
    }
    // The equipment bag stays in the bag table, but must not point at the freed inventory.
    if (inv->equip)
        inv->equip->inventory = nullptr;
    if (ctx.player == inv)
        ctx.player = nullptr;
    // Frees the inventory, so it comes after the last use of it.
    ctx.inventories.erase(inv->owner);
}

// The bag starts empty and belongs to no inventory until ItemCliInvAddBag attaches it. The table
// stores owning pointers, so the returned address survives the table's growth.
ItemCliBag* ItemCliNewBag(uint32_t id, uint32_t type, uint32_t bagSlot, uint32_t slots) {
    auto bag = std::make_unique<ItemCliBag>();
    bag->id = id;
    bag->type = type;
    bag->bagSlot = bagSlot;
    bag->slots.assign(slots, nullptr);
    ItemCliBag* raw = bag.get();
    ItemCliCtx().bags.push_back(std::move(bag));
    return raw;
}

// The bag must be in the table, since the search result is erased as it is. Items in the bag and
// the item that provides it survive with their links cut. Pointers an inventory holds to the bag
// are not touched, so the caller has to clear those.
void ItemCliFreeBag(ItemCliBag* bag) {
    EmptyBag(bag);
    if (bag->bagItem) {
        bag->bagItem->bag = nullptr;
        bag->bagItem->detail &= ~ITEM_FLAG_INTERNAL_INVENTORY;
    }
    auto& bags = ItemCliCtx().bags;
    bags.erase(std::find_if(bags.begin(), bags.end(),
                            [bag](const auto& held) { return held.get() == bag; }));
}

void ItemCliNotifyItemChanged(ItemCliItem* item) {
    if (item->agentId)
        ItemCliViewSend(ItemCliView::Refresh, item->agentId, 0);
    ItemCliBroadcast(ITEM_EVENT_ITEM_CHANGED, {item->id});
}

// Creates the item or overwrites its basic data, and returns true when it existed before. The id
// must not be 0, which ItemCliFindItem never finds and ItemCliCheckState reports.
bool ItemCliDescribeBasic(uint32_t id, uint32_t fileId, uint32_t type, uint32_t dyeParam,
                          uint32_t dyeColors, uint32_t formulaPlusOne, uint32_t formulaValue,
                          uint32_t flags, uint32_t value) {
    ItemCliContext& ctx = ItemCliCtx();
    ItemCliItem* item = ItemCliFindItem(id);
    const bool existed = item;
    if (item) {
        // An item already known is unassigned and loses its codes and texts, so nothing from the
        // old description mixes with the new one.
        ItemCliUnassign(item);
        ClearItemData(item);
    } else {
        // The table grows just far enough for the id: with 5 entries and id 7 it is resized to 8,
        // and the entries between stay null.
        if (ctx.items.size() <= id)
            ctx.items.resize(id + 1);
        ctx.items[id] = std::make_unique<ItemCliItem>();
        item = ctx.items[id].get();
        item->id = id;
    }
    // The top bit is dropped, so 0x80000005 is stored as 5.
    item->data.fileId = fileId & 0x7FFFFFFF;
    item->data.type = uint8_t(type);
    item->data.dyeParam = uint8_t(dyeParam);
    item->data.dyeColors = uint16_t(dyeColors);
    item->data.value = value;
    item->data.flags = flags;
    item->quantity = 1;
    // The formula arrives one higher than its index, leaving 0 for none: 5 is stored as 4, and 0
    // as ITEM_FORMULAS, with a formula value of 0.
    item->formula = formulaPlusOne ? uint16_t(formulaPlusOne - 1) : uint16_t(ITEM_FORMULAS);
    item->formulaValue = formulaPlusOne ? uint8_t(formulaValue) : 0;
    item->profession = ITEM_PROFESSION_NONE;
    // A known item that lies in an inventory keeps its bag, slot and weapon sets, so a new
    // description does not move it.
    if (!item->IsInInventory()) {
        item->setMask = 0;
        item->holding = nullptr;
        item->slot = 0;
    }
    return existed;
}

// Adds the second half of a description to an item that has its basic data. The base name must not
// be null, as it is assigned to a string.
void ItemCliDescribeDetail(ItemCliItem* item, uint32_t definition, uint32_t quantity,
                           const char16_t* baseName, unsigned codeCount, const uint32_t codes[]) {
    item->data.definition = definition;
    item->quantity = uint16_t(quantity);
    item->codes.assign(codes, codes + codeCount);
    // The end mark keeps the list from ever being empty here and gives ItemCliFindCode its
    // stopping point.
    item->codes.push_back(ITEM_CODE_TERMINATOR);
    item->baseName = baseName;
    // The name is coded text from the server: one that does not parse is dropped here, before
    // an encoder could trip over it, and the item is named by nothing.
    if (!item->baseName.empty() && !TextValidateCoded(item->baseName.c_str())) {
        LogMsgA(2, "Item client: item %u has a base name that is not coded text.", item->id);
        item->baseName.clear();
    }
    item->detail |= ITEM_DETAIL_HIGH;
    ItemCliComposeStoredTexts(item);
}

ItemCliItem* ItemCliFindDetailed(uint32_t id) {
    ItemCliItem* item = ItemCliFindItem(id);
    return item && (item->detail & ITEM_DETAIL_HIGH) ? item : nullptr;
}

// The search ends at the first code not below ITEM_CODE_TERMINATOR, even if more follow. The
// result points into the item's own list, so it goes stale when the codes are replaced.
const uint32_t* ItemCliFindCode(const ItemCliItem* item, uint32_t modifier) {
    for (const uint32_t& code : item->codes) {
        if (code >= ITEM_CODE_TERMINATOR)
            break;
        if (ItemCodeModifier(code) == modifier)
            return &code;
    }
    return nullptr;
}

// A quantity of 0 means the item's own. The name and codes are pointers into the item, not copies,
// so the request has to be used before the item changes or goes away.
ItemNameRequest ItemCliNameRequest(const ItemCliItem* item, uint32_t flags, uint32_t quantity,
                                   uint32_t extra) {
    ItemNameRequest request;
    request.baseName = item->baseName.c_str();
    request.quantity = quantity ? quantity : item->quantity;
    request.type = item->data.type;
    request.extra = extra;
    request.flags = flags;
    request.itemFlags = item->data.flags;
    request.valuePerUnit = item->data.value;
    request.price = item->price;
    request.codeCount = unsigned(item->codes.size());
    request.codes = item->codes.data();
    return request;
}

void ItemCliComposeStoredTexts(ItemCliItem* item, bool keepSingle) {
    constexpr uint32_t EVERY_PART = 0xFF;
    const ItemNameRequest request = ItemCliNameRequest(item, EVERY_PART, 0, 0);
    TextBuffer name, single, description;
    ItemCliCtx().builder.Compose(request, &name, &single, &description);
    const auto keep = [](const TextBuffer& buffer) {
        // A buffer that counts one character or none is stored as an empty string.
        return buffer.Count() > 1 ? std::u16string(buffer.Ptr()) : std::u16string();
    };
    item->composedName = keep(name);
    // With keepSingle the stored single name stays as it was, while the other two texts are still
    // replaced.
    if (!keepSingle)
        item->singleName = keep(single);
    item->description = keep(description);
}

// Frees the item's record after cutting the links to it. The sets and slots are nulled directly,
// without the calls that announce such changes, so no set or unplace event comes from those steps.
void ItemCliDeleteItem(ItemCliItem* item) {
    ItemCliContext& ctx = ItemCliCtx();
    ItemCliUnassign(item);
    // Nothing may keep pointing at the freed record: weapon sets and held items of any
    // inventory, and a bag it provided.
    for (auto& entry : ctx.inventories) {
        ItemCliInventory* inv = entry.second.get();
        if (inv->held == item)
            inv->held = nullptr;
        for (auto& set : inv->sets) {
            for (ItemCliItem*& position : set) {
                if (position == item)
                    position = nullptr;
            }
        }
    }
    // The slot and the count change together, because ItemCliCheckState compares the count with
    // the filled slots.
    if (item->holding) {
        ItemCliBag* bag = item->holding;
        bag->slots[item->slot] = nullptr;
        --bag->count;
    }
    if (item->bag)
        item->bag->bagItem = nullptr;
    ctx.items[item->id].reset();
}

// Takes everything down in order: assignments while the items still exist, then the inventories
// with the bags in their slots, then the bags left over, and the items after that.
void ItemCliReset() {
    ItemCliContext& ctx = ItemCliCtx();
    for (auto& item : ctx.items) {
        if (item)
            ItemCliUnassign(item.get());
    }
    ItemCliFileTableReset();
    ItemCliMarketClear();
    // Takes the first entry afresh each time, because destroying an inventory erases it from the
    // map and ends its iterator.
    while (!ctx.inventories.empty())
        ItemCliDestroyInventory(ctx.inventories.begin()->second.get());
    // Equipment bags and bags without an inventory are still in the table. Emptying them cuts the
    // items' links before the bags are freed.
    for (auto& bag : ctx.bags)
        EmptyBag(bag.get());
    ctx.bags.clear();
    ctx.items.clear();
    ctx.books.clear();
    ctx.player = nullptr;
}

// Inventory operations.

void ItemCliInvAddBag(ItemCliInventory* inv, ItemCliBag* bag) {
    // Equipment has a pointer of its own and uses no bag slot. Adding the same equipment bag again
    // is accepted, a second one is refused.
    if (bag->type == ITEM_BAG_TYPE_EQUIP) {
        if (inv->equip && inv->equip != bag) {
            LogMsgA(2, "Item client: inventory %u already has an equipment bag.", inv->owner);
            return;
        }
        inv->equip = bag;
    } else {
        if (bag->bagSlot >= ITEM_BAG_SLOTS)
            return;
        if (inv->bags[bag->bagSlot]) {
            LogMsgA(2, "Item client: bag slot %u of inventory %u is taken.", bag->bagSlot,
                    inv->owner);
            return;
        }
        inv->bags[bag->bagSlot] = bag;
        // Counted here and taken back in ItemCliInvRemoveBag, which does so only if the bag really
        // was in its slot.
        if (bag->type == ITEM_BAG_TYPE_STORAGE)
            ++inv->storageBags;
    }
    SetBagItemsFlag(bag, true);
    bag->inventory = inv;
    // Only basic bags are announced. The bag comes before its items, so a listener knows the bag
    // by the time they are placed in it.
    if (bag->type == ITEM_BAG_TYPE_BASIC) {
        ItemCliBroadcast(ITEM_EVENT_BAG_ADDED, {inv->owner, bag->bagSlot, ItemId(bag->bagItem)});
        AnnounceBagItems(inv, bag, ITEM_EVENT_PLACED);
    }
}

// The reverse of ItemCliInvAddBag. The items stay in the bag but lose the inventory flag and their
// places in weapon sets.
void ItemCliInvRemoveBag(ItemCliInventory* inv, ItemCliBag* bag) {
    SetBagItemsFlag(bag, false);
    for (ItemCliItem* item : bag->slots) {
        if (item)
            UpdateItemSets(inv, item);
    }
    if (bag->type == ITEM_BAG_TYPE_EQUIP) {
        if (inv->equip == bag)
            inv->equip = nullptr;
    } else if (bag->bagSlot < ITEM_BAG_SLOTS && inv->bags[bag->bagSlot] == bag) {
        // Reached only when this bag is the one in that slot, so removing a bag that was never
        // attached neither empties another's slot nor lowers the storage count.
        inv->bags[bag->bagSlot] = nullptr;
        if (bag->type == ITEM_BAG_TYPE_STORAGE)
            --inv->storageBags;
    }
    bag->inventory = nullptr;
    if (bag->type == ITEM_BAG_TYPE_BASIC) {
        // The items are announced as gone before their bag is, the opposite of the order when
        // adding.
        AnnounceBagItems(inv, bag, ITEM_EVENT_UNPLACED);
        ItemCliBroadcast(ITEM_EVENT_BAG_REMOVED, {inv->owner, bag->bagSlot});
    }
}

void ItemCliInvDetachBasicBag(ItemCliInventory* inv, ItemCliBag* bag) {
    ItemCliInvRemoveBag(inv, bag);
}

// Needs an empty slot in range, an item no bag holds, and a bag attached to this inventory.
// Otherwise it logs, returns false and changes nothing. To move a held item use
// ItemCliInvMoveItem.
bool ItemCliInvPlaceItem(ItemCliInventory* inv, ItemCliItem* item, ItemCliBag* bag, uint32_t slot) {
    if (slot >= bag->slots.size() || bag->slots[slot] || item->holding || bag->inventory != inv) {
        LogMsgA(2, "Item client: item %u cannot go to slot %u of bag %u.", item->id, slot, bag->id);
        return false;
    }
    // Both directions of the link, the count and the flag are set before any event, so listeners
    // see the finished state and Shown sees the item as in the inventory.
    bag->slots[slot] = item;
    ++bag->count;
    item->detail |= ITEM_FLAG_INTERNAL_INVENTORY;
    item->holding = bag;
    item->slot = uint8_t(slot);
    if (bag->type == ITEM_BAG_TYPE_EQUIP) {
        ItemCliBroadcast(ITEM_EVENT_EQUIPPED,
                         {inv->owner, item->id, slot, uint32_t(Shown(inv, item, slot))});
        // The hands affect each other: a two-handed weapon put in slot 0 hides the off-hand in
        // slot 1, which has to be announced again. The current weapon set then takes over the new
        // pair.
        if (slot <= 1) {
            RefreshHand(inv, 1 - slot);
            RefreshCurrentSet(inv);
        }
    } else if (bag->type >= ITEM_BAG_TYPE_BASIC && bag->type <= ITEM_BAG_TYPE_5) {
        ItemCliBroadcast(ITEM_EVENT_PLACED, {inv->owner, item->id, bag->bagSlot, slot});
    }
    return true;
}

void ItemCliInvUnplaceItem(ItemCliInventory* inv, ItemCliItem* item) {
    ItemCliBag* bag = item->holding;
    if (!bag)
        return;
    // Kept because the item's slot is reset to 0 below, while the events need the old one.
    const uint32_t slot = item->slot;
    bag->slots[slot] = nullptr;
    --bag->count;
    item->detail &= ~ITEM_FLAG_INTERNAL_INVENTORY;
    item->holding = nullptr;
    item->slot = 0;
    if (bag->type == ITEM_BAG_TYPE_EQUIP) {
        ItemCliBroadcast(ITEM_EVENT_UNEQUIPPED, {inv->owner, item->id, slot});
        // With a two-handed weapon taken out of slot 0, this reports the off-hand in slot 1 as
        // visible again, unless something is held.
        if (slot <= 1)
            RefreshHand(inv, 1 - slot);
        // Equipment lies in no bag slot, so the value one past the last bag slot is sent instead.
        ItemCliBroadcast(ITEM_EVENT_UNPLACED, {inv->owner, item->id, ITEM_BAG_SLOTS, slot});
        if (slot <= 1)
            RefreshCurrentSet(inv);
    } else if (bag->type >= ITEM_BAG_TYPE_BASIC && bag->type <= ITEM_BAG_TYPE_5) {
        ItemCliBroadcast(ITEM_EVENT_UNPLACED, {inv->owner, item->id, bag->bagSlot, slot});
    }
}

bool ItemCliInvMoveItem(ItemCliInventory* inv, ItemCliItem* item, ItemCliBag* bag, uint32_t slot) {
    // Checked before the item is taken out, so a refused move leaves it where it was. The item's
    // own slot counts as filled, so a move onto itself is refused.
    if (slot >= bag->slots.size() || bag->slots[slot] || bag->inventory != inv) {
        LogMsgA(2, "Item client: item %u cannot move to slot %u of bag %u.", item->id, slot,
                bag->id);
        return false;
    }
    if (item->holding)
        ItemCliInvUnplaceItem(inv, item);
    ItemCliInvPlaceItem(inv, item, bag, slot);
    // Going to storage takes the item out of its weapon sets. In other bags it stays in them.
    if (bag->type == ITEM_BAG_TYPE_STORAGE)
        UpdateItemSets(inv, item);
    return true;
}

void ItemCliInvRemoveItem(ItemCliInventory* inv, ItemCliItem* item) {
    // Unplacing an equipped hand item updates just the current set. The call after it takes the
    // item out of the other sets as well.
    ItemCliInvUnplaceItem(inv, item);
    UpdateItemSets(inv, item);
}

bool ItemCliInvSwapItems(ItemCliInventory* inv, ItemCliItem* item1, ItemCliItem* item2) {
    ItemCliBag* bag1 = item1->holding;
    ItemCliBag* bag2 = item2->holding;
    if (item1 == item2 || !bag1 || !bag2 || bag1->inventory != inv || bag2->inventory != inv) {
        LogMsgA(2, "Item client: items %u and %u cannot swap.", item1->id, item2->id);
        return false;
    }
    // Unplacing resets both slots to 0, so they are saved first.
    const uint32_t slot1 = item1->slot, slot2 = item2->slot;
    // The item going into the storage bag is the one that leaves its weapon sets, so bag 2 is
    // tested for item 1 and bag 1 for item 2.
    if (bag2->type == ITEM_BAG_TYPE_STORAGE)
        UpdateItemSets(inv, item1);
    if (bag1->type == ITEM_BAG_TYPE_STORAGE)
        UpdateItemSets(inv, item2);
    // Both items come out before either goes in, because ItemCliInvPlaceItem refuses a filled
    // slot. An item in slot 3 and one in slot 7 could not trade places otherwise.
    ItemCliInvUnplaceItem(inv, item1);
    ItemCliInvUnplaceItem(inv, item2);
    ItemCliInvPlaceItem(inv, item1, bag2, slot2);
    ItemCliInvPlaceItem(inv, item2, bag1, slot1);
    return true;
}

// Both slots must be below ITEM_BAG_SLOTS, which is not checked here. Either may be empty. Each
// bag records its own slot, so that is brought in line after the swap.
void ItemCliInvSwapBasicBagSlots(ItemCliInventory* inv, uint32_t slot1, uint32_t slot2) {
    std::swap(inv->bags[slot1], inv->bags[slot2]);
    if (inv->bags[slot1])
        inv->bags[slot1]->bagSlot = slot1;
    if (inv->bags[slot2])
        inv->bags[slot2]->bagSlot = slot2;
    ItemCliBroadcast(ITEM_EVENT_BAGS_SWAPPED, {inv->owner, slot1, slot2});
}

void ItemCliInvResizeBag(ItemCliInventory* inv, ItemCliBag* bag, uint32_t slots) {
    // Items in dropped slots leave the bag, so that no item points at a slot that is gone.
    for (uint32_t slot = slots; slot < bag->slots.size(); ++slot) {
        // Shrinking from 10 slots to 8 takes out the items in slots 8 and 9. This needs the old
        // slots, so it runs before the resize.
        if (ItemCliItem* item = bag->slots[slot])
            ItemCliInvRemoveItem(inv, item);
    }
    bag->slots.resize(slots, nullptr);
    ItemCliBroadcast(ITEM_EVENT_BAG_RESIZED, {inv->owner, bag->bagSlot, slots});
}

// Moves the items to the front in their old order: items in slots 1 and 4 end up in 0 and 1. The
// count does not change.
void ItemCliInvCompactBag(ItemCliInventory* inv, ItemCliBag* bag) {
    uint32_t next = 0;
    for (uint32_t slot = 0; slot < bag->slots.size(); ++slot) {
        ItemCliItem* item = bag->slots[slot];
        if (!item)
            continue;
        // Cleared before the write below, because next can equal slot. The other way round, an
        // item already in place would be wiped.
        bag->slots[slot] = nullptr;
        bag->slots[next] = item;
        item->slot = uint8_t(next++);
    }
    if (bag->type == ITEM_BAG_TYPE_BASIC)
        ItemCliBroadcast(ITEM_EVENT_BAG_COMPACTED, {inv->owner, bag->bagSlot});
}

// The event carries the new total, not the amount added.
void ItemCliInvAddGold(ItemCliInventory* inv, uint32_t amount) {
    inv->gold += amount;
    ItemCliBroadcast(ITEM_EVENT_GOLD, {inv->owner, inv->gold});
}

void ItemCliInvAddStorageGold(ItemCliInventory* inv, uint32_t amount) {
    inv->storageGold += amount;
    ItemCliBroadcast(ITEM_EVENT_STORAGE_GOLD, {inv->owner, inv->storageGold});
}

void ItemCliInvSetWeaponSet(ItemCliInventory* inv, uint32_t set, ItemCliItem* weapon,
                            ItemCliItem* offHand) {
    if (inv->Foreign() || set >= ITEM_PLAYER_EQUIP_SETS)
        return;
    ItemCliItem* wanted[2] = {weapon, offHand};
    for (int position = 0; position < 2; ++position) {
        ItemCliItem*& stored = inv->sets[set][position];
        // An item that stays in its position keeps its mask bit and causes no mask event.
        if (stored == wanted[position])
            continue;
        if (stored) {
            // The mask on the item and the pointer in the set describe the same fact, so they
            // change together. For set 2 the bit is 4: a mask of 5 becomes 1 when the item leaves
            // that set.
            stored->setMask &= ~(1u << set);
            ItemCliBroadcast(ITEM_EVENT_SET_MASK, {inv->owner, stored->id, stored->setMask});
        }
        if (ItemCliItem* item = wanted[position]) {
            item->setMask |= 1u << set;
            ItemCliBroadcast(ITEM_EVENT_SET_MASK, {inv->owner, item->id, item->setMask});
        }
        stored = wanted[position];
    }
    // Sent even when neither position changed.
    ItemCliBroadcast(ITEM_EVENT_SET_CHANGED, {inv->owner, set});
}

// Switches the index and announces it, and does not move any item. Choosing the set already
// current does nothing.
void ItemCliInvSelectWeaponSet(ItemCliInventory* inv, uint32_t set) {
    if (inv->Foreign() || set >= ITEM_PLAYER_EQUIP_SETS || set == inv->currentSet)
        return;
    inv->currentSet = set;
    ItemCliBroadcast(ITEM_EVENT_SET_SELECTED, {inv->owner, set});
}

// Null puts the held item away. Both hands are announced again, since a held item hides both, and
// the call for slot 0 also announces a held bundle.
void ItemCliInvSetHeldItem(ItemCliInventory* inv, ItemCliItem* item) {
    inv->held = item;
    RefreshHand(inv, 0);
    RefreshHand(inv, 1);
}

namespace {

// Compares addresses without reading the bag, so the pointer need not lead to a living bag.
bool HoldsBag(const ItemCliContext& ctx, const ItemCliBag* bag) {
    for (const auto& held : ctx.bags) {
        if (held.get() == bag)
            return true;
    }
    return false;
}

bool HoldsItem(const ItemCliContext& ctx, const ItemCliItem* item) {
    // A matching id is not enough: the table entry has to be this very record.
    return item && item->id < ctx.items.size() && ctx.items[item->id].get() == item;
}

// Checks the links from the bag's side: each filled slot against its item, the count, the
// providing item and the owning inventory. Returns a text for the first mismatch, null when there
// is none.
const char* CheckBag(const ItemCliContext& ctx, const ItemCliBag* bag) {
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < bag->slots.size(); ++slot) {
        const ItemCliItem* item = bag->slots[slot];
        if (!item)
            continue;
        ++count;
        if (!HoldsItem(ctx, item) || item->holding != bag || item->slot != slot)
            return "a bag slot holds an item that is not there";
    }
    if (count != bag->count)
        return "a bag's item count";
    if (bag->bagItem && (!HoldsItem(ctx, bag->bagItem) || bag->bagItem->bag != bag))
        return "a bag's bag item";
    const ItemCliInventory* inv = bag->inventory;
    // The equipment bag is found through its own pointer, so its bagSlot is not tested.
    if (inv && inv->equip != bag &&
        (bag->bagSlot >= ITEM_BAG_SLOTS || inv->bags[bag->bagSlot] != bag))
        return "a bag's inventory does not hold it";
    return nullptr;
}

// Checks the same links from the inventory's side, which catches a slot that still names a bag no
// longer in the table.
const char* CheckInventory(const ItemCliContext& ctx, const ItemCliInventory* inv) {
    for (uint32_t bagSlot = 0; bagSlot < ITEM_BAG_SLOTS; ++bagSlot) {
        const ItemCliBag* bag = inv->bags[bagSlot];
        if (bag && (!HoldsBag(ctx, bag) || bag->inventory != inv || bag->bagSlot != bagSlot))
            return "an inventory's bag slot";
    }
    if (inv->equip && (!HoldsBag(ctx, inv->equip) || inv->equip->inventory != inv))
        return "an inventory's equipment bag";
    if (inv->held && !HoldsItem(ctx, inv->held))
        return "an inventory's held item";
    for (const auto& set : inv->sets) {
        for (const ItemCliItem* item : set) {
            if (item && !HoldsItem(ctx, item))
                return "a weapon set names a forgotten item";
        }
    }
    return nullptr;
}

} // namespace

// Walks items, bags and inventories in that order and returns a text for the first broken link, or
// null. Item links are checked from both ends, so one forgotten by an operation shows up from one
// side or the other. It repairs nothing.
const char* ItemCliCheckState() {
    const ItemCliContext& ctx = ItemCliCtx();
    for (uint32_t id = 0; id < ctx.items.size(); ++id) {
        const ItemCliItem* item = ctx.items[id].get();
        if (!item)
            continue;
        if (item->id != id || !id)
            return "an item away from its id";
        // A bit past the last weapon set means the mask was changed outside the set operations.
        if (item->setMask & ~ITEM_EQUIP_SET_MASK)
            return "a set mask past the sets";
        if (item->holding &&
            (!HoldsBag(ctx, item->holding) || SlotItem(item->holding, item->slot) != item))
            return "an item's holding bag";
        if (item->bag && (!HoldsBag(ctx, item->bag) || item->bag->bagItem != item))
            return "an item's bag";
    }
    for (const auto& bag : ctx.bags) {
        if (const char* fault = CheckBag(ctx, bag.get()))
            return fault;
    }
    for (const auto& entry : ctx.inventories) {
        if (const char* fault = CheckInventory(ctx, entry.second.get()))
            return fault;
    }
    // The player pointer must be the inventory stored under its own owner.
    if (ctx.player && ItemCliFindInventory(ctx.player->owner) != ctx.player)
        return "the player inventory";
    return nullptr;
}
