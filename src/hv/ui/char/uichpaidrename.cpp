// The paid-rename dialog. The character's name reaches marked-up text only as plain text: a
// name holding the tag language's marks must not add links or pictures to the dialog. An answer
// is taken only for the names this dialog asked for.
#include "hv/ui/char/uichpaidrename.h"

#include <algorithm>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclitrans.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/char/uichconst.h"
#include "hv/ui/char/uichdelete.h"
#include "hv/ui/char/uichstack.h"
#include "hv/ui/char/uinamecreator.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/dialog/uidlgapi.h"

namespace {

constexpr uint32_t PAID_RENAME_TEXT_CANCEL = 444;
constexpr uint32_t TEXT_INTRO = 87530; // {old name, renames left}
constexpr uint32_t TEXT_CONFIRM = 87531;
constexpr uint32_t TEXT_NEW_NAME = 87532;
constexpr uint32_t TEXT_NONE_LEFT = 87733;
constexpr uint32_t TEXT_SOME_LEFT = 87734;
constexpr uint32_t TEXT_NO_MATCH = 87735;
constexpr uint32_t TEXT_MATCH = 87736;
constexpr uint32_t TEXT_ASK = 87755;
constexpr uint32_t TEXT_YES = 25;
constexpr uint32_t TEXT_NO = 26;
constexpr uint32_t PAID_RENAME_STYLE_BTN_CANCEL = 0x222300;
constexpr uint32_t STYLE_MARK_TEXT =
    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_VCENTER;
constexpr uint32_t STYLE_ASK = 0x254000;
constexpr uint32_t PLACE_BESIDE = 20;
constexpr FramePoint BESIDE_OFFSET = {32, 8}; // right of the 32-unit mark, a little down
constexpr float EDIT_WIDTH = 250;
constexpr float PAID_RENAME_BUTTON_WIDTH = 100;
// Both the length of the array in Confirmed and the limit passed to CtlEditGetText, so the two
// cannot drift apart.
constexpr uint32_t TYPED_CHARS = 64;

using PaidRenameErrorFunc = void (*)(uint32_t, uint32_t, uint32_t, uint32_t);
using LiteralFunc = std::u16string (*)(const char16_t*);

// Both pointers stay null until UiCharPaidRenameSetInterface runs; SystemShowError and
// SystemLiteral test them at each call, so the order of start-up does not matter to them.
struct Interface {
    PaidRenameErrorFunc showError = nullptr;
    LiteralFunc literal = nullptr;
};

Interface& Above() {
    static Interface s_interface;
    return s_interface;
}

// One image list shared by the dialogs of this class. It is valid between OpenMarks and CloseMarks
// and null outside that span.
HFrameImageList& Marks() {
    static HFrameImageList s_imageList = nullptr;
    return s_imageList;
}

void SystemShowError(uint32_t parent, uint32_t childCode, uint32_t kind, uint32_t code) {
    if (Above().showError)
        Above().showError(parent, childCode, kind, code);
}

// Without the markup's own quoting the name is left out rather than read as tags.
std::u16string SystemLiteral(const char16_t* text) {
    if (Above().literal)
        return Above().literal(text);
    LogMsgA(2, "Paid rename: no markup quoting is installed; the name is not shown");
    return u"";
}

// Binds the product number, so that the count fits the argument-free bought entry of the service
// table.
uint32_t Bought() {
    return NetCliGetProductCount(UI_CHAR_PAID_PRODUCT);
}

// Filled by position, so the order must follow UiCharPaidRenameServices. The entries for bought
// and used have the same type: swapping them would still compile and would turn the renames left
// around.
const UiCharPaidRenameServices SYSTEM_SERVICES = {
    NetCliPaidRenameCharacter, NetCliCancelTransactions, SystemShowError, Bought,
    NetCliGetAccountCounter,   NetCliIncAccountCounter,  SystemLiteral};

// Returns a reference to the pointer so that the test setter can redirect it. Callers go through
// it at each use and keep no copy, so a switch takes effect at once.
const UiCharPaidRenameServices*& Services() {
    static const UiCharPaidRenameServices* s_services = &SYSTEM_SERVICES;
    return s_services;
}

// Asked afresh at each call and not stored, so UpdateButtons sees a count that changed while the
// dialog was open.
uint32_t Left() {
    return UiCharPaidRenamesLeft(Services()->bought(), Services()->used());
}

// Control runs from a field's change to UpdateButtons, which opens the way to the Rename button;
// its click leads to Ask, the box's yes to Send, and the server's answer comes back through
// OnEventNotice. The old name, the pending request and the matching of answers are kept by the
// base class.
class PaidRenameDlg : public UiCharRenameBase {
public:
    PaidRenameDlg() : UiCharRenameBase(UI_CHAR_PAID_NAME) {}
    void OnCreate(const FrameCreateMsg* msg) override {
        // Has to come first: MakeTexts puts m_oldName into the intro, and UpdateButtons compares
        // against it.
        TakeOldName(msg);
        MakeButtons();
        const uint32_t edit = FrameCreate(m_frameId, STYLE_EDIT, UI_CHAR_PAID_EDIT_CONFIRM,
                                          UiCtlEditProc, 0, nullptr);
        FrameCreate(m_frameId, STYLE_CHILD, UI_CHAR_PAID_NAME, UiNameCreatorProc,
                    NAME_CREATOR_CHARACTER, nullptr);
        MakeTexts();
        MakeMarks();
        FrameRegisterMsg(m_frameId, FRAME_MSG_POSTED);
        FrameSetFocus(edit);
        // Comes last because it sets the state of the buttons and the match mark and queries the
        // name creator, all made above.
        UpdateButtons();
    }
    // The dialog is disabled while a request runs. Passing the state on here locks the name
    // creator and both buttons, and on the way back Rename is worked out again from the fields
    // rather than simply switched on.
    void OnEnable(uint32_t enabled) override {
        FrameEnable(Child(UI_CHAR_PAID_NAME), enabled);
        UpdateButtons();
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        switch (msg->childCode) {
        case UI_CHAR_PAID_EDIT_CONFIRM:
        case UI_CHAR_PAID_NAME:
            if (msg->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                UpdateButtons();
            break;
        case UI_CHAR_PAID_NET_WAIT:
            if (msg->notifyId == DLG_NET_WAIT_NOTIFY_CANCEL)
                Services()->cancel(NETCLI_TRANS_RENAME_CHAR); // its cancelled answer ends the wait
            break;
        // Button 6 is the one Ask labels with TEXT_YES. Other notifications of the box, its no
        // included, send nothing.
        case UI_CHAR_PAID_ASK:
            if (msg->notifyId == DLG_MSG_NOTIFY_BTN6)
                Send();
            break;
        case UI_CHAR_PAID_BTN_CANCEL:
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
                UiCharRenameClose(m_frameId, UI_CHAR_DIALOG_NOTIFY_CANCEL, m_oldName, u"");
            break;
        case UI_CHAR_PAID_BTN_RENAME:
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
                Ask();
            break;
        }
    }
    // Answers of another kind or for other names stop at TakeAnswer. Of the rest, success counts
    // and closes, a cancelled request changes no count and shows no error, and other results go to
    // the error dialog while this one stays open. Result 17, for example, is shown with child code
    // 3 and costs no rename.
    void OnEventNotice(const void* arg) override {
        UiCharRenameAnswer answer;
        if (!TakeAnswer(arg, NETCLI_EVENT_PAID_RENAME_CHAR, &answer))
            return;
        if (answer.result == RESULT_OK) {
            // Counted before the close, so the parent already finds the new count when it handles
            // the notification.
            Services()->countUsed();
            UiCharRenameClose(m_frameId, UI_CHAR_DIALOG_NOTIFY_DONE, m_oldName, answer.newName);
        } else if (answer.result != RESULT_CANCELLED) {
            Services()->showError(m_frameId, UI_CHAR_PAID_ERROR, NETCLI_EVENT_PAID_RENAME_CHAR,
                                  answer.result);
        }
    }

private:
    // The comparison cleans the typed name first: "  Old   Name " confirms "Old Name", while "Old
    // Nam" does not. The zeroed buffer reads as an empty string if nothing is written to it.
    bool Confirmed() const {
        char16_t typed[TYPED_CHARS] = {};
        CtlEditGetText(Child(UI_CHAR_PAID_EDIT_CONFIRM), TYPED_CHARS, typed);
        return UiCharDeleteConfirms(typed, m_oldName.c_str());
    }
    // Create arguments differ by control and the casts hide a mix-up: buttons take the coded text
    // itself, text controls a one-element array of it, and the message box in Ask the address of
    // the pointer.
    void MakeButtons() {
        FrameCreate(m_frameId, PAID_RENAME_STYLE_BTN_CANCEL, UI_CHAR_PAID_BTN_CANCEL, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(PAID_RENAME_TEXT_CANCEL)), nullptr);
        FrameCreate(m_frameId, STYLE_BTN_RENAME, UI_CHAR_PAID_BTN_RENAME, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_RENAME)), nullptr);
    }
    void MakeTexts() {
        // The quoted name is kept in a local because the encoding call below reads it through
        // c_str().
        const std::u16string plain = Services()->literal(m_oldName.c_str());
        const char16_t* intro[1] = {TextEncodeParams(TEXT_INTRO, TEXT_PARAM_STR1, plain.c_str(),
                                                     TEXT_PARAM_NUM1, Left(), 0u)};
        FrameCreate(m_frameId, STYLE_CHILD, UI_CHAR_PAID_TXT_INTRO, CtlTextMlProc,
                    reinterpret_cast<uintptr_t>(intro), nullptr);
        for (const auto& [code, text] : {std::pair{UI_CHAR_PAID_TXT_CONFIRM, TEXT_CONFIRM},
                                         std::pair{UI_CHAR_PAID_TXT_NAME, TEXT_NEW_NAME}}) {
            const char16_t* coded[1] = {TextEncode(text)};
            FrameCreate(m_frameId, STYLE_CHILD, code, CtlTextProc,
                        reinterpret_cast<uintptr_t>(coded), nullptr);
        }
    }
    // The mark for renames left is settled here and not touched again by UpdateButtons. With 1
    // bought and 1 used, Left is 0 and it shows the no image with TEXT_NONE_LEFT. The match mark
    // starts at no, and UpdateButtons corrects it.
    void MakeMarks() {
        const bool left = Left() != 0;
        MakeMark(UI_CHAR_PAID_IMG_LEFT, UI_CHAR_PAID_TXT_LEFT, left,
                 left ? TEXT_SOME_LEFT : TEXT_NONE_LEFT);
        MakeMark(UI_CHAR_PAID_IMG_MATCH, UI_CHAR_PAID_TXT_MATCH, false, TEXT_NO_MATCH);
    }
    void MakeMark(uint32_t imageCode, uint32_t textCode, bool yes, uint32_t text) {
        CtlImageListImage image = {Marks(), yes ? UI_CHAR_PAID_IMAGE_YES : UI_CHAR_PAID_IMAGE_NO};
        FrameCreate(m_frameId, STYLE_CHILD, imageCode, CtlImageListProc,
                    reinterpret_cast<uintptr_t>(&image), nullptr);
        const char16_t* coded[1] = {TextEncode(text)};
        FrameCreate(m_frameId, STYLE_MARK_TEXT, textCode, CtlTextProc,
                    reinterpret_cast<uintptr_t>(coded), nullptr);
    }
    // The one place that decides whether Rename is enabled; run it after a change to the fields or
    // to the dialog's own enabled state.
    void UpdateButtons() {
        const uint32_t enabled = FrameIsEnabled(m_frameId);
        FrameEnable(Child(UI_CHAR_PAID_BTN_CANCEL), enabled);
        if (!enabled) {
            FrameEnable(Child(UI_CHAR_PAID_BTN_RENAME), 0);
            return;
        }
        const bool confirmed = Confirmed();
        CtlImageListSetImage(Child(UI_CHAR_PAID_IMG_MATCH), Marks(),
                             confirmed ? UI_CHAR_PAID_IMAGE_YES : UI_CHAR_PAID_IMAGE_NO);
        CtlTextSetText(Child(UI_CHAR_PAID_TXT_MATCH),
                       TextEncode(confirmed ? TEXT_MATCH : TEXT_NO_MATCH));
        const uint32_t creator = Child(UI_CHAR_PAID_NAME);
        // The order matters: the creator's frame is checked for 0 before it is asked whether its
        // name is valid. With "Old Name" confirmed and 2 renames left, "Fresh Name" enables
        // Rename, while "Old Name" again does not.
        const bool ready = confirmed && creator && UiNameCreatorIsValid(creator) &&
                           NewName() != m_oldName && Left() != 0;
        FrameEnable(Child(UI_CHAR_PAID_BTN_RENAME), ready);
    }
    void Ask() {
        // One question at a time: a further click while the box is up must not create a second
        // child with the same code.
        if (Child(UI_CHAR_PAID_ASK))
            return;
        const char16_t* body = TextEncode(TEXT_ASK);
        const uint32_t ask = FrameCreate(m_frameId, STYLE_ASK, UI_CHAR_PAID_ASK, UiCtlMsgDlgProc,
                                         reinterpret_cast<uintptr_t>(&body), nullptr);
        if (!ask || !FrameIsValid(ask))
            return;
        FrameAddClass(ask, UiCtlDlgProc, 0);
        // The labels must agree with OnChildNotify, which sends on button 6. Swapping the two
        // texts would make the answer "no" send the rename.
        FrameSendMsg(ask, DLG_MSG_SET_BTN6_TEXT, TextEncode(TEXT_YES), nullptr);
        FrameSendMsg(ask, DLG_MSG_SET_BTN4_TEXT, TextEncode(TEXT_NO), nullptr);
    }
    void Send() {
        // The name is read while the dialog is still enabled. StartRequest then disables it and
        // puts up the wait, before the request leaves and an answer can come.
        const std::u16string newName = NewName();
        StartRequest();
        Services()->rename(m_oldName.c_str(), newName.c_str());
    }
    // One walk serves both measuring and placing, so the size reported and the layout made cannot
    // disagree. The order of the calls gives the order from top to bottom, whatever order the
    // children were created in. Gaps are one font height and so follow the font.
    FramePoint Stack(bool measure, FrameRectF margins) override {
        const float fh = FrameGetFontHeight(m_frameId);
        UiCharStacker walk = {m_frameId, measure, margins};
        walk.Child(UI_CHAR_PAID_TXT_INTRO, PLACE_TEXT);
        walk.Gap(fh);
        // Placed before its mark, since the mark's Child call moves the walk on below that row.
        walk.Beside(UI_CHAR_PAID_TXT_LEFT, PLACE_BESIDE, BESIDE_OFFSET);
        walk.Child(UI_CHAR_PAID_IMG_LEFT, PLACE_TEXT);
        walk.Gap(fh);
        walk.Child(UI_CHAR_PAID_TXT_CONFIRM, PLACE_TEXT);
        walk.Gap(fh);
        FrameMarginsParams edit = {1, EDIT_WIDTH, 0, 0, 0, 0, 0};
        walk.Child(UI_CHAR_PAID_EDIT_CONFIRM, PLACE_TEXT, &edit);
        walk.Gap(fh);
        walk.Beside(UI_CHAR_PAID_TXT_MATCH, PLACE_BESIDE, BESIDE_OFFSET);
        walk.Child(UI_CHAR_PAID_IMG_MATCH, PLACE_TEXT);
        walk.Gap(fh);
        walk.Child(UI_CHAR_PAID_TXT_NAME, PLACE_TEXT);
        walk.Gap(fh);
        walk.Child(UI_CHAR_PAID_NAME, PLACE_TEXT);
        walk.Gap(fh);
        walk.ButtonRow({UI_CHAR_PAID_BTN_CANCEL, UI_CHAR_PAID_BTN_RENAME},
                       PAID_RENAME_BUTTON_WIDTH);
        return walk.occupied;
    }
};

void OpenMarks() {
    ASSERTMSG(!Marks(), "!sm_imageList");
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(UI_CHAR_PAID_ART, path);
    // A 64 by 64 sheet in cells of 32 by 32 holds 2 x 2 = 4 images, so the indices 1 for yes and 3
    // for no both fit.
    Marks() = FrameImageListCreate(0, 7, 26, {32, 32}, {64, 64}, path, 4);
}

void CloseMarks() {
    ASSERTMSG(Marks(), "sm_imageList");
    HandleClose(Marks());
    // Set back to null so that a later class start passes the assertion in OpenMarks.
    Marks() = nullptr;
}

} // namespace

uint32_t UiCharPaidRenamesLeft(uint32_t bought, uint32_t used) {
    // Compared before subtracting because the counts are unsigned: 1 bought and 5 used would
    // otherwise wrap to 4294967292 instead of giving 0.
    return bought > used ? bought - used : 0;
}

// The class messages are handled here and not passed on, because the image list belongs to the
// class and not to one dialog. It has to be open before a dialog is created, as MakeMark hands it
// to the image controls.
uint32_t UiCharPaidRenameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START:
        OpenMarks();
        return 0;
    case FRAME_MSG_CLASS_SHUTDOWN:
        CloseMarks();
        return 0;
    }
    return UiCtlInstanceProc<PaidRenameDlg>(hdr, arg, out);
}

void UiCharPaidRenameSetInterface(PaidRenameErrorFunc showError, LiteralFunc literal) {
    Above() = {showError, literal};
}

void UiCharPaidRenameSetServicesForTest(const UiCharPaidRenameServices* services) {
    // The pointer is kept and the table is not copied, so a test's table must outlive its use.
    Services() = services ? services : &SYSTEM_SERVICES;
}
