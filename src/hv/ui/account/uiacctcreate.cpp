// Account creation: a start page with the choice to create an account, then the e-mail page
// where the address and the password are typed twice. The request goes to the login server
// with the password only inside it; the dialog always logs out of the login server when it
// closes.
#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/net/cli/netclitrans.h"
#include "hv/ui/account/uiacctconst.h"
#include "hv/ui/account/uiacctint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uiinterfacestate.h"
#include "hv/ui/dialog/uidlgapi.h"

namespace {

// Codes up to 13 belong to the pages and are switched by EnableAll. The network wait, the error
// and the success message lie above that, so they stay usable while the pages are disabled.
enum CreateChild : uint32_t {
    C_BOTTOM_BAR = 0,
    CREATE_C_EMAIL = 4,
    C_CANCEL = 6,
    C_CREATE = 7,
    C_START = 8,
    C_NEXT = 10,
    C_PREV = 12,
    C_TITLE = 13,
    CREATE_C_NET_WAIT = 15,
    CREATE_C_ERROR = 17,
    C_SUCCESS = 18,
};
constexpr uint32_t LAST_PAGE_CHILD = 13;

// Pages. State 7 is no page: a next link to it only enables "BtnCreate".
enum State : int32_t {
    STATE_START = 1,
    STATE_EMAIL = 2,
    STATE_CREATE_READY = 7,
};
constexpr uint32_t STATE_COUNT = 7;
// One bit per state, for the state column of CREATE_PAGES: IN_START is 1 << 1 = 2 and IN_EMAIL is
// 1 << 2 = 4.
constexpr uint32_t IN_START = 1u << STATE_START;
constexpr uint32_t IN_EMAIL = 1u << STATE_EMAIL;

constexpr uint32_t DIALOG_STYLES = 0x80;
// Two children send this: the e-mail page when its checks fail, and the network wait when the user
// cancels.
constexpr uint32_t NOTIFY_DECLINED = 7;
constexpr uint32_t NOTIFY_CREATE_CHOSEN = 8;
constexpr uint32_t TEXT_CREATED = 298;

// Declared ahead because CREATE_PAGES holds their addresses.
uint32_t MakeStartPage(uint32_t dialog, const UiAcctPageRow& row);
uint32_t MakeEmailPage(uint32_t dialog, const UiAcctPageRow& row);

// The state masks decide what is visible: the start state has Cancel, the start page and Next, the
// e-mail state has the e-mail page, Create and Back, and the bar and the title stay in both. Rows
// with UI_ACCT_PAGE_NEEDS_NEXT are disabled until SetNext names a following state.
constexpr UiAcctPageRow CREATE_PAGES[] = {
    {C_BOTTOM_BAR, u"BottomBar", UiAcctPagePlain, UiAcctBottomBarProc, 0, 0,
     UI_ACCT_PAGE_ALL_STATES, -1, 0, false},
    {CREATE_C_EMAIL, u"Email", MakeEmailPage, nullptr, 0, 0, IN_EMAIL, 0, UI_ACCT_PAGE_FOCUS, true},
    {C_CANCEL, u"BtnCancel", UiAcctPageButton, nullptr, 0x22000, 24, IN_START, 1, 0, false},
    {C_CREATE, u"BtnCreate", UiAcctPageButton, nullptr, 0x24000, 447, IN_EMAIL, 1,
     UI_ACCT_PAGE_NEEDS_NEXT, false},
    {C_START, u"Login", MakeStartPage, nullptr, 0, 0, IN_START, 0, 0, true},
    {C_NEXT, u"BtnNext", UiAcctPageButton, nullptr, 0x24000, 28, IN_START, 1,
     UI_ACCT_PAGE_NEEDS_NEXT, false},
    {C_PREV, u"BtnPrev", UiAcctPageButton, nullptr, 0x22000, 27, IN_EMAIL, 1, 0, false},
    {C_TITLE, u"TopBarText", UiAcctPageText, nullptr, 0x24000, 348, UI_ACCT_PAGE_ALL_STATES, 1, 0,
     false},
};
// Each state brings its own title text, 78 or 76, while both share one form.
constexpr UiAcctPageState STATES[] = {
    {STATE_START, 78, u"ActCreate-Base"},
    {STATE_EMAIL, 76, u"ActCreate-Base"},
};
constexpr UiAcctPageTable TABLE = {CREATE_PAGES, sizeof(CREATE_PAGES) / sizeof(CREATE_PAGES[0]),
                                   C_TITLE, STATES, sizeof(STATES) / sizeof(STATES[0])};

// The start page: a banner, a header and the button that chooses to create an account.
enum StartChild : uint32_t {
    S_BORDER = 1,
    S_CREATE = 3,
    S_BANNER = 4,
    S_HEADER = 6,
};
constexpr uint32_t BANNER_ART = 192400;
constexpr uint32_t BANNER_TEXTURE_FLAGS = 0x30;
constexpr uint32_t BANNER_OP = 7;
constexpr uint32_t BANNER_TRANSFORM = 26;
constexpr uint32_t BANNER_SORT = 992;
constexpr FramePoint BANNER_SIZE = {512, 64};

// Without the texture the image frame simply stays without a picture. Both handles opened here are
// closed here, the material's only after the image control has been given it.
void SetBanner(uint32_t image) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(BANNER_ART, path);
    HGrTexture texture = GrTextureCreateFromFile(path, BANNER_TEXTURE_FLAGS);
    if (!texture)
        return;
    HGrMaterial material = GrMaterialCreate(1, &texture, &BANNER_OP, &BANNER_TRANSFORM, nullptr,
                                            nullptr, BANNER_SORT, 0);
    HandleClose(texture);
    const FramePoint extent = {1, 1};
    const FramePoint origin = {0, 0};
    CtlImageSetImage(image, material, &BANNER_SIZE, &extent, &origin);
    HandleCloseIfOpen(material);
}

// Makes no decision itself: it reports the click on its button, and the dialog answers by enabling
// Next.
class UiCreateStartPage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const uint32_t border =
            FrameCreate(m_frameId, 0, S_BORDER, FrameDefProc, 0, u"BorderCreate");
        FrameAddClass(border, UiCtlPanelProc, UI_PANEL_LOOK_10);
        FrameSetMouseFlags(border, 0, 0xFFFFFFFF);
        FrameSetDepth(border, -1);
        UiAcctMakeButton(m_frameId, 0x40000, S_CREATE, 162, u"BtnCreate");
        const uint32_t header = UiAcctMakeText(m_frameId, 0, S_HEADER, TextEncode(160), u"Header");
        FrameSetTextStyle(header, 8);
        const uint32_t banner = FrameCreate(m_frameId, 0, S_BANNER, CtlImageProc, 0, u"ImgBanner");
        SetBanner(banner);
        FrameSetDepth(banner, 1);
        FrameApplyForm(m_frameId, u"ActCreate-CreateLogin");
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        // The 1 is the choice itself; the dialog accepts NOTIFY_CREATE_CHOSEN only with that
        // value.
        if (msg->childCode == S_CREATE && msg->notifyId == CLICKED)
            FrameNotify(m_frameId, NOTIFY_CREATE_CHOSEN, 1, 0);
    }
};

uint32_t StartPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<UiCreateStartPage>(hdr, arg, out);
}

uint32_t MakeStartPage(uint32_t dialog, const UiAcctPageRow& row) {
    return FrameCreate(dialog, 0, row.code, StartPageProc, 0, row.name);
}

uint32_t MakeEmailPage(uint32_t dialog, const UiAcctPageRow& row) {
    return FrameCreate(dialog, 0, row.code, UiAccountEmailPageProc, 0, row.name);
}

// Messages are shown by a service that may not be set; then nothing appears and the result is 0.
uint32_t ShowText(uint32_t parent, uint32_t code, const char16_t* coded) {
    const UiAcctServices* services = UiAcctGetServices();
    return services && services->showText ? services->showText(parent, code, coded, true, false)
                                          : 0;
}

// Control runs from the start page through Next to the e-mail page, whose checks enable Create.
// Create sends the request and leaves a wait window up; the posted answer then ends in OnCreated,
// which shows success, gives the fields back or shows the error.
class UiAccountCreate : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        FrameRegisterMsg(m_frameId, FRAME_MSG_POSTED);
        FrameRegisterMsg(m_frameId, FRAME_MSG_FONT_SET);
        ShowPage();
    }
    void OnLanguageChange(const void*) override { ShowPage(); }
    // The answer to the request arrives here as a posted event, not as a return value of Create.
    // Other events are ignored.
    void OnEventNotice(const void* arg) override {
        const FramePostedMsg* msg = static_cast<const FramePostedMsg*>(arg);
        if (msg->code == NETCLI_EVENT_CREATE_ACCOUNT)
            OnCreated(static_cast<const uint8_t*>(msg->data), msg->bytes);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override;

private:
    void ShowPage() { UiAcctShowPage(m_frameId, m_state, TABLE); }
    // Sets where the current page may lead. UI_INTERFACE_STATE_NONE takes the way forward back and
    // disables the buttons that need it.
    void SetNext(int32_t state) { UiAcctSetNext(m_frameId, m_state, TABLE, state); }
    // Goes through the codes 0 to 13 and skips those without a frame, such as 5 or 9, so pages not
    // yet created do no harm.
    void EnableAll(bool enable) {
        for (uint32_t code = 0; code <= LAST_PAGE_CHILD; ++code) {
            if (const uint32_t child = FrameGetChild(m_frameId, code))
                FrameEnable(child, enable ? 1 : 0);
        }
    }
    // The parent hears of the closing before the logout. No member is touched after FrameNotify,
    // so it doesn't matter here if the parent destroys the frame in response.
    void Close() {
        UiAcctFadeOut(m_frameId);
        FrameNotify(m_frameId, NOTIFY_CLOSED, 0, 0);
        NetCliLogout();
    }
    void Create();
    void OnCreated(const uint8_t* data, uint32_t bytes);

    UiInterfaceState m_state{STATE_COUNT, STATE_START};
};

// The meaning of a notification depends on its sender: 6 is a click from a button, but "checks
// passed" from the e-mail page and "closed" from a message.
void UiAccountCreate::OnChildNotify(const FrameNotifyMsg* msg) {
    const uint32_t id = msg->notifyId;
    switch (msg->childCode) {
    case C_START:
        if (id == NOTIFY_CREATE_CHOSEN && msg->param1 == 1)
            SetNext(STATE_EMAIL);
        break;
    case C_NEXT:
        if (id == CLICKED) {
            // Follows the state set earlier by SetNext; the page must be shown again because
            // changing the state alone moves no frame.
            UiInterfaceStateGoNext(m_state);
            ShowPage();
        }
        break;
    case C_PREV:
        if (id == CLICKED) {
            UiInterfaceStateGoBack(m_state);
            ShowPage();
        }
        break;
    case CREATE_C_EMAIL:
        // State 7 is only a mark that there is a way forward. The e-mail state shows no Next
        // button, so the dialog does not go there; the effect is that Create becomes enabled.
        if (id == CLICKED)
            SetNext(STATE_CREATE_READY);
        else if (id == NOTIFY_DECLINED)
            SetNext(UI_INTERFACE_STATE_NONE);
        break;
    case C_CREATE:
        if (id == CLICKED)
            Create();
        break;
    case CREATE_C_NET_WAIT:
        // Only the transaction is cancelled here. The wait window goes and the fields come back
        // when the request ends with RESULT_CANCELLED and OnCreated runs.
        if (id == NOTIFY_DECLINED)
            NetCliCancelTransactions(NETCLI_TRANS_CREATE_ACCOUNT);
        break;
    case C_CANCEL:
    case C_SUCCESS:
        if (id == CLICKED)
            Close();
        break;
    case CREATE_C_ERROR:
        if (id == CLICKED)
            EnableAll(true);
        break;
    }
}

// The pages are disabled first, so a second click cannot send a second request; the wait window is
// created after that and stays enabled.
void UiAccountCreate::Create() {
    EnableAll(false);
    FrameCreate(m_frameId, 0, CREATE_C_NET_WAIT, DlgNetCancelProc, 0, nullptr);
    // Zeroed so that both strings are empty if the page does not fill them in.
    UiEmailPageRecord record = {};
    FrameSendMsg(FrameGetChild(m_frameId, CREATE_C_EMAIL), UI_EMAILPAGE_MSG_GET, nullptr, &record);
    // The call has to take what it needs from the record before it returns, since the password is
    // wiped right after and the record ends with this function.
    NetCliCreateAccount(record.email, record.password);
    // The page's copy of the password does not outlive the request.
    UiAcctWipeBytes(record.password, sizeof(record.password));
}

void UiAccountCreate::OnCreated(const uint8_t* data, uint32_t bytes) {
    // Done before the result is looked at, because every outcome below ends the waiting.
    if (const uint32_t wait = FrameGetChild(m_frameId, CREATE_C_NET_WAIT))
        FrameDestroy(wait);
    // A missing answer or one under 4 bytes has no result to read and is treated like a
    // cancellation: the fields come back without a message.
    const uint32_t result = data && bytes >= 4 ? LoadU32(data) : RESULT_CANCELLED;
    if (result == RESULT_OK) {
        // The pages stay disabled behind the message. Its closing arrives as notification 6 from
        // C_SUCCESS and closes the dialog.
        ShowText(m_frameId, C_SUCCESS, TextEncode(TEXT_CREATED));
        return;
    }
    if (result == RESULT_CANCELLED) {
        EnableAll(true);
        return;
    }
    const UiAcctServices* services = UiAcctGetServices();
    // The whole record is handed on, not just the result. The fields stay disabled until the error
    // is closed and CREATE_C_ERROR sends 6.
    if (services && services->showRecordError) {
        services->showRecordError(m_frameId, CREATE_C_ERROR, NETCLI_EVENT_CREATE_ACCOUNT, data,
                                  bytes);
        return;
    }
    // With no service to show the error there is no message whose closing would enable the fields,
    // so that happens at once and the result goes to the log.
    LogMsgA(1, "Account: the server refused the new account with %u.", result);
    EnableAll(true);
}

} // namespace

// The base query is answered here and does not reach the class. The style bits are added with |=
// so that those already set remain; a null styles pointer is left alone.
uint32_t UiAccountCreateProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        const FrameBaseQueryMsg* msg = static_cast<const FrameBaseQueryMsg*>(arg);
        if (msg->styles)
            *msg->styles |= DIALOG_STYLES;
        return 0;
    }
    return UiCtlInstanceProc<UiAccountCreate>(hdr, arg, out);
}
