// Text ids, styles and sizes several files of this folder use alike.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlkit.h"

constexpr uint32_t ARROW_MATERIAL_FLAGS = 992;
constexpr uint32_t ARROW_OP = 7;
constexpr uint32_t CLASS_FLAG = 0x40;

// The game events the map windows answer, as their offsets from the first game event (the
// overlays of the map window take offsets); each is its sender's event.
constexpr uint32_t EventOffset(uint32_t msgId) {
    return msgId - UI_GAME_EVENT_FIRST;
}
constexpr uint32_t EVENT_FOCUS = EventOffset(AV_MSG_FOCUS_CHANGED);
constexpr uint32_t EVENT_EXPLORED = EventOffset(UI_MSG_CHAR_MAP_EXPLORED);
constexpr uint32_t EVENT_MARKER = EventOffset(UI_MSG_CHAR_MARKER);
constexpr uint32_t EVENT_HERO_FLAG = EventOffset(UI_MSG_CHAR_HERO_MOVE_POINT);
constexpr uint32_t EVENT_PARTY_FLAG = EventOffset(UI_MSG_CHAR_MAP_FLAG);
constexpr uint32_t EVENT_GUILD_JOINED = EventOffset(UI_MSG_GUILD_JOINED);
constexpr uint32_t EVENT_GUILD_LEFT = EventOffset(UI_MSG_GUILD_LEFT);
constexpr uint32_t EVENT_TERRITORY = EventOffset(UI_MSG_GUILD_LOCATIONS);
constexpr uint32_t EVENT_GUILD_HALL = EventOffset(UI_MSG_GUILD_HALL);
constexpr uint32_t EVENT_ALT_MISSIONS = EventOffset(UI_MSG_PARTY_ALT_MISSIONS);
constexpr uint32_t EVENT_QUEST_ADDED = EventOffset(UI_MSG_CHAR_QUEST_ADDED);
constexpr uint32_t EVENT_QUEST_DESELECTED = EventOffset(UI_MSG_CHAR_QUEST_DESELECTED);
constexpr uint32_t EVENT_QUEST_MARKER = EventOffset(UI_MSG_CHAR_QUEST_MARKER);
constexpr uint32_t EVENT_QUEST_REMOVED = EventOffset(UI_MSG_CHAR_QUEST_REMOVED);
constexpr uint32_t EVENT_QUEST_ACTIVE = EventOffset(UI_MSG_CHAR_QUEST_ACTIVE);
constexpr uint32_t EVENT_QUEST_MARKER_SET = EventOffset(UI_MSG_CHAR_QUEST_MARKER_SET);
constexpr uint32_t EVENT_COMPLETION_TEXT = EventOffset(UI_MSG_CHAR_COMPLETION_TEXT);
constexpr uint32_t EVENT_COMPLETION_MISSION = EventOffset(UI_MSG_CHAR_COMPLETION_MISSION);
constexpr uint32_t FILL_LIST = 14;
constexpr uint32_t MATERIAL_FLAGS = 992;
constexpr uint32_t OVERLAY_LAYER = 6;
