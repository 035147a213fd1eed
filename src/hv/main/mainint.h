// Inside start-up: the event handlers the create handler registers, and the table of every
// outside call this module makes, in one place, so that tests can run the start-up, the
// handlers and the exit path against their own recording table and compare the order.
#pragma once

#include <cstdint>

#include "engine/event/eventapi.h"
#include "engine/gr/grapi.h"

struct EventContext;
struct LogQueue;
struct OsTimerCaps;

constexpr unsigned MAIN_TERRITORY_MAX = 6;

// Handlers of the first event context, registered by MainOnContextCreate with priority 0.
void MainOnShutdown(const EventDispatchRecord* record, const void* payload); // EVENT_QUIT
void MainOnActivateApp(const EventDispatchRecord* record,
                       const void* payload); // EVENT_ACTIVATE_APP
void MainOnFocusGained(const EventDispatchRecord* record,
                       const void* payload);                                  // EVENT_FOCUS_GAINED
void MainOnFocusLost(const EventDispatchRecord* record, const void* payload); // EVENT_FOCUS_LOST
void MainOnTick(const EventDispatchRecord* record, const void* payload);      // EVENT_TICK

// The game's GUID for the installer.
extern const uint8_t MAIN_GAME_GUID[16];

// Process-wide start-up state. Only the main thread writes the first three, before the
// first context exists or after the quit; only the game thread touches active.
struct MainState {
    LogQueue* startupLog = nullptr; // open from start-up to MainShutdown
    bool downloaderStarted = false; // MainShutdown stops the downloader only when set
    bool installedCopy = false;
    bool active = false;
    bool signalQuitSent = false; // a quit signal was turned into EventQuit
    int exitCode = 0;            // of the process; non-zero when start-up failed
};

MainState& MainGetState();
void MainWipe(void* data, unsigned bytes); // clears bytes the compiler may not drop (secrets)

struct MainOps {
    // Entry and exit
    bool (*timerGetDevCaps)(OsTimerCaps* caps);
    bool (*timerBeginPeriod)(uint32_t ms);
    void (*timerEndPeriod)(uint32_t ms);
    bool (*signalQuitInstall)();
    bool (*signalQuitRequested)();
    void (*exeRun)();
    void (*exeQuit)();
    // Start-up
    bool (*setCurrentDirToProgram)();
    unsigned (*getUserLanguage)();
    void (*constTxtEmbSetLanguage)(unsigned language);
    const char* (*constTxtEmbGet)(unsigned index);
    void (*errSetLogCaption)(unsigned index, const char* text);
    LogQueue* (*logQueueOpen)(unsigned flags);
    void (*logQueueClose)(LogQueue* queue);
    void (*watchdogSet)(uint32_t setBits, uint32_t clearBits);
    void (*paramInitialize)();
    void (*installInit)(const char* const texts[], const uint8_t guid[16]);
    void (*installGetUserDataPath)(char16_t* path, unsigned chars);
    void (*setUserDataDir)(const char16_t* path);
    const char16_t* (*diagGetLogName)();
    void (*diagRun)(const char16_t* logPath);
    void (*netCliSetLoginServer)(const char16_t* address);
    void (*downloadSetEnabled)(bool enabled);
    bool (*downloadOpenArchive)();
    int (*downloadOpenExitCode)();
    void (*prefInitialize)();
    EventContext* (*eventContextCreate)(EventHandler createHandler, uint32_t startBytes,
                                        const void* startData, const char16_t* recordFilename);
    bool (*eventContextCreatePlayback)(EventHandler createHandler, const char16_t* recordFilename);
    void (*eventQuit)();
    // Install decision
    bool (*installGetPath)(unsigned chars, char16_t* path);
    bool (*getProgramFile)(char16_t* dst, unsigned chars);
    bool (*isFile)(const char16_t* path);
    bool (*installCheckAdmin)();
    unsigned (*dnSplashPrompt)(const char16_t* location, bool uninstall, bool cafe);
    void (*patchRun)(const void* image, unsigned size, const char16_t* path, bool imageFlag);
    void (*installRemove)();
    // Login record sources
    bool (*isKeyDownAsync)(unsigned key);
    int32_t (*prefGetEnum)(unsigned pref);
    uint32_t (*prefGetFlag)(unsigned pref);
    const char16_t* (*prefGetString)(unsigned pref);
    uint32_t (*prefGetValue)(unsigned pref);
    // Create handler
    void (*eventRegisterHandler)(uint32_t id, EventHandler handler, int32_t priority);
    void (*eventSetFrameRate)(uint32_t rate);
    uint64_t (*timeGetFileTime)();
    void (*randomSeed)(uint32_t seedW, uint32_t seedZ);
    const void* (*constTextGetSecurityBits)();
    void (*textSetStringSecurity)(uint32_t count, const void* securityBits);
    void (*modelSetKeepUnused)(bool keep);
    void (*modelSuppressImpostors)(bool suppress);
    void (*modelForceTopDetail)(bool force);
    bool (*eventContextIsPlayback)();
    int (*installGetTerritory)();
    void (*installSetTerritory)(int territory);
    bool (*downloadStartup)(bool notInstalledCopy, bool image, bool updateOrRepair,
                            unsigned restartOption, bool fqdn);
    void (*cpsStartup)();
    uint32_t (*netCliGetLoginPort)();
    bool (*netCliStart)(uint32_t loginPort);
    bool (*uiStartup)(LogQueue* startupLog, const uint8_t* loginRecord);
    void (*sndSetDevicePref)(uint32_t pref);
    int32_t (*sndSetParam)(uint32_t key, int32_t value);
    void (*sndLoadCategories)(const char16_t* path);
    int32_t (*sndLoadEaxProfile)(const char16_t* path);
    void (*sndInit)(uint32_t seed);
    void (*uiCreateRootFrame)();
    void (*downloadStartupDone)();
    // Quit handler
    void (*prefSaveLocal)();
    void (*uiShutdown)();
    void (*agentClearAll)(unsigned flags);
    void (*netCliStop)();
    void (*cpsShutdown)();
    void (*modelShutdown)();
    void (*sndShutdown)();
    // Activity
    uint32_t (*grDeviceGetMode)(HGrDevice device);
    void (*sndSetFocus)(int32_t active);
    void (*uiSetFrameRateLimit)(uint32_t rate);
    // Exit path
    void (*downloadStop)();
    void (*startMediaCenterShell)();
    void (*installRestartElevated)();
};

// clang-format off
const MainOps& MainGetOps();
const MainOps& MainGetRealOps();
void           MainSetOps(const MainOps* ops); // null: the real calls
void           MainResetState();               // tests: start-up state as at process start
// clang-format on
