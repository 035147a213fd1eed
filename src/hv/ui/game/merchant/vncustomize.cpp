// The customize page: the player's items that can be customized or already are, a detail of
// the selected one with the fixed price of the service, and the Customize button. Customized
// items are listed greyed and marked, and cannot be customized again.
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/mem.h"
#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/marketplace/marpconfirmremoval.h"
#include "hv/ui/game/merchant/vnconst.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

enum : uint32_t {
    CU_BTN_EXIT = 0,
    CU_BTN_CUSTOMIZE = 1,
    CU_DETAIL = 2,
    CU_INVENTORY = 3,
    CU_HELP = 4,
    CU_DIALOG = 5,
};
// Child codes of an item frame. They share one code space with the base entry's children, such as
// VN_ITEM_NAME, so they must not collide with those.
enum : uint32_t {
    CU_ITEM_GOLD = 4,
    CU_ITEM_CUSTOMIZED = 5,
};
enum : uint32_t {
    CUSTOMIZE_TEXT_EXIT = 967,
    TEXT_CUSTOMIZE = 977,
    CUSTOMIZE_TEXT_HELP = 978,
    TEXT_CUSTOMIZED = 979,
};
// Carries the price as the argument itself, not as a pointer. VnCustomizeItemProc takes it before
// VnItemProc sees it, so the number must stay distinct from the messages handled there.
constexpr uint32_t VN_CUSTOMIZE_MSG_PRICE = 77;
constexpr uint32_t ITEM_FLAG_CUSTOMIZABLE = 0x2000000;
constexpr uint32_t NAME_COLOR_CUSTOMIZED = 0xFFA0A0A0;
constexpr uint32_t SOUND_CUSTOMIZED = 144762;

// Serves both as list entry and as detail. The detail has the gold display and reports to the
// page; a list entry has the customized mark instead and stays silent.
class CVnCustomizeItem : public CVnItem {
public:
    void Refresh(bool full) override;
    void UpdateAffordable();
    // The last result of UpdateAffordable, kept so that only a change is reported.
    uint32_t m_affordable = 0;
    // The page sends the price to its detail; in a list entry this stays 0.
    uint32_t m_price = 0;
};

// The base refresh runs first, so the colour chosen here is the last one set. Both colours are
// written explicitly because a frame may move from a customized item to a plain one.
void CVnCustomizeItem::Refresh(bool full) {
    CVnItem::Refresh(full);
    const bool customized = m_itemId && ItemCliIsCustomized(m_itemId);
    if (const uint32_t name = FrameGetChild(m_frameId, VN_ITEM_NAME))
        CtlTextMlSetTextColor(name, customized ? NAME_COLOR_CUSTOMIZED : NAME_COLOR);
    if (const uint32_t mark = FrameGetChild(m_frameId, CU_ITEM_CUSTOMIZED))
        FrameShow(mark, customized);
    UpdateAffordable();
}

// With a price of 600, going from 500 to 650 gold turns the result from 0 to 1 and sends one
// notification; a further rise sends none. The new value is stored before notifying, so a nested
// call sees it and does not report again.
void CVnCustomizeItem::UpdateAffordable() {
    const uint32_t affordable =
        m_itemId && ItemCliGetGold() >= m_price && ItemCliCanCustomize(m_itemId);
    if (affordable == m_affordable)
        return;
    m_affordable = affordable;
    if (IsDetail())
        FrameNotify(m_frameId, VN_ITEM_NOTIFY_AFFORDABLE, affordable, 0);
}

// The downcast holds only for frames run by VnCustomizeItemProc, whose slot was filled by
// CreateCustomizeItem. Callers check the result for null.
CVnCustomizeItem* CustomizeItem(const FrameMsgHdr* hdr) {
    return static_cast<CVnCustomizeItem*>(VnItemGet(hdr));
}

void CreateCustomizeItem(const FrameMsgHdr* hdr, const FrameCreateMsg* msg) {
    ASSERTMSG(hdr->param, "hdr.param");
    // A filled slot would mean a second create, and overwriting it would lose the first entry.
    ASSERTMSG(!*hdr->param, "!*hdr.param");
    auto* entry = new (MemNew(sizeof(CVnCustomizeItem))) CVnCustomizeItem;
    *hdr->param = reinterpret_cast<uintptr_t>(static_cast<CVnItem*>(entry));
    // Refresh finds the children through this id, so it is set before other calls on the entry.
    entry->m_frameId = hdr->frameId;
    const bool detail = entry->IsDetail();
    if (detail) {
        FrameCreate(hdr->frameId, 0x20000, CU_ITEM_GOLD, VnGetGameProcs().gold, 0, u"Gold");
    } else {
        const uintptr_t text[1] = {reinterpret_cast<uintptr_t>(TextEncode(TEXT_CUSTOMIZED))};
        FrameCreate(hdr->frameId, 0x28000 | FRAME_STYLE_HIDDEN, CU_ITEM_CUSTOMIZED, CtlTextProc,
                    reinterpret_cast<uintptr_t>(text), u"TxtCustomized");
    }
    // The gold or the mark already exists here, so a refresh from now on can find it.
    entry->OnCreate(msg->createParam);
    FrameApplyForm(hdr->frameId, detail ? u"VnCustomize-Item-Detail" : u"VnCustomize-Item");
    FrameRegisterMsg(hdr->frameId, ITEM_EVENT_GOLD);
}

class CVnCustomizePage : public CVnPage {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;

    uint32_t m_price = 0;
    uint32_t m_selectedItemId = 0;
    // Mirrors the detail's last report. The detail is silent when the answer stays the same, so
    // the page has to remember it between selections.
    uint32_t m_detailAffordable = 0;

protected:
    // The selection, the gold or an answer may have changed while the question was open.
    void Customize(uint32_t item) {
        // The id passed in was captured at the click. If the question was about item 12 and 15 is
        // selected when it is answered, nothing is sent.
        if (item != m_selectedItemId || Issued() || !m_detailAffordable)
            return;
        // One item is given along with the price and nothing is listed as received. Issue follows,
        // so the Issued checks hold back a second request.
        CharCliSendTransaction(CHAR_TRANSACTION_CUSTOMIZE, m_price, 1, &m_selectedItemId, nullptr,
                               0, 0, nullptr, nullptr);
        Issue();
    }
    // A refusal leaves the button off: the next selection or gold change decides again.
    void UpdateButton() override {}
};

void CVnCustomizePage::OnCreate(const FrameCreateMsg* msg) {
    const auto* service = reinterpret_cast<const VnTabDesc*>(msg->createParam);
    ASSERTMSG(service, "msg.createParam");
    ASSERTMSG(service->kind == CHAR_TRANSACTION_CUSTOMIZE,
              "service.service == CHAR_TRANSACTION_CUSTOMIZE");
    // These inherited fields tell the shared page code which service, dialog, button and sound are
    // this page's. They are filled in before the answers are registered and before any child can
    // notify.
    m_service = CHAR_TRANSACTION_CUSTOMIZE;
    m_dialogCode = CU_DIALOG;
    m_button = CU_BTN_CUSTOMIZE;
    m_sound = SOUND_CUSTOMIZED;
    m_price = service->value;
    RegisterAnswers();
    // CtlTextProc is given the address of a one-element array, while the buttons below take the
    // text pointer itself.
    const uintptr_t help[1] = {reinterpret_cast<uintptr_t>(TextEncode(CUSTOMIZE_TEXT_HELP))};
    FrameCreate(m_frameId, 0x40000, CU_HELP, CtlTextProc, reinterpret_cast<uintptr_t>(help),
                u"TxtHelp");
    // The detail starts with item id 0, meaning no item.
    const uint32_t none = 0;
    FrameCreate(m_frameId, 0x1001, CU_DETAIL, VnCustomizeItemProc,
                reinterpret_cast<uintptr_t>(&none), u"ItemDetail");
    FrameCreate(m_frameId, 0x20002, CU_BTN_CUSTOMIZE, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_CUSTOMIZE)), u"BtnCustomize");
    FrameCreate(m_frameId, 0x20000, CU_BTN_EXIT, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(CUSTOMIZE_TEXT_EXIT)), u"BtnExit");
    // Created after the detail and the button because its selection handler uses both; a selection
    // arriving without a detail would be dropped.
    const VnInventoryCreateParam inventory = {VN_BAGSELECT_STYLE_EQUIPMENT_ON, VnCustomizeFilter, 0,
                                              VnCustomizeItemProc};
    FrameCreate(m_frameId, 0, CU_INVENTORY, VnPlayerInventoryProc,
                reinterpret_cast<uintptr_t>(&inventory), u"PlayerInventory");
    FrameApplyForm(m_frameId, u"VnCustomize");
}

void CVnCustomizePage::OnChildNotify(const FrameNotifyMsg* msg) {
    switch (msg->childCode) {
    case CU_BTN_EXIT:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return;
    case CU_BTN_CUSTOMIZE:
        if (msg->notifyId != CTL_BTN_NOTIFY_CLICK || !m_selectedItemId || Issued() ||
            !m_detailAffordable)
            return;
        // Customizing takes a listed item off the marketplace: asked first.
        MarpConfirmThen(m_frameId, MARP_OPENER_CHILD, {m_selectedItemId, 0, MARP_REASON_CUSTOMIZE},
                        [this, item = m_selectedItemId] { Customize(item); });
        return;
    case CU_DETAIL:
        if (msg->notifyId == VN_ITEM_NOTIFY_AFFORDABLE) {
            m_detailAffordable = uint32_t(msg->param1);
            // A gold change while a request is pending must not turn the button back on.
            Enable(CU_BTN_CUSTOMIZE, m_detailAffordable && !Issued());
        }
        return;
    case CU_INVENTORY: {
        const uint32_t detail = Child(CU_DETAIL);
        if (msg->notifyId == VN_INVENTORY_NOTIFY_SELECTION && detail) {
            // For a selection param1 points to the item id, and null or a zero id means nothing is
            // selected. For an activation further down param1 is the id itself.
            const auto* item = reinterpret_cast<const uint32_t*>(msg->param1);
            if (item && *item) {
                m_selectedItemId = *item;
                FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, item, nullptr);
                // Sent after the item, so affordability is worked out again with both known. On
                // the first selection the detail still has price 0 and may count as affordable for
                // a moment; this settles it before the button is decided.
                FrameSendMsg(detail, VN_CUSTOMIZE_MSG_PRICE, Value(m_price), nullptr);
                FrameShow(detail, true);
                // The entry reports only changes: a new selection decides the button itself.
                Enable(CU_BTN_CUSTOMIZE, m_detailAffordable && !Issued());
            } else {
                FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, nullptr, nullptr);
                m_selectedItemId = 0;
                FrameShow(detail, false);
                // Done last, so it overrides any report the clear may have caused.
                Enable(CU_BTN_CUSTOMIZE, false);
            }
        } else if (msg->notifyId == VN_INVENTORY_NOTIFY_ACTIVATE &&
                   uint32_t(msg->param1) == m_selectedItemId) {
            // Activating the selected item goes through the button, so it meets the same checks
            // and the same marketplace question as a click.
            if (const uint32_t button = Child(CU_BTN_CUSTOMIZE); button && FrameIsEnabled(button))
                FrameSendMsg(button, CTL_BTN_MSG_CLICK, nullptr, nullptr);
        }
        return;
    }
    default:
        return;
    }
}

} // namespace

// True leaves the item out. Without data or the flag an item is dropped even if customized; with
// the flag it stays when it is already customized or can be now.
bool VnCustomizeFilter(uint32_t item, uint32_t) {
    const ItemCliData* data = ItemCliGetData(item);
    if (!data || !(data->flags & ITEM_FLAG_CUSTOMIZABLE))
        return true;
    return !ItemCliIsCustomized(item) && !ItemCliCanCustomize(item);
}

uint32_t VnCustomizeItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        CreateCustomizeItem(hdr, static_cast<const FrameCreateMsg*>(arg));
        return 0;
    case VN_CUSTOMIZE_MSG_PRICE:
        if (CVnCustomizeItem* entry = CustomizeItem(hdr)) {
            // The price is stored before UpdateAffordable, which compares the gold against it.
            entry->m_price = uint32_t(reinterpret_cast<uintptr_t>(arg));
            if (const uint32_t gold = FrameGetChild(hdr->frameId, CU_ITEM_GOLD))
                FrameSendMsg(gold, GOLD_MSG_SET, arg, nullptr);
            entry->UpdateAffordable();
        }
        return 0;
    case ITEM_EVENT_GOLD:
        if (CVnCustomizeItem* entry = CustomizeItem(hdr))
            entry->UpdateAffordable();
        return 0;
    default:
        // Everything else, including the end of the frame, goes to the shared handler, which finds
        // the entry through the base pointer kept in the slot.
        return VnItemProc(hdr, arg, out);
    }
}

uint32_t VnCustomizeProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnCustomizePage>(hdr, arg, out);
}
