// The automated tournament window and its list panel. The window shows either the list of
// tournaments or the party view of one tournament instance; while the party view is shown it
// asks for the instance's parties every 5 seconds.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/agent/agapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/autotourn/atnapi.h"
#include "hv/ui/game/autotourn/atnconst.h"
#include "hv/ui/game/autotourn/atncontext.h"
#include "hv/ui/game/autotourn/atnrecord.h"

namespace {

constexpr uint32_t POLL_TIMER = 0;
constexpr uint32_t MODE_PARTIES = 0;
constexpr uint32_t MODE_LIST = 1;
// Holds until OnCreate shows the list. In this mode a refresh does nothing and a poll asks for no
// parties.
constexpr uint32_t MODE_CREATING = 2;
constexpr uint32_t HEADER_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t TEXT_VIEW = 59774;
constexpr uint32_t TEXT_HEADER = 59773;

// Gives null while the frame holds no instance pointer, so a message that arrives then is answered
// without touching an object.
template <class T> T* MainInstance(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<T*>(UiCtlInstanceGet(hdr)) : nullptr;
}

void Broadcast(uint32_t shown) {
    const uint32_t record[1] = {shown};
    FrameBroadcastMsg(ATN_EVENT_WINDOW_OPEN, record, nullptr);
}

// Keeps both children alive and lets m_mode decide which one shows and gets the refreshes. A
// message to the party view can end in this window closing, so methods that go on afterwards copy
// the frame id first and test it before they touch a member again.
class Window : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        FrameCreate(m_frameId, 0, ATN_MAIN_LIST, AtnListPanelProc, 0, nullptr);
        FrameCreate(m_frameId, 0, ATN_MAIN_PARTIES, AtnViewPartiesProc, 0, nullptr);
        // The create parameter is null or points to an agent id. A valid agent puts its name in
        // the title; otherwise the fixed title text is used.
        const auto* agent = reinterpret_cast<const uint32_t*>(msg->createParam);
        if (agent && AgentValidate(*agent))
            FrameSetTitle(m_frameId, CharCliAgentGetName(*agent));
        else
            FrameSetTitle(m_frameId, TextEncode(ATN_TEXT_TITLE));
        for (uint32_t event : {UI_MSG_PARTY_BATTLES, UI_MSG_MISSION_TOURNAMENTS,
                               UI_MSG_MISSION_TOURN_ROUND, ATN_EVENT_QUERY_OPEN})
            FrameRegisterMsg(m_frameId, event);
        Broadcast(1);
        // Both children must exist by now, because this shows one, hides the other and sends the
        // list its first rebuild.
        ShowList();
        FrameInvalidateLayout(m_frameId);
    }
    void OnDestroy() override { Broadcast(0); }
    void OnLayout(const FrameLayoutMsg* msg) override {
        for (uint32_t code : {ATN_MAIN_LIST, ATN_MAIN_PARTIES}) {
            if (const uint32_t child = FrameGetChild(m_frameId, code))
                FrameSetAnchoredRect(child, {0, 0}, {msg->clientWidth, msg->clientHeight}, 6);
        }
    }
    void OnTimer(const FrameMsgTimer* msg) override {
        if (msg->code == POLL_TIMER)
            Poll();
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == ATN_MAIN_PARTIES) {
            switch (msg->notifyId) {
            case ATN_VIEW_NOTIFY_BACK:
                ShowList();
                break;
            case ATN_VIEW_NOTIFY_CLOSE:
                FrameClose(m_frameId);
                break;
            // Runs the same path as opening a tournament, so the picked instance is remembered,
            // asked for at once and drawn.
            case ATN_VIEW_NOTIFY_INSTANCE:
                ShowTournament(m_tournId, uint32_t(msg->param1));
                break;
            case ATN_VIEW_NOTIFY_FILTER:
                View(ATN_VIEW_MSG_FILTER, msg->param1);
                if (m_mode == MODE_PARTIES)
                    View(ATN_VIEW_MSG_REDRAW, 0);
                RestartTimer();
                break;
            default:
                break;
            }
        } else if (msg->childCode == ATN_MAIN_LIST) {
            if (msg->notifyId == ATN_PANEL_NOTIFY_CLOSE) {
                FrameClose(m_frameId);
            } else if (msg->notifyId == ATN_PANEL_NOTIFY_VIEW) {
                // A view reached from the list offers the way back; Open turns it off for one
                // reached by message. It also decides what happens when the tournament goes: back
                // to the list, or the window closes.
                View(ATN_VIEW_MSG_BACK_SHOWN, 1);
                ShowTournament(uint32_t(msg->param1), 0);
            }
        }
    }

    void Open(uint32_t tournId) {
        View(ATN_VIEW_MSG_BACK_SHOWN, 0);
        // A tournament the mission client does not hold has no party view: the list shows.
        ShowTournament(MissionCliTournGet(tournId) ? tournId : 0, 0);
    }
    // Handles the broadcasts AtnMainProc passes on. Registration marks matter just to the list,
    // while a change of the tournaments refreshes whichever child shows.
    void Event(uint32_t msgId, const void* arg) {
        switch (msgId) {
        case UI_MSG_PARTY_BATTLES:
            if (m_mode == MODE_LIST)
                Panel(ATN_PANEL_MSG_MARKS);
            break;
        case UI_MSG_MISSION_TOURNAMENTS: {
            // A tournament gone from under the party view may close the window.
            const uint32_t frameId = m_frameId;
            Refresh();
            if (!FrameIsValid(frameId))
                return;
            if (m_mode == MODE_PARTIES)
                View(ATN_VIEW_MSG_REDRAW, 0);
            if (FrameIsValid(frameId))
                RestartTimer();
            break;
        }
        case UI_MSG_MISSION_TOURN_ROUND: {
            const auto* round = static_cast<const uint32_t*>(arg);
            // The record holds a tournament id and an instance id. Both must match: while instance
            // 1 of tournament 7 shows, an event for {7, 2} is ignored.
            if (round && round[0] == m_tournId && round[1] == m_instanceId) {
                const uint32_t frameId = m_frameId;
                if (m_mode == MODE_PARTIES)
                    View(ATN_VIEW_MSG_REDRAW, 0);
                if (FrameIsValid(frameId))
                    RestartTimer();
            }
            break;
        }
        default:
            break;
        }
    }

private:
    void View(uint32_t msg, uintptr_t value) {
        if (const uint32_t view = Child(ATN_MAIN_PARTIES))
            FrameSendMsg(view, msg, Value(value), nullptr);
    }
    void Panel(uint32_t msg) {
        if (const uint32_t panel = Child(ATN_MAIN_LIST))
            FrameSendMsg(panel, msg, nullptr, nullptr);
    }
    // Sets the mode before the children change, and shows at most one of them, since each compares
    // the same mode with its own value.
    void Shown(uint32_t mode) {
        m_mode = mode;
        FrameShow(Child(ATN_MAIN_PARTIES), mode == MODE_PARTIES);
        FrameShow(Child(ATN_MAIN_LIST), mode == MODE_LIST);
    }
    void ShowList() {
        Shown(MODE_LIST);
        Poll();
        Refresh();
        RestartTimer();
    }
    // Tournament 0 means the list. Otherwise the view is told the tournament, then the instance
    // and filter, and only then is the mode set, so that Poll finds both ids nonzero. The request
    // goes out before the refresh, which may close the window.
    void ShowTournament(uint32_t tournId, uint32_t instance) {
        if (tournId) {
            m_tournId = tournId;
            View(ATN_VIEW_MSG_TOURNAMENT, tournId);
            ChooseInstance(instance);
            Shown(MODE_PARTIES);
        } else {
            Shown(MODE_LIST);
        }
        const uint32_t frameId = m_frameId;
        Poll();
        Refresh();
        // The validity test must come first: m_mode belongs to a window that the refresh may have
        // closed.
        if (FrameIsValid(frameId) && m_mode == MODE_PARTIES)
            View(ATN_VIEW_MSG_REDRAW, 0);
        if (FrameIsValid(frameId))
            RestartTimer();
    }
    void ChooseInstance(uint32_t instance) {
        AtnTournament t = {};
        const bool held = AtnTournamentGet(m_tournId, &t);
        // A tournament the client does not hold passes count 0, so a remembered instance is kept
        // unchecked. Otherwise a remembered 5 of 3 instances gives way to the own one, or to 1.
        m_instanceId = AtnContextChooseInstance(m_tournId, instance, held ? t.instanceCount : 0,
                                                MissionCliTournGetOwnInstance(m_tournId));
        View(ATN_VIEW_MSG_INSTANCE, m_instanceId);
        // The stored filter is sent on each showing, so a preference changed since the last one
        // takes effect here.
        View(ATN_VIEW_MSG_FILTER, PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT));
    }
    void Refresh() {
        if (m_mode == MODE_PARTIES) {
            View(ATN_VIEW_MSG_UPDATE, 0);
        } else if (m_mode == MODE_LIST) {
            Panel(ATN_PANEL_MSG_REBUILD);
            Panel(ATN_PANEL_MSG_MARKS);
        }
    }
    // Asks for parties just in party mode, but restarts the timer in both modes. The kill before
    // the set makes the full wait count from this poll.
    void Poll() {
        if (m_mode == MODE_PARTIES) {
            ASSERTMSG(m_tournId, "m_tournId");
            ASSERTMSG(m_instanceId, "m_instanceId");
            MissionCliTournRequestParties(m_tournId, m_instanceId);
        }
        FrameKillTimer(m_frameId, POLL_TIMER);
        FrameSetTimer(m_frameId, POLL_TIMER, ATN_POLL_SECONDS);
    }
    // Redraws the party view, then starts the wait again without asking for parties. The redraw
    // comes first and the window is tested after it, so no timer is set on a closed frame.
    void RestartTimer() {
        const uint32_t frameId = m_frameId;
        if (m_mode == MODE_PARTIES)
            View(ATN_VIEW_MSG_REDRAW, 0);
        if (!FrameIsValid(frameId))
            return;
        FrameKillTimer(m_frameId, POLL_TIMER);
        FrameSetTimer(m_frameId, POLL_TIMER, ATN_POLL_SECONDS);
    }

    uint32_t m_instanceId = 0;
    // Keeps its value while the list shows, so it does not tell whether the party view is up;
    // m_mode does.
    uint32_t m_tournId = 0;
    uint32_t m_mode = MODE_CREATING;
};

// Holds the list, the header and two buttons, and turns their notices into the two notices the
// window knows. The tournament to view is the one the list last reported as selected.
class ListPanel : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        // The encoded strings are named locals because the create calls take bare pointers into
        // them, which must stay valid through each call.
        const std::u16string view = TextEncode(TEXT_VIEW);
        const uint32_t button = FrameCreate(m_frameId, BUTTON_STYLE, ATN_PANEL_VIEW, UiCtlBtnProc,
                                            reinterpret_cast<uintptr_t>(view.c_str()), nullptr);
        // Nothing is selected yet; the list's selection notice enables the button.
        FrameEnable(button, 0);
        const std::u16string close = TextEncode(TEXT_CLOSE);
        FrameCreate(m_frameId, BUTTON_STYLE, ATN_PANEL_CLOSE, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(close.c_str()), nullptr);
        const std::u16string header = TextEncode(TEXT_HEADER);
        // The text control takes a pointer to an array of text pointers, where the buttons take
        // the text pointer itself.
        const char16_t* text[1] = {header.c_str()};
        FrameCreate(m_frameId, HEADER_STYLE, ATN_PANEL_HEADER, CtlTextProc,
                    reinterpret_cast<uintptr_t>(text), nullptr);
        FrameCreate(m_frameId, 0, ATN_PANEL_TOURNAMENTS, AtnTournamentListProc, 0, nullptr);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        if (const uint32_t header = FrameGetChild(m_frameId, ATN_PANEL_HEADER))
            FramePlaceInMargins(header, PLACE_TOP_FULL, &margins, nullptr);
        // Collects the taller button's height. The lower margin is inset by it once, after the
        // loop, so the list ends above both buttons; with no buttons it stays 0 and the list gets
        // that room.
        float row = 0;
        for (uint32_t code : {ATN_PANEL_CLOSE, ATN_PANEL_VIEW}) {
            const uint32_t button = FrameGetChild(m_frameId, code);
            if (!button)
                continue;
            FrameMarginsParams params = {};
            params.inputMask = 1;
            params.inputWidth = BUTTON_WIDTH;
            FramePlaceInMargins(
                button,
                (code == ATN_PANEL_CLOSE ? FRAME_MARGINS_RIGHT : FRAME_MARGINS_LEFT) |
                    FRAME_MARGINS_LOWER,
                &margins, &params);
            row = std::max(row, params.height);
        }
        FrameMarginsInset(row, FRAME_MARGINS_LOWER, &margins);
        if (const uint32_t list = FrameGetChild(m_frameId, ATN_PANEL_TOURNAMENTS))
            FramePlaceInMargins(list, PLACE_FILL, &margins, nullptr);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        switch (msg->childCode) {
        case ATN_PANEL_CLOSE:
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
                FrameNotify(m_frameId, ATN_PANEL_NOTIFY_CLOSE, 0, 0);
            break;
        case ATN_PANEL_VIEW:
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK && m_selectedTournId)
                FrameNotify(m_frameId, ATN_PANEL_NOTIFY_VIEW, m_selectedTournId, 0);
            break;
        case ATN_PANEL_TOURNAMENTS:
            if (msg->notifyId == ATN_LIST_NOTIFY_SELECTED) {
                m_selectedTournId = uint32_t(msg->param1);
                // Id 0 reports that nothing is selected and disables the button again.
                FrameEnable(FrameGetChild(m_frameId, ATN_PANEL_VIEW), m_selectedTournId != 0);
            } else if (msg->notifyId == ATN_LIST_NOTIFY_OPEN && m_selectedTournId) {
                // Clicks the View button instead of notifying directly, so a double-clicked entry
                // takes the button's own path above.
                CtlBtnClick(FrameGetChild(m_frameId, ATN_PANEL_VIEW));
            }
            break;
        default:
            break;
        }
    }
    void Forward(uint32_t msg) {
        if (const uint32_t list = FrameGetChild(m_frameId, ATN_PANEL_TOURNAMENTS))
            FrameSendMsg(list, msg, nullptr, nullptr);
    }

private:
    uint32_t m_selectedTournId = 0;
};

} // namespace

// Deals with the window's own messages and leaves the rest, creation and layout among them, to the
// shared instance procedure. The show message carries a pointer to the tournament id.
uint32_t AtnMainProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    Window* window = MainInstance<Window>(hdr);
    switch (hdr->msgId) {
    case ATN_MAIN_MSG_SHOW:
        if (window && arg)
            window->Open(*static_cast<const uint32_t*>(arg));
        return 1;
    // Being reached at all is the answer: without a window nobody writes to out, and the asker's
    // own starting value stands.
    case ATN_EVENT_QUERY_OPEN:
        ASSERTMSG(out, "isShown");
        *static_cast<uint32_t*>(out) = 1;
        return 1;
    case UI_MSG_PARTY_BATTLES:
    case UI_MSG_MISSION_TOURNAMENTS:
    case UI_MSG_MISSION_TOURN_ROUND:
        if (window)
            window->Event(hdr->msgId, arg);
        return 0;
    default:
        return UiCtlInstanceProc<Window>(hdr, arg, out);
    }
}

// Passes the window's two requests on to the tournament list inside the panel, so the window need
// not know the panel's children.
uint32_t AtnListPanelProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    ListPanel* panel = MainInstance<ListPanel>(hdr);
    switch (hdr->msgId) {
    case ATN_PANEL_MSG_REBUILD:
        if (panel)
            panel->Forward(ATN_LIST_MSG_REBUILD);
        return 1;
    case ATN_PANEL_MSG_MARKS:
        if (panel)
            panel->Forward(ATN_LIST_MSG_MARKS);
        return 1;
    default:
        return UiCtlInstanceProc<ListPanel>(hdr, arg, out);
    }
}
