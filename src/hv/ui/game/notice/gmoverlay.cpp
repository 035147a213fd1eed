/*
 * Fills its frame with one colour. On create it turns the colour into a texture and that into a
 * material, whose handle is the frame's whole state and lives in the param word; paint draws it
 * and destroy closes it.
 */
#include "hv/ui/game/notice/gmoverlay.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmaterial.h"

namespace {

constexpr uint32_t LAYER_OP = 7;
constexpr uint32_t LAYER_PARAM = 18;
constexpr uint32_t OVERLAY_MATERIAL_FLAGS = 0x3E0;

} // namespace

uint32_t GmOverlayProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (!hdr->param)
        return FrameDefProc(hdr, arg, out); // the class-level messages
    auto* material = reinterpret_cast<HandleRec*>(*hdr->param);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const auto* color =
            reinterpret_cast<const uint32_t*>(static_cast<const FrameCreateMsg*>(arg)->createParam);
        // The colour is read through this pointer just below, so a create without one cannot go
        // on.
        ASSERTMSG(color, "createParam");
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
        HGrTexture texture = GrTextureCreateColor(*color);
        const uint32_t op = LAYER_OP, param = LAYER_PARAM;
        material = texture ? GrMaterialCreate(1, &texture, &op, &param, nullptr, nullptr,
                                              OVERLAY_MATERIAL_FLAGS, 0)
                           : nullptr;
        // The texture handle is needed only to build the material. If either could not be made,
        // the param word stays null and the frame lives on, painting nothing.
        HandleCloseIfOpen(texture);
        *hdr->param = reinterpret_cast<uintptr_t>(material);
        return 1;
    }
    case FRAME_MSG_PAINT: {
        if (!material)
            return 1;
        const auto* paint = static_cast<const FramePaintMsg*>(arg);
        // Covers the frame at its current size, so a resized screen needs no further step.
        const FrameRectF rect = {0, 0, paint->width, paint->height};
        FrameAddMaterial(hdr->frameId, &rect, material, {1, 1}, {0, 0}, GM_OVERLAY_LAYER, nullptr);
        return 1;
    }
    case FRAME_MSG_DESTROY:
        HandleCloseIfOpen(material);
        *hdr->param = 0;
        return 1;
    default:
        return FrameDefProc(hdr, arg, out);
    }
}
