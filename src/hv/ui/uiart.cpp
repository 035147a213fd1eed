/*
 * Adds shared interface art to frames, either through plain functions called with a frame id or
 * through frame procs that answer messages. The banner's vertices are computed here and handed to
 * the shared band code, whose indices they must fit. The strip, marker and panel turn their
 * archive id into a path at each draw, while the icon buttons share one image list that lives from
 * class start to class shutdown. Messages a proc does not settle itself go on to FrameDefProc.
 */
#include "hv/ui/uiart.h"

#include <cmath>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeoset.h"
#include "engine/gr/grmaterial.h"
#include "engine/gr/grmodel.h"

namespace {

constexpr FramePoint MARKER_ART = {32, 32};
constexpr FramePoint STRIP_ART = {256, 64};
constexpr FramePoint PANEL_ART = {128, 128};
constexpr uint32_t ART_STYLE = 7; // texture operation of opaque interface art
constexpr uint32_t MARKER_STYLE = 4;
constexpr uint32_t STRIP_FLAGS = 18;
constexpr uint32_t PAINT_CONTENT = 0x1;

constexpr float BANNER_HEIGHT = 128;
constexpr float BANNER_END = 384; // width of each end column at full size
constexpr uint32_t BANNER_TEXTURE_FLAGS = 32;
constexpr uint32_t BANNER_LAYER_FLAGS = 18;

// The icon button's list: normal, lit (hover, checked or pushed) and disabled.
constexpr FrameDimsU ICON_IMAGE = {32, 16};
// At 32 x 16 an image, this art has room for four; ICON_IMAGES takes three of them.
constexpr FrameDimsU ICON_ART = {64, 32};
constexpr uint32_t ICON_IMAGES = 3;
constexpr uint32_t ICON_FORMAT = 19;
constexpr FramePoint ICON_SIZE = {32, 16};
HFrameImageList s_iconList = nullptr;

// Panel insets in the frame system's order, left, bottom, right, top.
constexpr float PANEL_INSETS[4] = {8, 14, 16, 10};

// Holds the path in its own buffer, so the object has to stay in scope until the call that reads
// the path has returned.
struct ArtName {
    char16_t path[FILE_ID_PATH_CHARS];
    explicit ArtName(uint32_t fileId) { FileIdToPath(fileId, path); }
};

} // namespace

void UiArtDrawStrip(uint32_t frameId, const FrameRectF& rect, uint32_t layer) {
    const ArtName name(UI_ART_STRIP_FILE);
    FrameAddArt(frameId, &rect, name.path, STRIP_ART, {0, 0}, STRIP_ART, ART_STYLE, STRIP_FLAGS,
                layer, nullptr);
}

// Writes four columns from left to right, the y0 vertex of each at an even index and the y1 vertex
// right after it. At 1024 x 768 the columns stand at x 0, 384, 640 and 1024, between y 640 and
// 768.
void UiArtBannerVertices(FramePoint size, UiArtBannerVertex out[UI_ART_BANNER_VERTICES]) {
    float s = BANNER_END;
    float r = 0.75f;
    // True below a width of 768, where two full ends would overlap. Each end then takes half the
    // width: at 600 both inner columns fall on 300 and the middle quad has no width.
    if (size.x - BANNER_END < BANNER_END) {
        s = size.x / 2;
        r = s / BANNER_END;
    }
    const float xs[4] = {FrameSnapToPixel(0), FrameSnapToPixel(s), FrameSnapToPixel(size.x - s),
                         FrameSnapToPixel(size.x)};
    // Both inner columns share one u, so the middle stretches a single texture column; u then runs
    // back towards 0, which mirrors the right end.
    const float us[4] = {1.0f / 1024, r, r, 0};
    const float y0 = FrameSnapToPixel(size.y - BANNER_HEIGHT);
    const float y1 = FrameSnapToPixel(size.y);
    for (uint32_t column = 0; column < 4; ++column) {
        out[2 * column] = {xs[column], y0, us[column], 255.0f / 256};
        out[2 * column + 1] = {xs[column], y1, us[column], 1.0f / 256};
    }
}

const uint16_t* UiArtBannerIndices() {
    return UiCtlBandIndices();
}

void UiArtDrawBanner(uint32_t frameId, FramePoint size, uint32_t layer) {
    UiArtBannerVertex vertices[UI_ART_BANNER_VERTICES];
    UiArtBannerVertices(size, vertices);
    UiCtlAddBand(frameId, vertices, {UI_ART_BANNER_FILE, BANNER_TEXTURE_FLAGS, BANNER_LAYER_FLAGS},
                 layer);
}

// Builds one vertex per corner, each with a position and setCount coordinate pairs. Both arrays
// need setCount entries. A set's base lands on the corner at x 0, y h and base plus extent on the
// opposite one: base 0.25 and extent 0.5 give u from 0.25 to 0.75.
HandleRec* UiArtCreateQuadGeoset(FramePoint size, uint32_t setCount, const FramePoint* extents,
                                 const FramePoint* bases) {
    if (!setCount || setCount > UI_ART_QUAD_SETS)
        return nullptr;
    ASSERTMSG(extents && bases, "extents && bases");
    // Floats per vertex, packed without gaps: 3 for the position and 2 per set, so two sets take
    // 7. The buffer below is sized for the full eight sets.
    const uint32_t stride = 3 + 2 * setCount;
    float data[4 * (3 + 2 * UI_ART_QUAD_SETS)];
    const FramePoint corners[4] = {{0, size.y}, {size.x, size.y}, {0, 0}, {size.x, 0}};
    const FramePoint steps[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}}; // share of the extent
    for (uint32_t v = 0; v < 4; ++v) {
        float* vertex = data + v * stride;
        vertex[0] = corners[v].x;
        vertex[1] = corners[v].y;
        vertex[2] = 0;
        for (uint32_t set = 0; set < setCount; ++set) {
            vertex[3 + 2 * set] = bases[set].x + steps[v].x * extents[set].x;
            vertex[4 + 2 * set] = bases[set].y + steps[v].y * extents[set].y;
        }
    }
    // Both triangles wind the same way and share the edge between corners 1 and 2.
    static constexpr uint16_t INDICES[6] = {0, 1, 2, 1, 3, 2};
    // One bit per coordinate set, from bit 8 up: two sets give 0x300.
    const uint32_t fvf = GR_FVF_POSITION | (((1u << setCount) - 1) << 8);
    return GrGeosetCreate(4, fvf, data, 6, INDICES, 0);
}

uint32_t UiArtMarkerProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(arg);
        if (paint->layers & PAINT_CONTENT) {
            // A 16 x 16 square that ends at the client's x1 edge, so the art shows at half size
            // beside the client area. A client corner at 100, 50 gives 84, 38 to 100, 54.
            const FrameRectF rect = {paint->client.x1 - 16, paint->client.y1 - 12, paint->client.x1,
                                     paint->client.y1 + 4};
            const ArtName name(UI_ART_MARKER_FILE);
            FrameAddArt(hdr->frameId, &rect, name.path, MARKER_ART, {0, 0}, MARKER_ART,
                        MARKER_STYLE, 0, 0, nullptr);
        }
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiArtIconButtonProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = CtlBtnProc;
        return 0;
    case FRAME_MSG_CLASS_START: {
        const ArtName name(UI_ART_ICON_BUTTON_FILE);
        s_iconList = FrameImageListCreate(ICON_FORMAT, ART_STYLE, 0, ICON_IMAGE, ICON_ART,
                                          name.path, ICON_IMAGES);
        break;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
        if (s_iconList)
            HandleClose(s_iconList);
        // Cleared so that a later draw falls back to the default and never uses the closed handle.
        s_iconList = nullptr;
        break;
    case FRAME_MSG_DRAW_ELEMENT: {
        const FrameDrawElementMsg* draw = static_cast<const FrameDrawElementMsg*>(arg);
        // Other elements, and element 0 while there is no list, are left to the default drawing.
        if (draw->element != 0 || !s_iconList)
            break;
        // Disabled is tested first, so a checked button that is disabled still shows image 2.
        uint32_t image = 0;
        if (!FrameIsEnabled(hdr->frameId))
            image = 2;
        else if (FrameIsUnderMouse(hdr->frameId) || CtlBtnIsChecked(hdr->frameId) ||
                 CtlBtnIsPushed(hdr->frameId))
            image = 1;
        FrameAddImage(hdr->frameId, &draw->rect, s_iconList, image, draw->layer, draw->model);
        return 1;
    }
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = ICON_SIZE;
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t UiArtPanelProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_NONCLIENT_INSETS: {
        float* insets = static_cast<float*>(out);
        std::copy(PANEL_INSETS, PANEL_INSETS + 4, insets);
        return 0;
    }
    case FRAME_MSG_PAINT: {
        const FramePaintMsg* paint = static_cast<const FramePaintMsg*>(arg);
        if (paint->layers & PAINT_CONTENT) {
            const ArtName name(UI_ART_PANEL_FILE);
            // Covers the whole frame, not just the client area, so the border lies within the
            // insets given above.
            FrameAddArtNineSliceThirds(hdr->frameId, &paint->frame, name.path, PANEL_ART, ART_STYLE,
                                       0, 0, nullptr);
        }
        break;
    }
    case FRAME_MSG_HIT_FRAME:
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
