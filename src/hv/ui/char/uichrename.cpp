// The rename dialog. An answer is taken only for the names this dialog asked for: the login
// server's event for another rename is logged and left alone.
#include "hv/ui/char/uichrename.h"

#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclitrans.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/char/uichconst.h"
#include "hv/ui/char/uichstack.h"
#include "hv/ui/char/uinamecreator.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/dialog/uidlgapi.h"

namespace {

// Encoded once and handed to the cancel button at creation, as TEXT_RENAME is for the other
// button.
constexpr uint32_t RENAME_TEXT_CANCEL = 444;
constexpr uint32_t TEXT_OLD_NAME = 446;
constexpr uint32_t RENAME_STYLE_BTN_CANCEL = 0x222300;
constexpr float RENAME_BUTTON_WIDTH = 100;
constexpr float MAX_WIDTH = 450;
// One unit more than the 20 a name may hold, so the zeroed buffer in NewName keeps a terminator
// behind a full-length name.
constexpr uint32_t NAME_UNITS = UI_CHAR_NAME_CHARS + 1;

using ErrorFunc = void (*)(uint32_t, uint32_t, uint32_t, uint32_t);

// Returning a reference lets UiCharRenameSetErrorFunc assign the pointer and RenameSystemShowError
// read it. It starts null, and until start-up sets it an error shows nothing.
ErrorFunc& ErrorShow() {
    static ErrorFunc s_show = nullptr;
    return s_show;
}

void RenameSystemShowError(uint32_t parent, uint32_t childCode, uint32_t kind, uint32_t code) {
    if (ErrorShow())
        ErrorShow()(parent, childCode, kind, code);
}

const UiCharRenameServices RENAME_SYSTEM_SERVICES = {
    NetCliRenameCharacter, NetCliCancelTransactions, RenameSystemShowError};

// The slot holds a pointer to the table, not a copy, so a table given by a test must live until it
// is replaced. Each request reads the slot afresh, and a change reaches dialogs already open.
const UiCharRenameServices*& RenameServices() {
    static const UiCharRenameServices* s_services = &RENAME_SYSTEM_SERVICES;
    return s_services;
}

// Reads at most 20 units and stops at the first zero, so a full field needs no terminator. The
// caller must have checked the length: the old name at offset 44 can read up to byte 83, the last
// of the 84.
std::u16string AnswerName(const uint8_t* data, uint32_t offset) {
    std::u16string name;
    for (uint32_t i = 0; i < UI_CHAR_NAME_CHARS; ++i) {
        const char16_t c = char16_t(LoadU16(data + offset + 2 * i));
        if (!c)
            break;
        name += c;
    }
    return name;
}

class RenameDlg : public UiCharRenameBase {
public:
    // The base gets the child code of the name creator because NewName looks the text up under it.
    RenameDlg() : UiCharRenameBase(UI_CHAR_RENAME_NAME) {}
    void OnCreate(const FrameCreateMsg* msg) override {
        // The old name must be taken first: the label below is encoded from it and UpdateButtons
        // compares against it.
        TakeOldName(msg);
        FrameCreate(m_frameId, RENAME_STYLE_BTN_CANCEL, UI_CHAR_RENAME_BTN_CANCEL, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(RENAME_TEXT_CANCEL)), nullptr);
        FrameCreate(m_frameId, STYLE_BTN_RENAME, UI_CHAR_RENAME_BTN_RENAME, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_RENAME)), nullptr);
        const uint32_t creator = FrameCreate(m_frameId, STYLE_CHILD, UI_CHAR_RENAME_NAME,
                                             UiNameCreatorProc, NAME_CREATOR_CHARACTER, nullptr);
        // The text control takes the address of an array of coded strings, unlike the buttons,
        // which take the coded string itself.
        const char16_t* old[1] = {
            TextEncodeParams(TEXT_OLD_NAME, TEXT_PARAM_STR1, m_oldName.c_str(), 0u)};
        FrameCreate(m_frameId, STYLE_CHILD, UI_CHAR_RENAME_TXT_OLD, CtlTextProc,
                    reinterpret_cast<uintptr_t>(old), nullptr);
        // Answers come back as posted messages, so without this registration OnEventNotice would
        // not hear the login server.
        FrameRegisterMsg(m_frameId, FRAME_MSG_POSTED);
        FrameSetFocus(creator);
        // Runs last because it looks up the buttons and the name creator. With nothing typed yet
        // the rename button starts disabled.
        UpdateButtons();
    }
    // The name creator follows the dialog's state, so the name can't be edited while a request
    // runs. TakeAnswer relies on that when it compares the answer with NewName.
    void OnEnable(uint32_t enabled) override {
        FrameEnable(Child(UI_CHAR_RENAME_NAME), enabled);
        UpdateButtons();
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == UI_CHAR_RENAME_NAME && msg->notifyId == NAME_CREATOR_NOTIFY_CHANGED)
            UpdateButtons();
        else if (msg->childCode == UI_CHAR_RENAME_NET_WAIT &&
                 msg->notifyId == DLG_NET_WAIT_NOTIFY_CANCEL)
            RenameServices()->cancel(
                NETCLI_TRANS_RENAME_CHAR); // its cancelled answer ends the wait
        else if (msg->notifyId == CTL_BTN_NOTIFY_CLICK &&
                 msg->childCode == UI_CHAR_RENAME_BTN_CANCEL)
            UiCharRenameClose(m_frameId, UI_CHAR_DIALOG_NOTIFY_CANCEL, m_oldName, u"");
        else if (msg->notifyId == CTL_BTN_NOTIFY_CLICK &&
                 msg->childCode == UI_CHAR_RENAME_BTN_RENAME)
            Send();
    }
    // TakeAnswer has already removed the wait and enabled the dialog when the result is looked at.
    // Success closes the dialog, so nothing may touch members after that call. A cancelled request
    // stays silent and any other result shows an error, both leaving the dialog open for another
    // try.
    void OnEventNotice(const void* arg) override {
        UiCharRenameAnswer answer;
        if (!TakeAnswer(arg, NETCLI_EVENT_RENAME_CHAR, &answer))
            return;
        if (answer.result == RESULT_OK)
            UiCharRenameClose(m_frameId, UI_CHAR_DIALOG_NOTIFY_DONE, m_oldName, answer.newName);
        else if (answer.result != RESULT_CANCELLED)
            RenameServices()->showError(m_frameId, UI_CHAR_RENAME_ERROR, NETCLI_EVENT_RENAME_CHAR,
                                        answer.result);
    }

private:
    void UpdateButtons() {
        const uint32_t enabled = FrameIsEnabled(m_frameId);
        FrameEnable(Child(UI_CHAR_RENAME_BTN_CANCEL), enabled);
        const uint32_t creator = Child(UI_CHAR_RENAME_NAME);
        // The order of the tests matters: the creator must exist before it is asked for validity.
        // The comparison with the old name is exact, so a change of case alone counts as a
        // different name.
        const bool ready =
            enabled && creator && UiNameCreatorIsValid(creator) && NewName() != m_oldName;
        FrameEnable(Child(UI_CHAR_RENAME_BTN_RENAME), ready);
    }
    void Send() {
        // The name is read and the wait put up before the request goes out, so the dialog is ready
        // for an answer even if a service answers from within the call.
        const std::u16string newName = NewName();
        StartRequest();
        RenameServices()->rename(m_oldName.c_str(), newName.c_str());
    }
    // Layout and measure share this walk so that the measured size can't drift from the placed
    // one. A child added in OnCreate needs its step here too.
    FramePoint Stack(bool measure, FrameRectF margins) override {
        UiCharStacker walk = {m_frameId, measure, margins};
        walk.Child(UI_CHAR_RENAME_TXT_OLD, PLACE_TEXT);
        walk.Gap(FrameGetFontHeight(m_frameId));
        walk.Child(UI_CHAR_RENAME_NAME, PLACE_TEXT);
        walk.ButtonRow({UI_CHAR_RENAME_BTN_CANCEL, UI_CHAR_RENAME_BTN_RENAME}, RENAME_BUTTON_WIDTH);
        return walk.occupied;
    }
};

} // namespace

uint32_t UiCharRenameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<RenameDlg>(hdr, arg, out);
}

void UiCharRenameBase::OnLayout(const FrameLayoutMsg* msg) {
    if (msg->clientWidth > 0 && msg->clientHeight > 0)
        Stack(false, {0, 0, msg->clientWidth, msg->clientHeight});
}

void UiCharRenameBase::OnMeasure(const FrameMeasureMsg* msg) {
    // The width is capped at 450: an available width of 300 gives 300, 600 gives 450, and 0 or
    // less counts as no limit given and also gives 450.
    const float width = std::min(msg->availWidth > 0 ? msg->availWidth : MAX_WIDTH, MAX_WIDTH);
    *msg->desired = Stack(true, {0, 0, width, 100000});
}

void UiCharRenameBase::TakeOldName(const FrameCreateMsg* msg) {
    ASSERTMSG(msg && msg->createParam, "msg.createParam");
    const auto* params = reinterpret_cast<const UiCharDialogParams*>(msg->createParam);
    // The name is copied, so the create record need not outlive the creation, and a null name
    // becomes an empty one. Cutting it to 20 units keeps it comparable with the answer's field: a
    // 25-unit name left whole would never equal the 20 units read back.
    m_oldName = params->name ? params->name : u"";
    m_oldName.resize(std::min<size_t>(m_oldName.size(), UI_CHAR_NAME_CHARS));
}

std::u16string UiCharRenameBase::NewName() const {
    char16_t name[NAME_UNITS] = {};
    UiNameCreatorGetText(FrameGetChild(m_frameId, m_creatorCode), UI_CHAR_NAME_CHARS, name);
    return name;
}

void UiCharRenameBase::StartRequest() {
    FrameEnable(m_frameId, 0);
    FrameCreate(m_frameId, 0, UI_CHAR_RENAME_NET_WAIT, DlgNetCancelProc, 0, nullptr);
}

bool UiCharRenameBase::TakeAnswer(const void* posted, uint32_t kind, UiCharRenameAnswer* answer) {
    const FramePostedMsg* msg = static_cast<const FramePostedMsg*>(posted);
    if (msg->code != kind || !UiCharRenameReadAnswer(msg, answer))
        return false;
    // Both names must match, since the event carries no request number to tell one rename from
    // another. On a mismatch the wait stays up and the dialog stays disabled for its own answer.
    if (answer->oldName != m_oldName || answer->newName != NewName()) {
        LogMsgA(2, "Rename: an answer for other names was ignored");
        return false;
    }
    if (const uint32_t wait = FrameGetChild(m_frameId, UI_CHAR_RENAME_NET_WAIT))
        FrameDestroy(wait);
    FrameEnable(m_frameId, 1);
    return true;
}

bool UiCharRenameReadAnswer(const FramePostedMsg* msg, UiCharRenameAnswer* answer) {
    // A missing or short record is refused before any field is read, and the caller's answer is
    // left as it was.
    if (!msg->data || msg->bytes < UI_CHAR_RENAME_ANSWER_BYTES)
        return false;
    const uint8_t* data = static_cast<const uint8_t*>(msg->data);
    *answer = {LoadU32(data), AnswerName(data, UI_CHAR_RENAME_ANSWER_NEW),
               AnswerName(data, UI_CHAR_RENAME_ANSWER_OLD)};
    return true;
}

void UiCharRenameClose(uint32_t frameId, uint32_t notifyId, const std::u16string& oldName,
                       const std::u16string& newName) {
    // The screen reads both names from one record of two 20-unit fields.
    char16_t names[UI_CHAR_RENAME_NOTE_UNITS] = {};
    // Both names are copied before the parent hears anything, because oldName may be the dialog's
    // own member and die with it. A name of 20 units fills its field and leaves no terminator, so
    // readers must go by the field length.
    oldName.copy(names, UI_CHAR_NAME_CHARS);
    newName.copy(names + UI_CHAR_NAME_CHARS, UI_CHAR_NAME_CHARS);
    // The record lies on this stack: the parent must copy what it wants to keep before the
    // notification returns.
    FrameNotify(frameId, notifyId, reinterpret_cast<uintptr_t>(names), 0);
    // The parent may have destroyed the dialog while handling the notification, so the frame is
    // checked before it is destroyed here.
    if (FrameIsValid(frameId))
        FrameDestroy(frameId);
}

void UiCharRenameSetErrorFunc(ErrorFunc show) {
    ErrorShow() = show;
}

void UiCharRenameSetServicesForTest(const UiCharRenameServices* services) {
    RenameServices() = services ? services : &RENAME_SYSTEM_SERVICES;
}
