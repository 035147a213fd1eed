// The join panel: the invitations the own party received, with accept and decline under them
// for the leader. The roster keeps one invitation selected while there is any.
#include <algorithm>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptconst.h"
#include "hv/ui/game/party/ptint.h"

namespace {

// Lets the leader answer the invitations listed in an embedded roster. The roster owns the
// selection; the panel keeps no copy and asks for it through SelectedInvite whenever it matters.
// Update derives the buttons' visibility from leadership and their enabled state from leadership
// plus a selection, and it runs after creation, on a leader change and on each selection notice
// from the roster. A click sends the answer for the selected party and disables both buttons until
// the next Update.
constexpr uint32_t JOIN_VIEW_STYLE = 0x20200;
constexpr uint32_t JOIN_BUTTON_STYLE = 0x20300;
constexpr uint32_t TEXT_ACCEPT = 1219;
constexpr uint32_t TEXT_DECLINE = 1220;

class CPartyJoin : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        // The page description is a local whose address is passed on, so it is good only until
        // OnCreate returns.
        const CtlViewPageDesc page = {ROSTER_STYLE_INCOMING_INVITES_ONLY, PartyRosterProc, 0};
        FrameCreate(m_frameId, JOIN_VIEW_STYLE, PT_JOIN_VIEW, UiCtlViewProc,
                    reinterpret_cast<uintptr_t>(&page), nullptr);
        for (const auto& [code, text] :
             {std::pair{PT_JOIN_ACCEPT, TEXT_ACCEPT}, std::pair{PT_JOIN_DECLINE, TEXT_DECLINE}}) {
            const std::u16string caption = TextEncode(text);
            const uint32_t button =
                FrameCreate(m_frameId, JOIN_BUTTON_STYLE, code, UiCtlBtnProc,
                            reinterpret_cast<uintptr_t>(caption.c_str()), nullptr);
            // Nothing can be clicked until Update has found both a leader and a selected
            // invitation.
            FrameEnable(button, 0);
            FrameSetClassFlags(button, UiCtlBtnProc, UI_BTN_COMPACT, 0);
        }
        FrameRegisterMsg(m_frameId, UI_MSG_PARTY_LEADER);
        // A roster notice that came before the buttons existed had no effect on them, so the state
        // is worked out once more here.
        Update();
    }
    // Heights count up from the lower edge, so Decline is placed first and lies lowest. With a
    // height of 300 and two shown buttons of 24, Decline sits at 0, Accept at 24 and the view at
    // 48 with 252 left; with the buttons hidden the view gets all 300.
    bool OnLayout(const FrameLayoutMsg* msg) {
        float bottom = 0;
        for (uint32_t code : {PT_JOIN_DECLINE, PT_JOIN_ACCEPT}) {
            const uint32_t button = FrameGetChild(m_frameId, code);
            if (!PtIsShown(button))
                continue;
            FramePoint size = FrameMeasure(button, {msg->clientWidth, 0});
            // The minimum is applied before centring, as the left edge is worked out from the
            // final width.
            size.x = std::max(size.x, BUTTON_MIN_WIDTH);
            FrameSetRect(button, {(msg->clientWidth - size.x) / 2, bottom}, size);
            bottom += size.y;
        }
        // A panel lower than its buttons would give the view a negative height, so it stops at
        // zero.
        FrameSetRect(FrameGetChild(m_frameId, PT_JOIN_VIEW), {0, bottom},
                     {msg->clientWidth, std::max(0.0f, msg->clientHeight - bottom)});
        return true;
    }
    // Counts the same shown buttons with the same minimum width as OnLayout; a change to one has
    // to be made in the other, or the panel asks for a size its layout doesn't fit.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        float width = 0, height = 0;
        for (uint32_t code : {PT_JOIN_DECLINE, PT_JOIN_ACCEPT}) {
            const uint32_t button = FrameGetChild(m_frameId, code);
            if (!PtIsShown(button))
                continue;
            const FramePoint size = FrameMeasure(button, {msg->availWidth, 0});
            width = std::max(width, std::max(size.x, BUTTON_MIN_WIDTH));
            height += size.y;
        }
        const uint32_t viewFrame = FrameGetChild(m_frameId, PT_JOIN_VIEW);
        const FramePoint view =
            viewFrame ? FrameMeasure(viewFrame, {msg->availWidth, msg->availHeight - height})
                      : FramePoint{0, 0};
        *msg->desired = {std::max(width, view.x), height + view.y};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId == UI_MSG_PARTY_LEADER) {
            Update();
            return true;
        }
        if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
            return false;
        const auto* note = static_cast<const FrameNotifyMsg*>(arg);
        if (note->childCode == PT_JOIN_VIEW) {
            // The roster's parameter goes up unchanged, so the panel's owner decides on it whether
            // to show the panel.
            if (note->notifyId == PT_ROSTER_NOTIFY_EMPTY)
                FrameNotify(m_frameId, PT_JOIN_NOTIFY_SHOWN, note->param1, 0);
            else if (note->notifyId == PT_ROSTER_NOTIFY_SELECTION)
                Update();
            else
                return false;
            return true;
        }
        if ((note->childCode == PT_JOIN_ACCEPT || note->childCode == PT_JOIN_DECLINE) &&
            note->notifyId == CTL_BTN_NOTIFY_CLICK) {
            // The selection is read at the moment of the click. If there is none, the click is
            // used up without effect.
            const uint32_t party = SelectedInvite();
            if (!party)
                return true;
            if (note->childCode == PT_JOIN_ACCEPT)
                PartyCliAcceptInvite(party);
            else
                PartyCliDeclineInvite(party);
            // Disabling both at once keeps the same invitation from being answered twice before
            // the roster reports a new selection.
            FrameEnable(FrameGetChild(m_frameId, PT_JOIN_ACCEPT), 0);
            FrameEnable(FrameGetChild(m_frameId, PT_JOIN_DECLINE), 0);
            return true;
        }
        return false;
    }

private:
    uint32_t SelectedInvite() const {
        // Starts zeroed, so a roster that writes nothing counts as having no selection.
        PartySelection selection = {};
        FrameSendMsg(FrameGetChild(m_frameId, PT_JOIN_VIEW), PT_ROSTER_MSG_GET_SELECTION, nullptr,
                     &selection);
        if (!selection.selected)
            return 0;
        // The roster was created for incoming invitations only, so another member type here means
        // that the two have got out of step.
        ASSERTMSG(selection.memberType == MEMBER_TYPE_INVITE_IN,
                  "selection.memberType == MEMBER_TYPE_INVITE_IN");
        ASSERTMSG(selection.id, "selection.partyId");
        return selection.id;
    }
    void Update() {
        const bool leader = PartyCliTestFlag7();
        // The roster is asked only when the own player leads; otherwise the answer could not
        // enable anything.
        const bool enabled = leader && SelectedInvite() != 0;
        bool changed = false;
        for (uint32_t code : {PT_JOIN_ACCEPT, PT_JOIN_DECLINE}) {
            const uint32_t button = FrameGetChild(m_frameId, code);
            if (!button)
                continue; // not made yet: the end of the creation updates them
            // Must be read before FrameShow, which would hide the difference. Enabling alone
            // doesn't count, since only a button coming or going moves the others.
            changed |= (FrameIsShown(button) != 0) != leader;
            FrameShow(button, leader ? 1 : 0);
            FrameEnable(button, enabled ? 1 : 0);
        }
        if (changed)
            FrameInvalidateLayout(m_frameId);
    }
};

} // namespace

uint32_t PartyJoinProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CPartyJoin>(hdr, arg, out);
}
