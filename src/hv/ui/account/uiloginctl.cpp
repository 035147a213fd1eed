// The login control: a page control with one page holding the account edit, the password
// edit and the box that remembers the account. The account edit shows a regional account
// suffix behind the typed name and marks characters no account name can hold.
#include <cstring>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctlint.h"
#include "engine/text/textapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/pref/prefapi.h"
#include "hv/ui/account/uiacctapi.h"
#include "hv/ui/account/uiacctint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"

namespace {

constexpr uint32_t PAGE_CHILD = 0;
constexpr uint32_t PAGE_STYLES = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE |
                                 CTL_PAGE_STYLE_HIDE_SINGLE_TAB | CTL_PAGE_STYLE_WRAP_TABS;
// The bits of the control's own style that are handed on to its page.
constexpr uint32_t PAGE_PASSED_STYLES = 0x17000;
constexpr uint32_t TEXT_PAGE = 89218;
constexpr uint32_t TEXT_ACCOUNT = 171;
constexpr uint32_t TEXT_PASSWORD = 172;
constexpr uint32_t TEXT_REMEMBER = 175;
// A text that consists of its string parameter; it lets the suffix, which is no numbered text, go
// through the text encoder.
constexpr uint32_t TEXT_LITERAL = 8;
constexpr uint32_t CHILD_TXT_ACCOUNT = 0;
constexpr uint32_t CHILD_ACCOUNT = 1;
constexpr uint32_t CHILD_REMEMBER = 2;
constexpr uint32_t CHILD_TXT_PASSWORD = 3;
constexpr uint32_t CHILD_PASSWORD = 4;
constexpr uint32_t CHILD_SUFFIX = 0;
// Stands for "no suffix". It lies outside the keys of SUFFIXES, so UiLoginSuffixText answers it
// with null.
constexpr uint32_t SUFFIX_NONE = 7;
constexpr uint32_t SUFFIX_STYLES = FRAME_STYLE_PARENT_LAYOUT | CTLTEXT_STYLE_VCENTER;
constexpr uint32_t SUFFIX_COLOR = 0x60FFFFFF;
constexpr uint32_t ACCOUNT_EDIT_STYLE = 0x400000;
constexpr uint32_t LABEL_STYLE = CTLTEXT_STYLE_VCENTER;
constexpr uint32_t HEADING_TEXT_STYLE = 8;

struct SuffixRow {
    uint32_t key;
    const char16_t* text;
};
// The keys are the results of UiLoginSuffixKey. There is no row for 2, and no rule yields it.
constexpr SuffixRow SUFFIXES[] = {
    {1, u"@halvorn.kr"}, {3, u"@halvorn.tw"},   {4, u"@halvorn.jp"},
    {5, u"@halvorn.cn"}, {6, u"@halvorn.asia"},
};

// The capacity counts the terminator. The buffer starts as zeros, so a missing edit reads as an
// empty text, and the final resize cuts the string at its first zero: "bob" read with a capacity
// of 64 comes back with 3 characters.
std::u16string EditText(uint32_t edit, uint32_t capacity) {
    std::u16string text(capacity, u'\0');
    if (edit)
        CtlEditGetText(edit, capacity, text.data());
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

// Wipes a password held in a string before it is dropped.
void Wipe(std::u16string* text) {
    // clear alone would just reset the length and leave the characters in the buffer, so they are
    // overwritten first.
    std::fill(text->begin(), text->end(), u'\0');
    text->clear();
}

// Creates a heading label and returns its frame id, or 0 if the frame could not be made.
uint32_t StaticText(uint32_t parent, uint32_t code, uint32_t textId, const char16_t* name) {
    const char16_t* coded[1] = {TextEncode(textId)};
    uint32_t id = FrameCreate(parent, LABEL_STYLE, code, CtlTextProc,
                              reinterpret_cast<uintptr_t>(coded), name);
    if (id)
        FrameSetTextStyle(id, HEADING_TEXT_STYLE);
    return id;
}

// The account edit over the game edit.
class UiLoginAccountEdit : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        CtlEditSetMaxChars(m_frameId, UI_LOGIN_EDIT_ACCOUNT_CHARS);
        // Done before anything is typed, so an empty edit can already show the suffix that would
        // be added.
        UpdateSuffix(false);
        FrameRegisterMsg(m_frameId, FRAME_MSG_FONT_SET);
    }
    // The language is one of the inputs of UiLoginSuffixKey, so the suffix may change with it.
    void OnLanguageChange(const void*) override { UpdateSuffix(false); }
    void OnNotify(const FrameNotifyMsg* msg, uint32_t*) override {
        // Takes just this edit's own changes; notifications that concern another frame, such as
        // the suffix label, are passed over.
        if (msg->frameId != m_frameId || msg->notifyId != CTL_EDIT_NOTIFY_CHANGED)
            return;
        MarkCharacters();
        UpdateSuffix(false);
        FrameInvalidateLayout(m_frameId);
    }
    // Keeps the label directly behind the typed text by measuring that text: a width of 50 puts
    // the label at x 54. It therefore has to run after each change of the text, and the callers of
    // UpdateSuffix ask for a new layout.
    void OnLayout(const FrameLayoutMsg*) override {
        uint32_t label = FrameGetChild(m_frameId, CHILD_SUFFIX);
        if (!label)
            return;
        std::u16string text = EditText(m_frameId, UI_LOGIN_EDIT_ACCOUNT_CHARS);
        FramePoint typed = FrameMeasureText(m_frameId, text.c_str(), int32_t(text.size()), nullptr,
                                            0, FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
        FramePoint size = FrameMeasure(label, {0, 0});
        FrameSetRect(label, {typed.x + 4, 0}, size);
    }
    // For text set by code instead of typing. UiLoginAccountEditProc calls it once the new text is
    // in the edit.
    void Refresh() {
        UpdateSuffix(false);
        FrameInvalidateLayout(m_frameId);
    }
    void SetTerritory(uint32_t territory) {
        ASSERTMSG(territory < UI_LOGIN_TERRITORIES, "territory < LOGIN_TERRITORIES");
        m_territory = territory;
        // Forced, so the label is written again even if the new territory leads to the same key.
        UpdateSuffix(true);
    }
    // Returns the typed name plus the suffix on show; the label decides, so what is sent matches
    // what the player sees. The capacity counts the terminator and 0 means no limit: "bob" with an
    // 11-character suffix makes 14, which a capacity of 10 cuts to 9.
    std::u16string FullText(uint32_t capacity) const {
        std::u16string text = EditText(m_frameId, UI_LOGIN_EDIT_ACCOUNT_CHARS);
        uint32_t label = FrameGetChild(m_frameId, CHILD_SUFFIX);
        if (label) {
            // A label can exist without a suffix text, since it starts out with SUFFIX_NONE as its
            // user data; appending a null pointer must not happen.
            if (const char16_t* suffix = UiLoginSuffixText(FrameGetUserData(label)))
                text += suffix;
        }
        if (capacity && text.size() >= capacity)
            text.resize(capacity - 1);
        return text;
    }

private:
    // Builds one class per character, 0 for allowed and 1 for marked, in the order of the text. "a
    // b" gives 0, 1, 0 because of the space. The array has to match the current text in length, so
    // it is built anew on every change.
    void MarkCharacters() {
        std::u16string text = EditText(m_frameId, UI_LOGIN_EDIT_ACCOUNT_CHARS);
        std::vector<uint32_t> marks(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            marks[i] = UiLoginAccountCharAllowed(text[i]) ? 0 : 1;
        CtlEditClasses classes = {uint32_t(marks.size()), marks.data()};
        FrameSendMsg(m_frameId, CTL_EDIT_MSG_SET_CLASSES, &classes, nullptr);
    }
    // Brings the suffix label in line with the typed text, the login territory, the language and
    // the server's territory. The label exists only while there is a suffix to show, and its user
    // data holds the key it was last written for.
    void UpdateSuffix(bool force) {
        std::u16string text = EditText(m_frameId, UI_LOGIN_EDIT_ACCOUNT_CHARS);
        uint32_t label = FrameGetChild(m_frameId, CHILD_SUFFIX);
        uint32_t serverTerritory = uint32_t(-1);
        // On failure the value is set back to -1, whatever the call may have written, and -1
        // matches none of the territory rules.
        if (NetCliGetServerTerritory(&serverTerritory) != 0)
            serverTerritory = uint32_t(-1);
        // A typed @ means the player gives the domain personally, so nothing may be added behind
        // it.
        uint32_t key =
            text.find(u'@') != std::u16string::npos
                ? SUFFIX_NONE
                : UiLoginSuffixKey(m_territory, TextGetLanguage(), int32_t(serverTerritory));
        if (key == SUFFIX_NONE) {
            if (label)
                FrameDestroy(label);
            return;
        }
        if (!label) {
            label = FrameCreate(m_frameId, SUFFIX_STYLES, CHILD_SUFFIX, CtlTextProc, 0, nullptr);
            if (!label)
                return;
            // The user data starts with a key that cannot reach the comparison below, since
            // SUFFIX_NONE has already returned. The first comparison thus differs and the new
            // label gets its text.
            FrameSetUserData(label, SUFFIX_NONE);
            CtlTextSetColor(label, &SUFFIX_COLOR);
        }
        // The usual way out while typing: the key stays the same from one character to the next,
        // and the label keeps its text.
        if (FrameGetUserData(label) == key && !force)
            return;
        // The key comes from UiLoginSuffixKey and is not SUFFIX_NONE here, so it is one of 1, 3,
        // 4, 5 and 6, each of which has a row and thus a text.
        CtlTextSetText(label,
                       TextEncodeParams(TEXT_LITERAL, TEXT_PARAM_STR1, UiLoginSuffixText(key), 0u));
        FrameSetUserData(label, key);
        // Another suffix has another width, so OnLayout has to measure and place the label again.
        FrameInvalidateLayout(m_frameId);
    }

    uint32_t m_territory = UI_LOGIN_TERRITORY_NONE;
};

// Returns 1 or 0 because the answer travels as a notification parameter. It looks at the typed
// name without its suffix: a suffix behind an empty edit does not count as an account.
uint32_t Complete(uint32_t page) {
    uint32_t account = FrameGetChild(page, CHILD_ACCOUNT);
    uint32_t password = FrameGetChild(page, CHILD_PASSWORD);
    std::u16string a = EditText(account, UI_LOGIN_EDIT_ACCOUNT_CHARS);
    std::u16string p = EditText(password, UI_LOGIN_EDIT_PASSWORD_CHARS + 1);
    bool complete = UiLoginIsComplete(a.c_str(), p.c_str());
    // The password was copied just to see whether it is empty, so the copy is wiped before the
    // function returns.
    Wipe(&p);
    return complete ? 1 : 0;
}

// A disabled account edit is passed over even when empty, since the player could not type there.
// The password is the fallback and takes the focus whether or not it holds text.
void FocusFirstEmpty(uint32_t page) {
    uint32_t account = FrameGetChild(page, CHILD_ACCOUNT);
    if (account && FrameIsEnabled(account) && CtlEditGetTextLength(account) == 0)
        FrameSetFocus(account);
    else if (uint32_t password = FrameGetChild(page, CHILD_PASSWORD))
        FrameSetFocus(password);
}

// The page with the fields themselves. Changes in its edits go up as UI_LOGINCTL_NOTIFY_COMPLETE
// with 1 or 0, and requests come down as UI_LOGINCTL messages, which OnMessage hands to Command.
class UiLoginPage : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        // The parameter passes through UiLoginCtl and the page control unchanged and has to point
        // to a UiLoginDefaults; its account may be null or empty.
        const UiLoginDefaults* defaults = reinterpret_cast<const UiLoginDefaults*>(createParam);
        ASSERTMSG(defaults, "msg.createParam");
        uint32_t styles = FrameTestStyles(m_frameId, 0xFFFFFFFF);
        FrameSetMouseFlags(m_frameId, 0, 0xFFFFFFFF);
        StaticText(m_frameId, CHILD_TXT_ACCOUNT, TEXT_ACCOUNT, u"TxtAccount");
        uint32_t account = FrameCreate(m_frameId, ACCOUNT_EDIT_STYLE, CHILD_ACCOUNT,
                                       UiLoginAccountEditProc, 0, u"EditAccount");
        // With this style the player cannot change the account. OnEnable tests the same style, so
        // that enabling the page later does not open the edit again.
        if (styles & UI_LOGINCTL_STYLE_ACCOUNT_GIVEN)
            FrameEnable(account, 0);
        // Means that a default text exists, unlike the variable of the same name in OnEnable,
        // which stands for the style.
        bool given = defaults->account && defaults->account[0];
        if (given)
            CtlEditSetText(account, defaults->account);
        if (!(styles & UI_LOGINCTL_STYLE_NO_REMEMBER)) {
            uint32_t remember =
                FrameCreate(m_frameId, CTL_BTN_STYLE_CHECKBOX, CHILD_REMEMBER, UiCtlBtnProc,
                            reinterpret_cast<uintptr_t>(TextEncode(TEXT_REMEMBER)), u"BtnRemember");
            // The box starts from the stored preference, and OnChild writes each change straight
            // back, so no separate saving step exists.
            CtlBtnSetChecked(remember, PrefGetFlag(PREF_FLAG_EMAIL_ADDRESS) ? 1 : 0);
        }
        StaticText(m_frameId, CHILD_TXT_PASSWORD, TEXT_PASSWORD, u"TxtPassword");
        uint32_t password = FrameCreate(m_frameId, CTL_EDIT_STYLE_PASSWORD, CHILD_PASSWORD,
                                        UiCtlEditProc, 0, u"EditPassword");
        CtlEditSetMaxChars(password, UI_LOGIN_EDIT_PASSWORD_CHARS + 1);
        // With a name already filled in, typing can start at the password.
        FrameSetFocus(given ? password : account);
        FrameApplyForm(m_frameId, u"ActCtlLogin");
    }
    // Enabling and child notifications are acted on but reported as not handled, so they also go
    // on to the base handling. The UI_LOGINCTL requests are picked by range, so their ids must
    // stay in one unbroken run from GET_CREDENTIALS to SET_TERRITORY.
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        switch (hdr->msgId) {
        case FRAME_MSG_ENABLED:
            OnEnable(uint32_t(CtlArg(arg)));
            return false;
        case FRAME_MSG_CHILD_NOTIFY:
            OnChild(static_cast<const FrameNotifyMsg*>(arg));
            return false;
        }
        if (hdr->msgId < UI_LOGINCTL_MSG_GET_CREDENTIALS ||
            hdr->msgId > UI_LOGINCTL_MSG_SET_TERRITORY)
            return false;
        *result = 0;
        Command(hdr->msgId, arg, out);
        return true;
    }

private:
    void OnEnable(uint32_t enabled) {
        uint32_t account = FrameGetChild(m_frameId, CHILD_ACCOUNT);
        uint32_t password = FrameGetChild(m_frameId, CHILD_PASSWORD);
        bool given = FrameTestStyles(m_frameId, UI_LOGINCTL_STYLE_ACCOUNT_GIVEN);
        if (account)
            FrameEnable(account, enabled && !given);
        if (password)
            FrameEnable(password, enabled);
        if (!enabled) {
            // The focus is dropped just if it sits inside this page; a focus elsewhere is left
            // alone.
            if (FrameContains(m_frameId, FrameGetFocus()))
                FrameSetFocus(0);
            return;
        }
        // Goes by the text and not by the style: an account edit with any text sends the focus on
        // to the password.
        if (account && CtlEditGetTextLength(account))
            FrameSetFocus(password);
        else if (account)
            FrameSetFocus(account);
    }
    // Tab swaps between the two edits and never lands on the check box. A change in either edit
    // reports completeness anew, since both fields count.
    void OnChild(const FrameNotifyMsg* msg) {
        if (msg->childCode == CHILD_ACCOUNT || msg->childCode == CHILD_PASSWORD) {
            if (msg->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                FrameNotify(m_frameId, UI_LOGINCTL_NOTIFY_COMPLETE, Complete(m_frameId), 0);
            else if (msg->notifyId == CTL_EDIT_NOTIFY_TAB)
                FrameSetFocus(FrameGetChild(
                    m_frameId, msg->childCode == CHILD_ACCOUNT ? CHILD_PASSWORD : CHILD_ACCOUNT));
        } else if (msg->childCode == CHILD_REMEMBER) {
            if (msg->notifyId == CTL_BTN_NOTIFY_CHECKED ||
                msg->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
                PrefSetFlag(PREF_FLAG_EMAIL_ADDRESS, msg->notifyId == CTL_BTN_NOTIFY_CHECKED);
        }
    }
    void Command(uint32_t msgId, const void* arg, void* out) {
        uint32_t account = FrameGetChild(m_frameId, CHILD_ACCOUNT);
        uint32_t password = FrameGetChild(m_frameId, CHILD_PASSWORD);
        switch (msgId) {
        case UI_LOGINCTL_MSG_GET_CREDENTIALS: {
            // The record comes in through arg and not through out, so it is written despite the
            // const; the caller must pass a writable UiLoginCredentials.
            UiLoginCredentials* credentials =
                static_cast<UiLoginCredentials*>(const_cast<void*>(arg));
            // Supplies the terminator as well: the copy of the account below writes none and stops
            // one short of UI_LOGIN_EDIT_ACCOUNT_CHARS.
            std::memset(credentials, 0, sizeof(*credentials));
            std::u16string full;
            // The edit is asked for the full name because the suffix is not part of its own text.
            // The argument is the capacity itself, cast to a pointer, and the answer is written
            // into the string.
            FrameSendMsg(account, UI_ACCOUNTEDIT_MSG_GET_FULL,
                         reinterpret_cast<const void*>(uintptr_t(UI_LOGIN_EDIT_ACCOUNT_CHARS)),
                         &full);
            full.copy(credentials->account, UI_LOGIN_EDIT_ACCOUNT_CHARS - 1);
            if (password)
                CtlEditGetText(password, UI_LOGIN_EDIT_PASSWORD_CHARS + 1, credentials->password);
            break;
        }
        case UI_LOGINCTL_MSG_CLEAR:
            // The password goes first, so the login is already incomplete when the first
            // notification is sent, and both notifications report 0.
            CtlEditSetText(password, u"");
            FrameNotify(m_frameId, UI_LOGINCTL_NOTIFY_COMPLETE, Complete(m_frameId), 0);
            CtlEditSetText(account, u"");
            FrameSetFocus(account);
            FrameNotify(m_frameId, UI_LOGINCTL_NOTIFY_COMPLETE, Complete(m_frameId), 0);
            break;
        case UI_LOGINCTL_MSG_CLEAR_PASSWORD:
            CtlEditSetText(password, u"");
            FrameNotify(m_frameId, UI_LOGINCTL_NOTIFY_COMPLETE, Complete(m_frameId), 0);
            break;
        case UI_LOGINCTL_MSG_IS_COMPLETE:
            *static_cast<uint32_t*>(out) = Complete(m_frameId);
            break;
        case UI_LOGINCTL_MSG_FOCUS_ACCOUNT:
            FrameSetFocus(account);
            break;
        case UI_LOGINCTL_MSG_FOCUS_FIRST_EMPTY:
            FocusFirstEmpty(m_frameId);
            break;
        case UI_LOGINCTL_MSG_SET_TERRITORY:
            // The territory is a number inside arg, not an address, and is handed on as it is.
            FrameSendMsg(account, UI_ACCOUNTEDIT_MSG_SET_TERRITORY, arg, nullptr);
            break;
        }
    }
};

// The outer control owns a page control with one login page. Requests from the owner are forwarded
// to the current page, and the page's notifications are sent on under this control's own frame, so
// the owner deals with a single frame.
class UiLoginCtl : public CtlInstance {
public:
    void OnCreate(uintptr_t createParam) {
        uint32_t pages = FrameCreate(m_frameId, PAGE_STYLES, PAGE_CHILD, CtlPageProc, 0, nullptr);
        // The page tests the UI_LOGINCTL styles on its own frame, so the bits set on this control
        // have to be handed over when the page is added.
        uint32_t styles = FrameTestStyles(m_frameId, PAGE_PASSED_STYLES);
        CtlPageAddPage(pages, reinterpret_cast<uintptr_t>(TextEncode(TEXT_PAGE)), styles, 0,
                       UiLoginPageProc, createParam);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        if (uint32_t pages = FrameGetChild(m_frameId, PAGE_CHILD))
            FrameSetRect(pages, {0, 0}, {msg->clientWidth, msg->clientHeight});
        return true;
    }
    // The wanted size is that of the page control for the same available space. Without that child
    // the size is left as the sender set it.
    bool OnMeasure(const FrameMeasureMsg* msg) {
        if (uint32_t pages = FrameGetChild(m_frameId, PAGE_CHILD))
            *msg->desired = FrameMeasure(pages, {msg->availWidth, msg->availHeight});
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
            OnChild(static_cast<const FrameNotifyMsg*>(arg));
            return false;
        }
        if (hdr->msgId < UI_LOGINCTL_MSG_GET_CREDENTIALS ||
            hdr->msgId > UI_LOGINCTL_MSG_SET_TERRITORY)
            return false;
        // With no current page the answer is 0 and the arguments are not touched: a credentials
        // record would not even be zeroed.
        uint32_t page = CurrentPage();
        *result = page ? FrameSendMsg(page, hdr->msgId, arg, out) : 0;
        return true;
    }

private:
    // Returns 0 both when the page control is missing and when it reports no current page through
    // a negative code.
    uint32_t CurrentPage() const {
        uint32_t pages = FrameGetChild(m_frameId, PAGE_CHILD);
        if (!pages)
            return 0;
        int32_t code = CtlPageGetCurrent(pages);
        return code < 0 ? 0 : CtlPageGetPageFrame(pages, code);
    }
    void OnChild(const FrameNotifyMsg* msg) {
        if (msg->childCode != PAGE_CHILD)
            return;
        // The password of the page now shown is cleared before its completeness is asked, so the
        // answer sent on reflects the emptied field. Param1 is the code of the new page.
        if (msg->notifyId == CTL_PAGE_NOTIFY_CHANGED) {
            uint32_t page =
                CtlPageGetPageFrame(FrameGetChild(m_frameId, PAGE_CHILD), int32_t(msg->param1));
            if (!page)
                return;
            uint32_t complete = 0;
            FrameSendMsg(page, UI_LOGINCTL_MSG_CLEAR_PASSWORD, nullptr, nullptr);
            FrameSendMsg(page, UI_LOGINCTL_MSG_IS_COMPLETE, nullptr, &complete);
            FrameNotify(m_frameId, UI_LOGINCTL_NOTIFY_COMPLETE, complete, 0);
        } else if (msg->notifyId == CTL_PAGE_NOTIFY_PAGE) {
            // The page control wraps a page's notification in a CtlPageNotice. Ids from
            // FRAME_NOTIFY_EX upward are sent on with their first parameter, lower ones stop here.
            const CtlPageNotice* notice = reinterpret_cast<const CtlPageNotice*>(msg->param1);
            if (notice && notice->notifyId >= FRAME_NOTIFY_EX)
                FrameNotify(m_frameId, notice->notifyId, notice->param1, 0);
        }
    }
};

} // namespace

// Null counts as empty. One character in each field is enough; the form of the name and the length
// of the password are not looked at.
bool UiLoginIsComplete(const char16_t* account, const char16_t* password) {
    // The login service has no password-less form: both fields are needed.
    return account && account[0] && password && password[0];
}

// Letters are compared after folding A to Z to lower case, by plain ranges: "B" passes as "b",
// while an accented letter or a space is refused. The answer just drives the marks in the edit;
// nothing here removes the character.
bool UiLoginAccountCharAllowed(char16_t c) {
    if (c >= u'A' && c <= u'Z')
        c = char16_t(c - u'A' + u'a');
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
        return true;
    return c == u'+' || c == u'-' || c == u'.' || c == u'@' || c == u'_' || c == u';' || c == u'\\';
}

// The first match wins: login territory, then text language, then the server's territory.
// Territory 2 gives 6 whatever the rest says; territory 0 with language 6 and server 1 gives 3;
// territory 0 with language 0 and server 4 gives 4. With server -1 that last case gives
// SUFFIX_NONE.
uint32_t UiLoginSuffixKey(uint32_t loginTerritory, uint32_t textLanguage, int32_t serverTerritory) {
    if (loginTerritory == 2)
        return 6;
    if (loginTerritory == 1)
        return 5;
    if (textLanguage == 1)
        return 1;
    if (textLanguage == 6)
        return 3;
    if (textLanguage == 8)
        return 4;
    if (serverTerritory == 1 || serverTerritory == 3 || serverTerritory == 4)
        return uint32_t(serverTerritory);
    return SUFFIX_NONE;
}

// Returns null for any key without a row, 2 and SUFFIX_NONE among them, so a caller with such a
// key has to test the result.
const char16_t* UiLoginSuffixText(uint32_t key) {
    for (const SuffixRow& row : SUFFIXES) {
        if (row.key == key)
            return row.text;
    }
    return nullptr;
}

uint32_t UiLoginPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<UiLoginPage>(hdr, arg, out);
}

uint32_t UiLoginCtlProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<UiLoginCtl>(hdr, arg, out);
}

uint32_t UiLoginAccountEditProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    // Names the game's edit as the base class, so whatever this proc does not handle itself can
    // fall through to it.
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = UiCtlEditProc;
        return 0;
    case CTL_EDIT_MSG_SET_TEXT: {
        // The base handling stores the new text first; a refresh before it would choose and place
        // the suffix by the old text.
        uint32_t result = FrameDefProc(hdr, arg, out);
        // The text may be set while no instance exists, and then there is nothing to refresh.
        if (hdr->param && *hdr->param)
            static_cast<UiLoginAccountEdit*>(UiCtlInstanceGet(hdr))->Refresh();
        return result;
    }
    // Here arg carries the capacity as a number, and out must point to a string that the caller
    // owns.
    case UI_ACCOUNTEDIT_MSG_GET_FULL:
        *static_cast<std::u16string*>(out) = static_cast<UiLoginAccountEdit*>(UiCtlInstanceGet(hdr))
                                                 ->FullText(uint32_t(CtlArg(arg)));
        return 0;
    case UI_ACCOUNTEDIT_MSG_SET_TERRITORY:
        static_cast<UiLoginAccountEdit*>(UiCtlInstanceGet(hdr))
            ->SetTerritory(uint32_t(CtlArg(arg)));
        return 0;
    }
    return UiCtlInstanceProc<UiLoginAccountEdit>(hdr, arg, out);
}
