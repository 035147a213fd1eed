// Book type 1: a 3-D model of the book with a panel sliding out to its right. While the book
// holds no page the panel lists its pages (narrowed to the page item dropped on the book) with
// a page token; once a page is in, it shows that page with a button to take it out. Putting a
// page in or taking it out plays the model's animation and slides the panel shut and open.
#include <algorithm>
#include <bit>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/book/bookapi.h"
#include "hv/ui/game/book/bookconst.h"
#include "hv/ui/game/book/bookdisplay.h"
#include "hv/ui/game/book/bookint.h"
#include "hv/ui/game/controls/gmctlitemimage.h"

namespace {

// This is the height reported on FRAME_MSG_MEASURE, and Geometry falls back to it when the frame
// has no desired height yet.
constexpr float DISPLAY_HEIGHT = 490;
constexpr uint32_t MODEL_FILE = 329762;
constexpr uint32_t MODEL_SEQUENCE = 0x30502BC2;
constexpr uint32_t MODEL_PLAY_FLAGS = 4;
constexpr uint32_t PANEL_ART = 1;
constexpr uint32_t TOKEN_ART = 2;
constexpr uint32_t TEXT_CONTENTS_HELP = 77603;
constexpr uint32_t TEXT_DROP_HINT = 72194;

// Window children.
constexpr uint32_t CLOSE = 0;
// Child codes are unique only within one parent: 1 is the model here, the divider on the page, and
// the divider again in the contents. Pass the matching parent to FrameGetChild, and in
// notifications read childCode before trusting the notification id.
constexpr uint32_t MODEL = 1;
constexpr uint32_t CONTENTS = 2;
constexpr uint32_t PAGE = 3;
constexpr uint32_t PANEL = 4;
// Display page children.
constexpr uint32_t DP_TAKE_OUT = 0;
constexpr uint32_t DP_DIVIDER = 1;
constexpr uint32_t DP_BODY = 2;
constexpr uint32_t DP_TITLE = 4;
// Display contents children.
constexpr uint32_t DC_TEXT = 0;
constexpr uint32_t DC_DIVIDER = 1;
constexpr uint32_t DC_TOKEN = 2;
constexpr uint32_t DC_LIST = 3;
constexpr uint32_t DC_HEADING = 4;
constexpr uint32_t DC_HELP = 5;
// Token.
constexpr uint32_t TOKEN_ICON = 0;

// Messages between the display book's parts.
constexpr uint32_t DISPLAY_PAGE_MSG_ENABLE = 73;
constexpr uint32_t NOTIFY_FILTER = 9; // reply wanted: the item the contents are narrowed to
// The contents send this up after their token has been dropped on something that accepted it, so
// that the display can let go of its filter item.
constexpr uint32_t NOTIFY_DROPPED = 10;
constexpr uint32_t TOKEN_NOTIFY_DROPPED = 6;
// Entries in the contents list also send ids 6 and 7, with a page number. Only the child code
// tells those apart from the token's two messages.
constexpr uint32_t TOKEN_NOTIFY_FILTER = 7;

// Asks the parent which item the contents are narrowed to, with a local variable as the reply
// slot, so the answer has to be written before FrameNotify returns. A token's question climbs
// through the contents to Display::Notify, which answers with dragItem. The result is -1 for no
// item, a positive item id, or 0, which is also what comes back when nobody answers.
int32_t AskFilter(uint32_t frameId, uint32_t notifyId) {
    int32_t reply = 0;
    FrameNotify(frameId, notifyId, 0, reinterpret_cast<uintptr_t>(&reply));
    return reply;
}

// Null text hides the frame instead of blanking it. The page's layout skips hidden children, so a
// missing title takes up no room.
void DisplaySetText(uint32_t frameId, const char16_t* coded) {
    BookShow(frameId, coded != nullptr);
    if (frameId && coded)
        CtlTextSetText(frameId, coded);
}

// Works like DisplaySetText for scrolling text: visibility belongs to the view, while the text
// goes to the page inside it.
void SetView(uint32_t view, const char16_t* body) {
    BookShow(view, body != nullptr);
    if (view && body)
        CtlTextMlSetText(CtlViewGetPage(view), body);
}

// During drag feedback, accept is read as a plain verdict, zero meaning refusal. In
// FRAME_MSG_DRAG_QUERY the same field carries the address to which the answer is written, so the
// two uses must not be mixed.
void Cursor(uint32_t frameId, const FrameDragMsg* drag) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(drag->accept ? CURSOR_ACCEPT : CURSOR_REFUSE, path);
    FrameSetCursorArt(frameId, path, {0, 0});
    // A refusal needs two pieces of art, the cursor itself and an overlay, so path is reused once
    // the first has been handed over.
    if (!drag->accept) {
        FileIdToPath(CURSOR_REFUSE_OVERLAY, path);
        FrameSetCursorOverlayFile(frameId, path);
    }
}

// Remembers a press on the page token until it becomes a drag or the button is released. armed is
// true only between those two points, and press means nothing while it is false.
struct Token {
    FramePoint press = {0, 0};
    bool armed = false;
};

// State and behaviour of the book window. Choosing a page or taking it out calls Reset, which
// starts the model's animation and lets the spring fall towards 0, shutting the panel. The hidden
// holder is filled meanwhile, and Tick swaps the holders and sends the spring back towards 1 once
// the panel is nearly shut and the book context agrees with selPage. Geometry turns the spring
// position into rectangles on each tick that has a context.
class Display {
public:
    uint32_t frameId = 0;
    // selPage is the page on show, or 0 for the contents. dragItem is the contents filter: -1
    // lists nothing, a positive item id lists the pages of that item's kind, and 0 lists every
    // page in the range. switched is 0 from Reset until Tick has swapped the holders.
    BookDisplayState s;

    void Create() {
        // The art set has to be initialised before BookArtIsBuilt and BookArtGetMaterial are asked
        // for pieces of it further down.
        BookArtInit(DISPLAY_TYPE);
        if (const uint32_t model =
                FrameCreate(frameId, FRAME_STYLE_CLIP | FRAME_STYLE_PARENT_LAYOUT, MODEL,
                            Ctl3dModelProc, 0, nullptr)) {
            FrameSetDepth(model, 3);
            const float eye[3] = {0, 39.5f, 0};
            Ctl3dModelSetEye(model, eye);
            const float direction[3] = {1, -1, -1};
            const uint8_t white[3] = {255, 255, 255};
            Ctl3dModelSetLight(model, direction, white, 0.75f, white, 0.1f);
            char16_t path[FILE_ID_PATH_CHARS];
            FileIdToPath(MODEL_FILE, path);
            Ctl3dModelSetModel(model, path);
        }
        if (const uint32_t panel = FrameCreate(frameId, 0, PANEL, CtlImageProc, 0, nullptr)) {
            FrameSetDepth(panel, 1);
            if (BookArtIsBuilt(PANEL_ART)) {
                HandleRec* material = BookArtGetMaterial(PANEL_ART);
                // region is in fractions of the art while size is in units: the whole width and
                // 450/512, about 0.88, of the height, which leaves out the strip below the 450
                // used rows.
                const FramePoint size = {128, 450}, region = {1, 450.0f / 512}, origin = {0, 0};
                CtlImageSetImage(panel, material, &size, &region, &origin);
                // The handle obtained from BookArtGetMaterial belongs to this block and is
                // released here, after the image control has been given it.
                HandleCloseIfOpen(material);
            }
        }
        if (const uint32_t close =
                FrameCreate(frameId, 0x800000, CLOSE, BookCloseButtonProc, 0, nullptr))
            FrameSetDepth(close, 2);
        // Both holders are created hidden and share a depth, since Open and Tick show one and hide
        // the other. BookDisplayProc has to be told to open before either can be seen.
        MakeHolder(CONTENTS, BookDisplayTocProc);
        MakeHolder(PAGE, BookDisplayPageProc);
        // Tick depends on this registration: without it the spring would not move and neither the
        // panel nor the holders would get a rectangle. The next registration lets the window
        // forget a filter item that has been unplaced.
        FrameRegisterMsg(frameId, FRAME_MSG_TICK);
        FrameRegisterMsg(frameId, ITEM_EVENT_UNPLACED);
        FrameSetMouseFlags(frameId, MOUSE_DROPS, 0);
        FrameFade(frameId, 0, 1, 0.5f, 0);
    }
    // Wraps a page procedure in a holder frame. The holder is what gets shown, hidden, sized and
    // messaged by the other methods, while proc supplies the content inside it.
    void MakeHolder(uint32_t code, FrameProc proc) {
        const uint32_t holder =
            FrameCreate(frameId, FRAME_STYLE_HIDDEN, code, BookPageHolderProc, 0, nullptr);
        if (!holder)
            return;
        FrameSetDepth(holder, 0);
        const BookHolderDesc desc = {0, proc, 0};
        FrameSendMsg(holder, BOOK_HOLDER_MSG_SET, &desc, nullptr);
    }

    // Picks the starting view. A held page wins over the contents, and the holders are switched at
    // once, without the slide that Reset and Tick perform.
    void Open() {
        const BookContext* context = BookGetContext();
        bool wanted = false;
        if (context && context->pageMask) {
            // Takes the highest set bit as a page number counted from 1. A mask of binary 101 has
            // 29 leading zeros, so 32 - 29 gives page 3. The mask must not be zero here, because 0
            // would mean the contents.
            s.selPage = 32 - uint32_t(std::countl_zero(context->pageMask));
            wanted = true;
        }
        // Refresh runs before the holders are shown so that the visible one already has its
        // content. It may also lower selPage if the context has fewer pages.
        Refresh();
        BookShow(FrameGetChild(frameId, PAGE), wanted);
        BookShow(FrameGetChild(frameId, CONTENTS), !wanted);
    }
    // Refills whichever holder matches the context but does not change which one is visible; that
    // is left to Open and Tick. With an empty mask selPage returns to 0, which also satisfies the
    // agreement test in Tick, so a shut panel can reopen on the contents.
    void Refresh() {
        const BookContext* context = BookGetContext();
        if (context && context->pageMask) {
            // The server may make the open item a shorter book: a page it lacks gives way to
            // the last page held, as at opening, so taking out never names a page past its end.
            if (s.selPage >= context->pageCount)
                s.selPage = 32 - uint32_t(std::countl_zero(context->pageMask));
            ShowPage(s.selPage);
        } else {
            s.selPage = 0;
            ContentsRefresh();
        }
    }
    void ContentsRefresh() {
        // First page, last page and side, in the order BookDisplayTocProc reads them. Both page
        // bounds are inclusive, so pages 1 to 9 are offered, cut down to those the book has.
        const uint32_t range[3] = {1, 9, 1};
        if (const uint32_t contents = FrameGetChild(frameId, CONTENTS))
            FrameSendMsg(contents, BOOK_PAGE_MSG_SHOW, range, nullptr);
    }
    void ShowPage(uint32_t page) {
        // The page number travels in the pointer argument itself, not behind it, and
        // BookDisplayPageProc casts it back the same way.
        if (const uint32_t holder = FrameGetChild(frameId, PAGE))
            FrameSendMsg(holder, BOOK_PAGE_MSG_SHOW, reinterpret_cast<const void*>(uintptr_t(page)),
                         nullptr);
    }
    // Starts the closing half of a page change. Callers follow it with the request and the new
    // selPage, and Tick does the rest. The take-out button and the contents are disabled so that a
    // second choice can't be made while the first is under way; Tick enables both again when it
    // swaps the holders.
    void Reset() {
        Ctl3dModelPlaySequence(FrameGetChild(frameId, MODEL), MODEL_SEQUENCE, MODEL_PLAY_FLAGS);
        ++s.animations;
        s.spring.target = 0;
        s.switched = 0;
        if (const uint32_t holder = FrameGetChild(frameId, PAGE))
            FrameSendMsg(holder, DISPLAY_PAGE_MSG_ENABLE, nullptr, nullptr);
        BookEnable(FrameGetChild(frameId, CONTENTS), false);
    }
    // Sorts messages by sender first, because ids overlap: 9 from the contents asks for the
    // filter, while 9 from the page is a click on the take-out button.
    void Notify(const FrameNotifyMsg* msg) {
        const uint32_t v = uint32_t(msg->param1);
        if (msg->childCode == CONTENTS) {
            // Both ids come from a list entry and carry its page number in param1. The page holder
            // is filled right away although it is still hidden, so its content is ready when Tick
            // shows it.
            if (msg->notifyId == 6 || msg->notifyId == 7) {
                Reset();
                FrameNotify(frameId, BOOK_NOTIFY_INSERT, v, 0);
                s.selPage = v;
                ShowPage(v);
            } else if (msg->notifyId == NOTIFY_FILTER && msg->param2) {
                *reinterpret_cast<int32_t*>(msg->param2) = s.dragItem;
            } else if (msg->notifyId == NOTIFY_DROPPED) {
                s.dragItem = -1;
            }
        } else if (msg->childCode == PAGE && msg->notifyId == 9) {
            Reset();
            // The removal names the page through selPage, so it has to go out before selPage is
            // cleared below. Clearing dragItem as well makes the contents come back with an empty
            // list and the drop hint.
            FrameNotify(frameId, BOOK_NOTIFY_REMOVE, s.selPage, 0);
            s.dragItem = -1;
            s.selPage = 0;
            ContentsRefresh();
        } else if (msg->childCode == CLOSE && msg->notifyId == CTL_BTN_NOTIFY_CLICK) {
            FrameNotify(frameId, BOOK_NOTIFY_CLOSE, 0, 0);
        }
    }
    // Narrows the contents to the dropped item. An item with no page (-1) is ignored, and so is
    // the item already in use, which spares a rebuild when the token is dropped back on its own
    // book.
    void Drop(const FrameDragMsg* drag) {
        if (drag->value != DRAG_ITEM || !drag->data)
            return;
        // The payload of a DRAG_ITEM drag is a single 32-bit item id, the same form in which
        // BookPageTokenProc starts its drags.
        const uint32_t item = *static_cast<const uint32_t*>(drag->data);
        if (BookGetItemPage(item) != -1 && int32_t(item) != s.dragItem) {
            s.dragItem = int32_t(item);
            ContentsRefresh();
        }
    }
    // Decides whether the dragged item may be dropped here: it must be an item drag with data, the
    // book must hold no page, and the item must map to a page above 0 that isn't held yet.
    // Anything else answers 0, a refusal.
    uint32_t DropAnswer(const FrameDragMsg* drag) const {
        const BookContext* context = BookGetContext();
        if (drag->value != DRAG_ITEM || !drag->data || !context || context->pageMask)
            return 0;
        const int32_t page = BookGetItemPage(*static_cast<const uint32_t*>(drag->data));
        return page > 0 && !BookIsPageHeld(uint32_t(page)) ? DROP_ACCEPT : 0;
    }
    void Tick(float dt) {
        const BookContext* context = BookGetContext();
        if (!context)
            return;
        BookSpringStep(&s.spring, 1.0f, dt, false);
        // True when the local choice and the context agree on whether a page is in. After page 3
        // is chosen selPage is 3 while the mask may still be 0, so the panel stays shut until the
        // mask changes. This keeps the panel from reopening on the old view.
        const bool wanted = (s.selPage != 0) == (context->pageMask != 0);
        // The swap waits for a nearly shut panel so that the change of content isn't seen.
        // switched makes it happen once for each Reset; otherwise it would fire again whenever the
        // spring was low.
        if (!s.switched && s.spring.pos < 0.1f && wanted) {
            s.spring.target = 1;
            // Lifting the position to 0.1 starts the opening from a fixed point, however far below
            // it the spring had fallen.
            s.spring.pos = 0.1f;
            s.switched = 1;
            BookShow(FrameGetChild(frameId, CONTENTS), context->pageMask == 0);
            BookShow(FrameGetChild(frameId, PAGE), context->pageMask != 0);
            if (const uint32_t holder = FrameGetChild(frameId, PAGE))
                FrameSendMsg(holder, DISPLAY_PAGE_MSG_ENABLE,
                             reinterpret_cast<const void*>(uintptr_t(1)), nullptr);
            BookEnable(FrameGetChild(frameId, CONTENTS), true);
        }
        Geometry();
    }
    // Lays out the sliding parts from the spring position in two stages. From 0 to 0.75 the holder
    // grows to its full width; from 0.75 to 1 the panel art widens and pushes the holder to the
    // right. Closing runs through the same stages backwards.
    void Geometry() {
        const FramePoint size = FrameGetDesiredSize(frameId);
        const float w = size.x > 0 ? size.x : WIDTH, h = size.y > 0 ? size.y : DISPLAY_HEIGHT;
        const float pos = s.spring.pos;
        // Maps the last quarter of the travel to 0..1: position 0.75 gives 0, 0.875 gives 0.5 and
        // 1 gives 1. Lower positions would come out negative and are held at 0.
        const float k = std::max((pos - 0.75f) * 4, 0.0f);
        const uint32_t panel = FrameGetChild(frameId, PANEL);
        float artWidth = 0;
        // Below a tenth of its width, that is below position 0.775, the art is hidden and artWidth
        // stays 0, so the holder starts directly at a quarter of the window.
        if (k >= 0.1f) {
            artWidth = w / 4 * k;
            BookShow(panel, true);
            FrameSetRect(panel, {w / 4, 20}, {artWidth, h - 40});
            FrameSetOffset(panel, {-w / 4 * (1 - pos), 0});
        } else {
            BookShow(panel, false);
        }
        // Maps the first three quarters to 0..1, so position 0.375 gives 0.5. Past 0.75 the holder
        // keeps its full width.
        const float u = pos > 0.75f ? 1 : pos * 4 / 3;
        s.holderWidth = u * 3 * w / 4;
        // The half unit of overlap keeps a seam from showing between the panel art and the holder.
        s.holderX = w / 4 + artWidth - 0.5f;
        for (uint32_t code : {CONTENTS, PAGE}) {
            const uint32_t holder = FrameGetChild(frameId, code);
            if (!holder || !FrameIsShown(holder))
                continue;
            FrameSetRect(holder, {s.holderX, 20}, {s.holderWidth, h - 40});
            // Width and leftward offset add up to three quarters of w: with w at 800 and u at 0.5
            // the holder is 300 wide and offset by -300. The offset reaches 0 when the holder is
            // fully open.
            FrameSetOffset(holder, {-(1 - u) * 3 * w / 4, 0});
        }
        // The close button follows the holder's right edge, so it has to be placed after holderX
        // and holderWidth have been worked out.
        if (const uint32_t close = FrameGetChild(frameId, CLOSE))
            FrameSetRect(close, {s.holderX + s.holderWidth - 139, 400}, {64, 36});
    }
};

Display* DisplayOf(const FrameMsgHdr* hdr) {
    return reinterpret_cast<Display*>(hdr->param ? *hdr->param : 0);
}

} // namespace

// Window procedure of the book. It owns the Display kept in the frame's parameter slot and passes
// messages on to it. The slot is empty before creation and after destruction, which is why the
// handlers test display first.
uint32_t BookDisplayProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    Display* display = DisplayOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The object is stored in the slot before Create runs, because Create makes child frames
        // and sends messages, and a notification arriving during that time must find it.
        display = new Display;
        display->frameId = hdr->frameId;
        *hdr->param = reinterpret_cast<uintptr_t>(display);
        display->Create();
        break;
    case FRAME_MSG_DESTROY:
        delete display;
        *hdr->param = 0;
        break;
    case FRAME_MSG_DROP:
        if (display)
            display->Drop(static_cast<const FrameDragMsg*>(arg));
        return 0;
    case FRAME_MSG_DRAG_QUERY: {
        const auto* drag = static_cast<const FrameDragMsg*>(arg);
        // In a query, accept holds the address of a 32-bit answer, and zero means there is nowhere
        // to write one.
        if (display && drag->accept)
            *reinterpret_cast<uint32_t*>(drag->accept) = display->DropAnswer(drag);
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY:
        if (display)
            display->Notify(static_cast<const FrameNotifyMsg*>(arg));
        return 0;
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        // Only the model is placed here, in the left half of the client area: a width of 800 gives
        // it 400. The panel, holders and close button move with the spring and are placed by
        // Geometry.
        if (const uint32_t model = FrameGetChild(hdr->frameId, MODEL)) {
            FrameMarginsParams params = {};
            params.inputMask = 1;
            params.inputWidth = msg->clientWidth / 2;
            FramePlaceInMargins(
                model, FRAME_MARGINS_LEFT | FRAME_MARGINS_FULL_HEIGHT | FRAME_MARGINS_TAKE_WIDTH,
                &margins, &params);
        }
        return 0;
    }
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {WIDTH, DISPLAY_HEIGHT};
        return 0;
    case FRAME_MSG_TICK:
        if (display)
            display->Tick(static_cast<const FrameTickMsg*>(arg)->raw);
        break;
    case BOOK_VIEW_MSG_OPEN:
        if (display)
            display->Open();
        return 1;
    case BOOK_VIEW_MSG_REFRESH:
        if (display)
            display->Refresh();
        return 1;
    // The second word of the event is the item id. If it is the filter item, the filter is dropped
    // and the list rebuilt, so the contents don't stay narrowed to an item that is no longer
    // there.
    case ITEM_EVENT_UNPLACED:
        if (display && arg &&
            int32_t(static_cast<const uint32_t*>(arg)[1]) == display->s.dragItem) {
            display->s.dragItem = -1;
            display->ContentsRefresh();
        }
        return 1;
    case BOOK_VIEW_MSG_RELOAD:
        if (display)
            display->ContentsRefresh();
        return 1;
    case BOOK_DISPLAY_MSG_STATE:
        // Hands out a copy, so the caller can't change the window's state through it.
        if (display && out)
            *static_cast<BookDisplayState*>(out) = display->s;
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// Shows one page as title, divider, scrolling body and take-out button on the paper background of
// BookPaperProc. It keeps no state: the page number arrives with BOOK_PAGE_MSG_SHOW, and a click
// goes up as notification 9, leaving the removal to Display.
uint32_t BookDisplayPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t self = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = BookPaperProc;
        return 0;
    case FRAME_MSG_CREATE: {
        // The base procedure handles creation first, so the paper exists before children are
        // added. The case then returns instead of breaking, which would run the base creation a
        // second time.
        FrameDefProc(hdr, arg, out);
        const CtlViewPageDesc page = {0, BookMarkupProc, 0};
        FrameCreate(self, 0, DP_BODY, BookViewProc, reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameCreate(self, 0, DP_TITLE, BookTextTitleProc, 0, nullptr);
        FrameCreate(self, 0x1100, DP_DIVIDER, UiCtlSeparatorProc, 0, nullptr);
        FrameCreate(self, 0x20100, DP_TAKE_OUT, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_TAKE_OUT)), nullptr);
        FrameSendMsg(self, BOOK_PAGE_MSG_SIDE, reinterpret_cast<const void*>(uintptr_t(1)),
                     nullptr);
        return 0;
    }
    case BOOK_PAGE_MSG_SHOW: {
        const uint32_t page = uint32_t(reinterpret_cast<uintptr_t>(arg));
        const BookContext* context = BookGetContext();
        BookPageInfo info = {};
        // Valid pages run from 1 to pageCount - 1, so a count of 5 allows 1 to 4. For anything
        // else info stays zeroed and its null body hides the view, just as the null title below
        // hides the title.
        if (context && page > 0 && page < context->pageCount)
            BookGetPageInfo(page, &info);
        SetView(FrameGetChild(self, DP_BODY), info.body);
        DisplaySetText(FrameGetChild(self, DP_TITLE),
                       page > 0 && page < (context ? context->pageCount : 0)
                           ? BookGetPageTitle(page)
                           : nullptr);
        // Showing or hiding the title and body changes what the layout has to place, so it must
        // run again.
        FrameInvalidateLayout(self);
        return 1;
    }
    case DISPLAY_PAGE_MSG_ENABLE:
        BookEnable(FrameGetChild(self, DP_TAKE_OUT), arg != nullptr);
        return 1;
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        // Placement order matters, since each child takes its strip out of the shared margins.
        // Title and divider come off the top and the button off the bottom, and the body, placed
        // last, fills what is left.
        for (uint32_t code : {DP_TITLE, DP_DIVIDER})
            if (const uint32_t child = FrameGetChild(self, code); child && FrameIsShown(child))
                FramePlaceInMargins(child,
                                    FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH |
                                        FRAME_MARGINS_TAKE_HEIGHT,
                                    &margins, nullptr);
        FrameMarginsInset(FrameGetFontHeight(self), FRAME_MARGINS_UPPER, &margins);
        if (const uint32_t button = FrameGetChild(self, DP_TAKE_OUT))
            FramePlaceInMargins(
                button, FRAME_MARGINS_LOWER | FRAME_MARGINS_CENTRE | FRAME_MARGINS_TAKE_HEIGHT,
                &margins, nullptr);
        if (const uint32_t body = FrameGetChild(self, DP_BODY); body && FrameIsShown(body))
            FramePlaceInMargins(body, FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH, &margins,
                                nullptr);
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
        if (msg->childCode == DP_TAKE_OUT && msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameNotify(self, 9, 0, 0);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// Shows the contents: heading, page token, a text and the list of pages that pass the filter. It
// holds no filter of its own but asks Display each time, and relays messages between the token,
// the list entries and Display.
uint32_t BookDisplayTocProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t self = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = BookPaperProc;
        return 0;
    case FRAME_MSG_CREATE: {
        FrameDefProc(hdr, arg, out);
        if (const uint32_t heading = FrameCreate(self, 0, DC_HEADING, BookTextHeadProc, 0, nullptr))
            CtlTextSetText(heading, TextEncode(BOOK_TEXT_CONTENTS));
        FrameCreate(self, 0x1100, DC_DIVIDER, UiCtlSeparatorProc, 0, nullptr);
        if (const uint32_t help =
                FrameCreate(self, FRAME_STYLE_PARENT_LAYOUT, DC_HELP, BookMarkupProc, 0, nullptr))
            CtlTextMlSetText(help, TextEncode(TEXT_CONTENTS_HELP));
        // The drop hint is only the starting text; BOOK_PAGE_MSG_SHOW replaces it with the first
        // page's extra text once a filter is set and the book has that page.
        if (const uint32_t text = FrameCreate(self, 0, DC_TEXT, BookMarkupProc, 0, nullptr))
            CtlTextMlSetText(text, TextEncode(TEXT_DROP_HINT));
        FrameCreate(self, 0, DC_TOKEN, BookPageTokenProc, 0, nullptr);
        const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
        const uint32_t view = FrameCreate(self, 0x20100, DC_LIST, BookViewProc,
                                          reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameSetMouseFlags(view, 0, 0xFFFFFFFF);
        FrameSetMouseFlags(CtlViewGetPage(view), 0, 0xFFFFFFFF);
        return 0;
    }
    // Rebuilds the list from scratch for a range of pages. The lower bound must be at least 1,
    // since page a is looked up at pageStart[a - 1].
    case BOOK_PAGE_MSG_SHOW: {
        const auto* range = static_cast<const uint32_t*>(arg);
        const uint32_t min = range[0], max = range[1], side = range[2];
        ASSERTMSG(min < max, "tocDef.pageRange.min < tocDef.pageRange.max");
        const BookContext* context = BookGetContext();
        const uint32_t list = CtlViewGetPage(FrameGetChild(self, DC_LIST));
        CtlFrameListClear(list);
        const int32_t filter = AskFilter(self, NOTIFY_FILTER);
        uint32_t filterKind = 0;
        // A filter of 0 or -1 is never looked up. An item whose definition can't be found leaves
        // this false, so nothing is listed rather than everything.
        const bool filterKnown =
            filter > 0 && ItemCliGetItemDef(uint32_t(filter), &filterKind) != 0;
        const uint32_t count = context ? context->pageCount : 0;
        // Clamping both ends to the page count covers short and absent books: with range 1 to 9
        // and a count of 5 the loop visits 1 to 4, and with a count of 0 it doesn't run.
        for (uint32_t a = std::min(min, count); a < std::min(max + 1, count); ++a) {
            const int32_t kind = context->pageStart[a - 1].itemKind;
            // The check for a negative kind comes before the unsigned cast, which would otherwise
            // turn -1 into a very large kind number.
            const bool listed =
                filter == 0 || (filterKnown && kind >= 0 && uint32_t(kind) == filterKind);
            if (!listed)
                continue;
            uint32_t item = CtlFrameListGetItemFrameId(list, a);
            if (!item)
                item = CtlFrameListAddItem(list, 0, a, BookTocEntryProc, 0);
            FrameSendMsg(item, BOOK_ENTRY_MSG_SET, reinterpret_cast<const void*>(uintptr_t(a)),
                         nullptr);
        }
        // The token stands for the first page of the range and is left alone when the book lacks
        // that page, because its handler asserts that the page has a definition with a file.
        if (min < count)
            FrameSendMsg(FrameGetChild(self, DC_TOKEN), BOOK_PAGE_MSG_SHOW,
                         reinterpret_cast<const void*>(uintptr_t(min)), nullptr);
        const uint32_t text = FrameGetChild(self, DC_TEXT);
        if (filter == -1 || min >= count) {
            CtlTextMlSetText(text, TextEncode(TEXT_DROP_HINT));
            BookShow(FrameGetChild(self, DC_HELP), false);
        } else {
            BookPageInfo info;
            BookGetPageInfo(min, &info);
            if (info.extra)
                CtlTextMlSetText(text, info.extra);
            BookShow(FrameGetChild(self, DC_HELP), true);
        }
        FrameSendMsg(self, BOOK_PAGE_MSG_SIDE, reinterpret_cast<const void*>(uintptr_t(side)),
                     nullptr);
        // Without a name the heading keeps the general contents title it was given at creation.
        if (const char16_t* name = BookGetName())
            CtlTextSetText(FrameGetChild(self, DC_HEADING), name);
        FrameInvalidateLayout(self);
        return 1;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
        if (msg->childCode == DC_TOKEN && msg->notifyId == TOKEN_NOTIFY_FILTER) {
            // Relays the token's question one level up and copies the answer into the token's own
            // reply slot.
            const int32_t reply = AskFilter(self, NOTIFY_FILTER);
            if (msg->param2)
                *reinterpret_cast<int32_t*>(msg->param2) = reply;
        } else if (msg->childCode == DC_TOKEN && msg->notifyId == TOKEN_NOTIFY_DROPPED) {
            FrameNotify(self, NOTIFY_DROPPED, 0, 0);
        } else if (msg->childCode == DC_LIST || msg->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
            // The list wraps an entry's message: param1 points to the entry's own notification.
            // That is unwrapped here, and its id and page number go up unchanged for
            // Display::Notify to act on.
            const auto* item = reinterpret_cast<const FrameNotifyMsg*>(msg->param1);
            if (item && (item->notifyId == 6 || item->notifyId == 7))
                FrameNotify(self, item->notifyId, item->param1, 0);
        }
        return 0;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        const float half = FrameGetFontHeight(self) / 2;
        FramePlaceInMargins(FrameGetChild(self, DC_HEADING),
                            FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH |
                                FRAME_MARGINS_TAKE_HEIGHT,
                            &margins, nullptr);
        FramePlaceInMargins(FrameGetChild(self, DC_DIVIDER),
                            FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH |
                                FRAME_MARGINS_TAKE_HEIGHT,
                            &margins, nullptr);
        // From here down the gaps are half a line of text. Heading and divider are already placed,
        // so they touch without a gap.
        FrameMarginsInset(half, FRAME_MARGINS_UPPER, &margins);
        FramePlaceInMargins(FrameGetChild(self, DC_TOKEN),
                            FRAME_MARGINS_CENTRE | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT,
                            &margins, nullptr);
        FrameMarginsInset(half, FRAME_MARGINS_UPPER, &margins);
        // The side and bottom insets come after heading, divider and token, so those use the full
        // width while the text, help and list below are indented.
        FrameMarginsInset(32, FRAME_MARGINS_LOWER, &margins);
        FrameMarginsInset(20, FRAME_MARGINS_LEFT, &margins);
        FrameMarginsInset(10, FRAME_MARGINS_RIGHT, &margins);
        FramePlaceInMargins(FrameGetChild(self, DC_TEXT),
                            FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH |
                                FRAME_MARGINS_TAKE_HEIGHT,
                            &margins, nullptr);
        FrameMarginsInset(half, FRAME_MARGINS_UPPER, &margins);
        // Hidden help is skipped together with the gap after it, so the list moves up into its
        // place.
        if (const uint32_t help = FrameGetChild(self, DC_HELP); help && FrameIsShown(help)) {
            FramePlaceInMargins(
                help, FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT,
                &margins, nullptr);
            FrameMarginsInset(half, FRAME_MARGINS_UPPER, &margins);
        }
        FramePlaceInMargins(FrameGetChild(self, DC_LIST),
                            FRAME_MARGINS_UPPER | FRAME_MARGINS_FULL_WIDTH, &margins, nullptr);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

// The page token: it shows the first page's icon and, while the contents are narrowed to an item,
// lets that item be dragged out again. The item id isn't stored here but asked for when needed, so
// the token can't hold an outdated one.
uint32_t BookPageTokenProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t self = hdr->frameId;
    auto* token = reinterpret_cast<Token*>(hdr->param ? *hdr->param : 0);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        *hdr->param = reinterpret_cast<uintptr_t>(new Token);
        // All mouse flags are cleared on the icon so that presses reach the token, which handles
        // the dragging.
        if (const uint32_t icon = FrameCreate(self, FRAME_STYLE_PARENT_LAYOUT, TOKEN_ICON,
                                              BookPageIconProc, 0, nullptr))
            FrameSetMouseFlags(icon, 0, 0xFFFFFFFF);
        break;
    case FRAME_MSG_DESTROY:
        delete token;
        *hdr->param = 0;
        break;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {64, 64};
        return 0;
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        if (const uint32_t icon = FrameGetChild(self, TOKEN_ICON))
            FrameSetRect(icon, {(msg->clientWidth - 52) / 2, (msg->clientHeight - 64) / 2},
                         {52, 64});
        return 0;
    }
    case FRAME_MSG_PAINT:
        BookArtPaint(self, TOKEN_ART, static_cast<const FramePaintMsg*>(arg)->client, {1, 1});
        return 0;
    case BOOK_PAGE_MSG_SHOW: {
        const uint32_t page = uint32_t(reinterpret_cast<uintptr_t>(arg));
        BookPageInfo info;
        BookGetPageInfo(page, &info);
        ASSERTMSG(info.def && info.def->file, "itemPageDef.fileId");
        const int32_t filter = AskFilter(self, TOKEN_NOTIFY_FILTER);
        // The token is dimmed only if the page isn't present and no item is in the book; an item
        // dropped on the book shows it at full strength.
        const bool dimmed = !info.present && filter == -1;
        const BookIconMsg icon = {(info.def->flags & ITEM_PAGE_COMPOSITE) ? 0u : 1u, info.def->file,
                                  0, dimmed ? 1u : 0u};
        FrameSendMsg(FrameGetChild(self, TOKEN_ICON), BOOK_ICON_MSG_SET, &icon, nullptr);
        FrameSetOpacity(self, dimmed ? 0.5f : 1.0f);
        return 1;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
        // With no filter item there is nothing to drag, so the press doesn't arm the token.
        if (mouse->button == 0 && token && AskFilter(self, TOKEN_NOTIFY_FILTER) != -1) {
            token->press = {mouse->x, mouse->y};
            token->armed = true;
        }
        break;
    }
    case FRAME_MSG_MOUSE_MOVE: {
        const auto* mouse = static_cast<const FrameMouseMsg*>(arg);
        if (!token || !token->armed)
            break;
        const float dx = mouse->x - token->press.x, dy = mouse->y - token->press.y;
        // The squared distance is compared with 3 squared, so a slight shake during a click starts
        // no drag: a move of (2, 2) gives 8 and is ignored, while (3, 0) gives 9 and starts one.
        if (dx * dx + dy * dy < 9)
            break;
        // The item is asked for again because it may have been unplaced since the press.
        const int32_t item = AskFilter(self, TOKEN_NOTIFY_FILTER);
        if (item == -1)
            break;
        // Disarmed before the drag starts, so later moves can't start a second one.
        token->armed = false;
        const GmCtlItemImageCreate image = {10, 0, uint32_t(item), GM_CTL_ITEM_KIND_ITEM};
        // The hot spot (19.5, 24) is half of the 39 by 48 image, which centres the picture on the
        // cursor.
        FrameCreateDragFrame(0, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&image), {39, 48},
                             {19.5f, 24});
        const uint32_t data = uint32_t(item);
        FrameDragStart(self, 0, 0, DRAG_ITEM, &data, sizeof(data));
        break;
    }
    case FRAME_MSG_MOUSE_UP:
        if (token)
            token->armed = false;
        break;
    case FRAME_MSG_DRAG_END: {
        const auto* drag = static_cast<const FrameDragMsg*>(arg);
        // Only an accepted drop clears the filter; after a refused or cancelled drag the item
        // stays with the book. The drag image and cursor are cleaned up in either case.
        if (drag && drag->accept)
            FrameNotify(self, TOKEN_NOTIFY_DROPPED, 0, 0);
        FrameDestroyDragFrame();
        FrameResetCursor(self);
        break;
    }
    case FRAME_MSG_DRAG_FEEDBACK: {
        const auto* drag = static_cast<const FrameDragMsg*>(arg);
        if (drag && drag->value == DRAG_ITEM)
            Cursor(self, drag);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
