/*
 * Builds, sizes, paints and answers presses on a full-page advertisement. The page creates its
 * picture, bullets and texts once, in the currency the cart has at that moment, and later finds
 * them again by child id. Places are given on a grid 1024 units wide and scaled by the page's
 * width, with y growing upwards from the bottom edge. Measuring and layout both add up the
 * measured text heights with the same column width and gap, so a change to one needs the same
 * change in the other. A separate frame class paints the mirrored band behind two of the texts,
 * through a transform pointer that tests can swap.
 */
#include "hv/ui/store/storepromo.h"

#include <algorithm>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frdraw.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmodel.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/store/storectl.h"
#include "hv/ui/store/storeshopcart.h"

namespace storepromo {

constexpr uint32_t WHITE = 0xFFFFFFFF, TEXT_FLAGS = 16;
constexpr uint32_t ART_PICTURE = 327193, ART_BULLET = 327191, ART_BAND = 341300, ART_STRIP = 296979,
                   ART_TOP = 327189, ART_TEXT_BAND = 200548;
// PAINT_BASE is a mask, the bit of layer 0, while TEXT_BAND_LAYER is a layer number and must be
// shifted before it is compared with a paint's layers: 1 << 7 = 128.
constexpr uint32_t PAINT_BASE = 1, TEXT_BAND_LAYER = 7, TEXT_BAND_FLAGS = 0xC12;
constexpr float GRID = 1024, MARGIN_LEFT = 5, MARGIN_TOP = 5, MARGIN_BOTTOM = 10;

struct Row {
    uint32_t text[4]; // by currency
    uint32_t styles, textStyle;
};
// A row's index is its child id minus STORE_PROMO_TEXT_FIRST and also its place from top to
// bottom. The page names rows by number: 0 is the link, 3-6 have bullets, 9 and 11 have bands.
// Inserting or moving a row means changing those numbers too.
constexpr Row ROWS[STORE_PROMO_TEXTS] = {
    {{63737, 63737, 63737, 63737}, 0x24000, 8}, {{75236, 75236, 75236, 75236}, 0x4000, 9},
    {{75240, 75240, 75241, 75242}, 0x4000, 7},  {{63494, 63494, 63494, 63494}, 0, 0},
    {{63611, 63611, 63611, 63611}, 0, 0},       {{63728, 63728, 63728, 63728}, 0, 0},
    {{63729, 63729, 63729, 63729}, 0, 0},       {{63438, 63438, 63438, 63438}, 0, 7},
    {{63731, 63731, 63732, 63733}, 0, 0},       {{63730, 63730, 63730, 63730}, 0, 7},
    {{63736, 63736, 63736, 63736}, 0, 0},       {{63735, 63735, 63735, 63735}, 0, 7},
};

// Our places on the 1024-unit grid, measured from the top of the art above the strip: the
// picture at the left, the bullets beside rows 3-6, the texts in a column right of them.
constexpr float PICTURE_X = 24, PICTURE_TOP = 24, PICTURE_SIZE = 256;
// The column is 670 units wide, and a bullet ends at 292 + 32 = 324, leaving 6 units before the
// text.
constexpr float COLUMN_X = 330, COLUMN_RIGHT = 1000, BULLET_X = 292, BULLET_SIZE = 32;

// The texture transform is reset first, so that nothing set by earlier drawing is mixed into the
// matrix before the model takes it.
void ModelTexTransform(HandleRec* model, const float rows[3][4]) {
    GrTransformIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformApplyMatrix(GR_TRANSFORM_TEXTURE, rows[0], rows[1], rows[2]);
    GrModelSetTexTransform(model, 0);
}

// Shared by all pages and called without a null check; the setter keeps that valid by putting the
// model's function in place of null.
StorePromoTexTransformProc s_texTransform = ModelTexTransform;

// Our handle is closed as soon as the message has been sent, so the page has no materials to
// release later. Closing it earlier would hand the image a closed handle.
void SetArt(uint32_t image, uint32_t art, FramePoint size) {
    const HGrMaterial material = StoreArtMaterial(UiCtlArtPath(art).text, 0);
    const CtlImageProps props = {material, {1, 1}, {0, 0}, size};
    FrameSendMsg(image, CTL_IMAGE_MSG_SET_IMAGE, &props, nullptr);
    HandleCloseIfOpen(material);
}

class PromoPage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        FrameAddClass(m_frameId, StoreFrameArtClass, 0);
        SetArt(FrameCreate(m_frameId, 0, STORE_PROMO_PICTURE, CtlImageProc, 0, nullptr),
               ART_PICTURE, {PICTURE_SIZE, PICTURE_SIZE});
        for (uint32_t i = 0; i < 4; ++i)
            SetArt(
                FrameCreate(m_frameId, 0, STORE_PROMO_BULLET_FIRST + i, CtlImageProc, 0, nullptr),
                ART_BULLET, {BULLET_SIZE, BULLET_SIZE});
        const StoreShopCart* cart = StoreShopCartGet();
        // With no cart, or a currency outside 0-3, the texts of currency 0 are used.
        const uint32_t currency = cart && cart->currency < 4 ? cart->currency : 0;
        for (uint32_t row = 0; row < STORE_PROMO_TEXTS; ++row) {
            // The create parameter is the address of this array, not the text pointer itself. The
            // array lasts for one pass of the loop, so it can only be read while FrameCreate runs.
            const char16_t* text[1] = {TextEncode(StorePromoTextId(row, currency))};
            const uint32_t child =
                FrameCreate(m_frameId, ROWS[row].styles, STORE_PROMO_TEXT_FIRST + row, CtlTextProc,
                            reinterpret_cast<uintptr_t>(text), nullptr);
            const uint32_t white = WHITE;
            CtlTextSetColor(child, &white);
            // The flags travel as the pointer's own value; there is no object behind the address.
            FrameSendMsg(child, CTLTEXT_MSG_SET_FLAGS,
                         reinterpret_cast<const void*>(uintptr_t(TEXT_FLAGS)), nullptr);
            if (ROWS[row].textStyle)
                FrameSetTextStyle(child, ROWS[row].textStyle);
            if (row == 0) {
                FrameAddClass(child, StoreHoverClass, 0);
                FrameSetMouseFlags(child, 16, 17);
            } else if (row == 9 || row == 11) {
                FrameAddClass(child, StorePromoTextClass, 0);
            }
        }
    }
    void OnPaint(const FramePaintMsg* msg) override {
        if (!(msg->layers & PAINT_BASE))
            return;
        const FrameRectF inner = {msg->frame.x1 + MARGIN_LEFT, msg->frame.y1 + MARGIN_BOTTOM,
                                  msg->frame.x2, msg->frame.y2 - MARGIN_TOP};
        // A frame narrower than the left margin would give a negative width, and with it negative
        // band heights.
        const float w = std::max(inner.x2 - inner.x1, 0.0f);
        // Heights follow the width so the arts keep their proportions: a frame 1000 wide leaves w
        // = 995, a band of 248.75 and a strip of about 23.3.
        const float band = w * 256 / GRID, strip = w * 24 / GRID;
        FrameRectF r = {inner.x1, inner.y1, inner.x2, inner.y1 + band};
        FrameAddArt(m_frameId, &r, UiCtlArtPath(ART_BAND).text, {1024, 256}, {0, 0}, {1024, 256}, 7,
                    0, 0, nullptr);
        // The right side is read before r is overwritten, so each piece starts where the one below
        // it ended.
        r = {inner.x1, r.y2, inner.x2, r.y2 + strip};
        FrameAddArt(m_frameId, &r, UiCtlArtPath(ART_STRIP).text, {64, 64}, {0, 0}, {64, 64}, 7, 0,
                    0, nullptr);
        // In a frame too low for band and strip, this piece shrinks to no height instead of
        // turning upside down.
        r = {inner.x1, r.y2, inner.x2, std::max(inner.y2, r.y2)};
        FrameAddArt(m_frameId, &r, UiCtlArtPath(ART_TOP).text, {256, 256}, {0, 0}, {256, 256}, 7, 0,
                    0, nullptr);
    }
    void OnMouseDown(const FrameMouseMsg* msg) override {
        if (msg->button != 0)
            return;
        const uint32_t link = FrameGetChild(m_frameId, STORE_PROMO_LINK);
        FramePoint pos = {}, size = {};
        FrameGetRect(link, &pos, &size, nullptr, nullptr);
        // In the link's own coordinates the hit test is simply 0 to its size, edges included.
        const FramePoint at = FrameMapPoint(m_frameId, {msg->x, msg->y}, link);
        if (at.x >= 0 && at.y >= 0 && at.x <= size.x && at.y <= size.y)
            FrameNotify(m_frameId, STORE_PROMO_NOTIFY_LEAVE, 0, 0);
        // Reached by each press of button 0, whether or not it hit the link.
        StoreClickSound();
    }
    void OnMeasure(const FrameMeasureMsg* msg) override {
        const FramePoint screen = FrameGetScreenSize();
        // Leaves 40 units of the screen free but never exceeds the grid: a screen 1920 wide gives
        // 1024, one 800 wide gives 760.
        const float w = std::clamp(screen.x - 40, 0.0f, GRID);
        const float g = FrameGetFontHeight(m_frameId) / 2;
        *msg->desired = {w, w * 256 / GRID + w * 24 / GRID + TextBlock(w / GRID, g)};
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        const float w = std::max(msg->clientWidth, 0.0f), s = w / GRID;
        const float g = FrameGetFontHeight(m_frameId) / 2;
        const float top = std::max(msg->clientHeight, 0.0f) - MARGIN_TOP;
        FrameSetRect(Child(STORE_PROMO_PICTURE),
                     {PICTURE_X * s, top - (PICTURE_TOP + PICTURE_SIZE) * s},
                     {PICTURE_SIZE * s, PICTURE_SIZE * s});
        // y is the upper edge of the next row and moves down as rows are placed.
        float y = top - PICTURE_TOP * s;
        const float columnWidth = (COLUMN_RIGHT - COLUMN_X) * s;
        for (uint32_t row = 0; row < STORE_PROMO_TEXTS; ++row) {
            const uint32_t text = Child(STORE_PROMO_TEXT_FIRST + row);
            const float h = FrameMeasure(text, {columnWidth, 0}).y;
            if (row == 0) {
                // The link sits on the band at the bottom, centred.
                const float lw = std::min(FrameMeasure(text, {0, 0}).x, w);
                // 128 is half the band's 256 units, so the text is centred on the band's middle.
                // The continue below leaves y alone, since the link takes no room in the column.
                FrameSetRect(text, {(w - lw) / 2, MARGIN_BOTTOM + w * 128 / GRID - h / 2}, {lw, h});
                continue;
            }
            y -= h;
            FrameSetRect(text, {COLUMN_X * s, y}, {columnWidth, h});
            // Row 3 gets the first bullet and row 6 the fourth. The bullet's upper edge lines up
            // with the row's, so it stays beside the first line when a text wraps.
            if (row >= 3 && row <= 6)
                FrameSetRect(Child(STORE_PROMO_BULLET_FIRST + row - 3),
                             {BULLET_X * s, y + h - BULLET_SIZE * s},
                             {BULLET_SIZE * s, BULLET_SIZE * s});
            y -= g;
        }
    }

private:
    // Starts at row 1 because the link lies on the band, whose height OnMeasure adds itself.
    float TextBlock(float s, float g) const {
        float h = 0;
        for (uint32_t row = 1; row < STORE_PROMO_TEXTS; ++row)
            h += FrameMeasure(Child(STORE_PROMO_TEXT_FIRST + row),
                              {(COLUMN_RIGHT - COLUMN_X) * s, 0})
                     .y +
                 g;
        return h + PICTURE_TOP * s;
    }
};

} // namespace storepromo

// An unknown row gives text 100298 and an unknown currency falls back to column 0, so (2, 3) gives
// 75242 and (2, 7) gives 75240.
uint32_t StorePromoTextId(uint32_t row, uint32_t currency) {
    return row < STORE_PROMO_TEXTS ? storepromo::ROWS[row].text[currency < 4 ? currency : 0]
                                   : 100298;
}

void StorePromoSetTexTransformForTest(StorePromoTexTransformProc proc) {
    storepromo::s_texTransform = proc ? proc : storepromo::ModelTexTransform;
}

// Paints before passing the message on, and passes on each message, so the text control still does
// all its own work.
uint32_t StorePromoTextClass(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        if (paint->layers & (1u << storepromo::TEXT_BAND_LAYER)) {
            const float q = FrameGetFontHeight(hdr->frameId) / 4;
            const FrameRectF& f = paint->frame;
            // The band reaches a quarter of the font height past the text above and below: 4 units
            // each way for a height of 16.
            const FrameRectF rect = {f.x1, f.y1 - q, f.x2, f.y2 + q};
            HandleRec* model = nullptr;
            FrameAddArt(hdr->frameId, &rect, UiCtlArtPath(storepromo::ART_TEXT_BAND).text,
                        {256, 64}, {0, 3}, {256, 58}, 7, storepromo::TEXT_BAND_FLAGS,
                        storepromo::TEXT_BAND_LAYER, &model);
            // The first row turns u into 1 - u, so 0.25 becomes 0.75. Without the 1 in the last
            // column, u would run from 0 to -1 and leave the art's range. v is unchanged.
            static constexpr float MIRROR[3][4] = {{-1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 0}};
            if (model) {
                storepromo::s_texTransform(model, MIRROR);
                FrameDrawGetOps()->release(model); // the paint holds its own reference
            }
        }
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t StorePromoProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return UiCtlInstanceProc<storepromo::PromoPage>(hdr, arg, out);
}
