// The guild service page: the services the trader offers the player's guild, each bought once
// for a fixed gold price. Owned services stay listed, marked and without a price; one purchase
// is in flight at a time and its success is told in the chat.
#include <algorithm>
#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/comm/commapi.h"
#include "hv/const/constguild.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/merchant/vnconst.h"
#include "hv/ui/game/merchant/vnint.h"

namespace {

enum : uint32_t {
    GS_HELP = 0,
    GS_BTN_BUY = 1,
    GS_BTN_EXIT = 2,
    GS_LIST = 3,
    GS_DETAIL = 4,
    GS_DIALOG = 5,
};
// The description exists just in the detail entry and the selection frame just in list entries, so
// code shared by both looks children up and tests for 0.
enum : uint32_t {
    ENTRY_ICON = 0,
    ENTRY_OWNED = 1,
    ENTRY_NAME = 2,
    ENTRY_DESC = 3,
    ENTRY_PRICE = 4,
    GUILD_ADD_SERVICE_ENTRY_SELECTION = 5,
};
enum : uint32_t {
    GUILD_ADD_SERVICE_TEXT_EXIT = 967,
    TEXT_OWNED = 981,
    GUILD_ADD_SERVICE_TEXT_BUY = 982,
    TEXT_TIP_GOLD = 983,  // {name, the gold missing}
    TEXT_TIP_OWNED = 984, // {name}
    GUILD_ADD_SERVICE_TEXT_HELP = 985,
    TEXT_BOUGHT = 1834, // {name}
    GUILD_ADD_SERVICE_TEXT_NONE = 100298,
};
// One past the last service, so a check for service >= GUILD_SERVICES catches "none" as well.
constexpr uint32_t NO_SERVICE = GUILD_SERVICES;
constexpr uint32_t NO_ICON = ~0u;
constexpr uint32_t ART_ICONS = 175137;
constexpr uint32_t ICONS = 14;
constexpr float GUILD_ADD_SERVICE_BUTTON_WIDTH = 120;
constexpr float DETAIL_HEIGHT = 150;
constexpr float ICON_SMALL = 24;
constexpr float ICON_LARGE = 64;
constexpr float GUILD_ADD_SERVICE_GAP = 4;
constexpr float PRICE_WIDTH = 90;

struct GuildAddServiceServiceRow {
    uint32_t name;
    uint32_t description;
    uint32_t icon;
};
// The row index is the service number, which is also its bit in the offered and owned masks. The
// icon column has to be spelled out because the last three rows break the sequence with 13, 11 and
// 12.
constexpr GuildAddServiceServiceRow SERVICES[GUILD_SERVICES] = {
    {GUILD_ADD_SERVICE_TEXT_NONE, GUILD_ADD_SERVICE_TEXT_NONE, NO_ICON},
    {986, 987, 0},
    {988, 989, 1},
    {990, 991, 2},
    {992, 993, 3},
    {994, 995, 4},
    {996, 997, 5},
    {998, 999, 6},
    {1000, 1001, 7},
    {1002, 1003, 8},
    {1004, 1005, 9},
    {1006, 1007, 10},
    {79112, 79113, 13},
    {79114, 79115, 11},
    {79116, 79117, 12}};

// One image list shared by the entries, loaded when the frame class starts and closed when it
// shuts down; while it is null, entries hide their icon.
HFrameImageList& Icons() {
    static HFrameImageList s_iconImageList = nullptr;
    return s_iconImageList;
}

// Gives the coded name; a number past the table falls back to a fixed text instead of reading
// beyond the rows.
std::u16string ServiceName(uint32_t service) {
    return service < GUILD_SERVICES ? TextEncode(SERVICES[service].name)
                                    : TextEncode(GUILD_ADD_SERVICE_TEXT_NONE);
}

// The entry keeps the service it shows in its class slot (NO_SERVICE: none).
uintptr_t& EntryService(const FrameMsgHdr* hdr) {
    return *hdr->param;
}

// Builds either the large detail entry or a list row, depending on the frame's style. The children
// are made first, because the two messages at the end fill them in.
void EntryCreate(const FrameMsgHdr* hdr, const FrameCreateMsg* msg) {
    const uint32_t frame = hdr->frameId;
    // Must precede the messages below: EntrySetService skips a service equal to the stored one, so
    // a slot left at 0 would make service 0 look already shown.
    EntryService(hdr) = NO_SERVICE;
    const bool detail = FrameTestStyles(frame, VN_ITEM_STYLE_DETAIL) != 0;
    if (const uint32_t icon =
            FrameCreate(frame, FRAME_STYLE_HIDDEN, ENTRY_ICON, CtlImageListProc, 0, nullptr))
        FrameSetMouseFlags(icon, 0, ~0u);
    if (const uint32_t name =
            FrameCreate(frame, CTLTEXT_STYLE_VCENTER, ENTRY_NAME, CtlTextProc, 0, nullptr)) {
        FrameSendMsg(name, CTLTEXT_MSG_SET_FLAGS, Value(64), nullptr);
        FrameSetMouseFlags(name, 0, ~0u);
        CtlTextSetColor(name, &NAME_COLOR);
        if (detail)
            FrameSetTextStyle(name, 7);
    }
    const uintptr_t owned[1] = {reinterpret_cast<uintptr_t>(TextEncode(TEXT_OWNED))};
    // Starts hidden; VN_GUILD_SERVICE_MSG_OWNED swaps it with the price.
    if (const uint32_t text =
            FrameCreate(frame, 0xA0100 | FRAME_STYLE_HIDDEN, ENTRY_OWNED, CtlTextProc,
                        reinterpret_cast<uintptr_t>(owned), nullptr)) {
        FrameSetTextStyle(text, 4);
        FrameSetMouseFlags(text, 0, ~0u);
    }
    // The gold and selection frames come from procedures held elsewhere, and an entry is still
    // built when they are not set.
    if (VnGetGameProcs().gold)
        if (const uint32_t gold =
                FrameCreate(frame, 0x20100, ENTRY_PRICE, VnGetGameProcs().gold, 0, nullptr))
            FrameSetMouseFlags(gold, 0, ~0u);
    if (detail) {
        const CtlViewPageDesc page = {0, CtlTextProc, 0};
        FrameCreate(frame, 0x20000, ENTRY_DESC, UiCtlViewProc, reinterpret_cast<uintptr_t>(&page),
                    nullptr);
    } else if (VnGetGameProcs().selection) {
        if (const uint32_t selection = FrameCreate(frame, 0, GUILD_ADD_SERVICE_ENTRY_SELECTION,
                                                   VnGetGameProcs().selection, 0, nullptr)) {
            FrameSetDepth(selection, -1);
            FrameSetMouseFlags(selection, 0, ~0u);
        }
    }
    const auto* param = reinterpret_cast<const uint32_t*>(msg->createParam);
    // List rows are created with a {service, owned} pair. The detail entry gets no parameter and
    // stays without a service until RefreshDetail sends one.
    if (param) {
        FrameSendMsg(frame, VN_GUILD_SERVICE_MSG_SET_SERVICE, Value(param[0]), nullptr);
        FrameSendMsg(frame, VN_GUILD_SERVICE_MSG_OWNED, Value(param[1]), nullptr);
    }
}

// A service past the table is logged and refused, and the entry goes on showing what it had.
void EntrySetService(const FrameMsgHdr* hdr, uint32_t service) {
    if (EntryService(hdr) == service)
        return;
    if (service >= GUILD_SERVICES) {
        LogMsgA(2, "Guild service entry: service %u is past the table; not shown", service);
        return;
    }
    EntryService(hdr) = service;
    const GuildAddServiceServiceRow& row = SERVICES[service];
    const uint32_t frame = hdr->frameId;
    if (const uint32_t icon = FrameGetChild(frame, ENTRY_ICON)) {
        if (row.icon != NO_ICON && Icons())
            CtlImageListSetImage(icon, Icons(), row.icon);
        // Hidden both for a service without an icon and when the image list is not loaded.
        FrameShow(icon, row.icon != NO_ICON && Icons());
    }
    if (const uint32_t name = FrameGetChild(frame, ENTRY_NAME))
        CtlTextSetText(name, TextEncode(row.name));
    if (const uint32_t price = FrameGetChild(frame, ENTRY_PRICE))
        FrameSendMsg(price, FRAME_MSG_EX, Value(ConstGuildGetServiceCost(service)), nullptr);
    if (const uint32_t desc = FrameGetChild(frame, ENTRY_DESC))
        CtlTextSetText(desc, TextEncode(row.description));
}

// The icon takes the left edge, price and owned mark are set from the right, and the name gets
// what remains between them. Rectangles are placed from the bottom up.
void EntryLayout(const FrameMsgHdr* hdr, const FrameLayoutMsg* msg) {
    const uint32_t frame = hdr->frameId;
    const bool detail = FrameTestStyles(frame, VN_ITEM_STYLE_DETAIL) != 0;
    const float width = msg->clientWidth;
    const float height = msg->clientHeight;
    const float font = FrameGetFontHeight(frame);
    if (const uint32_t selection = FrameGetChild(frame, GUILD_ADD_SERVICE_ENTRY_SELECTION))
        FrameSetRect(selection, {0, 0}, {width, height});
    const float inset = detail ? 0 : GUILD_ADD_SERVICE_GAP;
    const float band = detail ? ICON_LARGE : height - 4;
    // In the detail entry the band is the top 64 units, so at a height of 150 it starts at 86 and
    // the description lies below it. A list row 28 high has a band of 24 starting at 2.
    const float bandBottom = detail ? height - ICON_LARGE : 2;
    const float iconSize = detail ? ICON_LARGE : ICON_SMALL;
    float left = inset;
    if (const uint32_t icon = FrameGetChild(frame, ENTRY_ICON)) {
        FrameSetRect(icon, {left, bandBottom + (band - iconSize) / 2}, {iconSize, iconSize});
        left += iconSize + GUILD_ADD_SERVICE_GAP;
    }
    float right = width - (detail ? 10 : inset);
    const float priceHeight = FrameTextStyleGetHeight(0);
    const uint32_t price = FrameGetChild(frame, ENTRY_PRICE);
    // A hidden price takes no room, so the owned mark moves into its place; this is why a change
    // of ownership needs a new layout.
    if (price && FrameIsShown(price)) {
        right -= PRICE_WIDTH;
        FrameSetRect(price, {right, bandBottom + (band - priceHeight) / 2},
                     {PRICE_WIDTH, priceHeight});
        right -= GUILD_ADD_SERVICE_GAP;
    }
    const uint32_t owned = FrameGetChild(frame, ENTRY_OWNED);
    if (owned && FrameIsShown(owned)) {
        const FramePoint size = FrameMeasure(owned, {right - left, band});
        right -= size.x;
        FrameSetRect(owned, {right, bandBottom + (band - size.y) / 2}, size);
        right -= GUILD_ADD_SERVICE_GAP;
    }
    if (const uint32_t name = FrameGetChild(frame, ENTRY_NAME)) {
        // Room for two lines of text, but no more than the band, centred in it.
        const float nameHeight = std::min(2 * font, band);
        FrameSetRect(name, {left, bandBottom + (band - nameHeight) / 2},
                     {std::max(0.0f, right - left), nameHeight});
    }
    if (const uint32_t desc = FrameGetChild(frame, ENTRY_DESC))
        FrameSetRect(desc, {0, 0}, {width, std::max(0.0f, bandBottom - font)});
}

class CVnGuildAddServicePage : public CVnPage {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out) override;

    // Bit n is set when the guild owns service n. It starts from the descriptor and gains a bit
    // when a purchase succeeds.
    uint32_t m_owned = 0;
    // The service whose purchase waits for an answer, NO_SERVICE when there is none. It blocks a
    // second purchase and tells the success handler what was bought.
    uint32_t m_pendingService = NO_SERVICE;

protected:
    void UpdateButton() override;

private:
    uint32_t Selection() const;
    // The bound on 32 keeps the shift defined, as shifting a 32-bit value by 32 or more is not.
    bool Owns(uint32_t service) const { return service < 32 && (m_owned >> service) & 1; }
    void RefreshDetail();
    void Buy();
};

// Expects a descriptor of this page's kind, with the mask of offered services in values[0] and of
// owned ones in values[1].
void CVnGuildAddServicePage::OnCreate(const FrameCreateMsg* msg) {
    const auto* service = reinterpret_cast<const VnTabDesc*>(msg->createParam);
    ASSERTMSG(service, "msg.createParam");
    ASSERTMSG(service->kind == CHAR_TRANSACTION_GUILD_ADD_SERVICE,
              "service.service == CHAR_TRANSACTION_GUILD_ADD_SERVICE");
    m_service = CHAR_TRANSACTION_GUILD_ADD_SERVICE;
    m_dialogCode = GS_DIALOG;
    m_button = GS_BTN_BUY;
    const uint32_t offered = service->values[0];
    // Set before the list is filled, because Owns reads it for each row.
    m_owned = service->values[1];
    const uintptr_t help[1] = {
        reinterpret_cast<uintptr_t>(TextEncode(GUILD_ADD_SERVICE_TEXT_HELP))};
    FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT, GS_HELP, CtlTextProc,
                reinterpret_cast<uintptr_t>(help), nullptr);
    if (const uint32_t buy = FrameCreate(
            m_frameId, 0x20100, GS_BTN_BUY, UiCtlBtnProc,
            reinterpret_cast<uintptr_t>(TextEncode(GUILD_ADD_SERVICE_TEXT_BUY)), nullptr))
        FrameSetTooltipPlacement(buy, 8, 1, {0, 0});
    FrameCreate(m_frameId, 0x20100, GS_BTN_EXIT, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(GUILD_ADD_SERVICE_TEXT_EXIT)), nullptr);
    const CtlViewPageDesc listPage = {0x18000, CtlFrameListSelectProc, 0};
    const uint32_t list = FrameCreate(m_frameId, 0x20000, GS_LIST, UiCtlViewProc,
                                      reinterpret_cast<uintptr_t>(&listPage), nullptr);
    if (list)
        FrameAddClass(list, UiCtlFrameArtProc, 0);
    FrameCreate(m_frameId, 0x1100, GS_DETAIL, VnGuildServiceItemProc, 0, nullptr);
    // Shifting right and back left drops the bits that have rows, so the log shows just the
    // unknown ones: with 15 services, 0x18003 is logged as 0x18000.
    if (offered >> GUILD_SERVICES)
        LogMsgA(2, "Guild service page: offered services 0x%x past the table ignored",
                offered >> GUILD_SERVICES << GUILD_SERVICES);
    for (uint32_t n = 0; list && n < GUILD_SERVICES; ++n) {
        if (!((offered >> n) & 1))
            continue;
        // The service number is the item's code in the list, so it may appear once, and Selection
        // can return the code as the service.
        ASSERTMSG(!CtlFrameListGetItemFrameId(list, n),
                  "!CtlFrameListGetItemFrameId(listFrame, service)");
        const uint32_t param[2] = {n, uint32_t(Owns(n))};
        CtlFrameListAddItem(list, 0, n, VnGuildServiceItemProc, reinterpret_cast<uintptr_t>(param));
    }
    // Without a selection no selection notification has brought the button and the detail up to
    // date, so they get their empty state here.
    if (Selection() == NO_SERVICE) {
        UpdateButton();
        RefreshDetail();
    }
    RegisterAnswers();
    // Gold can change while the page is open, and the button depends on it.
    FrameRegisterMsg(m_frameId, ITEM_EVENT_GOLD);
}

// A missing list, no selection and a code past the table all come back as NO_SERVICE, so callers
// have one case to test.
uint32_t CVnGuildAddServicePage::Selection() const {
    uint32_t code = NO_SERVICE;
    const uint32_t list = Child(GS_LIST);
    if (!list || !CtlFrameListGetSelection(list, &code))
        return NO_SERVICE;
    return code < GUILD_SERVICES ? code : NO_SERVICE;
}

// Has to run after a change of selection, gold, ownership or pending purchase, since both the
// tooltip and the enabled state are worked out from these.
void CVnGuildAddServicePage::UpdateButton() {
    const uint32_t selection = Selection();
    const std::u16string tip =
        VnGuildServiceTip(selection, Owns(selection), m_pendingService != NO_SERVICE);
    const uint32_t buy = Child(GS_BTN_BUY);
    if (!buy)
        return;
    // The old tooltip goes first, because an empty tip sets no new one and the former reason would
    // stay.
    FrameClearTooltip(buy);
    // The size is in bytes and includes the terminator: a tip of 10 characters passes 22.
    if (!tip.empty())
        FrameSetTooltip(buy, 0, UiTipProc, tip.c_str(),
                        uint32_t((tip.size() + 1) * sizeof(char16_t)));
    // The selection is tested before the cost is looked up, so no price is asked for NO_SERVICE.
    FrameEnable(buy, m_pendingService == NO_SERVICE && selection != NO_SERVICE &&
                         !Owns(selection) &&
                         ItemCliGetGold() >= ConstGuildGetServiceCost(selection));
}

void CVnGuildAddServicePage::RefreshDetail() {
    const uint32_t selection = Selection();
    const uint32_t detail = Child(GS_DETAIL);
    if (!detail)
        return;
    FrameShow(detail, selection != NO_SERVICE);
    if (selection == NO_SERVICE)
        return;
    FrameSendMsg(detail, VN_GUILD_SERVICE_MSG_SET_SERVICE, Value(selection), nullptr);
    FrameSendMsg(detail, VN_GUILD_SERVICE_MSG_OWNED, Value(Owns(selection)), nullptr);
}

// Relies on the button being enabled, which implies the conditions asserted here. Ownership does
// not change until the answer arrives.
void CVnGuildAddServicePage::Buy() {
    const uint32_t selection = Selection();
    const uint32_t price = selection < GUILD_SERVICES ? ConstGuildGetServiceCost(selection) : 0;
    ASSERTMSG(m_pendingService == NO_SERVICE, "GUILD_SERVICES == m_pendingService");
    ASSERTMSG(selection != NO_SERVICE, "GUILD_SERVICES != selection");
    ASSERTMSG(!Owns(selection), "!ServiceIsOwned(selection)");
    ASSERTMSG(price <= ItemCliGetGold(), "gold <= ItemCliGetGold()");
    // Marked before UpdateButton, which then turns the button off, so a second click cannot send
    // the purchase again.
    m_pendingService = selection;
    UpdateButton();
    // The message's first word carries the gold, its byte the service.
    CharCliSendGuildService(price, selection, 0, nullptr);
}

// Answers for another kind, or arriving with nothing pending, are reported as handled but change
// nothing.
bool CVnGuildAddServicePage::OnMessage(uint32_t msgId, const void* arg, void*) {
    const auto* words = static_cast<const uint32_t*>(arg);
    switch (msgId) {
    case ITEM_EVENT_GOLD:
        UpdateButton();
        return true;
    case UI_MSG_CHAR_VENDOR_RESULT:
        if (!words || words[0] != m_service || m_pendingService == NO_SERVICE)
            return true;
        // Cleared before UpdateButton, so the same service can be tried again straight away if the
        // gold still suffices.
        m_pendingService = NO_SERVICE;
        UpdateButton();
        ShowError(VnTransactionErrorText(m_service, words[1]));
        return true;
    case UI_MSG_CHAR_VENDOR_CLOSE: {
        if (!words || words[0] != m_service || m_pendingService == NO_SERVICE)
            return true;
        // Just the kind is read from the answer, so the service bought is taken from the pending
        // one, not from the selection, which may have moved on.
        const uint32_t bought = m_pendingService;
        const uint32_t list = Child(GS_LIST);
        const uint32_t entry = list ? CtlFrameListGetItemFrameId(list, bought) : 0;
        ASSERTMSG(entry, "serviceFrame");
        FrameSendMsg(entry, VN_GUILD_SERVICE_MSG_OWNED, Value(1), nullptr);
        const std::u16string name = ServiceName(bought);
        CommCliPostCodedText(COMM_GUILD,
                             TextEncodeParams(TEXT_BOUGHT, TEXT_PARAM_CODED1, name.c_str(), 0u));
        // Recorded before RefreshDetail and UpdateButton, which both ask Owns.
        m_owned |= 1u << bought;
        m_pendingService = NO_SERVICE;
        if (Selection() == bought)
            RefreshDetail();
        // Needed even when another service is selected, as the end of the pending purchase can
        // enable the button for it.
        UpdateButton();
        return true;
    }
    default:
        return false;
    }
}

void CVnGuildAddServicePage::OnChildNotify(const FrameNotifyMsg* msg) {
    switch (msg->childCode) {
    case GS_BTN_BUY:
        // The enabled state is checked again here, because Buy asserts its conditions instead of
        // refusing.
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK && FrameIsEnabled(msg->frameId))
            Buy();
        return;
    case GS_BTN_EXIT:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return;
    case GS_LIST:
        if (msg->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            const auto* inner = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
            // A double click on a row is turned into a click on the buy button, so it takes the
            // same path and checks as a real press.
            if (inner && inner->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK)
                if (const uint32_t buy = Child(GS_BTN_BUY); buy && FrameIsEnabled(buy))
                    FrameSendMsg(buy, CTL_BTN_MSG_CLICK, nullptr, nullptr);
        } else if (msg->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED ||
                   msg->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            UpdateButton();
            RefreshDetail();
        }
        return;
    default:
        return;
    }
}

// Help goes to the top, the buttons to the bottom, and the list and detail share the space
// between, with the list above the detail.
void CVnGuildAddServicePage::OnLayout(const FrameLayoutMsg* msg) {
    const float width = msg->clientWidth;
    float top = msg->clientHeight;
    const float font = FrameGetFontHeight(m_frameId);
    if (const uint32_t help = Child(GS_HELP)) {
        const FramePoint size = FrameMeasure(help, {width, top});
        FrameSetRect(help, {0, top - size.y}, {width, size.y});
        top -= size.y + font;
    }
    float bottom = 0;
    float right = width;
    // Placed from the right edge inwards, so the exit button is rightmost and the buy button
    // stands to its left.
    for (uint32_t code : {GS_BTN_EXIT, GS_BTN_BUY}) {
        const uint32_t button = Child(code);
        if (!button)
            continue;
        const FramePoint size = FrameMeasure(button, {width, top});
        const float w = std::max(GUILD_ADD_SERVICE_BUTTON_WIDTH, size.x);
        right -= w;
        FrameSetRect(button, {right, 0}, {w, size.y});
        bottom = std::max(bottom, size.y);
    }
    const float space = std::max(0.0f, top - bottom);
    const uint32_t detail = Child(GS_DETAIL);
    // The detail is shown when it fills at most half of the free space: 300 units are enough for
    // its 150, while at 299 it is hidden and the list takes the whole height.
    const bool roomy = DETAIL_HEIGHT <= space / 2;
    if (detail) {
        FrameSetRect(detail, {0, bottom}, {width, DETAIL_HEIGHT});
        if (!roomy)
            FrameShow(detail, false);
        else if (Selection() != NO_SERVICE)
            FrameShow(detail, true);
    }
    if (const uint32_t list = Child(GS_LIST)) {
        const float below = roomy && detail ? bottom + DETAIL_HEIGHT : bottom;
        FrameSetRect(list, {0, below}, {width, std::max(0.0f, top - below)});
    }
}

} // namespace

// Explains why the service cannot be bought. The order decides: a pending purchase or no service
// gives no tip, then comes ownership, then missing gold; an empty string means there is nothing to
// explain.
std::u16string VnGuildServiceTip(uint32_t service, bool owned, bool pending) {
    if (pending || service >= GUILD_SERVICES)
        return u"";
    const std::u16string name = ServiceName(service);
    if (owned)
        return TextEncodeParams(TEXT_TIP_OWNED, TEXT_PARAM_CODED1, name.c_str(), 0u);
    const uint32_t price = ConstGuildGetServiceCost(service);
    const uint32_t gold = ItemCliGetGold();
    if (gold >= price)
        return u"";
    // Gold is below the price at this point, so the unsigned difference cannot wrap: a price of
    // 1000 with 400 gold reports 600 missing.
    const std::u16string missing = ItemCliFormatGold(price - gold, 0);
    return TextEncodeParams(TEXT_TIP_GOLD, TEXT_PARAM_CODED1, name.c_str(), TEXT_PARAM_CODED1 + 1,
                            missing.c_str(), 0u);
}

// Serves list rows and the detail entry alike, told apart by VN_ITEM_STYLE_DETAIL; the service
// shown is kept in the class slot, so no object is allocated for an entry.
uint32_t VnGuildServiceItemProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_START: {
        ASSERTMSG(!Icons(), "!s_iconImageList");
        Icons() = UiCtlImageListLoad(17, 7, 18, {64, 64}, {256, 256}, ART_ICONS, ICONS);
        return 0;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        HandleCloseIfOpen(Icons());
        Icons() = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        EntryCreate(hdr, static_cast<const FrameCreateMsg*>(arg));
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_LAYOUT:
        EntryLayout(hdr, static_cast<const FrameLayoutMsg*>(arg));
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_MEASURE: {
        const auto* msg = static_cast<const FrameMeasureMsg*>(arg);
        const uint32_t name = FrameGetChild(hdr->frameId, ENTRY_NAME);
        // The name's own font is preferred, because the detail entry and list rows may use
        // different text styles and the row height must fit two lines of the name. A font height
        // of 10 gives max(20, 24) + 4 = 28, one of 16 gives 36; the 4 is the margin EntryLayout
        // takes off again.
        const float font = name ? FrameGetFontHeight(name) : FrameGetFontHeight(hdr->frameId);
        const bool detail = FrameTestStyles(hdr->frameId, VN_ITEM_STYLE_DETAIL) != 0;
        *msg->desired = {msg->availWidth,
                         detail ? DETAIL_HEIGHT : std::max(2 * font, ICON_SMALL) + 4};
        return 0;
    }
    case FRAME_MSG_NONCLIENT_INSETS:
        if (!FrameTestStyles(hdr->frameId, VN_ITEM_STYLE_DETAIL) && out) {
            auto* insets = static_cast<float*>(out);
            insets[0] = 0, insets[1] = 2, insets[2] = 0, insets[3] = 2;
            return 0;
        }
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
        // Adding the double click bit turns the click notification into the next number, so the
        // double click id has to follow directly after it.
        if (mouse && mouse->button == 0 && mouse->buttonState)
            FrameNotify(hdr->frameId, VN_ITEM_NOTIFY_CLICK + (mouse->doubleClick & 1), 0, 0);
        return FrameDefProc(hdr, arg, out);
    }
    case FRAME_MSG_HOVER:
        if (const uint32_t selection =
                FrameGetChild(hdr->frameId, GUILD_ADD_SERVICE_ENTRY_SELECTION))
            FrameSendMsg(selection, FRAME_MSG_EX, arg, nullptr);
        return FrameDefProc(hdr, arg, out);
    // Both messages share one path: the highlight and the name colour change together.
    case VN_ITEM_MSG_UNSELECT:
    case VN_ITEM_MSG_SELECT: {
        const bool on = hdr->msgId == VN_ITEM_MSG_SELECT;
        if (const uint32_t selection =
                FrameGetChild(hdr->frameId, GUILD_ADD_SERVICE_ENTRY_SELECTION))
            FrameSendMsg(selection, FRAME_MSG_EX + 1, Value(on), nullptr);
        if (const uint32_t name = FrameGetChild(hdr->frameId, ENTRY_NAME))
            CtlTextSetColor(name, on ? &NAME_COLOR_SELECTED : &NAME_COLOR);
        return 0;
    }
    case VN_GUILD_SERVICE_MSG_OWNED: {
        const bool owned = reinterpret_cast<uintptr_t>(arg) != 0;
        const uint32_t text = FrameGetChild(hdr->frameId, ENTRY_OWNED);
        // Read before the mark is switched, so that the layout is redone just when its visibility
        // changes.
        const bool was = text && FrameIsShown(text);
        if (text)
            FrameShow(text, owned);
        if (const uint32_t price = FrameGetChild(hdr->frameId, ENTRY_PRICE))
            FrameShow(price, !owned);
        if (was != owned)
            FrameInvalidateLayout(hdr->frameId);
        return 0;
    }
    case VN_GUILD_SERVICE_MSG_SET_SERVICE:
        EntrySetService(hdr, uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 0;
    // Answers NO_SERVICE for an entry that has not been given a service yet.
    case VN_GUILD_SERVICE_MSG_GET_SERVICE:
        ASSERTMSG(out, "service");
        *static_cast<uint32_t*>(out) = uint32_t(EntryService(hdr));
        return 0;
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

uint32_t VnGuildAddServiceProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnGuildAddServicePage>(hdr, arg, out);
}
