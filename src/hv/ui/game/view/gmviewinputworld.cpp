// The real calls behind the game view's input table, and the game masters' debug steps.
#include <cmath>

#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/chat/ctapi.h"
#include "hv/cinematic/cli/cineapi.h"
#include "hv/comm/commapi.h"
#include "hv/const/constmission.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/camera/gmcam.h"
#include "hv/ui/game/camera/gmwalk.h"
#include "hv/ui/game/commander/gmagentcommander.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/core/gmcore.h"
#include "hv/ui/game/hud/gmcoreaction.h"
#include "hv/ui/game/map/gmmapworld.h"
#include "hv/ui/game/skill/gmskhelpers.h"
#include "hv/ui/game/startmenu/gmstartmenu.h"
#include "hv/ui/game/view/gmdialogs.h"
#include "hv/ui/game/view/gmviewevents.h"
#include "hv/ui/game/view/gmviewinputint.h"
#include "hv/ui/game/view/gmviewint.h"
#include "hv/ui/game/view/gmviewroute.h"

namespace {

// Binds the table of calls that the game view's input code uses to reach agents, characters,
// items, the party, the camera, walking and dialogs to the real functions. Calls that already fit
// are entered directly; the others pass through small adapters that fix an argument, check an id
// first or turn a null record into 0. GmViewInputWorld hands out the table the module pointer
// names, which is the real one until GmViewInputSetWorldForTest swaps it. The debug steps are
// reached through the same table and either flip engine switches or write to the log.
constexpr uint32_t LOCATION_KIND = 1; // the map's points that walking teleports to
constexpr float PROP_RAY_LENGTH = 25000;

enum : uint32_t {
    DEBUG_KEY_TOP_DETAIL = 34,
    DEBUG_KEY_MODELS = 35,
    DEBUG_KEY_PROP_RAY = 42,
    DEBUG_KEY_MAP_VIS = 86,
};

// Module state that no view creation resets: the next press continues from the last one, even in a
// new game view.
bool s_topDetail = false;

uint32_t InputWorldMissionWord(uint32_t mission, uint32_t word) {
    // Both indices are tested before the row is fetched. A bad index, a mission without a row and
    // a stored 0 all read as 0, so callers cannot tell them apart.
    if (mission >= MISSIONS || word >= CONST_MISSION_WORDS)
        return 0;
    const ConstMissionClientData* row = ConstMissionGetClientData(mission);
    return row ? row->words[word] : 0;
}

uint32_t AvSelect(uint32_t how, uint32_t mask) {
    // The default branch serves the left cycle and also catches a value outside the listed ones,
    // so an unknown operation selects to the left.
    switch (how) {
    case GM_CYCLE_NEAREST:
        return AvSelectNearest(mask);
    case GM_CYCLE_NEXT:
        return AvSelectNext(mask);
    case GM_CYCLE_PREV:
        return AvSelectPrev(mask);
    case GM_CYCLE_RIGHT:
        return AvSelectRight(mask);
    default:
        return AvSelectLeft(mask);
    }
}

// Walks the active heroes until the id matches; the iterator has to start at 0 and is advanced by
// the enumeration. A hero who is not among them gives 0, which ToggleHeroPet takes as having no
// agent.
uint32_t HeroGetAgent(uint32_t hero) {
    uint32_t iterator = 0;
    while (const CharCliHero* active = CharCliHeroEnum(&iterator)) {
        if (active->hero == hero)
            return active->agent;
    }
    return 0;
}

uint32_t InputWorldItemFlags(uint32_t item) {
    const ItemCliData* data = ItemCliGetData(item);
    // An unknown item reads as having no flags set.
    return data ? data->flags : 0;
}

uint32_t ItemQuantity(uint32_t item) {
    // The quantity is asked only for an item that passes validation; one that does not counts as
    // 0.
    return ItemCliValidate(item) ? ItemCliGetQuantity(item) : 0;
}

const char16_t* ItemName(uint32_t item) {
    return ItemCliGetItemName(item, 255, 0);
}

// The item client asserts on an item it does not know: the drag names it, so ask first.
bool BagSlotOfBagItem(uint32_t item, uint32_t* bagSlot, uint32_t* word) {
    // On false neither output is written, so the caller must test the result before it reads the
    // slot or the word.
    if (!ItemCliValidate(item))
        return false;
    ItemCliGetBagSlotOfBagItem(item, bagSlot, word);
    return true;
}

// False means that place n holds no member, and the slot is then left as the caller had it.
bool PartySlot(uint32_t n, GmPartySlot* slot) {
    const PartyCliMember* member = PartyCliGetSlot(OWN_PARTY, n);
    if (!member)
        return false;
    // A player's member id is a player id, so its agent has to be looked up. For a member of
    // another kind the id itself is used as the agent id, and the slot is marked as a henchman's.
    if (member->kind == PARTY_MEMBER_PLAYER)
        *slot = {GM_PARTY_SLOT_PLAYER, member->id, CharCliPlayerGetAgentId(member->id)};
    else
        *slot = {GM_PARTY_SLOT_HENCHMAN, member->id, member->id};
    return true;
}

uint32_t PartyCount() {
    // Four separate counts make up the size: 2 players, 3 henchmen, 1 hero and no others give 6.
    return PartyCliGetPlayerCount(OWN_PARTY) + PartyCliGetHenchmanCount(OWN_PARTY) +
           PartyCliGetHeroCount(OWN_PARTY) + PartyCliGetOtherCount(OWN_PARTY);
}

uint32_t PartySlotOf(uint32_t agent) {
    const PartyCliMember* member = PartyCliFindSlotOfAgent(OWN_PARTY, agent);
    // An agent outside the party gives the party's size, not 0, because 0 can be a real place. In
    // a party of 6 the answer 6 therefore means not found.
    return member ? member->index : PartyCount();
}

uint32_t CalledTarget() {
    const PartyCliPlayer* caller = PartyCliGetCalledTarget(0);
    // With no caller the answer is 0, and the called-target key then selects nothing.
    return caller ? caller->markedAgent : 0;
}

// Turns the mouse position into a ray through the scene and logs the first prop reported on it. It
// changes nothing in the world.
void CastPropRay() {
    const float* mouse = GmViewGetState().mousePos;
    float nearPoint[3], farPoint[3];
    // The same screen point is unprojected at depth 0 and at depth 1; the line between the two
    // results is the ray.
    GrTransformScreenToWorld(nearPoint, mouse[0], mouse[1], 0);
    GrTransformScreenToWorld(farPoint, mouse[0], mouse[1], 1);
    float dir[3] = {farPoint[0] - nearPoint[0], farPoint[1] - nearPoint[1],
                    farPoint[2] - nearPoint[2]};
    const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // The direction is divided by its length below, so a length of zero has to leave here; it is
    // logged as a miss.
    if (length <= 0) {
        LogMsgA(2, "No prop intersection found");
        return;
    }
    for (float& d : dir)
        d /= length;
    // Goes in as the reach of the ray. It is passed by pointer, but its value after the call is
    // not used here.
    float distance = PROP_RAY_LENGTH;
    uint32_t prop = 0;
    if (!MapIntersectProps(nearPoint, dir, &distance, &prop)) {
        LogMsgA(2, "No prop intersection found");
        return;
    }
    // A prop may have no model name; its id is then logged in hexadecimal instead.
    if (const char16_t* name = MapGetPropModelName(prop))
        LogMsg(2, u"Intersection with prop file \"%s\" found", name);
    else
        LogMsgA(2, "Intersection with prop file 0x%x found", prop);
}

void DebugStep(uint32_t key) {
    switch (key) {
    case DEBUG_KEY_TOP_DETAIL:
        // Flipped before the two calls so that both get the same new value: the first press sends
        // true to each, the second sends false.
        s_topDetail = !s_topDetail;
        ModelForceTopDetail(s_topDetail);
        ModelSuppressImpostors(s_topDetail);
        return;
    case DEBUG_KEY_MODELS:
        ModelToggleDebugFlag();
        return;
    case DEBUG_KEY_PROP_RAY:
        CastPropRay();
        return;
    case DEBUG_KEY_MAP_VIS:
        // Preference 0 becomes 0 if it was 1, and 1 if it was anything else. The refresh follows
        // the write so that it works with the new value.
        MapSetPref(0, MapGetPref(0) == 1 ? 0 : 1);
        MapRefreshPrefs();
        return;
    default:
        // Other keys have no step and only leave a line in the log.
        LogMsgA(2, "Debug key %u: not available", key);
        return;
    }
}

// A row at full strength; -1 fades the effect out.
void InputWorldPostPreset(int32_t row) {
    // The sign is tested before the cast, since -1 as an unsigned row would be 4294967295. Every
    // negative row ends as row 0 at strength 0.
    if (row < 0)
        GmViewApplyPostPreset(0, 0);
    else
        GmViewApplyPostPreset(uint32_t(row), 1);
}

// C++ wants designated initialisers in the order of the struct's members, so a new entry goes
// where its member is declared. The lambdas capture nothing; they drop or fix an argument, or turn
// an integer result into a bool.
const GmInputWorld REAL_WORLD = {
    .isGameMaster = MissionCliIsGameMaster,
    .isPrivileged = MissionCliIsPrivileged,
    .isObserver = MissionCliIsObserver,
    .mapKind = MissionCliGetMap,
    .missionId = MissionCliGetMissionId,
    .playerMissionId = MissionCliGetPlayerMissionId,
    .missionWord = InputWorldMissionWord,
    .cineActive = [] { return CineCliIsActive() != 0; },
    .prefFlag = [](uint32_t pref) { return PrefGetFlag(pref); },
    .setPrefFlag = [](uint32_t pref, uint32_t value) { PrefSetFlag(pref, value); },
    .avValidate = AvValidate,
    .avGetType = AvGetType,
    .avGetTarget = AvGetTarget,
    .avGetManualTarget = AvGetManualTarget,
    .avGetAutoTarget = AvGetAutoTarget,
    .avSetTarget = AvSetTarget,
    .avClearTarget = AvClearTarget,
    .avPickAgent = AvPickAgent,
    .avGetFocusAgent = AvGetFocusAgent,
    .avGetHoverAgent = AvGetHoverAgent,
    .avTestFilter = AvTestFilter,
    .avCharIsPlayer = AvCharIsPlayer,
    .avCharGetPlayerId = AvCharGetPlayerId,
    .avCharGetAllegiance = AvCharGetAllegiance,
    .avCharGetStatus = AvCharGetStatus,
    .avCharHasData = AvCharHasData,
    .avGadgetGetData = AvGadgetGetData,
    .avSelect = AvSelect,
    .avWriteErrorLog = AvWriteErrorLog,
    .controlled = CharCliAgentGetControlled,
    .sendTargetAction = CharCliSendTargetAction,
    .sendCancelAction = CharCliSendCancelAction,
    .stopMoving = CharCliStopMoving,
    .dropBundle = CharCliDropBundle,
    .hasAltAccess = CharCliControlledHasAltAccess,
    .petEnum = CharCliPetEnum,
    .heroGetAgent = HeroGetAgent,
    .hotKeyGet = CharCliHotKeyGet,
    .playerGetPlainName = CharCliPlayerGetPlainName,
    .watchPlayer = CharCliWatchPlayer,
    .watchAgent = CharCliWatchAgent,
    .canWatchPlayer = GmCanWatchPlayer,
    .canWatchAgent = GmCanWatchAgent,
    .dropGold = CharCliDropGold,
    .dropItem = CharCliDropItem,
    .useItemOnAgent = CharCliUseItemOnAgent,
    .heroSelectSkill = CharCliHeroSelectSkill,
    .heroSkillNeedsNoTarget = CharCliHeroSkillNeedsNoTarget,
    .heroUseSkill = CharCliHeroUseSkill,
    .heroUseSkillOn = CharCliHeroUseSkillOn,
    .skillUseHotKey = GmSkillUseHotKey,
    .sendChatLine = [](const char16_t* text) { CommCliSendChatLine(text, 0); },
    .chatReplyName = ChatEditGetReplyName,
    .gold = ItemCliGetGold,
    .itemFlags = InputWorldItemFlags,
    .itemQuantity = ItemQuantity,
    .itemName = ItemName,
    .bagSlotOfBagItem = BagSlotOfBagItem,
    .partySlot = PartySlot,
    .partyCount = PartyCount,
    .partySlotOf = PartySlotOf,
    .calledTarget = CalledTarget,
    .camGetMode = GmCamGetMode,
    .camSetMode = GmCamSetMode,
    .camOnKeyDown = GmCamOnKeyDown,
    .camOnKeyUp = GmCamOnKeyUp,
    .camRegisterKeys = GmCamRegisterKeys,
    .camSetAgent = GmCamSetAgent,
    .camSetTarget = GmCamSetTarget,
    .camSetReverseView = GmCamSetReverseView,
    .camSetFreeLook = GmCamSetFreeLook,
    .camSetTurnRate = GmCamSetTurnRate,
    .camDrag = GmCamDrag,
    .camZoom = GmCamZoom,
    .camNoteMoveClick = GmCamNoteMoveClick,
    .walkRegisterKeys = GmWalkRegisterKeys,
    .walkKeyDown = GmWalkKeyDown,
    .walkKeyUp = GmWalkKeyUp,
    .walkSetSteering = GmWalkSetSteering,
    .walkMouseDownGround = GmWalkMouseDownGround,
    .walkMouseDownElsewhere = GmWalkMouseDownElsewhere,
    .walkMouseMove = GmWalkMouseMove,
    .walkMouseButtons = GmWalkMouseButtons,
    .walkMouseUp = GmWalkMouseUp,
    .walkSuspend = GmWalkSuspend,
    .walkTeleportToScreenPoint = GmWalkTeleportToScreenPoint,
    .walkTeleportToMapPoint = GmWalkTeleportToMapPoint,
    .toggleDialog = [](uint32_t frame, uint32_t dialog) { GmViewToggleDialog(frame, dialog, 0); },
    .openDialog = [](uint32_t frame,
                     uint32_t dialog) { return GmViewOpenDialog(frame, dialog, true, 0); },
    .closeNpcDialogs = GmViewCloseNpcDialogs,
    .closeAllDialogs = GmViewCloseAllDialogs,
    .showAll = GmViewShowAll,
    .worldMapProc = GmMapWorldProc,
    .captureMouseButton = FrameCaptureMouseButton,
    .startMenuFindItemForKey = GmStartMenuFindItemForKey,
    .startMenuIsItemAvailable = [](uint32_t item) { return GmStartMenuIsItemAvailable(item) != 0; },
    .chatIsLinkKeyDown = [] { return GmChatIsLinkKeyDown() != 0; },
    .coreActionGet = GmCoreActionGet,
    .coreActionRun = GmCoreActionRun,
    .heroCommanderEnum =
        [](uint32_t* index, GmInputCommander* out) {
            // The caller's index is passed on and moved by the enumeration, so the caller starts
            // it at 0 and hands the same variable back each time.
            const GmHeroCommander* commander = GmHeroCommanderEnum(index);
            if (commander)
                *out = {commander->number, commander->slotIndex, commander->heroId};
            // False ends the caller's loop; the output then still holds the previous commander.
            return commander != nullptr;
        },
    .heroCommanderGetSlot =
        [](uint32_t slot) {
            const GmHeroCommander* commander = GmHeroCommanderGetSlot(slot);
            // A slot without a commander gives hero 0, and the commander key then broadcasts
            // nothing.
            return commander ? commander->heroId : 0u;
        },
    .togglePartyWindow = GmViewTogglePartyWindow,
    .applyNameFilter = GmViewApplyNameFilter,
    .createStartMenuWindows = GmViewCreateStartMenuWindows,
    .debugStep = DebugStep,
    .postPreset = InputWorldPostPreset,
    .mapLocationCount = [] { return MapGetLocationCount(LOCATION_KIND); },
};

// Must never be null, because GmViewInputWorld dereferences it without a test.
const GmInputWorld* s_inputWorldWorld = &REAL_WORLD;

} // namespace

// Looked up anew at each call, so a swapped table takes effect from the next call on, unless a
// caller has kept the reference.
const GmInputWorld& GmViewInputWorld() {
    return *s_inputWorldWorld;
}

void GmViewInputSetWorldForTest(const GmInputWorld* world) {
    // Only the pointer is stored, so a test's table has to live until it is replaced. Null puts
    // the real table back.
    s_inputWorldWorld = world ? world : &REAL_WORLD;
}
