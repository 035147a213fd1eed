// The world map screen: the whole continent the player is in, seen close up (one map pixel per
// frame pixel, the detail chunks blended in) or as an overview of the world, with animated zooms
// between the two, dragging, the player's arrow, the quest marker, one location label per mission
// the character may see, the information panel a label opens and, for a mission whose map lies
// south of the land, its own map in an embedded map window. Travel starts here: a label's double
// click, the panel's Travel button or a dialog's choice broadcasts the travel event the top frame
// turns into a map change, and the screen closes itself half a second later.
//
// The game view creates it as its child 133 with the world index as the create parameter and
// opens or closes its mouse input with message 70 {nonzero: open}.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"

// Children.
constexpr uint32_t WORLD_MAP_CHILD_CLOSE = 0;
constexpr uint32_t WORLD_MAP_CHILD_LEAVE = 1;       // in a guild hall
constexpr uint32_t WORLD_MAP_CHILD_MISSION_MAP = 2; // the button that opens the embedded map
constexpr uint32_t WORLD_MAP_CHILD_DIALOG = 3;      // a destination dialog of another window
constexpr uint32_t WORLD_MAP_CHILD_ARROW = 4;
constexpr uint32_t WORLD_MAP_CHILD_PANEL = 5;
constexpr uint32_t WORLD_MAP_CHILD_EMBEDDED = 6;
constexpr uint32_t WORLD_MAP_CHILD_TITLE = 7;
constexpr uint32_t WORLD_MAP_CHILD_ICON_FIRST = 8; // + mission id

constexpr uint32_t WORLD_MAP_MSG_INPUT = 70;        // arg: (void*) nonzero opens mouse input
constexpr uint32_t WORLD_MAP_DIALOG_MSG_DEST = 80;  // to child 3; out: 4 words (below)
constexpr uint32_t WORLD_MAP_DIALOG_NOTIFY_GO = 11; // child 3's request to travel
constexpr uint32_t WORLD_MAP_NOTIFY_CLOSE = 6;      // to the parent: close the screen
constexpr uint32_t WORLD_MAP_KEY_TELEPORT = 84;     // with modifiers 2 and 4, game masters
constexpr uint32_t WORLD_MAP_KEY_MISSION_MAP = 182; // the embedded map on and off
constexpr uint32_t WORLD_MAP_PREF_MISSION_MAP = 70; // preference flag: the embedded map is open

// Game events the screen broadcasts.
constexpr uint32_t WORLD_MAP_EVENT_TRAVEL_HALL = 0x10000177; // the own guild's 16-byte key
constexpr uint32_t WORLD_MAP_EVENT_LEAVE_HALL = 0x10000179;  // no payload
constexpr uint32_t WORLD_MAP_EVENT_TRAVEL = 0x1000017A; // {mission, territory, language, district}

// clang-format off
uint32_t GmMapWorldProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: world index
// clang-format on
