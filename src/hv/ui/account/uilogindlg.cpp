// The login dialog: the login control, the login button, the territory choice and the links
// to account creation, password help and support; it checks the account's form, sends the
// login and answers the login server's result.
#include <cstring>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlint.h"
#include "engine/text/textapi.h"
#include "hv/mission/cli/msclisession.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclitrans.h"
#include "hv/param/param.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/account/uiacctconst.h"
#include "hv/ui/account/uiacctint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/dialog/uidlgapi.h"
#include "net/gamelib/gmapi.h"

namespace {

// These codes are both the keys for FrameGetChild and the values OnChild switches on, so each must
// stay unique within the dialog.
constexpr uint32_t CHILD_LOGIN = 1;
constexpr uint32_t CHILD_BTN_LOGIN = 2;
constexpr uint32_t CHILD_BTN_CREATE = 3;
constexpr uint32_t CHILD_DRP_TERRITORY = 4;
constexpr uint32_t CHILD_TXT_TERRITORY = 5;
constexpr uint32_t CHILD_BTN_FORGOT = 6;
constexpr uint32_t CHILD_URL_SUPPORT = 8;
constexpr uint32_t CHILD_BTN_NETDIAG = 9;
constexpr uint32_t CHILD_ERROR_SHOWN = 10;
constexpr uint32_t CHILD_NET_WAIT = 11;
constexpr uint32_t CHILD_MESSAGE = 12;
constexpr uint32_t TEXT_LOGIN = 173;
constexpr uint32_t TEXT_CREATE = 174;
constexpr uint32_t TEXT_FORGOT = 177;
constexpr uint32_t TEXT_NETDIAG = 82770;
constexpr uint32_t TEXT_TERRITORY = 47364;
constexpr uint32_t TEXT_BAD_ACCOUNT = 1276;
constexpr uint32_t URL_INDEX_SUPPORT = 13;
constexpr uint32_t URL_ID_FORGOT = 11;
constexpr uint32_t LINK_COLOR = 0xFFFFEAB8;
constexpr uint32_t EMAIL_CHECK_FLAGS = 6;
constexpr uint32_t LANGUAGE_CHINESE_SIMPLIFIED = 7;

struct TerritoryRow {
    uint32_t textId;
    int32_t territory;
    uint32_t loginTerritory;
};
// The order here is the order of the drop list's items, and UpdateTerritory selects by row index.
// Each row joins a territory number to the value the login control takes: territory 5 is row 1 and
// sends login territory 1. The search loop in UpdateTerritory runs to 3, so a new row needs that
// bound raised too.
constexpr TerritoryRow TERRITORY_ROWS[] = {{47369, 7, 0}, {47368, 5, 1}, {47759, 6, 2}};

// Builds the address from byte pairs, low byte first, so the reply needs no alignment: bytes 0x40
// 0x00 become an at sign. It stops at a zero character or at the edit's limit. No length is passed
// in; OnNetEvent has already checked the reply's size.
std::u16string ReplyEmail(const uint8_t* reply) {
    std::u16string email;
    for (unsigned i = 0; i < UI_LOGIN_EDIT_ACCOUNT_CHARS; ++i) {
        char16_t c = char16_t(reply[REPLY_EMAIL + 2 * i] | reply[REPLY_EMAIL + 2 * i + 1] << 8);
        if (!c)
            break;
        email += c;
    }
    return email;
}

uint32_t MakeLink(uint32_t parent, uint32_t code, uint32_t textId, const char16_t* name) {
    uint32_t link = FrameCreate(parent, 0, code, CtlTextBtnProc,
                                reinterpret_cast<uintptr_t>(TextEncode(textId)), name);
    if (!link)
        return 0;
    FrameSendMsg(link, CTL_TEXTBTN_MSG_SET_COLOR, &LINK_COLOR, nullptr);
    FrameSendMsg(link, CTL_TEXTBTN_MSG_SET_HOVER_COLOR, &LINK_HOVER_COLOR, nullptr);
    return link;
}

// A login runs through several methods. Submit disables the fields, puts up the wait child and
// starts the login; the answer comes back as a posted message through OnNetEvent to OnResult,
// which ends in Accepted, in Reenable or in an error message. While an error message is up the
// dialog stays disabled, and closing it leads to Reenable.
class UiLoginDlg : public CtlInstance {
public:
    // The login control, its button and the drop list must exist before UpdateTerritory and
    // UpdateLoginButton run, since both find them by child code and quietly skip what is not
    // there.
    void OnCreate(uintptr_t) {
        UiLoginDefaults defaults = LoginDefaults();
        uint32_t login = FrameCreate(m_frameId, 0, CHILD_LOGIN, UiLoginCtlProc,
                                     reinterpret_cast<uintptr_t>(&defaults), u"Login");
        FrameSetDepth(login, -1);
        uint32_t button =
            FrameCreate(m_frameId, BTN_LOGIN_STYLE, CHILD_BTN_LOGIN, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(TextEncode(TEXT_LOGIN)), u"BtnLogin");
        FrameSetTextStyle(button, 1);
        const char16_t* label[1] = {TextEncode(TEXT_TERRITORY)};
        uint32_t text = FrameCreate(m_frameId, 0, CHILD_TXT_TERRITORY, CtlTextProc,
                                    reinterpret_cast<uintptr_t>(label), u"TxtTerritory");
        FrameSetDepth(text, 1);
        uint32_t drop =
            FrameCreate(m_frameId, 0, CHILD_DRP_TERRITORY, UiCtlDropListProc, 0, u"DrpTerritory");
        FrameSetDepth(drop, 1);
        // The item's value is the login territory, not the row number, so OnChild can forward it
        // without looking at the table again.
        for (const TerritoryRow& row : TERRITORY_ROWS)
            CtlDropListAddItem(drop, TextEncode(row.textId), row.loginTerritory);
        CtlDropListSetListSize(drop, 100);
        UpdateTerritory(TextGetLanguage());
        MakeLink(m_frameId, CHILD_BTN_CREATE, TEXT_CREATE, u"BtnCreate");
        MakeLink(m_frameId, CHILD_BTN_FORGOT, TEXT_FORGOT, u"BtnForgot");
        MakeLink(m_frameId, CHILD_BTN_NETDIAG, TEXT_NETDIAG, u"BtnNetDiag");
        FrameCreate(m_frameId, 0, CHILD_URL_SUPPORT, UiCtlUrlProc, URL_INDEX_SUPPORT,
                    u"UrlSupport");
        m_emailStatus = 0;
        FrameApplyForm(m_frameId, u"ActDlgLogin");
        FrameRegisterMsg(m_frameId, FRAME_MSG_FONT_SET);
        // With no password typed yet the form is normally incomplete, so this leaves the button
        // disabled at the start.
        UpdateLoginButton(true);
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        switch (hdr->msgId) {
        case FRAME_MSG_FOCUS:
        case FRAME_MSG_SHOWN:
            // While a login is pending, focus changes must leave the fields alone; otherwise
            // losing the focus would clear the password and gaining it would aim the focus at a
            // disabled control.
            if (!FrameGetChild(m_frameId, CHILD_NET_WAIT))
                Refocus(CtlArg(arg) != 0);
            return false;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(static_cast<const FrameNotifyMsg*>(arg));
            return false;
        case FRAME_MSG_FONT_SET:
            // Uses the language that came with the message and falls back to the current one when
            // there is none.
            UpdateTerritory(arg ? *static_cast<const uint32_t*>(arg) : TextGetLanguage());
            return false;
        case FRAME_MSG_POSTED:
            OnNetEvent(static_cast<const FramePostedMsg*>(arg));
            return false;
        case UI_LOGINDLG_MSG_LOGIN:
            LoginWith(static_cast<const char16_t*>(arg));
            *result = 0;
            return true;
        // These three are passed on to the login control by their distance from CLEAR, so both
        // sets of ids must keep the same order and spacing. An id one above the dialog's CLEAR
        // becomes the one above the control's CLEAR.
        case UI_LOGINDLG_MSG_CLEAR:
        case UI_LOGINDLG_MSG_CLEAR_PASSWORD:
        case UI_LOGINDLG_MSG_GET_CREDENTIALS:
            *result =
                SendLogin(hdr->msgId - UI_LOGINDLG_MSG_CLEAR + UI_LOGINCTL_MSG_CLEAR, arg, out);
            return true;
        }
        return false;
    }

private:
    // A non-empty parameter wins over the stored preference, and it counts even when the
    // preference flag is off. Empty values are returned as null.
    static UiLoginDefaults LoginDefaults() {
        // Static because the returned pointers refer to these strings after the function ends.
        // They hold only until the next call, which clears and refills both.
        static std::u16string s_account, s_character;
        s_account.clear();
        s_character.clear();
        if (PrefGetFlag(PREF_FLAG_EMAIL_ADDRESS)) {
            s_account = PrefGetString(PREF_STRING_EMAIL);
            s_character = PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME);
        }
        if (const char16_t* email = ParamGetString(PARAM_STRING_EMAIL); email && email[0])
            s_account = email;
        if (const char16_t* name = ParamGetString(PARAM_STRING_CHARACTER); name && name[0])
            s_character = name;
        return {s_account.empty() ? nullptr : s_account.c_str(),
                s_character.empty() ? nullptr : s_character.c_str()};
    }
    // Without a login child this returns 0 and leaves out untouched, which is why Completeness
    // sets its variable to 0 first.
    uint32_t SendLogin(uint32_t msgId, const void* arg, void* out) {
        uint32_t login = FrameGetChild(m_frameId, CHILD_LOGIN);
        return login ? FrameSendMsg(login, msgId, arg, out) : 0;
    }
    uint32_t Completeness() {
        uint32_t complete = 0;
        SendLogin(UI_LOGINCTL_MSG_IS_COMPLETE, nullptr, &complete);
        return complete;
    }
    // Passing true only permits the button; it is still disabled while the account or the password
    // is missing.
    void UpdateLoginButton(bool allowed) {
        if (uint32_t button = FrameGetChild(m_frameId, CHILD_BTN_LOGIN))
            FrameEnable(button, allowed && Completeness());
    }
    // Losing the focus, or being hidden, clears a typed password; the account stays. Coming back
    // puts the cursor in the first field that needs text.
    void Refocus(bool gained) {
        if (!gained) {
            SendLogin(UI_LOGINCTL_MSG_CLEAR_PASSWORD, nullptr, nullptr);
            return;
        }
        SendLogin(UI_LOGINCTL_MSG_FOCUS_FIRST_EMPTY, nullptr, nullptr);
        UpdateLoginButton(true);
    }
    // Picks the territory row, selects it in the list and tells the login control, then decides
    // whether the choice is shown at all. Language 7 forces territory 5 without asking the server.
    // Otherwise servers 5 and 6 keep their number and the rest become 7: server 2 gives territory
    // 7, row 0 and login territory 0.
    void UpdateTerritory(uint32_t language) {
        int32_t territory = 5;
        if (language != LANGUAGE_CHINESE_SIMPLIFIED) {
            uint32_t server = uint32_t(-1);
            // A failed query may leave anything in the variable, so it is set back to -1, which
            // then counts as territory 7.
            if (NetCliGetServerTerritory(&server) != 0)
                server = uint32_t(-1);
            territory = (server == 5 || server == 6) ? int32_t(server) : 7;
        }
        uint32_t row = 0;
        for (uint32_t i = 0; i < 3; ++i) {
            if (TERRITORY_ROWS[i].territory == territory)
                row = i;
        }
        uint32_t drop = FrameGetChild(m_frameId, CHILD_DRP_TERRITORY);
        if (drop)
            CtlDropListSetSelection(drop, row);
        // The login control is told directly, so its suffix does not depend on the drop list
        // reporting a selection made by code.
        SendLogin(UI_LOGINCTL_MSG_SET_TERRITORY,
                  reinterpret_cast<const void*>(uintptr_t(TERRITORY_ROWS[row].loginTerritory)),
                  nullptr);
        const UiAcctServices* services = UiAcctGetServices();
        int installed = services && services->installTerritory ? services->installTerritory() : -1;
        // Visibility goes by the installed territory, not by the server's. When no service can
        // name one, the value is -1 and the choice is hidden unless the language is 7. The
        // selection above still applies while hidden.
        bool shown = installed == 5 || installed == 6 || language == LANGUAGE_CHINESE_SIMPLIFIED;
        for (uint32_t code : {CHILD_DRP_TERRITORY, CHILD_TXT_TERRITORY}) {
            if (uint32_t child = FrameGetChild(m_frameId, code))
                FrameShow(child, shown);
        }
    }
    void OnChild(const FrameNotifyMsg* msg) {
        switch (msg->childCode) {
        case CHILD_LOGIN:
            if (msg->notifyId == UI_LOGINCTL_NOTIFY_COMPLETE)
                if (uint32_t button = FrameGetChild(m_frameId, CHILD_BTN_LOGIN))
                    FrameEnable(button, msg->param1 == 1);
            break;
        case CHILD_BTN_LOGIN:
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
                SubmitShown();
            break;
        case CHILD_BTN_CREATE:
            if (msg->notifyId == CTL_TEXTBTN_NOTIFY_CLICK)
                FrameNotify(m_frameId, UI_LOGINDLG_NOTIFY_CREATE, 0, 0);
            break;
        case CHILD_DRP_TERRITORY:
            if (msg->notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
                // The notification carries the item's index, which has to be turned into its login
                // territory. The range check below keeps a value that is no territory from
                // reaching the login control.
                uint32_t value = CtlDropListGetItemValue(
                    FrameGetChild(m_frameId, CHILD_DRP_TERRITORY), uint32_t(msg->param1));
                if (value < UI_LOGIN_TERRITORIES)
                    SendLogin(UI_LOGINCTL_MSG_SET_TERRITORY,
                              reinterpret_cast<const void*>(uintptr_t(value)), nullptr);
            }
            break;
        case CHILD_BTN_FORGOT:
            if (msg->notifyId == CTL_TEXTBTN_NOTIFY_CLICK && UiAcctGetServices())
                UiAcctGetServices()->openUrlById(URL_ID_FORGOT);
            break;
        case CHILD_BTN_NETDIAG:
            if (msg->notifyId == CTL_TEXTBTN_NOTIFY_CLICK && UiAcctGetServices() &&
                UiAcctGetServices()->runNetDiag)
                UiAcctGetServices()->runNetDiag();
            break;
        case CHILD_NET_WAIT:
            if (msg->notifyId == 7) {
                // The wait child is only disabled here, not destroyed. It stays until a login
                // result reaches OnResult, so the guard in OnMessage holds until then and a second
                // cancel is not offered.
                NetCliCancelTransactions(NETCLI_TRANS_LOGIN);
                if (uint32_t wait = FrameGetChild(m_frameId, CHILD_NET_WAIT))
                    FrameEnable(wait, 0);
            }
            break;
        case CHILD_MESSAGE:
        case CHILD_ERROR_SHOWN:
            if (msg->notifyId == 6) {
                // The child is destroyed by the frame that sent the notice, so one branch serves
                // both message codes. This is the way out of the disabled state that Submit left
                // behind.
                FrameDestroy(msg->frameId);
                Reenable();
            }
            break;
        }
    }
    // Submit gets pointers into this local struct, which is wiped as soon as it returns, so
    // whatever needs the text later must have copied it by then.
    void SubmitShown() {
        UiLoginCredentials credentials;
        SendLogin(UI_LOGINCTL_MSG_GET_CREDENTIALS, &credentials, nullptr);
        Submit(credentials.account, credentials.password);
        UiAcctWipeBytes(&credentials, sizeof(credentials));
    }
    // Takes the account from the fields but the password from the caller. An empty password is
    // logged and the dialog is left as it was, ready for typing.
    void LoginWith(const char16_t* password) {
        if (!password || !password[0]) {
            LogMsgA(1, "Login: no password was given; the login dialog waits for one.");
            return;
        }
        UiLoginCredentials credentials;
        SendLogin(UI_LOGINCTL_MSG_GET_CREDENTIALS, &credentials, nullptr);
        // Clears the typed password completely, so a shorter one leaves no tail: after "abcdef",
        // copying "xy" must not give "xycdef". The zeros also end the copied text.
        std::memset(credentials.password, 0, sizeof(credentials.password));
        if (password) {
            // The edit holds 101 characters; a longer copy is cut there rather than at 64.
            for (uint32_t i = 0; i < UI_LOGIN_EDIT_PASSWORD_CHARS && password[i]; ++i)
                credentials.password[i] = password[i];
        }
        Submit(credentials.account, credentials.password);
        UiAcctWipeBytes(&credentials, sizeof(credentials));
    }
    void EnableFields(uint32_t enabled) {
        FrameEnable(m_frameId, enabled);
        if (uint32_t login = FrameGetChild(m_frameId, CHILD_LOGIN))
            FrameEnable(login, enabled);
    }
    // The fields are disabled first, so every way out has to lead to Reenable, to a message whose
    // closing does so, or to a login result.
    void Submit(const char16_t* account, const char16_t* password) {
        EnableFields(0);
        char16_t tested[UI_LOGIN_EDIT_ACCOUNT_CHARS + 1] = {};
        if (GmNameValidateEmail(tested, account, UI_LOGIN_EDIT_ACCOUNT_CHARS, EMAIL_CHECK_FLAGS) !=
            0) {
            ShowBadAccount(tested);
            return;
        }
        // The wait child and the message registration come before the login call, so a result
        // posted early still finds the dialog listening.
        FrameCreate(m_frameId, 0, CHILD_NET_WAIT, DlgNetCancelProc, 0, nullptr);
        FrameRegisterMsg(m_frameId, FRAME_MSG_POSTED);
        const char16_t* character = ParamGetString(PARAM_STRING_CHARACTER);
        const UiAcctServices* services = UiAcctGetServices();
        // A login function supplied by the services replaces NetCliLogin. Either one gets a null
        // character name when the parameter is missing or empty.
        auto login = services && services->login ? services->login : NetCliLogin;
        login(account, password, character && character[0] ? character : nullptr);
    }
    // When the message is shown the dialog stays disabled until the player closes it. If it can't
    // be shown, there will be no closing notice, so the fields are enabled here at once.
    void ShowBadAccount(const char16_t* tested) {
        const UiAcctServices* services = UiAcctGetServices();
        const char16_t* text = UiAcctMarkupParam(TEXT_BAD_ACCOUNT, tested);
        if (!services || !services->showText(m_frameId, CHILD_MESSAGE, text, false, true)) {
            LogMsgA(1, "Login: the account is not an e-mail address.");
            Reenable();
        }
    }
    // Each event's size is checked before its data is read, and one that is too short is dropped.
    // The e-mail status is only stored, for Accepted to hand on. A second factor request leaves
    // the wait child and the registration in place, because the login is still running.
    void OnNetEvent(const FramePostedMsg* msg) {
        if (msg->code == NETCLI_EVENT_EMAIL_STATUS && msg->bytes >= 4) {
            m_emailStatus = LoadU32(static_cast<const uint8_t*>(msg->data));
        } else if (msg->code == NETCLI_EVENT_SECONDARY_AUTH && msg->bytes >= 4) {
            FrameNotify(m_frameId, UI_LOGINDLG_NOTIFY_SECOND_FACTOR,
                        LoadU32(static_cast<const uint8_t*>(msg->data)), 0);
        } else if (msg->code == NETCLI_EVENT_LOGIN && msg->bytes >= UI_LOGIN_REPLY_BYTES) {
            OnResult(static_cast<const uint8_t*>(msg->data));
        }
    }
    void OnResult(const uint8_t* reply) {
        // The wait child goes first, since its presence is what stops OnMessage from handling
        // focus changes.
        if (uint32_t wait = FrameGetChild(m_frameId, CHILD_NET_WAIT))
            FrameDestroy(wait);
        FrameUnregisterMsg(m_frameId, FRAME_MSG_POSTED);
        uint32_t result = LoadU32(reply);
        if (result != RESULT_OK)
            LogMsgA(0, "OnAccountLogin err=%u", result);
        switch (result) {
        case RESULT_OK:
            Accepted(reply);
            return;
        case RESULT_CANCELLED:
            Reenable();
            return;
        case RESULT_PORTAL_3039:
            // This error has its own child code and the fields are enabled right after it, so the
            // player can type while it is shown.
            ShowError(CHILD_ERROR_SHOWN, reply, RESULT_SHOWN_FOR_3039);
            Reenable();
            return;
        case RESULT_LOGGED_OUT:
            // Logs out on the client side as well, then leaves the switch to show the error like
            // any result without a case of its own.
            NetCliLogout();
            break;
        case NET_LOGIN_TOO_MANY_ACCOUNTS:
            // The player picks one of the game accounts; the login's result comes here again.
            Reenable();
            // The registration was dropped at the top of this method, so it is made again; without
            // it the result after the choice would never arrive here.
            FrameRegisterMsg(m_frameId, FRAME_MSG_POSTED);
            FrameNotify(m_frameId, UI_LOGINDLG_NOTIFY_CHOOSE_ACCOUNT, 0, 0);
            return;
        }
        ShowError(CHILD_MESSAGE, reply, 0);
    }
    void ShowError(uint32_t code, const uint8_t* reply, uint32_t shownCode) {
        const UiAcctServices* services = UiAcctGetServices();
        if (services && services->showLoginError(m_frameId, code, reply, shownCode))
            return;
        // Enables the fields only when no CHILD_MESSAGE box came up to do it on closing. For the
        // other code the caller does it.
        if (code == CHILD_MESSAGE)
            Reenable();
    }
    void Accepted(const uint8_t* reply) {
        // With the preference off, an empty string is written, which also erases an address stored
        // by an earlier login.
        std::u16string email = PrefGetFlag(PREF_FLAG_EMAIL_ADDRESS) ? ReplyEmail(reply) : u"";
        PrefSetString(PREF_STRING_EMAIL, email.c_str());
        PrefSetString(PREF_STRING_SECURITY_CHARACTER_NAME, u"");
        MissionCliResetContentMasks();
        // Points at a local and at the reply's own bytes, so the receiver must take what it needs
        // during the notification.
        UiLoginSuccess success = {reply, m_emailStatus};
        FrameNotify(m_frameId, UI_LOGINDLG_NOTIFY_ACCEPTED, reinterpret_cast<uintptr_t>(&success),
                    0);
    }
    // Makes the dialog ready for another try: the account is kept and the password cleared. The
    // fields are enabled before the focus is set, because Submit had disabled the control that
    // receives it.
    void Reenable() {
        ASSERTMSG(FrameGetChild(m_frameId, CHILD_LOGIN), "loginId");
        EnableFields(1);
        UpdateLoginButton(true);
        SendLogin(UI_LOGINCTL_MSG_CLEAR_PASSWORD, nullptr, nullptr);
        SendLogin(UI_LOGINCTL_MSG_FOCUS_FIRST_EMPTY, nullptr, nullptr);
    }

    // Holds the last e-mail status event's value, or 0 if none came, until a successful login
    // passes it on.
    uint32_t m_emailStatus = 0;
};

} // namespace

uint32_t UiLoginDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The base query is answered here, outside the instance, by naming CtlDefDlgProc as the base;
    // other messages go to the UiLoginDlg object.
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlDefDlgProc;
        return 0;
    }
    return CtlInstanceProc<UiLoginDlg>(hdr, arg, out);
}
