// The observer windows: "ObserveSelect" lists the games the servers offer for observing, grouped
// by category with a card of the selected game, asks to observe one or rotates through them on
// its own; "ObserveAuto" holds the observer camera and hide-interface toggles. What they need of
// the game view above them (its camera) comes through the services it installs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frameapi.h"

struct MissionObserveGame;

// One observable game read by role; the mission client keeps message 412's fields by position:
// values {mission id, minutes, category, event, -}, a team's words {colour id, flag, emblem
// present, seven emblem words} and its coded name.
constexpr uint32_t OB_TEAMS = 2;
constexpr uint32_t OB_EMBLEM_WORDS = 7;
struct ObTeam {
    uint32_t colorId; // 1-7, 0 none
    uint32_t flag;
    uint32_t hasEmblem;
    const uint32_t* emblem; // OB_EMBLEM_WORDS words
    const char16_t* name;   // coded
};
struct ObGame {
    uint32_t key;
    uint32_t missionId;
    uint32_t minutes;
    uint32_t category;
    uint32_t event;
    uint32_t teamCount; // named teams, at most OB_TEAMS
    ObTeam teams[OB_TEAMS];
};
ObGame ObGameRead(const MissionObserveGame& game);
std::u16string ObTeamName(const ObTeam& team); // coded; a malformed name shows as it stands

// Categories of the list: a game's code, its label and its collapse preference.
constexpr uint32_t OB_CATEGORY_CODES = 14;       // codes 0-13; 14: none yet
constexpr uint32_t OB_CATEGORY_MAPPED_TERM = 10; // codes from here have no collapse preference
constexpr uint32_t OB_PREF_NONE = 0xFFFFFFFF;
uint32_t ObGameCategoryCode(uint32_t category, uint32_t event);
std::u16string ObCategoryLabel(uint32_t code, uint32_t category, uint32_t event); // coded
uint32_t ObCategoryPref(uint32_t code);  // OB_PREF_NONE: starts expanded
uint32_t ObGameIcon(const ObGame& game); // OB_ICON_NONE: no icon
constexpr uint32_t OB_ICON_NONE = 0xFFFFFFFF;

// Game events.
constexpr uint32_t OB_MSG_OBSERVE_DONE = 0x1000010B; // an observe request ended on the map

// Preferences.
constexpr uint32_t OB_PREF_CAMERA = 24;
constexpr uint32_t OB_PREF_HIDE_INTERFACE = 25;
constexpr uint32_t OB_PREF_AUTO = 26;

// The window's children.
constexpr uint32_t OB_SELECT_HEADER = 0;
constexpr uint32_t OB_SELECT_LIST = 1;
constexpr uint32_t OB_SELECT_EMPTY = 2;
constexpr uint32_t OB_SELECT_CLOSE = 3;
constexpr uint32_t OB_SELECT_OBSERVE = 4;
constexpr uint32_t OB_SELECT_AUTO = 5;
constexpr uint32_t OB_AUTO_CHECK = 0;
constexpr uint32_t OB_AUTO_TEXT = 1;
constexpr uint32_t OB_AUTO_MSG_RESTART = 70;
constexpr uint32_t OB_AUTO_NOTIFY_DUE = 6;
constexpr float OB_AUTO_SECONDS = 15;
constexpr float OB_LIST_SECONDS = 15;

// The list, its categories and the card.
constexpr uint32_t OB_LIST_VIEW = 0;
constexpr uint32_t OB_LIST_CARD = 1;
constexpr uint32_t OB_LIST_MSG_ADD = 70;          // arg: const MissionObserveGame*
constexpr uint32_t OB_LIST_MSG_KEYS = 72;         // arg: query; out: std::vector<uint32_t>*
constexpr uint32_t OB_LIST_MSG_REMOVE = 73;       // arg: game key
constexpr uint32_t OB_LIST_MSG_SELECT_FIRST = 74; // out: uint32_t key, 0 none
constexpr uint32_t OB_LIST_NOTIFY_TOGGLED = 6;
constexpr uint32_t OB_LIST_NOTIFY_ACTIVATE = 7;
constexpr uint32_t OB_LIST_NOTIFY_SELECTION = 8; // param1: game key, 0 none
constexpr uint32_t OB_KEYS_COLLAPSED = 1;
constexpr uint32_t OB_KEYS_EXPANDED = 2;
constexpr uint32_t OB_KEYS_ALL = 3;
constexpr uint32_t OB_CATEGORY_HEADER = 0;
constexpr uint32_t OB_CATEGORY_ENTRIES = 1;
constexpr uint32_t OB_CATEGORY_MSG_CLEAR = 70;
constexpr uint32_t OB_CATEGORY_MSG_ADD = 72;          // arg: const MissionObserveGame*
constexpr uint32_t OB_CATEGORY_MSG_KEYS = 73;         // arg: query; out: std::vector<uint32_t>*
constexpr uint32_t OB_CATEGORY_MSG_IS_EMPTY = 74;     // out: uint32_t
constexpr uint32_t OB_CATEGORY_MSG_LABEL = 75;        // out: std::u16string*
constexpr uint32_t OB_CATEGORY_MSG_SELECTED = 76;     // out: uint32_t key
constexpr uint32_t OB_CATEGORY_MSG_REMOVE = 77;       // arg: game key
constexpr uint32_t OB_CATEGORY_MSG_SELECT_FIRST = 78; // out: uint32_t key
constexpr uint32_t OB_CATEGORY_NOTIFY_TAKE = 7;
constexpr uint32_t OB_CATEGORY_NOTIFY_ACTIVATE = 8;
constexpr uint32_t OB_CATEGORY_NOTIFY_TOGGLED = 9; // param1: expanded
constexpr uint32_t OB_CATEGORY_NOTIFY_RESORT = 10;
constexpr uint32_t OB_CATEGORY_NOTIFY_SELECTED = 11; // param1: game key
struct ObCategoryParams {
    uint32_t code;
    const char16_t* label; // coded
};
constexpr uint32_t OB_ENTRY_ICON = 0;
constexpr uint32_t OB_ENTRY_SELECT = 1;
constexpr uint32_t OB_ENTRY_EVENT = 2;
constexpr uint32_t OB_ENTRY_TITLE = 3;
constexpr uint32_t OB_CARD_MSG_SHOW = 71; // arg: game key, 0 nothing
constexpr uint32_t OB_CARD_TEAM1 = 0;
constexpr uint32_t OB_CARD_TEAM2 = 1;
constexpr uint32_t OB_CARD_VERSUS = 2;
constexpr uint32_t OB_CARD_MISSION = 3;
constexpr uint32_t OB_CARD_TIME = 4;
constexpr uint32_t OB_CARD_TABARD1 = 5;
constexpr uint32_t OB_CARD_TABARD2 = 6;
constexpr uint32_t OB_CARD_IMAGE = 7;

// Colours.
constexpr uint32_t OB_COLOR_PLAIN = 0xFFF0F0F0;
constexpr uint32_t OB_COLOR_SELECTED = 0xFFFFEAB8;

// What the observer windows ask of the game view; until it installs them the camera request
// is kept here.
struct ObServices {
    bool (*getCameraMode)(uint32_t request);
    void (*setCameraMode)(uint32_t request, bool on);
};
constexpr uint32_t OB_CAMERA_REQUEST_OBSERVER = 8;

// clang-format off
void              ObServicesInstall(const ObServices* services); // null: the absent ones
const ObServices& ObGetServices();

// The observer context, made, cleared and freed with the game interface's context.
void     ObContextCreate();
void     ObContextDestroy();
void     ObContextClear();
bool     ObContextExists();

// The auto-observe rotation: one record for the whole run.
void     ObRotationRefresh(const std::vector<uint32_t>& collapsed,
                           const std::vector<uint32_t>* expanded); // null: only the excluded set
uint32_t ObRotationPick();                      // 0: nothing to observe; in line below
uint32_t ObRotationCurrent();
void     ObRotationResetForTest();
const std::vector<uint32_t>& ObRotationPending();
std::vector<uint32_t>        ObRotationHistory();

// Frame procedures.
uint32_t ObGameSelectProc(const FrameMsgHdr* hdr, const void* arg, void* out);   // "ObserveSelect"
uint32_t ObAutoObserveProc(const FrameMsgHdr* hdr, const void* arg, void* out);  // the countdown
uint32_t ObserveAutoProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // "ObserveAuto"
uint32_t ObGameListProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t ObGameCategoryProc(const FrameMsgHdr* hdr, const void* arg, void* out); // create: ObCategoryParams*
uint32_t ObGameEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out);    // create: MissionObserveGame*
uint32_t ObGameCardProc(const FrameMsgHdr* hdr, const void* arg, void* out);
// clang-format on

// The name the game view's dialog table uses.
inline constexpr auto& ObserveSelect = ObGameSelectProc;

// A run of picks: keys laid out in pick order, each pick one read and one step of next, until
// next reaches end. Read in line, so a caller's picks cost no call; only the rotation writes it.
struct ObRotationRun {
    const uint32_t* next;
    const uint32_t* end;
    ptrdiff_t stepBytes; // in bytes, so a pick adds it as it stands
};
extern ObRotationRun g_obRotationRun;
uint32_t ObRotationPickSlow(); // every pick but a run's

inline uint32_t ObRotationPick() {
    ObRotationRun& run = g_obRotationRun;
    const uint32_t* const at = run.next;
    if (at == run.end) [[unlikely]]
        return ObRotationPickSlow();
    run.next = reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(at) + run.stepBytes);
    return *at;
}
