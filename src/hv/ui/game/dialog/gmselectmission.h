// The mission selection window: the missions the party window was offered, with a random entry
// first, and the foe options, each of which the player picks before OK reports the choice to
// the game view. The rule a reader must know: the lists come from the server, so ids past the
// mission table are dropped (logged) and an empty list opens no window at all.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/frame/frameapi.h"

constexpr uint32_t GM_SELECT_MISSION_RANDOM = 0;        // the random entry's code
constexpr uint32_t GM_SELECT_MISSION_NOTIFY_CHOSEN = 6; // param1: const GmSelectMissionChoice*

// Children of the window.
constexpr uint32_t GM_SELECT_MISSION_OK = 0;
constexpr uint32_t GM_SELECT_MISSION_CANCEL = 1;
constexpr uint32_t GM_SELECT_MISSION_VIEW = 2;
constexpr uint32_t GM_SELECT_MISSION_FOES = 3;
// Children of the foe panel.
constexpr uint32_t GM_SELECT_FOE_LIST = 0;
constexpr uint32_t GM_SELECT_FOE_DESCRIPTION = 1;
constexpr uint32_t GM_SELECT_FOE_LABEL = 2;
constexpr uint32_t GM_SELECT_FOE_MISSION = 3;
// Foe panel messages.
constexpr uint32_t GM_SELECT_FOE_MSG_VALUE = 70;   // out: uint32_t, the chosen option's value
constexpr uint32_t GM_SELECT_FOE_MSG_MISSION = 71; // arg: the mission id shown
// Entry notifications to the list.
constexpr uint32_t GM_SELECT_ENTRY_NOTIFY_SELECT = 7;
constexpr uint32_t GM_SELECT_ENTRY_NOTIFY_ACTIVATE = 8;

// The create parameter: the party client's offered choices (missions, then foe options of
// three words: value, name text, description text).
struct GmSelectMissionLists {
    const std::vector<uint32_t>* missions;
    const std::vector<uint32_t>* foes;
};

struct GmSelectMissionChoice {
    uint32_t missionId;
    uint32_t foe; // the option's value, never its index
};

// clang-format off
uint32_t GmSelectMissionProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmSelectMissionItemProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t GmSelectMissionFoeProc(const FrameMsgHdr* hdr, const void* arg, void* out);
std::vector<uint32_t> GmSelectMissionOffered(const std::vector<uint32_t>& ids); // the usable ids
// clang-format on
