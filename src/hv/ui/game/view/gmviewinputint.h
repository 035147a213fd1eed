// What the game view's input asks of the clients, the agent view, the camera and the
// neighbours, as one table of calls: the real ones by default, a scripted one in the tests.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/ui/game/chat/gmchat.h"
#include "hv/ui/game/compass/compass.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/hud/gmweaponbar.h" // the messages the view sends the weapon bar
#include "hv/ui/game/inventory/inv.h"

struct CharCliPet;
struct CharCliHintEvent;

// A hero commander as the input reads it: its number, its commander slot and its hero.
struct GmInputCommander {
    uint32_t number;
    uint32_t slot;
    uint32_t hero;
};

// One slot of the own party: kind 0 a player (id the player), else an agent (id the agent).
constexpr uint32_t GM_PARTY_SLOT_PLAYER = 0;
constexpr uint32_t GM_PARTY_SLOT_HENCHMAN = 1;
struct GmPartySlot {
    uint32_t kind;
    uint32_t id;
    uint32_t agent; // the player's agent for a player
};

struct GmInputWorld {
    // Mission client, cinematics and preferences.
    bool (*isGameMaster)();
    bool (*isPrivileged)();
    bool (*isObserver)();
    uint32_t (*mapKind)(); // MISSION_MAP_*
    uint32_t (*missionId)();
    uint32_t (*playerMissionId)();
    uint32_t (*missionWord)(uint32_t mission, uint32_t word); // 0 without a row
    bool (*cineActive)();
    uint32_t (*prefFlag)(uint32_t pref);
    void (*setPrefFlag)(uint32_t pref, uint32_t value);

    // Agent view.
    uint32_t (*avValidate)(uint32_t agent);
    uint32_t (*avGetType)(uint32_t agent);
    uint32_t (*avGetTarget)();
    uint32_t (*avGetManualTarget)();
    uint32_t (*avGetAutoTarget)();
    void (*avSetTarget)(uint32_t agent);
    void (*avClearTarget)();
    uint32_t (*avPickAgent)(uint32_t mask, const float point[2]);
    uint32_t (*avGetFocusAgent)();
    uint32_t (*avGetHoverAgent)();
    uint32_t (*avTestFilter)(uint32_t agent, uint32_t mask);
    uint32_t (*avCharIsPlayer)(uint32_t agent);
    uint32_t (*avCharGetPlayerId)(uint32_t agent);
    uint32_t (*avCharGetAllegiance)(uint32_t agent);
    uint32_t (*avCharGetStatus)(uint32_t agent);
    uint32_t (*avCharHasData)(uint32_t agent);
    uint32_t (*avGadgetGetData)(uint32_t agent);
    uint32_t (*avSelect)(uint32_t how, uint32_t mask); // GmCycle
    void (*avWriteErrorLog)(const char16_t* fileName);

    // Character client.
    uint32_t (*controlled)();
    void (*sendTargetAction)(uint32_t kind, uint32_t agent);
    void (*sendCancelAction)();
    void (*stopMoving)();
    void (*dropBundle)();
    uint32_t (*hasAltAccess)();
    bool (*petEnum)(uint32_t* iterator, CharCliPet* pet);
    uint32_t (*heroGetAgent)(uint32_t hero); // 0: not active
    void (*hotKeyGet)(uint32_t agent, uint32_t hotKey, uint32_t* skill, uint32_t* copy);
    const char16_t* (*playerGetPlainName)(uint32_t player);
    void (*watchPlayer)(uint32_t player);
    void (*watchAgent)(uint32_t agent);
    bool (*canWatchPlayer)(uint32_t player);
    bool (*canWatchAgent)(uint32_t agent);
    void (*dropGold)(uint32_t amount);
    void (*dropItem)(uint32_t item);
    void (*useItemOnAgent)(uint32_t agent, uint32_t item);
    void (*heroSelectSkill)(uint32_t agent, uint32_t hotKey);
    bool (*heroSkillNeedsNoTarget)(uint32_t agent, uint32_t hotKey);
    void (*heroUseSkill)(uint32_t agent, uint32_t hotKey);
    void (*heroUseSkillOn)(uint32_t agent, uint32_t hotKey, uint32_t target);
    uint32_t (*skillUseHotKey)(uint32_t agent, uint32_t hotKey);
    void (*sendChatLine)(const char16_t* text);
    const char16_t* (*chatReplyName)(); // the last whisperer's; null: none

    // Item and party clients.
    uint32_t (*gold)();
    uint32_t (*itemFlags)(uint32_t item); // 0 without the item
    uint32_t (*itemQuantity)(uint32_t item);
    const char16_t* (*itemName)(uint32_t item);                                 // coded
    bool (*bagSlotOfBagItem)(uint32_t item, uint32_t* bagSlot, uint32_t* word); // false: no item
    bool (*partySlot)(uint32_t n, GmPartySlot* slot);                           // own party
    uint32_t (*partyCount)();                // players, henchmen, heroes and others
    uint32_t (*partySlotOf)(uint32_t agent); // the slot of an agent; partyCount() when none
    uint32_t (*calledTarget)();              // the newest called target's agent, 0 none

    // Camera.
    uint32_t (*camGetMode)(uint32_t request);
    void (*camSetMode)(uint32_t request, uint32_t value);
    void (*camOnKeyDown)(uint32_t key, uint32_t* handled);
    void (*camOnKeyUp)(uint32_t key, uint32_t* handled);
    void (*camRegisterKeys)(uint32_t frame);
    void (*camSetAgent)(uint32_t agent);
    void (*camSetTarget)(uint32_t agent);
    void (*camSetReverseView)(bool on);
    void (*camSetFreeLook)(bool on);
    void (*camSetTurnRate)(const float rate[2]);
    void (*camDrag)(uint32_t buttons, const float delta[2]);
    void (*camZoom)(float notches);
    void (*camNoteMoveClick)();

    // Keyboard walking.
    void (*walkRegisterKeys)(uint32_t frame);
    void (*walkKeyDown)(uint32_t command, uint32_t* handled);
    void (*walkKeyUp)(uint32_t command, uint32_t* handled);
    void (*walkSetSteering)(const float vector[2]);
    void (*walkMouseDownGround)(const float point[2]);
    void (*walkMouseDownElsewhere)();
    void (*walkMouseMove)(const float point[2]);
    void (*walkMouseButtons)(uint32_t buttons, bool fromPress);
    void (*walkMouseUp)();
    void (*walkSuspend)();
    void (*walkTeleportToScreenPoint)(const float point[2]);
    void (*walkTeleportToMapPoint)(uint32_t index);

    // The view's dialogs and visibility.
    void (*toggleDialog)(uint32_t frame, uint32_t dialog);
    uint32_t (*openDialog)(uint32_t frame, uint32_t dialog); // the dialog frame, or 0
    void (*closeNpcDialogs)(uint32_t frame);
    void (*closeAllDialogs)(uint32_t frame);
    void (*showAll)(uint32_t frame, uint32_t showType, bool show);
    uint32_t (*worldMapProc)(const FrameMsgHdr* hdr, const void* arg, void* out); // child 133
    void (*captureMouseButton)(uint32_t button); // the event system holds the pointer

    // HUD windows and the view's other neighbours.
    uint32_t (*startMenuFindItemForKey)(uint32_t command, uint32_t* index); // 17: none
    bool (*startMenuIsItemAvailable)(uint32_t item);
    bool (*chatIsLinkKeyDown)();
    uint32_t (*coreActionGet)(uint32_t agent); // 6: none
    void (*coreActionRun)(uint32_t action, uint32_t agent, bool singleClick);
    bool (*heroCommanderEnum)(uint32_t* index, GmInputCommander* commander);
    uint32_t (*heroCommanderGetSlot)(uint32_t slot); // the hero, 0 none
    void (*togglePartyWindow)(uint32_t frame);
    void (*applyNameFilter)();
    void (*createStartMenuWindows)(uint32_t frame);
    void (*debugStep)(uint32_t key); // the map, model, graphics and agent debug keys
    void (*postPreset)(int32_t row); // -1: fade the effect out
    uint32_t (*mapLocationCount)();
};

// Cycling operations of the agent view's target picking.
enum GmCycle : uint32_t {
    GM_CYCLE_NEAREST = 0,
    GM_CYCLE_NEXT = 1,
    GM_CYCLE_PREV = 2,
    GM_CYCLE_RIGHT = 3,
    GM_CYCLE_LEFT = 4,
};

// clang-format off
const GmInputWorld& GmViewInputWorld();
void     GmViewInputSetWorldForTest(const GmInputWorld* world); // null: the real calls
void     GmViewInputResetForTest();                              // counters back to their start
// Key up of the concise-description key while engaged: true when it ended the quick toggle.
bool     GmViewDisengageConcise(uint32_t frame, uint32_t key);
// clang-format on

// Control messages the view sends its HUD windows.
constexpr uint32_t GM_COMPASS_MSG_DROP = COMPASS_MSG_DROP;
constexpr uint32_t GM_COMPASS_MSG_AGENT_FLAG = COMPASS_MSG_FLAG_KEY; // 0-7 an agent's flag, 8 all
constexpr uint32_t GM_COMPASS_MSG_CANCEL = COMPASS_MSG_CLEAR_FLAGS;
constexpr uint32_t GM_START_MENU_MSG_OPEN = 81;
constexpr uint32_t GM_WORLD_MAP_MSG_OPEN = 70; // 1 opens, 0 closes
constexpr uint32_t GM_INVENTORY_MSG_BAG = INV_MSG_OPEN_BAG;

// Party commands: henchmen and heroes 1-7 in the order of the compass's agent flags 0-7.
constexpr uint32_t GM_KEY_PARTY_COMMANDS[] = {214, 215, 216, 217, 258, 259, 260, 261};
constexpr uint32_t GM_KEY_PARTY_CANCEL = 219;
constexpr uint32_t GM_KEY_ACTION_CANCEL = 175;
constexpr uint32_t GM_KEY_COMMAND_FIRST = 128;
constexpr uint32_t GM_KEY_COMMAND_LAST = 306;
constexpr uint32_t GM_WORLD_ACTIONS = 6; // also "no action"
constexpr uint32_t GM_AV_FLAGS = 8;      // the compass's "every agent"
constexpr uint32_t GM_TIMER_WORLD_MAP = 1;
constexpr float GM_WORLD_MAP_FADE_SECONDS = 0.3f;
