// The game view: the frame that is the playing screen. It builds the HUD at creation (the HUD
// itself is gmviewhud), routes its messages and runs each frame's work (gmviewframe). One view
// exists at a time, so its state is module-level.
#include <algorithm>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/rtltime.h"
#include "engine/gr/grapi.h"
#include "engine/sound/sndapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avmanager.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/chat/ctapi.h"
#include "hv/comm/commapi.h"
#include "hv/const/constkey.h"
#include "hv/const/constmission.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/game/agenttext/atapi.h"
#include "hv/ui/game/camera/gmcam.h"
#include "hv/ui/game/camera/gmwalk.h"
#include "hv/ui/game/controls/gmctlsklistcontext.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/core/gmhelpguide.h"
#include "hv/ui/game/doll/gmagentdoll.h"
#include "hv/ui/game/hud/gmmatch.h"
#include "hv/ui/game/notice/gmcinematiceffects.h"
#include "hv/ui/game/notice/gmlabel.h"
#include "hv/ui/game/view/gmdialogs.h"
#include "hv/ui/game/view/gmview.h"
#include "hv/ui/game/view/gmviewevents.h"
#include "hv/ui/game/view/gmviewinput.h"
#include "hv/ui/game/view/gmviewint.h"
#include "hv/ui/game/view/gmviewroute.h"
#include "hv/ui/uiicon.h"
#include "hv/ui/uimarkup.h"

namespace {

// Flag preferences the view reads.
constexpr unsigned PREF_MANAGER_OPTION = 17;
constexpr unsigned PREF_PLAYER_NAMES = 21;
constexpr unsigned PREF_INVERT_MOUSE = 22;
constexpr unsigned PREF_FLAG_23 = 23;
constexpr unsigned PREF_OBSERVER_OVERVIEW = 24;
constexpr unsigned PREF_AUTO_TARGET_PRIMARY = 57;
constexpr unsigned PREF_AUTO_TARGET_NEAREST = 58;
constexpr unsigned PREF_NEAR_LABELS = 59;
constexpr unsigned PREF_DOUBLE_TAP_RUN = 66;
constexpr unsigned VIEW_PREF_ALLY_NAMES = 89;
constexpr unsigned VIEW_PREF_ENEMY_NAMES = 90;

// Mission row columns.
constexpr unsigned COLUMN_KIND = 1;
constexpr unsigned COLUMN_TYPE = 3;
constexpr unsigned COLUMN_FLAGS = 4;
constexpr unsigned COLUMN_LABELS_OFF = 10;
constexpr uint32_t TYPE_LABELS_OFF = 4;
constexpr uint32_t TYPE_NO_HELP_GUIDE = 14;
constexpr uint32_t MISSION_FLAG_NO_ADVERTS_A = 0x10;
constexpr uint32_t MISSION_FLAG_REFLECTIONS = 0x20000;
constexpr uint32_t MISSION_FLAG_NEAR_LABELS = 0x40000;
// The same bit as MISSION_FLAG_NEAR_LABELS. A mission row with 0x40000 set therefore widens the
// near-label filter in GmViewResetState and also enables the tutorial hero's notice in
// RemindHeroes.
constexpr uint32_t MISSION_FLAG_HERO_TUTORIAL = 0x40000;
constexpr uint32_t MISSION_FLAG_NO_ADVERTS_B = 0x80000;

// Agent-view masks and filters.
constexpr uint32_t NEAR_LABELS_DEFAULT = 1028;
constexpr uint32_t NEAR_LABELS_OBSERVER = 0x800249F;
// Equals the observer's filter plus 0x2000000, the bit named PLAYER_MASK below. Both filters also
// contain the bits of NEAR_LABELS_DEFAULT (0x404), so they extend the default rather than replace
// it.
constexpr uint32_t NEAR_LABELS_PLAYER = 0xA00249F;
constexpr uint32_t ADVERT_MASK = 0x100;
constexpr uint32_t PLAYER_MASK = 0x2000000; // agents of other players, left out for observers

// Files and texts.
constexpr uint32_t FILE_SOUND_LEAVE = 265626;
constexpr uint32_t SOUND_FLAGS_LEAVE = 65;
constexpr uint32_t TEXT_SAY = 1643;
constexpr uint32_t TEXT_ATTRIBUTES_UNSPENT = 56362;
constexpr uint32_t TEXT_SKILLS_EMPTY = 56560;
constexpr uint32_t TEXT_NO_WEAPON = 56561;
constexpr uint32_t TEXT_HERO_TUTORIAL = 82876;
constexpr uint32_t TEXT_HERO_TUTORIAL_HINT = 82779;
constexpr uint32_t HERO_TUTORIAL = 16;
constexpr uint32_t COMMAND_HERO_PANEL = 143;
constexpr uint32_t COMMAND_INVENTORY = 139;
constexpr uint32_t VIEW_CHANNEL_NOTICE = 10;
constexpr uint32_t HERO_SKILL_SLOTS = 8;
constexpr unsigned TEXT_PARAM_CODED2 = TEXT_PARAM_CODED1 + 1;
constexpr uint32_t EQUIP_SLOT_WEAPON = 0;

// Guild counters 2, 0 and 1 are announced in this order, each with its text.
constexpr uint32_t GUILD_NOTICES[][2] = {{2, 32923}, {0, 32921}, {1, 32922}};

// Taken off the score summary's y in ViewOnLayout while GM_VIEW_SCORE_RAISED is set, on top of
// HUD_BOTTOM.
constexpr float SCORE_RAISE = 100;
constexpr float HUD_BOTTOM = 95;
constexpr float SCORE_WIDTH_SHARE = 0.4f;
constexpr float ERROR_FADE_SECONDS = 1.5f;
// GmViewResetState puts the last trade close this far in the past, so a new view starts as if the
// grace period had already run out.
constexpr uint32_t TRADE_CLOSE_GRACE_MS = 7500;
constexpr uint32_t VIEW_MOUSE_FLAGS = 47; // buttons 1, 2 and 4, drop target and wheel

// The frame broadcasts and the events of the view's own routing.
constexpr uint32_t OWN_BROADCASTS[] = {FRAME_MSG_UPDATE,     FRAME_MSG_TICK,
                                       FRAME_MSG_RENDER_ALL, FRAME_MSG_KEY_REMAP,
                                       GM_MSG_GET_WINDOWS,   PREF_MSG_WINDOW_CHANGED};
constexpr uint32_t MSG_MOUSE_LOOK = 16;

// Shared with the other view modules through GmViewGetState. A frame of 0 means that no view
// exists, and flags and hiddenBits are cleared both on creation and on destruction so that nothing
// carries over to the next view.
GmViewState s_view = {};
struct Mission {
    uint32_t id;
    uint32_t map;
    uint32_t words[CONST_MISSION_WORDS];
    // False when the id is out of range or has no row. The words are all 0 then, so tests of
    // columns and flags read as "not set"; code that needs a real row must check this field.
    bool known;
    uint32_t Flags() const { return words[COLUMN_FLAGS]; }
};

// Takes a snapshot of the current mission. The row's words are copied, so the result can be passed
// through the creation steps without holding on to the constant table's pointer.
Mission ReadMission() {
    Mission m = {MissionCliGetMissionId(), MissionCliGetMap(), {}, false};
    // The range check comes before the table lookup, so an id of MISSIONS or more never reaches it
    // and leaves the snapshot unknown.
    if (m.id < MISSIONS) {
        if (const ConstMissionClientData* row = ConstMissionGetClientData(m.id)) {
            std::copy(std::begin(row->words), std::end(row->words), m.words);
            m.known = true;
        }
    }
    return m;
}

void SetFlag(uint32_t flag, bool on) {
    s_view.flags = on ? s_view.flags | flag : s_view.flags & ~flag;
}

void PlayFile(uint32_t fileId, uint32_t flags) {
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, name);
    SndPlay(name, flags);
}

void PostText(uint32_t channel, const char16_t* coded) {
    const std::u16string text(coded);
    // Posts from the local copy. Callers pass the result of TextEncodeParams straight in, and the
    // copy keeps the text independent of that pointer while the post runs.
    CommCliPostCodedText(channel, text.c_str());
}

// The first OS key mapped to the command, else the command itself, as coded text.
std::u16string KeyName(uint32_t command) {
    uint32_t index = 0, osKey = 0;
    const uint32_t key = FrameKeyRemapFind(command, &index, &osKey) ? osKey : command;
    return ConstKeyEncodeName(key);
}

// Looks for the first filled slot and stops there. The skill is set to 0 before each read, so a
// slot for which the call writes nothing counts as empty.
bool HeroSkillsEmpty(uint32_t agent) {
    for (uint32_t slot = 0; slot < HERO_SKILL_SLOTS; ++slot) {
        uint32_t skill = 0, copy = 0;
        CharCliHotKeyGet(agent, slot, &skill, &copy);
        if (skill)
            return false;
    }
    return true;
}

// Walks the heroes through the enumerator's iterator, which must start at 0. The attribute
// reminder is tried on every map, while the skill and weapon reminders are for game maps; one hero
// can cause several messages in a single pass.
void RemindHeroes(const Mission& m) {
    uint32_t iterator = 0;
    while (const CharCliHero* hero = CharCliHeroEnum(&iterator)) {
        int shown = 0;
        GmViewHeroAttributeReminder(hero->hero, hero->agent);
        if (m.map == MISSION_MAP_GAME && HeroSkillsEmpty(hero->agent)) {
            // The key name is held in a local string because the encoder takes a bare pointer to
            // it, which must stay valid until the call returns.
            const std::u16string key = KeyName(COMMAND_HERO_PANEL);
            GmViewAgentSay(hero->hero, hero->agent,
                           TextEncodeParams(TEXT_SKILLS_EMPTY, TEXT_PARAM_CODED1, key.c_str(), 0));
        }
        if (m.map == MISSION_MAP_GAME &&
            !ItemCliGetEquippedItem(hero->inventory, EQUIP_SLOT_WEAPON, &shown)) {
            const std::u16string key = KeyName(COMMAND_INVENTORY);
            GmViewAgentSay(hero->hero, hero->agent,
                           TextEncodeParams(TEXT_NO_WEAPON, TEXT_PARAM_CODED1, key.c_str(), 0));
        }
        // Both the hero and the mission's flag must match. An unknown mission has flags of 0, so
        // it never shows this notice.
        if (hero->hero == HERO_TUTORIAL && (m.Flags() & MISSION_FLAG_HERO_TUTORIAL)) {
            const std::u16string hint = TextEncode(TEXT_HERO_TUTORIAL_HINT);
            PostText(VIEW_CHANNEL_NOTICE,
                     TextEncodeParams(TEXT_HERO_TUTORIAL, TEXT_PARAM_CODED1, hint.c_str(), 0));
        }
    }
}

void AnnounceGuildCounters() {
    for (const auto& [counter, text] : GUILD_NOTICES) {
        // A counter of 0 is skipped, so a guild with nothing to report adds no line to the chat.
        if (const uint32_t value = GuildCliGetCounter(counter))
            PostText(VIEW_CHANNEL_NOTICE, TextEncodeParams(text, TEXT_PARAM_NUM1, value, 0));
    }
}

void ShowPartyAdverts(const Mission& m) {
    const uint32_t type = m.words[COLUMN_TYPE];
    // Adverts belong to outposts; a kind of 1, the types 13 and 19 and either of the two flags
    // turn them off there as well. An unknown mission reads as kind 0, type 0 and no flags, so it
    // passes these tests and depends on the map alone.
    if (m.words[COLUMN_KIND] == 1 || m.map != MISSION_MAP_OUTPOST || type == 19 || type == 13 ||
        (m.Flags() & (MISSION_FLAG_NO_ADVERTS_B | MISSION_FLAG_NO_ADVERTS_A)))
        return;
    TArray<uint32_t> agents;
    AvFindAgents(GmViewIsObserving() ? ADVERT_MASK : ADVERT_MASK | PLAYER_MASK, &agents);
    for (uint32_t agent : agents) {
        // The search returns plain agent ids, so each is checked again before its player is read.
        // Agents with a player id of 0 are then passed over too.
        if (!AvValidate(agent))
            continue;
        if (const uint32_t player = AvCharGetPlayerId(agent))
            GmViewShowPartyAdvert(s_view.frame, player);
    }
}

// Creation steps 5 to 8: the HUD, the dialogs kept open, the form and the player's layout.
void BuildWindows(uint32_t frame) {
    // The order matters: the form and the customization work on child windows, so those have to
    // exist first. The player's own layout comes last and so has the final word over the form.
    GmViewCreateHud(frame);
    GmViewReopenDialogs(frame);
    FrameApplyForm(frame, u"GmView");
    const uint32_t count =
        GmViewIsObserving() ? GM_CUSTOMIZE_OBSERVER_COUNT : GM_CUSTOMIZE_PLAYER_COUNT;
    // The index counts entries of the customization list, not control codes. The observer's list
    // has its own length, so the limit has to come from the same observing test.
    for (uint32_t index = 0; index < count; ++index)
        GmViewApplyCustomization(frame, index);
}

// Keys, game events, the frame broadcasts of the per-frame work and the mouse.
void StartInput(uint32_t frame) {
    GmViewRegisterKeys(frame);
    GmViewSubscribe(frame);
    // These broadcasts drive the per-frame work and answer window queries. GmViewProc and
    // OnGameEvent hold the matching cases, so a message added here needs a case there to have an
    // effect.
    for (uint32_t msg : OWN_BROADCASTS)
        FrameRegisterMsg(frame, msg);
    FrameSetRenderCallback(frame, 1);
    FrameSetMouseFlags(frame, VIEW_MOUSE_FLAGS, 0);
}

// The interface hidden until the loading screen has gone (create parameter bit 0), or shown
// with the map's labels; names and the cinematic effects either way.
void ShowInterface(uint32_t frame, uint32_t createParam, const Mission& m) {
    // Map labels are suppressed by the mission's type or by a nonzero labels-off column. The flag
    // is set before the branch below because the map name at the end depends on it.
    SetFlag(GM_VIEW_LABELS_SUPPRESSED,
            m.words[COLUMN_TYPE] == TYPE_LABELS_OFF || m.words[COLUMN_LABELS_OFF] != 0);
    uint32_t cinematicStyle = FRAME_STYLE_FILL;
    if (createParam & 1) {
        s_view.flags |= GM_VIEW_SCORE_RAISED | GM_VIEW_STARTED_HIDDEN;
        // Hides under the interface's own show type, so a window that is also hidden for another
        // reason stays hidden when this one is lifted.
        GmViewShowAll(frame, GM_SHOW_INTERFACE, false);
        cinematicStyle = 0x1080;
    } else {
        s_view.flags &= ~GM_VIEW_STARTED_HIDDEN;
        // GmViewResetState clears the flags, so a new view makes its labels again, while a second
        // pass over the same view would not. When the interface starts hidden this step is left
        // for later and the flag stays clear.
        if (!(s_view.flags & GM_VIEW_LABELS_MADE)) {
            GmLabelCreateOnce(frame);
            s_view.flags |= GM_VIEW_LABELS_MADE;
        }
    }
    // Both name flags must be current before GmViewApplyNameFilter runs, because it builds its
    // mask from them and does not read the preferences itself.
    SetFlag(GM_VIEW_ALLY_NAMES, PrefGetFlag(VIEW_PREF_ALLY_NAMES));
    SetFlag(GM_VIEW_ENEMY_NAMES, PrefGetFlag(VIEW_PREF_ENEMY_NAMES));
    GmViewApplyNameFilter();
    if (const uint32_t effects = FrameCreate(frame, cinematicStyle, GM_CONTROL_CINEMATIC_EFFECTS,
                                             GmCinematicEffectsProc, 0, nullptr))
        FrameSetDepth(effects, 5);
    // The map name needs a visible interface and a mission that allows labels; either flag alone
    // is enough to leave it out.
    if (!(s_view.flags & (GM_VIEW_STARTED_HIDDEN | GM_VIEW_LABELS_SUPPRESSED)))
        GmLabelShowMapName(frame);
}

// What the player is told on arrival: guild news, the heroes' reminders, the help guide.
void GreetMap(const Mission& m) {
    if (m.map == MISSION_MAP_OUTPOST)
        AnnounceGuildCounters();
    RemindHeroes(m);
    // Needs a known row: with an unknown mission the type would read as 0, which differs from
    // TYPE_NO_HELP_GUIDE, and the guide would be given an id without data.
    if (m.known && m.words[COLUMN_TYPE] != TYPE_NO_HELP_GUIDE)
        HelpGuideAddMission(m.id, m.map);
}

// Runs the creation steps in a fixed order. The frame is stored first because ShowPartyAdverts
// reads it from the state, and the reset comes before ShowInterface because it sets all flags to 0
// and would wipe what that step records.
void ViewOnCreate(uint32_t frame, uint32_t createParam) {
    const Mission m = ReadMission();
    ChatEditSetGameView(true);
    FrameSetSuppressible(frame, 0);
    s_view.frame = frame;
    GmViewResetState(frame);
    // The party window must not exist before BuildWindows has run; finding one here means that an
    // earlier step made it too soon.
    ASSERTMSG(!FrameGetChild(frame, GM_CONTROL_PARTY_MAIN),
              "!FrameGetChild(frame, CONTROL_PARTY_MAIN)");
    ShowPartyAdverts(m);
    BuildWindows(frame);
    StartInput(frame);
    ShowInterface(frame, createParam, m);
    GreetMap(m);
}

// Undoes what creation started: chat mode, walking, camera, agent texts and icons. Afterwards the
// module state reads as "no view", which GmViewGetFrame reports as 0.
void ViewOnDestroy() {
    if (!GmViewIsObserving())
        PlayFile(FILE_SOUND_LEAVE, SOUND_FLAGS_LEAVE);
    ChatEditSetGameView(false);
    GmWalkDisable();
    GmCamReset();
    AtShutdown();
    UiIconDestroyAll();
    const uint32_t gone[2] = {0, 0};
    // Sent while s_view.frame is still set, so a listener that asks for the view's frame during
    // this broadcast still gets it.
    FrameBroadcastMsg(GM_MSG_VIEW_LEFT, gone, nullptr);
    s_view.layoutSize[0] = s_view.layoutSize[1] = 0;
    GmViewForgetCamera();
    // From here on GmViewProc no longer applies the camera for a late message, since it tests this
    // field first.
    s_view.frame = 0;
    // What the view hid or raised goes with it: dialogs opened before the next view (or none)
    // must not read a full-screen world map or hidden windows that no longer exist.
    s_view.flags = 0;
    std::fill(std::begin(s_view.hiddenBits), std::end(s_view.hiddenBits), uint8_t(0));
}

// Centres the score summary and picks the form for the window mode. In a view 768 high, a summary
// 120 high gets y = 768 - 95 - 120 = 553, or 453 with the raised flag set.
void ViewOnLayout(uint32_t frame, const FrameLayoutMsg& msg) {
    const float width = msg.clientWidth, height = msg.clientHeight;
    float bottom = height - HUD_BOTTOM;
    if (s_view.flags & GM_VIEW_SCORE_RAISED)
        bottom -= SCORE_RAISE;
    if (const uint32_t score = FrameGetChild(frame, GM_CONTROL_SCORE_SUMMARY)) {
        // Measured against 40% of the width, which is 409.6 in a view 1024 wide. The measured
        // size, not this limit, is then used for centring.
        const FramePoint size = FrameMeasure(score, {SCORE_WIDTH_SHARE * width, height});
        FrameSetRect(score, {(width - size.x) * 0.5f, bottom - size.y}, size);
    }
    // The device is tested before its mode is read. Without a device the full-screen form is used.
    const bool windowed = GrDeviceExists() && GrDeviceGetMode(nullptr) == GR_MODE_WINDOWED;
    FrameApplyForm(frame, windowed ? u"GmView-Windowed" : u"GmView-FullScreen");
    s_view.layoutSize[0] = width;
    s_view.layoutSize[1] = height;
}

// The error line may be gone when its timer fires, so a missing child is ignored. The world map is
// a precondition of its timer, and its absence stops the program with an assertion.
void ViewOnTimer(uint32_t frame, uint32_t code) {
    if (code == GM_TIMER_ERROR_FADE) {
        if (const uint32_t error = FrameGetChild(frame, GM_CONTROL_ERROR_TEXT))
            FrameFade(error, 1, 0, ERROR_FADE_SECONDS, 0);
        return;
    }
    if (code != GM_TIMER_WORLD_MAP_FULL)
        return;
    const uint32_t worldMapFrameId = FrameGetChild(frame, GM_CONTROL_WORLD_MAP);
    ASSERTMSG(worldMapFrameId, "worldMapFrameId");
    FrameSetUserData(worldMapFrameId, GM_WORLD_MAP_FULL);
    s_view.flags |= GM_VIEW_WORLD_MAP_FULL;
    // Uses the world map's show type, separate from the interface's. Closing the map can then
    // clear this bit without revealing windows hidden for other reasons.
    GmViewShowAll(frame, GM_SHOW_WORLD_MAP, false);
}

uint32_t ViewOnChildNotify(uint32_t frame, const FrameNotifyMsg* msg, void* out,
                           const FrameMsgHdr* hdr, const void* arg) {
    // Dialog codes form one closed range, and the handler gets the offset within it, so the first
    // dialog is index 0. Other children go to the window event handler, with 0 as the answer if it
    // sets none.
    if (msg->childCode >= GM_CONTROL_DIALOG_FIRST && msg->childCode <= GM_CONTROL_DIALOG_LAST)
        return GmViewOnDialogNotify(frame, msg->childCode - GM_CONTROL_DIALOG_FIRST, msg->notifyId,
                                    reinterpret_cast<const void*>(msg->param1), out);
    uint32_t result = 0;
    GmViewOnWindowEvent(hdr, arg, out, &result);
    return result;
}

// The subscribed event handlers get the first chance, and a message they handle never reaches the
// switch. What is left over ends at the window event handler.
uint32_t OnGameEvent(uint32_t frame, const FrameMsgHdr* hdr, const void* arg, void* out) {
    uint32_t result = 0;
    if (GmViewEventsOnMsg(hdr, arg, out, &result))
        return result;
    switch (hdr->msgId) {
    case GM_MSG_GET_WINDOWS:
        if (out)
            GmViewGetCustomization(frame, static_cast<GmWindowsRecord*>(out));
        return 0;
    case PREF_MSG_WINDOW_CHANGED:
        // The preferences broadcast {pref, record}, the dialogs {frame id}: both by address.
        if (arg)
            GmViewOnWindowPrefChanged(frame, static_cast<const PrefMsgWindow*>(arg)->pref);
        return 0;
    case UI_MSG_WINDOW_PLACED:
        if (arg)
            GmViewOnPlacementChanged(frame, *static_cast<const uint32_t*>(arg));
        return 0;
    default:
        GmViewOnWindowEvent(hdr, arg, out, &result);
        return result;
    }
}

// GmViewProc sends these messages to GmViewInputOnMsg before its own switch. A new input message
// must be added here, or it falls through to the cases for the view's other work.
bool IsInputMsg(uint32_t msgId) {
    switch (msgId) {
    case FRAME_MSG_KEY_DOWN:
    case FRAME_MSG_KEY_UP:
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_DROP:
    case FRAME_MSG_DRAG_QUERY:
    case FRAME_MSG_MOUSE_MOVE:
    case FRAME_MSG_MOUSE_RELATIVE:
    case FRAME_MSG_MOUSE_UP:
    case FRAME_MSG_MOUSE_WHEEL:
    case MSG_MOUSE_LOOK:
        return true;
    default:
        return false;
    }
}

} // namespace

// Hands out a mutable reference to the single state, so a caller's change takes effect at once for
// the whole view.
GmViewState& GmViewGetState() {
    return s_view;
}

uint32_t GmViewGetFrame() {
    return s_view.frame;
}

// Sets flags to 0 first and then fills in those that come from preferences and the mission. Flags
// set before this call are lost, so creation calls it ahead of the steps that add their own.
void GmViewResetState(uint32_t frame) {
    const Mission m = ReadMission();
    const bool observing = GmViewIsObserving();
    s_view.flags = 0;
    s_view.vendorAgent = 0;
    s_view.spawnedPartyCount = 0;
    // With the clock at 10000 the stored time is 2500, so a trade is not held back right after
    // arrival.
    s_view.lastTradeCloseMs = TimeGetMs() - TRADE_CLOSE_GRACE_MS;
    AvSetAutoTargetPrimary(PrefGetFlag(PREF_AUTO_TARGET_PRIMARY));
    AvSetAutoTargetNearest(PrefGetFlag(PREF_AUTO_TARGET_NEAREST));
    ManagerSetOption(PrefGetFlag(PREF_MANAGER_OPTION));
    uint32_t nearLabels = NEAR_LABELS_DEFAULT;
    // The wider filter needs the preference, a game map and the mission's flag together. If one is
    // missing the default stays.
    if (PrefGetFlag(PREF_NEAR_LABELS) && m.map == MISSION_MAP_GAME &&
        (m.Flags() & MISSION_FLAG_NEAR_LABELS))
        nearLabels = observing ? NEAR_LABELS_OBSERVER : NEAR_LABELS_PLAYER;
    AvSetNearLabelFilter(nearLabels);
    if (!FrameIsRenderSuppressed())
        AvHideInterfaceBegin();
    std::fill(std::begin(s_view.hiddenBits), std::end(s_view.hiddenBits), uint8_t(0));
    UiIconCreateSkillOverlays();
    AtStartup();
    AtPartySetNameProc(GmAgentNameProc); // the HUD's player-name control
    GmCamSetAgent(AvGetFocusAgent());
    // Walking is bound to the local player's id, so an observer, who has no character to move, is
    // left out.
    if (!observing)
        GmWalkEnable(MissionCliGetPlayerId());
    GmCamReset();
    GmCamSetMode(GM_CAM_REQUEST_OBSERVER, observing);
    GmCamSetMode(GM_CAM_REQUEST_OVERVIEW, observing && PrefGetFlag(PREF_OBSERVER_OVERVIEW));
    GmCamSetMode(GM_CAM_REQUEST_OUTPOST, m.map == MISSION_MAP_OUTPOST);
    // Tells the server that the overview is off. Players send nothing, and neither does an
    // observer who has the overview preference on.
    if (observing && !PrefGetFlag(PREF_OBSERVER_OVERVIEW))
        CharCliSendObserveFlag(0);
    GmCamSetInvertY(PrefGetFlag(PREF_INVERT_MOUSE));
    SkillListContextRefreshAll();
    GmWalkReset();
    GmWalkSetDoubleTap(PrefGetFlag(PREF_DOUBLE_TAP_RUN));
    // Stored the other way round: this flag and the next are set when their preference is off.
    SetFlag(GM_VIEW_PREF_23_OFF, !PrefGetFlag(PREF_FLAG_23));
    SetFlag(GM_VIEW_PREF_21_OFF, !PrefGetFlag(PREF_PLAYER_NAMES));
    SetFlag(GM_VIEW_REFLECTIONS,
            m.map == MISSION_MAP_GAME && (m.Flags() & MISSION_FLAG_REFLECTIONS));
    (void)frame;
}

// Turns the two name flags into one filter mask, with bits that depend on the map kind. A player
// in a game map with both flags gets 0x2008 | 0xA000693 = 0xA00269B; with neither flag the mask is
// 0. Call it again whenever one of the flags changes.
void GmViewApplyNameFilter() {
    const bool gameMap = MissionCliGetMap() == MISSION_MAP_GAME;
    uint32_t mask = 0;
    if (s_view.flags & GM_VIEW_ENEMY_NAMES)
        mask |= gameMap ? 0x2008 : 0x2000001;
    if (s_view.flags & GM_VIEW_ALLY_NAMES)
        mask |= !gameMap ? 0x6A0 : GmViewIsObserving() ? 0x8000693 : 0xA000693;
    AvSetLabelFilter(mask);
}

// Posts a line on the speech channel in the hero's name. The message is copied first because
// callers pass freshly encoded text and this method encodes more text before it uses the message.
void GmViewAgentSay(uint32_t heroId, uint32_t agent, const char16_t* codedMessage) {
    const std::u16string message(codedMessage);
    const CharCliHeroData* data = CharCliHeroDataFind(heroId);
    // A name the player chose enters marked-up chat as plain text.
    if (data && data->name[0]) {
        const std::u16string speaker = UiMarkupLiteral(data->name);
        PostText(CHANNEL_SPEECH, TextEncodeParams(TEXT_SAY, TEXT_PARAM_STR1, speaker.c_str(),
                                                  TEXT_PARAM_CODED2, message.c_str(), 0));
        return;
    }
    // Without a chosen name the agent's own name is used. It is already coded text, so it goes in
    // as a coded parameter, while the chosen name above goes in as a plain string.
    const std::u16string speaker = CharCliAgentGetCodedName(agent);
    PostText(CHANNEL_SPEECH, TextEncodeParams(TEXT_SAY, TEXT_PARAM_CODED1, speaker.c_str(),
                                              TEXT_PARAM_CODED2, message.c_str(), 0));
}

void GmViewHeroAttributeReminder(uint32_t heroId, uint32_t agent) {
    // A hero whose attributes the server has not sent yet has nothing to remind of.
    if (!CharCliAttribHasState(agent))
        return;
    const uint32_t available = CharCliAgentGetAttribPointsAvail(agent);
    const uint32_t most = CharCliAgentGetAttribPointsMax(agent);
    // Speaks from 10 points up, and when more than half of the total is unspent. With integer
    // halves, 10 of 18 gives 9 and speaks, while 10 of 20 gives 10 and stays quiet.
    if (available <= 9 || most / 2 >= available)
        return;
    const std::u16string key = KeyName(COMMAND_HERO_PANEL);
    GmViewAgentSay(heroId, agent,
                   TextEncodeParams(TEXT_ATTRIBUTES_UNSPENT, TEXT_PARAM_NUM1, available,
                                    TEXT_PARAM_CODED1, key.c_str(), 0));
}

uint32_t GmViewProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frame = hdr->frameId;
    // The frame system may have set other transforms since the pre-render step.
    if (s_view.frame && s_view.fov != 0.0f &&
        (s_view.eye[0] != s_view.target[0] || s_view.eye[1] != s_view.target[1] ||
         s_view.eye[2] != s_view.target[2]))
        GmViewApplyCamera(s_view.frame, s_view.eye, s_view.target, s_view.fov);
    // Comes after the camera step, so the input code works with the view's own transforms. Its
    // return value is passed back unchanged.
    if (IsInputMsg(hdr->msgId))
        return GmViewInputOnMsg(hdr, arg, out);
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        // Its own viewport: the scene gets the view's perspective and the render message.
        *static_cast<const FrameBaseQueryMsg*>(arg)->styles |= FRAME_STYLE_CLIP;
        return 0;
    case FRAME_MSG_CREATE:
        ViewOnCreate(frame, uint32_t(static_cast<const FrameCreateMsg*>(arg)->createParam));
        return 0;
    case FRAME_MSG_DESTROY:
        ViewOnDestroy();
        return 0;
    case FRAME_MSG_CHILD_NOTIFY:
        return ViewOnChildNotify(frame, static_cast<const FrameNotifyMsg*>(arg), out, hdr, arg);
    case FRAME_MSG_RENDER:
        GmViewCustomDraw();
        return 0;
    case FRAME_MSG_LAYOUT:
        ViewOnLayout(frame, *static_cast<const FrameLayoutMsg*>(arg));
        return 0;
    case FRAME_MSG_TIMER:
        ViewOnTimer(frame, static_cast<const FrameMsgTimer*>(arg)->code);
        return 0;
    case FRAME_MSG_UPDATE:
        GmViewPreRender(frame, *static_cast<const FrameUpdateMsg*>(arg));
        return 0;
    case FRAME_MSG_TICK:
        GmViewTick(*static_cast<const FrameTickMsg*>(arg));
        return 0;
    case FRAME_MSG_RENDER_ALL:
        GmViewRender(frame, *static_cast<const float*>(arg));
        return 0;
    case FRAME_MSG_KEY_REMAP:
        GmViewRefreshDialogLabels(frame);
        return 0;
    default:
        // Game events share one numeric range above the frame messages. Frame messages without a
        // case above are answered with 0.
        if (hdr->msgId >= UI_GAME_EVENT_FIRST)
            return OnGameEvent(frame, hdr, arg, out);
        return 0;
    }
}
