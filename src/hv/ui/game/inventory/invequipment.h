// The equipment panel: the doll, nine equipment slots and the cape of the agent the posse
// roster selected (the controlled character or one of the player's heroes), the carried gold,
// the visibility toggles, the equipment-set options and the template menu. A hero's armour
// slots are locked: heroes change weapons only.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

enum InvEquipmentChild : uint32_t {
    INV_EQUIP_BACKGROUND = 0,
    INV_EQUIP_OPTIONS = 1,
    INV_EQUIP_DOLL = 2,
    INV_EQUIP_SLOT_FIRST = 3, // 3-11: equip slots 0-8
    INV_EQUIP_GOLD = 13,
    INV_EQUIP_PVP = 14,
    INV_EQUIP_CAPE = 15,
    INV_EQUIP_SAVE_LOAD = 16,
    INV_EQUIP_VIS_CAPE = 17, // 17-20: the visibility toggles of types 0-3
    INV_EQUIP_VIS_LAST = 20,
};

// Visibility toggles: types and their states.
enum InvVisibilityType : uint32_t {
    INV_VIS_CAPE = 0,
    INV_VIS_HELM = 1,
    INV_VIS_COSTUME_1 = 2,
    INV_VIS_COSTUME_2 = 3,
    INV_VIS_TYPES = 4,
};
constexpr uint32_t INV_VIS_OPTIONS = 4;
constexpr uint32_t INV_VIS_STATE_NONE = 7;

struct InvVisibilityOption {
    uint32_t state;
    uint32_t bits;
};

// The equipment-set options dialog: four check buttons on flag preferences 13-16.
constexpr uint32_t INV_EQUIP_SET_TEXT = 0;
constexpr uint32_t INV_EQUIP_SET_CHECK_FIRST = 1; // 1-4
constexpr unsigned INV_EQUIP_SET_PREF_BASE = 12;  // flag preference 12 + check code

// clang-format off
uint32_t InvEquipmentProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t InvVisibilityStatusProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: the type
uint32_t InvEquipSetProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t InvVisibilityMaskBits(uint32_t type);
const InvVisibilityOption* InvVisibilityOptions(uint32_t type); // INV_VIS_OPTIONS of them
uint32_t InvVisibilityState(uint32_t type, uint32_t mask);      // INV_VIS_STATE_NONE: none matches
uint32_t InvVisibilityStateText(uint32_t state);                // text id; 100298: none
uint32_t InvVisibilityItemProc(const FrameMsgHdr* hdr, const void* arg, void* out); // draws a state's button and menu icon
uint32_t InvVisibilityIconImage(uint32_t state);                // first of the state's two icons
// clang-format on
