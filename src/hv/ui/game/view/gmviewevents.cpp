// The game view's routing of texts, agents, camera, selection, visibility and post-processing
// events. Records come from the servers through the clients: a word that would name a child
// out of its range, a row past its table or a window that does not exist is logged once and
// dropped; only the program's own queries (an output the caller forgot) stay fatal.
#include "hv/ui/game/view/gmviewevents.h"
#include "hv/ui/game/agenttext/atapi.h"
#include "hv/ui/game/controls/gmctlsklistcontext.h"
#include "hv/ui/game/hud/gmmatch.h"
#include "hv/ui/game/notice/gmhint.h"
#include "hv/ui/game/notice/gmunlockblurb.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/postproc/postprocapi.h"
#include "engine/sound/sndapi.h"
#include "engine/text/textapi.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charcliquest.h"
#include "hv/cinematic/cli/cineapi.h"
#include "hv/comm/commapi.h"
#include "hv/const/constmission.h"
#include "hv/const/constskill.h"
#include "hv/friend/friendapi.h"
#include "hv/gadget/cli/gadgetcliapi.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/game/camera/gmcam.h"
#include "hv/ui/game/camera/gmwalk.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/core/gmperson.h"
#include "hv/ui/game/dialog/gmanim.h"
#include "hv/ui/game/notice/gmagentdialogue.h"
#include "hv/ui/game/notice/gmlabel.h"
#include "hv/ui/game/notice/gmnotifytext.h"
#include "hv/ui/game/notice/gmoverlay.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/score/scoreapi.h"
#include "hv/ui/game/view/gmdialogs.h"
#include "hv/ui/game/view/gmviewinput.h"
#include "hv/ui/game/view/gmviewint.h"
#include "hv/ui/uiaccountfeature.h"
#include "hv/ui/uiframequeue.h"
#include "hv/ui/uimarkup.h"

namespace {

constexpr uint32_t RANGE_SPAN = 0x1000000; // a ranged child's code is below this
constexpr int32_t AGENT_TEXT_DEPTH = -7;
constexpr uint32_t VIEW_EVENTS_NAME_TEXT_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t PARTY_ADVERT_STYLE = 0x100;

// Chat channels.
constexpr uint32_t CHANNEL_ALL = 1;
constexpr uint32_t CHANNEL_TEAM = 3;
constexpr uint32_t CHANNEL_PARTY_NOTICE = 7;
constexpr uint32_t CHANNEL_NOTICE = 10;

// Text ids.
constexpr uint32_t TEXT_LITERAL = 8; // one literal parameter
constexpr uint32_t TEXT_FEATURE_AVAILABLE = 1728;
constexpr uint32_t TEXT_QUEST_ADDED = 1735;
constexpr uint32_t TEXT_GUILD_INVITED = 1844;
constexpr uint32_t TEXT_GUILD_ALLIANCE = 32919;
constexpr uint32_t TEXT_GUILD_CAPE = 32920;
constexpr uint32_t TEXT_AI_MODE_FIRST = 56359; // modes 0, 1 and 2 in order
constexpr uint32_t TEXT_PARTY_SEARCH_REQUEST = 57793;
constexpr uint32_t TEXT_HERO_16_NOTE = 82779;
constexpr uint32_t TEXT_HERO_16_REMINDER = 82876;

constexpr uint32_t HERO_AI_MODES = 3;
constexpr uint32_t HERO_GUIDE = 16;
constexpr uint32_t MISSION_FLAG_SCRIPTED = 0x40000; // no monologues, no score summary custom draw
constexpr uint32_t MISSION_FLAGS_NO_ADVERT = 0x80010;
constexpr uint32_t MISSION_TYPE_NO_ADVERT_A = 19;
constexpr uint32_t MISSION_TYPE_NO_ADVERT_B = 13;
constexpr uint32_t MONOLOG_MS = 3000;
constexpr uint32_t VIEW_EVENTS_ACCOUNT_FEATURES = 132;
constexpr uint32_t CHAT_KIND_ERROR = 7;
constexpr uint32_t CHAT_KIND_SKILL_ECHO = 5;
constexpr uint32_t GUILD_INVITATION_ALLIANCE = 0;
constexpr uint32_t VIEW_EVENTS_GUILD_INVITATION_GUILD = 1;
constexpr uint32_t GUILD_INVITATION_CAPE = 2;
constexpr uint32_t FRIEND_STATUS_OFFLINE = 0;
constexpr uint32_t FRIEND_STATUS_UNKNOWN = 4;

// The error line.
constexpr uint32_t ERROR_STYLE = FRAME_STYLE_POPUP | CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER;
constexpr uint32_t ERROR_COLOR = 0xFFFC423B;
constexpr uint32_t ERROR_TEXT_STYLE = 8;
constexpr uint32_t ERROR_TEXT_FLAGS = 8;
constexpr uint32_t ERROR_TIMER = 0;
constexpr float ERROR_SECONDS = 1.5f;
constexpr uint32_t SOUND_ERROR = 230194;
constexpr uint32_t SOUND_FOCUS_BEGIN = 265625;
constexpr uint32_t SOUND_FOCUS_END = 265626;
constexpr uint32_t SOUND_FLAGS = 65;

// Queues.
constexpr uint32_t NPC_LINE_STYLE_SECOND = 0x1000;
constexpr uint32_t UNLOCK_BLURB_STYLE = 0x1000;
constexpr uint32_t OVERLAY_STYLE = FRAME_STYLE_FILL;
constexpr uint32_t OVERLAY_FADE_FLAGS = 5;
constexpr uint32_t TRADE_DIALOG_CODE = 71;
constexpr uint32_t TRADE_DIALOG_MSG_RUNNING = 71;
constexpr uint32_t DISTRICT_MSG_SHOW = 70;
// The hide reason that stands for the player's own choice. hiddenBits keeps one bit for each
// reason, so a control hidden on other grounds does not count as hidden by the player here.
constexpr uint32_t HIDDEN_BY_PLAYER = 1u << GM_SHOW_CUSTOMIZE;

// Camera.
constexpr float SHAKE_FALLOFF = 0.0032f; // amplitude lost per world unit
constexpr float FOCUS_FADE_IN_SECONDS = 4;
constexpr float FOCUS_FADE_OUT_SECONDS = 1;
constexpr float FOCUS_TINT_STRENGTH = 0.4f;
constexpr float PRESET_FADE_SECONDS = 1;

// Near-label filters.
constexpr uint32_t NEAR_FILTER_DEFAULT = 1028;
constexpr uint32_t NEAR_FILTER_OBSERVER = 0x800249F;
constexpr uint32_t NEAR_FILTER_PLAYER = 0xA00249F;

// Flag preferences the view follows.
constexpr uint32_t PREF_FLAG_MANAGER_OPTION = 17;
constexpr uint32_t PREF_FLAG_21 = 21;
constexpr uint32_t PREF_FLAG_INVERT_MOUSE = 22;
constexpr uint32_t VIEW_EVENTS_PREF_FLAG_23 = 23;
constexpr uint32_t PREF_FLAG_AUTO_TARGET_PRIMARY = 57;
constexpr uint32_t PREF_FLAG_AUTO_TARGET_NEAREST = 58;
constexpr uint32_t PREF_FLAG_NEAR_LABELS = 59;
constexpr uint32_t PREF_FLAG_DOUBLE_TAP = 66;
constexpr uint32_t PREF_FLAG_ALLY_NAMES = 89;
constexpr uint32_t PREF_FLAG_ENEMY_NAMES = 90;

// One row of the look that GmViewApplyPostPreset sends to the post-processing. With v as the
// weight made from the strength, a and b give the effect range, c the first effect parameter and f
// the tint strength, all scaled by v; d and e go through unscaled.
struct PostPreset {
    float a, b, c, d, e, f;
    uint8_t red, green, blue;
};

// The preset number in a progress event indexes this table directly, so the order of the rows is
// part of the meaning of that number. A row left out at the end would be filled with zeros by the
// language, not refused.
constexpr PostPreset POST_PRESETS[GM_POST_PRESETS] = {
    {0.6f, 1.01f, 0.015f, 3.4f, 2.0f, 0.75f, 0, 92, 255},
    {0.8f, 1.02f, 0.04f, 0.75757f, 1.0f, 0.0f, 255, 255, 255},
    {0.6f, 1.01f, 0.01f, 2.5757f, 0.5f, 1.0f, 67, 149, 0},
    {0.6f, 1.01f, 0.01f, 1.7575f, 0.5f, 1.0f, 120, 120, 252},
    {0.8f, 1.02f, 0.04f, 1.2f, 2.0f, 1.0f, 28, 240, 248},
    {0.9f, 1.04f, 0.04f, 0.75757f, 1.0f, 0.0f, 255, 255, 255},
    {0.7f, 1.04f, 0.02f, 1.6f, 1.0f, 0.75f, 18, 95, 237},
    {0.6f, 1.01f, 0.01f, 0.75757f, 0.5f, 1.0f, 67, 149, 0},
    {0.6f, 1.01f, 0.01f, 0.75757f, 0.5f, 1.0f, 120, 120, 252},
};

// The subscription, in order; the one entry marked observer-dependent is 0x10000129 when
// observing, 0x10000112 otherwise.
struct SubscribeRange {
    // Both ends are inclusive; a single message has first equal to last.
    uint32_t first, last;
};
// A marker, not a range: the other entries start at 0x10000001 or above, so a first of 0 cannot be
// mistaken for a message. GmViewSubscribe tests that field and registers the observer's or the
// player's message at this place.
constexpr SubscribeRange OBSERVER_SWITCH = {0, 0};
// An entry here just asks for delivery. GmViewEventsOnMsg still refuses a message that OWN_EVENTS
// does not list, so a new event usually means a change in both tables as well as a case in one of
// the dispatch groups.
constexpr SubscribeRange SUBSCRIPTION[] = {
    {0x10000001, 0x10000001}, {0x10000007, 0x10000009}, {0x1000000C, 0x10000012},
    {0x10000017, 0x1000001B}, {0x1000001F, 0x10000022}, {0x10000028, 0x10000029},
    {0x1000006E, 0x10000073}, {0x1000002D, 0x1000002D}, {0x10000030, 0x10000030},
    {0x10000034, 0x10000034}, {0x10000038, 0x10000038}, {0x1000003A, 0x1000003A},
    {0x10000041, 0x10000041}, {0x10000040, 0x10000040}, {0x10000042, 0x10000045},
    {0x10000048, 0x10000048}, {0x1000004F, 0x1000004F}, {0x10000052, 0x10000052},
    {0x10000055, 0x10000055}, {0x10000057, 0x10000057}, {0x10000066, 0x10000066},
    {0x1000006D, 0x1000006D}, {0x10000075, 0x10000075}, {0x10000079, 0x10000079},
    {0x10000083, 0x10000083}, {0x1000007F, 0x1000007F}, {0x1000007E, 0x1000007E},
    {0x10000081, 0x10000081}, {0x10000089, 0x1000008C}, {0x10000090, 0x10000092},
    {0x10000097, 0x10000097}, {0x100000A2, 0x100000A4}, {0x100000A0, 0x100000A0},
    {0x10000144, 0x10000146}, {0x100000B1, 0x100000B3}, {0x100000BC, 0x100000BC},
    {0x100000BE, 0x100000BE}, {0x100000C0, 0x100000C1}, {0x100000C3, 0x100000C3},
    {0x100000C9, 0x100000CA}, {0x100000D3, 0x100000D3}, {0x100000D8, 0x100000D8},
    {0x100000DF, 0x100000E0}, {0x100000F2, 0x100000F2}, {0x100000F4, 0x100000F4},
    {0x100000FB, 0x10000101}, {0x10000107, 0x10000107}, {0x10000106, 0x10000106},
    {0x10000108, 0x10000108}, {0x1000010A, 0x1000010A}, {0x10000104, 0x10000105},
    {0x100000E1, 0x100000E1}, {0x100000EF, 0x100000EF}, OBSERVER_SWITCH,
    {0x10000116, 0x10000117}, {0x1000011C, 0x1000011D}, {0x10000121, 0x10000121},
    {0x10000128, 0x10000128}, {0x1000012B, 0x1000012B}, {0x1000012D, 0x1000012E},
    {0x10000135, 0x10000135}, {0x10000138, 0x10000138}, {0x1000013F, 0x1000013F},
    {0x10000141, 0x10000141}, {0x100000F7, 0x100000F7}, {0x10000149, 0x10000149},
    {0x10000150, 0x10000154}, {0x10000158, 0x10000158}, {0x10000160, 0x10000160},
    {0x1000016A, 0x1000016B}, {0x10000169, 0x10000169}, {0x10000185, 0x10000185},
    {0x10000187, 0x10000187}, {0x1000018D, 0x1000018D}, {0x10000190, 0x10000193},
    {0x10000196, 0x10000199}, {0x1000019B, 0x1000019B}, {0x1000019D, 0x100001A1},
    {0x100001A3, 0x100001A3}, {0x100001A8, 0x100001A8}, {0x100001AA, 0x100001AA},
    {0x100001AD, 0x100001AD}, {0x100001AF, 0x100001AF}, {0x100001B9, 0x100001B9},
    {0x100001B4, 0x100001B8},
};
constexpr uint32_t SUBSCRIBED_OBSERVER = UI_MSG_PARTY_FLAG8;
constexpr uint32_t SUBSCRIBED_PLAYER = UI_MSG_PARTY_OWN_PARTY;
// These frame messages are registered along with the events but are not in OWN_EVENTS, so
// GmViewEventsOnMsg answers false for them and leaves them to its caller.
constexpr uint32_t FRAME_BROADCASTS[] = {FRAME_MSG_TICK, FRAME_MSG_UPDATE, FRAME_MSG_RENDER_ALL,
                                         FRAME_MSG_KEY_REMAP};

// Every event this routing takes: the handled ones, then those subscribed but ignored.
constexpr uint32_t OWN_EVENTS[] = {
    // Texts and chat.
    UI_MSG_ACCOUNT_FEATURE,
    UI_MSG_CHAR_SERVER_MESSAGE,
    UI_MSG_CHAR_HERO_ACTIVATE,
    UI_MSG_CHAR_HERO_AI_MODE,
    UI_MSG_CHAR_CHAT_AGENT,
    UI_MSG_CHAR_CHAT_PLAYER,
    UI_MSG_GUILD_INVITATION_ADD,
    UI_MSG_PARTY_NOTICE,
    UI_MSG_PARTY_SEARCH_REQUEST_IN,
    UI_MSG_CHAR_QUEST_ADDED,
    GM_EVENT_EXAMINE_TOGGLE,
    UI_MSG_FRIEND_CHANGE,
    UI_MSG_GUILD_MEMBER_UPDATE,
    UI_MSG_CHAT_LINE,
    GM_EVENT_SKILL_ECHO_FIRST,
    GM_EVENT_SKILL_ECHO_FIRST + 1,
    GM_EVENT_SKILL_ECHO_FIRST + 2,
    GM_EVENT_SKILL_ECHO_FIRST + 3,
    AV_MSG_SKILL_USED,
    // Agents and their texts.
    AV_MSG_CHAR_VIEW_CREATED,
    AV_MSG_STATUS_CHANGED,
    AV_MSG_TEXT,
    AV_MSG_NUMBER,
    AV_MSG_FLOAT_TEXT,
    GM_EVENT_TEXT_REMOVED,
    GM_EVENT_NUMBER_REMOVED,
    GM_EVENT_FLOAT_TEXT_REMOVED,
    UI_MSG_CHAR_SPEECH,
    GM_EVENT_SPEECH_REMOVED,
    AV_MSG_LABEL_CREATED,
    AV_MSG_LABEL_REMOVED,
    AV_MSG_LABEL_CHANGED,
    UI_MSG_MISSION_NOTICE,
    UI_MSG_GUILD_JOINED,
    UI_MSG_GUILD_LEFT,
    // Camera.
    AV_MSG_CHAR_VIEW_REMOVED,
    AV_MSG_FOCUS_CHANGED,
    AV_MSG_MARKER_SHOWN,
    UI_MSG_CHAR_BUFF_TARGET_ADD,
    UI_MSG_CHAR_BUFF_TARGET_REMOVE,
    UI_MSG_CINEMATIC_GET_CAMERA,
    UI_MSG_CAMERA_EFFECT,
    UI_MSG_CAMERA_EFFECT_2,
    UI_MSG_CHAR_VALUE_TRIPLE,
    UI_MSG_CHAR_VALUE_POS,
    GM_EVENT_CAMERA_FOCUS_BEGIN,
    AV_MSG_FOCUS_RISEN,
    // Selection.
    AV_MSG_SELECTION_CHANGED,
    UI_MSG_CHAR_STOPPED,
    GM_MSG_SELECT_AGENT,
    PT_MSG_GAME_SELECT,
    GM_EVENT_HOVER_SUPPLIED,
    GM_EVENT_ACTIONS_SUPPRESSED,
    // Visibility, post-processing and the rest.
    UI_MSG_CINEMATIC_BEGIN,
    UI_MSG_CINEMATIC_END,
    UI_MSG_CHAR_PROGRESS,
    GM_EVENT_ANIM_REPORT,
    AV_MSG_UNSEEN_DAMAGE,
    UI_MSG_CHAR_CONTROLLED,
    UI_MSG_MISSION_PLAYER_FLAGS,
    UI_MSG_CHAR_ATTRIB_REMOVED,
    UI_MSG_CHAR_ATTRIB,
    PREF_MSG_FLAG_CHANGED,
    UI_MSG_MISSION_DISTRICT,
    UI_MSG_HINT,
    UI_MSG_HINT_CLOSE,
    GM_EVENT_NOTIFY_TEXT,
    UI_MSG_HERO_UNLOCKED,
    UI_MSG_PVP_UNLOCKED,
    UI_MSG_CHAR_MISSION_BIT5,
    UI_MSG_SKILL_UNLOCKED,
    UI_MSG_CHAR_SCORE_TEXT,
    // Ignored.
    UI_MSG_MISSION_CLOCK_REMOVED,
    UI_MSG_MISSION_CLOCK,
    UI_MSG_GADGET_TEXT,
    ITEM_EVENT_356,
    ITEM_EVENT_364,
    UI_MSG_PARTY_STATUS_TEXT,
    PT_MSG_WINDOW_REQUEST,
};

// ---- The real neighbours.

void RealCamAddEffect(uint32_t skill, uint32_t value, uint32_t key) {
    GmCamAddEffect(GmCamEffect{skill, value, key});
}
void RealSetNearLabelFilter(uint32_t mask) {
    AvSetNearLabelFilter(mask);
}
void RealSetManagerOption(uint32_t value) {
    AvSetManagerOption(value);
}
void RealSetAutoTargetPrimary(bool on) {
    AvSetAutoTargetPrimary(on);
}
void RealSetAutoTargetNearest(bool on) {
    AvSetAutoTargetNearest(on);
}
// Answers 0 for a mission or word outside the tables. Flag tests on that 0 fail, so without a
// known mission a map is neither scripted nor barred from adverts by its flags.
uint32_t RealMissionWord(unsigned word) {
    const uint32_t mission = MissionCliGetMissionId();
    if (mission >= MISSIONS || word >= CONST_MISSION_WORDS)
        return 0;
    return ConstMissionGetClientData(mission)->words[word];
}
const char16_t* RealOwnPlainName() {
    return CharCliPlayerGetPlainName(MissionCliGetPlayerId());
}
const uint32_t* RealPlayerGetRecord(uint32_t player) {
    const CharCliAppearance* record = CharCliGetPlayer(player);
    return record ? record->words : nullptr;
}
// The pointer leads into the quest's own record and holds no longer than that record and its name
// stay unchanged. OnQuestAdded encodes the name within the same call and does not store the
// pointer.
const char16_t* RealQuestGetName(uint32_t quest) {
    const CharCliQuest* found = CharCliQuestFind(quest);
    return found ? found->name.c_str() : nullptr;
}
const char16_t* RealPartySearchGetName(uint32_t searchId) {
    const PartyCliSearchEntry* entry = PartyCliGetSearchEntry(searchId);
    return entry ? entry->name : nullptr;
}
// 0 stands for a skill outside the table; OnSkillEcho relies on it to drop the echo.
uint32_t RealSkillNameText(uint32_t skill) {
    return skill < SKILLS ? ConstSkillGet(skill)->words[CONST_SKILL_WORD_NAME] : 0;
}
void RealBroadcast(uint32_t msgId, const void* record) {
    FrameBroadcastMsg(msgId, record, nullptr);
}
void RealPlaySound(uint32_t fileId, uint32_t flags) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    // Nothing here controls the sound again: its handle goes at once, the sound plays on.
    HandleCloseIfOpen(SndPlay(path, flags));
}
bool RealPostAvailable() {
    return PostProcIsAvailable();
}
void RealPostSetParams(float amplitude, float frequency, float speed) {
    PostProcSetEffectParams(amplitude, frequency, speed);
}

// Every outside call that the handlers make through Env() goes through this table, so a test can
// put its own in place. The initialisers must follow the order of the members, and a member left
// out becomes a null function pointer that fails at its first call. The Real wrappers adapt calls
// whose arguments or results do not fit the table as they are.
const GmViewEventEnv REAL_ENV = {
    .camSetAgent = GmCamSetAgent,
    .camSetMarker = GmCamSetMarker,
    .camOnAgentRemoved = GmCamOnAgentRemoved,
    .camAddEffect = RealCamAddEffect,
    .camRemoveEffect = GmCamRemoveEffect,
    .camGetView = GmCamGetView,
    .camSetShake = GmCamSetShake,
    .camStartSplineShake = GmCamStartSplineShake,
    .camSetMode = GmCamSetMode,
    .camSetTarget = GmCamSetTarget,
    .camNoteSelectClick = GmCamNoteSelectClick,
    .camSetInvertY = GmCamSetInvertY,
    .avValidate = AvValidate,
    .avGetPosition = AvGetPosition,
    .avGetFocusAgent = AvGetFocusAgent,
    .avGetTarget = AvGetTarget,
    .avCharGetPlayerId = AvCharGetPlayerId,
    .avCharGetAllegiance = AvCharGetAllegiance,
    .avSetTarget = AvSetTarget,
    .avSetHoverAgent = AvSetHover,
    .avHideInterfaceBegin = AvHideInterfaceBegin,
    .avHideInterfaceEnd = AvHideInterfaceEnd,
    .avSetNearLabelFilter = RealSetNearLabelFilter,
    .avSetAutoTargetPrimary = RealSetAutoTargetPrimary,
    .avSetAutoTargetNearest = RealSetAutoTargetNearest,
    .avSetManagerOption = RealSetManagerOption,
    .mapKind = MissionCliGetMap,
    .missionWord = RealMissionWord,
    .isObserver = MissionCliIsObserver,
    .isGameMaster = MissionCliIsGameMaster,
    .ownPlayerId = MissionCliGetPlayerId,
    .controlledAgent = CharCliAgentGetControlled,
    .ownPlainName = RealOwnPlainName,
    .playerGetAgent = CharCliPlayerGetAgentId,
    .playerGetRecord = RealPlayerGetRecord,
    .agentGetName = CharCliAgentGetName,
    .questGetName = RealQuestGetName,
    .partySearchGetName = RealPartySearchGetName,
    .skillNameText = RealSkillNameText,
    .featureAvailable = UiAccountFeatureGetAvailable,
    .featureNameText = UiAccountFeatureGetNameText,
    .prefFlag = PrefGetFlag,
    .post = CommCliPostCodedText,
    .broadcast = RealBroadcast,
    .sendChatLine = CommCliSendChatLine,
    .playSound = RealPlaySound,
    .postAvailable = RealPostAvailable,
    .postFadeIn = PostProcFadeIn,
    .postFadeOut = PostProcFadeOut,
    .postSetRange = PostProcSetEffectRange,
    .postSetTint = PostProcSetEffectTint,
    .postSetParams = RealPostSetParams,
    .labelCreate = [](uint32_t parent, uint32_t code,
                      const void* request) { GmLabelCreate(parent, code, request); },
    .labelShowMapName = GmLabelShowMapName,
    .labelFadeAll = GmLabelFadeAll,
};

// Shared by all handlers and read anew at each Env() call. It has no locking, so
// GmViewEventsSetEnvForTest must not swap it while an event is being handled.
const GmViewEventEnv* s_env = &REAL_ENV;

const GmViewEventEnv& Env() {
    return *s_env;
}

// ---- Shared steps.

GmViewState& View() {
    return GmViewGetState();
}

bool ViewEventsObserving() {
    return Env().isObserver();
}

uint32_t MissionFlags() {
    return Env().missionWord(CONST_MISSION_WORD_FLAGS);
}

// Game maps of scripted missions keep their speech off the agents' heads.
bool ScriptedGameMap() {
    // Both conditions must hold: an outpost with the scripted flag still shows speech over the
    // heads.
    return Env().mapKind() == MISSION_MAP_GAME && (MissionFlags() & MISSION_FLAG_SCRIPTED);
}

// The code is used as an index without a range check, so pass the view's own control codes, never
// a number taken from a record.
bool HiddenByPlayer(uint32_t code) {
    return (View().hiddenBits[code] & HIDDEN_BY_PLAYER) != 0;
}

// An unchecked cast: the message id alone decides the type, so each case in the dispatch groups
// must name the record that its message really carries.
template <typename T> const T* Record(const void* arg) {
    return static_cast<const T*>(arg);
}

// Some messages carry a number in the pointer itself instead of pointing at a record. A null
// pointer is then the plain value 0, which is why NeedsRecord lets these messages through without
// one.
uint32_t ByValue(const void* arg) {
    return uint32_t(reinterpret_cast<uintptr_t>(arg));
}

// A ranged child for an agent or code from a record; 0 (and a log line) when the code would
// leave its range.
uint32_t RangedCode(uint32_t base, uint32_t code) {
    // Code 0xFFFFFF is the last to pass. 0x1000000 would land in the range of another base and
    // make the view touch an unrelated child, so it turns into 0, which callers take as nothing to
    // do.
    if (code >= RANGE_SPAN) {
        LogMsgOnceA(2, __FILE__, __LINE__, "Game view: code %u past the range of base 0x%x", code,
                    base);
        return 0;
    }
    return GmViewRangeCode(base, code);
}

// The post call takes coded texts, so plain words are wrapped as the one parameter of a text that
// consists of that parameter.
void PostLiteral(uint32_t channel, const char16_t* literal) {
    Env().post(channel, TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, literal, 0));
}

// The record's address is the creation parameter of the new child. GmViewShowPartyAdvert passes a
// local and GmViewShowMonolog is often given a temporary, so proc must take what it needs while
// FrameCreate runs and must not keep the pointer. Returns 0 when no child was made.
uint32_t CreateAgentText(uint32_t frame, uint32_t code, uint32_t style, FrameProc proc,
                         const void* record) {
    const uint32_t child =
        FrameCreate(frame, style, code, proc, reinterpret_cast<uintptr_t>(record), nullptr);
    if (child)
        FrameSetDepth(child, AGENT_TEXT_DEPTH);
    return child;
}

void ShowLocationLabels(uint32_t frame) {
    Env().labelShowMapName(frame);
}

// Hands a description of the item to the queue, which is asked to make the child with proc. Both
// the item and often the record live on the caller's stack, so they are good for the length of
// this call. The key lets a later message find or remove the item, as the hints do; items that
// nobody looks up pass 0.
void QueueItem(uint32_t queue, uint32_t style, uint32_t key, FrameProc proc, const void* record) {
    const UiPlacementItem item = {style, key, proc, reinterpret_cast<uintptr_t>(record)};
    uint32_t made = 0;
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_ADD, &item, &made);
}

// ---- Texts and chat.

void OnAccountFeature(const uint32_t* words) {
    // The number goes through two steps: the feature gives its kind, and the kind gives both the
    // count still available and the name for the notice. The first check guards the feature table,
    // the second the kinds.
    const uint32_t feature = words[0];
    if (feature >= VIEW_EVENTS_ACCOUNT_FEATURES) {
        LogMsgOnceA(2, __FILE__, __LINE__, "Game view: account feature %u past the table", feature);
        return;
    }
    const uint32_t kind = UiAccountFeatureGetKind(feature);
    if (kind >= ACCOUNT_UNLOCK_TYPES)
        return;
    const uint32_t count = Env().featureAvailable(kind);
    if (!count)
        return;
    Env().post(CHANNEL_NOTICE,
               TextEncodeParams(TEXT_FEATURE_AVAILABLE, TEXT_PARAM_NUM1, count, TEXT_PARAM_CODED1,
                                TextEncode(Env().featureNameText(kind)), 0));
}

// A line for a queue nobody sees goes to the chat: the player hid it, or an observer has none.
void OnNpcDialogue(uint32_t frame, const CharCliServerMessageEvent* event) {
    // A nonzero kind uses the first queue with style 0, a zero kind the second queue with its own
    // style; the same test below must keep agreeing with this one.
    const uint32_t code = event->kind ? GM_CONTROL_NPC_DIALOGUE_1 : GM_CONTROL_NPC_DIALOGUE_2;
    const uint32_t queue = FrameGetChild(frame, code);
    if (!queue)
        LogMsgOnceA(2, __FILE__, __LINE__, "Game view: no speech queue %u, speech goes to chat",
                    code);
    if (HiddenByPlayer(code) || !queue) {
        // CHANNEL_SPEECH and the closing 0 are what OnChatAgent accepts, so when this broadcast
        // comes back to the view the line also appears over the agent's head, except on a scripted
        // game map.
        const CharCliChatAgentEvent chat = {event->agent, event->text, event->name, CHANNEL_SPEECH,
                                            0};
        Env().broadcast(UI_MSG_CHAR_CHAT_AGENT, &chat);
        return;
    }
    QueueItem(queue, event->kind ? 0 : NPC_LINE_STYLE_SECOND, event->agent, GmAgentDialogueProc,
              event);
}

// The attribute reminder is called for each activated hero. The extra notice is for hero 16 on
// scripted missions and nests one coded text, the note, as a parameter inside the other.
void OnHeroActivated(const CharCliHero* hero) {
    GmViewHeroAttributeReminder(hero->hero, hero->agent);
    if (hero->hero == HERO_GUIDE && (MissionFlags() & MISSION_FLAG_SCRIPTED))
        Env().post(CHANNEL_NOTICE, TextEncodeParams(TEXT_HERO_16_REMINDER, TEXT_PARAM_CODED1,
                                                    TextEncode(TEXT_HERO_16_NOTE), 0));
}

void OnHeroAiMode(const CharCliHero* hero) {
    // The text id is found by adding the mode to the first id: mode 2 gives 56359 + 2 = 56361. A
    // mode of 3 or more would pick an unrelated text, so it stops here.
    if (hero->aiMode >= HERO_AI_MODES) {
        LogMsgOnceA(2, __FILE__, __LINE__, "Game view: hero behaviour %u unknown", hero->aiMode);
        return;
    }
    GmViewAgentSay(hero->hero, hero->agent, TextEncode(TEXT_AI_MODE_FIRST + hero->aiMode));
}

// Shows what an agent says as a monologue of 3000 ms over its head. Lines on other channels, lines
// without text and those with a nonzero zero field pass by without a log, since they are ordinary
// traffic and not broken records.
void OnChatAgent(uint32_t frame, const CharCliChatAgentEvent* event) {
    if (event->zero || !event->codedText)
        return;
    if (event->channel != CHANNEL_ALL && event->channel != CHANNEL_SPEECH)
        return;
    if (ScriptedGameMap())
        return;
    GmViewShowMonolog(frame, {event->agent, event->codedText, MONOLOG_MS, 0});
}

// Works like OnChatAgent but also takes the team channel, and has to turn the player into an agent
// first. A player without an agent gives 0 and shows nothing. The last value of the record is 1
// here and 0 for agents.
void OnChatPlayer(uint32_t frame, const CharCliChatPlayerEvent* event) {
    if (!event->codedText)
        return;
    if (event->channel != CHANNEL_ALL && event->channel != CHANNEL_TEAM &&
        event->channel != CHANNEL_SPEECH)
        return;
    if (ScriptedGameMap())
        return;
    const uint32_t agent = Env().playerGetAgent(event->player);
    if (agent)
        GmViewShowMonolog(frame, {agent, event->codedText, MONOLOG_MS, 1});
}

// Guild and tag names are the players' own: they enter the marked-up chat as literals.
void OnGuildInvitation(const uintptr_t* words) {
    // The first word is itself a pointer, so this record is read in pointer-sized words; reading
    // it as 32-bit words would cut the pointer in half on a 64-bit build.
    const GuildCliInvitation* invitation = reinterpret_cast<const GuildCliInvitation*>(words[0]);
    ASSERTMSG(invitation, "msg.data");
    // The encoded parameters point into these two strings, which is why they are locals of the
    // whole function: they must stay alive until the line has been posted at the end.
    const std::u16string name = UiMarkupLiteral(invitation->guildName);
    const std::u16string text = UiMarkupLiteral(invitation->tag);
    const char16_t* line = nullptr;
    // The alliance text takes the guild's name alone. The other two take the tag as the first
    // parameter and the name as the second, and swapping them would compile and show the wrong way
    // round.
    switch (invitation->kind) {
    case GUILD_INVITATION_ALLIANCE:
        line = TextEncodeParams(TEXT_GUILD_ALLIANCE, TEXT_PARAM_STR1, name.c_str(), 0);
        break;
    case VIEW_EVENTS_GUILD_INVITATION_GUILD:
        line = TextEncodeParams(TEXT_GUILD_INVITED, TEXT_PARAM_STR1, text.c_str(),
                                TEXT_PARAM_STR1 + 1, name.c_str(), 0);
        break;
    case GUILD_INVITATION_CAPE:
        line = TextEncodeParams(TEXT_GUILD_CAPE, TEXT_PARAM_STR1, text.c_str(), TEXT_PARAM_STR1 + 1,
                                name.c_str(), 0);
        break;
    default:
        return;
    }
    Env().post(CHANNEL_NOTICE, line);
}

// The text arrives already coded and is posted as it is; a notice without text is skipped.
void OnPartyNotice(const PartyCliCodeEvent* event) {
    if (event->codedText)
        Env().post(CHANNEL_PARTY_NOTICE, event->codedText);
}

void OnPartySearchRequest(const uint32_t* words) {
    const char16_t* name = Env().partySearchGetName(words[0]);
    if (!name) {
        LogMsgOnceA(2, __FILE__, __LINE__, "Game view: no party-search entry %u", words[0]);
        return;
    }
    const std::u16string literal = UiMarkupLiteral(name);
    Env().post(CHANNEL_NOTICE,
               TextEncodeParams(TEXT_PARTY_SEARCH_REQUEST, TEXT_PARAM_STR1, literal.c_str(), 0));
}

// Looks the quest up by id, because the event's name is taken from the client's quest list. A
// quest that is unknown or has no name yet is passed over without a log, while a name that is not
// valid coded text is logged.
void OnQuestAdded(const CharCliQuestEvent* event) {
    const char16_t* name = Env().questGetName(event->id);
    if (!name || !name[0])
        return;
    // The name is put inside another coded text, so a broken one would spoil the whole line; it
    // has to be checked before it is encoded.
    if (!TextValidateCoded(name)) {
        LogMsgOnceA(2, __FILE__, __LINE__, "Game view: quest %u has a broken name", event->id);
        return;
    }
    // The event is broadcast rather than queued directly, and OnNotifyText picks it up if the view
    // has the queue. The record is a local, so listeners may use it during the broadcast but not
    // after it.
    const GmNotifyTextEvent notify = {
        TextEncodeParams(TEXT_QUEST_ADDED, TEXT_PARAM_CODED1, name, 0)};
    Env().broadcast(GM_EVENT_NOTIFY_TEXT, &notify);
}

// Game masters alone can switch this mode. While it is on, OnTargetChanged sends an examine
// command for each new target and checks the game master right again at that moment.
void OnExamineToggle() {
    if (!Env().isGameMaster())
        return;
    // The flag is flipped first, so the message below reads the new state.
    View().flags ^= GM_VIEW_EXAMINE;
    PostLiteral(CHANNEL_NOTICE, View().flags & GM_VIEW_EXAMINE ? u"Examine mode enabled."
                                                               : u"Examine mode disabled.");
}

// The record holds the friend's status now; the event, the one before.
void OnFriendChange(const FriendChangeEvent* event) {
    ASSERTMSG(event->record, "msg.data");
    const FriendRecord* record = event->record;
    if (record->category != FRIEND_CATEGORY_FRIEND)
        return;
    // A notice needs a real crossing between offline and online. Status 0 to 1 announces the
    // friend as online; 0 to 4 says nothing, as the new status is unknown; 4 to 1 says nothing
    // either, as the friend was not offline before; 4 to 0 announces the friend as offline.
    const uint32_t now = record->status, before = event->previousStatus;
    if (now == FRIEND_STATUS_OFFLINE && before != FRIEND_STATUS_OFFLINE)
        PersonNoticeFriendOffline(record->friendName, record->characterName);
    else if (now != FRIEND_STATUS_OFFLINE && now != FRIEND_STATUS_UNKNOWN &&
             before == FRIEND_STATUS_OFFLINE)
        PersonNoticeFriendOnline(record->friendName, record->characterName);
}

// {member, previous time, previous status}: the member record holds the status now.
void OnGuildMemberUpdate(const uintptr_t* words) {
    const GuildCliMember* member = reinterpret_cast<const GuildCliMember*>(words[0]);
    ASSERTMSG(member, "msg.data");
    // The player is a guild member too, and this keeps the player's own coming and going from
    // being announced. The names are compared by content, not by pointer.
    const char16_t* own = Env().ownPlainName();
    if (own && std::u16string(own) == member->memberName)
        return;
    // Zero is offline and any other value online, so a change from 1 to 2 gives no notice.
    const uint32_t now = member->valueC, before = uint32_t(words[2]);
    if (!now && before)
        PersonNoticeGuildMemberOffline(member->memberName);
    else if (now && !before)
        PersonNoticeGuildMemberOnline(member->memberName);
}

// Shows one error line at a time, with a sound, in a popup child of the view, and starts the timer
// that limits its stay. The caller has to pass valid coded text; OnChatLine checks this before it
// calls.
void OnErrorLine(uint32_t frame, const char16_t* codedText) {
    // The old line goes together with its timer. Both lines use the same timer id, so a timer left
    // running could cut the new line's 1.5 seconds short.
    if (const uint32_t old = FrameGetChild(frame, GM_CONTROL_ERROR_TEXT)) {
        FrameDestroy(old);
        FrameKillTimer(frame, ERROR_TIMER);
    }
    const uint32_t line =
        FrameCreate(frame, ERROR_STYLE, GM_CONTROL_ERROR_TEXT, CtlTextProc, 0, u"TxtError");
    if (!line)
        return;
    CtlTextSetText(line, codedText);
    FrameSetTextStyle(line, ERROR_TEXT_STYLE);
    CtlTextSetColor(line, &ERROR_COLOR);
    FrameSendMsg(line, CTLTEXT_MSG_SET_FLAGS,
                 reinterpret_cast<const void*>(uintptr_t(ERROR_TEXT_FLAGS)), nullptr);
    FrameSetDepth(line, 1);
    FrameSetTimer(frame, ERROR_TIMER, ERROR_SECONDS);
    Env().playSound(SOUND_ERROR, 0);
    // The form is applied once the child exists, since it can place just the children that are
    // there.
    FrameApplyForm(frame, u"GmView-Popup");
}

// Takes the error lines out of the chat traffic and leaves other kinds alone. The echo that
// OnSkillEcho broadcasts arrives here as well and falls through at this first test, because its
// kind is 5 and not 7.
void OnChatLine(uint32_t frame, const CharCliChatLine* line) {
    if (line->commType != CHAT_KIND_ERROR || !line->codedText)
        return;
    if (!TextValidateCoded(line->codedText)) {
        LogMsgOnceA(2, __FILE__, __LINE__, "Game view: an error line that is not a text");
        return;
    }
    OnErrorLine(frame, line->codedText);
}

constexpr const char16_t* SKILL_ECHO_VERBS[] = {
    u" canceled ", u" executed ", u" used ", u" was interrupted while using ", u" is warming up "};

// The record is the agent followed by the skill, and the message picks the verb by its distance
// from the first echo message: the first plus 2 gives the third verb, " used ". The distance must
// stay between 0 and 4, so the range tested in OnTextEvent and the list of verbs have to be
// changed together.
void OnSkillEcho(uint32_t msgId, const uint32_t* words) {
    const uint32_t agent = words[0], skill = words[1];
    const uint32_t nameText = Env().skillNameText(skill);
    if (!nameText) {
        LogMsgOnceA(2, __FILE__, __LINE__, "Game view: no skill %u to echo", skill);
        return;
    }
    // The line is joined from three coded pieces: the agent's name, the verb as a literal and the
    // skill's name. The verbs carry their own spaces on both sides, as the joining adds none.
    const char16_t* line =
        TextConcatCoded(Env().agentGetName(agent),
                        TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1,
                                         SKILL_ECHO_VERBS[msgId - GM_EVENT_SKILL_ECHO_FIRST], 0));
    line = TextConcatCoded(line, TextEncode(nameText));
    const CharCliChatLine echo = {CHAT_KIND_SKILL_ECHO, line};
    Env().broadcast(UI_MSG_CHAT_LINE, &echo);
}

// ---- Agents and their texts.

void OnAgentStatus(uint32_t frame, const uint32_t* words, const void* arg) {
    // Status changes matter to the name text when the top bit of the third word is set; the rest
    // are dropped before any child is looked up.
    if (!(words[2] & 0x80000000u))
        return;
    const uint32_t code = RangedCode(GM_CONTROL_RANGE_NAME, words[0]);
    if (const uint32_t name = code ? FrameGetChild(frame, code) : 0)
        FrameSendMsg(name, AV_MSG_STATUS_CHANGED, arg, nullptr);
}

// Earlier floaters of the same agent are not removed, so several children can share one code. That
// is why a removal goes through GmViewDestroyAll instead of destroying a single child.
void OnFloater(uint32_t frame, FrameProc proc, const void* arg) {
    const uint32_t code = RangedCode(GM_CONTROL_RANGE_FLOATER, *Record<uint32_t>(arg));
    if (code)
        CreateAgentText(frame, code, 0, proc, arg);
}

// The code comes in the pointer itself. The three kinds of floater share one range, so a removal
// of any of those kinds takes down all the floaters under that code.
void OnRangeRemoved(uint32_t frame, uint32_t base, const void* arg) {
    const uint32_t code = RangedCode(base, ByValue(arg));
    if (code)
        GmViewDestroyAll(frame, code);
}

// The first word of the record is the agent whose range code the name gets. Unlike the floaters
// and monologues, this child is created directly and is not given AGENT_TEXT_DEPTH.
void OnLabelCreated(uint32_t frame, const void* arg) {
    const uint32_t code = RangedCode(GM_CONTROL_RANGE_NAME, *Record<uint32_t>(arg));
    if (code)
        FrameCreate(frame, VIEW_EVENTS_NAME_TEXT_STYLE, code, AtNameProc,
                    reinterpret_cast<uintptr_t>(arg), nullptr);
}

void OnLabelChanged(uint32_t frame, const void* arg) {
    const uint32_t code = RangedCode(GM_CONTROL_RANGE_NAME, *Record<uint32_t>(arg));
    if (const uint32_t name = code ? FrameGetChild(frame, code) : 0)
        FrameSendMsg(name, GM_EVENT_NAME_REFRESH, arg, nullptr);
}

// The first guild change after the labels were suppressed lifts the suppression, and later ones
// return at once. If the view is still in its hidden start, the map name is left to
// OnShowInterface, which shows it when the interface first appears; the two functions must keep
// dividing this work so that one of them shows it.
void OnGuildChanged(uint32_t frame) {
    GmViewState& view = View();
    if (!(view.flags & GM_VIEW_LABELS_SUPPRESSED))
        return;
    view.flags &= ~GM_VIEW_LABELS_SUPPRESSED;
    if (!(view.flags & GM_VIEW_STARTED_HIDDEN))
        ShowLocationLabels(frame);
}

// ---- Camera.

float Distance(const float a[3], const float b[3], unsigned dims) {
    // The number of dimensions is the caller's: 3 counts height, 2 measures on the ground plane.
    float sum = 0;
    for (unsigned i = 0; i < dims; ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum);
}

// A shake's numbers come from the server: one that is not a number would spread through the
// camera into the view.
bool Finite(const float* values, unsigned count) {
    // Stops at the first bad value. Callers run this before they ask for any position, so a bad
    // record has no effect at all.
    for (unsigned i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) {
            LogMsgOnceA(2, __FILE__, __LINE__, "Game view: a camera shake that is not a number");
            return false;
        }
    return true;
}

// The amplitude shrinks linearly with distance. Amplitude 2 at 500 units leaves 2 - 500 * 0.0032 =
// 0.4; at 625 units nothing is left and the camera is not called, so a running shake is not
// replaced by an empty one.
void ShakeAt(float amplitude, float seconds, float distance) {
    const float left = amplitude - distance * SHAKE_FALLOFF;
    if (left > 0)
        Env().camSetShake(left, seconds);
}

// The shake starts at the agent named by the event and is weakened by its distance from the agent
// in focus. Both must be valid before their positions are read, since either may have left the
// view by the time the event arrives. The event's a is the amplitude and b the seconds.
void OnShakeNearAgent(const CharCliValueTripleEvent* event) {
    const float values[2] = {event->a, event->b};
    if (!Finite(values, 2))
        return;
    const uint32_t focus = Env().avGetFocusAgent();
    if (!Env().avValidate(focus) || !Env().avValidate(event->value))
        return;
    float from[3], to[3];
    Env().avGetPosition(focus, from);
    Env().avGetPosition(event->value, to);
    ShakeAt(event->a, event->b, Distance(from, to, 3));
}

void OnShakeNearPoint(const CharCliValuePosEvent* event) {
    const float values[4] = {event->a, event->b, event->x, event->y};
    if (!Finite(values, 4))
        return;
    const uint32_t focus = Env().avGetFocusAgent();
    if (!Env().avValidate(focus))
        return;
    float from[3];
    Env().avGetPosition(focus, from);
    // The event gives no height, so the third value is a filler and the distance is taken in two
    // dimensions. Counting it would weaken the shake by however high the focus agent stands.
    const float point[3] = {event->x, event->y, 0};
    ShakeAt(event->a, event->b, Distance(from, point, 2));
}

// Buffs on other agents do not touch the camera. The buff's own id is the third argument, the key
// under which the effect is kept, so a removal needs to carry just that number.
void OnBuffAdded(const CharCliBuffEvent* event) {
    if (!event->record || event->agent != Env().controlledAgent())
        return;
    const CharCliBuffTarget* buff = static_cast<const CharCliBuffTarget*>(event->record);
    Env().camAddEffect(buff->skill, buff->value, buff->buff);
}

// A query fills three outputs of the caller, and with one of them missing none is written. The
// caller's values then stay as they were.
void OnCameraQuery(const CineCliCameraQuery* query) {
    if (!query->position || !query->lookAt || !query->fov)
        return;
    Env().camGetView(query->position, query->lookAt, query->fov);
}

// The orbit camera is for everyone, so it is set before the observer test; the darkening and the
// sound are for players. Setting the tint ahead of the fade keeps the effect from coming in with
// the colours of an earlier preset.
void OnFocusBegin() {
    Env().camSetMode(GM_CAM_REQUEST_ORBIT, 1);
    if (ViewEventsObserving())
        return;
    const uint8_t black[3] = {0, 0, 0};
    Env().postSetTint(FOCUS_TINT_STRENGTH, black, 1);
    Env().postFadeIn(FOCUS_FADE_IN_SECONDS);
    Env().playSound(SOUND_FOCUS_BEGIN, SOUND_FLAGS);
}

// Mirrors OnFocusBegin with the same observer test in the same place, so an observer who never got
// the fade does not get its end either. Autorun is stopped for both.
void OnFocusEnd() {
    Env().camSetMode(GM_CAM_REQUEST_ORBIT, 0);
    GmWalkStopAutorun();
    if (ViewEventsObserving())
        return;
    Env().postFadeOut(FOCUS_FADE_OUT_SECONDS);
    Env().playSound(SOUND_FOCUS_END, SOUND_FLAGS);
}

// ---- Interface visibility.

void OnHideInterface(uint32_t frame) {
    // Clearing the flag does not move anything by itself; the layout has to be invalidated so that
    // the view is arranged again without the raised score.
    GmViewState& view = View();
    if (view.flags & GM_VIEW_SCORE_RAISED) {
        view.flags &= ~GM_VIEW_SCORE_RAISED;
        FrameInvalidateLayout(frame);
    }
    Env().camSetMode(GM_CAM_REQUEST_CINEMATIC, 1);
    // With the message unregistered, no new speech is put over the heads while the interface is
    // hidden. OnShowInterface registers it again, so the two must stay a pair.
    FrameUnregisterMsg(frame, UI_MSG_CHAR_SPEECH);
    GmWalkStopAutorun();
    GmViewShowAll(frame, GM_SHOW_INTERFACE, false);
    Env().avHideInterfaceBegin();
    Env().labelFadeAll();
}

// Undoes OnHideInterface, and also finishes what a view that started hidden had to put off: making
// the labels and showing the map name.
void OnShowInterface(uint32_t frame) {
    GmViewState& view = View();
    Env().camSetMode(GM_CAM_REQUEST_CINEMATIC, 0);
    FrameRegisterMsg(frame, UI_MSG_CHAR_SPEECH);
    GmViewShowAll(frame, GM_SHOW_INTERFACE, true);
    // The flag makes this a one-time step, however many cinematics the view goes through.
    if (!(view.flags & GM_VIEW_LABELS_MADE)) {
        GmLabelCreateOnce(frame);
        view.flags |= GM_VIEW_LABELS_MADE;
    }
    Env().avHideInterfaceEnd();
    // The first showing uses up this flag, so the map name does not return after each cinematic.
    // If the labels are still suppressed, OnGuildChanged shows the name later, and it can do so
    // because the flag is already cleared here.
    if (view.flags & GM_VIEW_STARTED_HIDDEN) {
        view.flags &= ~GM_VIEW_STARTED_HIDDEN;
        if (!(view.flags & GM_VIEW_LABELS_SUPPRESSED))
            ShowLocationLabels(frame);
    }
}

// ---- Selection.

bool TradeRunning(uint32_t frame) {
    // The dialog itself is asked whether a trade is running, as an open dialog alone does not
    // prove it. Without a dialog the answer is no.
    const uint32_t trade = FrameGetChild(frame, TRADE_DIALOG_CODE);
    return trade && FrameSendMsg(trade, TRADE_DIALOG_MSG_RUNNING, nullptr, nullptr) != 0;
}

void UpdateTradeButton(uint32_t frame, uint32_t agent) {
    if (!FrameGetChild(frame, GM_CONTROL_TRADE_BUTTON))
        return;
    const uint32_t player = Env().avCharGetPlayerId(agent);
    // The button is for another player who is not of the other team. An agent that is not a player
    // has player id 0 and fails the first test. TradeRunning comes last because it sends a
    // message, which is needed just when the other tests have passed.
    const bool show = player && player != Env().ownPlayerId() &&
                      Env().avCharGetAllegiance(agent) != CHAR_ALLEGIANCE_OTHER_TEAM &&
                      !TradeRunning(frame);
    GmViewShowControl(frame, GM_CONTROL_TRADE_BUTTON, show, GM_SHOW_STATE);
}

// The agent's number goes into a chat command, so agent 1234 gives "/.examine 1234". The digits
// are plain ASCII, so each char can be widened to a char16_t without conversion.
void SendExamine(uint32_t agent) {
    const std::string digits = std::to_string(agent);
    const std::u16string line = u"/.examine " + std::u16string(digits.begin(), digits.end());
    Env().sendChatLine(line.c_str(), 0);
}

// The record must have at least six words. Word 0 is the new target, a nonzero word 1 makes it the
// hover agent as well and ends a pending hover, and a nonzero word 5 clears the camera's own
// target.
void OnTargetChanged(uint32_t frame, const uint32_t* words) {
    const uint32_t agent = words[0];
    UpdateTradeButton(frame, agent);
    if (words[1]) {
        View().flags &= ~GM_VIEW_HOVER_PENDING;
        Env().avSetHoverAgent(agent);
    }
    if (words[5])
        Env().camSetTarget(0);
    if ((View().flags & GM_VIEW_EXAMINE) && Env().isGameMaster())
        SendExamine(agent);
}

// Stopping closes the dialogs unless the current target is the agent stored as the vendor, so a
// player who stops with that agent as target keeps them open.
void OnCharStopped(uint32_t frame) {
    if (Env().avGetTarget() != View().vendorAgent)
        GmViewCloseNpcDialogs(frame);
    GmWalkSuspend();
}

// Both selection messages end here with the agent and the player already worked out. An invalid
// agent, for instance 0 for a player who is not in view, leaves the target alone, but the later
// steps still run with it. The flags decide about those steps: a click is noted for the camera,
// and the interaction follows unless the sender ruled it out.
void SelectAgent(uint32_t agent, uint32_t player, uint32_t flags) {
    if (Env().avValidate(agent))
        Env().avSetTarget(agent);
    if (!(View().flags & GM_VIEW_ACTIONS_SUPPRESSED))
        GmViewSelectPlayer(agent, player);
    if (flags & UiMsgGameSelect::FLAG_DUE_TO_CLICK)
        Env().camNoteSelectClick();
    if (!(flags & UiMsgGameSelect::FLAG_NO_INTERACT))
        GmViewSelectAgent(agent, false, flags);
}

// Agent 0 means that the sender no longer supplies a hover agent. It clears the flag and leaves
// the present hover agent as it is.
void OnHoverSupplied(uint32_t agent) {
    if (!agent) {
        View().flags &= ~GM_VIEW_HOVER_SUPPLIED;
        return;
    }
    View().flags |= GM_VIEW_HOVER_SUPPLIED;
    Env().avSetHoverAgent(agent);
}

// ---- Other events.

void OnAnimReport(uint32_t frame, const void* arg) {
    // The monitor is made by the first report and reused by the later ones. The report that
    // created it is sent to it as well, so the first one is not lost.
    uint32_t monitor = FrameGetChild(frame, GM_CONTROL_ANIM_MONITOR);
    if (!monitor) {
        monitor =
            FrameCreate(frame, 0, GM_CONTROL_ANIM_MONITOR, GmAnimMonitorProc, 0, u"AnimMonitor");
        FrameApplyForm(frame, u"GmView");
    }
    if (monitor)
        FrameSendMsg(monitor, GM_EVENT_ANIM_REPORT, arg, nullptr);
}

void OnOverlay(uint32_t frame, const void* arg) {
    const uint32_t overlay = FrameCreate(frame, OVERLAY_STYLE, GM_CONTROL_OVERLAY, GmOverlayProc,
                                         reinterpret_cast<uintptr_t>(arg), nullptr);
    ASSERTMSG(overlay, "overlay");
    FrameSetDepth(overlay, 1);
    FrameFade(overlay, 0.5f, 0, 0.25f, OVERLAY_FADE_FLAGS);
}

// The record is the preference's number and its new value. Some preferences are handed on to the
// camera, the walking or the agent view, others are kept as bits in the view's flags, and those
// nothing here follows are ignored.
void OnFlagPreference(const uint32_t* words) {
    GmViewState& view = View();
    const uint32_t value = words[1];
    auto setFlag = [&view](uint32_t flag, bool on) {
        view.flags = on ? view.flags | flag : view.flags & ~flag;
    };
    switch (words[0]) {
    case PREF_FLAG_MANAGER_OPTION:
        Env().avSetManagerOption(value);
        break;
    case PREF_FLAG_21:
        // Preferences 21 and 23 are stored the other way round: the bit is set when the preference
        // is off, so a clear bit means on.
        setFlag(GM_VIEW_PREF_21_OFF, value == 0);
        break;
    case PREF_FLAG_INVERT_MOUSE:
        Env().camSetInvertY(value != 0);
        break;
    case VIEW_EVENTS_PREF_FLAG_23:
        setFlag(GM_VIEW_PREF_23_OFF, value == 0);
        break;
    case PREF_FLAG_AUTO_TARGET_PRIMARY:
        Env().avSetAutoTargetPrimary(value != 0);
        break;
    case PREF_FLAG_AUTO_TARGET_NEAREST:
        Env().avSetAutoTargetNearest(value != 0);
        break;
    case PREF_FLAG_NEAR_LABELS:
        // The new value is not passed on, because the filter also depends on the map and on
        // observing; GmViewApplyNearFilter reads the preference again and works out the whole
        // mask.
        GmViewApplyNearFilter();
        break;
    case PREF_FLAG_DOUBLE_TAP:
        GmWalkSetDoubleTap(value != 0);
        break;
    case PREF_FLAG_ALLY_NAMES:
        setFlag(GM_VIEW_ALLY_NAMES, value != 0);
        // The filter call takes no arguments, so the new bit has to be in the view's flags before
        // it runs. The same order holds for the enemy names below.
        GmViewApplyNameFilter();
        break;
    case PREF_FLAG_ENEMY_NAMES:
        setFlag(GM_VIEW_ENEMY_NAMES, value != 0);
        GmViewApplyNameFilter();
        break;
    default:
        break;
    }
}

// An observer has no hint queue: hints are not the observer's.
uint32_t HintQueue(uint32_t frame) {
    // A queue the player hid and a queue that is missing both give 0, but the first is a choice
    // and is not logged.
    if (HiddenByPlayer(GM_CONTROL_HINT))
        return 0;
    const uint32_t queue = FrameGetChild(frame, GM_CONTROL_HINT);
    if (!queue)
        LogMsgOnceA(2, __FILE__, __LINE__, "Game view: no hint queue, hints are dropped");
    return queue;
}

void OnHint(uint32_t frame, const CharCliHintEvent* hint) {
    const uint32_t queue = HintQueue(frame);
    if (!queue)
        return;
    uint32_t queued = 0;
    // The server may send the same hint again while it is still in the queue. Asking for its id
    // first keeps it from being shown twice.
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_GET,
                 reinterpret_cast<const void*>(uintptr_t(hint->hintId)), &queued);
    if (!queued)
        QueueItem(queue, 0, hint->hintId, GmHintProc, hint);
}

void OnHintClose(uint32_t frame, const uint32_t* words) {
    if (const uint32_t queue = HintQueue(frame))
        FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_REMOVE,
                     reinterpret_cast<const void*>(uintptr_t(words[0])), nullptr);
}

void OnNotifyText(uint32_t frame, const void* arg) {
    // Key 0 will do, because nothing looks these texts up or removes them by key.
    if (const uint32_t queue = FrameGetChild(frame, GM_CONTROL_NOTIFY_TEXT))
        QueueItem(queue, 0, 0, GmNotifyTextProc, arg);
}

// An unlock naming nothing the tables know (the server's) queues nothing.
void OnUnlockBlurb(uint32_t frame, uint32_t kind, const void* arg) {
    const GmUnlock blurb = {kind, arg};
    // Checked before the queue is looked for, so that an unknown unlock does not leave an empty
    // queue behind.
    if (!GmUnlockIsValid(blurb))
        return;
    // The queue is made by the first valid unlock and found again by the later ones. Its
    // parameters and the blurb are locals, and the blurb itself points at the event's record, so
    // the procedures must take what they need during the calls.
    uint32_t queue = FrameGetChild(frame, GM_CONTROL_UNLOCK_BLURB);
    if (!queue) {
        const UiFrameQueueParams params = {1};
        queue = FrameCreate(frame, UNLOCK_BLURB_STYLE, GM_CONTROL_UNLOCK_BLURB, UiFrameQueueProc,
                            reinterpret_cast<uintptr_t>(&params), u"UnlockBlurb");
        FrameApplyForm(frame, u"GmView-Popup");
    }
    if (!queue)
        return;
    QueueItem(queue, 0, 0, GmUnlockBlurbProc, &blurb);
}

void OnDistrict(uint32_t frame, const void* arg) {
    if (const uint32_t district = FrameGetChild(frame, GM_CONTROL_DISTRICT))
        FrameSendMsg(district, DISTRICT_MSG_SHOW, arg, nullptr);
}

// The banner is made by the first score texts and kept for the view's life.
void OnScoreText(uint32_t frame, const void* arg) {
    // A banner that exists gets the record as an update. Otherwise the same record is its creation
    // parameter, so the first texts need no separate update.
    if (const uint32_t banner = FrameGetChild(frame, GM_CONTROL_SCORE_SUMMARY)) {
        FrameSendMsg(banner, SCORE_SUMMARY_MSG_UPDATE, arg, nullptr);
        return;
    }
    const uint32_t banner =
        FrameCreate(frame, FRAME_STYLE_PARENT_LAYOUT, GM_CONTROL_SCORE_SUMMARY, ScoreSummaryProc,
                    reinterpret_cast<uintptr_t>(arg), nullptr);
    if (banner)
        FrameSetDepth(banner, 3);
}

void OnAttributes(const CharCliAttribEvent* event) {
    // An event without an entry names no attribute, so there is nothing to tell the skill lists.
    if (event->entry)
        SkillListContextAttributeChanged(event->agent, event->entry->attribute);
}

// ---- Dispatch, one group at a time; each answers whether the id was its own.

bool NeedsRecord(uint32_t msgId) {
    // Listed here are the messages that carry a number in the pointer, where 0 is a proper value,
    // and those that carry nothing. All others count as needing a record, so a new message of
    // these kinds must be added or it will be logged and dropped whenever its argument is 0.
    switch (msgId) {
    case AV_MSG_CHAR_VIEW_CREATED:
    case AV_MSG_CHAR_VIEW_REMOVED:
    case GM_EVENT_TEXT_REMOVED:
    case GM_EVENT_NUMBER_REMOVED:
    case GM_EVENT_FLOAT_TEXT_REMOVED:
    case GM_EVENT_SPEECH_REMOVED:
    case AV_MSG_LABEL_REMOVED:
    case UI_MSG_CHAR_CONTROLLED:
    case AV_MSG_FOCUS_CHANGED:
    case UI_MSG_CHAR_BUFF_TARGET_REMOVE:
    case GM_EVENT_HOVER_SUPPLIED:
    case GM_EVENT_CAMERA_FOCUS_BEGIN:
    case AV_MSG_FOCUS_RISEN:
    case UI_MSG_CINEMATIC_BEGIN:
    case UI_MSG_CINEMATIC_END:
    case GM_EVENT_EXAMINE_TOGGLE:
    case UI_MSG_GUILD_JOINED:
    case UI_MSG_GUILD_LEFT:
    case UI_MSG_CHAR_STOPPED:
    case UI_MSG_MISSION_PLAYER_FLAGS:
    case GM_EVENT_ACTIONS_SUPPRESSED:
        return false;
    default:
        return true;
    }
}

bool OnTextEvent(uint32_t frame, uint32_t msgId, const void* arg) {
    const uint32_t* words = Record<uint32_t>(arg);
    switch (msgId) {
    case UI_MSG_ACCOUNT_FEATURE:
        OnAccountFeature(words);
        return true;
    case UI_MSG_CHAR_SERVER_MESSAGE:
        OnNpcDialogue(frame, Record<CharCliServerMessageEvent>(arg));
        return true;
    case UI_MSG_CHAR_HERO_ACTIVATE:
        OnHeroActivated(Record<CharCliHero>(arg));
        return true;
    case UI_MSG_CHAR_HERO_AI_MODE:
        OnHeroAiMode(Record<CharCliHero>(arg));
        return true;
    case UI_MSG_CHAR_CHAT_AGENT:
        OnChatAgent(frame, Record<CharCliChatAgentEvent>(arg));
        return true;
    case UI_MSG_CHAR_CHAT_PLAYER:
        OnChatPlayer(frame, Record<CharCliChatPlayerEvent>(arg));
        return true;
    case UI_MSG_GUILD_INVITATION_ADD:
        OnGuildInvitation(Record<uintptr_t>(arg));
        return true;
    case UI_MSG_PARTY_NOTICE:
        OnPartyNotice(Record<PartyCliCodeEvent>(arg));
        return true;
    case UI_MSG_PARTY_SEARCH_REQUEST_IN:
        OnPartySearchRequest(words);
        return true;
    case UI_MSG_CHAR_QUEST_ADDED:
        OnQuestAdded(Record<CharCliQuestEvent>(arg));
        return true;
    case GM_EVENT_EXAMINE_TOGGLE:
        OnExamineToggle();
        return true;
    case UI_MSG_FRIEND_CHANGE:
        OnFriendChange(Record<FriendChangeEvent>(arg));
        return true;
    case UI_MSG_GUILD_MEMBER_UPDATE:
        OnGuildMemberUpdate(Record<uintptr_t>(arg));
        return true;
    case UI_MSG_CHAT_LINE:
        OnChatLine(frame, Record<CharCliChatLine>(arg));
        return true;
    default:
        // The skill echoes are taken as a range because OnSkillEcho works from the distance to the
        // first one. They have no cases of their own, so an unrelated message must not be numbered
        // in between.
        if (msgId >= GM_EVENT_SKILL_ECHO_FIRST && msgId <= AV_MSG_SKILL_USED) {
            OnSkillEcho(msgId, words);
            return true;
        }
        return false;
    }
}

bool OnAgentEvent(uint32_t frame, uint32_t msgId, const void* arg) {
    switch (msgId) {
    case AV_MSG_CHAR_VIEW_CREATED:
        // The argument is the agent. Player id 0 means that it is not a player and has no party to
        // advertise.
        if (const uint32_t player = Env().avCharGetPlayerId(ByValue(arg)))
            GmViewShowPartyAdvert(frame, player);
        return true;
    case AV_MSG_STATUS_CHANGED:
        OnAgentStatus(frame, Record<uint32_t>(arg), arg);
        return true;
    case AV_MSG_TEXT:
        OnFloater(frame, AtFloatProc, arg);
        return true;
    case AV_MSG_NUMBER:
        OnFloater(frame, AtModelNumberProc, arg);
        return true;
    case AV_MSG_FLOAT_TEXT:
        OnFloater(frame, AtModelTextProc, arg);
        return true;
    case GM_EVENT_TEXT_REMOVED:
    case GM_EVENT_NUMBER_REMOVED:
    case GM_EVENT_FLOAT_TEXT_REMOVED:
        OnRangeRemoved(frame, GM_CONTROL_RANGE_FLOATER, arg);
        return true;
    case UI_MSG_CHAR_SPEECH: {
        const CharCliSpeechEvent* speech = Record<CharCliSpeechEvent>(arg);
        // The fields named zero are in use here: zero[0] stands where the chat lines pass their
        // 3000 ms, and zero[1] where they pass 0 or 1.
        GmViewShowMonolog(frame, {speech->agent, speech->text, speech->zero[0], speech->zero[1]});
        return true;
    }
    case GM_EVENT_SPEECH_REMOVED:
        OnRangeRemoved(frame, GM_CONTROL_RANGE_MONOLOG, arg);
        return true;
    case AV_MSG_LABEL_CREATED:
        OnLabelCreated(frame, arg);
        return true;
    case AV_MSG_LABEL_REMOVED:
        OnRangeRemoved(frame, GM_CONTROL_RANGE_NAME, arg);
        return true;
    case AV_MSG_LABEL_CHANGED:
        OnLabelChanged(frame, arg);
        return true;
    case UI_MSG_MISSION_NOTICE:
        Env().labelCreate(frame, 0, arg);
        return true;
    case UI_MSG_GUILD_JOINED:
    case UI_MSG_GUILD_LEFT:
        OnGuildChanged(frame);
        return true;
    default:
        return false;
    }
}

bool OnCameraEvent(uint32_t msgId, const void* arg) {
    switch (msgId) {
    case AV_MSG_CHAR_VIEW_REMOVED:
        Env().camOnAgentRemoved(ByValue(arg));
        return true;
    case AV_MSG_FOCUS_CHANGED:
        Env().camSetAgent(ByValue(arg));
        return true;
    case AV_MSG_MARKER_SHOWN:
        Env().camSetMarker(Record<AvMarkerMsg>(arg)->marker);
        return true;
    case UI_MSG_CHAR_BUFF_TARGET_ADD:
        OnBuffAdded(Record<CharCliBuffEvent>(arg));
        return true;
    case UI_MSG_CHAR_BUFF_TARGET_REMOVE:
        Env().camRemoveEffect(ByValue(arg));
        return true;
    case UI_MSG_CINEMATIC_GET_CAMERA:
        OnCameraQuery(Record<CineCliCameraQuery>(arg));
        return true;
    // This shake has no place in the world, so the amplitude and seconds go to the camera without
    // any loss over distance.
    case UI_MSG_CAMERA_EFFECT: {
        const float* values = Record<float>(arg);
        if (Finite(values, 2))
            Env().camSetShake(values[0], values[1]);
        return true;
    }
    case UI_MSG_CAMERA_EFFECT_2: {
        const float* values = Record<float>(arg);
        if (Finite(values, 3))
            Env().camStartSplineShake(values[0], values[1], values[2]);
        return true;
    }
    case UI_MSG_CHAR_VALUE_TRIPLE:
        OnShakeNearAgent(Record<CharCliValueTripleEvent>(arg));
        return true;
    case UI_MSG_CHAR_VALUE_POS:
        OnShakeNearPoint(Record<CharCliValuePosEvent>(arg));
        return true;
    case GM_EVENT_CAMERA_FOCUS_BEGIN:
        OnFocusBegin();
        return true;
    case AV_MSG_FOCUS_RISEN:
        OnFocusEnd();
        return true;
    default:
        return false;
    }
}

bool OnSelectionEvent(uint32_t frame, uint32_t msgId, const void* arg, void* out) {
    const uint32_t* words = Record<uint32_t>(arg);
    switch (msgId) {
    case AV_MSG_SELECTION_CHANGED:
        OnTargetChanged(frame, words);
        return true;
    case UI_MSG_CHAR_STOPPED:
        OnCharStopped(frame);
        return true;
    case GM_MSG_SELECT_AGENT:
        // Both selection records begin with the flags, followed by an agent here and a player in
        // the next case. Each case looks up the missing one, so that SelectAgent gets both.
        SelectAgent(words[1], Env().avCharGetPlayerId(words[1]), words[0]);
        return true;
    case PT_MSG_GAME_SELECT:
        SelectAgent(Env().playerGetAgent(words[1]), words[1], words[0]);
        return true;
    case GM_EVENT_HOVER_SUPPLIED:
        OnHoverSupplied(ByValue(arg));
        return true;
    case GM_EVENT_ACTIONS_SUPPRESSED:
        ASSERTMSG(out, "suppressingActions");
        *static_cast<uint32_t*>(out) = View().flags & GM_VIEW_ACTIONS_SUPPRESSED ? 1 : 0;
        return true;
    default:
        return false;
    }
}

bool OnOtherEvent(uint32_t frame, uint32_t msgId, const void* arg) {
    const uint32_t* words = Record<uint32_t>(arg);
    switch (msgId) {
    case UI_MSG_CINEMATIC_BEGIN:
        OnHideInterface(frame);
        return true;
    case UI_MSG_CINEMATIC_END:
        OnShowInterface(frame);
        return true;
    case UI_MSG_CHAR_PROGRESS: {
        const CharCliProgressEvent* progress = Record<CharCliProgressEvent>(arg);
        if (!GmViewApplyPostPreset(progress->value2, progress->fraction))
            LogMsgOnceA(2, __FILE__, __LINE__, "Game view: no post-processing preset %u",
                        progress->value2);
        return true;
    }
    case GM_EVENT_ANIM_REPORT:
        OnAnimReport(frame, arg);
        return true;
    case AV_MSG_UNSEEN_DAMAGE:
        OnOverlay(frame, arg);
        return true;
    case UI_MSG_CHAR_CONTROLLED:
        GmWalkEnable(ByValue(arg));
        return true;
    case UI_MSG_MISSION_PLAYER_FLAGS:
        GmViewOnPlayerFlagsChanged(frame);
        return true;
    case UI_MSG_CHAR_ATTRIB_REMOVED:
        SkillListContextAttributeChanged(words[0], words[1]);
        return true;
    case UI_MSG_CHAR_ATTRIB:
        OnAttributes(Record<CharCliAttribEvent>(arg));
        return true;
    case PREF_MSG_FLAG_CHANGED:
        OnFlagPreference(words);
        return true;
    case UI_MSG_MISSION_DISTRICT:
        OnDistrict(frame, arg);
        return true;
    case UI_MSG_HINT:
        OnHint(frame, Record<CharCliHintEvent>(arg));
        return true;
    case UI_MSG_HINT_CLOSE:
        OnHintClose(frame, words);
        return true;
    case GM_EVENT_NOTIFY_TEXT:
        OnNotifyText(frame, arg);
        return true;
    case UI_MSG_HERO_UNLOCKED:
        // The numbers 0 to 3 in this and the next cases tell GmUnlockIsValid and the blurb which
        // record stands behind the pointer, so each must stay with its own message.
        OnUnlockBlurb(frame, 0, arg);
        return true;
    case UI_MSG_PVP_UNLOCKED:
        OnUnlockBlurb(frame, 1, arg);
        return true;
    case UI_MSG_CHAR_MISSION_BIT5:
        // The message is sent with a second word of 0 too, which is no unlock and shows nothing.
        if (words[1])
            OnUnlockBlurb(frame, 2, arg);
        return true;
    case UI_MSG_SKILL_UNLOCKED:
        OnUnlockBlurb(frame, 3, arg);
        return true;
    case UI_MSG_CHAR_SCORE_TEXT:
        OnScoreText(frame, arg);
        return true;
    default:
        return false;
    }
}

// Subscribed, but nothing of the view follows them.
bool IsIgnored(uint32_t msgId) {
    // These are answered as taken, before anyone asks for their record. They have to be in
    // OWN_EVENTS as well, since that test comes first.
    switch (msgId) {
    case UI_MSG_MISSION_CLOCK_REMOVED:
    case UI_MSG_MISSION_CLOCK:
    case UI_MSG_GADGET_TEXT:
    case ITEM_EVENT_356:
    case ITEM_EVENT_364:
    case UI_MSG_PARTY_STATUS_TEXT:
    case PT_MSG_WINDOW_REQUEST:
        return true;
    default:
        return false;
    }
}

} // namespace

// Whether the program is observing is asked once, here. A later change does not swap the
// registered message, so this has to be known before the view subscribes.
void GmViewSubscribe(uint32_t frame) {
    for (const SubscribeRange& range : SUBSCRIPTION) {
        if (range.first == OBSERVER_SWITCH.first) {
            FrameRegisterMsg(frame,
                             ViewEventsObserving() ? SUBSCRIBED_OBSERVER : SUBSCRIBED_PLAYER);
            continue;
        }
        // The last id is included: 0x1000000C to 0x10000012 registers seven messages.
        for (uint32_t msgId = range.first; msgId <= range.last; ++msgId)
            FrameRegisterMsg(frame, msgId);
    }
    for (uint32_t msgId : FRAME_BROADCASTS)
        FrameRegisterMsg(frame, msgId);
}

// This list alone decides what the routing takes. A case in a dispatch group is never reached
// while its message is missing from the list.
bool GmViewEventsIsOwn(uint32_t msgId) {
    return std::find(std::begin(OWN_EVENTS), std::end(OWN_EVENTS), msgId) != std::end(OWN_EVENTS);
}

// True means that the message was taken, even when it was ignored or dropped for want of a record;
// false leaves it to the caller. The result is 0 in each case, and answers to queries go through
// out. The order of the tests matters: ownership first, then the ignored ones, then the record, so
// that the groups can read their arguments without checking for null.
bool GmViewEventsOnMsg(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
    const uint32_t frame = hdr->frameId, msgId = hdr->msgId;
    *result = 0;
    if (!GmViewEventsIsOwn(msgId))
        return false;
    if (IsIgnored(msgId))
        return true;
    if (!arg && NeedsRecord(msgId)) {
        LogMsgOnceA(2, __FILE__, __LINE__, "Game view: event 0x%x without its record", msgId);
        return true;
    }
    // The groups are tried in turn, and the first that knows the message ends the search.
    const bool handled = OnTextEvent(frame, msgId, arg) || OnAgentEvent(frame, msgId, arg) ||
                         OnCameraEvent(msgId, arg) || OnSelectionEvent(frame, msgId, arg, out) ||
                         OnOtherEvent(frame, msgId, arg);
    // Fails when a message was added to OWN_EVENTS without a case in a group or in IsIgnored. That
    // is an error in the program and not in a record, so it is fatal.
    ASSERTMSG(handled, "an own event without a handler");
    return true;
}

// Shows or refreshes the party advert over a player's agent. It applies to outposts whose world
// word is not 1 and whose mission type and flags do not rule adverts out; elsewhere it returns
// without touching any child.
void GmViewShowPartyAdvert(uint32_t frame, uint32_t playerId) {
    const GmViewEventEnv& env = Env();
    if (env.missionWord(CONST_MISSION_WORD_WORLD) == 1 || env.mapKind() != MISSION_MAP_OUTPOST)
        return;
    const uint32_t type = env.missionWord(CONST_MISSION_WORD_TYPE);
    if (type == MISSION_TYPE_NO_ADVERT_A || type == MISSION_TYPE_NO_ADVERT_B ||
        (MissionFlags() & MISSION_FLAGS_NO_ADVERT))
        return;
    const uint32_t agent = env.playerGetAgent(playerId);
    const uint32_t code = RangedCode(GM_CONTROL_RANGE_PARTY_ADVERT, agent);
    if (!code)
        return;
    // The old advert is destroyed before the player is checked. A player who no longer qualifies
    // thus loses the advert, and one who still does gets a fresh one in place of a second.
    GmViewDestroyAll(frame, code);
    const uint32_t* record = env.playerGetRecord(playerId);
    // The agent may be gone, the record missing or filled for another player, in which case no
    // advert is made. The player's own agent never gets one.
    if (!env.avValidate(agent) || !record || record[0] != playerId || playerId == env.ownPlayerId())
        return;
    const GmPartyAdvert advert = {playerId, record[1], record[1] == 1 ? 0xFFFFFFFFu : 0xFF00FFFFu};
    CreateAgentText(frame, code, PARTY_ADVERT_STYLE, AtPartyProc, &advert);
}

// An agent has one monologue at a time: a new line replaces the old one at once, whatever time
// that had left. The record is often a temporary, good until this call returns.
void GmViewShowMonolog(uint32_t frame, const GmMonologRecord& record) {
    const uint32_t code = RangedCode(GM_CONTROL_RANGE_MONOLOG, record.agent);
    if (!code)
        return;
    GmViewDestroyAll(frame, code);
    CreateAgentText(frame, code, 0, AtMonologProc, &record);
}

// The wide masks apply when the preference is on and the map is a scripted game map; otherwise the
// default mask is set. The mask is sent each time, so turning the preference off also takes
// effect.
void GmViewApplyNearFilter() {
    const GmViewEventEnv& env = Env();
    uint32_t mask = NEAR_FILTER_DEFAULT;
    if (env.prefFlag(PREF_FLAG_NEAR_LABELS) && ScriptedGameMap())
        mask = ViewEventsObserving() ? NEAR_FILTER_OBSERVER : NEAR_FILTER_PLAYER;
    env.avSetNearLabelFilter(mask);
}

void GmViewDestroyAll(uint32_t frame, uint32_t code) {
    // Several children can share a code, so the search is repeated until none is found. A
    // destroyed child may still be found for a while; meeting the same one twice ends the loop,
    // which would otherwise never finish.
    uint32_t last = 0;
    while (const uint32_t child = FrameGetChild(frame, code)) {
        if (child == last)
            break; // its destruction is under way
        FrameDestroy(child);
        last = child;
    }
}

// False is for input that cannot be used: a preset outside the table or a strength that is not a
// finite number. Hardware or settings without post-processing count as success, since the request
// itself was fine.
bool GmViewApplyPostPreset(uint32_t kind, float strength) {
    const GmViewEventEnv& env = Env();
    if (kind >= GM_POST_PRESETS || !std::isfinite(strength))
        return false;
    if (!env.postAvailable())
        return true;
    // Strength 0 just fades out. The range, tint and parameters are left alone, so the effect
    // disappears with the look it had instead of jumping first.
    if (strength == 0) {
        env.postFadeOut(PRESET_FADE_SECONDS);
        return true;
    }
    const PostPreset& row = POST_PRESETS[kind];
    // Preset 0 follows the strength directly, the others its square, which keeps them weaker at
    // the start. Strength 0.5 gives 0.5 for preset 0 and 0.25 for the rest.
    const float v = kind == 0 ? strength : strength * strength;
    // The post-processing takes its colours as blue, green, red.
    const uint8_t color[3] = {row.blue, row.green, row.red};
    // The second range value is scaled around 1, so a small weight brings it to 1 and not to 0.
    // Preset 1 at strength 0.5 has v = 0.25 and gets the range 0.8 * 0.25 = 0.2 and 0.02 * 0.25 +
    // 1 = 1.005.
    env.postSetRange(row.a * v, (row.b - 1) * v + 1);
    env.postSetTint(row.f * v, color, 1);
    env.postSetParams(row.c * v, row.d, row.e);
    env.postFadeIn(PRESET_FADE_SECONDS);
    return true;
}

const GmViewEventEnv& GmViewEventsGetEnv() {
    return Env();
}

// Null puts the real table back. Otherwise the pointer is kept, not the contents, so the test's
// table must live until it is replaced.
void GmViewEventsSetEnvForTest(const GmViewEventEnv* env) {
    s_env = env ? env : &REAL_ENV;
}
