// Text ids, styles and sizes several files of this folder use alike.
#pragma once

#include <cstdint>

constexpr uint32_t COLOR_NORMAL = 0xFFF0F0F0;
constexpr uint32_t COLOR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t KIND_INVITED = 1;
constexpr uint32_t OFFICER_RANK = 4;
constexpr uint32_t RANK_GUEST = 2;
constexpr uint32_t RANK_INVITED = 1;
constexpr uint32_t SMALL_TEXT_STYLE = 2;
constexpr int32_t TABARD_DEPTH = -1;
constexpr float TABARD_WIDTH = 128;
constexpr uint32_t TEXT_LEAVE_HALL = 512;
constexpr uint32_t VIEW_STYLE = 0x20000;
