/*
 * Runs the store's phone payment page, where the player picks one of two options, gets a quote and
 * enters a number to pay. Page owns two tiles and two panels and moves them with springs: Start
 * brings in the tiles, Choose requests a quote and locks the parts behind a wait text, and OnQuote
 * either reports failure or drops in the matching panel. The panel shows terms and price, and its
 * Pay hands the number up to Page::Buy, which places the order. Number buffers live on the stack
 * and are wiped after use, so receivers must read them during the call. Two free functions pick
 * the provider page that the panel's links open.
 */
#include "hv/ui/store/storephone.h"

#include <algorithm>
#include <cstring>

#include "base/crypt/crypt.h"
#include "base/file/fileapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/rtlmath.h"
#include "base/services/url.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/store/store.h"
#include "hv/ui/store/storectl.h"
#include "hv/ui/store/storeint.h"
#include "hv/ui/store/storeprice.h"
#include "hv/ui/store/storeshopcart.h"

namespace storephone {

constexpr uint32_t WAIT_STYLE = 0x30, BUTTON_STYLE = 0x20300, EDIT_STYLE = 0x800300,
                   HELP_STYLE = 48, CLOSE_STYLE = 0x26300;
constexpr uint32_t TEXT_WAIT = 41250, TEXT_PAY = 31, TEXT_CLOSE = 40, TEXT_TERMS_1 = 77599,
                   TEXT_TERMS_0 = 63045, TEXT_HELP = 63377;
// Indexed by option, like ART_OPTION below, so an index must be 0 or 1.
constexpr uint32_t TEXT_OPTION[2] = {71949, 71950};
constexpr uint32_t ART_OPTION[2] = {327195, 329731};
constexpr uint32_t ART_ICON = 200559, ART_PICTURE = 329739, ART_BANNER = 329737, ART_TOP = 329735,
                   ART_HELP = 327195;
constexpr uint32_t PANEL_TEXT_STYLE = 7;
// TILE_HIDDEN_Y and PANEL_ABOVE are starting heights for the springs: tiles rise from below the
// lower edge at y 0, and a quoted panel drops from 1500 above the screen height.
constexpr float PANEL_W = 575, PANEL_H = 406, TILE_HIDDEN_Y = -100, PANEL_ABOVE = 1500, INSET = 25;
constexpr float SPRING_START = 1.0f, SPRING_SECONDS = 0.25f, FADE_SECONDS = 0.25f;
constexpr uint32_t QUOTE_BYTES = sizeof(StorePhoneQuote);

struct PanelText {
    uint32_t code, text;
};
// Child code and text id of the panel's fixed texts. OnLayout places 11 to 15 by these numbers, so
// a changed code has to change there too.
constexpr PanelText PANEL_TEXTS[] = {{10, 63256}, {11, 78153}, {12, 63046},
                                     {13, 63437}, {14, 68152}, {15, 63436}};
constexpr uint32_t HELP_TEXTS[5] = {63426, 63427, 63433, 63434, 63435};

// Shows part of a texture at the given size. Both part and from are fractions of the texture, not
// pixels: a picture 222 by 27 in a 256 by 32 texture has part 0.8671875 by 0.84375. The material
// handle obtained here is closed once the image has been sent its properties.
uint32_t Image(uint32_t parent, uint32_t code, uint32_t art, FramePoint size,
               FramePoint part = {1, 1}, FramePoint from = {0, 0}) {
    const uint32_t image = FrameCreate(parent, 0, code, CtlImageProc, 0, nullptr);
    const HGrMaterial material = StoreArtMaterial(UiCtlArtPath(art).text, 0);
    const CtlImageProps props = {material, part, from, size};
    FrameSendMsg(image, CTL_IMAGE_MSG_SET_IMAGE, &props, nullptr);
    HandleCloseIfOpen(material);
    return image;
}

// With textId 0 the text stays empty, for callers that fill it later with encoded parameters.
uint32_t Marked(uint32_t parent, uint32_t code, uint32_t textId) {
    const uint32_t text = FrameCreate(parent, 0, code, CtlTextMlProc, 0, nullptr);
    if (textId)
        CtlTextMlSetText(text, TextEncode(textId));
    return text;
}

// Terms come from the server: they stand in marked-up text as literals only.
std::u16string Literal(const char16_t* text) {
    // The service's own escaping is preferred. Without it each angle bracket becomes a space, so
    // "<b>5" turns into " b 5" and can't open a tag.
    if (const auto literal = StoreServicesGet().markupLiteral)
        return literal(text);
    std::u16string plain;
    for (; *text; ++text)
        plain += (*text == u'<' || *text == u'>') ? u' ' : *text;
    return plain;
}

// Copies up to the first null or chars characters, whichever comes first, so a quote field filled
// to its end without a terminator is not read past. With a limit of 4, "GB" followed by nulls
// gives "GB".
std::u16string Bounded(const char16_t* text, size_t chars) {
    size_t n = 0;
    while (n < chars && text[n])
        ++n;
    return std::u16string(text, n);
}

// One selectable option, built from a picture, a caption and a price as children 0, 1 and 2.
// StorePhoneOptionProc forwards prices to child 2 by that number.
class Tile : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        // Any nonzero parameter counts as option 1, which keeps the index into the two-element
        // tables in range.
        m_option = uint32_t(msg->createParam) ? 1 : 0;
        Image(m_frameId, 0, ART_OPTION[m_option], {128, 128});
        const char16_t* text[1] = {TextEncode(TEXT_OPTION[m_option])};
        FrameCreate(m_frameId, 0, 1, CtlTextProc, reinterpret_cast<uintptr_t>(text), nullptr);
        FrameCreate(m_frameId, 0, 2, StorePriceTextProc, 0, nullptr);
        FrameAddClass(m_frameId, StoreFrameArtClass, 0);
        FrameAddClass(m_frameId, StoreHoverClass, 0);
    }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        if (msg->button == 0)
            FrameNotify(m_frameId, STORE_TILE_NOTIFY_CHOOSE, m_option, 0);
    }
    void OnMeasure(const FrameMeasureMsg* msg) override { *msg->desired = {200, 200}; }
    // Stacks price, caption and picture upwards from the lower edge. In a 200 by 200 tile the
    // picture sits at x 36, y 62, leaving 10 above it; text widths are held at 0 or more in a tile
    // narrower than 20.
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float w = msg->clientWidth, h = msg->clientHeight;
        FrameSetRect(FrameGetChild(m_frameId, 0), {(w - 128) / 2, h - 138}, {128, 128});
        FrameSetRect(FrameGetChild(m_frameId, 1), {10, 36}, {std::max(w - 20, 0.0f), 24});
        FrameSetRect(FrameGetChild(m_frameId, 2), {10, 8}, {std::max(w - 20, 0.0f), 24});
    }

private:
    uint32_t m_option = 0;
};

// The payment form of one option. Page sends it the price on Start and a reset and the terms with
// each good quote; the panel itself never places an order but notifies Page with the number.
class Panel : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        m_option = uint32_t(msg->createParam) ? 1 : 0;
        FrameAddClass(m_frameId, StoreFrameArtClass, 0);
        const uint32_t pay =
            FrameCreate(m_frameId, BUTTON_STYLE, STORE_PANEL_PAY, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(TextEncode(TEXT_PAY)), nullptr);
        // Paying stays disabled until the number edit reports a change that leaves text in it.
        FrameEnable(pay, 0);
        Image(m_frameId, 1, ART_ICON, {16, 16});
        Image(m_frameId, 2, ART_ICON, {16, 16});
        Image(m_frameId, 3, ART_PICTURE, {128, 128});
        Image(m_frameId, STORE_PANEL_BANNER, ART_BANNER, {222, 27}, {0.8671875f, 0.84375f});
        Image(m_frameId, 5, ART_TOP, {128, 44}, {1, 0.6875f});
        const uint32_t edit =
            FrameCreate(m_frameId, EDIT_STYLE, STORE_PANEL_NUMBER, UiCtlEditProc, 0, nullptr);
        // The same size as the buffer Pay reads into, so both have to change together.
        FrameSendMsg(edit, CTL_EDIT_MSG_SET_MAX, Value(STORE_PHONE_CHARS + 1), nullptr);
        const uint32_t price =
            FrameCreate(m_frameId, 0, STORE_PANEL_PRICE, StorePriceTextProc, 0, nullptr);
        FrameSetTextStyle(price, PANEL_TEXT_STYLE);
        // Name and terms are created empty: ShowPrice fills the name and ShowTerms the terms.
        FrameSetTextStyle(Marked(m_frameId, STORE_PANEL_NAME, 0), PANEL_TEXT_STYLE);
        FrameSetTextStyle(Marked(m_frameId, STORE_PANEL_TERMS, 0), PANEL_TEXT_STYLE);
        for (const PanelText& t : PANEL_TEXTS)
            Marked(m_frameId, t.code, t.text);
        // Pay leaves the number edit disabled; this message is one of the two that bring it back,
        // through Reset.
        FrameRegisterMsg(m_frameId, STORE_MSG_PURCHASE_DONE);
    }
    void OnDestroy() override { Wipe(); }
    // Unlocks the form after an order or for a new quote. Pay remains disabled because the emptied
    // edit has no text, and it would stay so even if clearing the edit raised a change
    // notification.
    void Reset() {
        FrameEnable(Child(STORE_PANEL_PAY), 0);
        const uint32_t edit = Child(STORE_PANEL_NUMBER);
        FrameEnable(edit, 1);
        CtlEditSetText(edit, u"");
    }
    // Takes country and terms from a quote. A country other than GB or DE leaves m_country as it
    // was, which is 0 at first.
    void ShowTerms(const StorePhoneQuote& quote) {
        const std::u16string country = Bounded(quote.country, 4);
        if (country == u"GB")
            m_country = 0;
        else if (country == u"DE")
            m_country = 1;
        // Each option reads its own field with its own limit, 20 or 16 characters. The raw text is
        // kept because the help frame is later given a pointer to it and makes its own literal.
        m_terms = m_option ? Bounded(quote.terms1, 20) : Bounded(quote.terms0, 16);
        const std::u16string literal = Literal(m_terms.c_str());
        CtlTextMlSetText(Child(STORE_PANEL_TERMS),
                         TextEncodeParams(m_option ? TEXT_TERMS_1 : TEXT_TERMS_0, TEXT_PARAM_STR1,
                                          literal.c_str(), 0u));
        // Help belongs to option 0 alone, and the banner to option 0 with country 0.
        FrameShow(Child(STORE_PANEL_HELP_LINK), m_option ? 0 : 1);
        FrameShow(Child(STORE_PANEL_BANNER), !m_option && m_country == 0 ? 1 : 0);
    }
    void ShowPrice(const StorePrice& price) {
        // A price that is no number is shown in words and cannot be paid.
        m_priceReadable = StorePriceIsReadable(price);
        if (!m_priceReadable)
            FrameEnable(Child(STORE_PANEL_PAY), 0);
        // Sent even when the price is unreadable, since the price text is what shows the words in
        // its place. A readable price does not enable paying by itself; that waits for the next
        // change in the number edit.
        FrameSendMsg(Child(STORE_PANEL_PRICE), STORE_PRICE_MSG_SET, &price, nullptr);
        const uint32_t entry = StoreShopCartGetPhoneEntry();
        // An entry outside the table leaves the name text unchanged instead of indexing past the
        // store's constants.
        if (entry < STORE_ENTRIES)
            CtlTextMlSetText(Child(STORE_PANEL_NAME), TextEncode(ConstStoreGet(entry)->words[3]));
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        switch (msg->childCode) {
        case STORE_PANEL_NUMBER:
            // Both conditions are needed: a readable price and at least one character. Deleting
            // the last character therefore disables the button again.
            if (msg->notifyId == CTL_EDIT_NOTIFY_CHANGED)
                FrameEnable(Child(STORE_PANEL_PAY),
                            m_priceReadable && CtlEditGetTextLength(Child(STORE_PANEL_NUMBER)));
            break;
        case STORE_PANEL_PAY:
            if (msg->notifyId == STORE_NOTIFY_CLICK)
                Pay();
            break;
        case STORE_PANEL_HELP_LINK:
            if (msg->notifyId == CTL_TEXTML_NOTIFY_LINK) {
                // A second click while the help exists makes no other one and just plays the
                // sound. The address of m_terms is passed as the create parameter, which the help
                // reads while it is being created.
                if (!Child(STORE_PANEL_HELP)) {
                    FrameCreate(m_frameId, HELP_STYLE, STORE_PANEL_HELP, StorePhoneHelpProc,
                                reinterpret_cast<uintptr_t>(&m_terms), nullptr);
                    FrameFade(m_frameId, 0, 1, FADE_SECONDS, FRAME_FADE_RESTART);
                }
                StoreClickSound();
            }
            break;
        case STORE_PANEL_PRIVACY_LINK:
        case STORE_PANEL_SUPPORT_LINK:
        case STORE_PANEL_TERMS_LINK:
            if (msg->notifyId == CTL_TEXTML_NOTIFY_LINK) {
                const std::string url = StorePhoneWebAddress(StoreShopCartGetPhoneEntry(), m_option,
                                                             m_country, msg->childCode);
                // An empty address means that this entry, option and link have no page, so nothing
                // is launched.
                if (url.empty())
                    LogMsgA(1, "Store: the phone entry has no payment provider page here");
                else
                    UrlLaunch(url.c_str());
                StoreClickSound();
            }
            break;
        default:
            break;
        }
    }
    void OnMeasure(const FrameMeasureMsg* msg) override { *msg->desired = {PANEL_W, PANEL_H}; }
    // Lays out from the upper and lower edges towards the middle. Placing a child in a margin
    // rectangle may use up part of it, so the order of calls decides where the rest goes, and
    // copies of the rectangle keep one row's use from affecting the next.
    void OnLayout(const FrameLayoutMsg* msg) override {
        FrameRectF m = {0, 0, std::max(msg->clientWidth, 0.0f), std::max(msg->clientHeight, 0.0f)};
        FrameMarginsInset(INSET,
                          FRAME_MARGINS_LOWER | FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT |
                              FRAME_MARGINS_UPPER,
                          &m);
        const float g = FrameGetFontHeight(m_frameId) / 2;
        const auto top = [&](uint32_t code, uint32_t flags) {
            FramePlaceInMargins(Child(code), flags, &m, nullptr);
        };
        top(5, 0x112);
        top(2, 0x112);
        // The price goes into a copy, so its placement leaves m untouched for the name, which
        // starts at the same upper edge on the other side.
        FrameRectF row = m;
        FramePlaceInMargins(Child(STORE_PANEL_PRICE),
                            FRAME_MARGINS_RIGHT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT,
                            &row, nullptr);
        FramePlaceInMargins(Child(STORE_PANEL_NAME),
                            FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT,
                            &m, nullptr);
        // Pay, number, help link and text 11 share this copy in that order; m keeps its old lower
        // edge until it is raised below.
        FrameRectF bottom = m;
        FramePlaceInMargins(Child(STORE_PANEL_PAY),
                            FRAME_MARGINS_LOWER | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TAKE_HEIGHT,
                            &bottom, nullptr);
        FrameMarginsInset(g, FRAME_MARGINS_RIGHT, &bottom);
        FramePlaceInMargins(Child(STORE_PANEL_NUMBER),
                            FRAME_MARGINS_LOWER | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TAKE_HEIGHT,
                            &bottom, nullptr);
        FramePlaceInMargins(Child(STORE_PANEL_HELP_LINK),
                            FRAME_MARGINS_LOWER | FRAME_MARGINS_LEFT | FRAME_MARGINS_TAKE_HEIGHT,
                            &bottom, nullptr);
        FramePlaceInMargins(Child(11),
                            FRAME_MARGINS_LOWER | FRAME_MARGINS_LEFT | FRAME_MARGINS_TAKE_HEIGHT,
                            &bottom, nullptr);
        // Raises the lower edge over the bottom row by the button's height, at least 24, plus the
        // gap. A button 20 high with a gap of 8 moves it up by 32. The limit at y2 keeps the
        // rectangle from turning inside out in a small panel.
        m.y1 = std::min(m.y2,
                        m.y1 + std::max(FrameMeasure(Child(STORE_PANEL_PAY), {0, 0}).y, 24.0f) + g);
        for (uint32_t code : {15u, 13u, 14u, 12u})
            top(code, 0x134);
        // Icon and banner use a copy, so the terms do not lose the width these take; the picture
        // is placed in m itself and does affect the terms after it.
        FrameRectF icons = m;
        FramePlaceInMargins(Child(1),
                            FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_WIDTH,
                            &icons, nullptr);
        FramePlaceInMargins(Child(STORE_PANEL_BANNER),
                            FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_WIDTH,
                            &icons, nullptr);
        FramePlaceInMargins(Child(3),
                            FRAME_MARGINS_RIGHT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_WIDTH,
                            &m, nullptr);
        top(STORE_PANEL_TERMS, 0x134);
        // The help covers the whole client area, not the inset one, so it hides the form beneath
        // it.
        if (const uint32_t help = Child(STORE_PANEL_HELP))
            FrameSetRect(help, {0, 0}, {msg->clientWidth, msg->clientHeight});
    }

private:
    // Locks the form, then passes the number up. Button and edit stay disabled until a reset or
    // the purchase-done message, so one press gives one order.
    void Pay() {
        // Checked here as well as on the button, so a click that still arrives can't pay an
        // unreadable price.
        if (!m_priceReadable)
            return;
        FrameBroadcastMsg(STORE_MSG_WAIT, nullptr, nullptr);
        FrameEnable(Child(STORE_PANEL_PAY), 0);
        const uint32_t edit = Child(STORE_PANEL_NUMBER);
        FrameEnable(edit, 0);
        char16_t number[STORE_PHONE_CHARS + 1] = {};
        CtlEditGetText(edit, STORE_PHONE_CHARS + 1, number);
        // The pointer refers to the local buffer, which is wiped on the next line. A receiver that
        // needs the number longer must copy it inside the notification, as Page::Buy does.
        FrameNotify(m_frameId, STORE_PANEL_NOTIFY_BUY, reinterpret_cast<uintptr_t>(number), 0);
        CryptWipe(number, sizeof(number));
        StoreClickSound();
    }
    // Clears the characters in place; the size is in bytes, so 20 characters are 40 bytes.
    void Wipe() {
        if (!m_terms.empty())
            CryptWipe(m_terms.data(), m_terms.size() * sizeof(char16_t));
    }

    // 0 for GB and 1 for DE. It selects the banner and the provider page.
    uint32_t m_country = 0;
    std::u16string m_terms;
    uint32_t m_option = 0;
    // Set by ShowPrice and read on every change of the number, so typing can't re-enable a button
    // that an unreadable price has disabled.
    bool m_priceReadable = true;
};

// An explanation laid over the panel, with the terms set into its first text. It keeps no state of
// its own: the terms are read once on creation, and closing it fades the frame out and destroys
// it.
class Help : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override {
        FrameAddClass(m_frameId, UiCtlDlgProc, 0);
        // Six pictures cut side by side from one 512 by 64 texture, each 83 by 60. The last starts
        // at 415 and ends at 498, inside the texture.
        for (uint32_t i = 0; i < 6; ++i)
            Image(m_frameId, i, ART_HELP, {83, 60}, {83.0f / 512, 60.0f / 64},
                  {float(i) * 83 / 512, 0});
        // The parameter points at the panel's string and is used just during creation; null gives
        // empty terms.
        const auto* terms = reinterpret_cast<const std::u16string*>(msg->createParam);
        const std::u16string literal = Literal(terms ? terms->c_str() : u"");
        const uint32_t text = Marked(m_frameId, STORE_HELP_TERMS, 0);
        CtlTextMlSetText(text, TextEncodeParams(TEXT_HELP, TEXT_PARAM_STR1, literal.c_str(), 0u));
        // Codes 8 to 12, which OnLayout places after 7, so the table's order is the reading order.
        for (uint32_t i = 0; i < 5; ++i)
            Marked(m_frameId, 8 + i, HELP_TEXTS[i]);
        FrameCreate(m_frameId, CLOSE_STYLE, STORE_HELP_CLOSE, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_CLOSE)), nullptr);
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode != STORE_HELP_CLOSE || msg->notifyId != STORE_NOTIFY_CLICK)
            return;
        StoreClickSound();
        FrameFade(m_frameId, 1, 0, FADE_SECONDS, FRAME_FADE_DESTROY);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float w = msg->clientWidth, h = msg->clientHeight;
        for (uint32_t i = 0; i < 6; ++i)
            FrameSetRect(FrameGetChild(m_frameId, i), {10 + float(i) * 88, h - 70}, {83, 60});
        // Keeps the texts below the picture strip. In a panel 406 high the pictures span y 336 to
        // 396 and this rectangle ends at 326; the limits of 10 avoid a negative size.
        FrameRectF m = {10, 10, std::max(w - 10, 10.0f), std::max(h - 80, 10.0f)};
        FramePlaceInMargins(FrameGetChild(m_frameId, STORE_HELP_CLOSE),
                            FRAME_MARGINS_LOWER | FRAME_MARGINS_RIGHT | FRAME_MARGINS_TAKE_HEIGHT,
                            &m, nullptr);
        for (uint32_t code : {7u, 8u, 9u, 10u, 11u, 12u})
            FramePlaceInMargins(FrameGetChild(m_frameId, code),
                                FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER |
                                    FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_TAKE_HEIGHT,
                                &m, nullptr);
    }
};

// Holds the choice and the product, and moves the four parts. Its m_pos order, tile and panel of
// option 0 and then of option 1, differs from the order of the child codes, so indices and codes
// must not be mixed.
class Page : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        FrameCreate(m_frameId, 0, STORE_PHONE_TILE_0, StorePhoneOptionProc, 0, nullptr);
        FrameCreate(m_frameId, 0, STORE_PHONE_TILE_1, StorePhoneOptionProc, 1, nullptr);
        FrameCreate(m_frameId, 0, STORE_PHONE_PANEL_0, StorePhonePanelProc, 0, nullptr);
        FrameCreate(m_frameId, 0, STORE_PHONE_PANEL_1, StorePhonePanelProc, 1, nullptr);
        // Rendering drives the springs, posted messages bring the quote, and the checkout message
        // runs Start again on the existing page.
        for (uint32_t id : std::initializer_list<uint32_t>{FRAME_MSG_RENDER_ALL, FRAME_MSG_POSTED,
                                                           STORE_MSG_PHONE_CHECKOUT})
            FrameRegisterMsg(m_frameId, id);
        // Comes last because Start measures, shows and messages the children created above.
        Start();
    }
    // Returns the page to its opening state, at creation and at each checkout message, reusing the
    // existing children. It reads the cart's phone entry afresh, so product, prices and tile
    // visibility follow the current cart.
    void Start() {
        const uint32_t entry = StoreShopCartGetPhoneEntry();
        const bool offered = StoreIsEntryOffered(entry);
        // 2 means no choice yet. It differs from both options, so the next Choose passes its check
        // for a repeated option.
        m_option = 2;
        FramePoint screen = {};
        FrameGetRootSize(&screen);
        const float w = screen.x, h = screen.y;
        const FramePoint tile = FrameMeasure(Child(STORE_PHONE_TILE_0), {0, 0});
        // Rest puts a part somewhere without motion, and Target then gives it a place to move to,
        // so the order matters. On a 1000 by 700 screen a 200 by 200 tile 0 starts at 330, -100
        // and moves to 230, 250; the panels wait at y -406, just out of view.
        Rest(0, {w * 0.33f, TILE_HIDDEN_Y});
        Rest(2, {w * 0.66f, TILE_HIDDEN_Y});
        Rest(1, {(w - PANEL_W) / 2, -PANEL_H});
        Rest(3, {(w - PANEL_W) / 2, -PANEL_H});
        Target(0, {w * 0.33f - tile.x / 2, h / 2 - tile.y / 2});
        Target(2, {w * 0.66f - tile.x / 2, h / 2 - tile.y / 2});
        FrameShow(Child(STORE_PHONE_TILE_0), offered ? 1 : 0);
        FrameShow(Child(STORE_PHONE_TILE_1), offered ? 1 : 0);
        // The product first: the quote below asks for its terms.
        m_product = StoreShopCartGetPhoneProductId();
        // An entry that is not offered has no choice of options: its tiles are hidden and option 1
        // is quoted at once.
        if (!offered)
            Choose(1);
        StorePrice price = {};
        if (const StoreShopCart* cart = StoreShopCartGet())
            price.currency = cart->currency;
        // Option 0 takes the C prices and option 1 the B prices. One struct serves both, so the
        // messages for option 0 must go out before the second call refills it.
        StoreShopCartGetPhonePricesC(price.price);
        FrameSendMsg(Child(STORE_PHONE_TILE_0), STORE_TILE_MSG_PRICE, &price, nullptr);
        FrameSendMsg(Child(STORE_PHONE_PANEL_0), STORE_PANEL_MSG_PRICE, &price, nullptr);
        StoreShopCartGetPhonePricesB(price.price);
        FrameSendMsg(Child(STORE_PHONE_TILE_1), STORE_TILE_MSG_PRICE, &price, nullptr);
        FrameSendMsg(Child(STORE_PHONE_PANEL_1), STORE_PANEL_MSG_PRICE, &price, nullptr);
    }
    // Asks for a quote unless the option is already chosen, so repeated clicks on one tile cause a
    // single request. OnQuote ends the wait started here.
    void Choose(uint32_t option) {
        if (option == m_option)
            return;
        m_option = option;
        // The request's flag is the reverse of the option: 1 for option 0 and 0 for option 1. Buy
        // sends the same mapping.
        StoreRequestOpsGet().phoneQuote(m_product, option == 0 ? 1 : 0);
        EnableParts(false);
        // A wait text left from an earlier choice is reused, so there is one at a time.
        if (Child(STORE_PHONE_WAIT))
            return;
        const char16_t* text[1] = {TextEncode(TEXT_WAIT)};
        const uint32_t wait = FrameCreate(m_frameId, WAIT_STYLE, STORE_PHONE_WAIT, CtlTextProc,
                                          reinterpret_cast<uintptr_t>(text), nullptr);
        if (wait && FrameIsValid(wait))
            FrameAddClass(wait, UiCtlDlgProc, 0);
    }
    void OnEventNotice(const void* msg) override {
        const auto* posted = static_cast<const FramePostedMsg*>(msg);
        if (posted && posted->code == STORE_EVENT_PHONE_QUOTE)
            OnQuote(static_cast<const uint8_t*>(posted->data), posted->bytes);
    }
    void OnRender(const float* elapsed) override {
        // Without an elapsed time the springs advance by 0 seconds and the parts are just placed
        // again.
        const float seconds = elapsed ? *elapsed : 0;
        // Must stay in the order of m_pos, since one index serves both.
        static constexpr uint32_t CODES[4] = {STORE_PHONE_TILE_0, STORE_PHONE_PANEL_0,
                                              STORE_PHONE_TILE_1, STORE_PHONE_PANEL_1};
        for (uint32_t i = 0; i < 4; ++i) {
            UiSpring2Step(&m_pos[i], seconds);
            FrameSetPos(Child(CODES[i]), {m_pos[i].current[0], m_pos[i].current[1]});
        }
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        switch (msg->childCode) {
        case STORE_PHONE_TILE_0:
        case STORE_PHONE_TILE_1:
            // The tile's child code is passed as the option, so the tile codes have to equal the
            // option numbers 0 and 1.
            if (msg->notifyId == STORE_TILE_NOTIFY_CHOOSE)
                Choose(msg->childCode);
            else if (msg->notifyId == STORE_TILE_NOTIFY_ASK && msg->param2)
                *reinterpret_cast<uint32_t*>(msg->param2) = m_option == msg->childCode ? 1 : 0;
            break;
        case STORE_PHONE_PANEL_0:
        case STORE_PHONE_PANEL_1:
            // The number is valid during this notification only; Buy copies it before the panel
            // wipes it.
            if (msg->notifyId == STORE_PANEL_NOTIFY_BUY && msg->param1)
                Buy(msg->childCode == STORE_PHONE_PANEL_0 ? 1 : 0,
                    reinterpret_cast<const char16_t*>(msg->param1));
            break;
        default:
            break;
        }
    }

private:
    // Sets current and target alike and clears the motion, so the spring stays still until Target
    // is called.
    void Rest(uint32_t i, FramePoint at) {
        m_pos[i] = {SPRING_SECONDS, {at.x, at.y}, {at.x, at.y}, {0, 0}};
    }
    // Changes the goal alone: a part already under way carries on from where it is.
    void Target(uint32_t i, FramePoint at) {
        m_pos[i].target[0] = at.x;
        m_pos[i].target[1] = at.y;
    }
    // The store window enables its pages on each refresh: the wait holds the page's parts.
    void EnableParts(bool enabled) {
        // Relies on the four codes being consecutive, from the first tile to the second panel.
        for (uint32_t code = STORE_PHONE_TILE_0; code <= STORE_PHONE_PANEL_1; ++code)
            FrameEnable(Child(code), enabled ? 1 : 0);
    }
    // The parts are enabled and the wait removed before the quote is examined, so a failed quote
    // does not leave the page locked.
    void OnQuote(const uint8_t* data, uint32_t bytes) {
        EnableParts(true);
        if (const uint32_t wait = Child(STORE_PHONE_WAIT))
            FrameDestroy(wait);
        StorePhoneQuote quote = {};
        // A message shorter than the struct is refused before the copy, which would read past its
        // end; extra bytes after it are ignored.
        if (data && bytes >= QUOTE_BYTES) {
            std::memcpy(&quote, data, QUOTE_BYTES);
        } else {
            LogMsgA(2, "Store: a phone quote of %u bytes is too short", bytes);
            quote.result = ~0u;
        }
        if (quote.result == 0 && quote.currency >= NET_SHOP_CURS) {
            // A currency the store does not know fails the quote instead of stopping the game.
            LogMsgA(2, "Store: a phone quote in currency %u fails", quote.currency);
            quote.result = ~0u;
        }
        if (quote.result != 0) {
            // Passes the address of a local quote, valid during the notification. For a short
            // message all but the result is zero.
            FrameNotify(m_frameId, STORE_PHONE_NOTIFY_FAILED, reinterpret_cast<uintptr_t>(&quote),
                        0);
            return;
        }
        FramePoint screen = {};
        FrameGetRootSize(&screen);
        const float w = screen.x, h = screen.y;
        const FramePoint tile = FrameMeasure(Child(STORE_PHONE_TILE_0), {0, 0});
        // The tiles move to the left edge, one above the other, and remain available for
        // switching. With a height of 700 and tiles 200 high their y is 131 and 362.
        Target(0, {10, h * 0.33f - tile.y / 2});
        Target(2, {10, h * 0.66f - tile.y / 2});
        // Indices into m_pos, not child codes: option 1 shows part 3 and sends part 1 away, and
        // option 0 does the opposite.
        const uint32_t shown = m_option == 1 ? 3 : 1, away = m_option == 1 ? 1 : 3;
        Target(away, {(w - PANEL_W) / 2, -PANEL_H});
        // Restarts the drop from above the screen even if this panel was already showing. On a
        // screen 700 high it falls from 2200 to 147.
        Rest(shown, {(w - PANEL_W) / 2, h + PANEL_ABOVE});
        Target(shown, {(w - PANEL_W) / 2, (h - PANEL_H) / 2});
        const uint32_t panel = Child(m_option == 1 ? STORE_PHONE_PANEL_1 : STORE_PHONE_PANEL_0);
        FrameShow(panel, 1);
        // The reset goes first, so the new terms meet an empty number and a disabled pay button.
        FrameSendMsg(panel, STORE_PANEL_MSG_RESET, nullptr, nullptr);
        FrameSendMsg(panel, STORE_PANEL_MSG_TERMS, &quote, nullptr);
    }
    // Places the order for the product noted by Start. An index at or past STORE_PHONE_PRODUCTS
    // means the entry has no product, and no request is sent.
    void Buy(uint32_t flag, const char16_t* number) {
        if (m_product >= STORE_PHONE_PRODUCTS) {
            LogMsgA(2, "Store: the phone entry has no product");
            return;
        }
        // One element longer than the loop can fill and zeroed, so the copy is terminated even for
        // a number of full length.
        char16_t copy[STORE_PHONE_CHARS + 1] = {};
        for (unsigned i = 0; i < STORE_PHONE_CHARS && number[i]; ++i)
            copy[i] = number[i];
        StoreRequestOpsGet().phoneOrder(m_product, flag, 1, copy);
        CryptWipe(copy, sizeof(copy));
    }

    // Tile 0, panel 0, tile 1, panel 1.
    UiSpring2 m_pos[4] = {{SPRING_START, {}, {}, {}},
                          {SPRING_START, {}, {}, {}},
                          {SPRING_START, {}, {}, {}},
                          {SPRING_START, {}, {}, {}}};
    // Starts out of range on purpose, so Buy refuses until Start has read a product.
    uint32_t m_product = STORE_PHONE_PRODUCTS;
    uint32_t m_option = 2;
};

} // namespace storephone

// Finds the provider's page number for an entry, or 0 when there is none. Entry 40 with option 1
// gives 912, or 942 when the country is 1. The option is checked before the country, so entry 55
// with option 0 gives 0 even for country 1, and entry 20, in no group, gives 0 as well.
uint32_t StorePhonePageNumber(uint32_t entry, uint32_t option, uint32_t country) {
    struct Group {
        uint32_t first, last, option0, option1, german;
    };
    static constexpr Group GROUPS[] = {
        {37, 42, 922, 912, 942}, {19, 19, 921, 911, 941}, {55, 55, 0, 2102, 2105},
        {49, 49, 0, 2122, 2123}, {50, 50, 0, 2124, 2125}, {51, 51, 0, 2126, 2127},
        {52, 52, 0, 2128, 2129}, {53, 53, 0, 2130, 2131},
    };
    for (const Group& g : GROUPS) {
        if (entry < g.first || entry > g.last)
            continue;
        const uint32_t own = option == 0 ? g.option0 : g.option1;
        if (!own)
            return 0; // option 0 of a group that never offers it
        return country == 1 ? g.german : own;
    }
    return 0;
}

// Joins the payment site's host, the path for the link and the page number. An unknown link or an
// entry without a page gives an empty string, which callers must test for. Entry 37 with option 0
// and country 1 gets PaywinID 942 and the added langID 2.
std::string StorePhoneWebAddress(uint32_t entry, uint32_t option, uint32_t country, uint32_t link) {
    const char* path = link == STORE_PANEL_PRIVACY_LINK   ? "/privacy.aspx"
                       : link == STORE_PANEL_SUPPORT_LINK ? "/support.aspx"
                       : link == STORE_PANEL_TERMS_LINK   ? "/terms.aspx"
                                                          : nullptr;
    const uint32_t page = StorePhonePageNumber(entry, option, country);
    if (!path || !page)
        return {};
    char host[URL_ADDRESS_CHARS];
    UrlGetAddress(URL_ADDRESS_PAYMENT_SITE, host, sizeof(host));
    std::string url = std::string(host) + path + "?PaywinID=" + std::to_string(page);
    if (country == 1)
        url += "&langID=2";
    return url;
}

uint32_t StorePhoneOptionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Handled without the tile's instance: the price goes straight to child 2, and a null price is
    // ignored.
    if (hdr->msgId == STORE_TILE_MSG_PRICE) {
        if (arg)
            FrameSendMsg(FrameGetChild(hdr->frameId, 2), STORE_PRICE_MSG_SET, arg, nullptr);
        return 0;
    }
    return UiCtlInstanceProc<storephone::Tile>(hdr, arg, out);
}

uint32_t StorePhonePanelProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t id = hdr->msgId;
    if (id == STORE_PANEL_MSG_RESET || id == STORE_MSG_PURCHASE_DONE ||
        id == STORE_PANEL_MSG_TERMS || id == STORE_PANEL_MSG_PRICE) {
        // Without an instance, before creation or after destruction, these messages are dropped;
        // UiCtlInstanceGet is called only when there is one.
        if (hdr->param && *hdr->param) {
            auto* panel = static_cast<storephone::Panel*>(UiCtlInstanceGet(hdr));
            if (id == STORE_PANEL_MSG_TERMS && arg)
                panel->ShowTerms(*static_cast<const StorePhoneQuote*>(arg));
            else if (id == STORE_PANEL_MSG_PRICE && arg)
                panel->ShowPrice(*static_cast<const StorePrice*>(arg));
            else if (id == STORE_PANEL_MSG_RESET || id == STORE_MSG_PURCHASE_DONE)
                panel->Reset();
        }
        return 0;
    }
    return UiCtlInstanceProc<storephone::Panel>(hdr, arg, out);
}

uint32_t StorePhoneHelpProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<storephone::Help>(hdr, arg, out);
}

uint32_t StorePhoneProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // Restarts an existing page instead of building a new one, and does nothing if the page has no
    // instance yet.
    if (hdr->msgId == STORE_MSG_PHONE_CHECKOUT) {
        if (hdr->param && *hdr->param)
            static_cast<storephone::Page*>(UiCtlInstanceGet(hdr))->Start();
        return 0;
    }
    return UiCtlInstanceProc<storephone::Page>(hdr, arg, out);
}
