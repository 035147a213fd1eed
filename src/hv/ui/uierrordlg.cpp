/*
 * Shows error texts as dialogs and passes the user's answer to the parent. Apart from the login
 * dialog, a show function builds the final text, reports it to the log and creates a frame with
 * the text's address as its create parameter. The frame's procedure then creates the inner dialog
 * as child 0 and fills it from that text, which need not outlive the show call. Later the inner
 * dialog's notifications come back to the procedure, which turns a button into 6 or 7 for the
 * parent and destroys the frame.
 */
#include <cstdio>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/account/uiacctapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/uiapi.h"
#include "hv/ui/uiconst.h"
#include "hv/ui/uierror.h"
#include "platform/gdi/gdiwnd.h"

namespace {

constexpr uint32_t CHILD_DIALOG = 0;
// The narrow style is this one without bit 0x80000. The wide bit is added to whichever of the two
// was chosen.
constexpr uint32_t INNER_STYLE = 0x188000;
constexpr uint32_t INNER_STYLE_NARROW = 0x108000;
constexpr uint32_t INNER_STYLE_WIDE = 0x400000;
constexpr uint32_t QUESTION_STYLE = 0x49000;
constexpr uint32_t SHOWN_STYLE = FRAME_STYLE_FILL;
constexpr uint32_t REAUTH_STYLE = 48;
constexpr uint32_t CODE_STYLE = 160;
// The same value as UI_ERROR_STYLE with UI_ERROR_STYLE_WIDE (0xA0 + 0x2000), so UiErrorDlgProc
// finds the wide bit in it.
constexpr uint32_t CODE_STYLE_WIDE = 8352;
constexpr uint32_t CODE_WIDE = 227;
constexpr uint32_t NOTIFY_ACCEPTED = 6;
constexpr uint32_t NOTIFY_DECLINED = 7;

// Web pages of the text's link numbers 1-9.
constexpr unsigned LINK_PAGES[9] = {17, 8, 37, 13, 14, 16, 18, 11, 12};

// The message dialog reads a record whose first word is the coded text.
struct DialogText {
    const char16_t* coded;
};

// The record lives on this function's stack, so the inner dialog has to read the text while
// FrameCreate runs. The control class is added only to a dialog that was really created; on
// failure the result is 0.
uint32_t CreateInner(uint32_t frameId, uint32_t styles, const char16_t* coded) {
    DialogText text = {coded};
    const uint32_t inner = FrameCreate(frameId, styles, CHILD_DIALOG, UiCtlMsgDlgProc,
                                       reinterpret_cast<uintptr_t>(&text), nullptr);
    if (inner)
        FrameAddClass(inner, UiCtlDlgProc, 0);
    return inner;
}

void SetButtonText(uint32_t inner, uint32_t msgId, uint32_t textId) {
    TextBuffer buffer;
    FrameSendMsg(inner, msgId, TextEncodeToBuffer(&buffer, textId), nullptr);
}

// Valid only for the argument of a create message, whose parameter holds the address of the coded
// text.
const char16_t* CreateText(const void* arg) {
    return reinterpret_cast<const char16_t*>(static_cast<const FrameCreateMsg*>(arg)->createParam);
}

// The parent is told first, while the frame still exists. Its handler may already destroy the
// frame, hence the check before destroying it here. Callers must not use the frame afterwards.
void Answer(uint32_t frameId, uint32_t notifyId) {
    FrameNotify(frameId, notifyId, 0, 0);
    if (FrameIsValid(frameId))
        FrameDestroy(frameId);
}

// Null means the message is not a child's notification. The check must come before the cast, since
// the argument has this type only for that message.
const FrameNotifyMsg* ChildNote(const FrameMsgHdr* hdr, const void* arg) {
    if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
        return nullptr;
    return static_cast<const FrameNotifyMsg*>(arg);
}

// The decoded text of a shown dialog; the code rides in the parameter word.
void SayDecoded(void* param, const char16_t* text) {
    const uint32_t code = uint32_t(reinterpret_cast<uintptr_t>(param));
    const std::u16string plain = UiErrorPlainText(text ? text : u"");
    if (code == UI_ERROR_NO_CODE)
        LogMsg(2, u"Error dialog: %s", plain.c_str());
    else
        LogMsg(2, u"Error dialog (code %03u): %s", code, plain.c_str());
    if (!GdiWndIsHeadless())
        return;
    // One UTF-16 unit needs at most three bytes in UTF-8, and a surrogate pair needs four for its
    // two units. Ten units thus get 31 bytes, including the terminator.
    std::string utf8(plain.size() * 3 + 1, '\0');
    StrToUtf8(utf8.data(), plain.c_str(), unsigned(utf8.size()));
    if (code == UI_ERROR_NO_CODE)
        std::fprintf(stderr, "Halvorn: error: %s\n", utf8.c_str());
    else
        std::fprintf(stderr, "Halvorn: error %03u: %s\n", code, utf8.c_str());
    std::fflush(stderr);
}

} // namespace

// The code travels as a number inside the pointer-sized parameter, not as an address, so nothing
// has to stay alive for the callback.
void UiErrorReport(uint32_t code, const char16_t* codedText) {
    TextDecode(codedText, SayDecoded, reinterpret_cast<void*>(uintptr_t(code)));
}

// Makes one line out of decoded text. For example, "a", two line breaks, "<b>c</b><br>" becomes "a
// c": the second break adds no space, the b tags vanish and the space from br is cut at the end.
std::u16string UiErrorPlainText(const char16_t* decoded) {
    std::u16string plain;
    // Adds a space only after something other than a space, so breaks at the start or in a row
    // leave no gaps.
    const auto space = [&plain] {
        if (!plain.empty() && plain.back() != u' ')
            plain += u' ';
    };
    for (const char16_t* c = decoded; *c; ++c) {
        if (*c == u'\n' || *c == u'\r' || *c == u'\t') {
            space();
            continue;
        }
        if (*c != u'<') {
            plain += *c;
            continue;
        }
        const char16_t* end = c + 1;
        while (*end && *end != u'>')
            ++end;
        // A bracket that is never closed is not a tag: the rest of the text is kept as it stands,
        // line breaks included.
        if (!*end) {
            plain += c;
            break;
        }
        const std::u16string tag(c + 1, end);
        // Moves to the closing bracket, so that the loop's own step goes on right after the tag.
        c = end;
        if (tag == u"br") {
            space();
        } else if (tag.rfind(u"quote=", 0) == 0) {
            // A quoted run stands as it is, tags and all.
            unsigned count = 0;
            for (char16_t digit : tag.substr(6))
                count = digit >= u'0' && digit <= u'9' ? count * 10 + (digit - u'0') : count;
            // Copies the given number of characters without looking for tags, so "<quote=3>a<b"
            // yields "a<b". The check of the next character stops at the end of the text when the
            // count is too large.
            for (; count && c[1]; --count)
                plain += *++c;
        }
    }
    while (!plain.empty() && plain.back() == u' ')
        plain.pop_back();
    return plain;
}

// The text must not be null. Narrow and wide are independent bits and may both be set.
uint32_t UiErrorShowText(uint32_t parent, uint32_t childCode, const char16_t* codedText,
                         bool narrow, bool wide) {
    ASSERTMSG(codedText, "text");
    const uint32_t styles =
        UI_ERROR_STYLE | (narrow ? UI_ERROR_STYLE_NARROW : 0) | (wide ? UI_ERROR_STYLE_WIDE : 0);
    UiErrorReport(UI_ERROR_NO_CODE, codedText);
    return FrameCreate(parent, styles, childCode, UiErrorDlgProc,
                       reinterpret_cast<uintptr_t>(codedText), nullptr);
}

// The number is wrapped around the text for the question as well, and code 14 gets an ordinary
// message dialog here. Both differ from UiErrorShowCodeText.
uint32_t UiErrorShowCode(uint32_t parent, uint32_t childCode, uint32_t code,
                         const char16_t* param) {
    const std::u16string text = UiErrorCodeShownText(code, UiErrorCodeParamText(code, param));
    const FrameProc proc = code == UI_ERROR_CODE_QUESTION ? UiErrorQuestionProc : UiErrorDlgProc;
    UiErrorReport(code, text.c_str());
    return FrameCreate(parent, SHOWN_STYLE, childCode, proc,
                       reinterpret_cast<uintptr_t>(text.c_str()), nullptr);
}

uint32_t UiErrorShowRecord(uint32_t parent, uint32_t childCode, uint32_t kind,
                           const UiErrorRecord& record) {
    // UiErrorRecordText fills this in, and it can differ from the record's code: portal code 175
    // with sub-code 1111 comes back as 1751111. The choice of dialog follows the returned value.
    uint32_t code = 0;
    const std::u16string text = UiErrorRecordText(kind, record, &code);
    return UiErrorShowCodeText(parent, childCode, text.c_str(), code);
}

uint32_t UiErrorShowCodeDefault(uint32_t parent, uint32_t childCode, uint32_t code) {
    // The temporary string lives until the whole call has returned, which is long enough for the
    // pointer.
    return UiErrorShowCodeText(parent, childCode, UiErrorCodeText(code).c_str(), code);
}

uint32_t UiErrorShowCodeText(uint32_t parent, uint32_t childCode, const char16_t* codedText,
                             uint32_t code) {
    ASSERTMSG(codedText, "text");
    // Comes before any report: the login dialog shows neither the text nor the code, so nothing is
    // logged for it.
    if (code == UI_ERROR_CODE_AUTH)
        return UiErrorShowAuth(parent, childCode);
    // The question shows its text without the number.
    if (code == UI_ERROR_CODE_QUESTION) {
        UiErrorReport(code, codedText);
        return FrameCreate(parent, CODE_STYLE, childCode, UiErrorQuestionProc,
                           reinterpret_cast<uintptr_t>(codedText), nullptr);
    }
    const std::u16string text = UiErrorCodeShownText(code, codedText);
    UiErrorReport(code, text.c_str());
    return FrameCreate(parent, code == CODE_WIDE ? CODE_STYLE_WIDE : CODE_STYLE, childCode,
                       UiErrorDlgProc, reinterpret_cast<uintptr_t>(text.c_str()), nullptr);
}

uint32_t UiErrorShowAuth(uint32_t parent, uint32_t childCode) {
    return FrameCreate(parent, SHOWN_STYLE, childCode, UiErrorAuthProc, 0, nullptr);
}

uint32_t UiErrorDlgProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_POPUP_ACTIVE:
        // The focus is handed on to the inner dialog, which holds the button.
        if (arg)
            FrameSetFocus(FrameGetChild(hdr->frameId, CHILD_DIALOG));
        break;
    case FRAME_MSG_CREATE: {
        uint32_t inner = hdr->styles & UI_ERROR_STYLE_NARROW ? INNER_STYLE_NARROW : INNER_STYLE;
        if (hdr->styles & UI_ERROR_STYLE_WIDE)
            inner |= INNER_STYLE_WIDE;
        const uint32_t dialog = CreateInner(hdr->frameId, inner, CreateText(arg));
        SetButtonText(dialog, DLG_MSG_SET_BTN5_TEXT, TEXT_OK);
        return 0;
    }
    default:
        if (const FrameNotifyMsg* note = ChildNote(hdr, arg)) {
            // Links count from 1 and the table from 0, so link 2 opens page 8. The range check
            // keeps other numbers, such as 10, from reading outside the table. A link leaves the
            // dialog open.
            if (note->notifyId == DLG_MSG_NOTIFY_LINK && note->param1 >= 1 && note->param1 <= 9)
                UiOpenUrlById(LINK_PAGES[note->param1 - 1]);
            else if (note->notifyId == DLG_MSG_NOTIFY_BTN5)
                Answer(hdr->frameId, NOTIFY_ACCEPTED);
            return 0;
        }
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// The OK button answers 7 and Cancel answers 6, while OK in the plain message dialog answers 6. A
// parent has to know which dialog it opened before it reads the answer.
uint32_t UiErrorQuestionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        const uint32_t dialog = CreateInner(hdr->frameId, QUESTION_STYLE, CreateText(arg));
        SetButtonText(dialog, DLG_MSG_SET_BTN5_TEXT, TEXT_OK);
        SetButtonText(dialog, DLG_MSG_SET_BTN2_TEXT, TEXT_CANCEL);
        return 0;
    }
    if (const FrameNotifyMsg* note = ChildNote(hdr, arg)) {
        if (note->notifyId == DLG_MSG_NOTIFY_BTN5)
            Answer(hdr->frameId, NOTIFY_DECLINED);
        else if (note->notifyId == DLG_MSG_NOTIFY_BTN2)
            Answer(hdr->frameId, NOTIFY_ACCEPTED);
        return 0;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiErrorAuthProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        if (const uint32_t dialog =
                FrameCreate(hdr->frameId, REAUTH_STYLE, CHILD_DIALOG, UiReauthDlgProc, 0, nullptr))
            FrameAddClass(dialog, UiCtlDlgProc, 0);
        return 0;
    default:
        if (const FrameNotifyMsg* note = ChildNote(hdr, arg)) {
            // The inner dialog's 6 goes up as 7 and its 7 as 6. Other notifications are swallowed
            // and leave the dialog open.
            if (note->notifyId == NOTIFY_ACCEPTED || note->notifyId == NOTIFY_DECLINED)
                Answer(hdr->frameId,
                       note->notifyId == NOTIFY_ACCEPTED ? NOTIFY_DECLINED : NOTIFY_ACCEPTED);
            return 0;
        }
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
