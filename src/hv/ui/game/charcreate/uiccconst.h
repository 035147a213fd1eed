// Text ids, styles and sizes several files of this folder use alike.
#pragma once

#include <cstdint>

constexpr uint32_t CARDS_STYLE = 0x80;
constexpr uint32_t CARDS_TEXT_STYLE = 9;
constexpr uint32_t DYE_ROWS = 8;
constexpr float FADE_SECONDS = 0.5f;
constexpr uint32_t LABEL = 1;
constexpr uint32_t LABEL_COLOR = 0xFFFFEAB8;
constexpr uint32_t SOUND_PICK = 175330;
