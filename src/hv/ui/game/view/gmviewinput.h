// The game view's keys, mouse, drags and drops: they become walking, selection, targets and
// commands. Keys arrive as key commands (128-306) registered on the view; the mouse in the
// view's projection coordinates (-1..1).
//
// The rule a reader must know: every client, agent-view, camera and neighbour call goes
// through one table of calls (gmviewinputint.h), so the tests can script and record them.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/ui/game/core/gmevents.h"

// Game events the commands broadcast; the view answers them itself.
constexpr uint32_t GM_MSG_HERO_COMMANDER_TOGGLE = 0x10000199; // the hero id
constexpr uint32_t GM_MSG_PET_COMMANDER_TOGGLE = 0x100001AF;  // the pet's agent

// Template dialogs, the index of templateToDialogMap.
enum GmTemplateDialog : uint32_t {
    GM_TEMPLATE_CODE_EQUIP = 0,
    GM_TEMPLATE_CODE_SKILL = 1,
    GM_TEMPLATE_LOAD_EQUIP = 2,
    GM_TEMPLATE_LOAD_SKILL = 3,
    GM_TEMPLATE_MANAGE = 4,
    GM_TEMPLATE_SAVE_EQUIP = 5,
    GM_TEMPLATE_SAVE_SKILL = 6, // GM_TEMPLATE_DIALOGS (gmdialogs.h) in all
};

// Answers of a drag over the scene: 0 refuses.
constexpr uint32_t GM_DRAG_ACCEPT = 5;
constexpr uint32_t GM_DRAG_ACCEPT_TOOL = 15;

// Modifier bits of the key and mouse messages.
constexpr uint32_t GM_MOD_2 = 2;
constexpr uint32_t GM_MOD_REVERSE = 4; // reverses cycling and party-slot commands
constexpr uint32_t GM_MOD_ALL = 7;
constexpr uint32_t GM_MOD_GAME_MASTER = 6; // the modifier value of the game-master keys

// Key flags of the registrations.
constexpr uint32_t GM_KEY_FLAGS_COMMAND = 4;
constexpr uint32_t GM_KEY_FLAGS_GM = 41;
constexpr uint32_t GM_KEY_FLAGS_GM_ENGAGED = 5;

// Mouse buttons as the event layer numbers them, and their held bits (bit n = button n), which
// the camera's drag and walking read as they come: bit 4 rotates the camera, bit 2 zooms.
constexpr uint32_t GM_BUTTON_LEFT = 0;
constexpr uint32_t GM_BUTTON_MIDDLE = 1;
constexpr uint32_t GM_BUTTON_RIGHT = 2;
constexpr uint32_t GM_HELD_MIDDLE = 1u << GM_BUTTON_MIDDLE;
constexpr uint32_t GM_HELD_RIGHT = 1u << GM_BUTTON_RIGHT;

// Frame message 16: mouse look {first pair, movement pair}.
constexpr uint32_t GM_FRAME_MSG_MOUSE_LOOK = 16;
struct GmMouseLookMsg {
    float first[2];
    float movement[2];
};

// clang-format off
void     GmViewRegisterKeys(uint32_t frame);
void     GmViewRegisterGmKeys(uint32_t frame);                 // game masters only
// Frame messages 16, 30, 32, 34, 38, 40, 42, 43, 44 and 45; the result is the view's answer.
uint32_t GmViewInputOnMsg(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmViewKeyDown(uint32_t frame, const FrameKeyMsg& key);  // 1: handled
void     GmViewKeyUp(uint32_t frame, const FrameKeyMsg& key);
uint32_t GmViewGmKey(uint32_t frame, uint32_t key, uint32_t mods); // 1: handled
uint32_t GmViewSelectAgent(uint32_t agent, bool force, uint32_t selectFlags);
void     GmViewSelectPlayer(uint32_t agent, uint32_t playerId);  // player 0: the agent's
void     GmViewSelectPartySlot(uint32_t slot);
void     GmViewCyclePartySlot(bool forward);
void     GmViewCommanderKey(uint32_t command);
void     GmViewHeroSkillKey(uint32_t number, uint32_t hotKey);
void     GmViewToggleWorldMap(uint32_t frame);
void     GmViewShowWorldMap(uint32_t frame, bool open);
bool     GmViewIsWorldMapFull(uint32_t frame);
void     GmViewUseItem(uint32_t frame, uint32_t item);          // an item dropped on the scene
// A yes-or-no box about an item (coded text {10: its name}) as child code; the item is its user
// value. The box, or 0.
uint32_t GmViewAskAboutItem(uint32_t frame, uint32_t code, uint32_t style, uint32_t text,
                            uint32_t item);
uint32_t GmViewOpenSimpleBox(uint32_t frame, uint32_t code);    // the box frame, or 0
void     GmViewChatSetText(uint32_t frame, const char16_t* text);
uint32_t GmViewMouseDown(uint32_t frame, const FrameMouseMsg& msg);
uint32_t GmViewMouseMove(uint32_t frame, const FrameMouseMsg& msg);
uint32_t GmViewMouseDragMove(uint32_t frame, const FrameMouseMsg& msg);
uint32_t GmViewMouseUp(uint32_t frame, const FrameMouseMsg& msg);
uint32_t GmViewMouseWheel(uint32_t frame, const FrameMouseMsg& msg);
void     GmViewDragOver(uint32_t frame, const FrameDragMsg& msg); // writes the answer
void     GmViewDrop(uint32_t frame, const FrameDragMsg& msg);
void     GmViewOnPlayerFlagsChanged(uint32_t frame);              // event 0x1000008A
// clang-format on

// The world map (child 133): opens it, closes it while it opens or fills the screen.
void GmViewToggleWorldMap(uint32_t frame);
