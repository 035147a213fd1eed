// The game-account chooser: the game accounts of one portal account, sorted by name, of
// which the player picks the one to log in with.
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/account/uiacctint.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uivendorservices.h"

namespace {

constexpr uint32_t CHILD_TEXT = 0;
constexpr uint32_t CHILD_LIST = 1;
constexpr uint32_t CHILD_CANCEL = 2;
constexpr uint32_t CHILD_CHOOSE = 3;
// Set by Choose and not cleared anywhere in the class, so one chooser reports at most one choice.
constexpr uint32_t FLAG_TRANSACTION_ISSUED = 0x2;
constexpr uint32_t ITEM_CHILD_NAME = 1;
constexpr uint32_t ITEM_MSG_DESELECTED = 70;
constexpr uint32_t ITEM_MSG_SELECTED = 71;
constexpr uint32_t ITEM_NOTIFY_PRESS = 7;
constexpr uint32_t ITEM_NOTIFY_DOUBLE = 8;
constexpr uint32_t COLOR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t COLOR_PLAIN = 0xFFF0F0F0;
constexpr unsigned URL_ACCOUNTS = 10;

// One game-account name of the list.
class UiChooseAccountItem : public CtlInstance {
public:
    // The create parameter points to a name pointer, not to the characters. The name is copied
    // into m_name, so the account list it came from need not outlive creation.
    void OnCreate(uintptr_t createParam) {
        ASSERTMSG(createParam, "msg.createParam");
        m_name = *reinterpret_cast<const char16_t* const*>(createParam);
        uint32_t text = UiAcctMakeText(m_frameId, 0x20300, ITEM_CHILD_NAME, nullptr);
        // The name is set as decoded text, apart from the coded text that UiAcctMakeText takes,
        // which is null here.
        CtlTextSetDecodedText(text, m_name.c_str());
        CtlTextSetColor(text, &COLOR_PLAIN);
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {msg->availWidth, 32};
        return true;
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        if (uint32_t child = FrameGetChild(m_frameId, ITEM_CHILD_NAME))
            FrameSetRect(child, {0, 0}, {msg->clientWidth, msg->clientHeight});
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        switch (hdr->msgId) {
        case FRAME_MSG_MOUSE_DOWN: {
            const FrameMouseMsg* mouse = static_cast<const FrameMouseMsg*>(arg);
            // The press is only reported. The selected flag and the colour change when
            // ITEM_MSG_SELECTED or ITEM_MSG_DESELECTED arrives, not here.
            FrameNotify(m_frameId, mouse->doubleClick ? ITEM_NOTIFY_DOUBLE : ITEM_NOTIFY_PRESS, 0,
                        0);
            return false;
        }
        case ITEM_MSG_DESELECTED:
        case ITEM_MSG_SELECTED:
            m_selected = hdr->msgId == ITEM_MSG_SELECTED;
            CtlTextSetColor(FrameGetChild(m_frameId, ITEM_CHILD_NAME),
                            m_selected ? &COLOR_SELECTED : &COLOR_PLAIN);
            *result = 0;
            return true;
        case VN_ACCOUNT_ITEM_MSG_GET_NAME:
            // The sender must pass a std::u16string as the output; it receives a copy of the name.
            ASSERTMSG(out, "name");
            *static_cast<std::u16string*>(out) = m_name;
            *result = 0;
            return true;
        }
        return false;
    }

private:
    std::u16string m_name;
    bool m_selected = false;
};

class UiChooseAccount : public UiAcctDialog<UiChooseAccount> {
    // OnNotify is private, and the base calls it through a pointer to this class.
    friend class UiAcctDialog<UiChooseAccount>;

public:
    void OnCreate(uintptr_t) {
        const char16_t* text[1] = {TextEncode(88097)};
        FrameCreate(m_frameId, 256, CHILD_TEXT, CtlTextMlProc, reinterpret_cast<uintptr_t>(text),
                    nullptr);
        uint32_t choose = UiAcctMakeButton(m_frameId, 0x20100, CHILD_CHOOSE, 173);
        UiAcctMakeButton(m_frameId, 0x20100, CHILD_CANCEL, 24);
        CtlViewPageDesc page = {0x18000, CtlFrameListSelectProc, 0};
        uint32_t view = FrameCreate(m_frameId, 0, CHILD_LIST, UiCtlViewProc,
                                    reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameAddClass(view, UiCtlPanelProc, 0);
        uint32_t list = List();
        NetGameAccounts accounts = {};
        NetCliGetGameAccounts(&accounts);
        // The item code is the index in the account list and is unaffected by sorting. The address
        // of a local entry is passed as the parameter, which works because the item copies the
        // name when it is created.
        for (uint32_t i = 0; list && i < accounts.count; ++i)
            CtlFrameListAddItem(list, 0, i, UiChooseAccountItemProc,
                                reinterpret_cast<uintptr_t>(&accounts.names[i]));
        if (list && accounts.count) {
            // The sort function is set before the first item is looked up, so the selection starts
            // at the first name in sorted order. The code found is used for the selection, since
            // that item need not have code 0.
            CtlFrameListSetSortFunc(list, UiVendorGet().accountNameCompare);
            uint32_t first = 0, code = 0;
            CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &first, &code);
            CtlFrameListSetSelection(list, code);
            Update();
        } else {
            // With no list or no accounts there is nothing to choose, and Update is not called.
            FrameEnable(choose, 0);
        }
    }
    // The y axis runs upwards, so the buttons sit along the bottom and the text at the top. With w
    // 400, h 300, f 16 and a text height of 40, the buttons start at y 16, the right one at x 284,
    // and the text at y 260. The list gets y 64, width 368 and height 244 - 64 = 180.
    bool OnLayout(const FrameLayoutMsg* msg) {
        float f = FrameGetFontHeight(m_frameId), w = msg->clientWidth, h = msg->clientHeight;
        uint32_t text = FrameGetChild(m_frameId, CHILD_TEXT);
        float textHeight = text ? FrameMeasure(text, {w, 100000}).y : 0;
        if (text)
            FrameSetRect(text, {0, h - textHeight}, {w, textHeight});
        FrameSetRect(FrameGetChild(m_frameId, CHILD_CANCEL), {f, f}, {100, 32});
        FrameSetRect(FrameGetChild(m_frameId, CHILD_CHOOSE), {w - f - 100, f}, {100, 32});
        float bottom = f + 32 + f, top = h - textHeight - f;
        // The height is held at 0 in a low window: with h 100 and the same f and text height, top
        // is 44 and bottom 64, which would give -20.
        FrameSetRect(FrameGetChild(m_frameId, CHILD_LIST), {f, bottom},
                     {w - 2 * f, std::max(0.0f, top - bottom)});
        return true;
    }

private:
    // CHILD_LIST is the scrolling view; the list itself is the view's page. Gives 0 while the view
    // does not exist.
    uint32_t List() const {
        uint32_t view = FrameGetChild(m_frameId, CHILD_LIST);
        return view ? CtlViewGetPage(view) : 0;
    }
    // Update passes false and gets an empty name when nothing is selected. Choose passes true,
    // which makes a missing selection or item frame an assertion.
    std::u16string SelectedName(bool required) const {
        uint32_t code = 0;
        bool selected = List() && CtlFrameListGetSelection(List(), &code);
        if (required)
            ASSERTMSG(selected, "selected");
        if (!selected)
            return u"";
        uint32_t item = CtlFrameListGetItemFrameId(List(), code);
        if (required)
            ASSERTMSG(item, "nameFrame");
        std::u16string name;
        if (item)
            FrameSendMsg(item, VN_ACCOUNT_ITEM_MSG_GET_NAME, nullptr, &name);
        return name;
    }
    // Sets the choose button from the selection. It is disabled once a choice has been issued or
    // while no name is selected. When no current account name is known, any selected name counts
    // as different.
    void Update() {
        std::u16string name = SelectedName(false);
        const CharCliAccountNameData* current = CharCliGetAccountNameData();
        const char16_t* currentName = current && current->name ? current->name : u"";
        bool differs =
            !currentName[0] || StrCmp(name.c_str(), currentName, unsigned(name.size())) != 0;
        FrameEnable(FrameGetChild(m_frameId, CHILD_CHOOSE),
                    !(m_flags & FLAG_TRANSACTION_ISSUED) && !name.empty() && differs);
    }
    // The flag is set before Update, which then disables the button, and before the notification,
    // so a click arriving while the owner handles it is ignored. The notification comes last, when
    // the name and the button are already in their final state.
    void Choose() {
        ASSERTMSG(!(m_flags & FLAG_TRANSACTION_ISSUED), "!(m_flags & FLAG_TRANSACTION_ISSUED)");
        m_chosen = SelectedName(true);
        m_flags |= FLAG_TRANSACTION_ISSUED;
        Update();
        FrameNotify(m_frameId, UI_CHOOSEACCT_NOTIFY_CHOSEN,
                    reinterpret_cast<uintptr_t>(m_chosen.c_str()), 0);
    }
    void OnNotify(const FrameNotifyMsg* msg) {
        switch (msg->childCode) {
        case CHILD_TEXT:
            // Of the text's notifications, only a link with parameter 1 opens the accounts page,
            // and then only if the service is set.
            if (msg->notifyId == CTL_TEXTML_NOTIFY_LINK && msg->param1 == 1 &&
                UiAcctGetServices() && UiAcctGetServices()->openUrlById)
                UiAcctGetServices()->openUrlById(URL_ACCOUNTS);
            break;
        case CHILD_LIST:
            // The list passes on an item's own notification as a message inside its message, so
            // param1 is checked for null before it is read as one.
            if (msg->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && msg->param1 &&
                reinterpret_cast<const FrameNotifyMsg*>(msg->param1)->notifyId ==
                    ITEM_NOTIFY_DOUBLE) {
                // A double click goes through the button, so it obeys the same conditions as a
                // click there and does nothing while the button is disabled.
                if (FrameIsEnabled(FrameGetChild(m_frameId, CHILD_CHOOSE)))
                    CtlBtnClick(FrameGetChild(m_frameId, CHILD_CHOOSE));
            } else if (msg->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                Update();
            }
            break;
        case CHILD_CHOOSE:
            // The flag is tested here as well because Choose asserts that it is clear.
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK && !(m_flags & FLAG_TRANSACTION_ISSUED))
                Choose();
            break;
        case CHILD_CANCEL:
            // Cancel does not look at the flag, so it still reports after a choice has been
            // issued.
            if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
                FrameNotify(m_frameId, UI_CHOOSEACCT_NOTIFY_CANCEL, 0, 0);
            break;
        }
    }

    uint32_t m_flags = 0;
    // Owns the characters whose address goes out with the chosen notification. The receiver's
    // pointer is good only while this dialog exists, so a name needed for longer must be copied.
    std::u16string m_chosen;
};

} // namespace

uint32_t UiChooseAccountItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<UiChooseAccountItem>(hdr, arg, out);
}

uint32_t UiChooseAccountProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<UiChooseAccount>(hdr, arg, out);
}
