// Text ids, styles and sizes several files of this folder use alike.
#pragma once

#include <cstdint>

constexpr uint32_t PLACE_TEXT = 276;
constexpr uint32_t PROFESSION_NONE = 11;
constexpr uint32_t RESULT_CANCELLED = 1;
constexpr uint32_t RESULT_OK = 0;
constexpr uint32_t STYLE_BTN_RENAME = 0x224300;
constexpr uint32_t STYLE_CHILD = 0x300;
constexpr uint32_t STYLE_EDIT = 0x2C300;
constexpr uint32_t TEXT_RENAME = 445;
