// The store's conversation with the store service: each request disables the window behind a
// wait text or dialog, and its completion (frame message 66) moves the page states on or shows
// an error dialog with a retry. Replies are outside input: a reply shorter than its layout or
// with a currency, discount or count out of range fails as a refusal would (logged).
#include "hv/ui/store/storerequest.h"

#include <cstring>

#include "base/crypt/crypt.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/dialog/uidlgapi.h"
#include "hv/ui/store/storeint.h"

namespace {

constexpr uint32_t TEXT_WAIT = 41250;
constexpr uint32_t WAIT_STYLE = 0x30;
constexpr uint32_t WAIT_ACCOUNT_STYLE = 0x8030;
constexpr uint32_t SHOP_DATA_MAX_ITEMS = STORE_SHOP_PRODUCTS_MAX;

// An empty table is used when nothing is installed, so s_services is never null. Its entries may
// be, and ShowError tests the one it calls.
const StoreServices NO_SERVICES = {};
const StoreServices* s_services = &NO_SERVICES;

void OpenRequest(uint32_t key) {
    NetCliStoreRequest(key);
}

void LoginRequest(const char16_t* name, const char16_t* password) {
    NetCliStoreMailCode(name, password);
}

// Entries match StoreRequestOps by position. getData, getDataUnlinked and close share one
// signature, so swapping two of them would still compile. NetCliStoreOrder sends the new account,
// NetCliStoreCardOrder the purchase.
const StoreRequestOps NET_OPS = {
    OpenRequest,           NetCliGetStoreCatalogue,  NetCliGetStoreCatalogueAlt,
    LoginRequest,          NetCliStoreOrder,         NetCliStoreCardOrder,
    NetCliStoreQuote,      NetCliStoreSimpleRequest, NetCliStorePhoneConfirm,
    NetCliStorePhoneOrder,
};
const StoreRequestOps* s_ops = &NET_OPS;

// A missing reply or one under four bytes reads as UINT32_MAX, so callers can compare the result
// without a length check of their own.
uint32_t ResultOf(const uint8_t* data, uint32_t bytes) {
    return data && bytes >= 4 ? LoadU32(data) : UINT32_MAX;
}

// The length is tested before a field is loaded. data is not tested for null here: OnShopData
// calls this only after ResultOf has read an OK result from it.
bool ShopDataUsable(const uint8_t* data, uint32_t bytes) {
    if (bytes < STORE_SHOP_BYTES) {
        LogMsgA(2, "Store: shop data of %u bytes refused", bytes);
        return false;
    }
    const uint32_t currency = LoadU32(data + STORE_SHOP_CURRENCY);
    const uint32_t discount = LoadU32(data + STORE_SHOP_DISCOUNT);
    if (currency >= NET_SHOP_CURS || discount >= NET_SHOP_DISCOUNTS) {
        LogMsgA(2, "Store: shop data with currency %u and discount kind %u refused", currency,
                discount);
        return false;
    }
    // Too many products is no refusal: the reply is accepted and its count stays as sent, so
    // whoever reads the list must stop at the limit.
    if (LoadU32(data + STORE_SHOP_COUNT) > SHOP_DATA_MAX_ITEMS)
        LogMsgA(2, "Store: shop data lists %u products; the first %u are read",
                LoadU32(data + STORE_SHOP_COUNT), SHOP_DATA_MAX_ITEMS);
    return true;
}

} // namespace

// The pointer is kept, not a copy, so the table must outlive its use here. Null goes back to the
// empty table.
void StoreSetServices(const StoreServices* services) {
    s_services = services ? services : &NO_SERVICES;
}

const StoreServices& StoreServicesGet() {
    return *s_services;
}

void StoreRequestSetOpsForTest(const StoreRequestOps* ops) {
    s_ops = ops ? ops : &NET_OPS;
}

const StoreRequestOps& StoreRequestOpsGet() {
    return *s_ops;
}

// The card only points into the order's arrays, so the wipe has to follow the call, and the
// purchase operation must be done with the strings, or have copied them, when it returns. The
// caller gets back a zeroed record.
void StoreSendPurchase(StoreOrderRecord* order) {
    const uint32_t values[5] = {0, order->option, order->issueNumber, order->startMonth,
                                order->startYear};
    NetCardOrder card = {};
    card.cardNumber = order->cardNumber;
    card.code = order->securityCode;
    // The receiver knows these texts by position alone: holder is 0, expiry 6, account3 11. The
    // copy below moves the twelve pointers, not the characters.
    const char16_t* texts[12] = {order->holder,    order->address,     order->city,
                                 order->stateCode, order->countryCode, order->postalCode,
                                 order->expiry,    order->otherState,  order->otherCountry,
                                 order->account1,  order->account2,    order->account3};
    std::memcpy(card.texts, texts, sizeof(texts));
    // The arrays hold 100 lines, so a lineCount of 120 sends the first 100 instead of reading past
    // them.
    const uint32_t count = std::min<uint32_t>(order->lineCount, STORE_ORDER_LINES);
    s_ops->purchase(count, order->productIds, order->quantities, values, card);
    CryptWipe(order, sizeof(*order));
}

void StoreSendCreateAccount(StoreAccountRecord* account) {
    const uint32_t values[5] = {account->birthYear, account->birthMonth, account->birthDay,
                                account->firstBox, account->secondBox};
    // Meaning goes by position here too. The one-character empty field fills slot 12, which keeps
    // postalCode at 13, phone at 14 and email at 15.
    const char16_t* const texts[16] = {
        account->loginName, account->password,   account->question,   account->answer,
        account->name1,     account->name2,      account->address1,   account->address2,
        account->city,      account->stateCode,  account->otherState, account->countryCode,
        account->empty,     account->postalCode, account->phone,      account->email};
    s_ops->createAccount(values, texts);
    CryptWipe(account, sizeof(*account));
}

void StoreSendLogin(char16_t buffer[STORE_LOGIN_CHARS]) {
    // The terminators land at 35 and 51, which leaves at most 35 characters for the name and 15
    // for the password; longer input is cut, so a name can't run on into the password.
    buffer[STORE_LOGIN_PASSWORD_AT - 1] = 0; // each part ends inside its own room
    buffer[STORE_LOGIN_CHARS - 1] = 0;
    s_ops->login(buffer, buffer + STORE_LOGIN_PASSWORD_AT);
    // The parameter is really a pointer, so sizeof(buffer) would wipe only a pointer's worth; the
    // size is spelled out as 52 characters, 104 bytes.
    CryptWipe(buffer, STORE_LOGIN_CHARS * sizeof(char16_t));
}

// Also the retry path through Reopen, so a wait dialog left from an earlier try is removed before
// a new one takes its child code. OnOpened takes it down when the reply comes.
void CStoreFrame::Open() {
    DestroyChild(STORE_CHILD_NET_WAIT);
    FrameCreate(m_frameId, 0, STORE_CHILD_NET_WAIT, DlgNetCancelProc, 0, nullptr);
    s_ops->open(m_openKey);
}

void CStoreFrame::Reopen() {
    Open();
}

void CStoreFrame::RequestData() {
    if (m_loginState == STORE_LOGIN_LINKED)
        s_ops->getData();
    else
        s_ops->getDataUnlinked();
}

// text is a local array passed by address, so the control must read it while FrameCreate runs; the
// pointer is dead once this returns.
void CStoreFrame::ShowWait(uint32_t code, uint32_t styles) {
    DestroyChild(code);
    const char16_t* text[1] = {TextEncode(TEXT_WAIT)};
    const uint32_t wait = FrameCreate(m_frameId, styles, code, CtlTextProc,
                                      reinterpret_cast<uintptr_t>(text), nullptr);
    if (wait && FrameIsValid(wait))
        FrameAddClass(wait, UiCtlDlgProc, 0);
}

// The window is disabled before anything is gathered, so a second click can't order twice. A retry
// comes through here again and refills the order from the checkout page, because the sender wiped
// the last one.
void CStoreFrame::SendPurchase() {
    FrameEnable(m_frameId, 0);
    StoreOrderRecord order;
    // Fields the page leaves alone go out as zero or empty text, not as stack contents.
    std::memset(&order, 0, sizeof(order));
    SendToPage(STORE_CHILD_CHECKOUT, STORE_PAGE_MSG_FILL, &order);
    ShowWait(STORE_CHILD_WAIT_PURCHASE, WAIT_STYLE);
    m_purchaseEvent = STORE_EVENT_PURCHASE;
    StoreSendPurchase(&order);
}

void CStoreFrame::SendCreateAccount() {
    FrameEnable(m_frameId, 0);
    StoreAccountRecord account;
    std::memset(&account, 0, sizeof(account));
    // Both pages write into the same record. The login page runs second, so its value stands where
    // they set the same field.
    SendToPage(STORE_CHILD_CREATE_NEW, STORE_PAGE_MSG_FILL, &account);
    SendToPage(STORE_CHILD_CREATE_LOGIN, STORE_PAGE_MSG_FILL, &account);
    ShowWait(STORE_CHILD_WAIT_ACCOUNT, WAIT_ACCOUNT_STYLE);
    StoreSendCreateAccount(&account);
    // PENDING outlasts an OK in OnOpened and tells OnShopData to go on to the checkout instead of
    // the start page.
    m_loginState = STORE_LOGIN_PENDING;
}

void CStoreFrame::SendLogin() {
    FrameEnable(m_frameId, 0);
    char16_t buffer[STORE_LOGIN_CHARS] = {};
    SendToPage(STORE_CHILD_LINK_EXISTING, STORE_PAGE_MSG_REFRESH, buffer);
    ShowWait(STORE_CHILD_WAIT_ACCOUNT, WAIT_STYLE);
    StoreSendLogin(buffer);
    m_loginState = STORE_LOGIN_PENDING;
}

void CStoreFrame::OnEventNotice(const void* arg) {
    const auto* posted = static_cast<const FramePostedMsg*>(arg);
    const auto* data = static_cast<const uint8_t*>(posted->data);
    switch (posted->code) {
    case STORE_EVENT_OPEN:
        OnOpened(data, posted->bytes);
        break;
    case STORE_EVENT_DATA:
        OnShopData(data, posted->bytes);
        break;
    // Card and phone purchases share a handler; the code goes along because their retries differ.
    case STORE_EVENT_PURCHASE:
    case STORE_EVENT_PHONE_PURCHASE:
        OnPurchased(posted->code, data, posted->bytes);
        break;
    default:
        break;
    }
}

// Answers the open request, the store login and the account creation alike, so it removes the wait
// child of either kind.
void CStoreFrame::OnOpened(const uint8_t* data, uint32_t bytes) {
    DestroyChild(STORE_CHILD_NET_WAIT);
    DestroyChild(STORE_CHILD_WAIT_ACCOUNT);
    switch (ResultOf(data, bytes)) {
    case STORE_RESULT_OK:
        s_ops->getData();
        if (m_loginState != STORE_LOGIN_PENDING)
            m_loginState = STORE_LOGIN_LINKED;
        break;
    case STORE_RESULT_BUSY:
        ShowError(STORE_CHILD_ERROR_BUSY, STORE_EVENT_OPEN, data, bytes);
        break;
    // Going back to NONE also ends a pending login, so the shop data that follows leads to the
    // start page.
    case STORE_RESULT_UNLINKED:
        s_ops->getDataUnlinked();
        m_loginState = STORE_LOGIN_NONE;
        break;
    default:
        ShowError(STORE_CHILD_ERROR_OPEN, STORE_EVENT_OPEN, data, bytes);
        break;
    }
}

void CStoreFrame::OnShopData(const uint8_t* data, uint32_t bytes) {
    // The window is not enabled on this path: the error dialog's choices are to close the store or
    // to ask for the data again.
    if (ResultOf(data, bytes) != STORE_RESULT_OK || !ShopDataUsable(data, bytes)) {
        ShowError(STORE_CHILD_ERROR_DATA, STORE_EVENT_DATA, data, bytes);
        return;
    }
    StoreShopCartApplyShopData(data, bytes);
    if (m_loginState == STORE_LOGIN_PENDING) {
        // A login started from the phone checkout resumes at the phone payment, otherwise at the
        // card checkout.
        const int32_t target = m_phoneCheckout ? STORE_STATE_PHONE_PAY : STORE_STATE_CHECKOUT;
        RefreshIfChanged(Replace(target));
        UiInterfaceStateSetBackOf(m_state, target, STORE_STATE_START_PAGE);
        m_loginState = STORE_LOGIN_LINKED;
        // Linked: the passwords and the answer typed for it have done their work.
        for (uint32_t page : {STORE_CHILD_LINK_EXISTING, STORE_CHILD_CREATE_LOGIN})
            SendToPage(page, STORE_ACCOUNT_MSG_WIPE, nullptr);
    } else {
        RefreshIfChanged(Replace(STORE_STATE_START_PAGE));
    }
    if (m_promoPending) {
        FrameBroadcastMsg(STORE_MSG_SHOW_PROMO, nullptr, nullptr);
        m_promoPending = 0;
    }
    FrameEnable(m_frameId, 1);
    CheckCart();
}

void CStoreFrame::OnPurchased(uint32_t event, const uint8_t* data, uint32_t bytes) {
    DestroyChild(STORE_CHILD_WAIT_PURCHASE);
    // Kept for the error dialog, whose retry must know which kind of purchase failed; ShowError
    // below is given the card event for both.
    m_purchaseEvent = event;
    // An OK result in a reply too short for the confirmation counts as failed, since the copy
    // below reads STORE_PURCHASE_BYTES.
    if (ResultOf(data, bytes) != STORE_RESULT_OK || bytes < STORE_PURCHASE_BYTES) {
        if (bytes < STORE_PURCHASE_BYTES && ResultOf(data, bytes) == STORE_RESULT_OK)
            LogMsgA(2, "Store: purchase reply of %u bytes taken as a failure", bytes);
        ShowError(STORE_CHILD_ERROR_PURCHASE, STORE_EVENT_PURCHASE, data, bytes);
        FrameBroadcastMsg(STORE_MSG_PURCHASE_DONE, nullptr, nullptr);
        return;
    }
    // The purchase stands; an unknown currency shows its amounts in the cart's.
    uint8_t reply[STORE_PURCHASE_BYTES];
    // Copied because the currency may have to be replaced and the posted data is const; the page
    // and the cart both get the corrected copy.
    std::memcpy(reply, data, sizeof(reply));
    if (LoadU32(reply + STORE_PURCHASE_CURRENCY) >= NET_SHOP_CURS) {
        LogMsgA(2, "Store: purchase answered in currency %u, shown in currency %u",
                LoadU32(reply + STORE_PURCHASE_CURRENCY), m_cart.currency);
        StoreU32(reply + STORE_PURCHASE_CURRENCY, m_cart.currency);
    }
    RefreshIfChanged(Replace(STORE_STATE_CONFIRM));
    RefreshIfChanged(SetNext(STORE_STATE_SUBMIT));
    SendToPage(STORE_CHILD_CONFIRM, STORE_PAGE_MSG_FILL, reply);
    StoreShopCartNotePurchase(reply, sizeof(reply));
    MissionCliResetContentMasks();
    FrameEnable(m_frameId, 1);
    // The 1 is a success flag, not an address, and a failed purchase broadcasts null; receivers
    // must not dereference it.
    FrameBroadcastMsg(STORE_MSG_PURCHASE_DONE, reinterpret_cast<void*>(uintptr_t(1)), nullptr);
}

// data may be null or shorter than a result, as OnOpened passes on whatever arrived, so the dialog
// service has to check bytes before reading.
void CStoreFrame::ShowError(uint32_t code, uint32_t kind, const uint8_t* data, uint32_t bytes) {
    DestroyChild(code);
    if (!s_services->showRecordError) {
        LogMsgA(2, "Store: error dialog %u (event %u, result %u) not available", code, kind,
                ResultOf(data, bytes));
        return;
    }
    s_services->showRecordError(m_frameId, code, kind, data, bytes);
}

void CStoreFrame::OnDialogNotify(const FrameNotifyMsg* msg) {
    const uint32_t id = msg->notifyId;
    const int32_t state = m_state.Current();
    switch (msg->childCode) {
    case STORE_CHILD_NET_WAIT:
        if (id == STORE_NOTIFY_SECOND)
            Close();
        break;
    case STORE_CHILD_EXPIRED:
        if (id == STORE_NOTIFY_EXPIRED_OK)
            Close();
        break;
    // One dialog serves three failed requests, and the page state tells which to repeat: account
    // creation, open or login. In other states the second choice does nothing.
    case STORE_CHILD_ERROR_OPEN:
        if (id == STORE_NOTIFY_CLICK) {
            if (state == STORE_STATE_LINK_CHOICE || state == STORE_STATE_LINK_LOGIN)
                Close();
            else
                FrameEnable(m_frameId, 1);
        } else if (id == STORE_NOTIFY_SECOND) {
            if (state == STORE_STATE_CREATE_LOGIN)
                SendCreateAccount();
            else if (state == STORE_STATE_LINK_CHOICE)
                Reopen();
            else if (state == STORE_STATE_LINK_LOGIN)
                SendLogin();
        }
        break;
    case STORE_CHILD_ERROR_DATA:
        if (id == STORE_NOTIFY_CLICK)
            Close();
        else if (id == STORE_NOTIFY_SECOND)
            RequestData();
        break;
    case STORE_CHILD_ERROR_PURCHASE:
        // A refused phone purchase is retried from the phone page, never as a card purchase.
        if (id == STORE_NOTIFY_CLICK)
            FrameEnable(m_frameId, 1);
        else if (id == STORE_NOTIFY_SECOND && m_purchaseEvent == STORE_EVENT_PHONE_PURCHASE)
            FrameEnable(m_frameId, 1);
        else if (id == STORE_NOTIFY_SECOND)
            SendPurchase();
        break;
    case STORE_CHILD_ERROR_BUSY:
        if (id == STORE_NOTIFY_CLICK)
            FrameEnable(m_frameId, 1);
        break;
    default:
        break;
    }
}
