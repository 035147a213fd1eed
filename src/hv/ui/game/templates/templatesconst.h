// Text ids, styles and sizes several files of this folder use alike.
#pragma once

#include <cstdint>

constexpr uint32_t CLOSE_STYLE = 0x20100;
constexpr float LIST_HEIGHT = 120;
constexpr uint32_t TEXT_HEADING_EQUIP = 58903;
constexpr uint32_t TEXT_HEADING_SKILL = 58904;
constexpr uint32_t TEXT_NAME_LABEL = 50801;
constexpr uint32_t TEXT_OPEN = 59775;
constexpr uint32_t TEXT_OPEN_PARENT = 27;
constexpr uint32_t TEXT_RELOAD = 59046;
