/*
 * Runs the frame that destroys an item dropped on it, once the player has confirmed. The drag
 * query and the drop both go through Takes, and an accepted drop opens a confirmation box as a
 * child frame. The box carries the item id in its user data, because InvTrash has no fields to
 * remember it in. Only the box's button 5 notification leads to ItemCliSendDestroyItem; button 4
 * sends nothing from here.
 */
#include "base/file/fileapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/dialog/dlgapi.h"
#include "engine/text/textapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/inventory/inv.h"
#include "hv/ui/game/inventory/invslot.h"

namespace {

constexpr uint32_t ART = 122676; // 32 x 32
constexpr uint32_t ART_LAYER = 5;
constexpr uint32_t TRASH_DROP_TARGET = 0x8;
constexpr uint32_t CONFIRM_STYLE = 0x289010;
constexpr uint32_t CONFIRM_TEXT = 793;
constexpr uint32_t CONFIRM_YES = 23;
constexpr uint32_t CONFIRM_NO = 24;
constexpr uint32_t TRASH_NAME_DETAIL = 255;

// A drag without data reads as item 0, which Takes refuses.
uint32_t Dragged(const FrameDragMsg& drag) {
    return drag.data ? *static_cast<const uint32_t*>(drag.data) : 0;
}

class InvTrash : public CtlInstance {
public:
    void OnCreate(uintptr_t) { FrameSetMouseFlags(m_frameId, TRASH_DROP_TARGET, 0); }

    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void* out, uint32_t* result) {
        (void)out, (void)result;
        switch (hdr->msgId) {
        case FRAME_MSG_PAINT: {
            const auto* paint = static_cast<const FramePaintMsg*>(arg);
            // The layers field is a bit mask: layer 5 is bit 0x20, and a paint without that bit
            // adds no art.
            if (paint->layers & (1u << ART_LAYER)) {
                char16_t path[FILE_ID_PATH_CHARS];
                FileIdToPath(ART, path);
                const FrameRectF rect = {0, 0, paint->width, paint->height};
                FrameAddArt(m_frameId, &rect, path, {32, 32}, {0, 0}, {32, 32}, 7, 0, ART_LAYER,
                            nullptr);
            }
            return false;
        }
        case FRAME_MSG_DRAG_QUERY: {
            const auto* drag = static_cast<const FrameDragMsg*>(arg);
            if (drag->accept && Takes(*drag))
                *reinterpret_cast<uint32_t*>(drag->accept) = INV_ACCEPT_TRASH;
            return false;
        }
        case FRAME_MSG_DROP: {
            const auto* drag = static_cast<const FrameDragMsg*>(arg);
            // Tested again here because the query came as a separate message, and the bag's
            // contents may have changed since.
            if (Takes(*drag))
                Confirm(Dragged(*drag));
            return false;
        }
        case FRAME_MSG_CHILD_NOTIFY: {
            const auto* note = static_cast<const FrameNotifyMsg*>(arg);
            // The notifying frame is the box itself, so its user data is the id that Confirm
            // stored.
            if (note->childCode == INV_TRASH_CONFIRM && note->notifyId == DLG_MSG_NOTIFY_BTN5)
                ItemCliSendDestroyItem(FrameGetUserData(note->frameId));
            return false;
        }
        default:
            return false;
        }
    }

private:
    // A bag goes only empty and never from bag slot 0, the one every character keeps.
    static bool Takes(const FrameDragMsg& drag) {
        const uint32_t item = Dragged(drag);
        if (!item)
            return false;
        if (drag.value == INV_DRAG_ITEM)
            return true;
        if (drag.value != INV_DRAG_BAG_ITEM)
            return false;
        uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
        // A bag in slot 2 holding 3 items gives count 3 and is refused; once emptied it gives 0
        // and passes.
        ItemCliGetBagSlotOfBagItem(item, &bagSlot, &count);
        return !count && bagSlot != 0;
    }

    void Confirm(uint32_t item) {
        // A new drop replaces a question still open, so the child code names one box at a time.
        if (const uint32_t old = FrameGetChild(m_frameId, INV_TRASH_CONFIRM))
            FrameDestroy(old);
        // An item without a name still gets the question, built without the name parameter.
        const char16_t* name = ItemCliGetItemName(item, TRASH_NAME_DETAIL, 0);
        const char16_t* body = name ? TextEncodeParams(CONFIRM_TEXT, TEXT_PARAM_CODED1, name, 0)
                                    : TextEncode(CONFIRM_TEXT);
        const uint32_t box =
            FrameCreate(m_frameId, CONFIRM_STYLE, INV_TRASH_CONFIRM, UiCtlMsgDlgProc,
                        reinterpret_cast<uintptr_t>(&body), nullptr);
        if (!box || !FrameIsValid(box))
            return;
        // The id has to be in place before the player can answer.
        FrameSetUserData(box, item);
        FrameAddClass(box, UiCtlDlgProc, 0);
        FrameSendMsg(box, DLG_MSG_SET_BTN5_TEXT, TextEncode(CONFIRM_YES), nullptr);
        // Handling the message above may have destroyed the box, so it is tested again.
        if (FrameIsValid(box))
            FrameSendMsg(box, DLG_MSG_SET_BTN4_TEXT, TextEncode(CONFIRM_NO), nullptr);
    }
};

} // namespace

uint32_t InvTrashProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<InvTrash>(hdr, arg, out);
}
