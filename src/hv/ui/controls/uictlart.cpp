// Art by archive file id for the game's looks, the shared highlight, and the close-box state
// shared by the dialog frame and the tip panel.
#include "hv/ui/controls/uictlint.h"

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/frame/frdraw.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"

namespace {

// Turns archive file ids into paths and passes them to the engine as nine-slice, plain or
// image-list art. Paths sit in local buffers that last for the engine call. The close-box helpers
// work apart from that: one records the latest non-client message, the other turns the record into
// an image index.
constexpr uint32_t ART_HOVER = 134700;
constexpr uint32_t TEXOP_NINE_SLICE = 7;
constexpr uint32_t TEXOP_HOVER = 14;
constexpr uint32_t LAYER_FLAGS_HOVER = 0x100000;
constexpr float HIGHLIGHT_GROW = 2;

struct NcState {
    uint32_t frameId = 0;
    uint32_t click = 0;
    uint32_t track = 0;
};

// One record serves all frames, so a note from another frame replaces the previous one.
NcState& Nc() {
    static NcState s_nc;
    return s_nc;
}

struct ArtPath {
    char16_t text[FILE_ID_PATH_CHARS];
};

ArtPath PathOf(uint32_t fileId) {
    ArtPath path;
    FileIdToPath(fileId, path.text);
    return path;
}

} // namespace

UiCtlArtPathText UiCtlArtPath(uint32_t fileId) {
    UiCtlArtPathText path;
    FileIdToPath(fileId, path.text);
    return path;
}

void UiCtlAddNineSlice(uint32_t frameId, const FrameRectF& rect, uint32_t fileId,
                       FramePoint artDims, uint32_t layer, HandleRec** model, uint32_t layerFlags) {
    ArtPath path = PathOf(fileId);
    FrameAddArtNineSliceThirds(frameId, &rect, path.text, artDims, TEXOP_NINE_SLICE, layerFlags,
                               layer, model);
}

void UiCtlAddArt(uint32_t frameId, const FrameRectF& rect, uint32_t fileId, FramePoint artDims,
                 uint32_t texOp, uint32_t layerFlags, uint32_t layer, HandleRec** model) {
    ArtPath path = PathOf(fileId);
    // With origin {0, 0} and artDims as the source size too, the whole art is used.
    FrameAddArt(frameId, &rect, path.text, artDims, {0, 0}, artDims, texOp, layerFlags, layer,
                model);
}

uint32_t UiArtDrawHighlight(uint32_t frameId, const FrameRectF& rect, uint32_t highlighted,
                            uint32_t active, uint32_t layer, HandleRec** model) {
    // Cleared before the early return, so the caller finds null when nothing is drawn.
    if (model)
        *model = nullptr;
    if (!highlighted && !active)
        return 0;
    // Highlighted alone gives 0, active alone 1 and both 2; doubled below, that is the base file
    // id plus 0, 2 or 4.
    const uint32_t art = highlighted && active ? 2 : active ? 1 : 0;
    // A rect of {10, 10, 50, 30} becomes {8, 8, 52, 32}.
    const FrameRectF grown = {rect.x1 - HIGHLIGHT_GROW, rect.y1 - HIGHLIGHT_GROW,
                              rect.x2 + HIGHLIGHT_GROW, rect.y2 + HIGHLIGHT_GROW};
    UiCtlAddNineSlice(frameId, grown, UI_ART_HIGHLIGHT_FILE + 2 * art, UI_ART_32, layer, model);
    return 1;
}

void UiCtlAddHoverOverlay(uint32_t frameId, const FrameRectF& rect, uint32_t layer) {
    UiCtlAddArt(frameId, rect, ART_HOVER, UI_ART_32, TEXOP_HOVER, LAYER_FLAGS_HOVER, layer);
}

// Takes over the caller's reference: the model is released once its opacity is set, so the caller
// must not release it again.
void UiCtlFadeModel(HandleRec* model, uint32_t alpha) {
    if (!model)
        return;
    FrameDrawGetOps()->setOpacity(model, alpha);
    FrameDrawGetOps()->release(model);
}

void UiCtlImageListOpen(HFrameImageList* list, const char* what, uint32_t format,
                        FrameDimsU imgDims, FrameDimsU artDims, uint32_t fileId, uint32_t count,
                        uint32_t layerFlags) {
    // The list must be empty, or the assignment would lose an open handle.
    ASSERTMSG(!*list, what);
    *list = UiCtlImageListLoad(format, 7, layerFlags, imgDims, artDims, fileId, count);
}

HFrameImageList UiCtlImageListLoad(uint32_t format, uint32_t texOp, uint32_t layerFlags,
                                   FrameDimsU imgDims, FrameDimsU artDims, uint32_t fileId,
                                   uint32_t count) {
    ArtPath path = PathOf(fileId);
    return FrameImageListCreate(format, texOp, layerFlags, imgDims, artDims, path.text, count);
}

void UiCtlImageListClose(HFrameImageList* list) {
    // Clearing the pointer afterwards lets the assertion in UiCtlImageListOpen hold on a later
    // open.
    HandleCloseIfOpen(*list);
    *list = nullptr;
}

void UiCtlNcNote(uint32_t frameId, const FrameNonClientMsg* msg) {
    Nc() = {frameId, msg->click, msg->track};
}

uint32_t UiCtlNcCloseImage(uint32_t frameId) {
    const NcState& nc = Nc();
    // Image 0 unless the last note came from this frame and tracks the close box; then 2 if the
    // click is there too, otherwise 1.
    if (nc.frameId != frameId || nc.track != UI_HIT_CLOSE)
        return 0;
    return nc.click == UI_HIT_CLOSE ? 2 : 1;
}
