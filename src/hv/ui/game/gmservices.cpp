#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/gmabsent.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/gmtipitem.h"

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

} // namespace

void GmShellServicesInstall() {
    UiGameServicesInstall(&GAME_SERVICES);
    GmCtlItemImageInstallTips(&ITEM_TIPS);
}
