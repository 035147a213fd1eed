/*
 * Chooses one request for each equip, unequip or move and sends it through a table of function
 * pointers, which can be swapped as a whole. GmItemMove sorts by the state of the item and passes
 * equipped ones to GmItemUnequip, which like GmItemUseOnAgent sorts by agent: the controlled
 * character, a hero, or neither. The two inventory lookups use the same table.
 */
#include "hv/ui/game/item/gmitemhelpers.h"

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/uiapi.h"

namespace {

// Gives 0 for an agent that is no hero; GmItemUseOnAgent and GmItemUnequip use a nonzero result as
// their test for a hero.
uint32_t HeroInventory(uint32_t agent) {
    const CharCliHero* hero = CharCliHeroFindByAgent(agent);
    return hero ? hero->inventory : 0;
}

// Searches the heroes one by one; the iterator starts at 0 and the enumeration ends on null.
uint32_t HeroOfInventory(uint32_t inventory) {
    uint32_t iterator = 0;
    while (const CharCliHero* hero = CharCliHeroEnum(&iterator))
        if (hero->inventory == inventory)
            return hero->agent;
    return 0;
}

bool ItemKnown(uint32_t item) {
    return ItemCliValidate(item) != 0;
}

void MoveItem(uint32_t item, int bagSlot, uint32_t slot) {
    ItemCliSendMoveItem(item, bagSlot, slot);
}

void SplitStack(uint32_t item, uint32_t quantity, int bagSlot, uint32_t slot) {
    ItemCliSendSplitStack(item, quantity, bagSlot, slot);
}

// The entries are matched to the fields of GmItemWorld by position. Several neighbours share a
// signature, such as quantity, equip slot and item inventory, so a swapped pair would still
// compile.
const GmItemWorld CLIENT_WORLD = {
    CharCliAgentGetControlled,
    ItemCliGetPlayerInventoryId,
    HeroInventory,
    HeroOfInventory,
    ItemKnown,
    ItemCliGetQuantity,
    ItemCliGetEquipSlot,
    ItemCliGetItemInventoryId,
    ItemCliGetBagSlotOfBagItem,
    ItemCliGetBagId,
    UiSoundPlayFile,
    CharCliSendEquipItem,
    CharCliSendHeroEquipItem,
    CharCliSendUnequipItem,
    CharCliSendHeroUnequipItem,
    MoveItem,
    SplitStack,
    ItemCliSendMoveBag,
};

// Not null at any time, as GmItemSetWorldForTest turns null into the clients' table; the helpers
// call through it unchecked.
const GmItemWorld* s_itemHelpersWorld = &CLIENT_WORLD;

// With no controlled agent the id is 0 and nothing matches, not even agent 0.
bool IsControlled(uint32_t agent) {
    const uint32_t controlled = s_itemHelpersWorld->controlledAgent();
    return controlled && agent == controlled;
}

} // namespace

// Only the pointer is kept, so the table must outlive its use here.
void GmItemSetWorldForTest(const GmItemWorld* world) {
    s_itemHelpersWorld = world ? world : &CLIENT_WORLD;
}

const GmItemWorld& GmItemGetWorld() {
    return *s_itemHelpersWorld;
}

uint32_t GmItemGetAgentInventory(uint32_t agent) {
    ASSERTMSG(agent, "agentId");
    if (IsControlled(agent))
        return s_itemHelpersWorld->playerInventory();
    return s_itemHelpersWorld->heroInventory(agent);
}

uint32_t GmItemGetInventoryAgent(uint32_t inventory) {
    ASSERTMSG(inventory, "inventoryId");
    if (inventory == s_itemHelpersWorld->playerInventory())
        return s_itemHelpersWorld->controlledAgent();
    return s_itemHelpersWorld->heroOfInventory(inventory);
}

// Clearing the weapon bits from 0x1FF leaves 0x1FC, slots 2 to 8: mask 0x5 leaves 0x4 and gives 1,
// mask 0x3 gives 0. The assertion matters because a bit above slot 8 would count as armour.
uint32_t GmItemEquipMaskHasArmor(uint32_t equipMask) {
    ASSERTMSG(equipMask == (equipMask & EQUIP_MASK_ALL),
              "equipMask == (equipMask & EQUIP_MASK_ALL)");
    return (equipMask & ~EQUIP_MASK_WEAPONS) ? 1 : 0;
}

uint32_t GmItemEquipMaskHasWeapon(uint32_t equipMask) {
    ASSERTMSG(equipMask == (equipMask & EQUIP_MASK_ALL),
              "equipMask == (equipMask & EQUIP_MASK_ALL)");
    return (equipMask & EQUIP_MASK_WEAPONS) ? 1 : 0;
}

// The sound plays before the agent is sorted, so it is heard even when nothing is sent.
void GmItemUseOnAgent(uint32_t item, uint32_t agent) {
    ASSERTMSG(item, "sourceItemId");
    ASSERTMSG(agent, "targetAgentId");
    s_itemHelpersWorld->playSound(GM_ITEM_SOUND_EQUIP);
    if (IsControlled(agent)) {
        s_itemHelpersWorld->equip(item);
    } else if (s_itemHelpersWorld->heroInventory(agent)) {
        s_itemHelpersWorld->heroEquip(agent, item);
    } else {
        // A hero can leave the party while the item is dragged onto it.
        LogMsgA(2,
                "Item %u used on agent %u, neither the controlled character nor a hero: not sent",
                item, agent);
    }
}

void GmItemUnequip(uint32_t agent, uint32_t equipSlot, int targetBag, uint32_t targetSlot) {
    ASSERTMSG(agent, "sourceAgentId");
    s_itemHelpersWorld->playSound(GM_ITEM_SOUND_UNEQUIP);
    // The unequip requests take a bag id, while the move requests take the bag slot, so the slot
    // is converted here.
    const uint32_t bag = s_itemHelpersWorld->bagId(targetBag);
    if (IsControlled(agent)) {
        s_itemHelpersWorld->unequip(equipSlot, bag, targetSlot);
    } else if (s_itemHelpersWorld->heroInventory(agent)) {
        s_itemHelpersWorld->heroUnequip(agent, equipSlot, bag, targetSlot);
    } else {
        LogMsgA(2, "Unequip from agent %u, neither the controlled character nor a hero: not sent",
                agent);
    }
}

void GmItemMove(uint32_t item, uint32_t quantity, int targetBag, uint32_t targetSlot) {
    ASSERTMSG(item, "sourceItemId");
    ASSERTMSG(quantity, "quantity");
    // The cast keeps the comparison signed, so -1 passes; compared as unsigned it would become
    // 4294967295 and fail.
    ASSERTMSG(targetBag < int(ITEM_BAG_SLOTS), "targetBag < ITEM_BAG_SLOTS");
    // The server may have removed the dragged item before the drop.
    if (!s_itemHelpersWorld->itemKnown(item)) {
        LogMsgA(2, "Move of item %u, which is no longer known: not sent", item);
        return;
    }
    // ITEM_BAG_SLOTS stands for an item that is not a placed bag.
    uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
    s_itemHelpersWorld->bagOfBagItem(item, &bagSlot, &count);
    const bool placedBag = bagSlot != ITEM_BAG_SLOTS;
    if (placedBag && count)
        return; // a bag in use is not moved while it holds items
    const uint32_t equipSlot = s_itemHelpersWorld->equipSlot(item);
    const uint32_t full = s_itemHelpersWorld->quantity(item);
    // Not equipped: a placed bag is tested first, as its request carries no quantity. Otherwise 5
    // of 5 moves the stack and 2 of 5 splits it.
    if (equipSlot == ITEM_EQUIP_SLOTS) {
        if (placedBag)
            s_itemHelpersWorld->moveBag(item, targetBag, targetSlot);
        else if (quantity == full)
            s_itemHelpersWorld->moveItem(item, targetBag, targetSlot);
        else
            s_itemHelpersWorld->splitStack(item, quantity, targetBag, targetSlot);
        return;
    }
    // An equipped item can only go whole, because the unequip requests have no quantity.
    ASSERTMSG(quantity == full, "quantity == sourceQuantityTotal");
    const uint32_t inventory = s_itemHelpersWorld->itemInventory(item);
    // Inventory 0 is caught here because GmItemGetInventoryAgent asserts on it; likewise agent 0
    // must not reach GmItemUnequip.
    const uint32_t agent = inventory ? GmItemGetInventoryAgent(inventory) : 0;
    if (!agent) {
        LogMsgA(2, "Move of equipped item %u, whose inventory has no agent: not sent", item);
        return;
    }
    GmItemUnequip(agent, equipSlot, targetBag, targetSlot);
}
