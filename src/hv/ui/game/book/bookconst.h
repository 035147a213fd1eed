// Text ids, styles and sizes several files of this folder use alike.
#pragma once

#include <cstdint>

constexpr uint32_t CURSOR_ACCEPT = 8957;
constexpr uint32_t CURSOR_REFUSE = 89820;
constexpr uint32_t CURSOR_REFUSE_OVERLAY = 9075;
constexpr uint32_t DISPLAY_TYPE = 1;
constexpr uint32_t DRAG_ITEM = 5;
constexpr uint32_t DROP_ACCEPT = 3;
constexpr uint32_t MOUSE_DROPS = 8;
constexpr uint32_t TEXT_TAKE_OUT = 69950;
constexpr float WIDTH = 512;
