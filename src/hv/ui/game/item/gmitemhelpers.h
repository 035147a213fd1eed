// Item helpers: a wish to put an item somewhere becomes the right request of the item client
// or the character client, and agents map to inventories and back. The player's heroes have
// inventories of their own (equipment only); the controlled character's is the player's.
// Items and agents come from the server and may be gone by the time a drop lands: such a
// request is logged and sends nothing.
#pragma once

#include <cstdint>

constexpr uint32_t EQUIP_MASK_ALL = 0x1FF;   // bit n: equip slot n
constexpr uint32_t EQUIP_MASK_WEAPONS = 0x3; // slots 0 and 1; 2-8 armour and costume
constexpr uint32_t GM_ITEM_ANY_SLOT = 255;   // a target slot: the first free one
constexpr uint32_t GM_ITEM_SOUND_EQUIP = 91608;
constexpr uint32_t GM_ITEM_SOUND_UNEQUIP = 91625;

// clang-format off
uint32_t GmItemGetAgentInventory(uint32_t agent);          // the controlled character's or a hero's; 0: none
uint32_t GmItemGetInventoryAgent(uint32_t inventory);      // the reverse; 0: none
uint32_t GmItemEquipMaskHasArmor(uint32_t equipMask);      // 1: any of slots 2-8
uint32_t GmItemEquipMaskHasWeapon(uint32_t equipMask);     // 1: slot 0 or 1
void     GmItemUseOnAgent(uint32_t item, uint32_t agent);  // equips the controlled character or a hero
// The whole stack moves, a part splits off, a placed empty bag is stowed, an equipped item is
// unequipped into the target; bag slot -1 is the first basic bag with room.
void     GmItemMove(uint32_t item, uint32_t quantity, int targetBag, uint32_t targetSlot);
void     GmItemUnequip(uint32_t agent, uint32_t equipSlot, int targetBag, uint32_t targetSlot);
// clang-format on

// Another caller's name for the same operation.
inline void GmItemMoveStack(uint32_t item, uint32_t quantity, int targetBag, uint32_t targetSlot) {
    GmItemMove(item, quantity, targetBag, targetSlot);
}

// What the helpers read and send, as one table of calls: the clients' by default, a recording
// one in the tests.
struct GmItemWorld {
    uint32_t (*controlledAgent)();
    uint32_t (*playerInventory)();
    uint32_t (*heroInventory)(uint32_t agent);       // 0: not a hero of the player
    uint32_t (*heroOfInventory)(uint32_t inventory); // the hero's agent; 0: none
    bool (*itemKnown)(uint32_t item);
    uint32_t (*quantity)(uint32_t item);
    uint32_t (*equipSlot)(uint32_t item); // ITEM_EQUIP_SLOTS: not equipped
    uint32_t (*itemInventory)(uint32_t item);
    void (*bagOfBagItem)(uint32_t item, uint32_t* bagSlot, uint32_t* count);
    uint32_t (*bagId)(int bagSlot);
    void (*playSound)(uint32_t fileId);
    void (*equip)(uint32_t item);                                                      // 46
    void (*heroEquip)(uint32_t agent, uint32_t item);                                  // 47
    void (*unequip)(uint32_t slot, uint32_t bag, uint32_t target);                     // 77
    void (*heroUnequip)(uint32_t agent, uint32_t slot, uint32_t bag, uint32_t target); // 78
    void (*moveItem)(uint32_t item, int bagSlot, uint32_t slot);                       // 112
    void (*splitStack)(uint32_t item, uint32_t quantity, int bagSlot, uint32_t slot);  // 115
    void (*moveBag)(uint32_t item, int bagSlot, uint32_t slot);                        // 123
};

// clang-format off
void     GmItemSetWorldForTest(const GmItemWorld* world);         // null: the clients'
const GmItemWorld& GmItemGetWorld();                             // what the helpers use now
// clang-format on
