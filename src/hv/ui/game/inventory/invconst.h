// Text ids, styles and sizes several files of this folder use alike.
#pragma once

#include <cstdint>

constexpr uint32_t EDGE_UPPER = 0x10;
constexpr float HOVER_SECONDS = 0.5f;
constexpr uint32_t HOVER_TIMER = 0;
constexpr uint32_t PRESSED = 1;
