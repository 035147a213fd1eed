// The buy page: the merchant's items priced at twice their value times the merchant's factor,
// a detail entry with the quantity and the price, and the Buy button. A price that cannot be
// one (a factor that is not finite or negative, a product past 64 bits) makes the item not
// for sale; totals are 64-bit and one above 32 bits is never affordable.
#include <cmath>

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/rtlmath.h"
#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/merchant/vnconst.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

constexpr float EXACT_ROUNDING_LIMIT = 4194303.0f; // the runtime's rounding is exact up to here
// As a double this literal rounds up to 2^64, the first value that no longer fits in 64 bits,
// which is why RoundPrice refuses with >= and not with >.
constexpr double PRICE_LIMIT = 18446744073709551615.0;

enum : uint32_t {
    BUY_BTN_BUY = 0,
    BUY_BTN_EXIT = 1,
    BUY_LIST = 2,
    BUY_GOLD_INV = 3,
    BUY_DETAIL = 4,
    BUY_HELP = 5,
    BUY_GOLD_TEXT = 6,
    BUY_DIALOG = 7,
};
enum : uint32_t {
    BUY_ITEM_GOLD = 4,
    BUY_ITEM_QUANTITY = 5,
};
enum : uint32_t {
    TEXT_BUY = 964,
    BUY_TEXT_HELP = 965,
    BUY_TEXT_EXIT = 967,
    TEXT_GOLD = 1043,
};

// Rounds to a whole price with halves going to the even neighbour (2.5 gives 2, 3.5 gives 4) and
// writes *unit only when it returns true. A negative zero is not below zero, so it passes and
// becomes the price 0.
bool RoundPrice(float product, uint64_t* unit) {
    if (!std::isfinite(product) || product < 0)
        return false;
    if (product <= EXACT_ROUNDING_LIMIT) {
        *unit = MathRoundToUnsigned(product);
        return true;
    }
    // A double holds every float exactly, so nothing is lost by widening here. The range test must
    // stay ahead of the cast, because converting 2^64 or more to uint64_t is undefined; a product
    // of 2e19 ends here.
    const double rounded = std::nearbyint(double(product));
    if (rounded >= PRICE_LIMIT)
        return false;
    *unit = uint64_t(rounded);
    return true;
}

// The gold amount a unit price times a quantity makes; false past 32 bits.
bool Total(uint64_t unit, uint32_t quantity, uint32_t* total) {
    // With both operands below 2^32 the 64-bit product cannot overflow, so this test has to
    // precede the multiplication. A unit of 6000000000 fails here, 3000000000 x 2 fails at the
    // next test, and *total stays untouched in both cases.
    if (unit > UINT32_MAX)
        return false;
    const uint64_t product = unit * quantity;
    if (product > UINT32_MAX)
        return false;
    *total = uint32_t(product);
    return true;
}

// One priced item, used both as a list entry and as the detail. Both have the gold child, but the
// quantity child is created for the detail alone, so Quantity() can return 0. An item does not
// store the factor; it asks for it at every pricing.
class CVnBuyItem : public CVnItem {
public:
    void Refresh(bool full) override;
    uint32_t UpdateQuantityLimit(bool reset);
    void UpdatePrice(bool force, uint32_t quantity);
    // The affordability last reported to the page. UpdatePrice compares with it, so that without
    // force the page hears of changes and not of every recalculation.
    uint32_t m_affordable = 0;

private:
    float Factor() const;
    uint32_t Quantity() const { return FrameGetChild(m_frameId, BUY_ITEM_QUANTITY); }
};

// The address of the local travels in the notification and the page writes m_priceFactor through
// it, directly for the detail and by way of the list for an entry. The answer therefore has to
// arrive before FrameNotify returns.
float CVnBuyItem::Factor() const {
    float factor = 1.0f; // an entry outside a buy page prices with factor 1
    FrameNotify(m_frameId, VN_ITEM_NOTIFY_PRICE_FACTOR, reinterpret_cast<uintptr_t>(&factor), 0);
    return factor;
}

// Limits the quantity control and returns the quantity to price. The limit is gold divided by the
// unit price, at least 1, then cut to the cap: at 100 each, 350 gold gives 3 and 99 gold gives 1.
// A free item skips the division by zero and gets the cap; an item without a price gets 1.
uint32_t CVnBuyItem::UpdateQuantityLimit(bool reset) {
    uint64_t unit = 0;
    uint32_t limit = 1;
    if (VnBuyUnitPrice(m_itemId, Factor(), &unit))
        limit = unit ? uint32_t(std::max<uint64_t>(1, ItemCliGetGold() / unit)) : UINT32_MAX;
    const ItemCliData* data = ItemCliGetData(m_itemId);
    limit =
        std::min(limit, data && (data->flags & ITEM_FLAG_STACKABLE) ? CAP_STACKABLE : CAP_SINGLE);
    const uint32_t quantity = Quantity();
    if (!quantity)
        return 1;
    // The maximum is sent before the value is read back, so the caller prices the quantity that
    // stands under the new limit. With a limit of 1 there is nothing to choose and the control is
    // hidden.
    FrameSendMsg(quantity, VN_QUANTITY_MSG_SET_MAX, Value(limit), nullptr);
    FrameShow(quantity, limit > 1);
    if (reset) {
        VnQuantitySetValue(quantity, 1);
        return 1;
    }
    return VnQuantityGetValue(quantity);
}

// Shows the total for the quantity and lets the detail report whether the gold covers it. If
// either pricing step refuses, total is still 0 and the gold display is hidden. With force the
// report goes out even when the answer is the same as before.
void CVnBuyItem::UpdatePrice(bool force, uint32_t quantity) {
    uint64_t unit = 0;
    uint32_t total = 0;
    const bool priced = VnBuyUnitPrice(m_itemId, Factor(), &unit) && Total(unit, quantity, &total);
    if (!priced && m_itemId)
        LOGMSGONCEA(2, "Buy page: item %u has no price that can be paid; not for sale", m_itemId);
    if (IsDetail()) {
        const uint32_t affordable = priced && ItemCliGetGold() >= total;
        if (force || affordable != m_affordable) {
            m_affordable = affordable;
            FrameNotify(m_frameId, VN_ITEM_NOTIFY_AFFORDABLE, affordable, 0);
        }
    }
    if (const uint32_t gold = FrameGetChild(m_frameId, BUY_ITEM_GOLD)) {
        FrameShow(gold, priced);
        FrameSendMsg(gold, GOLD_MSG_SET, Value(total), nullptr);
    }
}

// A full refresh puts the quantity back to 1 and forces the report; a partial one keeps the
// player's quantity. The limit comes before the price because its result is the quantity to price.
void CVnBuyItem::Refresh(bool full) {
    CVnItem::Refresh(full);
    const uint32_t quantity = IsDetail() ? UpdateQuantityLimit(full) : 1;
    UpdatePrice(full, quantity);
}

// The downcast holds because CreateBuyItem stores a CVnBuyItem, as a CVnItem pointer, in the
// frame's param. Use it just for frames that run VnBuyItemProc.
CVnBuyItem* BuyItem(const FrameMsgHdr* hdr) {
    return static_cast<CVnBuyItem*>(VnItemGet(hdr));
}

void CreateBuyItem(const FrameMsgHdr* hdr, const FrameCreateMsg* msg) {
    ASSERTMSG(hdr->param, "hdr.param");
    ASSERTMSG(!*hdr->param, "!*hdr.param");
    auto* entry = new (MemNew(sizeof(CVnBuyItem))) CVnBuyItem;
    *hdr->param = reinterpret_cast<uintptr_t>(static_cast<CVnItem*>(entry));
    entry->m_frameId = hdr->frameId;
    const bool detail = entry->IsDetail();
    // The children are made before OnCreate receives the item, because the pricing code looks them
    // up by code and silently skips one that does not exist yet.
    FrameCreate(hdr->frameId, 0x20000, BUY_ITEM_GOLD, VnGetGameProcs().gold, 0, u"Gold");
    if (detail)
        FrameCreate(hdr->frameId, FRAME_STYLE_HIDDEN, BUY_ITEM_QUANTITY, VnQuantityProc, 0,
                    u"QuantityEdit");
    entry->OnCreate(msg->createParam);
    FrameApplyForm(hdr->frameId, detail ? u"VnBuy-Item-Detail" : u"VnBuy-Item");
    // List entries register too, but VnBuyItemProc acts on the event for a detail that holds an
    // item.
    FrameRegisterMsg(hdr->frameId, ITEM_EVENT_GOLD);
}

// Items do their own pricing; the page supplies the factor and collects the result. A selection
// copies the item into the detail, the detail reports whether it is affordable, the report drives
// the Buy button, and a click leads to Purchase().
class CVnBuyPage : public CVnPage {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;

    float m_priceFactor = 1.0f;

protected:
    void UpdateButton() override;

private:
    void OnList(const FrameNotifyMsg* msg);
    void Purchase();
    uint32_t m_detailAffordable = 0;
};

// createParam must point to a buy description, which the assertions enforce. The factor is copied
// and the item ids are read during this call.
void CVnBuyPage::OnCreate(const FrameCreateMsg* msg) {
    const auto* service = reinterpret_cast<const VnTabDesc*>(msg->createParam);
    ASSERTMSG(service, "msg.createParam");
    ASSERTMSG(service->kind == CHAR_TRANSACTION_BUY, "service.service == CHAR_TRANSACTION_BUY");
    m_service = CHAR_TRANSACTION_BUY;
    m_dialogCode = BUY_DIALOG;
    m_button = BUY_BTN_BUY;
    m_sound = VN_SOUND_BOUGHT;
    m_priceFactor = service->scale;
    RegisterAnswers();
    const uintptr_t help[1] = {reinterpret_cast<uintptr_t>(TextEncode(BUY_TEXT_HELP))};
    FrameCreate(m_frameId, 0x40000, BUY_HELP, CtlTextProc, reinterpret_cast<uintptr_t>(help),
                u"TxtHelp");
    FrameCreate(m_frameId, 0xC000, BUY_GOLD_INV, VnGetGameProcs().gold, 0, u"GoldInv");
    const uintptr_t goldText[1] = {reinterpret_cast<uintptr_t>(TextEncode(TEXT_GOLD))};
    if (const uint32_t text =
            FrameCreate(m_frameId, CTLTEXT_STYLE_RIGHT | CTLTEXT_STYLE_VCENTER, BUY_GOLD_TEXT,
                        CtlTextProc, reinterpret_cast<uintptr_t>(goldText), u"TxtGold"))
        CtlTextSetColor(text, &GOLD_TEXT_COLOR);
    const CtlViewPageDesc listPage = {0x18000, CtlFrameListSelectProc, 0};
    const uint32_t list = FrameCreate(m_frameId, 0x20000, BUY_LIST, UiCtlViewProc,
                                      reinterpret_cast<uintptr_t>(&listPage), u"ListItems");
    if (list)
        FrameAddClass(list, UiCtlFrameArtProc, 0);
    // The detail starts with item id 0, an empty item, until the list reports a selection.
    const uint32_t none = 0;
    FrameCreate(m_frameId, 0x1001, BUY_DETAIL, VnBuyItemProc, reinterpret_cast<uintptr_t>(&none),
                u"Detail");
    FrameCreate(m_frameId, 0x20002, BUY_BTN_BUY, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_BUY)), u"BtnBuy");
    FrameCreate(m_frameId, 0x20000, BUY_BTN_EXIT, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(BUY_TEXT_EXIT)), u"BtnExit");
    // Items are added last: the list selects an entry by itself, and handling that needs the
    // detail, the button and m_priceFactor in place.
    for (uint32_t i = 0; list && service->words && i < service->count; ++i) {
        const uint32_t item = service->words[i];
        CtlFrameListAddItem(list, 0, item, VnBuyItemProc, reinterpret_cast<uintptr_t>(&item));
    }
    FrameApplyForm(m_frameId, u"VnBuy");
}

// Must run again whenever one of its inputs changes: the pending request, the detail's report, its
// visibility or its item.
void CVnBuyPage::UpdateButton() {
    const uint32_t detail = Child(BUY_DETAIL);
    Enable(BUY_BTN_BUY, !Issued() && m_detailAffordable && detail && FrameIsShown(detail) &&
                            VnItemGetItemId(detail));
}

// Checks the item and the pending request itself, since a click notification can reach it without
// the button's state being asked. The price comes from the same functions as the display, so a
// unit of 200 and a quantity of 3 send 600 gold.
void CVnBuyPage::Purchase() {
    const uint32_t detail = Child(BUY_DETAIL);
    const uint32_t item = detail ? VnItemGetItemId(detail) : 0;
    if (!item || Issued())
        return;
    uint32_t quantity = 1;
    // VnBuyItemProc asserts that the detail holds an item when it gets this message, so the item
    // test above has to come first.
    FrameSendMsg(detail, VN_ITEM_MSG_GET_QUANTITY, nullptr, &quantity);
    uint64_t unit = 0;
    uint32_t gold = 0;
    if (!VnBuyUnitPrice(item, m_priceFactor, &unit) || !Total(unit, quantity, &gold)) {
        LogMsgA(2, "Buy page: item %u x %u cannot be paid; nothing sent", item, quantity);
        return;
    }
    CharCliSendTransaction(CHAR_TRANSACTION_BUY, gold, 0, nullptr, nullptr, 0, 1, &item, &quantity);
    Issue();
}

void CVnBuyPage::OnList(const FrameNotifyMsg* msg) {
    switch (msg->notifyId) {
    case CTL_FRAMELIST_NOTIFY_ITEM: {
        const auto* inner = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
        if (!inner)
            return;
        // A double click is turned into a click on Buy, so it reaches Purchase() by the same path
        // as a press.
        if (inner->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK) {
            if (const uint32_t buy = Child(BUY_BTN_BUY))
                FrameSendMsg(buy, CTL_BTN_MSG_CLICK, nullptr, nullptr);
        } else if (inner->notifyId == VN_ITEM_NOTIFY_PRICE_FACTOR && inner->param1) {
            *reinterpret_cast<float*>(inner->param1) = m_priceFactor;
        }
        return;
    }
    case CTL_FRAMELIST_NOTIFY_DESELECTED:
        if (const uint32_t detail = Child(BUY_DETAIL)) {
            FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, nullptr, nullptr);
            FrameShow(detail, false);
        }
        m_detailAffordable = 0;
        Enable(BUY_BTN_BUY, false);
        return;
    case CTL_FRAMELIST_NOTIFY_SELECTED: {
        const uint32_t entry = CtlFrameListGetItemFrameId(msg->frameId, uint32_t(msg->param1));
        const uint32_t detail = Child(BUY_DETAIL);
        if (!entry || !detail)
            return;
        const uint32_t item = VnItemGetItemInfo(entry);
        // A report of affordability that arrives while the detail takes the item finds it still
        // hidden, and UpdateButton() then leaves Buy off. The call after FrameShow is what enables
        // it.
        FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, &item, nullptr);
        FrameShow(detail, true);
        UpdateButton();
        return;
    }
    default:
        return;
    }
}

void CVnBuyPage::OnChildNotify(const FrameNotifyMsg* msg) {
    switch (msg->childCode) {
    case BUY_BTN_BUY:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            Purchase();
        return;
    case BUY_BTN_EXIT:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return;
    case BUY_LIST:
        OnList(msg);
        return;
    case BUY_DETAIL:
        if (msg->notifyId == VN_ITEM_NOTIFY_AFFORDABLE) {
            m_detailAffordable = uint32_t(msg->param1);
            UpdateButton();
        } else if (msg->notifyId == VN_ITEM_NOTIFY_PRICE_FACTOR && msg->param1) {
            *reinterpret_cast<float*>(msg->param1) = m_priceFactor;
        }
        return;
    default:
        return;
    }
}

} // namespace

// The product is formed in single precision: 4294967295 becomes 4294967296 as a float and gives
// 8589934592. A product beyond the float range turns into infinity and is refused.
bool VnUnitPrice(uint32_t value, float factor, uint64_t* unit) {
    return RoundPrice(float(value) * factor * 2.0f, unit);
}

bool VnBuyUnitPrice(uint32_t item, float factor, uint64_t* unit) {
    const ItemCliData* data = ItemCliGetData(item);
    return data && VnUnitPrice(data->value, factor, unit);
}

// Selling uses the plain value, neither doubled nor scaled by a factor. An item without data has
// no price.
bool VnSellUnitPrice(uint32_t item, uint64_t* unit) {
    const ItemCliData* data = ItemCliGetData(item);
    return data && RoundPrice(float(data->value), unit);
}

uint32_t VnBuyItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        CreateBuyItem(hdr, static_cast<const FrameCreateMsg*>(arg));
        return 0;
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
        // param1 carries the new quantity, which is priced without force. The notification then
        // still goes on to VnItemProc.
        if (CVnBuyItem* entry = BuyItem(hdr); entry && msg->childCode == BUY_ITEM_QUANTITY &&
                                              msg->notifyId == VN_QUANTITY_NOTIFY_CHANGED)
            entry->UpdatePrice(false, uint32_t(msg->param1));
        return VnItemProc(hdr, arg, out);
    }
    case VN_ITEM_MSG_GET_QUANTITY: {
        CVnBuyItem* entry = BuyItem(hdr);
        ASSERTMSG(entry && entry->m_itemId, "m_itemId");
        ASSERTMSG(out, "quantity");
        const uint32_t quantity = FrameGetChild(hdr->frameId, BUY_ITEM_QUANTITY);
        ASSERTMSG(quantity, "quantFrame");
        *static_cast<uint32_t*>(out) = VnQuantityGetValue(quantity);
        return 0;
    }
    case ITEM_EVENT_GOLD:
        // The limit is renewed first, without a reset, so the player's quantity is kept as far as
        // the new gold allows and the price is then taken for it.
        if (CVnBuyItem* entry = BuyItem(hdr); entry && entry->m_itemId && entry->IsDetail())
            entry->UpdatePrice(false, entry->UpdateQuantityLimit(false));
        return 0;
    default:
        return VnItemProc(hdr, arg, out);
    }
}

uint32_t VnBuyProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnBuyPage>(hdr, arg, out);
}
