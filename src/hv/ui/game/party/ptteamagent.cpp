// The row of an ally or a pet: the agent's status bar and, for a pet, the numbered button of
// its commander window.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptconst.h"

namespace {

// The button is placed and measured first and the name second, in the same rectangle, so a shown
// button leaves the name the width beside it.
constexpr uint32_t PLACE_COMMANDER =
    FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_WIDTH;
constexpr uint32_t PLACE_NAME = FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT;
constexpr uint32_t MEASURE_NAME = FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH;

// m_agentId ties the name control and the commander button to one agent for the life of the row. A
// click on the button goes out as a broadcast, and the OPENED and CLOSED messages set its check
// mark, so the mark follows the commander window and not just the click.
class CPtTeamAgent : public CtlInstance {
public:
    // createParam must point to an entry event whose entry begins with the agent id; both pointers
    // are asserted before they are read.
    void OnCreate(uintptr_t createParam) {
        const auto* event = reinterpret_cast<const PartyCliEntryEvent*>(createParam);
        ASSERTMSG(event, "msg.createParam");
        const auto* agent = static_cast<const uint32_t*>(event->entry);
        ASSERTMSG(agent, "uiMsg.teamAgent");
        m_agentId = *agent;
        const uint32_t name =
            FrameCreate(m_frameId, PtUtilGetEntryStyle(m_frameId) | NAME_STYLE_BASE,
                        PT_TEAM_AGENT_NAME, PtGetServices().agentStatusProc, m_agentId, nullptr);
        // The name starts in the row's own enabled state; FRAME_MSG_ENABLED keeps the two in step
        // afterwards.
        FrameEnable(name, FrameIsEnabled(m_frameId));
        // The button is made for allies too, and Refresh hides it unless the agent is a pet.
        FrameCreate(m_frameId, COMMANDER_STYLE, PT_TEAM_AGENT_COMMANDER, PtAgentCommanderBtnProc, 0,
                    nullptr);
        // Registered for pets and allies alike, because an agent can become a pet after its row
        // exists. The other pet messages are registered in Refresh.
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_PET_ADD);
        Refresh(false);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        const uint32_t button = FrameGetChild(m_frameId, PT_TEAM_AGENT_COMMANDER);
        // A hidden button takes no space, so an ally's name fills the whole row.
        if (button && FrameIsShown(button))
            FramePlaceInMargins(button, PLACE_COMMANDER, &margins, nullptr);
        FramePlaceInMargins(FrameGetChild(m_frameId, PT_TEAM_AGENT_NAME), PLACE_NAME, &margins,
                            nullptr);
        return true;
    }
    // Measures in the same order as OnLayout places, with both children adding to one used size,
    // so that the size asked for fits the later placement.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        FrameRectF margins = {0, 0, msg->availWidth, msg->availHeight};
        FramePoint used = {0, 0};
        const uint32_t button = FrameGetChild(m_frameId, PT_TEAM_AGENT_COMMANDER);
        if (button && FrameIsShown(button))
            FrameMeasureInMargins(button, PLACE_COMMANDER, &margins, &used, nullptr);
        FrameMeasureInMargins(FrameGetChild(m_frameId, PT_TEAM_AGENT_NAME), MEASURE_NAME, &margins,
                              &used, nullptr);
        *msg->desired = used;
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t*) {
        const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
        switch (hdr->msgId) {
        case FRAME_MSG_ENABLED: {
            const uint32_t flags = value ? FRAME_MOUSE_FLAGS_DEFAULT : 0;
            // The two masks are complements: a disabled row passes 0 and 0xFFFFFFFF.
            FrameSetMouseFlags(m_frameId, flags, ~flags);
            FrameEnable(FrameGetChild(m_frameId, PT_TEAM_AGENT_NAME), value);
            return false;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* note = static_cast<const FrameNotifyMsg*>(arg);
            if (note->childCode != PT_TEAM_AGENT_COMMANDER)
                return false;
            // The id itself travels in the pointer argument, so receivers must read it as a number
            // and not dereference it.
            const void* agent = reinterpret_cast<const void*>(uintptr_t(m_agentId));
            if (note->notifyId == CTL_BTN_NOTIFY_CHECKED)
                FrameBroadcastMsg(PT_MSG_PET_COMMANDER_OPEN, agent, nullptr);
            else if (note->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                FrameBroadcastMsg(PT_MSG_PET_COMMANDER_CLOSE, agent, nullptr);
            return true;
        }
        case UI_MSG_CHAR_PET_ADD:
            // Here arg is a real pointer to the agent id, unlike the messages below that carry the
            // id as value.
            if (arg && *static_cast<const uint32_t*>(arg) == m_agentId)
                Refresh(true);
            return true;
        case PT_MSG_PET_NUMBER_QUERY:
            // Rows of other agents leave out untouched, so the matching row's answer survives the
            // broadcast.
            if (value == m_agentId && out)
                *static_cast<uint32_t*>(out) = m_petNumber;
            return true;
        case PT_MSG_PET_COMMANDER_OPENED:
        case PT_MSG_PET_COMMANDER_CLOSED:
            if (value == m_agentId)
                CtlBtnSetChecked(FrameGetChild(m_frameId, PT_TEAM_AGENT_COMMANDER),
                                 hdr->msgId == PT_MSG_PET_COMMANDER_OPENED ? 1 : 0);
            return true;
        default:
            return false;
        }
    }

private:
    // The pet's number: its place in the character client's pet order, from 1.
    uint32_t PetNumber() const {
        // Counts up to the match: the second pet the client lists gets number 2.
        uint32_t iterator = 0, number = 0;
        CharCliPet pet = {};
        while (CharCliPetNext(&iterator, &pet)) {
            ++number;
            if (pet.agent == m_agentId)
                return number;
        }
        ASSERTMSG(false, "agentId");
        return 0;
    }
    // Shows or hides the button by asking the client whether the agent is a pet now, then renews
    // the number, the check mark and the registrations.
    void Refresh(bool notify) {
        // The broadcast below can destroy this frame and the object with it, so the frame id is
        // kept in a local that can still be tested afterwards.
        const uint32_t frame = m_frameId;
        const uint32_t button = FrameGetChild(frame, PT_TEAM_AGENT_COMMANDER);
        CharCliPet pet = {};
        const bool isPet = CharCliPetGet(m_agentId, &pet);
        FrameShow(button, isPet ? 1 : 0);
        if (isPet) {
            m_petNumber = PetNumber();
            CtlBtnSetText(button,
                          TextEncodeParams(PT_TEXT_NUMBER, TEXT_PARAM_NUM1, m_petNumber, 0));
            uint32_t open = 0;
            // The query takes a pointer to the id, not the id as a value. The array hides the
            // outer pet record, which is no longer needed.
            const uint32_t pet[1] = {m_agentId};
            FrameBroadcastMsg(PT_MSG_PET_COMMANDER_QUERY, pet, &open);
            // Past this point members are used again, so a destroyed frame must leave here.
            if (!FrameIsValid(frame))
                return;
            CtlBtnSetChecked(button, open ? 1 : 0);
            for (uint32_t event : {PT_MSG_PET_COMMANDER_CLOSED, PT_MSG_PET_COMMANDER_OPENED,
                                   PT_MSG_PET_NUMBER_QUERY})
                FrameRegisterMsg(frame, event);
        }
        if (notify)
            FrameNotify(frame, PT_ENTRY_NOTIFY_AGENT_MOVED, m_agentId, 0);
    }

    uint32_t m_agentId = 0;
    // Stays 0 until Refresh finds that the agent is a pet.
    uint32_t m_petNumber = 0;
};

} // namespace

uint32_t PtTeamAgentProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CPtTeamAgent>(hdr, arg, out);
}
