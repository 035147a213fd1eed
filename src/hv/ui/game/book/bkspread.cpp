// The halves of a two-page spread: the paper every half paints, the picture half (the page's
// art, the take-out and book command buttons) and the text half (the body, or the missing-page
// placeholder with the put-in button when the page item is carried).
#include "base/rtl/handle.h"
#include "engine/controls/ctlapi.h"
#include "engine/text/textapi.h"
#include "hv/mission/cli/mscliapi.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/game/book/bookapi.h"
#include "hv/ui/game/book/bookconst.h"
#include "hv/ui/game/book/bookint.h"

namespace {

// A half's side is 0 for the picture and 1 for the text. This third value marks a paper that has
// not been told its side yet, and such a paper paints nothing.
constexpr uint32_t SIDE_NONE = 2;
constexpr uint32_t BUTTON_STYLE = 0x20100;
constexpr uint32_t DIVIDER_STYLE = 0x1100;
constexpr uint32_t TEXT_COMMAND = 31437;
constexpr uint32_t TEXT_MISSING = 69949;
constexpr uint32_t TEXT_PUT_IN = 69948;
constexpr uint32_t TEXT_PAGE_NUMBER = 4;
constexpr uint32_t STATUS_SET_PUT_IN = 4;
constexpr uint32_t MISSING_ART = 5;
constexpr uint32_t MAP_OUTPOST = 0;

// Picture half children.
constexpr uint32_t PIC_TAKE_OUT = 0;
// The scenario test finds the take-out button and this one by their child codes, 0 and 1, and the
// text half's put-in button by 0, so renumbering them breaks it.
constexpr uint32_t PIC_COMMAND = 1;
constexpr uint32_t PIC_DIVIDER = 2;
constexpr uint32_t PIC_ICON = 3;
constexpr uint32_t PIC_NAME = 4;
// Text half children.
constexpr uint32_t TXT_PUT_IN = 0;
constexpr uint32_t TXT_DIVIDER = 1;
constexpr uint32_t TXT_PICTURE = 2;
constexpr uint32_t TXT_BODY = 3;
constexpr uint32_t TXT_CAPTION = 4;
constexpr uint32_t TXT_TITLE = 5;
constexpr uint32_t TXT_MISSING = 6;
constexpr uint32_t TXT_NUMBER = 7;

// State of the paper base class, one per half. It is allocated on create and kept in that class's
// own frame slot, apart from the slot in which the text half keeps its page.
struct Paper {
    uint32_t blank = 0;
    uint32_t side = SIDE_NONE;
};

// Null before the create message has stored a Paper and after destroy has zeroed the slot, so the
// handlers that use it test for null first.
Paper* PaperOf(const FrameMsgHdr* hdr) {
    return reinterpret_cast<Paper*>(hdr->param ? *hdr->param : 0);
}

// With no book context the result is BOOK_TYPES, so callers can compare the type without a null
// check of their own.
uint32_t BookType() {
    const BookContext* context = BookGetContext();
    return context ? context->type : BOOK_TYPES;
}

// Buttons take their text at creation; text classes get theirs after.
uint32_t Make(uint32_t parent, uint32_t code, uint32_t styles, FrameProc proc,
              const char16_t* text = nullptr) {
    // The button class reads its creation argument as the text pointer. For another class the
    // argument stays 0 and the text is set once the frame exists.
    const bool button = proc == UiCtlBtnProc;
    const uint32_t frame = FrameCreate(parent, styles, code, proc,
                                       button ? reinterpret_cast<uintptr_t>(text) : 0, nullptr);
    if (frame && text && !button)
        CtlTextSetText(frame, text);
    return frame;
}

// A null text hides the frame and leaves its old text in place. Showing and setting go together,
// so a later non-null text brings the frame back.
void SetText(uint32_t frame, const char16_t* coded) {
    BookShow(frame, coded ? 1 : 0);
    if (coded)
        CtlTextSetText(frame, coded);
}

// A shown child takes its room from the margins. A hidden one is placed where it would go
// without taking room: it keeps a whole rectangle, so moving the sheet under it places it
// without measuring it again.
void Place(uint32_t frame, uint32_t flags, FrameRectF* margins,
           FrameMarginsParams* params = nullptr) {
    if (!frame)
        return;
    if (FrameIsShown(frame)) {
        FramePlaceInMargins(frame, flags, margins, params);
        return;
    }
    // Copies of both the margins and the params absorb whatever the placement writes, so the
    // caller's values stay as they were for the next child.
    FrameRectF room = *margins;
    FrameMarginsParams own = params ? *params : FrameMarginsParams{};
    FramePlaceInMargins(frame, flags, &room, &own);
}

void PlaceTop(uint32_t frame, FrameRectF* margins) {
    Place(frame, 0x130, margins);
}

// The missing-page placeholder: picture, caption, and the put-in button with its caption (shown
// when the page item is carried). Laid out in its own copy of the margins, shown or not: nothing
// placed after it takes room from them.
void PlaceMissing(uint32_t self, FrameRectF margins, FramePoint client) {
    // The margins came in by value, so this inset and those below end with the call.
    FrameMarginsInset(100, FRAME_MARGINS_UPPER, &margins);
    // Placed directly and not through Place, so these two take their height even while hidden, and
    // the button row below lands at the same spot either way.
    for (uint32_t code : {TXT_PICTURE, TXT_MISSING}) {
        FramePlaceInMargins(FrameGetChild(self, code),
                            FRAME_MARGINS_CENTRE | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_HEIGHT,
                            &margins, nullptr);
        FrameMarginsInset(20, FRAME_MARGINS_UPPER, &margins);
    }
    const uint32_t button = FrameGetChild(self, TXT_PUT_IN);
    const uint32_t caption = FrameGetChild(self, TXT_CAPTION);
    if (!button || !caption)
        return;
    const FramePoint b = FrameMeasure(button, client);
    const FramePoint c = FrameMeasure(caption, client);
    const float width = margins.x2 - margins.x1;
    // Centres button and caption as one row with a gap of 10 between them. With a width of 228, a
    // button 24 wide and a caption 94 wide, the row is 128, so (228 - 128) / 2 = 50 is left free
    // before the button.
    FrameMarginsInset((width - (c.x + b.x + 10)) / 2, FRAME_MARGINS_LEFT, &margins);
    FramePlaceInMargins(button, FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER | FRAME_MARGINS_TAKE_WIDTH,
                        &margins, nullptr);
    // The button took its width from the left margin but no height from the top, so the caption
    // starts 10 to its right on the same row.
    FrameMarginsInset(10, FRAME_MARGINS_LEFT, &margins);
    // Centres the caption on the button's height: a button 24 high and a caption 16 high move the
    // caption down by 4.
    FrameMarginsInset((b.y - c.y) / 2, FRAME_MARGINS_UPPER, &margins);
    FramePlaceInMargins(caption, FRAME_MARGINS_LEFT | FRAME_MARGINS_UPPER, &margins, nullptr);
}

// What a missing page shows instead of its text.
void ShowMissing(uint32_t self, bool missing, int32_t shownPage) {
    // Page -1 means nothing has been shown yet, and page 0 is excluded too, so neither looks for a
    // carried item.
    const bool carried = shownPage > 0 && BookFindPageItem(uint32_t(shownPage)) != 0;
    BookShow(FrameGetChild(self, TXT_PUT_IN), missing && carried ? 1 : 0);
    BookShow(FrameGetChild(self, TXT_CAPTION), missing && carried ? 1 : 0);
    BookShow(FrameGetChild(self, TXT_MISSING), missing ? 1 : 0);
    BookShow(FrameGetChild(self, TXT_PICTURE), missing ? 1 : 0);
    BookShow(FrameGetChild(self, TXT_DIVIDER), missing ? 0 : 1);
    const uint32_t view = FrameGetChild(self, TXT_BODY);
    // The view's user data is 1 when the last page shown had a body. Without that test a present
    // page with no body would display the text left over from an earlier page.
    BookShow(view, !missing && FrameGetUserData(view) ? 1 : 0);
    // The title is hidden here but not shown again: BOOK_PAGE_MSG_SHOW does that through SetText,
    // which therefore has to run before this function.
    if (missing)
        BookShow(FrameGetChild(self, TXT_TITLE), 0);
    // Place gives room only to shown children, so a change of visibility needs a new layout.
    FrameInvalidateLayout(self);
}

} // namespace

// Only the picture side has separate art for a blank page: side 0 gives 4 when blank and 3
// otherwise, while side 1 gives 6 in both cases. The display book returns 0 whatever the side.
uint32_t BookPaperArt(uint32_t bookType, uint32_t side, uint32_t blank) {
    if (bookType == DISPLAY_TYPE)
        return 0;
    if (side != 0)
        return 6;
    return blank ? 4 : 3;
}

// Base class of both halves. They answer FRAME_MSG_BASE_QUERY with it and pass on what they don't
// handle through FrameDefProc, which is how the blank and side messages they send to themselves
// arrive here.
uint32_t BookPaperProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    Paper* paper = PaperOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        *hdr->param = reinterpret_cast<uintptr_t>(new Paper);
        break;
    case FRAME_MSG_DESTROY:
        // Zeroing the slot after the delete keeps a later message from finding a dangling Paper.
        delete paper;
        *hdr->param = 0;
        break;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMeasureMsg*>(arg)->desired = {256, 450};
        return 0;
    // The insets are written to out when it is given, otherwise into the argument itself.
    case FRAME_MSG_NONCLIENT_INSETS: {
        float* insets = static_cast<float*>(out ? out : const_cast<void*>(arg));
        if (!insets || !paper)
            break;
        static const float DISPLAY[4] = {8, 12, 16, 24}, RIGHT[4] = {8, 20, 20, 24},
                           LEFT[4] = {20, 12, 8, 24};
        // The display type wins over the side. For other books, a side other than 0, including one
        // not set yet, gets the right-hand insets.
        const float* chosen = BookType() == DISPLAY_TYPE ? DISPLAY
                              : paper->side != 0         ? RIGHT
                                                         : LEFT;
        for (int i = 0; i < 4; ++i)
            insets[i] = chosen[i];
        return 0;
    }
    case FRAME_MSG_PAINT:
        if (paper && paper->side != SIDE_NONE) {
            const uint32_t art = BookPaperArt(BookType(), paper->side, paper->blank);
            const FramePoint size = BookArtGetSize(art);
            // Stretches the art to 256 by 450, the size the measure message asks for: art 512 wide
            // is drawn at a horizontal scale of 0.5.
            BookArtPaint(hdr->frameId, art, static_cast<const FramePaintMsg*>(arg)->frame,
                         {256 / size.x, 450 / size.y});
        }
        break;
    case BOOK_PAGE_MSG_BLANK:
    case BOOK_PAGE_MSG_SIDE:
        if (paper) {
            uint32_t& field = hdr->msgId == BOOK_PAGE_MSG_BLANK ? paper->blank : paper->side;
            // The value travels in the pointer argument itself, so a null argument means 0 and
            // nothing is dereferenced.
            const uint32_t value = uint32_t(reinterpret_cast<uintptr_t>(arg));
            // Sending the same value again costs no repaint.
            if (field != value) {
                field = value;
                FrameInvalidate(hdr->frameId);
            }
        }
        return 1;
    case BOOK_PAPER_MSG_GET:
        // Packs both fields into one word, blank in the low byte and side above it: a blank text
        // half reads 1 | 1 << 8 = 257. Blank has to stay below 256 or it would run into the side.
        if (paper && out)
            *static_cast<uint32_t*>(out) = paper->blank | paper->side << 8;
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t BookPicturePageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t self = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = BookPaperProc;
        return 0;
    case FRAME_MSG_CREATE:
        // The base has to run first: it allocates the Paper, and the side message at the end of
        // this case would be dropped without one.
        FrameDefProc(hdr, arg, out);
        Make(self, PIC_TAKE_OUT, BUTTON_STYLE, UiCtlBtnProc, TextEncode(TEXT_TAKE_OUT));
        Make(self, PIC_COMMAND, BUTTON_STYLE, UiCtlBtnProc, TextEncode(TEXT_COMMAND));
        Make(self, PIC_ICON, 0, BookPageIconProc);
        Make(self, PIC_NAME, 0, BookTextTitleProc);
        Make(self, PIC_DIVIDER, DIVIDER_STYLE, UiCtlSeparatorProc);
        FrameSendMsg(self, BOOK_PAGE_MSG_SIDE, reinterpret_cast<const void*>(uintptr_t(0)),
                     nullptr);
        return 0;
    // The argument is the page number. The icon, the paper's blank flag and the take-out button
    // follow from the page's info, while the name and the command button depend on the book alone.
    case BOOK_PAGE_MSG_SHOW: {
        const uint32_t page = uint32_t(reinterpret_cast<uintptr_t>(arg));
        SetText(FrameGetChild(self, PIC_NAME), BookGetName());
        BookPageInfo info;
        BookGetPageInfo(page, &info);
        const uint32_t icon = FrameGetChild(self, PIC_ICON);
        if (info.present && info.def && info.def->file) {
            const uint32_t flags = info.def->flags;
            // Both flags go into the message inverted: a page with ITEM_PAGE_COMPOSITE set sends 0
            // in the first field, one without it sends 1, and ITEM_PAGE_ICON does the same for the
            // third.
            const BookIconMsg msg = {(flags & ITEM_PAGE_COMPOSITE) ? 0u : 1u, info.def->file,
                                     (flags & ITEM_PAGE_ICON) ? 0u : 1u, 0};
            FrameSendMsg(icon, BOOK_ICON_MSG_SET, &msg, nullptr);
            BookShow(icon, 1);
            FrameSendMsg(self, BOOK_PAGE_MSG_BLANK, nullptr, nullptr);
        } else {
            BookShow(icon, 0);
            FrameSendMsg(self, BOOK_PAGE_MSG_BLANK, reinterpret_cast<const void*>(uintptr_t(1)),
                         nullptr);
        }
        const uint32_t takeOut = FrameGetChild(self, PIC_TAKE_OUT);
        const bool removable = info.present && info.def && (info.def->flags & ITEM_PAGE_REMOVABLE);
        // A shown take-out button takes room from the icon, so the layout is redone, but only when
        // its visibility really changes.
        if ((FrameIsShown(takeOut) != 0) != removable) {
            BookShow(takeOut, removable ? 1 : 0);
            FrameInvalidateLayout(self);
        }
        const uint32_t command = FrameGetChild(self, PIC_COMMAND);
        const BookContext* context = BookGetContext();
        BookShow(command, context && (context->kind & BOOK_KIND_COMMAND) ? 1 : 0);
        // The book's kind decides whether the button is visible, the current map whether it can be
        // clicked: outside the outpost it stays in view but disabled.
        BookEnable(command, MissionCliGetMap() == MAP_OUTPOST ? 1 : 0);
        return 1;
    }
    case FRAME_MSG_PAINT:
        // The base paints the paper first, so that the corner ends up on top of it.
        FrameDefProc(hdr, arg, out);
        BookArtDrawCorner(self, static_cast<const FramePaintMsg*>(arg)->client, true);
        return 0;
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        PlaceTop(FrameGetChild(self, PIC_NAME), &margins);
        PlaceTop(FrameGetChild(self, PIC_DIVIDER), &margins);
        // The command button is placed first. When it is hidden it takes no room, and the take-out
        // button gets the place it would have had.
        for (uint32_t code : {PIC_COMMAND, PIC_TAKE_OUT}) {
            FrameMarginsParams params = {};
            params.inputMask = 1;
            params.inputWidth = 100;
            Place(FrameGetChild(self, code), 0x103, &margins, &params);
        }
        // Placed last, so the icon is centred in what the name, divider and shown buttons have
        // left over.
        if (const uint32_t icon = FrameGetChild(self, PIC_ICON))
            FramePlaceInMargins(icon, FRAME_MARGINS_CENTRE, &margins, nullptr);
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
        // Clicks become notifications 8 (take out) and 7 (command) from this frame. Neither
        // carries a page, so the receiver has to know which page this half shows.
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK && msg->childCode == PIC_TAKE_OUT)
            FrameNotify(self, 8, 0, 0);
        else if (msg->notifyId == CTL_BTN_NOTIFY_CLICK && msg->childCode == PIC_COMMAND)
            FrameNotify(self, 7, 0, 0);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}

uint32_t BookTextPageProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    const uint32_t self = hdr->frameId;
    // The class keeps the page it shows in its own slot: page + 1, 0 for none.
    const int32_t shown = hdr->param ? int32_t(*hdr->param) - 1 : -1;
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        *static_cast<const FrameBaseQueryMsg*>(arg)->baseProc = BookPaperProc;
        return 0;
    case FRAME_MSG_CREATE: {
        FrameDefProc(hdr, arg, out);
        const CtlViewPageDesc page = {0, BookMarkupProc, 0};
        const uint32_t view = FrameCreate(self, 0x20100, TXT_BODY, BookViewProc,
                                          reinterpret_cast<uintptr_t>(&page), nullptr);
        FrameSetMouseFlags(view, 0, 0xFFFFFFFF);
        Make(self, TXT_TITLE, 0, BookTextTitleProc);
        Make(self, TXT_DIVIDER, DIVIDER_STYLE, UiCtlSeparatorProc);
        // If the art has not been built, the image frame still exists but has no picture set.
        if (const uint32_t picture = Make(self, TXT_PICTURE, 0, CtlImageProc);
            picture && BookArtIsBuilt(MISSING_ART)) {
            HandleRec* material = BookArtGetMaterial(MISSING_ART);
            // The picture fills 101 by 103 of a 128 by 128 texture, so the region drawn ends at
            // about 0.789 across and 0.805 down.
            const FramePoint size = {101, 103}, region = {101.0f / 128, 103.0f / 128},
                             origin = {0, 0};
            CtlImageSetImage(picture, material, &size, &region, &origin);
            // BookArtGetMaterial hands over a handle that this code must close once the image has
            // been set.
            HandleClose(material);
        }
        Make(self, TXT_MISSING, 0, BookTextTitleProc, TextEncode(TEXT_MISSING));
        if (const uint32_t button = Make(self, TXT_PUT_IN, 0, BookStatusButtonProc))
            FrameSendMsg(button, BOOK_STATUS_MSG_SET,
                         reinterpret_cast<const void*>(uintptr_t(STATUS_SET_PUT_IN)), nullptr);
        Make(self, TXT_CAPTION, 0, BookTextTitleProc, TextEncode(TEXT_PUT_IN));
        Make(self, TXT_NUMBER, 0, BookTextHeadProc);
        FrameSendMsg(self, BOOK_PAGE_MSG_SIDE, reinterpret_cast<const void*>(uintptr_t(1)),
                     nullptr);
        return 0;
    }
    case BOOK_PAGE_MSG_SHOW: {
        const uint32_t page = uint32_t(reinterpret_cast<uintptr_t>(arg));
        // Compares with the page read from the slot on entry, before the next line overwrites it.
        const bool changed = shown != int32_t(page);
        *hdr->param = page + 1;
        BookPageInfo info;
        BookGetPageInfo(page, &info);
        const uint32_t view = FrameGetChild(self, TXT_BODY);
        if (info.body) {
            CtlTextMlSetText(CtlViewGetPage(view), info.body);
            // Only a different page scrolls back to the top. Showing the same page again, for
            // instance after its state changed, keeps the reader's place.
            if (changed)
                CtlViewSetVScrollPos(view, 0);
        }
        // ShowMissing reads this to decide whether the body is visible, so it must be set before
        // the call below. A page without a body leaves the old text in the view, hidden.
        FrameSetUserData(view, info.body ? 1 : 0);
        CtlTextSetText(FrameGetChild(self, TXT_NUMBER),
                       TextEncodeParams(TEXT_PAGE_NUMBER, TEXT_PARAM_NUM1, page, 0));
        SetText(FrameGetChild(self, TXT_TITLE), BookGetPageTitle(page));
        ShowMissing(self, !info.present, int32_t(page));
        return 1;
    }
    case BOOK_PAGE_MSG_BLANK:
        // Switches the placeholder for the page already shown, then lets the base store the flag
        // in its Paper.
        ShowMissing(self, reinterpret_cast<uintptr_t>(arg) != 0, shown);
        return FrameDefProc(hdr, arg, out);
    case FRAME_MSG_PAINT: {
        FrameDefProc(hdr, arg, out);
        const BookContext* context = BookGetContext();
        // The corner appears only when another page follows: with 5 pages, page 3 has one (4 < 5)
        // and page 4 does not. Page 0 has none either.
        if (shown > 0 && context && uint32_t(shown + 1) < context->pageCount)
            BookArtDrawCorner(self, static_cast<const FramePaintMsg*>(arg)->client, false);
        return 0;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* msg = static_cast<const FrameLayoutMsg*>(arg);
        FrameRectF margins = {0, 0, msg->clientWidth, msg->clientHeight};
        const float font = FrameGetFontHeight(self);
        // The number sits at the bottom but is placed without a flag that takes height, so the
        // margins still reach the lower edge. The inset of 32 below is what keeps the body above
        // it.
        if (const uint32_t number = FrameGetChild(self, TXT_NUMBER))
            FramePlaceInMargins(number, FRAME_MARGINS_LOWER | FRAME_MARGINS_CENTRE, &margins,
                                nullptr);
        // Gets the margins before the title and divider have used them, so the placeholder's
        // position doesn't depend on the title.
        PlaceMissing(self, margins, {msg->clientWidth, msg->clientHeight});
        // A missing page hides the title, divider and body: they are placed without room.
        PlaceTop(FrameGetChild(self, TXT_TITLE), &margins);
        PlaceTop(FrameGetChild(self, TXT_DIVIDER), &margins);
        FrameMarginsInset(font / 2, FRAME_MARGINS_UPPER, &margins);
        FrameMarginsInset(32, FRAME_MARGINS_LOWER, &margins);
        Place(FrameGetChild(self, TXT_BODY), 0x30, &margins);
        return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
        const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
        // Notification 6 carries the page to put in, as numbered in the book. The test on shown
        // keeps page 0 and the "none" value from being sent.
        if (msg->childCode == TXT_PUT_IN && msg->notifyId == CTL_BTN_NOTIFY_CLICK && shown > 0)
            FrameNotify(self, 6, uintptr_t(shown), 0);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, arg, out);
}
