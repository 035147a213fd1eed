// Text ids, styles and sizes several files of this folder use alike.
#pragma once

#include <cstdint>

constexpr uint32_t ART_CLOSE = 134733;
constexpr uint32_t COLOR_TEXT = 0xFFF0F0F0;
constexpr uint32_t COLOR_TEXT_OFF = 0xFFA0A0A0;
constexpr uint32_t COLOR_TEXT_SELECTED = 0xFFFFEAB8;
constexpr uint32_t SOUND_SELECT = 175330;
constexpr uint32_t TEXT_CANCEL = 24;
