/*
 * Shows one store entry: its text, picture, skill list, price and the buttons that put it into the
 * cart. StoreDetailsProc hands the pane's own messages and the store's cart and region messages to
 * a Details instance and leaves the rest to the shared instance procedure. Show is the centre of
 * it: it stores the entry, refreshes the buttons and price, fills the text by the entry's kind and
 * asks for a new layout. Cart changes, replaced entries and region changes end up in Show again.
 * OnMeasure and Arrange compute the same arrangement separately, so a change to one has to be
 * matched in the other.
 */
#include "hv/ui/store/storedetails.h"

#include <algorithm>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/store/store.h"
#include "hv/ui/store/storectl.h"
#include "hv/ui/store/storefile.h"
#include "hv/ui/store/storeint.h"
#include "hv/ui/store/storeprice.h"
#include "hv/ui/store/storeshopcart.h"
#include "hv/ui/store/storeskilllist.h"

namespace storedetails {

constexpr uint32_t CHILD_STYLE = 768, BUTTON_STYLE = 0x20302, TOGGLE_STYLE = 0x8301,
                   REASON_STYLE = 0x301;
constexpr uint32_t PRICE_TEXT_STYLE = 7;
// Indexes into ConstStoreRow::words. ROW_KIND selects both the way the text is composed and the
// layout; a ROW_REGION of 0 fits every region when a replacement entry is looked for.
[[maybe_unused]] constexpr uint32_t ROW_REGION = 2, ROW_NAME = 3, ROW_LONG = 4, ROW_KIND = 5,
                                    ROW_TEXT = 6;
constexpr uint32_t TEXT_CHAPTER_NAMES[3] = {32950, 51655, 71951}; // entries 51-53
constexpr uint32_t TEXT_CHAPTER_OTHER = 82763;
constexpr uint32_t PICTURE_TEXTURE_FLAGS = 48, PICTURE_TEX_OP = 7, PICTURE_LAYER_VALUE = 402,
                   PICTURE_MATERIAL_FLAGS = 0x3E0;
// PICTURE is the side of the square picture. RIGHT_ROOM is kept free to the right of the text, in
// measure and layout alike, and KIND3_BOTTOM is kept free below an entry of kind 3.
constexpr float PICTURE = 128, RIGHT_ROOM = 30, KIND3_BOTTOM = 25;
constexpr uint32_t PLACE_TEXT = 0x130, PLACE_PICTURE_ABOVE = 0x121, PLACE_LEFT = 0x105,
                   PLACE_RIGHT = 0x109, PLACE_PICTURE = 5, PLACE_REASON = 3;
// The children under the add-to-cart button, in order.
constexpr uint32_t COLUMN[] = {STORE_DETAILS_ADD,       STORE_DETAILS_PHONE,
                               STORE_DETAILS_REASON,    STORE_DETAILS_PRICE,
                               STORE_DETAILS_BADGE_OFF, STORE_DETAILS_BADGE_ON};

// The pane exists before it has an entry, so code that uses m_entry as an index checks first that
// it is not negative. Children are addressed by their STORE_DETAILS codes, not by stored frame
// ids.
class Details : public UiCtlInstance {
public:
    // Creates every child once; later calls only show, hide, enable or refill them. Creation order
    // is independent of the order on screen, which Arrange decides.
    void OnCreate(const FrameCreateMsg*) override {
        FrameCreate(m_frameId, CHILD_STYLE, STORE_DETAILS_PICTURE, CtlImageProc, 0, nullptr);
        FrameCreate(m_frameId, CHILD_STYLE, STORE_DETAILS_TEXT, CtlTextMlProc, 0, nullptr);
        // The badges get the addresses of these locals as create parameters, so the addresses are
        // good only while OnCreate runs.
        const uint32_t off = 0, on = 1;
        FrameCreate(m_frameId, CHILD_STYLE, STORE_DETAILS_BADGE_OFF, StoreBadgeProc,
                    reinterpret_cast<uintptr_t>(&off), nullptr);
        FrameCreate(m_frameId, CHILD_STYLE, STORE_DETAILS_BADGE_ON, StoreBadgeProc,
                    reinterpret_cast<uintptr_t>(&on), nullptr);
        const uint32_t skills = FrameCreate(m_frameId, CHILD_STYLE, STORE_DETAILS_SKILLS,
                                            StoreSkillListProc, 0, nullptr);
        // The skill list is laid over the other children, so it gets a depth of its own and stays
        // hidden until the toggle asks for it.
        if (skills && FrameIsValid(skills)) {
            FrameAddClass(skills, UiCtlDlgProc, 1);
            FrameSetDepth(skills, 1);
            FrameShow(skills, 0);
        }
        Button(TOGGLE_STYLE, STORE_DETAILS_SKILLS_TOGGLE, STORE_TEXT_SHOW_SKILLS);
        Button(BUTTON_STYLE, STORE_DETAILS_ADD, STORE_TEXT_ADD_TO_CART);
        Button(BUTTON_STYLE, STORE_DETAILS_PHONE, STORE_TEXT_PHONE_PURCHASE);
        const char16_t* reason[1] = {TextEncode(STORE_TEXT_REASON_OTHER)};
        const uint32_t text =
            FrameCreate(m_frameId, REASON_STYLE, STORE_DETAILS_REASON, CtlTextProc,
                        reinterpret_cast<uintptr_t>(reason), nullptr);
        FrameSetTextStyle(text, PRICE_TEXT_STYLE);
        const uint32_t colour = STORE_REASON_COLOUR;
        CtlTextSetColor(text, &colour);
        // The price starts at zero but already in the cart's currency. Without a cart it keeps the
        // default currency until Show sets a real price.
        StorePrice zero = {};
        if (const StoreShopCart* cart = StoreShopCartGet())
            zero.currency = cart->currency;
        const uint32_t price =
            FrameCreate(m_frameId, CHILD_STYLE, STORE_DETAILS_PRICE, StorePriceTextProc,
                        reinterpret_cast<uintptr_t>(&zero), nullptr);
        FrameSetTextStyle(price, PRICE_TEXT_STYLE);
        // These broadcasts reach the pane only through this registration. An id added here also
        // needs a case in OnStoreMsg and has to lie in the range StoreDetailsProc tests.
        for (uint32_t id : {STORE_MSG_CART_ADDED, STORE_MSG_CART_REMOVED, STORE_MSG_CART_QUANTITY,
                            STORE_MSG_ENTRY_REPLACED, STORE_MSG_REGION_REFRESHED})
            FrameRegisterMsg(m_frameId, id);
    }
    // A cart change can alter whether the entry may be added, so the three cart messages show the
    // current entry afresh. That also closes an open skill list, because Show hides it.
    void OnStoreMsg(uint32_t msgId, const void* arg) {
        switch (msgId) {
        case STORE_MSG_CART_ADDED:
        case STORE_MSG_CART_REMOVED:
        case STORE_MSG_CART_QUANTITY:
            if (m_entry >= 0)
                Show(uint32_t(m_entry));
            break;
        case STORE_MSG_ENTRY_REPLACED: {
            const auto* replaced = static_cast<const StoreEntryReplaced*>(arg);
            // Replacements of other entries are ignored. The new number is checked here, so an
            // entry out of range leaves the pane as it is.
            if (replaced && m_entry >= 0 && replaced->oldEntry == uint32_t(m_entry) &&
                replaced->newEntry < STORE_ENTRIES)
                Show(replaced->newEntry);
            break;
        }
        case STORE_MSG_REGION_REFRESHED:
            OnRegionRefreshed();
            break;
        default:
            break;
        }
    }
    // Rebuilds the pane for an entry and may be called again for the one already shown. An entry
    // out of range is logged and changes nothing, so m_entry keeps its last good value.
    void Show(uint32_t entry) {
        if (entry >= STORE_ENTRIES) {
            LogMsgA(2, "Store: no entry %u to show", entry);
            return;
        }
        // Has to come before RefreshButtons, which takes the entry from m_entry and not from a
        // parameter.
        m_entry = int32_t(entry);
        FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
        RefreshButtons();
        if (StoreShopCartGet()) {
            const StorePrice price = StorePriceOfDetails(entry);
            FrameSendMsg(Child(STORE_DETAILS_PRICE), STORE_PRICE_MSG_SET, &price, nullptr);
        }
        // Both badges start hidden for each entry, and measure and layout leave out hidden ones,
        // so they take no room.
        FrameShow(Child(STORE_DETAILS_BADGE_OFF), 0);
        FrameShow(Child(STORE_DETAILS_BADGE_ON), 0);
        const ConstStoreRow* row = ConstStoreGet(entry);
        for (unsigned i = 0; i < 4; ++i) {
            const uint32_t file = row->words[STORE_ROW_FILES + i];
            m_present[i] = file ? StoreFileIsReady(file) : 0;
        }
        const uint32_t* w = row->words;
        const uint32_t f0 = w[STORE_ROW_FILES], f1 = w[STORE_ROW_FILES + 1],
                       f2 = w[STORE_ROW_FILES + 2], f3 = w[STORE_ROW_FILES + 3];
        // Kept in a local because its characters are passed by pointer as a text parameter and
        // have to live until the encoding call is done.
        const std::u16string longText = TextEncode(w[ROW_LONG]);
        switch (w[ROW_KIND]) {
        case 0:
        case 1:
            CtlTextMlSetText(Child(STORE_DETAILS_TEXT),
                             TextEncodeParams(w[ROW_TEXT], TEXT_PARAM_NUM1, f0, TEXT_PARAM_NUM1 + 1,
                                              f1, TEXT_PARAM_NUM1 + 2, f2, TEXT_PARAM_CODED1,
                                              longText.c_str(), 0u));
            FrameShow(Child(STORE_DETAILS_SKILLS_TOGGLE), 0);
            FrameShow(Child(STORE_DETAILS_PICTURE), 0);
            break;
        case 3: {
            StoreSkillCounts counts = {0, 0};
            // The list is filled before the text is composed because the message also returns the
            // counts the text needs. With 60 core and 40 chapter skills, the third number is 100,
            // the fourth 60 and the fifth 40.
            FrameSendMsg(Child(STORE_DETAILS_SKILLS), STORE_SKILLS_MSG_FILL, Value(entry), &counts);
            CtlTextMlSetText(Child(STORE_DETAILS_TEXT),
                             TextEncodeParams(w[ROW_TEXT], TEXT_PARAM_NUM1, f0, TEXT_PARAM_NUM1 + 1,
                                              f1, TEXT_PARAM_NUM1 + 2, counts.core + counts.chapter,
                                              TEXT_PARAM_NUM1 + 3, counts.core, TEXT_PARAM_NUM1 + 4,
                                              counts.chapter, TEXT_PARAM_NUM1 + 5, f2,
                                              TEXT_PARAM_CODED1, longText.c_str(), 0u));
            FrameShow(Child(STORE_DETAILS_SKILLS_TOGGLE), 1);
            // The list is hidden again further down, so the toggle is unchecked here to agree with
            // it.
            CtlBtnSetChecked(Child(STORE_DETAILS_SKILLS_TOGGLE), 0);
            SetPicture(f3);
            FrameShow(Child(STORE_DETAILS_PICTURE), 1);
            break;
        }
        default:
            break;
        }
        FrameShow(Child(STORE_DETAILS_SKILLS), 0);
        FrameInvalidate(m_frameId);
        // The new text can have another height, so the parent has to measure the pane again.
        FrameNotifySizeChanged(m_frameId);
    }
    // Clicks on the add and phone buttons count only once an entry is shown. The toggle works
    // without that check because it changes nothing but visibility.
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        switch (msg->childCode) {
        case STORE_DETAILS_ADD:
            if (msg->notifyId == STORE_NOTIFY_CLICK && m_entry >= 0)
                AddToCart();
            break;
        case STORE_DETAILS_PHONE:
            if (msg->notifyId == STORE_NOTIFY_CLICK && m_entry >= 0) {
                StoreShopCartSetPhoneEntry(uint32_t(m_entry));
                StoreClickSound();
            }
            break;
        case STORE_DETAILS_SKILLS_TOGGLE:
            if (msg->notifyId == STORE_NOTIFY_CLICK) {
                const uint32_t skills = Child(STORE_DETAILS_SKILLS);
                // The new state comes from the list's real visibility, not from the button's check
                // mark. The size notice then brings on the layout that places the list, since
                // Arrange skips it while hidden.
                FrameShow(skills, FrameIsShown(skills) ? 0 : 1);
                FrameNotifySizeChanged(m_frameId);
                StoreClickSound();
            }
            break;
        case STORE_DETAILS_SKILLS:
            if (msg->notifyId == FRAME_NOTIFY_CLOSE) {
                // The list's close request: hidden, not destroyed.
                CloseSkills();
                // param2 may be zero; otherwise it holds the address of a word through which the
                // sender gets its answer.
                if (msg->param2)
                    *reinterpret_cast<uint32_t*>(msg->param2) = 1;
            }
            break;
        case STORE_DETAILS_TEXT:
            if (msg->notifyId == CTL_TEXTML_NOTIFY_LINK && m_entry >= 0) {
                // Page 0 means that this link leads nowhere for the entry, and the click is
                // dropped silently.
                if (const uint32_t page =
                        StoreDetailsLinkPage(uint32_t(m_entry), uint32_t(msg->param1)))
                    OpenPage(page);
            }
            break;
        default:
            break;
        }
    }
    // The list and its toggle change together, so a list closed by its own request does not leave
    // the button checked.
    void CloseSkills() {
        FrameShow(Child(STORE_DETAILS_SKILLS), 0);
        CtlBtnSetChecked(Child(STORE_DETAILS_SKILLS_TOGGLE), 0);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        Arrange(msg->clientWidth, msg->clientHeight);
    }
    // Takes the full width offered and works out only the height. For kind 3 with a text of 60, g
    // of 8, a toggle of 24 and a column of 100, the left side is 24 + 8 + 128 = 160, which beats
    // the column, and the height is 60 + 16 + 25 + 160 = 261.
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const float g = FrameGetFontHeight(m_frameId) / 2;
        const float w = std::max(msg->availWidth, 0.0f);
        // Measured at the narrowed width Arrange gives the text. With the full width it could wrap
        // into fewer lines and come out too short.
        const float text =
            FrameMeasure(Child(STORE_DETAILS_TEXT), {std::max(w - RIGHT_ROOM, 0.0f), 0}).y;
        float column = 0;
        for (uint32_t code : COLUMN) {
            // A hidden child adds neither its height nor its gap, as in the layout.
            if (FrameIsShown(Child(code)))
                column += FrameMeasure(Child(code), {w, 0}).y + g;
        }
        if (Kind() == 3) {
            const float left = std::max(
                PICTURE, FrameMeasure(Child(STORE_DETAILS_SKILLS_TOGGLE), {w, 0}).y + g + PICTURE);
            *msg->desired = {w, text + 2 * g + KIND3_BOTTOM + std::max(left, column)};
            return;
        }
        const float picture =
            Kind() == 1 && FrameIsShown(Child(STORE_DETAILS_PICTURE)) ? PICTURE : 0;
        *msg->desired = {w, text + picture + column + 2 * g};
    }
    int32_t Entry() const { return m_entry; }

private:
    // Without an entry the kind is 0, so the pane can be measured and laid out before the first
    // Show.
    uint32_t Kind() const {
        return m_entry >= 0 ? ConstStoreGet(uint32_t(m_entry))->words[ROW_KIND] : 0;
    }
    void Button(uint32_t styles, uint32_t code, uint32_t textId) {
        FrameCreate(m_frameId, styles, code, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(textId)), nullptr);
    }
    static void OpenPage(uint32_t page) {
        // The service is optional; where it is not set, the request is logged and nothing opens.
        if (const auto open = StoreServicesGet().openUrlById)
            open(page);
        else
            LogMsgA(2, "Store: web page %u cannot be opened here", page);
    }
    // Needs a valid m_entry. One code from the cart decides whether both buttons are enabled and
    // whether the price is shown; without a cart the entry counts as not available.
    void RefreshButtons() {
        const uint32_t entry = uint32_t(m_entry);
        const uint32_t code =
            StoreShopCartGet() ? StoreShopCartCanAdd(entry) : STORE_ADD_NOT_AVAILABLE;
        FrameEnable(Child(STORE_DETAILS_ADD), code == STORE_ADD_OK);
        FrameEnable(Child(STORE_DETAILS_PHONE), code == STORE_ADD_OK);
        // Whether the phone button is visible depends on the offer, not on the cart, so it can be
        // shown and disabled at once.
        FrameShow(Child(STORE_DETAILS_PHONE), StoreIsEntryOffered(entry) ? 1 : 0);
        FrameShow(Child(STORE_DETAILS_PRICE), code == STORE_ADD_OK);
        // An entry that is already in the cart gives no reason line, even when it cannot be added
        // again.
        const bool held = StoreShopCartGet() && StoreShopCartFind(entry) >= 0;
        const uint32_t reason = Child(STORE_DETAILS_REASON);
        FrameShow(reason, code != STORE_ADD_OK && !held);
        if (code != STORE_ADD_OK)
            CtlTextSetText(reason, StoreDetailsReasonText(entry, code).c_str());
    }
    // The flight starts from the rectangle of the text child. The end fields stay 0 here because
    // this pane does not know where the cart is.
    void AddToCart() {
        const uint32_t entry = uint32_t(m_entry);
        FramePoint pos = {}, size = {};
        FrameGetRect(Child(STORE_DETAILS_TEXT), &pos, &size, nullptr, nullptr);
        StoreFlyToCart fly = {
            ConstStoreGet(entry)->words[STORE_ROW_FILES], pos.x, pos.y, size.x, size.y, 0, 0, 0, 0};
        // Sent before the cart changes. The record lives on the stack, so a receiver must not keep
        // its address after the notification returns.
        FrameNotify(m_frameId, STORE_DETAILS_NOTIFY_ADDED, reinterpret_cast<uintptr_t>(&fly), 0);
        // Uses the copy of the entry taken at the start. The notification or the cart's own
        // messages may make the pane show another one, and RefreshButtons then works on whatever
        // m_entry holds by that time.
        StoreShopCartAdd(entry);
        if (m_entry >= 0)
            RefreshButtons();
        StoreClickSound();
    }
    // A file of 0 returns early and leaves the image control as it was.
    void SetPicture(uint32_t file) {
        const uint32_t image = Child(STORE_DETAILS_PICTURE);
        if (!file)
            return;
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(file, path);
        const HGrTexture texture = GrTextureCreateFromFile(path, PICTURE_TEXTURE_FLAGS);
        const uint32_t op = PICTURE_TEX_OP, value = PICTURE_LAYER_VALUE;
        const HGrMaterial material =
            GrMaterialCreate(1, &texture, &op, &value, nullptr, nullptr, PICTURE_MATERIAL_FLAGS, 0);
        // Each handle made here is also closed here: the texture once the material has been
        // created from it, the material once the image message has returned. An early return added
        // in between would leak them.
        HandleCloseIfOpen(texture);
        const CtlImageProps props = {material, {1, 1}, {0, 0}, {PICTURE, PICTURE}};
        FrameSendMsg(image, CTL_IMAGE_MSG_SET_IMAGE, &props, nullptr);
        HandleCloseIfOpen(material);
    }
    // Looks for a replacement when the shown entry belongs to another region than the account's
    // present one. If neither pass finds a row, the pane keeps the old entry.
    void OnRegionRefreshed() {
        if (m_entry < 0)
            return;
        const ConstStoreRow* old = ConstStoreGet(uint32_t(m_entry));
        const uint32_t region =
            ConstStoreGetRegion(uint32_t(NetCliGetAccountTerritory()), TextGetLanguage());
        if (old->words[ROW_REGION] == region)
            return;
        // Only the low byte is the category: a word of 0x0103 gives 3. It is checked against the
        // count before it is used as an index.
        const uint32_t category = old->words[1] & 0xFF;
        if (category >= ConstStoreGetCategoryCount())
            return;
        const ConstStoreCategory* rows = ConstStoreGetCategory(category);
        const uint32_t product = StoreGetProductId(uint32_t(m_entry));
        // The first pass wants the same product, in the new region or in one that fits all. The
        // rows are walked in table order and the first match wins.
        for (const ConstStoreRow* const* row = rows->first; row != rows->end; ++row) {
            const uint32_t r = (*row)->words[ROW_REGION];
            if (StoreGetProductId((*row)->words[0]) == product && (r == region || r == 0)) {
                Show((*row)->words[0]);
                return;
            }
        }
        // The second pass gives up the product and takes the category's first row with the old
        // entry's region or with region 0.
        for (const ConstStoreRow* const* row = rows->first; row != rows->end; ++row) {
            const uint32_t r = (*row)->words[ROW_REGION];
            if (r == old->words[ROW_REGION] || r == 0) {
                Show((*row)->words[0]);
                return;
            }
        }
    }
    // Places the children from the top down. FramePlaceInMargins takes the used room off the
    // rectangle it is given, so m is always what remains and the order of the calls is the order
    // on screen.
    void Arrange(float width, float height) {
        const float g = FrameGetFontHeight(m_frameId) / 2;
        FrameRectF m = {0, 0, std::max(width, 0.0f), std::max(height, 0.0f)};
        const uint32_t kind = Kind();
        FrameMarginsInset(g, FRAME_MARGINS_LOWER, &m);
        // Kind 1 is left out because its text starts at the edge of the frame; its left inset
        // follows after the picture.
        if (kind == 0 || kind == 3)
            FrameMarginsInset(g, FRAME_MARGINS_LEFT, &m);
        // The text works on a copy so that the 30 units to its right are lost to the text alone.
        // At a width of 300 with g of 8, the text of kind 0 gets 8 to 270 while m still reaches
        // 300.
        FrameRectF text = m;
        text.x2 = std::max(text.x1, text.x2 - RIGHT_ROOM);
        FramePlaceInMargins(Child(STORE_DETAILS_TEXT), PLACE_TEXT, &text, nullptr);
        // Only the vertical edge is carried back. The clamp keeps the rectangle from turning
        // inside out when the text is taller than the frame.
        m.y2 = std::max(m.y1, text.y2);
        if (kind == 3) {
            ArrangeSkills(&m, g, width, height);
            return;
        }
        uint32_t flags = PLACE_RIGHT;
        if (kind == 1) {
            FramePlaceInMargins(Child(STORE_DETAILS_PICTURE), PLACE_PICTURE_ABOVE, &m, nullptr);
            FrameMarginsInset(g, FRAME_MARGINS_LEFT | FRAME_MARGINS_RIGHT | FRAME_MARGINS_UPPER,
                              &m);
            flags = PLACE_LEFT;
        } else {
            FrameMarginsInset(g, FRAME_MARGINS_LOWER | FRAME_MARGINS_RIGHT | FRAME_MARGINS_UPPER,
                              &m);
        }
        FramePlaceInMargins(Child(STORE_DETAILS_ADD), flags, &m, nullptr);
        // Same order as COLUMN, which OnMeasure adds up. A hidden child is skipped together with
        // its gap, so the next one moves up.
        for (uint32_t code : {STORE_DETAILS_PHONE, STORE_DETAILS_REASON, STORE_DETAILS_PRICE,
                              STORE_DETAILS_BADGE_OFF, STORE_DETAILS_BADGE_ON}) {
            if (!FrameIsShown(Child(code)))
                continue;
            FrameMarginsInset(g, FRAME_MARGINS_UPPER, &m);
            FramePlaceInMargins(Child(code), flags, &m, nullptr);
        }
    }
    // Lays out kind 3 below the text in three strips: the toggle over the picture on the left, the
    // buttons and price on the right, and the reason line in what is left between them. Each side
    // works on a copy of the margins, so both start at the same height.
    void ArrangeSkills(FrameRectF* m, float g, float width, float height) {
        FrameMarginsInset(KIND3_BOTTOM, FRAME_MARGINS_LOWER, m);
        FrameMarginsInset(g, FRAME_MARGINS_RIGHT | FRAME_MARGINS_UPPER, m);
        FrameRectF left = *m;
        const uint32_t toggle = Child(STORE_DETAILS_SKILLS_TOGGLE);
        FramePlaceInMargins(toggle, PLACE_LEFT, &left, nullptr);
        FrameMarginsInset(g, FRAME_MARGINS_UPPER, &left);
        FrameMarginsParams picture = {1 | 8, PICTURE, PICTURE, 0, 0, 0, 0};
        FramePlaceInMargins(Child(STORE_DETAILS_PICTURE), PLACE_PICTURE, &left, &picture);
        // The left strip is as wide as the wider of toggle and picture. A toggle of 90 gives 128,
        // so with x1 and g at 8 the middle strip starts at 8 + 128 + 8 = 144.
        const float leftWidth = std::max(FrameMeasure(toggle, {0, 0}).x, PICTURE);
        m->x1 = std::min(m->x2, m->x1 + leftWidth + g);
        FrameRectF column = *m;
        float widest = 0;
        bool first = true;
        for (uint32_t code : {STORE_DETAILS_ADD, STORE_DETAILS_PHONE, STORE_DETAILS_PRICE,
                              STORE_DETAILS_BADGE_OFF, STORE_DETAILS_BADGE_ON}) {
            if (!FrameIsShown(Child(code)))
                continue;
            // No gap before the first visible child, since the upper inset above has already made
            // one.
            if (!first)
                FrameMarginsInset(g, FRAME_MARGINS_UPPER, &column);
            first = false;
            FramePlaceInMargins(Child(code), PLACE_RIGHT, &column, nullptr);
            widest = std::max(widest, FrameMeasure(Child(code), {0, 0}).x);
        }
        // The reason line comes last because its width depends on both sides. With x2 at 292, a
        // widest child of 100 and g of 8 it ends at 184; the clamp leaves it an empty strip when
        // the sides meet.
        m->x2 = std::max(m->x1, m->x2 - widest - g);
        FramePlaceInMargins(Child(STORE_DETAILS_REASON), PLACE_REASON, m, nullptr);
        // Measured from the whole client area and not from the margins, so the list covers the
        // other children: at 600 x 400 it sits at 60, 40 and is 480 x 320.
        if (FrameIsShown(Child(STORE_DETAILS_SKILLS)))
            FrameSetRect(Child(STORE_DETAILS_SKILLS), {width * 0.1f, height * 0.1f},
                         {width * 0.8f, height * 0.8f});
    }

    uint32_t m_present[4] = {};
    // -1 until the first successful Show; after that it stays below STORE_ENTRIES, because Show is
    // the only place that writes it.
    int32_t m_entry = -1;
};

} // namespace storedetails

// Maps a link number in the details text to a web page id, with 0 for no page. Link 1 depends only
// on the territory, links 2 and 3 on the entry.
uint32_t StoreDetailsLinkPage(uint32_t entry, uint32_t link) {
    if (link == 1)
        return NetCliGetTerritory() == 2 ? 49 : 48;
    if (link == 2) {
        switch (entry) {
        case 58:
        case 59:
            return entry == 58 ? 41 : 42;
        case 60:
        case 62:
            return entry == 60 ? 43 : 44;
        case 61:
            return 40;
        default:
            // Entries 87 to 89 are cut out of the larger range and have a page of their own: 70
            // and 95 give 50, 88 gives 51 and 100 gives 0.
            if ((entry >= 68 && entry <= 86) || (entry >= 90 && entry <= 99))
                return 50;
            if (entry >= 87 && entry <= 89)
                return 51;
            return 0;
        }
    }
    if (link == 3) {
        if (entry == 58 || entry == 59)
            return 46;
        if (entry == 60)
            return 45;
        if (entry == 62)
            return 47;
    }
    return 0;
}

// Returns coded text ready for a text control, and an empty string when the entry can be added.
// Codes without a case of their own get the general reason, the same text the line is created
// with.
std::u16string StoreDetailsReasonText(uint32_t entry, uint32_t canAdd) {
    switch (canAdd) {
    case STORE_ADD_OK:
        return {};
    case STORE_ADD_NEEDS_CHAPTER:
        return TextEncode(STORE_TEXT_REASON_CHAPTER);
    case STORE_ADD_NEEDS_FIRST:
        return TextEncode(STORE_TEXT_REASON_FIRST);
    case STORE_ADD_NEEDS_OWN_CHAPTER: {
        // The range test also guards the table index: entry 52 reads element 1, text 51655, and an
        // entry outside 51 to 53 gets the common name.
        const uint32_t name = entry >= 51 && entry <= 53
                                  ? storedetails::TEXT_CHAPTER_NAMES[entry - 51]
                                  : storedetails::TEXT_CHAPTER_OTHER;
        // The name is encoded first and put into the sentence as a coded parameter, so the local
        // has to outlive the call below.
        const std::u16string nested = TextEncode(name);
        return TextEncodeParams(STORE_TEXT_REASON_OWN_CHAPTER, TEXT_PARAM_CODED1, nested.c_str(),
                                0u);
    }
    default:
        return TextEncode(STORE_TEXT_REASON_OTHER);
    }
}

// The result is preset to -1 because a frame without a live instance leaves it untouched. The
// caller gets the same value as from a pane that shows nothing yet.
int32_t StoreDetailsGetEntry(uint32_t details) {
    int32_t entry = -1;
    FrameSendMsg(details, STORE_DETAILS_MSG_ENTRY, nullptr, &entry);
    return entry;
}

uint32_t StoreDetailsProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t id = hdr->msgId;
    // The instance pointer is missing before creation and after destruction. The messages handled
    // here are then swallowed with 0 instead of reaching a null instance.
    const bool live = hdr->param && *hdr->param;
    if (id == STORE_DETAILS_MSG_SHOW) {
        if (live)
            static_cast<storedetails::Details*>(UiCtlInstanceGet(hdr))
                ->Show(uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return 0;
    }
    if (id == STORE_DETAILS_MSG_ENTRY) {
        if (live && out)
            *static_cast<int32_t*>(out) =
                static_cast<storedetails::Details*>(UiCtlInstanceGet(hdr))->Entry();
        return 0;
    }
    // Relies on the store's message ids being consecutive from the first to the last named here.
    // An id within the range that has no case is ignored by OnStoreMsg.
    if (id >= STORE_MSG_CART_ADDED && id <= STORE_MSG_REGION_REFRESHED) {
        if (live)
            static_cast<storedetails::Details*>(UiCtlInstanceGet(hdr))->OnStoreMsg(id, arg);
        return 0;
    }
    return UiCtlInstanceProc<storedetails::Details>(hdr, arg, out);
}
