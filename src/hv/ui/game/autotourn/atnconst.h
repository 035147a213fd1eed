// Text ids, styles and sizes several files of this folder use alike.
#pragma once

#include <cstdint>

constexpr uint32_t BUTTON_STYLE = 0x20100;
constexpr float BUTTON_WIDTH = 120;
constexpr uint32_t PLACE_FILL = 0x60;
constexpr uint32_t PLACE_TOP_FULL = 0x130;
constexpr uint32_t TEXT_CLOSE = 40;
constexpr uint32_t TEXT_STYLE_TITLE = 8;
constexpr uint32_t VIEW_STYLE = 0x20000;
