// The game view's second half of event routing: the game events that open, rebuild and close
// windows, act on items (use on, tools, upgrades, splits), command heroes and pets, start
// trades and drive the template dialogs, and the notifications of the view's own children.
// Records come from the game-state clients: every field that names a dialog, a slot or an
// agent is checked before it is used; a wrong one is logged and the event dropped.
#pragma once

#include <cstdint>

struct CharCliVendorEvent;

#include "engine/frame/frameapi.h"
#include "hv/ui/game/gmviewinput.h"

// Game events routed here that no client names; the clients' own names serve the others.
enum : uint32_t {
    GM_EVENT_AUTO_TOURN = 0x10000041, // record
    GM_EVENT_FEAT_BOARD = 0x10000042, // record
    GM_EVENT_HAIR_STYLE = 0x10000043,
    GM_EVENT_MERCENARIES = 0x10000044,
    GM_EVENT_GUILD_HALL = 0x10000045,
    GM_EVENT_CHAT_RECORD = 0x10000090,      // record
    GM_EVENT_CREDITS_ROLL = 0x10000097,     // {chapter}
    GM_EVENT_ITEM_USE_PENDING = 0x10000100, // {source item, tool}
    GM_EVENT_PROMOTION_FIRST = 0x10000144,  // three kinds, record
    GM_EVENT_AUTO_TOURN_TOGGLE = 0x1000016A,
    GM_EVENT_CREDITS_BROWSER = 0x1000016B,
    GM_EVENT_AUTO_TOURN_OPEN = 0x10000187, // record
    GM_EVENT_DECK_BUILDER = 0x1000018D,    // value
    GM_EVENT_DYE = 0x10000190,             // record
    GM_EVENT_HAIR_STYLE_B = 0x10000193,
    GM_EVENT_COMMANDER_CLOSE = 0x10000197,   // hero id
    GM_EVENT_COMMANDER_OPEN = 0x10000198,    // hero id
    GM_EVENT_ITEM_USE_ON_AGENT = 0x1000019D, // {item, agent}
    GM_EVENT_ITEM_DROP_ON_BAG = 0x1000019E,  // {item, bag, slot, split}
    GM_EVENT_TRADE_REQUEST = 0x100001A0,     // agent id
    GM_EVENT_UPGRADE_TARGET = 0x100001A1,    // {_, b, a, d}
    GM_EVENT_PARTY_BATTLE = 0x100001A3,      // open flag
    GM_EVENT_PARTY_SEARCH = 0x100001A8,
    GM_EVENT_PET_CLOSE = 0x100001AA,       // pet agent
    GM_EVENT_PET_OPEN = 0x100001AD,        // pet agent
    GM_EVENT_LEAVE_CONFIRMED = 0x10000178, // broadcast
    GM_EVENT_ITEM_ACQUIRED = 0x100000F4,   // {item}: the first item of a new player
};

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
