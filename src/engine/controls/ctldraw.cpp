// Flat colour drawing of the controls' default looks, through the frame system's draw
// table (the table builds the colour model; tests record it into a display list).
#include "engine/controls/ctlint.h"

#include "engine/frame/frdraw.h"

void CtlAddColorRect(uint32_t frameId, const FrameRectF& rect, uint32_t argb, uint32_t layer,
                     HandleRec** model) {
    if (model)
        *model = nullptr;
    const FrameDrawOps* ops = FrameDrawGetOps();
    HFrameModel quad = ops->colorQuad(rect, argb, 0);
    if (!quad)
        return;
    FrameAddModels(frameId, 1, &quad, layer);
    if (model)
        *model = quad; // the caller's reference
    else
        ops->release(quad);
}

bool CtlRectIsEmpty(const FrameRectF& rect) {
    return !(rect.x1 < rect.x2 && rect.y1 < rect.y2);
}
