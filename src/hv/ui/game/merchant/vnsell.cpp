// The sell page: the player's inventory panel, a detail entry with the quantity and the sale
// price, and the Sell button. A merchant pays the item's value per item; items that look
// valuable (equipped, customized, in a set or marked) are sold only after a confirmation that
// always belongs to the selected item.
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/marketplace/marpconfirmremoval.h"
#include "hv/ui/game/merchant/vnconst.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

// Two separate bits, 0x20000 and 0x10; either one in the item's data flags is enough to make
// SellOrAsk ask.
constexpr uint32_t ITEM_FLAGS_ASK = 0x20010;
constexpr uint32_t WIRE_QUANTITY_MAX = 255; // a quantity goes out as one byte
constexpr uint32_t CONFIRM_STYLES = 0x254000;
constexpr uint32_t NOTIFY_CONFIRMED = 11;

enum : uint32_t {
    SELL_BTN_EXIT = 0,
    SELL_BTN_SELL = 1,
    SELL_DETAIL = 2,
    SELL_INVENTORY = 3,
    SELL_HELP = 4,
    SELL_DIALOG = 5,
    SELL_CONFIRM = 6,
};
// Children of one entry. The detail entry gets the quantity field and a list entry the stack text,
// so code that looks either up has to allow for its absence.
enum : uint32_t {
    SELL_ITEM_GOLD = 4,
    SELL_ITEM_STACK = 5,
    SELL_ITEM_QUANTITY = 6,
};
enum : uint32_t {
    TEXT_YES = 25,
    TEXT_NO = 26,
    SELL_TEXT_EXIT = 967,
    SELL_TEXT_QUANTITY = 1044,
    TEXT_SELL = 1045,
    SELL_TEXT_HELP = 1046,
    SELL_TEXT_CONFIRM = 36303,
};

// The unit price that can be paid out in 32 bits; 0 when there is none.
uint32_t SellPrice(uint32_t item) {
    // A price above UINT32_MAX is turned into 0, the same as no price, so UpdateButton and Sell
    // need a single test for an item that cannot be sold.
    uint64_t unit = 0;
    return VnSellUnitPrice(item, &unit) && unit <= UINT32_MAX ? uint32_t(unit) : 0;
}

// Multiplies in 64 bits so that the product cannot wrap: 3,000,000,000 x 2 does not fit 32 bits
// and gives 0, which Sell refuses, rather than a small wrong price.
uint32_t SellTotal(uint32_t unit, uint32_t quantity) {
    const uint64_t total = uint64_t(unit) * quantity;
    return total > UINT32_MAX ? 0 : uint32_t(total);
}

// Serves both as the page's detail entry and as an entry in the inventory's lists; IsDetail tells
// the two apart.
class CVnSellItem : public CVnItem {
public:
    void Refresh(bool full) override;
    void ShowPrice(uint32_t quantity) const;
};

// The quantity comes from the caller because a list entry has no field to read: Refresh passes the
// stack or the chosen part, VnSellItemProc the value carried by the change notification.
void CVnSellItem::ShowPrice(uint32_t quantity) const {
    if (const uint32_t gold = FrameGetChild(m_frameId, SELL_ITEM_GOLD))
        FrameSendMsg(gold, GOLD_MSG_SET, Value(SellTotal(SellPrice(m_itemId), quantity)), nullptr);
}

void CVnSellItem::Refresh(bool full) {
    CVnItem::Refresh(full);
    const uint32_t stack = ItemCliGetQuantity(m_itemId);
    uint32_t chosen = stack;
    if (IsDetail()) {
        if (const uint32_t quantity = FrameGetChild(m_frameId, SELL_ITEM_QUANTITY)) {
            // The maximum goes first because the field cuts values down to it: going from a stack
            // of 5 to one of 20 in the other order would leave 5 chosen.
            FrameSendMsg(quantity, VN_QUANTITY_MSG_SET_MAX, Value(stack), nullptr);
            // When full is false the player's choice is left alone, so a mere update does not undo
            // a 5 chosen out of 20.
            if (full)
                VnQuantitySetValue(quantity, stack); // a new stack is offered whole
            FrameShow(quantity, stack > 1);
            // Read back from the field, since a choice kept from before can be smaller than the
            // stack and the price has to match it.
            chosen = VnQuantityGetValue(quantity);
        }
    } else if (const uint32_t text = FrameGetChild(m_frameId, SELL_ITEM_STACK)) {
        FrameShow(text, stack > 1);
        if (stack > 1)
            CtlTextSetText(text, TextEncodeParams(SELL_TEXT_QUANTITY, TEXT_PARAM_NUM1, stack, 0u));
    }
    // A list entry is priced for its whole stack, 20 x 7 = 140, the detail entry for the chosen
    // part, 5 x 7 = 35.
    ShowPrice(chosen);
}

// Creates the object first, then the child frames, then runs OnCreate, so that a Refresh from
// there on finds the children it looks up by code.
void CreateSellItem(const FrameMsgHdr* hdr, const FrameCreateMsg* msg) {
    ASSERTMSG(hdr->param, "hdr.param");
    // The frame's slot must still be empty, or the pointer to an object already stored there would
    // be overwritten.
    ASSERTMSG(!*hdr->param, "!*hdr.param");
    // The slot holds a CVnItem pointer, hence the cast to the base before it becomes an integer;
    // VnSellItemProc casts back down from what VnItemGet returns.
    auto* entry = new (MemNew(sizeof(CVnSellItem))) CVnSellItem;
    *hdr->param = reinterpret_cast<uintptr_t>(static_cast<CVnItem*>(entry));
    entry->m_frameId = hdr->frameId;
    const bool detail = entry->IsDetail();
    FrameCreate(hdr->frameId, 0, SELL_ITEM_GOLD, VnGetGameProcs().gold, 0, u"Gold");
    if (detail) {
        FrameCreate(hdr->frameId, 0, SELL_ITEM_QUANTITY, VnQuantityProc, 0, u"QuantityEdit");
    } else if (const uint32_t text = FrameCreate(hdr->frameId, CTLTEXT_STYLE_VCENTER,
                                                 SELL_ITEM_STACK, CtlTextProc, 0, u"TxtQuantity")) {
        FrameSendMsg(text, CTLTEXT_MSG_SET_FLAGS, Value(TEXT_FORMAT_NUMBERS), nullptr);
    }
    entry->OnCreate(msg->createParam);
    FrameApplyForm(hdr->frameId, detail ? u"VnSell-Item-Detail" : u"VnSell-Item");
}

// A selection in the inventory fills the detail entry. A press runs through OnSellPressed and
// SellOrAsk, with Confirm in between for some items, and ends in Sell, the one place that sends.
// Time can pass while a question is open, so the marketplace callback and Sell both check the
// state again.
class CVnSellPage : public CVnPage {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;

protected:
    void UpdateButton() override {
        // Tests the price of one item, not of the chosen quantity; a total too large for 32 bits
        // is caught later, in Sell.
        Enable(SELL_BTN_SELL, !Issued() && m_selectedItemId && SellPrice(m_selectedItemId));
    }

private:
    void OnSelection(const uint32_t* item);
    void OnSellPressed();
    void SellOrAsk();
    void Confirm();
    void Sell();
    void CloseConfirmation() const {
        if (const uint32_t dialog = Child(SELL_CONFIRM))
            FrameDestroy(dialog);
    }

    // 0 means nothing is selected. Sell takes the item from here and not from the box, so a change
    // has to go through OnSelection, which closes the box.
    uint32_t m_selectedItemId = 0;
};

void CVnSellPage::OnCreate(const FrameCreateMsg* msg) {
    const auto* service = reinterpret_cast<const VnTabDesc*>(msg->createParam);
    ASSERTMSG(service, "msg.createParam");
    ASSERTMSG(service->kind == CHAR_TRANSACTION_SELL, "service.service == CHAR_TRANSACTION_SELL");
    // What the shared page code needs to know about this page: its service, the child code of the
    // refusal dialog, the button and the sound of a completed sale.
    m_service = CHAR_TRANSACTION_SELL;
    m_dialogCode = SELL_DIALOG;
    m_button = SELL_BTN_SELL;
    m_sound = VN_SOUND_SOLD;
    RegisterAnswers();
    const uintptr_t help[1] = {reinterpret_cast<uintptr_t>(TextEncode(SELL_TEXT_HELP))};
    FrameCreate(m_frameId, 0x40000, SELL_HELP, CtlTextProc, reinterpret_cast<uintptr_t>(help),
                u"TxtHelp");
    // The create parameter points at a local, so the entry has to read it during creation; the
    // same holds for the help text and the inventory parameter.
    const uint32_t none = 0;
    FrameCreate(m_frameId, 0x1001, SELL_DETAIL, VnSellItemProc, reinterpret_cast<uintptr_t>(&none),
                u"ItemDetail");
    FrameCreate(m_frameId, 0x20002, SELL_BTN_SELL, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_SELL)), u"BtnSell");
    FrameCreate(m_frameId, 0x20000, SELL_BTN_EXIT, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(SELL_TEXT_EXIT)), u"BtnExit");
    // An opened page already has the first item selected, so the detail entry and the button are
    // created before the panel, ready for OnSelection.
    const VnInventoryCreateParam inventory = {0, nullptr, 0, VnSellItemProc};
    FrameCreate(m_frameId, 0, SELL_INVENTORY, VnPlayerInventoryProc,
                reinterpret_cast<uintptr_t>(&inventory), u"PlayerInventory");
    FrameApplyForm(m_frameId, u"VnSell");
}

// A null pointer and an item of 0 both mean that nothing is selected.
void CVnSellPage::OnSelection(const uint32_t* item) {
    // Comes before the selection changes: a box left open would name the old item, while a yes
    // would sell the new one.
    CloseConfirmation();
    const uint32_t detail = Child(SELL_DETAIL);
    if (item && *item) {
        m_selectedItemId = *item;
        if (detail) {
            FrameShow(detail, 1);
            FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, item, nullptr);
        }
    } else {
        if (detail) {
            FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, nullptr, nullptr);
            FrameShow(detail, 0);
        }
        m_selectedItemId = 0;
    }
    UpdateButton();
}

void CVnSellPage::OnSellPressed() {
    const uint32_t item = m_selectedItemId;
    if (!item || Issued())
        return;
    // Selling takes a listed item off the marketplace: asked first, then the page's own rules.
    MarpConfirmThen(m_frameId, MARP_OPENER_CHILD, {item, 0, MARP_REASON_SELL}, [this, item] {
        // The item was captured at the press. If the selection has moved or a request has gone out
        // since, the answer no longer applies and nothing is sold.
        if (item == m_selectedItemId && !Issued())
            SellOrAsk();
    });
}

void CVnSellPage::SellOrAsk() {
    const uint32_t item = m_selectedItemId;
    const ItemCliData* data = ItemCliGetData(item);
    // ITEM_EQUIP_SLOTS as the slot means the item is not equipped. The data pointer may be null,
    // and then the flags give no reason to ask.
    if (ItemCliIsCustomized(item) || ItemCliGetEquipSlot(item) != ITEM_EQUIP_SLOTS ||
        ItemCliGetSetMask(item) || (data && (data->flags & ITEM_FLAGS_ASK))) {
        Confirm();
        return;
    }
    Sell();
}

void CVnSellPage::Confirm() {
    // Frees the child code, so a second press replaces the question instead of adding another.
    CloseConfirmation();
    const char16_t* name = ItemCliGetItemName(m_selectedItemId, 255, 0);
    const std::u16string text =
        TextEncodeParams(SELL_TEXT_CONFIRM, TEXT_PARAM_CODED1, name ? name : u"", 0u);
    // The box receives the address of this pointer, and both it and the text end with this
    // function, so they are usable only while it runs.
    const char16_t* body = text.c_str();
    const uint32_t box = FrameCreate(m_frameId, CONFIRM_STYLES, SELL_CONFIRM, UiCtlMsgDlgProc,
                                     reinterpret_cast<uintptr_t>(&body), nullptr);
    if (!box || !FrameIsValid(box))
        return;
    FrameAddClass(box, UiCtlDlgProc, 0);
    // Checked once more after the class is added, so that the captions are not sent to a box that
    // has gone.
    if (!FrameIsValid(box))
        return;
    FrameSendMsg(box, DLG_MSG_SET_BTN6_TEXT, TextEncode(TEXT_YES), nullptr);
    FrameSendMsg(box, DLG_MSG_SET_BTN4_TEXT, TextEncode(TEXT_NO), nullptr);
}

void CVnSellPage::Sell() {
    const uint32_t item = m_selectedItemId;
    const uint32_t detail = Child(SELL_DETAIL);
    // A yes can arrive long after the press, so the selection, the detail entry and the pending
    // request are all tested again.
    if (!item || !detail || Issued())
        return;
    uint32_t quantity = 0;
    FrameSendMsg(detail, VN_ITEM_MSG_GET_QUANTITY, nullptr, &quantity);
    const uint32_t stack = ItemCliGetQuantity(item);
    const uint32_t gold = SellTotal(SellPrice(item), quantity);
    // Only a part of a stack must fit the byte: of 300 items, 280 are refused but all 300 can go.
    // A gold of 0 stands for no price and for overflow alike.
    if (!quantity || !gold || (quantity != stack && quantity > WIRE_QUANTITY_MAX)) {
        LogMsgA(2, "Sell page: item %u x %u cannot be sold; nothing sent", item, quantity);
        return;
    }
    // The player gives one item and no gold, and receives gold but no items, hence the zeros and
    // nulls.
    CharCliSendTransaction(CHAR_TRANSACTION_SELL, 0, 1, &item, &quantity, gold, 0, nullptr,
                           nullptr);
    // Reached only after a send, so a refused quantity leaves the page ready for another try.
    Issue();
}

void CVnSellPage::OnChildNotify(const FrameNotifyMsg* msg) {
    switch (msg->childCode) {
    case SELL_BTN_EXIT:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return;
    case SELL_BTN_SELL:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            OnSellPressed();
        return;
    case SELL_INVENTORY:
        // For a selection param1 is a pointer to the item, for an activation the item itself.
        // Activating counts only for the item already selected and goes through the button's
        // click.
        if (msg->notifyId == VN_INVENTORY_NOTIFY_SELECTION)
            OnSelection(reinterpret_cast<const uint32_t*>(msg->param1));
        else if (msg->notifyId == VN_INVENTORY_NOTIFY_ACTIVATE &&
                 uint32_t(msg->param1) == m_selectedItemId)
            if (const uint32_t sell = Child(SELL_BTN_SELL))
                FrameSendMsg(sell, CTL_BTN_MSG_CLICK, nullptr, nullptr);
        return;
    case SELL_CONFIRM:
        // Goes to Sell directly, because SellOrAsk would find the same reason and ask again.
        if (msg->notifyId == NOTIFY_CONFIRMED)
            Sell();
        return;
    default:
        return;
    }
}

} // namespace

uint32_t VnSellItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        CreateSellItem(hdr, static_cast<const FrameCreateMsg*>(arg));
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
        auto* entry = static_cast<CVnSellItem*>(VnItemGet(hdr));
        // The price follows the field as it changes, and the notification still goes on to
        // VnItemProc.
        if (entry && msg->childCode == SELL_ITEM_QUANTITY &&
            msg->notifyId == VN_QUANTITY_NOTIFY_CHANGED)
            entry->ShowPrice(uint32_t(msg->param1));
        return VnItemProc(hdr, arg, out);
    }
    case VN_ITEM_MSG_GET_QUANTITY: {
        ASSERTMSG(out, "quantity");
        const uint32_t quantity = FrameGetChild(hdr->frameId, SELL_ITEM_QUANTITY);
        // Only the detail entry can answer this message; a list entry has no quantity field and
        // would stop here.
        ASSERTMSG(quantity, "quantFrame");
        *static_cast<uint32_t*>(out) = VnQuantityGetValue(quantity);
        return 0;
    }
    default:
        return VnItemProc(hdr, arg, out);
    }
}

uint32_t VnSellProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnSellPage>(hdr, arg, out);
}
