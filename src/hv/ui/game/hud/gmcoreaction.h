// Core actions: what the player can do with one agent. The agent status window's core action bar
// (a drop menu) lists them for its target; the view asks for an agent's default world action
// and performs one when the player interacts with an agent on the playing screen. Agents come and
// go with the server: an agent no longer valid has no actions and is acted on by no one.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/frame/frameapi.h"

constexpr uint32_t CORE_ACTIONS = 31;      // 0-30
constexpr uint32_t CORE_ACTION_NONE = 31;  // the disabled entry of an empty menu
constexpr uint32_t CORE_ACTION_REPORT = 3; // reports the agent to chat
constexpr uint32_t CORE_ACTION_WORLD_FIRST = 24;
constexpr uint32_t CORE_ACTION_WORLD_TERM = 30;
constexpr uint32_t WORLD_ACTIONS = 6; // also "none"

// World actions.
enum GmWorldAction : uint32_t {
    WORLD_ACTION_INTERACT = 0,
    WORLD_ACTION_APPROACH = 1,
    WORLD_ACTION_TALK = 2,
    WORLD_ACTION_PICK_UP = 3,
    WORLD_ACTION_TRADE = 4,
    WORLD_ACTION_USE = 5,
};

// The bar: its child and messages (each names the target one way, clearing the others).
constexpr uint32_t GM_CORE_ACTION_MENU = 0;
constexpr uint32_t GM_CORE_ACTION_MSG_AGENT = 70; // arg: the agent
constexpr uint32_t GM_CORE_ACTION_MSG_NAME = 71;  // arg: decoded name
constexpr uint32_t GM_CORE_ACTION_MSG_KEY1 = 72;  // arg: key
constexpr uint32_t GM_CORE_ACTION_MSG_KEY2 = 73;  // arg: key
constexpr uint32_t GM_CORE_ACTION_NAME_CHARS = 20;

// Texts.
constexpr uint32_t GM_CORE_TEXT_REPORT = 38888;
constexpr uint32_t GM_CORE_TEXT_INTERACT = 38887;
constexpr uint32_t GM_CORE_TEXT_NONE = 38889;
constexpr uint32_t GM_CORE_TEXT_ATTACK = 38890;
constexpr uint32_t GM_CORE_TEXT_APPROACH = 38891;
constexpr uint32_t GM_CORE_TEXT_TALK = 38892;
constexpr uint32_t GM_CORE_TEXT_PICK_UP = 38893;
constexpr uint32_t GM_CORE_TEXT_TRADE = 38894;
constexpr uint32_t GM_CORE_TEXT_USE = 38895;

// clang-format off
uint32_t GmCoreActionGetDefault(uint32_t agent);      // world action 0-5; 6: none (also an invalid agent)
void     GmCoreActionPerform(uint32_t action, uint32_t agent, bool dueToClick); // world action 0-5; 6 none
void     GmCoreActionList(uint32_t agent, std::vector<uint32_t>* actions);      // core actions, in menu order
uint32_t GmCoreActionText(uint32_t action, uint32_t agent);                    // the menu text id
uint32_t GmCoreActionProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on

// The view's names.
inline constexpr auto& GmCoreActionGet = GmCoreActionGetDefault;
inline constexpr auto& GmCoreActionRun = GmCoreActionPerform;
