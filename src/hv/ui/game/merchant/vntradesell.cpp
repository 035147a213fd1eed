// The trader sell page: the player's items of the trader's category, each priced by the
// trader as soon as the inventory panel lists it (at most 16 ids per request), and sold by
// the buy page's quote protocol one batch at a time. Only stacks holding a batch are quoted.
#include <algorithm>
#include <vector>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/merchant/vnconst.h"
#include "hv/ui/game/merchant/vntrade.h"

namespace {

// Child codes are the addresses of the page's frames: OnCreate gives them out, Child() finds a
// frame by them and OnChildNotify switches on them. The test file repeats 2 to 6 as its own
// constants, so a renumbering has to be made in both places.
enum : uint32_t {
    TS_BACKGROUND = 0,
    TS_BTN_EXIT = 1,
    TS_BTN_QUOTE = 2,
    TS_BTN_SELL = 3,
    TS_DIALOG = 4,
    TS_DETAIL = 5,
    TS_INVENTORY = 6,
    TS_HELP = 7,
    TS_HELP_QUOTE = 8,
};
// Codes inside one item entry. The gold codes come from the shared trade header, and the quantity
// code has to stay clear of them because both sets are children of the same frame.
enum : uint32_t {
    TS_ITEM_GOLD = VN_TRADE_ITEM_GOLD,
    TS_ITEM_GOLD_LABEL = VN_TRADE_ITEM_GOLD_LABEL,
    TS_ITEM_GOLD_UNKNOWN = VN_TRADE_ITEM_GOLD_UNKNOWN,
    TS_ITEM_QUANTITY = 7,
};
enum : uint32_t {
    TRADE_SELL_TEXT_EXIT = 967,
    TEXT_BATCHES = 1044,
    TRADE_SELL_TEXT_SELL = 1045,
    TRADE_SELL_TEXT_QUOTE = 1057,
    TRADE_SELL_TEXT_HELP = 1058,
    TRADE_SELL_TEXT_HELP_QUOTE = 1059,
    TRADE_SELL_TEXT_ITEM_GOLD = 1062,
    TRADE_SELL_TEXT_ITEM_GOLD_UNKNOWN = 1063,
};
// Item data the category filter compares.
constexpr uint32_t ITEM_FLAG_0x20 = 0x20;
constexpr uint32_t ITEM_FLAG_0x100 = 0x100;
constexpr uint32_t ITEM_FLAG_0x20000 = 0x20000;
constexpr uint32_t ITEM_FLAG_0x800000 = 0x800000;
constexpr uint32_t COLOR_BATCH = 0xFFFFEAB8;
constexpr uint32_t COLOR_NO_BATCH = 0xFFFC423B;
constexpr uint32_t TRADE_SELL_TOOLTIP_DETAIL_MASK = 255;
constexpr uint32_t PRICE_REQUEST_IDS = 16; // ids one request carries

// One item frame, used for the entries of the inventory panel and for the detail view of a quote.
// The batch size stays 1 until VN_TRADE_ITEM_MSG_BATCH brings the trader's value.
class CVnTradeSellItem : public CVnItem {
public:
    void Refresh(bool full) override;
    void SetTooltip() override;
    uint32_t m_batchSize = 1;
};

// The base class refreshes first. A full refresh then picks the form by kind of entry, while any
// refresh rewrites the batch count, so a changed stack or batch size needs just Refresh(false).
void CVnTradeSellItem::Refresh(bool full) {
    CVnItem::Refresh(full);
    if (full) {
        const ItemCliData* data = ItemCliGetData(m_itemId);
        const bool stackable = data && (data->flags & ITEM_FLAG_STACKABLE);
        FrameApplyForm(m_frameId, IsDetail()  ? u"VnTradeSell-Item-Detail"
                                  : stackable ? u"VnTradeSell-Item"
                                              : u"VnTradeSell-Item-NonStackable");
    }
    // A detail entry ends here, because CreateTradeSellItem gives it no quantity text.
    const uint32_t text = FrameGetChild(m_frameId, TS_ITEM_QUANTITY);
    if (!text)
        return;
    const uint32_t stack = ItemCliGetQuantity(m_itemId);
    // Whole batches, rounded down: a stack of 25 with a batch of 10 shows 2, a stack of 5 shows 0.
    // The lower bound of 1 prevents a division by zero if the message carried a 0.
    const uint32_t batches = stack / std::max(m_batchSize, 1u);
    // The count is left out just where it says nothing, with a batch of one and at most one item.
    // With a larger batch even a count of 0 is shown, in the no-batch colour, to explain why the
    // stack cannot be quoted.
    FrameShow(text, m_batchSize > 1 || batches > 1);
    CtlTextSetText(text, TextEncodeParams(TEXT_BATCHES, TEXT_PARAM_NUM1, batches, 0u));
    const uint32_t color = stack >= m_batchSize ? COLOR_BATCH : COLOR_NO_BATCH;
    CtlTextSetColor(text, &color);
}

// The item count tooltip needs both a batch of two or more and a registered procedure for it;
// otherwise the plain item tooltip is used.
void CVnTradeSellItem::SetTooltip() {
    const VnGameProcs& procs = VnGetGameProcs();
    if (m_batchSize < 2 || !procs.tipItemCount) {
        CVnItem::SetTooltip();
        return;
    }
    const uint32_t param[3] = {m_itemId, m_batchSize, TRADE_SELL_TOOLTIP_DETAIL_MASK};
    FrameSetTooltip(m_frameId, 0, procs.tipItemCount, param, sizeof(param));
}

CVnTradeSellItem* SellItem(const FrameMsgHdr* hdr) {
    return static_cast<CVnTradeSellItem*>(VnItemGet(hdr));
}

// Builds the entry behind a new frame. The frame's parameter slot has to be empty on entry and
// receives the pointer as a CVnItem, the base type that SellItem casts back down from. OnCreate
// runs last, with the gold and count children already in place.
void CreateTradeSellItem(const FrameMsgHdr* hdr, const FrameCreateMsg* msg) {
    ASSERTMSG(hdr->param, "hdr.param");
    ASSERTMSG(!*hdr->param, "!*hdr.param");
    auto* entry = new (MemNew(sizeof(CVnTradeSellItem))) CVnTradeSellItem;
    *hdr->param = reinterpret_cast<uintptr_t>(static_cast<CVnItem*>(entry));
    entry->m_frameId = hdr->frameId;
    const bool detail = entry->IsDetail();
    VnTradeItemCreateGold(hdr->frameId, detail, 0, TRADE_SELL_TEXT_ITEM_GOLD,
                          TRADE_SELL_TEXT_ITEM_GOLD_UNKNOWN);
    if (!detail) {
        if (const uint32_t text = FrameCreate(hdr->frameId, CTLTEXT_STYLE_VCENTER, TS_ITEM_QUANTITY,
                                              CtlTextProc, 0, u"TxtQuantity"))
            FrameSendMsg(text, CTLTEXT_MSG_SET_FLAGS, Value(TEXT_FORMAT_NUMBERS), nullptr);
    }
    entry->OnCreate(msg->createParam);
}

// The page walks from Idle through RequestingQuote and HaveQuote to TransactionIssued. A click on
// the quote button, the trader's answer and a click on the sell button take the steps forward;
// GoIdle is the way back from each of them.
class CVnTradeSellPage : public CVnTradePage {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out) override;

    // The item picked in the panel, 0 for none. It is kept apart from m_quoteItemId because the
    // player may pick something else while a sale is under way.
    uint32_t m_selectedItemId = 0;
    uint32_t m_batchSize = 1;
    // Ids still waiting for a price request. They collect here while the page is being created;
    // afterwards RegisterEntry sends each one as soon as it is added.
    std::vector<uint32_t> m_priceRequests;

protected:
    // Empty on purpose of the state machine: GoIdle, OnItemChanged and the message handlers set
    // the two buttons themselves, at the moment the state changes.
    void UpdateButton() override {}

private:
    uint32_t EntryOf(uint32_t item) const;
    // The test behind every quote decision. Item 0 fails, and since the batch is at least 1 an
    // empty stack fails too. With a batch of 10, a stack of 9 fails and a stack of 10 passes.
    bool HoldsBatch(uint32_t item) const { return item && ItemCliGetQuantity(item) >= m_batchSize; }
    void RegisterEntry(uint32_t item);
    void SendPriceRequests();
    void GoIdle();
    void Done(); // a sale completed
    void OnItemRemoved(uint32_t item);
    void OnItemChanged(uint32_t item);
};

void CVnTradeSellPage::OnCreate(const FrameCreateMsg* msg) {
    const auto* service = reinterpret_cast<const VnTabDesc*>(msg->createParam);
    ASSERTMSG(service, "msg.createParam");
    ASSERTMSG(service->kind == CHAR_TRANSACTION_TRADE_SELL,
              "CHAR_TRANSACTION_TRADE_SELL == createParam.service");
    m_service = CHAR_TRANSACTION_TRADE_SELL;
    m_dialogCode = TS_DIALOG;
    m_button = TS_BTN_SELL;
    m_sound = VN_SOUND_BOUGHT;
    // A batch of 0 would quote empty stacks: one item is the smallest batch.
    m_batchSize = std::max(service->values[1], 1u);
    CreateBackground(TS_BACKGROUND);
    FrameCreate(m_frameId, 0x20000, TS_BTN_EXIT, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TRADE_SELL_TEXT_EXIT)), u"BtnExit");
    FrameCreate(m_frameId, 0x20000, TS_BTN_QUOTE, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TRADE_SELL_TEXT_QUOTE)), u"BtnRequestQuote");
    FrameCreate(m_frameId, 0x20000, TS_BTN_SELL, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TRADE_SELL_TEXT_SELL)), u"BtnSell");
    const uint32_t none = 0;
    FrameCreate(m_frameId, VN_ITEM_STYLE_DETAIL, TS_DETAIL, VnTradeSellItemProc,
                reinterpret_cast<uintptr_t>(&none), u"ItemDetail");
    // The character client's record: the trader's category, then the batch size.
    const VnInventoryCreateParam inventory = {0, VnTradeSellFilter, service->values[0],
                                              VnTradeSellItemProc};
    // The filter and its category decide what the panel lists, and the item procedure makes its
    // entries trade sell items, which understand the batch and price messages.
    FrameCreate(m_frameId, 0, TS_INVENTORY, VnPlayerInventoryProc,
                reinterpret_cast<uintptr_t>(&inventory), u"PlayerInventory");
    VnMakeText(m_frameId, 0, TS_HELP, TRADE_SELL_TEXT_HELP, u"TxtHelp", 0);
    VnMakeText(m_frameId, 0, TS_HELP_QUOTE, TRADE_SELL_TEXT_HELP_QUOTE, u"TxtHelpQuote", 0);
    FrameApplyForm(m_frameId, u"VnTradeSell");
    // While the state is Uninitialized, RegisterEntry queues without sending, so the ids listed
    // during creation leave here together: 40 of them take three requests instead of 40.
    SendPriceRequests();
    GoIdle();
    RegisterAnswers();
    // These messages each have a case in OnMessage. A new case for a broadcast needs its
    // registration as well, or it will not be reached.
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_INT_LIST_PAIR);
    FrameRegisterMsg(m_frameId, UI_MSG_CHAR_TRADER_VALUE);
    FrameRegisterMsg(m_frameId, ITEM_EVENT_UNPLACED);
    FrameRegisterMsg(m_frameId, ITEM_EVENT_ITEM_CHANGED);
}

// The result stays 0 when there is no panel or the panel fills in no frame, for example for an
// item the filter hides. Callers that send to the entry check for 0 first.
uint32_t CVnTradeSellPage::EntryOf(uint32_t item) const {
    uint32_t entry = 0;
    if (const uint32_t panel = Child(TS_INVENTORY))
        FrameSendMsg(panel, VN_INVENTORY_MSG_GET_ITEM_FRAME, Value(item), &entry);
    return entry;
}

// Runs for each item the panel reports as added. The batch size is handed to the entry even if it
// is not shown, but a price is requested just for shown ones.
void CVnTradeSellPage::RegisterEntry(uint32_t item) {
    const uint32_t entry = EntryOf(item);
    if (!entry)
        return;
    FrameSendMsg(entry, VN_ITEM_MSG_SET_QUANTITY, Value(m_batchSize), nullptr);
    FrameSendMsg(entry, VN_TRADE_ITEM_MSG_BATCH, Value(m_batchSize), nullptr);
    uint32_t shown = 0;
    FrameSendMsg(Child(TS_INVENTORY), VN_INVENTORY_MSG_IS_ITEM_SHOWN, Value(item), &shown);
    if (!shown)
        return;
    m_priceRequests.push_back(item);
    if (m_state != VnTradeState::Uninitialized)
        SendPriceRequests();
}

// Takes ids from the end of the queue, so cutting off the sent part moves nothing. With 40 ids the
// requests hold positions 24 to 39, then 8 to 23, then 0 to 7. The resize has to follow the send,
// because the pointer looks into the vector. The true argument sets a price request apart from the
// quote request, which passes false.
void CVnTradeSellPage::SendPriceRequests() {
    while (!m_priceRequests.empty()) {
        const uint32_t n = std::min<uint32_t>(uint32_t(m_priceRequests.size()), PRICE_REQUEST_IDS);
        const uint32_t* last = m_priceRequests.data() + m_priceRequests.size() - n;
        CharCliSendTraderTransaction(CHAR_TRANSACTION_TRADE_SELL, true, 0, n, last, 0, 0, nullptr);
        m_priceRequests.resize(m_priceRequests.size() - n);
    }
}

// Common end of a quote, whether sold, refused or abandoned. The selection survives it, so the
// quote button comes back at once if the selected stack still holds a batch.
void CVnTradeSellPage::GoIdle() {
    DropQuote();
    const uint32_t detail = Child(TS_DETAIL);
    if (detail)
        FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, nullptr, nullptr);
    Enable(TS_BTN_QUOTE, HoldsBatch(m_selectedItemId));
    Enable(TS_BTN_SELL, false);
    Show(TS_BTN_QUOTE, true);
    if (detail)
        FrameShow(detail, false);
    Show(TS_HELP_QUOTE, true);
}

// A sale can be reported by a vendor message, a removed stack or a shrunken one. Going idle here
// means that the signals still to come find no issued transaction, and the sound plays once.
void CVnTradeSellPage::Done() {
    GoIdle();
    VnPlaySound(m_sound);
}

// An item may leave the inventory before its price was asked for, so it is taken out of the queue
// first. Overwriting it with the last id and dropping the tail changes the order, which the
// requests do not depend on.
void CVnTradeSellPage::OnItemRemoved(uint32_t item) {
    if (const auto it = std::find(m_priceRequests.begin(), m_priceRequests.end(), item);
        it != m_priceRequests.end()) {
        *it = m_priceRequests.back();
        m_priceRequests.pop_back();
    }
    // The check for 0 keeps an empty id from matching an empty quote id. After it, the loss of the
    // quoted item means a completed sale if one was issued, and otherwise the end of the quote.
    if (!item || item != m_quoteItemId)
        return;
    if (m_state == VnTradeState::TransactionIssued)
        Done();
    else if (Quoting())
        GoIdle();
}

// The same stack change means different things by state: a button update when idle, a lost quote
// while quoting, a completed sale once issued.
void CVnTradeSellPage::OnItemChanged(uint32_t item) {
    switch (m_state) {
    case VnTradeState::Idle:
        if (item && item == m_selectedItemId)
            Enable(TS_BTN_QUOTE, HoldsBatch(item));
        return;
    case VnTradeState::RequestingQuote:
    case VnTradeState::HaveQuote:
        if (item == m_quoteItemId && !HoldsBatch(item))
            GoIdle();
        return;
    // Falling below a batch is the proof of sale here. A stack of 25 sold by tens goes to 15 and
    // still holds a batch, so that sale waits for the vendor's success message instead.
    case VnTradeState::TransactionIssued:
        if (item == m_quoteItemId && !HoldsBatch(item))
            Done();
        return;
    default:
        return;
    }
}

bool CVnTradeSellPage::OnMessage(uint32_t msgId, const void* arg, void*) {
    const auto* words = static_cast<const uint32_t*>(arg);
    switch (msgId) {
    case VN_PAGE_MSG_TAB_SWITCHED:
        GoIdle();
        return true;
    // Answer to the price requests: two parallel arrays, with the item id in first[i] and its
    // price in second[i]. Ids without an entry are skipped, as the item may have gone since the
    // request.
    case UI_MSG_CHAR_INT_LIST_PAIR: {
        const auto* list = static_cast<const CharCliIntListPairEvent*>(arg);
        if (!list || list->value != CHAR_TRANSACTION_TRADE_SELL || !list->first || !list->second)
            return true;
        for (uint32_t i = 0; i < list->count; ++i)
            if (const uint32_t entry = EntryOf(list->first[i]))
                FrameSendMsg(entry, VN_TRADE_ITEM_MSG_PRICE, Value(list->second[i]), nullptr);
        return true;
    }
    // The quote arrives as item id, then price. It counts just while one is awaited and for the
    // item asked about, so a late answer for an earlier selection changes nothing.
    case UI_MSG_CHAR_TRADER_VALUE: {
        if (!words || m_state != VnTradeState::RequestingQuote || words[0] != m_quoteItemId)
            return true;
        m_state = VnTradeState::HaveQuote;
        m_quotedPrice = words[1];
        ShowQuote(EntryOf(m_quoteItemId), m_batchSize, TS_DETAIL, TS_BTN_QUOTE, TS_HELP_QUOTE);
        Enable(TS_BTN_SELL, true);
        return true;
    }
    // Success. The price paid becomes the entry's shown price, and this has to happen before Done,
    // which drops the quote that the id and price come from.
    case UI_MSG_CHAR_VENDOR_CLOSE:
        if (words && words[0] == CHAR_TRANSACTION_TRADE_SELL &&
            m_state == VnTradeState::TransactionIssued) {
            if (const uint32_t entry = EntryOf(m_quoteItemId))
                FrameSendMsg(entry, VN_TRADE_ITEM_MSG_PRICE, Value(m_quotedPrice), nullptr);
            Done();
        }
        return true;
    // A refusal may answer either the quote request or the sale; words[1] selects the error text.
    // In other states it belongs to nothing pending and is ignored.
    case UI_MSG_CHAR_VENDOR_RESULT:
        if (words && words[0] == CHAR_TRANSACTION_TRADE_SELL &&
            (m_state == VnTradeState::RequestingQuote ||
             m_state == VnTradeState::TransactionIssued)) {
            ShowError(VnTransactionErrorText(CHAR_TRANSACTION_TRADE_SELL, words[1]));
            GoIdle();
        }
        return true;
    // This event carries the item id in its second word, whereas ITEM_EVENT_ITEM_CHANGED below
    // carries it in the first.
    case ITEM_EVENT_UNPLACED:
        if (words)
            OnItemRemoved(words[1]);
        return false;
    case ITEM_EVENT_ITEM_CHANGED:
        if (words)
            OnItemChanged(words[0]);
        return false;
    default:
        return false;
    }
}

void CVnTradeSellPage::OnChildNotify(const FrameNotifyMsg* msg) {
    switch (msg->childCode) {
    case TS_BTN_EXIT:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return;
    case TS_BTN_QUOTE:
        if (msg->notifyId != CTL_BTN_NOTIFY_CLICK || m_state != VnTradeState::Idle ||
            !HoldsBatch(m_selectedItemId))
            return;
        // The request names the item alone. The batch size is not sent; the page uses it for its
        // own checks and display.
        CharCliSendTraderTransaction(CHAR_TRANSACTION_TRADE_SELL, false, 0, 1, &m_selectedItemId, 0,
                                     0, nullptr);
        Enable(TS_BTN_QUOTE, false);
        m_state = VnTradeState::RequestingQuote;
        // From here on the quote follows its own copy of the id, which later answers and item
        // events are compared with.
        m_quoteItemId = m_selectedItemId;
        return;
    case TS_BTN_SELL:
        if (msg->notifyId != CTL_BTN_NOTIFY_CLICK || m_state != VnTradeState::HaveQuote)
            return;
        // Sells the quoted item at the quoted price, not whatever is selected now. The state
        // changes right after the send, so a second click fails the HaveQuote check.
        CharCliSendTransaction(CHAR_TRANSACTION_TRADE_SELL, 0, 1, &m_quoteItemId, nullptr,
                               m_quotedPrice, 0, nullptr, nullptr);
        m_state = VnTradeState::TransactionIssued;
        Enable(TS_BTN_SELL, false);
        return;
    case TS_INVENTORY:
        // The two notifications use param1 differently: an added item passes its id as the value,
        // a selection passes a pointer to the id, or null when nothing is selected.
        if (msg->notifyId == VN_INVENTORY_NOTIFY_ADDED) {
            RegisterEntry(uint32_t(msg->param1));
        } else if (msg->notifyId == VN_INVENTORY_NOTIFY_SELECTION) {
            const auto* item = reinterpret_cast<const uint32_t*>(msg->param1);
            m_selectedItemId = item ? *item : 0;
            // A new selection abandons a quote but must not disturb an issued sale; it is just
            // remembered, and Done later sets the quote button for it. During creation OnCreate
            // calls GoIdle itself.
            if (m_state != VnTradeState::TransactionIssued &&
                m_state != VnTradeState::Uninitialized)
                GoIdle();
        }
        return;
    default:
        return;
    }
}

} // namespace

// Returns true to hide an item. An unknown id or an unknown category hides too, so nothing is
// offered by default.
bool VnTradeSellFilter(uint32_t item, uint32_t category) {
    const ItemCliData* data = ItemCliGetData(item);
    if (!data)
        return true;
    const uint32_t flags = data->flags;
    bool shown = false;
    switch (category) {
    // The component value is read as signed: negative values pass, and so do those from 2 up
    // except 14. Thus 5 is shown while 1 and 14 are hidden, as is an item whose value stays 0.
    case 10: {
        uint32_t components = 0;
        ItemCliGetItemComponents(item, &components);
        const auto c = int32_t(components);
        shown = data->type == 10 && !(flags & ITEM_FLAG_0x100) && (c < 0 || (c >= 2 && c != 14));
        break;
    }
    // Category 11 and category 258 below split the items of type 11 by flag 0x20, so no item falls
    // under both.
    case 11:
        shown = data->type == 11 && !(flags & ITEM_FLAG_0x100) && (flags & ITEM_FLAG_0x20);
        break;
    case 14:
    case 31:
        shown = data->type == category;
        break;
    // Unlike the smaller categories, 257 and 258 are not item types themselves; they select from
    // types 8 and 11 by further conditions.
    case 257:
        shown = data->type == 8 && ItemCliGetComponentTargetType(item) == 0 &&
                !(flags & ITEM_FLAG_0x800000);
        break;
    case 258:
        shown = data->type == 11 && !(flags & (ITEM_FLAG_0x100 | ITEM_FLAG_0x20)) &&
                (flags & ITEM_FLAG_0x20000);
        break;
    default:
        break;
    }
    return !shown;
}

// Handles what is particular to sell entries and leaves the rest to the general item procedure.
uint32_t VnTradeSellItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        CreateTradeSellItem(hdr, static_cast<const FrameCreateMsg*>(arg));
        return 0;
    case VN_TRADE_ITEM_MSG_PRICE:
        VnTradeItemSetPrice(hdr->frameId, arg);
        return 0;
    case VN_TRADE_ITEM_MSG_BATCH:
        if (CVnTradeSellItem* entry = SellItem(hdr)) {
            // The batch size travels in the pointer argument itself. Tooltip and count both depend
            // on it, so both are redone; the form does not, hence the partial refresh.
            entry->m_batchSize = uint32_t(reinterpret_cast<uintptr_t>(arg));
            entry->SetTooltip();
            entry->Refresh(false);
        }
        return 0;
    default:
        return VnItemProc(hdr, arg, out);
    }
}

uint32_t VnTradeSellProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnTradeSellPage>(hdr, arg, out);
}
