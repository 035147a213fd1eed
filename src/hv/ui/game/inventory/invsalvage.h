// The salvage and upgrade windows: they finish item actions the server started. Salvage lets
// the player choose what a kit takes from an item (one of its components or plain materials);
// the upgrade window confirms applying an upgrade. Each sends exactly one request: closing
// either window any other way cancels.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// The salvage create parameter, as the server named them.
struct InvSalvageParams {
    uint32_t salvaged;
    uint32_t components[3]; // 0: none
    uint32_t item;          // the item the kit was used on
    uint32_t kit;
};

enum InvSalvageChild : uint32_t {
    INV_SALVAGE_CONFIRM = 0,
    INV_SALVAGE_CANCEL = 1,
    INV_SALVAGE_OK = 2,
    INV_SALVAGE_EXPLANATION = 3,
    INV_SALVAGE_HEADING = 4,
    INV_SALVAGE_CHOICES = 5,
    INV_SALVAGE_WARNING = 6,
};

constexpr uint32_t INV_SALVAGE_MATERIALS = 3;            // the choice code of plain materials
constexpr uint32_t INV_SALVAGE_CHOICE_MSG_SELECTED = 70; // 70 off, 71 on

enum InvUpgradeChild : uint32_t {
    INV_UPGRADE_CANCEL = 0,
    INV_UPGRADE_ACCEPT = 1,
    INV_UPGRADE_QUESTION = 2,
    INV_UPGRADE_DESCRIPTION = 3,
    INV_UPGRADE_IMAGE = 4,
    INV_UPGRADE_NAME = 5,
};

// clang-format off
uint32_t InvSalvageProc(const FrameMsgHdr* hdr, const void* arg, void* out);       // create: InvSalvageParams*
uint32_t InvSalvageChoiceProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: const uint32_t* item
uint32_t InvUpgradeProc(const FrameMsgHdr* hdr, const void* arg, void* out);       // create: four words
// The share of components a kit saves, in percent, from two title ranks (single precision).
uint32_t InvSalvagePercent(uint32_t rankA, uint32_t rankB, uint32_t toolKind);
// clang-format on
