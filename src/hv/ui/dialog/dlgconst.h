// Text ids, styles and sizes several files of this folder use alike.
#pragma once

#include <cstdint>

constexpr uint32_t HEADER_TEXT_STYLE = 8;
constexpr uint32_t LABEL_COLOR = 0xFFFFEAB8;
