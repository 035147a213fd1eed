// The game view's second half of event routing: the game events that open, rebuild and close
// windows, act on items (use on, tools, upgrades, splits), command heroes and pets, start
// trades and drive the template dialogs, and the notifications of the view's own children.
// Records come from the game-state clients: every field that names a dialog, a slot or an
// agent is checked before it is used; a wrong one is logged and the event dropped.
#pragma once

#include <cstdint>

struct CharCliVendorEvent;

#include "engine/frame/frameapi.h"
#include "hv/ui/game/core/gmevents.h"
#include "hv/ui/game/view/gmviewinput.h"

// Messages the routed windows answer.
constexpr uint32_t GM_INVENTORY_MSG_SHOW_ACQUIRED = 72;
constexpr uint32_t GM_START_MENU_NOTIFY_COMMAND = 6;   // a start-menu window's own command
constexpr uint32_t GM_START_MENU_NOTIFY_RESET = 9;     // dropped on the bar: removed
constexpr uint32_t GM_START_MENU_NOTIFY_DROPPED = 11;  // data: the FramePoint it was dropped at
constexpr uint32_t GM_START_MENU_BAR_NOTIFY_PLACE = 9; // data: the item, the FramePoint* dropped at
constexpr uint32_t GM_START_MENU_BAR_NOTIFY_RUN = 10;  // data: the item to run
constexpr uint32_t GM_PARTY_MSG_MISSION_SELECT_OPEN = 73; // the mission selection is open
constexpr uint32_t GM_PARTY_MSG_OBSERVED = 72;            // a spawned window's party record
constexpr uint32_t GM_PARTY_NOTIFY_CLOSE = 6;
constexpr uint32_t GM_PARTY_NOTIFY_SPAWN = 7;          // data: the party record
constexpr uint32_t GM_PARTY_NOTIFY_SELECT_MISSION = 8; // data: the mission selection's record

// Merchants and promotions.
constexpr uint32_t GM_VENDOR_KIND_NPC = 6;
constexpr uint32_t GM_VENDOR_KIND_BIG_A = 8;
constexpr uint32_t GM_VENDOR_KIND_BIG_B = 9;
constexpr uint32_t GM_PROMOTION_KINDS = 3;
struct GmPromotionParams {
    uint32_t kind; // 0 centred, 1 and 2 at the lower left
    const void* record;
};

// Texts and sounds.
constexpr uint32_t GM_TEXT_CANNOT_USE = 2516;
constexpr uint32_t GM_TEXT_ASK_TOOL = 31618;
constexpr uint32_t GM_TEXT_ASK_SALVAGE = 44178;
constexpr uint32_t GM_SOUND_TRADE_PROMPT = 134899;

// clang-format off
// The view's window events and its children's notifications; false: not routed here.
bool     GmViewOnWindowEvent(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result);
void     GmViewUseItemOn(uint32_t frame, const uint32_t record[5]); // {_, item, bag, slot, count}
void     GmViewDropItemOnBag(uint32_t frame, const uint32_t record[4]); // {item, bag, slot, split}
void     GmViewOpenSplit(uint32_t frame, uint32_t item, uint32_t bag, uint32_t slot);
void     GmViewOpenPetCommander(uint32_t frame, uint32_t pet);
void     GmViewClosePetCommander(uint32_t frame, uint32_t pet);
void     GmViewRememberPlayer(uint32_t player, uint32_t relation); // 3 party member, 4 trade partner
void     GmViewOpenMerchant(uint32_t frame, const CharCliVendorEvent& event); // the window takes the event
void     GmViewShowPromotion(uint32_t frame, uint32_t kind, const void* record);
void     GmViewShowPartyWindow(uint32_t frame, bool show);
void     GmViewTogglePartyWindow(uint32_t frame);
uint32_t GmViewSpawnedPartyCount(uint32_t frame);  // the spawned party windows that exist
// clang-format on
