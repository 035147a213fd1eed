// Program entry and start-up: the order in which the process comes up, the decision whether
// this copy may run at all, the first event context with its 1140-byte login record, the
// game thread's create and quit handlers, and the exit path. Everything that does real work
// is another module's; this one fixes the order, the conditions and the failure exits.
//
// The main thread runs OsAppMain, MainStartup, then waits in ExeRun until the quit event,
// then runs MainShutdown. The game thread runs MainOnContextCreate and the event handlers
// it registers. The process ends with code 0 on every orderly path.
#pragma once

#include <cstdint>

struct EventDispatchRecord;

// The login record: little-endian fields at fixed offsets, copied as bytes through the
// event queue and into event record files.
constexpr uint32_t MAIN_LOGIN_RECORD_BYTES = 1140;
constexpr uint32_t MAIN_LOGIN_FLAGS = 0; // bit 0 param flag 15, bit 1 param flag 22
constexpr uint32_t MAIN_LOGIN_SOUND_EAX = 4;
constexpr uint32_t MAIN_LOGIN_SOUND_OPTIMIZE_STEREO = 8;
constexpr uint32_t MAIN_LOGIN_EMAIL = 12;      // UTF-16, MAIN_LOGIN_EMAIL_CHARS units
constexpr uint32_t MAIN_LOGIN_KEYS_HELD = 524; // Alt, Ctrl and Shift all held at start
constexpr uint32_t MAIN_LOGIN_POST_PROCESS = 528;
constexpr uint32_t MAIN_LOGIN_SOUND_GLOBAL_FOCUS = 532;
constexpr uint32_t MAIN_LOGIN_SOUND_HARDWARE_3D = 536;
constexpr uint32_t MAIN_LOGIN_PASSWORD = 540;   // UTF-16, MAIN_LOGIN_PASSWORD_CHARS units
constexpr uint32_t MAIN_LOGIN_CHARACTER = 1052; // UTF-16, MAIN_LOGIN_CHARACTER_CHARS units
constexpr uint32_t MAIN_LOGIN_REFLECTIONS = 1092;
constexpr uint32_t MAIN_LOGIN_SHADOW_QUALITY = 1096;
constexpr uint32_t MAIN_LOGIN_TERRAIN_QUALITY = 1100;
constexpr uint32_t MAIN_LOGIN_TEXTURE_LOD = 1104;
constexpr uint32_t MAIN_LOGIN_NO_LOD = 1108;
constexpr uint32_t MAIN_LOGIN_VOL_MASTER = 1112;
constexpr uint32_t MAIN_LOGIN_VOL_MUSIC = 1116;
constexpr uint32_t MAIN_LOGIN_VOL_BACKGROUND = 1120;
constexpr uint32_t MAIN_LOGIN_VOL_DIALOG = 1124;
constexpr uint32_t MAIN_LOGIN_VOL_EFFECT = 1128;
constexpr uint32_t MAIN_LOGIN_VOL_UI = 1132;
constexpr uint32_t MAIN_LOGIN_SOUND_QUALITY = 1136;
constexpr unsigned MAIN_LOGIN_EMAIL_CHARS = 256;
constexpr unsigned MAIN_LOGIN_PASSWORD_CHARS = 256;
constexpr unsigned MAIN_LOGIN_CHARACTER_CHARS = 20;

constexpr uint32_t MAIN_LOGIN_FLAG_START_BIT0 = 1;
constexpr uint32_t MAIN_LOGIN_FLAG_START_BIT1 = 2;

constexpr uint32_t MAIN_FRAME_RATE = 60;   // the game loop's cap, and the inactive rate
constexpr unsigned MAIN_LOG_CAPTIONS = 10; // crash report dialog texts
constexpr unsigned MAIN_TEXT_LOG_CAPTION_FIRST = 42;
constexpr unsigned MAIN_TEXT_INSTALL_FIRST = 27; // the 15 installer texts follow in order

using MainLoginRecord = uint8_t[MAIN_LOGIN_RECORD_BYTES]; // built field by field, never a struct

// clang-format off

// Main thread
int  OsAppMain();                    // process entry after the runtime's start; always 0
void MainStartup();                  // returns once the first event context is handed over, or the run ends
void MainShutdown();                 // after ExeRun returned
void MainBuildLoginRecord(uint8_t record[MAIN_LOGIN_RECORD_BYTES]);
bool MainCheckInstall(unsigned reserved); // the install decision; false: start-up ends now
bool MainIsInstalledCopy();          // runs as the installed copy, or beside its own archive
void MainSetInstallTexts();          // the installer's texts and the game GUID to InstallInit

// Game thread
void MainOnContextCreate(const EventDispatchRecord* record, const void* payload); // EVENT_START
void MainSetActive(bool active);
bool MainIsActive();

// clang-format on
