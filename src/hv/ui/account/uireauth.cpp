// The re-authentication dialog: when a request of the login server says the player must log in
// again, the error dialogs open this one over the login control with the account and the
// player's character filled in. It raises 6 once the login succeeded and 7 when the player
// gave up. The password lives in the edit and the login call only.
#include <cstring>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclitrans.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/account/uiacctconst.h"
#include "hv/ui/account/uiacctint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/dialog/uidlgapi.h"

namespace {

// Codes of the dialog's children, used to find a child and to route its notices in OnChild. The
// three error codes also carry what happens once the error closes: OnNetEvent picks one and
// ErrorClosed acts on it. C_ERROR_SHOWN moves no focus.
enum ReauthChild : uint32_t {
    REAUTH_C_TITLE = 0,
    C_LOGIN = 1,
    C_BTN_LOGIN = 2,
    C_BTN_CANCEL = 3,
    C_NET_WAIT = 4,
    C_ERROR_ACCOUNT = 5, // refocuses the first empty field
    C_ERROR_SHOWN = 6,
    C_ERROR = 7, // refocuses the account
};
constexpr uint32_t TEXT_TITLE = 343;
constexpr uint32_t REAUTH_TEXT_LOGIN = 344;
constexpr uint32_t REAUTH_TEXT_CANCEL = 345;
// The two styles differ in bit 0x2000 alone; OnCreate takes the first when the name comes from the
// player's own character.
constexpr uint32_t LOGIN_STYLE_PLAYER = 0x7000;
constexpr uint32_t LOGIN_STYLE_STORED = 0x5000;
constexpr uint32_t BTN_CANCEL_STYLE = 0x222000;
constexpr uint32_t REAUTH_DIALOG_STYLES = 0x30;
constexpr uint32_t RESULT_ACCOUNT = 11;
constexpr uint32_t NOTIFY_LOGGED_IN = 6;
constexpr uint32_t NOTIFY_CANCELLED = 7;
constexpr uint32_t REAUTH_EMAIL_CHARS = 64;
constexpr uint32_t NAME_CHARS = 20;

// Runs one login attempt at a time. Submit disables the dialog, opens the waiting dialog and
// listens for posted events; OnNetEvent ends the wait when the reply comes. A cancelled login
// enables the dialog at once, a refused one when its error closes, or directly if no error could
// be shown. After a success it stays disabled and the owner is notified.
class UiReauthDlg : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        const char16_t* title[1] = {TextEncode(TEXT_TITLE)};
        const uint32_t text = FrameCreate(m_frameId, 0, REAUTH_C_TITLE, CtlTextProc,
                                          reinterpret_cast<uintptr_t>(title), u"TxtTitle");
        FrameSetTextStyle(text, 1);
        char16_t account[REAUTH_EMAIL_CHARS + 1] = {};
        NetCliGetAccountName(account, REAUTH_EMAIL_CHARS + 1);
        char16_t name[NAME_CHARS + 1] = {};
        const bool player = PlayerName(name);
        // The defaults point at the local buffers above, so they are valid only until OnCreate
        // returns.
        UiLoginDefaults defaults = {account, name};
        FrameCreate(m_frameId, player ? LOGIN_STYLE_PLAYER : LOGIN_STYLE_STORED, C_LOGIN,
                    UiLoginCtlProc, reinterpret_cast<uintptr_t>(&defaults), u"CtlLogin");
        UiAcctMakeButton(m_frameId, BTN_LOGIN_STYLE, C_BTN_LOGIN, REAUTH_TEXT_LOGIN, u"BtnLogin");
        UiAcctMakeButton(m_frameId, BTN_CANCEL_STYLE, C_BTN_CANCEL, REAUTH_TEXT_CANCEL,
                         u"BtnCancel");
        FrameApplyForm(m_frameId, u"ActDlgAuth");
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY)
            OnChild(static_cast<const FrameNotifyMsg*>(arg));
        else if (hdr->msgId == FRAME_MSG_POSTED)
            OnNetEvent(static_cast<const FramePostedMsg*>(arg));
        return false;
    }

private:
    uint32_t ReauthChild(uint32_t code) const { return FrameGetChild(m_frameId, code); }
    // The local player's plain name, else the stored security name; true for the player's.
    static bool PlayerName(char16_t name[NAME_CHARS + 1]) {
        // A missing player and an empty name are treated alike, and both fall through to the
        // stored name.
        if (const char16_t* plain = CharCliPlayerGetPlainName(MissionCliGetPlayerId());
            plain && plain[0]) {
            StrCopy(name, plain, NAME_CHARS + 1);
            return true;
        }
        const char16_t* stored = PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME);
        // With no stored name the result is an empty string, so the login control still gets a
        // valid pointer.
        StrCopy(name, stored ? stored : u"", NAME_CHARS + 1);
        return false;
    }
    void OnChild(const FrameNotifyMsg* msg) {
        switch (msg->childCode) {
        case C_LOGIN:
            // The login button follows the login control's report and is enabled only while param1
            // is 1.
            if (msg->notifyId == UI_LOGINCTL_NOTIFY_COMPLETE)
                FrameEnable(ReauthChild(C_BTN_LOGIN), msg->param1 == 1);
            break;
        case C_BTN_LOGIN:
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
                Submit();
            break;
        case C_BTN_CANCEL:
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
                FrameNotify(m_frameId, NOTIFY_CANCELLED, 0, 0);
            break;
        case C_NET_WAIT:
            // This 7 comes from the waiting dialog and is not this dialog's own NOTIFY_CANCELLED.
            // The waiting dialog is just disabled here; OnNetEvent destroys it when the login
            // reply arrives.
            if (msg->notifyId == 7) {
                NetCliCancelTransactions(NETCLI_TRANS_LOGIN);
                FrameEnable(ReauthChild(C_NET_WAIT), 0);
            }
            break;
        case C_ERROR_ACCOUNT:
        case C_ERROR_SHOWN:
        case C_ERROR:
            if (msg->notifyId == 6)
                ErrorClosed(msg->childCode, msg->frameId);
            break;
        }
    }
    void Submit() {
        UiLoginCredentials credentials;
        FrameSendMsg(ReauthChild(C_LOGIN), UI_LOGINCTL_MSG_GET_CREDENTIALS, &credentials, nullptr);
        FrameCreate(m_frameId, 0, C_NET_WAIT, DlgNetCancelProc, 0, nullptr);
        // Listening starts before the login call, so that a reply cannot come before the dialog is
        // ready for it. Disabling the dialog keeps a second click from starting another login.
        FrameRegisterMsg(m_frameId, FRAME_MSG_POSTED);
        FrameEnable(m_frameId, 0);
        const UiAcctServices* services = UiAcctGetServices();
        // An installed login service takes the place of the network call, which lets the dialog
        // run without a server.
        auto login = services && services->login ? services->login : NetCliLogin;
        login(credentials.account, credentials.password, nullptr);
        // The local copy of the password is cleared as soon as the login call returns, so that
        // call must not keep pointers into it.
        UiAcctWipeBytes(&credentials, sizeof(credentials));
    }
    void ErrorClosed(uint32_t code, uint32_t frameId) {
        FrameDestroy(frameId);
        // The dialog was disabled since Submit and is enabled before a field is asked to take the
        // focus.
        FrameEnable(m_frameId, 1);
        if (code == C_ERROR_ACCOUNT)
            FrameSendMsg(ReauthChild(C_LOGIN), UI_LOGINCTL_MSG_FOCUS_FIRST_EMPTY, nullptr, nullptr);
        else if (code == C_ERROR)
            FrameSendMsg(ReauthChild(C_LOGIN), UI_LOGINCTL_MSG_FOCUS_ACCOUNT, nullptr, nullptr);
    }
    void OnNetEvent(const FramePostedMsg* msg) {
        // Other events, and replies too short or without data, are ignored; the dialog then goes
        // on waiting.
        if (msg->code != NETCLI_EVENT_LOGIN || msg->bytes < UI_LOGIN_REPLY_BYTES || !msg->data)
            return;
        const uint8_t* reply = static_cast<const uint8_t*>(msg->data);
        if (const uint32_t wait = ReauthChild(C_NET_WAIT))
            FrameDestroy(wait);
        // Undoes the registration made in Submit, so one attempt handles one reply.
        FrameUnregisterMsg(m_frameId, FRAME_MSG_POSTED);
        const uint32_t result = LoadU32(reply);
        switch (result) {
        case RESULT_OK:
            // The masks are reset before the owner hears of the success, so its handler already
            // works with the reset state.
            MissionCliResetContentMasks();
            FrameNotify(m_frameId, NOTIFY_LOGGED_IN, 0, 0);
            return;
        case RESULT_CANCELLED:
            FrameEnable(m_frameId, 1);
            return;
        case RESULT_ACCOUNT:
            return ShowError(C_ERROR_ACCOUNT, reply, 0);
        // This result alone passes another code to show; the other refusals pass 0.
        case RESULT_PORTAL_3039:
            return ShowError(C_ERROR_SHOWN, reply, RESULT_SHOWN_FOR_3039);
        case RESULT_LOGGED_OUT:
            // After the logout this goes on to the general error below, as does a result with no
            // case of its own.
            NetCliLogout();
            break;
        }
        ShowError(C_ERROR, reply, 0);
    }
    // Without the interface's error dialogs the refusal is logged and the dialog usable again.
    void ShowError(uint32_t code, const uint8_t* reply, uint32_t shownCode) {
        const UiAcctServices* services = UiAcctGetServices();
        // A true return means an error dialog is up, and its closing notice will enable this one.
        // Otherwise no such notice would come, so the dialog has to be enabled here.
        if (services && services->showLoginError &&
            services->showLoginError(m_frameId, code, reply, shownCode))
            return;
        LogMsgA(1, "Re-authentication: the login was refused (%u).", LoadU32(reply));
        FrameEnable(m_frameId, 1);
    }
};

} // namespace

uint32_t UiReauthDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        const FrameBaseQueryMsg* msg = static_cast<const FrameBaseQueryMsg*>(arg);
        // The styles are added with OR, so bits already set are kept, and a query without a styles
        // pointer is accepted.
        if (msg->styles)
            *msg->styles |= REAUTH_DIALOG_STYLES;
        *msg->baseProc = CtlDefDlgProc;
        return 0;
    }
    return CtlInstanceProc<UiReauthDlg>(hdr, arg, out);
}
