// Text ids, styles and sizes several files of this folder use alike.
#pragma once

#include <cstdint>

// The formation panel creates its confirmation and refusal boxes with this style.
constexpr uint32_t BOX_STYLE = 0x94000;
constexpr float BUTTON_MIN_WIDTH = 100;
constexpr uint32_t CLASS_FLAG_LISTED = 0x400;
constexpr uint32_t CLASS_FLAG_MINION = 0x100;
constexpr uint32_t CLASS_FLAG_SECOND = 0x4000;
constexpr uint32_t COMMANDER_STYLE = 0x300;
constexpr uint32_t ENTRY_STYLE_MASK = 0x7FFF;
constexpr float GAP = 4;
// A bit of the mission flags. When it is set, the formation panel skips its question about a party
// that is not full.
constexpr uint32_t MISSION_FLAG_NO_FORMING = 0x80000;
constexpr uint32_t MISSION_FLAG_NO_HEROES = 0x4000000;
constexpr uint32_t MSG_SELECTION_LOOK = 71;
constexpr uint32_t NAME_STYLE_BASE = 0x300;
constexpr float ROW_HEIGHT = 24;
constexpr uint32_t TEXT_NAME_LINE = 1222;
