/*
 * Turns archive file ids into paths in a stack buffer and hands those to the frame's cursor calls.
 */
#include "hv/ui/game/inventory/invcursor.h"

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "hv/ui/uiapi.h"

void InvSetCursorFile(uint32_t frame, uint32_t fileId, FramePoint hotSpot) {
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, name);
    FrameSetCursorArt(frame, name, hotSpot);
}

void InvSetCursorOverlayFile(uint32_t frame, uint32_t fileId) {
    char16_t name[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, name);
    FrameSetCursorOverlayFile(frame, name);
}

void InvSetDragCursor(uint32_t frame, bool accepted) {
    InvSetCursorFile(frame, accepted ? INV_CURSOR_ACCEPTED : INV_CURSOR_REFUSED, {0, 0});
    // A refused drag takes two calls, the base art first and then the overlay.
    if (!accepted)
        InvSetCursorOverlayFile(frame, INV_CURSOR_REFUSED_OVERLAY);
}
