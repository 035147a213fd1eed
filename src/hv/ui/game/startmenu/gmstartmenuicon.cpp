/*
 * Draws one start-menu item as a small button-based frame and turns a press followed by enough
 * mouse travel into a drag that carries the item number. Frame messages enter through
 * GmStartMenuIconProc and reach CStartMenuIcon, whose handlers paint, track the press and report
 * hover, move and removal to the parent frame. All instances share one image list held by a
 * file-level handle and count, so an instance must be created before anything is painted. The drag
 * picture is a textured quad built from the same list, both for the icon's own drag and for
 * callers that ask for it by message or function.
 */
#include "hv/ui/game/startmenu/gmstartmenuicon.h"

#include <string>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmatrix.h"
#include "engine/gr/grmodel.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/core/gmevents.h"
#include "hv/ui/game/startmenu/gmstartmenu.h"

namespace {

constexpr uint32_t ICON_CLASS_STYLE = 0x20000;
constexpr uint32_t START_MENU_ICON_ICON_SIZE = 24;
constexpr FrameDimsU ICON_DIMS = {24, 24};
constexpr FrameDimsU ICON_ART_DIMS = {256, 256};
constexpr uint32_t ICON_IMAGES = 72;
// An item's images are consecutive in this order, so the image index is picture * 4 + variant.
constexpr uint32_t VARIANTS = 4; // normal, highlighted, pushed, pushed and highlighted
constexpr uint32_t CONTENT_LAYER = 5;
constexpr uint32_t START_MENU_ICON_MOUSE_DROP_TARGET = 0x8;
// This is 8 squared, compared with a squared distance to avoid a root: a move of (5, 6) gives 61
// and is still a click, (6, 6) gives 72 and starts a drag.
constexpr float DRAG_DISTANCE_SQ = 64;
constexpr float START_MENU_ICON_DROP_CORNER = 12; // a dropped icon is centred on the drop point
// This is 21/24, the inverse of the 24/21 stretch used in Paint.
constexpr float DRAG_EXTENT = 0.875f;
constexpr uint32_t DRAG_TEX_OP = 7;
constexpr uint32_t DRAG_TEX_TRANSFORM = 18;
constexpr uint32_t DRAG_MATERIAL_FLAGS = 992;
constexpr uint32_t DRAG_SORT_ORDER = 9;
constexpr uint32_t DRAG_COLOR = 0x80808080;
constexpr uint32_t DRAG_FVF = 0x105; // position, normal, one coordinate set

// Maps an item to its picture, not to an image index. Values must stay below 18, since 72 images /
// 4 variants leaves pictures 0 to 17. Items 13 and 14 share picture 13.
constexpr uint32_t s_iconOfItem[START_MENU_ITEMS] = {2,  0,  3,  9,  8,  7,  17, 1, 6,
                                                     12, 14, 15, 11, 13, 13, 5,  10};

HFrameImageList s_icons = nullptr;
uint32_t s_startMenuIconInstanceCount = 0;

HFrameImageList Icons() {
    ASSERT(s_startMenuIconInstanceCount);
    ASSERT(s_icons);
    return s_icons;
}

// The field order must match what DRAG_FVF announces, because the array goes to GrGeosetCreate as
// raw memory.
struct DragVertex {
    float position[3];
    float normal[3];
    float uv[2];
};

class CStartMenuIcon : public CtlInstance {
public:
    static void OnBaseQuery(const FrameBaseQueryMsg* msg) {
        *msg->baseProc = UiCtlBtnProc;
        // The optional outputs may be null, so each is tested before it is written. The style is
        // OR-ed in to keep the bits already set.
        if (msg->styles)
            *msg->styles |= ICON_CLASS_STYLE;
        if (msg->baseCreateParam)
            *msg->baseCreateParam = 0;
    }
    void OnCreate(uintptr_t createParam);
    void OnDestroy() {
        if (--s_startMenuIconInstanceCount == 0) {
            HandleCloseIfOpen(s_icons);
            // Must be cleared with the close: the next first icon asserts a null handle, and
            // GmStartMenuIconDragModel uses null to tell that there is no list.
            s_icons = nullptr;
        }
    }
    bool OnMeasure(const FrameMeasureMsg* msg) {
        *msg->desired = {float(START_MENU_ICON_ICON_SIZE), float(START_MENU_ICON_ICON_SIZE)};
        return true;
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result);

private:
    void Paint() {
        FramePoint size = {0, 0};
        FrameGetRect(m_frameId, nullptr, &size, nullptr, nullptr);
        // The picture is drawn wider than the frame: a width of 21 gives 24, and 24 gives about
        // 27.4.
        const FrameRectF rect = {0, -3, size.x * START_MENU_ICON_ICON_SIZE / 21, size.y};
        const bool active = FrameIsUnderMouse(m_frameId) || FrameHasFocus(m_frameId) || m_highlight;
        FrameAddImage(m_frameId, &rect, Icons(),
                      GmStartMenuIconImage(m_item, CtlBtnIsPushed(m_frameId) != 0, active),
                      CONTENT_LAYER, nullptr);
    }
    void Hover(const FrameMsgHdr* hdr, uint32_t on) {
        if (hdr->styles & GM_START_MENU_ICON_STYLE_CURSOR) {
            if (on)
                FrameSetCursorArt(m_frameId, UiCtlArtPath(GM_START_MENU_CURSOR_POINT).text,
                                  {7, 14});
            else
                FrameSetCursorArt(m_frameId, UiCtlArtPath(GM_START_MENU_CURSOR_NORMAL).text,
                                  {0, 0});
        }
        // The notification comes last because the parent may destroy this icon while handling it;
        // no member may be touched afterwards.
        FrameNotify(m_frameId, GM_START_MENU_ICON_NOTIFY_HOVER, on, 0);
    }
    void DragEnd(const FrameDragMsg* msg) {
        FrameDestroyDragFrame();
        FrameResetCursor(m_frameId);
        if (msg->accept == GM_DRAG_KIND_10) {
            // Shifting by half the icon size turns the drop point into a corner: a drop at (100,
            // 80) becomes (88, 68) before it is mapped to the parent's coordinates.
            const FramePoint point = FrameMapPoint(
                m_frameId,
                {msg->x - START_MENU_ICON_DROP_CORNER, msg->y - START_MENU_ICON_DROP_CORNER},
                FrameGetParent(m_frameId));
            // The point is a local passed by address, so the parent must read it before the
            // notification returns.
            FrameNotify(m_frameId, GM_START_MENU_ICON_NOTIFY_MOVED,
                        reinterpret_cast<uintptr_t>(&point), 0);
        } else if (msg->accept == GM_DRAG_KIND_9) {
            FrameNotify(m_frameId, GM_START_MENU_ICON_NOTIFY_REMOVED, 0, 0);
        }
    }
    void Feedback(uint32_t result) {
        if (result == 0) {
            FrameSetCursorArt(m_frameId, UiCtlArtPath(GM_START_MENU_CURSOR_NORMAL).text, {0, 0});
            FrameSetCursorOverlayFile(m_frameId, UiCtlArtPath(GM_START_MENU_CURSOR_REFUSED).text);
        } else if (result == GM_DRAG_KIND_9 || result == GM_DRAG_KIND_10) {
            FrameSetCursorArt(m_frameId, UiCtlArtPath(GM_START_MENU_CURSOR_ACCEPT).text, {0, 0});
        }
    }
    void Move(const FrameMouseMsg* msg) {
        // Once a drag has begun, further moves are ignored until the next press clears m_dragging.
        if (m_dragging || !(msg->buttonState & 1))
            return;
        const float dx = msg->x - m_press.x, dy = msg->y - m_press.y;
        if (dx * dx + dy * dy < DRAG_DISTANCE_SQ)
            return;
        const float half = float(START_MENU_ICON_ICON_SIZE) / 2;
        HandleRec* model =
            GmStartMenuIconDragModel(m_item, {float(START_MENU_ICON_ICON_SIZE),
                                              float(START_MENU_ICON_ICON_SIZE), half, half});
        // The create parameter is the address of a local handle, good only during this call. The
        // local reference is released right after, and it may be null if no model could be built.
        FrameCreateDragFrame(0, CtlDragModelProc, reinterpret_cast<uintptr_t>(&model),
                             {float(START_MENU_ICON_ICON_SIZE), float(START_MENU_ICON_ICON_SIZE)},
                             {0, 0});
        HandleCloseIfOpen(model);
        m_dragging = 1;
        const uint32_t item = m_item;
        FrameDragStart(m_frameId, 0, 0, GM_DRAG_KIND_10, &item, sizeof item);
    }
    // Puts the tooltip on the side facing the middle of the parent. y grows upwards, so a small y
    // is the lower half; a position exactly on a midline counts as left or lower. In an 800 x 600
    // parent, an icon at (100, 100) gets anchor 10 and tip 3, one at (700, 500) gets 5 and 12.
    void AfterLayout(const FrameAfterLayoutMsg* msg) {
        const bool left = msg->x <= msg->parentWidth / 2;
        const bool lower = msg->y <= msg->parentHeight / 2;
        const uint32_t anchor = lower ? (left ? 10 : 12) : (left ? 3 : 5);
        const uint32_t tip = lower ? (left ? 3 : 5) : (left ? 10 : 12);
        FrameSetTooltipPlacement(m_frameId, anchor, tip, {0, 0});
    }

    FramePoint m_press = {0, 0};
    uint32_t m_dragging = 0;
    uint32_t m_highlight = 0;
    uint32_t m_firstImage = 0;
    // Starts out of range, so that GmStartMenuIconImage asserts if it is used before OnCreate
    // stores the real item.
    uint32_t m_item = START_MENU_ITEMS;
};

void CStartMenuIcon::OnCreate(uintptr_t createParam) {
    FrameSetMouseFlags(m_frameId, START_MENU_ICON_MOUSE_DROP_TARGET, 0);
    // The count rises before the list is loaded, and only the first icon loads it; Icons() asserts
    // both.
    if (s_startMenuIconInstanceCount++ == 0) {
        ASSERT(!s_icons);
        s_icons = UiCtlImageListLoad(3, 1, 0, ICON_DIMS, ICON_ART_DIMS, GM_START_MENU_ICON_ART,
                                     ICON_IMAGES);
    }
    // Checked at full pointer width, before the cast to 32 bits could hide a value that is too
    // large.
    ASSERTMSG(createParam < START_MENU_ITEMS, "m_item < START_MENU_ITEMS");
    m_item = uint32_t(createParam);
    m_firstImage = s_iconOfItem[m_item] * VARIANTS;
    FrameInvalidate(m_frameId);
    if (FrameTestStyles(m_frameId, GM_START_MENU_ICON_STYLE_NO_TIP))
        return;
    const std::u16string label = GmStartMenuGetItemText(m_item);
    // The size is in bytes and includes the terminator: a label of 3 characters passes 8.
    FrameSetTooltip(m_frameId, 0, UiTipTextProc, label.c_str(),
                    uint32_t((label.size() + 1) * sizeof(char16_t)));
}

bool CStartMenuIcon::OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out,
                               uint32_t* result) {
    *result = 0;
    switch (hdr->msgId) {
    case FRAME_MSG_DRAW_ELEMENT:
    case FRAME_MSG_NONCLIENT_INSETS:
        return true;
    case FRAME_MSG_PAINT:
        Paint();
        return true;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
        if (mouse->button == 0) {
            m_press = {mouse->x, mouse->y};
            m_dragging = 0;
        }
        return false;
    }
    case FRAME_MSG_HOVER: {
        // The id is copied because the handler can end with this object destroyed along with its
        // frame. The check afterwards then needs no member, and true is returned only if the frame
        // is gone. Drag end and mouse move do the same.
        const uint32_t frame = m_frameId;
        Hover(hdr, uint32_t(reinterpret_cast<uintptr_t>(arg)));
        return !FrameIsValid(frame);
    }
    case FRAME_MSG_DRAG_END: {
        const uint32_t frame = m_frameId;
        DragEnd(static_cast<const FrameDragMsg*>(arg));
        return !FrameIsValid(frame);
    }
    case FRAME_MSG_DRAG_FEEDBACK:
        Feedback(uint32_t(static_cast<const FrameDragMsg*>(arg)->accept));
        return false;
    case FRAME_MSG_DRAG_QUERY: {
        const auto* drag = static_cast<const FrameDragMsg*>(arg);
        // In this message accept holds the address for the answer, whereas drag end and feedback
        // read it as the resulting kind. Other kinds leave the answer untouched.
        if (drag->value == GM_DRAG_KIND_10 && drag->accept)
            *reinterpret_cast<uint32_t*>(drag->accept) = GM_DRAG_KIND_10;
        return false;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const uint32_t frame = m_frameId;
        Move(static_cast<const FrameMouseMsg*>(arg));
        return !FrameIsValid(frame);
    }
    case FRAME_MSG_AFTER_LAYOUT:
        AfterLayout(static_cast<const FrameAfterLayoutMsg*>(arg));
        return false;
    case GM_START_MENU_ICON_MSG_DRAG_MODEL:
        // The caller receives the handle and must close it; null is written when no model could be
        // built.
        if (arg && out)
            *static_cast<HandleRec**>(out) = GmStartMenuIconDragModel(
                m_item, *static_cast<const GmStartMenuDragModelArgs*>(arg));
        return true;
    case GM_START_MENU_ICON_MSG_HIGHLIGHT:
        m_highlight = arg ? 1 : 0;
        FrameInvalidate(m_frameId);
        return true;
    default:
        return false;
    }
}

} // namespace

uint32_t GmStartMenuIconProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CStartMenuIcon>(hdr, arg, out);
}

// Pushed adds 2 and active adds 1: item 6 has picture 17, so pushed and active gives 17 * 4 + 3 =
// 71, the last image of the list.
uint32_t GmStartMenuIconImage(uint32_t item, bool pushed, bool active) {
    ASSERTMSG(item < START_MENU_ITEMS, "m_item < START_MENU_ITEMS");
    const uint32_t variant = pushed ? (active ? 3 : 2) : (active ? 1 : 0);
    return s_iconOfItem[item] * VARIANTS + variant;
}

// Builds a quad of the item's normal image, moved so that the hot point lies at the origin.
// Returns a handle the caller must close, or null if the list, texture, material, geometry or
// model is not there.
HandleRec* GmStartMenuIconDragModel(uint32_t item, const GmStartMenuDragModelArgs& args) {
    // Tested first because Icons() asserts when no icon is alive, while this function may be
    // called at any time.
    if (!s_icons)
        return nullptr;
    FramePoint extent = {0, 0}, at = {0, 0};
    HandleRec* texture =
        FrameImageListExtractImage(Icons(), GmStartMenuIconImage(item, false, false), &extent, &at);
    if (!texture)
        return nullptr;
    extent = {extent.x * DRAG_EXTENT, extent.y * DRAG_EXTENT};
    const uint32_t op = DRAG_TEX_OP, transform = DRAG_TEX_TRANSFORM;
    HandleRec* material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, &transform,
                                           DRAG_MATERIAL_FLAGS, DRAG_SORT_ORDER);
    HandleClose(texture);
    const float w = args.width, h = args.height;
    // The texture's v runs against y: the bottom corners take extent.y and the top corners 0,
    // which keeps the picture upright.
    const DragVertex vertices[4] = {{{0, 0, 0}, {0, 0, -1}, {0, extent.y}},
                                    {{0, h, 0}, {0, 0, -1}, {0, 0}},
                                    {{w, 0, 0}, {0, 0, -1}, {extent.x, extent.y}},
                                    {{w, h, 0}, {0, 0, -1}, {extent.x, 0}}};
    // Two triangles share the edge 1-2 and wind the same way, so both face the same side.
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    HandleRec* geometry = GrGeosetCreate(4, DRAG_FVF, vertices, 6, indices, 0);
    HandleRec* model = nullptr;
    if (material && geometry) {
        const uint32_t color = DRAG_COLOR;
        model = GrModelCreate(1, &geometry, &material, nullptr, &color);
    }
    if (model) {
        GrMatrix identity, world;
        GrMatrixIdentity(&identity);
        // With the hot point (12, 12) that Move passes, a 24 x 24 quad spans -12 to 12 on both
        // axes.
        const float offset[3] = {-args.hotX, -args.hotY, 0};
        GrMatrixTranslate(&world, &identity, offset);
        GrModelSetTransforms(model, 0, 1, &world);
    }
    // Both local references are released on success and failure alike; either may be null here if
    // its creation failed.
    HandleCloseIfOpen(geometry);
    HandleCloseIfOpen(material);
    return model;
}

uint32_t GmStartMenuIconCount() {
    return s_startMenuIconInstanceCount;
}
