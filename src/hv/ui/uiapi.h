// The interface shell's shared surface: the interface state every window asks about, the
// start-up record's copy, interface sounds, web pages, the frame-rate limit, the preferred
// district and territory names. Whoever owns the current screen answers the state broadcast;
// with nobody answering the state is "no screen".
#pragma once

#include <cstdint>

struct HandleRec;

constexpr uint32_t UI_MSG_GET_STATE = 0x10000170; // broadcast; out: the state
constexpr uint32_t UI_MSG_OPEN_URL = 0x1000017B;  // broadcast; arg: the UTF-8 address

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

constexpr unsigned UI_LOGIN_EMAIL_CHARS = 256;
constexpr unsigned UI_LOGIN_PASSWORD_CHARS = 256;
constexpr unsigned UI_LOGIN_NAME_CHARS = 20;
constexpr unsigned UI_LOGIN_RECORD_BYTES = 1140;

// The start-up record as the interface keeps it. The password never enters this copy: it
// is held apart until the first automatic login takes it (UiLoginTakePassword).
struct UiLoginRecord {
    uint32_t flags;
    uint32_t soundEax;
    uint32_t soundOptimizeStereo;
    char16_t email[UI_LOGIN_EMAIL_CHARS];
    uint32_t resetDisplay; // Alt, Ctrl and Shift were held at program start
    uint32_t postProcess;
    uint32_t soundGlobalFocus;
    uint32_t soundHardware3d;
    char16_t password[UI_LOGIN_PASSWORD_CHARS]; // always empty in the copy
    char16_t characterName[UI_LOGIN_NAME_CHARS];
    uint32_t reflections;
    uint32_t shadowQuality;
    uint32_t terrainQuality;
    uint32_t textureLod;
    uint32_t noLod;
    uint32_t volMaster; // volumes in percent, 0-100
    uint32_t volMusic;
    uint32_t volBackground;
    uint32_t volDialog;
    uint32_t volEffect;
    uint32_t volUi;
    uint32_t soundQuality;
};

// clang-format off
uint32_t UiGetState(); // 0-10; 10 when no frame answers

// The start-up record.
void     UiLoginRecordParse(const uint8_t* bytes, UiLoginRecord* out, char16_t* password); // password: 256 units or null
const UiLoginRecord* UiGetLoginRecord();
bool     UiLoginTakePassword(char16_t* out, unsigned chars); // once: copies and wipes the held password
void     UiLoginWipePassword();

// Sounds, web pages and the frame rate.
HandleRec* UiSoundPlay(const char16_t* fileIdPath, uint32_t flag); // interface sound; the handle
void       UiSoundPlayFile(uint32_t fileId); // interface sound fileId, played once and let go
// Tests: the hook sees every interface sound by its path before it plays; null removes it.
using UiSoundHook = void (*)(const char16_t* fileIdPath, uint32_t flag);
void       UiSetSoundHookForTest(UiSoundHook hook);
void     UiOpenUrlById(unsigned urlId);                // 1-51
void     UiOpenUrl(const char* url);                   // UTF-8, non-empty
void     UiOpenUrlW(const char16_t* url);
bool     UiUrlIsWiki(const char* url);
uint32_t UiFrameRateLimit(uint32_t requested, uint32_t paramFps, int32_t fpsLimitPref,
                          uint32_t displayRate, bool hasDevice, bool vsync); // the rule alone

// Districts, territories and layout.
void     UiGetPreferredDistrict(uint32_t mission, int32_t* territory, uint32_t* language);
uint32_t UiSkillGetIconFileId(uint32_t skill);         // archive file id; 0 for an unknown skill
uint32_t UiTerritoryGetNameText(int32_t territory);    // text id; 100298 when none
inline constexpr auto& UiTerritoryGetTextId = UiTerritoryGetNameText; // the game windows' names
inline constexpr auto& UiGetTerritoryTextId = UiTerritoryGetNameText;
// clang-format on
