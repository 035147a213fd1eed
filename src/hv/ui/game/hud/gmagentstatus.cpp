/*
 * Draws the status of one agent as health and energy bars with an optional name, dot, action
 * button and party flag, and turns clicks into selection messages. The styles decide in OnCreate
 * which children exist, so later code looks each child up by its code and mostly skips absent
 * ones. GmAgentStatusProc offers extended messages to OnMessage first and leaves the others to the
 * control's instance procedure. SetAgent binds an agent or player and rebuilds the state bits,
 * from which highlights, name colour and bars follow. The bars are also recomputed on each tick
 * from the character data through GmAgentStatusComputeBar.
 */
#include "hv/ui/game/hud/gmagentstatus.h"

#include <algorithm>
#include <cmath>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avchardata.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/chat/gmchat.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/core/gmevents.h"
#include "hv/ui/game/doll/gmagentdoll.h"
#include "hv/ui/game/hud/gmagentstatusdot.h"
#include "hv/ui/game/hud/gmcoreaction.h"
#include "hv/ui/game/party/ptapi.h"

namespace {

// The call key is the chat's link key; tests hold it without a keyboard.
uint32_t (*s_callKeyDown)() = GmChatIsLinkKeyDown;

constexpr uint32_t BAR_STYLE = 0x8100;
constexpr uint32_t BAR_STYLE_LARGE = 0x18100;
constexpr uint32_t BAR_STYLE_FAINT = 0x20000;
constexpr int32_t BAR_DEPTH = -1;
constexpr uint32_t CHILD_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t NAME_STYLE_NO_DOT = 0x1100;
constexpr uint32_t NAME_STYLE_FAINT = 0x4000;
constexpr uint32_t NAME_STYLE_INSET = 0x8000;
constexpr uint32_t NAME_OPTION = 0x10;
constexpr uint32_t MOUSE_FLAGS = 17; // buttons and hover
constexpr uint32_t NO_COLOR = 8;     // second colour: none
constexpr uint32_t NO_SKIN = 9;      // colour: none
constexpr uint32_t CLEAR_DISABLED = 2;
constexpr uint32_t PARTY_FLAG_SHOWN = 2;
constexpr uint32_t CALL_KEY_KIND_DEAD = 0;
constexpr uint32_t CALL_KIND_ENERGY = 1;
constexpr uint32_t CALL_KIND_HEALTH = 5;
// Scales the health bar while STAT_FLAG_OVERRIDE is set: full health then fills 0.8 of the bar's
// maximum.
constexpr float HEALTH_OVERRIDE = 0.8f;
constexpr uint32_t STAT_FLAG_OVERRIDE = 0x20;

// The messages of the children.
constexpr uint32_t CHILD_MSG_AGENT = 70;

// Name colours.
constexpr uint32_t COLOR_DISABLED = 0xFF808080;
constexpr uint32_t COLOR_DEAD = 0xFFA0A0A0;
constexpr uint32_t COLOR_VIEW_GONE = 0xFFC0C0C0;
constexpr uint32_t COLOR_TARGETED = 0xFFFFEB46;
constexpr uint32_t COLOR_NAME = 0xFFFFFFFF;

// Party flag icon art.
constexpr uint32_t FLAG_ART = 301080;
constexpr float FLAG_SIZE = 24;

// Layout placements (the margins layout of the frame system).
constexpr uint32_t PLACE_ACTION = 134;
constexpr uint32_t PLACE_ENERGY_ABOVE = 289;
constexpr uint32_t PLACE_BAR = 96;
constexpr uint32_t PLACE_FLAG = 134;
constexpr uint32_t PLACE_DOT = 138;
constexpr uint32_t PLACE_NAME = 2;
constexpr uint32_t PLACE_NAME_INSET = 6;
constexpr uint32_t AGENT_STATUS_EDGE_LEFT = FRAME_MARGINS_LEFT;
constexpr uint32_t AGENT_STATUS_EDGE_RIGHT = FRAME_MARGINS_RIGHT;
// Used both for the offset of the energy bar in OnLayout and for the added height in OnMeasure, so
// the two stay in step.
constexpr float BAR_EXTRA = 12;
constexpr float SMALL_HEIGHT = 22;

// Turns NaN and infinities into 0. Clamping would let NaN through, and converting it to an integer
// afterwards is undefined.
float AgentStatusFinite(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

// One instance per status frame. Messages change m_state, m_agent and m_player, and the Refresh
// methods push the result to the children, so a change to a state bit needs the matching refresh
// after it.
class GmAgentStatus : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnEnable(uint32_t enabled) override {
        FrameSetMouseFlags(m_frameId, enabled ? MOUSE_FLAGS : 0, enabled ? 0 : ~0u);
    }
    void OnMouseDown(const FrameMouseMsg* msg) override;
    // Only the highlights depend on the hover bit; the name colour doesn't, so it is left alone.
    void OnMouseHover(uint32_t hover) override {
        m_state = hover ? m_state | AGENT_STATUS_HOVER : m_state & ~AGENT_STATUS_HOVER;
        RefreshHighlights();
    }
    void OnLayout(const FrameLayoutMsg* msg) override;
    void OnMeasure(const FrameMeasureMsg* msg) override;
    // OnCreate registers the tick just for frames with a bar style, which is what the assertion
    // relies on.
    void OnTick(const FrameTickMsg*) override {
        ASSERTMSG(Styles() & (AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH),
                  "FrameTestStyles(ThisFrame(), (AGENT_STATUS_STYLE_SHOW_ENERGY | "
                  "AGENT_STATUS_STYLE_SHOW_HEALTH))");
        RefreshBars();
    }

    bool OnMessage(uint32_t msgId, const void* arg);

private:
    // The all-ones mask returns the whole style word, read afresh on each call instead of being
    // cached.
    uint32_t Styles() const { return FrameTestStyles(m_frameId, ~0u); }
    void SetAgent(uint32_t agent, uint32_t player);
    void SetEnabled(bool enabled);
    void ApplySelection(uint32_t manualTarget);
    void RefreshHighlights();
    void RefreshNameColor();
    void RefreshBars() {
        RefreshEnergy();
        RefreshHealth();
    }
    void RefreshEnergy();
    void RefreshHealth();
    void SetBar(uint32_t bar, const AvCharStat& stat, uint32_t color, uint32_t second, float scale,
                uint32_t minimum, float override);
    void ClearBar(uint32_t bar, uint32_t color);
    void RebuildPartyFlag();
    void RefreshPartyFlag();

    // AGENT_STATUS_* bits. DISABLED and HOVER belong to the frame and survive a change of agent;
    // the others describe the agent and are worked out again in SetAgent.
    uint32_t m_state = 0;
    uint32_t m_agent = 0;
    // Zero when the frame was bound to an agent directly. Otherwise it takes precedence over
    // m_agent for the name child and for the selection a click sends.
    uint32_t m_player = 0;
    uint32_t m_shown[2] = {}; // the value each bar showed last, health then energy
};

// Creates the children the styles ask for, then binds the agent and registers for events. The
// children come first because SetAgent sends its values to them.
void GmAgentStatus::OnCreate(const FrameCreateMsg* msg) {
    const uint32_t styles = Styles();
    uint32_t barStyle = styles & AGENT_STATUS_STYLE_LARGE ? BAR_STYLE_LARGE : BAR_STYLE;
    if (styles & AGENT_STATUS_STYLE_FAINT)
        barStyle |= BAR_STYLE_FAINT;
    if (styles & AGENT_STATUS_STYLE_ACTION)
        FrameCreate(m_frameId, CHILD_STYLE, GM_AGENT_STATUS_ACTION, GmCoreActionProc, 0, nullptr);
    // Each bar depends on its own style, so a frame may have either one, both or none.
    const struct {
        uint32_t style, code;
    } bars[] = {{AGENT_STATUS_STYLE_SHOW_ENERGY, GM_AGENT_STATUS_ENERGY},
                {AGENT_STATUS_STYLE_SHOW_HEALTH, GM_AGENT_STATUS_HEALTH}};
    for (const auto& bar : bars) {
        if (!(styles & bar.style))
            continue;
        const uint32_t frame =
            FrameCreate(m_frameId, barStyle, bar.code, UiCtlProgressProc, 0, nullptr);
        if (!frame)
            continue;
        // GmAgentStatusComputeBar scales its values to the same maximum, so the two must change
        // together.
        FrameSendMsg(frame, CTL_PROGRESS_MSG_SET_MAX, Value(GM_AGENT_STATUS_BAR_MAX), nullptr);
        FrameSetDepth(frame, BAR_DEPTH);
    }
    // Numeric frames carry their text in the bars and get neither a dot nor a name.
    if (!(styles & AGENT_STATUS_STYLE_NUMERIC)) {
        if (!(styles & AGENT_STATUS_STYLE_NO_DOT))
            FrameCreate(m_frameId, CHILD_STYLE, GM_AGENT_STATUS_DOT, GmAgentStatusDotProc, 0,
                        nullptr);
        uint32_t nameStyle = styles & AGENT_STATUS_STYLE_NO_DOT ? NAME_STYLE_NO_DOT : CHILD_STYLE;
        if (styles & AGENT_STATUS_STYLE_FAINT)
            nameStyle |= NAME_STYLE_FAINT;
        if (styles & AGENT_STATUS_STYLE_FULL_WITHOUT_DATA)
            nameStyle |= NAME_STYLE_INSET;
        const uint32_t name =
            FrameCreate(m_frameId, nameStyle, GM_AGENT_STATUS_NAME, GmAgentNameProc, 0, nullptr);
        if (name)
            FrameSendMsg(name, GM_AGENT_NAME_MSG_OPTION, Value(NAME_OPTION), nullptr);
    }
    // The creation parameter is an agent id; a player can be bound later through
    // GM_AGENT_STATUS_MSG_SET_PLAYER.
    SetAgent(uint32_t(msg->createParam), 0);
    if (styles & (AGENT_STATUS_STYLE_SHOW_ENERGY | AGENT_STATUS_STYLE_SHOW_HEALTH))
        FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
    for (uint32_t event : {AV_MSG_CHAR_VIEW_CREATED, AV_MSG_CHAR_VIEW_REMOVED,
                           AV_MSG_STATUS_CHANGED, AV_MSG_SELECTION_CHANGED})
        FrameRegisterMsg(m_frameId, event);
}

// Binds the frame to an agent, or to a player with the agent that stands for it, and brings every
// child up to date. It also runs when the same agent is set again, which then acts as a full
// refresh apart from the colour reset.
void GmAgentStatus::SetAgent(uint32_t agent, uint32_t player) {
    // Drops the colours of the previous agent; RefreshBars below chooses those for the new one.
    if (agent != m_agent) {
        for (uint32_t code : {GM_AGENT_STATUS_HEALTH, GM_AGENT_STATUS_ENERGY}) {
            if (uint32_t bar = Child(code)) {
                FrameSendMsg(bar, UI_PROGRESS_STAT_MSG_SET_COLOR_ID, Value(NO_COLOR), nullptr);
                FrameSendMsg(bar, UI_PROGRESS_STAT_MSG_SET_SKIN, Value(NO_SKIN), nullptr);
            }
        }
    }
    m_agent = agent;
    m_player = player;
    // Keeps the two bits that belong to the frame; the lines below derive the others from the new
    // agent.
    m_state &= AGENT_STATUS_DISABLED | AGENT_STATUS_HOVER;
    if (AvCharHasData(agent) && (AvCharGetStatus(agent) & CHAR_STATUS_DEAD))
        m_state |= AGENT_STATUS_DEAD;
    // Zero means no manual target, so an empty frame must not count as targeted.
    if (agent && agent == AvGetManualTarget())
        m_state |= AGENT_STATUS_TARGETED;
    if ((Styles() & AGENT_STATUS_STYLE_WATCH_VIEW) && !AvValidate(agent))
        m_state |= AGENT_STATUS_VIEW_GONE;
    RefreshHighlights();
    RefreshNameColor();
    if (uint32_t action = Child(GM_AGENT_STATUS_ACTION))
        FrameSendMsg(action, CHILD_MSG_AGENT, Value(agent), nullptr);
    // The message tells the name child which kind of id it receives: the player id if there is
    // one, otherwise the agent id.
    if (uint32_t name = Child(GM_AGENT_STATUS_NAME))
        FrameSendMsg(name, player ? GM_AGENT_NAME_MSG_PLAYER : GM_AGENT_NAME_MSG_AGENT,
                     Value(player ? player : agent), nullptr);
    if (uint32_t dot = Child(GM_AGENT_STATUS_DOT)) {
        FrameSendMsg(dot, CHILD_MSG_AGENT, Value(agent), nullptr);
        FrameShow(dot, !(m_state & AGENT_STATUS_DISABLED));
    }
    if (player)
        RebuildPartyFlag();
    FrameSetMouseFlags(m_frameId, MOUSE_FLAGS, 0);
    // The targeted bit normally agrees with the manual target by now, so what this call adds is
    // the outpost notification for a targeted agent.
    ApplySelection(AvGetManualTarget());
    RefreshBars();
    // Whether the dot is shown and whether the name is inset can both differ for the new agent,
    // and OnLayout reads both.
    FrameInvalidateLayout(m_frameId);
}

// Greys the frame out or brings it back. The bars empty while disabled, because the two bar
// refreshes test that bit before they look at any data.
void GmAgentStatus::SetEnabled(bool enabled) {
    m_state = enabled ? m_state & ~AGENT_STATUS_DISABLED : m_state | AGENT_STATUS_DISABLED;
    if (uint32_t dot = Child(GM_AGENT_STATUS_DOT))
        FrameShow(dot, enabled);
    if (uint32_t name = Child(GM_AGENT_STATUS_NAME))
        FrameSendMsg(name, GM_AGENT_NAME_MSG_ENABLE, Value(enabled), nullptr);
    // In an outpost a disabled frame keeps its mouse input, so it can still be clicked there.
    if (enabled || MissionCliGetMap() == MISSION_MAP_OUTPOST)
        FrameSetMouseFlags(m_frameId, MOUSE_FLAGS, 0);
    else
        FrameSetMouseFlags(m_frameId, 0, ~0u);
    RefreshBars();
    RefreshNameColor();
}

// Takes over a change of the manual target. In an outpost losing the target is ignored, so the
// mark stays until SetAgent or GM_AGENT_STATUS_MSG_SET_TARGETED removes it.
void GmAgentStatus::ApplySelection(uint32_t manualTarget) {
    const bool targeted = m_agent && m_agent == manualTarget;
    const bool outpost = MissionCliGetMap() == MISSION_MAP_OUTPOST;
    if (!targeted && outpost)
        return;
    const bool was = m_state & AGENT_STATUS_TARGETED;
    m_state = targeted ? m_state | AGENT_STATUS_TARGETED : m_state & ~AGENT_STATUS_TARGETED;
    // Refreshes only when the bit flips, as selection messages also arrive for changes between
    // other agents.
    if (was != targeted) {
        RefreshHighlights();
        RefreshNameColor();
    }
    // Sent even if the agent was already marked, so selecting it again still reaches the parent.
    if (targeted && outpost)
        FrameNotify(m_frameId, GM_AGENT_STATUS_NOTIFY_SELECTED, 1, 0);
}

// Passes hover and targeted to the bars as two separate states; both bars get the same pair, so
// they light up together.
void GmAgentStatus::RefreshHighlights() {
    if (!(Styles() & AGENT_STATUS_STYLE_HIGHLIGHT))
        return;
    for (uint32_t code : {GM_AGENT_STATUS_HEALTH, GM_AGENT_STATUS_ENERGY}) {
        if (uint32_t bar = Child(code)) {
            FrameSendMsg(bar, UI_PROGRESS_STAT_MSG_SET_STATE0,
                         Value((m_state & AGENT_STATUS_HOVER) != 0), nullptr);
            FrameSendMsg(bar, UI_PROGRESS_STAT_MSG_SET_STATE1,
                         Value((m_state & AGENT_STATUS_TARGETED) != 0), nullptr);
        }
    }
}

void GmAgentStatus::RefreshNameColor() {
    if (uint32_t name = Child(GM_AGENT_STATUS_NAME)) {
        const uint32_t color = GmAgentStatusNameColor(m_state, Styles());
        // The colour goes by address and is a local, so the name child has to read it before the
        // send returns.
        FrameSendMsg(name, GM_AGENT_NAME_MSG_COLOR, &color, nullptr);
    }
}

// Chooses between three cases in a fixed order: disabled clears the bar, character data fills it,
// and missing data clears it with another colour.
void GmAgentStatus::RefreshEnergy() {
    if (!(Styles() & AGENT_STATUS_STYLE_SHOW_ENERGY))
        return;
    ASSERTMSG(Child(GM_AGENT_STATUS_ENERGY), "energyFrame");
    if (m_state & AGENT_STATUS_DISABLED) {
        ClearBar(GM_AGENT_STATUS_ENERGY, CLEAR_DISABLED);
    } else if (AvCharHasData(m_agent)) {
        AvCharStat stat = {};
        AvCharGetEnergy(m_agent, &stat);
        // Energy has no minimum and may read 0. The scale of 0.33 turns a rate of one point into
        // three marks: 1 / 0.33 is 3.03, rounded to 3.
        SetBar(GM_AGENT_STATUS_ENERGY, stat, 3, NO_COLOR, 0.33f, 0, 0);
    } else {
        ClearBar(GM_AGENT_STATUS_ENERGY, NO_COLOR);
    }
}

// Follows the same order as RefreshEnergy, but adds colours taken from the status bits and a case
// that fills the bar without data.
void GmAgentStatus::RefreshHealth() {
    const uint32_t styles = Styles();
    if (!(styles & AGENT_STATUS_STYLE_SHOW_HEALTH))
        return;
    ASSERTMSG(Child(GM_AGENT_STATUS_HEALTH), "healthFrame");
    if (m_state & AGENT_STATUS_DISABLED) {
        ClearBar(GM_AGENT_STATUS_HEALTH, CLEAR_DISABLED);
    } else if (AvCharHasData(m_agent)) {
        AvCharStat stat = {};
        AvCharGetHealth(m_agent, &stat);
        uint32_t color = 5, second = NO_COLOR;
        // With the allegiance style the team colour goes into the second colour and the status
        // bits are not consulted. Without it the first matching bit wins: a status of 0x41 gives
        // 7, not 0.
        if (styles & AGENT_STATUS_STYLE_ALLEGIANCE)
            second = AvValidate(m_agent) ? AvCharGetTeamColor(m_agent) : 7;
        else if (stat.status & 0x40)
            color = 7;
        else if (stat.status & 0x1)
            color = 0;
        else if (stat.status & 0x400)
            color = 1;
        const float override = stat.status & STAT_FLAG_OVERRIDE ? HEALTH_OVERRIDE : 0;
        // The minimum of 1 keeps a living agent from reading 0: 0.4 points show as 1. The scale of
        // 2 gives one mark for every two points of rate.
        SetBar(GM_AGENT_STATUS_HEALTH, stat, color, second, 2, 1, override);
    } else if (styles & AGENT_STATUS_STYLE_FULL_WITHOUT_DATA) {
        // A fixed stat takes the place of the missing data and goes through the same path as a
        // real one, instead of leaving the bar empty.
        SetBar(GM_AGENT_STATUS_HEALTH, {1, 1, 0, 1, 0}, 5, NO_COLOR, 2, 1, 0);
    } else {
        ClearBar(GM_AGENT_STATUS_HEALTH, NO_COLOR);
    }
}

// Sends one computed stat to a bar. Of the two colours, second goes out as the colour id and color
// as the skin.
void GmAgentStatus::SetBar(uint32_t code, const AvCharStat& stat, uint32_t color, uint32_t second,
                           float scale, uint32_t minimum, float override) {
    const uint32_t bar = Child(code);
    ASSERTMSG(bar, "progressFrame");
    const GmAgentStatusBar values = GmAgentStatusComputeBar(
        stat, Styles() & AGENT_STATUS_STYLE_NUMERIC, scale, minimum, override);
    // Slot 1 is energy and slot 0 is health. It is a reference, so the assignment at the end
    // updates the member.
    uint32_t& shown = m_shown[code == GM_AGENT_STATUS_ENERGY];
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_VALUE, Value(values.value), nullptr);
    const char16_t* text = values.hasNumber
                               ? TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, values.number, 0)
                               : nullptr;
    // Without a number the text is null, which takes the place of whatever the bar had before.
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_TEXT, text, nullptr);
    // The stat bar takes the value shown before this one; the low maximum only caps the fill.
    FrameSendMsg(bar, UI_PROGRESS_STAT_MSG_SET_PREVIOUS, Value(shown), nullptr);
    FrameSendMsg(bar, UI_PROGRESS_STAT_MSG_SET_ARROWS, Value(uint32_t(values.marks)), nullptr);
    FrameSendMsg(bar, UI_PROGRESS_STAT_MSG_SET_COLOR_ID, Value(second), nullptr);
    FrameSendMsg(bar, UI_PROGRESS_STAT_MSG_SET_SKIN, Value(color), nullptr);
    // Must come after the previous value was sent. When a bar falls from 100 to 80 it receives 80
    // with 100 as previous, and on the next refresh 80 with 80.
    shown = values.value;
}

// Empties a bar with the same messages as SetBar. The last value still goes out as the previous
// one, and a second clear in a row then sends 0 for it.
void GmAgentStatus::ClearBar(uint32_t code, uint32_t color) {
    const uint32_t bar = Child(code);
    ASSERTMSG(bar, "progressFrame");
    uint32_t& shown = m_shown[code == GM_AGENT_STATUS_ENERGY];
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_VALUE, Value(0), nullptr);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_TEXT, nullptr, nullptr);
    FrameSendMsg(bar, UI_PROGRESS_STAT_MSG_SET_PREVIOUS, Value(shown), nullptr);
    FrameSendMsg(bar, UI_PROGRESS_STAT_MSG_SET_ARROWS, Value(0), nullptr);
    FrameSendMsg(bar, UI_PROGRESS_STAT_MSG_SET_SKIN, Value(color), nullptr);
    FrameSendMsg(bar, UI_PROGRESS_STAT_MSG_SET_COLOR_ID, Value(NO_COLOR), nullptr);
    shown = 0;
}

// Destroys the old icon first, so there is never a second child with the same code. A new one is
// made only in an outpost, for another member of the own party, and not while observing.
void GmAgentStatus::RebuildPartyFlag() {
    if (uint32_t icon = Child(GM_AGENT_STATUS_PARTY_FLAG))
        FrameDestroy(icon);
    const uint32_t party = PartyCliGetOwnPartyId();
    const bool wanted = m_player && PartyCliFindPlayer(party, m_player, nullptr) &&
                        m_player != MissionCliGetPlayerId() &&
                        MissionCliGetMap() == MISSION_MAP_OUTPOST && !MissionCliIsObserver();
    if (!wanted) {
        // Without an icon the toggle event has nothing to update.
        FrameUnregisterMsg(m_frameId, UI_MSG_PARTY_PLAYER_TOGGLE);
        return;
    }
    const uint32_t icon = FrameCreate(m_frameId, 0, GM_AGENT_STATUS_PARTY_FLAG,
                                      GmAgentStatusPartyFlagProc, 0, nullptr);
    // Places the icon at depth 1, whereas the bars sit at BAR_DEPTH, which is -1.
    if (icon)
        FrameSetDepth(icon, 1);
    FrameRegisterMsg(m_frameId, UI_MSG_PARTY_PLAYER_TOGGLE);
    // Sets the visibility of the new icon from the player's current flags, without waiting for the
    // first toggle event.
    RefreshPartyFlag();
}

// Looks the player up again on every call, because the index may have changed since. A player no
// longer in the party gives a null entry, and the icon is hidden.
void GmAgentStatus::RefreshPartyFlag() {
    const uint32_t icon = Child(GM_AGENT_STATUS_PARTY_FLAG);
    if (!icon)
        return;
    const uint32_t party = PartyCliGetOwnPartyId();
    uint32_t index = 0;
    const PartyCliPlayer* entry =
        PartyCliFindPlayer(party, m_player, &index) ? PartyCliGetPlayer(party, index) : nullptr;
    FrameShow(icon, entry && (entry->flags & PARTY_FLAG_SHOWN));
    FrameInvalidate(icon);
}

// Handles button 0 alone. It sends a call first if the call key is held, then broadcasts the
// selection, and in an outpost tells the parent.
void GmAgentStatus::OnMouseDown(const FrameMouseMsg* msg) {
    if (msg->button != 0)
        return;
    const uint32_t styles = Styles();
    const bool numeric = styles & AGENT_STATUS_STYLE_NUMERIC;
    UiMsgGameSelect select = {};
    // Numeric frames keep FLAG_NO_INTERACT on a double click as well; on the others a double click
    // drops it.
    if (numeric)
        select.flags = UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_NO_INTERACT |
                       (msg->doubleClick ? uint32_t(UiMsgGameSelect::FLAG_DBL_CLICK) : 0u);
    else
        select.flags = msg->doubleClick
                           ? UiMsgGameSelect::FLAG_DBL_CLICK | UiMsgGameSelect::FLAG_DUE_TO_CLICK
                           : UiMsgGameSelect::FLAG_DUE_TO_CLICK | UiMsgGameSelect::FLAG_NO_INTERACT;
    const bool health = styles & AGENT_STATUS_STYLE_SHOW_HEALTH;
    const bool energy = styles & AGENT_STATUS_STYLE_SHOW_ENERGY;
    // Calls need a numeric bar, a player who isn't observing and data for the agent. A dead agent
    // gets one call of its own kind; a living one gets a call for each bar style the frame has,
    // health before energy.
    if (numeric && (health || energy) && s_callKeyDown() && !MissionCliIsObserver() &&
        AvCharHasData(m_agent)) {
        if (m_state & AGENT_STATUS_DEAD) {
            CharCliSendTargetAction(CALL_KEY_KIND_DEAD, m_agent);
        } else {
            if (health)
                CharCliSendTargetAction(CALL_KIND_HEALTH, m_agent);
            if (energy)
                CharCliSendTargetAction(CALL_KIND_ENERGY, m_agent);
        }
    }
    // The broadcast may run code that destroys this frame and the object with it. The id is
    // therefore copied beforehand, and no member is touched afterwards.
    const uint32_t frame = m_frameId;
    // The id and the message are chosen by the same test, so a player id goes out with the party
    // message and an agent id with the agent one.
    select.id = m_player ? m_player : m_agent;
    FrameBroadcastMsg(m_player ? PT_MSG_GAME_SELECT : GM_MSG_SELECT_AGENT, &select, nullptr);
    if (FrameIsValid(frame) && MissionCliGetMap() == MISSION_MAP_OUTPOST)
        FrameNotify(frame, GM_AGENT_STATUS_NOTIFY_SELECTED, 1, 0);
}

// Places the children from the outside in. The rectangle m shrinks after some steps, so the order
// of the steps decides how much room each child gets.
void GmAgentStatus::OnLayout(const FrameLayoutMsg* msg) {
    if (msg->clientWidth == 0 || msg->clientHeight == 0)
        return;
    FrameRectF m = {0, 0, msg->clientWidth, msg->clientHeight};
    // Skips absent children, and captures m by reference so that each call sees the insets made
    // before it.
    auto place = [&m](uint32_t child, uint32_t flags, FrameMarginsParams params) {
        if (child)
            FramePlaceInMargins(child, flags, &m, &params);
    };
    if (Styles() & AGENT_STATUS_STYLE_ACTION) {
        place(Child(GM_AGENT_STATUS_ACTION), PLACE_ACTION, {});
        FrameMarginsInset(3, AGENT_STATUS_EDGE_LEFT, &m);
    }
    const uint32_t health = Child(GM_AGENT_STATUS_HEALTH);
    // With a health bar present the energy bar gets its own placement and BAR_EXTRA; alone it
    // takes the place of the health bar.
    if (uint32_t energy = Child(GM_AGENT_STATUS_ENERGY))
        place(energy, health ? PLACE_ENERGY_ABOVE : PLACE_BAR,
              health ? FrameMarginsParams{8, 0, BAR_EXTRA, 0, 0, 0, 0} : FrameMarginsParams{});
    place(health, PLACE_BAR, {});
    // These insets come after the bars, which keep the full width, and apply only to the flag, dot
    // and name.
    FrameMarginsInset(3, AGENT_STATUS_EDGE_LEFT, &m);
    FrameMarginsInset(4, AGENT_STATUS_EDGE_RIGHT, &m);
    place(Child(GM_AGENT_STATUS_PARTY_FLAG), PLACE_FLAG, {});
    const uint32_t dot = Child(GM_AGENT_STATUS_DOT);
    // A hidden dot takes no room, so the name can extend to the right edge.
    if (dot && FrameIsShown(dot)) {
        place(dot, PLACE_DOT, {});
        FrameMarginsInset(4, AGENT_STATUS_EDGE_RIGHT, &m);
    }
    if (uint32_t name = Child(GM_AGENT_STATUS_NAME)) {
        // The name is set in by 2 for character agents, and also under the style that fills the
        // bar without data, where there may be no view to ask for its type.
        const bool inset = (Styles() & AGENT_STATUS_STYLE_FULL_WITHOUT_DATA) ||
                           (AvValidate(m_agent) && AvGetType(m_agent) == VIEW_KIND_CHAR);
        if (inset)
            FrameMarginsInset(2, AGENT_STATUS_EDGE_LEFT, &m);
        place(name, inset ? PLACE_NAME_INSET : PLACE_NAME, {});
    }
}

// Small frames take the offered width and a height of 22. Large ones run along the longer side and
// take 8 percent of it as thickness: 200 by 100 gives 200 by 16.
void GmAgentStatus::OnMeasure(const FrameMeasureMsg* msg) {
    const uint32_t styles = Styles();
    FramePoint size = {msg->availWidth, SMALL_HEIGHT};
    if (styles & AGENT_STATUS_STYLE_LARGE) {
        // The lower limit of 4 is applied last, so it wins even when less room is available.
        if (msg->availWidth >= msg->availHeight)
            size = {msg->availWidth,
                    std::max(std::min(0.08f * msg->availWidth, msg->availHeight), 4.0f)};
        else
            size = {std::max(std::min(0.08f * msg->availHeight, msg->availWidth), 4.0f),
                    msg->availHeight};
    }
    // Room for the second bar: a small frame with both bars is 22 + 12 = 34 high.
    if ((styles & AGENT_STATUS_STYLE_SHOW_ENERGY) && (styles & AGENT_STATUS_STYLE_SHOW_HEALTH))
        size.y += BAR_EXTRA;
    *msg->desired = size;
}

// Returns true for messages it handled, even if nothing changed, and false to let the instance
// procedure have them. Depending on the message, arg is a plain value packed into the pointer or
// the address of event data.
bool GmAgentStatus::OnMessage(uint32_t msgId, const void* arg) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(arg);
    switch (msgId) {
    case GM_AGENT_STATUS_MSG_SET_AGENT:
        SetAgent(uint32_t(value), 0);
        return true;
    case GM_AGENT_STATUS_MSG_ENABLE:
        SetEnabled(value != 0);
        return true;
    case GM_AGENT_STATUS_MSG_SET_PLAYER:
        SetAgent(CharCliPlayerGetAgentId(uint32_t(value)), uint32_t(value));
        return true;
    // Sets the mark without comparing agents or notifying the parent; a later selection change can
    // overwrite it.
    case GM_AGENT_STATUS_MSG_SET_TARGETED:
        m_state = value ? m_state | AGENT_STATUS_TARGETED : m_state & ~AGENT_STATUS_TARGETED;
        RefreshHighlights();
        RefreshNameColor();
        return true;
    case GM_AGENT_STATUS_MSG_NAME_A:
    case GM_AGENT_STATUS_MSG_NAME_B:
        // Forwards the message under the next higher id, so the name child's ids must stay one
        // above these two.
        if (uint32_t name = Child(GM_AGENT_STATUS_NAME))
            FrameSendMsg(name, msgId + 1, arg, nullptr);
        return true;
    case AV_MSG_CHAR_VIEW_CREATED:
    case AV_MSG_CHAR_VIEW_REMOVED:
        // The event goes out for every agent, so others are filtered out here; frames without the
        // watch style never show a missing view.
        if (uint32_t(value) == m_agent && (Styles() & AGENT_STATUS_STYLE_WATCH_VIEW)) {
            m_state = msgId == AV_MSG_CHAR_VIEW_REMOVED ? m_state | AGENT_STATUS_VIEW_GONE
                                                        : m_state & ~AGENT_STATUS_VIEW_GONE;
            RefreshNameColor();
        }
        return true;
    case AV_MSG_STATUS_CHANGED: {
        const auto* words = static_cast<const uint32_t*>(arg);
        // Acts only on this agent and when words[2] contains the dead bit. Whether the agent is
        // dead is then read from the character, not from the event.
        if (words && m_agent && words[0] == m_agent && (words[2] & CHAR_STATUS_DEAD)) {
            const bool dead = AvCharGetStatus(m_agent) & CHAR_STATUS_DEAD;
            m_state = dead ? m_state | AGENT_STATUS_DEAD : m_state & ~AGENT_STATUS_DEAD;
            RefreshNameColor();
        }
        return true;
    }
    case AV_MSG_SELECTION_CHANGED:
        // The fifth word carries the manual target, which is all that ApplySelection needs.
        if (const auto* words = static_cast<const uint32_t*>(arg))
            ApplySelection(words[4]);
        return true;
    case UI_MSG_PARTY_PLAYER_TOGGLE: {
        const auto* event = static_cast<const PartyCliEntryEvent*>(arg);
        const auto* entry = event ? static_cast<const PartyCliPlayer*>(event->entry) : nullptr;
        // Compares player ids, since a frame bound directly to an agent has no player and no flag
        // to refresh.
        if (entry && m_player && entry->playerId == m_player)
            RefreshPartyFlag();
        return true;
    }
    default:
        return false;
    }
}

// The party flag icon.
HFrameImageList s_agentStatusImageList = nullptr;

} // namespace

// Offers extended messages to the instance, provided one exists already. The tick is left out
// because the instance procedure delivers it to OnTick, and unhandled messages fall through to it
// too.
uint32_t GmAgentStatusProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId != FRAME_MSG_TICK && hdr->param && *hdr->param) {
        auto* status = static_cast<GmAgentStatus*>(UiCtlInstanceGet(hdr));
        if (status->OnMessage(hdr->msgId, arg))
            return 0;
    }
    return UiCtlInstanceProc<GmAgentStatus>(hdr, arg, out);
}

// Draws the party flag icon. The image list is shared by all icons and lives from class start to
// class shutdown; most messages also go on to the default procedure.
uint32_t GmAgentStatusPartyFlagProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START: {
        ASSERTMSG(!s_agentStatusImageList, "!s_imageList");
        s_agentStatusImageList = UiCtlImageListLoad(2, 7, 18, {32, 32}, {128, 32}, FLAG_ART, 3);
        break;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(s_agentStatusImageList);
        // Reset so that painting finds no closed list and the assertion holds if the class starts
        // again.
        s_agentStatusImageList = nullptr;
        break;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        if ((paint->layers & 1) && s_agentStatusImageList)
            FrameAddImage(hdr->frameId, &paint->client, s_agentStatusImageList, 1, 0, nullptr);
        break;
    }
    // The size is final, so the message doesn't go on to the default procedure.
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {FLAG_SIZE, FLAG_SIZE};
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// Turns a stat into bar units, a number and rate marks without touching a frame. Every float
// passes AgentStatusFinite first, so broken input counts as 0.
GmAgentStatusBar GmAgentStatusComputeBar(const AvCharStat& stat, bool numeric, float scale,
                                         uint32_t minimum, float override) {
    GmAgentStatusBar bar = {};
    const float fill = std::clamp(AgentStatusFinite(stat.fill), 0.0f, 1.0f);
    const float lowMax = std::clamp(AgentStatusFinite(stat.raw), 0.0f, 1.0f);
    const float rate = AgentStatusFinite(stat.rate);
    // The lower maximum caps the fill: a fill of 0.75 with a raw of 0.5 shows 0.5.
    const float shown = std::min(fill, lowMax);
    if (numeric) {
        bar.hasNumber = true;
        // The cast truncates, so the added 0.001 rescues products just below a whole number:
        // 239.9995 gives 240. A dead agent reads 0 despite the minimum.
        bar.number = stat.status & CHAR_STATUS_DEAD
                         ? 0
                         : uint32_t(std::max(float(minimum), shown * float(stat.count)) + 0.001f);
        // Signed, so a falling stat gives negative marks: a rate of -0.02 with a count of 100 and
        // a scale of 2 gives -1.
        bar.marks = int32_t(std::lround(rate * float(stat.count) / scale));
    }
    // Rounding keeps the order of its inputs, and shown never exceeds lowMax, so the assertion
    // holds.
    if (override <= 0) {
        bar.value = uint32_t(std::lround(shown * GM_AGENT_STATUS_BAR_MAX));
        bar.lowMax = uint32_t(std::lround(lowMax * GM_AGENT_STATUS_BAR_MAX));
        ASSERTMSG(bar.value <= bar.lowMax, "progressCurr <= progressLowMax");
    } else {
        // The override scales the whole bar: half health at 0.8 fills 0.4 of the maximum. Here the
        // low maximum is the override's share alone.
        bar.value = uint32_t(shown * override * GM_AGENT_STATUS_BAR_MAX);
        bar.lowMax = uint32_t(override * GM_AGENT_STATUS_BAR_MAX);
    }
    return bar;
}

// The first matching state wins, so a dead target keeps the dead colour instead of the target
// colour. Being targeted changes the name only with the highlight style.
uint32_t GmAgentStatusNameColor(uint32_t state, uint32_t styles) {
    if (state & AGENT_STATUS_DISABLED)
        return COLOR_DISABLED;
    if (state & AGENT_STATUS_DEAD)
        return COLOR_DEAD;
    if (state & AGENT_STATUS_VIEW_GONE)
        return COLOR_VIEW_GONE;
    if ((state & AGENT_STATUS_TARGETED) && (styles & AGENT_STATUS_STYLE_HIGHLIGHT))
        return COLOR_TARGETED;
    return COLOR_NAME;
}

// Replaces the key test for all status frames at once; null restores the chat's link key, which a
// test should do when it ends.
void GmAgentStatusSetCallKeyForTest(uint32_t (*isDown)()) {
    s_callKeyDown = isDown ? isDown : GmChatIsLinkKeyDown;
}
