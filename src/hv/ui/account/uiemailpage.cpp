// The e-mail page of account creation: the e-mail and the password, each typed twice and
// checked as the player types, with a mark per field. The password stays in its edits; the
// page hands it on only through its output record.
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/account/uiacctint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "net/gamelib/gmapi.h"

namespace {

// Marks and error texts are addressed as C_MARK_FIRST + i and C_ERROR_FIRST + i, with i the number
// of the check. With four checks the marks take 12 to 15 and the errors 17 to 20, so check 2 has
// mark 14 and error 19. A fifth check would still fit at mark 16; a sixth would collide with the
// first error.
enum Child : uint32_t {
    C_EXPLAIN = 0,
    C_POLICY = 1,
    C_AGE = 2,
    C_EMAIL_TEXT = 3,
    C_EMAIL = 4,
    C_EMAIL_AGAIN_TEXT = 5,
    C_EMAIL_AGAIN = 6,
    C_PASSWORD_TEXT = 7,
    C_PASSWORD = 8,
    C_PASSWORD_AGAIN_TEXT = 9,
    C_PASSWORD_AGAIN = 10,
    EMAIL_PAGE_C_BORDER = 11,
    C_MARK_FIRST = 12,
    C_ERROR_FIRST = 17,
};
constexpr uint32_t CHECKS = 4;
// The index here is the check number. ERROR_NAMES, MARK_NAMES, ErrorText and the pass array of
// UiEmailPageCheck share this order, so a reordering has to touch all of them.
constexpr uint32_t CHECK_EDITS[CHECKS] = {C_EMAIL, C_EMAIL_AGAIN, C_PASSWORD, C_PASSWORD_AGAIN};
constexpr uint32_t EMAIL_PAGE_EMAIL_CHARS = UI_LOGIN_EDIT_ACCOUNT_CHARS;
constexpr uint32_t PASSWORD_CHARS = UI_LOGIN_EDIT_PASSWORD_CHARS;
constexpr uint32_t EDIT_HIDDEN = 0x1000000;
constexpr uint32_t MARK_STYLE = 768;
constexpr uint32_t ERROR_STYLE = 8192;
constexpr uint32_t MARK_VALID = 1;
constexpr uint32_t MARK_INVALID = 3;
constexpr uint32_t ART_MARKS = 157942;
// The same number travels in two directions: NOTIFY_VALID goes from the page to its owner, while
// NOTIFY_CHANGED, also 6, comes in from an edit.
constexpr uint32_t NOTIFY_VALID = 6;
constexpr uint32_t NOTIFY_INVALID = 7;
constexpr uint32_t NOTIFY_CHANGED = 6;
constexpr uint32_t NOTIFY_PRESSED = 5;
// Feeds the error text alone. The rule itself is GmPasswordIsValid's, so changing this number
// changes what the player reads, not what is accepted.
constexpr uint32_t MIN_PASSWORD_CHARS = 7;

struct TextRow {
    uint32_t code;
    const char16_t* name;
    uint32_t textId;
    uint32_t textStyle; // 0: the default
};
constexpr TextRow TEXTS[] = {
    {C_POLICY, u"EmailPolicyText", 54, 8},
    {C_AGE, u"EmailAgeText", 79267, 8},
    {C_EXPLAIN, u"EmailExplain", 31429, 0},
    {C_EMAIL_TEXT, u"EmailText", 55, 0},
    {C_EMAIL_AGAIN_TEXT, u"EmailVerifyText", 56, 0},
    {C_PASSWORD_TEXT, u"PasswordText", 172, 0},
    {C_PASSWORD_AGAIN_TEXT, u"PasswordVerifyText", 57, 0},
};
struct EditRow {
    uint32_t code;
    const char16_t* name;
    uint32_t style;
    uint32_t chars;
};
constexpr EditRow EDITS[] = {
    {C_EMAIL, u"EmailEdit", 0, EMAIL_PAGE_EMAIL_CHARS},
    {C_EMAIL_AGAIN, u"EmailVerifyEdit", 0, EMAIL_PAGE_EMAIL_CHARS},
    {C_PASSWORD, u"PasswordEdit", EDIT_HIDDEN, PASSWORD_CHARS},
    {C_PASSWORD_AGAIN, u"PasswordVerifyEdit", EDIT_HIDDEN, PASSWORD_CHARS},
};
const char16_t* const ERROR_NAMES[CHECKS] = {u"ErrorEmail", u"ErrorEmailVerify", u"ErrorPassword",
                                             u"ErrorPasswordVerify"};
const char16_t* const MARK_NAMES[CHECKS] = {u"ErrorEmailImg", u"ErrorEmailVerifyImg",
                                            u"ErrorPasswordImg", u"ErrorPasswordVerifyImg"};

// One list serves every page of the class. It returns a reference because UiAccountEmailPageProc
// assigns through it at class start and shutdown; the pages just read it and cope with null.
HFrameImageList& Marks() {
    static HFrameImageList s_marks = nullptr;
    return s_marks;
}

// Check 3 has no case of its own and falls through to the last line.
const char16_t* ErrorText(uint32_t check) {
    switch (check) {
    case 0:
        return TextEncode(52);
    case 1:
        return TextEncode(129);
    case 2:
        return TextEncodeParams(297, TEXT_PARAM_NUM1, MIN_PASSWORD_CHARS, 0u);
    }
    return TextEncode(53);
}

class UiEmailPage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        for (const TextRow& row : TEXTS) {
            // This array lives for one pass of the loop, so the control cannot go on using its
            // address after that.
            const char16_t* coded[1] = {TextEncode(row.textId)};
            const uint32_t text = FrameCreate(m_frameId, 0, row.code, CtlTextProc,
                                              reinterpret_cast<uintptr_t>(coded), row.name);
            if (row.textStyle)
                FrameSetTextStyle(text, row.textStyle);
            // The border has no row in TEXTS. It is created once, when the row of the e-mail label
            // passes, and so before the remaining labels and all the edits.
            if (row.code == C_EMAIL_TEXT)
                MakeBorder();
        }
        for (const EditRow& row : EDITS) {
            const uint32_t edit =
                FrameCreate(m_frameId, row.style, row.code, UiCtlEditProc, 0, row.name);
            CtlEditSetMaxChars(edit, row.chars + 1); // with the terminator
        }
        for (uint32_t i = 0; i < CHECKS; ++i) {
            const char16_t* coded[1] = {ErrorText(i)};
            FrameCreate(m_frameId, ERROR_STYLE, C_ERROR_FIRST + i, CtlTextProc,
                        reinterpret_cast<uintptr_t>(coded), ERROR_NAMES[i]);
            // Each mark starts as invalid, which suits the empty edits. OnCreate sends no verdict
            // to the owner; the first one follows the first change of an edit.
            CtlImageListImage mark = {Marks(), MARK_INVALID};
            FrameCreate(m_frameId, MARK_STYLE, C_MARK_FIRST + i, CtlImageListProc,
                        Marks() ? reinterpret_cast<uintptr_t>(&mark) : 0, MARK_NAMES[i]);
        }
        FrameApplyForm(m_frameId, u"ActCrEmail");
    }
    // Handles a press on an error text, which leads back to the field at fault, and a change in
    // one of the four edits, which runs all the checks again.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->notifyId == NOTIFY_PRESSED && msg->childCode >= C_ERROR_FIRST &&
            msg->childCode < C_ERROR_FIRST + CHECKS) {
            // The offset from C_ERROR_FIRST is the check number: error 19 gives 2, and
            // CHECK_EDITS[2] is the first password edit.
            FrameSetFocus(FrameGetChild(m_frameId, CHECK_EDITS[msg->childCode - C_ERROR_FIRST]));
            return;
        }
        if (msg->notifyId != NOTIFY_CHANGED || !IsEdit(msg->childCode))
            return;
        // All four fields are read whichever one changed, because one edit can turn two verdicts:
        // a new first e-mail affects both pass[0] and pass[1].
        const std::u16string email = UiAcctEditText(Child(C_EMAIL), EMAIL_PAGE_EMAIL_CHARS);
        const std::u16string again = UiAcctEditText(Child(C_EMAIL_AGAIN), EMAIL_PAGE_EMAIL_CHARS);
        std::u16string password = UiAcctEditText(Child(C_PASSWORD), PASSWORD_CHARS);
        std::u16string passwordAgain = UiAcctEditText(Child(C_PASSWORD_AGAIN), PASSWORD_CHARS);
        bool pass[CHECKS];
        UiEmailPageCheck(email.c_str(), again.c_str(), password.c_str(), passwordAgain.c_str(),
                         pass);
        // From here on the verdicts in pass are enough, so the password copies go before the owner
        // is notified and its handler runs.
        UiAcctWipe(password);
        UiAcctWipe(passwordAgain);
        bool all = true;
        // A missing image list costs the marks but not the verdict, which is still gathered and
        // sent.
        for (uint32_t i = 0; i < CHECKS; ++i) {
            if (Marks())
                CtlImageListSetImage(Child(C_MARK_FIRST + i), Marks(),
                                     pass[i] ? MARK_VALID : MARK_INVALID);
            all = all && pass[i];
        }
        // Sent on every change, even when the verdict is the same as the last one.
        FrameNotify(m_frameId, all ? NOTIFY_VALID : NOTIFY_INVALID, 0, 0);
    }
    // Copies the first edit of each pair; the second exists just for comparison. Nothing is
    // checked here, so the owner has to go by the last NOTIFY_VALID or NOTIFY_INVALID before it
    // uses the record.
    void Fill(UiEmailPageRecord* record) {
        std::u16string email = UiAcctEditText(Child(C_EMAIL), EMAIL_PAGE_EMAIL_CHARS);
        StrCopy(record->email, email.c_str(), EMAIL_PAGE_EMAIL_CHARS);
        std::u16string password = UiAcctEditText(Child(C_PASSWORD), PASSWORD_CHARS);
        StrCopy(record->password, password.c_str(), PASSWORD_CHARS + 1);
        UiAcctWipe(password);
    }

private:
    static bool IsEdit(uint32_t code) {
        for (uint32_t edit : CHECK_EDITS) {
            if (edit == code)
                return true;
        }
        return false;
    }
    // The border is a bare FrameDefProc frame, which takes its look from the panel class added at
    // the end.
    void MakeBorder() {
        const uint32_t border =
            FrameCreate(m_frameId, 0, EMAIL_PAGE_C_BORDER, FrameDefProc, 0, u"Border");
        FrameSetMouseFlags(border, 0, 0xFFFFFFFF);
        FrameSetDepth(border, -1);
        FrameAddClass(border, UiCtlPanelProc, UI_PANEL_LOOK_10);
    }
};

} // namespace

void UiEmailPageCheck(const char16_t* email, const char16_t* emailAgain, const char16_t* password,
                      const char16_t* passwordAgain, bool pass[4]) {
    // Receives the validator's output and is then dropped; the comparison below uses the text as
    // typed. A result of 0 means valid.
    char16_t tested[UI_LOGIN_EDIT_ACCOUNT_CHARS + 1] = {};
    const bool emailValid = GmNameValidateEmail(tested, email, UI_LOGIN_EDIT_ACCOUNT_CHARS, 0) == 0;
    const bool passwordValid = GmPasswordIsValid(password) != 0;
    pass[0] = emailValid;
    pass[1] = emailValid && !StrCmp(email, emailAgain);
    pass[2] = passwordValid;
    pass[3] = passwordValid && !StrCmp(password, passwordAgain);
}

uint32_t UiAccountEmailPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    // The image list is tied to the class, not to a page: made once here and closed at class
    // shutdown. Both messages return before the instance code below, as no page is involved.
    case FRAME_MSG_CLASS_START: {
        ASSERTMSG(!Marks(), "!sm_imageList");
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(ART_MARKS, path);
        Marks() = FrameImageListCreate(0, 7, 26, {32, 32}, {64, 64}, path, 4);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        ASSERTMSG(Marks(), "sm_imageList");
        HandleClose(Marks());
        Marks() = nullptr;
        return 0;
    case UI_EMAILPAGE_MSG_GET:
        // Without an instance or a record nothing is written, and the answer is 0 either way, so
        // the caller cannot tell from the result whether the record was filled.
        if (out && hdr->param && *hdr->param)
            static_cast<UiEmailPage*>(UiCtlInstanceGet(hdr))
                ->Fill(static_cast<UiEmailPageRecord*>(out));
        return 0;
    }
    // Both values are taken before the instance code runs, so that the steps after it need nothing
    // more from hdr.
    const uint32_t frameId = hdr->frameId;
    const bool created = hdr->msgId == FRAME_MSG_CREATED;
    const uint32_t result = UiCtlInstanceProc<UiEmailPage>(hdr, arg, out);
    // Adding a class moves the frame's class slots: only once the template is done with them.
    if (created) {
        FrameAddClass(frameId, CtlDefDlgProc, 0);
        FrameAddClass(frameId, UiAccountPageDecorProc, UI_PAGEDECOR_EMAIL);
    }
    return result;
}
