// The real outside calls of start-up.
#include "hv/main/mainint.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/exe/exeio.h"
#include "base/os/win32/exe/exewatchdog.h"
#include "base/os/win32/install/installapi.h"
#include "base/os/win32/osdir.h"
#include "base/os/win32/osfs.h"
#include "base/os/win32/osinput.h"
#include "base/os/win32/oslocale.h"
#include "base/os/win32/ospatch.h"
#include "base/os/win32/ospath.h"
#include "base/os/win32/osuser.h"
#include "base/rtl/log.h"
#include "base/rtl/rand.h"
#include "base/rtl/rtltime.h"
#include "engine/agent/agentapi.h"
#include "engine/gr/grapi.h"
#include "engine/model/mdlapi.h"
#include "engine/sound/sndapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/cinematic/cli/cineapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/const/conststrings.h"
#include "hv/const/consttxt.h"
#include "hv/download/downloadapi.h"
#include "hv/gameproto/gameproto.h"
#include "hv/merchant/vnapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/param/param.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/uistartup.h"
#include "net/diaglib/diagapi.h"
#include "platform/os/ossignal.h"
#include "platform/os/ostimerres.h"

#include <atomic>

namespace {

// The game-state modules' channel-0 tables go in with the connection's own. Before any
// message arrives, the clients above give the ones below them their services.
bool StartNetwork(uint32_t port) {
    CharCliServicesInstall();
    CineCliServicesInstall();
    PartyCliServicesInstall();
    AvCharServicesInstall();
    unsigned count = 0;
    const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
    NetCliSetGameRegistrars(registrars, count);
    return NetCliStart(port);
}

constexpr MainOps REAL_OPS = {
    .timerGetDevCaps = OsTimerGetDevCaps,
    .timerBeginPeriod = OsTimerBeginPeriod,
    .timerEndPeriod = OsTimerEndPeriod,
    .signalQuitInstall = OsSignalQuitInstall,
    .signalQuitRequested = OsSignalQuitRequested,
    .exeRun = ExeRun,
    .exeQuit = ExeQuit,
    .setCurrentDirToProgram = PathSetCurrentToProgramDir,
    .getUserLanguage = OsGetUserLanguage,
    .constTxtEmbSetLanguage = ConstTxtEmbSetLanguage,
    .constTxtEmbGet = ConstTxtEmbGet,
    .errSetLogCaption = ErrSetLogCaption,
    .logQueueOpen = LogQueueOpen,
    .logQueueClose = LogQueueClose,
    .watchdogSet = ExeDeadlockWatchdogSet,
    .paramInitialize = ParamInitialize,
    .installInit = InstallInit,
    .installGetUserDataPath = InstallGetUserDataPath,
    .setUserDataDir = OsSetUserDataDir,
    .diagGetLogName = DiagGetLogName,
    .diagRun = DiagRun,
    .netCliSetLoginServer = NetCliSetLoginServer,
    .downloadSetEnabled = DownloadSetEnabled,
    .downloadOpenArchive = DownloadInit,
    .downloadOpenExitCode = DownloadOpenExitCode,
    .downloadStartExitCode = DownloadStartExitCode,
    .prefInitialize = PrefInitialize,
    .eventContextCreate = EventContextCreate,
    .eventContextCreatePlayback = EventContextCreatePlayback,
    .eventQuit = EventQuit,
    .installGetPath = InstallGetPath,
    .getProgramFile = PathGetProgramFile,
    .isFile = PathIsFile,
    .installCheckAdmin = InstallCheckAdmin,
    .dnSplashPrompt = DnSplashPrompt,
    .patchRun = OsPatchRun,
    .installRemove = InstallRemove,
    .isKeyDownAsync = OsInputIsKeyDownAsync,
    .prefGetEnum = PrefGetEnum,
    .prefGetFlag = PrefGetFlag,
    .prefGetString = PrefGetString,
    .prefGetValue = PrefGetValue,
    .eventRegisterHandler = EventRegisterHandler,
    .eventSetFrameRate = EventSetFrameRate,
    .timeGetFileTime = TimeGetFileTime,
    .randomSeed = RandomSeed,
    .constTextGetSecurityBits = []() -> const void* { return ConstTextGetSecurityBits(); },
    .textSetStringSecurity = TextSetStringSecurity,
    .modelSetKeepUnused = ModelSetKeepUnused,
    .modelSuppressImpostors = ModelSuppressImpostors,
    .modelForceTopDetail = ModelForceTopDetail,
    .eventContextIsPlayback = EventContextIsPlayback,
    .installGetTerritory = InstallGetTerritory,
    .installSetTerritory = InstallSetTerritory,
    .downloadStartup = DownloadStart,
    .cpsStartup = CpsStartup,
    .netCliGetLoginPort = NetCliGetLoginPort,
    .netCliStart = StartNetwork,
    // The game interface and the merchants sit above the shell: they serve it first.
    .uiStartup =
        [](LogQueue* startupLog, const uint8_t* loginRecord) {
            GmShellServicesInstall();
            VnServicesInstall();
            return UiStartup(startupLog, loginRecord);
        },
    .sndSetDevicePref = SndSetDevicePref,
    .sndSetParam = SndSetParam,
    .sndLoadCategories = SndLoadCategories,
    .sndLoadEaxProfile = SndLoadEaxProfile,
    .sndInit = SndInit,
    .uiCreateRootFrame = UiCreateRootFrame,
    .downloadStartupDone = DownloadEndStartup,
    .prefSaveLocal = PrefSaveLocal,
    .uiShutdown = UiShutdown,
    .agentClearAll = AgentClearAll,
    .netCliStop = NetCliStop,
    .cpsShutdown = CpsShutdown,
    .modelShutdown = ModelShutdown,
    .sndShutdown = SndShutdown,
    .grDeviceGetMode = GrDeviceGetMode,
    .sndSetFocus = SndSetFocus,
    .uiSetFrameRateLimit = UiSetFrameRateLimit,
    .downloadStop = DownloadStop,
    .startMediaCenterShell = OsStartMediaCenterShell,
    .installRestartElevated = InstallRestartElevated,
};

std::atomic<const MainOps*> s_ops{&REAL_OPS};

} // namespace

const MainOps& MainGetOps() {
    return *s_ops.load(std::memory_order_acquire);
}

const MainOps& MainGetRealOps() {
    return REAL_OPS;
}

void MainSetOps(const MainOps* ops) {
    s_ops.store(ops ? ops : &REAL_OPS, std::memory_order_release);
}
