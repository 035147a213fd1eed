/*
 * Shows the mission's status at the top of the screen: a score box and up to three entries for a
 * redirect, the game clock and a party wait. Broadcasts reach the window through GameProc and
 * OnGameMessage, which destroy, create or replace an entry and then renew the layout. A new entry
 * gets its content in one GM_MISSION_ENTRY_MSG_SET message, builds its text, clock and buttons
 * from it, and from then on runs its clock by its own timer. Both classes have one Arrange that
 * either measures or places, so the size asked for and the final positions follow the same rules.
 */
#include "hv/ui/game/hud/gmmissionstatus.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/consttime.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/autotourn/atnapi.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/core/gmevents.h"
#include "hv/ui/game/score/scoreapi.h"
#include "hv/ui/uiframequeue.h"

namespace {

constexpr uint32_t MISSION_STATUS_CHILD_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t MISSION_STATUS_BUTTON_STYLE = 0x20300;
constexpr uint32_t CLOCK_STYLE = 0x80300;
constexpr uint32_t MISSION_STATUS_TEXT_STYLE = 0x4300;
constexpr uint32_t MISSION_STATUS_ENTRY_TEXT_STYLE = 8;
constexpr uint32_t ENTRY_TEXT_FLAGS = 8;
constexpr float TEXT_WIDTH_MAX = 300;
constexpr float ENTRY_GAP = 4;
constexpr float BUTTON_WIDTH_MIN = 100;
constexpr uint32_t PLACE_STACKED =
    FRAME_MARGINS_CENTRE | FRAME_MARGINS_UPPER |
    FRAME_MARGINS_TAKE_HEIGHT; // centred, on the upper edge, consuming the height
constexpr uint32_t EDGE_UPPER = FRAME_MARGINS_UPPER;
constexpr float WINDOW_GAP = 10;
// Kept on each side of the centre line, so two neighbours in a row end up 10 apart.
constexpr float SIDE_GAP = 5;
constexpr float TIP_LOOK_VALUE = 7.96875f;
constexpr float BUTTON_EMPHASIS = 0.5f;

// The first word of an event's record; 0 without one.
uint32_t MissionStatusWord(const void* record) {
    return record ? *static_cast<const uint32_t*>(record) : 0;
}

// The plain look of an entry: the tip's margins without its fill.
uint32_t PlainLookProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_NONCLIENT_INSETS && out) {
        float* insets = static_cast<float*>(out);
        insets[0] = 7, insets[1] = 9, insets[2] = 7, insets[3] = 9;
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

// The entry.
class GmMissionEntry : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        // Lets the entry disable button 2 while the window this event reports is open.
        FrameRegisterMsg(m_frameId, ATN_EVENT_WINDOW_OPEN);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        Arrange(msg->clientWidth, msg->clientHeight, true);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        *msg->desired = Arrange(msg->availWidth, msg->availHeight, false);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnTimer(const FrameMsgTimer* msg) override {
        if (msg->code == GM_MISSION_ENTRY_TIMER)
            UpdateClock(msg->elapsed, false);
    }
    bool OnGameMessage(uint32_t msgId, const void* arg);

private:
    void SetLook() {
        const bool tip = m_flags & GM_MISSION_ENTRY_TIP_LOOK;
        // The class is swapped when the look changes. An m_lookClass of 0 means none was added
        // yet, so the first call adds one even if the wanted look equals the initial m_tipLook.
        if (tip != m_tipLook || !m_lookClass) {
            if (m_lookClass)
                FrameRemoveClass(m_frameId, m_lookClass);
            m_lookClass = FrameAddClass(m_frameId, tip ? UiCtlTipProc : PlainLookProc, 0);
            m_tipLook = tip;
        }
        if (tip && (m_flags & GM_MISSION_ENTRY_TIP_VALUE)) {
            const float value = TIP_LOOK_VALUE;
            FrameSendMsg(m_frameId, UI_MSG_SET_COLOR, &value, nullptr);
        }
    }
    void Set(const GmMissionEntryMsg& msg);
    void UpdateClock(float elapsed, bool forced);
    void BuildButtons();
    uint32_t MakeButton(uint32_t code, uint32_t label) {
        // The caption is handed over as a bare pointer into this local string, so it is valid just
        // until FrameCreate returns.
        const std::u16string text = TextEncode(label);
        return FrameCreate(m_frameId, MISSION_STATUS_BUTTON_STYLE, code, UiCtlBtnProc,
                           reinterpret_cast<uintptr_t>(text.c_str()), nullptr);
    }
    uint32_t MakeText(uint32_t code, uint32_t style) {
        // An existing child is reused, so style and flags are applied once, at creation.
        if (const uint32_t text = FrameGetChild(m_frameId, code))
            return text;
        const uint32_t text = FrameCreate(m_frameId, style, code, CtlTextProc, 0, nullptr);
        if (!text)
            return 0;
        FrameSetTextStyle(text, MISSION_STATUS_ENTRY_TEXT_STYLE);
        FrameSendMsg(text, CTLTEXT_MSG_SET_FLAGS, Value(ENTRY_TEXT_FLAGS), nullptr);
        FrameSetMouseFlags(text, 0, ~0u);
        return text;
    }
    void Destroy(uint32_t code) {
        if (const uint32_t child = FrameGetChild(m_frameId, code))
            FrameDestroy(child);
    }
    FramePoint Arrange(float width, float height, bool place);

    uint32_t m_lookClass = 0;
    bool m_tipLook = false;
    // Sent along with the events of buttons 0 and 2, so that their receivers know which entry was
    // clicked.
    uint32_t m_id = 0;
    uint32_t m_flags = 0;
    uint32_t m_timerType = TIMER_TYPE_GAME_CLOCK;
    // In seconds: what is left for a countdown, what has passed for a count-up, and a fresh
    // reading on each tick for the game clock.
    double m_time = 0;
    // The second last written to the clock text; ticks within the same second leave the text
    // alone.
    uint32_t m_shownSeconds = 0;
};

void GmMissionEntry::Set(const GmMissionEntryMsg& msg) {
    // A start value makes sense only with a clock, and a countdown needs one above 0.
    ASSERTMSG(msg.clockSeconds == 0 || msg.timerType != TIMER_TYPE_NONE,
              "msg.clockSeconds == 0 || msg.timerType != TIMER_TYPE_NONE");
    m_flags = msg.flags;
    m_id = msg.id;
    SetLook();
    FrameInvalidateLayout(m_frameId);
    // The old timer goes before the type changes. UpdateClock starts it again, but it is not
    // called for TIMER_TYPE_NONE, so without this line a former clock would go on ticking.
    FrameKillTimer(m_frameId, GM_MISSION_ENTRY_TIMER);
    m_timerType = msg.timerType;
    if (m_timerType == TIMER_TYPE_COUNTDOWN) {
        ASSERTMSG(msg.clockSeconds > 0, "m_timeSec > 0");
        m_time = msg.clockSeconds;
    } else {
        m_time = 0;
    }
    if (m_timerType != TIMER_TYPE_NONE) {
        MakeText(GM_MISSION_ENTRY_CLOCK, CLOCK_STYLE);
        // Forced, so the first text appears even when the second equals m_shownSeconds, which
        // starts at 0. The call also starts the timer.
        UpdateClock(0, true);
    } else {
        Destroy(GM_MISSION_ENTRY_CLOCK);
    }
    // An empty text counts as none and takes the child away, so Arrange reserves no room or gap
    // for it.
    if (msg.text && *msg.text) {
        if (const uint32_t text = MakeText(GM_MISSION_ENTRY_TEXT, MISSION_STATUS_TEXT_STYLE))
            CtlTextSetText(text, msg.text);
    } else {
        Destroy(GM_MISSION_ENTRY_TEXT);
    }
    // Comes after UpdateClock, which may have switched the emphasis flag for a countdown that
    // starts near its end.
    BuildButtons();
}

void GmMissionEntry::BuildButtons() {
    // All buttons are rebuilt from m_flags, so the method can run again after any change of flags
    // without leaving duplicates.
    for (uint32_t code :
         {GM_MISSION_ENTRY_BUTTON_0, GM_MISSION_ENTRY_BUTTON_1, GM_MISSION_ENTRY_BUTTON_2})
        Destroy(code);
    if (m_flags & GM_MISSION_ENTRY_BUTTON2) {
        const uint32_t button = MakeButton(GM_MISSION_ENTRY_BUTTON_2, GM_MISSION_TEXT_BUTTON2);
        // Stays 0 when nobody answers the query, which leaves the button enabled.
        uint32_t refused = 0;
        FrameBroadcastMsg(ATN_EVENT_QUERY_OPEN, nullptr, &refused);
        // The broadcast runs other handlers between creation and use, so the button is checked
        // again before it is touched.
        if (button && FrameIsValid(button))
            FrameEnable(button, refused ? 0 : 1);
    }
    if (m_flags & GM_MISSION_ENTRY_BUTTON0) {
        const uint32_t button = MakeButton(GM_MISSION_ENTRY_BUTTON_0, GM_MISSION_TEXT_BUTTON0);
        if (button && (m_flags & GM_MISSION_ENTRY_BUTTON0_EMPHASIS)) {
            const float period = BUTTON_EMPHASIS;
            FrameSendMsg(button, CTL_BTN_MSG_BLINK, &period, nullptr);
        }
    }
    if (m_flags & GM_MISSION_ENTRY_BUTTON1)
        MakeButton(GM_MISSION_ENTRY_BUTTON_1, GM_MISSION_TEXT_BUTTON1);
    FrameInvalidateLayout(m_frameId);
}

void GmMissionEntry::UpdateClock(float elapsed, bool forced) {
    switch (m_timerType) {
    case TIMER_TYPE_COUNTDOWN:
        // Held at 0, so a late tick cannot make the time negative before it is converted to an
        // unsigned second.
        m_time = std::max(0.0, m_time - elapsed);
        break;
    case TIMER_TYPE_COUNT_UP:
        m_time += elapsed;
        break;
    case TIMER_TYPE_GAME_CLOCK: {
        uint32_t ms = 0;
        // Without a game time the clock shows 0.
        m_time = MissionCliGetGameTime(&ms) ? ms / 1000.0 : 0.0;
        break;
    }
    default:
        break;
    }
    // Rounded to the nearest second: 59.6 shows as 60 and 59.4 as 59.
    const uint32_t seconds = uint32_t(std::lround(m_time));
    if (forced || seconds != m_shownSeconds) {
        m_shownSeconds = seconds;
        if (m_timerType == TIMER_TYPE_COUNTDOWN && (m_flags & GM_MISSION_ENTRY_BUTTON0)) {
            const bool emphasis = seconds <= GM_MISSION_ENTRY_EMPHASIS_SECONDS;
            // Buttons are rebuilt only when the countdown crosses the limit, not on each second.
            // The flag is known to differ from the wanted state here, so flipping it sets the
            // right one.
            if (emphasis != bool(m_flags & GM_MISSION_ENTRY_BUTTON0_EMPHASIS)) {
                m_flags ^= GM_MISSION_ENTRY_BUTTON0_EMPHASIS;
                BuildButtons();
            }
        }
        if (const uint32_t clock = FrameGetChild(m_frameId, GM_MISSION_ENTRY_CLOCK))
            CtlTextSetText(clock, ConstTimeEncodeSeconds(seconds));
    }
    // Started again on each run, also when the text did not change or a countdown has reached 0;
    // Set is what stops it.
    FrameSetTimer(m_frameId, GM_MISSION_ENTRY_TIMER, GM_MISSION_ENTRY_TICK);
}

void GmMissionEntry::OnChildNotify(const FrameNotifyMsg* msg) {
    if (msg->notifyId != CTL_BTN_NOTIFY_CLICK)
        return;
    // Copied because a handler of the broadcast may replace this entry, and a pointer to m_id
    // would then dangle. For the same reason nothing touches the entry after the broadcast.
    const uint32_t id = m_id;
    switch (msg->childCode) {
    case GM_MISSION_ENTRY_BUTTON_0:
        FrameBroadcastMsg(GM_MSG_MISSION_ENTRY_BUTTON0, &id, nullptr);
        return;
    case GM_MISSION_ENTRY_BUTTON_2:
        FrameBroadcastMsg(GM_EVENT_AUTO_TOURN_OPEN, &id, nullptr);
        return;
    case GM_MISSION_ENTRY_BUTTON_1:
        // Disabled before the request, so a second click cannot send another one; the button is
        // enabled again when it is rebuilt.
        FrameEnable(msg->frameId, 0);
        PartyCliWaitRequest();
        return;
    default:
        return;
    }
}

bool GmMissionEntry::OnGameMessage(uint32_t msgId, const void* arg) {
    switch (msgId) {
    case GM_MISSION_ENTRY_MSG_SET:
        // A message without data is consumed and changes nothing.
        if (arg)
            Set(*static_cast<const GmMissionEntryMsg*>(arg));
        return true;
    case ATN_EVENT_WINDOW_OPEN:
        if (const uint32_t button = FrameGetChild(m_frameId, GM_MISSION_ENTRY_BUTTON_2))
            FrameEnable(button, MissionStatusWord(arg) ? 0 : 1);
        return true;
    default:
        return false;
    }
}

// Text (at most 300 wide), clock, buttons 2, 0 and 1, each centred below the one before.
FramePoint GmMissionEntry::Arrange(float width, float height, bool place) {
    // The room still free; each child and gap takes its part off the top. When placing, the used
    // size stays 0 by 0 and OnLayout ignores the result.
    FrameRectF margins = {0, 0, width, height};
    FramePoint used = {0, 0};
    auto put = [&](uint32_t code, FrameMarginsParams* params) {
        const uint32_t child = FrameGetChild(m_frameId, code);
        // A missing child reports false, so the caller leaves no gap for it.
        if (!child)
            return false;
        if (place)
            FramePlaceInMargins(child, PLACE_STACKED, &margins, params);
        else
            FrameMeasureInMargins(child, PLACE_STACKED, &margins, &used, params);
        return true;
    };
    if (const uint32_t text = FrameGetChild(m_frameId, GM_MISSION_ENTRY_TEXT)) {
        // A text that needs 180 gets 180, one that needs 420 gets 300.
        const float textWidth =
            std::min(TEXT_WIDTH_MAX, FrameMeasure(text, {TEXT_WIDTH_MAX, height}).x);
        FrameMarginsParams params = {0x4, textWidth, 0, 0, 0, 0, 0};
        put(GM_MISSION_ENTRY_TEXT, &params);
        // The gap is taken in both modes; taking it in one alone would make the measured height
        // disagree with the placed one.
        if (place)
            FrameMarginsInset(ENTRY_GAP, EDGE_UPPER, &margins);
        else
            FrameMarginsReserve(ENTRY_GAP, EDGE_UPPER, &margins, &used);
    }
    if (put(GM_MISSION_ENTRY_CLOCK, nullptr)) {
        if (place)
            FrameMarginsInset(ENTRY_GAP, EDGE_UPPER, &margins);
        else
            FrameMarginsReserve(ENTRY_GAP, EDGE_UPPER, &margins, &used);
    }
    for (uint32_t code :
         {GM_MISSION_ENTRY_BUTTON_2, GM_MISSION_ENTRY_BUTTON_0, GM_MISSION_ENTRY_BUTTON_1}) {
        FrameMarginsParams params = {0x4, BUTTON_WIDTH_MIN, 0, 0, 0, 0, 0};
        put(code, &params);
    }
    return used;
}

// The window.
class GmMissionStatus : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        FrameCreate(m_frameId, MISSION_STATUS_CHILD_STYLE, GM_MISSION_STATUS_SCORE_BOX,
                    ScoreBoxListProc, 0, nullptr);
        // The entries are created on demand from these events, so the window starts with the score
        // box alone.
        for (uint32_t event :
             {UI_MSG_MISSION_CLOCK, UI_MSG_MISSION_CLOCK_REMOVED, UI_MSG_PARTY_STATUS_TEXT,
              UI_MSG_MISSION_TOURN_NOTICE, UI_MSG_PARTY_BATTLE_MODE, UI_MSG_PARTY_ENTERING,
              UI_MSG_QUEUED_SHOWN})
            FrameRegisterMsg(m_frameId, event);
        FrameSetMouseFlags(m_frameId, 0, ~0u);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        Arrange(msg->clientWidth, msg->clientHeight, true);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        // The window asks for at least the room offered, and for more only when its content needs
        // it: with 600 offered and 700 needed it asks for 700.
        const FramePoint size = Arrange(msg->availWidth, msg->availHeight, false);
        *msg->desired = {std::max(size.x, msg->availWidth), std::max(size.y, msg->availHeight)};
    }
    bool OnGameMessage(uint32_t msgId, const void* arg);

private:
    // The children themselves are the window's state: an entry is active exactly when a child with
    // its code exists, and 0 means there is none.
    uint32_t Entry(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    void Remove(uint32_t code) {
        if (const uint32_t entry = Entry(code))
            FrameDestroy(entry);
        Renew();
    }
    void Renew() {
        // Sending to or destroying a child may run code that takes the window away, so it is
        // checked before use.
        if (!FrameIsValid(m_frameId))
            return;
        // A redirect or a party wait hides the score box; the game clock may stand beside it.
        if (const uint32_t box = Entry(GM_MISSION_STATUS_SCORE_BOX))
            FrameShow(box,
                      !Entry(GM_MISSION_STATUS_REDIRECT) && !Entry(GM_MISSION_STATUS_PARTY_WAIT));
        FrameInvalidateLayout(m_frameId);
        FrameNotifySizeChanged(m_frameId);
    }
    void Make(uint32_t code, const GmMissionEntryMsg& msg) {
        // The old entry goes first, so a code names one child at most and the new entry starts
        // with fresh clock and look state.
        if (const uint32_t old = Entry(code))
            FrameDestroy(old);
        const uint32_t entry = FrameCreate(m_frameId, MISSION_STATUS_CHILD_STYLE, code,
                                           GmMissionStatusEntryProc, 0, nullptr);
        if (entry && FrameIsValid(entry))
            FrameSendMsg(entry, GM_MISSION_ENTRY_MSG_SET, &msg, nullptr);
        Renew();
    }
    void MakeEntry(uint32_t code, const char16_t* text, uint32_t seconds, uint32_t flags,
                   uint32_t id) {
        // Zero seconds means no clock, anything else a countdown, which satisfies both checks in
        // GmMissionEntry::Set.
        const uint32_t timer = seconds ? TIMER_TYPE_COUNTDOWN : TIMER_TYPE_NONE;
        // The look flag is added, not or-ed, so callers must not pass it themselves: adding it
        // twice would carry into another bit.
        Make(code, {seconds, 0, flags + GM_MISSION_ENTRY_TIP_LOOK, text, timer, id});
    }
    void GameClock(const MissionCliClockMsg& msg) {
        uint32_t flags = msg.flag0 ? GM_MISSION_ENTRY_TIP_LOOK : 0;
        // Button 1 appears only in an outpost that is no guild hall, while the party waits and its
        // flag 7 is set.
        if (MissionCliGetMap() == MISSION_MAP_OUTPOST &&
            MissionCliGetMissionType() != MISSION_TYPE_GUILD_HALL && PartyCliIsWaiting() &&
            PartyCliTestFlag7())
            flags += GM_MISSION_ENTRY_BUTTON1;
        // With flag1 set the entry shows its text without a running time.
        const uint32_t timer = msg.flag1 == 0 ? TIMER_TYPE_GAME_CLOCK : TIMER_TYPE_NONE;
        Make(GM_MISSION_STATUS_GAME_CLOCK, {0, 0, flags, msg.text, timer, 0});
    }
    void Leader(uint32_t value);
    FramePoint Arrange(float width, float height, bool place);
};

void GmMissionStatus::Leader(uint32_t value) {
    if (PartyCliTestFlag7())
        return;
    if (!value) {
        Remove(GM_MISSION_STATUS_REDIRECT);
        return;
    }
    const PartyCliPlayer* leader = PartyCliGetPlayer(0, 0);
    // A missing player and a missing name both fall back to the stock text.
    const char16_t* name = leader ? CharCliPlayerGetName(leader->playerId) : nullptr;
    const std::u16string coded = name ? name : TextEncode(GM_MISSION_TEXT_NO_NAME);
    const std::u16string text =
        TextEncodeParams(GM_MISSION_TEXT_LEADER, TEXT_PARAM_CODED1, coded.c_str(), 0);
    // Shares its code with the party status text, so whichever comes last replaces the other.
    MakeEntry(GM_MISSION_STATUS_REDIRECT, text.c_str(), 0, GM_MISSION_ENTRY_LEADER, 0);
}

bool GmMissionStatus::OnGameMessage(uint32_t msgId, const void* arg) {
    switch (msgId) {
    case GM_MISSION_STATUS_MSG_LEADER:
        // The value travels in the pointer itself here, whereas UI_MSG_PARTY_BATTLE_MODE points to
        // a record that holds it.
        Leader(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return true;
    case UI_MSG_MISSION_CLOCK:
        if (arg)
            GameClock(*static_cast<const MissionCliClockMsg*>(arg));
        return true;
    case UI_MSG_MISSION_CLOCK_REMOVED:
        Remove(GM_MISSION_STATUS_GAME_CLOCK);
        return true;
    case UI_MSG_PARTY_STATUS_TEXT: {
        const auto* status = static_cast<const PartyCliStatusEvent*>(arg);
        // A status without text is the signal to take the entry away; otherwise its value is the
        // countdown in seconds.
        if (!status || !status->text || !*status->text)
            Remove(GM_MISSION_STATUS_REDIRECT);
        else
            MakeEntry(GM_MISSION_STATUS_REDIRECT, status->text, status->value,
                      status->flag ? GM_MISSION_ENTRY_BUTTON1 : 0, 0);
        return true;
    }
    case UI_MSG_MISSION_TOURN_NOTICE: {
        const auto* notice = static_cast<const MissionCliTournNoticeMsg*>(arg);
        if (!notice || !notice->text || !*notice->text) {
            Remove(GM_MISSION_STATUS_PARTY_WAIT);
            return true;
        }
        const uint32_t kind = notice->kind;
        // The bits combine: a kind of 5 gives buttons 2 and 0 and the tip value, a kind of 2 just
        // button 1.
        const uint32_t flags =
            (kind & 0x2 ? GM_MISSION_ENTRY_BUTTON1 : 0) +
            (kind & 0x4 ? GM_MISSION_ENTRY_BUTTON2 : 0) +
            (kind & 0x1 ? GM_MISSION_ENTRY_TIP_VALUE | GM_MISSION_ENTRY_BUTTON0 : 0);
        MakeEntry(GM_MISSION_STATUS_PARTY_WAIT, notice->text, notice->secondsLeft, flags,
                  notice->tournamentId);
        return true;
    }
    case UI_MSG_PARTY_BATTLE_MODE:
        Leader(MissionStatusWord(arg));
        return true;
    case UI_MSG_PARTY_ENTERING:
        // A nonzero word leaves the present entry as it is; zero clears it and brings the leader's
        // entry back when flag 6 is set.
        if (MissionStatusWord(arg))
            return true;
        Remove(GM_MISSION_STATUS_REDIRECT);
        if (FrameIsValid(m_frameId) && PartyCliTestFlag6())
            Leader(1);
        return true;
    case UI_MSG_QUEUED_SHOWN:
        return true;
    default:
        return false;
    }
}

FramePoint GmMissionStatus::Arrange(float width, float height, bool place) {
    const uint32_t box = Entry(GM_MISSION_STATUS_SCORE_BOX);
    const bool boxShown = box && FrameIsShown(box);
    // Measured even while hidden, because its shape still chooses between row and stack. A missing
    // box measures 0 by 0 and leads to the stack.
    const FramePoint boxSize = box ? FrameMeasure(box, {width, height}) : FramePoint{0, 0};
    const uint32_t redirect = Entry(GM_MISSION_STATUS_REDIRECT);
    const uint32_t clock = Entry(GM_MISSION_STATUS_GAME_CLOCK);
    const uint32_t wait = Entry(GM_MISSION_STATUS_PARTY_WAIT);
    auto size = [&](uint32_t entry) {
        return entry ? FrameMeasure(entry, {width, height}) : FramePoint{0, 0};
    };
    // The height the entries take from the top edge, including gaps; the score box goes below it.
    float band = 0, widest = boxShown ? boxSize.x : 0;
    if (boxSize.y < boxSize.x) {
        // A wide score box: the entries side by side on the top edge around the centre.
        const float c = width / 2;
        const uint32_t count = (redirect ? 1 : 0) + (clock ? 1 : 0) + (wait ? 1 : 0);
        float left = c, right = c;
        auto at = [&](uint32_t entry, float x) {
            const FramePoint s = size(entry);
            band = std::max(band, s.y);
            // With y growing upwards, height - s.y puts the entry's upper edge on the window's.
            if (place)
                FrameSetRect(entry, {x, height - s.y}, s);
        };
        // A single entry is centred exactly; with two or three, the centre line becomes the gap
        // between left and right.
        if (count == 1) {
            const uint32_t only = redirect ? redirect : clock ? clock : wait;
            const FramePoint s = size(only);
            at(only, c - s.x / 2);
            left = c - s.x / 2, right = c + s.x / 2;
        } else {
            if (redirect) {
                const float w = size(redirect).x;
                at(redirect, c - w - SIDE_GAP);
                left = c - w - SIDE_GAP;
            }
            if (clock) {
                at(clock, c + SIDE_GAP);
                right = c + SIDE_GAP + size(clock).x;
            }
            if (wait) {
                const float w = size(wait).x;
                if (redirect) {
                    // Beside a game clock too, it follows the clock instead of covering it.
                    const float x = clock ? right + 2 * SIDE_GAP : c + SIDE_GAP;
                    at(wait, x);
                    right = x + w;
                } else {
                    // Without a redirect the left side is free, and the wait takes it.
                    at(wait, c - w - SIDE_GAP);
                    left = c - w - SIDE_GAP;
                }
            }
        }
        if (count)
            band += WINDOW_GAP;
        widest = std::max(widest, right - left);
    } else {
        // Otherwise stacked from the top edge downwards: redirect, game clock, party wait.
        FrameRectF margins = {0, 0, width, height};
        FramePoint used = {0, 0};
        for (uint32_t entry : {redirect, clock, wait}) {
            if (!entry)
                continue;
            if (place) {
                FramePlaceInMargins(entry, PLACE_STACKED, &margins, nullptr);
                FrameMarginsInset(WINDOW_GAP, EDGE_UPPER, &margins);
            } else {
                FrameMeasureInMargins(entry, PLACE_STACKED, &margins, &used, nullptr);
                FrameMarginsReserve(WINDOW_GAP, EDGE_UPPER, &margins, &used);
            }
            // Measured in both modes, so band and widest come out the same whether placing or not.
            // Entries 60 and 40 high give a band of 60 + 10 + 40 + 10 = 120.
            const FramePoint s = size(entry);
            band += s.y + WINDOW_GAP;
            widest = std::max(widest, s.x);
        }
    }
    // Centred directly below the band: in a height of 600 with a band of 120, a box 100 high
    // starts at y 380.
    if (boxShown && place)
        FrameSetRect(box, {(width - boxSize.x) / 2, height - band - boxSize.y}, boxSize);
    // A hidden box adds neither width nor height.
    return {widest, band + (boxShown ? boxSize.y : 0)};
}

template <class T> uint32_t GameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Game messages go to the object only while the frame holds one; before creation and after
    // destruction the slot is empty and the message takes the default path.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        // The cast is unchecked, so T must be the class that UiCtlInstanceProc<T> below creates
        // for this frame.
        auto* self = static_cast<T*>(UiCtlInstanceGet(hdr));
        if (self->OnGameMessage(hdr->msgId, arg))
            return 0;
    }
    // Frame messages and game messages the object did not consume end up here, as does the
    // creation of the object itself.
    return UiCtlInstanceProc<T>(hdr, arg, out);
}

} // namespace

uint32_t GmMissionStatusProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return GameProc<GmMissionStatus>(hdr, arg, out);
}

uint32_t GmMissionStatusEntryProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return GameProc<GmMissionEntry>(hdr, arg, out);
}
