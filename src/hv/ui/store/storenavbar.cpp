// The bar follows the cart through the panel: the panel opens when the first line arrives and
// closes when the last goes. A line whose entry left keeps fading for a moment: its controls are
// disabled at once so that a late click or digit cannot reach an entry the cart no longer holds.
#include "hv/ui/store/storenavbar.h"

#include <algorithm>
#include <vector>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/rtlmath.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/store/store.h"
#include "hv/ui/store/storectl.h"
#include "hv/ui/store/storeprice.h"
#include "hv/ui/store/storeshopcart.h"

namespace {

constexpr uint32_t TEXT_CART = 32947, TEXT_CHECKOUT = 38536, TEXT_EXIT = 38551;
constexpr uint32_t NAVBAR_TEXT_CLOSE = 40, TEXT_REMOVE = 40824, TEXT_QUANTITY = 34888;
constexpr uint32_t NAVBAR_TEXT_NUMBER = 4;
constexpr uint32_t BAR_CART_STYLE = 0x4300, BAR_CHECKOUT_STYLE = 0x8300, BAR_EXIT_STYLE = 0x2300;
constexpr uint32_t NAVBAR_PANEL_STYLE = FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE;
constexpr int32_t PANEL_DEPTH = 2;
constexpr uint32_t VIEW_STYLE = 0x20300, VIEW_EDITABLE_STYLE = 0xA0300;
constexpr uint32_t NAVBAR_BUTTON_STYLE = 0x20300, BUTTON_DISABLED = 2;
constexpr uint32_t LINE_CHILD_STYLE = 768, LINE_PRICE_STYLE = 0x8300,
                   QUANTITY_EDIT_STYLE = 0x800000;
// The edit is limited to three characters, so 999 is the largest quantity in plain digits. The
// read buffer has room for four and a terminator.
constexpr uint32_t QUANTITY_CHARS = 3, QUANTITY_READ_CHARS = 4;
constexpr uint32_t NAME_PLAIN = 0xFFF0F0F0, NAME_ZERO = 0xFFFF0000;
// The tag ShowQuantity gives to its decode request; OnTextDecoded uses it to recognise the answer.
constexpr uint32_t DECODE_QUANTITY = 1;
constexpr uint32_t PLACE_BAR = 0x98, PLACE_PRICE_RO = 0x8A, PLACE_NAME_RO = 0x22;
constexpr uint32_t PLACE_PRICE = 0x98, PLACE_NAME = 0x30, PLACE_QUANTITY = 0x8A,
                   PLACE_REMOVE = 0x12;
constexpr uint32_t PLACE_ICON = 0x121;
constexpr float PANEL_MARGIN = 10, PANEL_DROP = 61, PANEL_TRAVEL = 370, FADE_AT = 0.15f;
constexpr float SHOW_SECONDS = 0.125f;
constexpr uint32_t NAVBAR_MOUSE_ALL = 0xFFFFFFFF;
constexpr uint32_t NOTIFY_CLICK = 6;

// Small numbers travel in the message pointer itself, so it is converted and not followed.
// Messages that point to a struct, such as STORE_MSG_CART_QUANTITY, must be cast to that struct
// instead.
uint32_t ValueOf(const void* arg) {
    return uint32_t(reinterpret_cast<uintptr_t>(arg));
}

uint32_t Button(uint32_t parent, uint32_t styles, uint32_t code, uint32_t textId) {
    return FrameCreate(parent, styles, code, UiCtlBtnProc,
                       reinterpret_cast<uintptr_t>(TextEncode(textId)), nullptr);
}

// One line of the cart panel. User input goes straight to the cart, while the cart's broadcasts
// and the panel's quantity message bring changes back to the controls. The line never destroys
// itself: it disables its controls, and the panel fades its frame out.
class CartLine : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // Set before the children are made, because the name, quantity and price below are all
        // looked up by it.
        m_entry = uint32_t(msg->createParam);
        Button(m_frameId, NAVBAR_BUTTON_STYLE, STORE_LINE_REMOVE, TEXT_REMOVE);
        const UiCtlLabelEditParams params = {QUANTITY_EDIT_STYLE, TextEncode(TEXT_QUANTITY)};
        const uint32_t quantity =
            FrameCreate(m_frameId, LINE_CHILD_STYLE, STORE_LINE_QUANTITY, UiCtlLabelEditProc,
                        reinterpret_cast<uintptr_t>(&params), nullptr);
        FrameSendMsg(quantity, CTL_EDIT_MSG_SET_MAX, Value(QUANTITY_CHARS), nullptr);
        // The filter goes on the inner edit, child 0 of the labelled control, and not on the
        // wrapper around it.
        if (const uint32_t edit = FrameGetChild(quantity, 0))
            FrameAddClass(edit, StoreKeyFilterProc, 0);
        const char16_t* name[1] = {TextEncode(ConstStoreGet(m_entry)->words[3])};
        FrameCreate(m_frameId, LINE_CHILD_STYLE, STORE_LINE_NAME, CtlTextProc,
                    reinterpret_cast<uintptr_t>(name), nullptr);
        FrameCreate(m_frameId, LINE_PRICE_STYLE, STORE_LINE_PRICE, StorePriceTextProc, 0, nullptr);
        FrameCreate(m_frameId, LINE_CHILD_STYLE, STORE_LINE_ICON, StoreIconProc, 0, nullptr);
        // These arrive as broadcasts. Quantity changes are not among them: the panel listens for
        // those and passes them to one line as STORE_LINE_MSG_QUANTITY.
        for (uint32_t id : {STORE_MSG_CART_ADDED, STORE_MSG_CART_REMOVED, STORE_MSG_ENTRY_REPLACED})
            FrameRegisterMsg(m_frameId, id);
        // Must follow the creation of the name and price texts, since it colours the one and the
        // next call fills the other.
        ShowQuantity(StoreShopCartGetQuantity(m_entry));
        RefreshPrice();
    }
    void OnTextDecoded(const void* msg) override {
        const auto* decoded = static_cast<const CtlDecodedMsg*>(msg);
        if (decoded->value != DECODE_QUANTITY || !decoded->text)
            return;
        // Showing the stored quantity is no typing: its change notice must not set it again.
        m_showing = true;
        FrameSendMsg(Child(STORE_LINE_QUANTITY), CTL_EDIT_MSG_SET_TEXT, decoded->text, nullptr);
        m_showing = false;
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == STORE_LINE_REMOVE && msg->notifyId == NOTIFY_CLICK) {
            // Comes before the cart call, so the line takes no more input whatever the removal
            // sets off.
            Disable();
            StoreShopCartRemove(m_entry);
            StoreClickSound();
        } else if (msg->childCode == STORE_LINE_QUANTITY &&
                   msg->notifyId == CTL_EDIT_NOTIFY_CHANGED && !m_showing) {
            char16_t typed[QUANTITY_READ_CHARS + 1] = {};
            FrameSendMsg(Child(STORE_LINE_QUANTITY), CTL_EDIT_MSG_GET_TEXT,
                         Value(QUANTITY_READ_CHARS + 1), typed);
            // Zero is accepted: the cart is told, the name turns red, and StoreCartIsReady answers
            // 0 for as long as the cart holds a line with that quantity.
            const uint32_t quantity = StrToUnsigned(typed, nullptr, 10);
            StoreShopCartSetQuantity(m_entry, quantity);
            ColourName(quantity);
        }
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        Arrange(msg->clientWidth, msg->clientHeight, nullptr);
    }
    // Claims the whole width on offer and only the height that the walk adds up, so a line fills
    // the list's width.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        FramePoint used = {0, 0};
        Arrange(msg->availWidth, msg->availHeight, &used);
        *msg->desired = {msg->availWidth, used.y};
    }

    void OnStoreMsg(uint32_t msgId, const void* arg) {
        switch (msgId) {
        case STORE_LINE_MSG_QUANTITY:
            ShowQuantity(ValueOf(arg));
            break;
        case STORE_MSG_CART_ADDED:
            RefreshPrice();
            break;
        case STORE_MSG_CART_REMOVED:
            // The line goes dead if the message names its entry, if there is no cart, or if the
            // cart no longer holds the entry. When another entry leaves, only the price is read
            // again.
            if (ValueOf(arg) == m_entry || !StoreShopCartGet() || StoreShopCartFind(m_entry) < 0)
                Disable();
            else
                RefreshPrice();
            break;
        case STORE_MSG_ENTRY_REPLACED: {
            const auto* change = static_cast<const StoreEntryReplaced*>(arg);
            if (change->oldEntry != m_entry)
                break;
            // Changed first, because the price and the name below are looked up by the new entry.
            // From here on the line also answers LineOf under that entry.
            m_entry = change->newEntry;
            RefreshPrice();
            CtlTextSetText(Child(STORE_LINE_NAME), TextEncode(ConstStoreGet(m_entry)->words[3]));
            break;
        }
        default:
            break;
        }
    }
    uint32_t Entry() const { return m_entry; }

private:
    // One way: nothing in this class enables the two controls again, so a line that has been
    // disabled stays so until its frame is gone.
    void Disable() {
        FrameEnable(Child(STORE_LINE_REMOVE), 0);
        FrameEnable(Child(STORE_LINE_QUANTITY), 0);
    }
    void ShowQuantity(uint32_t quantity) {
        // The number reaches the edit in two steps: it is encoded and requested here, then written
        // to the field by OnTextDecoded. The name's colour does not wait for the text.
        FrameDecodeText(m_frameId,
                        TextEncodeParams(NAVBAR_TEXT_NUMBER, TEXT_PARAM_NUM1, quantity, 0u),
                        DECODE_QUANTITY);
        ColourName(quantity);
    }
    void ColourName(uint32_t quantity) {
        const uint32_t colour = quantity ? NAME_PLAIN : NAME_ZERO;
        CtlTextSetColor(Child(STORE_LINE_NAME), &colour);
    }
    void RefreshPrice() {
        // Without a cart there is no line to price, so the text keeps what it last showed.
        if (!StoreShopCartGet())
            return;
        const StorePrice price = StorePriceOfCartLine(m_entry);
        FrameSendMsg(Child(STORE_LINE_PRICE), STORE_PRICE_MSG_SET, &price, nullptr);
    }
    bool ReadOnly() const { return FrameTestStyles(m_frameId, STORE_PANEL_READ_ONLY) != 0; }
    // Layout and measure share one walk; with used set nothing moves.
    void Place(uint32_t child, uint32_t flags, FrameRectF* margins, FramePoint* used,
               FrameMarginsParams* params = nullptr) {
        if (used)
            FrameMeasureInMargins(child, flags, margins, used, params);
        else
            FramePlaceInMargins(child, flags, margins, params);
    }
    // Each placed child takes its share of the margins, so the order of the calls decides the
    // positions. A read-only line is a single row of price, remove button, quantity and name; an
    // editable one has price and name in a first row and quantity and remove button in a second.
    // g, half the font height, is the gap.
    void Arrange(float width, float height, FramePoint* used) {
        const float g = FrameGetFontHeight(m_frameId) / 2;
        FrameRectF margins = {0, 0, std::max(width, 0.0f), std::max(height, 0.0f)};
        FrameMarginsInset(g, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT | FRAME_MARGINS_UPPER,
                          &margins);
        Place(Child(STORE_LINE_ICON), PLACE_ICON, &margins, used);
        const uint32_t quantity = Child(STORE_LINE_QUANTITY);
        // The quantity field asks for its measured width plus g plus 40: with a font height of 20
        // and a measured width of 60 that is 60 + 10 + 40 = 110.
        FrameMarginsParams edit = {1, FrameMeasure(quantity, {0, 0}).x + g + 40, 0, 0, 0, 0, 0};
        if (ReadOnly()) {
            Place(Child(STORE_LINE_PRICE), PLACE_PRICE_RO, &margins, used);
            FrameMarginsInset(g, FRAME_MARGINS_RIGHT, &margins);
            Place(Child(STORE_LINE_REMOVE), PLACE_PRICE_RO, &margins, used);
            FrameMarginsInset(g, FRAME_MARGINS_RIGHT, &margins);
            Place(quantity, PLACE_QUANTITY, &margins, used, &edit);
            FrameMarginsInset(g, FRAME_MARGINS_RIGHT, &margins);
            Place(Child(STORE_LINE_NAME), PLACE_NAME_RO, &margins, used);
            return;
        }
        const FrameRectF saved = margins;
        Place(Child(STORE_LINE_PRICE), PLACE_PRICE, &margins, used);
        FrameMarginsInset(g, FRAME_MARGINS_RIGHT, &margins);
        Place(Child(STORE_LINE_NAME), PLACE_NAME, &margins, used);
        const float taller = std::max(FrameMeasure(Child(STORE_LINE_PRICE), {0, 0}).y,
                                      FrameMeasure(Child(STORE_LINE_NAME), {0, 0}).y);
        // The second row gets the full width back, but not the full height: the upper margin moves
        // in by the taller of the first row's texts. With a price 14 high and a name 18 high it
        // moves by 18.
        margins.x1 = saved.x1;
        margins.x2 = saved.x2;
        FrameMarginsInset(taller, FRAME_MARGINS_UPPER, &margins);
        Place(quantity, PLACE_QUANTITY, &margins, used, &edit);
        FrameMarginsInset(g, FRAME_MARGINS_RIGHT, &margins);
        Place(Child(STORE_LINE_REMOVE), PLACE_REMOVE, &margins, used);
    }

    uint32_t m_entry = 0;
    // True only while OnTextDecoded writes to the edit, so that OnChildNotify can tell that change
    // from typing.
    bool m_showing = false;
};

// Keeps one CartLine per cart line in a scrolling frame list. It follows the cart through
// broadcasts, adds and fades lines, relays quantities, and tells its parent whether lines remain.
// With the read-only style it has no buttons, and its lines take the same style.
class CartPanel : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        FrameCreate(m_frameId, ReadOnly() ? VIEW_STYLE : VIEW_EDITABLE_STYLE, STORE_PANEL_VIEW,
                    UiCtlViewProc, reinterpret_cast<uintptr_t>(&page), nullptr);
        for (uint32_t id : {STORE_MSG_CART_ADDED, STORE_MSG_CART_REMOVED, STORE_MSG_CART_QUANTITY})
            FrameRegisterMsg(m_frameId, id);
        // Picks up lines that were in the cart before the panel existed; later ones come as
        // STORE_MSG_CART_ADDED. The view has to be there already, since AddLine finds the list
        // through it.
        if (const StoreShopCart* cart = StoreShopCartGet()) {
            for (const StoreCartLine& line : cart->lines)
                AddLine(line.row->words[0]);
        }
        if (ReadOnly())
            return;
        const bool empty = !StoreShopCartGet() || StoreShopCartGet()->lines.Count() == 0;
        Button(m_frameId, NAVBAR_BUTTON_STYLE | (empty ? BUTTON_DISABLED : 0), STORE_PANEL_CHECKOUT,
               TEXT_CHECKOUT);
        Button(m_frameId, NAVBAR_BUTTON_STYLE, STORE_PANEL_CLOSE, NAVBAR_TEXT_CLOSE);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->notifyId != NOTIFY_CLICK)
            return;
        if (msg->childCode == STORE_PANEL_CHECKOUT) {
            StoreClickSound();
            FrameNotify(m_frameId, STORE_PANEL_NOTIFY_CHECKOUT, 0, 0);
        } else if (msg->childCode == STORE_PANEL_CLOSE) {
            StoreClickSound();
            FrameNotify(m_frameId, STORE_PANEL_NOTIFY_CLOSE, 0, 0);
        }
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float w = msg->clientWidth, h = msg->clientHeight;
        const uint32_t view = FrameGetChild(m_frameId, STORE_PANEL_VIEW);
        if (ReadOnly()) {
            FrameSetRect(view, {PANEL_MARGIN, PANEL_MARGIN}, {w - PANEL_MARGIN, h - PANEL_MARGIN});
            return;
        }
        const uint32_t checkout = FrameGetChild(m_frameId, STORE_PANEL_CHECKOUT);
        const uint32_t close = FrameGetChild(m_frameId, STORE_PANEL_CLOSE);
        const FramePoint a = FrameMeasure(checkout, {0, 0}), b = FrameMeasure(close, {0, 0});
        // The buttons are set from the right edge inwards. With w 360, checkout 100 wide and close
        // 60 wide, checkout starts at 250 and close at 180, which leaves 10 between them and 10 at
        // the edge.
        FrameSetRect(checkout, {w - a.x - PANEL_MARGIN, PANEL_MARGIN}, a);
        FrameSetRect(close, {w - a.x - PANEL_MARGIN - PANEL_MARGIN - b.x, PANEL_MARGIN}, b);
        // The view takes what the button row leaves: with h 360 and buttons 30 high it starts at
        // 50 and is 300 high. The height never falls below 1, even in a very small panel.
        FrameSetRect(view, {PANEL_MARGIN, a.y + 2 * PANEL_MARGIN},
                     {w - 2 * PANEL_MARGIN, std::max(1.0f, h - a.y - 3 * PANEL_MARGIN)});
    }

    void OnStoreMsg(uint32_t msgId, const void* arg) {
        switch (msgId) {
        case STORE_MSG_CART_ADDED:
            AddLine(ValueOf(arg));
            Changed();
            break;
        case STORE_MSG_CART_REMOVED:
            FadeLineOf(ValueOf(arg));
            Changed();
            break;
        case STORE_MSG_CART_QUANTITY: {
            const auto* change = static_cast<const StoreCartQuantity*>(arg);
            if (const uint32_t line = LineOf(change->entry))
                FrameSendMsg(line, STORE_LINE_MSG_QUANTITY, Value(change->quantity), nullptr);
            // A quantity that becomes or stops being zero changes whether checkout is allowed,
            // though the number of lines is the same.
            EnableCheckout();
            break;
        }
        default:
            break;
        }
    }
    uint32_t List() const { return CtlViewGetPage(FrameGetChild(m_frameId, STORE_PANEL_VIEW)); }

private:
    bool ReadOnly() const { return FrameTestStyles(m_frameId, STORE_PANEL_READ_ONLY) != 0; }
    void AddLine(uint32_t entry) {
        const uint32_t list = List();
        if (!list || entry >= STORE_ENTRIES)
            return;
        // Codes count up and are not tied to the entry, so an entry that is removed and added
        // again gets a second code while its old line is still fading. LineOf needs distinct codes
        // to step from one item to the next.
        const uint32_t line = CtlFrameListAddItem(list, ReadOnly() ? STORE_PANEL_READ_ONLY : 0,
                                                  m_nextCode++, StoreCartLineProc, entry);
        if (line && FrameIsValid(line))
            FrameFade(line, 0, 1, 0.25f, FRAME_FADE_RESTART);
    }
    // The first line still showing the entry; a fading one answers too, as the cart sends one
    // removal per line.
    uint32_t LineOf(uint32_t entry) const {
        const uint32_t list = List();
        uint32_t item = 0, code = 0;
        if (!list)
            return 0;
        CtlFrameListFindItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
        while (item) {
            // Starts as a value that is no valid entry, so an item that does not answer matches
            // nothing.
            uint32_t shown = ~0u;
            FrameSendMsg(item, STORE_LINE_MSG_GET_ENTRY, nullptr, &shown);
            // Lines already fading are passed over. With two lines of one entry, two removals
            // therefore fade both and not the first one twice.
            if (shown == entry && !Fading(item))
                return item;
            uint32_t next = 0;
            CtlFrameListFindItem(list, CTL_FRAMELIST_AFTER, code, &next, &code);
            item = next;
        }
        return 0;
    }
    bool Fading(uint32_t item) const {
        return std::find(m_fading.begin(), m_fading.end(), item) != m_fading.end();
    }
    void FadeLineOf(uint32_t entry) {
        if (const uint32_t line = LineOf(entry)) {
            // Noted at once, because the frame stays in the list for the quarter second of the
            // fade and is destroyed only at its end.
            m_fading.push_back(line);
            FrameFade(line, 1, 0, 0.25f, FRAME_FADE_DESTROY);
        }
    }
    void Changed() {
        const StoreShopCart* cart = StoreShopCartGet();
        const uint32_t hasLines = cart && cart->lines.Count() ? 1 : 0;
        // The id is copied because the parent's handler may destroy this panel during the notice.
        // Afterwards the copy is tested before any member is used.
        const uint32_t frameId = m_frameId;
        FrameNotify(frameId, STORE_PANEL_NOTIFY_HAS_LINES, hasLines, 0);
        if (FrameIsValid(frameId))
            EnableCheckout();
    }
    void EnableCheckout() {
        // A read-only panel has no checkout button, so there is nothing to enable.
        if (const uint32_t checkout = FrameGetChild(m_frameId, STORE_PANEL_CHECKOUT))
            FrameEnable(checkout, StoreCartIsReady());
    }

    uint32_t m_nextCode = 0;
    std::vector<uint32_t> m_fading;
};

// The bar's three buttons and the cart panel that slides over it. Clicks and panel notices only
// set the spring's target; OnRender moves the panel and starts its fades. Checkout and exit are
// passed on to the parent.
class NavBar : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        FrameCreate(m_frameId, BAR_CART_STYLE, STORE_NAVBAR_CART, StoreButtonProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_CART)), nullptr);
        const uint32_t checkout =
            FrameCreate(m_frameId, BAR_CHECKOUT_STYLE, STORE_NAVBAR_CHECKOUT, StoreButtonProc,
                        reinterpret_cast<uintptr_t>(TextEncode(TEXT_CHECKOUT)), nullptr);
        // Stays disabled until the panel's STORE_PANEL_NOTIFY_HAS_LINES turns it on.
        FrameEnable(checkout, 0);
        FrameCreate(m_frameId, BAR_EXIT_STYLE, STORE_NAVBAR_EXIT, StoreButtonProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_EXIT)), nullptr);
        const uint32_t panel = FrameCreate(m_frameId, NAVBAR_PANEL_STYLE, STORE_NAVBAR_PANEL,
                                           StoreCartPanelProc, msg->createParam, nullptr);
        if (panel && FrameIsValid(panel)) {
            FrameAddClass(panel, StoreFrameArtClass, 1);
            FrameSetDepth(panel, PANEL_DEPTH);
            // A fade from 0 to 0 in no time hides the panel from the start, which agrees with
            // m_panelShown being false.
            FrameFade(panel, 0, 0, 0, 0);
        }
        FrameRegisterMsg(m_frameId, FRAME_MSG_RENDER_ALL);
        FrameRegisterMsg(m_frameId, STORE_MSG_SELECTION_CLEARED);
        FrameSetMouseFlags(m_frameId, 0, NAVBAR_MOUSE_ALL);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        const uint32_t id = msg->notifyId;
        switch (msg->childCode) {
        // The toggle goes by the target and not by the current position, so a click during a slide
        // turns the panel back at once.
        case STORE_NAVBAR_CART:
            if (id == NOTIFY_CLICK)
                m_spring.target = m_spring.target == 1 ? 0.0f : 1.0f;
            break;
        case STORE_NAVBAR_CHECKOUT:
            if (id == NOTIFY_CLICK)
                FrameNotify(m_frameId, STORE_NAVBAR_NOTIFY_CHECKOUT, 0, 0);
            break;
        case STORE_NAVBAR_EXIT:
            if (id == NOTIFY_CLICK)
                FrameNotify(m_frameId, STORE_NAVBAR_NOTIFY_EXIT, 0, 0);
            break;
        case STORE_NAVBAR_PANEL:
            if (id == STORE_PANEL_NOTIFY_CHECKOUT) {
                FrameNotify(m_frameId, STORE_NAVBAR_NOTIFY_CHECKOUT, 0, 0);
            } else if (id == STORE_PANEL_NOTIFY_CLOSE) {
                m_spring.target = 0;
                FrameInvalidate(Child(STORE_NAVBAR_CART));
            } else if (id == STORE_PANEL_NOTIFY_HAS_LINES) {
                // Reduced to 0 or 1 because it also becomes the spring's target. The panel sends
                // this on each addition and removal, so a change that leaves lines in the cart
                // opens the panel even if it had been closed by hand.
                const uint32_t flag = msg->param1 ? 1 : 0;
                FrameSendMsg(Child(STORE_NAVBAR_CART), STORE_BUTTON_MSG_GLOW, Value(flag), nullptr);
                FrameEnable(Child(STORE_NAVBAR_CHECKOUT), flag);
                m_spring.target = float(flag);
            }
            break;
        default:
            break;
        }
    }
    void OnRender(const float* elapsed) override {
        UiSpring1Step(&m_spring, elapsed ? *elapsed : 0);
        const uint32_t panel = Child(STORE_NAVBAR_PANEL);
        if (!panel)
            return;
        FramePoint pos = {}, size = {}, parent = {};
        FrameGetRect(m_frameId, &pos, &size, &parent, nullptr);
        // The offset is -61 - 370 * current: -61 when closed and -431 when fully open.
        FrameSetRect(panel,
                     {size.x - STORE_PANEL_SIZE - PANEL_MARGIN,
                      -PANEL_DROP - PANEL_TRAVEL * m_spring.current},
                     {STORE_PANEL_SIZE, STORE_PANEL_SIZE});
        // The panel is visible only beyond 0.15 of the travel, at an offset of -116.5.
        // m_panelShown lets each fade start once per crossing, not on every render, and a panel
        // that turns back before that point never shows.
        if (m_spring.target == 0 && m_spring.current < FADE_AT && m_panelShown) {
            m_panelShown = false;
            FrameFade(panel, 1, 0, SHOW_SECONDS, 0);
        } else if (m_spring.target == 1 && m_spring.current > FADE_AT && !m_panelShown) {
            m_panelShown = true;
            FrameFade(panel, 0, 1, SHOW_SECONDS, 0);
        }
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float g = FrameGetFontHeight(m_frameId) / 2;
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        // Each button is followed by a gap on the right margin, so the exit button lies outermost,
        // then cart, then checkout. OnMeasure has to count the same buttons and gaps.
        for (uint32_t code : {STORE_NAVBAR_EXIT, STORE_NAVBAR_CART, STORE_NAVBAR_CHECKOUT}) {
            FrameMarginsParams params = {8, 0, 32, 0, 0, 0, 0};
            FramePlaceInMargins(Child(code), PLACE_BAR, &margins, &params);
            FrameMarginsInset(g, FRAME_MARGINS_RIGHT, &margins);
        }
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const float g = FrameGetFontHeight(m_frameId) / 2;
        // Two gaps for three buttons: with g 10 and widths of 80, 60 and 100 the bar asks for 260.
        float width = 2 * g;
        for (uint32_t code : {STORE_NAVBAR_EXIT, STORE_NAVBAR_CART, STORE_NAVBAR_CHECKOUT})
            width += FrameMeasure(Child(code), {0, 0}).x;
        *msg->desired = {width, 32};
    }

    void OnStoreMsg(uint32_t msgId, const void* arg, void* out) {
        switch (msgId) {
        case STORE_NAVBAR_MSG_CART_RECT: {
            FramePoint pos = {}, size = {}, parent = {};
            // The answer lists the far y edge first: a button at {100, 4} of size {80, 24} gives
            // {100, 28, 180, 4}.
            FrameGetRect(Child(STORE_NAVBAR_CART), &pos, &size, &parent, nullptr);
            if (out)
                *static_cast<FrameRectF*>(out) = {pos.x, pos.y + size.y, pos.x + size.x, pos.y};
            break;
        }
        case STORE_NAVBAR_MSG_PRESS_EXIT:
            FrameSendMsg(Child(STORE_NAVBAR_EXIT), STORE_BUTTON_MSG_PRESS, nullptr, nullptr);
            break;
        case STORE_NAVBAR_MSG_GLOW:
            FrameSendMsg(Child(STORE_NAVBAR_CART), STORE_BUTTON_MSG_GLOW, arg, nullptr);
            break;
        case STORE_MSG_SELECTION_CLEARED:
            m_spring.target = 0;
            FrameSendMsg(Child(STORE_NAVBAR_CART), STORE_BUTTON_MSG_GLOW, nullptr, nullptr);
            break;
        default:
            break;
        }
    }

private:
    UiSpring1 m_spring = {0.25f, 0, 0, 0};
    bool m_panelShown = false;
};

// Null while the frame holds no instance, so a message that arrives then is dropped by the procs
// below. The cast is unchecked: T must be the class that the calling proc creates.
template <class T> T* InstanceOf(const FrameMsgHdr* hdr) {
    return hdr->param && *hdr->param ? static_cast<T*>(UiCtlInstanceGet(hdr)) : nullptr;
}

bool IsCartMsg(uint32_t msgId) {
    return msgId == STORE_MSG_CART_ADDED || msgId == STORE_MSG_CART_REMOVED ||
           msgId == STORE_MSG_CART_QUANTITY || msgId == STORE_MSG_ENTRY_REPLACED;
}

} // namespace

uint32_t StoreNavBarProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t id = hdr->msgId;
    // The range test relies on the bar's message ids lying together; a new one outside it would
    // never reach OnStoreMsg.
    if ((id >= STORE_NAVBAR_MSG_CART_RECT && id <= STORE_NAVBAR_MSG_GLOW) ||
        id == STORE_MSG_SELECTION_CLEARED) {
        if (NavBar* bar = InstanceOf<NavBar>(hdr))
            bar->OnStoreMsg(id, arg, out);
        return 0;
    }
    return UiCtlInstanceProc<NavBar>(hdr, arg, out);
}

uint32_t StoreCartPanelProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (IsCartMsg(hdr->msgId)) {
        if (CartPanel* panel = InstanceOf<CartPanel>(hdr))
            panel->OnStoreMsg(hdr->msgId, arg);
        return 0;
    }
    return UiCtlInstanceProc<CartPanel>(hdr, arg, out);
}

uint32_t StoreCartLineProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Without an instance the output is left alone, so LineOf keeps its starting value and finds
    // no match.
    if (hdr->msgId == STORE_LINE_MSG_GET_ENTRY) {
        if (CartLine* line = InstanceOf<CartLine>(hdr); line && out)
            *static_cast<uint32_t*>(out) = line->Entry();
        return 0;
    }
    if (hdr->msgId == STORE_LINE_MSG_QUANTITY || IsCartMsg(hdr->msgId)) {
        if (CartLine* line = InstanceOf<CartLine>(hdr))
            line->OnStoreMsg(hdr->msgId, arg);
        return 0;
    }
    return UiCtlInstanceProc<CartLine>(hdr, arg, out);
}

uint32_t StoreCartPanelList(uint32_t panel) {
    return CtlViewGetPage(FrameGetChild(panel, STORE_PANEL_VIEW));
}

// Quantities of 2 and 1 give 1; 2 and 0 give 0, as do an empty cart and no cart at all.
uint32_t StoreCartIsReady() {
    const StoreShopCart* cart = StoreShopCartGet();
    if (!cart || cart->lines.Count() == 0)
        return 0;
    for (const StoreCartLine& line : cart->lines) {
        if (line.quantity == 0)
            return 0;
    }
    return 1;
}
