/*
 * Turns broadcast skill-use events into a two-level tree of frames. SkillMonitor makes one
 * AgentMonitor per agent at that agent's first started or instant use, and each AgentMonitor then
 * hears the later events itself and adds progress controls for them. The child codes are the
 * lookup tables: an agent id or entry number added to a range's start finds the frame, so no
 * separate map is kept. Selection changes only opacity and depth, so monitors of unselected agents
 * keep following their events.
 */
#include "hv/ui/game/skill/gmskmonitor.h"

#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/frame/frint.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/const/constskill.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/chat/gmchat.h"
#include "hv/ui/game/controls/gmctlskprogress.h"
#include "hv/ui/game/core/gmabsent.h"
#include "hv/ui/game/core/gmhelpguide.h"

namespace {

constexpr uint32_t AGENT_MONITOR_STYLE = FRAME_STYLE_FILL;
constexpr uint32_t ENTRY_STYLE = FRAME_STYLE_PARENT_LAYOUT;
constexpr uint32_t SK_MONITOR_FADE_IN_FLAGS = 4, SK_MONITOR_FADE_OUT_FLAGS = 1;
constexpr float ENTRY_FADE_IN = 0.1f, ENTRY_FADE_OUT = 1;
// Works out at 0xFFFFFF, one past the largest usable id: 0xFFFFFE gives code 0x1FFFFFE, the last
// below CHILD_MONITOR_TERM.
constexpr uint32_t AGENTS = CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST;
constexpr uint32_t SELECTION_MANUAL_WORD = 4;

// Reads a record as 32-bit words. A null record reads as 0, but the length is not checked, so the
// index must lie inside the record the event carries.
uint32_t SkMonitorWord(const void* arg, uint32_t index) {
    return arg ? static_cast<const uint32_t*>(arg)[index] : 0;
}

// Agent ids of the events come from the server's records: 0 and ids past the codes are dropped.
bool ServerAgent(uint32_t agent) {
    if (agent && agent < AGENTS)
        return true;
    LogMsgOnceA(2, __FILE__, __LINE__, "Skill monitor: agent %u: ignored.", agent);
    return false;
}

bool SkMonitorServerSkill(uint32_t skill) {
    if (skill && skill < SKILLS)
        return true;
    LogMsgOnceA(2, __FILE__, __LINE__, "Skill monitor: skill %u: ignored.", skill);
    return false;
}

// Both ranges exclude their term, so 0x1FFFFFF, between the instant and the timed codes, is no
// entry.
bool IsEntry(uint32_t code) {
    return (code >= CHILD_FAST_BOOST_FIRST && code < CHILD_FAST_BOOST_TERM) ||
           (code >= CHILD_WARMUP_FIRST && code < CHILD_WARMUP_TERM);
}

// ---- Per-agent monitor --------------------------------------------------------------------

class AgentMonitor : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        m_agent = msg ? uint32_t(msg->createParam) : 0;
        ASSERTMSG(m_agent, "m_agentId");
        // Registered here, the monitor hears broadcasts directly and not through its parent;
        // OnEvent picks out its own agent's.
        for (uint32_t id : {GM_SKILL_EVENT_INTERRUPTED, GM_SKILL_EVENT_INSTANT,
                            GM_SKILL_EVENT_COMPLETED, GM_SKILL_EVENT_STARTED})
            FrameRegisterMsg(m_frameId, id);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (!msg || msg->notifyId != GM_CTL_SKILL_PROGRESS_NOTIFY_PRESSED ||
            !IsEntry(msg->childCode))
            return;
        const auto* mouse = reinterpret_cast<const FrameMouseMsg*>(msg->param1);
        if (!mouse || mouse->button != 0 || !GmChatIsLinkKeyDown())
            return;
        // The pressed control holds the skill, so it is asked; the monitor keeps no list of skills
        // by entry.
        uint32_t skill = 0;
        FrameSendMsg(msg->frameId, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL, nullptr, &skill);
        CharCliSendSkillAction(m_agent, skill);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        if (!msg)
            return;
        const float w = msg->clientWidth, h = msg->clientHeight, m = std::min(w, h);
        for (Frame* child : FrameLookup(m_frameId)->children) {
            const uint32_t code = child->childCode;
            ASSERTMSG(IsEntry(code), "an entry");
            // With IsEntry already asserted, one comparison is enough to tell the timed range from
            // the instant one.
            const bool timed = code >= CHILD_WARMUP_FIRST;
            // Both kinds keep the full client size and only the origin differs: in a 200 by 40
            // client m is 40, so instant entries start at (20, -20).
            FrameSetRect(child->id, timed ? FramePoint{0, 0} : FramePoint{m / 2, -m / 2}, {w, h});
        }
    }
    // The timer's code is the child code of the entry it was set for, which is how the entry is
    // found again.
    void OnTimer(const FrameMsgTimer* msg) override {
        if (!msg)
            return;
        ASSERTMSG(IsEntry(msg->code), "((CHILD_FAST_BOOST_FIRST <= childCode) && (childCode < "
                                      "CHILD_FAST_BOOST_TERM)) || ((CHILD_WARMUP_FIRST <= "
                                      "childCode) && (childCode < CHILD_WARMUP_TERM))");
        // An entry whose code came round again was replaced: its timer found nothing.
        if (const uint32_t entry = FrameGetChild(m_frameId, msg->code))
            FrameFade(entry, 1, 0, ENTRY_FADE_OUT, SK_MONITOR_FADE_OUT_FLAGS);
    }
    void OnEvent(uint32_t msgId, const void* arg) {
        if (!arg || SkMonitorWord(arg, 0) != m_agent)
            return;
        const uint32_t skill = SkMonitorWord(arg, 1);
        switch (msgId) {
        case GM_SKILL_EVENT_STARTED:
            if (!SkMonitorServerSkill(skill))
                return;
            // m_nextTimed still names the running entry until an end event moves it on. A start
            // that finds a frame there steps to the next code, so a use whose end was not heard
            // keeps its entry: 0x2000000 stays and the new one takes 0x2000001.
            if (FrameGetChild(m_frameId, m_nextTimed))
                m_nextTimed =
                    GmSkillMonitorNextCode(m_nextTimed, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM);
            Add(m_nextTimed, skill, static_cast<const float*>(arg)[2]);
            break;
        case GM_SKILL_EVENT_INSTANT: {
            if (!SkMonitorServerSkill(skill))
                return;
            // No later event refers back to an instant entry, so its code is used up at once.
            const uint32_t code = m_nextInstant;
            m_nextInstant = GmSkillMonitorNextCode(m_nextInstant, CHILD_FAST_BOOST_FIRST,
                                                   CHILD_FAST_BOOST_TERM);
            Add(code, skill, 0);
            break;
        }
        case GM_SKILL_EVENT_INTERRUPTED:
        case GM_SKILL_EVENT_COMPLETED:
            // An end event applies to the entry at m_nextTimed, whatever skill it names. Moving on
            // afterwards means a second end event finds no frame and changes nothing, while the
            // ended entry lingers under its old code.
            if (const uint32_t entry = FrameGetChild(m_frameId, m_nextTimed)) {
                FrameSendMsg(entry,
                             msgId == GM_SKILL_EVENT_INTERRUPTED
                                 ? GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT
                                 : GM_CTL_SKILL_PROGRESS_MSG_SUCCEED,
                             nullptr, nullptr);
                m_nextTimed =
                    GmSkillMonitorNextCode(m_nextTimed, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM);
            }
            break;
        default:
            return;
        }
        // The end events reach this point without the skill check above, so the range is tested
        // again before the help guide gets the skill.
        if (m_agent == AvGetTarget() && skill && skill < SKILLS)
            HelpGuideAddSkill(skill);
    }

private:
    // Puts a new entry under the given code. After a wrap the code may still belong to an old
    // entry, which is destroyed first so that the code names one frame only.
    void Add(uint32_t code, uint32_t skill, float seconds) {
        if (const uint32_t old = FrameGetChild(m_frameId, code))
            FrameDestroy(old);
        const uint32_t entry =
            FrameCreate(m_frameId, ENTRY_STYLE, code, GmCtlSkillProgressProc, 0, nullptr);
        if (!entry)
            return;
        FrameSendMsg(entry, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL, Value(skill), nullptr);
        // Zero seconds marks an instant use: no bar is started and the control is put straight
        // into its full state.
        if (seconds != 0)
            FrameSendMsg(entry, GM_CTL_SKILL_PROGRESS_MSG_START, &seconds, nullptr);
        else
            FrameSendMsg(entry, GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT_FULL, nullptr, nullptr);
        FrameFade(entry, 0, 1, ENTRY_FADE_IN, SK_MONITOR_FADE_IN_FLAGS);
        // The timer belongs to this monitor, not to the entry, and runs from the start of the use:
        // 1 second of activation gives 6 seconds, an instant use 5. A negative duration counts as
        // 0 here.
        FrameSetTimer(m_frameId, code, std::max(0.0f, seconds) + GM_SKILL_MONITOR_LINGER);
        FrameSetDepth(entry, int32_t(m_nextDepth++));
        FrameInvalidateLayout(m_frameId);
    }

    uint32_t m_agent = 0;
    // The running timed entry's code, or the code the next one will take.
    uint32_t m_nextTimed = CHILD_WARMUP_FIRST;
    uint32_t m_nextInstant = CHILD_FAST_BOOST_FIRST;
    uint32_t m_nextDepth = 0;
};

// ---- The monitor --------------------------------------------------------------------------

class SkillMonitor : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        // Registration brings only later changes, so the selection at creation is read directly.
        m_selected = AvGetManualTarget();
        FrameSetMouseFlags(m_frameId, 0, ~0u);
        // Only the two events that can create a monitor are needed here; completed and interrupted
        // uses concern entries that an agent monitor already has.
        for (uint32_t id : {AV_MSG_CHAR_VIEW_REMOVED, AV_MSG_SELECTION_CHANGED,
                            GM_SKILL_EVENT_INSTANT, GM_SKILL_EVENT_STARTED})
            FrameRegisterMsg(m_frameId, id);
    }
    // The per-agent monitors lie over one another.
    void OnLayout(const FrameLayoutMsg* msg) override { GmSkillMonitorStack(m_frameId, msg); }
    void OnEvent(uint32_t msgId, const void* arg) {
        switch (msgId) {
        case GM_SKILL_EVENT_INSTANT:
        case GM_SKILL_EVENT_STARTED:
            if (arg)
                Used(msgId, arg);
            return;
        case AV_MSG_SELECTION_CHANGED:
            if (arg)
                Select(SkMonitorWord(arg, SELECTION_MANUAL_WORD));
            return;
        case AV_MSG_CHAR_VIEW_REMOVED: {
            // This event carries the agent id in the pointer value itself, so the word is read
            // from the address of arg, not from what arg points to.
            const uint32_t agent = SkMonitorWord(&arg, 0);
            if (agent < AGENTS)
                if (const uint32_t monitor = Monitor(agent))
                    FrameDestroy(monitor);
            return;
        }
        default:
            return;
        }
    }

private:
    // Returns 0 for agent 0 as well as for an agent without a monitor. Callers keep the id below
    // AGENTS, or the sum would leave the monitor range.
    uint32_t Monitor(uint32_t agent) const {
        return agent ? FrameGetChild(m_frameId, CHILD_MONITOR_FIRST + agent) : 0;
    }
    void Used(uint32_t msgId, const void* arg) {
        const uint32_t agent = SkMonitorWord(arg, 0);
        if (!ServerAgent(agent) || Monitor(agent))
            return; // an existing monitor hears the event itself
        const uint32_t monitor =
            FrameCreate(m_frameId, AGENT_MONITOR_STYLE, CHILD_MONITOR_FIRST + agent,
                        GmSkillMonitorAgentProc, agent, nullptr);
        if (!monitor)
            return;
        // Made during the broadcast, it hears only the next one: it gets this one by hand.
        FrameSendMsg(monitor, msgId, arg, nullptr);
        // A monitor for an unselected agent starts invisible, ready to be faded in by Select with
        // its entries in place.
        if (agent != m_selected)
            FrameSetOpacity(monitor, 0);
        else
            FrameSetDepth(monitor, int32_t(m_nextDepth++));
        FrameInvalidateLayout(m_frameId);
    }
    void Select(uint32_t agent) {
        // Agent 0 passes: it means no selection, so the shown monitor fades out and none fades in.
        if (agent >= AGENTS) {
            LogMsgOnceA(2, __FILE__, __LINE__, "Skill monitor: selected agent %u: ignored.", agent);
            return;
        }
        if (const uint32_t shown = Monitor(m_selected))
            FrameFade(shown, 1, 0, GM_SKILL_MONITOR_SWITCH, 0);
        if (const uint32_t next = Monitor(agent)) {
            FrameFade(next, 0, 1, GM_SKILL_MONITOR_SWITCH, 0);
            FrameSetDepth(next, int32_t(m_nextDepth++));
        }
        // Stored even when the agent has no monitor yet, so that its first use creates a visible
        // one in Used.
        m_selected = agent;
    }

    uint32_t m_selected = 0;
    uint32_t m_nextDepth = 0;
};

// Events from FRAME_MSG_EX upwards go to OnEvent once the instance exists; all other messages, and
// events outside the instance's life, take the base procedure. The cast relies on T being the
// class this same procedure creates.
template <class T> uint32_t EventProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        static_cast<T*>(UiCtlInstanceGet(hdr))->OnEvent(hdr->msgId, arg);
        return 0;
    }
    return UiCtlInstanceProc<T>(hdr, arg, out);
}

} // namespace

uint32_t GmSkillMonitorProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return EventProc<SkillMonitor>(hdr, arg, out);
}

uint32_t GmSkillMonitorAgentProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return EventProc<AgentMonitor>(hdr, arg, out);
}

void GmSkillMonitorStack(uint32_t frameId, const FrameLayoutMsg* msg) {
    if (!msg)
        return;
    for (Frame* child : FrameLookup(frameId)->children)
        FrameSetRect(child->id, {0, 0}, {msg->clientWidth, msg->clientHeight});
}

uint32_t GmSkillMonitorNextCode(uint32_t code, uint32_t first, uint32_t term) {
    // The term is never returned: 0x2FFFFFE plus 1 equals CHILD_WARMUP_TERM, so the result is
    // 0x2000000.
    return code + 1 < term ? code + 1 : first;
}
