/*
 * Runs the top frame that holds the pre-game scene, the account, store and character creation
 * screens, the loading screen and the game view, and swaps them as server answers and child
 * notifications arrive. UiGameFrameProc hands messages to handlers that share one static
 * GameState. The usual path is scene, loading screen, map, game view, then OnWorldLeft back to a
 * scene, with flags set earlier choosing whether the account is logged out. Screens are found by
 * child code, and error dialogs must follow any step that destroys the children. UiGameRootKeyProc
 * serves the quit and options dialogs, whose choice comes back as UI_MSG_LEAVE.
 */
#include "hv/ui/uigame.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/install/installapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/agent/agapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grfont.h"
#include "engine/map/mapapi.h"
#include "engine/model/mdlapi.h"
#include "engine/sound/sndapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/chat/ctapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/const/constkey.h"
#include "hv/download/downloadapi.h"
#include "hv/friend/friendapi.h"
#include "hv/lang/langapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/net/cli/netcli.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/account/uiacctapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uigameservices.h"
#include "hv/ui/dialog/uidlgapi.h"
#include "hv/ui/game/charcreate/uiccapi.h"
#include "hv/ui/loading/uiloadapi.h"
#include "hv/ui/store/store.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uiconst.h"
#include "hv/ui/uicontext.h"
#include "hv/ui/uierror.h"
#include "hv/ui/uilanguage.h"
#include "hv/ui/uipregame.h"
#include "hv/ui/uireconnect.h"
#include "hv/ui/uitravel.h"

#include <cstring>

namespace {

constexpr uint32_t FLAG_CREATING = 0x1; // a creation connection from the scene runs
// Means something only together with FLAG_CREATING: OnSceneNotify sets or clears it at each
// creation connection, and OnPrepareCreation passes it to the creation screen.
constexpr uint32_t FLAG_CREATING_PVP = 0x2;
// Makes OnWorldLeft go through UiGameBackToLogin, which logs the account out, instead of
// restarting the scene with the account kept.
constexpr uint32_t FLAG_LEAVE_LOGIN = 0x4;
// Set for both ways of leaving, so by itself it means that leaving has begun. GameStateAnswer
// tests it to report UI_STATE_GAME_LEAVING, and only FLAG_LEAVE_LOGIN tells the two ways apart.
constexpr uint32_t FLAG_LEAVE_SELECT = 0x8;

constexpr uint32_t DOWNLOAD_PREGAME = 1;
constexpr uint32_t DOWNLOAD_CREATION = 2;
constexpr uint32_t DOWNLOAD_LOADING = 3;
constexpr uint32_t DOWNLOAD_MAP = 4;

constexpr uint32_t SCREEN_STYLE = FRAME_STYLE_FILL;
constexpr uint32_t STORE_STYLE = FRAME_STYLE_CLIP;
constexpr uint32_t WARM_LIST_ENTRIES = 64;
// Exclusive bound: a district language from 0 to 17 is stored as a preference, 18 and above is
// refused.
constexpr uint32_t GAME_DISTRICT_LANGUAGES = 18;
constexpr int32_t GAME_TERRITORIES = 7;
constexpr int32_t GAME_TERRITORY_INTERNATIONAL = -2;
// Value preferences of the last visited district, and of the last one not international.
constexpr uint32_t PREF_DISTRICT_LANGUAGE = 3;
// Territories are signed but preferences hold unsigned words, so the international value -2 is
// stored as 0xFFFFFFFE and must be cast back to be compared.
constexpr uint32_t PREF_DISTRICT_TERRITORY = 4;
constexpr uint32_t PREF_DISTRICT_LANGUAGE_NATIONAL = 5;
constexpr uint32_t PREF_DISTRICT_TERRITORY_NATIONAL = 6;

constexpr uint32_t TEXT_RECONNECT_LEFT = 47342;
constexpr uint32_t TEXT_RECONNECT_LOST = 47343;
constexpr uint32_t TEXT_RECONNECT_LOGIN = 47344;
constexpr uint32_t TEXT_LANGUAGE_REFUSED = 1382;
constexpr uint32_t TEXT_QUIT = 1145;
constexpr uint32_t TEXT_QUIT_TO_SELECT = 58772;
constexpr uint32_t TEXT_OPTIONS_TITLE = 1345;
constexpr unsigned URL_ACCOUNT_SETTINGS = 48; // the account pages on the product site

// The account record is the login's event record: its result word comes first.
constexpr uint32_t RECORD_KEY_AT = 236; // the reconnect file's key in the account record
constexpr uint32_t RECORD_EMAIL_AT = 4;
constexpr uint32_t RECORD_ACCOUNT_KEY_AT = 220;
// The four words at 256 end at byte 272, which makes 272 bytes the least an account record must
// hold for OnLoggedIn.
constexpr uint32_t RECORD_CHECK_AT = 256; // four words all zero: the account needs settings

// Notifications the pre-game scene passes up.
enum : uint32_t {
    SCENE_ACCOUNT_CREATE = 6,
    SCENE_ACCOUNT_EDIT = 7,
    SCENE_ACCOUNT_CREATE_NEW = 8,
    SCENE_ACCOUNT_EDIT_SETTINGS = 9,
    SCENE_STORE = 10,
    SCENE_LOGGED_IN = 11,
    SCENE_PLAY = 12,
    SCENE_EMAIL = 13,
    SCENE_CREATE_CONNECT = 14,
};

// One instance serves the whole run and outlives the frame, so OnCreate has to reset the fields
// that belong to one frame. autoLoginDone is left alone there because it counts for the run, not
// for the frame.
struct GameState {
    uint32_t instances = 0;
    uint32_t frameId = 0;
    uint32_t flags = 0;
    // Taken from the map creation message. Bit 1 decides who fades out the loading screen: clear,
    // UiGameCreateGameView does it; set, the screen waits for UI_MSG_LOADING_FADE.
    uint32_t missionConnectFlags = 0;
    // The mode asked for, which can be ahead of appliedMode until OnTick has run twice.
    uint32_t downloadMode = 0;
    uint32_t downloadFrameCount = 0;
    uint32_t appliedMode = 0;
    bool autoLoginDone = false;
};

GameState& G() {
    static GameState s_state;
    return s_state;
}

void LogSkip(const char* what) {
    LogMsgA(2, "Top frame: %s; the step is skipped.", what);
}

// A frame that is being destroyed counts as absent. Without that test a second destroy could hit
// the same frame, and a state query during a screen change could still report the screen that is
// going away.
uint32_t Child(uint32_t frameId, uint32_t code) {
    const uint32_t id = FrameGetChild(frameId, code);
    return id && !FrameIsDestroying(id) ? id : 0;
}

void DestroyChild(uint32_t frameId, uint32_t code) {
    if (const uint32_t id = Child(frameId, code))
        FrameDestroy(id);
}

// Replaces any child already using the code, so asking twice for a dialog leaves one, showing the
// latest request.
uint32_t Create(uint32_t frameId, uint32_t code, uint32_t styles, FrameProc proc,
                uintptr_t param = 0) {
    DestroyChild(frameId, code);
    return FrameCreate(frameId, styles, code, proc, param, nullptr);
}

// Only records the wish and starts the ticks; OnTick does the work. A second call before the mode
// is applied overwrites the first and restarts the count, so only the last mode asked for takes
// effect.
void SetDownloadMode(uint32_t frameId, uint32_t mode) {
    G().downloadMode = mode;
    G().downloadFrameCount = 0;
    FrameRegisterMsg(frameId, FRAME_MSG_TICK);
}

// The second tick after a mode was set applies it: the screen that asked is drawn first.
void OnTick(uint32_t frameId) {
    GameState& g = G();
    ASSERTMSG(g.downloadFrameCount < 2, "s_downloadModeFrameCount < 2");
    // The count is compared before it is raised: the first tick sees 0 and returns, the second
    // sees 1 and goes on, leaving 2. The message is unregistered below, since a third tick would
    // trip the assertion above.
    if (!g.downloadFrameCount++)
        return;
    DownloadSetMode(g.downloadMode);
    g.appliedMode = g.downloadMode;
    // Manifests are requested only after the pre-game mode is in force, and again each time that
    // mode is applied.
    if (g.downloadMode == DOWNLOAD_PREGAME)
        DownloadRequestManifests();
    FrameUnregisterMsg(frameId, FRAME_MSG_TICK);
}

// The message dialogs of this frame are game message dialogs.
FrameProc MsgDlgBase() {
    return UiCtlMsgDlgProc;
}

void ShowErrorText(uint32_t frameId, uint32_t code, const char16_t* coded) {
    DestroyChild(frameId, code);
    UiErrorShowText(frameId, code, coded, false, false);
}

// A failed transaction's record: its code and, for kind 29, the flag word after it.
void ShowErrorRecord(uint32_t frameId, uint32_t code, uint32_t kind, const uint32_t* words) {
    // Both words are read whatever the kind, so a caller with only a code must still pass two;
    // OnWorldLeft pads with 0.
    DestroyChild(frameId, code);
    UiErrorRecord record = {};
    record.code = words[0];
    record.flag = words[1];
    UiErrorShowRecord(frameId, code, kind, record);
}

// Reaches only the three screens listed here, and only those that exist at the moment. A screen
// created while a wait dialog is up is not disabled by it.
void EnableScreens(uint32_t frameId, uint32_t enable) {
    for (uint32_t code : {UI_GAME_CHAR_CREATE, UI_GAME_PREGAME, UI_GAME_VIEW}) {
        if (const uint32_t child = Child(frameId, code))
            FrameEnable(child, enable);
    }
}

// Disables the screens behind the wait dialog. They come back when OnChildNotify sees the dialog
// being destroyed, so any path that destroys it also restores them.
void CreateNetWait(uint32_t frameId, uint32_t code) {
    Create(frameId, code, 0, DlgNetCancelProc);
    EnableScreens(frameId, 0);
}

void CreateReconnect(uint32_t frameId, uint32_t code, uint32_t afterLeaving, uint32_t textId) {
    // The parameters live on this stack frame, so the dialog has to take what it needs from them
    // while it is being created.
    const UiReconnectParams params = {afterLeaving, textId};
    Create(frameId, code, FRAME_STYLE_POPUP, UiReconnectProc, reinterpret_cast<uintptr_t>(&params));
}

const UiGameReconnectFile MISSION_CLIENT_FILE = {MissionCliReconnectMatches,
                                                 MissionCliDeleteReconnectFile};

// Holds the replacement set by UiGameSetReconnectFile; null means the mission client's own file
// functions are used. The function returns a reference so that the same slot can be read and
// assigned.
const UiGameReconnectFile*& ReconnectSlot() {
    static const UiGameReconnectFile* s_file = nullptr;
    return s_file;
}

const UiGameReconnectFile& ReconnectFile() {
    return ReconnectSlot() ? *ReconnectSlot() : MISSION_CLIENT_FILE;
}

bool ReconnectMatches(const uint8_t* key) {
    return ReconnectFile().matches(key);
}

void DeleteReconnectFile() {
    ReconnectFile().remove();
}

// The reconnect file is for the account the mission client holds.
bool AccountReconnectMatches() {
    uint8_t key[16];
    MissionCliGetAccountKey(key);
    return ReconnectMatches(key);
}

void SetReportEmail(const char16_t* email) {
    MissionCliSetEmail(email);
    // The crash report carries the address only when the player ticks it there.
    ErrSetReportEmail(email);
}

// ------------------------------------------------------------------------------------------
// Server answers

// The e-mail the program was started with.
const char16_t* StartupEmail() {
    const UiLoginRecord* record = UiGetLoginRecord();
    return record ? record->email : u"";
}

// The start-up record's account data logs in once; the password is not kept past it.
void AutoLogin(uint32_t scene, const char16_t* email) {
    const UiLoginRecord* record = UiGetLoginRecord();
    char16_t password[UI_LOGIN_PASSWORD_CHARS] = {};
    // The password is taken before the other conditions are looked at, so the local copy is wiped
    // below even when no login is sent. A login needs a start-up record, an e-mail, a password and
    // a character name; if one is missing or empty, the player stays on the login page.
    const bool held = UiLoginTakePassword(password, UI_LOGIN_PASSWORD_CHARS);
    if (held && record && email && email[0] && password[0] && record->characterName[0]) {
        const UiPregameLogin login = {email, password, record->characterName};
        // The login structure points into the local password buffer, which is wiped right after
        // this call, so the scene must use or copy the password before it returns.
        FrameSendMsg(scene, UI_PREGAME_MSG_LOGIN, &login, nullptr);
    }
    // Writing through a volatile pointer keeps the compiler from dropping the loop as dead stores
    // to a buffer that is about to go out of scope.
    volatile char16_t* wipe = password;
    for (uint32_t i = 0; i < UI_LOGIN_PASSWORD_CHARS; ++i)
        wipe[i] = 0;
}

// Reads the code in the first word and, for the general error, a second word as well, so the
// message must carry two. An answer of 0 closes only the travel wait: the connection wait stays
// until OnPrepareCreation or a later failure closes it.
void OnConnectAnswer(uint32_t frameId, const uint32_t* words) {
    DestroyChild(frameId, UI_GAME_NET_WAIT_TRAVEL);
    const uint32_t answer = words[0];
    if (!answer)
        return;
    DestroyChild(frameId, UI_GAME_NET_WAIT_CONNECT);
    // These two answers offer a reconnect, but only when the stored file belongs to the current
    // account. The early return matters, because the line after this block deletes the file that
    // the dialog's accept button still needs.
    if ((answer == 5 || answer == 187) && AccountReconnectMatches()) {
        CreateReconnect(frameId, UI_GAME_RECONNECT, 1, TEXT_RECONNECT_LOST);
        return;
    }
    DeleteReconnectFile();
    if (answer == 1) {
        // While a creation connection runs, answer 1 shows nothing and leaves the player where
        // they are; otherwise it goes back to the login page.
        if (!(G().flags & FLAG_CREATING))
            UiGameBackToLogin(frameId);
    } else if (answer == 106 || answer == 116) {
        UiGameOpenAccountEdit(frameId, 0x4000);
        ShowErrorText(frameId, UI_GAME_ERROR_TEXT, TextEncode(1260));
    } else {
        // The dialog's two answers come back through OnChildNotify: 6 returns to the login page, 7
        // retries the connection behind a new travel wait.
        ShowErrorRecord(frameId, UI_GAME_ERROR_CONNECT, 29, words);
    }
}

// Tears down the world and then picks the next screen, first match wins: a listener that handled
// the return, a busy mission client, active character creation, a reconnect offer, the login page,
// a restarted scene. Example: after quitting to selection the flags are 0x8, FLAG_LEAVE_LOGIN is
// clear and the scene restarts; after a full quit they are 0xC and the account is logged out.
void OnWorldLeft(uint32_t frameId, uint32_t answer) {
    DestroyChild(frameId, UI_GAME_VIEW);
    UiGameGet().skillIconCacheClear();
    UiGameLeaveWorld();
    uint32_t handled = 0;
    // Listeners set the word to claim the return. The world is already gone by then, but no screen
    // has been replaced yet.
    FrameBroadcastMsg(UI_MSG_RETURN_HANDLED, nullptr, &handled);
    if (handled)
        return;
    // Only a travel under way keeps the screens: the mission client reports a loss before its
    // resets clear the lost connection's flag, so that connection cannot count as one still
    // held (the loading screen would stay up for ever).
    if (MissionCliIsBusy())
        return;
    uint32_t creating = 0;
    FrameBroadcastMsg(UI_MSG_CREATION_ACTIVE, nullptr, &creating);
    GameState& g = G();
    if (creating) {
        // Character creation answered for a screen it may no longer have: a message out of
        // turn is skipped, not asserted.
        if (const uint32_t create = Child(frameId, UI_GAME_CHAR_CREATE))
            FrameDestroy(create);
        else
            LogSkip("creation ended without its screen");
        if (const uint32_t scene = Child(frameId, UI_GAME_PREGAME))
            FrameSendMsg(scene, UI_PREGAME_MSG_RESUME, nullptr, nullptr);
        else
            LogSkip("creation ended without the pre-game scene");
        SetDownloadMode(frameId, DOWNLOAD_PREGAME);
    } else if (answer == 7 && AccountReconnectMatches()) {
        CreateReconnect(frameId, UI_GAME_RECONNECT, 0, TEXT_RECONNECT_LEFT);
        return;
    } else if (g.flags & (FLAG_CREATING | FLAG_LEAVE_LOGIN)) {
        g.flags &= ~(FLAG_CREATING | FLAG_LEAVE_LOGIN);
        UiGameBackToLogin(frameId);
    } else {
        UiGameRestartPregame(frameId);
    }
    // Comes last because UiGameBackToLogin and UiGameRestartPregame destroy all children, which
    // would include an error shown earlier. Answers 0 and 1 count as ordinary returns and show no
    // error.
    if (answer > 1) {
        const uint32_t words[2] = {answer, 0};
        ShowErrorRecord(frameId, UI_GAME_ERROR_RETURN, 31, words);
    }
}

void OnPrepareCreation(uint32_t frameId) {
    DestroyChild(frameId, UI_GAME_NET_WAIT_CONNECT);
    GameState& g = G();
    // An answer that arrives after the player cancelled still closes the wait dialog above, but
    // without the flag it opens nothing.
    if (!(g.flags & FLAG_CREATING))
        return;
    // The creation connection answered: a screen already there, or a scene not on its first
    // creation page, means the answer came out of turn.
    if (Child(frameId, UI_GAME_CHAR_CREATE)) {
        LogSkip("character creation is already open");
        return;
    }
    DownloadCancelAll();
    SetDownloadMode(frameId, DOWNLOAD_CREATION);
    const uint32_t scene = Child(frameId, UI_GAME_PREGAME);
    // Sent before the state is read below, so the check sees the scene after it has handled the
    // message.
    if (scene)
        FrameSendMsg(scene, UI_PREGAME_MSG_PREPARE_SLOT, nullptr, nullptr);
    if (UiGetState() != UI_STATE_PREGAME_CHAR_CREATE_PREPARE) {
        LogSkip("character creation answered outside its first page");
        return;
    }
    // Word 0 is the PvP choice and word 1 the scene's frame id, which is 0 when there is no scene.
    // The array is local, so the new frame has to read it during its creation.
    const uintptr_t params[2] = {(g.flags & FLAG_CREATING_PVP) ? 1u : 0u, scene};
    const uint32_t id =
        FrameCreate(frameId, SCREEN_STYLE, UI_GAME_CHAR_CREATE, UiCharCreateFrameProc,
                    reinterpret_cast<uintptr_t>(params), nullptr);
    if (id)
        FrameSetDepth(id, 1);
}

// One frame drawn from the start view with model preloading on, so the first real frame finds
// what it needs already loaded.
void WarmMap(const UiGameMapCreate* msg) {
    float position[3];
    float target[3];
    // Leaving here is harmless to the preload mode, because it has not been switched on yet; the
    // mode must be off again on every way out.
    if (!UiGameGet().camGetStartView(msg->start, msg->facing, position, target))
        return; // no camera to look from
    const MapPoint eye = {position[0], position[1], position[2]};
    const MapPoint at = {target[0], target[1], target[2]};
    MapPoint dir = {0, 0, 0};
    // The direction filled in by this call is what the model view below needs, so the update has
    // to come before the draws.
    MapUpdate(0, eye, at, {0, 0, -1}, &dir);
    ModelSetPreloadMode(true);
    MapDrawReflection(0, 0, nullptr);
    const float negated[3] = {-dir.x, -dir.y, -dir.z};
    ModelSetView(position, negated);
    // Only gives MapDraw a list to fill; its contents are thrown away when the function ends.
    TArray<HandleRec*> scratch;
    scratch.SetGrowChunk(WARM_LIST_ENTRIES);
    MapDraw(0, &scratch, nullptr, nullptr, nullptr);
    ModelSetPreloadMode(false);
    if (GrDeviceExists())
        GrDeviceFlush(nullptr);
}

void OnMapCreate(uint32_t frameId, const UiGameMapCreate* msg) {
    // Drops a mode change still waiting for its second tick. The loading mode asked for in
    // OnLoadingStart could otherwise be applied after the map mode and replace it. The map mode
    // itself is set at once, without the delay, because MapCreate below needs it in force.
    FrameUnregisterMsg(frameId, FRAME_MSG_TICK);
    G().downloadMode = DOWNLOAD_MAP;
    G().appliedMode = DOWNLOAD_MAP;
    DownloadSetMode(DOWNLOAD_MAP);
    SndStopAll(SOUND_FADE_MS);
    const bool created = MapCreate(msg->name, nullptr, 0);
    // The sender's slot is optional. On failure it receives null, and the function stops before
    // the connect flags, the map id and the agents' world bounds are touched.
    if (msg->map)
        *msg->map = created ? MapGetCurrent() : nullptr;
    if (!created)
        return;
    G().missionConnectFlags = msg->connectFlags;
    MapSetId(msg->mapId);
    SndSetMapId(msg->mapId);
    SndSetMusicMode(msg->musicFlag == 0 ? 1 : 0, 0);
    float rect[4];
    MapGetRect(rect);
    AgentSetWorldRect(rect);
    AvMapStart();
    // Runs last, when the map, its id and the world bounds it draws with are in place.
    WarmMap(msg);
}

void OnLoadingStart(uint32_t frameId, const uint32_t* words) {
    GameState& g = G();
    // While the creation flag is set the request is ignored, so the scene and the creation screen
    // are not destroyed. OnChildNotify therefore clears the flag before it enters the world with a
    // new character.
    if (g.flags & FLAG_CREATING)
        return;
    // Ends a leave request from the previous world; a flag left over would send the player to the
    // wrong screen the next time a world is left.
    g.flags = 0;
    UiDnStatEnable(0);
    FrameDestroyChildren(frameId);
    const UiLoadingParams params = {words[0], words[1], words[2]};
    const uint32_t id = FrameCreate(frameId, SCREEN_STYLE, UI_GAME_LOADING, UiLoadingFrameProc,
                                    reinterpret_cast<uintptr_t>(&params), nullptr);
    if (id)
        FrameSetDepth(id, 0);
    SetDownloadMode(frameId, DOWNLOAD_LOADING);
}

// Word 0 must be nonzero for the message to count as a request, and word 1 chooses the target. {1,
// 1} clears 0x4 and sets 0x8, for the character selection; {1, 0} sets both, 0xC, for the login
// page; {0, 0}, sent when character creation is left, changes nothing here.
void OnLeaveRequest(const uint32_t* words) {
    if (!words || !words[0])
        return;
    GameState& g = G();
    if (words[1])
        g.flags = (g.flags & ~FLAG_LEAVE_LOGIN) | FLAG_LEAVE_SELECT;
    else
        g.flags |= FLAG_LEAVE_LOGIN | FLAG_LEAVE_SELECT;
}

// Several screens can exist at once, so the order of the tests is the rule. The game view comes
// before the loading screen, which may still be fading over it, and the creation, store and
// account screens come before the scene, which stays alive beneath them. Without any of those the
// scene reports its own state.
uint32_t GameStateAnswer(uint32_t frameId) {
    if (Child(frameId, UI_GAME_CHAR_CREATE))
        return UI_STATE_PREGAME_CHAR_CREATE;
    if (Child(frameId, UI_GAME_STORE))
        return UI_STATE_STORE;
    if (Child(frameId, UI_GAME_VIEW))
        return (G().flags & FLAG_LEAVE_SELECT) ? UI_STATE_GAME_LEAVING : UI_STATE_GAME;
    if (Child(frameId, UI_GAME_LOADING))
        return UI_STATE_LOADING;
    if (Child(frameId, UI_GAME_ACCOUNT_EDIT))
        return UI_STATE_ACCOUNT_SETTINGS;
    if (const uint32_t scene = Child(frameId, UI_GAME_PREGAME)) {
        uint32_t state = UI_STATE_NONE;
        FrameSendMsg(scene, UI_PREGAME_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    return UI_STATE_NONE;
}

// ------------------------------------------------------------------------------------------
// Login and the scene's notifications

void OnLoggedIn(uint32_t frameId, const uint8_t* record) {
    if (!record) {
        LogSkip("login completed without an account record");
        return;
    }
    uint32_t key[4];
    for (uint32_t i = 0; i < 4; ++i)
        key[i] = LoadU32(record + RECORD_ACCOUNT_KEY_AT + 4 * i);
    UiContextSetAccount(key);
    PrefResetFlushTimers();
    char16_t email[MISSION_EMAIL_CHARS];
    // Copies unit by unit from the byte record, and the last unit is then forced to zero, so an
    // e-mail that fills the field loses its final character instead of running on.
    for (uint32_t i = 0; i < MISSION_EMAIL_CHARS; ++i)
        email[i] = LoadU16(record + RECORD_EMAIL_AT + 2 * i);
    email[MISSION_EMAIL_CHARS - 1] = 0;
    SetReportEmail(email);
    // Preferences held with the account are loaded only when the network client reports no error
    // for them. This comes before the flag and territory preferences are used below.
    if (NetCliGetAccountDataError() == 0) {
        TArray<uint8_t> data;
        NetCliGetAccountData(&data);
        PrefLoadAccountData(data.Count(), data.Ptr());
    }
    if (const uint32_t scene = Child(frameId, UI_GAME_PREGAME))
        FrameSendMsg(scene, UI_PREGAME_MSG_ACCOUNT, record, nullptr);
    uint32_t check[4];
    for (uint32_t i = 0; i < 4; ++i)
        check[i] = LoadU32(record + RECORD_CHECK_AT + 4 * i);
    const int32_t territory = NetCliGetAccountTerritory();
    // Both conditions are needed: a territory of -1 and four zero words. One nonzero word is
    // enough to skip the settings screen.
    if (territory == -1 && !check[0] && !check[1] && !check[2] && !check[3])
        UiGameOpenAccountEdit(frameId, 0x4000);
    InstallSetTerritory(territory);
    PrefSetValue(PREF_VALUE_TERRITORY, uint32_t(territory));
    unsigned reason = 0;
    // Read before the language check below, so the message names the language that was set when
    // the check began.
    const int32_t language = UiLanguageGetPrimary(0);
    if (UiLanguageApplyAllowed(&reason) && reason == UI_LANGUAGE_REFUSED_TERRITORY) {
        const char16_t* body = TextEncodeParams(TEXT_LANGUAGE_REFUSED, TEXT_PARAM_CODED1,
                                                TextEncode(LangGetNameText(unsigned(language))), 0);
        // Created with parent 0 and not under this frame, so replacing the screens here does not
        // destroy it, and its notifications do not reach OnChildNotify.
        FrameCreate(0, 0, 0, UiGameMessageProc, reinterpret_cast<uintptr_t>(body), nullptr);
    }
    if (ReconnectMatches(record + RECORD_KEY_AT))
        CreateReconnect(frameId, UI_GAME_RECONNECT_LOGIN, 0, TEXT_RECONNECT_LOGIN);
    if (PrefGetFlag(PREF_FLAG_CONCISE_OFFER))
        Create(frameId, UI_GAME_CONCISE_OFFER, FRAME_STYLE_POPUP, UiConciseSkillOfferProc);
}

// Character records of the selection and creation screens: the character's key (16 bytes)
// and name (20 units), then their own fields.
// The summary bytes follow their count.
constexpr uint32_t CHAR_NAME_AT = 16;
// The key takes bytes 0 to 15 and the name's 20 units bytes 16 to 55, so the fields of each record
// type start at 56.
constexpr uint32_t PLAY_SUMMARY_COUNT_AT = 56;
constexpr uint32_t PLAY_STATUS_AT = 124;
constexpr uint32_t CREATED_MISSION_AT = 56;
constexpr uint32_t CREATED_SUMMARY_COUNT_AT = 60;
// In the play record the summary starts at 60, after its count, and 60 + 64 = 124 is where the
// status word begins. A longer summary would run into it.
constexpr uint32_t SUMMARY_BYTES = 64; // the play record's room; no summary is longer
constexpr uint32_t STATUS_CREATED = 4;

// The network client's entry of a character: hold, summary count, key, name.
constexpr uint32_t NET_CHAR_KEY_AT = 8;

void TakeCharacter(const uint8_t* key, const uint8_t* nameBytes) {
    MissionCliSetCharacterKey(key);
    // The name in the record may fill all its units without a terminator, so the copy has one more
    // unit to hold it.
    char16_t name[MISSION_NAME_CHARS + 1];
    for (uint32_t i = 0; i < MISSION_NAME_CHARS; ++i)
        name[i] = LoadU16(nameBytes + 2 * i);
    name[MISSION_NAME_CHARS] = 0;
    MissionCliSetCharacterName(name);
}

// Takes the record's character and enters the world with its summary, found at its offsets.
void EnterWithRecord(uint32_t frameId, const uint8_t* record, uint32_t countAt, uint32_t mission,
                     uint32_t status) {
    const uint32_t summaryBytes = LoadU32(record + countAt);
    // Checked before TakeCharacter, so a refused record leaves the mission client's character key
    // and name as they were.
    if (summaryBytes > SUMMARY_BYTES) {
        LogSkip("the character's summary does not fit its record");
        return;
    }
    TakeCharacter(record, record + CHAR_NAME_AT);
    UiGameEnterWorld(frameId, mission, nullptr, status, summaryBytes, record + countAt + 4);
}

void OnPlay(uint32_t frameId, const uint8_t* record) {
    if (!record)
        return LogSkip("play without a character record");
    // The play record names no mission, so MISSIONS is passed, the value this code also uses
    // elsewhere for having none.
    EnterWithRecord(frameId, record, PLAY_SUMMARY_COUNT_AT, MISSIONS,
                    LoadU32(record + PLAY_STATUS_AT));
}

void OnCreated(uint32_t frameId, const uint8_t* record) {
    if (!record)
        return LogSkip("creation ended without a character record");
    EnterWithRecord(frameId, record, CREATED_SUMMARY_COUNT_AT, LoadU32(record + CREATED_MISSION_AT),
                    STATUS_CREATED);
}

void OnSceneNotify(uint32_t frameId, const FrameNotifyMsg* n) {
    GameState& g = G();
    switch (n->notifyId) {
    case SCENE_ACCOUNT_CREATE:
        UiGameOpenAccountCreate(frameId, 0, n->param1);
        break;
    case SCENE_ACCOUNT_EDIT:
        UiGameOpenAccountEdit(frameId, 0);
        break;
    case SCENE_ACCOUNT_CREATE_NEW:
        UiGameOpenAccountCreate(frameId, 0x8000, 0);
        break;
    case SCENE_ACCOUNT_EDIT_SETTINGS:
        UiGameOpenAccountEdit(frameId, 0x2000);
        break;
    case SCENE_STORE: {
        DownloadCancelAll();
        SetDownloadMode(frameId, DOWNLOAD_CREATION);
        if (const uint32_t scene = Child(frameId, UI_GAME_PREGAME)) {
            // The scene is put to sleep and hidden, not destroyed. The store's notification 6
            // reverses both steps and then tells the scene that the store has closed.
            FrameSetActive(scene, 0);
            FrameSendMsg(scene, UI_PREGAME_MSG_SHOW_PAGE, reinterpret_cast<void*>(uintptr_t(0)),
                         nullptr);
        }
        Create(frameId, UI_GAME_STORE, STORE_STYLE, StoreFrameProc, n->param1);
        break;
    }
    case SCENE_LOGGED_IN:
        OnLoggedIn(frameId, reinterpret_cast<const uint8_t*>(n->param1));
        break;
    case SCENE_PLAY:
        OnPlay(frameId, reinterpret_cast<const uint8_t*>(n->param1));
        break;
    case SCENE_EMAIL:
        SetReportEmail(reinterpret_cast<const char16_t*>(n->param1));
        break;
    case SCENE_CREATE_CONNECT:
        // The PvP bit is cleared first so that an earlier choice does not carry over. Flags and
        // wait dialog are set up before connecting, because the handlers of the answer look for
        // both.
        g.flags =
            (g.flags & ~FLAG_CREATING_PVP) | FLAG_CREATING | (n->param1 ? FLAG_CREATING_PVP : 0);
        CreateNetWait(frameId, UI_GAME_NET_WAIT_CONNECT);
        MissionCliConnect(n->param1 ? 1 : 0);
        break;
    default:
        break;
    }
}

// The meaning of a notification depends on which child sent it: 6 and 7 stand for different things
// from one screen to the next. The chain takes the first match, so a branch for one code and id
// must come before any broader one for the same code.
void OnChildNotify(uint32_t frameId, const FrameNotifyMsg* n) {
    GameState& g = G();
    const uint32_t scene = Child(frameId, UI_GAME_PREGAME);
    const uint32_t code = n->childCode;
    const uint32_t id = n->notifyId;
    // Opening an account screen hid the scene's page with SHOW_PAGE 0; this brings it back with 1.
    if ((code == UI_GAME_ACCOUNT_CREATE || code == UI_GAME_ACCOUNT_EDIT) && id == 6) {
        if (scene)
            FrameSendMsg(scene, UI_PREGAME_MSG_SHOW_PAGE, reinterpret_cast<void*>(uintptr_t(1)),
                         nullptr);
    } else if (code == UI_GAME_ACCOUNT_EDIT && id == 7) {
        UiOpenUrlById(URL_ACCOUNT_SETTINGS);
    } else if (code == UI_GAME_CHAR_CREATE && id == 6) {
        UiGameBackToLogin(frameId);
    } else if (code == UI_GAME_CHAR_CREATE && id == 7) {
        // Leaving creation clears the flag first, since OnLoadingStart and UiGameLeaveWorld both
        // behave differently while it is set.
        g.flags &= ~FLAG_CREATING;
        const uint32_t words[2] = {0, 0};
        FrameBroadcastMsg(UI_MSG_LEAVE, words, nullptr);
    } else if (code == UI_GAME_CHAR_CREATE && id == 8) {
        g.flags &= ~FLAG_CREATING;
        OnCreated(frameId, reinterpret_cast<const uint8_t*>(n->param1));
    } else if (code == UI_GAME_STORE && id == 6) {
        if (scene) {
            FrameSetActive(scene, 1);
            FrameSendMsg(scene, UI_PREGAME_MSG_SHOW_PAGE, reinterpret_cast<void*>(uintptr_t(1)),
                         nullptr);
            // Follows the reactivation above, so the scene is already active with its page shown
            // when it learns that the store closed.
            FrameSendMsg(scene, UI_PREGAME_MSG_STORE_CLOSED, nullptr, nullptr);
        }
        DestroyChild(frameId, UI_GAME_STORE);
        UiLanguageRecheck();
    } else if (code == UI_GAME_PREGAME) {
        OnSceneNotify(frameId, n);
    } else if (code == UI_GAME_NET_WAIT_CONNECT && id == 7) {
        // The connection is cancelled before the dialog goes, and the screens are enabled here and
        // once more by the destroying notification; enabling twice has no further effect on which
        // screens are chosen.
        MissionCliCancelConnect();
        EnableScreens(frameId, 1);
        DestroyChild(frameId, UI_GAME_NET_WAIT_CONNECT);
    } else if ((code == UI_GAME_NET_WAIT_CONNECT || code == UI_GAME_NET_WAIT_TRAVEL) &&
               id == FRAME_NOTIFY_DESTROYING) {
        EnableScreens(frameId, 1);
    } else if (code == UI_GAME_RECONNECT && id == 7) {
        DeleteReconnectFile();
        // Refusing the reconnect gives up the stored session for good and logs out, whereas the
        // refusal at login, further down, only deletes the file and keeps the account logged in.
        UiGameBackToLogin(frameId);
    } else if (code == UI_GAME_RECONNECT && id == 6) {
        DestroyChild(frameId, UI_GAME_RECONNECT);
        if (!MissionCliReconnect()) {
            UiGameBackToLogin(frameId);
            // Shown after the return to login, which destroys every child and would take the
            // message with it.
            ShowErrorText(frameId, UI_GAME_ERROR_RETURN, TextEncode(47358));
        }
    } else if (code == UI_GAME_RECONNECT_LOGIN && id == 7) {
        DestroyChild(frameId, UI_GAME_RECONNECT_LOGIN);
        DeleteReconnectFile();
    } else if (code == UI_GAME_RECONNECT_LOGIN && id == 6) {
        DestroyChild(frameId, UI_GAME_RECONNECT_LOGIN);
        uint8_t current[NET_CHARACTER_INFO_BYTES];
        NetCliFindCharacter(nullptr, current);
        // In this entry the key is at 8 and the name follows its 16 bytes, at 24. The mission
        // client must hold both before the reconnect below, because here no character has been
        // chosen on the selection screen.
        TakeCharacter(current + NET_CHAR_KEY_AT, current + NET_CHAR_KEY_AT + 16);
        const uint32_t words[2] = {1, 0};
        FrameBroadcastMsg(UI_MSG_GAME_STATE, words, nullptr);
        FriendSetMyStatus(1);
        if (!MissionCliReconnect())
            ShowErrorText(frameId, UI_GAME_ERROR_RETURN, TextEncode(47358));
    } else if (code == UI_GAME_QUESTION && id == 11) {
        UiGameTravelAgain(frameId);
    } else if (code == UI_GAME_QUESTION && id == 9) {
        FrameBroadcastMsg(UI_MSG_RESET_PAGES, nullptr, nullptr);
    } else if (code == UI_GAME_NET_WAIT_TRAVEL && id == 7) {
        MissionCliCancelConnect();
        EnableScreens(frameId, 1);
        DestroyChild(frameId, UI_GAME_NET_WAIT_TRAVEL);
        FrameBroadcastMsg(UI_MSG_RESET_PAGES, nullptr, nullptr);
    } else if (code == UI_GAME_ERROR_CONNECT && id == 6) {
        UiGameBackToLogin(frameId);
        FrameBroadcastMsg(UI_MSG_RESET_PAGES, nullptr, nullptr);
    } else if (code == UI_GAME_ERROR_CONNECT && id == 7) {
        // The wait dialog is made before the retry starts, so that OnConnectAnswer finds it there
        // to close.
        CreateNetWait(frameId, UI_GAME_NET_WAIT_TRAVEL);
        MissionCliRetry();
    }
}

void OnCreate(uint32_t frameId) {
    // Shared state and the systems below are single, so a second top frame at the same time is an
    // error. The friend and mission clients are started before the scene is made, and OnDestroy
    // ends them in the opposite order.
    GameState& g = G();
    ASSERTMSG(!g.instances++, "!s_instance++");
    g.frameId = frameId;
    g.flags = 0;
    g.missionConnectFlags = 0;
    g.appliedMode = 0;
    FriendStart();
    MissionCliBeginGame();
    ASSERTMSG(!MapIsCreated(), "!MapIsCreated()");
    for (uint32_t msg :
         {UI_MSG_GAME_VIEW_MADE, AV_MSG_MARKER_SHOWN, UI_MSG_LOADING_FADE, UI_MSG_CANCEL_PENDING,
          UI_MSG_PREPARE_CREATION, UI_MSG_MAP_CREATE, UI_MSG_REPORT_SUMMARY, UI_MSG_LEAVE,
          UI_MSG_WORLD_LEFT, UI_MSG_CONNECT_ANSWER, UI_MSG_LOADING_START, UI_MSG_SKILL_ICONS,
          UI_MSG_PARTY_TEXT, UI_MSG_SHOW_MESSAGE, UI_MSG_GET_STATE})
        FrameRegisterMsg(frameId, msg);
    // The travel messages are a contiguous range that ends at UI_MSG_DISTRICT_TRAVEL.
    // UiGameFrameProc tests the same two bounds, so they must change together.
    for (uint32_t msg = 0x10000176; msg <= UI_MSG_DISTRICT_TRAVEL; ++msg)
        FrameRegisterMsg(frameId, msg);
    // The start-up e-mail is handed over before the scene is shown, because UiGameShowPregame
    // reads it back from the mission client for the login page and the automatic login.
    SetReportEmail(StartupEmail());
    UiGameGet().skillIconCacheAcquire();
    UiGameShowPregame(frameId);
}

void OnDestroy() {
    GameState& g = G();
    ASSERTMSG(!--g.instances, "!--s_instance");
    // The world goes first, while the mission client that the leaving code may report to is still
    // running.
    UiGameLeaveWorld();
    MissionCliEndGame();
    FriendStop();
    UiGameGet().skillIconCacheRelease();
    g.frameId = 0;
}

void OnTravel(uint32_t frameId, uint32_t msgId, const uint32_t* words) {
    UiTravelDestination d = {};
    // Passed on to UiGameTravel; it becomes 0 only for a trip to the mission the player already
    // belongs to.
    uint32_t restart = 1;
    switch (msgId) {
    case 0x10000176:
        d.kind = 1;
        d.mission = 549;
        break;
    case 0x10000177:
        d.kind = 0;
        // Without a payload the key stays all zero from the initialisation above, and the travel
        // is still started.
        if (words)
            std::memcpy(d.key, words, sizeof(d.key));
        break;
    case 0x10000178:
        d.kind = 1;
        d.mission = MissionCliGetPlayerMissionId();
        restart = 0;
        // MISSIONS means the player has no such mission, so the request is dropped.
        if (d.mission == MISSIONS)
            return;
        break;
    case 0x10000179:
        d.kind = 2;
        break;
    // Covers the remaining ids up to UI_MSG_DISTRICT_TRAVEL, all of which carry the district
    // words; a message without them is ignored.
    default:
        if (!words)
            return;
        d = UiGameDistrictTravel(words);
        break;
    }
    UiGameTravel(frameId, &d, restart);
}

} // namespace

// ------------------------------------------------------------------------------------------

// Both senders put the territory in word 1 and the district number in word 3.
UiTravelDestination UiGameDistrictTravel(const uint32_t words[UI_DISTRICT_TRAVEL_WORDS]) {
    UiTravelDestination d = {};
    d.kind = 1;
    d.mission = words[0];
    d.territory = int32_t(words[1]);
    d.language = words[2];
    d.district = words[3];
    return d;
}

void UiGameCreateNetWait(uint32_t frameId, uint32_t code) {
    CreateNetWait(frameId, code);
}

// Frame messages such as create, destroy, tick and child notifications run their handler and still
// go on to FrameDefProc. The UI messages handled here end with 0. Payloads that a handler needs
// are checked for null here, before the call, except in OnLeaveRequest and OnTravel, which check
// for themselves.
uint32_t UiGameFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frameId = hdr->frameId;
    const uint32_t* words = static_cast<const uint32_t*>(arg);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        OnCreate(frameId);
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_DESTROY:
        OnDestroy();
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CHILD_NOTIFY:
        OnChildNotify(frameId, static_cast<const FrameNotifyMsg*>(arg));
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_TICK:
        OnTick(frameId);
        return FrameDefProc(hdr, arg, out);
    case UI_MSG_GAME_VIEW_MADE:
    case AV_MSG_MARKER_SHOWN:
        // Either message can arrive first; the first makes the view and the other then finds it
        // and does nothing.
        if (!Child(frameId, UI_GAME_VIEW))
            UiGameCreateGameView(frameId);
        return 0;
    case UI_MSG_LOADING_FADE:
        // Counterpart of the test in UiGameCreateGameView: with bit 1 set, the view's creation
        // left the loading screen up, and this message is what fades it.
        if ((G().missionConnectFlags & 1) && Child(frameId, UI_GAME_LOADING))
            FrameSendMsg(Child(frameId, UI_GAME_LOADING), UI_LOADING_MSG_FADE_OUT, nullptr,
                         nullptr);
        return 0;
    case UI_MSG_CANCEL_PENDING:
        MissionCliCancelPending();
        return 0;
    case UI_MSG_PREPARE_CREATION:
        OnPrepareCreation(frameId);
        return 0;
    case UI_MSG_MAP_CREATE:
        if (arg)
            OnMapCreate(frameId, static_cast<const UiGameMapCreate*>(arg));
        return 0;
    case UI_MSG_REPORT_SUMMARY:
        if (words)
            UiGameReportSummary(words[0], words[1], words[2]);
        return 0;
    case UI_MSG_LEAVE:
        OnLeaveRequest(words);
        return 0;
    case UI_MSG_SHOW_MESSAGE:
    case UI_MSG_PARTY_TEXT: {
        // The two payloads differ: one message points to a text pointer, the other to a structure
        // that holds the text. Each kind has its own child code, so a message does not replace a
        // pending question.
        const bool message = hdr->msgId == UI_MSG_SHOW_MESSAGE;
        const char16_t* text = nullptr;
        if (arg && message)
            text = *static_cast<const char16_t* const*>(arg);
        else if (arg)
            text = static_cast<const UiGameQuestionMsg*>(arg)->text;
        if (text)
            Create(frameId, message ? UI_GAME_MESSAGE : UI_GAME_QUESTION, 0,
                   message ? UiGameMessageProc : UiGameQuestionProc,
                   reinterpret_cast<uintptr_t>(text));
        return 0;
    }
    case UI_MSG_WORLD_LEFT:
        // A missing payload counts as answer 0, an ordinary return without an error dialog.
        OnWorldLeft(frameId, words ? words[0] : 0);
        return 0;
    case UI_MSG_LOADING_START:
        if (words)
            OnLoadingStart(frameId, words);
        return 0;
    case UI_MSG_CONNECT_ANSWER:
        if (words)
            OnConnectAnswer(frameId, words);
        return 0;
    case UI_MSG_SKILL_ICONS:
        if (arg) {
            const MissionCliSkillFilesMsg* files = static_cast<const MissionCliSkillFilesMsg*>(arg);
            UiGameGet().skillIconCacheOnMsg(files->count, files->ids);
        }
        return 0;
    case UI_MSG_GET_STATE:
        // The answer is written straight through this pointer, so a sender has to supply room for
        // one word.
        ASSERTMSG(out, "state");
        *static_cast<uint32_t*>(out) = GameStateAnswer(frameId);
        return 0;
    default:
        if (hdr->msgId >= 0x10000176 && hdr->msgId <= UI_MSG_DISTRICT_TRAVEL) {
            OnTravel(frameId, hdr->msgId, words);
            return 0;
        }
        return FrameDefProc(hdr, arg, out);
    }
}

void UiGameCreateGameView(uint32_t frameId) {
    if (Child(frameId, UI_GAME_VIEW)) {
        LogSkip("a second game view was asked for");
        return;
    }
    // Closes children by number, not by name: a new child code placed from 1 to 17 is destroyed
    // whenever a game view opens.
    for (uint32_t code = 1; code <= 17; ++code)
        DestroyChild(frameId, code);
    GameState& g = G();
    const uint32_t view = FrameCreate(frameId, SCREEN_STYLE, UI_GAME_VIEW, UiGameGet().viewProc,
                                      g.missionConnectFlags, nullptr);
    if (view)
        FrameSetDepth(view, -1);
    if (!(g.missionConnectFlags & 1)) {
        if (const uint32_t loading = Child(frameId, UI_GAME_LOADING))
            FrameSendMsg(loading, UI_LOADING_MSG_FADE_OUT, nullptr, nullptr);
        else
            LogMsgA(2,
                    "UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen. "
                    "(s_flags = %u) (s_missionConnectFlags = %u)",
                    g.flags, g.missionConnectFlags);
    }
    UiDnStatEnable(1);
    // From here on only the last visited district is remembered; the returns below leave the
    // finished view in place and keep the older preferences.
    if (MissionCliGetMap() != 0)
        return;
    const uint32_t type = MissionCliGetMissionType();
    if (type == 4 || type == 19)
        return;
    const uint32_t language = MissionCliGetDistrictLanguage();
    const int32_t territory = NetCliGetTerritory();
    // The district comes from the server: one outside the tables is not stored.
    if (language >= GAME_DISTRICT_LANGUAGES || !((territory >= 0 && territory < GAME_TERRITORIES) ||
                                                 territory == GAME_TERRITORY_INTERNATIONAL)) {
        LogSkip("the district is outside the tables");
        return;
    }
    PrefSetValue(PREF_DISTRICT_LANGUAGE, language);
    PrefSetValue(PREF_DISTRICT_TERRITORY, uint32_t(territory));
    // An international district updates only the first pair. After a visit to territory 2 and then
    // to -2, the first pair holds -2 and the national pair still holds 2.
    if (territory != GAME_TERRITORY_INTERNATIONAL) {
        PrefSetValue(PREF_DISTRICT_LANGUAGE_NATIONAL, language);
        PrefSetValue(PREF_DISTRICT_TERRITORY_NATIONAL, uint32_t(territory));
    }
}

void UiGameLeaveWorld() {
    // The report is skipped during character creation, which shows itself either by the flag or by
    // a listener answering the broadcast; the flag spares asking.
    if (!(G().flags & FLAG_CREATING)) {
        uint32_t reported = 0;
        FrameBroadcastMsg(UI_MSG_CREATION_ACTIVE, nullptr, &reported);
        if (!reported)
            UiGameReportSummary(MISSIONS, 2, 0);
    }
    CompositeSetDefault(nullptr);
    // The guard lets this run when no map was made, for example when the frame closes from the
    // login page. AvMapRelease comes before the map is destroyed, the reverse of the order in
    // OnMapCreate.
    if (MapIsCreated()) {
        AvMapRelease();
        MapDestroyCurrent();
    }
    GrFontTrimCache();
}

// Ends the session: chat stops, the friend status is reset and the account is logged out before
// the scene is rebuilt. UiGameRestartPregame is the milder form, which does not log out. Callers
// that want to show an error do so afterwards, since every child is destroyed on the way.
void UiGameBackToLogin(uint32_t frameId) {
    ChatStop();
    FriendSetMyStatus(0);
    NetCliLogout();
    const uint32_t words[2] = {0, 0};
    FrameBroadcastMsg(UI_MSG_GAME_STATE, words, nullptr);
    UiGameShowPregame(frameId);
}

void UiGameShowPregame(uint32_t frameId) {
    GameState& g = G();
    g.flags = 0;
    SetDownloadMode(frameId, DOWNLOAD_PREGAME);
    // Removes every child, dialogs included, so the scene starts alone under this frame.
    FrameDestroyChildren(frameId);
    const char16_t* email = MissionCliGetEmail();
    const uint32_t scene = FrameCreate(frameId, SCREEN_STYLE, UI_GAME_PREGAME, UiPregameProc,
                                       reinterpret_cast<uintptr_t>(email), u"Pregame");
    // Only the run's first pre-game screen logs in by itself: after a logout or a failed
    // reconnect the player stays on the login page.
    if (scene && !g.autoLoginDone) {
        // Set before the attempt, so a failed login that comes back here does not try again.
        g.autoLoginDone = true;
        AutoLogin(scene, email);
    }
    FrameBroadcastMsg(0x10000143, nullptr, nullptr);
}

void UiGameRestartPregame(uint32_t frameId) {
    FriendSetMyStatus(0);
    const uint32_t words[2] = {0, 0};
    FrameBroadcastMsg(UI_MSG_GAME_STATE, words, nullptr);
    G().flags = 0;
    SetDownloadMode(frameId, DOWNLOAD_PREGAME);
    FrameDestroyChildren(frameId);
    // Creates the scene with parameter 0 where UiGameShowPregame passes the e-mail, and tries no
    // automatic login, because the account is still logged in.
    FrameCreate(frameId, SCREEN_STYLE, UI_GAME_PREGAME, UiPregameProc, 0, u"Pregame");
}

void UiGameEnableScreens(uint32_t frameId, uint32_t enable) {
    EnableScreens(frameId, enable);
}

void UiGameOpenAccountCreate(uint32_t frameId, uint32_t styles, uintptr_t param) {
    // SHOW_PAGE 0 hides the scene's page behind the account screen, and that screen's notification
    // 6 shows it again. Without a scene the account screen still opens.
    if (const uint32_t scene = Child(frameId, UI_GAME_PREGAME))
        FrameSendMsg(scene, UI_PREGAME_MSG_SHOW_PAGE, reinterpret_cast<void*>(uintptr_t(0)),
                     nullptr);
    Create(frameId, UI_GAME_ACCOUNT_CREATE, styles, UiAccountCreateProc, param);
}

void UiGameOpenAccountEdit(uint32_t frameId, uint32_t styles) {
    if (const uint32_t scene = Child(frameId, UI_GAME_PREGAME))
        FrameSendMsg(scene, UI_PREGAME_MSG_SHOW_PAGE, reinterpret_cast<void*>(uintptr_t(0)),
                     nullptr);
    Create(frameId, UI_GAME_ACCOUNT_EDIT, styles, UiAccountEditProc);
}

uint32_t UiGameGetFlags() {
    return G().flags;
}

uint32_t UiGameGetDownloadMode() {
    // Gives the mode in force, not the one last asked for: after SetDownloadMode the old value is
    // returned until the second tick. Before any mode is applied it is 0.
    return G().appliedMode;
}

void UiGameResetAutoLogin() {
    G().autoLoginDone = false;
}

void UiGameSetReconnectFile(const UiGameReconnectFile* file) {
    // Keeps the pointer and copies nothing, so the structure must outlive its use here, and both
    // of its functions must be set. Null brings back the mission client's file.
    ReconnectSlot() = file;
}

// ------------------------------------------------------------------------------------------
// Dialogs of the top frame

namespace {

// Shared body of the message and question dialogs. The base query makes the frame a message dialog
// with the given styles, and creation then fills in the buttons and the text. A question gets No
// on button 4 and Yes on button 6; a message gets only OK on button 5.
uint32_t GameDialog(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t styles,
                    bool question) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY: {
        const FrameBaseQueryMsg* query = static_cast<const FrameBaseQueryMsg*>(arg);
        *query->baseProc = MsgDlgBase();
        *query->baseCreateParam = 0; // the text is set once the dialog exists
        *query->styles |= styles;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        const uint32_t frameId = hdr->frameId;
        const char16_t* text =
            reinterpret_cast<const char16_t*>(static_cast<const FrameCreateMsg*>(arg)->createParam);
        // The default handling builds the base dialog first, because the messages below need it to
        // exist. The frame may be gone once it returns, hence the validity test.
        const uint32_t result = FrameDefProc(hdr, arg, out);
        if (!FrameIsValid(frameId))
            return result;
        FrameAddClass(frameId, UiCtlDlgProc, 0);
        if (question) {
            FrameSendMsg(frameId, DLG_MSG_SET_BTN4_TEXT, TextEncode(TEXT_NO), nullptr);
            FrameSendMsg(frameId, DLG_MSG_SET_BTN6_TEXT, TextEncode(TEXT_YES), nullptr);
        } else {
            FrameSendMsg(frameId, DLG_MSG_SET_BTN5_TEXT, TextEncode(TEXT_OK), nullptr);
        }
        FrameSendMsg(frameId, DLG_MSG_SET_TEXT, text, nullptr);
        return result;
    }
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

} // namespace

uint32_t UiGameMessageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return GameDialog(hdr, arg, out, 0x288000, false);
}

uint32_t UiGameQuestionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return GameDialog(hdr, arg, out, 0x294000, true);
}

// ------------------------------------------------------------------------------------------
// The root key class: the options dialog and the quit confirmation

namespace {

constexpr uint32_t KEY_QUIT = 135;
constexpr uint32_t KEY_OPTIONS = 141;
constexpr uint32_t KEY_OPTIONS_GAME = 193;
constexpr uint32_t ROOT_OPTIONS = 0;
constexpr uint32_t ROOT_QUIT = 1;
constexpr uint32_t QUIT_STYLE = 0x354000;
constexpr uint32_t TEXT_QUIT_CANCEL = 26;
constexpr uint32_t TEXT_QUIT_YES = 25;

// Close box, both sizing grips and a title.
constexpr uint32_t OPTIONS_DLG_FLAGS = 89;

// The name of the first key bound to a command; null when none is, or it has no name.
const char16_t* BoundKeyName(uint32_t command) {
    uint32_t from = 0;
    uint32_t key = 0;
    if (!FrameKeyRemapFind(command, &from, &key))
        return nullptr;
    return ConstKeyEncodeName(key);
}

uint32_t RootChild(uint32_t root, uint32_t code) {
    return Child(root, code);
}

void AskQuit(uint32_t root) {
    const uint32_t state = UiGetState();
    // No question is asked where there is nothing to confirm or a leave is already running; in the
    // other states an older dialog is replaced by a new one.
    if (state == UI_STATE_ACCOUNT_SETTINGS || state == UI_STATE_PREGAME_LOGIN ||
        state == UI_STATE_LOADING || state == UI_STATE_GAME_LEAVING)
        return;
    const bool inGame = state == UI_STATE_GAME;
    const char16_t* body = TextEncode(TEXT_QUIT);
    if (const uint32_t old = RootChild(root, ROOT_QUIT))
        FrameDestroy(old);
    // Unlike UiGameMessageProc, this creates the base dialog directly, and its parameter is the
    // address of the text pointer, not the text. The extra 0x1000 is added only in the game, the
    // case where button 2 gets a text.
    const uint32_t dialog = FrameCreate(root, QUIT_STYLE | (inGame ? 0x1000 : 0), ROOT_QUIT,
                                        MsgDlgBase(), reinterpret_cast<uintptr_t>(&body), nullptr);
    if (!dialog)
        return;
    FrameAddClass(dialog, UiCtlDlgProc, 0);
    FrameSendMsg(dialog, DLG_MSG_SET_BTN6_TEXT, TextEncode(TEXT_QUIT_YES), nullptr);
    // Button 4 changes its meaning: in the game it leaves for the character selection and button 2
    // cancels, elsewhere button 4 itself cancels. OnQuitNotify depends on the same split.
    if (inGame) {
        FrameSendMsg(dialog, DLG_MSG_SET_BTN4_TEXT, TextEncode(TEXT_QUIT_TO_SELECT), nullptr);
        FrameSendMsg(dialog, DLG_MSG_SET_BTN2_TEXT, TextEncode(TEXT_QUIT_CANCEL), nullptr);
    } else {
        FrameSendMsg(dialog, DLG_MSG_SET_BTN4_TEXT, TextEncode(TEXT_QUIT_CANCEL), nullptr);
    }
}

void ToggleOptions(uint32_t root, uint32_t key) {
    const uint32_t state = UiGetState();
    if (state == UI_STATE_LOADING || state == UI_STATE_NONE)
        return;
    // An open dialog is closed and nothing is created, which is what makes the same key work as a
    // toggle.
    if (const uint32_t options = RootChild(root, ROOT_OPTIONS)) {
        FrameDestroy(options);
        return;
    }
    const uint32_t styles = state == UI_STATE_GAME    ? 0x20
                            : key == KEY_OPTIONS_GAME ? 0x2020
                                                      : 0x1020;
    const uint32_t options = FrameCreate(root, styles, ROOT_OPTIONS, DlgOptionsProc, 0, u"Options");
    if (options && FrameIsValid(options)) {
        FrameAddClass(options, UiCtlDlgProc, OPTIONS_DLG_FLAGS);
        FrameSetTitle(options, TextEncode(TEXT_OPTIONS_TITLE));
        // The dialog gets the player's own binding as its hotkey; without a binding, or with a key
        // that has no name, it is left without one.
        if (const char16_t* key = BoundKeyName(KEY_OPTIONS))
            FrameSetHotkey(options, key);
    }
    FrameApplyForm(root, u"UiOptions");
}

void OnQuitNotify(uint32_t root, uint32_t notifyId) {
    // The state is read again because it may have changed while the dialog was open, for instance
    // when loading began.
    const uint32_t state = UiGetState();
    if (state == UI_STATE_PREGAME_LOGIN || state == UI_STATE_LOADING ||
        state == UI_STATE_GAME_LEAVING)
        return;
    if (notifyId == DLG_MSG_NOTIFY_BTN2) {
        if (const uint32_t quit = RootChild(root, ROOT_QUIT))
            FrameDestroy(quit);
    } else if ((notifyId == DLG_MSG_NOTIFY_BTN4 && state == UI_STATE_GAME) ||
               notifyId == DLG_MSG_NOTIFY_BTN6) {
        if (const uint32_t quit = RootChild(root, ROOT_QUIT))
            FrameDestroy(quit);
        if (notifyId == DLG_MSG_NOTIFY_BTN4)
            MissionCliResetContentMasks();
        // Button 6 gives {1, 0}, which leads to the login page, and button 4 gives {1, 1}, which
        // leads to the character selection. OnLeaveRequest turns these words into flags.
        const uint32_t words[2] = {1, notifyId != DLG_MSG_NOTIFY_BTN6};
        FrameBroadcastMsg(UI_MSG_LEAVE, words, nullptr);
        if (const uint32_t options = RootChild(root, ROOT_OPTIONS))
            FrameDestroy(options);
    }
}

// Used for both directions, so that what is registered at creation is exactly what is removed at
// destruction. A key or message added to these lists needs a case in UiGameRootKeyProc.
void RegisterRootKeys(uint32_t root, bool on) {
    for (uint32_t key : {KEY_OPTIONS_GAME, KEY_OPTIONS, KEY_QUIT}) {
        if (on)
            FrameRegisterKey(root, key, FRAME_KEY_ANY_MODIFIERS);
        else
            FrameUnregisterKey(root, key, FRAME_KEY_ANY_MODIFIERS);
    }
    for (uint32_t msg : {UI_MSG_LOADING_START, UI_MSG_QUIT_ASK, UI_MSG_OPTIONS_TOGGLE}) {
        if (on)
            FrameRegisterMsg(root, msg);
        else
            FrameUnregisterMsg(root, msg);
    }
}

} // namespace

uint32_t UiGameRootKeyProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t root = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
    case FRAME_MSG_DESTROY:
        RegisterRootKeys(root, hdr->msgId == FRAME_MSG_CREATE);
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_KEY_DOWN: {
        const uint32_t key = static_cast<const FrameKeyMsg*>(arg)->key;
        if (key == KEY_QUIT) {
            AskQuit(root);
            return 0;
        }
        // The second options key works only in the game; in other states it falls through to the
        // default handling, so other handlers can still have it.
        if (key == KEY_OPTIONS || (key == KEY_OPTIONS_GAME && UiGetState() == UI_STATE_GAME)) {
            ToggleOptions(root, key);
            return 0;
        }
        return FrameDefProc(hdr, arg, out);
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const FrameNotifyMsg* n = static_cast<const FrameNotifyMsg*>(arg);
        if (n->childCode == ROOT_QUIT)
            OnQuitNotify(root, n->notifyId);
        return FrameDefProc(hdr, arg, out);
    }
    case UI_MSG_QUIT_ASK:
        AskQuit(root);
        return 0;
    case UI_MSG_OPTIONS_TOGGLE:
        ToggleOptions(root, KEY_OPTIONS);
        return 0;
    case UI_MSG_LOADING_START:
        // These dialogs are children of the root, so they are closed here; OnLoadingStart destroys
        // only the children of the frame it is called for.
        if (const uint32_t quit = RootChild(root, ROOT_QUIT))
            FrameDestroy(quit);
        if (const uint32_t options = RootChild(root, ROOT_OPTIONS))
            FrameDestroy(options);
        return FrameDefProc(hdr, arg, out);
    default:
        return FrameDefProc(hdr, arg, out);
    }
}
