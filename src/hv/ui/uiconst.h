// Text ids, styles and sizes several files of this folder use alike.
#pragma once

#include <cstdint>

constexpr uint32_t METRIC_BORDERLESS = 16;
constexpr uint32_t METRIC_HEIGHT = 11;
constexpr uint32_t METRIC_TEXTURE_DETAIL = 13;
constexpr uint32_t METRIC_WIDTH = 10;
constexpr uint32_t METRIC_WINDOW_X = 6;
constexpr uint32_t METRIC_WINDOW_Y = 7;
constexpr uint32_t MODE_FULLSCREEN = 0;
constexpr uint32_t MODE_WINDOWED = 2;
constexpr uint32_t MOUSE_ALL = 0xFFFFFFFF;
constexpr uint32_t SOUND_FADE_MS = 500;
constexpr uint32_t TEXT_CANCEL = 24;
constexpr uint32_t TEXT_NO = 26;
constexpr uint32_t TEXT_OK = 23;
constexpr uint32_t TEXT_YES = 25;
