// "DlgRedirect": the party is offered a redirection; the leader may accept it.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/party/ptapi.h"

namespace {

constexpr uint32_t REDIRECT_BUTTON_STYLE = 0x220000;
constexpr uint32_t REDIRECT_TEXT_STYLE = CTLTEXT_STYLE_CENTER | CTLTEXT_STYLE_VCENTER;
constexpr uint32_t REDIRECT_TEXT_ACCEPT = 1226;
constexpr uint32_t TEXT_LEADER = 1224;
constexpr uint32_t TEXT_MEMBER = 1225;

// Two children hang on one leader test: Refresh reads it on creation and again on each
// UI_MSG_PARTY_LEADER, so a change of lead switches text and button while the dialog stays open.
class CPtRedirect : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        FrameCreate(m_frameId, REDIRECT_BUTTON_STYLE, PT_REDIRECT_BUTTON, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(REDIRECT_TEXT_ACCEPT)), u"BtnRedirect");
        const char16_t* text = TextEncode(TEXT_LEADER);
        // The text control takes the address of the string pointer as its create parameter, while
        // the button above takes the string pointer itself.
        FrameCreate(m_frameId, REDIRECT_TEXT_STYLE, PT_REDIRECT_TEXT, CtlTextProc,
                    reinterpret_cast<uintptr_t>(&text), u"TxtRedirect");
        // Both children must exist by now, because Refresh asserts the button. It also replaces
        // the leader's text set above if the player does not lead.
        Refresh();
        FrameRegisterMsg(m_frameId, UI_MSG_PARTY_LEADER);
        FrameApplyForm(m_frameId, u"PtRedirect");
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId == UI_MSG_PARTY_LEADER) {
            Refresh();
            return true;
        }
        if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
            return false;
        const auto* note = static_cast<const FrameNotifyMsg*>(arg);
        // Other children and other button notifications stay unhandled; only a click on the button
        // goes on to the party client.
        if (note->childCode != PT_REDIRECT_BUTTON || note->notifyId != CTL_BTN_NOTIFY_CLICK)
            return false;
        // The party client sends it only while the offer stands and nothing is pending.
        PartyCliAcceptRedirect();
        return true;
    }

private:
    // Derives everything from the current leader flag and keeps no copy: a leader gets text 1224
    // and the button, anyone else gets text 1225 and a hidden button.
    void Refresh() {
        const bool leader = PartyCliTestFlag7();
        CtlTextSetText(FrameGetChild(m_frameId, PT_REDIRECT_TEXT),
                       TextEncode(leader ? TEXT_LEADER : TEXT_MEMBER));
        const uint32_t button = FrameGetChild(m_frameId, PT_REDIRECT_BUTTON);
        ASSERTMSG(button, "redirBtn");
        FrameShow(button, leader ? 1 : 0);
        FrameShow(m_frameId, 1);
    }
};

} // namespace

uint32_t PtRedirectProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CPtRedirect>(hdr, arg, out);
}
