// Text ids, styles and sizes several files of this folder use alike.
#pragma once

#include <cstdint>

constexpr float BUTTON_SIZE = 32;
// VnCraftLimit cuts the affordable count to this for an item without ITEM_FLAG_STACKABLE and to
// CAP_STACKABLE for one with it: gold and materials for 300 give 10 or 250.
constexpr uint32_t CAP_SINGLE = 10;
constexpr uint32_t CAP_STACKABLE = 250;
constexpr uint32_t CHILD_TEXT = 0;
constexpr uint32_t COLOR_DEAR = 0xFFFC423B;
constexpr uint32_t COLOR_PLAIN = 0xFFF0F0F0;
constexpr uint32_t COLOR_UNLOCKED = 0xFFA0A0A0;
constexpr uint32_t COMM_GUILD = 10;
constexpr uint32_t GOLD_MSG_SET = 70;
constexpr uint32_t GOLD_TEXT_COLOR = 0xFFFFEAB8;
constexpr uint32_t ITEM_FLAG_STACKABLE = 0x80000;
constexpr uint32_t NAME_COLOR = 0xFFF0F0F0;
constexpr uint32_t NAME_COLOR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t SKILL_FLAG_PVP_VERSION = 0x400000;
constexpr uint32_t STAT_REWARD_POINTS = 11;
constexpr uint32_t TEXT_EQUIPMENT = 1042;
constexpr uint32_t TEXT_FORMAT_NUMBERS = 16;
constexpr uint32_t TEXT_LITERAL = 8;
constexpr uint32_t TEXT_NAME_FLAGS = 2;
