// Icon textures of items, PvP items, PvP unlocks and skills, kept in four small caches that
// drop the least recently asked entry when full, and skill icons drawn with their frame
// overlays into 56 x 56 image-list cells. A cache owns its textures: the getters hand out a
// new reference that the caller closes.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t UI_ICON_ITEM_CAPACITY = 54;
constexpr uint32_t UI_ICON_PVP_CAPACITY = 54;
constexpr uint32_t UI_ICON_UNLOCK_CAPACITY = 54;
constexpr uint32_t UI_ICON_SKILL_CAPACITY = 64;
constexpr uint32_t UI_ICON_PVP_KEY_STRIDE = 340;      // PvP key: index + 340 x the second value
constexpr uint32_t UI_MSG_ICON_RELEASED = 0x10000172; // broadcast {item id}: ask for the icon again

// Flags of UiIconDrawSkill and UiIconCreateImageList.
constexpr uint32_t UI_ICON_DRAW_UNUSABLE = 0x01; // darkened
constexpr uint32_t UI_ICON_DRAW_EMPTY = 0x04;    // the empty-slot art
constexpr uint32_t UI_ICON_DRAW_OVERLAY_3 = 0x08;
constexpr uint32_t UI_ICON_DRAW_OVERLAY_4 = 0x10;
constexpr uint32_t UI_ICON_LIST_SKILLS = 0x01;

// Where the caches get their textures; tests replace them.
struct UiIconSources {
    HandleRec* (*item)(uint32_t itemId);
    HandleRec* (*pvpItem)(uint32_t index, uint32_t value);
    HandleRec* (*unlock)(uint32_t index);
    HandleRec* (*skill)(uint32_t skill);
};

// clang-format off
HandleRec* UiIconGetItem(uint32_t itemId);                      // a new reference; null when absent
HandleRec* UiIconGetPvpItem(uint32_t pvpIndex, uint32_t value); // pvpIndex non-zero
HandleRec* UiIconGetUnlock(uint32_t unlockIndex);
void     UiIconRelease(uint32_t itemId);     // drops the item's entry and broadcasts UI_MSG_ICON_RELEASED
void     UiIconForgetItem(uint32_t itemId);  // drops the item's entry quietly
void     UiIconReleaseAll();                 // the overlays, the empty-slot art and every entry
void     UiIconCreateSkillOverlays();
HFrameImageList UiIconCreateImageList(uint32_t count, uint32_t flags); // empty cells of 56 x 56
void     UiIconDrawSkill(HFrameImageList list, uint32_t cell, uint32_t skill, uint32_t flags); // skill 0: none
void     UiIconDrawFile(HFrameImageList list, uint32_t cell, const char16_t* fileName);
uint32_t UiIconGetCachedCount(uint32_t cache); // 0 items, 1 PvP, 2 unlocks, 3 skills
void     UiIconSetSourcesForTest(const UiIconSources* sources); // null: the composite layer
// clang-format on

inline constexpr auto& UiIconDestroyAll = UiIconReleaseAll;
inline constexpr auto& UiIconDrop = UiIconForgetItem;
