// The store window's own parts: its states, children and instance, shared by the window
// (store.cpp) and its service requests (storerequest.cpp).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "hv/net/cli/netcli.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/controls/uiinterfacestate.h"
#include "hv/ui/store/store.h"
#include "hv/ui/store/storeaccount.h"
#include "hv/ui/store/storebackdrop.h"
#include "hv/ui/store/storecategory.h"
#include "hv/ui/store/storecheckout.h"
#include "hv/ui/store/storeconfirm.h"
#include "hv/ui/store/storectl.h"
#include "hv/ui/store/storenavbar.h"
#include "hv/ui/store/storephone.h"
#include "hv/ui/store/storepromo.h"
#include "hv/ui/store/storerequest.h"
#include "hv/ui/store/storeshopcart.h"
#include "hv/ui/store/storestart.h"

// A control's instance behind a message, or null before it has one.
template <class T> T* StoreInstanceOf(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<T*>(UiCtlInstanceGet(hdr)) : nullptr;
}

constexpr uint32_t STORE_NO_ITEM = 0xFFFFFFFF; // a list without a selection
constexpr uint32_t STORE_TEXT_LITERAL = 8;     // {literal}

// Page states.
enum : int32_t {
    STORE_STATE_CHECKOUT = 0,
    STORE_STATE_CONFIRM = 1,
    STORE_STATE_CREATE_LOGIN = 2,
    STORE_STATE_CREATE_NEW = 3,
    STORE_STATE_LINK_CHOICE = 4,
    STORE_STATE_LINK_LOGIN = 5,
    STORE_STATE_PHONE_PAY = 6,
    STORE_STATE_PROMO = 7,
    STORE_STATE_START_PAGE = 8,
    STORE_STATE_STORE_START = 9,
    STORE_STATE_STORE_LAST = 10,
    STORE_STATES = 11,
    STORE_STATE_SUBMIT = 11, // a next state meaning: the forward button sends the page's request
};

// Children: the pages (codes 0-20, one per row of the page table), then the dialogs.
enum : uint32_t {
    STORE_CHILD_BTN_CANCEL = 0,
    STORE_CHILD_BTN_NEXT = 1,
    STORE_CHILD_BTN_PREV = 2,
    STORE_CHILD_BTN_SHOP_PREV = 3,
    STORE_CHILD_CATEGORIES = 4,
    STORE_CHILD_CHECKOUT = 5,
    STORE_CHILD_CHECKOUT_NEXT = 6,
    STORE_CHILD_CONFIRM = 7,
    STORE_CHILD_CREATE_LOGIN = 8,
    STORE_CHILD_CREATE_NEW = 9,
    STORE_CHILD_NEW_NEXT = 10,
    STORE_CHILD_LINK_EXISTING = 11,
    STORE_CHILD_LOGIN_NEXT = 12,
    STORE_CHILD_LOGO = 13,
    STORE_CHILD_PHONE = 14,
    STORE_CHILD_PROMO = 15,
    STORE_CHILD_NAV_BAR = 16,
    STORE_CHILD_START_PAGE = 17,
    STORE_CHILD_STORE = 18,
    STORE_CHILD_TOP_BAR = 19,
    STORE_CHILD_WARNING = 20,
    STORE_PAGES = 21,
    STORE_CHILD_EMPTY_QUESTION = 22,
    STORE_CHILD_WAIT_PURCHASE = 23,
    STORE_CHILD_WAIT_ACCOUNT = 24,
    STORE_CHILD_NET_WAIT = 25,
    STORE_CHILD_EXPIRED = 26,
    STORE_CHILD_ERROR_OPEN = 27,
    STORE_CHILD_ERROR_DATA = 28,
    STORE_CHILD_ERROR_PURCHASE = 29,
    STORE_CHILD_ERROR_BUSY = 30,
    STORE_CHILD_ERROR_PHONE = 31,
};

// Login states.
enum : uint32_t {
    STORE_LOGIN_NONE = 0,
    STORE_LOGIN_PENDING = 1,
    STORE_LOGIN_LINKED = 2,
};

// Notifications of children and the messages the window sends its pages.
enum : uint32_t {
    STORE_NOTIFY_CLICK = 6,  // buttons; pages: changed (param1: complete)
    STORE_NOTIFY_SECOND = 7, // checkout: timed out; confirm: continue; link: mode chosen
    STORE_NOTIFY_QUESTION_YES = 11,
    STORE_NOTIFY_EXPIRED_OK = 10,
    STORE_PAGE_MSG_FILL = 70,    // checkout: fill the order; account pages: fill the record
    STORE_PAGE_MSG_REFRESH = 71, // checkout: recompute; account choice: write the login
};

// Net events of the store service (the network client's).
enum : uint32_t {
    STORE_EVENT_OPEN = NETCLI_EVENT_STORE,
    STORE_EVENT_DATA = NETCLI_EVENT_CATALOGUE,
    STORE_EVENT_PURCHASE = NETCLI_EVENT_CARD_ORDER,
    STORE_EVENT_SUBTOTAL = NETCLI_EVENT_QUOTE,
    STORE_EVENT_CLOSE = NETCLI_EVENT_STORE_SIMPLE,
    STORE_EVENT_PHONE_QUOTE = NETCLI_EVENT_PHONE_CONFIRM,
    STORE_EVENT_PHONE_PURCHASE = NETCLI_EVENT_PHONE_ORDER,
};

// Results of the store service the window tells apart.
enum : uint32_t {
    STORE_RESULT_OK = 0,
    STORE_RESULT_BUSY = 11,
    STORE_RESULT_UNLINKED = 176,
};

constexpr uint32_t STORE_PURCHASE_BYTES = 36; // events 59 and 201: nine words
constexpr unsigned STORE_PURCHASE_CURRENCY = 8;
constexpr float STORE_FADE_SECONDS = 0.25f;

class CStoreFrame : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnDestroy() override;
    void OnLanguageChange(const void* msg) override;
    void OnEventNotice(const void* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnRender(const float* elapsed) override;
    void OnTick(const FrameTickMsg* msg) override;
    void OnPaint(const FramePaintMsg* msg) override;
    void OnStoreMsg(uint32_t msgId, const void* arg, void* out);

    // Window (store.cpp).
    void Refresh();
    void RefreshIfChanged(bool changed) {
        if (changed)
            Refresh();
    }
    bool Replace(int32_t state); // the current page gives way to the state; false: no change
    bool SetNext(int32_t next);
    void GoBack();
    void CheckCart();
    void Close();
    void CardCheckout();
    void PhoneCheckout();
    void OnLinkNotify(const FrameNotifyMsg* msg);
    void OnExit();
    void ShowExpired();
    void AimAtCart(FrameRectF* rect);
    void SendToPage(uint32_t code, uint32_t msgId, const void* arg);
    void DestroyChild(uint32_t code);

    // Service requests (storerequest.cpp).
    void Open();
    void Reopen();
    void RequestData();
    void SendPurchase();
    void SendCreateAccount();
    void SendLogin();
    void ShowWait(uint32_t code, uint32_t styles);
    void OnOpened(const uint8_t* data, uint32_t bytes);
    void OnShopData(const uint8_t* data, uint32_t bytes);
    void OnPurchased(uint32_t event, const uint8_t* data, uint32_t bytes);
    void ShowError(uint32_t code, uint32_t kind, const uint8_t* data, uint32_t bytes);
    void OnDialogNotify(const FrameNotifyMsg* msg);

    StoreShopCart m_cart;
    uint32_t m_openKey = 0;
    int32_t m_shownEntry = 100;
    uint32_t m_loginState = STORE_LOGIN_NONE;
    uint32_t m_existingReady = 0;
    uint32_t m_phoneCheckout = 0;
    uint32_t m_promoPending = 0;
    uint32_t m_purchaseEvent = STORE_EVENT_PURCHASE; // the reply the purchase error answers
    UiInterfaceState m_state{STORE_STATES, STORE_STATE_LINK_CHOICE};
    StoreBackdrop m_backdrop;
};

// The store's services as installed (null entries when none).
const StoreServices& StoreServicesGet();

// Lays out a page's rows from the top of the margins down: each row's shown children side by
// side at their measured sizes, a gap between them and below the row. Measuring only, it
// places nothing and `Height` tells what the rows took.
struct StoreRowPlacer {
    uint32_t panel;
    FrameRectF margins;
    float gap;
    bool measureOnly = false;
    float top = margins.y2;
    void Row(std::initializer_list<uint32_t> codes);
    float Height() const { return top - margins.y2; }
};

// clang-format off
// The store's form fields (storecheckout.cpp): labelled edits carry the key filter; reading a
// field writes straight into its record slot, leaving no other copy.
// A picture of an art file drawn over its frame (create: const StoreArtPicture*, kept).
struct StoreArtPicture {
    uint32_t fileId;
    FramePoint size;    // shown
    FramePoint texture; // the art's own
};
uint32_t StorePictureProc(const FrameMsgHdr* hdr, const void* arg, void* out);
uint32_t StoreFormEdit(uint32_t parent, uint32_t code, uint32_t editStyles, uint32_t chars,
                       uint32_t label, uint32_t frameStyles = 0x300);
uint32_t StoreFormText(uint32_t parent, uint32_t code, uint32_t styles, const char16_t* coded);
uint32_t StoreFormDropList(uint32_t parent, uint32_t code, uint32_t styles);
uint32_t StoreFormEditOf(uint32_t box);
uint32_t StoreFormLength(uint32_t box);
void     StoreFormRead(uint32_t box, char16_t* slot, uint32_t chars);
void     StoreFormEmpty(uint32_t box);
// clang-format on
