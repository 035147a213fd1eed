// The entry, the main thread's start-up and exit path, and the game thread's handlers.
#include "hv/main/mainapi.h"
#include "hv/main/mainint.h"

#include <cstdlib>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exewatchdog.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/path.h"
#include "base/rtl/bytes.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "engine/sound/sndapi.h"
#include "engine/text/textapi.h"
#include "hv/const/consttxt.h"
#include "hv/gameproto/gameproto.h"
#include "hv/lang/langapi.h"
#include "hv/param/param.h"
#include "hv/pref/prefapi.h"
#include "platform/os/ostimerres.h"

namespace {

constexpr char16_t LOCAL_SERVER[] = u"127.0.0.1";

// The login record of a start event: {u64 file time, ms clock, n} + n bytes.
constexpr uint32_t START_HEADER_BYTES = 16;
constexpr uint32_t START_COUNT_OFFSET = 12;

// The highest timer resolution the system offers; 0 when none was set.
uint32_t BeginTimerPeriod(const MainOps& ops) {
    OsTimerCaps caps;
    if (!ops.timerGetDevCaps(&caps))
        return 0;
    uint32_t period = caps.periodMin ? caps.periodMin : 1;
    if (period > caps.periodMax)
        period = caps.periodMax;
    return ops.timerBeginPeriod(period) ? period : 0;
}

// Steps 8 to 17 of start-up; false where the run is to end at once.
bool StartGame(const MainOps& ops, MainState& state) {
    if (ParamGetFlag(PARAM_FLAG_EXIT))
        return false;
    MainSetInstallTexts();
    // Every context made from here on gets its coded-text state, its cinematic client and
    // its gadget client (the gadget agents' factories must be in place before the first
    // gadget arrives); the interface's language list follows the user's language.
    TextRegisterSlot();
    GameProtoRegisterSlots();
    LangInitialize();

    char16_t userData[MAX_PATH];
    ops.installGetUserDataPath(userData, MAX_PATH);
    ops.setUserDataDir(userData);

    if (ParamGetFlag(PARAM_FLAG_DIAG)) {
        char16_t logPath[MAX_PATH];
        PathJoin(logPath, userData, ops.diagGetLogName(), MAX_PATH);
        ops.diagRun(logPath);
        return false;
    }
    if (!MainCheckInstall(0))
        return false;

    const char16_t* authServer = ParamGetString(PARAM_STRING_AUTHSRV);
    if (authServer[0])
        ops.netCliSetLoginServer(authServer);

    state.downloaderStarted = true;
    ops.downloadSetEnabled(!ParamGetFlag(PARAM_FLAG_NODOWNLOAD));
    if (!ops.downloadOpenArchive()) {
        state.exitCode = ops.downloadOpenExitCode();
        return false;
    }

    const char16_t* playback = ParamGetString(PARAM_STRING_PLAYBACK);
    if (playback[0]) {
        // The create handler reads the preferences, so a playback needs them as much as a
        // live run does.
        ops.prefInitialize();
        ops.eventContextCreatePlayback(MainOnContextCreate, playback);
        ops.exeQuit();
        return true;
    }
    if (ParamGetString(PARAM_STRING_44)[0])
        return true;

    ops.prefInitialize();
    uint8_t record[MAIN_LOGIN_RECORD_BYTES];
    MainBuildLoginRecord(record);
    const char16_t* recordFile = ParamGetString(PARAM_STRING_RECORDFILE);
    ops.eventContextCreate(MainOnContextCreate, MAIN_LOGIN_RECORD_BYTES, record,
                           recordFile[0] ? recordFile : nullptr);
    MainWipe(record, sizeof(record));
    return true;
}

// A start event that does not carry a whole record can only come from a damaged
// recording; the run goes on with an empty record.
void ReadStartRecord(const EventDispatchRecord* record, const void* payload,
                     uint8_t login[MAIN_LOGIN_RECORD_BYTES]) {
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    if (!record || !bytes || record->bytes < START_HEADER_BYTES ||
        LoadU32(bytes + START_COUNT_OFFSET) != MAIN_LOGIN_RECORD_BYTES ||
        record->bytes - START_HEADER_BYTES < MAIN_LOGIN_RECORD_BYTES) {
        LogMsgA(2, "Start event without a login record (%u bytes)", record ? record->bytes : 0);
        return;
    }
    for (uint32_t i = 0; i < MAIN_LOGIN_RECORD_BYTES; ++i)
        login[i] = bytes[START_HEADER_BYTES + i];
}

void SeedRandom(const MainOps& ops) {
    const uint64_t fileTime = ops.timeGetFileTime();
    const uint32_t lo = uint32_t(fileTime);
    const uint32_t hi = uint32_t(fileTime >> 32);
    const uint32_t a = ((hi << 22) | (lo >> 10)) ^ ~lo;
    const uint32_t b = ~hi ^ lo;
    ops.randomSeed(HashKeyDword(a), HashKeyDword(b));
}

// First match wins; the fast-buffer switch leaves the device type as it is.
void ChooseSoundDevice(const MainOps& ops) {
    if (ParamGetFlag(PARAM_FLAG_NOSOUND)) {
        ops.sndSetDevicePref(SND_DEVICE_NONE);
    } else if (ParamGetFlag(PARAM_FLAG_MUTE)) {
        ops.sndSetDevicePref(SND_DEVICE_MUTE);
    } else if (ParamGetFlag(PARAM_FLAG_DSOUND)) {
        ops.sndSetDevicePref(SND_DEVICE_DSOUND);
    } else if (ParamGetFlag(PARAM_FLAG_SNDASIO)) {
        ops.sndSetParam(SND_PARAM_ASIO, 1);
        ops.sndSetDevicePref(SND_DEVICE_SMX);
    } else if (ParamGetFlag(PARAM_FLAG_SNDWINMM)) {
        ops.sndSetParam(SND_PARAM_WINMM, 1);
        ops.sndSetDevicePref(SND_DEVICE_SMX);
    } else if (ParamGetFlag(PARAM_FLAG_SNDFASTBUF)) {
        ops.sndSetParam(SND_PARAM_FAST_BUFFER, 1);
    }
}

// Steps 7 to 15 of the create handler; false when the run is to quit.
bool StartModules(const MainOps& ops, const uint8_t login[MAIN_LOGIN_RECORD_BYTES]) {
    const bool updateOrRepair = ParamGetFlag(PARAM_FLAG_UPDATE) || ParamGetFlag(PARAM_FLAG_REPAIR);
    if (!ops.downloadStartup(!MainGetState().installedCopy, ParamGetFlag(PARAM_FLAG_IMAGE) != 0,
                             updateOrRepair, 0, ParamGetFlag(PARAM_FLAG_FQDN) != 0)) {
        MainGetState().exitCode = ops.downloadStartExitCode();
        return false;
    }
    ops.cpsStartup();
    if (!ops.netCliStart(ops.netCliGetLoginPort()))
        return false;
    // Without an interface there is nothing to play sound for; the run goes on regardless.
    if (!ops.uiStartup(MainGetState().startupLog, login))
        return true;

    ChooseSoundDevice(ops);
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(SND_FILE_CATEGORIES, path);
    ops.sndLoadCategories(path);
    FileIdToPath(SND_FILE_EAX_PROFILE, path);
    ops.sndLoadEaxProfile(path);
    ops.sndInit(0);

    ops.uiCreateRootFrame();
    if (ParamGetFlag(PARAM_FLAG_LODFULL)) {
        ops.modelForceTopDetail(true);
        ops.modelSuppressImpostors(true);
    }
    ops.downloadStartupDone();
    return true;
}

} // namespace

MainState& MainGetState() {
    static MainState state;
    return state;
}

void MainResetState() {
    MainGetState() = MainState();
}

void MainWipe(void* data, unsigned bytes) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    for (unsigned i = 0; i < bytes; ++i)
        p[i] = 0;
}

int OsAppMain() {
    const MainOps& ops = MainGetOps();
    // Before anything can take long: from here on a quit signal ends the run in order.
    ops.signalQuitInstall();
    const uint32_t period = BeginTimerPeriod(ops);
    MainStartup();
    ops.exeRun();
    MainShutdown();
    if (period)
        ops.timerEndPeriod(period);
    return MainGetState().exitCode;
}

void MainStartup() {
    const MainOps& ops = MainGetOps();
    MainState& state = MainGetState();
    ops.setCurrentDirToProgram();
    const unsigned language = ops.getUserLanguage();
    ops.constTxtEmbSetLanguage(language < CONST_TXT_LANGUAGES ? language : 0);
    // An empty embedded text would blank the crash dialog; it keeps its own text then.
    for (unsigned i = 0; i < MAIN_LOG_CAPTIONS; ++i) {
        const char* caption = ops.constTxtEmbGet(MAIN_TEXT_LOG_CAPTION_FIRST + i);
        if (caption[0])
            ops.errSetLogCaption(i, caption);
    }
    state.startupLog = ops.logQueueOpen(0);
    ops.watchdogSet(EXE_WATCHDOG_KEY_REPORT, 0);
    ops.paramInitialize();
    if (ParamGetFlag(PARAM_FLAG_LOCALSERVERS)) {
        ParamSetString(PARAM_STRING_AUTHSRV, LOCAL_SERVER);
        ParamSetString(PARAM_STRING_PORTAL, LOCAL_SERVER);
    }
    // The flag has no switch; a run without file servers (a headless check, a benchmark)
    // skips the patch screen and fetches nothing.
    if (const char* noDownload = std::getenv("HV_NO_DOWNLOAD"); noDownload && noDownload[0] == '1')
        ParamSetFlag(PARAM_FLAG_NODOWNLOAD, 1);
    // With no context in existence the quit releases ExeRun at once.
    if (!StartGame(ops, state))
        ops.eventQuit();
}

void MainShutdown() {
    const MainOps& ops = MainGetOps();
    MainState& state = MainGetState();
    if (state.downloaderStarted) {
        state.downloaderStarted = false;
        ops.downloadStop();
    }
    if (state.startupLog) {
        ops.logQueueClose(state.startupLog);
        state.startupLog = nullptr;
    }
    if (ParamGetFlag(PARAM_FLAG_MCE))
        ops.startMediaCenterShell();
    ops.installRestartElevated();
}

void MainOnContextCreate(const EventDispatchRecord* record, const void* payload) {
    const MainOps& ops = MainGetOps();
    uint8_t login[MAIN_LOGIN_RECORD_BYTES] = {};
    ReadStartRecord(record, payload, login);

    ops.eventRegisterHandler(EVENT_QUIT, MainOnShutdown, 0);
    ops.eventRegisterHandler(EVENT_ACTIVATE_APP, MainOnActivateApp, 0);
    ops.eventRegisterHandler(EVENT_FOCUS_GAINED, MainOnFocusGained, 0);
    ops.eventRegisterHandler(EVENT_FOCUS_LOST, MainOnFocusLost, 0);
    ops.eventRegisterHandler(EVENT_TICK, MainOnTick, 0);
    ops.eventSetFrameRate(MAIN_FRAME_RATE);
    SeedRandom(ops);
    ops.textSetStringSecurity(TEXT_STRING_COUNT, ops.constTextGetSecurityBits());
    ops.modelSetKeepUnused(true);
    if (ops.eventContextIsPlayback())
        ops.modelSuppressImpostors(true);
    const int territory = ops.installGetTerritory();
    if (territory < 0 || territory > int(MAIN_TERRITORY_MAX))
        ops.installSetTerritory(int(ops.prefGetValue(PREF_VALUE_TERRITORY)));

    if (!StartModules(ops, login))
        ops.eventQuit();
    MainWipe(login, sizeof(login));
}

void MainOnShutdown(const EventDispatchRecord*, const void*) {
    const MainOps& ops = MainGetOps();
    ops.prefSaveLocal();
    ops.uiShutdown();
    ops.agentClearAll(1);
    ops.netCliStop();
    ops.cpsShutdown();
    ops.modelShutdown();
    ops.sndShutdown();
}

void MainSetActive(bool active) {
    MainState& state = MainGetState();
    if (state.active == active)
        return;
    state.active = active;
    const MainOps& ops = MainGetOps();
    ops.sndSetFocus(active);
    // 0 asks for the highest rate the preferences allow.
    ops.uiSetFrameRateLimit(active ? 0 : MAIN_FRAME_RATE);
}

bool MainIsActive() {
    return MainGetState().active;
}

void MainOnActivateApp(const EventDispatchRecord* record, const void* payload) {
    if (!record || record->bytes < 4 || !payload)
        return;
    // Only a windowed device follows the application's activation.
    if (MainGetOps().grDeviceGetMode(nullptr) != 0)
        return;
    MainSetActive(LoadU32(payload) != 0);
}

void MainOnFocusGained(const EventDispatchRecord*, const void*) {
    MainSetActive(true);
}

void MainOnFocusLost(const EventDispatchRecord*, const void*) {
    MainSetActive(false);
}

void MainOnTick(const EventDispatchRecord*, const void*) {
    const MainOps& ops = MainGetOps();
    MainState& state = MainGetState();
    // A changed frame-rate preference takes effect within one tick.
    ops.uiSetFrameRateLimit(state.active ? 0 : MAIN_FRAME_RATE);
    if (!state.signalQuitSent && ops.signalQuitRequested()) {
        state.signalQuitSent = true;
        ops.eventQuit();
    }
}
