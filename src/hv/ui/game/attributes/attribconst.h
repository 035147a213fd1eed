// Text ids, styles and sizes several files of this folder use alike.
#pragma once

#include <cstdint>

constexpr uint32_t CHILD_TEXT = 0;
constexpr uint32_t CHILD_VIEW = 0;
constexpr uint32_t NAME_COLOR = 0xFFFFEAB8;
constexpr uint32_t TEXT_NUMBER = 4;
