// The trader buy page: goods whose prices the server sets. The player asks a quote for one
// item and pays exactly the quoted price; an outstanding quote belongs to the trader, so the
// page cancels it whenever the player turns away from it (tab, selection, new list, close).
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/merchant/vnconst.h"
#include "hv/ui/game/merchant/vntrade.h"

namespace {

// Codes 3 to 13 must stay contiguous and in step with the two button tables. They are handled as a
// range, and code - TB_PROF_FIRST is the table index: code 11 is index 8, which stands for
// profession 10.
enum : uint32_t {
    TB_BACKGROUND = 0,
    TB_BTN_BUY = 1,
    TB_BTN_EXIT = 2,
    TB_PROF_FIRST = 3,
    TB_PROF_LAST = 13,
    TB_BTN_QUOTE = 14,
    TB_DIALOG = 15,
    TB_GOLD_INV = 16,
    TB_DETAIL = 17,
    TB_LIST = 18,
    TB_GOLD_LABEL = 19,
    TB_HELP = 20,
    TB_HELP_QUOTE = 21,
};
enum : uint32_t {
    TB_ITEM_GOLD = VN_TRADE_ITEM_GOLD,
    TB_ITEM_GOLD_LABEL = VN_TRADE_ITEM_GOLD_LABEL,
    TB_ITEM_GOLD_UNKNOWN = VN_TRADE_ITEM_GOLD_UNKNOWN,
};
enum : uint32_t {
    TRADE_BUY_TEXT_BUY = 964,
    TRADE_BUY_TEXT_EXIT = 967,
    TRADE_BUY_TEXT_GOLD = 1043,
    TEXT_QUOTE = 1050,
    TRADE_BUY_TEXT_HELP = 1051,
    TEXT_HELP_QUOTE = 1052,
    TEXT_ITEM_GOLD = 1053,
    TEXT_ITEM_GOLD_UNKNOWN = 1054,
    TEXT_HELP_MODE_14 = 99907,
};
constexpr uint32_t MODE_PROFESSION_FILTER = 257;
constexpr uint32_t MODE_HELP_14 = 14;
// An item without a profession carries either this value or 0, so the filter for 0 accepts both.
constexpr uint32_t PROFESSION_NONE = 11;

// Filter buttons by child code from 3: the profession each stands for (0: none).
constexpr uint32_t BUTTON_PROFESSIONS[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 0};
// Same order and length as BUTTON_PROFESSIONS; both are read with the same index.
constexpr const char16_t* BUTTON_NAMES[] = {
    u"profBtn0", u"profBtn1", u"profBtn2", u"profBtn3", u"profBtn4",  u"profBtn5",
    u"profBtn6", u"profBtn7", u"profBtn8", u"profBtn9", u"profBtn10",
};

class CVnTradeBuyItem : public CVnItem {};

// Makes the object behind a list row or the detail view, the two being told apart by IsDetail. The
// frame's slot must still be empty. The pointer is stored as a CVnItem*, the base type, so code
// that reads the slot must cast to that same type. The form is applied last, when the gold
// children exist.
void CreateTradeBuyItem(const FrameMsgHdr* hdr, const FrameCreateMsg* msg) {
    ASSERTMSG(hdr->param, "hdr.param");
    ASSERTMSG(!*hdr->param, "!*hdr.param");
    auto* entry = new (MemNew(sizeof(CVnTradeBuyItem))) CVnTradeBuyItem;
    *hdr->param = reinterpret_cast<uintptr_t>(static_cast<CVnItem*>(entry));
    entry->m_frameId = hdr->frameId;
    const bool detail = entry->IsDetail();
    VnTradeItemCreateGold(hdr->frameId, detail, 0x20000, TEXT_ITEM_GOLD, TEXT_ITEM_GOLD_UNKNOWN);
    entry->OnCreate(msg->createParam);
    FrameApplyForm(hdr->frameId, detail ? u"VnTradeBuy-Item-Detail" : u"VnTradeBuy-Item");
}

// The page moves from Idle to RequestingQuote (RequestQuote), HaveQuote (OnQuote) and
// TransactionIssued (Purchase), then back through OnSuccess or OnFailure. GoIdle is the one way
// back to Idle and can be taken from each state. Clicks, list selections and server messages all
// arrive in OnChildNotify and OnMessage, which check the state before they call a step, so the
// asserts inside the steps hold.
class CVnTradeBuyPage : public CVnTradePage {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out) override;

    uint32_t m_batchSize = 0;
    bool m_professionFilter = false;

protected:
    void UpdateButton() override;

private:
    uint32_t List() const { return Child(TB_LIST); }
    uint32_t Selected() const;
    void GoIdle();
    void OnPriceList(const CharCliIntListPairEvent* list);
    void FilterByProfession(uint32_t profession);
    void RequestQuote();
    void OnQuote(uint32_t item, uint32_t price);
    void Purchase();
    void OnSuccess() override;
    void OnFailure(uint32_t errorCode);

    std::vector<uint32_t> m_items; // the listed item ids, in the trader's order
    // Wider than an item id, so that -1 lies outside the range of ids and no id can be mistaken
    // for it.
    int64_t m_selected = -1;       // the selected list code; -1: none
};

void CVnTradeBuyPage::OnCreate(const FrameCreateMsg* msg) {
    // The description is read only during this call; what the page needs later is copied into
    // members.
    const auto* service = reinterpret_cast<const VnTabDesc*>(msg->createParam);
    ASSERTMSG(service, "msg.createParam");
    ASSERTMSG(service->kind == CHAR_TRANSACTION_TRADE_BUY,
              "CHAR_TRANSACTION_TRADE_BUY == createParam.service");
    m_service = CHAR_TRANSACTION_TRADE_BUY;
    m_dialogCode = TB_DIALOG;
    m_button = TB_BTN_BUY;
    m_sound = VN_SOUND_BOUGHT;
    // The character client's record: the mode and the batch size are its first two values.
    const uint32_t mode = service->values[0];
    m_batchSize = service->values[1];
    m_professionFilter = mode == MODE_PROFESSION_FILTER;
    if (m_professionFilter) {
        // Counts down from 13 to 3. The decrement sits in the test, so the unsigned counter is
        // compared before it drops: 14 > 3 runs the body with 13, 4 > 3 runs it with 3, and 3 > 3
        // ends the loop.
        for (uint32_t code = TB_PROF_LAST + 1; code-- > TB_PROF_FIRST;) {
            const uint32_t styles = code == TB_PROF_LAST ? 0xC0100 : 0x40100;
            const uint32_t button = FrameCreate(m_frameId, styles, code, VnProfessionButtonProc, 0,
                                                BUTTON_NAMES[code - TB_PROF_FIRST]);
            if (button)
                FrameSendMsg(button, VN_PROFESSION_MSG_SET,
                             Value(BUTTON_PROFESSIONS[code - TB_PROF_FIRST]), nullptr);
        }
    }
    CreateBackground(TB_BACKGROUND);
    FrameCreate(m_frameId, 0x20000, TB_BTN_BUY, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TRADE_BUY_TEXT_BUY)), u"BtnBuy");
    FrameCreate(m_frameId, 0x20000, TB_BTN_EXIT, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TRADE_BUY_TEXT_EXIT)), u"BtnExit");
    FrameCreate(m_frameId, 0x20000, TB_BTN_QUOTE, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_QUOTE)), u"BtnRequestQuote");
    FrameCreate(m_frameId, 0xC000, TB_GOLD_INV, VnGetGameProcs().gold, 0, u"GoldInv");
    // The detail view starts with item id 0, passed by address like the ids of the list rows.
    const uint32_t none = 0;
    FrameCreate(m_frameId, VN_ITEM_STYLE_DETAIL, TB_DETAIL, VnTradeBuyItemProc,
                reinterpret_cast<uintptr_t>(&none), u"ItemDetail");
    const CtlViewPageDesc listPage = {0x18000, CtlFrameListSelectProc, 0};
    if (const uint32_t list = FrameCreate(m_frameId, 0x20000, TB_LIST, UiCtlViewProc,
                                          reinterpret_cast<uintptr_t>(&listPage), u"ListItems"))
        FrameAddClass(list, UiCtlFrameArtProc, 0);
    VnMakeText(m_frameId, 0x28000, TB_GOLD_LABEL, TRADE_BUY_TEXT_GOLD, u"TxtGoldLabel",
               GOLD_TEXT_COLOR);
    VnMakeText(m_frameId, 0, TB_HELP,
               mode == MODE_HELP_14 ? TEXT_HELP_MODE_14 : TRADE_BUY_TEXT_HELP, u"TxtHelp", 0);
    VnMakeText(m_frameId, 0, TB_HELP_QUOTE, TEXT_HELP_QUOTE, u"TxtHelpQuote", 0);
    FrameApplyForm(m_frameId, u"VnTradeBuy");
    // Needs the children above, which it enables, shows and hides. It also takes m_state from
    // Uninitialized to Idle; no cancel goes out, because Uninitialized does not count as quoting.
    GoIdle();
    RegisterAnswers();
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_INT_LIST_PAIR);
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_TRADER_VALUE);
    FrameRegisterMsg(m_frameId, ITEM_EVENT_GOLD);
}

// Turns the -1 of an empty selection into 0; RequestQuote asserts that there is a selection before
// it uses the result.
uint32_t CVnTradeBuyPage::Selected() const {
    return m_selected >= 0 ? uint32_t(m_selected) : 0;
}

// Gold equal to the price is enough: for a quote of 250, 250 enables the button and 249 does not.
// Outside HaveQuote the button stays disabled, whatever the gold.
void CVnTradeBuyPage::UpdateButton() {
    Enable(TB_BTN_BUY, m_state == VnTradeState::HaveQuote && ItemCliGetGold() >= m_quotedPrice);
}

// Puts the page back to where a quote can be asked for, cancelling an outstanding one through
// DropQuote. The quote button follows m_selected, so a caller that changes the selection must do
// so before this call for the button to match.
void CVnTradeBuyPage::GoIdle() {
    DropQuote();
    Enable(TB_BTN_BUY, false);
    Enable(TB_BTN_QUOTE, m_selected >= 0);
    Show(TB_BTN_QUOTE, true);
    if (const uint32_t detail = Child(TB_DETAIL)) {
        FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, nullptr, nullptr);
        FrameShow(detail, false);
    }
    Show(TB_HELP_QUOTE, true);
}

void CVnTradeBuyPage::FilterByProfession(uint32_t profession) {
    const uint32_t list = List();
    for (uint32_t item : m_items) {
        const uint32_t own = ItemCliGetProfession(item);
        // Profession 0 shows items of 0 and of 11, while any other value must match exactly. A
        // filter of 11 therefore shows items of 11 but not those of 0.
        const bool shown = profession ? own == profession : own == 0 || own == PROFESSION_NONE;
        CtlFrameListShowItem(list, item, shown);
    }
}

void CVnTradeBuyPage::OnPriceList(const CharCliIntListPairEvent* list) {
    // Comes before the list is touched, so a quote on an item of the old list is cancelled even if
    // the new list lacks that item.
    GoIdle();
    const uint32_t frame = List();
    if (!frame)
        return;
    CtlFrameListClear(frame);
    m_items.clear();
    m_selected = -1;
    // A null array gives an empty list instead of a read through null. Both arrays are read with
    // the same index, so each must hold count values.
    for (uint32_t i = 0; list->first && list->second && i < list->count; ++i) {
        const uint32_t item = list->first[i];
        // The item id is the row's code in the list, so an id can have one row only. For a
        // repeated id the later price is dropped.
        if (CtlFrameListGetItemFrameId(frame, item)) {
            LogMsgA(2, "Trader: item %u listed twice; the first price stays", item);
            continue;
        }
        const uint32_t entry = CtlFrameListAddItem(frame, 0, item, VnTradeBuyItemProc,
                                                   reinterpret_cast<uintptr_t>(&item));
        // An item whose row could not be made stays out of m_items, so the filter does not handle
        // it.
        if (!entry)
            continue;
        m_items.push_back(item);
        // Each row shows the batch size the server gave for the whole page.
        FrameSendMsg(entry, VN_ITEM_MSG_SET_QUANTITY, Value(m_batchSize), nullptr);
        FrameSendMsg(entry, VN_TRADE_ITEM_MSG_PRICE, Value(list->second[i]), nullptr);
    }
    if (!m_professionFilter)
        return;
    // Checks the button of the player's own profession: 2 is at index 1, so code 4. The table has
    // no 11, so a player without a profession gets no checked button.
    const uint32_t own = CharCliProfessionGetPrimary(CharCliAgentGetControlled());
    for (uint32_t code = TB_PROF_FIRST; code <= TB_PROF_LAST; ++code) {
        if (BUTTON_PROFESSIONS[code - TB_PROF_FIRST] == own) {
            if (const uint32_t button = Child(code))
                FrameSendMsg(button, CTL_BTN_MSG_SET_CHECKED, Value(1), nullptr);
            break;
        }
    }
    // Called outside the loop so that the list is filtered even when no button matched.
    FilterByProfession(own);
}

// Asks for one item and offers neither gold nor goods. The item is remembered in m_quoteItemId,
// against which OnQuote checks the answer; the selection can change in the meantime.
void CVnTradeBuyPage::RequestQuote() {
    ASSERTMSG(m_state == VnTradeState::Idle, "STATE_IDLE == m_state");
    ASSERTMSG(m_selected >= 0, "haveSelection");
    const uint32_t item = Selected();
    CharCliSendTraderTransaction(CHAR_TRANSACTION_TRADE_BUY, false, 0, 0, nullptr, 0, 1, &item);
    Enable(TB_BTN_QUOTE, false);
    m_state = VnTradeState::RequestingQuote;
    m_quoteItemId = item;
}

void CVnTradeBuyPage::OnQuote(uint32_t item, uint32_t price) {
    // Drops an answer that comes after the quote was cancelled, or that names another item than
    // the one asked for.
    if (m_state != VnTradeState::RequestingQuote || item != m_quoteItemId)
        return;
    m_state = VnTradeState::HaveQuote;
    m_quotedPrice = price;
    ShowQuote(CtlFrameListGetItemFrameId(List(), item), m_batchSize, TB_DETAIL, TB_BTN_QUOTE,
              TB_HELP_QUOTE);
    // The quote may cost more than the player has, so Buy is enabled by the gold and not just by
    // the quote's arrival.
    UpdateButton();
}

// Sends the quoted price, not the one in the list row, which can be older or unknown. Once the
// state is TransactionIssued, a second click is ignored and leaving the page no longer sends a
// cancel.
void CVnTradeBuyPage::Purchase() {
    ASSERTMSG(m_state == VnTradeState::HaveQuote, "STATE_HAVE_QUOTE == m_state");
    ASSERTMSG(m_quoteItemId, "m_quoteItemId");
    CharCliSendTransaction(CHAR_TRANSACTION_TRADE_BUY, m_quotedPrice, 0, nullptr, nullptr, 0, 1,
                           &m_quoteItemId, nullptr);
    m_state = VnTradeState::TransactionIssued;
    Enable(TB_BTN_BUY, false);
}

// The price paid becomes the row's price. This is done before GoIdle, which sets both
// m_quoteItemId and m_quotedPrice to 0.
void CVnTradeBuyPage::OnSuccess() {
    const uint32_t entry = CtlFrameListGetItemFrameId(List(), m_quoteItemId);
    ASSERTMSG(entry, "itemFrameId");
    FrameSendMsg(entry, VN_TRADE_ITEM_MSG_PRICE, Value(m_quotedPrice), nullptr);
    GoIdle();
    VnPlaySound(m_sound);
}

void CVnTradeBuyPage::OnFailure(uint32_t errorCode) {
    // Error 10: the trader no longer offers the item. It is answered to a quote request, and
    // a purchase refused so is handled alike.
    if (errorCode == 10 && m_quoteItemId) {
        CtlFrameListRemoveItem(List(), m_quoteItemId);
        std::erase(m_items, m_quoteItemId);
        if (m_selected == int64_t(m_quoteItemId))
            m_selected = -1;
    }
    // Other errors arrive here with the item still listed. GoIdle follows the removal because it
    // clears m_quoteItemId and sets the quote button by m_selected. If the refusal answered a
    // quote request, GoIdle also sends the cancel.
    ShowError(VnTransactionErrorText(CHAR_TRANSACTION_TRADE_BUY, errorCode));
    GoIdle();
}

bool CVnTradeBuyPage::OnMessage(uint32_t msgId, const void* arg, void*) {
    const auto* words = static_cast<const uint32_t*>(arg);
    switch (msgId) {
    // Sent when the player changes tabs; a held quote is cancelled, but the selection stays and
    // the quote button is enabled for it.
    case VN_PAGE_MSG_TAB_SWITCHED:
        GoIdle();
        return true;
    case UI_MSG_CHAR_INT_LIST_PAIR: {
        const auto* list = static_cast<const CharCliIntListPairEvent*>(arg);
        if (list && list->value == CHAR_TRANSACTION_TRADE_BUY)
            OnPriceList(list);
        return true;
    }
    // This record holds an item and a price but no service, so OnQuote alone decides whether it is
    // meant for this page.
    case UI_MSG_CHAR_TRADER_VALUE:
        if (words)
            OnQuote(words[0], words[1]);
        return true;
    // Taken as success only while a purchase is pending, so a repeated close does not play the
    // sound or write a price again.
    case UI_MSG_CHAR_VENDOR_CLOSE:
        if (words && words[0] == CHAR_TRANSACTION_TRADE_BUY &&
            m_state == VnTradeState::TransactionIssued)
            OnSuccess();
        return true;
    // A refusal can answer a purchase or a quote request; in the other states this page has asked
    // for nothing, and the message is ignored.
    case UI_MSG_CHAR_VENDOR_RESULT:
        if (words && words[0] == CHAR_TRANSACTION_TRADE_BUY &&
            (m_state == VnTradeState::TransactionIssued ||
             m_state == VnTradeState::RequestingQuote))
            OnFailure(words[1]);
        return true;
    // Only a held quote has a price to compare the gold with. Losing gold disables Buy but keeps
    // the quote.
    case ITEM_EVENT_GOLD:
        if (m_state == VnTradeState::HaveQuote)
            UpdateButton();
        return false;
    default:
        return false;
    }
}

void CVnTradeBuyPage::OnChildNotify(const FrameNotifyMsg* msg) {
    const uint32_t code = msg->childCode;
    if (code >= TB_PROF_FIRST && code <= TB_PROF_LAST) {
        if (msg->notifyId == CTL_BTN_NOTIFY_CHECKED) {
            // The button writes its profession here; the value set beforehand stands if the
            // message goes unanswered.
            uint32_t profession = PROFESSION_NONE;
            FrameSendMsg(msg->frameId, VN_PROFESSION_MSG_GET, nullptr, &profession);
            FilterByProfession(profession);
        }
        return;
    }
    switch (code) {
    case TB_BTN_BUY:
        // The state is checked here as well as through the enabled button, because Purchase
        // asserts it.
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK && m_state == VnTradeState::HaveQuote)
            Purchase();
        return;
    case TB_BTN_EXIT:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return;
    case TB_BTN_QUOTE:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK && m_state == VnTradeState::Idle &&
            m_selected >= 0)
            RequestQuote();
        return;
    case TB_LIST:
        if (msg->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            m_selected = -1;
            // While a purchase is pending, its answer must still find the state and the item, so
            // only the selection is cleared.
            if (m_state != VnTradeState::TransactionIssued)
                GoIdle();
        } else if (msg->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            // Narrowed to 32 bits first, so that an id with its top bit set stays positive in
            // m_selected and is not read as no selection.
            m_selected = int64_t(uint32_t(msg->param1));
            // In the other states the quote button is left alone. The quote of a previous row is
            // cancelled by the deselect branch above, not here.
            if (m_state == VnTradeState::Idle)
                Enable(TB_BTN_QUOTE, true);
        }
        return;
    default:
        return;
    }
}

} // namespace

// Serves the list rows and the detail view alike. It takes creation and price itself and leaves
// the rest to VnItemProc, which works on the object stored at creation.
uint32_t VnTradeBuyItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        CreateTradeBuyItem(hdr, static_cast<const FrameCreateMsg*>(arg));
        return 0;
    case VN_TRADE_ITEM_MSG_PRICE:
        VnTradeItemSetPrice(hdr->frameId, arg);
        return 0;
    default:
        return VnItemProc(hdr, arg, out);
    }
}

// Binds the page class to the shared page procedure; the frame's messages reach the class through
// it.
uint32_t VnTradeBuyProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnTradeBuyPage>(hdr, arg, out);
}
