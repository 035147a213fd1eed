/*
 * Runs the interface's root frame through UiRootProc, which receives frame messages and game
 * broadcasts and hands them to handlers that share one RootState. Creation registers the keys and
 * messages and builds the child frames; destruction closes the graphs, detaches the event handlers
 * and clears the frame id. Update pumps run from creation until a game view or marker message
 * arrives, and again after a leave broadcast. Confirmations are child dialogs whose button notices
 * come back through RootOnChildNotify. Two further procs at the end paint the caption buttons and
 * the rating notice.
 */
#include "hv/ui/uiroot.h"

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osdlg.h"
#include "base/rtl/exetime.h"
#include "base/rtl/handle.h"
#include "base/rtl/prop.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/event/eventapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grperf.h"
#include "engine/sound/sndapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/chat/ctapi.h"
#include "hv/comm/commapi.h"
#include "hv/const/consttime.h"
#include "hv/download/downloadapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/net/cli/netcli.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uiconst.h"
#include "hv/ui/uicontext.h"
#include "hv/ui/uigame.h"
#include "hv/ui/uilanguage.h"
#include "hv/ui/uimarkup.h"
#include "hv/ui/uiscreen.h"
#include "net/msg/msgapi.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t KEY_NET_GRAPH = 41;
constexpr uint32_t KEY_HIDE_UI = 72;
constexpr uint32_t KEY_SCREENSHOT = 174;
constexpr uint32_t KEY_ALT_LANGUAGE = 187;
constexpr uint32_t MOD_CTRL = 2;
constexpr uint32_t MOD_SHIFT = 4;

// Both timers belong to the root frame, so UiRootProc tells them apart by these codes alone.
constexpr uint32_t TIMER_RATING = 0;
constexpr uint32_t TIMER_PLAY_TIME = 1;
constexpr float RATING_PERIOD = 3600;
constexpr float PLAY_TIME_PERIOD = 300;
constexpr uint32_t PREF_FLAG_RATING_NOTICE = 18;
constexpr int32_t TERRITORY_KOREA = 1;
constexpr uint32_t CHAT_CHANNEL_NOTICE = 2;
constexpr uint32_t TEXT_PLAY_TIME = 31476;
constexpr uint32_t TEXT_PLAY_TIME_LONG = 31477; // past two hours

constexpr uint32_t TEXT_URL_ASK = 68604;
constexpr uint32_t TEXT_URL_DONT_ASK = 68605;
constexpr uint32_t TEXT_URL_WIKI = 69099;
constexpr uint32_t TEXT_LEAVE_ASK = 87737;

constexpr uint32_t URL_STYLE = 0x2B000;
// The same dialog without its check box: the choice to stop asking is offered only for configured
// sites.
constexpr uint32_t URL_STYLE_UNKNOWN_HOST = URL_STYLE & ~DLG_MSG_STYLE_BTN_CHECK;
constexpr uint32_t LEAVE_STYLE = 0x89000;

constexpr uint32_t MSG_RATING_START = 0x10000142;
constexpr uint32_t MSG_RATING_STOP = 0x10000143;
constexpr uint32_t MSG_CHAT_ADD = 0x1000007E;
constexpr uint32_t MSG_CHAT_PAIR = 0x1000007F;
constexpr uint32_t MSG_CHAT_TAGGED = 0x10000080;
constexpr uint32_t MSG_CHAT_PLAYER = 0x10000081;
// OnGameState registers every id from MSG_CHAT_ADD to this one in a loop, so the four ids must
// stay consecutive.
constexpr uint32_t MSG_CHAT_LAST = MSG_CHAT_PLAYER;
constexpr uint32_t TEXT_CHAT_LINE = 1643;
constexpr uint32_t TEXT_CHAT_LINE_OBSERVED = 1644;
constexpr uint32_t TEXT_CHAT_TAGGED_NAME = 2067;
constexpr uint32_t CHAT_CHANNEL_OBSERVED = 11;

constexpr uint32_t APP_FLAG_FILE = 4; // the archive file whose presence the platform flag tells
constexpr uint32_t DLG_ICON_ART = 144535;
constexpr uint32_t NET_GRAPHS = 3; // traffic, ping, server
// These ids are not consecutive, hence a table. RootOnCreate registers from it and OnBroadcast
// searches it, so an id added here is both received and handled.
constexpr uint32_t CHAT_REFRESH_MSGS[] = {0x100000C9, 0x100000CA, 0x100000D6, 0x100000D7,
                                          0x100000D8, 0x10000112, 0x10000121, 0x10000126};

// The state of the one root frame. RootOnCreate and RootOnDestroy reset it piece by piece, so a
// new field needs its own reset in one of them.
struct RootState {
    uint32_t count = 0;
    uint32_t frameId = 0;
    bool interfaceHidden = false;
    bool netGraphOn = false;
    HGrPerfGraph graphs[NET_GRAPHS] = {}; // traffic first; the others only when allowed
    // Holds the value of the last UI_MSG_LEAVE_ASK, or 1 once the dialog's button 5 was pressed;
    // UI_MSG_LEAVE_CONFIRMED reads it back.
    uint32_t leaveConfirmed = 0;
    std::string urlCopy; // the address the open confirmation is about
};

RootState& R() {
    static RootState s_state;
    return s_state;
}

// The traffic graph is created first and closed with the rest, so its handle also tells whether
// the graph set and its update timer exist.
HGrPerfGraph& NetGraph() {
    return R().graphs[0];
}

uint32_t ClientAccountKind() {
    return NetCliGetAccountKind();
}

const UiRootSource CLIENTS = {MissionCliIsGameMaster, ClientAccountKind, NetCliGetAccountTerritory};

const UiRootSource*& SourceSlot() {
    static const UiRootSource* s_source = nullptr;
    return s_source;
}

// The source is looked up on each call, so a replacement set through UiRootSetSource takes effect
// at the next key press or timer.
const UiRootSource& Source() {
    return SourceSlot() ? *SourceSlot() : CLIENTS;
}

// A child that is already being destroyed counts as absent. Callers therefore never show or reuse
// a dying frame, and may create a new one under the same code.
uint32_t RootWindowChild(uint32_t code) {
    const uint32_t id = FrameGetChild(R().frameId, code);
    return id && !FrameIsDestroying(id) ? id : 0;
}

// Does nothing when no live child has this code, so callers need not test first.
void RootDestroyChild(uint32_t code) {
    if (const uint32_t id = RootWindowChild(code))
        FrameDestroy(id);
}

// Window events and engine timers exist only in the event context that runs the interface.
bool HasEventContext() {
    // The context test must come first, because the property is looked up in the current context.
    return PropContextGet() && PropGet(PROP_SLOT_EVENT);
}

void FilePath(uint32_t fileId, char16_t path[FILE_ID_PATH_CHARS]) {
    FileIdToPath(fileId, path);
}

// The confirmations are game message dialogs in the game's dialog frame.
uint32_t MakeDialog(uint32_t code, uint32_t styles, const char16_t* body) {
    // One dialog per code: asking again replaces the open question instead of stacking a second
    // one on it.
    RootDestroyChild(code);
    // The dialog gets the address of this local, not the text pointer itself. That address is good
    // only until MakeDialog returns, so the text has to be picked up while the frame is being
    // created.
    const char16_t* param = body;
    const uint32_t dialog = FrameCreate(R().frameId, styles, code, UiCtlMsgDlgProc,
                                        reinterpret_cast<uintptr_t>(&param), nullptr);
    // Creation can hand back an id whose frame is already gone, so the id is checked here and once
    // more after the class is added. Callers get 0 in either case and send no further messages.
    if (!dialog || !FrameIsValid(dialog))
        return 0;
    FrameAddClass(dialog, UiCtlDlgProc, 0);
    return FrameIsValid(dialog) ? dialog : 0;
}

bool IsWiki(const char* url) {
    return UiUrlIsWiki(url);
}

// "scheme://host:port/path" -> "host", lower case.
std::string HostOf(const char* url) {
    const char* start = std::strstr(url, "://");
    start = start ? start + 3 : url;
    std::string host;
    for (const char* p = start; *p && *p != '/' && *p != ':' && *p != '?' && *p != '#'; ++p)
        host += char(std::tolower(static_cast<unsigned char>(*p)));
    // user@host: the host is what follows the last '@'.
    const size_t at = host.rfind('@');
    return at == std::string::npos ? host : host.substr(at + 1);
}

// ------------------------------------------------------------------------------------------
// Window bookkeeping and scale

void OnLayout() {
    // Layout messages can arrive while there is no graphics device; then there is no mode to read
    // and the stored preferences stay as they are.
    if (!GrDeviceExists())
        return;
    const uint32_t mode = GrDeviceGetMode(nullptr);
    if (mode >= GR_MODES)
        return;
    const uint32_t borderless = GrDeviceGetModeMetric(nullptr, mode, METRIC_BORDERLESS);
    // Full-screen and borderless windows have no system caption, so the root's own exit, restore
    // and minimise buttons stand in for it. In an ordinary window they are hidden.
    const uint32_t shown = mode == MODE_FULLSCREEN || borderless;
    for (uint32_t code : {UI_ROOT_BTN_EXIT, UI_ROOT_BTN_RESTORE, UI_ROOT_BTN_MIN}) {
        if (const uint32_t button = RootWindowChild(code))
            FrameShow(button, shown);
    }
    PrefSetFlag(PREF_FLAG_WINDOWED, mode == MODE_WINDOWED);
    PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, borderless);
    const uint32_t width = GrDeviceGetModeMetric(nullptr, mode, METRIC_WIDTH);
    const uint32_t height = GrDeviceGetModeMetric(nullptr, mode, METRIC_HEIGHT);
    // Full-screen and window sizes go to separate preferences, so switching modes does not
    // overwrite the size remembered for the other one.
    if (mode == MODE_FULLSCREEN) {
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, width);
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_Y, height);
    } else {
        PrefSetValue(PREF_VALUE_WINDOW_SIZE_X, width);
        PrefSetValue(PREF_VALUE_WINDOW_SIZE_Y, height);
    }
}

void OnScreenSize() {
    // The rule is in pixels; the frame system measures the screen in its units.
    const FramePoint screen = FrameGetScreenSize();
    const float pixel = FrameGetPixelSize();
    // Dividing units by units per pixel gives pixels. A pixel size of zero yields 0 by 0, which
    // falls under the small-screen rule below instead of dividing by zero.
    const float width = pixel > 0 ? screen.x / pixel : 0;
    const float height = pixel > 0 ? screen.y / pixel : 0;
    // The extra half pixel absorbs rounding in the division. A screen 800 pixels wide is below
    // 800.5 and is forced to scale -1 whatever the preference says; one of 801 by 601 follows the
    // preference.
    const int32_t wanted = width < 800.5f || height < 600.5f ? -1 : PrefGetEnum(PREF_ENUM_UI_SCALE);
    if (wanted != FrameGetScale())
        FrameSetScale(wanted);
}

void OnWindowMoved(const EventDispatchRecord*, const void*) {
    // The position is kept only for windowed mode, so going full screen leaves the last window
    // position in the preferences.
    if (!GrDeviceExists() || GrDeviceGetMode(nullptr) != MODE_WINDOWED)
        return;
    PrefSetValue(PREF_VALUE_WINDOW_POS_X,
                 GrDeviceGetModeMetric(nullptr, MODE_WINDOWED, METRIC_WINDOW_X));
    PrefSetValue(PREF_VALUE_WINDOW_POS_Y,
                 GrDeviceGetModeMetric(nullptr, MODE_WINDOWED, METRIC_WINDOW_Y));
}

// ------------------------------------------------------------------------------------------
// Hot keys

void NetGraphUpdate(const EventDispatchRecord*, const void*);

// One graph with exactly two curves: names and colors are paired by index, and range holds the
// lowest and highest value of the scale.
struct GraphDef {
    const char16_t* title;
    const char16_t* names[2];
    uint32_t colors[2];
    float range[2];
};

// The order is fixed: GRAPH_PING and GRAPH_SERVER index this table as well as RootState::graphs,
// and entry 0 is the traffic graph.
const GraphDef GRAPHS[NET_GRAPHS] = {
    {u"Network Traffic", {u"Bytes in", u"Bytes out"}, {0xFFCDCD00, 0xFF00CDCD}, {0, 2000}},
    {u"Ping (ms)", {u"Current", u"Average"}, {0xFF00CDCD, 0xFFFFFF00}, {0, 1000}},
    {u"Srv Context Cpu", {u"Last CPU", u"Last Tick Rate"}, {0xFFCDCD00, 0xFF00C8E1}, {0, 100}},
};

constexpr uint32_t GRAPH_PING = 1;
constexpr uint32_t GRAPH_SERVER = 2;
constexpr uint32_t ACCOUNT_KIND_SERVER_STATS = 1;

HGrPerfGraph CreateGraph(uint32_t which) {
    const GraphDef& g = GRAPHS[which];
    return GrPerfGraphCreate(g.title, 2, g.names, g.colors, g.range, 0, nullptr);
}

// Switching off leaves the graphs in place; the next switch on only shows them again.
void ToggleNetGraph() {
    RootState& r = R();
    r.netGraphOn = !r.netGraphOn;
    if (!GrDeviceExists())
        return;
    GrDeviceSetDebugMode(nullptr, r.netGraphOn ? 1 : 0);
    // The graphs are built only at the first switch on. Later ones find the traffic graph and
    // return here, which also keeps a second update timer from being started.
    if (!r.netGraphOn || NetGraph())
        return;
    NetGraph() = CreateGraph(0);
    if (!NetGraph())
        return;
    // Which extra graphs join is decided here, once. A change of game master state or account kind
    // afterwards adds or removes none until the root frame is destroyed and created again.
    if (Source().isGameMaster())
        r.graphs[GRAPH_PING] = CreateGraph(GRAPH_PING);
    if (Source().accountKind() == ACCOUNT_KIND_SERVER_STATS)
        r.graphs[GRAPH_SERVER] = CreateGraph(GRAPH_SERVER);
    // The first update is queued here; after that NetGraphUpdate queues its own successor.
    if (HasEventContext())
        EventTimerAdd(0, NetGraphUpdate, 0);
}

void NetGraphUpdate(const EventDispatchRecord*, const void*) {
    RootState& r = R();
    // Without the traffic graph the function returns before queuing itself again, so the chain of
    // updates ends here.
    if (!NetGraph())
        return;
    // The order of the two rates must match the curve names in GRAPHS: rate 0 feeds "Bytes in" and
    // rate 1 feeds "Bytes out".
    const float traffic[2] = {float(MsgPerfGetRate(0)), float(MsgPerfGetRate(1))};
    GrPerfGraphSetValues(NetGraph(), traffic);
    if (r.graphs[GRAPH_PING]) {
        uint32_t last = 0;
        uint32_t average = 0;
        NetCliGetPing(&last, &average);
        const float ping[2] = {float(last), float(average)};
        GrPerfGraphSetValues(r.graphs[GRAPH_PING], ping);
    }
    if (r.graphs[GRAPH_SERVER]) {
        float cpu = 0;
        uint32_t tickRate = 0;
        NetCliGetServerPerf(&cpu, &tickRate);
        // The CPU figure is a fraction and the graph runs from 0 to 100, so 0.25 is drawn as 25.
        // The tick rate shares that scale unconverted.
        const float server[2] = {cpu * 100, float(tickRate)};
        GrPerfGraphSetValues(r.graphs[GRAPH_SERVER], server);
    }
    if (HasEventContext())
        EventTimerAdd(1, NetGraphUpdate, 0);
}

void ToggleInterface() {
    RootState& r = R();
    r.interfaceHidden = !r.interfaceHidden;
    // FrameShowInterface takes the opposite sense of interfaceHidden. The flag flips on each call,
    // so the Begin and End calls below alternate and stay paired.
    FrameShowInterface(r.interfaceHidden ? 0 : 1);
    if (r.interfaceHidden)
        AvHideInterfaceBegin();
    else
        AvHideInterfaceEnd();
}

void OnKeyDown(const FrameKeyMsg* key) {
    // The modifiers are tested again here, beyond the key registration: the graphs need Shift,
    // while hiding the interface accepts either Ctrl or Shift.
    if (key->key == KEY_NET_GRAPH && (key->mods & MOD_SHIFT)) {
        ToggleNetGraph();
    } else if (key->key == KEY_HIDE_UI && (key->mods & (MOD_CTRL | MOD_SHIFT))) {
        ToggleInterface();
    } else if (key->key == KEY_SCREENSHOT) {
        // Shift reverses the argument. The screenshot ends in the after-render message, which is
        // registered only for this purpose and unregistered as soon as it arrives, so one key
        // press covers one rendered frame.
        UiScreenshotBegin(!(key->mods & MOD_SHIFT));
        FrameRegisterMsg(R().frameId, FRAME_MSG_AFTER_RENDER);
    } else if (key->key == KEY_ALT_LANGUAGE) {
        // The alternate language lasts while the key is held; the key-up branch of UiRootProc
        // switches it off.
        UiLanguageAlternateOn();
    }
}

// ------------------------------------------------------------------------------------------
// Web pages and the leave confirmation

void OnOpenUrl(const char* url) {
    ASSERTMSG(url, "url");
    ASSERTMSG(url[0], "url[0]");
    const bool wiki = IsWiki(url);
    const bool known = UiUrlIsConfiguredSite(url);
    // The wiki and the other configured sites have separate warning flags, so a player can silence
    // one and still be asked about the other.
    const uint32_t warnFlag =
        wiki ? PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI : PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC;
    if (known && !PrefGetFlag(warnFlag)) {
        UiLaunchUrl(url);
        return;
    }
    // An address of any other host always asks, shows where it leads and cannot be waved
    // through for the future.
    char16_t wide[URL_ADDRESS_CHARS];
    StrFromUtf8(wide, url, URL_ADDRESS_CHARS);
    // The address comes from outside and is shown inside marked-up text, so it is turned into a
    // literal first; otherwise characters in it could be read as markup.
    const std::u16string shown = UiMarkupLiteral(wide);
    const char16_t* body = known
                               ? TextEncode(TEXT_URL_ASK)
                               : TextEncodeParams(TEXT_URL_ASK, TEXT_PARAM_STR1, shown.c_str(), 0);
    if (wiki)
        body = TextAppend(body, TEXT_URL_WIKI);
    const uint32_t dialog =
        MakeDialog(UI_ROOT_URL_CONFIRM, known ? URL_STYLE : URL_STYLE_UNKNOWN_HOST, body);
    if (!dialog)
        return;
    // Stored only after MakeDialog has replaced any earlier confirmation, because the destroying
    // notice of that older dialog clears urlCopy. A copy is needed since the player answers long
    // after this broadcast has ended.
    R().urlCopy = url;
    if (known) {
        FrameSendMsg(dialog, DLG_MSG_SET_CHECKED, nullptr, nullptr);
        FrameSendMsg(dialog, DLG_MSG_SET_CHECK_TEXT, TextEncode(TEXT_URL_DONT_ASK), nullptr);
    }
    FrameSendMsg(dialog, DLG_MSG_SET_BTN5_TEXT, TextEncode(TEXT_OK), nullptr);
    FrameSendMsg(dialog, DLG_MSG_SET_BTN2_TEXT, TextEncode(TEXT_CANCEL), nullptr);
}

void OnUrlNotify(uint32_t frameId, uint32_t notifyId) {
    RootState& r = R();
    if (notifyId == FRAME_NOTIFY_DESTROYING) {
        r.urlCopy.clear();
    } else if (notifyId == DLG_MSG_NOTIFY_BTN2) {
        // A local copy, because a listener may close the dialog during the broadcast, and the
        // destroying notice would clear urlCopy while its characters are still in use.
        std::string url = r.urlCopy;
        FrameBroadcastMsg(UI_MSG_URL_DECLINED, url.c_str(), nullptr);
    } else if (notifyId == DLG_MSG_NOTIFY_BTN5 && !r.urlCopy.empty()) {
        // The branch requires a stored address because UiLaunchUrl asserts on an empty one. The
        // local copy also keeps the text alive if the dialog goes away during the launch.
        const std::string url = r.urlCopy;
        uint32_t ticked = 0;
        FrameSendMsg(frameId, DLG_MSG_IS_CHECKED, nullptr, &ticked);
        // The site is checked again before the flag is cleared, so the choice is stored only for a
        // configured host. It covers the whole group, wiki or generic, and not just this address.
        if (ticked && UiUrlIsConfiguredSite(url.c_str()))
            PrefSetFlag(IsWiki(url.c_str()) ? PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI
                                            : PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC,
                        0);
        UiLaunchUrl(url.c_str());
    }
}

void OnLeaveAsk(uint32_t value) {
    R().leaveConfirmed = value;
    // Zero only replaces the stored value and opens no dialog.
    if (!value)
        return;
    const uint32_t dialog =
        MakeDialog(UI_ROOT_LEAVE_CONFIRM, LEAVE_STYLE, TextEncode(TEXT_LEAVE_ASK));
    if (!dialog)
        return;
    FrameSendMsg(dialog, DLG_MSG_SET_BTN5_TEXT, TextEncode(TEXT_OK), nullptr);
    FrameSendMsg(dialog, DLG_MSG_SET_BTN2_TEXT, TextEncode(TEXT_CANCEL), nullptr);
}

void RootOnChildNotify(const FrameNotifyMsg* n) {
    switch (n->childCode) {
    case UI_ROOT_BTN_EXIT:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICK)
            EventQuit();
        break;
    case UI_ROOT_BTN_RESTORE:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICK && GrDeviceExists()) {
            // The button is visible in two situations. A borderless window already is in windowed
            // mode and only loses the borderless setting; a full-screen one has to change mode.
            if (GrDeviceGetMode(nullptr) == MODE_WINDOWED)
                GrDeviceSetModeMetric(nullptr, MODE_WINDOWED, METRIC_BORDERLESS, 0);
            else
                GrDeviceSetMode(nullptr, MODE_WINDOWED);
        }
        break;
    case UI_ROOT_BTN_MIN:
        if (n->notifyId == CTL_BTN_NOTIFY_CLICK && GrDeviceExists())
            OsWindowMinimize(uint32_t(reinterpret_cast<uintptr_t>(GrDeviceGetWindow(nullptr))));
        break;
    case UI_ROOT_URL_CONFIRM:
        OnUrlNotify(n->frameId, n->notifyId);
        break;
    case UI_ROOT_LEAVE_CONFIRM:
        if (n->notifyId == DLG_MSG_NOTIFY_BTN5) {
            R().leaveConfirmed = 1;
            // The masks are reset before the broadcast, so whoever handles UI_MSG_LEAVE already
            // finds them reset. The root receives the same broadcast and turns its pumps back on.
            MissionCliResetContentMasks();
            const uint32_t words[2] = {1, 1};
            FrameBroadcastMsg(UI_MSG_LEAVE, words, nullptr);
        }
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------------------------------------
// Notices, chat feed and pumps

void OnRatingTimer() {
    const uint32_t frameId = R().frameId;
    // The timer is set again before the checks, so the hourly cycle goes on when no notice is due.
    // Territory and preference are read at each firing, and a change counts from the next one.
    FrameSetTimer(frameId, TIMER_RATING, RATING_PERIOD);
    if (Source().accountTerritory() != TERRITORY_KOREA || !PrefGetFlag(PREF_FLAG_RATING_NOTICE))
        return;
    uint32_t notice = RootWindowChild(UI_ROOT_RATING);
    // A notice that is still on screen is reused and its fade restarted, so two never overlap.
    if (!notice)
        notice = FrameCreate(frameId, FRAME_STYLE_POPUP, UI_ROOT_RATING, UiRatingNoticeProc, 0,
                             u"RatingKorea");
    if (!notice)
        return;
    FrameSetDepth(notice, 1);
    FrameFade(notice, 0, 1, 0.25f, FRAME_FADE_RESTART);
    // The form was applied at creation, when this child did not exist yet, so it is applied again
    // to include the notice.
    FrameApplyForm(frameId, u"UiRoot");
}

// Every 300 s: at most once an hour the player hears how long this account has played.
void OnPlayTimeTimer() {
    FrameSetTimer(R().frameId, TIMER_PLAY_TIME, PLAY_TIME_PERIOD);
    UiContext* context = UiContextExists() ? UiContextGet() : nullptr;
    if (!context)
        return;
    const uint32_t now = TimeGetMinutes();
    // The check runs every five minutes, so a notice can come up to about five minutes late. With
    // the last one at minute 1000, a firing at 1059 is skipped and the next, at 1064, posts and
    // becomes the new reference.
    if (now - context->noticeMinute < 60)
        return;
    context->noticeMinute = now;
    const uint32_t elapsed = now - context->startMinute;
    // Minutes become seconds for the encoder. At exactly 120 minutes the ordinary text is still
    // used; 121 selects the long one.
    const char16_t* span = ConstTimeEncodeElapsed(elapsed * 60);
    CommCliPostCodedText(CHAT_CHANNEL_NOTICE,
                         TextEncodeParams(elapsed > 120 ? TEXT_PLAY_TIME_LONG : TEXT_PLAY_TIME,
                                          TEXT_PARAM_CODED1, span, 0));
}

void OnGameState(const uint32_t* words) {
    const uint32_t frameId = R().frameId;
    // Stopped first, so a state with no words or two zero words leaves the timer off, and any
    // other state starts a full new period.
    FrameKillTimer(frameId, TIMER_PLAY_TIME);
    if (!words || (!words[0] && !words[1]))
        return;
    ChatStart();
    for (uint32_t msg = MSG_CHAT_ADD; msg <= MSG_CHAT_LAST; ++msg)
        FrameRegisterMsg(frameId, msg);
    FrameSetTimer(frameId, TIMER_PLAY_TIME, PLAY_TIME_PERIOD);
}

void OnPumps(const FrameUpdateMsg* msg) {
    DownloadUpdate();
    // The smoothed frame time is scaled by 1000 and rounded to the nearest whole number: 0.0166
    // becomes 17, where a plain cast would give 16.
    TextUpdate(uint32_t(std::lround(msg->smoothed * 1000)));
    TextRecycleBuffers();
    // Read on every update, so a changed configuration value takes effect at once; 16 applies when
    // none is set.
    NetCliSetQueuePeriod(MissionCliGetConfigInt("MsgQueueFlushMs", 16));
    SndUpdate();
}

// The feed's lines as the character client broadcasts them: {channel, coded text} as it
// stands, or a line built around the coded text and its sender. Names and tags come from
// other players: they go in as plain text.
void OnChatFeed(uint32_t msgId, const void* record) {
    if (!record)
        return;
    const char16_t* line = nullptr;
    uint32_t channel = 0;
    switch (msgId) {
    case MSG_CHAT_ADD: {
        const auto* e = static_cast<const CharCliChatLine*>(record);
        channel = e->commType;
        line = e->codedText;
        break;
    }
    case MSG_CHAT_PAIR: {
        const auto* e = static_cast<const CharCliChatAgentEvent*>(record);
        const char16_t* sender = CharCliAgentGetCodedName(e->agent);
        // A line lacking its text or its sender is dropped whole instead of being shown with a
        // gap.
        if (!e->codedText || !sender)
            return;
        channel = e->channel;
        line = TextEncodeParams(TEXT_CHAT_LINE, TEXT_PARAM_CODED1, sender, TEXT_PARAM_CODED1 + 1,
                                e->codedText, 0);
        break;
    }
    case MSG_CHAT_TAGGED: {
        const auto* e = static_cast<const CharCliChatNamedEvent*>(record);
        if (!e->codedText || !e->name)
            return;
        channel = e->channel;
        const std::u16string name = UiMarkupLiteral(e->name);
        // A missing tag and an empty one are treated alike. With a tag, name and tag are first
        // joined into one coded text, which then takes the sender's place; without one, the name
        // goes in directly as a plain string.
        if (e->tag && e->tag[0]) {
            const std::u16string plainTag = UiMarkupLiteral(e->tag);
            const char16_t* tagged =
                TextEncodeParams(TEXT_CHAT_TAGGED_NAME, TEXT_PARAM_STR1, name.c_str(),
                                 TEXT_PARAM_STR1 + 1, plainTag.c_str(), 0);
            line = TextEncodeParams(TEXT_CHAT_LINE, TEXT_PARAM_CODED1, tagged,
                                    TEXT_PARAM_CODED1 + 1, e->codedText, 0);
        } else {
            line = TextEncodeParams(TEXT_CHAT_LINE, TEXT_PARAM_STR1, name.c_str(),
                                    TEXT_PARAM_CODED1 + 1, e->codedText, 0);
        }
        break;
    }
    case MSG_CHAT_PLAYER: {
        const auto* e = static_cast<const CharCliChatPlayerEvent*>(record);
        const char16_t* player = CharCliPlayerGetName(e->player);
        if (!e->codedText || !player)
            return; // a player the character client does not know
        channel = e->channel;
        // The special wording needs both conditions: the same channel seen by someone who is not
        // an observer gets the ordinary line.
        const uint32_t text = channel == CHAT_CHANNEL_OBSERVED && MissionCliIsObserver()
                                  ? TEXT_CHAT_LINE_OBSERVED
                                  : TEXT_CHAT_LINE;
        line = TextEncodeParams(text, TEXT_PARAM_CODED1, player, TEXT_PARAM_CODED1 + 1,
                                e->codedText, 0);
        break;
    }
    default:
        return;
    }
    if (line)
        ChatLogAdd(line, channel);
}

// Turns the update pump and the two messages that end it on or off together. Whichever of the two
// comes first unregisters both, so ChatLogEnterGame is not called a second time for the same
// entry.
void RegisterPumps(uint32_t frameId, bool on) {
    for (uint32_t msg : {uint32_t(FRAME_MSG_UPDATE), UI_MSG_GAME_VIEW_MADE, AV_MSG_MARKER_SHOWN}) {
        if (on)
            FrameRegisterMsg(frameId, msg);
        else
            FrameUnregisterMsg(frameId, msg);
    }
}

void SetCursors() {
    struct Cursor {
        uint32_t fileId;
        FramePoint hot;
    };
    static const Cursor s_cursors[] = {{8957, {0, 0}},     {134682, {8, 0}},   {134688, {16, 16}},
                                       {134690, {16, 16}}, {134692, {16, 16}}, {134694, {16, 16}}};
    // The table index is the system cursor number passed on, so entries cannot be reordered. The
    // hot spot is the point within the art that does the pointing, as in {16, 16}.
    for (uint32_t i = 0; i < 6; ++i) {
        char16_t path[FILE_ID_PATH_CHARS];
        FilePath(s_cursors[i].fileId, path);
        FrameSetSystemCursorArt(i, path, s_cursors[i].hot);
    }
}

// The message dialogs keep their own reference to the icons.
void SetDialogIcons() {
    char16_t path[FILE_ID_PATH_CHARS];
    FilePath(DLG_ICON_ART, path);
    HFrameImageList icons = FrameImageListCreate(0, 7, 0, {64, 64}, {256, 64}, path, 3);
    if (!icons)
        return;
    if (HasEventContext())
        DlgMsgSetImageList(icons);
    HandleClose(icons);
}

void RootOnCreate(uint32_t frameId) {
    RootState& r = R();
    ASSERTMSG(!r.count++, "!s_count++");
    // Stored before anything else is set up, because the helpers find the root frame through it
    // and not through a parameter.
    r.frameId = frameId;
    r.interfaceHidden = false;
    r.leaveConfirmed = 0;
    if (HasEventContext())
        EventRegisterHandler(EVENT_WINDOW_MOVE, OnWindowMoved, 0);
    OsSetAppName("Halvorn", FileIdStreamExists(nullptr, APP_FLAG_FILE, 0) ? 1 : 0);
    SetDialogIcons();
    SetCursors();
    FrameRegisterKey(frameId, KEY_SCREENSHOT, FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODIFIERS);
    FrameRegisterKey(frameId, KEY_ALT_LANGUAGE, FRAME_KEY_PRIORITY | FRAME_KEY_ANY_MODIFIERS);
    FrameRegisterKey(frameId, KEY_HIDE_UI, FRAME_KEY_PRIORITY | FRAME_KEY_CTRL | FRAME_KEY_SHIFT);
    FrameRegisterKey(frameId, KEY_NET_GRAPH, FRAME_KEY_PRIORITY | FRAME_KEY_SHIFT);
    for (uint32_t msg : {UI_MSG_GAME_STATE, UI_MSG_LEAVE, MSG_RATING_START, MSG_RATING_STOP,
                         UI_MSG_LEAVE_ASK, UI_MSG_LEAVE_CONFIRMED})
        FrameRegisterMsg(frameId, msg);
    UiDnStatEnable(1);
    RegisterPumps(frameId, true);
    FrameCreate(frameId, 0x20000, UI_ROOT_BTN_EXIT, UiCaptionButtonProc, 0, u"BtnExit");
    FrameCreate(frameId, 0x1020000, UI_ROOT_BTN_RESTORE, UiCaptionButtonProc, 0, u"BtnRestore");
    FrameCreate(frameId, 0x820000, UI_ROOT_BTN_MIN, UiCaptionButtonProc, 0, u"BtnMin");
    // The game frame goes to depth -1, whereas the rating notice is given 1.
    if (const uint32_t game = FrameCreate(frameId, 0, UI_ROOT_GAME, UiGameFrameProc, 0, u"Game"))
        FrameSetDepth(game, -1);
    FrameAddClass(frameId, UiGameRootKeyProc, 0);
    FrameApplyForm(frameId, u"UiRoot");
    // Broadcasts reach UiRootProc only after registration, so every id handled in OnBroadcast
    // needs a matching call here, in RegisterPumps or in OnGameState.
    for (uint32_t msg : CHAT_REFRESH_MSGS)
        FrameRegisterMsg(frameId, msg);
    FrameRegisterMsg(frameId, UI_MSG_OPEN_URL_ASK);
    FrameRegisterMsg(frameId, FRAME_MSG_SCREEN_SIZE);
}

void RootOnDestroy() {
    RootState& r = R();
    ASSERTMSG(!--r.count, "!--s_count");
    ChatStop();
    if (HasEventContext())
        EventUnregisterHandler(EVENT_WINDOW_MOVE, OnWindowMoved);
    if (NetGraph()) {
        // Handles are cleared as they are closed, so a root frame created later starts with no
        // graphs and builds them afresh. The pending timer is removed too, or it would call into a
        // root that is gone.
        for (HGrPerfGraph& graph : r.graphs) {
            if (graph)
                HandleClose(graph);
            graph = nullptr;
        }
        if (HasEventContext())
            EventTimerRemove(NetGraphUpdate, 0);
    }
    r.netGraphOn = false;
    r.urlCopy.clear();
    r.frameId = 0;
}

uint32_t OnBroadcast(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case UI_MSG_GAME_VIEW_MADE:
    case AV_MSG_MARKER_SHOWN:
        // A game view now exists, so the root stops its own pumps until UI_MSG_LEAVE turns them on
        // again.
        RegisterPumps(frameId, false);
        ChatLogEnterGame();
        return 0;
    case UI_MSG_GAME_STATE:
        OnGameState(static_cast<const uint32_t*>(arg));
        return 0;
    case UI_MSG_LEAVE:
        ChatLogLeaveGame();
        MissionCliCancelPending();
        RegisterPumps(frameId, true);
        return 0;
    case MSG_RATING_START:
        // A first period of 1 brings the notice up almost at once; OnRatingTimer then switches to
        // the hourly period.
        FrameSetTimer(frameId, TIMER_RATING, 1);
        return 0;
    case MSG_RATING_STOP:
        FrameKillTimer(frameId, TIMER_RATING);
        return 0;
    case UI_MSG_OPEN_URL_ASK:
        OnOpenUrl(static_cast<const char*>(arg));
        return 0;
    case UI_MSG_LEAVE_ASK:
        // The value itself travels in the pointer argument and must not be dereferenced.
        OnLeaveAsk(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 0;
    // The sender must pass a valid out pointer, since it is written without a test.
    case UI_MSG_LEAVE_CONFIRMED:
        *static_cast<uint32_t*>(out) = R().leaveConfirmed;
        return 0;
    case MSG_CHAT_ADD:
    case MSG_CHAT_PAIR:
    case MSG_CHAT_TAGGED:
    case MSG_CHAT_PLAYER:
        OnChatFeed(hdr->msgId, arg);
        return 0;
    default:
        for (uint32_t msg : CHAT_REFRESH_MSGS) {
            if (hdr->msgId == msg) {
                ChatEditRefresh();
                return 0;
            }
        }
        return FrameDefProc(hdr, arg, out);
    }
}

} // namespace

// Branches that return 0 consume the message; the others do the root's work first and then let
// FrameDefProc handle it too. Ids from UI_GAME_EVENT_FIRST upwards are broadcasts and go to
// OnBroadcast.
uint32_t UiRootProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        RootOnCreate(hdr->frameId);
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_DESTROY:
        RootOnDestroy();
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_KEY_DOWN:
        OnKeyDown(static_cast<const FrameKeyMsg*>(arg));
        return 0;
    case FRAME_MSG_KEY_UP:
        if (static_cast<const FrameKeyMsg*>(arg)->key == KEY_ALT_LANGUAGE)
            UiLanguageAlternateOff();
        return 0;
    case FRAME_MSG_CHILD_NOTIFY:
        RootOnChildNotify(static_cast<const FrameNotifyMsg*>(arg));
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_LAYOUT:
        OnLayout();
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer*>(arg)->code == TIMER_RATING)
            OnRatingTimer();
        else if (static_cast<const FrameMsgTimer*>(arg)->code == TIMER_PLAY_TIME)
            OnPlayTimeTimer();
        return 0;
    case FRAME_MSG_UPDATE:
        OnPumps(static_cast<const FrameUpdateMsg*>(arg));
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_AFTER_RENDER:
        UiScreenshotEnd();
        FrameUnregisterMsg(hdr->frameId, FRAME_MSG_AFTER_RENDER);
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_SCREEN_SIZE:
        OnScreenSize();
        return FrameDefProc(hdr, arg, out);
    default:
        if (hdr->msgId >= UI_GAME_EVENT_FIRST)
            return OnBroadcast(hdr, arg, out);
        return FrameDefProc(hdr, arg, out);
    }
}

void UiLaunchUrl(const char* url) {
    // Callers must pass a non-empty address.
    ASSERTMSG(url, "url");
    ASSERTMSG(url[0], "url[0]");
    if (GrDeviceExists() && GrDeviceGetMode(nullptr) == MODE_FULLSCREEN)
        OsWindowMinimize(uint32_t(reinterpret_cast<uintptr_t>(GrDeviceGetWindow(nullptr))));
    UrlLaunch(url);
    FrameBroadcastMsg(UI_MSG_URL_LAUNCHED, url, nullptr);
}

bool UiUrlIsConfiguredSite(const char* url) {
    if (!url)
        return false;
    // The whole host is compared, after lower-casing on both sides, so a subdomain of a configured
    // site does not match. An address without a host is never a match.
    const std::string host = HostOf(url);
    if (host.empty())
        return false;
    for (unsigned address = 0; address < URL_ADDRESSES; ++address) {
        char site[URL_ADDRESS_CHARS];
        UrlGetAddress(UrlAddress(address), site, sizeof(site));
        if (site[0] && HostOf(site) == host)
            return true;
    }
    return false;
}

bool UiRootIsInterfaceHidden() {
    return R().interfaceHidden;
}

uint32_t UiRootGetNetGraphs() {
    // Counts existing graphs, not visible ones: after switching off, the graphs remain and are
    // still counted.
    uint32_t count = 0;
    for (HGrPerfGraph graph : R().graphs)
        count += graph ? 1 : 0;
    return count;
}

void UiRootSetSource(const UiRootSource* source) {
    // Only the pointer is kept, so the source must outlive its use, and its three functions must
    // be set because they are called without a test.
    SourceSlot() = source;
}

// ------------------------------------------------------------------------------------------
// Caption buttons and the rating notice

namespace {

constexpr uint32_t CAPTION_ART = 143762;
constexpr uint32_t RATING_ART = 106033;

// One image list serves all three buttons. It is created when the class starts and closed when the
// class shuts down, not with each button.
HFrameImageList& CaptionImages() {
    static HFrameImageList s_list = nullptr;
    return s_list;
}

} // namespace

uint32_t UiCaptionButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    // The standard button is the base and supplies clicks and the pushed state; this proc replaces
    // only the painting.
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlBtnProc;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_CLASS_START: {
        char16_t path[FILE_ID_PATH_CHARS];
        FilePath(CAPTION_ART, path);
        CaptionImages() = FrameImageListCreate(18, 7, 0, {21, 21}, {128, 32}, path, 6);
        return FrameDefProc(hdr, arg, out);
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (CaptionImages())
            HandleClose(CaptionImages());
        CaptionImages() = nullptr;
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_PAINT: {
        if (!CaptionImages())
            return 0;
        // The images come in pairs, released then pushed: 0 and 1 for exit, 2 and 3 for restore, 4
        // and 5 for minimise. The style bits from RootOnCreate choose the pair. BtnMin has style
        // 0x820000, which contains 0x800000, so it starts at 5 and drops to 4 while not pushed.
        uint32_t image = (hdr->styles & 0x800000) ? 5 : (hdr->styles & 0x1000000) ? 3 : 1;
        uint32_t pushed = 0;
        FrameSendMsg(hdr->frameId, CTL_BTN_MSG_GET_PUSHED, nullptr, &pushed);
        if (!pushed)
            --image;
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(arg);
        FrameAddImage(hdr->frameId, &paint->client, CaptionImages(), image, 0, nullptr);
        // Returning here without FrameDefProc keeps the base button from painting as well.
        return 0;
    }
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

uint32_t UiRatingNoticeProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The notice ends itself: after 3.5 seconds the timer starts a quarter-second fade that
        // destroys the frame, about 3.75 seconds in all. It has just this one timer, so the timer
        // branch does not check a code.
        FrameSetTimer(hdr->frameId, 0, 3.5f);
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_PAINT: {
        char16_t path[FILE_ID_PATH_CHARS];
        FilePath(RATING_ART, path);
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(arg);
        FrameAddArt(hdr->frameId, &paint->client, path, {256, 128}, {0, 0}, {256, 128}, 0, 0, 0,
                    nullptr);
        return 0;
    }
    case FRAME_MSG_TIMER:
        FrameFade(hdr->frameId, 1, 0, 0.25f, FRAME_FADE_DESTROY);
        return 0;
    default:
        return FrameDefProc(hdr, arg, out);
    }
}
