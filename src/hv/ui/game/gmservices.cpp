/*
 * Fills constant tables with the game's window procedures and helpers and hands their addresses to
 * the modules below, which call back through them instead of naming the game's functions. Where a
 * module's signature or data differs from the game's, a small lambda without captures adapts the
 * call. GmShellServicesInstall passes the tables on, the map table by way of
 * GmShellMapServicesInstall. Lambdas that need the game context or the camera ask for it when they
 * are called, so installing reads neither.
 */
#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "hv/composite/cpsapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/game/attributes/attribapi.h"
#include "hv/ui/game/camera/gmcam.h"
#include "hv/ui/game/compass/compassint.h"
#include "hv/ui/game/controls/gmctlcolorpick.h"
#include "hv/ui/game/controls/gmctlitemimage.h"
#include "hv/ui/game/controls/gmctlselection.h"
#include "hv/ui/game/controls/gmctlsklist.h"
#include "hv/ui/game/controls/gmctlsklistcontext.h"
#include "hv/ui/game/controls/gmctlskservices.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmcontext.h"
#include "hv/ui/game/dialog/gmcharstat.h"
#include "hv/ui/game/doll/gmagentdoll.h"
#include "hv/ui/game/doll/gmdoll.h"
#include "hv/ui/game/doll/gmposseroster.h"
#include "hv/ui/game/gmapi.h"
#include "hv/ui/game/guild/guildapi.h"
#include "hv/ui/game/hud/gmagentstatus.h"
#include "hv/ui/game/inventory/inv.h"
#include "hv/ui/game/inventory/invaccount.h"
#include "hv/ui/game/item/gmgold.h"
#include "hv/ui/game/item/gmgoldsplit.h"
#include "hv/ui/game/item/gmitemhelpers.h"
#include "hv/ui/game/item/gmtipitem.h"
#include "hv/ui/game/map/gmmapservices.h"
#include "hv/ui/game/merchant/vnapi.h"
#include "hv/ui/game/observe/obapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/pvpitem/pvpitemapi.h"
#include "hv/ui/game/skill/gmskhelpers.h"
#include "hv/ui/game/skill/gmtipskill.h"
#include "hv/ui/game/startmenu/gmstartmenu.h"
#include "hv/ui/game/templates/templatesapi.h"
#include "hv/ui/game/view/gmviewinput.h"
#include "hv/ui/uiapi.h"

namespace {

const GuildGameProcs GUILD_PROCS = {.gold = GmGoldProc};

// The context's life runs through this table: GmContextCreate asserts that no context exists yet,
// so whoever calls contextCreate must call contextDestroy before creating again, and contextClear
// belongs between the two.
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

// GmTipItemProc also goes to the merchant table and to the inventory elements, so a change to that
// tip reaches all three.
const GmCtlItemImageTips ITEM_TIPS = {
    .item = GmTipItemProc,
    .count = GmTipItemCountProc,
    .pvp = GmTipItemPvpProc,
    .unlock = GmTipItemUnlockProc,
};

const GmCtlSkillServices SKILL_SERVICES = {
    .describeLevel = GmSkillGetLevelDescription,
    .describeRange = GmSkillGetRangeDescription,
    .attributeRank = GmSkillGetAttributeRank,
    .isAvailable = GmSkillIsAvailable,
    .formatQuarters = GmFormatQuarters,
    .setSkillTip =
        [](uint32_t frameId, uint32_t skill) {
            // With neither an agent nor a rank to go by, the last two fields stay 0 and the power
            // kind is the range.
            const TipSkillMsgCreate tip = {skill, 0, TipSkillMsgCreate::POWER_RANGE, 0, 0};
            FrameSetTooltip(frameId, 0, GmTipSkillProc, &tip, sizeof tip);
        },
    .setAgentSkillTip =
        [](uint32_t frameId, uint32_t skill, uint32_t agent) {
            // Agent 0 means no agent and falls back to the range, giving the same record as
            // setSkillTip. Agent 50 gives POWER_AGENT with 50 in the fourth field.
            const TipSkillMsgCreate tip = {
                skill, 0, agent ? TipSkillMsgCreate::POWER_AGENT : TipSkillMsgCreate::POWER_RANGE,
                agent, 0};
            FrameSetTooltip(frameId, 0, GmTipSkillProc, &tip, sizeof tip);
        },
    .typeName = GmSkillGetTypeText,
    .agentInventory = GmItemGetAgentInventory,
};

// The map windows keep their zoom in the context and follow the active camera.
const GmMapServices MAP_SERVICES = {
    .getZoom = [] { return GmContextGet().worldMapZoom; },
    .setZoom = [](float zoom) { GmContextGet().worldMapZoom = zoom; },
    .getCameraView =
        [](float eye[3], float target[3]) {
            // The field of view doubles as the success flag: it starts at 0, so if GmCamGetView
            // leaves it alone the result is false, and the caller should then not rely on eye and
            // target.
            float fov = 0;
            GmCamGetView(eye, target, &fov);
            return fov != 0;
        },
    .selectAgent =
        [](uint32_t flags, uint32_t agent) {
            // The choice is broadcast as a message, so the map windows need not know which frame
            // handles the selection.
            UiMsgGameSelect select = {flags, agent};
            FrameBroadcastMsg(GM_MSG_SELECT_AGENT, &select, nullptr);
        },
    .missionMapType = GmMissionGetMapType,
};

// A hero offered for unlocking as the unlock page's doll shows it: a composite of its two values.
HandleRec* HeroComposite(uint32_t first, uint32_t second) {
    const float position[3] = {0, 0, 0};
    HandleRec* model = nullptr;
    float scale = 1;
    HandleRec* composite = CompositeCreate(first, second, position, &model, &scale);
    // CompositeCreate also hands out a model handle that the caller has no use for. It is closed
    // here, and only the composite is returned; the merchant window gives that back through
    // releaseComposite. The scale is likewise dropped.
    HandleCloseIfOpen(model);
    return composite;
}

// The merchant window's displays and sounds.
const VnGameProcs VENDOR_PROCS = {
    .tipItem = GmTipItemProc,
    .gold = GmGoldProc,
    .selection = GmCtlSelectionProc,
    .tipItemCount = GmTipItemCountProc,
    .skillList = GmCtlSkillListProc,
    .playSound =
        [](uint32_t fileId) {
            // The sound is named by file id, so the id is first turned into a path. The handle
            // UiSoundPlay returns is closed at once, which keeps the merchant window from having
            // to own it; in exchange, it cannot control the sound afterwards.
            char16_t path[FILE_ID_PATH_CHARS];
            FileIdToPath(fileId, path);
            HandleCloseIfOpen(UiSoundPlay(path, 0));
        },
    .doll = GmAgentDollProc,
    .heroModel = GmDollProc,
    .heroComposite = HeroComposite,
    .releaseComposite = [](HandleRec* composite) { HandleCloseIfOpen(composite); },
    .upgradeKindText = GmItemGetActionText,
};

// The party windows' rows show agents with the status bar and take the HUD's texts.
const ObServices OBSERVER_SERVICES = {
    [](uint32_t request) { return GmCamGetMode(request) != 0; },
    [](uint32_t request, bool on) { GmCamSetMode(request, on ? 1 : 0); },
};

// partySearchTab, battleKind and battleName return addresses inside the game context rather than
// copies, so a write by the party windows changes the context directly. Such a pointer must not be
// kept beyond the life of the context; fetch it again for each use.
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
    .partySearchTab = [] { return &GmContextGet().partySearchTab; },
    .battleKind = [] { return &GmContextGet().partyBattleKind; },
    .battleName =
        [](bool outpostB) {
            // True picks text B and false text A; either way the caller gets the address of the
            // context's own member.
            return outpostB ? &GmContextGet().partyBattleTextB : &GmContextGet().partyBattleTextA;
        },
};

// The inventory windows sit below the game view: its roster, unequipping and gold limits.
// The PvP item dialog picks its agent with the posse roster and names upgrade kinds with the
// item action texts.
const PvpServices PVP_SERVICES = {
    .rosterProc = GmPosseRosterProc,
    .agentInventory = [](uint32_t agent) { return agent ? GmItemGetAgentInventory(agent) : 0u; },
    .upgradeKindText = [](uint32_t itemType,
                          uint32_t kindMask) { return GmItemGetActionText(itemType, kindMask); },
};

// For agent 0 agentInventory answers 0 without asking GmItemGetAgentInventory, as in the PvP
// table. The skill and templates tables install that function directly, so there an agent of 0 is
// passed on to it.
const InvServices INVENTORY_SERVICES = {
    .posseRoster = GmPosseRosterProc,
    .unequip = GmItemUnequip,
    .inventoryAgent = GmItemGetInventoryAgent,
    .maxWithdraw = GmGoldGetMaxWithdraw,
    .agentInventory = [](uint32_t agent) { return agent ? GmItemGetAgentInventory(agent) : 0u; },
    .gold = GmGoldProc,
    .agentDoll = GmAgentDollProc,
    .templatesMenu = TemplatesStorageMenuProc,
    .maxDeposit = GmGoldGetMaxDeposit,
    .goldAmountDialog = GmGoldSplitOpen,
};

// The templates sit below the game view: the inventories of agents and the skill tooltip.
const TemplatesServices TEMPLATES_SERVICES = {
    .agentInventory = GmItemGetAgentInventory,
    .setSkillTip =
        [](uint32_t frame, uint32_t skill, uint32_t rank) {
            // Here the caller knows the rank, so it travels in the last field with POWER_VALUE and
            // the agent stays 0: rank 12 gives {skill, 0, POWER_VALUE, 0, 12}.
            const TipSkillMsgCreate create = {skill, 0, TipSkillMsgCreate::POWER_VALUE, 0, rank};
            FrameSetTooltip(frame, 0, GmTipSkillProc, &create, sizeof create);
        },
};

// The character sheet shows the controlled character's doll and statistics.
const AttribServices ATTRIB_SERVICES = {
    .agentDoll = GmAgentDollProc,
    .charStat = GmCharStatProc,
};

// The compass turns with the active camera.
const CompassServices COMPASS_SERVICES = {
    .getViewVector = [](float vector[3]) { GmCamGetViewVector(vector, false); },
};

} // namespace

// Separate from the full installation so that the map windows can be given their services alone.
// Running both just installs the same table again.
void GmShellMapServicesInstall() {
    GmMapServicesInstall(&MAP_SERVICES);
}

// Run this before opening windows that call through the tables. The tables are constants that last
// as long as the program, so a module may keep the pointer it is given.
void GmShellServicesInstall() {
    InvServicesInstall(&INVENTORY_SERVICES);
    // The inventory elements take their two tip procedures here, apart from the inventory table.
    InvElementSetTips(GmTipItemProc, GmTipItemElementProc);
    UiGameServicesInstall(&GAME_SERVICES);
    GmCtlItemImageInstallTips(&ITEM_TIPS);
    GmCtlSkillServicesInstall(&SKILL_SERVICES);
    // This one takes no table: a second run of GmShellServicesInstall would also start the skill
    // list context a second time.
    SkillListContextStartup();
    GmShellMapServicesInstall();
    VnInstallGameProcs(&VENDOR_PROCS);
    PtServicesInstall(&PARTY_SERVICES);
    TemplatesServicesInstall(&TEMPLATES_SERVICES);
    GuildInstallGameProcs(&GUILD_PROCS);
    PvpServicesInstall(&PVP_SERVICES);
    CompassServicesInstall(&COMPASS_SERVICES);
    ObServicesInstall(&OBSERVER_SERVICES);
    AttribServicesInstall(&ATTRIB_SERVICES);
}
