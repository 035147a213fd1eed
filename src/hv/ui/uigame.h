// The top game-interface frame "Game": the switchboard that shows one screen at a time (the
// pre-game scene, character creation, the store, the loading screen, the game view) with the
// dialogs of the transitions between them, answers the interface state, follows the mission
// client's connection and map messages and steers the downloader's mode. One frame at a time.
// Server answers never reach an assertion here: a message that does not fit the screens
// shown is logged and its step skipped.
#pragma once

#include <cstdint>

#include "engine/frame/frameapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/uitravel.h"

// Child codes of the top frame.
constexpr uint32_t UI_GAME_LOADING = 0;
constexpr uint32_t UI_GAME_ACCOUNT_CREATE = 1;
constexpr uint32_t UI_GAME_ACCOUNT_EDIT = 2;
constexpr uint32_t UI_GAME_CHAR_CREATE = 3;
constexpr uint32_t UI_GAME_STORE = 4;
constexpr uint32_t UI_GAME_PREGAME = 5;
constexpr uint32_t UI_GAME_VIEW = 6; // CONTROL_GAME_VIEW
constexpr uint32_t UI_GAME_CONCISE_OFFER = 7;
constexpr uint32_t UI_GAME_NET_WAIT_CONNECT = 8;
constexpr uint32_t UI_GAME_RECONNECT = 9;
constexpr uint32_t UI_GAME_RECONNECT_LOGIN = 10;
constexpr uint32_t UI_GAME_MESSAGE = 11;
constexpr uint32_t UI_GAME_QUESTION = 12;
constexpr uint32_t UI_GAME_NET_WAIT_TRAVEL = 13;
constexpr uint32_t UI_GAME_ERROR_TEXT = 14;
constexpr uint32_t UI_GAME_ERROR_CONNECT = 16;
constexpr uint32_t UI_GAME_ERROR_RETURN = 17;

// Broadcasts the top frame answers.
// The game view is made on the character client's map reset: one broadcast, named there.
constexpr uint32_t UI_MSG_GAME_VIEW_MADE = UI_MSG_CHAR_MAP_RESET;
constexpr uint32_t UI_MSG_LOADING_FADE = 0x10000075;
constexpr uint32_t UI_MSG_CANCEL_PENDING = 0x1000008D;
constexpr uint32_t UI_MSG_PREPARE_CREATION = 0x10000093;
constexpr uint32_t UI_MSG_MAP_CREATE = UI_MSG_MISSION_MAP_LOAD;
constexpr uint32_t UI_MSG_REPORT_SUMMARY = 0x10000099;
constexpr uint32_t UI_MSG_LEAVE = 0x1000009B;
constexpr uint32_t UI_MSG_SHOW_MESSAGE = UI_MSG_MISSION_MESSAGE_411;
constexpr uint32_t UI_MSG_WORLD_LEFT = UI_MSG_MISSION_CONNECTION_LOST;
constexpr uint32_t UI_MSG_LOADING_START = UI_MSG_MISSION_JOINING;
constexpr uint32_t UI_MSG_CONNECT_ANSWER = UI_MSG_MISSION_CONNECT_RESULT;
constexpr uint32_t UI_MSG_SKILL_ICONS = UI_MSG_MISSION_SKILL_FILES; // MissionCliSkillFilesMsg
constexpr uint32_t UI_MSG_GAME_STATE = 0x10000050;
constexpr uint32_t UI_MSG_CREATION_ACTIVE = 0x10000167;
constexpr uint32_t UI_MSG_RETURN_HANDLED = 0x10000168;
constexpr uint32_t UI_MSG_RESET_PAGES = UI_DISTRICT_MSG_RESET_PAGES;
constexpr uint32_t UI_MSG_QUIT_ASK = 0x1000016C;
constexpr uint32_t UI_MSG_OPTIONS_TOGGLE = 0x1000016D;
// Broadcast {mission, territory, language, district number}: travel to another district
// (the district selector and the party window send it).
constexpr uint32_t UI_MSG_DISTRICT_TRAVEL = UI_DISTRICT_MSG_TRAVEL;
constexpr uint32_t UI_DISTRICT_TRAVEL_WORDS = 4;

// Message 0x10000096: a map to create and warm (the mission client's map load).
using UiGameMapCreate = MissionCliMapLoadMsg;

// Message 0x1000013C: a question from the game.
struct UiGameQuestionMsg {
    uint32_t word;
    const char16_t* text;
};

// The reconnect file as the top frame reads it; tests replace it.
struct UiGameReconnectFile {
    bool (*matches)(const uint8_t key[16]); // valid and holds that key
    void (*remove)();
};

// clang-format off
uint32_t UiGameFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t UiGameRootKeyProc(const FrameMsgHdr* hdr, const void* arg, void* out); // added to the root
uint32_t UiGameMessageProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // child 11
uint32_t UiGameQuestionProc(const FrameMsgHdr* hdr, const void* arg, void* out); // child 12
void     UiGameCreateGameView(uint32_t frameId);
void     UiGameLeaveWorld();
void     UiGameBackToLogin(uint32_t frameId);
void     UiGameShowPregame(uint32_t frameId);  // only a run's first one logs in by itself
void     UiGameRestartPregame(uint32_t frameId);
void     UiGameEnableScreens(uint32_t frameId, uint32_t enable);
void     UiGameCreateNetWait(uint32_t frameId, uint32_t code); // and disables the screens
void     UiGameOpenAccountCreate(uint32_t frameId, uint32_t styles, uintptr_t param);
void     UiGameOpenAccountEdit(uint32_t frameId, uint32_t styles);
uint32_t UiGameGetFlags();                     // s_flags
uint32_t UiGameGetDownloadMode();              // the mode last applied; 0 before any
void     UiGameResetAutoLogin();               // tests: a new run may log in by itself again
void     UiGameSetReconnectFile(const UiGameReconnectFile* file); // null: the mission client's
// Where a UI_MSG_DISTRICT_TRAVEL record asks to go.
struct UiTravelDestination UiGameDistrictTravel(const uint32_t words[UI_DISTRICT_TRAVEL_WORDS]);
// clang-format on
