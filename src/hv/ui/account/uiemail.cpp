// The account's e-mail address: the change-of-e-mail dialog and the validation error dialog
// the login frame opens when the validation mail was rejected or returned.
#include <algorithm>
#include <string>
#include <string_view>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclitrans.h"
#include "hv/ui/account/uiacctconst.h"
#include "hv/ui/account/uiacctint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/dialog/uidlgapi.h"
#include "net/gamelib/gmapi.h"

namespace {

constexpr uint32_t EMAIL_CHARS = UI_LOGIN_EDIT_ACCOUNT_CHARS;
constexpr uint32_t EMAIL_PASSWORD_CHARS = UI_LOGIN_EDIT_PASSWORD_CHARS;
constexpr uint32_t LABEL_COLOR = 0xFFFFEAB8;
constexpr uint32_t TEXT_COLOR = 0xFFF0F0F0;
constexpr uint32_t EDIT_STYLE_HIDDEN = 0x1000000;
constexpr uint32_t KIND_CHANGE_EMAIL = NETCLI_EVENT_CHANGE_EMAIL;
constexpr uint32_t KIND_RESEND = NETCLI_EVENT_MAIL_VALIDATION;
// A 4-byte result followed by two fields of EMAIL_CHARS two-byte characters. With 64 characters
// that is 4 + 2 * 2 * 64 = 260 bytes.
constexpr unsigned CHANGE_RECORD_BYTES = 4 + 2 * 2 * EMAIL_CHARS;

uint32_t EmailShowText(uint32_t parent, uint32_t code, const char16_t* coded) {
    // Returns 0 when no services are set or they lack this hook. In that case no message frame
    // appears.
    const UiAcctServices* services = UiAcctGetServices();
    return services && services->showText ? services->showText(parent, code, coded, false, false)
                                          : 0;
}

uint32_t ShowKindError(uint32_t parent, uint32_t code, uint32_t kind, uint32_t result) {
    const UiAcctServices* services = UiAcctGetServices();
    // A result of 0 tells the caller that no error frame exists. The caller then has to enable its
    // dialog itself, because there is no message whose closing would do it.
    if (services && services->showKindError)
        return services->showKindError(parent, code, kind, result);
    LogMsgA(1, "Account: the server refused request kind %u with %u.", kind, result);
    return 0;
}

// The change of the account's e-mail: the new address twice and the password.
enum ChangeChild : uint32_t {
    // The title, labels, edits and buttons live as long as the dialog. The network wait and the
    // message are created when needed, and Child finds them again by these codes.
    EMAIL_C_TITLE = 0,
    C_EDIT_EMAIL1 = 1,
    C_EDIT_EMAIL2 = 2,
    C_EDIT_PASS = 3,
    C_TXT_EMAIL1 = 4,
    C_TXT_EMAIL2 = 5,
    C_TXT_PASS = 6,
    C_SUBMIT = 7,
    EMAIL_C_CANCEL = 8,
    EMAIL_C_NET_WAIT = 9,
    C_MESSAGE = 10,
};

// Runs one request at a time. Edits switch the submit button, Submit checks the input, locks the
// dialog and sends, and OnNetEvent removes the wait and either reports success, unlocks the dialog
// or shows an error. From the error, notification 6 goes back to editing and 7 submits again.
class UiChangeEmailDlg : public UiAcctDialog<UiChangeEmailDlg> {
    friend class UiAcctDialog<UiChangeEmailDlg>;

public:
    void OnCreate(uintptr_t) {
        char16_t current[EMAIL_CHARS + 1] = {};
        NetCliGetAccountName(current, EMAIL_CHARS + 1);
        UiAcctMakeText(m_frameId, 0x40000, EMAIL_C_TITLE, UiAcctMarkupParam(310, current),
                       u"TxtTitle");
        Label(C_TXT_EMAIL1, 312, u"TxtEmail1");
        Edit(C_EDIT_EMAIL1, 0, EMAIL_CHARS, u"EditEmail1");
        Label(C_TXT_EMAIL2, 313, u"TxtEmail2");
        Edit(C_EDIT_EMAIL2, 0, EMAIL_CHARS, u"EditEmail2");
        Label(C_TXT_PASS, 172, u"TxtPass");
        Edit(C_EDIT_PASS, EDIT_STYLE_HIDDEN, EMAIL_PASSWORD_CHARS, u"EditPass");
        // Starts disabled because the edits are empty. UpdateSubmit enables it once all three hold
        // text.
        FrameEnable(UiAcctMakeButton(m_frameId, 0x224002, C_SUBMIT, 33, u"BtnSubmit"), 0);
        UiAcctMakeButton(m_frameId, 0x222000, EMAIL_C_CANCEL, 24, u"BtnCancel");
        // The form is applied last, when the children created above under their names exist.
        FrameApplyForm(m_frameId, u"ActCtlChangeEmail");
    }
    // The dialog can be destroyed while a request is still running, so the registration is dropped
    // here as well as in OnNetEvent.
    void OnDestroy() { FrameUnregisterMsg(m_frameId, FRAME_MSG_POSTED); }

private:
    void Label(uint32_t code, uint32_t textId, const char16_t* name) {
        uint32_t text = UiAcctMakeText(m_frameId, 0, code, TextEncode(textId), name);
        CtlTextSetColor(text, &LABEL_COLOR);
    }
    void Edit(uint32_t code, uint32_t styles, uint32_t chars, const char16_t* name) {
        uint32_t edit = FrameCreate(m_frameId, styles, code, UiCtlEditProc, 0, name);
        CtlEditSetMaxChars(edit, chars + 1);
    }
    void Submit() {
        // The edits are read afresh on each call, so a retry from the error message sends what
        // they hold at that moment.
        std::u16string email = UiAcctEditText(Child(C_EDIT_EMAIL1), EMAIL_CHARS);
        std::u16string repeated = UiAcctEditText(Child(C_EDIT_EMAIL2), EMAIL_CHARS);
        char16_t current[EMAIL_CHARS + 1] = {};
        NetCliGetAccountName(current, EMAIL_CHARS + 1);
        char16_t tested[EMAIL_CHARS + 1] = {};
        uint32_t refusal = UiChangeEmailCheck(email.c_str(), repeated.c_str(), current, tested);
        // A refused input stops before the password is read or anything is sent. Only the
        // invalid-address text takes a parameter, the address as the validator wrote it into
        // tested; the others are plain texts.
        if (refusal) {
            Message(refusal == UI_EMAIL_TEXT_INVALID ? UiAcctMarkupParam(refusal, tested)
                                                     : TextEncode(refusal));
            return;
        }
        std::u16string password = UiAcctEditText(Child(C_EDIT_PASS), EMAIL_PASSWORD_CHARS);
        // The dialog is locked and registered for the posted answer before the request goes out,
        // so the input can't change meanwhile and an early answer finds its receiver.
        FrameEnable(m_frameId, 0);
        FrameCreate(m_frameId, 0, EMAIL_C_NET_WAIT, DlgNetCancelProc, 0, nullptr);
        FrameRegisterMsg(m_frameId, FRAME_MSG_POSTED);
        NetCliChangeEmail(email.c_str(), password.c_str());
        // Overwrites this local copy of the password as soon as the call that needs it has
        // returned.
        UiAcctWipe(password);
    }
    void Message(const char16_t* coded) {
        // At most one message may exist, since Child looks it up by its code. An older one goes
        // before the new one takes the code.
        if (uint32_t old = Child(C_MESSAGE))
            FrameDestroy(old);
        EmailShowText(m_frameId, C_MESSAGE, coded);
    }
    void UpdateSubmit() {
        // Tests only that the edits are not empty. Two addresses without a password keep the
        // button disabled, while two differing addresses with a password enable it and are refused
        // later in Submit.
        bool filled = true;
        for (uint32_t code : {C_EDIT_EMAIL1, C_EDIT_EMAIL2, C_EDIT_PASS})
            filled = filled && CtlEditGetTextLength(Child(code)) != 0;
        FrameEnable(Child(C_SUBMIT), filled);
    }
    void OnNotify(const FrameNotifyMsg* msg) {
        switch (msg->childCode) {
        case C_EDIT_EMAIL1:
        case C_EDIT_EMAIL2:
        case C_EDIT_PASS:
            if (msg->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                UpdateSubmit();
            break;
        case C_SUBMIT:
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
                Submit();
            break;
        case EMAIL_C_CANCEL:
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
                FrameNotify(m_frameId, UI_CHANGEEMAIL_NOTIFY_CANCEL, 0, 0);
            break;
        case EMAIL_C_NET_WAIT:
            // Cancelling doesn't close the wait. It is disabled so it can't be pressed again, and
            // it stays until the transaction's answer arrives in OnNetEvent, where
            // RESULT_CANCELLED unlocks the dialog.
            if (msg->notifyId == 7) {
                FrameEnable(msg->frameId, 0);
                NetCliCancelTransactions(NETCLI_TRANS_CHANGE_EMAIL);
            }
            break;
        case C_MESSAGE:
            // Going back to editing keeps the addresses but clears the password. The dialog is
            // enabled before the focus is set, and UpdateSubmit is called directly so the button
            // goes off without waiting for a change notification from the edit.
            if (msg->notifyId == 6) {
                CtlEditSetText(Child(C_EDIT_PASS), u"");
                FrameDestroy(msg->frameId);
                FrameEnable(m_frameId, 1);
                FrameSetFocus(Child(C_EDIT_PASS));
                UpdateSubmit();
            } else if (msg->notifyId == 7) {
                // After a server error the dialog is still locked from the first attempt. The
                // message is removed first, which frees its code for the next error.
                FrameDestroy(msg->frameId);
                Submit();
            }
            break;
        }
    }
    void OnNetEvent(const FramePostedMsg* msg) {
        // The size is checked before the first four bytes are read as the result.
        if (msg->code != NETCLI_EVENT_CHANGE_EMAIL || msg->bytes < 4)
            return;
        // The wait and the registration go before the result is handled, so a later Submit can
        // create both again and a handler of the notification finds the request finished.
        if (uint32_t wait = Child(EMAIL_C_NET_WAIT))
            FrameDestroy(wait);
        FrameUnregisterMsg(m_frameId, FRAME_MSG_POSTED);
        const uint8_t* data = static_cast<const uint8_t*>(msg->data);
        uint32_t result = LoadU32(data);
        // Success needs the whole record, not just the result. The notification carries a pointer
        // into the posted data, not a copy, so a receiver that needs the record later has to copy
        // it. The dialog is left disabled here.
        if (result == RESULT_OK && msg->bytes >= CHANGE_RECORD_BYTES) {
            FrameNotify(m_frameId, UI_CHANGEEMAIL_NOTIFY_CHANGED, reinterpret_cast<uintptr_t>(data),
                        0);
        } else if (result == RESULT_CANCELLED) {
            // A cancelled request shows no error and keeps all edits filled, so the user can
            // submit again at once.
            FrameEnable(m_frameId, 1);
        } else if (!ShowKindError(m_frameId, C_MESSAGE, KIND_CHANGE_EMAIL, result)) {
            FrameEnable(m_frameId, 1);
        }
    }
};

// A validation mail that was rejected or returned: change the address, send it again or go
// on with the login.
enum ValidationChild : uint32_t {
    // V_TEXT to V_GO_ON must stay consecutive and in display order: creation, measuring and layout
    // all run through them by counting.
    V_TEXT = 0,
    V_CHANGE = 1,
    V_RESEND = 2,
    V_GO_ON = 3,
    V_CANCEL = 4,
    V_ERROR = 5,
    V_NET_WAIT = 6,
};

// Shows the rejected address with three links and a cancel button. Changing, going on and
// cancelling are only passed to the parent; sending the mail again is done here, with the same
// lock, wait and answer steps as in the change dialog.
class UiValidationErrorDlg : public UiAcctDialog<UiValidationErrorDlg> {
    friend class UiAcctDialog<UiValidationErrorDlg>;

public:
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) { *msg->baseProc = CtlDefDlgProc; }
    void OnCreate(uintptr_t createParam) {
        // createParam has to point to a UiLoginSuccess whose status is rejected or returned. It is
        // used only during creation; the address is copied out below, so no pointer to it is kept.
        const UiLoginSuccess* login = reinterpret_cast<const UiLoginSuccess*>(createParam);
        ASSERTMSG(login &&
                      (login->emailStatus == MAIL_REJECTED || login->emailStatus == MAIL_RETURNED),
                  "login.emailStatus == NET_MAIL_VALIDATION_REJECTED || login.emailStatus == "
                  "NET_MAIL_VALIDATION_RETURNED");
        std::u16string email;
        // The address field may fill all EMAIL_CHARS characters without a terminator, so the loop
        // ends at a zero or at the field's end. Characters are two bytes apart: the fourth, i = 3,
        // is read at offset 6 of the field.
        for (unsigned i = 0; i < EMAIL_CHARS; ++i) {
            char16_t c = char16_t(LoadU16(login->reply + REPLY_EMAIL + 2 * i));
            if (!c)
                break;
            email += c;
        }
        UiAcctMakeText(m_frameId, 0x20300, V_TEXT, UiAcctMarkupParam(334, email.c_str()), nullptr);
        // Child codes and text ids advance together: 335 for V_CHANGE, 336 for V_RESEND and 337
        // for V_GO_ON.
        for (uint32_t i = 0; i < 3; ++i) {
            // Local to one pass of the loop, so the control has to take the text during
            // FrameCreate.
            const char16_t* text[1] = {TextEncode(335 + i)};
            uint32_t link = FrameCreate(m_frameId, 768, V_CHANGE + i, CtlTextMlProc,
                                        reinterpret_cast<uintptr_t>(text), nullptr);
            CtlTextMlSetTextColor(link, TEXT_COLOR);
            CtlTextMlSetHoverColor(link, LINK_HOVER_COLOR);
        }
        UiAcctMakeButton(m_frameId, 0x222300, V_CANCEL, 24, nullptr);
    }
    void OnDestroy() { FrameUnregisterMsg(m_frameId, FRAME_MSG_POSTED); }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        // One font height separates neighbouring rows. With a font of 10, a text of 40, links of
        // 15 and a button of 20 this gives 40 + 3 * 25 + 30 = 145.
        float f = FrameGetFontHeight(m_frameId), w = msg->availWidth;
        float h = Measure(V_TEXT, w).y;
        for (uint32_t code = V_CHANGE; code <= V_GO_ON; ++code)
            h += f + Measure(code, w).y;
        h += f + Measure(V_CANCEL, w).y;
        *msg->desired = {w, h};
        return true;
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        float f = FrameGetFontHeight(m_frameId), w = msg->clientWidth;
        // y starts at the top edge and moves down, and each row is placed by its lower edge. With
        // the height of 145 from OnMeasure's example the text sits at 105, the links at 80, 55 and
        // 30, and the button ends at 0. Spacing must change in both methods together.
        float y = msg->clientHeight;
        for (uint32_t code = V_TEXT; code <= V_GO_ON; ++code) {
            float h = Measure(code, w).y;
            y -= h;
            Place(code, 0, y, w, h);
            y -= f;
        }
        FramePoint button = Measure(V_CANCEL, w);
        // The button keeps its own measured width and is set against the right edge, while the
        // rows above take the full width.
        Place(V_CANCEL, w - button.x, y - button.y, button.x, button.y);
        return true;
    }

private:
    void Resend() {
        // Also reached from the error's retry, when the dialog is already locked. Registration
        // comes before the request so the answer finds its receiver.
        FrameEnable(m_frameId, 0);
        FrameCreate(m_frameId, 0, V_NET_WAIT, DlgNetCancelProc, 0, nullptr);
        FrameRegisterMsg(m_frameId, FRAME_MSG_POSTED);
        NetCliMailValidationRequest();
    }
    void OnNotify(const FrameNotifyMsg* msg) {
        bool link = msg->notifyId == CTL_TEXTML_NOTIFY_LINK;
        switch (msg->childCode) {
        case V_CHANGE:
            if (link)
                FrameNotify(m_frameId, UI_VALIDATION_NOTIFY_CHANGE, 0, 0);
            break;
        case V_RESEND:
            if (link)
                Resend();
            break;
        case V_GO_ON:
            if (link)
                FrameNotify(m_frameId, UI_VALIDATION_NOTIFY_GO_ON, 0, 0);
            break;
        case V_CANCEL:
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
                FrameNotify(m_frameId, UI_VALIDATION_NOTIFY_CANCEL, 0, 0);
            break;
        case V_ERROR:
            // Retry leaves the dialog locked, because Resend starts the next request at once. Only
            // closing the error with 6 unlocks it.
            if (msg->notifyId == 7) {
                FrameDestroy(msg->frameId);
                Resend();
            } else if (msg->notifyId == 6) {
                FrameDestroy(msg->frameId);
                FrameEnable(m_frameId, 1);
            }
            break;
        case V_NET_WAIT:
            // The wait stays, disabled, until the cancelled transaction's answer removes it in
            // OnNetEvent.
            if (msg->notifyId == 7) {
                FrameEnable(msg->frameId, 0);
                NetCliCancelTransactions(NETCLI_TRANS_MAIL_VALIDATION);
            }
            break;
        }
    }
    void OnNetEvent(const FramePostedMsg* msg) {
        if (msg->code != NETCLI_EVENT_MAIL_VALIDATION || msg->bytes < 4)
            return;
        // Registration and wait are removed before the parent is notified, as its handler may
        // close this dialog.
        FrameUnregisterMsg(m_frameId, FRAME_MSG_POSTED);
        if (uint32_t wait = Child(V_NET_WAIT))
            FrameDestroy(wait);
        uint32_t result = LoadU32(static_cast<const uint8_t*>(msg->data));
        // On success the dialog stays locked and the parent decides what follows. A cancelled
        // request unlocks it without trying to show an error; other results unlock it only when no
        // error frame could be shown.
        if (result == RESULT_OK)
            FrameNotify(m_frameId, UI_VALIDATION_NOTIFY_RESENT, 0, 0);
        else if (result == RESULT_CANCELLED ||
                 !ShowKindError(m_frameId, V_ERROR, KIND_RESEND, result))
            FrameEnable(m_frameId, 1);
    }
};

} // namespace

// Returns 0 for an acceptable new address or the text id of the first refusal, tested in a fixed
// order: invalid, unchanged, repeated differently. tested receives the validator's output and
// needs room for the terminator. email and repeated must not be null, since they are read as
// strings.
uint32_t UiChangeEmailCheck(const char16_t* email, const char16_t* repeated,
                            const char16_t* current,
                            char16_t tested[UI_LOGIN_EDIT_ACCOUNT_CHARS + 1]) {
    if (GmNameValidateEmail(tested, email, EMAIL_CHARS, 0) != 0)
        return UI_EMAIL_TEXT_INVALID;
    if (std::u16string_view(email) == std::u16string_view(current ? current : u""))
        return UI_EMAIL_TEXT_UNCHANGED;
    if (std::u16string_view(repeated) != std::u16string_view(email))
        return UI_EMAIL_TEXT_DIFFERS;
    return 0;
}

uint32_t UiChangeEmailDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<UiChangeEmailDlg>(hdr, arg, out);
}

uint32_t UiValidationErrorDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<UiValidationErrorDlg>(hdr, arg, out);
}
