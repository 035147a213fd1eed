// The account name page: the names of the account's characters, the account's name marked,
// one chosen and typed again in a confirmation dialog before it is sent. The list sorts as the
// login's game-account chooser does, by the order the merchants install for the shell.
#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/chat/ctapi.h"
#include "hv/comm/commapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uivendorservices.h"
#include "hv/ui/game/merchant/vnconst.h"
#include "hv/ui/game/merchant/vnint.h"
#include "hv/ui/uierror.h"
#include "hv/ui/uimarkup.h"

namespace {

// Child codes of the page. AN_CONFIRM is the dialog where the name is typed again and AN_DIALOG
// the message shown for a result; they are separate so that each can be found and destroyed on its
// own.
enum : uint32_t {
    AN_HELP = 0,
    AN_LIST = 1,
    AN_BTN_EXIT = 2,
    AN_BTN_CONFIRM = 3,
    AN_CONFIRM = 4,
    AN_DIALOG = 5,
};
enum : uint32_t {
    ENTRY_SELECTION = 0,
    ACCT_NAME_SET_ENTRY_NAME = 1,
    ENTRY_MARKER = 2,
};
enum : uint32_t {
    DLG_PROMPT = 0,
    DLG_EDIT = 1,
    DLG_BTN_OK = 2,
    DLG_BTN_CANCEL = 3,
};
enum : uint32_t {
    TEXT_CANCEL = 24,
    ACCT_NAME_SET_TEXT_EXIT = 967,
    TEXT_CONFIRM = 58766,
    TEXT_HELP = 58767,
    TEXT_PROMPT = 58768, // {the name}
    TEXT_DONE = 58769,   // {the name}
    TEXT_MARKER = 63278,
};
// The two stages of a change, which do not overlap: Confirm sets the first, Send clears it before
// setting the second, and the server's answer clears that. Either one keeps the confirm button
// disabled.
constexpr uint32_t FLAG_TRANSACTION_CONFIRMING = 0x1;
constexpr uint32_t FLAG_TRANSACTION_ISSUED = 0x2;
// Counted without a terminator; buffers that need one are declared a character longer.
constexpr uint32_t NAME_CHARS = 20;
constexpr uint32_t RECORD_HIDDEN = 0;
// Byte offset of the name in a character record. Its twenty 16-bit units take bytes 24 to 63.
constexpr uint32_t RECORD_NAME = 24;
constexpr float ACCT_NAME_SET_BUTTON_WIDTH = 100;
constexpr float DIALOG_BUTTON_WIDTH = 120;
constexpr float DIALOG_WIDTH = 300;
constexpr float ENTRY_HEIGHT = 32;

// The replacement for the network client's character list, kept in a function-local static; null
// means that the client itself is asked.
VnAccountCharacterSource& Source() {
    static VnAccountCharacterSource s_source = nullptr;
    return s_source;
}

// False means there is no character at this index, which is how Fill finds the end of the list.
bool GetCharacter(unsigned index, uint8_t out[NET_CHARACTER_INFO_BYTES]) {
    return Source() ? Source()(index, out) : NetCliGetCharacter(index, out);
}

// Brings names from every source to the same form, so they can be compared with ==. Null gives an
// empty string, and a text of 25 characters is cut to its first 20.
std::u16string First20(const char16_t* text) {
    std::u16string s = text ? text : u"";
    return s.substr(0, std::min<size_t>(s.find(u'\0'), NAME_CHARS));
}

// The own character's plain name without a bracketed suffix; empty until the server sent it.
std::u16string OwnName() {
    const char16_t* plain = CharCliPlayerGetPlainName(MissionCliGetPlayerId());
    if (!plain || !*plain)
        return u"";
    char16_t base[NAME_CHARS + 1] = {};
    ChatCopyNameBase(base, plain, NAME_CHARS + 1);
    return First20(base);
}

// Empty when the account data or its name is absent. Callers must test for that before comparing,
// or an empty name would count as a match.
std::u16string AccountName() {
    const CharCliAccountNameData* data = CharCliGetAccountNameData();
    return data && data->name ? First20(data->name) : u"";
}

// Asks an entry frame for its name by message; a frame id of 0, as Selected returns for no
// selection, gives an empty string.
std::u16string EntryName(uint32_t entry) {
    std::u16string name;
    if (entry)
        FrameSendMsg(entry, VN_ACCOUNT_ITEM_MSG_GET_NAME, nullptr, &name);
    return name;
}

// A name entry: {is the account name, the name}.
struct EntryParam {
    uint32_t isAccountName;
    // Needs to stay valid only while the entry is being created, since the entry keeps its own
    // copy.
    const char16_t* name;
};

// One row of the list: the name, an optional selection frame and, for the account's name alone, a
// marker. It holds no selection state of its own; select and unselect messages recolour it, and
// mouse presses are passed up as notifications.
class CVnAcctNameItem : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    void OnMeasure(const FrameMeasureMsg* msg) override {
        *msg->desired = {msg->availWidth, ENTRY_HEIGHT};
    }
    void OnMouseDown(const FrameMouseMsg* msg) override;
    void OnMouseHover(uint32_t hover) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out);

    std::u16string m_name;
};

void CVnAcctNameItem::OnCreate(const FrameCreateMsg* msg) {
    const auto* param = reinterpret_cast<const EntryParam*>(msg->createParam);
    ASSERTMSG(param, "msg.createParam");
    // Copied here because the string belongs to the code that adds the item and may be gone once
    // creation returns.
    m_name = First20(param->name);
    if (const uint32_t name = FrameCreate(
            m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_VCENTER,
            ACCT_NAME_SET_ENTRY_NAME, CtlTextProc, 0, nullptr)) {
        CtlTextSetDecodedText(name, m_name.c_str());
        FrameSendMsg(name, CTLTEXT_MSG_SET_FLAGS, reinterpret_cast<const void*>(64), nullptr);
        CtlTextSetColor(name, &NAME_COLOR);
    }
    // The selection frame's procedure is supplied from elsewhere and may be null; then the row
    // shows its selection by the name's colour alone.
    if (VnGetGameProcs().selection)
        if (const uint32_t selection =
                FrameCreate(m_frameId, 0, ENTRY_SELECTION, VnGetGameProcs().selection, 0, nullptr))
            FrameSetDepth(selection, -1);
    // The marker child exists just for this row, and OnLayout reserves room for it by looking for
    // the child.
    if (param->isAccountName) {
        // The text control is given the address of a one-word array holding the coded text, unlike
        // the buttons in this page, which are given the text pointer directly.
        const uintptr_t marker[1] = {reinterpret_cast<uintptr_t>(TextEncode(TEXT_MARKER))};
        if (const uint32_t text = FrameCreate(
                m_frameId,
                FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_VCENTER,
                ENTRY_MARKER, CtlTextProc, reinterpret_cast<uintptr_t>(marker), nullptr)) {
            FrameSendMsg(text, CTLTEXT_MSG_SET_FLAGS, reinterpret_cast<const void*>(64), nullptr);
            FrameSetTextStyle(text, 2);
        }
    }
}

bool CVnAcctNameItem::OnMessage(uint32_t msgId, const void*, void* out) {
    switch (msgId) {
    case VN_ITEM_MSG_UNSELECT:
    case VN_ITEM_MSG_SELECT: {
        // Both messages share one path, with this flag choosing the name's colour and being passed
        // on to the selection frame.
        const bool on = msgId == VN_ITEM_MSG_SELECT;
        if (const uint32_t name = FrameGetChild(m_frameId, ACCT_NAME_SET_ENTRY_NAME))
            CtlTextSetColor(name, on ? &NAME_COLOR_SELECTED : &NAME_COLOR);
        if (const uint32_t selection = FrameGetChild(m_frameId, ENTRY_SELECTION))
            FrameSendMsg(selection, FRAME_MSG_EX + 1, reinterpret_cast<const void*>(uintptr_t(on)),
                         nullptr);
        return true;
    }
    case VN_ACCOUNT_ITEM_MSG_GET_NAME:
        ASSERTMSG(out, "name");
        *static_cast<std::u16string*>(out) = m_name;
        return true;
    default:
        return false;
    }
}

void CVnAcctNameItem::OnMouseDown(const FrameMouseMsg* msg) {
    // Only the press of button 0 counts, not its release. A double click adds 1 to the id, so
    // VN_ITEM_NOTIFY_DOUBLE_CLICK has to be the value right after VN_ITEM_NOTIFY_CLICK for the
    // page to recognise it.
    if (msg && msg->button == 0 && msg->buttonState)
        FrameNotify(m_frameId, VN_ITEM_NOTIFY_CLICK + (msg->doubleClick & 1), 0, 0);
}

void CVnAcctNameItem::OnMouseHover(uint32_t hover) {
    if (const uint32_t selection = FrameGetChild(m_frameId, ENTRY_SELECTION))
        FrameSendMsg(selection, FRAME_MSG_EX, reinterpret_cast<const void*>(uintptr_t(hover)),
                     nullptr);
}

// Works from the right edge inwards so that the name gets what the marker leaves. For a row of 200
// by 32 with a marker 50 wide, the marker starts at 146, right ends at 144, and the name runs from
// 4 with a width of 140; both are 28 high.
void CVnAcctNameItem::OnLayout(const FrameLayoutMsg* msg) {
    const float width = msg->clientWidth;
    const float height = msg->clientHeight;
    if (const uint32_t selection = FrameGetChild(m_frameId, ENTRY_SELECTION))
        FrameSetRect(selection, {0, 2}, {width, std::max(0.0f, height - 4)});
    float right = width - 4;
    const float inner = std::max(0.0f, height - 4);
    if (const uint32_t marker = FrameGetChild(m_frameId, ENTRY_MARKER)) {
        const FramePoint size = FrameMeasure(marker, {right, inner});
        right -= size.x;
        FrameSetRect(marker, {right, 2}, {size.x, inner});
        right -= 2;
    }
    if (const uint32_t name = FrameGetChild(m_frameId, ACCT_NAME_SET_ENTRY_NAME))
        FrameSetRect(name, {4, 2}, {std::max(0.0f, right - 4), inner});
}

// The confirmation: the chosen name typed again.
class CVnAcctNameConfirm : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    void OnMeasure(const FrameMeasureMsg* msg) override;

    // The name as it must be typed, in plain form for the comparison in OnChildNotify.
    std::u16string m_name;
};

void CVnAcctNameConfirm::OnCreate(const FrameCreateMsg* msg) {
    const auto* name = reinterpret_cast<const char16_t*>(msg->createParam);
    ASSERTMSG(name, "msg.createParam");
    m_name = First20(name);
    if (const uint32_t prompt =
            FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE, DLG_PROMPT,
                        CtlTextMlProc, 0, nullptr)) {
        // Only the prompt uses the form returned by UiMarkupLiteral; m_name stays unchanged, or
        // the typed text would be compared with something the player does not see.
        const std::u16string plain = UiMarkupLiteral(m_name.c_str());
        CtlTextMlSetText(prompt, TextEncodeParams(TEXT_PROMPT, TEXT_PARAM_STR1, plain.c_str(), 0u));
    }
    if (const uint32_t edit =
            FrameCreate(m_frameId, 0x92E300, DLG_EDIT, UiCtlEditProc, 0, nullptr)) {
        // The edit counts its terminator: a name of the full twenty characters must fit.
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX,
                     reinterpret_cast<const void*>(uintptr_t(NAME_CHARS + 1)), nullptr);
        // Typing can start at once, without a click into the field.
        FrameSetFocus(edit);
    }
    // Disabled until the typed text matches; the edit's change notification is the one place that
    // enables it.
    if (const uint32_t ok =
            FrameCreate(m_frameId, 0x24300, DLG_BTN_OK, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(TextEncode(TEXT_CONFIRM)), nullptr))
        FrameEnable(ok, false);
    FrameCreate(m_frameId, 0x22300, DLG_BTN_CANCEL, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_CANCEL)), nullptr);
}

void CVnAcctNameConfirm::OnChildNotify(const FrameNotifyMsg* msg) {
    switch (msg->childCode) {
    case DLG_EDIT:
        if (msg->notifyId == CTL_EDIT_NOTIFY_CHANGED) {
            // Room for one character more than the edit's limit, which already counts the
            // terminator.
            char16_t typed[NAME_CHARS + 2] = {};
            CtlEditGetText(msg->frameId, NAME_CHARS + 2, typed);
            // Checked again on each change, so the button is disabled once more when a matching
            // name is edited further. The comparison is exact: "aria" does not match "Aria".
            if (const uint32_t ok = FrameGetChild(m_frameId, DLG_BTN_OK))
                FrameEnable(ok, First20(typed) == m_name);
        }
        return;
    case DLG_BTN_OK:
        // The dialog neither sends nor closes itself; it reports the button, and the page's
        // handler destroys it.
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameNotify(m_frameId, VN_ACCT_NAME_CONFIRM_NOTIFY_OK, 0, 0);
        return;
    case DLG_BTN_CANCEL:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameNotify(m_frameId, VN_ACCT_NAME_CONFIRM_NOTIFY_CANCEL, 0, 0);
        return;
    default:
        return;
    }
}

// Adds the prompt, the edit and one button, plus the two font-height gaps that OnLayout leaves
// below the prompt and the edit. Cancel is not measured, as it shares the row with OK. Heights of
// 40, 24 and 24 with a font of 12 give 112.
void CVnAcctNameConfirm::OnMeasure(const FrameMeasureMsg* msg) {
    const float font = FrameGetFontHeight(m_frameId);
    float height = 2 * font;
    for (uint32_t code : {DLG_PROMPT, DLG_EDIT, DLG_BTN_OK})
        if (const uint32_t child = FrameGetChild(m_frameId, code))
            height += FrameMeasure(child, {DIALOG_WIDTH, msg->availHeight}).y;
    *msg->desired = {DIALOG_WIDTH, height};
}

void CVnAcctNameConfirm::OnLayout(const FrameLayoutMsg* msg) {
    const float width = msg->clientWidth;
    const float font = FrameGetFontHeight(m_frameId);
    // Vertical positions count from the bottom, so top is the upper edge of the space still free.
    // With a height of 112, a prompt of 40, an edit of 24 and a font of 12, the prompt sits at 72
    // and the edit at 36, which leaves 24 for the buttons at 0.
    float top = msg->clientHeight;
    for (uint32_t code : {DLG_PROMPT, DLG_EDIT}) {
        const uint32_t child = FrameGetChild(m_frameId, code);
        if (!child)
            continue;
        const FramePoint size = FrameMeasure(child, {width, top});
        FrameSetRect(child, {0, std::max(0.0f, top - size.y)}, {width, size.y});
        top -= size.y + font;
    }
    float right = width;
    // Placed from the right edge, so the first code is the rightmost button. At a width of 300 and
    // the minimum of 120 each, Cancel takes 180 to 300 and OK 60 to 180.
    for (uint32_t code : {DLG_BTN_CANCEL, DLG_BTN_OK}) {
        const uint32_t button = FrameGetChild(m_frameId, code);
        if (!button)
            continue;
        const FramePoint size = FrameMeasure(button, {width, top});
        const float w = std::max(DIALOG_BUTTON_WIDTH, size.x);
        right -= w;
        FrameSetRect(button, {right, 0}, {w, size.y});
    }
}

// Runs the change from choice to answer: a selected entry enables the button, Confirm opens the
// dialog, Send issues the request, and OnMessage takes the result. Every step that alters m_flags
// or the selection has to be followed by Update while the page stays open, because the button's
// state is not derived anywhere else.
class CVnAcctNameSetPage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out);

    uint32_t m_flags = 0;
    // Kept from sending until the answer, because the list's selection may have changed by then.
    std::u16string m_name; // the name sent
    uint32_t m_count = 0;  // entries added
    // Once true it stays true and keeps AddOwn from adding the own character a second time.
    bool m_ownListed = false;

private:
    uint32_t Selected() const;
    void Fill();
    void AddOwn();
    void Update();
    void Confirm();
    void Send();
};

void CVnAcctNameSetPage::OnCreate(const FrameCreateMsg*) {
    const uintptr_t help[1] = {reinterpret_cast<uintptr_t>(TextEncode(TEXT_HELP))};
    FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT, AN_HELP, CtlTextProc,
                reinterpret_cast<uintptr_t>(help), nullptr);
    FrameCreate(m_frameId, 0x20100, AN_BTN_CONFIRM, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_CONFIRM)), nullptr);
    FrameCreate(m_frameId, 0x20100, AN_BTN_EXIT, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(ACCT_NAME_SET_TEXT_EXIT)), nullptr);
    const CtlViewPageDesc listPage = {0x18000, CtlFrameListSelectProc, 0};
    if (const uint32_t list = FrameCreate(m_frameId, 0x20000, AN_LIST, UiCtlViewProc,
                                          reinterpret_cast<uintptr_t>(&listPage), nullptr))
        FrameAddClass(list, UiCtlFrameArtProc, 0);
    // Fill comes before Update, which reads the selection that Fill makes.
    Fill();
    Update();
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_VENDOR_RESULT);
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_VENDOR_CLOSE);
    // The agent name message matters only while the own character is missing from the list.
    // Testing after Fill avoids a registration that AddOwn would have no later occasion to remove.
    if (!m_ownListed)
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_AGENT_NAME);
}

// Adds the character records, then the own character if it was not among them, and selects the
// first entry. It runs once, at creation; a name that arrives later goes through AddOwn.
void CVnAcctNameSetPage::Fill() {
    const uint32_t list = Child(AN_LIST);
    if (!list)
        return;
    const std::u16string account = AccountName();
    const std::u16string own = OwnName();
    uint8_t record[NET_CHARACTER_INFO_BYTES];
    unsigned index = 0;
    for (; GetCharacter(index, record); ++index) {
        // A hidden record is skipped but still uses up its index, so item codes can have gaps.
        if (LoadU32(record + RECORD_HIDDEN) != 0)
            continue;
        // One unit longer than the record's name field and zeroed, so a name that fills all twenty
        // units is still terminated.
        char16_t name[NAME_CHARS + 1] = {};
        // Read two bytes at a time through LoadU16, since the record is a plain byte array with no
        // promised alignment.
        for (uint32_t i = 0; i < NAME_CHARS; ++i)
            name[i] = char16_t(LoadU16(record + RECORD_NAME + 2 * i));
        const std::u16string listed = First20(name);
        // Without the test for an empty account name, a record with an empty name would be marked
        // as the account's. The record only borrows the string in listed, which lives until the
        // item is added.
        const EntryParam param = {!account.empty() && account == listed, listed.c_str()};
        CtlFrameListAddItem(list, 0, index, VnAcctNameItemProc,
                            reinterpret_cast<uintptr_t>(&param));
        m_ownListed = m_ownListed || (!own.empty() && listed == own);
    }
    // The number of records read, hidden ones included, and so an item code not yet in use. With
    // records 0 to 2 and record 1 hidden, the items have codes 0 and 2, and the own character
    // would get 3.
    m_count = index;
    if (own.empty())
        LogMsgA(2, "Account name page: the character's name is not known yet; listed when it is");
    // Must follow the setting of m_count, which AddOwn uses as its item code.
    AddOwn();
    CtlFrameListSetSortFunc(list, UiVendorGet().accountNameCompare); // the chooser's order
    uint32_t first = 0;
    uint32_t code = 0;
    // Asked for after the order is set, so the initial selection follows that order. The item is
    // then selected by its code, which need not be its position.
    CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &first, &code);
    if (first)
        CtlFrameListSetSelection(list, code);
}

// May be called repeatedly: it returns early when the own character is already listed, its name is
// not known yet, or there is no list. After a successful add it stops listening for agent names,
// as nothing more can come of them.
void CVnAcctNameSetPage::AddOwn() {
    const std::u16string own = OwnName();
    const uint32_t list = Child(AN_LIST);
    if (m_ownListed || own.empty() || !list)
        return;
    const std::u16string account = AccountName();
    const EntryParam param = {!account.empty() && account == own, own.c_str()};
    CtlFrameListAddItem(list, 0, m_count, VnAcctNameItemProc, reinterpret_cast<uintptr_t>(&param));
    m_ownListed = true;
    FrameUnregisterMsg(m_frameId, UI_MSG_CHAR_AGENT_NAME);
}

// Gives the frame of the selected entry and not its code, because callers want to ask that frame
// for its name; 0 means no selection or no list.
uint32_t CVnAcctNameSetPage::Selected() const {
    const uint32_t list = Child(AN_LIST);
    uint32_t code = 0;
    if (!list || !CtlFrameListGetSelection(list, &code))
        return 0;
    return CtlFrameListGetItemFrameId(list, code);
}

void CVnAcctNameSetPage::Update() {
    const std::u16string account = AccountName();
    const uint32_t selected = Selected();
    // The button needs an idle page, a selection, and a name that differs from the present one. An
    // account with no name yet accepts any entry, so the name comparison is skipped for it.
    const bool enable = !(m_flags & (FLAG_TRANSACTION_CONFIRMING | FLAG_TRANSACTION_ISSUED)) &&
                        selected && (account.empty() || EntryName(selected) != account);
    if (const uint32_t confirm = Child(AN_BTN_CONFIRM))
        FrameEnable(confirm, enable);
}

// Precondition: no confirmation is open. The button's disabled state normally ensures it, which is
// why the flag is followed by Update here.
void CVnAcctNameSetPage::Confirm() {
    ASSERTMSG(!(m_flags & FLAG_TRANSACTION_CONFIRMING), "!(m_flags & FLAG_TRANSACTION_CONFIRMING)");
    // This local string only has to last through FrameCreate, as the dialog copies it while being
    // created.
    const std::u16string name = EntryName(Selected());
    m_flags |= FLAG_TRANSACTION_CONFIRMING;
    if (const uint32_t dialog =
            FrameCreate(m_frameId, FRAME_STYLE_MODAL | FRAME_STYLE_POPUP, AN_CONFIRM,
                        VnAcctNameConfirmProc, reinterpret_cast<uintptr_t>(name.c_str()), nullptr))
        FrameAddClass(dialog, UiCtlDlgProc, 0);
    Update();
}

// Called when the dialog reports OK. The name is taken from the list's selection, not from the
// typed text, which the dialog has already compared with it.
void CVnAcctNameSetPage::Send() {
    if (const uint32_t dialog = Child(AN_CONFIRM))
        FrameDestroy(dialog);
    m_flags &= ~FLAG_TRANSACTION_CONFIRMING;
    ASSERTMSG(!(m_flags & FLAG_TRANSACTION_ISSUED), "!(m_flags & FLAG_TRANSACTION_ISSUED)");
    m_name = EntryName(Selected());
    // Set before the request goes out: OnMessage ignores any answer that arrives without this
    // flag.
    m_flags |= FLAG_TRANSACTION_ISSUED;
    Update();
    CharCliSendAcctNameSet(CHAR_TRANSACTION_ACCOUNT_NAME_SET, m_name.c_str());
}

bool CVnAcctNameSetPage::OnMessage(uint32_t msgId, const void* arg, void*) {
    const auto* words = static_cast<const uint32_t*>(arg);
    switch (msgId) {
    // The message's argument is not examined; AddOwn looks the own name up afresh and does nothing
    // if it is still empty.
    case UI_MSG_CHAR_AGENT_NAME:
        AddOwn();
        Update();
        return true;
    case UI_MSG_CHAR_VENDOR_RESULT:
        // Results of other transactions, or ones arriving when nothing was issued, are consumed
        // without effect. The first word names the transaction and the second is turned into the
        // message text.
        if (!words || words[0] != CHAR_TRANSACTION_ACCOUNT_NAME_SET ||
            !(m_flags & FLAG_TRANSACTION_ISSUED))
            return true;
        // The page stays open after this message: the flag is cleared and the button updated, so
        // another attempt can be made.
        m_flags &= ~FLAG_TRANSACTION_ISSUED;
        m_name.clear();
        Update();
        // A message left from an earlier attempt is removed first, so that the new one can take
        // its child code.
        if (const uint32_t old = Child(AN_DIALOG))
            FrameDestroy(old);
        UiErrorShowText(
            m_frameId, AN_DIALOG,
            TextEncode(VnTransactionErrorText(CHAR_TRANSACTION_ACCOUNT_NAME_SET, words[1])), false,
            false);
        return true;
    case UI_MSG_CHAR_VENDOR_CLOSE: {
        if (!words || words[0] != CHAR_TRANSACTION_ACCOUNT_NAME_SET ||
            !(m_flags & FLAG_TRANSACTION_ISSUED))
            return true;
        // No Update follows here, since the page asks to be closed a few lines below.
        m_flags &= ~FLAG_TRANSACTION_ISSUED;
        CommCliPostCodedText(COMM_GUILD,
                             TextEncodeParams(TEXT_DONE, TEXT_PARAM_STR1, m_name.c_str(), 0u));
        // Comes last because the parent may destroy the page while handling it; m_name has already
        // been used and no member is touched afterwards.
        FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return true;
    }
    default:
        return false;
    }
}

void CVnAcctNameSetPage::OnChildNotify(const FrameNotifyMsg* msg) {
    switch (msg->childCode) {
    case AN_LIST:
        if (msg->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // The list wraps a row's notification in its own: param1 holds the address of the
            // inner message, and that one tells a single click from a double click.
            const auto* inner = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
            // A double click presses the confirm button instead of calling Confirm, so both ways
            // share the same checks, and it does nothing while the button is disabled.
            if (inner && inner->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
                if (const uint32_t confirm = Child(AN_BTN_CONFIRM);
                    confirm && FrameIsEnabled(confirm))
                    FrameSendMsg(confirm, CTL_BTN_MSG_CLICK, nullptr, nullptr);
        } else if (msg->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED ||
                   msg->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            Update();
        }
        return;
    case AN_BTN_EXIT:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return;
    case AN_BTN_CONFIRM:
        // The enabled check guards Confirm's assertion against a click notification that arrives
        // while a dialog is already open.
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK && FrameIsEnabled(msg->frameId))
            Confirm();
        return;
    case AN_CONFIRM:
        if (msg->notifyId == VN_ACCT_NAME_CONFIRM_NOTIFY_OK) {
            Send();
        } else if (msg->notifyId == VN_ACCT_NAME_CONFIRM_NOTIFY_CANCEL) {
            if (const uint32_t dialog = Child(AN_CONFIRM))
                FrameDestroy(dialog);
            // Without clearing the flag, the button would stay disabled and the next Confirm would
            // assert.
            m_flags &= ~FLAG_TRANSACTION_CONFIRMING;
            Update();
        }
        return;
    default:
        return;
    }
}

// The help goes to the top, the buttons to the bottom right, and the list takes the rest. At 400
// by 300 with a help height of 40, a font of 12 and buttons 24 high, the help sits at 260, top
// becomes 248, and the list starts at 24 with a height of 224.
void CVnAcctNameSetPage::OnLayout(const FrameLayoutMsg* msg) {
    const float width = msg->clientWidth;
    float top = msg->clientHeight;
    if (const uint32_t help = Child(AN_HELP)) {
        const FramePoint size = FrameMeasure(help, {width, top});
        FrameSetRect(help, {0, std::max(0.0f, top - size.y)}, {width, size.y});
        top -= size.y + FrameGetFontHeight(m_frameId);
    }
    float right = width;
    float bottom = 0;
    // Exit is placed first and so ends up rightmost, with the confirm button to its left. The
    // taller of the two sets where the list begins.
    for (uint32_t code : {AN_BTN_EXIT, AN_BTN_CONFIRM}) {
        const uint32_t button = Child(code);
        if (!button)
            continue;
        const FramePoint size = FrameMeasure(button, {width, top});
        const float w = std::max(ACCT_NAME_SET_BUTTON_WIDTH, size.x);
        right -= w;
        FrameSetRect(button, {right, 0}, {w, size.y});
        bottom = std::max(bottom, size.y);
    }
    if (const uint32_t list = Child(AN_LIST))
        FrameSetRect(list, {0, bottom}, {width, std::max(0.0f, top - bottom)});
    // Centred over the whole client area, not just the list. A dialog 300 wide and 112 high in a
    // page of 400 by 300 is placed at 50, 94.
    if (const uint32_t dialog = Child(AN_CONFIRM)) {
        const FramePoint size = FrameMeasure(dialog, {width, msg->clientHeight});
        FrameSetRect(dialog, {(width - size.x) / 2, (msg->clientHeight - size.y) / 2}, size);
    }
}

} // namespace

// Has to be set before a page is created, since the records are read during creation only; null
// goes back to the network client.
void VnAcctNameSetCharacterSourceForTest(VnAccountCharacterSource source) {
    Source() = source;
}

uint32_t VnAcctNameItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnAcctNameItem>(hdr, arg, out);
}

// This class has no OnMessage, unlike the entry and the page, and goes through UiCtlInstanceProc
// instead of VnPageProc.
uint32_t VnAcctNameConfirmProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<CVnAcctNameConfirm>(hdr, arg, out);
}

uint32_t VnAcctNameSetProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnAcctNameSetPage>(hdr, arg, out);
}
