// The equipment doll: one agent dressed in its equipment through the game view's 3-D doll,
// kept in step with the inventory, the appearance, the cape and the visibility options; items
// dropped on it are equipped. Used by the inventory's equipment panel, the posse roster and the
// commanders. The 3-D doll's own messages below 84 are not the equipment doll's.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

constexpr uint32_t AGENT_DOLL_STYLE_ENABLE_BACKGROUND = 0x1000;
constexpr uint32_t AGENT_DOLL_STYLE_PANEL = 0x2000;
constexpr uint32_t AGENT_DOLL_STYLE_TOOLTIP = 0x4000;

enum GmAgentDollChild : uint32_t {
    GM_AGENT_DOLL_PANEL = 0,
    GM_AGENT_DOLL_3D = 1,
    GM_AGENT_DOLL_HIGHLIGHT = 2,
};

constexpr uint32_t DOLL_MSG_EX = 84;
constexpr uint32_t GM_AGENT_DOLL_MSG_AGENT = 84;       // arg: the agent
constexpr uint32_t GM_AGENT_DOLL_MSG_BACKGROUND = 85;  // arg: const uint32_t* {ARGB, at once}
constexpr uint32_t GM_AGENT_DOLL_MSG_HIGHLIGHT_1 = 86; // arg: flag
constexpr uint32_t GM_AGENT_DOLL_MSG_HIGHLIGHT_2 = 87; // arg: flag
constexpr uint32_t GM_AGENT_DOLL_MSG_INPUT = 88;       // arg: the 3-D doll's input-mode record
constexpr uint32_t GM_AGENT_DOLL_MSG_CAPE = 89;        // arg: a cape record (28 bytes) or null
constexpr uint32_t GM_AGENT_DOLL_MSG_VIEW = 90;        // arg: const uint32_t* {view, flag}
constexpr uint32_t GM_AGENT_DOLL_NOTIFY_PRESS = 8;
constexpr uint32_t GM_AGENT_DOLL_NOTIFY_HOVER = 9;
constexpr uint32_t GM_AGENT_DOLL_CAPE_BYTES = 28;

// The 3-D doll's messages the equipment doll sends.
constexpr uint32_t GM_DOLL_MSG_APPEARANCE = 71;
constexpr uint32_t GM_DOLL_MSG_BACKGROUND = 72;
constexpr uint32_t GM_DOLL_MSG_HIDDEN_PARTS = 73;
constexpr uint32_t GM_DOLL_MSG_MODEL = 74;
constexpr uint32_t GM_DOLL_MSG_MODEL_B = 75;
constexpr uint32_t GM_DOLL_MSG_EQUIP = 76; // arg: const uint32_t* {item, equip slot, 0}
constexpr uint32_t GM_DOLL_MSG_INPUT = 77;
constexpr uint32_t GM_DOLL_MSG_CAPE = 79;
constexpr uint32_t GM_DOLL_MSG_VISIBILITY = 81; // arg: const uint32_t* {changed bits, flags}
constexpr uint32_t GM_DOLL_MSG_VIEW = 82;
constexpr uint32_t GM_DOLL_MSG_COMPONENT = 83; // arg: const uint32_t* {file id, colour mode, dye}

// Visibility flags of the 3-D doll.
constexpr uint32_t GM_DOLL_SHOW_CAPE = 0x1;
constexpr uint32_t GM_DOLL_SHOW_HELM = 0x2;
constexpr uint32_t GM_DOLL_SHOW_COSTUME_1 = 0x4;
constexpr uint32_t GM_DOLL_SHOW_COSTUME_2 = 0x8;

constexpr int32_t GM_PROFESSION_NO_LEVEL = -1;

// The agent name plate: a name line and a profession-and-level line of one agent or player,
// kept in step with the agent's name, level and professions.
constexpr uint32_t GM_AGENT_NAME_STYLE_NO_LEVEL = 0x1000;
constexpr uint32_t GM_AGENT_NAME_STYLE_NO_NAME = 0x2000;
constexpr uint32_t GM_AGENT_NAME_STYLE_FAINT = 0x4000;     // drawn at half opacity
constexpr uint32_t GM_AGENT_NAME_STYLE_CHARACTER = 0x8000; // any agent read as a character

enum GmAgentNameChild : uint32_t {
    GM_AGENT_NAME_LINE = 0,
    GM_AGENT_NAME_PROFESSION = 1,
};

constexpr uint32_t GM_AGENT_NAME_MSG_AGENT = 70;       // arg: the agent
constexpr uint32_t GM_AGENT_NAME_MSG_COLOR = 71;       // arg: const uint32_t* ARGB
constexpr uint32_t GM_AGENT_NAME_MSG_ENABLE = 72;      // arg: 0 freezes the plate
constexpr uint32_t GM_AGENT_NAME_MSG_OPTION = 73;      // arg: the lines' text effects
constexpr uint32_t GM_AGENT_NAME_MSG_PLAYER = 74;      // arg: the player
constexpr uint32_t GM_AGENT_NAME_MSG_NAME = 75;        // arg: coded text
constexpr uint32_t GM_AGENT_NAME_MSG_PROFESSIONS = 76; // arg: const GmAgentNameProfessions*
constexpr float GM_AGENT_NAME_GAP = 6;

struct GmAgentNameProfessions {
    uint32_t primary;
    uint32_t secondary;
    int32_t level; // GM_PROFESSION_NO_LEVEL: none
};

// clang-format off
uint32_t GmAgentDollProc(const FrameMsgHdr* hdr, const void* arg, void* out); // the equipment doll
// Professions (0: none) and level as coded text ("W/Mo20"); GM_PROFESSION_NO_LEVEL leaves it out.
const char16_t* GmProfessionLevelText(uint32_t primary, uint32_t secondary, int32_t level);
const char16_t* GmAgentProfessionLevelText(uint32_t agent, bool withLevel); // the agent view's
inline const char16_t* GmAgentProfessionText(uint32_t agent, uint32_t withLevel) {
    return GmAgentProfessionLevelText(agent, withLevel != 0);
}
uint32_t GmAgentNameProc(const FrameMsgHdr* hdr, const void* arg, void* out); // the name plate
inline constexpr FrameProc GmCtlNameProfProc = GmAgentNameProc;             // the dialogs' name
// What the controlled character's doll shows: by map kind, visibility mask, mission flags and a
// cape override.
uint32_t GmAgentDollVisibility(uint32_t mapKind, uint32_t mask, uint32_t missionFlags, bool capeOverride);
// clang-format on
