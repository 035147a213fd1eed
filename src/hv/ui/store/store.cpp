// The store window: the pages of its eleven states fade in and out over one another. Pages are
// made by the first refresh into a state that shows them and live until the window goes; a
// message for a page not made yet is skipped.
#include "hv/ui/store/store.h"

#include <cstdio>

#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/dialog/dlgapi.h"
#include "engine/gr/grapi.h"
#include "engine/sound/sndapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uistore.h"
#include "hv/ui/dialog/uidlgapi.h"
#include "hv/ui/store/storefile.h"
#include "hv/ui/store/storeint.h"

static_assert(STORE_MSG_GET_CART == UI_STORE_MSG_GET_STATE);

namespace {

constexpr uint32_t STORE_CLASS_STYLE = 0x80;
constexpr uint32_t PAGE_FOCUS = 1;      // takes the key focus when shown
constexpr uint32_t PAGE_NEEDS_NEXT = 2; // enabled only while the state has a next state
constexpr uint32_t PAGE_PANEL = 4;      // carries the store's panel art
constexpr uint32_t QUESTION_STYLE = 0x254030;
constexpr uint32_t TEXT_EMPTY_CART_QUESTION = 38537;
constexpr uint32_t TEXT_YES = 25;
constexpr uint32_t TEXT_NO = 26;
constexpr uint32_t EXPIRED_STYLE = 0x88030;
constexpr uint32_t TEXT_CHECKOUT_EXPIRED = 41252;
constexpr uint32_t TEXT_OK = 23;
constexpr uint32_t MUSIC_MODE_FIXED = 4;
constexpr int32_t MUSIC_TRACK_LOGIN = int32_t(0xF1145736);

constexpr uint32_t S(int32_t state) {
    return 1u << state;
}

struct PageRow {
    const char16_t* name;
    FrameProc proc;
    uint32_t states; // bit n: shown in state n
    int32_t depth;
    uint32_t flags;
};

// One row per child code 0-20.
const PageRow PAGES[STORE_PAGES] = {
    {u"BtnCancel", UiStoreBtnCancelProc, S(4) | S(5), 1, 0},
    {u"BtnNext", UiStoreBtnNextProc, S(3) | S(4), 1, PAGE_NEEDS_NEXT},
    {u"BtnPrev", UiStoreBtnPrevProc, S(0) | S(2) | S(3) | S(6), 1, 0},
    {u"BtnShopPrev", UiStoreBtnPrevProc, S(9) | S(10), 1, 0},
    {u"Categories", StoreCategoriesProc, S(7) | S(9) | S(10), 2, 0},
    {u"Checkout", StoreCheckoutProc, S(0), 0, PAGE_FOCUS | PAGE_PANEL},
    {u"CheckoutNext", UiStoreBtnCheckoutProc, S(0), 0, PAGE_NEEDS_NEXT},
    {u"Confirm", StoreConfirmProc, S(1), 0, PAGE_FOCUS | PAGE_PANEL},
    {u"CreateLogin", StoreCreateLoginProc, S(2), 0, PAGE_FOCUS | PAGE_PANEL},
    {u"CreateNew", StoreCreateNewProc, S(3), 0, PAGE_FOCUS | PAGE_PANEL},
    {u"NewNext", UiStoreBtnNextProc, S(2), 0, PAGE_NEEDS_NEXT},
    {u"LinkExisting", StoreLinkExistingProc, S(4) | S(5), -1, PAGE_FOCUS | PAGE_PANEL},
    {u"LoginNext", UiStoreBtnNextProc, S(5), 1, PAGE_NEEDS_NEXT},
    {u"Logo", UiStoreLogoProc, 0x7FF & ~S(8), 5, 0},
    {u"PhonePayment", StorePhoneProc, S(6), 1, PAGE_FOCUS},
    {u"Promo", StorePromoProc, S(7), 2, PAGE_FOCUS},
    {u"NavBar", StoreNavBarProc, S(7) | S(8) | S(9) | S(10), 4, 0},
    {u"StartPage", StoreStartPageProc, S(8), 1, PAGE_FOCUS},
    {u"Store", StoreCategoryPageProc, S(9) | S(10), 0, 0},
    {u"TopBar", UiStoreTopBarProc, S(7) | S(8) | S(9) | S(10), -1, 0},
    {u"Warning", UiStoreWarningProc, S(0) | S(6) | S(9) | S(10), 0, 0},
};

const char16_t* FormOf(int32_t state) {
    switch (state) {
    case STORE_STATE_CHECKOUT:
        return u"Store-Checkout";
    case STORE_STATE_CREATE_LOGIN:
    case STORE_STATE_CREATE_NEW:
        return u"Store-CreateNew";
    case STORE_STATE_LINK_CHOICE:
    case STORE_STATE_LINK_LOGIN:
        return u"Store-Link";
    case STORE_STATE_PHONE_PAY:
        return u"Store-PhonePay";
    default:
        return nullptr;
    }
}

// The messages the window registers, in order.
const uint32_t REGISTERED[] = {
    FRAME_MSG_TICK,       FRAME_MSG_FONT_SET,       FRAME_MSG_POSTED,        FRAME_MSG_RENDER_ALL,
    STORE_MSG_CLOSE_ALL,  STORE_MSG_CART_ADDED,     STORE_MSG_SHOW_CATEGORY, STORE_MSG_GET_CART,
    STORE_MSG_SHOW_ENTRY, STORE_MSG_PHONE_CHECKOUT, STORE_MSG_WAIT,          STORE_MSG_CART_REMOVED,
    STORE_MSG_SHOW_PROMO, STORE_MSG_CART_QUANTITY,
};

bool FocusInside(uint32_t page) {
    for (uint32_t focus = FrameGetFocus(); focus; focus = FrameGetParent(focus)) {
        if (focus == page)
            return true;
    }
    return false;
}

bool IsCategoryState(int32_t state) {
    return state == STORE_STATE_STORE_START || state == STORE_STATE_STORE_LAST;
}

bool IsBrowsingState(int32_t state) {
    return state >= STORE_STATE_START_PAGE && state <= STORE_STATE_STORE_LAST;
}

} // namespace

void CStoreFrame::OnCreate(const FrameCreateMsg* msg) {
    const auto* words = reinterpret_cast<const uint32_t*>(msg->createParam);
    StoreShopCartInit(&m_cart);
    if (words) {
        m_openKey = words[0];
        StoreShopCartSetFlags(words[1]);
        m_promoPending = words[2];
    }
    for (uint32_t id : REGISTERED)
        FrameRegisterMsg(m_frameId, id);
    if (GrDeviceExists()) // the scenes are drawn only on a device
        StoreBackdropCreate(&m_backdrop);
    Open();
    if (StoreServicesGet().checkLanguage)
        StoreServicesGet().checkLanguage();
}

void CStoreFrame::OnDestroy() {
    StoreBackdropDestroy(&m_backdrop);
    StoreFileCacheClear();
    StoreRequestOpsGet().close();
    SndSetMusicMode(int32_t(MUSIC_MODE_FIXED), MUSIC_TRACK_LOGIN);
    StoreShopCartFree();
}

void CStoreFrame::OnLanguageChange(const void*) {
    StoreShopCartResolveRegion();
}

void CStoreFrame::OnRender(const float*) {
    const int32_t state = m_state.Current();
    if (state == STORE_STATE_START_PAGE) {
        for (unsigned category = 0; category < 2 && category < ConstStoreGetCategoryCount();
             ++category)
            StoreFileRequestCategory(ConstStoreGetCategory(category));
    } else if (IsCategoryState(state)) {
        const unsigned category = unsigned(state - STORE_STATE_STORE_START);
        if (category < ConstStoreGetCategoryCount())
            StoreFileRequestCategory(ConstStoreGetCategory(category));
    }
}

void CStoreFrame::OnTick(const FrameTickMsg* msg) {
    StoreBackdropTick(&m_backdrop, msg ? msg->smoothed : 0);
}

void CStoreFrame::OnPaint(const FramePaintMsg* msg) {
    StoreBackdropPaint(&m_backdrop, m_state.Current(), msg);
}

bool CStoreFrame::Replace(int32_t state) {
    // A reply (shop data again) may replace a page with the page it came from: that is going
    // back, not a new link, which would link the state to itself.
    if (state != m_state.Current() && UiInterfaceStateGetBack(m_state) == state) {
        UiInterfaceStateSet(m_state, state);
        return true;
    }
    return UiInterfaceStateReplace(m_state, state) != 0;
}

void CStoreFrame::Refresh() {
    const int32_t state = m_state.Current();
    ASSERTMSG(m_state.ValidateState(state), "m_state.ValidateState(state)");
    StoreSetBackdrop(&m_backdrop, state, m_shownEntry);
    const bool hasNext = UiInterfaceStateGetNext(m_state) != UI_INTERFACE_STATE_NONE;
    for (uint32_t code = 0; code < STORE_PAGES; ++code) {
        const PageRow& row = PAGES[code];
        uint32_t page = Child(code);
        if (!(row.states & S(state))) {
            if (page) {
                FrameFade(page, 1, 0, STORE_FADE_SECONDS, 0);
                FrameEnable(page, 0);
            }
            continue;
        }
        if (page) {
            FrameFade(page, 0, 1, STORE_FADE_SECONDS, 0);
        } else {
            page = FrameCreate(m_frameId, 0, code, row.proc, 0, row.name);
            if (!page || !FrameIsValid(page))
                continue;
            FrameSetDepth(page, row.depth);
            FrameFade(page, 0, 1, STORE_FADE_SECONDS, FRAME_FADE_RESTART);
            if (row.flags & PAGE_PANEL)
                FrameAddClass(page, StoreFrameArtClass, 0);
        }
        if ((row.flags & PAGE_FOCUS) && !FocusInside(page))
            FrameSetFocus(page);
        FrameEnable(page, !(row.flags & PAGE_NEEDS_NEXT) || hasNext ? 1 : 0);
    }
    if (state == STORE_STATE_LINK_CHOICE || state == STORE_STATE_LINK_LOGIN)
        FrameBroadcastMsg(STORE_MSG_LINK_REFRESH, nullptr, nullptr);
    FrameApplyForm(m_frameId, u"Store-Base");
    if (const char16_t* form = FormOf(state))
        FrameApplyForm(m_frameId, form);
    FrameInvalidate(m_frameId);
}

bool CStoreFrame::SetNext(int32_t next) {
    if (UiInterfaceStateGetNext(m_state) == next)
        return false;
    UiInterfaceStateSetNext(m_state, next);
    return true;
}

void CStoreFrame::GoBack() {
    UiInterfaceStateGoBack(m_state);
    Refresh();
    if (IsCategoryState(m_state.Current()))
        CheckCart();
}

// A message to a page the first refresh into its state has not made yet is skipped.
void CStoreFrame::SendToPage(uint32_t code, uint32_t msgId, const void* arg) {
    if (const uint32_t page = Child(code))
        FrameSendMsg(page, msgId, arg, nullptr);
}

void CStoreFrame::DestroyChild(uint32_t code) {
    if (const uint32_t child = Child(code))
        FrameDestroy(child);
}

void CStoreFrame::CheckCart() {
    const int32_t state = m_state.Current();
    bool incomplete = false;
    for (const StoreCartLine& line : m_cart.lines)
        incomplete |= line.quantity == 0;
    const bool empty = m_cart.lines.Count() == 0;
    if (empty || incomplete) {
        if (state == STORE_STATE_CHECKOUT) {
            if (empty)
                GoBack();
            SendToPage(STORE_CHILD_CHECKOUT, STORE_PAGE_MSG_REFRESH, nullptr);
        } else if (!IsBrowsingState(state)) {
            return;
        }
        if (IsBrowsingState(m_state.Current())) {
            RefreshIfChanged(SetNext(UI_INTERFACE_STATE_NONE));
            SendToPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_MSG_GLOW, nullptr);
        }
        return;
    }
    if (state == STORE_STATE_CHECKOUT) {
        SendToPage(STORE_CHILD_CHECKOUT, STORE_PAGE_MSG_REFRESH, nullptr);
        return;
    }
    if (!IsBrowsingState(state))
        return;
    SendToPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_MSG_GLOW, reinterpret_cast<void*>(uintptr_t(1)));
    if (m_loginState == STORE_LOGIN_LINKED) {
        RefreshIfChanged(SetNext(STORE_STATE_CHECKOUT));
    } else {
        m_existingReady = 0;
        SendToPage(STORE_CHILD_LINK_EXISTING, STORE_PAGE_MSG_FILL, nullptr);
        RefreshIfChanged(SetNext(STORE_STATE_LINK_CHOICE));
    }
}

void CStoreFrame::Close() {
    FrameEnable(m_frameId, 0);
    FrameFade(m_frameId, 1, 0, STORE_FADE_SECONDS, FRAME_FADE_DESTROY);
    FrameNotify(m_frameId, STORE_NOTIFY_CLOSED, 0, 0);
}

void CStoreFrame::CardCheckout() {
    m_phoneCheckout = 0;
    if (m_loginState == STORE_LOGIN_LINKED) {
        RefreshIfChanged(SetNext(STORE_STATE_CHECKOUT));
        UiInterfaceStateGoNext(m_state);
        Refresh();
        SendToPage(STORE_CHILD_CHECKOUT, STORE_PAGE_MSG_REFRESH, nullptr);
        return;
    }
    m_existingReady = 0;
    RefreshIfChanged(SetNext(STORE_STATE_LINK_CHOICE));
    UiInterfaceStateGoNext(m_state);
    Refresh();
}

void CStoreFrame::PhoneCheckout() {
    m_phoneCheckout = 1;
    // Already on the phone page: the page starts over by itself; going "next" to the same state
    // would link it to itself.
    if (m_state.Current() == STORE_STATE_PHONE_PAY)
        return;
    int32_t target = STORE_STATE_PHONE_PAY;
    if (m_loginState != STORE_LOGIN_LINKED) {
        m_existingReady = 0;
        SendToPage(STORE_CHILD_LINK_EXISTING, STORE_PAGE_MSG_FILL, nullptr);
        target = STORE_STATE_LINK_CHOICE;
    }
    RefreshIfChanged(SetNext(target));
    UiInterfaceStateGoNext(m_state);
    Refresh();
}

void CStoreFrame::OnStoreMsg(uint32_t msgId, const void* arg, void* out) {
    const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
    switch (msgId) {
    case STORE_MSG_CART_ADDED:
    case STORE_MSG_CART_REMOVED:
    case STORE_MSG_CART_QUANTITY:
        CheckCart();
        break;
    case STORE_MSG_GET_CART:
        if (out)
            *static_cast<uintptr_t*>(out) = reinterpret_cast<uintptr_t>(&m_cart);
        break;
    case STORE_MSG_GET_CATEGORY: {
        const int32_t state = m_state.Current();
        ASSERTMSG(state >= STORE_STATE_STORE_START, "currentState >= STORE_STATE_STORE_START");
        ASSERTMSG(state <= STORE_STATE_STORE_LAST, "currentState <= STORE_STATE_STORE_LAST");
        *static_cast<uint32_t*>(out) = uint32_t(state - STORE_STATE_STORE_START);
        break;
    }
    case STORE_MSG_SHOW_ENTRY:
        m_shownEntry = int32_t(value);
        StoreSetBackdrop(&m_backdrop, m_state.Current(), m_shownEntry);
        break;
    case STORE_MSG_PHONE_CHECKOUT:
        PhoneCheckout();
        break;
    case STORE_MSG_WAIT:
        FrameEnable(m_frameId, 0);
        ShowWait(STORE_CHILD_WAIT_PURCHASE, 0x30);
        break;
    case STORE_MSG_SHOW_CATEGORY:
        if (value > 1) {
            LogMsgA(2, "Store: category %u does not exist", value);
            break;
        }
        if (m_state.Current() == STORE_STATE_PROMO)
            UiInterfaceStateGoBack(m_state);
        RefreshIfChanged(Replace(STORE_STATE_STORE_START + int32_t(value)));
        CheckCart();
        FrameBroadcastMsg(STORE_MSG_CATEGORY_CHANGED, arg, nullptr);
        break;
    case STORE_MSG_SHOW_PROMO:
        UiInterfaceStateSet(m_state, STORE_STATE_PROMO);
        UiInterfaceStateSetBackOf(m_state, STORE_STATE_PROMO, STORE_STATE_START_PAGE);
        Refresh();
        break;
    case STORE_MSG_CLOSE_ALL:
        Close();
        break;
    default:
        break;
    }
}

void CStoreFrame::OnChildNotify(const FrameNotifyMsg* msg) {
    const uint32_t id = msg->notifyId;
    const int32_t state = m_state.Current();
    const bool click = id == STORE_NOTIFY_CLICK;
    switch (msg->childCode) {
    case STORE_CHILD_BTN_CANCEL:
    case STORE_CHILD_BTN_PREV:
        if (click) {
            GoBack();
            StoreClickSound();
        }
        break;
    case STORE_CHILD_BTN_NEXT:
        if (click) {
            UiInterfaceStateGoNext(m_state);
            Refresh();
            StoreClickSound();
        }
        break;
    case STORE_CHILD_BTN_SHOP_PREV:
        if (click) {
            RefreshIfChanged(Replace(STORE_STATE_START_PAGE));
            StoreClickSound();
        }
        break;
    case STORE_CHILD_CHECKOUT:
        if (state != STORE_STATE_CHECKOUT)
            break;
        if (id == STORE_NOTIFY_CLICK) {
            RefreshIfChanged(SetNext(msg->param1 ? STORE_STATE_SUBMIT : UI_INTERFACE_STATE_NONE));
        } else if (id == STORE_NOTIFY_SECOND) {
            FrameFade(Child(STORE_CHILD_CHECKOUT), 1, 0, STORE_FADE_SECONDS, 0);
            ShowExpired();
        }
        break;
    case STORE_CHILD_CHECKOUT_NEXT:
        // Only a complete checkout buys, however the click came.
        if (click && state == STORE_STATE_CHECKOUT &&
            UiInterfaceStateGetNext(m_state) == STORE_STATE_SUBMIT) {
            SendPurchase();
            StoreClickSound();
        }
        break;
    case STORE_CHILD_CONFIRM:
        if (id == STORE_NOTIFY_CLICK) {
            Close();
        } else if (id == STORE_NOTIFY_SECOND) {
            StoreShopCartClear();
            UiInterfaceStateSet(m_state, STORE_STATE_START_PAGE);
            UiInterfaceStateSetNext(m_state, UI_INTERFACE_STATE_NONE);
            Refresh();
            SendToPage(STORE_CHILD_STORE, STORE_PAGE_MSG_FILL, nullptr);
        }
        break;
    case STORE_CHILD_CREATE_LOGIN:
        if (state == STORE_STATE_CREATE_LOGIN && id == STORE_NOTIFY_CLICK)
            RefreshIfChanged(SetNext(msg->param1 ? STORE_STATE_SUBMIT : UI_INTERFACE_STATE_NONE));
        break;
    case STORE_CHILD_CREATE_NEW:
        if (state == STORE_STATE_CREATE_NEW && id == STORE_NOTIFY_CLICK)
            RefreshIfChanged(
                SetNext(msg->param1 ? STORE_STATE_CREATE_LOGIN : UI_INTERFACE_STATE_NONE));
        break;
    case STORE_CHILD_NEW_NEXT:
        if (click) {
            SendCreateAccount();
            StoreClickSound();
        }
        break;
    case STORE_CHILD_LINK_EXISTING:
        OnLinkNotify(msg);
        break;
    case STORE_CHILD_LOGIN_NEXT:
        if (click) {
            SendLogin();
            StoreClickSound();
        }
        break;
    case STORE_CHILD_LOGO:
    case STORE_CHILD_PROMO:
        if (id != STORE_NOTIFY_CLICK)
            break;
        if (state == STORE_STATE_PROMO)
            GoBack();
        else if (IsCategoryState(state))
            RefreshIfChanged(Replace(STORE_STATE_START_PAGE));
        break;
    case STORE_CHILD_PHONE:
        if (id == STORE_NOTIFY_CLICK) {
            GoBack();
            ShowError(STORE_CHILD_ERROR_PHONE, STORE_EVENT_PHONE_QUOTE,
                      reinterpret_cast<const uint8_t*>(msg->param1), 0);
        }
        break;
    case STORE_CHILD_NAV_BAR:
        if (id == STORE_NAVBAR_NOTIFY_CHECKOUT)
            CardCheckout();
        else if (id == STORE_NAVBAR_NOTIFY_EXIT)
            OnExit();
        break;
    case STORE_CHILD_STORE:
        if (id == STORE_NOTIFY_CLICK)
            AimAtCart(reinterpret_cast<FrameRectF*>(msg->param2));
        break;
    case STORE_CHILD_EMPTY_QUESTION:
        if (id == STORE_NOTIFY_QUESTION_YES) {
            StoreShopCartClear();
            SendToPage(STORE_CHILD_NAV_BAR, STORE_NAVBAR_MSG_PRESS_EXIT, nullptr);
        }
        break;
    default:
        OnDialogNotify(msg);
        break;
    }
}

void CStoreFrame::OnLinkNotify(const FrameNotifyMsg* msg) {
    const int32_t ready = m_existingReady ? STORE_STATE_SUBMIT : UI_INTERFACE_STATE_NONE;
    if (msg->notifyId == STORE_NOTIFY_SECOND && msg->param1 == 0) {
        RefreshIfChanged(Replace(STORE_STATE_LINK_CHOICE));
        RefreshIfChanged(SetNext(STORE_STATE_CREATE_NEW));
    } else if (msg->notifyId == STORE_NOTIFY_SECOND) {
        RefreshIfChanged(Replace(STORE_STATE_LINK_LOGIN));
        RefreshIfChanged(SetNext(ready));
    } else if (msg->notifyId == STORE_NOTIFY_CLICK) {
        m_existingReady = msg->param1 ? 1 : 0;
        RefreshIfChanged(Replace(STORE_STATE_LINK_LOGIN));
        RefreshIfChanged(SetNext(m_existingReady ? STORE_STATE_SUBMIT : UI_INTERFACE_STATE_NONE));
    }
}

void CStoreFrame::ShowExpired() {
    DestroyChild(STORE_CHILD_EXPIRED);
    const char16_t* body = TextEncode(TEXT_CHECKOUT_EXPIRED);
    const uint32_t dialog =
        FrameCreate(m_frameId, EXPIRED_STYLE, STORE_CHILD_EXPIRED, UiCtlMsgDlgProc,
                    reinterpret_cast<uintptr_t>(&body), nullptr);
    if (!dialog || !FrameIsValid(dialog))
        return;
    FrameAddClass(dialog, UiCtlDlgProc, 0);
    FrameSendMsg(dialog, DLG_MSG_SET_BTN5_TEXT, TextEncode(TEXT_OK), nullptr);
}

void CStoreFrame::OnExit() {
    if (m_cart.lines.Count() == 0) {
        Close();
        return;
    }
    DestroyChild(STORE_CHILD_EMPTY_QUESTION);
    const char16_t* body = TextEncode(TEXT_EMPTY_CART_QUESTION);
    const uint32_t dialog =
        FrameCreate(m_frameId, QUESTION_STYLE, STORE_CHILD_EMPTY_QUESTION, UiCtlMsgDlgProc,
                    reinterpret_cast<uintptr_t>(&body), nullptr);
    if (!dialog || !FrameIsValid(dialog))
        return;
    FrameAddClass(dialog, UiCtlDlgProc, 0);
    FrameSendMsg(dialog, DLG_MSG_SET_BTN6_TEXT, TextEncode(TEXT_YES), nullptr);
    FrameSendMsg(dialog, DLG_MSG_SET_BTN4_TEXT, TextEncode(TEXT_NO), nullptr);
}

// The category page aims the fly-to-cart popup at the navigation bar's cart button.
void CStoreFrame::AimAtCart(FrameRectF* rect) {
    const uint32_t bar = Child(STORE_CHILD_NAV_BAR);
    const uint32_t page = Child(STORE_CHILD_STORE);
    if (!rect || !bar || !page)
        return;
    FrameRectF cart = {};
    FrameSendMsg(bar, STORE_NAVBAR_MSG_CART_RECT, nullptr, &cart);
    const FramePoint corner = FrameMapPoint(bar, {cart.x1, cart.y1}, page);
    *rect = {corner.x, corner.y, corner.x + (cart.x2 - cart.x1), corner.y + (cart.y2 - cart.y1)};
}

uint32_t StoreFrameProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_BASE_QUERY) {
        *static_cast<const FrameBaseQueryMsg*>(arg)->styles |= STORE_CLASS_STYLE;
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_RENDER) {
        if (hdr->param && *hdr->param)
            StoreBackdropDraw(&static_cast<CStoreFrame*>(UiCtlInstanceGet(hdr))->m_backdrop,
                              hdr->frameId, static_cast<const FrameRenderMsg*>(arg));
        return 0;
    }
    if ((hdr->msgId >= STORE_MSG_CART_ADDED && hdr->msgId <= STORE_MSG_LINK_REFRESH) ||
        hdr->msgId == STORE_MSG_CLOSE_ALL) {
        if (hdr->param && *hdr->param)
            static_cast<CStoreFrame*>(UiCtlInstanceGet(hdr))->OnStoreMsg(hdr->msgId, arg, out);
        return 0;
    }
    const uint32_t result = UiCtlInstanceProc<CStoreFrame>(hdr, arg, out);
    return hdr->msgId == FRAME_MSG_RENDER_ALL ? 0 : result;
}
