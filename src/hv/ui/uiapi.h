// The interface shell's shared surface: the interface state every window asks about.
// Whoever owns the current screen answers the state broadcast; with nobody answering the
// state is "no screen".
#pragma once

#include <cstdint>

constexpr uint32_t UI_MSG_GET_STATE = 0x10000170; // broadcast; out: the state

enum UiState : uint32_t {
    UI_STATE_ACCOUNT_SETTINGS = 0,
    UI_STATE_PREGAME_LOGIN = 1,
    UI_STATE_PREGAME_CHAR_SELECT = 2,
    UI_STATE_PREGAME_CHAR_CREATE_PREPARE = 3,
    UI_STATE_PREGAME_CHAR_CREATE = 4,
    UI_STATE_PREGAME = 5,
    UI_STATE_STORE = 6,
    UI_STATE_LOADING = 7,
    UI_STATE_GAME = 8,
    UI_STATE_GAME_LEAVING = 9,
    UI_STATE_NONE = 10,
};

// clang-format off
uint32_t UiGetState(); // 0-10; 10 when no frame answers
// clang-format on
