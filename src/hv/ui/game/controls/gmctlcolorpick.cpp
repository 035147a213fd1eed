/*
 * Shows a grid of tinted radio swatches and keeps track of the chosen one. The picker makes one
 * child button per colour with an image slot in its own colour list, then fills that slot by
 * tinting a copy of the mask cell taken from the shared frame art. Swatches get pointers to the
 * two list handles, so they see it when a list goes away. A swatch's tick moves its scale spring
 * and asks for a repaint, and the paint reads the button state and sets the spring's next target.
 * Clicks return to the picker as child notifications and are passed on to its parent.
 */
#include "hv/ui/game/controls/gmctlcolorpick.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grapi.h"
#include "hv/const/constcolor.h"
#include "hv/const/constdye.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/controls/uigameservices.h"

namespace {

constexpr uint32_t SWATCH_STYLES = CTL_BTN_STYLE_ON_PRESS | CTL_BTN_STYLE_NO_MARK |
                                   CTL_BTN_STYLE_RADIO; // a radio group of flat buttons
constexpr uint32_t IMAGE_FORMAT = 17;
constexpr uint32_t IMAGE_TEX_OP = 7;
constexpr uint32_t IMAGE_LAYER_FLAGS = 0x192;
constexpr FrameDimsU IMAGE_DIMS = {32, 32};
// At 32 x 32 an image, the 128 x 32 art is one row of 128 / 32 = 4 images. ART_IMAGES has to agree
// with that, since the mask is taken from index 3, the last of them.
constexpr FrameDimsU ART_DIMS = {128, 32};
constexpr uint32_t ART_IMAGES = 4;
constexpr uint32_t MASK_FORMAT = 0x11;
constexpr uint32_t MASK_FLAGS = 0x20;
constexpr uint32_t DYE_UNPACK_FLAGS = 0x20000000;
constexpr uint32_t MARKER_CODE = 0;
constexpr int32_t MARKER_DEPTH = 2;
constexpr uint32_t PAINT_MASK = 0x1;
constexpr float GLOBAL_SCALE = 1.0f;

// The swatch-frame art, shared by every picker from the first one to class shutdown.
HFrameImageList s_frameList = nullptr;

// These point at the handle variables, not at what they hold: once OnDestroy or class shutdown
// sets a variable to null, the swatch's next paint skips that image. The record lives on
// SetColors' stack, so the swatch must copy its fields out.
struct SwatchLists {
    const HFrameImageList* frames;
    const HFrameImageList* colors;
    uint32_t empty;
};

class GmCtlColorPick : public CtlInstance {
public:
    static void OnClassStart() {
        if (s_frameList)
            return;
        s_frameList = UiCtlImageListLoad(IMAGE_FORMAT, IMAGE_TEX_OP, IMAGE_LAYER_FLAGS, IMAGE_DIMS,
                                         ART_DIMS, GM_CTL_COLOR_SWATCH_ART, ART_IMAGES);
    }
    static void OnClassShutdown() {
        HandleCloseIfOpen(s_frameList);
        s_frameList = nullptr;
    }
    // Child codes run from 0 to count - 1, so a code is at once the swatch's index, its place in
    // the colour array and its place in m_images. The images must be allocated before SetColors,
    // which tints into m_images[i]. The create record and its colours are read only during this
    // call, while m_guild is kept and decides how later colour arrays are unpacked.
    void OnCreate(uintptr_t createParam) {
        const auto* create = reinterpret_cast<const GmCtlColorPickCreate*>(createParam);
        ASSERTMSG(create, "msg.createParam");
        m_count = uint32_t(create->count);
        m_guild = create->guild != 0;
        m_firstEmpty = create->firstEmpty != 0;
        m_rows = uint32_t(create->rows);
        m_colorList =
            FrameImageListCreateEmpty(IMAGE_FORMAT, IMAGE_TEX_OP, IMAGE_LAYER_FLAGS, IMAGE_DIMS);
        for (uint32_t i = 0; i < m_count; ++i) {
            m_images.push_back(FrameImageListAllocImage(m_colorList));
            FrameCreate(m_frameId, 0, i, GmCtlColorSwatchProc, m_images.back(), nullptr);
        }
        SetColors(create->colors, uint32_t(create->selected));
    }
    void OnDestroy() {
        HandleCloseIfOpen(m_colorList);
        m_colorList = nullptr;
    }
    // Placement fails on the picker's size or row count, not on the index, so a failure shows at
    // the first swatch and leaves the whole grid as it was.
    bool OnLayout(const FrameLayoutMsg* msg) {
        for (uint32_t i = 0; i < m_count; ++i) {
            GmCtlColorPickCell cell;
            if (!GmCtlColorPickPlace(m_count, m_rows, msg->clientWidth, msg->clientHeight, i,
                                     &cell))
                return true;
            FrameSetRect(FrameGetChild(m_frameId, i), {cell.rect.x1, cell.rect.y1},
                         {cell.size, cell.size});
        }
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t* result) {
        switch (hdr->msgId) {
        case GM_CTL_COLOR_PICK_MSG_GET_SELECTED:
            *result = m_selected;
            return true;
        case GM_CTL_COLOR_PICK_MSG_SELECT: {
            const uint32_t index = *static_cast<const uint32_t*>(arg);
            ASSERTMSG(index < m_count, "colorIndex < m_colorCount");
            // The click goes through the button, so its notification comes back to the child case
            // below and the parent is told, just as when the player clicks.
            FrameSendMsg(FrameGetChild(m_frameId, index), CTL_BTN_MSG_CLICK, nullptr, nullptr);
            m_selected = index;
            return true;
        }
        case GM_CTL_COLOR_PICK_MSG_SET_COLORS: {
            const auto* record = static_cast<const GmCtlColorPickColors*>(arg);
            SetColors(record->colors, record->index);
            return true;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* notify = static_cast<const FrameNotifyMsg*>(arg);
            // Other notifications, and children whose code is not a swatch index, must not reach
            // m_selected.
            if (notify->notifyId != CTL_BTN_NOTIFY_CLICK || notify->childCode >= m_count)
                return false;
            // The clicked swatch is checked now: the stored index follows it, so the next
            // colour change unchecks that swatch and message 70 answers what the player chose.
            m_selected = notify->childCode;
            FrameNotify(m_frameId, GM_CTL_COLOR_PICK_NOTIFY_CHOSEN, notify->childCode, 0);
            return false;
        }
        default:
            return false;
        }
    }
    void SetColors(const uint32_t* colors, uint32_t index);

private:
    void Tint(HandleRec* mask, uint32_t packed, uint32_t image);

    uint32_t m_count = 0;
    uint32_t m_rows = 1;
    uint32_t m_selected = 0;
    bool m_guild = false;
    bool m_firstEmpty = false;
    HFrameImageList m_colorList = nullptr;
    std::vector<uint32_t> m_images; // each swatch's image in the colour list
};

// Each colour starts from a copy of the mask cell: adjusting a shared handle of one texture
// would tint every later colour on top of the earlier ones.
void GmCtlColorPick::Tint(HandleRec* mask, uint32_t packed, uint32_t image) {
    ConstColorAdjust adjust = {};
    if (m_guild) {
        // Valid guild values run from 0 to the product of the two counts less one. Any other value
        // is logged and its swatch keeps the image it had, while the remaining swatches are still
        // tinted.
        if (packed >= COLOR_COUNT_GUILD * COLOR_COUNT_GUILD_BRIGHTNESS) {
            LogMsgA(2, "Colour picker: guild colour %u is not a packed guild colour", packed);
            return;
        }
        ConstGuildColorUnpack(packed, &adjust);
    } else {
        ConstItemColorUnpack(packed, DYE_UNPACK_FLAGS, 0, &adjust);
    }
    const uint32_t rect[4] = {0, 0, IMAGE_DIMS.x, IMAGE_DIMS.y};
    HandleRec* color =
        GrTextureCreateEmpty(MASK_FORMAT, {IMAGE_DIMS.x, IMAGE_DIMS.y}, 0, MASK_FLAGS);
    GrTextureBlt(color, {0, 0}, mask, rect, 0, 0);
    GrTextureAdjust(color, adjust.brightness, adjust.scale, adjust.hue, adjust.saturation,
                    adjust.value);
    FrameImageListSetImage(m_colorList, image, {0, 0}, color, rect, 0, 0);
    HandleClose(color);
}

// Serves both creation and message 72. Null colours skip the tinting but still send the lists and
// move the check. An index that matches no swatch, such as GM_CTL_COLOR_PICK_NONE, leaves nothing
// newly checked.
void GmCtlColorPick::SetColors(const uint32_t* colors, uint32_t index) {
    HandleRec* mask =
        GrTextureCreateEmpty(MASK_FORMAT, {IMAGE_DIMS.x, IMAGE_DIMS.y}, 0, MASK_FLAGS);
    if (s_frameList) {
        FramePoint texSize, texPos;
        HandleRec* cell = FrameImageListExtractImage(s_frameList, GM_CTL_COLOR_SWATCH_IMAGE_MASK,
                                                     &texSize, &texPos);
        // The position is scaled by the image size to give texels: a texPos.x of 3 becomes x = 96,
        // and the cell ends at 128.
        const uint32_t x = uint32_t(std::floor(texPos.x * float(IMAGE_DIMS.x)));
        const uint32_t y = uint32_t(std::floor(texPos.y * float(IMAGE_DIMS.y)));
        const uint32_t rect[4] = {x, y, x + IMAGE_DIMS.x, y + IMAGE_DIMS.y};
        GrTextureBlt(mask, {0, 0}, cell, rect, 0, 0);
        HandleClose(cell);
    }
    // This has to run while m_selected still names the old swatch. The bound test passes over
    // GM_CTL_COLOR_PICK_NONE, which has no child to uncheck.
    if (m_selected < m_count)
        CtlBtnSetChecked(FrameGetChild(m_frameId, m_selected), 0);
    for (uint32_t i = 0; i < m_count; ++i) {
        const uint32_t swatch = FrameGetChild(m_frameId, i);
        if (colors)
            Tint(mask, colors[i], m_images[i]);
        const SwatchLists lists = {&s_frameList, &m_colorList, i == 0 && m_firstEmpty};
        FrameSendMsg(swatch, GM_CTL_COLOR_SWATCH_MSG_SET_LISTS, &lists, nullptr);
        if (i == index)
            CtlBtnSetChecked(swatch, 1);
    }
    m_selected = index;
    HandleClose(mask);
}

class GmCtlColorSwatch : public CtlInstance {
public:
    // Puts GmCtlColorSwatchBaseProc under the swatch. That class names CtlBtnProc as its own base,
    // which is what lets the CtlBtn calls work on a swatch's frame.
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) {
        *msg->styles |= SWATCH_STYLES;
        *msg->baseProc = GmCtlColorSwatchBaseProc;
        if (msg->baseCreateParam)
            *msg->baseCreateParam = 0; // the image index is the swatch's, not a label
    }
    void OnCreate(uintptr_t createParam) {
        m_image = uint32_t(createParam);
        const uint32_t marker =
            FrameCreate(m_frameId, 0, MARKER_CODE, UiCtlAnimSelectionProc, 0, nullptr);
        // The marker starts hidden, and Paint shows it while the swatch is checked or pushed.
        FrameShow(marker, 0);
        FrameSetDepth(marker, MARKER_DEPTH);
        FrameSetMouseFlags(marker, 0, ~0u);
        FrameRegisterMsg(m_frameId, FRAME_MSG_TICK);
    }
    bool OnLayout(const FrameLayoutMsg* msg) {
        FrameSetRect(FrameGetChild(m_frameId, MARKER_CODE), {0, 0},
                     {msg->clientWidth, msg->clientHeight});
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case GM_CTL_COLOR_SWATCH_MSG_SET_LISTS:
            SetLists(static_cast<const SwatchLists*>(arg));
            return true;
        case FRAME_MSG_TICK:
            GmCtlColorSwatchStep(&m_spring, static_cast<const FrameTickMsg*>(arg)->smoothed);
            // The repaint is asked for even with the spring at rest, because hover, focus and the
            // pushed state are read in Paint alone.
            FrameInvalidate(m_frameId);
            return false;
        case FRAME_MSG_PAINT:
            Paint(static_cast<const FramePaintMsg*>(arg));
            return false;
        default:
            return false;
        }
    }

private:
    void SetLists(const SwatchLists* lists) {
        m_frames = lists->frames;
        m_colors = lists->colors;
        m_empty = lists->empty != 0;
        FrameInvalidate(m_frameId);
    }
    void Paint(const FramePaintMsg* paint);

    uint32_t m_image = 0;
    const HFrameImageList* m_frames = nullptr;
    const HFrameImageList* m_colors = nullptr;
    bool m_empty = false;
    GmCtlColorSwatchSpring m_spring;
};

void GmCtlColorSwatch::Paint(const FramePaintMsg* paint) {
    if (!(paint->layers & PAINT_MASK))
        return;
    const uint32_t marker = FrameGetChild(m_frameId, MARKER_CODE);
    const bool pressed = CtlBtnIsChecked(m_frameId) || CtlBtnIsPushed(m_frameId);
    FrameShow(marker, pressed);
    const bool highlighted = pressed || FrameIsUnderMouse(m_frameId) || FrameHasFocus(m_frameId);
    FrameSetDepth(m_frameId, highlighted ? 1 : 0);
    m_spring.target =
        highlighted ? GM_CTL_COLOR_SWATCH_SCALE_HIGHLIGHT : GM_CTL_COLOR_SWATCH_SCALE_REST;
    const float w = paint->width * m_spring.current * GLOBAL_SCALE;
    const float h = paint->height * m_spring.current * GLOBAL_SCALE;
    const float x = (paint->width - w) / 2, y = (paint->height - h) / 2;
    const FrameRectF rect = {x, y, x + w, y + h};
    if (m_frames && *m_frames) {
        FrameAddImage(m_frameId, &rect, *m_frames,
                      highlighted ? GM_CTL_COLOR_SWATCH_IMAGE_HIGHLIGHT
                                  : GM_CTL_COLOR_SWATCH_IMAGE_FRAME,
                      GM_CTL_COLOR_SWATCH_LAYER_FRAME, nullptr);
    }
    if (m_colors && *m_colors && !m_empty)
        FrameAddImage(m_frameId, &rect, *m_colors, m_image, GM_CTL_COLOR_SWATCH_LAYER_COLOR,
                      nullptr);
}

} // namespace

uint32_t GmCtlColorPickProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GmCtlColorPick>(hdr, arg, out);
}

uint32_t GmCtlColorSwatchProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<GmCtlColorSwatch>(hdr, arg, out);
}

// The button underneath draws nothing of its own: the swatch paints its images instead.
uint32_t GmCtlColorSwatchBaseProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY: {
        const auto* query = static_cast<const FrameBaseQueryMsg*>(arg);
        *query->styles |= SWATCH_STYLES;
        *query->baseProc = CtlBtnProc;
        if (query->baseCreateParam)
            *query->baseCreateParam = 0; // a button without a label
        return FrameDefProc(hdr, arg, out);
    }
    // Answering 0 here without FrameDefProc keeps these two messages from the button class below.
    case FRAME_MSG_DRAW_ELEMENT:
    case FRAME_MSG_NONCLIENT_INSETS:
        return 0;
    default:
        return FrameDefProc(hdr, arg, out);
    }
}

void GmCtlColorPickSetColors(uint32_t frameId, const uint32_t* colors, uint32_t index) {
    const GmCtlColorPickColors record = {colors, index};
    FrameSendMsg(frameId, GM_CTL_COLOR_PICK_MSG_SET_COLORS, &record, nullptr);
}

// The zero tests come first because rows and columns are divisors. For index 9 of 10 in 3 rows at
// 90 x 90, columns = 12 / 3 = 4 and size = min(22.5, 30) = 22.5. That is column 1, row 2, so x =
// 22.5 and y = 90 - 67.5 = 22.5. Spare room stays at the right and the bottom.
bool GmCtlColorPickPlace(uint32_t count, uint32_t rows, float width, float height, uint32_t index,
                         GmCtlColorPickCell* cell) {
    if (width <= 0 || height <= 0 || !count || !rows)
        return false;
    const uint32_t columns = (count + rows - 1) / rows;
    const float size = std::min(width / float(columns), height / float(rows));
    const uint32_t column = index % columns, row = index / columns;
    const float x = float(column) * size, y = height - float(row + 1) * size;
    *cell = {columns, size, {x, y, x + size, y + size}};
    return true;
}

// One step of the closed form, with e standing in for exp(-x) by the reciprocal of a cubic series.
// From rest at 0.85 towards 1.0 over 1/60 s: w = 26.67, x = 0.444, e = 0.642, d = -0.15 and k =
// -0.0667. That gives current = 1 - 0.642 * 0.2167 = 0.861 and velocity = 1.141. A step of zero
// seconds gives e = 1 and k = 0 and changes nothing.
void GmCtlColorSwatchStep(GmCtlColorSwatchSpring* spring, float seconds) {
    const float w = 2.0f / GM_CTL_COLOR_SWATCH_SMOOTHING;
    const float x = w * seconds;
    const float e = 1.0f / (1.0f + x + x * x * (0.5f + x * 0.16666667f));
    const float d = spring->current - spring->target;
    const float k = seconds * (spring->velocity + w * d);
    spring->current = spring->target + e * (d + k);
    spring->velocity = e * (spring->velocity - w * k);
}
