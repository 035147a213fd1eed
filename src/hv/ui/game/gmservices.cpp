#include "base/rtl/exe/fileapi.h"
#include "base/rtl/handle.h"
#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/gmabsent.h"
#include "hv/ui/game/gmagentstatus.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/gmcam.h"
#include "hv/ui/game/gmcontext.h"
#include "hv/ui/game/gmtipitem.h"
#include "hv/ui/game/gmviewinput.h"
#include "hv/ui/game/map/gmmapservices.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/vendor/vnapi.h"
#include "hv/ui/uiapi.h"

namespace {

const UiGameServices GAME_SERVICES = {
    .viewProc = GmViewProc,
    .dollProc = GmDollProc,
    .itemImageProc = GmCtlItemImageProc,
    .colorPickProc = GmCtlColorPickProc,
    .contextCreate = GmContextCreate,
    .contextDestroy = GmContextDestroy,
    .contextClear = GmContextClear,
    .prefGetAllowedValues = GmPrefGetAllowedValues,
    .camSetFovDegrees = GmCamSetFovDegrees,
    .camSetRotationScale = GmCamSetRotationScale,
    .camGetStartView = GmCamGetStartView,
    .skillIconCacheAcquire = GmSkillIconCacheAcquire,
    .skillIconCacheRelease = GmSkillIconCacheRelease,
    .skillIconCacheClear = GmSkillIconCacheClear,
    .skillIconCacheOnMsg = GmSkillIconCacheOnMsg,
    .skillGetDescription = GmSkillGetDescription,
};

const GmCtlItemImageTips ITEM_TIPS = {
    .item = GmTipItemProc,
    .count = GmTipItemCountProc,
    .pvp = GmTipItemPvpProc,
    .unlock = GmTipItemUnlockProc,
};

// The map windows keep their zoom in the context and follow the active camera.
const GmMapServices MAP_SERVICES = {
    .getZoom = [] { return GmContextGet().worldMapZoom; },
    .setZoom = [](float zoom) { GmContextGet().worldMapZoom = zoom; },
    .getCameraView =
        [](float eye[3], float target[3]) {
            float fov = 0;
            GmCamGetView(eye, target, &fov);
            return fov != 0;
        },
    .selectAgent =
        [](uint32_t flags, uint32_t agent) {
            UiMsgGameSelect select = {flags, agent};
            FrameBroadcastMsg(GM_MSG_SELECT_AGENT, &select, nullptr);
        },
    .missionMapType = GmMissionGetMapType,
};

// The merchant window's displays and sounds.
const VnGameProcs VENDOR_PROCS = {
    .tipItem = GmTipItemProc,
    .gold = GmGoldProc,
    .selection = GmCtlSelectionProc,
    .tipItemCount = GmTipItemCountProc,
    .playSound =
        [](uint32_t fileId) {
            char16_t path[FILE_ID_PATH_CHARS];
            FileIdToPath(fileId, path);
            HandleCloseIfOpen(UiSoundPlay(path, 0));
        },
};

// The party windows' rows show agents with the status bar and take the HUD's texts.
const PtServices PARTY_SERVICES = {
    .agentStatusProc = GmAgentStatusProc,
    .selectionProc = GmCtlSelectionProc,
    .nameProfProc = GmCtlNameProfProc,
    .agentProfessionLevelText = [](uint32_t agent, bool withLevel) -> std::u16string {
        return GmAgentProfessionText(agent, withLevel ? 1 : 0);
    },
    .professionLevelText = [](uint32_t primary, uint32_t secondary, int32_t level)
        -> std::u16string { return GmProfessionLevelText(primary, secondary, level); },
    .startMenuIsItemAvailable = GmStartMenuIsItemAvailable,
};

} // namespace

void GmShellServicesInstall() {
    UiGameServicesInstall(&GAME_SERVICES);
    GmCtlItemImageInstallTips(&ITEM_TIPS);
    GmMapServicesInstall(&MAP_SERVICES);
    VnInstallGameProcs(&VENDOR_PROCS);
    PtServicesInstall(&PARTY_SERVICES);
}
