// Account settings: what kind of account the player has and what to change (account name,
// password, address), with the change itself left to the account web page; the account's
// content page for some kinds and on request; a hint page for password help. The dialog
// stays on the page chosen at creation: only the forward link changes.
#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/account/uiacctconst.h"
#include "hv/ui/account/uiacctint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uiinterfacestate.h"

namespace {

// The values are the child codes given to FrameCreate and looked up again with FrameGetChild.
// EnableAll walks the codes from 0 up to CHILD_COUNT, so a child added with a code of 25 or more
// would be left out of it.
enum EditChild : uint32_t {
    EDIT_C_BOTTOM_BAR = 3,
    EDIT_C_CANCEL = 7,
    EDIT_C_NEXT = 10,
    C_RESET = 12,
    EDIT_C_TITLE = 13,
    C_HINT = 16,
    C_TYPE_EXPLAIN = 17,
    C_TYPE_NAME = 18,
    C_TYPE_PASSWORD = 20,
    C_TYPE_ADDRESS = 21,
    C_BORDER = 22,
    C_ORVELLE = 23,
    C_CONTENT = 24,
};

// Each value is also a bit position in the state masks of PAGES, so a new state must stay below 32
// as well as below EDIT_STATE_COUNT.
enum EditState : int32_t {
    STATE_HINT = 13,
    STATE_TYPE_DEFAULT = 15,
    STATE_CONTENT_BY_KIND = 16,
    STATE_TYPE_KIND_9 = 18,
    STATE_TYPE_KIND_4 = 19,
    STATE_TYPE_KIND_8 = 21,
    STATE_CONTENT = 23,
};
// One more than the highest state, STATE_CONTENT at 23.
constexpr uint32_t EDIT_STATE_COUNT = 24;
// The page table has 25 rows; those of states the dialog never enters are not made.
constexpr uint32_t CHILD_COUNT = 25;
// Next states that stand for a change made on the account web page.
constexpr int32_t WEB_FIRST = 2;
// The range 2 to 11 takes in the numbers the type buttons choose (2, 3, 6, 7, 10 and 11) and stays
// clear of the page states, which start at 13. Next() relies on that gap to tell a web change from
// a page of the dialog.
constexpr int32_t WEB_LAST = 11;

// The state must be 0 to 31, as a wider shift of a 32-bit value is undefined. Bit(STATE_HINT) is 1
// << 13, or 0x2000.
constexpr uint32_t Bit(int32_t state) {
    return 1u << state;
}
constexpr uint32_t IN_TYPES = Bit(STATE_TYPE_DEFAULT) | Bit(STATE_TYPE_KIND_9) |
                              Bit(STATE_TYPE_KIND_4) | Bit(STATE_TYPE_KIND_8);
constexpr uint32_t IN_CONTENT = Bit(STATE_CONTENT_BY_KIND) | Bit(STATE_CONTENT);
constexpr uint32_t IN_CANCEL = IN_TYPES | IN_CONTENT | Bit(STATE_HINT);

constexpr uint32_t STYLE_CREATE_CONTENT = 0x4000;
constexpr uint32_t STYLE_CREATE_HINT = 0x2000;
constexpr uint32_t EDIT_DIALOG_STYLES = 0x80;
constexpr uint32_t NOTIFY_STORE = 7;
constexpr uint32_t URL_ACCOUNT = 17;
constexpr uint32_t TEXT_STYLE_HEADING = 8;
constexpr uint32_t DECOR_TYPE_PAGE = 8;
constexpr uint32_t DECOR_HINT = 9;
constexpr uint32_t HINT_NOTIFY_SHOWN = 71;
constexpr uint32_t HINT_NOTIFY_DONE = 70;

uint32_t MakeHint(uint32_t dialog, const UiAcctPageRow& row);
uint32_t MakeExplain(uint32_t dialog, const UiAcctPageRow& row);
uint32_t MakeBorder(uint32_t dialog, const UiAcctPageRow& row);
uint32_t MakeMarkedUp(uint32_t dialog, const UiAcctPageRow& row);

constexpr uint32_t FOCUS = UI_ACCT_PAGE_FOCUS;
constexpr uint32_t BY_NEXT = UI_ACCT_PAGE_NEEDS_NEXT;
constexpr uint32_t ALL = UI_ACCT_PAGE_ALL_STATES;

// The state mask decides on which pages a child appears, and BY_NEXT ties its enabling to a chosen
// next state. BtnNext, for example, appears on the four kind pages but stays disabled there until
// a type button is clicked. The account name button belongs to the default kind page alone.
constexpr UiAcctPageRow PAGES[] = {
    {EDIT_C_BOTTOM_BAR, u"BottomBar", UiAcctPagePlain, UiAcctBottomBarProc, 0, 0, ALL, -1, 0,
     false},
    {EDIT_C_CANCEL, u"BtnCancel", UiAcctPageButton, nullptr, 0x22000, 24, IN_CANCEL, 1, 0, false},
    {EDIT_C_NEXT, u"BtnNext", UiAcctPageButton, nullptr, 0x24000, 28, IN_TYPES, 1, BY_NEXT, false},
    {C_RESET, u"BtnReset", UiAcctPageButton, nullptr, 0x24000, 31, Bit(STATE_HINT), 1, BY_NEXT,
     false},
    {EDIT_C_TITLE, u"TopBarText", UiAcctPageText, nullptr, 0x24000, 348, ALL, 1, 0, false},
    {C_HINT, u"PasswordReset", MakeHint, nullptr, 0, 0, Bit(STATE_HINT), 0, FOCUS, true},
    {C_TYPE_EXPLAIN, u"TypeExplainText", MakeExplain, nullptr, 0, 136, IN_TYPES, -1, 0, true},
    {C_TYPE_NAME, u"TypeAccountNameBtn", UiAcctPageButton, nullptr, 0x40000, 137,
     Bit(STATE_TYPE_DEFAULT), 0, 0, false},
    {C_TYPE_PASSWORD, u"TypePasswordBtn", UiAcctPageButton, nullptr, 0x40000, 140, IN_TYPES, 0, 0,
     false},
    {C_TYPE_ADDRESS, u"TypeAddressBtn", UiAcctPageButton, nullptr, 0x40000, 138, IN_TYPES, 0, 0,
     false},
    {C_BORDER, u"Border", MakeBorder, nullptr, 0, 0, IN_TYPES | Bit(STATE_CONTENT_BY_KIND), 0, 0,
     false},
    {C_ORVELLE, u"OrvelleExplain", MakeMarkedUp, nullptr, 0, 41047, IN_TYPES, 1, 0, false},
    {C_CONTENT, u"Content", UiAcctPagePlain, UiAccountContentProc, 0, 0, IN_CONTENT, 0, 0, true},
};
// Each EditState value has its row here. A new state needs its title and form in this table and
// its bit in the masks of the children it shows.
constexpr UiAcctPageState EDIT_STATES[] = {
    {STATE_HINT, 339, u"ActEdit-Base"},
    {STATE_TYPE_DEFAULT, 149, u"ActEdit-TypeDefault"},
    {STATE_CONTENT_BY_KIND, 47370, u"ActEdit-Base"},
    {STATE_TYPE_KIND_9, 151, u"ActEdit-TypeDannet"},
    {STATE_TYPE_KIND_4, 150, u"ActEdit-TypeDannet"},
    {STATE_TYPE_KIND_8, 153, u"ActEdit-TypeOrvelle"},
    {STATE_CONTENT, 154, u"ActEdit-Base"},
};
constexpr UiAcctPageTable EDIT_TABLE = {PAGES, sizeof(PAGES) / sizeof(PAGES[0]), EDIT_C_TITLE,
                                        EDIT_STATES, sizeof(EDIT_STATES) / sizeof(EDIT_STATES[0])};

// A code without a row, such as 0, gives 0, which EnableAll reads as a child with no condition on
// the next state.
uint32_t FlagsOf(uint32_t code) {
    for (const UiAcctPageRow& row : PAGES) {
        if (row.code == code)
            return row.flags;
    }
    return 0;
}

// Returns a reference to the pointer itself, so the setter can assign through the call. Null means
// that the network client is asked.
uint32_t (*&KindSource())() {
    static uint32_t (*s_kind)() = nullptr;
    return s_kind;
}

uint32_t AccountKind() {
    return KindSource() ? KindSource()() : NetCliGetAccountKind();
}

// The account kind page for a kind; kinds 10 and 12 see their content instead.
int32_t StateOfKind(uint32_t kind) {
    // Kinds 4 and 13 share a page. A kind not listed, 0 or 1 for instance, gets the default page
    // instead of an error.
    switch (kind) {
    case 4:
    case 13:
        return STATE_TYPE_KIND_4;
    case 8:
        return STATE_TYPE_KIND_8;
    case 9:
        return STATE_TYPE_KIND_9;
    case 10:
    case 12:
        return STATE_CONTENT_BY_KIND;
    default:
        return STATE_TYPE_DEFAULT;
    }
}

// The password help hint: a title, the decoration strip and a form of its own.
class UiEditHintPage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        // Sent on creation as well as from OnShow, so the owner hears of the page even if no show
        // message follows its creation.
        FrameNotify(m_frameId, HINT_NOTIFY_SHOWN, 0, 0);
        const uint32_t title = UiAcctMakeText(m_frameId, 0x24000, 1, TextEncode(97913), u"Title");
        FrameSetTextStyle(title, TEXT_STYLE_HEADING);
        FrameApplyForm(m_frameId, u"ActEditWeb");
    }
    void OnShow(uint32_t shown) override {
        if (shown)
            FrameNotify(m_frameId, HINT_NOTIFY_SHOWN, 0, 0);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == 0 && msg->notifyId == CLICKED)
            FrameNotify(m_frameId, HINT_NOTIFY_DONE, 0, 0);
    }
};

// The frame id and message id are copied before the template runs, so the step after it reads
// nothing from the header. The template's result is returned unchanged, whether or not the
// decoration is added.
uint32_t HintProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t frameId = hdr->frameId;
    const bool created = hdr->msgId == FRAME_MSG_CREATED;
    const uint32_t result = UiCtlInstanceProc<UiEditHintPage>(hdr, arg, out);
    // Adding a class moves the frame's class slots: only once the template is done with them.
    if (created)
        FrameAddClass(frameId, UiAccountPageDecorProc, DECOR_HINT);
    return result;
}

uint32_t MakeHint(uint32_t dialog, const UiAcctPageRow& row) {
    return FrameCreate(dialog, 0, row.code, HintProc, 0, row.name);
}

// The style and decoration are applied to the frame UiAcctPageText returns. They belong in the
// maker because a child is made once, on first showing, and merely hidden afterwards.
uint32_t MakeExplain(uint32_t dialog, const UiAcctPageRow& row) {
    const uint32_t text = UiAcctPageText(dialog, row);
    FrameSetTextStyle(text, TEXT_STYLE_HEADING);
    FrameAddClass(text, UiAccountPageDecorProc, DECOR_TYPE_PAGE);
    return text;
}

uint32_t MakeBorder(uint32_t dialog, const UiAcctPageRow& row) {
    const uint32_t border = FrameCreate(dialog, 0, row.code, FrameDefProc, 0, row.name);
    FrameAddClass(border, UiCtlPanelProc, 0);
    FrameSetMouseFlags(border, 0, 0xFFFFFFFF);
    return border;
}

// The array of one text pointer lives on this function's stack, so the create parameter is good
// only while FrameCreate runs and must not be kept by the control.
uint32_t MakeMarkedUp(uint32_t dialog, const UiAcctPageRow& row) {
    const char16_t* text[1] = {TextEncode(row.textId)};
    return FrameCreate(dialog, row.styles, row.code, CtlTextMlProc,
                       reinterpret_cast<uintptr_t>(text), row.name);
}

// The current state is the page on view and the next state is the change the player picked. A type
// button calls SetNext, which shows the page again with the forward button usable, and that button
// calls Next().
class UiAccountEdit : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        // The content style is tested first, so styles 0x6000, with both bits set, open the
        // content page and not the hint. The account kind is asked for only when neither bit is
        // set.
        if (FrameTestStyles(m_frameId, STYLE_CREATE_CONTENT))
            UiInterfaceStateSet(m_state, STATE_CONTENT);
        else if (FrameTestStyles(m_frameId, STYLE_CREATE_HINT))
            UiInterfaceStateSet(m_state, STATE_HINT);
        else
            UiInterfaceStateSet(m_state, StateOfKind(AccountKind()));
        // Must come after the state is set, since showing an invalid current state is fatal.
        ShowPage();
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void EnableAll(bool enable);

private:
    void ShowPage() { UiAcctShowPage(m_frameId, m_state, EDIT_TABLE); }
    void SetNext(int32_t state) { UiAcctSetNext(m_frameId, m_state, EDIT_TABLE, state); }
    // A next state in the web range opens the account page and returns before GoNext. The current
    // state and the choice both stay as they were, so a second click opens the page again. Without
    // services or their openUrlById the click does nothing. A next state outside the range would
    // become the current page.
    void Next() {
        const int32_t next = UiInterfaceStateGetNext(m_state);
        if (next >= WEB_FIRST && next <= WEB_LAST) {
            const UiAcctServices* services = UiAcctGetServices();
            if (services && services->openUrlById)
                services->openUrlById(URL_ACCOUNT);
            return;
        }
        UiInterfaceStateGoNext(m_state);
        ShowPage();
    }
    // The change page a type button leads to, by the account kind page shown.
    int32_t PasswordNext() const {
        // STATE_TYPE_KIND_8 has no case of its own and gets 3, like the default page. Each result
        // lies between 2 and 11, which makes Next() open the web page.
        switch (m_state.Current()) {
        case STATE_TYPE_KIND_9:
            return 7;
        case STATE_TYPE_KIND_4:
            return 6;
        default:
            return 3;
        }
    }
    int32_t AddressNext() const {
        // Unlike for the password, STATE_TYPE_KIND_8 has its own number here, 10, and the default
        // page gives 2.
        switch (m_state.Current()) {
        case STATE_TYPE_KIND_9:
            return 7;
        case STATE_TYPE_KIND_4:
            return 6;
        case STATE_TYPE_KIND_8:
            return 10;
        default:
            return 2;
        }
    }

    UiInterfaceState m_state{EDIT_STATE_COUNT};
};

// Enabling keeps the forward buttons to the page's own rule: usable only once a next state
// has been chosen.
void UiAccountEdit::EnableAll(bool enable) {
    // Read once before the loop, as enabling children does not change the choice. On a fresh
    // default page there is no next state, so enabling leaves child 10 disabled. After the
    // password button has set 3, child 10 is enabled with the rest.
    const bool hasNext = UiInterfaceStateGetNext(m_state) != UI_INTERFACE_STATE_NONE;
    for (uint32_t code = 0; code < CHILD_COUNT; ++code) {
        const uint32_t child = FrameGetChild(m_frameId, code);
        // Children are made when first shown, so a code may have no frame yet.
        if (!child)
            continue;
        const bool byNext = (FlagsOf(code) & BY_NEXT) != 0;
        // The condition groups as (enable && (!byNext || hasNext)) ? 1 : 0, so disabling reaches
        // the forward buttons too, whatever the next state.
        FrameEnable(child, enable && (!byNext || hasNext) ? 1 : 0);
    }
}

void UiAccountEdit::OnChildNotify(const FrameNotifyMsg* msg) {
    if (msg->notifyId != CLICKED)
        return;
    switch (msg->childCode) {
    case EDIT_C_CANCEL:
        // The dialog starts its fade and reports the close but does not destroy itself; that is
        // left to the owner.
        UiAcctFadeOut(m_frameId);
        FrameNotify(m_frameId, NOTIFY_CLOSED, 0, 0);
        break;
    case C_TYPE_NAME:
        // The number 11 is WEB_LAST, so narrowing the web range would send this choice into
        // GoNext.
        SetNext(11);
        break;
    case C_TYPE_PASSWORD:
        SetNext(PasswordNext());
        break;
    case C_TYPE_ADDRESS:
        SetNext(AddressNext());
        break;
    case EDIT_C_NEXT:
        Next();
        break;
    case C_CONTENT:
        FrameNotify(m_frameId, NOTIFY_STORE, 0, 0);
        break;
    }
}

} // namespace

// Passing null goes back to NetCliGetAccountKind. A dialog already open keeps its page, because
// the kind is read only in OnCreate.
void UiAccountEditSetKindSource(uint32_t (*accountKind)()) {
    KindSource() = accountKind;
}

void UiAccountEditEnableAll(uint32_t dialog, uint32_t enable) {
    ASSERTMSG(dialog, "dialog");
    // The address of the local parameter is sent, so the handler has to read the value before the
    // call returns, as UiAccountEditProc does.
    FrameSendMsg(dialog, UI_ACCT_EDIT_MSG_ENABLE_ALL, &enable, nullptr);
}

uint32_t UiAccountEditProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        const FrameBaseQueryMsg* msg = static_cast<const FrameBaseQueryMsg*>(arg);
        // The bits are ORed in so that styles already present in the answer are kept.
        if (msg->styles)
            *msg->styles |= EDIT_DIALOG_STYLES;
        return 0;
    }
    if (hdr->msgId == UI_ACCT_EDIT_MSG_ENABLE_ALL) {
        // With no argument, or with an empty slot behind hdr->param, the message does nothing and
        // still returns 0.
        if (arg && hdr->param && *hdr->param)
            static_cast<UiAccountEdit*>(UiCtlInstanceGet(hdr))
                ->EnableAll(*static_cast<const uint32_t*>(arg) != 0);
        return 0;
    }
    return UiCtlInstanceProc<UiAccountEdit>(hdr, arg, out);
}
