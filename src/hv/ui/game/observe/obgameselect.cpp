// "ObserveSelect": the games the servers offer for observing, asked for again every 15 seconds,
// with an Observe button and the auto-observe countdown that picks the next game by itself; and
// "ObserveAuto", the observer's camera and hide-interface toggles.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/rtltime.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/observe/obapi.h"

namespace {

constexpr uint32_t SELECT_HEADER_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t SELECT_VIEW_STYLE = 0x20000;
constexpr uint32_t BUTTON_STYLE = 0x20100;
constexpr uint32_t AUTO_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t CHECK_STYLE = 0x8300;
constexpr uint32_t COUNT_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE |
                                 CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER;
constexpr uint32_t COUNT_TEXT_STYLE = 7;
constexpr uint32_t TEXT_HEADER = 831;
constexpr uint32_t TEXT_EMPTY = 832;
constexpr uint32_t TEXT_CLOSE = 40;
constexpr uint32_t TEXT_OBSERVE = 827;
constexpr uint32_t TEXT_AUTO = 50512;
constexpr uint32_t TEXT_NEXT = 50511;
constexpr uint32_t TEXT_JOIN = 8;     // {literal 1}
constexpr uint32_t TEXT_CLOCK = 1130; // {minutes, seconds}
constexpr uint32_t TEXT_CAMERA = 828;
constexpr uint32_t LIST_TIMER = 0;
constexpr uint32_t BUSY = 1; // an observe request is pending
constexpr float MIN_BUTTON_WIDTH = 120;
constexpr uint32_t PANEL_LOOK = 4;
constexpr uint32_t PANEL_CAMERA = 0;
constexpr uint32_t PANEL_HIDE = 1;
constexpr float PANEL_WIDTH = 130;

// Asks the game list for its keys: all of them, or only those in collapsed or expanded categories.
// The vector is filled while the message is being handled, so it is complete on return.
std::vector<uint32_t> Keys(uint32_t list, uint32_t query) {
    std::vector<uint32_t> keys;
    FrameSendMsg(list, OB_LIST_MSG_KEYS, Value(query), &keys);
    return keys;
}

// The countdown of the auto-observe option.
class CObAutoObserve : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const uint32_t check =
            FrameCreate(m_frameId, CHECK_STYLE, OB_AUTO_CHECK, UiCtlButtonProc,
                        reinterpret_cast<uintptr_t>(TextEncode(TEXT_AUTO)), nullptr);
        // A stored preference brings the option back switched on, with a full countdown.
        if (PrefGetFlag(OB_PREF_AUTO)) {
            CtlBtnSetChecked(check, 1);
            Start();
        }
    }
    // From the top down: the check box, a gap of one font line, then the countdown text. With a
    // client height of 100, a box of 20, a font height of 12 and a text of 14, the box starts at
    // 80 and the text covers 54 to 68.
    bool OnLayout(const FrameLayoutMsg* msg) {
        const uint32_t check = FrameGetChild(m_frameId, OB_AUTO_CHECK);
        const FramePoint size = FrameMeasure(check, {msg->clientWidth, 0});
        FrameSetRect(check, {0, msg->clientHeight - size.y}, {msg->clientWidth, size.y});
        // The text frame exists only while the option is on, so its absence is a normal state
        // here.
        if (const uint32_t text = FrameGetChild(m_frameId, OB_AUTO_TEXT)) {
            const float top = msg->clientHeight - size.y - FrameGetFontHeight(m_frameId);
            const FramePoint line = FrameMeasure(text, {msg->clientWidth, 0});
            FrameSetRect(text, {0, top - line.y}, {msg->clientWidth, line.y});
        }
        return true;
    }
    // Adds up the same parts OnLayout places, including the gap; a change to one needs the same
    // change in the other.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        FramePoint size =
            FrameMeasure(FrameGetChild(m_frameId, OB_AUTO_CHECK), {msg->availWidth, 0});
        if (const uint32_t text = FrameGetChild(m_frameId, OB_AUTO_TEXT))
            size.y += FrameGetFontHeight(m_frameId) + FrameMeasure(text, {msg->availWidth, 0}).y;
        *msg->desired = {msg->availWidth, size.y};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_TICK:
            if (arg)
                Tick(static_cast<const FrameTickMsg*>(arg)->raw);
            // Left unhandled so that the tick is not used up here.
            return false;
        // Sent by the select window when the countdown ran out but there was no game to go to.
        // Ticks were switched off at that point, so they have to be registered again.
        case OB_AUTO_MSG_RESTART:
            m_countdown = -OB_AUTO_SECONDS;
            FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
            WriteText();
            return true;
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* note = static_cast<const FrameNotifyMsg*>(arg);
            if (note->childCode != OB_AUTO_CHECK)
                return false;
            if (note->notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
                // The text goes and the ticks stop, so no countdown can come due while the option
                // is off. The size notice follows because the frame is now shorter.
                if (const uint32_t text = FrameGetChild(m_frameId, OB_AUTO_TEXT))
                    FrameDestroy(text);
                FrameUnregisterMsg(m_frameId, FRAME_MSG_TICK);
                PrefSetFlag(OB_PREF_AUTO, 0);
                FrameNotifySizeChanged(m_frameId);
            } else if (note->notifyId == CTL_BTN_NOTIFY_CHECKED) {
                Start();
            }
            return true;
        }
        default:
            return false;
        }
    }

private:
    // Can run again while already counting: the count starts over and an existing text frame is
    // reused, so no second one appears.
    void Start() {
        // The count runs upward from minus OB_AUTO_SECONDS and is due at zero.
        m_countdown = -OB_AUTO_SECONDS;
        FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
        if (!FrameGetChild(m_frameId, OB_AUTO_TEXT)) {
            const uint32_t text =
                FrameCreate(m_frameId, COUNT_STYLE, OB_AUTO_TEXT, CtlTextProc, 0, nullptr);
            FrameSetTextStyle(text, COUNT_TEXT_STYLE);
        }
        // Comes after the frame is made, since WriteText looks the text up by its code.
        WriteText();
        PrefSetFlag(OB_PREF_AUTO, 1);
        // The countdown line changes the measured height, so the parent has to lay out again.
        FrameNotifySizeChanged(m_frameId);
    }
    // Rounds to the nearest second, halves away from zero: -14.5 becomes -15 and -14.4 becomes
    // -14.
    static int32_t Rounded(float seconds) { return int32_t(std::lround(seconds)); }
    void WriteText() {
        // The count is negative while it runs, so the sign is dropped. At -75 seconds, 75 is left,
        // which gives 75 / 60 = 1 and 75 % 60 = 15, written as 01 and 15.
        const int32_t left = std::abs(Rounded(m_countdown));
        // Wide enough for any count the server's clock can give.
        char16_t minutes[16], seconds[16];
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%02i", left / 60);
        std::copy(buffer, buffer + sizeof buffer, minutes);
        std::snprintf(buffer, sizeof buffer, "%02i", left % 60);
        std::copy(buffer, buffer + sizeof buffer, seconds);
        // Kept in own strings, so the joined line does not depend on how long the encoder keeps
        // its results.
        const std::u16string next(TextEncode(TEXT_NEXT));
        const std::u16string clock(TextEncodeParams(TEXT_CLOCK, TEXT_PARAM_STR1, minutes,
                                                    TEXT_PARAM_STR1 + 1, seconds, 0));
        // Puts the label, a literal space and the clock into one coded text. The label and clock
        // are already coded, so they go in as coded parameters, the space as a plain string.
        const std::u16string joined(TextEncodeParams(TEXT_JOIN, TEXT_PARAM_CODED1, next.c_str(),
                                                     TEXT_PARAM_STR1, u" ", TEXT_PARAM_CODED1 + 1,
                                                     clock.c_str(), 0));
        CtlTextSetText(FrameGetChild(m_frameId, OB_AUTO_TEXT), joined.c_str());
    }
    // The text is rewritten only when the rounded second changes. From -14.6 a step of 0.2 leads
    // to -14.4, so 15 becomes 14 and is written; the next small steps write nothing.
    void Tick(float elapsed) {
        const int32_t before = Rounded(m_countdown);
        m_countdown += elapsed;
        const int32_t now = Rounded(m_countdown);
        if (now != before && FrameGetChild(m_frameId, OB_AUTO_TEXT))
            WriteText();
        // Tested on the rounded value, so the countdown is due slightly early: -0.4 already rounds
        // to 0.
        if (now >= 0) {
            // Must come before the notification. The parent may answer with OB_AUTO_MSG_RESTART,
            // which registers the tick again; unregistering afterwards would stop the new
            // countdown.
            FrameUnregisterMsg(m_frameId, FRAME_MSG_TICK);
            FrameNotify(m_frameId, OB_AUTO_NOTIFY_DUE, 0, 0);
        }
    }

    // Seconds relative to the due moment, negative while time is left.
    float m_countdown = -OB_AUTO_SECONDS;
};

// Keeps the list in step with the mission client's table and turns a selection into an observe
// request. The list, the Observe button and the countdown all end in Observe, which works on
// m_selected and is held back on the button by the busy bit.
class CObGameSelect : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const char16_t* header = TextEncode(TEXT_HEADER);
        FrameCreate(m_frameId, SELECT_HEADER_STYLE, OB_SELECT_HEADER, CtlTextProc,
                    reinterpret_cast<uintptr_t>(&header), nullptr);
        const char16_t* empty = TextEncode(TEXT_EMPTY);
        // The notice is the page of a scroll view. Both the descriptor and the text pointer are
        // locals, passed by address for the length of the create call.
        const CtlViewPageDesc page = {0, CtlTextProc, reinterpret_cast<uintptr_t>(&empty)};
        const uint32_t notice =
            FrameCreate(m_frameId, SELECT_VIEW_STYLE, OB_SELECT_EMPTY, UiCtlScrollViewProc,
                        reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameAddClass(notice, UiCtlPanelBackground, 0);
        FrameCreate(m_frameId, AUTO_STYLE, OB_SELECT_AUTO, ObAutoObserveProc, 0, nullptr);
        // Hidden until the first Update; up to then the notice for an empty list stands in its
        // place.
        FrameShow(FrameCreate(m_frameId, 0, OB_SELECT_LIST, ObGameListProc, 0, nullptr), 0);
        FrameCreate(m_frameId, BUTTON_STYLE, OB_SELECT_CLOSE, UiCtlButtonProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_CLOSE)), nullptr);
        const uint32_t observe =
            FrameCreate(m_frameId, BUTTON_STYLE, OB_SELECT_OBSERVE, UiCtlButtonProc,
                        reinterpret_cast<uintptr_t>(TextEncode(TEXT_OBSERVE)), nullptr);
        // Nothing is selected yet; RefreshObserve enables the button later.
        FrameEnable(observe, 0);
        FrameRegisterMsg(m_frameId, OB_MSG_OBSERVE_DONE);
        // Registered before the first request goes out, so the answer cannot come before the
        // window listens for it.
        FrameRegisterMsg(m_frameId, UI_MSG_MISSION_OBSERVE_LIST);
        MissionCliObserveRequestList();
        FrameSetTimer(m_frameId, LIST_TIMER, OB_LIST_SECONDS);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        // One font line serves as the gap between the blocks.
        const float line = FrameGetFontHeight(m_frameId);
        float top = msg->clientHeight;
        // Places a child across the full width right below what is already placed and lowers top
        // by its height, so the order of the calls is the order on screen.
        const auto fullWidth = [&](uint32_t code) {
            const uint32_t child = Child(code);
            const FramePoint size = FrameMeasure(child, {msg->clientWidth, 0});
            FrameSetRect(child, {0, top - size.y}, {msg->clientWidth, size.y});
            top -= size.y;
        };
        fullWidth(OB_SELECT_HEADER);
        top -= line;
        fullWidth(OB_SELECT_AUTO);
        top -= line;
        float right = msg->clientWidth, bottom = 0;
        // Buttons go from the right edge to the left, Observe first. At a width of 400 with both
        // at the minimum of 120, Observe covers 280 to 400 and Close 160 to 280.
        for (uint32_t code : {OB_SELECT_OBSERVE, OB_SELECT_CLOSE}) {
            const uint32_t button = Child(code);
            FramePoint size = FrameMeasure(button, {0, 0});
            size.x = std::max(size.x, MIN_BUTTON_WIDTH);
            FrameSetRect(button, {right - size.x, 0}, size);
            right -= size.x;
            // The taller button sets where the list area begins.
            bottom = std::max(bottom, size.y);
        }
        // In a very low window the blocks above and the buttons may meet; the height then stays at
        // 0 instead of going negative.
        const float height = std::max(0.0f, top - bottom);
        // Both get the same rectangle, since Update shows either the list or the notice.
        for (uint32_t code : {OB_SELECT_LIST, OB_SELECT_EMPTY})
            FrameSetRect(Child(code), {0, bottom}, {msg->clientWidth, height});
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {msg->availWidth, msg->availHeight};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_TIMER:
            if (arg && static_cast<const FrameMsgTimer*>(arg)->code == LIST_TIMER) {
                // The busy bit waits for an event nothing sends: a request this old is over.
                if ((m_busy & BUSY) &&
                    TimeGetMs() - m_busySince >= uint32_t(OB_LIST_SECONDS * 1000)) {
                    // The age is tested only when the list timer runs. A request made one second
                    // after a run is 14 seconds old at the next one and stays busy, and is dropped
                    // at the run after that, at 29 seconds.
                    m_busy &= ~BUSY;
                    RefreshObserve();
                }
                MissionCliObserveRequestList();
                // Armed again on each run, which keeps the requests going while the window is
                // open.
                FrameSetTimer(m_frameId, LIST_TIMER, OB_LIST_SECONDS);
            }
            return true;
        case UI_MSG_MISSION_OBSERVE_LIST:
            Update();
            return true;
        case OB_MSG_OBSERVE_DONE:
            // Only the busy bit is cleared; the selection stays, so the button comes back if a
            // game is still selected.
            m_busy &= ~BUSY;
            RefreshObserve();
            return true;
        case FRAME_MSG_CHILD_NOTIFY:
            return ChildNotify(*static_cast<const FrameNotifyMsg*>(arg));
        default:
            return false;
        }
    }

private:
    // The button needs a selected game and no pending request. Call this after any change to
    // m_selected or m_busy, or the button shows the old state.
    void RefreshObserve() {
        FrameEnable(Child(OB_SELECT_OBSERVE), m_selected && !(m_busy & BUSY) ? 1 : 0);
    }
    // Brings the list in line with the table by difference, so games in both keep their entries
    // and selection. With 3, 5 and 9 listed and 5, 9 and 12 in the table, 3 is removed and 12 is
    // added.
    void Update() {
        const uint32_t list = Child(OB_SELECT_LIST);
        std::vector<uint32_t> listed = Keys(list, OB_KEYS_ALL);
        // Sorted for the unique step and the binary searches below.
        std::sort(listed.begin(), listed.end());
        std::vector<const MissionObserveGame*> games;
        const unsigned count = MissionCliObserveGetCount();
        for (unsigned i = 0; i < count; ++i) {
            const MissionObserveGame* game = MissionCliObserveGetByIndex(i);
            ASSERTMSG(game, "game");
            games.push_back(game);
        }
        // Sorting the records by key makes tableKeys, built from them in order, sorted as well,
        // which the binary search needs.
        std::sort(games.begin(), games.end(),
                  [](const auto* a, const auto* b) { return a->gameKey < b->gameKey; });
        std::vector<uint32_t> tableKeys;
        for (const auto* game : games)
            tableKeys.push_back(game->gameKey);
        // unique only drops neighbours, so it relies on the sort above. It keeps a key from being
        // sent for removal twice.
        listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
        for (uint32_t key : listed)
            if (!std::binary_search(tableKeys.begin(), tableKeys.end(), key))
                FrameSendMsg(list, OB_LIST_MSG_REMOVE, Value(key), nullptr);
        for (const auto* game : games)
            if (!std::binary_search(listed.begin(), listed.end(), game->gameKey))
                FrameSendMsg(list, OB_LIST_MSG_ADD, game, nullptr);
        // Comes after the removals and additions, so the keys handed on match the list as it now
        // stands.
        RefreshRotation(false);
        // Picks a game only when none is selected, so a refresh does not move the player's choice.
        // The key is written straight into m_selected.
        if (!m_selected)
            FrameSendMsg(list, OB_LIST_MSG_SELECT_FIRST, nullptr, &m_selected);
        RefreshObserve();
        FrameShow(list, games.empty() ? 0 : 1);
        // The notice is the exact opposite of the list, so one of the two is shown.
        FrameShow(Child(OB_SELECT_EMPTY), games.empty() ? 1 : 0);
    }
    void RefreshRotation(bool excludedOnly) {
        const uint32_t list = Child(OB_SELECT_LIST);
        const std::vector<uint32_t> collapsed = Keys(list, OB_KEYS_COLLAPSED);
        // After a toggle only the collapsed keys are passed, with null in place of the expanded
        // ones. A full refresh after a list update passes both sets.
        if (excludedOnly) {
            ObRotationRefresh(collapsed, nullptr);
            return;
        }
        const std::vector<uint32_t> expanded = Keys(list, OB_KEYS_EXPANDED);
        ObRotationRefresh(collapsed, &expanded);
    }
    void Observe() {
        // The key may have left the table since it was selected, and the mission client asserts on
        // keys it does not have.
        if (!m_selected || !MissionCliObserveFind(m_selected))
            return;
        // Marked busy before the request is made, so that a done message arriving during the call
        // is not overwritten by a late busy bit.
        m_busy |= BUSY;
        // Start of the request's age, which the list timer uses to give up on it.
        m_busySince = TimeGetMs();
        RefreshObserve();
        MissionCliObserveGame(m_selected);
    }
    // Runs when the countdown is due: takes the next key from the rotation and observes it at
    // once.
    void AutoStep() {
        const uint32_t key = ObRotationPick();
        // The mission client asserts on keys it lacks: a game gone from the table waits.
        if (key && MissionCliObserveFind(key)) {
            // Observe works on m_selected, so the picked key has to be stored first.
            m_selected = key;
            Observe();
        } else {
            // With no key, or one missing from the table, the countdown starts over and the pick
            // is tried again when it ends.
            FrameSendMsg(Child(OB_SELECT_AUTO), OB_AUTO_MSG_RESTART, nullptr, nullptr);
        }
    }
    // Notifications from the four children named here count as handled even when nothing is done
    // with them; those from other children are passed on.
    bool ChildNotify(const FrameNotifyMsg& note) {
        switch (note.childCode) {
        case OB_SELECT_LIST:
            if (note.notifyId == OB_LIST_NOTIFY_SELECTION) {
                // Key 0 arrives when the selected game was removed, which disables the button.
                m_selected = uint32_t(note.param1);
                RefreshObserve();
            } else if (note.notifyId == OB_LIST_NOTIFY_ACTIVATE) {
                Observe();
            } else if (note.notifyId == OB_LIST_NOTIFY_TOGGLED) {
                // Opening or closing a category leaves the table as it was, so only the collapsed
                // keys are sent.
                RefreshRotation(true);
            }
            return true;
        case OB_SELECT_OBSERVE:
            if (note.notifyId == CTL_BTN_NOTIFY_CLICK)
                Observe();
            return true;
        case OB_SELECT_CLOSE:
            if (note.notifyId == CTL_BTN_NOTIFY_CLICK)
                FrameClose(m_frameId);
            return true;
        case OB_SELECT_AUTO:
            if (note.notifyId == OB_AUTO_NOTIFY_DUE)
                AutoStep();
            return true;
        default:
            return false;
        }
    }

    // Bit set of pending work; BUSY is the one bit in use.
    uint32_t m_busy = 0;
    // Local time in milliseconds of the last observe request; it counts only while BUSY is set.
    uint32_t m_busySince = 0;
    // Key of the game Observe will ask for, 0 for none. Set by the list's notifications, by the
    // first pick in Update and by AutoStep.
    uint32_t m_selected = 0;
};

// "ObserveAuto": the observer camera toggle and the hide-interface toggle.
class CObserveAuto : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const uint32_t camera =
            FrameCreate(m_frameId, CHECK_STYLE, PANEL_CAMERA, UiCtlButtonProc,
                        reinterpret_cast<uintptr_t>(TextEncode(TEXT_CAMERA)), nullptr);
        // Checked only if the observer camera is on right now and the preference asks for it; the
        // stored preference alone is not enough.
        CtlBtnSetChecked(camera, ObGetServices().getCameraMode(OB_CAMERA_REQUEST_OBSERVER) &&
                                         PrefGetFlag(OB_PREF_CAMERA)
                                     ? 1
                                     : 0);
        const uint32_t hide = FrameCreate(m_frameId, 0, PANEL_HIDE, UiCtlHideUiProc, 0, nullptr);
        // The hide control takes the same checked state as a button, and here the preference alone
        // decides.
        CtlBtnSetChecked(hide, PrefGetFlag(OB_PREF_HIDE_INTERFACE) ? 1 : 0);
    }
    // Stacks the two toggles from the top down over the full width, the camera first.
    bool OnLayout(const FrameLayoutMsg* msg) {
        float top = msg->clientHeight;
        for (uint32_t code : {PANEL_CAMERA, PANEL_HIDE}) {
            const uint32_t child = FrameGetChild(m_frameId, code);
            const FramePoint size = FrameMeasure(child, {msg->clientWidth, 0});
            FrameSetRect(child, {0, top - size.y}, {msg->clientWidth, size.y});
            top -= size.y;
        }
        return true;
    }
    // The width is fixed and ignores what is offered. The height is the sum of both toggles
    // measured at that width, in line with how OnLayout stacks them.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        float height = 0;
        for (uint32_t code : {PANEL_CAMERA, PANEL_HIDE})
            height += FrameMeasure(FrameGetChild(m_frameId, code), {PANEL_WIDTH, 0}).y;
        *msg->desired = {PANEL_WIDTH, height};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
            return false;
        const auto* note = static_cast<const FrameNotifyMsg*>(arg);
        // Only changes of the checked state matter here; other button notifications stay
        // unhandled.
        if (note->notifyId != CTL_BTN_NOTIFY_CHECKED && note->notifyId != CTL_BTN_NOTIFY_UNCHECKED)
            return false;
        const bool on = note->notifyId == CTL_BTN_NOTIFY_CHECKED;
        if (note->childCode == PANEL_CAMERA) {
            // A camera change goes three ways: the observe flag is sent, the camera mode is
            // switched at once, and the choice is stored for the next time the panel is made.
            CharCliSendObserveFlag(on ? 1 : 0);
            ObGetServices().setCameraMode(OB_CAMERA_REQUEST_OBSERVER, on);
            PrefSetFlag(OB_PREF_CAMERA, on ? 1 : 0);
        } else if (note->childCode == PANEL_HIDE) {
            // This side only stores the preference.
            PrefSetFlag(OB_PREF_HIDE_INTERFACE, on ? 1 : 0);
        }
        return true;
    }
};

} // namespace

uint32_t ObAutoObserveProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CObAutoObserve>(hdr, arg, out);
}

uint32_t ObGameSelectProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CObGameSelect>(hdr, arg, out);
}

uint32_t ObserveAutoProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The instance handles the message first and its result is kept, so adding the classes
    // afterwards does not change what the caller gets back.
    const uint32_t result = CtlInstanceProc<CObserveAuto>(hdr, arg, out);
    // The classes join once the instance is made: adding them moves the frame's class slots.
    if (hdr->msgId == FRAME_MSG_CREATE && FrameIsValid(hdr->frameId)) {
        // Done on the create message only, so the classes are added once, and only if the frame
        // still exists after its own creation.
        FrameAddClass(hdr->frameId, UiCtlPanelBackground, PANEL_LOOK);
        FrameAddClass(hdr->frameId, UiCtlHoverGroupProc, 0);
    }
    return result;
}
