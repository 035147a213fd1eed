// Guild capes (tabards) shown in frames of aspect 1 : 2. Many controls may show the same
// cape, so the built cape materials are shared through a registry keyed by the whole cape
// description, its team colour and the control's look; a material is built on its first
// draw and closed when the last control lets its entry go.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr unsigned UI_TABARD_CAPE_WORDS = 7; // the 28-byte cape description
constexpr unsigned UI_TABARD_KEY_BYTES = 36;

// Key flags.
constexpr uint32_t UI_TABARD_KEY_NO_CAPE = 0x1;   // no description: the team colour alone
constexpr uint32_t UI_TABARD_KEY_FULL_SIZE = 0x2; // the full-size cape texture
constexpr uint32_t UI_TABARD_KEY_OVERLAY = 0x4;   // the cloth overlay over the cape

struct UiTabardKey {
    uint32_t teamColorId; // 0: the cape's own colours
    uint32_t flags;
    uint32_t cape[UI_TABARD_CAPE_WORDS]; // zero without a description
};

// The control: create parameter and message 70 take this record (null: nothing shown).
struct UiTabardShow {
    uint32_t teamColorId;
    const uint32_t* cape; // UI_TABARD_CAPE_WORDS words; null: none
};
constexpr uint32_t UI_TABARD_MSG_SHOW = 70;
constexpr uint32_t UI_TABARD_STYLE_OWN_GUILD = 0x1000; // follows the own guild's cape
constexpr uint32_t UI_TABARD_STYLE_FULL_SIZE = 0x2000;
constexpr uint32_t UI_TABARD_STYLE_OVERLAY = 0x4000;

// What the registry builds with; tests replace it. buildMaterial answers a new reference or
// null (nothing can be drawn); texTransform turns the added model's texture a quarter.
struct UiTabardOps {
    HandleRec* (*buildMaterial)(const UiTabardKey& key);
    void (*texTransform)(HandleRec* model);
    const uint32_t* (*ownGuildCape)(); // null: the own guild has no cape
};

// clang-format off
uint32_t   UiTabardKeyHash(const UiTabardKey& key);      // the byte hash of the 36 key bytes
uint32_t   UiTabardAcquire(const UiTabardKey& key);      // the entry's id, one reference more
void       UiTabardRelease(uint32_t tabardId);           // at 0 references the entry goes
uint32_t   UiTabardGetRefCount(uint32_t tabardId);       // the id must be held
HandleRec* UiTabardGetMaterial(uint32_t tabardId);       // a new reference, built when missing; may be null
uint32_t   UiTabardGetEntryCount();                      // entries alive
uint32_t   UiTabardProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: UiTabardShow*
void       UiTabardSetOps(const UiTabardOps* ops);      // null: the composite module and graphics core
// clang-format on
inline constexpr auto& UiTabardView = UiTabardProc;
inline constexpr auto& UiCtlTabardProc = UiTabardProc;
