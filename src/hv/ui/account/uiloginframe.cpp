// The login frame: the logo, the bottom bar, the options button, the hide-interface toggle,
// the message of the day and the login dialog with every dialog that may follow a login
// reply. It walks an accepted reply through the e-mail, licence and matrix-card checks and
// hands it to the scene when all pass.
#include <cstring>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/oslocale.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlint.h"
#include "engine/text/textapi.h"
#include "hv/const/consteula.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclitrans.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/account/uiacctconst.h"
#include "hv/ui/account/uiacctint.h"
#include "hv/ui/controls/uictlapi.h"

namespace {

// The code a child is created under is how Child() finds it again. Fixed children stay below
// CHILD_DIALOG_FIRST, because from 10 upwards a code is 10 plus a Dialog value: the login dialog
// is 11 and the matrix card 12.
constexpr uint32_t CHILD_BOTTOM_BAR = 0;
constexpr uint32_t CHILD_HIDE_UI = 1;
constexpr uint32_t CHILD_RATING = 2;
constexpr uint32_t CHILD_RATING_REASON = 3;
constexpr uint32_t CHILD_MOTD = 4;
constexpr uint32_t CHILD_OPTIONS = 5;
constexpr uint32_t CHILD_RESENT = 6;
constexpr uint32_t CHILD_MATRIX_ERROR = 7;
constexpr uint32_t CHILD_RATING_TEXT = 9;
constexpr uint32_t CHILD_DIALOG_FIRST = 10;
constexpr uint32_t TEXT_OPTIONS = 1345;
constexpr uint32_t TEXT_RATING = 73187;
constexpr uint32_t TEXT_EMAIL_CHANGED = 315;
constexpr uint32_t TEXT_MAIL_RESENT = 338;
constexpr uint32_t OPTIONS_STYLE = 0x20000;
constexpr uint32_t ART_RATING = 106033;
constexpr uint32_t ART_RATING_BORDER = 296233;
// Byte offsets into the login reply. The licence version is a single byte, the matrix flag a
// 32-bit value, and the matrix cells three 32-bit values at 292, 296 and 300.
constexpr unsigned REPLY_EULA_VERSION = 272;
constexpr unsigned REPLY_MATRIX_FLAG = 288;
constexpr unsigned REPLY_MATRIX_CELLS = 292;
constexpr int32_t TERRITORY_RATED = 1;
// OpenDialog sets a title just for text ids below this limit.
constexpr uint32_t TEXT_STRING_LIMIT = 100298;

// A value serves both as the row index in DialogOf and as the offset from CHILD_DIALOG_FIRST, so
// the order here must match s_rows. DIALOGS has to stay last, since it sizes the table and bounds
// the range checks.
enum Dialog : uint32_t {
    DLG_EULA,
    DLG_LOGIN,
    DLG_MATRIX_CARD,
    DLG_CHANGE_EMAIL,
    DLG_VALIDATION_ERROR,
    DLG_CHOOSE_ACCOUNT,
    DLG_SECONDARY_AUTH,
    DIALOGS
};

struct DialogRow {
    const char16_t* name;
    FrameProc proc;
    uint32_t title;
};

// Indexes the table without a check of its own; OpenDialog asserts the range before calling it.
const DialogRow& DialogOf(uint32_t dialog) {
    static const DialogRow s_rows[DIALOGS] = {
        {u"Eula", UiEulaDlgProc, 292},
        {u"Login", UiLoginDlgProc, 173},
        {u"MatrixCard", UiMatrixCardProc, 58760},
        {u"Rename", UiChangeEmailDlgProc, 311},
        {u"ValidationError", UiValidationErrorDlgProc, 333},
        {u"ChooseAccount", UiChooseAccountProc, 1},
        {nullptr, UiSecondaryAuthProc, 1},
    };
    return s_rows[dialog];
}

// The offset shifts the picture vertically from the bottom edge of the frame: a positive value
// pushes it down past the edge, a negative one lifts it.
struct Logo {
    uint32_t fileId;
    FramePoint size;
    float offset;
};

// A match on either language is enough, and 6 is tested before 7. With text language 7 and system
// language 6 the first logo is therefore chosen.
Logo LogoFor(uint32_t textLanguage, uint32_t osLanguage) {
    if (textLanguage == 6 || osLanguage == 6)
        return {164309, {512, 256}, 0};
    if (textLanguage == 7 || osLanguage == 7)
        return {199311, {512, 256}, 26};
    return {134737, {512, 128}, -18};
}

// The rating notice's two pictures, both cut from one art: the third of its 85-texel cells
// and the left 167 texels.
constexpr uintptr_t RATING_MARK = 0;
constexpr uintptr_t RATING_REASON = 1;

// Serves both rating pictures. The creation parameter says which one the frame shows; it is kept
// in the frame's param slot and read again on paint and on measure, so the two answers agree.
// Other messages go on to FrameDefProc.
uint32_t RatingArtProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        if (hdr->param)
            *hdr->param = static_cast<const FrameCreateMsg*>(arg)->createParam;
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFF);
        break;
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(arg);
        if (!(paint->layers & 2))
            break;
        // With no param slot the picture falls back to the mark.
        bool reason = hdr->param && *hdr->param == RATING_REASON;
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(ART_RATING, path);
        // The mark starts at 170, which is two cells of 85, and covers texels 170 to 254 of the
        // 256-wide art. The reason starts at 0 and is 167 wide.
        FrameAddArt(hdr->frameId, &paint->client, path, {256, 128}, {reason ? 0.0f : 170.0f, 0},
                    {reason ? 167.0f : 85.0f, 128}, 7, 0, 1, nullptr);
        break;
    }
    case FRAME_MSG_MEASURE: {
        // Asks for exactly the size of the cut taken in the paint case; change the two together or
        // the picture will be stretched. Returning here keeps the default measure from answering.
        bool reason = hdr->param && *hdr->param == RATING_REASON;
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {reason ? 167.0f : 85.0f, 128};
        return 0;
    }
    }
    return FrameDefProc(hdr, arg, out);
}

// Accepted keeps the reply in m_reply, and the later checks read that copy rather than the
// dialog's data. A check that needs the user opens its dialog and returns; the answer comes back
// through OnChild, which either resumes at a later check or ends the login and brings the login
// dialog back. Pointers given to dialogs or to the parent refer to members, so they hold as long
// as the frame does.
class UiLoginFrame : public CtlInstance {
public:
    // The login dialog must exist before Restore, which shows and focuses it, and both territory
    // sources are read before UpdateRating decides on the rating notice.
    void OnCreate(uintptr_t) {
        uint32_t hide = FrameCreate(m_frameId, 0, CHILD_HIDE_UI, UiCtlHideUiProc, 0, u"HideUi");
        FrameAddClass(hide, UiCtlPanelProc, UI_PANEL_LOOK_4);
        if (PrefGetFlag(PREF_FLAG_AUTO_HIDE_UI))
            CtlBtnSetChecked(hide, 1);
        OpenDialog(DLG_LOGIN, 0, 0);
        FrameCreate(m_frameId, OPTIONS_STYLE, CHILD_OPTIONS, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_OPTIONS)), u"OptionsBtn");
        uint32_t bar =
            FrameCreate(m_frameId, 0, CHILD_BOTTOM_BAR, UiAcctBottomBarProc, 0, u"BottomBar");
        FrameSetDepth(bar, -1);
        // A negative group becomes 0, so the guess can't be mistaken for the -1 that marks an
        // unknown server territory.
        int group = OsGetUserCountryGroup();
        m_guessedTerritory = group < 0 ? 0 : group;
        FrameRegisterMsg(m_frameId, FRAME_MSG_POSTED);
        // The server's territory counts only if the call returns 0 and the value isn't -1.
        // Otherwise the guess stays in force until a server hello brings one.
        uint32_t territory = 0;
        if (NetCliGetServerTerritory(&territory) == 0 && int32_t(territory) != -1)
            m_serverTerritory = int32_t(territory);
        UpdateRating();
        m_emailStatus = 0;
        Restore();
        // The chat filter event makes the same test, so the message of the day is created once
        // whichever comes first.
        if (!Child(CHILD_MOTD))
            CreateMotd();
        FrameApplyForm(m_frameId, u"ActFrLogin");
        FrameRegisterMsg(m_frameId, FRAME_MSG_FONT_SET);
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_PAINT:
            Paint(static_cast<const FramePaintMsg*>(arg));
            break;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(static_cast<const FrameNotifyMsg*>(arg));
            break;
        // A nonzero argument means the frame became visible, so the login dialog gets its focus
        // back.
        case FRAME_MSG_SHOWN:
            if (CtlArg(arg))
                Restore();
            break;
        case FRAME_MSG_FONT_SET:
            FrameInvalidate(m_frameId);
            break;
        case FRAME_MSG_POSTED:
            OnNetEvent(static_cast<const FramePostedMsg*>(arg));
            break;
        }
        return false;
    }

private:
    uint32_t Dialog(uint32_t dialog) const { return Child(CHILD_DIALOG_FIRST + dialog); }
    // Does nothing when the child is absent, so callers needn't test first.
    void DestroyChild(uint32_t code) {
        if (uint32_t child = Child(code))
            FrameDestroy(child);
    }
    // The dialog must not be open already, since its child code has to be free. If the frame can't
    // be created, the class, title and layout steps are skipped. The form is applied again at the
    // end to take in the new child.
    void OpenDialog(uint32_t dialog, uint32_t styles, uintptr_t createParam) {
        ASSERTMSG(dialog < DIALOGS, "dialog < DIALOGS");
        uint32_t code = CHILD_DIALOG_FIRST + dialog;
        ASSERTMSG(!Child(code), "!FrameGetChild(frame, code)");
        const DialogRow& row = DialogOf(dialog);
        uint32_t id = FrameCreate(m_frameId, styles, code, row.proc, createParam, row.name);
        if (!FrameIsValid(id))
            return;
        FrameAddClass(id, UiCtlDlgProc, 0);
        if (row.title < TEXT_STRING_LIMIT)
            FrameSetTitle(id, TextEncode(row.title));
        FrameApplyForm(m_frameId, u"ActFrLogin");
    }
    void CreateMotd() {
        FrameCreate(m_frameId, 0, CHILD_MOTD, UiMotdProc, 0, u"Motd");
        FrameApplyForm(m_frameId, u"ActFrLogin");
    }
    // Undoes HideLogin. It also enables the login dialog, because that dialog is disabled while a
    // login is pending.
    void Restore() {
        if (uint32_t login = Dialog(DLG_LOGIN)) {
            FrameShow(login, 1);
            FrameEnable(login, 1);
            FrameSetFocus(login);
        }
        if (uint32_t motd = Child(CHILD_MOTD))
            FrameShow(motd, 1);
    }
    // Needs an existing login dialog. The two e-mail dialogs pass false and leave the message of
    // the day visible; the licence, matrix, account and second-factor dialogs pass true.
    void HideLogin(bool withMotd) {
        uint32_t login = Dialog(DLG_LOGIN);
        ASSERTMSG(login, "GetDialog(frame, DLG_LOGIN)");
        FrameShow(login, 0);
        if (withMotd)
            if (uint32_t motd = Child(CHILD_MOTD))
                FrameShow(motd, 0);
    }
    // For leaving after the server has accepted the login. Where the login is still pending,
    // OnDialog cancels its transaction instead.
    void LogoutAndRestore() {
        NetCliLogout();
        Restore();
    }
    // The server's value wins over the guess. With a guess of 1 and no word from the server the
    // result is 1; after a hello carrying 0 it is 0.
    int32_t Territory() const {
        return m_serverTerritory == -1 ? m_guessedTerritory : m_serverTerritory;
    }
    // Brings the rating notice in line with the current territory. The mark's user data records
    // the territory it was built for, so a repeated call for the same one returns early and keeps
    // the frames. On a change the three parts are removed, and they are rebuilt just for
    // TERRITORY_RATED.
    void UpdateRating() {
        int32_t territory = Territory();
        uint32_t rating = Child(CHILD_RATING);
        if (rating && int32_t(FrameGetUserData(rating)) == territory)
            return;
        DestroyChild(CHILD_RATING);
        DestroyChild(CHILD_RATING_REASON);
        DestroyChild(CHILD_RATING_TEXT);
        if (territory == TERRITORY_RATED) {
            uint32_t reason = FrameCreate(m_frameId, 0, CHILD_RATING_REASON, RatingArtProc,
                                          RATING_REASON, u"RatingKoreaReason");
            // Adds the border as a further class on the reason picture; the mark goes without one.
            FrameAddClass(reason, UiLoginFrameRatingBorderProc, 0);
            rating =
                FrameCreate(m_frameId, 0, CHILD_RATING, RatingArtProc, RATING_MARK, u"RatingKorea");
            FrameSetUserData(rating, uint32_t(territory));
            const char16_t* text[1] = {TextEncode(TEXT_RATING)};
            uint32_t notice =
                FrameCreate(m_frameId, CTLTEXT_STYLE_CENTER, CHILD_RATING_TEXT, CtlTextProc,
                            reinterpret_cast<uintptr_t>(text), u"RatingKoreaTxt");
            FrameSetTextStyle(notice, 7);
        }
        FrameApplyForm(m_frameId, u"ActFrLogin");
    }
    void Paint(const FramePaintMsg* paint) {
        if (!(paint->layers & (1u << 5)))
            return;
        Logo logo = LogoFor(TextGetLanguage(), OsGetUserLanguage());
        float w = paint->width, h = paint->height;
        // Centres the logo and measures it from the bottom edge. In a 1024 by 768 frame the
        // default logo, 512 by 128 with offset -18, spans x 256 to 768 and y 622 to 750.
        FrameRectF rect = {w / 2 - logo.size.x / 2, logo.offset + h - logo.size.y,
                           w / 2 + logo.size.x / 2, h + logo.offset};
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(logo.fileId, path);
        FrameAddArt(m_frameId, &rect, path, logo.size, {0, 0}, logo.size, 7, 18, 5, nullptr);
    }
    // Payloads are read only after a length check, so a hello or short-code event with fewer than
    // four bytes is ignored.
    void OnNetEvent(const FramePostedMsg* msg) {
        const uint8_t* data = static_cast<const uint8_t*>(msg->data);
        if (msg->code == NETCLI_EVENT_SERVER_HELLO && msg->bytes >= 4) {
            m_serverTerritory = int32_t(LoadU32(data));
            UpdateRating();
        } else if (msg->code == NETCLI_EVENT_CHAT_FILTER) {
            if (!Child(CHILD_MOTD))
                CreateMotd();
        } else if (msg->code == NETCLI_EVENT_SHORT_CODE && msg->bytes >= 4) {
            OnMatrixAnswer(LoadU32(data));
        }
    }
    // Handles the server's answer to the code sent from the matrix card. Zero closes the card and
    // completes the login. Otherwise the error is shown over the card, and logging out waits until
    // that error is closed; if it can't be shown, the logout happens at once.
    void OnMatrixAnswer(uint32_t result) {
        uint32_t matrix = Dialog(DLG_MATRIX_CARD);
        // OnDialog disabled the card when it sent the code, so it is enabled again before the
        // result is looked at.
        if (matrix)
            FrameEnable(matrix, 1);
        if (result == 0) {
            if (matrix)
                FrameDestroy(matrix);
            Complete();
            return;
        }
        const UiAcctServices* services = UiAcctGetServices();
        // showLoginError takes a whole login reply, so one is built with the result in its first
        // four bytes and zeros elsewhere.
        uint8_t reply[UI_LOGIN_REPLY_BYTES] = {};
        StoreU32(reply, result);
        if (!services || !services->showLoginError(m_frameId, CHILD_MATRIX_ERROR, reply, 0)) {
            DestroyChild(CHILD_DIALOG_FIRST + DLG_MATRIX_CARD);
            LogoutAndRestore();
        }
    }
    // The frame is disabled before the notification, so it takes no more input while the receiver
    // acts on the reply. The receiver gets a pointer into this object, not a copy.
    void Complete() {
        FrameEnable(m_frameId, 0);
        FrameNotify(m_frameId, UI_LOGINFRAME_NOTIFY_COMPLETE, reinterpret_cast<uintptr_t>(m_reply),
                    0);
    }
    // The road after an accepted login; each check may open its dialog and stop.
    void Accepted(const UiLoginSuccess* success) {
        // Copied because the checks that follow may run long after this notification has returned.
        std::memcpy(m_reply, success->reply, UI_LOGIN_REPLY_BYTES);
        m_emailStatus = success->emailStatus;
        // A second-factor dialog may still be open when its login is accepted, and has to go
        // before another dialog opens.
        DestroyChild(CHILD_DIALOG_FIRST + DLG_SECONDARY_AUTH);
        if (m_emailStatus == MAIL_REJECTED || m_emailStatus == MAIL_RETURNED) {
            HideLogin(false);
            // Points at the member copy of the reply, not at the caller's record, so the dialog
            // can read it after this call returns.
            m_success = {m_reply, m_emailStatus};
            OpenDialog(DLG_VALIDATION_ERROR, 0, reinterpret_cast<uintptr_t>(&m_success));
            return;
        }
        CheckEula();
    }
    // Also entered from the validation dialog and from the closing of the mail-resent message. It
    // reads m_reply, so Accepted must have run before.
    void CheckEula() {
        int32_t home = NetCliGetAccountTerritory();
        if (UiLoginNeedsEula(home, m_reply[REPLY_EULA_VERSION])) {
            HideLogin(true);
            OpenDialog(DLG_EULA, 0, uintptr_t(home));
            return;
        }
        CheckMatrix();
    }
    // The last check, reached when no licence is needed or once it has been accepted. The cells
    // are copied to m_cells because the dialog receives their address.
    void CheckMatrix() {
        if (LoadU32(m_reply + REPLY_MATRIX_FLAG) != 0) {
            HideLogin(true);
            for (unsigned i = 0; i < 3; ++i)
                m_cells[i] = LoadU32(m_reply + REPLY_MATRIX_CELLS + 4 * i);
            OpenDialog(DLG_MATRIX_CARD, 0, reinterpret_cast<uintptr_t>(m_cells));
            return;
        }
        Complete();
    }
    // Drops the message when no services are set. The code becomes the child code under which the
    // closing notification returns to OnChild.
    void ShowMessage(uint32_t code, uint32_t textId, const char16_t* literal) {
        const UiAcctServices* services = UiAcctGetServices();
        if (services)
            services->showText(m_frameId, code, UiAcctMarkupParam(textId, literal), true, false);
    }
    void OnChild(const FrameNotifyMsg* msg) {
        uint32_t id = msg->notifyId;
        switch (msg->childCode) {
        // Stored at once, and read back by OnCreate the next time the frame is built.
        case CHILD_HIDE_UI:
            if (id == CTL_BTN_NOTIFY_CHECKED || id == CTL_BTN_NOTIFY_UNCHECKED)
                PrefSetFlag(PREF_FLAG_AUTO_HIDE_UI, id == CTL_BTN_NOTIFY_CHECKED);
            break;
        case CHILD_OPTIONS:
            if (id == CTL_BTN_NOTIFY_CLICK && UiAcctGetServices() &&
                UiAcctGetServices()->openOptions)
                UiAcctGetServices()->openOptions();
            break;
        // The account is still logged in at this point, so closing the message carries on with the
        // licence check.
        case CHILD_RESENT:
            if (id == 6)
                CheckEula();
            break;
        // The error and the card close together, so a wrong code ends the login instead of
        // allowing another try on the same card.
        case CHILD_MATRIX_ERROR:
            if (id == 6) {
                DestroyChild(CHILD_MATRIX_ERROR);
                DestroyChild(CHILD_DIALOG_FIRST + DLG_MATRIX_CARD);
                LogoutAndRestore();
            }
            break;
        default:
            // Turns child codes 10 to 16 back into Dialog values 0 to 6.
            if (msg->childCode >= CHILD_DIALOG_FIRST &&
                msg->childCode < CHILD_DIALOG_FIRST + DIALOGS)
                OnDialog(msg->childCode - CHILD_DIALOG_FIRST, msg);
            break;
        }
    }
    // Ids 6 and 7 have no common meaning across the dialogs: 6 accepts the licence but cancels the
    // matrix card. Values from the message are read before the dialog is destroyed.
    void OnDialog(uint32_t dialog, const FrameNotifyMsg* msg) {
        uint32_t id = msg->notifyId;
        uint32_t frame = msg->frameId;
        switch (dialog) {
        case DLG_EULA:
            if (id == 6) {
                NetCliSendByte(uint32_t(msg->param1) & 0xFF);
                FrameDestroy(frame);
                // Goes straight to the matrix check. m_reply still holds the old licence version,
                // so CheckEula would open the licence again.
                CheckMatrix();
            } else if (id == 7) {
                FrameDestroy(frame);
                LogoutAndRestore();
            }
            break;
        case DLG_LOGIN:
            OnLoginDialog(msg);
            break;
        case DLG_MATRIX_CARD:
            if (id == 7 && msg->param1) {
                NetCliSendShortCode(reinterpret_cast<const char16_t*>(msg->param1));
                // Disabled until OnMatrixAnswer runs, so the same card can't send a second code
                // meanwhile.
                FrameEnable(frame, 0);
            } else if (id == 6) {
                FrameDestroy(frame);
                LogoutAndRestore();
            }
            break;
        case DLG_CHANGE_EMAIL:
            if (id == 6) {
                const uint8_t* record = reinterpret_cast<const uint8_t*>(msg->param1);
                FrameDestroy(frame);
                NetCliLogout();
                if (uint32_t login = Dialog(DLG_LOGIN))
                    FrameSendMsg(login, UI_LOGINDLG_MSG_CLEAR, nullptr, nullptr);
                Restore();
                if (record)
                    ShowEmailChanged(record);
            } else if (id == 7) {
                FrameDestroy(frame);
                LogoutAndRestore();
            }
            break;
        case DLG_VALIDATION_ERROR:
            OnValidationError(frame, id);
            break;
        // Choosing sends the name while the dialog still exists, then shows the login dialog
        // again, which receives the next login result. Id 7 cancels the pending login; no logout
        // is needed, as nothing has been accepted yet.
        case DLG_CHOOSE_ACCOUNT:
            if (id == 6) {
                NetCliSelectGameAccount(reinterpret_cast<const char16_t*>(msg->param1));
                FrameDestroy(frame);
                Restore();
            } else if (id == 7) {
                FrameDestroy(frame);
                NetCliCancelTransactions(NETCLI_TRANS_LOGIN);
                Restore();
            }
            break;
        case DLG_SECONDARY_AUTH:
            // Both ids abandon the login. On success the dialog is closed by Accepted instead.
            if (id == 6 || id == 7) {
                FrameDestroy(frame);
                NetCliCancelTransactions(NETCLI_TRANS_LOGIN);
                Restore();
            }
            break;
        }
    }
    void OnLoginDialog(const FrameNotifyMsg* msg) {
        switch (msg->notifyId) {
        case UI_LOGINDLG_NOTIFY_ACCEPTED:
            Accepted(reinterpret_cast<const UiLoginSuccess*>(msg->param1));
            break;
        case UI_LOGINDLG_NOTIFY_CREATE:
            // Kept in a member because the notification carries its address.
            m_createTerritory = Territory();
            FrameNotify(m_frameId, UI_LOGINFRAME_NOTIFY_CREATE,
                        reinterpret_cast<uintptr_t>(&m_createTerritory), 0);
            break;
        case 8:
            FrameNotify(m_frameId, UI_LOGINFRAME_NOTIFY_8, 0, 0);
            break;
        case UI_LOGINDLG_NOTIFY_CHOOSE_ACCOUNT:
            HideLogin(true);
            DestroyChild(CHILD_DIALOG_FIRST + DLG_SECONDARY_AUTH);
            OpenDialog(DLG_CHOOSE_ACCOUNT, 0, 0);
            break;
        case UI_LOGINDLG_NOTIFY_SECOND_FACTOR:
            HideLogin(true);
            // The second factor may be asked for again while its dialog is open, and OpenDialog
            // asserts that the code is free.
            if (!Dialog(DLG_SECONDARY_AUTH))
                OpenDialog(DLG_SECONDARY_AUTH, 0, msg->param1);
            break;
        }
    }
    // Id 6 moves on to changing the address, 7 logs out, 8 continues with the licence check, and 9
    // reports that the mail was sent again. In the last case the login dialog returns behind the
    // message, and closing the message resumes the checks.
    void OnValidationError(uint32_t frame, uint32_t id) {
        switch (id) {
        case 6:
            FrameDestroy(frame);
            HideLogin(false);
            OpenDialog(DLG_CHANGE_EMAIL, 0, 0);
            break;
        case 7:
            FrameDestroy(frame);
            LogoutAndRestore();
            break;
        case 8:
            FrameDestroy(frame);
            CheckEula();
            break;
        case 9: {
            FrameDestroy(frame);
            Restore();
            std::u16string email = ReplyText(REPLY_EMAIL);
            ShowMessage(CHILD_RESENT, TEXT_MAIL_RESENT, email.c_str());
            break;
        }
        }
    }
    // The record holds the old address at byte 4 and the new one at byte 132, which leaves the
    // first field 128 bytes, or 64 characters. Without a markupLiteral service the addresses are
    // used unchanged.
    void ShowEmailChanged(const uint8_t* record) {
        const UiAcctServices* services = UiAcctGetServices();
        if (!services)
            return;
        std::u16string before = RecordText(record + 4), after = RecordText(record + 132);
        std::u16string first =
            services->markupLiteral ? services->markupLiteral(before.c_str()) : before;
        std::u16string second =
            services->markupLiteral ? services->markupLiteral(after.c_str()) : after;
        services->showText(m_frameId, 0,
                           TextEncodeParams(TEXT_EMAIL_CHANGED, TEXT_PARAM_STR1, first.c_str(),
                                            TEXT_PARAM_STR1 + 1, second.c_str(), 0u),
                           true, false);
    }
    // Stops at a zero or after UI_LOGIN_EDIT_ACCOUNT_CHARS characters, so a completely filled
    // field needs no terminator.
    static std::u16string RecordText(const uint8_t* bytes) {
        std::u16string text;
        for (unsigned i = 0; i < UI_LOGIN_EDIT_ACCOUNT_CHARS; ++i) {
            char16_t c = char16_t(LoadU16(bytes + 2 * i));
            if (!c)
                break;
            text += c;
        }
        return text;
    }
    std::u16string ReplyText(unsigned offset) const { return RecordText(m_reply + offset); }

    // -1 means the server has named no territory, and Territory() then uses the guess.
    int32_t m_serverTerritory = -1;
    int32_t m_guessedTerritory = 0;
    int32_t m_createTerritory = 0;
    // Holds the last accepted reply; zero until Accepted runs.
    uint8_t m_reply[UI_LOGIN_REPLY_BYTES] = {};
    uint32_t m_emailStatus = 0;
    uint32_t m_cells[3] = {};
    UiLoginSuccess m_success = {};
};

} // namespace

// Any difference in the low byte asks for the licence, not just a higher version: with version 17
// in the table, an accepted 9 or 20 returns true and 17 returns false. Version 0 means the
// territory has nothing to accept.
bool UiLoginNeedsEula(int32_t homeTerritory, uint8_t acceptedVersion) {
    // A server territory past the table has no agreement to show.
    if (homeTerritory < 0 || unsigned(homeTerritory) >= CONST_EULA_TERRITORIES)
        return false;
    const ConstEulaRow* row = ConstEulaGet(unsigned(homeTerritory));
    return row && row->version != 0 && (row->version & 0xFF) != acceptedVersion;
}

// Runs beside RatingArtProc on the reason picture. The border is painted in layer bit 0 and the
// picture in bit 1, and the insets hold the client area, where the picture goes, clear of the
// frame's edge.
uint32_t UiLoginFrameRatingBorderProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(arg);
        if (!(paint->layers & 1))
            break;
        const FrameRectF& f = paint->frame;
        // The border reaches beyond the frame: a frame from (100, 50) to (300, 200) gets one from
        // (97, 45) to (303, 212).
        FrameRectF grown = {f.x1 - 3, f.y1 - 5, f.x2 + 3, f.y2 + 12};
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(ART_RATING_BORDER, path);
        FrameAddArtNineSliceThirds(hdr->frameId, &grown, path, {128, 128}, 7, 26, 0, nullptr);
        break;
    }
    case FRAME_MSG_NONCLIENT_INSETS: {
        float* insets = static_cast<float*>(out);
        insets[0] = 9, insets[1] = 10, insets[2] = 9, insets[3] = 3;
        return 0;
    }
    }
    return FrameDefProc(hdr, arg, out);
}

// Names CtlDefDlgProc as the base procedure without involving a UiLoginFrame object; the rest goes
// to the instance.
uint32_t UiLoginFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlDefDlgProc;
        return 0;
    }
    return CtlInstanceProc<UiLoginFrame>(hdr, arg, out);
}

// Does nothing unless the frame really is a login frame, since child code 11 could mean something
// else in another. The account is the one already in the login dialog, which makes its own checks
// before sending.
void UiLoginFrameLogin(uint32_t frameId, const char16_t* password) {
    if (!FrameIsValid(frameId) || !FrameHasClass(frameId, UiLoginFrameProc))
        return;
    uint32_t dialog = FrameGetChild(frameId, CHILD_DIALOG_FIRST + DLG_LOGIN);
    if (!dialog)
        return;
    LogMsgA(1, "Automatic login with the account the login dialog shows.");
    FrameSendMsg(dialog, UI_LOGINDLG_MSG_LOGIN, password, nullptr);
}
