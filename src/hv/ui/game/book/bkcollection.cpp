// Book types 2 and 3: the collection, a grid of page slots that page items are dropped on and
// held pages are dragged out of, and the letter, one sheet showing page 1.
#include <cmath>

#include "base/file/fileapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/gr/grapi.h"
#include "engine/gr/grmaterial.h"
#include "engine/text/textapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlint.h"
#include "hv/ui/game/book/bookapi.h"
#include "hv/ui/game/book/bookconst.h"
#include "hv/ui/game/book/bookint.h"
#include "hv/ui/game/controls/gmctlitemimage.h"

namespace {

// Runs two book views that sit directly under the book's owner. In the collection, an open,
// refresh or reload message makes the grid throw away its slots and create one per page, and each
// slot then fetches its own page data. Neither view changes the book itself: drops, close requests
// and clicks are passed up as notifications, and a drag only carries the book item and page index.
// The letter forwards page 1 to its sheet, which puts the page body into a markup view. Both views
// call BookArtInit when created, which replaces the shared art table.
constexpr uint32_t COLLECTION_TYPE = 2;
constexpr uint32_t LETTER_TYPE = 3;
constexpr uint32_t STYLE = 768;
constexpr uint32_t BACKGROUND = 0;
constexpr uint32_t GRID = 1;
constexpr uint32_t GRID_LIST = 0;
constexpr uint32_t BACKGROUND_ART = 332773;
constexpr uint32_t SLOT_ART = 332775;
constexpr uint32_t SLOT_BACKGROUND = 0;
constexpr uint32_t SLOT_ICON = 3;
constexpr uint32_t DIALOG_FLAGS = 65;
constexpr uint32_t DRAG_PAGE = 1;
constexpr uint32_t GRID_MSG_REBUILD = 70;
constexpr uint32_t SLOT_MSG_SET = 70;
constexpr uint32_t LETTER_CLOSE = 0;
constexpr uint32_t LETTER_PAGE = 1;
constexpr uint32_t LETTER_VIEW = 1;
constexpr uint32_t LETTER_ART = 7;

// Works like the shared art's material helper but with layer flags 18 and outside the table, so
// the caller owns the result and must close it.
HandleRec* PlainMaterial(uint32_t file) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(file, path);
    HandleRec* texture = GrTextureCreateFromFile(path, 48);
    const uint32_t op = 7, layer = 18;
    HandleRec* material = GrMaterialCreate(1, &texture, &op, &layer, nullptr, nullptr, 992, 0);
    HandleCloseIfOpen(texture);
    return material;
}

// The region is the part of the texture to show, as fractions: the collection background passes
// {1, 0.5}, full width and half the height. The local material handle is closed once the image has
// been given it.
uint32_t MakeImage(uint32_t parent, uint32_t code, uint32_t file, FramePoint region,
                   FramePoint size) {
    const uint32_t image = FrameCreate(parent, STYLE, code, CtlImageProc, 0, nullptr);
    HandleRec* material = PlainMaterial(file);
    const FramePoint origin = {0, 0};
    CtlImageSetImage(image, material, &size, &region, &origin);
    HandleCloseIfOpen(material);
    FrameSetMouseFlags(image, 0, 0xFFFFFFFF);
    return image;
}

// Builds the message that BookPageIconProc expects. A page without a definition gets file 0, which
// shows as an empty icon, and a page that is not present is dimmed. The mode is 0, the 64 by 64
// icon.
BookIconMsg IconOf(const BookPageInfo& info) {
    const uint32_t flags = info.def ? info.def->flags : 0;
    return {(flags & ITEM_PAGE_COMPOSITE) ? 0u : 1u, info.def ? info.def->file : 0, 0,
            info.present ? 0u : 1u};
}

// The kind of drag is tested before the data is read, because only an item drag carries an item id
// there. Pages 0 and below are refused, as are pages the book already holds.
bool IsMissingPageItem(const FrameDragMsg* drag) {
    if (drag->value != DRAG_ITEM || !drag->data)
        return false;
    const int32_t page = BookGetItemPage(*static_cast<const uint32_t*>(drag->data));
    return page > 0 && !BookIsPageHeld(uint32_t(page));
}

void DragCursor(uint32_t frameId, const FrameDragMsg* drag) {
    // Here accept is read as a plain yes or no, whereas the drag query uses the same field as the
    // address to write its answer to.
    if (drag->accept) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(CURSOR_ACCEPT, path);
        FrameSetCursorArt(frameId, path, {0, 0});
        return;
    }
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(CURSOR_REFUSE, path);
    FrameSetCursorArt(frameId, path, {0, 0});
    FileIdToPath(CURSOR_REFUSE_OVERLAY, path);
    FrameSetCursorOverlayFile(frameId, path);
}

// Slot grid layout: rows of three from the top down.
void GridLayout(const uint32_t* items, uint32_t count, const FrameLayoutMsg* msg) {
    if (!count)
        return;
    // The first item's size is used for the whole grid, so slots are expected to be equal in size.
    const FramePoint slot = FrameGetDesiredSize(items[0]);
    // The y axis points up, so filling from the top starts at the client height and subtracts.
    // With 64 by 64 slots in a height of 256, items 0 to 2 sit at y 192 and items 3 to 5 at y 128.
    float x = 0, y = msg->clientHeight;
    for (uint32_t i = 0; i < count; ++i) {
        if (i % 3 == 0)
            x = 0, y -= slot.y;
        FrameSetRect(items[i], {x, y}, slot);
        x += slot.x;
    }
}

// Must agree with GridLayout on three columns and on taking the first item as the model. The width
// is three slots even when fewer exist.
void GridMeasure(const uint32_t* items, uint32_t count, const FrameMeasureMsg* msg) {
    if (!count) {
        *msg->desired = {0, 0};
        return;
    }
    // Adding 2 before the integer division rounds up to whole rows: 7 slots give (7 + 2) / 3 = 3
    // rows, so 192 by 192 for slots of 64.
    const FramePoint slot = FrameMeasure(items[0], {msg->availWidth, msg->availHeight});
    *msg->desired = {3 * slot.x, float((count + 2) / 3) * slot.y};
}

// What one slot remembers between messages. The page is -1 until SLOT_MSG_SET arrives; armed is
// true from a valid press until the drag starts or the button is released, and press is meaningful
// only during that time.
struct Slot {
    int32_t page = -1;
    FramePoint press = {0, 0};
    bool armed = false;
};

} // namespace

uint32_t BookCollectionSlotProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    // The frame's parameter word owns the Slot from creation to destruction. Before creation the
    // word is not yet a usable Slot, so the create case below replaces this pointer.
    auto* slot = reinterpret_cast<Slot*>(hdr->param ? *hdr->param : 0);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        slot = new Slot;
        *hdr->param = reinterpret_cast<uintptr_t>(slot);
        MakeImage(hdr->frameId, SLOT_BACKGROUND, SLOT_ART, {1, 1}, {64, 64});
        FrameSetDepth(FrameGetChild(hdr->frameId, SLOT_BACKGROUND), 0);
        if (const uint32_t icon =
                FrameCreate(hdr->frameId, STYLE, SLOT_ICON, BookPageIconProc, 0, nullptr)) {
            FrameSetDepth(icon, 1);
            // The icon covers the whole slot, so its mouse flags are cleared and the slot itself
            // handles presses and drags.
            FrameSetMouseFlags(icon, 0, 0xFFFFFFFF);
        }
        break;
    case FRAME_MSG_DESTROY:
        delete slot;
        *hdr->param = 0;
        break;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {64, 64};
        return 0;
    case FRAME_MSG_LAYOUT: {
        for (uint32_t code : {SLOT_BACKGROUND, SLOT_ICON})
            if (const uint32_t child = FrameGetChild(hdr->frameId, code))
                FrameSetRect(child, {0, 0}, {64, 64});
        return 0;
    }
    case SLOT_MSG_SET: {
        // The page number is passed as the pointer value, not as an address.
        slot->page = int32_t(reinterpret_cast<uintptr_t>(arg));
        BookPageInfo info;
        BookGetPageInfo(uint32_t(slot->page), &info);
        const uint32_t icon = FrameGetChild(hdr->frameId, SLOT_ICON);
        const BookIconMsg msg = IconOf(info);
        FrameSendMsg(icon, BOOK_ICON_MSG_SET, &msg, nullptr);
        // Absent pages are faded here in addition to the dimming of their texture.
        FrameSetOpacity(icon, info.present ? 1.0f : 0.5f);
        // The old tooltip goes first because an absent page may have no item or no tip class, in
        // which case none is set again.
        FrameClearTooltip(hdr->frameId);
        if (info.present) {
            if (const char16_t* title = BookGetPageTitle(uint32_t(slot->page))) {
                // The size passed along is in bytes and includes the terminator: a title of 5
                // characters gives (5 + 1) * 2 = 12.
                const std::u16string text = title;
                FrameSetTooltip(hdr->frameId, 0, UiTipProc, text.c_str(),
                                uint32_t((text.size() + 1) * sizeof(char16_t)));
            }
        } else if (const FrameProc tip = GmCtlItemImageItemTip(); tip && info.invItem) {
            // A page that is not present shows the tip of the item that belongs to it, so the
            // player can see what is missing.
            const uint32_t record[2] = {info.invItem, 255};
            FrameSetTooltip(hdr->frameId, 0, tip, record, sizeof(record));
        }
        return 1;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
        // A press arms the slot only for button 0 on a held page whose definition marks it
        // removable. Nothing is dragged yet; the mouse has to move first.
        if (mouse->button == 0 && slot->page > 0 && BookIsPageHeld(uint32_t(slot->page))) {
            BookPageInfo info;
            BookGetPageInfo(uint32_t(slot->page), &info);
            if (info.def && (info.def->flags & ITEM_PAGE_REMOVABLE)) {
                slot->press = {mouse->x, mouse->y};
                slot->armed = true;
                FrameBeginMouseCapture(0);
            }
        }
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
        // Whether the page is held is asked again, since the book may have changed between the
        // press and this move.
        if (!slot->armed || slot->page <= 0 || !BookIsPageHeld(uint32_t(slot->page)))
            break;
        const float dx = mouse->x - slot->press.x, dy = mouse->y - slot->press.y;
        // Compares squared distances to avoid a root; the threshold is 3 units. A move of 2 by 2
        // gives 8 and is still a click, 3 by 0 gives 9 and starts the drag.
        if (dx * dx + dy * dy < 9)
            break;
        // Disarmed before the drag starts, so further moves cannot start a second one from the
        // same press.
        slot->armed = false;
        BookPageInfo info;
        BookGetPageInfo(uint32_t(slot->page), &info);
        // The drag image is another page icon, 64 by 64 and held at its centre, filled with the
        // same message as the slot's icon.
        if (const uint32_t drag =
                FrameCreateDragFrame(0, BookPageIconProc, 0, {64, 64}, {32, 32})) {
            const BookIconMsg icon = IconOf(info);
            FrameSendMsg(drag, BOOK_ICON_MSG_SET, &icon, nullptr);
        }
        const BookContext* context = BookGetContext();
        // The receiver gets a zero-based index while slots count from 1, so page 5 is sent as 4.
        // The first word names the book item.
        const uint32_t data[2] = {context->item, uint32_t(slot->page) - 1};
        FrameDragStart(hdr->frameId, 0, 0, DRAG_PAGE, data, sizeof(data));
        break;
    }
    case FRAME_MSG_MOUSE_UP:
        // Ends a press that never moved far enough to become a drag.
        slot->armed = false;
        break;
    case FRAME_MSG_DRAG_END:
        // The drag image was created by the mouse move above and is not owned by the slot, so it
        // has to be removed when the drag ends.
        FrameDestroyDragFrame();
        break;
    case FRAME_MSG_DRAG_FEEDBACK:
        DragCursor(hdr->frameId, static_cast<const FrameDragMsg*>(arg));
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t BookCollectionGridProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        if (const uint32_t list =
                FrameCreate(hdr->frameId, STYLE, GRID_LIST, CtlFrameListProc, 0, nullptr)) {
            // The list holds the slots, but the two functions above decide their arrangement; they
            // must be set before slots are measured or placed.
            CtlFrameListSetLayoutFunc(list, GridLayout);
            CtlFrameListSetMeasureFunc(list, GridMeasure);
        }
        break;
    case FRAME_MSG_MEASURE: {
        const auto* msg = static_cast<const FrameMeasureMsg*>(arg);
        const uint32_t list = FrameGetChild(hdr->frameId, GRID_LIST);
        *msg->desired =
            list ? FrameMeasure(list, {msg->availWidth, msg->availHeight}) : FramePoint{0, 0};
        return 0;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        if (const uint32_t list = FrameGetChild(hdr->frameId, GRID_LIST))
            FramePlaceInMargins(list, FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT,
                                &margins, nullptr);
        return 0;
    }
    case GRID_MSG_REBUILD: {
        const uint32_t list = FrameGetChild(hdr->frameId, GRID_LIST);
        const BookContext* context = BookGetContext();
        // Without a list or an open book the present slots are left as they are.
        if (!list || !context)
            return 1;
        // Slots are recreated instead of updated, so a changed page count needs no special
        // handling. Drag state and tooltips held by the old slots go with them.
        CtlFrameListClear(list);
        // Page 0 gets no slot: a page count of 10 gives slots 1 to 9. The page number doubles as
        // the item's code in the list.
        for (uint32_t p = 1; p < context->pageCount; ++p)
            if (const uint32_t slot =
                    CtlFrameListAddItem(list, STYLE, p, BookCollectionSlotProc, 0))
                FrameSendMsg(slot, SLOT_MSG_SET, reinterpret_cast<const void*>(uintptr_t(p)),
                             nullptr);
        // The number of rows may have changed, so the grid has to be laid out again.
        FrameInvalidateLayout(hdr->frameId);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t BookCollectionProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        // The flag is added with OR to keep what is already set.
        if (const auto* query = static_cast<const FrameBaseQueryMsg*>(arg); query->baseFlags)
            *query->baseFlags |= 0x20;
        return 0;
    case FRAME_MSG_CREATE:
        // No row in the art table is marked for type 2, so this call only releases what an earlier
        // book left behind. The collection's pictures come from MakeImage.
        BookArtInit(COLLECTION_TYPE);
        MakeImage(hdr->frameId, BACKGROUND, BACKGROUND_ART, {1, 0.5f}, {256, 256});
        FrameCreate(hdr->frameId, STYLE, GRID, BookCollectionGridProc, 0, nullptr);
        FrameAddClass(hdr->frameId, UiCtlDlgProc, DIALOG_FLAGS);
        FrameSetMouseFlags(hdr->frameId, MOUSE_DROPS, 0);
        break;
    case FRAME_MSG_CLOSE_QUERY:
        // The view does not close itself: it answers 1 and leaves the closing to the owner that
        // gets the notification.
        if (out)
            *static_cast<uint32_t*>(out) = 1;
        FrameNotify(hdr->frameId, BOOK_NOTIFY_CLOSE, 0, 0);
        return 1;
    case FRAME_MSG_DROP: {
        const auto* drag = static_cast<const FrameDragMsg*>(arg);
        if (drag->value == DRAG_ITEM && drag->data) {
            const int32_t page = BookGetItemPage(*static_cast<const uint32_t*>(drag->data));
            // The value -1 means the item is no page of this book. Otherwise the owner is asked to
            // insert the page; the grid changes only when a later message rebuilds it.
            if (page != -1)
                FrameNotify(hdr->frameId, BOOK_NOTIFY_INSERT, uintptr_t(page), 0);
        }
        return 0;
    }
    case FRAME_MSG_DRAG_QUERY: {
        const auto* drag = static_cast<const FrameDragMsg*>(arg);
        // The answer is written through accept, which holds an address in this message. Other
        // drags, and pages already held, get 0.
        if (drag->accept)
            *reinterpret_cast<uint32_t*>(drag->accept) = IsMissingPageItem(drag) ? DROP_ACCEPT : 0;
        return 0;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        if (const uint32_t background = FrameGetChild(hdr->frameId, BACKGROUND))
            FramePlaceInMargins(background, FRAME_MARGINS_FULL_WIDTH | FRAME_MARGINS_FULL_HEIGHT,
                                &margins, nullptr);
        // The rectangle is passed as a changeable pointer above, so it is set afresh before the
        // grid is placed.
        margins = {0, 0, msg->clientWidth, msg->clientHeight};
        if (const uint32_t grid = FrameGetChild(hdr->frameId, GRID))
            FramePlaceInMargins(grid, FRAME_MARGINS_CENTRE, &margins, nullptr);
        return 0;
    }
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {256, 256};
        return 0;
    case BOOK_VIEW_MSG_OPEN:
        // Only opening sets the title; a refresh or reload enters below and just rebuilds the
        // grid.
        if (const char16_t* name = BookGetName())
            FrameSetTitle(hdr->frameId, name);
        [[fallthrough]];
    case BOOK_VIEW_MSG_REFRESH:
    case BOOK_VIEW_MSG_RELOAD:
        if (const uint32_t grid = FrameGetChild(hdr->frameId, GRID)) {
            BookEnable(grid, 1);
            FrameSendMsg(grid, GRID_MSG_REBUILD, nullptr, nullptr);
        }
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t BookLetterPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // This descriptor lives on the stack and is passed by address, so it is valid only while
        // FrameCreate runs.
        const CtlViewPageDesc page = {0, BookMarkupProc, 0};
        FrameCreate(hdr->frameId, 0x20100, LETTER_VIEW, BookViewProc,
                    reinterpret_cast<uintptr_t>(&page), nullptr);
        break;
    }
    case FRAME_MSG_PAINT:
        BookArtPaint(hdr->frameId, LETTER_ART, static_cast<const FramePaintMsg*>(arg)->client,
                     {400.0f / 512, 500.0f / 512});
        return 0;
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        // On a sheet of 400 by 500 this leaves a text area of 340 by 340.
        FrameRectF margins = {30, 80, msg->clientWidth - 30, msg->clientHeight - 80};
        if (const uint32_t view = FrameGetChild(hdr->frameId, LETTER_VIEW))
            FramePlaceInMargins(view, FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH, &margins,
                                nullptr);
        return 0;
    }
    case BOOK_PAGE_MSG_SHOW: {
        const uint32_t view = FrameGetChild(hdr->frameId, LETTER_VIEW);
        const BookContext* context = BookGetContext();
        const uint32_t page = uint32_t(reinterpret_cast<uintptr_t>(arg));
        // Starts zeroed so that a closed book or a page number past the end leaves the body null,
        // which hides the view below.
        BookPageInfo info = {};
        if (context && page < context->pageCount)
            BookGetPageInfo(page, &info);
        BookShow(view, info.body ? 1 : 0);
        // Without a body the old text stays in the view, which is hidden at that point.
        if (info.body)
            CtlTextMlSetText(CtlViewGetPage(view), info.body);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t BookLetterProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        BookArtInit(LETTER_TYPE);
        // The style bit 0x800000 makes BookCloseButtonProc draw the close strip instead of the
        // contents strip.
        if (const uint32_t close =
                FrameCreate(hdr->frameId, 0x800000, LETTER_CLOSE, BookCloseButtonProc, 0, nullptr))
            FrameSetDepth(close, 0);
        if (const uint32_t page =
                FrameCreate(hdr->frameId, 0, LETTER_PAGE, BookLetterPageProc, 0, nullptr))
            FrameSetDepth(page, 1);
        break;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {400, 500};
        return 0;
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        // The position is fixed and fits the measured sheet only. The button spans x 391 to 455,
        // so most of it lies beyond the sheet's right edge at 400.
        if (const uint32_t close = FrameGetChild(hdr->frameId, LETTER_CLOSE))
            FrameSetRect(close, {391, 450}, {64, 36});
        if (const uint32_t page = FrameGetChild(hdr->frameId, LETTER_PAGE))
            FrameSetRect(page, {0, 0}, {msg->clientWidth, msg->clientHeight});
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
        // Both the child and the kind of notification are checked, so other messages from children
        // are swallowed without effect.
        if (msg->childCode == LETTER_CLOSE && msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameNotify(hdr->frameId, BOOK_NOTIFY_CLOSE, 0, 0);
        return 0;
    }
    case BOOK_VIEW_MSG_OPEN:
    case BOOK_VIEW_MSG_REFRESH:
        // Page 1 is passed as the pointer value, which the sheet turns back into a number. Opening
        // and refreshing are the same step, since the sheet reads the body anew each time.
        if (const uint32_t page = FrameGetChild(hdr->frameId, LETTER_PAGE))
            FrameSendMsg(page, BOOK_PAGE_MSG_SHOW, reinterpret_cast<const void*>(uintptr_t(1)),
                         nullptr);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
