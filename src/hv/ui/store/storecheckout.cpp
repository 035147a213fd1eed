// Replies are outside input: a subtotal shorter than its layout, in an unknown currency or with
// more payment options than its table holds fails like a refusal, one whose amounts are no
// numbers is shown in words and cannot be bought, options of no known type are dropped, each
// logged. A list item carries its payment slot as its value, so the order always carries
// the option the player chose even where some options get no item.
#include "hv/ui/store/storecheckout.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/crypt/crypt.h"
#include "base/file/fileapi.h"
#include "base/os/win32/ostime.h"
#include "base/rtl/bytes.h"
#include "base/rtl/log.h"
#include "base/rtl/rtltime.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/text/textapi.h"
#include "hv/const/constchar.h"
#include "hv/const/consttime.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/store/storeint.h"
#include "hv/ui/store/storenavbar.h"
#include "hv/ui/store/storeprice.h"
#include "hv/ui/store/storerequest.h"

namespace {

constexpr uint32_t DIGITS = 0x800000;
constexpr uint32_t EDIT_FIELD_STYLE = 0x20000;
constexpr uint32_t PANEL_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr uint32_t ORDER_LIST_STYLE = STORE_PANEL_READ_ONLY | 0x300;
constexpr uint32_t DROP_STYLE = 0x1300, DROP_STYLE_START = 0x1301, DROP_STYLE_OPTIONS = 0x1302;
constexpr uint32_t CHECK_STYLE = 0x8301;
constexpr uint32_t LABEL_RIGHT = 0x8000;
constexpr float LIST_SIZE = 160;
constexpr uint32_t TEXT_NOTE = 37711, TEXT_PAY_HEADING = 40462, TEXT_EXPIRY = 34886;
constexpr uint32_t TEXT_START = 43666, TEXT_NO_START = 44249, TEXT_BLANK = 1;
constexpr uint32_t TEXT_OPTION_WITH_VALUE = 34866, TEXT_OPTION_INFO = 36099;
constexpr uint32_t TEXT_ADDR_HEADING = 40461, TEXT_COUNTRY = 36097, TEXT_STATE = 36096;
constexpr uint32_t TEXT_NO_COUNTRY = 79;
constexpr uint32_t HEADING_TEXT_STYLE = 7;
constexpr uint32_t OPTION_INFO_ONLY = 13; // an option paid without a card
constexpr uint32_t OPTION_ACCOUNT = 12;
constexpr uint32_t FIRST_START_YEAR = 2000, EXPIRY_YEARS = 21;
// Codes of the checkout page's two timers: one asks for the subtotal, at first or again, the other
// ends an idle checkout.
constexpr uint32_t TIMER_SUBTOTAL = 0, TIMER_TIMEOUT = 1;
constexpr float BUSY_FIRST_DELAY = 1, BUSY_MAX_DELAY = 30;
constexpr uint32_t ART_CARD = 200550, ART_OPTION = 296977;
constexpr uint32_t COUNTRY_ITEMS = 196;
constexpr uint32_t STATE_ITEMS = 61;

// Indexed by option type, 0 to 13. FillOptions checks a reply's type against the size of this
// table before it reads a name, so a new type needs its entry here first.
const uint32_t OPTION_NAMES[] = {0,     34854, 34855, 34856, 34857, 34858, 34859,
                                 34860, 34861, 34862, 34863, 34864, 34865, 34866};

// Picture frames keep a pointer to these records, not a copy, so a record must live at least as
// long as the frames that draw it.
const StoreArtPicture CARD_PICTURE = {ART_CARD, {128, 32}, {128, 32}};
const StoreArtPicture OPTION_PICTURE = {ART_OPTION, {48, 29}, {64, 64}};

} // namespace

// Draws one fixed picture. The create parameter is the address of a StoreArtPicture, which is kept
// in the frame's own parameter slot and read back on each later message. Until it is set, and
// again after destruction, the picture is null, so painting and measuring do nothing.
uint32_t StorePictureProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const auto* picture =
        hdr->param ? reinterpret_cast<const StoreArtPicture*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        if (hdr->param)
            *hdr->param = static_cast<const FrameCreateMsg*>(arg)->createParam;
        return 0;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        // A paint message can be for several layers; the art belongs to the lowest one and is
        // added when that bit is set.
        if (!picture || !(paint->layers & 1))
            break;
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(picture->fileId, path);
        const FrameRectF rect = {0, 0, paint->width, paint->height};
        FrameAddArt(hdr->frameId, &rect, path, picture->texture, {0, 0}, picture->size, 7, 0, 0,
                    nullptr);
        break;
    }
    case FRAME_MSG_MEASURE:
        if (picture)
            *static_cast<const FrameMeasureMsg*>(arg)->desired = picture->size;
        return 0;
    case FRAME_MSG_DESTROY:
        if (hdr->param)
            *hdr->param = 0;
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

namespace {

// Deeper than any panel's rows: the room a measure lays them into.
constexpr float MEASURE_DEPTH = 1e6f;

// A panel of rows: laid out by them, and measured by them for the checkout page's sizing.
class RowPanel : public UiCtlInstance {
public:
    // Layout and measurement run the same Rows over the same children and differ in the placer's
    // last flag and its depth. A row added in Rows therefore counts in both, and the height
    // reported stays the height used.
    void OnLayout(const FrameLayoutMsg* msg) override {
        StoreRowPlacer rows = {m_frameId, {0, 0, msg->clientWidth, msg->clientHeight}, Gap()};
        Rows(rows);
    }
    // The answer is the whole width offered and the height the rows need at that width. The
    // offered height is ignored, so a caller has to place the panel at the width it measured with.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        StoreRowPlacer rows = {m_frameId, {0, 0, msg->availWidth, MEASURE_DEPTH}, Gap(), true};
        Rows(rows);
        *msg->desired = {msg->availWidth, rows.Height()};
    }
    // Lists the panel's rows from top to bottom. It runs for measuring too, so it should do
    // nothing but call Row.
    virtual void Rows(StoreRowPlacer& rows) = 0;

private:
    float Gap() const { return FrameGetFontHeight(m_frameId) / 2; }
};

// The payment half of the checkout. FillOptions turns a subtotal reply into the option list, the
// chosen option decides which fields show, Check reports whether they are filled in, and Write
// copies them into the order. A list item's value is an index into m_slots, and all decisions
// about an option go through that slot's type.
class PaymentPanel : public RowPanel {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const uint32_t f = m_frameId;
        StoreFormEdit(f, STORE_PAY_HOLDER, EDIT_FIELD_STYLE, 64, 34879);
        const uint32_t number = StoreFormEdit(f, STORE_PAY_NUMBER, DIGITS, 19, 34882);
        // The draw message the mask changes goes to the inner edit, not to the labelled box around
        // it, so the class is added there.
        if (const uint32_t edit = StoreFormEditOf(number))
            FrameAddClass(edit, StoreCardMaskClass, 0);
        StoreFormEdit(f, STORE_PAY_CODE, DIGITS | CTL_EDIT_STYLE_PASSWORD, 4, 34884);
        StoreFormEdit(f, STORE_PAY_ACCOUNT1, 0, 64, 43664);
        StoreFormEdit(f, STORE_PAY_ACCOUNT2, 0, 64, 43663);
        StoreFormEdit(f, STORE_PAY_ACCOUNT3, DIGITS, 8, 43662);
        StoreFormEdit(f, STORE_PAY_ISSUE, DIGITS, 32, 43665);
        FrameSetTextStyle(StoreFormText(f, STORE_PAY_HEADING, 0, TextEncode(TEXT_PAY_HEADING)),
                          HEADING_TEXT_STYLE);
        StoreFormText(f, STORE_PAY_EXPIRY_LABEL, LABEL_RIGHT, TextEncode(TEXT_EXPIRY));
        StoreFormText(f, STORE_PAY_INFO, 0, TextEncode(TEXT_BLANK));
        StoreFormText(f, STORE_PAY_START_LABEL, LABEL_RIGHT, TextEncode(TEXT_START));
        uint32_t year = 0, month = 0, day = 0;
        StoreGetDate(&year, &month, &day);
        FillMonths(StoreFormDropList(f, STORE_PAY_EXPIRY_MONTH, DROP_STYLE));
        // The current year and the 20 after it: in 2024 the list runs from 2024 to 2044.
        FillYears(StoreFormDropList(f, STORE_PAY_EXPIRY_YEAR, DROP_STYLE), year,
                  year + EXPIRY_YEARS - 1);
        FillMonths(StoreFormDropList(f, STORE_PAY_START_MONTH, DROP_STYLE_START));
        // A clock set before 2000 would make the range empty; with the maximum the list holds at
        // least the year 2000.
        FillYears(StoreFormDropList(f, STORE_PAY_START_YEAR, DROP_STYLE_START), FIRST_START_YEAR,
                  std::max(year, FIRST_START_YEAR));
        FrameCreate(f, CHECK_STYLE, STORE_PAY_NO_START, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_NO_START)), nullptr);
        FrameCreate(f, 0, STORE_PAY_CARD_PICTURE, StorePictureProc,
                    reinterpret_cast<uintptr_t>(&CARD_PICTURE), nullptr);
        FrameCreate(f, 0, STORE_PAY_OPTION_PICTURE, StorePictureProc,
                    reinterpret_cast<uintptr_t>(&OPTION_PICTURE), nullptr);
        StoreFormDropList(f, STORE_PAY_OPTIONS, DROP_STYLE_OPTIONS);
        // Comes last because it clears lists, shows and hides children and sets texts, all of
        // which must exist by then. It also sends the first report of completeness.
        Reset();
    }
    // Notifications 7 and 8 of the check box mean ticked and unticked. Notification 6 is a changed
    // field or date list. The code ranges follow the order of the child codes, so a new child has
    // to be placed in that order with care.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        const uint32_t code = msg->childCode;
        if (code == STORE_PAY_OPTIONS && msg->notifyId == CTL_DROPLIST_NOTIFY_CHANGED) {
            ShowFields(SelectedSlot());
        } else if (code == STORE_PAY_NO_START && (msg->notifyId == 7 || msg->notifyId == 8)) {
            m_noStart = msg->notifyId == 7;
            FrameEnable(Child(STORE_PAY_START_MONTH), m_noStart ? 0 : 1);
            FrameEnable(Child(STORE_PAY_START_YEAR), m_noStart ? 0 : 1);
            // The box alone can change the answer, since a ticked one lifts the start date rule
            // for option type 8.
            Check();
        } else if (msg->notifyId == 6 &&
                   (code <= STORE_PAY_ISSUE ||
                    (code >= STORE_PAY_EXPIRY_MONTH && code <= STORE_PAY_START_YEAR))) {
            Check();
        }
    }
    // Names the rows of all options at once. Row skips hidden children and leaves no gap for a row
    // without shown ones, so ShowFields alone decides what takes up room.
    void Rows(StoreRowPlacer& rows) override {
        rows.Row({STORE_PAY_HEADING});
        rows.Row({STORE_PAY_INFO});
        rows.Row({STORE_PAY_HOLDER});
        rows.Row({STORE_PAY_OPTIONS, STORE_PAY_OPTION_PICTURE});
        rows.Row({STORE_PAY_NUMBER, STORE_PAY_CARD_PICTURE});
        rows.Row({STORE_PAY_CODE});
        rows.Row({STORE_PAY_EXPIRY_LABEL, STORE_PAY_EXPIRY_MONTH, STORE_PAY_EXPIRY_YEAR});
        rows.Row({STORE_PAY_ACCOUNT1});
        rows.Row({STORE_PAY_ACCOUNT3});
        rows.Row({STORE_PAY_ACCOUNT2});
        rows.Row({STORE_PAY_START_LABEL, STORE_PAY_START_MONTH, STORE_PAY_START_YEAR});
        rows.Row({STORE_PAY_NO_START});
        rows.Row({STORE_PAY_ISSUE});
    }

    // Brings the panel back to its state before any reply. Emptying the option list matters most:
    // FillOptions refuses to work on a list with items, so without this the next subtotal could
    // not offer its options.
    void Reset() {
        CtlDropListClear(Child(STORE_PAY_OPTIONS));
        Wipe();
        for (uint32_t list : {STORE_PAY_EXPIRY_MONTH, STORE_PAY_EXPIRY_YEAR, STORE_PAY_START_MONTH,
                              STORE_PAY_START_YEAR})
            CtlDropListSetSelection(Child(list), 0);
        for (uint32_t code :
             {STORE_PAY_HOLDER, STORE_PAY_NUMBER, STORE_PAY_CODE, STORE_PAY_EXPIRY_MONTH,
              STORE_PAY_EXPIRY_YEAR, STORE_PAY_EXPIRY_LABEL})
            Show(code, true);
        for (uint32_t code : {STORE_PAY_ACCOUNT1, STORE_PAY_ACCOUNT2, STORE_PAY_ACCOUNT3,
                              STORE_PAY_ISSUE, STORE_PAY_START_LABEL, STORE_PAY_START_MONTH,
                              STORE_PAY_START_YEAR, STORE_PAY_NO_START, STORE_PAY_OPTION_PICTURE})
            Show(code, false);
        // The slots go before ShowInfo, which reads slot 0 and would otherwise still see the old
        // option.
        for (Slot& slot : m_slots)
            slot = {};
        ShowInfo(0);
        Check();
    }
    // The card data leaves the fields: their buffers zero what they drop.
    void Wipe() {
        // The holder's name, the expiry date and the chosen option are not touched, so after a
        // timeout these are still there.
        for (uint32_t code : {STORE_PAY_NUMBER, STORE_PAY_CODE, STORE_PAY_ACCOUNT3,
                              STORE_PAY_ACCOUNT2, STORE_PAY_ACCOUNT1, STORE_PAY_ISSUE})
            StoreFormEmpty(Child(code));
    }
    // Runs after each readable subtotal but fills the list just once. Later replies, such as those
    // after a cart change, leave the player's choice alone until Reset empties the list.
    void FillOptions(const uint8_t* reply) {
        const uint32_t list = Child(STORE_PAY_OPTIONS);
        if (CtlDropListGetCount(list))
            return;
        uint32_t count = LoadU32(reply + STORE_SUBTOTAL_OPTION_COUNT);
        // The count bounds both the reads from the reply's two arrays and the writes to m_slots,
        // so it is cut before the loop.
        if (count > NET_SHOP_CARDS) {
            LogMsgA(2, "Store: %u payment options offered; the first %u are kept", count,
                    NET_SHOP_CARDS);
            count = NET_SHOP_CARDS;
        }
        uint32_t chosen = STORE_NO_ITEM;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t type = LoadU32(reply + STORE_SUBTOTAL_OPTION_TYPES + 4 * i);
            const int32_t value = int32_t(LoadU32(reply + STORE_SUBTOTAL_OPTION_VALUES + 4 * i));
            if (type == NET_SHOP_CARD_INVALID || type >= std::size(OPTION_NAMES)) {
                LogMsgA(2, "Store: payment option of type %u dropped", type);
                continue;
            }
            // Stored at the reply's own index, even when no list item follows. With the types 1, 3
            // and 2 the list gets two items whose values are 0 and 2, and picking the second leads
            // to slot 2, not slot 1.
            m_slots[i] = {type, value};
            // These two types keep their slot but are not offered for choice.
            if (type == 3 || type == 5)
                continue;
            const char16_t* name = TextEncode(OPTION_NAMES[type]);
            const std::u16string text =
                value == -1 ? std::u16string(name)
                            : std::u16string(TextEncodeParams(TEXT_OPTION_WITH_VALUE,
                                                              TEXT_PARAM_CODED1, name, 0u));
            CtlDropListAddItem(list, text.c_str(), i);
            // An option that comes with a value is selected at once; if several do, the last one
            // wins. The index is that of the item just added, which relies on this list having no
            // sort function.
            if (value != -1) {
                chosen = CtlDropListGetCount(list) - 1;
                CtlDropListSetSelection(list, chosen);
                ShowFields(i);
            }
        }
        // No option came with a value, so the first item is taken. If the list stayed empty there
        // is nothing to select, and Complete answers no.
        if (chosen == STORE_NO_ITEM && CtlDropListGetCount(list)) {
            CtlDropListSetSelection(list, 0);
            ShowFields(SelectedSlot());
        }
        FrameEnable(list, 1);
        Check();
    }
    // Copies the fields straight into the caller's record. Without a chosen option it returns
    // before writing anything, so the payment part of the record stays as the caller left it.
    void Write(StoreOrderRecord* order) {
        const uint32_t k = SelectedSlot();
        if (k >= NET_SHOP_CARDS) {
            LogMsgA(2, "Store: the order carries no payment option");
            return;
        }
        const uint32_t type = m_slots[k].type;
        order->option = type;
        StoreFormRead(Child(STORE_PAY_NUMBER), order->cardNumber, 64);
        StoreFormRead(Child(STORE_PAY_CODE), order->securityCode, 6);
        if (type != OPTION_ACCOUNT) {
            // The lists hold January at index 0, hence the + 1: January and 2030 give "01/2030".
            // Option 12 has no expiry fields and skips this.
            StrPrintf(order->expiry, 64, u"%02d/%s",
                      int(CtlDropListGetSelection(Child(STORE_PAY_EXPIRY_MONTH)) + 1),
                      YearText(Child(STORE_PAY_EXPIRY_YEAR)).c_str());
        }
        StoreFormRead(Child(STORE_PAY_HOLDER), order->holder, 64);
        if (type == 8 || type == 9) {
            // The number has to be parsed, so here a piece of card data does pass through a local
            // buffer, and that buffer is wiped right after use.
            char16_t issue[34] = {};
            StoreFormRead(Child(STORE_PAY_ISSUE), issue, 34);
            order->issueNumber = StrToUnsigned(issue, nullptr, 10);
            CryptWipe(issue, sizeof(issue));
            // Zero for both month and year stands for no start date. The check box is shown for
            // type 8 alone, so its state is ignored for type 9.
            if (type == 8 && m_noStart) {
                order->startMonth = order->startYear = 0;
            } else {
                order->startMonth = CtlDropListGetSelection(Child(STORE_PAY_START_MONTH)) + 1;
                // The year goes out as its last two digits: 2009 becomes 9.
                order->startYear = SelectedYear(Child(STORE_PAY_START_YEAR)) % 100;
            }
        }
        if (type == OPTION_ACCOUNT) {
            StoreFormRead(Child(STORE_PAY_ACCOUNT1), order->account1, 64);
            StoreFormRead(Child(STORE_PAY_ACCOUNT2), order->account2, 64);
            StoreFormRead(Child(STORE_PAY_ACCOUNT3), order->account3, 10);
        }
    }

private:
    // One payment option as the reply gave it. A value of -1 means the option came without one.
    struct Slot {
        uint32_t type;
        int32_t value;
    };
    void Show(uint32_t code, bool shown) {
        if (const uint32_t child = Child(code))
            FrameShow(child, shown ? 1 : 0);
    }
    bool Shown(uint32_t code) const { return Child(code) && FrameIsShown(Child(code)); }
    // Items are added in calendar order and the list is not sorted, so an index is the month less
    // 1. Write and Complete use the index, not the item's value.
    static void FillMonths(uint32_t list) {
        for (uint32_t month = 1; month <= 12; ++month)
            CtlDropListAddItem(list, ConstMonthName(month, false), month);
    }
    static void FillYears(uint32_t list, uint32_t first, uint32_t last) {
        for (uint32_t year = first; year <= last; ++year) {
            char16_t digits[8];
            StrPrintf(digits, 8, u"%u", year);
            CtlDropListAddItem(
                list, TextEncodeParams(STORE_TEXT_LITERAL, TEXT_PARAM_STR1, digits, 0u), year);
        }
    }
    static uint32_t SelectedYear(uint32_t list) {
        const uint32_t index = CtlDropListGetSelection(list);
        return index < CtlDropListGetCount(list) ? CtlDropListGetItemValue(list, index) : 0;
    }
    // The remainder keeps the text to four digits at most, well inside the buffer. With nothing
    // selected it is "0".
    static std::u16string YearText(uint32_t list) {
        char16_t digits[8];
        StrPrintf(digits, 8, u"%u", SelectedYear(list) % 10000);
        return digits;
    }
    // Gives the item's value, the slot, because the index in the list differs from it once an
    // option was dropped or kept out of the list. An empty list or no selection gives
    // STORE_NO_ITEM, which callers catch by comparing with NET_SHOP_CARDS.
    uint32_t SelectedSlot() const {
        const uint32_t list = Child(STORE_PAY_OPTIONS);
        const uint32_t index = CtlDropListGetSelection(list);
        if (index >= CtlDropListGetCount(list))
            return STORE_NO_ITEM;
        return CtlDropListGetItemValue(list, index);
    }
    // The information line is shown for all options and is blank for those that have nothing to
    // tell, so its row keeps its place. k must be a valid slot; it is not checked here.
    void ShowInfo(uint32_t k) {
        const bool infoOnly = m_slots[k].type == OPTION_INFO_ONLY;
        if (infoOnly) {
            char16_t digits[16];
            StrPrintf(digits, 16, u"%d", int(m_slots[k].value));
            CtlTextSetText(Child(STORE_PAY_INFO),
                           TextEncodeParams(TEXT_OPTION_INFO, TEXT_PARAM_STR1, digits, 0u));
        } else {
            CtlTextSetText(Child(STORE_PAY_INFO), TextEncode(TEXT_BLANK));
        }
        Show(STORE_PAY_INFO, true);
    }
    // An option paid without a card shows its information and no card fields.
    void ShowFields(uint32_t k) {
        if (k >= NET_SHOP_CARDS)
            return;
        // Types 1 to 12 show holder, number and code. Types 1 to 11 add the expiry date, while 12
        // has the three account fields instead. Types 8 and 9 also show issue number and start
        // date, and 8 alone the no-start box and the picture. Type 13 shows none of these.
        const uint32_t t = m_slots[k].type;
        const bool card = t >= 1 && t <= 12;
        for (uint32_t code : {STORE_PAY_HOLDER, STORE_PAY_NUMBER, STORE_PAY_CODE})
            Show(code, card);
        for (uint32_t code : {STORE_PAY_ACCOUNT1, STORE_PAY_ACCOUNT2, STORE_PAY_ACCOUNT3})
            Show(code, t == OPTION_ACCOUNT);
        for (uint32_t code :
             {STORE_PAY_EXPIRY_LABEL, STORE_PAY_EXPIRY_MONTH, STORE_PAY_EXPIRY_YEAR})
            Show(code, t >= 1 && t <= 11);
        for (uint32_t code :
             {STORE_PAY_ISSUE, STORE_PAY_START_LABEL, STORE_PAY_START_MONTH, STORE_PAY_START_YEAR})
            Show(code, t == 8 || t == 9);
        Show(STORE_PAY_NO_START, t == 8);
        Show(STORE_PAY_OPTION_PICTURE, t == 8);
        ShowInfo(k);
        // The number field is hidden for an option without a card, so the focus goes to the option
        // list then.
        FrameSetFocus(card ? StoreFormEditOf(Child(STORE_PAY_NUMBER)) : Child(STORE_PAY_OPTIONS));
        // Another option asks for other fields, so the same contents may now be complete or
        // incomplete. The layout is redone as rows came or went.
        Check();
        FrameInvalidateLayout(m_frameId);
    }
    // Says whether the chosen option has what it needs. Lengths and dates are compared, but the
    // digits themselves are not examined. An option paid without a card is complete as soon as it
    // is chosen.
    bool Complete() const {
        const uint32_t k = SelectedSlot();
        if (k >= NET_SHOP_CARDS || m_slots[k].type == NET_SHOP_CARD_INVALID)
            return false;
        const uint32_t t = m_slots[k].type;
        if (t == OPTION_INFO_ONLY)
            return true;
        if (!StoreFormLength(Child(STORE_PAY_HOLDER)) || !StoreFormLength(Child(STORE_PAY_NUMBER)))
            return false;
        // Types 4 and 5 need a code of four digits, the others three. It is a minimum: the field
        // takes up to four for any type.
        const uint32_t codeLength = (t == 4 || t == 5) ? 4 : 3;
        if (StoreFormLength(Child(STORE_PAY_CODE)) < codeLength)
            return false;
        // The start must lie before the expiry, and the same month is refused. March 2030 to March
        // 2030 has equal indexes and fails; March to April 2030 passes.
        if ((t == 8 || t == 9) && !(t == 8 && m_noStart)) {
            const uint32_t startYear = SelectedYear(Child(STORE_PAY_START_YEAR));
            const uint32_t expiryYear = SelectedYear(Child(STORE_PAY_EXPIRY_YEAR));
            const uint32_t startMonth = CtlDropListGetSelection(Child(STORE_PAY_START_MONTH));
            const uint32_t expiryMonth = CtlDropListGetSelection(Child(STORE_PAY_EXPIRY_MONTH));
            if (expiryYear < startYear || (expiryYear == startYear && startMonth >= expiryMonth))
                return false;
        }
        if (t == OPTION_ACCOUNT && (!StoreFormLength(Child(STORE_PAY_ACCOUNT1)) ||
                                    !StoreFormLength(Child(STORE_PAY_ACCOUNT2)) ||
                                    !StoreFormLength(Child(STORE_PAY_ACCOUNT3))))
            return false;
        return true;
    }
    // Reports on each call, changed or not. The page drops repeats in SetBits, but a report also
    // restarts its timeout, so typing keeps the checkout alive.
    void Check() { FrameNotify(m_frameId, STORE_PANEL_NOTIFY_COMPLETE, Complete() ? 1 : 0, 0); }

    Slot m_slots[NET_SHOP_CARDS] = {};
    // Follows the check box through its notifications and counts for type 8 alone.
    bool m_noStart = false;
};

// List values: a country's index + 1 (0 for none chosen), a state's index with STATE_VALUE.
constexpr uint32_t STATE_VALUE = 0x10000;

// Undoes the + 1 of the list values: 0 is the item for no country, 5 is the country at index 4.
const char* CountryCode(uint32_t value) {
    return value == 0 ? "__" : ConstCountryGetCode(value - 1);
}

// STORE_NO_ITEM has to be caught before the flag is removed, as what is left of it would be taken
// for an index. 0x10004 becomes index 4.
const char* StateCode(uint32_t value) {
    return value == STORE_NO_ITEM ? nullptr : ConstStateGetCode(value & ~STATE_VALUE);
}

// The flag tells the two kinds of value apart, so one sort function can serve both lists.
const char* CodeOfValue(uint32_t value) {
    return value & STATE_VALUE ? StateCode(value) : CountryCode(value);
}

// Selects by value, since a sorted list gives no fixed index for it. The fallback is an index, not
// a value, and is used when no item has the value; if the list is too short for it, the selection
// is left alone.
void SelectValue(uint32_t list, uint32_t value, uint32_t fallback) {
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i) {
        if (CtlDropListGetItemValue(list, i) == value) {
            CtlDropListSetSelection(list, i);
            return;
        }
    }
    if (fallback < CtlDropListGetCount(list))
        CtlDropListSetSelection(list, fallback);
}

// The address half of the checkout. The chosen country decides whether the state fields show, and
// Apply brings the panel in line after each change. Complete and Write then go by which fields are
// visible, so visibility is part of this panel's state.
class AddressPanel : public RowPanel {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const uint32_t f = m_frameId;
        StoreFormEdit(f, STORE_ADDR_LINE1, EDIT_FIELD_STYLE, 32, 34872);
        StoreFormEdit(f, STORE_ADDR_LINE2, EDIT_FIELD_STYLE, 32, TEXT_BLANK);
        StoreFormEdit(f, STORE_ADDR_CITY, EDIT_FIELD_STYLE, 28, 36095);
        FrameShow(StoreFormEdit(f, STORE_ADDR_OTHER_STATE, EDIT_FIELD_STYLE, 28, 40399), 0);
        FrameShow(StoreFormEdit(f, STORE_ADDR_OTHER_COUNTRY, EDIT_FIELD_STYLE, 28, 40399), 0);
        StoreFormEdit(f, STORE_ADDR_POSTAL, 0, 12, 34887);
        FrameSetTextStyle(StoreFormText(f, STORE_ADDR_HEADING, 0, TextEncode(TEXT_ADDR_HEADING)),
                          HEADING_TEXT_STYLE);
        StoreFormText(f, STORE_ADDR_COUNTRY_LABEL, LABEL_RIGHT, TextEncode(TEXT_COUNTRY));
        FrameShow(StoreFormText(f, STORE_ADDR_STATE_LABEL, LABEL_RIGHT, TextEncode(TEXT_STATE)), 0);
        const uint32_t countries = StoreFormDropList(f, STORE_ADDR_COUNTRY, DROP_STYLE);
        // Both sort functions are set before FillLists adds the first item.
        CtlDropListSetSortFunc(countries, StoreCountryOrder);
        const uint32_t states = StoreFormDropList(f, STORE_ADDR_STATE, DROP_STYLE_START);
        CtlDropListSetSortFunc(states, StoreCountryOrder);
        FrameShow(states, 0);
        FillLists(0, STORE_NO_ITEM);
        FrameRegisterMsg(m_frameId, FRAME_MSG_FONT_SET);
        Apply();
    }
    // A new country or state can show or hide fields and needs the full Apply. A text field
    // affects completeness alone, so Check is enough.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->notifyId != 6)
            return;
        if (msg->childCode == STORE_ADDR_COUNTRY || msg->childCode == STORE_ADDR_STATE)
            Apply();
        else if (msg->childCode <= STORE_ADDR_POSTAL)
            Check();
    }
    void OnEnable(uint32_t enabled) override {
        if (enabled)
            Apply();
    }
    void OnLanguageChange(const void*) override {
        // The refill clears both lists and may sort the new names differently, so the choices are
        // saved as values beforehand and found again by value.
        const uint32_t country = Selected(STORE_ADDR_COUNTRY), state = Selected(STORE_ADDR_STATE);
        FillLists(country, state);
        Apply();
    }
    void Rows(StoreRowPlacer& rows) override {
        rows.Row({STORE_ADDR_HEADING});
        rows.Row({STORE_ADDR_LINE1});
        rows.Row({STORE_ADDR_LINE2});
        rows.Row({STORE_ADDR_COUNTRY_LABEL, STORE_ADDR_COUNTRY});
        rows.Row({STORE_ADDR_OTHER_COUNTRY});
        rows.Row({STORE_ADDR_STATE_LABEL, STORE_ADDR_STATE});
        rows.Row({STORE_ADDR_OTHER_STATE});
        rows.Row({STORE_ADDR_CITY});
        rows.Row({STORE_ADDR_POSTAL});
    }

    // Fills the address part of the order. Fields for another state or country are read only while
    // shown, so text left in a hidden field does not reach the order.
    void Write(StoreOrderRecord* order) const {
        StoreFormRead(Child(STORE_ADDR_LINE1), order->address, 64);
        const uint32_t used = StrLen(order->address);
        // The second line follows the first after a line feed. With 10 characters in the first,
        // the feed goes to index 10 and the rest gets 53 characters from index 11, ending exactly
        // at the slot's last index, 63. The condition keeps room for at least one character and
        // the terminator.
        if (StoreFormLength(Child(STORE_ADDR_LINE2)) && used + 1 < 63) {
            order->address[used] = 10;
            StoreFormRead(Child(STORE_ADDR_LINE2), order->address + used + 1, 63 - used);
        }
        StoreFormRead(Child(STORE_ADDR_CITY), order->city, 28);
        const char* country = CountryCode(Selected(STORE_ADDR_COUNTRY));
        Copy2(order->countryCode, country);
        if (FrameIsShown(Child(STORE_ADDR_OTHER_COUNTRY)))
            StoreFormRead(Child(STORE_ADDR_OTHER_COUNTRY), order->otherCountry, 28);
        // States are kept for the United States; any other country, or none, sends "Ot" whatever
        // the hidden state list has selected.
        if (std::strcmp(country ? country : "", "US") != 0)
            Copy2(order->stateCode, "Ot");
        else
            Copy2(order->stateCode, StateCode(Selected(STORE_ADDR_STATE)));
        if (FrameIsShown(Child(STORE_ADDR_OTHER_STATE)))
            StoreFormRead(Child(STORE_ADDR_OTHER_STATE), order->otherState, 28);
        StoreFormRead(Child(STORE_ADDR_POSTAL), order->postalCode, 12);
    }

private:
    // Takes the first two letters and always ends the text. Null or empty gives an empty code, and
    // the second letter is read only after the first proved not to be the terminator.
    static void Copy2(char16_t out[3], const char* code) {
        out[0] = code && code[0] ? char16_t(code[0]) : 0;
        out[1] = code && code[0] ? char16_t(code[1]) : 0;
        out[2] = 0;
    }
    uint32_t Selected(uint32_t code) const { return StoreListSelectedValue(Child(code)); }
    void FillLists(uint32_t country, uint32_t state) {
        StoreCountryListsFill(Child(STORE_ADDR_COUNTRY), Child(STORE_ADDR_STATE), country, state);
    }
    // The country and state rules; the other-country field stays hidden: no country is "Ot".
    void Apply() {
        const char* country = CountryCode(Selected(STORE_ADDR_COUNTRY));
        const char* state = StateCode(Selected(STORE_ADDR_STATE));
        const bool us = country && std::strcmp(country, "US") == 0;
        // The "Ot" item of the state list asks for the state in words, so its field appears with
        // it.
        const bool otherState = us && state && std::strcmp(state, "Ot") == 0;
        FrameShow(Child(STORE_ADDR_OTHER_COUNTRY), 0);
        FrameShow(Child(STORE_ADDR_STATE_LABEL), us ? 1 : 0);
        FrameShow(Child(STORE_ADDR_STATE), us ? 1 : 0);
        FrameShow(Child(STORE_ADDR_OTHER_STATE), otherState ? 1 : 0);
        FrameInvalidateLayout(m_frameId);
        // Comes after the fields were shown or hidden, because Complete asks which of them are
        // visible.
        Check();
    }
    bool Complete() const {
        if (!StoreFormLength(Child(STORE_ADDR_LINE1)) || !StoreFormLength(Child(STORE_ADDR_CITY)))
            return false;
        // A visible field for another state is required; a hidden one does not count, whatever it
        // holds.
        if (FrameIsShown(Child(STORE_ADDR_OTHER_STATE)) &&
            !StoreFormLength(Child(STORE_ADDR_OTHER_STATE)))
            return false;
        if (!StoreFormLength(Child(STORE_ADDR_POSTAL)))
            return false;
        if (FrameIsShown(Child(STORE_ADDR_OTHER_COUNTRY)))
            return StoreFormLength(Child(STORE_ADDR_OTHER_COUNTRY)) != 0;
        // Both ways of having no country are refused: the "no country" item, whose value is 0, and
        // no selection at all.
        return Selected(STORE_ADDR_COUNTRY) != 0 && Selected(STORE_ADDR_COUNTRY) != STORE_NO_ITEM;
    }
    void Check() { FrameNotify(m_frameId, STORE_PANEL_NOTIFY_COMPLETE, Complete() ? 1 : 0, 0); }
};

// Runs the checkout. Four conditions are kept as bits of m_mask: a valid subtotal, complete
// payment, complete address, and no cart line of quantity 0. The parent hears 1 while all are set.
// Compute asks for a subtotal, the reply arrives as a posted event, and OnSubtotal passes it to
// the totals and the payment panel. Two timers pace the requests and end an idle checkout.
class CheckoutPage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const uint32_t f = m_frameId;
        const uint32_t payment = FrameCreate(f, PANEL_STYLE, STORE_CHECKOUT_PAYMENT_PANEL,
                                             StorePaymentPanelProc, 0, nullptr);
        FrameAddClass(payment, StoreFrameArtClass, 0);
        FrameCreate(f, ORDER_LIST_STYLE, STORE_CHECKOUT_ORDER_LIST, StoreCartPanelProc, 0, nullptr);
        FrameAddClass(
            FrameCreate(f, PANEL_STYLE, STORE_CHECKOUT_TOTALS, StoreOrderTotalsProc, 0, nullptr),
            StoreFrameArtClass, 0);
        FrameAddClass(FrameCreate(f, PANEL_STYLE, STORE_CHECKOUT_ADDRESS_PANEL,
                                  StoreAddressPanelProc, 0, nullptr),
                      StoreFrameArtClass, 0);
        StoreFormText(f, STORE_CHECKOUT_NOTE, PANEL_STYLE, TextEncode(TEXT_NOTE));
        // Subtotal replies come as posted events and the purchase result as a message of its own;
        // the page registers for both to get them.
        FrameRegisterMsg(f, FRAME_MSG_POSTED);
        FrameRegisterMsg(f, STORE_MSG_PURCHASE_DONE);
        SetBits(STORE_CHECKOUT_SUBTOTAL, false);
        // A timer of 0 leaves the first request to OnTimer, after the page has been built.
        FrameSetTimer(f, TIMER_SUBTOTAL, 0);
    }
    // The panels' notification 6 carries their completeness in param1 and also restarts the
    // timeout, as it shows the player is busy. Notification 7 of the error dialog asks for another
    // try, which starts with a fresh count of busy replies.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == STORE_CHECKOUT_PAYMENT_PANEL && msg->notifyId == 6) {
            SetBits(STORE_CHECKOUT_PAYMENT, msg->param1 != 0);
            FrameSetTimer(m_frameId, TIMER_TIMEOUT, STORE_CHECKOUT_TIMEOUT_SECONDS);
        } else if (msg->childCode == STORE_CHECKOUT_ADDRESS_PANEL && msg->notifyId == 6) {
            SetBits(STORE_CHECKOUT_ADDRESS, msg->param1 != 0);
            FrameSetTimer(m_frameId, TIMER_TIMEOUT, STORE_CHECKOUT_TIMEOUT_SECONDS);
        } else if (msg->childCode == STORE_CHECKOUT_ERROR && msg->notifyId == 7) {
            m_busyCount = 0;
            Compute();
        }
    }
    void OnTimer(const FrameMsgTimer* msg) override {
        if (msg->code == TIMER_SUBTOTAL) {
            Compute();
        } else if (msg->code == TIMER_TIMEOUT) {
            // The card data is wiped before the parent is told, so it is gone whatever the parent
            // does with the page.
            WipePayment();
            FrameNotify(m_frameId, STORE_CHECKOUT_NOTIFY_TIMED_OUT, 0, 0);
        }
    }
    // Leaving the page leaves no card data behind in it.
    void OnEnable(uint32_t enabled) override {
        if (!enabled)
            WipePayment();
    }
    void OnEventNotice(const void* arg) override {
        const auto* posted = static_cast<const FramePostedMsg*>(arg);
        if (posted->code == STORE_EVENT_SUBTOTAL)
            OnSubtotal(static_cast<const uint8_t*>(posted->data), posted->bytes);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float h = FrameGetFontHeight(m_frameId);
        // The panels share the width less one line height between them. At a width of 620 and a
        // line height of 20 each gets 300, and the address starts at 320.
        const float w = msg->clientWidth, half = std::max((w - h) / 2, 0.0f);
        const uint32_t payment = Child(STORE_CHECKOUT_PAYMENT_PANEL);
        const uint32_t address = Child(STORE_CHECKOUT_ADDRESS_PANEL);
        // Both panels get the height of the taller one. They are measured at the width they are
        // then placed with, which is what makes the row panels' answer hold.
        const float tall =
            std::max(FrameMeasure(payment, {half, 0}).y, FrameMeasure(address, {half, 0}).y);
        const float top = msg->clientHeight - tall;
        FrameSetRect(payment, {0, top}, {half, tall});
        FrameSetRect(address, {half + h, top}, {half, tall});
        // What is left lies below the panels, from 0 up to one line height under them, or nothing
        // if they fill the page. The note, the totals and the list are placed in this order since
        // each takes its part of the margins, and the list, which fills both directions, gets the
        // rest.
        FrameRectF margins = {0, 0, w, std::max(top - h, 0.0f)};
        FramePlaceInMargins(Child(STORE_CHECKOUT_NOTE),
                            FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH |
                                FRAME_MARGINS_TAKE_HEIGHT,
                            &margins, nullptr);
        FrameMarginsInset(h, FRAME_MARGINS_UPPER, &margins);
        FramePlaceInMargins(Child(STORE_CHECKOUT_TOTALS),
                            FRAME_MARGINS_LOWER | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TAKE_WIDTH |
                                FRAME_MARGINS_TAKE_HEIGHT,
                            &margins, nullptr);
        FrameMarginsInset(h, FRAME_MARGINS_UPPER, &margins);
        FramePlaceInMargins(Child(STORE_CHECKOUT_ORDER_LIST),
                            FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT, &margins,
                            nullptr);
    }

    // Builds the order in the caller's record: cart lines here, then each panel adds its part by
    // message. Lines past STORE_ORDER_LINES are left out, the same limit Compute uses for the
    // quote.
    void Fill(StoreOrderRecord* order) {
        const StoreShopCart* cart = StoreShopCartGet();
        order->lineCount = 0;
        if (cart) {
            for (const StoreCartLine& line : cart->lines) {
                if (order->lineCount >= STORE_ORDER_LINES)
                    break;
                order->productIds[order->lineCount] = StoreGetProductId(line.row->words[0]);
                order->quantities[order->lineCount++] = line.quantity;
            }
        }
        FrameSendMsg(Child(STORE_CHECKOUT_PAYMENT_PANEL), STORE_PAY_MSG_WRITE, order, nullptr);
        FrameSendMsg(Child(STORE_CHECKOUT_ADDRESS_PANEL), STORE_ADDR_MSG_WRITE, order, nullptr);
        // The list stays disabled while the purchase is under way, so the cart cannot be changed
        // there after it was copied. PurchaseDone enables it again for either result.
        FrameEnable(Child(STORE_CHECKOUT_ORDER_LIST), 0);
        FrameSetTimer(m_frameId, TIMER_TIMEOUT, STORE_CHECKOUT_TIMEOUT_SECONDS);
    }
    void CartChanged() {
        // The price shown is for the old cart, so buying is blocked at once, while the new quote
        // waits for the timer.
        SetBits(STORE_CHECKOUT_SUBTOTAL, false);
        FrameSetTimer(m_frameId, TIMER_SUBTOTAL, BUSY_FIRST_DELAY);
    }
    void PurchaseDone(bool success) {
        FrameEnable(Child(STORE_CHECKOUT_ORDER_LIST), 1);
        // After a refusal the fields stay filled, so the player can correct them and try again.
        if (!success)
            return;
        // The reset also empties the option list, so the next subtotal fills it afresh.
        FrameSendMsg(Child(STORE_CHECKOUT_PAYMENT_PANEL), STORE_PAY_MSG_RESET, nullptr, nullptr);
        SetBits(STORE_CHECKOUT_PAYMENT, false);
        SetBits(STORE_CHECKOUT_QUANTITIES, false);
    }
    uint32_t Mask() const { return m_mask; }

private:
    void SetBits(uint32_t bits, bool set) {
        const uint32_t mask = set ? (m_mask | bits) : (m_mask & ~bits);
        // m_notified lets the very first report through: the mask starts at 0 and clearing a bit
        // in it changes nothing, yet the parent must learn that buying is not possible.
        if (mask == m_mask && m_notified)
            return;
        m_mask = mask;
        m_notified = true;
        FrameNotify(m_frameId, 6, m_mask == STORE_CHECKOUT_ALL ? 1 : 0, 0);
    }
    void WipePayment() {
        if (const uint32_t payment = Child(STORE_CHECKOUT_PAYMENT_PANEL))
            FrameSendMsg(payment, STORE_PAY_MSG_WIPE, nullptr, nullptr);
    }
    // Asks for the price of the cart. A line of quantity 0 is left out of the request but clears
    // the quantities bit, so the rest is priced while buying stays blocked. The answer comes back
    // through OnEventNotice.
    void Compute() {
        const StoreShopCart* cart = StoreShopCartGet();
        uint32_t ids[STORE_ORDER_LINES], quantities[STORE_ORDER_LINES], count = 0;
        bool incomplete = false;
        if (cart) {
            for (const StoreCartLine& line : cart->lines) {
                if (line.quantity == 0) {
                    incomplete = true;
                    continue;
                }
                if (count < STORE_ORDER_LINES) {
                    ids[count] = StoreGetProductId(line.row->words[0]);
                    quantities[count++] = line.quantity;
                }
            }
        }
        SetBits(STORE_CHECKOUT_QUANTITIES, !incomplete);
        if (count) {
            StoreRequestOpsGet().quote(count, ids, quantities);
            return;
        }
        // With nothing to price no request is made. The totals get a record of zeros in the cart's
        // currency, and the subtotal bit is not set for it.
        uint8_t zero[STORE_SUBTOTAL_BYTES] = {};
        StoreU32(zero + STORE_SUBTOTAL_CURRENCY, cart ? cart->currency : 0);
        FrameSendMsg(Child(STORE_CHECKOUT_TOTALS), STORE_TOTALS_MSG_SET, zero, nullptr);
    }
    // Sorts a reply into four cases: busy, failed, amounts that cannot be read, and usable. The
    // first four bytes are the result; a reply too short to hold it counts as failed.
    void OnSubtotal(const uint8_t* data, uint32_t bytes) {
        const uint32_t result = data && bytes >= 4 ? LoadU32(data) : UINT32_MAX;
        if (result == STORE_RESULT_BUSY_SUBTOTAL && bytes >= 4) {
            SetBits(STORE_CHECKOUT_SUBTOTAL, false);
            // Busy replies in a row are counted. Below the limit the request is repeated after a
            // growing wait; at the limit the error is shown and the count starts over, ready for
            // the player's next try.
            if (++m_busyCount >= STORE_SUBTOTAL_BUSY_LIMIT) {
                m_busyCount = 0;
                ShowError(data, bytes);
                return;
            }
            FrameSetTimer(m_frameId, TIMER_SUBTOTAL, StoreCheckoutBusyDelay(m_busyCount));
            return;
        }
        // Any other reply ends the run of busy ones, so a later one waits the short first delay
        // again.
        m_busyCount = 0;
        if (result != STORE_RESULT_OK || !WellFormed(data, bytes)) {
            ShowError(data, bytes);
            return;
        }
        if (!StoreTotalsAreReadable(data)) {
            // The totals say in words that the price could not be read; nothing can be bought
            // until a reply with numbers comes.
            LogMsgA(2, "Store: a subtotal whose amounts are no numbers; buying stays disabled");
            SetBits(STORE_CHECKOUT_SUBTOTAL, false);
            FrameSendMsg(Child(STORE_CHECKOUT_TOTALS), STORE_TOTALS_MSG_SET, data, nullptr);
            return;
        }
        SetBits(STORE_CHECKOUT_SUBTOTAL, true);
        FrameSendMsg(Child(STORE_CHECKOUT_TOTALS), STORE_TOTALS_MSG_SET, data, nullptr);
        // Sent with each usable reply; the payment panel ignores it while its option list has
        // items.
        FrameSendMsg(Child(STORE_CHECKOUT_PAYMENT_PANEL), STORE_PAY_MSG_OPTIONS, data, nullptr);
    }
    // A successful reply the page can use: its whole layout, a known currency and no more
    // payment options than its table has room for (refused, not cut, as the service is then
    // sending something other than this record).
    static bool WellFormed(const uint8_t* data, uint32_t bytes) {
        // The size is checked before the fields are loaded, since they lie further inside the
        // record.
        if (bytes < STORE_SUBTOTAL_BYTES) {
            LogMsgA(2, "Store: subtotal of %u bytes refused", bytes);
            return false;
        }
        const uint32_t currency = LoadU32(data + STORE_SUBTOTAL_CURRENCY);
        const uint32_t options = LoadU32(data + STORE_SUBTOTAL_OPTION_COUNT);
        if (currency < NET_SHOP_CURS && options < NET_SHOP_CARDS)
            return true;
        LogMsgA(2, "Store: subtotal in currency %u with %u payment options refused", currency,
                options);
        return false;
    }
    void ShowError(const uint8_t* data, uint32_t bytes) {
        // A dialog from an earlier failure is removed first, as the new one uses the same child
        // code.
        if (const uint32_t old = Child(STORE_CHECKOUT_ERROR))
            FrameDestroy(old);
        if (StoreServicesGet().showRecordError)
            StoreServicesGet().showRecordError(m_frameId, STORE_CHECKOUT_ERROR,
                                               STORE_EVENT_SUBTOTAL, data, bytes);
        else
            LogMsgA(2, "Store: the subtotal error dialog is not available");
    }

    uint32_t m_mask = 0;
    // False until the parent has been told the state once.
    bool m_notified = false;
    uint32_t m_busyCount = 0;
};

// 1 for the codes that come first, in their order; 0 for the others.
int Rank(const char* code) {
    // A code's place in this table is its rank, and lower ranks sort first: "__" has 0 and "US" 7.
    // Any other code, or null, gets 8 and follows them all.
    static const char* const FIRST[] = {"__", "CA", "FR", "DE", "IT", "ES", "GB", "US"};
    for (int i = 0; i < int(std::size(FIRST)); ++i) {
        if (code && std::strcmp(code, FIRST[i]) == 0)
            return i;
    }
    return int(std::size(FIRST));
}

} // namespace

// Handles the page's own messages and passes the rest to the instance. They are answered with 0
// even when the frame has no page object, and do nothing then.
uint32_t StoreCheckoutProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlDefDlgProc;
        return 0;
    case STORE_CHECKOUT_MSG_FILL:
        // Message arguments are const, but this one is the record to fill, so the const is cast
        // away.
        if (CheckoutPage* page = StoreInstanceOf<CheckoutPage>(hdr); page && arg)
            page->Fill(static_cast<StoreOrderRecord*>(const_cast<void*>(arg)));
        return 0;
    case STORE_CHECKOUT_MSG_CART_CHANGED:
        if (CheckoutPage* page = StoreInstanceOf<CheckoutPage>(hdr))
            page->CartChanged();
        return 0;
    case STORE_MSG_PURCHASE_DONE:
        // The argument works as a flag: any non-null pointer means the purchase succeeded, and it
        // is not read.
        if (CheckoutPage* page = StoreInstanceOf<CheckoutPage>(hdr))
            page->PurchaseDone(arg != nullptr);
        return 0;
    }
    return UiCtlInstanceProc<CheckoutPage>(hdr, arg, out);
}

// The instance is looked up before the switch and can be null, so each case tests it.
uint32_t StorePaymentPanelProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    PaymentPanel* panel = StoreInstanceOf<PaymentPanel>(hdr);
    switch (hdr->msgId) {
    case STORE_PAY_MSG_RESET:
        if (panel)
            panel->Reset();
        return 0;
    case STORE_PAY_MSG_WRITE:
        if (panel && arg)
            panel->Write(static_cast<StoreOrderRecord*>(const_cast<void*>(arg)));
        return 0;
    case STORE_PAY_MSG_OPTIONS:
        if (panel && arg)
            panel->FillOptions(static_cast<const uint8_t*>(arg));
        return 0;
    case STORE_PAY_MSG_WIPE:
        if (panel)
            panel->Wipe();
        return 0;
    }
    return UiCtlInstanceProc<PaymentPanel>(hdr, arg, out);
}

uint32_t StoreAddressPanelProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == STORE_ADDR_MSG_WRITE) {
        if (AddressPanel* panel = StoreInstanceOf<AddressPanel>(hdr); panel && arg)
            panel->Write(static_cast<StoreOrderRecord*>(const_cast<void*>(arg)));
        return 0;
    }
    return UiCtlInstanceProc<AddressPanel>(hdr, arg, out);
}

// Outside the key focus the card number is drawn as stars.
uint32_t StoreCardMaskClass(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId != CTL_EDIT_MSG_DRAW_TEXT || !arg || FrameHasFocus(hdr->frameId))
        return FrameDefProc(hdr, arg, out);
    // The copy changes what is drawn and nothing else. The edit keeps its digits, and
    // StoreFormRead still gets them.
    FrameTextMsg masked = *static_cast<const FrameTextMsg*>(arg);
    // A negative count means the text ends at its terminator. A number of 16 digits gives 16
    // stars, so its length stays visible.
    const uint32_t length = masked.count < 0 ? StrLen(masked.text) : uint32_t(masked.count);
    // The message points into this string, so it has to live until the default procedure has
    // returned.
    const std::u16string stars(length, u'*');
    masked.text = stars.c_str();
    masked.count = int32_t(length);
    return FrameDefProc(hdr, &masked, out);
}

// Answers 1 if A belongs after B and 0 otherwise, also for equals. Ranks decide first: "DE" with 3
// goes after "FR" with 2, and both go before a country outside the table. Equal ranks are ordered
// by their shown names, ignoring case.
int StoreCountryOrder(const char16_t* textA, uint32_t valueA, const char16_t* textB,
                      uint32_t valueB) {
    const int rankA = Rank(CodeOfValue(valueA)), rankB = Rank(CodeOfValue(valueB));
    if (rankA != rankB)
        return rankA > rankB ? 1 : 0;
    return StrCmpI(textA ? textA : u"", textB ? textB : u"") > 0 ? 1 : 0;
}

// The wait doubles with each busy reply in a row and stops at 30: counts 1 to 6 give 1, 2, 4, 8,
// 16 and 30 seconds, the last cut down from 32. A count of 0 also gives 1.
float StoreCheckoutBusyDelay(uint32_t busyCount) {
    float delay = BUSY_FIRST_DELAY;
    for (uint32_t i = 1; i < busyCount && delay < BUSY_MAX_DELAY; ++i)
        delay *= 2;
    return std::min(delay, BUSY_MAX_DELAY);
}

void StoreGetDate(uint32_t* year, uint32_t* month, uint32_t* day) {
    OsTimeDesc today = {};
    OsTimeToDesc(TimeGetFileTime(), &today);
    *year = uint32_t(today.year);
    *month = uint32_t(today.month);
    *day = uint32_t(today.day);
}

// An empty list or an index past its end, as when nothing is selected, gives STORE_NO_ITEM.
uint32_t StoreListSelectedValue(uint32_t list) {
    const uint32_t index = list ? CtlDropListGetSelection(list) : STORE_NO_ITEM;
    return index < CtlDropListGetCount(list) ? CtlDropListGetItemValue(list, index) : STORE_NO_ITEM;
}

// Catches the value for no selection first, because CountryCode would treat it as a country index.
const char* StoreCountryCodeOf(uint32_t value) {
    return value == STORE_NO_ITEM ? nullptr : CountryCode(value);
}

const char* StoreStateCodeOf(uint32_t value) {
    return StateCode(value);
}

void StoreCountryListsFill(uint32_t countries, uint32_t states, uint32_t country, uint32_t state) {
    CtlDropListClear(countries);
    CtlDropListAddItem(countries, TextEncode(TEXT_NO_COUNTRY), 0);
    // Countries are stored as index + 1, which leaves 0 for the item added above. Both loops end
    // at the first missing name, even before their limit.
    for (uint32_t i = 0; i < COUNTRY_ITEMS && ConstCountryGetName(i); ++i)
        CtlDropListAddItem(countries, ConstCountryGetName(i), i + 1);
    CtlDropListClear(states);
    for (uint32_t i = 0; i < STATE_ITEMS && ConstStateGetName(i); ++i)
        CtlDropListAddItem(states, ConstStateGetName(i), STATE_VALUE | i);
    // The "no country" item is at index 0 because its code "__" has the lowest rank. A country
    // that is asked for but not found falls back to the item after it.
    if (country == STORE_NO_ITEM || country == 0)
        CtlDropListSetSelection(countries, 0);
    else
        SelectValue(countries, country, 1);
    SelectValue(states, state, 1);
}

// A labelled edit box of the store: its edit carries the key filter.
uint32_t StoreFormEdit(uint32_t parent, uint32_t code, uint32_t editStyles, uint32_t chars,
                       uint32_t label, uint32_t frameStyles) {
    // The parameters are a local whose address is passed on, so the label box has to take what it
    // needs while it is being created.
    const UiCtlLabelEditParams params = {editStyles, TextEncode(label)};
    const uint32_t box = FrameCreate(parent, frameStyles, code, UiCtlLabelEditProc,
                                     reinterpret_cast<uintptr_t>(&params), nullptr);
    FrameSendMsg(box, CTL_EDIT_MSG_SET_MAX, Value(chars + 1), nullptr);
    // Child 0 of a labelled box is the edit itself. StoreFormEditOf and the read and length
    // helpers depend on the same rule.
    if (const uint32_t edit = FrameGetChild(box, 0))
        FrameAddClass(edit, StoreKeyFilterProc, 0);
    return box;
}

uint32_t StoreFormText(uint32_t parent, uint32_t code, uint32_t styles, const char16_t* coded) {
    const char16_t* record[1] = {coded};
    return FrameCreate(parent, styles, code, CtlTextProc, reinterpret_cast<uintptr_t>(record),
                       nullptr);
}

uint32_t StoreFormDropList(uint32_t parent, uint32_t code, uint32_t styles) {
    const uint32_t list = FrameCreate(parent, styles, code, UiCtlDropListProc, 0, nullptr);
    CtlDropListSetListSize(list, LIST_SIZE);
    return list;
}

// The edit inside a labelled edit box.
void StoreRowPlacer::Row(std::initializer_list<uint32_t> codes) {
    float left = margins.x1, tallest = 0;
    bool any = false;
    // Each child measures in an equal share of what the row has left: a field that takes all it
    // is offered leaves room for the ones after it.
    size_t after = 0;
    // Counts the shown children first, as the shares below depend on how many are still to come.
    for (uint32_t code : codes) {
        const uint32_t child = FrameGetChild(panel, code);
        after += child && FrameIsShown(child) ? 1 : 0;
    }
    for (uint32_t code : codes) {
        const uint32_t child = FrameGetChild(panel, code);
        if (!child || !FrameIsShown(child))
            continue;
        // At a width of 300 with gaps of 10, the first of three may take (300 - 20) / 3, about 93.
        // If it needs just 60, the next starts at 70 and may take (300 - 70 - 10) / 2 = 110. The
        // divisor is at least 1, since this child is counted.
        const float share =
            std::max(margins.x2 - left - gap * float(after - 1), 0.0f) / float(after);
        --after;
        const FramePoint size = FrameMeasure(child, {share, 0});
        // Heights grow upwards, so a child hangs from the top of the margins by subtracting its
        // height.
        if (!measureOnly)
            FrameSetRect(child, {left, margins.y2 - size.y}, {std::max(size.x, 0.0f), size.y});
        left += size.x + gap;
        tallest = std::max(tallest, size.y);
        any = true;
    }
    // A row without shown children leaves the margins alone, so hidden fields leave no gap.
    if (any)
        FrameMarginsInset(tallest + gap, FRAME_MARGINS_UPPER, &margins);
}

uint32_t StoreFormEditOf(uint32_t box) {
    return box ? FrameGetChild(box, 0) : 0;
}

// A missing box counts as empty, which the panels read as not filled in.
uint32_t StoreFormLength(uint32_t box) {
    const uint32_t edit = StoreFormEditOf(box);
    return edit ? CtlEditGetTextLength(edit) : 0;
}

// Reads a field straight into its record slot: no copy of it is left anywhere else.
void StoreFormRead(uint32_t box, char16_t* slot, uint32_t chars) {
    // Emptied first, so a missing edit leaves an empty text instead of old contents. The slot must
    // hold chars characters, at least one, as the last is always overwritten with a terminator.
    slot[0] = 0;
    if (const uint32_t edit = StoreFormEditOf(box))
        CtlEditGetText(edit, chars, slot);
    slot[chars - 1] = 0;
}

void StoreFormEmpty(uint32_t box) {
    if (const uint32_t edit = StoreFormEditOf(box))
        CtlEditSetText(edit, u"");
}
