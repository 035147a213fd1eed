/*
 * Keeps a list of agents beside the child frames, and finds each doll by its agent's child code
 * instead of a stored frame id. Creation, the own-party event and the hero events change the list,
 * then bring the empty places in line and ask for a new layout. A press on a doll, a select
 * message and the shared event all lead to Select, which tells the parent, recolours the old and
 * new dolls, and broadcasts if the shared value differs. That value lives at file level: the first
 * roster sets it and the last one clears it.
 */
#include "hv/ui/game/doll/gmposseroster.h"

#include <algorithm>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlinstance.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/core/gmconst.h"
#include "hv/ui/game/doll/gmagentdoll.h"

namespace {

constexpr uint32_t POSSE_ROSTER_DOLL_STYLE = 0x7300;
constexpr uint32_t EMPTY_STYLE = 0x3300;
constexpr uint32_t VIEW_FULL = 3;
constexpr float DOLL_WIDTH_MAX = 45;
constexpr float DOLL_ASPECT = 1.5f;

uint32_t s_posseRosterInstanceCount = 0;
uint32_t s_selectedAgent = 0; // shared by every roster

uint32_t LocalAgent() {
    return CharCliPlayerGetAgentId(MissionCliGetPlayerId());
}

// A new frame gets its first colour with atOnce 1; later changes of selection pass 0.
void SetColor(uint32_t doll, uint32_t color, uint32_t atOnce) {
    const uint32_t record[2] = {color, atOnce};
    FrameSendMsg(doll, GM_AGENT_DOLL_MSG_BACKGROUND, record, nullptr);
}

class PosseRoster : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        if (!s_posseRosterInstanceCount++) {
            s_selectedAgent = CharCliAgentGetControlled();
            // Zero is tolerated here: Rebuild then falls back on the local player's agent.
            if (!s_selectedAgent)
                LogMsgA(2, "Posse roster: no controlled character to select");
        }
        Rebuild();
        for (uint32_t event : {uint32_t(UI_MSG_PARTY_OWN_PARTY), uint32_t(UI_MSG_PARTY_HERO_ADD),
                               uint32_t(UI_MSG_PARTY_HERO_REMOVE), GM_POSSE_EVENT_SELECTED})
            FrameRegisterMsg(m_frameId, event);
    }
    void OnDestroy() {
        ASSERTMSG(s_posseRosterInstanceCount, "sm_instanceCount");
        if (!--s_posseRosterInstanceCount)
            s_selectedAgent = 0;
    }

    // The two roster messages break out of the switch, set the result to 0 and return true. Events
    // and unknown ids return false and leave the result as it was.
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        const auto* words = static_cast<const uint32_t*>(arg);
        switch (hdr->msgId) {
        case GM_POSSE_MSG_SELECTED:
            ASSERTMSG(out, "selectedAgentId");
            *static_cast<uint32_t*>(out) = m_selected;
            break;
        case GM_POSSE_MSG_SELECT:
            Select(uint32_t(reinterpret_cast<uintptr_t>(arg)));
            break;
        case UI_MSG_PARTY_OWN_PARTY:
            Rebuild();
            return false;
        case UI_MSG_PARTY_HERO_ADD: {
            const auto* event = static_cast<const PartyCliEntryEvent*>(arg);
            if (event && event->partyId == OWN_PARTY && event->entry) {
                const auto* hero = static_cast<const PartyCliHero*>(event->entry);
                // The owner is tested first, so other players' heroes never reach the log line in
                // Fits. The Doll test drops a hero already shown, which AddDoll would assert on.
                if (hero->ownerPlayerId == MissionCliGetPlayerId() && Fits(hero->agentId) &&
                    !Doll(hero->agentId)) {
                    AddDoll(hero->agentId);
                    FillEmpty();
                }
            }
            return false;
        }
        case UI_MSG_PARTY_HERO_REMOVE:
            if (words && words[0] == OWN_PARTY && words[2] == MissionCliGetPlayerId())
                RemoveHero(words[1]);
            return false;
        case GM_POSSE_EVENT_SELECTED:
            // The event carries no agent, so the shared value is read. The roster that sent it
            // already holds that agent and returns at once.
            Select(s_selectedAgent);
            return false;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(*static_cast<const FrameNotifyMsg*>(arg));
            return false;
        default:
            return false;
        }
        *result = 0;
        return true;
    }

    bool OnLayout(const FrameLayoutMsg* msg) {
        const std::vector<uint32_t> places = Places();
        const float width = DollWidth(msg->clientWidth, uint32_t(places.size()));
        float x = 0;
        for (uint32_t place : places) {
            // The row ends at the full client height: eight places in a 200 by 100 area are 25 by
            // 37.5 each, so y is 62.5.
            FrameSetRect(place, {x, msg->clientHeight - width * DOLL_ASPECT},
                         {width, width * DOLL_ASPECT});
            x += width;
        }
        return true;
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        const uint32_t count = uint32_t(Places().size());
        const float width = DollWidth(msg->availWidth, count);
        *msg->desired = {width * float(count), width * DOLL_ASPECT};
        return true;
    }

private:
    static float DollWidth(float rosterWidth, uint32_t count) {
        // Guards the division below. With 400 for 8 places, 50 is cut to 45; with 320 each place
        // gets 40.
        if (!count || rosterWidth < 0)
            return 0;
        return std::min(DOLL_WIDTH_MAX, rosterWidth / float(count));
    }

    // A hero's agent id is the server's: one the child codes cannot hold gets no doll.
    static bool Fits(uint32_t agent) {
        // Zero means no agent. The upper bound keeps doll codes from 0x1000001 to 0x1FFFFFF, so
        // 0x1000000 itself is refused.
        if (agent && agent < GM_POSSE_DOLL_FIRST)
            return true;
        LogMsgA(2, "Posse roster: hero agent %u gets no doll", agent);
        return false;
    }

    uint32_t Doll(uint32_t agent) const {
        return agent ? FrameGetChild(m_frameId, GM_POSSE_DOLL_FIRST + agent) : 0;
    }

    // The dolls in the order they came, then the empty places.
    std::vector<uint32_t> Places() const {
        std::vector<uint32_t> places;
        for (uint32_t agent : m_dolls)
            places.push_back(Doll(agent));
        for (uint32_t place = 0; place < GM_POSSE_PLACES; ++place) {
            if (const uint32_t frame = FrameGetChild(m_frameId, place))
                places.push_back(frame);
        }
        return places;
    }

    uint32_t DollCount() const { return uint32_t(m_dolls.size()); }

    void AddDoll(uint32_t agent) {
        ASSERTMSG(agent, "agentId");
        ASSERTMSG(agent < GM_POSSE_DOLL_FIRST,
                  "agentId < (CHILD_DOLL_AGENT_TERM - CHILD_DOLL_AGENT_FIRST)");
        ASSERTMSG(!Doll(agent), "!dollFrameId");
        const uint32_t doll = FrameCreate(m_frameId, POSSE_ROSTER_DOLL_STYLE,
                                          GM_POSSE_DOLL_FIRST + agent, GmAgentDollProc, 0, nullptr);
        m_dolls.push_back(agent);
        FrameSendMsg(doll, GM_AGENT_DOLL_MSG_AGENT, Value(agent), nullptr);
        const uint32_t input[3] = {0, 0, 14};
        FrameSendMsg(doll, GM_AGENT_DOLL_MSG_INPUT, input, nullptr);
        const uint32_t view[2] = {VIEW_FULL, 1};
        FrameSendMsg(doll, GM_AGENT_DOLL_MSG_VIEW, view, nullptr);
        SetColor(doll, GM_POSSE_COLOR_NORMAL, 1);
        // A rebuilt doll may belong to the agent already selected. Select would return early for
        // it, so the highlight has to be set here.
        if (agent == m_selected) {
            SetColor(doll, GM_POSSE_COLOR_SELECTED, 0);
            FrameSendMsg(doll, GM_AGENT_DOLL_MSG_HIGHLIGHT_2, Value(1), nullptr);
        }
    }

    void FillEmpty() {
        const uint32_t dolls = DollCount();
        // The test keeps the unsigned subtraction from wrapping with more than eight dolls. Two
        // dolls leave 6: codes 0 to 5 stay or are made, 6 and 7 are destroyed.
        const uint32_t empty = dolls >= GM_POSSE_PLACES ? 0 : GM_POSSE_PLACES - dolls;
        for (uint32_t place = 0; place < GM_POSSE_PLACES; ++place) {
            uint32_t frame = FrameGetChild(m_frameId, place);
            if (place >= empty) {
                if (frame)
                    FrameDestroy(frame);
                continue;
            }
            if (!frame) {
                frame = FrameCreate(m_frameId, EMPTY_STYLE, place, GmAgentDollProc, 0, nullptr);
                const uint32_t input[3] = {0, 0, 14};
                FrameSendMsg(frame, GM_AGENT_DOLL_MSG_INPUT, input, nullptr);
                SetColor(frame, GM_POSSE_COLOR_EMPTY, 1);
            }
        }
        FrameInvalidateLayout(m_frameId);
        FrameNotifySizeChanged(m_frameId);
    }

    void Rebuild() {
        for (uint32_t agent : m_dolls) {
            if (const uint32_t doll = Doll(agent))
                FrameDestroy(doll);
        }
        m_dolls.clear();
        // Set before any doll is added, because AddDoll compares against it to highlight the
        // selected one.
        m_selected = s_selectedAgent;
        if (const uint32_t own = LocalAgent())
            AddDoll(own);
        const uint32_t player = MissionCliGetPlayerId();
        for (uint32_t n = 0; n < PartyCliGetHeroCount(OWN_PARTY); ++n) {
            const PartyCliHero* hero = PartyCliGetHero(OWN_PARTY, n);
            ASSERTMSG(hero, "partyHero");
            if (hero->ownerPlayerId == player && Fits(hero->agentId) && !Doll(hero->agentId))
                AddDoll(hero->agentId);
        }
        // Decided only once all dolls exist: a selection with no doll in this roster gives way to
        // the player's own agent, and other rosters hear of it through Select.
        if (!Doll(m_selected))
            Select(LocalAgent());
        FillEmpty();
    }

    // A removal for a hero without a doll (the server's order) changes nothing.
    void RemoveHero(uint32_t agent) {
        const uint32_t doll = Doll(agent);
        if (!doll) {
            LogMsgA(2, "Posse roster: hero %u removed without a doll", agent);
            return;
        }
        FrameDestroy(doll);
        // A doll found above implies a list entry, so the find cannot miss. Frame and entry both
        // go before Select, which then finds no old doll to recolour.
        m_dolls.erase(std::find(m_dolls.begin(), m_dolls.end(), agent));
        if (agent == m_selected)
            Select(LocalAgent());
        FillEmpty();
    }

    void Select(uint32_t agent) {
        if (agent == m_selected)
            return;
        const uint32_t before = m_selected;
        m_selected = agent;
        if (before) {
            // The parent may destroy this roster while handling the notice. The id is therefore
            // kept on the stack, and no member is touched once it proves invalid. A roster with no
            // earlier selection skips the notice.
            const uint32_t id = m_frameId;
            FrameNotify(m_frameId, GM_POSSE_NOTIFY_SELECTED, agent, 0);
            if (!FrameIsValid(id))
                return;
            if (const uint32_t old = Doll(before)) {
                SetColor(old, GM_POSSE_COLOR_NORMAL, 0);
                FrameSendMsg(old, GM_AGENT_DOLL_MSG_HIGHLIGHT_2, Value(0), nullptr);
            }
        }
        if (const uint32_t doll = Doll(agent)) {
            SetColor(doll, GM_POSSE_COLOR_SELECTED, 0);
            FrameSendMsg(doll, GM_AGENT_DOLL_MSG_HIGHLIGHT_2, Value(1), nullptr);
        }
        // The shared value is stored before the broadcast, so receivers find it equal to their new
        // choice and do not broadcast again.
        if (agent != s_selectedAgent) {
            s_selectedAgent = agent;
            FrameBroadcastMsg(GM_POSSE_EVENT_SELECTED, nullptr, nullptr);
        }
    }

    void OnChild(const FrameNotifyMsg& note) {
        if (note.childCode < GM_POSSE_DOLL_FIRST)
            return;
        const uint32_t agent = note.childCode - GM_POSSE_DOLL_FIRST;
        if (note.notifyId == GM_AGENT_DOLL_NOTIFY_PRESS) {
            // A press without a mouse record selects too; with one, only button 0 does.
            const auto* mouse = reinterpret_cast<const FrameMouseMsg*>(note.param1);
            if (!mouse || mouse->button == 0)
                Select(agent);
        } else if (note.notifyId == GM_AGENT_DOLL_NOTIFY_HOVER) {
            FrameSendMsg(note.frameId, GM_AGENT_DOLL_MSG_HIGHLIGHT_1,
                         reinterpret_cast<const void*>(note.param1), nullptr);
        }
    }

    uint32_t m_selected = 0;
    // Agents in order of arrival. Each entry must have a live child frame, since Places counts and
    // lays out whatever Doll returns.
    std::vector<uint32_t> m_dolls;
};

} // namespace

uint32_t GmPosseRosterProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<PosseRoster>(hdr, arg, out);
}
